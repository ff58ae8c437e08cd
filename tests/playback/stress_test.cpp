// Everything the API thread can do, in random order, while the audio thread renders
// and a second thread polls the status. Run under ThreadSanitizer and AddressSanitizer
// by scripts/ci/engine.sh; here it checks that the status stays sane throughout.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "playback/engine_session.h"

namespace songvane::playback::testing {
namespace {

using fixtures::Format;
using fixtures::ShortSong;

// Drives the engine with 3000 random commands from the test thread while a second thread keeps
// asking for the play status. The threads share three atomics: the current play handle, the stop
// flag and the count of implausible records. The list of loaded modules belongs to the test thread
// alone.
class Stress : public EngineSession {};

TEST_F(Stress, CommandsWhileRenderingKeepTheEngineSane) {
  MIDASsuspend();
  MIDASsetOption(engine_options::kMixBufLen, 10);
  MIDASresume();
  const std::vector<std::string> files = {dir_.File("a.xm"), dir_.File("b.it"), dir_.File("c.mod"),
                                          dir_.File("d.s3m")};
  ASSERT_TRUE(fixtures::WriteShortSong(files[0], 4, 8, 1, 255, Format::kXm, 1));
  ASSERT_TRUE(fixtures::WriteShortSong(files[1], 3, 16, 2, 200, Format::kIt));
  ASSERT_TRUE(fixtures::WriteShortSong(files[2], 5, 4, 1, 255, Format::kMod, 2));
  ASSERT_TRUE(fixtures::WriteShortSong(files[3], 2, 64, 1, 255, Format::kS3m));

  std::atomic<int32_t> currentPlay{0};
  std::atomic<bool> done{false};
  std::atomic<int> badStatus{0};
  std::thread poller([&] {
    while (!done.load()) {
      PlayStatusRecord s{};
      if (MIDASgetPlayStatus(currentPlay.load(), &s) == 1) {
        // The limits come from the largest songs above: 5 positions in c.mod and 64 rows in d.s3m.
        // A call that does not return 1 is ignored, as the handle may belong to a song that has
        // ended.
        if (s.position < 0 || s.position >= 5 || s.row < 0 || s.row >= 64 || s.songLoopCount < 0) {
          badStatus.fetch_add(1);
        }
      }
    }
  });

  // The fixed seed repeats the same choice of commands on each run; how the threads interleave
  // still varies.
  std::mt19937 rng(20261220);
  std::vector<int32_t> modules;
  // Starts at 0 and keeps its value after a stop or free, so commands also arrive with handles
  // that play nothing.
  int32_t play = 0;
  for (int step = 0; step < 3000; ++step) {
    switch (rng() % 12) {
      case 0:
      case 1:
        if (modules.size() < 4) {
          const int32_t m = MIDASloadModule(files[rng() % files.size()].c_str());
          ASSERT_GT(m, 0);
          modules.push_back(m);
        }
        break;
      case 2:
      case 3:
        if (!modules.empty()) {
          play = MIDASplayModule(modules[rng() % modules.size()], 1);
          ASSERT_GT(play, 0);
          currentPlay.store(play);
        }
        break;
      case 4:
        // Gives -1 to 5, which reaches below the first position and past the last one of each
        // song.
        MIDASsetPosition(play, static_cast<int32_t>(rng() % 7) - 1);
        break;
      case 5:
        MIDASsetMusicVolume(play, static_cast<int32_t>(rng() % 70));
        break;
      case 6:
        MIDASsetAmplification(static_cast<int32_t>(rng() % 300));
        break;
      case 7:
        MIDASsuspend();
        if (rng() % 2) MIDASsetOption(engine_options::kMixBufLen, 10 + rng() % 60);
        MIDASresume();
        break;
      case 8:
        MIDASstopModule(play);
        break;
      case 9:
        if (!modules.empty()) {
          const size_t i = rng() % modules.size();
          // The module picked may be the one playing; freeing it must succeed all the same.
          EXPECT_EQ(MIDASfreeModule(modules[i]), 1);
          modules.erase(modules.begin() + static_cast<long>(i));
        }
        break;
      default: {
        PlayStatusRecord s{};
        MIDASgetPlayStatus(play, &s);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
        break;
      }
    }
  }
  // Must come before join, because the poller leaves its loop only when it sees this flag.
  done.store(true);
  poller.join();
  EXPECT_EQ(badStatus.load(), 0);
  for (int32_t m : modules) EXPECT_EQ(MIDASfreeModule(m), 1);
}

}  // namespace
}  // namespace songvane::playback::testing
