// The point and geometry operations on a 4096 x 4096 24-bit image and on 4096 x 4096 table images,
// each beside the OpenCV call that does the same job, in the same run. Both sides use the same number
// of threads: the project's operations take one per core the process may run on, and OpenCV is set to
// that count. Run pinned for one-core figures: taskset -c 2 build/bench/image_ops_bench
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "app/image/core/dib.h"
#include "app/image/core/parallel_rows.h"
#include "app/image/geometry/geometry.h"
#include "app/image/geometry/resample.h"
#include "app/image/point/point.h"
#include "bench/form_argument.h"

namespace {

constexpr int kSize = 4096;

const bool kEqualThreads = (cv::setNumThreads(static_cast<int>(dib_worker_threads())), true);

// Blocks freed by one run are kept by the heap and reused by the next, on both sides: otherwise every
// new image is fresh pages from the system, and on a virtual machine their first touches cost more than
// the operations timed.
const bool kReusedHeap = (mallopt(M_MMAP_MAX, 0), mallopt(M_TRIM_THRESHOLD, 1 << 30), true);

// ZV_GEOMETRY_VECTORS=256 (or 128), or --form=avx2 (or plain), measures the narrower vector paths
// of the geometry loops.
const bool kVectors = (std::getenv("ZV_GEOMETRY_VECTORS") != nullptr &&
                           (pd_geometry_vector_limit(std::atoi(std::getenv("ZV_GEOMETRY_VECTORS"))), true),
                       true);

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
cv::Mat rotation_matrix(int cols, int rows, int* w, int* h);

void BM_Rotate17Bilinear_Cv(benchmark::State& state) {
  fresh_mats(state, [](const cv::Mat& s, cv::Mat& d) {
    int w, h;
    const cv::Mat m = rotation_matrix(s.cols, s.rows, &w, &h);
    cv::warpAffine(s, d, m, cv::Size(w, h), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
  });
}

// 24 bits: the bilinear setting beside OpenCV's bilinear resize. The bicubic setting is OpenCV's own
// resize (cubic when growing) by design: BM_Scale150Bicubic times that call on both sides, so its
// figure is what the project adds around it, not two resamplers.
void BM_Scale50Bilinear_Zv(benchmark::State& state) {
  fresh_copies(state, [](PackedDib** d) { pd_scale(d, kSize / 2, kSize / 2, 1); });
}
void BM_Scale50Bilinear_Cv(benchmark::State& state) {
  fresh_mats(state, [](const cv::Mat& s, cv::Mat& d) {
    cv::resize(s, d, cv::Size(kSize / 2, kSize / 2), 0, 0, cv::INTER_LINEAR);
  });
}

void BM_Scale150Bilinear_Zv(benchmark::State& state) {
  fresh_copies(state, [](PackedDib** d) { pd_scale(d, kSize * 3 / 2, kSize * 3 / 2, 1); });
}
void BM_Scale150Bilinear_Cv(benchmark::State& state) {
  fresh_mats(state, [](const cv::Mat& s, cv::Mat& d) {
    cv::resize(s, d, cv::Size(kSize * 3 / 2, kSize * 3 / 2), 0, 0, cv::INTER_LINEAR);
  });
}

void BM_Scale150Bicubic_Zv(benchmark::State& state) {
  fresh_copies(state, [](PackedDib** d) { pd_scale(d, kSize * 3 / 2, kSize * 3 / 2, 2); });
}
void BM_Scale150Bicubic_Cv(benchmark::State& state) {
  fresh_mats(state, [](const cv::Mat& s, cv::Mat& d) {
    cv::resize(s, d, cv::Size(kSize * 3 / 2, kSize * 3 / 2), 0, 0, cv::INTER_CUBIC);
  });
}

void BM_Rotate17Bicubic_Zv(benchmark::State& state) {
  fresh_copies(state, [](PackedDib** d) { pd_rotate(d, 17.0f, 1); });
}

cv::Mat rotation_matrix(int cols, int rows, int* w, int* h) {
  pd_rotated_size(cols, rows, 17.0f, w, h);
  cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(cols / 2.0f, rows / 2.0f), -17.0, 1.0);
  m.at<double>(0, 2) += (*w - cols) / 2.0;
  m.at<double>(1, 2) += (*h - rows) / 2.0;
  return m;
}

void BM_Rotate17Bicubic_Cv(benchmark::State& state) {
  fresh_mats(state, [](const cv::Mat& s, cv::Mat& d) {
    int w, h;
    const cv::Mat m = rotation_matrix(s.cols, s.rows, &w, &h);
    cv::warpAffine(s, d, m, cv::Size(w, h), cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar::all(255));
  });
}

// --- table images: 4096 x 4096 at 1, 4 and 8 bits, colour and grey tables ---
// Both sides give a table index for every pixel of the result. OpenCV resamples the picture's values,
// the greys themselves for a grey table (one channel) or the colours (three), and maps each result
// back to the index of its nearest entry: through the grey-to-index table for a grey table, through a
// nearest index made beforehand for every colour (the 16M-entry table, made untimed) otherwise.
// OpenCV's indices stay one a byte; the project's are packed at 1 and 4 bits.

struct TableCase {
  int bits;
  bool grey;
};
TableCase table_case(const benchmark::State& state) {
  return {static_cast<int>(state.range(0)), state.range(1) != 0};
}
int table_slot(TableCase c) {
  return (c.bits == 1 ? 0 : c.bits == 4 ? 1 : 2) + (c.grey ? 3 : 0);
}

// The table of a case: 8 bits: a 3-3-2 colour cube, or 256 greys; 4 bits: a 2-2-2 cube and 8 greys,
// or 16 greys; 1 bit: black and white.
void fill_table(TableCase c, DibRgbQuad* table) {
  const unsigned entries = 1u << c.bits;
  for (unsigned i = 0; i < entries; ++i) {
    if (c.grey || c.bits == 1) {
      const auto g = static_cast<uint8_t>(i * 255 / (entries - 1));
      table[i] = {g, g, g, 0};
    } else if (c.bits == 8) {
      table[i] = {static_cast<uint8_t>((i & 3) * 85), static_cast<uint8_t>((i >> 2 & 7) * 36),
                  static_cast<uint8_t>((i >> 5) * 36), 0};
    } else {
      const uint8_t g = static_cast<uint8_t>((i & 7) * 36);
      table[i] = i < 8 ? DibRgbQuad{static_cast<uint8_t>((i & 1) * 255), static_cast<uint8_t>((i >> 1 & 1) * 255),
                                    static_cast<uint8_t>((i >> 2) * 255), 0}
                       : DibRgbQuad{g, g, g, 0};
    }
  }
}

unsigned index_at(const PackedDib* d, int bits, int x, int y) {
  const uint8_t* in = dib_row(d, y);
  return bits == 8 ? in[x] : bits == 4 ? (in[x >> 1] >> (x & 1 ? 0 : 4)) & 15 : in[x >> 3] >> (7 - (x & 7)) & 1;
}

// The 24-bit picture's gradients and noise, each pixel given its nearest entry.
const PackedDib* table_picture(TableCase c) {
  static PackedDib* images[6] = {};
  PackedDib*& d = images[table_slot(c)];
  if (d == nullptr) {
    d = dib_create(kSize, kSize, static_cast<uint16_t>(c.bits));
    fill_table(c, dib_colors(d));
    LookupPalette palette;
    pd_lookup_palette(d, &palette);
    const PackedDib* rgb = picture();
    for (int y = 0; y < kSize; ++y) {
      const uint8_t* in = dib_row(rgb, y);
      uint8_t* out = dib_row(d, y);
      std::memset(out, 0, dib_stride(kSize, static_cast<uint16_t>(c.bits)));
      for (int x = 0; x < kSize; ++x) {
        const uint8_t* p = in + 3 * x;
        const unsigned best = palette.nearest(p[2], p[1], p[0]);
        if (c.bits == 8) out[x] = static_cast<uint8_t>(best);
        if (c.bits == 4) out[x >> 1] = static_cast<uint8_t>(out[x >> 1] | best << (x & 1 ? 0 : 4));
        if (c.bits == 1 && best) out[x >> 3] = static_cast<uint8_t>(out[x >> 3] | 0x80 >> (x & 7));
      }
    }
  }
  return d;
}

// OpenCV's input and its way back to indices.
struct TableMats {
  cv::Mat values;                         // greys (CV_8UC1) or blue-green-red colours (CV_8UC3)
  cv::Mat grey_to_index;                  // grey tables: 1 x 256
  std::vector<uint8_t> colour_to_index;   // colour tables: blue | green << 8 | red << 16 -> index
};

const TableMats& table_mats(TableCase c) {
  static TableMats mats[6];
  TableMats& m = mats[table_slot(c)];
  if (m.values.empty()) {
    const PackedDib* d = table_picture(c);
    const DibRgbQuad* table = dib_colors(const_cast<PackedDib*>(d));
    LookupPalette palette;
    pd_lookup_palette(d, &palette);
    const bool grey = c.grey || c.bits == 1;
    m.values.create(kSize, kSize, grey ? CV_8UC1 : CV_8UC3);
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const DibRgbQuad e = table[index_at(d, c.bits, x, y)];
        if (grey) {
          m.values.at<uint8_t>(y, x) = e.rgbRed;
        } else {
          m.values.at<cv::Vec3b>(y, x) = cv::Vec3b(e.rgbBlue, e.rgbGreen, e.rgbRed);
        }
      }
    }
    if (grey) {
      m.grey_to_index.create(1, 256, CV_8U);
      for (int v = 0; v < 256; ++v)
        m.grey_to_index.at<uint8_t>(v) = static_cast<uint8_t>(
            palette.nearest(static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)));
    } else {
      m.colour_to_index.resize(size_t{1} << 24);
      std::vector<uint32_t> colours(256);
      for (uint32_t high = 0; high < (1u << 16); ++high) {
        for (uint32_t b = 0; b < 256; ++b) colours[b] = high << 8 | b;
        palette.nearest_many(colours.data(), 256, m.colour_to_index.data() + (size_t{high} << 8));
      }
    }
  }
  return m;
}

