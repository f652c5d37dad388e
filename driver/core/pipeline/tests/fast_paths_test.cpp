// The vector forms against the plain loops: random frames of odd sizes (narrower and wider than one
// vector segment), every Bayer phase, 8- and 16-bit samples, and each colour-stage variant.
#include "driver/core/pipeline/fast_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "driver/core/pipeline/bayer.h"
#include "driver/core/pipeline/imgproc.h"

namespace {

using zv::pipeline::FastForm;
using zv::pipeline::set_fast_form;
using zv::pipeline::set_fast_paths_enabled;

// The plain loops first (the reference), then each vector form this processor has.
std::vector<FastForm> forms() {
  std::vector<FastForm> f = {FastForm::kPlain};
  for (FastForm v : {FastForm::kAvx2, FastForm::kAvx512})
    if (zv::pipeline::fast_form_supported(v)) f.push_back(v);
  return f;
}
const char* form_name(FastForm f) {
  return f == FastForm::kPlain ? "plain" : f == FastForm::kAvx2 ? "AVX2" : "AVX-512";
}

struct Size {
  int w, h;
};
constexpr Size kSizes[] = {{5, 5}, {7, 4}, {37, 29}, {129, 11}, {301, 13}, {523, 6}, {97, 71}};

// Frames of random samples: in range, in range with many at the extremes, with a few that use every
// bit (16-bit frames can carry them), or all at the extremes (at 16 bits, neighbours whose Cb or Cr
// lie more than 32767 apart).
enum class Kind { kInRange, kExtremes, kWild, kTwoLevels };
template <typename T>
std::vector<T> random_frame(int w, int h, int bit_depth, uint32_t seed, Kind kind = Kind::kWild) {
  std::mt19937 rng(seed);
  std::vector<T> raw(static_cast<size_t>(w) * h);
  const uint32_t top = (1u << bit_depth) - 1;
  for (T& v : raw) {
    const uint32_t r = rng();
    if (kind == Kind::kWild && r % 16 == 0)
      v = static_cast<T>(r % 64 == 0 ? ~uint32_t{0} : rng());   // the largest value indexes tables' last entries
    else if ((kind == Kind::kExtremes && r % 2 == 0) || kind == Kind::kTwoLevels)
      v = static_cast<T>(r % 4 < 2 ? top : 0);
    else
      v = static_cast<T>(rng() % (top + 1));
  }
  return raw;
}

struct FastPathsTest : testing::Test {
  void SetUp() override { imgproc_set_processor_count(1); }
  void TearDown() override {
    set_fast_paths_enabled(true);
    imgproc_set_processor_count(0);
  }
};

// A processing context of the picture's size at T's depth, the homogeneity method run on it, and its
// release.
template <typename T>
ImgProcContext* picture_context(const Size& s, uint32_t phase) {
  ImgProcCameraInfo info;
  info.out_width = info.proc_width = s.w;
  info.out_height = info.proc_height = s.h;
  ImgProcContext* ctx =
      sizeof(T) == 2 ? imgproc_create16(info, nullptr, nullptr) : imgproc_create8(info, nullptr, nullptr);
  ctx->bayer_phase = phase;
  return ctx;
}
template <typename T>
void run_homogeneity(ImgProcContext* ctx, const Size& s, const std::vector<T>& raw, std::vector<T>& out) {
  if constexpr (sizeof(T) == 1) {
    imgproc_demosaic_homogeneity8(ctx, s.w, s.h, raw.data(), out.data());
  } else {
    imgproc_demosaic_homogeneity16(ctx, s.w, s.h, raw.data(), out.data());
  }
}
template <typename T>
void release_context(ImgProcContext* ctx) {
  sizeof(T) == 2 ? imgproc_destroy16(ctx) : imgproc_destroy8(ctx);
}

// Demosaic methods with a fast form: 0 bilinear, 1 VNG, 2 edge-directed, 3 homogeneity (its median).
template <typename T>
void demosaic(int method, uint32_t phase, const Size& s, const std::vector<T>& raw, std::vector<T>& out,
              int bit_depth) {
  out.assign(imgproc_row_stride(s.w) * s.h, 0);
  if (method == 3) {
    ImgProcContext* ctx = picture_context<T>(s, phase);
    run_homogeneity(ctx, s, raw, out);
    release_context<T>(ctx);
    return;
  }
  if constexpr (sizeof(T) == 1) {
    auto f = method == 0 ? imgproc_demosaic_bilinear8 : method == 1 ? imgproc_demosaic_vng8 : imgproc_demosaic_edge8;
    f(phase, s.w, s.h, raw.data(), out.data(), bit_depth);
  } else {
    auto f = method == 0 ? imgproc_demosaic_bilinear16 : method == 1 ? imgproc_demosaic_vng16 : imgproc_demosaic_edge16;
    f(phase, s.w, s.h, raw.data(), out.data(), bit_depth);
  }
}

TEST_F(FastPathsTest, BareDemosaicMatchesThePlainLoops) {
  for (int method : {0, 1, 2, 3}) {
    for (Kind kind : {Kind::kInRange, Kind::kExtremes, Kind::kWild}) {
      for (const Size& s : kSizes) {
        for (uint32_t phase = 0; phase < 4; ++phase) {
          SCOPED_TRACE(testing::Message() << "method " << method << ", kind " << static_cast<int>(kind) << ", " << s.w
                                          << "x" << s.h << " phase " << phase);
          const auto raw8 = random_frame<uint8_t>(s.w, s.h, 8, phase * 7 + s.w, kind);
          const auto raw16 = random_frame<uint16_t>(s.w, s.h, 12, phase * 11 + s.h, kind);
          // Samples beyond 12 bits: every bit of 14 and 16 (the 16-bit chroma distances pass 32 bits).
          const auto raw14 = random_frame<uint16_t>(s.w, s.h, 14, phase * 13 + s.h, kind);
          const auto raw16_full = random_frame<uint16_t>(s.w, s.h, 16, phase * 17 + s.w, kind);
          std::vector<uint8_t> out8[2];
          std::vector<uint16_t> out16[2], out14[2], out16_full[2];
          for (FastForm f : forms()) {
            SCOPED_TRACE(form_name(f));
            const int k = f == FastForm::kPlain ? 0 : 1;
            set_fast_form(f);
            demosaic(method, phase, s, raw8, out8[k], 8);
            demosaic(method, phase, s, raw16, out16[k], 12);
            demosaic(method, phase, s, raw14, out14[k], 14);
            demosaic(method, phase, s, raw16_full, out16_full[k], 16);
            if (k) {
              EXPECT_EQ(out8[0], out8[1]);
              EXPECT_EQ(out16[0], out16[1]);
              EXPECT_EQ(out14[0], out14[1]) << "depth 14";
              EXPECT_EQ(out16_full[0], out16_full[1]) << "depth 16";
            }
          }
        }
      }
    }
  }
}

// Images larger than kCachedImageBytes are written past the cache, segment by segment, from rows of
// the cache, while the raw rows below are fetched ahead: frames just over that size, of odd widths
// (rows and segments off the 64-byte lines), at 8 bits, at 12 bits in words and at 16 (sums past
// 16-bit lanes), through the bilinear demosaic against the plain loops. The 256-bit form writes
// words past the cache only beyond kLastLevelCacheBytes: frames just over that, too.
template <typename T>
void expect_large_bilinear_forms_agree(int w, uint32_t phase, int bit_depth,
                                       size_t limit = zv::pipeline::kCachedImageBytes) {
  const Size s{w, static_cast<int>(limit / (imgproc_row_stride(w) * sizeof(T))) + 3};
  SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " phase " << phase);
  const auto raw = random_frame<T>(s.w, s.h, bit_depth, phase + s.w);
  std::vector<T> plain, out;
  for (FastForm f : forms()) {
    SCOPED_TRACE(form_name(f));
    set_fast_form(f);
    demosaic(0, phase, s, raw, f == FastForm::kPlain ? plain : out, bit_depth);
    if (f != FastForm::kPlain) {
      EXPECT_TRUE(out == plain);
    }
  }
}
TEST_F(FastPathsTest, BilinearOfImagesLargerThanTheCacheMatchesThePlainLoops) {
  expect_large_bilinear_forms_agree<uint8_t>(2053, 1, 8);
  expect_large_bilinear_forms_agree<uint8_t>(1030, 2, 8);
  expect_large_bilinear_forms_agree<uint16_t>(1451, 3, 12);
  expect_large_bilinear_forms_agree<uint16_t>(1283, 0, 16);
  expect_large_bilinear_forms_agree<uint16_t>(1451, 2, 16, zv::pipeline::kLastLevelCacheBytes);
  expect_large_bilinear_forms_agree<uint16_t>(1283, 1, 12, zv::pipeline::kLastLevelCacheBytes);
}

