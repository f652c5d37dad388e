// 512-bit forms of the pipeline's hottest stages: bilinear, VNG and edge-directed demosaic, the
// border rows, the colour matrix and tone, white-balance tables and depth reduction. Rows are
// worked in segments: samples are spread into three colour planes of 16-bit words (in L1),
// transformed there lane by lane with the plain code's integer arithmetic, and woven back into
// blue, green, red order with byte or word permutes. Tables of 256 bytes are read with
// two-register byte permutes, larger ones with gathers.
#include "driver/core/pipeline/fast_paths.h"

// The compiler's vector headers build their "undefined" registers from themselves, which it then
// reports as (maybe) uninitialised once they are inlined here.
#if !defined(__clang__)   // a warning of GCC's only
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "driver/core/pipeline/bayer.h"
#include "driver/core/pipeline/fast_paths_avx2.h"
#include "driver/core/pipeline/fast_paths_scalar.h"
#include "driver/core/pipeline/imgproc_internal.h"

#define ZV_VECTOR __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
#define ZV_INLINE __attribute__((always_inline)) inline

namespace zv::pipeline {

namespace {

FastForm detect() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512vbmi"))
    return FastForm::kAvx512;
  return avx2::supported() ? FastForm::kAvx2 : FastForm::kPlain;
}

FastForm best_form() {
  static const FastForm best = detect();
  return best;
}

std::atomic<FastForm> g_form{best_form()};

FastForm form() {
  return g_form.load(std::memory_order_relaxed);
}
bool avx2_form() {
  return form() == FastForm::kAvx2;
}

// Every sample value indexes the tables of the form: 256 entries, or 65,536 for 16-bit samples.
template <typename T>
constexpr size_t table_entries() {
  return size_t{1} << (8 * sizeof(T));
}

constexpr int kSegment = 256;   // pixels per segment; a multiple of 64 keeps lane parity = column parity

// Permute indices that weave three planes into blue, green, red order and back.
struct Weave {
  alignas(64) uint8_t b_in[3][64], b_third[3][64];   // bytes: output vector k from planes 0/1, then 2
  uint64_t b_mask[3];
  alignas(64) uint8_t b_out[3][64], b_out_third[3][64];   // bytes: plane c from inputs 0/1, then 2
  uint64_t b_out_mask[3];
  alignas(64) uint16_t w_in[3][32], w_third[3][32];
  uint32_t w_mask[3];
  alignas(64) uint16_t w_out[3][32], w_out_third[3][32];
  uint32_t w_out_mask[3];

  Weave() {
    for (int k = 0; k < 3; ++k) {
      b_mask[k] = b_out_mask[k] = 0;
      w_mask[k] = w_out_mask[k] = 0;
      for (int j = 0; j < 64; ++j) {
        const int s = 64 * k + j, p = s / 3, ch = s % 3;
        b_in[k][j] = static_cast<uint8_t>(ch == 0 ? p : 64 + p);
        b_third[k][j] = static_cast<uint8_t>(p);
        if (ch == 2) b_mask[k] |= uint64_t{1} << j;
        const int t = 3 * j + k;   // plane k, pixel j
        b_out[k][j] = static_cast<uint8_t>(t < 128 ? t : 0);
        b_out_third[k][j] = static_cast<uint8_t>(t < 128 ? 0 : t - 128);
        if (t >= 128) b_out_mask[k] |= uint64_t{1} << j;
      }
      for (int j = 0; j < 32; ++j) {
        const int s = 32 * k + j, p = s / 3, ch = s % 3;
        w_in[k][j] = static_cast<uint16_t>(ch == 0 ? p : 32 + p);
        w_third[k][j] = static_cast<uint16_t>(p);
        if (ch == 2) w_mask[k] |= uint32_t{1} << j;
        const int t = 3 * j + k;
        w_out[k][j] = static_cast<uint16_t>(t < 64 ? t : 0);
        w_out_third[k][j] = static_cast<uint16_t>(t < 64 ? 0 : t - 64);
        if (t >= 64) w_out_mask[k] |= uint32_t{1} << j;
      }
    }
  }
};
const Weave kWeave;

inline uint64_t bytes_mask(int n) {
  return n >= 64 ? ~uint64_t{0} : n <= 0 ? 0 : (uint64_t{1} << n) - 1;
}
inline uint32_t words_mask(int n) {
  return n >= 32 ? ~uint32_t{0} : n <= 0 ? 0 : (uint32_t{1} << n) - 1;
}

using scalar::border_greens;
using scalar::fetch_reduced;
using scalar::reduce_padding;
using scalar::side_columns;

// Three planes of a segment, in blue, green, red order like the image.
struct Planes {
  alignas(64) uint16_t p[3][kSegment];
};

// 256-entry byte table in four registers.
struct ByteTable {
  __m512i t[4];
};
ZV_VECTOR inline ByteTable load_table(const uint8_t* bytes) {
  return {{_mm512_loadu_si512(bytes), _mm512_loadu_si512(bytes + 64), _mm512_loadu_si512(bytes + 128),
           _mm512_loadu_si512(bytes + 192)}};
}
ZV_VECTOR inline __m512i look_up(const ByteTable& t, __m512i idx) {
  const __m512i lo = _mm512_permutex2var_epi8(t.t[0], idx, t.t[1]);
  const __m512i hi = _mm512_permutex2var_epi8(t.t[2], idx, t.t[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(idx), lo, hi);
}

// Entries of a table of 16-bit words at 32-bit indices below `size`. A gather reads 4 bytes, so the
// last entry, whose second word lies past the table, is taken apart.
ZV_VECTOR inline __m512i gather_words(const uint16_t* t, size_t size, __m512i idx) {
  const __m512i top = _mm512_set1_epi32(static_cast<int>(size) - 2);
  const __mmask16 last = _mm512_cmpgt_epu32_mask(idx, top);
  __m512i v = _mm512_i32gather_epi32(_mm512_min_epu32(idx, top), t, 2);
  v = _mm512_and_si512(v, _mm512_set1_epi32(0xFFFF));
  return _mm512_mask_mov_epi32(v, last, _mm512_set1_epi32(t[size - 1]));
}
ZV_VECTOR inline __m512i gather_words_masked(__m512i src, __mmask16 k, const uint16_t* t, size_t size, __m512i idx) {
  const __m512i top = _mm512_set1_epi32(static_cast<int>(size) - 2);
  const __mmask16 last = _mm512_cmpgt_epu32_mask(idx, top) & k;
  __m512i v = _mm512_mask_i32gather_epi32(src, k, _mm512_min_epu32(idx, top), t, 2);
  v = _mm512_mask_and_epi32(v, k, v, _mm512_set1_epi32(0xFFFF));
  return _mm512_mask_mov_epi32(v, last, _mm512_set1_epi32(t[size - 1]));
}

// Weaves 64 blue, green and red bytes into 192 image bytes; `n` pixels are stored.
ZV_VECTOR inline void weave_bytes(__m512i b, __m512i g, __m512i r, uint8_t* out, int n) {
  for (int k = 0; k < 3; ++k) {
    __m512i v = _mm512_permutex2var_epi8(b, _mm512_load_si512(kWeave.b_in[k]), g);
    v = _mm512_mask_permutexvar_epi8(v, kWeave.b_mask[k], _mm512_load_si512(kWeave.b_third[k]), r);
    _mm512_mask_storeu_epi8(out + 64 * k, bytes_mask(3 * n - 64 * k), v);
  }
}
ZV_VECTOR inline void weave_words(__m512i b, __m512i g, __m512i r, uint16_t* out, int n) {
  for (int k = 0; k < 3; ++k) {
    __m512i v = _mm512_permutex2var_epi16(b, _mm512_load_si512(kWeave.w_in[k]), g);
    v = _mm512_mask_permutexvar_epi16(v, kWeave.w_mask[k], _mm512_load_si512(kWeave.w_third[k]), r);
    _mm512_mask_storeu_epi16(out + 32 * k, words_mask(3 * n - 32 * k), v);
  }
}

// Image pixels of a segment into planes.
ZV_VECTOR void unweave(const uint8_t* in, int n, Planes& pl) {
  for (int i = 0; i < n; i += 64) {
    const uint8_t* s = in + 3 * i;
    const int bytes = 3 * (n - i);
    const __m512i v0 = _mm512_maskz_loadu_epi8(bytes_mask(bytes), s);
    const __m512i v1 = _mm512_maskz_loadu_epi8(bytes_mask(bytes - 64), s + 64);
    const __m512i v2 = _mm512_maskz_loadu_epi8(bytes_mask(bytes - 128), s + 128);
    for (int c = 0; c < 3; ++c) {
      __m512i p = _mm512_permutex2var_epi8(v0, _mm512_load_si512(kWeave.b_out[c]), v1);
      p = _mm512_mask_permutexvar_epi8(p, kWeave.b_out_mask[c], _mm512_load_si512(kWeave.b_out_third[c]), v2);
      _mm512_store_si512(pl.p[c] + i, _mm512_cvtepu8_epi16(_mm512_castsi512_si256(p)));
      _mm512_store_si512(pl.p[c] + i + 32, _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(p, 1)));
    }
  }
}
ZV_VECTOR void unweave(const uint16_t* in, int n, Planes& pl) {
  for (int i = 0; i < n; i += 32) {
    const uint16_t* s = in + 3 * i;
    const int words = 3 * (n - i);
    const __m512i v0 = _mm512_maskz_loadu_epi16(words_mask(words), s);
    const __m512i v1 = _mm512_maskz_loadu_epi16(words_mask(words - 32), s + 32);
    const __m512i v2 = _mm512_maskz_loadu_epi16(words_mask(words - 64), s + 64);
    for (int c = 0; c < 3; ++c) {
      __m512i p = _mm512_permutex2var_epi16(v0, _mm512_load_si512(kWeave.w_out[c]), v1);
      p = _mm512_mask_permutexvar_epi16(p, kWeave.w_out_mask[c], _mm512_load_si512(kWeave.w_out_third[c]), v2);
      _mm512_store_si512(pl.p[c] + i, p);
    }
  }
}

// Matrix rows for 16 pixels: clip((c0 r + c1 g + c2 b) >> 14) for red, green, blue, as the plain
// code adds its three products (each table entry is index times coefficient).
struct Matrix {
  __m512i c[9];
  __m512i zero, max, limit;   // limit: largest index the 16-bit tables carry
  // Coefficients that fit 16 bits also as pairs (red and green, blue and zero) for 16-bit
  // multiply-adds, which give the plain code's 32-bit sums in far fewer instructions.
  bool pairs = false;
  __m512i rg[3], bz[3];
};
ZV_VECTOR inline Matrix load_matrix(const ColourStage& cs) {
  Matrix m;
  for (int i = 0; i < 9; ++i) m.c[i] = _mm512_set1_epi32(cs.c[i]);
  m.zero = _mm512_setzero_si512();
  m.max = _mm512_set1_epi32(cs.max);
  m.limit = _mm512_set1_epi32(4095);
  m.pairs = cs.c_fit_16;
  for (int row = 0; row < 3; ++row) {
    const uint32_t lo = static_cast<uint16_t>(cs.c[3 * row]), hi = static_cast<uint16_t>(cs.c[3 * row + 1]);
    m.rg[row] = _mm512_set1_epi32(static_cast<int>(lo | hi << 16));
    m.bz[row] = _mm512_set1_epi32(static_cast<uint16_t>(cs.c[3 * row + 2]));
  }
  return m;
}
// The matrix sums of 32 pixels of 16-bit planes (samples below 32,768), shifted down: per 128-bit
// lane, the unpacks part each lane's pixels into a low and a high half, which a pack rejoins in order.
ZV_VECTOR ZV_INLINE void matrix_pair_sums(const Matrix& m, __m512i b, __m512i g, __m512i r, __m512i lo[3],
                                          __m512i hi[3]) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i rg_lo = _mm512_unpacklo_epi16(r, g), rg_hi = _mm512_unpackhi_epi16(r, g);
  const __m512i b_lo = _mm512_unpacklo_epi16(b, zero), b_hi = _mm512_unpackhi_epi16(b, zero);
#pragma GCC unroll 3
  for (int row = 0; row < 3; ++row) {
    lo[row] = _mm512_srai_epi32(
        _mm512_add_epi32(_mm512_madd_epi16(rg_lo, m.rg[row]), _mm512_madd_epi16(b_lo, m.bz[row])), 14);
    hi[row] = _mm512_srai_epi32(
        _mm512_add_epi32(_mm512_madd_epi16(rg_hi, m.rg[row]), _mm512_madd_epi16(b_hi, m.bz[row])), 14);
  }
}
ZV_VECTOR inline __m512i matrix_sum(const Matrix& m, int row, __m512i r, __m512i g, __m512i b) {
  const __m512i v = _mm512_add_epi32(_mm512_mullo_epi32(r, m.c[3 * row]), _mm512_mullo_epi32(g, m.c[3 * row + 1]));
  return _mm512_srai_epi32(_mm512_add_epi32(v, _mm512_mullo_epi32(b, m.c[3 * row + 2])), 14);
}
ZV_VECTOR inline __m512i matrix_row(const Matrix& m, int row, __m512i r, __m512i g, __m512i b) {
  __m512i v = _mm512_add_epi32(_mm512_mullo_epi32(r, m.c[3 * row]), _mm512_mullo_epi32(g, m.c[3 * row + 1]));
  v = _mm512_srai_epi32(_mm512_add_epi32(v, _mm512_mullo_epi32(b, m.c[3 * row + 2])), 14);
  return _mm512_min_epi32(_mm512_max_epi32(v, m.zero), m.max);
}

