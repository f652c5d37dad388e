// The camera's rectangles over the live view (white balance, auto exposure, ROI) with their flip
// mirroring and the ROI command; the live zoom and full screen; the mouse editing of every overlay
// (camera rectangles, grey-calibration box, calibration line, reticule); the hidden service settings.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "app/common/scope_messages.h"
#include "app/layers/ui/layer_clipboard.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/edit/core/selection_edit.h"
#include "app/views/live/calibrate_dlg.h"
#include "app/views/live/live_video.h"
#include "app/views/view/view_services.h"
#include "platform/vidlink/client/vidlink_client.h"
#include "shared/camera_interfaces.h"

using zv::live::RectF;
using zv::live::RectI;

namespace {

// Keeps the overlay rectangles, zoom and scroll position of the live view in step with the camera
// and the mouse. Camera rectangles are held in pixels of the delivered picture: reading them
// subtracts the region's origin and then mirrors for the flips, and writing them undoes this in
// reverse order. Hit tests scale them by CurrentLiveZoom and place them with VideoRect. A press
// stores a handle, DragOverlay edits the rectangle that owns it, and the release sets it back to
// -1. ApplyRoi changes the region, ending open tools first and then realigning what depended on
// the old picture size.
IZoltcam* CameraOf(const CScopeFrame* f) {
  return f != nullptr && f->m_SourceKind == 1 ? static_cast<IZoltcam*>(f->m_Camera) : nullptr;
}

// Such a source has only the white balance rectangle, reached through the library's numbered
// properties instead of an IZoltcam.
bool FbsOf(const CScopeFrame* f) {
  return f != nullptr && f->m_SourceKind == 3 && f->m_FbsDevice;
}

RectF ToF(const RECT& r) {
  return RectF{static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
               static_cast<float>(r.bottom)};
}

RectI ToI(const RectF& r) {
  return RectI{static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
               static_cast<int>(r.bottom)};
}

RECT ToRect(const RectI& r) {
  return RECT{r.left, r.top, r.right, r.bottom};
}

// A missing camera or a failed read counts as not flipped, so both outputs are always set.
void ReadFlips(IZoltcam* cam, bool* h, bool* v) {
  int hf = 0, vf = 0;
  *h = cam != nullptr && SUCCEEDED(cam->get_HFlip(&hf)) && hf != 0;
  *v = cam != nullptr && SUCCEEDED(cam->get_VFlip(&vf)) && vf != 0;
}

// Falls back to 96 when there is no screen context or the reported value is not positive, so
// callers can scale by it directly.
int ScreenDpiY() {
  HDC dc = ::GetDC(nullptr);
  const int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ::ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

// 600/3000 becomes 1/5. With a divisor of 0 or 1 the pair is returned as it came, which also
// covers 0/0.
zv::zoom::Ratio Reduced(int num, int den) {
  const int g = std::gcd(num, den);
  return g > 1 ? zv::zoom::Ratio{num / g, den / g} : zv::zoom::Ratio{num, den};
}

// Returns null for a hit without a cursor of its own, so callers test the result before they set
// it.
HCURSOR HandleCursor(int hit) {
  switch (zv::edit::GetHandleCursor(hit)) {
    case zv::edit::HandleCursor::kMove: return ::LoadCursorW(nullptr, IDC_SIZEALL);
    case zv::edit::HandleCursor::kDiagonalNwSe: return ::LoadCursorW(nullptr, IDC_SIZENWSE);
    case zv::edit::HandleCursor::kDiagonalNeSw: return ::LoadCursorW(nullptr, IDC_SIZENESW);
    case zv::edit::HandleCursor::kVertical: return ::LoadCursorW(nullptr, IDC_SIZENS);
    case zv::edit::HandleCursor::kHorizontal: return ::LoadCursorW(nullptr, IDC_SIZEWE);
    default: return nullptr;
  }
}

// A region covering the whole capture size from the origin is the same as no region and is stored
// as cleared, so RoiActive is true only for a real cut-out.
void SetRoiValues(LiveVideoValues& live, int w, int h, int left, int top) {
  if (left == 0 && top == 0 && w == live.CaptureWidth && h == live.CaptureHeight) {
    live.ClearRoi();
    return;
  }
  live.RoiActive = true;
  live.RoiLeft = left, live.RoiTop = top, live.RoiWidth = w, live.RoiHeight = h;
}

// The live region values as they stood before ApplyRoi overwrote them, kept so that RoiTaken can
// put them back.
struct SavedRoi {
  bool active;
  int left, top, width, height;
};

// A camera that refuses the region (a DirectShow host that does not take the new frame size, for
// one) keeps its old readout: the live values go back to it and the user is told, rather than the
// window showing a region the camera does not deliver.
bool RoiTaken(LiveVideoValues& live, HRESULT hr, const SavedRoi& saved) {
  if (SUCCEEDED(hr)) return true;
  live.RoiActive = saved.active;
  live.RoiLeft = saved.left, live.RoiTop = saved.top, live.RoiWidth = saved.width, live.RoiHeight = saved.height;
  zv::views::ShowMessage(
      zv::views::ImageDialogText("ids_roifailed", u"The camera did not take the region of interest."),
      MB_OK | MB_ICONERROR);
  return false;
}

// The dark field was taken for the old readout size: the camera pane's dark-field section drops it
// for the new size and unchecks "Enable".
void ResetDarkFieldCorrection(const zv::live::LiveServices& services) {
  // The callback may be unset, in which case there is nothing to reset.
  if (services.resetDarkField) services.resetDarkField();
}

}   // namespace

// ---- camera rectangles ----

CameraRect* CLiveView::CameraRectOf(int which) {
  // The numbers 0 for auto exposure, 1 for white balance and 2 for the region are shared by
  // OnCameraFlags, GetCameraRectInView and the mouse code, so they must change together.
  return which == 0 ? &m_AeRect : which == 1 ? &m_WbRect : which == 2 ? &m_RoiRect : nullptr;
}

// An FBS source accepts only the white balance rectangle; requests for the other two are ignored
// there.
void CLiveView::ShowCameraRect(BOOL shown, int which) {
  if (m_VideoFrame == nullptr) return;
  if (m_VideoFrame->m_SourceKind == 1) {
    CameraRect* r = CameraRectOf(which);
    if (r == nullptr) return;
    r->shown = shown ? 1 : 0;
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
  } else if (FbsOf(m_VideoFrame) && which == 1) {
    m_WbRect.shown = shown ? 1 : 0;
  }
}

// Mirrors within the delivered picture, so the rectangle must be relative to that picture and not
// to the whole sensor. The same call serves both directions, from the camera to the view and back.
RectF CLiveView::MirrorCameraRect(RectF rect) const {
  bool h = false, v = false;
  if (IZoltcam* cam = CameraOf(m_VideoFrame)) {
    ReadFlips(cam, &h, &v);
  } else if (FbsOf(m_VideoFrame) && m_VideoFrame->m_Graph) {
    const auto get_fbs = VidlinkEntry<decltype(&::vidlink_get_fbs)>("vidlink_get_fbs");
    int hv = 0, vv = 0;
    // Property 3 holds the horizontal flip and 4 the vertical one. A failed read counts as not
    // flipped.
    h = get_fbs && get_fbs(m_VideoFrame->m_Graph, 3, &hv) >= 0 && hv != 0;
    v = get_fbs && get_fbs(m_VideoFrame->m_Graph, 4, &vv) >= 0 && vv != 0;
  }
  int w = 0, ht = 0;
  Live().ImageSize(&w, &ht);
  return zv::live::MirrorRect(rect, static_cast<float>(w), static_cast<float>(ht), h, v);
}

// Loads the rectangles from the camera and converts them to the delivered picture. The order
// matters: m_RoiRect holds the region in sensor coordinates while the other two are checked
// against it, and only then is it replaced by the full picture.
void CLiveView::RefreshCameraRects() {
  if (m_VideoFrame == nullptr) return;
  int w = 0, h = 0;
  Live().ImageSize(&w, &h);
  if (IZoltcam* cam = CameraOf(m_VideoFrame)) {
    RECT wb{}, ae{};
    // A failed read keeps the rectangle's previous value.
    if (SUCCEEDED(cam->get_AWBRect(&wb))) m_WbRect.rect = ToF(wb);
    if (SUCCEEDED(cam->get_AERect(&ae))) m_AeRect.rect = ToF(ae);
    unsigned x = 0, y = 0, rw = 0, rh = 0;
    if (SUCCEEDED(cam->get_Roi(&x, &y, &rw, &rh)))
      m_RoiRect.rect =
          RectF{static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + rw), static_cast<float>(y + rh)};
    if (Live().RoiActive) {
      const RectI roi = ToI(m_RoiRect.rect);
      // A box reaching outside the new region would lie partly off the picture, so it is replaced
      // by a default box before the conversion below.
      if (!zv::live::RectInside(ToI(m_WbRect.rect), roi)) ResetAwbRect();
      if (!zv::live::RectInside(ToI(m_AeRect.rect), roi)) ResetAeRect();
      const float dx = static_cast<float>(Live().RoiLeft), dy = static_cast<float>(Live().RoiTop);
      // From sensor to picture coordinates: with the region starting at 600, a left edge of 800
      // becomes 200. This comes before the mirroring, which works with the picture's own width.
      for (CameraRect* r : {&m_WbRect, &m_AeRect})
        r->rect = RectF{r->rect.left - dx, r->rect.top - dy, r->rect.right - dx, r->rect.bottom - dy};
    }
    // The region frame starts out around the whole delivered picture, ready to be dragged to the
    // next choice.
    m_RoiRect.rect = RectF{0, 0, static_cast<float>(w), static_cast<float>(h)};
    m_WbRect.rect = MirrorCameraRect(m_WbRect.rect);
    m_AeRect.rect = MirrorCameraRect(m_AeRect.rect);
  } else if (FbsOf(m_VideoFrame)) {
    const float W = static_cast<float>(Live().CaptureWidth), H = static_cast<float>(Live().CaptureHeight);
    // The default is the middle fifth in each direction, 768 to 1152 for a width of 1920. It stays
    // when a property cannot be read or the values fail the test below.
    m_WbRect.rect = RectF{0.4f * W, 0.4f * H, 0.6f * W, 0.6f * H};
    const auto get_fbs = VidlinkEntry<decltype(&::vidlink_get_fbs)>("vidlink_get_fbs");
    int v[4] = {};
    bool all = get_fbs != nullptr && m_VideoFrame->m_Graph != nullptr;
    // Reading stops at the first failure, since a partly read rectangle is not used.
    for (int i = 0; i < 4 && all; ++i) all = get_fbs(m_VideoFrame->m_Graph, 113 + i, &v[i]) >= 0;
    // 113 left, 114 right, 115 top, 116 bottom.
    if (all && v[1] - v[0] >= 48 && v[3] - v[2] >= 32 && v[0] >= 0 && v[2] >= 0 && v[1] < Live().CaptureWidth &&
        v[3] < Live().CaptureHeight)
      m_WbRect.rect =
          RectF{static_cast<float>(v[0]), static_cast<float>(v[2]), static_cast<float>(v[1]), static_cast<float>(v[3])};
    m_WbRect.rect = MirrorCameraRect(m_WbRect.rect);
  }
}