// The homogeneity method's work images (candidates, YCbCr forms, thresholds, counts, sums), when
// asked for, as the plain steps leave them, and the output with them, on widths at and just over one
// vector of interior pixels, with samples beyond the depth, and at 14 and 16 bits (chroma distances
// within 32 bits, and past them).
template <typename T>
void homogeneity_work(uint32_t phase, const Size& s, int bit_depth, Kind kind) {
  const auto raw = random_frame<T>(s.w, s.h, bit_depth, phase * 13 + s.w * 3 + s.h, kind);
  std::vector<std::vector<T>> images[2];
  std::vector<std::vector<int32_t>> maps[2];
  std::vector<T> outs[2];
  for (FastForm f : forms()) {
    SCOPED_TRACE(form_name(f));
    const int k = f == FastForm::kPlain ? 0 : 1;
    set_fast_form(f);
    ImgProcContext* ctx = picture_context<T>(s, phase);
    ctx->bit_depth = bit_depth;
    ctx->homog_work_images = true;
    std::vector<T> out(imgproc_row_stride(s.w) * s.h, 0);
    run_homogeneity(ctx, s, raw, out);
    if constexpr (sizeof(T) == 1) {
      images[k].assign(ctx->homog_images8, ctx->homog_images8 + 4);
    } else {
      images[k].assign(ctx->homog_images16, ctx->homog_images16 + 4);
    }
    maps[k].assign(ctx->homog_maps, ctx->homog_maps + 6);
    outs[k] = out;
    release_context<T>(ctx);
    if (k) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(images[0][i], images[1][i]) << "image " << i;
      for (int i = 0; i < 6; ++i) EXPECT_EQ(maps[0][i], maps[1][i]) << "map " << i;
      EXPECT_EQ(outs[0], outs[1]);
    }
  }
}

