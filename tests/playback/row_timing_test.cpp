// When a row change is reported against when its audio is heard, with no device: the
// click track (a click on every row) rendered through the mixer in the blocks an output
// takes, on a timeline of the test's own. Block j is rendered one latency before it is
// heard, and the status is read at every frame's moment in between, as a poll would;
// each reported row change is matched to the click heard nearest to it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "playback/engine_session.h"
#include "playback/loaded_module.h"
#include "playback/mixer.h"

namespace songvane::playback::testing {
namespace {

// Far from 0, which the mixer reads as "not handed over yet".
constexpr int64_t kOriginNs = 1000000000000;

struct Replay {
  std::vector<int64_t> clickNs;   // onset of every click heard
  std::vector<int64_t> changeNs;  // every reported change of row after the first status
};

int64_t FrameNs(int64_t frame, int32_t rate) { return kOriginNs + frame * 1000000000 / rate; }

// Plays `module` for `seconds` through a mixer at `rate` in blocks of `nextBlock()`
// frames, each rendered `latencyNs` before its first frame is heard.
template <typename NextBlock>
Replay Play(LoadedModule& module, int32_t rate, double seconds, int64_t latencyNs,
            NextBlock nextBlock) {
  Mixer mixer;
  mixer.SetRate(rate);
  EXPECT_TRUE(mixer.Start(&module, 1, 0, 0));
  Replay replay;
  const auto total = static_cast<int64_t>(seconds * rate);
  std::vector<float> out;
  int64_t frame = 0;
  int64_t quietSince = -rate;  // frames
  PlayPoint last{-1, -1, -1, -1};
  bool first = true;
  while (frame < total) {
    const int32_t n = nextBlock();
    out.resize(2 * static_cast<size_t>(n));
    const int64_t heardNs = FrameNs(frame, rate);
    mixer.Render(out.data(), n, heardNs, heardNs - latencyNs);
    // The clicks: the first sample above 1 % of full scale after 5 ms below it (a
    // click's tail decays for about 20 ms; rows last 46 ms and more).
    for (int32_t i = 0; i < n; ++i) {
      if (std::fabs(out[2 * static_cast<size_t>(i)]) < 0.01f) continue;
      if (frame + i - quietSince >= rate / 200) replay.clickNs.push_back(FrameNs(frame + i, rate));
      quietSince = frame + i;
    }
    // The polls until the next block is rendered, one a frame.
    const int64_t untilNs = FrameNs(frame + n, rate) - latencyNs;
    for (int64_t k = frame; FrameNs(k, rate) - latencyNs < untilNs; ++k) {
      const int64_t nowNs = FrameNs(k, rate) - latencyNs;
      PlayPoint p;
      EXPECT_TRUE(mixer.Status(1, nowNs, p));
      if (p.row != last.row || p.order != last.order) {
        if (!first) replay.changeNs.push_back(nowNs);
        first = false;
        last = p;
      }
    }
    frame += n;
  }
  mixer.StopAll();
  return replay;
}

// Reported minus heard, in ms, each change matched to the nearest click.
std::vector<double> ErrorsMs(const Replay& r) {
  std::vector<double> errors;
  for (const int64_t at : r.changeNs) {
    int64_t best = INT64_MAX;
    for (const int64_t click : r.clickNs) {
      if (std::llabs(at - click) < std::llabs(best)) best = at - click;
    }
    if (best != INT64_MAX) errors.push_back(static_cast<double>(best) / 1e6);
  }
  return errors;
}

struct Case {
  const char* output;
  int32_t bufferMs;
  int32_t blockFrames;  // what the output asks for at a time; 0: irregular sizes
};

// The blocks each output takes at 48 kHz: the sound server asks for a quarter of the
// buffer (at most 50 ms) once its first fill is out; SDL for the power of two nearest
// the buffer; the silent output tops its model device up every half buffer, in pieces
// of at most 4096 frames.
const Case kCases[] = {
    {"sound server", 40, 480}, {"sound server", 100, 1200}, {"sound server", 500, 2400},
    {"SDL2", 40, 2048},        {"SDL2", 100, 4096},         {"SDL2", 500, 16384},
    {"silent", 40, 960},       {"silent", 100, 2400},       {"silent", 500, 4096},
    {"irregular", 100, 0},
};

class RowTiming : public ::testing::Test {
 protected:
  std::unique_ptr<LoadedModule> Load(int speed, int tempo) {
    const std::string path =
        dir_.File("clicks-" + std::to_string(speed) + "-" + std::to_string(tempo) + ".mod");
    EXPECT_TRUE(
        fixtures::WriteFile(path, fixtures::Format::kMod, fixtures::ClickTrack(1, speed, tempo)));
    return LoadedModule::Load(path.c_str(), LoadedModule::AtEnd::kContinue);
  }
  TempDir dir_;
};

// Every row, the first included, is reported after its click is heard and no more
// than half a millisecond after it, whatever blocks the output takes.
TEST_F(RowTiming, EachRowIsReportedWithinHalfAMillisecondAfterItsClick) {
  struct Song {
    int32_t rate;
    int speed, tempo;  // rows of 120 ms; of 46.3 ms with a tick of a fractional length
  } const songs[] = {{48000, 6, 125}, {44100, 3, 162}};
  for (const Song& song : songs) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(::testing::Message()
                   << c.output << ", " << c.bufferMs << " ms buffer, blocks of " << c.blockFrames
                   << ", " << song.rate << " Hz, speed " << song.speed << " tempo " << song.tempo);
      auto module = Load(song.speed, song.tempo);
      ASSERT_TRUE(module);
      std::mt19937 random(7);
      const int32_t block = c.blockFrames * song.rate / 48000;
      const auto next = [&] {
        return block > 0 ? block : std::uniform_int_distribution<int32_t>(1, 3000)(random);
      };
      const int64_t latencyNs =
          std::max<int64_t>(c.bufferMs * 1000000LL, (block + 3000) * 1000000000LL / song.rate);
      const Replay replay = Play(*module, song.rate, 6.0, latencyNs, next);
      const std::vector<double> errors = ErrorsMs(replay);
      ASSERT_GE(errors.size(), 40u)
          << "rows reported: " << replay.changeNs.size() << ", clicks: " << replay.clickNs.size();
      double worst = 0, earliest = 0;
      for (size_t i = 0; i < errors.size(); ++i) {
        worst = std::max(worst, errors[i]);
        earliest = std::min(earliest, errors[i]);
      }
      EXPECT_LE(worst, 0.5) << "ms after the click";
      EXPECT_GE(earliest, -0.05) << "ms: reported before its click";
    }
  }
}

