// Device-chosen lengths against the transport: stored-block size words and chunk lengths, and the byte
// counts of bulk reads during frame reads. Every answer comes from the fuzz input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/core/transport/ezusb.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size, at = 0;
  // The first byte ends up highest, and missing bytes count as zero: with only 01 02 left the
  // result is 0x01020000.
  uint32_t Next32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | (at < size ? data[at++] : 0);
    return v;
  }
  uint8_t Next8() { return at < size ? data[at++] : 0; }
  bool done() const { return at >= size; }
};

// Global because the opener is registered once and captures nothing; each run points it at its own
// input before the transport opens.
Input* g_input = nullptr;

class ScriptedDevice : public UsbDevice {
 public:
  bool IsKernelDriver() const override { return true; }
  bool PrepareReads(int) override { return true; }
  void ReleaseReads() override {}
  std::unique_ptr<UsbStopEvent> CreateStopEvent() override { return nullptr; }
  bool ControlRequest(const EzusbVendorRequest&, void* data, uint32_t length, uint32_t* returned,
                      uint32_t* error) override {
    if (g_input->done()) return *error = kUsbErrorGenFailure, false;
    uint32_t claimed = g_input->Next32() % (length + 2);   // may claim one byte more than asked
    // For a length of 64 the claim runs from 0 to 65; a claim of 65 still writes just 64 bytes, so
    // the count can exceed the buffer but the write cannot.
    uint32_t real = claimed < length ? claimed : length;
    for (uint32_t i = 0; i < real; ++i) static_cast<uint8_t*>(data)[i] = g_input->Next8();
    *returned = claimed;
    return true;
  }
  uint32_t StartRead(int slot, void*, uint32_t length) override {
    if (g_input->done()) return kUsbErrorOperationAborted;
    lengths_[slot] = length;
    uint32_t pick = g_input->Next32();
    // The top bit selects a full read; otherwise the count is 0 to length + 1. The buffer is left
    // untouched, since the counts are what is tested here.
    bytes_[slot] = pick & 0x80000000u ? length : pick % (length + 2);
    return kUsbErrorIoPending;
  }
  uint32_t ReadResult(int slot, uint32_t* bytes) override {
    *bytes = bytes_[slot];
    return kUsbErrorNone;
  }
  // Answers at once whatever the timeout, so no run spends time waiting.
  int WaitReads(const int*, int, bool, UsbStopEvent*, uint32_t) override { return 0; }
  void ResetPipe() override {}
  void AbortPipe() override {}
  bool QueryDeviceGone(bool* gone) override { return *gone = false, true; }

 private:
  uint32_t lengths_[kMaxSlots] = {}, bytes_[kMaxSlots] = {};
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = [] {
    RegisterUsbDeviceOpener(u"fuzz:", [](const std::u16string&, uint32_t*) -> std::unique_ptr<UsbDevice> {
      return std::make_unique<ScriptedDevice>();
    });
    return true;
  }();
  (void)registered;
  Input input{data, size};
  g_input = &input;
  CEzusbCmosSony<4, 4096, 1> transport(nullptr, u"fuzz:0");
  if (!transport.Open()) return 0;
  // The call below passes no size, so this buffer must hold all that the transport may store.
  std::vector<uint8_t> block(8192);
  transport.ReadStoredBlock(block.data());
  std::vector<uint8_t> frame(64 * 100 + 4);
  // The size passed is that of the frame buffer, 64 * 100 + 4 = 6404 bytes; change both together.
  for (int i = 0; i < 4 && !input.done(); ++i) transport.ReadFrame(frame.data(), nullptr, 4096, 64 * 100 + 4, 10);
  g_input = nullptr;
  return 0;
}
