// Tarvek48362KPA: the reference model's sensor and tables on the FPGA board, exposures up to 1000 s.
#pragma once

#include <cstdint>

#include "driver/models/ombrel/ombrel48362kpa.h"
#include "driver/models/tarvek/tarvek_fpga.h"

namespace zv::models::tarvek::kpa {

inline constexpr uint16_t kFpgaReadyStatus = 0x230A;
inline constexpr uint32_t kMaxFrameRate[2] = {30, 65};
inline constexpr uint32_t kBayerPhase = 3;
// No sensor colour correction: the matrix and gains answer zeros, the raw multipliers stay unity.
inline constexpr double kSensorColorMatrix[9] = {};
inline constexpr uint16_t kSensorWbGains[3] = {};
inline constexpr uint16_t kRawWbMultipliers[3] = {256, 256, 256};
// Frames arrive in transfers of 128 lines, with a time-out long enough for the longest exposure.
constexpr uint32_t TransferBytes(uint32_t width) {
  return width * 128;
}
inline constexpr uint32_t kReadTimeoutMs = 1004000;

using ombrel::SensorState;   // line lengths and resolutions are the reference model's

struct FrameTiming {
  uint32_t frameLength;
  uint32_t shutter;
};
FrameTiming ExposureToLines(uint32_t exposureUs, uint32_t lineLength, uint32_t resolutionIndex);

// Line length into the state and FPGA 0x8000 (halved at the binned index).
bool WriteLineLength(RegisterSink& sink, SensorState& state, uint16_t speedLevel);
void WriteExpoTime(RegisterSink& sink, const SensorState& state, uint32_t exposureUs);
void WriteGain(RegisterSink& sink, uint32_t gainPercent);
// Sensor start after the FPGA status answered ready.
void SensorStart(RegisterSink& sink, SensorState& state, uint32_t storedExposureUs, bool triggerMode, uint16_t fan);
void SetBitDepth(RegisterSink& sink, SensorState& state, bool high, uint32_t storedExposureUs);
void Stop(RegisterSink& sink);   // before the device is closed

}   // namespace zv::models::tarvek::kpa
