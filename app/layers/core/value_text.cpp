/*
 * Turns a shape's measured values into text and into rows of a property record. The formatters ask
 * the shape for a value and answer false with an empty text when it has none; the row builders
 * show "NA" in that case. One decimals setting picks the format of the fractional numbers through
 * a common index. Perimeters, areas, radii and angles are taken as the shape's getters give them,
 * while point, width and height rows start from pixel coordinates and divide by the pixels per
 * unit here.
 */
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
// Keeps the index inside the six-entry format tables whatever the setting holds: 2 picks "%.3f", 9
// is cut to 5 and picks "%.6f", a negative value picks "%.1f".
int Dec(const LayerEnvironment& env) {
  return std::clamp(env.settings.decimal, 0, 5);
}
const char16_t kNA[] = u"NA";
}   // namespace

// The answer points to a string literal, so it stays valid and the caller must not free it.
const char* SingleFormat(const LayerEnvironment& env) {
  static const char* f[] = {"%.1f", "%.2f", "%.3f", "%.4f", "%.5f", "%.6f"};
  return f[Dec(env)];
}
const char* PointFormat(const LayerEnvironment& env) {
  static const char* f[] = {"(%.1f, %.1f)", "(%.2f, %.2f)", "(%.3f, %.3f)",
                            "(%.4f, %.4f)", "(%.5f, %.5f)", "(%.6f, %.6f)"};
  return f[Dec(env)];
}
const char* PairFormat(const LayerEnvironment& env) {
  static const char* f[] = {"%.1f, %.1f", "%.2f, %.2f", "%.3f, %.3f", "%.4f, %.4f", "%.5f, %.5f", "%.6f, %.6f"};
  return f[Dec(env)];
}
// Each item brings its own comma and blank, so a list built by repeated use ends with a separator
// that the caller has to handle.
const char* ListFormat(const LayerEnvironment& env) {
  static const char* f[] = {"%.1f, ", "%.2f, ", "%.3f, ", "%.4f, ", "%.5f, ", "%.6f, "};
  return f[Dec(env)];
}

std::u16string FormatSingle(const LayerEnvironment& env, double v) {
  return Format(SingleFormat(env), v);
}
std::u16string FormatPoint(const LayerEnvironment& env, PtD p) {
  return Format(PointFormat(env), p.x, p.y);
}
std::u16string FormatPair(const LayerEnvironment& env, double a, double b) {
  return Format(PairFormat(env), a, b);
}

bool FormatValueText(const LayerEnvironment& env, std::u16string& out, double v) {
  out = FormatSingle(env, v);
  return true;
}
bool FormatPointText(const LayerEnvironment& env, std::u16string& out, PtD p) {
  out = FormatPoint(env, p);
  return true;
}

namespace {
// Replaces out in both cases, so a failed value leaves no earlier text behind.
bool One(const Shape& s, std::u16string& out, bool ok, double v) {
  out = ok ? FormatSingle(s.Env(), v) : std::u16string();
  return ok;
}
bool PointOr(const Shape& s, std::u16string& out, bool ok, PtD p) {
  out = ok ? FormatPoint(s.Env(), p) : std::u16string();
  return ok;
}
}   // namespace

