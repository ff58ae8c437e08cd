/*
 * Stores every message, raw and filled, before throwing any error set by FailWith, so a failing
 * call is on record too. The error stays set for later calls.
 */
#include "companions/recording_message_service.h"

#include "songvane/message_text.h"

namespace songvane::companions {

void RecordingMessageService::ShowMessage(const std::string& text, const ValueList& params) {
  messages_.push_back(Message{text, params, FillMessageText(text, params)});
  if (failure_) throw *failure_;
}

std::vector<std::string> RecordingMessageService::Texts() const {
  std::vector<std::string> texts;
  texts.reserve(messages_.size());
  for (const auto& m : messages_) texts.push_back(m.filled);
  return texts;
}

}  // namespace songvane::companions
