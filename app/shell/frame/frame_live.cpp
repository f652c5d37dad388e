// The main frame's side of the live window: the camera pane answers the live capture code's
// questions, and the pane's rectangle messages, size choices, service settings and network stills go
// to the current live window, through the interface it implements (app/views/live/live_window.h).
#include "app/camera/pane/pane_services.h"
#include "app/camera/pane/service_dialogs.h"
#include "app/common/scope_messages.h"
#include "app/layers/panes/pane_menus.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/module_services.h"
#include "app/shell/startup/scope_app.h"
#include "app/views/live/live_services.h"
#include "app/views/live/live_window.h"
#include "app/views/naming/capture_naming.h"
#include "app/views/view/view_services.h"

// The status bar's service dialog run (app/shell/startup/module_entries.h).
void RunDeviceFilterDialog(CWnd* owner);

namespace {

// The camera pane of the main frame once its window exists, else null.
CCameraPane* CameraPane() {
  auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  return main != nullptr && main->m_wndCameraPane.m_hWnd != nullptr ? &main->m_wndCameraPane : nullptr;
}

// The current live window while its window exists, else null.
zv::live::LiveWindow* LiveFrame() {
  auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  return main ? zv::live::OpenLiveWindowOf(main->m_pLiveFrame) : nullptr;
}

// The values of the current live window; none (all zero) without one.
const LiveVideoValues& CurrentLive() {
  static const LiveVideoValues none;
  const zv::live::LiveWindow* live = LiveFrame();
  return live ? live->Values() : none;
}

}   // namespace

void zv::shell::FillLiveCaptureEntries(zv::live::LiveServices& live, zv::pane::PaneHost& host) {
  live.captureMode = [] {
    CCameraPane* pane = CameraPane();
    return pane ? pane->GetCaptureMode() : 0;
  };
  live.wantsStillCapture = []() -> BOOL {
    CCameraPane* pane = CameraPane();
    return pane ? pane->WantsStillCapture() : FALSE;
  };
  live.paneDeviceKind = [] {
    CCameraPane* pane = CameraPane();
    return pane ? pane->DeviceKind() : 0;
  };
  live.setCaptureState = [](BOOL set, UINT bits) {
    if (CCameraPane* pane = CameraPane()) pane->SetCaptureState(set, bits);
  };
  live.resetDarkField = [] { ResetDarkFieldCorrection(); };
  // what the pane's sections read of the live window
  host.liveSizes = [](int* sw, int* sh, int* cw, int* ch) {
    const LiveVideoValues& live = CurrentLive();
    *sw = live.StillWidth, *sh = live.StillHeight, *cw = live.CaptureWidth, *ch = live.CaptureHeight;
  };
  host.roiSupported = [] { return CurrentLive().RoiSupported; };
  host.triggerState = [] { return static_cast<int>(g_TriggerState); };
  host.triggerMode = [] { return static_cast<int>(g_TriggerMode); };
  host.darkFieldSize = [](int* w, int* h) {
    CurrentLive().ImageSize(w, h);
    return *w > 0 && *h > 0;
  };
  host.translatePaneMenu = zv::layers::TranslatePaneMenu;
  // the trigger section's calls on the live frame
  host.updateFrameRateText = [] {
    if (zv::live::LiveWindow* f = LiveFrame()) f->UpdateFrameRateText();
  };
  host.startSequence = [](int total) {
    if (zv::live::LiveWindow* f = LiveFrame()) f->StartSequence(total);
  };
  host.runSequenceOptions = [] {
    if (zv::live::LiveWindow* f = LiveFrame()) f->RunSequenceOptions();
  };
  host.clearTimeLeft = [] {
    auto& svc = zv::views::Services();
    if (svc.set_pane_text) svc.set_pane_text(31263, u"");
  };
  host.buildRecordFileName = &BuildRecordFileName;
  host.liveRoi = [](int apply) {
    if (zv::live::LiveWindow* live = LiveFrame()) live->ApplyRoi(apply != 0);
  };
}

// The camera pane's rectangle switches and flips: the live frame passes them on to its view.
LRESULT CMainFrame::OnCameraFlags(WPARAM wParam, LPARAM lParam) {
  if (m_pLiveFrame && ::IsWindow(m_pLiveFrame->m_hWnd)) m_pLiveFrame->SendMessage(WM_SCOPE_CAMERAFLAGS, wParam, lParam);
  return 0;
}

LRESULT CMainFrame::OnCameraRects(WPARAM wParam, LPARAM lParam) {
  if (m_pLiveFrame && ::IsWindow(m_pLiveFrame->m_hWnd)) m_pLiveFrame->SendMessage(WM_SCOPE_CAMERARECTS, wParam, lParam);
  return 0;
}

// The camera pane's size choice (wParam: the resolution index of an own or network camera, the packed
// size (height << 16) | width of a DirectShow device; lParam nonzero: the still size). The library
// restarts the video at the new size and tells the view, which follows with WM_SCOPE_VIDEOSIZE.
LRESULT CMainFrame::OnScopeResolution(WPARAM wParam, LPARAM lParam) {
  if (zv::live::LiveWindow* live = zv::live::OpenLiveWindowOf(m_pLiveFrame))
    live->ChooseSize(static_cast<uint32_t>(wParam), lParam != 0);
  return 0;
}

// The hidden service dialog, from the status bar: after OK a changed device filter lists the cameras
// again (the camera pane hears of a changed list), and the live camera takes changed pipeline stages
// and a changed demosaic method.
void RunDeviceFilterDialog(CWnd*) {
  const bool filter = g_DeviceFilter;
  zv::pane::Service().rtpOverRtsp = zv::g_Product.rtp_over_rtsp;   // the product's choice until changed here
  const zv::pane::ServiceSettings before = zv::pane::Service();
  CDeviceFilterDlg dlg(zv::shell::Services().pane.astroMode);
  if (dlg.DoModal() != IDOK) return;
  const zv::pane::ServiceSettings& after = zv::pane::Service();
  zv::g_Product.rtp_over_rtsp = after.rtpOverRtsp;
  auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  if (filter != g_DeviceFilter) {
    auto* app = dynamic_cast<CScopeApp*>(AfxGetApp());
    if (app && app->EnumerateDevices() && main) main->PostMessage(WM_SCOPE_REFRESHCAMERAS, 0, 1);
  }
  zv::live::LiveWindow* live = main ? zv::live::OpenLiveWindowOf(main->m_pLiveFrame) : nullptr;
  if (live == nullptr) return;
  if (after.stages != before.stages) live->ApplyProcessFlags(static_cast<int>(after.stages));
  if (after.demosaic != before.demosaic) live->ApplyCameraOption(after.demosaic);
}

// A network camera's still: opened through the current live frame; the record is freed in every case.
LRESULT CMainFrame::OnNetCapture(WPARAM wParam, LPARAM) {
  zv::live::HandleNetCaptureMessage(zv::live::LiveWindowOf(m_pLiveFrame), wParam);
  return 0;
}