// Colour stage over a segment of planes, woven into 8-bit image pixels.
ZV_VECTOR void colour_out(const ColourStage* cs, const Planes& pl, uint8_t* out, int n) {
  const ColourStage::Mode mode = cs ? cs->mode : ColourStage::kNone;
  ByteTable tone{};
  const bool tone_used = cs && (mode == ColourStage::kToneOnly || (mode == ColourStage::kMatrix && cs->tone));
  if (tone_used) tone = load_table(cs->tone_bytes);
  Matrix m{};
  if (mode == ColourStage::kMatrix) m = load_matrix(*cs);
  for (int i = 0; i < n; i += 64) {
    __m512i ch[3];   // blue, green, red
    if (mode == ColourStage::kMatrix && m.pairs) {
      // The signed packs clamp as the plain clip does and give each half's pixels in order; the
      // byte pack interleaves the two halves by 64 bits, which the final permute puts back.
      __m512i w[3][2];
#pragma GCC unroll 2
      for (int k = 0; k < 2; ++k) {
        const int o = i + 32 * k;
        __m512i lo[3], hi[3];
        matrix_pair_sums(m, _mm512_load_si512(pl.p[0] + o), _mm512_load_si512(pl.p[1] + o),
                         _mm512_load_si512(pl.p[2] + o), lo, hi);
#pragma GCC unroll 3
        for (int row = 0; row < 3; ++row) w[2 - row][k] = _mm512_packs_epi32(lo[row], hi[row]);
      }
      const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
#pragma GCC unroll 3
      for (int c = 0; c < 3; ++c) ch[c] = _mm512_permutexvar_epi64(order, _mm512_packus_epi16(w[c][0], w[c][1]));
    } else if (mode == ColourStage::kMatrix) {
      // Saturating packs clamp to 0 .. 255 as the plain code's clip does (8-bit samples end at 255);
      // the packs interleave 128-bit lanes, which the final lane permute puts back in order.
      __m512i q[3][4];
      for (int k = 0; k < 4; ++k) {
        const int o = i + 16 * k;
        const __m512i b = _mm512_cvtepu16_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(pl.p[0] + o)));
        const __m512i g = _mm512_cvtepu16_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(pl.p[1] + o)));
        const __m512i r = _mm512_cvtepu16_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(pl.p[2] + o)));
        q[2][k] = matrix_sum(m, 0, r, g, b);
        q[1][k] = matrix_sum(m, 1, r, g, b);
        q[0][k] = matrix_sum(m, 2, r, g, b);
      }
      const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
#pragma GCC unroll 3
      for (int c = 0; c < 3; ++c) {
        const __m512i w01 = _mm512_packs_epi32(q[c][0], q[c][1]), w23 = _mm512_packs_epi32(q[c][2], q[c][3]);
        ch[c] = _mm512_permutexvar_epi32(order, _mm512_packus_epi16(w01, w23));
      }
    } else {
#pragma GCC unroll 3
      for (int c = 0; c < 3; ++c) {
        const __m256i lo = _mm512_cvtepi16_epi8(_mm512_load_si512(pl.p[c] + i));
        const __m256i hi = _mm512_cvtepi16_epi8(_mm512_load_si512(pl.p[c] + i + 32));
        ch[c] = _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
      }
    }
    if (tone_used)
#pragma GCC unroll 3
      for (auto& c : ch) c = look_up(tone, c);
    weave_bytes(ch[0], ch[1], ch[2], out + 3 * i, std::min(64, n - i));
  }
}

// The colour stage of 32 pixels of planes, as 16-bit blue, green, red words. The matrix tables of
// the 16-bit form end at 4095: larger samples add nothing.
ZV_VECTOR ZV_INLINE void colour_words(const ColourStage* cs, const Matrix& m, const Planes& pl, int i, __m512i ch[3]) {
  const ColourStage::Mode mode = cs ? cs->mode : ColourStage::kNone;
  const bool tone_used = cs && (mode == ColourStage::kToneOnly || (mode == ColourStage::kMatrix && cs->tone));
  if (mode == ColourStage::kNone) {
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) ch[c] = _mm512_load_si512(pl.p[c] + i);
    return;
  }
  if (mode == ColourStage::kMatrix && m.pairs) {
    // Samples above the tables' limit add nothing, as in the 32-bit lanes below.
    __m512i v[3];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
      const __m512i x = _mm512_load_si512(pl.p[c] + i);
      v[c] = _mm512_maskz_mov_epi16(_mm512_cmple_epu16_mask(x, _mm512_set1_epi16(4095)), x);
    }
    __m512i lo[3], hi[3];
    matrix_pair_sums(m, v[0], v[1], v[2], lo, hi);
#pragma GCC unroll 3
    for (int row = 0; row < 3; ++row) {
      __m512i a = _mm512_min_epi32(_mm512_max_epi32(lo[row], m.zero), m.max);
      __m512i b = _mm512_min_epi32(_mm512_max_epi32(hi[row], m.zero), m.max);
      if (tone_used) {
        a = gather_words(cs->tone_table, cs->tone_size, a);
        b = gather_words(cs->tone_table, cs->tone_size, b);
      }
      ch[2 - row] = _mm512_packus_epi32(a, b);
    }
    return;
  }
  __m256i q[3][2];
#pragma GCC unroll 2
  for (int k = 0; k < 2; ++k) {
    const int o = i + 16 * k;
    __m512i v[3];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c)
      v[c] = _mm512_cvtepu16_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(pl.p[c] + o)));
    if (mode == ColourStage::kMatrix) {
      for (auto& x : v) x = _mm512_maskz_mov_epi32(_mm512_cmple_epu32_mask(x, m.limit), x);
      const __m512i r = matrix_row(m, 0, v[2], v[1], v[0]);
      const __m512i g = matrix_row(m, 1, v[2], v[1], v[0]);
      const __m512i b = matrix_row(m, 2, v[2], v[1], v[0]);
      v[0] = b, v[1] = g, v[2] = r;
    }
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
      if (tone_used) v[c] = gather_words(cs->tone_table, cs->tone_size, v[c]);
      q[c][k] = _mm512_cvtepi32_epi16(v[c]);
    }
  }
#pragma GCC unroll 3
  for (int c = 0; c < 3; ++c) ch[c] = _mm512_inserti64x4(_mm512_castsi256_si512(q[c][0]), q[c][1], 1);
}

// Colour stage over a segment of planes, woven into 16-bit image pixels.
ZV_VECTOR void colour_out(const ColourStage* cs, const Planes& pl, uint16_t* out, int n) {
  Matrix m{};
  if (cs && cs->mode == ColourStage::kMatrix) m = load_matrix(*cs);
  for (int i = 0; i < n; i += 32) {
    __m512i ch[3];
    colour_words(cs, m, pl, i, ch);
    weave_words(ch[0], ch[1], ch[2], out + 3 * i, std::min(32, n - i));
  }
}

