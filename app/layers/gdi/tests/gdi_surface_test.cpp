// Every shape kind drawn through GDI into a 32-bit memory bitmap, checked pixel by pixel where the
// shape must and must not paint.
#include "app/layers/gdi/gdi_surface.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/units.h"
#include "tests/support/win_gtest.h"

namespace zv::layers {
namespace {

// Width and height of the bitmap. At does not check its arguments, so points given to InkNear and
// BlankAround must lie between 1 and 238, as both read one pixel further on each side.
constexpr int kSize = 240;
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;   // COLORREF
constexpr uint32_t kWhitePixel = 0xFFFFFF;

// COLORREF 0x00BBGGRR as a 32-bit DIB pixel 0x00RRGGBB
uint32_t Pixel(uint32_t colorref) {
  // Swaps the outer bytes and keeps the green one: kRed, 0x0000FF, becomes 0xFF0000.
  return ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}

// Gives each test a reset layer state, a memory context with a bitmap whose pixels can be read
// directly, a font, and a layer set with one layer. Tests draw, flush, and then look at bits_.
class GdiSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes first, as it would undo the setting and might undo the units prepared after
    // it.
    ResetLayerState();
    LayerState().settings.label_name = 0;
    BuildSystemUnits(nullptr, 0);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = kSize;
    bi.bmiHeader.biHeight = -kSize;   // top-down rows
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    dc_ = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc_, nullptr);
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap_, nullptr);
    bits_ = static_cast<uint32_t*>(bits);
    old_bitmap_ = SelectObject(dc_, bitmap_);
    SetBkMode(dc_, TRANSPARENT);
    font_ = CreateFontW(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    set_.image_rect_ = {0, 0, 1000, 1000};
    layer_ = set_.AddLayer(u"a");
  }
  void TearDown() override {
    // The bitmap has to leave the context before it can be deleted.
    SelectObject(dc_, old_bitmap_);
    DeleteObject(bitmap_);
    DeleteObject(font_);
    DeleteDC(dc_);
  }
  void Clear() {
    // GDI may hold drawing calls back in a batch. Without the flush a pending call could still
    // paint after the memory has been cleared.
    GdiFlush();
    std::fill(bits_, bits_ + kSize * kSize, kWhitePixel);
  }
  // The plain index works because the rows run from the top and 32-bit pixels need no padding at
  // the row ends. The unused top byte is masked off before comparing.
  uint32_t At(int x, int y) const { return bits_[y * kSize + x] & 0xFFFFFF; }
  // some pixel of the colour within one pixel of (x, y): GDI may place an outline a pixel aside
  bool InkNear(Pt p, uint32_t colorref) const {
    for (int y = p.y - 1; y <= p.y + 1; ++y)
      for (int x = p.x - 1; x <= p.x + 1; ++x)
        if (At(x, y) == Pixel(colorref)) return true;
    return false;
  }
  // Stricter than a single pixel: the whole 3 by 3 block must be white, so a blank point has to
  // keep clear of any outline by more than one pixel.
  bool BlankAround(Pt p) const {
    for (int y = p.y - 1; y <= p.y + 1; ++y)
      for (int x = p.x - 1; x <= p.x + 1; ++x)
        if (At(x, y) != kWhitePixel) return false;
    return true;
  }
  // The right and bottom edges are excluded. White reads the same in both byte orders, so 0xFFFFFF
  // can be passed to count untouched pixels.
  int Count(const Rc& r, uint32_t colorref) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += At(x, y) == Pixel(colorref);
    return n;
  }
  // Draws only the given shape, however many the layer holds. The flush at the end completes the
  // drawing before the pixels are read.
  void Render(Shape* s) {
    Clear();
    GdiSurface surface(dc_, font_);
    s->Draw(surface);
    GdiFlush();
  }

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  HFONT font_ = nullptr;
  uint32_t* bits_ = nullptr;
  CLayerSet set_{LayerState()};
  CLayer* layer_ = nullptr;
};

// Leaves a red outline with no fill and no label. It clears the fill flag, so the cases that want
// a fill set it after this call.
void Style(Shape* s, int32_t width = 1) {
  s->pen_ = LogPen{0, width, 0, kRed};
  s->brush_flag_ = 0;
  s->label_type_ = 0;
}

