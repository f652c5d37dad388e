// The simulated Ketlar boards (one 1280 x 960 CMOS sensor behind a USB bridge, seven variants) and what their
// tests can look at: the sensor's 16-bit registers and the bridge's state.
#pragma once

#include <cstdint>

#include "driver/core/simulator/sim_board.h"

struct SimKetlarStatus {
  bool sequencerLoaded;   // the sensor's sequencer holds a complete, correct program
  uint32_t sequencerWordsTaken;
  bool twelveBit;   // request 34 chose two-byte pixels
  bool running;     // V3 bridges: request 34 let the board run (the others always run)
  uint32_t pixelFormatRequests;
  uint32_t resets;   // sensor resets through 0x301A bit 0
};

// A Ketlar board's sensor register (0 when the sensor has none there) and bridge state; `board` must be one of the
// Ketlar boards (a SimulatedCamera::InspectBoard look of a camera of that model).
uint16_t SimKetlarRegister(const SimBoard& board, uint16_t address);
SimKetlarStatus SimKetlarStatusOf(const SimBoard& board);
