/*
 * Checks the magnification table without any window: the exact bytes of a saved table, how the
 * three file layouts read back, and how names, the index and the pixel size behave. The helpers at
 * the top build a small table and files made by hand. Seal has to come last on such a file,
 * because the digest in the final 16 bytes covers everything before them. File tests pass a buffer
 * through ReadMagnBytes and then look at the entries, Count and current, so a rejected file has to
 * show as an emptied table as well as a false result.
 */
#include "app/views/magn/magn_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/common/md5/md5.h"

namespace zv::magn {
namespace {

MagnTable ThreeEntries() {
  MagnTable t;
  t.Add(4000000, u"10X");
  t.Add(8000000.5, u"20X");
  t.Add(16000000.25, u"40X");
  t.current = 1;
  return t;
}

// Stores the lowest byte first whatever the host's byte order. The cast to unsigned makes the
// shift well defined for negative values: -5 becomes FB FF FF FF.
void PutInt32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// Hashes all but the last 16 bytes and writes the digest into those. A buffer changed afterwards
// is rejected until it is sealed again.
void Seal(std::vector<uint8_t>& b) {
  MD5Digest(b.data(), static_cast<uint32_t>(b.size() - 16), b.data() + b.size() - 16);
}

// The older layout: 1024 records of a 32-unit name and an int32 value, the index, the digest.
std::vector<uint8_t> IntLayout(const std::vector<std::pair<std::u16string, int32_t>>& records, int32_t index) {
  // A record is 64 bytes of name and 4 of value, so 1024 * 68 = 69632 bytes, then 4 for the index
  // and 16 for the digest: 69652. The zero fill terminates the names and leaves the other records
  // free.
  std::vector<uint8_t> b(kMagnFileSizeInt, 0);
  for (size_t i = 0; i < records.size(); ++i) {
    for (size_t k = 0; k < records[i].first.size(); ++k) {
      b[68 * i + 2 * k] = records[i].first[k] & 0xFF;
      b[68 * i + 2 * k + 1] = records[i].first[k] >> 8;
    }
    PutInt32(b, 68 * i + 64, records[i].second);
  }
  PutInt32(b, 68 * 1024, index);
  Seal(b);
  return b;
}

TEST(MagnTableTest, SavedBytesAreTheTableTheIndexAndTheirDigestAndReadBackExactly) {
  MagnTable t = ThreeEntries();
  std::vector<uint8_t> bytes = WriteMagnBytes(t, t.current);
  ASSERT_EQ(bytes.size(), 73748u);
  uint8_t digest[16];
  // 73732 is 1024 * 72 bytes of entries plus the 4 bytes of the index.
  MD5Digest(bytes.data(), 73732, digest);
  EXPECT_EQ(std::memcmp(digest, bytes.data() + 73732, 16), 0);
  EXPECT_EQ(std::memcmp(bytes.data(), t.entries.data(), 73728), 0);

  MagnTable back;
  ASSERT_TRUE(ReadMagnBytes(bytes.data(), bytes.size(), back));
  EXPECT_EQ(std::memcmp(back.entries.data(), t.entries.data(), 73728), 0);
  EXPECT_EQ(back.current, 1);
  EXPECT_EQ(back.Count(), 3);
  EXPECT_EQ(EntryName(*back.Current()), u"20X");
}

TEST(MagnTableTest, DamagedOrWronglySizedFilesGiveAnEmptyTable) {
  MagnTable t = ThreeEntries();
  const std::vector<uint8_t> good = WriteMagnBytes(t, 1);
  std::vector<std::vector<uint8_t>> bad;
  // One flipped bit in each region: the first name (0), the first value (70, inside bytes 64 to
  // 71), both ends of the index (73728, 73731) and the digest (73740, 73747).
  for (size_t at : {size_t(0), size_t(70), size_t(73728), size_t(73731), size_t(73740), size_t(73747)}) {
    std::vector<uint8_t> b = good;
    b[at] ^= 0x01;
    bad.push_back(b);
  }
  bad.push_back({});                                                   // 0 bytes
  bad.push_back(std::vector<uint8_t>(good.begin(), good.end() - 1));   // one short
  std::vector<uint8_t> longer = good;
  longer.push_back(0);   // one long
  bad.push_back(longer);
  for (size_t i = 0; i < bad.size(); ++i) {
    MagnTable read = ThreeEntries();   // whatever was there before goes
    EXPECT_FALSE(ReadMagnBytes(bad[i].data(), bad[i].size(), read)) << i;
    EXPECT_EQ(read.Count(), 0) << i;
    EXPECT_EQ(read.current, -1) << i;
    EXPECT_EQ(read.PixelSize(2048, 1024), 0) << i;
  }
}

TEST(MagnTableTest, OlderIntegerLayoutImportsItsEntriesAndNothingOfThePreviousTable) {
  std::vector<uint8_t> b = IntLayout({{u"5X", 2000000}, {u"10X", 4000000}, {u"100X", 40000000}}, 1);
  MagnTable t;
  for (int i = 0; i < 6; ++i) t.Add(1 + i, u"old");   // a filled table, as in the dialog's import
  ASSERT_TRUE(ReadMagnBytes(b.data(), b.size(), t));
  EXPECT_EQ(t.Count(), 3);
  EXPECT_EQ(EntryName(t.entries[2]), u"100X");
  EXPECT_EQ(t.entries[2].pixelsPerMetre, 40000000.0);
  EXPECT_EQ(t.current, 1);
  EXPECT_EQ(EntryName(t.entries[3]), u"");

  // Byte 5 is the high half of the first name's terminator. The digest is not renewed, so the file
  // no longer matches it.
  b[5] ^= 0x40;
  EXPECT_FALSE(ReadMagnBytes(b.data(), b.size(), t));
  EXPECT_EQ(t.Count(), 0);
}

TEST(MagnTableTest, OldestNarrowLayoutDeliversAtMostTwentyEntriesThroughTheCodePage) {
  std::vector<uint8_t> b(kMagnFileSizeNarrow, 0);
  for (int i = 0; i < 20; ++i) {
    std::string name = std::to_string(i + 1) + "X";
    // Here a record takes 32 + 4 = 36 bytes; 20 of them end at 720, where the index lies, and the
    // digest fills 724 to 739.
    std::memcpy(&b[36 * i], name.data(), name.size());
    PutInt32(b, 36 * i + 32, 1000 * (i + 1));
  }
  b[36 * 3 + 2] = 0xB5;   // "4X" becomes "4X" followed by a code-page character
  PutInt32(b, 720, 50);
  Seal(b);
  MagnTable t;
  ASSERT_TRUE(ReadMagnBytes(b.data(), b.size(), t, [](const char* text, size_t n) {
    std::u16string out;
    for (size_t i = 0; i < n; ++i)
      out += static_cast<uint8_t>(text[i]) == 0xB5 ? u'\u03BC' : static_cast<char16_t>(text[i]);
    return out;
  }));
  EXPECT_EQ(t.Count(), 20);
  EXPECT_EQ(EntryName(t.entries[3]), u"4X\u03BC");
  EXPECT_EQ(t.entries[19].pixelsPerMetre, 20000.0);
  EXPECT_EQ(t.current, 19);   // 50 clamped to the last entry
}

TEST(MagnTableTest, StoredIndexIsClampedToTheEntries) {
  const struct {
    int entries;
    // With no entries there is nothing to clamp to, so 7 stays 7 and Current() is null; with one
    // entry 1024 becomes 0.
    int32_t stored, expected;
    bool has_current;
  } cases[] = {{3, 7, 2, true}, {3, -5, -1, false}, {3, 0, 0, true}, {0, 7, 7, false}, {1, 1024, 0, true}};
  for (const auto& c : cases) {
    MagnTable t;
    for (int i = 0; i < c.entries; ++i) t.Add(100 * (i + 1), u"M" + std::u16string(1, char16_t(u'a' + i)));
    std::vector<uint8_t> b = WriteMagnBytes(t, c.stored);
    MagnTable read;
    ASSERT_TRUE(ReadMagnBytes(b.data(), b.size(), read));
    EXPECT_EQ(read.current, c.expected) << c.entries << " " << c.stored;
    EXPECT_EQ(read.Current() != nullptr, c.has_current) << c.entries << " " << c.stored;
  }
}

TEST(MagnTableTest, NamesFromAFileAreAlwaysTerminated) {
  MagnTable t;
  t.Add(7, u"x");
  std::vector<uint8_t> b = WriteMagnBytes(t, 0);
  for (int i = 0; i < 32; ++i) b[2 * i] = 'A', b[2 * i + 1] = 0;   // 32 units, no NUL
  // Without a new digest the file would be refused before its names mattered.
  Seal(b);
  ASSERT_TRUE(ReadMagnBytes(b.data(), b.size(), t));
  EXPECT_EQ(EntryName(t.entries[0]), std::u16string(31, u'A'));
  EXPECT_EQ(t.entries[0].name[31], 0);
}

TEST(MagnTableTest, PixelSizeNamesAddAndCurrent) {
  MagnTable t;
  t.Add(4000000, u"10X");
  EXPECT_EQ(t.PixelSize(2048, 1024), 0);   // no current entry yet: adding does not make one
  t.SetCurrent(0);
  const struct {
    // 4000000 * 1024 / 2048 = 2000000; a zero on either side leaves the value unscaled.
    int32_t a, b;
    double size;
  } ratios[] = {{2048, 1024, 2000000}, {0, 1024, 4000000}, {2048, 0, 4000000}, {3, 1, 4000000.0 / 3}};
  for (const auto& r : ratios) EXPECT_DOUBLE_EQ(t.PixelSize(r.a, r.b), r.size) << r.a << "/" << r.b;

  EXPECT_TRUE(t.HasName(u"10x"));
  EXPECT_FALSE(t.HasName(u"10"));
  t.SetCurrent(1);   // no such entry
  EXPECT_EQ(t.current, -1);
  t.SetCurrent(-7);
  EXPECT_EQ(t.current, -1);

  EXPECT_TRUE(t.Add(1, std::u16string(40, u'n')));
  EXPECT_EQ(EntryName(t.entries[1]).size(), 31u);
  while (t.HasRoom()) t.Add(1, u"f");
  EXPECT_EQ(t.Count(), 1024);
  EXPECT_FALSE(t.Add(9, u"more"));
}

}   // namespace
}   // namespace zv::magn
