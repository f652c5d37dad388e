#include <algorithm>
#include <string>
#include <vector>

#include "app/layers/core/draw_surface.h"
#include "app/layers/core/layer_set.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/tests/test_support.h"

namespace zv::layers {
namespace {

// Records every call as text; each character of a label is 7 x 12 pixels.
class RecordingSurface : public DrawSurface {
 public:
  std::vector<std::string> calls;
  bool SetPen(const LogPen& p) override { return calls.push_back("pen " + std::to_string(p.width)), true; }
  bool SetBrush(const LogBrush* b) override { return calls.push_back(b ? "brush" : "nobrush"), true; }
  void Line(Pt a, Pt b) override { calls.push_back("line " + P(a) + " " + P(b)); }
  void Rectangle(const Rc& r) override { calls.push_back("rect " + R(r)); }
  void Ellipse(const Rc& r) override { calls.push_back("ellipse " + R(r)); }
  void Polygon(const Pt*, int n) override { calls.push_back("polygon " + std::to_string(n)); }
  void Polyline(const Pt*, int n) override { calls.push_back("polyline " + std::to_string(n)); }
  void Arc(const Rc& r, Pt, Pt) override { calls.push_back("arc " + R(r)); }
  void FillRing(const Rc& o, const Rc& i) override { calls.push_back("ring " + R(o) + " " + R(i)); }
  void InvertSquare(const Rc& r) override { calls.push_back("handle " + R(r)); }
  bool MeasureText(std::u16string_view t, int32_t& w, int32_t& h) override {
    w = font_height == 12 ? int32_t(7 * t.size()) : int32_t(t.size()) * font_height / 2, h = font_height;
    return true;
  }
  void Text(std::u16string_view t, const Rc& r, uint32_t align, uint32_t) override {
    calls.push_back("text " + Narrow(std::u16string(t)) + " " + R(r) + " " + std::to_string(align));
  }
  void Frame(const Rc& r, uint32_t) override { calls.push_back("frame " + R(r)); }
  // Text fonts apart from the calls; a set font makes each character as wide as half its height.
  bool SetTextFont(const LogFont16* f) override {
    if (f) fonts.push_back(*f);
    font_height = f ? -f->height : 12;
    return true;
  }
  std::vector<LogFont16> fonts;
  int32_t font_height = 12;
  bool Has(const std::string& prefix) const {
    for (auto& c : calls)
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }

