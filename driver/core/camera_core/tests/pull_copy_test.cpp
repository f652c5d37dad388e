/*
 * Checks the size and pixel conversion rules for copying a pulled image into a caller's buffer.
 * PulledImageSize reports the bytes needed, with 0 for a refused depth or an empty image, and
 * CopyPulledImage then fills a buffer of that size. Small hand-written images keep the expected
 * bytes easy to derive.
 */
#include "driver/core/camera_core/pull_copy.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PullCopy, AcceptedDepthsAndSizes) {
  std::vector<uint8_t> rgb(8 * 2, 0);   // 2 x 2 pixels, rows of 6 bytes padded to 8
  const PulledImage im{rgb.data(), 2, 2, false, false};
  struct Case {
    int bits;
    bool rgb48;
    size_t size;
  };
  // Output rows are padded to 4 bytes: 8 bits gives 2 padded to 4, times 2 rows = 8; 48 bits gives
  // 12 x 2 = 24.
  for (const Case& c : {Case{8, false, 8}, Case{24, false, 16}, Case{32, false, 16}, Case{16, false, 0},
                        Case{48, false, 0}, Case{24, true, 0}, Case{48, true, 24}})
    EXPECT_EQ(PulledImageSize(im, c.bits, c.rgb48), c.size) << c.bits << " " << c.rgb48;
  const PulledImage raw{rgb.data(), 2, 2, true, true};
  EXPECT_EQ(PulledImageSize(raw, 99, false), 8u);
  const PulledImage empty{rgb.data(), 0, 2, false, false};
  EXPECT_EQ(PulledImageSize(empty, 24, false), 0u);
}

TEST(PullCopy, GreyAndThirtyTwoBitForms) {
  const std::vector<uint8_t> rgb = {10, 20, 200, 0, 0, 0, 0, 0};   // one row: (b 10, g 20, r 200), black
  const PulledImage im{rgb.data(), 2, 1, false, false};
  // The 0xEE fill exposes bytes the copy leaves unwritten, padding included.
  std::vector<uint8_t> out(8, 0xEE);
  ASSERT_TRUE(CopyPulledImage(im, 32, false, false, out.data()));
  EXPECT_EQ(out, (std::vector<uint8_t>{10, 20, 200, 0, 0, 0, 0, 0}));
  std::vector<uint8_t> grey(4, 0xEE);
  ASSERT_TRUE(CopyPulledImage(im, 8, false, false, grey.data()));
  // Each product is truncated before adding: 1 + 11 + 59 = 71, while truncating the sum 72.68
  // would give 72.
  EXPECT_EQ(grey[0], 1 + 11 + 59);   // trunc(0.114 x 10) + trunc(0.587 x 20) + trunc(0.299 x 200)
  EXPECT_EQ(grey[2], 0) << "row padding";
  ASSERT_TRUE(CopyPulledImage(im, 8, false, true, grey.data()));
  EXPECT_EQ(grey[0], 10) << "monochrome takes the first byte";
  EXPECT_FALSE(CopyPulledImage(im, 16, false, false, grey.data()));
}

}   // namespace
