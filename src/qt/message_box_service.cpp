/*
 * Shows a message in a warning box and blocks the caller in a nested event loop until the user
 * closes it.
 */
#include "qt/message_box_service.h"

#include <QApplication>
#include <QMessageBox>

#include "songvane/message_text.h"

namespace songvane::qt {

void MessageBoxService::ShowMessage(const std::string& text, const ValueList& params) {
  // An open modal dialog comes first as the owner, so that the box lies above it; without any
  // window the owner stays null.
  QWidget* owner = QApplication::activeModalWidget();
  if (!owner) owner = QApplication::activeWindow();
  QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                  QString::fromStdString(FillMessageText(text, params)), QMessageBox::Ok, owner);
  box.setObjectName(QLatin1String(kObjectName));
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace songvane::qt
