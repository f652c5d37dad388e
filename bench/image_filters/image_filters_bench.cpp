// Neighbourhood filters, the histogram and equalisation on 4096 x 4096 images, each beside the OpenCV
// call that does the same job. The OpenCV matrices wrap the same padded rows, so both sides touch the
// same memory. Run pinned for one-core figures: taskset -c 2 build/bench/image_filters_bench
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "app/image/core/dib.h"
#include "app/image/filters/enhance.h"
#include "app/image/filters/histogram.h"
#include "app/image/filters/kernal.h"
#include "app/image/filters/morphology.h"

namespace {

constexpr int kSide = 4096;

// The filters here run on one thread; OpenCV is held to one as well so that the ratios compare code.
const bool kSingleThreaded = (cv::setNumThreads(1), true);

// Blocks freed by one run are kept by the heap and reused by the next, on both sides, and each side
// runs once untimed: the work copies of the project's filters and OpenCV's outputs are then not fresh
// pages from the system, whose first touches cost more on a virtual machine than the filters timed.
const bool kReusedHeap = (mallopt(M_MMAP_MAX, 0), mallopt(M_TRIM_THRESHOLD, 1 << 30), true);

// ZV_CONVOLVE_VECTORS=256 (or 128) measures the narrower vector paths of the convolution loops.
const bool kVectors = (std::getenv("ZV_CONVOLVE_VECTORS") != nullptr &&
                           (pd_convolve_vector_limit(std::atoi(std::getenv("ZV_CONVOLVE_VECTORS"))), true),
                       true);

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
  pd_rank_filter(w.dib, static_cast<int>(state.range(1)), 1, 50);   // untimed warm-up
  for (auto _ : state) pd_rank_filter(w.dib, static_cast<int>(state.range(1)), 1, 50);
  report(state);
}
void BM_CvMedianBlur(benchmark::State& state) {
  Work w(static_cast<int>(state.range(0)));
  cv::medianBlur(w.mat, w.out, static_cast<int>(state.range(1)));   // untimed warm-up
  for (auto _ : state) cv::medianBlur(w.mat, w.out, static_cast<int>(state.range(1)));
  report(state);
}

// The Gauss kernels of sizes 3, 5 and 7 (range 1: size index 0..2), one pass at full strength.
void BM_ConvolveGauss(benchmark::State& state) {
  Work w(static_cast<int>(state.range(0)));
  const KERNAL* k = pd_gauss_kernal(static_cast<int>(state.range(1)));
  pd_convolve_kernal(w.dib, k, 1, 10);   // untimed warm-up
  for (auto _ : state) pd_convolve_kernal(w.dib, k, 1, 10);
  report(state);
}
// The same kernel as a general 2-D filter.
void BM_CvFilter2DGauss(benchmark::State& state) {
  Work w(static_cast<int>(state.range(0)));
  const KERNAL* k = pd_gauss_kernal(static_cast<int>(state.range(1)));
  int sum = 0;
  for (int i = 0; i < k->count; ++i) sum += k->weights[i];
  cv::Mat kernel(k->height, k->width, CV_32F, cv::Scalar(0));
  for (int i = 0; i < k->count; ++i)
    kernel.at<float>(k->anchorY - k->points[i].y, k->anchorX + k->points[i].x) =
        static_cast<float>(k->weights[i]) / static_cast<float>(sum);
  cv::filter2D(w.mat, w.out, -1, kernel);   // untimed warm-up
  for (auto _ : state) cv::filter2D(w.mat, w.out, -1, kernel);
  report(state);
}
// OpenCV's own Gaussian blur of the same size.
void BM_CvGaussianBlur(benchmark::State& state) {
  Work w(static_cast<int>(state.range(0)));
  const int n = 3 + 2 * static_cast<int>(state.range(1));
  cv::GaussianBlur(w.mat, w.out, cv::Size(n, n), 0);   // untimed warm-up
  for (auto _ : state) cv::GaussianBlur(w.mat, w.out, cv::Size(n, n), 0);
  report(state);
}

