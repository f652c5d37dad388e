// Least forms of the capture-graph library calls (vidlink_calls.h); replaced when the library lands.
#include "app/camera/pane/vidlink_calls.h"

namespace {
int g_flip = 0;   // the flip word a graph would keep
}

extern "C" IUnknown* vidlink_get_interface(void* graph, const IID* iid) {
  if (!graph || !iid) return nullptr;
  void* out = nullptr;
  return SUCCEEDED(static_cast<IUnknown*>(graph)->QueryInterface(*iid, &out)) ? static_cast<IUnknown*>(out) : nullptr;
}

extern "C" HRESULT vidlink_get_fbs(void* graph, int, int*) {
  return graph ? E_NOTIMPL : E_POINTER;
}
extern "C" HRESULT vidlink_put_fbs(void* graph, int, int) {
  return graph ? E_NOTIMPL : E_POINTER;
}

extern "C" int vidlink_get_flip(void* graph) {
  return graph ? g_flip : 0;
}

extern "C" HRESULT vidlink_put_flip(void* graph, int bits, int mask) {
  if (!graph) return E_POINTER;
  g_flip = (g_flip & ~mask) | (bits & mask);
  return S_OK;
}
