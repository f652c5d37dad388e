// The main frame's side of the job and tool commands: what CJobCommands asks of the application, and
// the completion messages of the jobs.
#include "app/shell/frame/frame_jobs.h"

#include <vector>

#include "app/common/sdk/camera_sdk.h"
#include "app/focus/ui/edf_wizard.h"
#include "app/processing/jobs/jobs.h"
#include "app/shell/main_frame.h"
#include "app/views/frame/image_windows.h"
#include "app/views/image_views.h"
#include "app/views/live/live_window.h"
#include "app/views/view/scope_view.h"

std::vector<zv::jobs::ImageWindow> FrameJobHost::OpenImages() {
  std::vector<zv::jobs::ImageWindow> out;
  for (CScopeView* v : g_ImageViews) out.push_back({v->m_Doc.m_Path, &v->m_Doc.m_Image, v->m_Calibrated != 0});
  return out;
}

bool FrameJobHost::ActiveVideo(StitchFrameSource* source, bool* can_grab) {
  // The active child when it is a live or playback video frame.
  CWnd* child = m_frame.MDIGetActive();
  zv::live::LiveWindow* video = zv::live::LiveWindowOf(child);
  if (video == nullptr) return false;
  *can_grab = video->CanGrabFrame();
  // The frame stays while the modal wizard runs, unless its camera goes: then it snaps nothing.
  const HWND window = child->m_hWnd;
  auto open = [child, window] { return ::IsWindow(window) && CWnd::FromHandlePermanent(window) == child; };
  *source = StitchFrameSource{[video, open]() -> PackedDib* { return open() ? video->GrabCalibratedFrame() : nullptr; },
                              [video, open] {
                                int w = 0, h = 0;
                                if (open()) video->Values().ImageSize(&w, &h);
                                return SIZE{w, h};
                              }};
  return true;
}

void FrameJobHost::OpenResult(PackedDib* image) {
  if (image != nullptr) zv::views::NewImageFromDib(image, nullptr, 0, nullptr, 0, 0);
}

void FrameJobHost::RunFocusStacking(const std::vector<zv::jobs::ImageWindow>& images, bool calibrated) {
  std::vector<EdfImageEntry> list;
  for (const zv::jobs::ImageWindow& image : images)
    list.push_back({reinterpret_cast<const WCHAR*>(image.name.c_str()), image.image});
  list.push_back({nullptr, nullptr});
  zv::focus::RunEdfOnOpenImages(&m_frame, list.data(), calibrated ? 1 : 0, m_frame.m_hWnd);
}

StackingSdk FrameJobHost::VideoSdk() {
  return StackingSdk{zv::g_CameraSdk.Zoltnam_Open, zv::g_CameraSdk.Zoltnam_get_Duration,
                     zv::g_CameraSdk.Zoltnam_StartPushMode, zv::g_CameraSdk.Zoltnam_get_Pos,
                     zv::g_CameraSdk.Zoltnam_Stop};
}

zv::jobs::CJobCommands& CMainFrame::JobCommands() {
  if (!m_jobCommands) {
    m_jobHost = std::make_unique<FrameJobHost>(*this);
    m_jobCommands = std::make_unique<zv::jobs::CJobCommands>(this, *m_jobHost);
  }
  return *m_jobCommands;
}

LRESULT CMainFrame::OnJobDone(WPARAM wParam, LPARAM) {
  JobCommands().OpenJobResult(wParam);
  return 0;
}
