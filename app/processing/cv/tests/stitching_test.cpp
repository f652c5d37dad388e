/*
 * Tests stitching from its option numbers to the finished panorama. StitchResolveOptions turns raw
 * integers into settings and StitchBlendFor derives the blend width and band count; both are
 * checked without any images. The remaining tests cut overlapping crops from one picture and join
 * them again through the Stitch helper. A Recorder passed along as callbacks collects the progress
 * reports and can cancel the run, which shows how far a failing run got.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/processing/cv/processing.h"
#include "app/processing/cv/tests/test_images.h"

namespace {

TEST(StitchOptions, WizardDefaults) {
  const StitchSettings s = StitchResolveOptions(1, 0, 2, 2, 0, 65, 100, 5, 25, 0);
  EXPECT_EQ(s.warp, StitchWarp::kCylindrical);
  EXPECT_FALSE(s.surf);
  EXPECT_EQ(s.seam, StitchSeam::kGraphCutColor);
  EXPECT_EQ(s.exposure, StitchExposure::kGainBlocks);
  EXPECT_EQ(s.adjuster, StitchAdjuster::kRay);
  EXPECT_DOUBLE_EQ(s.match_conf, 0.65);
  EXPECT_DOUBLE_EQ(s.conf_thresh, 1.0);
  // The feature setting maps linearly: 0 gives 500 and 100 gives 5000, so 25 gives 500 + 25 * 45 =
  // 1625.
  EXPECT_EQ(s.features, 1625);
  EXPECT_EQ(s.blend_strength, 5);
  EXPECT_EQ(s.wave, StitchWave::kHorizontal);
}

TEST(StitchOptions, OutOfRangeValuesFallBack) {
  struct Case {
    int warp, seam, exposure, adjuster, confthresh, blend, direction;
    StitchWarp w;
    StitchSeam s;
    StitchExposure e;
    StitchAdjuster a;
    double conf;
    int b;
    StitchWave wave;
  };
  // A confidence of 0 or 150 falls back to 1.0 and a blend strength of 0 or 101 to 5, while the
  // lowest valid value, 1, is kept for both. Unknown warp, seam, exposure and adjuster numbers
  // resolve to a default rather than an error.
  const Case cases[] = {
      {0, 0, 0, 1, 0, 0, 1, StitchWarp::kPlane, StitchSeam::kNone, StitchExposure::kNone, StitchAdjuster::kReproj, 1.0,
       5, StitchWave::kVertical},
      {2, 1, 1, 7, 150, 101, 2, StitchWarp::kSpherical, StitchSeam::kVoronoi, StitchExposure::kGain,
       StitchAdjuster::kRay, 1.0, 5, StitchWave::kNone},
      {9, 3, 5, 0, 1, 1, -1, StitchWarp::kSpherical, StitchSeam::kGraphCutColorGrad, StitchExposure::kGainBlocks,
       StitchAdjuster::kRay, 0.01, 1, StitchWave::kNone},
      {6, 7, 2, 0, 50, 100, 0, StitchWarp::kTransverseMercator, StitchSeam::kGraphCutColor, StitchExposure::kGainBlocks,
       StitchAdjuster::kRay, 0.5, 100, StitchWave::kHorizontal},
  };
  for (const Case& c : cases) {
    const StitchSettings s =
        StitchResolveOptions(c.warp, 0, c.seam, c.exposure, c.adjuster, 30, c.confthresh, c.blend, 0, c.direction);
    EXPECT_EQ(s.warp, c.w);
    EXPECT_EQ(s.seam, c.s);
    EXPECT_EQ(s.exposure, c.e);
    EXPECT_EQ(s.adjuster, c.a);
    EXPECT_DOUBLE_EQ(s.conf_thresh, c.conf);
    EXPECT_EQ(s.blend_strength, c.b);
    EXPECT_EQ(s.wave, c.wave);
    EXPECT_EQ(s.features, 500);
  }
  EXPECT_EQ(StitchResolveOptions(1, 0, 2, 2, 0, 65, 100, 5, 100, 0).features, 5000);
  EXPECT_TRUE(StitchResolveOptions(1, 1, 2, 2, 0, 65, 100, 5, 25, 0).surf);
}

TEST(StitchOptions, BlendWidthAndBands) {
  const StitchBlend big = StitchBlendFor(2000, 1000, 5);
  // The width is the strength in percent of the square root of the area: sqrt(2000 * 1000) * 0.05
  // = 70.71. The band count fits the base-2 logarithm rounded up, less one: 6.14 becomes 7, then
  // 6.
  EXPECT_NEAR(big.width, 70.71f, 0.01f);
  EXPECT_EQ(big.bands, 6);
  // Here the width is 0.99, below one pixel.
  EXPECT_EQ(StitchBlendFor(99, 99, 1).bands, -1);   // plain blender
  EXPECT_EQ(StitchBlendFor(20, 20, 10).bands, 0);   // width exactly 2
  EXPECT_EQ(StitchBlendFor(10, 10, 10).bands, 0);   // width exactly 1: no negative band count
}

// The callbacks are static functions that get the recorder back through the untyped pointer, so
// the object must outlive the stitching call that uses them.
struct Recorder {
  std::vector<int> reports;
  int cancel_after = -1;   // cancel once this many reports arrived
  static void Progress(void* self, int p) { static_cast<Recorder*>(self)->reports.push_back(p); }
  static bool Cancelled(void* self) {
    auto* r = static_cast<Recorder*>(self);
    // A negative limit never cancels. Otherwise the answer stays true once enough reports have
    // arrived, since the list only grows.
    return r->cancel_after >= 0 && int(r->reports.size()) >= r->cancel_after;
  }
  StitchCallbacks callbacks() { return {&Progress, &Cancelled, this}; }
};

// The caller owns the returned block. The callback struct is a local, which is enough because it
// is needed only during the call.
PackedDib* Stitch(int warp, const std::vector<const PackedDib*>& images, Recorder& rec, int feature_type = 0) {
  const StitchCallbacks cb = rec.callbacks();
  return StitchImages(warp, feature_type, 2, 2, 0, 30, 100, 5, 25, images.data(), unsigned(images.size()), 0, 0, &cb);
}

class StitchPair : public ::testing::Test {
 protected:
  void SetUp() override {
    picture = TexturedPicture(560, 300, 42);
    // The crops cover columns 0 to 359 and 200 to 559, so they share 160 columns. Cloning gives
    // each its own compact pixels instead of a view into the wide picture.
    left = DibOf(picture(cv::Rect(0, 0, 360, 300)).clone());
    right = DibOf(picture(cv::Rect(200, 0, 360, 300)).clone());
    // Only the left crop gets a pixel size, so the tests can tell which input the panorama took it
    // from.
    left->biXPelsPerMeter = left->biYPelsPerMeter = 2000;
  }
  cv::Mat picture;
  DibPtr left, right;
};

TEST_F(StitchPair, TwoOverlappingCropsGiveTheWholePicture) {
  Recorder rec;
  DibPtr pano(Stitch(0, {left.get(), right.get()}, rec));
  ASSERT_TRUE(pano);
  EXPECT_NEAR(pano->biWidth, 560, 6);
  EXPECT_NEAR(pano->biHeight, 300, 6);
  EXPECT_EQ(pano->biXPelsPerMeter, 2000);
  // The seam region shows the picture itself: a patch across the join is found in it almost exactly.
  const cv::Mat joined = MatFromDib(pano.get());
  cv::Mat score;
  // The patch is searched for over the whole picture, so a panorama that is a few pixels off in
  // size or position still passes. A seam with ghosting or a step would lower the score.
  cv::matchTemplate(picture, joined(cv::Rect(joined.cols / 2 - 60, joined.rows / 2 - 60, 120, 120)), score,
                    cv::TM_CCOEFF_NORMED);
  double best = 0;
  cv::minMaxLoc(score, nullptr, &best);
  EXPECT_GT(best, 0.9);
  // The exact sequence is part of the contract, including the repeated 50; a new or moved progress
  // step needs a change here.
  const std::vector<int> expected = {1, 3, 10, 12, 15, 20, 30, 32, 33, 35, 40, 50, 50, 75, 100};
  EXPECT_EQ(rec.reports, expected);
}

TEST_F(StitchPair, CylindricalDefaultAlsoJoinsThem) {
  Recorder rec;
  // The right crop comes first here, so the order of the inputs need not follow their position in
  // the scene.
  DibPtr pano(Stitch(1, {right.get(), left.get()}, rec));
  ASSERT_TRUE(pano);
  EXPECT_NEAR(pano->biWidth, 560, 20);
  EXPECT_NEAR(pano->biHeight, 300, 20);
  EXPECT_EQ(pano->biXPelsPerMeter, 0);   // the pixel size of the first entry
}

TEST_F(StitchPair, UnrelatedOrSinglePicturesFailAfterMatching) {
  DibPtr other = DibOf(TexturedPicture(360, 300, 7));
  for (const std::vector<const PackedDib*>& set :
       {std::vector<const PackedDib*>{left.get(), other.get()}, std::vector<const PackedDib*>{left.get()}}) {
    Recorder rec;
    EXPECT_EQ(Stitch(1, set, rec), nullptr);
    ASSERT_FALSE(rec.reports.empty());
    // A successful run reports 12 next, so ending at 10 places the failure right after matching.
    EXPECT_EQ(rec.reports.back(), 10);
  }
  Recorder none;
  EXPECT_EQ(Stitch(1, {}, none), nullptr);
}

TEST_F(StitchPair, SurfCancelAndBadInputGiveNull) {
  Recorder surf;
  // Feature type 1 resolves as a valid option above, yet the stitching call itself gives no image
  // for it.
  EXPECT_EQ(Stitch(1, {left.get(), right.get()}, surf, 1), nullptr);
  for (int after : {1, 5, 11}) {
    Recorder rec;
    rec.cancel_after = after;
    EXPECT_EQ(Stitch(0, {left.get(), right.get()}, rec), nullptr);
    // Equal counts show that no further report follows a cancellation, whether it comes at the
    // first step or late in the run.
    EXPECT_EQ(int(rec.reports.size()), after);
  }
  Recorder bad;
  // A 4-bit image among the inputs makes the whole call fail, even though the other one is usable.
  DibPtr four(dib_create(360, 300, 4));
  EXPECT_EQ(Stitch(0, {left.get(), four.get()}, bad), nullptr);
  EXPECT_EQ(StitchImages(0, 0, 2, 2, 0, 30, 100, 5, 25, nullptr, 2, 0, 0, nullptr), nullptr);
}

}   // namespace
