// Several plays at once: the mixer sums them, each keeps its own position, volume and
// status; the engine refuses a play past its limit, counts its users, reopens with new
// basic options while every play goes on, and takes calls from several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "playback/engine_session.h"
#include "playback/mixer.h"

namespace songvane::playback::testing {
namespace {

using fixtures::ShortSong;

constexpr int32_t kRate = 48000;
constexpr int32_t kFrames = 4096;

std::unique_ptr<LoadedModule> LoadOrFail(const std::string& path) {
  auto module = LoadedModule::Load(path.c_str(), LoadedModule::AtEnd::kContinue);
  EXPECT_TRUE(module) << path;
  return module;
}

float Peak(const std::vector<float>& block) {
  float peak = 0;
  for (float v : block) peak = std::max(peak, std::fabs(v));
  return peak;
}

// Two songs of their own sound (a square and a triangle), each also played alone in a
// mixer of its own as the reference for what the mixed output must hold.
class MixerMix : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::Song square = ShortSong(2, 16, 3);
    square.instruments[0].pcm = fixtures::SquareWave(64, 60);
    fixtures::Song triangle = ShortSong(3, 8, 2);
    triangle.instruments[0].pcm = fixtures::TriangleWave(40, 90);
    paths_ = {dir_.File("square.xm"), dir_.File("triangle.xm")};
    ASSERT_TRUE(fixtures::WriteFile(paths_[0], fixtures::Format::kXm, square));
    ASSERT_TRUE(fixtures::WriteFile(paths_[1], fixtures::Format::kXm, triangle));
    for (int i = 0; i < 2; ++i) {
      alone_[i] = LoadOrFail(paths_[i]);
      mixed_[i] = LoadOrFail(paths_[i]);
      reference_[i].SetRate(kRate);
      ASSERT_TRUE(reference_[i].Start(alone_[i].get(), 1, 0, 0));
    }
    mixer_.SetRate(kRate);
    ASSERT_TRUE(mixer_.Start(mixed_[0].get(), 10, 0, 0));
    ASSERT_TRUE(mixer_.Start(mixed_[1].get(), 20, 0, 0));
  }

  // Renders the next block from the mixer and from the references still `playing`;
  // returns the largest difference between the mixed block and their sum.
  double Next(const bool playing[2], std::vector<float>& out) {
    out.assign(2 * kFrames, 0.0f);
    mixer_.Render(out.data(), kFrames, 0);
    std::vector<float> sum(2 * kFrames, 0.0f), one(2 * kFrames);
    for (int i = 0; i < 2; ++i) {
      if (!playing[i]) continue;
      reference_[i].Render(one.data(), kFrames, 0);
      for (size_t k = 0; k < sum.size(); ++k) sum[k] += one[k];
    }
    double worst = 0;
    for (size_t k = 0; k < sum.size(); ++k)
      worst = std::max(worst, std::fabs(double(out[k]) - sum[k]));
    return worst;
  }

  TempDir dir_;
  std::vector<std::string> paths_;
  std::unique_ptr<LoadedModule> alone_[2], mixed_[2];
  Mixer reference_[2];
  Mixer mixer_;
};

TEST_F(MixerMix, TheOutputIsTheSumOfEveryPlayAndStoppingOneLeavesTheOther) {
  struct Step {
    const char* what;
    std::function<void()> act;
    bool playing[2];
  };
  const std::vector<Step> steps = {
      {"both play", [] {}, {true, true}},
      {"the second at half volume",
       [&] {
         mixer_.SetVolume(20, 32);
         reference_[1].SetVolume(1, 32);
       },
       {true, true}},
      {"the first moved on",
       [&] {
         mixer_.Seek(10, 1);
         reference_[0].Seek(1, 1);
       },
       {true, true}},
      {"the first stopped",
       [&] {
         mixer_.Stop(10);
         reference_[0].Stop(1);
       },
       {false, true}},
  };
  std::vector<float> out;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    for (int block = 0; block < 3; ++block) {
      EXPECT_LT(Next(step.playing, out), 1e-5);
      EXPECT_GT(Peak(out), 0.01f) << "the block is silent";
    }
  }
  PlayPoint p;
  EXPECT_FALSE(mixer_.Status(10, p));
  ASSERT_TRUE(mixer_.Status(20, p));
  EXPECT_EQ(mixer_.Plays(), 1);
  mixer_.Stop(20);
  out.assign(2 * kFrames, 1.0f);
  mixer_.Render(out.data(), kFrames, 0);
  EXPECT_EQ(Peak(out), 0.0f) << "nothing plays: silence";
}

