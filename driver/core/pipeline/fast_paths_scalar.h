// Scalar helpers of the vector forms, shared by the 512-bit and 256-bit files: the side columns and
// border rows that the vector loops leave to the border fill's rule, and the padding of reduced rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/core/pipeline/bayer.h"
#include "driver/core/pipeline/fast_paths.h"
#include "driver/core/pipeline/imgproc_internal.h"

namespace zv::pipeline::scalar {

// The two columns at each side of an interior row take the border fill's rule, into the planes
// (blue, green, red; `p` of each form's segment) of the segment starting at column s0.
template <typename T, typename Planes>
void side_columns(uint32_t phase, const T* raw, int w, int h, int m, int y, int s0, int n, Planes& pl) {
  for (int x : {0, 1, w - 2, w - 1}) {
    if (x < s0 || x >= s0 + n) continue;
    T px[3];
    border_pixel(phase, raw, w, h, m, x, y, px);
    for (int c = 0; c < 3; ++c) pl.p[c][x - s0] = px[c];
  }
}

// The row padding of the reduced output, from the frame's as the depth reduction would.
template <typename T>
inline void reduce_padding(const ColourStage* cs, const T* frame_row, int y, int w, size_t stride) {
  if constexpr (sizeof(T) == 2) {
    if (!cs || !cs->reduced) return;
    uint8_t* r = cs->reduced + static_cast<size_t>(y) * stride;
    for (size_t j = 3 * static_cast<size_t>(w); j < stride; ++j)
      r[j] = static_cast<uint8_t>(frame_row[j] >> cs->reduce_shift);
  }
}

// The lines of the reduced output that row y's segment (n pixels from column s0) goes to, fetched
// for writing a row ahead of the colour stage's stores into them, which would otherwise each wait
// for its line to be read in.
inline void fetch_reduced(const ColourStage* cs, int y, size_t stride, int s0, int n) {
  if (!cs || !cs->reduced) return;
  const uint8_t* p = cs->reduced + static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(s0);
  for (size_t b = 0; b < 3 * static_cast<size_t>(n); b += 64) __builtin_prefetch(p + b, 1);
}

// Greens the border fill gives a row: all of a border row, the side columns of an interior row.
// Formed from the raw samples, never read back from the frame, whose rows outside a chunk may
// already hold the colour stage's results (or another thread's).
template <typename T>
void border_greens(uint32_t phase, const T* raw, int w, int h, int m, int y, bool interior, uint16_t* g) {
  auto put = [&](int x) {
    T px[3];
    border_pixel(phase, raw, w, h, m, x, y, px);
    g[x] = px[kGreen];
  };
  if (interior)
    for (int x : {0, 1, w - 2, w - 1}) put(x);
  else
    for (int x = 0; x < w; ++x) put(x);
}

}   // namespace zv::pipeline::scalar
