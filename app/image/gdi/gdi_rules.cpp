/*
 * Works on plain numbers and block memory without calling GDI. Three functions turn device or
 * metafile figures into sizes, depths and colour counts; the fourth clips and copies rendered ink
 * into an image.
 */
#include "app/image/gdi/gdi_rules.h"

#include <cmath>

namespace gdi_rules {

int32_t metafile_pixels(int32_t extent, bool metric_extent, int32_t dots_per_inch) {
  if (!metric_extent) return extent;
  // An extent of 1000 at 96 dots per inch is 37.8 pixels; adding 0.5 gives 38.3, which truncates
  // to 38.
  const double pixels = std::trunc(extent * 0.01 / 25.4 * dots_per_inch + 0.5);
  // A metafile's extent is the sender's word: one beyond what an int holds makes no picture.
  return pixels >= -2147483648.0 && pixels <= 2147483647.0 ? static_cast<int32_t>(pixels) : 0;
}

uint16_t depth_for_device_bits(int32_t planes_times_bits) {
  if (planes_times_bits <= 1) return 1;
  if (planes_times_bits <= 4) return 4;
  if (planes_times_bits <= 8) return 8;
  return 24;
}

uint32_t device_colors(int32_t planes, int32_t bits_per_pixel) {
  // Shifting a 32-bit value by 32 is undefined in C++; the modulo turns 32 into 0, so the result
  // is 1.
  const uint32_t shift = static_cast<uint32_t>(planes * bits_per_pixel) % 32u;
  return uint32_t{1} << shift;
}

void copy_glyphs(PackedDib* target, const GlyphRows& glyphs, int32_t x, int32_t y, uint32_t colorref, bool invert) {
  DibLayout layout{};
  if (target == nullptr || glyphs.bits == nullptr || !dib_layout(target, &layout) || layout.bits != 24) return;
  // 64-bit positions keep an extreme x or y from overflowing before the clipping below rejects it.
  // Width 3 at x = 1 starts at column 0.
  const int64_t left = int64_t{x} - glyphs.width / 2;
  const int64_t bottom = int64_t{y} - glyphs.height / 2;
  const uint8_t blue = static_cast<uint8_t>(colorref >> 16);
  const uint8_t green = static_cast<uint8_t>(colorref >> 8);
  const uint8_t red = static_cast<uint8_t>(colorref);
  for (int32_t r = 0; r < glyphs.height; ++r) {
    const int64_t ty = bottom + r;
    if (ty < 0 || ty >= layout.height) continue;
    const uint8_t* src = glyphs.bits + glyphs.stride * static_cast<size_t>(r);
    uint8_t* dst = layout.pixels + layout.stride * static_cast<size_t>(ty);
    for (int32_t c = 0; c < glyphs.width; ++c) {
      const int64_t tx = left + c;
      if (tx < 0 || tx >= layout.width) continue;
      const uint8_t* s = src + 3 * c;
      if (s[0] != 255 && s[1] != 255 && s[2] != 255) continue;
      uint8_t* d = dst + 3 * tx;
      if (invert) {
        d[0] ^= 0xFF, d[1] ^= 0xFF, d[2] ^= 0xFF;
      } else {
        d[0] = blue, d[1] = green, d[2] = red;
      }
    }
  }
}

}   // namespace gdi_rules
