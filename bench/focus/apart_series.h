// Focus series made on their own terms, to check the fusion methods against scenes and a lens unlike
// those the engine was tuned on: a scene of cells and round objects, each with a texture of its own
// (1/f fractal noise, lines of printed text, checkers, bars and gratings, smooth gradients), a depth
// map of tilted planes, terraces and domes, and frames in which every pixel is the scene seen through
// a disc (a defocused aperture) whose radius grows linearly with the distance from focus. Sensor noise
// is read noise plus shot noise that grows with the signal; frames may move by a few pixels against
// the first; sizes are any, odd ones as well.
#pragma once

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

namespace focus_apart {

enum Relief : int { kPlane = 0, kTerraces = 1, kDomesOnPlane = 2, kDomesOnTerraces = 3 };

struct Conditions {
  unsigned seed = 1;
  int width = 601, height = 433, frames = 7;
  double radius_per_frame = 1.5;   // radius of the defocus disc one focus step away, pixels
  double read_noise = 0;           // grey steps
  double shot_gain = 0;            // variance added per grey step of signal
  double shift = 0;                // largest move of a frame against the first, pixels
  bool grey = false;
  int relief = kPlane;
  int cells = 4, domes = 0;
};

struct Made {
  cv::Mat scene;                    // 8-bit BGR, the whole scene in focus
  cv::Mat depth;                    // CV_32F, the frame each pixel is sharp in (may lie a little outside)
  std::vector<cv::Mat> frames;      // 8-bit BGR
  std::vector<cv::Point2d> moves;   // each frame's move against the first, pixels
};

inline const char* ReliefName(int r) {
  static const char* names[] = {"plane", "terraces", "domes+plane", "domes+terraces"};
  return names[r & 3];
}

// The conditions of series `seed` (its own sequence of draws, not shared with any other generator);
// the longer side lies between min_side and max_side.
inline Conditions Draw(unsigned seed, int min_side = 600, int max_side = 2000) {
  std::mt19937_64 gen(0x9e3779b97f4a7c15ull * (seed + 101));
  const auto real = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(gen); };
  const auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(gen); };   // [a, b]
  Conditions c;
  c.seed = seed;
  const int longer = pick(min_side, max_side);
  const int shorter = std::max(min_side / 2, int(std::lround(longer * real(0.6, 1.0))));
  const bool tall = pick(0, 3) == 0;
  c.width = tall ? shorter : longer, c.height = tall ? longer : shorter;
  if (pick(0, 2) == 0) c.width |= 1, c.height |= 1;   // odd on both sides for a third of the series
  c.frames = pick(0, 3) == 0 ? 5 : pick(5, 20);
  c.radius_per_frame = real(0.7, 3.0);
  if (pick(0, 3) != 0) c.read_noise = real(0.0, 6.0), c.shot_gain = real(0.0, 0.05);
  const int move = pick(0, 2);
  c.shift = move == 0 ? 0 : move == 1 ? real(0.1, 0.7) : real(0.7, 3.0);
  c.grey = pick(0, 2) == 0;
  c.relief = pick(0, 3);
  c.cells = pick(2, 8);
  c.domes = c.relief >= kDomesOnPlane ? pick(1, 5) : 0;
  return c;
}

