// The frames of the extended layer: their bars and panes are laid out by a docking manager, their
// layout is kept in the workspace, and the MDI frame can show tabs that follow its child windows.
#pragma once

#include <map>
#include <memory>

#include "platform/afx/ext/dockablepane.h"
#include "platform/afx/ext/dockingmanager.h"
#include "platform/afx/ext/paneframewnd.h"
#include "platform/afx/ext/tabbedpane.h"
#include "platform/afx/ext/tabctrl.h"

class CMFCToolBarButton;
class CMDIChildWndEx;

// How the MDI tabs look and behave (EnableMDITabbedGroups).
struct CMDITabInfo {
  CMFCTabCtrl::Location m_tabLocation = CMFCTabCtrl::LOCATION_TOP;
  CMFCTabCtrl::Style m_style = CMFCTabCtrl::STYLE_3D_SCROLLED;
  BOOL m_bTabIcons = FALSE;
  BOOL m_bTabCloseButton = TRUE;
  BOOL m_bTabCustomTooltips = FALSE;
  BOOL m_bDocumentMenu = FALSE;
  BOOL m_bEnableTabSwap = TRUE;
  BOOL m_bFlatFrame = TRUE;
  BOOL m_bActiveTabCloseButton = FALSE;
  BOOL m_bAutoColor = FALSE;
  BOOL m_bReuseRemovedTabGroups = FALSE;
  int m_nTabBorderSize = 1;
};

// What the MDI tab context menu may offer (OnShowMDITabContextMenu).
#define AFX_MDI_CREATE_VERT_GROUP 0x0001
#define AFX_MDI_CREATE_HORZ_GROUP 0x0002
#define AFX_MDI_CAN_MOVE_PREV 0x0004
#define AFX_MDI_CAN_MOVE_NEXT 0x0008
#define AFX_MDI_CAN_BE_DOCKED 0x0010

// The docking behaviour both extended frames share; each holds one.
class CFrameImpl {
 public:
  explicit CFrameImpl(CFrameWnd* frame) : m_pFrame(frame) {}
  CDockingManager m_dockManager;
  CFrameWnd* m_pFrame;
  // The frame's resource id, the index of its layout in the workspace.
  UINT m_nIDResource = 0;
  bool m_bStateLoaded = false;
  void OnCreate();
  // Loads the workspace layout when the application keeps one; called once the frame is made.
  void LoadState();
  void SaveState();
  bool m_bStateSaved = false;
  void ShowPane(CBasePane* pane, BOOL show, BOOL delay, BOOL activate);
  // The pane menu of the frame (a check item per pane) for a right click on wnd (a bar or the frame),
  // shown at the screen point; false when wnd offers none.
  BOOL ShowPaneListMenu(CWnd* wnd, CPoint point);
};

class CFrameWndEx : public CFrameWnd {
  DECLARE_DYNCREATE(CFrameWndEx)
 public:
  CFrameWndEx() : m_Impl(this) {}
  BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                 CCreateContext* context = nullptr) override;
  CDockingManager* GetDockingManager() { return &m_Impl.m_dockManager; }
  BOOL EnableDocking(DWORD align) { return m_Impl.m_dockManager.EnableDocking(align); }
  BOOL EnableAutoHidePanes(DWORD align) { return m_Impl.m_dockManager.EnableAutoHidePanes(align); }
  void DockPane(CBasePane* pane, UINT dock_bar_id = 0, LPCRECT rect = nullptr) {
    m_Impl.m_dockManager.DockPane(pane, dock_bar_id, rect);
  }
  void AddPane(CBasePane* pane, BOOL tail = TRUE) { m_Impl.m_dockManager.AddPane(pane, tail); }
  void ShowPane(CBasePane* pane, BOOL show, BOOL delay, BOOL activate) { m_Impl.ShowPane(pane, show, delay, activate); }
  CBasePane* GetPane(UINT id) { return m_Impl.m_dockManager.FindPaneByID(id); }
  virtual BOOL GetToolbarButtonToolTipText(CMFCToolBarButton*, CString&) { return FALSE; }
  void RecalcLayout(BOOL notify = TRUE) override;
  // Saves the layout first: the floating frames go before the frame itself does.
  BOOL DestroyWindow() override;
  CFrameImpl m_Impl;

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnContextMenu(CWnd* wnd, CPoint pt);
  void OnShowWindow(BOOL show, UINT status);
  DECLARE_MESSAGE_MAP()
};

