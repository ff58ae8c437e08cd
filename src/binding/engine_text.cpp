/*
 * Cuts a character field at its first NUL and, on request, strips leading spaces and sends each
 * CP437 byte through kCp437High and AppendUtf8 to build UTF-8.
 */
#include <cstdint>
#include <cstring>

#include "binding/binding.h"
#include "engine_abi/cp437_table.h"

namespace songvane::binding {

namespace {

// Bytes 0x00..0x7F map to themselves, as the platform's OEM-to-ANSI conversion
// leaves them; the upper half comes from the shared table.
constexpr const char16_t (&kCp437High)[128] = cp437::kHigh;

// Writes one to three bytes: U+00E9 becomes 0xC3 0xA9. No four-byte branch is needed, since the
// char16_t table entries stay below 0x10000.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string EngineText(const char* text, std::size_t maxLength, bool fromOem) {
  if (text == nullptr) return {};
  // The search stops at maxLength, so a field filled to its end needs no NUL.
  const void* nul = std::memchr(text, '\0', maxLength);
  const std::size_t length =
      nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : maxLength;
  if (!fromOem) return std::string(text, length);

  std::size_t first = 0;
  while (first < length && text[first] == ' ') ++first;
  std::string out;
  // One input byte yields at most three output bytes.
  out.reserve((length - first) * 3);
  for (std::size_t i = first; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    AppendUtf8(out, byte < 0x80 ? char32_t{byte} : char32_t{kCp437High[byte - 0x80]});
  }
  return out;
}

}  // namespace songvane::binding