// The same reduced straight to 8-bit pixels (`shift` bits dropped), as the depth reduction does.
ZV_VECTOR void colour_out_reduced(const ColourStage* cs, const Planes& pl, uint8_t* out, int n, int shift) {
  Matrix m{};
  if (cs && cs->mode == ColourStage::kMatrix) m = load_matrix(*cs);
  const __m128i s = _mm_cvtsi32_si128(shift);
  for (int i = 0; i < n; i += 64) {
    __m512i lo[3], hi[3], ch[3];
    colour_words(cs, m, pl, i, lo);
    colour_words(cs, m, pl, i + 32, hi);
    for (int c = 0; c < 3; ++c)
      ch[c] = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi16_epi8(_mm512_srl_epi16(lo[c], s))),
                                 _mm512_cvtepi16_epi8(_mm512_srl_epi16(hi[c], s)), 1);
    weave_bytes(ch[0], ch[1], ch[2], out + 3 * i, std::min(64, n - i));
  }
}

// Segment output: into the frame, or reduced into the 8-bit output when the stage asks for it.
template <typename T>
ZV_VECTOR ZV_INLINE void segment_out(const ColourStage* cs, const Planes& pl, T* frame_row, int y, size_t stride,
                                     int s0, int n) {
  if constexpr (sizeof(T) == 2) {
    if (cs && cs->reduced) {
      colour_out_reduced(cs, pl, cs->reduced + static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(s0), n,
                         cs->reduce_shift);
      return;
    }
  }
  colour_out(cs, pl, frame_row + 3 * static_cast<size_t>(s0), n);
}

// Samples of a raw row widened to one lane each (16-bit lanes for bytes, 32-bit for words).
ZV_VECTOR inline __m512i at(__mmask32 k, const uint8_t* p) {
  return _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(k, p));
}
ZV_VECTOR inline __m512i at(__mmask16 k, const uint16_t* p) {
  return _mm512_cvtepu16_epi32(_mm256_maskz_loadu_epi16(k, p));
}

// Planes of one interior row's segment by the bilinear rules: at a green site green averages the
// pixel with its upper-left neighbour, the row's colour (hc) its left and right, the other colour
// (vc) its upper and lower; at a colour site hc is the pixel, green the four sides and vc the four
// corners.
ZV_VECTOR void bilinear_planes(const uint8_t* up, const uint8_t* row, const uint8_t* down, int x0, int n,
                               bool green_even, int hc, Planes& pl) {
  const __mmask32 green = green_even ? 0x55555555u : 0xAAAAAAAAu;
  for (int i = 0; i < n; i += 32) {
    const __mmask32 k = words_mask(n - i);
    const int x = x0 + i;
    const __m512i ul = at(k, up + x - 1), uc = at(k, up + x), ur = at(k, up + x + 1);
    const __m512i rl = at(k, row + x - 1), rc = at(k, row + x), rr = at(k, row + x + 1);
    const __m512i dl = at(k, down + x - 1), dc = at(k, down + x), dr = at(k, down + x + 1);
    const __m512i sides = _mm512_add_epi16(rl, rr), vert = _mm512_add_epi16(uc, dc);
    const __m512i corners = _mm512_add_epi16(_mm512_add_epi16(ul, ur), _mm512_add_epi16(dl, dr));
    const __m512i g = _mm512_mask_blend_epi16(green, _mm512_srli_epi16(_mm512_add_epi16(sides, vert), 2),
                                              _mm512_srli_epi16(_mm512_add_epi16(rc, ul), 1));
    const __m512i h = _mm512_mask_blend_epi16(green, rc, _mm512_srli_epi16(sides, 1));
    const __m512i v = _mm512_mask_blend_epi16(green, _mm512_srli_epi16(corners, 2), _mm512_srli_epi16(vert, 1));
    _mm512_store_si512(pl.p[kGreen] + i, g);
    _mm512_store_si512(pl.p[hc] + i, h);
    _mm512_store_si512(pl.p[2 - hc] + i, v);
  }
}
ZV_VECTOR void bilinear_planes(const uint16_t* up, const uint16_t* row, const uint16_t* down, int x0, int n,
                               bool green_even, int hc, Planes& pl) {
  const __mmask16 green = green_even ? 0x5555u : 0xAAAAu;
  for (int i = 0; i < n; i += 16) {
    const __mmask16 k = static_cast<__mmask16>(words_mask(n - i));
    const int x = x0 + i;
    const __m512i ul = at(k, up + x - 1), uc = at(k, up + x), ur = at(k, up + x + 1);
    const __m512i rl = at(k, row + x - 1), rc = at(k, row + x), rr = at(k, row + x + 1);
    const __m512i dl = at(k, down + x - 1), dc = at(k, down + x), dr = at(k, down + x + 1);
    const __m512i sides = _mm512_add_epi32(rl, rr), vert = _mm512_add_epi32(uc, dc);
    const __m512i corners = _mm512_add_epi32(_mm512_add_epi32(ul, ur), _mm512_add_epi32(dl, dr));
    const __m512i g = _mm512_mask_blend_epi32(green, _mm512_srli_epi32(_mm512_add_epi32(sides, vert), 2),
                                              _mm512_srli_epi32(_mm512_add_epi32(rc, ul), 1));
    const __m512i h = _mm512_mask_blend_epi32(green, rc, _mm512_srli_epi32(sides, 1));
    const __m512i v = _mm512_mask_blend_epi32(green, _mm512_srli_epi32(corners, 2), _mm512_srli_epi32(vert, 1));
    _mm256_store_si256(reinterpret_cast<__m256i*>(pl.p[kGreen] + i), _mm512_cvtepi32_epi16(g));
    _mm256_store_si256(reinterpret_cast<__m256i*>(pl.p[hc] + i), _mm512_cvtepi32_epi16(h));
    _mm256_store_si256(reinterpret_cast<__m256i*>(pl.p[2 - hc] + i), _mm512_cvtepi32_epi16(v));
  }
}

// The 16-bit words of 64 bytes for the bilinear byte kernel.
struct ByteLanes {
  static ZV_VECTOR ZV_INLINE __m512i load(const uint8_t* p) { return _mm512_loadu_si512(p); }
  static ZV_VECTOR ZV_INLINE __m512i low(__m512i v) { return _mm512_and_si512(v, _mm512_set1_epi16(0xFF)); }
  static ZV_VECTOR ZV_INLINE __m512i high(__m512i v) { return _mm512_srli_epi16(v, 8); }
  static ZV_VECTOR ZV_INLINE __m512i add(__m512i a, __m512i b) { return _mm512_add_epi16(a, b); }
  template <int n>
  static ZV_VECTOR ZV_INLINE __m512i shr(__m512i a) {
    return _mm512_srli_epi16(a, n);
  }
  // Even columns' bytes in the low halves, odd columns' in the high halves.
  static ZV_VECTOR ZV_INLINE __m512i pack(__m512i even, __m512i odd) {
    return _mm512_or_si512(even, _mm512_slli_epi16(odd, 8));
  }
};

#define ZV_BYTES_VEC __m512i
#define ZV_BYTES_FN ZV_VECTOR ZV_INLINE
#include "driver/core/pipeline/fast_paths_bilinear_bytes.inc"
#undef ZV_BYTES_FN
#undef ZV_BYTES_VEC

// Bilinear pixels x .. x + 63 of an interior row of bytes, woven straight into the image (no colour
// stage), for 2 <= x and x + 66 <= w.
ZV_VECTOR ZV_INLINE void bilinear_bytes64(const uint8_t* up, const uint8_t* row, const uint8_t* down, int x,
                                          bool green_even, int hc, uint8_t* out) {
  __m512i gb, hb, vb;
  bilinear_byte_planes<ByteLanes>(up, row, down, x, green_even, gb, hb, vb);
  if (hc == kBlue)
    weave_bytes(hb, gb, vb, out, 64);
  else
    weave_bytes(vb, gb, hb, out, 64);
}

// A copy whose stores bypass the cache: the 64-byte lines of the destination between its unaligned
// ends are written whole, without being read in first.
ZV_VECTOR void copy_past_cache(void* dst, const void* src, size_t bytes) {
  auto* d = static_cast<char*>(dst);
  const auto* s = static_cast<const char*>(src);
  const size_t head = std::min(bytes, (64 - reinterpret_cast<uintptr_t>(d) % 64) % 64);
  std::memcpy(d, s, head);
  d += head, s += head, bytes -= head;
  for (; bytes >= 64; d += 64, s += 64, bytes -= 64)
    _mm512_stream_si512(reinterpret_cast<__m512i*>(d), _mm512_loadu_si512(s));
  std::memcpy(d, s, bytes);
}

// Rows y0 .. y1 of a demosaic that forms each segment's planes with `interior_planes(row, s0, n,
// green_even, hc, pl)`: the side columns by the border fill's rule, the border rows from the
// output's border fill, then the colour stage. With `past_cache` (no colour stage), each interior
// row is formed in a row of the cache and copied out past it. With `bilinear_bytes` and no colour
// stage, the bilinear rows of bytes weave their blocks away from the sides straight into the image.
// With `fetch_below`, each segment fetches the samples of the raw row that many rows below into
// the cache, for the rows after it: the processor's own fetching keeps too few of the rows a
// segment reads at once ahead when the frame comes from memory.
template <typename T, typename F>
ZV_VECTOR ZV_INLINE void planes_rows_vector(const ColourStage* cs, uint32_t phase, int w, int h, const T* raw, T* frame,
                                            int m, int y0, int y1, F&& interior_planes, bool past_cache = false,
                                            bool bilinear_bytes = false, int fetch_below = 0) {
  const size_t stride = imgproc_row_stride(w);
  // Border rows need the colour stage, or the move to the 8-bit output.
  const bool colour = cs && (cs->mode != ColourStage::kNone || cs->reduced);
  const bool direct_bytes = sizeof(T) == 1 && bilinear_bytes && !colour;
  past_cache = past_cache && !cs;
  std::vector<T> formed(past_cache ? 3 * static_cast<size_t>(w) : 0);
  Planes pl;
  for (auto& p : pl.p) std::fill(p, p + kSegment, uint16_t{0});
  for (int y = std::max(y0, 0); y < std::min(y1, h); ++y) {
    const bool interior = y >= 2 && y < h - 2;
    if (!interior && !colour) continue;   // border rows keep the border fill
    T* const frame_row = frame + static_cast<size_t>(y) * stride;
    T* o = past_cache ? formed.data() : frame_row;
    const T* row = raw + static_cast<size_t>(y) * w;
    const bool green_even = bayer_class(phase, 0, y) == kGreen;
    const int hc = bayer_class(phase, green_even ? 1 : 0, y);
    for (int s0 = 0; s0 < w; s0 += kSegment) {
      const int n = std::min(kSegment, w - s0);
      if (y + 1 < std::min(y1, h)) fetch_reduced(cs, y + 1, stride, s0, n);
      if (fetch_below && y + fetch_below < h) {
        const char* ahead = reinterpret_cast<const char*>(row + static_cast<size_t>(fetch_below) * w + s0);
        for (size_t b = 0; b < n * sizeof(T); b += 64) _mm_prefetch(ahead + b, _MM_HINT_T0);
      }
      if (interior && direct_bytes) {
        // Blocks of 64 pixels away from the sides go straight into the image; the others through
        // the planes.
        for (int i = 0; i < n; i += 64) {
          const int x = s0 + i, k = std::min(64, n - i);
          if constexpr (sizeof(T) == 1) {
            if (k == 64 && x >= 2 && x + 66 <= w) {
              bilinear_bytes64(row - w, row, row + w, x, green_even, hc, o + 3 * static_cast<size_t>(x));
              continue;
            }
          }
          interior_planes(row, x, k, green_even, hc, pl);
          side_columns(phase, raw, w, h, m, y, x, k, pl);
          segment_out(cs, pl, o, y, stride, x, k);
        }
      } else {
        if (interior) {
          interior_planes(row, s0, n, green_even, hc, pl);
          side_columns(phase, raw, w, h, m, y, s0, n, pl);
        } else {
          unweave(o + 3 * static_cast<size_t>(s0), n, pl);
        }
        segment_out(cs, pl, o, y, stride, s0, n);
      }
      // Out segment by segment, so the copies overlap the work of the next one.
      if (past_cache) copy_past_cache(frame_row + 3 * s0, o + 3 * s0, 3 * static_cast<size_t>(n) * sizeof(T));
    }
    reduce_padding(cs, o, y, w, stride);
  }
  if (past_cache) _mm_sfence();
}

