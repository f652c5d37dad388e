// The zoom at which a new picture first shows: the largest step of a short ladder (1/4 to 1) at which
// the picture fits the space a maximised image window gets, or, allowing a near fit, the smallest
// step at which it just overfills it. Portable arithmetic, tested natively.
#pragma once

#include <cstdint>

namespace zv::fitzoom {

struct Fraction {
  int32_t num = 1;
  int32_t den = 1;
  bool operator==(const Fraction& o) const { return num == o.num && den == o.den; }
};

// space_w x space_h is the MDI client's window size (0 or less: unknown, the caller passes the
// maximised-window size instead); caption_h the caption height taken off the height; image_w x
// image_h the picture. allow_near lets the picture come out slightly larger than the space.
Fraction compute(int32_t space_w, int32_t space_h, int32_t caption_h, int32_t image_w, int32_t image_h,
                 bool allow_near);

}   // namespace zv::fitzoom
