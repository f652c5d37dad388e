// Vector forms of the homogeneity method's first six steps: directional candidates, YCbCr forms,
// thresholds, homogeneity counts, their 3 x 3 sums and the choice of candidate. Two bodies, each
// over the 512-bit and the 256-bit registers: fast_paths_homog_words.inc in 16-bit lanes (raw
// samples below 4096, no work images), fast_paths_homog.inc in 32-bit lanes (16-bit frames with
// larger samples, and the work images). The
// exact YCbCr runs in doubles with the plain code's order of operations; each product passes
// through an empty asm statement so the compiler cannot fuse it with the following addition (a
// fused multiply-add rounds once and would change truncated results). Single-precision sums come
// first, the doubles only where those leave the truncation open: for bytes settled in fixed point,
// for 16-bit samples up to 4095 through their floors, the greys of either from tables.
#include "driver/core/pipeline/fast_paths.h"

// The compiler's vector headers build their "undefined" registers from themselves, which it then
// reports as (maybe) uninitialised once they are inlined here.
#if !defined(__clang__)   // a warning of GCC's only
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <vector>

#include "driver/core/pipeline/bayer.h"
#include "driver/core/pipeline/imgproc.h"
#include "driver/core/pipeline/imgproc_internal.h"
#include "driver/core/pipeline/stream_copy_avx2.h"

#define ZV_512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
#define ZV_256 __attribute__((target("avx2")))
#define ZV_256F __attribute__((target("avx2,fma")))
#define ZV_INLINE __attribute__((always_inline)) inline

namespace zv::pipeline {
namespace {

// The YCbCr coefficients in the order the plain code multiplies them.
constexpr double kY[3] = {0.2567882352941176, 0.5041294117647058, 0.09790588235294118};     // r, g, b
constexpr double kCb[3] = {0.4392156862745098, 0.2909921568627451, 0.1482235294117647};     // b, -g, -r
constexpr double kCr[3] = {0.4392156862745098, 0.36778823529411764, 0.07142745098039215};   // r, -g, -b

// Output word j of a weave of three planes of n samples into blue, green, red order: sample j / 3
// of plane j % 3, with planes placed `plane_step` apart in the permute's sources.
constexpr int weave_source(int j, int plane_step) {
  return (j % 3) * plane_step + j / 3;
}

// Settling a single-precision YCbCr sum v (|v| < 512) on whole numbers in integer lanes: v plus
// 1.5 x 2^10 lies within 1024 .. 2048, where a float's last place is 2^-13, so its bit pattern less
// that of the constant is round(8192 v): the top bits give the floor, the low thirteen the fraction
// f. With f at least `edge` units from a whole number, v (within half a unit of f) lies farther
// than the margin from one, and the double-precision sum has the same floor (sums below 0 are
// limited to 0 either way).
constexpr float kFixed = 1536.0f;
constexpr int kFixedBits = 0x44c00000;   // the bit pattern of kFixed; its low 13 bits are 0
inline int settle_limit(float margin) {
  const int edge = static_cast<int>(8192.0 * margin + 0.5) + 1;
  return 4096 - edge;
}

struct L512 {
  using V = __m512i;
  using M = __mmask16;
  using D = __m512d;
  static constexpr int N = 16;

