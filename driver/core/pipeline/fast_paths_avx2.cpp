// 256-bit forms of the bilinear, VNG and edge-directed demosaic, the border rows, the colour matrix
// and tone, white-balance tables and depth reduction, for processors without the 512-bit
// instructions. As in the 512-bit forms, rows are worked in segments of three 16-bit planes (bilinear
// rows of bytes without a colour stage go straight into the image instead); the colour matrix runs
// on pairs of 16-bit products, the weave back into blue, green, red order is byte permutes. Tables of 256 bytes are
// read with sixteen 16-entry byte permutes, larger ones with gathers.
#include "driver/core/pipeline/fast_paths_avx2.h"

#include "driver/core/pipeline/stream_copy_avx2.h"

// The compiler's vector headers build their "undefined" registers from themselves, which it then
// reports as (maybe) uninitialised once they are inlined here.
#if !defined(__clang__)   // a warning of GCC's only
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "driver/core/pipeline/bayer.h"
#include "driver/core/pipeline/fast_paths_scalar.h"
#include "driver/core/pipeline/imgproc_internal.h"

#define ZV_AVX2 __attribute__((target("avx2")))
#define ZV_INLINE __attribute__((always_inline)) inline

namespace zv::pipeline::avx2 {

namespace {

constexpr int kSegment = 256;   // pixels per segment; a multiple of 32 keeps lane parity = column parity

using scalar::border_greens;
using scalar::fetch_reduced;
using scalar::reduce_padding;
using scalar::side_columns;

struct Planes {
  alignas(32) uint16_t p[3][kSegment];
};

// Samples row[x ..] in lanes; columns outside 0 .. w - 1 read as zero, so no load leaves the row
// (the first and last rows of the frame are read too).
template <typename T, int N>
void copy_in_row(const T* row, int x, int w, T* out) {
  for (int j = 0; j < N; ++j) out[j] = x + j >= 0 && x + j < w ? row[x + j] : T{0};
}
ZV_AVX2 ZV_INLINE __m256i load16(const uint8_t* row, int x, int w) {
  if (x >= 0 && x + 16 <= w) return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
  alignas(16) uint8_t t[16];
  copy_in_row<uint8_t, 16>(row, x, w, t);
  return _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(t)));
}
ZV_AVX2 ZV_INLINE __m256i load16(const uint16_t* row, int x, int w) {
  if (x >= 0 && x + 16 <= w) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
  alignas(32) uint16_t t[16];
  copy_in_row<uint16_t, 16>(row, x, w, t);
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(t));
}
ZV_AVX2 ZV_INLINE __m256i load8(const uint8_t* row, int x, int w) {
  if (x >= 0 && x + 8 <= w) return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x)));
  alignas(16) uint8_t t[16] = {};
  copy_in_row<uint8_t, 8>(row, x, w, t);
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t)));
}
ZV_AVX2 ZV_INLINE __m256i load8(const uint16_t* row, int x, int w) {
  if (x >= 0 && x + 8 <= w) return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
  alignas(16) uint16_t t[8];
  copy_in_row<uint16_t, 8>(row, x, w, t);
  return _mm256_cvtepu16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(t)));
}
// Eight 32-bit lanes of 0 .. 65,535 stored as words.
ZV_AVX2 ZV_INLINE void store8(uint16_t* p, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                   _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}
ZV_AVX2 ZV_INLINE __m256i clamp_lanes(__m256i v, __m256i max) {
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), max);
}
// Lanes at green columns (even or odd lanes) set, for 16- and 32-bit lanes.
ZV_AVX2 ZV_INLINE __m256i green16(bool even) {
  return _mm256_set1_epi32(even ? 0x0000FFFF : static_cast<int>(0xFFFF0000u));
}
ZV_AVX2 ZV_INLINE __m256i green32(bool even) {
  return _mm256_set1_epi64x(even ? 0x00000000FFFFFFFFll : static_cast<long long>(0xFFFFFFFF00000000ull));
}

// Where blue, green and red go in each third of the woven pixels a 128-bit lane holds (16 pixels of
// bytes or 8 of words, 48 bytes): byte permutes per third and channel, 0x80 leaving a byte clear.
struct WeaveMasks {
  alignas(32) uint8_t bytes[3][3][32];   // [third][channel]
  alignas(32) uint8_t words[3][3][32];
  constexpr WeaveMasks() : bytes{}, words{} {
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 32; ++j) {
          const int p = 16 * k + j % 16, q = p / 2;
          bytes[k][c][j] = static_cast<uint8_t>(p % 3 == c ? p / 3 : 0x80);
          words[k][c][j] = static_cast<uint8_t>(q % 3 == c ? 2 * (q / 3) + p % 2 : 0x80);
        }
  }
};
constexpr WeaveMasks kWeave;

// Weaves blue, green and red vectors (each lane a run of pixels) into 96 image bytes.
ZV_AVX2 ZV_INLINE void weave(const uint8_t (&m)[3][3][32], __m256i b, __m256i g, __m256i r, void* out) {
  __m256i t[3];
#pragma GCC unroll 3
  for (int k = 0; k < 3; ++k) {
    auto mask = [&m, k](int c) ZV_AVX2 { return _mm256_load_si256(reinterpret_cast<const __m256i*>(m[k][c])); };
    t[k] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, mask(0)), _mm256_shuffle_epi8(g, mask(1))),
                           _mm256_shuffle_epi8(r, mask(2)));
  }
  auto* o = static_cast<__m256i*>(out);
  _mm256_storeu_si256(o, _mm256_permute2x128_si256(t[0], t[1], 0x20));
  _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(t[2], t[0], 0x30));
  _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(t[1], t[2], 0x31));
}

// Entries of a table of 16-bit words at 32-bit indices (0 .. size - 1). A gather reads 4 bytes, so
// the last entry, whose second word lies past the table, is taken apart.
struct WordTable {
  const uint16_t* t = nullptr;
  __m256i top, last;
};
ZV_AVX2 ZV_INLINE WordTable word_table(const uint16_t* t, size_t size) {
  return {t, _mm256_set1_epi32(static_cast<int>(size) - 2), _mm256_set1_epi32(t[size - 1])};
}
ZV_AVX2 ZV_INLINE __m256i gather_words(const WordTable& t, __m256i idx) {
  const __m256i v = _mm256_i32gather_epi32(reinterpret_cast<const int*>(t.t), _mm256_min_epi32(idx, t.top), 2);
  return _mm256_blendv_epi8(_mm256_and_si256(v, _mm256_set1_epi32(0xFFFF)), t.last, _mm256_cmpgt_epi32(idx, t.top));
}
// The table entries of 16 words in place, in order.
ZV_AVX2 ZV_INLINE __m256i look_up_words(const WordTable& t, __m256i v) {
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_packus_epi32(gather_words(t, _mm256_unpacklo_epi16(v, zero)),
                             gather_words(t, _mm256_unpackhi_epi16(v, zero)));
}

// A 256-entry byte table read with 16-entry byte permutes, which give zero where bit 7 of the index
// is set. Adding 0x70 - 16 k (saturating) keeps bit 7 clear just for indices below 16 (k + 1), so
// of eight permutes k = 0 .. 7 those from the index's high nibble to 7 contribute; each holds the
// difference (xor) of its sixteenth of the table and the next, so together they give the entry.
// Indices from 128 go the same way, flipped, through the other eight.
struct ByteTable {
  __m256i u[16];
};
ZV_AVX2 ByteTable byte_table(const uint8_t* t) {
  ByteTable b;
  for (int h = 0; h < 16; ++h) {
    alignas(16) uint8_t d[16];
    for (int j = 0; j < 16; ++j) d[j] = static_cast<uint8_t>(t[16 * h + j] ^ (h % 8 != 7 ? t[16 * h + 16 + j] : 0));
    b.u[h] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(d)));
  }
  return b;
}
ZV_AVX2 ZV_INLINE __m256i look_up(const ByteTable& b, __m256i idx) {
  const __m256i flipped = _mm256_xor_si256(idx, _mm256_set1_epi8(static_cast<char>(0x80)));
  __m256i r = _mm256_setzero_si256();
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    const __m256i c = _mm256_set1_epi8(static_cast<char>(0x70 - 16 * k));
    r = _mm256_xor_si256(r, _mm256_shuffle_epi8(b.u[k], _mm256_adds_epu8(idx, c)));
    r = _mm256_xor_si256(r, _mm256_shuffle_epi8(b.u[8 + k], _mm256_adds_epu8(flipped, c)));
  }
  return r;
}

