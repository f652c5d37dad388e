/*
 * Builds stored blocks byte by byte and checks how they are parsed into a serial and two defect
 * lists. Table() makes the raw table, Pack() compresses it with bzip2, and Block() adds the header
 * and the serial; tests then damage one field at a time. The serial and the table are judged
 * separately, so either can survive a fault in the other. NewSerial stands in as the generator
 * that ParseStoredBlock calls for a replacement serial.
 */
#include "driver/core/camera_core/stored_block.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Two capitals, yymmdd, hhmmss and 17 hex digits make 31 characters; the terminator fills byte 31.
const char kGoodSerial[32] = "AB2401021304050123456789ABCDEF0";

// Appends the value lowest byte first, the order used by the length and count fields.
void Le32(std::vector<uint8_t>* v, uint32_t x) {
  for (int k = 0; k < 4; ++k) v->push_back(static_cast<uint8_t>(x >> (8 * k)));
}

// Table with list 0 = {(255, 3), (10, 2)} in one run per high part, list 1 empty.
std::vector<uint8_t> Table() {
  // Offsets the tests patch: version at 1, the count of list 0 at 3 to 6, the first run at 7 with
  // its own entry count at 9.
  std::vector<uint8_t> t = {'2', 2, 0};
  Le32(&t, 2);
  // High part 1 and low part 0 give x = 1 x 255 + 0 = 255.
  t.insert(t.end(), {1, 0, 1, 0, /*low y*/ 3, /*low x*/ 0});
  t.insert(t.end(), {0, 0, 1, 0, 2, 10});
  Le32(&t, 0);
  return t;
}

std::vector<uint8_t> Pack(const std::vector<uint8_t>& table) {
  // bzip2 can expand tiny inputs by several hundred bytes, so the buffer needs a fixed reserve as
  // well as a multiple of the input.
  std::vector<char> out(table.size() * 2 + 600);
  unsigned int size = out.size();
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &size, reinterpret_cast<char*>(const_cast<uint8_t*>(table.data())),
                                     table.size(), 9, 0, 0),
            BZ_OK);
  return std::vector<uint8_t>(out.begin(), out.begin() + size);
}

std::vector<uint8_t> Block(const char* serial, const std::vector<uint8_t>& table = Table()) {
  const auto packed = Pack(table);
  std::vector<uint8_t> b;
  // The length L counts its own 4 bytes, the format byte, the 4-byte unpacked size U and the
  // packed data, hence 9 plus the packed size. The serial therefore starts at offset L.
  Le32(&b, static_cast<uint32_t>(9 + packed.size()));
  b.push_back('2');
  Le32(&b, static_cast<uint32_t>(table.size()));
  b.insert(b.end(), packed.begin(), packed.end());
  b.insert(b.end(), serial, serial + 32);
  return b;
}

std::string NewSerial() {
  // The last argument adds one digit: 0x3F contributes only its low four bits, F, which brings the
  // text to 31 characters.
  return MakeSerialText(2026, 12, 15, 4, 5, 6, 0x12345678, 0x9ABC, 0xDEF0, 0x3F);
}

TEST(StoredBlock, ValidBlockGivesSerialAndSortedLists) {
  const auto b = Block(kGoodSerial);
  const StoredData d = ParseStoredBlock(b.data(), b.size(), &NewSerial);
  EXPECT_TRUE(d.serialKnown);
  EXPECT_STREQ(d.serial, kGoodSerial);
  ASSERT_TRUE(d.defectsValid);
  ASSERT_EQ(d.lists[0].size(), 2u);
  // The table holds (255, 3) first, so finding x = 10 here proves the lists are sorted after
  // reading.
  EXPECT_EQ(d.lists[0][0].x, 10);
  EXPECT_EQ(d.lists[0][0].y, 2);
  EXPECT_EQ(d.lists[0][1].x, 255) << "high parts count 255, not 256";
  EXPECT_EQ(d.lists[0][1].usable, 0);
  EXPECT_TRUE(d.lists[1].empty());
  EXPECT_TRUE(d.writeBack.empty());
}

TEST(StoredBlock, BadSerialIsReplacedAndWrittenBackOnlyWithAGoodTable) {
  // Year 99 is the only fault in this serial.
  char badYear[32] = "AB9901021304050123456789ABCDEF0";
  const auto b = Block(badYear);
  const StoredData d = ParseStoredBlock(b.data(), b.size(), &NewSerial);
  EXPECT_STREQ(d.serial,
               "ZM26121504050612345678"
               "9ABCDEF0F");
  EXPECT_TRUE(ValidSerialText(d.serial));
  ASSERT_EQ(d.writeBack.size(), b.size());
  // Only the trailing 32 bytes may change; length, format and packed table go back as they were
  // read.
  EXPECT_EQ(std::memcmp(d.writeBack.data(), b.data(), b.size() - 32), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(d.writeBack.data() + b.size() - 32), d.serial);

  auto brokenTable = Table();
  brokenTable[3] = 3;   // count 3, runs hold 2
  const auto b2 = Block(badYear, brokenTable);
  const StoredData d2 = ParseStoredBlock(b2.data(), b2.size(), &NewSerial);
  EXPECT_FALSE(d2.defectsValid);
  EXPECT_TRUE(d2.writeBack.empty());
  // A broken table must not cost the camera a good serial.
  const auto b3 = Block(kGoodSerial, brokenTable);
  EXPECT_STREQ(ParseStoredBlock(b3.data(), b3.size(), &NewSerial).serial, kGoodSerial);
}

