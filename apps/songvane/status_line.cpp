/*
 * Builds the text that shows playback progress, either as a status line fitted to the terminal's
 * width or as a plain line per position change. Widths are counted in UTF-8 characters, not bytes,
 * by skipping continuation bytes. Titles pass through TerminalText before they are cut or printed.
 */
#include "status_line.h"
#include "songvane/message_text.h"

#include <algorithm>

namespace songvane::cli {

namespace {

// UTF-8 continuation bytes have 10 as their top two bits, so the other bytes mark where characters
// start.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// "1:23", or "1:23/3:07" when the duration is known.
std::string Clock(const PlayStatus& status) {
  std::string text = FormatClock(status.elapsedMs);
  if (status.totalMs > 0) text += "/" + FormatClock(status.totalMs);
  return text;
}

std::string Figures(const PlayStatus& status) {
  std::string text = Clock(status) + "  pos " + std::to_string(status.position) + "/" +
                     std::to_string(status.length) + "  pat " + std::to_string(status.pattern) +
                     "  row " + std::to_string(status.row) + "  loop " +
                     std::to_string(status.loops) + "  vol " + std::to_string(status.volume);
  if (status.count > 1)
    text += "  [" + std::to_string(status.index) + "/" + std::to_string(status.count) + "]";
  if (status.paused) text += "  (paused)";
  return text;
}

}  // namespace

size_t CharacterCount(const std::string& text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuationByte(c); }));
}

std::string CutToWidth(const std::string& text, size_t width) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsContinuationByte(text[i])) continue;
    // The cut falls on the first byte of the character that no longer fits, so the one before it
    // keeps all its bytes: "Zoë!" at width 3 gives the four bytes of "Zoë".
    if (characters == width) return text.substr(0, i);
    ++characters;
  }
  return text;
}

std::string FormatClock(int64_t ms) {
  if (ms < 0) ms = 0;
  // Part seconds are dropped, not rounded: 83900 ms shows as 1:23, and 3725000 ms as 1:02:05.
  int64_t seconds = ms / 1000;
  int64_t hours = seconds / 3600;
  int64_t minutes = seconds / 60 % 60;
  auto two = [](int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  if (hours > 0) return std::to_string(hours) + ":" + two(minutes) + ":" + two(seconds % 60);
  return std::to_string(seconds / 60) + ":" + two(seconds % 60);
}

std::string FormatStatusLine(const PlayStatus& status, int columns, bool colour) {
  const std::string figures = Figures(status);
  // A width of 0 or less gives no room instead of wrapping to a huge size_t.
  const size_t room = static_cast<size_t>(std::max(columns - 1, 0));
  const std::string marker = status.paused ? "|| " : "> ";
  size_t figuresWidth = CharacterCount(figures);
  std::string title;
  // The title takes what the figures leave, and goes first when space is short.
  if (room > marker.size() + figuresWidth + 2)
    title = CutToWidth(TerminalText(status.title), room - marker.size() - figuresWidth - 2);
  std::string line;
  if (title.empty()) {
    // No escape codes are added on this path, so the cut cannot split one.
    line = CutToWidth(marker + figures, room);
    return line;
  }
  if (colour) return marker + "\x1b[1m" + title + "\x1b[0m  " + figures;
  return marker + title + "  " + figures;
}

std::string FormatPositionLine(const PlayStatus& status) {
  std::string line = "[" + Clock(status) + "] position " + std::to_string(status.position) + "/" +
                     std::to_string(status.length) + " pattern " + std::to_string(status.pattern) +
                     " loop " + std::to_string(status.loops);
  if (status.count > 1)
    line += " file " + std::to_string(status.index) + "/" + std::to_string(status.count);
  return line + "  " + TerminalText(status.title);
}

}  // namespace songvane::cli
