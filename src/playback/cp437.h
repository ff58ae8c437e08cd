// Text for the engine's records: libopenmpt hands out UTF-8, the records carry CP437.
#pragma once

#include <cstddef>
#include <string>

namespace songvane::playback {

// Converts UTF-8 to CP437; characters CP437 lacks (and broken UTF-8) become '?'.
std::string Utf8ToCp437(const std::string& utf8);

// Fills a fixed record field: the text's first `width` bytes, NUL-ended when shorter.
void FillField(char* field, size_t width, const std::string& cp437);

}  // namespace songvane::playback