// Each case lists points that must be red, green or white. Red points tolerate a shift of one
// pixel, green ones are compared exactly and so lie well inside the fill, and white ones need a
// blank surrounding.
TEST_F(GdiSurfaceTest, EveryShapeKindPaintsItsOutlineAndNothingElse) {
  struct Case {
    const char* name;
    std::function<Shape*()> make;
    std::vector<Pt> red, green, blank;
  } cases[] = {
      {"point",
       [] {
         auto* p = new Point(LayerState(), Pt{50, 50});
         Style(p);
         // The arms reach 5 pixels from (50, 50), so the points 3 pixels out are inked, while the
         // diagonal ones 6 pixels out stay white.
         p->half_ = 5;
         return p;
       },
       {{50, 47}, {47, 50}, {53, 50}},
       {},
       {{44, 44}, {56, 56}, {50, 60}}},
      {"rectangle",
       [] {
         // The right and bottom edges are exclusive in GDI, hence the points at 79 and 59 for a
         // rectangle ending at 80 and 60.
         auto* r = new Rect(LayerState(), kSubRect, {20, 20, 80, 60});
         Style(r);
         return r;
       },
       {{20, 40}, {50, 20}, {79, 40}, {50, 59}},
       {},
       {{50, 40}, {100, 40}}},
      {"filled ellipse",
       [] {
         // The same box as the rectangle case. The blank points near its corners tell the curve
         // from a rectangle.
         auto* r = new Rect(LayerState(), kSubEllipse, {20, 20, 80, 60});
         Style(r);
         r->brush_flag_ = 1, r->brush_ = LogBrush{0, kGreen, 0};
         return r;
       },
       {{50, 20}, {20, 40}},
       {{50, 40}},
       {{22, 22}, {78, 58}}},
      {"line",
       [] {
         auto* r = new Rect(LayerState(), kSubLine, {10, 100, 110, 100});
         Style(r);
         return r;
       },
       {{20, 100}, {100, 100}},
       {},
       {{60, 104}, {60, 96}, {120, 100}}},
      {"filled circle with its diameter",
       [] {
         auto* c = new Circle(LayerState(), kCenterRadius, {120, 120});
         // The second point lies 20 pixels below the centre, so the circle spans 100 to 140. The
         // red point (120, 130) is on the drawn diameter, (110, 125) in the fill beside it.
         c->p_[1] = {120, 140};
         Style(c);
         c->brush_flag_ = 1, c->brush_ = LogBrush{0, kGreen, 0};
         return c;
       },
       {{100, 120}, {120, 100}, {120, 130}},
       {{110, 125}},
       {{150, 120}, {90, 90}}},
      {"arc through the bottom",
       [] {
         auto* c = new Circle(LayerState(), kArcForm, {160, 120});
         // The three points lie on a circle around (120, 120) with radius 40. The arc passes the
         // bottom, so the top at (120, 80) has to stay white, which fails if the arc is drawn the
         // other way round.
         c->AddCreatePoint({120, 160});
         c->AddCreatePoint({80, 120});
         Style(c);
         return c;
       },
       {{120, 159}},
       {},
       {{120, 80}, {120, 120}}},
      {"filled annulus",
       [] {
         auto* c = new Circle(LayerState(), kAnnulusForm, {120, 120});
         // The two added points set radii of 10 and 30 around (120, 120). The green points are 20
         // pixels from the centre, midway between the two outlines.
         c->AddCreatePoint({130, 120});
         c->AddCreatePoint({150, 120});
         Style(c);
         c->brush_flag_ = 1, c->brush_ = LogBrush{0, kGreen, 0};
         return c;
       },
       {{150, 120}, {130, 120}, {120, 90}},
       {{140, 120}, {120, 100}},
       {{120, 120}, {160, 160}}},   // the hole stays unpainted
      {"filled polygon",
       [] {
         auto* p = new Poly(LayerState(), kPoly, {20, 150});
         // The corners are assigned directly and not added one by one, so the bounds have to be
         // updated by hand.
         p->pts_ = {{20, 150}, {80, 150}, {50, 200}};
         p->UpdateBounds();
         Style(p);
         p->brush_flag_ = 1, p->brush_ = LogBrush{0, kGreen, 0};
         return p;
       },
       {{50, 150}, {21, 151}},
       {{50, 165}},
       {{20, 200}, {80, 200}}},
      {"parallel lines",
       [] {
         auto* l = new Line2(LayerState(), kParallelForm, {150, 20});
         // Points 0 and 1 form the line at x 150, points 2 and 3 the one at x 200. The blank point
         // at x 175 shows that the two are not joined there.
         l->p_[1] = {150, 80}, l->p_[2] = {200, 20}, l->p_[3] = {200, 80}, l->count_ = 4;
         Style(l);
         l->aux_ = 0;
         return l;
       },
       {{150, 50}, {200, 50}},
       {},
       {{175, 50}, {150, 100}}},
      {"angle",
       [] {
         auto* a = new Angle(LayerState(), {100, 50}, false);
         // The second point is the vertex: the arms run from (50, 50) to (100, 50) and to (50,
         // 100), and the red points are their midpoints.
         a->AddCreatePoint({50, 50});
         a->AddCreatePoint({50, 100});
         Style(a);
         return a;
       },
       {{75, 50}, {50, 75}},
       {},
       {{90, 90}, {30, 30}}},
      {"framed text",
       [] {
         auto* t = new Text(LayerState(), Rc{20, 20, 200, 70});
         Style(t, 1);
         // Turns on the frame in the red pen colour. The text is blue, so it cannot pass for the
         // frame.
         t->pen_flag_ = 1;
         t->color_ = kBlue;
         t->font_.height = 20;
         t->SetText(u"HHHH");
         return t;
       },
       {{20, 45}, {110, 20}, {199, 45}},
       {},
       {{110, 100}, {10, 10}}},
      {"pixel scale bar",
       [] {
         // A bar of 100 pixels centred at x 120 runs from 70 to 170; the outer red points lie just
         // inside its ends, the blank ones 30 pixels beyond them.
         auto* b = new Scalebar(LayerState(), {120, 120}, 0, 100);
         Style(b, 3);
         b->flags_ = 3;   // no background box
         b->color_ = kBlue;
         return b;
       },
       {{120, 120}, {71, 118}, {169, 122}},
       {},
       {{120, 140}, {40, 120}, {200, 120}}},
  };
  for (Case& c : cases) {
    Shape* s = c.make();
    // The shape joins the layer before it is drawn. The test does not delete it afterwards.
    layer_->AddShape(s);
    Render(s);
    for (Pt p : c.red) EXPECT_TRUE(InkNear(p, kRed)) << c.name << " at " << p.x << "," << p.y;
    for (Pt p : c.green) EXPECT_EQ(At(p.x, p.y), Pixel(kGreen)) << c.name << " at " << p.x << "," << p.y;
    for (Pt p : c.blank) EXPECT_TRUE(BlankAround(p)) << c.name << " at " << p.x << "," << p.y;
  }
}

