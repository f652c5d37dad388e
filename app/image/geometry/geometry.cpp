#include "app/image/geometry/geometry.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <vector>

#include "app/image/core/parallel_rows.h"
#include "app/image/geometry/pixel_access.h"
#include "app/image/geometry/resample.h"
#include "app/image/geometry/resize.h"

using namespace zv_geometry;

namespace {

bool table_or_rgb_depth(const DibLayout& l) {
  return l.bits == 1 || l.bits == 4 || l.bits == 8 || l.bits == 24;
}

size_t head_size(const PackedDib* dib, const DibLayout& l) {
  return static_cast<size_t>(l.pixels - reinterpret_cast<const uint8_t*>(dib));
}

// A new block with the old header and colour table and room for width x height pixels, the header's
// size fields set (16-bit ones for a core header). Null when the size cannot be held or allocated.
uint8_t* new_block_like(const PackedDib* dib, const DibLayout& l, int32_t width, int32_t height, size_t* stride) {
  if (width <= 0 || height <= 0) return nullptr;
  if (!l.info && (width > 0xffff || height > 0xffff)) return nullptr;
  const size_t head = head_size(dib, l);
  *stride = dib_stride(width, l.bits);
  if (*stride == 0 || *stride > (std::numeric_limits<size_t>::max() - head) / static_cast<size_t>(height))
    return nullptr;
  auto* block = static_cast<uint8_t*>(dib_alloc(head + *stride * static_cast<size_t>(height)));
  if (block == nullptr) return nullptr;
  std::memcpy(block, dib, head);
  if (l.info) {
    auto* h = reinterpret_cast<DibInfoHeader*>(block);
    h->biWidth = width;
    h->biHeight = height;
  } else {
    auto* h = reinterpret_cast<DibCoreHeader*>(block);
    h->bcWidth = static_cast<uint16_t>(width);
    h->bcHeight = static_cast<uint16_t>(height);
  }
  return block;
}

// Copies the width x height rectangle whose top-left pixel is (x, y from the top) into rows of `dst`.
template <int Bits>
void copy_region(const DibLayout& l, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* dst,
                 size_t dst_stride) {
  const int32_t bottom = l.height - y - height;   // stored row of the rectangle's bottom line
  for (int32_t k = 0; k < height; ++k) {
    const uint8_t* in = l.pixels + l.stride * static_cast<size_t>(bottom + k);
    uint8_t* out = dst + dst_stride * static_cast<size_t>(k);
    if constexpr (Bits == 8 || Bits == 24) {
      constexpr size_t kBytes = Bits / 8;
      std::memcpy(out, in + kBytes * static_cast<size_t>(x), kBytes * static_cast<size_t>(width));
    } else {
      std::memset(out, 0, dst_stride);
      for (int32_t j = 0; j < width; ++j) write_index<Bits>(out, j, read_index<Bits>(in, x + j));
    }
  }
}

void copy_region_any(const DibLayout& l, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* dst,
                     size_t dst_stride) {
  switch (l.bits) {
    case 1: copy_region<1>(l, x, y, width, height, dst, dst_stride); break;
    case 4: copy_region<4>(l, x, y, width, height, dst, dst_stride); break;
    case 8: copy_region<8>(l, x, y, width, height, dst, dst_stride); break;
    default: copy_region<24>(l, x, y, width, height, dst, dst_stride); break;
  }
}

bool inside(const DibLayout& l, int64_t x, int64_t y, int64_t width, int64_t height) {
  return x >= 0 && y >= 0 && width > 0 && height > 0 && x + width <= l.width && y + height <= l.height;
}

// Rows of a table image are shared out with a copy of the palette for each slice, since the nearest
// lookup's cache belongs to one thread; the prepared colours are read by all.
template <typename Rows>
void table_rows(const SampleSource& source, int dst_h, size_t work, Rows&& rows) {
  dib_parallel_rows(dst_h, work, [&](int first, int last) {
    LookupPalette own = *source.palette;
    SampleSource mine = source;
    mine.palette = &own;
    rows(mine, first, last);
  });
}

// Where the destination columns (or rows) of a resize sample the source: the truncation of j x
// source / destination limited as the scale sampler limits it, the fraction of the unlimited one, and
// each kernel's neighbourhood and weights, worked out once per column and once per row.
struct ScaleAxis {
  std::vector<int> base, next;       // bilinear: the base moved inside, and its neighbour
  std::vector<int32_t> base_bytes;   // bilinear: 3 x base, the base's byte in a 24-bit row
  std::vector<float> frac, rest;     // the fraction, and 1 - fraction
  bool whole = true;                 // every fraction 0: each position falls on a source pixel
  std::vector<int> taps;             // bicubic: four per position, limited to the source
  std::vector<float> weights;        // bicubic: four per position
  std::vector<double> sum, size;     // bicubic: the exact sum of the four weights, and of their sizes
  // Bicubic: the taps whose weights are not zero, in their order, four places per position (the
  // unused ones repeat the first tap, weight 0), and how many there are. A position that falls on a
  // source pixel has one: its weights are 0, 1, 0, 0.
  std::vector<uint8_t> live;
  std::vector<int> live_taps;
  std::vector<float> live_weights;
  // Bicubic: the taps and weights again, tap by tap (tap t of position j at t x positions + j), so
  // that neighbouring positions' taps lie side by side for the vector loops.
  std::vector<int32_t> taps_by_tap;
  std::vector<float> weights_by_tap;
};

ScaleAxis scale_axis(int src_n, int dst_n, bool bicubic) {
  ScaleAxis a;
  const float k = static_cast<float>(src_n) / static_cast<float>(dst_n);
  a.frac.resize(static_cast<size_t>(dst_n));
  a.rest.resize(static_cast<size_t>(dst_n));
  if (bicubic) {
    a.taps.resize(4 * static_cast<size_t>(dst_n));
    a.weights.resize(4 * static_cast<size_t>(dst_n));
    a.sum.resize(static_cast<size_t>(dst_n));
    a.size.resize(static_cast<size_t>(dst_n));
    a.live.resize(static_cast<size_t>(dst_n));
    a.live_taps.resize(4 * static_cast<size_t>(dst_n));
    a.live_weights.resize(4 * static_cast<size_t>(dst_n));
    a.taps_by_tap.resize(4 * static_cast<size_t>(dst_n));
    a.weights_by_tap.resize(4 * static_cast<size_t>(dst_n));
  } else {
    a.base.resize(static_cast<size_t>(dst_n));
    a.next.resize(static_cast<size_t>(dst_n));
    a.base_bytes.resize(static_cast<size_t>(dst_n));
  }
  for (int j = 0; j < dst_n; ++j) {
    const float sx = static_cast<float>(j) * k;
    const int truncated = static_cast<int>(sx);
    int m = std::clamp(truncated, 0, src_n);
    const float f = sx - static_cast<float>(truncated);
    a.frac[static_cast<size_t>(j)] = f;
    if (f != 0.0f) a.whole = false;
    a.rest[static_cast<size_t>(j)] = 1 - f;
    if (bicubic) {
      const float w[4] = {pd_cubic_weight(1 + f), pd_cubic_weight(f), pd_cubic_weight(1 - f), pd_cubic_weight(2 - f)};
      for (int t = 0; t < 4; ++t) {
        a.taps[4 * static_cast<size_t>(j) + t] = std::clamp(m - 1 + t, 0, src_n - 1);
        a.weights[4 * static_cast<size_t>(j) + t] = w[t];
        a.sum[static_cast<size_t>(j)] += w[t];
        a.size[static_cast<size_t>(j)] += std::fabs(w[t]);
        a.taps_by_tap[static_cast<size_t>(t) * dst_n + j] = a.taps[4 * static_cast<size_t>(j) + t];
        a.weights_by_tap[static_cast<size_t>(t) * dst_n + j] = w[t];
      }
      int n = 0;
      for (int t = 0; t < 4; ++t) {
        if (w[t] == 0.0f) continue;
        a.live_taps[4 * static_cast<size_t>(j) + n] = a.taps[4 * static_cast<size_t>(j) + t];
        a.live_weights[4 * static_cast<size_t>(j) + n] = w[t];
        ++n;
      }
      a.live[static_cast<size_t>(j)] = static_cast<uint8_t>(n);
      for (int t = n; t < 4; ++t) a.live_taps[4 * static_cast<size_t>(j) + t] = a.live_taps[4 * static_cast<size_t>(j)];
    } else {
      if (m >= src_n - 2) m = src_n - 2;
      if (m < 0) m = 0;
      a.base[static_cast<size_t>(j)] = m;
      a.next[static_cast<size_t>(j)] = std::min(m + 1, src_n - 1);
      a.base_bytes[static_cast<size_t>(j)] = 3 * m;
    }
  }
  return a;
}

// A table that is every combination of some levels of blue, green and red, the index counting through
// one channel's levels fastest, another's next and the third's slowest (as a 3-3-2 cube does). The
// squared distance of a colour from an entry is the sum of its channels' own, so the closest entries
// are those whose every channel is at one of that channel's closest levels, and the first of them
// (the least index) takes each channel's first closest level. `part` holds each channel's share of
// that index (its level's place times its stride) for each of its 256 values, by the level-by-level
// search, blue, green and red: the sum of a colour's three shares is the nearest lookup's index.
//
// Where every channel's levels ascend with their place and no channel has more than 16 (`counted`),
// a channel's share is its stride times the number of its levels past the first that the value is
// nearer to, which the vector loops count on bytes: `above` k holds, for each channel, the greatest
// value that still keeps the level before the k-th past the first (255 past the channel's last,
// which no value exceeds), each byte with its top bit flipped for the signed compare, and `stride`
// the channels' strides as signed bytes (a stride of 128 reads as -128, which the index's low byte,
// all that is kept, does not see).
struct CubeIndex {
  static constexpr int kRises = 15;
  bool cube = false, counted = false;
  uint8_t part[3][256] = {};
  int rises = 0;   // the most levels past the first of one channel
  uint32_t above[kRises] = {};
  uint32_t stride = 0;

  explicit CubeIndex(const LookupPalette& p) {
    const unsigned n = std::min(p.count, 256u);
    if (n == 0) return;
    auto channel = [&p](unsigned i, int c) -> int {
      const DibRgbQuad& e = p.entries[i];
      return c == 0 ? e.rgbBlue : c == 1 ? e.rgbGreen : e.rgbRed;
    };
    static const int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    unsigned size[3] = {}, step[3] = {};
    const int* order = nullptr;
    for (int o = 0; o < 6 && order == nullptr; ++o) {
      for (unsigned n0 = 1; n0 <= n && order == nullptr; ++n0) {
        for (unsigned n1 = 1; n0 * n1 <= n && n % n0 == 0 && order == nullptr; ++n1) {
          if (n % (n0 * n1) != 0) continue;
          const unsigned sz[3] = {n0, n1, n / (n0 * n1)}, st[3] = {1, n0, n0 * n1};
          bool all = true;
          for (unsigned i = 0; i < n && all; ++i)
            for (int d = 0; d < 3 && all; ++d)
              all = channel(i, kOrders[o][d]) == channel(i / st[d] % sz[d] * st[d], kOrders[o][d]);
          if (!all) continue;
          order = kOrders[o];
          std::memcpy(size, sz, sizeof size);
          std::memcpy(step, st, sizeof step);
        }
      }
    }
    if (order == nullptr) return;
    cube = counted = true;
    for (uint32_t& a : above) a = 0x7f7f7f7fu;   // 255 on every byte, flipped
    for (int d = 0; d < 3; ++d) {
      const int c = order[d];
      const unsigned levels = size[d];
      bool ascending = levels <= kRises + 1u;
      for (unsigned k = 1; k < levels && ascending; ++k)
        ascending = channel(k * step[d], c) > channel((k - 1) * step[d], c);
      for (int v = 0; v < 256; ++v) {
        unsigned best = 0;
        int least = 256;
        for (unsigned k = 0; k < levels; ++k) {
          const int distance = std::abs(v - channel(k * step[d], c));
          if (distance < least) least = distance, best = k;
        }
        part[c][v] = static_cast<uint8_t>(best * step[d]);
      }
      // The count: each share one stride more than the value before's, from none at 0.
      int passed = 0;
      ascending = ascending && part[c][0] == 0;
      for (int v = 1; v < 256 && ascending; ++v) {
        if (part[c][v] == part[c][v - 1]) continue;
        ascending = passed < kRises && part[c][v] == part[c][v - 1] + step[d];
        if (!ascending) break;
        above[passed] ^= static_cast<uint32_t>(0xff ^ (v - 1)) << (8 * c);
        ++passed;
      }
      counted = counted && ascending;
      rises = std::max(rises, passed);
      if (levels > 1) stride |= (step[d] & 0xffu) << (8 * c);
    }
  }

  unsigned index(uint32_t bgr) const {
    return part[0][bgr & 0xffu] + part[1][bgr >> 8 & 0xffu] + part[2][bgr >> 16 & 0xffu];
  }
};

// The index the nearest lookup gives for each colour (blue | green << 8 | red << 16) a resize or a
// rotation of a colour-table image sums, from a map of the colour cube's cells of 8 x 8 x 8 made as the colours
// come: a cell whose colours all have one nearest entry holds that index, any other the place of its
// 512 answers. The threads of one operation share it: a cell is worked out once, by the first thread
// that meets it, and its answers are written before its state. The room for every cell's answers is
// taken at once, and the system gives it pages only where answers are written. A table that is a
// cube of levels needs no cells: each colour's index is the sum of its channels' shares.
class NearestMap {
 public:
  static constexpr uint32_t kOne = 0x80000000u, kAnswers = 0x40000000u, kPlace = 0x3fffffffu;
  static constexpr size_t kCells = 32768;
  explicit NearestMap(const LookupPalette& p)
      : palette_(p), cube_(p), cells_(new std::atomic<uint32_t>[kCells]()), answers_(new uint8_t[kCells * 512 + 3]) {}
  static unsigned cell_of(uint32_t bgr) { return (bgr >> 9 & 0x7c00u) | (bgr >> 6 & 0x3e0u) | (bgr >> 3 & 0x1fu); }
  static unsigned place_in_cell(uint32_t bgr) { return (bgr >> 10 & 0x1c0u) | (bgr >> 5 & 0x38u) | (bgr & 7u); }
  unsigned index(uint32_t bgr) {
    if (cube_.cube) return cube_.index(bgr);
    const unsigned cell = cell_of(bgr);
    uint32_t s = cells_[cell].load(std::memory_order_acquire);
    if (s == 0) s = fill(cell);
    return s & kOne ? s & 0xffu : answers_[(s & kPlace) + place_in_cell(bgr)];
  }
  // Works out a cell not yet in the map, unless another thread has done so meanwhile; gives its state.
  uint32_t fill(unsigned cell) {
    const std::lock_guard<std::mutex> lock(mutex_);
    uint32_t s = cells_[cell].load(std::memory_order_relaxed);
    if (s != 0) return s;
    uint8_t* at = answers_.get() + used_;
    if (palette_.nearest_cell(cell, at)) {
      s = kOne | at[0];
    } else {
      s = kAnswers | static_cast<uint32_t>(used_);
      used_ += 512;
    }
    cells_[cell].store(s, std::memory_order_release);
    return s;
  }
  // The states as the words the vector loops load (three bytes of room follow the last answers,
  // so that a word may be read at any of them).
  const uint32_t* cells() const { return reinterpret_cast<const uint32_t*>(cells_.get()); }
  const uint8_t* answers() const { return answers_.get(); }
  const CubeIndex& cube() const { return cube_; }

 private:
  static_assert(std::atomic<uint32_t>::is_always_lock_free && sizeof(std::atomic<uint32_t>) == 4,
                "the vector loops read the states as words");
  const LookupPalette& palette_;
  const CubeIndex cube_;
  std::unique_ptr<std::atomic<uint32_t>[]> cells_;
  std::unique_ptr<uint8_t[]> answers_;
  std::mutex mutex_;
  size_t used_ = 0;
};

std::atomic<int> vector_limit{512};

#if defined(__x86_64__) && defined(__GNUC__)
bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes && vector_limit.load(std::memory_order_relaxed) >= 256;
}

#define ZV_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Byte `shift` / 8 of each word, as floats.
ZV_AVX2 __m256 channel8(__m256i words, int shift) {
  return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(words, shift), _mm256_set1_epi32(0xff)));
}

