// The capture-graph library calls the sections make, through vidlink.dll loaded from the program's
// folder (platform/vidlink/client). The graph is the library's handle of the live window's graph
// (null: none). Without the library every call fails: no interface, no fbs value, flip word 0.
#pragma once

#include <unknwn.h>
#include <windows.h>

// An interface of the graph's source filter (the caller releases it), or null.
IUnknown* vidlink_get_interface(void* graph, const IID* iid);
// Numbered properties of fbs devices; a result of at least 0 is success; a failed get leaves value.
HRESULT vidlink_get_fbs(void* graph, int id, int* value);
HRESULT vidlink_put_fbs(void* graph, int id, int value);
// The graph's flip word (1 horizontal, 2 vertical) and its masked change.
int vidlink_get_flip(void* graph);
HRESULT vidlink_put_flip(void* graph, int bits, int mask);
// Sizes: the graph's capability lists (a count and 80-byte records, width at byte 4, height at
// byte 8; freed with vidlink_free_capability), its current sizes (nonzero when known) and still pin.
int vidlink_get_capability(void* graph, void** list);
int vidlink_get_stillimage_capability(void* graph, void** list);
void vidlink_free_capability(void* list);
int vidlink_video_size(void* graph, int* width, int* height);
int vidlink_stillimage_size(void* graph, int* width, int* height);
int vidlink_has_stillimage(void* graph);
// 0 RGB, 1 raw frames.
int vidlink_put_Capture(void* graph, int format);
// Dark-field correction kept by the library; results below 0 are failures.
int vidlink_has_dfc(void* graph);
int vidlink_is_dfc(void* graph);
int vidlink_dfc_enable(void* graph, int on);
int vidlink_dfc_capture(void* graph, int count);
int vidlink_dfc_import(void* graph, const WCHAR* path);
int vidlink_dfc_export(void* graph, const WCHAR* path);
int vidlink_dfc_reset(void* graph, int width, int height);
// Image switches of a DirectShow source's graph: negative (0 or 1) and grey (1) or colour (0).
int vidlink_get_negative(void* graph);
int vidlink_put_negative(void* graph, int on);
int vidlink_get_chrome(void* graph);
int vidlink_put_chrome(void* graph, int mono);
// The library's frame-rate limit (0 none, up to 63) and its baseline in percent (10 to 200).
void vidlink_get_framerate(int* limit, int* baseline);
void vidlink_set_framerate(int limit, int baseline);
// The grey-level measurement of a region (left, top, right, bottom in video pixels): its average,
// times ten, goes to window as message; an empty region and a null window end it.
int vidlink_set_greycalibration(void* graph, const RECT& region, HWND window, UINT message);
