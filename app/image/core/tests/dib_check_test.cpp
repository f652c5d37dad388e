/*
 * Feeds hand-built byte blocks to dib_check and dib_copy_checked and compares the verdict, the
 * layout and the copy. block() writes a header with a zeroed tail, cut() shortens a block, and a
 * table pairs such blocks with the result they should get. Since dib_check reports the first test
 * that fails, a block meant for one refusal must be right in the fields judged before it. Separate
 * tests cover planes, offsets and the choice of pictures to copy.
 */
#include "app/image/core/dib_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/image/core/dib.h"

namespace {

// A block of `header_size` bytes with the given fields, followed by `tail` bytes of table and rows.
std::vector<uint8_t> block(uint32_t header_size, int32_t w, int32_t h, uint16_t bits, uint32_t compression,
                           uint32_t clr_used, size_t tail, uint32_t size_image = 0) {
  // The fields below reach byte 35, so header_size must be at least 36. Masks, table and pixels
  // stay zero.
  std::vector<uint8_t> b(header_size + tail, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
  put32(0, header_size);
  // The cast keeps the bit pattern, so a width of -3 is read back as -3.
  put32(4, static_cast<uint32_t>(w));
  put32(8, static_cast<uint32_t>(h));
  // Planes are fixed at 1; the planes test patches this byte itself.
  put16(12, 1);
  put16(14, bits);
  put32(16, compression);
  put32(20, size_image);
  put32(32, clr_used);
  return b;
}

// Makes a block shorter than the header size it declares, which block() alone cannot do.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

struct Case {
  const char* name;
  std::vector<uint8_t> bytes;
  DibCheck expected;
};

// The tail lengths decide many cases. A full 8-bit table takes 256 * 4 = 1024 bytes, so a tail of
// 1000 cuts it short. Bitfields behind a 40-byte header need 12 + 24 = 36 bytes, so 24 are too
// few. 16384 x 16385 is over the pixel limit and is refused before the available bytes count,
// while 16384 x 16384 just meets the limit and fails because 64 bytes cannot even hold its table.
TEST(DibCheck, AcceptsAndRefusesByHeaderTableAndSize) {
  // 3 x 2 pixels: 24-bit rows of 12 bytes, 8-bit rows of 4, 1-bit rows of 4.
  const Case cases[] = {
      {"24-bit, 40-byte header", block(40, 3, 2, 24, 0, 0, 24), DibCheck::kOk},
      {"24-bit, 124-byte header", block(124, 3, 2, 24, 0, 0, 24), DibCheck::kOk},
      {"32-bit bitfields, 108-byte header (masks inside)", block(108, 3, 2, 32, 3, 0, 24), DibCheck::kOk},
      {"32-bit bitfields, 40-byte header, masks missing", block(40, 3, 2, 32, 3, 0, 24), DibCheck::kTruncated},
      {"32-bit bitfields, 40-byte header with masks", block(40, 3, 2, 32, 3, 0, 36), DibCheck::kOk},
      {"8-bit, full table", block(40, 3, 2, 8, 0, 0, 1024 + 8), DibCheck::kOk},
      {"8-bit, table of 2", block(40, 3, 2, 8, 0, 2, 8 + 8), DibCheck::kOk},
      {"8-bit, table cut short", block(40, 3, 2, 8, 0, 0, 1000), DibCheck::kTruncated},
      {"1-bit, 3 colours", block(40, 3, 2, 1, 0, 3, 12 + 8), DibCheck::kColorTable},
      {"last row one byte short", block(40, 3, 2, 24, 0, 0, 23), DibCheck::kTruncated},
      {"header only", block(40, 3, 2, 24, 0, 0, 0), DibCheck::kTruncated},
      {"124-byte header cut", cut(block(124, 3, 2, 24, 0, 0, 24), 60), DibCheck::kTruncated},
      {"64-byte header", block(64, 3, 2, 24, 0, 0, 24), DibCheck::kHeaderSize},
      {"zero width", block(40, 0, 2, 24, 0, 0, 24), DibCheck::kDimensions},
      {"negative width", block(40, -3, 2, 24, 0, 0, 24), DibCheck::kDimensions},
      {"zero height", block(40, 3, 0, 24, 0, 0, 24), DibCheck::kDimensions},
      {"top-down 24-bit", block(40, 3, -2, 24, 0, 0, 24), DibCheck::kOk},
      {"top-down RLE8", block(40, 3, -2, 8, 1, 0, 1024 + 8, 8), DibCheck::kCompression},
      {"RLE8 with its size", block(40, 3, 2, 8, 1, 0, 1024 + 8, 8), DibCheck::kOk},
      {"RLE8 size beyond the block", block(40, 3, 2, 8, 1, 0, 1024 + 8, 9), DibCheck::kTruncated},
      {"RLE4 on 8 bits", block(40, 3, 2, 8, 2, 0, 1024 + 8, 8), DibCheck::kCompression},
      {"JPEG inside", block(40, 3, 2, 24, 4, 0, 24), DibCheck::kCompression},
      {"bitfields on 24 bits", block(40, 3, 2, 24, 3, 0, 36), DibCheck::kCompression},
      {"12-bit depth", block(40, 3, 2, 12, 0, 0, 24), DibCheck::kDepth},
      {"huge width x height", block(40, 65536, 65536, 24, 0, 0, 64), DibCheck::kTooLarge},
      {"height of -2^31", block(40, 1, INT32_MIN, 24, 0, 0, 64), DibCheck::kTooLarge},
      {"one row over 2^28 pixels", block(40, 16384, 16385, 8, 0, 0, 64), DibCheck::kTooLarge},
      {"2^28 pixels, not carried", block(40, 16384, 16384, 8, 0, 0, 64), DibCheck::kTruncated},
      {"table count near 2^32", block(40, 3, 2, 24, 0, 0xFFFFFFFFu, 24), DibCheck::kColorTable},
      {"three bytes", std::vector<uint8_t>{40, 0, 0}, DibCheck::kTruncated},
  };
  // EXPECT lets the loop go on after a mismatch, and the name tells which case it was.
  for (const Case& c : cases) EXPECT_EQ(dib_check(c.bytes.data(), c.bytes.size()), c.expected) << c.name;
  // A null pointer is refused whatever byte count comes with it.
  EXPECT_EQ(dib_check(nullptr, 100), DibCheck::kTruncated);
}

TEST(DibCheck, PlanesOtherThanOneRefused) {
  auto b = block(40, 3, 2, 24, 0, 0, 24);
  b[12] = 2;
  EXPECT_EQ(dib_check(b.data(), b.size()), DibCheck::kPlanes);
}

TEST(DibCheck, LayoutLocatesTableMasksAndRows) {
  // The tail is 12 bytes of masks, 2 table entries of 4 bytes and 3 rows of 5 * 4 = 20 bytes. A
  // table at 32 bits is optional but still moves the rows back.
  const auto b = block(40, 5, -3, 32, 3, 2, 12 + 8 + 60);
  DibCheckInfo info{};
  ASSERT_EQ(dib_check(b.data(), b.size(), &info), DibCheck::kOk);
  EXPECT_EQ(info.width, 5);
  EXPECT_EQ(info.height, 3);
  EXPECT_TRUE(info.top_down);
  EXPECT_EQ(info.masks_bytes, 12u);
  EXPECT_EQ(info.colors, 2u);
  EXPECT_EQ(info.bits_offset, 40u + 12 + 8);
  EXPECT_EQ(info.stride, 20u);
  EXPECT_EQ(info.image_bytes, 60u);

  // A core header: 3-byte table entries, 16-bit sizes.
  std::vector<uint8_t> core(12 + 2 * 3 + 4 * 2, 0);
  // Width 3, height 2, one plane, 1 bit. Two 3-byte entries put the rows at 12 + 6 = 18, and two
  // 4-byte rows end at 26, the exact length of the vector, so one byte less must fail.
  const uint16_t fields[] = {3, 2, 1, 1};
  // The other three bytes of the size word are already zero, so on a little-endian machine it
  // reads as 12.
  core[0] = 12;
  std::memcpy(&core[4], fields, sizeof fields);
  ASSERT_EQ(dib_check(core.data(), core.size(), &info), DibCheck::kOk);
  EXPECT_EQ(info.entry_size, 3u);
  EXPECT_EQ(info.bits_offset, 18u);
  EXPECT_EQ(dib_check(core.data(), core.size() - 1), DibCheck::kTruncated);
}

TEST(DibCheck, CopiesOnlyPlainPicturesAndOnlyTheirOwnBytes) {
  // An 8-bit picture with a table of 2 and 8 trailing bytes that are not part of it.
  auto b = block(40, 3, 2, 8, 0, 2, 8 + 8 + 8);
  b[40 + 4] = 0x7f;   // second colour
  b[40 + 8] = 1;      // first pixel
  // Starts as a result this picture cannot give, so finding kOk later proves that the call wrote
  // it.
  DibCheck why = DibCheck::kTooLarge;
  DibInfoHeader* dib = dib_copy_checked(b.data(), b.size(), &why);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(why, DibCheck::kOk);
  // 56 of the 64 bytes given: the trailing 8 must not be copied.
  EXPECT_EQ(dib_block_size(dib), 40u + 8 + 8);
  // The copy has biSizeImage set to 0. The source holds 0 there too, which is why the headers can
  // be compared whole.
  EXPECT_EQ(std::memcmp(dib, b.data(), 40 + 8 + 8), 0);
  dib_free(dib);
  // Valid, but for the system's drawing: top-down, bitfields, 16 bits, a 124-byte header.
  for (const auto& other : {block(40, 3, -2, 24, 0, 0, 24), block(40, 3, 2, 32, 3, 0, 36),
                            block(40, 3, 2, 16, 0, 0, 16), block(124, 3, 2, 24, 0, 0, 24)}) {
    // These blocks must be complete, or the check would report kTruncated instead of kOk. The
    // 16-bit one, for example, needs two rows of 6 pixel bytes padded to 8, which is its tail of
    // 16.
    EXPECT_EQ(dib_copy_checked(other.data(), other.size(), &why), nullptr);
    EXPECT_EQ(why, DibCheck::kOk);
  }
  // One byte short of the 56 the picture needs.
  EXPECT_EQ(dib_copy_checked(b.data(), 40 + 8 + 7, &why), nullptr);
  EXPECT_EQ(why, DibCheck::kTruncated);
}

}   // namespace
