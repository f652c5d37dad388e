/*
 * Calls into vidlink.dll pass through one lazy path: the first request loads the library, the
 * entry is looked up by name, and the wrapper forwards its arguments only when the entry was
 * found. Device enumeration also copies the library's list into the program's own strings before
 * handing the list back to the library that made it.
 */
#include "platform/vidlink/client/vidlink_client.h"

#include <cstdint>
#include <string>

#include "platform/vidlink/vidlink.h"

HMODULE VidlinkLibrary() {
  // The static keeps the first answer for the life of the process, null included, so a failed load
  // is not tried again.
  static HMODULE module = [] {
    // By full path beside the executable, never through the search path.
    WCHAR path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut off, and a cut path would name the wrong folder.
    if (n == 0 || n >= MAX_PATH) return static_cast<HMODULE>(nullptr);
    std::u16string folder(reinterpret_cast<const char16_t*>(path), n);
    folder.erase(folder.find_last_of(u'\\') + 1);
    const std::u16string file = folder + u"vidlink.dll";
    // With a full path this flag makes Windows look for the library's own dependencies in its
    // folder first.
    return LoadLibraryExW(reinterpret_cast<LPCWSTR>(file.c_str()), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }();
  return module;
}

// decltype only takes the entry's type from the declaration, so the program needs no import of the
// library to link.
void VidlinkMarkerInit(HKEY root, const WCHAR* company, const WCHAR* application) {
  if (auto init = VidlinkEntry<decltype(&::marker_init)>("marker_init")) init(root, company, application);
}

void VidlinkMarkerFini() {
  if (auto fini = VidlinkEntry<decltype(&::marker_fini)>("marker_fini")) fini();
}

void VidlinkFini() {
  if (auto fini = VidlinkEntry<decltype(&::vidlink_fini)>("vidlink_fini")) fini();
}

void VidlinkInit(HKEY root, const WCHAR* company, const WCHAR* application, const WCHAR* camera_sdk,
                 const WCHAR* net_camera_sdk, UINT graph_notify, UINT video_size, UINT graph_state, UINT dfc_progress,
                 UINT record_frame, int net_camera, int astro, HWND frame, UINT devices_changed) {
  if (auto init = VidlinkEntry<decltype(&::vidlink_init)>("vidlink_init"))
    init(root, company, application, camera_sdk, net_camera_sdk, graph_notify, video_size, graph_state, dfc_progress,
         record_frame, net_camera, astro, frame, devices_changed);
}

std::vector<VidlinkDevice> VidlinkEnumerateDevices(const WCHAR* pattern, int astronomy) {
  std::vector<VidlinkDevice> devices;
  auto enumerate = VidlinkEntry<decltype(&::vidlink_enum_device)>("vidlink_enum_device");
  auto release = VidlinkEntry<decltype(&::vidlink_free_dsvi)>("vidlink_free_dsvi");
  // Both entries are needed before anything is listed, since a list that could not be released
  // would leak.
  if (!enumerate || !release) return devices;
  VidlinkDeviceInfo* list = enumerate(pattern, astronomy);
  // The list has no count; the record with a null path ends it. A device without a name keeps an
  // empty one.
  for (const VidlinkDeviceInfo* d = list; d && d->path; ++d) {
    VidlinkDevice device;
    device.path = reinterpret_cast<const char16_t*>(d->path);
    if (d->name) device.name = reinterpret_cast<const char16_t*>(d->name);
    device.kind = d->kind;
    devices.push_back(std::move(device));
  }
  if (list) release(list);
  return devices;
}
