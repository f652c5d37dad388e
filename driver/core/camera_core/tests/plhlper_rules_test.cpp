/*
 * Pins the numeric results of AutoLevelCuts, GainCode03dB and the two output curves. The level
 * tests pass four histogram pointers and read back one low and one high cut. The curve test ties
 * the 4096-entry curve to the 256-entry one, then fixes its flat ends and a few points between.
 */
#include "driver/core/camera_core/plhlper_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AutoLevels, UniformHistogramsGiveTwoAndTwoFiftyThree) {
  std::vector<float> uniform(256, 1.0f / 256);
  const float* h[4] = {uniform.data(), uniform.data(), uniform.data(), uniform.data()};
  uint8_t low = 0, high = 0;
  AutoLevelCuts(h, &low, &high);
  EXPECT_EQ(low, 2);
  EXPECT_EQ(high, 253);
}

TEST(AutoLevels, TakesTheWidestCutsOfTheFourChannels) {
  std::vector<float> dark(256, 0), bright(256, 0), uniform(256, 1.0f / 256);
  dark[10] = 1;
  bright[240] = 1;
  // Bins 10 and 240 lie inside the uniform cuts 2 and 253, so the smallest low and the largest
  // high win.
  const float* h[4] = {dark.data(), bright.data(), uniform.data(), uniform.data()};
  uint8_t low = 0, high = 0;
  AutoLevelCuts(h, &low, &high);
  EXPECT_EQ(low, 2);
  EXPECT_EQ(high, 253);
  const float* single[4] = {dark.data(), dark.data(), dark.data(), dark.data()};
  AutoLevelCuts(single, &low, &high);
  EXPECT_EQ(low, 10);
  EXPECT_EQ(high, 10);
}

TEST(GainCode, StepsOfThreeTenthsDecibelWithinTheRange) {
  // 200 over 100 is 6.02 dB, or 20 whole steps of 0.3; 5000 gives 33.98 dB and code 113. Gains
  // outside 100 to 5000 take the code of the nearer limit.
  const std::pair<uint32_t, int> cases[] = {{0, 0}, {50, 0}, {100, 0}, {200, 20}, {5000, 113}, {60000, 113}};
  for (const auto& [gain, code] : cases) EXPECT_EQ(GainCode03dB(gain, 100, 5000), code) << gain;
}

TEST(OutputCurves, TwelveBitCurveFollowsTheEightBitOne) {
  const uint16_t* c8 = OutputCurve8();
  const uint16_t* c12 = OutputCurve12();
  EXPECT_EQ(c8[255], 255);
  int close = 0;
  for (int k = 0; k < 256; ++k) {
    const int v = c12[16 * k], base = 16 * c8[k];
    EXPECT_GE(v, base - 2) << k;
    EXPECT_LE(v, base + 15) << k;
    close += v >= base;
  }
  EXPECT_GE(close, 238);
  for (int i = 1; i < 4096; ++i) ASSERT_GE(c12[i], c12[i - 1]) << i;
  const uint16_t low[] = {1, 1, 2, 4, 5, 6, 8, 9, 11, 12, 13, 14, 15, 16};
  for (int i = 0; i < 18; ++i) EXPECT_EQ(c12[i], 0) << i;
  for (int i = 0; i < 14; ++i) EXPECT_EQ(c12[18 + i], low[i]) << i;
  for (int i = 3997; i < 4096; ++i) EXPECT_EQ(c12[i], 4095) << i;
  EXPECT_EQ(c12[512], 960);
  EXPECT_EQ(c12[1024], 1842);
  EXPECT_EQ(c12[2048], 3108);
  EXPECT_EQ(c12[3072], 3825);
}

}   // namespace
