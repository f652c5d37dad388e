/*
 * Holds the numeric rules behind the camera settings as pure functions of their arguments, plus
 * two fixed lookup tables. The auto-level cuts walk each of four histograms inward from both ends
 * and keep the widest result. The 12-bit curve is derived from the 8-bit table once, at start-up,
 * so callers get a pointer that stays valid while the program runs.
 */
#include "driver/core/camera_core/plhlper_rules.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr uint16_t kCurve8[256] = {
    0,   0,   1,   1,   3,   4,   6,   8,   10,  12,  14,  16,  19,  21,  23,  25,  27,  29,  31,  33,  35,  38,
    40,  42,  44,  46,  48,  50,  52,  54,  56,  58,  60,  62,  63,  65,  67,  69,  71,  73,  75,  76,  78,  80,
    82,  84,  85,  87,  89,  91,  92,  94,  96,  97,  99,  101, 102, 104, 106, 107, 109, 110, 112, 114, 115, 117,
    118, 120, 121, 123, 124, 126, 127, 129, 130, 131, 133, 134, 136, 137, 138, 140, 141, 143, 144, 145, 147, 148,
    149, 150, 152, 153, 154, 156, 157, 158, 159, 161, 162, 163, 164, 165, 166, 168, 169, 170, 171, 172, 173, 174,
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197,
    198, 199, 200, 200, 201, 202, 203, 204, 205, 206, 206, 207, 208, 209, 210, 211, 211, 212, 213, 214, 214, 215,
    216, 217, 217, 218, 219, 220, 220, 221, 222, 222, 223, 224, 224, 225, 226, 226, 227, 227, 228, 229, 229, 230,
    230, 231, 232, 232, 233, 233, 234, 234, 235, 235, 236, 236, 237, 237, 238, 238, 239, 239, 240, 240, 241, 241,
    241, 242, 242, 243, 243, 243, 244, 244, 245, 245, 245, 246, 246, 246, 247, 247, 247, 248, 248, 248, 249, 249,
    249, 249, 250, 250, 250, 250, 251, 251, 251, 251, 252, 252, 252, 252, 252, 253, 253, 253, 253, 253, 253, 254,
    254, 254, 254, 254, 254, 254, 254, 255, 255, 255, 255, 255, 255, 255,
};

std::array<uint16_t, 4096> MakeCurve12() {
  std::array<uint16_t, 4096> c{};
  // Sixteen times the 8-bit curve, filled in linearly between its entries.
  for (int i = 0; i < 4096; ++i) {
    // The upper 8 bits pick the table entry and the low 4 bits the position between entries: i =
    // 2049 gives k = 128, f = 1, so 194 x 16 + 1 = 3105.
    const int k = i / 16, f = i % 16;
    const int next = k < 255 ? kCurve8[k + 1] * 16 : 4096 + 15;
    c[i] = static_cast<uint16_t>(std::min(4095, kCurve8[k] * 16 + (next - kCurve8[k] * 16) * f / 16));
  }
  // The fixed points of the curve, then made non-decreasing.
  constexpr uint16_t kLow[] = {1, 1, 2, 4, 5, 6, 8, 9, 11, 12, 13, 14, 15, 16};
  for (int i = 0; i < 18; ++i) c[i] = 0;
  for (int i = 0; i < 14; ++i) c[18 + i] = kLow[i];
  c[512] = 960;
  c[1024] = 1842;
  c[2048] = 3108;
  c[3072] = 3825;
  for (int i = 3997; i < 4096; ++i) c[i] = 4095;
  // Pinning single points can leave a dip after them: c[2048] is set to 3108 while c[2049] was
  // 3105, so the running maximum lifts it to 3108.
  for (int i = 1; i < 4096; ++i) c[i] = std::max(c[i], c[i - 1]);
  return c;
}

const std::array<uint16_t, 4096> kCurve12 = MakeCurve12();

uint8_t LowCut(const float* h) {
  double sum = 0;
  for (int i = 0; i < 255; ++i) {
    sum += h[i];
    // Stops when the next bin would move the sum further from 0.006. Bins 0.004, 0.001, 0.02 stop
    // at i = 1 and give 2. An empty next bin never stops the walk.
    if (std::fabs(sum + h[i + 1] - 0.006) > std::fabs(sum - 0.006)) return static_cast<uint8_t>(i + 1);
  }
  return 0;
}

uint8_t HighCut(const float* h) {
  double sum = 0;
  for (int i = 255; i >= 1; --i) {
    sum += h[i];
    if (std::fabs(sum + h[i - 1] - 0.006) > std::fabs(sum - 0.006)) return static_cast<uint8_t>(i - 1);
  }
  return 255;
}

}   // namespace

void AutoLevelCuts(const float* const histograms[4], uint8_t* low, uint8_t* high) {
  uint8_t lo = 255, hi = 0;
  for (int k = 0; k < 4; ++k) {
    lo = std::min(lo, LowCut(histograms[k]));
    hi = std::max(hi, HighCut(histograms[k]));
  }
  *low = lo;
  *high = hi;
}

int GainCode03dB(uint32_t gain, uint32_t gainMin, uint32_t gainMax) {
  // The inner maxima keep the lower bound at 1 or more and the upper bound no smaller, which
  // std::clamp requires.
  gain = std::clamp(gain, std::max<uint32_t>(gainMin, 1), std::max(gainMax, std::max<uint32_t>(gainMin, 1)));
  if (gain <= 100) return 0;
  // The cast truncates: gain 200 is 6.02 dB, 20.07 steps, so code 20.
  return static_cast<int>(20.0 * std::log10(gain / 100.0) / 0.3);
}

const uint16_t* OutputCurve8() {
  return kCurve8;
}
const uint16_t* OutputCurve12() {
  return kCurve12.data();
}
