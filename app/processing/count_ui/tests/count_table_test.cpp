// The count dialogs' arithmetic: limits from the unit into pixels, limit texts, the result rows with
// their average row and sort orders, and the export picture's file bytes.
#include "app/processing/count_ui/count_table.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zv::count {
namespace {

TEST(CountTable, LimitsInTheUnitBecomePixels) {
  const struct {
    double v, ppm, factor, area, length;
  } cases[] = {
      {2, 1e6, 1e6, 2, 2},       // one unit a pixel
      {2, 0, 1e6, 2, 2},         // no resolution: as typed
      {2, 1e6, 0, 2, 2},         // the pixel unit
      {3, 2e6, 1e6, 12, 6},      // two pixels a unit
      {1, 1e6, 1e3, 1e6, 1e3},   // millimetres at a micrometre a pixel
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(AreaToPixels(c.v, c.ppm, c.factor), c.area) << c.ppm << " " << c.factor;
    EXPECT_DOUBLE_EQ(LengthToPixels(c.v, c.ppm, c.factor), c.length) << c.ppm << " " << c.factor;
  }
  EXPECT_DOUBLE_EQ(UnitsPerPixel(2e6, 1e6), 0.5);
  EXPECT_DOUBLE_EQ(UnitsPerPixel(0, 1e6), 1.0);
}

TEST(CountTable, LimitTextsAreNumbersWithNothingAfterThem) {
  const struct {
    const char16_t* text;
    bool ok;
    double value;
  } cases[] = {{u"", true, -7},      {u"  ", true, -7},    {u" 2.5 ", true, 2.5}, {u"1e3", true, 1000},
               {u"12abc", false, 0}, {u"abc", false, 0},   {u"1 2", false, 0},    {u"inf", false, 0},
               {u"nan", false, 0},   {u"\u00b2", false, 0}};
  for (const auto& c : cases) {
    double v = 0;
    EXPECT_EQ(ParseLimit(c.text, -7, &v), c.ok);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value);
    }
  }
}

TEST(CountTable, FilterLimitsAreOrderedOrWidestWhenOff) {
  CountLabelFilter f;
  f.area_on = 1, f.area_min = 50, f.area_max = 5;
  f.perimeter_on = 0, f.perimeter_min = 9, f.perimeter_max = 1;
  CountRenderParams p = CountDefaultParams();
  LimitsToParams(f, &p);
  EXPECT_EQ(p.area_min, 5);
  EXPECT_EQ(p.area_max, 50);
  EXPECT_EQ(p.perimeter_min, 0);
  EXPECT_EQ(p.perimeter_max, kCountNoLimit);
}

CountObjectInfo Obj(int index, float x, float y, float hw, float hh, double area, double perimeter) {
  return {x, y, hw, hh, area, perimeter, index};
}

TEST(CountTable, RowsConvertTheUnitAndEndWithTheAverageFromTwoObjects) {
  const std::vector<CountObjectInfo> two{Obj(1, 10, 20, 3, 4, 100, 40), Obj(2, 30, 5, 5, 6, 300, 80)};
  // Two pixels a unit: lengths halve, areas quarter.
  std::vector<ResultRow> rows = ResultRows(two, true, 1, 0.5, 1, u"Average");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].cells, (std::vector<std::u16string>{u"1", u"(5.00, 10.00)", u"1.50", u"25.00", u"20.00"}));
  EXPECT_EQ(rows[2].number, -1);
  EXPECT_EQ(rows[2].cells, (std::vector<std::u16string>{u"Average", u"", u"2.00", u"50.00", u"30.00"}));
  // One object: no average row. Ellipses show their half axes as a pair and no mean axes.
  EXPECT_EQ(ResultRows({two[0]}, true, 0, 1, 0, u"Average").size(), 1u);
  rows = ResultRows(two, false, 2, 1, 0, u"Average");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].number, 2);   // descending: reversed
  EXPECT_EQ(rows[0].cells[2], u"(5.0, 6.0)");
  EXPECT_EQ(rows[2].cells[2], u"");
  EXPECT_EQ(ResultColumnKeys(2).size(), 5u);
  EXPECT_STREQ(ResultColumnKeys(2)[2], "ids_label_axis");
  EXPECT_EQ(ResultColumnKeys(0).size(), 4u);
}

TEST(CountTable, SortingByTheCentreTakesXThenY) {
  const std::vector<CountObjectInfo> objs{Obj(1, 30, 1, 1, 1, 9, 1), Obj(2, 10, 8, 2, 1, 3, 5),
                                          Obj(3, 10, 2, 3, 1, 6, 2), Obj(4, 20, 0, 1, 2, 1, 9)};
  auto order = [](const std::vector<CountObjectInfo>& v) {
    std::vector<int> out;
    for (const auto& o : v) out.push_back(o.index);
    return out;
  };
  EXPECT_EQ(order(SortResults(objs, 1, 0)), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(order(SortResults(objs, 1, 1)), (std::vector<int>{3, 2, 4, 1}));
  EXPECT_EQ(order(SortResults(objs, 1, 3)), (std::vector<int>{4, 2, 3, 1}));   // area
  EXPECT_EQ(order(SortResults(objs, 0, 2)), (std::vector<int>{4, 2, 3, 1}));   // contour: area is column 2
  EXPECT_EQ(order(SortResults(objs, 0, 3)), (std::vector<int>{1, 3, 2, 4}));   // perimeter
  EXPECT_EQ(order(SortResults(objs, 2, 2)), (std::vector<int>{1, 4, 2, 3}));   // half width, then half height
}

TEST(CountTable, TheExportPictureIsABmpWithoutResolution) {
  PackedDib* d = dib_create(3, 2, 24, true);
  d->biXPelsPerMeter = d->biYPelsPerMeter = 5000;
  const std::vector<uint8_t> bytes = ExportBmpBytes(d);
  ASSERT_EQ(bytes.size(), 14 + dib_total_size(d));
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  uint32_t size = 0, offset = 0;
  int32_t xppm = -1, yppm = -1;
  std::memcpy(&size, &bytes[2], 4);
  std::memcpy(&offset, &bytes[10], 4);
  std::memcpy(&xppm, &bytes[14 + 24], 4);
  std::memcpy(&yppm, &bytes[14 + 28], 4);
  EXPECT_EQ(size, bytes.size());
  EXPECT_EQ(offset, 14u + 40u);
  EXPECT_EQ(xppm, 0);
  EXPECT_EQ(yppm, 0);
  EXPECT_EQ(d->biXPelsPerMeter, 5000);   // the image keeps its own
  dib_free(d);
  EXPECT_TRUE(ExportBmpBytes(nullptr).empty());
}

}   // namespace
}   // namespace zv::count
