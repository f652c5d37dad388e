// LoadLibrary and GetProcAddress of the two SDK libraries into their slots.
#include "app/common/sdk/camera_sdk.h"

#include <cstdio>

#include "app/common/sdk/program_module.h"

namespace zv {

HMODULE g_hCameraSdk = nullptr;
HMODULE g_hNetCameraSdk = nullptr;
CameraSdkSlots g_CameraSdk;

namespace {

HMODULE LoadByName(const std::string& utf8) {
  // With length -1 the count includes the terminating zero: an empty name gives 1 and a failed
  // conversion 0, and neither is loaded.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  if (n <= 1) return nullptr;
  std::u16string wide(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, reinterpret_cast<LPWSTR>(wide.data()), n);
  // Drops the terminating zero the conversion wrote, which would otherwise count as part of the
  // name.
  wide.resize(static_cast<size_t>(n - 1));
  return LoadProgramModule(wide);
}

template <class Slot>
bool Bind(HMODULE module, const char* entry, Slot* slot, const std::string& dll, std::string* message) {
  *slot = reinterpret_cast<Slot>(reinterpret_cast<void*>(GetProcAddress(module, entry)));
  if (*slot != nullptr) return true;
  *message = MissingMessage(std::string(entry) + " in " + dll);
  return false;
}

}   // namespace

std::string MissingMessage(const std::string& name) {
  char text[600];
  std::snprintf(text, sizeof text, "%s is missing.", name.c_str());
  return text;
}

bool BindCameraSdks(const std::string& camera_dll, const std::string& net_camera_dll, std::string* message) {
  // Entries are gathered here and copied to g_CameraSdk only when both libraries are complete, so
  // a failure leaves the global slots as they were. The two module handles are set as soon as
  // their library loads and can therefore be set even when the result is false.
  CameraSdkSlots slots;
  HMODULE camera = LoadByName(camera_dll);
  if (camera == nullptr) {
    *message = MissingMessage(camera_dll);
    return false;
  }
  g_hCameraSdk = camera;
// Takes the exported name and the slot from the same table entry, so the two cannot drift apart;
// the first entry not found ends the binding.
#define ZV_BIND(name) \
  if (!Bind(camera, #name, &slots.name, camera_dll, message)) return false;
  ZV_CAMERA_SDK_ENTRIES(ZV_BIND)
#undef ZV_BIND

  HMODULE net = LoadByName(net_camera_dll);
  if (net == nullptr) {
    *message = MissingMessage(net_camera_dll);
    return false;
  }
  g_hNetCameraSdk = net;
#define ZV_BIND(name) \
  if (!Bind(net, #name, &slots.name, net_camera_dll, message)) return false;
  ZV_NET_CAMERA_SDK_ENTRIES(ZV_BIND)
#undef ZV_BIND

  g_CameraSdk = slots;
  message->clear();
  return true;
}

}   // namespace zv
