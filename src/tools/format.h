// Filling of numbered placeholders %1..%99 in the system's own texts.
#pragma once

#include <string>

#include "songvane/value.h"

namespace songvane::tools {

// Throws Error 0x80040200 "AfxFormatString" "Too many items (>99)." for more than 99
// values, Error 6 when a placeholder starts beyond the 16-bit position range.
std::string AfxFormatString(const std::string& text, const ValueList& values);

template <class... Values>
std::string FormatParams(const std::string& text, const Values&... values) {
  return AfxFormatString(text, ValueList{Value(values)...});
}

}  // namespace songvane::tools