// Speed and tempo change on rows picked at random (the click track's clicks go on):
// the first tick of a row that sets a new tempo still runs at the old one, so that row
// lasts a length of its own; every row is still reported within half a millisecond
// of its click, in each format's own timing rules.
TEST_F(RowTiming, RowsOfNewSpeedsAndTemposAreReportedAsPromptly) {
  struct Kind {
    fixtures::Format format;
    const char* name;
  } const kinds[] = {{fixtures::Format::kMod, "mod"},
                     {fixtures::Format::kXm, "xm"},
                     {fixtures::Format::kS3m, "s3m"},
                     {fixtures::Format::kIt, "it"}};
  for (const Kind& kind : kinds) {
    for (const uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(::testing::Message() << kind.name << ", seed " << seed);
      fixtures::Song song = fixtures::ClickTrack(2);
      std::mt19937 random(seed);
      for (auto& pattern : song.patterns) {
        for (uint8_t row = 0; row < 64; ++row) {
          if (random() % 6 != 0) continue;
          fixtures::Cell cell{row, 2, 0, 0, -1};
          if (random() % 2 == 0) {
            cell.effect = fixtures::Effect::kSetSpeed;
            cell.param = static_cast<uint8_t>(4 + random() % 5);  // rows of 48 ms and more
          } else {
            cell.effect = fixtures::Effect::kSetTempo;
            cell.param = static_cast<uint8_t>(90 + random() % 120);
          }
          pattern.cells.push_back(cell);
        }
      }
      const std::string path = dir_.File(std::string("changes.") + kind.name);
      ASSERT_TRUE(fixtures::WriteFile(path, kind.format, song));
      auto module = LoadedModule::Load(path.c_str(), LoadedModule::AtEnd::kContinue);
      ASSERT_TRUE(module);
      const Replay replay = Play(*module, 48000, 8.0, 100000000, [] { return 1200; });
      const std::vector<double> errors = ErrorsMs(replay);
      ASSERT_GE(errors.size(), 40u);
      int late = 0;
      double worst = 0;
      for (const double e : errors) {
        late += e > 0.5 || e < -0.05 ? 1 : 0;
        worst = std::max(worst, e);
      }
      EXPECT_EQ(late, 0) << "of " << errors.size() << " rows; the latest " << worst << " ms";
    }
  }
}

}  // namespace
}  // namespace songvane::playback::testing
