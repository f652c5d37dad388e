#include "app/views/browse/core/browse_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/views/browse/core/mosaic_layout.h"

namespace zv::browse {
namespace {

TEST(BrowseRules, CheckPeriodBacksOffForLargeFolders) {
  const std::pair<size_t, int> cases[] = {{0, 2000},    {999, 2000},  {1000, 3000},   {1500, 3000},
                                          {1999, 3000}, {2000, 4000}, {1000000, 4000}};
  for (auto [count, ms] : cases) EXPECT_EQ(CheckPeriodMs(count), ms) << count;
}

TEST(BrowseRules, GridTakesTheScrollBarWhenRowsOverflow) {
  const Size2 cell{112, 136};
  // 10 items in 600 px: 5 columns, 2 rows fit in 400 px.
  Grid g = LayoutGrid(10, 600, 400, cell, 16);
  EXPECT_EQ(g.columns, 5);
  EXPECT_EQ(g.rows, 2);
  // 30 items overflow 400 px: the width less the bar (584) still gives 5 columns.
  g = LayoutGrid(30, 600, 400, cell, 16);
  EXPECT_EQ(g.columns, 5);
  EXPECT_EQ(g.rows, 6);
  // 563 px: 5 columns without the bar, 4 with it.
  g = LayoutGrid(30, 563, 400, cell, 16);
  EXPECT_EQ(g.columns, 4);
  EXPECT_EQ(g.rows, 8);
  // Narrower than a cell: one column; empty list: nothing.
  EXPECT_EQ(LayoutGrid(3, 50, 1000, cell, 16).columns, 1);
  EXPECT_EQ(LayoutGrid(0, 600, 400, cell, 16).columns, 0);
  // 10,000 items in list rows.
  g = LayoutGrid(10000, 1000, 700, {164, 44}, 16);
  EXPECT_EQ(g.columns, 6);
  EXPECT_EQ(g.rows, 1667);
}

TEST(BrowseRules, SortOrdersByKeyThenPath) {
  std::vector<SortFacts> items = {
      {u"C:\\b.jpg", 1, 100, 50},
      {u"C:\\a.png", 3, 50, 100},
      {u"C:\\c.bmp", 0, 100, 50},
      {u"C:\\B.jpg", 1, 10, 500},
  };
  auto order = [&](int key, bool desc) {
    auto copy = items;
    std::stable_sort(copy.begin(), copy.end(),
                     [&](const SortFacts& a, const SortFacts& b) { return SortsBefore(a, b, key, desc); });
    std::u16string names;
    for (auto& f : copy) names += f.path.substr(3, 1);
    return std::string(names.begin(), names.end());
  };
  EXPECT_EQ(order(kByName, false), "Babc");   // code units: upper case first
  EXPECT_EQ(order(kByName, true), "cbaB");
  EXPECT_EQ(order(kByType, false), "cBba");
  // Size: 5000 for all; ties by width, then path.
  EXPECT_EQ(order(kBySize, false), "Babc");
  EXPECT_EQ(order(kByWidth, false), "Babc");
  EXPECT_EQ(order(kByHeight, false), "bcaB");
  EXPECT_EQ(order(kByHeight, true), "Bacb");
  EXPECT_EQ(order(99, false), "Babc");
}

TEST(BrowseRules, JobsNeedTwoFiles) {
  std::vector<bool> ten(10, false);
  EXPECT_EQ(JobFileIndices(ten).size(), 10u);   // none selected: all ten
  ten[4] = true;
  EXPECT_TRUE(JobFileIndices(ten).empty());   // exactly one: disabled
  ten[1] = ten[7] = true;
  EXPECT_EQ(JobFileIndices(ten), (std::vector<size_t>{1, 4, 7}));
  EXPECT_TRUE(JobFileIndices(std::vector<bool>{false}).empty());
  EXPECT_TRUE(JobFileIndices({}).empty());
}

TEST(BrowseRules, StatusTexts) {
  EXPECT_EQ(PositionText(10, 1, 3), u"3/10");
  EXPECT_EQ(PositionText(10, 2, -1), u"2, 10");
  EXPECT_EQ(PositionText(0, 0, -1), u"0, 0");
  std::vector<ItemInfo> items(3);
  EXPECT_EQ(ImageInfoText(items), u"");
  items[0] = {true, false, 0, 0, 0};
  EXPECT_EQ(ImageInfoText(items), u"Waiting...");
  items[0] = {true, true, 640, 480, 24};
  EXPECT_EQ(ImageInfoText(items), u"24 bpp  640 x 480");
  items[2] = {true, true, 640, 480, 24};
  EXPECT_EQ(ImageInfoText(items), u"24 bpp  640 x 480");
  items[2].depth = 8;
  EXPECT_EQ(ImageInfoText(items), u"");
  items[1] = {true, false, 0, 0, 0};
  EXPECT_EQ(ImageInfoText(items), u"Waiting...");
  // A picture that could not be read: made, without a size.
  EXPECT_EQ(ImageInfoText({{true, true, 0, 0, 0}}), u"");
  // The translated texts stand whole, the size format filled in its own order of words.
  EXPECT_EQ(ImageInfoText({{true, false, 0, 0, 0}}, u"[[Wait]]", u"[[%d]]"), u"[[Wait]]");
  EXPECT_EQ(ImageInfoText({{true, true, 640, 480, 24}}, u"", u"%d%% %d x %d bits"), u"24% 640 x 480 bits");
  EXPECT_EQ(ItemNameText(u"C:\\p\\a.bmp", u""), u"a.bmp");
  EXPECT_EQ(ItemNameText(u"C:\\p\\a.lnk", u"c:\\P\\b.png"), u"a.lnk --> b.png");
  EXPECT_EQ(ItemNameText(u"C:\\p\\a.lnk", u"D:\\q\\b.png"), u"a.lnk --> D:\\q\\b.png");
}

TEST(BrowseRules, HistoryBackTwiceAndForward) {
  FolderHistory<std::u16string> h;
  // Selecting a folder visits it; Back and Forward select, which visits again.
  auto select = [&](const std::u16string& f) { h.Visit(f); };
  select(u"A");
  select(u"B");
  select(u"C");
  std::u16string to;
  ASSERT_TRUE(h.Back(to));
  EXPECT_EQ(to, u"B");
  select(to);
  ASSERT_TRUE(h.Back(to));
  EXPECT_EQ(to, u"A");
  select(to);
  EXPECT_FALSE(h.CanGoBack());
  EXPECT_TRUE(h.CanGoForward());
  ASSERT_TRUE(h.Forward(to));
  EXPECT_EQ(to, u"B");
  select(to);
  EXPECT_TRUE(h.CanGoBack());
  EXPECT_TRUE(h.CanGoForward());   // C is still ahead
  ASSERT_TRUE(h.Forward(to));
  EXPECT_EQ(to, u"C");
  EXPECT_FALSE(h.Forward(to));
}

TEST(Mosaic, AutomaticAndManualLayouts) {
  MosaicInput in;
  in.count = 5;
  in.title_h = 16;
  MosaicPlan p = PlanMosaic(in);
  EXPECT_EQ(p.columns, 3);
  EXPECT_EQ(p.rows, 2);
  EXPECT_EQ(p.pages, 1);
  EXPECT_EQ(p.cell_w, 328);
  EXPECT_EQ(p.cell_h, (1280 - 32 - 30 - 20) / 2);
  // Fifth image: second row, second column: left = 328 + 20, top = 2 x 10 + 16 + ch + 10.
  EXPECT_EQ(p.cell_of[4].left, 348);
  EXPECT_EQ(p.cell_of[4].right, 676);
  EXPECT_EQ(p.cell_of[4].top, 20 + 16 + p.cell_h + 10);
  EXPECT_EQ(p.cell_of[4].bottom, 2 * (p.cell_h + 10) + 16 + 10);
  in.automatic = false;
  in.columns = in.rows = 2;
  p = PlanMosaic(in);
  EXPECT_EQ(p.pages, 2);
  EXPECT_EQ(p.page_of, (std::vector<int64_t>{1, 1, 1, 1, 2}));
  EXPECT_EQ(p.cell_of[4].left, p.cell_of[0].left);
  EXPECT_EQ(PageNumberText(1, p.pages), u"Pg.   1/2");
  // Automatic grids: 1 -> 2x1, 4 -> 3x2, 9 -> 4x3, none -> 1x0.
  const int64_t grids[][3] = {{1, 2, 1}, {4, 3, 2}, {8, 3, 3}, {9, 4, 3}, {0, 1, 0}};
  for (auto& g : grids) {
    int64_t c = 0, r = 0;
    AutoGrid(g[0], c, r);
    EXPECT_EQ(c, g[1]) << g[0];
    EXPECT_EQ(r, g[2]) << g[0];
  }
}

TEST(Mosaic, HugeOrImpossibleInputsGiveNoPages) {
  MosaicInput in;
  in.count = 5;
  in.automatic = false;
  in.columns = 100000;
  in.rows = 100000;   // 10^10 cells per page: no overflow, but cells below a pixel
  EXPECT_EQ(PlanMosaic(in).pages, 0);
  in.columns = 0;
  EXPECT_EQ(PlanMosaic(in).pages, 0);
  in.columns = 2;
  in.rows = 2;
  in.page_w = 4000000000LL;   // beyond int32: still exact
  in.page_h = 4000000000LL;
  MosaicPlan p = PlanMosaic(in);
  EXPECT_EQ(p.cell_w, (4000000000LL - 30) / 2);
  EXPECT_EQ(p.cell_of[3].right, 2 * (10 + p.cell_w));
  in.count = 0;
  EXPECT_EQ(PlanMosaic(in).pages, 0);
}

TEST(SampleFileName, PrefixStampAndTypeAsTheNamesWillRead) {
  std::tm at{};
  at.tm_year = 116, at.tm_mon = 2, at.tm_mday = 3, at.tm_hour = 14, at.tm_min = 5, at.tm_sec = 9;
  const struct {
    const char16_t* prefix;
    int format;
    const char16_t* type;
    const char16_t* sample;
  } kCases[] = {{u"Moon", 4, u"png", u"Moon-0001.png"},
                {u"", 4, u"jpg", u"0001.jpg"},
                {u"", 7, u"jpg", u"0001.jpg"},
                {u"Moon", 1, u"bmp", u"Moon-20160303140509.bmp"},
                {u"", 2, u"tif", u"16-03-03-14-05-09.tif"},
                {u"", 3, u"jpg", u"2016-03-03-14-05-09.jpg"},
                {u"Moon", -1, u"jpg", u""},
                {u"Moon", 4, u"", u""}};
  for (const auto& c : kCases) EXPECT_EQ(SampleFileName(c.prefix, c.format, c.type, at), c.sample) << c.format;
}

}   // namespace
}   // namespace zv::browse
