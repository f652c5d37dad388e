/*
 * Checks how thumbnails are sized and scaled, and how they are stored as cache records. The
 * scaling tests use tiny pictures whose results can be worked out by hand. The cache tests cover
 * the name made from a path, the drives that qualify, and the byte layout of a record. Sample
 * builds one valid record on top of Gradient; the layout test writes and reads it back, and the
 * damage test spoils copies of it one field at a time.
 */
#include "app/views/browse/core/thumbnails.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/common/md5/md5.h"
#include "app/views/browse/core/thumb_cache.h"

namespace zv::browse {
namespace {

TEST(Thumbnails, FittedSizes) {
  // The last member is the expected size. A picture that fits its box is not enlarged, the longer
  // side otherwise fills the box, and the other side is cut down to a whole pixel but never below
  // 1: 97 x 31 gives 31 x 96 / 97 = 30.7, so 30. The entries with 2147483647 would go wrong if the
  // products were taken in 32 bits.
  struct Case {
    int32_t w, h, box;
    Size2 want;
  } cases[] = {
      {640, 480, 96, {96, 72}},
      {640, 480, 32, {32, 24}},
      {40, 30, 96, {40, 30}},
      {40, 30, 32, {32, 24}},
      {96, 96, 96, {96, 96}},
      {200, 200, 96, {96, 96}},
      {4000, 1, 96, {96, 1}},
      {1, 4000, 32, {1, 32}},
      {97, 31, 96, {96, 30}},
      {0, 10, 96, {0, 0}},
      {2147483647, 2147483647, 96, {96, 96}},
      {2147483647, 3, 32, {32, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitThumbnailSize(c.w, c.h, c.box, c.box), c.want) << c.w << "x" << c.h << " in " << c.box;
  }
}

// The value depends on both the byte column and the row, so shifted or swapped rows show up in a
// comparison.
std::vector<uint8_t> Gradient(int32_t w, int32_t h) {
  std::vector<uint8_t> rows(Stride24(w) * h, 0xEE);   // padding filled with junk
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w * 3; ++x) rows[Stride24(w) * y + x] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
  return rows;
}

TEST(Thumbnails, ScalingCopiesAveragesAndInterpolates) {
  // 40 x 30 into its own size: the same pixels, the padding written as zero.
  const auto src = Gradient(40, 30);
  const auto same = ScaleRows24(src.data(), 40, 30, Stride24(40), 40, 30);
  ASSERT_EQ(same.size(), Stride24(40) * 30);
  for (int y = 0; y < 30; ++y) {
    EXPECT_EQ(0, std::memcmp(&same[Stride24(40) * y], &src[Stride24(40) * y], 120));
  }
  // 4 x 2 blocks of one colour each, halved: every target pixel is its block's colour.
  std::vector<uint8_t> blocks(Stride24(4) * 2, 0);
  const uint8_t colours[2][3] = {{10, 20, 30}, {200, 100, 50}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) std::memcpy(&blocks[Stride24(4) * y + 3 * x], colours[x / 2], 3);
  // Each target pixel covers a 2 x 2 block. Two pixels fill 6 bytes of an 8-byte row, so bytes 6
  // and 7 are padding and must be zero.
  const auto half = ScaleRows24(blocks.data(), 4, 2, Stride24(4), 2, 1);
  ASSERT_EQ(half.size(), Stride24(2));
  EXPECT_EQ(std::vector<uint8_t>(half.begin(), half.begin() + 6), (std::vector<uint8_t>{10, 20, 30, 200, 100, 50}));
  EXPECT_EQ(half[6], 0);
  EXPECT_EQ(half[7], 0);
  // Area average of 3 x 2 into 2 x 1 (both sides shrink): each target takes 1.5 source columns.
  const uint8_t rows3[24] = {0, 0, 0, 90, 90, 90, 180, 180, 180, 0, 0, 0, 0, 0, 0, 90, 90, 90, 180, 180, 180};
  // Rows of 3 pixels take 9 bytes padded to 12. The initialiser stops at 21 values; the language
  // sets the last three, which are padding, to zero.
  const auto two = ScaleRows24(rows3, 3, 2, 12, 2, 1);
  EXPECT_EQ(two[0], 30);    // (0 x 1 + 90 x 0.5) / 1.5
  EXPECT_EQ(two[3], 150);   // (90 x 0.5 + 180 x 1) / 1.5
  // Growing: bilinear, the last column clamped.
  const uint8_t row2[8] = {0, 0, 0, 100, 100, 100};
  // Target x reads source position x * 2 / 4, without a half-pixel shift: x = 1 falls at 0.5 and
  // gives 50, while x = 3 falls at 1.5, past the last column, and gives 100.
  const auto four = ScaleRows24(row2, 2, 1, 8, 4, 1);
  EXPECT_EQ(four[0], 0);
  EXPECT_EQ(four[3], 50);
  EXPECT_EQ(four[6], 100);
  EXPECT_EQ(four[9], 100);
  // Refused: no pixels or a stride too short for the width.
  EXPECT_TRUE(ScaleRows24(row2, 2, 1, 5, 1, 1).empty());
  EXPECT_TRUE(ScaleRows24(row2, 2, 1, 8, 0, 1).empty());
}

// The path is plain ASCII, so filling the even bytes and leaving the odd ones zero yields its
// UTF-16 little-endian form. The digest covers 2 bytes per unit and no terminator. The name has 33
// characters: 32 hex digits and the backslash after the first two.
TEST(ThumbCache, NameIsTheDigestOfTheLittleEndianPath) {
  const std::u16string path = u"C:\\pictures\\a.bmp";
  uint8_t bytes[64] = {};
  for (size_t i = 0; i < path.size(); ++i) bytes[2 * i] = static_cast<uint8_t>(path[i]);
  uint8_t d[16];
  MD5Digest(bytes, static_cast<uint32_t>(2 * path.size()), d);
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
  const std::string h(hex);
  const std::u16string name = ThumbnailCacheName(path);
  ASSERT_EQ(name.size(), 33u);
  std::string narrow(name.begin(), name.end());
  EXPECT_EQ(narrow, h.substr(0, 2) + "\\" + h.substr(2));
  // The empty text's digest, and letter case matters.
  const std::u16string empty = ThumbnailCacheName(u"");
  EXPECT_EQ(std::string(empty.begin(), empty.end()), "d4\\1d8cd98f00b204e9800998ecf8427e");
  EXPECT_NE(ThumbnailCacheName(u"C:\\A.bmp"), ThumbnailCacheName(u"C:\\a.bmp"));
  EXPECT_EQ(ShardName(0), u"00\\");
  EXPECT_EQ(ShardName(0xab), u"ab\\");
  EXPECT_EQ(ShardName(255), u"ff\\");
}

TEST(ThumbCache, OnlyFixedDriveRootsGetACachePath) {
  // Stands in for the drive query, so the result does not depend on the machine running the test.
  auto fixed_c = [](const std::u16string& root) { return root == u"C:\\" || root == u"Z:\\"; };
  EXPECT_TRUE(HasCachePath(u"C:\\x\\a.bmp", fixed_c));
  EXPECT_TRUE(HasCachePath(u"Z:\\tmp\\a.bmp", fixed_c));
  // The failure message prints the length because a char16_t string has no usable stream output.
  for (const char16_t* p :
       {u"\\\\server\\share\\a.bmp", u"D:\\a.bmp", u"a.bmp", u"C:a.bmp", u"", u"CC:\\a.bmp", u"1:\\a.bmp"})
    EXPECT_FALSE(HasCachePath(p, fixed_c)) << std::char_traits<char16_t>::length(p);
  EXPECT_FALSE(HasCachePath(u"C:\\a.bmp", nullptr));
}

// The picture sizes are what 640 x 480 gives in boxes of 96 and 32, so the record is consistent in
// itself.
CacheRecord Sample() {
  CacheRecord r;
  r.path = u"C:\\pictures\\a.bmp";
  r.source = {640, 480};
  r.depth = 24;
  r.thumb.size = {96, 72};
  r.thumb.rows = Gradient(96, 72);
  r.list.size = {32, 24};
  r.list.rows = Gradient(32, 24);
  return r;
}

TEST(ThumbCache, RecordRoundTripsInTheFileLayout) {
  const CacheRecord r = Sample();
  const auto bytes = WriteCacheRecord(r);
  // A path field of 260 two-byte units, then for each picture a 40-byte header and its rows: 96 x
  // 3 = 288 bytes by 72, and 32 x 3 = 96 bytes by 24.
  ASSERT_EQ(bytes.size(), 520u + 40 + 288 * 72 + 40 + 96 * 24);
  EXPECT_EQ(bytes[0], 'C');
  EXPECT_EQ(bytes[1], 0);
  // First header: size 40, 96 x 72, 24 bits, source sizes and depth in the resolution and colour fields.
  uint32_t v[10];
  std::memcpy(v, &bytes[520], 40);
  EXPECT_EQ(v[0], 40u);
  EXPECT_EQ(v[1], 96u);
  EXPECT_EQ(v[2], 72u);
  // Two 16-bit fields read as one little-endian word: planes in the low half, bit count in the
  // high half.
  EXPECT_EQ(v[3], 1u | (24u << 16));
  EXPECT_EQ(v[6], 640u);
  EXPECT_EQ(v[7], 480u);
  EXPECT_EQ(v[8], 24u);
  CacheRecord back;
  ASSERT_TRUE(ReadCacheRecord(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back.path, r.path);
  EXPECT_EQ(back.source, r.source);
  EXPECT_EQ(back.depth, 24);
  EXPECT_EQ(back.thumb.rows, r.thumb.rows);
  EXPECT_EQ(back.list.rows, r.list.rows);
  std::u16string path;
  EXPECT_TRUE(ReadCachePath(bytes.data(), bytes.size(), path));
  EXPECT_EQ(path, r.path);
}

TEST(ThumbCache, DamagedRecordsAreRefused) {
  const auto good = WriteCacheRecord(Sample());
  // Offset of the second picture's header, 21296; the first one starts right after the path field,
  // at 520.
  const size_t h2 = 520 + 40 + 288 * 72;
  struct Case {
    const char* what;
    size_t at;   // byte to change
    uint8_t value;
  } cases[] = {
      {"path without terminator", 518, 'x'},   // every unit of the field set (below)
      {"byte after the path's terminator", 300, 'x'},
      {"empty path", 0, 0},
      {"header size", 520, 41},
      {"bit count", 520 + 14, 8},
      {"planes", 520 + 12, 2},
      {"compression", 520 + 16, 1},
      {"width beyond the box", 520 + 4, 97},
      {"zero height", 520 + 8, 0},
      {"second picture beyond its box", h2 + 4, 33},
      {"source width zero", 520 + 24, 0},
      {"sources disagree", h2 + 28, 7},
  };
  // Offsets 0 and 518 act as markers for changes to the whole path field; any other offset has
  // just its one byte replaced.
  for (const Case& c : cases) {
    auto bad = good;
    if (c.at == 0) {
      std::fill(bad.begin(), bad.begin() + 520, 0);
    } else if (c.at == 518) {
      // Only low bytes are set; that is enough to leave no zero unit among the 260.
      for (size_t i = 0; i < 520; i += 2) bad[i] = 'x';
    } else {
      bad[c.at] = c.value;
    }
    CacheRecord out;
    EXPECT_FALSE(ReadCacheRecord(bad.data(), bad.size(), out)) << c.what;
    // A refused record must leave the output untouched, so a caller cannot pick up half-read
    // fields.
    EXPECT_TRUE(out.path.empty()) << c.what;
  }
  CacheRecord out;
  // The length must match exactly: one byte fewer and one byte more are both refused.
  EXPECT_FALSE(ReadCacheRecord(good.data(), good.size() - 1, out)) << "short pixels";
  auto longer = good;
  longer.push_back(0);
  EXPECT_FALSE(ReadCacheRecord(longer.data(), longer.size(), out)) << "bytes after the record";
  EXPECT_FALSE(ReadCacheRecord(good.data(), 100, out));
  EXPECT_FALSE(ReadCacheRecord(nullptr, 0, out));
  // Nor are such records written.
  CacheRecord r = Sample();
  // The explicit count of 6 keeps the inner zero and the "b"; without it the string would end at
  // "C:\a".
  r.path = std::u16string(u"C:\\a\0b", 6);
  EXPECT_TRUE(WriteCacheRecord(r).empty());
  r = Sample();
  r.list.rows.pop_back();
  EXPECT_TRUE(WriteCacheRecord(r).empty());
  r = Sample();
  // 260 units fill the whole field and leave no room for the terminator.
  r.path.assign(260, u'x');
  EXPECT_TRUE(WriteCacheRecord(r).empty());
}

}   // namespace
}   // namespace zv::browse
