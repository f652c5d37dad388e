// Plain geometry of the measurement shapes: integer image points and rectangles, the three-point
// circle fit, arc sweeps, line directions, angles and intersections, and the hit-test helpers.
#pragma once

#include <cstdint>

namespace zv::layers {

struct Pt {
  int32_t x = 0, y = 0;
  friend bool operator==(const Pt&, const Pt&) = default;
};
struct PtD {
  double x = 0, y = 0;
  friend bool operator==(const PtD&, const PtD&) = default;
};
// left, top is the first corner and right, bottom the second; not necessarily normalised
struct Rc {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Rc&, const Rc&) = default;
  bool IsEmpty() const { return right <= left || bottom <= top; }
  Rc Normalized() const;
  bool Contains(Pt p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
};

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDblEpsilon = 2.220446049250313e-16;
constexpr double kFltEpsilon = 1.1920928955078125e-7;

// view = v * num / den rounded like the system's MulDiv (half away from zero); den 0 gives -1
int32_t MulDiv(int32_t v, int32_t num, int32_t den);
// round half away from zero, so that negative coordinates move the same as positive ones
int32_t RoundCoord(double v);
// truncation toward zero, saturated to the int32 range (0 for NaN)
int32_t TruncCoord(double v);

double Distance(Pt a, Pt b);
double Distance(PtD a, PtD b);

struct CircleFit {
  PtD center;
  double radius = 0;
};
// Circle through three integer points, computed with exact 128-bit integers; false when the points
// are collinear or two coincide.
bool FitCircle(Pt p1, Pt p2, Pt p3, CircleFit& out);

struct ArcSweep {
  bool p1_is_start = true;   // the arc starts at P1 (else at P3)
  double start_angle = 0, sweep = 0;
};
// The clockwise-on-screen arc from one end through p2 to the other, around the centre.
ArcSweep ComputeArcSweep(PtD center, Pt p1, Pt p2, Pt p3);

// Inclination of the line p1 p2 in 0 <= angle < pi, counter-clockwise as the user sees it.
double LineDirection(Pt p1, Pt p2);
double LineDirection(PtD p1, PtD p2);
// Acute angle between two lines, 0..pi/2.
double LineAngle(PtD p1, PtD p2, PtD q1, PtD q2);
// Intersection of the infinite lines; false when parallel or not finite.
bool LineIntersection(PtD& out, PtD p1, PtD p2, PtD q1, PtD q2);
bool IsBetween(PtD point, PtD a, PtD b);
// Distance of a point from the infinite line through a and b (the distance to a when a equals b).
double PointLineDistance(PtD point, PtD a, PtD b);
// Foot of the perpendicular from point onto the line a b (a when a equals b).
PtD PerpendicularFoot(PtD point, PtD a, PtD b);

// Limits (dx, dy) so that r moved by it stays within the union of r and bounds. True when what is
// left is not (0, 0).
bool ClampRectOffset(int32_t& dx, int32_t& dy, const Rc& r, const Rc& bounds);

// Hit helpers in image pixels; t is the tolerance already divided by the zoom, w the pen half width.
bool NearSegmentBox(Pt p1, Pt p2, Pt point, double t, int32_t w);
bool NearSegmentBoxF(PtD p1, PtD p2, PtD point, double t, int32_t w);
bool NearLine(Pt p1, Pt p2, Pt point, double t, int32_t w);
bool NearLineF(PtD p1, PtD p2, PtD point, double t, int32_t w);
bool NearEllipseOutline(const Rc& rect, Pt point, double e);
// Even-odd test of a point in a polygon (the filled polygon hit test).
bool PointInPolygon(const Pt* pts, int n, PtD point);

}   // namespace zv::layers
