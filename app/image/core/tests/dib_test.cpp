#include "app/image/core/dib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct HeaderCase {
  uint16_t bits;
  uint32_t clr_used;
  uint16_t colors;
  uint32_t palette_bytes;
};

class InfoHeaderTable : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(InfoHeaderTable, ColourTableFollowsDepthAndClrUsed) {
  const HeaderCase c = GetParam();
  std::vector<uint8_t> block(40 + 1024 + 16);
  DibInfoHeader h{};
  h.biSize = 40;
  h.biWidth = 3;
  h.biHeight = 2;
  h.biBitCount = c.bits;
  h.biClrUsed = c.clr_used;
  std::memcpy(block.data(), &h, sizeof h);
  EXPECT_EQ(dib_num_colors(block.data()), c.colors);
  EXPECT_EQ(dib_palette_size(block.data()), c.palette_bytes);
  EXPECT_EQ(dib_bits(block.data()), block.data() + 40 + c.palette_bytes);
}

INSTANTIATE_TEST_SUITE_P(Depths, InfoHeaderTable,
                         ::testing::Values(HeaderCase{1, 0, 2, 8}, HeaderCase{1, 2, 2, 8}, HeaderCase{4, 0, 16, 64},
                                           HeaderCase{8, 0, 256, 1024}, HeaderCase{24, 3, 3, 12},
                                           HeaderCase{24, 0, 0, 0}, HeaderCase{16, 0, 0, 0},
                                           HeaderCase{32, 0, 0, 0}, HeaderCase{8, 65537, 1, 4}),
                         [](const ::testing::TestParamInfo<HeaderCase>& info) {
                           return "bits" + std::to_string(info.param.bits) + "_clrused" +
                                  std::to_string(info.param.clr_used);
                         });

TEST(CoreHeader, EightBitTableIsRgbTriples) {
  std::vector<uint8_t> block(12 + 768);
  DibCoreHeader h{12, 5, 7, 1, 8};
  std::memcpy(block.data(), &h, sizeof h);
  EXPECT_EQ(dib_num_colors(block.data()), 256);
  EXPECT_EQ(dib_palette_size(block.data()), 768u);
  EXPECT_EQ(dib_bits(block.data()), block.data() + 12 + 768);
  EXPECT_EQ(dib_width(block.data()), 5);
  EXPECT_EQ(dib_height(block.data()), 7);
  EXPECT_EQ(dib_bit_count(block.data()), 8);
}

TEST(DibIsColor, GreyRampIsGreyUntilOneEntryDiffers) {
  PackedDib* dib = dib_create(4, 4, 8, true);
  ASSERT_NE(dib, nullptr);
  EXPECT_FALSE(dib_is_color(dib));
  dib_colors(dib)[100].rgbRed += 1;
  EXPECT_TRUE(dib_is_color(dib));
  EXPECT_FALSE(dib_is_color(nullptr));
  dib_free(dib);
  PackedDib* rgb = dib_create(4, 4, 24);
  EXPECT_TRUE(dib_is_color(rgb));
  dib_free(rgb);
}

TEST(DibBlock, CreateRecordsSizeAndRowsArePadded) {
  PackedDib* dib = dib_create(3, 2, 24);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib_stride(3, 24), 12u);
  EXPECT_EQ(dib_block_size(dib), 40u + 12 * 2);
  EXPECT_EQ(dib_total_size(dib), 64u);
  EXPECT_EQ(dib_row(dib, 1), dib_bits(dib));   // bottom row first
  PackedDib* copy = dib_duplicate(dib);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy, dib, 64), 0);
  dib_free(copy);
  dib_free(dib);
}

TEST(DibBlock, RefusesBadSizesAndDepths) {
  EXPECT_EQ(dib_create(0, 5, 24), nullptr);
  EXPECT_EQ(dib_create(5, -1, 8), nullptr);
  EXPECT_EQ(dib_create(5, 5, 7), nullptr);
  EXPECT_EQ(dib_create(0x7fffffff, 0x7fffffff, 24), nullptr);
  EXPECT_EQ(dib_stride(-3, 8), 0u);
}

TEST(DibFixClrUsed, FillsOnlyEmptyTableCounts) {
  DibInfoHeader h{};
  h.biSize = 40;
  h.biBitCount = 4;
  dib_fix_clr_used(&h);
  EXPECT_EQ(h.biClrUsed, 16u);
  h.biClrUsed = 5;
  dib_fix_clr_used(&h);
  EXPECT_EQ(h.biClrUsed, 5u);
}

}   // namespace

#include "app/image/core/palette.h"

namespace {

TEST(NearestPaletteIndex, PicksClosestAndFirstOfEquals) {
  const DibRgbQuad table[] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 200, 0}, {0, 0, 200, 0}};
  EXPECT_EQ(dib_nearest_palette_index(table, 4, 10, 10, 10), 0u);
  EXPECT_EQ(dib_nearest_palette_index(table, 4, 250, 240, 255), 1u);
  EXPECT_EQ(dib_nearest_palette_index(table, 4, 190, 0, 0), 2u);   // red 190 is nearest entry 2 (red 200)
  EXPECT_EQ(dib_nearest_palette_index(table, 0, 1, 2, 3), 0u);
}

}   // namespace
