// The pages' portable rules: table escapes and lookup, the language choice, format conversions, the
// exposure slider and typed times, the histogram levels.
#include <gtest/gtest.h>

#include "driver/filter/page_rules/exposure_rules.h"
#include "driver/filter/page_rules/level_rules.h"
#include "driver/filter/page_rules/mui_table.h"

using namespace zv::filter;

// Feeds the pages' portable rules fixed inputs and compares the results, with no window or camera.
// The table tests load English texts by id and then translations by the same ids, since a
// translation counts only where the English text is already present. The slider tests run
// positions to times and back, because the two directions must agree. The typed time and level
// tests cover refusal, clamping and swapping at the limits.
TEST(MuiTable, EscapesBecomeControlCharacters) {
  EXPECT_EQ(UnescapeMuiValue(u"A\\tB"), u"A\tB");
  EXPECT_EQ(UnescapeMuiValue(u"one\\r\\ntwo\\n\\t"), u"one\r\ntwo\n\t");
  EXPECT_EQ(UnescapeMuiValue(u"C:\\x \\"), u"C:\\x \\");   // other backslashes stay
}

TEST(MuiTable, LanguageChoice) {
  // A Windows language id holds the primary language in its low ten bits and the variant above
  // them. 0x0407 and 0x0807 share primary 0x07 and both give DE, while in Portuguese the variant
  // decides: 0x0416 gives PTBR, 0x0816 gives PT. A null name means that no translation resource is
  // chosen.
  const struct {
    uint16_t lang;
    const char* name;
  } cases[] = {
      {0x0409, nullptr}, {0x0809, nullptr}, {0x1004, "HANS"}, {0x0804, "HANS"},  {0x1404, "HANT"},
      {0x0407, "DE"},    {0x0807, "DE"},    {0x0416, "PTBR"}, {0x0816, "PT"},    {0x0814, "NN"},
      {0x0414, "NO"},    {0x040C, "FR"},    {0x0463, "PS"},   {0x0000, nullptr},
  };
  for (const auto& c : cases) {
    const char* got = MuiResourceName(c.lang);
    if (!c.name)
      EXPECT_EQ(got, nullptr) << std::hex << c.lang;
    else
      EXPECT_STREQ(got, c.name) << std::hex << c.lang;
  }
}

TEST(MuiTable, LookupByEnglishTextWithFirstTextKept) {
  MuiTable t;
  t.AddEnglish(u"exposure", u"Exposure");
  t.AddEnglish(u"exposure", u"Other");   // the first text stays
  t.AddEnglish(u"cooling", u"Cooling");
  t.AddEnglish(u"empty", u"");
  EXPECT_EQ(t.size(), 2u);
  EXPECT_EQ(*t.English(u"exposure"), u"Exposure");
  t.SetLocal(u"exposure", u"Belichtung");
  t.SetLocal(u"unknown", u"Unbekannt");   // ids the English table lacks are ignored
  // An empty translation counts as none, so the lookup of Cooling below gives null.
  t.SetLocal(u"cooling", u"");
  ASSERT_NE(t.Local(u"Exposure"), nullptr);
  EXPECT_EQ(*t.Local(u"Exposure"), u"Belichtung");
  EXPECT_EQ(t.Local(u"exposure"), nullptr);   // by English text, case-sensitive
  EXPECT_EQ(t.Local(u"Cooling"), nullptr);
  EXPECT_EQ(t.size(), 2u);
}

TEST(MuiTable, TranslatedFormatMustTakeTheSameArguments) {
  MuiTable t;
  t.AddEnglish(u"bits", u"%u Bits");
  t.AddEnglish(u"inputo", u"The input value is out of range [%.1f, %.1f].");
  t.AddEnglish(u"range", u"Range:");
  t.SetLocal(u"bits", u"%s Bit");   // a string where an unsigned was
  // The doubled percent takes no argument, so both texts still take two doubles and the
  // translation is accepted.
  t.SetLocal(u"inputo", u"Der Wert liegt au\u00dferhalb [%.1f, %.1f] (100%%).");
  t.SetLocal(u"range", u"Bereich 50%:");   // a stray '%' in a text used inside a format
  EXPECT_EQ(t.Local(u"%u Bits"), nullptr);
  ASSERT_NE(t.Local(u"The input value is out of range [%.1f, %.1f]."), nullptr);
  EXPECT_EQ(t.Local(u"Range:"), nullptr);

  // Flags, width and precision may differ, because they don't change what is read from the
  // argument list. %lu reads another type than %u, %*d takes an extra int for the width, and %.1
  // ends before its conversion letter. %hu matches %u since a short is passed as an int anyway.
  const struct {
    const char16_t* english;
    const char16_t* local;
    bool same;
  } cases[] = {
      {u"%d * %d", u"%i x %i", true}, {u"%.3fms", u"%.3f ms", true}, {u"%u", u"%lu", false},
      {u"%.2f", u"%d", false},        {u"%s", u"%s %s", false},      {u"%5.1f%%", u"%-6.2f %%", true},
      {u"%*d", u"%d", false},         {u"%.1f", u"%.1", false},      {u"abc", u"def", true},
      {u"%hu", u"%u", true},
  };
  for (const auto& c : cases) EXPECT_EQ(SameConversions(c.english, c.local), c.same);
  EXPECT_EQ(EscapePercent(u"50% [x]"), u"50%% [x]");
}

