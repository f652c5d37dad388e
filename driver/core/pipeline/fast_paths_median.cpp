// Vector forms of the homogeneity method's median refinement: 512-bit and 256-bit lanes of 16-bit
// words (8-bit images, and 16-bit images whose samples stay at or below 16383, where every sum of
// the refinement fits a word) or of 32-bit words (any 16-bit image). The body is shared, in
// fast_paths_median.inc; the lane types here give it each instruction set.
#include "driver/core/pipeline/fast_paths.h"

// The compiler's vector headers build their "undefined" registers from themselves, which it then
// reports as (maybe) uninitialised once they are inlined here.
#if !defined(__clang__)   // a warning of GCC's only
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "driver/core/pipeline/bayer.h"
#include "driver/core/pipeline/imgproc_internal.h"

#define ZV_INLINE __attribute__((always_inline)) inline

namespace zv::pipeline {

namespace {

// Largest sample of a 16-bit image refined in 16-bit lanes: the sums of two differences of samples
// reach twice it (the green, the mean of two such sums, is formed without their sum).
constexpr int kWordLimit = 16383;
// Widest image refined in 16-bit lanes: the lanes count columns.
constexpr int kWordWidth = 16000;

// Permute indices that move a vector of `K` lanes down or up one lane, the free lane taken from a
// second vector (lane K - 1 of it going down, lane 0 going up).
template <typename E, int K>
struct LaneShift {
  alignas(64) E down[K], up[K];
  constexpr LaneShift() : down(), up() {
    for (int j = 0; j < K; ++j) {
      down[j] = static_cast<E>(j == 0 ? 2 * K - 1 : j - 1);
      up[j] = static_cast<E>(j == K - 1 ? K : j + 1);
    }
  }
};
constexpr LaneShift<int16_t, 32> kShift32;

// Byte permutes between K pixels of `Sample` (blue, green, red) and three vectors of K lanes of
// `Bytes` bytes, one colour each; at most 192 bytes of pixels, in three 64-byte vectors.
template <typename Sample, int Bytes, int K>
struct PixelBytes {
  static constexpr int kSample = sizeof(Sample), kPixels = 3 * K * kSample, kVectors = (kPixels + 63) / 64;
  // Colour c from the first two pixel vectors (bytes `split_keep`, the others cleared) and the third
  // (bytes `split_third`).
  alignas(64) uint8_t split[3][64], split_from_third[3][64];
  uint64_t split_keep[3], split_third[3];
  // Pixel vector v from the blue and green vectors, and the red one (bytes `weave_third`).
  alignas(64) uint8_t weave[3][64], weave_from_third[3][64];
  uint64_t weave_third[3];
  constexpr PixelBytes()
      : split(), split_from_third(), split_keep(), split_third(), weave(), weave_from_third(), weave_third() {
    for (int c = 0; c < 3; ++c) {
      for (int i = 0; i < 64; ++i) {
        const int lane = i / Bytes, q = i % Bytes;
        if (lane >= K || q >= kSample) continue;
        const int from = (3 * lane + c) * kSample + q;
        if (from < 128)
          split[c][i] = static_cast<uint8_t>(from), split_keep[c] |= uint64_t{1} << i;
        else
          split_from_third[c][i] = static_cast<uint8_t>(from - 128), split_third[c] |= uint64_t{1} << i;
      }
    }
    for (int v = 0; v < 3; ++v) {
      for (int o = 0; o < 64; ++o) {
        const int at = 64 * v + o, sample = at / kSample, q = at % kSample, lane = sample / 3, c = sample % 3;
        if (at >= kPixels) continue;
        if (c < 2)
          weave[v][o] = static_cast<uint8_t>(64 * c + lane * Bytes + q);
        else
          weave_from_third[v][o] = static_cast<uint8_t>(lane * Bytes + q), weave_third[v] |= uint64_t{1} << o;
      }
    }
  }
};
template <typename Sample, int Bytes, int K>
constexpr PixelBytes<Sample, Bytes, K> kPixelBytes;

// Byte shuffles within 16-byte chunks between K pixels of `Sample` and three 32-byte vectors of K
// lanes of `Bytes` bytes; unused places hold 0x80, which gives zero.
template <typename Sample, int Bytes, int K>
struct PixelChunks {
  static constexpr int kSample = sizeof(Sample), kPixels = 3 * K * kSample, kChunks = (kPixels + 15) / 16;
  static constexpr int kHalves = (K * kSample + 15) / 16;   // 16-byte halves of a colour narrowed to samples
  // Colour c's bytes from pixel chunk k, present in both halves of a vector.
  alignas(32) uint8_t split[3][kChunks][32];
  // Pixel chunk k's bytes from half h of colour c (narrowed to samples).
  alignas(16) uint8_t weave[kChunks][3][kHalves][16];
  // Which of those shuffles give any byte.
  bool split_used[3][kChunks], weave_used[kChunks][3][kHalves];
  constexpr PixelChunks() : split(), weave(), split_used(), weave_used() {
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < kChunks; ++k)
        for (int i = 0; i < 32; ++i) {
          const int lane = i / Bytes, q = i % Bytes, from = (3 * lane + c) * kSample + q;
          const bool used = q < kSample && from / 16 == k;
          split[c][k][i] = used ? static_cast<uint8_t>(from % 16) : 0x80;
          split_used[c][k] = split_used[c][k] || used;
        }
    for (int k = 0; k < kChunks; ++k)
      for (int c = 0; c < 3; ++c)
        for (int h = 0; h < kHalves; ++h)
          for (int i = 0; i < 16; ++i) {
            const int at = 16 * k + i, sample = at / kSample, from = (sample / 3) * kSample + at % kSample;
            const bool used = at < kPixels && sample % 3 == c && from / 16 == h;
            weave[k][c][h][i] = used ? static_cast<uint8_t>(from % 16) : 0x80;
            weave_used[k][c][h] = weave_used[k][c][h] || used;
          }
  }
};
template <typename Sample, int Bytes, int K>
constexpr PixelChunks<Sample, Bytes, K> kChunks;

// Byte shuffles that weave eight pixels of bytes a 128-bit half from one vector holding colours 0
// and 1 (eight bytes each) and one holding colour 2: their first 16 bytes and the 8 after.
struct ByteWeave {
  alignas(32) int8_t first01[32], first2[32], rest01[32], rest2[32];
  constexpr ByteWeave() : first01(), first2(), rest01(), rest2() {
    for (int i = 0; i < 32; ++i) {
      const int j = i % 16, k = 16 + j;   // output bytes of the first 16 and of the rest
      first01[i] = static_cast<int8_t>(j % 3 == 2 ? -1 : 8 * (j % 3) + j / 3);
      first2[i] = static_cast<int8_t>(j % 3 == 2 ? j / 3 : -1);
      rest01[i] = static_cast<int8_t>(k >= 24 || k % 3 == 2 ? -1 : 8 * (k % 3) + k / 3);
      rest2[i] = static_cast<int8_t>(k < 24 && k % 3 == 2 ? k / 3 : -1);
    }
  }
};
constexpr ByteWeave kByteWeave;

// Byte shuffles that place the eight words of colour c of a 128-bit half where the half's 24 words
// of pixels (three chunks of eight) want them: word i of chunk k holds colour (i + 2 k) % 3 of pixel
// (8 k + i) / 3. Place i takes colour c in one chunk only, the k with (i + 2 k) % 3 == c, so one
// shuffle per colour serves all three chunks: it puts at place i the pixel that chunk wants.
struct WordPlaces {
  alignas(32) int8_t shuffle[3][32];
  constexpr WordPlaces() : shuffle() {
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 8; ++i) {
        int k = 0;
        while ((i + 2 * k) % 3 != c) ++k;
        const int pixel = (8 * k + i) / 3;
        for (int half = 0; half < 2; ++half)
          for (int q = 0; q < 2; ++q) shuffle[c][16 * half + 2 * i + q] = static_cast<int8_t>(2 * pixel + q);
      }
  }
};
constexpr WordPlaces kWordPlaces;

