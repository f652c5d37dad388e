/*
 * Works out what a pointer drag does to a selection rectangle or a calibration line, using only
 * the arguments and keeping no state between calls. HitTestSelection turns a point into a handle
 * code; that code picks the cursor in GetHandleCursor and tells the two resize functions, through
 * the Moves helpers and MoveEdges, which edges follow the pointer. Free resizing can change the
 * caller's handle code, so the changed code has to be passed to the next call of the same drag.
 * RoundedSelection finally turns the float rectangle into whole pixels.
 */
#include "app/views/edit/core/selection_edit.h"

#include <algorithm>
#include <utility>

namespace zv::edit {

namespace {
constexpr float kMinWidth = 48, kMinHeight = 32;

// The right and bottom bounds are excluded, so a handle box around 100 with half-size 5 accepts 95
// to 104.
bool In(int x, int y, int l, int t, int r, int b) {
  return x >= l && x < r && y >= t && y < b;
}
bool MovesLeft(int h) {
  return h == 1 || h == 7 || h == 8;
}
bool MovesRight(int h) {
  return h == 3 || h == 4 || h == 5;
}
bool MovesTop(int h) {
  return h == 1 || h == 2 || h == 3;
}
bool MovesBottom(int h) {
  return h == 5 || h == 6 || h == 7;
}

// Here h is the frame height, not a handle. Each edge is clamped on its own, so opposite edges may
// cross; the callers put that right afterwards. They also check for a positive frame first,
// because std::clamp needs ordered bounds.
void MoveEdges(float dx, float dy, int handle, SelectionF& r, float w, float h) {
  if (MovesLeft(handle)) r.left = std::clamp(r.left + dx, 0.0f, w);
  if (MovesRight(handle)) r.right = std::clamp(r.right + dx, 0.0f, w);
  if (MovesTop(handle)) r.top = std::clamp(r.top + dy, 0.0f, h);
  if (MovesBottom(handle)) r.bottom = std::clamp(r.bottom + dy, 0.0f, h);
}

int MirrorHorizontally(int h) {
  switch (h) {
    case 1: return 3;
    case 3: return 1;
    case 7: return 5;
    case 5: return 7;
    case 4: return 8;
    case 8: return 4;
    default: return h;
  }
}
int MirrorVertically(int h) {
  switch (h) {
    case 1: return 7;
    case 7: return 1;
    case 3: return 5;
    case 5: return 3;
    case 2: return 6;
    case 6: return 2;
    default: return h;
  }
}
}   // namespace

int HitTestSelection(int x, int y, const IRect& sel, const IRect& image, int h) {
  const int mx = sel.left + (sel.right - sel.left) / 2;
  const int my = sel.top + (sel.bottom - sel.top) / 2;
  const int points[8][2] = {{sel.left, sel.top},     {mx, sel.top},    {sel.right, sel.top},   {sel.right, my},
                            {sel.right, sel.bottom}, {mx, sel.bottom}, {sel.left, sel.bottom}, {sel.left, my}};
  // The array follows the handle codes, so index + 1 is the code. Where the boxes of a small
  // selection overlap, the lowest code wins.
  for (int i = 0; i < 8; ++i)
    if (In(x, y, points[i][0] - h, points[i][1] - h, points[i][0] + h, points[i][1] + h)) return i + 1;
  // A selection covering the whole image has no room to move, so its interior reports no handle.
  const bool smaller =
      sel.right - sel.left < image.right - image.left || sel.bottom - sel.top < image.bottom - image.top;
  if (smaller && In(x, y, sel.left + 3, sel.top + 3, sel.right - 3, sel.bottom - 3)) return kHandleInside;
  return kHandleNone;
}

int ResizeSelection(float dx, float dy, int& handle, SelectionF& r, float w, float h) {
  // Written as !(w > 0) so that NaN is rejected too, which w <= 0 would let through.
  if (!(w > 0) || !(h > 0)) return 0;
  MoveEdges(dx, dy, handle, r, w, h);
  // The handle has to follow the swap, or the next movement would drag the wrong edge. From
  // 10..110 with handle 1 and dx 150, left becomes 160, the swap gives 110..160 and the handle
  // becomes 3; a vertical crossing then turns 3 into 5.
  if (r.left > r.right) {
    std::swap(r.left, r.right);
    handle = MirrorHorizontally(handle);
  }
  if (r.top > r.bottom) {
    std::swap(r.top, r.bottom);
    handle = MirrorVertically(handle);
  }
  return 1;
}

int ResizeSelectionMin(float dx, float dy, int handle, SelectionF& r, float w, float h) {
  if (!(w > 0) || !(h > 0)) return 0;
  MoveEdges(dx, dy, handle, r, w, h);
  // The dragged edge gives way and the opposite one stays: 100..200 with handle 1 and dx 90 puts
  // left at 190, and the minimum pulls it back to 200 - 48 = 152.
  if (r.right - r.left < kMinWidth) {
    if (MovesLeft(handle)) r.left = r.right - kMinWidth;
    if (MovesRight(handle)) r.right = r.left + kMinWidth;
  }
  if (r.bottom - r.top < kMinHeight) {
    if (MovesTop(handle)) r.top = r.bottom - kMinHeight;
    if (MovesBottom(handle)) r.bottom = r.top + kMinHeight;
  }
  // Near an edge the minimum is kept on the other side, so the rectangle stays inside the frame.
  if (r.left < 0) r.left = 0, r.right = std::max(r.right, std::min(w, kMinWidth));
  // In a frame 30 wide, a right edge pushed to 58 by the minimum returns to 30, and left drops to
  // 0 because 30 - 48 is negative.
  if (r.right > w) r.right = w, r.left = std::min(r.left, std::max(0.0f, w - kMinWidth));
  if (r.top < 0) r.top = 0, r.bottom = std::max(r.bottom, std::min(h, kMinHeight));
  if (r.bottom > h) r.bottom = h, r.top = std::min(r.top, std::max(0.0f, h - kMinHeight));
  return 1;
}

int MoveSelection(float dx, float dy, SelectionF& r, float w, float h) {
  if (!(w > 0) || !(h > 0)) return 0;
  // For a rectangle inside the frame the lower bound is at most 0 and the upper at least 0, so the
  // bounds are ordered and the size is kept.
  dx = std::clamp(dx, -r.left, w - r.right);
  dy = std::clamp(dy, -r.top, h - r.bottom);
  if (dx == 0 && dy == 0) return 0;
  r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
  return 1;
}

IRect RoundedSelection(const SelectionF& sel, int w, int h) {
  const auto round = [](float v, int hi) {
    const float r = v + 0.5f;
    // The comparison with hi below is made in float before the cast, since converting a float
    // beyond the int range is undefined.
    if (!(r > 0)) return 0;   // NaN and negatives
    return r >= static_cast<float>(hi) ? hi : static_cast<int>(r);
  };
  IRect r{round(sel.left, w), round(sel.top, h), round(sel.right, w), round(sel.bottom, h)};
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  return r;
}

HandleCursor GetHandleCursor(int hit) {
  switch (hit) {
    case 0: return HandleCursor::kMove;
    case 1:
    case 5: return HandleCursor::kDiagonalNwSe;
    case 3:
    case 7: return HandleCursor::kDiagonalNeSw;
    case 2:
    case 6: return HandleCursor::kVertical;
    case 4:
    case 8: return HandleCursor::kHorizontal;
    default: return HandleCursor::kNone;
  }
}

void MoveCalibrationLine(int which, double dx, double dy, CalibrationLine& line, double w, double h) {
  if (which == 0) {
    line.x1 = std::clamp(line.x1 + dx, 0.0, w);
    line.y1 = std::clamp(line.y1 + dy, 0.0, h);
    return;
  }
  if (which == 1) {
    line.x2 = std::clamp(line.x2 + dx, 0.0, w);
    line.y2 = std::clamp(line.y2 + dy, 0.0, h);
    return;
  }
  const double min_x = std::min(line.x1, line.x2), max_x = std::max(line.x1, line.x2);
  const double min_y = std::min(line.y1, line.y2), max_y = std::max(line.y1, line.y2);
  // Both ends get the same limited shift, which keeps length and slope: x 10..90 moved by 50 in a
  // width of 100 shifts by 10. The std::max keeps the bounds ordered for a line longer than the
  // frame, and the clamps below then cut its ends.
  dx = std::clamp(dx, -min_x, std::max(-min_x, w - max_x));
  dy = std::clamp(dy, -min_y, std::max(-min_y, h - max_y));
  line.x1 = std::clamp(line.x1 + dx, 0.0, w);
  line.x2 = std::clamp(line.x2 + dx, 0.0, w);
  line.y1 = std::clamp(line.y1 + dy, 0.0, h);
  line.y2 = std::clamp(line.y2 + dy, 0.0, h);
}

}   // namespace zv::edit
