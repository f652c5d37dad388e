// Focus stacking: 10 frames of 2000 x 1500 pixels through every fusion method, and through the external
// tool enfuse with its usual focus-stacking settings on the same frames in the same run. Everything runs
// on one thread: the engine with one processor (no stripe threads, no transform threads), enfuse with
// OMP_NUM_THREADS=1. The comparable times are BM_FuseFiles and BM_Enfuse: both read the frames from
// TIFF files, fuse them and write the result as a TIFF file (enfuse as a whole process, so its start is
// in its time). BM_Fuse times the engine alone on frames in memory. Each result is scored against the
// true scene, without its 64-pixel margin: PSNR over the three channels and the mean SSIM of the
// channels (Gaussian window of 1.5 pixels), measures that a blurred or an over-sharpened result loses
// alike. BM_MatchFeatures times the frequency method's registration matching alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "app/focus/engine/edf.h"
#include "app/processing/cv/hamming_match.h"

namespace {

constexpr int kWidth = 2000, kHeight = 1500, kFrames = 10, kTile = 64;

struct Series {
  cv::Mat scene;
  std::vector<cv::Mat> frames;   // continuous BGR, rows in memory order (the DIB's stored order)
  std::filesystem::path dir;
  std::vector<std::string> files;
};

// A textured scene on a tilted plane: depth runs from 0 to kFrames - 1 along the diagonal, and frame i
// blurs each pixel by its distance |i - depth| from the focus plane.
const Series& GetSeries() {
  static Series s = [] {
    Series r;
    cv::RNG rng(12345);
    cv::Mat coarse(kHeight / 8, kWidth / 8, CV_8UC3), fine(kHeight, kWidth, CV_8UC3), big;
    rng.fill(coarse, cv::RNG::UNIFORM, 0, 256);
    rng.fill(fine, cv::RNG::UNIFORM, 0, 256);
    cv::resize(coarse, big, fine.size(), 0, 0, cv::INTER_CUBIC);
    cv::addWeighted(big, 0.7, fine, 0.3, 0, r.scene);
    cv::GaussianBlur(r.scene, r.scene, cv::Size(3, 3), 0.8);
    std::vector<cv::Mat> blurred(kFrames);
    blurred[0] = r.scene;
    for (int d = 1; d < kFrames; ++d) cv::GaussianBlur(r.scene, blurred[d], cv::Size(0, 0), 1.2 * d);
    r.dir = std::filesystem::temp_directory_path() / "zv_focus_bench";
    std::filesystem::create_directories(r.dir);
    for (int i = 0; i < kFrames; ++i) {
      cv::Mat f(kHeight, kWidth, CV_8UC3);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const int depth = (x * kFrames / kWidth + y * kFrames / kHeight) / 2;
          f.at<cv::Vec3b>(y, x) = blurred[std::abs(i - depth)].at<cv::Vec3b>(y, x);
        }
      }
      r.frames.push_back(f);
      r.files.push_back((r.dir / ("frame" + std::to_string(i) + ".tif")).string());
      cv::imwrite(r.files.back(), f);
    }
    return r;
  }();
  return s;
}

struct Fidelity {
  double psnr, ssim;
};

// The structural similarity of two 8-bit channels: local means, variances and covariance under a
// Gaussian window of 1.5 pixels, with the usual constants for a range of 255.
double Ssim(const cv::Mat& a8, const cv::Mat& b8) {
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

Fidelity Measure(const cv::Mat& img, const cv::Mat& scene) {
  const cv::Rect inner(kTile, kTile, img.cols - 2 * kTile, img.rows - 2 * kTile);
  Fidelity f{cv::PSNR(img(inner), scene(inner)), 0};
  std::vector<cv::Mat> a, b;
  cv::split(img(inner), a), cv::split(scene(inner), b);
  for (int c = 0; c < 3; ++c) f.ssim += Ssim(a[size_t(c)], b[size_t(c)]) / 3;
  return f;
}

void Report(benchmark::State& state, const Fidelity& f) {
  state.counters["psnr_dB"] = f.psnr;
  state.counters["ssim"] = f.ssim;
}

// One processor, so the engine runs on its worker alone; files are read with OpenCV's codecs into
// bottom-up 24-bit blocks, as the application's image library gives them.
class DoneHost : public EdfStdHost {
 public:
  int ProcessorCount() override { return 1; }
  bool IsWindow(void* w) override { return w == this; }
  void PostProgress(void*, uintptr_t value, intptr_t code) override {
    std::lock_guard l(m_);
    if (code < 0 || (code == 0 && value != 0)) done_ = true, code_ = int32_t(code), result_ = value;
    cv_.notify_all();
  }
  PackedDib* OpenImage(const char16_t* path) override {
    const std::string name(path, path + std::char_traits<char16_t>::length(path));   // ASCII temp paths
    const cv::Mat img = cv::imread(name, cv::IMREAD_COLOR);
    if (img.empty()) return nullptr;
    PackedDib* dib = dib_create(img.cols, img.rows, 24);
    if (!dib) return nullptr;
    for (int y = 0; y < img.rows; ++y) std::memcpy(dib_row(dib, y), img.ptr(y), size_t(img.cols) * 3);
    return dib;
  }
  // The result's code (0 or an error) and, for a file job, its block.
  int32_t Wait(uintptr_t* result = nullptr) {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return done_; });
    done_ = false;
    if (result) *result = result_;
    return code_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  int32_t code_ = 0;
  uintptr_t result_ = 0;
};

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

