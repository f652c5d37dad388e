/*
 * Reduces an image to one brightness byte per pixel and turns pairs of those bytes into strip
 * vertices. SampleSurface has to fill the samples first, because the vertices divide by their
 * width, height and level count. The turning drag keeps its own state and touches no samples.
 */
#include "app/adjust/core/surface_model.h"

namespace {
uint8_t Lum(int r, int g, int b) {
  return static_cast<uint8_t>(0.3 * r + 0.59 * g + 0.11 * b);
}
}   // namespace

bool SampleSurface(const PackedDib* image, SurfaceSamples* out) {
  DibLayout lay;
  if (image == nullptr || out == nullptr || !dib_layout(image, &lay)) return false;
  out->width = lay.width;
  out->height = lay.height;
  const unsigned colours = lay.bits <= 8 ? lay.colors : 0;
  out->levels = colours == 0 ? 256 : static_cast<int>(colours > 256 ? 256 : colours);
  out->column.assign(static_cast<size_t>(lay.width), std::vector<uint8_t>(static_cast<size_t>(lay.height), 0));
  for (int y = 0; y < lay.height; ++y) {
    const uint8_t* row = lay.pixels + static_cast<size_t>(y) * lay.stride;
    for (int x = 0; x < lay.width; ++x) {
      uint8_t v = 0;
      if (lay.bits == 24) {
        const uint8_t* p = row + x * 3;
        v = Lum(p[2], p[1], p[0]);
      } else if (lay.bits == 8 || lay.bits == 4 || lay.bits == 1) {
        unsigned index;
        if (lay.bits == 8)
          index = row[x];
        else if (lay.bits == 4)
          index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
        else
          index = (row[x / 8] >> (7 - x % 8)) & 1;
        // An index past the table takes the last entry; with an empty table the brightness becomes
        // 0 below.
        if (index >= lay.colors) index = lay.colors ? lay.colors - 1 : 0;
        const uint8_t* e = lay.table + index * lay.entry_size;
        const uint8_t l = lay.colors ? Lum(e[2], e[1], e[0]) : 0;
        // Shallow palettes are scaled to their own level range: with 16 colours, luminance 100
        // becomes 100 * 15 / 255 = 5.
        v = lay.bits == 8 ? l : static_cast<uint8_t>(l * (static_cast<int>(lay.colors) - 1) / 255);
      }
      out->column[static_cast<size_t>(x)][static_cast<size_t>(y)] = v;
    }
  }
  return true;
}

// Reads rows r and r + 1, so r must stay below height - 1.
void SurfaceStripVertices(const SurfaceSamples& s, int c, int r, float scale, float offset, SurfaceVertex out[2]) {
  const int hw = s.width / 2, hh = s.height / 2;
  for (int k = 0; k < 2; ++k) {
    const uint8_t v = s.column[static_cast<size_t>(c)][static_cast<size_t>(r + k)];
    out[k].level = v;
    out[k].x = static_cast<float>(c - hw) / static_cast<float>(s.width);
    out[k].y = static_cast<float>(v) * scale / static_cast<float>(s.levels) + offset;
    out[k].z = static_cast<float>(r + k - hh) / static_cast<float>(s.height);
  }
}

bool SurfaceTurn::Move(int x, int y) {
  if (!dragging) return false;
  // The last point moves along with each step, so a drag adds up small differences instead of
  // counting from the press again.
  about_y += (last_x - x) / 5.0;
  about_x += (last_y - y) / 5.0;
  last_x = x, last_y = y;
  return true;
}
