// The main frame's side of a running live graph, in slots the main frame fills: the live frame
// attaches its source to the camera and histogram panes (null: no panes to attach) and tells the camera
// pane its capture state, and its view reads the current magnification entry (null: none).
#pragma once

struct ZoltcamImplBase;
namespace zv::magn {
struct MagnEntry;
}

// graph null detaches both panes.
extern void (*g_AttachCameraToPanes)(void* graph, void* camera, int kind, bool fbs);
extern const zv::magn::MagnEntry* (*g_LiveMagnification)();
// Sets (set nonzero) or clears bits of the camera pane's capture state (null: no pane).
extern void (*g_SetCameraPaneState)(bool set, unsigned bits);
// The product configuration's switches of a DirectShow device by its path: trigger, still-match and
// fbs; false (all three false) when the configuration names no such device or the slot is empty.
extern bool (*g_LookupWdmDeviceFlags)(const WCHAR* path, bool* trigger, bool* still_match, bool* fbs);

// The camera object behind a running graph on the maker's USB camera, whose depth-histogram feed the
// histogram pane takes (null for other sources or without a graph).
ZoltcamImplBase* LiveHistogramCamera(void* graph);
