/*
 * Spreads the consecutive lines of each packet over alternate rows of an interlaced frame.
 */
#include "driver/models/sarnex/ccd_frame.h"

#include <cstring>

namespace zv::models::sarnex {

bool CcdCopyPacket(const CcdGeometry& g, CcdFieldState& state, uint32_t packetCount, const uint8_t* packet,
                   size_t bytesReturned, uint8_t* frame) {
  if (bytesReturned != g.ExpectedBytes(packetCount)) {
    state = {};
    return false;
  }
  for (size_t offset = 0; offset + g.width <= bytesReturned; offset += g.width) {
    // Field 1 fills rows 1, 3, 5 and so on, then field 0 fills 0, 2, 4; the state carries over
    // when a packet ends inside a field.
    std::memcpy(frame + size_t(state.field + 2 * state.line) * g.width, packet + offset, g.width);
    if (++state.line == g.linesPerField) {
      state.line = 0;
      state.field = 1 - state.field;
    }
  }
  return true;
}

}   // namespace zv::models::sarnex
