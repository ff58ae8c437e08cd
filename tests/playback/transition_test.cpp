// One play following another in the mixer: gapless (the next song's first frame right
// after the last one's last frame, sample for sample) and crossfaded (equal-power gains
// along their curves), with the stops that end or cancel a transition.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "playback/engine_session.h"
#include "playback/mixer.h"

namespace songvane::playback::testing {
namespace {

constexpr int32_t kRate = 48000;
constexpr double kQuarterTurn = 1.5707963267948966;

// A song's frames as its decoder gives them: the first pass, up to where the decoder
// reports the song's end (with `all`), or `frames` frames whatever the end.
std::vector<float> DecoderFrames(const std::string& path, size_t frames, bool toEnd) {
  auto module = LoadedModule::Load(path.c_str(), LoadedModule::AtEnd::kContinue);
  EXPECT_TRUE(module);
  if (!module) return {};
  module->ApplyRenderModes(0, 0);
  std::vector<float> out;
  std::vector<float> block(2 * 700);  // any size: the decoder's output does not depend on it
  while (out.size() < 2 * frames) {
    const size_t want = std::min<size_t>(700, frames - out.size() / 2);
    const size_t got = module->Decoder().read_interleaved_stereo(kRate, want, block.data());
    if (got == 0 && toEnd) break;
    out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(2 * got));
  }
  return out;
}

class Transition : public ::testing::Test {
 protected:
  // Writes a song of `positions` patterns of 16 rows at speed 3, with `pcm` as its tone.
  std::string Song(const std::string& name, int positions, std::vector<int8_t> pcm) {
    fixtures::Song song = fixtures::ShortSong(positions, 16, 3);
    song.instruments[0].pcm = std::move(pcm);
    const std::string path = dir_.File(name);
    EXPECT_TRUE(fixtures::WriteFile(path, fixtures::Format::kXm, song));
    return path;
  }
  LoadedModule* Load(const std::string& path) {
    modules_.push_back(LoadedModule::Load(path.c_str(), LoadedModule::AtEnd::kContinue));
    EXPECT_TRUE(modules_.back());
    return modules_.back().get();
  }
  // Renders `frames` frames in output blocks of `block` frames.
  std::vector<float> Render(size_t frames, int32_t block) {
    std::vector<float> out(2 * frames);
    for (size_t at = 0; at < frames; at += static_cast<size_t>(block)) {
      const auto n =
          static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(block), frames - at));
      mixer_->Render(out.data() + 2 * at, n, 0);
    }
    return out;
  }

  TempDir dir_;
  std::vector<std::unique_ptr<LoadedModule>> modules_;
  std::unique_ptr<Mixer> mixer_ = std::make_unique<Mixer>();
};

