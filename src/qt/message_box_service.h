// The MessageService as a message box: the text with its placeholders filled from the
// parameter list (FillMessageText, as every service fills them), shown modally over the active
// window with one OK button.
#pragma once

#include <QString>

#include "songvane/companions.h"

class QMessageBox;

namespace songvane::qt {

class MessageBoxService : public MessageService {
 public:
  // Shows the message and returns when the user has closed the box.
  void ShowMessage(const std::string& text, const ValueList& params) override;

  // The object name of every box shown, so tests and hosts can find it.
  static constexpr const char* kObjectName = "songvaneMessageBox";
};

}  // namespace songvane::qt
