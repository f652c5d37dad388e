// The extended frames: layout through the docking manager, the workspace kept when they close, MDI
// tabs that follow the child windows, and the Windows dialog.
#include <algorithm>

#include "platform/afx/afxwin.h"
#include "platform/afx/ext/afxres.h"
#include "platform/afx/ext/afxvisualmanager.h"
#include "platform/afx/ext/tabctrl.h"

// Makes a frame give its client (the view, or the MDI client with its tab strips) the space its
// docked panes leave over. A frame's RecalcLayout has the docking manager place the panes, then
// puts the client in the rectangle that remains; with several tab groups that rectangle is divided
// into cells, one strip and one set of child windows each. The tab strips and the MDI client each
// have an active window, and messages in both directions keep them equal; a flag silences the
// strips while tabs are moved between them. The workspace is loaded after the frame is created and
// saved before it is torn down, each at most once. The dialog at the end lists the same child
// windows and acts on the selected ones.
IMPLEMENT_DYNCREATE(CFrameWndEx, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIFrameWndEx, CMDIFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWndEx, CMDIChildWnd)

namespace {

// The further groups' strips count their ids down from this one.
constexpr UINT kMDITabsId = AFX_IDW_PANE_LAST - 1;

// The MDI children of client in their z-order (the active first), without the one being closed.
std::vector<HWND> MDIChildren(HWND client, HWND closing) {
  // The result is a snapshot of handles, so a caller may destroy windows while it walks the list,
  // with an IsWindow check for those that went meanwhile. An owned window under the client is the
  // title of a minimized child, not a child, hence the owner test.
  std::vector<HWND> out;
  for (HWND h = ::GetWindow(client, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
    if (h != closing && ::GetWindow(h, GW_OWNER) == nullptr && CWnd::FromHandlePermanent(h) &&
        CWnd::FromHandlePermanent(h)->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)))
      out.push_back(h);
  return out;
}

// Room between neighbouring tab groups: the divider the user drags to resize them.
constexpr int kDividerWidth = 4;

// The divider's window: a strip in the gap between two groups that shows the resize cursor and, while
// its button is held, moves the groups' boundary with the mouse.
LRESULT CALLBACK DividerProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Null while the window is being created: LayoutTabGroups stores the frame pointer after
  // CreateWindowEx returns. The messages that use it test it for that reason.
  auto* frame = reinterpret_cast<CMDIFrameWndEx*>(::GetWindowLongPtrW(wnd, GWLP_USERDATA));
  // The control id is the divider's place in m_groupDividers: divider 0 lies between groups 0 and
  // 1.
  const int index = static_cast<int>(::GetWindowLongPtrW(wnd, GWLP_ID));
  switch (msg) {
    // The window class has no cursor of its own, so it is set here; TRUE ends the processing of
    // the message.
    case WM_SETCURSOR:
      if (frame) {
        ::SetCursor(::LoadCursorW(nullptr, frame->AreMDITabGroupsVertical() ? IDC_SIZEWE : IDC_SIZENS));
        return TRUE;
      }
      break;
    case WM_LBUTTONDOWN:
      // Where the pointer took hold, from the divider's far edge (the boundary of the groups).
      ::SetPropW(wnd, L"AfxDividerGrip",
                 reinterpret_cast<HANDLE>(static_cast<INT_PTR>(frame && frame->AreMDITabGroupsVertical()
                                                                   ? static_cast<short>(LOWORD(lp))
                                                                   : static_cast<short>(HIWORD(lp)))));
      ::SetCapture(wnd);
      return 0;
    case WM_MOUSEMOVE:
      if (frame && ::GetCapture() == wnd && (wp & MK_LBUTTON)) {
        // The signed casts matter: with the mouse captured, the pointer may be left of or above
        // the divider, which gives negative coordinates.
        POINT p = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        ::MapWindowPoints(wnd, frame->m_hWnd, &p, 1);
        RECT r;
        ::GetClientRect(wnd, &r);
        // The grip is a client coordinate, so pointer minus grip is the divider's new near edge,
        // and adding its width gives the boundary. With a grip of 1, the pointer at frame x 247
        // and a width of 4, the boundary goes to 247 - 1 + 4 = 250 and the divider covers 246 to
        // 250.
        const int grip = static_cast<int>(reinterpret_cast<INT_PTR>(::GetPropW(wnd, L"AfxDividerGrip")));
        // The pointer keeps its place on the divider as the boundary follows it.
        frame->MoveMDITabGroupDivider(index,
                                      frame->AreMDITabGroupsVertical() ? p.x - grip + r.right : p.y - grip + r.bottom);
      }
      return 0;
    // A window property has to be removed before its window is gone; the message still goes on to
    // DefWindowProc.
    case WM_NCDESTROY: ::RemovePropW(wnd, L"AfxDividerGrip"); break;
    case WM_LBUTTONUP:
      if (::GetCapture() == wnd) ::ReleaseCapture();
      return 0;
    default: break;
  }
  return ::DefWindowProcW(wnd, msg, wp, lp);
}

// Registers the class on the first call and keeps the result. When registration failed the name is
// null, window creation then fails, and LayoutTabGroups goes on without dividers.
LPCWSTR DividerClass() {
  static const ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DividerProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
    wc.lpszClassName = L"AfxMDITabGroupDivider";
    return ::RegisterClassW(&wc);
  }();
  return atom ? L"AfxMDITabGroupDivider" : nullptr;
}

}   // namespace

// ---- what both frames share ----

void CFrameImpl::OnCreate() {
  // Both frames call this before their base class's OnCreate, so that whatever is created or laid
  // out there already finds the manager attached to its frame.
  m_dockManager.Create(m_pFrame);
}

// Runs once per frame; the flag is set first, so a call made from within the loading returns at
// once. The casts choose between the application's overloads for the two frame types.
void CFrameImpl::LoadState() {
  if (m_bStateLoaded) return;
  m_bStateLoaded = true;
  CWinAppEx* app = AfxGetAppEx();
  if (!app) return;
  if (auto* f = dynamic_cast<CMDIFrameWndEx*>(m_pFrame))
    app->LoadState(f);
  else if (auto* f2 = dynamic_cast<CFrameWndEx*>(m_pFrame))
    app->LoadState(f2);
}

// Called from both DestroyWindow and OnDestroy; the first call decides and the second does
// nothing, so a half-destroyed frame can't overwrite what was saved while it was whole.
void CFrameImpl::SaveState() {
  if (m_bStateSaved) return;
  m_bStateSaved = true;
  CWinAppEx* app = AfxGetAppEx();
  // A frame that never reached LoadState, for instance because its creation failed, has no
  // workspace to keep and leaves the stored one alone.
  if (!app || !app->m_bSaveState || !m_bStateLoaded) return;
  // Only the main window's layout is the workspace.
  if (app->m_pMainWnd && app->m_pMainWnd != m_pFrame) return;
  if (auto* f = dynamic_cast<CMDIFrameWndEx*>(m_pFrame))
    app->SaveState(f);
  else if (auto* f2 = dynamic_cast<CFrameWndEx*>(m_pFrame))
    app->SaveState(f2);
}

