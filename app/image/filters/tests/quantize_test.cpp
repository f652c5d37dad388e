#include "app/image/filters/quantize.h"

#include <gtest/gtest.h>

#include "app/image/filters/tests/fixtures.h"

namespace {

unsigned index_at(const PackedDib* d, int x, int y) {
  const uint8_t* row = dib_row(d, y);
  switch (d->biBitCount) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
    default: return row[x];
  }
}

TEST(Quantize, RefusalsLeaveTheImage) {
  DibPtr d = grey8({{1, 2}, {3, 4}});
  const auto before = pixels(d.get());
  PackedDib* p = d.get();
  EXPECT_EQ(pd_color_quantize(&p, 8), 0);
  for (int bits : {0, 2, 16, 32}) {
    EXPECT_EQ(pd_color_quantize(&p, bits), 0);
    EXPECT_EQ(p, d.get());
    EXPECT_EQ(p->biBitCount, 8);
  }
  EXPECT_EQ(pixels(d.get()), before);
  EXPECT_EQ(pd_color_quantize(nullptr, 8), 0);
  DibPtr wide(dib_create(2, 2, 16));
  p = wide.get();
  EXPECT_EQ(pd_color_quantize(&p, 8), 0);
}

TEST(Quantize, PaletteExpansion) {
  DibPtr d = grey8({{0, 100}, {200, 255}});
  PackedDib* p = d.release();
  ASSERT_EQ(pd_color_quantize(&p, 24), 1);
  d.reset(p);
  EXPECT_EQ(d->biBitCount, 24);
  EXPECT_EQ(d->biClrUsed, 0u);
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(values(d.get(), ch), (std::vector<std::vector<int>>{{0, 100}, {200, 255}}));
}

// Every pixel's entry is the nearest of the table by the city-block distance the network uses.
void expect_nearest(const PackedDib* src, const PackedDib* out) {
  const DibRgbQuad* t = dib_colors(out);
  for (int y = 0; y < src->biHeight; ++y)
    for (int x = 0; x < src->biWidth; ++x) {
      const uint8_t* p = dib_row(src, y) + 3 * x;
      auto dist = [&](unsigned i) {
        return std::abs(t[i].rgbBlue - p[0]) + std::abs(t[i].rgbGreen - p[1]) + std::abs(t[i].rgbRed - p[2]);
      };
      const unsigned got = index_at(out, x, y);
      for (unsigned i = 0; i < out->biClrUsed; ++i) ASSERT_LE(dist(got), dist(i)) << x << "," << y;
    }
}

TEST(Quantize, NetworkTablesAtEachDepth) {
  // Quarters of black, white, red and blue, 64 x 64.
  DibPtr src(dib_create(64, 64, 24));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = dib_row(src.get(), y) + 3 * x;
      const int q = (y / 32) * 2 + x / 32;
      const uint8_t colours[4][3] = {{0, 0, 0}, {255, 255, 255}, {0, 0, 255}, {255, 0, 0}};
      std::memcpy(p, colours[q], 3);
    }
  for (int bits : {1, 4, 8}) {
    PackedDib* p = dib_duplicate(src.get());
    ASSERT_EQ(pd_color_quantize(&p, bits), 1) << bits;
    DibPtr out(p);
    EXPECT_EQ(out->biBitCount, bits);
    EXPECT_EQ(out->biClrUsed, 1u << bits);
    EXPECT_EQ(out->biClrImportant, 0u);
    EXPECT_EQ(out->biWidth, 64);
    expect_nearest(src.get(), out.get());
    if (bits >= 4) {
      // Enough neurons for the four colours: each is reproduced closely.
      for (auto [x, y] : {std::pair{0, 0}, {40, 0}, {0, 40}, {40, 40}}) {
        const DibRgbQuad e = dib_colors(out.get())[index_at(out.get(), x, y)];
        const uint8_t* s = dib_row(src.get(), y) + 3 * x;
        EXPECT_LE(std::abs(e.rgbBlue - s[0]) + std::abs(e.rgbGreen - s[1]) + std::abs(e.rgbRed - s[2]), 24)
            << bits << " " << x << "," << y;
      }
    }
  }
}

TEST(Quantize, TinyImagesTrainWithoutFaults) {
  // One pixel: fewer than 100 samples (none at all here) still gives a table and an index.
  for (int bits : {1, 4, 8}) {
    PackedDib* p = uniform24(1, 1, 10, 20, 30).release();
    ASSERT_EQ(pd_color_quantize(&p, bits), 1);
    DibPtr out(p);
    expect_nearest(uniform24(1, 1, 10, 20, 30).get(), out.get());
  }
  // 40 x 10 gives 1,600 row bytes: 53 samples, one per phase.
  DibPtr src = uniform24(40, 10, 200, 100, 50);
  PackedDib* p = dib_duplicate(src.get());
  ASSERT_EQ(pd_color_quantize(&p, 4), 1);
  DibPtr out(p);
  expect_nearest(src.get(), out.get());
  const DibRgbQuad e = dib_colors(out.get())[index_at(out.get(), 0, 0)];
  EXPECT_LE(std::abs(e.rgbBlue - 200) + std::abs(e.rgbGreen - 100) + std::abs(e.rgbRed - 50), 30);
}

}   // namespace

namespace {

// A 2 x 1 8-bit image with a core header and a 256-entry table of 3-byte entries.
PackedDib* core8() {
  const size_t total = 12 + 256 * 3 + 4;
  auto* block = static_cast<uint8_t*>(dib_calloc(total));
  DibCoreHeader h{12, 2, 1, 1, 8};
  std::memcpy(block, &h, sizeof h);
  for (int i = 0; i < 256; ++i)
    block[12 + 3 * i] = block[12 + 3 * i + 1] = block[12 + 3 * i + 2] = static_cast<uint8_t>(i);
  block[12 + 3 * 7 + 2] = 250;   // entry 7 is red-ish: blue 7, green 7, red 250
  block[12 + 256 * 3] = 7;
  block[12 + 256 * 3 + 1] = 200;
  return reinterpret_cast<PackedDib*>(block);
}

TEST(Quantize, CoreHeaderExpansion) {
  PackedDib* p = core8();
  ASSERT_EQ(pd_color_quantize(&p, 24), 1);
  DibPtr d(p);
  const auto* h = reinterpret_cast<const DibCoreHeader*>(d.get());
  EXPECT_EQ(h->bcSize, 12u);
  EXPECT_EQ(h->bcBitCount, 24);
  const uint8_t* bits = reinterpret_cast<const uint8_t*>(d.get()) + 12;
  EXPECT_EQ(std::vector<int>(bits, bits + 6), (std::vector<int>{7, 7, 250, 200, 200, 200}));
}

}   // namespace
