// The undo history's functions in the Win32 text type, as start-up, the views and their command
// hosts call them.
#pragma once

#include <windows.h>

#include "app/views/edit/core/undo_history.h"

int UrRecordImageStep(void* view, const WCHAR* step, const PackedDib* image);
void UrRegisterView(const WCHAR* label, void* view, const UrViewCallbacks& callbacks);
// Start-up's name for UrInit.
void UrCreateHistory();
