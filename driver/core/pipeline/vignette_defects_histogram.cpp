// Radial vignetting correction, defect-pixel repair and histograms.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "driver/core/pipeline/bayer.h"
#include "driver/core/pipeline/imgproc_internal.h"

// Splits the correction into two lookups, so that no root or cosine is needed per pixel later: map
// holds each pixel's distance from the centre, cut to an integer, and table holds one factor per
// distance. Invalid arguments leave both outputs as they were.
void imgproc_build_vignette_table(ImgProcContext*, int w, int h, std::vector<int32_t>* map, std::vector<double>* table,
                                  double amount, double midpoint) {
  if (w <= 0 || h <= 0 || !map || !table) return;
  map->resize(static_cast<size_t>(w) * h);
  const int cx = w / 2, cy = h / 2;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const double dy = cy - row, dx = cx - col;
      (*map)[static_cast<size_t>(row) * w + col] = static_cast<int32_t>(std::sqrt(dy * dy + dx * dx));
    }
  const int r = static_cast<int>(std::sqrt((h / 2.0) * (h / 2.0) + (w / 2.0) * (w / 2.0)) + 0.5);
  // The farthest corner can lie at distance R exactly, and (integer centre) one further: the table
  // covers every distance the map holds.
  int far = 0;
  for (int32_t d : *map) far = std::max(far, d);
  // For 40 x 30 both r and far are 25, so the table gets 26 entries, 0 to 25.
  table->assign(std::max(r, far + 1), 1.0);
  for (int i = 0; i < static_cast<int>(table->size()); ++i) {
    const double g = std::max(0.0, i - r * midpoint) / std::max(r, 1) * amount;
    // The fourth power of a cosine is the same for g and -g, so the sign of amount only decides
    // between brightening by 1 / c4 and darkening by c4.
    const double c4 = std::pow(std::cos(g), 4);
    (*table)[i] = amount >= 0 ? 1 / c4 : c4;
  }
}

namespace zv::pipeline {

// Map and table depend on the processing size, amount and midpoint, and go stale when one of these
// changes until this runs again.
void rebuild_vignette(ImgProcContext* ctx) {
  imgproc_build_vignette_table(ctx, ctx->proc_width, ctx->proc_height, &ctx->distance_map, &ctx->radial_table,
                               ctx->s.vignet_amount, ctx->s.vignet_midpoint);
}

// Adds the same offset, about (f - 1) x (luma + 18.63), to all three channels, so brightness
// changes while colour differences stay. Grey 100 with f = 1.2 gains about 23.7 and becomes 123.
// The map must start at the same row as image and be w entries wide.
template <typename T>
void apply_vignette(T* image, int w, int rows, const int32_t* map, const double* table, size_t table_size, int m) {
  if (!map || !table || table_size == 0) return;
  const size_t stride = imgproc_row_stride(w);
  const double md = m;
  // Limits are tested while the value is still a double, because a large factor could exceed the
  // range of int.
  auto out = [&](double v) { return static_cast<T>(v > md ? m : v < 0 ? 0 : static_cast<int>(v)); };
  for (int y = 0; y < rows; ++y) {
    T* p = image + y * stride;
    const int32_t* mp = map + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x, p += 3) {
      const double f = table[std::min<size_t>(static_cast<size_t>(mp[x]), table_size - 1)];
      const double R = p[2], G = p[1], B = p[0];
      const double a = 0.29901792 * f, b = 0.58697404 * f, c = 0.11399476 * f, d = 18.6304 * f;
      p[0] = out((a - 0.29895) * R + (b - 0.58701) * G + (c + 0.88595) * B + d - 18.635);
      p[1] = out((a - 0.299) * R + (b + 0.41304) * G + (c - 0.11403) * B + d - 18.639);
      p[2] = out((a + 0.70096) * R + (b - 0.58701) * G + (c - 0.11395) * B + d - 18.634);
    }
  }
}
// The template bodies are visible only in this source file, so each sample type used elsewhere
// needs an explicit instantiation here.
template void apply_vignette(uint8_t*, int, int, const int32_t*, const double*, size_t, int);
template void apply_vignette(uint16_t*, int, int, const int32_t*, const double*, size_t, int);

