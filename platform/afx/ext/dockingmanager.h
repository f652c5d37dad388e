// The docking manager of a frame: it owns the frame's layout. It keeps its own list of the frame's
// bars and panes and lays them out by that list: fixed bars (tool bars, menu bar, status bar) along
// the edges first, in list order, then the auto-hide strips, then the resizable panes, each with the
// divider the user drags to resize it; what is left is the client area (the MDI client or the view).
#pragma once

#include <vector>

#include "platform/afx/ext/pane.h"

class CDockablePane;
class CTabbedPane;
class CMFCAutoHideBar;

// the sides of a frame, for DockPane
#define AFX_IDW_DOCKBAR_TOP 0xE81B
#define AFX_IDW_DOCKBAR_LEFT 0xE81C
#define AFX_IDW_DOCKBAR_RIGHT 0xE81D
#define AFX_IDW_DOCKBAR_BOTTOM 0xE81E
#define AFX_IDW_DOCKBAR_FLOAT 0xE81F

enum AFX_SMARTDOCK_THEME { AFX_SDT_DEFAULT = 0, AFX_SDT_VS2005 = 1, AFX_SDT_VS2008 = 2 };

class CDockingManager : public CObject {
 public:
  CDockingManager() = default;
  ~CDockingManager() override;
  CDockingManager(const CDockingManager&) = delete;
  CDockingManager& operator=(const CDockingManager&) = delete;

  BOOL Create(CFrameWnd* frame);
  CFrameWnd* GetDockSiteFrameWnd() const { return m_pParentWnd; }

  // The sides panes may dock on, and the sides auto-hidden panes keep their strips on.
  BOOL EnableDocking(DWORD align);
  BOOL EnableAutoHidePanes(DWORD align);
  DWORD GetEnabledDockingAlignment() const { return m_dwEnabledDockAlignment; }
  DWORD GetEnabledAutoHideAlignment() const { return m_dwEnabledAutoHideAlignment; }

  // Registers a pane (its creation does it); tail: at the end of the list, else at the front.
  BOOL AddPane(CBasePane* pane, BOOL tail = TRUE);
  void RemovePane(CBasePane* pane);
  BOOL IsPaneRegistered(const CBasePane* pane) const;
  // Docks pane on the side named by dock_bar_id (AFX_IDW_DOCKBAR_...), or on its own side (its
  // CBRS_ALIGN_ style) with 0. A docked pane is outside the panes docked before it on that side.
  void DockPane(CBasePane* pane, UINT dock_bar_id = 0, LPCRECT rect = nullptr);
  // The same by alignment bit; the pane goes to the end of the list (innermost) unless it is there.
  void DockPaneAt(CBasePane* pane, DWORD align);
  // Auto-hide: the pane leaves the layout and a button on the strip of its side stands for it.
  void SetAutoHide(CDockablePane* pane, BOOL auto_hide, DWORD align);
  // Shows an auto-hidden pane over the client area next to its strip, or slides it back in.
  void SlidePane(CDockablePane* pane, BOOL out);
  CDockablePane* GetSlidOutPane() const { return m_pSlidOut; }
  CMFCAutoHideBar* GetAutoHideBar(DWORD align) const;

  // Lays out every pane and the client area: through the frame's RecalcLayout, which lays out the
  // panes (LayoutPanes) and then places its client (the MDI client or the view) in what is left.
  void AdjustDockingLayout();
  void RecalcLayout() { AdjustDockingLayout(); }
  void LayoutPanes();
  // Stops and restarts layout while many panes change at once (each change lays out otherwise).
  void LockLayout(BOOL lock);
  // The client area left after the last layout, in the frame's client coordinates.
  CRect GetClientAreaBounds() const { return m_rectClientAreaBounds; }

  CBasePane* FindPaneByID(UINT id, BOOL search_tabbed = TRUE) const;
  const std::vector<CBasePane*>& GetPanes() const { return m_panes; }
  // The divider of a docked resizable pane (null for fixed bars and panes not docked).
  CPaneDivider* GetDivider(const CBasePane* pane) const;

  // The side of the frame whose edge the screen point lies near (a floating frame dragged there
  // docks on it), 0 when none.
  DWORD HitTestDockSide(CPoint screen_point) const;

  // Floating frames whose showing was put off (while the frame was hidden) are shown or hidden.
  void ShowDelayShowMiniFrames(BOOL show);
  // Repaints the floating frames (after the visual manager changed).
  void RedrawAllMiniFrames();

  // The layout in the registry: under section (a key path below HKEY_CURRENT_USER) for the frame
  // whose resource id is frame_id. Saving calls every pane's SaveState; loading its LoadState.
  BOOL SaveState(LPCWSTR section, UINT frame_id);
  BOOL LoadState(LPCWSTR section, UINT frame_id);

  // The frame's menu of panes (right click on an empty part of a bar): a check item per pane.
  void EnablePaneContextMenu(BOOL enable) { m_bPaneContextMenu = enable; }
  BOOL IsPaneContextMenuEnabled() const { return m_bPaneContextMenu; }

  static void SetDockingMode(AFX_DOCK_TYPE type, AFX_SMARTDOCK_THEME theme = AFX_SDT_DEFAULT);
  static AFX_DOCK_TYPE GetDockingMode() { return m_dockModeGlobal; }
  static AFX_SMARTDOCK_THEME GetSmartDockingTheme() { return m_smartDockThemeGlobal; }
  // How near (pixels) to a frame's edge a dragged floating frame docks.
  static int m_nDockSensitivity;

  // Used by the panes: a tab group made during docking or restoring takes the next id.
  UINT NextTabbedPaneId() { return m_nNextTabbedId++; }
  void OnPaneDestroyed(CBasePane* pane);

 private:
  // LoadState's phases, in this order: the tab groups taken apart, the saved places of the panes
  // read, the saved groups made again, the panes listed in the saved order, each placed, panes the
  // layout does not know put back with their former group-mates, and every pane's own state read.
  struct LoadJob;
  void DissolveTabGroups(LoadJob& job);
  void ReadPanePlaces(LoadJob& job);
  void RestoreTabGroups(LoadJob& job);
  void OrderPanesAsSaved(LoadJob& job);
  void PlacePanes(LoadJob& job);
  void RejoinGroupMates(LoadJob& job);
  void LoadPaneStates(LoadJob& job);
  void PlaceDivider(HDWP& dwp, CBasePane* pane, const CRect& rect, DWORD align, bool show);
  void EnsureAutoHideBar(DWORD align);
  static int SideIndex(DWORD align);

  CFrameWnd* m_pParentWnd = nullptr;
  DWORD m_dwEnabledDockAlignment = 0;
  DWORD m_dwEnabledAutoHideAlignment = 0;
  std::vector<CBasePane*> m_panes;           // layout order: outermost first
  std::vector<CPaneDivider*> m_dividers;     // one per resizable pane that was docked, owned
  CMFCAutoHideBar* m_autoHideBars[4] = {};   // left, top, right, bottom; owned
  CDockablePane* m_pSlidOut = nullptr;
  CRect m_rectClientAreaBounds;
  int m_nLockLayout = 0;
  bool m_bInLayout = false;
  BOOL m_bPaneContextMenu = TRUE;
  UINT m_nNextTabbedId = AFX_IDW_TABBED_PANE_FIRST;

  static AFX_DOCK_TYPE m_dockModeGlobal;
  static AFX_SMARTDOCK_THEME m_smartDockThemeGlobal;
};
