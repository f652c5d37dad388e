// Tabbed panes: a group of docking panes behind a tab strip.
#include <algorithm>

#include "platform/afx/afxwin.h"

// Groups docking panes as tabs of one tab control, while the group itself is docked, floated or
// auto-hidden as a single pane. AddTab moves a pane's window into the group, and RemovePane gives
// it back to the dock site. When that leaves one tab, ReplaceBySingleTab puts the last pane in the
// group's place and retires the group. DetachPane runs through the same path before it floats the
// torn-off pane, so the group may already be hidden and waiting for destruction when it returns.
IMPLEMENT_DYNCREATE(CTabbedPane, CDockablePane)

BEGIN_MESSAGE_MAP(CTabbedPane, CDockablePane)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_CONTEXTMENU()
ON_REGISTERED_MESSAGE(AFX_WM_CHANGE_ACTIVE_TAB, OnChangeActiveTab)
ON_REGISTERED_MESSAGE(AFX_WM_ON_TAB_DETACH, OnTabDetach)
END_MESSAGE_MAP()

CTabbedPane::~CTabbedPane() = default;

int CTabbedPane::OnCreate(LPCREATESTRUCT cs) {
  if (CDockablePane::OnCreate(cs) == -1) return -1;
  CRect r;
  GetClientRect(&r);
  if (!m_wndTabs.Create(CMFCTabCtrl::STYLE_3D, r, this, 1, CMFCTabCtrl::LOCATION_BOTTOM)) return -1;
  m_wndTabs.SetInTabbedPane(TRUE);
  return 0;
}

