/*
 * Runs whole raw frames through the 8-bit and 16-bit pipeline entry points and checks output
 * bytes, event reports and stored settings. Each pipeline test creates a context, sets fields or
 * calls setters on it, processes one or more frames, and destroys it. Requests such as one-push
 * and histogram are fields set before a frame and acted on while that frame is processed. The
 * fixture pins the processor count to one, so threads come into play only where a test raises it.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "driver/core/pipeline/imgproc.h"
#include "driver/core/pipeline/memory_settings_store.h"

namespace {

// Tests keep this on the stack and hand the context its address, so the context has to be
// destroyed before the recorder leaves scope.
struct Recorder : ImgProcEvents {
  int histograms = 0, temp_tints = 0, gain_reports = 0;
  int32_t gains[3] = {};
  float sums[4] = {};
  void on_exposure(uint32_t, uint16_t) override {}
  void on_temp_tint(int32_t, int32_t) override { ++temp_tints; }
  void on_wb_gains(const int32_t g[3]) override {
    ++gain_reports;
    for (int i = 0; i < 3; ++i) gains[i] = g[i];
  }
  void on_histogram(const float* g, const float* r, const float* gr, const float* b) override {
    ++histograms;
    const float* h[4] = {g, r, gr, b};
    // Histogram entries are fractions of the pixel count, so a complete channel adds up to 1 and
    // rows missing from the counts show as a smaller sum.
    for (int c = 0; c < 4; ++c) sums[c] = std::accumulate(h[c], h[c] + 256, 0.0f);
  }
};

ImgProcCameraInfo camera(int w, int h, bool temp_tint = true) {
  ImgProcCameraInfo info;
  info.out_width = info.proc_width = w;
  info.out_height = info.proc_height = h;
  info.wb_temp_tint_mode = temp_tint;
  return info;
}

// A Bayer frame of a uniformly tinted grey: each colour class has its own value.
template <typename T>
std::vector<T> tinted(int w, int h, uint32_t phase, int r, int g, int b) {
  // Indexed by phase, row parity and column parity; 0 picks b, 1 picks g and 2 picks r. Phase 1
  // with values 200, 100, 50 starts 200 100 on even rows and 100 50 on odd rows.
  static constexpr int kClass[4][2][2] = {{{1, 2}, {0, 1}}, {{2, 1}, {1, 0}}, {{0, 1}, {1, 2}}, {{1, 0}, {2, 1}}};
  std::vector<T> raw(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int c = kClass[phase][y & 1][x & 1];
      raw[static_cast<size_t>(y) * w + x] = static_cast<T>(c == 0 ? b : c == 1 ? g : r);
    }
  return raw;
}

// The processor count is set without a context, so it would carry over into later tests if
// TearDown did not put it back to 0.
struct Pipeline : testing::Test {
  void SetUp() override { imgproc_set_processor_count(1); }
  void TearDown() override { imgproc_set_processor_count(0); }
  MemorySettingsStore store;
};

TEST(BayerPhase, FourccAndWindowOffsets) {
  EXPECT_EQ(imgproc_bayer_fourcc(0), 0x47524247u);   // "GBRG" as bytes G B R G
  EXPECT_EQ(imgproc_bayer_phase_at(0, 1, 0), 2u);    // BGGR
  EXPECT_EQ(imgproc_bayer_phase_at(0, 0, 1), 1u);    // RGGB
  EXPECT_EQ(imgproc_bayer_phase_at(0, 1, 1), 3u);    // GRBG
  // Even offsets keep the phase, because the mosaic repeats every two pixels. For the same reason
  // the loop below returns to its start after two (1, 1) shifts.
  EXPECT_EQ(imgproc_bayer_phase_at(1, 2, 4), 1u);
  for (uint32_t p = 0; p < 4; ++p) EXPECT_EQ(imgproc_bayer_phase_at(imgproc_bayer_phase_at(p, 1, 1), 1, 1), p);
}

TEST_F(Pipeline, OnePushMakesATintedGreyNeutral) {
  for (bool temp_tint : {false, true}) {
    for (uint32_t phase = 0; phase < 4; ++phase) {
      SCOPED_TRACE(testing::Message() << "temp/tint " << temp_tint << " phase " << phase);
      const int w = 40, h = 30;
      ImgProcContext* ctx = imgproc_create8(camera(w, h, temp_tint), &store, nullptr);
      ctx->bayer_phase = phase;
      Recorder rec;
      ctx->events = &rec;
      // The request is consumed by the frame that measures it: the field must read 0 after the
      // first call, and the gains are checked on the second frame.
      ctx->onepush_request = 1;
      std::vector<uint8_t> out(imgproc_row_stride(w) * h);
      auto raw = tinted<uint8_t>(w, h, phase, 200, 100, 50);
      imgproc_process_raw8(ctx, raw.data(), out.data(), nullptr);
      EXPECT_EQ(ctx->onepush_request, 0u);
      if (!temp_tint) {
        EXPECT_EQ(rec.gain_reports, 1);
        // The darkest channel keeps 128 and the others are scaled down to it: red 128 x 50 / 200 =
        // 32, green 128 x 50 / 100 = 64.
        EXPECT_EQ(ctx->wb_gains.red, 32);
        EXPECT_EQ(ctx->wb_gains.green, 64);
        EXPECT_EQ(ctx->wb_gains.blue, 128);
        // The store holds the offset from 128, so an unchanged blue gain of 128 is saved as 0.
        EXPECT_EQ(store.get("WBGainB"), 0);
      } else {
        EXPECT_EQ(rec.temp_tints, 1);
      }
      // The next frame comes out grey (within a step of rounding of the gains).
      raw = tinted<uint8_t>(w, h, phase, 200, 100, 50);
      imgproc_process_raw8(ctx, raw.data(), out.data(), nullptr);
      // Row 15, column 20 is mid-frame, away from the borders where demosaicing has fewer
      // neighbours.
      const uint8_t* p = out.data() + 15 * imgproc_row_stride(w) + 3 * 20;
      // RGB gains are exact here (200 x 32 / 128, 100 x 64 / 128 and 50 x 128 / 128 are all 50),
      // so no tolerance is allowed; temperature and tint only approximate the cast.
      EXPECT_NEAR(p[0], p[1], temp_tint ? 4 : 0);
      EXPECT_NEAR(p[2], p[1], temp_tint ? 4 : 0);
      imgproc_destroy8(ctx);
    }
  }
}

TEST_F(Pipeline, OnePushOnGreyGivesNeutralGains) {
  ImgProcContext* ctx = imgproc_create8(camera(32, 24, false), &store, nullptr);
  ctx->onepush_request = 1;
  std::vector<uint8_t> raw(32 * 24, 90), out(imgproc_row_stride(32) * 24);
  imgproc_process_raw8(ctx, raw.data(), out.data(), nullptr);
  EXPECT_EQ(ctx->wb_gains.red, 128);
  EXPECT_EQ(ctx->wb_gains.blue, 128);
  EXPECT_EQ(store.get("WBGainR"), 0);
  EXPECT_EQ(store.get("WBGainG"), 0);
  imgproc_destroy8(ctx);
}

TEST_F(Pipeline, WorkerSplitGivesTheSameImageAndWholeHistograms) {
  // 6 and 31 do not divide evenly among four workers, and 31 rows also leave half a Bayer pair
  // over.
  for (int h : {6, 8, 31}) {
    SCOPED_TRACE(h);
    const int w = 20;
    std::vector<uint8_t> raw(w * h);
    // Neighbouring samples differ by 37 modulo 251, so a row that is shifted, skipped or
    // demosaiced from the wrong neighbours at a band edge changes the output.
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>((i * 37) % 251);
    std::vector<uint8_t> single(imgproc_row_stride(w) * h), split(single.size());
    for (int cpus : {1, 4}) {
      imgproc_set_processor_count(cpus);
      ImgProcContext* ctx = imgproc_create8(camera(w, h), nullptr, nullptr);
      Recorder rec;
      ctx->events = &rec;
      ctx->s.process_flags |= 0x80;
      // Colour, tone and levels are all moved off neutral, so the comparison covers stages that
      // really alter pixels.
      imgproc_put_hue_sat_bright8(ctx, 30, 160, 10);
      imgproc_put_contrast_gamma8(ctx, 20, 80);
      const uint8_t low[4] = {5, 5, 5, 0}, high[4] = {250, 240, 230, 255};
      imgproc_put_levels8(ctx, low, high);
      ctx->histogram_request = 1;
      // Each run gets its own copy, so the second starts from the same bytes even if processing
      // writes to the raw buffer.
      std::vector<uint8_t> frame = raw;
      imgproc_process_raw8(ctx, frame.data(), (cpus == 1 ? single : split).data(), nullptr);
      EXPECT_EQ(rec.histograms, 1);
      for (float s : rec.sums) EXPECT_NEAR(s, 1.0f, 1e-4);
      EXPECT_EQ(ctx->thread != nullptr, cpus == 4);
      imgproc_destroy8(ctx);
    }
    EXPECT_EQ(single, split);
  }
}

TEST_F(Pipeline, HistogramRequestsAndRegionOfInterest) {
  ImgProcContext* ctx = imgproc_create8(camera(40, 30), nullptr, nullptr);
  Recorder rec;
  ctx->events = &rec;
  ctx->histogram_request = 3;   // bit 1 keeps it asking
  // Left, top, right and bottom, the last two exclusive: 20 - 4 by 12 - 2 gives the 16 x 10
  // samples of the buffer, which holds the region alone and not the 40 x 30 frame.
  const int32_t roi[4] = {4, 2, 20, 12};
  std::vector<uint8_t> raw(16 * 10, 60), out(imgproc_row_stride(16) * 10);
  for (int i = 0; i < 3; ++i) imgproc_process_raw8(ctx, raw.data(), out.data(), roi);
  EXPECT_EQ(rec.histograms, 3);
  for (float s : rec.sums) EXPECT_NEAR(s, 1.0f, 1e-5);
  imgproc_destroy8(ctx);
}

TEST_F(Pipeline, BlinkInvertsTheAeRectangleOnThreeFramesOfFour) {
  const int w = 20, h = 10;
  ImgProcContext* ctx = imgproc_create8(camera(w, h), nullptr, nullptr);
  ctx->blink_enable = 1;
  ctx->ae_rect = {2, 1, 4, 3};   // rows 1 and 2 from the top: memory rows 8 and 7
  std::vector<uint8_t> out(imgproc_row_stride(w) * h);
  std::vector<int> inverted;
  for (int frame = 1; frame <= 5; ++frame) {
    std::vector<uint8_t> raw(w * h, 10);
    imgproc_process_raw8(ctx, raw.data(), out.data(), nullptr);
    // Output rows run bottom-up, so image row 1 of 10 is memory row 8. Inverted, the value 10
    // reads 255 - 10 = 245.
    inverted.push_back(out[8 * imgproc_row_stride(w) + 3 * 2] == 245);
    // Memory row 6 is image row 3, the first one below the rectangle, as its bottom edge is
    // exclusive.
    EXPECT_EQ(out[6 * imgproc_row_stride(w) + 3 * 2], 10);
  }
  EXPECT_EQ(inverted, (std::vector<int>{0, 1, 1, 1, 0}));
  imgproc_destroy8(ctx);
}

TEST_F(Pipeline, SixteenBitFramesReduceToEightBits) {
  const int w = 24, h = 16;
  for (int method = 0; method < 4; ++method) {
    ImgProcContext* ctx = imgproc_create16(camera(w, h), nullptr, nullptr);
    ctx->demosaic_method = static_cast<uint32_t>(method);
    // A flat frame makes the demosaic methods agree, borders included; 2000 on the 12-bit scale
    // becomes 2000 / 16 = 125.
    std::vector<uint16_t> raw(w * h, 2000);
    std::vector<uint8_t> out(imgproc_row_stride(w) * h);
    imgproc_process_raw16(ctx, raw.data(), out.data(), nullptr);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 3 * w; ++x) ASSERT_EQ(out[y * imgproc_row_stride(w) + x], 2000 >> 4) << method;
    imgproc_destroy16(ctx);
  }
}

TEST_F(Pipeline, OutputNarrowerThanTheFrameIsResampledAndMirrored) {
  ImgProcCameraInfo info = camera(40, 10);
  info.out_width = 20;
  info.out_height = 20;
  ImgProcContext* ctx = imgproc_create8(info, nullptr, nullptr);
  ctx->s.mirror = 1;
  std::vector<uint8_t> raw(40 * 10, 80), out(imgproc_row_stride(20) * 20);
  imgproc_process_raw8(ctx, raw.data(), out.data(), nullptr);
  // Resampling a flat frame can only yield 80. Zero is accepted because the buffer starts out
  // zeroed and some bytes may stay unwritten.
  for (uint8_t v : out) EXPECT_TRUE(v == 80 || v == 0);
  // The last pixel must be written, otherwise an untouched buffer would pass the loop above.
  EXPECT_EQ(out[19 * imgproc_row_stride(20) + 3 * 19], 80);
  imgproc_destroy8(ctx);
}

TEST_F(Pipeline, StillPipelineTonesMonochromeOverItsOwnSize) {
  ImgProcCameraInfo info = camera(64, 48);
  info.is_color = false;
  ImgProcContext* ctx = imgproc_create16(info, nullptr, nullptr);
  imgproc_put_contrast_gamma16(ctx, 0, 50);
  // The still is smaller than the 64 x 48 context, so its size has to come from the arguments.
  const int sw = 10, sh = 6;
  std::vector<uint16_t> raw(sw * sh, 1024);
  raw[0] = 4095;
  std::vector<uint8_t> out(imgproc_row_stride(sw) * sh);
  ctx->s.mirror = 2;
  ASSERT_EQ(imgproc_process_still16(ctx, raw.data(), out.data(), sw, sh, sw, sh), 1);
  // sqrt(1024 / 4095) x 4095 = 2047 -> 127; the full-scale pixel moved to the last row by the flip.
  EXPECT_EQ(out[imgproc_row_stride(sw) * 2 + 3], 127);
  EXPECT_EQ(out[imgproc_row_stride(sw) * (sh - 1)], 255);
  EXPECT_EQ(imgproc_process_still16(nullptr, raw.data(), out.data(), sw, sh, sw, sh), 0);
  imgproc_destroy16(ctx);
}

TEST_F(Pipeline, DemosaicCallbackReplacesTheMethods) {
  ImgProcContext* ctx = imgproc_create8(camera(8, 8), nullptr, nullptr);
  // Static, so the lambda can write to it without a capture.
  static uint32_t seen = 0;
  ctx->demosaic_callback = [](uint32_t fourcc, int w, int h, const void*, void* rgb, int, void*) {
    seen = fourcc;
    std::fill_n(static_cast<uint8_t*>(rgb), imgproc_row_stride(w) * h, 42);
  };
  ctx->bayer_phase = 2;
  // The raw frame is all zero, so a 42 in the output can only come from the callback.
  std::vector<uint8_t> raw(64, 0), out(imgproc_row_stride(8) * 8);
  imgproc_process_raw8(ctx, raw.data(), out.data(), nullptr);
  EXPECT_EQ(seen, imgproc_bayer_fourcc(2));
  EXPECT_EQ(out[30], 42);
  imgproc_destroy8(ctx);
}

}   // namespace
