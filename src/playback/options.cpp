/*
 * Stores the engine's option values by number and turns the mixing mode, filter mode, volume and
 * amplification into the figures that rendering works with.
 */
#include "playback/options.h"

#include <algorithm>

#include "engine_abi/midas_api.h"

namespace songvane::playback {

namespace opt = songvane::engine_options;

bool Options::Set(int32_t option, int32_t value) {
  // Adjusted before the switch, so the fields hold, and Get returns, the value in force rather
  // than the one passed in.
  value = opt::OptionInForce(option, value);
  switch (option) {
    case opt::kMixRate:
      mixRate = value;
      return true;
    case opt::kOutputMode:
      outputMode = value;
      return true;
    case opt::kMixBufLen:
      bufferMs = value;
      return true;
    case opt::kFilterMode:
      filterMode = value;
      return true;
    case opt::kMixingMode:
      mixingMode = value;
      return true;
    default:
      return false;
  }
}

int32_t Options::Get(int32_t option) const {
  switch (option) {
    case opt::kMixRate:
      return mixRate;
    case opt::kOutputMode:
      return outputMode;
    case opt::kMixBufLen:
      return bufferMs;
    case opt::kFilterMode:
      return filterMode;
    case opt::kMixingMode:
      return mixingMode;
    default:
      // Also a legal value of several options (a mix rate of 0, for one), so 0 alone does not mark
      // an unknown number; Set's result does.
      return 0;
  }
}

int32_t StereoSeparationPercent(int32_t mixingMode) {
  switch (mixingMode) {
    case kMono:
      return 0;
    case kNarrowStereo:
      return 50;
    // Plain stereo and any unlisted mode keep full separation.
    default:
      return 100;
  }
}

int32_t InterpolationFilterLength(int32_t filterMode) {
  switch (filterMode) {
    case kFilterNone:
      return 1;
    case kFilterLinear:
      return 2;
    case kFilterCubic:
      return 4;
    case kFilterSinc:
      return 8;
    default:
      return 0;  // libopenmpt's own default
  }
}

float MixGain(int32_t volume, int32_t amplificationPercent) noexcept {
  // Volume 32 at 150 percent gives 0.5 * 150 / 100 = 0.75. Volume 64 at 100 percent gives exactly
  // 1.0, which PlaySlot::ApplyGain tests for to leave samples untouched.
  return static_cast<float>(std::clamp(volume, 0, 64)) / 64.0f *
         static_cast<float>(std::clamp(amplificationPercent, 0, 1000)) / 100.0f;
}

}  // namespace songvane::playback
