#include "app/views/frame/fit_zoom.h"

#include <array>

namespace zv::fitzoom {
namespace {

constexpr std::array<Fraction, 12> kLadder = {
    {{1, 4}, {3, 10}, {1, 3}, {4, 10}, {1, 2}, {6, 10}, {2, 3}, {7, 10}, {3, 4}, {4, 5}, {9, 10}, {1, 1}}};
constexpr Fraction kFloor{1, 5};

// a/b < c/d for positive parts, without rounding.
bool Less(int64_t a, int64_t b, int64_t c, int64_t d) {
  return a * d < c * b;
}

// The ratio along one axis: space s for an image side i.
Fraction Axis(int32_t s, int32_t i, bool allow_near) {
  if (i <= 0) return {1, 1};
  if (!allow_near) {
    if (i <= s) return {1, 1};
    // The largest step below 1 not above s / i.
    Fraction best = kFloor;
    for (const Fraction& f : kLadder) {
      if (f.num >= f.den) break;
      if (!Less(s, i, f.num, f.den)) best = f;
    }
    return best;
  }
  if (static_cast<int64_t>(s) * 5 < i) return kFloor;
  // s / i of 9/10 or more shows at 1:1; otherwise the smallest step above s / i.
  if (!Less(s, i, 9, 10)) return {1, 1};
  for (const Fraction& f : kLadder)
    if (f.num < f.den && Less(s, i, f.num, f.den)) return f;
  return {1, 1};
}

}   // namespace

Fraction compute(int32_t space_w, int32_t space_h, int32_t caption_h, int32_t image_w, int32_t image_h,
                 bool allow_near) {
  if (space_w < 29) return {1, 1};
  const int32_t w = space_w - 28, h = space_h - (caption_h + 28);
  if (h <= 0) return {1, 1};
  const Fraction x = Axis(w, image_w, allow_near), y = Axis(h, image_h, allow_near);
  return Less(x.num, x.den, y.num, y.den) ? x : y;
}

}   // namespace zv::fitzoom
