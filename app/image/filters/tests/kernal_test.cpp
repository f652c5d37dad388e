#include "app/image/filters/kernal.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/image/filters/tests/fixtures.h"

namespace {

std::string narrow(const char16_t* s) {
  std::string out;
  while (*s) out += static_cast<char>(*s++);
  return out;
}

// The kernel as rows from the top, "." for a cell without a point, separated by " / ".
std::string grid(const KERNAL& k) {
  std::ostringstream out;
  for (int row = 0; row < k.height; ++row) {
    if (row) out << " /";
    for (int col = 0; col < k.width; ++col) {
      std::string cell = ".";
      for (int i = 0; i < k.count; ++i)
        if (k.points[i].x == col - k.anchorX && k.points[i].y == k.anchorY - row) cell = std::to_string(k.weights[i]);
      out << (row == 0 && col == 0 ? "" : " ") << cell;
    }
  }
  return out.str();
}

int weight_sum(const KERNAL& k) {
  int s = 0;
  for (int i = 0; i < k.count; ++i) s += k.weights[i];
  return s;
}

struct TableRow {
  const char* name;
  int count;
  int sum;
};
const TableRow kTable[45] = {
    {"Circle 3x3", 9, 0},    {"Circle 5x5", 21, 0},   {"Circle 7x7", 37, 0},   {"Circle 11x11", 97, 0},
    {"Colomn 1x3", 3, 0},    {"Cross 3x3", 5, 0},     {"hipass 3x3", 9, 1},    {"hipass 5x5", 21, 1},
    {"hipass 7x7", 37, 1},   {"higauss 5x5", 17, 1},  {"higauss 7x7", 33, 10}, {"higauss 9x9", 73, 50},
    {"horzedge 3x3", 6, 0},  {"horzedge 5x5", 20, 0}, {"horzedge 7x7", 42, 0}, {"laplace 3x3", 9, 0},
    {"laplace 5x5", 17, 0},  {"laplace 7x7", 49, 0},  {"lopass 3x3", 8, 8},    {"lopass 5x5", 25, 25},
    {"lopass 7x7", 49, 49},  {"Ring 3x3", 8, 0},      {"Ring 5x5", 16, 0},     {"Ring 7x7", 28, 0},
    {"Row 3x1", 3, 0},       {"Row 5x1", 5, 0},       {"Row 7x1", 7, 0},       {"sculpt ", 2, 0},
    {"Square 2x2", 4, 0},    {"Square 3x3", 9, 0},    {"Square 5x5", 25, 0},   {"Square 7x7", 49, 0},
    {"tophat 3x3", 9, 0},    {"tophat 5x5", 21, 0},   {"tophat 7x7", 37, 0},   {"unsharp 3x3", 9, 9},
    {"unsharp 5x5", 25, 25}, {"unsharp 7x7", 49, 49}, {"variance 3x3", 8, 8},  {"vertedge 3x3", 6, 0},
    {"vertedge 5x5", 20, 0}, {"vertedge 7x7", 42, 0}, {"well 3x3", 9, 0},      {"well 5x5", 21, 0},
    {"well 7x7", 37, 0},
};

TEST(BuiltinKernals, NamesCountsAndSumsInTableOrder) {
  for (int i = 0; i < kBuiltinKernalCount; ++i) {
    const KERNAL* k = pd_builtin_kernal(i);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(narrow(k->name), kTable[i].name) << i;
    EXPECT_EQ(k->count, kTable[i].count) << kTable[i].name;
    EXPECT_EQ(weight_sum(*k), kTable[i].sum) << kTable[i].name;
    EXPECT_EQ(k->bias, i == 27 ? 128 : 0) << kTable[i].name;
    // Every point lies in the grid.
    for (int p = 0; p < k->count; ++p) {
      EXPECT_GE(k->points[p].x, -k->anchorX);
      EXPECT_LE(k->points[p].x, k->width - 1 - k->anchorX);
      EXPECT_GE(k->points[p].y, -(k->height - 1 - k->anchorY));
      EXPECT_LE(k->points[p].y, k->anchorY);
    }
  }
  EXPECT_EQ(pd_builtin_kernal(45), nullptr);
  EXPECT_EQ(pd_builtin_kernal(-1), nullptr);
}

struct GridCase {
  const char16_t* name;
  int width, height, ax, ay;
  const char* rows;
};
const GridCase kGrids[] = {
    {u"Circle 3x3", 3, 3, 1, 1, "0 0 0 / 0 0 0 / 0 0 0"},
    {u"Circle 5x5", 5, 5, 2, 2, ". 0 0 0 . / 0 0 0 0 0 / 0 0 0 0 0 / 0 0 0 0 0 / . 0 0 0 ."},
    {u"Circle 7x7", 7, 7, 3, 3,
     ". . 0 0 0 . . / . 0 0 0 0 0 . / 0 0 0 0 0 0 0 / 0 0 0 0 0 0 0 / 0 0 0 0 0 0 0 / . 0 0 0 0 0 . / "
     ". . 0 0 0 . ."},
    {u"Circle 11x11", 11, 11, 5, 5,
     ". . . 0 0 0 0 0 . . . / . . 0 0 0 0 0 0 0 . . / . 0 0 0 0 0 0 0 0 0 . / 0 0 0 0 0 0 0 0 0 0 0 / "
     "0 0 0 0 0 0 0 0 0 0 0 / 0 0 0 0 0 0 0 0 0 0 0 / 0 0 0 0 0 0 0 0 0 0 0 / 0 0 0 0 0 0 0 0 0 0 0 / "
     ". 0 0 0 0 0 0 0 0 0 . / . . 0 0 0 0 0 0 0 . . / . . . 0 0 0 0 0 . . ."},
    {u"Colomn 1x3", 1, 3, 0, 1, "0 / 0 / 0"},
    {u"Cross 3x3", 3, 3, 1, 1, ". 0 . / 0 0 0 / . 0 ."},
    {u"Ring 3x3", 3, 3, 1, 1, "0 0 0 / 0 . 0 / 0 0 0"},
    {u"Ring 5x5", 5, 5, 2, 2, ". 0 0 0 . / 0 0 . 0 0 / 0 . . . 0 / 0 0 . 0 0 / . 0 0 0 ."},
    {u"Ring 7x7", 7, 7, 3, 3,
     ". . 0 0 0 . . / . 0 0 0 0 0 . / 0 0 . . . 0 0 / 0 0 . . . 0 0 / 0 0 . . . 0 0 / . 0 0 0 0 0 . / "
     ". . 0 0 0 . ."},
    {u"Row 5x1", 5, 1, 2, 0, "0 0 0 0 0"},
    {u"Square 2x2", 2, 2, 0, 0, "0 0 / 0 0"},
    {u"lopass 3x3", 3, 3, 1, 1, "1 1 1 / 1 . 1 / 1 1 1"},
    {u"hipass 3x3", 3, 3, 1, 1, "-1 -1 -1 / -1 9 -1 / -1 -1 -1"},
    {u"hipass 5x5", 5, 5, 2, 2, ". -1 -1 -1 . / -1 -1 -1 -1 -1 / -1 -1 21 -1 -1 / -1 -1 -1 -1 -1 / . -1 -1 -1 ."},
    {u"unsharp 3x3", 3, 3, 1, 1, "-1 -1 -1 / -1 17 -1 / -1 -1 -1"},
    {u"laplace 3x3", 3, 3, 1, 1, "-1 -1 -1 / -1 8 -1 / -1 -1 -1"},
    {u"laplace 5x5", 5, 5, 2, 2, ". -1 -1 -1 . / -1 . 1 . -1 / -1 1 8 1 -1 / -1 . 1 . -1 / . -1 -1 -1 ."},
    {u"horzedge 3x3", 3, 3, 1, 1, "-1 -2 -1 / . . . / 1 2 1"},
    {u"horzedge 5x5", 5, 5, 2, 2, "-1 -1 -1 -1 -1 / -1 -1 -1 -1 -1 / . . . . . / 1 1 1 1 1 / 1 1 1 1 1"},
    {u"vertedge 3x3", 3, 3, 1, 1, "-1 . 1 / -2 . 2 / -1 . 1"},
    {u"vertedge 5x5", 5, 5, 2, 2, "-1 -1 . 1 1 / -1 -1 . 1 1 / -1 -1 . 1 1 / -1 -1 . 1 1 / -1 -1 . 1 1"},
    {u"gauss 3x3", 3, 3, 1, 1, "1 2 1 / 2 4 2 / 1 2 1"},
    {u"gauss 5x5", 5, 5, 2, 2, "1 1 2 1 1 / 1 2 4 2 1 / 2 4 8 4 2 / 1 2 4 2 1 / 1 1 2 1 1"},
    {u"gauss 7x7", 7, 7, 3, 3,
     "1 1 2 2 2 1 1 / 1 2 2 4 2 2 1 / 2 2 4 8 4 2 2 / 2 4 8 16 8 4 2 / 2 2 4 8 4 2 2 / 1 2 2 4 2 2 1 / "
     "1 1 2 2 2 1 1"},
    {u"higauss 5x5", 5, 5, 2, 2, ". -1 -1 -1 . / -1 . 2 . -1 / -1 2 5 2 -1 / -1 . 2 . -1 / . -1 -1 -1 ."},
    {u"higauss 7x7", 7, 7, 3, 3,
     ". . -1 -1 -1 . . / . -1 -1 . -1 -1 . / -1 -1 2 4 2 -1 -1 / -1 . 4 10 4 . -1 / -1 -1 2 4 2 -1 -1 / "
     ". -1 -1 . -1 -1 . / . . -1 -1 -1 . ."},
    {u"higauss 9x9", 9, 9, 4, 4,
     "-1 . -1 -3 -4 -3 -1 . -1 / . -2 -7 -8 -7 -8 -7 -2 . / -1 -7 -5 3 7 3 -5 -7 -1 / "
     "-3 -8 3 19 27 19 3 -8 -3 / -4 -7 7 27 42 27 7 -7 -4 / -3 -8 3 19 27 19 3 -8 -3 / "
     "-1 -7 -5 3 7 3 -5 -7 -1 / . -2 -7 -8 -7 -8 -7 -2 . / -1 . -1 -3 -4 -3 -1 . -1"},
    {u"tophat 5x5", 5, 5, 2, 2, ". -1 -1 -1 . / -1 -1 3 -1 -1 / -1 3 4 3 -1 / -1 -1 3 -1 -1 / . -1 -1 -1 ."},
    {u"tophat 7x7", 7, 7, 3, 3,
     ". . -1 -1 -1 . . / . -1 -1 -1 -1 -1 . / -1 -1 3 3 3 -1 -1 / -1 -1 3 4 3 -1 -1 / -1 -1 3 3 3 -1 -1 / "
     ". -1 -1 -1 -1 -1 . / . . -1 -1 -1 . ."},
    {u"well 5x5", 5, 5, 2, 2, ". 1 1 1 . / 1 1 -3 1 1 / 1 -3 -4 -3 1 / 1 1 -3 1 1 / . 1 1 1 ."},
    {u"well 3x3", 3, 3, 1, 1, "1 1 1 / 1 -8 1 / 1 1 1"},
    {u"sculpt ", 3, 3, 1, 1, "-1 . . / . . . / . . 1"},
};

TEST(BuiltinKernals, GridsAsWritten) {
  for (const GridCase& c : kGrids) {
    const KERNAL* k = pd_find_builtin_kernal(c.name);
    ASSERT_NE(k, nullptr) << narrow(c.name);
    EXPECT_EQ(k->width, c.width) << narrow(c.name);
    EXPECT_EQ(k->height, c.height) << narrow(c.name);
    EXPECT_EQ(k->anchorX, c.ax) << narrow(c.name);
    EXPECT_EQ(k->anchorY, c.ay) << narrow(c.name);
    EXPECT_EQ(grid(*k), c.rows) << narrow(c.name);
  }
  EXPECT_EQ(pd_gauss_kernal(0), pd_find_builtin_kernal(u"gauss 3x3"));
  EXPECT_EQ(pd_gauss_kernal(3), nullptr);
  EXPECT_EQ(weight_sum(*pd_gauss_kernal(2)), 140);
}

TEST(Kernals, CopyAndFree) {
  KERNAL* empty = pd_kernal_create(3, 3, 1, 1, 0, 0, u"none");
  ASSERT_NE(empty, nullptr);
  KERNAL* copy = pd_kernal_copy(empty);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->count, 0);
  EXPECT_EQ(narrow(copy->name), "none");
  pd_kernal_free(copy);
  pd_kernal_free(empty);
  KERNAL* g = pd_kernal_copy(pd_find_builtin_kernal(u"higauss 7x7"));
  EXPECT_EQ(grid(*g), grid(*pd_find_builtin_kernal(u"higauss 7x7")));
  EXPECT_NE(g->points, pd_find_builtin_kernal(u"higauss 7x7")->points);
  pd_kernal_free(g);
  EXPECT_EQ(pd_kernal_copy(nullptr), nullptr);
  pd_kernal_free(nullptr);
}

