/*
 * Checks the pipeline stages one by one, mostly by calling a setter or stage function and reading
 * back the tables and settings it leaves in the context. The fixture supplies a colour context in
 * temperature/tint mode; tests that need RGB gains or a monochrome camera create and destroy their
 * own. Auto exposure is fed synthetic frames, first at fixed levels and then in a closed loop
 * where each chosen exposure sets the brightness of the next frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "driver/core/pipeline/imgproc.h"
#include "driver/core/pipeline/memory_settings_store.h"

namespace {

ImgProcCameraInfo camera(int w = 40, int h = 30) {
  ImgProcCameraInfo info;
  info.out_width = info.proc_width = w;
  info.out_height = info.proc_height = h;
  // Both ranges read minimum, maximum, starting value. The exposure tests rely on the 1000 us
  // start, the mains rounding test on the 2000000 us ceiling.
  info.gain = {100, 400, 100};
  info.expo = {10, 2000000, 1000};
  return info;
}

// TearDown destroys whatever ctx points to at that moment, so a test may swap in another context
// as long as it destroys the old one first.
struct Stages : testing::Test {
  void SetUp() override {
    imgproc_set_processor_count(1);
    ctx = imgproc_create8(camera(), &store, nullptr);
  }
  void TearDown() override { imgproc_destroy8(ctx); }
  MemorySettingsStore store;
  ImgProcContext* ctx = nullptr;
};

TEST_F(Stages, TemperatureTintAndGains) {
  // 6503 and 1000 are the neutral pair: the gains come out as 256 each and the lookup tables are
  // bypassed.
  imgproc_put_temp_tint8(ctx, 6503, 1000);
  EXPECT_EQ(ctx->wb_gains.red, 256);
  EXPECT_EQ(ctx->wb_gains.blue, 256);
  EXPECT_EQ(ctx->wb_table_active, 0u);
  EXPECT_EQ(store.get("WhiteBalanceTemp"), 6503);

  imgproc_put_temp_tint8(ctx, 1000, 5000);   // clamped to 2000 / 2500
  EXPECT_EQ(ctx->s.wb_temp, 2000);
  EXPECT_EQ(ctx->s.wb_tint, 2500);
  EXPECT_EQ(ctx->wb_table_active, 1u);

  int32_t t, n;
  imgproc_gains_to_temp_tint({256, 256, 256}, &t, &n);
  EXPECT_EQ(t, 6503);
  EXPECT_EQ(n, 1000);
  // Gains far from any real light source, including a zero red, must still give a temperature
  // inside 2000 to 15000.
  for (const WbGains g : {WbGains{300, 256, 200}, WbGains{100, 256, 900}, WbGains{1, 2, 3}, WbGains{0, 256, 256}}) {
    imgproc_gains_to_temp_tint(g, &t, &n);
    EXPECT_GE(t, 2000);
    EXPECT_LE(t, 15000);
  }
  // Round trip through the Planckian locus.
  WbGains g;
  imgproc_temp_tint_to_gains(4500, 1000, &g);
  imgproc_gains_to_temp_tint(g, &t, &n);
  // The gains in between are integers, so the way back recovers the inputs only approximately.
  EXPECT_NEAR(t, 4500, 15);
  EXPECT_NEAR(n, 1000, 10);
}

TEST_F(Stages, PlanckFormulaSwitchesAbove4000) {
  double a[3], b[3], c[3];
  imgproc_planck_rgb(4000, a);
  // Half a kelvin barely changes the colour itself, so a visible gap between these results would
  // come from switching formulas.
  imgproc_planck_rgb(4000.5, b);
  imgproc_planck_rgb(3999.5, c);
  // Both sides of the switch stay continuous to within the fits' mismatch, and warm light is reddest.
  EXPECT_NEAR(a[0], b[0], 0.02);
  // The result is scaled so that its largest channel is 1, and at 4000 that channel is red.
  EXPECT_DOUBLE_EQ(a[0], 1.0);
  EXPECT_LT(a[2], 1.0);
  EXPECT_NEAR(a[2], c[2], 0.01);
}

TEST_F(Stages, RgbGainsAndTables) {
  ImgProcCameraInfo info = camera();
  info.wb_temp_tint_mode = false;
  ImgProcContext* rgb = imgproc_create8(info, &store, nullptr);
  const int32_t zero[3] = {0, 0, 0};
  imgproc_put_wb_gain8(rgb, zero);
  // In this mode a setting is an offset from 128: 0 gives a gain of 128, -128 gives 0 and 128
  // gives 256, while the store keeps the offset.
  EXPECT_EQ(rgb->wb_gains.red, 128);
  EXPECT_EQ(rgb->wb_table_active, 0u);
  const int32_t dark_red[3] = {-128, 0, 0};
  imgproc_put_wb_gain8(rgb, dark_red);
  EXPECT_EQ(rgb->wb_gains.red, 0);
  EXPECT_EQ(store.get("WBGainR"), -128);
  EXPECT_EQ(rgb->wb_table_active, 1u);
  for (int i : {0, 100, 255}) EXPECT_EQ(rgb->wb_tables[1][i], i);
  const int32_t blue_up[3] = {0, 0, 128};   // 128, 128, 256: blue doubled, capped at 255
  imgproc_put_wb_gain8(rgb, blue_up);
  EXPECT_EQ(rgb->wb_tables[2][100], 200);
  EXPECT_EQ(rgb->wb_tables[2][200], 255);
  // Red was zeroed by the previous call; an identity table here shows that each call rebuilds all
  // three tables.
  EXPECT_EQ(rgb->wb_tables[0][200], 200);
  imgproc_destroy8(rgb);
}

TEST_F(Stages, ColourMatrixAndTone) {
  // 16384 stands for 1.0 in the fixed-point matrix, so the default is the identity.
  EXPECT_EQ(ctx->color_matrix[0][0], 16384);
  EXPECT_EQ(ctx->color_matrix[1][1], 16384);
  EXPECT_EQ(ctx->color_matrix[0][1], 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(ctx->tone[i], i);

  // With saturation 0 each output channel becomes pure luma, so the three rows all hold the luma
  // weights.
  imgproc_put_hue_sat_bright8(ctx, 0, 0, 0);
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(ctx->hs_matrix[r][0], 0.299, 1e-12);
    EXPECT_NEAR(ctx->hs_matrix[r][1], 0.587, 1e-12);
    EXPECT_NEAR(ctx->hs_matrix[r][2], 0.114, 1e-12);
  }
  imgproc_put_hue_sat_bright8(ctx, 0, 128, 64);
  // Brightness counts double: 255 - 2 x 64 = 127 is the input that already reaches full scale.
  EXPECT_EQ(ctx->tone[127], 255);
  EXPECT_EQ(ctx->tone[100], 200);   // 100 x 255 / 127 = 200.8
  imgproc_put_hue_sat_bright8(ctx, 0, 128, -64);
  EXPECT_EQ(ctx->tone[200], 100);   // 200 - 128 x 200 / 255 = 99.6, integer division
  // Settings persist between calls, so brightness goes back to 0 before contrast and gamma are
  // checked alone.
  imgproc_put_hue_sat_bright8(ctx, 0, 128, 0);
  imgproc_put_contrast_gamma8(ctx, 100, 100);
  // The quotient is -49.4 and the sum 150.6, cut to 150; dividing as integers first would give
  // 151.
  EXPECT_EQ(ctx->tone[200], 150);   // 200 + (200 - 12800) / 255
  imgproc_put_contrast_gamma8(ctx, 0, 50);
  // Gamma 50 is the exponent 0.5, which lifts 64 to 127.
  EXPECT_EQ(ctx->tone[64], static_cast<int>(std::pow(64 / 255.0, 0.5) * 255));
}

TEST_F(Stages, LevelsRefuseReversedPairs) {
  // Channel 0 has low above high and keeps its default 0 to 255, while the valid pairs in the same
  // call still take effect.
  const uint8_t low[4] = {200, 10, 0, 0}, high[4] = {100, 138, 255, 255};
  imgproc_put_levels8(ctx, low, high);
  EXPECT_EQ(ctx->s.level_low[0], 0);
  EXPECT_EQ(ctx->s.level_high[0], 255);
  EXPECT_EQ(ctx->levels[1][10], 0);
  EXPECT_EQ(ctx->levels[1][74], 127);   // (74 - 10) x 255 / 128 = 127.5
  EXPECT_EQ(ctx->levels[1][200], 255);
}

TEST_F(Stages, AntiFlickerRounding) {
  ctx->hz_supported = true;
  // Rounding applies only with auto exposure off; the last check switches it on and expects the
  // time back unchanged.
  ctx->s.ae_enable = 0;
  struct Case {
    int hz;
    uint32_t in, out;
  };
  // Times go to the nearest multiple of half a mains period, 8333 us for hz 0 and 10000 us for hz
  // 1; hz 2 leaves them alone. 20000 / 8333 = 2.4 gives two periods, 16666. 4000 would round to
  // none but gets at least one. 15000 is a tie and goes up. 2006000 rounds to 2010000 and is then
  // capped at the camera maximum.
  for (const Case c : {Case{0, 20000, 16666}, Case{0, 4000, 8333}, Case{1, 14999, 10000}, Case{1, 15000, 20000},
                       Case{2, 12345, 12345}, Case{1, 2006000, 2000000}}) {
    ctx->s.hz = c.hz;
    EXPECT_EQ(imgproc_round_exposure_to_mains(ctx, c.in), c.out) << c.hz << " " << c.in;
  }
  ctx->s.ae_enable = 1;
  ctx->s.hz = 0;
  EXPECT_EQ(imgproc_round_exposure_to_mains(ctx, 20000), 20000u);
}

struct Recorder : ImgProcEvents {
  int exposures = 0, histograms = 0, temp_tints = 0, gain_reports = 0;
  uint32_t time = 0;
  uint16_t gain = 0;
  int32_t gains[3] = {};
  float grey[256] = {};
  void on_exposure(uint32_t t, uint16_t g) override { ++exposures, time = t, gain = g; }
  void on_temp_tint(int32_t, int32_t) override { ++temp_tints; }
  void on_wb_gains(const int32_t g[3]) override {
    ++gain_reports;
    for (int i = 0; i < 3; ++i) gains[i] = g[i];
  }
  void on_histogram(const float* g, const float*, const float*, const float*) override {
    ++histograms;
    std::copy(g, g + 256, grey);
  }
};

TEST_F(Stages, AutoExposureDeadBandAndBlackFrame) {
  Recorder rec;
  ctx->events = &rec;
  ctx->s.ae_enable = 1;
  ctx->s.option_bits |= kOptionGainLocked;
  std::vector<uint8_t> frame(40 * 30);
  // The target is 120 and a difference below 5 is tolerated, so 124 is the last quiet level and
  // 125 the first to act on.
  for (int level : {119, 124}) {
    std::fill(frame.begin(), frame.end(), static_cast<uint8_t>(level));
    // Six calls are twice what the 125 frame needs below, so silence here is not just a delayed
    // reaction.
    for (int i = 0; i < 6; ++i) imgproc_run_auto_exposure8(ctx, frame.data(), nullptr);
    EXPECT_EQ(rec.exposures, 0) << level;
  }
  std::fill(frame.begin(), frame.end(), 125);
  for (int i = 0; i < 3; ++i) imgproc_run_auto_exposure8(ctx, frame.data(), nullptr);
  EXPECT_EQ(rec.exposures, 1);
  // The time is scaled by target over measured brightness: 1000 x 120 / 125 = 960.
  EXPECT_EQ(rec.time, 1000u * 120 / 125);

  imgproc_put_expo_time(ctx, 1000);
  std::fill(frame.begin(), frame.end(), 0);
  for (int i = 0; i < 3; ++i) imgproc_run_auto_exposure8(ctx, frame.data(), nullptr);
  // A black frame offers no ratio to scale by, so the time grows tenfold, from 1000 to 10000,
  // while the locked gain stays at 100.
  EXPECT_EQ(rec.time, 10000u);
  EXPECT_EQ(rec.gain, 100);
}

TEST_F(Stages, AutoExposureConvergesOnASimulatedScene) {
  // Scene brightness = exposure time x reflectance, saturating at 255; gain doubles brightness per
  // 100 %. The search must settle within the dead band and stay there.
  for (bool gain_allowed : {false, true}) {
    SCOPED_TRACE(gain_allowed);
    imgproc_destroy8(ctx);
    ctx = imgproc_create8(camera(), nullptr, nullptr);
    Recorder rec;
    ctx->events = &rec;
    ctx->s.ae_enable = 1;
    ctx->s.ae_target = 120;
    if (!gain_allowed) ctx->s.option_bits |= kOptionGainLocked;
    ctx->ae_time_max = gain_allowed ? 20000 : 2000000;   // force gain use in the second run
    // Without gain, 120 is reached near 120 / 0.0371 = 3235 us. With it, the 20000 us cap yields
    // only 40 at 100 %, so the gain has to rise to about 300 %, inside the camera's 400 %.
    const double per_us = gain_allowed ? 0.002 : 0.0371;
    std::vector<uint8_t> frame(40 * 30);
    int brightness = 0;
    for (int n = 0; n < 600; ++n) {
      const double v = per_us * ctx->s.expo_time * (ctx->s.expo_gain / 100.0);
      brightness = static_cast<int>(std::min(v, 255.0));
      std::fill(frame.begin(), frame.end(), static_cast<uint8_t>(brightness));
      imgproc_run_auto_exposure8(ctx, frame.data(), nullptr);
    }
    EXPECT_LT(std::abs(brightness - 120), 5) << ctx->s.expo_time << " us " << ctx->s.expo_gain << " %";
    EXPECT_EQ(ctx->ae.state, 0);
    if (gain_allowed) {
      // Time must be used up to its cap, with gain supplying only the remainder.
      EXPECT_EQ(ctx->s.expo_time, 20000u);
      EXPECT_GT(ctx->s.expo_gain, 100);
    }
  }
}

TEST_F(Stages, VignettingTable) {
  std::vector<int32_t> map;
  std::vector<double> table;
  // Amount 0 makes the angle 0 at every radius, and 1 / cos^4(0) = 1 whatever the midpoint.
  imgproc_build_vignette_table(ctx, 40, 30, &map, &table, 0, 0.125);
  for (double f : table) EXPECT_DOUBLE_EQ(f, 1.0);
  imgproc_build_vignette_table(ctx, 40, 30, &map, &table, 50, 0.25);
  const int r = static_cast<int>(std::sqrt(15.0 * 15 + 20 * 20) + 0.5);   // 25
  EXPECT_EQ(map[0], 25);                                                  // the corner lies at R: the table covers it
  EXPECT_GT(table.size(), static_cast<size_t>(map[0]));
  // The midpoint is a share of R: 25 x 0.25 = 6.25, so radii 0 to 6 stay untouched.
  for (int i = 0; i <= r / 4; ++i) EXPECT_DOUBLE_EQ(table[i], 1.0);
  EXPECT_GT(table[r - 1], 1.0);
  imgproc_build_vignette_table(ctx, 40, 30, &map, &table, -50, 0.0);
  EXPECT_LT(table[r - 1], 1.0);

  // Amount 0 moves a pixel by at most one step of rounding.
  ImgProcCameraInfo info = camera();
  info.is_color = false;
  ImgProcContext* mono = imgproc_create8(info, nullptr, nullptr);
  // Amount 0 still runs the full correction, whose rounded coefficients and truncation turn a grey
  // 100 into 99.99 and so 99.
  imgproc_put_vignette(mono, 0, 0.1);
  imgproc_put_vignette_enable(mono, true);
  std::vector<uint8_t> raw(40 * 30), out(imgproc_row_stride(40) * 30);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7);
  imgproc_process_mono8(mono, raw.data(), out.data(), nullptr);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_NEAR(out[y * imgproc_row_stride(40) + 3 * x], raw[y * 40 + x], 1);
  imgproc_destroy8(mono);
}

TEST_F(Stages, DefectRepairUsesSameColourNeighbours) {
  const int w = 8, h = 6;
  std::vector<uint8_t> raw(w * h);
  // Each sample holds its own index, so a repaired value tells which neighbour it was copied from.
  for (int i = 0; i < w * h; ++i) raw[i] = static_cast<uint8_t>(i);
  // Entries are repaired in list order, so (4, 5) has to come before (4, 3). The last two lie
  // outside the frame and must be skipped.
  const ImgProcDefect defects[] = {
      {1, 3, 0}, {7, 3, 0}, {4, 0, 0}, {4, 5, 0}, {4, 3, 1}, {50, 3, 0}, {-1, 0, 0},
  };
  imgproc_fix_defect_pixels8(ctx, 7, defects, w, h, raw.data(), nullptr);
  EXPECT_EQ(raw[3 * w + 1], 3 * w + 3);   // x <= 1: two to the right
  EXPECT_EQ(raw[3 * w + 7], 3 * w + 5);   // last column: two to the left
  EXPECT_EQ(raw[0 * w + 4], 2 * w + 4);   // first row: two below
  EXPECT_EQ(raw[5 * w + 4], 3 * w + 4);   // last row: two above
  // (4, 5) above was repaired first and now holds 28.
  EXPECT_EQ(raw[3 * w + 4], (1 * w + 4 + 28 + 3 * w + 2 + 3 * w + 6) / 4);
  // A region: entries at its right edge are skipped, the others use the region's own borders.
  std::vector<uint8_t> region(6 * 5);
  for (int i = 0; i < 30; ++i) region[i] = static_cast<uint8_t>(100 + i);
  const int32_t roi[4] = {2, 1, 8, 6};
  const ImgProcDefect in_region[] = {{8, 2, 1}, {3, 2, 1}};
  imgproc_fix_defect_pixels8(ctx, 2, in_region, 6, 5, region.data(), roi);
  EXPECT_EQ(region[1 * 6 + 1], 100 + 1 * 6 + 3);   // (1, 1) in the region: two to the right
}

TEST_F(Stages, GreyHistogramOfAFlatFrame) {
  ImgProcCameraInfo info = camera(100, 100);
  info.is_color = false;
  ImgProcContext* mono = imgproc_create8(info, nullptr, nullptr);
  Recorder rec;
  mono->events = &rec;
  // 1 is a one-shot request: the first frame reports and the second, identical one must not.
  mono->histogram_request = 1;
  std::vector<uint8_t> raw(100 * 100, 7), out(imgproc_row_stride(100) * 100);
  imgproc_process_mono8(mono, raw.data(), out.data(), nullptr);
  float h[4][256];
  imgproc_get_histogram(mono, h[0], h[1], h[2], h[3]);
  // A monochrome frame publishes its single grey histogram in all four slots.
  for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(h[c][7], 1.0f);
  EXPECT_EQ(rec.histograms, 1);
  imgproc_process_mono8(mono, raw.data(), out.data(), nullptr);
  EXPECT_EQ(rec.histograms, 1);
  imgproc_destroy8(mono);
}

}   // namespace
