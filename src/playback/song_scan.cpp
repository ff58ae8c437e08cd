#include "playback/song_scan.h"

#include <algorithm>
#include <cmath>
#include <libopenmpt/libopenmpt.hpp>
#include <map>
#include <memory>
#include <ostream>

namespace songvane::playback {
namespace {

std::ostream& NullLog() {
  static std::ostream sink(nullptr);
  return sink;
}

// libopenmpt 0.6 numbers its effects after MOD's E and S3M's S commands: the pattern
// loop is E6x in the one and SBx in the other, x > 0 jumping back (x = 0 marks the
// loop's start). Every format libopenmpt reads is translated to these.
constexpr int kModExtended = 19;
constexpr int kS3mExtended = 20;

bool LoopsBack(int command, int param) {
  const int kind = param >> 4;
  const int times = param & 0x0F;
  return times > 0 &&
         ((command == kModExtended && kind == 0x6) || (command == kS3mExtended && kind == 0xB));
}

// A decoder for timing only: no samples or plugins (nothing is heard, and a large
// module's samples are not loaded a second time), stopping at the song's end.
std::unique_ptr<openmpt::module> TimingDecoder(std::istream& file, bool subsongScan) {
  file.clear();
  file.seekg(0);
  const std::map<std::string, std::string> ctls = {
      {"load.skip_samples", "1"},
      {"load.skip_plugins", "1"},
      {"load.skip_subsongs_init", subsongScan ? "0" : "1"},
      {"play.at_end", "stop"},
  };
  return std::make_unique<openmpt::module>(file, NullLog(), ctls);
}

int32_t Channels(const openmpt::module& m) { return std::max(1, m.get_num_channels()); }

bool PlaysAPattern(const openmpt::module& m, int32_t order) {
  const int32_t pattern = m.get_order_pattern(order);
  return pattern >= 0 && pattern < m.get_num_patterns();
}

// What the pattern data says of the work of following the song.
struct Structure {
  bool known = false;       // the patterns were looked at within the bound
  bool loops = false;       // a pattern the order list plays loops back
  int64_t rowChannels = 0;  // every order's rows times the channels
};

Structure LookAtPatterns(const openmpt::module& m, const ScanBounds& bounds) {
  Structure s;
  const int32_t patterns = m.get_num_patterns();
  const int32_t channels = Channels(m);
  std::vector<bool> played(static_cast<size_t>(std::max(0, patterns)), false);
  int64_t rows = 0;
  for (int32_t o = 0; o < m.get_num_orders(); ++o) {
    if (!PlaysAPattern(m, o)) continue;
    const int32_t p = m.get_order_pattern(o);
    rows += m.get_pattern_num_rows(p);
    played[static_cast<size_t>(p)] = true;
  }
  s.rowChannels = rows * channels;
  int64_t cells = 0;
  for (int32_t p = 0; p < patterns; ++p) {
    if (!played[static_cast<size_t>(p)]) continue;
    const int32_t patternRows = m.get_pattern_num_rows(p);
    cells += int64_t{patternRows} * channels;
    if (cells > bounds.maxCells) return s;
    for (int32_t r = 0; r < patternRows; ++r) {
      for (int32_t c = 0; c < channels; ++c) {
        const int command =
            m.get_pattern_row_channel_command(p, r, c, openmpt::module::command_effect);
        if (command != kModExtended && command != kS3mExtended) continue;
        if (LoopsBack(command, m.get_pattern_row_channel_command(
                                   p, r, c, openmpt::module::command_parameter))) {
          s.loops = true;
        }
      }
    }
  }
  s.known = true;
  return s;
}

// The song followed by rendering it, from its start, until it ends or a bound is met.
struct Walk {
  bool complete = false;
  bool everyOrder = false;  // every order that plays a pattern was heard
  int64_t frames = 0;
  std::vector<RowMark> marks;
};

Walk Follow(openmpt::module& m, const ScanBounds& bounds) {
  constexpr size_t kChunk = 256;  // about 5 ms: shorter than any tick up to 470 BPM
  constexpr double kChunkSeconds = static_cast<double>(kChunk) / kScanRate;
  const int32_t orders = m.get_num_orders();
  const int32_t channels = Channels(m);
  std::vector<bool> heard(static_cast<size_t>(std::max(0, orders)), false);
  float buffer[kChunk];
  Walk walk;
  int32_t lastOrder = -1, lastRow = -1;
  double channelTicks = 0;
  const int64_t maxFrames = bounds.maxWalkSeconds * kScanRate;
  while (walk.frames < maxFrames && static_cast<int64_t>(walk.marks.size()) < bounds.maxWalkRows &&
         channelTicks < static_cast<double>(bounds.maxWalkChannelTicks)) {
    const int64_t before = walk.frames;
    const size_t got = m.read(kScanRate, kChunk, buffer);
    if (got == 0) {
      walk.complete = true;
      break;
    }
    walk.frames += static_cast<int64_t>(got);
    const int32_t order = m.get_current_order();
    const int32_t row = m.get_current_row();
    if (order >= 0 && order < orders) heard[static_cast<size_t>(order)] = true;
    if (order != lastOrder || row != lastRow) {
      walk.marks.push_back({before, order, row});
      lastOrder = order;
      lastRow = row;
    }
    // Classic tempo: tempo * 2 / 5 ticks a second.
    channelTicks += kChunkSeconds * std::max(1, m.get_current_tempo()) * 0.4 * channels;
  }
  walk.everyOrder = true;
  for (int32_t o = 0; o < orders; ++o) {
    if (PlaysAPattern(m, o) && !heard[static_cast<size_t>(o)]) walk.everyOrder = false;
  }
  return walk;
}

int64_t Milliseconds(double seconds) {
  return std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * 1000.0) : 0;
}

// libopenmpt's own figures, from one scan of the whole song (bounded: see ScanSong).
std::vector<ScannedSubsong> LibraryFigures(std::unique_ptr<openmpt::module>& m, int64_t rowChannels,
                                           const ScanBounds& bounds) {
  const int32_t count = std::max(1, m->get_num_subsongs());
  const std::vector<std::string> names = m->get_subsong_names();
  std::vector<ScannedSubsong> songs(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    ScannedSubsong& song = songs[static_cast<size_t>(i)];
    if (static_cast<size_t>(i) < names.size()) song.name = names[static_cast<size_t>(i)];
    if (count == 1) {
      song.durationMs = Milliseconds(m->get_duration_seconds());
      continue;
    }
    // Selecting a subsong follows the song from its start up to it: each costs up to
    // the whole song's rows.
    if (i > 0 &&
        (int64_t{i} + 1) * std::max<int64_t>(1, rowChannels) > bounds.maxTimingRowChannels) {
      song.timed = false;
      song.complete = false;
      continue;
    }
    m->select_subsong(i);
    song.durationMs = Milliseconds(m->get_duration_seconds());
    song.firstOrder = std::max(0, m->get_current_order());
  }
  return songs;
}

}  // namespace

SongScan ScanSong(std::istream& file, const ScanBounds& bounds) {
  SongScan scan;
  Structure structure;
  Walk walk;
  {
    auto m = TimingDecoder(file, false);
    structure = LookAtPatterns(*m, bounds);
    // Without loops every row of the order list is visited at most once.
    scan.followable =
        structure.known && !structure.loops && structure.rowChannels <= bounds.maxRowChannels;
    if (!scan.followable) {
      walk = Follow(*m, bounds);
      // The song ended having played every order: libopenmpt's scan follows that one
      // song (no other subsong can start) and no further.
      scan.followable = walk.complete && walk.everyOrder;
    }
    if (!scan.followable) scan.described = std::move(m);
  }
  if (scan.followable) {
    scan.described = TimingDecoder(file, true);
    scan.subsongs = LibraryFigures(scan.described, structure.rowChannels, bounds);
    return scan;
  }
  ScannedSubsong song;
  song.durationMs = walk.frames * 1000 / kScanRate;
  song.complete = walk.complete;
  scan.subsongs.push_back(song);
  scan.marks = std::move(walk.marks);
  return scan;
}

}  // namespace songvane::playback
