// The capture-graph library calls the sections make for DirectShow devices, in their least form until
// the library itself is linked: the graph handle is taken as the live source filter's IUnknown (what
// the library hands its sections through vidlink_get_interface); the fbs properties and the graph's
// own flip word, which only the library keeps, answer E_NOTIMPL / 0.
#pragma once

#include <unknwn.h>
#include <windows.h>

extern "C" {
// An interface of the source filter (the caller releases it), or null.
IUnknown* vidlink_get_interface(void* graph, const IID* iid);
// Numbered properties of fbs devices; a result of at least 0 is success; a failed get leaves value.
HRESULT vidlink_get_fbs(void* graph, int id, int* value);
HRESULT vidlink_put_fbs(void* graph, int id, int value);
// The graph's flip word (1 horizontal, 2 vertical) and its masked change.
int vidlink_get_flip(void* graph);
HRESULT vidlink_put_flip(void* graph, int bits, int mask);
}