// What the colour stage needs per call. The matrix runs on pairs of 16-bit products (red with
// green, blue alone) when its coefficients fit 16 bits, as the samples do; on 32-bit products
// otherwise.
struct ColourLanes {
  bool matrix = false, tone = false, sixteen = false, pairs = false;
  bool byte_tone = false;   // 8-bit images: the tone table goes on the packed bytes
  __m256i rg[3], bz[3];     // coefficient pairs of the rows giving red, green, blue
  __m256i c[9];
  __m256i max;   // 16-bit lanes
  WordTable table;
  ByteTable bytes;
  const uint8_t* tone_bytes = nullptr;
};
ZV_AVX2 ColourLanes colour_lanes(const ColourStage* cs, bool sixteen) {
  ColourLanes k;
  const ColourStage::Mode mode = cs ? cs->mode : ColourStage::kNone;
  k.matrix = mode == ColourStage::kMatrix;
  k.tone = cs && (mode == ColourStage::kToneOnly || (k.matrix && cs->tone));
  k.sixteen = sixteen;
  k.byte_tone = k.tone && !sixteen;
  if (k.byte_tone)
    k.bytes = byte_table(cs->tone_bytes), k.tone_bytes = cs->tone_bytes;
  else if (k.tone)
    k.table = word_table(cs->tone_table, cs->tone_size);
  if (!k.matrix) return k;
  k.pairs = cs->c_fit_16;
  for (int row = 0; row < 3; ++row) {
    const uint32_t lo = static_cast<uint16_t>(cs->c[3 * row]), hi = static_cast<uint16_t>(cs->c[3 * row + 1]);
    k.rg[row] = _mm256_set1_epi32(static_cast<int>(lo | hi << 16));
    k.bz[row] = _mm256_set1_epi32(static_cast<uint16_t>(cs->c[3 * row + 2]));
  }
  for (int i = 0; i < 9; ++i) k.c[i] = _mm256_set1_epi32(cs->c[i]);
  k.max = _mm256_set1_epi16(static_cast<int16_t>(cs->max));
  return k;
}

// The colour stage of 16 pixels of planes from `i` into blue, green, red words, in order: matrix
// with clipping, then tone. The 16-bit matrix tables end at 4095: larger samples add nothing. Each
// variant of the stage is its own loop.
enum : int { kNoMatrix, kMatrixPairs, kMatrixProducts };
enum : int { kNoTone, kToneBytes, kToneWords };
template <bool Sixteen, int Matrix, int Tone>
ZV_AVX2 ZV_INLINE void colour16(const ColourLanes& k, const Planes& pl, int i, __m256i ch[3]) {
#pragma GCC unroll 3
  for (int c = 0; c < 3; ++c) ch[c] = _mm256_load_si256(reinterpret_cast<const __m256i*>(pl.p[c] + i));
  if constexpr (Matrix != kNoMatrix) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i v[3];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
      v[c] = ch[c];
      if constexpr (Sixteen)
        v[c] = _mm256_and_si256(v[c], _mm256_cmpeq_epi16(_mm256_min_epu16(v[c], _mm256_set1_epi16(4095)), v[c]));
    }
    // Sums of pixels 0-3 and 8-11 (low) and 4-7 and 12-15 (high); the packs restore the order.
    __m256i s[3][2];
    if constexpr (Matrix == kMatrixPairs) {
      const __m256i rg[2] = {_mm256_unpacklo_epi16(v[2], v[1]), _mm256_unpackhi_epi16(v[2], v[1])};
      const __m256i b[2] = {_mm256_unpacklo_epi16(v[0], zero), _mm256_unpackhi_epi16(v[0], zero)};
#pragma GCC unroll 3
      for (int row = 0; row < 3; ++row)
#pragma GCC unroll 3
        for (int h = 0; h < 2; ++h)
          s[row][h] = _mm256_add_epi32(_mm256_madd_epi16(rg[h], k.rg[row]), _mm256_madd_epi16(b[h], k.bz[row]));
    } else {
#pragma GCC unroll 3
      for (int h = 0; h < 2; ++h) {
        __m256i x[3];
#pragma GCC unroll 3
        for (int c = 0; c < 3; ++c) x[c] = h ? _mm256_unpackhi_epi16(v[c], zero) : _mm256_unpacklo_epi16(v[c], zero);
#pragma GCC unroll 3
        for (int row = 0; row < 3; ++row)
          s[row][h] = _mm256_add_epi32(
              _mm256_add_epi32(_mm256_mullo_epi32(x[2], k.c[3 * row]), _mm256_mullo_epi32(x[1], k.c[3 * row + 1])),
              _mm256_mullo_epi32(x[0], k.c[3 * row + 2]));
      }
    }
#pragma GCC unroll 3
    for (int row = 0; row < 3; ++row)
      ch[2 - row] = _mm256_min_epu16(
          _mm256_packus_epi32(_mm256_srai_epi32(s[row][0], 14), _mm256_srai_epi32(s[row][1], 14)), k.max);
  }
  if constexpr (Tone == kToneWords) {
    // Words index tables of at least 65,536 entries (the callers check), so every word lies within:
    // plain loads of the 48 entries outpace six gathers.
    alignas(32) uint16_t idx[3][16];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) _mm256_store_si256(reinterpret_cast<__m256i*>(idx[c]), ch[c]);
#pragma GCC unroll 48
    for (int j = 0; j < 48; ++j) idx[j / 16][j % 16] = k.table.t[idx[j / 16][j % 16]];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) ch[c] = _mm256_load_si256(reinterpret_cast<const __m256i*>(idx[c]));
  }
}

// Colour stage over a segment of planes, woven into image pixels of type O; `shift` bits are
// dropped (the depth reduction of 16-bit results into bytes), bytes keep the low 8 bits.
template <bool Sixteen, int Matrix, int Tone, typename O>
ZV_AVX2 void colour_run(const ColourLanes& k, const Planes& pl, O* out, int n, int shift) {
  const __m128i s = _mm_cvtsi32_si128(shift);
  const __m256i low = _mm256_set1_epi16(0xFF);
  alignas(32) O tail[96];
  for (int i = 0; i < n; i += 32) {
    O* o = n - i >= 32 ? out + 3 * i : tail;
    __m256i a[3], b[3];
    colour16<Sixteen, Matrix, Tone>(k, pl, i, a);
    colour16<Sixteen, Matrix, Tone>(k, pl, i + 16, b);
    if constexpr (sizeof(O) == 1) {
      __m256i ch[3];
#pragma GCC unroll 3
      for (int c = 0; c < 3; ++c) {
        // Samples of 8-bit images (and the matrix's results for them) never exceed 255.
        const __m256i p = Sixteen ? _mm256_packus_epi16(_mm256_and_si256(_mm256_srl_epi16(a[c], s), low),
                                                        _mm256_and_si256(_mm256_srl_epi16(b[c], s), low))
                                  : _mm256_packus_epi16(a[c], b[c]);
        ch[c] = _mm256_permute4x64_epi64(p, 0xD8);
      }
      weave(kWeave.bytes, ch[0], ch[1], ch[2], o);
    } else {
      weave(kWeave.words, a[0], a[1], a[2], o);
      weave(kWeave.words, b[0], b[1], b[2], o + 48);
    }
    if (o == tail) std::memcpy(out + 3 * i, tail, 3 * static_cast<size_t>(n - i) * sizeof(O));
  }
  // Bytes take the tone table over the woven segment, while it is in L1.
  if constexpr (Tone == kToneBytes) {
    const int bytes = 3 * n;
    int j = 0;
    for (; j + 32 <= bytes; j += 32) {
      auto* q = reinterpret_cast<__m256i*>(out + j);
      _mm256_storeu_si256(q, look_up(k.bytes, _mm256_loadu_si256(q)));
    }
    for (; j < bytes; ++j) out[j] = k.tone_bytes[out[j]];
  }
}
template <typename O>
ZV_AVX2 void colour_out(const ColourLanes& k, const Planes& pl, O* out, int n, int shift = 0) {
  const int matrix = !k.matrix ? kNoMatrix : k.pairs ? kMatrixPairs : kMatrixProducts;
  const int tone = !k.tone ? kNoTone : k.byte_tone ? kToneBytes : kToneWords;
  auto with_tone = [&]<bool Sixteen, int Matrix>() {
    if (tone == kNoTone)
      colour_run<Sixteen, Matrix, kNoTone>(k, pl, out, n, shift);
    else if (tone == kToneBytes)
      colour_run<Sixteen, Matrix, kToneBytes>(k, pl, out, n, shift);
    else
      colour_run<Sixteen, Matrix, kToneWords>(k, pl, out, n, shift);
  };
  auto with_matrix = [&]<bool Sixteen>() {
    if (matrix == kNoMatrix)
      with_tone.template operator()<Sixteen, kNoMatrix>();
    else if (matrix == kMatrixPairs)
      with_tone.template operator()<Sixteen, kMatrixPairs>();
    else
      with_tone.template operator()<Sixteen, kMatrixProducts>();
  };
  if (k.sixteen)
    with_matrix.template operator()<true>();
  else
    with_matrix.template operator()<false>();
}
template <typename O>
ZV_AVX2 void colour_out(const ColourStage* cs, const Planes& pl, O* out, int n, bool sixteen, int shift = 0) {
  colour_out(colour_lanes(cs, sixteen), pl, out, n, shift);
}

