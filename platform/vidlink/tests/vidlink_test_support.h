// The suite set-up the capture library's window tests share: COM on the test thread, the simulated
// reference camera alone, vidlink.dll and the build tree's camera driver registered as the video-input
// device the graphs open, and all of it undone at the suite's end.
#pragma once

#include "tests/support/win_gtest.h"

// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <stdlib.h>

#include "tests/win_paths.h"

namespace zv::vidlink_test {

// COM for the thread, one simulated reference camera, and vidlink.dll loaded into *library.
inline void BeginSuite(HMODULE* library) {
  unsetenv("ZV_SIMULATED_CAMERAS");
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  *library = LoadBuiltModule(u"vidlink.dll");
  ASSERT_NE(*library, nullptr);
}

// The camera driver loaded into *camera and registered.
inline void RegisterCamera(HMODULE* camera) {
  *camera = LoadBuiltModule(u"brenorcam.ax");
  ASSERT_NE(*camera, nullptr);
  auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(*camera, "DllRegisterServer"));
  ASSERT_EQ(reg(), S_OK);
}

// The driver unregistered (when it was loaded) and COM ended.
inline void EndSuite(HMODULE camera) {
  if (camera) {
    auto unreg = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(camera, "DllUnregisterServer"));
    unreg();
  }
  CoUninitialize();
}

}   // namespace zv::vidlink_test