// With delay set no layout happens here: a caller that changes several panes lays out once at the
// end. A null pane is ignored.
void CFrameImpl::ShowPane(CBasePane* pane, BOOL show, BOOL delay, BOOL activate) {
  if (!pane) return;
  // A hidden pane that left its group (or was never docked) comes back on its side.
  if (show && !pane->IsFloating() && !pane->IsTabbed() && !pane->IsAutoHideMode() &&
      !m_dockManager.IsPaneRegistered(pane))
    m_dockManager.AddPane(pane);
  pane->ShowPane(show, delay, activate);
  if (!delay) m_dockManager.AdjustDockingLayout();
}

// Returns FALSE when no menu was offered, and the frames then hand the message to their base
// class. TRUE means the menu was shown, even if the user chose nothing.
BOOL CFrameImpl::ShowPaneListMenu(CWnd* wnd, CPoint point) {
  if (!m_dockManager.IsPaneContextMenuEnabled()) return FALSE;
  // Offered on the frame's bars and strips (and the frame itself), not inside panes or views.
  CWnd* perm = wnd ? CWnd::FromHandlePermanent(wnd->m_hWnd) : nullptr;
  // A window that isn't in the permanent map gives a null perm and so a null bar, and the test
  // below turns it away.
  auto* bar = dynamic_cast<CBasePane*>(perm);
  if (perm != m_pFrame && !(bar && !bar->IsResizable())) return FALSE;
  CMenu menu;
  if (!menu.CreatePopupMenu()) return FALSE;
  std::vector<CBasePane*> listed;
  for (CBasePane* p : m_dockManager.GetPanes()) {
    // The size test keeps the command ids inside their range. If the range held three ids, LAST -
    // FIRST would be 2, and with three panes listed 3 > 2 skips the rest. Tab groups are not
    // offered themselves.
    if (!p->m_hWnd || dynamic_cast<CTabbedPane*>(p) || listed.size() > AFX_IDM_PANE_LIST_LAST - AFX_IDM_PANE_LIST_FIRST)
      continue;
    CString name = p->GetPaneName();
    if (name.IsEmpty()) continue;
    bool shown = p->IsVisible() || p->IsAutoHideMode() ||
                 (p->GetParentMiniFrame() && p->GetParentMiniFrame()->IsWindowVisible());
    // A pane behind another tab is not visible itself, so for a tabbed pane the state of its group
    // decides the check mark.
    if (auto* dp = dynamic_cast<CDockablePane*>(p); dp && dp->IsTabbed())
      shown = dp->GetParentTabbedPane()->IsVisible() || dp->GetParentTabbedPane()->IsAutoHideMode() ||
              dp->GetParentTabbedPane()->IsFloating();
    // The id is FIRST plus the index in listed, not the index in the manager's list, since skipped
    // panes take no id.
    menu.AppendMenu(MF_STRING | (shown ? MF_CHECKED : 0), AFX_IDM_PANE_LIST_FIRST + listed.size(), name);
    listed.push_back(p);
  }
  if (listed.empty()) return FALSE;
  // TPM_RETURNCMD makes the call return the chosen id, with no WM_COMMAND sent; a dismissed menu
  // returns 0, which the range test below rejects.
  UINT cmd = static_cast<UINT>(::TrackPopupMenu(menu.m_hMenu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, point.x,
                                                point.y, 0, m_pFrame->m_hWnd, nullptr));
  if (cmd >= AFX_IDM_PANE_LIST_FIRST && cmd < AFX_IDM_PANE_LIST_FIRST + listed.size()) {
    CBasePane* p = listed[cmd - AFX_IDM_PANE_LIST_FIRST];
    bool shown = p->IsVisible() || p->IsAutoHideMode() || p->IsTabbed();
    ShowPane(p, !shown, FALSE, !shown);
  }
  return TRUE;
}

// ---- the single-document frame ----

BEGIN_MESSAGE_MAP(CFrameWndEx, CFrameWnd)
ON_WM_CREATE()
ON_WM_SHOWWINDOW()
ON_WM_DESTROY()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

int CFrameWndEx::OnCreate(LPCREATESTRUCT cs) {
  m_Impl.OnCreate();
  return CFrameWnd::OnCreate(cs);
}

// The workspace is loaded after the base call because the window, and the panes made during its
// creation, must exist before they can be placed. A failed creation loads nothing.
BOOL CFrameWndEx::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
  m_Impl.m_nIDResource = id;
  if (!CFrameWnd::LoadFrame(id, style, parent, context)) return FALSE;
  m_Impl.LoadState();
  RecalcLayout();
  return TRUE;
}

// Saves while the window and its children are all still there. OnDestroy saves too, for a window
// that is destroyed without passing through here.
BOOL CFrameWndEx::DestroyWindow() {
  if (m_hWnd) m_Impl.SaveState();
  return CFrameWnd::DestroyWindow();
}

void CFrameWndEx::OnDestroy() {
  m_Impl.SaveState();
  CFrameWnd::OnDestroy();
}

// The manager's AdjustDockingLayout comes back to the frame through this method, so it must call
// LayoutPanes and not AdjustDockingLayout, which would recurse.
void CFrameWndEx::RecalcLayout(BOOL) {
  if (RecalcPreviewLayout()) return;
  CDockingManager& m = m_Impl.m_dockManager;
  // Without an attached manager there are no panes to lay out, and the base class arranges the
  // frame.
  if (!m.GetDockSiteFrameWnd()) {
    CFrameWnd::RecalcLayout();
    return;
  }
  m.LayoutPanes();
  CRect r = m.GetClientAreaBounds();
  // The view is found by its child id; a frame without a view has just its panes laid out.
  if (CWnd* view = GetDlgItem(AFX_IDW_PANE_FIRST))
    view->SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void CFrameWndEx::OnShowWindow(BOOL show, UINT status) {
  CFrameWnd::OnShowWindow(show, status);
  // Floating frames made while the frame was hidden show with it.
  if (show) m_Impl.m_dockManager.ShowDelayShowMiniFrames(TRUE);
}

void CFrameWndEx::OnContextMenu(CWnd* wnd, CPoint pt) {
  if (!m_Impl.ShowPaneListMenu(wnd, pt)) CFrameWnd::OnContextMenu(wnd, pt);
}

// ---- the MDI frame ----

BEGIN_MESSAGE_MAP(CMDIFrameWndEx, CMDIFrameWnd)
ON_WM_CREATE()
ON_WM_SHOWWINDOW()
ON_WM_DESTROY()
ON_WM_CONTEXTMENU()
ON_REGISTERED_MESSAGE(AFX_WM_CHANGE_ACTIVE_TAB, OnChangeActiveTab)
ON_REGISTERED_MESSAGE(AFX_WM_ON_MDI_TAB_DROP, OnMDITabDrop)
END_MESSAGE_MAP()

int CMDIFrameWndEx::OnCreate(LPCREATESTRUCT cs) {
  m_Impl.OnCreate();
  return CMDIFrameWnd::OnCreate(cs);
}

BOOL CMDIFrameWndEx::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
  m_Impl.m_nIDResource = id;
  if (!CMDIFrameWnd::LoadFrame(id, style, parent, context)) return FALSE;
  m_Impl.LoadState();
  RecalcLayout();
  return TRUE;
}

BOOL CMDIFrameWndEx::DestroyWindow() {
  if (m_hWnd) m_Impl.SaveState();
  return CMDIFrameWnd::DestroyWindow();
}