// Limits as to_byte limits, and truncates.
ZV_AVX2 __m256i limit8(__m256 v) {
  v = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(v, _mm256_set1_ps(1e-3f)), _mm256_setzero_ps()),
                    _mm256_set1_ps(255.0f));
  return _mm256_cvttps_epi32(v);
}

// The bilinear sum in bilinear_bgr_sse's order, limited; and the sum of the lower row alone.
ZV_AVX2 __m256i mix8(__m256 w00, __m256 w10, __m256 w01, __m256 w11, __m256 a, __m256 b, __m256 c, __m256 d) {
  __m256 v = _mm256_add_ps(_mm256_mul_ps(w00, a), _mm256_mul_ps(w10, b));
  v = _mm256_add_ps(v, _mm256_mul_ps(w01, c));
  v = _mm256_add_ps(v, _mm256_mul_ps(w11, d));
  return limit8(v);
}
ZV_AVX2 __m256i mix8(__m256 w00, __m256 w10, __m256 a, __m256 b) {
  return limit8(_mm256_add_ps(_mm256_mul_ps(w00, a), _mm256_mul_ps(w10, b)));
}

// Eight bilinear pixels (bases at byte offsets `at` of row r0, whose words a0 are loaded) as words
// blue | green << 8 | red << 16. With one row (fy = 0) the upper row's terms are 0 x colour = +0, and
// adding +0 leaves the sum as it was, so they are left out.
ZV_AVX2 __m256i bilinear8(const uint8_t* r0, const uint8_t* r1, __m256i at, __m256i a0, __m256 fx, __m256 gx,
                          __m256 vfy, __m256 vgy, bool one_row) {
  const __m256i a1 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(r0 + 2), at, 1);
  const __m256 w00 = _mm256_mul_ps(gx, vgy), w10 = _mm256_mul_ps(fx, vgy);
  __m256i blue, green, red;
  if (one_row) {
    blue = mix8(w00, w10, channel8(a0, 0), channel8(a0, 24));
    green = mix8(w00, w10, channel8(a0, 8), channel8(a1, 16));
    red = mix8(w00, w10, channel8(a0, 16), channel8(a1, 24));
  } else {
    const __m256i c0 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(r1), at, 1);
    const __m256i c1 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(r1 + 2), at, 1);
    const __m256 w01 = _mm256_mul_ps(gx, vfy), w11 = _mm256_mul_ps(fx, vfy);
    blue = mix8(w00, w10, w01, w11, channel8(a0, 0), channel8(a0, 24), channel8(c0, 0), channel8(c0, 24));
    green = mix8(w00, w10, w01, w11, channel8(a0, 8), channel8(a1, 16), channel8(c0, 8), channel8(c1, 16));
    red = mix8(w00, w10, w01, w11, channel8(a0, 16), channel8(a1, 24), channel8(c0, 16), channel8(c1, 24));
  }
  return _mm256_or_si256(blue, _mm256_or_si256(_mm256_slli_epi32(green, 8), _mm256_slli_epi32(red, 16)));
}

// The 16 bytes from at[0] of row r in the low half, those from at[4] in the high half.
ZV_AVX2 __m256i row_halves(const uint8_t* r, const int32_t* at) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + at[0]))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + at[4])), 1);
}

// Byte `pick` of each lane's half (the lane's low byte; the others, 0xff, give zeros) as floats.
ZV_AVX2 __m256 picked8(__m256i bytes, __m256i pick) {
  return _mm256_cvtepi32_ps(_mm256_shuffle_epi8(bytes, pick));
}

// The same eight pixels when the bases of each four lie within 16 bytes of the first's (growths and
// small shrinks): the 16 bytes from the first base of each four are loaded into one half of a register,
// and each channel of each base and neighbour is moved into its lane by a byte shuffle instead of
// gathered. `rel` is each lane's base byte less that of its half's first lane.
ZV_AVX2 __m256i bilinear8_near(const uint8_t* r0, const uint8_t* r1, const int32_t* at, __m256i rel, __m256 fx,
                               __m256 gx, __m256 vfy, __m256 vgy, bool one_row) {
  // Byte rel + k of the lane's half into the lane's low byte, the other three bytes zero.
  const __m256i high = _mm256_set1_epi32(static_cast<int>(0xffffff00u));
  __m256i pick[6];
  for (int k = 0; k < 6; ++k) pick[k] = _mm256_or_si256(_mm256_add_epi32(rel, _mm256_set1_epi32(k)), high);
  const __m256i a = row_halves(r0, at);
  const __m256 w00 = _mm256_mul_ps(gx, vgy), w10 = _mm256_mul_ps(fx, vgy);
  __m256i blue, green, red;
  if (one_row) {
    blue = mix8(w00, w10, picked8(a, pick[0]), picked8(a, pick[3]));
    green = mix8(w00, w10, picked8(a, pick[1]), picked8(a, pick[4]));
    red = mix8(w00, w10, picked8(a, pick[2]), picked8(a, pick[5]));
  } else {
    const __m256i c = row_halves(r1, at);
    const __m256 w01 = _mm256_mul_ps(gx, vfy), w11 = _mm256_mul_ps(fx, vfy);
    blue = mix8(w00, w10, w01, w11, picked8(a, pick[0]), picked8(a, pick[3]), picked8(c, pick[0]), picked8(c, pick[3]));
    green =
        mix8(w00, w10, w01, w11, picked8(a, pick[1]), picked8(a, pick[4]), picked8(c, pick[1]), picked8(c, pick[4]));
    red = mix8(w00, w10, w01, w11, picked8(a, pick[2]), picked8(a, pick[5]), picked8(c, pick[2]), picked8(c, pick[5]));
  }
  return _mm256_or_si256(blue, _mm256_or_si256(_mm256_slli_epi32(green, 8), _mm256_slli_epi32(red, 16)));
}

// Bilinear pixels 0.. of a 24-bit destination row whose neighbourhoods all lie inside the source
// (rows r0 and r1 = r0 + stride, each base's right neighbour the next pixel), eight at a time: the
// colours are gathered as words (or shuffled from two loads, bilinear8_near), split into channels,
// and each lane does bilinear_bgr_sse's operations in its order, so the bytes are the same. Returns
// how many pixels it wrote. `row_bytes` is the bytes of a source row's pixels.
__attribute__((target("avx2"))) int scale_row_bilinear24_avx2(const uint8_t* r0, const uint8_t* r1, const ScaleAxis& ax,
                                                              float fy, float gy, uint8_t* row, int count,
                                                              int32_t row_bytes, int j) {
  const __m256 vfy = _mm256_set1_ps(fy), vgy = _mm256_set1_ps(gy);
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9,
                                        10, 12, 13, 14, -1, -1, -1, -1);
  for (; j + 8 <= count; j += 8) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ax.base_bytes.data() + j));
    // Bytes 0..3 and 2..5 of each base's pixel pair: blue, green, red of the base, then of its neighbour.
    const __m256 fx = _mm256_loadu_ps(ax.frac.data() + j), gx = _mm256_loadu_ps(ax.rest.data() + j);
    const int32_t* b = ax.base_bytes.data() + j;
    __m256i pixels;
    if (fy == 0.0f && _mm256_movemask_ps(_mm256_cmp_ps(fx, _mm256_setzero_ps(), _CMP_EQ_OQ)) == 0xff) {
      // Weights 1, 0, 0, 0: the sum is the base pixel itself (as at whole-number scale factors).
      pixels = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(r0), at, 1),
                                _mm256_set1_epi32(0xffffff));
    } else if (b[3] - b[0] <= 9 && b[7] - b[4] <= 9 && b[4] + 16 <= row_bytes) {
      const __m256i first = _mm256_permutevar8x32_epi32(at, _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4));
      pixels = bilinear8_near(r0, r1, b, _mm256_sub_epi32(at, first), fx, gx, vfy, vgy, fy == 0.0f);
    } else {
      pixels = bilinear8(r0, r1, at, _mm256_i32gather_epi32(reinterpret_cast<const int*>(r0), at, 1), fx, gx, vfy, vgy,
                         fy == 0.0f);
    }
    alignas(32) uint8_t packed[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(packed), _mm256_shuffle_epi8(pixels, pack));
    uint8_t* out = row + 3 * static_cast<size_t>(j);
    std::memcpy(out, packed, 12);
    std::memcpy(out + 12, packed + 16, 12);
  }
  return j;
}

bool has_vbmi() {
  static const bool yes =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  return yes && vector_limit.load(std::memory_order_relaxed) >= 512;
}

// The compiler's AVX-512 headers start some intrinsics from an undefined register, which it then
// reports as maybe uninitialised.
#pragma GCC diagnostic push
#if !defined(__clang__)   // a warning of GCC's only
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define ZV_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

ZV_VBMI __m512i limit16_bytes(__m512 v) {
  v = _mm512_min_ps(_mm512_max_ps(_mm512_add_ps(v, _mm512_set1_ps(1e-3f)), _mm512_setzero_ps()),
                    _mm512_set1_ps(255.0f));
  return _mm512_cvttps_epi32(v);
}

// The same pixels sixteen at a time where the bases of the sixteen lie within 123 bytes of the first
// (every growth, and shrinks to 0.4 and more): the 128 bytes from the first base are loaded into two
// registers and each lane's channels of its base and neighbour are picked from them by byte
// permutes; each lane then does bilinear_bgr_sse's operations in its order. Returns the first pixel
// left, from `j` on.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int scale_row_bilinear24_vbmi(const uint8_t* r0,
                                                                                     const uint8_t* r1,
                                                                                     const ScaleAxis& ax, float fy,
                                                                                     float gy, uint8_t* row, int count,
                                                                                     int32_t row_bytes, int j) {
  const __m512 vfy = _mm512_set1_ps(fy), vgy = _mm512_set1_ps(gy);
  const bool one_row = fy == 0.0f;
  constexpr __mmask64 kLow = 0x1111111111111111ull;   // the low byte of each 32-bit lane
  // Bytes 0, 1, 2 of each lane in order: the sixteen pixels' 48 bytes.
  alignas(64) uint8_t order[64];
  for (int k = 0; k < 64; ++k) order[k] = static_cast<uint8_t>(k < 48 ? k / 3 * 4 + k % 3 : 0);
  const __m512i pack = _mm512_load_si512(order);
  for (; j + 16 <= count; j += 16) {
    const int32_t* b = ax.base_bytes.data() + j;
    if (b[15] - b[0] > 122 || b[0] + 128 > row_bytes) break;
    const __m512i rel = _mm512_sub_epi32(_mm512_loadu_si512(b), _mm512_set1_epi32(b[0]));
    const __m512 fx = _mm512_loadu_ps(ax.frac.data() + j), gx = _mm512_loadu_ps(ax.rest.data() + j);
    __m512 colour[2][6];   // row, then blue, green, red of the base and of its neighbour
    for (int r = 0; r < (one_row ? 1 : 2); ++r) {
      const uint8_t* in = (r == 0 ? r0 : r1) + b[0];
      const __m512i lo = _mm512_loadu_si512(in), hi = _mm512_loadu_si512(in + 64);
      for (int k = 0; k < 6; ++k)
        colour[r][k] = _mm512_cvtepi32_ps(
            _mm512_maskz_permutex2var_epi8(kLow, lo, _mm512_add_epi32(rel, _mm512_set1_epi32(k)), hi));
    }
    const __m512 w00 = _mm512_mul_ps(gx, vgy), w10 = _mm512_mul_ps(fx, vgy);
    __m512i words = _mm512_setzero_si512();
    for (int k = 0; k < 3; ++k) {
      __m512 v = _mm512_add_ps(_mm512_mul_ps(w00, colour[0][k]), _mm512_mul_ps(w10, colour[0][k + 3]));
      if (!one_row) {
        const __m512 w01 = _mm512_mul_ps(gx, vfy), w11 = _mm512_mul_ps(fx, vfy);
        v = _mm512_add_ps(v, _mm512_mul_ps(w01, colour[1][k]));
        v = _mm512_add_ps(v, _mm512_mul_ps(w11, colour[1][k + 3]));
      }
      words = _mm512_or_si512(words, _mm512_slli_epi32(limit16_bytes(v), 8 * k));
    }
    _mm512_mask_storeu_epi8(row + 3 * static_cast<size_t>(j), (__mmask64{1} << 48) - 1,
                            _mm512_permutexvar_epi8(pack, words));
  }
  return j;
}
#pragma GCC diagnostic pop
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// The low bytes of eight 32-bit lanes, stored as eight bytes at `out`.
ZV_AVX2 void store_low_bytes8(__m256i v, uint8_t* out) {
  const __m256i low =
      _mm256_shuffle_epi8(v, _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
                                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                   _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(low, _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1))));
}

// The indices of eight colours (blue | green << 8 | red << 16) of a counted cube (CubeIndex), in the
// low bytes of the lanes: each channel's byte counts the levels it passes, and the counts times the
// strides are summed.
ZV_AVX2 __m256i cube_indices8(__m256i bgr, const CubeIndex& cube) {
  const __m256i v = _mm256_xor_si256(bgr, _mm256_set1_epi8(static_cast<char>(0x80)));
  __m256i count = _mm256_setzero_si256();
  for (int k = 0; k < cube.rises; ++k)
    count = _mm256_sub_epi8(count, _mm256_cmpgt_epi8(v, _mm256_set1_epi32(static_cast<int>(cube.above[k]))));
  const __m256i pairs = _mm256_maddubs_epi16(count, _mm256_set1_epi32(static_cast<int>(cube.stride)));
  return _mm256_madd_epi16(pairs, _mm256_set1_epi16(1));
}

// The indices of eight colours (blue | green << 8 | red << 16) from the map, stored as eight bytes at
// `out`. Cells not yet in the map are worked out first.
ZV_AVX2 void store_nearest8(__m256i bgr, NearestMap& map, uint8_t* out) {
  if (map.cube().counted) {
    store_low_bytes8(cube_indices8(bgr, map.cube()), out);
    return;
  }
  const __m256i cell =
      _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(bgr, 9), _mm256_set1_epi32(0x7c00)),
                                      _mm256_and_si256(_mm256_srli_epi32(bgr, 6), _mm256_set1_epi32(0x3e0))),
                      _mm256_and_si256(_mm256_srli_epi32(bgr, 3), _mm256_set1_epi32(0x1f)));
  const int* cells = reinterpret_cast<const int*>(map.cells());
  // Neighbouring colours of smooth pictures often share one cell: one read of it serves all eight.
  const uint32_t first = static_cast<uint32_t>(_mm256_cvtsi256_si32(cell));
  __m256i state;
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(cell, _mm256_set1_epi32(static_cast<int>(first)))) == -1) {
    int one = __atomic_load_n(cells + first, __ATOMIC_ACQUIRE);   // as another thread's fill stores it
    if (one == 0) one = static_cast<int>(map.fill(first));
    if (!(static_cast<uint32_t>(one) & NearestMap::kAnswers)) {
      std::memset(out, one & 0xff, 8);
      return;
    }
    state = _mm256_set1_epi32(one);
  } else {
    state = _mm256_i32gather_epi32(cells, cell, 4);
  }
  int unknown = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(state, _mm256_setzero_si256())));
  if (unknown != 0) {
    alignas(32) uint32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), cell);
    for (; unknown != 0; unknown &= unknown - 1) {
      map.fill(at[__builtin_ctz(static_cast<unsigned>(unknown))]);
    }
    state = _mm256_i32gather_epi32(cells, cell, 4);
  }
  __m256i index = _mm256_and_si256(state, _mm256_set1_epi32(0xff));
  const __m256i answers = _mm256_set1_epi32(static_cast<int>(NearestMap::kAnswers));
  const __m256i many = _mm256_cmpeq_epi32(_mm256_and_si256(state, answers), answers);
  if (!_mm256_testz_si256(many, many)) {
    const __m256i place =
        _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(bgr, 10), _mm256_set1_epi32(0x1c0)),
                                        _mm256_and_si256(_mm256_srli_epi32(bgr, 5), _mm256_set1_epi32(0x38))),
                        _mm256_and_si256(bgr, _mm256_set1_epi32(7)));
    const __m256i at =
        _mm256_add_epi32(_mm256_and_si256(state, _mm256_set1_epi32(static_cast<int>(NearestMap::kPlace))), place);
    const __m256i words = _mm256_mask_i32gather_epi32(index, reinterpret_cast<const int*>(map.answers()), at, many, 1);
    index = _mm256_and_si256(words, _mm256_set1_epi32(0xff));
  }
  store_low_bytes8(index, out);
}