class CMDIFrameWndEx : public CMDIFrameWnd {
  DECLARE_DYNCREATE(CMDIFrameWndEx)
 public:
  CMDIFrameWndEx() : m_Impl(this) {}
  BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                 CCreateContext* context = nullptr) override;
  CDockingManager* GetDockingManager() { return &m_Impl.m_dockManager; }
  BOOL EnableDocking(DWORD align) { return m_Impl.m_dockManager.EnableDocking(align); }
  BOOL EnableAutoHidePanes(DWORD align) { return m_Impl.m_dockManager.EnableAutoHidePanes(align); }
  void DockPane(CBasePane* pane, UINT dock_bar_id = 0, LPCRECT rect = nullptr) {
    m_Impl.m_dockManager.DockPane(pane, dock_bar_id, rect);
  }
  void AddPane(CBasePane* pane, BOOL tail = TRUE) { m_Impl.m_dockManager.AddPane(pane, tail); }
  void ShowPane(CBasePane* pane, BOOL show, BOOL delay, BOOL activate) { m_Impl.ShowPane(pane, show, delay, activate); }
  CBasePane* GetPane(UINT id) { return m_Impl.m_dockManager.FindPaneByID(id); }
  virtual BOOL GetToolbarButtonToolTipText(CMFCToolBarButton*, CString&) { return FALSE; }

  // MDI tabs: one tab per child window, in the order they were opened, the active child's in front;
  // a click on a tab activates its child.
  void EnableMDITabbedGroups(BOOL enable, const CMDITabInfo& params);
  void EnableMDITabs(BOOL enable = TRUE, BOOL icons = TRUE, CMFCTabCtrl::Location location = CMFCTabCtrl::LOCATION_TOP,
                     BOOL close_button = FALSE, CMFCTabCtrl::Style style = CMFCTabCtrl::STYLE_3D_SCROLLED,
                     BOOL document_menu = FALSE, BOOL active_tab_close_button = FALSE);
  BOOL AreMDITabs() const { return m_bMDITabs; }
  BOOL IsMDITabbedGroup() const { return m_bMDITabs; }
  // The first tab group's strip (the only one until a second group is made).
  CMFCTabCtrl& GetMDITabs() { return m_wndMDITabs; }

  // Tab groups: the MDI client's area split into groups side by side (vertical groups) or one above
  // the other (horizontal groups), each with a strip of its own; every child window belongs to one
  // group and each group shows its active tab's window. All groups share one orientation.
  int GetMDITabGroupCount() const { return 1 + static_cast<int>(m_extraGroups.size()); }
  CMFCTabCtrl* GetMDITabGroup(int index);
  // The group whose strip holds the child's tab; -1 none.
  int FindMDITabGroup(HWND child) const;
  BOOL AreMDITabGroupsVertical() const { return m_bGroupsVertical; }
  // What the active window's tab may do (AFX_MDI_CREATE_VERT_GROUP ...): a new group needs a second
  // tab in the active group and the groups' orientation (when there are several); moving needs a
  // group on that side.
  DWORD GetMDITabsContextMenuAllowedItems();
  // The active window leaves its group for a new one after it; false when not allowed.
  BOOL MDITabNewGroup(BOOL vertical = TRUE);
  // The active window moves to the next (or previous) group; a group left empty goes.
  BOOL MDITabMoveToNextGroup(BOOL next = TRUE);
  // The child moves to the end of the group's strip and becomes its front window; a group left empty
  // goes. False when the child has no tab or the group does not exist or is already the child's.
  BOOL MoveToMDITabGroup(HWND child, int group);
  // The divider after the group moves to the position (frame client coordinates, x for groups side by
  // side, y for groups one above the other), within the groups either side of it and leaving each at
  // least a strip's height and a little room; the groups either side take the new sizes.
  BOOL MoveMDITabGroupDivider(int divider, int position);
  const CMDITabInfo& GetMDITabInfo() const { return m_mdiTabParams; }
  // Brings the tabs in line with the child windows (opened, activated, closed, retitled).
  void UpdateMDITabs();
  // A right click on an MDI tab; the program shows its menu. False: nothing shown.
  virtual BOOL OnShowMDITabContextMenu(CPoint point, DWORD allowed_items, BOOL tab_drop) {
    (void)point, (void)allowed_items, (void)tab_drop;
    return FALSE;
  }
  // The "Windows..." item at the end of the Window menu, and its dialog.
  void EnableWindowsDialog(UINT cmd_id, LPCWSTR text, BOOL show_always = FALSE, BOOL show_help = FALSE);
  void EnableWindowsDialog(UINT cmd_id, UINT text_id, BOOL show_always = FALSE, BOOL show_help = FALSE);
  void ShowWindowsDialog();
  // The MDI client's background; true when painted (the look's MDI-client fill).
  virtual BOOL OnEraseMDIClientBackground(CDC* dc) {
    (void)dc;
    return FALSE;
  }

  void RecalcLayout(BOOL notify = TRUE) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // Saves the layout first: the floating frames go before the frame itself does.
  BOOL DestroyWindow() override;
  CFrameImpl m_Impl;

 protected:
  friend class CMDIChildWndEx;
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnContextMenu(CWnd* wnd, CPoint pt);
  void OnShowWindow(BOOL show, UINT status);
  LRESULT OnChangeActiveTab(WPARAM tab, LPARAM tabs);
  // A tab dropped off its strip: its window moves to the group under the point, when another.
  LRESULT OnMDITabDrop(WPARAM child, LPARAM point);
  // The group whose strip or windows' area (frame client coordinates) holds the point; -1 none.
  int TabGroupAt(CPoint frame_point) const;
  int GroupIndexOf(const CMFCTabCtrl* tabs) const;
  CMFCTabCtrl* MakeTabGroup(int index);
  // The group goes: its strip is destroyed (the first group's strip takes the second's tabs instead).
  void RemoveTabGroup(int index);
  // Lays the groups' strips and windows into the area (frame client coordinates) while there are
  // several groups; the windows lose their captions and borders while they are grouped.
  void LayoutTabGroups(const CRect& area);
  void SetChildGrouped(HWND child, bool grouped);
  // Back to one group: the windows get their frames again and the active one is maximised.
  void LeaveTabGroups();

  CMFCTabCtrl m_wndMDITabs;
  std::vector<std::unique_ptr<CMFCTabCtrl>> m_extraGroups;
  bool m_bGroupsVertical = true;
  bool m_bLayingGroups = false;
  bool m_bMovingTabs = false;             // tabs change strips: no activation follows their strips
  bool m_bGroupedWereMaximized = false;   // a window was maximised when the groups began
  std::map<HWND, LONG> m_groupedStyles;   // the styles the grouped windows had
  // Each group's share of the area along the groups' direction (equal when groups come and go; a
  // dragged divider changes the two beside it), the cells last laid (strip and windows, frame client
  // coordinates) and the dividers between the cells, which the user drags.
  std::vector<double> m_groupShares;
  std::vector<CRect> m_groupCells;
  std::vector<HWND> m_groupDividers;
  CRect m_groupsArea;
  void DestroyTabGroupDividers();
  CMDITabInfo m_mdiTabParams;
  BOOL m_bMDITabs = FALSE;
  // From the frame's WM_DESTROY on: the client and the children go after it, and nothing is laid out
  // any more (the MDI client answers no placement once it has had its own WM_DESTROY).
  bool m_bDestroying = false;
  UINT m_nWindowsDialogCmd = 0;
  CString m_strWindowsDialogText;
  DECLARE_MESSAGE_MAP()
};

class CMDIChildWndEx : public CMDIChildWnd {
  DECLARE_DYNCREATE(CMDIChildWndEx)
 public:
  CMDIFrameWndEx* GetMDIFrameWndEx() const;
  // With several tab groups a window is laid into its group rather than maximised.
  void ActivateFrame(int cmd_show = -1) override;

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated);
  LRESULT OnSetTextMsg(WPARAM, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};

// The Windows dialog: the MDI child windows in a list; activate, close, tile, cascade or minimise
// the selected ones.
class CMFCWindowsManagerDialog : public CDialog {
 public:
  CMFCWindowsManagerDialog(CMDIFrameWndEx* frame, BOOL help_button = FALSE);
  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void FillWindowList();
  void OnActivate();
  void OnSave();
  void OnClose();
  void OnTile(UINT id);
  void OnMinimize();
  void OnSelChange();
  void UpdateButtons();
  CMDIFrameWndEx* m_pMDIFrame;
  std::vector<HWND> m_windows;   // the list's rows
  DECLARE_MESSAGE_MAP()
};
