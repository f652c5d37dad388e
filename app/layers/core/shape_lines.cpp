// Parallel and perpendicular lines (Line2) and angles.
#include <algorithm>
#include <cmath>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "app/layers/core/value_text.h"

namespace zv::layers {

namespace {
PtD D(Pt p) {
  return {double(p.x), double(p.y)};
}
// The result indexes settings.kinds. An unknown form gives -1, which callers have to test before
// using it as an index.
int32_t Line2Kind(int32_t form) {
  switch (form) {
    case kParallelForm: return kParallel;
    case kPerp4:
    case kPerp3: return kVertical;
    case kTwoParallels: return kParallel4;
    default: return -1;
  }
}
// Shortens the shift in place so that the n points stay in the image, and returns whether anything
// is left to move. With image columns 0 to 100 and points at x 10 and 95, dx may run from -10 to
// 5, so 20 becomes 5. Without a layer set or points, the shift passes through unlimited.
bool ClampPoints(const Shape& s, const Pt* pts, int n, int32_t& dx, int32_t& dy) {
  if (!s.Set() || n == 0) return dx != 0 || dy != 0;
  Rc img = s.ImageRect();
  int64_t lox = INT64_MIN, hix = INT64_MAX, loy = INT64_MIN, hiy = INT64_MAX;
  for (int i = 0; i < n; ++i) {
    // One point already outside lifts the limit for the whole shift. It also keeps lox <= 0 <= hix
    // below, which std::clamp needs, since a lower bound above the upper one is undefined
    // behaviour.
    if (!img.Contains(pts[i])) return true;
    lox = std::max<int64_t>(lox, int64_t(img.left) - pts[i].x),
    hix = std::min<int64_t>(hix, int64_t(img.right) - pts[i].x);
    loy = std::max<int64_t>(loy, int64_t(img.top) - pts[i].y),
    hiy = std::min<int64_t>(hiy, int64_t(img.bottom) - pts[i].y);
  }
  dx = int32_t(std::clamp<int64_t>(dx, lox, hix));
  dy = int32_t(std::clamp<int64_t>(dy, loy, hiy));
  return dx != 0 || dy != 0;
}
// pairs counts segments, not points: segment i is pts[2i] to pts[2i+1]. A hit has to pass both the
// box test and the line test.
bool HitSegments(const Shape& s, const Pt* pts, int pairs, Pt p) {
  for (int i = 0; i < pairs; ++i)
    if (NearSegmentBox(pts[2 * i], pts[2 * i + 1], p, s.Tolerance(), s.PenHalf()) &&
        NearLine(pts[2 * i], pts[2 * i + 1], p, s.Tolerance(), s.PenHalf()))
      return true;
  return false;
}
// The length in units of s: each difference is divided by the scale, and the conversion to double
// comes before the subtraction so that it cannot overflow.
double Len(Pt a, Pt b, double s) {
  double dx = std::abs(double(a.x) - b.x) / s, dy = std::abs(double(a.y) - b.y) / s;
  return std::sqrt(dx * dx + dy * dy);
}
// The geometry a Ctrl drag starts from; one drag runs at a time.
struct CtrlDragState {
  // All eight points as they were at the start of the drag, whatever the form.
  Pt pts[8];
  int32_t index = -1;   // the remembered point of forms 0 and 1; 8 for all points of form 3
  // Compared with this in MoveHandle, so the points remembered for one line are not applied to
  // another.
  const Line2* shape = nullptr;
} g_ctrl_drag;
}   // namespace

// Distance from C to the line AB, taken from where AB and its parallel through C cross the x axis.
// That gap times |dy| / length is the perpendicular distance. For A (0,0), B (3,4), C (5,0) the
// crossings are 0 and 5, giving 5 * 4 / 5 = 4. Vertical and horizontal lines are handled first
// because m or 1/m would be infinite.
double ParallelLineDistance(PtD a, PtD b, PtD c) {
  if (a.x == b.x) return std::fabs(c.x - a.x);
  if (a.y == b.y) return std::fabs(c.y - a.y);
  double m = (a.y - b.y) / (a.x - b.x);
  return std::fabs(((a.x - a.y / m) - (c.x - c.y / m)) * (a.y - b.y)) / std::hypot(a.x - b.x, a.y - b.y);
}

// The angle at p2 in radians, by the law of cosines on squared side lengths. For (1,0), (0,0),
// (0,1): a = 1, b = 1, c = 2, so k = 0 and the result is pi/2. If two of the points coincide the
// result is 0, which also avoids dividing by zero.
double VertexAngle(Pt p1, Pt p2, Pt p3) {
  if (p1 == p2 || p3 == p1 || p3 == p2) return 0;
  auto sq = [](Pt u, Pt v) {
    double dx = double(u.x) - v.x, dy = double(u.y) - v.y;
    return dx * dx + dy * dy;
  };
  double a = sq(p2, p1), b = sq(p3, p2), c = sq(p3, p1);
  // k is the negated cosine, hence the subtraction from pi below. Rounding can push it slightly
  // past 1 or -1 for points on one line, and acos would then return NaN.
  double k = std::clamp((c - a - b) / (2 * std::sqrt(a * b)), -1.0, 1.0);
  return kPi - std::acos(k);
}

// ---- Line2 ----

Line2::Line2(LayerEnvironment& env) : Shape(env, kParallel) {
  // No points yet: Load fills them in, together with the form and the count.
  count_ = 0;
  aux_ = Env().settings.kinds[kParallel].aux;
  aux_pen_ = Env().settings.kinds[kParallel].aux_pen;
}

Line2::Line2(LayerEnvironment& env, int32_t form, Pt c) : Shape(env, kParallel, Rc{c.x, c.y, c.x, c.y}), form_(form) {
  // The second point starts on the first and is the one TrackCreate moves, so the count is 2 from
  // the beginning.
  count_ = 2;
  p_[0] = p_[1] = c;
  // An unknown form takes its defaults from kParallel, as -1 must not reach the array.
  const KindDefaults& d = Env().settings.kinds[Line2Kind(form) < 0 ? kParallel : Line2Kind(form)];
  aux_ = d.aux, aux_pen_ = d.aux_pen, pen_ = d.pen, label_type_ = d.label;
}

int32_t Line2::GetKind() const {
  return Line2Kind(form_);
}

void Line2::GetGeometry(ShapeGeometry& g) const {
  g.name = Name();
  int full = form_ == kTwoParallels ? 8 : 4;
  // An incomplete line reports its name only; type and points in g stay as the caller left them.
  if (count_ != full || GetKind() < 0) return;
  g.type = GetKind();
  std::copy(p_, p_ + full, g.pts);
}

void Line2::Draw(DrawSurface& dc) {
  const CLayerSet* set = Set();
  LogPen pen = pen_;
  // Pen widths are stored for zoom 1 and scaled here on a copy, so drawing leaves the stored width
  // alone.
  if (set && set->selection_) pen.width = MulDiv(pen.width, set->selection_->zoom_num, set->selection_->zoom_den);
  // count_ can come straight from a loaded record, so it is limited to the size of p_ before it
  // bounds the loop.
  int n = std::clamp(count_, 0, 8);
  if (form_ != kTwoParallels && n == 3) n = 2;
  if (n < 2) return;
  if (dc.SetPen(pen))
    for (int i = 0; i + 1 < n; i += 2) dc.Line(ToView(p_[i]), ToView(p_[i + 1]));
  LogPen aux = aux_pen_;
  if (set && set->selection_) aux.width = MulDiv(aux.width, set->selection_->zoom_num, set->selection_->zoom_den);
  if (aux_ && dc.SetPen(aux)) DrawAuxiliaryLines(dc);
  DrawLabels(dc);
}

namespace {

// G2: T onto the line through S parallel to AB
Pt ProjectParallel(Pt t, Pt s, Pt a, Pt b) {
  if (a.x == b.x) return {s.x, t.y};
  if (a.y == b.y) return {t.x, s.y};
  double m = (double(b.y) - a.y) / (double(b.x) - a.x);
  double c = t.x / m + t.y;
  double x = (c - (s.y - s.x * m)) / (1 / m + m);
  return {RoundCoord(x), RoundCoord(c - x / m)};
}

// G3: T slid parallel to AB onto the perpendicular to AB through S
Pt SlidePerpendicular(Pt t, Pt s, Pt a, Pt b) {
  if (a.x == b.x) return {t.x, s.y};
  if (a.y == b.y) return {s.x, t.y};
  double m = (double(b.y) - a.y) / (double(b.x) - a.x);
  double l = t.y - t.x * m;
  double x = (s.x / m + s.y - l) / (1 / m + m);
  return {RoundCoord(x), RoundCoord(x * m + l)};
}

// G4: foot of the perpendicular from P3 onto P1P2
Pt FootOfPerpendicular(Pt p1, Pt p2, Pt p3) {
  if (p1.x == p2.x) return {p1.x, p3.y};
  if (p1.y == p2.y) return {p3.x, p1.y};
  double m = (double(p1.y) - p2.y) / (double(p1.x) - p2.x);
  double c = p3.x / m + p3.y;
  double x = (c - (p1.y - p1.x * m)) / (1 / m + m);
  return {RoundCoord(x), RoundCoord(c - x / m)};
}

// G5 and G6: the middle line of two parallel segments, with doubled (unhalved) coordinates
double SameSideProduct(Pt a, Pt b, Pt r, Pt s) {
  if (a.x == b.x) return (double(r.x) - a.x) * (double(s.x) - a.x);
  if (a.y == b.y) return (double(r.y) - a.y) * (double(s.y) - a.y);
  double m = (double(b.y) - a.y) / (double(b.x) - a.x);
  return (r.y - (r.x * m + a.y - a.x * m)) * (s.y - (s.x * m + a.y - a.x * m));
}
// Pairs the ends so that the middle line does not collapse when the segments were drawn in
// opposite directions. For (0,0)-(10,0) and (10,4)-(0,4) the product is -4 * 4 = -16, so the ends
// are swapped and the result is (0,2)-(10,2). DrawAuxiliaryLines and HitTestPart use the same
// pairing and have to stay in step with it.
void MiddleLine(const Pt* q, Pt& from, Pt& to) {
  bool straight = SameSideProduct(q[0], q[2], q[1], q[3]) >= 0;
  Pt c = straight ? q[2] : q[3], d = straight ? q[3] : q[2];
  // Integer halves drop the fraction, so a sum of 5 gives 2. Drawing and hit testing compute the
  // middle in double instead.
  from = {(q[0].x + c.x) / 2, (q[0].y + c.y) / 2};
  to = {(q[1].x + d.x) / 2, (q[1].y + d.y) / 2};
}

}   // namespace

// Finds the line that shows the distance: s on the reference line, e at its foot on the target
// line. Returns 0 for none, 1 for the default place and 2 when the user has shifted it. For
// (0,0)-(10,0) and (0,6)-(10,6) it runs from (5,0) to (5,6). s may already be written when 0 is
// returned; ref and target may be null.
int Line2::ComputeDistanceLine(Pt& s, Pt& e, Pt* ref, Pt* target) const {
  Pt r1, r2, t1, t2;
  if (form_ == kParallelForm && count_ == 4) {
    r1 = p_[0], r2 = p_[1], t1 = p_[2], t2 = p_[3];
    s = {(p_[0].x + p_[1].x) / 2, (p_[0].y + p_[1].y) / 2};
  } else if (form_ == kTwoParallels && count_ == 8) {
    MiddleLine(p_, r1, r2);
    MiddleLine(p_ + 4, t1, t2);
    s = {(p_[0].x + p_[1].x + p_[2].x + p_[3].x) / 4, (p_[0].y + p_[1].y + p_[2].y + p_[3].y) / 4};
  } else {
    return 0;
  }
  // A segment with equal ends has no direction, so no foot can be computed on it.
  if (t1 == t2 || r1 == r2) return 0;
  if (ref) ref[0] = r1, ref[1] = r2;
  if (target) target[0] = t1, target[1] = t2;
  int result = 1;
  if (second_offset_.x != 0 || second_offset_.y != 0) {
    result = 2;
    // The shift is applied along one axis and the other coordinate follows from the line, so s
    // stays on the reference line. Only y counts for a vertical line and only x for others: with
    // an x shift of 20 the example above moves to (25,0) and (25,6).
    if (r1.x == r2.x) {
      s.y += second_offset_.y;
    } else {
      s.x += second_offset_.x;
      s.y = RoundCoord((double(s.x) - r1.x) * (double(r2.y) - r1.y) / (double(r2.x) - r1.x)) + r1.y;
    }
  }
  e = FootOfPerpendicular(t1, t2, s);
  return result;
}

void Line2::DrawAuxiliaryLines(DrawSurface& dc) const {
  double z = Zoom();
  // Zooms before rounding, so half coordinates survive: 2.5 at zoom 2 gives 5, while rounding
  // first would be a pixel or more off.
  auto view = [&](PtD p) { return Pt{RoundCoord(p.x * z), RoundCoord(p.y * z)}; };
  auto nearer = [](PtD f, Pt a, Pt b) { return Distance(f, D(b)) < Distance(f, D(a)) ? b : a; };
  if (form_ == kTwoParallels && count_ >= 4) {
    // middle lines from doubled coordinates, halved by the mapping
    for (int k = 0; k < (count_ == 8 ? 2 : 1); ++k) {
      // The first middle line appears once four points exist, the second only with all eight,
      // since its last segment is incomplete before that.
      const Pt* q = p_ + 4 * k;
      bool straight = SameSideProduct(q[0], q[2], q[1], q[3]) >= 0;
      Pt c = straight ? q[2] : q[3], d = straight ? q[3] : q[2];
      dc.Line(view({(double(q[0].x) + c.x) / 2, (double(q[0].y) + c.y) / 2}),
              view({(double(q[1].x) + d.x) / 2, (double(q[1].y) + d.y) / 2}));
    }
  } else if (form_ == kPerp4 && count_ == 4) {
    // P3P4 is kept perpendicular to P1P2, so the foot of P3 on P1P2 is also where the two lines
    // cross. One point therefore serves both tests, and a segment that does not reach it is
    // extended from its nearer end.
    PtD f = PerpendicularFoot(D(p_[2]), D(p_[0]), D(p_[1]));
    if (!IsBetween(f, D(p_[0]), D(p_[1]))) dc.Line(view(f), ToView(nearer(f, p_[0], p_[1])));
    if (!IsBetween(f, D(p_[2]), D(p_[3]))) dc.Line(view(f), ToView(nearer(f, p_[2], p_[3])));
  } else if (form_ == kPerp3 && count_ == 4) {
    PtD f = D(p_[3]);
    if (!IsBetween(f, D(p_[0]), D(p_[1]))) dc.Line(ToView(p_[3]), ToView(nearer(f, p_[0], p_[1])));
    // the base copied through P3 with its length, centred on P3
    double len = Distance(p_[0], p_[1]);
    // A base without length has no direction to copy.
    if (len <= 0) return;
    double hx = (double(p_[1].x) - p_[0].x) / 2, hy = (double(p_[1].y) - p_[0].y) / 2;
    PtD c = D(p_[2]);
    dc.Line(ToView(p_[2]), view({c.x + hx, c.y + hy}));
    dc.Line(ToView(p_[2]), view({c.x - hx, c.y - hy}));
  }
}

// With measure_only nothing is painted and the label rectangles are cached instead; HitTestLabel
// and MoveLabel rely on those. The perpendicular forms label lengths, the parallel forms label the
// distance.
void Line2::DrawLabel(DrawSurface& dc, bool measure_only) {
  auto value = [&](double v) {
    std::u16string t = FormatSingle(Env(), v);
    if (Env().settings.draw_size_unit) AppendUnitSymbol(t, IsCalibrated());
    return t;
  };
  Pt o = ScrollOrigin();
  auto put = [&](const std::u16string& text, Pt anchor, int32_t code, Rc& cache) {
    anchor = ToView(anchor);
    if (!measure_only) return DrawLabelText(dc, text, anchor, code);
    // A label that cannot be measured leaves an empty rectangle, so an old one is not hit by
    // mistake.
    Rc r;
    cache =
        MeasureLabel(dc, text, anchor, code, r) ? Rc{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y} : Rc{};
  };
  double v = 0;
  if (form_ == kPerp4 || form_ == kPerp3) {
    if (GetPerimeter(v)) {
      Pt a = form_ == kPerp3 ? Pt{(p_[2].x + p_[3].x) / 2, (p_[2].y + p_[3].y) / 2} : p_[0];
      put(value(v), {a.x + label_offset_.x, a.y + label_offset_.y}, form_ == kPerp3 ? 7 : 6, label_rect_);
    }
    if (form_ == kPerp4 && GetSecondLength(v))
      put(value(v), {p_[2].x + second_offset_.x, p_[2].y + second_offset_.y}, 6, second_rect_);
    return;
  }
  Pt s, e, ref[2], target[2];
  int kind = 0;
  // kind is assigned inside the condition, and the order matters: s, e, ref and target are valid
  // only after ComputeDistanceLine has returned nonzero.
  if (label_type_ != 4 || !GetDistance(v) || !(kind = ComputeDistanceLine(s, e, ref, target))) return;
  LogPen aux = aux_pen_;
  if (const CLayerSet* set = Set(); set && set->selection_)
    aux.width = MulDiv(aux.width, set->selection_->zoom_num, set->selection_->zoom_den);
  if (!measure_only && dc.SetPen(aux)) {
    dc.Line(ToView(s), ToView(e));
    // extension lines from the nearer end of a segment the distance line does not reach
    auto nearer = [](Pt p, const Pt* seg) { return Distance(p, seg[1]) < Distance(p, seg[0]) ? seg[1] : seg[0]; };
    if (aux_ && !IsBetween(D(e), D(target[0]), D(target[1]))) dc.Line(ToView(nearer(e, target)), ToView(e));
    // Only a shifted line (kind 2) can start outside the reference segment; by default s is its
    // middle.
    if (aux_ && kind == 2 && !IsBetween(D(s), D(ref[0]), D(ref[1]))) dc.Line(ToView(nearer(s, ref)), ToView(s));
  }
  std::u16string text = value(v);
  if (Env().settings.label_name && name_[0]) text = Name() + u" " + text;
  put(text, {(s.x + e.x) / 2 + label_offset_.x, (s.y + e.y) / 2 + label_offset_.y}, 7, label_rect_);
}

void Line2::Constrain(int i) {
  // keeps the invariant of the form after point i (0-based) moved
  switch (form_) {
    // i ^ 1 is the other end of the same segment: 0 pairs with 1, and 2 with 3. The moved end is
    // fitted to the direction of the other segment while its partner stays. P1 and P2 are free
    // until P3P4 exists.
    case kParallelForm:
      if (i == 3)
        p_[3] = ProjectParallel(p_[3], p_[2], p_[0], p_[1]);
      else if (i == 2)
        p_[2] = ProjectParallel(p_[2], p_[3], p_[0], p_[1]);
      else if (count_ >= 4)
        p_[i] = ProjectParallel(p_[i], p_[i ^ 1], p_[2], p_[3]);
      break;
    case kPerp4:
      if (i >= 2)
        p_[i] = SlidePerpendicular(p_[i], p_[i ^ 1], p_[0], p_[1]);
      else if (count_ >= 4)
        p_[i] = SlidePerpendicular(p_[i], p_[i ^ 1], p_[2], p_[3]);
      break;
    case kPerp3:
      // P4 is derived from the other three points, so it is recomputed whichever of them moved.
      if (count_ >= 4) p_[3] = FootOfPerpendicular(p_[0], p_[1], p_[2]);
      break;
    case kTwoParallels:
      // Only the second end of a later segment (P4, P6, P8) is fitted. The first segment sets the
      // direction, and the first end of each later one is free.
      if (i >= 2 && i % 2 == 1) p_[i] = ProjectParallel(p_[i], p_[i - 1], p_[0], p_[1]);
      break;
    default: break;
  }
}

// Moves the point that follows the mouse, which is the last one placed. With three points the
// four-point forms have nothing to move, as P3 is set by the next click.
void Line2::TrackCreate(Pt p) {
  int i;
  if (form_ == kTwoParallels)
    i = std::clamp(count_, 2, 8) - 1;
  else if (count_ == 2)
    i = 1;
  else if (count_ == 4 && form_ != kPerp3)
    i = 3;
  else
    return;
  Pt before = p_[i];
  p_[i] = p;
  // An even count means the moving point closes a segment and must obey the form; with an odd
  // count it only starts one.
  if (form_ != kTwoParallels || count_ == 4 || count_ == 6 || count_ == 8) Constrain(i);
  if (p_[i] == before) return;
  // Puts the old point back for a moment so that Invalidate covers the old position, then stores
  // the new one.
  std::swap(p_[i], before);
  Invalidate();
  p_[i] = before;
  NotifyChanged(kEventGeometry);
}

// Fixes the current point at the click and starts the next one on the same spot. Returns true
// while more points are needed and false when the line is complete.
bool Line2::AddCreatePoint(Pt p) {
  if (form_ == kTwoParallels) {
    if (count_ >= 8) {
      p_[7] = ProjectParallel(p, p_[6], p_[0], p_[1]);
      return false;
    }
    int k = std::max(count_, 2);
    p_[k - 1] = p_[k] = p;
    count_ = k + 1;
    // The raw click has just overwritten p_[k - 1], so the finished segment end is fitted again.
    // At count 5 this is P4, which was tracked as parallel but would otherwise keep the exact
    // click position.
    if (count_ == 4 || count_ == 5) p_[3] = ProjectParallel(p_[3], p_[2], p_[0], p_[1]);
    if (count_ == 6 || count_ == 7) p_[5] = ProjectParallel(p_[5], p_[4], p_[0], p_[1]);
    if (count_ == 8) p_[7] = ProjectParallel(p_[7], p_[6], p_[0], p_[1]);
    return true;
  }
  if (count_ == 2) {
    p_[1] = p_[2] = p;
    count_ = 3;
    return true;
  }
  if (count_ == 3) {
    p_[2] = p_[3] = p;
    count_ = 4;
    // The last point of this form is computed rather than clicked, so creation ends one click
    // earlier than in the other four-point form.
    if (form_ == kPerp3) {
      Invalidate();
      p_[3] = FootOfPerpendicular(p_[0], p_[1], p_[2]);
      NotifyChanged(kEventGeometry);
      return false;
    }
    return true;
  }
  p_[3] = p;
  Constrain(3);
  return false;
}

// Handles are numbered from 1. A plain drag keeps the relation by limiting the dragged end; a Ctrl
// drag lets it move freely and turns the other segments, using the points stored by BeginDrag.
void Line2::MoveHandle(int32_t h, Pt p, uint32_t keys) {
  if (h < 1 || h > std::clamp(count_, 0, 8)) return;
  p = ClampToImage(p);
  int i = h - 1;
  if (p_[i] == p) return;
  Invalidate();
  if (form_ == kPerp3 && i == 3) {
    // Dragging the foot slides it along the base and takes P3 with it, so the height is kept. With
    // a horizontal base, foot (4,0) and P3 (4,7), a drag to (6,3) gives foot (6,0) and P3 (6,7).
    Pt old = p_[3];
    if (p_[0].x == p_[1].x)
      p_[3] = {p_[0].x, p.y}, p_[2].y = p.y;
    else if (p_[0].y == p_[1].y)
      p_[3] = {p.x, p_[0].y}, p_[2].x = p.x;
    else {
      p_[3] = FootOfPerpendicular(p_[0], p_[1], p);
      p_[2].x += p_[3].x - old.x, p_[2].y += p_[3].y - old.y;
    }
  } else if ((keys & kKeyControl) && g_ctrl_drag.shape == this && form_ == kTwoParallels && g_ctrl_drag.index == 8) {
    // the three other segments turn parallel to the dragged one, keeping the end of the dragged end's role
    std::copy(g_ctrl_drag.pts, g_ctrl_drag.pts + 8, p_);
    p_[i] = p;
    // Clearing or setting the lowest bit gives the two ends of the dragged segment: i = 5 yields 4
    // and 5.
    Pt a = p_[i & ~1], b = p_[i | 1];
    bool keep_odd = i % 2 == 1;   // P2, P4, P6, P8 dragged: the other segments keep P1, P3, P5, P7
    for (int k = 0; k + 1 < std::clamp(count_, 0, 8); k += 2) {
      if (k == (i & ~1)) continue;
      int moved = keep_odd ? k + 1 : k;
      p_[moved] = ProjectParallel(p_[moved], p_[moved ^ 1], a, b);
    }
  } else if ((keys & kKeyControl) && g_ctrl_drag.shape == this && (form_ == kParallelForm || form_ == kPerp4) &&
             count_ >= 4 && g_ctrl_drag.index >= 0 && g_ctrl_drag.index < 4) {
    // the dragged segment turns freely; the other turns about its other end to keep the relation
    int r = g_ctrl_drag.index;
    p_[i] = p;
    // Starts from the remembered point, not from the result of the previous mouse move, so the
    // rounding of repeated projections does not add up and the segment does not shrink step by
    // step.
    p_[r] = g_ctrl_drag.pts[r];
    Pt a = p_[i & ~1], b = p_[i | 1];
    p_[r] =
        form_ == kParallelForm ? ProjectParallel(p_[r], p_[r ^ 1], a, b) : SlidePerpendicular(p_[r], p_[r ^ 1], a, b);
  } else {
    p_[i] = p;
    if (form_ == kTwoParallels) {
      // The direction has to come from a segment other than the dragged one: the second for P1 and
      // P2, the first for all others. The end can then only slide along its own line.
      Pt a = i < 2 ? p_[2] : p_[0], b = i < 2 ? p_[3] : p_[1];
      p_[i] = ProjectParallel(p_[i], p_[i ^ 1], a, b);
    } else {
      Constrain(i);
    }
  }
  NotifyChanged(kEventGeometry);
  Invalidate();
}

void Line2::BeginDrag(int32_t h, uint32_t keys) {
  if (!(keys & kKeyControl)) return;
  // Has to run before the first MoveHandle of a Ctrl drag; without a matching shape there, the
  // drag is treated as a plain one.
  std::copy(p_, p_ + 8, g_ctrl_drag.pts);
  g_ctrl_drag.shape = this;
  // Maps the dragged handle to the index of the point that turns with it: handle 1 moves P3 about
  // P4, handle 4 moves P2 about P1.
  static const int32_t kPartner[] = {2, 3, 0, 1};
  g_ctrl_drag.index = form_ == kTwoParallels ? 8 : h >= 1 && h <= 4 ? kPartner[h - 1] : -1;
}

// out is left unchanged for a handle number outside the existing points.
void Line2::GetHandlePoint(int32_t i, PtD& out) const {
  if (i >= 1 && i <= std::min(count_, 8)) out = D(p_[i - 1]);
}

bool Line2::HitTest(Pt p) const {
  int n = std::clamp(count_, 0, 8);
  if (form_ != kTwoParallels) {
    if (n < 3) return false;
    return (n >= 4 && HitSegments(*this, p_ + 2, 1, p)) || HitSegments(*this, p_, 1, p);
  }
  return HitTestPart(p) >= 0;   // the segments, then the middle lines when they are drawn
}

// A line without points counts as inside, since no point fails the test.
bool Line2::IsInsideRect(const Rc& r) const {
  Rc b = r.Normalized();
  int n = std::clamp(count_, 0, 8);
  if (form_ != kTwoParallels && count_ > 4) return false;
  for (int i = 0; i < n; ++i)
    if (!b.Contains(p_[i])) return false;
  return true;
}

bool Line2::ClampOffset(int32_t& dx, int32_t& dy) const {
  // the point following the mouse (count 3) and the foot of form 2 are not tested
  int n = std::clamp(count_, 0, 8);
  if (form_ != kTwoParallels && n == 3) n = 2;
  if (form_ == kPerp3 && n == 4) n = 3;
  return ClampPoints(*this, p_, n, dx, dy);
}

void Line2::Offset(int32_t dx, int32_t dy) {
  // ClampOffset changes dx and dy by reference, so the loop below adds the limited shift.
  if ((dx == 0 && dy == 0) || !ClampOffset(dx, dy)) return;
  Invalidate();
  int n = std::clamp(count_, 0, 8);
  // P3 still follows the mouse at this stage and stays where it is.
  if (form_ == kPerp3 && n == 3) n = 2;
  for (int i = 0; i < n; ++i) p_[i].x += dx, p_[i].y += dy;
  if (form_ == kPerp3 && n == 4) p_[3] = FootOfPerpendicular(p_[0], p_[1], p_[2]);
  Invalidate();
  NotifyChanged(kEventGeometry);
}

bool Line2::HitTestLabel(Pt client, int32_t& part) const {
  Pt s, e;
  if ((form_ == kParallelForm || form_ == kTwoParallels) && label_type_ == 4 && ComputeDistanceLine(s, e)) {
    double z = Zoom();
    Pt o = ScrollOrigin();
    // The comparison is made in zoomed pixels without the scroll origin, so the tolerance is the
    // same on screen at every zoom.
    PtD p{double(client.x) - o.x, double(client.y) - o.y};
    if (PointLineDistance(p, {s.x * z, s.y * z}, {e.x * z, e.y * z}) < Env().settings.hit_tolerance)
      return part = 1, true;
  }
  if (!second_rect_.IsEmpty() && second_rect_.Contains(client)) return part = 1, true;
  return Shape::HitTestLabel(client, part);
}

void Line2::MoveLabel(int32_t dx, int32_t dy, int32_t part) {
  if (part == 0) return Shape::MoveLabel(dx, dy, part);
  if (part != 1) return;
  if ((form_ == kParallelForm || form_ == kTwoParallels) && label_type_ == 4) {
    // the distance line slides along the reference line, without a limit
    Invalidate();
    // second_offset_ has two uses: here it slides the distance line, and ComputeDistanceLine reads
    // one of its axes; for the perpendicular forms it displaces the second label.
    second_offset_.x += dx, second_offset_.y += dy;
    Invalidate();
  } else if (MoveLabelRect(dx, dy, second_rect_)) {
    Invalidate();
    second_offset_.x += dx, second_offset_.y += dy;
    Invalidate();
  }
}

// Returns 0 to 3 for a segment, 10 or 11 for a middle line and -1 for no hit. OffsetPart decodes
// the same numbers, so both have to change together.
int32_t Line2::HitTestPart(Pt p) const {
  int n = std::clamp(count_, 0, 8);
  if (form_ != kTwoParallels) {
    if (n < 3) return -1;
    if (HitSegments(*this, p_, 1, p)) return 0;
    // The height of the three-point form is not a part of its own, because its foot is derived
    // from the base.
    if (n >= 4 && form_ != kPerp3 && HitSegments(*this, p_ + 2, 1, p)) return 1;
    return -1;
  }
  for (int k = 0; 2 * k + 1 < n; ++k)
    if (HitSegments(*this, p_ + 2 * k, 1, p)) return k;
  if (aux_) {
    for (int k = 0; k < (n == 8 ? 2 : n >= 4 ? 1 : 0); ++k) {
      const Pt* q = p_ + 4 * k;
      bool straight = SameSideProduct(q[0], q[2], q[1], q[3]) >= 0;
      Pt c = straight ? q[2] : q[3], d = straight ? q[3] : q[2];
      PtD a{(double(q[0].x) + c.x) / 2, (double(q[0].y) + c.y) / 2},
          b{(double(q[1].x) + d.x) / 2, (double(q[1].y) + d.y) / 2};
      if (NearSegmentBoxF(a, b, D(p), Tolerance(), PenHalf()) && NearLineF(a, b, D(p), Tolerance(), PenHalf()))
        return 10 + k;
    }
  }
  return -1;
}

// Moves whole segments, which keeps their directions and so the relation between them. Part 11
// gives first = 4 and last = 8, the second pair of parallels.
void Line2::OffsetPart(int32_t dx, int32_t dy, int32_t part) {
  if (dx == 0 && dy == 0) return;
  int n = std::clamp(count_, 0, 8), first = 0, last = 0;   // moved points: first..last-1
  if (form_ == kTwoParallels) {
    if (part >= 0 && part <= 3)
      first = 2 * part, last = 2 * part + 2;
    else if (part == 10 || part == 11)
      first = 4 * (part - 10), last = first + 4;
    else
      return;
  } else if (part == 0) {
    last = 2;
  } else {
    first = 2, last = n;
  }
  last = std::min(last, n);
  if (first >= last) return;
  if (!Set()) return;
  Rc img = ImageRect();
  // The test covers the whole line, not just the moved part: if any point is outside the image,
  // the part moves without a limit.
  bool all_inside = std::all_of(p_, p_ + n, [&](Pt q) { return img.Contains(q); });
  if (all_inside) ClampPoints(*this, p_ + first, last - first, dx, dy);
  if (dx == 0 && dy == 0) return;
  Invalidate();
  for (int k = first; k < last; ++k) p_[k].x += dx, p_[k].y += dy;
  // P3 and the base can move separately, so the foot has to be found again.
  if (form_ == kPerp3 && n == 4) p_[3] = FootOfPerpendicular(p_[0], p_[1], p_[2]);
  Invalidate();
  NotifyChanged(kEventGeometry);
}

// Shifts all eight slots whatever the count, and neither repaints nor notifies.
void Line2::ShiftBack(int32_t dx, int32_t dy) {
  for (auto& p : p_) p.x -= dx, p.y -= dy;
}

Shape* Line2::Clone(CLayer* layer) const {
  Line2* c = new Line2(*this);
  // The cached label rectangles belong to the original's last measurement and would give false
  // hits. layer_ is cleared before AddShape; without a layer, the caller holds the only pointer to
  // the copy.
  c->label_rect_ = c->second_rect_ = Rc{};
  c->layer_ = nullptr;
  if (layer) layer->AddShape(c);
  return c;
}

// Writes all eight points even when fewer are used, so the record has a fixed layout. The order
// has to match Load.
bool Line2::Save(ByteWriter& w, int32_t ox, int32_t oy) const {
  Shape::Save(w, ox, oy);
  w.I32(form_), w.I32(count_);
  SavePointsRelative(w, p_, ox, oy, 8);
  w.I32(aux_);
  w.U32(aux_pen_.style), w.I32(aux_pen_.width), w.I32(aux_pen_.width_y), w.U32(aux_pen_.color);
  w.I32(second_offset_.x), w.I32(second_offset_.y);
  return true;
}

bool Line2::Load(ByteReader& r, uint32_t length, uint8_t version) {
  // Older records hold four points and no second offset; clearing first keeps values from a
  // previous state out of the remaining fields.
  for (auto& p : p_) p = Pt{};
  second_offset_ = Pt{};
  if (!Shape::Load(r, length, version) || !r.I32(form_) || !r.I32(count_) || !LoadPoints(r, p_, 4)) return false;
  // Fields were added at the end by version: the last four points and the auxiliary pen from 2,
  // the second offset from 4. A new field needs its own version test after these.
  if (version >= 2 && !(LoadPoints(r, p_ + 4, 4) && r.I32(aux_) && r.U32(aux_pen_.style) && r.I32(aux_pen_.width) &&
                        r.I32(aux_pen_.width_y) && r.U32(aux_pen_.color)))
    return false;
  if (version >= 4 && !(r.I32(second_offset_.x) && r.I32(second_offset_.y))) return false;
  return true;
}

// Writes at most four points to out, divided by the scale, and returns their number.
int32_t Line2::GetPoints(PtD* out) const {
  double s = Scale();
  if (form_ == kTwoParallels) {
    if (count_ != 8) return 0;
    // ends of the two middle lines
    for (int i = 0; i < 2; ++i) {
      const Pt* q = p_ + 4 * i;
      out[2 * i] = {(double(q[0].x) + q[2].x) / 2 / s, (double(q[0].y) + q[2].y) / 2 / s};
      out[2 * i + 1] = {(double(q[1].x) + q[3].x) / 2 / s, (double(q[1].y) + q[3].y) / 2 / s};
    }
    return 4;
  }
  int n = std::clamp(count_, 0, 4);
  for (int i = 0; i < n; ++i) out[i] = {p_[i].x / s, p_[i].y / s};
  return n;
}

// For the three-point form this is the height P3P4, for the other two the length of P1P2. p is
// written only when the result is true.
bool Line2::GetPerimeter(double& p) const {
  double s = Scale();
  if (form_ == kParallelForm || form_ == kPerp4) return count_ >= 2 && (p = Len(p_[0], p_[1], s), true);
  if (form_ == kPerp3) return count_ >= 4 && (p = Len(p_[2], p_[3], s), true);
  return false;
}

bool Line2::GetSecondLength(double& l) const {
  return (form_ == kParallelForm || form_ == kPerp4) && count_ >= 4 && (l = Len(p_[2], p_[3], Scale()), true);
}

bool Line2::GetDistance(double& d) const {
  if (form_ == kParallelForm) {
    if (count_ < 4 || p_[0] == p_[1] || p_[2] == p_[3]) return false;
    d = ParallelLineDistance(D(p_[0]), D(p_[1]), D(p_[2])) / Scale();
    return true;
  }
  if (form_ == kTwoParallels && count_ == 8) {
    // Sums instead of means keep the coordinates whole, so the distance comes out doubled and is
    // halved below. Lines at y 0, 4, 20 and 24 give sums 4 and 44, and 40 / 2 = 20.
    auto sum = [](Pt a, Pt b) { return PtD{double(a.x) + b.x, double(a.y) + b.y}; };
    PtD a = sum(p_[0], p_[2]), b = sum(p_[1], p_[3]), c = sum(p_[4], p_[6]), e = sum(p_[5], p_[7]);
    if (a == b || c == e) return false;
    d = ParallelLineDistance(a, b, c) / 2 / Scale();
    return true;
  }
  return false;
}

bool Line2::GetAngle(double& a) const {
  return count_ >= 2 && GetKind() >= 0 && (a = LineDirection(p_[0], p_[1]), true);
}

bool Line2::GetAngle2(double& a) const {
  return (form_ == kPerp4 || form_ == kPerp3) && count_ >= 4 && (a = LineDirection(p_[2], p_[3]), true);
}

// The height is reported from the foot to P3, so the start is P4 and the end, in GetEndPoint, is
// P3.
bool Line2::GetStartPoint(PtD& p) const {
  double s = Scale();
  return form_ == kPerp3 && count_ >= 4 && (p = {p_[3].x / s, p_[3].y / s}, true);
}

bool Line2::GetEndPoint(PtD& p) const {
  double s = Scale();
  return form_ == kPerp3 && count_ >= 4 && (p = {p_[2].x / s, p_[2].y / s}, true);
}

bool Line2::GetProperties(PropertyRecord& rec) const {
  int32_t kind = GetKind();
  if (kind < 0) return false;
  const KindDefaults& d = Env().settings.kinds[kind];
  if (rec.request & kRequestAppearance) {
    AddCaptionItem(rec);
    AddLabelTypeItem(rec);
    AddPenItems(rec, d.aux_pen.color);
    rec.AddValue(kPropMLine, aux_);
    rec.AddRange(kPropMLineWidth, aux_pen_.width, 0, 8);
    rec.AddRange(kPropMLineColor, int32_t(aux_pen_.color), int32_t(d.aux_pen.color), 0);
    rec.AddRange(kPropMLineStyle, int32_t(aux_pen_.style), 0, 4);
  }
  if (rec.request & kRequestResults) {
    const bool perp = form_ == kPerp4 || form_ == kPerp3;
    if (form_ == kPerp4 && count_ >= 4)
      AddPointRowF(rec, *this, Env().Text("ids_layerdll_foot"), PerpendicularFoot(D(p_[2]), D(p_[0]), D(p_[1])));
    if (form_ != kTwoParallels) AddLengthRow(rec, *this, "ids_layerdll_sheet5");
    if (perp && count_ >= 4) {
      // the slopes of both lines, y pointing up
      auto slope = [this](Pt a, Pt b, const char* format) -> std::u16string {
        // A format is passed for the first slope only, whose text ends with the list separator; a
        // vertical line has no slope and shows NA.
        if (a.x == b.x) return format ? u"NA, " : u"NA";
        // Image rows grow downwards, hence the minus sign: (0,10) to (10,0) gives -(10) / -10 = 1,
        // a rising line.
        double m = -(double(a.y) - b.y) / (double(a.x) - b.x);
        return format ? Format(format, m) : FormatSingle(Env(), m);
      };
      rec.AddResult(Env().Text("ids_layerdll_slope"), slope(p_[0], p_[1], ListFormat(Env())) + slope(p_[2], p_[3], nullptr));
    } else if (count_ >= 2) {
      AddSlopeRow(Env(), rec, {p_[0].x - p_[1].x, p_[0].y - p_[1].y});
    }
    AddAngleRows(rec, *this);
    if (form_ == kParallelForm || form_ == kTwoParallels) AddDistanceRow(rec, *this);
  }
  if (rec.request & kRequestPoints) {
    const int n = std::clamp(count_, 0, 8);
    for (int i = 0; i < n; ++i) {
      // Numbers the segments from 1: i = 6 and i = 7 both give 4.
      const int k = i / 2 + 1;
      std::u16string title;
      if (form_ == kPerp3 && i == 3)
        title = Env().Text("ids_layerdll_foot");
      else if (form_ == kTwoParallels || i < 4)
        title = PointTitle(Env(), i % 2 == 0 ? "ids_layerdll_sheet7" : "ids_layerdll_sheet8", k);
      if (form_ != kTwoParallels && i >= 4) break;
      rec.AddPoint(title, p_[i]);
    }
  }
  return true;
}

bool Line2::SetProperty(const AppearanceItem& item) {
  if (item.id == kPropLabelType) return SetLabelTypeProperty(item);
  // Changes go to copies first, so a value that is already set causes neither an event nor a
  // repaint, though the result is still true.
  LogPen p = aux_pen_;
  int32_t aux = aux_;
  switch (item.id) {
    case kPropMLine: aux = item.value ? 1 : 0; break;
    case kPropMLineWidth: p.width = std::clamp(item.value, 0, 8); break;
    case kPropMLineColor: p.color = uint32_t(item.value); break;
    case kPropMLineStyle: p.style = uint32_t(std::clamp(item.value, 0, 4)); break;
    default: return SetPenProperty(item);
  }
  if (!(p == aux_pen_) || aux != aux_) {
    aux_pen_ = p, aux_ = aux;
    NotifyChanged(kEventAppearance);
    Invalidate();
  }
  return true;
}

// ---- Angle ----

Angle::Angle(LayerEnvironment& env) : Shape(env, kAngle) {
  label_type_ = Env().settings.kinds[kAngle].label;
}

// With four points the angle lies between the separate lines P1P2 and P3P4; otherwise it is at the
// vertex P2 of P1, P2, P3.
Angle::Angle(LayerEnvironment& env, Pt c, bool four) : Shape(env, kAngle), count_(2), four_(four ? 1 : 0) {
  label_type_ = Env().settings.kinds[kAngle].label;
  pen_ = Env().settings.kinds[kAngle].pen;
  p_[0] = p_[1] = c;
}

void Angle::GetGeometry(ShapeGeometry& g) const {
  // Unlike Line2, an incomplete angle leaves g entirely unchanged, the name included.
  if (count_ != (four_ ? 4 : 3)) return;
  g.name = Name();
  g.type = 1;
  std::copy(p_, p_ + count_, g.pts);
}

void Angle::Draw(DrawSurface& dc) {
  if (count_ < 2) return;
  const CLayerSet* set = Set();
  LogPen pen = pen_;
  if (set && set->selection_) pen.width = MulDiv(pen.width, set->selection_->zoom_num, set->selection_->zoom_den);
  if (!dc.SetPen(pen)) return;
  if (!four_) {
    Pt v[3] = {ToView(p_[0]), ToView(p_[1]), ToView(p_[2])};
    dc.Polyline(v, count_ >= 3 ? 3 : 2);
  } else {
    dc.Line(ToView(p_[0]), ToView(p_[1]));
    // With three points P3 has no partner yet, so only the first line is drawn.
    if (count_ == 4) dc.Line(ToView(p_[2]), ToView(p_[3]));
  }
  DrawLabels(dc);
}

int32_t Angle::GetLabelAnchor(Pt& a) const {
  Pt off = label_offset_;
  if (!four_) {
    if (count_ >= 3) a = ToView(Pt{p_[1].x + off.x, p_[1].y + off.y});
    return 3;
  }
  if (count_ != 4) return 0;
  PtD i;
  // The label sits at the crossing of the two lines if that is inside the image, otherwise at the
  // end of P1P2 nearer to it. Parallel lines have no crossing and use P1.
  if (LineIntersection(i, D(p_[0]), D(p_[1]), D(p_[2]), D(p_[3]))) {
    Rc img = ImageRect();
    if (i.x >= img.left && i.x <= img.right && i.y >= img.top && i.y <= img.bottom) {
      double z = Zoom();
      a = {RoundCoord((off.x + i.x) * z), RoundCoord((off.y + i.y) * z)};
    } else {
      Pt n = Distance(D(p_[1]), i) < Distance(D(p_[0]), i) ? p_[1] : p_[0];
      a = ToView(Pt{n.x + off.x, n.y + off.y});
    }
  } else {
    a = ToView(Pt{p_[0].x + off.x, p_[0].y + off.y});
  }
  return 6;
}

bool Angle::IsLabelShown() const {
  return label_type_ != 0 && count_ == (four_ ? 4 : 3);
}

bool Angle::FormatLabel(std::u16string& out) const {
  double a = 0;
  if (!GetAngle(a)) return false;
  // GetAngle returns radians; the factor converts them to the unit chosen in the settings.
  out = FormatSingle(Env(), a * AngleFactor(Units().angle_unit));
  AppendAngleSymbol(out);
  return true;
}

void Angle::GetHandlePoint(int32_t i, PtD& out) const {
  if (i >= 1 && i <= std::clamp(count_, 0, 4)) out = D(p_[i - 1]);
}

bool Angle::HitTest(Pt p) const {
  if (!four_) {
    if (count_ < 3) return false;
    // The vertex is listed twice because HitSegments expects separate pairs of points.
    Pt segs[4] = {p_[0], p_[1], p_[1], p_[2]};
    return HitSegments(*this, segs, 2, p);
  }
  return count_ == 4 && HitSegments(*this, p_, 2, p);
}

bool Angle::IsInsideRect(const Rc& r) const {
  if (count_ > 4 || count_ < 0) return false;
  Rc b = r.Normalized();
  for (int i = 0; i < count_; ++i)
    if (!b.Contains(p_[i])) return false;
  return true;
}

bool Angle::ClampOffset(int32_t& dx, int32_t& dy) const {
  return ClampPoints(*this, p_, std::clamp(count_, 0, 4), dx, dy);
}

void Angle::MoveHandle(int32_t h, Pt p, uint32_t) {
  if (h < 1 || h > std::clamp(count_, 0, 4)) return;
  p = ClampToImage(p);
  if (p_[h - 1] == p) return;
  Invalidate();
  p_[h - 1] = p;
  NotifyChanged(kEventGeometry);
  Invalidate();
}

void Angle::TrackCreate(Pt p) {
  int i = std::clamp(count_, 2, 4) - 1;
  if (p_[i] == p) return;
  Invalidate();
  p_[i] = p;
  NotifyChanged(kEventGeometry);
}

// Fixes the last point and adds the next one on the same spot. The three-point form goes from
// count 2 to 3 on the first call (true), and the second call sets P3 and ends creation (false).
bool Angle::AddCreatePoint(Pt p) {
  int full = four_ ? 4 : 3;
  if (count_ < 1 || count_ > full) return false;
  p_[count_ - 1] = p;
  if (count_ >= full) return false;
  p_[count_++] = p;
  return true;
}

void Angle::Offset(int32_t dx, int32_t dy) {
  if ((dx == 0 && dy == 0) || !ClampOffset(dx, dy)) return;
  Invalidate();
  // At count 2 the unused third point is shifted too, which does no harm: AddCreatePoint
  // overwrites it.
  for (int i = 0; i < (four_ && count_ == 4 ? 4 : 3); ++i) p_[i].x += dx, p_[i].y += dy;
  Invalidate();
  NotifyChanged(kEventGeometry);
}

void Angle::ShiftBack(int32_t dx, int32_t dy) {
  for (auto& p : p_) p.x -= dx, p.y -= dy;
}

Shape* Angle::Clone(CLayer* layer) const {
  Angle* c = new Angle(*this);
  c->label_rect_ = Rc{};
  c->layer_ = nullptr;
  if (layer) layer->AddShape(c);
  return c;
}

// The three-point form writes no flag at all; Load tells the forms apart by the record length, so
// adding a field here would break that test.
bool Angle::Save(ByteWriter& w, int32_t ox, int32_t oy) const {
  Shape::Save(w, ox, oy);
  SavePointsRelative(w, p_, ox, oy, 3);
  if (four_) {
    w.U8(1);
    SavePointsRelative(w, p_ + 3, ox, oy, 1);
  }
  return true;
}

bool Angle::Load(ByteReader& r, uint32_t length, uint8_t version) {
  if (!Shape::Load(r, length, version) || !LoadPoints(r, p_, 3)) return false;
  size_t common = version >= 4 ? kCommonRecordSize : kOldCommonRecordSize;
  // 24 bytes are three points of 8 bytes each. Anything longer carries the flag byte and the
  // fourth point.
  if (length == common + 24) {
    four_ = 0, p_[3] = Pt{}, count_ = 3;
    return true;
  }
  count_ = 4;
  return r.U8(four_) && LoadPoints(r, p_ + 3, 1);
}

int32_t Angle::GetPoints(PtD* out) const {
  double s = Scale();
  int n = std::clamp(count_, 0, 4);
  for (int i = 0; i < n; ++i) out[i] = {p_[i].x / s, p_[i].y / s};
  return n;
}

bool Angle::GetAngle(double& a) const {
  if (!four_) return count_ == 3 && (a = VertexAngle(p_[0], p_[1], p_[2]), true);
  return count_ == 4 && (a = LineAngle(D(p_[0]), D(p_[1]), D(p_[2]), D(p_[3])), true);
}

// The ends are reported in reverse order of creation: P1 is the end and P3 the start.
bool Angle::GetEndPoint(PtD& p) const {
  double s = Scale();
  return !four_ && count_ == 3 && (p = {p_[0].x / s, p_[0].y / s}, true);
}
bool Angle::GetStartPoint(PtD& p) const {
  double s = Scale();
  return !four_ && count_ == 3 && (p = {p_[2].x / s, p_[2].y / s}, true);
}
bool Angle::GetCenter(PtD& p) const {
  double s = Scale();
  if (four_ || count_ != 3) return false;
  // The mean of the three points, with the scale in the divisor: (0,0), (3,0), (3,6) at scale 2
  // gives 9 / 6 and 6 / 6, that is (1.5,1) before any wider use.
  p = {(double(p_[0].x) + p_[1].x + p_[2].x) / (3 * s), (double(p_[0].y) + p_[1].y + p_[2].y) / (3 * s)};
  return true;
}

bool Angle::GetProperties(PropertyRecord& rec) const {
  if (rec.request & kRequestAppearance) {
    AddCaptionItem(rec);
    AddLabelTypeItem(rec);
    AddPenItems(rec, Env().settings.kinds[kAngle].pen.color);
  }
  if (rec.request & kRequestResults) {
    AddAngleRows(rec, *this);
    if (four_ && count_ == 4) {
      PtD i;
      Rc img = ImageRect();
      // The same image test as in GetLabelAnchor; parallel lines and a crossing outside the image
      // both show NA.
      if (LineIntersection(i, D(p_[0]), D(p_[1]), D(p_[2]), D(p_[3])) && i.x >= img.left && i.x <= img.right &&
          i.y >= img.top && i.y <= img.bottom)
        AddPointRowF(rec, *this, Env().Text("ids_layerdll_intersection"), i);
      else
        rec.AddResult(Env().Text("ids_layerdll_intersection"), u"NA");
    }
  }
  if (rec.request & kRequestPoints)
    for (int i = 0; i < std::clamp(count_, 0, four_ ? 4 : 3); ++i) rec.AddPoint(PointNameTitle(Env(), i + 1), p_[i]);
  return true;
}

// The index counts from 0, unlike the handle numbers of MoveHandle. False means that nothing was
// changed, which includes setting the same point again.
bool Angle::SetPointProperty(int32_t index, const PointItem& item, char16_t) {
  if (index < 0 || index > 3 || p_[index] == item.point) return false;
  Invalidate();
  p_[index] = item.point;
  NotifyChanged(kEventGeometry);
  Invalidate();
  return true;
}

bool Angle::SetProperty(const AppearanceItem& item) {
  if (item.id == kPropLabelType) return SetLabelTypeProperty(item);
  return SetPenProperty(item);
}

}   // namespace zv::layers