template <typename T>
void unweave(const T* in, int n, Planes& pl) {
  for (int j = 0; j < n; ++j)
    for (int c = 0; c < 3; ++c) pl.p[c][j] = in[3 * j + c];
}
// The byte shuffle that takes the bytes of plane c of 16 woven pixels from the `part`th vector of 16
// bytes of them (the others' bytes left zero).
struct ByteParting {
  alignas(16) int8_t index[3][3][16];
  constexpr ByteParting() : index() {
    for (int c = 0; c < 3; ++c)
      for (int part = 0; part < 3; ++part)
        for (int k = 0; k < 16; ++k) {
          const int at = 3 * k + c - 16 * part;
          index[c][part][k] = static_cast<int8_t>(at >= 0 && at < 16 ? at : -1);
        }
  }
};
constexpr ByteParting kByteParting;
// Bytes sixteen pixels at a time, each plane from three byte shuffles, widened to words.
ZV_AVX2 void unweave(const uint8_t* in, int n, Planes& pl) {
  int j = 0;
  for (; j + 16 <= n; j += 16) {
    const __m128i* s = reinterpret_cast<const __m128i*>(in + 3 * j);
    const __m128i v[3] = {_mm_loadu_si128(s), _mm_loadu_si128(s + 1), _mm_loadu_si128(s + 2)};
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
      auto part = [&v, c](int k) ZV_AVX2 {
        return _mm_shuffle_epi8(v[k], _mm_load_si128(reinterpret_cast<const __m128i*>(kByteParting.index[c][k])));
      };
      const __m128i b = _mm_or_si128(_mm_or_si128(part(0), part(1)), part(2));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(pl.p[c] + j), _mm256_cvtepu8_epi16(b));
    }
  }
  for (; j < n; ++j)
    for (int c = 0; c < 3; ++c) pl.p[c][j] = in[3 * j + c];
}
// Words eight pixels at a time: each plane's words gathered from the three vectors of 24 words by
// word blends (the pixels come in the order 0, 3, 6, 1, 4, 7, 2, 5 for the first plane, rotated for
// the others), then put in order by a byte shuffle.
ZV_AVX2 void unweave(const uint16_t* in, int n, Planes& pl) {
  auto order = [](int a, int b, int c, int d, int e, int f, int g, int h) ZV_AVX2 {
    return _mm_setr_epi8(
        static_cast<char>(2 * a), static_cast<char>(2 * a + 1), static_cast<char>(2 * b), static_cast<char>(2 * b + 1),
        static_cast<char>(2 * c), static_cast<char>(2 * c + 1), static_cast<char>(2 * d), static_cast<char>(2 * d + 1),
        static_cast<char>(2 * e), static_cast<char>(2 * e + 1), static_cast<char>(2 * f), static_cast<char>(2 * f + 1),
        static_cast<char>(2 * g), static_cast<char>(2 * g + 1), static_cast<char>(2 * h), static_cast<char>(2 * h + 1));
  };
  const __m128i o0 = order(0, 3, 6, 1, 4, 7, 2, 5), o1 = order(1, 4, 7, 2, 5, 0, 3, 6),
                o2 = order(2, 5, 0, 3, 6, 1, 4, 7);
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m128i* s = reinterpret_cast<const __m128i*>(in + 3 * j);
    const __m128i a = _mm_loadu_si128(s), b = _mm_loadu_si128(s + 1), c = _mm_loadu_si128(s + 2);
    const __m128i p0 = _mm_blend_epi16(_mm_blend_epi16(a, b, 0x92), c, 0x24);
    const __m128i p1 = _mm_blend_epi16(_mm_blend_epi16(a, b, 0x24), c, 0x49);
    const __m128i p2 = _mm_blend_epi16(_mm_blend_epi16(a, b, 0x49), c, 0x92);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pl.p[0] + j), _mm_shuffle_epi8(p0, o0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pl.p[1] + j), _mm_shuffle_epi8(p1, o1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pl.p[2] + j), _mm_shuffle_epi8(p2, o2));
  }
  for (; j < n; ++j)
    for (int c = 0; c < 3; ++c) pl.p[c][j] = in[3 * j + c];
}

// Segment output: into the frame, or reduced into the 8-bit output when the stage asks for it.
template <typename T>
ZV_AVX2 void segment_out(const ColourStage* cs, const ColourLanes& lanes, const Planes& pl, T* frame_row, int y,
                         size_t stride, int s0, int n) {
  if (sizeof(T) == 2 && cs && cs->reduced) {
    colour_out(lanes, pl, cs->reduced + static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(s0), n,
               cs->reduce_shift);
    return;
  }
  colour_out(lanes, pl, frame_row + 3 * static_cast<size_t>(s0), n);
}

