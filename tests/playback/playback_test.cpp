// Playing on the silent output: positions, loops, moves, latency, handles, suspend
// and resume, options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "playback/engine_session.h"

namespace songvane::playback::testing {
namespace {

using fixtures::Cell;
using fixtures::Effect;
using fixtures::Format;
using fixtures::ShortSong;
using fixtures::Song;

class Playback : public EngineSession {};

TEST_F(Playback, PositionsAdvanceThroughTheSong) {
  const int32_t module = LoadSong(ShortSong(3, 8, 2));
  ASSERT_GT(module, 0);
  const int32_t play = MIDASplayModule(module, 1);
  ASSERT_GT(play, 0);
  PlayStatusRecord s = Status(play);
  EXPECT_EQ(s.position, 0);
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(s.songLoopCount, 0);
  ASSERT_TRUE(WaitFor([&] { return Status(play).row > 0; }));
  ASSERT_TRUE(WaitFor([&] { return Status(play).position == 2; }));
  EXPECT_EQ(Status(play).pattern, 2);
  EXPECT_EQ(MIDASstopModule(play), 1);
  EXPECT_EQ(MIDASfreeModule(module), 1);
}

// An order that names a pattern the file lacks plays as an empty pattern; the status
// must not report a negative pattern for it (above the binding that reads as "stopped").
TEST_F(Playback, AnOrderNamingAMissingPatternReportsNoNegativePattern) {
  // The first order of a two-position IT file made to name pattern 98 of 2.
  std::vector<uint8_t> bytes = fixtures::Write(Format::kIt, ShortSong(2, 4));
  ASSERT_GT(bytes.size(), 0xC0u);
  bytes[0xC0] = 98;
  const std::string path = dir_.File("missing-pattern.it");
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const int32_t module = MIDASloadModule(path.c_str());
  ASSERT_GT(module, 0);
  const int32_t play = MIDASplayModule(module, 1);
  ASSERT_GT(play, 0);
  int32_t lowest = 0;
  ASSERT_TRUE(WaitFor([&] {
    const PlayStatusRecord s = Status(play);
    lowest = std::min(lowest, s.pattern);
    return s.songLoopCount > 0;
  }));
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(MIDASstopModule(play), 1);
  EXPECT_EQ(MIDASfreeModule(module), 1);
}

// The engine fuzzer's finding, kept as it found it: an IT file with no patterns whose
// orders all name missing ones, so there is nothing to play and libopenmpt sits on the
// end marker. The status reported position 3 of a 3-position song; it must name a
// position of the song.
const uint8_t kNoPatternsIt[] = {
    0x49, 0x4d, 0x50, 0x4d, 0x20, 0x20, 0x73, 0x65, 0x65, 0x64, 0x20, 0x73, 0x6f, 0x6e, 0x67, 0x20,
    0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x10,
    0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x14, 0x02, 0x14, 0x02, 0x09, 0x00, 0x00, 0x00,
    0x80, 0x30, 0x06, 0x7d, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x20, 0x20, 0x20, 0x20, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0,
    0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0,
    0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0,
    0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0, 0xa0,
    0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40,
    0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40,
    0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40,
    0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40,
    0x00, 0x01, 0x00, 0xff, 0xd8, 0x00, 0x00, 0x00, 0x28, 0x01, 0x00, 0x00, 0x78, 0x01, 0x00, 0x00,
    0xc8, 0x01, 0x00, 0x00, 0xf9, 0x01, 0x00, 0x00, 0x49, 0x4d, 0x50, 0x53, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x11, 0x40, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x10, 0x00, 0x00, 0x00, 0xab, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x11, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x49, 0x4d, 0x50, 0x53, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x01, 0x28, 0x20, 0x20, 0x70, 0x61,
    0x64, 0x64, 0x65, 0x64, 0x20, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea,
    0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea,
    0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea,
    0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea, 0xea,
    0xea, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0xab, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21,
    0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x49, 0x4d, 0x50, 0x53, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x11, 0x40, 0x4e, 0x4e, 0x4e, 0x4e, 0x4e,
    0x4e, 0x4e, 0x4e, 0x4e, 0x4e, 0x4e, 0x4e, 0x4e, 0x4e, 0x4e, 0x4e, 0x4e, 0x4e, 0x4e, 0x4e, 0x4e,
    0x4e, 0x4e, 0x4e, 0x4e, 0x4e, 0x01, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18,
    0x00, 0x00, 0x00, 0xab, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x31,
    0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x29, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81,
    0x0f, 0x30, 0x01, 0x40, 0x01, 0x04, 0x00, 0x00, 0x00, 0x00, 0x82, 0x0f, 0x34, 0x02, 0x20, 0x14,
    0x8c, 0x00, 0x00, 0x00, 0x00, 0x83, 0x03, 0x37, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x84, 0x0f, 0x3c, 0x01, 0x0a, 0x03, 0x02, 0x00, 0x10, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x81, 0x03, 0x24, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x82, 0x08, 0x02, 0x00, 0x00,
    0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0, 0xc0,
    0x9c, 0xb5, 0xce, 0xe7, 0x00, 0x19, 0x32, 0x4b, 0x64, 0x4b, 0x32, 0x19, 0x00, 0xe7, 0xce, 0xb5,
    0x48, 0xaf, 0xda, 0xdd, 0x4a, 0x0b, 0x1e, 0xed, 0x16, 0xcd, 0x32, 0x25, 0x0e, 0x28, 0xef, 0xed,
    0x19, 0x12, 0xf5, 0xf4, 0xf7, 0xff, 0xfe, 0x02,
};

TEST_F(Playback, ASongWithNothingToPlayReportsNoPositionPastItsEnd) {
  const std::string path = dir_.File("nothing-to-play.it");
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(kNoPatternsIt, 1, sizeof kNoPatternsIt, f);
    std::fclose(f);
  }
  const int32_t module = MIDASloadModule(path.c_str());
  ASSERT_GT(module, 0);
  ModuleInfoRecord info{};
  ASSERT_EQ(MIDASgetModuleInfo(module, &info), 1);
  ASSERT_GT(info.songLength, 0);
  const int32_t play = MIDASplayModule(module, 1);
  ASSERT_GT(play, 0);
  for (int i = 0; i < 20; ++i) {
    const PlayStatusRecord s = Status(play);
    ASSERT_GE(s.position, 0);
    ASSERT_LT(s.position, info.songLength) << "after " << i * 5 << " ms";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(MIDASstopModule(play), 1);
  EXPECT_EQ(MIDASfreeModule(module), 1);
}

// 3 positions of 32 rows at speed 1, tempo 255: about 0.31 s a position, so a poll held
// up by a busy machine for far longer than its 2 ms period still sees every position.
constexpr int kFastRows = 32;
Song FastSong(int restartPosition) { return ShortSong(3, kFastRows, 1, 255, restartPosition); }

Song BackwardJump() {
  Song song = FastSong(0);
  song.patterns[2].cells.push_back(Cell{kFastRows - 1, 3, 0, 0, -1, Effect::kPositionJump, 1});
  return song;
}

// Every case plays at once, each in its own play, so the long positions cost the time of
// one case; each play keeps its own position and loop counter.
TEST_F(Playback, LoopCounterCountsRestartsFromTheRestartPosition) {
  struct Case {
    const char* what;
    Song song;
    Format format;
    std::set<int32_t> positionsAfterLoop;
  };
  const std::vector<Case> cases = {
      {"XM, restart at 1", FastSong(1), Format::kXm, {1, 2}},
      {"MOD, restart at 1", FastSong(1), Format::kMod, {1, 2}},
      {"XM, restart at 0", FastSong(0), Format::kXm, {0, 1, 2}},
      {"IT, from the start", FastSong(0), Format::kIt, {0, 1, 2}},
      {"S3M, from the start", FastSong(0), Format::kS3m, {0, 1, 2}},
      {"MOD, backward jump to 1", BackwardJump(), Format::kMod, {1, 2}},
      {"XM, backward jump to 1", BackwardJump(), Format::kXm, {1, 2}},
  };
  struct Seen {
    int32_t module = 0;
    int32_t play = 0;
    int32_t lastLoops = 0;
    std::set<int32_t> before, after;
  };
  std::vector<Seen> seen(cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    seen[i].module = LoadSong(cases[i].song, cases[i].format);
    ASSERT_GT(seen[i].module, 0);
  }
  for (Seen& s : seen) {
    s.play = MIDASplayModule(s.module, 1);
    ASSERT_GT(s.play, 0);
  }
  ASSERT_TRUE(WaitFor([&] {
    bool allLooped = true;
    for (size_t i = 0; i < cases.size(); ++i) {
      Seen& play = seen[i];
      if (play.lastLoops >= 3) continue;
      const PlayStatusRecord s = Status(play.play);
      EXPECT_GE(s.songLoopCount, play.lastLoops)
          << cases[i].what << ": the loop counter never goes back";
      EXPECT_LE(s.songLoopCount, play.lastLoops + 1) << cases[i].what << ": one loop at a time";
      play.lastLoops = s.songLoopCount;
      (s.songLoopCount == 0 ? play.before : play.after).insert(s.position);
      allLooped = allLooped && s.songLoopCount >= 3;
    }
    return allLooped;
  }));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(seen[i].before, (std::set<int32_t>{0, 1, 2}));
    EXPECT_EQ(seen[i].after, cases[i].positionsAfterLoop);
    EXPECT_EQ(MIDASfreeModule(seen[i].module), 1);
  }
}

TEST_F(Playback, SetPositionIsReportedAtOnceThenFollowsTheAudio) {
  const int32_t module = LoadSong(ShortSong(8, 64, 6));  // 7.7 s a position
  const int32_t play = MIDASplayModule(module, 1);
  ASSERT_GT(play, 0);
  ASSERT_TRUE(WaitFor([&] { return Status(play).row > 0; }));

  ASSERT_EQ(MIDASsetPosition(play, 5), 1);
  PlayStatusRecord s = Status(play);
  EXPECT_EQ(s.position, 5);
  EXPECT_EQ(s.pattern, 5);
  EXPECT_EQ(s.row, 0);
  ASSERT_TRUE(WaitFor([&] {
    const PlayStatusRecord now = Status(play);
    EXPECT_EQ(now.position, 5) << "no step back to the audio mixed before the move";
    return now.row > 0;
  }));

  struct Move {
    int32_t target;
    int32_t reported;
  };
  for (const Move& m : std::vector<Move>{{100, 7}, {7, 7}, {-4, 0}, {0, 0}, {3, 3}}) {
    SCOPED_TRACE(m.target);
    ASSERT_EQ(MIDASsetPosition(play, m.target), 1);
    EXPECT_EQ(Status(play).position, m.reported);
    EXPECT_EQ(Status(play).row, 0);
  }
  EXPECT_EQ(Status(play).songLoopCount, 0) << "a move is no loop";
}

// A move is heard at once whatever the buffer: what was mixed ahead is dropped, so the
// buffer is only the safety margin. With a 1000 ms buffer (set while suspended, in force
// after the resume) the status leaves the move's first row, 10 ms long, well before one
// buffer has passed; the old model held it there for the whole second.
TEST_F(Playback, MovesAreHeardAtOnceWithTheBufferLengthSetWhileSuspended) {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
  // The bound is a time; ThreadSanitizer slows the mixing several times over, so there
  // the bound would measure the sanitizer, not the model. The other builds check it.
  GTEST_SKIP() << "a time bound, not checked under ThreadSanitizer";
#endif
#endif
  ASSERT_EQ(MIDASsuspend(), 1);
  ASSERT_EQ(MIDASsetOption(engine_options::kMixBufLen, 1000), 1);
  ASSERT_EQ(MIDASresume(), 1);
  EXPECT_EQ(MIDASgetOption(engine_options::kMixBufLen), 1000);
  const int32_t module = LoadSong(ShortSong(4, 256, 1, 255));  // 2.5 s a position
  const int32_t play = MIDASplayModule(module, 1);
  ASSERT_GT(play, 0);
  ASSERT_EQ(MIDASsetPosition(play, 2), 1);
  const auto moved = std::chrono::steady_clock::now();
  EXPECT_EQ(Status(play).position, 2);
  // When the status was last seen on the first row, not when it was first seen past it:
  // a poll held up by a busy machine delays the latter, never the former.
  auto lastOnFirstRow = moved;
  PlayStatusRecord past{};
  ASSERT_TRUE(WaitFor([&] {
    past = Status(play);
    if (past.position != 2 || past.row != 0) return true;
    lastOnFirstRow = std::chrono::steady_clock::now();
    return false;
  }));
  EXPECT_LT(lastOnFirstRow - moved, std::chrono::milliseconds(900));
  EXPECT_EQ(past.position, 2);
}

TEST_F(Playback, SuspendHoldsTheSongAndResumeGoesOn) {
  const int32_t module = LoadSong(ShortSong(4, 64, 1, 255));
  const int32_t play = MIDASplayModule(module, 1);
  ASSERT_TRUE(WaitFor([&] { return Status(play).row > 2; }));
  ASSERT_EQ(MIDASsuspend(), 1);
  const PlayStatusRecord held = Status(play);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const PlayStatusRecord later = Status(play);
  EXPECT_EQ(later.position, held.position);
  EXPECT_EQ(later.row, held.row);
  // Commands still work while suspended.
  EXPECT_EQ(MIDASsetMusicVolume(play, 32), 1);
  EXPECT_EQ(MIDASsetAmplification(150), 1);
  ASSERT_EQ(MIDASresume(), 1);
  ASSERT_TRUE(WaitFor([&] {
    const PlayStatusRecord s = Status(play);
    return s.position != held.position || s.row != held.row;
  }));
}

TEST_F(Playback, StaleAndUnknownHandlesAreRefused) {
  const int32_t module = LoadSong(ShortSong(2, 16));
  const int32_t play = MIDASplayModule(module, 1);
  ASSERT_GT(play, 0);
  ASSERT_EQ(MIDASstopModule(play), 1);
  const int32_t freed = LoadSong(ShortSong(2, 16));
  ASSERT_EQ(MIDASfreeModule(freed), 1);
  const int32_t replaced = MIDASplayModule(module, 1);  // a new play, a new handle
  ASSERT_GT(replaced, 0);
  EXPECT_NE(replaced, play);
  const int32_t fresh = LoadSong(ShortSong(2, 16));
  EXPECT_NE(fresh, freed) << "handles are not reused";

  for (int32_t stale : {play, 0, -1, replaced + 1000}) {
    SCOPED_TRACE(::testing::Message() << "play handle " << stale);
    PlayStatusRecord s{};
    EXPECT_EQ(MIDASgetPlayStatus(stale, &s), 0);
    EXPECT_EQ(MIDASsetPosition(stale, 1), 0);
    EXPECT_EQ(MIDASsetMusicVolume(stale, 10), 0);
    EXPECT_EQ(MIDASstopModule(stale), 0);
  }
  for (int32_t stale : {freed, 0, -1, fresh + 1000}) {
    SCOPED_TRACE(::testing::Message() << "module handle " << stale);
    ModuleInfoRecord info{};
    InstrumentInfoRecord ins{};
    EXPECT_EQ(MIDASgetModuleInfo(stale, &info), 0);
    EXPECT_EQ(MIDASgetInstrumentInfo(stale, 0, &ins), 0);
    EXPECT_EQ(MIDASplayModule(stale, 1), 0);
    EXPECT_EQ(MIDASfreeModule(stale), 0);
  }
  // The stale calls disturbed nothing.
  PlayStatusRecord s{};
  EXPECT_EQ(MIDASgetPlayStatus(replaced, &s), 1);
  // Freeing the playing module stops it first.
  EXPECT_EQ(MIDASfreeModule(module), 1);
  EXPECT_EQ(MIDASgetPlayStatus(replaced, &s), 0);
}

TEST_F(Playback, CloseReleasesEverythingAndPlayNeedsAnOpenEngine) {
  const int32_t module = LoadSong(ShortSong(2, 16));
  const int32_t play = MIDASplayModule(module, 1);
  ASSERT_GT(play, 0);
  ASSERT_EQ(MIDASclose(), 1);
  PlayStatusRecord s{};
  ModuleInfoRecord info{};
  EXPECT_EQ(MIDASgetPlayStatus(play, &s), 0);
  EXPECT_EQ(MIDASgetModuleInfo(module, &info), 0);
  const int32_t loadedWhileClosed = LoadSong(ShortSong(2, 16));
  ASSERT_GT(loadedWhileClosed, 0);
  EXPECT_EQ(MIDASplayModule(loadedWhileClosed, 1), 0);
  EXPECT_EQ(MIDASsuspend(), 0);
  EXPECT_EQ(MIDASresume(), 0);
  // Open again: the module loaded meanwhile plays.
  Open(1, 40);
  EXPECT_GT(MIDASplayModule(loadedWhileClosed, 1), 0);
}

TEST(Options, OutOfRangeValuesAreClampedAndReportedAsInForce) {
  struct Case {
    int32_t option, value, inForce;
  };
  const std::vector<Case> cases = {
      {1, 44100, 44100}, {1, 0, 0},        {1, 100, 8000}, {1, 500000, 192000}, {1, -5, 0},
      {2, 1, 1},         {2, 2, 2},        {2, 7, 2},      {2, -1, 0},          {3, 250, 250},
      {3, 1, 10},        {3, 99999, 1000}, {10, 3, 3},     {10, 9, 4},          {10, -2, 0},
      {11, 2, 2},        {11, 5, 2},       {11, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "option " << c.option << " = " << c.value);
    EXPECT_EQ(MIDASsetOption(c.option, c.value), 1);
    EXPECT_EQ(MIDASgetOption(c.option), c.inForce);
  }
  EXPECT_EQ(MIDASsetOption(99, 5), 0);
  EXPECT_EQ(MIDASgetOption(99), 0);
}

// Where there is no sound device, opening the default device fails cleanly.
TEST(SdlOutput, InitEitherOpensOrFailsCleanly) {
  MIDASstartup();
  MIDASsetOption(engine_options::kOutputMode, 0);
  const int32_t opened = MIDASinit();
  EXPECT_TRUE(opened == 0 || opened == 1);
  if (opened == 1) {
    EXPECT_EQ(MIDASstartBackgroundPlay(0), 1);
    EXPECT_EQ(MIDASstopBackgroundPlay(), 1);
  } else {
    EXPECT_EQ(MIDASstartBackgroundPlay(0), 0);
  }
  EXPECT_EQ(MIDASclose(), 1);
}

}  // namespace
}  // namespace songvane::playback::testing
