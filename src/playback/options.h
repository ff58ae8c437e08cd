// The engine's option table: numbers, ranges and defaults. Values outside a range are
// clamped; the value in force is what MIDASgetOption reports.
#pragma once

#include <cstdint>

namespace songvane::playback {

// Mixing mode (option 11) and filter mode (option 10) values.
enum MixingMode : int32_t { kStereo = 0, kMono = 1, kNarrowStereo = 2 };
// Output mode (option 2) values.
enum OutputMode : int32_t { kOutputAuto = 0, kOutputSilent = 1, kOutputSdl = 2 };
enum FilterMode : int32_t {
  kFilterDefault = 0,
  kFilterNone = 1,
  kFilterLinear = 2,
  kFilterCubic = 3,
  kFilterSinc = 4
};

struct Options {
  int32_t mixRate = 0;  // 1: Hz, 8000..192000; 0 = the device's own rate
  // 2: 0 the sound server, else SDL's default device; 1 silent; 2 SDL's device only
  int32_t outputMode = kOutputAuto;
  int32_t bufferMs = 100;               // 3: mixing buffer length, 10..1000 ms
  int32_t filterMode = kFilterDefault;  // 10
  int32_t mixingMode = kStereo;         // 11

  // Sets an option, clamped into its range; false for an unknown option number.
  bool Set(int32_t option, int32_t value);
  // The value in force, or 0 for an unknown option number.
  int32_t Get(int32_t option) const;
};

// libopenmpt render parameters for these modes.
int32_t StereoSeparationPercent(int32_t mixingMode);
int32_t InterpolationFilterLength(int32_t filterMode);

// The factor every sample is scaled by, for playback and the WAV export alike: the music
// volume (0..64, 64 full) times the amplification (percent, 0..1000, 100 unity), each
// clamped into its range first. Allocates nothing (the audio thread calls it).
float MixGain(int32_t volume, int32_t amplificationPercent) noexcept;

// The mixing rate used when option 1 asks for the device's own rate and there is no
// device to ask (silent output, WAV rendering).
inline constexpr int32_t kDefaultMixRate = 48000;

}  // namespace songvane::playback
