// Small images for the filter tests, written as rows from the top of the picture.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "app/image/core/dib.h"

struct DibDeleter {
  void operator()(PackedDib* d) const { dib_free(d); }
};
using DibPtr = std::unique_ptr<PackedDib, DibDeleter>;

// An 8-bit grey image from rows of values, top row first.
inline DibPtr grey8(const std::vector<std::vector<int>>& rows) {
  DibPtr d(dib_create(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 8));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      dib_row(d.get(), static_cast<int>(y))[x] = static_cast<uint8_t>(rows[y][x]);
  return d;
}
inline DibPtr uniform8(int w, int h, int v) {
  return grey8(std::vector<std::vector<int>>(h, std::vector<int>(w, v)));
}

// A 24-bit image with every channel of every pixel from rows of values, top row first.
inline DibPtr grey24(const std::vector<std::vector<int>>& rows) {
  DibPtr d(dib_create(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 24));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      std::memset(dib_row(d.get(), static_cast<int>(y)) + 3 * x, rows[y][x], 3);
  return d;
}
inline DibPtr uniform24(int w, int h, int b, int g, int r) {
  DibPtr d(dib_create(w, h, 24));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = dib_row(d.get(), y) + 3 * x;
      p[0] = static_cast<uint8_t>(b), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(r);
    }
  return d;
}

// An image of pseudo-random bytes from a linear congruential generator; `seed` carries its state on.
inline DibPtr noise(int w, int h, int bits, uint32_t& seed) {
  DibPtr d(dib_create(w, h, static_cast<uint16_t>(bits)));
  const size_t bytes = dib_stride(w, bits) * h;
  for (size_t i = 0; i < bytes; ++i)
    dib_bits(d.get())[i] = static_cast<uint8_t>(((seed = seed * 1103515245u + 12345u) >> 16) % 256);
  return d;
}

// Rows of an 8-bit image (or one channel of a 24-bit image), top row first.
inline std::vector<std::vector<int>> values(const PackedDib* d, int channel = 0) {
  const int bpp = d->biBitCount / 8;
  std::vector<std::vector<int>> out(d->biHeight, std::vector<int>(d->biWidth));
  for (int y = 0; y < d->biHeight; ++y)
    for (int x = 0; x < d->biWidth; ++x) out[y][x] = dib_row(d, y)[x * bpp + channel];
  return out;
}
inline std::vector<uint8_t> pixels(const PackedDib* d) {
  const size_t bytes = dib_stride(d->biWidth, d->biBitCount) * d->biHeight;
  return std::vector<uint8_t>(dib_bits(d), dib_bits(d) + bytes);
}
