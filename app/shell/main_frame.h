// The application's MDI main frame window.
#pragma once

#include <windows.h>

namespace zv {

// Registers the frame's window class and creates the frame with its MDI client. Returns the frame, or
// null when the window could not be made.
HWND CreateMainFrame(HINSTANCE instance, int show);

// The window class name of the main frame; a second start finds the first instance through it.
extern const WCHAR kMainFrameClass[];

}   // namespace zv
