/*
 * Checks the Ketlar model table and the lookup, range and registry helpers around it, without
 * opening a camera. Product ids are resolved to entries first, then the table is walked to hold
 * each entry against its board traits and raw formats, and last come the fallbacks for bad stored
 * settings.
 */
#include "driver/models/ketlar/ketlar_models.h"

#include <gtest/gtest.h>

#include <string>

namespace zv::models::ketlar {
namespace {

TEST(KetlarModels, ProductIdsSelectTheirModel) {
  struct Case {
    uint16_t id;
    // Ids need not be unique to a model: 0xB133 and 0xD133 both lead to the same class name.
    const char* cls;
  } cases[] = {{0xB122, "ImplKetlar27195KPB"},   {0xB123, "ImplKetlar27195KPBV2"}, {0xB133, "ImplKetlar27195KPBV3"},
               {0xD133, "ImplKetlar27195KPBV3"}, {0xB121, "ImplKetlar27195KMA"},   {0xB135, "ImplKetlar27195KMAV3"},
               {0xB124, "ImplKetlar27195KMB"},   {0xB134, "ImplKetlar27195KMBV3"}};
  for (const Case& c : cases) {
    const KetlarModel* m = FindKetlarModel(c.id);
    // Must be an ASSERT, since the next check dereferences the pointer; a failure prints the id in
    // decimal, so 0xB122 shows as 45346.
    ASSERT_NE(m, nullptr) << c.id;
    EXPECT_STREQ(m->class_name, c.cls);
  }
  EXPECT_EQ(FindKetlarModel(0), nullptr);
  EXPECT_EQ(FindKetlarModel(0xF312), nullptr);
}

TEST(KetlarModels, FlagsRangesAndRawFormats) {
  const uint32_t mono =
      kKetlarFlagBitDepth12 | kKetlarFlagSt4 | kKetlarFlagMono | kKetlarFlagReapplyRoi | kKetlarFlagCmos;
  EXPECT_EQ(mono, 0x2219u);
  for (const KetlarModel& m : kKetlarModels) {
    SCOPED_TRACE(m.class_name);
    EXPECT_EQ(m.mono, (m.flags & kKetlarFlagMono) != 0);
    EXPECT_EQ(KetlarHasBoardTrigger(m), GetKetlarBoardTraits(m.board).board_trigger);
    // Twelve-bit support is recorded in the depth, the board traits and a flag, so all three must
    // change together.
    EXPECT_EQ(m.max_bit_depth == 12, GetKetlarBoardTraits(m.board).high_bit_depth);
    EXPECT_EQ(m.max_bit_depth == 12, (m.flags & kKetlarFlagBitDepth12) != 0);
    const KetlarRawFormat f8 = GetKetlarRawFormat(m, false), f12 = GetKetlarRawFormat(m, true);
    EXPECT_EQ(std::string(f8.fourcc), m.mono ? "YYYY" : "GBRG");
    EXPECT_EQ(f8.bits, 8u);
    // A high-depth request yields the model's own maximum, so a model without 12 bits must not
    // report 12.
    EXPECT_EQ(f12.bits, m.max_bit_depth);
    // A result of 0 from rfind starting at 0 means the name begins with this prefix.
    EXPECT_EQ(std::string(m.product_name).rfind("Duskrover", 0), 0u);
  }
  const KetlarModel& kpb = *FindKetlarModel(0xB122);
  EXPECT_TRUE(KetlarGainValid(kpb, 600));
  EXPECT_FALSE(KetlarGainValid(kpb, 601));
  EXPECT_FALSE(KetlarGainValid(kpb, 99));
  // Auto gain stops at 500 although manual gain is valid up to and including 600.
  EXPECT_EQ(KetlarAutoGainLimit(kpb), 500u);
  EXPECT_TRUE(KetlarGainValid(*FindKetlarModel(0xB124), 1000));
  const KetlarRange e = KetlarExposureRange();
  EXPECT_EQ(e.min, 180u);
  EXPECT_EQ(e.max, 800000000u);
  EXPECT_EQ(e.def, 85000u);
}

TEST(KetlarModels, RegistryValuesFrameRatesAndTrigger) {
  EXPECT_EQ(KetlarSpeedFromRegistry(7), 4);
  EXPECT_EQ(KetlarSpeedFromRegistry(std::nullopt), 4);   // missing, REG_SZ or wrong size
  EXPECT_EQ(KetlarSpeedFromRegistry(2), 2);
  // Too large a value becomes 1, while a missing one becomes 0.
  EXPECT_EQ(KetlarPreviewSizeFromRegistry(5), 1u);
  EXPECT_EQ(KetlarPreviewSizeFromRegistry(std::nullopt), 0u);
  EXPECT_EQ(KetlarMaxFrameRateOf(0), 19u);
  EXPECT_EQ(KetlarMaxFrameRateOf(1), 38u);
  // An unknown index gets the rate of index 0, not of the nearest valid one.
  EXPECT_EQ(KetlarMaxFrameRateOf(7), 19u);
  EXPECT_TRUE(KetlarAcceptsTriggerMode(1));
  EXPECT_FALSE(KetlarAcceptsTriggerMode(2));
  EXPECT_TRUE(KetlarTriggerCountValid(1));
  EXPECT_FALSE(KetlarTriggerCountValid(2));
}

}   // namespace
}   // namespace zv::models::ketlar