template <typename T>
ZV_VECTOR void bilinear_rows_vector(const ColourStage* cs, uint32_t phase, int w, int h, const T* raw, T* frame, int m,
                                    int y0, int y1, bool past_cache) {
  planes_rows_vector(
      cs, phase, w, h, raw, frame, m, y0, y1,
      [w](const T* row, int s0, int n, bool green_even, int hc, Planes& pl)
          ZV_VECTOR { bilinear_planes(row - w, row, row + w, s0, n, green_even, hc, pl); },
      past_cache, true, 2);
}

template <typename T>
ZV_VECTOR void colour_rows_vector(const ColourStage& cs, T* image, int w, int rows) {
  const size_t stride = imgproc_row_stride(w);
  Planes pl;
  for (int y = 0; y < rows; ++y) {
    T* o = image + static_cast<size_t>(y) * stride;
    for (int s0 = 0; s0 < w; s0 += kSegment) {
      const int n = std::min(kSegment, w - s0);
      if (y + 1 < rows) fetch_reduced(&cs, y + 1, stride, s0, n);
      unweave(o + 3 * static_cast<size_t>(s0), n, pl);
      segment_out(&cs, pl, o, y, stride, s0, n);
    }
    reduce_padding(&cs, o, y, w, stride);
  }
}

// Tone alone: every sample through the table, as one run per row.
ZV_VECTOR void tone_rows_vector(const ColourStage& cs, uint8_t* image, int w, int rows) {
  const size_t stride = imgproc_row_stride(w);
  const ByteTable t = load_table(cs.tone_bytes);
  const int n = 3 * w;
  for (int y = 0; y < rows; ++y) {
    uint8_t* p = image + static_cast<size_t>(y) * stride;
    for (int i = 0; i < n; i += 64) {
      const __mmask64 k = bytes_mask(n - i);
      _mm512_mask_storeu_epi8(p + i, k, look_up(t, _mm512_maskz_loadu_epi8(k, p + i)));
    }
  }
}
ZV_VECTOR void tone_rows_vector(const ColourStage& cs, uint16_t* image, int w, int rows) {
  const size_t stride = imgproc_row_stride(w);
  const int n = 3 * w;
  for (int y = 0; y < rows; ++y) {
    uint16_t* p = image + static_cast<size_t>(y) * stride;
    for (int i = 0; i < n; i += 16) {
      const __mmask16 k = static_cast<__mmask16>(words_mask(n - i));
      const __m512i v = _mm512_cvtepu16_epi32(_mm256_maskz_loadu_epi16(k, p + i));
      const __m512i t = gather_words_masked(_mm512_setzero_si512(), k, cs.tone_table, cs.tone_size, v);
      _mm256_mask_storeu_epi16(p + i, k, _mm512_cvtepi32_epi16(t));
    }
  }
}

// Class tables of one row: even columns take lut[0], odd ones lut[1].
ZV_VECTOR void wb_rows_vector(uint32_t phase, uint8_t* raw, int w, int y0, int y1, const uint16_t* const tables[3]) {
  alignas(64) uint8_t bytes[3][256];
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) bytes[c][i] = static_cast<uint8_t>(tables[c][i]);
  const ByteTable t[3] = {load_table(bytes[0]), load_table(bytes[1]), load_table(bytes[2])};
  const __mmask64 odd = 0xAAAAAAAAAAAAAAAAull;
  for (int y = y0; y < y1; ++y) {
    uint8_t* row = raw + static_cast<size_t>(y) * w;
    int which[2];
    for (int k = 0; k < 2; ++k) {
      const int cls = bayer_class(phase, k, y);
      which[k] = cls == kRed ? 0 : cls == kGreen ? 1 : 2;
    }
    const ByteTable& even_t = t[which[0]];
    const ByteTable& odd_t = t[which[1]];
    for (int x = 0; x < w; x += 64) {
      const __mmask64 k = bytes_mask(w - x);
      const __m512i v = _mm512_maskz_loadu_epi8(k, row + x);
      const __m512i r = _mm512_mask_blend_epi8(odd, look_up(even_t, v), look_up(odd_t, v));
      _mm512_mask_storeu_epi8(row + x, k, r);
    }
  }
}
ZV_VECTOR void wb_rows_vector(uint32_t phase, uint16_t* raw, int w, int y0, int y1, const uint16_t* const tables[3],
                              size_t size) {
  const __mmask16 odd = 0xAAAAu;
  for (int y = y0; y < y1; ++y) {
    uint16_t* row = raw + static_cast<size_t>(y) * w;
    const uint16_t* lut[2];
    for (int k = 0; k < 2; ++k) {
      const int cls = bayer_class(phase, k, y);
      lut[k] = tables[cls == kRed ? 0 : cls == kGreen ? 1 : 2];
    }
    // One gather for both tables when the odd columns' table lies within reach of 32-bit indices
    // from the even columns' one: odd lanes add the distance between them.
    const intptr_t apart = (reinterpret_cast<intptr_t>(lut[1]) - reinterpret_cast<intptr_t>(lut[0])) / 2;
    if (apart > -(intptr_t{1} << 30) && apart < (intptr_t{1} << 30)) {
      const __m512i zero = _mm512_setzero_si512(), top = _mm512_set1_epi32(static_cast<int>(size) - 2);
      const __m512i offset = _mm512_mask_mov_epi32(zero, odd, _mm512_set1_epi32(static_cast<int>(apart)));
      const __m512i last =
          _mm512_mask_mov_epi32(_mm512_set1_epi32(lut[0][size - 1]), odd, _mm512_set1_epi32(lut[1][size - 1]));
      for (int x = 0; x < w; x += 16) {
        const __mmask16 k = static_cast<__mmask16>(words_mask(w - x));
        const __m512i v = _mm512_cvtepu16_epi32(_mm256_maskz_loadu_epi16(k, row + x));
        const __mmask16 at_end = _mm512_cmpgt_epu32_mask(v, top) & k;
        const __m512i idx = _mm512_add_epi32(_mm512_min_epu32(v, top), offset);
        __m512i r = _mm512_mask_i32gather_epi32(zero, k, idx, lut[0], 2);
        r = _mm512_mask_mov_epi32(_mm512_and_si512(r, _mm512_set1_epi32(0xFFFF)), at_end, last);
        _mm256_mask_storeu_epi16(row + x, k, _mm512_cvtepi32_epi16(r));
      }
      continue;
    }
    for (int x = 0; x < w; x += 16) {
      const __mmask16 k = static_cast<__mmask16>(words_mask(w - x));
      const __m512i v = _mm512_cvtepu16_epi32(_mm256_maskz_loadu_epi16(k, row + x));
      __m512i r = gather_words_masked(_mm512_setzero_si512(), k & static_cast<__mmask16>(~odd), lut[0], size, v);
      r = gather_words_masked(r, k & odd, lut[1], size, v);
      _mm256_mask_storeu_epi16(row + x, k, _mm512_cvtepi32_epi16(r));
    }
  }
}

ZV_VECTOR void reduce_vector(const uint16_t* in, uint8_t* out, size_t count, int shift) {
  const __m128i s = _mm_cvtsi32_si128(shift);
  // Forward in place is safe: a store of bytes j.. lies before the words still to be read.
  for (size_t j = 0; j < count; j += 32) {
    const size_t left = count - j;
    const __mmask32 k = left >= 32 ? ~uint32_t{0} : (uint32_t{1} << left) - 1;
    const __m512i v = _mm512_srl_epi16(_mm512_maskz_loadu_epi16(k, in + j), s);
    _mm256_mask_storeu_epi8(out + j, k, _mm512_cvtepi16_epi8(v));
  }
}

// Edge-directed demosaic. Work is in 32-bit lanes, 16 columns at a time; lanes outside the interior
// columns load nothing. Greens of three rows are kept in a ring, so the second step finds the
// greens of the rows above and below already formed.

ZV_VECTOR inline __m512i lanes32(__mmask16 k, const uint8_t* p) {
  return _mm512_cvtepu8_epi32(_mm_maskz_loadu_epi8(k, p));
}
ZV_VECTOR inline __m512i lanes32(__mmask16 k, const uint16_t* p) {
  return _mm512_cvtepu16_epi32(_mm256_maskz_loadu_epi16(k, p));
}
ZV_VECTOR inline __m512i absdiff(__m512i a, __m512i b) {
  return _mm512_abs_epi32(_mm512_sub_epi32(a, b));
}
ZV_VECTOR inline __m512i clamp_lanes(__m512i v, __m512i max) {
  return _mm512_min_epi32(_mm512_max_epi32(v, _mm512_setzero_si512()), max);
}
ZV_VECTOR inline __m512i select(__mmask16 k, __m512i if_clear, __m512i if_set) {
  return _mm512_mask_blend_epi32(k, if_clear, if_set);
}