  static ZV_512 ZV_INLINE V load(const uint8_t* p) {
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static ZV_512 ZV_INLINE V load(const uint16_t* p) {
    return _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
  static ZV_512 ZV_INLINE V load(const int32_t* p) { return _mm512_loadu_si512(p); }
  static ZV_512 ZV_INLINE void store(int32_t* p, V v) { _mm512_storeu_si512(p, v); }
  // A copy that writes past the cache (the stores are ordered by `fence`).
  static ZV_512 ZV_INLINE void stream(void* dst, const void* src, size_t bytes) {
    auto* d = static_cast<char*>(dst);
    const auto* s = static_cast<const char*>(src);
    const size_t head = std::min(bytes, (64 - reinterpret_cast<uintptr_t>(d) % 64) % 64);
    std::memcpy(d, s, head);
    d += head, s += head, bytes -= head;
    for (; bytes >= 64; d += 64, s += 64, bytes -= 64)
      _mm512_stream_si512(reinterpret_cast<__m512i*>(d), _mm512_loadu_si512(s));
    std::memcpy(d, s, bytes);
  }
  static ZV_512 ZV_INLINE void fence() { _mm_sfence(); }
  static ZV_512 ZV_INLINE V set1(int v) { return _mm512_set1_epi32(v); }
  static ZV_512 ZV_INLINE V iota() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
  static ZV_512 ZV_INLINE V add(V a, V b) { return _mm512_add_epi32(a, b); }
  static ZV_512 ZV_INLINE V sub(V a, V b) { return _mm512_sub_epi32(a, b); }
  static ZV_512 ZV_INLINE V mul(V a, V b) { return _mm512_mullo_epi32(a, b); }
  static ZV_512 ZV_INLINE V min(V a, V b) { return _mm512_min_epi32(a, b); }
  static ZV_512 ZV_INLINE V max(V a, V b) { return _mm512_max_epi32(a, b); }
  static ZV_512 ZV_INLINE V abs(V a) { return _mm512_abs_epi32(a); }
  static ZV_512 ZV_INLINE int lowest(V a) { return _mm512_reduce_min_epi32(a); }
  static ZV_512 ZV_INLINE int highest(V a) { return _mm512_reduce_max_epi32(a); }
  static ZV_512 ZV_INLINE V bits(V a, V b) { return _mm512_and_si512(a, b); }
  template <int K>
  static ZV_512 ZV_INLINE V sra(V a) {
    return _mm512_srai_epi32(a, K);
  }
  // Division by 2 and by 4 truncating towards zero, as the plain code's /.
  static ZV_512 ZV_INLINE V half(V a) { return _mm512_srai_epi32(_mm512_add_epi32(a, _mm512_srli_epi32(a, 31)), 1); }
  static ZV_512 ZV_INLINE V quarter(V a) {
    return _mm512_srai_epi32(_mm512_add_epi32(a, _mm512_srli_epi32(_mm512_srai_epi32(a, 31), 30)), 2);
  }
  static ZV_512 ZV_INLINE M eq(V a, V b) { return _mm512_cmpeq_epi32_mask(a, b); }
  static ZV_512 ZV_INLINE M le(V a, V b) { return _mm512_cmple_epi32_mask(a, b); }
  static ZV_512 ZV_INLINE M both(M a, M b) { return static_cast<M>(a & b); }
  static ZV_512 ZV_INLINE V select(M k, V yes, V no) { return _mm512_mask_blend_epi32(k, no, yes); }
  static ZV_512 ZV_INLINE M gt(V a, V b) { return _mm512_cmpgt_epi32_mask(a, b); }
  // v less 1 in the lanes of k.
  static ZV_512 ZV_INLINE V less_one_where(M k, V v) { return _mm512_mask_sub_epi32(v, k, v, _mm512_set1_epi32(1)); }
  // Two 16-bit values in one lane (lo in the low half), their difference half by half, and the
  // sum of the halves' squares (one multiply-add for both).
  static ZV_512 ZV_INLINE V pair(V lo, V hi) { return _mm512_or_si512(lo, _mm512_slli_epi32(hi, 16)); }
  static ZV_512 ZV_INLINE V pair_sub(V a, V b) { return _mm512_sub_epi16(a, b); }
  static ZV_512 ZV_INLINE V pair_norm(V a) { return _mm512_madd_epi16(a, a); }

  // Integer square roots. Below 2^24 the rounded float root never reaches the next whole number
  // (the root of k^2 - 1 lies farther below k than half a unit of its last place; every n was
  // checked): no steps needed. Up to 2 x 4095^2 (the chroma distances of samples below 4096) it is
  // never below the root and at most one above it (every n was checked): one step down makes it
  // exact (the roots stay below 2^15, so a lane's square is its norm as a pair).
  static ZV_512 ZV_INLINE V isqrt_small(V n) { return _mm512_cvttps_epi32(_mm512_sqrt_ps(_mm512_cvtepi32_ps(n))); }
  static ZV_512 ZV_INLINE V isqrt_medium(V n) {
    const V r = _mm512_cvttps_epi32(_mm512_sqrt_ps(_mm512_cvtepi32_ps(n)));
    return _mm512_mask_sub_epi32(r, _mm512_cmpgt_epi32_mask(pair_norm(r), n), r, set1(1));
  }
  // Beyond, up to 2 x 32767^2 (the distances of differences within 16 bits, below 2^31), the
  // same holds (every n was checked): one step down, the roots (below 46340) and their squares in
  // 32-bit lanes. The square of the root into `square`.
  static ZV_512 ZV_INLINE V isqrt_words(V n, V* square) {
    const V r = _mm512_cvttps_epi32(_mm512_sqrt_ps(_mm512_cvtepi32_ps(n)));
    const V rr = _mm512_mullo_epi32(r, r);
    const M above = _mm512_cmpgt_epi32_mask(rr, n);
    const V root = _mm512_mask_sub_epi32(r, above, r, set1(1));
    // (r - 1)^2 = r^2 - (r + (r - 1)).
    *square = _mm512_mask_sub_epi32(rr, above, rr, _mm512_add_epi32(r, root));
    return root;
  }

  // Squared chroma distances of samples above 32767 (up to 2 x 65535^2, past 32 bits), exact in
  // doubles: the lanes of a vector's lower and upper halves.
  struct Wide {
    D lo, hi;
  };
  static ZV_512 ZV_INLINE D square_sum(__m256i a, __m256i b) {
    const D x = _mm512_cvtepi32_pd(a), y = _mm512_cvtepi32_pd(b);
    return _mm512_add_pd(_mm512_mul_pd(x, x), _mm512_mul_pd(y, y));
  }
  // The distance between two pairs (Cb in the low half, Cr in the high half of each lane).
  static ZV_512 ZV_INLINE Wide wide_norm(V a, V b) {
    const V low = set1(0xffff);
    const V cb = sub(bits(a, low), bits(b, low)), cr = sub(_mm512_srli_epi32(a, 16), _mm512_srli_epi32(b, 16));
    return {square_sum(_mm512_castsi512_si256(cb), _mm512_castsi512_si256(cr)),
            square_sum(_mm512_extracti64x4_epi64(cb, 1), _mm512_extracti64x4_epi64(cr, 1))};
  }
  static ZV_512 ZV_INLINE Wide min(const Wide& a, const Wide& b) {
    return {_mm512_min_pd(a.lo, b.lo), _mm512_min_pd(a.hi, b.hi)};
  }
  static ZV_512 ZV_INLINE Wide max(const Wide& a, const Wide& b) {
    return {_mm512_max_pd(a.lo, b.lo), _mm512_max_pd(a.hi, b.hi)};
  }
  static ZV_512 ZV_INLINE M gt(const Wide& a, const Wide& b) {
    return static_cast<M>(_mm512_cmp_pd_mask(a.lo, b.lo, _CMP_GT_OQ) |
                          static_cast<unsigned>(_mm512_cmp_pd_mask(a.hi, b.hi, _CMP_GT_OQ)) << 8);
  }
  // The truncated root (below 2^17) and the square of a vector of whole numbers.
  static ZV_512 ZV_INLINE V root(const Wide& n) {
    const __m256i lo = _mm512_cvttpd_epi32(_mm512_sqrt_pd(n.lo)), hi = _mm512_cvttpd_epi32(_mm512_sqrt_pd(n.hi));
    return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
  }
  static ZV_512 ZV_INLINE Wide square(V r) {
    const D lo = _mm512_cvtepi32_pd(_mm512_castsi512_si256(r)),
            hi = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(r, 1));
    return {_mm512_mul_pd(lo, lo), _mm512_mul_pd(hi, hi)};
  }

  struct Coefficients {
    D y[3], cb[3], cr[3], y_offset, c_offset;
  };
  static ZV_512 ZV_INLINE Coefficients coefficients(int y_offset, int c_offset) {
    Coefficients c;
    for (int i = 0; i < 3; ++i)
      c.y[i] = _mm512_set1_pd(kY[i]), c.cb[i] = _mm512_set1_pd(kCb[i]), c.cr[i] = _mm512_set1_pd(kCr[i]);
    c.y_offset = _mm512_set1_pd(y_offset), c.c_offset = _mm512_set1_pd(c_offset);
    return c;
  }
  static ZV_512 ZV_INLINE D product(D a, D b) {
    D p = _mm512_mul_pd(a, b);
    asm("" : "+v"(p));
    return p;
  }
  static ZV_512 ZV_INLINE void ycbcr_half(const Coefficients& c, D r, D g, D b, __m256i out[3]) {
    const D yy = _mm512_add_pd(_mm512_add_pd(_mm512_add_pd(product(c.y[0], r), product(c.y[1], g)), product(c.y[2], b)),
                               c.y_offset);
    const D cb = _mm512_add_pd(
        _mm512_sub_pd(_mm512_sub_pd(product(c.cb[0], b), product(c.cb[1], g)), product(c.cb[2], r)), c.c_offset);
    const D cr = _mm512_add_pd(
        _mm512_sub_pd(_mm512_sub_pd(product(c.cr[0], r), product(c.cr[1], g)), product(c.cr[2], b)), c.c_offset);
    out[0] = _mm512_cvttpd_epi32(yy), out[1] = _mm512_cvttpd_epi32(cb), out[2] = _mm512_cvttpd_epi32(cr);
  }
  // Y, Cb, Cr truncated (not yet limited to 0..m).
  static ZV_512 ZV_INLINE void ycbcr(const Coefficients& c, V r, V g, V b, V out[3]) {
    __m256i lo[3], hi[3];
    ycbcr_half(c, _mm512_cvtepi32_pd(_mm512_castsi512_si256(r)), _mm512_cvtepi32_pd(_mm512_castsi512_si256(g)),
               _mm512_cvtepi32_pd(_mm512_castsi512_si256(b)), lo);
    ycbcr_half(c, _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(r, 1)),
               _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(g, 1)), _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(b, 1)),
               hi);
    // Written out channel by channel: a loop here is left rolled, the halves passing through the
    // stack (and each whole vector read back from two half stores).
    out[0] = _mm512_inserti64x4(_mm512_castsi256_si512(lo[0]), hi[0], 1);
    out[1] = _mm512_inserti64x4(_mm512_castsi256_si512(lo[1]), hi[1], 1);
    out[2] = _mm512_inserti64x4(_mm512_castsi256_si512(lo[2]), hi[2], 1);
  }

