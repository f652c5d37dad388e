#include "app/image/filters/morphology.h"

#include <gtest/gtest.h>

#include "app/image/filters/tests/fixtures.h"

namespace {

using Rows = std::vector<std::vector<int>>;

const KERNAL* element(const char16_t* name) {
  return pd_find_builtin_kernal(name);
}

struct FlatCase {
  const char* what;
  const char16_t* element;
  int operation;
  Rows in, out;
};

TEST(Morphology, FlatOperationsOnSmallFixtures) {
  const FlatCase cases[] = {
      {"ring keeps a lone dark pixel",
       u"Ring 3x3",
       0,
       {{255, 255, 255}, {255, 0, 255}, {255, 255, 255}},
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"square 2x2 looks right and down",
       u"Square 2x2",
       0,
       {{9, 8, 7}, {6, 5, 4}, {3, 2, 1}},
       {{5, 4, 4}, {2, 1, 1}, {2, 1, 1}}},
      {"dilating black changes nothing", u"Cross 3x3", 1, {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}},
      {"cross dilation of a white pixel",
       u"Cross 3x3",
       1,
       {{0, 0, 0}, {0, 255, 0}, {0, 0, 0}},
       {{0, 255, 0}, {255, 255, 255}, {0, 255, 0}}},
      {"opening removes a bright speck",
       u"Cross 3x3",
       2,
       {{10, 10, 10}, {10, 99, 10}, {10, 10, 10}},
       {{10, 10, 10}, {10, 10, 10}, {10, 10, 10}}},
      {"closing fills a dark speck",
       u"Cross 3x3",
       3,
       {{50, 50, 50}, {50, 1, 50}, {50, 50, 50}},
       {{50, 50, 50}, {50, 50, 50}, {50, 50, 50}}},
      {"single pixel", u"Circle 11x11", 0, {{77}}, {{77}}},
      {"column on one row sees only itself", u"Colomn 1x3", 0, {{5, 3, 9}}, {{5, 3, 9}}},
      {"row on one row", u"Row 3x1", 0, {{5, 3, 9}}, {{3, 3, 3}}},
  };
  for (const FlatCase& c : cases) {
    DibPtr d = grey8(c.in);
    ASSERT_EQ(pd_morphology_kernal(d.get(), 8, c.operation, element(c.element), 1), 1) << c.what;
    EXPECT_EQ(values(d.get()), c.out) << c.what;
  }
  // The ring's minimum over an all-white ring is 255: that pixel is not rewritten.
  DibPtr r = grey8({{255, 255, 255}, {255, 0, 255}, {255, 255, 255}});
  ASSERT_EQ(pd_morphology_kernal(r.get(), 8, 0, element(u"Ring 3x3"), 1), 1);
  EXPECT_EQ(values(r.get())[1][1], 0);
}

TEST(Morphology, PassesChannelsAndRefusals) {
  DibPtr d = grey8({{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 255, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
  ASSERT_EQ(pd_morphology(d.get(), 8, 2, 10, 3, 0, 1, 50), 1);   // two cross dilations: a diamond
  EXPECT_EQ(values(d.get()), (Rows{{0, 0, 255, 0, 0},
                                   {0, 255, 255, 255, 0},
                                   {255, 255, 255, 255, 255},
                                   {0, 255, 255, 255, 0},
                                   {0, 0, 255, 0, 0}}));
  DibPtr c = uniform24(3, 1, 10, 20, 30);
  dib_row(c.get(), 0)[4] = 5;                                     // green of the middle pixel
  ASSERT_EQ(pd_morphology(c.get(), 24, 1, 10, 1, 0, 0, 50), 1);   // erode with the 3 x 1 row
  EXPECT_EQ(values(c.get(), 1), (Rows{{5, 5, 5}}));
  EXPECT_EQ(values(c.get(), 2), (Rows{{30, 30, 30}}));
  // The bit count must be the image's own; unknown elements, sizes and operations change nothing.
  EXPECT_EQ(pd_morphology(c.get(), 8, 1, 10, 1, 0, 0, 50), 0);
  EXPECT_EQ(pd_morphology(d.get(), 8, 1, 10, 7, 0, 0, 50), 0);
  EXPECT_EQ(pd_morphology(d.get(), 8, 1, 10, 0, 3, 4, 50), 0);
  EXPECT_EQ(pd_morphology(d.get(), 8, 1, 10, 0, 0, 10, 50), 0);
  EXPECT_EQ(pd_morphology(d.get(), 16, 1, 10, 0, 0, 0, 50), 0);
  const auto before = pixels(d.get());
  EXPECT_EQ(pd_morphology(d.get(), 8, 1, 10, 0, 0, 9, 50), 1);   // watershed: nothing to do
  EXPECT_EQ(pixels(d.get()), before);
  for (int op : {6, 7, 8, 9}) EXPECT_EQ(pd_morphology(c.get(), 24, 1, 10, 0, 0, op, 50), 0) << op;
}

TEST(Morphology, TopHatWellAndGradient) {
  DibPtr flat = uniform8(3, 3, 100);
  ASSERT_EQ(pd_morphology(flat.get(), 8, 1, 10, 0, 0, 4, 50), 1);   // top hat: weights sum to 0
  EXPECT_EQ(values(flat.get())[1][1], 0);
  DibPtr dip = grey8({{50, 50, 50}, {50, 40, 50}, {50, 50, 50}});
  ASSERT_EQ(pd_morphology(dip.get(), 8, 1, 10, 0, 0, 5, 50), 1);   // well: 8 x 50 - 8 x 40
  EXPECT_EQ(values(dip.get())[1][1], 80);
  DibPtr step = grey8({{10, 10, 200, 200}, {10, 10, 200, 200}});
  ASSERT_EQ(pd_morphology(step.get(), 8, 1, 10, 0, 0, 6, 50), 1);
  EXPECT_EQ(values(step.get()), (Rows{{0, 190, 190, 0}, {0, 190, 190, 0}}));
}

TEST(Morphology, ThresholdWithAShortTable) {
  DibPtr d = grey8({{0, 1, 2, 3}});
  d->biClrUsed = 4;   // entries 0, 1, 2, 3 of grey 0, 10, 200, 250 (the rows move with the table)
  const uint8_t greys[4] = {0, 10, 200, 250};
  for (int i = 0; i < 4; ++i) dib_colors(d.get())[i] = {greys[i], greys[i], greys[i], 0};
  const uint8_t row[4] = {0, 1, 2, 3};
  std::memcpy(dib_bits(d.get()), row, 4);
  ASSERT_EQ(pd_threshold_percent(d.get(), 50), 1);   // T = 125: below is the entry of 0, above of 250
  EXPECT_EQ(std::vector<int>(dib_bits(d.get()), dib_bits(d.get()) + 4), (std::vector<int>{0, 0, 3, 3}));
}

TEST(Distance, RunsAndEdges) {
  Rows three(3, std::vector<int>(300, 0));
  three[1] = std::vector<int>(300, 255);
  DibPtr run = grey8(three);
  ASSERT_EQ(pd_morphology(run.get(), 8, 1, 10, 0, 0, 7, 50), 1);
  EXPECT_EQ(values(run.get())[1], std::vector<int>(300, 10));
  EXPECT_EQ(values(run.get())[0], std::vector<int>(300, 0));
  DibPtr pair = grey8({{255, 0}});
  ASSERT_EQ(pd_distance_transform(pair.get(), 50), 1);
  EXPECT_EQ(values(pair.get()), (Rows{{10, 0}}));
  DibPtr line = grey8({std::vector<int>(300, 255)});
  ASSERT_EQ(pd_distance_transform(line.get(), 50), 1);
  EXPECT_EQ(values(line.get())[0][150], 255);
  // Two pixels from the background in a 5 x 5 block of object: 20 at the centre.
  Rows block(9, std::vector<int>(9, 0));
  for (int y = 2; y < 7; ++y)
    for (int x = 2; x < 7; ++x) block[y][x] = 255;
  DibPtr b = grey8(block);
  ASSERT_EQ(pd_distance_transform(b.get(), 50), 1);
  EXPECT_EQ(values(b.get())[4][4], 30);
  EXPECT_EQ(values(b.get())[2][2], 10);
  EXPECT_EQ(values(b.get())[3][4], 20);
  DibPtr one = uniform8(1, 1, 255);
  EXPECT_EQ(pd_distance_transform(one.get(), 50), 1);
}

TEST(Thinning, BarBecomesALineAndTheFrameStays) {
  // Bright bar three rows high; the thinning works on the bright pixels.
  Rows in(9, std::vector<int>(12, 0));
  for (int y = 3; y <= 5; ++y)
    for (int x = 1; x <= 10; ++x) in[y][x] = 255;
  in[0][0] = 255;   // in the two-pixel frame: never examined
  DibPtr d = grey8(in);
  ASSERT_EQ(pd_morphology(d.get(), 8, 1, 10, 0, 0, 8, 50), 1);
  const Rows out = values(d.get());
  EXPECT_EQ(out[0][0], 255);
  int kept = 0;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) {
      EXPECT_TRUE(out[y][x] == 0 || out[y][x] == 255);
      if (out[y][x] == 255) {
        EXPECT_EQ(in[y][x], 255) << y << "," << x;   // the skeleton lies inside the object
        ++kept;
      }
    }
  EXPECT_LT(kept, 30);
  for (int x = 3; x <= 8; ++x) EXPECT_EQ(out[3][x] + out[4][x] + out[5][x], 255) << x;   // one pixel thick
  DibPtr tiny = uniform8(4, 4, 255);
  ASSERT_EQ(pd_thin(tiny.get(), 50), 1);
  EXPECT_EQ(values(tiny.get()), Rows(4, std::vector<int>(4, 255)));
}

}   // namespace

namespace {

// The flat operation pixel by pixel, from a copy, as a reference.
void reference_flat(PackedDib* d, const KERNAL* k, bool erode) {
  DibPtr copy(dib_duplicate(d));
  const int bpp = d->biBitCount / 8, w = d->biWidth, h = d->biHeight;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      for (int ch = 0; ch < bpp; ++ch) {
        int m = erode ? 255 : 0;
        for (int i = 0; i < k->count; ++i) {
          const int x = c + k->points[i].x, y = r + k->points[i].y;   // memory rows
          if (x < 0 || x >= w || y < 0 || y >= h) continue;
          const int v = dib_bits(copy.get())[dib_stride(w, d->biBitCount) * y + x * bpp + ch];
          m = erode ? std::min(m, v) : std::max(m, v);
        }
        if (m != (erode ? 255 : 0))
          dib_bits(d)[dib_stride(w, d->biBitCount) * r + c * bpp + ch] = static_cast<uint8_t>(m);
      }
}

TEST(Morphology, MatchesPixelByPixelReference) {
  uint32_t seed = 12345;
  for (int bits : {8, 24})
    for (const char16_t* name :
         {u"Square 3x3", u"Square 2x2", u"Ring 3x3", u"Circle 5x5", u"Colomn 1x3", u"Circle 11x11"})
      for (int op : {0, 1}) {
        DibPtr d = noise(23, 17, bits, seed);
        DibPtr expect(dib_duplicate(d.get()));
        for (int pass = 0; pass < 2; ++pass) reference_flat(expect.get(), pd_find_builtin_kernal(name), op == 0);
        ASSERT_EQ(pd_morphology_kernal(d.get(), bits, op, pd_find_builtin_kernal(name), 2), 1);
        EXPECT_EQ(values(d.get(), 0), values(expect.get(), 0)) << bits << " " << op;
        if (bits == 24) {
          EXPECT_EQ(values(d.get(), 2), values(expect.get(), 2));
        }
      }
}

}   // namespace
