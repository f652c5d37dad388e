// Printing's arithmetic: templates, table rows, page counts and the rows of each page.
#include "app/views/view/print_layout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace zp = zv::print;

namespace {

std::tm In2024() {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 4;
  t.tm_mday = 17;
  t.tm_hour = 9;
  t.tm_min = 5;
  return t;
}

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

TEST(PrintTemplate, CodesAreReplacedOnceAndPercentSignsOfTheNameStayAsTheyAre) {
  struct Case {
    const char16_t* templ;
    const char16_t* path;
    const char16_t* printed;
  };
  const Case cases[] = {
      {u"&f &p/&P %Y", u"img\\a.tft", u"a.tft 2/3 2024"},
      {u"&f &p/&P %Y", u"0007", u" 2/3 2024"},                // a new picture has no file name
      {u"&p and &p, &P&P", u"C:\\a.tft", u"2 and &p, 3&P"},   // first occurrence only
      {u"&f", u"C:\\x\\50%Y %%d%.tft", u"50%Y %%d%.tft"},     // the name's "%" is no code
      {u"&F &P", u"C:\\a.tft", u"&F 3"},                      // case-sensitive
      {u"%H:%M %d.%m.%y", u"C:\\a.tft", u"09:05 17.05.24"},
      {u"100% %Q %% end%", u"C:\\a.tft", u"100% %Q % end%"},   // no code: printed as it stands
      {u"", u"C:\\a.tft", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Narrow(zp::ExpandTemplate(c.templ, 2, 3, zp::FileNameOf(c.path), In2024())), Narrow(c.printed))
        << Narrow(c.templ) << " on " << Narrow(c.path);
}

TEST(PrintTable, RowsAreTitlesLayerNamesAndShapesOnlyWhenAShapeExists) {
  EXPECT_EQ(zp::TableRowCount({10, 0, 5}), 19);
  EXPECT_EQ(zp::TableRowCount({0, 0}), 0);
  EXPECT_EQ(zp::TableRowCount({}), 0);
  int32_t layer = 0, shape = 0;
  const std::vector<int32_t> counts{10, 0, 5};
  // row -> layer, shape (-1 the name row)
  const std::tuple<int32_t, int32_t, int32_t> found[] = {{1, 0, -1},  {2, 0, 0},  {11, 0, 9}, {12, 1, -1},
                                                         {13, 2, -1}, {14, 2, 0}, {18, 2, 4}};
  for (auto [row, l, s] : found) {
    ASSERT_TRUE(zp::FindTableRow(counts, row, &layer, &shape)) << row;
    EXPECT_EQ(std::make_pair(layer, shape), std::make_pair(l, s)) << row;
  }
  EXPECT_FALSE(zp::FindTableRow(counts, 19, &layer, &shape));
  EXPECT_FALSE(zp::FindTableRow(counts, 0, &layer, &shape));
  // A page starting at a layer's third shape begins with it; the next layer's name follows its last.
  const std::vector<zp::TableRow> rows = zp::RowsOfPage({4, 2}, 4, 4);
  const std::vector<zp::TableRow> expected{{zp::TableRow::kShape, 0, 2},
                                           {zp::TableRow::kShape, 0, 3},
                                           {zp::TableRow::kLayerName, 1, -1},
                                           {zp::TableRow::kShape, 1, 0}};
  EXPECT_EQ(rows, expected);
}

TEST(PrintPages, EveryRowIsPrintedOnceWhateverThePlacement) {
  const std::vector<int32_t> counts{10, 0, 5};
  const int32_t n = zp::TableRowCount(counts);
  struct Case {
    int32_t style, height, line, image_height;
    uint32_t pages;
    int32_t on_first_page;
  };
  const Case cases[] = {
      {zp::kTableOwnPages, 405, 10, 100, 2, 0},         // 40 rows a page: all 19 on page 2
      {zp::kTableOwnPages, 105, 10, 100, 3, 0},         // 10 rows a page
      {zp::kTableBelowWhenFits, 405, 10, 100, 1, 19},   // 29 rows fit below the image
      {zp::kTableBelowWhenFits, 405, 10, 300, 2, 0},    // 9 fit: the table goes to its own page
      {zp::kTableBelowContinued, 405, 10, 345, 2, 5},   // 5 below the image, 14 on page 2
      {zp::kTableBelowContinued, 150, 10, 100, 2, 4},   // 4 below, then 15 rows a page
      {zp::kTableBelowContinued, 105, 10, 100, 3, 0},   // none fits below: like its own pages
      {zp::kTableOwnPages, 5, 10, 0, 20, 0},            // shorter than a line: one row a page
  };
  for (const Case& c : cases) {
    const zp::PageGeometry g{c.style, n, c.height, c.line, c.image_height};
    const uint32_t pages = zp::PageCount(g);
    EXPECT_EQ(pages, c.pages) << c.style << " " << c.height << " " << c.image_height;
    EXPECT_EQ(zp::RowsOnFirstPage(g), c.on_first_page) << c.style << " " << c.image_height;
    // Every page's rows, titles first: each row exactly once, none left over, no page empty.
    std::vector<zp::TableRow> all = zp::RowsOfPage(counts, 0, zp::RowsOnFirstPage(g));
    for (uint32_t page = 2; page <= pages; ++page) {
      const std::vector<zp::TableRow> rows =
          zp::RowsOfPage(counts, zp::FirstRowOfPage(g, page), std::max(1, zp::RowsIn(c.height, c.line)));
      EXPECT_FALSE(rows.empty()) << "page " << page << " of style " << c.style;
      all.insert(all.end(), rows.begin(), rows.end());
    }
    EXPECT_EQ(static_cast<int32_t>(all.size()), n) << c.style << " " << c.height;
    std::set<std::tuple<int, int, int>> seen;
    for (const zp::TableRow& r : all) seen.insert({r.kind, r.layer, r.shape});
    EXPECT_EQ(static_cast<int32_t>(seen.size()), n) << "a row printed twice";
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().kind, zp::TableRow::kTitles);
  }
  // Style 2 with room for 4 rows: page 1 the titles and three rows, page 2 from the fourth row on.
  const zp::PageGeometry g{zp::kTableBelowContinued, n, 150, 10, 100};
  EXPECT_EQ(zp::FirstRowOfPage(g, 2), 4);
  EXPECT_EQ(zp::RowsOfPage(counts, 4, 1).front(), (zp::TableRow{zp::TableRow::kShape, 0, 2}));
  // No shapes: one page whatever the placement.
  EXPECT_EQ(zp::PageCount({zp::kTableOwnPages, 0, 405, 10, 100}), 1u);
}

}   // namespace
