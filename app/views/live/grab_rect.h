// The rectangle a live grab keeps: the view's selection rounded to whole pixels when it lies inside
// the live image, scaled to the still's size for a still, clamped to the grabbed size.
#pragma once

namespace zv::live {

struct GrabRect {
  int left, top, right, bottom;
  bool Empty() const { return left >= right || top >= bottom; }
};

struct GrabRequest {
  int width, height;             // the grabbed picture (live image or still)
  int live_width, live_height;   // the live image the selection is drawn on
  bool still;                    // scale the selection from the live image to the still
  bool use_selection;            // a selection exists and cropping is asked for (capture mode 0)
  double sel_left, sel_top, sel_right, sel_bottom;
};

// The crop rectangle in pixels of the grabbed picture; an empty result means nothing to grab.
GrabRect ComputeGrabRect(const GrabRequest& r);

}   // namespace zv::live
