// One module rendered into the caller's buffers as fast as the caller asks: the path
// behind the renderer entry points and the WAV export alike, so both give the same
// samples. It ends as a render of the song should: after its repeats, with the short
// fade libopenmpt gives at the end (the tail a stand-alone player renders too), not
// with a hard cut.
//
// Threading: one session is used by one thread at a time; sessions are independent.
// Failures: Open returns null; nothing else throws but std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine_abi/songvane_api.h"
#include "playback/loaded_module.h"

namespace songvane::playback {

class RenderSession {
 public:
  // Settings are clamped into their ranges (a rate of 0 is 48000).
  static std::unique_ptr<RenderSession> Open(const char* fileName,
                                             const SONGVANErenderSettings& settings);

  LoadedModule& Module() { return *module_; }
  int32_t Rate() const { return rate_; }

  bool SelectSubsong(int32_t index);
  // [0, duration of the selected subsong], else false and nothing changes.
  bool SeekMs(int64_t ms);
  int64_t PositionMs() const;
  // Up to `frames` interleaved stereo frames; fewer only at the end, then 0.
  size_t Read(int16_t* out, size_t frames);
  size_t Read(float* out, size_t frames);
  bool Ended() const { return ended_; }
  // Fraction of one pass of the selected subsong played, 0..1.
  double Progress() const;

 private:
  RenderSession(std::unique_ptr<LoadedModule> module, int32_t rate, float gain, int32_t repeats,
                int32_t mixingMode, int32_t filterMode);
  // The decoder with the session's settings, loaded at the first call: a session only
  // asked what the song says about itself never loads its samples.
  openmpt::module& Decoder();
  size_t ReadFloat(float* out, size_t frames);

  std::unique_ptr<LoadedModule> module_;
  int32_t rate_;
  float gain_;  // music volume times amplification
  int32_t repeats_;
  int32_t mixingMode_, filterMode_;
  bool ready_ = false;  // Decoder() has set the decoder up
  bool ended_ = false;
  // A song whose end was not found within the length scan's bound (loops that never
  // end) renders as far as it was followed, per pass: frames left before that end.
  uint64_t framesLeft_ = UINT64_MAX;
  void ResetFrameLimit(int64_t fromMs);
  // Float frames for the 16-bit path, converted in place block by block.
  std::unique_ptr<float[]> scratch_;
};

// Converts float samples to 16-bit with rounding to nearest and saturation, times
// `gain`; inline and vectorized, no library call per sample.
void ConvertToInt16(const float* in, int16_t* out, size_t samples, float gain);

}  // namespace songvane::playback
