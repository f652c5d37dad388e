// The floating frame of a pane: its own caption, dragged with the mouse; dropped at an edge of the
// dock site, the pane docks there.
#include <algorithm>

#include "platform/afx/afxwin.h"
#include "platform/afx/ext/afxvisualmanager.h"

// Gives a floating pane a popup window with a painted caption and turns mouse input on that
// caption into moving, docking and hiding. AddPane moves the pane's window into the frame;
// RemovePane hands it back to the dock site and destroys the frame, which deletes the object
// through PostNcDestroy. A drag starts in StartDrag, follows the mouse under capture and finishes
// in EndDrag, which docks the pane or records the new place. Code that may have led to RemovePane
// must not touch members afterwards.
IMPLEMENT_DYNCREATE(CPaneFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CPaneFrameWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONUP()
ON_WM_CANCELMODE()
ON_WM_CLOSE()
ON_WM_MOUSEACTIVATE()
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

namespace {
// GetCaptionRect and RecalcLayout both build on this width, so the pane starts exactly where the
// caption ends.
constexpr int kBorder = 3;
}

CPaneFrameWnd::~CPaneFrameWnd() = default;

BOOL CPaneFrameWnd::Create(CFrameWnd* dock_site, const RECT& rect) {
  m_pDockSite = dock_site;
  // CS_DBLCLKS is needed for OnLButtonDblClk to be called at all.
  LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW), nullptr, nullptr);
  // Owned by the dock site: it stays above it, hides with it and goes with it.
  return CWnd::CreateEx(WS_EX_TOOLWINDOW, cls, L"", WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, rect, dock_site, 0);
}

int CPaneFrameWnd::GetCaptionHeight() const {
  return CMFCVisualManager::GetInstance()->GetPaneCaptionHeight();
}

CRect CPaneFrameWnd::GetCaptionRect() const {
  CRect r;
  GetClientRect(&r);
  return CRect(kBorder, kBorder, r.right - kBorder, kBorder + GetCaptionHeight());
}

CRect CPaneFrameWnd::GetCloseButtonRect() const {
  CRect c = GetCaptionRect();
  // The empty rectangle means no button: no point hits it, and OnPaint leaves the button out. With
  // a caption 20 high in a client area 200 wide, the button spans x 179 to 195 and y 5 to 21.
  if (!m_pPane || !m_pPane->CanBeClosed()) return CRect();
  int s = c.Height() - 4;
  return CRect(c.right - s - 2, c.top + 2, c.right - 2, c.top + 2 + s);
}

