/*
 * Checks the pure geometry helpers first, then the measurements, hit tests, creation steps and
 * property rows of the shapes built on them. The helper tests run small tables through one
 * function each. The shape tests build a shape from clicks through AddCreatePoint, or by writing
 * points and count_ directly, and then read it back through getters that return false when there
 * is no result. Coordinates have y growing downwards, so expected directions and slopes have the
 * opposite sign to the raw y difference. The shape tests share the layer set of their fixture and
 * the global LayerState() and Units(), so a setting such as zoom, pixel size or unit has to be
 * made before the calls that depend on it.
 */
#include "app/layers/core/geometry.h"

#include <cmath>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/tests/test_support.h"
#include "app/layers/core/value_text.h"

namespace zv::layers {
namespace {

TEST(FitCircle, Cases) {
  struct Case {
    Pt a, b, c;
    bool ok;
    double cx, cy, r;
  } cases[] = {
      {{0, 0}, {10, 0}, {0, 10}, true, 5, 5, std::sqrt(50.0)},
      {{-5, 0}, {5, 0}, {0, 5}, true, 0, 0, 5},
      {{0, 0}, {1, 1}, {2, 2}, false, 0, 0, 0},
      {{3, 3}, {3, 3}, {7, 1}, false, 0, 0, 0},
      // coordinates whose cube-sized terms overflow 64 bits
      {{-2000000000, 0}, {2000000000, 0}, {0, 2000000000}, true, 0, 0, 2e9},
  };
  for (const Case& c : cases) {
    CircleFit f;
    // Collinear or coinciding points have no circle. For those rows only the return value is
    // checked, and the loop moves on without reading f.
    ASSERT_EQ(FitCircle(c.a, c.b, c.c, f), c.ok);
    if (!c.ok) continue;
    // The tolerance grows with the radius because a double has a fixed number of significant
    // digits: for r = 2e9 it is 2, while small circles must match to 1e-9 times their radius or
    // better than 1e-9 * 10.
    EXPECT_NEAR(f.center.x, c.cx, 1e-9 * std::max(1.0, c.r));
    EXPECT_NEAR(f.center.y, c.cy, 1e-9 * std::max(1.0, c.r));
    EXPECT_NEAR(f.radius, c.r, 1e-9 * std::max(1.0, c.r));
  }
}

TEST(LineGeometry, DirectionAngleIntersection) {
  // A vertical line gives plus a quarter turn even when drawn downwards, since a line's direction
  // does not depend on which end comes first.
  EXPECT_DOUBLE_EQ(LineDirection(Pt{0, 0}, Pt{0, 5}), kPi / 2);
  EXPECT_DOUBLE_EQ(LineDirection(Pt{0, 0}, Pt{5, 0}), 0);
  EXPECT_NEAR(LineDirection(Pt{0, 0}, Pt{10, -10}), kPi / 4, 1e-12);   // up to the right as the user sees it
  EXPECT_NEAR(LineDirection(Pt{10, -10}, Pt{0, 0}), kPi / 4, 1e-12);   // either way round
  struct A {
    PtD p1, p2, q1, q2;
    double deg;
  } angles[] = {
      {{0, 0}, {10, 0}, {0, 0}, {0, 10}, 90},
      {{0, 0}, {1, 0}, {0, 0}, {1, 0}, 0},
      {{0, 0}, {0, 10}, {0, 0}, {0, 3}, 0},
      {{0, 0}, {std::cos(kPi / 6), -std::sin(kPi / 6)}, {0, 0}, {std::cos(5 * kPi / 6), -std::sin(5 * kPi / 6)}, 60},
      {{2, 0}, {2, 10}, {0, 0}, {std::cos(kPi / 6), std::sin(kPi / 6)}, 60},
  };
  // The result is the angle between two undirected lines, so it stays within 90 degrees. In the
  // fourth row the directions are 30 and 150 degrees, 120 apart, which as lines cross at 60.
  for (const A& a : angles) EXPECT_NEAR(LineAngle(a.p1, a.p2, a.q1, a.q2) * 180 / kPi, a.deg, 1e-9);
  PtD i;
  ASSERT_TRUE(LineIntersection(i, {0, 0}, {10, 10}, {0, 10}, {10, 0}));
  EXPECT_NEAR(i.x, 5, 1e-12);
  EXPECT_NEAR(i.y, 5, 1e-12);
  // Parallel lines have no crossing point, so callers must look at the return value before they
  // use i.
  EXPECT_FALSE(LineIntersection(i, {0, 0}, {10, 0}, {0, 5}, {10, 5}));
  EXPECT_TRUE(IsBetween({5, 5}, {0, 0}, {10, 10}));
  EXPECT_FALSE(IsBetween({11, 5}, {0, 0}, {10, 10}));
  EXPECT_DOUBLE_EQ(PointLineDistance({3, 4}, {0, 0}, {10, 0}), 4);
  // The line x = 2 is vertical; a distance worked out from a slope would divide by zero here.
  EXPECT_DOUBLE_EQ(PointLineDistance({5, 1}, {2, 0}, {2, 9}), 3);
}

TEST(LineGeometry, ArcSweepWrapsThroughMiddlePoint) {
  // ends just above and below the negative x axis, middle point on the positive x axis
  ArcSweep s = ComputeArcSweep({0, 0}, {-10, 1}, {10, 0}, {-10, -1});
  // Each end lies atan2(1, 10) from the negative x axis. The short way between them, about 0.2
  // rad, misses the middle point, so the sweep must be the remaining 6.08 rad.
  EXPECT_NEAR(s.sweep, kTwoPi - 2 * std::atan2(1, 10), 1e-12);
  ArcSweep q = ComputeArcSweep({0, 0}, {10, 0}, {0, 10}, {-10, 0});
  EXPECT_NEAR(q.sweep, kPi, 1e-12);
}

TEST(ClampRectOffsetTest, Cases) {
  Rc bounds{0, 0, 100, 100};
  struct C {
    Rc r;
    // dx and dy are the requested offset, ex and ey what is left of it after clamping.
    int32_t dx, dy, ex, ey;
    bool moved;
  } cases[] = {
      {{10, 10, 20, 20}, 500, -500, 80, -10, true},
      {{-5, 10, 20, 20}, -3, 0, 0, 0, false},     // sticks out on the left: no further out
      {{-5, 10, 20, 20}, 7, 0, 7, 0, true},       // but it may move back
      {{20, 20, 10, 10}, -50, 0, -10, 0, true},   // a reversed rectangle counts as empty: limited by its corners
  };
  for (const C& c : cases) {
    // ClampRectOffset changes its offsets in place, so it gets copies of the table's values. In
    // the first row the right edge at 20 may go 80 further to reach 100, and the top at 10 may go
    // up by 10. The result is false when no movement remains, as in the second row.
    int32_t dx = c.dx, dy = c.dy;
    EXPECT_EQ(ClampRectOffset(dx, dy, c.r, bounds), c.moved);
    EXPECT_EQ(dx, c.ex);
    EXPECT_EQ(dy, c.ey);
  }
}

class ShapeGeometryTest : public OneLayerTest {};

TEST_F(ShapeGeometryTest, RectangleEllipseLine) {
  struct C {
    int32_t sub;
    Rc r;
    double area, perimeter;
    bool has_area;
  } cases[] = {
      {kSubRect, {0, 0, 0, 10}, 0, 20, true},
      {kSubRect, {10, 10, 0, 5}, 50, 30, true},
      {kSubEllipse, {0, 0, 20, 20}, kPi * 100, 20 * kPi, true},
      {kSubEllipse, {0, 0, 0, 10}, 0, 20, true},
      {kSubLine, {0, 0, 30, 40}, 0, 50, false},
  };
  for (const C& c : cases) {
    Rect* r = Add(new Rect(LayerState(), c.sub, c.r));
    double a = -1, p = -1;
    // A line has no area, which GetArea reports by returning false rather than by giving 0. The
    // reversed rectangle {10, 10, 0, 5} still measures 10 x 5, and an ellipse of zero width counts
    // as a line traced there and back: 2 * 10 = 20.
    EXPECT_EQ(r->GetArea(a), c.has_area);
    if (c.has_area) {
      EXPECT_NEAR(a, c.area, 1e-9);
    }
    ASSERT_TRUE(r->GetPerimeter(p));
    EXPECT_NEAR(p, c.perimeter, 1e-9);
  }
  // Ramanujan's second approximation for a true ellipse
  Rect e(LayerState(), kSubEllipse, {0, 0, 40, 20});
  double p = 0;
  ASSERT_TRUE(e.GetPerimeter(p));
  // Half axes 20 and 10 give h = (10 / 30)^2 = 1/9, and pi * 30 * (1 + 3h / (10 + sqrt(4 - 3h))) =
  // 96.88448.
  EXPECT_NEAR(p, 96.88448216, 1e-6);
  // a line drawn the other way has the same direction
  Rect l1(LayerState(), kSubLine, {0, 0, 10, -10}), l2(LayerState(), kSubLine, {10, -10, 0, 0});
  double d1 = 0, d2 = 0;
  ASSERT_TRUE(l1.GetAngle(d1) && l2.GetAngle(d2));
  EXPECT_DOUBLE_EQ(d1, d2);
}

TEST_F(ShapeGeometryTest, HandlesStopAtTheImageEdgeExceptHeldLines) {
  Rect* line = Add(new Rect(LayerState(), kSubLine, {10, 10, 20, 20}));
  // Handle 2 is the line's second end. Each axis is limited on its own: x 5000 becomes 1000 and y
  // -30 becomes 0.
  line->MoveHandle(2, {5000, -30}, 0);
  EXPECT_EQ(line->rect_, (Rc{10, 10, 1000, 0}));
  Rect* h = Add(new Rect(LayerState(), kSubHLine, {10, 10, 20, 10}));
  // A held horizontal line may run past the edge, so x stays 2000. Its y ignores the mouse, as
  // otherwise the line would tilt.
  h->MoveHandle(2, {2000, 50}, 0);
  EXPECT_EQ(h->rect_, (Rc{10, 10, 2000, 10}));
  // With Control the whole line follows the mouse vertically: both ends go from y 10 to 50.
  h->MoveHandle(2, {30, 50}, kKeyControl);
  EXPECT_EQ(h->rect_, (Rc{10, 50, 30, 50}));
  Rect* r = Add(new Rect(LayerState(), kSubRect, {10, 10, 20, 20}));
  // Handle 8 moves the left edge alone, so the mouse's y of 15 has no effect.
  r->MoveHandle(8, {40, 15}, 0);   // left edge past the right one stays reversed
  EXPECT_EQ(r->rect_, (Rc{40, 10, 20, 20}));
  // The containment test must order the edges first, because left is 40 and right is 20 at this
  // point.
  EXPECT_TRUE(r->IsInsideRect({20, 10, 40, 20}));
}

TEST_F(ShapeGeometryTest, PointHitAndMove) {
  Point* p = Add(new Point(LayerState(), Pt{100, 100}));
  // The reach is 8 pixels inclusive at normal zoom.
  EXPECT_TRUE(p->HitTest({108, 100}));
  EXPECT_FALSE(p->HitTest({109, 100}));
  set.selection_->zoom_num = 4;
  // Enlarging the view does not shrink the reach: a point 8 image pixels away still hits, though
  // it is 32 pixels away on screen.
  EXPECT_TRUE(p->HitTest({100, 92}));
  p->MoveHandle(1, {5000, 5}, 0);
  // A point keeps both corners of its rect_ equal, also after its target was limited to the image.
  EXPECT_EQ(p->rect_, (Rc{1000, 5, 1000, 5}));
}

TEST_F(ShapeGeometryTest, CircleForms) {
  Circle* c = Add(new Circle(LayerState(), kThreePoints, {0, 0}));
  c->TrackCreate({10, 0});
  // TrackCreate previews the pending point and AddCreatePoint fixes it. The latter returns true
  // while the form needs more points and false once the last one is placed.
  EXPECT_TRUE(c->AddCreatePoint({10, 0}));
  c->TrackCreate({0, 10});
  EXPECT_FALSE(c->AddCreatePoint({0, 10}));
  PtD ctr;
  double d = 0, a = 0;
  // The angle at (0, 0) is a right angle, so the other two points span a diameter of sqrt(200) =
  // 14.14 with its middle at (5, 5).
  ASSERT_TRUE(c->GetCenter(ctr));
  EXPECT_DOUBLE_EQ(ctr.x, 5);
  EXPECT_DOUBLE_EQ(ctr.y, 5);
  ASSERT_TRUE(c->GetRadius(d));
  EXPECT_NEAR(2 * d, 14.142135623730951, 1e-12);
  ASSERT_TRUE(c->GetArea(a));
  EXPECT_NEAR(a, 157.07963267948966, 1e-9);
  std::u16string t;
  EXPECT_TRUE(FormatDiameterText(t, *c));
  EXPECT_EQ(Narrow(t), "14.14");

  Circle* col = Add(new Circle(LayerState(), kThreePoints, {0, 0}));
  col->AddCreatePoint({5, 5});
  col->AddCreatePoint({10, 10});
  // Three points on one line leave the shape complete but without a circle, so every measurement
  // based on the centre has to fail as well.
  EXPECT_FALSE(col->GetCenter(ctr));
  EXPECT_FALSE(col->GetArea(a));

  Circle* ring = Add(new Circle(LayerState(), kAnnulusForm, {0, 0}));
  ring->TrackCreate({3, 4});
  ring->AddCreatePoint({3, 4});
  ring->AddCreatePoint({0, 10});
  double r1 = 0, r2 = 0;
  // Both radii are measured from the first point: (3, 4) gives 5 and (0, 10) gives 10. The ring's
  // area is the difference, pi * (100 - 25).
  ASSERT_TRUE(ring->GetRadii(r1, r2));
  EXPECT_DOUBLE_EQ(r1, 5);
  EXPECT_DOUBLE_EQ(r2, 10);
  ASSERT_TRUE(ring->GetArea(a));
  EXPECT_NEAR(a, 75 * kPi, 1e-9);

  Circle* two = Add(new Circle(LayerState(), kTwoCirclesCR, {0, 0}));
  two->AddCreatePoint({0, 5});
  two->AddCreatePoint({30, 40});
  two->AddCreatePoint({30, 42});
  // The clicks go centre, rim, centre, rim. The distance is the one between the centres, (0, 0) to
  // (30, 40).
  ASSERT_TRUE(two->GetDistance(d));
  EXPECT_DOUBLE_EQ(d, 50);
  ASSERT_TRUE(two->GetRadii(r1, r2));
  EXPECT_DOUBLE_EQ(r2, 2);

  Circle* arc = Add(new Circle(LayerState(), kArcForm, {10, 0}));
  arc->AddCreatePoint({0, 10});
  arc->AddCreatePoint({-10, 0});
  // The first and third clicks are the arc's ends and the second lies on it. The perimeter is
  // radius times sweep, 10 * pi, without the chord.
  ASSERT_TRUE(arc->GetAngle(a));
  EXPECT_NEAR(a, kPi, 1e-12);
  ASSERT_TRUE(arc->GetPerimeter(d));
  EXPECT_NEAR(d, 10 * kPi, 1e-9);
}

TEST_F(ShapeGeometryTest, PolygonCurveAndPointLimit) {
  Poly* poly = Add(new Poly(LayerState(), kPoly, {0, 0}));
  // The loop repeats the constructor's point (0, 0). A repeated point adds neither area nor
  // length, so the expected values do not depend on it.
  for (Pt p : {Pt{0, 0}, Pt{10, 0}, Pt{10, 10}, Pt{0, 10}}) poly->AddCreatePoint(p);
  double a = 0, p = 0;
  ASSERT_TRUE(poly->GetArea(a) && poly->GetPerimeter(p));
  EXPECT_DOUBLE_EQ(a, 100);
  EXPECT_DOUBLE_EQ(p, 40);
  Poly* curve = Add(new Poly(LayerState(), kCurve2, {0, 0}));
  for (Pt q : {Pt{0, 0}, Pt{10, 0}, Pt{10, 10}, Pt{0, 10}}) curve->AddCreatePoint(q);
  ASSERT_TRUE(curve->GetPerimeter(p));
  // A curve stays open: three sides of 10, no closing side and therefore no area.
  EXPECT_DOUBLE_EQ(p, 30);
  EXPECT_FALSE(curve->GetArea(a));
  Poly* free = Add(new Poly(LayerState(), kCurve, {0, 0}));
  EXPECT_TRUE(free->AddCreatePoint({0, 0}));
  EXPECT_FALSE(free->AddCreatePoint({8, 0}));   // closer than 9 pixels
  EXPECT_TRUE(free->AddCreatePoint({9, 0}));
  Poly* big = Add(new Poly(LayerState(), kPoly, {0, 0}));
  // The modulo wraps x before it reaches 1000 and starts a second row, so neighbouring points stay
  // distinct.
  for (int i = 0; i < 1100; ++i) big->AddCreatePoint({i % 1000, i / 1000});
  EXPECT_EQ(big->pts_.size(), 1024u);   // a polygon never grows past what a record can load
  poly->brush_flag_ = 1;
  // Only a filled polygon is hit in its interior; without the fill just the outline counts,
  // including the side from the last point back to the first.
  EXPECT_TRUE(poly->HitTest({5, 5}));
  poly->brush_flag_ = 0;
  EXPECT_FALSE(poly->HitTest({5, 5}));
  EXPECT_TRUE(poly->HitTest({0, 5}));   // the closing side
}

TEST_F(ShapeGeometryTest, AnglesAndParallels) {
  struct C {
    std::vector<Pt> pts;
    bool four;
    double deg;
  } cases[] = {
      {{{10, 0}, {0, 0}, {0, 10}}, false, 90},
      {{{0, 0}, {5, 0}, {10, 0}}, false, 180},
      {{{0, 0}, {0, 0}, {5, 5}}, false, 0},
  };
  for (size_t i = 0; i < 3; ++i) {
    const C& c = cases[i];
    Angle* a = Add(new Angle(LayerState(), c.pts[0], c.four));
    for (size_t k = 1; k < c.pts.size(); ++k) a->AddCreatePoint(c.pts[k]);
    double v = 0;
    // The second point is the vertex. Unlike LineAngle, the result goes up to 180 degrees, and an
    // arm of zero length gives 0 with success instead of a failure.
    ASSERT_TRUE(a->GetAngle(v));
    EXPECT_NEAR(v * 180 / kPi, c.deg, 1e-9);
  }
  // four points with a vertical line: 60 degrees in any order
  Angle* four = Add(new Angle(LayerState(), {2, 0}, true));
  // The points bypass AddCreatePoint, so count_ must be set by hand. (866, 500) is a rounded 30
  // degree direction, off by less than 0.001 degrees, hence the wide tolerance below.
  four->p_[1] = {2, 100}, four->p_[2] = {0, 0}, four->p_[3] = {866, 500}, four->count_ = 4;
  double v = 0;
  ASSERT_TRUE(four->GetAngle(v));
  EXPECT_NEAR(v * 180 / kPi, 60, 0.01);

  Line2 par(LayerState(), kParallelForm, {10, 0});
  par.p_[1] = {10, 50}, par.p_[2] = {40, 0}, par.p_[3] = {40, 50}, par.count_ = 4;
  double d = 0;
  ASSERT_TRUE(par.GetDistance(d));
  EXPECT_DOUBLE_EQ(d, 30);
  Line2 slanted(LayerState(), kParallelForm, {0, 0});
  slanted.p_[1] = {10, 10}, slanted.p_[2] = {0, 10}, slanted.p_[3] = {10, 20}, slanted.count_ = 4;
  ASSERT_TRUE(slanted.GetDistance(d));
  // The distance is taken at right angles to the lines: 7.07, not the vertical gap of 10.
  EXPECT_NEAR(d, 10 / std::sqrt(2.0), 1e-12);
}

TEST_F(ShapeGeometryTest, Line2CreationKeepsItsConstraint) {
  struct C {
    int32_t form;
    std::vector<Pt> clicks;
    Pt last;
    int32_t count;
  } cases[] = {
      {kParallelForm, {{10, 10}, {0, 10}, {10, 25}}, {13, 23}, 4},
      {kPerp4, {{10, 0}, {5, 5}, {8, 9}}, {5, 9}, 4},
      {kPerp3, {{10, 0}, {5, 7}}, {5, 0}, 4},
  };
  // The last point is forced onto the constraint. In the first row (10, 25) is projected onto the
  // line through (0, 10) along (1, 1), giving (12.5, 22.5), rounded to (13, 23). In the second x
  // is held at 5 to stay perpendicular. In the third the foot (5, 0) is computed without a click
  // of its own, so count_ is 4 after only two clicks.
  for (const C& c : cases) {
    Line2* l = Add(new Line2(LayerState(), c.form, {0, 0}));
    for (size_t i = 0; i < c.clicks.size(); ++i) {
      l->TrackCreate(c.clicks[i]);
      EXPECT_EQ(l->AddCreatePoint(c.clicks[i]), i + 1 < c.clicks.size());
    }
    EXPECT_EQ(l->count_, c.count);
    EXPECT_EQ(l->p_[3], c.last) << c.form;
  }
  Line2* perp = Add(new Line2(LayerState(), kPerp3, {0, 0}));
  perp->AddCreatePoint({10, 0});
  perp->AddCreatePoint({5, 7});
  double len = 0;
  ASSERT_TRUE(perp->GetPerimeter(len));
  EXPECT_DOUBLE_EQ(len, 7);
  // Moving P3 must also move the foot, otherwise the length would be measured to the old one. A
  // length of 0 is still a valid result.
  perp->MoveHandle(3, {4, 0}, 0);   // P3 onto the base line: length 0
  ASSERT_TRUE(perp->GetPerimeter(len));
  EXPECT_DOUBLE_EQ(len, 0);
}

// The result and coordinate rows of the Properties pane, named row by row: "name=value" results
// and the titles of the coordinate rows, for each shape that names its points.
TEST_F(ShapeGeometryTest, ResultAndCoordinateRowsAreNamed) {
  // The stub returns each key as its own translation, so the tests can name rows by key. The point
  // name needs a real pattern because the number is formatted into it.
  LayerState().services.translate = [](const char* key) -> std::u16string {
    return std::string(key) == "ids_layerdll_pointname" ? u"Point %d" : Ascii(key);
  };
  auto results = [](const Shape& s) {
    PropertyRecord rec;
    // The request selects what GetProperties fills in: results here, coordinates in the lambda
    // below.
    rec.request = kRequestResults;
    s.GetProperties(rec);
    std::vector<std::string> out;
    for (const auto& r : rec.results) out.push_back(Narrow(r.name) + "=" + Narrow(r.value));
    return out;
  };
  auto titles = [](const Shape& s) {
    PropertyRecord rec;
    rec.request = kRequestPoints;
    s.GetProperties(rec);
    std::string out;
    for (const auto& c : rec.coordinates) out += (out.empty() ? "" : " ") + Narrow(c.name);
    return out;
  };
  auto names = [](const std::vector<std::string>& rows) {
    std::string out;
    for (const auto& r : rows) out += (out.empty() ? "" : " ") + r.substr(0, r.find('='));
    return out;
  };
  // a four-point perpendicular: the foot, the length, both slopes, the angles; no distance
  Line2* perp = Add(new Line2(LayerState(), kPerp4, {0, 0}));
  perp->p_[1] = {100, 0}, perp->p_[2] = {50, 10}, perp->p_[3] = {50, 60}, perp->count_ = 4;
  auto rows = results(*perp);
  EXPECT_EQ(names(rows), "ids_layerdll_foot ids_layerdll_sheet5 ids_layerdll_slope ids_layerdll_sheet6");
  // The foot is reported on the extended line: (50, 0) lies outside the second segment, which
  // starts at y = 10.
  EXPECT_EQ(rows[0], "ids_layerdll_foot=(50.00, 0.00)");
  // A vertical line has no finite slope, so it shows NA in its place in the list.
  EXPECT_EQ(rows[2], "ids_layerdll_slope=0.00, NA");
  EXPECT_EQ(titles(*perp), "ids_layerdll_sheet7.1 ids_layerdll_sheet8.1 ids_layerdll_sheet7.2 ids_layerdll_sheet8.2");
  // three points: the fourth is the foot
  Line2* perp3 = Add(new Line2(LayerState(), kPerp3, {0, 0}));
  perp3->p_[1] = {100, 100}, perp3->p_[2] = {0, 100}, perp3->p_[3] = {50, 50}, perp3->count_ = 4;
  rows = results(*perp3);
  EXPECT_EQ(names(rows), "ids_layerdll_sheet5 ids_layerdll_slope ids_layerdll_sheet6");
  // The base runs down to the right, which the user sees as falling: -1. The perpendicular from
  // (0, 100) to (50, 50) rises.
  EXPECT_EQ(rows[1], "ids_layerdll_slope=-1.00, 1.00");
  EXPECT_EQ(titles(*perp3), "ids_layerdll_sheet7.1 ids_layerdll_sheet8.1 ids_layerdll_sheet7.2 ids_layerdll_foot");
  // a parallel: one slope and the distance
  Line2* par = Add(new Line2(LayerState(), kParallelForm, {10, 0}));
  par->p_[1] = {10, 50}, par->p_[2] = {40, 0}, par->p_[3] = {40, 50}, par->count_ = 4;
  rows = results(*par);
  EXPECT_EQ(names(rows), "ids_layerdll_sheet5 ids_layerdll_slope ids_layerdll_sheet6 ids_layerdll_sheet9");
  // Parallel lines share one slope, so the row has a single value.
  EXPECT_EQ(rows[1], "ids_layerdll_slope=NA");
  EXPECT_EQ(rows[3], "ids_layerdll_sheet9=30.00");
  // two circles by centre and radius: each circle's rows, the distance, slope and direction
  Circle* two = Add(new Circle(LayerState(), kTwoCirclesCR, {100, 100}));
  // The second circle starts at slot 3. Slot 2 stays unused in this form, yet count_ counts the
  // placed points only, which is 4.
  two->p_[1] = {110, 100}, two->p_[3] = {200, 100}, two->p_[4] = {200, 120}, two->count_ = 4;
  rows = results(*two);
  EXPECT_EQ(names(rows),
            "ids_layerdll_center.1 ids_layerdll_center.2 ids_layerdll_sheet3.1 ids_layerdll_sheet3.2 "
            "ids_layerdll_perimeter.1 ids_layerdll_perimeter.2 ids_layerdll_sheet4.1 ids_layerdll_sheet4.2 "
            "ids_layerdll_sheet9 ids_layerdll_slope ids_layerdll_sheet6");
  EXPECT_EQ(rows[0], "ids_layerdll_center.1=(100.00, 100.00)");
  EXPECT_EQ(rows[1], "ids_layerdll_center.2=(200.00, 100.00)");
  // These rows hold diameters, twice the radii of 10 and 20.
  EXPECT_EQ(rows[2], "ids_layerdll_sheet3.1=20.00");
  EXPECT_EQ(rows[3], "ids_layerdll_sheet3.2=40.00");
  EXPECT_EQ(rows[8], "ids_layerdll_sheet9=100.00");
  EXPECT_EQ(rows[9], "ids_layerdll_slope=0.00");
  EXPECT_EQ(titles(*two), "Point 1 Point 2 Point 3 Point 4");
  // two circles by three points each, the second not placed yet: slope and direction NA, then no more
  Circle* half = Add(new Circle(LayerState(), kTwoCircles3P, {0, 0}));
  half->p_[1] = {10, 10}, half->p_[2] = {20, 0}, half->count_ = 3;
  rows = results(*half);
  // Without two rows the index size() - 2 below would wrap round to a huge number, so the test has
  // to stop here.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[rows.size() - 2], "ids_layerdll_slope=NA");
  EXPECT_EQ(rows.back(), "ids_layerdll_sheet6=NA");
  // text box: width and height; the corners named
  Text* text = Add(new Text(LayerState(), Rc{10, 20, 110, 70}));
  EXPECT_EQ(results(*text), (std::vector<std::string>{"ids_width=100", "ids_height=50"}));
  EXPECT_EQ(titles(*text), "ids_layerdll_sheet7 ids_layerdll_sheet8");
  // the points of circles, angles and scale bars
  Circle* cr = Add(new Circle(LayerState(), kCenterRadius, {50, 50}));
  cr->p_[1] = {60, 50}, cr->count_ = 2;
  EXPECT_EQ(titles(*cr), "ids_layerdll_center ids_layerdll_point");
  Circle* ring = Add(new Circle(LayerState(), kAnnulusForm, {50, 50}));
  ring->p_[1] = {60, 50}, ring->p_[2] = {70, 50}, ring->count_ = 3;
  EXPECT_EQ(titles(*ring), "ids_layerdll_center Point 1 Point 2");
  Angle* angle = Add(new Angle(LayerState(), {10, 0}, false));
  angle->AddCreatePoint({0, 0});
  angle->AddCreatePoint({0, 10});
  EXPECT_EQ(titles(*angle), "Point 1 Point 2 Point 3");
  Scalebar* bar = Add(new Scalebar(LayerState(), {40, 40}, 0, 100));
  EXPECT_EQ(titles(*bar), "ids_layerdll_sheet7");
}

TEST_F(ShapeGeometryTest, ScalebarLengthText) {
  set.pixel_size_ = 2000000;
  Units().current = 4;   // um
  Scalebar* bar = Add(new Scalebar(LayerState(), {100, 100}, 0.00005, -1));
  int32_t l = 0;
  // 0.00005 * 2000000 pixels per unit of length = 100 pixels. The -1 leaves the pixel length to be
  // derived; the bar at the end does the reverse, with 0 for the real length and 100 pixels given.
  ASSERT_TRUE(bar->PixelLength(l));
  EXPECT_EQ(l, 100);
  EXPECT_EQ(Narrow(bar->FormatBarText()), "50um");
  Units().current = 3;   // mm
  // 0.0000125 is 0.0125 mm. Trailing zeros are dropped, so the next values read 0.5 and 12 rather
  // than a fixed number of decimals.
  EXPECT_EQ(Narrow(FormatScalebarLength(0.0000125)), "0.0125");
  EXPECT_EQ(Narrow(FormatScalebarLength(0.0005)), "0.5");
  EXPECT_EQ(Narrow(FormatScalebarLength(0.0125)), "12.5");
  EXPECT_EQ(Narrow(FormatScalebarLength(0.012)), "12");
  // 0.9996 mm rounds up into a new leading digit, so the power of ten has to fit the rounded
  // value.
  EXPECT_EQ(Narrow(FormatScalebarLength(0.0009996)), "1");   // not ten times too small
  Scalebar px(LayerState(), {10, 10}, 0, 100);
  // A bar defined in pixels ignores both the unit, still mm here, and the pixel size.
  EXPECT_EQ(Narrow(px.FormatBarText()), "100px");
}

}   // namespace
}   // namespace zv::layers
