// The interlaced CCD board of the Sarnex models: FPGA timing registers, the signal processor's board
// registers with their 400-row start-up table, and the exposure and gain conversions.
#pragma once

#include <array>
#include <cstdint>

#include "driver/models/table/register_sink.h"

namespace zv::models::sarnex {

enum class CcdVariant : uint8_t { KMB, KMBV2, KPB, KPBV2 };

constexpr bool IsColour(CcdVariant v) {
  return v == CcdVariant::KPB || v == CcdVariant::KPBV2;
}
constexpr bool IsSecondBoard(CcdVariant v) {
  return v == CcdVariant::KMBV2 || v == CcdVariant::KPBV2;
}

// One row of a board register table; register 0xFFFF is a wait of `value` milliseconds.
struct CcdRegisterEntry {
  uint32_t reg;
  uint32_t value;
};
inline constexpr uint32_t kCcdWaitRow = 0xFFFF;
inline constexpr unsigned kCcdTableRows = 400;
using CcdRegisterTable = std::array<CcdRegisterEntry, kCcdTableRows>;

// The start-up table of a board. The rows the board's documentation leaves to the board's own data
// (0x50..0x59, most of 0x60..0x80 and of the 0x400 block) are 0 here.
const CcdRegisterTable& RegisterTableOf(CcdVariant variant);

inline constexpr uint32_t kExposureMinUs = 203, kExposureMaxUs = 3600000000u, kExposureDefaultUs = 50000;
inline constexpr uint32_t kGainMin = 100, kGainMax = 500, kGainDefault = 100;
inline constexpr uint16_t kMaxSpeed = 1;
inline constexpr uint32_t kMaxFrameRate = 25;
inline constexpr uint32_t kBoardType = 2;
inline constexpr uint16_t kRunFree = 0xFFFF;

enum : uint16_t { kFpgaTableLoaded = 8, kFpgaLatch = 9, kFpgaRun = 10 };
enum : uint32_t { kBoardRest = 0x00, kBoardGain = 0x05, kBoardSpeed = 0x30, kBoardShutter = 0x64 };

// "FrameRate" as stored: 0 and 1 are taken, anything else or nothing gives 1.
uint16_t SpeedFromRegistry(bool present, uint32_t value);

struct CcdTiming {
  uint32_t lines;             // the exposure in line periods
  uint32_t frameLength;       // never below 314 line periods
  uint32_t shutterRegister;   // board register 0x64
};
CcdTiming ExposureToLines(uint32_t exposureUs, uint16_t speedLevel);

// Board register 0x05 for a gain in percent; 273 outside 100 .. 500 %. The product is computed in
// 32 bits, so very large gains cannot wrap into the valid range.
uint16_t CcdGainCode(uint32_t gainPercent);

// The five data bytes of a board register write (before the transport scrambles them).
std::array<uint8_t, 5> PackBoardRegister(uint32_t reg, uint32_t value);

// Sequences.
bool LoadRegisterTable(RegisterSink& sink, CcdVariant variant, uint16_t speedLevel);
void WriteExpoTime(RegisterSink& sink, uint16_t speedLevel, uint32_t exposureUs);
bool WriteGain(RegisterSink& sink, uint32_t gainPercent);
// Second boards: the run register, 0 first and the value 10 ms later.
void WriteRunRegister(RegisterSink& sink, uint16_t value);
void ApplyTriggerMode(RegisterSink& sink, bool triggerMode);
// The board side of a start-up after the device is ready: table, free run on a second board in video
// mode, exposure and gain, the 50-ms pause. False when the table load failed.
bool OpenBoard(RegisterSink& sink, CcdVariant variant, uint16_t speedLevel, bool triggerMode, uint32_t exposureUs,
               uint32_t gainPercent);
// Rest and stop request before the handles are released; a second board's shutdown stops its run
// register first (`stopRun`).
void CloseBoard(RegisterSink& sink, bool stopRun);

}   // namespace zv::models::sarnex
