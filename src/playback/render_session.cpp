/*
 * Renders one loaded module into stereo frames that the caller pulls, as floats or 16-bit
 * integers. Open settles rate, gain and repeats, while the decoder is set up by the first call
 * that needs it. Both Read overloads go through ReadFloat, which counts framesLeft_ down, sets
 * ended_ and leaves the gain to its callers. A successful SelectSubsong or SeekMs clears ended_
 * and works out the frame limit again, so a finished session can be read further.
 */
#include "playback/render_session.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "playback/options.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace songvane::playback {
namespace {

// Frames converted per block on the 16-bit path: large enough that libopenmpt's
// per-call cost vanishes, small enough to stay in the cache.
constexpr size_t kBlockFrames = 4096;

}  // namespace

void ConvertToInt16(const float* in, int16_t* out, size_t samples, float gain) {
  size_t i = 0;
#if defined(__SSE2__)
  // Clamped to [-1, 1] before scaling, rounded to nearest (the default rounding mode),
  // packed with saturation: eight samples a step.
  const __m128 lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f), g = _mm_set1_ps(gain);
  const __m128 full = _mm_set1_ps(32767.0f);
  for (; i + 8 <= samples; i += 8) {
    __m128 a = _mm_mul_ps(_mm_loadu_ps(in + i), g);
    __m128 b = _mm_mul_ps(_mm_loadu_ps(in + i + 4), g);
    a = _mm_mul_ps(_mm_min_ps(_mm_max_ps(a, lo), hi), full);
    b = _mm_mul_ps(_mm_min_ps(_mm_max_ps(b, lo), hi), full);
    const __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
  }
  for (; i < samples; ++i) {
    const float v = std::clamp(in[i] * gain, -1.0f, 1.0f) * 32767.0f;
    // Rounds by the same mode as the vector loop, which leaves up to seven samples here: of 20, it
    // takes 16 and this loop 4.
    out[i] = static_cast<int16_t>(_mm_cvtss_si32(_mm_set_ss(v)));
  }
#else
  for (; i < samples; ++i) {
    const float v = std::clamp(in[i] * gain, -1.0f, 1.0f) * 32767.0f;
    // The cast drops the fraction, so half is added away from zero first: 8191.75 becomes 8192,
    // and -8191.75 becomes -8192.
    out[i] = static_cast<int16_t>(v >= 0.0f ? static_cast<int32_t>(v + 0.5f)
                                            : static_cast<int32_t>(v - 0.5f));
  }
#endif
}

std::unique_ptr<RenderSession> RenderSession::Open(const char* fileName,
                                                   const SONGVANErenderSettings& settings) {
  auto module = LoadedModule::Load(fileName, LoadedModule::AtEnd::kFadeout,
                                   LoadedModule::Decoding::kWhenFirstUsed);
  if (!module) return nullptr;
  Options clamp;
  clamp.Set(1, settings.sampleRate);
  clamp.Set(10, settings.filterMode);
  clamp.Set(11, settings.mixingMode);
  // Volume 64 and amplification 100 are unity. Volume 32 with amplification 150 gives 0.5 * 1.5 =
  // 0.75; zero in either is silence.
  const float gain = static_cast<float>(std::clamp(settings.volume, 0, 64)) / 64.0f *
                     static_cast<float>(std::clamp(settings.amplification, 0, 1000)) / 100.0f;
  // Every negative count becomes -1, which libopenmpt takes as repeating forever; 0 plays once.
  const int32_t repeats = std::max(-1, settings.repeatCount);
  const int32_t rate = clamp.mixRate > 0 ? clamp.mixRate : kDefaultMixRate;
  return std::unique_ptr<RenderSession>(new RenderSession(std::move(module), rate, gain, repeats,
                                                          clamp.mixingMode, clamp.filterMode));
}

RenderSession::RenderSession(std::unique_ptr<LoadedModule> module, int32_t rate, float gain,
                             int32_t repeats, int32_t mixingMode, int32_t filterMode)
    : module_(std::move(module)),
      rate_(rate),
      gain_(gain),
      repeats_(repeats),
      mixingMode_(mixingMode),
      filterMode_(filterMode) {
  ResetFrameLimit(0);
}

openmpt::module& RenderSession::Decoder() {
  openmpt::module& m = module_->Decoder();
  if (!ready_) {
    ready_ = true;
    module_->ApplyRenderModes(mixingMode_, filterMode_);
    m.set_repeat_count(repeats_);
  }
  return m;
}

