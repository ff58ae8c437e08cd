#include "songvane/message_text.h"

namespace songvane {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string FillMessageText(const std::string& text, const ValueList& params) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '%' || i + 1 >= text.size() || !IsDigit(text[i + 1])) {
      out.push_back(text[i++]);
      continue;
    }
    std::size_t digits = 1;
    std::size_t number = static_cast<std::size_t>(text[i + 1] - '0');
    if (i + 2 < text.size() && IsDigit(text[i + 2])) {
      number = number * 10 + static_cast<std::size_t>(text[i + 2] - '0');
      digits = 2;
    }
    if (number >= 1 && number <= params.size()) {
      out += params[number - 1].ToText();
    } else {
      out.append(text, i, 1 + digits);
    }
    i += 1 + digits;
  }
  return out;
}

}  // namespace songvane
