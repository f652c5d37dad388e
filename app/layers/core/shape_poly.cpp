// Polygons and the two curve kinds.
#include <algorithm>
#include <cmath>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/units.h"
#include "app/layers/core/value_text.h"

namespace zv::layers {

// Adds up the straight segments; fewer than two points give 0. The closing edge counts only from
// three points on, because with two it would add the same segment twice. For (0,0), (3,0), (3,4)
// the open length is 7 and the closed one 12.
double PolylineLength(const Pt* pts, int n, bool closed) {
  if (n < 2) return 0;
  double sum = 0;
  for (int i = 0; i + 1 < n; ++i) sum += Distance(pts[i], pts[i + 1]);
  if (closed && n >= 3) sum += Distance(pts[n - 1], pts[0]);
  return sum;
}

// Sums the signed trapezoid of every edge, with the modulo closing the ring. The sign depends on
// the winding, so the absolute value is taken at the end. The square (0,0), (2,0), (2,2), (0,2)
// adds 0, 0, 8 and 0, which gives 4.
double PolygonArea(const Pt* pts, int n) {
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const Pt& a = pts[i];
    const Pt& b = pts[(i + 1) % n];
    // Widened to 64 bits first, since the difference or sum of two int32 coordinates can overflow.
    sum += double(int64_t(a.x) - b.x) * double(int64_t(a.y) + b.y);
  }
  return std::fabs(sum) / 2;
}

Poly::Poly(LayerEnvironment& env, int32_t kind) : Shape(env, kind) {}

// The covering rectangle starts as the single point, but pts_ stays empty: the points have to be
// appended separately. Every kind other than kPoly takes its defaults from the kCurve entry.
Poly::Poly(LayerEnvironment& env, int32_t kind, Pt first) : Shape(env, kind, Rc{first.x, first.y, first.x, first.y}) {
  const KindDefaults& d = Env().settings.kinds[kind == kPoly ? kPoly : kCurve];
  label_type_ = d.label;
  pen_ = d.pen;
  if (kind == kPoly) brush_flag_ = d.fill, brush_ = d.brush;
}

void Poly::GetGeometry(ShapeGeometry& g) const {
  g.name = Name();
  g.type = class_kind_;
  g.list = pts_;
}

void Poly::Draw(DrawSurface& dc) {
  const CLayerSet* set = Set();
  // Scaled on a copy, so the stored width stays independent of the zoom.
  LogPen pen = pen_;
  if (set && set->selection_) pen.width = MulDiv(pen.width, set->selection_->zoom_num, set->selection_->zoom_den);
  bool polygon = class_kind_ == kPoly;
  if (!dc.SetPen(pen) || !dc.SetBrush(polygon && brush_flag_ ? &brush_ : nullptr)) return;
  std::vector<Pt> v(pts_);
  for (auto& p : v) p = ToView(p);
  int n = int(v.size());
  // A polygon that still has only two points falls through to the open line.
  if (polygon && n >= 3)
    dc.Polygon(v.data(), n);
  else if (n >= 2)
    dc.Polyline(v.data(), n);
  if (class_kind_ == kCurve) {
    int32_t h = std::max(1, Env().settings.handle_half);
    for (const Pt& p : v) dc.Line({p.x - h, p.y}, {p.x + h + 1, p.y}), dc.Line({p.x, p.y - h}, {p.x, p.y + h + 1});
  }
  DrawLabels(dc);
}

// The offset is added before the conversion to view coordinates, so it is kept in image units.
// Without points the anchor is left untouched.
int32_t Poly::GetLabelAnchor(Pt& a) const {
  if (pts_.empty()) return 0;
  a = ToView(Pt{pts_[0].x + label_offset_.x, pts_[0].y + label_offset_.y});
  return 2;
}

bool Poly::IsLabelShown() const {
  return label_type_ != 0 && int(pts_.size()) >= (class_kind_ == kPoly ? 3 : 2);
}

// Types 2 and 3 show the length, and any other type the area, which only polygons have; a curve
// with such a type gets no text.
bool Poly::FormatLabel(std::u16string& out) const {
  bool unit = Env().settings.draw_size_unit, cal = IsCalibrated();
  if (label_type_ == 2 || label_type_ == 3) {
    if (!FormatLengthText(out, *this)) return false;
    if (unit) AppendUnitSymbol(out, cal);
    return true;
  }
  if (class_kind_ != kPoly || !FormatAreaText(out, *this)) return false;
  if (unit) AppendSquaredUnitSymbol(out, cal);
  return true;
}

// Handles count from 1, so handle i is pts_[i - 1]. Any other index leaves the output unchanged.
void Poly::GetHandlePoint(int32_t i, PtD& out) const {
  if (i >= 1 && i <= int32_t(pts_.size())) out = {double(pts_[i - 1].x), double(pts_[i - 1].y)};
}

