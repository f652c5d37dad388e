// The picture shown for a raw frame: a camera's mosaic of each Bayer phase (and mono samples), in bytes
// and in 12-bit words, comes out in the colours and the orientation of the camera's own processed
// picture.
#include "platform/vidlink/raw/raw_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/core/pipeline/bayer.h"
#include "driver/core/pipeline/imgproc.h"

namespace {

// The mosaic of a scene whose upper half as shown (memory rows from h / 2: frames are bottom-up) is red
// at full scale and lower half blue at half scale, each sample the value of the colour its site sees
// in the camera's phase (-1: mono).
std::vector<uint8_t> Mosaic(int phase, int w, int h, int sample_bytes, int full) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * sample_bytes);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool upper = y >= h / 2;
      const int site = phase < 0 ? -1 : zv::pipeline::bayer_class(static_cast<uint32_t>(phase), x, y);
      int v = 0;
      if (site == -1) v = upper ? full : full / 2;
      if (site == zv::pipeline::kRed) v = upper ? full : 0;
      if (site == zv::pipeline::kBlue) v = upper ? 0 : full / 2;
      const size_t i = (static_cast<size_t>(y) * w + x) * sample_bytes;
      out[i] = static_cast<uint8_t>(v & 0xff);
      if (sample_bytes == 2) out[i + 1] = static_cast<uint8_t>(v >> 8);
    }
  return out;
}

uint32_t FourccOf(int phase) {
  return phase < 0 ? vidlink::RawFourcc("YYYY") : imgproc_bayer_fourcc(static_cast<uint32_t>(phase));
}

TEST(RawFrames, EveryPhaseAndDepthShowsItsSceneAsTheCameraDoes) {
  struct Case {
    int phase, sample_bytes, bits, full;
  };
  const int w = 16, h = 12;
  const size_t stride = (w * 3 + 3) & ~3;
  for (Case c : {Case{0, 1, 8, 255}, Case{1, 1, 8, 255}, Case{2, 1, 8, 255}, Case{3, 1, 8, 255}, Case{0, 2, 12, 4095},
                 Case{3, 2, 16, 65535}, Case{-1, 1, 8, 255}, Case{-1, 2, 12, 4095}}) {
    SCOPED_TRACE("phase " + std::to_string(c.phase) + " bits " + std::to_string(c.bits));
    const std::vector<uint8_t> raw = Mosaic(c.phase, w, h, c.sample_bytes, c.full);
    std::vector<uint8_t> rows(stride * h);
    ASSERT_TRUE(
        vidlink::RawToShownPicture(raw.data(), w, h, c.sample_bytes, c.bits, FourccOf(c.phase), rows.data()));
    // Pixel (x, y) from the top as shown, away from the borders and the edge between the halves.
    const auto at = [&](int x, int y) { return &rows[stride * (h - 1 - y) + 3 * x]; };
    const bool mono = c.phase < 0;
    for (int x = 4; x < 12; ++x) {
      const uint8_t* top = at(x, 2);
      const uint8_t* bottom = at(x, 9);
      EXPECT_GE(top[2], 250) << "top red, x " << x;
      EXPECT_EQ(top[0], mono ? top[2] : 0);
      EXPECT_NEAR(bottom[0], 127, 2) << "bottom blue at half scale, x " << x;
      EXPECT_EQ(bottom[2], mono ? bottom[0] : 0);
      if (!mono) {
        EXPECT_EQ(top[1], 0) << "no green anywhere";
      }
    }
  }
}

// On a smooth scene of three different ramps the shown picture is the camera's own bilinear demosaic
// of the same samples within a few levels (the two bilinear demosaics round apart), in every phase.
TEST(RawFrames, TheShownPictureIsTheCamerasOwnDemosaic) {
  const int w = 40, h = 30;
  const size_t stride = imgproc_row_stride(w);
  for (int phase = 0; phase < 4; ++phase) {
    SCOPED_TRACE("phase " + std::to_string(phase));
    std::vector<uint8_t> raw(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int site = zv::pipeline::bayer_class(static_cast<uint32_t>(phase), x, y);
        raw[static_cast<size_t>(y) * w + x] =
            static_cast<uint8_t>(site == zv::pipeline::kRed ? 20 + 5 * x : site == zv::pipeline::kGreen ? 30 + 6 * y : 200 - 2 * x - 2 * y);
      }
    std::vector<uint8_t> shown(stride * h), camera(stride * h);
    ASSERT_TRUE(vidlink::RawToShownPicture(raw.data(), w, h, 1, 8, FourccOf(phase), shown.data()));
    imgproc_demosaic_bilinear8(static_cast<uint32_t>(phase), w, h, raw.data(), camera.data(), 8);
    int worst = 0;
    for (int y = 2; y < h - 2; ++y)
      for (int x = 2; x < 3 * (w - 2); ++x)
        worst = std::max(worst, std::abs(shown[stride * y + x] - camera[stride * y + x]));
    EXPECT_LE(worst, 6);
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
