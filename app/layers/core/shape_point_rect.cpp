// Point and Rect (rectangle, ellipse, free and held lines).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/units.h"
#include "app/layers/core/value_text.h"

namespace zv::layers {

namespace {
// Indexes the settings table directly, so the kind must be a real index into it. GetProperties
// rejects the -1 that GetKind can return before calling this.
const KindDefaults& Defaults(const LayerEnvironment& env, int32_t kind) {
  return env.settings.kinds[kind];
}
// Last step of both Clone methods. The copy constructor has already duplicated the members,
// including the source's cached label rectangle and layer pointer; both are reset before AddShape,
// so the new layer does not receive a shape still tied to the old one. With a null layer the copy
// belongs to no layer and the caller holds the only pointer returned here.
template <class T>
Shape* AddClone(T* copy, CLayer* layer) {
  copy->label_rect_ = Rc{};
  copy->layer_ = nullptr;
  if (layer) layer->AddShape(copy);
  return copy;
}
}   // namespace

// ---- Point ----

Point::Point(LayerEnvironment& env) : Shape(env, kPoint) {
  label_type_ = Defaults(Env(), kPoint).label;
}

// A point is stored as a zero-size rectangle with both corners at the same position, and the
// methods that move it keep them equal. The pen takes only its colour from the defaults; its other
// fields are zero. The configured marker value becomes the half-size of the cross.
Point::Point(LayerEnvironment& env, Pt at) : Shape(env, kPoint, Rc{at.x, at.y, at.x, at.y}) {
  const KindDefaults& d = Defaults(Env(), kPoint);
  pen_ = {0, 0, 0, d.pen.color};
  label_type_ = d.label;
  half_ = d.marker;
}

void Point::GetGeometry(ShapeGeometry& g) const {
  g.type = 0;
  g.pts[0] = {rect_.left, rect_.top};
  g.name = Name();
}

// The cross is sized in image coordinates and then converted, so it scales with the view. If the
// pen cannot be set, the cross is skipped but the labels are still drawn.
void Point::Draw(DrawSurface& dc) {
  int32_t x = rect_.left, y = rect_.top, h = half_;
  int32_t x0 = ToView(x - h), y0 = ToView(y - h), x1 = ToView(x + h), y1 = ToView(y + h);
  if (dc.SetPen(pen_)) {
    // The midpoint is taken from the converted edges instead of converting the centre separately,
    // which keeps the arms balanced after rounding.
    int32_t xm = x0 + (x1 - x0) / 2, ym = y0 + (y1 - y0) / 2;
    dc.Line({xm, y0}, {xm, y1});
    dc.Line({x0, ym}, {x1, ym});
  }
  DrawLabels(dc);
}

// Subtracting half_ lifts the anchor from the point to the top edge of the marker, so the label
// follows when the marker size changes.
int32_t Point::GetLabelAnchor(Pt& a) const {
  a = ToView(Pt{rect_.left + label_offset_.x, rect_.top + label_offset_.y - half_});
  return 6;
}

bool Point::FormatLabel(std::u16string& out) const {
  PtD c;
  GetCenter(c);
  out = FormatPoint(Env(), c);
  if (Env().settings.draw_size_unit) AppendUnitSymbol(out, IsCalibrated());
  return true;
}

void Point::GetHandleRect(int32_t, RcD& out) const {
  out = {double(rect_.left) - half_, double(rect_.top) - half_, double(rect_.left) + half_, double(rect_.top) + half_};
}

// The whole marker square counts as a hit, edges included. With half_ 4 and the point at x = 100,
// x values from 96 to 104 match.
bool Point::HitTest(Pt p) const {
  Rc r = rect_.Normalized();
  return p.x >= r.left - half_ && p.x <= r.right + half_ && p.y >= r.top - half_ && p.y <= r.bottom + half_;
}

// The marker must fit completely, not just its centre. With x = 10 and half_ 4 the left edge is 6,
// so a selection starting at 7 does not contain the point.
bool Point::IsInsideRect(const Rc& rr) const {
  Rc b = rr.Normalized();
  return rect_.left - half_ >= b.left && rect_.left + half_ <= b.right && rect_.top - half_ >= b.top &&
         rect_.top + half_ <= b.bottom;
}

void Point::MoveHandle(int32_t, Pt p, uint32_t) {
  // Clamping comes before the comparison, so dragging further outside while the clamped position
  // stays the same causes no redraw and no change event.
  p = ClampToImage(p);
  if (p.x == rect_.left && p.y == rect_.top) return;
  // Invalidate runs on both sides of the assignment because the shape occupies a different place
  // before and after it.
  Invalidate();
  rect_ = {p.x, p.y, p.x, p.y};
  Invalidate();
  NotifyChanged(kEventGeometry);
}

Shape* Point::Clone(CLayer* layer) const {
  return AddClone(new Point(*this), layer);
}

bool Point::Save(ByteWriter& w, int32_t ox, int32_t oy) const {
  Shape::Save(w, ox, oy);
  w.I32(half_);
  return true;
}

// Reads in the order Save writes: base data first, then the marker half-size. If the base part
// fails, half_ is not read.
bool Point::Load(ByteReader& r, uint32_t length, uint8_t version) {
  return Shape::Load(r, length, version) && r.I32(half_);
}

int32_t Point::GetPoints(PtD* out) const {
  GetCenter(out[0]);
  return 1;
}

bool Point::GetCenter(PtD& p) const {
  double s = Scale();
  p = {rect_.left / s, rect_.top / s};
  return true;
}

bool Point::GetProperties(PropertyRecord& rec) const {
  if (rec.request & kRequestAppearance) {
    AddCaptionItem(rec);
    AddLabelTypeItem(rec);
    rec.AddRange(kPropSize, half_, 2, 16);
    rec.AddRange(kPropLineColor, int32_t(pen_.color), int32_t(Defaults(Env(), kPoint).pen.color), 0);
  }
  if (rec.request & kRequestResults)
    AddPointRow(rec, *this, Env().Text("ids_layerdll_position"), {rect_.left, rect_.top});
  if (rec.request & kRequestPoints) rec.AddPoint(u"", {rect_.left, rect_.top});
  return true;
}

// Unlike SetProperty, which accepts an unchanged value with true, this returns false when the
// position is already the requested one. The index and letter are ignored because there is a
// single point, and both coordinates are taken from the item.
bool Point::SetPointProperty(int32_t, const PointItem& item, char16_t) {
  if (item.point.x == rect_.left && item.point.y == rect_.top) return false;
  Invalidate();
  rect_ = {item.point.x, item.point.y, item.point.x, item.point.y};
  Invalidate();
  NotifyChanged(kEventGeometry);
  return true;
}

bool Point::SetProperty(const AppearanceItem& item) {
  switch (item.id) {
    case kPropLabelType: return SetLabelTypeProperty(item);
    case kPropSize:
      if (item.value != half_) {
        // A size change alters the area the marker covers, so the old extent is invalidated as
        // well as the new one. A colour change leaves the extent alone and needs only one call.
        Invalidate();
        half_ = item.value;
        NotifyChanged(kEventAppearance);
        Invalidate();
      }
      return true;
    case kPropLineColor:
      if (uint32_t(item.value) != pen_.color) {
        pen_.color = uint32_t(item.value);
        NotifyChanged(kEventAppearance);
        Invalidate();
      }
      return true;
    default: return false;
  }
}

// ---- Rect ----

Rect::Rect(LayerEnvironment& env) : Shape(env, kRectangle) {}

// Any subtype other than rectangle or ellipse takes the line defaults. Fill settings are copied
// only for closed shapes and arrow settings only for lines. The corners are kept as given, not
// normalized, because for a line left/top is the start and right/bottom the end.
Rect::Rect(LayerEnvironment& env, int32_t subtype, const Rc& r) : Shape(env, kRectangle, r), subtype_(subtype) {
  int32_t kind = subtype == kSubRect ? kRectangle : subtype == kSubEllipse ? kEllipse : kLine;
  const KindDefaults& d = Defaults(Env(), kind);
  pen_ = d.pen;
  label_type_ = d.label;
  if (kind != kLine) {
    brush_flag_ = d.fill;
    brush_ = d.brush;
  } else {
    arrow1_ = d.arrow1, arrow2_ = d.arrow2;
  }
}

// The three line subtypes share one kind and therefore one set of defaults. An unknown subtype,
// which Load does not filter out, gives -1.
int32_t Rect::GetKind() const {
  switch (subtype_) {
    case kSubRect: return kRectangle;
    case kSubEllipse: return kEllipse;
    case kSubLine:
    case kSubVLine:
    case kSubHLine: return kLine;
    default: return -1;
  }
}

// The type codes are 3 for a rectangle, 5 for an ellipse and 2 for a line. For an unknown subtype
// only the name is set, so type and points keep whatever the caller had there.
void Rect::GetGeometry(ShapeGeometry& g) const {
  g.name = Name();
  if (subtype_ == kSubRect || subtype_ == kSubEllipse) {
    g.type = subtype_ == kSubRect ? 3 : 5;
    g.pts[0] = {rect_.left, rect_.top}, g.pts[1] = {rect_.right, rect_.bottom};
  } else if (IsLine()) {
    g.type = 2;
    g.pts[0] = {rect_.left, rect_.top}, g.pts[1] = {rect_.right, rect_.bottom};
  }
}

namespace {
// t is the tip, b the centre of the base, and (ux, uy) the arrow vector, whose halved
// perpendicular gives the base corners. Types 1 and 4 draw two open strokes, 2 and 5 a triangle,
// and 3 to 5 add a bar across the tip, so 4 and 5 are combinations.
void DrawArrowHead(DrawSurface& dc, int32_t type, Pt t, Pt b, int32_t ux, int32_t uy) {
  if (type == 0) return;
  int32_t hx = ux / 2, hy = uy / 2;
  Pt c1{b.x + hy, b.y - hx}, c2{b.x - hy, b.y + hx};
  if (type == 1 || type == 4) dc.Line(c1, t), dc.Line(c2, t);
  if (type == 2 || type == 5) {
    Pt tri[3] = {t, c1, c2};
    dc.Polygon(tri, 3);
  }
  if (type >= 3) dc.Line({t.x + hy, t.y - hx}, {t.x - hy, t.y + hx});
}
}   // namespace

void Rect::Draw(DrawSurface& dc) {
  Rc v{ToView(rect_.left), ToView(rect_.top), ToView(rect_.right), ToView(rect_.bottom)};
  const CLayerSet* set = Set();
  LogPen pen = pen_;
  // Only the local copy of the pen is scaled by the zoom ratio; pen_ keeps the unzoomed width that
  // is edited and saved.
  if (set && set->selection_) pen.width = MulDiv(pen.width, set->selection_->zoom_num, set->selection_->zoom_den);
  // Lines and unfilled shapes pass a null brush. If either tool cannot be set, the method returns
  // before the labels too, unlike Point::Draw.
  if (!dc.SetBrush(brush_flag_ && !IsLine() ? &brush_ : nullptr) || !dc.SetPen(pen)) return;
  if (subtype_ == kSubRect)
    dc.Rectangle(v);
  else if (subtype_ == kSubEllipse)
    dc.Ellipse(v);
  else if (IsLine()) {
    Pt p1{v.left, v.top}, p2{v.right, v.bottom};
    double dx = double(p1.x) - p2.x, dy = double(p1.y) - p2.y;
    int32_t len = TruncCoord(std::sqrt(dx * dx + dy * dy));
    // A line whose ends fall on the same view pixel has no direction, and the divisions below
    // would divide by zero. Nothing but the labels is drawn then.
    if (len != 0) {
      // This vector is about 16 view units long and points from p2 to p1, so arrowheads keep their
      // size at every zoom. For p1 (0,0) and p2 (100,0) it is (-16,0). The base of the p2 head
      // lies at (84,0), with corners (84,-8) and (84,8).
      int32_t ux = int32_t(16 * int64_t(p1.x - p2.x) / len), uy = int32_t(16 * int64_t(p1.y - p2.y) / len);
      dc.Line(p1, p2);
      auto toward = [](int32_t from, int32_t to, int32_t step) { return to >= from ? from + step : from - step; };
      Pt b1{toward(p1.x, p2.x, std::abs(ux)), toward(p1.y, p2.y, std::abs(uy))};
      Pt b2{toward(p2.x, p1.x, std::abs(ux)), toward(p2.y, p1.y, std::abs(uy))};
      if (arrow1_ || arrow2_) {
        // The shaft is already drawn in its own style. The heads then use style 0 and a brush in
        // the pen colour, so a patterned line style does not carry over to them.
        LogPen solid = pen;
        solid.style = 0;
        LogBrush fill{0, pen.color, 0};
        dc.SetPen(solid);
        dc.SetBrush(&fill);
        DrawArrowHead(dc, arrow2_, p2, b2, -ux, -uy);
        DrawArrowHead(dc, arrow1_, p1, b1, ux, uy);
      }
    }
  }
  DrawLabels(dc);
}

// Anchors use sorted coordinates, so the label does not jump when a shape is drawn right to left
// or bottom to top. Free and vertical lines anchor 4 units right of the middle, horizontal ones at
// the middle, ellipses at the left edge's middle and the rest at the top left corner.
int32_t Rect::GetLabelAnchor(Pt& a) const {
  int32_t x0 = std::min(rect_.left, rect_.right), x1 = std::max(rect_.left, rect_.right);
  int32_t y0 = std::min(rect_.top, rect_.bottom), y1 = std::max(rect_.top, rect_.bottom);
  Pt p;
  int32_t code;
  if (subtype_ == kSubLine || subtype_ == kSubVLine)
    p = {(x0 + x1) / 2 + 4, (y0 + y1) / 2}, code = 7;
  else if (subtype_ == kSubHLine)
    p = {(x0 + x1) / 2, (y0 + y1) / 2}, code = 6;
  else if (subtype_ == kSubEllipse)
    p = {x0, (y0 + y1) / 2}, code = 5;
  else
    p = {x0, y0}, code = 2;
  a = ToView(Pt{p.x + label_offset_.x, p.y + label_offset_.y});
  return code;
}

// Lines give their length whatever the label type. The unit symbol is appended only after the
// number was formatted, plain for lengths and squared for areas, and a formatting failure is
// passed on as false.
bool Rect::FormatLabel(std::u16string& out) const {
  bool unit = Env().settings.draw_size_unit, cal = IsCalibrated();
  auto length = [&] {
    if (!FormatLengthText(out, *this)) return false;
    if (unit) AppendUnitSymbol(out, cal);
    return true;
  };
  auto area = [&] {
    if (!FormatAreaText(out, *this)) return false;
    if (unit) AppendSquaredUnitSymbol(out, cal);
    return true;
  };
  if (IsLine()) return length();
  if (subtype_ == kSubRect) {
    if (label_type_ == 2) return false;
    return label_type_ == 3 ? length() : area();
  }
  if (subtype_ == kSubEllipse) {
    if (label_type_ == 5) return false;
    return label_type_ == 3 ? length() : area();
  }
  return false;
}

// The excluded types, 10 for rectangles and 5 for ellipses, are the ones for which DrawLabel
// produces two separate dimension texts.
bool Rect::IsMeasureLabel() const {
  if (IsLine()) return true;
  if (subtype_ == kSubRect) return label_type_ != 10;
  if (subtype_ == kSubEllipse) return label_type_ != 5;
  return false;
}

// Works in two modes: measuring fills dim1_rect_ and dim2_rect_ without drawing, and drawing
// leaves those caches alone. HitTestLabel and MoveLabel depend on the cached rectangles, so a
// measuring pass must run before they can find a dimension label.
void Rect::DrawLabel(DrawSurface& dc, bool measure_only) {
  double s = Scale();
  auto text = [&](double v) {
    std::u16string t = FormatSingle(Env(), v);
    if (Env().settings.draw_size_unit) AppendUnitSymbol(t, IsCalibrated());
    return t;
  };
  Pt o = ScrollOrigin();
  auto put = [&](const std::u16string& t, Pt anchor, int32_t code, Rc& cache) {
    if (measure_only) {
      Rc r;
      // The scroll origin is added to the measured rectangle before caching. A failed measurement
      // stores an empty rectangle, which HitTestLabel skips.
      cache =
          MeasureLabel(dc, t, anchor, code, r) ? Rc{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y} : Rc{};
    } else {
      DrawLabelText(dc, t, anchor, code);
    }
  };
  double w = std::abs(double(rect_.right) - rect_.left), h = std::abs(double(rect_.bottom) - rect_.top);
  // For a rectangle, dim1 is the width at the top edge and dim2 the height at the right edge. The
  // ellipse branch below assigns them the other way round, so dim1 there is the height.
  if (subtype_ == kSubRect && label_type_ == 10) {
    put(text(w / s), ToView(Pt{(rect_.left + rect_.right) / 2 + dim1_offset_.x, rect_.top + dim1_offset_.y}), 6,
        dim1_rect_);
    put(text(h / s), ToView(Pt{rect_.right + dim2_offset_.x, (rect_.top + rect_.bottom) / 2 + dim2_offset_.y}), 9,
        dim2_rect_);
  } else if (subtype_ == kSubEllipse && label_type_ == 5) {
    double z = Zoom();
    double cx = (double(rect_.left) + rect_.right) * 0.5, cy = (double(rect_.top) + rect_.bottom) * 0.5;
    // The two axes are drawn only in the drawing pass, in the label colour, as guides for the two
    // measurements.
    if (!measure_only && dc.SetPen(LogPen{0, 0, 0, Env().settings.label_color})) {
      dc.Line(ToView(Pt{rect_.left, TruncCoord(cy)}), ToView(Pt{rect_.right, TruncCoord(cy)}));
      dc.Line(ToView(Pt{TruncCoord(cx), rect_.top}), ToView(Pt{TruncCoord(cx), rect_.bottom}));
    }
    // The height text sits on the vertical axis halfway between the centre and the upper edge.
    // With top 0 and bottom 100 the centre is 50 and the anchor is at 25, before offset and zoom.
    // The width text does the same toward the left edge.
    Pt a1{TruncCoord((cx + dim1_offset_.x) * z),
          TruncCoord(((cy + std::min(rect_.top, rect_.bottom)) * 0.5 + dim1_offset_.y) * z)};
    Pt a2{TruncCoord(((cx + std::min(rect_.left, rect_.right)) * 0.5 + dim2_offset_.x) * z),
          TruncCoord((cy + dim2_offset_.y) * z)};
    put(text(h / s), a1, 9, dim1_rect_);
    put(text(w / s), a2, 6, dim2_rect_);
  }
}

// A line has two handles, 1 at left/top and 2 at right/bottom. Any other index leaves out
// unchanged.
void Rect::GetHandlePoint(int32_t i, PtD& out) const {
  if (!IsLine()) return Shape::GetHandlePoint(i, out);
  if (i == 1)
    out = {double(rect_.left), double(rect_.top)};
  else if (i == 2)
    out = {double(rect_.right), double(rect_.bottom)};
}

bool Rect::HitTest(Pt p) const {
  double t = Tolerance();
  int32_t w2 = PenHalf();
  if (IsLine()) {
    Pt a{rect_.left, rect_.top}, b{rect_.right, rect_.bottom};
    return NearSegmentBox(a, b, p, t, w2) && NearLine(a, b, p, t, w2);
  }
  Rc r = rect_.Normalized();
  if (subtype_ == kSubEllipse) {
    // A filled ellipse is hit anywhere inside, grown by half the pen width. The point is scaled by
    // the semi-axes, so the test becomes distance from the centre of a unit circle. Zero semi-axes
    // are rejected first because they are divisors.
    if (brush_flag_) {
      double l = r.left - w2, rr = r.right + w2, tp = r.top - w2, bt = r.bottom + w2;
      double cx = (l + rr) / 2, cy = (tp + bt) / 2, a = (rr - l) / 2, b = (bt - tp) / 2;
      if (a <= 0 || b <= 0) return false;
      double dx = (p.x - cx) / a, dy = (p.y - cy) / b;
      return dx * dx + dy * dy <= 1;
    }
    if (r.IsEmpty()) return false;
    return NearEllipseOutline(r, p, std::max(t, double(w2)));
  }
  if (subtype_ == kSubRect) {
    if (brush_flag_) return p.x >= r.left - w2 && p.x <= r.right + w2 && p.y >= r.top - w2 && p.y <= r.bottom + w2;
    // An unfilled rectangle is hit only in a band around its outline, as wide on each side as the
    // larger of half the pen and the tolerance. With e = 3 and a left edge at 10, x from 7 up to
    // but not including 13 is in the band. If the rectangle is narrower than twice e, the inner
    // area vanishes and the whole inside matches.
    double e = std::max(pen_.width * 0.5, t);
    bool outer = p.x >= r.left - e && p.x <= r.right + e && p.y >= r.top - e && p.y <= r.bottom + e;
    bool inner = p.x >= r.left + e && p.x <= r.right - e && p.y >= r.top + e && p.y <= r.bottom - e;
    return outer && !inner;
  }
  return false;
}

// Part 1 and part 2 name the dimension labels and use the same numbering as MoveLabel. They are
// tested before the ordinary label, so they win where the two overlap.
bool Rect::HitTestLabel(Pt client, int32_t& part) const {
  if (!dim1_rect_.IsEmpty() && dim1_rect_.Contains(client)) return part = 1, true;
  if (!dim2_rect_.IsEmpty() && dim2_rect_.Contains(client)) return part = 2, true;
  return Shape::HitTestLabel(client, part);
}

void Rect::MoveHandle(int32_t handle, Pt p, uint32_t keys) {
  if (subtype_ == kSubRect || subtype_ == kSubEllipse) return Shape::MoveHandle(handle, p, keys);
  // A free line's far end is handle 2 here, but is passed to the base class as handle 5.
  if (subtype_ == kSubLine) return Shape::MoveHandle(handle == 2 ? 5 : handle, p, keys);
  if (handle != 1 && handle != 2) return;
  Invalidate();
  bool ctrl = keys & kKeyControl;
  int32_t& x = handle == 1 ? rect_.left : rect_.right;
  int32_t& y = handle == 1 ? rect_.top : rect_.bottom;
  int32_t& ox = handle == 1 ? rect_.right : rect_.left;
  int32_t& oy = handle == 1 ? rect_.bottom : rect_.top;
  // Both coordinates follow the cursor first, then the locked axis is restored. For a horizontal
  // line from (10,20) to (50,20), dragging handle 2 to (70,35) gives the end (70,20). With Ctrl
  // the other end takes the new y instead, so the line runs from (10,35) to (70,35) and stays
  // horizontal.
  x = p.x, y = p.y;
  if (subtype_ == kSubHLine)
    (ctrl ? oy : y) = ctrl ? p.y : oy;
  else
    (ctrl ? ox : x) = ctrl ? p.x : ox;
  Invalidate();
  NotifyChanged(kEventGeometry);
}

void Rect::TrackCreate(Pt p) {
  if (p.x == rect_.right && p.y == rect_.bottom) return;
  Invalidate();
  rect_.right = p.x, rect_.bottom = p.y;
  // The free end is snapped back to the start on the locked axis, so a held line stays exactly
  // vertical or horizontal while it is being created.
  if (subtype_ == kSubVLine) rect_.right = rect_.left;
  if (subtype_ == kSubHLine) rect_.bottom = rect_.top;
  Invalidate();
  NotifyChanged(kEventGeometry);
}

void Rect::MoveLabel(int32_t dx, int32_t dy, int32_t part) {
  if (part == 0) return Shape::MoveLabel(dx, dy, part);
  Pt& off = part == 1 ? dim1_offset_ : dim2_offset_;
  const Rc& r = part == 1 ? dim1_rect_ : dim2_rect_;
  // For an invalid part the references above are bound to the dim2 members, so this check must
  // stay ahead of any write through them. MoveLabelRect can also refuse the move, and the offset
  // then stays as it was.
  if ((part != 1 && part != 2) || !MoveLabelRect(dx, dy, r)) return;
  Invalidate();
  off.x += dx, off.y += dy;
  Invalidate();
}

CursorId Rect::GetHandleCursor(int32_t h) const {
  return IsLine() ? CursorId::kMove : Shape::GetHandleCursor(h);
}

Shape* Rect::Clone(CLayer* layer) const {
  Rect* c = new Rect(*this);
  // The copied caches describe the source's labels, so they are emptied until the copy is measured
  // itself.
  c->dim1_rect_ = c->dim2_rect_ = Rc{};
  return AddClone(c, layer);
}

bool Rect::Save(ByteWriter& w, int32_t ox, int32_t oy) const {
  Shape::Save(w, ox, oy);
  w.I32(subtype_), w.I32(arrow1_), w.I32(arrow2_);
  w.I32(dim1_offset_.x), w.I32(dim1_offset_.y), w.I32(dim2_offset_.x), w.I32(dim2_offset_.y);
  return true;
}

bool Rect::Load(ByteReader& r, uint32_t length, uint8_t version) {
  if (!Shape::Load(r, length, version) || !r.I32(subtype_)) return false;
  // Before version 4 the record had no dimension offsets, and 8 bytes that are not used here stood
  // between the subtype and the arrows. Newer records follow the order written by Save, so both
  // methods must change together.
  if (version < 4) {
    dim1_offset_ = dim2_offset_ = Pt{};
    return r.Skip(8) && r.I32(arrow1_) && r.I32(arrow2_);
  }
  return r.I32(arrow1_) && r.I32(arrow2_) && r.I32(dim1_offset_.x) && r.I32(dim1_offset_.y) && r.I32(dim2_offset_.x) &&
         r.I32(dim2_offset_.y);
}

// Points come in stored order, start then end, without sorting. The caller must provide room for
// two entries.
int32_t Rect::GetPoints(PtD* out) const {
  double s = Scale();
  out[0] = {rect_.left / s, rect_.top / s};
  out[1] = {rect_.right / s, rect_.bottom / s};
  return 2;
}

namespace {
// The conversion to double comes before the subtraction, so widely separated corners cannot
// overflow int32_t. The result is negative for a shape drawn backwards, so callers take the
// absolute value or square it.
double W(const Rc& r) {
  return double(r.right) - r.left;
}
double H(const Rc& r) {
  return double(r.bottom) - r.top;
}
}   // namespace

// Each side is divided by the scale before multiplying, so the area is in squared units. An
// ellipse of 200 by 100 at scale 10 gives pi / 4 * 20 * 10, about 157.08. Lines have no area and
// return false.
bool Rect::GetArea(double& a) const {
  double s = Scale();
  if (subtype_ == kSubRect)
    a = (std::abs(W(rect_)) / s) * (std::abs(H(rect_)) / s);
  else if (subtype_ == kSubEllipse)
    a = std::abs(kPi / 4 * (std::abs(W(rect_)) / s) * (std::abs(H(rect_)) / s));
  else
    return false;
  return true;
}

bool Rect::GetPerimeter(double& p) const {
  double s = Scale(), w = W(rect_), h = H(rect_);
  if (subtype_ == kSubRect)
    p = 2 * (std::abs(w) / s + std::abs(h) / s);
  else if (IsLine())
    p = std::sqrt((w / s) * (w / s) + (h / s) * (h / s));
  else if (subtype_ == kSubEllipse) {
    // A flat ellipse is a segment traced twice. Handling it first also keeps a + b from being zero
    // in the formula below when both sides are zero.
    if (w == 0)
      p = 2 * std::abs(h) / s;
    else if (h == 0)
      p = 2 * std::abs(w) / s;
    else {
      // Ramanujan's approximation with semi-axes a and b. For a circle q is 0 and the result is
      // exactly 2 * pi * r; for a = 3 and b = 2, q is 0.04 and the result about 15.865.
      double a = std::abs(w) / (2 * s), b = std::abs(h) / (2 * s), q = ((a - b) / (a + b)) * ((a - b) / (a + b));
      p = kPi * (a + b) * (1 + 3 * q / (10 + std::sqrt(4 - 3 * q)));
    }
  } else
    return false;
  return true;
}

bool Rect::GetAngle(double& a) const {
  if (!IsLine()) return false;
  a = LineDirection(Pt{rect_.left, rect_.top}, Pt{rect_.right, rect_.bottom});
  return true;
}

bool Rect::GetEndPoint(PtD& p) const {
  if (subtype_ != kSubRect && !IsLine()) return false;
  double s = Scale();
  p = {rect_.right / s, rect_.bottom / s};
  return true;
}

bool Rect::GetStartPoint(PtD& p) const {
  if (subtype_ != kSubRect && !IsLine()) return false;
  double s = Scale();
  p = {rect_.left / s, rect_.top / s};
  return true;
}

// The sum is formed in double, so a half pixel survives: left 10 and right 15 give 12.5 at scale
// 1.
bool Rect::GetCenter(PtD& p) const {
  double s = Scale();
  p = {(double(rect_.left) + rect_.right) / (2 * s), (double(rect_.top) + rect_.bottom) / (2 * s)};
  return true;
}

// r1 is always the horizontal radius and r2 the vertical one, whichever is longer.
bool Rect::GetRadii(double& r1, double& r2) const {
  if (subtype_ != kSubEllipse) return false;
  double s = Scale();
  r1 = std::abs(W(rect_)) / (2 * s), r2 = std::abs(H(rect_)) / (2 * s);
  return true;
}

bool Rect::GetWidth(double& w) const {
  if (subtype_ != kSubRect) return false;
  w = std::abs(W(rect_)) / Scale();
  return true;
}

bool Rect::GetHeight(double& h) const {
  if (subtype_ != kSubRect) return false;
  h = std::abs(H(rect_)) / Scale();
  return true;
}

bool Rect::GetProperties(PropertyRecord& rec) const {
  int32_t kind = GetKind();
  if (kind < 0) return false;
  const KindDefaults& d = Defaults(Env(), kind);
  if (rec.request & kRequestAppearance) {
    AddCaptionItem(rec);
    AddLabelTypeItem(rec);
    AddPenItems(rec, d.pen.color);
    if (IsLine()) {
      rec.AddRange(kPropArrow1, arrow1_, 0, 5);
      rec.AddRange(kPropArrow2, arrow2_, 0, 5);
    } else {
      AddBrushItems(rec, d.brush.color);
    }
  }
  // The result rows depend on the subtype, while the point rows further down always list both
  // stored corners.
  if (rec.request & kRequestResults) {
    if (subtype_ == kSubRect) {
      AddWidthRow(rec, *this);
      AddHeightRow(rec, *this);
      AddLengthRow(rec, *this, "ids_layerdll_perimeter");
      AddAreaRow(rec, *this);
    } else if (subtype_ == kSubEllipse) {
      AddCenterRow(rec, *this, "ids_layerdll_sheet2");
      std::u16string t;
      rec.AddResult(Env().Text("ids_layerdll_axes"), FormatDiameterText(t, *this) ? t : u"NA");
      AddLengthRow(rec, *this, "ids_layerdll_perimeter");
      AddAreaRow(rec, *this);
    } else {
      AddPointRow(rec, *this, Env().Text("ids_layerdll_sheet7"), {rect_.left, rect_.top});
      AddPointRow(rec, *this, Env().Text("ids_layerdll_sheet8"), {rect_.right, rect_.bottom});
      AddLengthRow(rec, *this, "ids_layerdll_sheet5");
      AddSlopeRow(Env(), rec, {rect_.left - rect_.right, rect_.top - rect_.bottom});
      AddAngleRows(rec, *this);
    }
  }
  if (rec.request & kRequestPoints) {
    rec.AddPoint(Env().Text("ids_layerdll_sheet7"), {rect_.left, rect_.top});
    rec.AddPoint(Env().Text("ids_layerdll_sheet8"), {rect_.right, rect_.bottom});
  }
  return true;
}

// Held lines accept only the coordinate along their own direction: X for a horizontal line,
// anything but X for a vertical one. Changing the other coordinate of a single end would tilt the
// line.
bool Rect::SetPointProperty(int32_t index, const PointItem& item, char16_t letter) {
  if (index >= 2) return false;
  if (subtype_ != kSubHLine && subtype_ != kSubVLine) return Shape::SetPointProperty(index, item, letter);
  if (subtype_ == kSubHLine) {
    if (letter != u'X') return false;
    (index == 0 ? rect_.left : rect_.right) = item.point.x;
  } else {
    if (letter == u'X') return false;
    (index == 0 ? rect_.top : rect_.bottom) = item.point.y;
  }
  Invalidate();
  NotifyChanged(kEventGeometry);
  return true;
}

bool Rect::SetProperty(const AppearanceItem& item) {
  if (item.id == kPropLabelType) return SetLabelTypeProperty(item);
  // The brush setter is tried only when the pen setter does not accept the item. Lines never reach
  // it, so a brush item on a line returns false unless the pen setter takes it.
  if (subtype_ == kSubRect || subtype_ == kSubEllipse) return SetPenProperty(item) || SetBrushProperty(item);
  if (IsLine()) {
    if (item.id == kPropArrow1 || item.id == kPropArrow2) {
      int32_t& a = item.id == kPropArrow1 ? arrow1_ : arrow2_;
      if (a != item.value) {
        a = item.value;
        NotifyChanged(kEventAppearance);
        Invalidate();
      }
      return true;
    }
    return SetPenProperty(item);
  }
  return false;
}

}   // namespace zv::layers
