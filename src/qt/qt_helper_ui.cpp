/*
 * Opens the Helper's dialogs over whichever window is in use and passes changed settings back to
 * the caller.
 */
#include "qt/qt_helper_ui.h"

#include <QApplication>

#include "qt/about_box.h"
#include "qt/config_dialog.h"
#include "qt/help_window.h"

namespace songvane::qt {

namespace {
// An open modal dialog comes first, so that a new dialog is stacked above it; the result may be
// null.
QWidget* Owner() {
  QWidget* owner = QApplication::activeModalWidget();
  return owner ? owner : QApplication::activeWindow();
}
}  // namespace

bool QtHelperUi::ShowConfigDialog(int32_t page, songvane::Settings& settings) {
  ConfigDialog dialog(page, settings, Owner());
  if (dialog.exec() != QDialog::Accepted) return false;
  const songvane::Settings values = dialog.Values();
  if (values == settings) return false;
  // The caller's settings are written only here, so Cancel leaves them as they were.
  settings = values;
  return true;
}

void QtHelperUi::ShowHelpTopic(int32_t topic) { HelpWindow::Instance().ShowTopic(topic); }

void QtHelperUi::ShowAbout() {
  AboutBox box(Owner());
  box.exec();
}

}  // namespace songvane::qt
