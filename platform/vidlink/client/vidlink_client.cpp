#include "platform/vidlink/client/vidlink_client.h"

#include <string>

HMODULE VidlinkLibrary() {
  static HMODULE module = [] {
    // By full path beside the executable, never through the search path.
    WCHAR path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return static_cast<HMODULE>(nullptr);
    std::u16string folder(reinterpret_cast<const char16_t*>(path), n);
    folder.erase(folder.find_last_of(u'\\') + 1);
    const std::u16string file = folder + u"vidlink.dll";
    return LoadLibraryExW(reinterpret_cast<LPCWSTR>(file.c_str()), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }();
  return module;
}

void marker_init(HKEY root, const WCHAR* company, const WCHAR* application) {
  if (auto init = VidlinkEntry<void(WINAPI*)(HKEY, const WCHAR*, const WCHAR*)>("marker_init"))
    init(root, company, application);
}

void marker_fini() {
  if (auto fini = VidlinkEntry<void(WINAPI*)()>("marker_fini")) fini();
}

void vidlink_fini() {
  if (auto fini = VidlinkEntry<void(WINAPI*)()>("vidlink_fini")) fini();
}
