/*
 * Checks the conversions between an exposure in microseconds and its three outward forms: text,
 * slider position and typed entry. The slider cases go both ways between time and position, and
 * the entry cases cover one milliseconds text as well as separate fields that are added up. Limits
 * are tested on and just past their edges, because a wrapped or rounded value could otherwise look
 * valid.
 */
#include "app/camera/pane/rules/exposure_time.h"

#include <gtest/gtest.h>

namespace zv::pane {
namespace {

// Up to and including 60 s the text stays in milliseconds; beyond that it splits into hours,
// minutes and seconds. The compact form leaves out zero parts and trailing zeros, so 3660000001 us
// reads 1h1m0.001ms, while the long form pads each part and keeps three decimals.
TEST(ExposureText, CompactAndLongForms) {
  const struct {
    uint32_t us;
    const char* compact;
  } compact[] = {{1000, "1ms"},
                 {1500, "1.5ms"},
                 {123456, "123.456ms"},
                 {60000000, "60000ms"},
                 {61000000, "1m1s"},
                 {61500000, "1m1s500ms"},
                 {90000250, "1m30s0.25ms"},
                 {3600000000u, "1h"},
                 {3660000001u, "1h1m0.001ms"},
                 {0, "0ms"},
                 {3600000500u, "1h0.5ms"},
                 {120000000, "2m"}};
  for (const auto& c : compact) EXPECT_EQ(FormatExposureTime(c.us), c.compact) << c.us;
  const struct {
    uint32_t us;
    const char* text;
  } longForms[] = {{123456, "123.456ms"},
                   {60000000, "60000.000ms"},
                   {61000000, "1m01s000.000ms"},
                   {3600000000u, "1h00m00s000.000ms"}};
  for (const auto& c : longForms) EXPECT_EQ(FormatExposureTimeLong(c.us), c.text) << c.us;
}

// With a 1 s maximum the scale ends at 1000 and a position is 1000 times the cube root of time /
// maximum: 125000 us is 0.125 of it, whose root 0.5 gives 500. The shortest exposure would land at
// 46.4, so the lowest position is rounded up to 47, and that position must give back exactly 100
// us rather than the 103 the cube yields.
TEST(ExposureSlider, CubeRootScaleBothWays) {
  EXPECT_EQ(ExposureSliderMin(100, 1000000), 47u);
  EXPECT_EQ(ExposureSliderMax(1000000), 1000u);
  EXPECT_EQ(ExposureToSlider(100, 100, 1000000), 47u);
  EXPECT_EQ(ExposureToSlider(1000000, 100, 1000000), 1000u);
  EXPECT_EQ(ExposureToSlider(125000, 100, 1000000), 500u);
  EXPECT_EQ(SliderToExposure(500, 100, 1000000), 125000u);
  EXPECT_EQ(SliderToExposure(47, 100, 1000000), 100u);
  EXPECT_EQ(SliderToExposure(1000, 100, 1000000), 1000000u);
  // the driver's range
  EXPECT_EQ(ExposureSliderMin(244, 2000000), 100u);
  // The round trip loses a little: 94000 us falls between positions 721 and 722, is put at 721 and
  // reads back as 93701 us.
  EXPECT_EQ(ExposureToSlider(94000, 244, 2000000), 721u);
  EXPECT_EQ(SliderToExposure(721, 244, 2000000), 93701u);
  EXPECT_EQ(SliderToExposure(722, 244, 2000000), 94091u);
}

// A camera whose longest exposure is below 1 ms still gets a usable scale, never a division by zero.
TEST(ExposureSlider, MaximumBelowOneMillisecond) {
  EXPECT_EQ(ExposureSliderMax(800), 1u);
  const unsigned p = ExposureToSlider(400, 10, 800);
  EXPECT_GE(p, ExposureSliderMin(10, 800));
  EXPECT_LE(p, 1u);
  const uint32_t t = SliderToExposure(p, 10, 800);
  EXPECT_GE(t, 10u);
  EXPECT_LE(t, 800u);
}

// Digits past the microsecond are cut before the range check, so 0.2439 ms becomes 243 us and
// passes a minimum of 100 but not one of 244. A well-formed negative number is out of range, not
// invalid.
TEST(ExposureEntry, MillisecondsReadExactlyAndStrictly) {
  const struct {
    const char* text;
    uint32_t min, max;
    EntryResult result;
    uint32_t us;
  } cases[] = {
      {"12.3456", 100, 1000000, EntryResult::kOk, 12345},
      {" 5 ", 100, 1000000, EntryResult::kOk, 5000},
      {"1.001", 100, 1000000, EntryResult::kOk, 1001},   // no binary rounding down to 1000
      {"0.2439", 100, 1000000, EntryResult::kOk, 243},
      {"0.2439", 244, 1000000, EntryResult::kOutOfRange, 0},
      {"5ms", 100, 1000000, EntryResult::kInvalid, 0},
      {"", 100, 1000000, EntryResult::kEmpty, 0},
      {"   ", 100, 1000000, EntryResult::kEmpty, 0},
      {"1e3", 100, 1000000, EntryResult::kOk, 1000000},   // as the driver's exposure page reads it
      {" 1.5E1 ", 100, 1000000, EntryResult::kOk, 15000},
      {"1e", 100, 1000000, EntryResult::kInvalid, 0},
      {".", 100, 1000000, EntryResult::kInvalid, 0},
      {"nan", 100, 1000000, EntryResult::kInvalid, 0},
      {"4295000", 100, 4294967295u, EntryResult::kOutOfRange, 0},   // would wrap to 32,704 us in 32 bits
      {"-5", 0, 1000000, EntryResult::kOutOfRange, 0},
      {"99999999999999999999", 0, 4294967295u, EntryResult::kOutOfRange, 0},
  };
  for (const auto& c : cases) {
    uint32_t us = 0;
    EXPECT_EQ(ParseMillisecondsEntry(c.text, c.min, c.max, &us), c.result) << c.text;
    // The output is compared only on success; these cases set no rule for it after a refusal.
    if (c.result == EntryResult::kOk) {
      EXPECT_EQ(us, c.us) << c.text;
    }
  }
}

// A blank field counts as zero. The totals take hours, minutes, seconds, milliseconds and
// microseconds, then the limits: 10 minutes exactly meets the 600000000 us maximum, and one
// microsecond more is refused.
TEST(ExposureEntry, FieldTotalsCheckedIn64Bits) {
  uint64_t v = 0;
  EXPECT_TRUE(ParseCountField("  ", &v));
  EXPECT_EQ(v, 0u);
  EXPECT_TRUE(ParseCountField(" 42 ", &v));
  EXPECT_EQ(v, 42u);
  EXPECT_FALSE(ParseCountField("4x", &v));
  EXPECT_FALSE(ParseCountField("-1", &v));
  uint32_t total = 0;
  // 99 minutes is 5.94e9 us: beyond 32 bits, refused instead of wrapping into range
  EXPECT_EQ(CheckExposureTotal(0, 99, 0, 0, 0, 100, 4294967295u, &total), EntryResult::kOutOfRange);
  EXPECT_EQ(CheckExposureTotal(0, 10, 0, 0, 1, 100, 600000000, &total), EntryResult::kOutOfRange);
  EXPECT_EQ(CheckExposureTotal(0, 10, 0, 0, 0, 100, 600000000, &total), EntryResult::kOk);
  EXPECT_EQ(total, 600000000u);
  EXPECT_EQ(CheckExposureTotal(1, 1, 1, 1, 1, 0, 4294967295u, &total), EntryResult::kOk);
  EXPECT_EQ(total, 3661001001u);
  EXPECT_EQ(MinutesFieldMax(600000000), 10u);
}

}   // namespace
}   // namespace zv::pane