TEST_F(FastPathsTest, HomogeneityWorkImagesMatchThePlainSteps) {
  constexpr Size kWorkSizes[] = {{12, 9}, {20, 7}, {21, 6}, {37, 29}, {100, 5}};
  for (const Size& s : kWorkSizes) {
    for (uint32_t phase = 0; phase < 4; ++phase) {
      for (Kind kind : {Kind::kInRange, Kind::kExtremes, Kind::kWild}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " phase " << phase << " kind "
                                        << static_cast<int>(kind));
        homogeneity_work<uint8_t>(phase, s, 8, kind);
        homogeneity_work<uint8_t>(phase, s, 6, kind);
        homogeneity_work<uint16_t>(phase, s, 12, kind);
        homogeneity_work<uint16_t>(phase, s, 14, kind);
        homogeneity_work<uint16_t>(phase, s, 16, kind);
      }
      homogeneity_work<uint16_t>(phase, s, 16, Kind::kTwoLevels);
    }
  }
}

// The homogeneity method (with its median) at one depth, as the processor's context runs it.
template <typename T>
std::vector<T> homogeneity(uint32_t phase, const Size& s, const std::vector<T>& raw, int bit_depth) {
  ImgProcContext* ctx = picture_context<T>(s, phase);
  ctx->bit_depth = bit_depth;
  std::vector<T> out(imgproc_row_stride(s.w) * s.h, 0);
  run_homogeneity(ctx, s, raw, out);
  release_context<T>(ctx);
  return out;
}
template <typename T>
void expect_homogeneity_forms_agree(uint32_t phase, const Size& s, const std::vector<T>& raw, int bit_depth) {
  std::vector<T> plain;
  for (FastForm f : forms()) {
    SCOPED_TRACE(form_name(f));
    set_fast_form(f);
    auto out = homogeneity(phase, s, raw, bit_depth);
    if (f == FastForm::kPlain)
      plain = std::move(out);
    else
      EXPECT_EQ(plain, out);
  }
}

// The word lanes keep their plane rows a fixed distance apart for frames up to 4096 wide and as far
// apart as the width asks beyond: widths on both sides of that edge.
TEST_F(FastPathsTest, HomogeneityAtThePlaneRowEdgeMatchesThePlainLoops) {
  for (int w : {4096, 4097, 4160}) {
    const Size s{w, 7};
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    expect_homogeneity_forms_agree(1, s, random_frame<uint8_t>(s.w, s.h, 8, 11 + s.w, Kind::kInRange), 8);
    expect_homogeneity_forms_agree(2, s, random_frame<uint16_t>(s.w, s.h, 12, 13 + s.w, Kind::kInRange), 12);
  }
}

// Greys put Cb and Cr on whole numbers, where the single-precision YCbCr never settles: flat 8 x 8
// blocks of every byte value, at full depth and below it (the samples then beyond the depth too).
TEST_F(FastPathsTest, HomogeneityOfEveryGreyMatchesThePlainLoops) {
  const Size s{16 * 8 + 5, 16 * 8 + 3};
  std::vector<uint8_t> raw(static_cast<size_t>(s.w) * s.h);
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x)
      raw[static_cast<size_t>(y) * s.w + x] = static_cast<uint8_t>((x / 8 + 16 * (y / 8)) & 255);
  for (int bit_depth : {8, 7, 6})
    for (uint32_t phase = 0; phase < 4; ++phase) {
      SCOPED_TRACE(testing::Message() << "depth " << bit_depth << " phase " << phase);
      expect_homogeneity_forms_agree(phase, s, raw, bit_depth);
    }
}

