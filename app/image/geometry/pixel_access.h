// Pixel access at 1, 4, 8 and 24 bits per pixel and the interpolation kernels shared by the samplers
// and the whole-image loops (which call them directly, so no pixel branches on the depth).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "app/image/geometry/resample.h"

namespace zv_geometry {

template <int Bits>
inline unsigned read_index(const uint8_t* row, int x) {
  if constexpr (Bits == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1u;
  if constexpr (Bits == 4) return (row[x >> 1] >> ((~x & 1) << 2)) & 0x0fu;   // no branch on the column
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

// Writes the eight pixels x .. x + 7 (x a multiple of 8) whole bytes at a time.
template <int Bits>
inline void write_eight(uint8_t* row, int x, const uint8_t* v) {
  if constexpr (Bits == 1) {
    unsigned b = 0;
    for (int k = 0; k < 8; ++k) b |= (v[k] & 1u) << (7 - k);
    row[x >> 3] = static_cast<uint8_t>(b);
  } else if constexpr (Bits == 4) {
    for (int k = 0; k < 4; ++k)
      row[(x >> 1) + k] = static_cast<uint8_t>((v[2 * k] & 0x0fu) << 4 | (v[2 * k + 1] & 0x0fu));
  } else if constexpr (Bits == 8) {
    std::memcpy(row + x, v, 8);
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

#if defined(__SSE2__)
// Two neighbouring blue-green-red pixels (6 bytes, never read beyond them) as two float vectors.
inline void load_pair(const uint8_t* p, __m128* left, __m128* right) {
  uint32_t low;
  uint16_t high;
  std::memcpy(&low, p, 4);   // two plain loads: a 6-byte copy through memory would stall the load after it
  std::memcpy(&high, p + 4, 2);
  const uint64_t bytes = low | uint64_t{high} << 32;
  const __m128i zero = _mm_setzero_si128();
  const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(bytes)), zero);
  *left = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
  *right = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_srli_si128(words, 6), zero));
}

// The bilinear sum of the scalar path, lane by lane in the same order (so the same results), for the
// three colours at once.
inline void bilinear_bgr_sse(const uint8_t* p0, const uint8_t* p1, float w00, float w10, float w01, float w11,
                             uint8_t* out) {
  __m128 a, b, c, d;
  load_pair(p0, &a, &b);
  load_pair(p1, &c, &d);
  __m128 v = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(w00), a), _mm_mul_ps(_mm_set1_ps(w10), b));
  v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(w01), c));
  v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(w11), d));
  v = _mm_min_ps(_mm_max_ps(_mm_add_ps(v, _mm_set1_ps(1e-3f)), _mm_setzero_ps()), _mm_set1_ps(255.0f));
  const __m128i i32 = _mm_cvttps_epi32(v);
  const __m128i i8 = _mm_packus_epi16(_mm_packs_epi32(i32, i32), i32);
  const uint32_t bgr = static_cast<uint32_t>(_mm_cvtsi128_si32(i8));
  out[0] = static_cast<uint8_t>(bgr);
  out[1] = static_cast<uint8_t>(bgr >> 8);
  out[2] = static_cast<uint8_t>(bgr >> 16);
}
#endif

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
#if defined(__SSE2__)
    if (m1 == m + 1 && t1 == t + 1) {
      bilinear_bgr_sse(s.row(t) + 3 * static_cast<size_t>(m), s.row(t1) + 3 * static_cast<size_t>(m), w00, w10, w01,
                       w11, dst_row + 3 * static_cast<size_t>(x));
      return;
    }
#endif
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

// The source position of destination pixel (x, y) of a rotation, in single precision. The terms that
// depend on the row alone are computed once a row; the sums are evaluated in the same order either way.
struct RotationRow {
  float sin_dy;   // sine x dy
  float cos_dy;   // cosine x dy
};

inline RotationRow rotation_row(float c, float s, int y, int dst_h) {
  const int dy = dst_h / 2 - y;
  return RotationRow{s * dy, c * dy};
}

inline void rotate_source(float c, float s, const RotationRow& row, int x, int dst_w, int src_w, int src_h, float* sx,
                          float* sy) {
  const int dx = x - dst_w / 2;
  *sx = c * dx + row.sin_dy + src_w / 2;
  *sy = src_h / 2 - (row.cos_dy - s * dx);
}