// VNG lane arithmetic, as in the 512-bit form: gradients and sums are never negative, so the
// 16-bit form works unsigned and serves samples up to 4095. Masks are lane vectors.
struct Lanes32 {
  static constexpr int kCount = 8;
  static ZV_AVX2 ZV_INLINE __m256i load(const uint8_t* p, int x, int w) { return load8(p, x, w); }
  static ZV_AVX2 ZV_INLINE __m256i load(const uint16_t* p, int x, int w) { return load8(p, x, w); }
  static ZV_AVX2 ZV_INLINE __m256i add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
  static ZV_AVX2 ZV_INLINE __m256i sub(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
  static ZV_AVX2 ZV_INLINE __m256i ad(__m256i a, __m256i b) { return _mm256_abs_epi32(_mm256_sub_epi32(a, b)); }
  template <int N>
  static ZV_AVX2 ZV_INLINE __m256i shr(__m256i a) {
    return _mm256_srli_epi32(a, N);
  }
  static ZV_AVX2 ZV_INLINE __m256i min(__m256i a, __m256i b) { return _mm256_min_epu32(a, b); }
  static ZV_AVX2 ZV_INLINE __m256i max(__m256i a, __m256i b) { return _mm256_max_epu32(a, b); }
  static ZV_AVX2 ZV_INLINE __m256i le(__m256i a, __m256i b) { return _mm256_cmpeq_epi32(_mm256_min_epu32(a, b), a); }
  static ZV_AVX2 ZV_INLINE __m256i one() { return _mm256_set1_epi32(1); }
  static ZV_AVX2 ZV_INLINE __m256i splat(int v) { return _mm256_set1_epi32(v); }
  static ZV_AVX2 ZV_INLINE __m256i zero() { return _mm256_setzero_si256(); }
  static ZV_AVX2 ZV_INLINE __m256i green(bool even) { return green32(even); }
  static ZV_AVX2 ZV_INLINE void store(uint16_t* p, __m256i v) { store8(p, v); }
};
struct Lanes16 {
  static constexpr int kCount = 16;
  static ZV_AVX2 ZV_INLINE __m256i load(const uint8_t* p, int x, int w) { return load16(p, x, w); }
  static ZV_AVX2 ZV_INLINE __m256i load(const uint16_t* p, int x, int w) { return load16(p, x, w); }
  static ZV_AVX2 ZV_INLINE __m256i add(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
  static ZV_AVX2 ZV_INLINE __m256i sub(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
  static ZV_AVX2 ZV_INLINE __m256i ad(__m256i a, __m256i b) {
    return _mm256_sub_epi16(_mm256_max_epu16(a, b), _mm256_min_epu16(a, b));
  }
  template <int N>
  static ZV_AVX2 ZV_INLINE __m256i shr(__m256i a) {
    return _mm256_srli_epi16(a, N);
  }
  static ZV_AVX2 ZV_INLINE __m256i min(__m256i a, __m256i b) { return _mm256_min_epu16(a, b); }
  static ZV_AVX2 ZV_INLINE __m256i max(__m256i a, __m256i b) { return _mm256_max_epu16(a, b); }
  static ZV_AVX2 ZV_INLINE __m256i le(__m256i a, __m256i b) { return _mm256_cmpeq_epi16(_mm256_min_epu16(a, b), a); }
  static ZV_AVX2 ZV_INLINE __m256i one() { return _mm256_set1_epi16(1); }
  static ZV_AVX2 ZV_INLINE __m256i splat(int v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }
  static ZV_AVX2 ZV_INLINE __m256i zero() { return _mm256_setzero_si256(); }
  static ZV_AVX2 ZV_INLINE __m256i green(bool even) { return green16(even); }
  static ZV_AVX2 ZV_INLINE void store(uint16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
};

ZV_AVX2 ZV_INLINE __m256i blend(__m256i k, __m256i if_clear, __m256i if_set) {
  return _mm256_blendv_epi8(if_clear, if_set, k);
}

// Bilinear planes of one interior row's segment (the rules of the plain rows): 16-bit lanes for
// bytes and for words whose sums of four fit them, 32-bit lanes for other words.
template <typename L, typename T>
ZV_AVX2 void bilinear_planes(const T* up, const T* row, const T* down, int w, int x0, int n, bool green_even, int hc,
                             Planes& pl) {
  const __m256i green = L::green(green_even);
  for (int i = 0; i < n; i += L::kCount) {
    const int x = x0 + i;
    const __m256i ul = L::load(up, x - 1, w), uc = L::load(up, x, w), ur = L::load(up, x + 1, w);
    const __m256i rl = L::load(row, x - 1, w), rc = L::load(row, x, w), rr = L::load(row, x + 1, w);
    const __m256i dl = L::load(down, x - 1, w), dc = L::load(down, x, w), dr = L::load(down, x + 1, w);
    const __m256i sides = L::add(rl, rr), vert = L::add(uc, dc);
    const __m256i corners = L::add(L::add(ul, ur), L::add(dl, dr));
    const __m256i g = blend(green, L::template shr<2>(L::add(sides, vert)), L::template shr<1>(L::add(rc, ul)));
    const __m256i hv = blend(green, rc, L::template shr<1>(sides));
    const __m256i vv = blend(green, L::template shr<2>(corners), L::template shr<1>(vert));
    L::store(pl.p[kGreen] + i, g);
    L::store(pl.p[hc] + i, hv);
    L::store(pl.p[2 - hc] + i, vv);
  }
}

// The 16-bit words of 32 bytes for the bilinear byte kernel.
struct ByteLanes {
  static ZV_AVX2 ZV_INLINE __m256i load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static ZV_AVX2 ZV_INLINE __m256i low(__m256i v) { return _mm256_and_si256(v, _mm256_set1_epi16(0xFF)); }
  static ZV_AVX2 ZV_INLINE __m256i high(__m256i v) { return _mm256_srli_epi16(v, 8); }
  static ZV_AVX2 ZV_INLINE __m256i add(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
  template <int n>
  static ZV_AVX2 ZV_INLINE __m256i shr(__m256i a) {
    return _mm256_srli_epi16(a, n);
  }
  // Even columns' bytes in the low halves, odd columns' in the high halves.
  static ZV_AVX2 ZV_INLINE __m256i pack(__m256i even, __m256i odd) {
    return _mm256_or_si256(even, _mm256_slli_epi16(odd, 8));
  }
};

#define ZV_BYTES_VEC __m256i
#define ZV_BYTES_FN ZV_AVX2 ZV_INLINE
#include "driver/core/pipeline/fast_paths_bilinear_bytes.inc"
#undef ZV_BYTES_FN
#undef ZV_BYTES_VEC

// Bilinear pixels x .. x + 31 of an interior row of bytes, woven straight into the image (no colour
// stage), for 2 <= x and x + 34 <= w.
ZV_AVX2 ZV_INLINE void bilinear_bytes32(const uint8_t* up, const uint8_t* row, const uint8_t* down, int x,
                                        bool green_even, int hc, uint8_t* out) {
  __m256i gb, hb, vb;
  bilinear_byte_planes<ByteLanes>(up, row, down, x, green_even, gb, hb, vb);
  if (hc == kBlue)
    weave(kWeave.bytes, hb, gb, vb, out);
  else
    weave(kWeave.bytes, vb, gb, hb, out);
}

#define ZV_VNG_VEC __m256i
#define ZV_VNG_LAMBDA ZV_AVX2
#define ZV_VNG_FN ZV_AVX2 ZV_INLINE
#include "driver/core/pipeline/fast_paths_vng.inc"
#undef ZV_VNG_LAMBDA
#undef ZV_VNG_FN
#undef ZV_VNG_VEC

template <typename L>
ZV_AVX2 ZV_INLINE void accumulate(VSums& s, __m256i k, __m256i a, __m256i b, __m256i c) {
  s.a = L::add(s.a, _mm256_and_si256(k, a));
  s.b = L::add(s.b, _mm256_and_si256(k, b));
  s.c = L::add(s.c, _mm256_and_si256(k, c));
  s.n = L::sub(s.n, k);   // set lanes are -1
}

template <typename L, int K>
ZV_AVX2 ZV_INLINE void vng_est_axis_rb(const Neighbourhood& q, __m256i k, VSums& s) {
  accumulate<L>(s, k, q.at<K>(-1, 0), half_sum<L>(q.at<K>(-1, -1), q.at<K>(-1, 1)),
                half_sum<L>(q.at<K>(-2, 0), q.at<K>(0, 0)));
}
template <typename L, int K>
ZV_AVX2 ZV_INLINE void vng_est_diag_rb(const Neighbourhood& q, __m256i k, VSums& s) {
  const __m256i quad =
      L::template shr<2>(L::add(L::add(q.at<K>(-1, 0), q.at<K>(0, 1)), L::add(q.at<K>(-1, 2), q.at<K>(-2, 1))));
  accumulate<L>(s, k, quad, q.at<K>(-1, 1), half_sum<L>(q.at<K>(-2, 2), q.at<K>(0, 0)));
}
template <typename L, int K>
ZV_AVX2 ZV_INLINE void vng_est_axis_g(const Neighbourhood& q, __m256i k, VSums& s) {
  const __m256i adj = q.at<K>(-1, 0);
  const __m256i quad =
      L::template shr<2>(L::add(L::add(q.at<K>(-2, -1), q.at<K>(-2, 1)), L::add(q.at<K>(0, -1), q.at<K>(0, 1))));
  const __m256i a = half_sum<L>(q.at<K>(-2, 0), q.at<K>(0, 0));
  if (K % 2 == 0)
    accumulate<L>(s, k, a, quad, adj);
  else
    accumulate<L>(s, k, a, adj, quad);
}
template <typename L, int K>
ZV_AVX2 ZV_INLINE void vng_est_diag_g(const Neighbourhood& q, __m256i k, VSums& s) {
  const __m256i along_row = half_sum<L>(q.at<K>(-2, 1), q.at<K>(0, 1));
  const __m256i along_col = half_sum<L>(q.at<K>(-1, 0), q.at<K>(-1, 2));
  if (K % 2 == 0)
    accumulate<L>(s, k, q.at<K>(-1, 1), along_row, along_col);
  else
    accumulate<L>(s, k, q.at<K>(-1, 1), along_col, along_row);
}

ZV_AVX2 uint16_t largest_sample(const uint16_t* p, size_t count) {
  __m256i top = _mm256_setzero_si256();
  size_t j = 0;
  for (; j + 16 <= count; j += 16)
    top = _mm256_max_epu16(top, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + j)));
  alignas(32) uint16_t lanes[16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), top);
  uint16_t m = *std::max_element(lanes, lanes + 16);
  for (; j < count; ++j) m = std::max(m, p[j]);
  return m;
}

#define ZV_VNG_VEC __m256i
#define ZV_VNG_LAMBDA ZV_AVX2
#define ZV_VNG_FN ZV_AVX2 ZV_INLINE
#include "driver/core/pipeline/fast_paths_vng_sums.inc"
#undef ZV_VNG_LAMBDA
#undef ZV_VNG_FN
#undef ZV_VNG_VEC

// Samples row[x .. x + 31] parted into even and odd columns, 16-bit lanes each; columns outside
// 0 .. w - 1 read as zero. Bytes come in column order; words in the order of 64-bit quarters
// 0, 2, 1, 3, which `store_woven` undoes for free.
struct Parted {
  __m256i even, odd;
};
ZV_AVX2 ZV_INLINE Parted load_parted(const uint8_t* row, int x, int w) {
  __m256i v;
  if (x >= 0 && x + 32 <= w) {
    v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
  } else {
    alignas(32) uint8_t t[32];
    copy_in_row<uint8_t, 32>(row, x, w, t);
    v = _mm256_load_si256(reinterpret_cast<const __m256i*>(t));
  }
  return {_mm256_and_si256(v, _mm256_set1_epi16(0xFF)), _mm256_srli_epi16(v, 8)};
}
ZV_AVX2 ZV_INLINE Parted load_parted(const uint16_t* row, int x, int w) {
  __m256i a, b;
  if (x >= 0 && x + 32 <= w) {
    a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
    b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x + 16));
  } else {
    alignas(32) uint16_t t[32];
    copy_in_row<uint16_t, 32>(row, x, w, t);
    a = _mm256_load_si256(reinterpret_cast<const __m256i*>(t));
    b = _mm256_load_si256(reinterpret_cast<const __m256i*>(t + 16));
  }
  // The packs work within 128-bit halves, hence the order of the quarters.
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  return {_mm256_packus_epi32(_mm256_and_si256(a, low), _mm256_and_si256(b, low)),
          _mm256_packus_epi32(_mm256_srli_epi32(a, 16), _mm256_srli_epi32(b, 16))};
}

// The raised reciprocals of the counts 1 .. 8 (see vng_reciprocal), at lane count % 8.
alignas(32) constexpr float kReciprocals[8] = {vng_reciprocal(8), vng_reciprocal(1), vng_reciprocal(2),
                                               vng_reciprocal(3), vng_reciprocal(4), vng_reciprocal(5),
                                               vng_reciprocal(6), vng_reciprocal(7)};

// clamp(c0 + trunc(num / n)) in 32-bit lanes, n in 1 .. 8.
ZV_AVX2 ZV_INLINE __m256i vng_result(__m256i c0, __m256i num, __m256i n, __m256i max) {
  const __m256 r = _mm256_permutevar8x32_ps(_mm256_load_ps(kReciprocals), n);
  const __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(num), r));
  return clamp_lanes(_mm256_add_epi32(c0, q), max);
}

// clamp(c0 + trunc(num / n)) in 16-bit lanes, `num` signed and n in 1 .. 8. The quotient lies
// within the samples' range, so the sum stays in a signed lane.
ZV_AVX2 ZV_INLINE __m256i vng_result16(__m256i c0, __m256i num, __m256i n, __m256i max) {
  const __m256 r = _mm256_load_ps(kReciprocals);
  const __m256i sign = _mm256_srai_epi16(num, 15), zero = _mm256_setzero_si256();
  auto q = [r](__m256i v, __m256i k) ZV_AVX2 {
    return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(v), _mm256_permutevar8x32_ps(r, k)));
  };
  // The unpacks and the pack both work within 128-bit halves, so the lanes come back in order.
  const __m256i quot = _mm256_packs_epi32(q(_mm256_unpacklo_epi16(num, sign), _mm256_unpacklo_epi16(n, zero)),
                                          q(_mm256_unpackhi_epi16(num, sign), _mm256_unpackhi_epi16(n, zero)));
  return _mm256_min_epu16(_mm256_max_epi16(_mm256_add_epi16(c0, quot), zero), max);
}

