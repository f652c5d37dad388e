/*
 * Converts between image pixels and canvas pixels for the region rectangle. MakeRoiView fixes
 * scale and placement, RoiDisplayRect maps the rectangle to the canvas, and RoiHitTest names the
 * part under the mouse. RoiDragTo takes that mode and turns the mouse movement back into image
 * pixels. Flips are applied in both directions, so edges are named as seen on screen while the
 * results stay in image coordinates.
 */
#include "driver/filter/page_rules/roi_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zv::filter {

namespace {

int Trunc(double v) {
  return static_cast<int>(std::trunc(v));
}

bool Inside(const RoiRect& r, RoiPoint p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Shifts a rectangle back inside [0, W - 1] by [0, H - 1]; `keepSize` moves the opposite edge along.
void Confine(const RoiView& v, RoiRect* r, bool keepSize) {
  // With keepSize, left -5 and right 20 become 0 and 25; without it the right edge stays at 20.
  if (r->left < 0) {
    if (keepSize) r->right -= r->left;
    r->left = 0;
  }
  if (r->top < 0) {
    if (keepSize) r->bottom -= r->top;
    r->top = 0;
  }
  // The largest edge value is width - 1: for a width of 100, a right edge of 105 moves back by 6
  // to 99.
  if (r->right >= v.width) {
    if (keepSize) r->left -= r->right - (v.width - 1);
    r->right = v.width - 1;
  }
  if (r->bottom >= v.height) {
    if (keepSize) r->top -= r->bottom - (v.height - 1);
    r->bottom = v.height - 1;
  }
  // A rectangle larger than the image cannot keep its size: it is cut at the near border too.
  r->left = std::max(r->left, 0);
  r->top = std::max(r->top, 0);
}

}   // namespace

RoiView MakeRoiView(int width, int height, int cw, int ch) {
  RoiView v;
  v.width = std::max(width, 0);
  v.height = std::max(height, 0);
  // When the image fits both ways, the scale keeps its default of 1. A 2000 by 1000 image on a
  // 1000 by 800 canvas gets min(0.5, 0.8) = 0.5 and is drawn from (0, 150) to (1000, 650).
  if (v.width > 0 && v.height > 0 && (cw < v.width || ch < v.height))
    v.scale = std::min(static_cast<double>(cw) / v.width, static_cast<double>(ch) / v.height);
  const double w = v.width * v.scale, h = v.height * v.scale;
  v.display.left = Trunc((cw - w) * 0.5);
  v.display.right = Trunc(v.display.left + w);
  v.display.top = Trunc((ch - h) * 0.5);
  v.display.bottom = Trunc(v.display.top + h);
  return v;
}

RoiRect RoiDisplayRect(const RoiView& v, const RoiRect& c) {
  RoiRect r{Trunc(c.left * v.scale), Trunc(c.top * v.scale), Trunc(c.right * v.scale), Trunc(c.bottom * v.scale)};
  const int dw = v.display.right - v.display.left, dh = v.display.bottom - v.display.top;
  // Mirroring exchanges the edges, so each new one comes from its opposite and the order is kept.
  // With a drawn height of 500, 100 to 200 becomes 300 to 400.
  if (v.vflip) {
    const int top = dh - r.bottom, bottom = dh - r.top;
    r.top = top, r.bottom = bottom;
  }
  if (v.hflip) {
    const int left = dw - r.right, right = dw - r.left;
    r.left = left, r.right = right;
  }
  r.left += v.display.left, r.right += v.display.left;
  r.top += v.display.top, r.bottom += v.display.top;
  return r;
}

// Edges are tested before the inside, as their tolerance reaches into it. Top and bottom come
// first, so a corner counts as one of them.
RoiDragMode RoiHitTest(const RoiView& v, const RoiRect& r, RoiPoint p) {
  constexpr int kTolerance = 2;
  if (p.x >= r.left && p.x <= r.right) {
    if (std::abs(p.y - r.top) <= kTolerance) return kRoiDragTop;
    if (std::abs(p.y - r.bottom) <= kTolerance) return kRoiDragBottom;
  }
  if (p.y >= r.top && p.y <= r.bottom) {
    if (std::abs(p.x - r.left) <= kTolerance) return kRoiDragLeft;
    if (std::abs(p.x - r.right) <= kTolerance) return kRoiDragRight;
  }
  if (Inside(r, p)) return kRoiDragMove;
  if (Inside(v.display, p)) return kRoiDragDraw;
  return kRoiDragNone;
}

bool RoiDragTo(const RoiView& v, RoiDragMode mode, RoiPoint start, const RoiRect& begin, RoiPoint p, RoiRect* out) {
  // The scale is a divisor below; a canvas without width or height makes it 0.
  if (v.width <= 0 || v.height <= 0 || v.scale <= 0) return false;
  // std::clamp needs its upper bound not below the lower one, which the inner max ensures.
  p.x = std::clamp(p.x, v.display.left, std::max(v.display.left, v.display.right));
  p.y = std::clamp(p.y, v.display.top, std::max(v.display.top, v.display.bottom));
  // Measured from the start of the drag and applied to begin, so truncation does not add up over
  // successive mouse moves.
  const int dx = Trunc((p.x - start.x) / v.scale), dy = Trunc((p.y - start.y) / v.scale);
  RoiRect r = begin;
  switch (mode) {
    // Under a vertical flip the edge seen on top is the image's bottom, and moving down the screen
    // lowers image y.
    case kRoiDragTop: (v.vflip ? r.bottom -= dy : r.top += dy); break;
    case kRoiDragBottom: (v.vflip ? r.top -= dy : r.bottom += dy); break;
    case kRoiDragRight: (v.hflip ? r.left -= dx : r.right += dx); break;
    case kRoiDragLeft: (v.hflip ? r.right -= dx : r.left += dx); break;
    case kRoiDragMove: {
      const int mx = v.hflip ? -dx : dx, my = v.vflip ? -dy : dy;
      r.left += mx, r.right += mx, r.top += my, r.bottom += my;
      break;
    }
    case kRoiDragDraw: {
      if (p.x == start.x && p.y == start.y) return false;
      auto imageX = [&](int x) {
        const int ix = Trunc((x - v.display.left) / v.scale);
        // Under a flip the display's left border gives the full width, which Confine cuts to width
        // - 1.
        return v.hflip ? v.width - ix : ix;
      };
      auto imageY = [&](int y) {
        const int iy = Trunc((y - v.display.top) / v.scale);
        return v.vflip ? v.height - iy : iy;
      };
      r = {imageX(start.x), imageY(start.y), imageX(p.x), imageY(p.y)};
      break;
    }
    default: return false;
  }
  // An edge dragged past its opposite, or a rectangle drawn up or to the left, is put in order
  // before Confine, which treats left and top as the near edges.
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  Confine(v, &r, mode == kRoiDragMove);
  if (r.right <= r.left || r.bottom <= r.top) return false;
  *out = r;
  return true;
}

RoiRect RoiNudge(const RoiView& v, const RoiRect& current, int dx, int dy) {
  RoiRect r = current;
  if (dx) {
    const int d = v.hflip ? -dx : dx;
    r.left += d, r.right += d;
  }
  if (dy) {
    const int d = v.vflip ? -dy : dy;
    r.top += d, r.bottom += d;
  }
  // A step beyond the border is undone by the shift back, so the rectangle stays put with its size
  // intact.
  Confine(v, &r, true);
  return r;
}

}   // namespace zv::filter