// One rotation sample: nothing is written outside the source.
template <int Bits, bool Bicubic>
inline void rotate_pixel(const SampleSource& src, float c, float s, const RotationRow& rr, int x, uint8_t* dst_row,
                         int dst_w) {
  float sx, sy;
  rotate_source(c, s, rr, x, dst_w, src.width, src.height, &sx, &sy);
  if (!(sx > -1.0f && sx < static_cast<float>(src.width)) || !(sy > -1.0f && sy < static_cast<float>(src.height)))
    return;
  const int m = static_cast<int>(sx), t = static_cast<int>(sy);
  if (m < 0 || m > src.width - 1 || t < 0 || t > src.height - 1) return;
  if constexpr (Bicubic) {
    bicubic<Bits>(src, m, t, sx - m, sy - t, dst_row, x);
  } else {
    bilinear<Bits>(src, m, t, sx - m, sy - t, dst_row, x);
  }
}

#if defined(__SSE2__)
// Bilinear rotation of one destination row segment of a 24-bit image at least 2 x 2 pixels, four
// source positions at a time. Every lane performs the scalar path's operations in the scalar path's
// order, so the pixels are the ones rotate_pixel<24, false> writes.
inline void rotate_segment_bilinear24(const SampleSource& src, float c, float s, const RotationRow& rr, int x0, int x1,
                                      uint8_t* row, int dst_w) {
  const __m128 vc = _mm_set1_ps(c), vs = _mm_set1_ps(s);
  const __m128 sin_dy = _mm_set1_ps(rr.sin_dy), cos_dy = _mm_set1_ps(rr.cos_dy);
  const __m128 half_w = _mm_set1_ps(static_cast<float>(src.width / 2));
  const __m128 half_h = _mm_set1_ps(static_cast<float>(src.height / 2));
  const __m128 minus_one = _mm_set1_ps(-1.0f), one = _mm_set1_ps(1.0f);
  const __m128 width = _mm_set1_ps(static_cast<float>(src.width)), height = _mm_set1_ps(static_cast<float>(src.height));
  const __m128i last_m = _mm_set1_epi32(src.width - 2), last_t = _mm_set1_epi32(src.height - 2);
  int x = x0;
  for (; x + 4 <= x1; x += 4) {
    const __m128i dxi = _mm_add_epi32(_mm_set1_epi32(x - dst_w / 2), _mm_set_epi32(3, 2, 1, 0));
    const __m128 dx = _mm_cvtepi32_ps(dxi);
    const __m128 sx = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vc, dx), sin_dy), half_w);
    const __m128 sy = _mm_sub_ps(half_h, _mm_sub_ps(cos_dy, _mm_mul_ps(vs, dx)));
    const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(sx, minus_one), _mm_cmplt_ps(sx, width)),
                                 _mm_and_ps(_mm_cmpgt_ps(sy, minus_one), _mm_cmplt_ps(sy, height)));
    const int inside = _mm_movemask_ps(in);
    if (inside == 0) continue;
    __m128i m = _mm_cvttps_epi32(sx), t = _mm_cvttps_epi32(sy);
    const __m128 fx = _mm_sub_ps(sx, _mm_cvtepi32_ps(m)), fy = _mm_sub_ps(sy, _mm_cvtepi32_ps(t));
    // The base moves inside at the last column and row (SSE2 has no integer min: compare and blend).
    const __m128i over_m = _mm_cmpgt_epi32(m, last_m), over_t = _mm_cmpgt_epi32(t, last_t);
    m = _mm_or_si128(_mm_and_si128(over_m, last_m), _mm_andnot_si128(over_m, m));
    t = _mm_or_si128(_mm_and_si128(over_t, last_t), _mm_andnot_si128(over_t, t));
    const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
    alignas(16) float w00[4], w10[4], w01[4], w11[4];
    alignas(16) int32_t ms[4], ts[4];
    _mm_store_ps(w00, _mm_mul_ps(gx, gy));
    _mm_store_ps(w10, _mm_mul_ps(fx, gy));
    _mm_store_ps(w01, _mm_mul_ps(gx, fy));
    _mm_store_ps(w11, _mm_mul_ps(fx, fy));
    _mm_store_si128(reinterpret_cast<__m128i*>(ms), m);
    _mm_store_si128(reinterpret_cast<__m128i*>(ts), t);
    for (int k = 0; k < 4; ++k) {
      if (!(inside & (1 << k))) continue;
      const uint8_t* p0 = src.row(ts[k]) + 3 * static_cast<size_t>(ms[k]);
      bilinear_bgr_sse(p0, p0 + src.stride, w00[k], w10[k], w01[k], w11[k], row + 3 * static_cast<size_t>(x + k));
    }
  }
  for (; x < x1; ++x) rotate_pixel<24, false>(src, c, s, rr, x, row, dst_w);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// The source positions of eight destination pixels of a rotation row, lane by lane as rotate_source