// Byte shuffles that split the eight pixels of `Sample` of each 128-bit half of a vector of words
// into words of colour c: the half's 24 or 48 bytes come in 16-byte windows (the last one ending at
// the half's end), each byte from the first window that holds it.
template <typename Sample>
struct HalfSplit {
  static constexpr int kBytes = 24 * sizeof(Sample), kWindows = (kBytes + 15) / 16;
  int offset[kWindows];
  alignas(32) int8_t shuffle[kWindows][3][32];
  constexpr HalfSplit() : offset(), shuffle() {
    for (int k = 0; k < kWindows; ++k) offset[k] = 16 * k < kBytes - 16 ? 16 * k : kBytes - 16;
    for (int k = 0; k < kWindows; ++k)
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 32; ++i) {
          const int q = i % 2, b = (3 * ((i % 16) / 2) + c) * static_cast<int>(sizeof(Sample)) + q;
          const bool here = q < static_cast<int>(sizeof(Sample)) && b >= offset[k] && b < offset[k] + 16 &&
                            (k == 0 || b >= offset[k - 1] + 16);
          shuffle[k][c][i] = static_cast<int8_t>(here ? b - offset[k] : -1);
        }
  }
};
template <typename Sample>
constexpr HalfSplit<Sample> kHalfSplit;

}   // namespace