void CLiveView::ResetAeRect() {
  IZoltcam* cam = CameraOf(m_VideoFrame);
  if (cam == nullptr) return;
  // The box is computed from m_RoiRect and the active region's origin, so m_RoiRect has to be
  // current before this call.
  const RectI box = zv::live::DefaultCameraBox(m_RoiRect.rect, Live().RoiActive ? Live().RoiLeft : 0,
                                               Live().RoiActive ? Live().RoiTop : 0);
  m_AeRect.rect = RectF{static_cast<float>(box.left), static_cast<float>(box.top), static_cast<float>(box.right),
                        static_cast<float>(box.bottom)};
  ApplyAeRect();
  RECT back{};
  // The camera may have adjusted the box, so its own values are taken over. They are in sensor
  // coordinates, which RefreshCameraRects then converts.
  if (SUCCEEDED(cam->get_AERect(&back))) m_AeRect.rect = ToF(back);
}

void CLiveView::ResetAwbRect() {
  IZoltcam* cam = CameraOf(m_VideoFrame);
  if (cam == nullptr) return;
  const RectI box = zv::live::DefaultCameraBox(m_RoiRect.rect, Live().RoiActive ? Live().RoiLeft : 0,
                                               Live().RoiActive ? Live().RoiTop : 0);
  m_WbRect.rect = RectF{static_cast<float>(box.left), static_cast<float>(box.top), static_cast<float>(box.right),
                        static_cast<float>(box.bottom)};
  ApplyWbRect();
  RECT back{};
  // As in ResetAeRect, this leaves the camera's own sensor coordinates behind when the read
  // succeeds.
  if (SUCCEEDED(cam->get_AWBRect(&back))) m_WbRect.rect = ToF(back);
}

