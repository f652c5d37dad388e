/*
 * Computes the integer and floating-point geometry used to build, measure and hit-test shapes,
 * without shared state. Screen y grows downwards, which decides the signs in the angle code.
 * Integer overloads mostly widen their points to double and pass them to the floating-point
 * versions. Degenerate input such as coinciding points is caught before the division it would
 * break.
 */
#include "app/layers/core/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zv::layers {

Rc Rc::Normalized() const {
  return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

int32_t MulDiv(int32_t v, int32_t num, int32_t den) {
  if (den == 0) return -1;
  int64_t p = int64_t(v) * num;
  int64_t d = den;
  if (d < 0) p = -p, d = -d;
  // Half the divisor is added to the magnitude, so both signs round away from zero: -5 * 1 / 2
  // becomes -((5 + 1) / 2) = -3.
  int64_t q = p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d);
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return int32_t(q);
}

int32_t RoundCoord(double v) {
  double r = std::round(v);
  if (r != r) return 0;
  // Converting a double outside the int32_t range is undefined, so both ends saturate first.
  if (!(r >= INT32_MIN)) return INT32_MIN;
  if (!(r <= INT32_MAX)) return INT32_MAX;
  return int32_t(r);
}

int32_t TruncCoord(double v) {
  // The negated comparison also catches NaN, which is then told apart by being unequal to itself.
  if (!(v > INT32_MIN)) return v != v ? 0 : INT32_MIN;
  if (!(v < INT32_MAX)) return INT32_MAX;
  return int32_t(v);
}

