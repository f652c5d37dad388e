// Registration of a frame onto a reference: AKAZE features, ratio and symmetry tests, an epipolar
// RANSAC test, then a homography warp.
#include <new>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "app/processing/cv/mat_bridge.h"
#include "app/processing/cv/processing.h"

namespace {

constexpr float kRatio = 0.65f;

struct RegistrationMatcher {
  cv::Ptr<cv::Feature2D> detector = cv::AKAZE::create();
  float ratio = kRatio;
  bool refine = true;
  double distance = 1.0;
  double confidence = 0.98;
};

using KnnList = std::vector<std::vector<cv::DMatch>>;

}   // namespace

bool RegistrationRatioPasses(float best, float second) {
  return !(best / second > kRatio);
}

namespace {

void RatioTest(KnnList& list) {
  for (auto& entry : list)
    if (entry.size() < 2 || !RegistrationRatioPasses(entry[0].distance, entry[1].distance)) entry.clear();
}

std::vector<cv::DMatch> SymmetryTest(const KnnList& a, const KnnList& b) {
  std::vector<cv::DMatch> kept;
  for (const auto& ea : a) {
    if (ea.empty()) continue;
    for (const auto& eb : b) {
      if (eb.empty()) continue;
      if (eb[0].trainIdx == ea[0].queryIdx && eb[0].queryIdx == ea[0].trainIdx) {
        kept.emplace_back(ea[0].queryIdx, ea[0].trainIdx, -1, ea[0].distance);
        break;
      }
    }
  }
  return kept;
}

void Points(const std::vector<cv::DMatch>& m, const std::vector<cv::KeyPoint>& k1, const std::vector<cv::KeyPoint>& k2,
            std::vector<cv::Point2f>& p1, std::vector<cv::Point2f>& p2) {
  p1.clear();
  p2.clear();
  for (const auto& d : m) {
    p1.push_back(k1[size_t(d.queryIdx)].pt);
    p2.push_back(k2[size_t(d.trainIdx)].pt);
  }
}

}   // namespace

int AlignToReference(uint8_t* frame, const uint8_t* reference, int width, int height) {
  try {
    UseOpenClOnThisThread();
    const cv::Mat f = MatFromPixels(frame, width, height);
    const cv::Mat r = MatFromPixels(reference, width, height);
    if (f.empty() || r.empty()) return -1;
    RegistrationMatcher rm;
    std::vector<cv::KeyPoint> k1, k2;
    cv::Mat d1, d2;
    rm.detector->detectAndCompute(f, cv::noArray(), k1, d1);
    rm.detector->detectAndCompute(r, cv::noArray(), k2, d2);
    if (d1.empty() || d2.empty()) return -1;
    cv::BFMatcher matcher(cv::NORM_HAMMING, false);
    KnnList a, b;
    matcher.knnMatch(d1, d2, a, 2);
    matcher.knnMatch(d2, d1, b, 2);
    RatioTest(a);
    RatioTest(b);
    const std::vector<cv::DMatch> s = SymmetryTest(a, b);
    // The estimators need at least 8 pairs; below that the result could only be a guess.
    if (s.size() < 8) return -1;
    std::vector<cv::Point2f> p1, p2;
    Points(s, k1, k2, p1, p2);
    std::vector<uchar> inliers(s.size(), 0);
    const cv::Mat fundamental = cv::findFundamentalMat(p1, p2, inliers, cv::FM_RANSAC, rm.distance, rm.confidence);
    if (fundamental.empty()) return -1;
    std::vector<cv::DMatch> m;
    for (size_t i = 0; i < s.size(); ++i)
      if (inliers[i] != 0) m.push_back(s[i]);
    if (m.size() < 4) return -1;
    Points(m, k1, k2, p1, p2);
    const cv::Mat h = cv::findHomography(p1, p2, cv::RANSAC, 1.0);
    if (h.empty()) return -1;
    cv::Mat result;
    cv::warpPerspective(f, result, h, cv::Size(width, height), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
    MatToPixels(result, frame);
    return 0;
  } catch (const cv::Exception&) {
    return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}