namespace {

// The rectangle as the camera takes it: mirrored for its flips, moved by the active ROI, pulled
// inside the picture (the pipeline refuses an edge on the last column or row).
RECT CameraSideRect(const CLiveView& view, RectF r) {
  // Mirroring comes first because it refers to the delivered picture. Adding the region's origin
  // before it would reflect the rectangle about the wrong axis.
  r = view.MirrorCameraRect(r);
  const LiveVideoValues& live = view.Live();
  if (live.RoiActive) {
    const float dx = static_cast<float>(live.RoiLeft), dy = static_cast<float>(live.RoiTop);
    r = RectF{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  }
  // The limits are those of the full capture size, since the rectangle is in sensor coordinates by
  // now.
  return ToRect(zv::live::ClampForCamera(ToI(r), live.CaptureWidth, live.CaptureHeight));
}

}   // namespace

void CLiveView::ApplyAeRect() {
  if (IZoltcam* cam = CameraOf(m_VideoFrame)) {
    RECT r = CameraSideRect(*this, m_AeRect.rect);
    cam->put_AERect(&r);
  }
}

// An IZoltcam takes the rectangle in one call with the region added, while an FBS device takes
// four separate properties and only the mirroring.
void CLiveView::ApplyWbRect() {
  if (IZoltcam* cam = CameraOf(m_VideoFrame)) {
    RECT r = CameraSideRect(*this, m_WbRect.rect);
    cam->put_AWBRect(&r);
    return;
  }
  if (!FbsOf(m_VideoFrame) || m_VideoFrame->m_Graph == nullptr) return;
  RectF m = MirrorCameraRect(m_WbRect.rect);
  const RectI r = ToI(m);
  // A rectangle the device would not accept is not sent at all, so the device keeps its previous
  // one.
  if (!zv::live::FbsRectAcceptable(r, Live().CaptureWidth, Live().CaptureHeight)) return;
  const auto put_fbs = VidlinkEntry<decltype(&::vidlink_put_fbs)>("vidlink_put_fbs");
  if (put_fbs == nullptr) return;
  put_fbs(m_VideoFrame->m_Graph, 113, r.left);
  put_fbs(m_VideoFrame->m_Graph, 114, r.right);
  put_fbs(m_VideoFrame->m_Graph, 115, r.top);
  put_fbs(m_VideoFrame->m_Graph, 116, r.bottom);
}

// Closes the grey calibration dialog and a modeless calibration sheet and drops any selection.
// These hold positions in the current picture, so ApplyRoi calls this before the picture size
// changes. A modal sheet is left open.
void CLiveView::EndLiveTools() {
  if (m_GreyCalDlg != nullptr && ::IsWindow(m_GreyCalDlg)) ::DestroyWindow(m_GreyCalDlg);
  m_GreyCalDlg = nullptr;
  if (m_CalibSheet != nullptr && !m_CalibModal) m_CalibSheet->DestroyWindow();   // clears m_CalibSheet
  m_GreyHandle = -1;
  m_CalibHandle = -1;
  m_CalibImageSize = CSize(0, 0);
  m_Flags &= ~(VF_SELECTION | VF_RUBBERBAND);
  m_Select.m_DragHandle = -1;
}

namespace {

// A recording keeps one frame size: while one runs the region stays, and the user is told.
bool RecordingRefusesRoi(const CScopeFrame* f) {
  // Without a capture query, or with no graph, no recording is assumed and the change goes ahead.
  const VidlinkApi& api = Vidlink();
  if (f == nullptr || f->m_Graph == nullptr || !api.vidlink_fCapturing || !api.vidlink_fCapturing(f->m_Graph))
    return false;
  zv::views::ShowMessage(
      zv::views::ImageDialogText("ids_roirecording", u"The region of interest cannot change while a recording runs."),
      MB_OK | MB_ICONERROR);
  return true;
}

}   // namespace

// TRUE applies the frame drawn in m_RoiRect, FALSE returns to the full readout. The live values
// are set before the camera call and restored by RoiTaken if the camera refuses. Only an accepted
// change realigns the guides, reticule, zoom and layers, but rulers and view are repainted either
// way.
void CLiveView::ApplyRoi(BOOL apply) {
  IZoltcam* cam = CameraOf(m_VideoFrame);
  // Clearing when no region is active changes nothing, so it is not refused during a recording.
  // The repaint redraws the unchanged state.
  if (cam != nullptr && (apply || Live().RoiActive) && RecordingRefusesRoi(m_VideoFrame)) {
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return;
  }
  const bool astronomy = zv::views::Services().astronomy;
  // The old origin has to be read now, because the live values are overwritten before the shapes
  // are shifted.
  const int old_left = Live().RoiActive ? Live().RoiLeft : 0, old_top = Live().RoiActive ? Live().RoiTop : 0;
  bool changed = false;
  const SavedRoi saved{Live().RoiActive, Live().RoiLeft, Live().RoiTop, Live().RoiWidth, Live().RoiHeight};
  if (apply && cam != nullptr) {
    zv::live::RoiState s;
    s.active = Live().RoiActive;
    s.left = Live().RoiLeft, s.top = Live().RoiTop, s.width = Live().RoiWidth, s.height = Live().RoiHeight;
    s.capture_width = Live().CaptureWidth, s.capture_height = Live().CaptureHeight;
    ReadFlips(cam, &s.hflip, &s.vflip);
    const zv::live::RoiPlan plan = zv::live::PlanRoi(m_RoiRect.rect, s);
    if (plan.kind == zv::live::RoiPlan::kTooSmall) {
      zv::views::ShowMessage(zv::views::ImageDialogText("ids_roitosmall", u"The region of interest is too small."),
                             MB_OK | MB_ICONERROR);
    } else {
      unsigned x = 0, y = 0, w = 0, h = 0;
      // When the camera already reads out exactly this region, the tools stay open and the dark
      // field is kept.
      const bool same = SUCCEEDED(cam->get_Roi(&x, &y, &w, &h)) && static_cast<int>(x) == plan.left &&
                        static_cast<int>(y) == plan.top && static_cast<int>(w) == plan.width &&
                        static_cast<int>(h) == plan.height;
      if (!same) {
        EndLiveTools();
        SetRoiValues(Live(), plan.width, plan.height, plan.left, plan.top);
        ResetDarkFieldCorrection(m_VideoFrame->m_LiveServices);
        const HRESULT hr = plan.kind == zv::live::RoiPlan::kClear
                               ? cam->put_Roi(0, 0, 0, 0)
                               : cam->put_Roi(static_cast<unsigned>(plan.left), static_cast<unsigned>(plan.top),
                                              static_cast<unsigned>(plan.width), static_cast<unsigned>(plan.height));
        changed = RoiTaken(Live(), hr, saved);
        // Runs after a refusal as well, so the rectangles match the region the camera really uses.
        RefreshCameraRects();
        const int nl = Live().RoiActive ? Live().RoiLeft : 0, nt = Live().RoiActive ? Live().RoiTop : 0;
        // The shift is the distance the region's origin moved: from 100 to 250 it passes 150.
        // Clearing the region is the same sum with a new origin of 0.
        if (changed && !astronomy) m_Layers.ShiftAll(nl - old_left, nt - old_top);
      }
    }
  } else if (!apply && Live().RoiActive && cam != nullptr) {
    EndLiveTools();
    Live().ClearRoi();
    ResetDarkFieldCorrection(m_VideoFrame->m_LiveServices);
    changed = RoiTaken(Live(), cam->put_Roi(0, 0, 0, 0), saved);
    RefreshCameraRects();
    if (changed && !astronomy) m_Layers.ShiftAll(-old_left, -old_top);
  }
  if (changed) {
    int w = 0, h = 0;
    Live().ImageSize(&w, &h);
    // The grey box returns to the middle third of the new picture; at 900 x 600 it spans 300 to
    // 600 by 200 to 400.
    m_GreyRect = RectF{w / 3.0f, h / 3.0f, 2.0f * w / 3.0f, 2.0f * h / 3.0f};
    zv::edit::DropGuidesOutsideImage(m_Guides, w, h);
    // A reticule position outside the smaller picture is reset to (-1, -1) instead of being moved
    // to the edge.
    if (m_ReticulePos.x >= w || m_ReticulePos.y >= h) m_ReticulePos = CPoint(-1, -1);
    // A fitted view gets a new ratio for the new size. A fixed zoom is kept and only its scroll
    // range changes.
    if (m_AppliedLiveZoom.num == 0)
      FitLiveZoom();
    else
      UpdateLiveScrollBars();
    const CRect video = VideoRect();
    if (!astronomy) {
      // The shapes' picture is now the new live image, placed where the view draws it.
      m_Layers.SetImageRect({0, 0, w, h});
      m_Layers.selection_->origin = {video.left, video.top};
      m_Layers.redraw_ = 1;
    }
    m_CrosshairShown = 0;
    if (m_VideoFrame && m_VideoFrame->m_hWnd)
      ::SendMessageW(m_VideoFrame->m_hWnd, WM_SCOPE_RULERORIGIN, static_cast<WPARAM>(video.left), video.top);
  }
  if (m_VideoFrame && m_VideoFrame->m_hWnd) ::SendMessageW(m_VideoFrame->m_hWnd, WM_SCOPE_RULERREPAINT, 0, 0);
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Gives the rectangle scaled by the zoom but relative to the picture's top left corner, so callers
// add VideoRect's origin. At zoom 1/5 an edge at 1000 lands at 200. Returns FALSE for a hidden
// rectangle or one the source does not support.
BOOL CLiveView::GetCameraRectInView(int which, CRect* out) const {
  const CameraRect* r = which == 0 ? &m_AeRect : which == 1 ? &m_WbRect : which == 2 ? &m_RoiRect : nullptr;
  if (r == nullptr || !r->shown) return FALSE;
  const bool camera = CameraOf(m_VideoFrame) != nullptr;
  if (!camera && !(FbsOf(m_VideoFrame) && which == 1)) return FALSE;
  if (which == 2 && !Live().RoiSupported) return FALSE;
  const zv::zoom::Ratio z = CurrentLiveZoom();
  const double k = static_cast<double>(z.num) / z.den;
  *out = CRect(static_cast<int>(r->rect.left * k), static_cast<int>(r->rect.top * k),
               static_cast<int>(r->rect.right * k), static_cast<int>(r->rect.bottom * k));
  return TRUE;
}

BOOL CLiveView::GetGreyRectInView(CRect* out) const {
  // The grey box exists for the view only while its dialog is open.
  if (m_GreyCalDlg == nullptr) return FALSE;
  const zv::zoom::Ratio z = CurrentLiveZoom();
  const double k = static_cast<double>(z.num) / z.den;
  *out = CRect(static_cast<int>(m_GreyRect.left * k), static_cast<int>(m_GreyRect.top * k),
               static_cast<int>(m_GreyRect.right * k), static_cast<int>(m_GreyRect.bottom * k));
  return TRUE;
}

LRESULT CLiveView::OnCameraFlags(WPARAM shown, LPARAM which) {
  ShowCameraRect(shown != 0, static_cast<int>(which));
  return 0;
}

LRESULT CLiveView::OnCameraRects(WPARAM, LPARAM) {
  RefreshCameraRects();
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
  return 0;
}

// ---- live zoom and full screen ----

zv::zoom::Ratio CLiveView::CurrentLiveZoom() const {
  // A stored ratio of 0/0 marks fit mode, where the ratio is worked out from the client area on
  // each call. Both parts of the result are positive, so callers can divide by either.
  if (m_AppliedLiveZoom.num > 0 && m_AppliedLiveZoom.den > 0) return m_AppliedLiveZoom;
  int w = 0, h = 0;
  Live().ImageSize(&w, &h);
  RECT client{};
  if (m_hWnd) ::GetClientRect(m_hWnd, &client);
  if (w <= 0 || h <= 0 || client.right <= 0 || client.bottom <= 0) return {1, 1};
  // Fit inside the client area, keeping the aspect.
  if (::MulDiv(h, client.right, w) > client.bottom) return Reduced(client.bottom, h);
  return Reduced(client.right, w);
}

// The picture's place in client coordinates; left and top turn negative once it is scrolled. The
// result is empty without a picture or a client area.
CRect CLiveView::VideoRect() const {
  CRect client;
  ::GetClientRect(m_hWnd, &client);
  int w = 0, h = 0;
  Live().ImageSize(&w, &h);
  if (w <= 0 || h <= 0 || client.Width() <= 0 || client.Height() <= 0) return CRect(0, 0, 0, 0);
  const zv::zoom::Ratio z = CurrentLiveZoom();
  const int dw = ::MulDiv(w, z.num, z.den), dh = ::MulDiv(h, z.num, z.den);
  // Each direction is handled alone: a picture that fits is centred, a larger one is moved by the
  // scroll position. An 800-wide picture in a client area of 1000 starts at 100.
  const int x = dw <= client.Width() ? (client.Width() - dw) / 2 : -m_LiveScroll.x;
  const int y = dh <= client.Height() ? (client.Height() - dh) / 2 : -m_LiveScroll.y;
  return CRect(x, y, x + dw, y + dh);
}

// The denominator comes first in the parameter list. The new scroll position keeps one image point
// in the middle of the window: the image's centre, or the point now shown there.
void CLiveView::SetLiveZoom(int den, int num, BOOL centre_on_image) {
  if (num <= 0 || den <= 0) return;
  const zv::zoom::Ratio to = zv::zoom::clamp(Reduced(num, den));
  // Both the old ratio and the old VideoRect are needed to find the point in the middle, so they
  // are read before m_AppliedLiveZoom changes.
  const zv::zoom::Ratio from = CurrentLiveZoom();
  int w = 0, h = 0;
  Live().ImageSize(&w, &h);
  RECT client{};
  if (m_hWnd) ::GetClientRect(m_hWnd, &client);
  // The image point that stays in the middle of the window.
  double rx = w / 2.0, ry = h / 2.0;
  if (!centre_on_image) {
    const CRect video = VideoRect();
    // From window to image pixels: at 1/1 with the picture's left edge at -600 and a client width
    // of 800, the middle is image column 1000.
    rx = (client.right / 2.0 - video.left) * from.den / from.num;
    ry = (client.bottom / 2.0 - video.top) * from.den / from.num;
  }
  m_AppliedLiveZoom = to;
  m_Zoom.Assign(to);
  Live().LiveZoomNum = to.num;
  Live().LiveZoomDen = to.den;
  const int dw = ::MulDiv(w, to.num, to.den), dh = ::MulDiv(h, to.num, to.den);
  auto target = [](double ref, double k, int shown, int client_size) {
    if (shown <= client_size) return 0;
    // Column 1000 at 1/1 in a client area of 800 asks for scroll position 600. The clamp keeps the
    // picture's far edge from leaving a gap.
    const int t = static_cast<int>(ref * k) - client_size / 2;
    return std::clamp(t, 0, shown - client_size);
  };
  const double k = static_cast<double>(to.num) / to.den;
  m_LiveScroll = CPoint(target(rx, k, dw, client.right), target(ry, k, dh, client.bottom));
  // The scroll bars come before VideoRect below, because they can change the client area and clamp
  // the scroll position.
  UpdateLiveScrollBars();
  if (!zv::views::Services().astronomy) {
    const CRect video = VideoRect();
    m_Layers.selection_->origin = {video.left, video.top};
    m_Layers.selection_->zoom_num = to.num;
    m_Layers.selection_->zoom_den = to.den;
    m_Layers.redraw_ = 1;
  }
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
  if (m_VideoFrame && m_VideoFrame->m_hWnd) {
    const CRect video = VideoRect();
    ::SendMessageW(m_VideoFrame->m_hWnd, WM_SCOPE_RULERORIGIN, static_cast<WPARAM>(video.left), video.top);
    ::PostMessageW(m_VideoFrame->m_hWnd, WM_SCOPE_ZOOMCHANGED, static_cast<WPARAM>(to.num), to.den);
  }
  VideoFrame()->UpdateVideoScale();
}

void CLiveView::FitLiveZoom() {
  // 0/0 is the mark of fit mode that CurrentLiveZoom, OnSize and UpdateLiveScrollBars test for.
  m_AppliedLiveZoom = {0, 0};
  m_LiveScroll = CPoint(0, 0);
  // Hiding the bars first gives the client area its full size, which the ratio below is then
  // computed from.
  UpdateLiveScrollBars();
  const zv::zoom::Ratio z = CurrentLiveZoom();
  m_Zoom.Assign(z);
  Live().LiveZoomNum = z.num;
  Live().LiveZoomDen = z.den;
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
  if (m_VideoFrame && m_VideoFrame->m_hWnd) {
    const CRect video = VideoRect();
    ::SendMessageW(m_VideoFrame->m_hWnd, WM_SCOPE_RULERORIGIN, static_cast<WPARAM>(video.left), video.top);
    ::PostMessageW(m_VideoFrame->m_hWnd, WM_SCOPE_ZOOMCHANGED, static_cast<WPARAM>(z.num), z.den);
  }
}

void CLiveView::OnLiveZoomCommand(UINT id) {
  if (m_VideoFrame == nullptr || m_VideoFrame->m_Graph == nullptr) return;
  // Zero means the command is not a zoom command, and a negative value stands for a fit mode.
  const int percent = CViewZoom::CommandPercent(id);
  if (percent == 0) return;
  if (percent < 0)
    FitLiveZoom();   // every fit mode fits the live picture to the window
  else
    SetLiveZoom(100, percent, FALSE);
  VideoFrame()->UpdateVideoScale();
}

void CLiveView::OnUpdateLiveZoom(CCmdUI* ui) {
  ui->Enable(m_VideoFrame != nullptr && m_VideoFrame->m_Graph != nullptr);
}

// A fitted picture follows the window size; at a fixed zoom only the scroll range has to be
// brought up to date.
void CLiveView::OnSize(UINT type, int cx, int cy) {
  CScopeView::OnSize(type, cx, cy);
  if (m_AppliedLiveZoom.num == 0)
    FitLiveZoom();
  else
    UpdateLiveScrollBars();
}

// The place where m_LiveScroll is brought into range: callers may store any value first and read
// the corrected one afterwards.
void CLiveView::UpdateLiveScrollBars() {
  if (m_hWnd == nullptr) return;
  int w = 0, h = 0;
  Live().ImageSize(&w, &h);
  const zv::zoom::Ratio z = CurrentLiveZoom();
  // Fit mode sets the drawn size to zero, which hides both bars and resets the scroll position.
  const bool fit = m_AppliedLiveZoom.num == 0 || w <= 0 || h <= 0;
  const int dw = fit ? 0 : ::MulDiv(w, z.num, z.den), dh = fit ? 0 : ::MulDiv(h, z.num, z.den);
  // Showing one bar narrows the client area for the other: settle in two rounds.
  for (int round = 0; round < 2; ++round) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const bool horz = dw > client.right, vert = dh > client.bottom;
    m_LiveScroll.x = horz ? std::clamp(static_cast<int>(m_LiveScroll.x), 0, dw - client.right) : 0;
    m_LiveScroll.y = vert ? std::clamp(static_cast<int>(m_LiveScroll.y), 0, dh - client.bottom) : 0;
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    // Windows limits the position to nMax - nPage + 1, so dw - 1 makes it agree with the clamp
    // above. A drawn width of 1600 in a client area of 1000 gives 600 either way.
    si.nMax = std::max(dw - 1, 0);
    si.nPage = static_cast<UINT>(client.right);
    si.nPos = m_LiveScroll.x;
    ::ShowScrollBar(m_hWnd, SB_HORZ, horz);
    if (horz) ::SetScrollInfo(m_hWnd, SB_HORZ, &si, TRUE);
    si.nMax = std::max(dh - 1, 0);
    si.nPage = static_cast<UINT>(client.bottom);
    si.nPos = m_LiveScroll.y;
    ::ShowScrollBar(m_hWnd, SB_VERT, vert);
    if (vert) ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
  }
}

void CLiveView::ScrollLiveTo(CPoint to) {
  m_LiveScroll = to;
  // VideoRect has to be read after this, since the requested position may lie outside the range
  // and is clamped here.
  UpdateLiveScrollBars();
  const CRect video = VideoRect();
  if (!zv::views::Services().astronomy) {
    m_Layers.selection_->origin = {video.left, video.top};
    m_Layers.redraw_ = 1;
  }
  if (m_VideoFrame && m_VideoFrame->m_hWnd)
    ::SendMessageW(m_VideoFrame->m_hWnd, WM_SCOPE_RULERORIGIN, static_cast<WPARAM>(video.left), video.top);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

namespace {

// The new position of a scroll bar after a scroll request.
int ScrollTarget(HWND wnd, int bar, UINT code, int pos) {
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  if (!::GetScrollInfo(wnd, bar, &si)) return pos;
  // A line is a tenth of the page but at least one pixel, so a very small window still scrolls.
  const int page = static_cast<int>(si.nPage), line = std::max(page / 10, 1);
  switch (code) {
    case SB_LINEUP: return pos - line;
    case SB_LINEDOWN: return pos + line;
    case SB_PAGEUP: return pos - page;
    case SB_PAGEDOWN: return pos + page;
    case SB_THUMBTRACK:
    // nTrackPos carries the full 32-bit thumb position, while the one in the scroll message has
    // only 16 bits.
    case SB_THUMBPOSITION: return si.nTrackPos;
    case SB_TOP: return 0;
    // This lies beyond the last valid position; UpdateLiveScrollBars pulls it back.
    case SB_BOTTOM: return si.nMax;
    default: return pos;
  }
}

}   // namespace

void CLiveView::OnHScroll(UINT code, UINT, CScrollBar*) {
  ScrollLiveTo(CPoint(ScrollTarget(m_hWnd, SB_HORZ, code, m_LiveScroll.x), m_LiveScroll.y));
}

void CLiveView::OnVScroll(UINT code, UINT, CScrollBar*) {
  ScrollLiveTo(CPoint(m_LiveScroll.x, ScrollTarget(m_hWnd, SB_VERT, code, m_LiveScroll.y)));
}

// Returns true when the key went to an overlay. The tests run from the most specific combination
// down: Ctrl+Shift with left or right turns the watermark, Ctrl moves the marker, Shift moves the
// watermark. Overlays the graph does not offer are passed over.
bool CLiveView::OverlayKey(UINT key, bool ctrl, bool shift) {
  if (m_VideoFrame == nullptr || m_VideoFrame->m_Graph == nullptr || (!ctrl && !shift)) return false;
  const VidlinkApi& api = Vidlink();
  HVIDLINK g = m_VideoFrame->m_Graph;
  const bool water = api.vidlink_water_can && api.vidlink_water_can(g);
  const bool marker = api.vidlink_markergeo_can && api.vidlink_markergeo_can(g);
  const int dx = key == VK_LEFT ? -1 : key == VK_RIGHT ? 1 : 0, dy = key == VK_UP ? -1 : key == VK_DOWN ? 1 : 0;
  if (dx != 0 && ctrl && shift && water && api.vidlink_water_rotate) {
    // The angle is in thousandths of a degree, so each key press turns by one degree.
    api.vidlink_water_rotate(g, dx * 1000);
    return true;
  }
  if (ctrl && marker && api.vidlink_markergeo_move) {
    api.vidlink_markergeo_move(g, dx, dy);
    return true;
  }
  if (shift && water && api.vidlink_water_move) {
    api.vidlink_water_move(g, dx, dy);
    return true;
  }
  return false;
}

void CLiveView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  // Esc leaves full-screen video.
  if (key == VK_ESCAPE && Live().FullScreen) {
    OnFullScreen();
    return;
  }
  // The four arrow keys have consecutive codes from VK_LEFT to VK_DOWN, so the range test covers
  // exactly them.
  if (m_CalibSheet != nullptr && key >= VK_LEFT && key <= VK_DOWN) {
    const bool left = ::GetKeyState(VK_LCONTROL) < 0 || ::GetKeyState(VK_LSHIFT) < 0;
    const bool right = ::GetKeyState(VK_RCONTROL) < 0 || ::GetKeyState(VK_RSHIFT) < 0;
    if (left || right) {
      int w = 0, h = 0;
      Live().ImageSize(&w, &h);
      const double dx = key == VK_LEFT ? -1 : key == VK_RIGHT ? 1 : 0, dy = key == VK_UP ? -1 : key == VK_DOWN ? 1 : 0;
      zv::edit::CalibrationLine line{m_CalibPoints[0], m_CalibPoints[1], m_CalibPoints[2], m_CalibPoints[3]};
      // The modifiers on the left side of the keyboard move the first end of the line, those on
      // the right the second, by one image pixel. With both sides held, the left one wins.
      zv::edit::MoveCalibrationLine(left ? 0 : 1, dx, dy, line, w, h);
      const double pts[4] = {line.x1, line.y1, line.x2, line.y2};
      SetCalibPoints(pts);
      return;
    }
  }
  CScopeView::OnKeyDown(key, repeat, flags);
}

// Toggles between a child of the frame and a full-screen popup on the monitor of the main window.
// Entering closes the calibration tools and saves zoom and scroll; leaving restores the window
// styles, parent and id before the zoom, which depends on the client size.
void CLiveView::OnFullScreen() {
  if (m_VideoFrame == nullptr || m_hWnd == nullptr) return;
  CWnd* main = AfxGetMainWnd();
  if (!Live().FullScreen) {
    if (m_CalibSheet != nullptr && !m_CalibModal) m_CalibSheet->DestroyWindow();
    m_CalibHandle = -1;
    m_CalibImageSize = CSize(0, 0);
    if (m_GreyCalDlg && ::IsWindow(m_GreyCalDlg)) ::DestroyWindow(m_GreyCalDlg);
    m_GreyCalDlg = nullptr;
    m_GreyHandle = -1;
    // Saved as stored, so 0/0 keeps the information that the view was fitted.
    m_SavedLiveZoom = m_AppliedLiveZoom;
    Live().FullScreen = true;
    m_SavedScroll = m_LiveScroll;
    // A top-level window of its own, not a child of the desktop: only a top-level window can be
    // activated, and without that the keyboard (Esc) never reaches the view. Its child id goes aside
    // meanwhile, since a top-level window reads that field as its menu.
    m_PaneId = ::GetWindowLongPtrW(m_hWnd, GWLP_ID);
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, (::GetWindowLongPtrW(m_hWnd, GWL_STYLE) & ~WS_CHILD) | WS_POPUP);
    ::SetParent(m_hWnd, nullptr);
    ::SetWindowLongPtrW(m_hWnd, GWLP_ID, 0);
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) & ~WS_EX_CLIENTEDGE);
    RECT place{};
    HMONITOR mon = ::MonitorFromWindow(main ? main->m_hWnd : m_hWnd, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (mon && ::GetMonitorInfoW(mon, &info)) place = info.rcMonitor;
    // Covers a failed monitor query, which would otherwise leave an empty window.
    if (::IsRectEmpty(&place)) ::GetWindowRect(::GetDesktopWindow(), &place);
    ::SetWindowPos(m_hWnd, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                   SWP_SHOWWINDOW | SWP_NOZORDER | SWP_FRAMECHANGED);
    if (main && main->m_hWnd) ::ShowWindow(main->m_hWnd, SW_HIDE);
    ::SetForegroundWindow(m_hWnd);
    ::SetFocus(m_hWnd);
    FitLiveZoom();
    return;
  }
  Live().FullScreen = false;
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, (::GetWindowLongPtrW(m_hWnd, GWL_STYLE) & ~WS_POPUP) | WS_CHILD);
  ::SetParent(m_hWnd, m_VideoFrame->m_hWnd);
  ::SetWindowLongPtrW(m_hWnd, GWLP_ID, m_PaneId);
  ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  // A saved 0/0 means the view was fitted before, so it is fitted again to its size inside the
  // frame.
  if (m_SavedLiveZoom.num > 0)
    SetLiveZoom(m_SavedLiveZoom.den, m_SavedLiveZoom.num, FALSE);
  else
    FitLiveZoom();
  if (main && main->m_hWnd) ::ShowWindow(main->m_hWnd, SW_SHOW);
  m_VideoFrame->RecalcLayout();
  // SetLiveZoom and the scroll bar update both write m_LiveScroll, so the saved position is put
  // back after them.
  m_LiveScroll = m_SavedScroll;
  if (main && main->m_hWnd) ::UpdateWindow(main->m_hWnd);
  ::SetFocus(m_hWnd);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CLiveView::OnClose() {
  // Closing the full-screen window only returns the view to its frame; the view itself stays.
  if (Live().FullScreen) {
    OnFullScreen();
    return;
  }
  CScopeView::OnClose();
}