// The resampled values (dst) into indices, one a byte.
void to_indices(const TableMats& m, const cv::Mat& dst, cv::Mat& indices) {
  if (!m.grey_to_index.empty()) {
    cv::LUT(dst, m.grey_to_index, indices);
    return;
  }
  indices.create(dst.rows, dst.cols, CV_8UC1);
  const uint8_t* lut = m.colour_to_index.data();
  for (int y = 0; y < dst.rows; ++y) {
    const uint8_t* in = dst.ptr<uint8_t>(y);
    uint8_t* out = indices.ptr<uint8_t>(y);
    for (int x = 0; x < dst.cols; ++x, in += 3) out[x] = lut[in[0] | in[1] << 8 | in[2] << 16];
  }
}

template <typename Op>
void fresh_table_copies(benchmark::State& state, Op&& op) {
  const PackedDib* src = table_picture(table_case(state));
  for (auto _ : state) {
    state.PauseTiming();
    PackedDib* dib = dib_duplicate(src);
    state.ResumeTiming();
    op(&dib);
    state.PauseTiming();
    dib_free(dib);
    state.ResumeTiming();
  }
}

template <typename Op>
void fresh_value_mats(benchmark::State& state, Op&& op) {
  const TableMats& m = table_mats(table_case(state));
  for (auto _ : state) {
    state.PauseTiming();
    cv::Mat src = m.values.clone();
    cv::Mat dst, indices;
    state.ResumeTiming();
    op(src, dst);
    src.release();
    to_indices(m, dst, indices);
    dst.release();
    state.PauseTiming();
    indices.release();
    state.ResumeTiming();
  }
}

