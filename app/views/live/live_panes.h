// The main frame's side of a running live graph, in slots the main frame fills: the live frame
// attaches its source to the camera and histogram panes (null: no panes to attach), and its view reads
// the current magnification entry (null: none).
#pragma once

namespace zv::magn {
struct MagnEntry;
}

// graph null detaches both panes.
extern void (*g_AttachCameraToPanes)(void* graph, void* camera, int kind, bool fbs);
extern const zv::magn::MagnEntry* (*g_LiveMagnification)();