void CLiveView::OnLButtonDblClk(UINT flags, CPoint point) {
  if (m_VideoFrame && m_VideoFrame->m_Graph) {
    OnFullScreen();
    return;
  }
  CScopeView::OnLButtonDblClk(flags, point);
}

void CLiveView::OnUpdateFullScreen(CCmdUI* ui) {
  ui->Enable(m_VideoFrame && m_VideoFrame->m_Graph);
  ui->SetCheck(Live().FullScreen ? 1 : 0);
}

void CLiveView::OnViewProperties() {
  if (m_VideoFrame == nullptr || m_VideoFrame->m_Graph == nullptr) return;
  const auto view_property = VidlinkEntry<decltype(&::vidlink_view_property)>("vidlink_view_property");
  CWnd* main = AfxGetMainWnd();
  if (view_property) view_property(m_VideoFrame->m_Graph, main ? main->m_hWnd : m_hWnd);
}

void CLiveView::OnUpdateViewProperties(CCmdUI* ui) {
  ui->Enable(m_VideoFrame && m_VideoFrame->m_Graph && Vidlink().vidlink_fSource &&
             Vidlink().vidlink_fSource(m_VideoFrame->m_Graph));
}

void CLiveView::OnUpdateVideoWatermark(CCmdUI* ui) {
  const VidlinkApi& api = Vidlink();
  VidlinkGraph* graph = m_VideoFrame != nullptr ? m_VideoFrame->m_Graph : nullptr;
  ui->Enable(graph != nullptr && ((api.vidlink_fPreviewing && api.vidlink_fPreviewing(graph)) ||
                                  (api.vidlink_fCapturing && api.vidlink_fCapturing(graph))));
}

