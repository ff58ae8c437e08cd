/*
 * Builds the settings dialog from a bit mask of pages and reads the edited values back out of its
 * widgets. The constructor turns the mask into an ordered page list, builds one stacked page for
 * each entry, and puts a selection list beside the stack when there is more than one. A control
 * exists only if its page was built; otherwise its member pointer stays null and Values() keeps
 * the setting the dialog was opened with. Nothing here stores or applies the result: Values()
 * returns a changed copy.
 */
#include "qt/config_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "songvane/constants.h"

namespace songvane::qt {

namespace {

// The order here is the order of the pages in the stack and in the list, whatever the numeric
// order of the bits.
constexpr int32_t kAllPages[] = {sovaConfigGeneral, sovaConfigMixing,       sovaConfigBuffer,
                                 sovaConfigVolume,  sovaConfigSystemVolume, sovaConfigFadeout,
                                 sovaConfigDesigns};

// Unknown bits are ignored as long as one known bit is set; with no known bit the result is every
// page. The list is therefore never empty, which the constructor needs for pages_.front().
// sovaConfigBuffer | sovaConfigGeneral gives General first, then Buffer.
QList<int32_t> PagesFor(int32_t value) {
  QList<int32_t> pages;
  for (int32_t page : kAllPages)
    if (value & page) pages << page;
  if (pages.isEmpty())
    for (int32_t page : kAllPages) pages << page;
  return pages;
}

// Each entry carries its setting's value as item data, so the texts can change without affecting
// what is stored. A current value outside the choices is appended as an entry of its own, so that
// accepting the dialog untouched does not alter it: a MixRate of 11025 matches none of the six
// rates, findData gives -1, and "11025" is added and selected at index 6.
QComboBox* MakeChoice(const char* objectName, const QList<QPair<QString, int>>& choices,
                      int current) {
  auto* combo = new QComboBox;
  combo->setObjectName(QLatin1String(objectName));
  for (const auto& [text, value] : choices) combo->addItem(text, value);
  int index = combo->findData(current);
  if (index < 0) {
    combo->addItem(QString::number(current), current);
    index = combo->count() - 1;
  }
  combo->setCurrentIndex(index);
  return combo;
}

// A null combo means that its page was not built, and the fallback then passes the old setting
// through.
int ChoiceValue(const QComboBox* combo, int fallback) {
  return combo ? combo->currentData().toInt() : fallback;
}

QLabel* Note(const QString& text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

}  // namespace

// MakePage also derives each page's object name from this title, so a new wording here renames the
// page widget too.
QString ConfigPageTitle(int32_t page) {
  switch (page) {
    case sovaConfigGeneral:
      return QStringLiteral("General");
    case sovaConfigMixing:
      return QStringLiteral("Mixing");
    case sovaConfigBuffer:
      return QStringLiteral("Buffer");
    case sovaConfigVolume:
      return QStringLiteral("Volume");
    case sovaConfigSystemVolume:
      return QStringLiteral("System volume");
    case sovaConfigFadeout:
      return QStringLiteral("Fade-out");
    case sovaConfigDesigns:
      return QStringLiteral("Designs");
    default:
      return QString();
  }
}

// MakePage and MakeSpin read original_ and pages_, so both are set in the initialiser list, before
// the first page is built.
ConfigDialog::ConfigDialog(int32_t pages, const songvane::Settings& settings, QWidget* parent)
    : QDialog(parent), original_(settings), pages_(PagesFor(pages)) {
  setObjectName(QLatin1String(kObjectName));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  stack_ = new QStackedWidget;
  stack_->setObjectName(QStringLiteral("pages"));
  // Stack index i holds the page pages_[i]. The list rows are added in the same order, and both
  // the row-to-stack connection and CurrentPage() depend on that match.
  for (int32_t page : pages_) stack_->addWidget(MakePage(page));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  if (pages_.size() > 1) {
    setWindowTitle(QStringLiteral("Configuration"));
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("pageList"));
    list_->setSpacing(2);
    for (int32_t page : pages_) list_->addItem(ConfigPageTitle(page));
    // The list is as wide as its widest title plus frames and padding: a column hint of 90 with a
    // frame width of 1 gives 90 + 4 + 24 = 118 pixels.
    list_->setFixedWidth(list_->sizeHintForColumn(0) + 4 * list_->frameWidth() + 24);
    connect(list_, &QListWidget::currentRowChanged, stack_, &QStackedWidget::setCurrentIndex);
    // Selecting the row after connecting makes the list and the stack start on the same page.
    list_->setCurrentRow(0);
    auto* row = new QHBoxLayout;
    row->addWidget(list_);
    row->addWidget(stack_, 1);
    layout->addLayout(row, 1);
  } else {
    setWindowTitle(QStringLiteral("Configuration - %1").arg(ConfigPageTitle(pages_.front())));
    layout->addWidget(stack_, 1);
  }
  layout->addSpacing(6);
  layout->addWidget(buttons);
  setMinimumWidth(pages_.size() > 1 ? 480 : 360);
}

// Range, value and tooltip come from the settings' own entry for the key, so the limits are not
// repeated here. The object name is the key with its first letter lowered: "MixBufLen" becomes
// "mixBufLen". An unknown key gives a box from 0 to 1000000 that shows 0.
QSpinBox* ConfigDialog::MakeSpin(const char* key, const QString& suffix) {
  const songvane::IntegerKey* k = songvane::FindIntegerKey(key);
  auto* spin = new QSpinBox;
  spin->setObjectName(QString::fromLatin1(key).replace(0, 1, QString(QChar(key[0]).toLower())));
  // The range has to come before the value: a new QSpinBox allows 0 to 99 and would cut a value of
  // 500 down to 99.
  spin->setRange(k ? k->low : 0, k ? k->high : 1000000);
  spin->setSuffix(suffix);
  spin->setValue(k ? original_.*k->member : 0);
  spin->setToolTip(k ? QString::fromLatin1(k->meaning) : QString());
  return spin;
}

// Channels, mixing rate and interpolation.
void ConfigDialog::AddMixingRows(QFormLayout* form) {
  mixingMode_ = MakeChoice("mixingMode",
                           {{QStringLiteral("Stereo"), 0},
                            {QStringLiteral("Mono"), 1},
                            {QStringLiteral("Narrow stereo (headphones)"), 2}},
                           original_.MixingMode);
  form->addRow(QStringLiteral("&Channels:"), mixingMode_);
  mixRate_ = MakeChoice("mixRate",
                        {{QStringLiteral("The device's own rate"), 0},
                         {QStringLiteral("22050 Hz"), 22050},
                         {QStringLiteral("32000 Hz"), 32000},
                         {QStringLiteral("44100 Hz"), 44100},
                         {QStringLiteral("48000 Hz"), 48000},
                         {QStringLiteral("96000 Hz"), 96000}},
                        original_.MixRate);
  form->addRow(QStringLiteral("Mixing &rate:"), mixRate_);
  filterMode_ = MakeChoice("filterMode",
                           {{QStringLiteral("Default"), 0},
                            {QStringLiteral("None"), 1},
                            {QStringLiteral("Linear"), 2},
                            {QStringLiteral("Cubic"), 3},
                            {QStringLiteral("8-tap sinc"), 4}},
                           original_.FilterMode);
  form->addRow(QStringLiteral("&Interpolation:"), filterMode_);
}

// The music volume on a slider that shows its value, and the amplification.
void ConfigDialog::AddVolumeRows(QFormLayout* form) {
  volume_ = new QSlider(Qt::Horizontal);
  volume_->setObjectName(QStringLiteral("volume"));
  const songvane::IntegerKey* range = songvane::FindIntegerKey("Volume");
  volume_->setRange(range->low, range->high);
  volume_->setValue(original_.Volume);
  auto* shown = new QLabel(QString::number(original_.Volume));
  // Room for two digits keeps the slider from changing its length when the value goes from 9 to
  // 10.
  shown->setMinimumWidth(shown->fontMetrics().horizontalAdvance(QStringLiteral("64")) + 4);
  connect(volume_, &QSlider::valueChanged, shown,
          [shown](int value) { shown->setText(QString::number(value)); });
  auto* row = new QHBoxLayout;
  row->addWidget(volume_, 1);
  row->addWidget(shown);
  // The field is a layout, for which QFormLayout sets no buddy by itself, so the label is made by
  // hand to let its shortcut reach the slider.
  auto* label = new QLabel(QStringLiteral("&Music volume:"));
  label->setBuddy(volume_);
  form->addRow(label, row);
  amplification_ = MakeSpin("Amplification", QStringLiteral(" %"));
  form->addRow(QStringLiteral("&Amplification:"), amplification_);
}

// Besides returning the page, this fills the member pointers that Values() reads, so a page must
// be built only once. The object name drops spaces and hyphens from the title: "Fade-out" gives
// "pageFade" followed by "out".
QWidget* ConfigDialog::MakePage(int32_t page) {
  auto* widget = new QWidget;
  widget->setObjectName(QStringLiteral("page") +
                        ConfigPageTitle(page).remove(QChar(' ')).remove(QChar('-')));
  auto* outer = new QVBoxLayout(widget);
  // The left margin separates the page from the list and is left out when there is no list.
  outer->setContentsMargins(pages_.size() > 1 ? 8 : 0, 0, 0, 0);
  auto* heading = new QLabel(QStringLiteral("<b>%1</b>").arg(ConfigPageTitle(page)));
  outer->addWidget(heading);
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  outer->addLayout(form);

  switch (page) {
    case sovaConfigGeneral:
      outputMode_ = MakeChoice(
          "outputMode",
          {{QStringLiteral("Default audio device"), 0}, {QStringLiteral("Silent output"), 1}},
          original_.OutputMode);
      form->addRow(QStringLiteral("&Output:"), outputMode_);
      outer->addWidget(Note(QStringLiteral(
          "Silent output plays at the real pace without sound, for machines without a sound "
          "device.")));
      break;
    case sovaConfigMixing:
      AddMixingRows(form);
      outer->addWidget(Note(QStringLiteral("Changing these restarts the song that plays.")));
      break;
    case sovaConfigBuffer:
      mixBufLen_ = MakeSpin("MixBufLen", QStringLiteral(" ms"));
      form->addRow(QStringLiteral("Mixing &buffer:"), mixBufLen_);
      outer->addWidget(Note(QStringLiteral(
          "A longer buffer plays without gaps on a busy machine; a shorter one reacts "
          "sooner.")));
      break;
    case sovaConfigVolume:
      AddVolumeRows(form);
      break;
    // This page and Designs hold only text, so they leave no control for Values() to read.
    case sovaConfigSystemVolume:
      outer->addWidget(Note(QStringLiteral(
          "The system volume is set in the desktop's sound settings. The music volume and "
          "the amplification on the Volume page act on this player only.")));
      break;
    case sovaConfigFadeout:
      fadeoutTime_ = MakeSpin("FadeoutTime", QStringLiteral(" ms"));
      fadeoutTime_->setSingleStep(100);
      form->addRow(QStringLiteral("&Fade-out time:"), fadeoutTime_);
      outer->addWidget(Note(QStringLiteral("0 stops at once.")));
      break;
    case sovaConfigDesigns:
      outer->addWidget(
          Note(QStringLiteral("The player's windows take their look from the desktop's theme.")));
      break;
  }
  outer->addStretch(1);
  return widget;
}

// An index outside the list, such as the -1 of an empty stack, gives 0.
int32_t ConfigDialog::CurrentPage() const { return pages_.value(stack_->currentIndex(), 0); }

// Starting from a copy of original_ carries over each field that has no control: opened for the
// Buffer page alone, only MixBufLen can differ. The widgets are read as they stand, also after a
// cancel, so the caller has to check the dialog's result before using the values.
songvane::Settings ConfigDialog::Values() const {
  songvane::Settings values = original_;
  values.OutputMode = ChoiceValue(outputMode_, values.OutputMode);
  values.MixingMode = ChoiceValue(mixingMode_, values.MixingMode);
  values.MixRate = ChoiceValue(mixRate_, values.MixRate);
  values.FilterMode = ChoiceValue(filterMode_, values.FilterMode);
  if (mixBufLen_) values.MixBufLen = mixBufLen_->value();
  if (volume_) values.Volume = volume_->value();
  if (amplification_) values.Amplification = amplification_->value();
  if (fadeoutTime_) values.FadeoutTime = fadeoutTime_->value();
  return values;
}

}  // namespace songvane::qt
