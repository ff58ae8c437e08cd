/*
 * Turns the control's filter text into Qt name filters and runs a modal open dialog with the
 * settings stored beforehand. The setters only store values; ShowOpen reads them all, so they have
 * to be called before it. The chosen paths stay in selected_ until the next ShowOpen.
 */
#include "qt/module_file_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>

#include "songvane/qt/window_handles.h"

namespace songvane::qt {

QStringList ToNameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  static const QRegularExpression ownPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
  // Takes the parts in pairs of description and patterns. A last description without patterns is
  // dropped, and an empty filter text splits into one empty part, so the result is empty.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    description.remove(ownPatterns);
    QStringList patterns;
    for (QString pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      pattern = pattern.trimmed();
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
      patterns << pattern;
    }
    // A pair such as "Songs|;" has no usable pattern and would list nothing, so it accepts every
    // file.
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    filters << QStringLiteral("%1 (%2)").arg(description.trimmed(),
                                             patterns.join(QLatin1Char(' ')));
  }
  return filters;
}

void ModuleFileDialog::ShowOpen(int32_t ownerWindow) {
  // Cleared before the dialog runs, so a cancelled dialog leaves no files from an earlier one.
  selected_.clear();
  QWidget* owner = WidgetOfHandle(ownerWindow);
  if (!owner) owner = QApplication::activeWindow();
  QFileDialog dialog(owner, QStringLiteral("Open"));
  dialog.setObjectName(QLatin1String(kObjectName));
  // Qt's own dialog: the same on every desktop, and drivable under the offscreen platform.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(multiSelect_ ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  const QStringList filters = ToNameFilters(QString::fromStdString(filter_));
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  const QString dir = QString::fromStdString(initialDir_);
  // A folder that is empty or no longer exists gives way to the current directory. The directory
  // is set before selectFile, so a plain file name is looked up in it.
  dialog.setDirectory(!dir.isEmpty() && QDir(dir).exists() ? dir : QDir::currentPath());
  if (!defaultFile_.empty()) dialog.selectFile(QString::fromStdString(defaultFile_));
  if (dialog.exec() != QDialog::Accepted) return;
  for (const QString& file : dialog.selectedFiles())
    selected_.push_back(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()).toStdString());
}

}  // namespace songvane::qt
