#include "app/image/filters/histogram.h"

#include <gtest/gtest.h>

#include "app/image/filters/tests/fixtures.h"

namespace {

// A 1-bit image with a black-and-white table: the pixels from a string of '0' and '1', one row.
DibPtr bilevel(const char* bits) {
  const int w = static_cast<int>(std::strlen(bits));
  DibPtr d(dib_create(w, 1, 1));
  for (int x = 0; x < w; ++x)
    if (bits[x] == '1') dib_row(d.get(), 0)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return d;
}

TEST(Histogram, ChannelsOfAColourImageAndRefusals) {
  DibPtr d = uniform24(2, 1, 10, 20, 30);   // blue 10, green 20, red 30
  dib_row(d.get(), 0)[3] = 200;
  const auto before = pixels(d.get());
  int h[256];
  ASSERT_EQ(dib_histogram(d.get(), h, kHistLuminance), 1);
  EXPECT_EQ(h[(30 * 30 + 59 * 20 + 11 * 10) / 100], 1);
  EXPECT_EQ(h[(30 * 30 + 59 * 20 + 11 * 200) / 100], 1);
  EXPECT_EQ(pixels(d.get()), before);
  const struct {
    int channel, level, count;
  } cases[] = {{kHistRed, 30, 2}, {kHistGreen, 20, 2}, {kHistBlue, 10, 1}, {kHistBlue, 200, 1}, {5, 30, 0}};
  for (const auto& c : cases) {
    ASSERT_EQ(dib_histogram(d.get(), h, c.channel), 1);
    EXPECT_EQ(h[c.level], c.count) << c.channel;
  }
  DibPtr wide(dib_create(2, 2, 16));
  h[0] = 7;
  EXPECT_EQ(dib_histogram(wide.get(), h, kHistRed), 0);
  EXPECT_EQ(h[0], 0);
  EXPECT_EQ(dib_histogram(nullptr, h, 1), 0);
  // A table image counts through its entries.
  DibPtr b = bilevel("0111");
  ASSERT_EQ(dib_histogram(b.get(), h, kHistRed), 1);
  EXPECT_EQ(h[0], 1);
  EXPECT_EQ(h[255], 3);
}

// Table images count each pixel through its entry: random pixels and tables at 4 and 8 bits, odd
// widths (so the rows' padding must not count), and a short table whose missing entries are black.
TEST(Histogram, TableImagesCountEveryPixelThroughItsEntry) {
  uint32_t seed = 99;
  for (int bits : {4, 8}) {
    for (int w : {1, 7, 13}) {
      for (unsigned used : {0u, 5u}) {
        DibPtr d = noise(w, 9, bits, seed);
        DibRgbQuad* table = dib_colors(d.get());
        for (unsigned i = 0; i < (1u << bits); ++i) {
          seed = seed * 1103515245u + 12345u;
          table[i] = {static_cast<uint8_t>(seed >> 8), static_cast<uint8_t>(seed >> 16),
                      static_cast<uint8_t>(seed >> 24), 0};
        }
        if (used != 0) d->biClrUsed = used;
        for (int channel : {kHistRed, kHistGreen, kHistBlue, kHistLuminance}) {
          int expected[256] = {};
          for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < w; ++x) {
              const uint8_t byte = dib_row(d.get(), y)[bits == 8 ? x : x / 2];
              const unsigned i = bits == 8 ? byte : (x % 2 ? byte & 15 : byte >> 4);
              const DibRgbQuad e = used != 0 && i >= used ? DibRgbQuad{0, 0, 0, 0} : table[i];
              const int r = e.rgbRed, g = e.rgbGreen, b = e.rgbBlue;
              ++expected[channel == kHistRed     ? r
                         : channel == kHistGreen ? g
                         : channel == kHistBlue  ? b
                                                 : (30 * r + 59 * g + 11 * b) / 100];
            }
          }
          int h[256];
          ASSERT_EQ(dib_histogram(d.get(), h, channel), 1);
          for (int v = 0; v < 256; ++v)
            ASSERT_EQ(h[v], expected[v]) << bits << " bits, width " << w << ", " << used << " entries, channel "
                                         << channel << ", level " << v;
        }
      }
    }
  }
}

