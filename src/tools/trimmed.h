// Trimming of blanks at both ends of a text. Callers name what counts as a blank:
// a module's title drops only spaces, a settings value drops the blanks of a line, and
// automation's text-to-number conversion drops every C-locale white-space character.
#pragma once

#include <string>
#include <string_view>

namespace songvane::tools {

inline constexpr std::string_view kSpaces = " ";
inline constexpr std::string_view kLineBlanks = " \t\r\n";
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";  // what std::isspace takes

// `text` without the characters of `blanks` at its start and its end; "" when it holds
// nothing else. Never throws beyond allocation failure.
std::string Trimmed(std::string_view text, std::string_view blanks);

}  // namespace songvane::tools
