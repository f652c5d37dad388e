// Pixel access at 1, 4, 8 and 24 bits per pixel and the interpolation kernels shared by the samplers
// and the whole-image loops (which call them directly, so no pixel branches on the depth).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/image/geometry/resample.h"

namespace zv_geometry {

template <int Bits>
inline unsigned read_index(const uint8_t* row, int x) {
  if constexpr (Bits == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1u;
  if constexpr (Bits == 4) return (x & 1) ? row[x >> 1] & 0x0fu : row[x >> 1] >> 4;
  if constexpr (Bits == 8) return row[x];
  return 0;
}

template <int Bits>
inline void write_index(uint8_t* row, int x, unsigned v) {
  if constexpr (Bits == 1) {
    const uint8_t mask = static_cast<uint8_t>(0x80u >> (x & 7));
    row[x >> 3] = static_cast<uint8_t>((v & 1u) ? row[x >> 3] | mask : row[x >> 3] & ~mask);
  } else if constexpr (Bits == 4) {
    uint8_t& b = row[x >> 1];
    b = static_cast<uint8_t>((x & 1) ? (b & 0xf0u) | (v & 0x0fu) : (b & 0x0fu) | (v & 0x0fu) << 4);
  } else if constexpr (Bits == 8) {
    row[x] = static_cast<uint8_t>(v);
  }
}

// Copies pixel sx of one row to pixel dx of another.
template <int Bits>
inline void copy_pixel(const uint8_t* src_row, int sx, uint8_t* dst_row, int dx) {
  if constexpr (Bits == 24) {
    std::memcpy(dst_row + 3 * static_cast<size_t>(dx), src_row + 3 * static_cast<size_t>(sx), 3);
  } else {
    write_index<Bits>(dst_row, dx, read_index<Bits>(src_row, sx));
  }
}

// The source a kernel reads: stored rows bottom first, and for table images the palette.
struct SampleSource {
  const uint8_t* bits;
  int width;
  int height;
  size_t stride;
  const LookupPalette* palette;
  const uint8_t* row(int t) const { return bits + stride * static_cast<size_t>(t); }
};

// Limits to 0..255 and truncates. The single-precision weights of a flat neighbourhood can sum to a
// hair below 1 (0.99999994 x 100 = 99.99999): the small lift keeps flat areas at their own value.
inline uint8_t to_byte(float v) {
  return static_cast<uint8_t>(std::min(std::max(v + 1e-3f, 0.0f), 255.0f));
}

// Blue, green, red of pixel (m, t) as floats.
template <int Bits>
inline void fetch(const SampleSource& s, int m, int t, float* bgr) {
  if constexpr (Bits == 24) {
    const uint8_t* p = s.row(t) + 3 * static_cast<size_t>(m);
    bgr[0] = p[0];
    bgr[1] = p[1];
    bgr[2] = p[2];
  } else {
    const DibRgbQuad& e = s.palette->entries[read_index<Bits>(s.row(t), m) & 0xffu];
    bgr[0] = e.rgbBlue;
    bgr[1] = e.rgbGreen;
    bgr[2] = e.rgbRed;
  }
}

template <int Bits>
inline void store(const SampleSource& s, uint8_t* dst_row, int x, const float* bgr) {
  if constexpr (Bits == 24) {
    uint8_t* p = dst_row + 3 * static_cast<size_t>(x);
    p[0] = to_byte(bgr[0]);
    p[1] = to_byte(bgr[1]);
    p[2] = to_byte(bgr[2]);
  } else {
    write_index<Bits>(dst_row, x, s.palette->nearest(to_byte(bgr[2]), to_byte(bgr[1]), to_byte(bgr[0])));
  }
}

// Bilinear from the 2 x 2 neighbourhood at (m, t); a base at the last two columns or rows moves inside,
// and one-pixel sources repeat their only pixel.
template <int Bits>
inline void bilinear(const SampleSource& s, int m, int t, float fx, float fy, uint8_t* dst_row, int x) {
  if (m >= s.width - 2) m = s.width - 2;
  if (m < 0) m = 0;
  if (t >= s.height - 2) t = s.height - 2;
  if (t < 0) t = 0;
  const int m1 = std::min(m + 1, s.width - 1), t1 = std::min(t + 1, s.height - 1);
  const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
  float out[3];
  if constexpr (Bits == 24) {
    const uint8_t* r0 = s.row(t);
    const uint8_t* r1 = s.row(t1);
    const size_t a = 3 * static_cast<size_t>(m), b = 3 * static_cast<size_t>(m1);
    for (int k = 0; k < 3; ++k) out[k] = w00 * r0[a + k] + w10 * r0[b + k] + w01 * r1[a + k] + w11 * r1[b + k];
  } else {
    float p00[3], p10[3], p01[3], p11[3];
    fetch<Bits>(s, m, t, p00);
    fetch<Bits>(s, m1, t, p10);
    fetch<Bits>(s, m, t1, p01);
    fetch<Bits>(s, m1, t1, p11);
    for (int k = 0; k < 3; ++k) out[k] = w00 * p00[k] + w10 * p10[k] + w01 * p01[k] + w11 * p11[k];
  }
  store<Bits>(s, dst_row, x, out);
}

// Bicubic from the 4 x 4 neighbourhood around (m, t), indices limited to the source.
template <int Bits>
inline void bicubic(const SampleSource& s, int m, int t, float fx, float fy, uint8_t* dst_row, int x) {
  const float wx[4] = {pd_cubic_weight(1 + fx), pd_cubic_weight(fx), pd_cubic_weight(1 - fx), pd_cubic_weight(2 - fx)};
  const float wy[4] = {pd_cubic_weight(1 + fy), pd_cubic_weight(fy), pd_cubic_weight(1 - fy), pd_cubic_weight(2 - fy)};
  int cols[4], rows[4];
  for (int k = 0; k < 4; ++k) {
    cols[k] = std::clamp(m - 1 + k, 0, s.width - 1);
    rows[k] = std::clamp(t - 1 + k, 0, s.height - 1);
  }
  float out[3] = {0, 0, 0};
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      float p[3];
      fetch<Bits>(s, cols[i], rows[j], p);
      const float w = wx[i] * wy[j];
      out[0] += w * p[0];
      out[1] += w * p[1];
      out[2] += w * p[2];
    }
  }
  store<Bits>(s, dst_row, x, out);
}

