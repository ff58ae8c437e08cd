/*
 * Two independent text filters. FillMessageText puts parameters in place of numbered placeholders,
 * and TerminalText rewrites control characters and broken UTF-8 so that they are shown rather than
 * obeyed by a terminal. Both walk the input once and never rescan what they have put out.
 */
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
    // Two digits are taken whenever they are there: with three parameters "%12" means number 12
    // and stays as written, not parameter 1 followed by "2".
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

std::string TerminalText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const size_t size = text.size();
  for (size_t i = 0; i < size;) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out += '^';
      // Caret notation: 0x1B + 0x40 is 0x5B, so an escape comes out as "^[".
      out += static_cast<char>(c == 0x7F ? '?' : c + 0x40);
      ++i;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // The length of a well-formed UTF-8 sequence starting here, or 0.
    size_t length = c >= 0xC2 && c <= 0xDF   ? 2
                    : c >= 0xE0 && c <= 0xEF ? 3
                    : c >= 0xF0 && c <= 0xF4 ? 4
                                             : 0;
    for (size_t k = 1; length > 0 && k < length; ++k)
      if (i + k >= size || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) length = 0;
    if (length == 0) {
      out += '?';
      ++i;
      continue;
    }
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (c == 0xC2 && second < 0xA0) {  // U+0080..U+009F, the C1 controls
      static const char* kHex = "0123456789ABCDEF";
      out += "\\u00";
      out += kHex[second >> 4];
      out += kHex[second & 15];
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out;
}

}  // namespace songvane
