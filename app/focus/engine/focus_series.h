// A synthetic focus series with a known true scene and depth map, for the focus-stacking tests and
// benchmark: a textured colour scene seen at a depth that varies over the picture (a tilted plane, or
// flat steps at several depths beside slopes of several steepnesses), and one frame per focus position
// in which each pixel is the scene blurred by its distance from that position. The fused result of a
// series can then be scored against the scene it came from: PSNR over the three channels and the mean
// structural similarity (SSIM) of the channels, measures that a blurred and an over-sharpened result
// lose alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace focus_series {

enum class Relief {
  kTiltedPlane,      // depth runs linearly from the first to the last frame along the diagonal
  kStepsAndSlopes,   // a gentle slope behind flat blocks at three depths, a disc, and a steep ramp
};

struct Options {
  int width = 640, height = 480, frames = 8;
  Relief relief = Relief::kStepsAndSlopes;
  double blur_per_frame = 1.2;   // Gaussian sigma in pixels for each frame of distance from the focus
  double noise = 0;              // standard deviation of the sensor noise added to every frame, grey steps
  unsigned seed = 12345;
};

struct Series {
  cv::Mat scene;                 // CV_8UC3, the sharp true scene (BGR)
  cv::Mat depth;                 // CV_32F, the focus position of each pixel in frames (0 .. frames - 1)
  std::vector<cv::Mat> frames;   // CV_8UC3, continuous BGR rows
};

// Texture of several scales (large blobs, medium patches, fine grain) with hard-edged bars and
// rectangles, lightly low-passed so that the sharp scene has no detail beyond what a lens passes.
inline cv::Mat MakeScene(int w, int h, unsigned seed) {
  cv::RNG rng(seed);
  cv::Mat scene(h, w, CV_32FC3, cv::Scalar::all(0));
  const struct {
    int divisor;
    double weight;
    int interpolation;
  } layers[] = {{32, 0.35, cv::INTER_CUBIC}, {6, 0.3, cv::INTER_CUBIC}, {1, 0.2, cv::INTER_NEAREST}};
  for (const auto& l : layers) {
    cv::Mat small(std::max(2, h / l.divisor), std::max(2, w / l.divisor), CV_32FC3), big;
    rng.fill(small, cv::RNG::UNIFORM, 0, 255);
    cv::resize(small, big, scene.size(), 0, 0, l.interpolation);
    cv::scaleAdd(big, l.weight, scene, scene);
  }
  // Edges: bars and rectangles of one colour each, drawn at half strength so the texture stays under them.
  cv::Mat shapes = scene.clone();
  const int count = std::max(8, w * h / 20000);
  for (int i = 0; i < count; ++i) {
    const int x = rng.uniform(0, w), y = rng.uniform(0, h);
    const int sw = rng.uniform(1, std::max(2, w / 12)), sh = rng.uniform(1, std::max(2, h / 12));
    // One draw after the other: the order a call's arguments run in is the compiler's, and the scene
    // must be the same under every compiler (these are the draws in the order the recorded results took).
    const int c2 = rng.uniform(0, 255), c1 = rng.uniform(0, 255), c0 = rng.uniform(0, 255);
    const cv::Scalar c(c0, c1, c2);
    cv::rectangle(shapes, cv::Rect(x, y, sw, sh), c, cv::FILLED);
  }
  // The mean of the two, its contrast raised by 1.4 about the middle grey to fill the range again.
  cv::addWeighted(scene, 0.7, shapes, 0.7, 127.5 * (1 - 1.4), scene);
  cv::GaussianBlur(scene, scene, cv::Size(3, 3), 0.7);
  cv::Mat out;
  scene.convertTo(out, CV_8UC3);
  return out;
}

// Focus position of every pixel, in frames.
inline cv::Mat MakeDepth(int w, int h, int frames, Relief relief) {
  const float last = float(frames - 1);
  cv::Mat depth(h, w, CV_32F);
  for (int y = 0; y < h; ++y) {
    float* d = depth.ptr<float>(y);
    const float v = (float(y) + 0.5f) / float(h);
    for (int x = 0; x < w; ++x) {
      const float u = (float(x) + 0.5f) / float(w);
      if (relief == Relief::kTiltedPlane) {
        d[x] = last * (u + v) / 2;
        continue;
      }
      float z = last * (0.15f + 0.7f * u);                                             // the slope behind everything
      if (u > 0.06f && u < 0.34f && v > 0.08f && v < 0.42f) z = 0;                     // near block
      if (u > 0.56f && u < 0.92f && v > 0.1f && v < 0.38f) z = last;                   // far block
      if (u > 0.4f && u < 0.52f && v > 0.05f && v < 0.55f) z = std::round(last / 3);   // pillar
      const float du = u - 0.27f, dv = (v - 0.72f) * float(h) / float(w);
      if (du * du + dv * dv < 0.018f) z = std::round(last * 2 / 3);   // disc
      if (u > 0.6f && u < 0.95f && v > 0.55f && v < 0.92f)
        z = last * std::clamp((0.92f - v) / 0.37f, 0.0f, 1.0f);   // steep ramp, the whole range over a third
      d[x] = z;
    }
  }
  return depth;
}