double Distance(Pt a, Pt b) {
  double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
  return std::sqrt(dx * dx + dy * dy);
}
double Distance(PtD a, PtD b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

bool FitCircle(Pt p1, Pt p2, Pt p3, CircleFit& out) {
  using I = __int128;
  I x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y, x3 = p3.x, y3 = p3.y;
  // Twice the signed area of the triangle, which is zero exactly when the points are collinear or
  // two coincide.
  I d = (x3 - x1) * (y2 - y1) - (x2 - x1) * (y3 - y1);
  if (d == 0) return false;
  // Subtracting the circle equation of p1 from those of p2 and p3 cancels the radius and leaves
  // two linear equations for the centre. For (0,0), (2,0), (0,2): d = -4, a = b = 4, nx = -8, ny =
  // 8, so the centre is (1,1).
  I a = x2 * x2 + y2 * y2 - x1 * x1 - y1 * y1;
  I b = x3 * x3 + y3 * y3 - x1 * x1 - y1 * y1;
  I nx = b * (y2 - y1) - a * (y3 - y1);
  I ny = b * (x2 - x1) - a * (x3 - x1);
  double dd = double(d);
  out.center.x = double(nx) / (2 * dd);
  out.center.y = double(ny) / (-2 * dd);
  out.radius = std::hypot(double(p1.x) - out.center.x, double(p1.y) - out.center.y);
  return true;
}

ArcSweep ComputeArcSweep(PtD c, Pt p1, Pt p2, Pt p3) {
  double a1 = std::atan2(p1.y - c.y, p1.x - c.x);
  double a2 = std::atan2(p2.y - c.y, p2.x - c.x);
  double a3 = std::atan2(p3.y - c.y, p3.x - c.x);
  // If p2's angle lies between the other two, the arc runs from the smaller to the larger;
  // otherwise it crosses the jump of atan2 at pi and starts at the larger. Angles 3, 3.1 and -3
  // for p1, p2 and p3 start at p1 and sweep 2 pi - 6, about 0.28.
  bool between = a2 > std::min(a1, a3) && a2 < std::max(a1, a3);
  ArcSweep s;
  s.p1_is_start = (between && a1 < a3) || (!between && a1 >= a3);
  double as = s.p1_is_start ? a1 : a3, ae = s.p1_is_start ? a3 : a1;
  s.start_angle = as;
  s.sweep = as <= ae ? ae - as : kTwoPi - as + ae;
  return s;
}

double LineDirection(PtD p1, PtD p2) {
  if (p1.x == p2.x) return kPi / 2;
  if (p1.y == p2.y) return 0;
  double a = std::atan2(p1.y - p2.y, p1.x - p2.x);
  // Folds both directions of a line into one angle and undoes the downward y: from (0,0) to
  // (10,-10) atan2 gives 3 pi / 4, hence pi / 4, and the reversed line gives -pi / 4, hence pi / 4
  // again.
  return a > 0 ? kPi - a : -a;
}
double LineDirection(Pt p1, Pt p2) {
  return LineDirection(PtD{double(p1.x), double(p1.y)}, PtD{double(p2.x), double(p2.y)});
}

double LineAngle(PtD p1, PtD p2, PtD q1, PtD q2) {
  bool v1 = std::fabs(p2.x - p1.x) < kFltEpsilon, v2 = std::fabs(q2.x - q1.x) < kFltEpsilon;
  // A vertical line has no finite slope, so its angle comes from the other line's inclination.
  if (v1 || v2) {
    if (v1 && v2) return 0;
    double c = v1 ? std::atan2(q2.y - q1.y, q2.x - q1.x) : std::atan2(p2.y - p1.y, p2.x - p1.x);
    return std::fabs(kPi / 2 - std::fabs(c));
  }
  double m1 = (p2.y - p1.y) / (p2.x - p1.x), m2 = (q2.y - q1.y) / (q2.x - q1.x);
  // Slopes whose product is -1 are perpendicular and would make the divisor below zero.
  if (std::fabs(m1 * m2 + 1) < kFltEpsilon) return kPi / 2;
  return std::atan(std::fabs((m2 - m1) / (m1 * m2 + 1)));
}

bool LineIntersection(PtD& out, PtD p1, PtD p2, PtD q1, PtD q2) {
  PtD dp{p2.x - p1.x, p2.y - p1.y}, dq{q2.x - q1.x, q2.y - q1.y};
  double det = (q1.y - q2.y) * dp.x - dq.x * (p1.y - p2.y);
  // The determinant is the cross product of the two directions and vanishes for parallel lines;
  // out is left untouched then.
  if (std::fabs(det) <= kDblEpsilon) return false;
  double g = (p2.y - p1.y) * p1.x - dp.x * p1.y;
  double h = (q2.y - q1.y) * q1.x - dq.x * q1.y;
  double x = (g * dq.x - h * dp.x) / det;
  double y = (h * (p1.y - p2.y) - g * (q1.y - q2.y)) / det;
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  out = {x, y};
  return true;
}

bool IsBetween(PtD p, PtD a, PtD b) {
  // Compares one coordinate, x unless both ends share it, so the point must already lie on the
  // line for the answer to mean anything.
  if (std::fabs(a.x - b.x) >= kDblEpsilon) return (p.x - a.x >= 0) == (b.x - p.x >= 0);
  return (p.y - a.y >= 0) == (b.y - p.y >= 0);
}

double PointLineDistance(PtD p, PtD a, PtD b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double len = std::hypot(dx, dy);
  if (len == 0) return Distance(p, a);
  return std::fabs(dx * (a.y - p.y) - dy * (a.x - p.x)) / len;
}

PtD PerpendicularFoot(PtD p, PtD a, PtD b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double l2 = dx * dx + dy * dy;
  if (l2 == 0) return a;
  // t is the position along a to b and is not clamped, so the foot may lie beyond either end.
  double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2;
  return {a.x + t * dx, a.y + t * dy};
}

bool ClampRectOffset(int32_t& dx, int32_t& dy, const Rc& r, const Rc& bounds) {
  // A non-empty r that already sticks out of bounds widens the limits, so it may stay where it is
  // instead of being pulled back.
  Rc u = bounds;
  if (!r.IsEmpty()) {
    u.left = std::min(u.left, r.left), u.top = std::min(u.top, r.top);
    u.right = std::max(u.right, r.right), u.bottom = std::max(u.bottom, r.bottom);
  }
  auto clamp = [](int32_t& d, int64_t lo, int64_t hi) {
    if (d < lo)
      d = int32_t(lo);
    else if (d > hi)
      d = int32_t(hi);
  };
  // Both edges are held to both limits because r may have its corners swapped, and 64 bits keep
  // the differences from overflowing. With r from 10 to 30 in 0 to 100, dx is held to -10..70.
  clamp(dx, std::max<int64_t>(int64_t(u.left) - r.left, int64_t(u.left) - r.right),
        std::min<int64_t>(int64_t(u.right) - r.left, int64_t(u.right) - r.right));
  clamp(dy, std::max<int64_t>(int64_t(u.top) - r.top, int64_t(u.top) - r.bottom),
        std::min<int64_t>(int64_t(u.bottom) - r.top, int64_t(u.bottom) - r.bottom));
  return dx != 0 || dy != 0;
}

namespace {
// the widened box on one axis: lo..hi inflated by w, at least t wide
void Widen(double& lo, double& hi, double t, int32_t w) {
  if (lo > hi) std::swap(lo, hi);
  lo -= w, hi += w;
  // An axis-parallel segment would leave almost nothing to hit. With lo = hi = 5, w = 1 and t = 6,
  // the range 4..6 grows by 2 on both sides to 2..8.
  if (hi - lo < t) {
    double grow = (t - (hi - lo)) / 2;
    lo -= grow, hi += grow;
  }
}
}   // namespace

bool NearSegmentBoxF(PtD p1, PtD p2, PtD pt, double t, int32_t w) {
  double x0 = p1.x, x1 = p2.x, y0 = p1.y, y1 = p2.y;
  Widen(x0, x1, t, w);
  Widen(y0, y1, t, w);
  return pt.x >= x0 && pt.x <= x1 && pt.y >= y0 && pt.y <= y1;
}
bool NearSegmentBox(Pt p1, Pt p2, Pt pt, double t, int32_t w) {
  return NearSegmentBoxF({double(p1.x), double(p1.y)}, {double(p2.x), double(p2.y)}, {double(pt.x), double(pt.y)}, t,
                         w);
}

bool NearLineF(PtD p1, PtD p2, PtD pt, double t, int32_t w) {
  double a = p2.x - p1.x, b = p1.y - p2.y;
  double n = a * a + b * b;
  if (n == 0) return false;
  double s = a * (pt.y - p1.y) + b * (pt.x - p1.x);
  // s is the cross product of the line's direction and the offset of the point, so s * s / n is
  // the squared distance and no root is needed. The line counts as infinite; its ends are not
  // looked at.
  double d2 = s * s / n;
  return std::max(t * t, double(w) * w) >= d2;
}
bool NearLine(Pt p1, Pt p2, Pt pt, double t, int32_t w) {
  return NearLineF({double(p1.x), double(p1.y)}, {double(p2.x), double(p2.y)}, {double(pt.x), double(pt.y)}, t, w);
}

bool NearEllipseOutline(const Rc& rect, Pt pt, double e) {
  Rc r = rect.Normalized();
  double cx = (double(r.left) + r.right) / 2, cy = (double(r.top) + r.bottom) / 2;
  double a = (double(r.right) - r.left) / 2, b = (double(r.bottom) - r.top) / 2;
  double dx = pt.x - cx, dy = pt.y - cy;
  double ao = a + e, bo = b + e;
  if (ao <= 0 || bo <= 0 || (dx * dx) / (ao * ao) + (dy * dy) / (bo * bo) > 1) return false;
  double ai = a - e, bi = b - e;
  // A box thinner than the tolerance has no inner ellipse, so whatever lies within the outer one
  // is a hit.
  if (ai < 0 || bi < 0) return true;
  if (ai == 0 || bi == 0) return true;   // a degenerate inner ellipse has no strict inside
  return (dx * dx) / (ai * ai) + (dy * dy) / (bi * bi) >= 1;
}

bool PointInPolygon(const Pt* pts, int n, PtD p) {
  bool in = false;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    double xi = pts[i].x, yi = pts[i].y, xj = pts[j].x, yj = pts[j].y;
    // The strict comparison on both ends counts a vertex shared by two edges once and skips
    // horizontal edges, so yj - yi is not zero in the division.
    if ((yi > p.y) != (yj > p.y) && p.x < (xj - xi) * (p.y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

}   // namespace zv::layers