// Table indices of eight pixels of a source: `at` their bytes' offsets from the first row, `sub` the
// shift of each pixel within its byte. A word is read from each offset; near the end of the rows,
// where a word would reach beyond them, the last word of the rows is read instead.
template <int Bits>
ZV_AVX2 __m256i gather_indices8(const uint8_t* bits, __m256i at, __m256i sub, __m256i last_word) {
  const __m256i from = _mm256_min_epi32(at, last_word);
  const __m256i word = _mm256_i32gather_epi32(reinterpret_cast<const int*>(bits), from, 1);
  const __m256i shift = _mm256_add_epi32(_mm256_slli_epi32(_mm256_sub_epi32(at, from), 3), sub);
  constexpr int kMask = Bits == 8 ? 0xff : Bits == 4 ? 0x0f : 0x01;
  return _mm256_and_si256(_mm256_srlv_epi32(word, shift), _mm256_set1_epi32(kMask));
}

// The byte of pixel m within its row, and the shift of the pixel within that byte.
template <int Bits>
ZV_AVX2 __m256i pixel_byte8(__m256i m) {
  if constexpr (Bits == 8) return m;
  if constexpr (Bits == 4) return _mm256_srli_epi32(m, 1);
  return _mm256_srli_epi32(m, 3);
}
template <int Bits>
ZV_AVX2 __m256i pixel_shift8(__m256i m) {
  if constexpr (Bits == 8) return _mm256_setzero_si256();
  if constexpr (Bits == 4) return _mm256_slli_epi32(_mm256_andnot_si256(m, _mm256_set1_epi32(1)), 2);
  return _mm256_sub_epi32(_mm256_set1_epi32(7), _mm256_and_si256(m, _mm256_set1_epi32(7)));
}

// Bilinear rotation of pixels x0.. of one destination row of a table image, eight at a time (x0 a
// multiple of 8): every lane does rotate_pixel_fast's operations in its order (the source position,
// the bounds, the neighbourhood moved inside, the weights and the colour sum), so the indices are the
// ones it writes; the neighbours' indices and colours are gathered. Returns the first pixel left.
// The source's rows must span at least 4 bytes and at most INT32_MAX.
template <int Bits>
__attribute__((target("avx2"))) int rotate_segment_table8(const SampleSource& src, const TableColours& tc,
                                                          NearestMap* map, float c, float s, const RotationRow& rr,
                                                          int x0, int x1, uint8_t* row, int dst_w) {
  const RotationLanes8 lanes = rotation_lanes8(src, c, s, rr);
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256i zero = _mm256_setzero_si256(), step = _mm256_set1_epi32(1);
  const __m256i last_m = _mm256_set1_epi32(src.width - 2), last_t = _mm256_set1_epi32(src.height - 2);
  const __m256i max_m = _mm256_set1_epi32(src.width - 1), max_t = _mm256_set1_epi32(src.height - 1);
  const __m256i stride = _mm256_set1_epi32(static_cast<int>(src.stride));
  const __m256i last_word = _mm256_set1_epi32(static_cast<int>(src.stride * static_cast<size_t>(src.height)) - 4);
  const int* packed = reinterpret_cast<const int*>(tc.packed);
  int x = x0;
  for (; x + 8 <= x1; x += 8) {
    __m256 sx, sy, in;
    const int inside = rotation_positions8(lanes, x, dst_w, &sx, &sy, &in);
    if (inside == 0) continue;
    __m256i m = _mm256_cvttps_epi32(sx), t = _mm256_cvttps_epi32(sy);
    const __m256 fx = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(m)), fy = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(t));
    // The base moves inside at the last column and row; lanes outside the source are brought inside
    // too, so that every read lies in the source (their results are not written).
    m = _mm256_max_epi32(_mm256_min_epi32(m, last_m), zero);
    t = _mm256_max_epi32(_mm256_min_epi32(t, last_t), zero);
    const __m256i m1 = _mm256_min_epi32(_mm256_add_epi32(m, step), max_m);
    const __m256i t1 = _mm256_min_epi32(_mm256_add_epi32(t, step), max_t);
    const __m256i r0 = _mm256_mullo_epi32(t, stride), r1 = _mm256_mullo_epi32(t1, stride);
    const __m256i b0 = pixel_byte8<Bits>(m), b1 = pixel_byte8<Bits>(m1);
    const __m256i s0 = pixel_shift8<Bits>(m), s1 = pixel_shift8<Bits>(m1);
    const __m256i i00 = gather_indices8<Bits>(src.bits, _mm256_add_epi32(r0, b0), s0, last_word);
    const __m256i i10 = gather_indices8<Bits>(src.bits, _mm256_add_epi32(r0, b1), s1, last_word);
    const __m256i i01 = gather_indices8<Bits>(src.bits, _mm256_add_epi32(r1, b0), s0, last_word);
    const __m256i i11 = gather_indices8<Bits>(src.bits, _mm256_add_epi32(r1, b1), s1, last_word);
    const __m256i c00 = _mm256_i32gather_epi32(packed, i00, 4), c10 = _mm256_i32gather_epi32(packed, i10, 4);
    const __m256i c01 = _mm256_i32gather_epi32(packed, i01, 4), c11 = _mm256_i32gather_epi32(packed, i11, 4);
    const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
    const __m256 w00 = _mm256_mul_ps(gx, gy), w10 = _mm256_mul_ps(fx, gy);
    const __m256 w01 = _mm256_mul_ps(gx, fy), w11 = _mm256_mul_ps(fx, fy);
    __m256i words = zero;
    for (int shift = 0; shift <= 16; shift += 8) {
      const __m256i v = mix8(w00, w10, w01, w11, channel8(c00, shift), channel8(c10, shift), channel8(c01, shift),
                             channel8(c11, shift));
      words = _mm256_or_si256(words, _mm256_slli_epi32(v, shift));
    }
    uint8_t indices[8];
    if (map != nullptr) {
      store_nearest8(words, *map, indices);
    } else {
      alignas(32) uint32_t colours[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(colours), words);
      src.palette->nearest_many(colours, 8, indices);
    }
    if (inside == 0xff) {
      write_eight<Bits>(row, x, indices);
    } else {
      for (int k = 0; k < 8; ++k)
        if (inside & (1 << k)) write_index<Bits>(row, x + k, indices[k]);
    }
  }
  return x;
}

// Bicubic rotation of pixels x0.. of one destination row of a table image, eight at a time (x0 a
// multiple of 8): every lane does rotate_pixel_fast's operations in its order (the source position,
// the bounds, the neighbourhood limited to the source, the weights, and each colour's sum over the
// sixteen neighbours, rows outer and columns inner, without fused multiply-adds), so the colours are
// the ones it sums and the indices the ones it writes. The four columns of a neighbourhood lie within
// four pixels from the first (moved inside the row), so one word read for each row holds all four
// indices; the colours are gathered from the prepared table. With `Greys`, `src` holds a grey
// table's greys, one a byte: the three sums are then one sum of the greys read, and `grey_index`
// gives its index. Returns the first pixel left. The source's rows must span at least 4 bytes and at
// most INT32_MAX.
template <int Bits, bool Greys = false>
__attribute__((target("avx2"))) int rotate_segment_table_bicubic8(const SampleSource& src, const TableColours& tc,
                                                                  const int32_t* grey_index, float c, float s,
                                                                  const RotationRow& rr, int x0, int x1, uint8_t* row,
                                                                  int dst_w) {
  constexpr int kRead = Greys ? 8 : Bits;   // the source's bits a pixel
  const RotationLanes8 lanes = rotation_lanes8(src, c, s, rr);
  const __m256 one = _mm256_set1_ps(1.0f), two = _mm256_set1_ps(2.0f), zero = _mm256_setzero_ps();
  const __m256i izero = _mm256_setzero_si256();
  const __m256i last_m = _mm256_set1_epi32(src.width - 1), last_t = _mm256_set1_epi32(src.height - 1);
  const __m256i last_start = _mm256_set1_epi32(src.width - 4);
  const __m256i stride = _mm256_set1_epi32(static_cast<int>(src.stride));
  const __m256i last_word = _mm256_set1_epi32(static_cast<int>(src.stride * static_cast<size_t>(src.height)) - 4);
  constexpr int kMask = kRead == 8 ? 0xff : kRead == 4 ? 0x0f : 0x01;
  const __m256i index_mask = _mm256_set1_epi32(kMask), bytes = _mm256_set1_epi32(0xff);
  const int* packed = reinterpret_cast<const int*>(tc.packed);
  int x = x0;
  for (; x + 8 <= x1; x += 8) {
    __m256 sx, sy, in;
    const int inside = rotation_positions8(lanes, x, dst_w, &sx, &sy, &in);
    if (inside == 0) continue;
    const __m256i m = _mm256_cvttps_epi32(sx), t = _mm256_cvttps_epi32(sy);
    const __m256 fx = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(m)), fy = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(t));
    // Lanes outside the source are limited like the others, so every read lies in the source (their
    // results are not written).
    const __m256i first =
        _mm256_max_epi32(_mm256_min_epi32(_mm256_sub_epi32(m, _mm256_set1_epi32(1)), last_start), izero);
    const __m256i first_byte = pixel_byte8<kRead>(first);
    __m256i shift[4];
    for (int k = 0; k < 4; ++k) {
      const __m256i col =
          _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(m, _mm256_set1_epi32(k - 1)), izero), last_m);
      // Bit position of the column's index in the word read from the first column's byte on.
      shift[k] = _mm256_add_epi32(_mm256_slli_epi32(_mm256_sub_epi32(pixel_byte8<kRead>(col), first_byte), 3),
                                  pixel_shift8<kRead>(col));
    }
    const __m256 wx[4] = {cubic_weights8(_mm256_add_ps(one, fx)), cubic_weights8(fx),
                          cubic_weights8(_mm256_sub_ps(one, fx)), cubic_weights8(_mm256_sub_ps(two, fx))};
    const __m256 wy[4] = {cubic_weights8(_mm256_add_ps(one, fy)), cubic_weights8(fy),
                          cubic_weights8(_mm256_sub_ps(one, fy)), cubic_weights8(_mm256_sub_ps(two, fy))};
    __m256 acc[3] = {zero, zero, zero};
    for (int j = 0; j < 4; ++j) {
      const __m256i r =
          _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(t, _mm256_set1_epi32(j - 1)), izero), last_t);
      const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(r, stride), first_byte);
      // Near the end of the rows, where a word would reach beyond them, the last word is read.
      const __m256i from = _mm256_min_epi32(at, last_word);
      const __m256i word = _mm256_i32gather_epi32(reinterpret_cast<const int*>(src.bits), from, 1);
      const __m256i lift = _mm256_slli_epi32(_mm256_sub_epi32(at, from), 3);
      for (int i = 0; i < 4; ++i) {
        const __m256i index = _mm256_and_si256(_mm256_srlv_epi32(word, _mm256_add_epi32(shift[i], lift)), index_mask);
        const __m256 w = _mm256_mul_ps(wx[i], wy[j]);
        if constexpr (Greys) {
          acc[0] = _mm256_add_ps(acc[0], _mm256_mul_ps(w, _mm256_cvtepi32_ps(index)));
          continue;
        }
        const __m256i p = _mm256_i32gather_epi32(packed, index, 4);
        acc[0] = _mm256_add_ps(acc[0], _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_and_si256(p, bytes))));
        acc[1] = _mm256_add_ps(acc[1],
                               _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 8), bytes))));
        acc[2] = _mm256_add_ps(acc[2], _mm256_mul_ps(w, _mm256_cvtepi32_ps(_mm256_srli_epi32(p, 16))));
      }
    }
    uint8_t indices[8];
    if constexpr (Greys) {
      store_low_bytes8(_mm256_i32gather_epi32(grey_index, limit8(acc[0]), 4), indices);
    } else {
      const __m256i words = _mm256_or_si256(
          limit8(acc[0]), _mm256_or_si256(_mm256_slli_epi32(limit8(acc[1]), 8), _mm256_slli_epi32(limit8(acc[2]), 16)));
      alignas(32) uint32_t colours[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(colours), words);
      src.palette->nearest_many(colours, 8, indices);
    }
    if (inside == 0xff) {
      write_eight<Bits>(row, x, indices);
    } else {
      for (int k = 0; k < 8; ++k)
        if (inside & (1 << k)) write_index<Bits>(row, x + k, indices[k]);
    }
  }
  return x;
}
#endif

// A table whose entries are all greys (red, green and blue equal; the unused slots are black): each
// channel of an interpolated colour is then the same sum of the same values, so the colour is a grey,
// and the index its nearest entry has depends on that grey alone. The loops for such tables sum one
// channel of grey bytes and map the grey through `index`; the pixels are the ones the colour sums give.
struct GreyTable {
  uint8_t grey[256];    // each index's grey
  uint8_t index[256];   // the index the nearest lookup gives for each grey
  int32_t wide[256];    // index again, one a word for gathers
  bool identity;        // grey[i] = i and index[i] = i: indices and greys are the same bytes
  // index as a step function of the grey, where it has at most 16 steps (tables of 16 entries and
  // fewer): index[g] is step_index[the count of bounds at or below g].
  bool stepped;
  int bounds;
  uint8_t bound[15];
  uint8_t step_index[16];
};

bool grey_table(const LookupPalette& p, GreyTable* out) {
  for (unsigned i = 0; i < 256; ++i) {
    const DibRgbQuad& e = p.entries[i];
    if (e.rgbRed != e.rgbGreen || e.rgbGreen != e.rgbBlue) return false;
    out->grey[i] = e.rgbRed;
  }
  out->identity = true;
  for (unsigned v = 0; v < 256; ++v) {
    const auto g = static_cast<uint8_t>(v);
    out->index[v] = static_cast<uint8_t>(p.nearest(g, g, g));
    out->wide[v] = out->index[v];
    out->identity = out->identity && out->grey[v] == v && out->index[v] == v;
  }
  out->bounds = 0;
  out->stepped = true;
  std::memset(out->step_index, 0, sizeof out->step_index);
  out->step_index[0] = out->index[0];
  for (unsigned v = 1; v < 256 && out->stepped; ++v) {
    if (out->index[v] == out->index[v - 1]) continue;
    if (out->bounds == 15) {
      out->stepped = false;
    } else {
      out->bound[out->bounds++] = static_cast<uint8_t>(v);
      out->step_index[out->bounds] = out->index[v];
    }
  }
  return true;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The greys of the 4-bit pixels of `bytes` bytes, 16 bytes at a time (each nibble's grey picked by a
// byte shuffle from the 16 of the table, the high nibble's first). Returns the bytes done.
__attribute__((target("avx2"))) size_t nibble_greys(const uint8_t* in, size_t bytes, const uint8_t* grey,
                                                    uint8_t* out) {
  const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey));
  const __m128i low = _mm_set1_epi8(0x0f);
  size_t b = 0;
  for (; b + 16 <= bytes; b += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + b));
    const __m128i high_greys = _mm_shuffle_epi8(table, _mm_and_si128(_mm_srli_epi16(v, 4), low));
    const __m128i low_greys = _mm_shuffle_epi8(table, _mm_and_si128(v, low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * b), _mm_unpacklo_epi8(high_greys, low_greys));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * b + 16), _mm_unpackhi_epi8(high_greys, low_greys));
  }
  return b;
}
#endif

