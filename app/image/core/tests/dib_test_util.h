// Small images for the pixel-operation tests, written top row first.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "app/image/core/dib.h"

// Builds bitmaps from flat lists of pixel values and reads them back in the same order, so a test
// can compare input with output. The builders return a raw pointer the caller must free, which
// DibPtr does on leaving scope. set_index and index_at must agree on how pixels are packed.
struct DibDeleter {
  void operator()(PackedDib* dib) const { dib_free(dib); }
};
using DibPtr = std::unique_ptr<PackedDib, DibDeleter>;

// A 24-bit image from 0xRRGGBB values, top row first.
inline PackedDib* make_rgb(int w, int h, const std::vector<uint32_t>& rgb) {
  PackedDib* dib = dib_create(w, h, 24);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = dib_row(dib, y);
    for (int x = 0; x < w; ++x) {
      const uint32_t c = rgb[static_cast<size_t>(y * w + x)];
      // Bytes lie blue, green, red: 0x112233 is stored as 33 22 11.
      row[3 * x] = static_cast<uint8_t>(c);
      row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
    }
  }
  return dib;
}

inline uint32_t rgb_at(const PackedDib* dib, int x, int y) {
  const uint8_t* p = dib_row(dib, y) + 3 * x;
  return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

inline unsigned index_at(const PackedDib* dib, int x, int y) {
  const uint8_t* row = dib_row(dib, y);
  switch (dib->biBitCount) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (x & 1) ? row[x >> 1] & 15u : row[x >> 1] >> 4;
    default: return row[x];
  }
}

inline void set_index(PackedDib* dib, int x, int y, unsigned v) {
  uint8_t* row = dib_row(dib, y);
  switch (dib->biBitCount) {
    case 1: {
      const uint8_t mask = static_cast<uint8_t>(0x80u >> (x & 7));
      row[x >> 3] = static_cast<uint8_t>(v ? row[x >> 3] | mask : row[x >> 3] & ~mask);
      break;
    }
    case 4:
      // Keeps the neighbour's half: 5 at x = 3 turns 0xA7 into 0xA5. v must be below 16, or at odd
      // x it spills into the left pixel.
      row[x >> 1] = static_cast<uint8_t>((x & 1) ? (row[x >> 1] & 0xf0u) | v : (row[x >> 1] & 0x0fu) | v << 4);
      break;
    default: row[x] = static_cast<uint8_t>(v);
  }
}

// A 1-, 4- or 8-bit image (grey ramp table) from indices, top row first.
inline PackedDib* make_indexed(uint16_t bits, int w, int h, const std::vector<unsigned>& indices) {
  PackedDib* dib = dib_create(w, h, bits, true);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) set_index(dib, x, y, indices[static_cast<size_t>(y * w + x)]);
  return dib;
}

// Every pixel value, top row first: 0xRRGGBB at 24 bits, the index otherwise.
inline std::vector<uint32_t> pixels_of(const PackedDib* dib) {
  std::vector<uint32_t> out;
  // Row by row, matching the y * w + x order the builders read.
  for (int y = 0; y < dib->biHeight; ++y)
    for (int x = 0; x < dib->biWidth; ++x)
      out.push_back(dib->biBitCount == 24 ? rgb_at(dib, x, y) : index_at(dib, x, y));
  return out;
}
