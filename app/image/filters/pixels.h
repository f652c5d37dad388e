// Shared helpers of the neighbourhood and histogram operations: a plain view of a block's pixel rows
// and colour table, and scratch buffers that report allocation failure instead of throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "app/image/core/dib.h"

namespace zv::filters {

struct PixelRows {
  uint8_t* bits = nullptr;   // memory row 0 is the bottom row of the picture
  int width = 0;
  int height = 0;
  int bit_count = 0;
  size_t stride = 0;
  bool info = true;   // info header (RGBQUAD table) or core header (RGBTRIPLE table)
  const uint8_t* table = nullptr;
  unsigned table_entries = 0;

  uint8_t* row(int r) const { return bits + stride * static_cast<size_t>(r); }
  size_t bytes() const { return stride * static_cast<size_t>(height); }
  int bytes_per_pixel() const { return bit_count / 8; }
  // Blue, green and red of colour-table entry i; black for an index beyond the table.
  void entry(unsigned i, uint8_t& b, uint8_t& g, uint8_t& r) const {
    if (i >= table_entries) {
      b = g = r = 0;
      return;
    }
    const uint8_t* e = table + i * (info ? 4 : 3);
    b = e[0];
    g = e[1];
    r = e[2];
  }
  // Index of pixel c of memory row r at 1, 4 or 8 bits.
  unsigned index(int c, int r) const {
    const uint8_t* p = row(r);
    switch (bit_count) {
      case 1: return (p[c >> 3] >> (7 - (c & 7))) & 1;
      case 4: return (c & 1) ? (p[c >> 1] & 0x0f) : (p[c >> 1] >> 4);
      default: return p[c];
    }
  }
  void set_index(int c, int r, unsigned v) const {
    uint8_t* p = row(r);
    switch (bit_count) {
      case 1: {
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (c & 7));
        p[c >> 3] = static_cast<uint8_t>(v ? (p[c >> 3] | mask) : (p[c >> 3] & ~mask));
        break;
      }
      case 4:
        if (c & 1)
          p[c >> 1] = static_cast<uint8_t>((p[c >> 1] & 0xf0) | (v & 0x0f));
        else
          p[c >> 1] = static_cast<uint8_t>((p[c >> 1] & 0x0f) | ((v & 0x0f) << 4));
        break;
      default: p[c] = static_cast<uint8_t>(v);
    }
  }
};

// The view of a block; width, height or stride 0 when the header describes no addressable rows.
inline PixelRows pixel_rows(PackedDib* dib) {
  PixelRows v;
  v.info = dib->biSize == kDibInfoHeaderSize;
  v.width = dib_width(dib);
  v.height = dib_height(dib);
  v.bit_count = dib_bit_count(dib);
  if (v.width < 0) v.width = 0;
  if (v.height < 0) v.height = 0;
  v.stride = dib_stride(v.width, v.bit_count);
  v.bits = dib_bits(dib);
  v.table = reinterpret_cast<const uint8_t*>(dib) + dib->biSize;
  v.table_entries = v.bit_count <= 8 ? dib_num_colors(dib) : 0;
  return v;
}

// A byte buffer that is null when the allocation failed.
using Scratch = std::unique_ptr<uint8_t[]>;
inline Scratch scratch(size_t bytes) {
  return Scratch(new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes]);
}
inline Scratch scratch_copy(const uint8_t* src, size_t bytes) {
  Scratch s = scratch(bytes);
  if (s) std::memcpy(s.get(), src, bytes);
  return s;
}

inline uint8_t clamp_byte(int64_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}   // namespace zv::filters
