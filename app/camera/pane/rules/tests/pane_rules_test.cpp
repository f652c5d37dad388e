/*
 * Covers the small decisions behind the pane: which device kind applies, which template a language
 * gets, where controls move on resizing, which receiver a network parameter goes to, and how
 * values become text. The tests are independent tables of input and expected result. Many rows
 * exist for input that comes from outside, such as stored numbers and translated formats, which
 * must end in a defined fallback.
 */
#include "app/camera/pane/rules/pane_rules.h"

#include <gtest/gtest.h>

namespace zv::pane {
namespace {

// Words match exactly, so a capital letter, a trailing space or a null pointer gives 0. Stored
// values are checked as 64-bit numbers, and kind 3 is refused when the astro flag is set although
// kind 8 is accepted either way.
TEST(DeviceKind, WordsAndStoredValues) {
  EXPECT_EQ(DeviceKindFromWord("dshowfbs"), 5);
  EXPECT_EQ(DeviceKindFromWord("zoltnamcheckgain"), 7);
  EXPECT_EQ(DeviceKindFromWord("trigger"), 8);
  EXPECT_EQ(DeviceKindFromWord("Dshow"), 0);
  EXPECT_EQ(DeviceKindFromWord("dshow "), 0);
  EXPECT_EQ(DeviceKindFromWord(nullptr), 0);
  const struct {
    int64_t stored;
    bool astro;
    int kind;
  } cases[] = {{3, true, 0},  {8, true, 8},  {9, false, 0}, {-1, false, 0}, {4294967295ll, false, 0},
               {1, false, 1}, {8, false, 8}, {0, false, 0}};
  for (const auto& c : cases) EXPECT_EQ(ValidStoredDeviceKind(c.stored, c.astro), c.kind) << c.stored;
}

// Codes are case-sensitive: "PL" gets the default template 124, just like an unlisted or empty
// language.
TEST(SectionTemplates, WhiteBalanceByLanguage) {
  const struct {
    const char* language;
    unsigned id;
  } cases[] = {{"en", 124}, {"pl", 1124}, {"hans", 1125}, {"hant", 1125}, {"de", 124}, {"PL", 124}, {"", 124}};
  for (const auto& c : cases) EXPECT_EQ(UwbTemplateFor(c.language), c.id) << c.language;
}

// For network sources 0x20 outranks the other bits, so 0x70 gives 4, while 0x10 and 0x40 together
// have a kind of their own, 7. A camera needs either 0x100000 or 0x80000 to give 8, and unlisted
// sources give -1 whatever their flags.
TEST(DeviceKind, ChosenByTheAttachedSource) {
  EXPECT_EQ(DeviceKindForSource(kSourceDshow, false, 0, 0), 1);
  EXPECT_EQ(DeviceKindForSource(kSourceDshow, true, 0, 0), 5);
  const struct {
    uint32_t flags;
    int kind;
  } net[] = {{0, 2}, {0x10, 3}, {0x40, 6}, {0x50, 7}, {0x20, 4}, {0x70, 4}};
  for (const auto& c : net) EXPECT_EQ(DeviceKindForSource(kSourceNetwork, false, c.flags, 0), c.kind) << c.flags;
  EXPECT_EQ(DeviceKindForSource(kSourceCamera, false, 0, 0x100000), 8);
  EXPECT_EQ(DeviceKindForSource(kSourceCamera, false, 0, 0x80000), 8);
  EXPECT_EQ(DeviceKindForSource(kSourceCamera, false, 0, 0x200000), 0);
  for (unsigned k : {0u, 4u, 5u, 6u}) EXPECT_EQ(DeviceKindForSource(k, false, 0x50, 0x100000), -1) << k;
}

// The parent grows from 200 to 240 and the box is 50 wide. Anchor 1 stretches the right edge by
// the full 40, 2 and 256 move the box by 40, and 4 centres it at (240 - 50) / 2 = 95. Anchors 8
// and 16 centre it on a quarter and three quarters of the new width, 60 and 180. Value 3 leaves
// the box alone, so anchors are not combined as bits.
TEST(Anchors, WideningBy40) {
  const Box r{10, 5, 60, 25};
  const int w0 = 200, w = 240;
  const struct {
    int anchor;
    Box expect;
  } cases[] = {{1, {10, 5, 100, 25}},    {2, {50, 5, 100, 25}},   {256, {50, 5, 100, 25}}, {4, {95, 5, 145, 25}},
               {8, {35, 5, 85, 25}},     {16, {155, 5, 205, 25}}, {32, {10, 5, 80, 25}},   {64, {30, 5, 100, 25}},
               {128, {120, 5, 100, 25}}, {0, {10, 5, 60, 25}},    {3, {10, 5, 60, 25}}};
  for (const auto& c : cases) {
    const Box b = AnchoredBox(c.anchor, r, w0, w);
    EXPECT_EQ(b.left, c.expect.left) << c.anchor;
    EXPECT_EQ(b.right, c.expect.right) << c.anchor;
    EXPECT_EQ(b.top, 5);
    EXPECT_EQ(b.bottom, 25);
  }
  // anchor 128 right of the middle keeps its size
  const Box far = AnchoredBox(128, Box{150, 0, 190, 10}, 200, 240);
  EXPECT_EQ(far.left, 190);
  EXPECT_EQ(far.right, 230);
}

// The same id can reach different receivers or none depending on the flags: id 2 switches receiver
// with 0x20, and id 4 is dropped under 0x40. The last argument alone decides whether id 14 is
// delivered.
TEST(NetRouting, ReceiversByIdAndFlags) {
  EXPECT_EQ(RouteNetParam(2, 0x50, false), NetReceiver::kUExposure);
  EXPECT_EQ(RouteNetParam(2, 0x20, false), NetReceiver::kSExposure);
  EXPECT_EQ(RouteNetParam(4, 0x40, false), NetReceiver::kDropped);
  EXPECT_EQ(RouteNetParam(4, 0x10, false), NetReceiver::kNetCheckWB);
  EXPECT_EQ(RouteNetParam(5, 0, false), NetReceiver::kNetOnePushWB);
  EXPECT_EQ(RouteNetParam(19, 0x50, false), NetReceiver::kNetCheckGainWB);
  EXPECT_EQ(RouteNetParam(20, 0x40, false), NetReceiver::kNetOnePushGainWB);
  EXPECT_EQ(RouteNetParam(21, 0x10, false), NetReceiver::kDropped);
  EXPECT_EQ(RouteNetParam(8, 0, false), NetReceiver::kUHSB);
  EXPECT_EQ(RouteNetParam(14, 0, true), NetReceiver::kDropped);
  EXPECT_EQ(RouteNetParam(14, 0, false), NetReceiver::kSLs);
  // Gaps between the routed ids and values far past them, up to the largest unsigned number, must
  // all be dropped.
  for (unsigned id : {0u, 12u, 16u, 22u, 31u, 32u, 33u, 1000u, 0xFFFFFFFFu})
    EXPECT_EQ(RouteNetParam(id, 0, false), NetReceiver::kDropped) << id;
}

// A zero divisor shows the raw gain instead of dividing. The level pair must leave with low below
// high: equal values are spread by one each way, 0 and 0 becomes 0 and 1 since low cannot go
// lower, and a reversed pair is swapped.
TEST(SectionTexts, GainAndLevels) {
  EXPECT_EQ(FormatGainText(250, 100), "2.50");
  EXPECT_EQ(FormatGainText(250, 0), "250");
  uint16_t low = 200, high = 200;
  NormaliseLevelPair(&low, &high);
  EXPECT_EQ(low, 199);
  EXPECT_EQ(high, 201);
  low = 0, high = 0;
  NormaliseLevelPair(&low, &high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 1);
  low = 60, high = 10;
  NormaliseLevelPair(&low, &high);
  EXPECT_EQ(low, 10);
  EXPECT_EQ(high, 60);
}

// A translation is used only if it holds exactly two %s and otherwise just %%. Any other
// specifier, a wrong count or a lone % at the end selects the English text, with the same two
// strings filled in.
TEST(SectionTexts, TranslatedFormatsAreCheckedBeforeUse) {
  const std::u16string english = u"between %s and %s.";
  EXPECT_EQ(FormatWithTwoStrings(u"zwischen %s und %s (100%%)", english, u"1ms", u"2s"), u"zwischen 1ms und 2s (100%)");
  EXPECT_EQ(FormatWithTwoStrings(u"%s %d", english, u"1ms", u"2s"), u"between 1ms and 2s.");
  EXPECT_EQ(FormatWithTwoStrings(u"%s %s %s", english, u"1ms", u"2s"), u"between 1ms and 2s.");
  EXPECT_EQ(FormatWithTwoStrings(u"only %s", english, u"1ms", u"2s"), u"between 1ms and 2s.");
  EXPECT_EQ(FormatWithTwoStrings(u"%s to %s 100%", english, u"1ms", u"2s"), u"between 1ms and 2s.");
  EXPECT_EQ(FormatWithTwoStrings(u"%s%n%s", english, u"a", u"b"), u"between a and b.");
}

}   // namespace
}   // namespace zv::pane
