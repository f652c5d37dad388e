// The steps of the rulers and scale bars: how far apart the labelled ticks lie for a zoom, and the
// round length a scale of about 180 screen pixels shows.
#pragma once

#include <cstdint>

namespace zv {

// Win32's MulDiv: a x b / c in 64 bits, rounded half away from zero; -1 when c is 0.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c);

// Pixels between labelled ruler ticks at zoom numerator/denominator: 500 at the smallest zooms down to
// 1 above 400 % (zoom scaled by 100 x 96 / vertical DPI).
int ComputeRulerTickStep(int zoom_numerator, int zoom_denominator, int dpi_y);

// The length 180 screen pixels cover, written as mantissa x 10^exponent with the mantissa in [1, 10),
// rounded down to 1, 2 or 5 (times the power of ten the unit factor adds). Returns that step and
// sets *exponent. A length that is not a finite positive number (no calibration, zoom 0) gives the
// step 1 and exponent 0 rather than a search that never ends.
double ComputeScaleStep(double units_per_metre, int* exponent, double pixels_per_metre, int zoom_numerator,
                        int zoom_denominator, double unit_factor, int dpi_y);

}   // namespace zv
