// Picture blocks for the library's tests, made from malloc as the library's own blocks are.
#pragma once

#include <cstdlib>

#include "platform/pictio/picture_block.h"

// A zeroed BI_RGB block; table depths get a grey ramp. Free with std::free.
inline DibInfoHeader* NewTestBlock(int width, int height, int bits) {
  DibInfoHeader h{};
  h.biSize = kDibInfoHeaderSize;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<uint16_t>(bits);
  h.biClrUsed = dib_entries_for_depth(static_cast<unsigned>(bits));
  auto* dib = static_cast<DibInfoHeader*>(std::calloc(1, dib_total_size(&h)));
  if (!dib) return nullptr;
  *dib = h;
  DibRgbQuad* table = dib_colors(dib);
  for (unsigned i = 0; i < h.biClrUsed; ++i) {
    const auto v = static_cast<uint8_t>(i * 255 / (h.biClrUsed - 1));
    table[i] = {v, v, v, 0};
  }
  return dib;
}
