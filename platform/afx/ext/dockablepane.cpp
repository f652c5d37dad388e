// Docking panes: the caption and its buttons, dragging a pane off its side, auto-hide with its strip,
// the pane menu, and the divider that resizes a docked pane.
#include <algorithm>

#include "platform/afx/afxwin.h"
#include "platform/afx/ext/afxres.h"
#include "platform/afx/ext/afxvisualmanager.h"

// Turns mouse input on panes, dividers and auto-hide strips into changes of pane state and leaves
// the resulting layout to the docking manager. A press on a caption arrives as a non-client
// message, takes the mouse capture, and is finished by the client-area move and release handlers,
// which share m_bCaptionPressed and m_nPressedButton with it. Caption buttons and the pane menu
// both end in OnPaneMenuCommand, which floats, docks, auto-hides or hides. A pane in a tab group
// mostly acts through that group, found as its parent window. A pane has to leave its old holder
// (floating frame, auto-hide mode or group) before it goes into a new one.
IMPLEMENT_DYNAMIC(CPaneDivider, CWnd)
IMPLEMENT_DYNCREATE(CDockablePane, CPane)
IMPLEMENT_DYNAMIC(CMFCAutoHideBar, CBasePane)

BOOL CDockablePane::m_bHideInAutoHideMode = FALSE;
int CPaneDivider::m_nDefaultWidth = 4;

namespace {

// Pixels the mouse must pass, in either direction, before a press on the caption becomes a drag.
// The test is strict: 4 pixels is still a click, 5 starts the drag.
constexpr int kDragThreshold = 4;
// The id OnTimer looks for; a timer with another id goes on to CPane.
constexpr UINT_PTR kSlideTimer = 1;

// Looks in the framework's resources first, then in the program's own module, and takes fallback
// when neither has the string, so a menu item is not left without text. The buffer holds 127
// characters and the terminator; a longer string is cut.
CString LoadText(UINT id, LPCWSTR fallback) {
  CString s;
  WCHAR buf[128];
  if (::LoadStringW(AfxGetResourceHandle(), id, buf, 128) > 0 ||
      ::LoadStringW(::GetModuleHandleW(nullptr), id, buf, 128) > 0)
    s = buf;
  else
    s = fallback;
  return s;
}

}   // namespace

// ---- the divider ----

BEGIN_MESSAGE_MAP(CPaneDivider, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CANCELMODE()
END_MESSAGE_MAP()

BOOL CPaneDivider::Create(CWnd* parent, UINT id) {
  // No class cursor and no background brush: OnSetCursor picks the cursor from the orientation and
  // OnPaint fills the whole client area. The window starts empty and without WS_VISIBLE.
  LPCWSTR cls = AfxRegisterWndClass(0, nullptr, nullptr, nullptr);
  return CWnd::CreateEx(0, cls, L"", WS_CHILD | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), parent, id);
}

// A divider has no side of its own: it answers with its pane's, or 0 without a pane.
DWORD CPaneDivider::GetCurrentAlignment() const {
  return m_pPane ? m_pPane->GetCurrentAlignment() : 0;
}

void CPaneDivider::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  CMFCVisualManager::GetInstance()->OnFillPaneBackground(&dc, this, r);
}

BOOL CPaneDivider::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(::LoadCursorW(nullptr, IsHorizontal() ? IDC_SIZENS : IDC_SIZEWE));
  // TRUE ends the cursor handling, so the default does not put another cursor in its place.
  return TRUE;
}

void CPaneDivider::OnLButtonDown(UINT, CPoint pt) {
  auto* dp = dynamic_cast<CDockablePane*>(m_pPane);
  if (!dp) return;
  // Kept in screen coordinates: the divider can move with the layout during the drag, and its
  // client coordinates would move with it.
  ClientToScreen(&pt);
  m_ptStart = pt;
  m_nStartSize = dp->GetDockedSize();
  m_bTracking = true;
  SetCapture();
}

void CPaneDivider::OnMouseMove(UINT, CPoint pt) {
  if (!m_bTracking) return;
  auto* dp = dynamic_cast<CDockablePane*>(m_pPane);
  if (!dp) return;
  ClientToScreen(&pt);
  int delta = 0;
  // Pulling away from the side the pane is docked on makes it larger, so the sign depends on the
  // side. A right-hand pane of 200 pressed at x = 800 and pulled to x = 770 gets delta 30 and
  // becomes 230. The default case serves the bottom.
  switch (GetCurrentAlignment() & CBRS_ALIGN_ANY) {
    case CBRS_ALIGN_LEFT: delta = pt.x - m_ptStart.x; break;
    case CBRS_ALIGN_RIGHT: delta = m_ptStart.x - pt.x; break;
    case CBRS_ALIGN_TOP: delta = pt.y - m_ptStart.y; break;
    default: delta = m_ptStart.y - pt.y; break;
  }
  // Worked out from the size at the press, not from the last move, so going below the minimum and
  // back loses nothing. From 100, a delta of -90 gives 10, which is raised to 16; back at delta
  // -50 the pane is 50 again.
  dp->SetDockedSize(std::max(16, m_nStartSize + delta));
  if (m_pManager) m_pManager->AdjustDockingLayout();
}

