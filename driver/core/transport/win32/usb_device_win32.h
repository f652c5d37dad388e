// The real back ends of the device I/O interface: the camera's kernel driver and WinUSB (bound at run
// time). Winelib code; no Win32 types in this header.
#pragma once

#include <memory>
#include <string>

#include "driver/core/transport/usb_device.h"

// Makes OpenUsbDevice open interface paths through WinUSB and instance ids through the kernel driver.
void RegisterWin32UsbDeviceOpeners();

// Loads WinUsb.dll once per process; true when every entry the transport uses was found.
bool BindWinUsb();

std::unique_ptr<UsbDevice> OpenKernelDriverDevice(const std::u16string& id, uint32_t* error);
// A kernel-driver device over an already opened handle (a Win32 HANDLE; tests pass an invalid one).
std::unique_ptr<UsbDevice> WrapKernelDriverHandle(void* handle);
std::unique_ptr<UsbDevice> OpenWinUsbDevice(const std::u16string& id, uint8_t bulkInPipe, uint32_t* error);