namespace detail {

// 1/f^beta noise by shaping the spectrum of white noise, scaled to mean 0.5 and deviation 0.18.
inline cv::Mat Fractal(int w, int h, double beta, cv::RNG& rng) {
  const int fw = cv::getOptimalDFTSize(w), fh = cv::getOptimalDFTSize(h);
  cv::Mat white(fh, fw, CV_32F);
  rng.fill(white, cv::RNG::NORMAL, 0, 1);
  cv::Mat spectrum;
  cv::dft(white, spectrum, cv::DFT_COMPLEX_OUTPUT);
  for (int y = 0; y < fh; ++y) {
    const double fy = double(std::min(y, fh - y)) / fh;
    auto* row = spectrum.ptr<cv::Vec2f>(y);
    for (int x = 0; x < fw; ++x) {
      const double fx = double(std::min(x, fw - x)) / fw, f = std::hypot(fx, fy);
      const float g = f > 0 ? float(std::pow(f, -beta)) : 0.f;
      row[x] *= g;
    }
  }
  cv::Mat out;
  cv::idft(spectrum, out, cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
  out = out(cv::Rect(0, 0, w, h)).clone();
  cv::Scalar mean, dev;
  cv::meanStdDev(out, mean, dev);
  out = (out - mean[0]) * (0.18 / std::max(dev[0], 1e-9)) + 0.5;
  return out;
}

// Lines of printed text, dark on light, in random faces and sizes.
inline cv::Mat Text(int w, int h, cv::RNG& rng) {
  cv::Mat m(h, w, CV_8U, cv::Scalar(235));
  static const int faces[] = {cv::FONT_HERSHEY_SIMPLEX, cv::FONT_HERSHEY_PLAIN,   cv::FONT_HERSHEY_DUPLEX,
                              cv::FONT_HERSHEY_COMPLEX, cv::FONT_HERSHEY_TRIPLEX, cv::FONT_HERSHEY_SCRIPT_SIMPLEX};
  int y = 4;
  while (y < h) {
    const double scale = rng.uniform(0.35, 1.6);
    const int face = faces[rng.uniform(0, 6)], thick = rng.uniform(1, 3);
    int base = 0;
    const cv::Size sz = cv::getTextSize("Mg", face, scale, thick, &base);
    y += sz.height + base + rng.uniform(1, 6);
    int x = rng.uniform(-20, 10);
    while (x < w) {
      std::string word;
      for (int n = rng.uniform(1, 10); n > 0; --n)
        word += char(rng.uniform(0, 3) ? 'a' + rng.uniform(0, 26) : 'A' + rng.uniform(0, 26));
      cv::putText(m, word, cv::Point(x, y), face, scale, cv::Scalar(rng.uniform(10, 90)), thick, cv::LINE_AA);
      x += cv::getTextSize(word, face, scale, thick, &base).width + rng.uniform(4, 16);
    }
  }
  cv::Mat f;
  m.convertTo(f, CV_32F, 1.0 / 255);
  return f;
}

// Checkers, bars or a sine grating at a random period and angle.
inline cv::Mat Pattern(int w, int h, int kind, cv::RNG& rng) {
  const double period = rng.uniform(3.0, 40.0), angle = rng.uniform(0.0, CV_PI), duty = rng.uniform(0.2, 0.8);
  const double ca = std::cos(angle), sa = std::sin(angle);
  cv::Mat m(h, w, CV_32F);
  for (int y = 0; y < h; ++y) {
    float* r = m.ptr<float>(y);
    for (int x = 0; x < w; ++x) {
      const double u = (x * ca + y * sa) / period, v = (-x * sa + y * ca) / period;
      if (kind == 0)
        r[x] = float((int(std::floor(u)) + int(std::floor(v))) & 1);
      else if (kind == 1)
        r[x] = u - std::floor(u) < duty ? 1.f : 0.f;
      else
        r[x] = float(0.5 + 0.5 * std::sin(2 * CV_PI * u));
    }
  }
  return m;
}

// A smooth field: a linear ramp plus a radial one around a random centre.
inline cv::Mat Gradient(int w, int h, cv::RNG& rng) {
  const double gx = rng.uniform(-1.0, 1.0), gy = rng.uniform(-1.0, 1.0), cx = rng.uniform(0, w), cy = rng.uniform(0, h);
  const double rr = rng.uniform(0.3, 1.2) * std::max(w, h), wr = rng.uniform(0.0, 1.0);
  cv::Mat m(h, w, CV_32F);
  for (int y = 0; y < h; ++y) {
    float* r = m.ptr<float>(y);
    for (int x = 0; x < w; ++x) {
      const double lin = 0.5 + 0.5 * (gx * (x - w / 2.0) / w + gy * (y - h / 2.0) / h);
      const double rad = std::min(1.0, std::hypot(x - cx, y - cy) / rr);
      r[x] = float((1 - wr) * lin + wr * rad);
    }
  }
  return m;
}

// The weights of an anti-aliased disc of radius r (the share of each pixel inside it), summing to 1.
inline cv::Mat Disc(double r) {
  const int k = int(std::ceil(r + 0.5));
  cv::Mat d(2 * k + 1, 2 * k + 1, CV_32F, cv::Scalar(0));
  constexpr int kSub = 6;
  for (int y = -k; y <= k; ++y)
    for (int x = -k; x <= k; ++x) {
      int in = 0;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          const double px = x - 0.5 + (sx + 0.5) / kSub, py = y - 0.5 + (sy + 0.5) / kSub;
          in += px * px + py * py <= r * r;
        }
      d.at<float>(y + k, x + k) = float(in);
    }
  if (cv::sum(d)[0] <= 0) d.at<float>(k, k) = 1;
  return d / cv::sum(d)[0];
}

}   // namespace detail

