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
  // The highest position whose time is not above this one: the time of a position maps back to that
  // position (the root of a truncated cube falls just short of it), so a slider set from the time
  // it gave stays where it was.
  uint32_t pos = static_cast<uint32_t>(p);
  while (pos < r.top && SliderPosToExpoTime(pos + 1, min, max) <= time) ++pos;
  return pos;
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

ExpoText ValidateExpoText(const std::u16string& text, uint32_t min, uint32_t max) {
  ExpoText t = ParseExpoMilliseconds(text);
  if (t.status == ExpoTextStatus::Ok && (t.microseconds < min || t.microseconds > max))
    t.status = ExpoTextStatus::OutOfRange;
  return t;
}

}   // namespace zv::filter
