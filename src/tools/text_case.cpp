#include "tools/text_case.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace songvane::tools {

namespace {

// The Unicode character data, independent of the process's own locale.
locale_t Utf8CharacterData() {
  static const locale_t data = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return data;
}

// Decodes one UTF-8 sequence at text[at]; 0 when the bytes there are no valid sequence.
size_t Decode(const std::string& text, size_t at, char32_t& code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  // Sequence length, payload bits of the lead byte, and the least code of that length
  // (a longer form than needed is no valid UTF-8).
  size_t length = 0;
  char32_t min = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
    min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
    min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void Encode(char32_t code, std::string& out) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

char32_t Upper(char32_t code, locale_t data) {
  if (code < 0x80 || !data) return code >= 'a' && code <= 'z' ? code - ('a' - 'A') : code;
  const wint_t upper = ::towupper_l(static_cast<wint_t>(code), data);
  // A mapping out of the valid range would not encode: keep the character.
  if (upper > 0x10FFFF || (upper >= 0xD800 && upper <= 0xDFFF)) return code;
  return static_cast<char32_t>(upper);
}

}  // namespace

std::string UpperCase(const std::string& text) {
  const locale_t data = Utf8CharacterData();
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    char32_t code = 0;
    const size_t length = Decode(text, at, code);
    if (length == 0) {
      out.push_back(text[at++]);  // not UTF-8: the byte stands for itself
      continue;
    }
    Encode(Upper(code, data), out);
    at += length;
  }
  return out;
}

}  // namespace songvane::tools