void CPaneFrameWnd::AddPane(CBasePane* pane) {
  m_pPane = pane;
  // Set before the window calls below, so that a pane asking IsFloating while its non-client area
  // is computed again already gets true.
  pane->SetParentMiniFrame(this);
  ::SetParent(pane->m_hWnd, m_hWnd);
  ::ShowWindow(pane->m_hWnd, SW_SHOWNOACTIVATE);
  // The pane drops its own caption while it floats.
  ::SetWindowPos(pane->m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  CString title;
  pane->GetWindowText(title);
  SetWindowText(title);
  RecalcLayout();
}

CBasePane* CPaneFrameWnd::RemovePane() {
  CBasePane* pane = m_pPane;
  // Cleared first, so that messages arriving during the teardown find no pane to lay out.
  m_pPane = nullptr;
  if (pane) {
    pane->SetParentMiniFrame(nullptr);
    // Must come before DestroyWindow, which destroys child windows along with their parent.
    if (pane->m_hWnd && m_pDockSite) ::SetParent(pane->m_hWnd, m_pDockSite->m_hWnd);
    if (pane->m_hWnd)
      ::SetWindowPos(pane->m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  }
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  // The object deletes itself in this call, so only the local pane is used after it.
  if (m_hWnd) DestroyWindow();
  return pane;
}

void CPaneFrameWnd::RecalcLayout() {
  if (!m_pPane || !m_pPane->m_hWnd) return;
  CRect r;
  GetClientRect(&r);
  r.DeflateRect(kBorder, kBorder);
  // In a very small frame the height left can turn negative: 20 high with a caption of 18 gives 20
  // - 6 - 18 = -4, which the call below raises to 0.
  r.top += GetCaptionHeight();
  ::SetWindowPos(m_pPane->m_hWnd, nullptr, r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void CPaneFrameWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  RecalcLayout();
  Invalidate();
}

void CPaneFrameWnd::OnPaint() {
  CPaintDC dc(this);
  CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
  CRect r;
  GetClientRect(&r);
  vm->OnFillBarBackground(&dc, m_pPane, r, r);
  CRect caption = GetCaptionRect();
  CRect close = GetCloseButtonRect();
  auto* dp = dynamic_cast<CDockablePane*>(m_pPane);
  BOOL active = dp && dp->IsActive();
  COLORREF text = vm->OnDrawPaneCaption(&dc, dp, active, caption, close);
  CString title;
  // A tab group shows the title of its active pane, read at each paint; other panes use the text
  // AddPane copied to the frame.
  if (auto* group = dynamic_cast<CTabbedPane*>(m_pPane); group && group->GetActivePane())
    group->GetActivePane()->GetWindowText(title);
  else
    GetWindowText(title);
  CRect tr = caption;
  tr.left += 4;
  if (!close.IsRectEmpty()) tr.right = close.left - 2;
  AFX_GLOBAL_DATA::DrawTextIn(&dc, title, tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, text,
                              &afxGlobalData.fontRegular);
  if (!close.IsRectEmpty()) {
    AFX_CAPTION_BUTTON_INFO info;
    info.image = CMenuImages::IdClose;
    vm->OnDrawCaptionButton(&dc, close, info, active, TRUE);
  }
}

void CPaneFrameWnd::StartDrag(CPoint screen) {
  CRect wr;
  GetWindowRect(&wr);
  // The offset stays fixed during the drag. A frame at (300, 200) pressed at (340, 210) keeps (40,
  // 10), so the mouse at (500, 400) puts it at (460, 390).
  m_ptDragOffset = screen - wr.TopLeft();
  m_bDragging = true;
  SetCapture();
}

void CPaneFrameWnd::OnLButtonDown(UINT, CPoint pt) {
  // The button lies inside the caption, so it has to be tested before the caption starts a drag.
  if (GetCloseButtonRect().PtInRect(pt)) {
    if (m_pPane) m_pPane->ShowPane(FALSE, FALSE, FALSE);
    return;
  }
  if (!GetCaptionRect().PtInRect(pt)) return;
  // No focus change here: the activation it brings would cancel the drag before it starts.
  CPoint screen = pt;
  ClientToScreen(&screen);
  StartDrag(screen);
}

void CPaneFrameWnd::OnLButtonDblClk(UINT, CPoint pt) {
  if (!GetCaptionRect().PtInRect(pt) || !m_pPane) return;
  // Back to where it was docked.
  if (auto* p = dynamic_cast<CPane*>(m_pPane)) p->DockToFrameWindow(p->GetRecentDockAlignment());
}

void CPaneFrameWnd::OnMouseMove(UINT, CPoint pt) {
  if (!m_bDragging) return;
  // Client coordinates shift with the moving frame, so the position is worked out on the screen.
  CPoint screen = pt;
  ClientToScreen(&screen);
  CPoint tl = screen - m_ptDragOffset;
  SetWindowPos(nullptr, tl.x, tl.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CPaneFrameWnd::OnLButtonUp(UINT, CPoint) {
  if (m_bDragging) EndDrag(true);
}

void CPaneFrameWnd::OnRButtonUp(UINT, CPoint pt) {
  if (!GetCaptionRect().PtInRect(pt)) return;
  ClientToScreen(&pt);
  if (auto* dp = dynamic_cast<CDockablePane*>(m_pPane)) dp->ShowPaneMenu(pt);
}

// When the system cancels the drag, the frame stays where it was moved to, without docking and
// without updating m_recentFloatRect.
void CPaneFrameWnd::OnCancelMode() {
  if (m_bDragging) EndDrag(false);
}

void CPaneFrameWnd::EndDrag(bool dock) {
  m_bDragging = false;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  if (!dock || !m_pPane) return;
  auto* pane = dynamic_cast<CPane*>(m_pPane);
  CDockingManager* m = m_pPane->GetDockingManager();
  if (!pane || !m) return;
  CPoint pt;
  ::GetCursorPos(&pt);
  DWORD side = m->HitTestDockSide(pt);
  // Over a side that EnableDocking did not allow, the drop just leaves the pane floating.
  if (side && (pane->GetEnabledAlignment() & side)) {
    pane->DockToFrameWindow(side);   // destroys this frame
    return;
  }
  CRect wr;
  GetWindowRect(&wr);
  pane->m_recentFloatRect = wr;
}

int CPaneFrameWnd::OnMouseActivate(CWnd* top, UINT hit, UINT msg) {
  // A press on the caption moves the frame; taking the activation then would cancel the move.
  CPoint pt;
  ::GetCursorPos(&pt);
  ScreenToClient(&pt);
  // MA_NOACTIVATE still lets the press through, so OnLButtonDown can start the drag.
  if (GetCaptionRect().PtInRect(pt)) return MA_NOACTIVATE;
  return CWnd::OnMouseActivate(top, hit, msg);
}

// The base handler is not called, because the default for WM_CLOSE destroys the window and with it
// the pane as its child.
void CPaneFrameWnd::OnClose() {
  if (m_pPane) m_pPane->ShowPane(FALSE, FALSE, FALSE);
}

LRESULT CPaneFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
  // The pane inside updates itself (it receives the message as a descendant).
  return 0;
}
