// Exact quarter and half turns, and the per-pixel rotation and scaling samplers with their cubic
// weight and the lookup palette that turns an interpolated colour back into a colour-table index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/image/core/dib.h"

// The colours of a 1-, 4- or 8-bit image's table for nearest-index lookups: the image's own entries
// (at most 2, 16 or 256 by depth); unused slots are black.
//
// `nearest` gives the index of the entry-by-entry search (the first of the closest entries) through
// cells of 8 x 8 x 8 colours: each cell, the first time a colour in it is looked up, gets the entries
// that can be closest to some colour of the cell (those no farther from the cell than the least of
// the entries' farthest distances from it), in index order. A cell with one such entry answers at
// once, any other searches its few. Copies share the cells (filling them is safe from several threads
// at once), so a copy costs no more than the entries; without room for the cells every lookup
// searches the whole table.
struct LookupPalette {
  LookupPalette() { reset_cache(); }
  unsigned count = 0;
  DibRgbQuad entries[256] = {};
  unsigned nearest(uint8_t red, uint8_t green, uint8_t blue) const;
  // `nearest` of n packed colours (blue | green << 8 | red << 16), each index a byte.
  void nearest_many(const uint32_t* bgr, int n, uint8_t* out) const;
  // `nearest` of all 512 colours of one cell (red >> 3 << 10 | green >> 3 << 5 | blue >> 3), the
  // colour (red & 7) << 6 | (green & 7) << 3 | (blue & 7) at that place of `out`; true when they are
  // all one index (then only out[0] is written).
  bool nearest_cell(unsigned cell, uint8_t* out) const;
  void reset_cache();   // after changing the entries

 private:
  struct Cells;
  std::shared_ptr<Cells> cells_;
  int32_t red_[256], green_[256], blue_[256];   // the entries' channels side by side, for the search
  unsigned search(uint8_t red, uint8_t green, uint8_t blue) const;
  unsigned nearest_in(Cells* cells, uint8_t red, uint8_t green, uint8_t blue) const;
  uint32_t fill_cell(Cells& cells, unsigned cell) const;
  void cell_answers(const uint32_t* found, unsigned k, unsigned cell, uint8_t* out) const;
};

// Fills `out` from the image's table; false (and nothing to look up) for depths other than 1, 4, 8.
bool pd_lookup_palette(const PackedDib* dib, LookupPalette* out);

// Cubic convolution kernel with parameter -1: 1 - 2a^2 + a^3 below 1, 4 - 8a + 5a^2 - a^3 below 2, else 0.
float pd_cubic_weight(float distance);

// Quarter turn clockwise, half turn, quarter turn counter-clockwise, without resampling, at 1, 4, 8 and
// 24 bits. 1 with the image replaced; 0 with the pointer unchanged for a null address or image, another
// depth or a failed allocation.
int pd_rotate_90(PackedDib** dib);
int pd_rotate_180(PackedDib** dib);
int pd_rotate_270(PackedDib** dib);

// One destination pixel (x, y; y counts stored rows from the bottom) of a clockwise rotation by the
// angle whose cosine and sine are given, centred on both images: mode 0 bilinear, any other bicubic.
// Writes nothing where the source position lies outside the source.
void pd_rotate_sample(float cosine, float sine, const LookupPalette* palette, const PackedDib* src, int x, int y,
                      int mode, const uint8_t* src_bits, int src_height, int src_width, size_t src_stride,
                      uint8_t* dst_bits, int dst_height, int dst_width, size_t dst_stride);

// One destination pixel (x, y) of a resize from source position (sx, sy) with truncations (isx, isy):
// mode 1 bilinear, 2 bicubic, any other value writes nothing.
void pd_scale_sample(float sx, float sy, int isx, int isy, int x, int y, const uint8_t* src_bits, int src_height,
                     int src_width, size_t src_stride, uint8_t* dst_bits, size_t dst_stride,
                     const LookupPalette* palette, const PackedDib* src, int mode);