TEST(ExposureSlider, EndsAndKnownPositions) {
  // The expected values fit time = max * (pos / top)^3 in whole microseconds, with top the maximum
  // in milliseconds. Position 721 gives 721^3 / 4000 = 93701.3, so 93701. The bottom is the
  // position of the minimum rounded up: 244 us falls at 99.2, so 100.
  const ExpoSliderRange r = ExpoSliderPositions(244, 2000000);
  EXPECT_EQ(r.bottom, 100u);
  EXPECT_EQ(r.top, 2000u);
  EXPECT_TRUE(r.usable);
  const struct {
    uint32_t pos, time;
  } toTime[] = {{721, 93701}, {722, 94091}, {101, 257}, {100, 244}, {2000, 2000000}, {50, 244}, {3000, 2000000}};
  // The bottom position gives the minimum itself, 244, where the cube alone would give 250.
  // Positions off the slider, 50 and 3000, give the nearest end.
  for (const auto& c : toTime) EXPECT_EQ(SliderPosToExpoTime(c.pos, 244, 2000000), c.time) << c.pos;
  // 94000 lies between 93701 at 721 and 94091 at 722, and the lower position is taken.
  EXPECT_EQ(ExpoTimeToSliderPos(94000, 244, 2000000), 721u);
  EXPECT_EQ(ExpoTimeToSliderPos(245, 244, 2000000), 100u);   // just above min: the bottom
  EXPECT_EQ(ExpoTimeToSliderPos(5000000, 244, 2000000), 2000u);
  EXPECT_EQ(ExpoTimeToSliderPos(125000, 100, 1000000), 500u);
  EXPECT_EQ(ExpoSliderPositions(100, 1000000).bottom, 47u);
  const ExpoSliderRange wide = ExpoSliderPositions(180, 800000000);
  EXPECT_EQ(wide.bottom, 4866u);
  EXPECT_EQ(wide.top, 800000u);
}

TEST(ExposureSlider, EveryPositionsTimeMapsBackToThatPosition) {
  // Without it a slider moved away and back, then set again from the camera's time, lands one
  // position lower each time (94.000, 93.701, 93.312 ms ...).
  struct Range {
    uint32_t min, max, step;
  };
  // Step 7 tries about 113,600 of the last range's 795,135 positions. Near its bottom one position
  // is only about 0.11 us wide, so several share one whole microsecond.
  for (Range r : {Range{244, 2000000, 1}, Range{100, 1000000, 1}, Range{1, 5000, 1}, Range{180, 800000000, 7}}) {
    const ExpoSliderRange s = ExpoSliderPositions(r.min, r.max);
    int moved = 0, drifted = 0;
    for (uint32_t p = s.bottom; p <= s.top; p += r.step) {
      const uint32_t time = SliderPosToExpoTime(p, r.min, r.max), back = ExpoTimeToSliderPos(time, r.min, r.max);
      // Where neighbouring positions share a microsecond the highest of them stands for it.
      moved += back != p && SliderPosToExpoTime(p + 1, r.min, r.max) != time;
      // The position found must at least give the same time again. This also covers the top, where
      // p + 1 is held at the maximum and the check above cannot count.
      drifted += SliderPosToExpoTime(back, r.min, r.max) != time;
    }
    EXPECT_EQ(moved, 0) << r.min << ".." << r.max;
    EXPECT_EQ(drifted, 0) << r.min << ".." << r.max;
  }
  // 94 ms sits at 721 (93.701 ms): moved there and back it stays 93.701 ms.
  uint32_t time = 94000;
  for (int trip = 0; trip < 3; ++trip)
    time = SliderPosToExpoTime(ExpoTimeToSliderPos(time, 244, 2000000), 244, 2000000);
  EXPECT_EQ(time, 93701u);
}

TEST(ExposureSlider, MaximumBelowOneMillisecond) {
  // 800 us is less than one whole millisecond, so the slider has a single position. It stands for
  // the minimum, and a position above it gives the maximum.
  const ExpoSliderRange r = ExpoSliderPositions(10, 800);
  EXPECT_FALSE(r.usable);
  EXPECT_EQ(r.top, r.bottom);
  EXPECT_EQ(ExpoTimeToSliderPos(500, 10, 800), r.bottom);
  EXPECT_EQ(SliderPosToExpoTime(r.bottom, 10, 800), 10u);
  EXPECT_EQ(SliderPosToExpoTime(r.bottom + 1, 10, 800), 800u);
}

