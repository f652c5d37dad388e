// The arithmetic of the GDI conversions, kept apart from GDI so it is tested natively: picture sizes
// of metafiles, the depth a device bitmap is read at, device colour counts, and the copy of rendered
// glyphs into a 24-bit image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/image/core/dib.h"

namespace gdi_rules {

// Pixels of a metafile extent. For the isotropic and anisotropic map modes the extent is in 0.01 mm:
// trunc(extent x 0.01 / 25.4 x dots_per_inch + 0.5); for every other mode it already is pixels. 0
// when the pixels would not fit an int.
int32_t metafile_pixels(int32_t extent, bool metric_extent, int32_t dots_per_inch);

// The depth a device-dependent bitmap of planes x bits per pixel is read at: 1, 4, 8 or 24.
uint16_t depth_for_device_bits(int32_t planes_times_bits);

// 2 to the power of (planes x bits per pixel) with the shift taken modulo 32, as the system palette
// size is counted (1 on a 32-bit display).
uint32_t device_colors(int32_t planes, int32_t bits_per_pixel);

// Rendered text: 24-bit rows as stored (bottom-up), any of whose three bytes at 255 marks ink.
struct GlyphRows {
  const uint8_t* bits;
  size_t stride;
  int32_t width;
  int32_t height;
};

// Copies the ink of the glyphs into a 24-bit image so that they are centred at (x, y) in the stored
// rows: the glyphs' first stored row lands at row y - height / 2, column x - width / 2. Ink pixels
// take the colour (0x00BBGGRR), or with invert have their three bytes XORed with 0xFF. Rows and
// columns outside the image are skipped; images of another depth are left alone.
void copy_glyphs(PackedDib* target, const GlyphRows& glyphs, int32_t x, int32_t y, uint32_t colorref, bool invert);

}   // namespace gdi_rules
