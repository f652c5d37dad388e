// Thumbnail sizes and the scaling of 24-bit pixel rows into them, without windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv::browse {

struct Size2 {
  int32_t w = 0;
  int32_t h = 0;
  bool operator==(const Size2& o) const { return w == o.w && h == o.h; }
};

// The boxes of the two pictures of an item: thumbnail mode and list mode.
constexpr int32_t kLargeBox = 96;
constexpr int32_t kSmallBox = 32;

// Bytes of one 24-bit row of `width` pixels, padded to a multiple of 4.
constexpr size_t Stride24(int32_t width) {
  return ((static_cast<size_t>(width) * 24 + 31) / 32) * 4;
}

// The size of a w x h picture fitted into a box: never enlarged, the aspect ratio kept, at least 1 x 1.
// Zero for a picture without pixels.
Size2 FitThumbnailSize(int32_t w, int32_t h, int32_t box_w, int32_t box_h);

// Scales 24-bit bottom-up rows (src_stride bytes apart) to the target size: copied for the same size,
// bilinear when either side grows, area-averaged otherwise. The result holds th rows of Stride24(tw)
// bytes with zero padding; empty for sizes below 1 or a stride too short for the width.
std::vector<uint8_t> ScaleRows24(const uint8_t* src, int32_t w, int32_t h, size_t src_stride, int32_t tw, int32_t th);

}   // namespace zv::browse
