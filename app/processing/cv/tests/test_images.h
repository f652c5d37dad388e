// Small synthetic pictures shared by the processing tests.
#pragma once

#include <memory>
#include <opencv2/imgproc.hpp>

#include "app/image/core/dib.h"
#include "app/processing/cv/mat_bridge.h"

struct DibDeleter {
  void operator()(void* d) const { dib_free(d); }
};
using DibPtr = std::unique_ptr<PackedDib, DibDeleter>;

// A picture full of distinct shapes, so that feature finders have plenty to match.
inline cv::Mat TexturedPicture(int width, int height, unsigned seed) {
  cv::RNG rng(seed);
  cv::Mat noise(height / 4 + 1, width / 4 + 1, CV_8UC3);
  rng.fill(noise, cv::RNG::UNIFORM, 40, 200);
  cv::Mat picture;
  cv::resize(noise, picture, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
  for (int i = 0; i < width * height / 900; ++i) {
    // One draw after the other: the order a call's arguments run in is the compiler's, and the picture
    // must be the same under every compiler (these are the draws in the order the tests were set with).
    const int y = rng.uniform(0, height), x = rng.uniform(0, width);
    const cv::Point c(x, y);
    const int c2 = rng.uniform(0, 256), c1 = rng.uniform(0, 256), c0 = rng.uniform(0, 256);
    const cv::Scalar colour(c0, c1, c2);
    if (i % 3 == 0) {
      cv::circle(picture, c, rng.uniform(3, 18), colour, -1, cv::LINE_AA);
    } else if (i % 3 == 1) {
      const int dy = rng.uniform(4, 30), dx = rng.uniform(4, 30);
      cv::rectangle(picture, c, c + cv::Point(dx, dy), colour, -1);
    } else {
      const int dy = rng.uniform(-30, 30), dx = rng.uniform(-30, 30);
      cv::line(picture, c, c + cv::Point(dx, dy), colour, 2, cv::LINE_AA);
    }
  }
  return picture;
}

inline DibPtr DibOf(const cv::Mat& m) {
  return DibPtr(MatToDib(m, nullptr));
}