void CPaneDivider::OnLButtonUp(UINT, CPoint) {
  if (!m_bTracking) return;
  m_bTracking = false;
  ::ReleaseCapture();
  // The layout clamps the size to what the frame holds: keep what the user sees.
  if (auto* dp = dynamic_cast<CDockablePane*>(m_pPane); dp && dp->m_hWnd) {
    // If the drag asked for 900 and the frame had room for 600, 600 is stored. The next drag then
    // takes effect at once instead of first using up the 300 that were never visible.
    CRect r;
    dp->GetWindowRect(&r);
    dp->SetDockedSize(dp->IsHorizontal() ? r.Height() : r.Width());
  }
}

// The size reached so far stays; the one from the start of the drag is not restored.
void CPaneDivider::OnCancelMode() {
  if (m_bTracking) m_bTracking = false, ::ReleaseCapture();
}

// ---- the docking pane ----

BEGIN_MESSAGE_MAP(CDockablePane, CPane)
ON_MESSAGE(WM_NCCALCSIZE, OnNcCalcSize)
ON_MESSAGE(WM_NCHITTEST, OnNcHitTestMsg)
ON_MESSAGE(WM_NCLBUTTONDOWN, OnNcLButtonDown)
ON_MESSAGE(WM_NCLBUTTONDBLCLK, OnNcLButtonDblClk)
ON_MESSAGE(WM_NCRBUTTONDOWN, OnNcRButtonDown)
ON_MESSAGE(WM_NCRBUTTONUP, OnNcRButtonUp)
ON_MESSAGE(WM_NCPAINT, OnNcPaintMsg)
ON_MESSAGE(WM_SETTEXT, OnSetTextMsg)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CANCELMODE()
ON_WM_CONTEXTMENU()
ON_WM_TIMER()
ON_WM_SETFOCUS()
ON_WM_SIZE()
ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

CDockablePane::~CDockablePane() = default;

BOOL CDockablePane::Create(LPCWSTR caption, CWnd* parent, const RECT& rect, BOOL has_gripper, UINT id, DWORD style,
                           DWORD tabbed_style, DWORD control_bar_style, CCreateContext* context) {
  m_dwTabbedStyle = tabbed_style;
  m_strDefaultTitle = caption ? caption : L"";
  CRect r(rect);
  DWORD align = style & CBRS_ALIGN_ANY;
  // The docked size is the extent across the side: height at the top or bottom, width otherwise,
  // and at least 16. A 300 x 200 rect gives 300 on the left and 200 at the bottom.
  m_nDockedSize = (align & CBRS_ORIENT_HORZ) ? std::max(r.Height(), 16) : std::max(r.Width(), 16);
  // A rect with an area sets where the pane first floats: at (100, 100), in that size. Without one
  // the member is left alone, and BeginCaptionDrag uses the window's size if it is empty.
  if (r.Width() > 0 && r.Height() > 0) m_recentFloatRect = CRect(CPoint(100, 100), r.Size());
  if (align) m_dwRecentAlignment = align & CBRS_ALIGN_ANY;
  if (!CPane::CreateEx(0, nullptr, caption, style | (has_gripper ? CBRS_GRIPPER : 0), r, parent, id, control_bar_style,
                       context))
    return FALSE;
  // Set once the window exists, which is why the frame change below is needed: it brings another
  // WM_NCCALCSIZE, in which HasCaption sees the flag and the caption's height is cut from the
  // client area.
  m_bHasGripper = has_gripper;
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  return TRUE;
}

BOOL CDockablePane::IsTabbed() const {
  return GetParentTabbedPane() != nullptr;
}

// A tab does not count as docked even when its group is; ask the group for that.
BOOL CDockablePane::IsDocked() const {
  return !IsFloating() && !IsAutoHideMode() && !IsTabbed() && GetCurrentAlignment() != 0;
}

// Membership is read from the window tree and not stored: a pane is a tab exactly while its direct
// parent window is a group. The permanent lookup makes no temporary wrapper, so a parent without
// an object of its own gives null.
CTabbedPane* CDockablePane::GetParentTabbedPane() const {
  if (!m_hWnd) return nullptr;
  return dynamic_cast<CTabbedPane*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
}

// Across the side the pane asks for its docked size; 32767 along the side means as long as there
// is room.
CSize CDockablePane::CalcFixedLayout(BOOL, BOOL horz) {
  return horz ? CSize(32767, m_nDockedSize) : CSize(m_nDockedSize, 32767);
}

