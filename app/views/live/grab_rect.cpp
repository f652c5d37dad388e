#include "app/views/live/grab_rect.h"

#include <algorithm>
#include <cstdint>

namespace zv::live {
namespace {
int Round(double v) {
  return static_cast<int>(v + 0.5);
}
int Scale(int v, int num, int den) {
  if (den == 0) return 0;
  const int64_t p = static_cast<int64_t>(v) * num;
  const int64_t q = p >= 0 ? (p + den / 2) / den : (p - den / 2) / den;   // rounded as MulDiv
  return static_cast<int>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}
}   // namespace

GrabRect ComputeGrabRect(const GrabRequest& r) {
  GrabRect g{0, 0, r.width, r.height};
  if (r.width <= 0 || r.height <= 0) return {0, 0, 0, 0};
  if (!r.use_selection) return g;
  GrabRect s{Round(r.sel_left), Round(r.sel_top), Round(r.sel_right), Round(r.sel_bottom)};
  // The selection counts when it lies inside the live image; right and bottom are exclusive edges,
  // so a selection reaching the last column or row (right = width) is inside. Otherwise the whole
  // image is grabbed.
  const bool inside = s.left >= 0 && s.top >= 0 && s.left < s.right && s.top < s.bottom && s.right <= r.live_width &&
                      s.bottom <= r.live_height;
  if (!inside) s = {0, 0, r.live_width, r.live_height};
  if (r.still) {
    s.left = Scale(s.left, r.width, r.live_width);
    s.right = Scale(s.right, r.width, r.live_width);
    s.top = Scale(s.top, r.height, r.live_height);
    s.bottom = Scale(s.bottom, r.height, r.live_height);
  }
  g.left = std::clamp(s.left, 0, r.width);
  g.right = std::clamp(s.right, 0, r.width);
  g.top = std::clamp(s.top, 0, r.height);
  g.bottom = std::clamp(s.bottom, 0, r.height);
  return g;
}

}   // namespace zv::live
