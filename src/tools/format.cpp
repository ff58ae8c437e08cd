#include "tools/format.h"

#include <cctype>

#include "songvane/error.h"

namespace songvane::tools {

namespace {

constexpr std::size_t kMaxValues = 99;

// Working positions are 16-bit signed, 1-based, in characters; a placeholder whose end
// would lie past 32767 cannot be addressed.
constexpr std::size_t kLastStartShort = 32765;  // %1..%9, 1-based
constexpr std::size_t kLastStartLong = 32764;   // %10..%99, 1-based

// The 1-based position of text[at] as an automation string counts it: in UTF-16 units,
// one for every character but two for one beyond the basic plane (a four-byte
// sequence). Only the bytes that start a character are counted.
std::size_t CharacterPosition(const std::string& text, std::size_t at) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < at; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;  // inside a sequence
    units += (byte & 0xF8) == 0xF0 ? 2 : 1;
  }
  return units + 1;
}

}  // namespace

std::string AfxFormatString(const std::string& text, const ValueList& values) {
  if (values.size() > kMaxValues) {
    throw Error(errors::kTooManyItems, "AfxFormatString", "Too many items (>99).");
  }
  std::string work = text;
  for (std::size_t i = 1; i <= values.size(); ++i) {
    const std::string placeholder = "%" + std::to_string(i);
    const std::size_t lastStart = i < 10 ? kLastStartShort : kLastStartLong;
    std::string inserted;  // built on the first occurrence only
    bool haveInserted = false;
    std::size_t from = 0;
    for (;;) {
      const std::size_t at = work.find(placeholder, from);
      if (at == std::string::npos) break;
      // A byte offset is never less than the character position, so only a placeholder
      // this far into the text needs counting.
      if (at + 1 > lastStart && CharacterPosition(work, at) > lastStart)
        throw OverflowError("AfxFormatString");
      const std::size_t after = at + placeholder.size();
      if (i < 10 && after < work.size() && std::isdigit(static_cast<unsigned char>(work[after]))) {
        from = at + 1;  // part of %10..%99: not ours
        continue;
      }
      if (!haveInserted) {
        inserted = values[i - 1].ToText();
        haveInserted = true;
      }
      work.replace(at, placeholder.size(), inserted);
      from = at + inserted.size();  // never rescan what was just inserted
    }
  }
  return work;
}

}  // namespace songvane::tools