// Three cases, tried in order: a tab goes through its group, an auto-hidden pane through the
// manager's sliding, and the rest through CPane. With delay set, the branches here leave the new
// layout to the caller, who can then change several panes before one AdjustDockingLayout.
void CDockablePane::ShowPane(BOOL show, BOOL delay, BOOL activate) {
  if (!m_hWnd) return;
  if (CTabbedPane* group = GetParentTabbedPane()) {
    // A tab shows by coming to the front of its group, and the group with it.
    int tab = group->GetTabWnd()->GetTabFromHwnd(m_hWnd);
    if (show) {
      // Without activate the group is shown but its front tab stays as it is.
      if (tab >= 0 && activate) group->GetTabWnd()->SetActiveTab(tab);
      group->ShowPane(TRUE, delay, activate);
    } else if (group->GetTabsNum() <= 1) {
      // The last tab stays in its group and the whole group is hidden, so showing the pane later
      // brings both back.
      group->ShowPane(FALSE, delay, FALSE);
    } else if (CDockingManager* m = GetDockingManager()) {
      // A hidden tab leaves its group (as the pane menu's Hide does); it comes back as a pane of its own.
      const DWORD align = group->GetCurrentAlignment() ? group->GetCurrentAlignment() : m_dwRecentAlignment;
      group->RemovePane(this);
      m->DockPaneAt(this, align);
      ::ShowWindow(m_hWnd, SW_HIDE);
      if (!delay) m->AdjustDockingLayout();
    }
    return;
  }
  CDockingManager* m = GetDockingManager();
  if (m_bAutoHide && m) {
    // Showing without activate does not slide the pane out; it stays behind its strip.
    if (show && activate) {
      m->SlidePane(this, TRUE);
      ::SetFocus(m_hWnd);
    } else if (!show) {
      // Slid in first if it is out. Then, unless m_bHideInAutoHideMode is set, the pane leaves
      // auto-hide mode and its window is hidden; with the flag set it stays in auto-hide mode.
      if (m->GetSlidOutPane() == this) m->SlidePane(this, FALSE);
      if (!m_bHideInAutoHideMode) m->SetAutoHide(this, FALSE, 0), ::ShowWindow(m_hWnd, SW_HIDE);
    }
    if (!delay) m->AdjustDockingLayout();
    return;
  }
  CPane::ShowPane(show, delay, activate);
}

// CanAutoHide is asked just when turning the mode on, so a pane can leave it at any time. The
// strip and the last argument are ignored. FALSE means no manager or a pane that may not
// auto-hide.
BOOL CDockablePane::SetAutoHideMode(BOOL auto_hide, DWORD align, CMFCAutoHideBar*, BOOL) {
  CDockingManager* m = GetDockingManager();
  if (!m) return FALSE;
  if (auto_hide && !CanAutoHide()) return FALSE;
  if (auto_hide) {
    // A tab's whole group hides with it.
    if (CTabbedPane* group = GetParentTabbedPane()) return group->SetAutoHideMode(TRUE, align);
    // A side that is not enabled is replaced by 0, which names no side. With left and right
    // enabled, asking for the top leaves the top bit after the mask and align becomes 0. When no
    // side is enabled at all, the request is passed on as it is.
    if (align & ~m->GetEnabledAutoHideAlignment() & CBRS_ALIGN_ANY)
      if (m->GetEnabledAutoHideAlignment()) align = 0;
  }
  m->SetAutoHide(this, auto_hide, align);
  return TRUE;
}

// Makes this pane a tab beside target and returns the group, creating it first if target is in
// none. Null means that no pane was moved: target is null, is this pane or has no window, this
// pane has no window, or the group could not be made.
CDockablePane* CDockablePane::AttachToTabWnd(CDockablePane* target, AFX_DOCK_METHOD, BOOL set_active,
                                             CDockablePane** tabbed_bar) {
  if (tabbed_bar) *tabbed_bar = nullptr;
  if (!target || target == this || !target->m_hWnd || !m_hWnd) return nullptr;
  // target may itself be a group, or a tab in one; both lead to the existing group.
  CTabbedPane* group = dynamic_cast<CTabbedPane*>(target);
  if (!group) group = target->GetParentTabbedPane();
  CDockingManager* m = GetDockingManager();
  if (!group) {
    // The manager is needed to make a group; joining an existing one works without it.
    if (!m) return nullptr;
    // A group is made in target's place, of the class target asks for.
    CRuntimeClass* rc = target->m_pTabbedControlBarRTC ? target->m_pTabbedControlBarRTC : RUNTIME_CLASS(CTabbedPane);
    group = dynamic_cast<CTabbedPane*>(rc->CreateObject());
    if (!group) return nullptr;
    group->m_bAutoDelete = TRUE;
    group->m_pTabbedControlBarRTC = rc;
    // Read before target is moved below, since a target without a current side falls back to the
    // one it last had.
    DWORD align = target->GetCurrentAlignment() ? target->GetCurrentAlignment() : target->m_dwRecentAlignment;
    CString title;
    target->GetWindowText(title);
    if (!group->Create(title, target->m_pDockSite, CRect(0, 0, target->m_nDockedSize, target->m_nDockedSize), TRUE,
                       m->NextTabbedPaneId(), WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | align | CBRS_FLOAT_MULTI,
                       target->m_dwTabbedStyle, target->GetControlBarStyle())) {
      delete group;
      return nullptr;
    }
    group->EnableDocking(CBRS_ALIGN_ANY);
    group->m_nDockedSize = target->m_nDockedSize;
    group->m_dwRecentAlignment = target->m_dwRecentAlignment;
    group->m_recentFloatRect = target->m_recentFloatRect;
    // Holds back the layout while group and target are half moved. It must be paired with the
    // LockLayout(FALSE) below, so no path in between may return.
    m->LockLayout(TRUE);
    // The group takes the target's place in the list, on its side or in its floating frame.
    auto& panes = const_cast<std::vector<CBasePane*>&>(m->GetPanes());
    // Erased before the insert so that the group stands in the list once, wherever it was before.
    // [A, target, B, group] becomes [A, group, target, B]. If target is not in the list, the group
    // goes to the end.
    panes.erase(std::remove(panes.begin(), panes.end(), group), panes.end());
    auto at = std::find(panes.begin(), panes.end(), target);
    panes.insert(at, group);
    if (CPaneFrameWnd* mini = target->GetParentMiniFrame()) {
      // The floating frame lets go of target before AddTab gives it a new parent; the group then
      // floats at target's recent floating position.
      mini->RemovePane();
      CRect wr;
      mini->GetWindowRect(&wr);
      group->SetCurrentAlignment(align);
      group->AddTab(target, TRUE, TRUE);
      group->FloatPane(target->m_recentFloatRect);
    } else if (target->IsAutoHideMode()) {
      // Target leaves auto-hide mode before it becomes a tab, and the group enters it on the same
      // side, so that the group and not the single tab is what slides.
      m->SetAutoHide(target, FALSE, 0);
      group->SetCurrentAlignment(align);
      group->AddTab(target, TRUE, TRUE);
      ::ShowWindow(group->m_hWnd, SW_SHOWNOACTIVATE);
      m->SetAutoHide(group, TRUE, align);
    } else {
      group->SetCurrentAlignment(align);
      group->AddTab(target, TRUE, TRUE);
      ::ShowWindow(group->m_hWnd, target->IsVisible() || true ? SW_SHOWNOACTIVATE : SW_HIDE);
    }
    m->LockLayout(FALSE);
  }
  // This pane now leaves its own old place: floating frame, auto-hide mode or another group. If it
  // is already in this group it is not taken out first.
  if (CPaneFrameWnd* mini = GetParentMiniFrame()) mini->RemovePane();
  if (IsAutoHideMode() && m) m->SetAutoHide(this, FALSE, 0);
  if (CTabbedPane* old = GetParentTabbedPane(); old && old != group) old->RemovePane(this);
  group->AddTab(this, TRUE, set_active);
  if (tabbed_bar) *tabbed_bar = group;
  if (m) m->AdjustDockingLayout();
  return group;
}

