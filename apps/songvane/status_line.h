// What `play` shows about the song that plays: the live status line on a terminal,
// and one line per position change when the output is not a terminal.
#pragma once

#include <cstdint>
#include <string>

namespace songvane::cli {

struct PlayStatus {
  std::string title;  // the module's title, or its file name when it has none
  int64_t elapsedMs = 0;
  int64_t totalMs = 0;   // the song's duration; 0 when unknown
  int32_t position = 0;  // 1-based; 0 stopped
  int32_t length = 0;
  int32_t pattern = 0;
  int32_t row = 0;
  int32_t loops = 0;
  int32_t volume = 0;
  bool paused = false;
  int32_t index = 0;  // in the play list, 1-based
  int32_t count = 0;
};

// "m:ss", or "h:mm:ss" from an hour on.
std::string FormatClock(int64_t ms);

// The status line, at most `columns` - 1 characters wide (the title is cut first),
// without line break or carriage return. Colour adds escape codes only.
std::string FormatStatusLine(const PlayStatus& status, int columns, bool colour);

// One line for a position change, for logs and pipes.
std::string FormatPositionLine(const PlayStatus& status);

// Cuts UTF-8 text to at most `width` characters, never inside a character.
std::string CutToWidth(const std::string& text, size_t width);
size_t CharacterCount(const std::string& text);

}  // namespace songvane::cli