TEST_F(Transition, GaplessJoinIsTheTwoSongsBackToBack) {
  const std::string first = Song("first.xm", 2, fixtures::SineWave(32, 100));
  const std::string second = Song("second.xm", 2, fixtures::TriangleWave(24, 90));
  const std::vector<float> a = DecoderFrames(first, 10 * kRate, true);
  const size_t end = a.size() / 2;
  ASSERT_GT(end, size_t{kRate / 2});
  const size_t tail = kRate / 2;
  const std::vector<float> b = DecoderFrames(second, tail, false);
  std::vector<float> expected = a;
  expected.insert(expected.end(), b.begin(), b.end());

  // Output blocks of several sizes: the join falls anywhere inside one.
  for (int32_t block : {480, 1024, 4096, 4800}) {
    SCOPED_TRACE("blocks of " + std::to_string(block) + " frames");
    mixer_ = std::make_unique<Mixer>();
    mixer_->SetRate(kRate);
    ASSERT_TRUE(mixer_->Start(Load(first), 1, 0, 0));
    ASSERT_TRUE(mixer_->StartAfter(Load(second), 2, 1, 0, 0, 0));
    EXPECT_TRUE(mixer_->Waiting(2));
    EXPECT_FALSE(mixer_->Waiting(1));
    const std::vector<float> out = Render(end + tail, block);
    EXPECT_FALSE(mixer_->Waiting(2));
    size_t differ = 0, firstDiffer = out.size();
    for (size_t k = 0; k < out.size(); ++k) {
      if (std::fabs(out[k] - expected[k]) > 1e-6f) {
        ++differ;
        firstDiffer = std::min(firstDiffer, k / 2);
      }
    }
    EXPECT_EQ(differ, 0u) << "first differing frame " << firstDiffer << ", the join at " << end;
    PlayPoint p;
    ASSERT_TRUE(mixer_->Status(1, p));
    EXPECT_EQ(p.loops, 1) << "the first play counted its end";
    ASSERT_TRUE(mixer_->Status(2, p));
    EXPECT_EQ(p.loops, 0);
    // Past its end the first play renders nothing, however long it is left running.
    const std::vector<float> more = Render(kRate, block);
    const std::vector<float> alone = DecoderFrames(second, tail + kRate, false);
    for (size_t k = 0; k < more.size(); ++k) ASSERT_NEAR(more[k], alone[2 * tail + k], 1e-6f);
    mixer_->StopAll();
    modules_.clear();
  }
}

// Measures the gain of one play in a crossfade: the other song is silent, so the mix
// divided by the song's own frames is that play's gain.
struct FadeCase {
  const char* what;
  bool rising;  // the measured play comes in (sin) or goes out (cos)
};

class CrossfadeGain : public Transition, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(CrossfadeGain, FollowsTheEqualPowerCurveWithinOnePercent) {
  const FadeCase c = GetParam();
  const int32_t fadeMs = 400;
  const std::string tone = Song("tone.xm", 4, fixtures::SquareWave(64, 100));
  const std::string quiet = Song("quiet.xm", 4, std::vector<int8_t>(64, 0));
  const std::string& out = c.rising ? quiet : tone;
  const std::string& in = c.rising ? tone : quiet;
  const std::vector<float> outFrames = DecoderFrames(out, 20 * kRate, true);
  const size_t end = outFrames.size() / 2;
  const std::vector<float> inFrames = DecoderFrames(in, kRate, false);

  mixer_->SetRate(kRate);
  ASSERT_TRUE(mixer_->Start(Load(out), 1, 0, 0));
  ASSERT_TRUE(mixer_->StartAfter(Load(in), 2, 1, fadeMs, 0, 0));
  const std::vector<float> mix = Render(end + kRate / 2, 1024);

  // Where the crossing starts: the incoming play's first frame, fadeMs before the end
  // (the end as the song's duration tells it, to within a few ms).
  const size_t fade = static_cast<size_t>(fadeMs) * kRate / 1000;
  size_t start = 0;
  if (c.rising) {
    // Its first frame has gain 0: the first frame heard is its first non-zero one.
    const auto silent = [](const std::vector<float>& v, size_t k) {
      return v[2 * k] == 0.0f && v[2 * k + 1] == 0.0f;
    };
    size_t lead = 1;
    while (silent(inFrames, lead)) ++lead;
    while (start < end && silent(mix, start)) ++start;
    start -= lead;
  } else {
    while (start < end && std::fabs(mix[2 * start] - outFrames[2 * start]) < 1e-6f) ++start;
  }
  EXPECT_NEAR(static_cast<double>(start), static_cast<double>(end - fade), kRate * 0.005);

