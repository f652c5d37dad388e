// Whole-pixel maps: turns and mirrors compose and undo exactly, and shapes carried through them keep
// their image points and their measured lengths.
#include "app/layers/core/pixel_map.h"

#include <cmath>

#include "app/layers/core/shapes.h"
#include "app/layers/core/tests/test_support.h"

namespace zv::layers {
namespace {

TEST(PixelMap, TurnsMirrorsAndCropsComposeAndInvertExactly) {
  const int w = 7, h = 4;
  // Corner pixels of a 7 x 4 picture after one clockwise quarter turn (the picture becomes 4 x 7).
  const PixelMap q = PixelMap::Turn(1, w, h);
  EXPECT_EQ(q.Apply({0, 0}), (Pt{3, 0}));   // top-left goes to top-right
  EXPECT_EQ(q.Apply({6, 0}), (Pt{3, 6}));   // top-right to bottom-right
  EXPECT_EQ(q.Apply({0, 3}), (Pt{0, 0}));   // bottom-left to top-left
  EXPECT_EQ(Compose(PixelMap::Turn(1, h, w), q), PixelMap::Turn(2, w, h));
  EXPECT_EQ(Compose(PixelMap::Turn(3, h, w), q), PixelMap{});
  EXPECT_EQ(Compose(PixelMap::MirrorX(w), PixelMap::MirrorX(w)), PixelMap{});
  // Any chain of crops, turns and mirrors undoes to the identity, point by point.
  const PixelMap chain =
      Compose(PixelMap::MirrorY(6), Compose(PixelMap::Turn(3, 5, 6), Compose(PixelMap::Translate(2, 1), q)));
  const PixelMap back = Inverse(chain);
  EXPECT_TRUE(Compose(back, chain).IsIdentity());
  EXPECT_TRUE(Compose(chain, back).IsIdentity());
  for (Pt p : {Pt{0, 0}, Pt{6, 3}, Pt{2, 1}, Pt{-5, 9}}) EXPECT_EQ(back.Apply(chain.Apply(p)), p);
}

class PixelMapShapes : public OneLayerTest {};

TEST_F(PixelMapShapes, ShapesFollowATurnAndComeBackUnchanged) {
  set.SetResolution(10000);
  auto* line = Add(new Rect(LayerState(), kSubLine, {20, 30, 120, 30}));
  auto* vline = Add(new Rect(LayerState(), kSubVLine, {50, 10, 50, 90}));
  auto* box = Add(new Rect(LayerState(), kSubRect, {10, 20, 60, 40}));
  auto* point = Add(new Point(LayerState(), Pt{5, 8}));
  auto* poly = Add(new Poly(LayerState(), kPoly));
  poly->pts_ = {{1, 1}, {40, 1}, {40, 30}};
  double length = 0, poly_area = 0;
  ASSERT_TRUE(line->GetDistance(length) || line->GetPerimeter(length));
  ASSERT_TRUE(poly->GetArea(poly_area));
  int events = 0;
  set.notify = [&](int32_t e, const void*) { events += e == kEventShiftAll; };

  const PixelMap turn = PixelMap::Turn(1, 200, 100);   // 200 x 100 becomes 100 x 200
  MapAllShapes(set, turn);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(line->rect_, (Rc{69, 20, 69, 120}));   // start and end kept, now vertical
  EXPECT_EQ(vline->subtype_, kSubHLine);
  EXPECT_EQ(box->rect_, (Rc{59, 10, 79, 60}));   // normalised, width and height swapped
  EXPECT_EQ(point->rect_, (Rc{91, 5, 91, 5}));
  EXPECT_EQ(poly->pts_[1], (Pt{98, 40}));
  double turned = 0, turned_area = 0;
  ASSERT_TRUE(line->GetDistance(turned) || line->GetPerimeter(turned));
  ASSERT_TRUE(poly->GetArea(turned_area));
  EXPECT_DOUBLE_EQ(turned, length);
  EXPECT_DOUBLE_EQ(turned_area, poly_area);

  MapAllShapes(set, Inverse(turn));
  EXPECT_EQ(line->rect_, (Rc{20, 30, 120, 30}));
  EXPECT_EQ(vline->subtype_, kSubVLine);
  EXPECT_EQ(vline->rect_, (Rc{50, 10, 50, 90}));
  EXPECT_EQ(box->rect_, (Rc{10, 20, 60, 40}));
  EXPECT_EQ(point->rect_, (Rc{5, 8, 5, 8}));
  EXPECT_EQ(poly->pts_[2], (Pt{40, 30}));
  // The identity reports nothing.
  MapAllShapes(set, PixelMap{});
  EXPECT_EQ(events, 2);
}

}   // namespace
}   // namespace zv::layers
