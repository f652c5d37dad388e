/*
 * Gives shapes their default behaviour: handles, hit tests, moves, labels, property items and
 * binary records, all built on one rectangle in image pixels. A shape reaches zoom, scroll origin,
 * calibration and image limits through its layer to the owning set, and uses neutral values when
 * there is none. A move is clamped to the image, framed by two Invalidate calls and then reported
 * through NotifyChanged. Label rectangles are kept in view pixels and are filled by CalcLabelRect
 * before they can be hit. CreateShapeFromRecord picks the class for a stored kind and leaves the
 * remaining fields to its Load.
 */
#include "app/layers/core/shape.h"

#include <algorithm>
#include <cmath>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"

namespace zv::layers {

// The self check has to precede ClearData, which would otherwise wipe the source. label_rect_ is
// emptied instead of copied, so the copy's label cannot be hit until CalcLabelRect has run for it.
Shape& Shape::operator=(const Shape& o) {
  if (this == &o) return *this;
  ClearData();
  rect_ = o.rect_, layer_ = o.layer_, pen_flag_ = o.pen_flag_, pen_ = o.pen_, brush_flag_ = o.brush_flag_;
  brush_ = o.brush_, label_offset_ = o.label_offset_, label_type_ = o.label_type_;
  std::copy(std::begin(o.name_), std::end(o.name_), name_);
  label_rect_ = Rc{};
  return *this;
}

// Returns the slot itself, so callers can both read and assign it. An out-of-range value falls
// back to the last slot instead of reaching past the array.
Shape*& ToolShape(ToolSlot slot) {
  static Shape* slots[size_t(ToolSlot::kCount)] = {};
  return slots[std::min(size_t(slot), size_t(ToolSlot::kCount) - 1)];
}

// Run by the destructor, so that no tool slot keeps a pointer to a dead shape.
void Shape::DetachFromTools() const {
  for (size_t i = 0; i < size_t(ToolSlot::kCount); ++i) {
    Shape*& held = ToolShape(ToolSlot(i));
    if (held == this) held = nullptr, Env().drawing_window = nullptr;
  }
}

Shape::~Shape() {
  DetachFromTools();
}

std::u16string Shape::Name() const {
  return std::u16string(UnitsView(name_, 64));
}
void Shape::SetName(std::u16string_view name) {
  CopyUnits(name_, 64, name);
}

CLayerSet* Shape::Set() const {
  return layer_ ? layer_->owner_ : nullptr;
}
Rc Shape::ImageRect() const {
  const CLayerSet* s = Set();
  return s ? s->image_rect_ : Rc{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
}
double Shape::Zoom() const {
  const CLayerSet* s = Set();
  // A missing set or a zero in the zoom fraction counts as 1.0, because Tolerance and
  // GetHandleRect divide by the result.
  if (!s || !s->selection_ || s->selection_->zoom_den == 0 || s->selection_->zoom_num == 0) return 1.0;
  return double(s->selection_->zoom_num) / s->selection_->zoom_den;
}
int32_t Shape::ToView(int32_t v) const {
  const CLayerSet* s = Set();
  if (!s || !s->selection_) return v;
  return MulDiv(v, s->selection_->zoom_num, s->selection_->zoom_den);
}
Pt Shape::ToView(Pt p) const {
  return {ToView(p.x), ToView(p.y)};
}
Pt Shape::ScrollOrigin() const {
  const CLayerSet* s = Set();
  return s && s->selection_ ? s->selection_->origin : Pt{};
}
// The setting is a distance on screen: a tolerance of 4 at zoom 2 is 2 image pixels, so the reach
// looks the same at each zoom.
double Shape::Tolerance() const {
  return Env().settings.hit_tolerance / Zoom();
}
double Shape::PixelsPerUnit() const {
  return zv::layers::PixelsPerUnit(Set() ? Set()->pixel_size_ : 0);
}
bool Shape::IsCalibrated() const {
  return zv::layers::IsCalibrated(Set() ? Set()->pixel_size_ : 0);
}
bool Shape::IsSelected() const {
  return Set() && Set()->IsSelected(this);
}

Pt Shape::ClampToImage(Pt p) const {
  if (!Set()) return p;
  Rc r = ImageRect();
  return {std::clamp(p.x, r.left, std::max(r.left, r.right)), std::clamp(p.y, r.top, std::max(r.top, r.bottom))};
}

void Shape::Invalidate() const {
  CLayerSet* s = Set();
  if (!s) return;
  if (layer_->visible_) {
    if (s->invalidate_view) s->invalidate_view();
    s->redraw_ = 1;
  }
  if (s->modified) s->modified();
}

void Shape::NotifyChanged(int32_t code) const {
  CLayerSet* s = Set();
  if (!s) return;
  // index and info live on the stack, so receivers must copy what they want to keep after Report
  // returns.
  int32_t index = layer_->IndexOf(this);
  ShapeChangeInfo info{1, s->IndexOf(layer_), &index};
  s->Report(code, &info);
}

// ---- handles, hit tests and moves ----

void Shape::GetHandlePoint(int32_t i, PtD& out) const {
  // Handles run clockwise from the top left corner: odd numbers are corners, even ones edge
  // middles. The middle is computed in double, so left 10 and right 15 give 12.5. A number outside
  // 1 to 8 leaves out unchanged.
  auto mid = [](int32_t a, int32_t b) { return a + (double(b) - a) * 0.5; };
  const Rc& r = rect_;
  switch (i) {
    case 1: out = {double(r.left), double(r.top)}; break;
    case 2: out = {mid(r.left, r.right), double(r.top)}; break;
    case 3: out = {double(r.right), double(r.top)}; break;
    case 4: out = {double(r.right), mid(r.top, r.bottom)}; break;
    case 5: out = {double(r.right), double(r.bottom)}; break;
    case 6: out = {mid(r.left, r.right), double(r.bottom)}; break;
    case 7: out = {double(r.left), double(r.bottom)}; break;
    case 8: out = {double(r.left), mid(r.top, r.bottom)}; break;
    default: break;
  }
}

void Shape::GetHandleRect(int32_t i, RcD& out) const {
  PtD p;
  GetHandlePoint(i, p);
  double h = Env().settings.handle_half / Zoom();
  out = {p.x - h, p.y - h, p.x + h, p.y + h};
}

void Shape::DrawHandles(DrawSurface& dc) {
  int32_t n = GetHandleCount();
  std::vector<Pt> drawn;
  int32_t s = Env().settings.handle_half;
  double z = Zoom();
  for (int32_t i = 1; i <= n; ++i) {
    PtD p;
    GetHandlePoint(i, p);
    Pt v{TruncCoord(p.x * z), TruncCoord(p.y * z)};
    // Handles of a flat shape coincide, and inverting the same square twice would erase it, so
    // each place is drawn once.
    if (std::find(drawn.begin(), drawn.end(), v) != drawn.end()) continue;
    drawn.push_back(v);
    dc.InvertSquare({v.x - s, v.y - s, v.x + s + 1, v.y + s + 1});
  }
}

bool Shape::HitTest(Pt p) const {
  return NearSegmentBox({rect_.left, rect_.top}, {rect_.right, rect_.bottom}, p, Tolerance(), PenHalf());
}

bool Shape::IsInsideRect(const Rc& r) const {
  // Both are normalised because a line may store its end before its start. Touching edges count as
  // inside.
  Rc a = rect_.Normalized(), b = r.Normalized();
  return a.left >= b.left && a.right <= b.right && a.top >= b.top && a.bottom <= b.bottom;
}

bool Shape::HitTestLabel(Pt client, int32_t& part) const {
  if (label_rect_.IsEmpty() || !label_rect_.Contains(client)) return false;
  part = 0;
  return true;
}

bool Shape::ClampOffset(int32_t& dx, int32_t& dy) const {
  return ClampRectOffset(dx, dy, rect_, ImageRect());
}

int32_t Shape::HitTestHandle(Pt p, int32_t mode) const {
  for (int32_t i = 1, n = GetHandleCount(); i <= n; ++i) {
    RcD r;
    GetHandleRect(i, r);
    if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) return i;
  }
  return 0;
}

// Dragging past the opposite side leaves rect_ with its sides reversed, as nothing is normalised
// here. Handle 1 shares the default case with unknown numbers. The event goes out even if the
// rectangle is unchanged.
void Shape::MoveHandle(int32_t handle, Pt p, uint32_t keys) {
  p = ClampToImage(p);
  Rc r = rect_;
  switch (handle) {
    case 2: r.top = p.y; break;
    case 3: r.right = p.x, r.top = p.y; break;
    case 4: r.right = p.x; break;
    case 5: r.right = p.x, r.bottom = p.y; break;
    case 6: r.bottom = p.y; break;
    case 7: r.left = p.x, r.bottom = p.y; break;
    case 8: r.left = p.x; break;
    default: r.left = p.x, r.top = p.y; break;
  }
  if (!(r == rect_)) {
    Invalidate();
    rect_ = r;
    Invalidate();
  }
  NotifyChanged(kEventGeometry);
}

void Shape::Offset(int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return;
  // ClampOffset may shorten the move in place. ShiftBack subtracts, hence the negated arguments
  // below: a move by 3 passes -3 and left grows by 3.
  if (!ClampOffset(dx, dy)) return;
  Invalidate();
  ShiftBack(-dx, -dy);
  Invalidate();
  NotifyChanged(kEventGeometry);
}

// Takes an offset in image pixels, limits it in view pixels, where the label rectangle lives, and
// converts it back. At zoom 2 an offset of 10 is 20 on screen; if only 7 fit, dx returns as 3.
// False means no movement is left.
bool Shape::MoveLabelRect(int32_t& dx, int32_t& dy, const Rc& label) const {
  if (label.IsEmpty()) return false;
  Rc img = ImageRect();
  Pt o = ScrollOrigin();
  Rc bounds{ToView(img.left) + o.x, ToView(img.top) + o.y, ToView(img.right) + o.x, ToView(img.bottom) + o.y};
  double z = Zoom();
  int32_t vx = TruncCoord(dx * z), vy = TruncCoord(dy * z);
  ClampRectOffset(vx, vy, label, bounds);
  dx = TruncCoord(vx / z), dy = TruncCoord(vy / z);
  return dx != 0 || dy != 0;
}

void Shape::MoveLabel(int32_t dx, int32_t dy, int32_t part) {
  if (part != 0 || !MoveLabelRect(dx, dy, label_rect_)) return;
  Invalidate();
  label_offset_.x += dx, label_offset_.y += dy;
  Invalidate();
}

CursorId Shape::GetHandleCursor(int32_t h) const {
  switch (h) {
    case 1:
    case 5: return CursorId::kSizeNWSE;
    case 2:
    case 6: return CursorId::kSizeNS;
    case 3:
    case 7: return CursorId::kSizeNESW;
    case 4:
    case 8: return CursorId::kSizeWE;
    default: return CursorId::kArrow;
  }
}

void Shape::ShiftBack(int32_t dx, int32_t dy) {
  rect_.left -= dx, rect_.right -= dx, rect_.top -= dy, rect_.bottom -= dy;
}

// ---- records ----

bool Shape::Save(ByteWriter& w, int32_t ox, int32_t oy) const {
  // The length comes first and counts itself, because CreateShapeFromRecord finds the next record
  // at this one's start plus the length. The order of the fields has to match Load, except for the
  // kind, which the factory reads.
  w.U32(GetSaveSize());
  w.I32(class_kind_);
  w.I32(rect_.left - ox), w.I32(rect_.top - oy), w.I32(rect_.right - ox), w.I32(rect_.bottom - oy);
  w.I32(pen_flag_);
  w.U32(pen_.style), w.I32(pen_.width), w.I32(pen_.width_y), w.U32(pen_.color);
  w.I32(brush_flag_);
  w.U32(brush_.style), w.U32(brush_.color), w.U32(brush_.hatch);
  w.U8(label_type_);
  w.I32(label_offset_.x), w.I32(label_offset_.y);
  char16_t name[64];
  CopyUnits(name, 64, UnitsView(name_, 64));
  w.Units(name, 64);
  return true;
}

// A failed read stops at that field and leaves the shape half filled, so the factory drops it.
// Below version 4 the label fields and the name are not read and keep what ClearData set.
bool Shape::Load(ByteReader& r, uint32_t length, uint8_t version) {
  ClearData();
  bool ok = r.I32(rect_.left) && r.I32(rect_.top) && r.I32(rect_.right) && r.I32(rect_.bottom) && r.I32(pen_flag_) &&
            r.U32(pen_.style) && r.I32(pen_.width) && r.I32(pen_.width_y) && r.U32(pen_.color) && r.I32(brush_flag_) &&
            r.U32(brush_.style) && r.U32(brush_.color) && r.U32(brush_.hatch);
  if (!ok) return false;
  if (version >= 4) {
    char16_t name[64];
    if (!r.U8(label_type_) || !r.I32(label_offset_.x) || !r.I32(label_offset_.y) || !r.Units(name, 64)) return false;
    CopyUnits(name_, 64, UnitsView(name, 64));
  }
  return true;
}

void SavePointsRelative(ByteWriter& w, const Pt* pts, int32_t ox, int32_t oy, int count) {
  for (int i = 0; i < count; ++i) w.I32(pts[i].x - ox), w.I32(pts[i].y - oy);
}

bool LoadPoints(ByteReader& r, Pt* pts, int count) {
  for (int i = 0; i < count; ++i)
    if (!r.I32(pts[i].x) || !r.I32(pts[i].y)) return false;
  return true;
}

// Index 0 is the left top corner, 1 the right bottom. False covers an unknown index and an
// unchanged rectangle; neither sends an event.
bool Shape::SetPointProperty(int32_t index, const PointItem& item, char16_t letter) {
  Rc r = rect_;
  if (index == 0)
    r.left = item.point.x, r.top = item.point.y;
  else if (index == 1)
    r.right = item.point.x, r.bottom = item.point.y;
  else
    return false;
  if (r == rect_) return false;
  Invalidate();
  rect_ = r;
  Invalidate();
  NotifyChanged(kEventGeometry);
  return true;
}

// ---- labels ----

bool Shape::FormatLabelText(std::u16string& out) const {
  out.clear();
  const LayerSettings& st = Env().settings;
  // With names on, label type 11 shows the name alone. Otherwise name and value are joined, so "A"
  // and "12" give "A=12"; either part may be missing, and false means there is no text.
  if (st.label_name) {
    if (label_type_ == 11) {
      out = Name();
      return !out.empty();
    }
    if (HasLabel()) out = Name();
  }
  std::u16string value;
  if (IsLabelShown() && FormatLabel(value) && !value.empty()) {
    if (!out.empty()) out += u"=";
    out += value;
  }
  return !out.empty();
}

// On entry left and top are the anchor and the size is the text's. The code picks which point of
// the box sits on the anchor: with anchor (100, 50) and a 40 x 10 text, code 6 gives {80, 40, 120,
// 50}, the bottom middle. Unknown codes leave the box alone and return 0.
uint32_t AlignLabelRect(Rc& r, int32_t code) {
  int32_t x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top, w2 = w / 2, h2 = h / 2;
  switch (code) {
    case 1: r = {x, y, x + w, y + h}; return kAlignLeft;
    case 2: r = {x - w, y, x, y + h}; return kAlignRight;
    case 3: r = {x - w2, y, x + w2, y + h}; return kAlignCenter;
    case 4: r = {x, y - h, x + w, y}; return kAlignBottom;
    case 5: r = {x - w, y - h, x, y}; return kAlignBottom | kAlignRight;
    case 6: r = {x - w2, y - h, x + w2, y}; return kAlignBottom | kAlignCenter;
    case 7: r = {x, y - h2, x + w, y + h2}; return kAlignVCenter;
    case 8: r = {x - w, y - h2, x, y + h2}; return kAlignVCenter | kAlignRight;
    case 9: r = {x - w2, y - h2, x + w2, y + h2}; return kAlignVCenter | kAlignCenter;
    default: return 0;
  }
}

bool Shape::MeasureLabel(DrawSurface& dc, std::u16string_view text, Pt anchor, int32_t code, Rc& out) const {
  int32_t w = 0, h = 0;
  if (text.empty() || code == 0 || !dc.MeasureText(text, w, h)) return false;
  out = {anchor.x, anchor.y, anchor.x + w, anchor.y + h};
  AlignLabelRect(out, code);
  return true;
}

void Shape::CalcLabelRect(DrawSurface& dc) {
  // Cleared before the visibility test, so a label that was switched off leaves no area to hit.
  label_rect_ = Rc{};
  ResetLabelRects();
  const LayerSettings& st = Env().settings;
  if (!((st.label_name && HasLabel()) || IsLabelShown())) return;
  // Anchors lack the scroll offset, while HitTestLabel compares with client points, so the origin
  // is added to the result.
  Pt o = ScrollOrigin();
  auto place = [&](const std::u16string& text) {
    Pt anchor;
    int32_t code = GetLabelAnchor(anchor);
    Rc r;
    if (code != 0 && MeasureLabel(dc, text, anchor, code, r))
      label_rect_ = {r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
  };
  if (IsMeasureLabel()) {
    std::u16string text;
    if (FormatLabelText(text)) place(text);
  } else {
    if (st.label_name && HasLabel() && name_[0]) place(Name());
    if (IsLabelShown()) DrawLabel(dc, true);
  }
}

void Shape::DrawLabelText(DrawSurface& dc, std::u16string_view text, Pt anchor, int32_t code) {
  int32_t w = 0, h = 0;
  if (text.empty() || code == 0 || !dc.MeasureText(text, w, h)) return;
  Rc box{anchor.x, anchor.y, anchor.x + w, anchor.y + h};
  uint32_t align = AlignLabelRect(box, code);
  dc.Text(text, box, align, Env().settings.label_color);
  if (IsSelected()) dc.Frame(box, 0xFF0000);
}

void Shape::DrawLabels(DrawSurface& dc) {
  const LayerSettings& st = Env().settings;
  // These conditions have to stay in step with CalcLabelRect, or the labels on screen and the
  // areas that can be hit would differ.
  if (!((st.label_name && HasLabel()) || IsLabelShown()) || !dc.HasLabelFont()) return;
  Pt anchor;
  if (IsMeasureLabel()) {
    std::u16string text;
    int32_t code = 0;
    if (FormatLabelText(text) && (code = GetLabelAnchor(anchor)) != 0) DrawLabelText(dc, text, anchor, code);
  } else {
    int32_t code = 0;
    if (st.label_name && HasLabel() && name_[0] && (code = GetLabelAnchor(anchor)) != 0)
      DrawLabelText(dc, Name(), anchor, code);
    if (IsLabelShown()) DrawLabel(dc, false);
  }
}

// ---- shared appearance items ----

void Shape::AddCaptionItem(PropertyRecord& rec) const {
  // Up to four characters stay whole; "Area1" becomes "A..." and an empty name "...".
  std::u16string name = Name(), caption;
  if (name.empty())
    caption = u"...";
  else if (name.size() <= 4)
    caption = name;
  else
    caption = name.substr(0, 1) + u"...";
  rec.AddText(kPropName, caption);
}
void Shape::AddLabelTypeItem(PropertyRecord& rec) const {
  // The kind travels as the value and the label type as second, which is where
  // SetLabelTypeProperty reads it back.
  rec.AddRange(kPropLabelType, GetKind(), label_type_, 0);
}
void Shape::AddPenItems(PropertyRecord& rec, uint32_t def) const {
  rec.AddRange(kPropLineWidth, pen_.width, 0, 8);
  rec.AddRange(kPropLineColor, int32_t(pen_.color), int32_t(def), 0);
  rec.AddRange(kPropLineStyle, int32_t(pen_.style), 0, 4);
}
void Shape::AddBrushItems(PropertyRecord& rec, uint32_t def) const {
  rec.AddValue(kPropFill, brush_flag_);
  rec.AddRange(kPropFillColor, int32_t(brush_.color), int32_t(def), 0);
}

bool Shape::SetLabelTypeProperty(const AppearanceItem& item) {
  if (item.id != kPropLabelType) return false;
  uint8_t t = uint8_t(item.second);
  if (t != label_type_) {
    Invalidate();
    label_type_ = t;
    NotifyChanged(kEventAppearance);
    Invalidate();
  }
  return true;
}

bool Shape::SetPenProperty(const AppearanceItem& item) {
  // Edits a copy, so that a value that ends up equal after clamping, such as 12 for a pen already
  // 8 wide, causes no event or repaint.
  LogPen p = pen_;
  switch (item.id) {
    case kPropLineWidth: p.width = std::clamp(item.value, 0, 8); break;
    case kPropLineColor: p.color = uint32_t(item.value); break;
    case kPropLineStyle: p.style = uint32_t(std::clamp(item.value, 0, 4)); break;
    default: return false;
  }
  if (!(p == pen_)) {
    Invalidate();
    pen_ = p;
    NotifyChanged(kEventAppearance);
    Invalidate();
  }
  return true;
}

bool Shape::SetBrushProperty(const AppearanceItem& item) {
  if (item.id == kPropFill) {
    int32_t f = item.value ? 1 : 0;
    // Compared as yes or no, since Load accepts any number as the flag.
    if ((brush_flag_ != 0) != (f != 0)) {
      brush_flag_ = f;
      NotifyChanged(kEventAppearance);
      Invalidate();
    }
    return true;
  }
  if (item.id == kPropFillColor) {
    if (brush_.color != uint32_t(item.value)) {
      brush_.color = uint32_t(item.value);
      NotifyChanged(kEventAppearance);
      Invalidate();
    }
    return true;
  }
  return false;
}

// ---- factory ----

std::unique_ptr<Shape> CreateShapeFromRecord(LayerEnvironment& env, ByteReader& r, uint8_t version) {
  size_t start = r.Pos();
  uint32_t length = 0;
  if (!r.U32(length) || length < 8) return nullptr;
  // The length counts its own four bytes, which are already read, so a length of 20 needs 16 more.
  // Checked before any object is built.
  if (length - 4 > r.Remaining()) {
    r.Seek(SIZE_MAX);   // a record that claims to run past the end of the data fails the reader
    return nullptr;
  }
  int32_t kind = 0;
  if (!r.I32(kind)) return nullptr;
  std::unique_ptr<Shape> s;
  switch (kind) {
    case 0: s = std::make_unique<Point>(env); break;
    case 1: s = std::make_unique<Angle>(env); break;
    case 3: s = std::make_unique<Rect>(env); break;
    case 6:
    case 16:
    case 17: s = std::make_unique<Poly>(env, kind); break;
    case 7: s = std::make_unique<Text>(env); break;
    case 8:
    case 9: s = std::make_unique<Line2>(env); break;
    case 10:
    case 11:
    case 12:
    case 13: s = std::make_unique<Circle>(env); break;
    case 15: s = std::make_unique<Scalebar>(env); break;
    default:
      r.Seek(start + length);   // an unknown kind is skipped; a length past the end fails the reader
      return nullptr;
  }
  // Null covers skipped and failed records alike; the state of the reader tells whether reading
  // can go on.
  if (!s->Load(r, length, version) || !r.Ok()) {
    r.Seek(start + length);   // the next record, when this one lies inside the data
    return nullptr;
  }
  return s;
}

}   // namespace zv::layers