namespace wide {

#define ZV_VECTOR __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
#define ZV_MEDIAN_FN ZV_VECTOR ZV_INLINE

inline uint64_t bytes_mask(int n) {
  return n >= 64 ? ~uint64_t{0} : n <= 0 ? 0 : (uint64_t{1} << n) - 1;
}

// What both lane widths share: the colours of K pixels into lanes and back, by byte permutes.
template <typename Lane, int K>
struct Lanes {
  using V = __m512i;
  static constexpr bool kInterleaves = false;
  static constexpr bool kWeavesPairs = false;
  ZV_MEDIAN_FN static void weave3_pair(const V*, const V*, const V*, uint16_t*) {}
  ZV_MEDIAN_FN static V load(const Lane* p) { return _mm512_loadu_si512(p); }
  ZV_MEDIAN_FN static void store(Lane* p, V v) { _mm512_storeu_si512(p, v); }
  ZV_MEDIAN_FN static V bit_or(V a, V b) { return _mm512_or_si512(a, b); }
  // Blue, green and red of the n <= K pixels at `px` (lanes past them zero).
  template <typename T>
  ZV_MEDIAN_FN static void split(const T* px, int n, V* colours) {
    constexpr auto& t = kPixelBytes<T, sizeof(Lane), K>;
    const auto* bytes = reinterpret_cast<const uint8_t*>(px);
    const int size = 3 * n * static_cast<int>(sizeof(T));
    V v[3];
    for (int k = 0; k < t.kVectors; ++k) v[k] = _mm512_maskz_loadu_epi8(bytes_mask(size - 64 * k), bytes + 64 * k);
    for (int c = 0; c < 3; ++c) {
      const V second = t.kVectors > 1 ? v[1] : v[0];
      colours[c] = _mm512_maskz_permutex2var_epi8(t.split_keep[c], v[0], _mm512_load_si512(t.split[c]), second);
      if constexpr (t.kVectors > 2)
        colours[c] =
            _mm512_mask_permutexvar_epi8(colours[c], t.split_third[c], _mm512_load_si512(t.split_from_third[c]), v[2]);
    }
  }
  // K pixels at `px` from the lanes of colours 0, 1 and 2.
  template <typename T>
  ZV_MEDIAN_FN static void weave3(V c0, V c1, V c2, T* px) {
    const V colours[3] = {c0, c1, c2};
    weave(colours, px, K);
  }
  // The n <= K pixels at `px` from blue, green and red lanes (each within the sample's range).
  template <typename T>
  ZV_MEDIAN_FN static void weave(const V* colours, T* px, int n) {
    constexpr auto& t = kPixelBytes<T, sizeof(Lane), K>;
    auto* bytes = reinterpret_cast<uint8_t*>(px);
    const int size = 3 * n * static_cast<int>(sizeof(T));
    for (int k = 0; k < t.kVectors; ++k) {
      V v = _mm512_permutex2var_epi8(colours[0], _mm512_load_si512(t.weave[k]), colours[1]);
      v = _mm512_mask_permutexvar_epi8(v, t.weave_third[k], _mm512_load_si512(t.weave_from_third[k]), colours[2]);
      _mm512_mask_storeu_epi8(bytes + 64 * k, bytes_mask(size - 64 * k), v);
    }
  }
};

// 32 lanes of 16-bit words.
struct Words : Lanes<int16_t, 32> {
  using E = int16_t;
  using Mask = __mmask32;
  static constexpr int K = 32;
  static constexpr int kNever = 0x7FFF;
  ZV_MEDIAN_FN static int or_lanes(V v) {
    const __m256i a = _mm256_or_si256(_mm512_castsi512_si256(v), _mm512_extracti64x4_epi64(v, 1));
    const __m128i b = _mm_or_si128(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
    const __m128i c = _mm_or_si128(b, _mm_srli_si128(b, 8));
    const __m128i d = _mm_or_si128(c, _mm_srli_si128(c, 4));
    return (_mm_cvtsi128_si32(d) | (_mm_cvtsi128_si32(d) >> 16)) & 0xFFFF;
  }
  ZV_MEDIAN_FN static V set1(int v) { return _mm512_set1_epi16(static_cast<int16_t>(v)); }
  ZV_MEDIAN_FN static V add(V a, V b) { return _mm512_add_epi16(a, b); }
  ZV_MEDIAN_FN static V sub(V a, V b) { return _mm512_sub_epi16(a, b); }
  ZV_MEDIAN_FN static V min(V a, V b) { return _mm512_min_epi16(a, b); }
  ZV_MEDIAN_FN static V max(V a, V b) { return _mm512_max_epi16(a, b); }
  // a / 2, truncated towards zero.
  ZV_MEDIAN_FN static V half(V a) { return _mm512_srai_epi16(_mm512_add_epi16(a, _mm512_srli_epi16(a, 15)), 1); }
  // (a + b) / 2 rounded down, without forming a + b (which may not fit a word).
  ZV_MEDIAN_FN static V floor_mean(V a, V b) {
    return _mm512_add_epi16(_mm512_and_si512(a, b), _mm512_srai_epi16(_mm512_xor_si512(a, b), 1));
  }
  ZV_MEDIAN_FN static Mask inside(V x, V lo, V hi) {
    return _mm512_mask_cmpgt_epi16_mask(_mm512_cmpgt_epi16_mask(x, lo), hi, x);
  }
  ZV_MEDIAN_FN static V select(Mask m, V a, V b) { return _mm512_mask_blend_epi16(m, b, a); }
  ZV_MEDIAN_FN static V shift_down(V v, V fill) {
    return _mm512_permutex2var_epi16(v, _mm512_load_si512(kShift32.down), fill);
  }
  ZV_MEDIAN_FN static V shift_up(V v, V fill) {
    return _mm512_permutex2var_epi16(v, _mm512_load_si512(kShift32.up), fill);
  }
  // Exchanges the lanes j of `a` with (j & H) set and the lanes j - H of `b`.
  template <int H>
  ZV_MEDIAN_FN static void swap(V& a, V& b) {
    V x, y;
    if constexpr (H == 16) {
      x = _mm512_shuffle_i64x2(a, b, 0x44), y = _mm512_shuffle_i64x2(a, b, 0xEE);
    } else if constexpr (H == 8) {
      x = _mm512_mask_shuffle_i64x2(a, 0xCC, b, b, 0x80), y = _mm512_mask_shuffle_i64x2(b, 0x33, a, a, 0x31);
    } else if constexpr (H == 4) {
      x = _mm512_unpacklo_epi64(a, b), y = _mm512_unpackhi_epi64(a, b);
    } else if constexpr (H == 2) {
      x = _mm512_mask_shuffle_epi32(a, 0xAAAA, b, static_cast<_MM_PERM_ENUM>(0x80));
      y = _mm512_mask_shuffle_epi32(b, 0x5555, a, static_cast<_MM_PERM_ENUM>(0x31));
    } else {
      x = _mm512_mask_blend_epi16(0xAAAAAAAA, a, _mm512_slli_epi32(b, 16));
      y = _mm512_mask_blend_epi16(0xAAAAAAAA, _mm512_srli_epi32(a, 16), b);
    }
    a = x, b = y;
  }
};

// 16 lanes of 32-bit words.
struct Dwords : Lanes<int32_t, 16> {
  using E = int32_t;
  using Mask = __mmask16;
  static constexpr int K = 16;
  static constexpr int kNever = 0x7FFFFFFF;
  ZV_MEDIAN_FN static int or_lanes(V v) { return _mm512_reduce_or_epi32(v); }
  ZV_MEDIAN_FN static V set1(int v) { return _mm512_set1_epi32(v); }
  ZV_MEDIAN_FN static V add(V a, V b) { return _mm512_add_epi32(a, b); }
  ZV_MEDIAN_FN static V sub(V a, V b) { return _mm512_sub_epi32(a, b); }
  ZV_MEDIAN_FN static V min(V a, V b) { return _mm512_min_epi32(a, b); }
  ZV_MEDIAN_FN static V max(V a, V b) { return _mm512_max_epi32(a, b); }
  ZV_MEDIAN_FN static V half(V a) { return _mm512_srai_epi32(_mm512_add_epi32(a, _mm512_srli_epi32(a, 31)), 1); }
  ZV_MEDIAN_FN static V floor_mean(V a, V b) { return _mm512_srai_epi32(_mm512_add_epi32(a, b), 1); }
  ZV_MEDIAN_FN static Mask inside(V x, V lo, V hi) {
    return _mm512_mask_cmpgt_epi32_mask(_mm512_cmpgt_epi32_mask(x, lo), hi, x);
  }
  ZV_MEDIAN_FN static V select(Mask m, V a, V b) { return _mm512_mask_blend_epi32(m, b, a); }
  ZV_MEDIAN_FN static V shift_down(V v, V fill) { return _mm512_alignr_epi32(v, fill, 15); }
  ZV_MEDIAN_FN static V shift_up(V v, V fill) { return _mm512_alignr_epi32(fill, v, 1); }
  template <int H>
  ZV_MEDIAN_FN static void swap(V& a, V& b) {
    V x, y;
    if constexpr (H == 8) {
      x = _mm512_shuffle_i64x2(a, b, 0x44), y = _mm512_shuffle_i64x2(a, b, 0xEE);
    } else if constexpr (H == 4) {
      x = _mm512_mask_shuffle_i64x2(a, 0xCC, b, b, 0x80), y = _mm512_mask_shuffle_i64x2(b, 0x33, a, a, 0x31);
    } else if constexpr (H == 2) {
      x = _mm512_unpacklo_epi64(a, b), y = _mm512_unpackhi_epi64(a, b);
    } else {
      x = _mm512_mask_shuffle_epi32(a, 0xAAAA, b, static_cast<_MM_PERM_ENUM>(0x80));
      y = _mm512_mask_shuffle_epi32(b, 0x5555, a, static_cast<_MM_PERM_ENUM>(0x31));
    }
    a = x, b = y;
  }
};

#include "driver/core/pipeline/fast_paths_median.inc"

template <typename T>
struct WideFeed final : FastMedianFeed<T> {
  Feed<Words, Dwords, T> f;
  WideFeed(int w, int h, T* image, int max, bool words) : f(w, h, max, image, words) {}
  ZV_VECTOR void advance(int ready) override { f.advance(ready); }
  bool takes_planes() override { return f.takes_planes(); }
  void row_planes(int y, int16_t* planes[3]) override { f.row_planes(y, planes); }
  bool takes_dword_planes() override { return f.takes_dword_planes(); }
  void row_dword_planes(int y, int32_t* planes[3]) override { f.row_dword_planes(y, planes); }
  void end_planes() override { f.end_planes(); }
  int final_rows() override { return f.final_rows(); }
};

#undef ZV_MEDIAN_FN
#undef ZV_VECTOR

}   // namespace wide

namespace narrow {

#define ZV_AVX2 __attribute__((target("avx2")))
#define ZV_MEDIAN_FN ZV_AVX2 ZV_INLINE

// Lanes in 256 bits; masks are vectors of all-ones lanes.
template <typename Lane>
struct Avx2Lanes {
  using V = __m256i;
  using Mask = __m256i;
  static constexpr int K = 32 / sizeof(Lane);
  static constexpr bool kInterleaves = true;
  // The lanes of the low and of the high halves of each 128 bits of `a` and `b`, alternating.
  ZV_MEDIAN_FN static void interleave(V a, V b, V* out) {
    if constexpr (sizeof(Lane) == 2) {
      out[0] = _mm256_unpacklo_epi16(a, b), out[1] = _mm256_unpackhi_epi16(a, b);
    } else {
      out[0] = _mm256_unpacklo_epi32(a, b), out[1] = _mm256_unpackhi_epi32(a, b);
    }
  }
  ZV_MEDIAN_FN static V load(const Lane* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  ZV_MEDIAN_FN static void store(Lane* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  ZV_MEDIAN_FN static V bit_or(V a, V b) { return _mm256_or_si256(a, b); }
  ZV_MEDIAN_FN static V table(const int8_t* p) { return _mm256_load_si256(reinterpret_cast<const V*>(p)); }
  ZV_MEDIAN_FN static int or_lanes(V v) {
    const __m128i b = _mm_or_si128(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    const __m128i c = _mm_or_si128(b, _mm_srli_si128(b, 8));
    const int d = _mm_cvtsi128_si32(_mm_or_si128(c, _mm_srli_si128(c, 4)));
    return sizeof(Lane) == 2 ? (d | d >> 16) & 0xFFFF : d;
  }
  // Blue, green and red of the n <= K pixels at `px` (lanes past them zero): every 16-byte chunk of
  // pixels, in both halves, through one byte shuffle per colour.
  template <typename T>
  ZV_MEDIAN_FN static void split(const T* px, int n, V* colours) {
    if constexpr (sizeof(Lane) == 2) {
      // Sixteen pixels: each half's bytes in 16-byte windows, and each colour from one shuffle of
      // each window.
      if (n == K) {
        constexpr auto& t = kHalfSplit<T>;
        const auto* bytes = reinterpret_cast<const uint8_t*>(px);
        for (int c = 0; c < 3; ++c) colours[c] = _mm256_setzero_si256();
#pragma GCC unroll 3
        for (int k = 0; k < t.kWindows; ++k) {
          const V window = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(bytes + t.kBytes + t.offset[k]),
                                               reinterpret_cast<const __m128i*>(bytes + t.offset[k]));
#pragma GCC unroll 3
          for (int c = 0; c < 3; ++c)
            colours[c] = _mm256_or_si256(colours[c], _mm256_shuffle_epi8(window, table(t.shuffle[k][c])));
        }
        return;
      }
    }
    constexpr auto& t = kChunks<T, sizeof(Lane), K>;
    alignas(16) uint8_t tail[t.kChunks * 16] = {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(px);
    if (n < K || t.kPixels % 16) bytes = static_cast<const uint8_t*>(std::memcpy(tail, bytes, 3 * n * sizeof(T)));
    for (int c = 0; c < 3; ++c) colours[c] = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (int k = 0; k < t.kChunks; ++k) {
      const V chunk = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k)));
#pragma GCC unroll 3
      for (int c = 0; c < 3; ++c)
        if (t.split_used[c][k])
          colours[c] = _mm256_or_si256(
              colours[c], _mm256_shuffle_epi8(chunk, _mm256_load_si256(reinterpret_cast<const V*>(t.split[c][k]))));
    }
  }
  // K pixels at `px` from the lanes of colours 0, 1 and 2. Sixteen pixels of words: each colour's
  // eight words of a 128-bit half put in one shuffle where the three chunks of the half's pixels
  // want them (the places one chunk takes from a colour are free in the others), each chunk then
  // two blends of the three.
  template <typename T>
  ZV_MEDIAN_FN static void weave3(V c0, V c1, V c2, T* px) {
    if constexpr (sizeof(T) == 2 && sizeof(Lane) == 2) {
      weave_words(c0, c1, c2, px);
    } else {
      const V colours[3] = {c0, c1, c2};
      weave(colours, px, K);
    }
  }
  // 2 K pixels of words at `px` from two vectors of 32-bit lanes of each colour (K pixels each),
  // narrowed to sixteen words a colour and woven as words are.
  static constexpr bool kWeavesPairs = sizeof(Lane) == 4;
  ZV_MEDIAN_FN static void weave3_pair(const V* c0, const V* c1, const V* c2, uint16_t* px) {
    weave_words(narrow_pair(c0), narrow_pair(c1), narrow_pair(c2), px);
  }
  // Two vectors of 32-bit lanes (0 .. 65535) as one of words, in order.
  ZV_MEDIAN_FN static V narrow_pair(const V* c) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(c[0], c[1]), 0xD8);
  }
  // Sixteen pixels of words from sixteen words of each colour.
  ZV_MEDIAN_FN static void weave_words(V c0, V c1, V c2, uint16_t* px) {
    {
      const V a = _mm256_shuffle_epi8(c0, table(kWordPlaces.shuffle[0]));
      const V b = _mm256_shuffle_epi8(c1, table(kWordPlaces.shuffle[1]));
      const V c = _mm256_shuffle_epi8(c2, table(kWordPlaces.shuffle[2]));
      // Chunk k takes colour c at the words j with (j + 2 k) % 3 == c (see WordPlaces).
      const V first = _mm256_blend_epi16(_mm256_blend_epi16(a, b, 0x92), c, 0x24);
      const V second = _mm256_blend_epi16(_mm256_blend_epi16(a, b, 0x24), c, 0x49);
      const V third = _mm256_blend_epi16(_mm256_blend_epi16(a, b, 0x49), c, 0x92);
      _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(px + 24), reinterpret_cast<__m128i*>(px), first);
      _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(px + 32), reinterpret_cast<__m128i*>(px + 8), second);
      _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(px + 40), reinterpret_cast<__m128i*>(px + 16), third);
    }
  }
  // The n <= K pixels at `px` from blue, green and red lanes (each within the sample's range): the
  // lanes narrowed to samples, then every 16-byte chunk of pixels from one shuffle per colour and half.
  template <typename T>
  ZV_MEDIAN_FN static void weave(const V* colours, T* px, int n) {
    if constexpr (sizeof(T) == 1 && sizeof(Lane) == 2) {
      // Sixteen pixels of bytes: colours 0 and 1 packed into one vector, colour 2 into another,
      // then each 128-bit half's eight pixels from two shuffles of each.
      if (n == K) {
        const V c01 = _mm256_packus_epi16(colours[0], colours[1]), c2 = _mm256_packus_epi16(colours[2], colours[2]);
        const V first = _mm256_or_si256(_mm256_shuffle_epi8(c01, table(kByteWeave.first01)),
                                        _mm256_shuffle_epi8(c2, table(kByteWeave.first2)));
        const V rest = _mm256_or_si256(_mm256_shuffle_epi8(c01, table(kByteWeave.rest01)),
                                       _mm256_shuffle_epi8(c2, table(kByteWeave.rest2)));
        auto* bytes = reinterpret_cast<uint8_t*>(px);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm256_castsi256_si128(first));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + 16), _mm256_castsi256_si128(rest));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 24), _mm256_extracti128_si256(first, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + 40), _mm256_extracti128_si256(rest, 1));
        return;
      }
    } else if constexpr (sizeof(T) == 2 && sizeof(Lane) == 2) {
      if (n == K) {
        weave3(colours[0], colours[1], colours[2], px);
        return;
      }
    }
    constexpr auto& t = kChunks<T, sizeof(Lane), K>;
    __m128i half[3][2];
    for (int c = 0; c < 3; ++c) {
      const __m128i lo = _mm256_castsi256_si128(colours[c]), hi = _mm256_extracti128_si256(colours[c], 1);
      if constexpr (sizeof(Lane) == sizeof(T)) {
        half[c][0] = lo, half[c][1] = hi;
      } else if constexpr (sizeof(Lane) == 2) {
        half[c][0] = _mm_packus_epi16(lo, hi);
      } else {
        half[c][0] = _mm_packus_epi32(lo, hi);
        if constexpr (sizeof(T) == 1) half[c][0] = _mm_packus_epi16(half[c][0], half[c][0]);
      }
    }
    // Part-filled chunks go through a buffer, as the pixels may end at the end of the image.
    const bool whole = n == K && t.kPixels % 16 == 0;
    alignas(16) uint8_t tail[t.kChunks * 16];
    auto* bytes = whole ? reinterpret_cast<uint8_t*>(px) : tail;
