// The program's own window messages. All work that crosses windows or threads travels as
// one of them; one number may mean different things to different window classes. A heap payload
// (a path from wcsdup, a PackedDib, a small record) belongs to the receiver from the moment the
// message is posted: the receiver frees it on every path, also when it ignores the message.
#pragma once

#include <windows.h>

#include <cstdlib>

enum : UINT {
  WM_SCOPE_OPENFILE = 1125,          // main frame: heap path to open; image view: heap path to load
  WM_SCOPE_GRAPHSTATE = 1126,        // view running a graph: recording/broadcast state (library-defined)
  WM_SCOPE_DFCPROGRESS = 1127,       // frame running a graph: frames captured, frames in all
  WM_SCOPE_HISTOGRAM = 1127,         // histogram pane: heap histogram copy or 0, bin flags
  WM_SCOPE_GRAPHNOTIFY = 1128,       // view running a graph: graph event, parameter
  WM_SCOPE_THUMBNAILREADY = 1129,    // browser view
  WM_SCOPE_STARTGRAPH = 1130,        // live or playback frame, to itself
  WM_SCOPE_VIEWREADY = 1130,         // its view, once the graph runs
  WM_SCOPE_VIDEOSIZE = 1131,         // view running a graph, then its frame
  WM_SCOPE_LAYOUT_VIDEO = 1132,      // main frame: 1 rebuild the status bar, 0 only record the layout
  WM_SCOPE_LAYOUT_BROWSE = 1133,     // main frame: as above
  WM_SCOPE_LAYOUT_IMAGE = 1134,      // main frame: as above
  WM_SCOPE_DEFERREDDROP = 1135,      // browser view: heap drop record, operation
  WM_SCOPE_MAGNCHANGED = 1138,       // main frame, then the live frame
  WM_SCOPE_NEWIMAGE = 1141,          // main frame: lParam heap PackedDib for a new image window (sent)
  WM_SCOPE_LAYERREFRESH = 1144,      // image views (sent to all descendants)
  WM_SCOPE_UPDATEUI = 1145,          // main frame
  WM_SCOPE_COMPOSITE = 1146,         // main frame: the composite dialog's record (not freed)
  WM_SCOPE_CLOSEFRAME = 1147,        // image frame (sent)
  WM_SCOPE_OPENDEVICE = 1149,        // live frame: heap device record
  WM_SCOPE_OPENVIDEO = 1150,         // live or playback frame: heap path or address; 1 URL, 0 file
  WM_SCOPE_LIVECOMMAND = 1151,       // main frame: command id
  WM_SCOPE_CAMERAFLAGS = 1152,       // main frame: show flag, rectangle kind
  WM_SCOPE_RESOLUTION = 1153,        // main frame: resolution index, re-read the still size
  WM_SCOPE_CAMERARECTS = 1154,       // main frame
  WM_SCOPE_STITCHDONE = 1155,        // main frame: job context (one reference)
  WM_SCOPE_STITCHFILESDONE = 1156,   // main frame: job context (one reference)
  WM_SCOPE_STITCHVIDEODONE = 1157,   // main frame: job context (one reference)
  WM_SCOPE_OPENURL = 1158,           // live frame: heap broadcast address
  WM_SCOPE_HDRDONE = 1159,           // main frame: job context (one reference)
  WM_SCOPE_STACKSTATE = 1160,        // stacking dialog: state
  WM_SCOPE_DEVICESCHANGED = 1164,    // main frame
  WM_SCOPE_RUNUPDATE = 1165,         // main frame
  WM_SCOPE_RULERORIGIN = 1224,       // image frame, then its rulers: x, y
  WM_SCOPE_RULERCURSOR = 1225,       // image frame, then its rulers: cursor x or -1, y or -1
  WM_SCOPE_ZOOMCHANGED = 1226,       // image frame: zoom numerator, denominator
  WM_SCOPE_RULERREPAINT = 1228,      // image frames (sent to all descendants)
  WM_SCOPE_VIEWREPAINT = 1229,       // image views (sent to all descendants)
  WM_SCOPE_LAYERTOOL = 1230,         // main frame and image frames: layer event code
  WM_SCOPE_STATUSCLICK = 1324,       // main frame: status pane id, client point
  WM_SCOPE_RESETSTATUS = 1325,       // main frame
  WM_SCOPE_REFRESHCAMERAS = 1426,    // main frame: nonzero lParam rebuilds the camera list
  WM_SCOPE_OPENCAMERA = 1427,        // main frame: heap device record
  WM_SCOPE_PLAYVIDEO = 1428,         // main frame: heap path or URL; 1 URL, 0 file
  WM_SCOPE_GRAPHFAILED = 1429,       // main frame: heap path or address, HRESULT
  WM_SCOPE_CLOSEOTHERS = 1924,       // main frame: window to keep, or 0
  WM_SCOPE_MARKERS = 1926,           // main frame, then the live frame
  WM_SCOPE_SHOWPANE = 1927,          // main frame: -1 bars, 2 folders, 3 undo, else a pane id
  WM_SCOPE_SCROLLTOEND = 1928,       // video-stitch page, to itself
  WM_SCOPE_PROGRESS = 1929,          // progress dialog: percent, 101 finished
  WM_SCOPE_FRAMEPOS = 1930,          // main frame: frame index, frame count
  WM_SCOPE_EDFDONE = 2024,           // main frame: result code, heap path for -8 and -9
  WM_SCOPE_EDFIMAGE = 2028,          // main frame: heap PackedDib, image number
  WM_SCOPE_EDFPROGRESS = 2030,       // focus-stacking progress dialog: code, value
  WM_SCOPE_RECORDFRAME = 2124,       // view running a graph (library-defined)
  WM_SCOPE_STILLREADY = 2125,        // live frame (library-defined)
  WM_SCOPE_GREYLEVEL = 2135,         // grey-calibration dialog (library-defined)
  WM_SCOPE_CAMERAEVENT = 2136,       // live frame: event value
  WM_SCOPE_NETCAPTURE = 2137,        // main frame: heap capture record
};

// The device record of WM_SCOPE_OPENDEVICE and WM_SCOPE_OPENCAMERA: 24 bytes from the C run-time
// heap; whoever ends up with it frees both strings and the record (FreeScopeDevice).
struct ScopeDeviceRecord {
  WCHAR* path;   // heap wide string
  WCHAR* name;   // heap wide string
  int kind;      // 1 camera SDK, 2 network camera, 3 DirectShow device
};
static_assert(sizeof(void*) != 8 || sizeof(ScopeDeviceRecord) == 24, "the device record is 24 bytes");

inline void FreeScopeDevice(ScopeDeviceRecord* record) {
  if (!record) return;
  std::free(record->path);
  std::free(record->name);
  std::free(record);
}

// Posts a message whose wParam or lParam carries a heap payload. After a successful post the
// payload is the receiver's; when the post fails (the window is gone, the queue is full) the sender
// frees it with free_payload, so nothing leaks. Returns whether the message was posted.
template <typename Payload>
bool PostScopePayload(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam, Payload* payload,
                      void (*free_payload)(Payload*)) {
  if (wnd && ::PostMessageW(wnd, msg, wparam, lparam)) return true;
  if (free_payload) free_payload(payload);
  return false;
}

// The common case: a path from wcsdup or another block from malloc.
inline bool PostScopeHeap(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam, void* payload) {
  if (wnd && ::PostMessageW(wnd, msg, wparam, lparam)) return true;
  std::free(payload);
  return false;
}
