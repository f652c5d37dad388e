/*
 * Sizes and fills a caller's buffer from a queued image. The copy asks the size function first, so
 * both accept the same formats and a size of 0 means refusal. Raw, 24-bit and 48-bit images are
 * copied whole; 8-bit and 32-bit output is built row by row from 24-bit pixels.
 */
#include "driver/core/camera_core/pull_copy.h"

#include <cstring>

#include "driver/core/pipeline/imgproc.h"

namespace {

size_t Padded(size_t bytes) {
  return (bytes + 3) & ~size_t{3};
}

}   // namespace

size_t PulledImageSize(const PulledImage& im, int bits, bool rgb48) {
  if (im.width <= 0 || im.height <= 0) return 0;
  const size_t w = static_cast<size_t>(im.width), h = static_cast<size_t>(im.height);
  if (im.raw) return w * h * (im.highDepth ? 2 : 1);
  if (rgb48) return bits == 48 ? Padded(6 * w) * h : 0;
  switch (bits) {
    case 8: return Padded(w) * h;
    case 24: return Padded(3 * w) * h;
    case 32: return 4 * w * h;
    default: return 0;
  }
}

bool CopyPulledImage(const PulledImage& im, int bits, bool rgb48, bool mono, uint8_t* out) {
  const size_t size = PulledImageSize(im, bits, rgb48);
  if (size == 0) return false;
  if (im.raw || bits == 24 || bits == 48) {
    std::memcpy(out, im.data, size);
    return true;
  }
  const size_t w = static_cast<size_t>(im.width);
  // Source rows are padded whatever the output format: width 5 takes 15 bytes, stored as 16.
  // Stepping by 3 x w would skew the later rows.
  const size_t stride = Padded(3 * w);
  const LumaTables& luma = imgproc_luma_tables();
  for (int y = 0; y < im.height; ++y) {
    const uint8_t* src = im.data + y * stride;
    if (bits == 32) {
      uint8_t* dst = out + y * 4 * w;
      for (size_t x = 0; x < w; ++x) {
        std::memcpy(dst + 4 * x, src + 3 * x, 3);
        dst[4 * x + 3] = 0;
      }
    } else {
      uint8_t* dst = out + y * Padded(w);
      for (size_t x = 0; x < w; ++x) {
        const uint8_t* p = src + 3 * x;   // blue, green, red
        dst[x] = mono ? p[0] : static_cast<uint8_t>(luma.blue[p[0]] + luma.green[p[1]] + luma.red[p[2]]);
      }
      // Zeroes the padding so no stale buffer bytes reach the caller.
      std::memset(dst + w, 0, Padded(w) - w);
    }
  }
  return true;
}
