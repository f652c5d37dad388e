// The live view: the newest frame drawn at the fit size, the library's size, event and recording
// notices (see live_video.h).
#include <algorithm>

#include "app/common/scope_messages.h"
#include "app/layers/core/layer_set.h"
#include "app/layers/gdi/gdi_surface.h"
#include "app/layers/panes/layer_entry.h"
#include "app/layers/tools/drawing_tools.h"
#include "app/layers/ui/layer_module.h"
#include "app/views/live/live_video.h"
#include "app/views/view/view_services.h"
#include "resources/frame/menu_ids.h"
#include "shared/camera_interfaces.h"

// Shows a live picture and turns notices, commands and mouse input into changes of its layout,
// selection and measurements. A paint runs from OnPaint into OnDraw, which lays down margins,
// frame, shapes, overlays and selection from back to front. VideoRect and CurrentLiveZoom give the
// mapping between image pixels and client points, and the layer set holds a copy of it that is
// refreshed before drawing and before tool presses and drags. OnVideoSize rebuilds what is
// measured in image pixels when the frame size changes. OnCmdMsg switches the mouse mode, ending a
// selection band in progress first.
BEGIN_MESSAGE_MAP(CLiveView, CScopeView)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_SCOPE_VIEWREADY, OnGraphStarted)
ON_MESSAGE(WM_SCOPE_VIDEOSIZE, OnVideoSize)
ON_MESSAGE(WM_SCOPE_GRAPHNOTIFY, OnGraphNotify)
ON_MESSAGE(WM_SCOPE_GRAPHSTATE, OnCaptureState)
ON_MESSAGE(WM_SCOPE_RECORDFRAME, OnRecordProgress)
ON_MESSAGE(WM_SCOPE_LAYERTOOL, OnUnitsChanged)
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
ON_WM_RBUTTONDOWN()
ON_MESSAGE(WM_SCOPE_CAMERAFLAGS, OnCameraFlags)
ON_MESSAGE(WM_SCOPE_CAMERARECTS, OnCameraRects)
ZOOM_COMMANDS(OnLiveZoomCommand, OnUpdateLiveZoom)
ON_COMMAND(IDM_VIEW_FULLSCREEN, OnFullScreen)
ON_UPDATE_COMMAND_UI(IDM_VIEW_FULLSCREEN, OnUpdateFullScreen)
ON_COMMAND(ID_TOOL_CALIBRATE, OnCalibrate)
ON_UPDATE_COMMAND_UI(ID_TOOL_CALIBRATE, OnUpdateCalibrate)
ON_COMMAND(ID_TOOL_GRAY, OnGreyCalibration)
ON_UPDATE_COMMAND_UI(ID_TOOL_GRAY, OnUpdateGreyCalibration)
ON_COMMAND(ID_VIEW_PROPERTIES, OnViewProperties)
ON_UPDATE_COMMAND_UI(ID_VIEW_PROPERTIES, OnUpdateViewProperties)
ON_UPDATE_COMMAND_UI(IDM_VIDEO_WATERMARK, OnUpdateVideoWatermark)
ON_COMMAND_RANGE(IDM_RETICULE_CROSS, IDM_RETICULE_CROSS, OnReticule)
ON_COMMAND_RANGE(IDM_RETICULE_CIRCLE, IDM_RETICULE_CIRCLE, OnReticule)
ON_COMMAND_RANGE(IDM_RETICULE_HOLE, IDM_RETICULE_HOLE, OnReticule)
ON_UPDATE_COMMAND_UI(IDM_RETICULE_CROSS, OnUpdateReticule)
ON_UPDATE_COMMAND_UI(IDM_RETICULE_CIRCLE, OnUpdateReticule)
ON_UPDATE_COMMAND_UI(IDM_RETICULE_HOLE, OnUpdateReticule)
ON_COMMAND(ID_TOOL_ST4, OnSt4Test)
ON_UPDATE_COMMAND_UI(ID_TOOL_ST4, OnUpdateSt4Test)
END_MESSAGE_MAP()

void CLiveView::OnDestroy() {
  // The calibration dialog belongs to this view: it goes with it.
  if (m_CalibSheet != nullptr) m_CalibSheet->DestroyWindow();
  // IsWindow guards against a handle whose window is already gone.
  if (m_GreyCalDlg != nullptr && ::IsWindow(m_GreyCalDlg)) ::DestroyWindow(m_GreyCalDlg);
  m_GreyCalDlg = nullptr;
  CScopeView::OnDestroy();
}

