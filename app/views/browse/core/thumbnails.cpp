/*
 * Works out the size of a thumbnail and resamples 24-bit rows to a size the caller names.
 * ScaleRows24 checks its arguments, allocates zeroed rows and then takes one of three ways: a
 * plain row copy, bilinear sampling for each target pixel, or spreading each source pixel over the
 * target. The two resampling helpers check nothing themselves and depend on those tests. Row order
 * passes through unchanged, so bottom-up input gives bottom-up output.
 */
#include "app/views/browse/core/thumbnails.h"

#include <algorithm>
#include <cstring>

namespace zv::browse {

Size2 FitThumbnailSize(int32_t w, int32_t h, int32_t box_w, int32_t box_h) {
  if (w <= 0 || h <= 0 || box_w <= 0 || box_h <= 0) return {};
  if (w <= box_w && h <= box_h) return {w, h};
  // 64-bit products: a source side may be close to the int32 range.
  const int64_t W = box_w, H = box_h;
  const double ratio = static_cast<double>(w) / h, box_ratio = static_cast<double>(box_w) / box_h;
  Size2 s{box_w, box_h};
  // The free space is taken off in two equal halves, so the margins around a centred picture
  // match. 400 x 300 in a 96 box gives 72 rows; 1000 x 333 gives 31, which leaves 65 free, and
  // only 64 are removed, so the result is 32.
  if (ratio > box_ratio)
    s.h = static_cast<int32_t>(H - 2 * ((H - W * h / w) / 2));
  else if (ratio < box_ratio)
    s.w = static_cast<int32_t>(W - 2 * ((W - H * w / h) / 2));
  // A very long picture can come out as zero: 10000 x 10 in a 96 box gives height 0, raised to 1
  // here.
  s.w = std::max(s.w, 1);
  s.h = std::max(s.h, 1);
  return s;
}

namespace {

uint8_t Clamp255(float v) {
  const int i = static_cast<int>(v + 0.5f);
  return static_cast<uint8_t>(std::min(std::max(i, 0), 255));
}

void Bilinear(const uint8_t* src, int32_t w, int32_t h, size_t ss, int32_t tw, int32_t th, uint8_t* dst, size_t ds) {
  // Target positions map back to the source from the top-left corner. Widening 2 pixels to 4
  // samples at 0, 0.5, 1 and 1.5; the last has no right neighbour, so the clamped i1 repeats the
  // edge pixel.
  const float fx = static_cast<float>(w) / tw, fy = static_cast<float>(h) / th;
  for (int32_t y = 0; y < th; ++y) {
    const float sy = y * fy;
    const int32_t j = std::min(static_cast<int32_t>(sy), h - 1);
    const float b = sy - j;
    const int32_t j1 = std::min(j + 1, h - 1);
    const uint8_t* r0 = src + ss * j;
    const uint8_t* r1 = src + ss * j1;
    uint8_t* out = dst + ds * y;
    for (int32_t x = 0; x < tw; ++x) {
      const float sx = x * fx;
      const int32_t i = std::min(static_cast<int32_t>(sx), w - 1);
      const float a = sx - i;
      const int32_t i1 = std::min(i + 1, w - 1);
      for (int c = 0; c < 3; ++c) {
        // In these names the first digit is the column and the second the row; `a` weights columns
        // and `b` rows.
        const float p00 = r0[3 * i + c], p01 = r1[3 * i + c], p10 = r0[3 * i1 + c], p11 = r1[3 * i1 + c];
        out[3 * x + c] = Clamp255((p00 * (1 - b) + p01 * b) * (1 - a) + (p10 * (1 - b) + p11 * b) * a);
      }
    }
  }
}

// Every source pixel is spread over the target pixels it overlaps, weighted by the overlap.
void Area(const uint8_t* src, int32_t w, int32_t h, size_t ss, int32_t tw, int32_t th, uint8_t* dst, size_t ds) {
  const double fx = static_cast<double>(w) / tw, fy = static_cast<double>(h) / th;
  // Sums are kept in target units, where the weights reaching one target pixel add up to one, so
  // no division follows. Shrinking 3 pixels to 2, the middle one spans 0.667 to 1.333 and gives a
  // third to each side.
  std::vector<double> acc(static_cast<size_t>(tw) * th * 3, 0.0);
  for (int32_t y = 0; y < h; ++y) {
    const double y0 = y / fy, y1 = (y + 1) / fy;
    const uint8_t* row = src + ss * y;
    for (int32_t ty = static_cast<int32_t>(y0); ty < th && ty < y1; ++ty) {
      const double wy = std::min<double>(y1, ty + 1) - std::max<double>(y0, ty);
      if (wy <= 0) continue;
      for (int32_t x = 0; x < w; ++x) {
        const double x0 = x / fx, x1 = (x + 1) / fx;
        for (int32_t tx = static_cast<int32_t>(x0); tx < tw && tx < x1; ++tx) {
          const double wx = std::min<double>(x1, tx + 1) - std::max<double>(x0, tx);
          if (wx <= 0) continue;
          double* a = &acc[(static_cast<size_t>(ty) * tw + tx) * 3];
          for (int c = 0; c < 3; ++c) a[c] += row[3 * x + c] * wx * wy;
        }
      }
    }
  }
  for (int32_t ty = 0; ty < th; ++ty)
    for (int32_t tx = 0; tx < tw; ++tx)
      for (int c = 0; c < 3; ++c)
        dst[ds * ty + 3 * tx + c] = Clamp255(static_cast<float>(acc[(static_cast<size_t>(ty) * tw + tx) * 3 + c]));
}

}   // namespace

std::vector<uint8_t> ScaleRows24(const uint8_t* src, int32_t w, int32_t h, size_t src_stride, int32_t tw, int32_t th) {
  if (src == nullptr || w < 1 || h < 1 || tw < 1 || th < 1 || src_stride < static_cast<size_t>(w) * 3) return {};
  const size_t ds = Stride24(tw);
  std::vector<uint8_t> out(ds * th, 0);
  if (tw == w && th == h) {
    // Only the pixel bytes are copied, so padding in the source rows does not reach the zeroed
    // padding of the result.
    for (int32_t y = 0; y < h; ++y) std::memcpy(&out[ds * y], src + src_stride * y, static_cast<size_t>(w) * 3);
  } else if (tw >= w || th >= h) {
    // Also taken when one side keeps its size and the other shrinks, such as 100 x 100 to 100 x
    // 50.
    Bilinear(src, w, h, src_stride, tw, th, out.data(), ds);
  } else {
    Area(src, w, h, src_stride, tw, th, out.data(), ds);
  }
  return out;
}

}   // namespace zv::browse
