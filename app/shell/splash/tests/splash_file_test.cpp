// The splash file on pictures made here and scrambled by the maker side.
#include "app/shell/splash/splash_file.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zv {
namespace {

// Builds small BMP files byte by byte, scrambles them with MakeSplashFile and reads them back with
// ReadSplashPicture. Good files must return their info header and pixels unchanged; the refused
// ones are made by damaging header fields or asking for sizes and depths outside the rules. The
// scramble step is also tested alone, because both directions depend on it being its own inverse.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int k = 0; k < 4; ++k) v[at + k] = static_cast<uint8_t>(x >> (8 * k));
}

// A BMP file of w x h pixels at bpp bits; the pixels count up.
std::vector<uint8_t> Bmp(int32_t w, int32_t h, uint16_t bpp, uint32_t compression = 0) {
  // Padded as the reader expects: 3 pixels at 24 bits are 72 bits, stored in 12 bytes.
  const size_t stride = (size_t(w) * bpp + 31) / 32 * 4;
  std::vector<uint8_t> b(54 + stride * size_t(h < 0 ? -h : h));
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, uint32_t(b.size()));
  Put32(b, 10, 54);
  Put32(b, 14, 40);
  Put32(b, 18, uint32_t(w));
  Put32(b, 22, uint32_t(h));
  b[26] = 1;
  b[28] = uint8_t(bpp);
  Put32(b, 30, compression);
  // Neighbouring bytes differ, so pixels shifted by a byte would not compare equal.
  for (size_t i = 54; i < b.size(); ++i) b[i] = uint8_t(i * 7);
  return b;
}

const uint8_t kKey[kSplashKeySize] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                      15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};

TEST(SplashFile, MadeFileUnscramblesToThePicture) {
  const std::vector<uint8_t> bmp = Bmp(37, 21, 24);
  const std::vector<uint8_t> dis = MakeSplashFile(bmp.data(), bmp.size(), kKey);
  ASSERT_EQ(dis.size(), bmp.size() + 28);
  EXPECT_EQ(std::memcmp(dis.data(), kKey, 28), 0);
  EXPECT_NE(std::memcmp(dis.data() + 28, bmp.data(), 64), 0);   // scrambled
  std::vector<uint8_t> picture;
  // 1792 is a multiple of both 28 and 64, so key and table bytes are the same at 5 and 1797. What
  // remains is 7 + 1792, or 7 in a byte.
  ASSERT_TRUE(ReadSplashPicture(dis.data(), dis.size(), &picture));
  // The reader drops the 14-byte file header and keeps the rest.
  EXPECT_EQ(picture, std::vector<uint8_t>(bmp.begin() + 14, bmp.end()));
}

TEST(SplashFile, ScrambleIsItsOwnInverseAndDependsOnPosition) {
  std::vector<uint8_t> zeros(2000, 0), mask(2000), back(2000);
  // Zero XOR mask is the mask, so scrambling zeros exposes it for the check below.
  SplashScramble(kKey, zeros.data(), mask.data(), zeros.size());
  SplashScramble(kKey, mask.data(), back.data(), mask.size());
  EXPECT_EQ(back, zeros);
  // Positions 64 apart with the same key byte differ by the position terms only.
  EXPECT_EQ(uint8_t(mask[28 * 64 + 5] - mask[5]), uint8_t((28 * 64 >> 8) + 28 * 64));
}

TEST(SplashFile, RejectedPictures) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bmp;
  };
  std::vector<uint8_t> bad_type = Bmp(8, 8, 24), reserved = Bmp(8, 8, 24), size_field = Bmp(8, 8, 24),
                       header = Bmp(8, 8, 24), short_rows = Bmp(8, 8, 24);
  bad_type[0] = 'X';
  reserved[6] = 1;
  Put32(size_field, 2, uint32_t(size_field.size() + 1));
  // 124 is a header size bitmaps do use, but the reader takes only 40.
  Put32(header, 14, 124);
  // Nine rows of 24 bytes need 216 bytes, and the file holds 192.
  Put32(short_rows, 22, 9);   // claims a row more than it holds
  std::vector<uint8_t> huge = Bmp(8, 8, 32);
  Put32(huge, 18, 0x7fffffff);
  Put32(huge, 22, 0x7fffffff);
  // 268,435,456 x 16,777,216 at 32,768 bits: the row bytes times the rows wrap to 0 in 64 bits.
  std::vector<uint8_t> wrapping = Bmp(1, 1, 16);
  // Only the headers are left, so a size wrapped to 0 would seem to fit in the 0 remaining bytes.
  // The reader refuses the depth before it multiplies.
  wrapping.resize(54);
  Put32(wrapping, 2, 54);
  Put32(wrapping, 18, 268435456);
  Put32(wrapping, 22, 16777216);
  wrapping[28] = 0x00, wrapping[29] = 0x80;
  std::vector<uint8_t> odd_depth = Bmp(8, 8, 24);
  odd_depth[28] = 17;
  const Case cases[] = {
      {"8 bits per pixel", Bmp(8, 8, 8)},   {"compressed", Bmp(8, 8, 16, 3)}, {"type", bad_type},
      {"reserved word", reserved},          {"file-size field", size_field},  {"info header size", header},
      {"rows beyond the data", short_rows}, {"huge dimensions", huge},        {"zero width", Bmp(0, 8, 24)},
      {"wrapping size", wrapping},          {"17 bits per pixel", odd_depth}, {"too wide", Bmp(16385, 1, 16)},
      {"too tall", Bmp(1, -16385, 16)},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> dis = MakeSplashFile(c.bmp.data(), c.bmp.size(), kKey);
    // Starts with one byte, so the empty check shows that a refusal clears the old content.
    std::vector<uint8_t> picture{1};
    EXPECT_FALSE(ReadSplashPicture(dis.data(), dis.size(), &picture)) << c.what;
    EXPECT_TRUE(picture.empty()) << c.what;
  }
  std::vector<uint8_t> picture;
  // 27 bytes do not even hold the key.
  EXPECT_FALSE(ReadSplashPicture(kKey, 27, &picture));
  EXPECT_FALSE(ReadSplashPicture(nullptr, 0, &picture));
  // Edges that must pass: top-down rows, a width of exactly kSplashMaxSide, and rows whose 9 pixel
  // bytes are padded to 12.
  for (const std::vector<uint8_t>& accepted : {Bmp(8, -8, 16), Bmp(16384, 1, 32), Bmp(3, 5, 24)}) {
    const std::vector<uint8_t> dis = MakeSplashFile(accepted.data(), accepted.size(), kKey);
    EXPECT_TRUE(ReadSplashPicture(dis.data(), dis.size(), &picture));
  }
}

}   // namespace
}   // namespace zv