// computes each, and the lanes that lie inside the source (rotate_pixel's bounds).
struct RotationLanes8 {
  __m256 c, s, sin_dy, cos_dy, half_w, half_h, width, height;
};
__attribute__((target("avx2"), always_inline)) inline RotationLanes8 rotation_lanes8(const SampleSource& src, float c,
                                                                                     float s, const RotationRow& rr) {
  return RotationLanes8{_mm256_set1_ps(c),
                        _mm256_set1_ps(s),
                        _mm256_set1_ps(rr.sin_dy),
                        _mm256_set1_ps(rr.cos_dy),
                        _mm256_set1_ps(static_cast<float>(src.width / 2)),
                        _mm256_set1_ps(static_cast<float>(src.height / 2)),
                        _mm256_set1_ps(static_cast<float>(src.width)),
                        _mm256_set1_ps(static_cast<float>(src.height))};
}
// Positions of pixels x..x + 7 into sx, sy and the inside lanes as a mask; returns the mask's bits.
__attribute__((target("avx2"), always_inline)) inline int rotation_positions8(const RotationLanes8& r, int x, int dst_w,
                                                                              __m256* sx, __m256* sy, __m256* in) {
  const __m256i dxi = _mm256_add_epi32(_mm256_set1_epi32(x - dst_w / 2), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256 dx = _mm256_cvtepi32_ps(dxi), minus_one = _mm256_set1_ps(-1.0f);
  *sx = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(r.c, dx), r.sin_dy), r.half_w);
  *sy = _mm256_sub_ps(r.half_h, _mm256_sub_ps(r.cos_dy, _mm256_mul_ps(r.s, dx)));
  *in =
      _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(*sx, minus_one, _CMP_GT_OQ), _mm256_cmp_ps(*sx, r.width, _CMP_LT_OQ)),
                    _mm256_and_ps(_mm256_cmp_ps(*sy, minus_one, _CMP_GT_OQ), _mm256_cmp_ps(*sy, r.height, _CMP_LT_OQ)));
  return _mm256_movemask_ps(*in);
}

// Stores eight blue-green-red results (one a 32-bit lane) at out, only the lanes set in `inside`.
__attribute__((target("avx2"), always_inline)) inline void store_bgr8(uint8_t* out, __m256i packed, int inside) {
  if (inside == 0xff) {
    const __m128i compact = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i lo = _mm_shuffle_epi8(_mm256_castsi256_si128(packed), compact);
    const __m128i hi = _mm_shuffle_epi8(_mm256_extracti128_si256(packed, 1), compact);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), lo);
    const uint32_t lo_tail = static_cast<uint32_t>(_mm_extract_epi32(lo, 2));
    std::memcpy(out + 8, &lo_tail, 4);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), hi);
    const uint32_t hi_tail = static_cast<uint32_t>(_mm_extract_epi32(hi, 2));
    std::memcpy(out + 20, &hi_tail, 4);
  } else {
    alignas(32) uint32_t pixels[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(pixels), packed);
    for (int k = 0; k < 8; ++k)
      if (inside & (1 << k)) std::memcpy(out + 3 * k, &pixels[k], 3);
  }
}

// Whether the 256-bit rotations may read this source: its byte offsets fit 32-bit indices.
inline bool rotate24_avx2_usable(const SampleSource& src) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && src.width >= 2 && src.height >= 2 && src.stride * static_cast<size_t>(src.height) < size_t{1} << 30;
}

// The constants every eight-lane bilinear segment of a 24-bit rotation keeps in registers: the clamps
// of its sums (1, the rounding lift, 255, 0) and the bounds of its bases (the last base column and
// row, the row stride, three bytes a pixel).
struct Bilinear24Lanes {
  __m256 one, lift, top, zero;
  __m256i last_m, last_t, stride, three;
};
__attribute__((target("avx2"), always_inline)) inline Bilinear24Lanes bilinear24_lanes(const SampleSource& src) {
  return Bilinear24Lanes{_mm256_set1_ps(1.0f),
                         _mm256_set1_ps(1e-3f),
                         _mm256_set1_ps(255.0f),
                         _mm256_setzero_ps(),
                         _mm256_set1_epi32(src.width - 2),
                         _mm256_set1_epi32(src.height - 2),
                         _mm256_set1_epi32(static_cast<int>(src.stride)),
                         _mm256_set1_epi32(3)};
}

// The eight bytes at each of eight bases (byte offsets at[k]) of a row, and at the same bases of the row
// below: a base pixel and its right neighbour, and two bytes more.
inline void read_base_pairs8(const SampleSource& src, const int32_t at[8], long long upper[8], long long lower[8]) {
  for (int k = 0; k < 8; ++k) {
    std::memcpy(&upper[k], src.bits + at[k], 8);
    std::memcpy(&lower[k], src.bits + src.stride + at[k], 8);
  }
}

