// An independent model of placeholder filling, written from the rules rather than
// from the implementation, so that the fuzzer compares two readings of the same rules.
#pragma once

#include <cstddef>
#include <string>

#include "songvane/value.h"

namespace songvane::fuzz {

struct ReferenceResult {
  std::string text;
  bool tooMany = false;      // more than 99 values: the routine must throw
  bool mayOverflow = false;  // the working text reached the 16-bit position range
};

inline ReferenceResult ReferenceFormat(const std::string& text, const ValueList& values) {
  // Positions from here on may leave the 16-bit range; the exact limit is the unit
  // tests' business, so the fuzzer accepts either outcome beyond it.
  constexpr std::size_t kNearLimit = 32000;
  ReferenceResult result;
  if (values.size() > 99) {
    result.tooMany = true;
    return result;
  }
  std::string work = text;
  for (std::size_t i = 1; i <= values.size(); ++i) {
    const std::string placeholder = "%" + std::to_string(i);
    const std::string value = values[i - 1].ToText();
    std::size_t from = 0;
    for (;;) {
      if (work.size() >= kNearLimit) result.mayOverflow = true;
      const std::size_t at = work.find(placeholder, from);
      if (at == std::string::npos) break;
      const std::size_t after = at + placeholder.size();
      if (i < 10 && after < work.size() && work[after] >= '0' && work[after] <= '9') {
        from = at + 1;  // part of a two-digit placeholder
        continue;
      }
      work.replace(at, placeholder.size(), value);
      from = at + value.size();  // the inserted text is not searched again
    }
  }
  if (work.size() >= kNearLimit) result.mayOverflow = true;
  result.text = std::move(work);
  return result;
}

}  // namespace songvane::fuzz
