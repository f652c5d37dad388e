// Opening a 4000 x 3000 picture file the way the image view does, beside OpenCV's cv::imread of the
// same file. The view's path runs under Wine; its native core is timed here: the rows of an
// uncompressed TIFF read from the file into a block of the view's, any other file read whole in one call
// (as pictio.dll reads them) and decoded into one, the block handed over as it is, and the check every
// block from outside passes. The system heap keeps its defaults on both sides, as in the
// program: each picture block is fresh pages from the system, whose first touches are part of the
// cost ("faults" counts them per open). One thread on both sides; run pinned:
// taskset -c 2 build/bench/picture_open_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <random>
#include <string>

#include "app/image/core/dib.h"
#include "app/image/core/dib_check.h"
#include "platform/pictio/codec.h"
#include "platform/pictio/picture_block.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// A picture with gradients and some noise: compresses like a real micrograph, not like zeros.
cv::Mat MakePicture() {
  cv::Mat m(kHeight, kWidth, CV_8UC3);
  std::mt19937 rng(7);
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = m.ptr(y);
    for (int x = 0; x < kWidth * 3; ++x) row[x] = static_cast<uint8_t>((x / 3 + y) / 24 + (x % 3) * 40 + (rng() & 15));
  }
  return m;
}

const std::string& PicturePath(const char* extension) {
  static std::string jpeg, png, tiff;
  std::string& path = extension[1] == 'j' ? jpeg : extension[1] == 't' ? tiff : png;
  if (path.empty()) {
    static const cv::Mat picture = MakePicture();
    path = (std::filesystem::temp_directory_path() / (std::string("zv_picture_open") + extension)).string();
    // TIFF: uncompressed, in OpenCV's strips.
    if (!cv::imwrite(path, picture,
                     {cv::IMWRITE_JPEG_QUALITY, 90, cv::IMWRITE_PNG_COMPRESSION, 3, cv::IMWRITE_TIFF_COMPRESSION, 1}))
      std::abort();
  }
  return path;
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The whole file in one read into a buffer of its size, as pictio.dll reads it.
bool ReadWhole(const std::string& path, std::unique_ptr<uint8_t[]>* bytes, size_t* size) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fseek(f, 0, SEEK_END);
  *size = static_cast<size_t>(std::ftell(f));
  std::fseek(f, 0, SEEK_SET);
  bytes->reset(new uint8_t[*size + 1]);
  const bool ok = std::fread(bytes->get(), 1, *size, f) == *size;
  std::fclose(f);
  return ok;
}

// The view's blocks, as pictio.dll's PictIO_OpenWith takes them from the program.
const pictio::BlockAllocator kViewBlocks{[](void*, size_t bytes) { return dib_alloc(bytes); },
                                         [](void*, void* block) { dib_free(block); }, nullptr};

// Reads at any offset of the open file, as pictio.dll's reads of a file handle.
bool ReadAt(void* file, uint64_t offset, void* into, size_t bytes) {
  return pread(static_cast<int>(reinterpret_cast<intptr_t>(file)), into, bytes, static_cast<off_t>(offset)) ==
         static_cast<ssize_t>(bytes);
}

// File > Open of a codec format: the library reads the rows of an uncompressed TIFF straight into a
// block of the view's, or reads any other file whole and decodes it into one; the block becomes the
// view's image as it is, after the check every block from outside passes.
PackedDib* OpenAsTheView(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return nullptr;
  struct stat st {};
  fstat(fd, &st);
  ImageFileInfo info{};
  bool taken = false;
  PackedDib* image = pictio::DecodeFromSource(
      {reinterpret_cast<void*>(static_cast<intptr_t>(fd)), static_cast<uint64_t>(st.st_size), ReadAt}, &info,
      kViewBlocks, &taken);
  close(fd);
  if (!taken) {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    if (!ReadWhole(path, &bytes, &size)) return nullptr;
    image = pictio::Decode(bytes.get(), size, &info, kViewBlocks);
  }
  if (image == nullptr || dib_check(image, dib_block_size(image)) != DibCheck::kOk) std::abort();
  return image;
}

void BM_OpenAsTheView(benchmark::State& state, const char* extension) {
  cv::setNumThreads(1);
  const std::string& path = PicturePath(extension);
  const long faults = MinorFaults();
  for (auto _ : state) {
    PackedDib* image = OpenAsTheView(path);
    benchmark::DoNotOptimize(image->biWidth);
    dib_free(image);
  }
  state.counters["faults"] =
      benchmark::Counter(static_cast<double>(MinorFaults() - faults), benchmark::Counter::kAvgIterations);
}

void BM_CvImread(benchmark::State& state, const char* extension) {
  cv::setNumThreads(1);
  const std::string& path = PicturePath(extension);
  const long faults = MinorFaults();
  for (auto _ : state) {
    cv::Mat m = cv::imread(path, cv::IMREAD_COLOR);
    if (m.cols != kWidth) std::abort();
    benchmark::DoNotOptimize(m.data);
  }
  state.counters["faults"] =
      benchmark::Counter(static_cast<double>(MinorFaults() - faults), benchmark::Counter::kAvgIterations);
}

}   // namespace

BENCHMARK_CAPTURE(BM_OpenAsTheView, jpeg, ".jpg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CvImread, jpeg, ".jpg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenAsTheView, png, ".png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CvImread, png, ".png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenAsTheView, tiff, ".tif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CvImread, tiff, ".tif")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
