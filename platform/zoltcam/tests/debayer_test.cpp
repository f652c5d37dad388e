#include "platform/zoltcam/debayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/core/pipeline/bayer.h"
#include "driver/core/pipeline/imgproc.h"
#include "shared/bayer_rows.h"

namespace {

constexpr uint32_t Code(const char* s) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// A raw frame of a flat colour (red r, green g, blue b) in the mosaic the camera's code names, stored
// bottom row first.
std::vector<uint8_t> FlatMosaic(const char* code, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  char rows[4];
  EXPECT_TRUE(bayer_memory_rows(Code(code), rows)) << code;
  std::vector<uint8_t> raw(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const char c = rows[(y % 2) * 2 + (x % 2)];
      raw[static_cast<size_t>(y) * w + x] = c == 'R' ? r : c == 'G' ? g : b;
    }
  return raw;
}

TEST(DeBayer, FlatColourComesBackInEveryMosaicMethodAndOddHeight) {
  const int w = 12, h = 9;   // an odd height: the bottom row's phase differs from the top row's
  const size_t stride = (w * 3 + 3) & ~3;
  for (const char* code : {"RGGB", "GRBG", "GBRG", "BGGR"}) {
    const auto raw = FlatMosaic(code, w, h, 200, 120, 40);
    for (int method = 0; method < 4; ++method) {
      std::vector<uint8_t> rgb(stride * h, 0);
      ASSERT_TRUE(zoltcam::DeBayer(Code(code), w, h, raw.data(), rgb.data(), 8, method));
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

// An outside caller hands over the code the camera reports with its raw frames: every phase gives the
// picture the camera's own demosaic makes of the same frame, at 8 bits and from 12-bit words.
TEST(DeBayer, TheCamerasOwnCodeGivesTheCamerasOwnPictureInEveryPhase) {
  const int w = 24, h = 14;
  const size_t stride = imgproc_row_stride(w);
  for (uint32_t phase = 0; phase < 4; ++phase)
    for (int bits : {8, 12}) {
      SCOPED_TRACE("phase " + std::to_string(phase) + ", " + std::to_string(bits) + " bits");
      // Each colour its own slope, so a swapped or shifted reading of the mosaic shows.
      std::vector<uint16_t> words(static_cast<size_t>(w) * h);
      std::vector<uint8_t> bytes(words.size());
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int site = zv::pipeline::bayer_class(phase, x, y);
          const int v = site == zv::pipeline::kRed     ? 20 + 9 * x
                        : site == zv::pipeline::kGreen ? 60 + 8 * y
                                                       : 240 - 5 * x - 3 * y;
          bytes[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(v);
          words[static_cast<size_t>(y) * w + x] = static_cast<uint16_t>(v << 4 | (x + y) % 16);
        }
      std::vector<uint8_t> given(stride * h), camera(stride * h);
      std::vector<uint16_t> camera16(stride * h);
      const void* raw = bits == 8 ? static_cast<const void*>(bytes.data()) : words.data();
      ASSERT_TRUE(zoltcam::DeBayer(imgproc_bayer_fourcc(phase), w, h, raw, given.data(), bits, 0));
      if (bits == 8) {
        imgproc_demosaic_bilinear8(phase, w, h, bytes.data(), camera.data(), 8);
      } else {
        imgproc_demosaic_bilinear16(phase, w, h, words.data(), camera16.data(), bits);
        imgproc_reduce_depth(camera16.data(), camera.data(), camera16.size(), bits);
      }
      int worst = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x)
          worst = std::max(worst, std::abs(given[stride * y + x] - camera[stride * y + x]));
      EXPECT_EQ(worst, 0);
    }
}

}   // namespace
