// Per-model constants of the four CCD variants.
#pragma once

#include <cstdint>

#include "driver/models/sarnex/ccd_board.h"
#include "driver/models/sarnex/ccd_frame.h"

namespace zv::models::sarnex {

inline constexpr double kPixelWidthUm = 8.6, kPixelHeightUm = 8.3;
inline constexpr uint32_t kAutoExposureMaxUs = 350000;
inline constexpr uint32_t kTriggerModeExposureUs = 5000000;

// Colour boards: raw format "RGGB" (phase 1), processor input kind 2.
inline constexpr uint32_t kColourBayerPhase = 1;
inline constexpr uint32_t kColourInputKind = 2;
inline constexpr double kColourSensorMatrix[9] = {1.003128,  -0.281329, 0.278201,  -0.165548, 1.248416,
                                                  -0.082868, -0.074785, -0.279399, 1.354184};
inline constexpr uint16_t kColourWbGains[3] = {298, 256, 480};
inline constexpr uint16_t kUnityWbGains[3] = {256, 256, 256};
inline constexpr double kIdentityMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

inline constexpr uint32_t kFourccMono = 0x59595959;   // "YYYY"

constexpr const CcdGeometry& GeometryOf(CcdVariant v) {
  return IsColour(v) ? kColourGeometry : kMonoGeometry;
}
// A first board restarts the stream on a speed change; the second boards keep streaming.
constexpr bool RestartOnSpeedChange(CcdVariant v) {
  return !IsSecondBoard(v);
}
constexpr const char16_t* SettingsKeyOf(CcdVariant v) {
  return IsColour(v) ? u"DuskroverK9c" : u"DuskroverK9m";
}

}   // namespace zv::models::sarnex