// ---- hidden service settings ----

void CLiveView::ApplyProcessFlags(int flags) {
  IZoltcam* cam = CameraOf(m_VideoFrame);
  if (cam == nullptr) return;
  IZoltcamProcessFlag* pf = nullptr;
  // Flags are sent only to a camera that offers this interface. QueryInterface adds a reference,
  // which the Release below gives back.
  if (SUCCEEDED(cam->QueryInterface(IID_IZoltcamProcessFlag, reinterpret_cast<void**>(&pf))) && pf != nullptr) {
    pf->put_ProcessFlag(flags);
    pf->Release();
  }
}

void CLiveView::ApplyCameraOption(int demosaic_method) {
  IZoltcam* cam = CameraOf(m_VideoFrame);
  if (cam == nullptr) return;
  // The camera SDK's option entry (option 18: the demosaic method).
  HMODULE sdk = ::GetModuleHandleW(L"zoltcam.dll");
  // A library already loaded by the process is used first. If neither the library nor its entry
  // can be found, the option is left unset.
  if (sdk == nullptr) sdk = ::LoadLibraryW(L"zoltcam.dll");
  using PutOption = HRESULT(WINAPI*)(IZoltcam*, unsigned, int);
  const auto put =
      sdk ? reinterpret_cast<PutOption>(reinterpret_cast<void*>(::GetProcAddress(sdk, "Zoltcam_put_Option"))) : nullptr;
  if (put) put(cam, 18, demosaic_method);
}