// The greys of a grey-table image's rows, one a byte (one plane).
template <int Bits>
class GreyValues {
 public:
  static constexpr int kPlanes = 1;
  explicit GreyValues(const GreyTable& gt) : gt_(gt) {
    // The greys of every byte of a 4- or 1-bit row, leftmost pixel first.
    if constexpr (Bits < 8) {
      constexpr int kPerByte = 8 / Bits;
      for (unsigned b = 0; b < 256; ++b) {
        const uint8_t one = static_cast<uint8_t>(b);
        for (int k = 0; k < kPerByte; ++k) byte_greys_[b][k] = gt.grey[read_index<Bits>(&one, k)];
      }
    }
    for (unsigned i = 0; i < 256; ++i) self_[i] = gt.index[gt.grey[i]];
  }
  // The index the nearest lookup gives for each entry's own grey.
  const uint8_t* self() const { return self_; }
  // The greys of one source row `in` of `width` pixels at `out`, whole bytes of pixels at 1 and 4
  // bits (`out` has room for the last byte's).
  void put(const uint8_t* in, size_t width, uint8_t* out, size_t /*step*/) const {
    if constexpr (Bits == 8) {
      if (gt_.identity) {
        std::memcpy(out, in, width);
      } else {
        for (size_t x = 0; x < width; ++x) out[x] = gt_.grey[in[x]];
      }
    } else {
      constexpr size_t kPerByte = 8 / Bits;
      size_t b = 0;
#if defined(__x86_64__) && defined(__GNUC__)
      if constexpr (Bits == 4) b = nibble_greys(in, (width + 1) / 2, gt_.grey, out);
#endif
      for (; b < (width + kPerByte - 1) / kPerByte; ++b) std::memcpy(out + kPerByte * b, byte_greys_[in[b]], kPerByte);
    }
  }

 private:
  const GreyTable& gt_;
  uint8_t byte_greys_[256][8] = {};
  uint8_t self_[256];
};

#if defined(__x86_64__) && defined(__GNUC__)
// Byte `at[k]` of the 256 of `table` (four registers of 64) in lane k.
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline __m512i table_bytes64(
    const __m512i table[4], __m512i at) {
  const __m512i low = _mm512_permutex2var_epi8(table[0], at, table[1]);
  const __m512i high = _mm512_permutex2var_epi8(table[2], at, table[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(at), low, high);
}

// The blue, green and red planes of `width` index bytes, 64 at a time; returns the pixels done.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t colour_planes_vbmi(const uint8_t* in, size_t width,
                                                                                 const uint8_t (*value)[256],
                                                                                 uint8_t* out, size_t step) {
  __m512i table[3][4];
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 4; ++q) table[p][q] = _mm512_loadu_si512(value[p] + 64 * q);
  size_t x = 0;
  for (; x + 64 <= width; x += 64) {
    const __m512i at = _mm512_loadu_si512(in + x);
    for (int p = 0; p < 3; ++p) _mm512_storeu_si512(out + p * step + x, table_bytes64(table[p], at));
  }
  return x;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// colour_planes_vbmi with 256-bit vectors, 32 indices at a time: by byte shuffles from the first 16
// entries where the indices stay below 16 (`small`), else by gathers of the packed colours. Returns
// the pixels done.
template <bool Small>
__attribute__((target("avx2"))) size_t colour_planes_avx2(const uint8_t* in, size_t width, const uint8_t (*value)[256],
                                                          const uint32_t* packed, uint8_t* out, size_t step) {
  size_t x = 0;
  if constexpr (Small) {
    __m256i table[3];
    for (int p = 0; p < 3; ++p)
      table[p] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(value[p])));
    for (; x + 32 <= width; x += 32) {
      const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
      for (int p = 0; p < 3; ++p)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + p * step + x), _mm256_shuffle_epi8(table[p], at));
    }
  } else {
    const __m256i split = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                                           13, 2, 6, 10, 14, 3, 7, 11, 15);
    for (; x + 8 <= width; x += 8) {
      const __m256i at = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + x)));
      // Blue, green, red of four pixels a half, then the halves' planes side by side.
      const __m256i bgr = _mm256_permutevar8x32_epi32(
          _mm256_shuffle_epi8(_mm256_i32gather_epi32(reinterpret_cast<const int*>(packed), at, 4), split),
          _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
      const __m128i blue_green = _mm256_castsi256_si128(bgr), red = _mm256_extracti128_si256(bgr, 1);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), blue_green);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + step + x), _mm_unpackhi_epi64(blue_green, blue_green));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * step + x), red);
    }
  }
  return x;
}
#endif

// The colours of a colour-table image's rows as three planes of bytes (blue, green, red), `step`
// bytes apart: each index's entry, as the colour sums take it.
template <int Bits>
class ColourValues {
 public:
  static constexpr int kPlanes = 3;
  explicit ColourValues(const LookupPalette& p) {
    for (unsigned i = 0; i < 256; ++i) {
      const DibRgbQuad& e = p.entries[i];
      value_[0][i] = e.rgbBlue;
      value_[1][i] = e.rgbGreen;
      value_[2][i] = e.rgbRed;
      self_[i] = static_cast<uint8_t>(p.nearest(e.rgbRed, e.rgbGreen, e.rgbBlue));
      packed_[i] = uint32_t{e.rgbBlue} | uint32_t{e.rgbGreen} << 8 | uint32_t{e.rgbRed} << 16;
    }
  }
  // The index the nearest lookup gives for each entry's own colour.
  const uint8_t* self() const { return self_; }

  void put(const uint8_t* in, size_t width, uint8_t* out, size_t step) const {
    // 1 and 4 bits: the indices one a byte first, in the first plane's place (the planes follow it).
    const uint8_t* indices = in;
    if constexpr (Bits != 8) {
      size_t x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
      static constexpr uint8_t kSelf[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
      if constexpr (Bits == 4) x = 2 * nibble_greys(in, (width + 1) / 2, kSelf, out);
#endif
      for (; x < width; ++x) out[x] = static_cast<uint8_t>(read_index<Bits>(in, static_cast<int>(x)));
      indices = out;
    }
    size_t x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (has_vbmi()) {
      x = colour_planes_vbmi(indices, width, value_, out, step);
    } else if (has_avx2()) {
      // The indices of 4-bit rows lie below 16.
      x = Bits == 8 ? colour_planes_avx2<false>(indices, width, value_, packed_, out, step)
                    : colour_planes_avx2<true>(indices, width, value_, packed_, out, step);
    }
#endif
    for (; x < width; ++x) {
      const uint32_t bgr = packed_[indices[x]];
      out[2 * step + x] = static_cast<uint8_t>(bgr >> 16);
      out[step + x] = static_cast<uint8_t>(bgr >> 8);
      out[x] = static_cast<uint8_t>(bgr);
    }
  }

 private:
  uint8_t value_[3][256];
  uint32_t packed_[256];   // blue | green << 8 | red << 16: one read a pixel where the planes are split one by one
  uint8_t self_[256];
};

// The planes of the source rows a resize reads (`Values`: greys or colours), each plane with 64
// bytes more than the row's pixels so that a vector may load 64 from any of its pixels on. The rows
// a destination row needs rise with it, so the oldest row goes when a new one comes.
template <class Values>
class ValueRows {
 public:
  ValueRows(const SampleSource& src, const Values& values)
      : src_(src), values_(values), step_(static_cast<size_t>(src.width) + 64) {}
  size_t step() const { return step_; }
  const uint8_t* get(int t) {
    for (Row& r : rows_)
      if (r.row == t) return r.planes.data();
    Row& r = rows_[next_];
    next_ = (next_ + 1) % kRows;
    r.row = t;
    r.planes.resize(Values::kPlanes * step_);
    values_.put(src_.row(t), static_cast<size_t>(src_.width), r.planes.data(), step_);
    return r.planes.data();
  }

 private:
  struct Row {
    int row = -1;
    std::vector<uint8_t> planes;
  };
  static constexpr int kRows = 8;
  const SampleSource& src_;
  const Values& values_;
  size_t step_;
  Row rows_[kRows];
  int next_ = 0;
};

#if defined(__x86_64__) && defined(__GNUC__)
// Bilinear rotation of pixels x0.. of one destination row of a grey-table image, eight at a time (x0
// a multiple of 8): each lane does rotate_pixel_fast's operations in its order (the source position,
// the bounds, the neighbourhood moved inside, the weights and the sum, once for the grey), so the
// indices are the ones it writes. `src` is the source's greys, one a byte (an 8-bit source itself
// when its indices are its greys); one word read at each base holds the base and its right
// neighbour. The source must be at least 2 x 2 pixels, its rows spanning at least 4 bytes and at most
// INT32_MAX. Returns the first pixel left.
template <int Bits>
__attribute__((target("avx2"))) int rotate_segment_grey8(const SampleSource& src, const uint8_t* greys,
                                                         const GreyTable& gt, float c, float s, const RotationRow& rr,
                                                         int x0, int x1, uint8_t* row, int dst_w) {
  const RotationLanes8 lanes = rotation_lanes8(src, c, s, rr);
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i last_m = _mm256_set1_epi32(src.width - 2), last_t = _mm256_set1_epi32(src.height - 2);
  const __m256i stride = _mm256_set1_epi32(static_cast<int>(src.stride));
  const __m256i last_word = _mm256_set1_epi32(static_cast<int>(src.stride * static_cast<size_t>(src.height)) - 4);
  const __m256i bytes = _mm256_set1_epi32(0xff);
  const __m128i compact = _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const auto* words = reinterpret_cast<const int*>(greys);
  int x = x0;
  for (; x + 8 <= x1; x += 8) {
    __m256 sx, sy, in;
    const int inside = rotation_positions8(lanes, x, dst_w, &sx, &sy, &in);
    if (inside == 0) continue;
    __m256i m = _mm256_cvttps_epi32(sx), t = _mm256_cvttps_epi32(sy);
    const __m256 fx = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(m)), fy = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(t));
    // Lanes outside the source are brought inside too, so every read lies in the source (their results
    // are not written).
    m = _mm256_max_epi32(_mm256_min_epi32(m, last_m), zero);
    t = _mm256_max_epi32(_mm256_min_epi32(t, last_t), zero);
    const __m256i at0 = _mm256_add_epi32(_mm256_mullo_epi32(t, stride), m), at1 = _mm256_add_epi32(at0, stride);
    // Near the end of the rows, where a word would reach beyond them, the last word is read.
    const __m256i from0 = _mm256_min_epi32(at0, last_word), from1 = _mm256_min_epi32(at1, last_word);
    const __m256i shift0 = _mm256_slli_epi32(_mm256_sub_epi32(at0, from0), 3);
    const __m256i shift1 = _mm256_slli_epi32(_mm256_sub_epi32(at1, from1), 3);
    const __m256i w0 = _mm256_srlv_epi32(_mm256_i32gather_epi32(words, from0, 1), shift0);
    const __m256i w1 = _mm256_srlv_epi32(_mm256_i32gather_epi32(words, from1, 1), shift1);
    const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
    const __m256 w00 = _mm256_mul_ps(gx, gy), w10 = _mm256_mul_ps(fx, gy);
    const __m256 w01 = _mm256_mul_ps(gx, fy), w11 = _mm256_mul_ps(fx, fy);
    __m256i v = mix8(w00, w10, w01, w11, channel8(w0, 0), channel8(w0, 8), channel8(w1, 0), channel8(w1, 8));
    if (!gt.identity) v = _mm256_i32gather_epi32(gt.wide, v, 4);
    v = _mm256_and_si256(v, bytes);
    alignas(16) uint8_t indices[16];
    const __m128i lo = _mm_shuffle_epi8(_mm256_castsi256_si128(v), compact);
    const __m128i hi = _mm_shuffle_epi8(_mm256_extracti128_si256(v, 1), compact);
    _mm_store_si128(reinterpret_cast<__m128i*>(indices), _mm_unpacklo_epi32(lo, hi));
    if (inside == 0xff) {
      write_eight<Bits>(row, x, indices);
    } else {
      for (int k = 0; k < 8; ++k)
        if (inside & (1 << k)) write_index<Bits>(row, x + k, indices[k]);
    }
  }
  return x;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#pragma GCC diagnostic push
#if !defined(__clang__)   // a warning of GCC's only
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Bilinear rotation of pixels x0.. of one destination row of a 24-bit image, eight at a time, as
// rotate_segment_bilinear24_avx2 does it (the same positions, bases, weights and sums in the same
// order, so the same bytes) but with one 8-byte read at each base of the two rows, which holds the
// base and its right neighbour, as plain loads (gathers are slower than loads on some processors, and
// four of them read each pair twice). Each channel is picked into its lane by a
// byte permute. A group whose last read would pass the last row's end is left to the caller.
// Returns the first pixel left.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) int rotate_segment_bilinear24_vbmi(
    const SampleSource& src, float c, float s, const RotationRow& rr, int x0, int x1, uint8_t* row, int dst_w) {
  const RotationLanes8 lanes = rotation_lanes8(src, c, s, rr);
  const auto [one, lift, top, zero, last_m, last_t, stride, three] = bilinear24_lanes(src);
  // The last base whose lower row's eight bytes lie inside the rows.
  const int size = static_cast<int>(src.stride * static_cast<size_t>(src.height));
  const __m256i last_read = _mm256_set1_epi32(size - 8 - static_cast<int>(src.stride));
  // Byte 8 x lane + k of the eight words into the low byte of 32-bit lane `lane`, for k = 0..5.
  __m512i pick[6];
  for (int k = 0; k < 6; ++k)
    pick[k] =
        _mm512_add_epi32(_mm512_setr_epi32(0, 8, 16, 24, 32, 40, 48, 56, 0, 0, 0, 0, 0, 0, 0, 0), _mm512_set1_epi32(k));
  constexpr __mmask64 kLow = 0x11111111ull;   // the low byte of each of the eight lanes
  int x = x0;
  for (; x + 8 <= x1; x += 8) {
    __m256 sx, sy, in;
    const int inside = rotation_positions8(lanes, x, dst_w, &sx, &sy, &in);
    if (inside == 0) continue;
    const __m256i mt = _mm256_cvttps_epi32(sx), tt = _mm256_cvttps_epi32(sy);
    const __m256 fx = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(mt)), fy = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(tt));
    const __m256i m = _mm256_min_epi32(mt, last_m), t = _mm256_min_epi32(tt, last_t);
    const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(t, stride), _mm256_mullo_epi32(m, three));
    const __mmask8 mask = static_cast<__mmask8>(inside);
    if (_mm256_mask_cmpgt_epi32_mask(mask, offset, last_read) != 0) break;
    const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
    const __m256 w00 = _mm256_mul_ps(gx, gy), w10 = _mm256_mul_ps(fx, gy);
    const __m256 w01 = _mm256_mul_ps(gx, fy), w11 = _mm256_mul_ps(fx, fy);
    // Lanes outside the source read the first pixels instead (their results are not stored).
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_maskz_mov_epi32(mask, offset));
    long long u[8], l[8];
    read_base_pairs8(src, at, u, l);
    const __m512i upper = _mm512_setr_epi64(u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7]);
    const __m512i lower = _mm512_setr_epi64(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7]);
#define ZV_CHANNEL(words, k) \
  _mm256_cvtepi32_ps(_mm512_castsi512_si256(_mm512_maskz_permutexvar_epi8(kLow, pick[k], words)))
    __m256i packed = _mm256_setzero_si256();
    for (int k = 0; k < 3; ++k) {
      __m256 v = _mm256_add_ps(_mm256_mul_ps(w00, ZV_CHANNEL(upper, k)), _mm256_mul_ps(w10, ZV_CHANNEL(upper, k + 3)));
      v = _mm256_add_ps(v, _mm256_mul_ps(w01, ZV_CHANNEL(lower, k)));
      v = _mm256_add_ps(v, _mm256_mul_ps(w11, ZV_CHANNEL(lower, k + 3)));
      v = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(v, lift), zero), top);
      packed = _mm256_or_si256(packed, _mm256_slli_epi32(_mm256_cvttps_epi32(v), 8 * k));
    }
    store_bgr8(row + 3 * static_cast<size_t>(x), packed, inside);
  }
  return x;
#undef ZV_CHANNEL
}
#pragma GCC diagnostic pop

