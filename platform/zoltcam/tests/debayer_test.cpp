#include "platform/zoltcam/debayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t Code(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// A raw frame of a flat colour (red r, green g, blue b) in the mosaic `top` names at the top-left,
// stored bottom row first.
std::vector<uint8_t> FlatMosaic(const char (&top)[5], int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> raw(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const char c = top[(y % 2) * 2 + (x % 2)];
      raw[static_cast<size_t>(h - 1 - y) * w + x] = c == 'R' ? r : c == 'G' ? g : b;
    }
  return raw;
}

TEST(DeBayer, FlatColourComesBackInEveryMosaicMethodAndOddHeight) {
  const int w = 12, h = 9;   // an odd height: the bottom row's phase differs from the top row's
  const size_t stride = (w * 3 + 3) & ~3;
  for (const char* code : {"RGGB", "GRBG", "GBRG", "BGGR"}) {
    char top[5];
    std::memcpy(top, code, 5);
    const auto raw = FlatMosaic(reinterpret_cast<const char(&)[5]>(top), w, h, 200, 120, 40);
    for (int method = 0; method < 4; ++method) {
      std::vector<uint8_t> rgb(stride * h, 0);
      ASSERT_TRUE(zoltcam::DeBayer(Code(reinterpret_cast<const char(&)[5]>(top)), w, h, raw.data(), rgb.data(), 8,
                                   method));
      const uint8_t* centre = rgb.data() + stride * 4 + 3 * 6;
      EXPECT_EQ(centre[0], 40) << code << " method " << method;
      EXPECT_EQ(centre[1], 120) << code << " method " << method;
      EXPECT_EQ(centre[2], 200) << code << " method " << method;
    }
  }
}

TEST(DeBayer, SixteenBitSamplesAreReducedToEightAndBadInputRefused) {
  const int w = 8, h = 6;
  std::vector<uint16_t> raw(w * h, 0x0abc);   // 12-bit grey
  std::vector<uint8_t> rgb(24 * h, 0);
  ASSERT_TRUE(zoltcam::DeBayer(Code("YYYY"), w, h, raw.data(), rgb.data(), 12, 0));
  EXPECT_EQ(rgb[0], 0xab);
  ASSERT_TRUE(zoltcam::DeBayer(Code("RGGB"), w, h, raw.data(), rgb.data(), 12, 0));
  EXPECT_EQ(rgb[24 * 3 + 9], 0xab);   // a flat mosaic stays flat
  EXPECT_FALSE(zoltcam::DeBayer(Code("RGBX"), w, h, raw.data(), rgb.data(), 12, 0));
  EXPECT_FALSE(zoltcam::DeBayer(Code("RGGB"), 0, h, raw.data(), rgb.data(), 12, 0));
  EXPECT_FALSE(zoltcam::DeBayer(Code("RGGB"), w, h, raw.data(), rgb.data(), 12, 4));
  EXPECT_FALSE(zoltcam::DeBayer(Code("RGGB"), w, h, nullptr, rgb.data(), 12, 0));
}

}   // namespace