// Words at columns 0 .. 31 of `p` from the even and odd columns as `load_parted` gave them for
// samples of type T. The unpacks work within 128-bit halves: on words' order they give the columns
// in order, on bytes' the halves are swapped back.
template <typename T>
ZV_AVX2 ZV_INLINE void store_woven(uint16_t* p, __m256i even, __m256i odd) {
  __m256i lo = _mm256_unpacklo_epi16(even, odd), hi = _mm256_unpackhi_epi16(even, odd);
  if constexpr (sizeof(T) == 1) {
    const __m256i a = _mm256_permute2x128_si256(lo, hi, 0x20);
    hi = _mm256_permute2x128_si256(lo, hi, 0x31), lo = a;
  }
  _mm256_store_si256(reinterpret_cast<__m256i*>(p), lo);
  _mm256_store_si256(reinterpret_cast<__m256i*>(p + 16), hi);
}

// The parted VNG form's loads, weave and division for each lane type: 16-bit lanes, 32 columns at a
// time, through the packs and unpacks; 32-bit lanes, 16 columns at a time, where each lane already
// holds an even column's word below an odd one's.
template <typename L>
struct PartedOps;
template <>
struct PartedOps<Lanes16> {
  template <typename T>
  static ZV_AVX2 ZV_INLINE Parted load(const T* row, int x, int w) {
    return load_parted(row, x, w);
  }
  template <typename T>
  static ZV_AVX2 ZV_INLINE void store(uint16_t* p, __m256i even, __m256i odd) {
    store_woven<T>(p, even, odd);
  }
  static ZV_AVX2 ZV_INLINE __m256i result(__m256i c0, __m256i num, __m256i n, __m256i max) {
    return vng_result16(c0, num, n, max);
  }
};
template <>
struct PartedOps<Lanes32> {
  static ZV_AVX2 ZV_INLINE Parted load(const uint16_t* row, int x, int w) {
    const __m256i v = load16(row, x, w);
    return {_mm256_and_si256(v, _mm256_set1_epi32(0xFFFF)), _mm256_srli_epi32(v, 16)};
  }
  // Results lie within 0 .. 65,535, so each pair of lanes packs into one.
  template <typename T>
  static ZV_AVX2 ZV_INLINE void store(uint16_t* p, __m256i even, __m256i odd) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), _mm256_or_si256(even, _mm256_slli_epi32(odd, 16)));
  }
  static ZV_AVX2 ZV_INLINE __m256i result(__m256i c0, __m256i num, __m256i n, __m256i max) {
    return vng_result(c0, num, n, max);
  }
};

#define ZV_VNG_VEC __m256i
#define ZV_VNG_LAMBDA ZV_AVX2
#include "driver/core/pipeline/fast_paths_vng_parted.inc"
#undef ZV_VNG_LAMBDA
#undef ZV_VNG_VEC

// Edge-directed demosaic. Greens of three rows are kept in a ring (with slack either side for the
// vector loads and stores); lanes outside the interior columns are replaced by the border fill
// afterwards. Words above 4095 take 32-bit lanes, eight columns at a time, as in the 512-bit form;
// bytes and words up to 4095 with `max` up to 4095 take 16-bit lanes, sixteen at a time: the
// direction sums (five differences, at most 20,475) and the estimates stay within signed lanes, and
// only the green-guided quotient widens to 32 bits. The rows' code is shared; the lane types give
// the arithmetic (every value compared or differenced is a sample or a clamped green, never
// negative, so the unsigned differences and minima of the VNG lanes serve).

// Truncated quotient a b / d where |a| < |d|, in double precision (lanes where d is zero give
// anything; the caller does not take them).
ZV_AVX2 ZV_INLINE __m128i quotient_half(__m128i a, __m128i b, __m128i d) {
  const __m256d p = _mm256_mul_pd(_mm256_cvtepi32_pd(a), _mm256_cvtepi32_pd(b));
  return _mm256_cvttpd_epi32(_mm256_div_pd(p, _mm256_cvtepi32_pd(d)));
}
// The signed 16-bit lanes of the low or high quarter of each 128-bit half, widened to single precision.
ZV_AVX2 ZV_INLINE __m256 wide_quarters(__m256i v, bool high) {
  const __m256i sign = _mm256_srai_epi16(v, 15);
  return _mm256_cvtepi32_ps(high ? _mm256_unpackhi_epi16(v, sign) : _mm256_unpacklo_epi16(v, sign));
}

struct EdgeLanes32 : Lanes32 {
  static ZV_AVX2 ZV_INLINE __m256i ring(const uint16_t* p) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static ZV_AVX2 ZV_INLINE __m256i splat(int v) { return _mm256_set1_epi32(v); }
  static ZV_AVX2 ZV_INLINE __m256i twice(__m256i a) { return _mm256_slli_epi32(a, 1); }
  template <int N>
  static ZV_AVX2 ZV_INLINE __m256i sra(__m256i a) {
    return _mm256_srai_epi32(a, N);
  }
  static ZV_AVX2 ZV_INLINE __m256i negative(__m256i a) { return _mm256_srai_epi32(a, 31); }
  static ZV_AVX2 ZV_INLINE __m256i eq(__m256i a, __m256i b) { return _mm256_cmpeq_epi32(a, b); }
  static ZV_AVX2 ZV_INLINE __m256i gt(__m256i a, __m256i b) { return _mm256_cmpgt_epi32(a, b); }
  static ZV_AVX2 ZV_INLINE __m256i clamp(__m256i v, __m256i max) { return clamp_lanes(v, max); }
  static ZV_AVX2 ZV_INLINE __m256i quotient(__m256i a, __m256i b, __m256i d) {
    const __m128i lo = quotient_half(_mm256_castsi256_si128(a), _mm256_castsi256_si128(b), _mm256_castsi256_si128(d));
    const __m128i hi =
        quotient_half(_mm256_extracti128_si256(a, 1), _mm256_extracti128_si256(b, 1), _mm256_extracti128_si256(d, 1));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
  }
};
struct EdgeLanes16 : Lanes16 {
  // Samples and greens stay below 4096 here, so their differences fit signed lanes.
  static ZV_AVX2 ZV_INLINE __m256i ad(__m256i a, __m256i b) { return _mm256_abs_epi16(_mm256_sub_epi16(a, b)); }
  static ZV_AVX2 ZV_INLINE __m256i min(__m256i a, __m256i b) { return _mm256_min_epi16(a, b); }
  static ZV_AVX2 ZV_INLINE __m256i ring(const uint16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static ZV_AVX2 ZV_INLINE void store(uint16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static ZV_AVX2 ZV_INLINE __m256i negative(__m256i a) { return _mm256_srai_epi16(a, 15); }
  static ZV_AVX2 ZV_INLINE __m256i twice(__m256i a) { return _mm256_slli_epi16(a, 1); }
  template <int N>
  static ZV_AVX2 ZV_INLINE __m256i sra(__m256i a) {
    return _mm256_srai_epi16(a, N);
  }
  static ZV_AVX2 ZV_INLINE __m256i eq(__m256i a, __m256i b) { return _mm256_cmpeq_epi16(a, b); }
  static ZV_AVX2 ZV_INLINE __m256i gt(__m256i a, __m256i b) { return _mm256_cmpgt_epi16(a, b); }
  static ZV_AVX2 ZV_INLINE __m256i clamp(__m256i v, __m256i max) {
    return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), max);
  }
  // In single precision, exact for 12-bit greens and samples (see the 512-bit form); the quotient
  // is below |b|, so it packs back into 16 bits.
  static ZV_AVX2 ZV_INLINE __m256i quotient(__m256i a, __m256i b, __m256i d) {
    auto half = [&](bool high) ZV_AVX2 {
      return _mm256_cvttps_epi32(
          _mm256_div_ps(_mm256_mul_ps(wide_quarters(a, high), wide_quarters(b, high)), wide_quarters(d, high)));
    };
    return _mm256_packs_epi32(half(false), half(true));   // the unpacks' lane order undone
  }
};

// Colour X at a pixel of green g from neighbours 1 and 2, guided by their greens.
template <typename L>
ZV_AVX2 ZV_INLINE __m256i green_guided(__m256i g, __m256i g1, __m256i g2, __m256i x1, __m256i x2) {
  const __m256i between =
      _mm256_or_si256(_mm256_and_si256(L::gt(g, g1), L::gt(g2, g)), _mm256_and_si256(L::gt(g, g2), L::gt(g1, g)));
  // Otherwise ((x1 + x2) >> 1) + (2 g - g1 - g2) / 4, the division truncating toward zero.
  const __m256i n = L::sub(L::sub(L::add(g, g), g1), g2);
  const __m256i bias = _mm256_and_si256(L::negative(n), L::splat(3));
  const __m256i v = L::add(L::template sra<1>(L::add(x1, x2)), L::template sra<2>(L::add(n, bias)));
  if (_mm256_testz_si256(between, between)) return v;
  const __m256i q = L::quotient(L::sub(g, g1), L::sub(x2, x1), L::sub(g2, g1));
  return blend(between, v, L::add(x1, q));
}

