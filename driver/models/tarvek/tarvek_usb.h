// The USB side of the Tarvek FPGA board: its FPGA register write and FPGA status read, as control requests
// over the Sony CMOS transport. The status read's value and index are derived from the per-open scramble
// key with the words below; the board's firmware checks them the same way.
#pragma once

#include <cstdint>

#include "driver/core/transport/ezusb.h"

namespace zv::models::tarvek {

inline constexpr uint8_t kFpgaWriteRequest = 11;
inline constexpr uint8_t kFpgaStatusRequest = 10;

constexpr uint16_t FpgaStatusValue(uint16_t key) {
  return static_cast<uint16_t>(key ^ 0x5A3C);
}
constexpr uint16_t FpgaStatusIndex(uint16_t key) {
  return static_cast<uint16_t>((key << 3 | key >> 13) ^ 0x0F0F);
}

// The transport of both Tarvek models: the reference model's (four buffers of 0x3C000 bytes, board kind 1)
// with the FPGA requests.
class CEzusbTarvek : public CEzusbOmbrel {
 public:
  using CEzusbOmbrel::CEzusbOmbrel;

  // An FPGA register: request 11, register and value scrambled; true when the board answers 8.
  bool WriteSonyFpga(uint16_t reg, uint16_t value) {
    const uint16_t key = ScrambleKey();
    return WriteWithAnswer8(VendorIn(kFpgaWriteRequest, value ^ key, reg ^ key), "bFX2WriteSonyFPGA");
  }

  // The FPGA status word: the request is sent twice, 1 ms apart, and the second answer counts (the first
  // may still carry the word of an earlier read).
  bool ReadFpgaStatus(uint16_t* status) {
    const uint16_t key = ScrambleKey();
    const EzusbVendorRequest record = VendorIn(kFpgaStatusRequest, FpgaStatusValue(key), FpgaStatusIndex(key));
    uint8_t answer[2] = {};
    uint32_t got = 0;
    if (!VendorOrClassRequest(record, answer, 2, &got) || got != 2) return false;
    clock().SleepMs(1);
    if (!VendorOrClassRequest(record, answer, 2, &got) || got != 2) return false;
    *status = static_cast<uint16_t>(answer[0] << 8 | answer[1]);
    return true;
  }
};

}   // namespace zv::models::tarvek
