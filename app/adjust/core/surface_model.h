// The 3-D surface's data: one brightness byte per pixel (kept per column, row 0 the bottom row),
// the number of table levels, the two-colour table, the vertex positions and the drag that turns it.
#pragma once

#include <cstdint>
#include <vector>

#include "app/image/core/dib.h"

struct SurfaceSamples {
  int width = 0, height = 0;
  int levels = 256;                           // table levels: the colour count, or 256
  std::vector<std::vector<uint8_t>> column;   // column[x][row]
  // Whether there is at least one pair of rows and one column pair to draw.
  bool Drawable() const { return width / 2 > 0 && height / 2 > 0; }
};

// Samples an image of 1, 4, 8 or 24 bits (luminance 0.3 R + 0.59 G + 0.11 B, truncated; palette
// depths below 8 scaled by (colours - 1) / 255). Other depths keep the size with zero samples; false
// when the block is no image.
bool SampleSurface(const PackedDib* image, SurfaceSamples* out);

struct SurfaceVertex {
  float x, y, z;
  uint8_t level;
};
// The two vertices column c contributes to the strip between rows r and r + 1.
void SurfaceStripVertices(const SurfaceSamples& s, int c, int r, float scale, float offset, SurfaceVertex out[2]);

// The turn and its drag: a move from the last point to (x, y) turns the surface by (last - new) / 5
// degrees about y (horizontal) and about x (vertical).
struct SurfaceTurn {
  double about_x = -66.8, about_y = -303.3;
  bool dragging = false;
  int last_x = 0, last_y = 0;
  void Press(int x, int y) { dragging = true, last_x = x, last_y = y; }
  bool Move(int x, int y);   // true when it turned
  void Release() { dragging = false; }
};