// Greens of row y: the raw sample at green sites, the best of four directions at the others
// (first of north, east, west, south on a tie); border columns by the border fill's rule.
template <typename L, typename T>
ZV_AVX2 void edge_green_row(uint32_t phase, const T* raw, int w, int h, int y, int m, uint16_t* g) {
  const bool interior = y >= 2 && y < h - 2, green_even = bayer_class(phase, 0, y) == kGreen;
  if (!interior) return border_greens(phase, raw, w, h, m, y, false, g);
  const T* r = raw + static_cast<size_t>(y) * w;
  const __m256i green = L::green(green_even), max = L::splat(m);
  const T *n1 = r - w, *s1 = r + w, *n2 = r - 2 * static_cast<ptrdiff_t>(w), *s2 = r + 2 * static_cast<ptrdiff_t>(w);
  for (int x0 = 0; x0 < w; x0 += L::kCount) {
    const __m256i c = L::load(r, x0, w), gn = L::load(n1, x0, w), gs = L::load(s1, x0, w);
    const __m256i gw = L::load(r, x0 - 1, w), ge = L::load(r, x0 + 1, w);
    const __m256i cn2 = L::load(n2, x0, w), cs2 = L::load(s2, x0, w);
    const __m256i cw2 = L::load(r, x0 - 2, w), ce2 = L::load(r, x0 + 2, w);
    const __m256i vert = L::ad(gn, gs), horiz = L::ad(gw, ge);
    const __m256i dn = L::add(L::twice(L::ad(cn2, c)), vert);
    const __m256i de = L::add(horiz, L::twice(L::ad(ce2, c)));
    const __m256i dw = L::add(horiz, L::twice(L::ad(cw2, c)));
    const __m256i ds = L::add(L::twice(L::ad(cs2, c)), vert);
    const __m256i best = L::min(L::min(dn, de), L::min(dw, ds));
    // A negative numerator clamps to 0 whether it is floored or truncated, so shifts serve.
    auto est = [&](__m256i a, __m256i b, __m256i d, __m256i e)
                   ZV_AVX2 { return L::template sra<2>(L::sub(L::add(L::add(L::add(L::twice(a), a), b), d), e)); };
    __m256i v = est(gs, c, gn, cs2);
    v = blend(L::eq(dw, best), v, est(gw, ge, c, cw2));
    v = blend(L::eq(de, best), v, est(ge, gw, c, ce2));
    v = blend(L::eq(dn, best), v, est(gn, c, gs, cn2));
    L::store(g + x0, blend(green, L::clamp(v, max), c));
  }
  border_greens(phase, raw, w, h, m, y, true, g);
}

template <typename L, typename T>
ZV_AVX2 void edge_rows_in(const ColourStage* cs, uint32_t phase, int w, int h, const T* raw, T* frame, int m, int y0,
                          int y1) {
  const size_t stride = imgproc_row_stride(w);
  const size_t ring_stride = static_cast<size_t>(w) + 64;
  std::vector<uint16_t> ring(3 * ring_stride, 0);
  // A border row's row above (-1) takes the ring's last slot, which border rows never read.
  auto green_row = [&](int y) { return ring.data() + 16 + static_cast<size_t>((y + 3) % 3) * ring_stride; };
  auto form_green = [&](int y) { edge_green_row<L>(phase, raw, w, h, y, m, green_row(y)); };
  // Border rows need the colour stage, or the move to the 8-bit output.
  const bool colour = cs && (cs->mode != ColourStage::kNone || cs->reduced);
  y0 = std::max(y0, 0), y1 = std::min(y1, h);
  const ColourLanes lanes = colour_lanes(cs, sizeof(T) == 2);
  // The greens of the rows just outside the range come again from the raw samples.
  const int first = std::max(y0, 2);
  if (first < std::min(y1, h - 2)) form_green(first - 1), form_green(first);
  const __m256i max = L::splat(m);
  Planes pl;
  for (auto& p : pl.p) std::fill(p, p + kSegment, uint16_t{0});
  for (int y = y0; y < y1; ++y) {
    const bool interior = y >= 2 && y < h - 2;
    if (!interior && !colour) continue;   // border rows keep the border fill
    if (interior) form_green(y + 1);
    const bool green_even = bayer_class(phase, 0, y) == kGreen;
    const int hc = bayer_class(phase, green_even ? 1 : 0, y), vc = 2 - hc;
    const __m256i green = L::green(green_even);
    const T* r = raw + static_cast<size_t>(y) * w;
    const T *n1 = r - w, *s1 = r + w, *n2 = r - 2 * static_cast<ptrdiff_t>(w), *s2 = r + 2 * static_cast<ptrdiff_t>(w);
    T* o = frame + static_cast<size_t>(y) * stride;
    const uint16_t *gu = green_row(y - 1), *gm = green_row(y), *gd = green_row(y + 1);
    for (int s0 = 0; s0 < w; s0 += kSegment) {
      const int n = std::min(kSegment, w - s0);
      if (!interior) {
        unweave(o + 3 * static_cast<size_t>(s0), n, pl);
        segment_out(cs, lanes, pl, o, y, stride, s0, n);
        continue;
      }
      for (int i = 0; i < n; i += L::kCount) {
        const int x = s0 + i;
        const __m256i c = L::load(r, x, w), gc = L::ring(gm + x);
        const __m256i gl = L::ring(gm + x - 1), gr = L::ring(gm + x + 1);
        const __m256i gn = L::ring(gu + x), gnw = L::ring(gu + x - 1), gne = L::ring(gu + x + 1);
        const __m256i gs = L::ring(gd + x), gsw = L::ring(gd + x - 1), gse = L::ring(gd + x + 1);
        const __m256i rl = L::load(r, x - 1, w), rr = L::load(r, x + 1, w), rn = L::load(n1, x, w),
                      rs = L::load(s1, x, w);
        const __m256i xnw = L::load(n1, x - 1, w), xne = L::load(n1, x + 1, w);
        const __m256i xsw = L::load(s1, x - 1, w), xse = L::load(s1, x + 1, w);
        const __m256i cnw = L::load(n2, x - 2, w), cne = L::load(n2, x + 2, w);
        const __m256i csw = L::load(s2, x - 2, w), cse = L::load(s2, x + 2, w);
        const __m256i d1 = L::add(L::add(L::add(L::ad(cnw, c), L::ad(c, cse)), L::ad(xnw, xse)),
                                  L::add(L::ad(gc, gse), L::ad(gnw, gc)));
        const __m256i d2 = L::add(L::add(L::add(L::ad(c, csw), L::ad(cne, c)), L::ad(xne, xsw)),
                                  L::add(L::ad(gc, gsw), L::ad(gne, gc)));
        const __m256i first = L::gt(d2, d1);
        // Green sites take the row's neighbours, the others the chosen diagonal.
        const __m256i g1 = blend(green, blend(first, gne, gnw), gl);
        const __m256i g2 = blend(green, blend(first, gsw, gse), gr);
        const __m256i x1 = blend(green, blend(first, xne, xnw), rl);
        const __m256i x2 = blend(green, blend(first, xsw, xse), rr);
        const __m256i v1 = L::clamp(green_guided<L>(gc, g1, g2, x1, x2), max);
        const __m256i v2 = L::clamp(green_guided<L>(gc, gn, gs, rn, rs), max);
        L::store(pl.p[kGreen] + i, gc);
        L::store(pl.p[hc] + i, blend(green, c, v1));
        L::store(pl.p[vc] + i, blend(green, v1, v2));
      }
      side_columns(phase, raw, w, h, m, y, s0, n, pl);
      segment_out(cs, lanes, pl, o, y, stride, s0, n);
    }
    reduce_padding(cs, o, y, w, stride);
  }
}

enum class Method { kBilinear, kVng };

// A copy whose stores bypass the cache (stream_copy_avx2.h).
ZV_AVX2 void copy_past_cache(void* dst, const void* src, size_t bytes) {
  StreamCopy256(dst, src, bytes);
}

