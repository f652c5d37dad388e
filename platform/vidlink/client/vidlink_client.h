// The application's side of vidlink.dll: the library loaded from the program's own folder on first
// use and its entries looked up by name, with the start-up and shut-down entries the application
// calls. Without the library these do nothing (Win32).
#pragma once

#include <windows.h>

// The loaded library, or null when the program's folder holds none.
HMODULE VidlinkLibrary();
// An entry of the library cast to its type, or null.
template <class Fn>
Fn VidlinkEntry(const char* name) {
  HMODULE module = VidlinkLibrary();
  return module != nullptr ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// The overlay records' registry place (Software\<company>\<application>\vidlink below root).
void marker_init(HKEY root, const WCHAR* company, const WCHAR* application);
void marker_fini();
void vidlink_fini();