  // The same truncated Y, Cb, Cr from single-precision sums, when they are sure to be the same:
  // false when some lane's sum lies within `margin` of a whole number (see float_margin).
  struct FloatCoefficients {
    __m512 y[3], cb[3], cr[3], y_offset, c_offset;
    __m512i limit;
    // The offsets less the margin, and 1 less twice the margin (see L256::float_sums).
    __m512 y_low, c_low, settled;
  };
  static ZV_512 ZV_INLINE FloatCoefficients float_coefficients(int y_offset, int c_offset, float margin) {
    FloatCoefficients c;
    for (int i = 0; i < 3; ++i) {
      c.y[i] = _mm512_set1_ps(static_cast<float>(kY[i]));
      c.cb[i] = _mm512_set1_ps(static_cast<float>(kCb[i]));
      c.cr[i] = _mm512_set1_ps(static_cast<float>(kCr[i]));
    }
    c.y_offset = _mm512_set1_ps(static_cast<float>(y_offset));
    c.c_offset = _mm512_set1_ps(static_cast<float>(c_offset));
    c.limit = _mm512_set1_epi32(settle_limit(margin));
    c.y_low = _mm512_set1_ps(static_cast<float>(y_offset) - margin);
    c.c_low = _mm512_set1_ps(static_cast<float>(c_offset) - margin);
    c.settled = _mm512_set1_ps(1.0f - 2.0f * margin);
    return c;
  }
  // The floor of v into `out`, and how far its fraction lies from a half, in units of 2^-13.
  static ZV_512 ZV_INLINE V spread(__m512 v, V* out) {
    const V bits = _mm512_castps_si512(_mm512_add_ps(v, _mm512_set1_ps(kFixed)));
    *out = _mm512_sub_epi32(_mm512_srai_epi32(bits, 13), _mm512_set1_epi32(kFixedBits >> 13));
    return _mm512_abs_epi32(_mm512_sub_epi32(_mm512_and_si512(bits, _mm512_set1_epi32(8191)), _mm512_set1_epi32(4096)));
  }
  // The settled values into out, each channel's spread into `spreads` (see spread).
  static ZV_512 ZV_INLINE void ycbcr_sums(const FloatCoefficients& c, V r, V g, V b, V out[3], V spreads[3]) {
    __m512 s[3];
    fused_sums(c, r, g, b, c.y_offset, c.c_offset, s);
    spreads[0] = spread(s[0], &out[0]), spreads[1] = spread(s[1], &out[1]), spreads[2] = spread(s[2], &out[2]);
  }
  // Y, Cb and Cr in single precision with fused multiply-adds, from the offsets given.
  static ZV_512 ZV_INLINE void fused_sums(const FloatCoefficients& c, V r, V g, V b, __m512 y_offset, __m512 c_offset,
                                          __m512 s[3]) {
    const __m512 rf = _mm512_cvtepi32_ps(r), gf = _mm512_cvtepi32_ps(g), bf = _mm512_cvtepi32_ps(b);
    s[0] = _mm512_fmadd_ps(c.y[0], rf, _mm512_fmadd_ps(c.y[1], gf, _mm512_fmadd_ps(c.y[2], bf, y_offset)));
    s[1] = _mm512_fnmadd_ps(c.cb[2], rf, _mm512_fnmadd_ps(c.cb[1], gf, _mm512_fmadd_ps(c.cb[0], bf, c_offset)));
    s[2] = _mm512_fnmadd_ps(c.cr[2], bf, _mm512_fnmadd_ps(c.cr[1], gf, _mm512_fmadd_ps(c.cr[0], rf, c_offset)));
  }
  // Lanes whose greatest spread leaves them open.
  static ZV_512 ZV_INLINE M open_of(const FloatCoefficients& c, V most) {
    return _mm512_cmpgt_epi32_mask(most, c.limit);
  }
  static ZV_512 ZV_INLINE M ycbcr_open(const FloatCoefficients& c, V r, V g, V b, V out[3]) {
    V spreads[3];
    ycbcr_sums(c, r, g, b, out, spreads);
    return open_of(c, max(max(spreads[0], spreads[1]), spreads[2]));
  }
  // Samples up to 4095: the single-precision sums with fused multiply-adds and the offsets less
  // the margin, each settled on the whole number below it by its fraction (see L256::float_sums).
  using F = __m512;
  static constexpr bool kFused = true;
  static ZV_512 ZV_INLINE void float_sums(const FloatCoefficients& c, V r, V g, V b, F s[3]) {
    fused_sums(c, r, g, b, c.y_low, c.c_low, s);
  }
  // The floor of s into out; its fraction returned.
  // (Written out channel by channel: a loop here is left rolled, its values on the stack.)
  static ZV_512 ZV_INLINE __m512 settle_one(__m512 s, V* out) {
    const __m512 whole = _mm512_roundscale_ps(s, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    *out = _mm512_cvttps_epi32(whole);
    return _mm512_sub_ps(s, whole);
  }
  // The floors of sums formed by float_sums into out; the lanes some sum leaves open.
  static ZV_512 ZV_INLINE M settle_wide(const FloatCoefficients& c, const F s[3], V out[3]) {
    const __m512 y = settle_one(s[0], &out[0]), cb = settle_one(s[1], &out[1]), cr = settle_one(s[2], &out[2]);
    return _mm512_cmp_ps_mask(_mm512_max_ps(_mm512_max_ps(y, cb), cr), c.settled, _CMP_GE_OQ);
  }
  // Entry v of a table, in each lane.
  static ZV_512 ZV_INLINE V gather(const uint32_t* table, V v) { return _mm512_i32gather_epi32(v, table, 4); }
  static ZV_512 ZV_INLINE M either(M a, M b) { return static_cast<M>(a | b); }
  static ZV_512 ZV_INLINE V zero_where(M k, V v) { return _mm512_maskz_mov_epi32(static_cast<M>(~k), v); }
  static ZV_512 ZV_INLINE bool ycbcr_float(const FloatCoefficients& c, V r, V g, V b, V out[3]) {
    return ycbcr_open(c, r, g, b, out) == 0;
  }
  static ZV_512 ZV_INLINE bool none(M k) { return k == 0; }
  // Whether every lane of a is one of b.
  static ZV_512 ZV_INLINE bool within(M a, M b) { return (a & ~b) == 0; }
  // The lanes of a not in b.
  static ZV_512 ZV_INLINE M outside(M a, M b) { return static_cast<M>(a & ~b); }
  static ZV_512 ZV_INLINE M grey(V r, V g, V b) {
    return static_cast<M>(_mm512_cmpeq_epi32_mask(r, g) & _mm512_cmpeq_epi32_mask(g, b));
  }
  // Bit v (0 .. 255) of a 256-bit table, in each lane.
  static ZV_512 ZV_INLINE V bit_of(const uint32_t* table, V v) {
    const V words = _mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(table)));
    const V word = _mm512_permutexvar_epi32(_mm512_srli_epi32(v, 5), words);
    return _mm512_and_si512(_mm512_srlv_epi32(word, _mm512_and_si512(v, _mm512_set1_epi32(31))), _mm512_set1_epi32(1));
  }

  // Three planes of sample values woven into 16 pixels of blue, green, red samples.
  static ZV_512 ZV_INLINE void store3(uint8_t* p, V b, V g, V r) {
    alignas(64) static constexpr auto kIndex = [] {
      struct {
        uint8_t v[64];
      } t{};
      for (int j = 0; j < 48; ++j) t.v[j] = static_cast<uint8_t>(weave_source(j, 16));
      return t;
    }();
    V planes = _mm512_castsi128_si512(_mm512_cvtepi32_epi8(b));
    planes = _mm512_inserti32x4(planes, _mm512_cvtepi32_epi8(g), 1);
    planes = _mm512_inserti32x4(planes, _mm512_cvtepi32_epi8(r), 2);
    const V woven = _mm512_permutexvar_epi8(_mm512_load_si512(kIndex.v), planes);
    _mm512_mask_storeu_epi8(p, (__mmask64{1} << 48) - 1, woven);
  }
  static ZV_512 ZV_INLINE void store3(uint16_t* p, V b, V g, V r) {
    alignas(64) static constexpr auto kIndex = [] {
      struct {
        uint16_t v[64];
      } t{};
      for (int j = 0; j < 48; ++j) t.v[j] = static_cast<uint16_t>(weave_source(j, 16));
      return t;
    }();
    const V bg = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi32_epi16(b)), _mm512_cvtepi32_epi16(g), 1);
    const V rr = _mm512_castsi256_si512(_mm512_cvtepi32_epi16(r));
    _mm512_storeu_si512(p, _mm512_permutex2var_epi16(bg, _mm512_load_si512(kIndex.v), rr));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32),
                        _mm512_castsi512_si256(_mm512_permutex2var_epi16(bg, _mm512_load_si512(kIndex.v + 32), rr)));
  }
};

struct L256 {
  using V = __m256i;
  using M = __m256i;   // all ones in the lanes that hold
  using D = __m256d;
  static constexpr int N = 8;

