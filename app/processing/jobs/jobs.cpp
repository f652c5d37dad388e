/*
 * Starts the stitching and HDR jobs and collects their results. A starter shows its wizard if it
 * has one, puts the input into a new context and calls Run, which returns once the progress dialog
 * has closed. The finished context then travels in the completion message to TakeJobResult, which
 * extracts the picture, reports a failure and drops the worker's reference. HDR over open images
 * and video stacking use no such context and return their picture to the caller.
 */
#include "app/processing/jobs/jobs.h"

#include <new>

#include "app/common/scope_messages.h"
#include "app/common/translation/dialog_translation.h"
#include "app/processing/cv/processing.h"

namespace zv::jobs {
namespace {

void ShowStitchFail() {
  ShowText("ids_zoltview_stitch_fail", u"The images could not be stitched.", MB_ICONERROR);
}

void Run(ProcessContextBase* context, CWnd* parent, UINT message, HWND notify, bool stitch) {
  // A new context starts with a count of zero, so this takes the first reference. It keeps the
  // context alive through RunJob, which still reads it after the dialog closes, and deletes it on
  // return if the worker could not start.
  const usys_smartptr starter(context);
  context->doneMessage = message;
  context->notifyWnd = notify;
  if (!RunJob(context, parent)) {
    if (stitch)
      ShowStitchFail();
    else
      ShowText("ids_zoltview_hdr_fail", u"The high dynamic range image could not be made.", MB_ICONERROR);
  }
}

}   // namespace

void ShowText(const char* key, const char16_t* english, UINT type) {
  const std::u16string text = zv::ImageDialogText(key, english);
  AfxMessageBox(reinterpret_cast<const WCHAR*>(text.c_str()), type);
}

void StitchOpenImages(CWnd* parent, const ImageEntry* entries, HWND notify) {
  const std::u16string caption = zv::ImageDialogText("ids_toolbar_stich", u"Image Stitching");
  CStitchPropertySheet sheet(reinterpret_cast<const WCHAR*>(caption.c_str()), entries, parent);
  if (sheet.DoModal() != ID_WIZFINISH) return;
  const std::vector<ImageEntry>& chosen = sheet.imagePage.Selected();
  if (chosen.size() < 2) return;
  std::vector<PackedDib*> copies;
  bool copied = true;
  // The job works on duplicates, so the worker never reads a picture that belongs to a window. One
  // failed duplicate gives up the whole job instead of stitching a smaller set.
  for (const ImageEntry& e : chosen) {
    PackedDib* copy = *e.image != nullptr ? dib_duplicate(*e.image) : nullptr;
    if (copy == nullptr) {
      copied = false;
      break;
    }
    copies.push_back(copy);
  }
  StitchImageVideoContext* context = nullptr;
  try {
    context = new StitchImageVideoContext(sheet.Options(), std::move(copies));
  } catch (const std::bad_alloc&) {
    // When the allocation fails the constructor has not run, so nothing was moved and copies still
    // owns its pictures.
    for (PackedDib* d : copies) dib_free(d);
    ShowStitchFail();
    return;
  }
  if (!copied) {
    const usys_smartptr drop(context);   // frees the copies made so far
    ShowStitchFail();
    return;
  }
  Run(context, parent, WM_SCOPE_STITCHDONE, notify, true);
}

void StitchVideoFrames(CWnd* parent, const StitchFrameSource& video_frame, HWND notify) {
  const std::u16string caption = zv::ImageDialogText("ids_toolbar_stich", u"Image Stitching");
  CStitchPropertySheet sheet(reinterpret_cast<const WCHAR*>(caption.c_str()), video_frame, parent);
  // The count is checked before TakeFrames, so with fewer than two frames they stay with the page.
  if (sheet.DoModal() != ID_WIZFINISH || sheet.videoPage.FrameCount() < 2) return;
  const StitchOptions options = sheet.Options();
  std::vector<PackedDib*> frames = sheet.videoPage.TakeFrames();
  StitchImageVideoContext* context = nullptr;
  try {
    context = new StitchImageVideoContext(options, std::move(frames));
  } catch (const std::bad_alloc&) {
    for (PackedDib* d : frames) dib_free(d);
    ShowStitchFail();
    return;
  }
  Run(context, parent, WM_SCOPE_STITCHVIDEODONE, notify, true);
}

void StitchFiles(CWnd* parent, const std::vector<std::u16string>& paths, HWND notify) {
  const std::u16string caption = zv::ImageDialogText("ids_toolbar_stich", u"Image Stitching");
  CStitchPropertySheet sheet(reinterpret_cast<const WCHAR*>(caption.c_str()), nullptr, parent);
  if (sheet.DoModal() != ID_WIZFINISH) return;
  // The files are not opened here; the worker loads them, and unusable ones are dropped there.
  Run(new StitchFileContext(sheet.Options(), paths), parent, WM_SCOPE_STITCHFILESDONE, notify, true);
}

void HdrFiles(CWnd* parent, const std::vector<std::u16string>& paths, HWND notify) {
  Run(new HdrFileContext(paths), parent, WM_SCOPE_HDRDONE, notify, false);
}

PackedDib* HdrOpenImages(CWnd* parent, const ImageEntry* entries) {
  CHdrDlg dialog(entries, parent);
  if (dialog.DoModal() != IDOK || dialog.Selected().size() < 2) return nullptr;
  std::vector<const PackedDib*> images;
  // The windows' own pictures are borrowed without copying, because the fusion runs on this thread
  // and is over before the function returns.
  for (const ImageEntry& e : dialog.Selected()) images.push_back(*e.image);
  PackedDib* result = nullptr;
  {
    CWaitCursor wait;
    result = MergeHdr(images.data(), static_cast<unsigned>(images.size()));
  }
  if (result == nullptr)
    ShowText("ids_zoltview_hdr_fail", u"The high dynamic range image could not be made.", MB_ICONERROR);
  return result;
}

PackedDib* TakeJobResult(WPARAM message_context) {
  // The cast back must name ProcessContextBase, the pointer type Worker put into the message.
  auto* context = reinterpret_cast<ProcessContextBase*>(message_context);
  if (context == nullptr) return nullptr;
  PackedDib* result = context->result;
  // The picture now belongs to this function, and the context no longer points to it.
  context->result = nullptr;
  // Null for stitching contexts; this also decides which failure text is shown below.
  auto* hdr = dynamic_cast<HdrFileContext*>(context);
  if (hdr != nullptr && hdr->error != 0) {
    dib_free(result);
    result = nullptr;
    if (hdr->error == 2)
      ShowText("ids_zoltview_imagesizemismatch", u"The images must all have the same size.", MB_ICONERROR);
    else
      ShowText("ids_zoltview_hdr_fail", u"The high dynamic range image could not be made.", MB_ICONERROR);
  } else if (result == nullptr && context->cancel.load() == 0) {
    // A null result without a cancel is a real failure; a job cancelled before it had a result
    // ends silently.
    if (hdr != nullptr)
      ShowText("ids_zoltview_hdr_fail", u"The high dynamic range image could not be made.", MB_ICONERROR);
    else
      ShowStitchFail();
  }
  // Must come last, as it may delete the context that hdr also points to.
  context->Release();
  return result;
}

PackedDib* StackVideoFile(CWnd* parent, const WCHAR* path, const StackingSdk& sdk) {
  CStackingDlg dialog(path, sdk, parent);
  if (dialog.DoModal() != IDOK) return nullptr;
  // The dialog's window is gone by now, but its object still lives and can make the picture.
  return dialog.CreateResultDib();
}

}   // namespace zv::jobs
