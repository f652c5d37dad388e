// The main frame's side of the live window: the camera pane answers the live capture code's
// questions, and the pane's rectangle messages and network stills go to the current live frame.
// (Kept apart from the start-up least forms, whose capture-graph declarations differ from the
// library header that live_video.h brings.)
#include "app/camera/pane/pane_services.h"
#include "app/layers/panes/pane_menus.h"
#include "app/shell/main_frame.h"
#include "app/shell/scope_messages.h"
#include "app/views/frame/scope_frame.h"
#include "app/views/live/live_video.h"

extern int32_t g_TriggerState;   // the live window's trigger run state (app/views/live/capture_naming.h)

namespace {

// The camera pane of the main frame once its window exists, else null.
CCameraPane* CameraPane() {
  auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  return main != nullptr && main->m_wndCameraPane.m_hWnd != nullptr ? &main->m_wndCameraPane : nullptr;
}

}   // namespace

static const bool g_live_capture_slot = [] {
  g_CaptureModeProc = [] {
    CCameraPane* pane = CameraPane();
    return pane ? pane->GetCaptureMode() : 0;
  };
  g_WantsStillCaptureProc = []() -> BOOL {
    CCameraPane* pane = CameraPane();
    return pane ? pane->WantsStillCapture() : FALSE;
  };
  g_PaneDeviceKindProc = [] {
    CCameraPane* pane = CameraPane();
    return pane ? pane->DeviceKind() : 0;
  };
  g_SetCaptureStateProc = [](BOOL set, UINT bits) {
    if (CCameraPane* pane = CameraPane()) pane->SetCaptureState(set, bits);
  };
  g_ResetDarkFieldProc = [] { ResetDarkFieldCorrection(); };
  // what the pane's sections read of the live window
  zv::pane::PaneHost& host = zv::pane::Host();
  host.liveSizes = [](int* sw, int* sh, int* cw, int* ch) {
    *sw = g_StillWidth, *sh = g_StillHeight, *cw = g_CaptureWidth, *ch = g_CaptureHeight;
  };
  host.roiSupported = [] { return g_RoiSupported; };
  host.triggerState = [] { return static_cast<int>(g_TriggerState); };
  host.darkFieldSize = [](int* w, int* h) {
    *w = g_RoiActive ? g_RoiWidth : g_CaptureWidth;
    *h = g_RoiActive ? g_RoiHeight : g_CaptureHeight;
    return *w > 0 && *h > 0;
  };
  host.translatePaneMenu = zv::layers::TranslatePaneMenu;
  host.liveRoi = [](int apply) {
    auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    auto* live = main ? dynamic_cast<CScopeFrame*>(main->m_pLiveFrame) : nullptr;
    if (live && ::IsWindow(live->m_hWnd))
      if (auto* view = dynamic_cast<CLiveView*>(live->View())) view->ApplyRoi(apply ? TRUE : FALSE);
  };
  return true;
}();

// The camera pane's rectangle switches and flips: the live frame passes them on to its view.
LRESULT CMainFrame::OnCameraFlags(WPARAM wParam, LPARAM lParam) {
  if (m_pLiveFrame && ::IsWindow(m_pLiveFrame->m_hWnd)) m_pLiveFrame->SendMessage(WM_SCOPE_CAMERAFLAGS, wParam, lParam);
  return 0;
}

LRESULT CMainFrame::OnCameraRects(WPARAM wParam, LPARAM lParam) {
  if (m_pLiveFrame && ::IsWindow(m_pLiveFrame->m_hWnd)) m_pLiveFrame->SendMessage(WM_SCOPE_CAMERARECTS, wParam, lParam);
  return 0;
}

// A network camera's still: opened through the current live frame; the record is freed in every case.
LRESULT CMainFrame::OnNetCapture(WPARAM wParam, LPARAM) {
  HandleNetCaptureMessage(dynamic_cast<CScopeFrame*>(m_pLiveFrame), wParam);
  return 0;
}