CPaneDivider* CDockablePane::GetDefaultPaneDivider() const {
  CDockingManager* m = GetDockingManager();
  return m ? m->GetDivider(this) : nullptr;
}

// For an auto-hidden pane, ending that mode is the whole job; the recent side is used for the
// others.
void CDockablePane::DockToRecentPos() {
  if (m_bAutoHide) {
    if (CDockingManager* m = GetDockingManager()) m->SetAutoHide(this, FALSE, 0);
    return;
  }
  DockToFrameWindow(m_dwRecentAlignment);
}

// The non-client height, button rectangles and caption painting all follow from this answer. When
// it changes, the window needs a frame change or a new size before its client area fits again.
BOOL CDockablePane::HasCaption() const {
  if (!m_bHasGripper || IsTabbed()) return FALSE;
  // Floating alone, the floating frame's caption stands for the pane's.
  return GetParentMiniFrame() == nullptr;
}

int CDockablePane::GetCaptionHeight() const {
  return HasCaption() ? CMFCVisualManager::GetInstance()->GetPaneCaptionHeight() : 0;
}

// In window coordinates, with (0, 0) at the window's top-left corner. The button rectangles share
// them, so a screen point needs the window's origin subtracted before it is tested.
CRect CDockablePane::GetCaptionRect() const {
  if (!HasCaption() || !m_hWnd) return CRect();
  CRect wr;
  GetWindowRect(&wr);
  return CRect(0, 0, wr.Width(), GetCaptionHeight());
}

// A square 2 pixels inside the caption's right end. A caption 200 wide and 20 high gives s = 16
// and the rectangle (182, 2) to (198, 18).
CRect CDockablePane::GetCloseButtonRect() const {
  CRect c = GetCaptionRect();
  if (c.IsRectEmpty() || !CanBeClosed()) return CRect();
  int s = c.Height() - 4;
  return CRect(c.right - s - 2, c.top + 2, c.right - 2, c.top + 2 + s);
}

// Left of the close button with a gap of 2: in the same 200 x 20 caption it runs from x = 164 to
// 180. Without a close button it takes that place, 182 to 198.
CRect CDockablePane::GetPinButtonRect() const {
  CRect c = GetCaptionRect();
  if (c.IsRectEmpty() || !CanAutoHide()) return CRect();
  int s = c.Height() - 4;
  int right = CanBeClosed() ? c.right - s - 4 : c.right - 2;
  return CRect(right - s, c.top + 2, right, c.top + 2 + s);
}

// GetFocus sees the calling thread's windows, so while another program has the focus the pane is
// not active.
BOOL CDockablePane::IsActive() const {
  HWND focus = ::GetFocus();
  return focus && (focus == m_hWnd || ::IsChild(m_hWnd, focus));
}

