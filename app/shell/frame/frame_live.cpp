// The main frame's side of the live window: the camera pane answers the live capture code's
// questions, and the pane's rectangle messages and network stills go to the current live frame.
// (Kept apart from the start-up entries in module_entries.h, whose capture-graph declarations differ from
// the library header that live_video.h brings.)
#include "app/camera/pane/pane_services.h"
#include "app/camera/pane/service_dialogs.h"
#include "app/common/scope_messages.h"
#include "app/layers/panes/pane_menus.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/scope_app.h"
#include "app/views/frame/scope_frame.h"
#include "app/views/live/live_video.h"
#include "app/views/naming/capture_naming.h"
#include "app/views/view/view_services.h"
#include "platform/vidlink/client/vidlink_client.h"
#include "shared/camera_interfaces.h"

// The live view's maker of its grey-calibration dialog (app/views/live/live_overlays.cpp).
extern HWND (*g_CreateGreyCalibrationDialog)(CLiveView* view, VidlinkGraph* graph, const RECT& region);
// The status bar's service dialog run (app/shell/startup/module_entries.h).
void RunDeviceFilterDialog(CWnd* owner);

namespace {

// The camera pane of the main frame once its window exists, else null.
CCameraPane* CameraPane() {
  auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  return main != nullptr && main->m_wndCameraPane.m_hWnd != nullptr ? &main->m_wndCameraPane : nullptr;
}

// The current live frame while its window exists, else null.
CVideoFrame* LiveFrame() {
  auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  auto* frame = main ? dynamic_cast<CVideoFrame*>(main->m_pLiveFrame) : nullptr;
  return frame && ::IsWindow(frame->m_hWnd) ? frame : nullptr;
}

}   // namespace

