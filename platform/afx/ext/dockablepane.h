// Docking panes: resizable panes with a caption (its close and auto-hide buttons drawn through the
// visual manager) that dock on a side of their frame, float in a frame of their own, hide
// automatically behind a tab on the frame's edge, or join other panes as tabs of a tabbed pane.
// Their content (the program's controls) fills the client area under the caption.
#pragma once

#include "platform/afx/ext/pane.h"

class CTabbedPane;

// The bar between a docked resizable pane and the client area; dragging it resizes the pane.
class CPaneDivider : public CWnd {
  DECLARE_DYNAMIC(CPaneDivider)
 public:
  CPaneDivider(CDockingManager* manager, CBasePane* pane) : m_pManager(manager), m_pPane(pane) {}
  BOOL Create(CWnd* parent, UINT id);
  CBasePane* GetPane() const { return m_pPane; }
  // The side of the pane the divider serves (the divider lies on the pane's inner edge).
  DWORD GetCurrentAlignment() const;
  BOOL IsHorizontal() const { return (GetCurrentAlignment() & CBRS_ORIENT_HORZ) != 0; }
  static int m_nDefaultWidth;
  void PostNcDestroy() override {}

 protected:
  void OnPaint();
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT msg);
  void OnLButtonDown(UINT flags, CPoint pt);
  void OnMouseMove(UINT flags, CPoint pt);
  void OnLButtonUp(UINT flags, CPoint pt);
  void OnCancelMode();

  CDockingManager* m_pManager;
  CBasePane* m_pPane;
  bool m_bTracking = false;
  CPoint m_ptStart;   // screen point where the drag began
  int m_nStartSize = 0;
  DECLARE_MESSAGE_MAP()
};

class CDockablePane : public CPane {
  DECLARE_DYNCREATE(CDockablePane)
 public:
  CDockablePane() = default;
  ~CDockablePane() override;

  // caption: the pane's title (also its tab's label); rect: its first floating or docked size;
  // style: window and CBRS_ side bits; tabbed_style: AFX_CBRS_REGULAR_TABS or AFX_CBRS_OUTLOOK_TABS.
  virtual BOOL Create(LPCWSTR caption, CWnd* parent, const RECT& rect, BOOL has_gripper, UINT id, DWORD style,
                      DWORD tabbed_style = AFX_CBRS_REGULAR_TABS,
                      DWORD control_bar_style = AFX_DEFAULT_DOCKING_PANE_STYLE, CCreateContext* context = nullptr);
  virtual BOOL Create(LPCWSTR caption, CWnd* parent, CSize size, BOOL has_gripper, UINT id, DWORD style,
                      DWORD tabbed_style = AFX_CBRS_REGULAR_TABS,
                      DWORD control_bar_style = AFX_DEFAULT_DOCKING_PANE_STYLE) {
    return Create(caption, parent, CRect(0, 0, size.cx, size.cy), has_gripper, id, style, tabbed_style,
                  control_bar_style);
  }

  BOOL IsResizable() const override { return TRUE; }
  BOOL IsAutoHideMode() const override { return m_bAutoHide; }
  BOOL IsTabbed() const override;
  BOOL IsDocked() const override;
  CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
  void ShowPane(BOOL show, BOOL delay, BOOL activate) override;
  // A tab leaves its group before it floats: a floating pane is nobody's tab.
  BOOL FloatPane(CRect rect, AFX_DOCK_METHOD method = DM_UNKNOWN, bool show = true) override;

  // The width (left and right panes) or height (top and bottom) the pane has while docked.
  int GetDockedSize() const { return m_nDockedSize; }
  void SetDockedSize(int size) { m_nDockedSize = size; }

  // Auto-hide on (the pane leaves its place; a tab on the strip of side align stands for it) or
  // off (the pane goes back to where it was docked).
  virtual BOOL SetAutoHideMode(BOOL auto_hide, DWORD align, CMFCAutoHideBar* bar = nullptr, BOOL animate = TRUE);
  // Joins target's tab group (a tabbed pane is made when target is alone); returns the tabbed pane.
  virtual CDockablePane* AttachToTabWnd(CDockablePane* target, AFX_DOCK_METHOD method, BOOL set_active = TRUE,
                                        CDockablePane** tabbed_bar = nullptr);
  // The class of the tabbed pane made when another pane attaches to this one.
  void SetTabbedPaneRTC(CRuntimeClass* rc) { m_pTabbedControlBarRTC = rc; }
  CRuntimeClass* GetTabbedPaneRTC() const { return m_pTabbedControlBarRTC; }
  // The tabbed pane this pane is a tab of, or null.
  CTabbedPane* GetParentTabbedPane() const;
  // The divider next to the pane while it is docked (its alignment gives the pane's side).
  CPaneDivider* GetDefaultPaneDivider() const;
  // Docks the pane back to its last side (from floating or auto-hide).
  void DockToRecentPos();
  // Floating frames and auto-hide panes: whether the pane caption shows and where it is.
  virtual BOOL HasCaption() const;
  int GetCaptionHeight() const;
  // The caption rectangle and its buttons, window coordinates (empty without a caption).
  CRect GetCaptionRect() const;
  CRect GetCloseButtonRect() const;
  CRect GetPinButtonRect() const;
  // Whether this pane has the focus among the panes (its caption is drawn active).
  BOOL IsActive() const;

