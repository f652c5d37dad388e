// The RegisterSink that drives a device: each call of a model's recorded sequence becomes the request of
// the board family's transport helper (CEzusbCmosSony's sensor, mode and bit-depth writes, the CMOS
// boards' scrambled FPGA write, the Sony FPGA boards' request-11 write or the CCD boards' plain one, the
// CCD board-register write). A call for an encoding the family does not have is refused (false) and
// sends nothing.
#pragma once

#include "driver/core/transport/ezusb.h"
#include "driver/models/table/register_sink.h"

namespace zv::models {

template <class Usb>
class TransportRegisterSink final : public RegisterSink {
 public:
  explicit TransportRegisterSink(Usb& usb) : usb_(usb) {}

  bool WriteSensor(uint16_t reg, uint8_t value) override {
    if constexpr (requires { usb_.WriteSonyI2C(reg, value); })
      return usb_.WriteSonyI2C(reg, value);
    else
      return false;
  }
  bool WriteFpga(uint16_t reg, uint16_t value) override {
    if constexpr (requires { usb_.WriteSonyFpga(reg, value); })
      return usb_.WriteSonyFpga(reg, value);
    else if constexpr (requires { usb_.WriteFpgaScrambled(reg, value); })
      return usb_.WriteFpgaScrambled(reg, value);
    else if constexpr (requires { usb_.WriteFpgaRegister(reg, value); })
      return usb_.WriteFpgaRegister(reg, value);
    else
      return false;
  }
  bool WriteBoardRegister(uint32_t reg, uint32_t value) override {
    if constexpr (requires { usb_.WriteBoardRegister(reg, value); })
      return usb_.WriteBoardRegister(reg, value);
    else
      return false;
  }
  bool WriteSonyMode(uint16_t mode) override {
    if constexpr (requires { usb_.WriteSonyMode(mode); })
      return usb_.WriteSonyMode(mode);
    else
      return false;
  }
  bool WriteSonyBitdepth(uint16_t high) override {
    if constexpr (requires { usb_.WriteSonyBitdepth(high); })
      return usb_.WriteSonyBitdepth(high);
    else
      return false;
  }
  bool SendRequest(uint8_t request, uint16_t value, uint16_t index) override {
    return usb_.VendorOrClassRequest(VendorOut(request, value, index), nullptr, 0, nullptr);
  }
  void DmaClear() override { usb_.DmaClear(); }
  void Sleep(uint32_t ms) override { usb_.clock().SleepMs(ms); }

 private:
  Usb& usb_;
};

}   // namespace zv::models
