// Whole-pixel maps of the picture (crops, quarter turns, flips) and their effect on the shapes: a
// shape keeps lying on the same image points when the picture is turned or mirrored under it.
#pragma once

#include <cstdint>

#include "app/layers/core/geometry.h"

namespace zv::layers {

class CLayerSet;
class Shape;

// x' = xx * x + xy * y + tx, y' = yx * x + yy * y + ty, the matrix entries -1, 0 or 1 (a turn or mirror
// by quarter turns) so that every map has an exact inverse in whole pixels.
struct PixelMap {
  int32_t xx = 1, xy = 0, yx = 0, yy = 1, tx = 0, ty = 0;

  Pt Apply(Pt p) const { return {xx * p.x + xy * p.y + tx, yx * p.x + yy * p.y + ty}; }
  bool IsIdentity() const { return xx == 1 && xy == 0 && yx == 0 && yy == 1 && tx == 0 && ty == 0; }
  // The map turns x and y into each other (a quarter turn).
  bool SwapsAxes() const { return xx == 0; }
  bool operator==(const PixelMap& o) const {
    return xx == o.xx && xy == o.xy && yx == o.yx && yy == o.yy && tx == o.tx && ty == o.ty;
  }

  // The picture loses its left columns and top rows.
  static PixelMap Translate(int32_t dx, int32_t dy);
  // A picture of width x height pixels turned clockwise by quarter turns (1, 2 or 3; others: identity).
  static PixelMap Turn(int32_t quarters, int32_t width, int32_t height);
  static PixelMap MirrorX(int32_t width);    // left to right
  static PixelMap MirrorY(int32_t height);   // top to bottom
};

// after(before(p))
PixelMap Compose(const PixelMap& after, const PixelMap& before);
PixelMap Inverse(const PixelMap& m);

// Moves every point of the shape through the map; rectangles stay normalised, a vertical line of a
// quarter turn becomes a horizontal one, texts and scale bars keep their size around the moved centre.
void MapShape(Shape& shape, const PixelMap& m);
// Every shape of the set (event 23 once, nothing for the identity or an empty set).
void MapAllShapes(CLayerSet& set, const PixelMap& m);

}   // namespace zv::layers
