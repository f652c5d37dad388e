// The main frame's side of a running live graph: the live frame attaches its source to the camera
// and histogram panes through this slot, which the main frame fills (null: no panes to attach).
#pragma once

// graph null detaches both panes.
extern void (*g_AttachCameraToPanes)(void* graph, void* camera, int kind, bool fbs);
