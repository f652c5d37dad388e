// The image frame: children, layout, relays and close commands (see scope_frame.h).
#include "app/views/frame/scope_frame.h"

#include <commctrl.h>

#include "app/common/scope_messages.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/edit/core/undo_history.h"
#include "app/views/frame/fit_zoom.h"
#include "app/views/frame/image_windows.h"
#include "app/views/frame/view_factory.h"
#include "app/views/frame/window_services.h"
#include "app/views/image_views.h"
#include "app/views/view/view_services.h"

// Frames are created through their CRuntimeClass, which needs the constructor without arguments;
// that one makes a still-image frame.
IMPLEMENT_DYNCREATE(CScopeFrame, CMDIChildWndEx)

BEGIN_MESSAGE_MAP(CScopeFrame, CMDIChildWndEx)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_MDIACTIVATE()
ON_COMMAND(ID_FRAME_CLOSE, OnFrameClose)
ON_COMMAND(ID_CLOSE_TAB, OnTabClose)
ON_COMMAND(ID_CLOSE_ALL_BUT_THIS, OnTabCloseOthers)
ON_MESSAGE(WM_SCOPE_CLOSEFRAME, OnCloseFrame)
ON_MESSAGE(WM_SCOPE_RULERORIGIN, OnRulerOrigin)
ON_MESSAGE(WM_SCOPE_RULERCURSOR, OnRulerCursor)
ON_MESSAGE(WM_SCOPE_ZOOMCHANGED, OnZoomChanged)
ON_MESSAGE(WM_SCOPE_RULERREPAINT, OnRulerRepaint)
ON_MESSAGE(WM_SCOPE_LAYERTOOL, OnRulerRepaint)
ON_COMMAND_RANGE(ID_GRID_AUTO, ID_GRID_MANUAL, OnGridMode)
ON_UPDATE_COMMAND_UI_RANGE(ID_GRID_AUTO, ID_GRID_MANUAL, OnUpdateGridMode)
ON_COMMAND(ID_GRID_REMOVE_ALL, OnRemoveAllGrids)
ON_UPDATE_COMMAND_UI(ID_GRID_REMOVE_ALL, OnUpdateRemoveAllGrids)
ON_UPDATE_COMMAND_UI(kUnitPane, OnUpdateUnitPane)
ON_WM_HSCROLL()   // the seek slider and a SER window's frame slider (app/views/live/live_playback.cpp)
ON_NOTIFY(NM_RELEASEDCAPTURE, kSeekSliderId, OnSeekReleased)
ON_UPDATE_COMMAND_UI(ID_SER_NEXT, OnUpdateNoSerStep)
ON_UPDATE_COMMAND_UI(ID_SER_PREV, OnUpdateNoSerStep)
END_MESSAGE_MAP()

CScopeFrame::CScopeFrame() : CScopeFrame(kViewStill) {}

// The rulers receive the view's pointer while they are constructed, so m_View has to be declared
// before them in the class: members are initialised in declaration order, not in the order written
// here.
CScopeFrame::CScopeFrame(int kind, ViewMaker make)
    : m_Kind(kind), m_View(make(this, kind)), m_HorzRuler(0, this, m_View.get()), m_VertRuler(1, this, m_View.get()) {}

CScopeFrame::~CScopeFrame() {
  // The status bar goes back to its single pane once no window is left to speak for it.
  CWnd* main = AfxGetMainWnd();
  // Posted rather than sent, so the main frame handles it after this destructor has finished.
  if (main != nullptr && ::IsWindow(main->m_hWnd)) ::PostMessageW(main->m_hWnd, WM_SCOPE_RESETSTATUS, 0, 0);
  // The drop target and the child windows go before the view. The rulers keep a plain pointer to
  // it, so it must outlive them.
  m_ViewDrop.Revoke();
  if (m_Slider.m_hWnd != nullptr) m_Slider.DestroyWindow();
  if (m_VertRuler.m_hWnd != nullptr) m_VertRuler.DestroyWindow();
  if (m_HorzRuler.m_hWnd != nullptr) m_HorzRuler.DestroyWindow();
  m_View.reset();
}

// The assignment destroys the old view, so both rulers must be given the new pointer at once.
// OnCreate takes the child window, the drop target and the active view from m_View, so a
// replacement belongs before the frame's window is created.
void CScopeFrame::ReplaceView(std::unique_ptr<CScopeView> view) {
  m_View = std::move(view);
  m_HorzRuler.SetHost(m_View.get());
  m_VertRuler.SetHost(m_View.get());
}