#pragma GCC unroll 8
    for (int k = 0; k < t.kChunks; ++k) {
      __m128i v = _mm_setzero_si128();
#pragma GCC unroll 3
      for (int c = 0; c < 3; ++c)
#pragma GCC unroll 2
        for (int h = 0; h < t.kHalves; ++h)
          if (t.weave_used[k][c][h])
            v = _mm_or_si128(
                v, _mm_shuffle_epi8(half[c][h], _mm_load_si128(reinterpret_cast<const __m128i*>(t.weave[k][c][h]))));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 16 * k), v);
    }
    if (!whole) std::memcpy(px, tail, 3 * n * sizeof(T));
  }
  ZV_MEDIAN_FN static V select(Mask m, V a, V b) {
    return _mm256_blendv_epi8(b, a, m);
  }
  // Lane K - 1 of `fill`, then the lanes of `v` but the last.
  ZV_MEDIAN_FN static V shift_down(V v, V fill) {
    return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(fill, v, 0x21), 16 - sizeof(Lane));
  }
  // The lanes of `v` but the first, then lane 0 of `fill`.
  ZV_MEDIAN_FN static V shift_up(V v, V fill) {
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, fill, 0x21), v, sizeof(Lane));
  }
  // The exchanges of 128-bit and 64-bit blocks and of 32-bit words, whatever the lane.
  template <int Bytes>
  ZV_MEDIAN_FN static void swap_bytes(V& a, V& b) {
    V x, y;
    if constexpr (Bytes == 16) {
      x = _mm256_permute2x128_si256(a, b, 0x20), y = _mm256_permute2x128_si256(a, b, 0x31);
    } else if constexpr (Bytes == 8) {
      x = _mm256_unpacklo_epi64(a, b), y = _mm256_unpackhi_epi64(a, b);
    } else if constexpr (Bytes == 4) {
      x = _mm256_blend_epi32(a, _mm256_slli_epi64(b, 32), 0xAA);
      y = _mm256_blend_epi32(_mm256_srli_epi64(a, 32), b, 0xAA);
    } else {
      x = _mm256_blend_epi16(a, _mm256_slli_epi32(b, 16), 0xAA);
      y = _mm256_blend_epi16(_mm256_srli_epi32(a, 16), b, 0xAA);
    }
    a = x, b = y;
  }
  template <int H>
  ZV_MEDIAN_FN static void swap(V& a, V& b) {
    swap_bytes<H* static_cast<int>(sizeof(Lane))>(a, b);
  }
};

