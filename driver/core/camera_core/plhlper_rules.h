// Rules of the camera's settings object that need no device: the auto-levels cut, the sensor gain code
// and the fixed output curves installed into each image processor.
#pragma once

#include <cstdint>

// The 0.6 % rule over four normalised 256-bin histograms: the smallest low cut and the largest high cut.
void AutoLevelCuts(const float* const histograms[4], uint8_t* low, uint8_t* high);

// Gain in steps of 0.3 dB, trunc(20 x log10(gain / 100) / 0.3), for a gain clamped to the model's range
// first; a gain at or below unity gives 0, so no stored value reaches log10 of 0 or below.
int GainCode03dB(uint32_t gainPercent, uint32_t gainMin, uint32_t gainMax);

// The reference model's 8-bit output curve (256 entries) and the 12-bit curve (4096 non-decreasing
// entries, 0 .. 4095) that follows it.
const uint16_t* OutputCurve8();
const uint16_t* OutputCurve12();
