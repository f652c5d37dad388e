/*
 * Sits between the transport and a back end's raw system calls, refusing slots outside the
 * prepared range and capping reported byte counts. StartRead and ReadResult share a length per
 * slot, so a result is only meaningful after a start on the same slot.
 */
#include "driver/core/transport/system_usb_device.h"

#include <algorithm>

bool SystemUsbDevice::ControlRequest(const EzusbVendorRequest& record, void* data, uint32_t length, uint32_t* returned,
                                     uint32_t* error) {
  uint32_t moved = 0, failure = 0;
  const bool ok = SystemControl(record, data, data ? length : 0, &moved, &failure);
  *returned = data ? std::min(moved, length) : 0;
  // A failure reported with code 0 would look like kUsbErrorNone to the caller, so it gets a
  // general error instead.
  if (!ok) *error = failure ? failure : kUsbErrorGenFailure;
  return ok;
}

uint32_t SystemUsbDevice::StartRead(int slot, void* buffer, uint32_t length) {
  if (slot < 0 || slot >= std::min(PreparedSlots(), kMaxSlots) || (!buffer && length)) return kUsbErrorInvalidParameter;
  asked_[slot] = length;
  return SystemStartRead(slot, buffer, length);
}

uint32_t SystemUsbDevice::ReadResult(int slot, uint32_t* bytes) {
  if (slot < 0 || slot >= std::min(PreparedSlots(), kMaxSlots)) return kUsbErrorInvalidParameter;
  uint32_t moved = 0;
  const uint32_t result = SystemReadResult(slot, &moved);
  *bytes = std::min(moved, asked_[slot]);
  return result;
}

bool SystemUsbDevice::QueryDeviceGone(bool* gone) {
  uint8_t state[4] = {};
  uint32_t returned = 0;
  if (!SystemDeviceState(state, 1, &returned) || returned < 1) return false;   // no answer without its byte
  *gone = state[0] != 0;
  return true;
}
