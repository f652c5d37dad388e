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
#include <random>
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

// ---------------------------------------------------------------------------------------------------
// Series drawn at random over a wide range of conditions, for checking a method beyond the few series
// above: any size, 5 to 20 frames, 0.5 to 2 px of blur a frame, a relief of random steps, slopes and
// bumps, a texture mixed from fine noise to smooth gradients, sensor noise, grey or colour, and small
// shifts of the frames against each other.

struct Drawn {
  int width = 640, height = 480, frames = 8;
  double blur_per_frame = 1.2;
  double noise = 0;
  bool grey = false;
  double shift = 0;         // largest shift of a frame from the first, pixels (random per frame)
  double texture[5] = {};   // weights of fine noise, 3 px, 10 px and 40 px grain, and gradients
  double edges = 0;         // strength of the hard-edged shapes
  int steps = 0, slopes = 0, bumps = 0;
  unsigned seed = 1;
};

// Draws the conditions of series `seed`; sizes lie between min_side and max_side on the longer side.
inline Drawn Draw(unsigned seed, int min_side = 480, int max_side = 1400) {
  std::mt19937 gen(seed);
  const auto real = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(gen); };
  const auto whole = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b - 1)(gen); };   // [a, b)
  Drawn d;
  d.seed = seed;
  const int longer = whole(min_side, max_side + 1);
  const int shorter = std::max(64, int(longer * real(0.55, 1.0)));
  const bool portrait = whole(0, 4) == 0;
  d.width = (portrait ? shorter : longer) & ~3;
  d.height = portrait ? longer : shorter;
  d.frames = whole(5, 21);
  d.blur_per_frame = real(0.5, 2.0);
  d.noise = whole(0, 3) == 0 ? 0 : real(0.0, 3.0);
  d.grey = whole(0, 3) == 0;
  d.shift = whole(0, 3) == 0 ? real(0.0, 1.0) : 0;
  double total = 0;
  for (double& t : d.texture) total += t = std::pow(real(0.0, 1.0), 2.0);
  for (double& t : d.texture) t /= total;
  d.edges = real(0.0, 1.0);
  d.steps = whole(0, 7);
  d.slopes = whole(1, 4);
  d.bumps = whole(0, 4);
  return d;
}

inline cv::Mat MakeDrawnScene(const Drawn& d) {
  cv::RNG rng(std::mt19937_64(d.seed * 3 + 1)());
  const int w = d.width, h = d.height, ch = d.grey ? 1 : 3;
  const int type = CV_32FC(ch);
  cv::Mat scene(h, w, type, cv::Scalar::all(0));
  const int divisors[4] = {1, 3, 10, 40};
  for (int l = 0; l < 4; ++l) {
    if (d.texture[l] < 1e-3) continue;
    cv::Mat small(std::max(2, h / divisors[l]), std::max(2, w / divisors[l]), type), big;
    rng.fill(small, cv::RNG::NORMAL, 0, 1);
    cv::resize(small, big, scene.size(), 0, 0, l == 0 ? cv::INTER_NEAREST : cv::INTER_CUBIC);
    cv::Scalar mean, sd;
    cv::meanStdDev(big.reshape(1), mean, sd);
    cv::scaleAdd(big, 60 * std::sqrt(d.texture[l]) / std::max(sd[0], 1e-6), scene, scene);
  }
  if (d.texture[4] >= 1e-3) {
    // Smooth gradients: a few broad linear and radial ramps.
    for (int g = 0; g < 3; ++g) {
      const double a = rng.uniform(0.0, 6.2832), cx = rng.uniform(0, w), cy = rng.uniform(0, h);
      const bool radial = rng.uniform(0, 2) == 0;
      cv::Scalar amp;
      for (int c = 0; c < ch; ++c) amp[c] = rng.uniform(-1.0, 1.0) * 120 * d.texture[4];
      for (int y = 0; y < h; ++y) {
        float* row = scene.ptr<float>(y);
        for (int x = 0; x < w; ++x) {
          const double t = radial ? std::hypot(x - cx, y - cy) / std::max(w, h) - 0.5
                                  : ((x - w / 2.0) * std::cos(a) + (y - h / 2.0) * std::sin(a)) / std::max(w, h);
          for (int c = 0; c < ch; ++c) row[x * ch + c] += float(amp[c] * t);
        }
      }
    }
  }
  scene += cv::Scalar::all(127.5);
  const int count = int(d.edges * std::max(4, w * h / 15000));
  for (int i = 0; i < count; ++i) {
    const int x = rng.uniform(0, w), y = rng.uniform(0, h);
    const cv::Scalar c(rng.uniform(0, 255), rng.uniform(0, 255), rng.uniform(0, 255));
    if (rng.uniform(0, 3) == 0) {
      cv::circle(scene, {x, y}, rng.uniform(2, std::max(3, w / 20)), c, cv::FILLED, cv::LINE_AA);
    } else {
      cv::Mat patch = scene(cv::Rect(x, y, rng.uniform(1, std::max(2, w / 10)), rng.uniform(1, std::max(2, h / 10))) &
                            cv::Rect(0, 0, w, h));
      cv::addWeighted(patch, 0.5, cv::Mat(patch.size(), type, c), 0.5, 0, patch);
    }
  }
  // No detail beyond what a lens passes.
  cv::GaussianBlur(scene, scene, cv::Size(3, 3), 0.6);
  cv::Mat out8, out;
  scene.convertTo(out8, CV_8UC(ch));
  if (ch == 1)
    cv::cvtColor(out8, out, cv::COLOR_GRAY2BGR);
  else
    out = out8;
  return out;
}

