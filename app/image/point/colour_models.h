// The hue-saturation-intensity and hue-lightness-saturation shifts of the colour adjustment.
#pragma once

#include <cstdint>
#include <memory>

enum class ColourModel { kHsi, kHls };

// kHsi: hue shift (degrees), saturation and intensity changes (percent).
// kHls: hue shift (degrees), lightness and saturation changes (percent).
struct ColourShift {
  ColourModel model;
  double hue;
  double second;
  double third;
};

// Converts one colour to the model, shifts it and converts it back, in place.
void shift_colour(const ColourShift& shift, uint8_t& blue, uint8_t& green, uint8_t& red);

// A direct-mapped cache of shifted colours, for images whose pixels repeat colours.
class ColourCache {
 public:
  ColourCache() : slots_(new Slot[kSlots]) {}
  void apply(const ColourShift& shift, uint8_t& blue, uint8_t& green, uint8_t& red) {
    const uint32_t key = uint32_t{blue} | uint32_t{green} << 8 | uint32_t{red} << 16;
    Slot& s = slots_[(key ^ (key >> 12)) & (kSlots - 1)];
    if (s.key != key) {
      s.key = key;
      uint8_t b = blue, g = green, r = red;
      shift_colour(shift, b, g, r);
      s.value = uint32_t{b} | uint32_t{g} << 8 | uint32_t{r} << 16;
    }
    blue = static_cast<uint8_t>(s.value);
    green = static_cast<uint8_t>(s.value >> 8);
    red = static_cast<uint8_t>(s.value >> 16);
  }

 private:
  static constexpr uint32_t kSlots = 1u << 16;
  struct Slot {
    uint32_t key = 0xffffffffu;   // no colour has this key
    uint32_t value = 0;
  };
  std::unique_ptr<Slot[]> slots_;
};
