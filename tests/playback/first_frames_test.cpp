// The first samples of a play are the song's own: a play from the start sounds exactly
// as the render of the same song, attack included (no fade-in), also when the play is
// told to start at its first position after its first block was mixed (as the player
// does). Only a jump from sound to sound ramps, and over no more than 2 ms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "playback/engine_session.h"
#include "playback/mixer.h"

namespace songvane::playback::testing {
namespace {

constexpr int32_t kRate = 48000;

// The 16-bit frames of a WAV file the renderer wrote (left and right interleaved).
int16_t As16(float v) {
  return static_cast<int16_t>(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

class FirstFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loud from its very first sample: a fade-in would show at once.
    fixtures::Song song = fixtures::ShortSong(3, 16, 3);
    song.instruments[0].pcm = fixtures::SquareWave(32, 120);
    path_ = dir_.File("attack.xm");
    ASSERT_TRUE(fixtures::WriteFile(path_, fixtures::Format::kXm, song));
    module_ = LoadedModule::Load(path_.c_str(), LoadedModule::AtEnd::kContinue);
    ASSERT_TRUE(module_);
    mixer_.SetRate(kRate);
  }
  void TearDown() override { mixer_.StopAll(); }

  std::vector<float> Render(int32_t frames, int64_t audibleNs) {
    std::vector<float> out(2 * static_cast<size_t>(frames));
    mixer_.Render(out.data(), frames, audibleNs);
    return out;
  }

  TempDir dir_;
  std::string path_;
  std::unique_ptr<LoadedModule> module_;
  Mixer mixer_;
};

TEST_F(FirstFrames, APlayStartsAsTheRenderOfTheSong) {
  std::vector<int16_t> rendered;
  ASSERT_GT(RenderedFrames(path_.c_str(), kRate, &rendered), 0);
  constexpr int32_t kFrames = 4800;  // 100 ms
  ASSERT_GE(rendered.size(), 2u * kFrames);
  int loudest = 0;  // in the first millisecond
  for (int i = 0; i < 2 * kRate / 1000; ++i) loudest = std::max(loudest, std::abs(rendered[i]));
  ASSERT_GT(loudest, 3000) << "the song starts loud";

  struct Case {
    const char* what;
    bool startAtFirstPosition;  // the player's Play: a move to position 0 after the start
  };
  for (const Case& c : {Case{"a play from the start", false},
                        Case{"a play told to start at its first position", true}}) {
    SCOPED_TRACE(c.what);
    mixer_.StopAll();
    ASSERT_TRUE(mixer_.Start(module_.get(), 1, 0, 0));
    // Not heard yet: the output's first block is still on its way to the listener.
    const int64_t ahead = Mixer::NowNs() + 1000000000;
    std::vector<float> played = Render(480, ahead);
    if (c.startAtFirstPosition) {
      EXPECT_FALSE(mixer_.Seek(1, 0)) << "nothing to do: the play stands at its start";
    }
    const std::vector<float> rest = Render(kFrames - 480, ahead);
    played.insert(played.end(), rest.begin(), rest.end());
    int differing = 0;
    for (int32_t i = 0; i < 2 * kFrames; ++i) differing += As16(played[i]) != rendered[i] ? 1 : 0;
    EXPECT_EQ(differing, 0) << "first samples: played " << As16(played[0]) << ", rendered "
                            << rendered[0];
  }
}

TEST_F(FirstFrames, OnlyAJumpFromSoundToSoundRampsAndWithin2Ms) {
  // The same jump to position 1, once while the play is heard and once before anything
  // of it was (a play started at a position): after 2 ms both sound alike.
  Mixer clean;
  clean.SetRate(kRate);
  auto second = LoadedModule::Load(path_.c_str(), LoadedModule::AtEnd::kContinue);
  ASSERT_TRUE(second);
  ASSERT_TRUE(clean.Start(second.get(), 2, 0, 0));
  ASSERT_TRUE(clean.Seek(2, 1));
  std::vector<float> reference(2 * 960);
  clean.Render(reference.data(), 960, Mixer::NowNs() + 1000000000);

  ASSERT_TRUE(mixer_.Start(module_.get(), 1, 0, 0));
  Render(4800, 1);  // heard from long ago
  ASSERT_TRUE(mixer_.Seek(1, 1));
  const std::vector<float> jumped = Render(960, Mixer::NowNs());
  // The first half millisecond: the ramp's first quarter.
  double referenceLevel = 0, jumpedLevel = 0;
  for (int i = 0; i < 2 * kRate / 2000; ++i) {
    referenceLevel += std::fabs(reference[i]);
    jumpedLevel += std::fabs(jumped[i]);
  }
  ASSERT_GT(referenceLevel, 1.0) << "position 1 starts loud";
  EXPECT_LT(jumpedLevel, referenceLevel * 0.5) << "the jump comes in ramped";
  const int rampFrames = kRate / 500;  // 2 ms
  for (int i = 2 * rampFrames; i < 2 * 960; ++i) {
    ASSERT_NEAR(jumped[i], reference[i], 1e-5) << "frame " << i / 2 << ": still ramping";
  }
  clean.StopAll();
}

}  // namespace
}  // namespace songvane::playback::testing