  static ZV_256 ZV_INLINE V load(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  }
  static ZV_256 ZV_INLINE V load(const uint16_t* p) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static ZV_256 ZV_INLINE V load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static ZV_256 ZV_INLINE void store(int32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  // A copy that writes past the cache (the stores are ordered by `fence`).
  static ZV_256 ZV_INLINE void stream(void* dst, const void* src, size_t bytes) { StreamCopy256(dst, src, bytes); }
  static ZV_256 ZV_INLINE void fence() { _mm_sfence(); }
  static ZV_256 ZV_INLINE V set1(int v) { return _mm256_set1_epi32(v); }
  static ZV_256 ZV_INLINE V iota() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
  static ZV_256 ZV_INLINE V add(V a, V b) { return _mm256_add_epi32(a, b); }
  static ZV_256 ZV_INLINE V sub(V a, V b) { return _mm256_sub_epi32(a, b); }
  static ZV_256 ZV_INLINE V mul(V a, V b) { return _mm256_mullo_epi32(a, b); }
  static ZV_256 ZV_INLINE V min(V a, V b) { return _mm256_min_epi32(a, b); }
  static ZV_256 ZV_INLINE V max(V a, V b) { return _mm256_max_epi32(a, b); }
  static ZV_256 ZV_INLINE V abs(V a) { return _mm256_abs_epi32(a); }
  static ZV_256 ZV_INLINE V bits(V a, V b) { return _mm256_and_si256(a, b); }
  template <int K>
  static ZV_256 ZV_INLINE V sra(V a) {
    return _mm256_srai_epi32(a, K);
  }
  static ZV_256 ZV_INLINE int lowest(V a) {
    __m128i v = _mm_min_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
    v = _mm_min_epi32(v, _mm_shuffle_epi32(v, 0x4e));
    return _mm_cvtsi128_si32(_mm_min_epi32(v, _mm_shuffle_epi32(v, 0xb1)));
  }
  static ZV_256 ZV_INLINE int highest(V a) {
    __m128i v = _mm_max_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
    v = _mm_max_epi32(v, _mm_shuffle_epi32(v, 0x4e));
    return _mm_cvtsi128_si32(_mm_max_epi32(v, _mm_shuffle_epi32(v, 0xb1)));
  }
  static ZV_256 ZV_INLINE V half(V a) { return _mm256_srai_epi32(_mm256_add_epi32(a, _mm256_srli_epi32(a, 31)), 1); }
  static ZV_256 ZV_INLINE V quarter(V a) {
    return _mm256_srai_epi32(_mm256_add_epi32(a, _mm256_srli_epi32(_mm256_srai_epi32(a, 31), 30)), 2);
  }
  static ZV_256 ZV_INLINE M eq(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
  static ZV_256 ZV_INLINE M le(V a, V b) { return _mm256_xor_si256(_mm256_cmpgt_epi32(a, b), _mm256_set1_epi32(-1)); }
  static ZV_256 ZV_INLINE M both(M a, M b) { return _mm256_and_si256(a, b); }
  static ZV_256 ZV_INLINE V select(M k, V yes, V no) { return _mm256_blendv_epi8(no, yes, k); }
  static ZV_256 ZV_INLINE M gt(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
  static ZV_256 ZV_INLINE V less_one_where(M k, V v) { return _mm256_add_epi32(v, k); }
  static ZV_256 ZV_INLINE V pair(V lo, V hi) { return _mm256_or_si256(lo, _mm256_slli_epi32(hi, 16)); }
  static ZV_256 ZV_INLINE V pair_sub(V a, V b) { return _mm256_sub_epi16(a, b); }
  static ZV_256 ZV_INLINE V pair_norm(V a) { return _mm256_madd_epi16(a, a); }

  static ZV_256 ZV_INLINE V isqrt_small(V n) { return _mm256_cvttps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps(n))); }
  static ZV_256 ZV_INLINE V isqrt_medium(V n) {
    const V r = _mm256_cvttps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps(n)));
    return _mm256_add_epi32(r, _mm256_cmpgt_epi32(pair_norm(r), n));
  }
  static ZV_256 ZV_INLINE V isqrt_words(V n, V* square) {
    const V r = _mm256_cvttps_epi32(_mm256_sqrt_ps(_mm256_cvtepi32_ps(n)));
    const V rr = _mm256_mullo_epi32(r, r);
    const V above = _mm256_cmpgt_epi32(rr, n);   // -1 where one above
    const V root = _mm256_add_epi32(r, above);
    *square = _mm256_sub_epi32(rr, _mm256_and_si256(above, _mm256_add_epi32(r, root)));
    return root;
  }

  struct Wide {
    D lo, hi;
  };
  static ZV_256 ZV_INLINE D square_sum(__m128i a, __m128i b) {
    const D x = _mm256_cvtepi32_pd(a), y = _mm256_cvtepi32_pd(b);
    return _mm256_add_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y));
  }
  static ZV_256 ZV_INLINE Wide wide_norm(V a, V b) {
    const V low = set1(0xffff);
    const V cb = sub(bits(a, low), bits(b, low)), cr = sub(_mm256_srli_epi32(a, 16), _mm256_srli_epi32(b, 16));
    return {square_sum(_mm256_castsi256_si128(cb), _mm256_castsi256_si128(cr)),
            square_sum(_mm256_extracti128_si256(cb, 1), _mm256_extracti128_si256(cr, 1))};
  }
  static ZV_256 ZV_INLINE Wide min(const Wide& a, const Wide& b) {
    return {_mm256_min_pd(a.lo, b.lo), _mm256_min_pd(a.hi, b.hi)};
  }
  static ZV_256 ZV_INLINE Wide max(const Wide& a, const Wide& b) {
    return {_mm256_max_pd(a.lo, b.lo), _mm256_max_pd(a.hi, b.hi)};
  }
  // The comparisons' 64-bit lanes narrowed to the 32-bit lanes they stand for.
  static ZV_256 ZV_INLINE M gt(const Wide& a, const Wide& b) {
    const __m256i even = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    const V lo = _mm256_permutevar8x32_epi32(_mm256_castpd_si256(_mm256_cmp_pd(a.lo, b.lo, _CMP_GT_OQ)), even);
    const V hi = _mm256_permutevar8x32_epi32(_mm256_castpd_si256(_mm256_cmp_pd(a.hi, b.hi, _CMP_GT_OQ)), even);
    return _mm256_permute2x128_si256(lo, hi, 0x20);
  }
  static ZV_256 ZV_INLINE V root(const Wide& n) {
    return _mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_sqrt_pd(n.hi)), _mm256_cvttpd_epi32(_mm256_sqrt_pd(n.lo)));
  }
  static ZV_256 ZV_INLINE Wide square(V r) {
    const D lo = _mm256_cvtepi32_pd(_mm256_castsi256_si128(r)), hi = _mm256_cvtepi32_pd(_mm256_extracti128_si256(r, 1));
    return {_mm256_mul_pd(lo, lo), _mm256_mul_pd(hi, hi)};
  }

  struct Coefficients {
    D y[3], cb[3], cr[3], y_offset, c_offset;
  };
  static ZV_256 ZV_INLINE Coefficients coefficients(int y_offset, int c_offset) {
    Coefficients c;
    for (int i = 0; i < 3; ++i)
      c.y[i] = _mm256_set1_pd(kY[i]), c.cb[i] = _mm256_set1_pd(kCb[i]), c.cr[i] = _mm256_set1_pd(kCr[i]);
    c.y_offset = _mm256_set1_pd(y_offset), c.c_offset = _mm256_set1_pd(c_offset);
    return c;
  }
  static ZV_256 ZV_INLINE D product(D a, D b) {
    D p = _mm256_mul_pd(a, b);
    asm("" : "+x"(p));
    return p;
  }
  static ZV_256 ZV_INLINE void ycbcr_half(const Coefficients& c, D r, D g, D b, __m128i out[3]) {
    const D yy = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(product(c.y[0], r), product(c.y[1], g)), product(c.y[2], b)),
                               c.y_offset);
    const D cb = _mm256_add_pd(
        _mm256_sub_pd(_mm256_sub_pd(product(c.cb[0], b), product(c.cb[1], g)), product(c.cb[2], r)), c.c_offset);
    const D cr = _mm256_add_pd(
        _mm256_sub_pd(_mm256_sub_pd(product(c.cr[0], r), product(c.cr[1], g)), product(c.cr[2], b)), c.c_offset);
    out[0] = _mm256_cvttpd_epi32(yy), out[1] = _mm256_cvttpd_epi32(cb), out[2] = _mm256_cvttpd_epi32(cr);
  }
  static ZV_256 ZV_INLINE void ycbcr(const Coefficients& c, V r, V g, V b, V out[3]) {
    __m128i lo[3], hi[3];
    ycbcr_half(c, _mm256_cvtepi32_pd(_mm256_castsi256_si128(r)), _mm256_cvtepi32_pd(_mm256_castsi256_si128(g)),
               _mm256_cvtepi32_pd(_mm256_castsi256_si128(b)), lo);
    ycbcr_half(c, _mm256_cvtepi32_pd(_mm256_extracti128_si256(r, 1)),
               _mm256_cvtepi32_pd(_mm256_extracti128_si256(g, 1)), _mm256_cvtepi32_pd(_mm256_extracti128_si256(b, 1)),
               hi);
    // Written out channel by channel (see L512::ycbcr).
    out[0] = _mm256_set_m128i(hi[0], lo[0]);
    out[1] = _mm256_set_m128i(hi[1], lo[1]);
    out[2] = _mm256_set_m128i(hi[2], lo[2]);
  }

  struct FloatCoefficients {
    __m256 y[3], cb[3], cr[3], y_offset, c_offset;
    __m256i limit;
    // The offsets less the margin, and 1 less twice the margin (see settle_wide).
    __m256 y_low, c_low, settled;
  };
  static ZV_256 ZV_INLINE FloatCoefficients float_coefficients(int y_offset, int c_offset, float margin) {
    FloatCoefficients c;
    for (int i = 0; i < 3; ++i) {
      c.y[i] = _mm256_set1_ps(static_cast<float>(kY[i]));
      c.cb[i] = _mm256_set1_ps(static_cast<float>(kCb[i]));
      c.cr[i] = _mm256_set1_ps(static_cast<float>(kCr[i]));
    }
    c.y_offset = _mm256_set1_ps(static_cast<float>(y_offset));
    c.c_offset = _mm256_set1_ps(static_cast<float>(c_offset));
    c.limit = _mm256_set1_epi32(settle_limit(margin));
    c.y_low = _mm256_set1_ps(static_cast<float>(y_offset) - margin);
    c.c_low = _mm256_set1_ps(static_cast<float>(c_offset) - margin);
    c.settled = _mm256_set1_ps(1.0f - 2.0f * margin);
    return c;
  }
  static ZV_256 ZV_INLINE V spread(__m256 v, V* out) {
    const V bits = _mm256_castps_si256(_mm256_add_ps(v, _mm256_set1_ps(kFixed)));
    *out = _mm256_sub_epi32(_mm256_srai_epi32(bits, 13), _mm256_set1_epi32(kFixedBits >> 13));
    return _mm256_abs_epi32(_mm256_sub_epi32(_mm256_and_si256(bits, _mm256_set1_epi32(8191)), _mm256_set1_epi32(4096)));
  }
  static ZV_256 ZV_INLINE void spreads_of(__m256 yy, __m256 cb, __m256 cr, V out[3], V spreads[3]) {
    spreads[0] = spread(yy, &out[0]), spreads[1] = spread(cb, &out[1]), spreads[2] = spread(cr, &out[2]);
  }
  static ZV_256 ZV_INLINE M open_of(const FloatCoefficients& c, V most) { return _mm256_cmpgt_epi32(most, c.limit); }
  static ZV_256 ZV_INLINE M either(M a, M b) { return _mm256_or_si256(a, b); }
  static ZV_256 ZV_INLINE V zero_where(M k, V v) { return _mm256_andnot_si256(k, v); }
  static ZV_256 ZV_INLINE bool none(M k) { return _mm256_testz_si256(k, k); }
  static ZV_256 ZV_INLINE bool within(M a, M b) { return _mm256_testc_si256(b, a); }
  static ZV_256 ZV_INLINE M outside(M a, M b) { return _mm256_andnot_si256(b, a); }
  static ZV_256 ZV_INLINE M grey(V r, V g, V b) {
    return _mm256_and_si256(_mm256_cmpeq_epi32(r, g), _mm256_cmpeq_epi32(g, b));
  }
  static ZV_256 ZV_INLINE V bit_of(const uint32_t* table, V v) {
    const V word = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(table)),
                                               _mm256_srli_epi32(v, 5));
    return _mm256_and_si256(_mm256_srlv_epi32(word, _mm256_and_si256(v, _mm256_set1_epi32(31))), _mm256_set1_epi32(1));
  }
  // a x + off + (or -) (b y + c z), with separate products and sums (this form has no fused
  // multiply-add).
  static ZV_256 ZV_INLINE __m256 sum3(__m256 a, __m256 x, __m256 b, __m256 y, __m256 c, __m256 z, __m256 off,
                                      bool minus) {
    const __m256 first = _mm256_add_ps(_mm256_mul_ps(a, x), off);
    return minus ? _mm256_sub_ps(_mm256_sub_ps(first, _mm256_mul_ps(b, y)), _mm256_mul_ps(c, z))
                 : _mm256_add_ps(_mm256_add_ps(first, _mm256_mul_ps(b, y)), _mm256_mul_ps(c, z));
  }
  static ZV_256 ZV_INLINE void ycbcr_sums(const FloatCoefficients& c, V r, V g, V b, V out[3], V spreads[3]) {
    const __m256 rf = _mm256_cvtepi32_ps(r), gf = _mm256_cvtepi32_ps(g), bf = _mm256_cvtepi32_ps(b);
    const __m256 yy = sum3(c.y[0], rf, c.y[1], gf, c.y[2], bf, c.y_offset, false);
    const __m256 cb = sum3(c.cb[0], bf, c.cb[1], gf, c.cb[2], rf, c.c_offset, true);
    const __m256 cr = sum3(c.cr[0], rf, c.cr[1], gf, c.cr[2], bf, c.c_offset, true);
    spreads_of(yy, cb, cr, out, spreads);
  }
  static ZV_256 ZV_INLINE M ycbcr_open(const FloatCoefficients& c, V r, V g, V b, V out[3]) {
    V spreads[3];
    ycbcr_sums(c, r, g, b, out, spreads);
    return open_of(c, max(max(spreads[0], spreads[1]), spreads[2]));
  }
  // Samples up to 4095: single-precision sums settled on the whole number below them. The sums
  // are formed with the offsets less the margin M (exact floats: 16 k and 128 k are at most 2048,
  // M a multiple of 2^-13), so a sum s approximates the double-precision sum v less M as closely
  // as the unshifted one approximates v, within E < M. Where the fraction of s lies below 1 - 2 M,
  // s within n .. n + 1 - 2 M puts v within n + M - E .. n + 1 - M + E, inside n .. n + 1: the
  // floor of s is that of v. One comparison of the fraction then settles a sum, which would
  // otherwise need its distance to the nearest whole number. (A sum below 0 has its fraction
  // rounded by at most 2^-25, while its own last rounding is that much smaller: v's floor is then
  // below 0 and limited to 0 like the plain code's truncation.)
  using F = __m256;
  static constexpr bool kFused = false;
  static ZV_256 ZV_INLINE void float_sums(const FloatCoefficients& c, V r, V g, V b, F s[3]) {
    const __m256 rf = _mm256_cvtepi32_ps(r), gf = _mm256_cvtepi32_ps(g), bf = _mm256_cvtepi32_ps(b);
    s[0] = sum3(c.y[0], rf, c.y[1], gf, c.y[2], bf, c.y_low, false);
    s[1] = sum3(c.cb[0], bf, c.cb[1], gf, c.cb[2], rf, c.c_low, true);
    s[2] = sum3(c.cr[0], rf, c.cr[1], gf, c.cr[2], bf, c.c_low, true);
  }
  // The floor of s into out; its fraction returned.
  static ZV_256 ZV_INLINE __m256 settle_one(__m256 s, V* out) {
    const __m256 whole = _mm256_floor_ps(s);
    *out = _mm256_cvttps_epi32(whole);
    return _mm256_sub_ps(s, whole);
  }
  // The floors of sums formed by float_sums into out; the lanes some sum leaves open.
  static ZV_256 ZV_INLINE M settle_wide(const FloatCoefficients& c, const F s[3], V out[3]) {
    const __m256 y = settle_one(s[0], &out[0]), cb = settle_one(s[1], &out[1]), cr = settle_one(s[2], &out[2]);
    return _mm256_castps_si256(_mm256_cmp_ps(_mm256_max_ps(_mm256_max_ps(y, cb), cr), c.settled, _CMP_GE_OQ));
  }
  static ZV_256 ZV_INLINE V gather(const uint32_t* table, V v) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), v, 4);
  }
  static ZV_256 ZV_INLINE bool ycbcr_float(const FloatCoefficients& c, V r, V g, V b, V out[3]) {
    return none(ycbcr_open(c, r, g, b, out));
  }

  // Eight pixels: the planes packed to bytes four pixels a 128-bit lane, woven in each lane, the
  // lanes' twelve bytes then joined.
  static ZV_256 ZV_INLINE void store3(uint8_t* p, V b, V g, V r) {
    const V bytes = _mm256_packus_epi16(_mm256_packus_epi32(b, g), _mm256_packus_epi32(r, r));
    const V lane_weave = _mm256_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1,   //
                                          0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1);
    const V woven =
        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(bytes, lane_weave), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(woven));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(woven, 1));
  }
  // Eight pixels of words: each lane holds four pixels (blue and green words in one register, red
  // in the other) and gives twelve words.
  static ZV_256 ZV_INLINE void store3(uint16_t* p, V b, V g, V r) {
    const V bg = _mm256_packus_epi32(b, g);   // words b0..b3 g0..g3 a lane
    const V rr = _mm256_packus_epi32(r, r);   // words r0..r3 r0..r3
    const V first_bg = _mm256_setr_epi8(0, 1, 8, 9, -1, -1, 2, 3, 10, 11, -1, -1, 4, 5, 12, 13,   //
                                        0, 1, 8, 9, -1, -1, 2, 3, 10, 11, -1, -1, 4, 5, 12, 13);
    const V first_r = _mm256_setr_epi8(-1, -1, -1, -1, 0, 1, -1, -1, -1, -1, 2, 3, -1, -1, -1, -1,   //
                                       -1, -1, -1, -1, 0, 1, -1, -1, -1, -1, 2, 3, -1, -1, -1, -1);
    const V rest_bg = _mm256_setr_epi8(-1, -1, 6, 7, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,   //
                                       -1, -1, 6, 7, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const V rest_r = _mm256_setr_epi8(4, 5, -1, -1, -1, -1, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1,   //
                                      4, 5, -1, -1, -1, -1, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    const V first = _mm256_or_si256(_mm256_shuffle_epi8(bg, first_bg), _mm256_shuffle_epi8(rr, first_r));
    const V rest = _mm256_or_si256(_mm256_shuffle_epi8(bg, rest_bg), _mm256_shuffle_epi8(rr, rest_r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(first));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 8), _mm256_castsi256_si128(rest));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 12), _mm256_extracti128_si256(first, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 20), _mm256_extracti128_si256(rest, 1));
  }
};

