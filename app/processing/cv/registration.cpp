// Registration of a frame onto a reference: AKAZE features, ratio and symmetry tests, an epipolar
// RANSAC test, then a homography warp.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "app/processing/cv/hamming_match.h"
#include "app/processing/cv/mat_bridge.h"
#include "app/processing/cv/processing.h"

namespace {

constexpr float kRatio = 0.65f;

}   // namespace

bool RegistrationRatioPasses(float best, float second) {
  return !(best / second > kRatio);
}

namespace {

// Keeps the best match of each feature where it is clearly better than the second best.
void RatioTest(KnnList& list, bool strict) {
  for (auto& entry : list) {
    if (entry.size() < 2) {
      entry.clear();
      continue;
    }
    const float best = entry[0].distance, second = entry[1].distance;
    if (strict ? !(best < kRatio * second) : !RegistrationRatioPasses(best, second)) entry.clear();
  }
}

// Points of the matches that are each other's best in both directions, in the frame's feature order.
void SymmetricPoints(const KnnList& frame_to_ref, const KnnList& ref_to_frame, const std::vector<cv::KeyPoint>& kf,
                     const std::vector<cv::KeyPoint>& kr, std::vector<cv::Point2f>& pf, std::vector<cv::Point2f>& pr) {
  std::vector<int> back(kr.size(), -1);
  for (const auto& b : ref_to_frame)
    if (!b.empty()) back[size_t(b[0].queryIdx)] = b[0].trainIdx;
  for (const auto& a : frame_to_ref) {
    if (a.empty() || back[size_t(a[0].trainIdx)] != a[0].queryIdx) continue;
    pf.push_back(kf[size_t(a[0].queryIdx)].pt);
    pr.push_back(kr[size_t(a[0].trainIdx)].pt);
  }
}

// The median distance a match moved by.
double MedianMovement(const std::vector<cv::Point2f>& pf, const std::vector<cv::Point2f>& pr) {
  std::vector<double> moved;
  for (size_t i = 0; i < pf.size(); ++i) moved.push_back(cv::norm(pf[i] - pr[i]));
  std::nth_element(moved.begin(), moved.begin() + moved.size() / 2, moved.end());
  return moved[moved.size() / 2];
}

// The farthest the homography moves a corner or the centre of a width x height frame. For an affine
// map the largest move over the frame is at a corner; a focus series' homographies are nearly affine.
double LargestMove(const cv::Mat& h, int width, int height) {
  const float w = float(width - 1), v = float(height - 1);
  const std::vector<cv::Point2f> from = {{0, 0}, {w, 0}, {0, v}, {w, v}, {w / 2, v / 2}};
  std::vector<cv::Point2f> to;
  cv::perspectiveTransform(from, to, h);
  double largest = 0;
  for (size_t i = 0; i < from.size(); ++i) largest = std::max(largest, double(cv::norm(to[i] - from[i])));
  return largest;
}

}   // namespace

// The reference's grey copy at the feature scale, its features and their descriptors.
struct RegistrationReference::Features {
  std::vector<cv::KeyPoint> keys;
  cv::Mat descriptors;
};

namespace {

// Halves until neither side exceeds the feature side (1: features at full size).
double FeatureScale(int width, int height, const RegistrationOptions& options) {
  double scale = 1.0;
  if (options.feature_side > 0)
    while (std::max(width, height) * scale > options.feature_side) scale *= 0.5;
  return scale;
}

// The features of a 24-bit view as registration finds them: grey, reduced to `scale`, AKAZE.
void FindFeatures(const cv::Mat& pixels, double scale, const RegistrationOptions& options,
                  std::vector<cv::KeyPoint>& keys, cv::Mat& descriptors) {
  cv::Mat grey;
  cv::cvtColor(pixels, grey, cv::COLOR_BGR2GRAY);
  if (scale < 1.0) cv::resize(grey, grey, cv::Size(), scale, scale, cv::INTER_AREA);
  auto detector = cv::AKAZE::create(cv::AKAZE::DESCRIPTOR_MLDB, 0, 3, options.detector_threshold);
  detector->detectAndCompute(grey, cv::noArray(), keys, descriptors);
}

}   // namespace

