/*
 * Builds a dialog with the player's picture on the left and the text from AboutText() on the
 * right. The constructor splits that text into lines, shows the first as a larger bold heading and
 * joins the rest into one selectable label, with OK below to close the box.
 */
#include "qt/about_box.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "songvane/qt/player_pictures.h"
#include "songvane/standard_helper.h"

namespace songvane::qt {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QLatin1String(kObjectName));
  setWindowTitle(QStringLiteral("About Songvane"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  auto* picture = new QLabel;
  picture->setPixmap(DesignPicture());
  picture->setAlignment(Qt::AlignTop);

  // The first line is the name and version, the second what it is, the third the
  // copyright; the rest, what it uses, is one paragraph.
  const QStringList lines = QString::fromStdString(songvane::AboutText()).trimmed().split('\n');
  // The line is escaped because the label reads it as rich text; a "<" or "&" in it would
  // otherwise be taken as markup.
  auto* name = new QLabel(QStringLiteral("<b>%1</b>").arg(lines.value(0).toHtmlEscaped()));
  name->setObjectName(QStringLiteral("name"));
  QFont big = name->font();
  big.setPointSizeF(big.pointSizeF() * 1.25);
  name->setFont(big);
  QStringList paragraphs;
  paragraphs << lines.value(1) << lines.value(2) << lines.mid(3).join(QLatin1Char(' '));
  // value() and mid() give empty strings for lines the text lacks. Dropping them keeps blank gaps
  // out: a two-line text leaves a single paragraph.
  paragraphs.removeAll(QString());
  auto* notes = new QLabel(paragraphs.join(QStringLiteral("\n\n")));
  notes->setObjectName(QStringLiteral("notes"));
  notes->setWordWrap(true);
  notes->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* words = new QVBoxLayout;
  words->addWidget(name);
  words->addWidget(notes);
  words->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addWidget(picture);
  row->addSpacing(12);
  row->addLayout(words, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
  setFixedWidth(480);
}

}  // namespace songvane::qt