// 16 lanes of 16-bit words.
struct Words : Avx2Lanes<int16_t> {
  using E = int16_t;
  static constexpr int kNever = 0x7FFF;
  ZV_MEDIAN_FN static V set1(int v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }
  ZV_MEDIAN_FN static V add(V a, V b) { return _mm256_add_epi16(a, b); }
  ZV_MEDIAN_FN static V sub(V a, V b) { return _mm256_sub_epi16(a, b); }
  ZV_MEDIAN_FN static V min(V a, V b) { return _mm256_min_epi16(a, b); }
  ZV_MEDIAN_FN static V max(V a, V b) { return _mm256_max_epi16(a, b); }
  ZV_MEDIAN_FN static V half(V a) { return _mm256_srai_epi16(_mm256_add_epi16(a, _mm256_srli_epi16(a, 15)), 1); }
  // (a + b) / 2 rounded down, without forming a + b (which may not fit a word).
  ZV_MEDIAN_FN static V floor_mean(V a, V b) {
    return _mm256_add_epi16(_mm256_and_si256(a, b), _mm256_srai_epi16(_mm256_xor_si256(a, b), 1));
  }
  ZV_MEDIAN_FN static Mask inside(V x, V lo, V hi) {
    return _mm256_and_si256(_mm256_cmpgt_epi16(x, lo), _mm256_cmpgt_epi16(hi, x));
  }
};

