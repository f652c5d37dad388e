// The USB side of the CCD board: the signal processor's register write (request 8, five data bytes, each
// scrambled with a one-byte key of the per-open scramble key; the board's firmware undoes it with the same
// derivation) over the family's transport, and the interlaced frame read.
#pragma once

#include <cstdint>
#include <vector>

#include "driver/core/transport/ezusb.h"
#include "driver/models/sarnex/ccd_board.h"
#include "driver/models/sarnex/ccd_frame.h"

namespace zv::models::sarnex {

inline constexpr uint8_t kBoardRegisterRequest = 8;

constexpr uint8_t BoardRegisterByteKey(uint16_t key) {
  return static_cast<uint8_t>((key ^ key >> 8) ^ 0xC3);
}

// The transport of the four CCD variants: four buffers of 95,744 bytes, bulk endpoint 0x82.
class CEzusbSarnex : public CEzusbCcd<4, kTransferBytes, 2> {
 public:
  using CEzusbCcd::CEzusbCcd;

  bool WriteBoardRegister(uint32_t reg, uint32_t value) {
    std::array<uint8_t, 5> data = PackBoardRegister(reg, value);
    const uint8_t key = BoardRegisterByteKey(ScrambleKey());
    for (uint8_t& byte : data) byte ^= key;
    uint32_t got = 0;
    return VendorOrClassRequest(VendorOut(kBoardRegisterRequest, 0, 0), data.data(), 5, &got) && got == 5;
  }

  // One frame of `geometry` as the board sends it (five transfers in field order), assembled into `frame`
  // (geometry.FrameBytes()) with the interlaced line copy; kReadFrame results.
  int ReadCcdFrame(const CcdGeometry& geometry, uint8_t* frame, UsbStopEvent* stop, uint32_t timeoutMs) {
    wire_.resize(geometry.FrameBytes());
    const int result = ReadFrame(wire_.data(), stop, geometry.packetBytes, geometry.FrameBytes(), timeoutMs);
    if (result != kReadFrameComplete) return result;
    CcdFieldState state;
    for (uint32_t packet = 0; packet < geometry.packetsPerFrame; ++packet) {
      const uint32_t length = geometry.ExpectedBytes(packet);
      if (!CcdCopyPacket(geometry, state, packet, wire_.data() + size_t(packet) * geometry.packetBytes, length, frame))
        return kReadFrameDropped;
    }
    return kReadFrameComplete;
  }

 private:
  std::vector<uint8_t> wire_;
};

}   // namespace zv::models::sarnex
