/*
 * Checks how a parameter-group image is built and parsed. An image is a 16-byte signature, a
 * 64-byte model name, the records and a CRC-32 in the last four bytes, low byte first. The tests
 * make an image with Build, change bytes in it and, where a check other than the checksum has to
 * be reached, call Reseal to make the checksum fit again. ParsePgtBuffer must then replace the
 * caller's list on success and leave it alone on refusal.
 */
#include "shared/pgt_image.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const char16_t kModel[32] = u"DuskroverM7";

ParameterGroupEntry Group(const char16_t* name, int32_t saturation) {
  ParameterGroupEntry g{};
  // The copy stops before the terminator; the zeroed entry supplies it. There is no bounds check,
  // so a name must stay below the field's 128 characters.
  for (int i = 0; name[i]; ++i) g.name[i] = name[i];
  g.saturation = saturation;
  g.antiFlicker = 1;
  g.speed = 3;
  g.antiFlicker2 = 1;
  g.tecTarget = -100;
  return g;
}

std::vector<uint8_t> Build(const std::vector<ParameterGroupEntry>& groups, const char16_t* model = kModel) {
  std::vector<uint8_t> image;
  EXPECT_TRUE(BuildPgtImage(model, groups.data(), groups.size(), &image));
  return image;
}

// Rewrites the trailing checksum over everything before it. The image must hold at least four
// bytes, or size() - 4 wraps around.
void Reseal(std::vector<uint8_t>* image) {
  const uint32_t crc = PgtCrc32(image->data(), image->size() - 4);
  for (int k = 0; k < 4; ++k) (*image)[image->size() - 4 + k] = static_cast<uint8_t>(crc >> (8 * k));
}

TEST(PgtImage, CrcIsTheCommonOne) {
  // 0xCBF43926 is the well-known CRC-32 check value for these nine digits.
  EXPECT_EQ(PgtCrc32("123456789", 9), 0xCBF43926u);
}

TEST(PgtImage, RoundTripKeepsEveryByte) {
  const std::vector<ParameterGroupEntry> groups = {Group(u"day", 128), Group(u"night", 300)};
  const auto image = Build(groups);
  // 84 is 16 + 64 + 4 for signature, name and checksum; 800 is two records of 400.
  ASSERT_EQ(image.size(), 84u + 800u);
  std::vector<ParameterGroupEntry> list;
  ASSERT_EQ(ParsePgtBuffer(image.data(), image.size(), kModel, &list), kPgtOk);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(std::memcmp(list.data(), groups.data(), 800), 0);
}

TEST(PgtImage, EmptyListIsHeaderAndChecksum) {
  const auto image = Build({});
  ASSERT_EQ(image.size(), 84u);
  // The top byte is widened first: as a promoted int, a value of 128 or more shifted by 24 would
  // reach the sign bit.
  EXPECT_EQ(PgtCrc32(image.data(), 80), image[80] | image[81] << 8 | image[82] << 16 | uint32_t(image[83]) << 24);
  // Starts with an entry, so an empty result proves that the parser cleared the list.
  std::vector<ParameterGroupEntry> list = {Group(u"old", 1)};
  ASSERT_EQ(ParsePgtBuffer(image.data(), image.size(), kModel, &list), kPgtOk);
  EXPECT_TRUE(list.empty());
}

