#include "app/image/filters/histogram.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "app/image/core/palette.h"
#include "app/image/filters/pixels.h"

using zv::filters::PixelRows;

namespace {

using Hist = std::array<int64_t, 256>;

bool supported(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 24;
}
bool is_table(int bits) {
  return bits <= 8;
}

PixelRows rows_of(const PackedDib* dib) {
  return zv::filters::pixel_rows(const_cast<PackedDib*>(dib));
}

// Calls f(b, g, r) for every pixel, through the colour table below 24 bits.
template <typename F>
void for_each_pixel(const PixelRows& img, F&& f) {
  if (img.bit_count == 24) {
    for (int r = 0; r < img.height; ++r) {
      const uint8_t* p = img.row(r);
      for (int c = 0; c < img.width; ++c, p += 3) f(p[0], p[1], p[2]);
    }
    return;
  }
  for (int r = 0; r < img.height; ++r)
    for (int c = 0; c < img.width; ++c) {
      uint8_t b, g, red;
      img.entry(img.index(c, r), b, g, red);
      f(b, g, red);
    }
}

uint8_t* table_entry(const PixelRows& img, unsigned i) {
  return const_cast<uint8_t*>(img.table) + i * (img.info ? 4 : 3);
}

// The stretch of one value, with low < high or a value outside low..high.
inline uint8_t stretch(unsigned v, unsigned low, unsigned high) {
  if (v < low) return 0;
  if (v > high) return 255;
  return static_cast<uint8_t>((v - low) * 255 / (high - low));
}

// Stretches channel ch (0 blue, 1 green, 2 red) of every table entry or pixel. A channel whose bounds
// coincide would divide by zero at that one level: it is left unchanged.
void stretch_channel(const PixelRows& img, int ch, unsigned low, unsigned high) {
  if (low == high) return;
  uint8_t lut[256];
  for (unsigned v = 0; v < 256; ++v) lut[v] = stretch(v, low, high);
  if (is_table(img.bit_count)) {
    for (unsigned i = 0; i < img.table_entries; ++i) {
      uint8_t* e = table_entry(img, i);
      e[ch] = lut[e[ch]];
    }
    return;
  }
  for (int r = 0; r < img.height; ++r) {
    uint8_t* p = img.row(r) + ch;
    for (int c = 0; c < img.width; ++c, p += 3) *p = lut[*p];
  }
}

// Red, green and blue histograms of the table entries (each once) or of the 24-bit pixels.
int64_t channel_histograms(const PixelRows& img, Hist& red, Hist& green, Hist& blue) {
  red.fill(0);
  green.fill(0);
  blue.fill(0);
  if (is_table(img.bit_count)) {
    for (unsigned i = 0; i < img.table_entries; ++i) {
      uint8_t b, g, r;
      img.entry(i, b, g, r);
      ++red[r], ++green[g], ++blue[b];
    }
    return img.table_entries;
  }
  for_each_pixel(img, [&](uint8_t b, uint8_t g, uint8_t r) { ++red[r], ++green[g], ++blue[b]; });
  return int64_t{img.width} * img.height;
}

// First level whose cumulative count exceeds low_count (0 when none).
int low_bound(const Hist& h, int64_t low_count) {
  int64_t cum = 0;
  for (int v = 0; v < 256; ++v) {
    cum += h[v];
    if (cum > low_count) return v;
  }
  return 0;
}

// Last level whose cumulative count is at most (or below, when strict) high_count (255 when none).
int high_bound(const Hist& h, int64_t high_count, bool strict) {
  int64_t cum = 0;
  int found = -1;
  for (int v = 0; v < 256; ++v) {
    cum += h[v];
    if (strict ? cum < high_count : cum <= high_count) found = v;
  }
  return found < 0 ? 255 : found;
}

int64_t count_of(int64_t n, double fraction) {
  return static_cast<int64_t>(static_cast<double>(n) * fraction);
}

float threshold_luminance(uint8_t b, uint8_t g, uint8_t r) {
  return 0.30f * r + 0.59f * g + 0.11f * b;
}

}   // namespace

