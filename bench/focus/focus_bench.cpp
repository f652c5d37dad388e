// Focus stacking: 10 frames of 2000 x 1500 pixels through every fusion method, and through the external
// tool enfuse on the same frames (as TIFF files) in the same run. Reports the time of each and the
// sharpness of the result: the mean and the worst 64 x 64 tile of the grey Laplacian variance relative
// to the unblurred scene, and the mean absolute difference from the scene.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "app/focus/engine/edf.h"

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

struct Sharpness {
  double mean_ratio, worst_ratio, diff;
};

Sharpness Measure(const cv::Mat& img, const cv::Mat& scene) {
  const auto tiles = [](const cv::Mat& m) {
    cv::Mat grey, lap;
    cv::cvtColor(m, grey, cv::COLOR_BGR2GRAY);
    cv::Laplacian(grey, lap, CV_32F);
    std::vector<double> v;
    for (int y = kTile; y + kTile <= m.rows - kTile; y += kTile)
      for (int x = kTile; x + kTile <= m.cols - kTile; x += kTile) {
        cv::Scalar mean, dev;
        cv::meanStdDev(lap(cv::Rect(x, y, kTile, kTile)), mean, dev);
        v.push_back(dev[0] * dev[0]);
      }
    return v;
  };
  const auto a = tiles(img), b = tiles(scene);
  Sharpness s{0, 1e9, 0};
  for (size_t i = 0; i < a.size(); ++i)
    s.mean_ratio += a[i] / b[i], s.worst_ratio = std::min(s.worst_ratio, a[i] / b[i]);
  s.mean_ratio /= double(a.size());
  cv::Mat d;
  const cv::Rect inner(kTile, kTile, img.cols - 2 * kTile, img.rows - 2 * kTile);
  cv::absdiff(img(inner), scene(inner), d);
  const cv::Scalar m = cv::mean(d);
  s.diff = (m[0] + m[1] + m[2]) / 3;
  return s;
}

void Report(benchmark::State& state, const Sharpness& s) {
  state.counters["sharp_mean"] = s.mean_ratio;
  state.counters["sharp_worst"] = s.worst_ratio;
  state.counters["diff"] = s.diff;
}

class DoneHost : public EdfStdHost {
 public:
  bool IsWindow(void* w) override { return w == this; }
  void PostProgress(void*, uintptr_t value, intptr_t code) override {
    std::lock_guard l(m_);
    if (code < 0 || (code == 0 && value != 0)) done_ = true, code_ = int32_t(code);
    cv_.notify_all();
  }
  int32_t Wait() {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return done_; });
    done_ = false;
    return code_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  int32_t code_ = 0;
};

void BM_Fuse(benchmark::State& state) {
  const Series& s = GetSeries();
  static DoneHost host;
  static bool started = false;
  if (!started) {
    edf_set_host(&host);
    edf_start();
    started = true;
  }
  const int method = int(state.range(0)), align = int(state.range(1));
  // The frames are continuous BGR rows, which is a 24-bit DIB's pixel layout for a width of 2000.
  std::vector<const uint8_t*> ptrs;
  for (const cv::Mat& f : s.frames) ptrs.push_back(f.data);
  cv::Mat out(kHeight, kWidth, CV_8UC3, cv::Scalar::all(0));
  const EdfParams params = method == 2   ? EdfParams{{0, 0, 0, 0, 0, 0}}
                           : method == 3 ? EdfParams{{4, 2, 200, 700, 1, 10}}
                                         : EdfParams{{100, 100, 100, 0, 0, 10}};
  for (auto _ : state) {
    edf_fuse_frames(ptrs.data(), ptrs.size(), kWidth, kHeight, edf_mode(method, align), &params, out.data, &host);
    if (host.Wait() != 0) state.SkipWithError("fusion failed");
  }
  Report(state, Measure(out, s.scene));
}

void BM_Enfuse(benchmark::State& state) {
  const Series& s = GetSeries();
  const std::string out = (s.dir / "enfuse.tif").string();
  std::string cmd = "enfuse --exposure-weight=0 --saturation-weight=0 --contrast-weight=1 --hard-mask -o " + out;
  for (const auto& f : s.files) cmd += " " + f;
  cmd += " >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("enfuse failed");
  }
  cv::Mat img = cv::imread(out, cv::IMREAD_COLOR);
  if (img.empty()) return state.SkipWithError("no enfuse result");
  Report(state, Measure(img, s.scene));
}

void BM_Inputs(benchmark::State& state) {
  const Series& s = GetSeries();
  for (auto _ : state) benchmark::DoNotOptimize(s.frames.size());
  // The best input: the frame whose worst tile is least blurred.
  Sharpness best{0, 0, 0};
  for (const cv::Mat& f : s.frames) {
    const Sharpness m = Measure(f, s.scene);
    if (m.worst_ratio > best.worst_ratio) best = m;
  }
  Report(state, best);
}

}   // namespace

BENCHMARK(BM_Inputs)->Iterations(1);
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
BENCHMARK(BM_Enfuse)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  edf_stop();
  return 0;
}
