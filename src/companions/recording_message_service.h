// A MessageService that shows nothing and keeps every message, for tests.
// Threading: user-interface thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "songvane/companions.h"

namespace songvane::companions {

class RecordingMessageService : public MessageService {
 public:
  struct Message {
    std::string text;    // as given, placeholders unfilled
    ValueList params;    // as given
    std::string filled;  // as a user would see it (FillMessageText)
  };

  void ShowMessage(const std::string& text, const ValueList& params) override;

  const std::vector<Message>& Messages() const noexcept { return messages_; }
  // The filled texts, oldest first.
  std::vector<std::string> Texts() const;
  void Clear() { messages_.clear(); }
  // Makes every later ShowMessage throw `error` (after recording the message);
  // nullopt stops that.
  void FailWith(std::optional<Error> error) { failure_ = std::move(error); }

 private:
  std::vector<Message> messages_;
  std::optional<Error> failure_;
};

}  // namespace songvane::companions