// Word lanes: 16-bit lanes over the same registers (twice the pixels a vector), for the steps whose
// values stay within 16 bits while the raw samples do (up to 4095). The steps that need 32 bits
// (YCbCr, squared chroma distances) take a vector's halves in the lane type `L`.
//   low_words / high_words: the low and the high four words of each 128-bit lane (values from 0
//   to 32767) in 32-bit lanes; `narrow` (a signed saturating pack) puts such halves back in pixel
//   order. Work lane by lane needs nothing more.
//   norm_lo / norm_hi: squared norms of (a, b) word pairs, in the same two halves.
// Index tables of the three-plane weaves: output element j is sample j / 3 of plane j % 3. The
// first table of a pair picks blue and green (green from the second source, at `second`), the
// second one red; `scale` is the element size of the sources in output elements.
template <typename E, int kCount>
struct WeaveTable {
  alignas(64) E bg[kCount];
  alignas(64) E r[kCount];
};
template <typename E, int kCount>
constexpr WeaveTable<E, kCount> weave_table(int first, int second, int scale) {
  WeaveTable<E, kCount> t{};
  for (int i = 0; i < kCount; ++i) {
    const int j = first + i, pixel = j / 3, plane = j % 3;
    t.bg[i] = static_cast<E>(plane == 1 ? second + scale * pixel : scale * pixel);
    t.r[i] = static_cast<E>(scale * pixel);
  }
  return t;
}
// Bit i set where output element first + i is red.
constexpr uint64_t red_bits(int first, int count) {
  uint64_t bits = 0;
  for (int i = 0; i < count; ++i)
    if ((first + i) % 3 == 2) bits |= uint64_t{1} << i;
  return bits;
}

