// A real back end's system whose every answer comes from the fuzz input: the success of each call,
// the byte counts it reports (any 32-bit number, as a broken driver might) and the bytes it writes
// into the buffers (never more than they hold, as the system would). The back end's checks
// (SystemUsbDevice) stand between these answers and the transport, as they do on Win32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "driver/core/transport/system_usb_device.h"

namespace fuzzsys {

struct Input {
  const uint8_t* data;
  size_t size, at = 0;
  uint32_t Next32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | (at < size ? data[at++] : 0);
    return v;
  }
  uint8_t Next8() { return at < size ? data[at++] : 0; }
  bool done() const { return at >= size; }
};

inline Input* g_input = nullptr;

class FlagStop : public UsbStopEvent {
 public:
  void Set() override { set_ = true; }
  void Reset() override { set_ = false; }
  bool IsSet() const override { return set_; }

 private:
  bool set_ = false;
};

// A reported count: mostly near what was asked, sometimes anything.
inline uint32_t Reported(uint32_t asked) {
  const uint32_t pick = g_input->Next32();
  if ((pick & 0xC0000000u) == 0xC0000000u) return pick;   // anything at all
  if (pick & 0x80000000u) return asked;
  return pick % (asked + 3);
}

class FuzzSystem : public SystemUsbDevice {
 public:
  explicit FuzzSystem(bool kernel) : kernel_(kernel) {}
  bool IsKernelDriver() const override { return kernel_; }
  bool PrepareReads(int slots) override {
    if (slots < 1 || slots > kMaxSlots) return false;
    slots_ = slots;
    return true;
  }
  void ReleaseReads() override { slots_ = 0; }
  std::unique_ptr<UsbStopEvent> CreateStopEvent() override { return std::make_unique<FlagStop>(); }
  int WaitReads(const int*, int, bool, UsbStopEvent*, uint32_t) override {
    return g_input->done() ? kUsbWaitTimeout : 0;
  }
  void ResetPipe() override {}
  void AbortPipe() override {}

 protected:
  int PreparedSlots() const override { return slots_; }
  bool SystemControl(const EzusbVendorRequest&, void* data, uint32_t length, uint32_t* moved,
                     uint32_t* error) override {
    if (g_input->done()) return *error = kUsbErrorGenFailure, false;
    const uint8_t how = g_input->Next8();
    if ((how & 15) == 15) return *error = how >> 4, false;   // failed, perhaps without an error value
    const uint32_t reported = Reported(length);
    const uint32_t written = reported < length ? reported : length;
    for (uint32_t i = 0; i < written && data; ++i) static_cast<uint8_t*>(data)[i] = g_input->Next8();
    *moved = reported;
    return true;
  }
  uint32_t SystemStartRead(int slot, void* buffer, uint32_t length) override {
    if (g_input->done()) return kUsbErrorOperationAborted;
    buffers_[slot] = static_cast<uint8_t*>(buffer);
    lengths_[slot] = length;
    return kUsbErrorIoPending;
  }
  uint32_t SystemReadResult(int slot, uint32_t* moved) override {
    if (g_input->done()) return kUsbErrorOperationAborted;
    const uint32_t reported = Reported(lengths_[slot]);
    const uint32_t written = reported < lengths_[slot] ? reported : lengths_[slot];
    if (buffers_[slot]) std::memset(buffers_[slot], g_input->Next8(), written);
    *moved = reported;
    return kUsbErrorNone;
  }
  bool SystemDeviceState(uint8_t* out, uint32_t size, uint32_t* returned) override {
    if (!kernel_ || g_input->done()) return false;
    const uint8_t how = g_input->Next8();
    const uint32_t wrote = how & 1 ? size : 0;
    for (uint32_t i = 0; i < wrote; ++i) out[i] = g_input->Next8();
    *returned = how & 2 ? Reported(size) : wrote;
    return true;
  }

 private:
  bool kernel_;
  int slots_ = 0;
  uint8_t* buffers_[kMaxSlots] = {};
  uint32_t lengths_[kMaxSlots] = {};
};

// Opens "fuzz:k..." through the kernel driver's side and "fuzz:w..." through WinUSB's.
inline void RegisterOpener() {
  static bool registered = [] {
    RegisterUsbDeviceOpener(u"fuzz:", [](const std::u16string& id, uint32_t*) -> std::unique_ptr<UsbDevice> {
      return std::make_unique<FuzzSystem>(id.size() > 5 && id[5] == u'k');
    });
    return true;
  }();
  (void)registered;
}

}   // namespace fuzzsys
