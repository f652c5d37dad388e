// The ROI page's geometry: the image drawn scaled and centred on the canvas, the camera's auto
// rectangle mapped onto it (mirrored under flipped video), the hit test of its edges, and the
// rectangles that a drag or an arrow key makes, always confined to the image.
#pragma once

namespace zv::filter {

struct RoiRect {
  int left, top, right, bottom;
};
struct RoiPoint {
  int x, y;
};

enum RoiDragMode : int {
  kRoiDragNone = 0,
  kRoiDragTop = 1,
  kRoiDragRight = 2,
  kRoiDragBottom = 3,
  kRoiDragLeft = 4,
  kRoiDragMove = 5,
  kRoiDragDraw = 6,
};

// The mapping between image pixels and canvas pixels.
struct RoiView {
  int width = 0, height = 0;     // the image (W by H)
  double scale = 1.0;            // s: canvas pixels per image pixel
  RoiRect display{0, 0, 0, 0};   // D: where the image is drawn on the canvas
  bool hflip = false, vflip = false;
};

// Fits a W by H image into a cw by ch canvas: reduced to fit, never enlarged, centred.
RoiView MakeRoiView(int width, int height, int canvasWidth, int canvasHeight);

// The camera's rectangle (image coordinates) in canvas pixels, mirrored inside D under a flip.
RoiRect RoiDisplayRect(const RoiView& view, const RoiRect& camera);

// Which part of the displayed rectangle `shown` lies under the point (tolerance 2 pixels):
// an edge, inside it (move), elsewhere inside the image (draw), or outside (none).
RoiDragMode RoiHitTest(const RoiView& view, const RoiRect& shown, RoiPoint p);

// The rectangle a drag in `mode`, begun at `start` on the camera's rectangle `begin`, gives with the
// mouse at `p`. False when nothing is to be written (no drag, a click without moving in draw mode, or
// an empty result).
bool RoiDragTo(const RoiView& view, RoiDragMode mode, RoiPoint start, const RoiRect& begin, RoiPoint p, RoiRect* out);

// The rectangle moved by one step (dx, dy) of image pixels as seen on the screen, kept inside the
// image with its size.
RoiRect RoiNudge(const RoiView& view, const RoiRect& current, int dx, int dy);

}   // namespace zv::filter