// Widths at and around the word lanes' vectors (16 and 32 interior pixels), with the last vector of
// a row moved back over the one before it; 12-bit frames in range run in words, a frame with one
// sample above 4095 in 32-bit lanes, as do 14- and 16-bit frames (random, and half at the extremes).
TEST_F(FastPathsTest, HomogeneityAtVectorEdgesMatchesThePlainLoops) {
  for (int interior : {15, 16, 17, 31, 32, 33, 47, 63, 64, 65}) {
    const Size s{interior + 4, 9};
    for (uint32_t phase = 0; phase < 4; ++phase) {
      SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " phase " << phase);
      expect_homogeneity_forms_agree(phase, s, random_frame<uint8_t>(s.w, s.h, 8, phase + 3 * s.w, Kind::kInRange), 8);
      expect_homogeneity_forms_agree(phase, s, random_frame<uint8_t>(s.w, s.h, 8, phase + 5 * s.w, Kind::kExtremes), 8);
      auto raw16 = random_frame<uint16_t>(s.w, s.h, 12, phase + 7 * s.w, Kind::kInRange);
      expect_homogeneity_forms_agree(phase, s, raw16, 12);
      raw16[raw16.size() / 2] = 4096;
      expect_homogeneity_forms_agree(phase, s, raw16, 12);
      for (int depth : {14, 16})
        for (Kind kind : {Kind::kInRange, Kind::kExtremes, Kind::kTwoLevels})
          expect_homogeneity_forms_agree(phase, s, random_frame<uint16_t>(s.w, s.h, depth, phase + depth * s.w, kind),
                                         depth);
    }
  }
}

// Frames deeper than 12 bits over several strips of the median (which 16-bit frames deeper than 14
// bits are handed to as planes of 32-bit words, a strip's last row then the next one's first):
// heights that end in a part strip, rows of odd lengths, samples in range, at the extremes, beyond
// the depth, and of two levels.
TEST_F(FastPathsTest, HomogeneityOfDeepFramesOverSeveralStripsMatchesThePlainLoops) {
  for (const Size& s : {Size{41, 75}, Size{70, 40}, Size{203, 37}}) {
    for (uint32_t phase = 0; phase < 4; ++phase) {
      for (int depth : {14, 15, 16}) {
        for (Kind kind : {Kind::kInRange, Kind::kExtremes, Kind::kWild, Kind::kTwoLevels}) {
          SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " phase " << phase << " depth " << depth << " kind "
                                          << static_cast<int>(kind));
          expect_homogeneity_forms_agree(
              phase, s, random_frame<uint16_t>(s.w, s.h, depth, phase + depth * s.w + s.h, kind), depth);
        }
      }
    }
  }
}

// Step 2 of 16-bit samples in every vector body against the plain code's double-precision sums.
// Their single-precision sums settle a value only where its fraction lies far enough from a whole
// number: the triples here are those the margin is there for.
struct Triple {
  uint16_t r, g, b;
};
void expect_ycbcr_bodies_agree(const std::vector<Triple>& triples, int bit_depth) {
  const int n = static_cast<int>(triples.size()), m = (1 << bit_depth) - 1;
  std::vector<uint16_t> planes[3], plain(3 * triples.size());
  for (auto& p : planes) p.resize(triples.size());
  bool words = true;
  for (int i = 0; i < n; ++i) {
    const Triple& t = triples[static_cast<size_t>(i)];
    planes[0][i] = t.r, planes[1][i] = t.g, planes[2][i] = t.b;
    words = words && std::max({t.r, t.g, t.b}) < 4096;
    int v[3];
    imgproc_rgb_to_ycbcr16(t.r, t.g, t.b, &v[0], &v[1], &v[2], bit_depth);
    for (int c = 0; c < 3; ++c) plain[3 * static_cast<size_t>(i) + c] = static_cast<uint16_t>(v[c]);
  }
  int ran = 0;
  for (int body = words ? 0 : 3; body < 5; ++body) {
    std::vector<uint16_t> ycc(plain.size(), 0xA5A5);
    if (!zv::pipeline::fast_homogeneity_ycbcr(body, n, m, planes[0].data(), planes[1].data(), planes[2].data(),
                                              ycc.data()))
      continue;
    ++ran;
    for (int i = 0; i < n; ++i) {
      const size_t j = 3 * static_cast<size_t>(i);
      const Triple& t = triples[static_cast<size_t>(i)];
      ASSERT_TRUE(std::equal(ycc.begin() + j, ycc.begin() + j + 3, plain.begin() + j))
          << "body " << body << " depth " << bit_depth << ": rgb " << t.r << " " << t.g << " " << t.b << " gives "
          << ycc[j] << " " << ycc[j + 1] << " " << ycc[j + 2] << ", not " << plain[j] << " " << plain[j + 1] << " "
          << plain[j + 2];
    }
  }
  if (!ran) GTEST_SKIP() << "no vector body on this processor";
}

