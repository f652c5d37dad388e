// The pane bases: registration with the frame's docking manager, idle command updates, the size a
// docked bar takes, floating and docking again.
#include <algorithm>

#include "platform/afx/afxwin.h"
#include "platform/afx/ext/afxvisualmanager.h"

// Ties a pane to the frame it docks in: CreateEx stores the frame as dock site and adds the pane
// to that frame's docking manager, which is looked up again from the dock site when needed. A pane
// floats while m_pMiniFrame is set. FloatPane and DockToFrameWindow switch that state, and each
// notes the side or rectangle being left. Under a frame without a docking manager a pane still
// shows and paints, but DockToFrameWindow fails.
IMPLEMENT_DYNAMIC(CBasePane, CWnd)
IMPLEMENT_DYNAMIC(CPane, CBasePane)

BEGIN_MESSAGE_MAP(CBasePane, CWnd)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CPane, CBasePane)
END_MESSAGE_MAP()

namespace {

// The docking manager of frame when it is one of the extended frames.
CDockingManager* ManagerOf(CWnd* frame) {
  if (!frame) return nullptr;
  if (auto* f = dynamic_cast<CMDIFrameWndEx*>(frame)) return f->GetDockingManager();
  if (auto* f = dynamic_cast<CFrameWndEx*>(frame)) return f->GetDockingManager();
  return nullptr;
}

}   // namespace

// Covers a pane deleted without passing through OnDestroy. After a normal destruction this is the
// manager's second call for the same pane, so it must accept one it has already dropped. The dock
// site must still be alive here, because the lookup inspects the frame object.
CBasePane::~CBasePane() {
  if (CDockingManager* m = GetDockingManager()) m->OnPaneDestroyed(this);
}

BOOL CBasePane::CreateEx(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect,
                         CWnd* parent, UINT id, DWORD control_bar_style, CCreateContext* context) {
  (void)context;
  m_dwControlBarStyle = control_bar_style;
  // The CBRS_ bits live in the pane; the window gets the WS_ bits only.
  m_dwStyle = style & 0xFFFF;
  if (style & CBRS_GRIPPER) m_dwStyle |= CBRS_GRIPPER, m_bHasGripper = TRUE;
  // The gripper bit has the value of WS_DLGFRAME, so it must not reach the window.
  // AFX_DEFAULT_TOOLBAR_STYLE, for example, splits into m_dwStyle 0x00402808 and ws 0x50000000.
  DWORD ws = (style & ~(0xFFFF | CBRS_GRIPPER)) | WS_CHILD;
  if (!class_name) class_name = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW), nullptr, nullptr);
  CFrameWnd* frame = parent ? dynamic_cast<CFrameWnd*>(parent) : nullptr;
  if (frame) m_pDockSite = frame;
  if (!CWnd::CreateEx(ex_style, class_name, window_name, ws, rect, parent, id)) return FALSE;
  if (CDockingManager* m = GetDockingManager()) m->AddPane(this);
  return TRUE;
}

CDockingManager* CBasePane::GetDockingManager() const {
  return ManagerOf(m_pDockSite);
}

CSize CBasePane::CalcFixedLayout(BOOL, BOOL) {
  CRect r;
  if (m_hWnd) ::GetWindowRect(m_hWnd, &r);
  return r.Size();
}

