// The picture shown for a raw frame: a scene of one colour laid out as each Bayer phase (and as mono
// samples), in bytes and in 12-bit words, comes out as that colour, the right way up.
#include "platform/vidlink/raw/raw_frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The mosaic of a scene whose top half is red (full scale) and bottom half blue (half scale), in the
// layout's phase: each sample is the scene's value of the colour its site sees.
std::vector<uint8_t> Mosaic(const char* layout, int w, int h, int sample_bytes, int full) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * sample_bytes);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const char site = layout[2 * (y & 1) + (x & 1)];
      const bool top = y < h / 2;
      int v = 0;
      if (site == 'Y') v = top ? full : full / 2;
      if (site == 'R') v = top ? full : 0;
      if (site == 'B') v = top ? 0 : full / 2;
      const size_t i = (static_cast<size_t>(y) * w + x) * sample_bytes;
      out[i] = static_cast<uint8_t>(v & 0xff);
      if (sample_bytes == 2) out[i + 1] = static_cast<uint8_t>(v >> 8);
    }
  return out;
}

TEST(RawFrames, EveryLayoutAndDepthShowsItsSceneUpright) {
  struct Case {
    const char* layout;
    int sample_bytes, bits, full;
  };
  const int w = 16, h = 12;
  const size_t stride = (w * 3 + 3) & ~3;
  for (Case c :
       {Case{"RGGB", 1, 8, 255}, Case{"GRBG", 1, 8, 255}, Case{"GBRG", 1, 8, 255}, Case{"BGGR", 1, 8, 255},
        Case{"RGGB", 2, 12, 4095}, Case{"BGGR", 2, 16, 65535}, Case{"YYYY", 1, 8, 255}, Case{"YYYY", 2, 12, 4095}}) {
    SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.bits));
    const std::vector<uint8_t> raw = Mosaic(c.layout, w, h, c.sample_bytes, c.full);
    std::vector<uint8_t> rows(stride * h);
    ASSERT_TRUE(vidlink::RawToShownPicture(raw.data(), w, h, c.sample_bytes, c.bits, vidlink::RawFourcc(c.layout),
                                           rows.data()));
    // Pixel (x, y) from the top, away from the borders and the edge between the halves.
    const auto at = [&](int x, int y) { return &rows[stride * (h - 1 - y) + 3 * x]; };
    const bool mono = c.layout[0] == 'Y';
    for (int x = 4; x < 12; ++x) {
      const uint8_t* top = at(x, 2);
      const uint8_t* bottom = at(x, 9);
      EXPECT_GE(top[2], 250) << "top red, x " << x;
      EXPECT_EQ(top[0], mono ? top[2] : 0);
      EXPECT_NEAR(bottom[0], 127, 2) << "bottom blue at half scale, x " << x;
      EXPECT_EQ(bottom[2], mono ? bottom[0] : 0);
      if (!mono) EXPECT_EQ(top[1], 0) << "no green anywhere";
    }
  }
}

TEST(RawFrames, UnknownLayoutsAndSampleSizesAreRefused) {
  std::vector<uint8_t> raw(64 * 2), rows(8 * 8 * 3 + 64);
  EXPECT_FALSE(vidlink::RawToShownPicture(raw.data(), 8, 8, 1, 8, vidlink::RawFourcc("ABCD"), rows.data()));
  EXPECT_FALSE(vidlink::RawToShownPicture(raw.data(), 8, 8, 3, 8, vidlink::RawFourcc("RGGB"), rows.data()));
  EXPECT_FALSE(vidlink::RawToShownPicture(raw.data(), 0, 8, 1, 8, vidlink::RawFourcc("RGGB"), rows.data()));
  EXPECT_FALSE(vidlink::IsRawLayout(0));
}

}   // namespace