// The source position of destination pixel (x, y) of a rotation; the arithmetic is single precision.
inline void rotate_source(float c, float s, int x, int y, int dst_w, int dst_h, int src_w, int src_h, float* sx,
                          float* sy) {
  const int dx = x - dst_w / 2;
  const int dy = dst_h / 2 - y;
  *sx = c * dx + s * dy + src_w / 2;
  *sy = src_h / 2 - (c * dy - s * dx);
}

// One rotation sample: nothing is written outside the source.
template <int Bits>
inline void rotate_pixel(const SampleSource& src, float c, float s, int x, int y, int bicubic_mode, uint8_t* dst_row,
                         int dst_w, int dst_h) {
  float sx, sy;
  rotate_source(c, s, x, y, dst_w, dst_h, src.width, src.height, &sx, &sy);
  if (!(sx > -1.0f && sx < static_cast<float>(src.width)) || !(sy > -1.0f && sy < static_cast<float>(src.height)))
    return;
  const int m = static_cast<int>(sx), t = static_cast<int>(sy);
  if (m < 0 || m > src.width - 1 || t < 0 || t > src.height - 1) return;
  if (bicubic_mode) {
    bicubic<Bits>(src, m, t, sx - m, sy - t, dst_row, x);
  } else {
    bilinear<Bits>(src, m, t, sx - m, sy - t, dst_row, x);
  }
}

}   // namespace zv_geometry
