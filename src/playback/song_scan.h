// Finds a module's subsongs and their lengths with a bound on the work, so that every
// load answers quickly and the same file gives the same figures on every run, however
// busy the machine (the bounds count rows, channels and song time, never the clock).
//
// libopenmpt times a song by following it row by row, and none of its calls can be
// interrupted: a seek, a subsong selection or a duration on a decoder loaded without
// its subsong scan follows the whole song (every subsong) again, which takes minutes
// on a few KB of nested pattern loops and never ends on some. So the scan first looks
// at the pattern data: a song without pattern loops visits every row of its order
// list at most once, and when those rows are few enough libopenmpt is asked for its
// own figures (one scan, as openmpt123 shows them). Any other song is followed by
// rendering it here, on a decoder without samples, chunk by chunk up to fixed bounds.
// libopenmpt's own scan is asked of it only when that walk reached the song's end
// having played every order: then it follows no more than the walk did.
//
// The scan runs on decoders of its own, freed before the caller loads the one that
// plays: timing a song moves a decoder, and libopenmpt does not come back to a fresh
// load's state after that.
//
// Threading: ScanSong is a plain function; run it on any thread.
#pragma once

#include <cstdint>
#include <istream>
#include <libopenmpt/libopenmpt.hpp>
#include <memory>
#include <string>
#include <vector>

namespace songvane::playback {

// The bounds. Each is far beyond a real song; each keeps the scan of the worst file
// found so far (nested loops at speed 1, 64 channels) well under a second here.
struct ScanBounds {
  // Row visits times channels libopenmpt may be asked to follow (about 6 ns each).
  int64_t maxRowChannels = 4'000'000;
  // Pattern cells looked at for loop commands (a few ns each).
  int64_t maxCells = 32'000'000;
  // The walk: song time, rows seen and channel ticks (about 0.1 us each) it follows.
  int64_t maxWalkSeconds = 3600;
  int64_t maxWalkRows = 50'000;
  int64_t maxWalkChannelTicks = 3'000'000;
  // Subsongs beyond the first are timed while their estimated work (each selection
  // follows the song from its start) fits in this many row channels; the others are
  // timed when selected.
  int64_t maxTimingRowChannels = 32'000'000;
};

struct ScannedSubsong {
  std::string name;  // UTF-8, may be empty
  int64_t durationMs = 0;
  bool complete = true;  // false: durationMs is how far the song was followed
  bool timed = true;     // false: not timed yet (durationMs 0, complete false)
  int32_t firstOrder = 0;
};

// A row start seen by the walk: where a seek into a song libopenmpt cannot follow as a
// whole may land (by order and row, which libopenmpt finds without the whole song).
struct RowMark {
  int64_t frame = 0;  // at kScanRate
  int32_t order = 0;
  int32_t row = 0;
};

struct SongScan {
  std::vector<ScannedSubsong> subsongs;  // at least one
  // true: libopenmpt's own scan of the whole song is bounded, so seeks, subsong
  // selections and durations may be asked of a decoder; false: only order-and-row
  // moves, to the rows in `marks`.
  bool followable = false;
  std::vector<RowMark> marks;  // only when not followable
  // A decoder of the scan's (no samples): what the module says about itself, read
  // without loading it again.
  std::unique_ptr<openmpt::module> described;
};

inline constexpr int32_t kScanRate = 48000;  // libopenmpt's own timing rate

// Scans the module in `file` (read from its start; left anywhere). Throws what
// libopenmpt throws for a file it does not read.
SongScan ScanSong(std::istream& file, const ScanBounds& bounds = {});

}  // namespace songvane::playback