void CDockablePane::DrawCaption(CDC* dc, CRect rect) {
  CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
  // The union skips an empty rectangle, so this covers just the buttons that exist, and is empty
  // when there are none.
  CRect buttons = GetPinButtonRect() | GetCloseButtonRect();
  // A slid-out pane is drawn active even when the focus is elsewhere.
  BOOL active = IsActive() || (m_bAutoHide && GetDockingManager() && GetDockingManager()->GetSlidOutPane() == this);
  COLORREF text = vm->OnDrawPaneCaption(dc, this, active, rect, buttons);
  CString title;
  // A group shows the title of its front tab, not its own window text.
  if (auto* group = dynamic_cast<CTabbedPane*>(this); group && group->GetActivePane())
    group->GetActivePane()->GetWindowText(title);
  else
    GetWindowText(title);
  CRect tr = rect;
  tr.left += 4;
  if (!buttons.IsRectEmpty()) tr.right = buttons.left - 2;
  AFX_GLOBAL_DATA::DrawTextIn(dc, title, tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, text,
                              &afxGlobalData.fontRegular);
  if (CRect pin = GetPinButtonRect(); !pin.IsRectEmpty()) {
    AFX_CAPTION_BUTTON_INFO info;
    info.image = m_bAutoHide ? CMenuImages::IdPinHorz : CMenuImages::IdPinVert;
    info.bPressed = m_nPressedButton == HTMAXBUTTON;
    vm->OnDrawCaptionButton(dc, pin, info, active, TRUE);
  }
  if (CRect close = GetCloseButtonRect(); !close.IsRectEmpty()) {
    AFX_CAPTION_BUTTON_INFO info;
    info.image = CMenuImages::IdClose;
    info.bPressed = m_nPressedButton == HTCLOSE;
    vm->OnDrawCaptionButton(dc, close, info, active, TRUE);
  }
}

// On entry the rectangle is the window's, on return the client area's. The cast holds for both
// forms of the message, because NCCALCSIZE_PARAMS begins with the same rectangle.
LRESULT CDockablePane::OnNcCalcSize(WPARAM, LPARAM lParam) {
  auto* r = reinterpret_cast<RECT*>(lParam);
  r->top += GetCaptionHeight();
  // A window lower than its caption gets an empty client area and not a negative one: with a
  // height of 10 and a caption of 20, top would end 10 below bottom.
  if (r->bottom < r->top) r->bottom = r->top;
  return 0;
}

LRESULT CDockablePane::OnNcHitTestMsg(WPARAM, LPARAM lParam) {
  CPoint pt(lParam);
  CRect wr;
  GetWindowRect(&wr);
  pt -= wr.TopLeft();
  // The buttons lie inside the caption, so they are tested before it.
  if (GetCloseButtonRect().PtInRect(pt)) return HTCLOSE;
  // Windows has no hit code for a pin, so HTMAXBUTTON stands for it here, in the press and release
  // handlers and in DrawCaption.
  if (GetPinButtonRect().PtInRect(pt)) return HTMAXBUTTON;
  if (GetCaptionRect().PtInRect(pt)) return HTCAPTION;
  return HTCLIENT;
}

LRESULT CDockablePane::OnNcLButtonDown(WPARAM hit, LPARAM lParam) {
  if (hit == HTCLOSE || hit == HTMAXBUTTON) {
    // Holds the hit code of the pressed button; neither code is 0, so 0 can mean none. It is set
    // before the redraw because DrawCaption reads it for the pressed look.
    m_nPressedButton = static_cast<int>(hit);
    SetCapture();
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    return 0;
  }
  if (hit == HTCAPTION) {
    if (!IsActive()) SetFocus();
    // Not passed to Default, which would start the system's own move loop. With the capture taken,
    // the following moves and the release reach OnMouseMove and OnLButtonUp.
    m_bCaptionPressed = true;
    m_ptCaptionPress = CPoint(lParam);
    SetCapture();
    return 0;
  }
  return Default();
}

LRESULT CDockablePane::OnNcLButtonDblClk(WPARAM hit, LPARAM) {
  if (hit != HTCAPTION) return Default();
  // A double click on a docked pane's caption floats it where it last floated.
  if (!m_bAutoHide && CanFloat() && !IsTabbed()) FloatPane(m_recentFloatRect);
  // Handled even when nothing floats, so that the default does not maximise the window.
  return 0;
}

LRESULT CDockablePane::OnNcRButtonDown(WPARAM hit, LPARAM) {
  // The caption's menu comes on release; the default handling would track a system menu instead.
  return hit == HTCAPTION || hit == HTCLOSE || hit == HTMAXBUTTON ? 0 : Default();
}

LRESULT CDockablePane::OnNcRButtonUp(WPARAM hit, LPARAM lParam) {
  if (hit == HTCAPTION) {
    ShowPaneMenu(CPoint(lParam));
    // Default would turn this release into a WM_CONTEXTMENU, and OnContextMenu would show the menu
    // a second time.
    return 0;
  }
  return Default();
}

LRESULT CDockablePane::OnNcPaintMsg(WPARAM, LPARAM) {
  if (!HasCaption()) return Default();
  // The caption lies outside the client area, so it is drawn through a window DC, whose origin
  // matches GetCaptionRect. The DC is released by hand because the CDC only wraps the handle.
  HDC hdc = ::GetWindowDC(m_hWnd);
  if (!hdc) return 0;
  CDC* dc = CDC::FromHandle(hdc);
  DrawCaption(dc, GetCaptionRect());
  ::ReleaseDC(m_hWnd, hdc);
  return 0;
}

LRESULT CDockablePane::OnSetTextMsg(WPARAM, LPARAM) {
  // First, because the new text must be stored before it is read back for the tab.
  LRESULT r = Default();
  if (HasCaption()) ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  // The tab that stands for the pane carries the same text.
  if (CTabbedPane* group = GetParentTabbedPane()) {
    int tab = group->GetTabWnd()->GetTabFromHwnd(m_hWnd);
    CString text;
    GetWindowText(text);
    if (tab >= 0) group->GetTabWnd()->SetTabLabel(tab, text);
  }
  return r;
}