// The order counts here. The flag comes first, as it stops layouts and the merging of groups while
// the children go; the state is saved next, with the children still alive.
void CMDIFrameWndEx::OnDestroy() {
  m_bDestroying = true;
  m_Impl.SaveState();
  // The children go first, each through the client: the system destroys the client before its
  // children, and the client's own records of them are gone by the time they would be destroyed.
  if (m_hWndMDIClient) {
    // Destroying one child may take another with it, so each handle from the snapshot is checked
    // before it is used.
    for (HWND child : MDIChildren(m_hWndMDIClient, nullptr))
      if (::IsWindow(child)) ::SendMessageW(m_hWndMDIClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
  }
  CMDIFrameWnd::OnDestroy();
}

// Three arrangements are possible after the panes are placed: several groups, which
// LayoutTabGroups handles entirely; one strip beside the client; or the client alone.
void CMDIFrameWndEx::RecalcLayout(BOOL) {
  if (m_bDestroying || RecalcPreviewLayout()) return;
  CDockingManager& m = m_Impl.m_dockManager;
  if (!m.GetDockSiteFrameWnd()) {
    CMDIFrameWnd::RecalcLayout();
    return;
  }
  m.LayoutPanes();
  CRect r = m.GetClientAreaBounds();
  if (m_bMDITabs && m_wndMDITabs.m_hWnd && !m_extraGroups.empty()) {
    LayoutTabGroups(r);
    return;
  }
  if (m_bMDITabs && m_wndMDITabs.m_hWnd) {
    // A strip without tabs gets height 0 and is hidden, leaving the whole rectangle to the client.
    // Otherwise, with a height of 24 and an area from 0 to 600, a strip at the top takes 0 to 24
    // and the client 24 to 600.
    int h = m_wndMDITabs.GetTabsNum() > 0 ? m_wndMDITabs.GetTabsHeight() : 0;
    CRect tabs = r;
    if (m_mdiTabParams.m_tabLocation == CMFCTabCtrl::LOCATION_TOP)
      tabs.bottom = tabs.top + h, r.top += h;
    else
      tabs.top = tabs.bottom - h, r.bottom -= h;
    m_wndMDITabs.SetWindowPos(nullptr, tabs.left, tabs.top, tabs.Width(), tabs.Height(),
                              SWP_NOZORDER | SWP_NOACTIVATE | (h ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  }
  if (m_hWndMDIClient)
    ::SetWindowPos(m_hWndMDIClient, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMDIFrameWndEx::OnShowWindow(BOOL show, UINT status) {
  CMDIFrameWnd::OnShowWindow(show, status);
  if (show) m_Impl.m_dockManager.ShowDelayShowMiniFrames(TRUE);
}

void CMDIFrameWndEx::OnContextMenu(CWnd* wnd, CPoint pt) {
  // Finds out which group's strip was clicked, if any. A click beside the tabs falls through to
  // the menu of panes.
  CMFCTabCtrl* strip = nullptr;
  if (m_bMDITabs && wnd)
    for (int g = 0; g < GetMDITabGroupCount(); ++g)
      if (CMFCTabCtrl* t = GetMDITabGroup(g); t && t->m_hWnd && t->m_hWnd == wnd->m_hWnd) strip = t;
  if (strip) {
    // A copy is converted, since the menu needs pt in screen coordinates.
    CPoint client = pt;
    strip->ScreenToClient(&client);
    int tab = strip->GetTabFromPoint(client);
    // A tab can be in front in its own group while the active window is in another. Selecting it
    // again would change nothing on the strip, so the activation is then called for directly.
    if (tab >= 0) {
      // The tab's window becomes the active one, and the menu offers what it may do.
      if (tab == strip->GetActiveTab())
        OnChangeActiveTab(static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(strip));
      else
        strip->SetActiveTab(tab);
      OnShowMDITabContextMenu(pt, GetMDITabsContextMenuAllowedItems(), FALSE);
      return;
    }
  }
  if (!m_Impl.ShowPaneListMenu(wnd, pt)) CMDIFrameWnd::OnContextMenu(wnd, pt);
}

// The whole structure is stored first because EnableMDITabs receives just part of it and reads the
// rest, such as the colour and tab swap settings, from m_mdiTabParams.
void CMDIFrameWndEx::EnableMDITabbedGroups(BOOL enable, const CMDITabInfo& params) {
  m_mdiTabParams = params;
  EnableMDITabs(enable, params.m_bTabIcons, params.m_tabLocation, params.m_bTabCloseButton, params.m_style,
                params.m_bDocumentMenu, params.m_bActiveTabCloseButton);
}

void CMDIFrameWndEx::EnableMDITabs(BOOL enable, BOOL icons, CMFCTabCtrl::Location location, BOOL close_button,
                                   CMFCTabCtrl::Style style, BOOL document_menu, BOOL active_tab_close_button) {
  m_mdiTabParams.m_bTabIcons = icons;
  m_mdiTabParams.m_tabLocation = location;
  m_mdiTabParams.m_bTabCloseButton = close_button;
  m_mdiTabParams.m_style = style;
  m_mdiTabParams.m_bDocumentMenu = document_menu;
  m_mdiTabParams.m_bActiveTabCloseButton = active_tab_close_button;
  m_bMDITabs = enable;
  // The strip is created once and needs the frame's window. Switching the tabs off hides it, and
  // switching them on again reuses it with the new style and location.
  if (enable && !m_wndMDITabs.m_hWnd && m_hWnd) {
    m_wndMDITabs.Create(style, CRect(0, 0, 0, 0), this, kMDITabsId, location);
    m_wndMDITabs.SetShowWindows(FALSE);
    m_wndMDITabs.SetMDITab(TRUE);
  }
  if (m_wndMDITabs.m_hWnd) {
    m_wndMDITabs.SetStyle(style);
    m_wndMDITabs.SetLocation(location);
    m_wndMDITabs.EnableAutoColor(m_mdiTabParams.m_bAutoColor);
    m_wndMDITabs.EnableTabSwap(m_mdiTabParams.m_bEnableTabSwap);
    if (!enable) m_wndMDITabs.ShowWindow(SW_HIDE);
  }
  // Removing group 1 repeatedly keeps the order of the tabs: A, B, C becomes A+B, C and then
  // A+B+C. Removing the last extra group also gives the windows their frames back.
  if (!enable) {
    // The windows of the other groups join the first strip again.
    while (!m_extraGroups.empty()) RemoveTabGroup(1);
  }
  UpdateMDITabs();
}

// ---- tab groups ----

CMFCTabCtrl* CMDIFrameWndEx::GetMDITabGroup(int index) {
  // Group 0 is the frame's own strip and the extra groups follow from 1. An index out of range
  // gives null, and callers rely on that when they pass on the -1 of FindMDITabGroup.
  if (index == 0) return &m_wndMDITabs;
  if (index < 0 || index > static_cast<int>(m_extraGroups.size())) return nullptr;
  return m_extraGroups[static_cast<size_t>(index - 1)].get();
}

// Compares addresses without using the pointer, so a value that came in a message can be checked
// here before it is used. Returns -1 for a strip that is not one of the groups.
int CMDIFrameWndEx::GroupIndexOf(const CMFCTabCtrl* tabs) const {
  if (tabs == &m_wndMDITabs) return 0;
  for (size_t i = 0; i < m_extraGroups.size(); ++i)
    if (m_extraGroups[i].get() == tabs) return static_cast<int>(i + 1);
  return -1;
}

// Returns the group whose strip has a tab for child, or -1 for a null handle or a window without a
// tab.
int CMDIFrameWndEx::FindMDITabGroup(HWND child) const {
  if (!child) return -1;
  if (m_wndMDITabs.GetTabFromHwnd(child) >= 0) return 0;
  for (size_t i = 0; i < m_extraGroups.size(); ++i)
    if (m_extraGroups[i]->GetTabFromHwnd(child) >= 0) return static_cast<int>(i + 1);
  return -1;
}

// Works out what the active window may do. Splitting needs a second tab to stay behind, and all
// groups lie in one direction. With one group of three tabs both splits are allowed and no move;
// with two groups side by side and the active window in a first group of two tabs, a vertical
// split and a move to the next group are.
DWORD CMDIFrameWndEx::GetMDITabsContextMenuAllowedItems() {
  if (!m_bMDITabs || !m_wndMDITabs.m_hWnd) return 0;
  CMDIChildWnd* active = MDIGetActive();
  const int group = active ? FindMDITabGroup(active->m_hWnd) : -1;
  if (group < 0) return 0;
  DWORD allowed = 0;
  if (GetMDITabGroup(group)->GetTabsNum() > 1) {
    if (m_extraGroups.empty() || m_bGroupsVertical) allowed |= AFX_MDI_CREATE_VERT_GROUP;
    if (m_extraGroups.empty() || !m_bGroupsVertical) allowed |= AFX_MDI_CREATE_HORZ_GROUP;
  }
  if (group > 0) allowed |= AFX_MDI_CAN_MOVE_PREV;
  if (group + 1 < GetMDITabGroupCount()) allowed |= AFX_MDI_CAN_MOVE_NEXT;
  return allowed;
}

// index is the new group's number and must be at least 1, as group 0 is not in m_extraGroups.
// Returns null, with nothing added, when the strip can't be created.
CMFCTabCtrl* CMDIFrameWndEx::MakeTabGroup(int index) {
  auto tabs = std::make_unique<CMFCTabCtrl>();
  if (!tabs->Create(m_mdiTabParams.m_style, CRect(0, 0, 0, 0), this, kMDITabsId - 1 - GetMDITabGroupCount(),
                    m_mdiTabParams.m_tabLocation))
    return nullptr;
  tabs->SetShowWindows(FALSE);
  tabs->SetMDITab(TRUE);
  tabs->EnableAutoColor(m_mdiTabParams.m_bAutoColor);
  tabs->EnableTabSwap(m_mdiTabParams.m_bEnableTabSwap);
  if (m_hWndMDIClient)   // the strips lie over the client: it keeps off them
    ::SetWindowLongW(m_hWndMDIClient, GWL_STYLE, ::GetWindowLongW(m_hWndMDIClient, GWL_STYLE) | WS_CLIPSIBLINGS);
  // Taken before the move empties tabs. The strip itself stays where it is in memory, so the
  // pointer holds while the vector owns it.
  CMFCTabCtrl* made = tabs.get();
  m_extraGroups.insert(m_extraGroups.begin() + (index - 1), std::move(tabs));
  return made;
}

// Merges a group into its neighbour and destroys its strip. While groups remain, the layout is
// left to the caller; when the last extra group goes, LeaveTabGroups lays out.
void CMDIFrameWndEx::RemoveTabGroup(int index) {
  if (m_extraGroups.empty() || index < 0 || index >= GetMDITabGroupCount()) return;
  // The old value is put back at the end because MoveToMDITabGroup calls this with the flag
  // already set. While it is set, OnChangeActiveTab ignores the strips' notifications, and no
  // window is activated by the merging.
  const bool moving = m_bMovingTabs;
  m_bMovingTabs = true;
  if (index == 0) {
    // The first strip stays (it is the frame's own): it takes the second group's tabs.
    CMFCTabCtrl* second = m_extraGroups.front().get();
    for (int i = 0; i < second->GetTabsNum(); ++i) {
      CString label;
      second->GetTabLabel(i, label);
      m_wndMDITabs.AddTab(second->GetTabWnd(i), label);
    }
    // The moved tabs lie at the end of the first strip, so the active one is counted from there.
    // If the strip had 2 tabs and took over 3 with number 1 active, the result is 5 - 3 + 1 = 3.
    if (second->GetActiveTab() >= 0)
      m_wndMDITabs.SetActiveTab(m_wndMDITabs.GetTabsNum() - second->GetTabsNum() + second->GetActiveTab());
    index = 1;
  } else {
    // Its windows (none when it went empty) join the group before it.
    CMFCTabCtrl* gone = GetMDITabGroup(index);
    CMFCTabCtrl* before = GetMDITabGroup(index - 1);
    for (int i = 0; i < gone->GetTabsNum(); ++i) {
      CString label;
      gone->GetTabLabel(i, label);
      before->AddTab(gone->GetTabWnd(i), label);
    }
  }
  // The strip leaves the list before it is destroyed, so that code called during its destruction
  // no longer finds it as a group. Its tabs are cleared first, since their windows now belong to
  // another strip.
  std::unique_ptr<CMFCTabCtrl> strip = std::move(m_extraGroups[static_cast<size_t>(index - 1)]);
  m_extraGroups.erase(m_extraGroups.begin() + (index - 1));
  strip->RemoveAllTabs();
  if (strip->m_hWnd) strip->DestroyWindow();
  m_bMovingTabs = moving;
  if (m_extraGroups.empty()) LeaveTabGroups();
}

// Moves the active window into a new group right after its own.
BOOL CMDIFrameWndEx::MDITabNewGroup(BOOL vertical) {
  // This check also guarantees what follows: there is an active window, it has a tab, and its
  // group keeps at least one other.
  const DWORD allowed = GetMDITabsContextMenuAllowedItems();
  if (!(allowed & (vertical ? AFX_MDI_CREATE_VERT_GROUP : AFX_MDI_CREATE_HORZ_GROUP))) return FALSE;
  CMDIChildWnd* active = MDIGetActive();
  const int group = FindMDITabGroup(active->m_hWnd);
  CMFCTabCtrl* from = GetMDITabGroup(group);
  CMFCTabCtrl* to = MakeTabGroup(group + 1);
  if (!to) return FALSE;
  // The group number still fits, as the new strip went in after it.
  from = GetMDITabGroup(group);
  m_bGroupsVertical = vertical != FALSE;
  CString label;
  const int tab = from->GetTabFromHwnd(active->m_hWnd);
  from->GetTabLabel(tab, label);
  // Without the flag, removing and adding the tab would make the strips activate other windows
  // halfway through the move.
  m_bMovingTabs = true;
  from->RemoveTab(tab, FALSE);
  to->AddTab(active, label);
  to->SetActiveTab(0);
  m_bMovingTabs = false;
  RecalcLayout();
  return TRUE;
}

BOOL CMDIFrameWndEx::MDITabMoveToNextGroup(BOOL next) {
  if (!(GetMDITabsContextMenuAllowedItems() & (next ? AFX_MDI_CAN_MOVE_NEXT : AFX_MDI_CAN_MOVE_PREV))) return FALSE;
  CMDIChildWnd* active = MDIGetActive();
  const int group = FindMDITabGroup(active->m_hWnd);
  return MoveToMDITabGroup(active->m_hWnd, next ? group + 1 : group - 1);
}

// Moves a window's tab to the end of another group, brings it to the front there and activates the
// window. Returns FALSE, with nothing changed, for a window without a tab, a group that doesn't
// exist or the group it is already in.
BOOL CMDIFrameWndEx::MoveToMDITabGroup(HWND child, int group) {
  const int from_group = FindMDITabGroup(child);
  if (from_group < 0 || group < 0 || group >= GetMDITabGroupCount() || group == from_group) return FALSE;
  CMFCTabCtrl* from = GetMDITabGroup(from_group);
  CMFCTabCtrl* to = GetMDITabGroup(group);
  CString label;
  const int tab = from->GetTabFromHwnd(child);
  from->GetTabLabel(tab, label);
  m_bMovingTabs = true;
  from->RemoveTab(tab, FALSE);
  to->AddTab(CWnd::FromHandle(child), label);
  to->SetActiveTab(to->GetTabsNum() - 1);
  // Neither from nor to may be used after this. Removing a later group destroys from; when group 0
  // went empty, it takes over group 1 and that strip, possibly to, is destroyed.
  if (from->GetTabsNum() == 0) RemoveTabGroup(from_group);
  m_bMovingTabs = false;
  RecalcLayout();
  if (MDIGetActive() == nullptr || MDIGetActive()->m_hWnd != child) MDIActivate(CWnd::FromHandle(child));
  return TRUE;
}

// Uses the cells of the last layout, in the frame's client coordinates. A cell includes its strip
// but not the divider, so a point on a divider gives -1, as does a frame with a single group.
int CMDIFrameWndEx::TabGroupAt(CPoint frame_point) const {
  if (m_extraGroups.empty()) return -1;
  for (size_t g = 0; g < m_groupCells.size(); ++g)
    if (m_groupCells[g].PtInRect(frame_point)) return static_cast<int>(g);
  return -1;
}

LRESULT CMDIFrameWndEx::OnMDITabDrop(WPARAM child, LPARAM point) {
  // The point comes packed in screen coordinates; the signed casts keep positions on a monitor
  // left of or above the primary one.
  CPoint at(static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point)));
  ScreenToClient(&at);
  const int group = TabGroupAt(at);
  return group >= 0 && MoveToMDITabGroup(reinterpret_cast<HWND>(child), group) ? 1 : 0;
}

// Changes the shares of the two groups beside the divider and leaves their sum alone, so the other
// groups stay put. It fails when the shares don't match the number of groups, which means that no
// layout has been made for them yet.
BOOL CMDIFrameWndEx::MoveMDITabGroupDivider(int divider, int position) {
  const int n = GetMDITabGroupCount();
  if (n < 2 || divider < 0 || divider + 1 >= n || static_cast<int>(m_groupShares.size()) != n) return FALSE;
  const int origin = m_bGroupsVertical ? m_groupsArea.left : m_groupsArea.top;
  const int length = m_bGroupsVertical ? m_groupsArea.Width() : m_groupsArea.Height();
  if (length <= 0) return FALSE;
  double before = 0;   // where the group before the divider begins, as a share
  for (int g = 0; g < divider; ++g) before += m_groupShares[static_cast<size_t>(g)];
  const double pair = m_groupShares[static_cast<size_t>(divider)] + m_groupShares[static_cast<size_t>(divider) + 1];
  // Each side keeps its strip and some of its windows' area.
  const double least = std::min(pair / 2, (2.0 * m_wndMDITabs.GetTabsHeight() + 2 * kDividerWidth) / length);
  // Turns the position into a share of the area. With shares 0.25, 0.25 and 0.5 over 1000 pixels,
  // moving divider 1 to 600 gives 0.6 - 0.25 = 0.35 for the middle group and 0.75 - 0.35 = 0.4 for
  // the last.
  double share = static_cast<double>(position - origin) / length - before;
  // least is at most half of pair, so the lower bound can't pass the upper one, which std::clamp
  // requires even in a very small area.
  share = std::clamp(share, least, pair - least);
  m_groupShares[static_cast<size_t>(divider)] = share;
  m_groupShares[static_cast<size_t>(divider) + 1] = pair - share;
  RecalcLayout();
  return TRUE;
}

// Drops the cells and shares too, so drops find no group and the next set of groups begins with
// equal shares.
void CMDIFrameWndEx::DestroyTabGroupDividers() {
  for (HWND d : m_groupDividers)
    if (::IsWindow(d)) ::DestroyWindow(d);
  m_groupDividers.clear();
  m_groupCells.clear();
  m_groupShares.clear();
}

// Takes the caption and borders off a window shown in a group, or gives them back. LayoutTabGroups
// calls it for each window on every layout, so a repeated call must change nothing.
void CMDIFrameWndEx::SetChildGrouped(HWND child, bool grouped) {
  constexpr LONG kFrame = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_BORDER;
  auto it = m_groupedStyles.find(child);
  if (grouped) {
    // Has to be noted before the restore below clears it; LeaveTabGroups uses it to maximize the
    // front window again. A maximized or minimized window could not take the place its group gives
    // it.
    if (::IsZoomed(child)) m_bGroupedWereMaximized = true;
    if (::IsZoomed(child) || ::IsIconic(child))
      ::SendMessageW(m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child), 0);
    const LONG style = ::GetWindowLongW(child, GWL_STYLE);
    // Stored the first time only: on later layouts the frame bits are already gone, and storing
    // again would lose the original style.
    if (it == m_groupedStyles.end()) m_groupedStyles[child] = style;
    if (style & kFrame) {
      ::SetWindowLongW(child, GWL_STYLE, style & ~kFrame);
      ::SetWindowPos(child, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  } else if (it != m_groupedStyles.end()) {
    // Brings back just the frame bits. Others, such as visibility, may have changed in the
    // meantime and keep their present state.
    if (::IsWindow(child)) {
      ::SetWindowLongW(child, GWL_STYLE, (::GetWindowLongW(child, GWL_STYLE) & ~kFrame) | (it->second & kFrame));
      ::SetWindowPos(child, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    m_groupedStyles.erase(it);
  }
}

// Returns to one strip after the last extra group is gone: the windows get their frames back and,
// if one was maximized before, the front one is maximized again.
void CMDIFrameWndEx::LeaveTabGroups() {
  DestroyTabGroupDividers();
  // While the frame is being destroyed the windows need no restoring, so their styles are just
  // forgotten.
  if (m_bDestroying || !m_hWndMDIClient) {
    m_groupedStyles.clear();
    return;
  }
  // The handles are copied because SetChildGrouped erases entries from the map being walked.
  std::vector<HWND> grouped;
  for (const auto& entry : m_groupedStyles) grouped.push_back(entry.first);
  for (HWND child : grouped) {
    SetChildGrouped(child, false);
    // The group layout hid the windows behind the front tabs; they are shown again without being
    // activated.
    if (::IsWindow(child)) ::ShowWindow(child, SW_SHOWNA);
  }
  // The strip's front window (the active one may be the window that is closing).
  if (CWnd* front = m_wndMDITabs.GetActiveWnd(); front && front->m_hWnd && m_bGroupedWereMaximized)
    ::SendMessageW(m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(front->m_hWnd), 0);
  m_bGroupedWereMaximized = false;
  RecalcLayout();
}

// Gives the MDI client the whole area and lays the strips and dividers over it, one cell per
// group. The strips are children of the frame and the document windows children of the client, so
// two coordinate systems are in use.
void CMDIFrameWndEx::LayoutTabGroups(const CRect& area) {
  // Moving and restoring windows below can lead back to RecalcLayout; the flag ends such a nested
  // layout here.
  if (m_bLayingGroups || !m_hWndMDIClient) return;
  m_bLayingGroups = true;
  ::SetWindowPos(m_hWndMDIClient, nullptr, area.left, area.top, area.Width(), area.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  CRect client_area;
  ::GetClientRect(m_hWndMDIClient, &client_area);
  POINT origin = {0, 0};   // the MDI client's client origin in frame coordinates
  ::MapWindowPoints(m_hWndMDIClient, m_hWnd, &origin, 1);
  const int n = GetMDITabGroupCount();
  const int h = m_wndMDITabs.GetTabsHeight();
  const bool top = m_mdiTabParams.m_tabLocation == CMFCTabCtrl::LOCATION_TOP;
  // The client's inner area in frame coordinates, without its border, so that strips and window
  // bodies line up.
  CRect inner(origin.x, origin.y, origin.x + client_area.Width(), origin.y + client_area.Height());
  // Groups that came or went share the area equally again.
  if (static_cast<int>(m_groupShares.size()) != n) m_groupShares.assign(static_cast<size_t>(n), 1.0 / n);
  m_groupsArea = inner;
  m_groupCells.assign(static_cast<size_t>(n), CRect());
  // There is one divider less than there are groups; existing ones are reused and just the
  // difference is destroyed or created.
  while (static_cast<int>(m_groupDividers.size()) > n - 1) {
    ::DestroyWindow(m_groupDividers.back());
    m_groupDividers.pop_back();
  }
  while (static_cast<int>(m_groupDividers.size()) < n - 1) {
    // For a child window the menu argument is its id, here the index that DividerProc passes back
    // to MoveMDITabGroupDivider.
    HWND d = ::CreateWindowExW(0, DividerClass(), L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, m_hWnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(m_groupDividers.size())),
                               ::GetModuleHandleW(nullptr), nullptr);
    // Fewer dividers than gaps are tolerated: the loop below checks the index before placing one.
    if (!d) break;
    ::SetWindowLongPtrW(d, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_groupDividers.push_back(d);
  }
  const int length = m_bGroupsVertical ? inner.Width() : inner.Height();
  const int start = m_bGroupsVertical ? inner.left : inner.top;
  double edge = 0;
  for (int g = 0; g < n; ++g) {
    CMFCTabCtrl* tabs = GetMDITabGroup(g);
    CRect cell = inner;
    // Each boundary is rounded from the running sum, so errors don't add up, and the last cell
    // ends exactly at the area's end. Three equal shares of 1000 pixels give boundaries at 333 and
    // 667; with dividers of 4 the cells are 0 to 329, 333 to 663 and 667 to 1000.
    const int from = start + static_cast<int>(length * edge + 0.5);
    edge += m_groupShares[static_cast<size_t>(g)];
    const int to = g + 1 < n ? start + static_cast<int>(length * edge + 0.5) : start + length;
    if (m_bGroupsVertical)
      cell.left = from, cell.right = to;
    else
      cell.top = from, cell.bottom = to;
    // The divider after a group takes the end of its cell.
    if (g + 1 < n) {
      (m_bGroupsVertical ? cell.right : cell.bottom) -= kDividerWidth;
      CRect gap = inner;
      if (m_bGroupsVertical)
        gap.left = cell.right, gap.right = to;
      else
        gap.top = cell.bottom, gap.bottom = to;
      if (static_cast<size_t>(g) < m_groupDividers.size())
        ::SetWindowPos(m_groupDividers[static_cast<size_t>(g)], HWND_TOP, gap.left, gap.top, gap.Width(), gap.Height(),
                       SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    m_groupCells[static_cast<size_t>(g)] = cell;
    CRect strip = cell, body = cell;
    if (top)
      strip.bottom = strip.top + h, body.top += h;
    else
      strip.top = strip.bottom - h, body.bottom -= h;
    ::SetWindowPos(tabs->m_hWnd, HWND_TOP, strip.left, strip.top, strip.Width(), strip.Height(),
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // The body goes from frame to MDI client coordinates, since the document windows are placed
    // relative to the client.
    body.OffsetRect(-origin.x, -origin.y);
    // Each window of the group gets the same place and just the active tab's is shown, so changing
    // tabs needs a new layout to swap them.
    for (int i = 0; i < tabs->GetTabsNum(); ++i) {
      CWnd* w = tabs->GetTabWnd(i);
      if (!w || !w->m_hWnd) continue;
      SetChildGrouped(w->m_hWnd, true);
      const bool shown = i == tabs->GetActiveTab();
      ::SetWindowPos(w->m_hWnd, nullptr, body.left, body.top, body.Width(), body.Height(),
                     SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    }
    tabs->Invalidate();
  }
  ::InvalidateRect(m_hWndMDIClient, nullptr, TRUE);
  m_bLayingGroups = false;
}

// Brings the strips in line with the children that exist: tabs of vanished windows go, windows
// without a tab get one, and the active window's tab comes to the front.
void CMDIFrameWndEx::UpdateMDITabs() {
  if (!m_bMDITabs || !m_wndMDITabs.m_hWnd || !m_hWndMDIClient) return;
  const std::vector<HWND> children = MDIChildren(m_hWndMDIClient, nullptr);
  // Both loops run backwards so that a removal doesn't shift what is still to be visited. If group
  // 0 is empty it takes over group 1, whose tabs have been checked by then.
  for (int g = GetMDITabGroupCount() - 1; g >= 0; --g) {
    CMFCTabCtrl* tabs = GetMDITabGroup(g);
    for (int i = tabs->GetTabsNum() - 1; i >= 0; --i) {
      CWnd* w = tabs->GetTabWnd(i);
      if (!w || !w->m_hWnd || std::find(children.begin(), children.end(), w->m_hWnd) == children.end())
        tabs->RemoveTab(i, FALSE);
    }
    if (tabs->GetTabsNum() == 0 && GetMDITabGroupCount() > 1) RemoveTabGroup(g);
  }
  // Children without a tab (there before the tabs were switched on) join at the end, oldest first.
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (FindMDITabGroup(*it) < 0) {
      WCHAR title[256] = {};
      ::GetWindowTextW(*it, title, 256);
      m_wndMDITabs.AddTab(CWnd::FromHandlePermanent(*it), title);
    }
  if (CMDIChildWnd* active = MDIGetActive()) {
    if (CMFCTabCtrl* tabs = GetMDITabGroup(FindMDITabGroup(active->m_hWnd))) {
      int tab = tabs->GetTabFromHwnd(active->m_hWnd);
      if (tab >= 0 && tab != tabs->GetActiveTab()) tabs->SetActiveTab(tab);
    }
  }
  RecalcLayout();
}

// A strip's active tab changed, so its window is activated. A window that is already active is
// left alone, which keeps strip and activation from calling each other endlessly.
LRESULT CMDIFrameWndEx::OnChangeActiveTab(WPARAM tab, LPARAM tabs) {
  const int group = GroupIndexOf(reinterpret_cast<CMFCTabCtrl*>(tabs));
  if (group < 0 || m_bMovingTabs) return 0;
  CMFCTabCtrl* strip = GetMDITabGroup(group);
  if (CWnd* child = strip->GetTabWnd(static_cast<int>(tab)); child && child->m_hWnd && child != MDIGetActive()) {
    if (!m_extraGroups.empty()) RecalcLayout();   // the group shows the window before it is activated
    MDIActivate(child);
  }
  return 0;
}

BOOL CMDIFrameWndEx::OnCommand(WPARAM wParam, LPARAM lParam) {
  // lParam is 0 for menus and accelerators but not for controls, so a control with the same id
  // doesn't open the dialog. A command id of 0 means that the dialog was not enabled.
  if (m_nWindowsDialogCmd && lParam == 0 && LOWORD(wParam) == m_nWindowsDialogCmd) {
    ShowWindowsDialog();
    return TRUE;
  }
  return CMDIFrameWnd::OnCommand(wParam, lParam);
}

// The item is added only if the menu has none with this id, so calling again doesn't duplicate it.
// Without a menu bar the command is still remembered.
void CMDIFrameWndEx::EnableWindowsDialog(UINT cmd_id, LPCWSTR text, BOOL, BOOL) {
  m_nWindowsDialogCmd = cmd_id;
  m_strWindowsDialogText = text ? text : L"";
  // The item goes at the end of the frame menu's Window popup.
  if (HMENU bar = ::GetMenu(m_hWnd))
    if (HMENU window = GetWindowMenuPopup(bar); window && ::GetMenuState(window, cmd_id, MF_BYCOMMAND) == 0xFFFFFFFF)
      ::AppendMenuW(window, MF_STRING, cmd_id, m_strWindowsDialogText);
}

void CMDIFrameWndEx::EnableWindowsDialog(UINT cmd_id, UINT text_id, BOOL show_always, BOOL show_help) {
  WCHAR buf[256];
  // Tries the caller's string, then the program's own standard one, and falls back on the fixed
  // text when neither can be loaded.
  if (::LoadStringW(AfxGetResourceHandle(), text_id, buf, 256) <= 0 &&
      ::LoadStringW(::GetModuleHandleW(nullptr), AFX_IDS_WINDOWS_MANAGER, buf, 256) <= 0)
    lstrcpyW(buf, L"&Windows...");
  EnableWindowsDialog(cmd_id, buf, show_always, show_help);
}

void CMDIFrameWndEx::ShowWindowsDialog() {
  CMFCWindowsManagerDialog dlg(this);
  dlg.DoModal();
}

// ---- MDI children ----

BEGIN_MESSAGE_MAP(CMDIChildWndEx, CMDIChildWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_MDIACTIVATE()
ON_MESSAGE(WM_SETTEXT, OnSetTextMsg)
END_MESSAGE_MAP()

CMDIFrameWndEx* CMDIChildWndEx::GetMDIFrameWndEx() const {
  // Null when the child is not in an extended MDI frame; the callers test for it and then act like
  // the base class.
  return dynamic_cast<CMDIFrameWndEx*>(GetMDIFrame());
}

int CMDIChildWndEx::OnCreate(LPCREATESTRUCT cs) {
  if (CMDIChildWnd::OnCreate(cs) == -1) return -1;
  if (CMDIFrameWndEx* f = GetMDIFrameWndEx(); f && f->m_bMDITabs && f->m_wndMDITabs.m_hWnd) {
    CString title;
    GetWindowText(title);
    // A new window joins the group of the window that was active.
    CMDIChildWnd* active = f->MDIGetActive();
    // The new window may already be the active one and has no tab yet, hence the comparison with
    // this. Without a usable group it goes to the first strip.
    CMFCTabCtrl* tabs = active && active != this ? f->GetMDITabGroup(f->FindMDITabGroup(active->m_hWnd)) : nullptr;
    (tabs ? tabs : &f->m_wndMDITabs)->AddTab(this, title);
    f->RecalcLayout();
  }
  return 0;
}

// With several groups the layout decides size and visibility, so cmd_show is not used: the window
// is activated and the groups are laid out again. With one group the base class does its usual
// work.
void CMDIChildWndEx::ActivateFrame(int cmd_show) {
  CMDIFrameWndEx* f = GetMDIFrameWndEx();
  if (f && f->m_bMDITabs && f->GetMDITabGroupCount() > 1) {
    MDIActivate();
    f->RecalcLayout();
    return;
  }
  CMDIChildWnd::ActivateFrame(cmd_show);
}

// The tab is removed before the base call, while m_hWnd can still be used to find it.
void CMDIChildWndEx::OnDestroy() {
  if (CMDIFrameWndEx* f = GetMDIFrameWndEx(); f && f->m_wndMDITabs.m_hWnd) {
    const int group = f->FindMDITabGroup(m_hWnd);
    if (CMFCTabCtrl* tabs = f->GetMDITabGroup(group)) {
      tabs->RemoveTab(tabs->GetTabFromHwnd(m_hWnd));
      // Forgotten before the group may be removed, so that LeaveTabGroups doesn't restore and show
      // the window that is going away.
      f->m_groupedStyles.erase(m_hWnd);
      if (tabs->GetTabsNum() == 0 && f->GetMDITabGroupCount() > 1 && !f->m_bDestroying) f->RemoveTabGroup(group);
      f->RecalcLayout();
    }
  }
  CMDIChildWnd::OnDestroy();
}

void CMDIChildWndEx::OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) {
  CMDIChildWnd::OnMDIActivate(activate, activated, deactivated);
  // The message also reaches the window that loses activation; the strips follow the one that
  // gains it.
  if (!activate) return;
  if (CMDIFrameWndEx* f = GetMDIFrameWndEx(); f && f->m_wndMDITabs.m_hWnd) {
    if (CMFCTabCtrl* tabs = f->GetMDITabGroup(f->FindMDITabGroup(m_hWnd))) {
      int tab = tabs->GetTabFromHwnd(m_hWnd);
      if (tab >= 0 && tab != tabs->GetActiveTab()) tabs->SetActiveTab(tab);
      // With several groups the frame's layout does the showing and hiding, so the newly active
      // window needs one to appear.
      if (f->GetMDITabGroupCount() > 1) f->RecalcLayout();
    }
  }
}

LRESULT CMDIChildWndEx::OnSetTextMsg(WPARAM, LPARAM) {
  // The default handling comes first because it stores the title that is read back below. Its
  // result is what the sender gets.
  LRESULT r = Default();
  if (CMDIFrameWndEx* f = GetMDIFrameWndEx(); f && f->m_wndMDITabs.m_hWnd) {
    if (CMFCTabCtrl* tabs = f->GetMDITabGroup(f->FindMDITabGroup(m_hWnd))) {
      CString title;
      GetWindowText(title);
      tabs->SetTabLabel(tabs->GetTabFromHwnd(m_hWnd), title);
    }
  }
  return r;
}

// ---- the Windows dialog ----

BEGIN_MESSAGE_MAP(CMFCWindowsManagerDialog, CDialog)
ON_BN_CLICKED(AFX_IDC_WINDOWS_ACTIVATE, OnActivate)
ON_BN_CLICKED(AFX_IDC_WINDOWS_SAVE, OnSave)
ON_BN_CLICKED(AFX_IDC_WINDOWS_CLOSE, OnClose)
ON_CONTROL_RANGE(BN_CLICKED, AFX_IDC_WINDOWS_CASCADE, AFX_IDC_WINDOWS_TILE_VERT, OnTile)
ON_BN_CLICKED(AFX_IDC_WINDOWS_MINIMIZE, OnMinimize)
ON_LBN_SELCHANGE(AFX_IDC_WINDOWS_LIST, OnSelChange)
ON_LBN_DBLCLK(AFX_IDC_WINDOWS_LIST, OnActivate)
END_MESSAGE_MAP()

CMFCWindowsManagerDialog::CMFCWindowsManagerDialog(CMDIFrameWndEx* frame, BOOL)
    : CDialog(AFX_IDD_WINDOWS_DLG, frame), m_pMDIFrame(frame) {}

BOOL CMFCWindowsManagerDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  FillWindowList();
  return TRUE;
}

// Item i of the list box stands for m_windows[i], and the handlers turn selected indexes into
// windows by that rule. Both must be rebuilt together.
void CMFCWindowsManagerDialog::FillWindowList() {
  HWND list = ::GetDlgItem(m_hWnd, AFX_IDC_WINDOWS_LIST);
  ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
  m_windows = m_pMDIFrame && m_pMDIFrame->m_hWndMDIClient ? MDIChildren(m_pMDIFrame->m_hWndMDIClient, nullptr)
                                                          : std::vector<HWND>{};
  // In the order of the MDI tabs when there are tabs, else the active window first.
  if (m_pMDIFrame && m_pMDIFrame->AreMDITabs()) {
    std::vector<HWND> ordered;
    for (int g = 0; g < m_pMDIFrame->GetMDITabGroupCount(); ++g) {
      CMFCTabCtrl& tabs = *m_pMDIFrame->GetMDITabGroup(g);
      for (int i = 0; i < tabs.GetTabsNum(); ++i)
        if (CWnd* w = tabs.GetTabWnd(i);
            w && std::find(m_windows.begin(), m_windows.end(), w->m_hWnd) != m_windows.end())
          ordered.push_back(w->m_hWnd);
    }
    // The tab order is used only when it covers every child; otherwise the z-order list stays, so
    // no window is missing from the dialog.
    if (ordered.size() == m_windows.size()) m_windows = ordered;
  }
  HWND active = nullptr;
  if (m_pMDIFrame)
    if (CMDIChildWnd* a = m_pMDIFrame->MDIGetActive()) active = a->m_hWnd;
  for (size_t i = 0; i < m_windows.size(); ++i) {
    WCHAR title[256] = {};
    ::GetWindowTextW(m_windows[i], title, 256);
    ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(title));
    if (m_windows[i] == active) ::SendMessageW(list, LB_SETSEL, TRUE, static_cast<LPARAM>(i));
  }
  UpdateButtons();
}

void CMFCWindowsManagerDialog::UpdateButtons() {
  HWND list = ::GetDlgItem(m_hWnd, AFX_IDC_WINDOWS_LIST);
  // Several windows can be selected: closing and minimizing take any number, activating needs
  // exactly one.
  int selected = static_cast<int>(::SendMessageW(list, LB_GETSELCOUNT, 0, 0));
  ::EnableWindow(::GetDlgItem(m_hWnd, AFX_IDC_WINDOWS_ACTIVATE), selected == 1);
  ::EnableWindow(::GetDlgItem(m_hWnd, AFX_IDC_WINDOWS_SAVE), FALSE);   // saving belongs to documents
  for (int id : {AFX_IDC_WINDOWS_CLOSE, AFX_IDC_WINDOWS_MINIMIZE})
    ::EnableWindow(::GetDlgItem(m_hWnd, id), selected > 0);
  // Cascading and tiling are for free windows, so they are off while MDI tabs arrange them or when
  // there are no windows.
  for (int id : {AFX_IDC_WINDOWS_CASCADE, AFX_IDC_WINDOWS_TILE_HORZ, AFX_IDC_WINDOWS_TILE_VERT})
    ::EnableWindow(::GetDlgItem(m_hWnd, id), !m_windows.empty() && !(m_pMDIFrame && m_pMDIFrame->AreMDITabs()));
}

void CMFCWindowsManagerDialog::OnSelChange() {
  UpdateButtons();
}

// Serves the button and a double click. A single selected item is used; otherwise the item with
// the caret is.
void CMFCWindowsManagerDialog::OnActivate() {
  HWND list = ::GetDlgItem(m_hWnd, AFX_IDC_WINDOWS_LIST);
  int caret = static_cast<int>(::SendMessageW(list, LB_GETCARETINDEX, 0, 0));
  if (::SendMessageW(list, LB_GETSELCOUNT, 0, 0) == 1) {
    int sel = 0;
    ::SendMessageW(list, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(&sel));
    caret = sel;
  }
  if (caret >= 0 && caret < static_cast<int>(m_windows.size()) && m_pMDIFrame) {
    // A minimized window is restored first, as activation alone would leave it an icon.
    if (::IsIconic(m_windows[caret]))
      ::SendMessageW(m_pMDIFrame->m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(m_windows[caret]), 0);
    m_pMDIFrame->MDIActivate(CWnd::FromHandle(m_windows[caret]));
  }
  EndDialog(IDOK);
}

void CMFCWindowsManagerDialog::OnOK() {
  EndDialog(IDOK);
}

// UpdateButtons keeps the button for this disabled.
void CMFCWindowsManagerDialog::OnSave() {}

void CMFCWindowsManagerDialog::OnClose() {
  HWND list = ::GetDlgItem(m_hWnd, AFX_IDC_WINDOWS_LIST);
  int n = static_cast<int>(::SendMessageW(list, LB_GETSELCOUNT, 0, 0));
  if (n <= 0) return;
  std::vector<int> sel(static_cast<size_t>(n));
  ::SendMessageW(list, LB_GETSELITEMS, n, reinterpret_cast<LPARAM>(sel.data()));
  // Handles are collected before the first window closes, because indexes would lose their meaning
  // if the list changed on the way.
  std::vector<HWND> closing;
  for (int i : sel)
    if (i >= 0 && i < static_cast<int>(m_windows.size())) closing.push_back(m_windows[i]);
  // Each window decides itself whether it closes (it may ask to save).
  for (HWND h : closing)
    if (::IsWindow(h)) ::SendMessageW(h, WM_CLOSE, 0, 0);
  // Windows that refused to close are listed again, and the selection returns to the active one.
  FillWindowList();
}

// Handles the whole range of arranging buttons: an id that is neither cascade nor horizontal
// tiling tiles vertically.
void CMFCWindowsManagerDialog::OnTile(UINT id) {
  if (!m_pMDIFrame) return;
  if (id == AFX_IDC_WINDOWS_CASCADE)
    m_pMDIFrame->MDICascade();
  else
    m_pMDIFrame->MDITile(id == AFX_IDC_WINDOWS_TILE_HORZ ? MDITILE_HORIZONTAL : MDITILE_VERTICAL);
}

// The dialog stays open and the list unchanged, since minimized windows are still children of the
// client.
void CMFCWindowsManagerDialog::OnMinimize() {
  HWND list = ::GetDlgItem(m_hWnd, AFX_IDC_WINDOWS_LIST);
  int n = static_cast<int>(::SendMessageW(list, LB_GETSELCOUNT, 0, 0));
  if (n <= 0) return;
  std::vector<int> sel(static_cast<size_t>(n));
  ::SendMessageW(list, LB_GETSELITEMS, n, reinterpret_cast<LPARAM>(sel.data()));
  for (int i : sel)
    if (i >= 0 && i < static_cast<int>(m_windows.size())) ::ShowWindow(m_windows[i], SW_MINIMIZE);
}