// Every grey (Cb and Cr on the whole number 128 k, Y on one for multiples of 85), at depths where
// 4095 lies beyond the depth too.
TEST_F(FastPathsTest, SixteenBitYCbCrOfEveryGreyMatchesThePlainSums) {
  std::vector<Triple> greys;
  for (int v = 0; v < 4096; ++v) greys.push_back({uint16_t(v), uint16_t(v), uint16_t(v)});
  for (int bit_depth : {12, 11, 10, 9, 8, 7}) expect_ycbcr_bodies_agree(greys, bit_depth);
}

// `count` random triples of samples below `range` some of whose double-precision YCbCr sums, at
// depth bit_depth, lie within `distance` of a whole number; `below` counts those lying under it.
std::vector<Triple> near_whole_triples(std::mt19937& rng, int bit_depth, int range, size_t count, double distance,
                                       int* below = nullptr) {
  const int k = ((1 << bit_depth) - 1) / 255;
  std::vector<Triple> near;
  while (near.size() < count) {
    const Triple t{uint16_t(rng() % range), uint16_t(rng() % range), uint16_t(rng() % range)};
    const double sums[3] = {0.2567882352941176 * t.r + 0.5041294117647058 * t.g + 0.09790588235294118 * t.b + 16 * k,
                            0.4392156862745098 * t.b - 0.2909921568627451 * t.g - 0.1482235294117647 * t.r + 128 * k,
                            0.4392156862745098 * t.r - 0.36778823529411764 * t.g - 0.07142745098039215 * t.b + 128 * k};
    for (double v : sums)
      if (std::abs(v - std::round(v)) < distance) {
        near.push_back(t);
        if (below) *below += v < std::round(v);
        break;
      }
  }
  return near;
}

// Triples whose double-precision sums lie within 2^-8 of a whole number (found by search, greys among
// them), the corners and edges of the sample cube, and samples above 4095 (the 32-bit lanes only).
TEST_F(FastPathsTest, SixteenBitYCbCrNearWholeNumbersMatchesThePlainSums) {
  std::mt19937 rng(4095);
  for (int bit_depth : {12, 10}) {
    const std::vector<Triple> near = near_whole_triples(rng, bit_depth, 4096, 40000, 1.0 / 256);
    SCOPED_TRACE(testing::Message() << "depth " << bit_depth);
    expect_ycbcr_bodies_agree(near, bit_depth);
    std::vector<Triple> edges;
    for (int r : {0, 1, 2, 254, 255, 256, 4093, 4094, 4095})
      for (int g : {0, 1, 2, 254, 255, 256, 4093, 4094, 4095})
        for (int b : {0, 1, 2, 254, 255, 256, 4093, 4094, 4095})
          edges.push_back({uint16_t(r), uint16_t(g), uint16_t(b)});
    expect_ycbcr_bodies_agree(edges, bit_depth);
    for (Triple& t : edges) t.g = static_cast<uint16_t>(t.g == 4095 ? 65535 : t.g == 4094 ? 4096 : t.g);
    expect_ycbcr_bodies_agree(edges, bit_depth);
  }
}

// Triples whose double-precision sums lie within 2^-10 of a whole number, above and below it: where
// the single-precision sums' margins (5 and 8 units of 2^-13) decide between settling a value and
// leaving it to the double-precision sums, at depths whose offsets 16 k and 128 k differ.
TEST_F(FastPathsTest, SixteenBitYCbCrAtTheMarginsMatchesThePlainSums) {
  std::mt19937 rng(1023);
  for (int bit_depth : {12, 11, 9}) {
    int below = 0;
    const std::vector<Triple> near = near_whole_triples(rng, bit_depth, 1 << bit_depth, 20000, 1.0 / 1024, &below);
    ASSERT_GT(below, 5000);
    ASSERT_LT(below, 15000);
    SCOPED_TRACE(testing::Message() << "depth " << bit_depth);
    expect_ycbcr_bodies_agree(near, bit_depth);
  }
}