struct W512 {
  using L = L512;
  using V = __m512i;
  using M = __mmask32;
  static constexpr int N = 32;

  static ZV_512 ZV_INLINE V load(const uint8_t* p) {
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
  static ZV_512 ZV_INLINE V load(const uint16_t* p) { return _mm512_loadu_si512(p); }
  static ZV_512 ZV_INLINE V load(const int16_t* p) { return _mm512_loadu_si512(p); }
  static ZV_512 ZV_INLINE void store(int16_t* p, V v) { _mm512_storeu_si512(p, v); }
  static ZV_512 ZV_INLINE V set1(int v) { return _mm512_set1_epi16(static_cast<int16_t>(v)); }
  static ZV_512 ZV_INLINE V add(V a, V b) { return _mm512_add_epi16(a, b); }
  static ZV_512 ZV_INLINE V sub(V a, V b) { return _mm512_sub_epi16(a, b); }
  static ZV_512 ZV_INLINE V min(V a, V b) { return _mm512_min_epi16(a, b); }
  static ZV_512 ZV_INLINE V max(V a, V b) { return _mm512_max_epi16(a, b); }
  static ZV_512 ZV_INLINE V abs(V a) { return _mm512_abs_epi16(a); }
  static ZV_512 ZV_INLINE V either(V a, V b) { return _mm512_or_si512(a, b); }
  template <int K>
  static ZV_512 ZV_INLINE V sra(V a) {
    return _mm512_srai_epi16(a, K);
  }
  static ZV_512 ZV_INLINE V half(V a) { return _mm512_srai_epi16(_mm512_add_epi16(a, _mm512_srli_epi16(a, 15)), 1); }
  static ZV_512 ZV_INLINE V quarter(V a) {
    return _mm512_srai_epi16(_mm512_add_epi16(a, _mm512_srli_epi16(_mm512_srai_epi16(a, 15), 14)), 2);
  }
  static ZV_512 ZV_INLINE M gt(V a, V b) { return _mm512_cmpgt_epi16_mask(a, b); }
  static ZV_512 ZV_INLINE V select(M k, V yes, V no) { return _mm512_mask_blend_epi16(k, no, yes); }
  // Every other lane, from lane 0 (`even`) or lane 1.
  static ZV_512 ZV_INLINE M alternate(bool even) { return even ? 0x55555555u : 0xAAAAAAAAu; }
  static ZV_512 ZV_INLINE bool any_grey(V r, V g, V b) {
    return (_mm512_cmpeq_epi16_mask(r, g) & _mm512_cmpeq_epi16_mask(g, b)) != 0;
  }
  static ZV_512 ZV_INLINE bool above_4095(V v) {
    return _mm512_test_epi16_mask(v, _mm512_set1_epi16(static_cast<int16_t>(0xf000))) != 0;
  }

  static ZV_512 ZV_INLINE L::V low_words(V v) { return _mm512_unpacklo_epi16(v, _mm512_setzero_si512()); }
  static ZV_512 ZV_INLINE L::V high_words(V v) { return _mm512_unpackhi_epi16(v, _mm512_setzero_si512()); }
  static ZV_512 ZV_INLINE L::V norm_lo(V a, V b) {
    const V p = _mm512_unpacklo_epi16(a, b);
    return _mm512_madd_epi16(p, p);
  }
  static ZV_512 ZV_INLINE L::V norm_hi(V a, V b) {
    const V p = _mm512_unpackhi_epi16(a, b);
    return _mm512_madd_epi16(p, p);
  }
  static ZV_512 ZV_INLINE V narrow(L::V a, L::V b) { return _mm512_packs_epi32(a, b); }
  // -1 in the words where `lum` lies above `lum_limit` or the 32-bit halves above theirs, else 0:
  // the signs of the differences, which the saturating pack keeps.
  static ZV_512 ZV_INLINE V beyond(V lum, V lum_limit, L::V lo, L::V lo_limit, L::V hi, L::V hi_limit) {
    return sra<15>(either(sub(lum_limit, lum), narrow(_mm512_sub_epi32(lo_limit, lo), _mm512_sub_epi32(hi_limit, hi))));
  }

  // 32 pixels of blue, green, red bytes: the low bytes of the words picked straight from the planes.
  static ZV_512 ZV_INLINE void store3(uint8_t* p, V b, V g, V r) {
    static constexpr auto kFirst = weave_table<uint8_t, 64>(0, 64, 2);
    static constexpr auto kRest = weave_table<uint8_t, 64>(64, 64, 2);
    const V first = _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(b, _mm512_load_si512(kFirst.bg), g),
                                                 red_bits(0, 64), _mm512_load_si512(kFirst.r), r);
    const V rest = _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(b, _mm512_load_si512(kRest.bg), g),
                                                red_bits(64, 64), _mm512_load_si512(kRest.r), r);
    _mm512_storeu_si512(p, first);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 64), _mm512_castsi512_si256(rest));
  }
  // 32 pixels of words: three registers, each woven from the planes as the bytes are.
  static ZV_512 ZV_INLINE void store3(uint16_t* p, V b, V g, V r) {
    static constexpr WeaveTable<uint16_t, 32> kTables[3] = {weave_table<uint16_t, 32>(0, 32, 1),
                                                            weave_table<uint16_t, 32>(32, 32, 1),
                                                            weave_table<uint16_t, 32>(64, 32, 1)};
    static constexpr __mmask32 kRed[3] = {static_cast<__mmask32>(red_bits(0, 32)),
                                          static_cast<__mmask32>(red_bits(32, 32)),
                                          static_cast<__mmask32>(red_bits(64, 32))};
    for (int i = 0; i < 3; ++i) {
      const V bg = _mm512_permutex2var_epi16(b, _mm512_load_si512(kTables[i].bg), g);
      _mm512_storeu_si512(p + 32 * i, _mm512_mask_permutexvar_epi16(bg, kRed[i], _mm512_load_si512(kTables[i].r), r));
    }
  }
};

// The 256-bit lanes where the processor also has fused multiply-adds: single-precision YCbCr sums
// in three of them each.
struct L256F : L256 {
  // Y, Cb and Cr with fused multiply-adds, from the offsets given.
  static ZV_256F ZV_INLINE void fused_sums(const FloatCoefficients& c, V r, V g, V b, __m256 y_offset, __m256 c_offset,
                                           __m256 s[3]) {
    const __m256 rf = _mm256_cvtepi32_ps(r), gf = _mm256_cvtepi32_ps(g), bf = _mm256_cvtepi32_ps(b);
    s[0] = _mm256_fmadd_ps(c.y[0], rf, _mm256_fmadd_ps(c.y[1], gf, _mm256_fmadd_ps(c.y[2], bf, y_offset)));
    s[1] = _mm256_fnmadd_ps(c.cb[2], rf, _mm256_fnmadd_ps(c.cb[1], gf, _mm256_fmadd_ps(c.cb[0], bf, c_offset)));
    s[2] = _mm256_fnmadd_ps(c.cr[2], bf, _mm256_fnmadd_ps(c.cr[1], gf, _mm256_fmadd_ps(c.cr[0], rf, c_offset)));
  }
  static ZV_256F ZV_INLINE void ycbcr_sums(const FloatCoefficients& c, V r, V g, V b, V out[3], V spreads[3]) {
    __m256 s[3];
    fused_sums(c, r, g, b, c.y_offset, c.c_offset, s);
    spreads_of(s[0], s[1], s[2], out, spreads);
  }
  static ZV_256F ZV_INLINE M ycbcr_open(const FloatCoefficients& c, V r, V g, V b, V out[3]) {
    V spreads[3];
    ycbcr_sums(c, r, g, b, out, spreads);
    return open_of(c, max(max(spreads[0], spreads[1]), spreads[2]));
  }
  static constexpr bool kFused = true;
  // As L256's, with the offsets less the margin (see there).
  static ZV_256F ZV_INLINE void float_sums(const FloatCoefficients& c, V r, V g, V b, F s[3]) {
    fused_sums(c, r, g, b, c.y_low, c.c_low, s);
  }
};