TEST(MixerLimit, PlaysUpToTheLimitAndRefusesOneMore) {
  TempDir dir;
  const std::string path = dir.File("song.xm");
  ASSERT_TRUE(fixtures::WriteShortSong(path, 2, 8));
  std::vector<std::unique_ptr<LoadedModule>> modules;
  for (int i = 0; i <= Mixer::kMaxPlays; ++i) modules.push_back(LoadOrFail(path));
  Mixer mixer;
  mixer.SetRate(kRate);
  for (int i = 0; i < Mixer::kMaxPlays; ++i)
    ASSERT_TRUE(mixer.Start(modules[i].get(), 100 + i, 0, 0));
  EXPECT_FALSE(mixer.Start(modules.back().get(), 999, 0, 0)) << "past the limit";
  EXPECT_FALSE(mixer.Start(modules.back().get(), 100, 0, 0)) << "a handle that already plays";
  EXPECT_EQ(mixer.Plays(), Mixer::kMaxPlays);
  mixer.Stop(105);
  EXPECT_TRUE(mixer.Start(modules.back().get(), 999, 0, 0)) << "a freed slot takes the next play";
  std::vector<float> out(2 * kFrames);
  mixer.Render(out.data(), kFrames, 0);
  PlayPoint p;
  for (int i = 0; i < Mixer::kMaxPlays; ++i) {
    SCOPED_TRACE(100 + i);
    EXPECT_EQ(mixer.Status(100 + i, p), i != 5);
  }
  EXPECT_TRUE(mixer.Status(999, p));
  mixer.StopAll();
  EXPECT_EQ(mixer.Plays(), 0);
}

class MultiPlay : public EngineSession {
 protected:
  // Plays a new song of `positions` positions of 8 rows (2 ticks a row at 125 BPM).
  int32_t PlaySong(int positions = 4) {
    const int32_t module = LoadSong(ShortSong(positions, 8, 2));
    EXPECT_GT(module, 0);
    modules_.push_back(module);
    return MIDASplayModule(module, 1);
  }
  static int32_t Rows(int32_t play) {
    const PlayStatusRecord s = Status(play);
    return (s.songLoopCount * 100 + s.position) * 8 + s.row;
  }
  // Waits until `play` has gone on by `rows` rows.
  static bool Advances(int32_t play, int32_t rows = 3) {
    const int32_t from = Rows(play);
    return WaitFor([&] { return Rows(play) >= from + rows; });
  }
  static bool Runs(int32_t play) {
    PlayStatusRecord s{};
    return MIDASgetPlayStatus(play, &s) == 1;
  }

  std::vector<int32_t> modules_;
};

TEST_F(MultiPlay, TwoPlaysRunSideBySideEachWithItsOwnPositionAndStop) {
  const int32_t first = PlaySong(6);
  const int32_t second = PlaySong(6);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_NE(first, second);
  EXPECT_TRUE(Advances(first));
  EXPECT_TRUE(Advances(second));
  // A move and a volume change reach one play only.
  ASSERT_EQ(MIDASsetPosition(first, 4), 1);
  EXPECT_EQ(Status(first).position, 4);
  EXPECT_LT(Status(second).position, 4);
  EXPECT_EQ(MIDASsetMusicVolume(second, 10), 1);
  // Stopping one leaves the other playing.
  ASSERT_EQ(MIDASstopModule(first), 1);
  EXPECT_FALSE(Runs(first));
  EXPECT_EQ(MIDASstopModule(first), 0) << "a play stops once";
  EXPECT_TRUE(Advances(second));
  // Freeing the stopped one's module leaves the other playing too.
  ASSERT_EQ(MIDASfreeModule(modules_[0]), 1);
  EXPECT_TRUE(Advances(second));
  // Playing a module again replaces its own earlier play only.
  const int32_t again = MIDASplayModule(modules_[1], 1);
  ASSERT_GT(again, 0);
  EXPECT_FALSE(Runs(second));
  EXPECT_TRUE(Advances(again));
}

TEST_F(MultiPlay, APlayPastTheLimitIsRefusedWithHandleZero) {
  std::vector<int32_t> plays;
  for (int i = 0; i < Mixer::kMaxPlays; ++i) {
    plays.push_back(PlaySong(2));
    ASSERT_GT(plays.back(), 0) << "play " << i;
  }
  const int32_t module = LoadSong(ShortSong(2, 8, 2));
  EXPECT_EQ(MIDASplayModule(module, 1), 0);
  for (int32_t play : plays) EXPECT_TRUE(Runs(play));
  ASSERT_EQ(MIDASstopModule(plays[3]), 1);
  const int32_t late = MIDASplayModule(module, 1);
  ASSERT_GT(late, 0);
  EXPECT_TRUE(Advances(late));
}