// With `formed` (room for one row of the image; no colour stage), each interior row is formed there,
// in the cache, and copied out past it segment by segment.
template <Method M, typename T>
ZV_AVX2 void demosaic_rows(const ColourStage* cs, uint32_t phase, int w, int h, const T* raw, T* frame, int m, int y0,
                           int y1, T* formed = nullptr) {
  const size_t stride = imgproc_row_stride(w);
  // Border rows need the colour stage, or the move to the 8-bit output.
  const bool colour = cs && (cs->mode != ColourStage::kNone || cs->reduced);
  const bool past_cache = sizeof(T) == 2 && formed != nullptr;   // words only (bytes measured slower)
  // VNG on words takes 16-bit lanes when no sample the rows read exceeds 4095.
  bool narrow = true;
  if constexpr (sizeof(T) == 2 && M == Method::kVng) {
    const int a = std::max(y0 - 2, 0), b = std::min(y1 + 2, h);
    if (a < b) narrow = largest_sample(raw + static_cast<size_t>(a) * w, static_cast<size_t>(b - a) * w) <= 4095;
  }
  // Bilinear rows on words take 16-bit lanes when no sample the rows read exceeds 16,383: decided
  // for blocks of rows just before they are formed, while the samples read stay in the cache.
  constexpr int kCheckedRows = 16;
  bool narrow_sums = false;
  int checked_to = std::max(y0, 0);   // the rows before it are decided
  const ColourLanes lanes = colour_lanes(cs, sizeof(T) == 2);
  Planes pl;
  for (auto& p : pl.p) std::fill(p, p + kSegment, uint16_t{0});
  for (int y = std::max(y0, 0); y < std::min(y1, h); ++y) {
    if constexpr (sizeof(T) == 2 && M == Method::kBilinear) {
      if (y == checked_to) {
        checked_to = std::min({y + kCheckedRows, y1, h});
        const int a = std::max(y - 1, 0), b = std::min(checked_to + 1, h);
        narrow_sums = largest_sample(raw + static_cast<size_t>(a) * w, static_cast<size_t>(b - a) * w) <= 16383;
      }
    }
    const bool interior = y >= 2 && y < h - 2;
    if (!interior && !colour) continue;   // border rows keep the border fill
    T* const frame_row = frame + static_cast<size_t>(y) * stride;
    T* o = past_cache ? formed : frame_row;
    const T* row = raw + static_cast<size_t>(y) * w;
    const bool green_even = bayer_class(phase, 0, y) == kGreen;
    const int hc = bayer_class(phase, green_even ? 1 : 0, y);
    for (int s0 = 0; s0 < w; s0 += kSegment) {
      const int n = std::min(kSegment, w - s0);
      if (y + 1 < std::min(y1, h)) fetch_reduced(cs, y + 1, stride, s0, n);
      if (interior) {
        if constexpr (M == Method::kBilinear && sizeof(T) == 1) {
          if (!lanes.matrix && !lanes.tone) {
            // No colour stage: blocks of 32 pixels away from the sides go straight into the
            // image; the others through the planes.
            for (int i = 0; i < n; i += 32) {
              const int x = s0 + i, k = std::min(32, n - i);
              if (k == 32 && x >= 2 && x + 34 <= w) {
                bilinear_bytes32(row - w, row, row + w, x, green_even, hc, o + 3 * static_cast<size_t>(x));
                continue;
              }
              bilinear_planes<Lanes16>(row - w, row, row + w, w, x, k, green_even, hc, pl);
              side_columns(phase, raw, w, h, m, y, x, k, pl);
              colour_out(lanes, pl, o + 3 * static_cast<size_t>(x), k);
            }
            continue;
          }
        }
        if constexpr (M == Method::kBilinear) {
          if (sizeof(T) == 1 || narrow_sums)
            bilinear_planes<Lanes16>(row - w, row, row + w, w, s0, n, green_even, hc, pl);
          else if constexpr (sizeof(T) == 2)
            bilinear_planes<Lanes32>(row - w, row, row + w, w, s0, n, green_even, hc, pl);
        } else if (narrow)
          vng_planes_parted<Lanes16>(row, w, s0, n, green_even, hc, m, pl);
        else if constexpr (sizeof(T) == 2)
          vng_planes_parted<Lanes32>(row, w, s0, n, green_even, hc, m, pl);
        side_columns(phase, raw, w, h, m, y, s0, n, pl);
      } else {
        unweave(o + 3 * static_cast<size_t>(s0), n, pl);
      }
      segment_out(cs, lanes, pl, o, y, stride, s0, n);
      if (past_cache) copy_past_cache(frame_row + 3 * s0, o + 3 * s0, 3 * static_cast<size_t>(n) * sizeof(T));
    }
    reduce_padding(cs, o, y, w, stride);
  }
  if (past_cache) _mm_sfence();
}

// White-balance tables by colour class, even columns from lut[0], odd ones from lut[1]. Words take
// one gather for both tables, odd lanes adding the distance between them, when that fits 32-bit
// indices; the plain loop otherwise. Samples from `own_from` on (entries that hold their own index)
// are kept and only the lanes below it are looked up, so the reads stay within the start of the
// tables.
template <typename T>
ZV_AVX2 void wb_table_rows(uint32_t phase, T* raw, int w, int y0, int y1, const uint16_t* const tables[3], size_t size,
                           size_t own_from) {
  const bool own = own_from >= 1 && own_from < size;
  const __m256i odd = green32(false), top = _mm256_set1_epi32(static_cast<int>(size) - 2);
  const __m256i below = _mm256_set1_epi32(own ? static_cast<int>(own_from) - 1 : 0);
  ByteTable bytes[3];
  if constexpr (sizeof(T) == 1) {
    for (int c = 0; c < 3; ++c) {
      alignas(32) uint8_t b[256];
      for (int i = 0; i < 256; ++i) b[i] = static_cast<uint8_t>(tables[c][i]);
      bytes[c] = byte_table(b);
    }
  }
  for (int y = y0; y < y1; ++y) {
    T* row = raw + static_cast<size_t>(y) * w;
    const uint16_t* lut[2];
    int which[2];
    for (int k = 0; k < 2; ++k) {
      const int cls = bayer_class(phase, k, y);
      which[k] = cls == kRed ? 0 : cls == kGreen ? 1 : 2;
      lut[k] = tables[which[k]];
    }
    const ptrdiff_t apart = lut[1] - lut[0];
    int x = 0;
    if constexpr (sizeof(T) == 1) {
      // Bytes: even and odd columns apart, each through its table by byte permutes, then back.
      const ByteTable& even = bytes[which[0]];
      const ByteTable& odd_t = bytes[which[1]];
      const __m256i low = _mm256_set1_epi16(0xFF);
      for (; x + 64 <= w; x += 64) {
        auto* q = reinterpret_cast<__m256i*>(row + x);
        const __m256i v0 = _mm256_loadu_si256(q), v1 = _mm256_loadu_si256(q + 1);
        const __m256i e = look_up(even, _mm256_packus_epi16(_mm256_and_si256(v0, low), _mm256_and_si256(v1, low)));
        const __m256i o = look_up(odd_t, _mm256_packus_epi16(_mm256_srli_epi16(v0, 8), _mm256_srli_epi16(v1, 8)));
        _mm256_storeu_si256(q, _mm256_unpacklo_epi8(e, o));
        _mm256_storeu_si256(q + 1, _mm256_unpackhi_epi8(e, o));
      }
    } else if (apart > -(ptrdiff_t{1} << 30) && apart < (ptrdiff_t{1} << 30)) {
      const __m256i offset = _mm256_and_si256(odd, _mm256_set1_epi32(static_cast<int>(apart)));
      const __m256i last =
          _mm256_blendv_epi8(_mm256_set1_epi32(lut[0][size - 1]), _mm256_set1_epi32(lut[1][size - 1]), odd);
      const __m256i keep = _mm256_set1_epi32(sizeof(T) == 1 ? 0xFF : 0xFFFF);
      for (; x + 8 <= w; x += 8) {
        const __m256i v = load8(row, x, w);
        __m256i r;
        if (own) {
          const __m256i kept = _mm256_cmpgt_epi32(v, below);
          if (_mm256_movemask_epi8(kept) == -1) continue;   // all eight stay as they are
          // Plain loads of the eight entries outpace a gather.
          alignas(32) int32_t idx[8];
          _mm256_store_si256(reinterpret_cast<__m256i*>(idx), _mm256_min_epi32(v, below));
#pragma GCC unroll 8
          for (int j = 0; j < 8; ++j) idx[j] = lut[j & 1][idx[j]];
          r = _mm256_blendv_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(idx)), v, kept);
        } else {
          r = _mm256_i32gather_epi32(reinterpret_cast<const int*>(lut[0]),
                                     _mm256_add_epi32(_mm256_min_epi32(v, top), offset), 2);
          r = _mm256_and_si256(_mm256_blendv_epi8(r, last, _mm256_cmpgt_epi32(v, top)), keep);
        }
        const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1));
        if constexpr (sizeof(T) == 1)
          _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(words, words));
        else
          _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), words);
      }
    }
    for (; x < w; ++x) row[x] = static_cast<T>(lut[x & 1][row[x]]);
  }
}

// Tone alone: every sample through the table, as one run per row.
template <typename T>
ZV_AVX2 void tone_table_rows(const ColourStage& cs, T* image, int w, int rows) {
  const size_t stride = imgproc_row_stride(w);
  const int n = 3 * w;
  ByteTable bytes;
  WordTable words;
  if constexpr (sizeof(T) == 1)
    bytes = byte_table(cs.tone_bytes);
  else
    words = word_table(cs.tone_table, cs.tone_size);
  for (int y = 0; y < rows; ++y) {
    T* p = image + static_cast<size_t>(y) * stride;
    int j = 0;
    if constexpr (sizeof(T) == 1) {
      for (; j + 32 <= n; j += 32) {
        auto* q = reinterpret_cast<__m256i*>(p + j);
        _mm256_storeu_si256(q, look_up(bytes, _mm256_loadu_si256(q)));
      }
    } else {
      for (; j + 16 <= n; j += 16) {
        auto* q = reinterpret_cast<__m256i*>(p + j);
        _mm256_storeu_si256(q, look_up_words(words, _mm256_loadu_si256(q)));
      }
    }
    for (; j < n; ++j) p[j] = static_cast<T>(cs.tone_table[p[j]]);
  }
}