int CScopeFrame::RulerThickness() {
  return CScopeRuler::Thickness();
}

int CScopeFrame::SliderHeight() {
  HDC dc = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
  ::ReleaseDC(nullptr, dc);
  // 22 pixels at 96 dpi, scaled with the screen: 33 at 144 dpi.
  return ::MulDiv(22, dpi, 96);
}

// The view gets the first chance at each command, once it has a window. What it does not handle
// goes on to the frame's own message map and the usual MFC route.
BOOL CScopeFrame::OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* handler_info) {
  if (m_View != nullptr && m_View->m_hWnd != nullptr && m_View->OnCmdMsg(nID, nCode, extra, handler_info)) return TRUE;
  return CMDIChildWndEx::OnCmdMsg(nID, nCode, extra, handler_info);
}

BOOL CScopeFrame::PreCreateWindow(CREATESTRUCTW& cs) {
  // Without FWS_ADDTOTITLE MFC does not write the document title into the caption.
  cs.style &= ~(WS_SYSMENU | FWS_ADDTOTITLE);
  if (!CMDIChildWndEx::PreCreateWindow(cs)) return FALSE;
  // Cleared after the base class has run, so that an edge set there is removed too.
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  return TRUE;
}

// The requested show state is ignored: an image window is activated maximised.
void CScopeFrame::ActivateFrame(int) {
  CMDIChildWndEx::ActivateFrame(SW_SHOWMAXIMIZED);
}

// The slider is created without WS_VISIBLE and with a provisional range of 0 to 100;
// ShowSeekSlider sets the real range and shows it.
bool CScopeFrame::CreateSeekSlider() {
  if (!m_Slider.CreateEx(0, TRACKBAR_CLASSW, L"", WS_CHILD | TBS_HORZ, CRect(0, 0, 0, 0), this, kSeekSliderId))
    return false;
  ::SendMessageW(m_Slider.m_hWnd, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
  ::SendMessageW(m_Slider.m_hWnd, TBM_SETPAGESIZE, 0, 10);
  return true;
}

// Creates the children in a fixed order and marks the layout ready only when the view and both
// rulers have windows. Until then RecalcLayout stays with the base class, because its own code
// uses those handles unchecked. Returning -1 makes window creation fail.
int CScopeFrame::OnCreate(LPCREATESTRUCT cs) {
  if (CMDIChildWndEx::OnCreate(cs) == -1) return -1;
  // The children start with empty rectangles; RecalcLayout gives them their places.
  if (!m_View->CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_HSCROLL | WS_VSCROLL, CRect(0, 0, 0, 0),
                        this, kViewId))
    return -1;
  if (!m_HorzRuler.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kHorzRulerId) ||
      !m_VertRuler.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kVertRulerId))
    return -1;
  if (!CreateKindChildren()) return -1;
  // The view takes drops like the main frame. The registration ends when the view's window is
  // destroyed (the target revokes itself on WM_DESTROY), so no window that is gone stays registered.
  DropHandler* drop_handler = zv::views::Frames().viewDropHandler;
  m_ViewDrop.SetHandler(drop_handler);
  if (drop_handler != nullptr) m_ViewDrop.Register(m_View.get());
  m_LayoutReady = 1;
  // FALSE makes the view the active one without the activation callback to it.
  SetActiveView(m_View.get(), FALSE);
  ::SendMessageW(m_View->m_hWnd, WM_NULL, 0, 0);
  return 0;
}

void CScopeFrame::ShowSeekSlider(int count) {
  if (m_Slider.m_hWnd == nullptr) return;
  // Positions count from 1, so a count of 0 or less still gives the valid range 1 to 1.
  SetSeekRange(count < 1 ? 1 : count);
  ::ShowWindow(m_Slider.m_hWnd, SW_SHOWNA);
  RecalcLayout();
}

void CScopeFrame::SetSeekPosition(int position) {
  if (m_Slider.m_hWnd != nullptr) ::SendMessageW(m_Slider.m_hWnd, TBM_SETPOS, TRUE, static_cast<LPARAM>(position));
}

void CScopeFrame::SetSeekRange(int count) {
  if (m_Slider.m_hWnd != nullptr) ::SendMessageW(m_Slider.m_hWnd, TBM_SETRANGE, TRUE, MAKELPARAM(1, count));
}

void CScopeFrame::SetRulerResolution(double pixels_per_metre) {
  m_HorzRuler.SetPixelsPerMetre(pixels_per_metre);
  m_VertRuler.SetPixelsPerMetre(pixels_per_metre);
}

