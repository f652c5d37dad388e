// Registration of one frame onto a reference and the choice of a reference frame, as the frequency-
// domain method needs them: features, a two-way ratio and symmetry test, a fundamental-matrix RANSAC
// to drop outliers, then a homography and a perspective warp of the frame in place.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "app/focus/engine/edf_engine.h"

namespace {

cv::Mat Wrap(const uint8_t* pixels, int32_t width, int32_t height) {
  return cv::Mat(height, width, CV_8UC3, const_cast<uint8_t*>(pixels), dib_stride(width, 24));
}

std::vector<cv::DMatch> RatioTest(const std::vector<std::vector<cv::DMatch>>& knn) {
  std::vector<cv::DMatch> kept;
  for (const auto& m : knn)
    if (m.size() >= 2 && m[0].distance < 0.65f * m[1].distance) kept.push_back(m[0]);
  return kept;
}

}   // namespace

namespace edf {

bool AlignToReference(const uint8_t* reference, uint8_t* frame, int32_t width, int32_t height) {
  const size_t bytes = dib_stride(width, 24) * size_t(height);
  if (std::memcmp(reference, frame, bytes) == 0) return true;
  try {
    cv::Mat ref = Wrap(reference, width, height), img = Wrap(frame, width, height);
    cv::Mat ref_grey, img_grey;
    cv::cvtColor(ref, ref_grey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(img, img_grey, cv::COLOR_BGR2GRAY);
    // Features are found on copies of at most about 1000 pixels a side; the homography is scaled back.
    double f = 1.0;
    while (std::max(ref_grey.cols, ref_grey.rows) * f > 1100) f *= 0.5;
    if (f < 1.0) {
      cv::resize(ref_grey, ref_grey, cv::Size(), f, f, cv::INTER_AREA);
      cv::resize(img_grey, img_grey, cv::Size(), f, f, cv::INTER_AREA);
    }
    auto akaze = cv::AKAZE::create(cv::AKAZE::DESCRIPTOR_MLDB, 0, 3, 0.0003f);
    std::vector<cv::KeyPoint> kr, ki;
    cv::Mat dr, di;
    akaze->detectAndCompute(ref_grey, cv::noArray(), kr, dr);
    akaze->detectAndCompute(img_grey, cv::noArray(), ki, di);
    if (kr.size() < 8 || ki.size() < 8) return false;
    cv::BFMatcher matcher(cv::NORM_HAMMING);
    std::vector<std::vector<cv::DMatch>> knn_ir, knn_ri;
    matcher.knnMatch(di, dr, knn_ir, 2);
    matcher.knnMatch(dr, di, knn_ri, 2);
    const auto ir = RatioTest(knn_ir), ri = RatioTest(knn_ri);
    std::vector<int> back(kr.size(), -1);
    for (const auto& b : ri) back[size_t(b.queryIdx)] = b.trainIdx;
    std::vector<cv::Point2f> pi, pr;
    for (const auto& a : ir) {
      if (back[size_t(a.trainIdx)] != a.queryIdx) continue;
      pi.push_back(ki[size_t(a.queryIdx)].pt);
      pr.push_back(kr[size_t(a.trainIdx)].pt);
    }
    if (pi.size() < 4) return false;
    // Frames that already lie on the reference need no warp (and would make the estimates degenerate).
    std::vector<double> moved;
    for (size_t i = 0; i < pi.size(); ++i) moved.push_back(cv::norm(pi[i] - pr[i]));
    std::nth_element(moved.begin(), moved.begin() + moved.size() / 2, moved.end());
    if (moved[moved.size() / 2] < 0.5 * f) return true;
    std::vector<uchar> inliers;
    cv::Mat F = cv::findFundamentalMat(pi, pr, inliers, cv::FM_RANSAC, 3.0, 0.99);
    std::vector<cv::Point2f> gi, gr;
    if (F.empty()) {
      gi = pi, gr = pr;   // a pure shift or scale leaves no epipolar geometry to test against
    } else {
      for (size_t i = 0; i < inliers.size(); ++i)
        if (inliers[i]) gi.push_back(pi[i]), gr.push_back(pr[i]);
    }
    if (gi.size() < 8) return false;
    cv::Mat H = cv::findHomography(gi, gr, cv::RANSAC, 3.0);
    if (H.empty()) return false;
    if (f < 1.0) {
      const cv::Mat S = (cv::Mat_<double>(3, 3) << f, 0, 0, 0, f, 0, 0, 0, 1);
      H = S.inv() * H * S;
    }
    cv::Mat warped;
    cv::warpPerspective(img, warped, H, img.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    warped.copyTo(img);
    return true;
  } catch (const cv::Exception&) {
    return false;
  }
}

int FindReferenceFrameFromEntropies(const double* entropies, int count) {
  if (count < 1) return -1;
  double mean = 0;
  for (int i = 0; i < count; ++i) mean += entropies[i];
  mean /= count;
  int best = 0;
  for (int i = 1; i < count; ++i)
    if (std::abs(entropies[i] - mean) < std::abs(entropies[best] - mean)) best = i;
  return best;
}

int FindReferenceFrame(const uint8_t* const* frames, int32_t count, int32_t width, int32_t height) {
  if (count < 1 || width < 1 || height < 1) return -1;
  std::vector<double> entropy(static_cast<size_t>(count));
  try {
    for (int32_t i = 0; i < count; ++i) {
      cv::Mat grey;
      cv::cvtColor(Wrap(frames[i], width, height), grey, cv::COLOR_BGR2GRAY);
      int hist[256] = {};
      for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x) ++hist[grey.at<uint8_t>(y, x)];
      double e = 0;
      const double n = double(grey.total());
      for (int v : hist)
        if (v) e -= v / n * std::log2(v / n);
      entropy[size_t(i)] = e;
    }
  } catch (const cv::Exception&) {
    return -1;
  }
  return FindReferenceFrameFromEntropies(entropy.data(), count);
}

}   // namespace edf
