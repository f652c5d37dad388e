// The two colours the program's own panes, lists and dialogs draw in. Until the visual styles set
// them they are the system's window colours.
#pragma once

#include <windows.h>

COLORREF VmBackgroundColor();
COLORREF VmTextColor();
// Set by the style change: the current manager's colours; CLR_INVALID goes back to the system's.
void SetVmColors(COLORREF background, COLORREF text);
