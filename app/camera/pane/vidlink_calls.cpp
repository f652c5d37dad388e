// The sections' calls into vidlink.dll. These have C++ names, so they never stand in for the
// library's own exports.
#include "app/camera/pane/vidlink_calls.h"

#include "platform/vidlink/client/vidlink_client.h"

IUnknown* vidlink_get_interface(void* graph, const IID* iid) {
  if (!graph || !iid) return nullptr;
  auto get = VidlinkEntry<void*(WINAPI*)(void*, const IID*)>("vidlink_get_interface");
  return get ? static_cast<IUnknown*>(get(graph, iid)) : nullptr;
}

HRESULT vidlink_get_fbs(void* graph, int id, int* value) {
  if (!graph || !value) return E_POINTER;
  auto get = VidlinkEntry<int(WINAPI*)(void*, int, int*)>("vidlink_get_fbs");
  return get ? static_cast<HRESULT>(get(graph, id, value)) : E_NOTIMPL;
}

HRESULT vidlink_put_fbs(void* graph, int id, int value) {
  if (!graph) return E_POINTER;
  auto put = VidlinkEntry<int(WINAPI*)(void*, int, int)>("vidlink_put_fbs");
  return put ? static_cast<HRESULT>(put(graph, id, value)) : E_NOTIMPL;
}

int vidlink_get_flip(void* graph) {
  if (!graph) return 0;
  auto get = VidlinkEntry<int(WINAPI*)(void*)>("vidlink_get_flip");
  return get ? get(graph) : 0;
}

HRESULT vidlink_put_flip(void* graph, int bits, int mask) {
  if (!graph) return E_POINTER;
  auto put = VidlinkEntry<int(WINAPI*)(void*, int, int)>("vidlink_put_flip");
  if (!put) return E_NOTIMPL;
  return put(graph, bits, mask) ? S_OK : E_FAIL;
}
