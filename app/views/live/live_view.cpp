// The live view: the newest frame drawn at the fit size, the library's size, event and recording
// notices (see live_video.h).
#include "app/shell/scope_messages.h"
#include "app/views/live/live_video.h"
#include "app/views/view/view_services.h"
#include "shared/camera_interfaces.h"

BEGIN_MESSAGE_MAP(CLiveView, CScopeView)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_SCOPE_VIEWREADY, OnGraphStarted)
ON_MESSAGE(WM_SCOPE_VIDEOSIZE, OnVideoSize)
ON_MESSAGE(WM_SCOPE_GRAPHNOTIFY, OnGraphNotify)
ON_MESSAGE(WM_SCOPE_GRAPHSTATE, OnCaptureState)
ON_MESSAGE(WM_SCOPE_RECORDFRAME, OnRecordProgress)
// overlays, camera rectangles, live zoom and calibration
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_KEYDOWN()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_LBUTTONDBLCLK()
ON_MESSAGE(WM_SCOPE_CAMERAFLAGS, OnCameraFlags)
ON_MESSAGE(WM_SCOPE_CAMERARECTS, OnCameraRects)
ON_COMMAND_RANGE(ID_VIEW_BESTFIT, ID_VIEW_ACTUALSIZE, OnLiveZoomCommand)
ON_COMMAND_RANGE(ID_VIEW_FITWIDTH, ID_VIEW_FITWINDOW, OnLiveZoomCommand)
ON_COMMAND_RANGE(ID_ZOOM_25, ID_ZOOM_400, OnLiveZoomCommand)
ON_COMMAND_RANGE(ID_ZOOM_10, ID_ZOOM_20, OnLiveZoomCommand)
ON_COMMAND_RANGE(ID_ZOOM_KEY_33, ID_ZOOM_KEY_20, OnLiveZoomCommand)
ON_COMMAND_RANGE(ID_ZOOM_KEY_FIT, ID_ZOOM_KEY_FIT, OnLiveZoomCommand)
ON_COMMAND_RANGE(ID_ZOOM_KEY_100, ID_ZOOM_KEY_100, OnLiveZoomCommand)
ON_UPDATE_COMMAND_UI(ID_VIEW_BESTFIT, OnUpdateLiveZoom)
ON_UPDATE_COMMAND_UI(ID_VIEW_ACTUALSIZE, OnUpdateLiveZoom)
ON_COMMAND(ID_VIEW_FULLSCREEN, OnFullScreen)
ON_UPDATE_COMMAND_UI(ID_VIEW_FULLSCREEN, OnUpdateFullScreen)
ON_COMMAND(ID_CALIBRATE, OnCalibrate)
ON_UPDATE_COMMAND_UI(ID_CALIBRATE, OnUpdateCalibrate)
ON_COMMAND(ID_GREY_CALIBRATION, OnGreyCalibration)
ON_UPDATE_COMMAND_UI(ID_GREY_CALIBRATION, OnUpdateGreyCalibration)
ON_COMMAND(ID_VIEW_PROPERTIES, OnViewProperties)
ON_UPDATE_COMMAND_UI(ID_VIEW_PROPERTIES, OnUpdateViewProperties)
ON_UPDATE_COMMAND_UI(kVideoWatermarkCommand, OnUpdateVideoWatermark)
ON_COMMAND_RANGE(ID_RETICULE_CROSS, ID_RETICULE_CROSS, OnReticule)
ON_COMMAND_RANGE(ID_RETICULE_CIRCLE, ID_RETICULE_CIRCLE, OnReticule)
ON_COMMAND_RANGE(ID_RETICULE_HOLE, ID_RETICULE_HOLE, OnReticule)
ON_UPDATE_COMMAND_UI(ID_RETICULE_CROSS, OnUpdateReticule)
ON_UPDATE_COMMAND_UI(ID_RETICULE_CIRCLE, OnUpdateReticule)
ON_UPDATE_COMMAND_UI(ID_RETICULE_HOLE, OnUpdateReticule)
ON_COMMAND(ID_ST4_TEST, OnSt4Test)
ON_UPDATE_COMMAND_UI(ID_ST4_TEST, OnUpdateSt4Test)
END_MESSAGE_MAP()

void CLiveView::OnDestroy() {
  // The calibration dialog belongs to this view: it goes with it.
  if (m_CalibSheet != nullptr) m_CalibSheet->DestroyWindow();
  if (m_GreyCalDlg != nullptr && ::IsWindow(m_GreyCalDlg)) ::DestroyWindow(m_GreyCalDlg);
  m_GreyCalDlg = nullptr;
  CScopeView::OnDestroy();
}