TEST(Range, ManualStretchRaisesEqualBounds) {
  DibPtr d = uniform24(3, 1, 100, 101, 50);
  dib_row(d.get(), 0)[8] = 200;
  unsigned low = 100, high = 100;
  ASSERT_EQ(pd_range(d.get(), &low, &high), 1);
  EXPECT_EQ(high, 101u);
  EXPECT_EQ(dib_row(d.get(), 0)[0], 0);     // 100
  EXPECT_EQ(dib_row(d.get(), 0)[1], 255);   // 101
  EXPECT_EQ(dib_row(d.get(), 0)[2], 0);     // below
  EXPECT_EQ(dib_row(d.get(), 0)[8], 255);   // above
  // Through the table: the pixels stay, the entries change.
  DibPtr g = uniform8(1, 1, 128);
  unsigned lo = 0, hi = 254;
  ASSERT_EQ(pd_range(g.get(), &lo, &hi), 1);
  EXPECT_EQ(dib_colors(g.get())[128].rgbRed, 128);   // 128 x 255 / 254 = 128
  EXPECT_EQ(dib_colors(g.get())[255].rgbGreen, 255);
  EXPECT_EQ(dib_row(g.get(), 0)[0], 128);
  DibPtr wide(dib_create(1, 1, 32));
  EXPECT_EQ(pd_range(wide.get(), &lo, &hi), 0);
}

TEST(Range, AutomaticBoundsFromTheTableOrThePixels) {
  // A full grey ramp table is counted entry by entry, whatever the pixels hold.
  DibPtr g = uniform8(4, 4, 0);
  int low = -1, high = -1;
  ASSERT_EQ(pd_auto_range(g.get(), &low, &high), 1);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 253);
  EXPECT_EQ(dib_colors(g.get())[1].rgbBlue, 0);
  EXPECT_EQ(dib_colors(g.get())[253].rgbBlue, 255);
  EXPECT_EQ(dib_colors(g.get())[127].rgbBlue, (127 - 1) * 255 / 252);
  // A uniform image: the high bound is the last level below it, so it turns white.
  DibPtr u = uniform24(3, 3, 40, 40, 40);
  ASSERT_EQ(pd_auto_range(u.get(), &low, &high), 1);
  EXPECT_EQ(low, 40);
  EXPECT_EQ(high, 39);
  EXPECT_EQ(values(u.get()), (std::vector<std::vector<int>>(3, std::vector<int>(3, 255))));
  // Coinciding bounds (200 pixels: one at 10, 198 at 20, one at 21) would divide by zero at 20: unchanged.
  DibPtr c(dib_create(200, 1, 24));
  std::memset(dib_row(c.get(), 0), 20, 600);
  std::memset(dib_row(c.get(), 0), 10, 3);
  std::memset(dib_row(c.get(), 0) + 597, 21, 3);
  const auto before = pixels(c.get());
  ASSERT_EQ(pd_auto_range(c.get(), &low, &high), 1);
  EXPECT_EQ(low, 20);
  EXPECT_EQ(high, 20);
  EXPECT_EQ(pixels(c.get()), before);
}

TEST(Levels, EachChannelByItsOwnBounds) {
  // 10 pixels: blue runs 0..90, green 100..190, red constant 7.
  DibPtr d(dib_create(10, 1, 24));
  for (int x = 0; x < 10; ++x) {
    uint8_t* p = dib_row(d.get(), 0) + 3 * x;
    p[0] = static_cast<uint8_t>(10 * x), p[1] = static_cast<uint8_t>(100 + 10 * x), p[2] = 7;
  }
  ASSERT_EQ(pd_auto_level(d.get(), 0.15, 0.85), 1);   // counts 1 and 8
  const uint8_t* p = dib_row(d.get(), 0);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[27], 255);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[28], 255);
  // Bounds: blue 10 and 79 (the last level whose count is at most 8), green 110 and 179.
  EXPECT_EQ(p[3 * 5], (50 - 10) * 255 / (79 - 10));
  EXPECT_EQ(p[3 * 3 + 1], (130 - 110) * 255 / (179 - 110));
  EXPECT_EQ(p[2], 255);   // red 7 alone: low 7 above high 6
}

TEST(Contrast, CommonBoundsAndTableImages) {
  DibPtr u = uniform24(2, 2, 9, 9, 9);
  EXPECT_EQ(pd_auto_contrast(u.get(), 0.005, 0.995), 0);
  DibPtr d = grey24({{50, 100}, {150, 200}});
  ASSERT_EQ(pd_auto_contrast(d.get(), 0.0, 0.75), 1);   // bounds 50 and 199
  EXPECT_EQ(values(d.get()), (std::vector<std::vector<int>>{{0, 85}, {171, 255}}));
  // A table image takes the entry nearest to each stretched colour; the table stays.
  DibPtr g = grey8({{64, 128}, {128, 192}});
  ASSERT_EQ(pd_auto_contrast(g.get(), 0.0, 1.01), 1);   // bounds 64 and 191 (below the count)
  EXPECT_EQ(values(g.get()), (std::vector<std::vector<int>>{{0, 128}, {128, 255}}));
  EXPECT_EQ(dib_colors(g.get())[64].rgbRed, 64);
  // A 1-bit image counts every row.
  DibPtr b(dib_create(2, 2, 1));
  dib_row(b.get(), 1)[0] = 0x80;
  EXPECT_EQ(pd_auto_contrast(b.get(), 0.0, 1.01), 1);
  DibPtr wide(dib_create(1, 1, 16));
  EXPECT_EQ(pd_auto_contrast(wide.get(), 0.0, 1.0), 0);
}