struct ConvCase {
  const char16_t* kernel;
  int strength;
  std::vector<std::vector<int>> in, out;
};

TEST(Convolve, SmallFixtures) {
  const std::vector<std::vector<int>> lone = {
      {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 255, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
  const ConvCase cases[] = {
      {u"laplace 3x3",
       10,
       {{100, 100, 100}, {100, 100, 100}, {100, 100, 100}},
       {{100, 100, 100}, {100, 0, 100}, {100, 100, 100}}},
      {u"laplace 3x3",
       5,
       {{100, 100, 100}, {100, 100, 100}, {100, 100, 100}},
       {{100, 100, 100}, {100, 50, 100}, {100, 100, 100}}},
      {u"sculpt ", 10, {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}}, {{7, 7, 7}, {7, 128, 7}, {7, 7, 7}}},
      {u"lopass 3x3",
       10,
       lone,
       {{0, 0, 0, 0, 0}, {0, 31, 31, 31, 0}, {0, 31, 0, 31, 0}, {0, 31, 31, 31, 0}, {0, 0, 0, 0, 0}}},
      // The anchor is the top-left cell: the last column and the bottom row keep their values.
      {u"Square 2x2", 10, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{0, 0, 3}, {0, 0, 6}, {7, 8, 9}}},
      // Kernel larger than the image: unchanged.
      {u"lopass 5x5", 10, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
      // Smallest image a 3 x 3 kernel accepts; the sum is clamped at both ends.
      {u"hipass 3x3", 10, {{0, 0, 0}, {0, 40, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 255, 0}, {0, 0, 0}}},
      {u"horzedge 3x3", 10, {{200, 200, 200}, {0, 0, 0}, {0, 0, 0}}, {{200, 200, 200}, {0, 0, 0}, {0, 0, 0}}},
      {u"horzedge 3x3", 10, {{0, 0, 0}, {0, 0, 0}, {50, 50, 50}}, {{0, 0, 0}, {0, 200, 0}, {50, 50, 50}}},
  };
  for (const ConvCase& c : cases) {
    DibPtr d = grey8(c.in);
    ASSERT_EQ(pd_convolve_kernal(d.get(), pd_find_builtin_kernal(c.kernel), 1, c.strength), 1);
    EXPECT_EQ(values(d.get()), c.out) << narrow(c.kernel);
  }
}

TEST(Convolve, TwentyFourBitChannelsPassesAndRefusals) {
  // A 5 x 5 kernel on 24 bits leaves two rows and columns on each side.
  DibPtr d = grey24(std::vector<std::vector<int>>(6, std::vector<int>(6, 90)));
  dib_row(d.get(), 2)[3 * 2 + 1] = 0;   // green of one pixel
  ASSERT_EQ(pd_convolve_kernal(d.get(), pd_find_builtin_kernal(u"lopass 5x5"), 1, 10), 1);
  EXPECT_EQ(values(d.get(), 0)[2][2], 90);
  EXPECT_EQ(values(d.get(), 1)[2][2], 86);   // 24 x 90 / 25
  EXPECT_EQ(values(d.get(), 1)[0][2], 90);
  EXPECT_EQ(values(d.get(), 1)[2][0], 90);
  // Two passes of the eight-neighbour mean spread the lone pixel further.
  DibPtr e = grey8({{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 255, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
  ASSERT_EQ(pd_convolve_kernal(e.get(), pd_find_builtin_kernal(u"lopass 3x3"), 2, 10), 1);
  EXPECT_EQ(values(e.get())[2][2], 31);   // 8 x 31 / 8
  EXPECT_EQ(values(e.get())[1][1], 7);    // (31 + 31) / 8
  // The gauss 7x7 sums reach beyond 16 bits: 140 x 200 / 140 on a flat area, a speck three columns off weighs 2.
  DibPtr g = grey8(std::vector<std::vector<int>>(7, std::vector<int>(8, 200)));
  dib_row(g.get(), 3)[7] = 60;
  ASSERT_EQ(pd_convolve_kernal(g.get(), pd_gauss_kernal(2), 1, 10), 1);
  EXPECT_EQ(values(g.get())[3][3], 200);
  EXPECT_EQ(values(g.get())[3][4], (138 * 200 + 2 * 60) / 140);
  DibPtr zero = grey8({{5, 5, 5}, {5, 9, 5}, {5, 5, 5}});
  EXPECT_EQ(pd_convolve_kernal(zero.get(), pd_find_builtin_kernal(u"lopass 3x3"), 0, 10), 1);
  EXPECT_EQ(values(zero.get())[1][1], 9);
  EXPECT_EQ(pd_convolve_kernal(nullptr, pd_find_builtin_kernal(u"lopass 3x3"), 1, 10), 0);
  DibPtr wide(dib_create(3, 3, 16));
  EXPECT_EQ(pd_convolve_kernal(wide.get(), pd_find_builtin_kernal(u"lopass 3x3"), 1, 10), 1);
}

TEST(Convolve, HugeUserWeightsDoNotOverflow) {
  KERNAL* k = pd_kernal_create(3, 1, 1, 0, 3, 0, u"big");
  k->points[0] = {-1, 0}, k->points[1] = {0, 0}, k->points[2] = {1, 0};
  k->weights[0] = 2000000000, k->weights[1] = 2000000000, k->weights[2] = -2000000000;
  DibPtr d = grey8({{255, 255, 255}});
  EXPECT_EQ(pd_convolve_kernal(d.get(), k, 1, 10), 1);
  EXPECT_EQ(values(d.get())[0][1], 255);   // 255 x 2e9 / 2e9
  // A point outside the kernel's own grid would read outside the image.
  k->points[2] = {5, 0};
  EXPECT_EQ(pd_convolve_kernal(d.get(), k, 1, 10), 0);
  pd_kernal_free(k);
}

}   // namespace

namespace {

// The convolution pixel by pixel in 64-bit integers, as a reference.
void reference_convolve(PackedDib* d, const KERNAL* k, int strength) {
  DibPtr copy(dib_duplicate(d));
  const int bpp = d->biBitCount / 8, w = d->biWidth, h = d->biHeight;
  const size_t stride = dib_stride(w, d->biBitCount);
  int64_t sum = 0;
  for (int i = 0; i < k->count; ++i) sum += k->weights[i];
  for (int r = h - 1 - k->anchorY; r >= k->height - 1 - k->anchorY; --r)
    for (int c = k->anchorX; c <= w - k->width + k->anchorX; ++c)
      for (int ch = 0; ch < bpp; ++ch) {
        int64_t v = 0;
        for (int i = 0; i < k->count; ++i)
          v += int64_t{k->weights[i]} *
               dib_bits(copy.get())[stride * (r + k->points[i].y) + (c + k->points[i].x) * bpp + ch];
        if (sum != 0) v /= sum;
        const int64_t b = dib_bits(copy.get())[stride * r + c * bpp + ch];
        if (strength != 10) v = b + strength * (v - b) / 10;
        v += k->bias;
        dib_bits(d)[stride * r + c * bpp + ch] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
}

// Every built-in kernel and random user kernels (repeated points, zero and negative weights, anchors
// off the centre, a bias), at several strengths and passes: the reference's pixels at both depths.
TEST(Convolve, EveryKernelMatchesTheReference) {
  uint32_t seed = 7;
  auto next = [&seed](uint32_t n) { return ((seed = seed * 1664525u + 1013904223u) >> 8) % n; };
  std::vector<KERNAL*> owned;
  std::vector<const KERNAL*> kernels;
  for (int i = 0; i < kBuiltinKernalCount; ++i) kernels.push_back(pd_builtin_kernal(i));
  for (int i = 0; i < 3; ++i) kernels.push_back(pd_gauss_kernal(i));
  for (int i = 0; i < 24; ++i) {
    const int w = 1 + static_cast<int>(next(7)), h = 1 + static_cast<int>(next(7));
    const int count = 1 + static_cast<int>(next(static_cast<uint32_t>(w * h + 3)));
    KERNAL* k = pd_kernal_create(w, h, static_cast<int32_t>(next(w)), static_cast<int32_t>(next(h)), count,
                                 static_cast<int32_t>(next(21)) - 10, u"random");
    const bool separable = i % 2 == 0;   // products of a row and a column, as the Gauss kernels nearly are
    int32_t row_w[8], col_w[8];
    for (int c = 0; c < 8; ++c)
      row_w[c] = static_cast<int32_t>(next(9)) - 3, col_w[c] = static_cast<int32_t>(next(5)) - 1;
    for (int p = 0; p < count; ++p) {
      const int col = static_cast<int>(next(w)), row = static_cast<int>(next(h));
      k->points[p] = {col - k->anchorX, k->anchorY - row};
      k->weights[p] = separable ? row_w[col] * col_w[row] : static_cast<int32_t>(next(13)) - 4;
    }
    owned.push_back(k);
    kernels.push_back(k);
  }
  for (int bits : {8, 24}) {
    for (const KERNAL* k : kernels) {
      for (int strength : {10, 0, 4}) {
        const int passes = 1 + static_cast<int>(next(3));
        DibPtr d = noise(37, 15, bits, seed);
        DibPtr expect(dib_duplicate(d.get()));
        for (int p = 0; p < passes; ++p) reference_convolve(expect.get(), k, strength);
        ASSERT_EQ(pd_convolve_kernal(d.get(), k, passes, strength), 1);
        ASSERT_EQ(pixels(d.get()), pixels(expect.get()))
            << narrow(k->name) << " " << k->width << "x" << k->height << " " << bits << " bits, strength " << strength
            << ", " << passes << " passes";
      }
    }
  }
  for (KERNAL* k : owned) pd_kernal_free(k);
}

// The Gauss kernels' own loops in each vector width the processor offers: the reference's pixels at
// both depths, full and partial strength, over odd widths (the last vector of a row short), a row
// longer than one chunk of columns, and the smallest images each size accepts.
TEST(Convolve, GaussFormsMatchTheReferenceAtEveryVectorWidth) {
  struct Shape {
    int width, height;
  };
  const Shape shapes[] = {{3, 3}, {5, 5}, {7, 7}, {37, 9}, {61, 8}, {1201, 8}};
  uint32_t seed = 5;
  for (int vectors : {512, 256, 128}) {
    pd_convolve_vector_limit(vectors);
    for (int bits : {8, 24})
      for (int size = 0; size < 3; ++size)
        for (const Shape& shape : shapes)
          for (int strength : {10, 7}) {
            if (shape.width < 3 + 2 * size || shape.height < 3 + 2 * size) continue;
            const KERNAL* k = pd_gauss_kernal(size);
            DibPtr d = noise(shape.width, shape.height, bits, seed);
            DibPtr expect(dib_duplicate(d.get()));
            reference_convolve(expect.get(), k, strength);
            reference_convolve(expect.get(), k, strength);
            ASSERT_EQ(pd_convolve_kernal(d.get(), k, 2, strength), 1);
            ASSERT_EQ(pixels(d.get()), pixels(expect.get()))
                << vectors << "-bit vectors, " << narrow(k->name) << ", " << bits << " bits, " << shape.width << "x"
                << shape.height << ", strength " << strength;
          }
  }
  pd_convolve_vector_limit(512);
}

TEST(Convolve, MatchesPixelByPixelReference) {
  uint32_t seed = 99;
  for (int bits : {8, 24})
    for (const char16_t* name : {u"lopass 5x5", u"gauss 3x3", u"gauss 5x5", u"gauss 7x7", u"higauss 9x9", u"sculpt ",
                                 u"laplace 5x5", u"Square 2x2"})
      for (int strength : {10, 3}) {
        DibPtr d = noise(1100 / (bits / 8) + 3, 12, bits, seed);
        DibPtr expect(dib_duplicate(d.get()));
        reference_convolve(expect.get(), pd_find_builtin_kernal(name), strength);
        ASSERT_EQ(pd_convolve_kernal(d.get(), pd_find_builtin_kernal(name), 1, strength), 1);
        EXPECT_EQ(pixels(d.get()), pixels(expect.get())) << narrow(name) << " " << bits << " " << strength;
      }
}

}   // namespace