void CDockablePane::BeginCaptionDrag(CPoint screen) {
  // Torn off: the pane floats under the mouse, keeping where on its caption it was held.
  CRect wr;
  GetWindowRect(&wr);
  CSize size = m_recentFloatRect.IsRectEmpty() ? wr.Size() : m_recentFloatRect.Size();
  // Measured from the press, not from the current mouse position. If the floating size is
  // narrower, the offset is limited to keep the mouse over it: held 300 from the left with a width
  // of 200, it becomes 192. With the mouse at (500, 400) the pane then floats at (308, 392).
  CPoint offset(std::min<int>(m_ptCaptionPress.x - wr.left, size.cx - 8), 8);
  CRect rect(CPoint(screen.x - offset.x, screen.y - offset.y), size);
  if (!FloatPane(rect, DM_MOUSE)) return;
  if (CPaneFrameWnd* mini = GetParentMiniFrame()) mini->StartDrag(screen);
}

void CDockablePane::OnMouseMove(UINT flags, CPoint pt) {
  if (m_bCaptionPressed && ::GetCapture() == m_hWnd) {
    CPoint screen = pt;
    ClientToScreen(&screen);
    if (std::abs(screen.x - m_ptCaptionPress.x) > kDragThreshold ||
        std::abs(screen.y - m_ptCaptionPress.y) > kDragThreshold) {
      // Press and capture end before the pane is floated, because the floating frame carries on
      // the drag from there.
      m_bCaptionPressed = false;
      ::ReleaseCapture();
      // A pane that cannot float or is auto-hidden just loses the press; nothing moves.
      if (CanFloat() && !m_bAutoHide) BeginCaptionDrag(screen);
    }
    return;
  }
  CPane::OnMouseMove(flags, pt);
}

void CDockablePane::OnLButtonUp(UINT flags, CPoint pt) {
  if (m_nPressedButton) {
    // Copied and cleared before the command runs, since the command can hide the pane or move it
    // elsewhere.
    int button = m_nPressedButton;
    m_nPressedButton = 0;
    ::ReleaseCapture();
    CPoint screen = pt;
    ClientToScreen(&screen);
    CRect wr;
    GetWindowRect(&wr);
    CPoint in_window = screen - wr.TopLeft();
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    // The command runs when the release is over the button that was pressed; moving off it before
    // letting go cancels.
    if (button == HTCLOSE && GetCloseButtonRect().PtInRect(in_window))
      OnPaneMenuCommand(AFX_IDM_PANE_HIDE);
    else if (button == HTMAXBUTTON && GetPinButtonRect().PtInRect(in_window))
      OnPaneMenuCommand(AFX_IDM_PANE_AUTOHIDE);
    return;
  }
  // Released within the drag threshold: a plain click, which already gave the pane the focus.
  if (m_bCaptionPressed) {
    m_bCaptionPressed = false;
    ::ReleaseCapture();
    return;
  }
  CPane::OnLButtonUp(flags, pt);
}

void CDockablePane::OnCancelMode() {
  if (m_bCaptionPressed || m_nPressedButton) {
    m_bCaptionPressed = false, m_nPressedButton = 0;
    ::ReleaseCapture();
  }
  CPane::OnCancelMode();
}

void CDockablePane::OnContextMenu(CWnd* wnd, CPoint pt) {
  CPoint in_window = pt;
  CRect wr;
  GetWindowRect(&wr);
  in_window -= wr.TopLeft();
  if (GetCaptionRect().PtInRect(in_window)) {
    ShowPaneMenu(pt);
    return;
  }
  CPane::OnContextMenu(wnd, pt);
}

void CDockablePane::ShowPaneMenu(CPoint point) {
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  // A tab is not floating itself, so its group is asked as well.
  const bool floating = IsFloating() || (GetParentTabbedPane() && GetParentTabbedPane()->IsFloating());
  const bool autohide = m_bAutoHide;
  menu.AppendMenu(MF_STRING | (floating ? MF_CHECKED : 0) | (CanFloat() ? 0 : MF_GRAYED), AFX_IDM_PANE_FLOATING,
                  LoadText(AFX_IDS_PANE_FLOATING, L"&Floating"));
  menu.AppendMenu(MF_STRING | (!floating && !autohide ? MF_CHECKED : 0), AFX_IDM_PANE_DOCKING,
                  LoadText(AFX_IDS_PANE_DOCKING, L"Doc&king"));
  menu.AppendMenu(MF_STRING | (autohide ? MF_CHECKED : 0) | (CanAutoHide() && !floating ? 0 : MF_GRAYED),
                  AFX_IDM_PANE_AUTOHIDE, LoadText(AFX_IDS_PANE_AUTOHIDE, L"&Auto Hide"));
  menu.AppendMenu(MF_STRING | (CanBeClosed() ? 0 : MF_GRAYED), AFX_IDM_PANE_HIDE,
                  LoadText(AFX_IDS_PANE_HIDE, L"&Hide"));
  // The program can change the menu here, or return FALSE to keep it from being shown.
  if (!OnBeforeShowPaneMenu(menu)) return;
  HWND owner = m_pDockSite ? m_pDockSite->m_hWnd : m_hWnd;
  // TPM_RETURNCMD hands the choice back here instead of sending it to the owner. It is 0 when the
  // menu is dismissed; OnAfterShowPaneMenu sees that too and can stop the command by returning
  // FALSE.
  UINT cmd = static_cast<UINT>(::TrackPopupMenu(menu.m_hMenu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, point.x,
                                                point.y, 0, owner, nullptr));
  if (!OnAfterShowPaneMenu(static_cast<int>(cmd))) return;
  if (cmd) OnPaneMenuCommand(cmd);
}