// Works on the memory DC as well as directly on the window, so it takes the client size from the
// window and not from the DC.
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
  // The four bands meet without overlapping: top and bottom take the full width, left and right
  // only the height of the video. With a client of 800 x 600 and video from (100, 50) to (700,
  // 550), they are two strips of 800 x 50 and two of 100 x 500.
  const RECT bands[4] = {{0, 0, client.right, video.top},
                         {0, video.bottom, client.right, client.bottom},
                         {0, video.top, video.left, video.bottom},
                         {video.right, video.top, client.right, video.bottom}};
  // Where the video reaches or passes the client edge, the band there is empty or inverted and is
  // skipped.
  for (const RECT& b : bands)
    if (b.right > b.left && b.bottom > b.top) ::FillRect(hdc, &b, back);
  int w = 0, h = 0;
  Live().ImageSize(&w, &h);
  auto* frame = m_VideoFrame;
  const VidlinkApi& api = Vidlink();
  // The tests run left to right, so the library is called only with a graph and a loaded function.
  // If one of them fails, or the draw itself does, the rectangle is filled black and no pixel
  // stays unpainted.
  if (frame == nullptr || frame->m_Graph == nullptr || !api.vidlink_draw ||
      !api.vidlink_draw(frame->m_Graph, hdc, &video, w, h))
    ::FillRect(hdc, &video, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  // These must follow the video, which would otherwise cover them.
  DrawLiveLayers(hdc, video);
  DrawLiveOverlays(hdc, video);
  DrawLiveSelection(hdc, video);
  // The tool being drawn with shows its feedback over everything.
  if (!zv::views::Services().astronomy && ::GetDeviceCaps(hdc, TECHNOLOGY) != DT_RASPRINTER)
    zv::layers::DrawToolFeedback(m_hWnd, hdc);
}

void CLiveView::DrawLiveLayers(HDC dc, const CRect& video) {
  if (zv::views::Services().astronomy || m_Layers.GetVisibleShapeCount() == 0) return;
  // The shapes are placed relative to live-image pixel (0, 0) at the live zoom.
  const zv::zoom::Ratio z = CurrentLiveZoom();
  // The layer set keeps its own copy of the mapping. It is renewed at each draw because the video
  // rectangle and the zoom can change between paints.
  m_Layers.selection_->origin = {video.left, video.top};
  m_Layers.selection_->zoom_num = z.num;
  m_Layers.selection_->zoom_den = z.den;
  // The clip is set before the origin moves, because IntersectClipRect takes logical coordinates:
  // the other way round, video.left and video.top would be added twice. RestoreDC undoes clip,
  // origin and background mode together, so the overlays drawn next use client coordinates again.
  const int saved = ::SaveDC(dc);
  ::IntersectClipRect(dc, video.left, video.top, video.right, video.bottom);
  ::SetViewportOrgEx(dc, video.left, video.top, nullptr);
  ::SetBkMode(dc, TRANSPARENT);
  zv::layers::DrawLayerSet(dc, m_Layers, zv::layers::LayerLabelFont(), false);
  ::RestoreDC(dc, saved);
}

