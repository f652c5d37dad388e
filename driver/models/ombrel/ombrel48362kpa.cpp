/*
 * Converts camera settings into sensor values and sends them as ordered register writes through a
 * RegisterSink. SensorState ties the steps together: WriteLineLength stores the line length it
 * chose and WriteExpoTime divides the exposure by it, so a change of speed, bit depth or
 * resolution writes the line length first and the exposure second. A start or a resolution switch
 * puts the sensor in standby, reloads the tables, sets the timing and then lets it run.
 */
#include "driver/models/ombrel/ombrel48362kpa.h"

#include <algorithm>
#include <cmath>

namespace zv::models::ombrel {

// WriteInitialTable sends every entry front to back. The size is repeated in the header; a list
// shorter than it still compiles, and the leftover {0, 0} entries would be written too.
const std::array<SensorWrite, 101> kInitialRegisterTable{{
    {0x311D, 0x0A}, {0x3123, 0x0F}, {0x3147, 0x87}, {0x31E1, 0x9E}, {0x31E2, 0x01}, {0x31E5, 0x05}, {0x31E6, 0x05},
    {0x31E7, 0x3A}, {0x31E8, 0x3A}, {0x3203, 0xC8}, {0x3207, 0x54}, {0x3213, 0x16}, {0x3215, 0xF6}, {0x321A, 0x14},
    {0x321B, 0x51}, {0x3229, 0xE7}, {0x322A, 0xF0}, {0x322B, 0x10}, {0x3231, 0xE7}, {0x3232, 0xF0}, {0x3233, 0x10},
    {0x323C, 0xE8}, {0x323D, 0x70}, {0x3243, 0x08}, {0x3244, 0xE1}, {0x3245, 0x10}, {0x3247, 0xE7}, {0x3248, 0x60},
    {0x3249, 0x1E}, {0x324B, 0x00}, {0x324C, 0x41}, {0x3250, 0x30}, {0x3251, 0x0A}, {0x3252, 0xFF}, {0x3253, 0xFF},
    {0x3254, 0xFF}, {0x3255, 0x02}, {0x3257, 0xF0}, {0x325A, 0xA6}, {0x325D, 0x14}, {0x325E, 0x51}, {0x3260, 0x00},
    {0x3261, 0x61}, {0x3266, 0x30}, {0x3267, 0x05}, {0x3275, 0xE7}, {0x3281, 0xEA}, {0x3282, 0x70}, {0x3285, 0xFF},
    {0x328A, 0xF0}, {0x328D, 0xB6}, {0x328E, 0x40}, {0x3290, 0x42}, {0x3291, 0x51}, {0x3292, 0x1E}, {0x3294, 0xC4},
    {0x3295, 0x20}, {0x3297, 0x50}, {0x3298, 0x31}, {0x3299, 0x1F}, {0x329B, 0xC0}, {0x329C, 0x60}, {0x329E, 0x4C},
    {0x329F, 0x71}, {0x32A0, 0x1F}, {0x32A2, 0xB6}, {0x32A3, 0xC0}, {0x32A4, 0x0B}, {0x32A9, 0x24}, {0x32AA, 0x41},
    {0x32B0, 0x25}, {0x32B1, 0x51}, {0x32B7, 0x1C}, {0x32B8, 0xC1}, {0x32B9, 0x12}, {0x32BE, 0x1D}, {0x32BF, 0xD1},
    {0x32C0, 0x12}, {0x32C2, 0xA8}, {0x32C3, 0xC0}, {0x32C4, 0x0A}, {0x32C5, 0x1E}, {0x32C6, 0x21}, {0x32C9, 0xB0},
    {0x32CA, 0x40}, {0x32CC, 0x26}, {0x32CD, 0xA1}, {0x32D0, 0xB6}, {0x32D1, 0xC0}, {0x32D2, 0x0B}, {0x32D4, 0xE2},
    {0x32D5, 0x40}, {0x32D8, 0x4E}, {0x32D9, 0xA1}, {0x32EC, 0xF0}, {0x305C, 0x2C}, {0x305D, 0x00}, {0x305E, 0x2C},
    {0x305F, 0x00}, {0x3063, 0x54}, {0x3009, 0x00},
}};

namespace {

// [speed][column] with columns USB 3.0 full, USB 3.0 binned, USB 2.0 full, USB 2.0 binned;
// [0] at 8 bits, [1] at high bit depth.
constexpr uint32_t kLineLengths[3][4][2] = {
    {{4500, 5250}, {5400, 5400}, {9500, 19000}, {7750, 15000}},
    {{3750, 4500}, {4500, 4500}, {8500, 17000}, {5250, 10500}},
    {{3120, 3750}, {3600, 3600}, {7500, 15000}, {3750, 7500}},
};

}   // namespace

uint16_t SpeedFromRegistry(bool present, uint32_t value) {
  // The minimum is taken in 32 bits before narrowing, so a stored 65536 gives 2 instead of
  // wrapping to 0.
  return present ? uint16_t(std::min<uint32_t>(value, kMaxSpeed)) : kMaxSpeed;
}

uint32_t LineLengthFor(uint16_t speedLevel, bool usb30, uint32_t resolutionIndex, bool highBitDepth) {
  if (speedLevel > 2) return kInitialLineLength;
  // USB 2.0 skips two columns and binning one more: speed 1, USB 2.0, binned at high depth is
  // column 3, so 10500.
  unsigned column = (usb30 ? 0 : 2) + (resolutionIndex != 0 ? 1 : 0);
  return kLineLengths[speedLevel][column][highBitDepth ? 1 : 0];
}

// Converts microseconds to whole lines at 150.5 clocks per microsecond, rounding down. With a line
// length of 3120 in full readout, 244 us gives 11 lines, so the frame stays at 1320 and the
// shutter is 1308; 94000 us gives 4534 lines, so the frame grows to 4535 with shutter 0.
FrameTiming ExposureToLines(uint32_t exposureUs, uint32_t lineLength, uint32_t resolutionIndex) {
  uint32_t t = std::clamp(exposureUs, kExposureMinUs, kExposureMaxUs);
  uint32_t lines = uint32_t((t - 3.85) * 150.5 / lineLength);
  if (lines == 0) lines = 1;
  uint32_t minimum = resolutionIndex == 1 ? 660 : 1320;
  if (lines < minimum) return {minimum, minimum - lines - 1};
  // WriteExpoTime sends only 17 bits of the frame length, hence the cap at 0x1FFFF.
  return {lines >= 0x1FFFF ? 0x1FFFFu : lines + 1, 0};
}

uint8_t GainCode(uint32_t gainPercent) {
  double g = std::clamp(gainPercent, kGainMin, kGainMax);
  // Truncates to whole steps: 200 percent is 6.02 dB, giving 20, and the maximum of 5000 gives
  // 113.
  return uint8_t(20.0 * std::log10(g / 100.0) / 0.3);
}

uint32_t FrameBytes(uint32_t resolutionIndex, bool highBitDepth) {
  const ResolutionEntry& r = kResolutions[resolutionIndex ? 1 : 0];
  return r.width * r.height * (highBitDepth ? 2 : 1) + 4;
}

void WriteInitialTable(RegisterSink& sink) {
  sink.WriteSensor(0x3001, 0x01);
  for (const SensorWrite& w : kInitialRegisterTable) sink.WriteSensor(w.reg, w.value);
  sink.WriteSensor(0x3001, 0x00);
  sink.Sleep(20);
}

void WriteModeRegisters(RegisterSink& sink, uint32_t resolutionIndex) {
  if (resolutionIndex > 1) return;
  sink.WriteSonyMode(uint16_t(resolutionIndex));
  sink.Sleep(10);
  static constexpr SensorWrite kModes[2][5] = {
      {{0x3005, 0x11}, {0x3006, 0x00}, {0x3018, 0x28}, {0x3019, 0x05}, {0x301A, 0x00}},   // 1320 lines
      {{0x3005, 0x10}, {0x3006, 0x22}, {0x3018, 0x94}, {0x3019, 0x02}, {0x301A, 0x00}},   // 660 lines
  };
  for (const SensorWrite& w : kModes[resolutionIndex]) sink.WriteSensor(w.reg, w.value);
}

bool WriteLineLength(RegisterSink& sink, SensorState& state, uint16_t speedLevel) {
  state.lineLength = LineLengthFor(speedLevel, state.usb30, state.resolutionIndex, state.highBitDepth);
  sink.WriteSensor(0x3001, 0x01);
  sink.WriteSensor(0x301B, uint8_t(state.lineLength));
  sink.WriteSensor(0x301C, uint8_t(state.lineLength >> 8));
  return sink.WriteSensor(0x3001, 0x00);
}

// Call it after WriteLineLength, whose stored result it uses. Values go out low byte first, with
// bit 16 alone in the third register: a frame length of 96475 is 0x178DB, sent as 0xDB, 0x78,
// 0x01.
void WriteExpoTime(RegisterSink& sink, const SensorState& state, uint32_t exposureUs) {
  FrameTiming timing = ExposureToLines(exposureUs, state.lineLength, state.resolutionIndex);
  sink.WriteSensor(0x3001, 0x01);
  sink.WriteSensor(0x3018, uint8_t(timing.frameLength));
  sink.WriteSensor(0x3019, uint8_t(timing.frameLength >> 8));
  sink.WriteSensor(0x301A, uint8_t((timing.frameLength >> 16) & 1));
  sink.WriteSensor(0x3020, uint8_t(timing.shutter));
  sink.WriteSensor(0x3021, uint8_t(timing.shutter >> 8));
  sink.WriteSensor(0x3022, uint8_t((timing.shutter >> 16) & 1));
  sink.WriteSensor(0x3001, 0x00);
}

void WriteGain(RegisterSink& sink, uint32_t gainPercent) {
  sink.WriteSensor(0x3014, GainCode(gainPercent));
}

namespace {

// The common head of a start and a switch: table, hold, bit depth, fixed registers, mode.
void ProgramReadout(RegisterSink& sink, const SensorState& state) {
  WriteInitialTable(sink);
  // WriteInitialTable ended by releasing the hold, so it is taken again here and lasts until the
  // caller's WriteLineLength releases it.
  sink.WriteSensor(0x3001, 0x01);
  sink.WriteSonyBitdepth(state.highBitDepth ? 1 : 0);
  sink.WriteSensor(0x3044, 0x61);
  sink.WriteSensor(0x3007, 0x00);
  sink.WriteSensor(0x3047, 0x08);
  sink.WriteSensor(0x3046, 0x00);
  WriteModeRegisters(sink, state.resolutionIndex);
}

void Run(RegisterSink& sink) {
  sink.WriteSensor(0x3049, 0x0A);
  sink.WriteSensor(0x300A, 0x00);
  sink.WriteSensor(0x300B, 0x00);
  sink.WriteSensor(0x3001, 0x00);
  sink.WriteSensor(0x3002, 0x00);
  // Clearing 0x3000 ends the standby, so it comes after all the other settings.
  sink.WriteSensor(0x3000, 0x00);
  sink.Sleep(25);
}

}   // namespace

void SensorStart(RegisterSink& sink, SensorState& state, uint32_t exposureUs) {
  sink.WriteSensor(0x3003, 0x01);
  sink.Sleep(20);
  ProgramReadout(sink, state);
  WriteLineLength(sink, state, state.speedLevel);
  WriteExpoTime(sink, state, exposureUs);
  Run(sink);
}

void SwitchResolution(RegisterSink& sink, SensorState& state, uint32_t n, bool keepBrightness,
                      uint32_t currentExposureUs, uint32_t storedExposureUs) {
  if (n == state.resolutionIndex) return;
  uint32_t old = state.resolutionIndex;
  // Updated before programming, since the mode registers and the line length are both chosen from
  // the state.
  state.resolutionIndex = n;
  sink.WriteSensor(0x3003, 0x01);
  sink.Sleep(20);
  ProgramReadout(sink, state);
  if (keepBrightness) {
    WriteLineLength(sink, state, 0);
    sink.Sleep(5);
    // Exposure scales with the binned area: from index 1 to 0, 10000 us becomes 40000; from 0 to 1
    // it becomes 2500. WriteExpoTime clamps the result to the exposure range.
    WriteExpoTime(sink, state, (old + 1) * (old + 1) * currentExposureUs / ((n + 1) * (n + 1)));
  } else {
    WriteLineLength(sink, state, state.speedLevel);
    WriteExpoTime(sink, state, storedExposureUs);
  }
  Run(sink);
}

void SetBitDepth(RegisterSink& sink, SensorState& state, bool high, uint32_t storedExposureUs) {
  state.highBitDepth = high;
  sink.WriteSonyBitdepth(high ? 1 : 0);
  // Depth can change the line length, and the exposure then needs a new line count: 10000 us is
  // 482 lines at 3120 but 401 at 3750.
  WriteLineLength(sink, state, state.speedLevel);
  WriteExpoTime(sink, state, storedExposureUs);
}

void SetSpeed(RegisterSink& sink, SensorState& state, uint16_t speedLevel, uint32_t storedExposureUs) {
  if (speedLevel == state.speedLevel) return;
  state.speedLevel = speedLevel;
  WriteLineLength(sink, state, speedLevel);
  WriteExpoTime(sink, state, storedExposureUs);
}

void SensorStandby(RegisterSink& sink) {
  sink.WriteSensor(0x3003, 0x01);
  sink.Sleep(20);
}

}   // namespace zv::models::ombrel