// Clears and fills the caller's counts, touching the shared histogram only when publish is set.
// Threads counting separate bands therefore each need their own array, to be added up afterwards.
template <typename T>
void count_histogram(ImgProcContext* ctx, bool grey, const T* image, int w, int rows, bool publish,
                     uint32_t counts[4][256]) {
  const size_t stride = imgproc_row_stride(w);
  // Deeper samples are reduced to 256 bins: at 12 bits, 4095 >> 4 = 255. Depths of 8 or less are
  // not shifted.
  const int shift = ctx->sixteen ? std::max(ctx->bit_depth - 8, 0) : 0;
  auto bin = [shift](int v) { return std::min(v >> shift, 255); };
  std::memset(counts, 0, sizeof(uint32_t) * 4 * 256);
  if (grey) {
    for (int y = 0; y < rows; ++y) {
      const T* p = image + y * stride;
      // The three channels of a grey image are equal, so reading the first is enough.
      for (int x = 0; x < w; ++x) ++counts[0][bin(p[3 * x])];
    }
  } else {
    const double* lr = ctx->luma[0].data();
    const double* lg = ctx->luma[1].data();
    const double* lb = ctx->luma[2].data();
    for (int y = 0; y < rows; ++y) {
      const T* p = image + y * stride;
      for (int x = 0; x < w; ++x, p += 3) {
        // The luma tables are indexed by the unshifted sample, so they must cover the full sample
        // range; the shift is applied to their sum.
        ++counts[0][bin(static_cast<int>(lr[p[2]] + lg[p[1]] + lb[p[0]]))];
        ++counts[1][bin(p[2])];
        ++counts[2][bin(p[1])];
        ++counts[3][bin(p[0])];
      }
    }
  }
  if (!publish) return;
  const double pixels = static_cast<double>(w) * rows;
  // Counting is finished by now, so the lock is held only while the fractions are stored.
  std::lock_guard<std::mutex> lock(ctx->HistogramLock);
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 256; ++i)
      ctx->histogram[c][i] = pixels > 0 ? static_cast<float>(counts[grey ? 0 : c][i] / pixels) : 0.0f;
}
template void count_histogram(ImgProcContext*, bool, const uint8_t*, int, int, bool, uint32_t[4][256]);
template void count_histogram(ImgProcContext*, bool, const uint16_t*, int, int, bool, uint32_t[4][256]);

// Counts at full sample depth instead of 256 bins. Colour uses three consecutive blocks in the
// order red, green, blue: at 12 bits 3 x 4096 = 12288 counters.
template <typename T>
void depth_histogram(ImgProcContext* ctx, const T* image, int w, int rows, bool grey) {
  if (!ctx->depth_histogram_callback) return;
  const int depth = sizeof(T) == 1 ? 8 : ctx->bit_depth;
  const size_t bins = size_t{1} << depth;
  std::vector<uint32_t> counts(grey ? bins : 3 * bins, 0);
  const size_t stride = imgproc_row_stride(w);
  for (int y = 0; y < rows; ++y) {
    const T* p = image + y * stride;
    for (int x = 0; x < w; ++x, p += 3) {
      if (grey) {
        // A sample above the nominal depth is counted in the last bin, which keeps the index
        // inside the vector.
        ++counts[std::min<size_t>(p[0], bins - 1)];
      } else {
        ++counts[std::min<size_t>(p[2], bins - 1)];
        ++counts[bins + std::min<size_t>(p[1], bins - 1)];
        ++counts[2 * bins + std::min<size_t>(p[0], bins - 1)];
      }
    }
  }
  // Adding 0x8000 to the depth marks a single grey block. The counts live in a local vector, so
  // the callback must copy what it wants to keep.
  ctx->depth_histogram_callback(counts.data(), grey ? depth + 0x8000 : depth, ctx->depth_histogram_user);
}
template void depth_histogram(ImgProcContext*, const uint8_t*, int, int, bool);
template void depth_histogram(ImgProcContext*, const uint16_t*, int, int, bool);

}   // namespace zv::pipeline

