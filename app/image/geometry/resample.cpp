#include "app/image/geometry/resample.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/image/core/palette.h"
#include "app/image/core/parallel_rows.h"
#include "app/image/geometry/pixel_access.h"

using namespace zv_geometry;

float pd_cubic_weight(float distance) {
  const float a = std::fabs(distance);
  if (a < 1.0f) return 1.0f - 2.0f * a * a + a * a * a;
  if (a < 2.0f) return 4.0f - 8.0f * a + 5.0f * a * a - a * a * a;
  return 0.0f;
}

// The cell states: 0 not yet worked out, kSingle | index for one candidate, otherwise the candidates'
// place in the pool (offset << 9 | count), or kOverflow when the pool had no room for them. The pool
// holds each candidate as index | red << 8 | green << 16 | blue << 24. The answers for colours of
// cells with several candidates are kept as well, each as its colour << 8 | index in a slot of
// `recent` chosen by the colour (0 for none: black's answer is worked out each time).
struct LookupPalette::Cells {
  static constexpr uint32_t kSingle = 0x80000000u, kOverflow = 0x7fffffffu;
  static constexpr size_t kCells = 32768, kPool = 65536, kRecent = 16384;
  std::unique_ptr<std::atomic<uint32_t>[]> state;
  std::unique_ptr<uint32_t[]> pool;
  std::unique_ptr<std::atomic<uint32_t>[]> recent;
  std::atomic<uint32_t> used{0};
};

void LookupPalette::reset_cache() {
  for (unsigned i = 0; i < 256; ++i) {
    red_[i] = entries[i].rgbRed;
    green_[i] = entries[i].rgbGreen;
    blue_[i] = entries[i].rgbBlue;
  }
  // New cells for the new entries (copies made before keep the old ones, which fit their entries);
  // none for no table or a table of one entry, where the search is as quick.
  cells_.reset();
  if (count <= 1) return;
  std::unique_ptr<Cells> cells(new (std::nothrow) Cells);
  if (cells == nullptr) return;
  cells->state.reset(new (std::nothrow) std::atomic<uint32_t>[Cells::kCells]());
  cells->pool.reset(new (std::nothrow) uint32_t[Cells::kPool]);
  cells->recent.reset(new (std::nothrow) std::atomic<uint32_t>[Cells::kRecent]());
  if (cells->state == nullptr || cells->pool == nullptr || cells->recent == nullptr) return;
  try {
    cells_ = std::move(cells);
  } catch (const std::bad_alloc&) {
    // No room for the shared count: the cells are dropped and lookups search the table.
  }
}

// dib_nearest_palette_index over the first `count` entries: every distance at once (the loop runs on
// vectors), then the first entry at the least one, which is the index the entry-by-entry search gives.
unsigned LookupPalette::search(uint8_t red, uint8_t green, uint8_t blue) const {
  const unsigned n = std::min(count, 256u);
  if (n == 0) return 0;
  int32_t distance[256];
  const int32_t r = red, g = green, b = blue;
  for (unsigned i = 0; i < n; ++i) {
    const int32_t dr = red_[i] - r, dg = green_[i] - g, db = blue_[i] - b;
    distance[i] = dr * dr + dg * dg + db * db;
  }
  int32_t least = distance[0];
  for (unsigned i = 1; i < n; ++i) least = std::min(least, distance[i]);
  unsigned i = 0;
  while (distance[i] != least) ++i;
  return i;
}

namespace {

// The least and the greatest square distance along one channel from value e to the values lo..lo + 7.
inline int32_t near_part(int32_t e, int32_t lo) {
  const int32_t d = e < lo ? lo - e : e > lo + 7 ? e - lo - 7 : 0;
  return d * d;
}
inline int32_t far_part(int32_t e, int32_t lo) {
  const int32_t d = std::max(e - lo, lo + 7 - e);
  return d * d;
}

// Each entry's least square distance from the cell at (r0, g0, b0) into `least`; returns the least of
// the entries' greatest distances from it. The loop runs on vectors: with AVX2 where the processor
// has it.
__attribute__((always_inline)) inline int32_t cell_distances_body(const int32_t* red, const int32_t* green,
                                                                  const int32_t* blue, unsigned n, int32_t r0,
                                                                  int32_t g0, int32_t b0, int32_t* least) {
  int32_t bound = INT32_MAX;
  for (unsigned i = 0; i < n; ++i) {
    least[i] = near_part(red[i], r0) + near_part(green[i], g0) + near_part(blue[i], b0);
    bound = std::min(bound, far_part(red[i], r0) + far_part(green[i], g0) + far_part(blue[i], b0));
  }
  return bound;
}

int32_t cell_distances_plain(const int32_t* red, const int32_t* green, const int32_t* blue, unsigned n, int32_t r0,
                             int32_t g0, int32_t b0, int32_t* least) {
  return cell_distances_body(red, green, blue, n, r0, g0, b0, least);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) int32_t cell_distances_avx2(const int32_t* red, const int32_t* green,
                                                            const int32_t* blue, unsigned n, int32_t r0, int32_t g0,
                                                            int32_t b0, int32_t* least) {
  return cell_distances_body(red, green, blue, n, r0, g0, b0, least);
}
#endif

int32_t cell_distances(const int32_t* red, const int32_t* green, const int32_t* blue, unsigned n, int32_t r0,
                       int32_t g0, int32_t b0, int32_t* least) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return cell_distances_avx2(red, green, blue, n, r0, g0, b0, least);
#endif
  return cell_distances_plain(red, green, blue, n, r0, g0, b0, least);
}

}   // namespace