inline Made Make(const Conditions& c) {
  const int w = c.width, h = c.height;
  cv::RNG rng(0xC0FFEEull + 7919ull * c.seed);
  Made out;
  // Depth: a tilted plane over the range of frames (reaching a little past both ends), optionally cut
  // into terraces, with domes standing nearer in front of it.
  const double last = c.frames - 1;
  const double angle = rng.uniform(0.0, 2 * CV_PI), lo = rng.uniform(-0.4, 0.2), hi = last + rng.uniform(-0.2, 0.4);
  const int terraces = rng.uniform(3, 9);
  out.depth.create(h, w, CV_32F);
  for (int y = 0; y < h; ++y) {
    float* z = out.depth.ptr<float>(y);
    for (int x = 0; x < w; ++x) {
      // Position along the tilt, 0 to 1 over the image.
      const double u = ((x - w / 2.0) / w * std::cos(angle) + (y - h / 2.0) / h * std::sin(angle)) / 1.42 + 0.5;
      double t = std::clamp(u, 0.0, 1.0);
      if (c.relief == kTerraces || c.relief == kDomesOnTerraces) t = (std::floor(t * terraces) + 0.5) / terraces;
      z[x] = float(lo + (hi - lo) * t);
    }
  }
  // Region labels: Voronoi cells of the background, then each dome as a region of its own.
  std::vector<cv::Point2d> sites;
  for (int i = 0; i < c.cells; ++i) sites.emplace_back(rng.uniform(0.0, double(w)), rng.uniform(0.0, double(h)));
  cv::Mat label(h, w, CV_16S);
  for (int y = 0; y < h; ++y) {
    auto* l = label.ptr<int16_t>(y);
    for (int x = 0; x < w; ++x) {
      double best = 1e300;
      for (int i = 0; i < c.cells; ++i) {
        const double d = std::hypot(x - sites[size_t(i)].x, y - sites[size_t(i)].y);
        if (d < best) best = d, l[x] = int16_t(i);
      }
    }
  }
  for (int i = 0; i < c.domes; ++i) {
    const double r = rng.uniform(0.06, 0.28) * std::min(w, h), cx = rng.uniform(0.0, double(w)),
                 cy = rng.uniform(0.0, double(h));
    const double top = rng.uniform(-0.2, last * 0.8), rise = rng.uniform(0.5, std::max(1.0, last * 0.5));
    for (int y = std::max(0, int(cy - r)); y < std::min(h, int(cy + r) + 1); ++y) {
      float* z = out.depth.ptr<float>(y);
      auto* l = label.ptr<int16_t>(y);
      for (int x = std::max(0, int(cx - r)); x < std::min(w, int(cx + r) + 1); ++x) {
        const double q = std::hypot(x - cx, y - cy) / r;
        if (q > 1) continue;
        const float dz = float(top + rise * (1 - std::sqrt(1 - q * q)));
        if (dz < z[x]) z[x] = dz, l[x] = int16_t(c.cells + i);
      }
    }
  }
  // Textures, one per region, each between two colours of its own.
  const int regions = c.cells + c.domes;
  cv::Mat scene(h, w, CV_32FC3, cv::Scalar(0, 0, 0));
  std::vector<cv::Mat> fractals = {detail::Fractal(w, h, rng.uniform(0.7, 1.1), rng),
                                   detail::Fractal(w, h, rng.uniform(1.1, 1.7), rng)};
  cv::Mat text = detail::Text(w, h, rng);
  for (int r = 0; r < regions; ++r) {
    const int kind = rng.uniform(0, 7);   // 0, 1 fractal; 2 text; 3 checkers, 4 bars, 5 grating; 6 gradient
    cv::Mat t = kind < 2    ? fractals[size_t(kind)]
                : kind == 2 ? text
                : kind < 6  ? detail::Pattern(w, h, kind - 3, rng)
                            : detail::Gradient(w, h, rng);
    const double mid = rng.uniform(60.0, 190.0), span = rng.uniform(25.0, 200.0);
    cv::Vec3f c0, c1;
    for (int k = 0; k < 3; ++k) {
      const double tint = c.grey ? 0 : rng.uniform(-40.0, 40.0);
      c0[k] = float(mid - span / 2 + tint), c1[k] = float(mid + span / 2 + tint * rng.uniform(-1.0, 1.0));
    }
    cv::Mat mask = label == r;
    for (int y = 0; y < h; ++y) {
      const uint8_t* m = mask.ptr<uint8_t>(y);
      const float* tv = t.ptr<float>(y);
      auto* s = scene.ptr<cv::Vec3f>(y);
      for (int x = 0; x < w; ++x)
        if (m[x]) s[x] = c0 + (c1 - c0) * tv[x];
    }
  }
  scene.convertTo(out.scene, CV_8UC3);   // rounds and clamps: the scene is what an ideal camera gives
  cv::Mat scene_f;
  out.scene.convertTo(scene_f, CV_32FC3);
  // The scene through discs of a ladder of radii (fine steps while small, then 1.2 times each), and
  // each frame's pixel between the two rungs around its own radius.
  double most = 0;
  for (int y = 0; y < h; ++y) {
    const float* z = out.depth.ptr<float>(y);
    for (int x = 0; x < w; ++x) most = std::max({most, std::fabs(double(z[x])), std::fabs(last - z[x])});
  }
  most *= c.radius_per_frame;
  std::vector<double> rung = {0};
  while (rung.back() < most) rung.push_back(rung.back() < 1.5 ? rung.back() + 0.25 : rung.back() * 1.2);
  std::vector<cv::Mat> seen(rung.size());
  for (size_t j = 0; j < rung.size(); ++j) {
    if (j == 0) {
      seen[0] = scene_f;
    } else {
      cv::filter2D(scene_f, seen[j], CV_32F, detail::Disc(rung[j]), cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);
    }
  }
  double mx = 0, my = 0;
  for (int i = 0; i < c.frames; ++i) {
    cv::Mat f(h, w, CV_32FC3);
    for (int y = 0; y < h; ++y) {
      const float* z = out.depth.ptr<float>(y);
      auto* o = f.ptr<cv::Vec3f>(y);
      for (int x = 0; x < w; ++x) {
        const double r = c.radius_per_frame * std::fabs(i - z[x]);
        const size_t j = size_t(std::upper_bound(rung.begin(), rung.end(), r) - rung.begin()) - 1;
        if (j + 1 >= rung.size()) {
          o[x] = seen[j].at<cv::Vec3f>(y, x);
        } else {
          const float t = float((r - rung[j]) / (rung[j + 1] - rung[j]));
          o[x] = seen[j].at<cv::Vec3f>(y, x) * (1 - t) + seen[j + 1].at<cv::Vec3f>(y, x) * t;
        }
      }
    }
    if (c.shift > 0 && i > 0) {
      // A hand-held drift: each frame moves from the one before by a random step, kept within `shift`.
      mx = std::clamp(mx + rng.uniform(-c.shift, c.shift) * 0.6, -c.shift, c.shift);
      my = std::clamp(my + rng.uniform(-c.shift, c.shift) * 0.6, -c.shift, c.shift);
      const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, mx, 0, 1, my);
      cv::Mat moved;
      cv::warpAffine(f, moved, m, f.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT_101);
      f = moved;
    }
    out.moves.emplace_back(mx, my);
    if (c.read_noise > 0 || c.shot_gain > 0) {
      cv::Mat unit(h, w, c.grey ? CV_32F : CV_32FC3);
      rng.fill(unit, cv::RNG::NORMAL, 0, 1);
      for (int y = 0; y < h; ++y) {
        auto* o = f.ptr<cv::Vec3f>(y);
        for (int x = 0; x < w; ++x) {
          for (int k = 0; k < 3; ++k) {
            const float n = c.grey ? unit.ptr<float>(y)[x] : unit.ptr<cv::Vec3f>(y)[x][k];
            const float v = c.grey ? (o[x][0] + o[x][1] + o[x][2]) / 3 : o[x][k];
            o[x][k] += n * float(std::sqrt(c.read_noise * c.read_noise + c.shot_gain * std::max(0.f, v)));
          }
        }
      }
    }
    cv::Mat f8;
    f.convertTo(f8, CV_8UC3);
    out.frames.push_back(f8);
  }
  return out;
}

}   // namespace focus_apart