// Sobel magnitude, sqrt(gx^2 + gy^2) limited to 255 for each channel.
void BM_Sobel(benchmark::State& state) {
  Work w(static_cast<int>(state.range(0)));
  pd_edge_sobel(w.dib);   // untimed warm-up
  for (auto _ : state) pd_edge_sobel(w.dib);
  report(state);
}
void BM_CvSobelMagnitude(benchmark::State& state) {
  Work w(static_cast<int>(state.range(0)));
  cv::Mat gx, gy, fx, fy, mag;
  auto run = [&] {
    cv::Sobel(w.mat, gx, CV_16S, 1, 0);
    cv::Sobel(w.mat, gy, CV_16S, 0, 1);
    gx.convertTo(fx, CV_32F);
    gy.convertTo(fy, CV_32F);
    cv::magnitude(fx.reshape(1), fy.reshape(1), mag);
    mag.convertTo(w.out, CV_8U);
  };
  run();   // untimed warm-up
  for (auto _ : state) run();
  report(state);
}

void BM_Erode3x3(benchmark::State& state) {
  Work w(static_cast<int>(state.range(0)));
  const KERNAL* k = pd_find_builtin_kernal(u"Square 3x3");
  pd_morphology_kernal(w.dib, static_cast<int>(state.range(0)), 0, k, 1);   // untimed warm-up
  for (auto _ : state) pd_morphology_kernal(w.dib, static_cast<int>(state.range(0)), 0, k, 1);
  report(state);
}
void BM_CvErode3x3(benchmark::State& state) {
  Work w(static_cast<int>(state.range(0)));
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  cv::erode(w.mat, w.out, element);   // untimed warm-up
  for (auto _ : state) cv::erode(w.mat, w.out, element);
  report(state);
}

void BM_Dilate3x3(benchmark::State& state) {
  Work w(static_cast<int>(state.range(0)));
  const KERNAL* k = pd_find_builtin_kernal(u"Square 3x3");
  pd_morphology_kernal(w.dib, static_cast<int>(state.range(0)), 1, k, 1);   // untimed warm-up
  for (auto _ : state) pd_morphology_kernal(w.dib, static_cast<int>(state.range(0)), 1, k, 1);
  report(state);
}
void BM_CvDilate3x3(benchmark::State& state) {
  Work w(static_cast<int>(state.range(0)));
  const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  cv::dilate(w.mat, w.out, element);   // untimed warm-up
  for (auto _ : state) cv::dilate(w.mat, w.out, element);
  report(state);
}

// The histogram of an 8-bit (grey table) image.
void BM_Histogram8(benchmark::State& state) {
  Work w(8);
  int hist[256];
  dib_histogram(w.dib, hist, kHistLuminance);   // untimed warm-up
  for (auto _ : state) {
    dib_histogram(w.dib, hist, kHistLuminance);
    benchmark::DoNotOptimize(hist);
  }
  report(state);
}
void BM_CvCalcHist8(benchmark::State& state) {
  Work w(8);
  const int channels[] = {0}, bins[] = {256};
  const float range[] = {0, 256};
  const float* ranges[] = {range};
  cv::Mat hist;
  cv::calcHist(&w.mat, 1, channels, cv::Mat(), hist, 1, bins, ranges);   // untimed warm-up
  for (auto _ : state) cv::calcHist(&w.mat, 1, channels, cv::Mat(), hist, 1, bins, ranges);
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
void gauss_sizes(benchmark::internal::Benchmark* b) {
  for (int bits : {8, 24})
    for (int index : {0, 1, 2}) b->Args({bits, index});
}
void depths(benchmark::internal::Benchmark* b) {
  for (int bits : {8, 24}) b->Args({bits});
}

}   // namespace

BENCHMARK(BM_Median)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvMedianBlur)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvolveGauss)->Apply(gauss_sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvGaussianBlur)->Apply(gauss_sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvFilter2DGauss)->Apply(gauss_sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sobel)->Apply(depths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvSobelMagnitude)->Apply(depths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Erode3x3)->Apply(depths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvErode3x3)->Apply(depths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Dilate3x3)->Apply(depths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvDilate3x3)->Apply(depths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Histogram8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvCalcHist8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Equalize)->Apply(depths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CvEqualizeHist)->Apply(depths)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
