/*
 * Copies one unbroken stretch, from the first character outside `blanks` to the last, so blanks
 * inside the text stay.
 */
#include "tools/trimmed.h"

namespace songvane::tools {

std::string Trimmed(std::string_view text, std::string_view blanks) {
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace songvane::tools