// ---- mouse editing ----

namespace {

// Half the side of a grab handle: 5 pixels at 96 dpi, 10 at 192.
int HandleHalf() {
  return ::MulDiv(5, ScreenDpiY(), 96);
}

// Squared distance of p to the infinite line through a and b (the single coordinate for an axis
// parallel line).
bool NearLine(CPoint p, CPoint a, CPoint b) {
  if (a.x == b.x) return std::abs(p.x - a.x) <= 4;
  if (a.y == b.y) return std::abs(p.y - a.y) <= 4;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double cross = (p.x - a.x) * dy - (p.y - a.y) * dx;
  // The squared cross product over the squared length is the squared distance, so 16 means within
  // 4 pixels. For the line (0,0) to (30,40) and the point (5,0) it is 200 * 200 / 2500 = 16, just
  // a hit. Equal end points are caught by the first test, so the divisor is not zero.
  return cross * cross / (dx * dx + dy * dy) <= 16;
}

}   // namespace

bool CLiveView::OverlayDragActive() const {
  return m_CalibHandle >= 0 || m_GreyHandle >= 0 || m_WbRect.handle >= 0 || m_AeRect.handle >= 0 ||
         m_RoiRect.handle >= 0 || m_ReticuleDrag;
}

namespace {

struct OverlayHit {
  int target = -1;   // 0..2 camera rectangle (AE, WB, ROI), 3 grey box, 4 calibration
  int handle = -1;
};

}   // namespace

