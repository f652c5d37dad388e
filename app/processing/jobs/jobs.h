// The job starters the commands call: each gathers its input through its wizard or dialog, runs the
// job with the progress dialog and leaves the result for the window that gets the completion
// message. Texts come by key; failures are told with the error icon.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/processing/jobs/stacking_dlg.h"
#include "app/processing/jobs/stitch_dialogs.h"

class CWnd;

namespace zv::jobs {

// The stitching wizard over open images (entries ended by a null image pointer), then the job over
// copies of the chosen images; the context reaches notify as WM_SCOPE_STITCHDONE.
void StitchOpenImages(CWnd* parent, const ImageEntry* entries, HWND notify);
// The stitching wizard over a live video (its first page snaps the frames), then the job over the
// snapped frames, which pass to it; the context reaches notify as WM_SCOPE_STITCHVIDEODONE. With
// fewer than two frames nothing runs.
void StitchVideoFrames(CWnd* parent, const StitchFrameSource& video_frame, HWND notify);
// Stitching of files (the option pages only): WM_SCOPE_STITCHFILESDONE.
void StitchFiles(CWnd* parent, const std::vector<std::u16string>& paths, HWND notify);
// HDR of files: WM_SCOPE_HDRDONE.
void HdrFiles(CWnd* parent, const std::vector<std::u16string>& paths, HWND notify);
// HDR of open images, on this thread: the chooser, then the fusion. The fused image (the caller's),
// or null: nothing chosen (no message) or a failed fusion ("ids_zoltview_hdr_fail" shown).
PackedDib* HdrOpenImages(CWnd* parent, const ImageEntry* entries);
// The completion message of a job (its wParam): the result to open (the caller's) or null, with the
// job's failure text shown unless it was cancelled. Drops the message's reference in every case.
PackedDib* TakeJobResult(WPARAM context);
// Image stacking of a video file: the stacked picture (the caller's), or null.
PackedDib* StackVideoFile(CWnd* parent, const WCHAR* path, const StackingSdk& sdk);

// Shows a text by key with an icon.
void ShowText(const char* key, const char16_t* english, UINT type);

}   // namespace zv::jobs
