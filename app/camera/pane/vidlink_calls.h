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
