// Text boxes and scale bars.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "app/layers/core/value_text.h"

namespace zv::layers {

// ---- Text ----

Text::Text(LayerEnvironment& env) : Shape(env, kText) {}

Text::Text(LayerEnvironment& env, const Rc& box) : Shape(env, kText, box) {
  const TextDefaults& d = Env().settings.text;
  pen_flag_ = d.frame, pen_ = d.pen, brush_flag_ = d.fill, brush_ = d.brush;
  font_ = d.font, color_ = d.color, format_ = d.format;
}

// The cut at 8191 units leaves room for the terminator that Save adds, which makes 8192, the
// largest count Load accepts.
void Text::SetText(std::u16string_view text) {
  text_ = std::u16string(text.substr(0, kMaxTextUnits));
}

// The editor works on a copy, so cancelling leaves the text alone. OK returns true even when the
// text is the same.
bool Text::EditProperties() {
  const auto& edit = Env().services.edit_text;
  std::u16string text = text_;
  CLayerSet* set = Set();
  if (!edit || !edit(set ? set->view_window_ : nullptr, text)) return false;
  // Compared after the cut, so an overlong input whose kept part equals the stored text is not
  // treated as a change.
  if (text.substr(0, kMaxTextUnits) != text_) {
    SetText(text);
    Invalidate();
  }
  return true;
}

void Text::GetGeometry(ShapeGeometry& g) const {
  g.name = Name();
  g.type = 7;
  g.pts[0] = {rect_.left, rect_.top}, g.pts[1] = {rect_.right, rect_.bottom};
}

void Text::Draw(DrawSurface& dc) {
  // Normalized because TrackCreate can leave the corners inverted.
  Rc v = Rc{ToView(rect_.left), ToView(rect_.top), ToView(rect_.right), ToView(rect_.bottom)}.Normalized();
  const CLayerSet* set = Set();
  int32_t num = set && set->selection_ ? set->selection_->zoom_num : 1;
  int32_t den = set && set->selection_ ? set->selection_->zoom_den : 1;
  LogPen frame = pen_;
  // Scaled even when the frame is switched off, since the inset of the text is derived from this
  // width.
  frame.width = MulDiv(pen_.width, num, den);
  if (!pen_flag_) frame.style = 5;   // PS_NULL
  if (!dc.SetPen(frame) || !dc.SetBrush(brush_flag_ ? &brush_ : nullptr)) return;
  if (pen_flag_ || brush_flag_) dc.Rectangle(v);
  // the text inside the frame: shrunk by the zoomed pen width zoomed once more, at least 2 pixels
  int32_t inset = std::max(2, MulDiv(frame.width, num, den));
  // A pen width of 3 at zoom 2:1 makes the frame 6 wide and the inset 12.
  Rc inner{v.left + inset, v.top + inset, v.right - inset, v.bottom - inset};
  LogFont16 font = font_;
  // Converts points to device pixels at the current zoom: 12 points at 96 dpi and zoom 1:1 give 12
  // * 96 / 72 = 16. The sign of the stored height is kept.
  font.height = MulDiv(font_.height, dc.DpiY() * num, 72 * den);
  // The empty text is tested first, so no font is selected that would have to be released again.
  if (text_.empty() || !dc.SetTextFont(&font)) return;
  uint32_t align = format_ == 1 ? kAlignCenter : format_ == 2 ? kAlignRight : kAlignLeft;
  dc.Text(text_, inner, align | kTextMultiLine, color_);
  dc.SetTextFont(nullptr);
}

void Text::MoveHandle(int32_t handle, Pt p, uint32_t keys) {
  Shape::MoveHandle(handle, p, keys);
}

// Stores the dragged corner as it comes, even left of or above the fixed one.
void Text::TrackCreate(Pt p) {
  if (p.x == rect_.right && p.y == rect_.bottom) return;
  Invalidate();
  rect_.right = p.x, rect_.bottom = p.y;
  NotifyChanged(kEventGeometry);
}

Shape* Text::Clone(CLayer* layer) const {
  Text* c = new Text(*this);
  c->label_rect_ = Rc{};
  c->layer_ = nullptr;
  if (layer) layer->AddShape(c);
  return c;
}

// The order and width of the fields form the record; Load reads them back in the same sequence, so
// the two must change together.
bool Text::Save(ByteWriter& w, int32_t ox, int32_t oy) const {
  Shape::Save(w, ox, oy);
  const LogFont16& f = font_;
  w.I32(f.height), w.I32(f.width), w.I32(f.escapement), w.I32(f.orientation), w.I32(f.weight);
  for (uint8_t b : {f.italic, f.underline, f.strike_out, f.charset, f.out_precision, f.clip_precision, f.quality,
                    f.pitch_and_family})
    w.U8(b);
  char16_t face[32];
  CopyUnits(face, 32, UnitsView(f.face, 32));
  w.Units(face, 32);
  w.U32(color_), w.I32(format_);
  size_t n = std::min(text_.size(), kMaxTextUnits);
  // The count includes the terminator: "abc" is stored as 4, followed by three units and a zero.
  w.I32(int32_t(n + 1));
  w.Units(text_.data(), n);
  w.U16(0);
  return true;
}

bool Text::Load(ByteReader& r, uint32_t length, uint8_t version) {
  if (!Shape::Load(r, length, version)) return false;
  // Reads straight into font_, so a failure midway leaves the font partly overwritten. text_ is
  // assigned only once all its characters have been read.
  LogFont16& f = font_;
  if (!(r.I32(f.height) && r.I32(f.width) && r.I32(f.escapement) && r.I32(f.orientation) && r.I32(f.weight) &&
        r.U8(f.italic) && r.U8(f.underline) && r.U8(f.strike_out) && r.U8(f.charset) && r.U8(f.out_precision) &&
        r.U8(f.clip_precision) && r.U8(f.quality) && r.U8(f.pitch_and_family)))
    return false;
  int32_t count = 0;
  // Records up to version 2 hold the face and the text as single bytes, which are converted here;
  // later ones hold 16-bit units.
  if (version <= 2) {
    char face[32];
    if (!r.Bytes(face, 32)) return false;
    CopyUnits(f.face, 32, FromAnsi(face, 32));
    // The terminator is counted, so even an empty text has a count of 1. The upper limit also
    // bounds the allocation below.
    if (!r.U32(color_) || !r.I32(format_) || !r.I32(count) || count < 1 || count > 8192) return false;
    std::string bytes(size_t(count), '\0');
    if (!r.Bytes(bytes.data(), bytes.size())) return false;
    text_ = FromAnsi(bytes.data(), bytes.size());
    return true;
  }
  char16_t face[32];
  if (!r.Units(face, 32)) return false;
  CopyUnits(f.face, 32, UnitsView(face, 32));   // always terminated
  if (!r.U32(color_) || !r.I32(format_) || !r.I32(count) || count < 1 || count > 8192) return false;
  // A unit takes two bytes, so a count that the rest of the data cannot hold is refused before
  // memory is allocated.
  if (r.Remaining() / 2 < size_t(count)) return false;
  std::u16string t(size_t(count), u'\0');
  if (!r.Units(t.data(), t.size())) return false;
  text_ = std::u16string(UnitsView(t.data(), t.size()));
  return true;
}

bool Text::GetCenter(PtD& p) const {
  double s = Scale();
  // The sum is formed in double, because adding two int32 edges could overflow.
  p = {(double(rect_.left) + rect_.right) / 2 / s, (double(rect_.top) + rect_.bottom) / 2 / s};
  return true;
}

bool Text::GetProperties(PropertyRecord& rec) const {
  if (rec.request & kRequestAppearance) {
    AddCaptionItem(rec);
    rec.AddText(kPropEditText, text_);
    rec.AddFont(font_);
    rec.AddRange(kPropTextColor, int32_t(color_), int32_t(Env().settings.text.color), 0);
    rec.AddRange(kPropTextAlign, format_, 0, 2);
    rec.AddValue(kPropFrame, pen_flag_);
    AddPenItems(rec, Env().settings.text.pen.color);
    AddBrushItems(rec, Env().settings.text.brush.color);
  }
  if (rec.request & kRequestResults) {
    AddWidthRow(rec, *this);
    AddHeightRow(rec, *this);
  }
  if (rec.request & kRequestPoints) {
    rec.AddPoint(Env().Text("ids_layerdll_sheet7"), {rect_.left, rect_.top});
    rec.AddPoint(Env().Text("ids_layerdll_sheet8"), {rect_.right, rect_.bottom});
  }
  return true;
}

// The cases handled here share the notification and repaint at the end. Any other id is offered to
// the pen and, only if that declines, to the brush, and returns without reaching them.
bool Text::SetProperty(const AppearanceItem& item) {
  switch (item.id) {
    case kPropFont: font_ = item.font; break;
    case kPropTextColor: color_ = uint32_t(item.value); break;
    case kPropTextAlign: format_ = std::clamp(item.value, 0, 2); break;
    case kPropFrame: pen_flag_ = item.value ? 1 : 0; break;
    default: return SetPenProperty(item) || SetBrushProperty(item);
  }
  NotifyChanged(kEventAppearance);
  Invalidate();
  return true;
}

// ---- Scalebar ----

Scalebar::Scalebar(LayerEnvironment& env) : Shape(env, kScalebar) {}

// The rectangle is just the anchor point, the middle of the bar; its extent is worked out from the
// length whenever it is needed. A positive pixels_ takes precedence over metres_.
Scalebar::Scalebar(LayerEnvironment& env, Pt at, double metres, int32_t pixels)
    : Shape(env, kScalebar, Rc{at.x, at.y, at.x, at.y}), metres_(metres), pixels_(pixels) {
  const ScalebarDefaults& d = Env().settings.scalebar;
  font_size_ = d.font_size, color_ = d.color, bk_color_ = d.bk_color, pen_ = d.pen;
  // Bit 1 means no background. Exactly one of the bits 2, 4 and 8 is set for the weight, which
  // TextFont turns into 400, 700 or 900.
  flags_ = (d.bk_mode ? 1 : 0) | (d.weight == 1 ? 4 : d.weight == 2 ? 8 : 2);
}

// The sign of pixels_ decides which dialog opens, and the edit never switches a bar to the other
// kind: a pixel length of 0 or less is refused.
bool Scalebar::EditProperties() {
  const LayerServices& st = Env().services;
  CLayerSet* set = Set();
  void* parent = set ? set->view_window_ : nullptr;
  if (pixels_ > 0) {
    int32_t px = pixels_;
    if (!st.edit_bar_pixels || !st.edit_bar_pixels(parent, px) || px == pixels_ || px <= 0) return false;
    pixels_ = px;
  } else {
    double m = metres_;
    // a stored NaN counts as different, so any OK replaces it
    if (!st.edit_bar_length || !st.edit_bar_length(parent, m) || m == metres_) return false;
    metres_ = m;
  }
  Invalidate();
  NotifyChanged(kEventAppearance);
  return true;
}

// Gives the length in image pixels. A bar in metres needs a calibrated set: 0.00005 m at 1,000,000
// pixels per metre gives 50.
bool Scalebar::PixelLength(int32_t& l) const {
  if (pixels_ > 0) return l = pixels_, true;
  double ppm = Set() ? Set()->pixel_size_ : 0;
  // Written as negated comparisons so that a NaN fails as well.
  if (!(metres_ > 0) || !(ppm > kDblEpsilon)) return false;
  double v = metres_ * ppm + 0.5;
  // Tested before the cast, because converting a double outside the int32 range is undefined. A
  // length below half a pixel becomes 0 and is reported as failure.
  if (!(v < 2147483647.0)) return false;
  l = int32_t(v);
  return l > 0;
}

std::u16string FormatScalebarLength(double m) {
  const UnitTable& t = Units();
  double f = t.slots[std::clamp(t.current, 0, 11)].factor, e = kDblEpsilon;
  if (!(f > e) || !(m > e)) return u"";
  double v = f * m;
  // Expects exactly two decimals: "12.50" becomes "12.5" and "12.00" becomes "12". At most two
  // zeros go, so "100.00" keeps those before the point.
  auto trim = [](std::string s) {
    if (!s.empty() && s.back() == '0') {
      s.pop_back();
      if (!s.empty() && s.back() == '0') {
        s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
      }
    }
    return s;
  };
  char buf[64];
  // Values below 1 are scaled up to one digit before the point, so they keep three significant
  // digits instead of two decimals. 0.0123 becomes 1.23 with k = 2, and is put together again as
  // "0.", one zero and "123".
  if (v + e < 1) {
    int k = 0;
    while (v + e < 1 && k < 400) v *= 10, ++k;
    std::snprintf(buf, sizeof buf, "%.2f", v + e);
    if (std::strtod(buf, nullptr) >= 10) {
      // the mantissa rounded up to 10: one place less, so 0.9996 reads 1 and not 0.10
      --k, v /= 10;
      std::snprintf(buf, sizeof buf, "%.2f", v + e);
    }
    std::string digits = trim(buf);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    // k starts at 1 or more here and reaches 0 only through the correction above. 0.09996 goes
    // from k = 2 to 1 and reads 0.1.
    if (k <= 0) return Ascii(digits);
    return Ascii("0." + std::string(size_t(k - 1), '0') + digits);
  }
  std::snprintf(buf, sizeof buf, "%.2f", v + e);
  return Ascii(trim(buf));
}

std::u16string Scalebar::FormatBarText() const {
  const UnitTable& t = Units();
  if (pixels_ > 0) {
    std::u16string s = Ascii(std::to_string(uint32_t(pixels_)));
    AppendUnitSymbol(s, false);
    return s;
  }
  double ppm = Set() ? Set()->pixel_size_ : 0;
  // Without a calibration a bar in metres has no text, just as PixelLength gives it no length.
  if (!(metres_ > 0) || !(ppm > kDblEpsilon) || !(t.slots[std::clamp(t.current, 0, 11)].factor > 0)) return u"";
  std::u16string s = FormatScalebarLength(metres_);
  AppendUnitSymbol(s, true);
  return s;
}

// The bar's text font: its own size in points at the device's resolution and zoom, its own weight.
LogFont16 Scalebar::TextFont(int32_t dpi_y) const {
  const CLayerSet* set = Set();
  int32_t num = set && set->selection_ ? set->selection_->zoom_num : 1;
  int32_t den = set && set->selection_ ? set->selection_->zoom_den : 1;
  LogFont16 f;
  // A negative height asks for the character height without internal leading. 16 points at 96 dpi
  // and zoom 1:1 give -21.
  f.height = -MulDiv(font_size_, dpi_y * num, 72 * den);
  f.weight = flags_ & 4 ? 700 : flags_ & 8 ? 900 : 400;
  f.charset = 1;
  CopyUnits(f.face, 32, UnitsView(Env().settings.default_face, 32));
  return f;
}

// Works from back to front: the text is measured first because the background must enclose it,
// then background, text and bar are painted. A bar without a usable length draws nothing and keeps
// its last measured text size.
void Scalebar::Draw(DrawSurface& dc) {
  int32_t l = 0;
  if (!PixelLength(l)) return;
  LogPen pen = pen_;
  pen.width = ToView(pen_.width);
  // The right end is derived from the left one, so an odd length survives the halving: x = 10 and
  // l = 5 give 8 and 13.
  int32_t w = pen_.width, x = rect_.left, y = rect_.top, x0 = x - l / 2, x1 = x0 + l;
  int32_t h = Env().settings.handle_half;
  // the text box: centred over the bar's middle, its bottom on the top of the ticks
  std::u16string text = FormatBarText();
  int32_t tw = 0, th = 0;
  bool has_text = false;
  if (!text.empty()) {
    LogFont16 font = TextFont(dc.DpiY());
    // Measuring needs the font selected. On success it stays selected until the text has been
    // painted; on failure it is released at once.
    has_text = dc.SetTextFont(&font) && dc.MeasureText(text, tw, th);
    if (!has_text) dc.SetTextFont(nullptr);
  }
  const int32_t cx = ToView(x), bottom = ToView(y - w);
  const Rc text_box{cx - tw / 2, bottom - th, cx - tw / 2 + tw, bottom};
  if (!(flags_ & 1)) {
    // The background surrounds the bar and its ticks with a margin of h, then grows where the text
    // sticks out. The text gets that margin at the sides only.
    Rc box{ToView(x0 - w / 2 - h), ToView(y - w - h), ToView(x1 + w / 2 + h), ToView(y + w + h)};
    if (has_text) {
      const int32_t zh = ToView(h);
      box.left = std::min(box.left, text_box.left - zh), box.right = std::max(box.right, text_box.right + zh);
      box.top = std::min(box.top, text_box.top), box.bottom = std::max(box.bottom, text_box.bottom);
    }
    LogBrush bk{0, bk_color_, 0};
    // A null pen, so the background has no outline.
    dc.SetPen(LogPen{5, 0, 0, 0});
    dc.SetBrush(&bk);
    dc.Rectangle(box);
  }
  if (has_text) {
    dc.Text(text, text_box, kAlignCenter | kAlignBottom, color_);
    dc.SetTextFont(nullptr);
  }
  // Remembers the text size in view pixels for TextBox, and so for HitTest and IsInsideRect. A
  // printer is skipped because its resolution would give a size that does not fit the view.
  if (!dc.IsPrinter()) box_w_ = has_text ? tw : 0, box_h_ = has_text ? th : 0;
  if (!dc.SetPen(pen)) return;
  dc.Line(ToView(Pt{x0, y}), ToView(Pt{x1, y}));
  dc.Line(ToView(Pt{x0, y - w}), ToView(Pt{x0, y + w}));
  dc.Line(ToView(Pt{x1, y - w}), ToView(Pt{x1, y + w}));
}

namespace {

// Whether the point lies in the box, widened by the hit tolerance.
bool NearBox(const Rc& box, Pt p, double t) {
  return p.x >= box.left - t && p.x <= box.right + t && p.y >= box.top - t && p.y <= box.bottom + t;
}

}   // namespace

// The text box in image pixels (tw x th over the bar's middle); false while its size is unknown.
bool Scalebar::TextBox(Rc& box) const {
  // The size is known only after a drawing on a device other than a printer, and only if there was
  // text.
  if (box_w_ <= 0 || box_h_ <= 0) return false;
  const double z = Zoom();
  // Brings the measured size back to image pixels: 80 at zoom 2 becomes 40, with fractions cut
  // off.
  const int32_t tw = int32_t(box_w_ / z), th = int32_t(box_h_ / z), w = pen_.width;
  box = {rect_.left - tw / 2, rect_.top - w - th, rect_.left - tw / 2 + tw, rect_.top - w};
  return true;
}

// Without a background only the bar and the text react; with one, the whole painted area does.
bool Scalebar::HitTest(Pt p) const {
  int32_t l = 0;
  if (!PixelLength(l)) return false;
  const int32_t w = pen_.width, x0 = rect_.left - l / 2, x1 = x0 + l, y = rect_.top;
  const int32_t h = Env().settings.handle_half;
  Rc text;
  const bool has_text = TextBox(text);
  if (flags_ & 1) {
    if (NearSegmentBox({x0, y - w / 2}, {x1, y + w / 2}, p, Tolerance(), 0)) return true;
    return has_text && NearBox(text, p, Tolerance());
  }
  // The integer halving rounds an odd pen width down to the next even number for the height: a
  // width of 5 reaches 4 up and down from the bar, plus h.
  Rc area{x0 - w / 2 - h, y - 2 * (w / 2) - h, x1 + w / 2 + h, y + 2 * (w / 2) + h};
  if (has_text) {
    area.left = std::min(area.left, text.left - h), area.right = std::max(area.right, text.right + h);
    area.top = std::min(area.top, text.top), area.bottom = std::max(area.bottom, text.bottom);
  }
  return NearBox(area, p, Tolerance());
}

// Everything the bar covers must fit: its ends and ticks, the background margin if there is one,
// and the text once its size is known. A bar without a usable length is never inside.
bool Scalebar::IsInsideRect(const Rc& r) const {
  int32_t l = 0;
  if (!PixelLength(l)) return false;
  Rc b = r.Normalized();
  const int32_t w = pen_.width, x0 = rect_.left - l / 2, x1 = x0 + l, y = rect_.top;
  const int32_t h = flags_ & 1 ? 0 : Env().settings.handle_half;
  auto inside = [&b](const Rc& a) {
    return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
  };
  if (!inside({x0 - w / 2 - h, y - 2 * (w / 2) - h, x1 + w / 2 + h, y + 2 * (w / 2) + h})) return false;
  Rc text;
  if (TextBox(text) && !inside({text.left - h, text.top, text.right + h, text.bottom})) return false;
  return true;
}

Shape* Scalebar::Clone(CLayer* layer) const {
  // The measured text size is copied too, so the text of the copy can be hit before its first
  // drawing.
  Scalebar* c = new Scalebar(*this);
  c->label_rect_ = Rc{};
  c->layer_ = nullptr;
  if (layer) layer->AddShape(c);
  return c;
}

// The measured text size is not part of the record; a loaded bar gets it from its first drawing.
bool Scalebar::Save(ByteWriter& w, int32_t ox, int32_t oy) const {
  Shape::Save(w, ox, oy);
  w.I32(font_size_), w.U32(color_), w.U32(bk_color_), w.F64(metres_), w.I32(pixels_), w.I32(flags_);
  return true;
}

bool Scalebar::Load(ByteReader& r, uint32_t length, uint8_t version) {
  // The chain stops at the first failed read, leaving the fields before it already changed. Its
  // order must match Save.
  return Shape::Load(r, length, version) && r.I32(font_size_) && r.U32(color_) && r.U32(bk_color_) && r.F64(metres_) &&
         r.I32(pixels_) && r.I32(flags_);
}

bool Scalebar::GetPerimeter(double& p) const {
  const UnitTable& t = Units();
  double f = t.slots[std::clamp(t.current, 0, 11)].factor, ppm = Set() ? Set()->pixel_size_ : 0;
  if (pixels_ <= 0) {
    // A bar in metres reports its length in the current unit, and p is assigned only if
    // calibration and factor allow it. With unit 0 the length in pixels is given instead, or 0 if
    // there is none.
    if (t.current != 0) return ppm > kDblEpsilon && f > 0 && (p = f * metres_, true);
    int32_t l = 0;
    p = PixelLength(l) ? l : 0;
    return true;
  }
  // A pixel bar has a length to report only while no calibration applies.
  if (ppm > kDblEpsilon && f > 0) return false;
  p = pixels_;
  return true;
}

bool Scalebar::GetProperties(PropertyRecord& rec) const {
  if (rec.request & kRequestAppearance) {
    AddCaptionItem(rec);
    rec.AddText(kPropLengthText, FormatBarText());
    rec.AddRange(kPropFontSize, font_size_, 5, 72);
    // The reverse of the mapping in SetProperty: the weight bits become the choices 0, 1 and 2.
    rec.AddRange(kPropFontWeight, flags_ & 4 ? 1 : flags_ & 8 ? 2 : 0, 0, 2);
    rec.AddRange(kPropTextColor, int32_t(color_), int32_t(Env().settings.scalebar.color), 0);
    rec.AddValue(kPropTransparent, flags_ & 1);
    rec.AddRange(kPropBkColor, int32_t(bk_color_), int32_t(Env().settings.scalebar.bk_color), 0);
    rec.AddRange(kPropLineWidth, pen_.width, 2, 16);
    rec.AddRange(kPropLineColor, int32_t(pen_.color), int32_t(Env().settings.scalebar.pen.color), 0);
  }
  if (rec.request & kRequestPoints) rec.AddPoint(Env().Text("ids_layerdll_sheet7"), {rect_.left, rect_.top});
  return true;
}

bool Scalebar::SetProperty(const AppearanceItem& item) {
  switch (item.id) {
    // The limits here and for the line width equal the ranges that GetProperties offers.
    case kPropFontSize: font_size_ = std::clamp(item.value, 5, 72); break;
    // The mask 14 clears all three weight bits and keeps the background bit: flags 5 with choice 2
    // become 9.
    case kPropFontWeight: flags_ = (flags_ & ~14) | (item.value == 1 ? 4 : item.value == 2 ? 8 : 2); break;
    case kPropTextColor: color_ = uint32_t(item.value); break;
    case kPropTransparent: flags_ = item.value ? flags_ | 1 : flags_ & ~1; break;
    case kPropBkColor: bk_color_ = uint32_t(item.value); break;
    case kPropLineWidth: pen_.width = std::clamp(item.value, 2, 16); break;
    case kPropLineColor: pen_.color = uint32_t(item.value); break;
    default: return false;
  }
  NotifyChanged(kEventAppearance);
  Invalidate();
  return true;
}

}   // namespace zv::layers
