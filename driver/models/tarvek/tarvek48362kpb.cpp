/*
 * Turns exposure, gain, speed and bit depth into FPGA and sensor register writes, and runs the
 * start and stop sequences through a RegisterSink. SensorState links the steps: WriteLineLength
 * stores the line length there and WriteExpoTime divides by it, so a new speed or depth needs the
 * line length first and the exposure after it. SensorStart and SetBitDepth keep that order. The
 * caller wakes the board and waits for the ready status before SensorStart.
 */
#include "driver/models/tarvek/tarvek48362kpb.h"

#include <algorithm>
#include <cmath>

namespace zv::models::tarvek::kpb {
namespace {

// FPGA registers 0x1002 to 0x1008 carry sensor writes: {0x1002, 0x9210} puts 0x10 in sensor
// register 0x3092. The first entry sets 0x3000 to 1 and the last of kStartTail clears it, so the
// setup lies between the two.
constexpr FpgaWrite kStartHead[] = {
    {0x1002, 0x0001}, {0x1002, 0x9210}, {0x1002, 0x9302}, {0x1002, 0x9410}, {0x1002, 0x9502},
};
constexpr FpgaWrite kStartBody[] = {
    {0x1002, 0x2E00}, {0x1002, 0x1401}, {0x1002, 0x1602}, {0x1002, 0x1D00}, {0x1002, 0x1E02}, {0x1002, 0x2830},
    {0x1002, 0x0510}, {0x1002, 0x1C31}, {0x1002, 0xA918}, {0x1002, 0x2101}, {0x1002, 0xBC10}, {0x1002, 0xBE45},
    {0x1002, 0xBF20}, {0x1002, 0xC002}, {0x1002, 0xC2A0}, {0x1002, 0xD700}, {0x1004, 0x1220}, {0x1004, 0x1320},
    {0x1004, 0x1A08}, {0x1005, 0x6704}, {0x1005, 0x6811}, {0x1005, 0x6C05}, {0x1005, 0x730C}, {0x1005, 0x750F},
    {0x1005, 0x8F7C}, {0x1007, 0xB704}, {0x1007, 0xC585}, {0x1007, 0xD55A}, {0x1008, 0x2510}, {0x1008, 0x2BE0},
    {0x1008, 0x2C0A}, {0x1008, 0x30AF}, {0x1008, 0x3110},
};
constexpr FpgaWrite kMode[] = {
    {kFpgaReadoutMode, 0}, {kFpgaFrameLengthHigh, 0}, {kFpgaFrameLengthLow, kMinFrameLength},
    {0x1002, 0x1500},      {0x1002, 0x1F00},          {0x1002, 0xA0A4},
    {0x1002, 0xA508},
};
constexpr FpgaWrite kStartTail[] = {{0x1004, 0x5800}, {0x1004, 0x5900}, {0x1002, 0x0000}};

template <size_t N>
void WriteAll(RegisterSink& sink, const FpgaWrite (&writes)[N]) {
  for (const FpgaWrite& w : writes) sink.WriteFpga(w.reg, w.value);
}

}   // namespace

uint32_t LineLengthFor(uint16_t speedLevel, bool usb30, bool highBitDepth) {
  uint32_t base = speedLevel == 0 ? 1000 : speedLevel == 1 ? 760 : 620;
  // Over USB 3.0 the depth does not matter; otherwise level 2 gives 620 * 2 = 1240, or 2480 at
  // high depth.
  if (usb30) return base;
  return base * (highBitDepth ? 4 : 2);
}

FrameTiming ExposureToLines(uint32_t exposureUs, uint32_t lineLength) {
  uint32_t t = std::clamp(exposureUs, kExposureMinUs, kExposureMaxUs);
  uint32_t lines = uint32_t(t * 23.65 / lineLength);
  if (lines == 0) return {kMinFrameLength, kMinFrameLength - 1};
  // 10,000 us at line length 620 is 381 lines, so the shutter is 1254 - 381 = 873. From 1244 lines
  // on, the shutter stays at 10 and the frame grows instead.
  if (lines < 1244) return {kMinFrameLength, kMinFrameLength - lines};
  return {lines > 0xFFFFFFFFu - 10 ? 0xFFFFFFFFu : lines + 10, 10};
}

uint16_t GainCode(uint32_t gainPercent) {
  double g = std::clamp(gainPercent, kGainMin, kGainMax);
  // 5000 % is a factor of 50: 200 * log10(50) = 339.8, cut to 339.
  return uint16_t(20.0 * std::log10(g / 100.0) * 10.0);
}

bool WriteLineLength(RegisterSink& sink, SensorState& state, uint16_t speedLevel) {
  // The level is not stored in state; a caller that changes it must also set state.speedLevel,
  // which SetBitDepth reads.
  state.lineLength = LineLengthFor(speedLevel, state.usb30, state.highBitDepth);
  return sink.WriteFpga(kFpgaLineLength, uint16_t(state.lineLength));
}

void WriteExpoTime(RegisterSink& sink, const SensorState& state, uint32_t exposureUs) {
  FrameTiming timing = ExposureToLines(exposureUs, state.lineLength);
  sink.WriteFpga(0x1002, 0x0C01);
  WriteSensorViaFpga(sink, 0x309A, uint8_t(timing.shutter));
  WriteSensorViaFpga(sink, 0x309B, uint8_t((timing.shutter >> 8) & 0x0F));
  sink.WriteFpga(kFpgaFrameLengthHigh, uint16_t(timing.frameLength >> 16));
  sink.WriteFpga(kFpgaFrameLengthLow, uint16_t(timing.frameLength));
  sink.WriteFpga(0x1002, 0x0C00);
}

void WriteGain(RegisterSink& sink, uint32_t gainPercent) {
  uint16_t code = GainCode(gainPercent);
  sink.WriteFpga(0x1002, 0x0C01);
  WriteSensorViaFpga(sink, 0x3204, uint8_t(code));
  WriteSensorViaFpga(sink, 0x3205, uint8_t((code >> 8) & 1));
  sink.WriteFpga(0x1002, 0x0C00);
}

void Wake(RegisterSink& sink) {
  sink.SendRequest(kWakeRequest, 0, 0);
  sink.Sleep(20);
}

void SensorStart(RegisterSink& sink, SensorState& state, uint32_t storedExposureUs, bool triggerMode, uint16_t fan) {
  WriteAll(sink, kStartHead);
  sink.WriteFpga(kFpgaBitDepth, state.highBitDepth ? 1 : 0);
  WriteAll(sink, kStartBody);
  WriteAll(sink, kMode);
  WriteLineLength(sink, state, state.speedLevel);
  WriteExpoTime(sink, state, storedExposureUs);
  WriteAll(sink, kStartTail);
  sink.Sleep(25);
  // FinishStart leaves its 10,000-us exposure in the registers, so the stored one has to be
  // written again before streaming.
  FinishStart(sink, triggerMode, fan, [&](uint32_t t) { WriteExpoTime(sink, state, t); });
}

void SetBitDepth(RegisterSink& sink, SensorState& state, bool high, uint32_t storedExposureUs) {
  state.highBitDepth = high;
  sink.WriteFpga(kFpgaBitDepth, high ? 1 : 0);
  WriteLineLength(sink, state, state.speedLevel);
  WriteExpoTime(sink, state, storedExposureUs);
}

void Stop(RegisterSink& sink) {
  WriteRunRegister(sink, 0);
  sink.WriteFpga(0x1002, 0x0001);
  sink.WriteFpga(kFpgaFan, 0);
}

}   // namespace zv::models::tarvek::kpb
