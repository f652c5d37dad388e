// The colour-composite dialog's notification block: the dialog posts its address with
// WM_SCOPE_COMPOSITE to the main frame and keeps it; the main frame shows the result and writes back
// the window that shows it.
#pragma once

#include <windows.h>

#include "app/image/core/dib.h"

struct CompositeNotify {
  HWND resultView;     // the image view that shows the result; null until the main frame fills it in
  PackedDib* result;   // the 24-bit composite, owned by the dialog
  UINT message;        // the notification message (WM_SCOPE_COMPOSITE)
  HWND notifyWnd;      // the window notified (the main frame)
};

// lParam of WM_SCOPE_COMPOSITE.
constexpr LPARAM kCompositeShow = 0, kCompositeClose = 1, kCompositeForget = 2;