void CLiveView::OnDraw(CDC* dc) {
  HDC hdc = dc->GetSafeHdc();
  CRect client;
  ::GetClientRect(m_hWnd, &client);
  const CRect video = VideoRect();
  HBRUSH back = ::GetSysColorBrush(COLOR_APPWORKSPACE);
  // The margins around the video; the video itself is painted by the library.
  if (video.IsRectEmpty()) {
    ::FillRect(hdc, &client, back);
    return;
  }
  const RECT bands[4] = {{0, 0, client.right, video.top},
                         {0, video.bottom, client.right, client.bottom},
                         {0, video.top, video.left, video.bottom},
                         {video.right, video.top, client.right, video.bottom}};
  for (const RECT& b : bands)
    if (b.right > b.left && b.bottom > b.top) ::FillRect(hdc, &b, back);
  int w = 0, h = 0;
  LiveImageSize(&w, &h);
  auto* frame = m_Frame;
  const VidlinkApi& api = Vidlink();
  if (frame == nullptr || frame->m_Graph == nullptr || !api.vidlink_draw ||
      !api.vidlink_draw(frame->m_Graph, hdc, &video, w, h))
    ::FillRect(hdc, &video, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  DrawLiveOverlays(hdc, video);
}

void CLiveView::OnPaint() {
  PAINTSTRUCT ps;
  HDC hdc = ::BeginPaint(m_hWnd, &ps);
  CDC* dc = CDC::FromHandle(hdc);
  OnDraw(dc);
  ::EndPaint(m_hWnd, &ps);
}

BOOL CLiveView::OnEraseBkgnd(CDC*) {
  return TRUE;   // OnDraw paints every pixel
}

namespace {
// The camera answers a ROI at its current resolution.
bool CameraHasRoi(const CScopeFrame* f) {
  if (f == nullptr || f->m_SourceKind != 1 || f->m_Camera == nullptr) return false;
  unsigned x = 0, y = 0, w = 0, h = 0;
  return SUCCEEDED(static_cast<IZoltcam*>(f->m_Camera)->get_Roi(&x, &y, &w, &h));
}
}   // namespace

LRESULT CLiveView::OnGraphStarted(WPARAM, LPARAM) {
  g_RoiSupported = CameraHasRoi(m_Frame);
  RefreshCameraRects();
  ::ShowScrollBar(m_hWnd, SB_BOTH, FALSE);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return 0;
}

LRESULT CLiveView::OnVideoSize(WPARAM wParam, LPARAM lParam) {
  const VidlinkApi& api = Vidlink();
  if ((wParam != 0 || lParam != 0) && m_Frame && m_Frame->m_Graph && api.vidlink_video_size) {
    int w = 0, h = 0;
    if (api.vidlink_video_size(m_Frame->m_Graph, &w, &h)) {
      if (w == g_CaptureWidth && h == g_CaptureHeight) return 0;   // the same size changes nothing
      if (m_Frame->m_SourceKind == 1) g_RoiSupported = CameraHasRoi(m_Frame);
      ScaleReticule(w, h);
      g_CaptureWidth = w;
      g_CaptureHeight = h;
      ClearRoiGlobals();
      m_AppliedLiveZoom = {0, 0};
    }
  }
  // The overlays follow the new size (see live_roi.cpp).
  {
    int w = 0, h = 0;
    LiveImageSize(&w, &h);
    m_GreyRect = zv::live::RectF{w / 3.0f, h / 3.0f, w - w / 3.0f, h - h / 3.0f};
    if (m_GreyCalDlg != nullptr && ::IsWindow(m_GreyCalDlg)) ::DestroyWindow(m_GreyCalDlg);
    m_GreyCalDlg = nullptr;
    m_GreyHandle = -1;
    // An astronomy camera window puts the reticule where the user left it last time.
    if (zv::views::Services().astronomy && m_Kind == kViewLive) {
      const zv::ProfileReader* p = zv::views::Services().profile;
      m_ReticulePos = CPoint(p ? p->GetInt("Settings", "ptxDrawCrossCircle", -1) : -1,
                             p ? p->GetInt("Settings", "ptyDrawCrossCircle", -1) : -1);
      if (m_ReticulePos.x > w || m_ReticulePos.y > h) m_ReticulePos = CPoint(-1, -1);
    }
    zv::edit::DropGuidesOutsideImage(m_Guides, w, h);
    RefreshCameraRects();
    UpdateLivePixelSize();
  }
  if (m_Frame && m_Frame->m_Graph && api.vidlink_stillimage_size) {
    int w = 0, h = 0;
    if (api.vidlink_stillimage_size(m_Frame->m_Graph, &w, &h)) {
      g_StillWidth = w;
      g_StillHeight = h;
    }
  }
  if (m_Frame) ::PostMessageW(m_Frame->m_hWnd, WM_SCOPE_VIDEOSIZE, 0, 0);
  UpdateViewPanes();
  ::ShowScrollBar(m_hWnd, SB_BOTH, FALSE);
  if (m_AppliedLiveZoom.num > 0 && m_AppliedLiveZoom.den > 0)
    SetLiveZoom(m_AppliedLiveZoom.den, m_AppliedLiveZoom.num, FALSE);
  else
    FitLiveZoom();
  UpdateVideoScale(m_Frame);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return 0;
}

LRESULT CLiveView::OnGraphNotify(WPARAM wParam, LPARAM lParam) {
  if ((m_Kind != kViewLive && m_Kind != kViewVideo) || m_Frame == nullptr || m_Frame->m_Graph == nullptr) return 0;
  // Graph events (a removed device among them) are the library's to handle.
  if (Vidlink().vidlink_notify) Vidlink().vidlink_notify(m_Frame->m_Graph, wParam, lParam);
  return 0;
}

LRESULT CLiveView::OnCaptureState(WPARAM wParam, LPARAM lParam) {
  if (m_Frame && m_Frame->m_Graph) m_Frame->AdvanceBatchRecord(wParam, lParam);
  return 0;
}

LRESULT CLiveView::OnRecordProgress(WPARAM wParam, LPARAM) {
  if (m_Frame == nullptr) return 0;
  m_Frame->m_RecordedFrames = static_cast<uint32_t>(wParam);
  m_Frame->OnTriggerFrame();
  return 0;
}
