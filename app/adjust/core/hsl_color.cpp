/*
 * Holds one colour in two forms, packed RGB and hue, saturation, lightness, each with a valid
 * flag. A getter converts first if its form is out of date; a setter updates one form and marks
 * the other stale. At least one form is valid at any time, and MakeHsl and MakeRgb rely on that.
 */
#include "app/adjust/core/hsl_color.h"

#include <algorithm>
#include <cmath>

namespace {

// Trapezoid over the hue circle: up from m1 to m2 in 0..60, flat to 180, down to 240, then m1. One
// wrap is enough because MakeRgb passes a hue shifted by at most 120 degrees. The result is cut
// off, not rounded.
uint8_t Channel(float m1, float m2, float h) {
  if (h > 360) h -= 360;
  if (h < 0) h += 360;
  float v;
  if (h < 60)
    v = m1 + (m2 - m1) * h / 60;
  else if (h < 180)
    v = m2;
  else if (h < 240)
    v = m1 + (m2 - m1) * (240 - h) / 60;
  else
    v = m1;
  return static_cast<uint8_t>(static_cast<int>(v * 255.0f) & 0xFF);
}

}   // namespace

void HslColor::SetRgb(uint32_t rgb) {
  m_color = rgb;
  m_rgbValid = true;
  m_hslValid = false;
}

uint32_t HslColor::GetRgb() {
  MakeRgb();
  return m_color;
}
uint8_t HslColor::GetRed() {
  MakeRgb();
  return static_cast<uint8_t>(m_color & 0xFF);
}
uint8_t HslColor::GetGreen() {
  MakeRgb();
  return static_cast<uint8_t>((m_color >> 8) & 0xFF);
}
uint8_t HslColor::GetBlue() {
  MakeRgb();
  return static_cast<uint8_t>((m_color >> 16) & 0xFF);
}

float HslColor::GetHue() {
  MakeHsl();
  return m_hue;
}
float HslColor::GetSaturation() {
  MakeHsl();
  return m_saturation;
}
float HslColor::GetLightness() {
  MakeHsl();
  return m_lightness;
}
void HslColor::SetHue(float hue) {
  // Brings the other two components up to date before the RGB form is marked stale; without this
  // they would belong to an older colour.
  MakeHsl();
  m_hue = hue;
  m_rgbValid = false;
}
void HslColor::SetSaturation(float saturation) {
  MakeHsl();
  m_saturation = saturation;
  m_rgbValid = false;
}
void HslColor::SetLightness(float lightness) {
  MakeHsl();
  m_lightness = lightness;
  m_rgbValid = false;
}

void HslColor::MakeHsl() {
  if (m_hslValid) return;
  const int r = m_color & 0xFF, g = (m_color >> 8) & 0xFF, b = (m_color >> 16) & 0xFF;
  const int mn = std::min({r, g, b}), mx = std::max({r, g, b});
  m_lightness = static_cast<float>(mx + mn) / 510.0f;
  if (mx == mn) {
    m_hue = 0;
    m_saturation = 0;
  } else {
    const float d = static_cast<float>(mx - mn);
    // The divisor is the largest spread possible at this lightness, so the saturation stays within
    // 0..1.
    m_saturation = m_lightness <= 0.5f ? d / static_cast<float>(mx + mn) : d / static_cast<float>(510 - (mx + mn));
    const float rc = (mx - r) / d, gc = (mx - g) / d, bc = (mx - b) / d;
    // Each test overrides the one before when several channels are the largest.
    if (r == mx) m_hue = (bc + 6 - gc) * 60;
    if (g == mx) m_hue = (rc + 2 - bc) * 60;
    if (b == mx) m_hue = (gc + 4 - rc) * 60;
    // Exactly 360 is kept: pure red gives (1 + 6 - 1) * 60 = 360, and Channel takes that as the
    // end of the circle.
    if (m_hue > 360) m_hue -= 360;
  }
  m_hslValid = true;
}

void HslColor::MakeRgb() {
  if (m_rgbValid) return;
  uint8_t r, g, b;
  if (m_saturation == 0.0f) {
    r = g = b = static_cast<uint8_t>(static_cast<int>(static_cast<double>(m_lightness) * 255.0) & 0xFF);
  } else {
    const float l = m_lightness, s = m_saturation;
    // m2 is the largest channel and m1 the smallest; their mean is the lightness.
    const float m2 = l <= 0.5f ? l * s + l : l + s - l * s;
    const float m1 = 2 * l - m2;
    r = Channel(m1, m2, m_hue + 120);
    g = Channel(m1, m2, m_hue);
    b = Channel(m1, m2, m_hue - 120);
  }
  m_color = r | (g << 8) | (static_cast<uint32_t>(b) << 16);
  m_rgbValid = true;
}
