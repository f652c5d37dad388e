/*
 * Turns rectangles, typed text and sizes handed in by the caller into plain results; no function
 * here keeps state between calls, so they can be called in any order. Text input goes through
 * ParseWholeNumber, on which both the calibration arithmetic and the magnification names rest. For
 * the scale bar, LiveCalibrated first screens the inputs, OneScale then picks a round step and its
 * pixel length, and ScaleLabel words that same step. Input that can't be used comes back as a
 * default result or a false return, not as an exception.
 */
#include "app/views/live/live_rules.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/common/helpers/scale_steps.h"

namespace zv::live {

RectF MirrorRect(RectF r, float width, float height, bool hflip, bool vflip) {
  if (hflip) {
    // Both new edges are worked out before either is stored, since each needs the other's old
    // value. The edges also swap roles, so left stays below right: 10..30 in a width of 100
    // becomes 70..90.
    const float l = width - r.right, rr = width - r.left;
    r.left = l, r.right = rr;
  }
  if (vflip) {
    const float t = height - r.bottom, b = height - r.top;
    r.top = t, r.bottom = b;
  }
  return r;
}

// The shorter side decides: 1000 x 50 gets 0.1. Small rectangles thus keep most of their area,
// while from 256 x 256 up the box is only the middle fifth of each side.
double DefaultBoxMargin(double w, double h) {
  if (w < 64 || h < 64) return 0.1;
  if (w < 128 || h < 128) return 0.2;
  if (w < 256 || h < 256) return 0.3;
  return 0.4;
}

RectI DefaultCameraBox(RectF bounds, int shift_x, int shift_y) {
  const double w = bounds.Width(), h = bounds.Height(), c = DefaultBoxMargin(w, h);
  const double left = bounds.left + w * c, top = bounds.top + h * c;
  const double right = left + w * (1 - 2 * c), bottom = top + h * (1 - 2 * c);
  // The casts drop the fraction before the whole-pixel shift is taken off, so a shift moves the
  // box without changing its size.
  return RectI{static_cast<int>(left) - shift_x, static_cast<int>(top) - shift_y, static_cast<int>(right) - shift_x,
               static_cast<int>(bottom) - shift_y};
}

bool RectInside(const RectI& inner, const RectI& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

RectI ClampForCamera(RectI r, int width, int height) {
  // Below 2 pixels the upper limit width - 2 would be under 0, and std::clamp is undefined when
  // its limits are reversed; such a rectangle is returned unchanged.
  if (width < 2 || height < 2) return r;
  r.left = std::clamp(r.left, 0, width - 2);
  r.top = std::clamp(r.top, 0, height - 2);
  // Needs the left already clamped: with left at most width - 2, left + 1 can't exceed width - 1.
  // In a width of 640, 700..800 becomes 638..639.
  r.right = std::clamp(r.right, r.left + 1, width - 1);
  r.bottom = std::clamp(r.bottom, r.top + 1, height - 1);
  return r;
}

bool FbsRectAcceptable(const RectI& r, int capture_width, int capture_height) {
  return r.left >= 0 && r.top >= 0 && r.right - r.left >= 48 && r.bottom - r.top >= 32 && r.right <= capture_width &&
         r.bottom <= capture_height;
}

RoiPlan PlanRoi(RectF drawn, const RoiState& s) {
  RoiPlan plan;
  int l = static_cast<int>(drawn.left), t = static_cast<int>(drawn.top);
  int r = static_cast<int>(drawn.right), b = static_cast<int>(drawn.bottom);
  // Even bounds: an odd left or top moves out by one, an odd right or bottom too.
  if (l & 1) --l;
  if (t & 1) --t;
  if (r & 1) ++r;
  if (b & 1) ++b;
  // Tested after the widening, so 1..31 counts as 0..32 and passes. A refused plan keeps its
  // defaults, kTooSmall and zeros.
  if (r - l < kMinRoiSize || b - t < kMinRoiSize) return plan;
  if (s.active) {
    // The drawn rectangle is relative to the active ROI as shown, so under a flip the offset is
    // the ROI's distance from the opposite edge. With a capture width of 1920 and an ROI at left
    // 200, width 640, dx is 1080; a drawn 100..300 becomes 1180..1380.
    const int dx = s.hflip ? s.capture_width - s.width - s.left : s.left;
    const int dy = s.vflip ? s.capture_height - s.height - s.top : s.top;
    l += dx, r += dx, t += dy, b += dy;
  }
  // Only now, in full-video coordinates, can the flip be undone; mirroring before the shift would
  // use the wrong width. The example's 1180..1380 becomes 540..740.
  if (s.hflip) {
    const int nl = s.capture_width - r, nr = s.capture_width - l;
    l = nl, r = nr;
  }
  if (s.vflip) {
    const int nt = s.capture_height - b, nb = s.capture_height - t;
    t = nt, b = nb;
  }
  plan.left = l, plan.top = t, plan.width = r - l, plan.height = b - t;
  const bool whole = l == 0 && t == 0 && plan.width == s.capture_width && plan.height == s.capture_height;
  plan.kind = whole ? RoiPlan::kClear : RoiPlan::kSet;
  return plan;
}

double LineLength(double x1, double y1, double x2, double y2) {
  return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

namespace {

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

std::u16string StripTrailing(std::u16string s) {
  while (!s.empty() && IsSpace(s.back())) s.pop_back();
  return s;
}

}   // namespace

// Leaves *value untouched on failure.
bool ParseWholeNumber(const std::u16string& text, double* value) {
  const std::u16string s = StripTrailing(text);
  if (s.empty()) return false;
  std::string narrow;
  for (char16_t c : s) {
    if (c > 0x7F) return false;   // no digit of a number lies outside ASCII
    narrow.push_back(static_cast<char>(c));
  }
  char* end = nullptr;
  // strtod skips leading white space and also takes exponents, "inf" and "nan", so callers must
  // handle values that are not finite. The end check refuses text with anything left over, such as
  // "40X".
  const double v = std::strtod(narrow.c_str(), &end);
  if (end == narrow.c_str() || *end != 0) return false;
  *value = v;
  return true;
}

// 500 pixels drawn over a length of 100 at 1,000,000 units per metre give 5 pixels per unit, hence
// 5,000,000 pixels per metre.
CalibrationResult ComputeCalibration(double pixel_length, const std::u16string& length_text, double units_per_metre) {
  CalibrationResult r;
  double length = 0;
  if (!ParseWholeNumber(length_text, &length)) return r;
  static const char* const kTooBig = "ids_zoltview_calibratedlg_toobig";
  static const char* const kTooSmall = "ids_zoltview_calibratedlg_toosmall";
  if (std::isnan(length)) {
    r.message = kTooBig;
    return r;
  }
  if (length < 0) {
    r.message = kTooSmall;
    return r;
  }
  if (length == 0) {
    r.message = kTooBig;
    return r;
  }
  double p = pixel_length / length;
  // Catches a zero, subnormal, infinite or NaN ratio before it is scaled.
  if (std::fpclassify(p) != FP_NORMAL || p <= 0) {
    r.message = kTooBig;
    return r;
  }
  p *= units_per_metre;
  // Written as a negated comparison so that NaN is refused too. Together with the next test it
  // keeps the result within the range of a normal float.
  if (!(p < static_cast<double>(FLT_MAX))) {
    r.message = kTooBig;
    return r;
  }
  if (p <= static_cast<double>(FLT_MIN)) {
    r.message = kTooSmall;
    return r;
  }
  r.pixels_per_metre = p;
  return r;
}

std::u16string NormaliseMagnName(const std::u16string& name) {
  std::u16string s = StripTrailing(name);
  double v = 0;
  if (ParseWholeNumber(s, &v)) return s + u"X";
  // The white-space test is needed because ParseWholeNumber would strip the blank itself: "4.5 x"
  // must stay as it is. A name already ending in X also passes through unchanged, so normalising
  // twice does no harm.
  if (s.size() > 1 && s.back() == u'x' && !IsSpace(s[s.size() - 2]) && ParseWholeNumber(s.substr(0, s.size() - 1), &v))
    s.back() = u'X';
  return s;
}

bool MagnNameLengthOk(const std::u16string& normalised) {
  return !normalised.empty() && normalised.size() < 32;
}

// Passing this test guarantees OneScale non-zero divisors for the video size.
bool LiveCalibrated(const ScaleInputs& in) {
  return !in.astronomy && in.units_per_metre > 0 && in.max_video_width != 0 && in.max_video_height != 0 &&
         in.capture_width != 0 && in.capture_height != 0 && in.pixels_per_metre > 0;
}

std::u16string ScaleLabel(double mantissa, int exponent, const std::u16string& unit) {
  // One digit before the label's power of ten.
  while (mantissa > 9) mantissa /= 10, ++exponent;
  // The mantissa is at most 9 here, so m is a single digit and even 9 x 10^18 fits a long long. A
  // mantissa of 50 with exponent -6 has become 5 with -5, giving "5/100000(" and then the unit.
  const int m = static_cast<int>(mantissa + 0.5);
  char text[96];
  // Beyond 18 decimal places the power of ten no longer fits the 64-bit integer of the label.
  exponent = std::clamp(exponent, -18, 18);
  if (exponent < 0) {
    long long den = 1;
    for (int i = 0; i < -exponent; ++i) den *= 10;
    std::snprintf(text, sizeof text, "%d/%lld(", m, den);
    return std::u16string(text, text + std::char_traits<char>::length(text)) + unit + u")";
  }
  long long value = m;
  for (int i = 0; i < exponent; ++i) value *= 10;
  std::snprintf(text, sizeof text, "%lld", value);
  return std::u16string(text, text + std::char_traits<char>::length(text)) + unit;
}

namespace {

// One scale bar: the length in pixels of a round step at size / full_size of the sensor.
void OneScale(const ScaleInputs& in, int size, int full_size, double weight, double* length, std::u16string* text) {
  int e = 0;
  // The step is m x 10^e units. Dividing by units_per_metre gives metres, and pixels_per_metre,
  // which holds at full size, is scaled by size / full_size. For 100 units at 1,000,000 per metre,
  // 5,000,000 pixels per metre and 960 of 1920, the bar is 250 pixels.
  const double m = zv::ComputeScaleStep(in.units_per_metre, &e, in.pixels_per_metre, size, full_size, weight, in.dpi);
  *length = m * std::pow(10.0, e) * size / (static_cast<double>(full_size) * in.units_per_metre) * in.pixels_per_metre;
  *text = ScaleLabel(m, e, in.unit_name);
}

}   // namespace

ScaleTexts ComputeVideoScaleTexts(const ScaleInputs& in) {
  ScaleTexts out;
  if (!LiveCalibrated(in)) return out;
  // Grows with pictures taller than 768 lines, 1536 giving 2, and never drops below 1. The still's
  // bar uses the video's weight as well.
  const double weight = std::max(in.capture_height / 768.0, 1.0);
  OneScale(in, in.capture_width, in.max_video_width, weight, &out.preview_length, &out.preview_text);
  if (in.still_width != 0 && in.still_height != 0 && in.max_still_width != 0 && in.max_still_height != 0) {
    double length = 0;
    OneScale(in, in.still_width, in.max_still_width, weight, &length, &out.still_text);
    out.still_length = static_cast<uint32_t>(length + 0.5);
  }
  return out;
}

ReticuleFigure BuildReticule(int style, int cx, int cy, int left, int top, int width, int height, int ex, int ey) {
  ReticuleFigure f;
  f.cx = cx, f.cy = cy;
  const int bottom = top + height;
  if (style == 1) {
    // Lines at 45 degrees: each arm of the X is a pair of lines 2 x ex apart horizontally.
    for (int x0 : {cx - ex, cx + ex}) {
      // Each line passes through (x0, cy) and runs from the top edge to the bottom; its x values
      // aren't limited to the width. With cy 300, top 0, bottom 600 and x0 395 it goes from (95,
      // 0) to (695, 600).
      f.lines.push_back({x0 - (cy - top), top, x0 + (bottom - cy), bottom});   // down to the right
      f.lines.push_back({x0 + (cy - top), top, x0 - (bottom - cy), bottom});   // down to the left
    }
    return f;
  }
  if (style != 2 && style != 3) return f;
  const int hw = width / 4, hh = height / 4;
  if (style == 2) {
    f.lines.push_back({cx - hw, cy, cx + hw, cy});
    f.lines.push_back({cx, cy - hh, cx, cy + hh});
  } else {
    // Four arms stop ex or ey short of the centre, leaving it open.
    f.lines.push_back({cx - hw, cy, cx - ex, cy});
    f.lines.push_back({cx + ex, cy, cx + hw, cy});
    f.lines.push_back({cx, cy - hh, cx, cy - ey});
    f.lines.push_back({cx, cy + ey, cx, cy + hh});
  }
  const int m = std::min(width, height);
  // Integer division: a 960 x 640 video gets radii 40 and 53.
  f.circle_radii = {m / 16, m / 12};
  return f;
}

bool ExposureFromExponent(int n, uint32_t* numerator, uint32_t* denominator) {
  // Keeps both shifts below the 32-bit width. An exponent of -3 gives 1/8; a refused one still
  // writes 0/1, which ExposureSeconds turns into 0.
  if (n < -30 || n > 30) {
    *numerator = 0, *denominator = 1;
    return false;
  }
  *numerator = n >= 0 ? (1u << n) : 1u;
  *denominator = n >= 0 ? 1u : (1u << -n);
  return true;
}

double ExposureSeconds(uint32_t numerator, uint32_t denominator) {
  return denominator == 0 ? 0.0 : static_cast<double>(numerator) / denominator;
}

int FirstPidvidMatch(const std::vector<std::string>& pidvids, const std::string& path) {
  auto lower = [](std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
  };
  const std::string where = lower(path);
  // The order of the list matters: a short text placed early wins over a longer, more specific one
  // after it.
  for (size_t i = 0; i < pidvids.size(); ++i)
    if (!pidvids[i].empty() && where.find(lower(pidvids[i])) != std::string::npos) return static_cast<int>(i);
  return -1;
}

}   // namespace zv::live
