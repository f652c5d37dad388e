/*
 * Exercises the Win32 back ends with no camera attached. Ids without a device must fail to open
 * and leave an error, and a kernel-driver device wrapped around an invalid handle shows the waits
 * and the failure paths.
 */
#include "driver/core/transport/win32/usb_device_win32.h"

#define NOMINMAX
#include <windows.h>

#include "driver/core/transport/ezusb.h"
#include "tests/support/win_gtest.h"

// The ids used here must not belong to a device connected to the test machine.
TEST(Win32UsbDevice, MissingDevicesFailToOpen) {
  RegisterWin32UsbDeviceOpeners();
  uint32_t error = 0;
  EXPECT_EQ(nullptr, OpenUsbDevice(u"7-3723", &error));
  EXPECT_NE(0u, error);
  error = 0;
  EXPECT_EQ(nullptr, OpenUsbDevice(u"\\\\?\\usb#vid_0547&pid_4723#9&0&1", &error));
  EXPECT_NE(0u, error);
  EXPECT_EQ(nullptr, OpenUsbDevice(u"not-an-id", &error));

  CEzusbOmbrel transport(nullptr, u"7-3723");
  EXPECT_FALSE(transport.Open());
  EXPECT_FALSE(transport.SetRunState(0));
  EXPECT_EQ(BindWinUsb(), BindWinUsb());   // bound once; the answer does not change
}

TEST(Win32UsbDevice, WaitsOnReadEventsAndTheStopEvent) {
  std::unique_ptr<UsbDevice> device = WrapKernelDriverHandle(INVALID_HANDLE_VALUE);
  ASSERT_TRUE(device->PrepareReads(4));
  EXPECT_TRUE(device->IsKernelDriver());
  std::unique_ptr<UsbStopEvent> stop = device->CreateStopEvent();
  const int slots[2] = {0, 1};
  // No read was started, so neither slot's event is signalled and the wait runs its full 20 ms.
  EXPECT_EQ(kUsbWaitTimeout, device->WaitReads(slots, 2, false, stop.get(), 20));
  stop->Set();
  EXPECT_TRUE(stop->IsSet());
  EXPECT_EQ(kUsbWaitStop, device->WaitReads(slots, 2, false, stop.get(), 20));
  EXPECT_EQ(kUsbWaitTimeout, device->WaitReads(slots, 2, true, stop.get(), 20));   // wait-all ignores the stop
  // The event is manual-reset: it stayed set through both waits above and needs this call to
  // clear.
  stop->Reset();
  EXPECT_FALSE(stop->IsSet());

  uint8_t byte = 0;
  uint32_t got = 0, error = 0;
  EXPECT_FALSE(device->ControlRequest(VendorIn(23, 0, 0), &byte, 1, &got, &error));
  EXPECT_EQ(static_cast<uint32_t>(ERROR_INVALID_HANDLE), error);
  uint8_t buffer[64];
  uint32_t start = device->StartRead(0, buffer, sizeof buffer);
  // Any value but these two counts as a failed start; the exact error is left open.
  EXPECT_NE(kUsbErrorNone, start);
  EXPECT_NE(kUsbErrorIoPending, start);
  bool gone = false;
  EXPECT_FALSE(device->QueryDeviceGone(&gone));
  device->AbortPipe();
  device->ResetPipe();
}
