// Tarvek48362KPB: a second Sony sensor (1920 x 1200, 5.86 um, full readout only) on the FPGA board.
#pragma once

#include <array>
#include <cstdint>

#include "driver/models/tarvek/tarvek_fpga.h"

namespace zv::models::tarvek::kpb {

inline constexpr uint16_t kFpgaReadyStatus = 0x230B;
inline constexpr uint8_t kWakeRequest = 37;
inline constexpr uint32_t kWidth = 1920, kHeight = 1200;
inline constexpr double kPixelSizeUm = 5.86;
inline constexpr uint32_t kMaxFrameRate = 30;
inline constexpr uint32_t kBayerPhase = 2;   // "BGGR"
inline constexpr uint32_t kInitialLineLength = 1000;
inline constexpr uint32_t kMinFrameLength = 1254;

struct FpgaWrite {
  uint16_t reg, value;
};

struct SensorState {
  bool usb30 = false;
  bool highBitDepth = false;
  uint16_t speedLevel = 2;
  uint32_t lineLength = kInitialLineLength;
};

uint32_t LineLengthFor(uint16_t speedLevel, bool usb30, bool highBitDepth);

struct FrameTiming {
  uint32_t frameLength;
  uint32_t shutter;   // the exposure is frameLength - shutter lines
};
FrameTiming ExposureToLines(uint32_t exposureUs, uint32_t lineLength);
// The gain in steps of 0.1 dB, the gain clamped to the model range.
uint16_t GainCode(uint32_t gainPercent);

bool WriteLineLength(RegisterSink& sink, SensorState& state, uint16_t speedLevel);
void WriteExpoTime(RegisterSink& sink, const SensorState& state, uint32_t exposureUs);
void WriteGain(RegisterSink& sink, uint32_t gainPercent);
// Request 37 and its wait; the caller then polls the FPGA status for kFpgaReadyStatus.
void Wake(RegisterSink& sink);
// Sensor start after the FPGA status answered ready.
void SensorStart(RegisterSink& sink, SensorState& state, uint32_t storedExposureUs, bool triggerMode, uint16_t fan);
void SetBitDepth(RegisterSink& sink, SensorState& state, bool high, uint32_t storedExposureUs);
void Stop(RegisterSink& sink);

}   // namespace zv::models::tarvek::kpb