// The interior counts only for a filled polygon; otherwise the point must be near an edge. The
// loop covers consecutive pairs, so the closing edge of a polygon needs its own test after it.
bool Poly::HitTest(Pt p) const {
  int n = int(pts_.size());
  if (class_kind_ == kPoly && brush_flag_ && n >= 3 && PointInPolygon(pts_.data(), n, {double(p.x), double(p.y)}))
    return true;
  double t = Tolerance();
  int32_t w = PenHalf();
  for (int i = 0; i + 1 < n; ++i)
    if (NearSegmentBox(pts_[i], pts_[i + 1], p, t, w) && NearLine(pts_[i], pts_[i + 1], p, t, w)) return true;
  if (class_kind_ == kPoly && n >= 3)
    return NearSegmentBox(pts_[n - 1], pts_[0], p, t, w) && NearLine(pts_[n - 1], pts_[0], p, t, w);
  return false;
}

// A shape without points counts as inside.
bool Poly::IsInsideRect(const Rc& r) const {
  Rc b = r.Normalized();
  return std::all_of(pts_.begin(), pts_.end(), [&](const Pt& p) { return b.Contains(p); });
}

// Narrows the offset to the range that keeps every point in the image, and returns whether any
// movement is left. With an image from 0 to 99 and points at x 10 and 90, the range is -10 to 9,
// so a dx of 20 becomes 9.
bool Poly::ClampOffset(int32_t& dx, int32_t& dy) const {
  if (!Set() || pts_.empty()) return dx != 0 || dy != 0;
  Rc img = ImageRect();
  int64_t lox = INT64_MIN, hix = INT64_MAX, loy = INT64_MIN, hiy = INT64_MAX;
  for (const Pt& p : pts_) {
    // One point already outside turns the limit off. Past this check each range contains 0, so the
    // lower bound passed to clamp never exceeds the upper one.
    if (!img.Contains(p)) return dx != 0 || dy != 0;
    lox = std::max<int64_t>(lox, int64_t(img.left) - p.x), hix = std::min<int64_t>(hix, int64_t(img.right) - p.x);
    loy = std::max<int64_t>(loy, int64_t(img.top) - p.y), hiy = std::min<int64_t>(hiy, int64_t(img.bottom) - p.y);
  }
  dx = int32_t(std::clamp<int64_t>(dx, lox, hix));
  dy = int32_t(std::clamp<int64_t>(dy, loy, hiy));
  return dx != 0 || dy != 0;
}

void Poly::UpdateBounds() {
  if (pts_.empty()) return;
  Rc r{pts_[0].x, pts_[0].y, pts_[0].x, pts_[0].y};
  for (const Pt& p : pts_)
    r.left = std::min(r.left, p.x), r.top = std::min(r.top, p.y), r.right = std::max(r.right, p.x),
    r.bottom = std::max(r.bottom, p.y);
  rect_ = r;
}

void Poly::MoveHandle(int32_t h, Pt p, uint32_t) {
  if (h < 1 || h > int32_t(pts_.size())) return;
  p = ClampToImage(p);
  // Compared after clamping, so dragging on beyond the border raises no further events.
  if (pts_[h - 1] == p) return;
  // Invalidated before and after the change, because the bounds differ and both the old and the
  // new area need repainting.
  Invalidate();
  pts_[h - 1] = p;
  UpdateBounds();
  NotifyChanged(kEventGeometry);
  Invalidate();
}

// Moves the last point, which follows the mouse until the next click. A kCurve shape grows through
// AddCreatePoint alone.
void Poly::TrackCreate(Pt p) {
  if (pts_.empty() || class_kind_ == kCurve || pts_.back() == p) return;
  Invalidate();
  pts_.back() = p;
  UpdateBounds();
  NotifyChanged(kEventGeometry);
  Invalidate();
}

bool Poly::AppendPoint(Pt p) {
  // a record carries at most 1024 points: a longer shape could be saved but never loaded again
  if (pts_.size() >= size_t(kMaxPolyPoints)) return false;
  pts_.push_back(p);
  UpdateBounds();
  return true;
}

bool Poly::AddCreatePoint(Pt p) {
  if (!pts_.empty() && pts_.back() == p) return false;
  // Thins out the points of a kCurve: from (0,0) the point (6,6) at about 8.5 is refused, while
  // (7,6) at about 9.2 is taken.
  if (class_kind_ == kCurve && !pts_.empty() && Distance(pts_.back(), p) < 9.0) return false;
  if (!AppendPoint(p)) return false;
  Invalidate();
  NotifyChanged(kEventGeometry);
  return true;
}

