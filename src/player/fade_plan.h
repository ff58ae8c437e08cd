// The arithmetic of the fade-out before a stop: how many 50 ms steps, how much volume
// each takes away, and the volume set at each step.
#pragma once

#include <cstdint>

namespace songvane::player {

inline constexpr int32_t kFadeStepMs = 50;

// Rounds to the nearest integer, ties to the even one (2.5 -> 2, 3.5 -> 4), whatever
// the floating-point rounding mode. Throws Error 6 outside the 32-bit range.
int32_t RoundHalfEvenToInt32(double value);

struct FadePlan {
  int32_t steps = 0;     // n: the fade sets n + 1 volumes, one every 50 ms
  int32_t stepSize = 0;  // s: volume k of n..0 is s * k
};

// n = round(fadeoutMs / 50), s = round(volume / n). A fade shorter than 26 ms has
// n = 0: it then makes one step to volume 0 (s = 0, no division by zero).
// Expects fadeoutMs > 0 and volume > 0.
FadePlan PlanFade(int32_t fadeoutMs, int32_t volume);

// s * k in 32 bits; throws Error 6 when it does not fit.
int32_t FadeVolume(const FadePlan& plan, int32_t k);

}  // namespace songvane::player