template <typename Lanes>
struct W256T {
  using L = Lanes;
  using LV = typename L::V;
  using V = __m256i;
  using M = __m256i;   // all ones in the lanes that hold
  static constexpr int N = 16;

  static ZV_256 ZV_INLINE V load(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static ZV_256 ZV_INLINE V load(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static ZV_256 ZV_INLINE V load(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static ZV_256 ZV_INLINE void store(int16_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static ZV_256 ZV_INLINE V set1(int v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }
  static ZV_256 ZV_INLINE V add(V a, V b) { return _mm256_add_epi16(a, b); }
  static ZV_256 ZV_INLINE V sub(V a, V b) { return _mm256_sub_epi16(a, b); }
  static ZV_256 ZV_INLINE V min(V a, V b) { return _mm256_min_epi16(a, b); }
  static ZV_256 ZV_INLINE V max(V a, V b) { return _mm256_max_epi16(a, b); }
  static ZV_256 ZV_INLINE V abs(V a) { return _mm256_abs_epi16(a); }
  static ZV_256 ZV_INLINE V either(V a, V b) { return _mm256_or_si256(a, b); }
  template <int K>
  static ZV_256 ZV_INLINE V sra(V a) {
    return _mm256_srai_epi16(a, K);
  }
  static ZV_256 ZV_INLINE V half(V a) { return _mm256_srai_epi16(_mm256_add_epi16(a, _mm256_srli_epi16(a, 15)), 1); }
  static ZV_256 ZV_INLINE V quarter(V a) {
    return _mm256_srai_epi16(_mm256_add_epi16(a, _mm256_srli_epi16(_mm256_srai_epi16(a, 15), 14)), 2);
  }
  static ZV_256 ZV_INLINE M gt(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
  static ZV_256 ZV_INLINE V select(M k, V yes, V no) { return _mm256_blendv_epi8(no, yes, k); }
  static ZV_256 ZV_INLINE bool any_grey(V r, V g, V b) {
    const V grey = _mm256_and_si256(_mm256_cmpeq_epi16(r, g), _mm256_cmpeq_epi16(g, b));
    return !_mm256_testz_si256(grey, grey);
  }
  static ZV_256 ZV_INLINE bool above_4095(V v) {
    return !_mm256_testz_si256(v, _mm256_set1_epi16(static_cast<int16_t>(0xf000)));
  }
  static ZV_256 ZV_INLINE M alternate(bool even) {
    return even ? _mm256_set1_epi32(0x0000ffff) : _mm256_set1_epi32(static_cast<int>(0xffff0000u));
  }

  static ZV_256 ZV_INLINE LV low_words(V v) { return _mm256_unpacklo_epi16(v, _mm256_setzero_si256()); }
  static ZV_256 ZV_INLINE LV high_words(V v) { return _mm256_unpackhi_epi16(v, _mm256_setzero_si256()); }
  static ZV_256 ZV_INLINE LV norm_lo(V a, V b) {
    const V p = _mm256_unpacklo_epi16(a, b);
    return _mm256_madd_epi16(p, p);
  }
  static ZV_256 ZV_INLINE LV norm_hi(V a, V b) {
    const V p = _mm256_unpackhi_epi16(a, b);
    return _mm256_madd_epi16(p, p);
  }
  static ZV_256 ZV_INLINE V narrow(LV a, LV b) { return _mm256_packs_epi32(a, b); }
  // -1 in the words where `lum` lies above `lum_limit` or the 32-bit halves above theirs, else 0
  // (the pack keeps a lane's all-ones).
  static ZV_256 ZV_INLINE V beyond(V lum, V lum_limit, LV lo, LV lo_limit, LV hi, LV hi_limit) {
    return either(_mm256_cmpgt_epi16(lum, lum_limit),
                  narrow(_mm256_cmpgt_epi32(lo, lo_limit), _mm256_cmpgt_epi32(hi, hi_limit)));
  }

  // 16 pixels of bytes: each 128-bit lane packs its eight pixels' blue and green bytes into one
  // register and the red ones into another, then weaves them into 24 bytes.
  static ZV_256 ZV_INLINE void store3(uint8_t* p, V b, V g, V r) {
    const V bg = _mm256_packus_epi16(b, g);   // b0..b7 g0..g7 a lane
    const V rr = _mm256_packus_epi16(r, r);   // r0..r7 r0..r7
    const V first_bg = _mm256_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5,   //
                                        0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
    const V first_r = _mm256_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1,   //
                                       -1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
    const V rest_bg = _mm256_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1,   //
                                       13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const V rest_r = _mm256_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1,   //
                                      -1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    const V first = _mm256_or_si256(_mm256_shuffle_epi8(bg, first_bg), _mm256_shuffle_epi8(rr, first_r));
    const V rest = _mm256_or_si256(_mm256_shuffle_epi8(bg, rest_bg), _mm256_shuffle_epi8(rr, rest_r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(first));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_castsi256_si128(rest));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 24), _mm256_extracti128_si256(first, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 40), _mm256_extracti128_si256(rest, 1));
  }
  // 16 pixels of words: each lane's eight pixels give three 8-word chunks, each an or of one
  // shuffle per plane.
  static ZV_256 ZV_INLINE void store3(uint16_t* p, V b, V g, V r) {
    alignas(32) static constexpr auto kShuffles = [] {
      struct {
        int8_t v[3][3][32];   // [chunk][plane][byte]
      } t{};
      for (int chunk = 0; chunk < 3; ++chunk)
        for (int plane = 0; plane < 3; ++plane)
          for (int byte = 0; byte < 32; ++byte) {
            const int j = 8 * chunk + (byte % 16) / 2;   // output word within the lane
            t.v[chunk][plane][byte] = static_cast<int8_t>(j % 3 == plane ? 2 * (j / 3) + byte % 2 : -1);
          }
      return t;
    }();
    for (int chunk = 0; chunk < 3; ++chunk) {
      auto shuffle = [&](V v, int plane) ZV_256 {
        return _mm256_shuffle_epi8(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(kShuffles.v[chunk][plane])));
      };
      const V woven = _mm256_or_si256(_mm256_or_si256(shuffle(b, 0), shuffle(g, 1)), shuffle(r, 2));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8 * chunk), _mm256_castsi256_si128(woven));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 24 + 8 * chunk), _mm256_extracti128_si256(woven, 1));
    }
  }
};

// The bodies' plane rows, kept per thread from frame to frame: a frame's rows then reuse pages that
// are already there (each body still clears them, as it relies on rows it never writes being 0).
template <typename E>
std::vector<E>& scratch_rows() {
  thread_local std::vector<E> rows;
  return rows;
}

// The plain code's YCbCr of the 16-bit greys 0 .. 4095 at sample maximum m, for the word lanes:
// entry v holds Y in its low half and bit 16 (17) where Cb (Cr) is one below the whole number
// 128 k their double-precision sums lie next to. Kept per thread for the last m asked.
const uint32_t* grey_table16(int m) {
  thread_local int table_max = -1;
  thread_local std::vector<uint32_t> table;
  if (table_max == m) return table.data();
  const int bit_depth = std::popcount(static_cast<unsigned>(m)), whole = std::min(128 * (m / 255), m);
  table.assign(4096, 0);
  for (int v = 0; v < 4096; ++v) {
    int yy, cb, cr;
    imgproc_rgb_to_ycbcr16(v, v, v, &yy, &cb, &cr, bit_depth);
    // A sum within a few units of 2^-40 of the whole number truncates to it or one below (or 0).
    table[v] =
        static_cast<uint32_t>(yy) | static_cast<uint32_t>(whole - cb) << 16 | static_cast<uint32_t>(whole - cr) << 17;
  }
  table_max = m;
  return table.data();
}

