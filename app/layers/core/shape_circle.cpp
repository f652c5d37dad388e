// Circle forms: circle by centre and radius, by two or three points, arc, annulus and circle pairs.
#include <algorithm>
#include <cmath>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/units.h"
#include "app/layers/core/value_text.h"

namespace zv::layers {

namespace {
// Several forms share one kind: the three single-circle forms fall to the default and both pair
// forms give kTwoCircle. The result also indexes settings.kinds, so a new form needs a case here
// to get its own defaults.
int32_t FormKind(int32_t form) {
  switch (form) {
    case kArcForm: return kArc;
    case kAnnulusForm: return kAnnulus;
    case kTwoCirclesCR:
    case kTwoCircles3P: return kTwoCircle;
    default: return kCircle;
  }
}
PtD D(Pt p) {
  return {double(p.x), double(p.y)};
}
}   // namespace

Circle::Circle(LayerEnvironment& env) : Shape(env, kCircle) {}

// Both first slots start at c, so the second point can follow the pointer through TrackCreate from
// the first moment. The two-point forms do not use count_ and keep 0; the other forms start at 2,
// one fixed point plus the one being tracked.
Circle::Circle(LayerEnvironment& env, int32_t form, Pt c) : Shape(env, kCircle), form_(form) {
  p_[0] = p_[1] = c;
  count_ = form <= kTwoPoints ? 0 : 2;
  const KindDefaults& d = Env().settings.kinds[FormKind(form)];
  label_type_ = d.label;
  pen_ = d.pen;
  // An arc has no interior, so its brush flag stays 0 and the default fill of its kind is not
  // taken over.
  if (form != kArcForm) brush_flag_ = d.fill, brush_ = d.brush;
}

// Overrides the kind given to the base constructor, which is kCircle for every form, so arcs,
// annuli and pairs report their own kind.
int32_t Circle::GetKind() const {
  return FormKind(form_);
}

// The tolerance is 4 screen pixels at 96 dpi, turned into image pixels, but at least half the pen
// width. At 144 dpi and zoom 2 this is 6 / 2 = 3 image pixels.
double Circle::CircleTolerance() const {
  return std::max(MulDiv(4, Env().settings.dpi, 96) / Zoom(), double(PenHalf()));
}

// Gives centre and radius in image pixels for the forms that are one circle; annulus and pairs
// answer false. Two points are the ends of a diameter: (0,0) and (6,8) give centre (3,4) and
// radius 5. Three-point forms need all three points and a successful fit, so callers must check
// the result before using c.
bool Circle::GetCircle(CircleFit& c) const {
  switch (form_) {
    case kCenterRadius: c = {D(p_[0]), Distance(p_[0], p_[1])}; return true;
    case kTwoPoints:
      c = {{(double(p_[0].x) + p_[1].x) * 0.5, (double(p_[0].y) + p_[1].y) * 0.5}, Distance(p_[0], p_[1]) * 0.5};
      return true;
    case kThreePoints:
    case kArcForm: return count_ == 3 && FitCircle(p_[0], p_[1], p_[2], c);
    default: return false;
  }
}

// A centre and radius pair keeps this circle in p_[0] (centre) and p_[1] (rim); a three-point pair
// keeps it in p_[0] to p_[2]. It is available while the second circle is still being placed.
bool Circle::GetFirstCircle(CircleFit& c) const {
  if (form_ == kTwoCirclesCR && count_ >= 2) return c = {D(p_[0]), Distance(p_[0], p_[1])}, true;
  if (form_ == kTwoCircles3P && count_ >= 3) return FitCircle(p_[0], p_[1], p_[2], c);
  return false;
}

// The second circle starts at p_[3] in both pair forms, so a centre and radius pair leaves p_[2]
// and p_[5] unused. With count_ at 3 such a pair has its second centre but no rim point yet, hence
// the test for 4.
bool Circle::GetSecondCircle(CircleFit& c) const {
  if (form_ == kTwoCirclesCR && count_ >= 4) return c = {D(p_[3]), Distance(p_[3], p_[4])}, true;
  if (form_ == kTwoCircles3P && count_ == 6) return FitCircle(p_[3], p_[4], p_[5], c);
  return false;
}

// Arc and annulus take the default and count as complete at any count_, so code that needs their
// third point tests count_ itself.
bool Circle::IsComplete() const {
  switch (form_) {
    case kThreePoints: return count_ == 3;
    case kTwoCirclesCR: return count_ == 4;
    case kTwoCircles3P: return count_ == 6;
    default: return true;
  }
}

// Packs the placed points without gaps into out, which must hold 6, and returns how many there
// are. A centre and radius pair skips slot 2: with count_ at 3 it yields p_[0], p_[1], p_[3]. The
// clamp keeps the loop inside the slots of the form whatever count_ holds.
int Circle::DefinedPoints(Pt* out) const {
  if (form_ <= kTwoPoints) return out[0] = p_[0], out[1] = p_[1], 2;
  int n = std::clamp(count_, 0, form_ == kTwoCircles3P ? 6 : form_ == kTwoCirclesCR ? 4 : 3);
  static const int kOrder5[] = {0, 1, 3, 4};
  for (int i = 0; i < n; ++i) out[i] = p_[form_ == kTwoCirclesCR ? kOrder5[i] : i];
  return n;
}

// A form that is not finished or cannot be fitted sets the name and leaves the type as the caller
// passed it. The annulus passes the radius through p_[2], and a pair passes both centres,
// truncated to whole pixels, with the second radius.
void Circle::GetGeometry(ShapeGeometry& g) const {
  g.name = Name();
  CircleFit c, c2;
  if (form_ <= kThreePoints && GetCircle(c)) {
    g.type = 10, g.center = c.center, g.radius = c.radius;
  } else if (form_ == kArcForm && count_ == 3) {
    g.type = 11;
    std::copy(p_, p_ + 3, g.pts);
  } else if (form_ == kAnnulusForm && count_ == 3) {
    g.type = 12, g.pts[0] = p_[0], g.radius = Distance(p_[0], p_[2]);
  } else if (GetFirstCircle(c) && GetSecondCircle(c2)) {
    g.type = 13;
    g.pts[0] = {TruncCoord(c.center.x), TruncCoord(c.center.y)};
    g.pts[1] = {TruncCoord(c2.center.x), TruncCoord(c2.center.y)};
    g.radius = c2.radius;
  }
}

void Circle::Draw(DrawSurface& dc) {
  const CLayerSet* set = Set();
  // The width is scaled on a copy, so the stored pen keeps its width in image pixels: width 3 at
  // zoom 2/1 is drawn 6 wide.
  LogPen pen = pen_;
  if (set && set->selection_) pen.width = MulDiv(pen.width, set->selection_->zoom_num, set->selection_->zoom_den);
  bool filled = brush_flag_ && form_ != kArcForm;
  if (!dc.SetPen(pen) || !dc.SetBrush(filled ? &brush_ : nullptr)) return;
  double z = Zoom();
  // Bounding box of a circle in view pixels. The zoom is applied before truncation, so fractional
  // centres and radii keep their precision when zoomed in.
  auto box = [&](const CircleFit& c) {
    return Rc{TruncCoord((c.center.x - c.radius) * z), TruncCoord((c.center.y - c.radius) * z),
              TruncCoord((c.center.x + c.radius) * z), TruncCoord((c.center.y + c.radius) * z)};
  };
  auto poly = [&](const Pt* pts, int n) {
    if (n < 2) return;
    std::vector<Pt> v(pts, pts + n);
    for (auto& p : v) p = ToView(p);
    dc.Polyline(v.data(), n);
  };
  // Mirrors a rim point through the centre to get the far end of the diameter: end (14,10) with
  // centre (10,10) gives (6,10) at zoom 1.
  auto reflect = [&](Pt p, PtD c) { return Pt{TruncCoord((2 * c.x - p.x) * z), TruncCoord((2 * c.y - p.y) * z)}; };
  CircleFit c, c2;
  Pt pts[6];
  int n = DefinedPoints(pts);
  switch (form_) {
    case kCenterRadius:
    case kTwoPoints:
    case kThreePoints:
      if (GetCircle(c)) {
        dc.Ellipse(box(c));
        Pt end = form_ == kThreePoints ? p_[2] : p_[1];
        // Two-point circles already store both ends of the diameter, so the first point is used
        // directly; the other forms mirror their last point.
        Pt from = form_ == kTwoPoints ? ToView(p_[0]) : reflect(end, c.center);
        dc.Line(from, ToView(end));
      } else {
        // Without a fitted circle the placed points are joined by lines, so the shape stays
        // visible while it is drawn.
        poly(pts, n);
      }
      break;
    case kArcForm:
      if (GetCircle(c)) {
        // The order in which the points were placed does not tell which way the arc runs, so
        // ComputeArcSweep decides which outer point is handed to dc.Arc first.
        ArcSweep s = ComputeArcSweep(c.center, p_[0], p_[1], p_[2]);
        Pt a = ToView(s.p1_is_start ? p_[0] : p_[2]), b = ToView(s.p1_is_start ? p_[2] : p_[0]);
        dc.Arc(box(c), a, b);
      } else {
        poly(pts, n);
      }
      break;
    case kAnnulusForm: {
      // A radius of -1 marks a ring whose point is not placed yet; a ring of radius 0 still counts
      // as present.
      double r1 = count_ >= 2 ? Distance(p_[0], p_[1]) : -1, r2 = count_ >= 3 ? Distance(p_[0], p_[2]) : -1;
      if (r1 >= 0 && r2 >= 0 && filled) {
        // Either point may lie further out, so the fill sorts the radii instead of relying on the
        // order of placing.
        CircleFit outer{D(p_[0]), std::max(r1, r2)}, inner{D(p_[0]), std::min(r1, r2)};
        dc.FillRing(box(outer), box(inner));
      }
      // The brush must go before the outlines are drawn; otherwise the ellipses would be filled
      // and cover the hole of the ring.
      dc.SetBrush(nullptr);
      if (r2 >= 0) dc.Ellipse(box({D(p_[0]), r2}));
      if (r1 >= 0) dc.Ellipse(box({D(p_[0]), r1}));
      break;
    }
    case kTwoCirclesCR:
      if (GetFirstCircle(c)) dc.Ellipse(box(c));
      if (GetSecondCircle(c2)) {
        dc.Ellipse(box(c2));
        // Coinciding centres would give a line of no length, so it is left out.
        if (!(p_[0] == p_[3])) dc.Line(ToView(p_[0]), ToView(p_[3]));
      }
      break;
    case kTwoCircles3P: {
      // The first circle is still being placed here, and its points are shown as a line.
      if (count_ <= 2) {
        poly(pts, n);
        break;
      }
      bool one = GetFirstCircle(c), two = false;
      if (one)
        dc.Ellipse(box(c));
      else
        poly(p_, 3);
      // The two circles are handled separately: one may be fitted while the other still shows its
      // points as lines. With count_ at 4 a single point is passed, for which poly draws nothing.
      if (count_ < 6)
        poly(p_ + 3, count_ - 3);
      else if ((two = GetSecondCircle(c2)))
        dc.Ellipse(box(c2));
      else
        poly(p_ + 3, 3);
      if (one && two)
        dc.Line({TruncCoord(c.center.x * z), TruncCoord(c.center.y * z)},
                {TruncCoord(c2.center.x * z), TruncCoord(c2.center.y * z)});
      break;
    }
    default: break;
  }
  DrawLabels(dc);
}

// Gives the anchor in view pixels and returns the placement code for the label, or 0 when there is
// no anchor. label_offset_ is added in image pixels before zooming, so a moved label keeps its
// place relative to the shape at each zoom.
int32_t Circle::GetLabelAnchor(Pt& a) const {
  Pt off = label_offset_;
  CircleFit c, c2;
  double z = Zoom();
  switch (form_) {
    case kCenterRadius:
    case kArcForm: a = ToView(Pt{p_[0].x + off.x, p_[0].y + off.y}); return 6;
    case kTwoPoints: a = ToView(Pt{(p_[0].x + p_[1].x) / 2 + off.x, (p_[0].y + p_[1].y) / 2 + off.y}); return 6;
    // When no circle fits, the mean of the three points stands in for the centre, so the label
    // still has a place.
    case kThreePoints:
      if (GetCircle(c))
        a = {TruncCoord((c.center.x + off.x) * z), TruncCoord((c.center.y + off.y) * z)};
      else
        a = ToView(Pt{(p_[0].x + p_[1].x + p_[2].x) / 3 + off.x, (p_[0].y + p_[1].y + p_[2].y) / 3 + off.y});
      return 6;
    case kAnnulusForm: a = ToView(Pt{p_[0].x + off.x, p_[0].y + off.y}); return 3;
    case kTwoCirclesCR:
      if (count_ < 4) return 0;
      a = ToView(Pt{TruncCoord((double(p_[0].x) + p_[3].x) * 0.5) + off.x,
                    TruncCoord((double(p_[0].y) + p_[3].y) * 0.5) + off.y});
      return 9;
    case kTwoCircles3P:
      // Both fits must succeed, since the anchor is the middle between the two centres.
      if (!GetFirstCircle(c) || !GetSecondCircle(c2)) return 0;
      a = ToView(
          Pt{TruncCoord((c.center.x + c2.center.x) / 2) + off.x, TruncCoord((c.center.y + c2.center.y) / 2) + off.y});
      return 9;
    default: return 0;
  }
}

bool Circle::HasLabel() const {
  return label_type_ != 0 && IsComplete();
}
bool Circle::IsLabelShown() const {
  return label_type_ != 0 && IsComplete();
}

// Builds the measured text, choosing the quantity by label type for single circles: 7 diameter, 6
// radius, 3 length, others area. An arc shows its length and a pair the distance of its centres.
// The annulus answers false because DrawLabel writes a text for each of its rings.
bool Circle::FormatLabel(std::u16string& out) const {
  bool ok = false, area = false;
  if (form_ <= kThreePoints) {
    switch (label_type_) {
      case 7: ok = FormatDiameterText(out, *this); break;
      case 6: ok = FormatRadiusText(out, *this); break;
      case 3: ok = FormatLengthText(out, *this); break;
      default: ok = FormatAreaText(out, *this), area = true; break;
    }
  } else if (form_ == kArcForm) {
    ok = FormatLengthText(out, *this);
  } else if (form_ == kTwoCirclesCR || form_ == kTwoCircles3P) {
    double d = 0;
    if ((ok = GetDistance(d))) out = FormatSingle(Env(), d);
  }
  if (!ok) return false;
  if (Env().settings.draw_size_unit)
    area ? AppendSquaredUnitSymbol(out, IsCalibrated()) : AppendUnitSymbol(out, IsCalibrated());
  return true;
}

// A fitted three-point circle gets a fourth handle at its centre, so a complete three-point pair
// has 8. The count can therefore change during a drag, when the points stop or start giving a
// circle.
int32_t Circle::GetHandleCount() const {
  CircleFit c;
  switch (form_) {
    case kCenterRadius: return 2;
    case kTwoPoints: return 3;
    case kThreePoints: return GetCircle(c) ? 4 : std::clamp(count_, 0, 3);
    case kArcForm:
    case kAnnulusForm: return std::clamp(count_, 0, 3);
    case kTwoCirclesCR: return std::clamp(count_, 0, 4);
    case kTwoCircles3P: {
      CircleFit c2;
      return (GetFirstCircle(c) ? 4 : std::clamp(count_, 0, 3)) +
             (GetSecondCircle(c2) ? 4 : std::clamp(count_ - 3, 0, 3));
    }
    default: return 0;
  }
}

// Handles are numbered from 1, and (-1,-1) is the answer for a number out of range. The numbering
// must agree with IsCentreHandle and MoveHandle, which decode the same numbers.
void Circle::GetHandlePoint(int32_t i, PtD& out) const {
  out = {-1, -1};
  if (i < 1 || i > GetHandleCount()) return;
  CircleFit c;
  switch (form_) {
    case kCenterRadius: out = D(p_[i - 1]); return;
    case kTwoPoints:
      if (i == 3)
        GetCircle(c), out = c.center;
      else
        out = D(p_[i - 1]);
      return;
    case kThreePoints:
      if (i == 4)
        GetCircle(c), out = c.center;
      else
        out = D(p_[i - 1]);
      return;
    case kArcForm:
    case kAnnulusForm: out = D(p_[i - 1]); return;
    case kTwoCirclesCR: {
      static const int kIdx[] = {0, 1, 3, 4};
      out = D(p_[kIdx[i - 1]]);
      return;
    }
    case kTwoCircles3P: {
      bool one = GetFirstCircle(c);
      if (i <= 3) return void(out = D(p_[i - 1]));
      if (one && i == 4) return void(out = c.center);
      // The first centre handle exists only when the first circle fits, which shifts the later
      // numbers. With it, handles 5 to 7 give j 0 to 2 and handle 8 gives 3; without it, 4 to 6
      // give 0 to 2 and 7 gives 3.
      int j = i - (one ? 5 : 4);   // 0.. for P4 onward, 3 for centre 2
      CircleFit c2;
      if (j < 3)
        out = D(p_[3 + j]);
      else if (GetSecondCircle(c2))
        out = c2.center;
      return;
    }
    default: return;
  }
}

namespace {
// A filled circle is hit anywhere inside it, with no tolerance outside the rim; an unfilled one is
// hit within t on either side of the rim.
bool HitCircle(const CircleFit& c, PtD p, bool filled, double t) {
  double d = Distance(c.center, p);
  return filled ? d * d <= c.radius * c.radius : std::fabs(d - c.radius) < t;
}
}   // namespace

bool Circle::HitTest(Pt pt) const {
  if (Set() && !ImageRect().Contains(pt)) return false;
  double t = CircleTolerance();
  PtD p = D(pt);
  bool filled = brush_flag_ != 0;
  // Each segment must pass two tests: the box test limits the hit to the stretch between its ends,
  // the line test checks the distance to the line.
  auto polyline = [&](const Pt* pts, int n) {
    for (int i = 0; i + 1 < n; ++i)
      if (NearSegmentBox(pts[i], pts[i + 1], pt, Tolerance(), PenHalf()) &&
          NearLine(pts[i], pts[i + 1], pt, Tolerance(), PenHalf()))
        return true;
    return false;
  };
  CircleFit c, c2;
  Pt pts[6];
  int n = DefinedPoints(pts);
  switch (form_) {
    case kCenterRadius:
    case kTwoPoints:
    case kThreePoints: return GetCircle(c) ? HitCircle(c, p, filled, t) : polyline(pts, n);
    // The fill flag is ignored for arcs. The point must first lie near the full circle and then
    // within the swept angles.
    case kArcForm: {
      if (!GetCircle(c)) return polyline(pts, n);
      if (std::fabs(Distance(c.center, p) - c.radius) >= t) return false;
      ArcSweep s = ComputeArcSweep(c.center, p_[0], p_[1], p_[2]);
      double as = s.start_angle, ae = std::atan2((s.p1_is_start ? p_[2] : p_[0]).y - c.center.y,
                                                 (s.p1_is_start ? p_[2] : p_[0]).x - c.center.x);
      double w = std::atan2(p.y - c.center.y, p.x - c.center.x);
      // Angles from atan2 jump from pi to -pi, so an arc across that jump has a start above its
      // end. With as = 3.0 and ae = -3.0, w = 3.1 is on the arc and w = 0 is not.
      return as < ae ? (w >= as && w <= ae) : (w >= as || w <= ae);
    }
    case kAnnulusForm: {
      double d = Distance(D(p_[0]), p), r1 = count_ >= 2 ? Distance(p_[0], p_[1]) : 0;
      // While the third point is missing there is a single ring to test, filled or not.
      if (count_ < 3) return std::fabs(d - r1) < t;
      double r2 = Distance(p_[0], p_[2]);
      if (filled) return d >= std::min(r1, r2) && d <= std::max(r1, r2);
      return std::fabs(d - r1) < t || std::fabs(d - r2) < t;
    }
    case kTwoCirclesCR:
    case kTwoCircles3P:
      // A pair is also hit on the line joining its centres. HitTestPart answers -1 there, so such
      // a hit belongs to the pair as a whole and not to one circle.
      return HitTestPart(pt) >= 0 || [&] {
        if (!GetFirstCircle(c) || !GetSecondCircle(c2)) return false;
        return NearSegmentBoxF(c.center, c2.center, p, Tolerance(), PenHalf()) &&
               NearLineF(c.center, c2.center, p, Tolerance(), PenHalf());
      }();
    default: return false;
  }
}

// Answers 0 for the first circle, 1 for the second and -1 for neither; where they overlap the
// first wins. Three-point circles that are not fitted are tested by the lines between their
// points, as Draw shows them.
int32_t Circle::HitTestPart(Pt pt) const {
  if (form_ != kTwoCirclesCR && form_ != kTwoCircles3P) return -1;
  double t = CircleTolerance();
  PtD p = D(pt);
  auto polyline = [&](const Pt* pts, int n) {
    for (int i = 0; i + 1 < n; ++i)
      if (NearSegmentBox(pts[i], pts[i + 1], pt, Tolerance(), PenHalf()) &&
          NearLine(pts[i], pts[i + 1], pt, Tolerance(), PenHalf()))
        return true;
    return false;
  };
  CircleFit c;
  if (GetFirstCircle(c) ? HitCircle(c, p, brush_flag_ != 0, t)
                        : form_ == kTwoCircles3P && polyline(p_, std::clamp(count_, 0, 3)))
    return 0;
  if (GetSecondCircle(c) ? HitCircle(c, p, brush_flag_ != 0, t)
                         : form_ == kTwoCircles3P && polyline(p_ + 3, std::clamp(count_ - 3, 0, 3)))
    return 1;
  return -1;
}

// Tests the defining points, not the full extent of the curve.
bool Circle::IsInsideRect(const Rc& r) const {
  Rc b = r.Normalized();
  Pt pts[6];
  int n = DefinedPoints(pts);
  // A half-placed circle of a pair is left out: a centre and radius pair with count_ at 3 is
  // judged by its first two points, since the second centre has no rim point yet.
  if (form_ == kTwoCirclesCR) n = count_ >= 4 ? 4 : count_ >= 2 ? 2 : 0;
  if (form_ == kTwoCircles3P) n = count_ >= 6 ? 6 : count_ >= 3 ? 3 : 0;
  for (int i = 0; i < n; ++i)
    if (!b.Contains(pts[i])) return false;
  return true;
}

// Shortens the offset in place so that the defining points stay in the image, and answers whether
// any movement is left. Each point narrows the allowed range: with the right edge at 100 and a
// point at x 95, dx 10 becomes 5. Without a layer set nothing is limited.
bool Circle::ClampOffset(int32_t& dx, int32_t& dy) const {
  Pt pts[6];
  int n = DefinedPoints(pts);
  if (!Set()) return dx != 0 || dy != 0;
  Rc img = ImageRect();
  // The 64-bit limits keep the differences from overflowing.
  int64_t lox = INT64_MIN, hix = INT64_MAX, loy = INT64_MIN, hiy = INT64_MAX;
  for (int i = 0; i < n; ++i) {
    // A point already outside ends the limiting, and the offset passes unchanged so the shape can
    // be moved back. It also guarantees the clamp below a valid range: each point inside the image
    // allows an offset of 0.
    if (!img.Contains(pts[i])) return true;
    lox = std::max<int64_t>(lox, int64_t(img.left) - pts[i].x),
    hix = std::min<int64_t>(hix, int64_t(img.right) - pts[i].x);
    loy = std::max<int64_t>(loy, int64_t(img.top) - pts[i].y),
    hiy = std::min<int64_t>(hiy, int64_t(img.bottom) - pts[i].y);
  }
  if (n) {
    dx = int32_t(std::clamp<int64_t>(dx, lox, hix));
    dy = int32_t(std::clamp<int64_t>(dy, loy, hiy));
  }
  return dx != 0 || dy != 0;
}

bool Circle::IsCentreHandle(int32_t h) const {
  CircleFit c;
  switch (form_) {
    case kCenterRadius:
    case kAnnulusForm: return h == 1;
    case kTwoPoints: return h == 3;
    case kThreePoints: return h == 4 && GetCircle(c);
    case kTwoCirclesCR: return (h == 1 || h == 3) && h <= std::clamp(count_, 0, 4);
    case kTwoCircles3P: {
      bool one = GetFirstCircle(c);
      // The second centre handle is 8 when the first circle has its own centre handle and 7 when
      // it has none.
      return (one && h == 4) || (GetSecondCircle(c) && h == (one ? 8 : 7));
    }
    default: return false;
  }
}

CursorId Circle::GetHandleCursor(int32_t h) const {
  return IsCentreHandle(h) ? CursorId::kShapeMove : CursorId::kMove;
}

// Dragging a centre moves the whole circle, or one circle of a pair; dragging another handle moves
// one defining point and so changes the size or form.
void Circle::MoveHandle(int32_t h, Pt p, uint32_t keys) {
  CircleFit c;
  if (IsCentreHandle(h)) {
    PtD ctr;
    bool second = false;
    if (form_ == kTwoCirclesCR) {
      second = h == 3;
      ctr = D(p_[second ? 3 : 0]);
    } else if (form_ == kTwoCircles3P) {
      // In this branch h is 4, 7 or 8. Handle 4 with a fitted first circle means the first centre;
      // the rest mean the second, whose fit IsCentreHandle has already confirmed.
      second = h != 4 || !GetFirstCircle(c);
      second ? GetSecondCircle(c) : GetFirstCircle(c);
      ctr = c.center;
    } else {
      ctr = form_ == kAnnulusForm || form_ == kCenterRadius ? D(p_[0]) : (GetCircle(c), c.center);
    }
    // Fitted centres may be fractional, so the distance to the pointer is rounded to whole pixels
    // before the integer points are moved.
    int32_t dx = RoundCoord(p.x - ctr.x), dy = RoundCoord(p.y - ctr.y);
    if (form_ == kTwoCirclesCR || form_ == kTwoCircles3P)
      second ? MoveSecondCircle(dx, dy) : MoveFirstCircle(dx, dy);
    else
      Offset(dx, dy);
    return;
  }
  Pt* target = nullptr;
  if (form_ <= kAnnulusForm && h >= 1 && h <= 3)
    target = &p_[h - 1];
  else if (form_ == kTwoCirclesCR && (h == 2 || h == 4))
    target = &p_[h == 2 ? 1 : 4];
  else if (form_ == kTwoCircles3P) {
    // Undoes the numbering of GetHandlePoint: with a fitted first circle handles 5 to 7 map to
    // p_[3] to p_[5], otherwise handles 4 to 6 do.
    bool one = GetFirstCircle(c);
    if (h <= 3)
      target = &p_[h - 1];
    else if (h - (one ? 5 : 4) >= 0 && h - (one ? 5 : 4) < 3)
      target = &p_[3 + h - (one ? 5 : 4)];
  }
  if (!target) return;
  p = ClampToImage(p);
  // A pointer that did not change the clamped point reports no change and causes no redraw.
  if (*target == p) return;
  // Called before and after the point changes, so both the old and the new area are redrawn.
  Invalidate();
  *target = p;
  NotifyChanged(kEventGeometry);
  Invalidate();
}

// Moves the point being placed, the last one that count_ covers, while AddCreatePoint fixes it.
// For a centre and radius pair the counts 2, 3 and 4 mean slots 1, 3 and 4, because slot 2 is
// skipped.
void Circle::TrackCreate(Pt p) {
  Pt* t = nullptr;
  if (form_ <= kTwoPoints)
    t = &p_[1];
  else if (form_ == kTwoCirclesCR)
    t = count_ == 2 ? &p_[1] : count_ == 3 ? &p_[3] : &p_[4];
  else
    t = &p_[std::clamp(count_, 2, form_ == kTwoCircles3P ? 6 : 3) - 1];
  if (*t == p) return;
  Invalidate();
  *t = p;
  NotifyChanged(kEventGeometry);
}

// Fixes the tracked point and answers true while another is needed. The next slot starts at the
// same position, so it has a valid value before the pointer moves. A three-point circle goes from
// count_ 2 to 3 with true, then stores its last point and answers false.
bool Circle::AddCreatePoint(Pt p) {
  switch (form_) {
    case kCenterRadius:
    case kTwoPoints: return false;
    case kThreePoints:
    case kArcForm:
    case kAnnulusForm:
      if (count_ == 2) return p_[1] = p_[2] = p, count_ = 3, true;
      p_[2] = p;
      return false;
    case kTwoCirclesCR:
      // The rim point of the first circle is fixed and the second centre starts at the same place,
      // in slot 3.
      if (count_ == 2) return p_[1] = p_[3] = p, count_ = 3, true;
      if (count_ == 3) return p_[3] = p_[4] = p, count_ = 4, true;
      p_[4] = p;
      return false;
    case kTwoCircles3P:
      if (count_ >= 2 && count_ < 6) {
        // Writes the fixed point and the next one together; with count_ at 3 these are p_[2] and
        // p_[3], so the second circle begins where the first ended.
        p_[count_ - 1] = p_[count_] = p;
        ++count_;
        return true;
      }
      p_[5] = p;
      return false;
    default: return false;
  }
}

// ClampOffset may shorten dx and dy, so the points move by what it leaves. ShiftBack subtracts,
// hence the negated values.
void Circle::Offset(int32_t dx, int32_t dy) {
  if ((dx == 0 && dy == 0) || !ClampOffset(dx, dy)) return;
  Invalidate();
  ShiftBack(-dx, -dy);
  Invalidate();
  NotifyChanged(kEventGeometry);
}

namespace {
// The points of one circle of a pair: first index and how many are placed.
void PairPart(int32_t form, int32_t count, int32_t part, int& first, int& n) {
  // With count_ at 3 a centre and radius pair has 2 points in part 0 and 3 - 2 = 1 in part 1.
  int per = form == kTwoCirclesCR ? 2 : 3;
  first = part == 0 ? 0 : 3;
  n = part == 0 ? std::clamp(count, 0, per) : std::clamp(count - per, 0, per);
}
}   // namespace

// Used when the centre handle is dragged. The limit comes from the placed points of both circles,
// unlike OffsetPart, which limits by the dragged circle alone.
void Circle::MoveFirstCircle(int32_t dx, int32_t dy) {
  if ((dx == 0 && dy == 0) || !ClampOffset(dx, dy)) return;
  Invalidate();
  for (int i = 0; i < (form_ == kTwoCirclesCR ? 2 : 3); ++i) p_[i].x += dx, p_[i].y += dy;
  Invalidate();
  NotifyChanged(kEventGeometry);
}

void Circle::MoveSecondCircle(int32_t dx, int32_t dy) {
  if ((dx == 0 && dy == 0) || !ClampOffset(dx, dy)) return;
  Invalidate();
  for (int i = 3; i < (form_ == kTwoCirclesCR ? 5 : 6); ++i) p_[i].x += dx, p_[i].y += dy;
  Invalidate();
  NotifyChanged(kEventGeometry);
}

void Circle::OffsetPart(int32_t dx, int32_t dy, int32_t part) {
  if ((form_ != kTwoCirclesCR && form_ != kTwoCircles3P) || (part != 0 && part != 1) || (dx == 0 && dy == 0)) return;
  int first = 0, n = 0;
  PairPart(form_, count_, part, first, n);
  if (n == 0) return;
  Pt all[6];
  int total = DefinedPoints(all);
  Rc img = ImageRect();
  // outside points leave the offset as it is; otherwise only the dragged circle is kept inside
  if (!Set() || std::all_of(all, all + total, [&](Pt q) { return img.Contains(q); })) {
    int64_t lox = INT64_MIN, hix = INT64_MAX, loy = INT64_MIN, hiy = INT64_MAX;
    // Without a layer set the loop does not run, and the wide limits leave the offset as it was.
    for (int i = first; i < first + n && Set(); ++i) {
      lox = std::max<int64_t>(lox, int64_t(img.left) - p_[i].x),
      hix = std::min<int64_t>(hix, int64_t(img.right) - p_[i].x);
      loy = std::max<int64_t>(loy, int64_t(img.top) - p_[i].y),
      hiy = std::min<int64_t>(hiy, int64_t(img.bottom) - p_[i].y);
    }
    dx = int32_t(std::clamp<int64_t>(dx, lox, hix));
    dy = int32_t(std::clamp<int64_t>(dy, loy, hiy));
  }
  if (dx == 0 && dy == 0) return;
  Invalidate();
  for (int i = first; i < first + n; ++i) p_[i].x += dx, p_[i].y += dy;
  Invalidate();
  NotifyChanged(kEventGeometry);
}

// The ring labels of an annulus are tested before the base label and answer parts 1 and 2, the
// numbers MoveLabel expects. An empty rectangle means the ring has no measured label.
bool Circle::HitTestLabel(Pt client, int32_t& part) const {
  if (!ring1_rect_.IsEmpty() && ring1_rect_.Contains(client)) return part = 1, true;
  if (!ring2_rect_.IsEmpty() && ring2_rect_.Contains(client)) return part = 2, true;
  // An annulus shows its measures in the ring labels, so with names switched off the base label is
  // not offered for a hit.
  if (form_ == kAnnulusForm && !Env().settings.label_name) return false;
  return Shape::HitTestLabel(client, part);
}

void Circle::MoveLabel(int32_t dx, int32_t dy, int32_t part) {
  if (part == 0) return Shape::MoveLabel(dx, dy, part);
  if (part != 1 && part != 2) return;
  Pt& off = part == 1 ? ring1_offset_ : ring2_offset_;
  // May change dx and dy or refuse the move, so the offset is updated after it.
  if (!MoveLabelRect(dx, dy, part == 1 ? ring1_rect_ : ring2_rect_)) return;
  Invalidate();
  off.x += dx, off.y += dy;
  Invalidate();
}

// Draws the ring labels of an annulus, or with measure_only just stores their rectangles for
// HitTestLabel and MoveLabel. Both passes build the same text, so the stored rectangle fits what
// is drawn.
void Circle::DrawLabel(DrawSurface& dc, bool measure_only) {
  if (form_ != kAnnulusForm) return;
  const LayerSettings& st = Env().settings;
  double z = Zoom(), s = Scale();
  Pt o = ScrollOrigin();
  for (int ring = 1; ring <= 2; ++ring) {
    // Ring 1 needs p_[1] and ring 2 needs p_[2]; the loop stops at the first point not yet placed.
    if (count_ < ring + 1) break;
    Pt p = p_[ring], off = ring == 1 ? ring1_offset_ : ring2_offset_;
    Rc& cache = ring == 1 ? ring1_rect_ : ring2_rect_;
    int32_t code = ring == 1 ? 6 : 3;
    double r = Distance(p_[0], p);
    Pt anchor = ToView(Pt{p_[0].x + off.x, p_[0].y + off.y});
    std::u16string text;
    bool area = false;
    // Lengths are divided by the pixels per unit and areas by its square: r = 50 at 10 pixels per
    // unit gives radius 5, diameter 10 and area about 78.54. The area is that of the full disc
    // inside the ring's circle, not of the band between the rings.
    switch (label_type_) {
      case 3: text = FormatSingle(Env(), 2 * kPi * r / s); break;
      case 6: text = FormatSingle(Env(), r / s); break;
      case 9: text = FormatSingle(Env(), kPi * r * r / (s * s)), area = true; break;
      default: text = FormatSingle(Env(), 2 * r / s); break;
    }
    if (st.draw_size_unit)
      area ? AppendSquaredUnitSymbol(text, IsCalibrated()) : AppendUnitSymbol(text, IsCalibrated());
    if (measure_only) {
      // A failed measurement stores an empty rectangle, so HitTestLabel passes over this ring.
      Rc box;
      cache = MeasureLabel(dc, text, anchor, code, box)
                  ? Rc{box.left + o.x, box.top + o.y, box.right + o.x, box.bottom + o.y}
                  : Rc{};
      continue;
    }
    LogPen leader;
    leader.style = 0, leader.width = 0, leader.color = st.label_color;
    if (dc.SetPen(leader)) {
      Pt to{TruncCoord(p.x * z), TruncCoord(p.y * z)};
      // A radius label gets a line from the centre to the ring's point; the other types get the
      // whole diameter, with its far end mirrored through the centre.
      Pt from = label_type_ == 6 ? Pt{TruncCoord(p_[0].x * z), TruncCoord(p_[0].y * z)}
                                 : Pt{TruncCoord((2.0 * p_[0].x - p.x) * z), TruncCoord((2.0 * p_[0].y - p.y) * z)};
      dc.Line(from, to);
    }
    DrawLabelText(dc, text, anchor, code);
  }
}

// Shifts every slot, placed or not.
void Circle::ShiftBack(int32_t dx, int32_t dy) {
  for (auto& p : p_) p.x -= dx, p.y -= dy;
}

Shape* Circle::Clone(CLayer* layer) const {
  Circle* c = new Circle(*this);
  // The rectangles belong to the drawn original and are cleared, so the copy cannot be hit by its
  // label before it has been measured.
  c->label_rect_ = c->ring1_rect_ = c->ring2_rect_ = Rc{};
  // The copied layer pointer is dropped before AddShape. Without a target layer the clone belongs
  // to no layer and the returned pointer is the only one to it.
  c->layer_ = nullptr;
  if (layer) layer->AddShape(c);
  return c;
}

// Appends 72 bytes to the common part: form, three points, count, three points and two ring
// offsets. Points are stored relative to the origin, offsets as they are. Load reads the same
// order, so both must change together.
bool Circle::Save(ByteWriter& w, int32_t ox, int32_t oy) const {
  Shape::Save(w, ox, oy);
  w.I32(form_);
  SavePointsRelative(w, p_, ox, oy, 3);
  w.I32(count_);
  SavePointsRelative(w, p_ + 3, ox, oy, 3);
  w.I32(ring1_offset_.x), w.I32(ring1_offset_.y), w.I32(ring2_offset_.x), w.I32(ring2_offset_.y);
  return true;
}

bool Circle::Load(ByteReader& r, uint32_t length, uint8_t version) {
  // Cleared first because records below version 2 hold no second three points and those below
  // version 4 no ring offsets; these fields then end as zero instead of keeping old values.
  for (auto& p : p_) p = Pt{};
  ring1_offset_ = ring2_offset_ = Pt{};
  if (!Shape::Load(r, length, version) || !r.I32(form_) || !LoadPoints(r, p_, 3) || !r.I32(count_)) return false;
  if (version >= 2 && !LoadPoints(r, p_ + 3, 3)) return false;
  if (version >= 4 &&
      !(r.I32(ring1_offset_.x) && r.I32(ring1_offset_.y) && r.I32(ring2_offset_.x) && r.I32(ring2_offset_.y)))
    return false;
  return true;
}

bool Circle::GetAreas(double& a1, double& a2) const {
  CircleFit c1, c2;
  if (!GetFirstCircle(c1) || !GetSecondCircle(c2)) return false;
  double s = Scale();
  a1 = kPi * c1.radius * c1.radius / (s * s), a2 = kPi * c2.radius * c2.radius / (s * s);
  return true;
}

// The annulus gives the band between its rings, whichever point lies further out: radii 3 and 5 at
// scale 1 give 16 pi, about 50.27. A pair answers false here and gives its two values through
// GetAreas.
bool Circle::GetArea(double& a) const {
  double s = Scale();
  CircleFit c;
  if (form_ <= kThreePoints && GetCircle(c)) return a = kPi * c.radius * c.radius / (s * s), true;
  if (form_ == kAnnulusForm && count_ == 3) {
    double r1 = Distance(p_[0], p_[1]), r2 = Distance(p_[0], p_[2]);
    return a = kPi * std::fabs(r1 * r1 - r2 * r2) / (s * s), true;
  }
  return false;
}

// An arc gives radius times sweep in radians. Annulus and pair give the circumference of their
// first circle; GetSecondLength has the other.
bool Circle::GetPerimeter(double& p) const {
  double s = Scale();
  CircleFit c;
  if (form_ <= kThreePoints) return GetCircle(c) && (p = kTwoPi * c.radius / s, true);
  if (form_ == kArcForm) {
    if (!GetCircle(c)) return false;
    p = c.radius / s * ComputeArcSweep(c.center, p_[0], p_[1], p_[2]).sweep;
    return true;
  }
  if (form_ == kAnnulusForm) return count_ >= 2 && (p = kTwoPi * Distance(p_[0], p_[1]) / s, true);
  return GetFirstCircle(c) && (p = kTwoPi * c.radius / s, true);
}

// The sweep for an arc; for a pair the direction of the line through the centres, with the second
// centre passed first. This matches the first minus second differences used for the slope rows.
bool Circle::GetAngle(double& a) const {
  CircleFit c, c2;
  if (form_ == kArcForm) return GetCircle(c) && (a = ComputeArcSweep(c.center, p_[0], p_[1], p_[2]).sweep, true);
  if (form_ == kTwoCirclesCR) return count_ == 4 && (a = LineDirection(p_[3], p_[0]), true);
  if (form_ == kTwoCircles3P)
    return GetFirstCircle(c) && GetSecondCircle(c2) && (a = LineDirection(c2.center, c.center), true);
  return false;
}

// For a pair this is the first circle's centre, which AddTwoCircleRows lists as centre 1. For an
// arc it is one of the two outer points, and GetStartPoint answers the other.
bool Circle::GetEndPoint(PtD& p) const {
  double s = Scale();
  CircleFit c;
  if (form_ == kArcForm) {
    if (!GetCircle(c)) return false;
    Pt q = ComputeArcSweep(c.center, p_[0], p_[1], p_[2]).p1_is_start ? p_[0] : p_[2];
    return p = {q.x / s, q.y / s}, true;
  }
  if (form_ == kTwoCirclesCR) return count_ >= 2 && (p = {p_[0].x / s, p_[0].y / s}, true);
  if (form_ == kTwoCircles3P) return GetFirstCircle(c) && (p = {c.center.x / s, c.center.y / s}, true);
  return false;
}

// For a pair this is the second circle's centre, listed as centre 2, so it needs the second circle
// to be complete.
bool Circle::GetStartPoint(PtD& p) const {
  double s = Scale();
  CircleFit c;
  if (form_ == kArcForm) {
    if (!GetCircle(c)) return false;
    Pt q = ComputeArcSweep(c.center, p_[0], p_[1], p_[2]).p1_is_start ? p_[2] : p_[0];
    return p = {q.x / s, q.y / s}, true;
  }
  if (form_ == kTwoCirclesCR) return count_ == 4 && (p = {p_[3].x / s, p_[3].y / s}, true);
  if (form_ == kTwoCircles3P) return GetSecondCircle(c) && (p = {c.center.x / s, c.center.y / s}, true);
  return false;
}

bool Circle::GetCenter(PtD& p) const {
  double s = Scale();
  CircleFit c;
  if (form_ <= kArcForm) return GetCircle(c) && (p = {c.center.x / s, c.center.y / s}, true);
  if (form_ == kAnnulusForm) return p = {p_[0].x / s, p_[0].y / s}, true;
  return false;
}

bool Circle::GetCenters(PtD& a, PtD& b) const {
  double s = Scale();
  CircleFit c1, c2;
  if (!GetFirstCircle(c1) || !GetSecondCircle(c2)) return false;
  a = {c1.center.x / s, c1.center.y / s}, b = {c2.center.x / s, c2.center.y / s};
  return true;
}

bool Circle::GetRadius(double& r) const {
  double s = Scale();
  CircleFit c;
  if (form_ <= kArcForm) return GetCircle(c) && (r = c.radius / s, true);
  if (form_ == kAnnulusForm) return count_ >= 2 && (r = Distance(p_[0], p_[1]) / s, true);
  return false;
}

bool Circle::GetRadii(double& r1, double& r2) const {
  double s = Scale();
  if (form_ == kAnnulusForm) {
    if (count_ != 3) return false;
    r1 = Distance(p_[0], p_[1]) / s, r2 = Distance(p_[0], p_[2]) / s;
    return true;
  }
  CircleFit c1, c2;
  if (!GetFirstCircle(c1) || !GetSecondCircle(c2)) return false;
  r1 = c1.radius / s, r2 = c2.radius / s;
  return true;
}

// The form test relies on the pair forms having the highest values of the form constants.
bool Circle::GetSecondLength(double& l) const {
  double s = Scale();
  if (form_ == kAnnulusForm) return count_ == 3 && (l = kTwoPi * Distance(p_[0], p_[2]) / s, true);
  CircleFit c2;
  return form_ >= kTwoCirclesCR && GetSecondCircle(c2) && (l = kTwoPi * c2.radius / s, true);
}

bool Circle::GetDistance(double& d) const {
  CircleFit c1, c2;
  if (!GetFirstCircle(c1) || !GetSecondCircle(c2)) return false;
  d = Distance(c1.center, c2.center) / Scale();
  return true;
}

// Adds the groups of rows the request asks for; each flag is tested separately, so several groups
// can be filled in one call. Default colours come from the settings of the reported kind.
bool Circle::GetProperties(PropertyRecord& rec) const {
  const KindDefaults& d = Env().settings.kinds[GetKind()];
  if (rec.request & kRequestAppearance) {
    AddCaptionItem(rec);
    AddLabelTypeItem(rec);
    AddPenItems(rec, d.pen.color);
    if (form_ != kArcForm) AddBrushItems(rec, d.brush.color);
  }
  if (rec.request & kRequestResults) {
    if (form_ <= kArcForm) {
      AddCenterRow(rec, *this, "ids_layerdll_center");
      AddDiameterRow(rec, *this);
      if (form_ == kArcForm) {
        AddLengthRow(rec, *this, "ids_layerdll_arclength");
        AddAngleRows(rec, *this);
      } else {
        AddLengthRow(rec, *this, "ids_layerdll_perimeter");
        AddAreaRow(rec, *this);
      }
    } else if (form_ == kAnnulusForm) {
      AddCenterRow(rec, *this, "ids_layerdll_center");
      AddDiameterRow(rec, *this);
      AddLengthRow(rec, *this, "ids_layerdll_perimeter");
      AddAreaRow(rec, *this);
    } else {
      AddTwoCircleRows(rec);
    }
  }
  if (rec.request & kRequestPoints) {
    Pt pts[6];
    int n = DefinedPoints(pts);
    for (int i = 0; i < n; ++i) {
      std::u16string title;
      if ((form_ == kCenterRadius || form_ == kAnnulusForm) && i == 0)
        title = Env().Text("ids_layerdll_center");
      else if (form_ == kCenterRadius)
        title = Env().Text("ids_layerdll_point");
      else
        title = PointNameTitle(Env(), form_ == kAnnulusForm ? i : i + 1);
      rec.AddPoint(title, pts[i]);
    }
  }
  return true;
}

// The rows of a pair of circles: each circle's centre, diameter, circumference and area, the
// distance of the centres, the slope and direction of the line through them.
void Circle::AddTwoCircleRows(PropertyRecord& rec) const {
  // Each quantity gives two rows, one for each circle, and an empty text becomes NA, so the rows
  // stay in place while a circle is unfinished.
  auto both = [this, &rec](const char* key, std::u16string one, std::u16string two) {
    rec.AddResult(PointTitle(Env(), key, 1), one.empty() ? u"NA" : one);
    rec.AddResult(PointTitle(Env(), key, 2), two.empty() ? u"NA" : two);
  };
  std::u16string c1, c2;
  FormatEndPointText(c1, *this);
  FormatStartPointText(c2, *this);
  both("ids_layerdll_center", c1, c2);
  double r1 = 0, r2 = 0;
  const bool radii = GetRadii(r1, r2);
  both("ids_layerdll_sheet3", radii ? FormatSingle(Env(), 2 * r1) : u"", radii ? FormatSingle(Env(), 2 * r2) : u"");
  double l1 = 0, l2 = 0;
  both("ids_layerdll_perimeter", GetPerimeter(l1) ? FormatSingle(Env(), l1) : u"",
       GetSecondLength(l2) ? FormatSingle(Env(), l2) : u"");
  double a1 = 0, a2 = 0;
  const bool areas = GetAreas(a1, a2);
  both("ids_layerdll_sheet4", areas ? FormatSingle(Env(), a1) : u"", areas ? FormatSingle(Env(), a2) : u"");
  AddDistanceRow(rec, *this);
  if (form_ == kTwoCirclesCR) {
    if (count_ < 4) return;
    // The centres are stored points here, so the difference is exact in integers; the three-point
    // form below works with fitted, fractional centres.
    AddSlopeRow(Env(), rec, {p_[0].x - p_[3].x, p_[0].y - p_[3].y});
  } else {
    CircleFit f1, f2;
    // Without both fits there is no line of centres, so the two rows are written as NA and the
    // rows that need the angle are skipped.
    if (!GetFirstCircle(f1) || !GetSecondCircle(f2)) {
      rec.AddResult(Env().Text("ids_layerdll_slope"), u"NA");
      rec.AddResult(Env().Text("ids_layerdll_sheet6"), u"NA");
      return;
    }
    AddSlopeRowF(Env(), rec, {f1.center.x - f2.center.x, f1.center.y - f2.center.y});
  }
  AddAngleRows(rec, *this);
}

bool Circle::SetProperty(const AppearanceItem& item) {
  if (item.id == kPropLabelType) return SetLabelTypeProperty(item);
  // Brush items are refused for an arc, which matches GetProperties offering none for it.
  return SetPenProperty(item) || (form_ != kArcForm && SetBrushProperty(item));
}

}   // namespace zv::layers
