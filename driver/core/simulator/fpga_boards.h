// What tests may inspect of the FPGA boards (Tarvek) and the CCD boards (Sarnex) beyond the sensor
// registers: the board registers as the firmware holds them.
#pragma once

#include <cstdint>
#include <vector>

#include "driver/core/simulator/sim_board.h"

class SimTarvekBoard : public SimBoard {
 public:
  // An FPGA register (0 when never written).
  virtual uint16_t Fpga(uint16_t reg) const = 0;
  // Every value written to the run register 0x0A00, oldest first.
  virtual const std::vector<uint16_t>& RunWrites() const = 0;
};

class SimSarnexBoard : public SimBoard {
 public:
  virtual uint16_t Fpga(uint16_t reg) const = 0;
  // A signal-processor register (24 bits).
  virtual uint32_t BoardRegister(uint16_t reg) const = 0;
  // Board register writes of the last table load (from FPGA 8 = 0 to FPGA 8 = 2).
  virtual uint32_t TableRowsLoaded() const = 0;
  virtual const std::vector<uint16_t>& RunWrites() const = 0;
};

// The colour CCD's raw sample at (row, column) of the assembled frame for a scene colour r, g, b: the
// sensor's complementary filters, laid out so that RemosaicCcdFrame turns them into an "RGGB" mosaic.
uint8_t SimColourCcdSample(uint32_t row, uint32_t column, int r, int g, int b);

// Each line of a CCD frame begins with four dark-reference columns; the board puts the frame row and
// the low 16 bits of the frame number there, so that seams and lost frames show.
inline constexpr uint32_t kSimCcdTagBytes = 4;