BOOL CDockablePane::FloatPane(CRect rect, AFX_DOCK_METHOD method, bool show) {
  // Left in the group, the tab would still stand for a window that lives in another frame: the group
  // would show, move and save it as its own.
  if (CTabbedPane* group = GetParentTabbedPane()) {
    // Taken while the pane still has its place in the group, so that without a given rectangle it
    // floats where it was seen.
    if (rect.IsRectEmpty()) GetWindowRect(&rect);
    group->RemovePane(this);
  }
  return CPane::FloatPane(rect, method, show);
}

void CDockablePane::OnPaneMenuCommand(UINT cmd) {
  CDockingManager* m = GetDockingManager();
  // A tab stands for its group in everything but hiding.
  CDockablePane* target = this;
  if (CTabbedPane* group = GetParentTabbedPane(); group && cmd != AFX_IDM_PANE_HIDE) target = group;
  switch (cmd) {
    case AFX_IDM_PANE_FLOATING:
      if (target->IsFloating())
        target->DockToRecentPos();
      else if (target->CanFloat()) {
        // Auto-hide mode ends first, so the pane is not left behind a strip while it floats.
        if (target->m_bAutoHide && m) m->SetAutoHide(target, FALSE, 0);
        target->FloatPane(target->m_recentFloatRect);
      }
      break;
    case AFX_IDM_PANE_DOCKING:
      if (target->IsFloating() || target->m_bAutoHide) target->DockToRecentPos();
      break;
    case AFX_IDM_PANE_AUTOHIDE:
      if (target->m_bAutoHide)
        target->SetAutoHideMode(FALSE, 0);
      else if (!target->IsFloating())
        target->SetAutoHideMode(TRUE, target->GetCurrentAlignment());
      break;
    case AFX_IDM_PANE_HIDE:
      if (CTabbedPane* group = GetParentTabbedPane(); group && group->GetTabsNum() > 1) {
        // A hidden tab leaves its group; it comes back as a pane of its own when shown.
        group->RemovePane(this);
        if (m) m->DockPaneAt(this, group->GetCurrentAlignment() ? group->GetCurrentAlignment() : m_dwRecentAlignment);
        ::ShowWindow(m_hWnd, SW_HIDE);
        if (m) m->AdjustDockingLayout();
      } else {
        // For this command target is the pane itself, not its group. If it is the last tab,
        // ShowPane hides the whole group.
        target->ShowPane(FALSE, FALSE, FALSE);
      }
      break;
  }
}

void CDockablePane::OnTimer(UINT_PTR id) {
  if (id != kSlideTimer) {
    CPane::OnTimer(id);
    return;
  }
  CDockingManager* m = GetDockingManager();
  // The timer ends itself once this pane is no longer the one slid out.
  if (!m || m->GetSlidOutPane() != this) {
    KillTimer(kSlideTimer);
    return;
  }
  // Slides back in when neither the mouse is over it (or its strip) nor the focus inside it.
  CPoint pt;
  ::GetCursorPos(&pt);
  CRect wr;
  GetWindowRect(&wr);
  bool over = wr.PtInRect(pt) != 0;
  if (CMFCAutoHideBar* bar = m->GetAutoHideBar(m_dwAutoHideAlignment); bar && bar->m_hWnd) {
    CRect br;
    bar->GetWindowRect(&br);
    over = over || br.PtInRect(pt);
  }
  // A held left button also keeps the pane out, so it does not slide away in the middle of a drag
  // that has left it.
  if (!over && !IsActive() && !(::GetAsyncKeyState(VK_LBUTTON) & 0x8000)) m->SlidePane(this, FALSE);
}

void CDockablePane::OnSetFocus(CWnd* old) {
  CPane::OnSetFocus(old);
  // The caption's look depends on the focus.
  if (HasCaption()) ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void CDockablePane::OnSize(UINT type, int cx, int cy) {
  CPane::OnSize(type, cx, cy);
  // The buttons are placed from the right edge, so a new width moves them.
  if (HasCaption()) ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

int CDockablePane::OnMouseActivate(CWnd* top, UINT hit, UINT msg) {
  int r = CPane::OnMouseActivate(top, hit, msg);
  // The caption turns active with the click; panes themselves never take the frame's activation.
  if (!IsActive() && hit != HTCLIENT) ::SetFocus(m_hWnd);
  return r;
}

// ---- the auto-hide strip ----

BEGIN_MESSAGE_MAP(CMFCAutoHideBar, CBasePane)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CMFCAutoHideBar::~CMFCAutoHideBar() {
  // The strip owns its buttons, not the panes they stand for.
  for (CMFCAutoHideButton* b : m_buttons) delete b;
}

BOOL CMFCAutoHideBar::Create(CFrameWnd* frame, UINT id) {
  m_pDockSite = frame;
  LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW), nullptr, nullptr);
  // Not registered with the manager's pane list: the manager places its strips itself.
  return CWnd::CreateEx(0, cls, L"", WS_CHILD | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), frame, id);
}