zv::zoom::Ratio CScopeFrame::FitZoom(int w, int h, bool allow_near) {
  return ComputeFitZoom(m_View.get(), w, h, allow_near);
}

CScopeView* CScopeFrame::OpenPicture(PackedDib* image, const CaptureInfo* capture, int calibrated,
                                     double pixels_per_metre) {
  return zv::views::NewImageFromDib(image, nullptr, 0, capture, calibrated, pixels_per_metre);
}

// Size 0 lets the copy take its length from the heap block, so image must be the start of one. The
// caller keeps its picture, whereas OpenPicture gives it away.
CScopeView* CScopeFrame::OpenPictureCopy(const PackedDib* image) {
  return zv::views::NewImageFromDibCopy(image, 0);
}

void CScopeFrame::OnUpdateNoSerStep(CCmdUI* ui) {
  ui->Enable(FALSE);
}

// Places the children by hand: rulers along the top and left, the slider at the bottom, the view
// in the rest. For a client of 800 x 600 with T = 20 and S = 22, the view is 780 x 558 at (20, 20)
// and the slider 780 x 22 at (20, 578).
void CScopeFrame::RecalcLayout(BOOL notify) {
  if (!m_LayoutReady) {
    CMDIChildWndEx::RecalcLayout(notify);
    return;
  }
  CRect r;
  ::GetClientRect(m_hWnd, &r);
  const int W = r.Width(), H = r.Height(), T = RulerThickness(), S = SliderHeight();
  // Room is kept as soon as the slider's window exists, whether or not it is visible yet.
  const bool slider = m_Slider.m_hWnd != nullptr;
  HDWP dwp = ::BeginDeferWindowPos(slider ? 4 : 3);
  const UINT flags = SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOZORDER;
  // Each call may return a different handle, so the result must be carried into the next one.
  // Moving all children in one batch avoids showing a half-finished layout.
  dwp = ::DeferWindowPos(dwp, m_HorzRuler.m_hWnd, nullptr, 0, 0, W, T, flags);
  dwp = ::DeferWindowPos(dwp, m_VertRuler.m_hWnd, nullptr, 0, T, T, H - T, flags);
  int view_h = H - T;
  if (slider && S < H) {
    dwp = ::DeferWindowPos(dwp, m_Slider.m_hWnd, nullptr, T, H - S, W - T, S, flags);
    view_h = H - T - S;
  }
  dwp = ::DeferWindowPos(dwp, m_View->m_hWnd, nullptr, T, T, W - T, view_h, flags);
  ::EndDeferWindowPos(dwp);
}

// Two things can keep the window open: bit 0 of the view's lock flags, and a refused save. The
// base class, which really closes it, is reached only after both.
void CScopeFrame::OnClose() {
  if (m_View->m_LockFlags & 1) {
    AfxMessageBox(reinterpret_cast<LPCWSTR>(
                      zv::views::ImageDialogText("ids_zoltview_filelock",
                                                 u"The image is in use by the colour composite and cannot be closed.")
                          .c_str()),
                  MB_ICONERROR);
    return;
  }
  if (!m_View->m_Doc.SaveModified()) return;
  CMDIChildWndEx::OnClose();
}

// Windows sends this message to the child losing activation as well as to the one gaining it, so
// comparing with this tells the two cases apart.
void CScopeFrame::OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) {
  CMDIChildWndEx::OnMDIActivate(activate, activated, deactivated);
  // The undo pane shows the history of the active image window.
  if (activated == this && m_View != nullptr && m_View->m_Commands.m_InHistory && UrExists())
    UrActivateView(m_View.get());
  AnnounceActivation(activated == this);
}

void CScopeFrame::AnnounceActivation(bool active) {
  // The zoom box shows the zoom of the window that became active.
  if (active && m_View != nullptr) ShowZoomIfActive(m_View->m_Zoom.Current().num, m_View->m_Zoom.Current().den);
  CWnd* main = AfxGetMainWnd();
  // Sent in both cases, with 1 on gaining and 0 on losing activation, so the main window also
  // hears when an image window steps back.
  if (main != nullptr && main->m_hWnd != nullptr)
    ::SendMessageW(main->m_hWnd, WM_SCOPE_LAYOUT_IMAGE, active ? 1 : 0, 0);
}

// The unit pane shows what the rulers measure in.
void CScopeFrame::OnUpdateUnitPane(CCmdUI* ui) {
  // The horizontal ruler speaks for both.
  ui->SetText(reinterpret_cast<LPCWSTR>(m_HorzRuler.GetUnitText().c_str()));
  ui->Enable(TRUE);
}