namespace wide {
#define ZV_HOMOG_LANES L512
#define ZV_HOMOG_WORDS W512
#define ZV_HOMOG_FN ZV_512
#include "driver/core/pipeline/fast_paths_homog.inc"
#include "driver/core/pipeline/fast_paths_homog_words.inc"
#undef ZV_HOMOG_LANES
#undef ZV_HOMOG_WORDS
#undef ZV_HOMOG_FN
}   // namespace wide

using W256 = W256T<L256>;
using W256F = W256T<L256F>;

namespace narrow {
#define ZV_HOMOG_LANES L256
#define ZV_HOMOG_WORDS W256
#define ZV_HOMOG_FN ZV_256
#include "driver/core/pipeline/fast_paths_homog.inc"
#include "driver/core/pipeline/fast_paths_homog_words.inc"
#undef ZV_HOMOG_LANES
#undef ZV_HOMOG_WORDS
#undef ZV_HOMOG_FN
}   // namespace narrow

namespace narrow_fma {
#define ZV_HOMOG_WORDS W256F
#define ZV_HOMOG_FN ZV_256F
#include "driver/core/pipeline/fast_paths_homog_words.inc"
#undef ZV_HOMOG_WORDS
#undef ZV_HOMOG_FN
}   // namespace narrow_fma

template <typename H, typename T>
void run_steps(uint32_t phase, int w, int h, const T* raw, T* const cand[2], T* const ycc[2], int32_t* const maps[6],
               T* out, int max, FastMedianFeed<T>* median, int first) {
  H s;
  s.phase = phase, s.w = w, s.h = h, s.m = max, s.stride = imgproc_row_stride(w);
  s.raw = raw, s.cand = cand, s.ycc = ycc, s.out = out, s.work = cand != nullptr, s.median = median;
  s.ey = s.ec = s.hom[0] = s.hom[1] = s.sum[0] = s.sum[1] = nullptr;
  if (s.work)
    s.ey = maps[0], s.ec = maps[1], s.hom[0] = maps[2], s.hom[1] = maps[3], s.sum[0] = maps[4], s.sum[1] = maps[5];
  s.run(first);
}

// h, or the first row left to choose where a raw sample turned out not to fit the word lanes.
template <typename H, typename T>
int run_word_steps(uint32_t phase, int w, int h, const T* raw, T* out, int max, FastMedianFeed<T>* median) {
  H s;
  s.phase = phase, s.w = w, s.h = h, s.m = max, s.stride = imgproc_row_stride(w);
  s.raw = raw, s.out = out, s.median = median;
  return s.run();
}

// Frames up to 4096 wide take the word lanes with plane rows a fixed 4128 elements (129 cache
// lines) apart.
constexpr size_t kFixedPitch = 4128;

// The word lanes of body H (HomogWords in one namespace), with the fixed pitch where the frame fits
// it: h, or the first row left to choose (see run_word_steps).
template <template <typename, size_t> class H, typename T>
int run_words(uint32_t phase, int w, int h, const T* raw, T* out, int max, FastMedianFeed<T>* median) {
  if (static_cast<size_t>(w) + 32 <= kFixedPitch)
    return run_word_steps<H<T, kFixedPitch>>(phase, w, h, raw, out, max, median);
  return run_word_steps<H<T, 0>>(phase, w, h, raw, out, max, median);
}

// Step 2 of one row through a body's own ycbcr_row, the row's planes filled from the given ones.
template <typename H, typename E>
void body_ycbcr(H& s, int n, int max, const uint16_t* const planes[3], uint16_t* ycc, bool words) {
  s.w = n, s.h = 1, s.m = max;
  s.pitch = (static_cast<size_t>(n) + 31) & ~size_t{31};
  s.rows.assign(20 * H::kRing * s.pitch, 0);   // room for either body's planes
  s.grey_table = grey_table16(max);
  for (int d = 0; d < 2; ++d)
    for (int c = 0; c < 3; ++c) {
      E* p = s.cand_plane(d, c, 0);
      for (int x = 0; x < n; ++x) p[x] = static_cast<E>(planes[c][x]);
    }
  s.ycbcr_row(0);
  for (int x = 0; x < n; ++x)
    for (int c = 0; c < 3; ++c) {
      // The 32-bit lanes keep Cb and Cr as the halves of one plane.
      const int v = words    ? s.ycc_plane(0, c, 0)[x]
                    : c == 0 ? s.ycc_plane(0, 0, 0)[x]
                             : s.ycc_plane(0, 1, 0)[x] >> (16 * (c - 1)) & 0xffff;
      ycc[3 * x + c] = static_cast<uint16_t>(v);
    }
}
template <typename H>
void words_ycbcr(int n, int max, const uint16_t* const planes[3], uint16_t* ycc) {
  H s;
  s.open_blocks.assign(static_cast<size_t>(n) / H::N + 2, 0);
  body_ycbcr<H, int16_t>(s, n, max, planes, ycc, true);
}
template <typename H>
void lanes_ycbcr(int n, int max, const uint16_t* const planes[3], uint16_t* ycc) {
  H s;
  s.work = false;
  s.open_blocks.assign(static_cast<size_t>(n) / H::N + 2, 0);
  body_ycbcr<H, int32_t>(s, n, max, planes, ycc, false);
}

}   // namespace

bool fast_homogeneity_ycbcr(int body, int n, int max, const uint16_t* r, const uint16_t* g, const uint16_t* b,
                            uint16_t* ycc) {
  const uint16_t* const planes[3] = {b, g, r};
  const bool avx512 = fast_form_supported(FastForm::kAvx512), avx2 = fast_form_supported(FastForm::kAvx2);
  using Run = void (*)(int, int, const uint16_t* const[3], uint16_t*);
  struct Body {
    bool usable;
    Run run;
  };
  const Body bodies[] = {{avx2, words_ycbcr<narrow::HomogWords<uint16_t>>},
                         {avx2 && __builtin_cpu_supports("fma"), words_ycbcr<narrow_fma::HomogWords<uint16_t>>},
                         {avx512, words_ycbcr<wide::HomogWords<uint16_t>>},
                         {avx2, lanes_ycbcr<narrow::Homog<uint16_t>>},
                         {avx512, lanes_ycbcr<wide::Homog<uint16_t>>}};
  if (n < 32 || max > 4095 || body < 0 || body >= static_cast<int>(std::size(bodies)) || !bodies[body].usable)
    return false;
  bodies[body].run(n, max, planes, ycc);
  return true;
}

template <typename T>
bool fast_homogeneity(uint32_t phase, int w, int h, const T* raw, T* const cand[2], T* const ycc[2],
                      int32_t* const maps[6], T* out, int max, FastMedianFeed<T>* median) {
  // The rows must give at least one whole vector of interior pixels.
  if (h < 5) return false;
  const FastForm form = fast_form();
  // Word lanes for depths up to 12 bits unless the work images are asked for; they check the raw
  // rows as they reach them and hand the frame over to the 32-bit lanes (whose vectors are no
  // wider) at a row with a sample above 4095. Deeper frames take the 32-bit lanes throughout.
  int first = 2;   // the first row the 32-bit lanes choose
  const bool words = cand == nullptr && max <= 4095;
  if (words && form == FastForm::kAvx512 && w - 4 >= W512::N) {
    first = run_words<wide::HomogWords>(phase, w, h, raw, out, max, median);
  } else if (words && form != FastForm::kPlain && w - 4 >= W256::N) {
    static const bool fma = __builtin_cpu_supports("fma");
    first = fma ? run_words<narrow_fma::HomogWords>(phase, w, h, raw, out, max, median)
                : run_words<narrow::HomogWords>(phase, w, h, raw, out, max, median);
  }
  if (first == h) return true;
  if (form == FastForm::kAvx512 && w - 4 >= L512::N) {
    run_steps<wide::Homog<T>>(phase, w, h, raw, cand, ycc, maps, out, max, median, first);
    return true;
  }
  if (form == FastForm::kAvx2 && w - 4 >= L256::N) {
    run_steps<narrow::Homog<T>>(phase, w, h, raw, cand, ycc, maps, out, max, median, first);
    return true;
  }
  return false;
}

template bool fast_homogeneity(uint32_t, int, int, const uint8_t*, uint8_t* const[2], uint8_t* const[2],
                               int32_t* const[6], uint8_t*, int, FastMedianFeed<uint8_t>*);
template bool fast_homogeneity(uint32_t, int, int, const uint16_t*, uint16_t* const[2], uint16_t* const[2],
                               int32_t* const[6], uint16_t*, int, FastMedianFeed<uint16_t>*);

}   // namespace zv::pipeline
