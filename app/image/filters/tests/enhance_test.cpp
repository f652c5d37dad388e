/*
 * Exercises the edge, rank and equalization filters, which change a packed image in place, on tiny
 * pictures with results worked out by hand and on pseudo-random ones checked against slower
 * reference code. Tests build an image through the fixtures, call a filter, then read the rows
 * back. Because filters overwrite their input, anything needed for comparison is copied or
 * computed before the call. Return values carry a contract of their own: 0 means the request was
 * refused, while 1 means it was accepted, even when the picture is too small and stays as it was.
 */
#include "app/image/filters/enhance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "app/image/filters/tests/fixtures.h"

namespace {

using Rows = std::vector<std::vector<int>>;

TEST(Dispatchers, UnknownKindsAndSizesChangeNothing) {
  DibPtr d = grey8({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
  const auto before = pixels(d.get());
  // The last argument picks the kind. Refused combinations must return 0 and leave the pixels
  // alone, which the single comparison with `before` checks after all the calls.
  EXPECT_EQ(pd_edge_filter(d.get(), 0, 1, 10, 4), 0);   // variance
  EXPECT_EQ(pd_edge_filter(d.get(), 0, 1, 10, 7), 0);
  EXPECT_EQ(pd_edge_filter(d.get(), 3, 1, 10, 3), 0);
  EXPECT_EQ(pd_enhance_filter(d.get(), 0, 1, 10, 56, 50, 6, 0, 0), 0);   // flatten
  EXPECT_EQ(pd_enhance_filter(d.get(), 0, 1, 10, 56, 50, 9, 0, 0), 0);
  EXPECT_EQ(pd_enhance_filter(d.get(), -1, 1, 10, 56, 50, 0, 0, 0), 0);
  EXPECT_EQ(pd_enhance_filter(d.get(), 0, 1, 10, 56, 50, 4, 0, 4), 0);
  EXPECT_EQ(pixels(d.get()), before);
  // Kind 3 of the enhance page is one size larger: 5 x 5 does not fit a 4 x 4 image.
  EXPECT_EQ(pd_enhance_filter(d.get(), 0, 1, 10, 56, 50, 3, 0, 0), 1);
  EXPECT_EQ(pixels(d.get()), before);
  EXPECT_EQ(pd_enhance_filter(d.get(), 0, 1, 10, 56, 50, 7, 0, 0), 1);   // median 3 x 3
  // The window holds 1, 2, 3, 5, 6, 7, 9, 10, 11, and the fifth of these nine is 6.
  EXPECT_EQ(values(d.get())[1][1], 6);
}

TEST(Sobel, SingleBrightLineAndSmallImages) {
  DibPtr d = grey24({{0, 0, 255, 0, 0}, {0, 0, 255, 0, 0}, {0, 0, 255, 0, 0}, {0, 0, 255, 0, 0}});
  ASSERT_EQ(pd_edge_sobel(d.get()), 1);
  // gx = +-4 x 255 beside the line (limited to 255), 0 on it; edges repeat their inner neighbours.
  const Rows expect = {
      {255, 255, 0, 255, 255}, {255, 255, 0, 255, 255}, {255, 255, 0, 255, 255}, {255, 255, 0, 255, 255}};
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(values(d.get(), ch), expect);
  // In a 3 x 3 image only the centre is computed, and its own value has no weight in either
  // gradient. The lone 10 therefore yields 0, which the border copies spread over the picture.
  DibPtr g = grey8({{0, 0, 0}, {0, 10, 0}, {0, 0, 0}});
  ASSERT_EQ(pd_edge_sobel(g.get()), 1);
  EXPECT_EQ(values(g.get()), (Rows{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
  // The corner gives both gradients a magnitude of 30. The root, 42.43, is cut to 42, and the one
  // inner pixel then fills the whole frame.
  g = grey8({{0, 0, 0}, {0, 0, 0}, {0, 0, 30}});
  ASSERT_EQ(pd_edge_sobel(g.get()), 1);
  EXPECT_EQ(values(g.get()), (Rows{{42, 42, 42}, {42, 42, 42}, {42, 42, 42}}));   // sqrt(30^2 + 30^2)
  // With fewer than three rows or columns no pixel has a full neighbourhood, so the call succeeds
  // without touching the image.
  for (auto rows : {Rows{{1, 2}, {3, 4}, {5, 6}}, Rows{{1, 2, 3}, {4, 5, 6}}, Rows{{7}}}) {
    DibPtr s = grey8(rows);
    EXPECT_EQ(pd_edge_sobel(s.get()), 1);
    EXPECT_EQ(values(s.get()), rows);
  }
}

// The Sobel magnitude written out plainly with a double-precision root, borders repeated.
std::vector<uint8_t> reference_sobel(const PackedDib* d) {
  // Needs at least 3 x 3 pixels, since the border copies read the inner neighbour. Rows are taken
  // in memory order; a vertical flip would only change the sign of gy, which squaring removes.
  const int w = d->biWidth, h = d->biHeight, bpp = d->biBitCount / 8;
  const size_t stride = dib_stride(w, d->biBitCount), row_bytes = static_cast<size_t>(w) * bpp;
  // Gradients are read from `in` and written to `out`, so finished pixels do not feed into their
  // neighbours.
  std::vector<uint8_t> in = pixels(d), out = in;
  auto at = [&](int r, size_t i) { return int{in[stride * r + i]}; };
  for (int r = 1; r <= h - 2; ++r) {
    uint8_t* o = out.data() + stride * r;
    // The index counts bytes, and a step of bpp reaches the same channel of the next pixel. One
    // loop thus serves both depths.
    for (size_t i = bpp; i < row_bytes - bpp; ++i) {
      const int gx = 2 * (at(r, i + bpp) - at(r, i - bpp)) + at(r - 1, i + bpp) + at(r + 1, i + bpp) -
                     at(r - 1, i - bpp) - at(r + 1, i - bpp);
      const int gy = 2 * (at(r - 1, i) - at(r + 1, i)) + at(r - 1, i - bpp) + at(r - 1, i + bpp) - at(r + 1, i - bpp) -
                     at(r + 1, i + bpp);
      // The squares sum to at most 2 x 1020^2 = 2080800, well within int. The cast drops the
      // fraction after the limit is applied.
      o[i] = static_cast<uint8_t>(std::min(255.0, std::sqrt(static_cast<double>(gx * gx + gy * gy))));
    }
    // Side columns are filled before the top and bottom rows are copied, so the corners receive
    // finished values too.
    std::memcpy(o + row_bytes - bpp, o + row_bytes - 2 * bpp, bpp);
    std::memcpy(o, o + bpp, bpp);
  }
  std::memcpy(out.data() + stride * (h - 1), out.data() + stride * (h - 2), row_bytes);
  std::memcpy(out.data(), out.data() + stride, row_bytes);
  return out;
}

// Random pictures, full range (mostly limited to 255) and low contrast (every magnitude below 255):
// the bytes of the double-precision root at both depths.
TEST(Sobel, MagnitudesAreThoseOfTheExactRoot) {
  // `noise` advances the seed by reference, so every image differs while the whole run stays
  // repeatable.
  uint32_t seed = 5;
  for (int bits : {8, 24}) {
    for (int range : {256, 41, 7}) {
      for (int w : {3, 17, 40}) {
        DibPtr d = noise(w, 11, bits, seed);
        // Range 41 leaves values up to 40, so each gradient is at most 160 and the root at most
        // 226: the limit at 255 cannot hide a rounding error.
        for (size_t i = 0; i < dib_stride(w, bits) * 11; ++i) dib_bits(d.get())[i] %= range;
        const std::vector<uint8_t> expected = reference_sobel(d.get());
        ASSERT_EQ(pd_edge_sobel(d.get()), 1);
        const size_t stride = dib_stride(w, bits), row_bytes = static_cast<size_t>(w) * bits / 8;
        // Only the pixel bytes of a row are compared; padding up to the stride is left out.
        for (int r = 0; r < 11; ++r)
          ASSERT_EQ(std::memcmp(dib_bits(d.get()) + stride * r, expected.data() + stride * r, row_bytes), 0)
              << bits << " bits, range " << range << ", width " << w << ", row " << r;
      }
    }
  }
}

TEST(Roberts, EdgeIsLimitedAndSmallImagesStay) {
  DibPtr d = grey8({{0, 255, 255}, {0, 255, 255}, {0, 255, 255}});
  ASSERT_EQ(pd_edge_roberts(d.get()), 1);
  EXPECT_EQ(values(d.get()), (Rows{{255, 0, 0}, {255, 0, 0}, {255, 0, 0}}));
  // A 2 x 2 image holds a single block, whose diagonal difference of 100 also fills the last row
  // and column. A single row or column, below, has no block and stays.
  DibPtr e = grey8({{0, 0}, {0, 100}});
  ASSERT_EQ(pd_edge_roberts(e.get()), 1);
  EXPECT_EQ(values(e.get()), (Rows{{100, 100}, {100, 100}}));
  for (auto rows : {Rows{{1, 2, 3}}, Rows{{1}, {2}}}) {
    DibPtr s = grey8(rows);
    EXPECT_EQ(pd_edge_roberts(s.get()), 1);
    EXPECT_EQ(values(s.get()), rows);
  }
}

TEST(Rank, MedianRankAndFrame) {
  DibPtr d = grey8({{0, 1, 2}, {3, 4, 5}, {6, 7, 8}});
  ASSERT_EQ(pd_rank_filter(d.get(), 3, 5, 50), 1);
  EXPECT_EQ(values(d.get()), (Rows{{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}));
  // Sorted, the window is 0 to 8, so the median 4 replaces the 0 in the centre.
  DibPtr e = grey8({{8, 1, 2}, {3, 0, 5}, {6, 7, 4}});
  ASSERT_EQ(pd_rank_filter(e.get(), 3, 1, 50), 1);
  EXPECT_EQ(values(e.get())[1][1], 4);
  // Window 5: rank 100 is the largest of 25 values, rank 1 the smallest; ranks beyond stay inside.
  Rows five(5, std::vector<int>(5));
  // 7 and 25 share no factor, so this shuffles the values 10 to 34 without repeats. Rank 50 picks
  // index 50 x 24 / 100 = 12, which is 22.
  for (int i = 0; i < 25; ++i) five[i / 5][i % 5] = (i * 7) % 25 + 10;
  const struct { int rank, centre; } cases[] = {{100, 34}, {1, 10}, {50, 22}, {250, 34}, {-5, 10}};
  for (const auto& c : cases) {
    DibPtr f = grey8(five);
    ASSERT_EQ(pd_rank_filter(f.get(), 5, 1, c.rank), 1);
    EXPECT_EQ(values(f.get())[2][2], c.centre) << c.rank;
  }
  DibPtr small = grey8({{1, 2}, {3, 4}});
  EXPECT_EQ(pd_rank_filter(small.get(), 3, 1, 50), 1);
  EXPECT_EQ(values(small.get()), (Rows{{1, 2}, {3, 4}}));
  // An even window has no centre pixel and is refused, unlike the window of 3 above that merely
  // does not fit.
  EXPECT_EQ(pd_rank_filter(small.get(), 4, 1, 50), 0);
  EXPECT_EQ(pd_rank_filter(nullptr, 3, 1, 50), 0);
}

// Against a plain sort of each window, on random images of both depths and every window and rank.
TEST(Rank, MatchesSortedWindows) {
  std::mt19937 rng(7);
  for (int bits : {8, 24})
    for (int w : {3, 5, 7})
      for (int rank : {1, 25, 50, 80, 100}) {
        // Nine rows leave three inner rows even for the window of 7.
        const int width = 70 + w, height = 9;
        DibPtr d(dib_create(width, height, static_cast<uint16_t>(bits)));
        const int bpp = bits / 8;
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width * bpp; ++x) dib_row(d.get(), y)[x] = static_cast<uint8_t>(rng() % 256);
        DibPtr copy(dib_duplicate(d.get()));
        ASSERT_EQ(pd_rank_filter(d.get(), w, 1, rank), 1);
        // Integer division rounds the rank down: window 3 at rank 80 gives 80 x 8 / 100 = 6, and
        // rank 1 gives index 0, the minimum.
        const int t = w / 2, n = w * w, index = rank * (n - 1) / 100;
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x)
            for (int ch = 0; ch < bpp; ++ch) {
              // Pixels whose window would cross the border keep their original value; elsewhere
              // each channel is ranked on its own.
              int expect = dib_row(copy.get(), y)[x * bpp + ch];
              if (y >= t && y < height - t && x >= t && x < width - t) {
                std::vector<int> win;
                for (int dy = -t; dy <= t; ++dy)
                  for (int dx = -t; dx <= t; ++dx) win.push_back(dib_row(copy.get(), y + dy)[(x + dx) * bpp + ch]);
                std::sort(win.begin(), win.end());
                expect = win[index];
              }
              ASSERT_EQ(dib_row(d.get(), y)[x * bpp + ch], expect) << bits << " " << w << " " << rank;
            }
      }
}

TEST(Equalize, WholeImageModes) {
  // Four equally frequent levels have cumulative shares of 1/4 to 1, so the linear curve gives 63,
  // 127, 191 and 255, fractions dropped. Best fit maps 10 to 10 x 255 / 29 = 87 and limits 30,
  // above hi, to 255.
  const struct {
    int (*op)(PackedDib*);
    Rows in, out;
  } cases[] = {
      {pd_equalize_linear, {{100, 100}, {100, 100}}, {{255, 255}, {255, 255}}},
      {pd_equalize_bestfit, {{100, 100}, {100, 100}}, {{255, 255}, {255, 255}}},
      {pd_equalize_linear, {{0, 10}, {20, 30}}, {{63, 127}, {191, 255}}},
      {pd_equalize_exp, {{0, 10}, {20, 30}}, {{186, 220}, {240, 255}}},
      {pd_equalize_log, {{0, 10}, {20, 30}}, {{1, 13}, {61, 255}}},
      {pd_equalize_bestfit, {{0, 10}, {20, 30}}, {{0, 87}, {175, 255}}},   // lo 0, hi 29
      {pd_equalize_linear, {{7}}, {{255}}},
  };
  for (const auto& c : cases) {
    DibPtr d = grey8(c.in);
    ASSERT_EQ(c.op(d.get()), 1);
    EXPECT_EQ(values(d.get()), c.out);
  }
  // 24 bits: the luminance curve applied to each channel value.
  DibPtr d = uniform24(2, 1, 0, 0, 100);   // luminance 29
  ASSERT_EQ(pd_equalize_linear(d.get()), 1);
  EXPECT_EQ(dib_row(d.get(), 0)[0], 0);     // cdf(0) = 0
  EXPECT_EQ(dib_row(d.get(), 0)[2], 255);   // cdf(100) = 1
  DibPtr wide(dib_create(2, 2, 16));
  EXPECT_EQ(pd_equalize_linear(wide.get()), 0);
}

TEST(Equalize, BestFitWithCoincidingBounds) {
  // 100 pixels: 3 at 10, 50 at 11, 47 at 12: lo and hi are both 11.
  DibPtr d(dib_create(100, 1, 8));
  uint8_t* p = dib_row(d.get(), 0);
  std::memset(p, 12, 100);
  std::memset(p, 10, 3);
  std::memset(p + 3, 11, 50);
  // With no span between the bounds, levels up to 11 go to 0 and those above to 255.
  ASSERT_EQ(pd_equalize_bestfit(d.get()), 1);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[3], 0);
  EXPECT_EQ(p[99], 255);
}

TEST(Equalize, TiledSizesAndModes) {
  // No 56-pixel tile fits into 50 x 50, so the image stays as it is; a tile size of 0 is refused.
  DibPtr small = uniform8(50, 50, 100);
  EXPECT_EQ(pd_local_equalize_linear(small.get(), 56), 1);
  EXPECT_EQ(values(small.get())[0][0], 100);
  EXPECT_EQ(pd_local_equalize_linear(small.get(), 0), 0);
  // One tile of 100 x 60: the whole image on one histogram.
  DibPtr one = uniform8(100, 60, 100);
  ASSERT_EQ(pd_local_equalize_linear(one.get(), 56), 1);
  EXPECT_EQ(values(one.get())[59][99], 255);
  // Two tiles across with different contents each get their own curve.
  DibPtr two = grey8({{0, 10, 50, 50}, {0, 10, 60, 60}});
  // On the left 0 and 10 each cover half the tile, on the right 50 and 60 do, so both pairs map to
  // 127 and 255.
  ASSERT_EQ(pd_local_equalize_linear(two.get(), 2), 1);
  EXPECT_EQ(values(two.get()), (Rows{{127, 255, 127, 127}, {127, 255, 255, 255}}));
  // Tiled 24 bits scale the channels by curve(Y) / Y; black stays black.
  DibPtr c = uniform24(2, 2, 0, 0, 0);
  uint8_t* p = dib_row(c.get(), 0);
  p[3] = p[4] = p[5] = 100;
  ASSERT_EQ(pd_local_equalize_linear(c.get(), 2), 1);
  // Three of the four pixels are black, so the curve itself lifts level 0 to 191; scaling a zero
  // channel still gives 0.
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[3], 254);   // luminance 100.00000000000001: 100 x 255 / Y just below 255
  // Best fit changes a tile only when its bounds are more than 4 apart.
  DibPtr flat = uniform8(4, 4, 90);
  ASSERT_EQ(pd_local_equalize_bestfit(flat.get(), 4), 1);
  EXPECT_EQ(values(flat.get())[0][0], 90);
  Rows ramp(10, std::vector<int>(10));
  for (int i = 0; i < 100; ++i) ramp[i / 10][i % 10] = i;
  DibPtr r = grey8(ramp);
  ASSERT_EQ(pd_local_equalize_bestfit(r.get(), 10), 1);   // lo 3, hi 95
  // Levels at lo become 0, 50 becomes 47 x 255 / 92 = 130, and 96, just above hi, is limited to
  // 255.
  EXPECT_EQ(values(r.get())[0][3], 0);
  EXPECT_EQ(values(r.get())[5][0], (50 - 3) * 255 / 92);
  EXPECT_EQ(values(r.get())[9][6], 255);
}

}   // namespace