// The calibration points and camera rectangles in client coordinates.
static CPoint CalibPointInClient(const CLiveView& v, int i) {
  const CRect video = v.VideoRect();
  const zv::zoom::Ratio z = v.CurrentLiveZoom();
  // The points are stored as x1, y1, x2, y2 in image pixels. At zoom 1/5 with the picture starting
  // at 100, image column 1000 lies at client column 300.
  return CPoint(video.left + static_cast<int>(v.m_CalibPoints[2 * i] * z.num / z.den),
                video.top + static_cast<int>(v.m_CalibPoints[2 * i + 1] * z.num / z.den));
}

// Finds the overlay under the mouse and sets its cursor, or clears the cursor and returns false.
// The order of the tests must match PressOverlay, or the cursor would announce something other
// than what a press takes hold of.
bool CLiveView::HoverOverlay(CPoint point) {
  m_HoverCursor = nullptr;
  const CRect video = VideoRect();
  if (m_CalibSheet != nullptr) {
    const int half = ::MulDiv(6, ScreenDpiY(), 96);
    for (int i = 0; i < 2; ++i) {
      const CPoint p = CalibPointInClient(*this, i);
      if (std::abs(point.x - p.x) <= half && std::abs(point.y - p.y) <= half) {
        m_HoverCursor = ::LoadCursorW(nullptr, IDC_SIZENWSE);
        return true;
      }
    }
    if (NearLine(point, CalibPointInClient(*this, 0), CalibPointInClient(*this, 1))) {
      m_HoverCursor = ::LoadCursorW(nullptr, IDC_SIZEALL);
      return true;
    }
  }
  if (m_MouseMode >= 3 && m_MouseMode <= 5 && video.PtInRect(point)) {
    m_HoverCursor = ::LoadCursorW(nullptr, IDC_CROSS);
    return true;
  }
  const zv::edit::IRect image{video.left, video.top, video.right, video.bottom};
  CRect r;
  // The rectangles come relative to the picture, so its origin is added before they are compared
  // with the client point.
  auto test = [&](const CRect& rr) {
    const int hit = zv::edit::HitTestSelection(
        point.x, point.y, {rr.left + video.left, rr.top + video.top, rr.right + video.left, rr.bottom + video.top},
        image, HandleHalf());
    if (hit >= 0) m_HoverCursor = HandleCursor(hit);
    return hit >= 0;
  };
  if (GetGreyRectInView(&r) && test(r)) return true;
  // The region frame is tested last: it usually surrounds the whole picture and would otherwise
  // hide the two smaller boxes.
  for (int which : {1, 0, 2})
    if (GetCameraRectInView(which, &r) && test(r)) return true;
  return false;
}

// Stores the handle of the overlay under the mouse and captures the mouse, so the drag goes on
// outside the window. Returns false when nothing was hit and the press is free for other tools.
bool CLiveView::PressOverlay(CPoint point) {
  const CRect video = VideoRect();
  auto start = [&] {
    m_DragStart = m_DragLast = point;
    SetCapture();
    if (m_HoverCursor) ::SetCursor(m_HoverCursor);
    return true;
  };
  if (m_CalibSheet != nullptr) {
    const int half = ::MulDiv(6, ScreenDpiY(), 96);
    for (int i = 0; i < 2; ++i) {
      const CPoint p = CalibPointInClient(*this, i);
      if (std::abs(point.x - p.x) <= half && std::abs(point.y - p.y) <= half) {
        m_CalibHandle = i;
        m_HoverCursor = ::LoadCursorW(nullptr, IDC_SIZENWSE);
        return start();
      }
    }
    if (NearLine(point, CalibPointInClient(*this, 0), CalibPointInClient(*this, 1))) {
      // Handles 0 and 1 are the end points and 2 is the whole line. The ends are tested first
      // because they also lie on the line.
      m_CalibHandle = 2;
      m_HoverCursor = ::LoadCursorW(nullptr, IDC_SIZEALL);
      return start();
    }
  }
  // When the reticule cannot be placed, the press falls through to the boxes below.
  if (m_MouseMode >= 3 && m_MouseMode <= 5 && video.PtInRect(point) && PlaceReticuleAt(point, video)) return start();
  const zv::edit::IRect image{video.left, video.top, video.right, video.bottom};
  auto hit_of = [&](const CRect& rr) {
    return zv::edit::HitTestSelection(
        point.x, point.y, {rr.left + video.left, rr.top + video.top, rr.right + video.left, rr.bottom + video.top},
        image, HandleHalf());
  };
  CRect r;
  if (GetGreyRectInView(&r)) {
    const int hit = hit_of(r);
    if (hit >= 0) {
      m_GreyHandle = hit;
      m_HoverCursor = HandleCursor(hit);
      return start();
    }
  }
  for (int which : {1, 0, 2}) {
    if (!GetCameraRectInView(which, &r)) continue;
    const int hit = hit_of(r);
    if (hit < 0) continue;
    CameraRectOf(which)->handle = hit;
    m_HoverCursor = HandleCursor(hit);
    return start();
  }
  return false;
}