inline cv::Mat MakeDrawnDepth(const Drawn& d) {
  cv::RNG rng(std::mt19937_64(d.seed * 3 + 2)());
  const int w = d.width, h = d.height;
  const float last = float(d.frames - 1);
  cv::Mat depth(h, w, CV_32F, cv::Scalar(0));
  // Slopes: the mean of a few random planes, stretched over most of the range.
  for (int s = 0; s < d.slopes; ++s) {
    const double a = rng.uniform(0.0, 6.2832), off = rng.uniform(0.2, 0.8), k = rng.uniform(0.3, 1.6);
    for (int y = 0; y < h; ++y) {
      float* r = depth.ptr<float>(y);
      for (int x = 0; x < w; ++x) {
        const double t = ((x - w / 2.0) * std::cos(a) + (y - h / 2.0) * std::sin(a)) / std::max(w, h);
        r[x] += float(std::clamp(off + k * t, 0.0, 1.0) / d.slopes);
      }
    }
  }
  // Bumps: smooth hills or hollows.
  for (int b = 0; b < d.bumps; ++b) {
    const double cx = rng.uniform(0, w), cy = rng.uniform(0, h), r0 = rng.uniform(0.05, 0.3) * std::max(w, h);
    const double amp = rng.uniform(-0.5, 0.5);
    for (int y = 0; y < h; ++y) {
      float* r = depth.ptr<float>(y);
      for (int x = 0; x < w; ++x) {
        const double q = (std::pow(x - cx, 2) + std::pow(y - cy, 2)) / (r0 * r0);
        r[x] += float(amp * std::exp(-q));
      }
    }
  }
  // Steps: flat rectangles and discs at random depths, in front of what is there.
  for (int s = 0; s < d.steps; ++s) {
    const float z = float(rng.uniform(0.0, 1.0));
    const int x = rng.uniform(0, w), y = rng.uniform(0, h);
    if (rng.uniform(0, 2) == 0) {
      const cv::Rect r =
          cv::Rect(x, y, rng.uniform(8, std::max(9, w / 3)), rng.uniform(8, std::max(9, h / 3))) & cv::Rect(0, 0, w, h);
      depth(r).setTo(z);
    } else {
      cv::circle(depth, {x, y}, rng.uniform(6, std::max(7, std::min(w, h) / 5)), z, cv::FILLED);
    }
  }
  cv::min(cv::max(depth, 0.0), 1.0, depth);
  depth *= last;
  return depth;
}

// A Gaussian blur of sigma pixels; wide ones are made on a reduced copy (what they leave is smooth).
inline cv::Mat WideBlur(const cv::Mat& src, double sigma) {
  cv::Mat out;
  if (sigma < 0.05) return src;
  const int k = sigma > 8 ? int(sigma / 4) : 1;
  if (k == 1) {
    cv::GaussianBlur(src, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT_101);
    return out;
  }
  cv::Mat small;
  cv::resize(src, small, cv::Size((src.cols + k - 1) / k, (src.rows + k - 1) / k), 0, 0, cv::INTER_AREA);
  const double rest = std::sqrt(std::max(sigma * sigma / double(k * k) - 0.25, 0.25));
  cv::GaussianBlur(small, small, cv::Size(0, 0), rest, rest, cv::BORDER_REFLECT_101);
  cv::resize(small, out, src.size(), 0, 0, cv::INTER_LINEAR);
  return out;
}

inline Series MakeDrawn(const Drawn& d) {
  Series s;
  s.scene = MakeDrawnScene(d);
  s.depth = MakeDrawnDepth(d);
  constexpr int kSteps = 2;
  const int levels = (d.frames - 1) * kSteps + 2;
  std::vector<cv::Mat> blurred(static_cast<size_t>(levels));
  cv::Mat scene_f;
  s.scene.convertTo(scene_f, CV_32FC3);
  for (int l = 0; l < levels; ++l) blurred[size_t(l)] = WideBlur(scene_f, d.blur_per_frame * l / kSteps);
  cv::RNG rng(std::mt19937_64(d.seed * 3 + 3)());
  for (int i = 0; i < d.frames; ++i) {
    const cv::Mat depth = s.depth;
    cv::Mat f(d.height, d.width, CV_32FC3);
    for (int y = 0; y < d.height; ++y) {
      const float* z = depth.ptr<float>(y);
      auto* out = f.ptr<cv::Vec3f>(y);
      for (int x = 0; x < d.width; ++x) {
        const float at = std::fabs(float(i) - z[x]) * kSteps;
        const int l = std::min(int(at), levels - 2);
        const float t = std::min(at - float(l), 1.0f);
        out[x] = blurred[size_t(l)].at<cv::Vec3f>(y, x) * (1 - t) + blurred[size_t(l) + 1].at<cv::Vec3f>(y, x) * t;
      }
    }
    if (d.shift > 0 && i > 0) {
      // The camera moved by a fraction of a pixel or so against the first frame.
      const double dx = rng.uniform(-d.shift, d.shift), dy = rng.uniform(-d.shift, d.shift);
      const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
      cv::Mat moved;
      cv::warpAffine(f, moved, m, f.size(), cv::INTER_CUBIC, cv::BORDER_REFLECT_101);
      f = moved;
    }
    if (d.noise > 0) {
      cv::Mat n(f.size(), d.grey ? CV_32F : CV_32FC3);
      rng.fill(n, cv::RNG::NORMAL, 0, d.noise);
      if (d.grey) cv::cvtColor(n, n, cv::COLOR_GRAY2BGR);
      f += n;
    }
    cv::Mat f8;
    f.convertTo(f8, CV_8UC3);
    s.frames.push_back(f8);
  }
  return s;
}

}   // namespace focus_series
