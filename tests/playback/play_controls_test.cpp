// A play's time, seek by time, levels, tempo and pitch factors, channel mutes and
// subsongs: through the mixer with every frame "heard" at once (so the figures are
// exact), and through the entry points for what they refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine_abi/songvane_api.h"
#include "playback/engine_session.h"
#include "playback/mixer.h"

namespace songvane::playback::testing {
namespace {

constexpr int32_t kRate = 48000;

class PlayControls : public ::testing::Test {
 protected:
  // A song of `positions` patterns of 16 rows at 60 ms a row (0.96 s a pattern), one
  // note on channel 0 of each; channels 1..3 stay silent.
  void Start(const fixtures::Song& song) {
    const std::string path = dir_.File("song.xm");
    ASSERT_TRUE(fixtures::WriteFile(path, fixtures::Format::kXm, song));
    module_ = LoadedModule::Load(path.c_str(), LoadedModule::AtEnd::kContinue);
    ASSERT_TRUE(module_);
    mixer_.SetRate(kRate);
    ASSERT_TRUE(mixer_.Start(module_.get(), kPlay, 0, 0));
  }
  // Renders `seconds` of output, all of it heard at once (audible in the past).
  std::vector<float> Render(double seconds) {
    std::vector<float> out;
    std::vector<float> block(2 * 4800);
    for (int frames = static_cast<int>(seconds * kRate); frames > 0; frames -= 4800) {
      const int n = std::min(frames, 4800);
      mixer_.Render(block.data(), n, 0);
      out.insert(out.end(), block.begin(), block.begin() + 2 * n);
    }
    return out;
  }
  PlayPoint Status() {
    PlayPoint p;
    EXPECT_TRUE(mixer_.Status(kPlay, p));
    return p;
  }
  struct Levels {
    std::vector<float> channels = std::vector<float>(4, -1.0f);
    float master[2] = {-1.0f, -1.0f};
    int count = 0;
  };
  Levels ReadLevels() {
    Levels l;
    l.count = mixer_.Levels(kPlay, l.channels.data(), 4, l.master);
    return l;
  }