void BM_TableScale50Bilinear_Zv(benchmark::State& state) {
  fresh_table_copies(state, [](PackedDib** d) { pd_scale(d, kSize / 2, kSize / 2, 1); });
}
void BM_TableScale50Bilinear_Cv(benchmark::State& state) {
  fresh_value_mats(state, [](const cv::Mat& s, cv::Mat& d) {
    cv::resize(s, d, cv::Size(kSize / 2, kSize / 2), 0, 0, cv::INTER_LINEAR);
  });
}
void BM_TableScale150Bilinear_Zv(benchmark::State& state) {
  fresh_table_copies(state, [](PackedDib** d) { pd_scale(d, kSize * 3 / 2, kSize * 3 / 2, 1); });
}
void BM_TableScale150Bilinear_Cv(benchmark::State& state) {
  fresh_value_mats(state, [](const cv::Mat& s, cv::Mat& d) {
    cv::resize(s, d, cv::Size(kSize * 3 / 2, kSize * 3 / 2), 0, 0, cv::INTER_LINEAR);
  });
}
void BM_TableScale150Bicubic_Zv(benchmark::State& state) {
  fresh_table_copies(state, [](PackedDib** d) { pd_scale(d, kSize * 3 / 2, kSize * 3 / 2, 2); });
}
void BM_TableScale150Bicubic_Cv(benchmark::State& state) {
  fresh_value_mats(state, [](const cv::Mat& s, cv::Mat& d) {
    cv::resize(s, d, cv::Size(kSize * 3 / 2, kSize * 3 / 2), 0, 0, cv::INTER_CUBIC);
  });
}
void BM_TableRotate17Bilinear_Zv(benchmark::State& state) {
  fresh_table_copies(state, [](PackedDib** d) { pd_rotate(d, 17.0f, 0); });
}
void BM_TableRotate17Bilinear_Cv(benchmark::State& state) {
  fresh_value_mats(state, [](const cv::Mat& s, cv::Mat& d) {
    int w, h;
    const cv::Mat m = rotation_matrix(s.cols, s.rows, &w, &h);
    cv::warpAffine(s, d, m, cv::Size(w, h), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
  });
}
void BM_TableRotate17Bicubic_Zv(benchmark::State& state) {
  fresh_table_copies(state, [](PackedDib** d) { pd_rotate(d, 17.0f, 1); });
}
void BM_TableRotate17Bicubic_Cv(benchmark::State& state) {
  fresh_value_mats(state, [](const cv::Mat& s, cv::Mat& d) {
    int w, h;
    const cv::Mat m = rotation_matrix(s.cols, s.rows, &w, &h);
    cv::warpAffine(s, d, m, cv::Size(w, h), cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar::all(255));
  });
}

}   // namespace