// Lanes of even columns, of odd ones, of both or of none set.
ZV_AVX2 ZV_INLINE __m256i column_lanes(bool even, bool odd) {
  return _mm256_or_si256(even ? green32(true) : _mm256_setzero_si256(), odd ? green32(false) : _mm256_setzero_si256());
}

// Border rows (the first and last two) by the border fill's rule: each missing colour is the
// truncated mean of the neighbours of that colour inside the frame, eight columns at a time in
// 32-bit lanes. Columns 1 .. w - 2 only; the caller fills the first and last column. Sums below
// 2^19 over counts up to 4 divide exactly in single precision.
template <typename T>
ZV_AVX2 void border_table_rows(uint32_t phase, const T* raw, T* out, int w, int h, int m, int y0, int y1) {
  const size_t stride = imgproc_row_stride(w);
  const auto& classes = kBayerClass[phase & 3];
  const __m256i max = _mm256_set1_epi32(m), one = _mm256_set1_epi32(1), two = _mm256_set1_epi32(2);
  const __m256i zero = _mm256_setzero_si256();
  Planes pl;
  for (auto& p : pl.p) std::fill(p, p + kSegment, uint16_t{0});
  for (int y : {0, 1, h - 2, h - 1}) {
    if (y < y0 || y >= y1) continue;
    const int ya = std::max(y - 1, 0), yb = std::min(y + 1, h - 1);
    const T* row = raw + static_cast<size_t>(y) * w;
    T* o = out + static_cast<size_t>(y) * stride;
    for (int s0 = 0; s0 < w; s0 += kSegment) {
      const int n = std::min(kSegment, w - s0);
      for (int i = 0; i < n; i += 8) {
        const int x = s0 + i;
        __m256i sum[3] = {zero, zero, zero}, count[3] = {zero, zero, zero};
        for (int ny = ya; ny <= yb; ++ny) {
          const T* r = raw + static_cast<size_t>(ny) * w;
          const __m256i centre = load8(r, x, w), sides = _mm256_add_epi32(load8(r, x - 1, w), load8(r, x + 1, w));
          const uint8_t* cls = classes[ny & 1];
          for (int c = 0; c < 3; ++c) {
            const __m256i mc = ny == y ? zero : column_lanes(cls[0] == c, cls[1] == c);
            const __m256i ms = column_lanes(cls[1] == c, cls[0] == c);
            sum[c] =
                _mm256_add_epi32(sum[c], _mm256_add_epi32(_mm256_and_si256(mc, centre), _mm256_and_si256(ms, sides)));
            count[c] =
                _mm256_add_epi32(count[c], _mm256_add_epi32(_mm256_and_si256(mc, one), _mm256_and_si256(ms, two)));
          }
        }
        const __m256i own = load8(row, x, w);
        for (int c = 0; c < 3; ++c) {
          const __m256i none = _mm256_cmpeq_epi32(count[c], zero);
          const __m256 q =
              _mm256_div_ps(_mm256_cvtepi32_ps(sum[c]), _mm256_cvtepi32_ps(_mm256_max_epi32(count[c], one)));
          __m256i v = _mm256_andnot_si256(none, clamp_lanes(_mm256_cvttps_epi32(q), max));
          v = blend(column_lanes(classes[y & 1][0] == c, classes[y & 1][1] == c), v, own);
          store8(pl.p[c] + i, v);
        }
      }
      colour_out(nullptr, pl, o + 3 * static_cast<size_t>(s0), n, sizeof(T) == 2);
    }
  }
}

}   // namespace

bool supported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

template <typename T>
void bilinear_rows(const ColourStage* cs, uint32_t phase, int w, int h, const T* raw, T* frame, int max, int y0, int y1,
                   bool past_cache) {
  if constexpr (sizeof(T) == 2) {
    if (past_cache && !cs) {
      std::vector<T> formed(3 * static_cast<size_t>(w));
      return demosaic_rows<Method::kBilinear>(cs, phase, w, h, raw, frame, max, y0, y1, formed.data());
    }
  }
  demosaic_rows<Method::kBilinear>(cs, phase, w, h, raw, frame, max, y0, y1);
}
template <typename T>
void vng_rows(const ColourStage* cs, uint32_t phase, int w, int h, const T* raw, T* frame, int max, int y0, int y1) {
  demosaic_rows<Method::kVng>(cs, phase, w, h, raw, frame, max, y0, y1);
}

template <typename T>
void edge_rows(const ColourStage* cs, uint32_t phase, int w, int h, const T* raw, T* frame, int max, int y0, int y1) {
  // 16-bit lanes (with single precision for the quotient) serve bytes, and words whose samples and
  // greens (clamped to `max`) fit 12 bits; the rows' results read raw rows y0 - 3 .. y1 + 2.
  if constexpr (sizeof(T) == 2) {
    const int a = std::max(y0 - 3, 0), b = std::min(y1 + 3, h);
    if (max > 4095 ||
        (a < b && largest_sample(raw + static_cast<size_t>(a) * w, static_cast<size_t>(b - a) * w) > 4095))
      return edge_rows_in<EdgeLanes32>(cs, phase, w, h, raw, frame, max, y0, y1);
  }
  edge_rows_in<EdgeLanes16>(cs, phase, w, h, raw, frame, max, y0, y1);
}
template void edge_rows(const ColourStage*, uint32_t, int, int, const uint8_t*, uint8_t*, int, int, int);
template void edge_rows(const ColourStage*, uint32_t, int, int, const uint16_t*, uint16_t*, int, int, int);

// The matrix (and the tone after it) segment by segment.
template <typename T>
ZV_AVX2 void colour_rows(const ColourStage& cs, T* image, int w, int rows) {
  const size_t stride = imgproc_row_stride(w);
  const ColourLanes lanes = colour_lanes(&cs, sizeof(T) == 2);
  Planes pl;
  for (int y = 0; y < rows; ++y) {
    T* o = image + static_cast<size_t>(y) * stride;
    for (int s0 = 0; s0 < w; s0 += kSegment) {
      const int n = std::min(kSegment, w - s0);
      if (y + 1 < rows) fetch_reduced(&cs, y + 1, stride, s0, n);
      unweave(o + 3 * static_cast<size_t>(s0), n, pl);
      segment_out(&cs, lanes, pl, o, y, stride, s0, n);
    }
    reduce_padding(&cs, o, y, w, stride);
  }
}

template <typename T>
void wb_rows(uint32_t phase, T* raw, int w, int y0, int y1, const uint16_t* const tables[3], size_t size,
             size_t own_from) {
  wb_table_rows(phase, raw, w, y0, y1, tables, size, own_from);
}
template <typename T>
void tone_rows(const ColourStage& cs, T* image, int w, int rows) {
  tone_table_rows(cs, image, w, rows);
}

template <typename T>
void border_rows(uint32_t phase, const T* raw, T* out, int w, int h, int max, int y0, int y1) {
  border_table_rows(phase, raw, out, w, h, max, y0, y1);
}
ZV_AVX2 void reduce_depth(const uint16_t* in, uint8_t* out, size_t count, int shift) {
  const __m128i s = _mm_cvtsi32_si128(shift);
  const __m256i low = _mm256_set1_epi16(0xFF);
  size_t j = 0;
  // Forward in place is safe: a store of bytes j .. lies before the words still to be read.
  for (; j + 32 <= count; j += 32) {
    const __m256i a =
        _mm256_and_si256(_mm256_srl_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + j)), s), low);
    const __m256i b =
        _mm256_and_si256(_mm256_srl_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + j + 16)), s), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
  }
  for (; j < count; ++j) out[j] = static_cast<uint8_t>(in[j] >> shift);
}

template void bilinear_rows(const ColourStage*, uint32_t, int, int, const uint8_t*, uint8_t*, int, int, int, bool);
template void bilinear_rows(const ColourStage*, uint32_t, int, int, const uint16_t*, uint16_t*, int, int, int, bool);
template void vng_rows(const ColourStage*, uint32_t, int, int, const uint8_t*, uint8_t*, int, int, int);
template void vng_rows(const ColourStage*, uint32_t, int, int, const uint16_t*, uint16_t*, int, int, int);
template void colour_rows(const ColourStage&, uint8_t*, int, int);
template void colour_rows(const ColourStage&, uint16_t*, int, int);
template void wb_rows(uint32_t, uint8_t*, int, int, int, const uint16_t* const[3], size_t, size_t);
template void wb_rows(uint32_t, uint16_t*, int, int, int, const uint16_t* const[3], size_t, size_t);
template void tone_rows(const ColourStage&, uint8_t*, int, int);
template void tone_rows(const ColourStage&, uint16_t*, int, int);
template void border_rows(uint32_t, const uint8_t*, uint8_t*, int, int, int, int, int);
template void border_rows(uint32_t, const uint16_t*, uint16_t*, int, int, int, int, int);

}   // namespace zv::pipeline::avx2
