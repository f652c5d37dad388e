/*
 * Checks the two readers of stored layout data without a registry. Byte arrays stand for raw
 * values, and MapValues feeds ReadDockPlace from two maps that a test changes between calls.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/afx/state/dock_state.h"
#include "platform/afx/state/registry_value.h"

namespace {

// Stores the low byte first, the order in which regvalue::Text joins them.
std::vector<uint8_t> Utf16(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  for (char16_t c : text) bytes.insert(bytes.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  return bytes;
}

TEST(RegistryValue, TextsEndWithinTheirBytesAndNumbersNeedFourBytes) {
  std::vector<uint8_t> bytes = Utf16(u"Pane");
  EXPECT_EQ(regvalue::Text(bytes.data(), bytes.size()), u"Pane");   // no NUL stored
  bytes.push_back('x');                                             // an odd last byte
  EXPECT_EQ(regvalue::Text(bytes.data(), bytes.size()), u"Pane");
  // The length 5 carries the NUL and the cd behind it into the string; the literal alone would end
  // at ab.
  const std::vector<uint8_t> two = Utf16(std::u16string(u"ab\0cd", 5));
  EXPECT_EQ(regvalue::Text(two.data(), two.size()), u"ab");
  EXPECT_EQ(regvalue::Text(bytes.data(), bytes.size(), 2), u"Pa");
  const uint8_t four[4] = {1, 2, 0, 0};
  EXPECT_EQ(regvalue::Dword(regvalue::kDword, four, 4), 0x201u);
  EXPECT_FALSE(regvalue::Dword(regvalue::kDword, four, 2));   // a short DWORD leaves the default
  EXPECT_FALSE(regvalue::Dword(regvalue::kBinary, four, 4));
}

class MapValues : public afxstate::DockValues {
 public:
  std::map<std::u16string, uint32_t> numbers;
  std::map<std::u16string, std::u16string> texts;
  bool Dword(const char16_t* name, uint32_t& v) const override {
    auto it = numbers.find(name);
    // The comma expression assigns v only once the name is found, so a missing value leaves the
    // caller's default.
    return it != numbers.end() && (v = it->second, true);
  }
  bool Text(const char16_t* name, std::u16string& v) const override {
    auto it = texts.find(name);
    return it != texts.end() && (v = it->second, true);
  }
};

TEST(DockState, PlacesAreReadWithinTheirLimits) {
  MapValues values;
  afxstate::DockPlace place;
  EXPECT_FALSE(afxstate::ReadDockPlace(values, place));   // no state: not a place
  values.numbers = {{u"State", 1}, {u"Alignment", 0x6000}, {u"DockedSize", 90000}, {u"Visible", 0}};
  values.texts = {{u"FloatRect", u"-20,30,640,480"}};
  ASSERT_TRUE(afxstate::ReadDockPlace(values, place));
  // 0x6000 holds top (0x2000) and right (0x4000).
  EXPECT_EQ(place.align, afxstate::kAlignTop);   // the first side it holds
  EXPECT_EQ(place.size, 4000u);
  EXPECT_EQ(place.visible, 0u);
  ASSERT_TRUE(place.has_float_rect);
  EXPECT_EQ(place.x, -20);
  EXPECT_EQ(place.height, 480);
  // ReadDockPlace never clears has_float_rect, so the later checks need a place in which it is
  // still false.
  afxstate::DockPlace other;
  values.numbers[u"State"] = 4;
  EXPECT_FALSE(afxstate::ReadDockPlace(values, other));
  values.numbers[u"State"] = 0;
  values.texts[u"FloatRect"] = u"1,2,0,5";   // an empty rectangle is not taken
  ASSERT_TRUE(afxstate::ReadDockPlace(values, other));
  EXPECT_FALSE(other.has_float_rect);
  // The third number still has digits left after nine, which ends the list before x and 7 are
  // reached.
  EXPECT_EQ(afxstate::ParseNumberList(u"3,-4,99999999999,x,7"), (std::vector<long>{3, -4}));
  // A minus without a digit ends the list too, so 5 is dropped.
  EXPECT_EQ(afxstate::ParseNumberList(u"123456789,-,5"), std::vector<long>{123456789});
}

}   // namespace
