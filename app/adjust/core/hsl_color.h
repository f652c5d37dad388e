// A colour that converts lazily between RGB (0x00BBGGRR) and hue (degrees), saturation and lightness
// (0..1): each side is computed only when asked for after the other one changed.
#pragma once

#include <cstdint>

class HslColor {
 public:
  explicit HslColor(uint32_t rgb = 0) { SetRgb(rgb); }

  void SetRgb(uint32_t rgb);
  uint32_t GetRgb();
  uint8_t GetRed();
  uint8_t GetGreen();
  uint8_t GetBlue();

  float GetHue();
  float GetSaturation();
  float GetLightness();
  void SetHue(float hue);
  void SetSaturation(float saturation);
  void SetLightness(float lightness);

 private:
  void MakeHsl();
  void MakeRgb();

  uint32_t m_color = 0;
  float m_hue = 0, m_saturation = 0, m_lightness = 0;
  bool m_rgbValid = true;
  bool m_hslValid = false;
};
