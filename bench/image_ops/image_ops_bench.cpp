// The point and geometry operations on a 4096 x 4096 24-bit image, each beside the OpenCV call that
// does the same job, in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/image/core/dib.h"
#include "app/image/geometry/geometry.h"
#include "app/image/geometry/resample.h"
#include "app/image/point/point.h"

namespace {

constexpr int kSize = 4096;

// A picture with smooth gradients and some noise, made once.
const PackedDib* picture() {
  static PackedDib* dib = [] {
    PackedDib* d = dib_create(kSize, kSize, 24);
    uint32_t seed = 12345;
    for (int y = 0; y < kSize; ++y) {
      uint8_t* row = dib_row(d, y);
      for (int x = 0; x < kSize; ++x) {
        seed = seed * 1664525u + 1013904223u;
        row[3 * x] = static_cast<uint8_t>(x / 16 + (seed >> 28));
        row[3 * x + 1] = static_cast<uint8_t>(y / 16 + (seed >> 29));
        row[3 * x + 2] = static_cast<uint8_t>((x + y) / 32);
      }
    }
    return d;
  }();
  return dib;
}

cv::Mat view_of(PackedDib* dib) {
  return cv::Mat(dib->biHeight, dib->biWidth, CV_8UC3, dib_bits(dib), dib_stride(dib->biWidth, 24));
}

struct Copy {
  PackedDib* dib = dib_duplicate(picture());
  ~Copy() { dib_free(dib); }
};

cv::Mat lut_of(int (*fill)(int)) {
  cv::Mat lut(1, 256, CV_8U);
  for (int v = 0; v < 256; ++v) lut.at<uint8_t>(v) = static_cast<uint8_t>(fill(v));
  return lut;
}

uint8_t clamp(double v) {
  return static_cast<uint8_t>(std::min(255.0, std::max(0.0, v)));
}

// --- point operations, in place on one image ---

void BM_BrightnessContrast_Zv(benchmark::State& state) {
  Copy c;
  for (auto _ : state) pd_brightness_contrast(c.dib, 40, 30);
}
void BM_BrightnessContrast_Cv(benchmark::State& state) {
  Copy c;
  cv::Mat img = view_of(c.dib);
  for (auto _ : state) {
    const cv::Mat lut = lut_of([](int v) {
      const int b = std::min(255, static_cast<int>(v * 255 / (255.0 - 40)));
      return static_cast<int>(clamp(b + 30 * (b - 128) / 255));
    });
    cv::LUT(img, lut, img);
  }
}

void BM_Gamma_Zv(benchmark::State& state) {
  Copy c;
  for (auto _ : state) pd_gamma(c.dib, 1.1);
}
void BM_Gamma_Cv(benchmark::State& state) {
  Copy c;
  cv::Mat img = view_of(c.dib);
  for (auto _ : state) {
    const cv::Mat lut = lut_of([](int v) { return static_cast<int>(clamp(255.0 * std::pow(v / 255.0, 1.1) + 0.5)); });
    cv::LUT(img, lut, img);
  }
}

void BM_Invert_Zv(benchmark::State& state) {
  Copy c;
  for (auto _ : state) pd_invert(c.dib);
}
void BM_Invert_Cv(benchmark::State& state) {
  Copy c;
  cv::Mat img = view_of(c.dib);
  for (auto _ : state) cv::bitwise_not(img, img);
}
void BM_InvertLut_Cv(benchmark::State& state) {
  Copy c;
  cv::Mat img = view_of(c.dib);
  for (auto _ : state) cv::LUT(img, lut_of([](int v) { return 255 - v; }), img);
}

// --- operations that make a new image ---
// Both sides do the same job: a fresh source (made untimed), the operation into a new result, and the
// source released (timed, since replacing the image frees the old block); the result is released
// untimed.

template <typename Op>
void fresh_copies(benchmark::State& state, Op&& op) {
  for (auto _ : state) {
    state.PauseTiming();
    PackedDib* dib = dib_duplicate(picture());
    state.ResumeTiming();
    op(&dib);
    state.PauseTiming();
    dib_free(dib);
    state.ResumeTiming();
  }
}

template <typename Op>
void fresh_mats(benchmark::State& state, Op&& op) {
  for (auto _ : state) {
    state.PauseTiming();
    cv::Mat src = view_of(const_cast<PackedDib*>(picture())).clone();
    cv::Mat dst;
    state.ResumeTiming();
    op(src, dst);
    src.release();
    state.PauseTiming();
    dst.release();
    state.ResumeTiming();
  }
}

void BM_Grey_Zv(benchmark::State& state) {
  fresh_copies(state, [](PackedDib** d) { pd_gray(d); });
}
void BM_Grey_Cv(benchmark::State& state) {
  fresh_mats(state, [](const cv::Mat& s, cv::Mat& d) { cv::cvtColor(s, d, cv::COLOR_BGR2GRAY); });
}

void BM_Rotate90_Zv(benchmark::State& state) {
  fresh_copies(state, [](PackedDib** d) { pd_rotate_90(d); });
}
void BM_Rotate90_Cv(benchmark::State& state) {
  fresh_mats(state, [](const cv::Mat& s, cv::Mat& d) { cv::rotate(s, d, cv::ROTATE_90_CLOCKWISE); });
}

void BM_Rotate17Bilinear_Zv(benchmark::State& state) {
  fresh_copies(state, [](PackedDib** d) { pd_rotate(d, 17.0f, 0); });
}
void BM_Rotate17Bilinear_Cv(benchmark::State& state) {
  fresh_mats(state, [](const cv::Mat& s, cv::Mat& d) {
    int32_t w, h;
    pd_rotated_size(s.cols, s.rows, 17.0f, &w, &h);
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(s.cols / 2.0f, s.rows / 2.0f), -17.0, 1.0);
    m.at<double>(0, 2) += (w - s.cols) / 2.0;
    m.at<double>(1, 2) += (h - s.rows) / 2.0;
    cv::warpAffine(s, d, m, cv::Size(w, h), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
  });
}

void BM_Scale50_Zv(benchmark::State& state) {
  fresh_copies(state, [](PackedDib** d) { pd_scale(d, kSize / 2, kSize / 2, 1); });
}
void BM_Scale50_Cv(benchmark::State& state) {
  fresh_mats(state, [](const cv::Mat& s, cv::Mat& d) {
    cv::resize(s, d, cv::Size(kSize / 2, kSize / 2), 0, 0, cv::INTER_AREA);
  });
}

void BM_Scale150_Zv(benchmark::State& state) {
  fresh_copies(state, [](PackedDib** d) { pd_scale(d, kSize * 3 / 2, kSize * 3 / 2, 1); });
}
void BM_Scale150_Cv(benchmark::State& state) {
  fresh_mats(state, [](const cv::Mat& s, cv::Mat& d) {
    cv::resize(s, d, cv::Size(kSize * 3 / 2, kSize * 3 / 2), 0, 0, cv::INTER_CUBIC);
  });
}

}   // namespace

#define ZV_PAIR(name)                                                      \
  BENCHMARK(BM_##name##_Zv)->Unit(benchmark::kMillisecond)->UseRealTime(); \
  BENCHMARK(BM_##name##_Cv)->Unit(benchmark::kMillisecond)->UseRealTime()

ZV_PAIR(BrightnessContrast);
ZV_PAIR(Gamma);
ZV_PAIR(Invert);
BENCHMARK(BM_InvertLut_Cv)->Unit(benchmark::kMillisecond)->UseRealTime();
ZV_PAIR(Grey);
ZV_PAIR(Rotate90);
ZV_PAIR(Rotate17Bilinear);
ZV_PAIR(Scale50);
ZV_PAIR(Scale150);

BENCHMARK_MAIN();
