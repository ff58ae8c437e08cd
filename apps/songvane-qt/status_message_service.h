// The control's messages (a file that does not load, no sound device) as a line in the
// window's status bar instead of a modal box, so that playback goes on. The text's
// placeholders ("%1", ...) are filled from the parameters.
#pragma once

#include <functional>
#include <string>

#include "songvane/companions.h"

namespace songvane_qt {

class StatusMessageService : public songvane::MessageService {
 public:
  using Sink = std::function<void(const std::string& text)>;
  explicit StatusMessageService(Sink sink) : sink_(std::move(sink)) {}
  void ShowMessage(const std::string& text, const songvane::ValueList& params) override;

  // "%1".."%9" replaced by the parameters' texts in one pass (inserted text is not
  // scanned again).
  static std::string Fill(const std::string& text, const songvane::ValueList& params);

 private:
  Sink sink_;
};

}  // namespace songvane_qt