// The same segment eight source positions at a time: positions, bases and weights as the 128-bit form
// computes them, then each colour's sum over the four neighbours in the scalar order, eight pixels a
// register. The target has no fused multiply-add, so every product is rounded as in the scalar path.
// Neighbours are fetched as 32-bit words (three colour bytes and one more); a group whose last
// neighbour's fourth byte would lie past the last row goes to the 128-bit form. Returns the first
// column it left.
__attribute__((target("avx2"))) inline int rotate_segment_bilinear24_avx2(const SampleSource& src, float c, float s,
                                                                          const RotationRow& rr, int x0, int x1,
                                                                          uint8_t* row, int dst_w) {
  const RotationLanes8 lanes = rotation_lanes8(src, c, s, rr);
  const auto [one, lift, top, zero, last_m, last_t, stride, three] = bilinear24_lanes(src);
  const __m256i bytes = _mm256_set1_epi32(0xff);
  // The last base whose lower-right neighbour can be read as a whole word.
  const int size = static_cast<int>(src.stride * static_cast<size_t>(src.height));
  const __m256i last_word = _mm256_set1_epi32(size - 4 - static_cast<int>(src.stride) - 3);
  const auto* base = reinterpret_cast<const int*>(src.bits);
  const auto* right = reinterpret_cast<const int*>(src.bits + 3);
  const auto* below = reinterpret_cast<const int*>(src.bits + src.stride);
  const auto* below_right = reinterpret_cast<const int*>(src.bits + src.stride + 3);
  int x = x0;
  for (; x + 8 <= x1; x += 8) {
    __m256 sx, sy, in;
    const int inside = rotation_positions8(lanes, x, dst_w, &sx, &sy, &in);
    if (inside == 0) continue;
    const __m256i mt = _mm256_cvttps_epi32(sx), tt = _mm256_cvttps_epi32(sy);
    const __m256 fx = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(mt)), fy = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(tt));
    const __m256i m = _mm256_min_epi32(mt, last_m), t = _mm256_min_epi32(tt, last_t);
    const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(t, stride), _mm256_mullo_epi32(m, three));
    const __m256i mask = _mm256_castps_si256(in);
    if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(mask, _mm256_cmpgt_epi32(offset, last_word)))) != 0) {
      rotate_segment_bilinear24(src, c, s, rr, x, x + 8, row, dst_w);
      continue;
    }
    const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
    const __m256 w00 = _mm256_mul_ps(gx, gy), w10 = _mm256_mul_ps(fx, gy);
    const __m256 w01 = _mm256_mul_ps(gx, fy), w11 = _mm256_mul_ps(fx, fy);
    const __m256i none = _mm256_setzero_si256();
    const __m256i p00 = _mm256_mask_i32gather_epi32(none, base, offset, mask, 1);
    const __m256i p10 = _mm256_mask_i32gather_epi32(none, right, offset, mask, 1);
    const __m256i p01 = _mm256_mask_i32gather_epi32(none, below, offset, mask, 1);
    const __m256i p11 = _mm256_mask_i32gather_epi32(none, below_right, offset, mask, 1);
    __m256i packed = _mm256_setzero_si256();
    for (int k = 0; k < 3; ++k) {
      const __m128i shift = _mm_cvtsi32_si128(8 * k);
      const __m256 a = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(p00, shift), bytes));
      const __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(p10, shift), bytes));
      const __m256 d = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(p01, shift), bytes));
      const __m256 e = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(p11, shift), bytes));
      __m256 v = _mm256_add_ps(_mm256_mul_ps(w00, a), _mm256_mul_ps(w10, b));
      v = _mm256_add_ps(v, _mm256_mul_ps(w01, d));
      v = _mm256_add_ps(v, _mm256_mul_ps(w11, e));
      v = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(v, lift), zero), top);
      packed = _mm256_or_si256(packed, _mm256_sll_epi32(_mm256_cvttps_epi32(v), shift));
    }
    store_bgr8(row + 3 * static_cast<size_t>(x), packed, inside);
  }
  return x;
}
#endif

