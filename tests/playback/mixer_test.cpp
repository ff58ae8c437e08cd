// The mixer's gain: volume and amplification glide instead of jumping (no clicks) and
// land on the exact gain.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "playback/engine_session.h"
#include "playback/mixer.h"

namespace songvane::playback::testing {
namespace {

constexpr int32_t kRate = 48000;
constexpr int32_t kFrames = 2048;

class MixerGain : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::Song song = fixtures::ShortSong(2, 64, 6);
    song.instruments[0].pcm = fixtures::SquareWave(64, 100);  // loud and steady
    path_ = dir_.File("tone.xm");
    ASSERT_TRUE(fixtures::WriteFile(path_, fixtures::Format::kXm, song));
    for (auto* slot : {&reference_, &subject_}) {
      *slot = LoadedModule::Load(path_.c_str(), LoadedModule::AtEnd::kContinue);
      ASSERT_TRUE(*slot);
    }
    referenceMixer_.SetRate(kRate);
    mixer_.SetRate(kRate);
    referenceMixer_.Start(reference_.get(), 1, 0, 0);
    mixer_.Start(subject_.get(), 1, 0, 0);
    Next();  // past the fade-in of a new play
  }

  // Renders the next block from both; returns subject / reference per frame (left
  // channel), NaN where the reference is too quiet to compare.
  std::vector<double> Next() {
    std::vector<float> ref(2 * kFrames), out(2 * kFrames);
    referenceMixer_.Render(ref.data(), kFrames, 0);
    mixer_.Render(out.data(), kFrames, 0);
    std::vector<double> ratio(kFrames);
    for (int i = 0; i < kFrames; ++i) {
      ratio[i] = std::fabs(ref[2 * i]) > 0.01 ? out[2 * i] / ref[2 * i] : NAN;
    }
    return ratio;
  }

  TempDir dir_;
  std::string path_;
  std::unique_ptr<LoadedModule> reference_, subject_;
  Mixer referenceMixer_, mixer_;
};

TEST_F(MixerGain, ChangesGlideToTheirTarget) {
  struct Step {
    const char* what;
    int32_t volume;
    int32_t amplification;
    double gain;
  };
  const std::vector<Step> steps = {
      {"volume down to half", 32, 100, 0.5},
      {"amplification up to 200 %", 32, 200, 1.0},
      {"fade-out step to silence", 0, 200, 0.0},
      {"back to full", 64, 100, 1.0},
  };
  double gain = 1.0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    mixer_.SetVolume(1, s.volume);
    mixer_.SetAmplification(s.amplification);
    const std::vector<double> ratio = Next();
    double previous = gain, largestStep = 0;
    int compared = 0;
    for (double r : ratio) {
      if (std::isnan(r)) continue;
      largestStep = std::max(largestStep, std::fabs(r - previous));
      previous = r;
      ++compared;
    }
    ASSERT_GT(compared, kFrames / 2);
    EXPECT_LT(largestStep, std::fabs(s.gain - gain) / 50 + 1e-3) << "the gain jumped";
    const std::vector<double> settled = Next();
    for (double r : settled) {
      if (!std::isnan(r)) {
        ASSERT_NEAR(r, s.gain, 1e-4);
      }
    }
    gain = s.gain;
  }
}

}  // namespace
}  // namespace songvane::playback::testing

namespace songvane::playback::testing {
namespace {

// An output that takes a whole second at once (as a device with a large buffer does)
// still sees the status move through that second as it is heard, not in one jump at
// the next block.
TEST(MixerStatus, FollowsTheAudioWithinOneLargeOutputBlock) {
  TempDir dir;
  const std::string path = dir.File("fast.xm");
  ASSERT_TRUE(fixtures::WriteShortSong(path, 4, 64, 1, 255));  // rows of 10 ms
  auto module = LoadedModule::Load(path.c_str(), LoadedModule::AtEnd::kContinue);
  ASSERT_TRUE(module);
  Mixer mixer;
  mixer.SetRate(kRate);
  mixer.Start(module.get(), 7, 0, 0);
  std::vector<float> block(2 * kRate);
  const int64_t start = Mixer::NowNs();
  mixer.Render(block.data(), kRate, start);  // heard from now on, for one second
  PlayPoint p;
  ASSERT_TRUE(mixer.Status(7, p));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(mixer.Status(7, p));
  EXPECT_GE(p.order * 64 + p.row, 20) << "300 ms into the block, about 30 rows were heard";
  EXPECT_FALSE(mixer.Status(8, p)) << "another play handle";
  mixer.Stop(7);
  EXPECT_FALSE(mixer.Status(7, p));
}

}  // namespace
}  // namespace songvane::playback::testing