  static constexpr int32_t kPlay = 7;
  TempDir dir_;
  std::unique_ptr<LoadedModule> module_;
  Mixer mixer_;
};

TEST_F(PlayControls, ElapsedTimeIsSongTimeAndFollowsTheTempoFactor) {
  Start(fixtures::ShortSong(8, 16, 3, 125));  // 7.68 s
  EXPECT_EQ(Status().ms, 0);
  Render(1.0);
  // The newest chunk heard started up to 10 ms before the second was full.
  EXPECT_NEAR(Status().ms, 990, 10);
  ASSERT_TRUE(mixer_.SetFactor(kPlay, false, 2.0));
  Render(1.0);
  EXPECT_NEAR(Status().ms, 1000 + 1980, 25);
  ASSERT_TRUE(mixer_.SetFactor(kPlay, false, 100.0));  // clamped to 4
  Render(0.5);
  EXPECT_NEAR(Status().ms, 3000 + 1960, 50);
  ASSERT_TRUE(mixer_.SetFactor(kPlay, false, 1.0));
  Render(3.0);  // past the end at 7.68 s: the loop starts the time again
  EXPECT_EQ(Status().loops, 1);
  EXPECT_NEAR(Status().ms, 5000 + 3000 - 7680 - 10, 25);
}

TEST_F(PlayControls, SeekByTimeLandsOnTheRowTheTimeNames) {
  Start(fixtures::ShortSong(4, 16, 3, 125));
  Render(0.2);
  struct Row {
    int64_t ms;
    int32_t order, row;
    int64_t rowStartMs;
  };
  const Row rows[] = {{0, 0, 0, 0},      {500, 0, 8, 480},   {959, 0, 15, 900},  {960, 1, 0, 960},
                      {1000, 1, 0, 960}, {2500, 2, 9, 2460}, {3839, 3, 15, 3780}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ms);
    ASSERT_TRUE(mixer_.SeekMs(kPlay, r.ms));
    const PlayPoint at = Status();  // reported at once, before a frame is heard
    EXPECT_EQ(at.order, r.order);
    EXPECT_EQ(at.row, r.row);
    EXPECT_EQ(at.ms, r.rowStartMs);
    Render(0.005);
    EXPECT_EQ(Status().row, r.row) << "the audio goes on from there";
  }
}

TEST_F(PlayControls, AnExactMoveGoesOnFromThatVeryFrame) {
  Start(fixtures::ShortSong(4, 16, 3, 125));
  const std::vector<float> whole = Render(1.5);  // from the song's start
  // How far the 100 ms after a move are from the song's own frames at that time, after
  // the 2 ms the new audio takes to come in: 0 is the same audio.
  const auto distance = [&whole](const std::vector<float>& after, int64_t ms) {
    const size_t from = 2 * static_cast<size_t>(ms * kRate / 1000);
    double diff = 0, energy = 0;
    for (size_t i = 2 * kRate * 3 / 1000; i < after.size() && from + i < whole.size(); ++i) {
      diff += std::fabs(after[i] - whole[from + i]);
      energy += std::fabs(whole[from + i]);
    }
    return energy > 0 ? diff / energy : 1.0;
  };
  for (const int64_t ms : {500, 1037, 1210}) {  // inside rows, which start every 60 ms
    SCOPED_TRACE(ms);
    ASSERT_TRUE(mixer_.SeekMs(kPlay, ms, true));
    EXPECT_EQ(Status().ms, ms) << "the very time, not the row's start";
    EXPECT_LT(distance(Render(0.1), ms), 0.02);
    ASSERT_TRUE(mixer_.SeekMs(kPlay, ms));
    EXPECT_EQ(Status().ms, ms - ms % 60) << "a move by rows lands on the row's start";
    EXPECT_GT(distance(Render(0.1), ms), 0.2) << "the comparison tells the two apart";
  }
}

TEST_F(PlayControls, LevelsAreZeroOnASilentChannelRiseOnAPlayingOneAndFallWhenMuted) {
  Start(fixtures::ShortSong(8, 16, 3, 125));
  Levels before = ReadLevels();
  EXPECT_EQ(before.count, 0) << "nothing heard yet";
  EXPECT_EQ(before.channels, std::vector<float>(4, 0.0f));
  EXPECT_EQ(before.master[0], 0.0f);

  Render(0.2);
  const Levels playing = ReadLevels();
  EXPECT_EQ(playing.count, 4);
  EXPECT_GT(playing.channels[0], 0.01f);
  for (int c = 1; c < 4; ++c) EXPECT_EQ(playing.channels[c], 0.0f) << "channel " << c;
  EXPECT_GT(playing.master[0], 0.01f);
  EXPECT_GT(playing.master[1], 0.01f);
  EXPECT_LE(playing.master[0], 1.0f);

  ASSERT_TRUE(mixer_.SetChannelMuted(kPlay, 0, true));
  EXPECT_FALSE(mixer_.SetChannelMuted(kPlay, 4, true)) << "no such channel";
  Render(0.75);
  const Levels falling = ReadLevels();
  // Half of the 20 dB the meter falls in 1.5 s: a needle's fall, not a jump.
  EXPECT_LT(falling.channels[0], playing.channels[0] * 0.5f);
  EXPECT_GT(falling.channels[0], playing.channels[0] * 0.1f);
  Render(6.0);
  const Levels muted = ReadLevels();
  EXPECT_EQ(muted.channels[0], 0.0f);
  EXPECT_EQ(muted.master[0], 0.0f);
  ASSERT_TRUE(mixer_.SetChannelMuted(kPlay, 0, false));
  Render(0.2);
  EXPECT_GT(ReadLevels().channels[0], 0.01f);

  mixer_.Stop(kPlay);
  const Levels stopped = ReadLevels();
  EXPECT_EQ(stopped.count, 0);
  EXPECT_EQ(stopped.channels, std::vector<float>(4, 0.0f));
  EXPECT_EQ(stopped.master[1], 0.0f);
}

TEST_F(PlayControls, PitchFactorRaisesTheToneWithoutChangingTheTempo) {
  Start(fixtures::ShortSong(8, 16, 3, 125));
  const auto crossings = [](const std::vector<float>& s) {
    int n = 0;
    for (size_t i = 2; i < s.size(); i += 2) n += (s[i - 2] < 0) != (s[i] < 0);
    return n;
  };
  Render(0.05);
  const int normal = crossings(Render(0.3));
  ASSERT_TRUE(mixer_.SetFactor(kPlay, true, 2.0));
  Render(0.05);
  const int64_t before = Status().ms;
  const int doubled = crossings(Render(0.3));
  EXPECT_NEAR(static_cast<double>(doubled) / normal, 2.0, 0.2);
  EXPECT_NEAR(Status().ms - before, 300, 15) << "the song's time runs as before";
}

TEST_F(PlayControls, ASubsongRestartsThePlayAndPositionsCountFromItsStart) {
  Start(fixtures::TwoSubsongs(16));
  ASSERT_EQ(module_->Subsongs().size(), 2u);
  EXPECT_EQ(module_->Length(), 2);
  Render(0.3);
  ASSERT_TRUE(mixer_.SelectSubsong(kPlay, 1));
  EXPECT_EQ(module_->Length(), 1);
  PlayPoint p = Status();
  EXPECT_EQ(p.order, 0) << "the subsong's first position";
  EXPECT_EQ(p.pattern, 1);
  EXPECT_EQ(p.ms, 0);
  Render(0.5);
  p = Status();
  EXPECT_EQ(p.order, 0);
  EXPECT_EQ(p.pattern, 1);
  EXPECT_GT(p.row, 5);
  EXPECT_FALSE(mixer_.SelectSubsong(kPlay, 2));
  EXPECT_FALSE(mixer_.SelectSubsong(kPlay, -2));
  // Every subsong one after another: positions are the whole order list's.
  ASSERT_TRUE(mixer_.SelectSubsong(kPlay, LoadedModule::kAllSubsongs));
  EXPECT_EQ(module_->Length(), 2);
  EXPECT_EQ(Status().order, 0);
  EXPECT_EQ(Status().pattern, 0);
}

class PlayControlEntryPoints : public EngineSession {};

TEST_F(PlayControlEntryPoints, RefuseWhatTheyCannotDo) {
  const int32_t module = LoadSong(fixtures::ShortSong(2, 16));
  ASSERT_GT(module, 0);
  const int32_t play = MIDASplayModule(module, 1);
  ASSERT_GT(play, 0);
  int64_t ms = -1;
  EXPECT_EQ(SONGVANEgetPlayTime(play, &ms), 1);
  EXPECT_GE(ms, 0);
  EXPECT_EQ(SONGVANEgetPlayTime(play + 100, &ms), 0);
  EXPECT_EQ(ms, 0);
  EXPECT_EQ(SONGVANEgetPlayTime(play, nullptr), 1);

  EXPECT_EQ(SONGVANEsetPositionMs(play, 1000), 1);
  EXPECT_EQ(SONGVANEsetPositionMs(play, 1920), 1) << "the very end";
  EXPECT_EQ(SONGVANEsetPositionMs(play, 1921), 0) << "past the end";
  EXPECT_EQ(SONGVANEsetPositionMs(play, -1), 0);
  EXPECT_EQ(SONGVANEsetPositionMs(play + 100, 0), 0);

  float levels[4], master[2];
  EXPECT_EQ(SONGVANEgetLevels(play + 100, levels, 4, master), 0);
  EXPECT_EQ(SONGVANEgetLevels(play, nullptr, 4, master), 0) << "no channels without a buffer";
  EXPECT_EQ(SONGVANEgetLevels(play, nullptr, 0, nullptr), 0);
  EXPECT_EQ(SONGVANEgetLevels(play, levels, -3, master), 0);

  EXPECT_EQ(SONGVANEsetPlayFactor(play, SONGVANE_FACTOR_TEMPO, 1.5), 1);
  EXPECT_EQ(SONGVANEsetPlayFactor(play, 7, 1.5), 0);
  EXPECT_EQ(SONGVANEsetPlayFactor(play, SONGVANE_FACTOR_PITCH, std::nan("")), 0);
  EXPECT_EQ(SONGVANEsetPlayFactor(play + 100, SONGVANE_FACTOR_PITCH, 1.0), 0);
  EXPECT_EQ(SONGVANEsetChannelMuted(play, 3, 1), 1);
  EXPECT_EQ(SONGVANEsetChannelMuted(play, 4, 1), 0);
  EXPECT_EQ(SONGVANEsetChannelMuted(play, -1, 1), 0);

  EXPECT_EQ(SONGVANEselectSubsong(module, 0), 1);
  EXPECT_EQ(SONGVANEselectSubsong(module, 1), 0);
  EXPECT_EQ(SONGVANEselectSubsong(module + 100, 0), 0);
  EXPECT_EQ(SONGVANEdescribeModule(module, nullptr, nullptr), 0);
  MIDASstopModule(play);
  EXPECT_EQ(SONGVANEsetPositionMs(play, 0), 0) << "a stopped play";
  MIDASfreeModule(module);
}

}  // namespace
}  // namespace songvane::playback::testing