void BM_Fuse(benchmark::State& state) {
  const Series& s = GetSeries();
  DoneHost& host = Host();
  const int method = int(state.range(0)), align = int(state.range(1));
  // The frames are continuous BGR rows, which is a 24-bit DIB's pixel layout for a width of 2000.
  std::vector<const uint8_t*> ptrs;
  for (const cv::Mat& f : s.frames) ptrs.push_back(f.data);
  cv::Mat out(kHeight, kWidth, CV_8UC3, cv::Scalar::all(0));
  const EdfParams params = MethodParams(method);
  for (auto _ : state) {
    edf_fuse_frames(ptrs.data(), ptrs.size(), kWidth, kHeight, edf_mode(method, align), &params, out.data, &host);
    if (host.Wait() != 0) state.SkipWithError("fusion failed");
  }
  Report(state, Measure(out, s.scene));
}

// The engine from files to file: the frames read from the TIFF files, fused, the result written as one.
void BM_FuseFiles(benchmark::State& state) {
  const Series& s = GetSeries();
  DoneHost& host = Host();
  const int method = int(state.range(0)), align = int(state.range(1));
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
  Report(state, Measure(img, s.scene));
}

// enfuse's usual focus-stacking settings: contrast as the only weight, hard masks, a 5 x 5 contrast
// window on the L* grey projection.
void BM_Enfuse(benchmark::State& state) {
  const Series& s = GetSeries();
  const std::string out = (s.dir / "enfuse.tif").string();
  std::string cmd =
      "OMP_NUM_THREADS=1 enfuse --exposure-weight=0 --saturation-weight=0 --contrast-weight=1 --hard-mask "
      "--contrast-window-size=5 --gray-projector=l-star -o " +
      out;
  for (const auto& f : s.files) cmd += " " + f;
  cmd += " >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("enfuse failed");
  }
  cv::Mat img = cv::imread(out, cv::IMREAD_COLOR);
  if (img.empty()) return state.SkipWithError("no enfuse result");
  Report(state, Measure(img, s.scene));
}

// The registration's matching step on the features of frames 0 and 5 as the frequency method finds
// them (grey, halved to 1000 x 750, AKAZE at a threshold of 0.0003): both two-nearest lists, from the
// library's brute-force matcher (two knnMatch passes) or from one sweep in the fastest form this
// processor has. The lists are the same.
void BM_MatchFeatures(benchmark::State& state) {
  const Series& s = GetSeries();
  static const auto features = [&] {
    std::pair<cv::Mat, cv::Mat> d;
    auto akaze = cv::AKAZE::create(cv::AKAZE::DESCRIPTOR_MLDB, 0, 3, 0.0003f);
    for (int i : {0, 5}) {
      cv::Mat grey;
      cv::cvtColor(s.frames[size_t(i)], grey, cv::COLOR_BGR2GRAY);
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

void BM_Inputs(benchmark::State& state) {
  const Series& s = GetSeries();
  for (auto _ : state) benchmark::DoNotOptimize(s.frames.size());
  // The best single input.
  Fidelity best{0, 0};
  for (const cv::Mat& f : s.frames) {
    const Fidelity m = Measure(f, s.scene);
    if (m.psnr > best.psnr) best = m;
  }
  Report(state, best);
}

}   // namespace

BENCHMARK(BM_Inputs)->Iterations(1);
BENCHMARK(BM_MatchFeatures)->ArgName("ours")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Fuse)
    ->ArgNames({"method", "align"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FuseFiles)
    ->ArgNames({"method", "align"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Enfuse)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  edf_stop();
  return 0;
}
