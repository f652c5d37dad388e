// Demosaic methods and the whole live pipeline on 1920 x 1200 Bayer frames, beside OpenCV's demosaic
// on the same frames; the homogeneity method at 12, 14 and 16 bits on 640 x 480 frames; the bilinear
// demosaic against OpenCV's from 1 to 16 megapixels (counter "per_pixel": time per pixel), beside the time
// the memory takes to write an image of bytes of each size (the floor for a demosaic of large frames). Everything runs
// on one core unless the name says "worker" (the pipeline's own second thread) or "threads" (OpenCV's default pool).
// --form=plain, avx2 or avx512 forces the pipeline's form (the best the processor has by default). Times and frame
// rates are wall time (the pipeline's worker and OpenCV's pool run beside the main thread); on a shared machine run
// with
// --benchmark_repetitions and read the time of the "min" rows and the fps of the "max" rows.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/form_argument.h"
#include "driver/core/pipeline/fast_paths.h"
#include "driver/core/pipeline/imgproc.h"

namespace {

constexpr int kW = 1920, kH = 1200;

// A smooth scene with edges and fine texture, sampled through an RGGB-type mosaic (phase 1), of
// w x h samples at a depth; each one made once.
template <typename T>
const std::vector<T>& scene(int w, int h, int bit_depth) {
  static std::map<std::tuple<int, int, int>, std::vector<T>> made;
  std::vector<T>& r = made[{w, h, bit_depth}];
  if (!r.empty()) return r;
  r.resize(static_cast<size_t>(w) * h);
  const double top = (1 << bit_depth) - 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double red = 0.5 + 0.4 * std::sin(x * 0.01), green = 0.5 + 0.4 * std::cos(y * 0.013);
      const double blue = ((x / 64 + y / 64) & 1) ? 0.8 : 0.2;
      const int cls = ((y & 1) << 1) | (x & 1);   // phase 1: R G / G B
      const double v = cls == 0 ? red : cls == 3 ? blue : green;
      const double noise = ((x * 7919 + y * 104729) % 17) / 170.0;
      r[static_cast<size_t>(y) * w + x] = static_cast<T>(std::min(top, (v + noise) * 0.9 * top));
    }
  return r;
}
template <typename T>
const std::vector<T>& frame(int bit_depth) {
  return scene<T>(kW, kH, bit_depth);
}

ImgProcContext* context(bool sixteen, int processors, int w = kW, int h = kH) {
  imgproc_set_processor_count(processors);
  ImgProcCameraInfo info;
  info.out_width = info.proc_width = w;
  info.out_height = info.proc_height = h;
  info.gain = {100, 5000, 100};
  info.expo = {10, 2000000, 10000};
  ImgProcContext* ctx = sixteen ? imgproc_create16(info, nullptr, nullptr) : imgproc_create8(info, nullptr, nullptr);
  ctx->bayer_phase = 1;
  return ctx;
}