// The perimeter decides whether there is a text at all; a second length only turns the single
// number into a pair.
bool FormatLengthText(std::u16string& out, const Shape& s) {
  double a = 0, b = 0;
  if (!s.GetPerimeter(a)) return One(s, out, false, 0);
  out = s.GetSecondLength(b) ? FormatPair(s.Env(), a, b) : FormatSingle(s.Env(), a);
  return true;
}
bool FormatAreaText(std::u16string& out, const Shape& s) {
  double a = 0, b = 0;
  if (s.GetAreas(a, b)) {
    out = FormatPair(s.Env(), a, b);
    return true;
  }
  // The getter runs in its own statement because the order in which call arguments are evaluated
  // is unspecified: written inside the next call, a could be copied before it is filled.
  bool ok = s.GetArea(a);
  return One(s, out, ok, a);
}
// Doubles the radii. With a decimals setting of 1, radii 3 and 5 give "6.00, 10.00"; a shape
// without a pair falls back to its single radius.
bool FormatDiameterText(std::u16string& out, const Shape& s) {
  double a = 0, b = 0;
  if (s.GetRadii(a, b)) {
    out = FormatPair(s.Env(), 2 * a, 2 * b);
    return true;
  }
  bool ok = s.GetRadius(a);
  return One(s, out, ok, 2 * a);
}
bool FormatRadiusText(std::u16string& out, const Shape& s) {
  double a = 0, b = 0;
  if (s.GetRadii(a, b)) {
    out = FormatPair(s.Env(), a, b);
    return true;
  }
  bool ok = s.GetRadius(a);
  return One(s, out, ok, a);
}
bool FormatEndPointText(std::u16string& out, const Shape& s) {
  PtD p;
  bool ok = s.GetEndPoint(p);
  return PointOr(s, out, ok, p);
}
bool FormatStartPointText(std::u16string& out, const Shape& s) {
  PtD p;
  bool ok = s.GetStartPoint(p);
  return PointOr(s, out, ok, p);
}
bool FormatWidthText(std::u16string& out, const Shape& s) {
  double v = 0;
  bool ok = s.GetWidth(v);
  return One(s, out, ok, v);
}
bool FormatHeightText(std::u16string& out, const Shape& s) {
  double v = 0;
  bool ok = s.GetHeight(v);
  return One(s, out, ok, v);
}
// Scales the shape's angles by the factor of the given unit, independent of the unit currently
// set. A second angle gives a pair; has1 decides only when there is a single angle.
bool FormatAngleInUnit(std::u16string& out, const Shape& s, int32_t unit) {
  double a = 0, b = 0, f = AngleFactor(unit);
  bool has1 = s.GetAngle(a);
  if (s.GetAngle2(b)) {
    out = FormatPair(s.Env(), a * f, b * f);
    return true;
  }
  return One(s, out, has1, a * f);
}
bool FormatAngleText(std::u16string& out, const Shape& s) {
  return FormatAngleInUnit(out, s, Units().angle_unit);
}

namespace {
std::u16string OrNA(bool ok, const std::u16string& v) {
  return ok ? v : kNA;
}
}   // namespace

// Without calibration the pixel position is shown as whole numbers, such as "(12, 7)". With 4
// pixels per unit and two decimals, pixel (10, 6) becomes "(2.50, 1.50)".
void AddPointRow(PropertyRecord& rec, const Shape& s, std::u16string caption, Pt p) {
  if (!s.IsCalibrated()) {
    rec.AddResult(caption, Format("(%d, %d)", int(p.x), int(p.y)));
  } else {
    double k = s.PixelsPerUnit();
    rec.AddResult(caption, FormatPoint(s.Env(), {p.x / k, p.y / k}));
  }
}
// Unlike AddPointRow, this keeps the decimals without calibration too, since the pixel position
// itself may be fractional; a divisor of 1 then leaves it unchanged.
void AddPointRowF(PropertyRecord& rec, const Shape& s, std::u16string caption, PtD p) {
  double k = s.IsCalibrated() ? s.PixelsPerUnit() : 1.0;
  rec.AddResult(caption, FormatPoint(s.Env(), {p.x / k, p.y / k}));
}
void AddLengthRow(PropertyRecord& rec, const Shape& s, const char* key) {
  std::u16string t;
  bool ok = FormatLengthText(t, s);
  rec.AddResult(s.Env().Text(key), OrNA(ok, t));
}
void AddAreaRow(PropertyRecord& rec, const Shape& s) {
  std::u16string t;
  bool ok = FormatAreaText(t, s);
  rec.AddResult(s.Env().Text("ids_layerdll_sheet4"), OrNA(ok, t));
}
// The centre is written as the getter gives it. Dividing by the pixels per unit, as the point rows
// do, has no place here.
void AddCenterRow(PropertyRecord& rec, const Shape& s, const char* key) {
  PtD c;
  bool ok = s.GetCenter(c);
  rec.AddResult(s.Env().Text(key), ok ? FormatPoint(s.Env(), c) : kNA);
}
void AddDiameterRow(PropertyRecord& rec, const Shape& s) {
  std::u16string t;
  bool ok = FormatDiameterText(t, s);
  rec.AddResult(s.Env().Text("ids_layerdll_sheet3"), OrNA(ok, t));
}
void AddDistanceRow(PropertyRecord& rec, const Shape& s) {
  double d = 0;
  bool ok = s.GetDistance(d);
  rec.AddResult(s.Env().Text("ids_layerdll_sheet9"), ok ? FormatSingle(s.Env(), d) : kNA);
}
namespace {
// The sign is dropped because a rectangle may be stored with its sides swapped: left 80 and right
// 20 give -60, shown as 60. Whole pixels are shown without decimals, calibrated sides with them.
void AddSide(PropertyRecord& rec, const Shape& s, const char* key, int32_t pixels) {
  pixels = pixels < 0 ? -pixels : pixels;
  if (!s.IsCalibrated())
    rec.AddResult(s.Env().Text(key), Ascii(std::to_string(pixels)));
  else
    rec.AddResult(s.Env().Text(key), FormatSingle(s.Env(), pixels / s.PixelsPerUnit()));
}
}   // namespace
void AddWidthRow(PropertyRecord& rec, const Shape& s) {
  AddSide(rec, s, "ids_width", s.rect_.right - s.rect_.left);
}
void AddHeightRow(PropertyRecord& rec, const Shape& s) {
  AddSide(rec, s, "ids_height", s.rect_.bottom - s.rect_.top);
}

