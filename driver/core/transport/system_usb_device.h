// The real back ends' side of the device seam that takes the system's answers about the device: the
// bytes a control request or a bulk read moved, and the kernel driver's device-state answer. The
// system's calls (DeviceIoControl, ReadFile, the WinUSB entries) stay with the back end, which answers
// the System* calls with what the system reported; what reaches the transport is checked here, so a
// driver that reports more bytes than the buffer holds, or a state answer without its byte, cannot
// make the transport read past its data.
#pragma once

#include <cstdint>

#include "driver/core/transport/usb_device.h"

class SystemUsbDevice : public UsbDevice {
 public:
  bool ControlRequest(const EzusbVendorRequest& record, void* data, uint32_t length, uint32_t* returned,
                      uint32_t* error) final;
  uint32_t StartRead(int slot, void* buffer, uint32_t length) final;
  uint32_t ReadResult(int slot, uint32_t* bytes) final;
  bool QueryDeviceGone(bool* gone) final;

 protected:
  // The system's control transfer: success, the data-stage bytes it reported moved and its error.
  virtual bool SystemControl(const EzusbVendorRequest& record, void* data, uint32_t length, uint32_t* moved,
                             uint32_t* error) = 0;
  // Starts a read on a valid slot: kUsbErrorNone, kUsbErrorIoPending or the system's error.
  virtual uint32_t SystemStartRead(int slot, void* buffer, uint32_t length) = 0;
  // The finished read's outcome on a valid slot, with the byte count the system reported.
  virtual uint32_t SystemReadResult(int slot, uint32_t* moved) = 0;
  // The kernel driver's device-state control code into out (size bytes): false when it failed (or the
  // back end has no such query), with *returned the bytes it says it wrote.
  virtual bool SystemDeviceState(uint8_t* out, uint32_t size, uint32_t* returned) = 0;
  // How many read slots are prepared (PrepareReads); other slots are refused before the system is asked.
  virtual int PreparedSlots() const = 0;

 private:
  uint32_t asked_[kMaxSlots] = {};
};
