// Exposure times of the camera pane: the cube-root trackbar scale, the compact and fixed-field texts,
// and the strict readers of the entry dialogs' fields. Times are unsigned microsecond counts.
#pragma once

#include <cstdint>
#include <string>

namespace zv::pane {

struct ExposureParts {
  unsigned hours, minutes, seconds, milliseconds, microseconds;
};
ExposureParts SplitExposureTime(uint32_t us);

// The trackbar's lowest and highest positions for a range, and the mappings between the two. The
// highest position is at least 1, so ranges whose maximum lies below 1 ms still map (to position 1).
unsigned ExposureSliderMin(uint32_t min, uint32_t max);
unsigned ExposureSliderMax(uint32_t max);
unsigned ExposureToSlider(uint32_t t, uint32_t min, uint32_t max);
uint32_t SliderToExposure(unsigned position, uint32_t min, uint32_t max);

// "1.5ms", "1m1s500ms", "1h": the label and message form.
std::string FormatExposureTime(uint32_t us);
// "1m01s000.000ms": every field written, to measure the widest label.
std::string FormatExposureTimeLong(uint32_t us);

enum class EntryResult { kOk, kEmpty, kInvalid, kOutOfRange };

// The milliseconds field: trimmed of white space, then a decimal number with an optional exponent
// (read exactly, truncated after the third decimal; the reader the driver's exposure page uses).
// Anything else is invalid; a value outside min..max (compared before any narrowing) is out of range.
EntryResult ParseMillisecondsEntry(const std::string& text, uint32_t min, uint32_t max, uint32_t* us);

// One whole-number field of the minutes and hours dialogs: trimmed; empty counts 0; digits only.
bool ParseCountField(const std::string& text, uint64_t* value);
// The total of the fields in 64 bits, checked against min..max before it is narrowed.
EntryResult CheckExposureTotal(uint64_t hours, uint64_t minutes, uint64_t seconds, uint64_t ms, uint64_t us,
                               uint32_t min, uint32_t max, uint32_t* total);

// The largest minute count of the minutes dialog: (max mod 1 h) / 1 min.
unsigned MinutesFieldMax(uint32_t max);

}   // namespace zv::pane
