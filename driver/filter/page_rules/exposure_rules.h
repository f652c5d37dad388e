// The exposure page's numbers: the slider on a cube-root scale (one position per millisecond at its
// top end) and exposure times typed in milliseconds.
#pragma once

#include <cstdint>
#include <string>

namespace zv::filter {

// The slider's positions for an exposure range in microseconds: bottom P and top M. A range whose
// maximum is below one millisecond would give a top of 0; the top is then at least the bottom and
// `usable` false (a slider of one position: the page disables it).
struct ExpoSliderRange {
  uint32_t bottom, top;
  bool usable;
};
ExpoSliderRange ExpoSliderPositions(uint32_t min, uint32_t max);

uint32_t ExpoTimeToSliderPos(uint32_t time, uint32_t min, uint32_t max);
uint32_t SliderPosToExpoTime(uint32_t pos, uint32_t min, uint32_t max);

enum class ExpoTextStatus { Ok, Empty, Invalid, OutOfRange };

// A decimal number of milliseconds as microseconds, exactly: the digits after the third decimal are
// dropped (truncation toward zero), so "1.001" gives 1001 and "0.2439" gives 243. Leading white space
// is allowed; anything after the number (a unit, a space, a comma) makes the text invalid, as do
// "inf", "nan" and hexadecimal forms. An exponent is allowed ("1.5e1" is 15 ms). Values beyond what
// 64 bits hold are out of range rather than wrapped.
struct ExpoText {
  ExpoTextStatus status;
  int64_t microseconds;
};
ExpoText ParseExpoMilliseconds(const std::u16string& text);

// The checks of the exposure-time dialog: empty, invalid, then the range [min, max] in microseconds.
ExpoText ValidateExpoText(const std::u16string& text, uint32_t min, uint32_t max);

}   // namespace zv::filter
