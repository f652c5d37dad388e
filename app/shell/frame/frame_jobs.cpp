// The commands over all open images (stitching, HDR fusion) and image stacking of a video file, with
// the handlers that open the results of their background jobs.
#include <vector>

#include "app/common/sdk/camera_sdk.h"
#include "app/focus/ui/edf_wizard.h"
#include "app/processing/jobs/jobs.h"
#include "app/shell/frame/video_files.h"
#include "app/shell/main_frame.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/frame/scope_frame.h"
#include "app/views/image_views.h"
#include "app/views/live/live_video.h"
#include "app/views/view/image_windows.h"
#include "app/views/view/scope_view.h"
#include "platform/afx/afxdlgs.h"
#include "resources/zoltview_res.h"

namespace {

// The open images of the given depths as the choosers list them, ended by an entry without image.
std::vector<ImageEntry> Candidates(bool eight_bit) {
  std::vector<ImageEntry> out;
  for (CScopeView* v : g_ImageViews) {
    const PackedDib* d = v->m_Image;
    if (d == nullptr || !(d->biBitCount == 24 || (eight_bit && d->biBitCount == 8))) continue;
    ImageEntry e{};
    lstrcpynW(e.name, reinterpret_cast<const WCHAR*>(v->m_Path.c_str()), 260);
    e.image = &v->m_Image;
    out.push_back(e);
  }
  return out;
}

size_t CandidateCount(bool eight_bit) {
  size_t n = 0;
  for (CScopeView* v : g_ImageViews)
    if (const PackedDib* d = v->m_Image; d != nullptr && (d->biBitCount == 24 || (eight_bit && d->biBitCount == 8)))
      ++n;
  return n;
}

const ImageEntry* Ended(std::vector<ImageEntry>& list) {
  list.push_back(ImageEntry{});
  return list.data();
}

// The active child's live window when it is a live or playback video frame.
zv::live::LiveWindow* ActiveVideoFrame(CMainFrame* main) {
  return zv::live::LiveWindowOf(main->MDIGetActive());
}

void OpenResult(PackedDib* image) {
  if (image != nullptr) zv::views::NewImageFromDib(image, nullptr, 0, nullptr, 0, 0);
}

}   // namespace

void CMainFrame::OnToolStitch() {
  if (zv::live::LiveWindow* video = ActiveVideoFrame(this)) {
    if (!video->CanGrabFrame()) return;
    // The frame stays while the modal wizard runs, unless its camera goes: then it snaps nothing.
    CWnd* child = MDIGetActive();
    const HWND window = child->m_hWnd;
    auto open = [child, window] { return ::IsWindow(window) && CWnd::FromHandlePermanent(window) == child; };
    const StitchFrameSource source{
        [video, open]() -> PackedDib* { return open() ? video->GrabCalibratedFrame() : nullptr; },
        [video, open] {
          int w = 0, h = 0;
          if (open()) video->Values().ImageSize(&w, &h);
          return SIZE{w, h};
        }};
    zv::jobs::StitchVideoFrames(this, source, m_hWnd);
    return;
  }
  std::vector<ImageEntry> list = Candidates(true);
  if (list.size() < 2) return;
  zv::jobs::StitchOpenImages(this, Ended(list), m_hWnd);
}

void CMainFrame::OnToolHdr() {
  std::vector<ImageEntry> list = Candidates(true);
  if (list.size() < 2) return;
  OpenResult(zv::jobs::HdrOpenImages(this, Ended(list)));
}

void CMainFrame::OnToolEdf() {
  std::vector<EdfImageEntry> list;
  int32_t calibrated = 1;
  for (CScopeView* v : g_ImageViews) {
    if (v->m_Image == nullptr || v->m_Image->biBitCount != 24) continue;
    list.push_back({reinterpret_cast<const WCHAR*>(v->m_Path.c_str()), &v->m_Image});
    if (v->m_Calibrated == 0) calibrated = 0;
  }
  if (list.size() < 2) return;
  list.push_back({nullptr, nullptr});
  zv::focus::RunEdfOnOpenImages(this, list.data(), calibrated, m_hWnd);
}

void CMainFrame::OnUpdateOpenImagesJob(CCmdUI* ui) {
  if (ui->m_nID == ID_TOOL_STITCH) {
    if (zv::live::LiveWindow* video = ActiveVideoFrame(this)) {
      ui->Enable(video->CanGrabFrame());
      return;
    }
  }
  ui->Enable(CandidateCount(ui->m_nID != ID_TOOL_EDF) >= 2);
}

LRESULT CMainFrame::OnJobDone(WPARAM wParam, LPARAM) {
  OpenResult(zv::jobs::TakeJobResult(wParam));
  return 0;
}

void CMainFrame::OnImageStacking() {
  const std::u16string filter = zv::views::ImageDialogText("ids_zoltview_videofile", u"Video Files") +
                                u"|" + reinterpret_cast<const char16_t*>(kVideoPatterns) + u"|" +
                                zv::views::ImageDialogText("ids_zoltview_allfile", u"All Files") + u" (*.*)|*.*||";
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                     reinterpret_cast<const WCHAR*>(filter.c_str()), this);
  if (dialog.DoModal() != IDOK) return;
  StackVideo(dialog.GetPathName());
}

void CMainFrame::StackVideo(const WCHAR* path) {
  const StackingSdk sdk{zv::g_CameraSdk.Zoltnam_Open, zv::g_CameraSdk.Zoltnam_get_Duration,
                        zv::g_CameraSdk.Zoltnam_StartPushMode, zv::g_CameraSdk.Zoltnam_get_Pos,
                        zv::g_CameraSdk.Zoltnam_Stop};
  OpenResult(zv::jobs::StackVideoFile(this, path, sdk));
}
