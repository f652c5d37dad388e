// The geometry of the selection rectangle and the calibration line: which handle the pointer is on,
// resizing (free or with a minimum size), moving, each kept inside the frame [0, W] x [0, H].
#pragma once

#include "app/views/edit/core/view_readouts.h"

namespace zv::edit {

// -1 none, 0 inside (move), 1 top-left, 2 top-middle, 3 top-right, 4 right-middle, 5 bottom-right,
// 6 bottom-middle, 7 bottom-left, 8 left-middle.
enum SelectionHandle : int { kHandleNone = -1, kHandleInside = 0 };

struct IRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// sel and image in screen pixels; h the handle half-size (MulDiv(5, dpiY, 96)).
int HitTestSelection(int x, int y, const IRect& sel, const IRect& image, int h);
// Free resizing: an edge dragged past the opposite one swaps with it and handle becomes the mirrored
// handle. 0 when the frame size is not positive.
int ResizeSelection(float dx, float dy, int& handle, SelectionF& r, float frame_w, float frame_h);
// Resizing that keeps at least 48 x 32 and never flips. 0 when the frame size is not positive.
int ResizeSelectionMin(float dx, float dy, int handle, SelectionF& r, float frame_w, float frame_h);
// 1 when the rectangle moved; the movement is limited to the frame.
int MoveSelection(float dx, float dy, SelectionF& r, float frame_w, float frame_h);

// The selection in whole pixels (each coordinate + 0.5, truncated), as the status pane shows it and
// Copy and Crop take it; kept inside the W x H image. Empty (right <= left) when nothing is left.
IRect RoundedSelection(const SelectionF& sel, int frame_w, int frame_h);

// The cursor a selection handle shows: the move cursor inside, the diagonal ones on the corners
// (1 and 5 top-left/bottom-right, 3 and 7 top-right/bottom-left), the vertical one on 2 and 6, the
// horizontal one on 4 and 8; none for any other code.
enum class HandleCursor { kNone, kMove, kDiagonalNwSe, kDiagonalNeSw, kVertical, kHorizontal };
HandleCursor GetHandleCursor(int hit);

struct CalibrationLine {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
// which 0 moves the first end point, 1 the second, 2 or more the whole line.
void MoveCalibrationLine(int which, double dx, double dy, CalibrationLine& line, double frame_w, double frame_h);

}   // namespace zv::edit
