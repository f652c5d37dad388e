/*
 * Chooses round step sizes for a ruler and a scale from the zoom, the resolution and the unit.
 */
#include "app/common/helpers/scale_steps.h"

#include <cmath>

namespace zv {

int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  int64_t p = int64_t(a) * b;
  bool negative = (p < 0) != (c < 0);
  int64_t ap = p < 0 ? -p : p, ac = c < 0 ? -int64_t(c) : c;
  // Adding half the divisor to the magnitude rounds halves away from zero: 5 / 2 gives 3 and -5 /
  // 2 gives -3.
  int64_t q = (ap + ac / 2) / ac;
  if (q > INT32_MAX) return -1;
  return static_cast<int32_t>(negative ? -q : q);
}

int ComputeRulerTickStep(int zoom_numerator, int zoom_denominator, int dpi_y) {
  if (zoom_denominator == 0) zoom_denominator = 1;
  // At 96 dpi a zoom of 1/2 gives 50, which selects a step of 10 below.
  const int64_t scaled = int64_t(zoom_numerator) * MulDivRound(100, 96, dpi_y > 0 ? dpi_y : 96) / zoom_denominator;
  if (scaled <= 1) return 500;
  if (scaled <= 5) return 100;
  if (scaled <= 25) return 50;
  if (scaled <= 40) return 20;
  if (scaled <= 100) return 10;
  if (scaled <= 200) return 5;
  if (scaled <= 400) return 2;
  return 1;
}

double ComputeScaleStep(double units_per_metre, int* exponent, double pixels_per_metre, int zoom_numerator,
                        int zoom_denominator, double unit_factor, int dpi_y) {
  *exponent = 0;
  const double pixels = MulDivRound(180, dpi_y > 0 ? dpi_y : 96, 96);
  double e = pixels * units_per_metre / pixels_per_metre * zoom_denominator / zoom_numerator;
  // A zero zoom numerator ends here as infinity or NaN, before the loops below, which could not
  // finish on infinity.
  if (!std::isfinite(e) || e <= 0) return 1;
  int power = 0;
  while (e >= 10) e /= 10, ++power;
  while (e < 1) e *= 10, --power;
  *exponent = power;
  double multiplier = 1;
  // With e = 3 and a factor of 60, the 180 is reduced to 1.8 with a multiplier of 100, so the step
  // is 100.
  if (unit_factor > 1 && std::isfinite(unit_factor)) {
    e *= unit_factor;
    while (e > 10) multiplier *= 10, e /= 10;
  }
  return multiplier * (e < 2 ? 1 : e < 5 ? 2 : 5);
}

}   // namespace zv