void AddAngleRows(PropertyRecord& rec, const Shape& s) {
  std::u16string caption = s.Env().Text("ids_layerdll_sheet6");
  if (!s.Env().settings.show_all_angle) {
    std::u16string t;
    bool ok = FormatAngleText(t, s);
    rec.AddResult(caption, OrNA(ok, t));
    return;
  }
  // The index u is both the AngleUnit value passed to the formatter and the place of its caption
  // key, so this order must follow the enum.
  static const char* kNames[] = {"ids_angle_0", "ids_angle_1", "ids_angle_2"};
  for (int u = 0; u < 3; ++u) {
    std::u16string t;
    bool ok = FormatAngleInUnit(t, s, u);
    rec.AddResult(caption + u" (" + s.Env().Text(kNames[u]) + u")", OrNA(ok, t));
  }
}

// A zero y is tested first, so the zero vector gives 0 and not "NA", and a flat one does not
// become negative zero. The sign is turned because y grows downwards in the image: (4, -2) rises
// and gives 0.5.
void AddSlopeRowF(const LayerEnvironment& env, PropertyRecord& rec, PtD v) {
  std::u16string key = env.Text("ids_layerdll_slope");
  if (v.y == 0)
    rec.AddResult(key, FormatSingle(env, 0));
  else if (v.x == 0)
    rec.AddResult(key, kNA);
  else
    rec.AddResult(key, FormatSingle(env, -v.y / v.x));
}
// Converts before dividing, so (2, -1) gives 0.5 where integer division would give 0.
void AddSlopeRow(const LayerEnvironment& env, PropertyRecord& rec, Pt v) {
  AddSlopeRowF(env, rec, {double(v.x), double(v.y)});
}

std::u16string PointTitle(const LayerEnvironment& env, const char* key, int n) {
  return env.Text(key) + u"." + Ascii(std::to_string(n));
}
std::u16string PointNameTitle(const LayerEnvironment& env, int n) {
  std::u16string t = env.Text("ids_layerdll_pointname");
  size_t at = t.find(u"%d");
  // Plain replacement and not formatting, so other percent signs in the translation stay as they
  // are. A translation without %d is returned unchanged, without the number.
  if (at != std::u16string::npos) t.replace(at, 2, Ascii(std::to_string(n)));
  return t;
}

// The empty check comes after trimming, so a text that trimming empties gives "..." too. "Test"
// has four characters and stays, "Layer" has five and becomes "L...". When the first character is
// a surrogate pair both halves are kept, as half a pair is not valid text.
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
