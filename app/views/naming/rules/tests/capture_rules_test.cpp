/*
 * Checks the capture arithmetic and the remembered naming choice by plain function calls, with no
 * window and no camera. Three of the four tests run a table whose rows pair an input with its
 * expected result and stream that input into the failure text. The clamp test calls the functions
 * one after another instead. The tests share no state, so they can run in any order.
 */
#include "app/views/naming/rules/capture_rules.h"

#include <gtest/gtest.h>

namespace zv::live {
namespace {

TEST(CaptureRules, ExposureExponentsBecomeFractionsWithinTheirRange) {
  struct Case {
    long exponent;
    int32_t num, den;
  } cases[] = {{-7, 1, 128},      {3, 8, 1},  {0, 1, 1},   {30, 1 << 30, 1},
               {-30, 1, 1 << 30}, {31, 0, 0}, {-31, 0, 0}, {-1000, 0, 0}};
  for (const Case& c : cases) {
    // Exponent -7 gives 1/128 and 3 gives 8/1. Beyond 30 on either side the answer is 0/0, since 1
    // << 31 no longer fits a signed 32-bit number.
    const Exposure e = ExposureFromExponent(c.exponent);
    EXPECT_EQ(e.numerator, c.num) << c.exponent;
    EXPECT_EQ(e.denominator, c.den) << c.exponent;
  }
  // A zero denominator yields 0 seconds, so the 0/0 of a refused exponent can be passed on without
  // a division by zero.
  EXPECT_EQ(ExposureSeconds(0, 0), 0.0);
  EXPECT_DOUBLE_EQ(ExposureSeconds(1, 128), 1.0 / 128);
  const Exposure us = ExposureFromMicroseconds(25000);
  EXPECT_DOUBLE_EQ(ExposureSeconds(us.numerator, us.denominator), 0.025);
  const Exposure long_one = ExposureFromMicroseconds(3000000000u);
  EXPECT_DOUBLE_EQ(ExposureSeconds(long_one.numerator, long_one.denominator), 3000.0);
}

TEST(CaptureRules, StoredBatchAndTimeLapseValuesAreClamped) {
  EXPECT_EQ(BatchNumber(1), 2u);
  EXPECT_EQ(BatchNumber(50000), 10000u);
  EXPECT_EQ(BatchNumber(-5), 10000u);   // read unsigned
  EXPECT_EQ(BatchNumber(10), 10u);
  EXPECT_EQ(BatchInterval(0), 0u);
  // As unsigned, -1 is 4294967295, so it ends at the upper limit and not at 0.
  EXPECT_EQ(BatchInterval(-1), 36000u);
  EXPECT_EQ(BatchInterval(40000), 36000u);

  LapseSettings s = LapseFromAuto(0, 0, 1, 3);
  EXPECT_EQ(s.interval, 1u);
  EXPECT_EQ(s.total, 3);
  EXPECT_FALSE(s.every_frame);
  // Here the interval 5000 is cut to 3600, and the count 3 gives way to the largest int.
  s = LapseFromAuto(1, 5000, 0, 3);
  EXPECT_EQ(s.interval, 3600u);
  EXPECT_EQ(s.total, 0x7fffffff);
  EXPECT_TRUE(s.every_frame);
  EXPECT_EQ(LapseFromAuto(0, 6, 1, 0).total, 1);
  EXPECT_EQ(LapseFromAuto(0, 6, 1, 20000).total, 9999);
  EXPECT_EQ(LapseFromAutoastro(0, -1, 1, -1).interval, 3600u);
  EXPECT_EQ(LapseFromAutoastro(0, 0, 1, -1).total, 9999);
  EXPECT_EQ(LapseFromAutoastro(0, 0, 1, 0).total, 1);
}

TEST(CaptureRules, NetworkPicturesMustHoldEveryRow) {
  struct Case {
    int32_t w, h;
    int bits;
    size_t length;
    bool ok;
  } cases[] = {
      {320, 240, 24, 320 * 3 * 240, true},
      {320, 240, 24, 320 * 3 * 240 - 1, false},
      {321, 2, 24, 964 * 2, true},
      {321, 2, 24, 963 * 2, false},   // rows padded to 4 bytes
      {320, -240, 8, 320 * 240, true},
      {0, 240, 24, 1 << 20, false},
      {320, 0, 24, 1 << 20, false},
      {100000, 1, 24, 1u << 30, false},
      {10, 10, 12, 1 << 20, false},
      {10, 10, 1, 40, true},
      {0x7fffffff, 0x7fffffff, 32, 16, false},
  };
  // A 24-bit row of 321 pixels takes 963 bytes, padded to 964. A 1-bit row of 10 pixels takes 4
  // bytes, so ten rows need 40. A negative height counts by its size.
  for (const Case& c : cases) EXPECT_EQ(NetPictureComplete(c.w, c.h, c.bits, c.length), c.ok) << c.w << "x" << c.h;
  EXPECT_EQ(NetPictureColours(8, 0), 256);
  EXPECT_EQ(NetPictureColours(4, 3), 3);
  EXPECT_EQ(NetPictureColours(1, 9), 2);
  EXPECT_EQ(NetPictureColours(24, 0), 0);
}

TEST(CaptureRules, TheNamingChoiceKeepsItsExtensionForKinds16AndMicroscope0) {
  struct Case {
    int kind;
    bool astronomy;
    const char16_t* expected;
  } cases[] = {{16, false, u"jpg"}, {16, true, u"jpg"}, {0, false, u"jpg"},
               {0, true, u"fit"},   {1, false, u"fit"}, {17, false, u"fit"}};
  for (const Case& c : cases) {
    CaptureNaming n;
    RememberCaptureNaming(n, c.kind, 3, u"fit", u"moon", c.astronomy);
    EXPECT_EQ(n.extension, c.expected) << c.kind;
    EXPECT_EQ(n.format_index, 3);
    EXPECT_EQ(n.title, u"moon");
  }
  CaptureNaming n;
  n.title = u"kept";
  // Null texts leave the stored ones alone, while the format index is still taken over.
  RememberCaptureNaming(n, 1, 2, nullptr, nullptr, false);
  EXPECT_EQ(n.title, u"kept");
  EXPECT_EQ(n.extension, u"jpg");
  EXPECT_EQ(n.format_index, 2);
}

}   // namespace
}   // namespace zv::live