int dib_histogram(const PackedDib* dib, int* hist, int channel) {
  if (dib == nullptr || hist == nullptr) return 0;
  std::memset(hist, 0, 256 * sizeof(int));
  const PixelRows img = rows_of(dib);
  if (!supported(img.bit_count)) return 0;
  if (channel < kHistRed || channel > kHistLuminance) return 1;
  auto bin = [channel](uint8_t b, uint8_t g, uint8_t r) {
    switch (channel) {
      case kHistRed: return int{r};
      case kHistGreen: return int{g};
      case kHistBlue: return int{b};
      default: return (30 * r + 59 * g + 11 * b) / 100;
    }
  };
  if (is_table(img.bit_count)) {
    // The indices are counted first, then each index's count goes to the bin of its colour. Four
    // counters take turns, so that a run of one value does not wait on its own increments.
    uint32_t counts[4][256] = {};
    for (int r = 0; r < img.height; ++r) {
      if (img.bit_count == 8) {
        const uint8_t* p = img.row(r);
        int c = 0;
        for (; c + 4 <= img.width; c += 4) {
          ++counts[0][p[c]];
          ++counts[1][p[c + 1]];
          ++counts[2][p[c + 2]];
          ++counts[3][p[c + 3]];
        }
        for (; c < img.width; ++c) ++counts[0][p[c]];
      } else {
        for (int c = 0; c < img.width; ++c) ++counts[c & 3][img.index(c, r)];
      }
    }
    for (unsigned i = 0; i < (1u << img.bit_count); ++i) {
      const int64_t n = int64_t{counts[0][i]} + counts[1][i] + counts[2][i] + counts[3][i];
      if (n == 0) continue;
      uint8_t b, g, r;
      img.entry(i, b, g, r);
      hist[bin(b, g, r)] += static_cast<int>(n);
    }
    return 1;
  }
  for_each_pixel(img, [&](uint8_t b, uint8_t g, uint8_t r) {
    switch (channel) {
      case kHistRed: ++hist[r]; break;
      case kHistGreen: ++hist[g]; break;
      case kHistBlue: ++hist[b]; break;
      default: ++hist[(30 * r + 59 * g + 11 * b) / 100];
    }
  });
  return 1;
}

int pd_range(PackedDib* dib, unsigned* low, unsigned* high) {
  if (dib == nullptr || low == nullptr || high == nullptr) return 0;
  const PixelRows img = rows_of(dib);
  if (!supported(img.bit_count)) return 0;
  if (*high == *low) ++*high;
  for (int ch = 0; ch < 3; ++ch) stretch_channel(img, ch, *low, *high);
  return 1;
}

int pd_auto_range(PackedDib* dib, int* low, int* high) {
  if (dib == nullptr) return 0;
  const PixelRows img = rows_of(dib);
  if (!supported(img.bit_count)) return 0;
  Hist h[3];   // red, green, blue
  const int64_t n = channel_histograms(img, h[0], h[1], h[2]);
  const int64_t low_count = static_cast<int64_t>(static_cast<double>(n) * 0.5 / 100);
  const int64_t high_count = static_cast<int64_t>(static_cast<double>(n) * 99.5 / 100);
  int lo = 255, hi = 255;
  for (const Hist& c : h) {
    lo = std::min(lo, low_bound(c, low_count));
    hi = std::min(hi, high_bound(c, high_count, false));
  }
  for (int ch = 0; ch < 3; ++ch) stretch_channel(img, ch, lo, hi);
  if (low != nullptr) *low = lo;
  if (high != nullptr) *high = hi;
  return 1;
}

int pd_auto_level(PackedDib* dib, double low_fraction, double high_fraction) {
  if (dib == nullptr) return 0;
  const PixelRows img = rows_of(dib);
  if (!supported(img.bit_count)) return 0;
  Hist h[3];   // red, green, blue
  const int64_t n = channel_histograms(img, h[0], h[1], h[2]);
  const int64_t low_count = count_of(n, low_fraction), high_count = count_of(n, high_fraction);
  for (int i = 0; i < 3; ++i) {
    const int ch = 2 - i;   // red is byte 2 of a pixel
    stretch_channel(img, ch, low_bound(h[i], low_count), high_bound(h[i], high_count, false));
  }
  return 1;
}