BOOL CBasePane::IsVisible() const {
  return m_hWnd && (::GetWindowLongW(m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

// FloatPane itself leaves the side bits in m_dwStyle, so a side alone does not prove that the pane
// is docked.
BOOL CBasePane::IsDocked() const {
  return !IsFloating() && GetCurrentAlignment() != 0;
}

BOOL CBasePane::CanBeDocked(CBasePane* dock_bar) const {
  return dock_bar && (dock_bar->GetCurrentAlignment() & m_dwEnabledAlignment) != 0;
}

void CBasePane::OnUpdateCmdUI(CFrameWnd*, BOOL) {}

void CBasePane::ShowPane(BOOL show, BOOL delay, BOOL activate) {
  if (!m_hWnd) return;
  // A floating pane takes no room in the frame, so no layout follows and delay has no effect.
  if (CPaneFrameWnd* mini = m_pMiniFrame) {
    ::ShowWindow(m_hWnd, show ? SW_SHOWNOACTIVATE : SW_HIDE);
    mini->ShowWindow(show ? (activate ? SW_SHOW : SW_SHOWNOACTIVATE) : SW_HIDE);
    return;
  }
  ::ShowWindow(m_hWnd, show ? SW_SHOWNOACTIVATE : SW_HIDE);
  if (!delay)
    if (CDockingManager* m = GetDockingManager()) m->AdjustDockingLayout();
  if (show && activate) ::SetFocus(m_hWnd);
}

BOOL CBasePane::LoadState(LPCWSTR, int, UINT) {
  return TRUE;
}

BOOL CBasePane::SaveState(LPCWSTR, int, UINT) {
  return TRUE;
}

CString CBasePane::GetPaneName() const {
  CString name;
  if (m_hWnd) GetWindowText(name);
  return name;
}

BOOL CBasePane::PreTranslateMessage(MSG* msg) {
  return CWnd::PreTranslateMessage(msg);
}

LRESULT CBasePane::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
  // The commands of a pane belong to the frame it docks in, also while it floats.
  if (!IsVisible()) return 0;
  CFrameWnd* target = m_pDockSite ? m_pDockSite : GetParentFrame();
  if (target) OnUpdateCmdUI(target, static_cast<BOOL>(wParam));
  return 0;
}

void CBasePane::OnDestroy() {
  if (CDockingManager* m = GetDockingManager()) m->OnPaneDestroyed(this);
  CWnd::OnDestroy();
}

void CBasePane::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  RecalcLayout();
}

BOOL CBasePane::OnEraseBkgnd(CDC*) {
  return TRUE;
}

void CBasePane::DoPaint(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  CMFCVisualManager::GetInstance()->OnFillBarBackground(dc, this, r, r);
}

void CBasePane::OnPaint() {
  CPaintDC dc(this);
  DoPaint(&dc);
}

void CBasePane::PaintBuffered() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  CBitmap bmp;
  // GDI answers a zero side with a monochrome 1 by 1 bitmap, so an empty client area still asks
  // for one pixel; the BitBlt below then copies nothing.
  bmp.CreateCompatibleBitmap(&dc, std::max<int>(1, client.Width()), std::max<int>(1, client.Height()));
  CBitmap* old = mem.SelectObject(&bmp);
  DoPaint(&mem);
  dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
  // bmp is destroyed before mem, and GDI does not delete a bitmap that is still selected into a
  // device context.
  mem.SelectObject(old);
}

// ---- CPane ----

CSize CPane::CalcSize(BOOL) {
  CRect r;
  if (m_hWnd) ::GetWindowRect(m_hWnd, &r);
  return r.Size();
}

CSize CPane::CalcFixedLayout(BOOL, BOOL horz) {
  return CalcSize(!horz);
}

BOOL CPane::FloatPane(CRect rect, AFX_DOCK_METHOD, bool show) {
  CFrameWnd* site = m_pDockSite;
  if (!m_hWnd || !site) return FALSE;
  if (CPaneFrameWnd* mini = m_pMiniFrame) {
    mini->SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
  }
  if (DWORD align = GetCurrentAlignment()) m_dwRecentAlignment = align;
  // Without a rectangle the pane floats a little off its present place, at least 120 by 120: a bar
  // at (100, 50) of 400 by 28 gets (124, 74) and 400 by 120.
  if (rect.IsRectEmpty()) {
    CRect wr;
    GetWindowRect(&wr);
    rect = CRect(wr.TopLeft() + CPoint(24, 24), CSize(std::max(wr.Width(), 120), std::max(wr.Height(), 120)));
  }
  auto* mini = new CPaneFrameWnd;
  if (!mini->Create(site, rect)) {
    delete mini;
    return FALSE;
  }
  // This sets m_pMiniFrame, so the pane already counts as floating when the layout runs below.
  mini->AddPane(this);
  m_recentFloatRect = rect;
  if (CDockingManager* m = GetDockingManager()) m->AdjustDockingLayout();
  if (show) {
    if (site->IsWindowVisible())
      mini->ShowWindow(SW_SHOWNOACTIVATE);
    else
      mini->m_bDelayShow = TRUE;
  }
  return TRUE;
}

BOOL CPane::DockToFrameWindow(DWORD align, LPCRECT, DWORD, CBasePane*, int, BOOL) {
  CDockingManager* m = GetDockingManager();
  if (!m) return FALSE;
  if (!align) align = m_dwRecentAlignment ? m_dwRecentAlignment : CBRS_ALIGN_TOP;
  // The rectangle is read first because RemovePane destroys the floating frame, after which mini
  // is invalid. RemovePane also clears m_pMiniFrame before the manager docks the pane.
  if (CPaneFrameWnd* mini = m_pMiniFrame) {
    CRect wr;
    mini->GetWindowRect(&wr);
    m_recentFloatRect = wr;
    mini->RemovePane();
  }
  m->DockPaneAt(this, align);
  return TRUE;
}
