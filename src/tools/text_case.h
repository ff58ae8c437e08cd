// Upper-casing of UTF-8 text for comparisons that ignore letter case (the folder
// history of the copy and move window): "/m/Ärger" and "/m/ärger" are the same folder
// there, as "/m/Music" and "/m/music" are.
#pragma once

#include <string>

namespace songvane::tools {

// Every letter of the UTF-8 text in upper case by the Unicode simple case mapping
// (ASCII only where the system has no UTF-8 character data). Bytes that are not valid
// UTF-8 are kept as they are. Never throws beyond allocation failure.
std::string UpperCase(const std::string& text);

}  // namespace songvane::tools