// Truncated quotient a b / d in the lanes of `k`, where |a| < |d|. With greens and samples up to
// 4095 the product stays below 2^24 and the quotient below 2^12: single precision holds them
// exactly, and its rounding (at most 2^-13) cannot reach the next integer, which a quotient that is
// not whole lies at least 1 / |d| >= 1/4095 from. Larger words need double precision for the same.
ZV_VECTOR inline __m512i quotient_single(__mmask16 k, __m512i a, __m512i b, __m512i d) {
  const __m512 p = _mm512_mul_ps(_mm512_cvtepi32_ps(a), _mm512_cvtepi32_ps(b));
  return _mm512_cvttps_epi32(_mm512_maskz_div_ps(k, p, _mm512_cvtepi32_ps(d)));
}
ZV_VECTOR inline __m256i quotient_half(__mmask8 k, __m256i a, __m256i b, __m256i d) {
  const __m512d p = _mm512_mul_pd(_mm512_cvtepi32_pd(a), _mm512_cvtepi32_pd(b));
  return _mm512_cvttpd_epi32(_mm512_maskz_div_pd(k, p, _mm512_cvtepi32_pd(d)));
}
ZV_VECTOR inline __m512i quotient_double(__mmask16 k, __m512i a, __m512i b, __m512i d) {
  const __m256i lo = quotient_half(static_cast<__mmask8>(k), _mm512_castsi512_si256(a), _mm512_castsi512_si256(b),
                                   _mm512_castsi512_si256(d));
  const __m256i hi = quotient_half(static_cast<__mmask8>(k >> 8), _mm512_extracti64x4_epi64(a, 1),
                                   _mm512_extracti64x4_epi64(b, 1), _mm512_extracti64x4_epi64(d, 1));
  return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
}

// Colour X at a pixel of green g from neighbours 1 and 2, guided by their greens.
template <bool Single>
ZV_VECTOR inline __m512i green_guided(__m512i g, __m512i g1, __m512i g2, __m512i x1, __m512i x2) {
  const __mmask16 between = (_mm512_cmplt_epi32_mask(g1, g) & _mm512_cmplt_epi32_mask(g, g2)) |
                            (_mm512_cmplt_epi32_mask(g2, g) & _mm512_cmplt_epi32_mask(g, g1));
  // Otherwise ((x1 + x2) >> 1) + (2 g - g1 - g2) / 4, the division truncating toward zero.
  const __m512i n = _mm512_sub_epi32(_mm512_sub_epi32(_mm512_add_epi32(g, g), g1), g2);
  const __m512i bias = _mm512_and_si512(_mm512_srai_epi32(n, 31), _mm512_set1_epi32(3));
  const __m512i v =
      _mm512_add_epi32(_mm512_srai_epi32(_mm512_add_epi32(x1, x2), 1), _mm512_srai_epi32(_mm512_add_epi32(n, bias), 2));
  if (!between) return v;
  const __m512i a = _mm512_sub_epi32(g, g1), b = _mm512_sub_epi32(x2, x1), d = _mm512_sub_epi32(g2, g1);
  const __m512i q = Single ? quotient_single(between, a, b, d) : quotient_double(between, a, b, d);
  return _mm512_mask_add_epi32(v, between, x1, q);
}

// Lanes of columns x0 .. x0 + 15 that lie in the interior columns 2 .. w - 3.
inline __mmask16 interior_lanes(int x0, int w) {
  const int lo = std::max(2 - x0, 0), hi = std::min(w - 2 - x0, 16);
  if (hi <= lo) return 0;
  return static_cast<__mmask16>(((1u << hi) - 1) & ~((1u << lo) - 1));
}

// Greens of row y: the raw sample at green sites, the best of four directions at the others
// (first of north, east, west, south on a tie); border columns by the border fill's rule.
template <typename T>
ZV_VECTOR void edge_green_row(uint32_t phase, const T* raw, int w, int h, int y, int m, uint16_t* g) {
  const bool interior = y >= 2 && y < h - 2, green_even = bayer_class(phase, 0, y) == kGreen;
  if (!interior) return border_greens(phase, raw, w, h, m, y, false, g);
  const T* r = raw + static_cast<size_t>(y) * w;
  const __mmask16 green = green_even ? 0x5555u : 0xAAAAu;
  const __m512i max = _mm512_set1_epi32(m), three = _mm512_set1_epi32(3);
  for (int x0 = 0; x0 < w; x0 += 16) {
    const __mmask16 k = interior_lanes(x0, w);
    const T* p = r + x0;
    const __m512i c = lanes32(k, p), gn = lanes32(k, p - w), gs = lanes32(k, p + w);
    const __m512i gw = lanes32(k, p - 1), ge = lanes32(k, p + 1);
    const __m512i cn2 = lanes32(k, p - 2 * w), cs2 = lanes32(k, p + 2 * w);
    const __m512i cw2 = lanes32(k, p - 2), ce2 = lanes32(k, p + 2);
    const __m512i vert = absdiff(gn, gs), horiz = absdiff(gw, ge);
    const __m512i dn = _mm512_add_epi32(_mm512_slli_epi32(absdiff(cn2, c), 1), vert);
    const __m512i de = _mm512_add_epi32(horiz, _mm512_slli_epi32(absdiff(ce2, c), 1));
    const __m512i dw = _mm512_add_epi32(horiz, _mm512_slli_epi32(absdiff(cw2, c), 1));
    const __m512i ds = _mm512_add_epi32(_mm512_slli_epi32(absdiff(cs2, c), 1), vert);
    const __m512i best = _mm512_min_epi32(_mm512_min_epi32(dn, de), _mm512_min_epi32(dw, ds));
    // A negative numerator clamps to 0 whether it is floored or truncated, so shifts serve.
    auto est = [&](__m512i a, __m512i b, __m512i d, __m512i e) ZV_VECTOR {
      return _mm512_srai_epi32(
          _mm512_sub_epi32(_mm512_add_epi32(_mm512_add_epi32(_mm512_mullo_epi32(a, three), b), d), e), 2);
    };
    __m512i v = est(gs, c, gn, cs2);
    v = _mm512_mask_mov_epi32(v, _mm512_cmpeq_epi32_mask(dw, best), est(gw, ge, c, cw2));
    v = _mm512_mask_mov_epi32(v, _mm512_cmpeq_epi32_mask(de, best), est(ge, gw, c, ce2));
    v = _mm512_mask_mov_epi32(v, _mm512_cmpeq_epi32_mask(dn, best), est(gn, c, gs, cn2));
    v = _mm512_mask_mov_epi32(clamp_lanes(v, max), green, c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(g + x0), _mm512_cvtepi32_epi16(v));
  }
  border_greens(phase, raw, w, h, m, y, true, g);
}

// Rows y0 .. y1 - 1, with the colour stage as for bilinear rows.
template <bool Single, typename T>
ZV_VECTOR void edge_rows_vector(const ColourStage* cs, uint32_t phase, int w, int h, const T* raw, T* frame, int m,
                                int y0, int y1) {
  const size_t stride = imgproc_row_stride(w);
  const size_t ring_stride = static_cast<size_t>(w) + 64;
  std::vector<uint16_t> ring(3 * ring_stride, 0);
  // A border row's row above (-1) takes the ring's last slot, which border rows never read.
  auto green_row = [&](int y) { return ring.data() + 16 + static_cast<size_t>((y + 3) % 3) * ring_stride; };
  auto form_green = [&](int y) { edge_green_row(phase, raw, w, h, y, m, green_row(y)); };
  // Border rows need the colour stage, or the move to the 8-bit output.
  const bool colour = cs && (cs->mode != ColourStage::kNone || cs->reduced);
  y0 = std::max(y0, 0), y1 = std::min(y1, h);
  // The greens of the rows just outside the range come again from the raw samples.
  const int first = std::max(y0, 2);
  if (first < std::min(y1, h - 2)) form_green(first - 1), form_green(first);
  const __m512i max = _mm512_set1_epi32(m);
  Planes pl;
  for (auto& p : pl.p) std::fill(p, p + kSegment, uint16_t{0});
  for (int y = y0; y < y1; ++y) {
    const bool interior = y >= 2 && y < h - 2;
    if (!interior && !colour) continue;   // border rows keep the border fill
    if (interior) form_green(y + 1);
    const bool green_even = bayer_class(phase, 0, y) == kGreen;
    const int hc = bayer_class(phase, green_even ? 1 : 0, y), vc = 2 - hc;
    const __mmask16 green = green_even ? 0x5555u : 0xAAAAu;
    const T* r = raw + static_cast<size_t>(y) * w;
    T* o = frame + static_cast<size_t>(y) * stride;
    const uint16_t *gu = green_row(y - 1), *gm = green_row(y), *gd = green_row(y + 1);
    for (int s0 = 0; s0 < w; s0 += kSegment) {
      const int n = std::min(kSegment, w - s0);
      if (!interior) {
        unweave(o + 3 * static_cast<size_t>(s0), n, pl);
        segment_out(cs, pl, o, y, stride, s0, n);
        continue;
      }
      for (int i = 0; i < n; i += 16) {
        const int x = s0 + i;
        const __mmask16 k = interior_lanes(x, w);
        const T* p = r + x;
        const __m512i c = lanes32(k, p), gc = lanes32(k, gm + x);
        const __m512i gl = lanes32(k, gm + x - 1), gr = lanes32(k, gm + x + 1);
        const __m512i gn = lanes32(k, gu + x), gnw = lanes32(k, gu + x - 1), gne = lanes32(k, gu + x + 1);
        const __m512i gs = lanes32(k, gd + x), gsw = lanes32(k, gd + x - 1), gse = lanes32(k, gd + x + 1);
        const __m512i rl = lanes32(k, p - 1), rr = lanes32(k, p + 1), rn = lanes32(k, p - w), rs = lanes32(k, p + w);
        const __m512i xnw = lanes32(k, p - w - 1), xne = lanes32(k, p - w + 1);
        const __m512i xsw = lanes32(k, p + w - 1), xse = lanes32(k, p + w + 1);
        const __m512i cnw = lanes32(k, p - 2 * w - 2), cne = lanes32(k, p - 2 * w + 2);
        const __m512i csw = lanes32(k, p + 2 * w - 2), cse = lanes32(k, p + 2 * w + 2);
        const __m512i d1 =
            _mm512_add_epi32(_mm512_add_epi32(_mm512_add_epi32(absdiff(cnw, c), absdiff(c, cse)), absdiff(xnw, xse)),
                             _mm512_add_epi32(absdiff(gc, gse), absdiff(gnw, gc)));
        const __m512i d2 =
            _mm512_add_epi32(_mm512_add_epi32(_mm512_add_epi32(absdiff(c, csw), absdiff(cne, c)), absdiff(xne, xsw)),
                             _mm512_add_epi32(absdiff(gc, gsw), absdiff(gne, gc)));
        const __mmask16 first = _mm512_cmplt_epi32_mask(d1, d2);
        // Green sites take the row's neighbours, the others the chosen diagonal.
        const __m512i g1 = select(green, select(first, gne, gnw), gl);
        const __m512i g2 = select(green, select(first, gsw, gse), gr);
        const __m512i x1 = select(green, select(first, xne, xnw), rl);
        const __m512i x2 = select(green, select(first, xsw, xse), rr);
        const __m512i v1 = clamp_lanes(green_guided<Single>(gc, g1, g2, x1, x2), max);
        const __m512i v2 = clamp_lanes(green_guided<Single>(gc, gn, gs, rn, rs), max);
        auto put = [&](int plane, __m512i v) ZV_VECTOR {
          _mm256_store_si256(reinterpret_cast<__m256i*>(pl.p[plane] + i), _mm512_cvtepi32_epi16(v));
        };
        put(kGreen, gc);
        put(hc, select(green, c, v1));
        put(vc, select(green, v1, v2));
      }
      side_columns(phase, raw, w, h, m, y, s0, n, pl);
      segment_out(cs, pl, o, y, stride, s0, n);
    }
    reduce_padding(cs, o, y, w, stride);
  }
}