// Moves the held overlay by the distance since the last call, converted to image pixels. At zoom
// 1/5 a mouse move of 10 pixels is 50 in the image.
void CLiveView::DragOverlay(CPoint point) {
  const zv::zoom::Ratio z = CurrentLiveZoom();
  const double k = static_cast<double>(z.den) / z.num;
  const double dx = (point.x - m_DragLast.x) * k, dy = (point.y - m_DragLast.y) * k;
  int w = 0, h = 0;
  Live().ImageSize(&w, &h);
  if (m_ReticuleDrag) {
    const CRect video = VideoRect();
    // The reticule follows the mouse position itself, not the difference, and is held inside the
    // picture even when the mouse leaves it.
    m_ReticulePos = CPoint(std::clamp(::MulDiv(point.x - video.left, z.den, z.num), 0, std::max(w - 1, 0)),
                           std::clamp(::MulDiv(point.y - video.top, z.den, z.num), 0, std::max(h - 1, 0)));
    m_DragLast = point;
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return;
  }
  // Returning before m_DragLast is updated lets very small movements add up instead of getting
  // lost.
  if (std::fabs(dx) < 0.01 && std::fabs(dy) < 0.01) return;
  m_DragLast = point;
  if (m_CalibHandle >= 0) {
    zv::edit::CalibrationLine line{m_CalibPoints[0], m_CalibPoints[1], m_CalibPoints[2], m_CalibPoints[3]};
    zv::edit::MoveCalibrationLine(m_CalibHandle, dx, dy, line, w, h);
    const double pts[4] = {line.x1, line.y1, line.x2, line.y2};
    SetCalibPoints(pts);
    return;
  }
  auto edit = [&](RectF& rect, int& handle, bool min_size) {
    zv::edit::SelectionF s{rect.left, rect.top, rect.right, rect.bottom};
    const float fx = static_cast<float>(dx), fy = static_cast<float>(dy);
    if (handle == zv::edit::kHandleInside)
      zv::edit::MoveSelection(fx, fy, s, static_cast<float>(w), static_cast<float>(h));
    else if (min_size)
      zv::edit::ResizeSelectionMin(fx, fy, handle, s, static_cast<float>(w), static_cast<float>(h));
    else
      zv::edit::ResizeSelection(fx, fy, handle, s, static_cast<float>(w), static_cast<float>(h));
    rect = RectF{s.left, s.top, s.right, s.bottom};
    m_HoverCursor = HandleCursor(handle);
    if (m_HoverCursor) ::SetCursor(m_HoverCursor);
  };
  if (m_GreyHandle >= 0) {
    edit(m_GreyRect, m_GreyHandle, false);
    if (m_GreyCalDlg && m_VideoFrame && m_VideoFrame->m_Graph) {
      const auto grey = VidlinkEntry<decltype(&::vidlink_set_greycalibration)>("vidlink_set_greycalibration");
      const VidlinkRegion region{m_GreyRect.left, m_GreyRect.top, m_GreyRect.right, m_GreyRect.bottom};
      // Each move sends the new box to the library together with the dialog's window and the
      // message for the measured level, so the dialog follows the drag.
      if (grey) grey(m_VideoFrame->m_Graph, &region, m_GreyCalDlg, WM_SCOPE_GREYLEVEL);
    }
  } else if (m_WbRect.handle >= 0) {
    // Only an FBS source uses the resize with a minimum size, since ApplyWbRect sends it no
    // rectangle that is not acceptable.
    edit(m_WbRect.rect, m_WbRect.handle, FbsOf(m_VideoFrame));
    ApplyWbRect();
  } else if (m_AeRect.handle >= 0) {
    edit(m_AeRect.rect, m_AeRect.handle, false);
    ApplyAeRect();
  } else if (m_RoiRect.handle >= 0) {
    edit(m_RoiRect.rect, m_RoiRect.handle, false);   // applied by its own command
  }
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// With apply set, the last mouse position is taken over first. This has to happen while the
// handles are still set, because they tell DragOverlay what to move.
void CLiveView::EndOverlayDrag(CPoint point, bool apply) {
  if (apply) DragOverlay(point);
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  // Remembered before the handles are cleared, so the calibration sheet receives the final line
  // once the drag is over.
  const bool calib = m_CalibHandle >= 0;
  m_CalibHandle = -1;
  m_GreyHandle = -1;
  m_WbRect.handle = m_AeRect.handle = m_RoiRect.handle = -1;
  m_ReticuleDrag = false;
  if (calib && m_CalibSheet) m_CalibSheet->SetLine(m_CalibPoints);
}

// Arms dragging a picture out of the view and captures the mouse; the picture is not taken here.
// Shift asks for a still image and Ctrl for the current frame, with Shift winning when both are
// held. It is refused while a still image is pending or a time-lapse runs.
bool CLiveView::BeginLiveDragOut(UINT flags, CPoint point) {
  if (!(flags & (MK_SHIFT | MK_CONTROL)) || ::GetCapture() != nullptr) return false;
  if (m_VideoFrame == nullptr || m_VideoFrame->m_Graph == nullptr || zv::layers::ShapeClipboardFormat() == 0)
    return false;
  if (m_VideoFrame->m_StillPending || m_VideoFrame->m_LapseRunning) return false;
  if (flags & MK_SHIFT) {
    // Shift: a still image of the camera, where the library can take one.
    const auto can_still = VidlinkEntry<decltype(&::vidlink_can_grabber_stillimage)>("vidlink_can_grabber_stillimage");
    if (can_still == nullptr || !can_still(m_VideoFrame->m_Graph)) return false;
    m_DragOutStill = 1;
  } else {
    if (Vidlink().vidlink_can_grabber == nullptr ||
        !Vidlink().vidlink_can_grabber(m_VideoFrame->m_Graph, m_VideoFrame->CaptureMode()))
      return false;
    m_DragOutStill = 0;
  }
  SetCapture();
  m_DragOutPending = 1;
  m_DragOutPoint = point;
  return true;
}

// The first taker gets the press: drag-out, overlays, selection or measuring tool, then the base
// view. HoverOverlay runs before PressOverlay so that the cursor fits this very point even without
// an earlier mouse move.
void CLiveView::OnLButtonDown(UINT flags, CPoint point) {
  if (m_MouseMode != MM_MEASURE && BeginLiveDragOut(flags, point)) return;
  HoverOverlay(point);
  if (PressOverlay(point)) return;
  if (m_MouseMode == MM_IMAGESELECT && LiveSelectPress(point)) return;
  if (m_MouseMode == MM_MEASURE && LiveToolPress(flags, point)) return;
  CScopeView::OnLButtonDown(flags, point);
}

void CLiveView::OnMouseMove(UINT flags, CPoint point) {
  // An overlay drag goes on only while this view holds the mouse capture.
  if (OverlayDragActive() && ::GetCapture() == m_hWnd) {
    DragOverlay(point);
    return;
  }
  if (m_LiveBand && LiveSelectDrag(point)) return;
  if (m_MouseMode == MM_MEASURE && LiveToolDrag(flags, point)) return;
  // Overlays react to hovering only when no window of this thread has the capture, so another drag
  // keeps its own cursor.
  if (::GetCapture() == nullptr && HoverOverlay(point)) {
    ::SetCursor(m_HoverCursor);
    return;
  }
  CScopeView::OnMouseMove(flags, point);
}

void CLiveView::OnLButtonUp(UINT flags, CPoint point) {
  // Tested before the selection and the tools, so a release ends the overlay drag that the press
  // began.
  if (OverlayDragActive()) {
    EndOverlayDrag(point, true);
    return;
  }
  if (m_LiveBand && LiveSelectRelease(point)) return;
  if (m_MouseMode == MM_MEASURE && LiveToolRelease()) return;
  CScopeView::OnLButtonUp(flags, point);
}

BOOL CLiveView::OnSetCursor(CWnd* wnd, UINT hit, UINT msg) {
  // Returning TRUE keeps Windows from putting the class cursor back. HoverOverlay clears
  // m_HoverCursor when the mouse leaves the overlays, and the base view chooses again.
  if (hit == HTCLIENT && m_HoverCursor != nullptr) {
    ::SetCursor(m_HoverCursor);
    return TRUE;
  }
  return CScopeView::OnSetCursor(wnd, hit, msg);
}