TEST(StoredBlock, SerialRules) {
  // Each row after the first breaks one field: letter case, year 10, month 13, day 00, hour 24,
  // minute 60, a lower-case hex digit, and a space in the month.
  const std::pair<const char*, bool> cases[] = {
      {"AB2401021304050123456789ABCDEF0", true},  {"Ab2401021304050123456789ABCDEF0", false},
      {"AB1001021304050123456789ABCDEF0", false}, {"AB2413021304050123456789ABCDEF0", false},
      {"AB2401001304050123456789ABCDEF0", false}, {"AB2401022404050123456789ABCDEF0", false},
      {"AB2401021360050123456789ABCDEF0", false}, {"AB2401021304050123456789ABCDEFa", false},
      {"AB24 1021304050123456789ABCDEF0", false},
  };
  for (const auto& [text, valid] : cases) {
    char buf[32] = {};
    std::memcpy(buf, text, 31);
    EXPECT_EQ(ValidSerialText(buf), valid) << text;
  }
  // All 31 characters are valid here, so only the missing terminator at byte 31 can cause the
  // refusal.
  char unterminated[32];
  std::memcpy(unterminated, kGoodSerial, 31);
  unterminated[31] = 'X';
  EXPECT_FALSE(ValidSerialText(unterminated));
}

TEST(StoredBlock, TruncatedAndLyingBlocksLeaveNoLists) {
  const auto good = Block(kGoodSerial);
  // Takes the block by value, so every case starts from an undamaged copy.
  auto setLe32 = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
    return b;
  };
  // Two bytes are enough: the 23-byte table packs into at most 646 bytes, far below 65536.
  const uint32_t length = good[0] | good[1] << 8;
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    bool serial;
  };
  // A wrong U leaves L intact, so the serial is still found; a wrong L or format byte loses both.
  // 0xFFFFFFF0 + 32 wraps to 16 in 32 bits and would pass a length check done in that width.
  const Case cases[] = {
      {"read shorter than L", std::vector<uint8_t>(good.begin(), good.begin() + length - 1), false},
      {"L beyond 8192", setLe32(good, 0, 100000), false},
      {"L below 9", setLe32(good, 0, 8), false},
      {"L wraps with +32", setLe32(good, 0, 0xFFFFFFF0u), false},
      {"U larger than the table", setLe32(good, 5, static_cast<uint32_t>(Table().size() + 1)), true},
      {"U smaller than the table", setLe32(good, 5, static_cast<uint32_t>(Table().size() - 1)), true},
      {"U above the bound", setLe32(good, 5, 0x20001), true},
      {"format byte",
       [&] {
         auto b = good;
         b[4] = '3';
         return b;
       }(),
       false},
      {"packed bytes damaged",
       [&] {
         auto b = good;
         // Byte 20 is byte 11 of the packed data, inside the bzip2 block checksum, so unpacking
         // must fail.
         b[20] ^= 0xFF;
         return b;
       }(),
       true},
      {"serial cut off", std::vector<uint8_t>(good.begin(), good.end() - 1), false},
  };
  for (const auto& c : cases) {
    const StoredData d = ParseStoredBlock(c.block.data(), c.block.size(), &NewSerial);
    if (std::string(c.what) == "serial cut off") {
      EXPECT_TRUE(d.defectsValid) << c.what << ": the table does not need the serial";
      EXPECT_FALSE(d.serialKnown) << c.what;
      continue;
    }
    EXPECT_FALSE(d.defectsValid) << c.what;
    EXPECT_TRUE(d.lists[0].empty() && d.lists[1].empty()) << c.what;
    EXPECT_EQ(d.serialKnown, c.serial) << c.what;
    EXPECT_TRUE(d.writeBack.empty()) << c.what;
  }
  EXPECT_FALSE(ParseStoredBlock(nullptr, 0, &NewSerial).serialKnown);
}

TEST(StoredBlock, DefectTablesWithBadCountsOrRunsFail) {
  std::vector<DefectPixel> lists[2];
  auto t = Table();
  t[3] = 0x00;
  t[4] = 0x08;   // count 2048
  EXPECT_FALSE(ParseDefectTable(t.data(), t.size(), lists));
  t = Table();
  t[9] = 2;   // first run claims 2 entries: more bytes than the table holds in place
  EXPECT_FALSE(ParseDefectTable(t.data(), t.size(), lists));
  t = Table();
  t[1] = 3;   // version
  EXPECT_FALSE(ParseDefectTable(t.data(), t.size(), lists));
  t = Table();
  // Dropping one byte cuts into the 4-byte count of the empty list 1.
  EXPECT_FALSE(ParseDefectTable(t.data(), t.size() - 1, lists));
  EXPECT_TRUE(ParseDefectTable(t.data(), t.size(), lists));
}

TEST(StoredBlock, ValidationMarksBorderEntries) {
  // In a 1920 x 1200 image, 1919, 1199 and -4 are out of range and become 0. Column 1 keeps its
  // value but is too near the edge to be usable. Bad entries stay in the list, marked by usable =
  // 0.
  std::vector<DefectPixel> list = {{1, 100, 0}, {1919, 100, 0}, {500, 600, 0}, {-4, 1199, 0}};
  ValidateDefectPixelList(&list, 1920, 1200);
  EXPECT_EQ(list[0].x, 1);
  EXPECT_EQ(list[0].usable, 0);
  EXPECT_EQ(list[1].x, 0);
  EXPECT_EQ(list[1].usable, 0);
  EXPECT_EQ(list[2].usable, 1);
  EXPECT_EQ(list[3].x, 0);
  EXPECT_EQ(list[3].y, 0);
}

}   // namespace
