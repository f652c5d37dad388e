/*
 * Cuts a region out of a frame, within one buffer or into another, and recomputes an 8-bit CCD
 * mosaic. Rows are tightly packed, and the region must lie inside the frame, because the crops
 * test only for an empty one.
 */
#include "driver/core/transport/frame_helpers.h"

#include <algorithm>
#include <cstring>

void CropImageInPlace(uint8_t* buffer, int frameWidth, int frameHeight, int roiWidth, int roiHeight, int roiX, int roiY,
                      bool sixteenBit) {
  if ((roiWidth == frameWidth && roiHeight == frameHeight) || roiHeight <= 0 || roiWidth <= 0) return;
  const size_t pixel = sixteenBit ? 2 : 1;
  const size_t rowBytes = pixel * roiWidth;
  for (int row = 0; row < roiHeight; ++row) {
    const uint8_t* from = buffer + ((static_cast<size_t>(roiY) + row) * frameWidth + roiX) * pixel;
    // Going from the top down, no target row reaches a source row still to be read: a 2x2 crop at
    // (1,1) of a frame 4 wide moves offsets 5 and 9 to 0 and 2.
    std::memmove(buffer + rowBytes * row, from, rowBytes);
  }
}

void CopyImageRect(const uint8_t* source, uint8_t* destination, int frameWidth, int roiWidth, int roiHeight, int roiX,
                   int roiY, bool sixteenBit) {
  if (roiHeight <= 0 || roiWidth <= 0) return;
  const size_t pixel = sixteenBit ? 2 : 1;
  const size_t rowBytes = pixel * roiWidth;
  for (int row = 0; row < roiHeight; ++row)
    std::memcpy(destination + rowBytes * row, source + ((static_cast<size_t>(roiY) + row) * frameWidth + roiX) * pixel,
                rowBytes);
}

// The buffers must not overlap, since each pixel reads its left neighbour after that output column
// is written.
bool RemosaicCcdFrame(const uint8_t* source, uint8_t* destination, int width, int height) {
  if (width < 4 || height < 4) return false;
  auto S = [&](int i, int j) { return static_cast<int>(source[static_cast<size_t>(i) * width + j]); };
  auto clamp = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  for (int i = 0; i <= height - 3; ++i) {
    uint8_t* D = destination + static_cast<size_t>(i) * width;
    // The two difference terms trade places in a pattern that repeats every four rows.
    const bool swap = (i % 4 == 0) || (i % 4 == 3);
    for (int j = 1; j <= width - 2; ++j) {
      const int a = S(i, j), d = S(i + 2, j);
      const int Y = (a + S(i, j + 1) + d + S(i + 2, j + 1)) >> 2;
      // Mean of the side neighbours minus the sample: 10, 4, 20 gives 11.
      const int h1 = ((S(i, j - 1) + S(i, j + 1)) >> 1) - a;
      const int h2 = ((S(i + 2, j - 1) + S(i + 2, j + 1)) >> 1) - d;
      int u = swap ? h2 : h1, v = swap ? h1 : h2;
      if (j & 1) u = -u, v = -v;
      const bool oddRow = i & 1, oddCol = j & 1;
      int out;
      if (!oddRow && !oddCol)
        out = Y + (v >> 1) + 2 * u;
      else if (oddRow && oddCol)
        out = Y - 2 * v - (u >> 1);
      else
        out = 2 * Y - u + v;
      D[j] = clamp(out);
    }
    // Copying from two columns away keeps the even and odd columns of the mosaic apart.
    D[0] = D[2];
    D[width - 1] = D[width - 3];
  }
  auto copyRow = [&](int to, int from) {
    std::memcpy(destination + static_cast<size_t>(to) * width, destination + static_cast<size_t>(from) * width, width);
  };
  copyRow(0, 2);
  copyRow(1, 3);
  copyRow(height - 2, height - 4);
  copyRow(height - 1, height - 3);
  return true;
}
