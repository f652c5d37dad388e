// The exposure page's numbers: the slider on a cube-root scale (one position per millisecond at its
// top end) and exposure times typed in milliseconds.
#pragma once

#include <cstdint>
#include <string>

#include "shared/exposure_text.h"

namespace zv::filter {

// The slider's positions for an exposure range in microseconds: bottom P and top M. A range whose
// maximum is below one millisecond would give a top of 0; the top is then at least the bottom and
// `usable` false (a slider of one position: the page disables it).
struct ExpoSliderRange {
  uint32_t bottom, top;
  bool usable;
};
ExpoSliderRange ExpoSliderPositions(uint32_t min, uint32_t max);

// Time to position and back: the position of a time is the highest whose time is not above it, so
// SliderPosToExpoTime(p) maps back to p for every position of the range.
uint32_t ExpoTimeToSliderPos(uint32_t time, uint32_t min, uint32_t max);
uint32_t SliderPosToExpoTime(uint32_t pos, uint32_t min, uint32_t max);

// Typed milliseconds: the reader shared with the application's exposure dialogs.
using zv::ExpoText;
using zv::ExpoTextStatus;
using zv::ParseExpoMilliseconds;

// The checks of the exposure-time dialog: empty, invalid, then the range [min, max] in microseconds.
ExpoText ValidateExpoText(const std::u16string& text, uint32_t min, uint32_t max);

}   // namespace zv::filter
