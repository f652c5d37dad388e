// Network cameras as a graph's source (kind 2): the network-camera SDK opens the camera by its
// identifier and pushes decoded frames from a thread of its own, which the graph takes like frames of
// its grabbers. Pausing keeps the newest frame.
#include "platform/vidlink/graph.h"

namespace {

using OpenFn = void*(WINAPI*)(const WCHAR*);
using StartFn = HRESULT(WINAPI*)(void*, void(CALLBACK*)(const void*, const BITMAPINFOHEADER*, void*), void*, void*);
using StopFn = HRESULT(WINAPI*)(void*);

// The SDK from the program's own folder (never the search path), like the application binds it.
HMODULE LoadNetworkSdk() {
  const std::u16string name = vidlink::Setup().network_sdk;
  if (name.empty()) return nullptr;
  if (name.find(u'\\') != std::u16string::npos || name.find(u':') != std::u16string::npos)
    return LoadLibraryW(reinterpret_cast<const WCHAR*>(name.c_str()));
  WCHAR path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  std::u16string full(reinterpret_cast<const char16_t*>(path));
  full.erase(full.find_last_of(u'\\') + 1);
  full += name;
  return LoadLibraryW(reinterpret_cast<const WCHAR*>(full.c_str()));
}

void CALLBACK NetFrame(const void* rows, const BITMAPINFOHEADER* header, void* ctx) {
  auto* g = static_cast<VidlinkGraph*>(ctx);
  if (rows == nullptr || header == nullptr || header->biBitCount != 24 || header->biWidth <= 0 ||
      header->biHeight <= 0 || InterlockedCompareExchange(&g->net_state, 0, 0) != 1)
    return;
  const size_t stride = (static_cast<size_t>(header->biWidth) * 3 + 3) & ~size_t{3};
  g->Deliver(static_cast<const uint8_t*>(rows), stride * static_cast<size_t>(header->biHeight), header->biWidth,
             header->biHeight, false);
}

}   // namespace

HRESULT VidlinkGraph::OpenNetCamera() {
  net_sdk = LoadNetworkSdk();
  auto open = net_sdk ? reinterpret_cast<OpenFn>(GetProcAddress(net_sdk, "Zoltnam_Open")) : nullptr;
  if (open == nullptr) return VFW_E_NOT_FOUND;
  net_camera = open(reinterpret_cast<const WCHAR*>(source_id.c_str()));
  if (net_camera == nullptr) return VFW_E_NOT_FOUND;
  net_state = 3;
  return S_OK;
}

HRESULT VidlinkGraph::StartNetCamera() {
  auto start = reinterpret_cast<StartFn>(GetProcAddress(net_sdk, "Zoltnam_StartPushMode"));
  if (net_camera == nullptr || start == nullptr) return E_UNEXPECTED;
  InterlockedExchange(&net_state, 1);
  rate_tick = GetTickCount();
  const HRESULT hr = start(net_camera, NetFrame, nullptr, this);
  if (FAILED(hr)) InterlockedExchange(&net_state, 3);
  return hr;
}

void VidlinkGraph::StopNetCamera() {
  if (net_camera != nullptr) {
    InterlockedExchange(&net_state, 3);
    // Ends the camera's session: no frame arrives after it returns.
    if (auto stop = reinterpret_cast<StopFn>(GetProcAddress(net_sdk, "Zoltnam_Stop"))) stop(net_camera);
    net_camera = nullptr;
  }
  if (net_sdk != nullptr) FreeLibrary(net_sdk);
  net_sdk = nullptr;
}
