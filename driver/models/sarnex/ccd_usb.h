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
  // (geometry.FrameBytes()) with the interlaced line copy straight from each completed transfer;
  // kReadFrame results.
  int ReadCcdFrame(const CcdGeometry& geometry, uint8_t* frame, UsbStopEvent* stop, uint32_t timeoutMs) {
    assembly_ = Assembly{&geometry, frame, {}};
    const int result = ReadFrame(frame, stop, geometry.packetBytes, geometry.FrameBytes(), timeoutMs);
    assembly_.geometry = nullptr;
    return result;
  }

  // During ReadCcdFrame a transfer of the expected length goes into its interlaced rows; a frame's first
  // transfer starts the fields over (the read restarts a frame after a transfer of a wrong length).
  bool OnGrabPacket(PacketContext& context, int slot, int reserved) override {
    if (!assembly_.geometry) return CEzusbCcd::OnGrabPacket(context, slot, reserved);
    const uint32_t expected =
        context.packetsDone + 1 == context.packetsInFrame ? context.lastLength : context.transferSize;
    if (context.byteCounts[slot] != expected) return false;
    if (context.packetsDone == 0) assembly_.state = CcdFieldState{};
    if (!CcdCopyPacket(*assembly_.geometry, assembly_.state, context.packetsDone, transferBuffer(slot), expected,
                       assembly_.frame))
      return false;
    ++context.packetsDone;
    return true;
  }

 private:
  struct Assembly {
    const CcdGeometry* geometry;
    uint8_t* frame;
    CcdFieldState state;
  };
  Assembly assembly_{nullptr, nullptr, {}};
};

}   // namespace zv::models::sarnex