 private:
  static std::string P(Pt p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
  static std::string R(const Rc& r) { return P({r.left, r.top}) + "-" + P({r.right, r.bottom}); }
};

class DrawTest : public LayersTest {
 protected:
  void SetUp() override {
    LayersTest::SetUp();
    set.image_rect_ = {0, 0, 1000, 1000};
    layer = set.AddLayer(u"");
    set.SetCurrentLayer(0);
  }
  CLayerSet set{LayerState()};
  CLayer* layer = nullptr;
  RecordingSurface dc;
};

TEST_F(DrawTest, PointCrossAtZoomKeepsItsPen) {
  auto* p = new Point(LayerState(), Pt{100, 50});
  p->pen_.width = 3;
  layer->AddShape(p);
  set.selection_->zoom_num = 2;
  p->label_type_ = 0;
  p->Draw(dc);
  EXPECT_EQ(dc.calls, (std::vector<std::string>{"pen 3", "line 200,84 200,116", "line 184,100 216,100"}));
}

TEST_F(DrawTest, CoincidingHandlesAreDrawnOnce) {
  Rect r(LayerState(), kSubRect, {10, 10, 10, 20});
  r.DrawHandles(dc);
  EXPECT_EQ(dc.calls, (std::vector<std::string>{"handle 7,7-14,14", "handle 7,12-14,19", "handle 7,17-14,24"}));
}

TEST_F(DrawTest, LabelsAndTheSelectionFrame) {
  auto* line = new Rect(LayerState(), kSubLine, {0, 0, 100, 0});
  layer->AddShape(line);
  line->Draw(dc);
  // the text starts 4 pixels right of the middle, vertically centred (code 7)
  EXPECT_TRUE(dc.Has("text 100.00px 54,-6-110,6 4"));
  EXPECT_FALSE(dc.Has("frame"));
  set.Select(line, false, false);
  dc.calls.clear();
  line->Draw(dc);
  EXPECT_TRUE(dc.Has("frame 54,-6-110,6"));
  line->CalcLabelRect(dc);
  EXPECT_EQ(line->label_rect_, (Rc{54, -6, 110, 6}));
  int32_t part = -1;
  EXPECT_TRUE(line->HitTestLabel({60, 0}, part));
  EXPECT_EQ(part, 0);
}

TEST_F(DrawTest, ZeroLengthLineDrawsNothingButItsLabel) {
  Rect line(LayerState(), kSubLine, {5, 5, 5, 5});
  line.arrow1_ = 2;
  line.Draw(dc);
  EXPECT_FALSE(dc.Has("line"));
  EXPECT_FALSE(dc.Has("polygon"));
}

TEST_F(DrawTest, RectangleDimensionLabels) {
  auto* r = new Rect(LayerState(), kSubRect, {10, 20, 50, 80});
  r->label_type_ = 10;
  layer->AddShape(r);
  r->Draw(dc);
  EXPECT_TRUE(dc.Has("rect 10,20-50,80"));
  EXPECT_TRUE(dc.Has("text 40.00px"));   // width, centred above the top edge
  EXPECT_TRUE(dc.Has("text 60.00px"));   // height, centred on the right edge
  r->CalcLabelRect(dc);
  int32_t part = 0;
  EXPECT_TRUE(r->HitTestLabel({30, 15}, part));
  EXPECT_EQ(part, 1);
}

TEST_F(DrawTest, ShapesFromDamagedDataDrawWithinTheirPoints) {
  Circle ring(LayerState(), kAnnulusForm, {0, 0});
  ring.count_ = 8;   // more than the form has
  EXPECT_EQ(ring.GetHandleCount(), 3);
  ring.DrawHandles(dc);
  Line2 l(LayerState(), kParallelForm, {0, 0});
  l.count_ = 1 << 30;
  EXPECT_EQ(l.GetHandleCount(), 8);
  Circle far(LayerState(), kCenterRadius, {2000000000, 2000000000});
  far.p_[1] = {-2000000000, -2000000000};
  far.Draw(dc);   // a circle far beyond the coordinate range is clipped, not undefined
  EXPECT_TRUE(dc.Has("ellipse"));
}

TEST_F(DrawTest, AnnulusRingLabelsWithLeaderLines) {
  auto* ring = new Circle(LayerState(), kAnnulusForm, {100, 100});
  layer->AddShape(ring);
  ring->AddCreatePoint({100, 110});
  ring->AddCreatePoint({100, 120});
  ring->label_type_ = 7;   // diameter
  ring->DrawLabel(dc, false);
  EXPECT_TRUE(dc.Has("line 100,90 100,110"));   // the whole diameter through the centre
  EXPECT_TRUE(dc.Has("line 100,80 100,120"));
  EXPECT_TRUE(dc.Has("text 20.00px 76,88-124,100"));    // ring 1 centred above the centre
  EXPECT_TRUE(dc.Has("text 40.00px 76,100-124,112"));   // ring 2 centred below
  dc.calls.clear();
  ring->label_type_ = 6;   // radius: from the centre only
  ring->DrawLabel(dc, false);
  EXPECT_TRUE(dc.Has("line 100,100 100,110"));
  EXPECT_TRUE(dc.Has("text 10.00px"));
  ring->CalcLabelRect(dc);
  int32_t part = 0;
  EXPECT_TRUE(ring->HitTestLabel({100, 95}, part));
  EXPECT_EQ(part, 1);
  EXPECT_TRUE(ring->HitTestLabel({100, 105}, part));
  EXPECT_EQ(part, 2);
  ring->MoveLabel(5, 7, 2);
  EXPECT_EQ(ring->ring2_offset_, (Pt{5, 7}));
  EXPECT_EQ(ring->ring1_offset_, (Pt{0, 0}));
}

TEST_F(DrawTest, PerpendicularExtensionLines) {
  struct C {
    int32_t form;
    std::vector<Pt> pts;
    std::vector<std::string> lines;   // auxiliary lines expected
    size_t line_count;                // every line drawn, segments included
  } cases[] = {
      // foot (20,0) beyond both segments: one line to each nearer end
      {kPerp4, {{0, 0}, {10, 0}, {20, 5}, {20, 15}}, {"line 20,0 10,0", "line 20,0 20,5"}, 4},
      // foot on both segments: none
      {kPerp4, {{0, 0}, {40, 0}, {20, -5}, {20, 5}}, {}, 2},
      // three-point form: the foot beyond the base, then the base copied through P3
      {kPerp3, {{0, 0}, {10, 0}, {20, 7}, {20, 0}}, {"line 20,0 10,0", "line 20,7 25,7", "line 20,7 15,7"}, 5},
  };
  for (const C& c : cases) {
    Line2 l(LayerState(), c.form, c.pts[0]);
    std::copy(c.pts.begin(), c.pts.end(), l.p_);
    l.count_ = 4, l.aux_ = 1, l.label_type_ = 0;
    dc.calls.clear();
    l.Draw(dc);
    for (const auto& line : c.lines) EXPECT_TRUE(dc.Has(line)) << line;
    EXPECT_EQ(size_t(std::count_if(dc.calls.begin(), dc.calls.end(), [](auto& s) { return s.rfind("line", 0) == 0; })),
              c.line_count);
    l.aux_ = 0;
    dc.calls.clear();
    l.Draw(dc);
    EXPECT_FALSE(dc.Has("line 20,7 25,7"));
  }
  Line2 pairs(LayerState(), kTwoParallels, {0, 0});
  Pt q[] = {{0, 0}, {100, 0}, {0, 10}, {100, 10}, {0, 50}, {100, 50}, {0, 60}, {100, 60}};
  std::copy(q, q + 8, pairs.p_);
  pairs.count_ = 8, pairs.aux_ = 1, pairs.label_type_ = 0;
  pairs.Draw(dc);
  EXPECT_TRUE(dc.Has("line 0,5 100,5"));   // middle lines of both pairs
  EXPECT_TRUE(dc.Has("line 0,55 100,55"));
}

TEST_F(DrawTest, DistanceLineWithExtensionsSlidesAlongTheReference) {
  auto* l = new Line2(LayerState(), kParallelForm, {10, 10});
  Pt q[] = {{10, 10}, {10, 50}, {40, 10}, {40, 20}};
  std::copy(q, q + 4, l->p_);
  l->count_ = 4, l->aux_ = 1, l->label_type_ = 4;
  layer->AddShape(l);
  struct C {
    Pt slide;
    std::vector<std::string> lines;
  } cases[] = {
      {{0, 0}, {"line 10,30 40,30", "line 40,20 40,30"}},
      {{0, 40}, {"line 10,70 40,70", "line 40,20 40,70", "line 10,50 10,70"}},
  };
  for (const C& c : cases) {
    l->MoveLabel(c.slide.x, c.slide.y, 1);
    dc.calls.clear();
    l->DrawLabel(dc, false);
    for (const auto& line : c.lines) EXPECT_TRUE(dc.Has(line)) << line;
  }
  int32_t part = 0;
  EXPECT_TRUE(l->HitTestLabel({25, 70}, part));   // on the distance line
  EXPECT_EQ(part, 1);
  EXPECT_FALSE(l->HitTestLabel({25, 90}, part));
}

// A bar of 100 px with its text in its own font: the box behind covers bar and text, drawn first;
// the text is drawn before the bar; a click on the text or on a tick end selects the bar.
TEST_F(DrawTest, ScalebarTextHasItsOwnFontAndTheBoxCoversIt) {
  auto* bar = new Scalebar(LayerState(), Pt{200, 300}, 0, 100);
  bar->pen_.width = 4;
  bar->flags_ = 4;   // bold, with background
  bar->font_size_ = 24;
  layer->AddShape(bar);
  bar->Draw(dc);
  ASSERT_EQ(dc.fonts.size(), 1u);
  EXPECT_EQ(dc.fonts[0].height, -32);   // 24 points at 96 dots per inch
  EXPECT_EQ(dc.fonts[0].weight, 700);
  // text "100px" 5 x 16 wide, 32 high, its bottom at y - w = 296
  const int h = LayerState().settings.handle_half;
  const std::string box = "rect " + std::to_string(std::min(150 - 2 - h, 160 - h)) + "," + std::to_string(264) + "-" +
                          std::to_string(std::max(250 + 2 + h, 240 + h)) + "," + std::to_string(304 + h);
  ASSERT_GE(dc.calls.size(), 4u);
  EXPECT_EQ(dc.calls[2], box);
  EXPECT_EQ(dc.calls[3], "text 100px 160,264-240,296 9");
  EXPECT_EQ(dc.calls.back().rfind("line", 0), 0u);
  EXPECT_EQ(bar->box_w_, 80);
  EXPECT_EQ(bar->box_h_, 32);
  EXPECT_TRUE(bar->HitTest({200, 270}));   // the text
  EXPECT_TRUE(bar->HitTest({150, 303}));   // the left tick's end
  EXPECT_TRUE(bar->HitTest({251, 297}));   // the right tick
  EXPECT_FALSE(bar->HitTest({200, 240}));
  EXPECT_FALSE(bar->IsInsideRect({140, 280, 260, 320}));   // the text pokes out above
  EXPECT_TRUE(bar->IsInsideRect({100, 250, 300, 320}));
  // a larger font makes a taller text; transparent, nothing is filled and the text still hits
  bar->font_size_ = 48;
  bar->flags_ = 1 | 2;
  dc.calls.clear();
  bar->Draw(dc);
  EXPECT_EQ(dc.fonts.back().height, -64);
  EXPECT_EQ(dc.fonts.back().weight, 400);
  EXPECT_FALSE(dc.Has("rect"));
  EXPECT_EQ(bar->box_h_, 64);
  EXPECT_TRUE(bar->HitTest({200, 240}));
}

}   // namespace
}   // namespace zv::layers
