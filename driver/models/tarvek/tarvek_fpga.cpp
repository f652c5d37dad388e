/*
 * Packs sensor writes into FPGA writes and drives the run register and the fan, for the sequences
 * that both Tarvek models share.
 */
#include "driver/models/tarvek/tarvek_fpga.h"

namespace zv::models::tarvek {

bool WriteSensorViaFpga(RegisterSink& sink, uint16_t reg, uint8_t value) {
  uint16_t page = reg >> 8;
  // Sensor register 0x3204 with data 0x53 becomes FPGA register 0x1004 with value 0x0453.
  return sink.WriteFpga(uint16_t(0x1002 + (page - 0x30)), uint16_t(((reg & 0xFF) << 8) | value));
}

void WriteRunRegister(RegisterSink& sink, uint16_t value) {
  sink.WriteFpga(kFpgaRun, 0);
  sink.WriteFpga(kFpgaRun, value);
}

void ApplyTriggerMode(RegisterSink& sink, bool triggerMode) {
  WriteRunRegister(sink, triggerMode ? 0 : kRunFree);
  sink.Sleep(20);
  sink.DmaClear();
  sink.Sleep(30);
}

bool WriteFan(RegisterSink& sink, uint16_t fan) {
  return sink.WriteFpga(kFpgaFan, fan != 0 ? 1 : 0);
}

uint16_t FanFromRegistry(bool present, uint32_t value) {
  return present ? (value == 0 ? 0 : 1) : 1;
}

}   // namespace zv::models::tarvek
