// The reference CMOS model: a 1920 x 1200 colour Sony sensor programmed over the USB controller's I2C
// bus. Its constants, conversions and register sequences; the transport class replays the sequences
// through a RegisterSink.
#pragma once

#include <array>
#include <cstdint>

#include "driver/models/table/register_sink.h"

namespace zv::models::ombrel {

struct SensorWrite {
  uint16_t reg;
  uint8_t value;
};

struct ResolutionEntry {
  uint32_t width, height, numerator, denominator;
};

inline constexpr ResolutionEntry kResolutions[2] = {{1920, 1200, 1, 1}, {960, 600, 2, 1}};
inline constexpr double kPixelSizeUm = 3.75;
inline constexpr uint32_t kCameraBufferBytes = 0x466100;
inline constexpr uint32_t kTransferBytes = 0x3C000;

inline constexpr uint32_t kExposureMinUs = 244, kExposureMaxUs = 2000000, kExposureDefaultUs = 94000;
inline constexpr uint32_t kGainMin = 100, kGainMax = 5000, kGainDefault = 100;
inline constexpr uint16_t kMaxSpeed = 2;
inline constexpr uint32_t kMaxFrameRate[2] = {30, 65};
inline constexpr uint32_t kBayerPhase = 3;   // "GRBG"
inline constexpr double kSensorColorMatrix[9] = {1.242792,  -0.148056, -0.094737, -0.408063, 1.540885,
                                                 -0.132822, -0.125065, -0.458971, 1.584036};
inline constexpr uint16_t kSensorWbGains[3] = {425, 256, 433};
inline constexpr uint32_t kInitialLineLength = 3750;
inline constexpr uint16_t kBoardReadyValue = 0x39;   // sensor register 0x3010 once the board is up
inline constexpr uint16_t kBoardReadyRegister = 0x3010;

// The sensor's initial register table (101 writes, in order).
extern const std::array<SensorWrite, 101> kInitialRegisterTable;

// Transport state that the sequences read and update.
struct SensorState {
  bool usb30 = false;   // MODELFLAG_USB30 of the descriptor
  bool highBitDepth = false;
  uint32_t resolutionIndex = 0;
  uint16_t speedLevel = kMaxSpeed;
  uint32_t lineLength = kInitialLineLength;
};

// "FrameRate" as stored: values above 2 become 2; no usable value gives 2.
uint16_t SpeedFromRegistry(bool present, uint32_t value);

// Line length of a speed level for the variant, readout and bit depth.
uint32_t LineLengthFor(uint16_t speedLevel, bool usb30, uint32_t resolutionIndex, bool highBitDepth);

struct FrameTiming {
  uint32_t frameLength;   // lines
  uint32_t shutter;       // lines; the exposure is frameLength - shutter - 1
};
FrameTiming ExposureToLines(uint32_t exposureUs, uint32_t lineLength, uint32_t resolutionIndex);

// Register 0x3014: the gain in steps of 0.3 dB. The gain is clamped to the model range first, so a
// stored group with gain 0 cannot reach log10(0).
uint8_t GainCode(uint32_t gainPercent);

// Bytes of one frame on the wire (pixels, plus 4 trailing bytes).
uint32_t FrameBytes(uint32_t resolutionIndex, bool highBitDepth);

// Sequences. Each writes into the sink exactly what the board receives.
void WriteInitialTable(RegisterSink& sink);   // 0x3001 hold, the 101 writes, release, 20 ms
void WriteModeRegisters(RegisterSink& sink, uint32_t resolutionIndex);
bool WriteLineLength(RegisterSink& sink, SensorState& state, uint16_t speedLevel);
void WriteExpoTime(RegisterSink& sink, const SensorState& state, uint32_t exposureUs);
void WriteGain(RegisterSink& sink, uint32_t gainPercent);
// Sensor start after the board answered ready: table, bit depth, mode, line length, exposure, run.
void SensorStart(RegisterSink& sink, SensorState& state, uint32_t exposureUs);
// Reprograms a running sensor for index n; writes nothing when n is already programmed. With
// keepBrightness the exposure is scaled by the binning change; `currentExposureUs` is the processor's.
void SwitchResolution(RegisterSink& sink, SensorState& state, uint32_t n, bool keepBrightness,
                      uint32_t currentExposureUs, uint32_t storedExposureUs);
void SetBitDepth(RegisterSink& sink, SensorState& state, bool high, uint32_t storedExposureUs);
// A speed change: writes only when the level differs.
void SetSpeed(RegisterSink& sink, SensorState& state, uint16_t speedLevel, uint32_t storedExposureUs);
void SensorStandby(RegisterSink& sink);   // before the device is closed

}   // namespace zv::models::ombrel