// The candidates of one cell. For a colour q of the cell, every entry at q's least distance is no
// farther from the cell than that distance, which is no more than the distance from q to the entry
// whose farthest point of the cell is nearest: so the candidates hold all of q's closest entries, in
// index order, and the first closest among them is the first closest of the whole table.
uint32_t LookupPalette::fill_cell(Cells& cells, unsigned cell) const {
  const unsigned n = std::min(count, 256u);
  uint32_t state;
  if (n <= 1) {
    state = Cells::kSingle;
  } else {
    const int32_t r0 = static_cast<int32_t>(cell >> 10) << 3, g0 = static_cast<int32_t>(cell >> 5 & 31) << 3,
                  b0 = static_cast<int32_t>(cell & 31) << 3;
    int32_t least[256];
    const int32_t bound = cell_distances(red_, green_, blue_, n, r0, g0, b0, least);
    uint32_t found[256];
    unsigned k = 0;
    for (unsigned i = 0; i < n; ++i)
      if (least[i] <= bound)
        found[k++] = i | static_cast<uint32_t>(red_[i]) << 8 | static_cast<uint32_t>(green_[i]) << 16 |
                     static_cast<uint32_t>(blue_[i]) << 24;
    if (k == 1) {
      state = Cells::kSingle | (found[0] & 0xffu);
    } else {
      const uint32_t at = cells.used.fetch_add(k, std::memory_order_relaxed);
      if (at > Cells::kPool - k) {
        state = Cells::kOverflow;
      } else {
        std::memcpy(cells.pool.get() + at, found, k * sizeof found[0]);
        state = at << 9 | k;
      }
    }
  }
  cells.state[cell].store(state, std::memory_order_release);
  return state;
}

unsigned LookupPalette::nearest(uint8_t red, uint8_t green, uint8_t blue) const {
  return nearest_in(cells_.get(), red, green, blue);
}

void LookupPalette::nearest_many(const uint32_t* bgr, int n, uint8_t* out) const {
  Cells* cells = cells_.get();
  uint32_t colour = 0xffffffffu;   // no colour has its top byte set
  uint8_t index = 0;
  int k = 0;
#if defined(__SSE2__)
  // Runs of one colour are common (flat areas, and growths of them). The places where the colour
  // changes are found on vectors, 16 colours at a time; each run then takes one lookup and one
  // store of its index over the rest of the group (the next run's store overwrites the part that is
  // its own), so the branches follow the runs rather than every colour.
  for (; k + 16 <= n; k += 16) {
    unsigned same = 0;
    uint32_t carry = colour;
    for (int q = 0; q < 16; q += 4) {
      const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + k + q));
      const __m128i before = _mm_or_si128(_mm_slli_si128(now, 4), _mm_cvtsi32_si128(static_cast<int>(carry)));
      same |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(now, before)))) << q;
      carry = bgr[k + q + 3];
    }
    alignas(16) uint8_t group[32];
    _mm_store_si128(reinterpret_cast<__m128i*>(group), _mm_set1_epi8(static_cast<char>(index)));
    for (unsigned changes = ~same & 0xffffu; changes != 0; changes &= changes - 1) {
      const int at = __builtin_ctz(changes);
      const uint32_t c = bgr[k + at];
      index = static_cast<uint8_t>(
          nearest_in(cells, static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(group + at), _mm_set1_epi8(static_cast<char>(index)));
    }
    std::memcpy(out + k, group, 16);
    colour = bgr[k + 15];
  }
#endif
  for (; k < n; ++k) {
    if (bgr[k] != colour) {
      colour = bgr[k];
      index = static_cast<uint8_t>(nearest_in(cells, static_cast<uint8_t>(colour >> 16),
                                              static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)));
    }
    out[k] = index;
  }
}

