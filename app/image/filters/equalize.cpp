/*
 * Spreads the levels of an 8-bit or 24-bit packed bitmap in place, according to how often each
 * occurs. Whole-image and tiled calls share one scheme: count levels, turn the counts into
 * cumulative fractions, derive a 256-entry map from a curve or from percentile bounds, then
 * rewrite the pixels. For 24-bit pixels the counts are of luminance; the whole-image route sends
 * each colour byte through the map, while the tiled route scales a pixel's three bytes by one
 * factor.
 */
#include <array>
#include <cmath>
#include <cstring>

#include "app/image/filters/enhance.h"
#include "app/image/filters/pixels.h"

using zv::filters::PixelRows;

namespace {

enum Mode { kLinear, kExp, kLog, kBestFit };

const double kEuler = std::exp(1.0);
// Must stay after kEuler, since constants in one source file are initialised in order of
// definition.
const double kLogScale = std::log(kEuler + 255.0);

// The mode's curve before limiting, of the cumulative fraction.
inline double curve(int mode, double cdf) {
  // kExp takes a logarithmic curve and kLog, through default, an exponential one. At fraction 1
  // they reach about 255.1 and 255; at 0 the exponential gives 1 - 2.718 = -1.718, so results have
  // to pass through limit().
  switch (mode) {
    case kLinear: return 255.0 * cdf;
    case kExp: return 50.0 * std::log(163.3133 * cdf + 1.0);
    default: return std::exp(kLogScale * cdf) - kEuler;
  }
}

inline uint8_t limit(double v) {
  return static_cast<uint8_t>(v < 0.0 ? 0.0 : v > 255.0 ? 255.0 : v);
}

// Luminance 0.299 R + 0.587 G + 0.114 B in double precision, by tables that keep the same sums.
struct LumaTables {
  double r[256], g[256], b[256];
  LumaTables() {
    for (int v = 0; v < 256; ++v) r[v] = 0.299 * v, g[v] = 0.587 * v, b[v] = 0.114 * v;
  }
  double operator()(const uint8_t* bgr) const { return r[bgr[2]] + g[bgr[1]] + b[bgr[0]]; }
};
const LumaTables& luma() {
  static const LumaTables t;
  return t;
}

// Histogram of a rectangle of memory rows r0..r1-1 and columns c0..c1-1 (values or luminance).
void histogram(const PixelRows& img, int c0, int c1, int r0, int r1, std::array<int64_t, 256>& h) {
  h.fill(0);
  const LumaTables& y = luma();
  for (int r = r0; r < r1; ++r) {
    const uint8_t* p = img.row(r);
    if (img.bit_count == 8) {
      for (int c = c0; c < c1; ++c) ++h[p[c]];
    } else {
      // Truncation picks the bin, so luminance 99.9 counts at 99; equalize_tile truncates the same
      // way when it looks up its curve.
      for (int c = c0; c < c1; ++c) ++h[static_cast<int>(y(p + 3 * c))];
    }
  }
}

// (v - lo) x 255 / (hi - lo) between the bounds; equal bounds put lo itself at 0.
inline uint8_t best_fit(int v, int lo, int hi) {
  // With lo 50 and hi 150, 100 gives 50 x 255 / 100 = 127. These two tests come first so that a hi
  // below lo never reaches the division.
  if (v < lo) return 0;
  if (v > hi) return 255;
  if (hi == lo) return 0;
  return static_cast<uint8_t>((v - lo) * 255 / (hi - lo));
}

int equalize_whole(PackedDib* dib, int mode) {
  if (dib == nullptr) return 0;
  const PixelRows img = zv::filters::pixel_rows(dib);
  if (img.bit_count != 8 && img.bit_count != 24) return 0;
  if (img.width == 0 || img.height == 0) return 1;
  std::array<int64_t, 256> h;
  histogram(img, 0, img.width, 0, img.height, h);
  double cdf[256];
  int64_t cum = 0;
  for (int v = 0; v < 256; ++v) {
    cum += h[v];
    cdf[v] = static_cast<double>(cum) / img.height / img.width;
  }
  uint8_t lut[256];
  if (mode == kBestFit) {
    int lo = -1, hi = -1;
    for (int v = 0; v < 256; ++v) {
      const bool low_ok = img.bit_count == 8 ? cdf[v] > 0.03 : cdf[v] >= 0.03;
      const bool high_ok = img.bit_count == 8 ? cdf[v] < 0.97 : cdf[v] <= 0.97;
      if (lo < 0 && low_ok) lo = v;
      if (high_ok) hi = v;
    }
    if (lo < 0) lo = 0;
    // Level 0 alone already holds the top fraction here; with lo at 0 the map becomes the
    // identity.
    if (hi < 0) hi = 255;
    for (int v = 0; v < 256; ++v) lut[v] = best_fit(v, lo, hi);
  } else {
    for (int v = 0; v < 256; ++v) lut[v] = limit(curve(mode, cdf[v]));
  }
  // Leaves out any row padding past the last pixel.
  const size_t row_bytes = static_cast<size_t>(img.width) * img.bytes_per_pixel();
  for (int r = 0; r < img.height; ++r) {
    uint8_t* p = img.row(r);
    for (size_t i = 0; i < row_bytes; ++i) p[i] = lut[p[i]];
  }
  return 1;
}

void equalize_tile(const PixelRows& img, int mode, int c0, int c1, int r0, int r1) {
  std::array<int64_t, 256> h;
  histogram(img, c0, c1, r0, r1, h);
  const double pixels = static_cast<double>(c1 - c0) * (r1 - r0);
  double cdf[256];
  int64_t cum = 0;
  for (int v = 0; v < 256; ++v) {
    cum += h[v];
    cdf[v] = static_cast<double>(cum) / pixels;
  }
  double f[256];   // the 24-bit factor's numerator, by luminance level
  uint8_t lut[256];
  int lo = 0, hi = 0;
  if (mode == kBestFit) {
    lo = -1;
    int reach = 255;
    for (int v = 0; v < 256; ++v)
      if (cdf[v] > 0.03) {
        lo = v;
        break;
      }
    for (int v = 0; v < 256; ++v)
      if (cdf[v] >= 0.97) {
        reach = v;
        break;
      }
    if (lo < 0) lo = 0;
    hi = reach > 0 ? reach - 1 : 0;
    // A tile whose bounds lie four levels apart or less stays as it is, which also keeps hi - lo
    // above zero for the divisions below.
    if (hi - lo <= 4) return;
    for (int v = 0; v < 256; ++v) lut[v] = best_fit(v, lo, hi);
  } else {
    for (int v = 0; v < 256; ++v) {
      f[v] = curve(mode, cdf[v]);
      lut[v] = limit(f[v]);
    }
  }
  const LumaTables& y = luma();
  for (int r = r0; r < r1; ++r) {
    uint8_t* p = img.row(r);
    if (img.bit_count == 8) {
      for (int c = c0; c < c1; ++c) p[c] = lut[p[c]];
      continue;
    }
    for (int c = c0; c < c1; ++c) {
      uint8_t* px = p + 3 * c;
      const double lum = y(px);
      if (lum == 0.0) continue;   // black stays black
      // Target over current luminance, so the channels keep their proportions apart from
      // truncation and the limit at 255. With lo 50, hi 150 and luminance 100 it is 127.5 / 100 =
      // 1.275.
      double factor;
      if (mode == kBestFit)
        factor = lum < lo ? 0.0 : (lum > hi ? 255.0 : (lum - lo) * 255.0 / (hi - lo)) / lum;
      else
        factor = f[static_cast<int>(lum)] / lum;
      for (int ch = 0; ch < 3; ++ch) px[ch] = limit(px[ch] * factor);
    }
  }
}

int equalize_tiled(PackedDib* dib, int tile, int mode) {
  if (dib == nullptr) return 0;
  if (tile <= 0) return 0;   // no tiling is defined without a size
  const PixelRows img = zv::filters::pixel_rows(dib);
  if (img.bit_count != 8 && img.bit_count != 24) return 1;
  // The last tile in each direction takes the remainder: width 100 with tile 30 gives columns
  // 0-29, 30-59 and 60-99. An image smaller than a tile either way gets no tiles and returns 1
  // unchanged.
  const int across = img.width / tile, down = img.height / tile;
  for (int j = 0; j < down; ++j) {
    // Tiles count from the top of the picture; memory rows count from its bottom.
    const int y0 = j * tile, y1 = (j == down - 1) ? img.height : y0 + tile;
    for (int i = 0; i < across; ++i) {
      const int x0 = i * tile, x1 = (i == across - 1) ? img.width : x0 + tile;
      // Height 100 and tile 30 put the top tile in memory rows 70 to 99.
      equalize_tile(img, mode, x0, x1, img.height - y1, img.height - y0);
    }
  }
  return 1;
}

}   // namespace

int pd_equalize_linear(PackedDib* dib) {
  return equalize_whole(dib, kLinear);
}
int pd_equalize_exp(PackedDib* dib) {
  return equalize_whole(dib, kExp);
}
int pd_equalize_log(PackedDib* dib) {
  return equalize_whole(dib, kLog);
}
int pd_equalize_bestfit(PackedDib* dib) {
  return equalize_whole(dib, kBestFit);
}
int pd_local_equalize_linear(PackedDib* dib, int tile_size) {
  return equalize_tiled(dib, tile_size, kLinear);
}
int pd_local_equalize_exp(PackedDib* dib, int tile_size) {
  return equalize_tiled(dib, tile_size, kExp);
}
int pd_local_equalize_log(PackedDib* dib, int tile_size) {
  return equalize_tiled(dib, tile_size, kLog);
}
int pd_local_equalize_bestfit(PackedDib* dib, int tile_size) {
  return equalize_tiled(dib, tile_size, kBestFit);
}