static const bool g_live_capture_slot = [] {
  zv::live::Services().captureMode = [] {
    CCameraPane* pane = CameraPane();
    return pane ? pane->GetCaptureMode() : 0;
  };
  zv::live::Services().wantsStillCapture = []() -> BOOL {
    CCameraPane* pane = CameraPane();
    return pane ? pane->WantsStillCapture() : FALSE;
  };
  zv::live::Services().paneDeviceKind = [] {
    CCameraPane* pane = CameraPane();
    return pane ? pane->DeviceKind() : 0;
  };
  zv::live::Services().setCaptureState = [](BOOL set, UINT bits) {
    if (CCameraPane* pane = CameraPane()) pane->SetCaptureState(set, bits);
  };
  zv::live::Services().resetDarkField = [] { ResetDarkFieldCorrection(); };
  // what the pane's sections read of the live window
  zv::pane::PaneHost& host = zv::pane::Host();
  host.liveSizes = [](int* sw, int* sh, int* cw, int* ch) {
    *sw = LiveValues().StillWidth, *sh = LiveValues().StillHeight, *cw = LiveValues().CaptureWidth,
    *ch = LiveValues().CaptureHeight;
  };
  host.roiSupported = [] { return LiveValues().RoiSupported; };
  host.triggerState = [] { return static_cast<int>(g_TriggerState); };
  host.triggerMode = [] { return static_cast<int>(g_TriggerMode); };
  host.darkFieldSize = [](int* w, int* h) {
    *w = LiveValues().RoiActive ? LiveValues().RoiWidth : LiveValues().CaptureWidth;
    *h = LiveValues().RoiActive ? LiveValues().RoiHeight : LiveValues().CaptureHeight;
    return *w > 0 && *h > 0;
  };
  host.translatePaneMenu = zv::layers::TranslatePaneMenu;
  // the trigger section's calls on the live frame
  host.updateFrameRateText = [] {
    if (CVideoFrame* f = LiveFrame()) f->UpdateFrameRateText();
  };
  host.startSequence = [](int total) {
    if (CScopeFrame* f = LiveFrame()) f->m_SeqTotal = total, f->m_SeqCount = 0;
  };
  host.runSequenceOptions = [] { RunSequenceOptionsDlg(LiveFrame()); };
  host.clearTimeLeft = [] {
    auto& svc = zv::views::Services();
    if (svc.set_pane_text) svc.set_pane_text(31263, u"");
  };
  host.buildRecordFileName = &BuildRecordFileName;
  // The live view's grey calibration: the dialog lives until closed, then the view forgets it.
  g_CreateGreyCalibrationDialog = [](CLiveView* view, VidlinkGraph* graph, const RECT& region) -> HWND {
    const HWND view_wnd = view->m_hWnd;
    auto* dlg = new CGreycalibrationDlg(region, graph, [view, view_wnd] {
      if (!::IsWindow(view_wnd)) return;
      view->m_GreyCalDlg = nullptr;
      view->m_GreyHandle = -1;
      ::InvalidateRect(view_wnd, nullptr, FALSE);
    });
    if (!dlg->CreateModeless(AfxGetMainWnd())) {
      delete dlg;
      return nullptr;
    }
    return dlg->m_hWnd;
  };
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

// The camera pane's size choice (wParam: the resolution index of an own or network camera, the packed
// size (height << 16) | width of a DirectShow device; lParam nonzero: the still size). The library
// restarts the video at the new size and tells the view, which follows with WM_SCOPE_VIDEOSIZE.
LRESULT CMainFrame::OnScopeResolution(WPARAM wParam, LPARAM lParam) {
  auto* live = dynamic_cast<CScopeFrame*>(m_pLiveFrame);
  if (live == nullptr || !::IsWindow(live->m_hWnd)) return 0;
  const bool still = lParam != 0;
  if (live->m_SourceKind >= 1 && live->m_SourceKind <= 3 && live->m_Graph != nullptr) {
    int index = static_cast<int>(wParam);
    if (live->m_SourceKind == 3 && live->m_Camera == nullptr) {
      // A DirectShow device's combo names sizes: the first format of the pin's list with that size.
      const int w = static_cast<int>(wParam & 0xFFFF), h = static_cast<int>((wParam >> 16) & 0xFFFF);
      const VidlinkApi& api = Vidlink();
      const auto list_of = still ? api.vidlink_get_stillimage_capability : api.vidlink_get_capability;
      index = -1;
      void* list = nullptr;
      const int n = list_of ? list_of(live->m_Graph, &list) : 0;
      const auto* caps = static_cast<const VidlinkCapability*>(list);
      for (int i = 0; i < n && index < 0; ++i)
        if (caps[i].width == w && caps[i].height == h) index = i;
      if (list && api.vidlink_free_capability) api.vidlink_free_capability(list);
    }
    const auto set_size = VidlinkEntry<decltype(&::vidlink_set_esize)>("vidlink_set_esize");
    if (index >= 0 && set_size) set_size(live->m_Graph, index, still ? 1 : 0);
    int w = 0, h = 0;
    if (still && Vidlink().vidlink_stillimage_size && Vidlink().vidlink_stillimage_size(live->m_Graph, &w, &h) &&
        (w != LiveValues().StillWidth || h != LiveValues().StillHeight)) {
      LiveValues().StillWidth = w;
      LiveValues().StillHeight = h;
      UpdateVideoScale(live);
    }
  }
  if (CScopeView* view = live->View(); view && view->m_hWnd) {
    view->Invalidate(FALSE);
    view->SetFocus();
  }
  return 0;
}

// The hidden service dialog, from the status bar: after OK a changed device filter lists the cameras
// again (the camera pane hears of a changed list), and the live camera takes changed pipeline stages
// and a changed demosaic method.
void RunDeviceFilterDialog(CWnd*) {
  const bool filter = g_DeviceFilter;
  zv::pane::Service().rtpOverRtsp = zv::g_Product.rtp_over_rtsp;   // the product's choice until changed here
  const zv::pane::ServiceSettings before = zv::pane::Service();
  CDeviceFilterDlg dlg;
  if (dlg.DoModal() != IDOK) return;
  const zv::pane::ServiceSettings& after = zv::pane::Service();
  zv::g_Product.rtp_over_rtsp = after.rtpOverRtsp;
  auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  if (filter != g_DeviceFilter) {
    auto* app = dynamic_cast<CScopeApp*>(AfxGetApp());
    if (app && app->EnumerateDevices() && main) main->PostMessage(WM_SCOPE_REFRESHCAMERAS, 0, 1);
  }
  auto* live = main ? dynamic_cast<CScopeFrame*>(main->m_pLiveFrame) : nullptr;
  auto* view = live && ::IsWindow(live->m_hWnd) ? dynamic_cast<CLiveView*>(live->View()) : nullptr;
  if (view == nullptr) return;
  if (after.stages != before.stages) view->ApplyProcessFlags(static_cast<int>(after.stages));
  // The demosaic method is the camera SDK's option of an own camera (one with the internal interface;
  // the SDK takes the capture filter's face of it as well as the camera object).
  IUnknown* internal = nullptr;
  auto* camera = live->m_SourceKind == 1 ? static_cast<IZoltcam*>(live->m_Camera) : nullptr;
  if (camera && SUCCEEDED(camera->QueryInterface(IID_IZoltcamInternalInternal, reinterpret_cast<void**>(&internal))) &&
      internal) {
    internal->Release();
    if (after.demosaic != before.demosaic) view->ApplyCameraOption(after.demosaic);
  }
}

// A network camera's still: opened through the current live frame; the record is freed in every case.
LRESULT CMainFrame::OnNetCapture(WPARAM wParam, LPARAM) {
  HandleNetCaptureMessage(dynamic_cast<CVideoFrame*>(m_pLiveFrame), wParam);
  return 0;
}
