/*
 * Builds the hue bar's colours by turning the base colour's hue through HslColor, and finds the
 * nearest entry by squared RGB distance. For a grey base the entries are all equal, so NearestHue
 * returns 0.
 */
#include "app/adjust/core/hue_table.h"

#include <cstddef>

#include "app/adjust/core/hsl_color.h"

namespace {
int Distance(uint32_t a, uint32_t b) {
  int sum = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    // The channels become signed before subtracting, since an unsigned difference would wrap. The
    // top byte is not compared.
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    sum += d * d;
  }
  return sum;
}
float Clamp(float v, float lo, float hi) {
  return v < lo ? lo : v > hi ? hi : v;
}
}   // namespace

void BuildHueTable(uint32_t base, uint32_t table[360]) {
  HslColor b(base);
  const float hue = Clamp(b.GetHue(), 0.0f, 360.0f);
  const float sat = Clamp(b.GetSaturation(), 0.0f, 1.0f);
  const float light = Clamp(b.GetLightness(), 0.0f, 1.0f);
  for (int i = 0; i < 360; ++i) {
    // Hue 300 at entry 100 gives 400, which wraps to 40.
    float h = hue + static_cast<float>(i);
    while (h > 360.0f) h -= 360.0f;
    while (h < 0.0f) h += 360.0f;
    HslColor c;
    c.SetHue(h);
    c.SetSaturation(sat);
    c.SetLightness(light);
    table[i] = c.GetRgb();
  }
}

int NearestHue(uint32_t colour, const uint32_t table[360]) {
  int best = 0;
  for (int i = 1; i < 360; ++i)
    if (Distance(colour, table[i]) < Distance(colour, table[best])) best = i;
  return best;
}

int NearestColour(uint32_t colour, const std::vector<uint32_t>& colours) {
  int best = -1;
  for (size_t i = 0; i < colours.size(); ++i)
    if (best < 0 || Distance(colour, colours[i]) < Distance(colour, colours[static_cast<size_t>(best)]))
      best = static_cast<int>(i);
  return best;
}

int HueBarEntry(int x, int width) {
  if (width <= 0) return 0;
  // In a bar 720 wide, column 101 gives 36360 / 720 = 50. Columns outside the bar take the nearest
  // end entry.
  const int e = x * 360 / width;
  return e < 0 ? 0 : e > 359 ? 359 : e;
}