  int compared = 0;
  double worst = 0;
  for (size_t k = start; k < start + fade; ++k) {
    const double t = static_cast<double>(k - start) / static_cast<double>(fade);
    const float song = c.rising ? inFrames[2 * (k - start)] : outFrames[2 * k];
    if (std::fabs(song) < 0.05f) continue;
    const double gain = mix[2 * k] / song;
    const double curve = c.rising ? std::sin(kQuarterTurn * t) : std::cos(kQuarterTurn * t);
    worst = std::max(worst, std::fabs(gain - curve));
    ++compared;
  }
  EXPECT_GT(compared, static_cast<int>(fade / 2));
  EXPECT_LT(worst, 0.01) << "the gain strays from its curve";
  if (c.rising) {
    // After the crossing the incoming play is at its full gain.
    for (size_t k = start + fade; k < mix.size() / 2; ++k)
      ASSERT_NEAR(mix[2 * k], inFrames[2 * (k - start)], 1e-6f) << "frame " << k;
  } else {
    for (size_t k = end; k < mix.size() / 2; ++k) ASSERT_EQ(mix[2 * k], 0.0f) << "frame " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(BothPlays, CrossfadeGain,
                         ::testing::Values(FadeCase{"incoming", true}, FadeCase{"outgoing", false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(Transition, APlayAskedToEndAtItsSongsEndFallsSilentThere) {
  const std::string song = Song("last.xm", 2, fixtures::SineWave(32, 100));
  const std::vector<float> frames = DecoderFrames(song, 10 * kRate, true);
  const size_t end = frames.size() / 2;
  mixer_->SetRate(kRate);
  ASSERT_TRUE(mixer_->Start(Load(song), 1, 0, 0));
  ASSERT_TRUE(mixer_->SetEndAtSongEnd(1, true));
  EXPECT_FALSE(mixer_->SetEndAtSongEnd(9, true)) << "no such play";
  const std::vector<float> out = Render(end + kRate / 2, 1024);
  for (size_t k = 0; k < 2 * end; ++k) ASSERT_NEAR(out[k], frames[k], 1e-6f) << "frame " << k / 2;
  for (size_t k = 2 * end; k < out.size(); ++k) ASSERT_EQ(out[k], 0.0f) << "frame " << k / 2;
  PlayPoint p;
  ASSERT_TRUE(mixer_->Status(1, p));
  EXPECT_EQ(p.loops, 1) << "its end counted once";
}

TEST_F(Transition, StopsEndOrCancelTheWait) {
  const std::string first = Song("first.xm", 2, fixtures::SineWave(32, 100));
  const std::string second = Song("second.xm", 2, fixtures::TriangleWave(24, 90));
  mixer_->SetRate(kRate);
  LoadedModule* a = Load(first);
  LoadedModule* b = Load(second);
  struct Step {
    const char* what;
    int32_t stop;  // the play stopped while the second waits
    bool secondHeard;
  };
  const std::vector<Step> steps = {
      {"the first stopped: the waiting one comes in at once", 1, true},
      {"the waiting one stopped: the first loops on", 2, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ASSERT_TRUE(mixer_->Start(a, 1, 0, 0));
    ASSERT_TRUE(mixer_->StartAfter(b, 2, 1, 0, 0, 0));
    EXPECT_FALSE(mixer_->StartAfter(b, 3, 1, 0, 0, 0)) << "one play waits for a play at most";
    Render(kRate / 10, 1024);
    mixer_->Stop(s.stop);
    EXPECT_FALSE(mixer_->Waiting(2));
    const std::vector<float> out = Render(4 * kRate, 1024);
    PlayPoint p;
    if (s.secondHeard) {
      ASSERT_TRUE(mixer_->Status(2, p));
      EXPECT_GT(p.ms, 0);
    } else {
      ASSERT_TRUE(mixer_->Status(1, p));
      EXPECT_GE(p.loops, 1);
      float loudest = 0;
      for (size_t k = out.size() - 2000; k < out.size(); ++k)
        loudest = std::max(loudest, std::fabs(out[k]));
      EXPECT_GT(loudest, 0.01f) << "the first plays past its end";
    }
    mixer_->StopAll();
  }
  EXPECT_FALSE(mixer_->StartAfter(b, 5, 4, 0, 0, 0)) << "no such previous play";
}

}  // namespace
}  // namespace songvane::playback::testing
