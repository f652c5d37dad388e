// The application's services around image windows: opening paths (shortcuts followed, an open path
// activated in any letter case), new windows for pictures, the clipboard paste, and saving every
// modified image before closing.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/image/core/capture_info.h"
#include "app/image/core/dib.h"

class CScopeView;

namespace zv::views {

// The target of a shell link, or false when the path is no link.
bool ResolveShortcut(HWND owner, const WCHAR* path, WCHAR out[MAX_PATH]);
// Opens the path (a heap copy, taken over and freed) in a new window, or activates the window that
// shows it already. True when a window shows the file.
bool OpenImagePath(WCHAR* heap_path);
// A new still-image window for the picture (taken over; freed when no window can be made).
CScopeView* NewImageFromDib(PackedDib* image, uint8_t* layer_block, size_t layer_bytes, const CaptureInfo* capture,
                            int calibrated, double pixels_per_metre);
// The same for a copy of size bytes of the picture (0: its heap block's size); the caller keeps it.
CScopeView* NewImageFromDibCopy(const PackedDib* image, size_t size);
// The length unit or the unit table changed: every count result follows it.
void RerenderAllCounts();
// The clipboard's CF_DIB in a new window; false when it holds none or cannot be read.
bool PasteAsNewFile(HWND owner);

// Every modified view, asked in order; false as soon as one refuses.
bool SaveAllModified();
// One "Save Files" prompt when more than one view is modified; false to stop closing.
bool PromptSaveModified();
// The same over the given views (those a closing pass collected).
bool PromptSaveModified(const std::vector<CScopeView*>& views);
// Saves every modified view: those with a file into it, the others under automatic names in folder
// (asked for by the batch-save dialog; empty: those are skipped). True when none is left modified.
bool BatchSave(const std::u16string& folder);

}   // namespace zv::views
