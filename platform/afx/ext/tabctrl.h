// Tab strips of the extended layer: the tabs of a tabbed pane and the MDI tabs of a frame. Each tab
// stands for a window (a pane or an MDI child). The look paints the strip and each tab's shape
// (CMFCVisualManager::OnEraseTabsArea, OnDrawTab, which read the strip's style, side and tab colours);
// the strip then writes the tab's label in the look's GetTabTextColor.
#pragma once

#include <vector>

#include "platform/afx/ext/pane.h"

// Sent to the strip's owner (wParam: the new active tab, lParam: the strip) after a click made a
// tab active; also after SetActiveTab with notify.
extern const UINT AFX_WM_CHANGE_ACTIVE_TAB;
// Sent to the owner when a tab was dragged out of the strip (wParam: the tab, lParam: the strip);
// nonzero result: the owner took the tab's window away (the drag ends).
extern const UINT AFX_WM_ON_TAB_DETACH;
// Sent to the owner of an MDI strip when a tab was dragged off the strip and let go (wParam: the
// tab's window, lParam: the screen point, x in the low word and y in the high word, both signed).
extern const UINT AFX_WM_ON_MDI_TAB_DROP;

class CMFCBaseTabCtrl : public CWnd {
  DECLARE_DYNAMIC(CMFCBaseTabCtrl)
 public:
  enum Style {
    STYLE_3D = 0,
    STYLE_FLAT = 1,
    STYLE_FLAT_SHARED_HORZ_SCROLL = 2,
    STYLE_3D_SCROLLED = 3,
    STYLE_3D_ONENOTE = 4,
    STYLE_3D_VS2005 = 5,
    STYLE_3D_ROUNDED = 6,
    STYLE_3D_ROUNDED_SCROLL = 7,
  };
  enum Location { LOCATION_BOTTOM = 0, LOCATION_TOP = 1 };

  ~CMFCBaseTabCtrl() override = default;

  virtual void AddTab(CWnd* wnd, LPCWSTR label, UINT image = static_cast<UINT>(-1), BOOL detachable = TRUE);
  virtual void InsertTab(CWnd* wnd, LPCWSTR label, int index, UINT image = static_cast<UINT>(-1),
                         BOOL detachable = TRUE);
  // Removes the tab; the window stays (hidden when it was the active one and others remain).
  virtual BOOL RemoveTab(int tab, BOOL recalc = TRUE);
  void RemoveAllTabs();
  int GetTabsNum() const { return static_cast<int>(m_tabs.size()); }
  int GetVisibleTabsNum() const { return GetTabsNum(); }
  int GetActiveTab() const { return m_iActiveTab; }
  CWnd* GetActiveWnd() const { return GetTabWnd(m_iActiveTab); }
  // Makes the tab active: its window shows (when the strip shows windows), the others hide.
  virtual BOOL SetActiveTab(int tab);
  CWnd* GetTabWnd(int tab) const;
  int GetTabFromHwnd(HWND wnd) const;
  BOOL GetTabLabel(int tab, CString& label) const;
  BOOL SetTabLabel(int tab, const CString& label);
  BOOL GetTabRect(int tab, CRect& rect) const;   // client coordinates of the strip
  int GetTabFromPoint(CPoint pt) const;          // client coordinates, -1 outside every tab
  BOOL MoveTab(int from, int to);
  BOOL SetTabBkColor(int tab, COLORREF color = CLR_DEFAULT);
  COLORREF GetTabBkColor(int tab) const;
  // 3-D OneNote style: each tab in turn takes the next of the look's automatic colours.
  void EnableAutoColor(BOOL enable = TRUE);
  BOOL IsAutoColor() const { return m_bAutoColor; }
  // The colours given by the program, one per tab in turn; empty: the look's.
  void SetAutoColors(const CArray<COLORREF, COLORREF>& colors);
  void EnableTabSwap(BOOL enable) { m_bEnableTabSwap = enable; }
  void SetLocation(Location location);
  Location GetLocation() const { return m_location; }
  Style GetStyle() const { return m_style; }
  void SetStyle(Style style) { m_style = style, Invalidate(); }
  // Whether the tabs' windows are shown and hidden by the strip (tabbed panes) or only stood for.
  void SetShowWindows(BOOL show) { m_bShowWindows = show; }
  int GetTabsHeight() const;
  // The area the strip leaves for the active window, client coordinates; the windows are laid there.
  void GetWndArea(CRect& rect) const;
  // Lays the active window into its area (tabbed panes) and repaints.
  virtual void RecalcLayout();
  BOOL IsMDITab() const { return m_bIsMDITab; }
  void SetMDITab(BOOL mdi) { m_bIsMDITab = mdi; }
  BOOL IsInTabbedPane() const { return m_bInTabbedPane; }
  void SetInTabbedPane(BOOL in) { m_bInTabbedPane = in; }

 protected:
  struct Tab {
    CWnd* wnd = nullptr;
    CString label;
    COLORREF color = CLR_DEFAULT;   // set by the program; CLR_DEFAULT: automatic or none
    BOOL detachable = TRUE;
    CRect rect;   // in the strip, after layout
  };
  void LayoutTabs();
  CRect GetStripRect() const;
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  void OnLButtonDown(UINT flags, CPoint pt);
  void OnMouseMove(UINT flags, CPoint pt);
  void OnLButtonUp(UINT flags, CPoint pt);
  void OnCancelMode();
  void OnSize(UINT type, int cx, int cy);

  std::vector<Tab> m_tabs;
  int m_iActiveTab = -1;
  Style m_style = STYLE_3D;
  Location m_location = LOCATION_BOTTOM;
  BOOL m_bAutoColor = FALSE;
  CArray<COLORREF, COLORREF> m_arAutoColors;
  BOOL m_bEnableTabSwap = TRUE;
  BOOL m_bShowWindows = TRUE;
  BOOL m_bIsMDITab = FALSE;
  BOOL m_bInTabbedPane = FALSE;
  int m_iDragTab = -1;   // the tab the left button went down on
  CPoint m_ptDragStart;
  bool m_bDragging = false;
  DECLARE_MESSAGE_MAP()
};

class CMFCTabCtrl : public CMFCBaseTabCtrl {
  DECLARE_DYNCREATE(CMFCTabCtrl)
 public:
  BOOL Create(Style style, const RECT& rect, CWnd* parent, UINT id, Location location = LOCATION_BOTTOM,
              BOOL close_button = FALSE);
  // The colour the tab is painted in: its own, else its automatic one, else CLR_DEFAULT.
  COLORREF GetTabColor(int tab) const;
};