inline Series Make(const Options& o) {
  Series s;
  s.scene = MakeScene(o.width, o.height, o.seed);
  s.depth = MakeDepth(o.width, o.height, o.frames, o.relief);
  // The scene blurred at distances 0, 1/2, 1, ... frames; a pixel at a distance between two of them
  // takes the linear mix of the two.
  constexpr int kSteps = 2;
  const int levels = (o.frames - 1) * kSteps + 2;
  std::vector<cv::Mat> blurred(static_cast<size_t>(levels));
  cv::Mat scene_f;
  s.scene.convertTo(scene_f, CV_32FC3);
  for (int l = 0; l < levels; ++l) {
    const double sigma = o.blur_per_frame * l / kSteps;
    if (sigma < 0.05)
      blurred[size_t(l)] = scene_f;
    else
      cv::GaussianBlur(scene_f, blurred[size_t(l)], cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT_101);
  }
  cv::RNG rng(o.seed + 1);
  for (int i = 0; i < o.frames; ++i) {
    cv::Mat f(o.height, o.width, CV_32FC3);
    for (int y = 0; y < o.height; ++y) {
      const float* d = s.depth.ptr<float>(y);
      auto* out = f.ptr<cv::Vec3f>(y);
      for (int x = 0; x < o.width; ++x) {
        const float at = std::fabs(float(i) - d[x]) * kSteps;
        const int l = std::min(int(at), levels - 2);
        const float t = std::min(at - float(l), 1.0f);
        const cv::Vec3f a = blurred[size_t(l)].at<cv::Vec3f>(y, x), b = blurred[size_t(l) + 1].at<cv::Vec3f>(y, x);
        out[x] = a * (1 - t) + b * t;
      }
    }
    if (o.noise > 0) {
      cv::Mat n(f.size(), CV_32FC3);
      rng.fill(n, cv::RNG::NORMAL, 0, o.noise);
      f += n;
    }
    cv::Mat f8;
    f.convertTo(f8, CV_8UC3);   // rounds and saturates
    s.frames.push_back(f8);
  }
  return s;
}

struct Fidelity {
  double psnr = 0, ssim = 0;
};

// The structural similarity of two 8-bit channels: local means, variances and covariance under a
// Gaussian window of 1.5 pixels, with the usual constants for a range of 255.
inline double Ssim(const cv::Mat& a8, const cv::Mat& b8) {
  constexpr double c1 = 6.5025, c2 = 58.5225;   // (0.01 x 255)^2, (0.03 x 255)^2
  cv::Mat a, b;
  a8.convertTo(a, CV_64F), b8.convertTo(b, CV_64F);
  const auto blur = [](const cv::Mat& m) {
    cv::Mat r;
    cv::GaussianBlur(m, r, cv::Size(11, 11), 1.5);
    return r;
  };
  const cv::Mat ma = blur(a), mb = blur(b);
  const cv::Mat ma2 = ma.mul(ma), mb2 = mb.mul(mb), mab = ma.mul(mb);
  const cv::Mat va = blur(a.mul(a)) - ma2, vb = blur(b.mul(b)) - mb2, cov = blur(a.mul(b)) - mab;
  cv::Mat num = (2 * mab + c1).mul(2 * cov + c2), den = (ma2 + mb2 + c1).mul(va + vb + c2), map;
  cv::divide(num, den, map);
  return cv::mean(map)[0];
}

// Scores a BGR image against the scene, without a margin of `border` pixels on every side.
inline Fidelity Score(const cv::Mat& img, const cv::Mat& scene, int border) {
  const cv::Rect inner(border, border, img.cols - 2 * border, img.rows - 2 * border);
  Fidelity f{cv::PSNR(img(inner), scene(inner)), 0};
  std::vector<cv::Mat> a, b;
  cv::split(img(inner), a), cv::split(scene(inner), b);
  for (int c = 0; c < 3; ++c) f.ssim += Ssim(a[size_t(c)], b[size_t(c)]) / 3;
  return f;
}

// The best score of any single frame: what fusion has to beat.
inline Fidelity BestInput(const Series& s, int border) {
  Fidelity best;
  for (const cv::Mat& f : s.frames) {
    const Fidelity m = Score(f, s.scene, border);
    if (m.psnr > best.psnr) best = m;
  }
  return best;
}

}   // namespace focus_series