TEST_F(GdiSurfaceTest, TextsPaintInsideTheirBoxes) {
  auto* t = new Text(LayerState(), Rc{20, 20, 200, 70});
  t->pen_flag_ = 0, t->brush_flag_ = 0, t->color_ = kBlue, t->font_.height = 20;
  t->SetText(u"HHHH");
  layer_->AddShape(t);
  Render(t);
  // The number of inked pixels depends on the font and its smoothing, so only a low bound is
  // checked here, while below the box not one blue pixel is allowed.
  EXPECT_GT(Count({22, 22, 198, 68}, kBlue), 20);
  EXPECT_EQ(Count({0, 70, kSize, kSize}, kBlue), 0);

  auto* bar = new Scalebar(LayerState(), {120, 150}, 0, 100);
  // The pen is red and the label blue, so counting blue sees the label alone and not the bar.
  bar->flags_ = 3, bar->color_ = kBlue, bar->pen_ = LogPen{0, 2, 0, kRed};
  layer_->AddShape(bar);
  Render(bar);
  EXPECT_GT(Count({70, 100, 170, 148}, kBlue), 10);   // "100px" above the bar
  EXPECT_EQ(Count({0, 152, kSize, kSize}, kBlue), 0);
}

TEST_F(GdiSurfaceTest, HandlesInvertTwiceToNothingAndPensRestore) {
  auto* r = new Rect(LayerState(), kSubRect, {40, 40, 120, 100});
  Style(r);
  layer_->AddShape(r);
  Clear();
  // Noted before the surface exists, to compare with the pen selected after it has gone.
  HGDIOBJ pen_before = GetCurrentObject(dc_, OBJ_PEN);
  {
    GdiSurface surface(dc_, font_);
    r->DrawHandles(surface);
    GdiFlush();
    // The point lies handle_half pixels left of the corner, outside the rectangle, on the edge of
    // the handle square. The rectangle itself is never drawn in this test, so only a handle can
    // change it.
    EXPECT_NE(At(40 - LayerState().settings.handle_half, 40), kWhitePixel);   // a square around the corner
    r->DrawHandles(surface);
    GdiFlush();
    // All 57600 pixels must be white again, as inverting the same outlines twice cancels out.
    EXPECT_EQ(Count({0, 0, kSize, kSize}, 0xFFFFFF), kSize * kSize);
    LogPen wide{1, 6, 0, kRed};   // dashed and wide: a geometric pen
    EXPECT_TRUE(surface.SetPen(wide));
  }
  // The surface ended with the block above, and its destructor must have selected the first pen
  // again.
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_PEN), pen_before);
  // 77 lies beyond PS_NULL, so the style is replaced by PS_SOLID. The pen belongs to the caller,
  // who deletes it below.
  HPEN odd = CreateShapePen(LogPen{77, 3, 0, kRed});   // a style from damaged data draws solid
  EXPECT_NE(odd, nullptr);
  DeleteObject(odd);
}

