/*
 * Pins down how a typed cooling target becomes tenths of a degree Celsius and how a target, its
 * label and its range message are turned back into text. The parser cases walk both ends of the
 * -30.0 to 30.0 °C range in either unit. The text cases cover the inputs that must pass through
 * unchanged or fall back.
 */
#include "app/camera/pane/rules/cooling_rules.h"

#include <gtest/gtest.h>

namespace zv::pane {
namespace {

// 86 °F is (86 - 32) * 5 / 9 = 30.0 °C, stored as 300, while 87 °F is about 30.6 °C and refused.
// Extra decimals are cut, not rounded: 2.39 gives 23.
TEST(CoolingRules, TypedTargetsInEitherUnit) {
  const struct {
    const char* text;
    bool fahrenheit;
    TecEntry result;
    int tenths;
  } cases[] = {
      {"86", true, TecEntry::kOk, 300},        {"87", true, TecEntry::kOutOfRange, 0},
      {"-22", true, TecEntry::kOk, -300},      {"-23", true, TecEntry::kOutOfRange, 0},
      {"-12.5", false, TecEntry::kOk, -125},   {"  5  ", false, TecEntry::kOk, 50},
      {"2.3", false, TecEntry::kOk, 23},       {"2.39", false, TecEntry::kOk, 23},
      {"30", false, TecEntry::kOk, 300},       {"30.1", false, TecEntry::kOutOfRange, 0},
      {"+1", false, TecEntry::kOk, 10},        {"50", true, TecEntry::kOk, 100},
      {"5a", false, TecEntry::kInvalid, 0},    {"1e1", false, TecEntry::kInvalid, 0},
      {"-", false, TecEntry::kInvalid, 0},     {".", false, TecEntry::kInvalid, 0},
      {"1.2.3", false, TecEntry::kInvalid, 0}, {"", false, TecEntry::kEmpty, 0},
      {" \t", false, TecEntry::kEmpty, 0},     {"99999999999999999999", false, TecEntry::kOutOfRange, 0},
  };
  for (const auto& c : cases) {
    // A marker no case expects, so a refused entry that still writes its output is caught.
    int tenths = 12345;
    EXPECT_EQ(ParseTecTarget(c.text, c.fahrenheit, &tenths), c.result) << c.text;
    EXPECT_EQ(tenths, c.result == TecEntry::kOk ? c.tenths : 12345) << c.text;
  }
}

TEST(CoolingRules, ShownTargetAndLabel) {
  EXPECT_EQ(FormatTecTarget(-125, false), "-12.5");
  EXPECT_EQ(FormatTecTarget(300, true), "86.0");
  EXPECT_EQ(FormatTecTarget(0, true), "32.0");
  EXPECT_EQ(LabelWithUnit(u"Target Temperature:", u"\u00b0C"), u"Target Temperature(\u00b0C):");
  // The unit goes before the last colon.
  EXPECT_EQ(LabelWithUnit(u"a:b:", u"F"), u"a:b(F):");
  EXPECT_EQ(LabelWithUnit(u"No colon", u"F"), u"No colon");
}

}   // namespace
}   // namespace zv::pane

namespace zv::pane {
namespace {

TEST(CoolingRules, OutOfRangeMessageTakesOnlyTwoNumbers) {
  const std::u16string english = u"Out of range [%.1f, %.1f].";
  EXPECT_EQ(FormatTwoTenths(u"Zakres [%.1f; %.1f] 100%%", english, -22, 86), u"Zakres [-22.0; 86.0] 100%");
  for (const char16_t* bad : {u"%s %s", u"%.1f", u"%.1f %.1f %.1f", u"%.1f %d", u"%"})
    EXPECT_EQ(FormatTwoTenths(bad, english, -30, 30), u"Out of range [-30.0, 30.0].") << "falls back";
}

}   // namespace
}   // namespace zv::pane
