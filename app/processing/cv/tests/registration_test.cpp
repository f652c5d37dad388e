#include <gtest/gtest.h>

#include <cstring>
#include <opencv2/features2d.hpp>
#include <vector>

#include "app/processing/cv/hamming_match.h"
#include "app/processing/cv/processing.h"
#include "app/processing/cv/tests/test_images.h"

namespace {

constexpr int kW = 320, kH = 240;

std::vector<uint8_t> Buffer(const cv::Mat& m) {
  std::vector<uint8_t> b(dib_stride(m.cols, 24) * size_t(m.rows));
  MatToPixels(m, b.data());
  return b;
}

double MeanDifference(const cv::Mat& a, const cv::Mat& b, const cv::Rect& area) {
  cv::Mat d;
  cv::absdiff(a(area), b(area), d);
  return cv::mean(d)[0];
}

TEST(AlignToReference, UndoesAShiftAndARotation) {
  const cv::Mat reference = TexturedPicture(kW, kH, 8);
  // The frame shows the scene turned by 4 degrees and moved 10 right and 6 down.
  cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(kW / 2.0f, kH / 2.0f), 4.0, 1.0);
  m.at<double>(0, 2) += 10;
  m.at<double>(1, 2) += 6;
  cv::Mat moved;
  cv::warpAffine(reference, moved, m, reference.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  std::vector<uint8_t> frame = Buffer(moved);
  const std::vector<uint8_t> ref = Buffer(reference);

  const cv::Rect inner(30, 30, kW - 60, kH - 60);
  ASSERT_GT(MeanDifference(moved, reference, inner), 20.0);
  ASSERT_EQ(AlignToReference(frame.data(), ref.data(), kW, kH), 0);
  const cv::Mat aligned = MatFromPixels(frame.data(), kW, kH);
  EXPECT_LT(MeanDifference(aligned, reference, inner), 4.0);
  // What the moved frame no longer holds (the far corner) comes back black.
  EXPECT_EQ(aligned.at<cv::Vec3b>(kH - 2, kW - 2), cv::Vec3b(0, 0, 0));
}

TEST(AlignToReference, FailuresLeaveTheFrameUnchanged) {
  std::vector<uint8_t> flat(dib_stride(kW, 24) * kH, 128);
  const std::vector<uint8_t> before = flat;
  EXPECT_EQ(AlignToReference(flat.data(), before.data(), kW, kH), -1);
  EXPECT_EQ(flat, before);
  EXPECT_EQ(AlignToReference(nullptr, before.data(), kW, kH), -1);
  EXPECT_EQ(AlignToReference(flat.data(), nullptr, kW, kH), -1);
}

TEST(AlignToReference, FocusSeriesOptions) {
  // Features on half-size copies: the homography found there still fits the full frame.
  const cv::Mat reference = TexturedPicture(kW, kH, 8);
  const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, 7, 0, 1, -5);
  cv::Mat moved;
  cv::warpAffine(reference, moved, m, reference.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  std::vector<uint8_t> frame = Buffer(moved);
  const std::vector<uint8_t> ref = Buffer(reference);
  RegistrationOptions reduced;
  reduced.feature_side = 200;
  reduced.replicate_border = true;
  ASSERT_EQ(AlignToReference(frame.data(), ref.data(), kW, kH, reduced), 0);
  const cv::Rect inner(30, 30, kW - 60, kH - 60);
  EXPECT_LT(MeanDifference(MatFromPixels(frame.data(), kW, kH), reference, inner), 4.0);

  // A featureless frame identical to its reference fails by default and is kept as registered.
  std::vector<uint8_t> flat(dib_stride(kW, 24) * kH, 128);
  const std::vector<uint8_t> same = flat;
  RegistrationOptions unmoved;
  unmoved.keep_unmoved = true;
  EXPECT_EQ(AlignToReference(flat.data(), same.data(), kW, kH), -1);
  EXPECT_EQ(AlignToReference(flat.data(), same.data(), kW, kH, unmoved), 0);
  EXPECT_EQ(flat, same);
}

TEST(AlignToReference, AReferenceKeptForASeriesGivesTheSameFrames) {
  // One reference, its features found once, against AlignToReference frame by frame: moved frames,
  // a featureless one that fails in between, and the reference itself (left as it is).
  const cv::Mat reference = TexturedPicture(kW, kH, 8);
  const std::vector<uint8_t> ref = Buffer(reference);
  RegistrationOptions series;
  series.feature_side = 200;
  series.keep_unmoved = true;
  series.replicate_border = true;
  RegistrationReference kept(ref.data(), kW, kH, series);
  const double shifts[][3] = {{7, -5, 0}, {0, 0, 0}, {-4, 3, 2}, {0, 0, -1}, {3, 9, -3}};
  for (const auto& sh : shifts) {
    std::vector<uint8_t> frame;
    if (sh[2] < 0 && sh[0] == 0) {
      frame.assign(ref.size(), 128);
    } else {
      cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(kW / 2.0f, kH / 2.0f), sh[2], 1.0);
      m.at<double>(0, 2) += sh[0];
      m.at<double>(1, 2) += sh[1];
      cv::Mat moved;
      cv::warpAffine(reference, moved, m, reference.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
      frame = Buffer(moved);
    }
    std::vector<uint8_t> once = frame;
    const int expected = AlignToReference(frame.data(), ref.data(), kW, kH, series);
    EXPECT_EQ(kept.Align(once.data()), expected) << sh[0] << " " << sh[1] << " " << sh[2];
    EXPECT_TRUE(once == frame) << sh[0] << " " << sh[1] << " " << sh[2];
  }
  std::vector<uint8_t> copy = ref;
  EXPECT_EQ(kept.Align(copy.data()), 0);
  EXPECT_EQ(copy, ref);
  EXPECT_EQ(kept.Align(nullptr), -1);
}

TEST(AlignToReference, UnmovedBlurredFramesAreLeftAlone) {
  // Blurred, noisy copies of the reference that did not move: their matches drift by a median of more
  // than half a pixel, but the fit moves no pixel by half a pixel, so they come back as they are.
  const cv::Mat reference = TexturedPicture(kW, kH, 8);
  const std::vector<uint8_t> ref = Buffer(reference);
  RegistrationOptions series;
  series.keep_unmoved = true;
  series.keep_matches_without_epipolar_fit = true;
  series.detector_threshold = 0.0003f;
  series.epipolar_distance = 3.0;
  series.homography_distance = 3.0;
  const struct {
    double blur;
    int noise;
  } cases[] = {{1.0, 40}, {2.0, 10}, {2.0, 20}};
  for (const auto& c : cases) {
    cv::Mat blurred, noise(reference.size(), CV_16SC3), frame16;
    cv::GaussianBlur(reference, blurred, cv::Size(0, 0), c.blur);
    cv::RNG rng(3);
    rng.fill(noise, cv::RNG::NORMAL, 0, c.noise);
    blurred.convertTo(frame16, CV_16SC3);
    frame16 += noise;
    frame16.convertTo(blurred, CV_8UC3);
    const std::vector<uint8_t> before = Buffer(blurred);
    std::vector<uint8_t> frame = before;
    EXPECT_EQ(AlignToReference(frame.data(), ref.data(), kW, kH, series), 0) << c.blur << " " << c.noise;
    EXPECT_TRUE(frame == before) << c.blur << " " << c.noise;
  }
}

TEST(AlignToReference, RatioTestAcceptsExactlyTheLimit) {
  EXPECT_TRUE(RegistrationRatioPasses(13, 20));
  EXPECT_FALSE(RegistrationRatioPasses(14, 20));
}

// The two-way nearest-two search gives exactly the library matcher's two knnMatch lists: distances,
// order and ties (low-entropy descriptors make many equal distances), a train side of one row, odd
// widths that pad their last word; an empty side gives no lists.
TEST(HammingNearestTwo, EqualsTheLibraryMatcherBothWays) {
  struct Case {
    int rows_a, rows_b, bytes, levels;   // levels: bits drawn from a byte range 0..levels-1
  } cases[] = {{300, 400, 61, 256}, {200, 150, 61, 2}, {50, 60, 32, 4},  {40, 1, 61, 256},
               {1, 30, 61, 256},    {90, 70, 13, 3},   {70, 80, 72, 256}};
  cv::RNG rng(4242);
  const auto same = [](const KnnList& x, const KnnList& y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
      if (x[i].size() != y[i].size()) return false;
      for (size_t k = 0; k < x[i].size(); ++k) {
        const cv::DMatch &p = x[i][k], &q = y[i][k];
        if (p.queryIdx != q.queryIdx || p.trainIdx != q.trainIdx || p.imgIdx != q.imgIdx || p.distance != q.distance)
          return false;
      }
    }
    return true;
  };
  for (const Case& c : cases) {
    cv::Mat a(c.rows_a, c.bytes, CV_8U), b(c.rows_b, c.bytes, CV_8U);
    rng.fill(a, cv::RNG::UNIFORM, 0, c.levels);
    rng.fill(b, cv::RNG::UNIFORM, 0, c.levels);
    KnnList want_ab, want_ba;
    cv::BFMatcher matcher(cv::NORM_HAMMING, false);
    matcher.knnMatch(a, b, want_ab, 2);
    matcher.knnMatch(b, a, want_ba, 2);
    // Every form this processor has.
    for (HammingForm form :
         {HammingForm::kFastest, HammingForm::kVector, HammingForm::kPopcount, HammingForm::kPortable}) {
      if (!HammingFormAvailable(form)) continue;
      KnnList ab, ba;
      HammingNearestTwoBothWays(a, b, ab, ba, form);
      const std::string label = std::to_string(c.rows_a) + "x" + std::to_string(c.rows_b) + "x" +
                                std::to_string(c.bytes) + " form " + std::to_string(int(form));
      EXPECT_TRUE(same(ab, want_ab)) << label;
      EXPECT_TRUE(same(ba, want_ba)) << label;
    }
  }
  KnnList ab(3), ba(3);
  HammingNearestTwoBothWays(cv::Mat(), cv::Mat(5, 61, CV_8U, cv::Scalar(7)), ab, ba);
  EXPECT_TRUE(ab.empty() && ba.empty());
}

}   // namespace