TEST_F(GdiSurfaceTest, LabelsOnlyWithAFont) {
  auto* p = new Point(LayerState(), Pt{100, 100});
  p->pen_ = LogPen{0, 1, 0, kRed};
  p->half_ = 5;
  p->label_type_ = 1;
  // The label takes its colour from the settings and the cross is red, so blue pixels can come
  // only from the label.
  LayerState().settings.label_color = kBlue;
  layer_->AddShape(p);
  Render(p);
  EXPECT_GT(Count({40, 60, 160, 96}, kBlue), 10);   // the coordinates centred above the cross
  Clear();
  {
    // With no label font and no text font set, the same shape draws its cross but no text.
    GdiSurface fontless(dc_, nullptr);
    p->Draw(fontless);
  }
  GdiFlush();
  EXPECT_EQ(Count({0, 0, kSize, kSize}, kBlue), 0);
}

TEST_F(GdiSurfaceTest, LayerSetDrawsVisibleLayersAndSelectedHandles) {
  auto* shown = new Rect(LayerState(), kSubRect, {20, 20, 60, 60});
  Style(shown);
  layer_->AddShape(shown);
  CLayer* hidden = set_.AddLayer(u"b");
  hidden->visible_ = 0;
  auto* line = new Rect(LayerState(), kSubLine, {100, 150, 200, 150});
  Style(line);
  hidden->AddShape(line);
  set_.SetCurrentLayer(0);
  set_.Select(shown, false, false);
  // The first case shows handles on the visible layer only, the second hides them because the
  // selection is inactive, and the third draws the hidden layer while leaving the handles out
  // although the selection is active.
  struct C {
    int32_t active;
    bool all_layers;
    bool hidden_drawn, handles_drawn;
  } cases[] = {
      {1, false, false, true},
      {0, false, false, false},
      {1, true, true, false},
  };
  int32_t h = LayerState().settings.handle_half;
  for (const C& c : cases) {
    set_.selection_->active = c.active;
    Clear();
    // An unusual colour, so the check below notices if DrawLayerSet leaves the context with
    // another one.
    SetTextColor(dc_, 0x123456);
    DrawLayerSet(dc_, set_, font_, c.all_layers);
    GdiFlush();
    EXPECT_TRUE(InkNear({40, 20}, kRed));
    // The line is the only shape on the hidden layer and runs far from the rectangle, so ink at
    // its midpoint means that layer was drawn.
    EXPECT_EQ(InkNear({150, 150}, kRed), c.hidden_drawn) << c.active << c.all_layers;
    // a handle square reaches outside the rectangle's corner
    EXPECT_EQ(At(20 - h, 20 - h) != kWhitePixel, c.handles_drawn) << c.active << c.all_layers;
    EXPECT_EQ(GetTextColor(dc_), COLORREF(0x123456));
  }
  set_.selection_.reset();   // astronomy views have no selection: nothing is drawn
  Clear();
  // Even asking for all layers paints nothing here, since the selection is checked before the
  // layers are visited.
  DrawLayerSet(dc_, set_, font_, true);
  GdiFlush();
  EXPECT_EQ(Count({0, 0, kSize, kSize}, 0xFFFFFF), kSize * kSize);
}

TEST_F(GdiSurfaceTest, LabelFontFollowsItsPointSize) {
  LayerState().settings.label_font_size = 15;
  HFONT font = CreateLabelFont(96);
  ASSERT_NE(font, nullptr);
  LOGFONTW lf{};
  ASSERT_TRUE(GetObjectW(font, sizeof(lf), &lf));
  // 15 points at 96 dots per inch are 15 * 96 / 72 = 20 pixels, negative because the height counts
  // characters and not the line cell.
  EXPECT_EQ(lf.lfHeight, -20);
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);
  DeleteObject(font);
}

}   // namespace
}   // namespace zv::layers
