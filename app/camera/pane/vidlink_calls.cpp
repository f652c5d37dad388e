// The sections' calls into vidlink.dll. These have C++ names, so they never stand in for the
// library's own exports.
#include "app/camera/pane/vidlink_calls.h"

#include "platform/vidlink/client/vidlink_client.h"

// The library's untyped result is taken as an IUnknown pointer without a check of its own. A null
// graph, a null iid and a missing entry all give null, so the caller has one test to make.
IUnknown* vidlink_get_interface(void* graph, const IID* iid) {
  if (!graph || !iid) return nullptr;
  auto get = VidlinkEntry<void*(WINAPI*)(void*, const IID*)>("vidlink_get_interface");
  return get ? static_cast<IUnknown*>(get(graph, iid)) : nullptr;
}

// When the graph, the pointer or the entry is missing, value is not touched, so a caller can
// preload it with a fallback, as the fbs white-balance section does with its mode.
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

// The library answers nonzero for success here, so the result is translated to an HRESULT; the fbs
// calls pass theirs through unchanged. Only the flips named in mask change: bits 1 with mask 3
// sets horizontal and clears vertical.
HRESULT vidlink_put_flip(void* graph, int bits, int mask) {
  if (!graph) return E_POINTER;
  auto put = VidlinkEntry<int(WINAPI*)(void*, int, int)>("vidlink_put_flip");
  if (!put) return E_NOTIMPL;
  return put(graph, bits, mask) ? S_OK : E_FAIL;
}

namespace {
// A graph entry of the library taking the graph and further arguments; fallback without either.
template <class R, class... A>
R CallGraph(const char* name, R fallback, void* graph, A... args) {
  if (!graph) return fallback;
  // The signature of the call is built from the deduced argument types, and its return type from
  // fallback. Each wrapper must therefore pass arguments of exactly the types the export takes,
  // because the compiler cannot notice a mismatch.
  auto fn = VidlinkEntry<R(WINAPI*)(void*, A...)>(name);
  return fn ? fn(graph, args...) : fallback;
}
}   // namespace

// The list is cleared before anything can fail, so after a failure the caller holds null, which
// vidlink_free_capability accepts.
int vidlink_get_capability(void* graph, void** list) {
  if (list) *list = nullptr;
  return list ? CallGraph("vidlink_get_capability", 0, graph, list) : 0;
}

int vidlink_get_stillimage_capability(void* graph, void** list) {
  if (list) *list = nullptr;
  return list ? CallGraph("vidlink_get_stillimage_capability", 0, graph, list) : 0;
}

void vidlink_free_capability(void* list) {
  if (!list) return;
  if (auto fn = VidlinkEntry<void(WINAPI*)(void*)>("vidlink_free_capability")) fn(list);
}

int vidlink_video_size(void* graph, int* width, int* height) {
  return width && height ? CallGraph("vidlink_video_size", 0, graph, width, height) : 0;
}

int vidlink_stillimage_size(void* graph, int* width, int* height) {
  return width && height ? CallGraph("vidlink_stillimage_size", 0, graph, width, height) : 0;
}

int vidlink_has_stillimage(void* graph) {
  return CallGraph("vidlink_has_stillimage", 0, graph);
}

// The fallback is -1 here and in the dfc actions, while the queries fall back to 0, so an action
// that never reached the library does not look like a zero result.
int vidlink_put_Capture(void* graph, int format) {
  return CallGraph("vidlink_put_Capture", -1, graph, format);
}

int vidlink_has_dfc(void* graph) {
  return CallGraph("vidlink_has_dfc", 0, graph);
}

int vidlink_is_dfc(void* graph) {
  return CallGraph("vidlink_is_dfc", 0, graph);
}

int vidlink_dfc_enable(void* graph, int on) {
  return CallGraph("vidlink_dfc_enable", -1, graph, on);
}

int vidlink_dfc_capture(void* graph, int count) {
  return CallGraph("vidlink_dfc_capture", -1, graph, count);
}

int vidlink_dfc_import(void* graph, const WCHAR* path) {
  return path ? CallGraph("vidlink_dfc_import", -1, graph, path) : -1;
}

int vidlink_dfc_export(void* graph, const WCHAR* path) {
  return path ? CallGraph("vidlink_dfc_export", -1, graph, path) : -1;
}

int vidlink_dfc_reset(void* graph, int width, int height) {
  return CallGraph("vidlink_dfc_reset", -1, graph, width, height);
}

int vidlink_get_negative(void* graph) {
  return CallGraph("vidlink_get_negative", 0, graph);
}

int vidlink_put_negative(void* graph, int on) {
  return CallGraph("vidlink_put_negative", 0, graph, on);
}

int vidlink_get_chrome(void* graph) {
  return CallGraph("vidlink_get_chrome", 0, graph);
}

int vidlink_put_chrome(void* graph, int mono) {
  return CallGraph("vidlink_put_chrome", 0, graph, mono);
}

// Without the library the answer is 0 and 100, meaning no limit and an unchanged baseline. The
// locals let a caller pass null for a value it does not want while the library still gets two
// valid pointers.
void vidlink_get_framerate(int* limit, int* baseline) {
  int l = 0, b = 100;
  if (auto get = VidlinkEntry<void(WINAPI*)(int*, int*)>("vidlink_get_framerate")) get(&l, &b);
  if (limit) *limit = l;
  if (baseline) *baseline = b;
}

void vidlink_set_framerate(int limit, int baseline) {
  if (auto set = VidlinkEntry<void(WINAPI*)(int, int)>("vidlink_set_framerate")) set(limit, baseline);
}

int vidlink_set_greycalibration(void* graph, const RECT& region, HWND window, UINT message) {
  // the library takes the region as four floats
  const float box[4] = {static_cast<float>(region.left), static_cast<float>(region.top),
                        static_cast<float>(region.right), static_cast<float>(region.bottom)};
  // The box is a local array, so its address is valid only while this call runs.
  return CallGraph("vidlink_set_greycalibration", 0, graph, static_cast<const void*>(box), window, message);
}
