/*
 * Recolours device-independent bitmaps, mostly by building a 256-entry table once and passing
 * colour-table entries or pixel bytes through it. Typically an operation gets the geometry from
 * dib_layout, lets depth_rule or table_rule choose between colour table and 24-bit pixels, and
 * then runs a for_each helper or apply_lut. Row work goes through dib_parallel_rows, so row
 * callbacks may run at the same time and must write to their own rows alone. Going from 24 to 8
 * bits fills a second block completely before replace swaps it into the caller's pointer.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include "app/image/core/parallel_rows.h"
#include "app/image/point/colour_models.h"
#include "app/image/point/point.h"

namespace {

using Lut = std::array<uint8_t, 256>;

// kNone marks a depth the rule does not cover. The callers choose the result for it:
// apply_depth_rule_table and pd_gamma give 0, pd_adjust_hms and pd_adjust_color give 1.
enum class Path { kTable, kPixels, kNone };

// Looks at the bit count alone, so a 24-bit image that carries a table still changes through its
// pixels and keeps its table.
Path depth_rule(const DibLayout& l) {
  if (l.bits == 1 || l.bits == 4 || l.bits == 8) return Path::kTable;
  return l.bits == 24 ? Path::kPixels : Path::kNone;
}

// The table wins over the depth here: a 24-bit image with three table entries yields kTable and
// its pixels stay as they are.
Path table_rule(const DibLayout& l) {
  if (l.colors != 0) return Path::kTable;
  return l.bits == 24 ? Path::kPixels : Path::kNone;
}

// The 64-bit parameter lets callers combine a byte with a full-range int amount before clamping,
// without int overflow.
uint8_t clamp_byte(int64_t v) {
  return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

// Truncates a double into 0..255; infinities and NaN cannot reach an integer conversion.
uint8_t clamp_trunc(double v) {
  // Negated because a comparison with NaN is false: NaN and minus infinity give 0 here, plus
  // infinity gives 255 on the next line.
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(v);
}

// Calls fn(blue, green, red) with references to every colour-table entry.
template <typename Fn>
void for_each_entry(const DibLayout& l, Fn&& fn) {
  // Stepping by entry_size serves three-byte and four-byte entries alike; the fourth byte of a
  // quad is not passed on.
  uint8_t* e = l.table;
  for (unsigned i = 0; i < l.colors; ++i, e += l.entry_size) fn(e[0], e[1], e[2]);
}

// Calls fn(row pointer, bytes of pixels) for every stored row, large images on several threads.
template <typename Fn>
void for_each_row(const DibLayout& l, Fn&& fn) {
  // Padding is left out: a row of 1031 pixels has 3093 bytes here, while its stride is 3096.
  const size_t bytes = static_cast<size_t>(l.width) * 3;
  dib_parallel_rows(l.height, bytes * static_cast<size_t>(l.height), [&](int first, int last) {
    for (int r = first; r < last; ++r) fn(l.pixels + l.stride * static_cast<size_t>(r), bytes);
  });
}

// Pixels go through a table of byte pairs (128 KB, built once per call, small beside a picture of any
// size worth threads): eight bytes a step take four look-ups instead of eight.
void apply_lut_rows(const DibLayout& l, const Lut& lut) {
  // The pair table is used from 1048576 pixel bytes on: 1031 x 700 pixels make 2165100 bytes and
  // qualify.
  const bool large = static_cast<size_t>(l.width) * 3 * static_cast<size_t>(l.height) >= (size_t{1} << 20);
  // With nothrow a failed allocation gives null, which takes the same byte-by-byte path as a small
  // picture, so the operation still completes.
  std::unique_ptr<uint16_t[]> pairs(large ? new (std::nothrow) uint16_t[65536] : nullptr);
  if (pairs == nullptr) {   // small pictures (or no memory for the pair table): byte by byte
    for_each_row(l, [&lut](uint8_t* p, size_t n) {
      for (size_t k = 0; k < n; ++k) p[k] = lut[p[k]];
    });
    return;
  }
  // Each half of the index is mapped into the same half of the value, so the two bytes keep their
  // places on either byte order. If the table maps 0x80 to 0x40 and 0 to 0, entry 0x8000 holds
  // 0x4000.
  for (unsigned hi = 0; hi < 256; ++hi)
    for (unsigned lo = 0; lo < 256; ++lo) pairs[hi << 8 | lo] = static_cast<uint16_t>(lut[hi] << 8 | lut[lo]);
  const uint16_t* t = pairs.get();
  // t only borrows the memory of pairs, so the rows must be finished before this function returns
  // and frees it.
  for_each_row(l, [t, lut](uint8_t* p, size_t n) {
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
      uint64_t v;
      // Copied with memcpy because p + k need not be aligned for a 64-bit access.
      std::memcpy(&v, p + k, 8);
      const uint64_t r = uint64_t{t[v & 0xffff]} | uint64_t{t[(v >> 16) & 0xffff]} << 16 |
                         uint64_t{t[(v >> 32) & 0xffff]} << 32 | uint64_t{t[v >> 48]} << 48;
      std::memcpy(p + k, &r, 8);
    }
    // Handles the last bytes of a row, at most seven, without running into the padding: 3093 bytes
    // are 386 steps of eight and 5 left over.
    for (; k < n; ++k) p[k] = lut[p[k]];
  });
}

void apply_lut(const DibLayout& l, Path path, const Lut& lut) {
  if (path == Path::kTable) {
    for_each_entry(l, [&lut](uint8_t& b, uint8_t& g, uint8_t& r) {
      b = lut[b];
      g = lut[g];
      r = lut[r];
    });
  } else if (path == Path::kPixels) {
    apply_lut_rows(l, lut);
  }
}

// Applies fn(blue, green, red) to every table entry or 24-bit pixel.
template <typename Fn>
void for_each_colour(const DibLayout& l, Path path, Fn&& fn) {
  if (path == Path::kTable) {
    for_each_entry(l, fn);
  } else if (path == Path::kPixels) {
    for_each_row(l, [&fn](uint8_t* p, size_t n) {
      // n is three times the width, so p[k + 2] stays inside the row.
      for (size_t k = 0; k < n; k += 3) fn(p[k], p[k + 1], p[k + 2]);
    });
  }
}

// Byte offset of a channel (1 red, 2 green, 3 blue) in a blue-green-red colour; -1 for another number.
int channel_offset(int channel) {
  // Callers must test for the negative result before using it as an index, or they would write in
  // front of the colour.
  switch (channel) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 0;
    default: return -1;
  }
}

// The grey value (30 R + 59 G + 11 B) / 100; the multiply-shift equals the division for sums up to
// 25500.
inline uint8_t grey_of(unsigned b, unsigned g, unsigned r) {
  // Blue 10, green 20, red 30 give the sum 2190; 2190 x 5243 = 11482170, and shifting by 19 leaves
  // 21. The largest product, 25500 x 5243, fits in 32 bits.
  return static_cast<uint8_t>(((30 * r + 59 * g + 11 * b) * 5243u) >> 19);
}

// Starting at first lets the vector version hand over its tail: of 20 pixels it does 0 to 15 and
// this loop does 16 to 19.
void grey_row_scalar(const uint8_t* in, uint8_t* out, int first, int width) {
  for (int x = first; x < width; ++x) out[x] = grey_of(in[3 * x], in[3 * x + 1], in[3 * x + 2]);
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels a step: the blue, green and red bytes are gathered into three vectors, the weighted
// sum is formed in 16 bits (at most 25500) and divided by 100 as (s x 41944) >> 22, exact for every
// such s.
__attribute__((target("ssse3"))) void grey_row_ssse3(const uint8_t* in, uint8_t* out, int width) {
  // Each mask picks one colour's bytes out of one of the three 16-byte loads and puts them at
  // their final pixel positions; -1 writes a zero, so the three parts can be joined with OR. Blue
  // takes 6, 5 and 5 bytes from the loads, green 5, 6 and 5, red 5, 5 and 6.
  const __m128i b0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i b1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
  const __m128i b2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
  const __m128i g0 = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i g1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
  const __m128i g2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
  const __m128i r0 = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i r1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
  const __m128i r2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
  const __m128i zero = _mm_setzero_si128();
  const __m128i wb = _mm_set1_epi16(11), wg = _mm_set1_epi16(59), wr = _mm_set1_epi16(30);
  // 41944 does not fit a signed short, but the bit pattern is what counts, since _mm_mulhi_epu16
  // reads it as unsigned.
  const __m128i div = _mm_set1_epi16(static_cast<short>(41944));
  auto weigh = [&](__m128i b, __m128i g, __m128i r) {
    const __m128i sum =
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(b, wb), _mm_mullo_epi16(g, wg)), _mm_mullo_epi16(r, wr));
    // The high half of the product is already a shift by 16, and 6 more make 22. For the sum 2190:
    // 91857360 >> 16 is 1401, and 1401 >> 6 is 21.
    return _mm_srli_epi16(_mm_mulhi_epu16(sum, div), 6);
  };
  int x = 0;
  // A step reads exactly the 48 bytes of its sixteen pixels, so the loop cannot read past the row.
  for (; x + 16 <= width; x += 16) {
    const uint8_t* p = in + 3 * static_cast<size_t>(x);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i blue =
        _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, b0), _mm_shuffle_epi8(b, b1)), _mm_shuffle_epi8(c, b2));
    const __m128i green =
        _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, g0), _mm_shuffle_epi8(b, g1)), _mm_shuffle_epi8(c, g2));
    const __m128i red =
        _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, r0), _mm_shuffle_epi8(b, r1)), _mm_shuffle_epi8(c, r2));
    const __m128i lo =
        weigh(_mm_unpacklo_epi8(blue, zero), _mm_unpacklo_epi8(green, zero), _mm_unpacklo_epi8(red, zero));
    const __m128i hi =
        weigh(_mm_unpackhi_epi8(blue, zero), _mm_unpackhi_epi8(green, zero), _mm_unpackhi_epi8(red, zero));
    // Both halves hold values up to 255, so the saturating pack changes none of them and restores
    // the pixel order.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
  }
  grey_row_scalar(in, out, x, width);
}
#endif

void grey_row(const uint8_t* in, uint8_t* out, int width) {
#if defined(__x86_64__) || defined(__i386__)
  // The processor is asked once, and the initialisation of a local static is thread-safe, which
  // matters because rows may be converted on several threads. Running the SSSE3 version without
  // this test could hit an illegal instruction.
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) {
    grey_row_ssse3(in, out, width);
    return;
  }
#endif
  grey_row_scalar(in, out, 0, width);
}

// A new 8-bit block with the old header (bit count 8, table count 0), a 256-entry table from `entry`
// and rows filled by fill(source row, target row, width); null on a failed allocation.
template <typename Entry, typename Fill>
PackedDib* eight_bit_copy(const PackedDib* src, const DibLayout& l, Entry&& entry, Fill&& fill) {
  const size_t header = l.info ? kDibInfoHeaderSize : kDibCoreHeaderSize;
  const size_t stride = dib_stride(l.width, 8);
  // The layout is header, 256 entries of the source's entry size, then the padded rows; the
  // pointers below rely on this order.
  const size_t total = header + 256 * l.entry_size + stride * static_cast<size_t>(l.height);
  auto* block = static_cast<uint8_t*>(dib_alloc(total));
  if (block == nullptr) return nullptr;
  std::memcpy(block, src, header);
  if (l.info) {
    auto* h = reinterpret_cast<DibInfoHeader*>(block);
    h->biBitCount = 8;
    // Zero means the full 256 entries at 8 bits; a count kept from the source would put the pixels
    // at the wrong offset.
    h->biClrUsed = 0;
  } else {
    reinterpret_cast<DibCoreHeader*>(block)->bcBitCount = 8;
  }
  uint8_t* table = block + header;
  for (unsigned i = 0; i < 256; ++i, table += l.entry_size) {
    DibRgbQuad q = entry(static_cast<uint8_t>(i));
    table[0] = q.rgbBlue;
    table[1] = q.rgbGreen;
    table[2] = q.rgbRed;
    if (l.entry_size == 4) table[3] = 0;
  }
  // After the loop table points just past entry 255, which is where the rows begin.
  uint8_t* rows = table;
  const size_t src_bytes = static_cast<size_t>(l.width) * 3;
  dib_parallel_rows(l.height, src_bytes * static_cast<size_t>(l.height), [&](int first, int last) {
    for (int r = first; r < last; ++r) {
      uint8_t* out = rows + stride * static_cast<size_t>(r);
      fill(l.pixels + l.stride * static_cast<size_t>(r), out, l.width);
      // Clears the padding, which fill does not write. Rows keep their stored order, so row r of
      // the source becomes row r of the copy.
      std::memset(out + l.width, 0, stride - static_cast<size_t>(l.width));
    }
  });
  return reinterpret_cast<PackedDib*>(block);
}

void replace(PackedDib** slot, PackedDib* block) {
  // The layout taken from the old block dangles after this, so replace has to come last, once the
  // new block is complete.
  dib_free(*slot);
  *slot = block;
}

Lut brightness_table(int c) {
  Lut lut;
  for (int v = 0; v < 256; ++v) {
    if (c <= 0) {
      // The division truncates towards zero: for c = -100, 255 becomes 155 and 100 becomes 100 -
      // 39 = 61.
      lut[v] = clamp_byte(v + int64_t{c} * v / 255);
    } else if (c >= 255) {
      lut[v] = 255;   // the quotient 255 / (255 - c) is infinite or negative from here on
    } else {
      // The factor is negative for c > 0, so subtracting the truncated product adds. For c = 100
      // and v = 100 it is -0.645, the product truncates to -64 and the result is 164.
      lut[v] = clamp_byte(v - static_cast<int64_t>(std::trunc(v * (1.0 - 255.0 / (255 - c)))));
    }
  }
  return lut;
}

Lut contrast_table(int c) {
  Lut lut;
  // 128 is the fixed point. With c = 255 the value 100 moves by -28 to 72; with c = -255 all
  // values meet at 128.
  for (int v = 0; v < 256; ++v) lut[v] = clamp_byte(v + int64_t{c} * (v - 128) / 255);
  return lut;
}

int apply_depth_rule_table(PackedDib* dib, const Lut& lut) {
  DibLayout l;
  if (!dib_layout(dib, &l)) return 0;
  const Path path = depth_rule(l);
  if (path == Path::kNone) return 0;
  apply_lut(l, path, lut);
  return 1;
}

}   // namespace

int pd_brightness(PackedDib* dib, int c) {
  return c == 0 ? 0 : apply_depth_rule_table(dib, brightness_table(c));
}

int pd_contrast(PackedDib* dib, int c) {
  return c == 0 ? 0 : apply_depth_rule_table(dib, contrast_table(c));
}

int pd_brightness_contrast(PackedDib* dib, int brightness, int contrast) {
  // Both are tables on the same path, so one pass through their composition does both.
  if (brightness != 0 || contrast != 0) {
    // The brightness table holds clamped bytes, so the composition loses the same detail as two
    // separate passes would.
    const Lut b = brightness_table(brightness), c = contrast_table(contrast);
    Lut both;
    for (int v = 0; v < 256; ++v) both[v] = c[b[v]];   // amount 0 gives the identity table
    apply_depth_rule_table(dib, both);
  }
  return 1;
}

int pd_gamma(PackedDib* dib, double g) {
  DibLayout l;
  // The negated comparison also turns away a NaN exponent.
  if (!(std::abs(g - 1.0) >= 1e-8) || !dib_layout(dib, &l)) return 0;
  const Path path = table_rule(l);
  if (path == Path::kNone) return 0;
  Lut lut;
  // Dividing v^g by 255^g / 255 equals 255 (v / 255)^g. For g = 2 the scale is 255, so 128 gives
  // 64.25, and 64 after adding a half and truncating.
  const double scale = std::pow(255.0, g) / 255.0;
  // A negative g makes the power of 0 infinite, which clamp_trunc turns into 255.
  for (int v = 0; v < 256; ++v) lut[v] = clamp_trunc(std::pow(v, g) / scale + 0.5);
  apply_lut(l, path, lut);
  return 1;
}

int pd_apply_curve(PackedDib* dib, const int curves[4][256]) {
  if (dib == nullptr || curves == nullptr) return 0;
  DibLayout l;
  if (!dib_layout(dib, &l)) return 1;
  Lut master, red, green, blue;
  for (int v = 0; v < 256; ++v) {
    // The cast keeps the low byte, so 0x130 acts as 0x30.
    master[v] = static_cast<uint8_t>(curves[0][v]);
    red[v] = static_cast<uint8_t>(curves[1][v]);
    green[v] = static_cast<uint8_t>(curves[2][v]);
    blue[v] = static_cast<uint8_t>(curves[3][v]);
  }
  // An 8-bit table with another number of entries than 256 matches no branch: the image stays as
  // it is and the result is still 1.
  if (l.bits == 1 || l.bits == 4) {
    apply_lut(l, Path::kTable, master);
  } else if (l.bits == 8 && l.colors == 256) {
    if (dib_is_color(dib)) {
      uint8_t* e = l.table;
      for (unsigned i = 0; i < l.colors; ++i, e += l.entry_size) {
        // The master curve comes first and its result indexes the channel curve; swapping them
        // gives other colours.
        e[0] = blue[master[e[0]]];
        e[1] = green[master[e[1]]];
        e[2] = red[master[e[2]]];
        if (l.entry_size == 4) e[3] = 0;
      }
    } else {
      uint8_t* e = l.table;
      for (unsigned i = 0; i < l.colors; ++i, e += l.entry_size) {
        // Uses the position i and not the old entry, so a grey table in another order becomes the
        // master curve as well.
        e[0] = e[1] = e[2] = master[i];
        if (l.entry_size == 4) e[3] = 0;
      }
    }
  } else if (l.bits == 24) {
    Lut b, g, r;   // master and channel curve folded into one table each
    for (int v = 0; v < 256; ++v) {
      b[v] = blue[master[v]];
      g[v] = green[master[v]];
      r[v] = red[master[v]];
    }
    for_each_row(l, [&](uint8_t* p, size_t n) {
      for (size_t k = 0; k < n; k += 3) {
        p[k] = b[p[k]];
        p[k + 1] = g[p[k + 1]];
        p[k + 2] = r[p[k + 2]];
      }
    });
  }
  return 1;
}

int pd_invert(PackedDib* dib) {
  DibLayout l;
  if (!dib_layout(dib, &l)) return 0;
  const Path path = depth_rule(l);
  if (path == Path::kNone) return 0;
  if (path == Path::kTable) {
    for_each_entry(l, [](uint8_t& b, uint8_t& g, uint8_t& r) {
      b = static_cast<uint8_t>(255 - b);
      g = static_cast<uint8_t>(255 - g);
      r = static_cast<uint8_t>(255 - r);
    });
  } else {
    for_each_row(l, [](uint8_t* p, size_t n) {
      // For a byte, flipping the bits equals 255 - v.
      for (size_t k = 0; k < n; ++k) p[k] = static_cast<uint8_t>(~p[k]);
    });
  }
  return 1;
}

int pd_gray(PackedDib** slot) {
  DibLayout l;
  if (slot == nullptr || !dib_layout(*slot, &l)) return 0;
  const Path path = depth_rule(l);
  if (path == Path::kNone) return 0;
  if (path == Path::kTable) {
    // grey_of takes its arguments by value before the assignments run, so overwriting the three
    // references is harmless to the sum.
    for_each_entry(l, [](uint8_t& b, uint8_t& g, uint8_t& r) { b = g = r = grey_of(b, g, r); });
    return 1;
  }
  PackedDib* grey = eight_bit_copy(
      *slot, l,
      [](uint8_t i) {
        return DibRgbQuad{i, i, i, 0};
      },
      grey_row);
  // On a failed allocation the caller's pointer and image are still untouched.
  if (grey == nullptr) return 0;
  replace(slot, grey);
  return 1;
}

int pd_extract_channel(PackedDib** slot, int channel) {
  DibLayout l;
  const int offset = channel_offset(channel);
  if (slot == nullptr || offset < 0 || !dib_layout(*slot, &l)) return 0;
  const Path path = depth_rule(l);
  if (path == Path::kNone) return 0;
  if (path == Path::kTable) {
    uint8_t* e = l.table;
    for (unsigned i = 0; i < l.colors; ++i, e += l.entry_size) {
      for (int k = 0; k < 3; ++k)
        if (k != offset) e[k] = 0;
    }
    return 1;
  }
  PackedDib* single = eight_bit_copy(
      *slot, l,
      [offset](uint8_t i) {
        uint8_t c[3] = {0, 0, 0};
        // The ramp sits in the kept channel, so index v shows v in that colour and 0 in the
        // others.
        c[offset] = i;
        return DibRgbQuad{c[0], c[1], c[2], 0};
      },
      [offset](const uint8_t* in, uint8_t* out, int width) {
        in += offset;
        for (int x = 0; x < width; ++x, in += 3) out[x] = *in;
      });
  if (single == nullptr) return 0;
  replace(slot, single);
  return 1;
}

int pd_filter_channel(PackedDib* dib, int channel) {
  DibLayout l;
  const int offset = channel_offset(channel);
  if (offset < 0 || !dib_layout(dib, &l)) return 0;
  const Path path = depth_rule(l);
  if (path == Path::kNone) return 0;
  if (path == Path::kTable) {
    uint8_t* e = l.table;
    for (unsigned i = 0; i < l.colors; ++i, e += l.entry_size) e[offset] = 0;
  } else {
    for_each_row(l, [offset](uint8_t* p, size_t n) {
      for (size_t k = static_cast<size_t>(offset); k < n; k += 3) p[k] = 0;
    });
  }
  return 1;
}

int pd_pseudo_color(PackedDib* dib, const DibRgbQuad map[256]) {
  DibLayout l;
  if (map == nullptr || !dib_layout(dib, &l) || dib_is_color(dib)) return 0;
  uint8_t* e = l.table;
  const unsigned n = std::min(l.colors, 256u);   // the map has 256 entries, a table may claim more
  for (unsigned i = 0; i < n; ++i, e += l.entry_size) {
    // Entries are replaced by position: entry 15 of a 16-entry table takes map[15], even though
    // its grey may be 255.
    e[0] = map[i].rgbBlue;
    e[1] = map[i].rgbGreen;
    e[2] = map[i].rgbRed;
    if (l.entry_size == 4) e[3] = 0;
  }
  return 1;
}

int pd_adjust_hms(PackedDib* dib, int highlight, int midtone, int shadow) {
  DibLayout l;
  if ((highlight == 0 && midtone == 0 && shadow == 0) || !dib_layout(dib, &l)) return 0;
  const Path path = table_rule(l);
  if (path == Path::kNone) return 1;
  auto add = [](uint8_t& b, uint8_t& g, uint8_t& r, int amount) {
    b = clamp_byte(int64_t{b} + amount);
    g = clamp_byte(int64_t{g} + amount);
    r = clamp_byte(int64_t{r} + amount);
  };
  for_each_colour(l, path, [&](uint8_t& b, uint8_t& g, uint8_t& r) {
    // The sum is formed again for each pass. 170, 170, 171 add up to 511; a highlight of -10
    // brings them to 481, so a midtone of 5 then applies and gives 165, 165, 166.
    if (highlight != 0 && b + g + r > 510) add(b, g, r, highlight);
    if (midtone != 0) {
      const int sum = b + g + r;
      if (sum >= 255 && sum <= 510) add(b, g, r, midtone);
    }
    if (shadow != 0 && b + g + r < 255) add(b, g, r, shadow);
  });
  return 1;
}

int pd_adjust_color(PackedDib* dib, int mode, double a, double b, double c) {
  DibLayout l;
  if (mode < 0 || mode > 3 || !dib_layout(dib, &l)) return 0;
  const Path path = table_rule(l);
  if (path == Path::kNone || (a == 0.0 && b == 0.0 && c == 0.0)) return 1;
  if (mode <= 1) {
    // Limiting to 1000 either way keeps the conversion of huge amounts within int and changes no
    // result, because 255 already saturates a byte.
    auto whole = [](double v) { return static_cast<int>(std::trunc(std::clamp(v, -1000.0, 1000.0))); };
    const int sign = mode == 0 ? 1 : -1;
    // a, b and c are red, green and blue, while the callbacks receive blue first.
    const int dr = sign * whole(a), dg = sign * whole(b), db = sign * whole(c);
    Lut lr, lg, lb;
    for (int v = 0; v < 256; ++v) {
      lr[v] = clamp_byte(v + dr);
      lg[v] = clamp_byte(v + dg);
      lb[v] = clamp_byte(v + db);
    }
    for_each_colour(l, path, [&](uint8_t& pb, uint8_t& pg, uint8_t& pr) {
      pb = lb[pb];
      pg = lg[pg];
      pr = lr[pr];
    });
    return 1;
  }
  const ColourShift shift{mode == 2 ? ColourModel::kHsi : ColourModel::kHls, a, b, c};
  if (path == Path::kTable) {
    for_each_entry(l, [&](uint8_t& pb, uint8_t& pg, uint8_t& pr) { shift_colour(shift, pb, pg, pr); });
    return 1;
  }
  // Pixels repeat their colours a lot: each row range keeps a small cache of finished colours.
  const size_t bytes = static_cast<size_t>(l.width) * 3;
  dib_parallel_rows(l.height, bytes * static_cast<size_t>(l.height) * 16, [&](int first, int last) {
    // A cache's keys hold the colour but not the shift, so one cache may serve one shift only.
    // Giving each range its own also means that threads share no slots and need no lock.
    ColourCache cache;
    for (int r = first; r < last; ++r) {
      uint8_t* p = l.pixels + l.stride * static_cast<size_t>(r);
      for (size_t k = 0; k < bytes; k += 3) cache.apply(shift, p[k], p[k + 1], p[k + 2]);
    }
  });
  return 1;
}
