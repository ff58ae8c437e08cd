/*
 * Shows built-in help texts in a window with a topic list on the left and an HTML view on the
 * right. The list's current row drives everything: ShowTopic and the links inside the texts both
 * select a row, and the row change loads the text. Topic numbers pass through KnownTopic, which
 * turns an unknown one into the contents. Instance() keeps one shared window that is deleted when
 * closed and built again on the next call.
 */
#include "qt/help_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QTextBrowser>

#include "songvane/constants.h"

namespace songvane::qt {

namespace {

// This order is the order of the rows in the list.
constexpr int32_t kTopics[] = {sovaHelpContents, sovaHelpGeneral, sovaHelpUsing, sovaHelpDesigns};

// The value is compared whole, not bit by bit as the configuration pages are.
int32_t KnownTopic(int32_t topic) {
  for (int32_t known : kTopics)
    if (known == topic) return topic;
  return sovaHelpContents;
}

}  // namespace

QString HelpTopicTitle(int32_t topic) {
  switch (KnownTopic(topic)) {
    case sovaHelpGeneral:
      return QStringLiteral("General");
    case sovaHelpUsing:
      return QStringLiteral("Using the player");
    case sovaHelpDesigns:
      return QStringLiteral("Designs");
    default:
      return QStringLiteral("Contents");
  }
}

// The links in the contents text have the form "topic:N", where N must equal the sovaHelpEnum
// value of the target. A number that matches no topic leads back to the contents.
QString HelpTopicText(int32_t topic) {
  switch (KnownTopic(topic)) {
    case sovaHelpGeneral:
      return QStringLiteral(
          "<h2>General</h2>"
          "<p>Songvane plays tracker modules: FastTracker (<tt>.xm</tt>), Impulse Tracker "
          "(<tt>.it</tt>), ScreamTracker (<tt>.s3m</tt>) and Protracker (<tt>.mod</tt>) "
          "files. A module holds its own instruments and the patterns that play them, so "
          "one small file is a whole song.</p>"
          "<p>Songs loop: when a module reaches its end it starts again from its restart "
          "position until you stop it.</p>"
          "<p>The settings (output, mixing, buffer, volume, fade-out) are kept in "
          "<tt>~/.config/songvane/songvane.conf</tt> and apply to every program that "
          "plays through Songvane.</p>");
    case sovaHelpUsing:
      return QStringLiteral(
          "<h2>Using the player</h2>"
          "<ul>"
          "<li><b>Open</b> chooses one or more modules; the first one loads and plays, the "
          "others wait in the play list.</li>"
          "<li><b>Play</b>, <b>Pause</b> and <b>Stop</b> control the song; <b>Forward</b> "
          "and <b>Back</b> move five seconds (the Right and Left keys), <b>Next "
          "position</b> and <b>Previous position</b> one position in the song's order list "
          "(Page Down and Page Up).</li>"
          "<li><b>Stop</b> fades the song out first, over the fade-out time set in the "
          "configuration.</li>"
          "<li><b>Copy</b> and <b>Move</b> put the current file into another folder; the "
          "folders used before are offered first. <b>Rename</b> gives it a new name in "
          "its folder. <b>Delete</b> moves it to the desktop's trash.</li>"
          "</ul>");
    case sovaHelpDesigns:
      return QStringLiteral(
          "<h2>Designs</h2>"
          "<p>The player's windows and dialogs take their look from the desktop's theme: "
          "colours, fonts and styles follow what you chose for your desktop.</p>");
    default:
      return QStringLiteral(
          "<h2>Contents</h2>"
          "<ul>"
          "<li><a href=\"topic:2\">General</a>: what Songvane plays and where it keeps its "
          "settings</li>"
          "<li><a href=\"topic:8\">Using the player</a>: opening, playing and managing "
          "files</li>"
          "<li><a href=\"topic:16\">Designs</a>: the look of the windows</li>"
          "</ul>");
  }
}

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), topics_(new QListWidget(this)), text_(new QTextBrowser(this)) {
  setObjectName(QLatin1String(kObjectName));
  setWindowTitle(QStringLiteral("Songvane Help"));
  topics_->setObjectName(QStringLiteral("topics"));
  text_->setObjectName(QStringLiteral("text"));
  // The browser must not follow links itself, since "topic:" is no document it could load. The
  // anchorClicked signal still arrives and is handled below.
  text_->setOpenLinks(false);
  topics_->setSpacing(2);
  for (int32_t topic : kTopics) {
    auto* item = new QListWidgetItem(HelpTopicTitle(topic), topics_);
    // The row carries its topic number, so lookups do not depend on the row's position.
    item->setData(Qt::UserRole, topic);
  }
  topics_->setFixedWidth(topics_->sizeHintForColumn(0) + 4 * topics_->frameWidth() + 24);
  // The row is -1 when no item is current, and item(-1) would be null.
  connect(topics_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) text_->setHtml(HelpTopicText(topics_->item(row)->data(Qt::UserRole).toInt()));
  });
  // "topic:8" splits into the scheme "topic" and the path "8", so ShowTopic(8) runs. Links with
  // another scheme do nothing.
  connect(text_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (url.scheme() == QLatin1String("topic")) ShowTopic(url.path().toInt());
  });
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(topics_);
  layout->addWidget(text_, 1);
  resize(560, 380);
}

// Closing the window deletes it, and the QPointer then turns null by itself, so the next call
// builds a new one. A reference kept from an earlier call must not be used after the window has
// closed.
HelpWindow& HelpWindow::Instance() {
  static QPointer<HelpWindow> instance;
  if (!instance) {
    instance = new HelpWindow;
    instance->setAttribute(Qt::WA_DeleteOnClose);
  }
  return *instance;
}

// Selecting the row loads the text through currentRowChanged. If the topic is already current no
// signal comes, and the text stays as it is. The three calls at the end also bring a window that
// is already open to the front.
void HelpWindow::ShowTopic(int32_t topic) {
  const int32_t known = KnownTopic(topic);
  for (int row = 0; row < topics_->count(); ++row)
    if (topics_->item(row)->data(Qt::UserRole).toInt() == known) topics_->setCurrentRow(row);
  show();
  raise();
  activateWindow();
}

// Gives 0 while no row is current, as in a new window before ShowTopic has run.
int32_t HelpWindow::CurrentTopic() const {
  const QListWidgetItem* item = topics_->currentItem();
  return item ? item->data(Qt::UserRole).toInt() : 0;
}

}  // namespace songvane::qt