// The colours of a table image's lookup palette, prepared once for a whole-image operation: each
// index's colour as floats (blue, green, red, 0) and as packed bytes, and the index that the nearest
// lookup gives for the entry's own colour. Read-only, so threads share it.
struct TableColours {
  alignas(16) float bgr[256][4];
  uint32_t packed[256];   // blue | green << 8 | red << 16
  uint8_t self[256];
  explicit TableColours(const LookupPalette& p) {
    for (unsigned i = 0; i < 256; ++i) {
      const DibRgbQuad& e = p.entries[i];
      bgr[i][0] = e.rgbBlue;
      bgr[i][1] = e.rgbGreen;
      bgr[i][2] = e.rgbRed;
      bgr[i][3] = 0.0f;
      packed[i] = uint32_t{e.rgbBlue} | uint32_t{e.rgbGreen} << 8 | uint32_t{e.rgbRed} << 16;
      self[i] = static_cast<uint8_t>(p.nearest(e.rgbRed, e.rgbGreen, e.rgbBlue));
    }
  }
};

#if defined(__SSE2__)
// Limits an interpolated blue-green-red vector as to_byte does, lane by lane, and packs its bytes.
inline uint32_t pack_bgr(__m128 v) {
  v = _mm_min_ps(_mm_max_ps(_mm_add_ps(v, _mm_set1_ps(1e-3f)), _mm_setzero_ps()), _mm_set1_ps(255.0f));
  const __m128i i32 = _mm_cvttps_epi32(v);
  const __m128i i8 = _mm_packus_epi16(_mm_packs_epi32(i32, i32), i32);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(i8)) & 0xffffffu;
}

// The table index for an interpolated colour: a colour that is a neighbour's own takes that entry's
// known lookup, any other goes through the palette's cached nearest lookup.
inline unsigned table_index(const TableColours& tc, const LookupPalette& palette, uint32_t bgr, unsigned neighbour) {
  if (bgr == tc.packed[neighbour]) return tc.self[neighbour];
  return palette.nearest(static_cast<uint8_t>(bgr >> 16), static_cast<uint8_t>(bgr >> 8), static_cast<uint8_t>(bgr));
}

// One blue-green-red pixel (3 bytes, never read beyond them) as a float vector (0 in the last lane).
inline __m128 load_bgr(const uint8_t* p) {
  const uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
  const __m128i zero = _mm_setzero_si128();
  const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), zero);
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
}

// The four weights pd_cubic_weight gives at distances 1 + f, f, 1 - f and 2 - f, each lane with the
// scalar function's operations in its order, so the values are the same.
inline __m128 cubic_weights4(float f) {
  const __m128 a = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_setr_ps(1 + f, f, 1 - f, 2 - f));
  const __m128 cube = _mm_mul_ps(_mm_mul_ps(a, a), a);
  const __m128 inner = _mm_add_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), a), a)), cube);
  const __m128 outer = _mm_sub_ps(_mm_add_ps(_mm_sub_ps(_mm_set1_ps(4.0f), _mm_mul_ps(_mm_set1_ps(8.0f), a)),
                                             _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(5.0f), a), a)),
                                  cube);
  const __m128 below1 = _mm_cmplt_ps(a, _mm_set1_ps(1.0f)), below2 = _mm_cmplt_ps(a, _mm_set1_ps(2.0f));
  return _mm_or_ps(_mm_and_ps(below1, inner), _mm_and_ps(_mm_andnot_ps(below1, below2), outer));
}

template <int I>
inline __m128 lane(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(I, I, I, I));
}

// The bicubic sum over the 4 x 4 neighbourhood (rows bottom to top, columns left to right) in the
// scalar path's order: weight column x row, each term added to the running sum.
template <int Bits>
inline __m128 bicubic_sum(const TableColours* tc, const uint8_t* const rows[4], const int cols[4], __m128 wx,
                          const float wy[4], unsigned* first) {
  __m128 acc = _mm_setzero_ps();
  for (int j = 0; j < 4; ++j) {
    const __m128 w = _mm_mul_ps(wx, _mm_set1_ps(wy[j]));
    const uint8_t* r = rows[j];
    __m128 p[4];
    if constexpr (Bits == 24) {
      for (int i = 0; i < 4; ++i) p[i] = load_bgr(r + 3 * static_cast<size_t>(cols[i]));
    } else {
      for (int i = 0; i < 4; ++i) {
        const unsigned index = read_index<Bits>(r, cols[i]) & 0xffu;
        if (j == 0 && i == 0) *first = index;
        p[i] = _mm_load_ps(tc->bgr[index]);
      }
    }
    acc = _mm_add_ps(acc, _mm_mul_ps(lane<0>(w), p[0]));
    acc = _mm_add_ps(acc, _mm_mul_ps(lane<1>(w), p[1]));
    acc = _mm_add_ps(acc, _mm_mul_ps(lane<2>(w), p[2]));
    acc = _mm_add_ps(acc, _mm_mul_ps(lane<3>(w), p[3]));
  }
  return acc;
}