// 8 lanes of 32-bit words.
struct Dwords : Avx2Lanes<int32_t> {
  using E = int32_t;
  static constexpr int kNever = 0x7FFFFFFF;
  ZV_MEDIAN_FN static V set1(int v) { return _mm256_set1_epi32(v); }
  ZV_MEDIAN_FN static V add(V a, V b) { return _mm256_add_epi32(a, b); }
  ZV_MEDIAN_FN static V sub(V a, V b) { return _mm256_sub_epi32(a, b); }
  ZV_MEDIAN_FN static V min(V a, V b) { return _mm256_min_epi32(a, b); }
  ZV_MEDIAN_FN static V max(V a, V b) { return _mm256_max_epi32(a, b); }
  ZV_MEDIAN_FN static V half(V a) { return _mm256_srai_epi32(_mm256_add_epi32(a, _mm256_srli_epi32(a, 31)), 1); }
  ZV_MEDIAN_FN static V floor_mean(V a, V b) { return _mm256_srai_epi32(_mm256_add_epi32(a, b), 1); }
  ZV_MEDIAN_FN static Mask inside(V x, V lo, V hi) {
    return _mm256_and_si256(_mm256_cmpgt_epi32(x, lo), _mm256_cmpgt_epi32(hi, x));
  }
};

