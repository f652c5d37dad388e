// The application's side of vidlink.dll: the library loaded from the program's own folder on first
// use and its entries looked up by name, with the start-up and shut-down calls the application
// makes. The entries are declared once, in vidlink.h, with their calling convention; the calls here
// forward to them under names of their own, so that a unit may include both headers. Without the
// library these do nothing (Win32).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The loaded library, or null when the program's folder holds none.
HMODULE VidlinkLibrary();
// An entry of the library cast to its type, or null.
template <class Fn>
Fn VidlinkEntry(const char* name) {
  HMODULE module = VidlinkLibrary();
  return module != nullptr ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// The library's set-up (once, by the main frame): where its settings live, its SDK names, the messages
// it posts and the window that hears of device changes.
void VidlinkInit(HKEY root, const WCHAR* company, const WCHAR* application, const WCHAR* camera_sdk,
                 const WCHAR* net_camera_sdk, UINT graph_notify, UINT video_size, UINT graph_state, UINT dfc_progress,
                 UINT record_frame, int net_camera, int astro, HWND frame, UINT devices_changed);

// One video-input device of the library's list.
struct VidlinkDevice {
  std::u16string path;
  std::u16string name;
  int kind = 0;   // 1 own camera, 3 DirectShow device, ...
};
// The library's device list (vidlink_enum_device) with the device-path pattern or null; empty
// without the library.
std::vector<VidlinkDevice> VidlinkEnumerateDevices(const WCHAR* pattern, int astronomy);

// The overlay records' registry place (Software\<company>\<application>\vidlink below root), through
// marker_init.
void VidlinkMarkerInit(HKEY root, const WCHAR* company, const WCHAR* application);
void VidlinkMarkerFini();   // marker_fini
void VidlinkFini();         // vidlink_fini