namespace {

// The first of the closest candidates (index | red << 8 | green << 16 | blue << 24, in index order)
// for each of the 512 colours of the cell at (r0, g0, b0): candidates outer and colours inner, so the
// loop runs on vectors; a later candidate wins only when strictly closer.
__attribute__((always_inline)) inline void cell_answers_body(const uint32_t* found, unsigned k, int32_t r0, int32_t g0,
                                                             int32_t b0, uint8_t* out) {
  int32_t best[512], at[512];
  for (int q = 0; q < 512; ++q) best[q] = INT32_MAX, at[q] = 0;
  for (unsigned j = 0; j < k; ++j) {
    const uint32_t e = found[j];
    const int32_t er = static_cast<int32_t>(e >> 8 & 0xffu) - r0, eg = static_cast<int32_t>(e >> 16 & 0xffu) - g0,
                  eb = static_cast<int32_t>(e >> 24) - b0, index = static_cast<int32_t>(e & 0xffu);
    for (int q = 0; q < 512; ++q) {
      const int32_t dr = er - (q >> 6), dg = eg - (q >> 3 & 7), db = eb - (q & 7);
      const int32_t d = dr * dr + dg * dg + db * db;
      const bool closer = d < best[q];
      best[q] = closer ? d : best[q];
      at[q] = closer ? index : at[q];
    }
  }
  for (int q = 0; q < 512; ++q) out[q] = static_cast<uint8_t>(at[q]);
}

void cell_answers_plain(const uint32_t* found, unsigned k, int32_t r0, int32_t g0, int32_t b0, uint8_t* out) {
  cell_answers_body(found, k, r0, g0, b0, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void cell_answers_avx2(const uint32_t* found, unsigned k, int32_t r0, int32_t g0,
                                                       int32_t b0, uint8_t* out) {
  cell_answers_body(found, k, r0, g0, b0, out);
}
#endif

}   // namespace

void LookupPalette::cell_answers(const uint32_t* found, unsigned k, unsigned cell, uint8_t* out) const {
  const int32_t r0 = static_cast<int32_t>(cell >> 10) << 3, g0 = static_cast<int32_t>(cell >> 5 & 31) << 3,
                b0 = static_cast<int32_t>(cell & 31) << 3;
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return cell_answers_avx2(found, k, r0, g0, b0, out);
#endif
  cell_answers_plain(found, k, r0, g0, b0, out);
}

bool LookupPalette::nearest_cell(unsigned cell, uint8_t* out) const {
  cell &= Cells::kCells - 1;
  const unsigned n = std::min(count, 256u);
  Cells* cells = cells_.get();
  if (n <= 1) {
    out[0] = 0;
    return true;
  }
  uint32_t state = Cells::kOverflow;
  if (cells != nullptr) {
    state = cells->state[cell].load(std::memory_order_acquire);
    if (state == 0) state = fill_cell(*cells, cell);
    if (state & Cells::kSingle) {
      out[0] = static_cast<uint8_t>(state & 0xffu);
      return true;
    }
  }
  if (state != Cells::kOverflow) {
    cell_answers(cells->pool.get() + (state >> 9), state & 0x1ffu, cell, out);
  } else {
    // Every entry is a candidate: the first of the closest of the whole table.
    uint32_t all[256];
    for (unsigned i = 0; i < n; ++i)
      all[i] = i | static_cast<uint32_t>(red_[i]) << 8 | static_cast<uint32_t>(green_[i]) << 16 |
               static_cast<uint32_t>(blue_[i]) << 24;
    cell_answers(all, n, cell, out);
  }
  return false;
}

inline unsigned LookupPalette::nearest_in(Cells* cells, uint8_t red, uint8_t green, uint8_t blue) const {
  if (cells == nullptr) return search(red, green, blue);
  const unsigned cell = unsigned{red} >> 3 << 10 | unsigned{green} >> 3 << 5 | unsigned{blue} >> 3;
  uint32_t state = cells->state[cell].load(std::memory_order_acquire);
  if (state == 0) state = fill_cell(*cells, cell);
  if (state & Cells::kSingle) return state & 0xffu;
  const uint32_t key = uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
  std::atomic<uint32_t>& slot = cells->recent[(key ^ key >> 11 ^ key >> 19) & (Cells::kRecent - 1)];
  const uint32_t kept = slot.load(std::memory_order_relaxed);
  if (kept >> 8 == key && kept != 0) return kept & 0xffu;
  if (state == Cells::kOverflow) {
    const unsigned index = search(red, green, blue);
    slot.store(key << 8 | index, std::memory_order_relaxed);
    return index;
  }
  const uint32_t* found = cells->pool.get() + (state >> 9);
  const unsigned k = state & 0x1ffu;
  unsigned best = 0;
  int32_t best_distance = INT32_MAX;
  for (unsigned j = 0; j < k; ++j) {
    const uint32_t e = found[j];
    const int32_t dr = static_cast<int32_t>(e >> 8 & 0xffu) - red, dg = static_cast<int32_t>(e >> 16 & 0xffu) - green,
                  db = static_cast<int32_t>(e >> 24) - blue;
    const int32_t distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) best_distance = distance, best = e & 0xffu;
  }
  slot.store(key << 8 | best, std::memory_order_relaxed);
  return best;
}

bool pd_lookup_palette(const PackedDib* dib, LookupPalette* out) {
  DibLayout l;
  if (out == nullptr || !dib_layout(dib, &l)) return false;
  const unsigned full = l.bits == 1 ? 2 : l.bits == 4 ? 16 : l.bits == 8 ? 256 : 0;
  if (full == 0) return false;
  // Only the entries the table really has: a shorter table is followed by pixels, not colours.
  out->count = std::min(l.colors, full);
  std::memset(out->entries, 0, sizeof out->entries);
  const uint8_t* e = l.table;
  for (unsigned i = 0; i < out->count; ++i, e += l.entry_size) out->entries[i] = {e[0], e[1], e[2], 0};
  out->reset_cache();
  return true;
}

namespace {

enum class Turn { k90, k180, k270 };

// Moves every pixel into the turned block, in square tiles so that both images stay in the cache.
template <int Bits>
void turn_pixels(const DibLayout& src, Turn turn, uint8_t* dst, size_t dst_stride, int dst_w, int dst_h) {
  constexpr int kTile = 64;
  const int tile_rows = (dst_h + kTile - 1) / kTile;
  const size_t work = dst_stride * static_cast<size_t>(dst_h);
  dib_parallel_rows(tile_rows, work, [&](int first, int last) {
    for (int tr = first; tr < last; ++tr) {
      const int r0 = tr * kTile, r1 = std::min(dst_h, r0 + kTile);
      for (int x0 = 0; x0 < dst_w; x0 += kTile) {
        const int x1 = std::min(dst_w, x0 + kTile);
        for (int r = r0; r < r1; ++r) {
          uint8_t* out = dst + dst_stride * static_cast<size_t>(r);
          switch (turn) {
            case Turn::k90:   // stored row r, column x comes from stored row x, column W - 1 - r
              for (int x = x0; x < x1; ++x)
                copy_pixel<Bits>(src.pixels + src.stride * static_cast<size_t>(x), src.width - 1 - r, out, x);
              break;
            case Turn::k270:   // from stored row H - 1 - x, column r
              for (int x = x0; x < x1; ++x)
                copy_pixel<Bits>(src.pixels + src.stride * static_cast<size_t>(src.height - 1 - x), r, out, x);
              break;
            case Turn::k180: {   // from stored row H - 1 - r, column W - 1 - x
              const uint8_t* in = src.pixels + src.stride * static_cast<size_t>(src.height - 1 - r);
              for (int x = x0; x < x1; ++x) copy_pixel<Bits>(in, src.width - 1 - x, out, x);
              break;
            }
          }
        }
      }
    }
  });
}

int rotate_exact(PackedDib** slot, Turn turn) {
  DibLayout l;
  if (slot == nullptr || !dib_layout(*slot, &l)) return 0;
  if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 24) return 0;
  const bool quarter = turn != Turn::k180;
  const int dst_w = quarter ? l.height : l.width, dst_h = quarter ? l.width : l.height;
  if (!l.info && quarter && (dst_w > 0xffff || dst_h > 0xffff)) return 0;
  const size_t head = static_cast<size_t>(l.pixels - reinterpret_cast<uint8_t*>(*slot));
  const size_t stride = dib_stride(dst_w, l.bits);
  if (stride == 0 || stride > (SIZE_MAX - head) / static_cast<size_t>(dst_h)) return 0;
  auto* block = static_cast<uint8_t*>(dib_alloc(head + stride * static_cast<size_t>(dst_h)));
  if (block == nullptr) return 0;
  std::memcpy(block, *slot, head);
  if (l.info) {
    auto* h = reinterpret_cast<DibInfoHeader*>(block);
    h->biWidth = dst_w;
    h->biHeight = dst_h;
  } else {
    auto* h = reinterpret_cast<DibCoreHeader*>(block);
    h->bcWidth = static_cast<uint16_t>(dst_w);
    h->bcHeight = static_cast<uint16_t>(dst_h);
  }
  uint8_t* dst = block + head;
  if (l.bits < 8) std::memset(dst, 0, stride * static_cast<size_t>(dst_h));   // bits are set one by one
  switch (l.bits) {
    case 1: turn_pixels<1>(l, turn, dst, stride, dst_w, dst_h); break;
    case 4: turn_pixels<4>(l, turn, dst, stride, dst_w, dst_h); break;
    case 8: turn_pixels<8>(l, turn, dst, stride, dst_w, dst_h); break;
    default: turn_pixels<24>(l, turn, dst, stride, dst_w, dst_h); break;
  }
  dib_free(*slot);
  *slot = reinterpret_cast<PackedDib*>(block);
  return 1;
}

// The sampler's view of the source, or false for a depth the samplers do not handle (or a table image
// without its palette).
bool sample_source(const PackedDib* src, const uint8_t* bits, int width, int height, size_t stride,
                   const LookupPalette* palette, SampleSource* out, int* depth) {
  if (src == nullptr || bits == nullptr || width <= 0 || height <= 0) return false;
  *depth = dib_bit_count(src);
  if (*depth != 24 && !((*depth == 1 || *depth == 4 || *depth == 8) && palette != nullptr)) return false;
  *out = SampleSource{bits, width, height, stride, palette};
  return true;
}

}   // namespace