  // Checked by the pane menu and the caption buttons: "&Floating", "Doc&king", "&Auto Hide", "&Hide".
  virtual void OnPaneMenuCommand(UINT cmd);
  // Builds the pane menu for this pane's state, lets OnBeforeShowPaneMenu change it, shows it at
  // point (screen) and runs the choice.
  virtual void ShowPaneMenu(CPoint point);

  // Whether closing a pane in auto-hide mode only hides it (the VS2005 look's behaviour).
  static BOOL m_bHideInAutoHideMode;

  CString m_strDefaultTitle;   // the caption given at creation

 protected:
  friend class CDockingManager;
  friend class CTabbedPane;
  friend class CPaneFrameWnd;

  void DrawCaption(CDC* dc, CRect rect);
  void BeginCaptionDrag(CPoint screen_point);
  LRESULT OnNcCalcSize(WPARAM wParam, LPARAM lParam);
  LRESULT OnNcHitTestMsg(WPARAM, LPARAM lParam);
  LRESULT OnNcLButtonDown(WPARAM wParam, LPARAM lParam);
  LRESULT OnNcLButtonDblClk(WPARAM wParam, LPARAM lParam);
  LRESULT OnNcRButtonDown(WPARAM wParam, LPARAM lParam);
  LRESULT OnNcRButtonUp(WPARAM wParam, LPARAM lParam);
  LRESULT OnNcPaintMsg(WPARAM, LPARAM);
  LRESULT OnSetTextMsg(WPARAM, LPARAM lParam);
  void OnMouseMove(UINT flags, CPoint pt);
  void OnLButtonUp(UINT flags, CPoint pt);
  void OnCancelMode();
  void OnContextMenu(CWnd* wnd, CPoint pt);
  void OnTimer(UINT_PTR id);
  void OnSetFocus(CWnd* old);
  void OnSize(UINT type, int cx, int cy);
  int OnMouseActivate(CWnd* top, UINT hit, UINT msg);

  int m_nDockedSize = 200;
  BOOL m_bAutoHide = FALSE;
  DWORD m_dwAutoHideAlignment = 0;
  CRuntimeClass* m_pTabbedControlBarRTC = nullptr;
  DWORD m_dwTabbedStyle = AFX_CBRS_REGULAR_TABS;
  // caption drag: a press on the caption floats the pane once the mouse moved far enough
  bool m_bCaptionPressed = false;
  CPoint m_ptCaptionPress;
  int m_nPressedButton = 0;   // HTCLOSE or HTMAXBUTTON (the pin) while pressed
  DECLARE_MESSAGE_MAP()
};

// One tab on an auto-hide strip: stands for an auto-hidden pane; clicking it slides the pane out.
class CMFCAutoHideButton : public CObject {
 public:
  CMFCAutoHideButton(CDockablePane* pane, DWORD align) : m_pPane(pane), m_dwAlign(align) {}
  CDockablePane* GetAutoHidePane() const { return m_pPane; }
  DWORD GetAlignment() const { return m_dwAlign; }
  BOOL IsHorizontal() const { return (m_dwAlign & CBRS_ORIENT_HORZ) != 0; }
  BOOL IsHighlighted() const { return m_bHighlighted; }
  BOOL IsActive() const { return m_bActive; }
  CRect GetRect() const { return m_rect; }

 private:
  friend class CMFCAutoHideBar;
  CDockablePane* m_pPane;
  DWORD m_dwAlign;
  CRect m_rect;
  BOOL m_bHighlighted = FALSE;
  BOOL m_bActive = FALSE;
};

// The strip along one edge of the frame with a tab per auto-hidden pane of that side.
class CMFCAutoHideBar : public CBasePane {
  DECLARE_DYNAMIC(CMFCAutoHideBar)
 public:
  explicit CMFCAutoHideBar(DWORD align) : m_dwAlign(align) { m_dwStyle = align; }
  ~CMFCAutoHideBar() override;
  BOOL Create(CFrameWnd* frame, UINT id);
  void AddPane(CDockablePane* pane);
  void RemovePane(CDockablePane* pane);
  int GetButtonCount() const { return static_cast<int>(m_buttons.size()); }
  CMFCAutoHideButton* GetButton(int i) const { return m_buttons[i]; }
  CMFCAutoHideButton* FindButton(const CDockablePane* pane) const;
  CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
  void LayoutButtons();
  int GetThickness() const;

 protected:
  void DoPaint(CDC* dc) override;
  void OnLButtonDown(UINT flags, CPoint pt);
  void OnMouseMove(UINT flags, CPoint pt);

  DWORD m_dwAlign;
  std::vector<CMFCAutoHideButton*> m_buttons;   // owned
  DECLARE_MESSAGE_MAP()
};