// Writes a bicubic or bilinear result: bytes at 24 bits, the looked-up index for table images. The
// colours and the palette are pointers because a 24-bit source has neither; only table images read them.
template <int Bits>
inline void put_result(const TableColours* tc, const LookupPalette* palette, uint8_t* row, int x, __m128 v,
                       unsigned neighbour) {
  const uint32_t bgr = pack_bgr(v);
  if constexpr (Bits == 24) {
    uint8_t* p = row + 3 * static_cast<size_t>(x);
    p[0] = static_cast<uint8_t>(bgr);
    p[1] = static_cast<uint8_t>(bgr >> 8);
    p[2] = static_cast<uint8_t>(bgr >> 16);
  } else {
    write_index<Bits>(row, x, table_index(*tc, *palette, bgr, neighbour));
  }
}

// Bilinear for a table image from a 2 x 2 neighbourhood whose base already lies inside (rows r0 below
// r1, columns m and m1). The colour sum is the scalar path's; where every neighbour that carries
// weight has the same index and both fractions lie in 0..1 the sum is within 1e-4 of that entry's
// colour, so it truncates back to it after the lift of to_byte, and the entry's own lookup is taken
// without summing.
template <int Bits>
__attribute__((always_inline)) inline unsigned table_bilinear_index(const TableColours& tc,
                                                                    const LookupPalette& palette, const uint8_t* r0,
                                                                    const uint8_t* r1, int m, int m1, float fx,
                                                                    float fy) {
  const unsigned i00 = read_index<Bits>(r0, m) & 0xffu;
  if (fx == 0.0f && fy == 0.0f) return tc.self[i00];   // only the base carries weight (whole-number factors)
  const unsigned i10 = read_index<Bits>(r0, m1) & 0xffu;
  const unsigned i01 = read_index<Bits>(r1, m) & 0xffu, i11 = read_index<Bits>(r1, m1) & 0xffu;
  if (fx >= 0.0f && fy >= 0.0f) {
    const bool same_x = i10 == i00 || fx == 0.0f, same_y = i01 == i00 || fy == 0.0f;
    if (same_x && same_y && (i11 == i00 || fx == 0.0f || fy == 0.0f)) return tc.self[i00];
  }
  const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
  __m128 v = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(w00), _mm_load_ps(tc.bgr[i00])),
                        _mm_mul_ps(_mm_set1_ps(w10), _mm_load_ps(tc.bgr[i10])));
  v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(w01), _mm_load_ps(tc.bgr[i01])));
  v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(w11), _mm_load_ps(tc.bgr[i11])));
  return table_index(tc, palette, pack_bgr(v), i00);
}

template <int Bits>
inline void table_bilinear(const TableColours& tc, const LookupPalette& palette, const uint8_t* r0, const uint8_t* r1,
                           int m, int m1, float fx, float fy, uint8_t* row, int x) {
  write_index<Bits>(row, x, table_bilinear_index<Bits>(tc, palette, r0, r1, m, m1, fx, fy));
}

// One rotation sample through the prepared paths: the same source position, bounds, neighbourhood
// and sums as rotate_pixel, with the colours of table images fetched from `tc`.
template <int Bits, bool Bicubic>
inline void rotate_pixel_fast(const SampleSource& src, const TableColours* tc, float c, float s, const RotationRow& rr,
                              int x, uint8_t* dst_row, int dst_w) {
  float sx, sy;
  rotate_source(c, s, rr, x, dst_w, src.width, src.height, &sx, &sy);
  if (!(sx > -1.0f && sx < static_cast<float>(src.width)) || !(sy > -1.0f && sy < static_cast<float>(src.height)))
    return;
  int m = static_cast<int>(sx), t = static_cast<int>(sy);
  if (m < 0 || m > src.width - 1 || t < 0 || t > src.height - 1) return;
  const float fx = sx - m, fy = sy - t;
  if constexpr (Bicubic) {
    int cols[4];
    const uint8_t* rows[4];
    for (int k = 0; k < 4; ++k) {
      cols[k] = std::clamp(m - 1 + k, 0, src.width - 1);
      rows[k] = src.row(std::clamp(t - 1 + k, 0, src.height - 1));
    }
    alignas(16) float wy[4];
    _mm_store_ps(wy, cubic_weights4(fy));
    unsigned first = 0;
    const __m128 v = bicubic_sum<Bits>(tc, rows, cols, cubic_weights4(fx), wy, &first);
    put_result<Bits>(tc, src.palette, dst_row, x, v, first);
  } else {
    if (m >= src.width - 2) m = src.width - 2;
    if (m < 0) m = 0;
    if (t >= src.height - 2) t = src.height - 2;
    if (t < 0) t = 0;
    const int m1 = std::min(m + 1, src.width - 1), t1 = std::min(t + 1, src.height - 1);
    table_bilinear<Bits>(*tc, *src.palette, src.row(t), src.row(t1), m, m1, fx, fy, dst_row, x);
  }
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// pd_cubic_weight of eight distances, lane by lane in its order of operations.
__attribute__((target("avx2"), always_inline)) inline __m256 cubic_weights8(__m256 d) {
  const __m256 a = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), d);
  const __m256 cube = _mm256_mul_ps(_mm256_mul_ps(a, a), a);
  const __m256 inner = _mm256_add_ps(
      _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(2.0f), a), a)), cube);
  const __m256 outer =
      _mm256_sub_ps(_mm256_add_ps(_mm256_sub_ps(_mm256_set1_ps(4.0f), _mm256_mul_ps(_mm256_set1_ps(8.0f), a)),
                                  _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(5.0f), a), a)),
                    cube);
  const __m256 below1 = _mm256_cmp_ps(a, _mm256_set1_ps(1.0f), _CMP_LT_OQ);
  const __m256 below2 = _mm256_cmp_ps(a, _mm256_set1_ps(2.0f), _CMP_LT_OQ);
  return _mm256_or_ps(_mm256_and_ps(below1, inner), _mm256_and_ps(_mm256_andnot_ps(below1, below2), outer));
}