void CTabbedPane::OnSize(UINT type, int cx, int cy) {
  CDockablePane::OnSize(type, cx, cy);
  if (m_wndTabs.m_hWnd) m_wndTabs.SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A window gets WM_DESTROY before its children do, so the panes can still be moved out here.
void CTabbedPane::OnDestroy() {
  // The tabs' panes belong to the program: they go back to the frame rather than die with the group.
  while (m_wndTabs.GetTabsNum() > 0) {
    // Fetched before the removal, after which index 0 stands for the next tab.
    CDockablePane* p = GetTabPane(0);
    m_wndTabs.RemoveTab(0, FALSE);
    if (p && p->m_hWnd && m_pDockSite) {
      ::ShowWindow(p->m_hWnd, SW_HIDE);
      ::SetParent(p->m_hWnd, m_pDockSite->m_hWnd);
    }
  }
  CDockablePane::OnDestroy();
}

CDockablePane* CTabbedPane::GetTabPane(int tab) const {
  return dynamic_cast<CDockablePane*>(m_wndTabs.GetTabWnd(tab));
}

BOOL CTabbedPane::AddTab(CDockablePane* pane, BOOL visible, BOOL set_active, BOOL detachable) {
  // Refuses a pane without a window, the group itself and a pane that already has a tab here.
  if (!pane || !pane->m_hWnd || pane == this || m_wndTabs.GetTabFromHwnd(pane->m_hWnd) >= 0) return FALSE;
  CDockingManager* m = GetDockingManager();
  // Panes behind tabs stay in the manager's list as well; ReplaceBySingleTab has to allow for
  // that.
  if (m && !m->IsPaneRegistered(pane)) m->AddPane(pane);
  ::SetParent(pane->m_hWnd, m_hWnd);
  // Without its caption: the group's caption and the tab stand for it.
  ::SetWindowPos(pane->m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  CString label;
  pane->GetWindowText(label);
  m_wndTabs.AddTab(pane, label, static_cast<UINT>(-1), detachable);
  int tab = m_wndTabs.GetTabFromHwnd(pane->m_hWnd);
  // The first tab becomes active whatever set_active says, since otherwise the group would show no
  // pane.
  if (set_active || m_wndTabs.GetTabsNum() == 1)
    m_wndTabs.SetActiveTab(tab);
  else
    ::ShowWindow(pane->m_hWnd, SW_HIDE);
  if (visible && !IsVisible() && !IsAutoHideMode()) ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  return TRUE;
}

BOOL CTabbedPane::RemovePane(CDockablePane* pane) {
  int tab = pane && pane->m_hWnd ? m_wndTabs.GetTabFromHwnd(pane->m_hWnd) : -1;
  if (tab < 0) return FALSE;
  m_wndTabs.RemoveTab(tab);
  if (m_pDockSite) ::SetParent(pane->m_hWnd, m_pDockSite->m_hWnd);
  // The pane takes over the group's side and docked size but ends up hidden; placing and showing
  // it is left to the caller.
  pane->SetCurrentAlignment(GetCurrentAlignment() ? GetCurrentAlignment() : m_dwRecentAlignment);
  pane->m_dwRecentAlignment = m_dwRecentAlignment;
  pane->SetDockedSize(m_nDockedSize);
  ::SetWindowPos(pane->m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  ::ShowWindow(pane->m_hWnd, SW_HIDE);
  // Going from three tabs to two keeps the group; going from two to one dissolves it.
  if (m_wndTabs.GetTabsNum() == 1) ReplaceBySingleTab();
  return TRUE;
}

void CTabbedPane::ReplaceBySingleTab() {
  CDockablePane* last = GetTabPane(0);
  CDockingManager* m = GetDockingManager();
  if (!last || !m) return;
  // Until the unlock below, the list holds both the group and its successor, a state that must not
  // be laid out.
  m->LockLayout(TRUE);
  m_wndTabs.RemoveTab(0, FALSE);
  ::SetParent(last->m_hWnd, m_pDockSite->m_hWnd);
  last->SetCurrentAlignment(GetCurrentAlignment() ? GetCurrentAlignment() : m_dwRecentAlignment);
  last->m_dwRecentAlignment = m_dwRecentAlignment;
  last->SetDockedSize(m_nDockedSize);
  last->m_recentFloatRect = m_recentFloatRect;
  ::SetWindowPos(last->m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  // The pane takes the group's place in the layout: same position in the list, same state.
  auto& panes = const_cast<std::vector<CBasePane*>&>(m->GetPanes());
  // Takes out the pane's own entry first, so it is not listed twice. With group G and last pane L,
  // the list A, G, B, L becomes A, G, B, then A, L, G, B, and A, L, B once the group is removed
  // below.
  panes.erase(std::remove(panes.begin(), panes.end(), static_cast<CBasePane*>(last)), panes.end());
  panes.insert(std::find(panes.begin(), panes.end(), static_cast<CBasePane*>(this)), last);
  const bool visible = IsVisible() || IsAutoHideMode();
  if (CPaneFrameWnd* mini = GetParentMiniFrame()) {
    CRect wr;
    // Read before RemovePane, which destroys this floating frame; FloatPane then makes a new one
    // at the same place.
    mini->GetWindowRect(&wr);
    mini->RemovePane();
    last->FloatPane(wr);
  } else if (IsAutoHideMode()) {
    // Copied before the group leaves auto-hide mode, because the pane is then hidden on the same
    // side.
    DWORD align = m_dwAutoHideAlignment;
    m->SetAutoHide(this, FALSE, 0);
    ::ShowWindow(last->m_hWnd, SW_SHOWNOACTIVATE);
    m->SetAutoHide(last, TRUE, align);
  } else {
    ::ShowWindow(last->m_hWnd, visible ? SW_SHOWNOACTIVATE : SW_HIDE);
  }
  ::ShowWindow(m_hWnd, SW_HIDE);
  m->RemovePane(this);
  m->LockLayout(FALSE);
  if (m_bAutoDelete)
    PostMessage(WM_CLOSE);   // destroyed once the caller is done with it (see OnClose in CWnd: DestroyWindow)
}

BOOL CTabbedPane::DetachPane(int tab, CPoint screen) {
  CDockablePane* pane = GetTabPane(tab);
  if (!pane || !pane->CanFloat()) return FALSE;
  // Measured before RemovePane, which may dissolve the group. Its size serves a pane that has no
  // floating size of its own yet.
  CRect wr;
  GetWindowRect(&wr);
  CSize size = pane->m_recentFloatRect.IsRectEmpty() ? wr.Size() : pane->m_recentFloatRect.Size();
  RemovePane(pane);
  // Puts the mouse 20 pixels in and 8 down from the corner, over the new frame's top edge: a mouse
  // at (500, 300) gives a corner at (480, 292).
  CRect rect(CPoint(screen.x - 20, screen.y - 8), size);
  if (!pane->FloatPane(rect, DM_MOUSE)) return FALSE;
  // The new frame takes the mouse capture, so the drag begun on the tab carries on until the
  // button is released.
  if (CPaneFrameWnd* mini = pane->GetParentMiniFrame()) mini->StartDrag(screen);
  return TRUE;
}

void CTabbedPane::OnContextMenu(CWnd* wnd, CPoint pt) {
  // A right click on a tab offers that tab's pane menu.
  if (wnd && wnd->m_hWnd == m_wndTabs.m_hWnd) {
    // A copy is converted, because ShowPaneMenu and the base handler below get the original point.
    CPoint client = pt;
    m_wndTabs.ScreenToClient(&client);
    if (CDockablePane* pane = GetTabPane(m_wndTabs.GetTabFromPoint(client))) {
      pane->ShowPaneMenu(pt);
      return;
    }
  }
  CDockablePane::OnContextMenu(wnd, pt);
}

LRESULT CTabbedPane::OnChangeActiveTab(WPARAM, LPARAM) {
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  // A floating frame paints the active pane's title in its own caption, so it must repaint when
  // the tab changes.
  if (CPaneFrameWnd* mini = GetParentMiniFrame()) mini->Invalidate();
  return 0;
}

LRESULT CTabbedPane::OnTabDetach(WPARAM tab, LPARAM) {
  CPoint pt;
  ::GetCursorPos(&pt);
  return DetachPane(static_cast<int>(tab), pt);
}