TEST_F(MultiPlay, TheEngineClosesWhenItsLastUserCloses) {
  // A second user opens and starts background play: the engine is already open.
  ASSERT_EQ(MIDASinit(), 1);
  ASSERT_EQ(MIDASstartBackgroundPlay(0), 1);
  const int32_t play = PlaySong();
  ASSERT_GT(play, 0);
  // The first user shuts its part: the play goes on for the other.
  ASSERT_EQ(MIDASstopBackgroundPlay(), 1);
  ASSERT_EQ(MIDASclose(), 1);
  EXPECT_TRUE(Advances(play));
  // A suspension by one user ends with its resume, whoever else suspended meanwhile.
  ASSERT_EQ(MIDASsuspend(), 1);
  ASSERT_EQ(MIDASsuspend(), 1);
  ASSERT_EQ(MIDASresume(), 1);
  const int32_t held = Rows(play);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(Rows(play), held) << "still suspended by the other";
  ASSERT_EQ(MIDASresume(), 1);
  EXPECT_TRUE(Advances(play));
  // The last user's close closes the engine (TearDown's close then finds it closed).
  ASSERT_EQ(MIDASstopBackgroundPlay(), 1);
  ASSERT_EQ(MIDASclose(), 1);
  EXPECT_FALSE(Runs(play));
  EXPECT_EQ(MIDASplayModule(modules_[0], 1), 0);
}

TEST_F(MultiPlay, ANewBasicOptionReopensTheEngineAndEveryPlayGoesOn) {
  const int32_t first = PlaySong(8);
  const int32_t second = PlaySong(8);
  ASSERT_TRUE(Advances(first, 8));
  ASSERT_TRUE(Advances(second, 8));
  const int32_t firstBefore = Rows(first), secondBefore = Rows(second);
  MIDASsetOption(engine_options::kMixRate, 22050);
  MIDASsetOption(engine_options::kMixingMode, 1);
  MIDASsetOption(engine_options::kFilterMode, 2);
  ASSERT_EQ(MIDASinit(), 1) << "one more user, on the new settings";
  EXPECT_EQ(MIDASgetOption(engine_options::kMixRate), 22050);
  EXPECT_EQ(MIDASgetOption(engine_options::kMixingMode), 1);
  EXPECT_TRUE(Runs(first));
  EXPECT_TRUE(Runs(second));
  EXPECT_GE(Rows(first), firstBefore) << "the play went on from where it was";
  EXPECT_GE(Rows(second), secondBefore);
  EXPECT_TRUE(Advances(first));
  EXPECT_TRUE(Advances(second));
  ASSERT_EQ(MIDASclose(), 1);
  EXPECT_TRUE(Advances(first)) << "the other user still holds the engine";
}

TEST_F(MultiPlay, AReopenThatCannotOpenTheDeviceKeepsTheOldSettingsAndThePlays) {
  const int32_t play = PlaySong(8);
  ASSERT_TRUE(Advances(play));
  const char* saved = std::getenv("SDL_AUDIODRIVER");
  const std::string savedValue = saved ? saved : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  MIDASsetOption(engine_options::kOutputMode, 0);
  const int32_t opened = MIDASinit();
  if (saved) {
    setenv("SDL_AUDIODRIVER", savedValue.c_str(), 1);
  } else {
    unsetenv("SDL_AUDIODRIVER");
  }
  if (opened == 1) {
    MIDASclose();
    GTEST_SKIP() << "a sound device opened after all";
  }
  EXPECT_EQ(MIDASgetOption(engine_options::kOutputMode), 1) << "the setting in force";
  EXPECT_TRUE(Advances(play));
}

// Two callers on two threads, each with its own engine use and plays, while the
// session's own play runs on: nothing another thread does stops or moves it.
TEST_F(MultiPlay, CallersOnSeveralThreadsKeepToTheirOwnPlays) {
  const int32_t mine = PlaySong(8);
  ASSERT_GT(mine, 0);
  std::vector<std::string> files = {dir_.File("t0.xm"), dir_.File("t1.it")};
  ASSERT_TRUE(fixtures::WriteShortSong(files[0], 3, 8, 1, 255));
  ASSERT_TRUE(fixtures::WriteShortSong(files[1], 3, 8, 1, 255, fixtures::Format::kIt));
  std::atomic<int> failures{0};
  auto caller = [&](const std::string& file) {
    for (int round = 0; round < 15; ++round) {
      if (MIDASinit() != 1 || MIDASstartBackgroundPlay(0) != 1) failures.fetch_add(1);
      const int32_t module = MIDASloadModule(file.c_str());
      const int32_t play = MIDASplayModule(module, 1);
      if (module <= 0 || play <= 0) failures.fetch_add(1);
      PlayStatusRecord s{};
      for (int poll = 0; poll < 20; ++poll) MIDASgetPlayStatus(play, &s);
      MIDASsetPosition(play, 1);
      MIDASsetMusicVolume(play, 40);
      if (MIDASstopModule(play) != 1 || MIDASfreeModule(module) != 1) failures.fetch_add(1);
      MIDASstopBackgroundPlay();
      MIDASclose();
    }
  };
  std::thread a(caller, files[0]), b(caller, files[1]);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(Runs(mine));
  EXPECT_TRUE(Advances(mine));
}

}  // namespace
}  // namespace songvane::playback::testing