// Bicubic rotation of one destination row segment of a 24-bit image, eight source positions at a time
// as rotate_pixel_fast<24, true> samples each: the same positions, clamped neighbourhoods and weights,
// and each colour's sum over the sixteen neighbours in its order (rows outer, columns inner), without
// fused multiply-adds. Neighbours are fetched as 32-bit words; a group whose lowest-right neighbour's
// fourth byte would lie past the last row is left to the per-pixel path. Returns the first column left.
__attribute__((target("avx2"))) inline int rotate_segment_bicubic24_avx2(const SampleSource& src, float c, float s,
                                                                         const RotationRow& rr, int x0, int x1,
                                                                         uint8_t* row, int dst_w) {
  const RotationLanes8 lanes = rotation_lanes8(src, c, s, rr);
  const __m256 one = _mm256_set1_ps(1.0f), two = _mm256_set1_ps(2.0f);
  const __m256 lift = _mm256_set1_ps(1e-3f), top = _mm256_set1_ps(255.0f), zero = _mm256_setzero_ps();
  const __m256i last_m = _mm256_set1_epi32(src.width - 1), last_t = _mm256_set1_epi32(src.height - 1);
  const __m256i izero = _mm256_setzero_si256();
  const __m256i stride = _mm256_set1_epi32(static_cast<int>(src.stride));
  const __m256i three = _mm256_set1_epi32(3), bytes = _mm256_set1_epi32(0xff);
  const int size = static_cast<int>(src.stride * static_cast<size_t>(src.height));
  const __m256i last_word = _mm256_set1_epi32(size - 4);
  const auto* base = reinterpret_cast<const int*>(src.bits);
  int x = x0;
  for (; x + 8 <= x1; x += 8) {
    __m256 sx, sy, in;
    const int inside = rotation_positions8(lanes, x, dst_w, &sx, &sy, &in);
    if (inside == 0) continue;
    const __m256i m = _mm256_cvttps_epi32(sx), t = _mm256_cvttps_epi32(sy);
    const __m256 fx = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(m)), fy = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(t));
    const __m256i mask = _mm256_castps_si256(in);
    __m256i cols[4], rows[4];
    for (int k = 0; k < 4; ++k) {
      const __m256i step = _mm256_set1_epi32(k - 1);
      cols[k] = _mm256_mullo_epi32(_mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(m, step), izero), last_m), three);
      rows[k] =
          _mm256_mullo_epi32(_mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(t, step), izero), last_t), stride);
    }
    const __m256i far = _mm256_add_epi32(rows[3], cols[3]);
    if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(mask, _mm256_cmpgt_epi32(far, last_word)))) != 0) break;
    const __m256 wx[4] = {cubic_weights8(_mm256_add_ps(one, fx)), cubic_weights8(fx),
                          cubic_weights8(_mm256_sub_ps(one, fx)), cubic_weights8(_mm256_sub_ps(two, fx))};
    const __m256 wy[4] = {cubic_weights8(_mm256_add_ps(one, fy)), cubic_weights8(fy),
                          cubic_weights8(_mm256_sub_ps(one, fy)), cubic_weights8(_mm256_sub_ps(two, fy))};
    __m256 acc[3] = {zero, zero, zero};
    for (int j = 0; j < 4; ++j) {
      for (int i = 0; i < 4; ++i) {
        const __m256 w = _mm256_mul_ps(wx[i], wy[j]);
        const __m256i p = _mm256_mask_i32gather_epi32(izero, base, _mm256_add_epi32(rows[j], cols[i]), mask, 1);
        acc[0] = _mm256_add_ps(acc[0], _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_and_si256(p, bytes))));
        acc[1] = _mm256_add_ps(acc[1],
                               _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 8), bytes))));
        acc[2] = _mm256_add_ps(acc[2],
                               _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 16), bytes))));
      }
    }
    __m256i packed = _mm256_setzero_si256();
    for (int k = 0; k < 3; ++k) {
      const __m256 v = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(acc[k], lift), zero), top);
      packed = _mm256_or_si256(packed, _mm256_sll_epi32(_mm256_cvttps_epi32(v), _mm_cvtsi32_si128(8 * k)));
    }
    store_bgr8(row + 3 * static_cast<size_t>(x), packed, inside);
  }
  return x;
}
#endif