// VNG. The 5 x 5 neighbourhood is loaded once; the gradient and estimate terms are the plain
// code's, rotated the same way. The columns are parted by parity, so that each vector works one kind
// of site: samples up to 4095 take 16-bit lanes, larger words 32-bit lanes. Halves and quarters of
// sums of samples are never negative, so shifts serve for them. The final divisions by the count
// (1 to 8) are products with raised reciprocals in single precision (see vng_reciprocal).

// Lane arithmetic of the VNG kernel. Gradients and sums are never negative, so the 16-bit form
// works unsigned: it serves samples up to 4095, whose largest gradient (16,378), three times it
// in the threshold (49,134) and eight summed estimates (32,760) all fit a 16-bit lane.
struct Lanes32 {
  using Mask = __mmask16;
  static constexpr int kCount = 16;
  static ZV_VECTOR ZV_INLINE __m512i load(Mask k, const uint8_t* p) { return lanes32(k, p); }
  static ZV_VECTOR ZV_INLINE __m512i load(Mask k, const uint16_t* p) { return lanes32(k, p); }
  static ZV_VECTOR ZV_INLINE __m512i add(__m512i a, __m512i b) { return _mm512_add_epi32(a, b); }
  static ZV_VECTOR ZV_INLINE __m512i sub(__m512i a, __m512i b) { return _mm512_sub_epi32(a, b); }
  static ZV_VECTOR ZV_INLINE __m512i ad(__m512i a, __m512i b) { return absdiff(a, b); }
  template <int N>
  static ZV_VECTOR ZV_INLINE __m512i shr(__m512i a) {
    return _mm512_srli_epi32(a, N);
  }
  static ZV_VECTOR ZV_INLINE __m512i min(__m512i a, __m512i b) { return _mm512_min_epu32(a, b); }
  static ZV_VECTOR ZV_INLINE __m512i max(__m512i a, __m512i b) { return _mm512_max_epu32(a, b); }
  static ZV_VECTOR ZV_INLINE Mask le(__m512i a, __m512i b) { return _mm512_cmple_epu32_mask(a, b); }
  static ZV_VECTOR ZV_INLINE __m512i mask_add(__m512i s, Mask k, __m512i a) {
    return _mm512_mask_add_epi32(s, k, s, a);
  }
  static ZV_VECTOR ZV_INLINE __m512i one() { return _mm512_set1_epi32(1); }
  static ZV_VECTOR ZV_INLINE __m512i splat(int v) { return _mm512_set1_epi32(v); }
  static ZV_VECTOR ZV_INLINE __m512i zero() { return _mm512_setzero_si512(); }
  static ZV_VECTOR ZV_INLINE __m512i blend(Mask k, __m512i a, __m512i b) { return _mm512_mask_blend_epi32(k, a, b); }
  static constexpr Mask green_mask(bool even) { return even ? 0x5555u : 0xAAAAu; }
  static Mask interior(int x0, int w) { return interior_lanes(x0, w); }
};
struct Lanes16 {
  using Mask = __mmask32;
  static constexpr int kCount = 32;
  static ZV_VECTOR ZV_INLINE __m512i load(Mask k, const uint8_t* p) {
    return _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(k, p));
  }
  static ZV_VECTOR ZV_INLINE __m512i load(Mask k, const uint16_t* p) { return _mm512_maskz_loadu_epi16(k, p); }
  static ZV_VECTOR ZV_INLINE __m512i add(__m512i a, __m512i b) { return _mm512_add_epi16(a, b); }
  static ZV_VECTOR ZV_INLINE __m512i sub(__m512i a, __m512i b) { return _mm512_sub_epi16(a, b); }
  static ZV_VECTOR ZV_INLINE __m512i ad(__m512i a, __m512i b) {
    return _mm512_sub_epi16(_mm512_max_epu16(a, b), _mm512_min_epu16(a, b));
  }
  template <int N>
  static ZV_VECTOR ZV_INLINE __m512i shr(__m512i a) {
    return _mm512_srli_epi16(a, N);
  }
  static ZV_VECTOR ZV_INLINE __m512i min(__m512i a, __m512i b) { return _mm512_min_epu16(a, b); }
  static ZV_VECTOR ZV_INLINE __m512i max(__m512i a, __m512i b) { return _mm512_max_epu16(a, b); }
  static ZV_VECTOR ZV_INLINE Mask le(__m512i a, __m512i b) { return _mm512_cmple_epu16_mask(a, b); }
  static ZV_VECTOR ZV_INLINE __m512i mask_add(__m512i s, Mask k, __m512i a) {
    return _mm512_mask_add_epi16(s, k, s, a);
  }
  static ZV_VECTOR ZV_INLINE __m512i one() { return _mm512_set1_epi16(1); }
  static ZV_VECTOR ZV_INLINE __m512i splat(int v) { return _mm512_set1_epi16(static_cast<int16_t>(v)); }
  static ZV_VECTOR ZV_INLINE __m512i zero() { return _mm512_setzero_si512(); }
  static ZV_VECTOR ZV_INLINE __m512i blend(Mask k, __m512i a, __m512i b) { return _mm512_mask_blend_epi16(k, a, b); }
  static constexpr Mask green_mask(bool even) { return even ? 0x55555555u : 0xAAAAAAAAu; }
  static Mask interior(int x0, int w) {
    return interior_lanes(x0, w) | (static_cast<Mask>(interior_lanes(x0 + 16, w)) << 16);
  }
};

#define ZV_VNG_VEC __m512i
#define ZV_VNG_LAMBDA ZV_VECTOR
#define ZV_VNG_FN ZV_VECTOR ZV_INLINE
#include "driver/core/pipeline/fast_paths_vng.inc"
#undef ZV_VNG_LAMBDA
#undef ZV_VNG_FN
#undef ZV_VNG_VEC

// Word permutes of the parted VNG form: even and odd columns out of two vectors of words, the
// weave of the two back into column order; and the raised reciprocals at lane count.
struct Parting {
  alignas(64) uint16_t even[32], odd[32], first[32], second[32];
  alignas(64) float reciprocals[16];
  constexpr Parting() : even(), odd(), first(), second(), reciprocals() {
    for (int j = 0; j < 32; ++j) {
      even[j] = static_cast<uint16_t>(2 * j), odd[j] = static_cast<uint16_t>(2 * j + 1);
      first[j] = static_cast<uint16_t>(j / 2 + (j % 2) * 32), second[j] = static_cast<uint16_t>(first[j] + 16);
    }
    for (int k = 1; k <= 8; ++k) reciprocals[k] = vng_reciprocal(k);
  }
};

constexpr Parting kParting;

template <typename L>
ZV_VECTOR ZV_INLINE void accumulate(VSums& s, typename L::Mask k, __m512i a, __m512i b, __m512i c) {
  s.a = L::mask_add(s.a, k, a);
  s.b = L::mask_add(s.b, k, b);
  s.c = L::mask_add(s.c, k, c);
  s.n = L::mask_add(s.n, k, L::one());
}

template <typename L, int K>
ZV_VECTOR ZV_INLINE void vng_est_axis_rb(const Neighbourhood& q, typename L::Mask k, VSums& s) {
  accumulate<L>(s, k, q.at<K>(-1, 0), half_sum<L>(q.at<K>(-1, -1), q.at<K>(-1, 1)),
                half_sum<L>(q.at<K>(-2, 0), q.at<K>(0, 0)));
}
template <typename L, int K>
ZV_VECTOR ZV_INLINE void vng_est_diag_rb(const Neighbourhood& q, typename L::Mask k, VSums& s) {
  const __m512i quad =
      L::template shr<2>(L::add(L::add(q.at<K>(-1, 0), q.at<K>(0, 1)), L::add(q.at<K>(-1, 2), q.at<K>(-2, 1))));
  accumulate<L>(s, k, quad, q.at<K>(-1, 1), half_sum<L>(q.at<K>(-2, 2), q.at<K>(0, 0)));
}
template <typename L, int K>
ZV_VECTOR ZV_INLINE void vng_est_axis_g(const Neighbourhood& q, typename L::Mask k, VSums& s) {
  const __m512i adj = q.at<K>(-1, 0);
  const __m512i quad =
      L::template shr<2>(L::add(L::add(q.at<K>(-2, -1), q.at<K>(-2, 1)), L::add(q.at<K>(0, -1), q.at<K>(0, 1))));
  const __m512i a = half_sum<L>(q.at<K>(-2, 0), q.at<K>(0, 0));
  if (K % 2 == 0)
    accumulate<L>(s, k, a, quad, adj);
  else
    accumulate<L>(s, k, a, adj, quad);
}
template <typename L, int K>
ZV_VECTOR ZV_INLINE void vng_est_diag_g(const Neighbourhood& q, typename L::Mask k, VSums& s) {
  const __m512i along_row = half_sum<L>(q.at<K>(-2, 1), q.at<K>(0, 1));
  const __m512i along_col = half_sum<L>(q.at<K>(-1, 0), q.at<K>(-1, 2));
  if (K % 2 == 0)
    accumulate<L>(s, k, q.at<K>(-1, 1), along_row, along_col);
  else
    accumulate<L>(s, k, q.at<K>(-1, 1), along_col, along_row);
}

