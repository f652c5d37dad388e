// The histogram page's level rules. Levels are four low and four high values, one pair per channel
// (0 blue, 1 green, 2 red, 3 gray), each 0 to 255; channel 4 shows blue, green and red together.
#pragma once

#include <cstdint>

namespace zv::filter {

constexpr int kRgbChannel = 4;

struct Levels {
  uint16_t low[4], high[4];
};

// The pair the page shows for a channel: for RGB the smallest colour low and the largest colour high.
void ShownLevels(const Levels& levels, int channel, unsigned* low, unsigned* high);

// Choosing RGB: the three colour channels get the widest pair.
void MergeRgbLevels(Levels* levels);

// A typed level (already a number; clamped to 0..255 here). A low above the high, or a high below the
// low, swaps the two.
void ApplyTypedLevel(Levels* levels, int channel, bool high, unsigned long value);

// A level marker let go at `value` (0..255): a single channel's pair is put in order and equal values
// are spread to low - 1 and high + 1 within 0..255; in RGB the three colour lows (or highs) take it.
void ApplyDraggedLevel(Levels* levels, int channel, bool high, unsigned value);

}   // namespace zv::filter
