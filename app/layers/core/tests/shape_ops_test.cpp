// Finishing and editing polygons, moving one circle of a pair, moving one segment of a line pair and
// Ctrl drags of parallels.
#include <gtest/gtest.h>

#include <vector>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/tests/test_support.h"

namespace zv::layers {
namespace {

class ShapeOpsTest : public OneLayerTest {};

TEST_F(ShapeOpsTest, PolygonFinishDropsTheFollowingPoint) {
  struct C {
    std::vector<Pt> clicks;
    bool kept;
    size_t points;
  } cases[] = {
      {{{0, 0}, {10, 0}}, false, 3},   // two clicks: the tool removes the shape
      {{{0, 0}, {10, 0}, {10, 10}}, true, 3},
      {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 4},
  };
  for (const C& c : cases) {
    // as the tool drives it: each click fixes the following point and adds the next one
    Poly* p = Add(new Poly(LayerState(), kPoly, c.clicks[0]));
    p->AddCreatePoint(c.clicks[0]);
    p->AddCreatePoint({c.clicks[0].x + 1, c.clicks[0].y});
    for (size_t i = 1; i < c.clicks.size(); ++i) {
      p->TrackCreate(c.clicks[i]);
      p->AddCreatePoint({c.clicks[i].x + 1, c.clicks[i].y});
    }
    EXPECT_EQ(p->FinishCreate(), c.kept);
    EXPECT_EQ(p->pts_.size(), c.points);
    if (c.kept) {
      EXPECT_EQ(p->pts_.back(), c.clicks.back());
    }
  }
}

TEST_F(ShapeOpsTest, PolygonVertexRemoval) {
  struct C {
    int32_t index;
    size_t points;
    Pt second;
  } cases[] = {
      {0, 4, {10, 0}}, {5, 4, {10, 0}}, {2, 3, {20, 20}}, {4, 3, {10, 0}}, {1, 3, {20, 20}},
  };
  for (const C& c : cases) {
    Poly* p = Add(new Poly(LayerState(), kPoly, {0, 0}));
    p->pts_ = {{0, 0}, {10, 0}, {20, 20}, {0, 10}};
    p->UpdateBounds();
    p->RemoveVertex(c.index);
    EXPECT_EQ(p->pts_.size(), c.points) << c.index;
    EXPECT_EQ(p->pts_[1], c.second) << c.index;
    EXPECT_EQ(p->rect_, (Rc{0, 0, 20, 20}));   // the covering rectangle stays as it was
  }
  Poly* tri = Add(new Poly(LayerState(), kPoly, {0, 0}));
  tri->pts_ = {{0, 0}, {10, 0}, {0, 10}};
  tri->RemoveVertex(2);
  EXPECT_EQ(tri->pts_.size(), 3u);
}

TEST_F(ShapeOpsTest, CirclePairMovesOneCircle) {
  struct C {
    int32_t part;   // OffsetPart part, or -(handle) for a centre-handle drag to `to`
    Pt offset_or_to;
    Pt p1, p4;
  } cases[] = {
      {0, {10, 5}, {110, 105}, {200, 100}},     {1, {-300, 0}, {100, 100}, {0, 100}},   // only circle 2 is kept inside
      {2, {10, 10}, {100, 100}, {200, 100}},                                            // not a part
      {-3, {250, 150}, {100, 100}, {250, 150}},                                         // centre 2 handle
      {-1, {-50, 100}, {0, 100}, {200, 100}},   // centre 1 handle, limited by the whole shape
  };
  for (const C& c : cases) {
    Circle* two = Add(new Circle(LayerState(), kTwoCirclesCR, {100, 100}));
    two->AddCreatePoint({100, 110});
    two->AddCreatePoint({200, 100});
    two->AddCreatePoint({200, 120});
    ASSERT_EQ(two->count_, 4);
    if (c.part >= 0)
      two->OffsetPart(c.offset_or_to.x, c.offset_or_to.y, c.part);
    else
      two->MoveHandle(-c.part, c.offset_or_to, 0);
    EXPECT_EQ(two->p_[0], c.p1) << c.part;
    EXPECT_EQ(two->p_[3], c.p4) << c.part;
    // each circle keeps its radius
    EXPECT_EQ(two->p_[1].y - two->p_[0].y, 10);
    EXPECT_EQ(two->p_[4].y - two->p_[3].y, 20);
  }
  // three-point pair: the centre handle of circle 1 is handle 4 and the part hit is circle 2
  Circle* six = Add(new Circle(LayerState(), kTwoCircles3P, {0 + 100, 100}));
  for (Pt q : {Pt{120, 100}, Pt{110, 110}, Pt{300, 100}, Pt{320, 100}, Pt{310, 110}}) six->AddCreatePoint(q);
  ASSERT_EQ(six->count_, 6);
  EXPECT_EQ(six->GetHandleCursor(4), CursorId::kShapeMove);
  EXPECT_EQ(six->GetHandleCursor(8), CursorId::kShapeMove);
  EXPECT_EQ(six->GetHandleCursor(5), CursorId::kMove);
  six->MoveHandle(4, {130, 120}, 0);   // centre (110, 100) moves by (20, 20)
  EXPECT_EQ(six->p_[0], (Pt{120, 120}));
  EXPECT_EQ(six->p_[3], (Pt{300, 100}));
  EXPECT_EQ(six->HitTestPart({310, 90}), 1);
}

TEST_F(ShapeOpsTest, Line2PartsAndOffsets) {
  Line2* par = Add(new Line2(LayerState(), kParallelForm, {10, 10}));
  Pt q[] = {{10, 10}, {10, 50}, {40, 10}, {40, 50}};
  std::copy(q, q + 4, par->p_);
  par->count_ = 4;
  struct C {
    Pt at;
    int32_t part;
  } hits[] = {{{10, 30}, 0}, {{40, 30}, 1}, {{25, 30}, -1}};
  for (const C& c : hits) EXPECT_EQ(par->HitTestPart(c.at), c.part);
  par->OffsetPart(5, 0, 0);
  EXPECT_EQ(par->p_[0], (Pt{15, 10}));
  EXPECT_EQ(par->p_[2], (Pt{40, 10}));
  par->OffsetPart(-2000, 0, 1);   // limited by the moved segment only
  EXPECT_EQ(par->p_[2], (Pt{0, 10}));
  EXPECT_EQ(par->p_[0], (Pt{15, 10}));

  Line2* perp = Add(new Line2(LayerState(), kPerp3, {0, 0}));
  perp->AddCreatePoint({10, 0});
  perp->AddCreatePoint({5, 7});
  perp->OffsetPart(20, 3, 1);   // P3 moves and the foot follows
  EXPECT_EQ(perp->p_[2], (Pt{25, 10}));
  EXPECT_EQ(perp->p_[3], (Pt{25, 0}));
  EXPECT_EQ(perp->HitTestPart({25, 5}), -1);   // the perpendicular is not a part

  Line2* four = Add(new Line2(LayerState(), kTwoParallels, {0, 0}));
  Pt f[] = {{0, 0}, {100, 0}, {0, 10}, {100, 10}, {0, 50}, {100, 50}, {0, 60}, {100, 60}};
  std::copy(f, f + 8, four->p_);
  four->count_ = 8;
  four->OffsetPart(0, 5, 11);   // the second pair
  EXPECT_EQ(four->p_[4], (Pt{0, 55}));
  EXPECT_EQ(four->p_[7], (Pt{100, 65}));
  EXPECT_EQ(four->p_[3], (Pt{100, 10}));
  EXPECT_EQ(four->HitTestPart({50, 65}), 3);
}

TEST_F(ShapeOpsTest, CtrlDragsTurnTheOtherSegments) {
  struct C {
    uint32_t keys;
    Pt p1, p3;
  } cases[] = {
      {0, {10, 10}, {40, 10}},            // P1 slides along its own line: nothing changes
      {kKeyControl, {0, 10}, {31, 12}},   // P1P2 turns; P3P4 turns about P4 to stay parallel
  };
  for (const C& c : cases) {
    Line2* par = Add(new Line2(LayerState(), kParallelForm, {10, 10}));
    Pt q[] = {{10, 10}, {10, 50}, {40, 10}, {40, 50}};
    std::copy(q, q + 4, par->p_);
    par->count_ = 4;
    par->BeginDrag(1, c.keys);
    par->MoveHandle(1, {0, 10}, c.keys);
    EXPECT_EQ(par->p_[0], c.p1) << c.keys;
    EXPECT_EQ(par->p_[2], c.p3) << c.keys;
    EXPECT_EQ(par->p_[3], (Pt{40, 50}));
  }
  // a perpendicular: P3P4 turns about P3 to stay perpendicular to the dragged P1P2
  Line2* perp = Add(new Line2(LayerState(), kPerp4, {0, 0}));
  Pt r[] = {{0, 0}, {100, 0}, {50, 10}, {50, 60}};
  std::copy(r, r + 4, perp->p_);
  perp->count_ = 4;
  perp->BeginDrag(2, kKeyControl);
  perp->MoveHandle(2, {100, 100}, kKeyControl);
  EXPECT_EQ(perp->p_[1], (Pt{100, 100}));
  EXPECT_EQ(perp->p_[2], (Pt{50, 10}));
  EXPECT_EQ(perp->p_[3], (Pt{25, 35}));

  Line2* four = Add(new Line2(LayerState(), kTwoParallels, {0, 0}));
  Pt f[] = {{0, 0}, {100, 0}, {0, 10}, {100, 10}, {0, 50}, {100, 50}, {0, 60}, {100, 60}};
  std::copy(f, f + 8, four->p_);
  four->count_ = 8;
  four->BeginDrag(2, kKeyControl);
  four->MoveHandle(2, {100, 100}, kKeyControl);
  Pt expect[] = {{0, 0}, {100, 100}, {0, 10}, {50, 60}, {0, 50}, {50, 100}, {0, 60}, {50, 110}};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(four->p_[i], expect[i]) << i;
}

}   // namespace
}   // namespace zv::layers