// What rotate_rows hands a row's pixels to first: `segment(rr, x0, x1, row)` may sample pixels
// x0.. itself and returns the first it left.
struct NoSegment {
  int operator()(const RotationRow&, int x0, int, uint8_t*) const { return x0; }
};

// Fills the stored rows first..last of the destination with 0xff bytes and samples them. Everything the loop reads is a
// local copy: stores through byte pointers would otherwise make the compiler reload it every pixel.
// The destination is walked in tiles of 64 x 64 pixels: a whole destination row would read a slanted line
// through a thousand source rows, each on its own memory page.
// `tc` holds the prepared colours of a table image (null at 24 bits).
template <int Bits, bool Bicubic, typename Segment = NoSegment>
inline void rotate_rows(SampleSource src, const TableColours* tc, float c, float s, uint8_t* dst, size_t dst_stride,
                        int dst_w, int dst_h, int first, int last, Segment segment = Segment()) {
  constexpr int kTile = 64;
#if defined(__x86_64__) && defined(__GNUC__)
  [[maybe_unused]] const bool wide = Bits == 24 && rotate24_avx2_usable(src);
#endif
  for (int y0 = first; y0 < last; y0 += kTile) {
    const int y1 = std::min(last, y0 + kTile);
    for (int x0 = 0; x0 < dst_w; x0 += kTile) {
      const int x1 = std::min(dst_w, x0 + kTile);
      // The fill of all pixel bytes (white at 24 bits, the last table entry otherwise), the padding
      // with the last tile, one tile row just before it is sampled: on the thread that samples it, so
      // the new pages are first touched there, and while the row is in the cache (a fill of whole
      // bands would write the image twice over through memory). Tiles start on whole bytes.
      const size_t fill_from = static_cast<size_t>(x0) * Bits / 8;
      const size_t fill_to = x1 == dst_w ? dst_stride : static_cast<size_t>(x1) * Bits / 8;
      for (int y = y0; y < y1; ++y) {
        const RotationRow rr = rotation_row(c, s, y, dst_h);
        uint8_t* row = dst + dst_stride * static_cast<size_t>(y);
        std::memset(row + fill_from, 0xff, fill_to - fill_from);
#if defined(__SSE2__)
        if constexpr (Bits == 24 && !Bicubic) {
          if (src.width >= 2 && src.height >= 2) {
            int x = segment(rr, x0, x1, row);
#if defined(__x86_64__) && defined(__GNUC__)
            if (wide) x = rotate_segment_bilinear24_avx2(src, c, s, rr, x, x1, row, dst_w);
#endif
            rotate_segment_bilinear24(src, c, s, rr, x, x1, row, dst_w);
            continue;
          }
        }
#endif
#if defined(__SSE2__)
        if (Bicubic || Bits != 24) {
          int x = segment(rr, x0, x1, row);
#if defined(__x86_64__) && defined(__GNUC__)
          if constexpr (Bits == 24 && Bicubic) {
            if (wide) x = rotate_segment_bicubic24_avx2(src, c, s, rr, x0, x1, row, dst_w);
          }
#endif
          for (; x < x1; ++x) rotate_pixel_fast<Bits, Bicubic>(src, tc, c, s, rr, x, row, dst_w);
          continue;
        }
#endif
        for (int x = x0; x < x1; ++x) rotate_pixel<Bits, Bicubic>(src, c, s, rr, x, row, dst_w);
      }
    }
  }
}

}   // namespace zv_geometry