TEST(PgtImage, DamagedImagesAreRefusedAndLeaveTheList) {
  const auto good = Build({Group(u"a", 1)});
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    int expected;
  };
  std::vector<Case> cases;
  // The offsets hit the signature, the model name (its third character) and, twice, the only
  // record. Offset 20 differs in result because the name is compared before the checksum.
  for (size_t at : {size_t(0), size_t(20), size_t(100), size_t(400)}) {
    auto flipped = good;
    flipped[at] ^= 0x40;
    cases.push_back({"byte changed", flipped, at == 20 ? kPgtOtherModel : kPgtBadFormat});
  }
  auto shortRecord = good;
  shortRecord.pop_back();   // 84 + 399
  cases.push_back({"size not a whole record", shortRecord, kPgtBadFormat});
  cases.push_back({"83 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 83), kPgtBadFormat});
  const char16_t other[32] = u"Other";   // model names are 32-character fields
  auto otherModel = Build({Group(u"a", 1)}, other);
  otherModel[90] ^= 1;   // the name check comes before the checksum
  cases.push_back({"other model, bad checksum", otherModel, kPgtOtherModel});
  auto resealedShort = shortRecord;
  // With the checksum right again, only the size (399 bytes where a record needs 400) is left to
  // refuse.
  Reseal(&resealedShort);
  cases.push_back({"whole-record rule before checksum", resealedShort, kPgtBadFormat});
  auto unterminated = good;
  for (size_t i = 0; i < 256; ++i) unterminated[80 + i] = 'n';   // 128 characters, no end
  Reseal(&unterminated);
  cases.push_back({"name without its end", unterminated, kPgtBadFormat});
  // Build seals this image correctly, so the record count alone must cause the refusal.
  std::vector<ParameterGroupEntry> many(kPgtMaxRecords + 1, Group(u"m", 1));
  cases.push_back({"more records than any list holds", Build(many), kPgtBadFormat});

  for (const auto& c : cases) {
    std::vector<ParameterGroupEntry> list = {Group(u"keep", 7)};
    EXPECT_EQ(ParsePgtBuffer(c.image.data(), c.image.size(), kModel, &list), c.expected) << c.what;
    ASSERT_EQ(list.size(), 1u) << c.what;
    EXPECT_EQ(list[0].saturation, 7) << c.what;
  }
}

TEST(PgtImage, NameDifferingAfterItsTerminatorIsAccepted) {
  auto image = Build({});
  // Byte 56 is the low half of character 20; the terminator is character 11.
  image[16 + 2 * 20] = 'x';   // after "DuskroverM7\0"
  Reseal(&image);
  std::vector<ParameterGroupEntry> list;
  EXPECT_EQ(ParsePgtBuffer(image.data(), image.size(), kModel, &list), kPgtOk);
}

TEST(PgtImage, OlderRecordsBecomeCurrentOnes) {
  const uint8_t sig392[16] = {0x26, 0x26, 0xea, 0xf3, 0xa5, 0x2c, 0x00, 0x41,
                              0x88, 0xb4, 0x05, 0x33, 0x9a, 0xca, 0x7d, 0x57};
  const uint8_t sig376[16] = {0x5e, 0x00, 0xdf, 0x46, 0x10, 0x5a, 0x6d, 0x49,
                              0xa8, 0xdb, 0x3d, 0x6e, 0xdc, 0x00, 0x74, 0x2d};
  for (const auto& [sig, s] : {std::pair{sig392, size_t(392)}, std::pair{sig376, size_t(376)}}) {
    std::vector<uint8_t> image(84 + 2 * s, 0xAB);
    std::memcpy(image.data(), sig, 16);
    std::memset(image.data() + 16, 0, 64);
    for (int i = 0; kModel[i]; ++i) image[16 + 2 * i] = static_cast<uint8_t>(kModel[i]);
    // Bytes 10 and 11 are character 5. Zeroing them ends a name that the 0xAB fill would otherwise
    // leave without a terminator.
    for (size_t r = 0; r < 2; ++r) image[80 + r * s + 10] = image[80 + r * s + 11] = 0;   // 5-character names
    Reseal(&image);
    std::vector<ParameterGroupEntry> list;
    ASSERT_EQ(ParsePgtBuffer(image.data(), image.size(), kModel, &list), kPgtOk) << s;
    ASSERT_EQ(list.size(), 2u);
    // The second record also checks the stride: for 376-byte records it starts at 80 + 376 = 456.
    const auto* r = reinterpret_cast<const uint8_t*>(&list[1]);
    EXPECT_EQ(r[300], 0xAB);
    EXPECT_EQ(list[1].name[4], 0xABAB);
    EXPECT_EQ(list[1].name[5], 0);
    // Bytes 368 to 375 come out zero although both older layouts held 0xAB there. Bytes 376 to 378
    // survive only from the 392-byte record, since the other ends at 376; from 379 on, all is
    // zero.
    for (int i = 368; i < 376; ++i) EXPECT_EQ(r[i], 0) << s << " " << i;
    for (int i = 376; i < 379; ++i) EXPECT_EQ(r[i], s >= 384 ? 0xAB : 0) << s << " " << i;
    for (int i = 379; i < 400; ++i) EXPECT_EQ(r[i], 0) << s << " " << i;
  }
}

}   // namespace
