// The hue bar's table: 360 colours (0x00BBGGRR), one per degree from the base colour's hue on, with
// its saturation and lightness; and the searches the colour dialogs place their sliders and dye
// choices with.
#pragma once

#include <cstdint>
#include <vector>

void BuildHueTable(uint32_t base, uint32_t table[360]);
// The entry nearest to colour (smallest sum of squared differences of red, green and blue); the
// first of equals.
int NearestHue(uint32_t colour, const uint32_t table[360]);
// The index of the colour nearest to colour, the first of equals; -1 for an empty list.
int NearestColour(uint32_t colour, const std::vector<uint32_t>& colours);
// The table entry the bar paints at pixel column x of a bar width pixels wide.
int HueBarEntry(int x, int width);