void CLiveView::OnPaint() {
  PAINTSTRUCT ps;
  HDC hdc = ::BeginPaint(m_hWnd, &ps);
  // Each frame is composed off screen, video, shapes and overlays together, so that nothing flickers.
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  // A client area without width or height gets no memory DC. The bitmap is then null too, and the
  // painting goes straight to the window.
  HDC mem = client.right > 0 && client.bottom > 0 ? ::CreateCompatibleDC(hdc) : nullptr;
  HBITMAP bitmap = mem != nullptr ? ::CreateCompatibleBitmap(hdc, client.right, client.bottom) : nullptr;
  if (bitmap != nullptr) {
    // The previous bitmap is kept so that it can be selected back, since GDI does not delete a
    // bitmap that is still selected into a DC.
    HGDIOBJ old = ::SelectObject(mem, bitmap);
    OnDraw(CDC::FromHandle(mem));
    ::BitBlt(hdc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteObject(bitmap);
  } else {
    // Without an off-screen bitmap the same picture is drawn in place, at the price of some
    // flicker.
    OnDraw(CDC::FromHandle(hdc));
  }
  // Outside the branch, because the DC may exist although its bitmap could not be made.
  if (mem != nullptr) ::DeleteDC(mem);
  ::EndPaint(m_hWnd, &ps);
}

// TRUE tells Windows that the background is done, so no brush flashes up between two frames.
BOOL CLiveView::OnEraseBkgnd(CDC*) {
  return TRUE;   // OnDraw paints every pixel
}

namespace {
// The camera answers a ROI at its current resolution.
bool CameraHasRoi(const CScopeFrame* f) {
  // m_Camera is used as an IZoltcam only for source kind 1, so the kind is tested before the cast.
  if (f == nullptr || f->m_SourceKind != 1 || f->m_Camera == nullptr) return false;
  unsigned x = 0, y = 0, w = 0, h = 0;
  // Only the success of the call matters; the values are dropped.
  return SUCCEEDED(static_cast<IZoltcam*>(f->m_Camera)->get_Roi(&x, &y, &w, &h));
}

// A frame size that is the camera's region of interest at the live window's resolution: the video
// follows the ROI, and the ROI values stay.
bool DeliversItsRoi(const CScopeFrame* f, const LiveVideoValues& live, int w, int h) {
  // The stored values are compared first, and the camera is asked only when they match. With a
  // capture size of 1920 x 1080 and an active ROI of 640 x 480, a 640 x 480 frame passes if the
  // camera still reports 1920 x 1080 as its size. Had the camera switched to a 640 x 480
  // resolution, get_Size would differ from CaptureWidth and CaptureHeight, and the frame would
  // count as a new size.
  if (!live.RoiActive || w != live.RoiWidth || h != live.RoiHeight) return false;
  if (f == nullptr || f->m_SourceKind != 1 || f->m_Camera == nullptr) return false;
  auto* cam = static_cast<IZoltcam*>(f->m_Camera);
  int cw = 0, ch = 0;
  unsigned x = 0, y = 0, rw = 0, rh = 0;
  return SUCCEEDED(cam->get_Size(&cw, &ch)) && cw == live.CaptureWidth && ch == live.CaptureHeight &&
         SUCCEEDED(cam->get_Roi(&x, &y, &rw, &rh)) && static_cast<int>(rw) == w && static_cast<int>(rh) == h;
}
}   // namespace

LRESULT CLiveView::OnGraphStarted(WPARAM, LPARAM) {
  Live().RoiSupported = CameraHasRoi(m_VideoFrame);
  RefreshCameraRects();
  ::ShowScrollBar(m_hWnd, SB_BOTH, FALSE);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return 0;
}

// With both parameters zero the library is not asked for a size, and the layout is rebuilt from
// the values in Live(). Otherwise an unchanged size or an arriving ROI returns early, which keeps
// the selection, guides and shapes that the steps further down would reset.
LRESULT CLiveView::OnVideoSize(WPARAM wParam, LPARAM lParam) {
  const VidlinkApi& api = Vidlink();
  if ((wParam != 0 || lParam != 0) && m_VideoFrame && m_VideoFrame->m_Graph && api.vidlink_video_size) {
    int w = 0, h = 0;
    if (api.vidlink_video_size(m_VideoFrame->m_Graph, &w, &h)) {
      if (w == Live().CaptureWidth && h == Live().CaptureHeight) return 0;   // the same size changes nothing
      if (DeliversItsRoi(m_VideoFrame, Live(), w, h)) {
        // The camera's region arrived at the same resolution: ApplyRoi has laid the view out for it.
        UpdateViewPanes();
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        return 0;
      }
      if (m_VideoFrame->m_SourceKind == 1) Live().RoiSupported = CameraHasRoi(m_VideoFrame);
      // Called while Live() still holds the old capture size, which the next two lines overwrite.
      ScaleReticule(w, h);
      Live().CaptureWidth = w;
      Live().CaptureHeight = h;
      Live().ClearRoi();
      // {0, 0} stands for no applied zoom, so the choice near the end of this method falls to
      // FitLiveZoom.
      m_AppliedLiveZoom = {0, 0};
    }
  }
  // The overlays follow the new size (see live_roi.cpp).
  {
    int w = 0, h = 0;
    Live().ImageSize(&w, &h);
    // The middle third in each direction: an image of 1920 x 1080 gives (640, 360) to (1280, 720).
    m_GreyRect = zv::live::RectF{w / 3.0f, h / 3.0f, w - w / 3.0f, h - h / 3.0f};
    // An open dialog is closed here because the rectangle has just been set anew.
    if (m_GreyCalDlg != nullptr && ::IsWindow(m_GreyCalDlg)) ::DestroyWindow(m_GreyCalDlg);
    m_GreyCalDlg = nullptr;
    m_GreyHandle = -1;
    RestoreReticulePosition(w, h);
    if (m_Flags & VF_SELECTION) {
      // The selection stays inside the new image; one that no longer covers a pixel goes.
      m_Select.m_Rect.left = std::clamp(m_Select.m_Rect.left, 0.0f, static_cast<float>(w));
      m_Select.m_Rect.right = std::clamp(m_Select.m_Rect.right, 0.0f, static_cast<float>(w));
      m_Select.m_Rect.top = std::clamp(m_Select.m_Rect.top, 0.0f, static_cast<float>(h));
      m_Select.m_Rect.bottom = std::clamp(m_Select.m_Rect.bottom, 0.0f, static_cast<float>(h));
      // Clamping can collapse a selection: one from x = 1500 to 1800 in an image now 1280 wide
      // becomes 1280 to 1280, has no width, and loses its flag.
      if (m_Select.m_Rect.right - m_Select.m_Rect.left < 1 || m_Select.m_Rect.bottom - m_Select.m_Rect.top < 1)
        m_Flags &= ~VF_SELECTION;
    }
    zv::edit::DropGuidesOutsideImage(m_Guides, w, h);
    RefreshCameraRects();
    // Comes before UpdateLiveLayerScale, which takes the shapes' resolution from Live().
    UpdateLivePixelSize(Live());
    // A new frame size starts the measurements afresh, on the new picture and at its pixel size.
    if (!zv::views::Services().astronomy) {
      m_Layers.Reset();
      m_Layers.SetImageRect({0, 0, w, h});
      UpdateLiveLayerScale();
    }
  }
  // The still size is asked for separately from the video size; if the call fails, the earlier
  // values stay.
  if (m_VideoFrame && m_VideoFrame->m_Graph && api.vidlink_stillimage_size) {
    int w = 0, h = 0;
    if (api.vidlink_stillimage_size(m_VideoFrame->m_Graph, &w, &h)) {
      Live().StillWidth = w;
      Live().StillHeight = h;
    }
  }
  // Posted, not sent, so the video frame takes it from its message queue and not in the middle of
  // this handler.
  if (m_VideoFrame) ::PostMessageW(m_VideoFrame->m_hWnd, WM_SCOPE_VIDEOSIZE, 0, 0);
  UpdateViewPanes();
  ::ShowScrollBar(m_hWnd, SB_BOTH, FALSE);
  // A zoom that is still set is applied again; this is the case when the layout is rebuilt without
  // a new frame size. After a new size the ratio is {0, 0} and the picture is fitted.
  if (m_AppliedLiveZoom.num > 0 && m_AppliedLiveZoom.den > 0)
    SetLiveZoom(m_AppliedLiveZoom.den, m_AppliedLiveZoom.num, FALSE);
  else
    FitLiveZoom();
  VideoFrame()->UpdateVideoScale();
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return 0;
}

LRESULT CLiveView::OnGraphNotify(WPARAM wParam, LPARAM lParam) {
  if (m_VideoFrame == nullptr || m_VideoFrame->m_Graph == nullptr) return 0;
  // Graph events (a removed device among them) are the library's to handle.
  if (Vidlink().vidlink_notify) Vidlink().vidlink_notify(m_VideoFrame->m_Graph, wParam, lParam);
  return 0;
}

LRESULT CLiveView::OnCaptureState(WPARAM wParam, LPARAM lParam) {
  // wParam 2: a stream source ended; 3: the broadcast started (lParam 1) or stopped.
  if (wParam == 2 && m_VideoFrame && m_VideoFrame->m_Graph) VideoFrame()->OnSourceEnded(lParam != 0);
  // Runs for every state, 2 included. The graph is tested again after OnSourceEnded, so the batch
  // step needs one that is still there.
  if (m_VideoFrame && m_VideoFrame->m_Graph) VideoFrame()->AdvanceBatchRecord(wParam, lParam);
  return 0;
}

LRESULT CLiveView::OnRecordProgress(WPARAM wParam, LPARAM) {
  if (m_VideoFrame == nullptr) return 0;
  // wParam carries the frame count, which is stored before OnTriggerFrame runs.
  m_VideoFrame->m_RecordedFrames = static_cast<uint32_t>(wParam);
  VideoFrame()->OnTriggerFrame();
  return 0;
}

// ---- image selection ----

bool CLiveView::ClientToLive(CPoint point, float* x, float* y) const {
  int w = 0, h = 0;
  Live().ImageSize(&w, &h);
  const zv::zoom::Ratio z = CurrentLiveZoom();
  // On failure x and y are left untouched. Both parts of the ratio must be positive, as the
  // conversion divides by num.
  if (w <= 0 || h <= 0 || z.num <= 0 || z.den <= 0) return false;
  // Client to image is the inverse of drawing: subtract the video corner, then multiply by den /
  // num. With the video at x = 100 and a zoom of 1/2, client x = 350 gives 250 * 2 / 1 = 500. The
  // clamp includes w and h themselves, so a selection can reach the far edge of the last pixel.
  const CRect video = VideoRect();
  *x = std::clamp(static_cast<float>(point.x - video.left) * z.den / z.num, 0.0f, static_cast<float>(w));
  *y = std::clamp(static_cast<float>(point.y - video.top) * z.den / z.num, 0.0f, static_cast<float>(h));
  return true;
}

bool CLiveView::LiveSelectPress(CPoint point) {
  if (m_VideoFrame == nullptr || m_VideoFrame->m_Graph == nullptr || !VideoRect().PtInRect(point)) return false;
  float x = 0, y = 0;
  if (!ClientToLive(point, &x, &y)) return false;
  // Every press starts a new band; the old selection goes.
  m_Select.m_Rect = {x, y, x, y};
  // VF_RUBBERBAND marks a band being dragged and VF_SELECTION a finished one; LiveSelectRelease
  // exchanges them.
  m_Flags = (m_Flags & ~VF_SELECTION) | VF_RUBBERBAND;
  m_LiveBand = true;
  // The pressed point stays fixed as the anchor, and each drag builds the rectangle from it and
  // the current point.
  m_BandX = x, m_BandY = y;
  ::SetCapture(m_hWnd);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return true;
}

bool CLiveView::LiveSelectDrag(CPoint point) {
  float x = 0, y = 0;
  if (!ClientToLive(point, &x, &y)) return false;
  // Ordering the corners keeps left <= right and top <= bottom in whatever direction the mouse
  // goes: anchor (500, 300) and point (200, 450) give (200, 300) to (500, 450).
  m_Select.m_Rect = {std::min(x, m_BandX), std::min(y, m_BandY), std::max(x, m_BandX), std::max(y, m_BandY)};
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return true;
}

bool CLiveView::LiveSelectRelease(CPoint point) {
  // The release point counts as the last step of the drag. If it can't be converted, the rectangle
  // from the previous step stands.
  LiveSelectDrag(point);
  m_LiveBand = false;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  // A click without a drag leaves no selection.
  if (m_Select.m_Rect.right - m_Select.m_Rect.left < 1 || m_Select.m_Rect.bottom - m_Select.m_Rect.top < 1)
    m_Flags &= ~(VF_SELECTION | VF_RUBBERBAND);
  else
    m_Flags = (m_Flags & ~VF_RUBBERBAND) | VF_SELECTION;
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return true;
}

void CLiveView::DrawLiveSelection(HDC dc, const CRect& video) {
  if (!m_Select.HasSelection()) return;
  const zv::zoom::Ratio z = CurrentLiveZoom();
  // The cast keeps the division out of integers, where a zoom of 1/2 would become 0.
  const double k = static_cast<double>(z.num) / z.den;
  // Adding 0.5 before the cut to int rounds to the nearest pixel, which holds because image
  // coordinates are not negative: 101 at 1/2 gives 50.5, then 51.
  const int left = video.left + static_cast<int>(m_Select.m_Rect.left * k + 0.5);
  const int top = video.top + static_cast<int>(m_Select.m_Rect.top * k + 0.5);
  // GDI's Rectangle leaves out its right and bottom edges, hence the + 1 on both in the call.
  const int right = video.left + static_cast<int>(m_Select.m_Rect.right * k + 0.5);
  const int bottom = video.top + static_cast<int>(m_Select.m_Rect.bottom * k + 0.5);
  HPEN pen = ::CreatePen(PS_DOT, 1, RGB(255, 255, 255));
  HGDIOBJ old_pen = ::SelectObject(dc, pen);
  HGDIOBJ old_brush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  // XOR with white inverts what lies beneath, so the outline shows on dark and bright pictures
  // alike. It is drawn over a fresh frame at each paint and needs no erasing.
  const int old_rop = ::SetROP2(dc, R2_XORPEN);
  ::Rectangle(dc, left, top, right + 1, bottom + 1);
  ::SetROP2(dc, old_rop);
  ::SelectObject(dc, old_brush);
  ::SelectObject(dc, old_pen);
  ::DeleteObject(pen);
}

// ---- the measurements' scale ----

void CLiveView::UpdateLiveLayerScale() {
  if (zv::views::Services().astronomy) return;
  m_Layers.SetResolution(Live().LayerPixelSize());
  // The shapes' labels are measured again at the next paint.
  m_Layers.redraw_ = 1;
  if (m_hWnd != nullptr) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

LRESULT CLiveView::OnUnitsChanged(WPARAM event, LPARAM) {
  // The same message brings other layer events too; only these two change the units shown, and the
  // rest are ignored.
  if (event != zv::layers::kEventUnitTable && event != zv::layers::kEventLengthUnit) return 0;
  VideoFrame()->UpdateVideoScale();
  m_Layers.redraw_ = 1;
  if (m_hWnd != nullptr) ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return 0;
}

// ---- measurement tools and mouse modes ----

BOOL CLiveView::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) {
  // A non-null handler_info means the framework is only looking up a handler, so nothing may be
  // carried out then and the base class answers.
  if (handler_info == nullptr && (code == CN_COMMAND || code == CN_UPDATE_COMMAND_UI)) {
    const bool picture = m_VideoFrame != nullptr && m_VideoFrame->m_Graph != nullptr;
    const bool astronomy = zv::views::Services().astronomy;
    auto* ui = code == CN_UPDATE_COMMAND_UI ? static_cast<CCmdUI*>(extra) : nullptr;
    // Full-screen video exports no picture.
    if (id == IDM_EXPORT_IMAGE && ui == nullptr && Live().FullScreen) return TRUE;
    const int mode = ToolModeOfCommand(id);
    // A negative mode means that the id is not a measurement tool.
    if (mode >= 0) {
      // The measurement tools: shapes are drawn on the live picture (never in astronomy mode).
      if (ui != nullptr) {
        // Mode 0 also needs a current shape to act on; the other tools need only a picture outside
        // astronomy mode.
        ui->Enable(picture && !astronomy && (mode != 0 || m_Layers.current_ != nullptr));
        // Mode 0 is checked by the draw mode alone, the others only while the mouse is in measure
        // mode as well. After Track or Image Select the draw mode is -1, so no tool shows a check.
        ui->SetCheck(picture && (mode == 0 ? zv::layers::GetDrawMode() == 0
                                           : m_MouseMode == MM_MEASURE && zv::layers::GetDrawMode() == mode));
      } else if (picture && !astronomy) {
        // Ended before the mode changes, so that the capture and the band flag do not carry over
        // into the new mode.
        EndLiveSelectBand();
        m_MouseMode = g_MouseMode = MM_MEASURE;
        zv::layers::SetDrawMode(mode);
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
      }
      return TRUE;
    }
    if (id == ID_TOOL_TRACK || id == ID_TOOL_RECTSELECT) {
      const int32_t wanted = id == ID_TOOL_TRACK ? MM_TRACK : MM_IMAGESELECT;
      if (ui != nullptr) {
        ui->Enable(picture);
        ui->SetCheck(m_MouseMode == wanted);
        return TRUE;
      }
      // TRUE ends the routing: without a picture the command is swallowed and does not reach the
      // base class.
      if (!picture) return TRUE;
      EndLiveSelectBand();
      if (m_MouseMode != wanted) {
        m_MouseMode = g_MouseMode = wanted;
        zv::layers::SetDrawMode(-1);
        // Image Select gives up the current shape; Track leaves it current.
        if (!astronomy && wanted == MM_IMAGESELECT && m_Layers.current_ != nullptr) m_Layers.SetCurrentLayer(-1);
      } else if (wanted == MM_IMAGESELECT) {
        // Choosing Image Select again clears the selection.
        m_Flags &= ~(VF_SELECTION | VF_RUBBERBAND);
      }
      ::InvalidateRect(m_hWnd, nullptr, FALSE);
      return TRUE;
    }
  }
  return CScopeView::OnCmdMsg(id, code, extra, handler_info);
}

void CLiveView::EndLiveSelectBand() {
  if (!m_LiveBand) return;
  m_LiveBand = false;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  // LiveSelectPress has already cleared VF_SELECTION, so dropping the band flag leaves no
  // selection behind.
  m_Flags &= ~VF_RUBBERBAND;
}

// Called before a point is handed to a tool, because the tools work with the layer set's copy of
// the mapping and scrolling or zooming may have changed it since the last paint.
void CLiveView::SyncLiveLayerMapping() {
  const CRect video = VideoRect();
  const zv::zoom::Ratio z = CurrentLiveZoom();
  m_Layers.selection_->origin = {video.left, video.top};
  m_Layers.selection_->zoom_num = z.num;
  m_Layers.selection_->zoom_den = z.den;
  m_Layers.view_window_ = m_hWnd;
  zv::layers::SetBandRepaintMode(true);
}

bool CLiveView::LiveToolPress(UINT flags, CPoint point) {
  if (zv::views::Services().astronomy || m_VideoFrame == nullptr || m_VideoFrame->m_Graph == nullptr) return false;
  SyncLiveLayerMapping();
  zv::layers::ToolOnLButtonDown(m_hWnd, flags, point);
  return true;
}

bool CLiveView::LiveToolDrag(UINT flags, CPoint point) {
  // A drag needs an active tool; false reports that the move was not used.
  if (zv::views::Services().astronomy || zv::layers::GetToolForMode() == nullptr) return false;
  SyncLiveLayerMapping();
  zv::layers::ToolOnMouseMove(m_hWnd, flags, point);
  return true;
}

bool CLiveView::LiveToolRelease() {
  if (zv::views::Services().astronomy) return false;
  // Only a current shape has something to finish. No mapping is renewed here, since no point is
  // passed, and the release counts as handled either way.
  if (m_Layers.current_ != nullptr) zv::layers::ToolOnLButtonUp(m_hWnd);
  return true;
}

// ---- a change of source ----

void CLiveView::CloseToolWindows() {
  if (m_GreyCalDlg != nullptr && ::IsWindow(m_GreyCalDlg)) ::DestroyWindow(m_GreyCalDlg);
  m_GreyCalDlg = nullptr;
  m_GreyHandle = -1;
  // A sheet running modally is left alone, as its own loop is still using it.
  if (m_CalibSheet != nullptr && !m_CalibModal) m_CalibSheet->DestroyWindow();   // CalibrationClosed clears
  CloseSt4Dialog();
  // The mode is set to 0 directly because the Track command returns early in OnCmdMsg when there
  // is no graph. With a graph, the command then completes the switch and resets the draw mode.
  if (m_MouseMode == 3 || m_MouseMode == 4 || m_MouseMode == 5) {
    m_MouseMode = 0;
    if (m_hWnd != nullptr) ::SendMessageW(m_hWnd, WM_COMMAND, ID_TOOL_TRACK, 0);
  }
}

void CLiveView::OnRButtonDown(UINT flags, CPoint point) {
  if (m_VideoFrame != nullptr && m_VideoFrame->m_Graph != nullptr) {
    // The first right click in Image Select only removes the selection; with none left, the click
    // goes on to the base class.
    if (m_MouseMode == MM_IMAGESELECT && m_Select.HasSelection()) {
      EndLiveSelectBand();
      m_Flags &= ~(VF_SELECTION | VF_RUBBERBAND);
      ::InvalidateRect(m_hWnd, nullptr, FALSE);
      return;
    }
    if (m_MouseMode == MM_MEASURE && !zv::views::Services().astronomy) {
      SyncLiveLayerMapping();
      // With a shape and a tool at hand the click belongs to the tool; otherwise it leaves
      // measuring by way of the Track command.
      if (m_Layers.current_ != nullptr && zv::layers::GetToolForMode() != nullptr)
        zv::layers::ToolOnRButtonDown(m_hWnd, flags, point);
      else
        OnCmdMsg(ID_TOOL_TRACK, CN_COMMAND, nullptr, nullptr);
      return;
    }
  }
  CScopeView::OnRButtonDown(flags, point);
}
