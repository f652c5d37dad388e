/*
 * Covers exposure fusion, denoising of 8-bit images and the choice of a reference frame by
 * entropy. Fusion is judged by the size, header and mean brightness of its result, not by exact
 * pixels. The reference choice is tested in two layers: first on given entropies, then on raw
 * 24-bit frames whose entropies are known in advance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/processing/cv/processing.h"
#include "app/processing/cv/tests/test_images.h"

namespace {

TEST(MergeHdr, FusesThreeExposuresIntoOneImageOfTheSameSize) {
  const cv::Mat scene = TexturedPicture(80, 60, 21);
  std::vector<DibPtr> owned;
  for (double gain : {0.3, 1.0, 2.5}) {
    cv::Mat exposed;
    // The conversion saturates: at gain 2.5 every value above 102 clips to 255, so the bright
    // frame really loses detail.
    scene.convertTo(exposed, CV_8UC3, gain);
    owned.push_back(DibOf(exposed));
    // A nonzero value in the inputs makes the zero expected in the result meaningful.
    owned.back()->biXPelsPerMeter = 5000;
  }
  // These are borrowed pointers; the vector above must keep the blocks alive during the merge.
  const PackedDib* inputs[] = {owned[0].get(), owned[1].get(), owned[2].get()};
  DibPtr fused(MergeHdr(inputs, 3));
  ASSERT_TRUE(fused);
  EXPECT_EQ(fused->biWidth, 80);
  EXPECT_EQ(fused->biHeight, 60);
  EXPECT_EQ(fused->biBitCount, 24);
  EXPECT_EQ(fused->biXPelsPerMeter, 0);
  EXPECT_EQ(fused->biYPelsPerMeter, 0);
  // Neither the dark nor the bright frame dominates: the mean lies between theirs.
  const cv::Scalar dark = cv::mean(MatFromDib(owned[0].get())), bright = cv::mean(MatFromDib(owned[2].get()));
  const cv::Scalar mean = cv::mean(MatFromDib(fused.get()));
  EXPECT_GT(mean[1], dark[1] + 10);
  EXPECT_LT(mean[1], bright[1] - 10);
}

TEST(MergeHdr, DifferentSizesOrNoInputsGiveNull) {
  // The widths differ by a single pixel, which is enough to refuse the merge.
  DibPtr a = DibOf(TexturedPicture(40, 30, 1)), b = DibOf(TexturedPicture(41, 30, 2));
  const PackedDib* inputs[] = {a.get(), b.get()};
  EXPECT_EQ(MergeHdr(inputs, 2), nullptr);
  EXPECT_EQ(MergeHdr(inputs, 0), nullptr);
  EXPECT_EQ(MergeHdr(nullptr, 2), nullptr);
}

TEST(ApplyNlm, EightBitChangesOnlyTheIndexRows) {
  DibPtr d(dib_create(32, 32, 8));
  cv::Mat noise(32, 32, CV_8U);
  // The upper bound is exclusive, so the values run from 100 to 139.
  cv::RNG(4).fill(noise, cv::RNG::UNIFORM, 100, 140);
  MatToPixels(noise, dib_bits(d.get()));
  std::vector<uint8_t> table(1024);
  std::memcpy(table.data(), dib_colors(d.get()), 1024);
  ApplyNlm(d.get(), 30, 30, 7, 21);
  EXPECT_EQ(std::memcmp(table.data(), dib_colors(d.get()), 1024), 0);
  // Rows of 32 bytes need no padding, so the matrix and the block can be compared as one run of
  // bytes.
  EXPECT_NE(std::memcmp(noise.data, dib_bits(d.get()), 32 * 32), 0);
}

struct ChoiceCase {
  std::vector<double> entropies;
  int expected;
};
class ReferenceChoice : public ::testing::TestWithParam<ChoiceCase> {};
TEST_P(ReferenceChoice, PicksTheEntropyClosestToTheMean) {
  const auto& c = GetParam();
  EXPECT_EQ(ChooseReferenceFrame(c.entropies.data(), unsigned(c.entropies.size())), c.expected);
}
// The first three lists have a mean of 6. In {5, 7} both entries are equally far from it and the
// earlier one wins; an empty list gives -1.
INSTANTIATE_TEST_SUITE_P(Entropies, ReferenceChoice,
                         ::testing::Values(ChoiceCase{{7, 6, 5}, 1}, ChoiceCase{{6, 7, 5}, 0}, ChoiceCase{{5, 7}, 0},
                                           ChoiceCase{{4}, 0}, ChoiceCase{{}, -1}));

TEST(FindReferenceFrame, EntropyOfUniformAndEvenFrames) {
  const int w = 256, h = 4;
  std::vector<uint8_t> uniform(dib_stride(w, 24) * h, 90), even(dib_stride(w, 24) * h);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) std::memset(&even[dib_stride(w, 24) * r + size_t(x) * 3], x, 3);
  EXPECT_NEAR(FrameEntropy(uniform.data(), w, h), 0.0, 1e-9);
  EXPECT_NEAR(FrameEntropy(even.data(), w, h), 8.0, 1e-4);

  const uint8_t* frames[] = {uniform.data(), even.data(), uniform.data()};
  // The entropies 0, 8 and 0 have a mean of about 2.67, so frames 0 and 2 tie and the first is
  // chosen.
  EXPECT_EQ(FindReferenceFrame(frames, 3, w, h), 0);
  const uint8_t* with_null[] = {uniform.data(), nullptr};
  EXPECT_EQ(FindReferenceFrame(with_null, 2, w, h), -1);
  EXPECT_EQ(FindReferenceFrame(frames, 0, w, h), -1);
}

}   // namespace
