// The depth a watermark file states: bitmaps with either header, and what is no bitmap.
#include "app/shell/prefs/watermark_file.h"

#include <gtest/gtest.h>

#include <vector>

namespace zv::prefs {
namespace {

// Builds 54-byte bitmap heads in memory and checks the depth read back from them, so no file is
// needed. The helper sets the signature, the low byte of the header size and the depth, at offset
// 24 for a 12-byte core header and at 28 otherwise.
std::vector<uint8_t> Bitmap(uint32_t header, int bits) {
  std::vector<uint8_t> b(54, 0);
  b[0] = 'B', b[1] = 'M';
  b[14] = static_cast<uint8_t>(header);
  const size_t at = header == 12 ? 24 : 28;
  b[at] = static_cast<uint8_t>(bits), b[at + 1] = static_cast<uint8_t>(bits >> 8);
  return b;
}

TEST(WatermarkFile, ReadsTheDepthOfEitherHeaderAndNothingElse) {
  EXPECT_EQ(WatermarkFileBits(Bitmap(40, 24).data(), 54), 24);
  EXPECT_EQ(WatermarkFileBits(Bitmap(40, 16).data(), 54), 16);
  EXPECT_EQ(WatermarkFileBits(Bitmap(124, 32).data(), 54), 32);
  EXPECT_EQ(WatermarkFileBits(Bitmap(12, 8).data(), 54), 8);
  // 29 bytes end just before the high byte of the depth at offset 29.
  EXPECT_EQ(WatermarkFileBits(Bitmap(40, 24).data(), kWatermarkHeadBytes - 1), 0) << "too short";
  std::vector<uint8_t> png = Bitmap(40, 24);
  png[0] = 0x89, png[1] = 'P';
  EXPECT_EQ(WatermarkFileBits(png.data(), png.size()), 0);
  EXPECT_EQ(WatermarkFileBits(nullptr, 54), 0);
}

}   // namespace
}   // namespace zv::prefs
