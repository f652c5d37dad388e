// The focus-stacking worker's host on Win32: its thread comes from CreateThread (it posts to windows),
// progress is posted as WM_SCOPE_EDFPROGRESS, image files open through the codec library.
#pragma once

#include "app/focus/engine/edf.h"

namespace zv {

EdfHost* Win32EdfHost();
// Gives the jobs' loaders (zv::jobs::OpenImage, FreeImage) the host's way to open and free image files.
void InstallWin32JobFiles();

}   // namespace zv
