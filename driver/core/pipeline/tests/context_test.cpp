/*
 * Creates image processing contexts from a small camera description, changes them through setters,
 * a settings record or a key-value store, and checks the values they settle on. Results are read
 * either through imgproc_get_settings or straight from the context's fields, where the
 * processing-size rectangles and the exposure search state are visible. Settings enter at
 * creation, from the store or from a record, and go back to the store when the context is
 * destroyed, so the persistence test destroys one context before it creates the next.
 */
#include <gtest/gtest.h>

#include "driver/core/pipeline/imgproc.h"
#include "driver/core/pipeline/memory_settings_store.h"

namespace {

// Output and processing sizes are equal, so rectangles scale by one unless a test changes a size.
// The gain triple reads minimum, maximum, default: the tests below expect clamping to 100 and 500,
// and 120 when nothing is stored.
ImgProcCameraInfo camera(int w = 64, int h = 48) {
  ImgProcCameraInfo info;
  info.out_width = info.proc_width = w;
  info.out_height = info.proc_height = h;
  info.gain = {100, 500, 120};
  info.expo = {100, 1000000, 20000};
  return info;
}

// The processor count is global to the process, so it is set around each test; a count chosen
// inside a test does not carry over to the next. GoogleTest builds a new fixture object per test,
// so the store starts empty each time.
struct ContextTest : testing::Test {
  void SetUp() override { imgproc_set_processor_count(1); }
  void TearDown() override { imgproc_set_processor_count(0); }
  MemorySettingsStore store;
};

TEST_F(ContextTest, WorkerExistsFromFourProcessors) {
  for (int cpus : {3, 4}) {
    imgproc_set_processor_count(cpus);
    ImgProcContext* ctx = imgproc_create8(camera(), nullptr, nullptr);
    ASSERT_NE(ctx, nullptr);
    ImgProcSettings s;
    imgproc_get_settings(ctx, &s);
    // The fourth processor adds the bits 0x40 and 0x80 to the default flags.
    EXPECT_EQ(s.process_flags, cpus == 3 ? 0x3F : 0xFF);
    imgproc_destroy8(ctx);
  }
}

TEST_F(ContextTest, CreationRefusesEmptySizes) {
  ImgProcCameraInfo info = camera();
  info.out_width = 0;
  EXPECT_EQ(imgproc_create8(info, nullptr, nullptr), nullptr);
  info = camera();
  info.proc_height = -1;
  EXPECT_EQ(imgproc_create16(info, nullptr, nullptr), nullptr);
  EXPECT_EQ(imgproc_get_settings(nullptr, nullptr), 0);
  EXPECT_EQ(imgproc_put_expo_time(nullptr, 5), 0);
}

TEST_F(ContextTest, StoredValuesAreClampedByTheirComparison) {
  store.write_dword("AutoExposureTarget", 300);
  store.write_dword("MirrorDirection", static_cast<uint32_t>(-1));   // unsigned: clamps to 5
  store.write_dword("Hue", static_cast<uint32_t>(-500));             // signed: clamps to -180
  // The limit here comes from the camera, not from a fixed range: 5 lies under its minimum
  // exposure of 100.
  store.write_dword("ExposureTime", 5);
  store.write_dword("Gamma", 1000);
  ImgProcContext* ctx = imgproc_create8(camera(), &store, nullptr);
  ImgProcSettings s;
  imgproc_get_settings(ctx, &s);
  EXPECT_EQ(s.ae_target, 220);
  EXPECT_EQ(s.mirror, 5);
  EXPECT_EQ(s.hue, -180);
  EXPECT_EQ(s.expo_time, 100u);
  EXPECT_EQ(s.gamma, 180);
  EXPECT_EQ(s.expo_gain, 120);   // missing: the model default
  imgproc_destroy8(ctx);
}

// With neither a store nor a record passed in, the value read is the creation default.
TEST_F(ContextTest, AutoExposureStartsOnOnlyInTemperatureTintMode) {
  for (bool temp_tint : {true, false}) {
    ImgProcCameraInfo info = camera();
    info.wb_temp_tint_mode = temp_tint;
    ImgProcContext* ctx = imgproc_create8(info, nullptr, nullptr);
    EXPECT_EQ(ctx->s.ae_enable, temp_tint ? 1u : 0u);
    imgproc_destroy8(ctx);
  }
}

TEST_F(ContextTest, RectanglesAreValidatedAndScaled) {
  ImgProcCameraInfo info = camera(64, 48);
  // Output is twice the processing size, so a rectangle given in output pixels is kept at half its
  // coordinates: 10, 20, 100, 40 becomes 5, 10, 50, 20, and reading it back doubles it again.
  info.out_width = 128, info.out_height = 96;
  ImgProcContext* ctx = imgproc_create8(info, nullptr, nullptr);
  EXPECT_EQ(imgproc_put_ae_rect(ctx, 10, 10, 128, 20), 0);   // right == out_width
  EXPECT_EQ(imgproc_put_ae_rect(ctx, 20, 10, 10, 20), 0);
  EXPECT_EQ(imgproc_put_ae_rect(ctx, 10, 20, 100, 40), 1);
  EXPECT_EQ(ctx->ae_rect.left, 5);
  EXPECT_EQ(ctx->ae_rect.top, 10);
  EXPECT_EQ(ctx->ae_rect.right, 50);
  EXPECT_EQ(ctx->ae_rect.bottom, 20);
  int32_t back[4];
  imgproc_get_ae_rect(ctx, back);
  EXPECT_EQ(back[0], 10);
  EXPECT_EQ(back[2], 100);
  // The default fractions 0.4 .. 0.6, rounded as MulDiv rounds.
  EXPECT_EQ(ctx->awb_rect.left, 26);
  // Of 64 processing columns, 0.6 is 38.4 and rounds to 38; 0.4 is 25.6 and rounds to 26, where
  // truncation would give 25.
  EXPECT_EQ(ctx->awb_rect.right, 38);
  imgproc_destroy8(ctx);
}

TEST_F(ContextTest, MonochromeCameraIgnoresColourSettings) {
  ImgProcCameraInfo info = camera();
  info.is_color = false;
  ImgProcContext* ctx = imgproc_create8(info, nullptr, nullptr);
  ImgProcSettings s;
  imgproc_get_settings(ctx, &s);
  s.hue = 40, s.saturation = 10, s.brightness = 9, s.mono_enable = 0, s.wb_temp = 3000, s.wb_tint = 300;
  // The call still reports success: the colour values are replaced by neutral ones, not refused.
  ASSERT_EQ(imgproc_set_settings8(ctx, &s), 1);
  imgproc_get_settings(ctx, &s);
  EXPECT_EQ(s.hue, 0);
  EXPECT_EQ(s.saturation, 128);
  EXPECT_EQ(s.brightness, 0);
  EXPECT_EQ(s.mono_enable, 1u);
  EXPECT_EQ(s.wb_temp, 6503);
  EXPECT_EQ(s.wb_tint, 1000);
  EXPECT_EQ(imgproc_set_settings8(ctx, nullptr), 0);
  imgproc_destroy8(ctx);
}

TEST_F(ContextTest, RecordClampsAndKeepsExposureInTheModelRange) {
  ImgProcContext* ctx = imgproc_create8(camera(), nullptr, nullptr);
  ImgProcSettings s;
  imgproc_get_settings(ctx, &s);
  s.ae_target = 5, s.contrast = 300, s.gamma = 5, s.saturation = -4, s.expo_gain = 0, s.expo_time = 5000000;
  // A low level above its high level resets the pair to the full range, 0 and 255; the two are not
  // swapped.
  s.level_low[1] = 200, s.level_high[1] = 100, s.vignet_midpoint = 3;
  imgproc_set_settings8(ctx, &s);
  imgproc_get_settings(ctx, &s);
  EXPECT_EQ(s.ae_target, 16);
  EXPECT_EQ(s.contrast, 100);
  EXPECT_EQ(s.gamma, 20);
  EXPECT_EQ(s.saturation, 0);
  EXPECT_EQ(s.expo_gain, 100);
  EXPECT_EQ(s.expo_time, 1000000u);
  EXPECT_EQ(s.level_low[1], 0);
  EXPECT_EQ(s.level_high[1], 255);
  EXPECT_DOUBLE_EQ(s.vignet_midpoint, 0.25);
  imgproc_destroy8(ctx);
}

TEST_F(ContextTest, RgbGainRecordRestoresTheGainsInANewContext) {
  ImgProcCameraInfo info = camera();
  info.wb_temp_tint_mode = false;
  ImgProcContext* a = imgproc_create8(info, nullptr, nullptr);
  const int32_t gains[3] = {-28, 10, 128};
  imgproc_put_wb_gain8(a, gains);
  ImgProcSettings s;
  imgproc_get_settings(a, &s);
  // In gain mode the record's white balance fields carry the gains, each offset by 128: -28
  // becomes 100 in the low 16 bits, 10 becomes 138 above them, and 128 becomes 256 in wb_tint.
  EXPECT_EQ(s.wb_temp, 100 | (138 << 16));
  EXPECT_EQ(s.wb_tint, 256);
  // No store is passed, so the gains can only come from the record.
  ImgProcContext* b = imgproc_create8(info, nullptr, &s);
  EXPECT_EQ(b->wb_gains.red, 100);
  EXPECT_EQ(b->wb_gains.green, 138);
  EXPECT_EQ(b->wb_gains.blue, 256);
  imgproc_destroy8(a);
  imgproc_destroy8(b);
}

TEST_F(ContextTest, DestructionSavesEverySetting) {
  ImgProcCameraInfo info = camera();
  info.bitdepth_supported = true;
  info.usb3 = false;
  ImgProcContext* ctx = imgproc_create8(info, &store, nullptr);
  imgproc_put_contrast_gamma8(ctx, 25, 150);
  imgproc_put_expo_time(ctx, 33333);
  imgproc_put_ae_rect(ctx, 0, 0, 32, 24);
  imgproc_destroy8(ctx);
  EXPECT_EQ(store.get("Contrast"), 25);
  EXPECT_EQ(store.get("Gamma"), 150);
  EXPECT_EQ(store.get("ExposureTime"), 33333);
  // Rectangle edges are stored as fractions of the frame in ten-millionths: 32 of 64 columns is
  // 0.5, hence 5000000. Reading it back gives 32 again.
  EXPECT_EQ(store.get("AERectRight"), 5000000);
  EXPECT_EQ(store.get("WhiteBalanceTemp"), 6503);
  EXPECT_TRUE(store.has("BitDepth20"));
  EXPECT_FALSE(store.has("BitDepth30"));
  EXPECT_FALSE(store.has("WBGainR"));
  // A new context reads them back.
  ctx = imgproc_create8(info, &store, nullptr);
  EXPECT_EQ(ctx->s.contrast, 25);
  EXPECT_EQ(ctx->ae_rect.right, 32);
  imgproc_destroy8(ctx);
}

TEST_F(ContextTest, ExposureSettersClampAndResetTheSearch) {
  ImgProcContext* ctx = imgproc_create8(camera(), nullptr, nullptr);
  // Non-zero values are planted first so that the reset by the exposure time setter shows.
  ctx->ae.state = 2, ctx->ae.counter = 7;
  imgproc_put_expo_time(ctx, 5);
  EXPECT_EQ(ctx->s.expo_time, 100u);
  EXPECT_EQ(ctx->ae.state, 0);
  EXPECT_EQ(ctx->ae.counter, 0u);
  imgproc_put_expo_gain(ctx, 9999);
  EXPECT_EQ(ctx->s.expo_gain, 500);
  imgproc_put_auto_expo_target(ctx, 300);
  EXPECT_EQ(ctx->s.ae_target, 220);
  // Unlike the exposure time setter, which leaves the counter at 0, the target setter leaves it at
  // 2.
  EXPECT_EQ(ctx->ae.counter, 2u);
  imgproc_destroy8(ctx);
}

TEST(MulDiv, RoundsAndReportsOverflow) {
  // Halves round away from zero: 7.5 gives 8 and -7.5 gives -8. A zero divisor, or a result beyond
  // 32 bits, gives -1.
  EXPECT_EQ(imgproc_mul_div(5, 3, 2), 8);
  EXPECT_EQ(imgproc_mul_div(-5, 3, 2), -8);
  EXPECT_EQ(imgproc_mul_div(1, 1, 0), -1);
  EXPECT_EQ(imgproc_mul_div(0x7FFFFFFF, 4, 1), -1);
}

}   // namespace