int pd_rotate_90(PackedDib** dib) {
  return rotate_exact(dib, Turn::k90);
}
int pd_rotate_180(PackedDib** dib) {
  return rotate_exact(dib, Turn::k180);
}
int pd_rotate_270(PackedDib** dib) {
  return rotate_exact(dib, Turn::k270);
}

void pd_rotate_sample(float cosine, float sine, const LookupPalette* palette, const PackedDib* src, int x, int y,
                      int mode, const uint8_t* src_bits, int src_height, int src_width, size_t src_stride,
                      uint8_t* dst_bits, int dst_height, int dst_width, size_t dst_stride) {
  SampleSource s;
  int depth;
  if (!sample_source(src, src_bits, src_width, src_height, src_stride, palette, &s, &depth)) return;
  uint8_t* row = dst_bits + dst_stride * static_cast<size_t>(y);
  const RotationRow rr = rotation_row(cosine, sine, y, dst_height);
  auto sample = [&](auto bits) {
    constexpr int kBits = decltype(bits)::value;
    if (mode == 0) {
      rotate_pixel<kBits, false>(s, cosine, sine, rr, x, row, dst_width);
    } else {
      rotate_pixel<kBits, true>(s, cosine, sine, rr, x, row, dst_width);
    }
  };
  switch (depth) {
    case 1: sample(std::integral_constant<int, 1>{}); break;
    case 4: sample(std::integral_constant<int, 4>{}); break;
    case 8: sample(std::integral_constant<int, 8>{}); break;
    default: sample(std::integral_constant<int, 24>{}); break;
  }
}