// clamp(c0 + trunc(num / n)) in 32-bit lanes, n in 1 .. 8, by the raised reciprocal (see
// vng_reciprocal).
ZV_VECTOR ZV_INLINE __m512i vng_result(__m512i c0, __m512i num, __m512i n, __m512i max) {
  const __m512 r = _mm512_permutexvar_ps(n, _mm512_load_ps(kParting.reciprocals));
  const __m512i q = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(num), r));
  return clamp_lanes(_mm512_add_epi32(c0, q), max);
}

// The 32-bit lanes of each half of a 16-bit lane vector, signed (used only by the 32-lane forms).
[[maybe_unused]] ZV_VECTOR ZV_INLINE __m512i low_half(__m512i v) {
  return _mm512_cvtepi16_epi32(_mm512_castsi512_si256(v));
}
[[maybe_unused]] ZV_VECTOR ZV_INLINE __m512i high_half(__m512i v) {
  return _mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(v, 1));
}
ZV_VECTOR ZV_INLINE void store_words(uint16_t* p, __m512i v) {
  _mm256_store_si256(reinterpret_cast<__m256i*>(p), _mm512_cvtepi32_epi16(v));
}

ZV_VECTOR uint16_t largest_sample(const uint16_t* p, size_t count) {
  __m512i top = _mm512_setzero_si512();
  for (size_t j = 0; j < count; j += 32) {
    const size_t left = count - j;
    const __mmask32 k = left >= 32 ? ~uint32_t{0} : (uint32_t{1} << left) - 1;
    top = _mm512_max_epu16(top, _mm512_maskz_loadu_epi16(k, p + j));
  }
  const __m256i t = _mm256_max_epu16(_mm512_castsi512_si256(top), _mm512_extracti64x4_epi64(top, 1));
  __m128i u = _mm_max_epu16(_mm256_castsi256_si128(t), _mm256_extracti128_si256(t, 1));
  u = _mm_max_epu16(u, _mm_srli_si128(u, 8));
  u = _mm_max_epu16(u, _mm_srli_si128(u, 4));
  u = _mm_max_epu16(u, _mm_srli_si128(u, 2));
  return static_cast<uint16_t>(_mm_extract_epi16(u, 0));
}

#define ZV_VNG_VEC __m512i
#define ZV_VNG_LAMBDA ZV_VECTOR
#define ZV_VNG_FN ZV_VECTOR ZV_INLINE
#include "driver/core/pipeline/fast_paths_vng_sums.inc"
#undef ZV_VNG_LAMBDA
#undef ZV_VNG_FN
#undef ZV_VNG_VEC

// VNG with the columns parted by parity, 64 columns at a time in 16-bit lanes and 32 in 32-bit
// lanes; the planes' body is shared with the 256-bit form (fast_paths_vng_parted.inc).

// Samples row[x .. x + 63] parted into even and odd columns, in column order; columns outside
// 0 .. w - 1 read as zero and are not loaded.
struct Parted {
  __m512i even, odd;
};
ZV_VECTOR ZV_INLINE Parted load_parted(const uint8_t* row, int x, int w) {
  const uint64_t k = bytes_mask(w - x) & ~bytes_mask(-x);
  const __m512i v = _mm512_maskz_loadu_epi8(k, row + x);
  return {_mm512_and_si512(v, _mm512_set1_epi16(0xFF)), _mm512_srli_epi16(v, 8)};
}
ZV_VECTOR ZV_INLINE Parted load_parted(const uint16_t* row, int x, int w) {
  const __m512i a = _mm512_maskz_loadu_epi16(words_mask(w - x) & ~words_mask(-x), row + x);
  const __m512i b = _mm512_maskz_loadu_epi16(words_mask(w - x - 32) & ~words_mask(-x - 32), row + x + 32);
  return {_mm512_permutex2var_epi16(a, _mm512_load_si512(kParting.even), b),
          _mm512_permutex2var_epi16(a, _mm512_load_si512(kParting.odd), b)};
}
// Words at columns 0 .. 63 of `p` from the even and odd columns (in column order for either sample
// type T).
template <typename T>
ZV_VECTOR ZV_INLINE void store_woven(uint16_t* p, __m512i even, __m512i odd) {
  _mm512_store_si512(p, _mm512_permutex2var_epi16(even, _mm512_load_si512(kParting.first), odd));
  _mm512_store_si512(p + 32, _mm512_permutex2var_epi16(even, _mm512_load_si512(kParting.second), odd));
}

// clamp(c0 + trunc(num / n)) in 16-bit lanes, `num` signed and n in 1 .. 8, the division by a
// raised reciprocal (see vng_reciprocal). The quotient lies within the samples' range, so the sum
// stays in a signed lane.
ZV_VECTOR ZV_INLINE __m512i vng_result16(__m512i c0, __m512i num, __m512i n, __m512i max) {
  const __m512 r = _mm512_load_ps(kParting.reciprocals);
  auto q = [r](__m256i v, __m256i k) ZV_VECTOR {
    const __m512 f =
        _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepi16_epi32(v)), _mm512_permutexvar_ps(_mm512_cvtepu16_epi32(k), r));
    return _mm512_cvtepi32_epi16(_mm512_cvttps_epi32(f));
  };
  const __m512i quot =
      _mm512_inserti64x4(_mm512_castsi256_si512(q(_mm512_castsi512_si256(num), _mm512_castsi512_si256(n))),
                         q(_mm512_extracti64x4_epi64(num, 1), _mm512_extracti64x4_epi64(n, 1)), 1);
  return _mm512_min_epu16(_mm512_max_epi16(_mm512_add_epi16(c0, quot), _mm512_setzero_si512()), max);
}

// The parted VNG form's loads, weave and division for each lane type: 16-bit lanes, 64 columns at a
// time, through the word permutes; 32-bit lanes, 32 columns at a time, where each lane already
// holds an even column's word below an odd one's.
template <typename L>
struct PartedOps;
template <>
struct PartedOps<Lanes16> {
  template <typename T>
  static ZV_VECTOR ZV_INLINE Parted load(const T* row, int x, int w) {
    return load_parted(row, x, w);
  }
  template <typename T>
  static ZV_VECTOR ZV_INLINE void store(uint16_t* p, __m512i even, __m512i odd) {
    store_woven<T>(p, even, odd);
  }
  static ZV_VECTOR ZV_INLINE __m512i result(__m512i c0, __m512i num, __m512i n, __m512i max) {
    return vng_result16(c0, num, n, max);
  }
};
template <>
struct PartedOps<Lanes32> {
  static ZV_VECTOR ZV_INLINE Parted load(const uint16_t* row, int x, int w) {
    const __m512i v = _mm512_maskz_loadu_epi16(words_mask(w - x) & ~words_mask(-x), row + x);
    return {_mm512_and_si512(v, _mm512_set1_epi32(0xFFFF)), _mm512_srli_epi32(v, 16)};
  }
  // Results lie within 0 .. 65,535, so each pair of lanes packs into one.
  template <typename T>
  static ZV_VECTOR ZV_INLINE void store(uint16_t* p, __m512i even, __m512i odd) {
    _mm512_store_si512(p, _mm512_or_si512(even, _mm512_slli_epi32(odd, 16)));
  }
  static ZV_VECTOR ZV_INLINE __m512i result(__m512i c0, __m512i num, __m512i n, __m512i max) {
    return vng_result(c0, num, n, max);
  }
};

#define ZV_VNG_VEC __m512i
#define ZV_VNG_LAMBDA ZV_VECTOR
#include "driver/core/pipeline/fast_paths_vng_parted.inc"
#undef ZV_VNG_LAMBDA
#undef ZV_VNG_VEC

template <typename T>
ZV_VECTOR void vng_rows_vector(const ColourStage* cs, uint32_t phase, int w, int h, const T* raw, T* frame, int m,
                               int y0, int y1) {
  // 16-bit lanes when no sample the rows read exceeds 4095.
  bool narrow = true;
  if constexpr (sizeof(T) == 2) {
    const int a = std::max(y0 - 2, 0), b = std::min(y1 + 2, h);
    if (a < b) narrow = largest_sample(raw + static_cast<size_t>(a) * w, static_cast<size_t>(b - a) * w) <= 4095;
  }
  planes_rows_vector(cs, phase, w, h, raw, frame, m, y0, y1,
                     [w, m, narrow](const T* row, int s0, int n, bool green_even, int hc, Planes& pl) ZV_VECTOR {
                       if (narrow)
                         vng_planes_parted<Lanes16>(row, w, s0, n, green_even, hc, m, pl);
                       else if constexpr (sizeof(T) == 2)
                         vng_planes_parted<Lanes32>(row, w, s0, n, green_even, hc, m, pl);
                     });
}

