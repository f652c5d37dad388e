// Entry points and exports of brenorcam.ax.
#include "driver/filter/module.h"
#include "platform/strmbase/strmbase.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void* reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    // The module stays loaded for the life of the process: its C++ statics (the model table, the device
    // openers) are destroyed on unload and would not be built again by a later load.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(&DllMain), &self);
    zv::filter::InitializeModule();
  }
  return DllEntryPoint(module, reason, reserved);
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return StrmbaseDllGetClassObject(clsid, riid, ppv);
}

extern "C" HRESULT WINAPI DllCanUnloadNow() {
  return StrmbaseDllCanUnloadNow();
}

extern "C" HRESULT WINAPI DllRegisterServer() {
  return zv::filter::RegisterServer();
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
  return zv::filter::UnregisterServer();
}

extern "C" int WINAPI DshowEnumCamera() {
  return zv::filter::EnumCameraCount();
}

// The capture-graph library lists every camera by these names, each opened with DshowOpenCamera.
extern "C" BOOL WINAPI DshowCameraName(unsigned index, WCHAR* name) {
  return zv::filter::CameraDisplayName(index, reinterpret_cast<char16_t*>(name));
}

extern "C" IUnknown* WINAPI DshowOpenCamera(unsigned index) {
  return zv::filter::OpenCameraFilter(index);
}

extern "C" int WINAPI AscomST4Connect(int connect) {
  return zv::filter::St4Connect(connect);
}

extern "C" int WINAPI AscomST4PlusGuide(int direction, unsigned milliseconds) {
  return zv::filter::St4Guide(direction, milliseconds);
}

extern "C" int WINAPI AscomST4PlusGuideState() {
  return zv::filter::St4GuideState();
}
