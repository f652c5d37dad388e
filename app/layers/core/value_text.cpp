#include "app/layers/core/value_text.h"

#include <algorithm>
#include <cmath>

#include "app/layers/core/layer_state.h"
#include "app/layers/core/property_record.h"
#include "app/layers/core/shape.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"

namespace zv::layers {

namespace {
int Dec() {
  return std::clamp(LayerState().settings.decimal, 0, 5);
}
const char16_t kNA[] = u"NA";
}   // namespace

const char* SingleFormat() {
  static const char* f[] = {"%.1f", "%.2f", "%.3f", "%.4f", "%.5f", "%.6f"};
  return f[Dec()];
}
const char* PointFormat() {
  static const char* f[] = {"(%.1f, %.1f)", "(%.2f, %.2f)", "(%.3f, %.3f)",
                            "(%.4f, %.4f)", "(%.5f, %.5f)", "(%.6f, %.6f)"};
  return f[Dec()];
}
const char* PairFormat() {
  static const char* f[] = {"%.1f, %.1f", "%.2f, %.2f", "%.3f, %.3f", "%.4f, %.4f", "%.5f, %.5f", "%.6f, %.6f"};
  return f[Dec()];
}
const char* ListFormat() {
  static const char* f[] = {"%.1f, ", "%.2f, ", "%.3f, ", "%.4f, ", "%.5f, ", "%.6f, "};
  return f[Dec()];
}

std::u16string FormatSingle(double v) {
  return Format(SingleFormat(), v);
}
std::u16string FormatPoint(PtD p) {
  return Format(PointFormat(), p.x, p.y);
}
std::u16string FormatPair(double a, double b) {
  return Format(PairFormat(), a, b);
}

bool FormatValueText(std::u16string& out, double v) {
  out = FormatSingle(v);
  return true;
}
bool FormatPointText(std::u16string& out, PtD p) {
  out = FormatPoint(p);
  return true;
}

namespace {
bool One(std::u16string& out, bool ok, double v) {
  out = ok ? FormatSingle(v) : std::u16string();
  return ok;
}
bool PointOr(std::u16string& out, bool ok, PtD p) {
  out = ok ? FormatPoint(p) : std::u16string();
  return ok;
}
}   // namespace

bool FormatLengthText(std::u16string& out, const Shape& s) {
  double a = 0, b = 0;
  if (!s.GetPerimeter(a)) return One(out, false, 0);
  out = s.GetSecondLength(b) ? FormatPair(a, b) : FormatSingle(a);
  return true;
}
bool FormatAreaText(std::u16string& out, const Shape& s) {
  double a = 0, b = 0;
  if (s.GetAreas(a, b)) {
    out = FormatPair(a, b);
    return true;
  }
  bool ok = s.GetArea(a);
  return One(out, ok, a);
}
bool FormatDiameterText(std::u16string& out, const Shape& s) {
  double a = 0, b = 0;
  if (s.GetRadii(a, b)) {
    out = FormatPair(2 * a, 2 * b);
    return true;
  }
  bool ok = s.GetRadius(a);
  return One(out, ok, 2 * a);
}
bool FormatRadiusText(std::u16string& out, const Shape& s) {
  double a = 0, b = 0;
  if (s.GetRadii(a, b)) {
    out = FormatPair(a, b);
    return true;
  }
  bool ok = s.GetRadius(a);
  return One(out, ok, a);
}
bool FormatEndPointText(std::u16string& out, const Shape& s) {
  PtD p;
  bool ok = s.GetEndPoint(p);
  return PointOr(out, ok, p);
}
bool FormatStartPointText(std::u16string& out, const Shape& s) {
  PtD p;
  bool ok = s.GetStartPoint(p);
  return PointOr(out, ok, p);
}
bool FormatWidthText(std::u16string& out, const Shape& s) {
  double v = 0;
  bool ok = s.GetWidth(v);
  return One(out, ok, v);
}
bool FormatHeightText(std::u16string& out, const Shape& s) {
  double v = 0;
  bool ok = s.GetHeight(v);
  return One(out, ok, v);
}
bool FormatAngleInUnit(std::u16string& out, const Shape& s, int32_t unit) {
  double a = 0, b = 0, f = AngleFactor(unit);
  bool has1 = s.GetAngle(a);
  if (s.GetAngle2(b)) {
    out = FormatPair(a * f, b * f);
    return true;
  }
  return One(out, has1, a * f);
}
bool FormatAngleText(std::u16string& out, const Shape& s) {
  return FormatAngleInUnit(out, s, Units().angle_unit);
}

namespace {
std::u16string OrNA(bool ok, const std::u16string& v) {
  return ok ? v : kNA;
}
}   // namespace

void AddPointRow(PropertyRecord& rec, const Shape& s, std::u16string caption, Pt p) {
  if (!s.IsCalibrated()) {
    rec.AddResult(caption, Format("(%d, %d)", int(p.x), int(p.y)));
  } else {
    double k = s.PixelsPerUnit();
    rec.AddResult(caption, FormatPoint({p.x / k, p.y / k}));
  }
}
void AddPointRowF(PropertyRecord& rec, const Shape& s, std::u16string caption, PtD p) {
  double k = s.IsCalibrated() ? s.PixelsPerUnit() : 1.0;
  rec.AddResult(caption, FormatPoint({p.x / k, p.y / k}));
}
void AddLengthRow(PropertyRecord& rec, const Shape& s, const char* key) {
  std::u16string t;
  bool ok = FormatLengthText(t, s);
  rec.AddResult(LayerText(key), OrNA(ok, t));
}
void AddAreaRow(PropertyRecord& rec, const Shape& s) {
  std::u16string t;
  bool ok = FormatAreaText(t, s);
  rec.AddResult(LayerText("ids_layerdll_sheet4"), OrNA(ok, t));
}
void AddCenterRow(PropertyRecord& rec, const Shape& s, const char* key) {
  PtD c;
  bool ok = s.GetCenter(c);
  rec.AddResult(LayerText(key), ok ? FormatPoint(c) : kNA);
}
void AddDiameterRow(PropertyRecord& rec, const Shape& s) {
  std::u16string t;
  bool ok = FormatDiameterText(t, s);
  rec.AddResult(LayerText("ids_layerdll_sheet3"), OrNA(ok, t));
}
void AddDistanceRow(PropertyRecord& rec, const Shape& s) {
  double d = 0;
  bool ok = s.GetDistance(d);
  rec.AddResult(LayerText("ids_layerdll_sheet9"), ok ? FormatSingle(d) : kNA);
}
namespace {
void AddSide(PropertyRecord& rec, const Shape& s, const char* key, int32_t pixels) {
  pixels = pixels < 0 ? -pixels : pixels;
  if (!s.IsCalibrated())
    rec.AddResult(LayerText(key), Ascii(std::to_string(pixels)));
  else
    rec.AddResult(LayerText(key), FormatSingle(pixels / s.PixelsPerUnit()));
}
}   // namespace
void AddWidthRow(PropertyRecord& rec, const Shape& s) {
  AddSide(rec, s, "ids_width", s.rect_.right - s.rect_.left);
}
void AddHeightRow(PropertyRecord& rec, const Shape& s) {
  AddSide(rec, s, "ids_height", s.rect_.bottom - s.rect_.top);
}

void AddAngleRows(PropertyRecord& rec, const Shape& s) {
  std::u16string caption = LayerText("ids_layerdll_sheet6");
  if (!LayerState().settings.show_all_angle) {
    std::u16string t;
    bool ok = FormatAngleText(t, s);
    rec.AddResult(caption, OrNA(ok, t));
    return;
  }
  static const char* kNames[] = {"ids_angle_0", "ids_angle_1", "ids_angle_2"};
  for (int u = 0; u < 3; ++u) {
    std::u16string t;
    bool ok = FormatAngleInUnit(t, s, u);
    rec.AddResult(caption + u" (" + LayerText(kNames[u]) + u")", OrNA(ok, t));
  }
}

void AddSlopeRowF(PropertyRecord& rec, PtD v) {
  std::u16string key = LayerText("ids_layerdll_slope");
  if (v.y == 0)
    rec.AddResult(key, FormatSingle(0));
  else if (v.x == 0)
    rec.AddResult(key, kNA);
  else
    rec.AddResult(key, FormatSingle(-v.y / v.x));
}
void AddSlopeRow(PropertyRecord& rec, Pt v) {
  AddSlopeRowF(rec, {double(v.x), double(v.y)});
}

std::u16string PointTitle(const char* key, int n) {
  return LayerText(key) + u"." + Ascii(std::to_string(n));
}
std::u16string PointNameTitle(int n) {
  std::u16string t = LayerText("ids_layerdll_pointname");
  size_t at = t.find(u"%d");
  if (at != std::u16string::npos) t.replace(at, 2, Ascii(std::to_string(n)));
  return t;
}

std::u16string ShortenCaption(std::u16string_view text, bool trim) {
  std::u16string t = trim ? Trim(text) : std::u16string(text);
  if (t.empty()) return u"...";
  // count characters as code points: a surrogate pair is one character
  size_t first = (t.size() >= 2 && t[0] >= 0xD800 && t[0] < 0xDC00) ? 2 : 1;
  size_t chars = 0;
  for (size_t i = 0; i < t.size(); ++i)
    if (!(t[i] >= 0xDC00 && t[i] < 0xE000)) ++chars;
  if (chars <= 4) return t;
  return t.substr(0, first) + u"...";
}

}   // namespace zv::layers
