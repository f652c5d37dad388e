// Focus stacking: synthetic focus series (app/focus/engine/focus_series.h: a textured scene with a known
// depth map, each frame blurred by its distance from the focus) through every fusion method, and through
// the external tool enfuse with its usual focus-stacking settings on the same frames in the same run.
// Everything runs on one thread: the engine with one processor (no stripe threads, no transform
// threads), enfuse with OMP_NUM_THREADS=1. The comparable times are BM_FuseFiles and BM_Enfuse: both
// read the frames from TIFF files, fuse them and write the result as a TIFF file (enfuse as a whole
// process started without a shell, so its start is in its time; focus_drawn_bench runs both sides as
// processes). BM_Fuse times the engine alone on frames in memory. Each
// result is scored against the true scene without a margin of 64 pixels (32 for the smaller series):
// PSNR over the three channels and the mean SSIM of the channels. BM_Settings fuses with the settings
// given as arguments (to compare a method's settings), BM_MatchFeatures times the frequency method's
// registration matching alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "app/focus/engine/edf.h"
#include "app/focus/engine/focus_series.h"
#include "app/processing/cv/hamming_match.h"
#include "bench/focus/focus_bench_support.h"

namespace {

using focus_series::Fidelity;
using focus_series::Relief;

// The series, by number: 0 the main one (steps and slopes, 12 frames of 2000 x 1500), 1 the tilted
// plane of 10 frames, then smaller series of other frame counts and one with sensor noise.
const focus_series::Options kSeries[] = {
    {2000, 1500, 12, Relief::kStepsAndSlopes, 1.2, 0, 12345}, {2000, 1500, 10, Relief::kTiltedPlane, 1.2, 0, 12345},
    {1000, 750, 6, Relief::kStepsAndSlopes, 1.5, 0, 777},     {1000, 750, 20, Relief::kStepsAndSlopes, 0.8, 0, 778},
    {1000, 750, 12, Relief::kStepsAndSlopes, 1.2, 2.0, 779},
};

struct Series {
  focus_series::Series s;
  int border;
  std::filesystem::path dir;
  std::vector<std::string> files;
};

const Series& GetSeries(int index) {
  static std::map<int, Series> made;
  auto it = made.find(index);
  if (it != made.end()) return it->second;
  Series r;
  const focus_series::Options& o = kSeries[index];
  r.s = focus_series::Make(o);
  r.border = o.width >= 2000 ? 64 : 32;
  r.dir = std::filesystem::temp_directory_path() / ("zv_focus_bench" + std::to_string(index));
  std::filesystem::create_directories(r.dir);
  for (int i = 0; i < o.frames; ++i) {
    r.files.push_back((r.dir / ("frame" + std::to_string(i) + ".tif")).string());
    cv::imwrite(r.files.back(), r.s.frames[size_t(i)]);
  }
  return made.emplace(index, std::move(r)).first->second;
}

void Report(benchmark::State& state, const Fidelity& f) {
  state.counters["psnr_dB"] = f.psnr;
  state.counters["ssim"] = f.ssim;
}

using focus_bench::DoneHost;

DoneHost& Host() {
  static DoneHost host;
  static bool started = [] {
    edf_set_host(&host);
    edf_start();
    return true;
  }();
  (void)started;
  return host;
}

// The pyramid methods with neutral brightness, detail and background gains (the wizard's defaults,
// 107, 125 and 93, brighten and sharpen); the frequency method without reference search (the frames
// share one geometry); the pyramid stack with the wizard's defaults (its sharpening and contrast
// stretch are part of the method).
EdfParams MethodParams(int method) {
  return method == 2   ? EdfParams{{0, 0, 0, 0, 0, 0}}
         : method == 3 ? EdfParams{{3, 5, 250, 750, 5, 10}}
                       : EdfParams{{100, 100, 100, 0, 0, 10}};
}

cv::Mat FuseInMemory(const Series& s, int method, int align, const EdfParams& params, benchmark::State& state) {
  DoneHost& host = Host();
  const int w = s.s.scene.cols, h = s.s.scene.rows;
  // Continuous BGR rows are a 24-bit DIB's pixel layout when the width is a multiple of 4.
  std::vector<const uint8_t*> ptrs;
  for (const cv::Mat& f : s.s.frames) ptrs.push_back(f.data);
  cv::Mat out(h, w, CV_8UC3, cv::Scalar::all(0));
  for (auto _ : state) {
    edf_fuse_frames(ptrs.data(), ptrs.size(), w, h, edf_mode(method, align), &params, out.data, &host);
    if (host.Wait() != 0) state.SkipWithError("fusion failed");
  }
  return out;
}

void BM_Fuse(benchmark::State& state) {
  const Series& s = GetSeries(int(state.range(0)));
  const int method = int(state.range(1)), align = int(state.range(2));
  const cv::Mat out = FuseInMemory(s, method, align, MethodParams(method), state);
  Report(state, focus_series::Score(out, s.s.scene, s.border));
}

// Arguments: series, method, then EdfParams[0] .. [4].
void BM_Settings(benchmark::State& state) {
  const Series& s = GetSeries(int(state.range(0)));
  const int method = int(state.range(1));
  EdfParams p{};
  for (int i = 0; i < 5; ++i) p.v[i] = int32_t(state.range(2 + i));
  p.v[5] = 10;
  const cv::Mat out = FuseInMemory(s, method, 0, p, state);
  Report(state, focus_series::Score(out, s.s.scene, s.border));
}

// The engine from files to file: the frames read from the TIFF files, fused, the result written as one.
void BM_FuseFiles(benchmark::State& state) {
  const Series& s = GetSeries(int(state.range(0)));
  DoneHost& host = Host();
  const int method = int(state.range(1)), align = int(state.range(2));
  std::vector<std::u16string> names;
  for (const auto& f : s.files) names.emplace_back(f.begin(), f.end());
  std::vector<const char16_t*> paths;
  for (const auto& n : names) paths.push_back(n.c_str());
  const std::string out = (s.dir / ("fused" + std::to_string(method) + ".tif")).string();
  const EdfParams params = MethodParams(method);
  for (auto _ : state) {
    edf_fuse_files(paths.data(), paths.size(), edf_mode(method, align), &params, &host);
    uintptr_t block = 0;
    if (host.Wait(&block) != 0 || !block) {
      state.SkipWithError("fusion failed");
      break;
    }
    PackedDib* dib = reinterpret_cast<PackedDib*>(block);
    cv::Mat img(std::abs(dib->biHeight), dib->biWidth, CV_8UC3);
    for (int y = 0; y < img.rows; ++y) std::memcpy(img.ptr(y), dib_row(dib, y), size_t(img.cols) * 3);
    dib_free(dib);
    if (!cv::imwrite(out, img)) state.SkipWithError("result not written");
  }
  cv::Mat img = cv::imread(out, cv::IMREAD_COLOR);
  if (img.empty()) return state.SkipWithError("no result");
  Report(state, focus_series::Score(img, s.s.scene, s.border));
}

// enfuse's usual focus-stacking settings: contrast as the only weight, hard masks, a 5 x 5 contrast
// window. The program is started directly (no shell) with one OpenMP thread; its start is in its time.
int RunEnfuse(const std::vector<std::string>& args) {
  return focus_bench::RunWithOneThread(args).exit_code;
}

void BM_Enfuse(benchmark::State& state) {
  const Series& s = GetSeries(int(state.range(0)));
  const std::string out = (s.dir / "enfuse.tif").string();
  std::vector<std::string> args = {"enfuse",
                                   "--exposure-weight=0",
                                   "--saturation-weight=0",
                                   "--contrast-weight=1",
                                   "--hard-mask",
                                   "--contrast-window-size=5",
                                   "-o",
                                   out};
  args.insert(args.end(), s.files.begin(), s.files.end());
  for (auto _ : state) {
    if (RunEnfuse(args) != 0) state.SkipWithError("enfuse failed");
  }
  cv::Mat img = cv::imread(out, cv::IMREAD_COLOR);
  if (img.empty()) return state.SkipWithError("no enfuse result");
  Report(state, focus_series::Score(img, s.s.scene, s.border));
}

// enfuse's own start-up (loading its libraries, nothing fused): the part of BM_Enfuse's time that
// BM_FuseFiles, run inside this process, does not have. BM_Enfuse less this is the comparable figure.
void BM_EnfuseStartUp(benchmark::State& state) {
  for (auto _ : state)
    if (RunEnfuse({"enfuse", "--version"}) != 0) state.SkipWithError("enfuse failed");
}

// The registration's matching step on the features of frames 0 and 5 of the main series as the
// frequency method finds them (grey, halved, AKAZE at a threshold of 0.0003): both two-nearest lists,
// from the library's brute-force matcher (two knnMatch passes) or from one sweep in the fastest form
// this processor has. The lists are the same.
void BM_MatchFeatures(benchmark::State& state) {
  const Series& s = GetSeries(0);
  static const auto features = [&] {
    std::pair<cv::Mat, cv::Mat> d;
    auto akaze = cv::AKAZE::create(cv::AKAZE::DESCRIPTOR_MLDB, 0, 3, 0.0003f);
    for (int i : {0, 5}) {
      cv::Mat grey;
      cv::cvtColor(s.s.frames[size_t(i)], grey, cv::COLOR_BGR2GRAY);
      cv::resize(grey, grey, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
      std::vector<cv::KeyPoint> keys;
      akaze->detectAndCompute(grey, cv::noArray(), keys, i == 0 ? d.first : d.second);
    }
    return d;
  }();
  const bool library = state.range(0) == 0;
  KnnList a, b;
  for (auto _ : state) {
    if (library) {
      cv::BFMatcher matcher(cv::NORM_HAMMING, false);
      matcher.knnMatch(features.second, features.first, a, 2);
      matcher.knnMatch(features.first, features.second, b, 2);
    } else {
      HammingNearestTwoBothWays(features.second, features.first, a, b);
    }
    benchmark::DoNotOptimize(a.data());
  }
  state.counters["features"] = double(features.first.rows + features.second.rows);
}

// The best single input.
void BM_Inputs(benchmark::State& state) {
  const Series& s = GetSeries(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(s.s.frames.size());
  Report(state, focus_series::BestInput(s.s, s.border));
}

void AllSeries(benchmark::internal::Benchmark* b) {
  b->ArgName("series");
  for (int i = 0; i < int(std::size(kSeries)); ++i) b->Arg(i);
}

void Methods(benchmark::internal::Benchmark* b) {
  b->ArgNames({"series", "method", "align"});
  for (int i = 0; i < int(std::size(kSeries)); ++i)
    for (int m = 0; m < 4; ++m) b->Args({i, m, 0});
  b->Args({0, 0, 1});
}

}   // namespace

BENCHMARK(BM_Inputs)->Apply(AllSeries)->Iterations(1);
BENCHMARK(BM_MatchFeatures)->ArgName("ours")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fuse)->Apply(Methods)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FuseFiles)
    ->ArgNames({"series", "method", "align"})
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({0, 2, 0})
    ->Args({0, 3, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Enfuse)->Apply(AllSeries)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EnfuseStartUp)->Unit(benchmark::kMillisecond)->UseRealTime();