TEST(ExposureText, TypedMilliseconds) {
  // Digits past the microsecond are cut off before the range check, so 2000.0001 passes as 2000000
  // while 0.2439 becomes 243 and fails. 4295000 ms is 4295000000 us, past 32 bits; cut to 32 bits
  // it would be 32704 and wrongly count as in range.
  const struct {
    const char16_t* text;
    ExpoTextStatus status;
    int64_t us;
  } cases[] = {
      {u"12.3456", ExpoTextStatus::Ok, 12345},
      {u"1.001", ExpoTextStatus::Ok, 1001},
      {u"0.244", ExpoTextStatus::Ok, 244},
      {u"0.2439", ExpoTextStatus::OutOfRange, 243},
      {u" 5", ExpoTextStatus::Ok, 5000},
      {u"5 ", ExpoTextStatus::Invalid, 0},
      {u"5ms", ExpoTextStatus::Invalid, 0},
      {u"1,5", ExpoTextStatus::Invalid, 0},
      {u"", ExpoTextStatus::Empty, 0},
      {u"   ", ExpoTextStatus::Invalid, 0},
      {u"inf", ExpoTextStatus::Invalid, 0},
      {u"nan", ExpoTextStatus::Invalid, 0},
      {u"0x10", ExpoTextStatus::Invalid, 0},
      {u".", ExpoTextStatus::Invalid, 0},
      {u"1e300", ExpoTextStatus::OutOfRange, INT64_MAX},
      {u"1.5e1", ExpoTextStatus::Ok, 15000},
      {u"1e", ExpoTextStatus::Invalid, 0},
      {u"-3", ExpoTextStatus::OutOfRange, -3000},
      {u"4295000", ExpoTextStatus::OutOfRange, 4295000000},
      {u"2000", ExpoTextStatus::Ok, 2000000},
      {u"2000.0001", ExpoTextStatus::Ok, 2000000},
      {u"2000.001", ExpoTextStatus::OutOfRange, 2000001},
      {u"007.5", ExpoTextStatus::Ok, 7500},
  };
  for (const auto& c : cases) {
    const ExpoText t = ValidateExpoText(c.text, 244, 2000000);
    EXPECT_EQ(t.status, c.status) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    if (c.status != ExpoTextStatus::Invalid && c.status != ExpoTextStatus::Empty) {
      EXPECT_EQ(t.microseconds, c.us);
    }
  }
}

TEST(ExposureText, EveryThreeDecimalInputIsExact) {
  for (int64_t us = 0; us < 100000; ++us) {
    char buf[32];
    // The zero padding keeps the value right: 5 us must be written 0.005, not 0.5. Many such
    // decimals have no exact binary form, so a product with 1000 can land just below the whole
    // number, and a plain cut would lose a microsecond.
    snprintf(buf, sizeof buf, "%lld.%03lld", static_cast<long long>(us / 1000), static_cast<long long>(us % 1000));
    std::u16string text(buf, buf + strlen(buf));
    ASSERT_EQ(ParseExpoMilliseconds(text).microseconds, us) << buf;
  }
}

TEST(Levels, TypedDraggedAndMerged) {
  // Index 2 is red and 3 is gray. For RGB together the smallest low and the largest high are
  // shown: 10 and 220.
  Levels l{{10, 20, 30, 0}, {200, 210, 220, 255}};
  unsigned lo = 0, hi = 0;
  ShownLevels(l, kRgbChannel, &lo, &hi);
  EXPECT_EQ(lo, 10u);
  EXPECT_EQ(hi, 220u);

  Levels merged = l;
  MergeRgbLevels(&merged);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(merged.low[c], 10) << c;
    EXPECT_EQ(merged.high[c], 220) << c;
  }
  EXPECT_EQ(merged.high[3], 255);

  Levels typed = l;
  ApplyTypedLevel(&typed, 2, false, 300);   // Left 300 on red: 255, above the high, so swapped
  EXPECT_EQ(typed.low[2], 220);
  EXPECT_EQ(typed.high[2], 255);
  typed = l;
  ApplyTypedLevel(&typed, 3, false, 300);   // gray: 255 meets the high 255
  EXPECT_EQ(typed.low[3], 255);
  EXPECT_EQ(typed.high[3], 255);
  typed = l;
  ApplyTypedLevel(&typed, kRgbChannel, false, 240);   // above the largest high: the two swap, for all three
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(typed.low[c], 220);
    EXPECT_EQ(typed.high[c], 240);
  }
  typed = l;
  ApplyTypedLevel(&typed, kRgbChannel, true, 5);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(typed.low[c], 5);
    EXPECT_EQ(typed.high[c], 10);
  }

  Levels dragged = l;
  // A drag keeps the two ends apart, unlike a typed value, which may meet the other end. With both
  // at 220 each moves one step away.
  ApplyDraggedLevel(&dragged, 2, false, 220);   // red low onto its high
  EXPECT_EQ(dragged.low[2], 219);
  EXPECT_EQ(dragged.high[2], 221);
  dragged = Levels{{0, 0, 0, 0}, {255, 255, 255, 0}};
  ApplyDraggedLevel(&dragged, 3, true, 0);   // spread stops at the ends
  EXPECT_EQ(dragged.low[3], 0);
  EXPECT_EQ(dragged.high[3], 1);
  dragged = l;
  ApplyDraggedLevel(&dragged, kRgbChannel, true, 128);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(dragged.high[c], 128);
  // Red keeps its own low of 30: dragging the RGB high does not merge the lows as typing does.
  EXPECT_EQ(dragged.low[2], 30);
}