void CMFCAutoHideBar::AddPane(CDockablePane* pane) {
  // One button for each pane; adding a pane again changes nothing.
  if (FindButton(pane)) return;
  m_buttons.push_back(new CMFCAutoHideButton(pane, m_dwAlign));
  LayoutButtons();
}

void CMFCAutoHideBar::RemovePane(CDockablePane* pane) {
  // The loop must stop after the erase, which invalidates the iterator. The new layout closes the
  // gap.
  for (auto it = m_buttons.begin(); it != m_buttons.end(); ++it)
    if ((*it)->GetAutoHidePane() == pane) {
      delete *it;
      m_buttons.erase(it);
      break;
    }
  LayoutButtons();
}

CMFCAutoHideButton* CMFCAutoHideBar::FindButton(const CDockablePane* pane) const {
  for (CMFCAutoHideButton* b : m_buttons)
    if (b->GetAutoHidePane() == pane) return b;
  return nullptr;
}

int CMFCAutoHideBar::GetThickness() const {
  return afxGlobalData.m_nTextHeightHorz + 10;
}

CSize CMFCAutoHideBar::CalcFixedLayout(BOOL, BOOL horz) {
  return horz ? CSize(32767, GetThickness()) : CSize(GetThickness(), 32767);
}

// Places the tabs one after another from 4, each its text width plus 16 long, with 2 between them.
// A text 60 wide takes 4 to 80 and the next tab starts at 82. Widths come from the horizontal font
// on vertical strips too. The screen's DC is used, so this works before the strip has a window.
void CMFCAutoHideBar::LayoutButtons() {
  const bool horz = (m_dwAlign & CBRS_ORIENT_HORZ) != 0;
  int pos = 4;
  HDC hdc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(hdc, afxGlobalData.fontRegular.m_hObject);
  for (CMFCAutoHideButton* b : m_buttons) {
    CString text;
    if (b->m_pPane->m_hWnd) b->m_pPane->GetWindowText(text);
    SIZE ext = {};
    ::GetTextExtentPoint32W(hdc, text, text.GetLength(), &ext);
    int len = ext.cx + 16;
    int t = GetThickness();
    b->m_rect = horz ? CRect(pos, 0, pos + len, t) : CRect(0, pos, t, pos + len);
    pos += len + 2;
  }
  ::SelectObject(hdc, old);
  ::ReleaseDC(nullptr, hdc);
  if (m_hWnd) Invalidate();
}

void CMFCAutoHideBar::DoPaint(CDC* dc) {
  CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
  CRect r;
  GetClientRect(&r);
  vm->OnFillBarBackground(dc, this, r, r);
  CDockingManager* m = GetDockingManager();
  const bool horz = (m_dwAlign & CBRS_ORIENT_HORZ) != 0;
  for (CMFCAutoHideButton* b : m_buttons) {
    // Worked out anew at each paint and before the drawing calls, which are handed the button.
    b->m_bActive = m && m->GetSlidOutPane() == b->m_pPane;
    vm->OnFillAutoHideButtonBackground(dc, b->m_rect, b);
    vm->OnDrawAutoHideButtonBorder(dc, b->m_rect, b);
    CString text;
    if (b->m_pPane->m_hWnd) b->m_pPane->GetWindowText(text);
    CFont* font = horz ? &afxGlobalData.fontRegular : &afxGlobalData.fontVert;
    if (horz) {
      AFX_GLOBAL_DATA::DrawTextIn(dc, text, b->m_rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                                  vm->GetAutoHideButtonTextColor(b), font);
    } else {
      // The vertical font writes downwards from the top-right corner of the tab.
      CFont* old = dc->SelectObject(font);
      dc->SetBkMode(TRANSPARENT);
      dc->SetTextColor(vm->GetAutoHideButtonTextColor(b));
      dc->TextOut(b->m_rect.right - 3, b->m_rect.top + 8, text);
      dc->SelectObject(old);
    }
  }
}

void CMFCAutoHideBar::OnLButtonDown(UINT, CPoint pt) {
  CDockingManager* m = GetDockingManager();
  if (!m) return;
  for (CMFCAutoHideButton* b : m_buttons)
    if (b->m_rect.PtInRect(pt)) {
      // A click toggles: the pane that is out slides in, another one slides out.
      bool out = m->GetSlidOutPane() == b->m_pPane;
      m->SlidePane(b->m_pPane, !out);
      // With the focus inside, OnTimer leaves the pane out even after the mouse moves away.
      if (!out) b->m_pPane->SetFocus();
      return;
    }
}

void CMFCAutoHideBar::OnMouseMove(UINT, CPoint pt) {
  bool changed = false;
  // Goes through the whole list and does not stop at the hit, so the tab the mouse has left loses
  // its highlight in the same pass. The strip is repainted just when a highlight changed.
  for (CMFCAutoHideButton* b : m_buttons) {
    BOOL h = b->m_rect.PtInRect(pt);
    changed = changed || h != b->m_bHighlighted;
    b->m_bHighlighted = h;
  }
  if (changed) Invalidate();
}