void CScopeFrame::OnFrameClose() {
  ::SendMessageW(m_hWnd, WM_CLOSE, 0, 0);
}
// Posted, so the tab's command has returned before the window starts to close. OnFrameClose sends
// the same message and closes within the command.
void CScopeFrame::OnTabClose() {
  ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
}
void CScopeFrame::OnTabCloseOthers() {
  zv::views::CloseAllChildren(m_hWnd);
}

// Goes straight to the base class, past the lock test and the save prompt in OnClose. Whoever
// sends this message must have settled both beforehand.
LRESULT CScopeFrame::OnCloseFrame(WPARAM, LPARAM) {
  CMDIChildWndEx::OnClose();
  return 0;
}

LRESULT CScopeFrame::OnRulerOrigin(WPARAM wParam, LPARAM lParam) {
  // The view can send this while the frame is still being built; before the layout is ready there
  // is nothing to line up.
  if (!m_LayoutReady) return 0;
  for (CScopeRuler* r : {&m_HorzRuler, &m_VertRuler})
    if (r->m_hWnd != nullptr) ::SendMessageW(r->m_hWnd, WM_SCOPE_RULERORIGIN, wParam, lParam);
  return 0;
}

LRESULT CScopeFrame::OnRulerCursor(WPARAM wParam, LPARAM lParam) {
  for (CScopeRuler* r : {&m_HorzRuler, &m_VertRuler})
    if (r->m_hWnd != nullptr) ::SendMessageW(r->m_hWnd, WM_SCOPE_RULERCURSOR, wParam, lParam);
  return 0;
}

// wParam is the numerator and lParam the denominator. The scale is set even on a ruler that has no
// window yet, so it is right when the ruler first paints.
LRESULT CScopeFrame::OnZoomChanged(WPARAM wParam, LPARAM lParam) {
  for (CScopeRuler* r : {&m_HorzRuler, &m_VertRuler}) {
    r->SetZoom(static_cast<int>(wParam), static_cast<int>(lParam));
    if (r->m_hWnd != nullptr) r->Invalidate(TRUE);
  }
  ShowZoomIfActive(static_cast<int>(wParam), static_cast<int>(lParam));
  return 0;
}

// The zoom box belongs to the whole program, so a zoom change in a background window must not
// reach it. The window handle is tested first because looking up the MDI frame needs one, and a
// ratio with a part of 0 or less is not shown.
void CScopeFrame::ShowZoomIfActive(int numerator, int denominator) {
  const auto& show = zv::views::Services().show_zoom;
  CMDIFrameWnd* main = m_hWnd != nullptr ? GetMDIFrame() : nullptr;
  if (show && main != nullptr && main->MDIGetActive() == this && numerator > 0 && denominator > 0)
    show(numerator, denominator);
}

LRESULT CScopeFrame::OnRulerRepaint(WPARAM, LPARAM) {
  // The casts give the three children one common pointer type, which the initialiser list needs.
  for (CWnd* w : {static_cast<CWnd*>(&m_HorzRuler), static_cast<CWnd*>(&m_VertRuler), static_cast<CWnd*>(m_View.get())})
    if (w->m_hWnd != nullptr) w->Invalidate(TRUE);
  return 0;
}

namespace {
int GridModeOf(UINT id) {
  return id == ID_GRID_AUTO ? 1 : id == ID_GRID_MANUAL ? 2 : 0;
}
// EnumChildWindows visits nested windows too, so image frames below the MDI client are reached and
// answer with OnRulerRepaint. Returning TRUE keeps the enumeration going.
BOOL CALLBACK RepaintRulers(HWND w, LPARAM) {
  ::SendMessageW(w, WM_SCOPE_RULERREPAINT, 0, 0);
  return TRUE;
}
}   // namespace

// The grid mode is the program's: stored, and every image window's rulers and view repainted.
void CScopeFrame::OnGridMode(UINT id) {
  // The mode is held in two places, the services for the menu checks and g_RulerGrid for drawing,
  // and both must be set before the repaint is sent. Without a profile writer it lasts only for
  // this run.
  auto& svc = zv::views::Services();
  svc.grid_mode = GridModeOf(id);
  g_RulerGrid.mode = svc.grid_mode;   // the rulers and the grid overlay read it
  if (svc.profile_writer != nullptr) svc.profile_writer->WriteInt("Ruler", "Grid", svc.grid_mode);
  CWnd* main = AfxGetMainWnd();
  if (main != nullptr && main->m_hWnd != nullptr) ::EnumChildWindows(main->m_hWnd, RepaintRulers, 0);
}