// Whole frames of flat 16-bit greys (every 16th value up to 4095, and 4095 itself) through each
// form of the homogeneity method, at depths that put some beyond the depth.
TEST_F(FastPathsTest, HomogeneityOfSixteenBitGreysMatchesThePlainLoops) {
  const Size s{16 * 8 + 5, 16 * 8 + 3};
  std::vector<uint16_t> raw(static_cast<size_t>(s.w) * s.h);
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) {
      const int i = x / 8 + 16 * (y / 8);
      raw[static_cast<size_t>(y) * s.w + x] = static_cast<uint16_t>(std::min(16 * (i & 255) + i / 256 * 15, 4095));
    }
  raw[static_cast<size_t>(s.w) * 4 + 4] = 4095;
  for (int bit_depth : {12, 10})
    for (uint32_t phase = 0; phase < 4; ++phase) {
      SCOPED_TRACE(testing::Message() << "depth " << bit_depth << " phase " << phase);
      expect_homogeneity_forms_agree(phase, s, raw, bit_depth);
    }
}

// The word lanes check each raw row as they reach it and hand the frame over to the 32-bit lanes at
// the first one with a sample above 4095: such a sample in each row of the top and bottom and in one
// of the middle, at the side and inside, on frames that take the 512-bit and the 256-bit words.
TEST_F(FastPathsTest, HomogeneityHandsOverAtASampleAbove4095) {
  for (const Size& s : {Size{53, 23}, Size{24, 19}}) {
    const auto in_range = random_frame<uint16_t>(s.w, s.h, 12, 4095 + s.w, Kind::kExtremes);
    for (int row : {0, 1, 2, 3, 4, 5, 6, 11, s.h - 4, s.h - 3, s.h - 2, s.h - 1})
      for (int x : {0, s.w / 2 + 1}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " row " << row << " column " << x);
        auto raw = in_range;
        raw[static_cast<size_t>(row) * s.w + x] = static_cast<uint16_t>(row % 2 ? 65535 : 4096);
        expect_homogeneity_forms_agree(row % 4, s, raw, 12);
      }
  }
}

// Heights at and around the median refinement's strips (16 and 32 rows of words), which take the
// chosen rows straight from the choice: a strip's last row and the row below it handed on to the
// next strip, and last strips of one row, part-filled and full.
TEST_F(FastPathsTest, HomogeneityAtStripEdgesMatchesThePlainLoops) {
  for (int interior : {1, 15, 16, 17, 31, 32, 33, 48, 63, 64, 65}) {
    const Size s{41, interior + 4};
    for (uint32_t phase = 0; phase < 4; ++phase) {
      SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " phase " << phase);
      expect_homogeneity_forms_agree(phase, s, random_frame<uint8_t>(s.w, s.h, 8, phase + 3 * s.h, Kind::kInRange), 8);
      expect_homogeneity_forms_agree(phase, s, random_frame<uint16_t>(s.w, s.h, 12, phase + 7 * s.h, Kind::kInRange),
                                     12);
      expect_homogeneity_forms_agree(phase, s, random_frame<uint16_t>(s.w, s.h, 12, phase + 9 * s.h, Kind::kExtremes),
                                     12);
    }
  }
}

// The homogeneity forms take integer square roots of chroma distances from the rounded float root:
// as it is below 2^24 (8-bit distances), less one where its square exceeds n up to 2 x 4095^2
// (distances of samples below 4096). Every n of both ranges, against the exact root.
TEST(FastPathsRoots, FloatRootsOfChromaDistancesNeedAtMostOneStepDown) {
  struct Range {
    int64_t top;
    bool step_down;
  };
  for (const Range& range : {Range{(int64_t{1} << 24) - 1, false}, Range{2 * int64_t{4095} * 4095, true}}) {
    int64_t wrong = 0, exact = 0;
    for (int64_t n = 0; n <= range.top; ++n) {
      while ((exact + 1) * (exact + 1) <= n) ++exact;
      int64_t r = static_cast<int64_t>(std::sqrt(static_cast<float>(n)));
      if (range.step_down && r * r > n) --r;
      wrong += r != exact;
    }
    EXPECT_EQ(wrong, 0) << "up to " << range.top;
  }
}

// The VNG forms divide by the count with a product: every difference of estimate sums that samples
// of 16 bits can give (|num| <= 8 x 65,535) truncates as the division does, for every count.
TEST(VngReciprocal, ProductTruncatesAsTheDivision) {
  for (int n = 1; n <= 8; ++n) {
    const float r = zv::pipeline::vng_reciprocal(n);
    int64_t wrong = 0;
    for (int num = -8 * 65535; num <= 8 * 65535; ++num)
      wrong += static_cast<int>(static_cast<float>(num) * r) != num / n;
    EXPECT_EQ(wrong, 0) << "count " << n;
  }
}

