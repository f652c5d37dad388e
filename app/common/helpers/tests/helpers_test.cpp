/*
 * Checks the helpers for ruler ticks, scale bars, zoom text, translated format strings and
 * tool-tip keys by calling them directly, without a window. The larger tests run a table of inputs
 * through one function and print the failing input with the expectation, so a new case is usually
 * one more row. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "app/common/helpers/format_check.h"
#include "app/common/helpers/scale_steps.h"
#include "app/common/helpers/tool_tips.h"
#include "app/common/helpers/zoom_text.h"

namespace zv {
namespace {

// The step follows the zoom after the DPI is taken out: 1/2 at 192 DPI is 50 x 96 / 192 = 25, the
// same as 1/4 at 96 DPI, and both give 50.
TEST(ScaleStepsTest, RulerTickStepFollowsTheScaledZoom) {
  const struct {
    int num, den, dpi, step;
  } cases[] = {
      {1, 20, 96, 100}, {3, 1, 96, 2},  {1, 100, 96, 500}, {1, 4, 96, 50},  {1, 1, 96, 10}, {2, 1, 96, 5},
      {5, 1, 96, 1},    {2, 5, 96, 20}, {1, 1, 192, 10},   {1, 2, 192, 50}, {1, 0, 96, 10}};   // a zero denominator is
                                                                                               // taken as 1
  for (const auto& c : cases)
    EXPECT_EQ(ComputeRulerTickStep(c.num, c.den, c.dpi), c.step) << c.num << "/" << c.den << " at " << c.dpi;
}

TEST(ScaleStepsTest, ScaleStepNormalisesTheLengthAndRoundsDown) {
  // Starts at a value no case expects, so a call that leaves it unset is noticed.
  int exponent = 99;
  // e = 180 x 1e6 / 5.294e9 = 0.034: mantissa 3.4 at 10^-2, step 2
  EXPECT_DOUBLE_EQ(ComputeScaleStep(1e6, &exponent, 180e6 / 0.034, 1, 1, 1, 96), 2);
  EXPECT_EQ(exponent, -2);
  // The unit factor raises the returned step and not the exponent: 1.8 x 10 gives step 10 with
  // exponent 0, while a length of 18 with factor 1 gives step 1 with exponent 1.
  const struct {
    double units, ppm;
    int num, den;
    double factor, step;
    int exponent;
  } cases[] = {
      {1e6, 1e8, 1, 1, 1, 1, 0},     // 1.8 um
      {1e3, 1e4, 1, 1, 1, 1, 1},     // 18 mm -> 1.8 x 10
      {1e6, 1e7, 2, 1, 1, 5, 0},     // 9 um at 200 %
      {1e6, 1e8, 1, 1, 3, 5, 0},     // 1.8 x 3 = 5.4
      {1e6, 1e8, 1, 1, 10, 10, 0},   // 18: one power of ten into the multiplier
      {1e6, 1e8, 1, 1, 1000, 1000, 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(ComputeScaleStep(c.units, &exponent, c.ppm, c.num, c.den, c.factor, 96), c.step) << c.ppm;
    EXPECT_EQ(exponent, c.exponent) << c.ppm;
  }
}

TEST(ScaleStepsTest, ScaleStepEndsWhenTheLengthIsNotAFinitePositiveNumber) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  // Testing the inputs alone would not catch the last row: 1e-320 is finite and positive, but 180
  // x 1e6 / 1e-320 exceeds the range of a double and becomes infinite.
  const struct {
    double units, ppm;
    int num, den;
  } cases[] = {{1e6, 0, 1, 1},   {1e6, 1e6, 0, 1}, {1e6, 1e6, 1, 0},  {0, 1e6, 1, 1},
               {nan, 1e6, 1, 1}, {inf, 1e6, 1, 1}, {1e6, -1e6, 1, 1}, {1e6, 1e-320, 1, 1}};
  for (const auto& c : cases) {
    // Nonzero beforehand, to prove that the fallback writes 0 and does not just leave the caller's
    // value.
    int exponent = 7;
    EXPECT_EQ(ComputeScaleStep(c.units, &exponent, c.ppm, c.num, c.den, 1, 96), 1) << c.units << " " << c.ppm;
    EXPECT_EQ(exponent, 0);
  }
}

TEST(ZoomTextTest, PercentagesAndFitModeNames) {
  const std::array<std::u16string, 3> fit = {u"Fit to Width", u"Fit to Height", u"Fit to Window"};
  const struct {
    std::u16string text;
    std::optional<int> zoom;
  } cases[] = {
      {u" 150 % ", 150},
      {u"150", 150},
      {u"\t75%", 75},
      {u"150x", std::nullopt},
      {u"99999999999", std::nullopt},
      {u"2147483647", 2147483647},
      {u"150 %%", std::nullopt},
      {u"% 150", std::nullopt},
      {u"", std::nullopt},
      {u"   ", std::nullopt},
      {u"1 50", std::nullopt},
      {u"-5", std::nullopt},
      {u"0%", std::nullopt},
      {u"Fit to Width", -1},
      {u"Fit to Height", -2},
      {u" Fit to Window", -3},
      {u"fit to window", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseZoomText(c.text, fit), c.zoom) << std::string(c.text.begin(), c.text.end());
  EXPECT_EQ(ZoomText(3, 2), u"150%");
  // 1/3 is 33.3 % and 2/3 is 66.7 %, so the two lines together tell rounding to nearest from
  // cutting off.
  EXPECT_EQ(ZoomText(1, 3), u"33%");
  EXPECT_EQ(ZoomText(2, 3), u"67%");
}

TEST(FormatCheckTest, TranslationIsUsedOnlyWithTheCallersConversions) {
  // The arguments are fixed by the built-in text, so a translation is taken only if it would read
  // the same types in the same order; otherwise the formatter would misread them.
  const struct {
    std::u16string translated, built_in;
    bool taken;
  } cases[] = {
      {u"%s wurde gespeichert", u"%s was saved", true},
      {u"Fichier %s : %d", u"File %s: %d", true},
      {u"%d / %s", u"File %s: %d", false},   // order
      {u"%s %s", u"%s", false},              // one too many
      {u"saved", u"%s was saved", false},    // one too few
      {u"%s%n", u"%s", false},               // writes through a pointer
      {u"%*d", u"%d", false},                // width from the arguments
      {u"%1$s", u"%s", false},               // positional
      {u"100%% %s", u"%s", true},            // literal percent
      {u"%5.2f mm", u"%.1f mm", true},       // flags and precision are the translator's
      {u"%ld", u"%d", false},                // length matters
      {u"%x", u"%u", true},                  // same argument type
      {u"%", u"%s", false},                  // cut off
      {u"%q", u"%s", false},
      {u"", u"%s", false},   // empty: the built-in text
  };
  for (const auto& c : cases) {
    const std::u16string chosen = ChooseFormat(c.translated, c.built_in);
    EXPECT_EQ(chosen, c.taken ? c.translated : c.built_in) << std::string(c.translated.begin(), c.translated.end());
  }
  // The conversions are run together without separators, and a length prefix such as I64 stays
  // with its letter.
  EXPECT_EQ(*FormatConversions(u"%d items of %s, %I64u"), "dsI64u");
}

TEST(ToolTipsTest, ThirtyNineDistinctCommandsWithTheirKeys) {
  std::set<uint32_t> ids;
  for (const ToolTipKey& k : kToolTipKeys) ids.insert(k.command);
  // The set drops repeated ids, so 39 entries prove that no command is listed twice.
  EXPECT_EQ(ids.size(), 39u);
  EXPECT_STREQ(FindToolTipKey(31447), "ids_toolbar_circle");
  EXPECT_STREQ(FindToolTipKey(30927), "ids_toolbar_circle");
  EXPECT_STREQ(FindToolTipKey(31246), "ids_pause");
  EXPECT_STREQ(FindToolTipKey(57603), "ids_save");
  EXPECT_EQ(FindToolTipKey(57600), nullptr);
}

}   // namespace
}   // namespace zv