// rotate_segment_bilinear24_vbmi's 8-byte reads with 256-bit registers only: each register holds
// the reads of four lanes (lanes 0, 1, 4, 5 or 2, 3, 6, 7, so that each 128-bit half serves two
// lanes of each half of the result) and each channel's byte is moved into its lane by byte shuffles,
// where rotate_segment_bilinear24_avx2 gathers four words a pixel. The same positions, bases, weights
// and sums in the same order, so the same bytes. Returns the first pixel left.
__attribute__((target("avx2"))) int rotate_segment_bilinear24_loads(const SampleSource& src, float c, float s,
                                                                    const RotationRow& rr, int x0, int x1,
                                                                    uint8_t* row, int dst_w) {
  const RotationLanes8 lanes = rotation_lanes8(src, c, s, rr);
  const auto [one, lift, top, zero, last_m, last_t, stride, three] = bilinear24_lanes(src);
  const int size = static_cast<int>(src.stride * static_cast<size_t>(src.height));
  const __m256i last_read = _mm256_set1_epi32(size - 8 - static_cast<int>(src.stride));
  // Byte k of each half's two reads into the low byte of its 32-bit lanes 0 and 1 (the first
  // register) or 2 and 3 (the second), for k = 0..5.
  __m256i pick_a[6], pick_b[6];
  for (int k = 0; k < 6; ++k) {
    const char a0 = static_cast<char>(k), a1 = static_cast<char>(8 + k), z = -1;
    pick_a[k] = _mm256_setr_epi8(a0, z, z, z, a1, z, z, z, z, z, z, z, z, z, z, z, a0, z, z, z, a1, z, z, z, z, z, z,
                                 z, z, z, z, z);
    pick_b[k] = _mm256_setr_epi8(z, z, z, z, z, z, z, z, a0, z, z, z, a1, z, z, z, z, z, z, z, z, z, z, z, a0, z, z,
                                 z, a1, z, z, z);
  }
  int x = x0;
  for (; x + 8 <= x1; x += 8) {
    __m256 sx, sy, in;
    const int inside = rotation_positions8(lanes, x, dst_w, &sx, &sy, &in);
    if (inside == 0) continue;
    const __m256i mt = _mm256_cvttps_epi32(sx), tt = _mm256_cvttps_epi32(sy);
    const __m256 fx = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(mt)), fy = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(tt));
    const __m256i m = _mm256_min_epi32(mt, last_m), t = _mm256_min_epi32(tt, last_t);
    // Lanes outside the source read the first pixels instead (their results are not stored).
    const __m256i offset = _mm256_and_si256(
        _mm256_add_epi32(_mm256_mullo_epi32(t, stride), _mm256_mullo_epi32(m, three)), _mm256_castps_si256(in));
    if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(offset, last_read))) != 0) break;
    const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
    const __m256 w00 = _mm256_mul_ps(gx, gy), w10 = _mm256_mul_ps(fx, gy);
    const __m256 w01 = _mm256_mul_ps(gx, fy), w11 = _mm256_mul_ps(fx, fy);
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), offset);
    long long u[8], l[8];
    read_base_pairs8(src, at, u, l);
    const __m256i upper_a = _mm256_setr_epi64x(u[0], u[1], u[4], u[5]), upper_b = _mm256_setr_epi64x(u[2], u[3], u[6], u[7]);
    const __m256i lower_a = _mm256_setr_epi64x(l[0], l[1], l[4], l[5]), lower_b = _mm256_setr_epi64x(l[2], l[3], l[6], l[7]);
#define ZV_CHANNEL(a, b, k) \
  _mm256_cvtepi32_ps(_mm256_or_si256(_mm256_shuffle_epi8(a, pick_a[k]), _mm256_shuffle_epi8(b, pick_b[k])))
    __m256i packed = _mm256_setzero_si256();
    for (int k = 0; k < 3; ++k) {
      __m256 v = _mm256_add_ps(_mm256_mul_ps(w00, ZV_CHANNEL(upper_a, upper_b, k)),
                               _mm256_mul_ps(w10, ZV_CHANNEL(upper_a, upper_b, k + 3)));
      v = _mm256_add_ps(v, _mm256_mul_ps(w01, ZV_CHANNEL(lower_a, lower_b, k)));
      v = _mm256_add_ps(v, _mm256_mul_ps(w11, ZV_CHANNEL(lower_a, lower_b, k + 3)));
      v = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(v, lift), zero), top);
      packed = _mm256_or_si256(packed, _mm256_slli_epi32(_mm256_cvttps_epi32(v), 8 * k));
    }
#undef ZV_CHANNEL
    store_bgr8(row + 3 * static_cast<size_t>(x), packed, inside);
  }
  return x;
}
#endif

template <int Bits>
void rotate_all(const DibLayout& src, const LookupPalette* palette, float c, float s, int bicubic_mode, uint8_t* dst,
                size_t dst_stride, int dst_w, int dst_h) {
  const SampleSource source{src.pixels, src.width, src.height, src.stride, palette};
  const size_t work = static_cast<size_t>(dst_w) * static_cast<size_t>(dst_h) * 12;
  if constexpr (Bits == 24) {
    dib_parallel_rows(dst_h, work, [=](int first, int last) {
      if (bicubic_mode) {
        rotate_rows<Bits, true>(source, nullptr, c, s, dst, dst_stride, dst_w, dst_h, first, last);
        return;
      }
#if defined(__x86_64__) && defined(__GNUC__)
      if (has_vbmi() && rotate24_avx2_usable(source)) {
        rotate_rows<Bits, false>(source, nullptr, c, s, dst, dst_stride, dst_w, dst_h, first, last,
                                 [&](const RotationRow& rr, int x0, int x1, uint8_t* row) {
                                   return rotate_segment_bilinear24_vbmi(source, c, s, rr, x0, x1, row, dst_w);
                                 });
        return;
      }
      if (has_avx2() && rotate24_avx2_usable(source)) {
        rotate_rows<Bits, false>(source, nullptr, c, s, dst, dst_stride, dst_w, dst_h, first, last,
                                 [&](const RotationRow& rr, int x0, int x1, uint8_t* row) {
                                   return rotate_segment_bilinear24_loads(source, c, s, rr, x0, x1, row, dst_w);
                                 });
        return;
      }
#endif
      rotate_rows<Bits, false>(source, nullptr, c, s, dst, dst_stride, dst_w, dst_h, first, last);
    });
  } else {
    const TableColours tc(*palette);
    // An 8-bit grey table rotates bilinearly through its greys: the source itself when its indices
    // are the greys, else a copy of it in greys (none when there is no room: the colour path serves).
    GreyTable gt;
    const uint8_t* greys = nullptr;
    std::vector<uint8_t> grey_copy;
    SampleSource plane = source;
    if ((!bicubic_mode || has_avx2()) && grey_table(*palette, &gt)) {
      if (Bits == 8 && gt.identity) {
        greys = src.pixels;
      } else {
        try {
          // 1 and 4 bits: rows of whole bytes of pixels, so each byte's greys go in at once.
          plane.stride = Bits == 8 ? src.stride : (static_cast<size_t>(src.width) + 7) / 8 * 8;
          grey_copy.resize(plane.stride * static_cast<size_t>(src.height));
          const GreyValues<Bits> values(gt);
          for (int t = 0; t < src.height; ++t)
            values.put(src.pixels + src.stride * static_cast<size_t>(t), static_cast<size_t>(src.width),
                       grey_copy.data() + plane.stride * t, plane.stride);
          greys = grey_copy.data();
        } catch (const std::bad_alloc&) {
        }
      }
      plane.bits = greys;
    }
    // Other tables' bilinear indices come from a map of nearest indices the threads share (none when
    // there is no room for it: the palette's lookup serves).
    std::optional<NearestMap> map;
#if defined(__x86_64__) && defined(__GNUC__)
    if (!bicubic_mode && greys == nullptr && has_avx2()) {
      try {
        map.emplace(*palette);
      } catch (const std::bad_alloc&) {
      }
    }
#endif
    table_rows(source, dst_h, work, [&](const SampleSource& mine, int first, int last) {
#if defined(__x86_64__) && defined(__GNUC__)
      const size_t total = mine.stride * static_cast<size_t>(mine.height);
      const bool vectors = has_avx2() && total >= 4 && total <= static_cast<size_t>(INT32_MAX);
      if (bicubic_mode && vectors && greys != nullptr && plane.stride >= 4 &&
          plane.stride * static_cast<size_t>(plane.height) <= static_cast<size_t>(INT32_MAX)) {
        rotate_rows<Bits, true>(mine, &tc, c, s, dst, dst_stride, dst_w, dst_h, first, last,
                                [&](const RotationRow& rr, int x0, int x1, uint8_t* row) {
                                  return rotate_segment_table_bicubic8<Bits, true>(plane, tc, gt.wide, c, s, rr, x0,
                                                                                   x1, row, dst_w);
                                });
        return;
      }
      if (bicubic_mode && vectors) {
        rotate_rows<Bits, true>(mine, &tc, c, s, dst, dst_stride, dst_w, dst_h, first, last,
                                [&](const RotationRow& rr, int x0, int x1, uint8_t* row) {
                                  return rotate_segment_table_bicubic8<Bits>(mine, tc, nullptr, c, s, rr, x0, x1, row,
                                                                             dst_w);
                                });
        return;
      }
#endif
      if (bicubic_mode) {
        rotate_rows<Bits, true>(mine, &tc, c, s, dst, dst_stride, dst_w, dst_h, first, last);
        return;
      }
#if defined(__x86_64__) && defined(__GNUC__)
      if (vectors && greys != nullptr && mine.width >= 2 && mine.height >= 2 &&
          plane.stride * static_cast<size_t>(plane.height) <= static_cast<size_t>(INT32_MAX)) {
        rotate_rows<Bits, false>(mine, &tc, c, s, dst, dst_stride, dst_w, dst_h, first, last,
                                 [&](const RotationRow& rr, int x0, int x1, uint8_t* row) {
                                   return rotate_segment_grey8<Bits>(plane, greys, gt, c, s, rr, x0, x1,
                                                                     row, dst_w);
                                 });
        return;
      }
      if (vectors) {
        rotate_rows<Bits, false>(mine, &tc, c, s, dst, dst_stride, dst_w, dst_h, first, last,
                                 [&](const RotationRow& rr, int x0, int x1, uint8_t* row) {
                                   return rotate_segment_table8<Bits>(mine, tc, map ? &*map : nullptr, c, s, rr, x0, x1,
                                                                      row, dst_w);
                                 });
        return;
      }
#endif
      rotate_rows<Bits, false>(mine, &tc, c, s, dst, dst_stride, dst_w, dst_h, first, last);
    });
  }
}

// Whether a bicubic sum over 16 neighbours of one colour c is sure to come back to c, given the exact
// sum of its weights (products of the float column and row weights) and of their sizes. The float sum
// lies within 18 units of the last place (2^-24) times c times the weights' sizes of c times their
// sum (two roundings per term, fifteen in the running sum); to_byte's lift of 0.001 then truncates
// it to c when the shortfall stays below 0.001 / 255 (c is at most 255).
inline bool flat_bicubic_keeps_entry(double weight_sum, double weight_size) {
  constexpr double kUnit = 1.0 / 16777216.0;
  return weight_sum - 18 * kUnit * weight_size >= 1.0 - 0.001 / 255.0 && weight_sum <= 1.001;
}

// A source row of a table image unpacked for a resize: one index a byte, and for each pixel how
// many pixels from it on (at most 4) have its index; and when asked for, the pixels' colours as three
// planes of floats (blue, green, red), each `plane_step` long with 16 more than the row's pixels so
// that sixteen colours can be loaded from any pixel on.
struct IndexRow {
  int row = -1;
  std::vector<uint8_t> index, run;
  std::vector<float> planes;
  size_t plane_step = 0;
};

template <int Bits>
void unpack_row(const SampleSource& src, const TableColours* colours, int t, IndexRow* out) {
  const size_t w = static_cast<size_t>(src.width);
  out->row = t;
  out->index.resize(w);
  out->run.resize(w);
  const uint8_t* in = src.row(t);
  uint8_t* index = out->index.data();
  if constexpr (Bits == 8) {
    std::memcpy(index, in, w);
  } else if constexpr (Bits == 4) {
    for (size_t x = 0; x + 1 < w; x += 2) {
      index[x] = static_cast<uint8_t>(in[x >> 1] >> 4);
      index[x + 1] = static_cast<uint8_t>(in[x >> 1] & 0x0fu);
    }
    if (w & 1) index[w - 1] = static_cast<uint8_t>(in[w >> 1] >> 4);
  } else {
    for (size_t x = 0; x < w; ++x) index[x] = static_cast<uint8_t>(read_index<Bits>(in, static_cast<int>(x)));
  }
  // The run from x is 1 + how many of the next three pixels continue it.
  uint8_t* run = out->run.data();
  const size_t inner = w > 3 ? w - 3 : 0;
  for (size_t x = 0; x < inner; ++x) {
    const unsigned e1 = index[x + 1] == index[x], e2 = e1 & (index[x + 2] == index[x]),
                   e3 = e2 & (index[x + 3] == index[x]);
    run[x] = static_cast<uint8_t>(1 + e1 + e2 + e3);
  }
  for (size_t x = inner; x < w; ++x) {
    unsigned n = 1;
    while (x + n < w && n < 4 && index[x + n] == index[x]) ++n;
    run[x] = static_cast<uint8_t>(n);
  }
  if (colours != nullptr) {
    out->plane_step = w + 16;
    out->planes.resize(3 * out->plane_step);   // the padding is loaded but never used
    float* blue = out->planes.data();
    float* green = blue + out->plane_step;
    float* red = green + out->plane_step;
    for (size_t x = 0; x < w; ++x) {
      const float* c = colours->bgr[out->index[x]];
      blue[x] = c[0];
      green[x] = c[1];
      red[x] = c[2];
    }
  }
}

// The unpacked rows a run of destination rows reads. The rows a destination row needs rise with it,
// so the oldest row goes when a new one comes.
template <int Bits>
class IndexRows {
 public:
  // With `colours`, every row unpacked gets its colour planes.
  explicit IndexRows(const SampleSource& src, const TableColours* colours = nullptr) : src_(src), colours_(colours) {}
  const IndexRow& get(int t) {
    for (IndexRow& r : rows_)
      if (r.row == t) return r;
    IndexRow& r = rows_[next_];
    next_ = (next_ + 1) % kRows;
    unpack_row<Bits>(src_, colours_, t, &r);
    return r;
  }

 private:
  static constexpr int kRows = 8;
  const SampleSource& src_;
  const TableColours* colours_;
  IndexRow rows_[kRows];
  int next_ = 0;
};

#if defined(__x86_64__) && defined(__GNUC__)
bool has_avx512() {
  static const bool yes = __builtin_cpu_supports("avx512f");
  return yes && vector_limit.load(std::memory_order_relaxed) >= 512;
}

// The bicubic colours of the 16 destination pixels j0.. of a table image's resize from the `nr` rows
// that carry weight (weights `wy`), pixel k in lane k, as words blue | green << 8 | red << 16. Each
// lane does bicubic_sum's operations in its order (rows bottom to top, columns left to right, each
// weight column x row, each term added to the running sum), so the colours are the ones the
// pixel-by-pixel path sums. A tap's colours are consecutive pixels of the row's colour planes moved
// into place by a permute; false (nothing written) when some tap's columns lie farther apart than one
// register holds. AVX2 sums them as two halves of eight, AVX-512 all 16 in one register.
struct BlockTaps {
  int base[2][4];
};

inline bool block_taps(const ScaleAxis& ax, int n, int j0, int half, BlockTaps* bt) {
  for (int h = 0; h < 2; ++h) {
    for (int i = 0; i < 4; ++i) {
      const int32_t* cols = ax.taps_by_tap.data() + static_cast<size_t>(i) * n + j0 + h * half;
      if (cols[half - 1] - cols[0] > half - 1) return false;
      bt->base[h][i] = cols[0];
    }
  }
  return true;
}

// Eight of the pixels: those from j0 + 8 h on.
ZV_AVX2 void bicubic_table_half8(const IndexRow* const rows[4], int nr, const ScaleAxis& ax, int n, int j0,
                                 const int base[4], const float wy[4], uint32_t* out) {
  __m256i at[4];
  __m256 wx[4];
  for (int i = 0; i < 4; ++i) {
    const size_t k = static_cast<size_t>(i) * n + j0;
    at[i] = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ax.taps_by_tap.data() + k)),
                             _mm256_set1_epi32(base[i]));
    wx[i] = _mm256_loadu_ps(ax.weights_by_tap.data() + k);
  }
  __m256 blue = _mm256_setzero_ps(), green = _mm256_setzero_ps(), red = _mm256_setzero_ps();
  for (int r = 0; r < nr; ++r) {
    const __m256 vy = _mm256_set1_ps(wy[r]);
    const size_t step = rows[r]->plane_step;
    const float* plane = rows[r]->planes.data();
    for (int i = 0; i < 4; ++i) {
      const __m256 w = _mm256_mul_ps(wx[i], vy);
      const float* p = plane + base[i];
      blue = _mm256_add_ps(blue, _mm256_mul_ps(w, _mm256_permutevar8x32_ps(_mm256_loadu_ps(p), at[i])));
      green = _mm256_add_ps(green, _mm256_mul_ps(w, _mm256_permutevar8x32_ps(_mm256_loadu_ps(p + step), at[i])));
      red = _mm256_add_ps(red, _mm256_mul_ps(w, _mm256_permutevar8x32_ps(_mm256_loadu_ps(p + 2 * step), at[i])));
    }
  }
  const __m256i words = _mm256_or_si256(
      limit8(blue), _mm256_or_si256(_mm256_slli_epi32(limit8(green), 8), _mm256_slli_epi32(limit8(red), 16)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), words);
}