TEST(Binarize, ThresholdRulesAtEachDepth) {
  DibPtr d = uniform24(3, 1, 128, 128, 128);
  dib_row(d.get(), 0)[3] = dib_row(d.get(), 0)[4] = dib_row(d.get(), 0)[5] = 129;
  PackedDib* p = d.release();
  ASSERT_EQ(pd_binarize(&p, 128), 1);
  d.reset(p);
  EXPECT_EQ(d->biBitCount, 1);
  EXPECT_EQ(d->biClrUsed, 2u);
  EXPECT_EQ(dib_colors(d.get())[1].rgbRed, 255);
  EXPECT_EQ(dib_row(d.get(), 0)[0], 0x40);   // only the 129 pixel is white
  // Equal luminance counts as white above 128.
  DibPtr e = uniform24(1, 1, 200, 200, 200);
  p = e.release();
  ASSERT_EQ(pd_binarize(&p, 200), 1);
  e.reset(p);
  EXPECT_EQ(dib_row(e.get(), 0)[0], 0x80);
  // A 1-bit image keeps its pixels; entries of luminance 128 become white at 128.
  DibPtr b = bilevel("01");
  dib_colors(b.get())[0] = {128, 128, 128, 0};
  p = b.release();
  ASSERT_EQ(pd_binarize(&p, 128), 1);
  b.reset(p);
  EXPECT_EQ(dib_colors(b.get())[0].rgbRed, 255);
  EXPECT_EQ(dib_colors(b.get())[1].rgbRed, 255);
  EXPECT_EQ(dib_row(b.get(), 0)[0], 0x40);
  // 8 bits through the table.
  DibPtr g = grey8({{10, 200, 129, 128}});
  p = g.release();
  ASSERT_EQ(pd_binarize(&p, 128), 1);
  g.reset(p);
  EXPECT_EQ(dib_row(g.get(), 0)[0], 0x60);
  DibPtr wide(dib_create(1, 1, 16));
  p = wide.get();
  EXPECT_EQ(pd_binarize(&p, 128), 0);
  EXPECT_EQ(pd_binarize(nullptr, 128), 0);
}

TEST(AutoThreshold, MedianLuminance) {
  const struct {
    DibPtr image;
    int level;
  } cases[] = {
      {grey8({{10, 10, 200, 200}}), 199}, {grey8({{0, 0, 0, 9}}), 0}, {uniform24(2, 2, 0, 0, 255), 76},
      {bilevel("0000111111"), 254},       {uniform8(1, 1, 77), 76},   // half is 0: the level below is as near
  };
  for (const auto& c : cases) EXPECT_EQ(pd_auto_threshold(c.image.get()), c.level);
  DibPtr wide(dib_create(2, 2, 16));
  EXPECT_EQ(pd_auto_threshold(wide.get()), 0);
  // No pixels: no crossing level.
  DibPtr empty = uniform8(1, 1, 5);
  empty->biWidth = 0;
  EXPECT_EQ(pd_auto_threshold(empty.get()), 0);
}

}   // namespace

namespace {

TEST(Binarize, CoreHeaderKeepsThreeByteEntries) {
  const size_t total = 12 + 256 * 3 + 4;
  auto* block = static_cast<uint8_t*>(dib_calloc(total));
  DibCoreHeader h{12, 2, 1, 1, 8};
  std::memcpy(block, &h, sizeof h);
  for (int i = 0; i < 256; ++i) std::memset(block + 12 + 3 * i, i, 3);
  block[12 + 256 * 3] = 10;
  block[12 + 256 * 3 + 1] = 250;
  auto* p = reinterpret_cast<PackedDib*>(block);
  EXPECT_EQ(pd_auto_threshold(p), 249);   // half is 1: cum(249) equals it, so k = 250 and 249 is nearer
  ASSERT_EQ(pd_binarize(&p, 128), 1);
  DibPtr d(p);
  const auto* out = reinterpret_cast<const DibCoreHeader*>(d.get());
  EXPECT_EQ(out->bcBitCount, 1);
  const uint8_t* table = reinterpret_cast<const uint8_t*>(d.get()) + 12;
  EXPECT_EQ(std::vector<int>(table, table + 6), (std::vector<int>{0, 0, 0, 255, 255, 255}));
  EXPECT_EQ(table[6], 0x40);   // the row follows the 6-byte table
  EXPECT_EQ(dib_block_size(d.get()), 12u + 6 + 4);
}

}   // namespace