void RenderSession::ResetFrameLimit(int64_t fromMs) {
  framesLeft_ = UINT64_MAX;
  // A song libopenmpt follows as a whole ends by itself (a subsong not timed yet has no
  // figure to stop at); only one cut short is stopped where following it stopped.
  if (module_->LengthComplete() || module_->Followable() || repeats_ < 0) return;
  // Passes to play, less the part skipped: 600 s with one repeat, from 30000 ms, leaves 1170 s, or
  // 56160000 frames at 48000. A negative remainder becomes 0 before the unsigned cast.
  const double seconds = module_->DurationSeconds() * (repeats_ + 1.0) - fromMs / 1000.0;
  framesLeft_ = static_cast<uint64_t>(std::max(0.0, seconds) * rate_);
}

bool RenderSession::SelectSubsong(int32_t index) {
  Decoder();
  if (!module_->SelectSubsong(index)) return false;
  // Decoder() sets the repeat count only once, so it is given again here after the selection.
  module_->Decoder().set_repeat_count(repeats_);
  ended_ = false;
  ResetFrameLimit(0);
  return true;
}

bool RenderSession::SeekMs(int64_t ms) {
  // Checked before Decoder(), so a refused seek neither sets up the decoder nor touches the end
  // state.
  if (ms < 0 || ms > module_->Selected().durationMs) return false;
  Decoder();
  module_->SeekToTime(static_cast<double>(ms) / 1000.0);
  ended_ = false;
  ResetFrameLimit(ms);
  return true;
}

int64_t RenderSession::PositionMs() const {
  if (!ready_) return 0;  // nothing read yet
  const double seconds = module_->Decoder().get_position_seconds();
  return std::isfinite(seconds) ? std::llround(seconds * 1000.0) : 0;
}

double RenderSession::Progress() const {
  const int64_t duration = module_->Selected().durationMs;
  // Without a length the song counts as fully played, which also avoids dividing by zero.
  if (duration <= 0) return 1.0;
  return std::clamp(static_cast<double>(PositionMs()) / static_cast<double>(duration), 0.0, 1.0);
}

size_t RenderSession::ReadFloat(float* out, size_t frames) {
  openmpt::module& m = Decoder();
  size_t filled = 0;
  while (filled < frames && !ended_) {
    // libopenmpt's float mix rounds a little differently at other block boundaries:
    // the blocks openmpt123 reads make a render equal to its, bit for bit.
    constexpr uint64_t kDecodeBlock = 1024;
    // A request for 2500 frames with no limit is read as 1024, 1024 and 452.
    const size_t want =
        static_cast<size_t>(std::min({uint64_t{frames - filled}, framesLeft_, kDecodeBlock}));
    const size_t got = want == 0 ? 0 : m.read_interleaved_stereo(rate_, want, out + 2 * filled);
    // A short read does not end the song; only one that yields nothing does, including when the
    // limit is used up.
    if (got == 0) ended_ = true;
    // UINT64_MAX means no limit and must stay intact. Otherwise got never exceeds framesLeft_, so
    // this cannot wrap.
    if (framesLeft_ != UINT64_MAX) framesLeft_ -= got;
    filled += got;
  }
  return filled;
}

size_t RenderSession::Read(float* out, size_t frames) {
  if (out == nullptr || frames == 0) return 0;
  const size_t got = ReadFloat(out, frames);
  // Float output is scaled but not clamped, so loud passages may exceed 1.0.
  if (gain_ != 1.0f) {
    for (size_t i = 0; i < 2 * got; ++i) out[i] *= gain_;
  }
  return got;
}

size_t RenderSession::Read(int16_t* out, size_t frames) {
  if (out == nullptr || frames == 0) return 0;
  if (!scratch_) scratch_.reset(new float[2 * kBlockFrames]);
  size_t done = 0;
  while (done < frames && !ended_) {
    // 10000 frames go as 4096, 4096 and 1808. A full block is four decode blocks, so the decoder
    // is asked at the same boundaries as in the float path.
    const size_t got = ReadFloat(scratch_.get(), std::min(kBlockFrames, frames - done));
    ConvertToInt16(scratch_.get(), out + 2 * done, 2 * got, gain_);
    done += got;
  }
  return done;
}

}  // namespace songvane::playback