__attribute__((target("avx2"))) bool bicubic_table_block16(const IndexRow* const rows[4], int nr, const ScaleAxis& ax,
                                                           int n, int j0, const float wy[4], uint32_t* out) {
  BlockTaps bt;
  if (!block_taps(ax, n, j0, 8, &bt)) return false;
  bicubic_table_half8(rows, nr, ax, n, j0, bt.base[0], wy, out);
  bicubic_table_half8(rows, nr, ax, n, j0 + 8, bt.base[1], wy, out + 8);
  return true;
}

// The compiler's AVX-512 headers start some intrinsics from an undefined register, which it then
// reports as maybe uninitialised.
#pragma GCC diagnostic push
#if !defined(__clang__)   // a warning of GCC's only
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define ZV_AVX512 __attribute__((target("avx512f"), always_inline)) inline

ZV_AVX512 __m512i limit16(__m512 v) {
  v = _mm512_min_ps(_mm512_max_ps(_mm512_add_ps(v, _mm512_set1_ps(1e-3f)), _mm512_setzero_ps()),
                    _mm512_set1_ps(255.0f));
  return _mm512_cvttps_epi32(v);
}

__attribute__((target("avx512f"))) bool bicubic_table_block16_wide(const IndexRow* const rows[4], int nr,
                                                                   const ScaleAxis& ax, int n, int j0,
                                                                   const float wy[4], uint32_t* out) {
  int base[4];
  __m512i at[4];
  __m512 wx[4];
  for (int i = 0; i < 4; ++i) {
    const int32_t* cols = ax.taps_by_tap.data() + static_cast<size_t>(i) * n + j0;
    if (cols[15] - cols[0] > 15) return false;
    base[i] = cols[0];
    at[i] = _mm512_sub_epi32(_mm512_loadu_si512(cols), _mm512_set1_epi32(cols[0]));
    wx[i] = _mm512_loadu_ps(ax.weights_by_tap.data() + static_cast<size_t>(i) * n + j0);
  }
  __m512 blue = _mm512_setzero_ps(), green = _mm512_setzero_ps(), red = _mm512_setzero_ps();
  for (int r = 0; r < nr; ++r) {
    const __m512 vy = _mm512_set1_ps(wy[r]);
    const size_t step = rows[r]->plane_step;
    const float* plane = rows[r]->planes.data();
    for (int i = 0; i < 4; ++i) {
      const __m512 w = _mm512_mul_ps(wx[i], vy);
      const float* p = plane + base[i];
      blue = _mm512_add_ps(blue, _mm512_mul_ps(w, _mm512_permutexvar_ps(at[i], _mm512_loadu_ps(p))));
      green = _mm512_add_ps(green, _mm512_mul_ps(w, _mm512_permutexvar_ps(at[i], _mm512_loadu_ps(p + step))));
      red = _mm512_add_ps(red, _mm512_mul_ps(w, _mm512_permutexvar_ps(at[i], _mm512_loadu_ps(p + 2 * step))));
    }
  }
  const __m512i words = _mm512_or_si512(
      limit16(blue), _mm512_or_si512(_mm512_slli_epi32(limit16(green), 8), _mm512_slli_epi32(limit16(red), 16)));
  _mm512_storeu_si512(out, words);
  return true;
}
#pragma GCC diagnostic pop
#endif

#if defined(__SSE2__)
// The bicubic sum of a table image over the taps whose weights are not zero (`nr` rows, `nc`
// columns), in bicubic_sum's order. A left-out term is a zero weight times a colour, a zero; adding
// it to the running sum (never -0, as it starts at +0) leaves the sum as it is, so the result is the
// full sum's.
inline __m128 live_bicubic_sum(const TableColours& tc, const uint8_t* const rows[4], int nr, const int cols[4], int nc,
                               __m128 wx, const float wy[4]) {
  auto colour = [&](int r, int c) { return _mm_load_ps(tc.bgr[rows[r][cols[c]]]); };
  __m128 acc = _mm_setzero_ps();
  if (nc == 4) {
    for (int r = 0; r < nr; ++r) {
      const __m128 w = _mm_mul_ps(wx, _mm_set1_ps(wy[r]));
      acc = _mm_add_ps(acc, _mm_mul_ps(lane<0>(w), colour(r, 0)));
      acc = _mm_add_ps(acc, _mm_mul_ps(lane<1>(w), colour(r, 1)));
      acc = _mm_add_ps(acc, _mm_mul_ps(lane<2>(w), colour(r, 2)));
      acc = _mm_add_ps(acc, _mm_mul_ps(lane<3>(w), colour(r, 3)));
    }
  } else if (nc == 1) {
    for (int r = 0; r < nr; ++r)
      acc = _mm_add_ps(acc, _mm_mul_ps(lane<0>(_mm_mul_ps(wx, _mm_set1_ps(wy[r]))), colour(r, 0)));
  } else {
    for (int r = 0; r < nr; ++r) {
      alignas(16) float w[4];
      _mm_store_ps(w, _mm_mul_ps(wx, _mm_set1_ps(wy[r])));
      for (int c = 0; c < nc; ++c) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(w[c]), colour(r, c)));
    }
  }
  return acc;
}
#endif

// Destination rows first..last of a resize, every pixel sampled as pd_scale_sample samples it.
template <int Bits, bool Bicubic>
void scale_rows(const SampleSource& src, const TableColours* tc, const ScaleAxis& ax, const ScaleAxis& ay, uint8_t* dst,
                size_t dst_stride, int dst_w, int first, int last) {
  // Growing a table image bicubically, 16 pixels are summed at a time from the rows' colour planes.
  bool blocks = false;
#if defined(__x86_64__) && defined(__GNUC__)
  if constexpr (Bicubic && Bits != 24) blocks = src.width <= dst_w && dst_w >= 16 && has_avx2();
#endif
  IndexRows<Bits> unpacked(src, blocks ? tc : nullptr);
  for (int i = first; i < last; ++i) {
    uint8_t* row = dst + dst_stride * static_cast<size_t>(i);
    const float fy = ay.frac[static_cast<size_t>(i)];
    if constexpr (Bicubic) {
#if defined(__SSE2__)
      const uint8_t* rows[4];
      alignas(16) float wy[4];
      for (int k = 0; k < 4; ++k) {
        rows[k] = src.row(ay.taps[4 * static_cast<size_t>(i) + k]);
        wy[k] = ay.weights[4 * static_cast<size_t>(i) + k];
      }
      const double sy = ay.sum[static_cast<size_t>(i)], ay_size = ay.size[static_cast<size_t>(i)];
      if constexpr (Bits != 24) {
        // Table images sum only the taps that carry weight; a neighbourhood whose weighted taps
        // share one index comes back to that entry.
        const int nr = ay.live[static_cast<size_t>(i)];
        const uint8_t* live_rows[4];
        const uint8_t* live_runs[4];
        alignas(16) float live_wy[4];
        for (int k = 0; k < 4; ++k) {
          const IndexRow& r = unpacked.get(ay.live_taps[4 * static_cast<size_t>(i) + k]);
          live_rows[k] = r.index.data();
          live_runs[k] = r.run.data();
          live_wy[k] = ay.live_weights[4 * static_cast<size_t>(i) + k];
        }
        auto pixel = [&](int j) {
          const int* cols = &ax.live_taps[4 * static_cast<size_t>(j)];
          const int nc = ax.live[static_cast<size_t>(j)];
          if (nc != 0) {
            // The weighted taps of a row lie in columns cols[0]..cols[nc - 1]: they share the first
            // one's index where its run of equal pixels reaches the last.
            const int c0 = cols[0], span = cols[nc - 1] - c0 + 1;
            const unsigned index = live_rows[0][c0];
            bool flat = true;
            for (int r = 0; r < nr; ++r) flat &= live_rows[r][c0] == index && live_runs[r][c0] >= span;
            if (flat && flat_bicubic_keeps_entry(ax.sum[static_cast<size_t>(j)] * sy,
                                                 ax.size[static_cast<size_t>(j)] * ay_size)) {
              write_index<Bits>(row, j, tc->self[index]);
              return;
            }
          }
          const __m128 v = live_bicubic_sum(*tc, live_rows, nr, cols, nc,
                                            _mm_loadu_ps(&ax.live_weights[4 * static_cast<size_t>(j)]), live_wy);
          put_result<Bits>(tc, src.palette, row, j, v, live_rows[0][cols[0]]);
        };
        int j = 0;
#if defined(__x86_64__) && defined(__GNUC__)
        if (blocks) {
          // The rows that carry weight, as the pixel path sums them.
          const IndexRow* planes[4];
          for (int k = 0; k < 4; ++k) planes[k] = &unpacked.get(ay.live_taps[4 * static_cast<size_t>(i) + k]);
          const bool wide = has_avx512();
          constexpr int block = 16;
          for (; j + block <= dst_w; j += block) {
            alignas(64) uint32_t colours[block];
            if (!(wide ? bicubic_table_block16_wide(planes, nr, ax, dst_w, j, live_wy, colours)
                       : bicubic_table_block16(planes, nr, ax, dst_w, j, live_wy, colours))) {
              for (int k = 0; k < block; ++k) pixel(j + k);
              continue;
            }
            uint8_t indices[block];
            src.palette->nearest_many(colours, block, indices);
            for (int k = 0; k < block; k += 8) write_eight<Bits>(row, j + k, indices + k);
          }
        }
#endif
        for (; j < dst_w; ++j) pixel(j);
        continue;
      }
      for (int j = 0; j < dst_w; ++j) {
        const int* cols = &ax.taps[4 * static_cast<size_t>(j)];
        if constexpr (Bits != 24) {
          if (flat_bicubic_keeps_entry(ax.sum[static_cast<size_t>(j)] * sy,
                                       ax.size[static_cast<size_t>(j)] * ay_size)) {
            const unsigned index = read_index<Bits>(rows[0], cols[0]) & 0xffu;
            bool flat = true;
            for (int r = 0; r < 4 && flat; ++r)
              for (int c = 0; c < 4; ++c) flat = flat && (read_index<Bits>(rows[r], cols[c]) & 0xffu) == index;
            if (flat) {
              write_index<Bits>(row, j, tc->self[index]);
              continue;
            }
          }
        }
        unsigned first_index = 0;
        const __m128 v =
            bicubic_sum<Bits>(tc, rows, cols, _mm_loadu_ps(&ax.weights[4 * static_cast<size_t>(j)]), wy, &first_index);
        put_result<Bits>(tc, src.palette, row, j, v, first_index);
      }
#endif
    } else {
      const int t = ay.base[static_cast<size_t>(i)], t1 = ay.next[static_cast<size_t>(i)];
      const uint8_t* r0 = src.row(t);
      const uint8_t* r1 = src.row(t1);
      int j = 0;
#if defined(__x86_64__) && defined(__GNUC__)
      if constexpr (Bits == 24) {
        if (src.width >= 2 && t1 == t + 1 && has_avx2()) {
          if (has_vbmi()) j = scale_row_bilinear24_vbmi(r0, r1, ax, fy, 1 - fy, row, dst_w, 3 * src.width, j);
          j = scale_row_bilinear24_avx2(r0, r1, ax, fy, 1 - fy, row, dst_w, 3 * src.width, j);
        }
      }
#endif
#if defined(__SSE2__)
      if constexpr (Bits != 24) {
        // Eight pixels at a time, stored as whole bytes at 1 and 4 bits. Where every weight but the
        // base's is 0 (whole-number factors) each pixel takes its base's own entry.
        if (fy == 0.0f && ax.whole) {
          for (; j + 8 <= dst_w; j += 8) {
            uint8_t indices[8];
            for (int k = 0; k < 8; ++k)
              indices[k] = tc->self[read_index<Bits>(r0, ax.base[static_cast<size_t>(j + k)]) & 0xffu];
            write_eight<Bits>(row, j, indices);
          }
        }
        for (; j + 8 <= dst_w; j += 8) {
          uint8_t indices[8];
          for (int k = 0; k < 8; ++k) {
            const size_t n = static_cast<size_t>(j + k);
            indices[k] = static_cast<uint8_t>(
                table_bilinear_index<Bits>(*tc, *src.palette, r0, r1, ax.base[n], ax.next[n], ax.frac[n], fy));
          }
          write_eight<Bits>(row, j, indices);
        }
      }
#endif
      for (; j < dst_w; ++j) {
        const int m = ax.base[static_cast<size_t>(j)], m1 = ax.next[static_cast<size_t>(j)];
        const float fx = ax.frac[static_cast<size_t>(j)];
        if constexpr (Bits == 24) {
#if defined(__SSE2__)
          if (m1 == m + 1 && t1 == t + 1) {
            const float gx = 1 - fx, gy = 1 - fy;
            bilinear_bgr_sse(r0 + 3 * static_cast<size_t>(m), r1 + 3 * static_cast<size_t>(m), gx * gy, fx * gy,
                             gx * fy, fx * fy, row + 3 * static_cast<size_t>(j));
            continue;
          }
#endif
          bilinear<24>(src, m, t, fx, fy, row, j);
        } else {
#if defined(__SSE2__)
          table_bilinear<Bits>(*tc, *src.palette, r0, r1, m, m1, fx, fy, row, j);
#endif
        }
      }
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#pragma GCC diagnostic push
#if !defined(__clang__)   // a warning of GCC's only
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The indices of sixteen greys (each lane's limited sum): each grey's nearest entry from the table of
// 256, picked by byte permutes; stored as sixteen bytes at `out`.
ZV_VBMI void store_grey_indices16(__m512 sums, const GreyTable& gt, const __m512i table[4], uint8_t* out) {
  const __m128i greys = _mm512_cvtepi32_epi8(limit16_bytes(sums));
  if (gt.identity) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), greys);
    return;
  }
  const __m512i at = _mm512_zextsi128_si512(greys);
  const __m512i low = _mm512_permutex2var_epi8(table[0], at, table[1]);
  const __m512i high = _mm512_permutex2var_epi8(table[2], at, table[3]);
  const __m512i index = _mm512_mask_blend_epi8(_mm512_movepi8_mask(at), low, high);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_castsi512_si128(index));
}

// The greys of sixteen pixels picked from the 64 bytes loaded: lane k takes byte rel[k].
ZV_VBMI __m512 picked_greys16(__m512i bytes, __m512i rel) {
  return _mm512_cvtepi32_ps(_mm512_maskz_permutexvar_epi8(0x1111111111111111ull, rel, bytes));
}

