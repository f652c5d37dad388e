#include "driver/filter/page_rules/exposure_rules.h"

#include <cmath>

namespace zv::filter {

namespace {

// The power 1/3: the library's cube root is off by one unit in the last place for some exact cubes
// (0.125 gives 0.49999999999999994), which moves a slider position.
double CubeRoot(double x) {
  return std::pow(x, 1.0 / 3.0);
}

uint32_t Top(uint32_t max) {
  return static_cast<uint32_t>(std::trunc(static_cast<double>(max) / 1000.0));
}

uint32_t Bottom(uint32_t min, uint32_t max) {
  const double m = static_cast<double>(max);
  return static_cast<uint32_t>(std::trunc(CubeRoot(static_cast<double>(min) * m * m) / 1000.0 + 1.0));
}

}   // namespace

ExpoSliderRange ExpoSliderPositions(uint32_t min, uint32_t max) {
  const uint32_t bottom = Bottom(min, max);
  const uint32_t top = Top(max);
  if (top <= bottom) return {bottom, bottom, false};
  return {bottom, top, true};
}

uint32_t ExpoTimeToSliderPos(uint32_t time, uint32_t min, uint32_t max) {
  const ExpoSliderRange r = ExpoSliderPositions(min, max);
  if (!r.usable) return r.bottom;
  const double top = r.top;
  const double p = std::trunc(CubeRoot(static_cast<double>(time) / (top * 1000.0)) * top);
  if (p < r.bottom) return r.bottom;
  if (p > r.top) return r.top;
  return static_cast<uint32_t>(p);
}

uint32_t SliderPosToExpoTime(uint32_t pos, uint32_t min, uint32_t max) {
  const ExpoSliderRange r = ExpoSliderPositions(min, max);
  if (pos <= r.bottom) return min;
  if (pos >= r.top) return max;
  const double top = r.top;
  const double ratio = pos / top;
  const double t = std::trunc(ratio * ratio * top * 1000.0 * ratio);
  if (t < min) return min;
  if (t > max) return max;
  return static_cast<uint32_t>(t);
}

ExpoText ParseExpoMilliseconds(const std::u16string& text) {
  size_t i = 0;
  const size_t n = text.size();
  auto space = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
  while (i < n && space(text[i])) ++i;
  if (i == n) return {text.empty() ? ExpoTextStatus::Empty : ExpoTextStatus::Invalid, 0};
  bool negative = false;
  if (text[i] == u'+' || text[i] == u'-') negative = text[i++] == u'-';
  // The significant digits with the position of the decimal point among them.
  std::string digits;
  long point = -1;
  bool any = false;
  for (; i < n; ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      any = true;
      if (!(digits.empty() && c == u'0' && point < 0)) digits.push_back(static_cast<char>(c));
    } else if (c == u'.' && point < 0) {
      point = static_cast<long>(digits.size());
    } else {
      break;
    }
  }
  if (!any) return {ExpoTextStatus::Invalid, 0};
  if (point < 0) point = static_cast<long>(digits.size());
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    size_t j = i + 1;
    bool expNegative = false;
    if (j < n && (text[j] == u'+' || text[j] == u'-')) expNegative = text[j++] == u'-';
    if (j == n || text[j] < u'0' || text[j] > u'9') return {ExpoTextStatus::Invalid, 0};
    long exponent = 0;
    for (; j < n && text[j] >= u'0' && text[j] <= u'9'; ++j)
      if (exponent < 100000) exponent = exponent * 10 + (text[j] - u'0');
    point += expNegative ? -exponent : exponent;
    i = j;
  }
  if (i != n) return {ExpoTextStatus::Invalid, 0};
  // Microseconds: the digits before the third place after the point.
  const long whole = point + 3;
  int64_t us = 0;
  const int64_t limit = INT64_MAX / 10;
  for (long k = 0; k < whole; ++k) {
    const int d = k < static_cast<long>(digits.size()) ? digits[static_cast<size_t>(k)] - '0' : 0;
    if (us > limit) return {ExpoTextStatus::OutOfRange, negative ? INT64_MIN : INT64_MAX};
    us = us * 10 + d;
  }
  return {ExpoTextStatus::Ok, negative ? -us : us};
}

ExpoText ValidateExpoText(const std::u16string& text, uint32_t min, uint32_t max) {
  ExpoText t = ParseExpoMilliseconds(text);
  if (t.status == ExpoTextStatus::Ok && (t.microseconds < min || t.microseconds > max))
    t.status = ExpoTextStatus::OutOfRange;
  return t;
}

}   // namespace zv::filter