namespace {

template <int Bits>
void scale_pixel(const SampleSource& s, float sx, float sy, int isx, int isy, uint8_t* row, int x, int mode) {
  const int m = std::clamp(isx, 0, s.width), t = std::clamp(isy, 0, s.height);
  const float fx = sx - static_cast<float>(isx), fy = sy - static_cast<float>(isy);
  if (mode == 1) {
    bilinear<Bits>(s, m, t, fx, fy, row, x);
  } else {
    bicubic<Bits>(s, m, t, fx, fy, row, x);
  }
}

}   // namespace

void pd_scale_sample(float sx, float sy, int isx, int isy, int x, int y, const uint8_t* src_bits, int src_height,
                     int src_width, size_t src_stride, uint8_t* dst_bits, size_t dst_stride,
                     const LookupPalette* palette, const PackedDib* src, int mode) {
  if (mode != 1 && mode != 2) return;
  SampleSource s;
  int depth;
  if (!sample_source(src, src_bits, src_width, src_height, src_stride, palette, &s, &depth)) return;
  uint8_t* row = dst_bits + dst_stride * static_cast<size_t>(y);
  switch (depth) {
    case 1: scale_pixel<1>(s, sx, sy, isx, isy, row, x, mode); break;
    case 4: scale_pixel<4>(s, sx, sy, isx, isy, row, x, mode); break;
    case 8: scale_pixel<8>(s, sx, sy, isx, isy, row, x, mode); break;
    default: scale_pixel<24>(s, sx, sy, isx, isy, row, x, mode); break;
  }
}