int pd_auto_contrast(PackedDib* dib, double low_fraction, double high_fraction) {
  if (dib == nullptr) return 0;
  const PixelRows img = rows_of(dib);
  if (!supported(img.bit_count)) return 0;
  Hist h[3];
  for (Hist& c : h) c.fill(0);
  for_each_pixel(img, [&](uint8_t b, uint8_t g, uint8_t r) { ++h[0][r], ++h[1][g], ++h[2][b]; });
  const int64_t n = int64_t{img.width} * img.height;
  const int64_t low_count = count_of(n, low_fraction), high_count = count_of(n, high_fraction);
  const bool table = is_table(img.bit_count);
  int lo = 255, hi = 0;
  for (const Hist& c : h) {
    lo = std::min(lo, low_bound(c, low_count));
    hi = std::max(hi, high_bound(c, high_count, table));
  }
  // A uniform image finds its high bound one level below its low one: no contrast to stretch either.
  if (hi <= lo) return 0;
  if (!table) {
    for (int ch = 0; ch < 3; ++ch) stretch_channel(img, ch, lo, hi);
    return 1;
  }
  // Every pixel takes the entry nearest to its stretched colour; that depends on the index only.
  std::vector<DibRgbQuad> quads(img.table_entries);
  for (unsigned i = 0; i < img.table_entries; ++i) {
    img.entry(i, quads[i].rgbBlue, quads[i].rgbGreen, quads[i].rgbRed);
    quads[i].rgbReserved = 0;
  }
  const unsigned entries = 1u << img.bit_count;
  std::vector<unsigned> map(entries, 0);
  for (unsigned i = 0; i < entries; ++i) {
    uint8_t b, g, r;
    img.entry(i, b, g, r);
    map[i] = dib_nearest_palette_index(quads.data(), img.table_entries, stretch(r, lo, hi), stretch(g, lo, hi),
                                       stretch(b, lo, hi));
  }
  for (int r = 0; r < img.height; ++r)
    for (int c = 0; c < img.width; ++c) img.set_index(c, r, map[img.index(c, r)]);
  return 1;
}

int pd_binarize(PackedDib** pdib, int threshold) {
  if (pdib == nullptr || *pdib == nullptr) return 0;
  PackedDib* dib = *pdib;
  const PixelRows img = rows_of(dib);
  if (!supported(img.bit_count)) return 0;
  const size_t stride = dib_stride(img.width, 1);
  const size_t table_bytes = img.info ? 8 : 6;
  const size_t total = dib->biSize + table_bytes + stride * static_cast<size_t>(img.height);
  auto* out = static_cast<PackedDib*>(dib_calloc(total));
  if (out == nullptr) return 0;
  std::memcpy(out, dib, dib->biSize);
  if (img.info) {
    out->biBitCount = 1;
    out->biClrUsed = 2;
  } else {
    reinterpret_cast<DibCoreHeader*>(out)->bcBitCount = 1;
  }
  uint8_t* table = reinterpret_cast<uint8_t*>(out) + out->biSize;
  uint8_t* bits = table + table_bytes;
  auto put_entry = [&](int i, uint8_t v) { std::memset(table + i * (img.info ? 4 : 3), v, 3); };
  const float t = static_cast<float>(threshold);
  if (img.bit_count == 1) {
    // The pixels stay; each of the two entries becomes black or white.
    for (unsigned i = 0; i < 2; ++i) {
      uint8_t b, g, r;
      img.entry(i, b, g, r);
      const float y = threshold_luminance(b, g, r);
      put_entry(i, (y > t || (y == t && threshold >= 128)) ? 255 : 0);
    }
    for (int r = 0; r < img.height; ++r) std::memcpy(bits + stride * r, img.row(r), stride);
  } else {
    put_entry(0, 0);
    put_entry(1, 255);
    auto white = [&](uint8_t b, uint8_t g, uint8_t r) {
      const float y = threshold_luminance(b, g, r);
      return y > t || (y == t && threshold > 128);
    };
    bool entry_white[256] = {};
    if (img.bit_count != 24)
      for (unsigned i = 0; i < (1u << img.bit_count); ++i) {
        uint8_t b, g, r;
        img.entry(i, b, g, r);
        entry_white[i] = white(b, g, r);
      }
    for (int r = 0; r < img.height; ++r) {
      uint8_t* o = bits + stride * r;
      const uint8_t* p = img.row(r);
      for (int c = 0; c < img.width; ++c) {
        const bool w = img.bit_count == 24 ? white(p[3 * c], p[3 * c + 1], p[3 * c + 2]) : entry_white[img.index(c, r)];
        if (w) o[c >> 3] |= static_cast<uint8_t>(0x80 >> (c & 7));
      }
    }
  }
  dib_free(dib);
  *pdib = out;
  return 1;
}

int pd_auto_threshold(const PackedDib* dib) {
  if (dib == nullptr) return 0;
  const PixelRows img = rows_of(dib);
  if (!supported(img.bit_count)) return 0;
  const int64_t half = int64_t{img.width} * img.height / 2;
  if (half == 0 && int64_t{img.width} * img.height == 0) return 0;   // no pixels, no crossing level
  Hist h{};
  for_each_pixel(img, [&](uint8_t b, uint8_t g, uint8_t r) {
    const int y = static_cast<int>(threshold_luminance(b, g, r));
    ++h[y > 255 ? 255 : y];
  });
  int64_t prev = h[0];
  for (int k = 1; k < 256; ++k) {
    const int64_t cum = prev + h[k];
    if (cum > half) return (half - prev < cum - half) ? k - 1 : k;
    prev = cum;
  }
  return 0;   // more than half of the pixels in bin 0 never cross above level 0 from level 1 on
}