// The indices of sixteen colours (each lane's limited sums of blue, green and red) from the map,
// stored as sixteen bytes at `out`. Cells not yet in the map are worked out first.
ZV_VBMI void store_nearest16(const __m512 sums[3], NearestMap& map, uint8_t* out) {
  const __m512i bgr =
      _mm512_or_si512(_mm512_or_si512(limit16_bytes(sums[0]), _mm512_slli_epi32(limit16_bytes(sums[1]), 8)),
                      _mm512_slli_epi32(limit16_bytes(sums[2]), 16));
  if (map.cube().counted) {
    // As cube_indices8, sixteen at a time.
    const CubeIndex& cube = map.cube();
    const __m512i v = _mm512_xor_si512(bgr, _mm512_set1_epi8(static_cast<char>(0x80)));
    __m512i count = _mm512_setzero_si512();
    for (int k = 0; k < cube.rises; ++k)
      count = _mm512_mask_sub_epi8(count, _mm512_cmpgt_epi8_mask(v, _mm512_set1_epi32(static_cast<int>(cube.above[k]))),
                                   count, _mm512_set1_epi8(-1));
    const __m512i pairs = _mm512_maddubs_epi16(count, _mm512_set1_epi32(static_cast<int>(cube.stride)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_cvtepi32_epi8(_mm512_madd_epi16(pairs, _mm512_set1_epi16(1))));
    return;
  }
  const __m512i cell =
      _mm512_or_si512(_mm512_or_si512(_mm512_and_si512(_mm512_srli_epi32(bgr, 9), _mm512_set1_epi32(0x7c00)),
                                      _mm512_and_si512(_mm512_srli_epi32(bgr, 6), _mm512_set1_epi32(0x3e0))),
                      _mm512_and_si512(_mm512_srli_epi32(bgr, 3), _mm512_set1_epi32(0x1f)));
  __m512i state = _mm512_i32gather_epi32(cell, map.cells(), 4);
  __mmask16 unknown = _mm512_cmpeq_epi32_mask(state, _mm512_setzero_si512());
  if (unknown != 0) {
    alignas(64) uint32_t cells[16];
    _mm512_store_si512(cells, cell);
    for (; unknown != 0; unknown &= static_cast<__mmask16>(unknown - 1)) {
      map.fill(cells[__builtin_ctz(unknown)]);
    }
    state = _mm512_i32gather_epi32(cell, map.cells(), 4);
  }
  __m512i index = _mm512_and_si512(state, _mm512_set1_epi32(0xff));
  const __mmask16 many = _mm512_test_epi32_mask(state, _mm512_set1_epi32(static_cast<int>(NearestMap::kAnswers)));
  if (many != 0) {
    const __m512i place =
        _mm512_or_si512(_mm512_or_si512(_mm512_and_si512(_mm512_srli_epi32(bgr, 10), _mm512_set1_epi32(0x1c0)),
                                        _mm512_and_si512(_mm512_srli_epi32(bgr, 5), _mm512_set1_epi32(0x38))),
                        _mm512_and_si512(bgr, _mm512_set1_epi32(7)));
    const __m512i at =
        _mm512_add_epi32(_mm512_and_si512(state, _mm512_set1_epi32(static_cast<int>(NearestMap::kPlace))), place);
    index = _mm512_and_si512(_mm512_mask_i32gather_epi32(index, many, at, map.answers(), 1), _mm512_set1_epi32(0xff));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_cvtepi32_epi8(index));
}

// Bilinear indices of pixels j.. of a destination row of a table image's resize, sixteen at a time
// while the sixteen bases and their neighbours lie within 64 bytes of the first base (growths and
// shrinks to a quarter): each lane does the sampler's operations in its order on each of the rows'
// `Planes` planes (`step` bytes apart: the grey, or blue, green and red), and the sums go to their
// index through the grey table or the map. Returns the first pixel left.
template <int Planes>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int scale_row_table_bilinear_vbmi(
    const uint8_t* g0, const uint8_t* g1, size_t step, const ScaleAxis& ax, float fy, const GreyTable* gt,
    NearestMap* map, uint8_t* out, int count, int j) {
  __m512i table[4];
  if constexpr (Planes == 1)
    for (int q = 0; q < 4; ++q) table[q] = _mm512_loadu_si512(gt->index + 64 * q);
  const __m512 vfy = _mm512_set1_ps(fy), vgy = _mm512_set1_ps(1 - fy);
  for (; j + 16 <= count; j += 16) {
    const int b0 = ax.base[static_cast<size_t>(j)];
    if (ax.next[static_cast<size_t>(j) + 15] - b0 > 63) break;
    const __m512i first = _mm512_set1_epi32(b0);
    const __m512i rel_a = _mm512_sub_epi32(_mm512_loadu_si512(ax.base.data() + j), first);
    const __m512i rel_b = _mm512_sub_epi32(_mm512_loadu_si512(ax.next.data() + j), first);
    const __m512 fx = _mm512_loadu_ps(ax.frac.data() + j), gx = _mm512_loadu_ps(ax.rest.data() + j);
    const __m512 w00 = _mm512_mul_ps(gx, vgy), w10 = _mm512_mul_ps(fx, vgy);
    const __m512 w01 = _mm512_mul_ps(gx, vfy), w11 = _mm512_mul_ps(fx, vfy);
    __m512 v[Planes];
    for (int p = 0; p < Planes; ++p) {
      const size_t at = static_cast<size_t>(p) * step + static_cast<size_t>(b0);
      const __m512i lower = _mm512_loadu_si512(g0 + at), upper = _mm512_loadu_si512(g1 + at);
      v[p] = _mm512_add_ps(_mm512_mul_ps(w00, picked_greys16(lower, rel_a)),
                           _mm512_mul_ps(w10, picked_greys16(lower, rel_b)));
      v[p] = _mm512_add_ps(v[p], _mm512_mul_ps(w01, picked_greys16(upper, rel_a)));
      v[p] = _mm512_add_ps(v[p], _mm512_mul_ps(w11, picked_greys16(upper, rel_b)));
    }
    if constexpr (Planes == 1) {
      store_grey_indices16(v[0], *gt, table, out + j);
    } else {
      store_nearest16(v, *map, out + j);
    }
  }
  return j;
}

// Bicubic indices of pixels j.. of a destination row of a grey-table resize, sixteen at a time while
// their taps lie within 64 bytes of the first: each lane does the sampler's operations in its order
// (rows bottom to top over the `nr` rows that carry weight, columns left to right, each weight column
// x row, each term added to the running sum) on the grey. Returns the first pixel left.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int scale_row_grey_bicubic_vbmi(const uint8_t* const rows[4],
                                                                                       int nr, const float wy[4],
                                                                                       const ScaleAxis& ax,
                                                                                       const GreyTable& gt,
                                                                                       uint8_t* out, int count, int j) {
  const __m512i table[4] = {_mm512_loadu_si512(gt.index), _mm512_loadu_si512(gt.index + 64),
                            _mm512_loadu_si512(gt.index + 128), _mm512_loadu_si512(gt.index + 192)};
  const size_t n = static_cast<size_t>(count);
  for (; j + 16 <= count; j += 16) {
    const int b0 = ax.taps_by_tap[static_cast<size_t>(j)];
    if (ax.taps_by_tap[3 * n + static_cast<size_t>(j) + 15] - b0 > 63) break;
    const __m512i first = _mm512_set1_epi32(b0);
    __m512i rel[4];
    __m512 wx[4];
    for (int k = 0; k < 4; ++k) {
      rel[k] = _mm512_sub_epi32(_mm512_loadu_si512(ax.taps_by_tap.data() + k * n + j), first);
      wx[k] = _mm512_loadu_ps(ax.weights_by_tap.data() + k * n + j);
    }
    __m512 acc = _mm512_setzero_ps();
    for (int r = 0; r < nr; ++r) {
      const __m512i bytes = _mm512_loadu_si512(rows[r] + b0);
      const __m512 vy = _mm512_set1_ps(wy[r]);
      for (int k = 0; k < 4; ++k)
        acc = _mm512_add_ps(acc, _mm512_mul_ps(_mm512_mul_ps(wx[k], vy), picked_greys16(bytes, rel[k])));
    }
    store_grey_indices16(acc, gt, table, out + j);
  }
  return j;
}
#pragma GCC diagnostic pop
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Lane k's relative byte `rel` into the lane's low byte by a byte shuffle within each half, the other
// three bytes zero; true when every lane's byte lies within the 16 its half loads.
ZV_AVX2 bool half_picks(__m256i rel, __m256i* pick) {
  const __m256i fifteen = _mm256_set1_epi32(15);
  if (!_mm256_testc_si256(_mm256_cmpeq_epi32(_mm256_max_epu32(rel, fifteen), fifteen), _mm256_set1_epi32(-1)))
    return false;
  *pick = _mm256_or_si256(rel, _mm256_set1_epi32(static_cast<int>(0xffffff00u)));
  return true;
}

// Each lane's value at[k] less that of its half's first lane (lanes 0 and 4).
ZV_AVX2 __m256i half_firsts(const int32_t* at) {
  return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)),
                                     _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4));
}

// The indices of eight greys (each lane's limited sum) through the grey table, as eight bytes at `out`.
ZV_AVX2 void store_grey_indices8(__m256i greys, const GreyTable& gt, uint8_t* out) {
  if (!gt.identity && !gt.stepped) greys = _mm256_i32gather_epi32(gt.wide, greys, 4);
  store_low_bytes8(greys, out);
}

// The greys of `count` pixels at `out` replaced by their indices through a stepped table, 32 at a
// time: each grey's step is the count of bounds it reaches, and a byte shuffle gives the step's index.
__attribute__((target("avx2"))) void grey_steps_to_indices(uint8_t* out, int count, const GreyTable& gt) {
  if (gt.identity || !gt.stepped) return;
  const __m256i index = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(gt.step_index)));
  __m256i bound[15];
  for (int k = 0; k < gt.bounds; ++k) bound[k] = _mm256_set1_epi8(static_cast<char>(gt.bound[k]));
  int x = 0;
  for (; x + 32 <= count; x += 32) {
    const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + x));
    __m256i step = _mm256_setzero_si256();
    for (int k = 0; k < gt.bounds; ++k)
      step = _mm256_sub_epi8(step, _mm256_cmpeq_epi8(_mm256_max_epu8(g, bound[k]), g));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_shuffle_epi8(index, step));
  }
  for (; x < count; ++x) out[x] = gt.index[out[x]];
}

// The 256-bit form of scale_row_table_bilinear_vbmi, eight pixels at a time while each four's bases
// and neighbours lie within 16 bytes of the four's first base: those 16 bytes of each plane's rows
// go into one half of a register and each lane's bytes are moved into it by byte shuffles. Every lane
// does the sampler's operations in its order. Returns the first pixel left.
template <int Planes>
__attribute__((target("avx2"))) int scale_row_table_bilinear_avx2(const uint8_t* g0, const uint8_t* g1, size_t step,
                                                                  const ScaleAxis& ax, float fy, const GreyTable* gt,
                                                                  NearestMap* map, uint8_t* out, int count, int j) {
  const __m256 vfy = _mm256_set1_ps(fy), vgy = _mm256_set1_ps(1 - fy);
  const int from = j;
  for (; j + 8 <= count; j += 8) {
    const int32_t* at = ax.base.data() + j;
    const __m256i first = half_firsts(at);
    __m256i pick_a, pick_b;
    if (!half_picks(_mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), first), &pick_a) ||
        !half_picks(_mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ax.next.data() + j)), first),
                    &pick_b))
      break;
    const __m256 fx = _mm256_loadu_ps(ax.frac.data() + j), gx = _mm256_loadu_ps(ax.rest.data() + j);
    const __m256 w00 = _mm256_mul_ps(gx, vgy), w10 = _mm256_mul_ps(fx, vgy);
    const __m256 w01 = _mm256_mul_ps(gx, vfy), w11 = _mm256_mul_ps(fx, vfy);
    __m256i v[Planes];
    for (int p = 0; p < Planes; ++p) {
      const size_t plane = static_cast<size_t>(p) * step;
      const __m256i lower = row_halves(g0 + plane, at), upper = row_halves(g1 + plane, at);
      v[p] = mix8(w00, w10, w01, w11, picked8(lower, pick_a), picked8(lower, pick_b), picked8(upper, pick_a),
                  picked8(upper, pick_b));
    }
    if constexpr (Planes == 1) {
      store_grey_indices8(v[0], *gt, out + j);
    } else {
      store_nearest8(_mm256_or_si256(v[0], _mm256_or_si256(_mm256_slli_epi32(v[1], 8), _mm256_slli_epi32(v[2], 16))),
                     *map, out + j);
    }
  }
  if constexpr (Planes == 1) grey_steps_to_indices(out + from, j - from, *gt);
  return j;
}

// The 256-bit form of scale_row_grey_bicubic_vbmi, eight pixels at a time while each four's taps lie
// within 16 bytes of the four's first tap (picked as scale_row_table_bilinear_avx2 picks). Returns the
// first pixel left.
__attribute__((target("avx2"))) int scale_row_grey_bicubic_avx2(const uint8_t* const rows[4], int nr, const float wy[4],
                                                                const ScaleAxis& ax, const GreyTable& gt, uint8_t* out,
                                                                int count, int j) {
  const size_t n = static_cast<size_t>(count);
  const int from = j;
  for (; j + 8 <= count; j += 8) {
    const int32_t* at = ax.taps_by_tap.data() + j;
    const __m256i first = half_firsts(at);
    __m256i pick[4];
    __m256 wx[4];
    bool near = true;
    for (int k = 0; k < 4 && near; ++k) {
      const int32_t* tap = at + k * n;
      near = half_picks(_mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(tap)), first), &pick[k]);
      wx[k] = _mm256_loadu_ps(ax.weights_by_tap.data() + k * n + j);
    }
    if (!near) break;
    __m256 acc = _mm256_setzero_ps();
    for (int r = 0; r < nr; ++r) {
      const __m256i bytes = row_halves(rows[r], at);
      const __m256 vy = _mm256_set1_ps(wy[r]);
      for (int k = 0; k < 4; ++k)
        acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_mul_ps(wx[k], vy), picked8(bytes, pick[k])));
    }
    store_grey_indices8(limit8(acc), gt, out + j);
  }
  grey_steps_to_indices(out + from, j - from, gt);
  return j;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Indices of 4 bits, one a byte at `in`, packed two a byte into `row` (the first in the high nibble),
// 32 at a time; returns the indices done.
int pack_nibbles(const uint8_t* in, int count, uint8_t* row) {
  const __m128i low = _mm_set1_epi16(0xff);
  int x = 0;
  for (; x + 32 <= count; x += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + 16));
    const __m128i pa = _mm_and_si128(_mm_or_si128(_mm_slli_epi16(a, 4), _mm_srli_epi16(a, 8)), low);
    const __m128i pb = _mm_and_si128(_mm_or_si128(_mm_slli_epi16(b, 4), _mm_srli_epi16(b, 8)), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x / 2), _mm_packus_epi16(pa, pb));
  }
  return x;
}
#endif

