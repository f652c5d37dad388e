// An image window as the main frame sees it: the view a child window shows and the capture graph it
// runs, found behind any child of the main frame without naming the frame classes. A browser or a
// window of another module is no image window.
#pragma once

class CScopeView;
class CWnd;
struct VidlinkGraph;

namespace zv::views {

// Whether the child is an image frame (a still, SER, live or playback window).
bool IsImageWindow(CWnd* child);
// The view of an image frame (null for any other window, and while the frame has none).
CScopeView* ImageViewOf(CWnd* child);
// The capture graph an image frame runs (live and playback frames once connected), else null.
VidlinkGraph* CaptureGraphOf(CWnd* child);

}   // namespace zv::views
