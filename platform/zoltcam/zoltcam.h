// The camera SDK zoltcam.dll. Its camera handle is a camera object of the driver (or any object with
// the same slot layout), reached through the capture-graph library; the entries call its slots.
#pragma once

#include <windows.h>

#include "shared/camera_interfaces.h"

extern "C" {
HRESULT WINAPI Zoltcam_get_ExpoTime(IZoltcam* camera, unsigned* microseconds);
HRESULT WINAPI Zoltcam_put_Negative(IZoltcam* camera, int on);
HRESULT WINAPI Zoltcam_get_Negative(IZoltcam* camera, int* on);
// Options: 6 high bit depth, 11 trigger mode (0 video, 1 software, 2 external), 18 demosaic method 0..3.
HRESULT WINAPI Zoltcam_get_Option(IZoltcam* camera, unsigned option, int* value);
HRESULT WINAPI Zoltcam_put_Option(IZoltcam* camera, unsigned option, int value);
// Demosaics a raw frame (1 or 2 bytes a sample, rows bottom first; "GRBG", "BGGR", "RGGB", "GBRG", or
// "YYYY" for grey) into 24-bit rows padded to 4 bytes, with the demosaic method chosen by option 18
// of the last camera it was set on (bilinear by default).
HRESULT WINAPI Zoltcam_deBayer(DWORD fourcc, int width, int height, const void* raw, void* rgb, BYTE bits);
// Software trigger: 1 one frame, n frames, 0xFFFF continuous, 0 stop.
HRESULT WINAPI Zoltcam_Trigger(IZoltcam* camera, unsigned short count);
// The SDK's debug trace, written with OutputDebugString.
HRESULT WINAPI Zoltcam_put_Dbgview(int on);
HRESULT WINAPI Zoltcam_get_Dbgview(int* on);
}
