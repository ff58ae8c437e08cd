#include "playback/play_slot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "playback/options.h"

namespace songvane::playback {
namespace {

// Gain changes (volume steps, amplification) glide over this long: short enough to
// follow a fade-out's 50 ms steps, long enough to avoid clicks.
constexpr double kRampSeconds = 0.010;
// Where playback jumps from sound to sound (a move while heard, a resume), the new
// audio comes in over this long: it takes the click out and keeps the attack.
constexpr double kJumpRampSeconds = 0.002;

// Meters fall by 20 dB in 1.5 s, as a peak meter's needle does; below -80 dB they
// read 0.
constexpr double kMeterFallPerSecond = 0.2154;  // 10^(-20 dB / 20 / 1.5 s)
constexpr float kMeterFloor = 1e-4f;

double DecoderSeconds(openmpt::module& m) {
  const double seconds = m.get_position_seconds();
  return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

void ResetFactors(LoadedModule& module) {
  module.Decoder().ctl_set_floatingpoint("play.tempo_factor", 1.0);
  module.Decoder().ctl_set_floatingpoint("play.pitch_factor", 1.0);
  if (auto* interactive = module.Interactive()) {
    for (int32_t c = 0; c < module.Decoder().get_num_channels(); ++c)
      interactive->set_channel_mute_status(c, false);
  }
}

}  // namespace

PlayPoint PlaySlot::Here() const {
  PlayPoint p;
  openmpt::module& m = module_->Decoder();
  // Never past the song's last position: a song with nothing to play (every order names
  // a missing pattern) sits on its end marker, which is no position of the song.
  p.order = std::clamp(m.get_current_order() - module_->FirstOrder(), 0,
                       std::max(0, module_->Length() - 1));
  // An order naming a pattern the file lacks plays as an empty pattern that libopenmpt
  // numbers -1; report it as pattern 0, as a move to such an order does, never below.
  p.pattern = std::max(0, m.get_current_pattern());
  p.row = std::max(0, m.get_current_row());
  p.loops = loops_;
  p.ms = std::llround(songSeconds_ * 1000.0);
  return p;
}

void PlaySlot::FollowSongTime() {
  const double now = module_->Decoder().get_position_seconds();
  if (!std::isfinite(now)) return;
  const double step = now - decoderSeconds_;
  songSeconds_ = step >= 0.0 ? songSeconds_ + step * tempoFactor_ : now;
  decoderSeconds_ = now;
}

void PlaySlot::Start(LoadedModule* module, int32_t playHandle, int32_t mixingMode,
                     int32_t filterMode) {
  std::lock_guard<std::mutex> guard(lock_);
  module_ = module;
  module->ApplyRenderModes(mixingMode, filterMode);
  module->SelectSubsong(module->SelectedSubsong());  // from the start of its subsong
  ResetFactors(*module);                             // every play starts as written
  tempoFactor_ = 1.0;
  songSeconds_ = decoderSeconds_ = DecoderSeconds(module->Decoder());
  channelMeters_.fill(0.0f);
  masterMeters_[0] = masterMeters_[1] = 0.0f;
  levels_.Reset();
  meterFrames_ = 0;
  loops_ = 0;
  producedSinceEnd_ = true;
  // A song starts from silence with its first sample as written: no fade-in, so the
  // attack of its first note is heard, as in a render.
  gainSettled_ = false;
  rampIn_ = false;
  movedSinceStart_ = false;
  ended_ = false;
  endAtSongEnd_.store(false, std::memory_order_relaxed);
  volume_.store(64, std::memory_order_relaxed);
  firstFrameNs_.store(0, std::memory_order_relaxed);
  firstAudibleNs_.store(0, std::memory_order_relaxed);
  ForgetRows();
  ResetHeard(PlayPoint{0, std::max(0, module->PatternAt(0)), 0, 0});
  playHandle_.store(playHandle, std::memory_order_release);
}

void PlaySlot::Stop() {
  std::lock_guard<std::mutex> guard(lock_);
  playHandle_.store(0, std::memory_order_release);
  module_ = nullptr;
  ResetHeard(PlayPoint{});
}

bool PlaySlot::PlayHeard() const {
  const int64_t first = firstAudibleNs_.load(std::memory_order_relaxed);
  return first != 0 && first <= SteadyNowNs();
}

void PlaySlot::Hold() {
  std::lock_guard<std::mutex> guard(lock_);
  if (module_ == nullptr) return;
  if (auto heard = ring_.TakeHeard(SteadyNowNs())) heard_ = *heard;
  if (PlayHeard()) rampIn_ = true;
  ResetHeard(heard_);
}

bool PlaySlot::Seek(int32_t order) {
  std::lock_guard<std::mutex> guard(lock_);
  if (module_ == nullptr) return false;
  const bool heard = PlayHeard();
  if (order == 0 && !heard && !movedSinceStart_ && loops_ == 0) return false;
  movedSinceStart_ = true;
  module_->Decoder().set_position_order_row(module_->FirstOrder() + order, 0);
  ForgetRows();
  producedSinceEnd_ = true;
  if (heard) rampIn_ = true;
  // What was mixed before the jump is still in the output's buffer, but the listener
  // asked to be somewhere else: report the target until its audio is heard.
  songSeconds_ = decoderSeconds_ = DecoderSeconds(module_->Decoder());
  ResetHeard(PlayPoint{order, std::max(0, module_->PatternAt(order)), 0, loops_,
                       std::llround(songSeconds_ * 1000.0)});
  return true;
}

void PlaySlot::SeekMs(int64_t ms, bool exact) {
  std::lock_guard<std::mutex> guard(lock_);
  if (module_ == nullptr) return;
  const bool heard = PlayHeard();
  movedSinceStart_ = true;
  const double seconds = static_cast<double>(ms) / 1000.0;
  module_->SeekToTime(seconds);
  producedSinceEnd_ = true;
  if (heard) rampIn_ = true;
  songSeconds_ = decoderSeconds_ = DecoderSeconds(module_->Decoder());
  // The row started the skipped frames before the frame that plays next.
  const int64_t skipped = exact && seconds > songSeconds_ ? SkipTo(seconds) : 0;
  if (skipped > 0) rampIn_ = true;  // in the middle of a sound
  rows_.RowStartsAt(played_ - skipped);
  ResetHeard(Here());
}

int64_t PlaySlot::SkipTo(double seconds) {
  openmpt::module& m = module_->Decoder();
  const auto frames = static_cast<int64_t>(
      std::llround((seconds - songSeconds_) / tempoFactor_ * static_cast<double>(renderRate_)));
  constexpr int64_t kBlock = 1024;
  std::vector<float> dropped(2 * kBlock);
  int64_t done = 0;
  while (done < frames) {
    const size_t got = m.read_interleaved_stereo(
        renderRate_, static_cast<size_t>(std::min(kBlock, frames - done)), dropped.data());
    if (got == 0) break;  // the song's end
    done += static_cast<int64_t>(got);
  }
  decoderSeconds_ = DecoderSeconds(m);
  songSeconds_ = seconds;
  return done;
}

void PlaySlot::SetFactor(bool pitch, double factor) {
  std::lock_guard<std::mutex> guard(lock_);
  if (module_ == nullptr) return;
  factor = std::clamp(factor, 0.25, 4.0);
  module_->Decoder().ctl_set_floatingpoint(pitch ? "play.pitch_factor" : "play.tempo_factor",
                                           factor);
  if (!pitch) {
    FollowSongTime();  // what was rendered so far ran at the old factor
    tempoFactor_ = factor;
  }
}

bool PlaySlot::SetChannelMuted(int32_t channel, bool muted) {
  std::lock_guard<std::mutex> guard(lock_);
  if (module_ == nullptr || module_->Interactive() == nullptr || channel < 0 ||
      channel >= module_->Decoder().get_num_channels()) {
    return false;
  }
  module_->Interactive()->set_channel_mute_status(channel, muted);
  return true;
}

int PlaySlot::Levels(int32_t playHandle, int64_t nowNs, float* channels, int count,
                     float* master) const {
  if (playHandle > 0 && Handle() == playHandle) {
    const int n = levels_.Read(nowNs, channels, count, master);
    if (Handle() == playHandle) return n;
  }
  for (int c = 0; c < count; ++c) channels[c] = 0.0f;
  if (master != nullptr) master[0] = master[1] = 0.0f;
  return 0;
}

bool PlaySlot::SelectSubsong(int32_t index) {
  std::lock_guard<std::mutex> guard(lock_);
  if (module_ == nullptr) return false;
  const bool heard = PlayHeard();
  if (!module_->SelectSubsong(index)) return false;
  movedSinceStart_ = true;
  ForgetRows();
  loops_ = 0;
  producedSinceEnd_ = true;
  if (heard) rampIn_ = true;
  songSeconds_ = decoderSeconds_ = DecoderSeconds(module_->Decoder());
  ResetHeard(Here());
  return true;
}

void PlaySlot::SetVolume(int32_t volume) {
  volume_.store(std::clamp(volume, 0, 64), std::memory_order_relaxed);
}

void PlaySlot::ApplyRenderModes(int32_t mixingMode, int32_t filterMode) {
  std::lock_guard<std::mutex> guard(lock_);
  if (module_ != nullptr) module_->ApplyRenderModes(mixingMode, filterMode);
}

void PlaySlot::ResetHeard(const PlayPoint& heard) {
  ring_.Clear();
  levels_.Reset();
  meterFrames_ = 0;
  heard_ = heard;
  board_.Publish(heard_);
}

bool PlaySlot::Status(int32_t playHandle, int64_t nowNs, PlayPoint& out) const {
  if (playHandle <= 0 || Handle() != playHandle) return false;
  const PlayPoint p = board_.Read(nowNs);
  if (Handle() != playHandle) return false;
  out = p;
  return true;
}

int64_t PlaySlot::FramesToEnd(int32_t rate) {
  std::lock_guard<std::mutex> guard(lock_);
  if (module_ == nullptr || ended_) return 0;
  FollowSongTime();  // the song time of the next frame, not of the last chunk's start
  const double left = static_cast<double>(module_->Selected().durationMs) / 1000.0 - songSeconds_;
  return std::max<int64_t>(0, std::llround(left / tempoFactor_ * rate));
}

int64_t PlaySlot::FrameOffsetNs(const Block& block, int32_t frames) {
  if (block.nsPerFrame > 0) return std::llround(block.nsPerFrame * frames);
  return static_cast<int64_t>(frames) * 1000000000 / block.rate;
}

bool PlaySlot::Render(const Block& block, float* out, bool add, float* scratch) {
  endedAt_ = -1;
  if (Handle() == 0) return false;  // a free slot costs one load, no lock
  std::lock_guard<std::mutex> guard(lock_);
  if (module_ == nullptr || ended_) return false;
  renderRate_ = block.rate;
  if (auto heard = ring_.TakeHeard(block.nowNs)) heard_ = *heard;
  for (int32_t done = 0; done < block.frames;) {
    FollowSongTime();
    const PlayPoint here = Here();
    const int32_t n = std::min(NextChunk(here, block.chunk, block.rate), block.frames - done);
    const int64_t at = block.firstFrameAudibleNs + FrameOffsetNs(block, done);
    ring_.Push({at, here});
    float* target = out + 2 * static_cast<size_t>(done);
    float* dst = add ? scratch : target;
    const int32_t before = RenderChunk(dst, n, block.rate);
    if (ended_ && endedAt_ < 0) {
      endedAt_ = done + before;
      // The end as heard: the loop count goes up there, as at any song's end.
      ring_.Push({at + static_cast<int64_t>(before) * 1000000000 / block.rate, Here()});
    }
    ApplyGain(dst, n, block.rate, block.amplification);
    Meter(dst, n, block.rate, at);
    if (add) {
      for (int32_t k = 0; k < 2 * n; ++k) target[k] += dst[k];
    }
    played_ += n;
    done += n;
    if (ended_) {
      // Nothing more of this play: the rest of the block stays silent.
      if (!add) {
        std::memset(out + 2 * static_cast<size_t>(done), 0,
                    sizeof(float) * 2 * static_cast<size_t>(block.frames - done));
      }
      break;
    }
  }
  const int pending = ring_.CopyPending(upcoming_.data(), PlayStatusBoard::kUpcoming);
  board_.Publish(heard_, upcoming_.data(), pending);
  if (firstFrameNs_.load(std::memory_order_relaxed) == 0) {
    firstAudibleNs_.store(block.firstFrameAudibleNs, std::memory_order_release);
    firstFrameNs_.store(SteadyNowNs(), std::memory_order_release);
  }
  return true;
}

void PlaySlot::Postpone(int64_t fromNs, int64_t toNs, int64_t deltaNs) {
  if (Handle() == 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  if (module_ == nullptr) return;
  ring_.Shift(fromNs, toNs, deltaNs);
  const int64_t first = firstAudibleNs_.load(std::memory_order_relaxed);
  if (first >= fromNs && first < toNs)
    firstAudibleNs_.store(first + deltaNs, std::memory_order_release);
  const int pending = ring_.CopyPending(upcoming_.data(), PlayStatusBoard::kUpcoming);
  board_.Publish(heard_, upcoming_.data(), pending);
}

void PlaySlot::Meter(const float* out, int32_t frames, int32_t rate, int64_t audibleNs) {
  const float fall = static_cast<float>(
      std::pow(kMeterFallPerSecond, static_cast<double>(frames) / static_cast<double>(rate)));
  const auto follow = [&](float& meter, float peak) {
    meter = std::max(std::min(peak, 1.0f), meter * fall);
    if (meter < kMeterFloor) meter = 0.0f;
  };
  float left = 0.0f, right = 0.0f;
  for (int32_t i = 0; i < frames; ++i) {
    left = std::max(left, std::fabs(out[2 * i]));
    right = std::max(right, std::fabs(out[2 * i + 1]));
  }
  follow(masterMeters_[0], left);
  follow(masterMeters_[1], right);
  openmpt::module& m = module_->Decoder();
  const int channels = std::min(m.get_num_channels(), LevelBoard::kChannels);
  // libopenmpt's channel meters before our gain: scale them as the mix is scaled.
  for (int c = 0; c < channels; ++c)
    follow(channelMeters_[c], m.get_current_channel_vu_mono(c) * gain_);
  // One entry per 5 ms of audio at most: the chunks shrink to a quarter millisecond around
  // row starts, and the board must still span the longest buffer.
  if (meterFrames_ == 0) meterSpanNs_ = audibleNs;
  meterFrames_ += frames;
  if (meterFrames_ < rate / 200) return;
  meterFrames_ = 0;
  levels_.Push(meterSpanNs_, channelMeters_.data(), channels, masterMeters_[0], masterMeters_[1]);
}

void PlaySlot::ForgetRows() { rows_.RowStartsAt(played_); }

int32_t PlaySlot::NextChunk(const PlayPoint& here, int32_t coarse, int32_t rate) {
  // Chunks of a quarter of a millisecond around the frame the next row is due: a row
  // is reported at most that long after its first frame is heard.
  const int32_t fine = std::max(2, rate / 4000);
  openmpt::module& m = module_->Decoder();
  const RowPredictor::Timing timing{m.get_current_speed(), m.get_current_tempo(), tempoFactor_};
  return rows_.NextChunk(here, played_, rate, coarse, fine, timing);
}

int32_t PlaySlot::RenderChunk(float* out, int32_t frames, int32_t rate) {
  openmpt::module& m = module_->Decoder();
  int32_t filled = 0;
  int32_t beforeEnd = frames;
  while (filled < frames) {
    const size_t got = m.read_interleaved_stereo(rate, static_cast<size_t>(frames - filled),
                                                 out + 2 * static_cast<size_t>(filled));
    if (got > 0) {
      filled += static_cast<int32_t>(got);
      producedSinceEnd_ = true;
      continue;
    }
    // With play.at_end = continue, read gives 0 frames once at the song's end and then
    // carries on from the restart position: that is one loop. A song that gives
    // nothing at all after its end is not counted again and again.
    if (!producedSinceEnd_) break;
    producedSinceEnd_ = false;
    ++loops_;
    if (endAtSongEnd_.load(std::memory_order_acquire)) {
      // Another play takes over from the next frame: nothing after the end.
      ended_ = true;
      beforeEnd = filled;
      break;
    }
    // The song's time starts again with the loop (libopenmpt's own goes on counting).
    songSeconds_ = 0.0;
    decoderSeconds_ = DecoderSeconds(m);
  }
  if (filled < frames) {
    std::memset(out + 2 * static_cast<size_t>(filled), 0,
                sizeof(float) * 2 * static_cast<size_t>(frames - filled));
  }
  return beforeEnd;
}

void PlaySlot::ApplyGain(float* out, int32_t frames, int32_t rate, int32_t amplification) {
  const float target = MixGain(volume_.load(std::memory_order_relaxed), amplification);
  if (!gainSettled_) {
    // The play's first frames: at the gain in force, with no glide from silence.
    gainSettled_ = true;
    gain_ = rampTarget_ = target;
  }
  if (rampIn_) {
    rampIn_ = false;
    gain_ = 0.0f;
    rampTarget_ = target;
    rampStep_ = target / static_cast<float>(std::max(1.0, kJumpRampSeconds * rate));
  } else if (target != rampTarget_) {
    rampTarget_ = target;
    rampStep_ = (target - gain_) / static_cast<float>(std::max(1.0, kRampSeconds * rate));
  }
  int32_t i = 0;
  if (gain_ != target) {
    for (; i < frames && gain_ != target; ++i) {
      gain_ += rampStep_;
      if ((rampStep_ > 0 && gain_ > target) || (rampStep_ < 0 && gain_ < target) ||
          rampStep_ == 0.0f) {
        gain_ = target;
      }
      out[2 * i] *= gain_;
      out[2 * i + 1] *= gain_;
    }
  }
  if (gain_ == 1.0f) return;  // unity: leave the rest untouched
  const float g = gain_;
  for (int32_t k = 2 * i; k < 2 * frames; ++k) out[k] *= g;
}

}  // namespace songvane::playback