// Destination rows first..last of a resize of a table image: every index the sampler gives, worked
// out on the rows' greys (a grey table, `gt`; bilinear or bicubic) or colours (any table, bilinear,
// through the nearest map of `src.palette`).
template <int Bits, bool Bicubic, class Values>
void scale_rows_values(const SampleSource& src, const Values& values, const GreyTable* gt, NearestMap* map,
                       const ScaleAxis& ax, const ScaleAxis& ay, uint8_t* dst, size_t dst_stride, int dst_w, int first,
                       int last) {
  constexpr int kPlanes = Values::kPlanes;
  static_assert(kPlanes == 1 || !Bicubic, "colours are summed bilinearly only");
  ValueRows<Values> greys(src, values);
  const size_t step = greys.step();
  std::vector<uint8_t> indices(Bits == 8 ? 0 : static_cast<size_t>(dst_w));
  for (int i = first; i < last; ++i) {
    uint8_t* row = dst + dst_stride * static_cast<size_t>(i);
    uint8_t* out = Bits == 8 ? row : indices.data();
    int j = 0;
    if constexpr (Bicubic) {
      const int nr = ay.live[static_cast<size_t>(i)];
      const uint8_t* rows[4];
      float wy[4];
      for (int k = 0; k < 4; ++k) {
        rows[k] = greys.get(ay.live_taps[4 * static_cast<size_t>(i) + k]);
        wy[k] = ay.live_weights[4 * static_cast<size_t>(i) + k];
      }
#if defined(__x86_64__) && defined(__GNUC__)
      if (has_vbmi()) j = scale_row_grey_bicubic_vbmi(rows, nr, wy, ax, *gt, out, dst_w, j);
      j = scale_row_grey_bicubic_avx2(rows, nr, wy, ax, *gt, out, dst_w, j);
#endif
      for (; j < dst_w; ++j) {
        const int* cols = &ax.taps[4 * static_cast<size_t>(j)];
        const float* wx = &ax.weights[4 * static_cast<size_t>(j)];
        float v = 0;
        for (int r = 0; r < nr; ++r)
          for (int k = 0; k < 4; ++k) v += wx[k] * wy[r] * rows[r][cols[k]];
        out[j] = gt->index[to_byte(v)];
      }
    } else {
      const float fy = ay.frac[static_cast<size_t>(i)], gy = 1 - fy;
      {
        // Where every weight but the base's is 0 (whole-number factors) each pixel takes its
        // base's own entry (greys so only without the 512-bit loop, which is quicker).
        if (fy == 0.0f && ax.whole && (kPlanes == 3 || !has_vbmi())) {
          const uint8_t* r0 = src.row(ay.base[static_cast<size_t>(i)]);
          const uint8_t* self = values.self();
          const int* base = ax.base.data();
          for (; j + 8 <= dst_w; j += 8) {
            uint8_t eight[8];
            for (int k = 0; k < 8; ++k) eight[k] = self[read_index<Bits>(r0, base[j + k]) & 0xffu];
            write_eight<Bits>(row, j, eight);
          }
          for (; j < dst_w; ++j) write_index<Bits>(row, j, self[read_index<Bits>(r0, base[j]) & 0xffu]);
          continue;
        }
      }
      const uint8_t* g0 = greys.get(ay.base[static_cast<size_t>(i)]);
      // With no weight on the upper row its terms are 0 x value = +0, and adding +0 leaves each sum
      // as it was: the lower row serves for both.
      const uint8_t* g1 = fy == 0.0f ? g0 : greys.get(ay.next[static_cast<size_t>(i)]);
#if defined(__x86_64__) && defined(__GNUC__)
      if (has_vbmi()) j = scale_row_table_bilinear_vbmi<kPlanes>(g0, g1, step, ax, fy, gt, map, out, dst_w, j);
      j = scale_row_table_bilinear_avx2<kPlanes>(g0, g1, step, ax, fy, gt, map, out, dst_w, j);
#endif
      for (; j < dst_w; ++j) {
        const size_t k = static_cast<size_t>(j);
        const int m = ax.base[k], m1 = ax.next[k];
        const float fx = ax.frac[k], gx = ax.rest[k];
        const float w00 = gx * gy, w10 = fx * gy, w01 = gx * fy, w11 = fx * fy;
        uint32_t sums = 0;
        for (int p = 0; p < kPlanes; ++p) {
          const uint8_t* a = g0 + static_cast<size_t>(p) * step;
          const uint8_t* b = g1 + static_cast<size_t>(p) * step;
          sums |= uint32_t{to_byte(w00 * a[m] + w10 * a[m1] + w01 * b[m] + w11 * b[m1])} << (8 * p);
        }
        if constexpr (kPlanes == 1) {
          out[j] = gt->index[sums];
        } else {
          out[j] = static_cast<uint8_t>(map->index(sums));
        }
      }
    }
    if constexpr (Bits == 4) {
      int x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
      x = pack_nibbles(out, dst_w, row);
#endif
      for (; x + 2 <= dst_w; x += 2) row[x >> 1] = static_cast<uint8_t>(out[x] << 4 | out[x + 1]);
      for (; x < dst_w; ++x) write_index<Bits>(row, x, out[x]);
    } else if constexpr (Bits == 1) {
      // Eight indices of 0 or 1 into one byte, the first in the high bit: the product puts byte k's
      // bit at bit 63 - k, and no two of the bits it adds meet.
      int x = 0;
      for (; x + 8 <= dst_w; x += 8) {
        uint64_t eight;
        std::memcpy(&eight, out + x, 8);
        row[x >> 3] = static_cast<uint8_t>((eight * 0x8040201008040201ull) >> 56);
      }
      for (; x < dst_w; ++x) write_index<Bits>(row, x, out[x]);
    }
  }
}

// Resizes into the zero-filled rows of `dst`: quality 1 bilinear, 2 bicubic, any other value writes
// nothing (as the sampler does).
template <int Bits>
void scale_all(const DibLayout& src, const PackedDib* dib, const LookupPalette* palette, int quality, uint8_t* dst,
               size_t dst_stride, int dst_w, int dst_h) {
  if (quality != 1 && quality != 2) return;
  if (Bits != 24 && palette == nullptr) return;
#if !defined(__SSE2__)
  // Without the vector paths every pixel goes through the sampler itself.
  const float kx = static_cast<float>(src.width) / static_cast<float>(dst_w);
  const float ky = static_cast<float>(src.height) / static_cast<float>(dst_h);
  for (int i = 0; i < dst_h; ++i) {
    const float sy = static_cast<float>(i) * ky;
    for (int j = 0; j < dst_w; ++j) {
      const float sx = static_cast<float>(j) * kx;
      pd_scale_sample(sx, sy, static_cast<int>(sx), static_cast<int>(sy), j, i, src.pixels, src.height, src.width,
                      src.stride, dst, dst_stride, palette, dib, quality);
    }
  }
#else
  const bool bicubic = quality == 2;
  const ScaleAxis ax = scale_axis(src.width, dst_w, bicubic), ay = scale_axis(src.height, dst_h, bicubic);
  const SampleSource source{src.pixels, src.width, src.height, src.stride, palette};
  const size_t work = static_cast<size_t>(dst_w) * static_cast<size_t>(dst_h) * (bicubic ? 24 : 6);
  auto run = [&](const SampleSource& s, const TableColours* tc, int first, int last) {
    if (bicubic) {
      scale_rows<Bits, true>(s, tc, ax, ay, dst, dst_stride, dst_w, first, last);
    } else {
      scale_rows<Bits, false>(s, tc, ax, ay, dst, dst_stride, dst_w, first, last);
    }
  };
  if constexpr (Bits == 24) {
    dib_parallel_rows(dst_h, work, [&](int first, int last) { run(source, nullptr, first, last); });
  } else {
#if defined(__x86_64__) && defined(__GNUC__)
    // Where vectors serve, a grey table is resampled on its greys, and any other table's bilinear
    // resize on its colours.
    GreyTable gt;
    if (has_avx2() && grey_table(*palette, &gt)) {
      const GreyValues<Bits> values(gt);
      dib_parallel_rows(dst_h, work, [&](int first, int last) {
        if (bicubic) {
          scale_rows_values<Bits, true>(source, values, &gt, nullptr, ax, ay, dst, dst_stride, dst_w, first, last);
        } else {
          scale_rows_values<Bits, false>(source, values, &gt, nullptr, ax, ay, dst, dst_stride, dst_w, first, last);
        }
      });
      return;
    }
    if (has_avx2() && !bicubic) {
      const ColourValues<Bits> values(*palette);
      std::optional<NearestMap> map;
      try {
        map.emplace(*palette);
      } catch (const std::bad_alloc&) {
        // No room for the map: the pixel-by-pixel loops below serve.
      }
      if (map) {
        dib_parallel_rows(dst_h, work, [&](int first, int last) {
          scale_rows_values<Bits, false>(source, values, nullptr, &*map, ax, ay, dst, dst_stride, dst_w, first, last);
        });
        return;
      }
    }
#endif
    const TableColours tc(*palette);
    table_rows(source, dst_h, work,
               [&](const SampleSource& mine, int first, int last) { run(mine, &tc, first, last); });
  }
#endif
}

}   // namespace

void pd_geometry_vector_limit(int bits) {
  vector_limit.store(bits, std::memory_order_relaxed);
}

int32_t dib_mul_div(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t p = int64_t{a} * b;
  const bool negative = (p < 0) != (c < 0);
  const uint64_t ap = p < 0 ? static_cast<uint64_t>(-p) : static_cast<uint64_t>(p);
  const uint64_t ac = c < 0 ? static_cast<uint64_t>(-int64_t{c}) : static_cast<uint64_t>(c);
  const uint64_t q = (ap + ac / 2) / ac;
  if (q > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return -1;
  return negative ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
}

PackedDib* dib_copy_rect(const PackedDib* dib, int32_t x, int32_t y, int32_t width, int32_t height) {
  DibLayout l;
  if (!dib_layout(dib, &l) || !table_or_rgb_depth(l) || !inside(l, x, y, width, height)) return nullptr;
  size_t stride;
  uint8_t* block = new_block_like(dib, l, width, height, &stride);
  if (block == nullptr) return nullptr;
  if (l.info) reinterpret_cast<DibInfoHeader*>(block)->biSizeImage = 0;
  copy_region_any(l, x, y, width, height, block + head_size(dib, l), stride);
  return reinterpret_cast<PackedDib*>(block);
}

int pd_crop(PackedDib** slot, const PdRect& rect) {
  DibLayout l;
  if (slot == nullptr || !dib_layout(*slot, &l) || !table_or_rgb_depth(l)) return 0;
  const int64_t width = int64_t{rect.right} - rect.left + 1, height = int64_t{rect.bottom} - rect.top + 1;
  if (!inside(l, rect.left, rect.top, width, height)) return 0;
  size_t stride;
  uint8_t* block = new_block_like(*slot, l, static_cast<int32_t>(width), static_cast<int32_t>(height), &stride);
  if (block == nullptr) return 0;
  copy_region_any(l, rect.left, rect.top, static_cast<int32_t>(width), static_cast<int32_t>(height),
                  block + head_size(*slot, l), stride);
  dib_free(*slot);
  *slot = reinterpret_cast<PackedDib*>(block);
  return 1;
}

int pd_scale(PackedDib** slot, uint32_t new_width, uint32_t new_height, int quality) {
  DibLayout l;
  if (slot == nullptr || !dib_layout(*slot, &l) || !table_or_rgb_depth(l)) return 0;
  constexpr uint32_t kMax = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
  if (new_width == 0 || new_height == 0 || new_width > kMax || new_height > kMax) return 0;
  const auto nw = static_cast<int32_t>(new_width), nh = static_cast<int32_t>(new_height);
  if (nw == l.width && nh == l.height) return 0;
  size_t stride;
  uint8_t* block = new_block_like(*slot, l, nw, nh, &stride);
  if (block == nullptr) return 0;
  const size_t head = head_size(*slot, l);
  const size_t rows = stride * static_cast<size_t>(nh);
  if (l.info) {
    auto* h = reinterpret_cast<DibInfoHeader*>(block);
    h->biSizeImage = rows <= 0xffffffffu ? static_cast<uint32_t>(rows) : 0;
    h->biXPelsPerMeter = dib_mul_div((*slot)->biXPelsPerMeter, nw, l.width);
    h->biYPelsPerMeter = dib_mul_div((*slot)->biYPelsPerMeter, nh, l.height);
  }
  auto* scaled = reinterpret_cast<PackedDib*>(block);
  // At 24 bits the bilinear setting takes the sampler's whole-image loop; any other setting takes the
  // library resize (area when shrinking, cubic when growing), and the samplers when it fails.
  const bool sampled = quality == 1;
  if (l.bits != 24 || !l.info || sampled || ResizeDibTo(*slot, scaled) < 0) {
    uint8_t* dst = block + head;
    LookupPalette palette;
    const bool has_palette = pd_lookup_palette(*slot, &palette);
    const LookupPalette* p = has_palette ? &palette : nullptr;
    if ((l.bits == 24 && sampled) || (l.bits == 8 && (quality == 1 || quality == 2)) ||
        (l.bits < 8 && has_palette && (quality == 1 || quality == 2))) {
      // The 24-bit bilinear loop and the table loops write every pixel (whole bytes at 24 and 8 bits,
      // masked within the row's last byte below them): only the padding at the ends of the rows, with
      // that last byte, is cleared.
      const size_t used = static_cast<size_t>(nw) * l.bits / 8;
      if (used != stride)
        for (int32_t y = 0; y < nh; ++y) std::memset(dst + stride * static_cast<size_t>(y) + used, 0, stride - used);
    } else {
      std::memset(dst, 0, rows);
    }
    switch (l.bits) {
      case 1: scale_all<1>(l, *slot, p, quality, dst, stride, nw, nh); break;
      case 4: scale_all<4>(l, *slot, p, quality, dst, stride, nw, nh); break;
      case 8: scale_all<8>(l, *slot, p, quality, dst, stride, nw, nh); break;
      default: scale_all<24>(l, *slot, p, quality, dst, stride, nw, nh); break;
    }
  }
  dib_free(*slot);
  *slot = scaled;
  return 1;
}

bool pd_rotated_size(int32_t width, int32_t height, float angle, int32_t* new_width, int32_t* new_height) {
  const float radians = static_cast<float>(angle / 180.0 * 3.141592653589793);
  const float c = std::cos(radians), s = std::sin(radians);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float nw = std::trunc(std::max(std::fabs(w * c - h * s), std::fabs(h * s + w * c)) + 0.5f);
  const float nh = std::trunc(std::max(std::fabs(h * c - w * s), std::fabs(w * s + h * c)) + 0.5f);
  if (!(nw >= 1.0f && nw < 2147483520.0f && nh >= 1.0f && nh < 2147483520.0f)) return false;
  *new_width = static_cast<int32_t>(nw);
  *new_height = static_cast<int32_t>(nh);
  return true;
}

int pd_rotate(PackedDib** slot, float angle, int quality) {
  DibLayout l;
  if (slot == nullptr || !dib_layout(*slot, &l) || !std::isfinite(angle)) return 0;
  const float a = angle - std::trunc(angle / 360.0f) * 360.0f;
  if (std::fabs(a) < 0.01f) return 0;
  if (std::fabs(a - 90.0f) < 0.01f) return pd_rotate_90(slot);
  if (std::fabs(a - 180.0f) < 0.01f) return pd_rotate_180(slot);
  if (std::fabs(a - 270.0f) < 0.01f) return pd_rotate_270(slot);
  if (!table_or_rgb_depth(l)) return 0;

  const float radians = static_cast<float>(a / 180.0 * 3.141592653589793);
  const float c = std::cos(radians), s = std::sin(radians);
  int32_t nw, nh;
  if (!pd_rotated_size(l.width, l.height, a, &nw, &nh)) return 0;
  size_t stride;
  uint8_t* block = new_block_like(*slot, l, nw, nh, &stride);
  if (block == nullptr) return 0;
  uint8_t* dst = block + head_size(*slot, l);
  LookupPalette palette;
  const bool has_palette = pd_lookup_palette(*slot, &palette);
  const LookupPalette* p = has_palette ? &palette : nullptr;
  const int bicubic_mode = quality != 0;
  switch (l.bits) {
    case 1: rotate_all<1>(l, p, c, s, bicubic_mode, dst, stride, nw, nh); break;
    case 4: rotate_all<4>(l, p, c, s, bicubic_mode, dst, stride, nw, nh); break;
    case 8: rotate_all<8>(l, p, c, s, bicubic_mode, dst, stride, nw, nh); break;
    default: rotate_all<24>(l, p, c, s, bicubic_mode, dst, stride, nw, nh); break;
  }
  dib_free(*slot);
  *slot = reinterpret_cast<PackedDib*>(block);
  return 1;
}

int pd_flip_vertical(PackedDib* dib) {
  DibLayout l;
  if (!dib_layout(dib, &l)) return 0;
  // Rows are swapped pairwise in place, through one row of scratch.
  auto* scratch = static_cast<uint8_t*>(dib_alloc(l.stride));
  if (scratch == nullptr) return 0;
  for (int32_t r = 0, q = l.height - 1; r < q; ++r, --q) {
    uint8_t* a = l.pixels + l.stride * static_cast<size_t>(r);
    uint8_t* b = l.pixels + l.stride * static_cast<size_t>(q);
    std::memcpy(scratch, a, l.stride);
    std::memcpy(a, b, l.stride);
    std::memcpy(b, scratch, l.stride);
  }
  dib_free(scratch);
  return 1;
}

namespace {

template <int Bits>
void mirror_rows(const DibLayout& l, uint8_t* scratch) {
  for (int32_t r = 0; r < l.height; ++r) {
    uint8_t* row = l.pixels + l.stride * static_cast<size_t>(r);
    std::memcpy(scratch, row, l.stride);
    for (int32_t j = 0; j < l.width; ++j) copy_pixel<Bits>(scratch, l.width - 1 - j, row, j);
  }
}

}   // namespace

int pd_flip_horizontal(PackedDib* dib) {
  DibLayout l;
  if (!dib_layout(dib, &l) || !table_or_rgb_depth(l)) return 0;
  auto* scratch = static_cast<uint8_t*>(dib_alloc(l.stride));
  if (scratch == nullptr) return 0;
  switch (l.bits) {
    case 1: mirror_rows<1>(l, scratch); break;
    case 4: mirror_rows<4>(l, scratch); break;
    case 8: mirror_rows<8>(l, scratch); break;
    default: mirror_rows<24>(l, scratch); break;
  }
  dib_free(scratch);
  return 1;
}