// Settings of the pyramid stack within the wizard's ranges on a smaller series (run with
// --benchmark_filter=BM_Settings).
BENCHMARK(BM_Settings)
    ->ArgNames({"series", "method", "p0", "p1", "p2", "p3", "p4"})
    ->Args({4, 3, 3, 5, 250, 750, 5})
    ->Args({4, 3, 3, 5, 250, 900, 1})
    ->Args({4, 3, 5, 1, 100, 900, 1})
    ->Args({4, 0, 107, 125, 93, 0, 0})
    ->Args({4, 1, 110, 150, 90, 0, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// focus_bench --fuse METHOD OUTPUT INPUT...: one file job as a whole process, to time against enfuse
// from outside (both read the frames, fuse them and write the result as a file).
int FuseCommand(int argc, char** argv) {
  if (argc < 6) return std::fprintf(stderr, "usage: focus_bench --fuse METHOD OUTPUT INPUT...\n"), 2;
  const int method = std::atoi(argv[2]);
  DoneHost& host = Host();
  std::vector<std::u16string> names;
  for (int i = 4; i < argc; ++i) names.emplace_back(argv[i], argv[i] + std::strlen(argv[i]));
  std::vector<const char16_t*> paths;
  for (const auto& n : names) paths.push_back(n.c_str());
  const EdfParams params = MethodParams(method);
  edf_fuse_files(paths.data(), paths.size(), edf_mode(method, 0), &params, &host);
  uintptr_t block = 0;
  const int32_t code = host.Wait(&block);
  if (code != 0 || !block) return std::fprintf(stderr, "fusion failed: %d\n", int(code)), 1;
  PackedDib* dib = reinterpret_cast<PackedDib*>(block);
  cv::Mat img(std::abs(dib->biHeight), dib->biWidth, CV_8UC3);
  for (int y = 0; y < img.rows; ++y) std::memcpy(img.ptr(y), dib_row(dib, y), size_t(img.cols) * 3);
  dib_free(dib);
  edf_stop();
  return cv::imwrite(argv[3], img) ? 0 : 1;
}

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  if (argc > 1 && std::strcmp(argv[1], "--fuse") == 0) return FuseCommand(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  edf_stop();
  return 0;
}