bool Poly::FinishCreate() {
  if (pts_.size() < 4) return false;
  pts_.pop_back();
  Invalidate();
  NotifyChanged(kEventGeometry);
  return true;
}

void Poly::RemoveVertex(int32_t i) {
  if (i < 1 || i > int32_t(pts_.size()) || pts_.size() <= 3) return;
  Invalidate();
  pts_.erase(pts_.begin() + (i - 1));
  Invalidate();
  NotifyChanged(kEventGeometry);
}

void Poly::Offset(int32_t dx, int32_t dy) {
  // ClampOffset changes dx and dy in place, so the shift below uses the limited values. ShiftBack
  // subtracts, hence the negated arguments.
  if ((dx == 0 && dy == 0) || !ClampOffset(dx, dy)) return;
  Invalidate();
  ShiftBack(-dx, -dy);
  Invalidate();
  NotifyChanged(kEventGeometry);
}

void Poly::ShiftBack(int32_t dx, int32_t dy) {
  for (auto& p : pts_) p.x -= dx, p.y -= dy;
  // The base must shift by the same amount, as the bounds are not recomputed from the points here.
  Shape::ShiftBack(dx, dy);
}

Shape* Poly::Clone(CLayer* layer) const {
  Poly* c = new Poly(*this);
  c->label_rect_ = Rc{};
  // Cleared before AddShape, so the copy does not keep pointing at the layer of its source. With a
  // null layer the caller gets an unattached shape.
  c->layer_ = nullptr;
  if (layer) layer->AddShape(c);
  return c;
}

bool Poly::Save(ByteWriter& w, int32_t ox, int32_t oy) const {
  // Checked before anything is written, so a refusal leaves the writer untouched.
  if (pts_.size() > size_t(kMaxPolyPoints)) return false;
  Shape::Save(w, ox, oy);
  w.I32(int32_t(pts_.size()));
  SavePointsRelative(w, pts_.data(), ox, oy, int(pts_.size()));
  return true;
}

bool Poly::Load(ByteReader& r, uint32_t length, uint8_t version) {
  int32_t n = 0;
  if (!Shape::Load(r, length, version) || !r.I32(n) || n < 0 || n > kMaxPolyPoints) return false;
  if (r.Remaining() / 8 < size_t(n)) return false;   // never allocate what the data cannot hold
  pts_.resize(size_t(n));
  return LoadPoints(r, pts_.data(), n);
}

bool Poly::GetArea(double& a) const {
  if (class_kind_ != kPoly || pts_.size() < 3) return false;
  double s = Scale();
  // An area has two dimensions, so the scale is applied twice: 400 at scale 2 gives 100.
  a = PolygonArea(pts_.data(), int(pts_.size())) / (s * s);
  return true;
}

bool Poly::GetPerimeter(double& p) const {
  p = PolylineLength(pts_.data(), int(pts_.size()), class_kind_ == kPoly) / Scale();
  return true;
}

// The mean of the vertices, not the centroid of the surface: an extra vertex at (2,4) on the
// square from (0,0) to (4,4) moves the result from (2,2) to (2,2.4).
bool Poly::GetCenter(PtD& c) const {
  if (class_kind_ != kPoly || pts_.empty()) return false;
  double sx = 0, sy = 0, n = double(pts_.size()), s = Scale();
  for (const Pt& p : pts_) sx += p.x, sy += p.y;
  c = {sx / n / s, sy / n / s};
  return true;
}

bool Poly::SetPointProperty(int32_t, const PointItem& item, char16_t) {
  // The list replaces all points at once, so it must have the same count; an identical list is no
  // change and raises no event.
  if (item.form != 1 || item.points.size() != pts_.size() || item.points == pts_) return false;
  Invalidate();
  pts_ = item.points;
  UpdateBounds();
  Invalidate();
  NotifyChanged(kEventGeometry);
  return true;
}

bool Poly::GetProperties(PropertyRecord& rec) const {
  const KindDefaults& d = Env().settings.kinds[class_kind_ == kPoly ? kPoly : kCurve];
  if (rec.request & kRequestAppearance) {
    AddCaptionItem(rec);
    AddLabelTypeItem(rec);
    AddPenItems(rec, d.pen.color);
    if (class_kind_ == kPoly) AddBrushItems(rec, d.brush.color);
  }
  if (rec.request & kRequestResults) {
    if (class_kind_ == kPoly) {
      AddCenterRow(rec, *this, "ids_layerdll_center");
      AddLengthRow(rec, *this, "ids_layerdll_perimeter");
      AddAreaRow(rec, *this);
    } else {
      AddLengthRow(rec, *this, "ids_layerdll_sheet5");
    }
  }
  if (rec.request & kRequestPoints) rec.AddPointList(pts_.data(), int(pts_.size()));
  return true;
}

}   // namespace zv::layers
