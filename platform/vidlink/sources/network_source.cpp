// Network cameras as a graph's source: the network-camera SDK opens the camera by its
// identifier and pushes decoded frames from a thread of its own, which the graph takes like frames of
// its grabbers. Pausing keeps the newest frame.
#include "platform/vidlink/graph.h"
#include "platform/vidlink/sources/graph_source.h"

namespace vidlink {

namespace {

using OpenFn = void*(WINAPI*)(const WCHAR*);
using StartFn = HRESULT(WINAPI*)(void*, void(CALLBACK*)(const void*, const BITMAPINFOHEADER*, void*), void*, void*);
using StopFn = HRESULT(WINAPI*)(void*);

// The SDK from the program's own folder (never the search path), like the application binds it.
HMODULE LoadNetworkSdk() {
  const std::u16string name = Setup().network_sdk;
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

class NetworkCameraSource : public GraphSource {
 public:
  explicit NetworkCameraSource(VidlinkGraph& graph) : graph_(graph) {}
  ~NetworkCameraSource() override { NetworkCameraSource::Close(); }

  HRESULT Open() override {
    sdk_ = LoadNetworkSdk();
    auto open = sdk_ ? reinterpret_cast<OpenFn>(GetProcAddress(sdk_, "Zoltnam_Open")) : nullptr;
    if (open == nullptr) return VFW_E_NOT_FOUND;
    camera_ = open(reinterpret_cast<const WCHAR*>(graph_.source_id.c_str()));
    if (camera_ == nullptr) return VFW_E_NOT_FOUND;
    state_ = 3;
    return S_OK;
  }
  HRESULT Start(bool) override {
    auto start = reinterpret_cast<StartFn>(GetProcAddress(sdk_, "Zoltnam_StartPushMode"));
    if (camera_ == nullptr || start == nullptr) return E_UNEXPECTED;
    InterlockedExchange(&state_, 1);
    graph_.rate_tick = GetTickCount();
    const HRESULT hr = start(camera_, Frame, nullptr, this);
    if (FAILED(hr)) InterlockedExchange(&state_, 3);
    return hr;
  }
  void Close() override {
    if (camera_ != nullptr) {
      InterlockedExchange(&state_, 3);
      // Ends the camera's session: no frame arrives after it returns.
      if (auto stop = reinterpret_cast<StopFn>(GetProcAddress(sdk_, "Zoltnam_Stop"))) stop(camera_);
      camera_ = nullptr;
    }
    if (sdk_ != nullptr) FreeLibrary(sdk_);
    sdk_ = nullptr;
  }
  int State() override { return camera_ ? state_ : 0; }
  HRESULT SetState(int state) override {
    if (camera_ == nullptr) return E_UNEXPECTED;
    if (state != 1) graph_.StopRecording();
    InterlockedExchange(&state_, state == 1 ? 1 : state == 2 ? 2 : 3);
    return S_OK;
  }
  bool Connected() const override { return camera_ != nullptr; }
  // The SDK's camera handle without an IID; the camera has no COM interfaces.
  void* Interface(const IID* iid) const override { return iid == nullptr ? camera_ : nullptr; }

 private:
  // The camera's thread: frames pass while running; a paused camera keeps the newest one shown.
  static void CALLBACK Frame(const void* rows, const BITMAPINFOHEADER* header, void* ctx) {
    auto* self = static_cast<NetworkCameraSource*>(ctx);
    if (rows == nullptr || header == nullptr || header->biBitCount != 24 || header->biWidth <= 0 ||
        header->biHeight <= 0 || InterlockedCompareExchange(&self->state_, 0, 0) != 1)
      return;
    const size_t stride = (static_cast<size_t>(header->biWidth) * 3 + 3) & ~size_t{3};
    self->graph_.Deliver(static_cast<const uint8_t*>(rows), stride * static_cast<size_t>(header->biHeight),
                         header->biWidth, header->biHeight, false);
  }

  VidlinkGraph& graph_;
  HMODULE sdk_ = nullptr;
  void* camera_ = nullptr;
  volatile LONG state_ = 0;   // 1 running, 2 paused, 3 stopped
};

}   // namespace

std::unique_ptr<GraphSource> MakeNetworkCameraSource(VidlinkGraph& graph) {
  return std::make_unique<NetworkCameraSource>(graph);
}

}   // namespace vidlink
