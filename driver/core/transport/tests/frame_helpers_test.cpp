/*
 * Checks the ROI copy, the in-place crop and the remosaic on small synthetic frames. Expected
 * values are worked out in the tests themselves, from the untouched source pixels.
 */
#include "driver/core/transport/frame_helpers.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

TEST(FrameHelpers, CropAndCopyPackTheRoiRows) {
  for (bool sixteen : {false, true}) {
    const int w = 8, h = 6, px = sixteen ? 2 : 1;
    std::vector<uint8_t> frame(w * h * px);
    // At most 8 * 6 * 2 = 96 bytes are numbered, so no value repeats and a wrong offset or stride
    // shows up.
    std::iota(frame.begin(), frame.end(), 0);
    std::vector<uint8_t> expected;
    for (int y = 2; y < 5; ++y)
      for (int x = 3; x < 7; ++x)
        for (int b = 0; b < px; ++b) expected.push_back(frame[(y * w + x) * px + b]);
    std::vector<uint8_t> copy(expected.size());
    CopyImageRect(frame.data(), copy.data(), w, 4, 3, 3, 2, sixteen);
    EXPECT_EQ(expected, copy);
    // The crop comes last because it overwrites the frame the copy reads from.
    CropImageInPlace(frame.data(), w, h, 4, 3, 3, 2, sixteen);
    EXPECT_EQ(expected, std::vector<uint8_t>(frame.begin(), frame.begin() + expected.size()));
  }
  std::vector<uint8_t> whole(16, 7);
  CropImageInPlace(whole.data(), 4, 4, 4, 4, 0, 0, false);
  CropImageInPlace(whole.data(), 4, 4, 2, 0, 1, 1, false);
  EXPECT_EQ(std::vector<uint8_t>(16, 7), whole);
}

TEST(FrameHelpers, RemosaicOfAFlatFrame) {
  const int w = 12, h = 10;
  for (int c : {0, 40, 200}) {
    std::vector<uint8_t> src(w * h, static_cast<uint8_t>(c)), dst(w * h, 0);
    RemosaicCcdFrame(src.data(), dst.data(), w, h);
    for (int i = 0; i < h; ++i)
      for (int j = 0; j < w; ++j) {
        // In a flat frame the differences vanish, leaving c or twice c: 40 gives 80, while 200
        // gives 400, held at 255.
        bool q = (i + j) & 1;
        EXPECT_EQ(q ? std::min(2 * c, 255) : c, dst[i * w + j]) << i << "," << j;
      }
  }
}

TEST(FrameHelpers, RemosaicFollowsTheFormulaInside) {
  const int w = 8, h = 8;
  std::vector<uint8_t> src(w * h), dst(w * h);
  for (int i = 0; i < w * h; ++i) src[i] = static_cast<uint8_t>((i * 37) % 251);
  RemosaicCcdFrame(src.data(), dst.data(), w, h);
  auto S = [&](int i, int j) { return int(src[i * w + j]); };
  int i = 2, j = 3;   // even row, odd column: Q, i % 4 == 2 keeps (h1, h2), odd j negates
  int Y = (S(i, j) + S(i, j + 1) + S(i + 2, j) + S(i + 2, j + 1)) >> 2;
  int h1 = ((S(i, j - 1) + S(i, j + 1)) >> 1) - S(i, j), h2 = ((S(i + 2, j - 1) + S(i + 2, j + 1)) >> 1) - S(i + 2, j);
  // With this source Y is 556 >> 2 = 139 and both differences are 0, so 278 is clamped to 255.
  int u = -h1, v = -h2;
  EXPECT_EQ(std::clamp(2 * Y - u + v, 0, 255), dst[i * w + j]);
}
