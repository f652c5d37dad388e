// What the library holds for all graphs: the set-up of vidlink_init, the overlay records and the
// frame-rate values. Guarded by one lock: graphs read copies on their streaming threads.
#pragma once

#include <windows.h>

#include <strmif.h>

#include <string>

#include "platform/vidlink/overlay/overlay.h"

namespace vidlink {

struct LibrarySetup {
  HKEY root = HKEY_CURRENT_USER;
  std::u16string company, application;
  UINT msg_graph_notify = 0, msg_video_size = 0, msg_graph_state = 0, msg_dfc_progress = 0, msg_record_frame = 0;
  int network_cameras = 0;
  int astronomy = 0;
  HWND frame = nullptr;
  UINT msg_devices_changed = 0;
  std::u16string record_folder;
  int rate_limit = 0, rate_baseline = 100;
  std::u16string network_sdk;   // the network-camera SDK's file name (network cameras' graphs)
};

struct MarkerSettings {
  MarkerTxt txt;
  MarkerGeo geo;
  int capture_after = 0;
};

LibrarySetup Setup();
void SetSetup(const LibrarySetup& setup);
MarkerSettings Markers();

// The library's registry key path below the root: Software\<company>\<application>\vidlink.
std::u16string KeyPath(const std::u16string& company, const std::u16string& application);

// Device monikers by identifier, kept from the last listing or opening: binding a kept moniker needs
// no new enumeration or name parsing (each of which leaves handles open in Wine). The cache holds a
// reference; Cached returns one for the caller.
IMoniker* CachedMoniker(const std::u16string& id);
void CacheMoniker(const std::u16string& id, IMoniker* moniker);
void ClearMonikers();

// The filter of a listed own camera ("<device path of the own cameras' filter>|<index>", as the device
// list gives it), referenced for the caller; *own tells whether the id is of that form at all.
IBaseFilter* OpenOwnCamera(const std::u16string& id, bool* own);

// UTF-8 from UTF-16 (for files and the overlay texts), and the Unix path of a Windows path.
std::string Utf8(const WCHAR* text);
std::string UnixPath(const WCHAR* path);

}   // namespace vidlink
