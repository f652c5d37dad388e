/*
 * Holds the KPA register sequences: exposure arithmetic, sensor start, bit depth, gain and stop.
 * Times become line counts through state.lineLength, so WriteLineLength has to run before
 * WriteExpoTime wherever speed, bit depth or resolution changes. Sensor registers are reached
 * through the FPGA, which also holds the frame length.
 */
#include "driver/models/tarvek/tarvek48362kpa.h"

#include <algorithm>

namespace zv::models::tarvek::kpa {

// Exposed lines are frame length - shutter - 1. At line length 3750, 10000 us is 10000 * 156 /
// 3750 = 416 lines; that is below 1320, so the frame stays at 1320 with shutter 903. For 50000 us
// the 2080 lines exceed the minimum, and the frame grows to 2081 with shutter 0.
FrameTiming ExposureToLines(uint32_t exposureUs, uint32_t lineLength, uint32_t resolutionIndex) {
  uint32_t t = std::clamp(exposureUs, kExposureMinUs, kExposureMaxUs);
  int32_t product = MulDiv32(int32_t(t), 156, int32_t(lineLength));
  uint32_t lines = product == 0 ? 1 : uint32_t(product);
  uint32_t minimum = resolutionIndex == 1 ? 660 : 1320;
  if (lines < minimum) return {minimum, minimum - lines - 1};
  // A product of -1 is already the largest unsigned count; adding 1 would wrap the frame length to
  // 0.
  return {product == -1 ? 0xFFFFFFFFu : lines + 1, 0};
}

bool WriteLineLength(RegisterSink& sink, SensorState& state, uint16_t speedLevel) {
  state.lineLength = ombrel::LineLengthFor(speedLevel, state.usb30, state.resolutionIndex, state.highBitDepth);
  // Binned readout takes half the length for the same line time, 1875 for 3750; the state keeps
  // the full value for the exposure arithmetic.
  uint32_t written = state.resolutionIndex == 1 ? state.lineLength >> 1 : state.lineLength;
  return sink.WriteFpga(kFpgaLineLength, uint16_t(written));
}

void WriteExpoTime(RegisterSink& sink, const SensorState& state, uint32_t exposureUs) {
  FrameTiming timing = ExposureToLines(exposureUs, state.lineLength, state.resolutionIndex);
  // 0x3001 stays 1 until shutter and frame length are both written, as the two only make sense as
  // a pair.
  WriteSensorViaFpga(sink, 0x3001, 0x01);
  WriteSensorViaFpga(sink, 0x3020, uint8_t(timing.shutter));
  WriteSensorViaFpga(sink, 0x3021, uint8_t(timing.shutter >> 8));
  WriteSensorViaFpga(sink, 0x3022, uint8_t((timing.shutter >> 16) & 1));
  sink.WriteFpga(kFpgaFrameLengthHigh, uint16_t(timing.frameLength >> 16));
  sink.WriteFpga(kFpgaFrameLengthLow, uint16_t(timing.frameLength));
  WriteSensorViaFpga(sink, 0x3001, 0x00);
}

void WriteGain(RegisterSink& sink, uint32_t gainPercent) {
  WriteSensorViaFpga(sink, 0x3014, ombrel::GainCode(gainPercent));
}

void SensorStart(RegisterSink& sink, SensorState& state, uint32_t storedExposureUs, bool triggerMode, uint16_t fan) {
  WriteSensorViaFpga(sink, 0x3003, 0x01);
  sink.Sleep(100);
  WriteSensorViaFpga(sink, 0x3001, 0x01);
  for (const ombrel::SensorWrite& w : ombrel::kInitialRegisterTable) WriteSensorViaFpga(sink, w.reg, w.value);
  WriteSensorViaFpga(sink, 0x3001, 0x00);
  sink.Sleep(20);
  WriteSensorViaFpga(sink, 0x3001, 0x01);
  sink.WriteFpga(kFpgaBitDepth, state.highBitDepth ? 1 : 0);
  WriteSensorViaFpga(sink, 0x3044, 0x61);
  WriteSensorViaFpga(sink, 0x3007, 0x00);
  WriteSensorViaFpga(sink, 0x3047, 0x38);
  WriteSensorViaFpga(sink, 0x3046, 0x30);
  if (state.resolutionIndex <= 1) {
    bool binned = state.resolutionIndex == 1;
    sink.WriteFpga(kFpgaReadoutMode, binned ? 1 : 0);
    sink.Sleep(10);
    WriteSensorViaFpga(sink, 0x3005, binned ? 0x10 : 0x11);
    WriteSensorViaFpga(sink, 0x3006, binned ? 0x22 : 0x00);
    // Starting values equal to the minimum frame of each mode; the exposure write below replaces
    // them.
    sink.WriteFpga(kFpgaFrameLengthHigh, 0);
    sink.WriteFpga(kFpgaFrameLengthLow, binned ? 660 : 1320);
  }
  kpa::WriteLineLength(sink, state, state.speedLevel);
  kpa::WriteExpoTime(sink, state, storedExposureUs);
  WriteSensorViaFpga(sink, 0x3001, 0x00);
  WriteSensorViaFpga(sink, 0x300A, 0x50);
  WriteSensorViaFpga(sink, 0x300B, 0x00);
  // Ends standby, after the registers are set up; frames need this register at 0.
  WriteSensorViaFpga(sink, 0x3000, 0x00);
  sink.Sleep(25);
  FinishStart(sink, triggerMode, fan, [&](uint32_t t) { kpa::WriteExpoTime(sink, state, t); });
}

void SetBitDepth(RegisterSink& sink, SensorState& state, bool high, uint32_t storedExposureUs) {
  // Set first, because the line length depends on the bit depth.
  state.highBitDepth = high;
  sink.WriteFpga(kFpgaBitDepth, high ? 1 : 0);
  kpa::WriteLineLength(sink, state, state.speedLevel);
  kpa::WriteExpoTime(sink, state, storedExposureUs);
}

void Stop(RegisterSink& sink) {
  // Frames are stopped before the fan and the sensor.
  WriteRunRegister(sink, 0);
  sink.WriteFpga(kFpgaFan, 0);
  WriteSensorViaFpga(sink, 0x3003, 0x01);
  sink.Sleep(100);
}

}   // namespace zv::models::tarvek::kpa
