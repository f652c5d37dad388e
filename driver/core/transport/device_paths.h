// Device paths of the two real back ends, from the transport's device id: a device interface path
// ("\\?\usb#vid_....&pid_....#...") opens through WinUSB, an instance id ("<n>-<pid>") through the
// camera's kernel driver.
#pragma once

#include <cstdint>
#include <string>

// "\\.\zoltcam-<id>" when the id is "<decimal>-<4 hex digits>", else empty.
std::u16string KernelDevicePath(const std::u16string& id, uint16_t* productId = nullptr);
// "<id>#{05476310-0000-0000-0000-000000000000}" when the id names a USB vendor and product, else empty.
std::u16string WinUsbDevicePath(const std::u16string& id, uint16_t* vendorId = nullptr, uint16_t* productId = nullptr);

// Kernel-driver control codes.
enum : uint32_t {
  kIoctlVendorRequest = 0x222059,
  kIoctlResetPipe = 0x222035,
  kIoctlAbortPipe = 0x22203D,
  kIoctlDeviceState = 0x2220AC,
};