// Each side runs a while untimed first, so that both start with the heap grown to their blocks.
#define ZV_PAIR(name)                                                                          \
  BENCHMARK(BM_##name##_Zv)->MinWarmUpTime(0.2)->Unit(benchmark::kMillisecond)->UseRealTime(); \
  BENCHMARK(BM_##name##_Cv)->MinWarmUpTime(0.2)->Unit(benchmark::kMillisecond)->UseRealTime()

ZV_PAIR(BrightnessContrast);
ZV_PAIR(Gamma);
ZV_PAIR(Invert);
BENCHMARK(BM_InvertLut_Cv)->Unit(benchmark::kMillisecond)->UseRealTime();
ZV_PAIR(Grey);
ZV_PAIR(Rotate90);
ZV_PAIR(Rotate17Bilinear);
ZV_PAIR(Rotate17Bicubic);
ZV_PAIR(Scale50Bilinear);
ZV_PAIR(Scale150Bilinear);
ZV_PAIR(Scale150Bicubic);

// Arguments: bits per pixel, and 1 for a grey table.
#define ZV_TABLE_ARGS(b) b->Args({1, 1})->Args({4, 0})->Args({4, 1})->Args({8, 0})->Args({8, 1})
#define ZV_TABLE_PAIR(name)                                                                                   \
  ZV_TABLE_ARGS(BENCHMARK(BM_##name##_Zv))->MinWarmUpTime(0.2)->Unit(benchmark::kMillisecond)->UseRealTime(); \
  ZV_TABLE_ARGS(BENCHMARK(BM_##name##_Cv))->MinWarmUpTime(0.2)->Unit(benchmark::kMillisecond)->UseRealTime()

ZV_TABLE_PAIR(TableScale50Bilinear);
ZV_TABLE_PAIR(TableScale150Bilinear);
ZV_TABLE_PAIR(TableScale150Bicubic);
ZV_TABLE_PAIR(TableRotate17Bilinear);
ZV_TABLE_PAIR(TableRotate17Bicubic);

int main(int argc, char** argv) {
  const std::string form = zv::bench::TakeFormArgument(argc, argv);
  if (!form.empty()) pd_geometry_vector_limit(form == "plain" ? 128 : form == "avx2" ? 256 : 512);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