void CScopeFrame::OnUpdateGridMode(CCmdUI* ui) {
  ui->SetCheck(zv::views::Services().grid_mode == GridModeOf(ui->m_nID) ? 1 : 0);
}

void CScopeFrame::OnRemoveAllGrids() {
  // Only this window's grids go; the program-wide mode stays as it is.
  m_View->m_Grids.clear();
  OnRulerRepaint(0, 0);
}

void CScopeFrame::OnUpdateRemoveAllGrids(CCmdUI* ui) {
  // Offered in manual mode (2) only, and only while this view has grids to remove.
  ui->Enable(zv::views::Services().grid_mode == 2 && m_View != nullptr && !m_View->m_Grids.empty());
}

// Measures the MDI client, the parent of the frame, because a maximised child fills it. With a
// client of 1028 x 751 and a caption of 23, 1000 x 700 remain; a 2000 x 1000 picture then gets 1/2
// across and 7/10 down, and the smaller, 1/2, wins. Allowing a near fit gives 6/10.
zv::zoom::Ratio ComputeFitZoom(CScopeView* view, int w, int h, bool allow_near) {
  int space_w = 0, space_h = 0;
  HWND frame = view != nullptr && view->m_Frame != nullptr ? view->m_Frame->m_hWnd : nullptr;
  HWND client = frame != nullptr ? ::GetParent(frame) : nullptr;
  RECT r{};
  if (client != nullptr && ::GetWindowRect(client, &r)) {
    space_w = r.right - r.left;
    space_h = r.bottom - r.top;
  }
  // Without a frame window, or with an empty client, both sizes are replaced together by those of
  // a maximised window, so the two never come from different sources.
  if (space_w <= 0 || space_h <= 0) {
    space_w = ::GetSystemMetrics(SM_CXMAXIMIZED);
    space_h = ::GetSystemMetrics(SM_CYMAXIMIZED);
  }
  const zv::fitzoom::Fraction f =
      zv::fitzoom::compute(space_w, space_h, ::GetSystemMetrics(SM_CYCAPTION), w, h, allow_near);
  return {f.num, f.den};
}

namespace zv::views {

namespace {
FrameServices* g_handedFrameServices = nullptr;
}   // namespace

// Falls back on a local object until one is handed over, and again after UseFrames(nullptr). Slots
// filled in the local object are not carried across, so callers should ask anew each time instead
// of keeping the reference.
FrameServices& Frames() {
  static FrameServices own;
  return g_handedFrameServices != nullptr ? *g_handedFrameServices : own;
}

void UseFrames(FrameServices* services) {
  g_handedFrameServices = services;
}

}   // namespace zv::views

CScopeFrame* FrameOf(const CScopeView* view) {
  // A view can sit in a frame of another class; the cast then gives null, as it does for a view
  // without a frame.
  return view != nullptr ? dynamic_cast<CScopeFrame*>(view->m_Frame) : nullptr;
}

// The main frame's factory has precedence, and services is not passed to it. Without a factory the
// child is made directly in the application's MDI frame, and null comes back if that has no
// window.
CScopeFrame* CreateImageChildFrame(CRuntimeClass* frame_class, zv::views::WindowServices* services) {
  if (auto factory = zv::views::Frames().childFrameFactory)
    return dynamic_cast<CScopeFrame*>(factory(frame_class, kImageFrameResource));
  auto* host = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
  if (host == nullptr || host->m_hWnd == nullptr) return nullptr;
  CMDIChildWnd* child = AfxCreateNewChild(host, frame_class, kImageFrameResource, services);
  return dynamic_cast<CScopeFrame*>(child);
}

namespace zv::views {

void CloseAllChildren(HWND keep) {
  if (auto close_all = Frames().closeAllChildren) {
    close_all(keep);
    return;
  }
  // Closing a window can change the list, hence the copy. Each WM_CLOSE is sent, so the prompts
  // come one after another, and a window that refuses to close does not stop the rest. A null keep
  // spares none.
  const std::vector<CScopeView*> views = g_ImageViews;
  for (CScopeView* v : views) {
    if (v->m_Frame == nullptr || v->m_Frame->m_hWnd == keep) continue;
    ::SendMessageW(v->m_Frame->m_hWnd, WM_CLOSE, 0, 0);
  }
}

}   // namespace zv::views
