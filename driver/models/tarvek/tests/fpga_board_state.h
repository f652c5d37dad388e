// The register file of the FPGA board after replaying a recording: FPGA registers, the sensor
// registers reached through FPGA 0x1002.., and the run-register history.
#pragma once

#include <map>
#include <vector>

#include "driver/models/table/register_sink.h"

struct FpgaBoardState {
  std::map<uint16_t, uint16_t> fpga;
  std::map<uint16_t, uint8_t> sensor;
  std::vector<uint16_t> runWrites;
  unsigned sensorWrites = 0;

  explicit FpgaBoardState(const zv::models::RecordingSink& sink) {
    for (const auto& op : sink.ops) {
      if (op.kind != zv::models::RegisterOp::Fpga) continue;
      uint16_t reg = uint16_t(op.address), value = uint16_t(op.value);
      if (reg >= 0x1002 && reg <= 0x1008) {
        sensor[uint16_t(((reg - 0x1002 + 0x30) << 8) | (value >> 8))] = uint8_t(value);
        ++sensorWrites;
      } else {
        fpga[reg] = value;
        if (reg == 0x0A00) runWrites.push_back(value);
      }
    }
  }
  uint32_t FrameLength() const { return (uint32_t(fpga.at(0x4000)) << 16) | fpga.at(0x5000); }
};
