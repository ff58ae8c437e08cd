/*
 * Decodes UTF-8 one character at a time and looks each code point up in two glyph tables by linear
 * search, the index found giving the CP437 byte; a separate helper then cuts or zero-pads such
 * text to a record's width.
 */
#include "playback/cp437.h"

#include "engine_abi/cp437_table.h"

#include <cstdint>
#include <cstring>

namespace songvane::playback {
namespace {

constexpr const char16_t (&kHigh)[128] = cp437::kHigh;

// The glyphs CP437 shows for bytes 0x01..0x1F, which a decoder may hand out instead of
// control characters.
constexpr char16_t kLow[32] = {0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                               0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                               0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                               0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

char FromCodePoint(uint32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  // This glyph sits at 0x7F, between the ranges the two tables cover.
  if (cp == 0x2302) return 0x7F;
  for (int i = 0; i < 128; ++i) {
    if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
  }
  for (int i = 1; i < 32; ++i) {
    if (kLow[i] == cp) return static_cast<char>(i);
  }
  return '?';
}

}  // namespace

std::string Utf8ToCp437(const std::string& utf8) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = s[i];
    int extra = c < 0x80           ? 0
                : (c >> 5) == 0x6  ? 1
                : (c >> 4) == 0xE  ? 2
                : (c >> 3) == 0x1E ? 3
                                   : -1;
    if (extra < 0) {
      out.push_back('?');
      ++i;
      continue;
    }
    // The mask strips the length bits from the lead byte: E2 99 AA has extra 2, mask 0x0F, so cp
    // goes 0x2, 0x99, 0x266A, which is kLow[13].
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= n || (s[i + k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (!ok) {
      // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh: E2
      // 41 gives "?A".
      out.push_back('?');
      ++i;
      continue;
    }
    out.push_back(FromCodePoint(cp));
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

void FillField(char* field, size_t width, const std::string& cp437) {
  // Clears old bytes past the text: at width 4, "AB" leaves two zeros.
  std::memset(field, 0, width);
  std::memcpy(field, cp437.data(), cp437.size() < width ? cp437.size() : width);
}

}  // namespace songvane::playback