// 16-bit white balance whose tables hold their own index from 4096 on: the vector rows keep those
// samples and gather below, the entries at 4095 and 4096 read side by side; tails of every width.
TEST_F(FastPathsTest, SixteenBitWhiteBalanceOwnEntriesMatchThePlainLookups) {
  constexpr size_t kEntries = 65536, kOwnFrom = 4096;
  std::vector<uint16_t> t[3];
  for (int c = 0; c < 3; ++c) {
    t[c].resize(kEntries);
    for (size_t i = 0; i < kEntries; ++i)
      t[c][i] = static_cast<uint16_t>(i < kOwnFrom ? (i * (5 + c) + 17) % kOwnFrom : i);
  }
  const uint16_t* const tables[3] = {t[0].data(), t[1].data(), t[2].data()};
  for (int w : {1, 7, 8, 9, 31, 45}) {
    auto raw = random_frame<uint16_t>(w, 4, 16, static_cast<uint32_t>(w));
    const uint16_t edges[] = {0, 4094, 4095, 4096, 4097, 65534, 65535};
    for (size_t i = 0; i < raw.size(); i += 3) raw[i] = edges[i / 3 % 7];
    for (uint32_t phase = 0; phase < 4; ++phase) {
      std::vector<uint16_t> expected = raw;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < w; ++x) {
          const int cls = zv::pipeline::bayer_class(phase, x, y);
          uint16_t& v = expected[static_cast<size_t>(y) * w + x];
          v = t[cls == zv::pipeline::kRed ? 0 : cls == zv::pipeline::kGreen ? 1 : 2][v];
        }
      for (FastForm f : forms()) {
        if (f == FastForm::kPlain) continue;
        SCOPED_TRACE(testing::Message() << form_name(f) << " width " << w << " phase " << phase);
        set_fast_form(f);
        std::vector<uint16_t> out = raw;
        ASSERT_TRUE(zv::pipeline::fast_wb_tables(phase, out.data(), w, 0, 4, tables, kEntries, kOwnFrom));
        EXPECT_EQ(out, expected);
      }
    }
  }
  // The pipeline's own tables keep that form whatever the balance.
  ImgProcCameraInfo info;
  info.out_width = info.proc_width = 16, info.out_height = info.proc_height = 16;
  ImgProcContext* ctx = imgproc_create16(info, nullptr, nullptr);
  imgproc_put_temp_tint8(ctx, 3200, 1300);
  ASSERT_TRUE(ctx->wb_table_active);
  for (const auto& table : ctx->wb_tables)
    for (size_t i = kOwnFrom; i < table.size(); i += 997) EXPECT_EQ(table[i], i);
  imgproc_destroy16(ctx);
}

// Colour-stage variants of the live and still pipelines.
struct Variant {
  const char* name;
  int method;            // demosaic method
  int saturation;        // 128 leaves the hue/saturation matrix out
  int contrast, gamma;   // 0 and 100 leave the tone out
  bool sensor_matrix;
  bool vignette;   // vignetting runs between demosaic and colour
  uint8_t flags;   // process flags
};
constexpr Variant kVariants[] = {
    {"matrix and tone", 0, 150, 10, 90, true, false, 0x3F},
    {"matrix only", 0, 128, 0, 100, true, false, 0x3F},
    {"saturation and tone", 0, 40, -30, 140, false, false, 0x3F},
    {"tone only", 0, 128, 20, 70, false, false, 0x3F},
    {"no colour stage", 0, 150, 10, 90, true, false, 0x37},
    {"neutral colour stage", 0, 128, 0, 100, false, false, 0x3F},
    {"vignetting before colour", 0, 150, 10, 90, true, true, 0x3F},
    {"VNG with matrix and tone", 1, 150, 10, 90, true, false, 0x3F},
    {"VNG, tone only", 1, 128, 20, 70, false, false, 0x3F},
    {"edge-directed with matrix and tone", 2, 200, 5, 120, true, false, 0x3F},
    {"edge-directed, tone only", 2, 128, 20, 70, false, false, 0x3F},
    {"edge-directed, vignetting before colour", 2, 150, 10, 90, true, true, 0x3F},
    {"homogeneity with matrix and tone", 3, 150, 10, 90, true, false, 0x3F},
    {"homogeneity, tone only", 3, 128, 20, 70, false, false, 0x3F},
    {"homogeneity, vignetting before colour", 3, 150, 10, 90, true, true, 0x3F},
};

