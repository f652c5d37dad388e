#include "app/image/gdi/gdi_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/image/core/tests/dib_test_util.h"

namespace {

TEST(GdiRules, MetafileSizesAndDepths) {
  EXPECT_EQ(gdi_rules::metafile_pixels(2540, true, 96), 96);
  EXPECT_EQ(gdi_rules::metafile_pixels(100, false, 96), 100);
  EXPECT_EQ(gdi_rules::metafile_pixels(2645, true, 96), 100);             // 99.97 rounds up
  EXPECT_EQ(gdi_rules::metafile_pixels(13, true, 96), 0);                 // 0.49 rounds down
  EXPECT_EQ(gdi_rules::metafile_pixels(INT32_MAX, true, INT32_MAX), 0);   // a dropped extent past an int
  EXPECT_EQ(gdi_rules::metafile_pixels(INT32_MIN, true, INT32_MAX), 0);
  const struct {
    int bits;
    uint16_t depth;
  } depths[] = {{1, 1}, {2, 4}, {4, 4}, {8, 8}, {15, 24}, {16, 24}, {24, 24}, {32, 24}};
  for (const auto& d : depths) EXPECT_EQ(gdi_rules::depth_for_device_bits(d.bits), d.depth) << d.bits;
  EXPECT_EQ(gdi_rules::device_colors(1, 8), 256u);
  EXPECT_EQ(gdi_rules::device_colors(1, 32), 1u);
  EXPECT_EQ(gdi_rules::device_colors(1, 24), 1u << 24);
}

// Glyph rows of w x h, all ink, as stored.
std::vector<uint8_t> ink(int w, int h, size_t* stride) {
  *stride = dib_stride(w, 24);
  return std::vector<uint8_t>(*stride * static_cast<size_t>(h), 255);
}

TEST(GdiRules, GlyphsLandCentredInStoredRowsAndClipAtTheEdges) {
  DibPtr img(make_rgb(6, 4, std::vector<uint32_t>(24, 0x102030)));
  size_t stride = 0;
  auto bits = ink(3, 3, &stride);
  std::fill_n(bits.begin() + static_cast<long>(stride) + 3, 3, uint8_t{254});   // glyph row 1, column 1: no ink
  // Centred at stored (1, 0): glyph rows 1 and 2 land on stored rows 0 and 1 (top rows 3 and 2),
  // glyph row 0 falls below the image and is skipped.
  gdi_rules::copy_glyphs(img.get(), {bits.data(), stride, 3, 3}, 1, 0, 0x0000FF, false);
  const uint32_t expected[4][6] = {
      {0x102030, 0x102030, 0x102030, 0x102030, 0x102030, 0x102030},
      {0x102030, 0x102030, 0x102030, 0x102030, 0x102030, 0x102030},
      {0xFF0000, 0xFF0000, 0xFF0000, 0x102030, 0x102030, 0x102030},
      {0xFF0000, 0x102030, 0xFF0000, 0x102030, 0x102030, 0x102030},
  };
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(rgb_at(img.get(), x, y), expected[y][x]) << x << "," << y;

  // Inverting twice restores the image; clipping at the far edges reads and writes nothing outside.
  DibPtr before(dib_duplicate(img.get()));
  auto big = ink(5, 5, &stride);
  for (int pass = 0; pass < 2; ++pass) gdi_rules::copy_glyphs(img.get(), {big.data(), stride, 5, 5}, 5, 3, 0, true);
  EXPECT_EQ(std::memcmp(dib_bits(img.get()), dib_bits(before.get()), 4 * dib_stride(6, 24)), 0);
  gdi_rules::copy_glyphs(img.get(), {big.data(), stride, 5, 5}, 5, 3, 0, true);
  EXPECT_EQ(rgb_at(img.get(), 5, 0), 0xEFDFCFu);   // stored row 3 is the top row
  EXPECT_EQ(rgb_at(img.get(), 2, 0), 0x102030u);   // column 2 < 5 - 2

  DibPtr grey(dib_create(4, 4, 8));
  DibPtr grey_before(dib_duplicate(grey.get()));
  gdi_rules::copy_glyphs(grey.get(), {big.data(), stride, 5, 5}, 2, 2, 0xFFFFFF, false);
  EXPECT_EQ(std::memcmp(dib_bits(grey.get()), dib_bits(grey_before.get()), 16), 0);
}

}   // namespace