#include "driver/core/pipeline/fast_paths_median.inc"

template <typename T>
struct NarrowFeed final : FastMedianFeed<T> {
  Feed<Words, Dwords, T> f;
  NarrowFeed(int w, int h, T* image, int max, bool words) : f(w, h, max, image, words) {}
  ZV_AVX2 void advance(int ready) override { f.advance(ready); }
  bool takes_planes() override { return f.takes_planes(); }
  void row_planes(int y, int16_t* planes[3]) override { f.row_planes(y, planes); }
  bool takes_dword_planes() override { return f.takes_dword_planes(); }
  void row_dword_planes(int y, int32_t* planes[3]) override { f.row_dword_planes(y, planes); }
  void end_planes() override { f.end_planes(); }
  int final_rows() override { return f.final_rows(); }
};

#undef ZV_MEDIAN_FN
#undef ZV_AVX2

}   // namespace narrow

template <typename T>
std::unique_ptr<FastMedianFeed<T>> fast_median_feed(int w, int h, T* image, int max) {
  const FastForm form = fast_form();
  if (form == FastForm::kPlain || w < 5 || h < 5) return nullptr;
  const bool words = (sizeof(T) == 1 || max <= kWordLimit) && w <= kWordWidth;
  if (form == FastForm::kAvx512) return std::make_unique<wide::WideFeed<T>>(w, h, image, max, words);
  return std::make_unique<narrow::NarrowFeed<T>>(w, h, image, max, words);
}
template std::unique_ptr<FastMedianFeed<uint8_t>> fast_median_feed(int, int, uint8_t*, int);
template std::unique_ptr<FastMedianFeed<uint16_t>> fast_median_feed(int, int, uint16_t*, int);

template <typename T>
bool fast_median_refine(int w, int h, T* image, int max) {
  const auto feed = fast_median_feed(w, h, image, max);
  if (!feed) return false;
  feed->advance(h);
  return true;
}
template bool fast_median_refine(int, int, uint8_t*, int);
template bool fast_median_refine(int, int, uint16_t*, int);

}   // namespace zv::pipeline