ImgProcContext* make_context(const Variant& v, const Size& s, bool sixteen) {
  ImgProcCameraInfo info;
  info.out_width = info.proc_width = s.w;
  info.out_height = info.proc_height = s.h;
  ImgProcContext* ctx = sixteen ? imgproc_create16(info, nullptr, nullptr) : imgproc_create8(info, nullptr, nullptr);
  ctx->demosaic_method = static_cast<uint32_t>(v.method);
  ctx->s.process_flags = v.flags;
  if (v.sensor_matrix) {
    const double m[3][3] = {{1.7, -0.5, -0.2}, {-0.3, 1.6, -0.3}, {-0.1, -0.6, 1.7}};
    std::memcpy(ctx->sensor_matrix, m, sizeof m);
    ctx->sensor_matrix_set = true;
  }
  imgproc_put_temp_tint8(ctx, 4300, 1100);
  imgproc_put_hue_sat_bright8(ctx, v.saturation == 128 ? 0 : 25, v.saturation, 0);
  imgproc_put_contrast_gamma8(ctx, v.contrast, v.gamma);
  if (v.vignette) {
    imgproc_put_vignette(ctx, 0.8, 0.1);
    imgproc_put_vignette_enable(ctx, true);
  }
  return ctx;
}

template <typename T>
void run(ImgProcContext* ctx, const Size& s, bool still, std::vector<T>& raw, std::vector<uint8_t>& out) {
  out.assign(imgproc_row_stride(s.w) * s.h, 0xA5);   // every byte, padding too, must be written alike
  if constexpr (sizeof(T) == 2) {
    if (still)
      imgproc_process_still16(ctx, raw.data(), out.data(), s.w, s.h, s.w, s.h);
    else
      imgproc_process_raw16(ctx, raw.data(), out.data(), nullptr);
  } else {
    if (still)
      imgproc_process_still8(ctx, raw.data(), out.data(), s.w, s.h, s.w, s.h);
    else
      imgproc_process_raw8(ctx, raw.data(), out.data(), nullptr);
  }
}

// Each context runs every form (the switch is read per call), so all see the same settings.
template <typename T>
void compare_pipelines(int bit_depth) {
  constexpr bool sixteen = sizeof(T) == 2;
  for (const Variant& v : kVariants) {
    for (const Size& s : kSizes) {
      ImgProcContext* ctx = make_context(v, s, sixteen);
      for (uint32_t phase = 0; phase < 4; ++phase) {
        ctx->bayer_phase = phase;
        // The edge-directed rows choose their lanes chunk by chunk from the samples they read, so
        // words also come all in range, and in range but for the rows from 66 on, which among the
        // earlier chunks only that of rows 48 .. 63 reaches (through the greens of row 64). The
        // homogeneity method takes 16-bit lanes while its rows lie in range and hands over to 32-bit
        // lanes at the first row that does not, both while the colour stage takes its final rows.
        const int passes = sixteen && (v.method == 2 || v.method == 3) ? 3 : 1;
        for (int pass = 0; pass < passes; ++pass)
          for (bool still : {false, true}) {
            SCOPED_TRACE(testing::Message() << v.name << ", " << s.w << "x" << s.h << " phase " << phase
                                            << (still ? " still" : " live") << " pass " << pass);
            auto source = random_frame<T>(s.w, s.h, bit_depth, phase * 131 + s.w * 7 + s.h);
            const size_t in_range = static_cast<size_t>(pass == 2 ? std::min(s.h, 66) : pass ? s.h : 0) * s.w;
            for (size_t i = 0; i < in_range; ++i) source[i] = static_cast<T>(source[i] & ((1u << bit_depth) - 1));
            std::vector<T> raw[2];
            std::vector<uint8_t> out[2];
            for (FastForm f : forms()) {
              SCOPED_TRACE(form_name(f));
              const int k = f == FastForm::kPlain ? 0 : 1;
              set_fast_form(f);
              raw[k] = source;
              run(ctx, s, still, raw[k], out[k]);
              if (!k) continue;
              EXPECT_EQ(raw[0], raw[1]);   // white balance works in place
              EXPECT_EQ(out[0], out[1]);
            }
          }
      }
      if (sixteen)
        imgproc_destroy16(ctx);
      else
        imgproc_destroy8(ctx);
    }
  }
}

TEST_F(FastPathsTest, EightBitPipelinesMatchThePlainLoops) {
  compare_pipelines<uint8_t>(8);
}
TEST_F(FastPathsTest, SixteenBitPipelinesMatchThePlainLoops) {
  compare_pipelines<uint16_t>(12);
}

}   // namespace
