// What part of a song `play` and `render` play: --subsong N, --start TIME, --end TIME
// and --repeat N, checked against each song once it is loaded.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>

namespace songvane::cli {

struct SongRange {
  std::optional<int32_t> subsong;  // 1-based, as `info` lists them; 0: all, one after another
  std::optional<int64_t> startMs;
  std::optional<int64_t> endMs;  // from the song's start, counted over the repeats
  int32_t repeat = 0;            // extra passes; -1 forever
};

// Registers --subsong, --start, --end and --repeat; `forever` adds --loop (--repeat
// forever, which CLI11 refuses together with --repeat).
void AddSongRangeOptions(CLI::App& command, SongRange& range, bool forever);

// A usage error in the range itself (an end not after the start), or "".
std::string CheckRange(const SongRange& range);

// Checks `range` against a song of `subsongs` subsongs whose chosen one lasts
// `durationMs`: "" when it fits, otherwise what is wrong ("there is no subsong 3 (the
// song has 2)", "--start 5:00.000 is past the song's end (3:07.250)").
std::string CheckSubsong(const SongRange& range, int32_t subsongs);
std::string CheckTimes(const SongRange& range, int64_t durationMs);

// How long the chosen part plays (ms), or -1 for ever.
int64_t PlayedMs(const SongRange& range, int64_t durationMs);

}  // namespace songvane::cli
