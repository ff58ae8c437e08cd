/*
 * Works out a fade-out in whole numbers: PlanFade fixes the step count and size, and FadeVolume
 * turns them into the volume at step k.
 */
#include "player/fade_plan.h"

#include <cmath>
#include <limits>

#include "songvane/error.h"

namespace songvane::player {

int32_t RoundHalfEvenToInt32(double value) {
  double rounded = std::floor(value);
  const double fraction = value - rounded;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0)) rounded += 1.0;
  // Negated so that NaN, which fails both comparisons, throws instead of reaching the cast.
  if (!(rounded >= std::numeric_limits<int32_t>::min() &&
        rounded <= std::numeric_limits<int32_t>::max()))
    throw OverflowError("FadeOut");
  return static_cast<int32_t>(rounded);
}

// For 1000 ms and volume 64: 20 steps of 3 (3.2 rounded), so the fade starts at 60.
FadePlan PlanFade(int32_t fadeoutMs, int32_t volume) {
  FadePlan plan;
  plan.steps = RoundHalfEvenToInt32(fadeoutMs / static_cast<double>(kFadeStepMs));
  plan.stepSize =
      plan.steps == 0 ? 0 : RoundHalfEvenToInt32(volume / static_cast<double>(plan.steps));
  return plan;
}

int32_t FadeVolume(const FadePlan& plan, int32_t k) {
  int32_t product = 0;
  if (__builtin_mul_overflow(plan.stepSize, k, &product)) throw OverflowError("FadeOut");
  return product;
}

}  // namespace songvane::player