template <typename T>
void demosaic_method(benchmark::State& state) {
  const bool sixteen = sizeof(T) == 2;
  const int bit_depth = sixteen ? 12 : 8;
  const int method = static_cast<int>(state.range(0));
  ImgProcContext* ctx = context(sixteen, 1);
  const auto& raw = frame<T>(bit_depth);
  std::vector<T> out(imgproc_row_stride(kW) * kH);
  for (auto _ : state) {
    if constexpr (sizeof(T) == 1) {
      switch (method) {
        case 0: imgproc_demosaic_bilinear8(1, kW, kH, raw.data(), out.data(), 8); break;
        case 1: imgproc_demosaic_vng8(1, kW, kH, raw.data(), out.data(), 8); break;
        case 2: imgproc_demosaic_edge8(1, kW, kH, raw.data(), out.data(), 8); break;
        default: imgproc_demosaic_homogeneity8(ctx, kW, kH, raw.data(), out.data()); break;
      }
    } else {
      switch (method) {
        case 0: imgproc_demosaic_bilinear16(1, kW, kH, raw.data(), out.data(), 12); break;
        case 1: imgproc_demosaic_vng16(1, kW, kH, raw.data(), out.data(), 12); break;
        case 2: imgproc_demosaic_edge16(1, kW, kH, raw.data(), out.data(), 12); break;
        default: imgproc_demosaic_homogeneity16(ctx, kW, kH, raw.data(), out.data()); break;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  imgproc_destroy8(ctx);
}

// Every demosaic of a 1920 x 1200 frame of 16-bit samples at a depth (the second argument): the scene
// fills 90 % of the depth's range, so 14- and 16-bit frames have samples above 4095. One processor.
void demosaic_depth(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0)), bit_depth = static_cast<int>(state.range(1));
  ImgProcContext* ctx = context(true, 1);
  ctx->bit_depth = static_cast<uint8_t>(bit_depth);
  const auto& raw = frame<uint16_t>(bit_depth);
  std::vector<uint16_t> out(imgproc_row_stride(kW) * kH);
  for (auto _ : state) {
    switch (method) {
      case 0: imgproc_demosaic_bilinear16(1, kW, kH, raw.data(), out.data(), bit_depth); break;
      case 1: imgproc_demosaic_vng16(1, kW, kH, raw.data(), out.data(), bit_depth); break;
      case 2: imgproc_demosaic_edge16(1, kW, kH, raw.data(), out.data(), bit_depth); break;
      default: imgproc_demosaic_homogeneity16(ctx, kW, kH, raw.data(), out.data()); break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  imgproc_destroy16(ctx);
}

// The homogeneity method (with its median) on 640 x 480 16-bit frames at a depth: the scene fills 90 %
// of the depth's range, so 14- and 16-bit frames have samples above 4095.
void homogeneity_depth(benchmark::State& state) {
  constexpr int w = 640, h = 480;
  const int bit_depth = static_cast<int>(state.range(0));
  ImgProcContext* ctx = context(true, 1, w, h);
  ctx->bit_depth = bit_depth;
  const auto& raw = scene<uint16_t>(w, h, bit_depth);
  std::vector<uint16_t> out(imgproc_row_stride(w) * h);
  for (auto _ : state) {
    imgproc_demosaic_homogeneity16(ctx, w, h, raw.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  imgproc_destroy16(ctx);
}

// The bilinear demosaic, ours and OpenCV's, of one frame size (width and height the arguments), at
// 8 bits and 12 bits in 16-bit samples.
void per_pixel(benchmark::State& state, int w, int h) {
  state.counters["per_pixel"] = benchmark::Counter(
      static_cast<double>(w) * h, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
template <typename T>
void bilinear_size(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int bit_depth = sizeof(T) == 2 ? 12 : 8;
  const auto& raw = scene<T>(w, h, bit_depth);
  std::vector<T> out(imgproc_row_stride(w) * h);
  for (auto _ : state) {
    if constexpr (sizeof(T) == 1)
      imgproc_demosaic_bilinear8(1, w, h, raw.data(), out.data(), bit_depth);
    else
      imgproc_demosaic_bilinear16(1, w, h, raw.data(), out.data(), bit_depth);
    benchmark::DoNotOptimize(out.data());
  }
  per_pixel(state, w, h);
}
template <typename T>
void opencv_bilinear_size(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int previous = cv::getNumThreads();
  cv::setNumThreads(1);
  const auto& raw = scene<T>(w, h, sizeof(T) == 2 ? 12 : 8);
  const cv::Mat src(h, w, sizeof(T) == 2 ? CV_16UC1 : CV_8UC1, const_cast<T*>(raw.data()));
  cv::Mat dst;
  cv::demosaicing(src, dst, cv::COLOR_BayerBG2BGR);   // allocate once
  for (auto _ : state) {
    cv::demosaicing(src, dst, cv::COLOR_BayerBG2BGR);
    benchmark::DoNotOptimize(dst.data);
  }
  per_pixel(state, w, h);
  cv::setNumThreads(previous);
}

// Writing a 24-bit image of bytes of a frame size (3 bytes a pixel), nothing else: the memory's share
// of a bilinear demosaic of large frames. Argument 2: 1 stores that bypass the cache (as the
// demosaic writes frames larger than it), 0 ordinary ones (each line read in first). Counter
// "bytes_per_second": the bandwidth the stores reach.
void image_write_size(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const bool past_cache = state.range(2) != 0;
  const size_t bytes = imgproc_row_stride(w) * h;
  const size_t vectors = (bytes + 15) / 16;
  std::vector<uint8_t> block(16 * vectors + 64);
  auto* p = reinterpret_cast<__m128i*>(block.data() + (64 - reinterpret_cast<uintptr_t>(block.data()) % 64) % 64);
  const __m128i v = _mm_set1_epi8(1);
  for (auto _ : state) {
    if (past_cache) {
      for (size_t i = 0; i < vectors; ++i) _mm_stream_si128(p + i, v);
      _mm_sfence();
    } else {
      for (size_t i = 0; i < vectors; ++i) _mm_store_si128(p + i, v);
    }
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  per_pixel(state, w, h);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// The homogeneity method's median refinement alone, in place on a bilinear-demosaiced frame that is
// copied in before each run, outside the timing.
template <typename T>
void median_refine(benchmark::State& state) {
  const int bit_depth = sizeof(T) == 2 ? 12 : 8;
  std::vector<T> source(imgproc_row_stride(kW) * kH), image(source.size());
  if constexpr (sizeof(T) == 1)
    imgproc_demosaic_bilinear8(1, kW, kH, frame<T>(bit_depth).data(), source.data(), bit_depth);
  else
    imgproc_demosaic_bilinear16(1, kW, kH, frame<T>(bit_depth).data(), source.data(), bit_depth);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(image.data(), source.data(), image.size() * sizeof(T));
    state.ResumeTiming();
    if constexpr (sizeof(T) == 1)
      imgproc_median_refine8(kW, kH, image.data(), bit_depth);
    else
      imgproc_median_refine16(kW, kH, image.data(), bit_depth);
    benchmark::DoNotOptimize(image.data());
  }
}

// Whole live pipeline: auto-exposure step, white balance tables, demosaic, sensor colour matrix with
// saturation, tone (gamma and contrast). The raw frame is copied in first each time, outside the
// timing, as the pipeline balances it in place (a camera hands over a fresh frame instead).
template <typename T>
void live_pipeline(benchmark::State& state) {
  const bool sixteen = sizeof(T) == 2;
  const int method = static_cast<int>(state.range(0));
  const int processors = static_cast<int>(state.range(1));
  ImgProcContext* ctx = context(sixteen, processors);
  ctx->demosaic_method = static_cast<uint32_t>(method);
  ctx->s.ae_enable = 1;
  const double m[3][3] = {{1.6, -0.4, -0.2}, {-0.3, 1.5, -0.2}, {-0.1, -0.5, 1.6}};
  std::memcpy(ctx->sensor_matrix, m, sizeof m);
  ctx->sensor_matrix_set = true;
  imgproc_put_temp_tint8(ctx, 4800, 1050);
  imgproc_put_hue_sat_bright8(ctx, 0, 150, 0);
  imgproc_put_contrast_gamma8(ctx, 10, 90);
  const auto& source = frame<T>(sixteen ? 12 : 8);
  std::vector<T> raw(source.size());
  std::vector<uint8_t> out(imgproc_row_stride(kW) * kH);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(raw.data(), source.data(), raw.size() * sizeof(T));
    state.ResumeTiming();
    if constexpr (sizeof(T) == 1) {
      imgproc_run_auto_exposure8(ctx, raw.data(), nullptr);
      imgproc_process_raw8(ctx, raw.data(), out.data(), nullptr);
    } else {
      imgproc_run_auto_exposure16(ctx, raw.data(), nullptr);
      imgproc_process_raw16(ctx, raw.data(), out.data(), nullptr);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  imgproc_destroy8(ctx);
  imgproc_set_processor_count(0);
}

// The same at 16 bits with the depth the second argument (16: samples above 4095), one processor.
void live_pipeline_depth(benchmark::State& state) {
  using T = uint16_t;
  const bool sixteen = true;
  const int method = static_cast<int>(state.range(0));
  const int bit_depth = static_cast<int>(state.range(1));
  ImgProcContext* ctx = context(sixteen, 1);
  ctx->bit_depth = static_cast<uint8_t>(bit_depth);
  ctx->demosaic_method = static_cast<uint32_t>(method);
  ctx->s.ae_enable = 1;
  const double m[3][3] = {{1.6, -0.4, -0.2}, {-0.3, 1.5, -0.2}, {-0.1, -0.5, 1.6}};
  std::memcpy(ctx->sensor_matrix, m, sizeof m);
  ctx->sensor_matrix_set = true;
  imgproc_put_temp_tint8(ctx, 4800, 1050);
  imgproc_put_hue_sat_bright8(ctx, 0, 150, 0);
  imgproc_put_contrast_gamma8(ctx, 10, 90);
  const auto& source = frame<T>(bit_depth);
  std::vector<T> raw(source.size());
  std::vector<uint8_t> out(imgproc_row_stride(kW) * kH);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(raw.data(), source.data(), raw.size() * sizeof(T));
    state.ResumeTiming();
    imgproc_run_auto_exposure16(ctx, raw.data(), nullptr);
    imgproc_process_raw16(ctx, raw.data(), out.data(), nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  imgproc_destroy16(ctx);
  imgproc_set_processor_count(0);
}

// Over the repetitions: the least time and the most frames a second are the runs least disturbed
// by other work on the machine.
double least(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}
double most(const std::vector<double>& v) {
  return *std::max_element(v.begin(), v.end());
}

template <typename T>
void opencv_demosaic(benchmark::State& state) {
  const int code = static_cast<int>(state.range(0));
  const bool threads = state.range(1) != 0;
  const int previous = cv::getNumThreads();
  cv::setNumThreads(threads ? previous : 1);
  const auto& raw = frame<T>(sizeof(T) == 2 ? 12 : 8);
  const cv::Mat src(kH, kW, sizeof(T) == 2 ? CV_16UC1 : CV_8UC1, const_cast<T*>(raw.data()));
  cv::Mat dst;
  cv::demosaicing(src, dst, code);   // allocate once
  for (auto _ : state) {
    cv::demosaicing(src, dst, code);
    benchmark::DoNotOptimize(dst.data);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  cv::setNumThreads(previous);
}

// OpenCV names a mosaic by the second row's second and third pixels: R G / G B is "BG".
BENCHMARK_TEMPLATE(demosaic_method, uint8_t)
    ->ArgName("method")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);
BENCHMARK_TEMPLATE(demosaic_method, uint16_t)
    ->ArgName("method")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);
BENCHMARK(demosaic_depth)
    ->ArgNames({"method", "depth"})
    ->ArgsProduct({{0, 1, 2, 3}, {12, 16}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);
BENCHMARK(homogeneity_depth)
    ->ArgName("depth")
    ->Arg(12)
    ->Arg(14)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);
// Sensor sizes of 1, 2, 4, 8 and 16 megapixels.
void sensor_sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h"});
  for (auto [w, h] : {std::pair{1152, 864}, {1632, 1224}, {2304, 1728}, {3264, 2448}, {4608, 3456}}) b->Args({w, h});
}
BENCHMARK_TEMPLATE(bilinear_size, uint8_t)
    ->Apply(sensor_sizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);
BENCHMARK_TEMPLATE(opencv_bilinear_size, uint8_t)
    ->Apply(sensor_sizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);
BENCHMARK_TEMPLATE(bilinear_size, uint16_t)
    ->Apply(sensor_sizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);
BENCHMARK_TEMPLATE(opencv_bilinear_size, uint16_t)
    ->Apply(sensor_sizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);
void sensor_sizes_both_stores(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "past_cache"});
  for (int past_cache : {0, 1})
    for (auto [w, h] : {std::pair{1152, 864}, {1632, 1224}, {2304, 1728}, {3264, 2448}, {4608, 3456}})
      b->Args({w, h, past_cache});
}
BENCHMARK(image_write_size)
    ->Apply(sensor_sizes_both_stores)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);
BENCHMARK_TEMPLATE(median_refine, uint8_t)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);
BENCHMARK_TEMPLATE(median_refine, uint16_t)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);
BENCHMARK_TEMPLATE(live_pipeline, uint8_t)
    ->ArgNames({"method", "cpus"})
    ->ArgsProduct({{0, 1, 2, 3}, {1}})
    ->Args({0, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);
BENCHMARK_TEMPLATE(live_pipeline, uint16_t)
    ->ArgNames({"method", "cpus"})
    ->ArgsProduct({{0, 1, 2, 3}, {1}})
    ->Args({0, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);
BENCHMARK(live_pipeline_depth)
    ->ArgNames({"method", "depth"})
    ->ArgsProduct({{0, 1, 2, 3}, {12, 16}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);
BENCHMARK_TEMPLATE(opencv_demosaic, uint8_t)
    ->ArgNames({"code", "threads"})
    ->Args({cv::COLOR_BayerBG2BGR, 0})
    ->Args({cv::COLOR_BayerBG2BGR_VNG, 0})
    ->Args({cv::COLOR_BayerBG2BGR_EA, 0})
    ->Args({cv::COLOR_BayerBG2BGR, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);
BENCHMARK_TEMPLATE(opencv_demosaic, uint16_t)
    ->ArgNames({"code", "threads"})
    ->Args({cv::COLOR_BayerBG2BGR, 0})
    ->Args({cv::COLOR_BayerBG2BGR_EA, 0})
    ->Args({cv::COLOR_BayerBG2BGR, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", least)
    ->ComputeStatistics("max", most);

}   // namespace

int main(int argc, char** argv) {
  using zv::pipeline::FastForm;
  const std::string form = zv::bench::TakeFormArgument(argc, argv);
  if (!form.empty())
    zv::pipeline::set_fast_form(form == "plain"  ? FastForm::kPlain
                                : form == "avx2" ? FastForm::kAvx2
                                                 : FastForm::kAvx512);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
