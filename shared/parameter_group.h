// ParameterGroupEntry: one stored set of a camera's image settings, 400 bytes, little-endian. The same
// bytes sit in the driver's registry list and in ".pgt" files, which driver and application both read.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct PgtRect {   // units of 1/10,000,000 of the frame width or height
  int32_t left, top, right, bottom;
};

struct ParameterGroupEntry {
  char16_t name[128];   // at most 127 characters and a terminating zero; empty means no group
  // Bytes 256 .. 375: the image pipeline's settings as they stood when the group was taken.
  uint8_t processFlags;
  uint8_t autoExpoTarget;   // 16 .. 220
  uint16_t analogGain;      // percent
  int32_t autoExpoEnable;
  uint32_t exposureTime;   // microseconds
  int32_t hue;             // -180 .. 180
  int32_t saturation;      // 0 .. 255
  int32_t brightness;      // -64 .. 64
  int32_t contrast;        // -100 .. 100
  int32_t gamma;           // 20 .. 180
  int32_t chrome;          // 1 = monochrome output
  int32_t flip;            // bit 0 horizontal, bit 1 vertical
  int32_t temperature;     // kelvin; RGB-gain mode: red gain (low 16 bits), green gain (high 16 bits)
  int32_t tint;            // RGB-gain mode: blue gain
  uint8_t levelLow[4];
  uint8_t levelHigh[4];
  PgtRect aeRect;
  PgtRect wbRect;
  int32_t vignetEnable;
  uint8_t padding348[4];
  double vignetAmount;
  double vignetMidPoint;
  int32_t antiFlicker;   // 0 = 60 Hz, 1 = 50 Hz, 2 = direct current
  int32_t modeBits;      // bit 0 negative, bit 1 high bit depth, bit 2 analog-gain mode
  // Bytes 376 .. 399: camera settings outside the pipeline.
  uint8_t speed;
  uint8_t reserved377;
  uint8_t antiFlicker2;   // its low 7 bits are what is applied
  uint8_t fan;            // 0 on a model without a fan
  uint8_t reserved380[4];
  int32_t tecTarget;   // tenths of a degree Celsius, -300 .. 300
  uint32_t triggerModeExposureTime;
  uint32_t videoModeExposureTime;
  uint32_t reserved396;
};
#pragma pack(pop)

static_assert(sizeof(ParameterGroupEntry) == 400);
static_assert(offsetof(ParameterGroupEntry, processFlags) == 256);
static_assert(offsetof(ParameterGroupEntry, analogGain) == 258);
static_assert(offsetof(ParameterGroupEntry, exposureTime) == 264);
static_assert(offsetof(ParameterGroupEntry, temperature) == 296);
static_assert(offsetof(ParameterGroupEntry, levelLow) == 304);
static_assert(offsetof(ParameterGroupEntry, aeRect) == 312);
static_assert(offsetof(ParameterGroupEntry, wbRect) == 328);
static_assert(offsetof(ParameterGroupEntry, vignetEnable) == 344);
static_assert(offsetof(ParameterGroupEntry, vignetAmount) == 352);
static_assert(offsetof(ParameterGroupEntry, antiFlicker) == 368);
static_assert(offsetof(ParameterGroupEntry, speed) == 376);
static_assert(offsetof(ParameterGroupEntry, antiFlicker2) == 378);
static_assert(offsetof(ParameterGroupEntry, fan) == 379);
static_assert(offsetof(ParameterGroupEntry, tecTarget) == 384);
static_assert(offsetof(ParameterGroupEntry, triggerModeExposureTime) == 388);
static_assert(offsetof(ParameterGroupEntry, videoModeExposureTime) == 392);