// Border rows (the first and last two) by the border fill's rule: each missing colour is the
// truncated mean of the neighbours of that colour inside the frame. Columns 1 .. w - 2 only; the
// caller fills the first and last column. Sums below 2^19 over counts up to 4 divide exactly in
// single precision.
template <typename T>
ZV_VECTOR void border_rows_vector(uint32_t phase, const T* raw, T* out, int w, int h, int m, int y0, int y1) {
  const size_t stride = imgproc_row_stride(w);
  const auto& classes = kBayerClass[phase & 3];
  const __m512i max = _mm512_set1_epi32(m), one = _mm512_set1_epi32(1), two = _mm512_set1_epi32(2);
  auto parity_mask = [](bool even, bool odd) {
    return static_cast<__mmask16>((even ? 0x5555u : 0) | (odd ? 0xAAAAu : 0));
  };
  Planes pl;
  for (auto& p : pl.p) std::fill(p, p + kSegment, uint16_t{0});
  for (int y : {0, 1, h - 2, h - 1}) {
    if (y < y0 || y >= y1) continue;
    const int ya = std::max(y - 1, 0), yb = std::min(y + 1, h - 1);
    const T* row = raw + static_cast<size_t>(y) * w;
    T* o = out + static_cast<size_t>(y) * stride;
    for (int s0 = 0; s0 < w; s0 += kSegment) {
      const int n = std::min(kSegment, w - s0);
      for (int i = 0; i < n; i += 16) {
        const int x = s0 + i;
        const int lo = std::max(1 - x, 0), hi = std::min(w - 1 - x, 16);
        const __mmask16 k =
            hi > lo ? static_cast<__mmask16>(((1u << hi) - 1) & ~((1u << lo) - 1)) : static_cast<__mmask16>(0);
        __m512i sum[3], count[3];
        for (int c = 0; c < 3; ++c) sum[c] = count[c] = _mm512_setzero_si512();
        for (int ny = ya; ny <= yb; ++ny) {
          const T* r = raw + static_cast<size_t>(ny) * w + x;
          const __m512i centre = lanes32(k, r), sides = _mm512_add_epi32(lanes32(k, r - 1), lanes32(k, r + 1));
          const uint8_t* cls = classes[ny & 1];
          for (int c = 0; c < 3; ++c) {
            const __mmask16 mc = ny == y ? 0 : parity_mask(cls[0] == c, cls[1] == c);
            const __mmask16 ms = parity_mask(cls[1] == c, cls[0] == c);
            sum[c] = _mm512_mask_add_epi32(sum[c], mc, sum[c], centre);
            count[c] = _mm512_mask_add_epi32(count[c], mc, count[c], one);
            sum[c] = _mm512_mask_add_epi32(sum[c], ms, sum[c], sides);
            count[c] = _mm512_mask_add_epi32(count[c], ms, count[c], two);
          }
        }
        const __m512i own = lanes32(k, row + x);
        for (int c = 0; c < 3; ++c) {
          const __mmask16 some = _mm512_test_epi32_mask(count[c], count[c]);
          const __m512 q = _mm512_maskz_div_ps(some, _mm512_cvtepi32_ps(sum[c]), _mm512_cvtepi32_ps(count[c]));
          __m512i v = clamp_lanes(_mm512_maskz_cvttps_epi32(some, q), max);
          v = _mm512_mask_mov_epi32(v, parity_mask(classes[y & 1][0] == c, classes[y & 1][1] == c), own);
          store_words(pl.p[c] + i, v);
        }
      }
      colour_out(nullptr, pl, o + 3 * static_cast<size_t>(s0), n);
    }
  }
}

}   // namespace

bool fast_form_supported(FastForm f) {
  return f <= best_form();
}
void set_fast_form(FastForm f) {
  g_form.store(std::min(f, best_form()), std::memory_order_relaxed);
}
FastForm fast_form() {
  return form();
}
bool fast_paths_supported() {
  return best_form() != FastForm::kPlain;
}
void set_fast_paths_enabled(bool enabled) {
  set_fast_form(enabled ? FastForm::kAvx512 : FastForm::kPlain);
}
bool fast_paths_enabled() {
  return form() != FastForm::kPlain;
}

ColourStage colour_stage(const ImgProcContext* ctx) {
  ColourStage cs;
  cs.tone = tone_needed(ctx);
  const bool matrix = ctx->sensor_matrix_set || color_needed(ctx);
  cs.mode = matrix ? ColourStage::kMatrix : cs.tone ? ColourStage::kToneOnly : ColourStage::kNone;
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) cs.c[3 * r + k] = ctx->color_matrix[r][k];
  cs.c_fit_16 = std::all_of(cs.c, cs.c + 9, [](int32_t v) { return v >= -32768 && v <= 32767; });
  cs.max = ctx->max_value();
  cs.tone_table = ctx->tone.data();
  cs.tone_size = ctx->tone.size();
  for (size_t i = 0; i < std::min<size_t>(256, cs.tone_size); ++i)
    cs.tone_bytes[i] = static_cast<uint8_t>(cs.tone_table[i]);
  return cs;
}

template <typename T>
bool fast_bilinear_rows(const ColourStage* colour, uint32_t phase, int w, int h, const T* raw, T* frame, int bit_depth,
                        int y0, int y1, bool past_cache) {
  if (!fast_paths_enabled() || std::min(w, h) / 2 < 2) return false;
  if (colour && colour->mode != ColourStage::kNone && colour->tone_size < table_entries<T>()) return false;
  const int m = sample_max(bit_depth, sizeof(T) == 2);
  // The 256-bit form writes past the cache only words of frames larger than the last-level cache:
  // its rows take long enough that below that, and for bytes, the copy out costs more than the
  // reads it saves (measured).
  if (avx2_form())
    avx2::bilinear_rows(colour, phase, w, h, raw, frame, m, y0, y1,
                        past_cache && sizeof(T) == 2 &&
                            imgproc_row_stride(w) * static_cast<size_t>(h) * sizeof(T) > kLastLevelCacheBytes);
  else
    bilinear_rows_vector(colour, phase, w, h, raw, frame, m, y0, y1, past_cache);
  return true;
}

template <typename T>
bool fast_colour_rows(const ColourStage& colour, T* image, int w, int rows) {
  if (!fast_paths_enabled() || w <= 0 || colour.tone_size < table_entries<T>()) return false;
  if (colour.reduced && (sizeof(T) != 2 || colour.mode != ColourStage::kMatrix)) return false;
  const bool avx2 = avx2_form();
  switch (colour.mode) {
    case ColourStage::kNone: return true;
    case ColourStage::kToneOnly:
      avx2 ? avx2::tone_rows(colour, image, w, rows) : tone_rows_vector(colour, image, w, rows);
      return true;
    case ColourStage::kMatrix:
      avx2 ? avx2::colour_rows(colour, image, w, rows) : colour_rows_vector(colour, image, w, rows);
      return true;
  }
  return false;
}

template <typename T>
bool fast_wb_tables(uint32_t phase, T* raw, int w, int y0, int y1, const uint16_t* const tables[3], size_t size,
                    size_t own_from) {
  if (!fast_paths_enabled() || w <= 0 || size < table_entries<T>()) return false;
  if (avx2_form())
    avx2::wb_rows(phase, raw, w, y0, y1, tables, size, own_from);
  else if constexpr (sizeof(T) == 1)
    wb_rows_vector(phase, raw, w, y0, y1, tables);
  else   // a gather of sixteen gains nothing from own entries
    wb_rows_vector(phase, raw, w, y0, y1, tables, size);
  return true;
}

bool fast_reduce_depth(const uint16_t* in, uint8_t* out, size_t count, int shift) {
  if (!fast_paths_enabled() || shift < 0 || shift > 15) return false;
  if (avx2_form())
    avx2::reduce_depth(in, out, count, shift);
  else
    reduce_vector(in, out, count, shift);
  return true;
}

template bool fast_bilinear_rows(const ColourStage*, uint32_t, int, int, const uint8_t*, uint8_t*, int, int, int, bool);
template bool fast_bilinear_rows(const ColourStage*, uint32_t, int, int, const uint16_t*, uint16_t*, int, int, int,
                                 bool);
template bool fast_colour_rows(const ColourStage&, uint8_t*, int, int);
template bool fast_colour_rows(const ColourStage&, uint16_t*, int, int);
template bool fast_wb_tables(uint32_t, uint8_t*, int, int, int, const uint16_t* const[3], size_t, size_t);
template bool fast_wb_tables(uint32_t, uint16_t*, int, int, int, const uint16_t* const[3], size_t, size_t);

}   // namespace zv::pipeline

namespace zv::pipeline {

template <typename T>
bool fast_edge_rows(const ColourStage* colour, uint32_t phase, int w, int h, const T* raw, T* frame, int bit_depth,
                    int y0, int y1) {
  if (!fast_paths_enabled() || std::min(w, h) / 2 < 2) return false;
  if (colour && colour->mode != ColourStage::kNone && colour->tone_size < table_entries<T>()) return false;
  if (y0 >= y1) return true;
  const int m = sample_max(bit_depth, sizeof(T) == 2);
  if (avx2_form()) {
    avx2::edge_rows(colour, phase, w, h, raw, frame, m, y0, y1);
    return true;
  }
  // Single precision serves bytes, and words whose samples and greens (clamped to `max`) fit 12
  // bits; the rows' results read raw rows y0 - 3 .. y1 + 2.
  bool single = true;
  if constexpr (sizeof(T) == 2) {
    const int a = std::max(y0 - 3, 0), b = std::min(y1 + 3, h);
    single = m <= 4095 &&
             (a >= b || largest_sample(raw + static_cast<size_t>(a) * w, static_cast<size_t>(b - a) * w) <= 4095);
  }
  if (single)
    edge_rows_vector<true>(colour, phase, w, h, raw, frame, m, y0, y1);
  else
    edge_rows_vector<false>(colour, phase, w, h, raw, frame, m, y0, y1);
  return true;
}
template bool fast_edge_rows(const ColourStage*, uint32_t, int, int, const uint8_t*, uint8_t*, int, int, int);
template bool fast_edge_rows(const ColourStage*, uint32_t, int, int, const uint16_t*, uint16_t*, int, int, int);

template <typename T>
bool fast_border_rows(uint32_t phase, const T* raw, T* out, int w, int h, int max, int y0, int y1) {
  if (!fast_paths_enabled() || std::min(w, h) / 2 < 2) return false;
  if (avx2_form())
    avx2::border_rows(phase, raw, out, w, h, max, y0, y1);
  else
    border_rows_vector(phase, raw, out, w, h, max, y0, y1);
  return true;
}
template bool fast_border_rows(uint32_t, const uint8_t*, uint8_t*, int, int, int, int, int);
template bool fast_border_rows(uint32_t, const uint16_t*, uint16_t*, int, int, int, int, int);

template <typename T>
bool fast_vng_rows(const ColourStage* colour, uint32_t phase, int w, int h, const T* raw, T* frame, int bit_depth,
                   int y0, int y1) {
  if (!fast_paths_enabled() || std::min(w, h) / 2 < 2) return false;
  if (colour && colour->mode != ColourStage::kNone && colour->tone_size < table_entries<T>()) return false;
  const int m = sample_max(bit_depth, sizeof(T) == 2);
  if (avx2_form())
    avx2::vng_rows(colour, phase, w, h, raw, frame, m, y0, y1);
  else
    vng_rows_vector(colour, phase, w, h, raw, frame, m, y0, y1);
  return true;
}
template bool fast_vng_rows(const ColourStage*, uint32_t, int, int, const uint8_t*, uint8_t*, int, int, int);
template bool fast_vng_rows(const ColourStage*, uint32_t, int, int, const uint16_t*, uint16_t*, int, int, int);

}   // namespace zv::pipeline
