// The FPGA board of the Tarvek models: the FPGA takes the sensor register writes, times the frames,
// runs free or per trigger through its run register and switches the fan.
#pragma once

#include <cstdint>

#include "driver/models/table/register_sink.h"

namespace zv::models::tarvek {

enum : uint16_t {
  kFpgaBitDepth = 0x0200,
  kFpgaRun = 0x0A00,
  kFpgaFan = 0x0C00,
  kFpgaReadoutMode = 0x2000,
  kFpgaFrameLengthHigh = 0x4000,
  kFpgaFrameLengthLow = 0x5000,
  kFpgaLineLength = 0x8000,
};

inline constexpr uint16_t kRunFree = 0xFFFF;
inline constexpr uint32_t kExposureMinUs = 25, kExposureMaxUs = 1000000000, kExposureDefaultUs = 94000;
inline constexpr uint32_t kGainMin = 100, kGainMax = 5000, kGainDefault = 100;
inline constexpr uint16_t kFanMaxSpeed = 1;

// A sensor register 0x30xx .. 0x38xx written through FPGA register 0x1002 + (page - 0x30), the
// register's low byte in bits 8-15 and the data in bits 0-7.
bool WriteSensorViaFpga(RegisterSink& sink, uint16_t reg, uint8_t value);

// The run register: 0 first, then the value (0xFFFF free running, n frames, 0 stopped).
void WriteRunRegister(RegisterSink& sink, uint16_t value);
// After a trigger-mode change: stopped in a trigger mode, free in video mode; the queue is cleared.
void ApplyTriggerMode(RegisterSink& sink, bool triggerMode);
bool WriteFan(RegisterSink& sink, uint16_t fan);
// The closing steps of a sensor start: a 10,000-us exposure, 600 ms free running, stopped, free
// again unless in a trigger mode, then the fan. `writeExposure` writes an exposure in the model's way.
template <class WriteExposure>
void FinishStart(RegisterSink& sink, bool triggerMode, uint16_t fan, WriteExposure writeExposure) {
  writeExposure(10000u);
  WriteRunRegister(sink, kRunFree);
  sink.Sleep(600);
  WriteRunRegister(sink, 0);
  if (!triggerMode) WriteRunRegister(sink, kRunFree);
  WriteFan(sink, fan);
}

// "Fan" as stored: 0 and 1 are taken, larger values become 1, no value keeps 1.
uint16_t FanFromRegistry(bool present, uint32_t value);

}   // namespace zv::models::tarvek
