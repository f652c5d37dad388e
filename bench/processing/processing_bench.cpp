// Stitching, exposure fusion and counting on full-size pictures, each beside the library's own
// high-level equivalent (or, for counting, the bare segmentation and contour calls) in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/stitching.hpp>
#include <vector>

#include "app/processing/cv/count_engine.h"
#include "app/processing/cv/mat_bridge.h"
#include "app/processing/cv/processing.h"
#include "app/processing/cv/tests/test_images.h"

namespace {

// Coarser than the tests' pictures, with larger shapes: on their finer texture the wizard's stitching
// defaults find no panorama at this size.
cv::Mat Textured(int width, int height, unsigned seed) {
  cv::RNG rng(seed);
  cv::Mat noise(height / 8 + 1, width / 8 + 1, CV_8UC3);
  rng.fill(noise, cv::RNG::UNIFORM, 40, 200);
  cv::Mat picture;
  cv::resize(noise, picture, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
  for (int i = 0; i < width * height / 1500; ++i) {
    const cv::Point c(rng.uniform(0, width), rng.uniform(0, height));
    const cv::Scalar colour(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
    if (i % 2 == 0)
      cv::circle(picture, c, rng.uniform(4, 30), colour, -1, cv::LINE_AA);
    else
      cv::rectangle(picture, c, c + cv::Point(rng.uniform(6, 50), rng.uniform(6, 50)), colour, -1);
  }
  return picture;
}

// Images of one series with their packed copies and the pointer list the entries take.
struct Series {
  std::vector<cv::Mat> mats;
  std::vector<DibPtr> dibs;
  std::vector<const PackedDib*> pointers;
  void Add(cv::Mat m) {
    mats.push_back(std::move(m));
    dibs.push_back(DibOf(mats.back()));
    pointers.push_back(dibs.back().get());
  }
};

// Four 2000 x 1500 crops, each overlapping the next by 600 pixels.
struct StitchInput : Series {
  StitchInput() {
    const cv::Mat picture = Textured(2000 + 3 * 1400, 1500, 17);
    for (int i = 0; i < 4; ++i) Add(picture(cv::Rect(i * 1400, 0, 2000, 1500)).clone());
  }
};
const StitchInput& Stitch() {
  static const StitchInput input;
  return input;
}

struct HdrInput : Series {
  HdrInput() {
    const cv::Mat scene = Textured(2000, 1500, 5);
    for (double gain : {0.35, 1.0, 2.2}) {
      cv::Mat m;
      scene.convertTo(m, CV_8UC3, gain);
      Add(m);
    }
  }
};
const HdrInput& Hdr() {
  static const HdrInput input;
  return input;
}

// 4096 x 4096 with a grid of 40 x 40 dark discs.
const PackedDib* CountImage() {
  static DibPtr dib = [] {
    cv::Mat m(4096, 4096, CV_8UC3, cv::Scalar(225, 225, 225));
    cv::RNG rng(9);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        cv::circle(m, cv::Point(50 + x * 100, 50 + y * 100), rng.uniform(10, 40), cv::Scalar(40, 40, 40), -1);
    return DibOf(m);
  }();
  return dib.get();
}

void NoOpenCl() {
  SetOpenClEnabled(false);
  cv::ocl::setUseOpenCL(false);
  cv::setNumThreads(1);   // one thread on both sides (the project's steps run through OpenCV's calls)
}

void BM_StitchImages(benchmark::State& state) {
  NoOpenCl();
  const StitchInput& in = Stitch();
  int width = 0, height = 0;
  for (auto _ : state) {
    // The wizard's defaults (cylindrical, graph cut on colour, gain blocks, ray adjuster) with the match
    // confidence of the argument: 65 is the wizard's, 30 the library stitcher's. Only 30 pairs with
    // BM_CvStitcher: at 65 fewer pictures match and the panorama is narrower, not the same work.
    DibPtr pano(StitchImages(1, 0, 2, 2, 0, int(state.range(0)), 100, 5, 25, in.pointers.data(), 4, 0, 0, nullptr));
    width = pano ? pano->biWidth : 0;
    height = pano ? pano->biHeight : 0;
  }
  state.counters["width"] = width;
  state.counters["height"] = height;
}
BENCHMARK(BM_StitchImages)->Arg(65)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CvStitcher(benchmark::State& state) {
  NoOpenCl();
  const StitchInput& in = Stitch();
  int width = 0, height = 0;
  for (auto _ : state) {
    cv::Ptr<cv::Stitcher> stitcher = cv::Stitcher::create(cv::Stitcher::PANORAMA);
    cv::Mat pano;
    const bool ok = stitcher->stitch(in.mats, pano) == cv::Stitcher::OK;
    width = ok ? pano.cols : 0;
    height = ok ? pano.rows : 0;
  }
  state.counters["width"] = width;
  state.counters["height"] = height;
}
BENCHMARK(BM_CvStitcher)->Unit(benchmark::kMillisecond)->Iterations(2);

// The project's exposure fusion is OpenCV's MergeMertens with the packed pictures around it: the pair
// shows what the packing costs, not two methods.
void BM_MergeHdr(benchmark::State& state) {
  NoOpenCl();
  const HdrInput& in = Hdr();
  for (auto _ : state) {
    DibPtr fused(MergeHdr(in.pointers.data(), 3));
    benchmark::DoNotOptimize(fused.get());
  }
}
BENCHMARK(BM_MergeHdr)->Unit(benchmark::kMillisecond);

void BM_CvMergeMertens(benchmark::State& state) {
  NoOpenCl();
  const HdrInput& in = Hdr();
  for (auto _ : state) {
    cv::Mat fusion, out;
    cv::createMergeMertens(1.0f, 1.0f, 0.0f)->process(in.mats, fusion);
    fusion.convertTo(out, CV_8UC3, 255.0);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_CvMergeMertens)->Unit(benchmark::kMillisecond);

// One count: engine, rendering and results; the number of objects.
int CountOnce(int method, const CountRenderParams& params) {
  CObjCount* engine = ObjCountCreate(CountImage(), method);
  DibPtr out(ObjCountRender(engine, &params));
  CountObjectInfo* block = nullptr;
  const int objects = ObjCountGetResults(&block, engine);
  dib_free(block);
  ObjCountDestroy(engine);
  return objects;
}

void BM_CountOtsuDark(benchmark::State& state) {
  NoOpenCl();
  CountImage();
  CountRenderParams p = CountDefaultParams();
  p.outline_style = int32_t(state.range(0));
  int objects = 0;
  for (auto _ : state) objects = CountOnce(kCountOtsuDark, p);
  state.counters["objects"] = objects;
}
BENCHMARK(BM_CountOtsuDark)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_CountWatershed(benchmark::State& state) {
  NoOpenCl();
  CountImage();
  int objects = 0;
  for (auto _ : state) objects = CountOnce(kCountWatershed, CountDefaultParams());
  state.counters["objects"] = objects;
}
BENCHMARK(BM_CountWatershed)->Unit(benchmark::kMillisecond);

// The bare library calls of an Otsu count: grey, threshold, contours, area and perimeter.
void BM_CvBareOtsuCount(benchmark::State& state) {
  NoOpenCl();
  const cv::Mat image = MatFromDib(CountImage());
  size_t objects = 0;
  for (auto _ : state) {
    cv::Mat grey, mask;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, mask, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    double total = 0;
    for (const auto& c : contours) total += cv::contourArea(c) + cv::arcLength(c, true);
    benchmark::DoNotOptimize(total);
    objects = contours.size();
  }
  state.counters["objects"] = double(objects);
}
BENCHMARK(BM_CvBareOtsuCount)->Unit(benchmark::kMillisecond);

}   // namespace

BENCHMARK_MAIN();
