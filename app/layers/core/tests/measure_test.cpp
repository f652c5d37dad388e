/*
 * Measures pairs of shapes and single shapes and compares the texts that come out. The fixture
 * puts the shapes into one layer of a 1000 x 1000 set. Rows runs a pair through MeasureTwoShapes
 * and joins each result to "name=value", while the row tests fill the twelve cells of the sheet
 * for one shape. The expected values are plain pixel numbers worked out from the coordinates.
 */
#include <map>
#include <set>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/tests/test_support.h"
#include "app/layers/core/two_shape.h"
#include "app/layers/core/value_text.h"

namespace zv::layers {
namespace {

TEST(TwoShapeTableTest, HasItsEntriesOncePerPair) {
  int n = 0;
  const TwoShapeEntry* t = TwoShapeTable(n);
  ASSERT_EQ(n, 79);
  std::set<std::pair<int, int>> seen;
  for (int i = 0; i < n; ++i) {
    // A pair is stored with the smaller number first, so a lookup has to put its two shapes in
    // that order. For a pair seen before, insert returns false in second.
    EXPECT_LE(t[i].first, t[i].second);
    EXPECT_TRUE(seen.insert({t[i].first, t[i].second}).second);
  }
}

class MeasureTest : public LayersTest {
 protected:
  void SetUp() override {
    LayersTest::SetUp();
    set.image_rect_ = {0, 0, 1000, 1000};
    layer = set.AddLayer(u"");
  }
  template <class T>
  T* Add(T* s) {
    layer->AddShape(s);
    return s;
  }
  std::vector<std::string> Rows(const Shape& a, const Shape& b, bool* ok = nullptr) {
    PropertyRecord rec;
    bool r = MeasureTwoShapes(rec, a, b);
    if (ok) *ok = r;
    std::vector<std::string> out;
    for (auto& it : rec.results) out.push_back(Narrow(it.name) + "=" + Narrow(it.value));
    return out;
  }
  CLayerSet set{LayerState()};
  CLayer* layer = nullptr;
};

TEST_F(MeasureTest, Cases) {
  auto* line = Add(new Rect(LayerState(), kSubLine, {0, 0, 10, 0}));
  auto* pt = Add(new Point(LayerState(), Pt{3, 4}));
  EXPECT_EQ(Rows(*line, *pt), (std::vector<std::string>{"ids_layerdll_sheet9=4.00"}));
  EXPECT_EQ(Rows(*pt, *line), Rows(*line, *pt));
  auto* r1 = Add(new Rect(LayerState(), kSubRect, {0, 0, 4, 5}));
  auto* r2 = Add(new Rect(LayerState(), kSubRect, {10, 10, 15, 11}));
  // The centres (2, 2.5) and (12.5, 10.5) lie 10.5 and 8 apart, so the distance is the root of
  // 174.25, or 13.20; the areas 20 and 5 give the ratio 4.
  EXPECT_EQ(Rows(*r1, *r2), (std::vector<std::string>{"ids_layerdll_sheet9=13.20", "ids_layerdll_sheet4.1=20.00",
                                                      "ids_layerdll_sheet4.2=5.00", "ids_layerdll_ratio=4.00"}));
  auto* cross = Add(new Rect(LayerState(), kSubLine, {5, -5, 5, 5}));
  EXPECT_EQ(Rows(*line, *cross), (std::vector<std::string>{"ids_layerdll_iangle=90.00", "ids_layerdll_sheet5.1=10.00",
                                                           "ids_layerdll_sheet5.2=10.00", "ids_layerdll_ratio=1.00",
                                                           "ids_layerdll_intersection=(5.00, 0.00)"}));
  auto* far = Add(new Rect(LayerState(), kSubLine, {50, -5, 50, 5}));
  // The vertical line at x = 50 would meet the first one only if that were extended past its end
  // at x = 10, so no intersection is given.
  EXPECT_EQ(Rows(*line, *far).back(), "ids_layerdll_intersection=NA");
  auto* text = Add(new Text(LayerState(), Rc{0, 0, 5, 5}));
  auto* bar = Add(new Scalebar(LayerState(), {5, 5}, 0, 10));
  bool ok = true;
  EXPECT_TRUE(Rows(*text, *line, &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Rows(*bar, *pt, &ok).empty());
  // Both lines are just begun, with a first point and no more, so there is nothing to measure yet.
  Line2 v1(LayerState(), kPerp4, {0, 0}), v2(LayerState(), kPerp4, {0, 0});
  EXPECT_TRUE(Rows(v1, v2, &ok).empty());
  EXPECT_FALSE(ok);
  LayerState().settings.show_all_angle = 1;
  EXPECT_EQ(Rows(*line, *cross).size(), 7u);
}

TEST_F(MeasureTest, MeasureRowCells) {
  auto* r = Add(new Rect(LayerState(), kSubRect, {0, 0, 4, 5}));
  r->SetName(u"box");
  MeasureRow row;
  ASSERT_TRUE(layer->GetMeasureRow(0, row));
  std::vector<std::string> cells;
  for (auto& c : row.cells) cells.push_back(Narrow(c));
  // Index 0 is shown as 1. Then come the name, the centre, the area 4 x 5, the perimeter 2 x (4 +
  // 5), two opposite corners, and the width and height; a quantity that a rectangle lacks leaves
  // its cell empty.
  EXPECT_EQ(cells, (std::vector<std::string>{"1", "box", "(2.00, 2.50)", "", "20.00", "18.00", "", "(0.00, 0.00)",
                                             "(4.00, 5.00)", "", "4.00", "5.00"}));
  EXPECT_FALSE(layer->GetMeasureRow(1, row));
  LayerState().settings.decimal = 5;
  // Five decimals on such large axes make the pair longer than the 31 units a row cell keeps.
  auto* big = Add(new Rect(LayerState(), kSubEllipse, {0, 0, 20000000, 10000000}));
  big->label_type_ = 9;
  ASSERT_TRUE(layer->GetMeasureRow(1, row));
  EXPECT_EQ(row.cells[3].size(), 31u);   // the pair is cut in the row
  std::u16string whole[12];
  GetMeasureCells(*big, 1, whole);
  EXPECT_GT(whole[3].size(), 31u);   // and whole for the exports
}

// The sheet's point columns show what the Properties pane shows under the same titles: a line drawn
// from (10, 20) to (110, 70) starts at (10, 20), whichever way its points lie.
TEST_F(MeasureTest, PointColumnsMatchThePropertiesPaneTitles) {
  const struct {
    int sub;
    Rc rc;
  } cases[] = {{kSubLine, {10, 20, 110, 70}}, {kSubLine, {110, 70, 10, 20}}, {kSubRect, {0, 0, 4, 5}}};
  for (const auto& c : cases) {
    const Rect& shape = *Add(new Rect(LayerState(), c.sub, c.rc));
    PropertyRecord rec;
    rec.request = kRequestPoints;
    ASSERT_TRUE(shape.GetProperties(rec));
    std::map<std::string, std::string> shown;
    for (const PointItem& p : rec.coordinates) {
      shown[Narrow(p.name)] = Narrow(FormatPoint(LayerState(), {static_cast<double>(p.point.x), static_cast<double>(p.point.y)}));
    }
    std::u16string cells[12];
    GetMeasureCells(shape, 0, cells);
    // A title missing from the map yields an empty string here, which could match an empty cell.
    // For the start point the last check of the loop rules that out by comparing with the drawn
    // coordinates.
    EXPECT_EQ(Narrow(cells[7]), shown["ids_layerdll_sheet7"]) << c.rc.left << "," << c.rc.top;
    EXPECT_EQ(Narrow(cells[8]), shown["ids_layerdll_sheet8"]) << c.rc.left << "," << c.rc.top;
    EXPECT_EQ(Narrow(cells[7]), Narrow(FormatPoint(LayerState(), {static_cast<double>(c.rc.left), static_cast<double>(c.rc.top)})));
  }
}

TEST_F(MeasureTest, ZeroAreaRatioIsNotANumber) {
  auto* r1 = Add(new Rect(LayerState(), kSubRect, {0, 0, 4, 5}));
  // This rectangle has no width, so its area is 0 and the ratio 20 / 0 must show as NA.
  auto* r2 = Add(new Rect(LayerState(), kSubRect, {10, 10, 10, 11}));
  EXPECT_EQ(Rows(*r1, *r2).back(), "ids_layerdll_ratio=NA");
}

}   // namespace
}   // namespace zv::layers