namespace songvane::playback::testing {
namespace {

class LongBufferLevels : public EngineSession {};

// With the longest buffer the audio heard now was mixed a second ago: the levels (and
// the time) must still come from what is heard, not run dry or run ahead.
TEST_F(LongBufferLevels, LevelsAndTimeFollowTheAudioHeardThroughALongBuffer) {
  MIDASstopBackgroundPlay();
  MIDASclose();
  Open(1, 1000);
  const int32_t module = LoadSong(fixtures::ShortSong(16, 16));  // 15.36 s
  ASSERT_GT(module, 0);
  const int32_t play = MIDASplayModule(module, 1);
  ASSERT_GT(play, 0);
  float levels[4] = {}, master[2] = {};
  ASSERT_TRUE(WaitFor([&] {
    SONGVANEgetLevels(play, levels, 4, master);
    return levels[0] > 0.01f && master[0] > 0.01f;
  }));
  int64_t ms = 0;
  ASSERT_EQ(SONGVANEgetPlayTime(play, &ms), 1);
  EXPECT_LT(ms, 3000) << "the time heard, not the time mixed ahead";
  // Still there a while later: the board holds every entry up to what is heard.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  SONGVANEgetLevels(play, levels, 4, master);
  EXPECT_GT(master[0], 0.01f);
  EXPECT_EQ(levels[1], 0.0f);
  MIDASstopModule(play);
  MIDASfreeModule(module);
}

}  // namespace
}  // namespace songvane::playback::testing