RegistrationReference::RegistrationReference(const uint8_t* reference, int width, int height,
                                             const RegistrationOptions& options)
    : reference_(reference), width_(width), height_(height), options_(options) {}

RegistrationReference::~RegistrationReference() {
  delete features_;
}

int AlignToReference(uint8_t* frame, const uint8_t* reference, int width, int height,
                     const RegistrationOptions& options) {
  RegistrationReference r(reference, width, height, options);
  return r.Align(frame);
}

int RegistrationReference::Align(uint8_t* frame) {
  const uint8_t* reference = reference_;
  const int width = width_, height = height_;
  const RegistrationOptions& options = options_;
  if (frame == nullptr || reference == nullptr || width <= 0 || height <= 0) return -1;
  try {
    UseOpenClOnThisThread();
    const cv::Mat f = PixelsView(frame, width, height), r = PixelsView(reference, width, height);
    if (options.keep_unmoved && std::memcmp(frame, reference, dib_stride(width, 24) * size_t(height)) == 0) return 0;
    const double scale = FeatureScale(width, height, options);
    std::vector<cv::KeyPoint> kf;
    cv::Mat df;
    FindFeatures(f, scale, options, kf, df);
    if (features_ == nullptr) {
      auto found = std::make_unique<Features>();
      FindFeatures(r, scale, options, found->keys, found->descriptors);
      features_ = found.release();
    }
    const std::vector<cv::KeyPoint>& kr = features_->keys;
    const cv::Mat& dr = features_->descriptors;
    // The estimators need at least 8 pairs; below that the result could only be a guess.
    if (kf.size() < 8 || kr.size() < 8) return -1;
    // The brute-force two-nearest search in both directions (frame to reference, reference to frame).
    KnnList a, b;
    HammingNearestTwoBothWays(df, dr, a, b);
    RatioTest(a, options.strict_ratio);
    RatioTest(b, options.strict_ratio);
    std::vector<cv::Point2f> pf, pr;
    SymmetricPoints(a, b, kf, kr, pf, pr);
    if (pf.size() < 4) return -1;
    // Frames that already lie on the reference need no warp (and would make the estimates degenerate).
    if (options.keep_unmoved && MedianMovement(pf, pr) < 0.5 * scale) return 0;
    if (pf.size() < 8) return -1;
    std::vector<uchar> inliers(pf.size(), 0);
    const cv::Mat fundamental =
        cv::findFundamentalMat(pf, pr, inliers, cv::FM_RANSAC, options.epipolar_distance, options.epipolar_confidence);
    if (fundamental.empty()) {
      if (!options.keep_matches_without_epipolar_fit) return -1;
    } else {
      size_t kept = 0;
      for (size_t i = 0; i < pf.size(); ++i)
        if (inliers[i] != 0) pf[kept] = pf[i], pr[kept] = pr[i], ++kept;
      pf.resize(kept);
      pr.resize(kept);
    }
    if (pf.size() < options.min_inliers) return -1;
    cv::Mat h = cv::findHomography(pf, pr, cv::RANSAC, options.homography_distance);
    if (h.empty()) return -1;
    if (scale < 1.0) {
      const cv::Mat s = (cv::Mat_<double>(3, 3) << scale, 0, 0, 0, scale, 0, 0, 0, 1);
      h = s.inv() * h * s;
    }
    // A fit that moves no pixel by half a pixel is the localisation noise of the matches (blurred
    // features drift by a pixel or so) more than a motion: warping would only blur the frame.
    if (options.keep_unmoved && LargestMove(h, width, height) < 0.5) return 0;
    cv::Mat result;
    cv::warpPerspective(f, result, h, cv::Size(width, height), cv::INTER_LINEAR,
                        options.replicate_border ? cv::BORDER_REPLICATE : cv::BORDER_CONSTANT, cv::Scalar());
    MatToPixels(result, frame);
    return 0;
  } catch (const cv::Exception&) {
    return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}
