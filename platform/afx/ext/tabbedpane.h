// A tabbed pane: a docking pane whose content is a tab strip of other docking panes. Dragging a tab
// along the strip moves it; dragging it off the strip detaches its pane (which then floats). A group
// left with one pane gives its place back to that pane. Tab groups are saved with the layout under
// their class name and made again from it.
#pragma once

#include "platform/afx/ext/dockablepane.h"
#include "platform/afx/ext/tabctrl.h"

class CTabbedPane : public CDockablePane {
  DECLARE_DYNCREATE(CTabbedPane)
 public:
  CTabbedPane() = default;
  ~CTabbedPane() override;

  // Adds pane as a tab (it becomes a child of this pane); set_active: its tab comes to the front.
  virtual BOOL AddTab(CDockablePane* pane, BOOL visible = TRUE, BOOL set_active = TRUE, BOOL detachable = TRUE);
  // Takes pane out of the group, back as a child of the frame (not yet placed); the group gives its
  // place to the last pane when one remains.
  virtual BOOL RemovePane(CDockablePane* pane);
  // Detaches the pane of tab and floats it at the screen point.
  virtual BOOL DetachPane(int tab, CPoint screen_point);
  CMFCTabCtrl* GetTabWnd() { return &m_wndTabs; }
  const CMFCTabCtrl* GetTabWnd() const { return &m_wndTabs; }
  int GetTabsNum() const { return m_wndTabs.GetTabsNum(); }
  CDockablePane* GetTabPane(int tab) const;
  CDockablePane* GetActivePane() const { return GetTabPane(m_wndTabs.GetActiveTab()); }
  // When the group has a single pane left, that pane takes the group's place and the group goes.
  void ReplaceBySingleTab();

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT type, int cx, int cy);
  LRESULT OnChangeActiveTab(WPARAM tab, LPARAM);
  LRESULT OnTabDetach(WPARAM tab, LPARAM);
  void OnDestroy();
  void OnContextMenu(CWnd* wnd, CPoint pt);

  CMFCTabCtrl m_wndTabs;
  DECLARE_MESSAGE_MAP()
};
