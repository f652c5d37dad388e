/*
 * Maps exposure times to trackbar positions and back, writes them as text and checks typed ones
 * against the camera's range. The trackbar follows a cube root, which gives short exposures more
 * of its travel; both directions take their end positions from the same two helpers, so they must
 * be called with the same range. The texts start from one split into hours down to microseconds.
 * The entry readers report failure by their return value and leave the output untouched unless
 * they succeed.
 */
#include "app/camera/pane/rules/exposure_time.h"

#include <cmath>
#include <cstdio>

#include "shared/exposure_text.h"

namespace zv::pane {

namespace {
constexpr uint64_t kHour = 3600000000ull;
constexpr uint32_t kMinute = 60000000u;
constexpr uint32_t kSecond = 1000000u;

// A format with one conversion ignores the second argument, which C permits.
std::string Printf(const char* format, unsigned a, unsigned b = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}
}   // namespace

// The largest 32-bit count is 1 h 11 min 34 s 967 ms 295 us, so hours is 0 or 1.
ExposureParts SplitExposureTime(uint32_t us) {
  return {static_cast<unsigned>(us / kHour), static_cast<unsigned>((us % kHour) / kMinute), (us % kMinute) / kSecond,
          (us % kSecond) / 1000, us % 1000};
}

// The scale's position for min, cbrt(min / max) * max / 1000, rewritten as one cube root, then
// moved up by one. For 100..1000000 us the root is about 46416, giving 46.4 + 1, cut to 47. The
// product is formed in double because it exceeds 64 bits for large ranges.
unsigned ExposureSliderMin(uint32_t min, uint32_t max) {
  const double product = static_cast<double>(min) * max * max;
  return static_cast<unsigned>(std::pow(product, 1.0 / 3.0) / 1000 + 1);
}

unsigned ExposureSliderMax(uint32_t max) {
  const unsigned top = max / 1000;
  return top == 0 ? 1 : top;
}

// With a maximum of 1000000 us, top is 1000 and 125000 us maps to cbrt(0.125) * 1000 = 500.
unsigned ExposureToSlider(uint32_t t, uint32_t min, uint32_t max) {
  const unsigned top = ExposureSliderMax(max);
  const unsigned low = ExposureSliderMin(min, max);
  // a tiny allowance: the library's cube root may land just below an exact root (0.125 -> 0.49999...)
  const double p = std::cbrt(t / (static_cast<double>(top) * 1000)) * top + 1e-9;
  // Bounded before the cast, since converting a double too large for unsigned is undefined.
  unsigned position = p >= 4294967295.0 ? 4294967295u : static_cast<unsigned>(p);
  if (position > top) position = top;
  // Applied last, so the lower limit wins if it lies above top.
  if (position < low) position = low;
  return position;
}

uint32_t SliderToExposure(unsigned position, uint32_t min, uint32_t max) {
  const unsigned top = ExposureSliderMax(max);
  // The end positions return the exact limits, which the rounded cube would miss. When both ends
  // share one position, as with a maximum below 1 ms, min is returned.
  if (position == ExposureSliderMin(min, max)) return min;
  if (position == top) return max;
  const double g = static_cast<double>(position) / top;
  // The inverse cube: position 500 of 1000 gives 0.5 * 0.5 * 1000 * 1000 * 0.5 = 125000 us.
  const double t = std::trunc(g * g * top * 1000 * g);
  if (t < min) return min;
  if (t > max) return max;
  return static_cast<uint32_t>(t);
}

std::string FormatExposureTime(uint32_t us) {
  const ExposureParts p = SplitExposureTime(us);
  std::string text;
  bool unit = false;
  // Up to and including exactly one minute the time stays in milliseconds: 60000000 us reads
  // "60000ms", while 61500000 us reads "1m1s500ms".
  if (p.hours == 0 &&
      (p.minutes == 0 || (p.minutes == 1 && p.seconds == 0 && p.milliseconds == 0 && p.microseconds == 0))) {
    const unsigned whole = p.minutes * 60000 + p.seconds * 1000 + p.milliseconds;
    text = p.microseconds ? Printf("%u.%03u", whole, p.microseconds) : Printf("%u", whole);
    unit = true;
  } else {
    if (p.hours) text += Printf("%uh", p.hours);
    if (p.minutes) text += Printf("%um", p.minutes);
    if (p.seconds) text += Printf("%us", p.seconds);
    // The milliseconds are written even when 0, so that the decimals have a whole part: 61000500
    // us becomes "1m1s0.5ms".
    if (p.microseconds) {
      text += Printf("%u.%03u", p.milliseconds, p.microseconds);
      unit = true;
    } else if (p.milliseconds) {
      text += Printf("%u", p.milliseconds);
      unit = true;
    }
  }
  // Only a text with a point is trimmed, or "100" would shrink to "1". The microseconds are not
  // zero here, so the loop stops before the point. It must run before the unit is appended.
  if (text.find('.') != std::string::npos)
    while (text.back() == '0') text.pop_back();
  if (unit) text += "ms";
  return text;
}

// Chooses its form by the same one-minute rule as FormatExposureTime, so 60000000 us gives
// "60000.000ms".
std::string FormatExposureTimeLong(uint32_t us) {
  const ExposureParts p = SplitExposureTime(us);
  char text[80];
  if (p.hours > 0)
    std::snprintf(text, sizeof text, "%uh%02um%02us%03u.%03ums", p.hours, p.minutes, p.seconds, p.milliseconds,
                  p.microseconds);
  else if (p.minutes >= 2 || (p.minutes == 1 && (p.seconds || p.milliseconds || p.microseconds)))
    std::snprintf(text, sizeof text, "%um%02us%03u.%03ums", p.minutes, p.seconds, p.milliseconds, p.microseconds);
  else
    std::snprintf(text, sizeof text, "%u.%03ums", p.minutes * 60000 + p.seconds * 1000 + p.milliseconds,
                  p.microseconds);
  return text;
}

EntryResult ParseMillisecondsEntry(const std::string& raw, uint32_t min, uint32_t max, uint32_t* us) {
  const std::string text = Trim(raw);
  if (text.empty()) return EntryResult::kEmpty;
  const ExpoText t = ParseExpoMilliseconds(std::u16string(text.begin(), text.end()));
  if (t.status == ExpoTextStatus::Empty || t.status == ExpoTextStatus::Invalid) return EntryResult::kInvalid;
  // compared before any narrowing: negative and huge values are out of range
  if (t.status == ExpoTextStatus::OutOfRange || t.microseconds < 0 || t.microseconds < static_cast<int64_t>(min) ||
      t.microseconds > static_cast<int64_t>(max))
    return EntryResult::kOutOfRange;
  *us = static_cast<uint32_t>(t.microseconds);
  return EntryResult::kOk;
}

bool ParseCountField(const std::string& raw, uint64_t* value) {
  const std::string text = Trim(raw);
  uint64_t v = 0;
  for (char c : text) {
    // The bound is tested before the multiplication, which keeps v far from the 64-bit limit.
    if (c < '0' || c > '9' || v > 100000000000ull) return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = v;
  return true;
}

// Fields may exceed their usual size: 0 minutes with 90 seconds counts the same as 1 minute with
// 30.
EntryResult CheckExposureTotal(uint64_t hours, uint64_t minutes, uint64_t seconds, uint64_t ms, uint64_t us,
                               uint32_t min, uint32_t max, uint32_t* total) {
  const uint64_t limit = 100000000000ull;   // every field is bounded by ParseCountField
  if (hours > limit || minutes > limit || seconds > limit || ms > limit || us > limit) return EntryResult::kOutOfRange;
  const uint64_t sum = hours * kHour + minutes * kMinute + seconds * kSecond + ms * 1000 + us;
  if (sum < min || sum > max) return EntryResult::kOutOfRange;
  *total = static_cast<uint32_t>(sum);
  return EntryResult::kOk;
}

// A maximum of 4000000000 us leaves 400000000 us beyond the hour, hence 6.
unsigned MinutesFieldMax(uint32_t max) {
  return static_cast<unsigned>((max % kHour) / kMinute);
}

}   // namespace zv::pane