using namespace zv::pipeline;

int imgproc_put_vignette(ImgProcContext* ctx, double amount, double midpoint) {
  if (!ctx) return 0;
  // NaN is replaced first because std::clamp would let it through: both of its comparisons are
  // false for NaN.
  ctx->s.vignet_amount = std::isnan(amount) ? 0 : std::clamp(amount, -100.0, 100.0);
  ctx->s.vignet_midpoint = std::isnan(midpoint) ? 0.125 : std::clamp(midpoint, 0.0, 0.25);
  if (ctx->s.vignet_enable) rebuild_vignette(ctx);
  return 1;
}

int imgproc_put_vignette_enable(ImgProcContext* ctx, bool enable) {
  if (!ctx) return 0;
  ctx->s.vignet_enable = enable ? 1 : 0;
  // Changes made while the correction was off were only stored, so the tables are rebuilt on
  // enabling.
  if (enable) rebuild_vignette(ctx);
  return 1;
}

namespace {
// Repairs in place and in list order, so a repaired pixel can feed a later one. With a region, raw
// holds only that region in rows of fw samples and w and h are ignored, while the entries stay in
// full-frame coordinates.
template <typename T>
void fix_defects(int count, const ImgProcDefect* entries, int w, int h, T* raw, const int32_t* roi) {
  if (!entries || !raw || count <= 0) return;
  int left = 0, top = 0, fw = w, fh = h;
  if (roi) left = roi[0], top = roi[1], fw = roi[2] - roi[0], fh = roi[3] - roi[1];
  if (fw < 5 || fh < 5) return;   // too small to have a same-colour neighbour on every side
  auto p = [&](int x, int y) -> int { return raw[static_cast<size_t>(y) * fw + x]; };
  for (int i = 0; i < count; ++i) {
    int x = entries[i].x, y = entries[i].y;
    if (roi) {
      if (x < roi[0] || x >= roi[2] || y < roi[1] || y >= roi[3]) continue;
      x -= left, y -= top;
    }
    if (x < 0 || x >= fw || y < 0 || y >= fh) continue;
    // The flag only takes a shortcut: an entry without it that is two or more pixels from every
    // border reaches the same mean through the chain below.
    const bool interior = !roi && entries[i].interior && x >= 2 && x < fw - 2 && y >= 2 && y < fh - 2;
    int v;
    // Steps of two stay on the same Bayer colour.
    auto mean4 = [&] { return (p(x, y - 2) + p(x, y + 2) + p(x - 2, y) + p(x + 2, y)) / 4; };
    // Columns are tested before rows, so a corner pixel copies sideways: (0, 0) takes (2, 0).
    if (interior)
      v = mean4();
    else if (x <= 1)
      v = p(x + 2, y);
    else if (x >= fw - 2)
      v = p(x - 2, y);
    else if (y <= 1)
      v = p(x, y + 2);
    else if (y >= fh - 2)
      v = p(x, y - 2);
    else
      v = mean4();
    raw[static_cast<size_t>(y) * fw + x] = static_cast<T>(v);
  }
}
}   // namespace

void imgproc_fix_defect_pixels8(ImgProcContext* ctx, int count, const ImgProcDefect* entries, int w, int h,
                                uint8_t* raw, const int32_t* roi) {
  if (ctx) fix_defects(count, entries, w, h, raw, roi);
}
void imgproc_fix_defect_pixels16(ImgProcContext* ctx, int count, const ImgProcDefect* entries, int w, int h,
                                 uint16_t* raw, const int32_t* roi) {
  if (ctx) fix_defects(count, entries, w, h, raw, roi);
}
