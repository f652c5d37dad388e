// Zoom and placement arithmetic of the image view (see zoom_rules.h).
#include "app/views/view/zoom_rules.h"

#include <algorithm>
#include <cmath>

namespace zv::zoom {

int32_t mul_div(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  // The product is taken in 64 bits, and adding half the divisor to the magnitude rounds ties away
  // from zero: 5 * 1 / 2 gives 3, and -5 * 1 / 2 gives -3.
  const int64_t p = static_cast<int64_t>(a) * b;
  const int64_t half = (c < 0 ? -static_cast<int64_t>(c) : c) / 2;
  const bool negative = (p < 0) != (c < 0);
  int64_t q = ((p < 0 ? -p : p) + half) / (c < 0 ? -static_cast<int64_t>(c) : c);
  if (negative) q = -q;
  // A quotient outside 32 bits gives the same -1 as a zero divisor, so callers cannot tell either
  // from a true -1.
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int32_t>(q);
}

Ratio clamp(Ratio r) {
  if (r.num <= 0 || r.den <= 0) return {1, 1};
  // Cross-multiplied to stay exact: 1/25 has 20 < 25 and becomes 1/20, while 1/20 itself passes
  // unchanged.
  if (static_cast<int64_t>(r.num) * 20 < r.den) return {1, 20};
  if (static_cast<int64_t>(r.den) * 16 < r.num) return {16, 1};
  return r;
}

const std::vector<Ratio>& steps() {
  // Both step searches stop at their first hit, so the order must stay ascending. The end entries
  // equal the limits of clamp.
  static const std::vector<Ratio> table = {{1, 20}, {1, 10}, {1, 8},  {1, 5},  {1, 4},  {3, 10}, {1, 3},  {4, 10},
                                           {1, 2},  {6, 10}, {2, 3},  {7, 10}, {3, 4},  {4, 5},  {9, 10}, {1, 1},
                                           {3, 2},  {2, 1},  {3, 1},  {4, 1},  {5, 1},  {6, 1},  {7, 1},  {8, 1},
                                           {10, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}};
  return table;
}

namespace {
// n1/d1 < n2/d2
bool less(Ratio a, Ratio b) {
  // Holds only for positive denominators. Equal values compare as not less, so 30/100 steps in to
  // 1/3, not to 3/10.
  return static_cast<int64_t>(a.num) * b.den < static_cast<int64_t>(b.num) * a.den;
}
}   // namespace

bool step_in(Ratio r, Ratio* out) {
  for (const Ratio& s : steps())
    if (less(r, s)) {
      *out = s;
      return true;
    }
  return false;
}

bool step_out(Ratio r, Ratio* out) {
  const auto& t = steps();
  for (auto it = t.rbegin(); it != t.rend(); ++it)
    if (less(*it, r)) {
      *out = *it;
      return true;
    }
  return false;
}

int32_t displayed(int32_t size, Ratio r) {
  // The floor of 0 also turns mul_div's -1 into an empty size.
  return std::max(0, mul_div(size, r.num, r.den));
}

int fit_percent(int mode, int32_t w, int32_t h, int32_t cw, int32_t ch, int32_t bar_w, int32_t bar_h) {
  if (w <= 0 || h <= 0) return 0;
  const float fw = static_cast<float>(cw) / static_cast<float>(w);
  const float fh = static_cast<float>(ch) / static_cast<float>(h);
  int p;
  if (mode == kFitWidth) {
    p = static_cast<int>(fw * 100.0f);
    // At this zoom the height overflows, so a vertical bar takes some width and the fit is redone.
    // For 1000 x 2000 in 516 x 600 with a 16 pixel bar, 51 % gives height 1020, so the result is
    // 500 / 1000, 50 %.
    if (mul_div(h, p, 100) > ch) p = static_cast<int>(static_cast<float>(cw - bar_w) / static_cast<float>(w) * 100.0f);
  } else if (mode == kFitHeight) {
    p = static_cast<int>(fh * 100.0f);
    if (mul_div(w, p, 100) > cw) p = static_cast<int>(static_cast<float>(ch - bar_h) / static_cast<float>(h) * 100.0f);
  } else {
    p = static_cast<int>(std::min(fw, fh) * 100.0f);
  }
  return p;
}

Box image_rect(int32_t w, int32_t h, Ratio r, int32_t client_w, int32_t client_h) {
  if (w <= 0 || h <= 0) return {};
  const int32_t dw = displayed(w, r), dh = displayed(h, r);
  Box b;
  // An odd leftover pixel goes to the right: 51 spare pixels give left = 25.
  b.left = dw < client_w ? (client_w - dw) / 2 : 0;
  b.top = dh < client_h ? (client_h - dh) / 2 : 0;
  b.right = b.left + dw;
  b.bottom = b.top + dh;
  return b;
}

Point centred_scroll(int32_t w, int32_t h, Ratio from, Ratio to, int32_t client_w, int32_t client_h, Point scroll) {
  const int32_t old_w = displayed(w, from), old_h = displayed(h, from);
  // The visible centre in image pixels, or the image's middle if the old size fitted. With client
  // 400, scroll 100 and 1/1 it is 300; at 2/1 the new scroll is 600 - 200 = 400.
  const int32_t cx = client_w < old_w ? mul_div(client_w / 2 + scroll.x, from.den, from.num) : w / 2;
  const int32_t cy = client_h < old_h ? mul_div(client_h / 2 + scroll.y, from.den, from.num) : h / 2;
  Point p;
  if (client_w < displayed(w, to)) p.x = std::max(0, mul_div(cx, to.num, to.den) - client_w / 2);
  if (client_h < displayed(h, to)) p.y = std::max(0, mul_div(cy, to.num, to.den) - client_h / 2);
  return p;
}

std::vector<Box> background_bands(const Box& clip, const Box& image) {
  std::vector<Box> out;
  if (clip.empty()) return out;
  if (image.empty()) {
    out.push_back(clip);
    return out;
  }
  // The side bands span the clip's full height and the others its full width, so they overlap at
  // the corners. The min and max keep each band inside the clip when the image reaches past it.
  const Box bands[4] = {{clip.left, clip.top, std::min(image.left, clip.right), clip.bottom},
                        {clip.left, clip.top, clip.right, std::min(image.top, clip.bottom)},
                        {std::max(image.right, clip.left), clip.top, clip.right, clip.bottom},
                        {clip.left, std::max(image.bottom, clip.top), clip.right, clip.bottom}};
  for (const Box& b : bands)
    if (!b.empty()) out.push_back(b);
  return out;
}

bool wants_display_copy(int32_t image_w, int32_t image_h, int bits, int32_t shown_w, int32_t shown_h) {
  if (bits != 24) return false;
  if (shown_w == image_w && shown_h == image_h) return false;
  if (shown_w <= 0 || shown_h <= 0) return false;
  // Only the width is tested: an 800 wide image qualifies up to 1600.
  return static_cast<int64_t>(image_w) * 2 >= shown_w;
}

}   // namespace zv::zoom
