/*
 * Drives SystemUsbDevice with a fake system whose counts, success flag and state byte are plain
 * fields set by the tests. The fake leaves the control and read buffers alone, so it can claim any
 * byte count; the tests then look at what the base class passes on.
 */
#include "driver/core/transport/system_usb_device.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A system that reports what the test sets, whatever was asked.
class ReportingSystem : public SystemUsbDevice {
 public:
  uint32_t moved = 0, state_returned = 1;
  uint8_t state = 0;
  bool ok = true;

  bool IsKernelDriver() const override { return true; }
  bool PrepareReads(int slots) override { return slots_ = slots, true; }
  void ReleaseReads() override { slots_ = 0; }
  std::unique_ptr<UsbStopEvent> CreateStopEvent() override { return nullptr; }
  int WaitReads(const int*, int, bool, UsbStopEvent*, uint32_t) override { return 0; }
  void ResetPipe() override {}
  void AbortPipe() override {}

 protected:
  int PreparedSlots() const override { return slots_; }
  bool SystemControl(const EzusbVendorRequest&, void*, uint32_t, uint32_t* m, uint32_t* error) override {
    *m = moved;
    // Leaves the error at zero on failure, so a nonzero code seen by the caller must come from the
    // base class.
    if (!ok) *error = 0;
    return ok;
  }
  uint32_t SystemStartRead(int, void*, uint32_t) override { return kUsbErrorIoPending; }
  uint32_t SystemReadResult(int, uint32_t* m) override { return *m = moved, kUsbErrorNone; }
  bool SystemDeviceState(uint8_t* out, uint32_t, uint32_t* returned) override {
    // The byte is written even when state_returned is 0, so a refusal has to rest on the count
    // alone.
    out[0] = state;
    *returned = state_returned;
    return true;
  }

 private:
  int slots_ = 0;
};

TEST(SystemUsbDevice, ReportedCountsNeverExceedTheBuffer) {
  ReportingSystem device;
  uint8_t buffer[16];
  uint32_t returned = 0, error = 0;
  device.moved = 0xFFFFFFFFu;   // a driver that reports more than it could have written
  ASSERT_TRUE(device.ControlRequest(VendorIn(32, 0, 0), buffer, 16, &returned, &error));
  EXPECT_EQ(returned, 16u);
  device.moved = 3;
  ASSERT_TRUE(device.ControlRequest(VendorIn(32, 0, 0), buffer, 16, &returned, &error));
  EXPECT_EQ(returned, 3u);
  device.ok = false;   // a failure without an error value still reads as one
  EXPECT_FALSE(device.ControlRequest(VendorIn(32, 0, 0), buffer, 16, &returned, &error));
  EXPECT_EQ(error, kUsbErrorGenFailure);

  // Makes slots 0 and 1 valid; before this call PreparedSlots is 0 and any slot is refused.
  ASSERT_TRUE(device.PrepareReads(2));
  device.moved = 70000;
  EXPECT_EQ(device.StartRead(1, buffer, 8), kUsbErrorIoPending);
  uint32_t bytes = 0;
  EXPECT_EQ(device.ReadResult(1, &bytes), kUsbErrorNone);
  // The cap is the 8 bytes asked for in StartRead, not the 16 the buffer holds or the 70000
  // reported.
  EXPECT_EQ(bytes, 8u);
  // Slot 2 is below kMaxSlots, yet it is refused because only two slots were prepared.
  EXPECT_EQ(device.StartRead(2, buffer, 8), kUsbErrorInvalidParameter);   // beyond the prepared slots
  EXPECT_EQ(device.ReadResult(-1, &bytes), kUsbErrorInvalidParameter);
}

TEST(SystemUsbDevice, TheDeviceStateNeedsItsByte) {
  ReportingSystem device;
  bool gone = false;
  device.state = 1;
  ASSERT_TRUE(device.QueryDeviceGone(&gone));
  EXPECT_TRUE(gone);
  device.state_returned = 0;   // the driver wrote nothing: no answer, rather than "still there"
  EXPECT_FALSE(device.QueryDeviceGone(&gone));
}

}   // namespace
