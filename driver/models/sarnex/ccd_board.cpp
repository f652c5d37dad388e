/*
 * Builds the start-up tables at compile time, converts exposure and gain to register values, and
 * plays the sequences that open, run and close the board through a RegisterSink. OpenBoard loads
 * the table first and writes exposure and gain afterwards, because the table and the timing block
 * set the same registers to defaults. New FPGA timing is followed by a pulse of the latch
 * register, 1 and then 0 after 10 ms.
 */
#include "driver/models/sarnex/ccd_board.h"

#include <algorithm>
#include <cmath>

namespace zv::models::sarnex {
namespace {

constexpr CcdRegisterTable BuildTable(CcdVariant variant) {
  CcdRegisterTable t{};
  unsigned n = 0;
  auto add = [&](uint32_t reg, uint32_t value) { t[n++] = {reg, value}; };
  add(0x10, 1);
  add(kCcdWaitRow, 48);
  add(0x90, 5);
  add(0x91, 5);
  bool colour = IsColour(variant);
  for (uint32_t reg = 0x400; reg <= 0x543; ++reg) {
    uint32_t value = 0;
    if (reg == 0x4D2 || reg == 0x4E6 || reg == 0x4FA || reg == 0x50E || reg == 0x522)
      value = colour ? 0x10C02B : 0x10A02A;
    if (reg == 0x52C) value = variant == CcdVariant::KPBV2 ? 0x820 : 0x1060;
    if (reg == 0x538) value = variant == CcdVariant::KPBV2 ? 0x1060 : 0x820;
    add(reg, value);
  }
  add(0x900, 0x20);
  for (uint32_t reg = 0x40; reg <= 0x45; ++reg) add(reg, 0x1FFEFFF);
  for (uint32_t reg = 0x50; reg <= 0x59; ++reg) add(reg, 0);
  for (uint32_t reg = 0x60; reg <= 0x80; ++reg) add(reg, reg == 0x64 ? 0x64000 : 0);
  add(0x00, 0xF004);
  add(0x01, 8);
  add(0x04, 0);
  add(0x05, 0xF);
  add(0x06, 0);
  add(0x21, 0);
  add(0x22, colour ? 0x340D4 : 0x320D4);
  add(kBoardSpeed, 0);   // replaced by the speed level when loaded
  add(0x31, 0x12000);
  add(0x32, 0x12000);
  add(0x33, 0x12000);
  add(0x34, 0x11000);
  add(0x35, 3);
  add(0x36, 0x770077);
  add(0x37, 0x20);
  add(0x38, 0x41E);
  add(0xEA, 0x60);
  add(0x16, 1);
  add(kCcdWaitRow, 30);
  add(0x15, 1);
  add(kCcdWaitRow, 48);
  add(0x11, 1);
  // The table is evaluated as a constant, so reaching this throw stops the build; a changed row
  // count cannot go unnoticed.
  if (n != kCcdTableRows) throw "the board table has 400 rows";
  return t;
}

constexpr CcdRegisterTable kTableMono = BuildTable(CcdVariant::KMB);
constexpr CcdRegisterTable kTableColour = BuildTable(CcdVariant::KPB);
constexpr CcdRegisterTable kTableColourV2 = BuildTable(CcdVariant::KPBV2);

}   // namespace

const CcdRegisterTable& RegisterTableOf(CcdVariant variant) {
  switch (variant) {
    case CcdVariant::KPB: return kTableColour;
    case CcdVariant::KPBV2: return kTableColourV2;
    // KMB and KMBV2 share the mono table.
    default: return kTableMono;
  }
}

uint16_t SpeedFromRegistry(bool present, uint32_t value) {
  return present && value <= 1 ? uint16_t(value) : 1;
}

CcdTiming ExposureToLines(uint32_t exposureUs, uint16_t speedLevel) {
  uint32_t t = std::clamp(exposureUs, kExposureMinUs, kExposureMaxUs);
  double clock = speedLevel == 0 ? 14.0 : 28.0;
  // 50000 us at level 1 gives 50000 * 28 / 960 = 1458 lines, a frame of 1459 and a shutter value
  // of 1 << 12. The shortest, 203 us, gives 5 lines in the minimum frame of 314, so 309 << 12.
  uint32_t c = uint32_t(t * clock / 960.0);
  uint32_t d = c < 314 ? 314 : c + 1;
  return {c, d, (d - c) << 12};
}

uint16_t CcdGainCode(uint32_t gainPercent) {
  // Scales by 4.95 with rounding, in hundredths: 100 % becomes 495 and code 224, 500 % becomes
  // 2475 and code 623.
  uint64_t a = uint64_t(gainPercent) * 495 / 100 + ((uint64_t(gainPercent) * 495 % 100) >= 50 ? 1 : 0);
  if (a < 495 || a > 2475) return 273;
  return uint16_t((20.0 * std::log10(double(a) / 100.0) - 6.0) / 0.0351);
}

std::array<uint8_t, 5> PackBoardRegister(uint32_t reg, uint32_t value) {
  // Packs a 12-bit register and a 28-bit value, low bits first: 0x522 with 0x10C02B becomes 22 B5
  // 02 0C 01. Higher bits are lost.
  return {uint8_t(reg), uint8_t(((reg >> 8) & 0x0F) | ((value & 0x0F) << 4)), uint8_t(value >> 4), uint8_t(value >> 12),
          uint8_t(value >> 20)};
}

bool LoadRegisterTable(RegisterSink& sink, CcdVariant variant, uint16_t speedLevel) {
  sink.WriteFpga(kFpgaTableLoaded, 0);
  for (const CcdRegisterEntry& row : RegisterTableOf(variant)) {
    if (row.reg == kCcdWaitRow) {
      sink.Sleep(row.value);
      continue;
    }
    // The speed register is inverted: level 0 writes 1, other levels write 0.
    uint32_t value = row.reg == kBoardSpeed ? (speedLevel == 0 ? 1 : 0) : row.value;
    // A failed write ends the load with kFpgaTableLoaded left at 0; only a complete load sets it
    // to 2.
    if (!sink.WriteBoardRegister(row.reg, value)) return false;
  }
  const uint16_t fieldGap = IsColour(variant) ? 26 : 25;   // 314 minus the lines of a field
  // Entries 0 and 1 are the low and high halves of the frame length, which WriteExpoTime later
  // replaces.
  const uint16_t timing[8] = {314, 0, 212, 960, fieldGap, 314, 212, 960};
  for (uint16_t reg = 0; reg < 8; ++reg) sink.WriteFpga(reg, timing[reg]);
  sink.WriteFpga(kFpgaLatch, 1);
  sink.Sleep(10);
  sink.WriteFpga(kFpgaLatch, 0);
  sink.WriteFpga(kFpgaTableLoaded, 2);
  return true;
}

void WriteExpoTime(RegisterSink& sink, uint16_t speedLevel, uint32_t exposureUs) {
  CcdTiming timing = ExposureToLines(exposureUs, speedLevel);
  sink.WriteBoardRegister(kBoardShutter, timing.shutterRegister);
  sink.WriteFpga(0, uint16_t(timing.frameLength));
  sink.WriteFpga(1, uint16_t(timing.frameLength >> 16));
  sink.WriteFpga(kFpgaLatch, 1);
  sink.Sleep(10);
  sink.WriteFpga(kFpgaLatch, 0);
}

bool WriteGain(RegisterSink& sink, uint32_t gainPercent) {
  return sink.WriteBoardRegister(kBoardGain, CcdGainCode(gainPercent));
}

void WriteRunRegister(RegisterSink& sink, uint16_t value) {
  sink.WriteFpga(kFpgaRun, 0);
  sink.Sleep(10);
  sink.WriteFpga(kFpgaRun, value);
}

void ApplyTriggerMode(RegisterSink& sink, bool triggerMode) {
  WriteRunRegister(sink, triggerMode ? 0 : kRunFree);
  sink.Sleep(20);
  // The DMA is cleared only after the run register has changed and 20 ms have passed.
  sink.DmaClear();
  sink.Sleep(30);
}

bool OpenBoard(RegisterSink& sink, CcdVariant variant, uint16_t speedLevel, bool triggerMode, uint32_t exposureUs,
               uint32_t gainPercent) {
  if (!LoadRegisterTable(sink, variant, speedLevel)) return false;
  // A second board in trigger mode gets no run register write here.
  if (IsSecondBoard(variant) && !triggerMode) WriteRunRegister(sink, kRunFree);
  WriteExpoTime(sink, speedLevel, exposureUs);
  WriteGain(sink, gainPercent);
  sink.Sleep(50);
  return true;
}

void CloseBoard(RegisterSink& sink, bool stopRun) {
  if (stopRun) WriteRunRegister(sink, 0);
  sink.WriteBoardRegister(kBoardRest, 3);
  sink.SendRequest(1, 0, 15);
}

}   // namespace zv::models::sarnex
