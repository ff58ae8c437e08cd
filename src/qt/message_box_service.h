// The MessageService as a message box: the text with its placeholders filled from the
// parameter list, shown modally over the active window with one OK button.
#pragma once

#include <QString>

#include "songvane/companions.h"

class QMessageBox;

namespace songvane::qt {

// Fills "%1".."%99" from params in one pass, so a value that itself contains "%1"
// stays as it is. A placeholder without a value stays in the text.
QString FillPlaceholders(const QString& text, const ValueList& params);

class MessageBoxService : public MessageService {
 public:
  // Shows the message and returns when the user has closed the box.
  void ShowMessage(const std::string& text, const ValueList& params) override;

  // The object name of every box shown, so tests and hosts can find it.
  static constexpr const char* kObjectName = "songvaneMessageBox";
};

}  // namespace songvane::qt
