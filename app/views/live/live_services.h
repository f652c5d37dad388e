// What the live windows take from the application around them: the camera pane's capture choices
// and state, the main frame's record of its current live frame, the panes a running source attaches
// to, the current magnification entry and the product configuration's switches of a DirectShow
// device. The application fills it when it is constructed (app/shell/startup/module_services.h) and
// hands it to every live and playback frame it makes, in the frame's constructor
// (app/views/frame/window_services.h); a slot left null means that part is missing (no camera pane,
// no main frame). Tests hand their frames their own.
#pragma once

#include <windows.h>

class CMDIChildWnd;
namespace zv::magn {
struct MagnEntry;
}

namespace zv::live {

struct LiveServices {
  // The camera pane as the live window asks it (null: no pane): the capture mode (1 = raw file,
  // else a new image window), whether a still size other than the preview's is chosen, the pane's
  // device kind, and its capture-state bits (1 recording, 4 still pending, 8 time-lapse).
  int (*captureMode)() = nullptr;
  BOOL (*wantsStillCapture)() = nullptr;
  int (*paneDeviceKind)() = nullptr;
  void (*setCaptureState)(BOOL set, UINT bits) = nullptr;
  // The camera pane's dark-field reset after a region of interest was applied or cleared.
  void (*resetDarkField)() = nullptr;
  // Records (current) or forgets a frame as the main frame's current live frame.
  void (*setCurrentLiveFrame)(CMDIChildWnd* frame, bool current) = nullptr;
  // The running source goes to the camera and histogram panes; graph null detaches both.
  void (*attachCameraToPanes)(void* graph, void* camera, int kind, bool fbs) = nullptr;
  // The magnification entry the view's pane shows (null: none).
  const zv::magn::MagnEntry* (*liveMagnification)() = nullptr;
  // Sets (set nonzero) or clears bits of the camera pane's state (the device dialog, broadcasting).
  void (*setCameraPaneState)(bool set, unsigned bits) = nullptr;
  // The product configuration's switches of a DirectShow device by its path: trigger, still-match
  // and fbs; false (all three false) when the configuration names no such device.
  bool (*lookupWdmDeviceFlags)(const WCHAR* path, bool* trigger, bool* still_match, bool* fbs) = nullptr;
};
}   // namespace zv::live

// Whether live and playback frames can run a capture graph: true once vidlink.dll is beside the
// program; otherwise the main frame opens no such frame and frees the payload.
bool LiveFramesAvailable();
