/*
 * Fills the placeholders of a message and passes the finished line to the sink, if one is set.
 */
#include "status_message_service.h"

namespace songvane_qt {

std::string StatusMessageService::Fill(const std::string& text, const songvane::ValueList& params) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    // One digit only, counted from 1: "%10" is the first parameter followed by "0", and "%3" with
    // two parameters stays as written.
    if (text[i] == '%' && next >= '1' && next <= '9' && std::size_t(next - '0') <= params.size()) {
      out += params[std::size_t(next - '1')].ToText();
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

void StatusMessageService::ShowMessage(const std::string& text, const songvane::ValueList& params) {
  if (sink_) sink_(Fill(text, params));
}

}  // namespace songvane_qt
