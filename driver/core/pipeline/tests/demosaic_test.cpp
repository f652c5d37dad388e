#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "driver/core/pipeline/imgproc.h"

namespace {

template <typename T>
struct Frame {
  int w, h;
  std::vector<T> raw;
  std::vector<T> out;
  Frame(int w_, int h_, T fill = 0)
      : w(w_), h(h_), raw(static_cast<size_t>(w_) * h_, fill), out(imgproc_row_stride(w_) * h_, 0) {}
  T& at(int x, int y) { return raw[static_cast<size_t>(y) * w + x]; }
  const T* px(int x, int y) const { return out.data() + y * imgproc_row_stride(w) + 3 * x; }
};

ImgProcContext* make_context(int w, int h, bool sixteen, uint32_t phase) {
  ImgProcCameraInfo info;
  info.out_width = info.proc_width = w;
  info.out_height = info.proc_height = h;
  imgproc_set_processor_count(1);
  ImgProcContext* ctx = sixteen ? imgproc_create16(info, nullptr, nullptr) : imgproc_create8(info, nullptr, nullptr);
  ctx->bayer_phase = phase;
  return ctx;
}

template <typename T>
void run_method(int method, ImgProcContext* ctx, Frame<T>& f, int bit_depth) {
  const uint32_t ph = ctx->bayer_phase;
  if constexpr (sizeof(T) == 1) {
    switch (method) {
      case 0: imgproc_demosaic_bilinear8(ph, f.w, f.h, f.raw.data(), f.out.data(), bit_depth); break;
      case 1: imgproc_demosaic_vng8(ph, f.w, f.h, f.raw.data(), f.out.data(), bit_depth); break;
      case 2: imgproc_demosaic_edge8(ph, f.w, f.h, f.raw.data(), f.out.data(), bit_depth); break;
      default: imgproc_demosaic_homogeneity8(ctx, f.w, f.h, f.raw.data(), f.out.data()); break;
    }
  } else {
    switch (method) {
      case 0: imgproc_demosaic_bilinear16(ph, f.w, f.h, f.raw.data(), f.out.data(), bit_depth); break;
      case 1: imgproc_demosaic_vng16(ph, f.w, f.h, f.raw.data(), f.out.data(), bit_depth); break;
      case 2: imgproc_demosaic_edge16(ph, f.w, f.h, f.raw.data(), f.out.data(), bit_depth); break;
      default: imgproc_demosaic_homogeneity16(ctx, f.w, f.h, f.raw.data(), f.out.data()); break;
    }
  }
}

TEST(Demosaic, FlatFrameStaysFlatForEveryMethodAndPhase) {
  for (int method = 0; method < 4; ++method) {
    for (uint32_t phase = 0; phase < 4; ++phase) {
      SCOPED_TRACE(testing::Message() << "method " << method << " phase " << phase);
      ImgProcContext* c8 = make_context(13, 10, false, phase);
      Frame<uint8_t> f8(13, 10, 77);
      run_method(method, c8, f8, 8);
      for (int y = 0; y < f8.h; ++y)
        for (int x = 0; x < f8.w; ++x)
          for (int s = 0; s < 3; ++s) ASSERT_EQ(f8.px(x, y)[s], 77) << x << "," << y;
      imgproc_destroy8(c8);

      ImgProcContext* c16 = make_context(12, 11, true, phase);
      Frame<uint16_t> f16(12, 11, 3001);
      run_method(method, c16, f16, 12);
      for (int y = 0; y < f16.h; ++y)
        for (int x = 0; x < f16.w; ++x)
          for (int s = 0; s < 3; ++s) ASSERT_EQ(f16.px(x, y)[s], 3001) << x << "," << y;
      imgproc_destroy16(c16);
    }
  }
}

// A scene of flat colour patches with straight edges at both column and row parities, sampled
// through the mosaic of a phase; answers the PSNR of a method's interior against the true scene.
template <typename T>
double patch_scene_psnr(int method, uint32_t phase, int bit_depth) {
  constexpr int kW = 256, kH = 192, kCellW = 61, kCellH = 53;
  const int m = (sizeof(T) == 2 ? 0xFFFF : 0xFF) >> ((sizeof(T) == 2 ? 16 : 8) - bit_depth);
  std::mt19937 rng(5);
  int colours[25][3];
  for (auto& c : colours)
    for (int& v : c) v = static_cast<int>((0.08 + 0.84 * (rng() % 1000) / 1000.0) * m);
  auto truth = [&](int x, int y, int sample) { return colours[(x / kCellW) * 5 + y / kCellH][sample]; };
  // Sample places 0 blue, 1 green, 2 red; the colour of each site by phase as the pipeline names them.
  static constexpr int kClass[4][2][2] = {{{1, 2}, {0, 1}}, {{2, 1}, {1, 0}}, {{0, 1}, {1, 2}}, {{1, 0}, {2, 1}}};
  Frame<T> f(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) f.at(x, y) = static_cast<T>(truth(x, y, kClass[phase][y & 1][x & 1]));
  ImgProcContext* ctx = make_context(kW, kH, sizeof(T) == 2, phase);
  ctx->bit_depth = bit_depth;
  run_method(method, ctx, f, bit_depth);
  sizeof(T) == 2 ? imgproc_destroy16(ctx) : imgproc_destroy8(ctx);
  double squares = 0;
  for (int y = 2; y < kH - 2; ++y)
    for (int x = 2; x < kW - 2; ++x)
      for (int s = 0; s < 3; ++s) {
        const double d = static_cast<double>(f.px(x, y)[s]) - truth(x, y, s);
        squares += d * d;
      }
  const double mse = squares / (3.0 * (kW - 4) * (kH - 4));
  return 10 * std::log10(static_cast<double>(m) * m / mse);
}

// Each method's fidelity on colour patches, every phase, 8-bit and 16-bit samples. The methods
// score about 30.1 (bilinear), 33.7 (VNG), 31.5 (edge-directed) and 28.3 to 28.6 dB (homogeneity);
// the floors lie half a decibel to a decibel under them. The homogeneity method taking the candidate
// interpolated across the edges (a checkerboard along every edge) scores under 26.4 dB.
TEST(Demosaic, PatchScenePsnrOfEveryMethod) {
  const double floor_db[4] = {29.6, 33.2, 31.0, 27.6};   // bilinear, VNG, edge-directed, homogeneity
  for (int method = 0; method < 4; ++method) {
    for (uint32_t phase = 0; phase < 4; ++phase) {
      SCOPED_TRACE(testing::Message() << "method " << method << " phase " << phase);
      EXPECT_GT(patch_scene_psnr<uint8_t>(method, phase, 8), floor_db[method]);
      EXPECT_GT(patch_scene_psnr<uint16_t>(method, phase, 12), floor_db[method]);
      EXPECT_GT(patch_scene_psnr<uint16_t>(method, phase, 16), floor_db[method]);
    }
  }
}

TEST(Demosaic, BilinearInteriorValues) {
  // Phase 0: memory row 0 G R, row 1 B G. Every sample distinct so a wrong neighbour shows.
  Frame<uint8_t> f(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) f.at(x, y) = static_cast<uint8_t>(10 + 3 * x + 20 * y);
  imgproc_demosaic_bilinear8(0, 8, 8, f.raw.data(), f.out.data(), 8);
  // Red site (3, 2): blue from the four diagonals, green from the four sides.
  const uint8_t* r = f.px(3, 2);
  EXPECT_EQ(r[2], f.at(3, 2));
  EXPECT_EQ(r[0], (f.at(2, 1) + f.at(4, 1) + f.at(2, 3) + f.at(4, 3)) >> 2);
  EXPECT_EQ(r[1], (f.at(2, 2) + f.at(4, 2) + f.at(3, 1) + f.at(3, 3)) >> 2);
  // Green site (2, 2) in a G R row: green averaged with its up-left neighbour, red from left and right,
  // blue from above and below.
  const uint8_t* g = f.px(2, 2);
  EXPECT_EQ(g[1], (f.at(2, 2) + f.at(1, 1)) >> 1);
  EXPECT_EQ(g[2], (f.at(1, 2) + f.at(3, 2)) >> 1);
  EXPECT_EQ(g[0], (f.at(2, 1) + f.at(2, 3)) >> 1);
  // Blue site (2, 3).
  const uint8_t* b = f.px(2, 3);
  EXPECT_EQ(b[0], f.at(2, 3));
  EXPECT_EQ(b[2], (f.at(1, 2) + f.at(3, 2) + f.at(1, 4) + f.at(3, 4)) >> 2);
  // Border corner (0, 0), a green: its only red neighbour is (1, 0), its only blue one (0, 1).
  const uint8_t* c = f.px(0, 0);
  EXPECT_EQ(c[1], f.at(0, 0));
  EXPECT_EQ(c[2], f.at(1, 0));
  EXPECT_EQ(c[0], f.at(0, 1));
}

TEST(Demosaic, TinyFramesOnlyGetTheBorderFill) {
  Frame<uint8_t> small(3, 3, 50);
  std::fill(small.out.begin(), small.out.end(), 9);
  imgproc_demosaic_bilinear8(0, 3, 3, small.raw.data(), small.out.data(), 8);
  for (uint8_t v : small.out) EXPECT_EQ(v, 9);

  Frame<uint8_t> four(4, 4);
  for (int i = 0; i < 16; ++i) four.raw[i] = static_cast<uint8_t>(i * 10);
  for (int method = 0; method < 3; ++method) {
    ImgProcContext* ctx = make_context(4, 4, false, 0);
    run_method(method, ctx, four, 8);
    // (1, 1) is a green site of phase 0 (row 1 is B G): blue left and right, red above and below.
    const uint8_t* p = four.px(1, 1);
    EXPECT_EQ(p[1], 50);
    EXPECT_EQ(p[0], (40 + 60) / 2);
    EXPECT_EQ(p[2], (10 + 90) / 2);
    imgproc_destroy8(ctx);
  }
}

TEST(Demosaic, EdgeMethodInterpolatesAlongGreen) {
  // A horizontal gradient of green with red sites whose own greens come out 100 and 200.
  // Phase 0, memory row 2 is G R G R ...: the green at (4, 2) has red neighbours (3, 2) and (5, 2).
  Frame<uint8_t> f(10, 8, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) f.at(x, y) = static_cast<uint8_t>(x < 4 ? 100 : x > 4 ? 200 : 150);
  f.at(3, 2) = 50, f.at(5, 2) = 90;
  // Make the vertical choice at the red sites exact: same-colour samples two rows away equal the centre.
  f.at(3, 0) = f.at(3, 4) = 50, f.at(5, 0) = f.at(5, 4) = 90;
  imgproc_demosaic_edge8(0, 10, 8, f.raw.data(), f.out.data(), 8);
  ASSERT_EQ(f.px(3, 2)[1], 100);
  ASSERT_EQ(f.px(5, 2)[1], 200);
  EXPECT_EQ(f.px(4, 2)[2], 70);
}

TEST(Demosaic, YCbCrOfPrimaries) {
  int y, cb, cr;
  imgproc_rgb_to_ycbcr8(255, 255, 255, &y, &cb, &cr, 8);
  EXPECT_EQ(y, 235);
  EXPECT_EQ(cb, 128);
  EXPECT_EQ(cr, 128);
  imgproc_rgb_to_ycbcr8(0, 0, 0, &y, &cb, &cr, 8);
  EXPECT_EQ(y, 16);
  EXPECT_EQ(cb, 128);
  EXPECT_EQ(cr, 128);
  imgproc_rgb_to_ycbcr16(0, 0, 0, &y, &cb, &cr, 12);
  EXPECT_EQ(y, 16 * 16);
  EXPECT_EQ(cb, 128 * 16);
  EXPECT_EQ(cr, 128 * 16);
  imgproc_rgb_to_ycbcr8(255, 0, 0, &y, &cb, &cr, 8);
  EXPECT_EQ(y, 81);
  EXPECT_EQ(cb, 90);
  EXPECT_EQ(cr, 240);
}

TEST(Demosaic, Flips) {
  // 3 x 2 image: pixels numbered by position.
  std::vector<uint8_t> img(imgproc_row_stride(3) * 2, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int s = 0; s < 3; ++s) img[y * 12 + 3 * x + s] = static_cast<uint8_t>(10 * (3 * y + x) + s);
  imgproc_mirror_horizontal8(3, 2, img.data());
  EXPECT_EQ(img[0], 20);
  EXPECT_EQ(img[3], 10);
  EXPECT_EQ(img[6 + 2], 2);
  imgproc_flip_vertical8(3, 2, img.data());
  EXPECT_EQ(img[0], 50);
  EXPECT_EQ(img[12], 20);

  std::vector<uint16_t> w(imgproc_row_stride(2) * 1, 0);
  w[0] = 1000, w[3] = 2000;
  imgproc_mirror_horizontal16(2, 1, w.data());
  EXPECT_EQ(w[0], 2000);
  EXPECT_EQ(w[3], 1000);
}

TEST(Resample, NarrowingAndVerticalExpansion) {
  struct Case {
    int pw, ow, first, k;
  };
  for (const Case c : {Case{1920, 960, 0, 2}, Case{1920, 640, 0, 3}, Case{1920, 700, 260, 2}}) {
    std::vector<uint8_t> work(imgproc_row_stride(c.pw));
    for (int x = 0; x < c.pw; ++x) work[3 * x] = work[3 * x + 1] = work[3 * x + 2] = static_cast<uint8_t>(x % 251);
    std::vector<uint8_t> out(imgproc_row_stride(c.ow));
    imgproc_resample(c.ow, 1, c.pw, 1, out.data(), work.data());
    for (int x : {0, 1, c.ow - 1}) {
      int sum = 0;
      for (int i = 0; i < c.k; ++i) sum += (c.first + c.k * x + i) % 251;
      EXPECT_EQ(out[3 * x], sum / c.k) << c.ow << " at " << x;
    }
  }
  // Height 2 to 4: even rows copy, odd rows average, the last one reuses the last source row.
  std::vector<uint8_t> work(imgproc_row_stride(1) * 4, 0), out(imgproc_row_stride(1) * 4, 0);
  work[0] = 10, work[4] = 20;
  imgproc_resample(1, 4, 1, 2, out.data(), work.data());
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[4], 15);
  EXPECT_EQ(out[8], 20);
  EXPECT_EQ(out[12], 20);
}

TEST(Resample, GreyExpansionAndDepthReduction) {
  std::vector<uint16_t> raw = {4095, 16, 2048};
  std::vector<uint16_t> img(imgproc_row_stride(3));
  imgproc_expand_grey16(nullptr, 3, 1, raw.data(), img.data());
  EXPECT_EQ(img[3], 16);
  EXPECT_EQ(img[4], 16);
  EXPECT_EQ(img[5], 16);
  std::vector<uint8_t> out(img.size());
  imgproc_reduce_depth(img.data(), out.data(), img.size(), 12);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[3], 1);
  EXPECT_EQ(out[6], 128);
  // In place: the bytes land at the front of the same buffer.
  imgproc_reduce_depth(img.data(), reinterpret_cast<uint8_t*>(img.data()), img.size(), 12);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(img.data())[6], 128);
}

}   // namespace
