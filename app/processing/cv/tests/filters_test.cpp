/*
 * Runs the picture filters on small synthetic bitmaps and checks the packed blocks they leave.
 * ApplyDecolor returns a new image, while the other filters work in place, so tests that expect no
 * change take a copy with Block before the call and compare every byte afterwards. Expected values
 * are worked out by hand or computed with OpenCV on the same pixels. Both 8-bit and 24-bit images
 * are covered, since the former carry a colour table that must survive.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/processing/cv/processing.h"
#include "app/processing/cv/tests/test_images.h"

namespace {

// The fill covers the whole stride, so the padding bytes at the row ends are defined too and
// whole-block comparisons stay meaningful.
DibPtr Uniform(int w, int h, uint16_t bits, uint8_t value) {
  DibPtr d(dib_create(w, h, bits, true));
  std::memset(dib_bits(d.get()), value, dib_stride(w, bits) * size_t(h));
  return d;
}

// Copies header, colour table and pixels into a vector of its own, so the snapshot stays as it was
// when a filter later changes the block in place.
std::vector<uint8_t> Block(const PackedDib* d) {
  const auto* p = reinterpret_cast<const uint8_t*>(d);
  return {p, p + dib_block_size(d)};
}

TEST(Decolor, GivesAnEightBitGreyImageOfTheSameSize) {
  DibPtr src = DibOf(TexturedPicture(101, 50, 3));
  // Two different values, so that swapped axes would show.
  src->biXPelsPerMeter = 1234;
  src->biYPelsPerMeter = 4321;
  DibPtr grey(ApplyDecolor(src.get()));
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->biBitCount, 8);
  EXPECT_EQ(grey->biWidth, 101);
  EXPECT_EQ(grey->biHeight, 50);
  // A row of 101 bytes is rounded up to a multiple of four, 104, and 50 such rows make 5200 bytes.
  EXPECT_EQ(dib_stride(grey->biWidth, 8), 104u);
  EXPECT_EQ(grey->biSizeImage, 5200u);
  // Zero stands for the full table of 256 entries at this depth, hence the 256 * 4 = 1024 bytes
  // counted in the block size below.
  EXPECT_EQ(grey->biClrUsed, 0u);
  EXPECT_EQ(grey->biXPelsPerMeter, 1234);
  EXPECT_EQ(grey->biYPelsPerMeter, 4321);
  EXPECT_EQ(dib_block_size(grey.get()), 40u + 1024u + 5200u);
  const DibRgbQuad* table = dib_colors(grey.get());
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(table[i].rgbBlue, i);
    EXPECT_EQ(table[i].rgbRed, i);
  }

  DibPtr eight = Uniform(10, 10, 8, 3);
  EXPECT_EQ(ApplyDecolor(eight.get()), nullptr);
}

// One fill value for each row, in stored order with the bottom row first, before and after the
// filter.
struct DeinterlaceCase {
  std::vector<uint8_t> rows;
  std::vector<uint8_t> expected;
};
class Deinterlace : public ::testing::TestWithParam<DeinterlaceCase> {};

TEST_P(Deinterlace, KeepsTheBottomFieldAndStretchesIt) {
  const auto& c = GetParam();
  const int h = int(c.rows.size());
  for (uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
    DibPtr d(dib_create(6, h, bits));
    const size_t stride = dib_stride(6, bits);
    // Each row holds a single value, so checking one byte of it later is enough at either depth.
    for (int r = 0; r < h; ++r) std::memset(dib_bits(d.get()) + stride * r, c.rows[size_t(r)], stride);
    std::vector<uint8_t> table(1024);
    if (bits == 8) std::memcpy(table.data(), dib_colors(d.get()), 1024);
    ApplyDeinterlace(d.get());
    for (int r = 0; r < h; ++r) EXPECT_EQ(dib_bits(d.get())[stride * r + 1], c.expected[size_t(r)]) << r;
    if (bits == 8) {
      EXPECT_EQ(std::memcmp(table.data(), dib_colors(d.get()), 1024), 0);
    }
  }
}
// Of the stored rows, 0 and 2 are kept and stretched linearly about pixel centres. For four rows
// the sampling positions are -0.25, 0.25, 0.75 and 1.25 between 10 and 30, giving 10, 15, 25, 30.
// With five rows the step is 0.4, and the unpaired last row, 250, must leave no trace in the
// result.
INSTANTIATE_TEST_SUITE_P(Rows, Deinterlace,
                         ::testing::Values(DeinterlaceCase{{10, 20, 30, 40}, {10, 15, 25, 30}},
                                           DeinterlaceCase{{10, 20, 30, 40, 250}, {10, 12, 20, 28, 30}}));

TEST(Filters, UniformImagesPassUnchanged) {
  for (uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
    DibPtr d = Uniform(23, 17, bits, 120);
    const auto before = Block(d.get());
    EXPECT_EQ(ApplyLaplacianSharpen(d.get()), 0);
    EXPECT_EQ(Block(d.get()), before);
    EXPECT_EQ(ApplyAdaptiveWiener(d.get()), 0);
    EXPECT_EQ(Block(d.get()), before);
    // Blurring a flat image gives the same image, so there is no difference to amplify.
    ApplyUnsharpmask(d.get(), 0, 5, 3);
    EXPECT_EQ(Block(d.get()), before);
  }
}

TEST(Filters, OtherDepthsStayUnchangedWithTheSuccessResult) {
  DibPtr d(dib_create(8, 8, 32));
  // At 32 bits a row of 8 pixels is 32 bytes and needs no padding, so this fills all the pixels.
  std::memset(dib_bits(d.get()), 77, 8 * 8 * 4);
  const auto before = Block(d.get());
  EXPECT_EQ(ApplyLaplacianSharpen(d.get()), 0);
  EXPECT_EQ(ApplyAdaptiveWiener(d.get()), 0);
  ApplyClahe(d.get(), 20);
  ApplyBf(d.get(), 5, 10);
  ApplyNlm(d.get(), 3, 3, 7, 21);
  EXPECT_EQ(Block(d.get()), before);
  // The same 1 is returned for a processed picture, so the result does not tell the two cases
  // apart.
  EXPECT_EQ(ApplyAmsr(nullptr), 1);
}

// Histogram equalization lays its tiles on the picture as it is seen, top row first: the result is the
// library's on the upright picture, whatever the height's remainder of the tile size.
TEST(Filters, HistogramEqualizationWorksOnTheUprightPicture) {
  for (const bool colour : {false, true}) {
    SCOPED_TRACE(colour ? "colour" : "grey");
    cv::Mat stored = TexturedPicture(64, 45, 5);   // the block's rows, bottom row first
    DibPtr d;
    if (colour) {
      d = DibOf(stored);
    } else {
      cv::cvtColor(stored, stored, cv::COLOR_BGR2GRAY);
      d.reset(dib_create(64, 45, 8, true));
      // The view already has the right size and type, so copyTo writes into the block instead of
      // allocating a new matrix.
      stored.copyTo(DibPixelView(d.get()));
    }
    ApplyClahe(d.get(), 60);
    cv::Mat upright, expected;
    // The 45 rows do not divide into 8 tile rows, so the library extends the picture at its bottom
    // edge. Working on the stored order would extend the other edge and give different tiles.
    cv::flip(stored, upright, 0);
    cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(ClaheClipLimit(60), cv::Size(8, 8));
    if (colour) {
      cv::Mat lab;
      cv::cvtColor(upright, lab, cv::COLOR_BGR2Lab);
      std::vector<cv::Mat> planes;
      cv::split(lab, planes);
      // Only the lightness plane is equalized; the two colour planes go back unchanged.
      clahe->apply(planes[0], planes[0]);
      cv::merge(planes, lab);
      cv::cvtColor(lab, expected, cv::COLOR_Lab2BGR);
    } else {
      clahe->apply(upright, expected);
    }
    cv::flip(expected, expected, 0);
    const cv::Mat got = DibPixelView(d.get());
    ASSERT_EQ(got.type(), expected.type());
    ASSERT_EQ(got.size(), expected.size());
    // This norm is the largest single difference, so zero means that every channel of every pixel
    // matches.
    EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0);
  }
}

TEST(Filters, AmsrOnAUniformImageKeepsTheBrightnessOverItsWeight) {
  DibPtr d = Uniform(16, 16, 8, 96);
  ASSERT_EQ(ApplyAmsr(d.get()), 1);
  // V = 96: W96 = 1, W160 = W32 = exp(-2), so V' = 96 / (2 + 2 exp(-2)).
  const double expected = 96.0 / (2.0 + 2.0 * std::exp(-2.0));
  // The expected value is about 42.28, and the tolerance leaves room for rounding to a whole grey
  // level.
  EXPECT_NEAR(dib_bits(d.get())[0], expected, 0.51);
}

TEST(Filters, DerivedParameters) {
  EXPECT_DOUBLE_EQ(ClaheClipLimit(20), 1.0);
  EXPECT_DOUBLE_EQ(ClaheClipLimit(1), 0.05);
  // The results fit a percentage of the shorter side made odd: 51 percent of 800 is 408, which
  // becomes 407, and 1 percent of 100 is already odd.
  EXPECT_EQ(LlcKernelSize(51, 1000, 800), 407);
  EXPECT_EQ(LlcKernelSize(1, 100, 100), 1);
}

TEST(Filters, LlcKeepsMidGreyAtStrengthOne) {
  DibPtr d = Uniform(100, 100, 8, 128);
  ApplyLlc(d.get(), 1);
  // I = 128/255 is raised to 2^(2I - 1), barely above 1.
  EXPECT_NEAR(dib_bits(d.get())[500], 128, 1);
  const DibRgbQuad* t = dib_colors(d.get());
  EXPECT_EQ(t[200].rgbGreen, 200);
}

TEST(Filters, ColourFiltersChangeATexturedImageAndKeepItsSize) {
  const cv::Mat picture = TexturedPicture(64, 48, 11);
  using Fn = void (*)(PackedDib*);
  // Lambdas without captures convert to plain function pointers, which lets filters with different
  // parameters share one loop.
  const Fn filters[] = {
      [](PackedDib* d) { ApplyEdgePreservingSmooth(d, 1, 60, 40); },
      [](PackedDib* d) { ApplyDetailEnhance(d, 10, 15); },
      [](PackedDib* d) { ApplyLlc(d, 51); },
      [](PackedDib* d) { ApplyBf(d, 9, 30); },
      [](PackedDib* d) { ApplyClahe(d, 60); },
      [](PackedDib* d) { ApplyUnsharpmask(d, 2, 0, 2); },
      [](PackedDib* d) { ApplyNlm(d, 10, 10, 7, 21); },
      [](PackedDib* d) { EXPECT_EQ(ApplyAmsr(d), 1); },
  };
  for (const Fn f : filters) {
    // Each filter gets a fresh copy, so no change carries over from the one before.
    DibPtr d = DibOf(picture);
    const auto before = Block(d.get());
    f(d.get());
    const auto after = Block(d.get());
    ASSERT_EQ(after.size(), before.size());
    // The first 40 bytes are the header, which must stay the same while the pixels change.
    EXPECT_EQ(std::memcmp(after.data(), before.data(), 40), 0);
    EXPECT_NE(after, before);
  }
}

TEST(Filters, UnsharpKeepsLowContrastPixelsExactly) {
  DibPtr d = DibOf(TexturedPicture(40, 30, 5));
  const auto before = Block(d.get());
  ApplyUnsharpmask(d.get(), 3, 256, 5);   // every difference is below the threshold
  EXPECT_EQ(Block(d.get()), before);
  ApplyUnsharpmask(d.get(), 3, 0, 0);   // amount 0
  EXPECT_EQ(Block(d.get()), before);
}

}   // namespace
