// Neighbourhood filters and equalisation on 4096 x 4096 images, each beside the OpenCV call that does
// the same job. The OpenCV matrices wrap the same padded rows, so both sides touch the same memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "app/image/core/dib.h"
#include "app/image/filters/enhance.h"
#include "app/image/filters/kernal.h"
#include "app/image/filters/morphology.h"

namespace {

constexpr int kSide = 4096;

// The filters here run on one thread; OpenCV is held to one as well so that the ratios compare code.
const bool kSingleThreaded = (cv::setNumThreads(1), true);

// A noisy picture with some structure, made once per depth.
PackedDib* source(int bits) {
  static PackedDib* images[2] = {};
  PackedDib*& d = images[bits == 24];
  if (d == nullptr) {
    d = dib_create(kSide, kSide, static_cast<uint16_t>(bits));
    std::mt19937 rng(1);
    const size_t stride = dib_stride(kSide, bits);
    uint8_t* p = dib_bits(d);
    for (int y = 0; y < kSide; ++y)
      for (size_t x = 0; x < stride; ++x)
        p[y * stride + x] = static_cast<uint8_t>(((x / 3 + y) & 0xff) / 2 + rng() % 64);
  }
  return d;
}

struct Work {
  PackedDib* dib;
  cv::Mat mat, out;
  explicit Work(int bits) : dib(dib_duplicate(source(bits))) {
    mat = cv::Mat(kSide, kSide, bits == 24 ? CV_8UC3 : CV_8UC1, dib_bits(dib), dib_stride(kSide, bits));
  }
  ~Work() { dib_free(dib); }
};

void report(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide);
}

void BM_Median(benchmark::State& state) {
  Work w(static_cast<int>(state.range(0)));
  for (auto _ : state) pd_rank_filter(w.dib, static_cast<int>(state.range(1)), 1, 50);
  report(state);
}
void BM_CvMedianBlur(benchmark::State& state) {
  Work w(static_cast<int>(state.range(0)));
  for (auto _ : state) cv::medianBlur(w.mat, w.out, static_cast<int>(state.range(1)));
  report(state);
}

void BM_Convolve5x5(benchmark::State& state) {
  Work w(static_cast<int>(state.range(0)));
  const KERNAL* k = pd_gauss_kernal(1);
  for (auto _ : state) pd_convolve_kernal(w.dib, k, 1, 10);
  report(state);
}
void BM_CvFilter2D5x5(benchmark::State& state) {
  Work w(static_cast<int>(state.range(0)));
  const KERNAL* k = pd_gauss_kernal(1);
  cv::Mat kernel(5, 5, CV_32F, cv::Scalar(0));
  for (int i = 0; i < k->count; ++i)
    kernel.at<float>(k->anchorY - k->points[i].y, k->anchorX + k->points[i].x) = k->weights[i] / 52.0f;
  for (auto _ : state) cv::filter2D(w.mat, w.out, -1, kernel);
  report(state);
}

void BM_Erode3x3(benchmark::State& state) {
  Work w(static_cast<int>(state.range(0)));
  const KERNAL* k = pd_find_builtin_kernal(u"Square 3x3");
  for (auto _ : state) pd_morphology_kernal(w.dib, static_cast<int>(state.range(0)), 0, k, 1);
  report(state);
}
void BM_CvErode3x3(benchmark::State& state) {
  Work w(static_cast<int>(state.range(0)));
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  for (auto _ : state) cv::erode(w.mat, w.out, element);
  report(state);
}

void BM_Equalize(benchmark::State& state) {
  Work w(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(dib_bits(w.dib), dib_bits(source(static_cast<int>(state.range(0)))),
                dib_stride(kSide, static_cast<int>(state.range(0))) * kSide);
    state.ResumeTiming();
    pd_equalize_linear(w.dib);
  }
  report(state);
}
// OpenCV equalises one channel; the 24-bit job is the luminance, its curve and the lookup of every
// channel through it.
void BM_CvEqualizeHist(benchmark::State& state) {
  Work w(static_cast<int>(state.range(0)));
  cv::Mat grey, lut(1, 256, CV_8U), ramp(1, 256, CV_8U);
  for (int i = 0; i < 256; ++i) ramp.at<uint8_t>(i) = static_cast<uint8_t>(i);
  for (auto _ : state) {
    if (state.range(0) == 8) {
      cv::equalizeHist(w.mat, w.out);
    } else {
      cv::cvtColor(w.mat, grey, cv::COLOR_BGR2GRAY);
      cv::equalizeHist(grey, w.out);
      cv::Mat curve;
      cv::equalizeHist(ramp, curve);   // stands in for the curve of the luminance histogram
      cv::LUT(w.mat, curve, lut);
    }
  }
  report(state);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int bits : {8, 24})
    for (int n : {3, 5}) b->Args({bits, n});
}
void depths(benchmark::internal::Benchmark* b) {
  for (int bits : {8, 24}) b->Args({bits});
}

}   // namespace

BENCHMARK(BM_Median)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvMedianBlur)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Convolve5x5)->Apply(depths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvFilter2D5x5)->Apply(depths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Erode3x3)->Apply(depths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvErode3x3)->Apply(depths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Equalize)->Apply(depths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvEqualizeHist)->Apply(depths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
