// Times as users type and read them: "90", "1:30", "1:30.250", "0:01:30" in, and
// "m:ss.mmm" out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace songvane::cli {

// Milliseconds of a time written as seconds ("90", "2.5") or as minutes and seconds
// ("1:30", "1:30.5", "1:02:03"); nullopt for anything else, a negative time included.
std::optional<int64_t> ParseTime(const std::string& text);

// "m:ss.mmm" ("3:07.250"); from an hour on "h:mm:ss.mmm".
std::string FormatDuration(int64_t ms);

}  // namespace songvane::cli
