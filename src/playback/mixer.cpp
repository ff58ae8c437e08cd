#include "playback/mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "playback/options.h"

namespace songvane::playback {
namespace {

// Gain changes (volume steps, amplification) glide over this long: short enough to
// follow a fade-out's 50 ms steps, long enough to avoid clicks.
constexpr double kRampSeconds = 0.010;

}  // namespace

int64_t Mixer::NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Mixer::SetRate(int32_t rate) {
  std::lock_guard<std::mutex> guard(lock_);
  rate_ = rate;
}

PlayPoint Mixer::Here() const {
  PlayPoint p;
  openmpt::module& m = module_->Decoder();
  p.order = std::max(0, m.get_current_order());
  // An order naming a pattern the file lacks plays as an empty pattern that libopenmpt
  // numbers -1; report it as pattern 0, as a move to such an order does, never below.
  p.pattern = std::max(0, m.get_current_pattern());
  p.row = std::max(0, m.get_current_row());
  p.loops = loops_;
  return p;
}

void Mixer::Start(LoadedModule* module, int32_t playHandle, int32_t mixingMode,
                  int32_t filterMode) {
  std::lock_guard<std::mutex> guard(lock_);
  module_ = module;
  module->ApplyRenderModes(mixingMode, filterMode);
  module->Decoder().set_position_order_row(0, 0);
  loops_ = 0;
  producedSinceEnd_ = true;
  gain_ = 0.0f;  // fade in over the ramp instead of starting with a click
  rampTarget_ = 0.0f;
  rampStep_ = 0.0f;
  volume_.store(64, std::memory_order_relaxed);
  firstFrameNs_.store(0, std::memory_order_relaxed);
  ResetHeard(PlayPoint{0, std::max(0, module->PatternAt(0)), 0, 0});
  playHandle_.store(playHandle, std::memory_order_release);
}

void Mixer::Stop() {
  std::lock_guard<std::mutex> guard(lock_);
  playHandle_.store(0, std::memory_order_release);
  module_ = nullptr;
  ResetHeard(PlayPoint{});
}

void Mixer::Hold() {
  std::lock_guard<std::mutex> guard(lock_);
  if (auto heard = ring_.TakeHeard(NowNs())) heard_ = *heard;
  ResetHeard(heard_);
}

void Mixer::Seek(int32_t order) {
  std::lock_guard<std::mutex> guard(lock_);
  if (module_ == nullptr) return;
  module_->Decoder().set_position_order_row(order, 0);
  producedSinceEnd_ = true;
  // What was mixed before the jump is still in the output's buffer, but the listener
  // asked to be somewhere else: report the target until its audio is heard.
  ResetHeard(PlayPoint{order, std::max(0, module_->PatternAt(order)), 0, loops_});
}

void Mixer::SetVolume(int32_t volume) {
  volume_.store(std::clamp(volume, 0, 64), std::memory_order_relaxed);
}

void Mixer::SetAmplification(int32_t percent) {
  amplification_.store(std::clamp(percent, 0, 1000), std::memory_order_relaxed);
}

void Mixer::ResetHeard(const PlayPoint& heard) {
  ring_.Clear();
  heard_ = heard;
  board_.Publish(heard_);
}

bool Mixer::Status(int32_t playHandle, PlayPoint& out) const {
  if (playHandle <= 0 || playHandle != playHandle_.load(std::memory_order_acquire)) return false;
  out = board_.Read(NowNs());
  return true;
}

void Mixer::Render(float* interleaved, int32_t frames, int64_t firstFrameAudibleNs) {
  std::lock_guard<std::mutex> guard(lock_);
  if (auto heard = ring_.TakeHeard(NowNs())) heard_ = *heard;
  if (module_ == nullptr) {
    std::memset(interleaved, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    return;
  }
  // 10 ms chunks, each with its own snapshot, so the status follows rows closely;
  // smaller ones cost render speed in libopenmpt's per-call overhead.
  const int32_t chunk = std::clamp(rate_ / 100, 64, 1024);
  for (int32_t done = 0; done < frames;) {
    const int32_t n = std::min(chunk, frames - done);
    const int64_t at = firstFrameAudibleNs + static_cast<int64_t>(done) * 1000000000 / rate_;
    ring_.Push({at, Here()});
    RenderChunk(interleaved + 2 * static_cast<size_t>(done), n);
    ApplyGain(interleaved + 2 * static_cast<size_t>(done), n);
    done += n;
  }
  const int pending = ring_.CopyPending(upcoming_.data(), PlayStatusBoard::kUpcoming);
  board_.Publish(heard_, upcoming_.data(), pending);
  if (firstFrameNs_.load(std::memory_order_relaxed) == 0) {
    firstFrameNs_.store(NowNs(), std::memory_order_release);
  }
}

void Mixer::RenderChunk(float* out, int32_t frames) {
  openmpt::module& m = module_->Decoder();
  int32_t filled = 0;
  while (filled < frames) {
    const size_t got = m.read_interleaved_stereo(rate_, static_cast<size_t>(frames - filled),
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
  }
  if (filled < frames) {
    std::memset(out + 2 * static_cast<size_t>(filled), 0,
                sizeof(float) * 2 * static_cast<size_t>(frames - filled));
  }
}

void Mixer::ApplyGain(float* out, int32_t frames) {
  const float target = MixGain(volume_.load(std::memory_order_relaxed),
                               amplification_.load(std::memory_order_relaxed));
  if (target != rampTarget_) {
    rampTarget_ = target;
    rampStep_ = (target - gain_) / static_cast<float>(std::max(1.0, kRampSeconds * rate_));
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
