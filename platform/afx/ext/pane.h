// The base of every bar and pane a frame lays out: tool bars, the menu bar, the status bar and the
// docking panes. The frame's docking manager keeps its own list of these and asks each for its size,
// its side and whether it shows; it never walks child ids.
#pragma once

#include "platform/afx/afxcmn.h"
#include "platform/afx/afxdialog.h"

class CDockingManager;
class CPaneFrameWnd;
class CPaneDivider;
class CDockablePane;
class CMFCAutoHideBar;

// ---- bar styles (low word: behaviour, high bits of the low word: side and borders) ----

#define CBRS_NOALIGN 0x00000000L
#define CBRS_FLOATING 0x00000001L
#define CBRS_SIZE_FIXED 0x00000002L
#define CBRS_SIZE_DYNAMIC 0x00000004L
#define CBRS_HIDE_INPLACE 0x00000008L
#define CBRS_TOOLTIPS 0x00000010L
#define CBRS_FLYBY 0x00000020L
#define CBRS_FLOAT_MULTI 0x00000040L
#define CBRS_BORDER_3D 0x00000080L
#define CBRS_BORDER_LEFT 0x00000100L
#define CBRS_BORDER_TOP 0x00000200L
#define CBRS_BORDER_RIGHT 0x00000400L
#define CBRS_BORDER_BOTTOM 0x00000800L
#define CBRS_BORDER_ANY 0x00000F00L
#define CBRS_ALIGN_LEFT 0x00001000L
#define CBRS_ALIGN_TOP 0x00002000L
#define CBRS_ALIGN_RIGHT 0x00004000L
#define CBRS_ALIGN_BOTTOM 0x00008000L
#define CBRS_ALIGN_ANY 0x0000F000L
#define CBRS_GRIPPER 0x00400000L
#define CBRS_LEFT (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)
#define CBRS_ORIENT_HORZ (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)
#define CBRS_ORIENT_VERT (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)
#define CBRS_ORIENT_ANY (CBRS_ORIENT_HORZ | CBRS_ORIENT_VERT)
#define CBRS_ALL 0x0040FFFFL

// what a pane lets the user do with it
#define AFX_CBRS_FLOAT 0x1
#define AFX_CBRS_AUTOHIDE 0x2
#define AFX_CBRS_RESIZE 0x4
#define AFX_CBRS_CLOSE 0x8
#define AFX_CBRS_AUTO_ROLLUP 0x10
#define AFX_CBRS_REGULAR_TABS 0x20
#define AFX_CBRS_OUTLOOK_TABS 0x40
#define AFX_DEFAULT_DOCKING_PANE_STYLE (AFX_CBRS_FLOAT | AFX_CBRS_AUTOHIDE | AFX_CBRS_RESIZE | AFX_CBRS_CLOSE)
#define AFX_DEFAULT_PANE_STYLE 0
#define AFX_DEFAULT_TOOLBAR_STYLE (WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_HIDE_INPLACE)

// the framework's bar ids (inside the control-bar range)
#define AFX_IDW_TOOLBAR 0xE800
#define AFX_IDW_STATUS_BAR 0xE801
#define AFX_IDW_PREVIEW_BAR 0xE802
#define AFX_IDW_MENUBAR 0xE806
#define AFX_IDW_AUTOHIDE_FIRST 0xE8A0   // the auto-hide strips along the frame's edges
#define AFX_IDW_PANE_DIVIDER_FIRST 0xE8B0
#define AFX_IDW_TABBED_PANE_FIRST 0xE8C0   // tab groups made while docking (their ids follow)

// how a pane is being docked
enum AFX_DOCK_METHOD { DM_UNKNOWN, DM_MOUSE, DM_DBL_CLICK, DM_SHOW, DM_RECT, DM_STANDARD };
// how dragging docks: DT_SMART shows the docking markers, which this layer treats as standard docking
enum AFX_DOCK_TYPE { DT_UNDEFINED = 0, DT_IMMEDIATE = 1, DT_STANDARD = 2, DT_SMART = 0x80 };

class CBasePane : public CWnd {
  DECLARE_DYNAMIC(CBasePane)
 public:
  CBasePane() = default;
  ~CBasePane() override;

  // Creates the pane's window as a child of parent (the frame it docks in) and registers it with the
  // frame's docking manager when the frame has one.
  virtual BOOL CreateEx(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id, DWORD control_bar_style = AFX_DEFAULT_PANE_STYLE,
                        CCreateContext* context = nullptr);

  // ---- what the docking manager asks ----

  // The size the pane wants while docked: for a horizontal pane its height counts (and its width
  // when stretch is false), for a vertical one its width.
  virtual CSize CalcFixedLayout(BOOL stretch, BOOL horz);
  // The side the pane is docked on (a CBRS_ALIGN_ bit), or 0 while floating.
  virtual DWORD GetCurrentAlignment() const { return m_dwStyle & CBRS_ALIGN_ANY; }
  virtual void SetCurrentAlignment(DWORD align) {
    m_dwStyle = (m_dwStyle & ~CBRS_ALIGN_ANY) | (align & CBRS_ALIGN_ANY);
  }
  BOOL IsHorizontal() const { return (GetCurrentAlignment() & CBRS_ORIENT_HORZ) != 0; }
  // Shown as far as the pane itself decides (its parents may be hidden).
  virtual BOOL IsVisible() const;
  // Resizable panes dock inside the fixed bars, with a divider the user drags; fixed bars do not.
  virtual BOOL IsResizable() const { return FALSE; }
  virtual BOOL IsDocked() const;
  virtual BOOL IsFloating() const { return m_pMiniFrame != nullptr; }
  virtual BOOL IsAutoHideMode() const { return FALSE; }
  virtual BOOL IsTabbed() const { return FALSE; }
  virtual BOOL CanFloat() const { return (m_dwControlBarStyle & AFX_CBRS_FLOAT) != 0; }
  virtual BOOL CanAutoHide() const { return (m_dwControlBarStyle & AFX_CBRS_AUTOHIDE) != 0; }
  virtual BOOL CanBeClosed() const { return (m_dwControlBarStyle & AFX_CBRS_CLOSE) != 0; }
  virtual BOOL CanBeDocked(CBasePane* dock_bar) const;
  // Updates the state of the pane's commands (buttons, combo boxes) for target; called when idle.
  virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler);
  // Lays the pane's own content out again.
  virtual void RecalcLayout() {}
  // Shows or hides the pane; delay leaves the frame's layout to the caller.
  virtual void ShowPane(BOOL show, BOOL delay, BOOL activate);

  // ---- state: the frame's layout is stored by the docking manager; these store what the pane adds ----

  // profile: the workspace section (for example "Software\<company>\<app>\Workspace"); index: the
  // frame's id; id: the pane's id (its control id unless given).
  virtual BOOL LoadState(LPCWSTR profile = nullptr, int index = -1, UINT id = static_cast<UINT>(-1));
  virtual BOOL SaveState(LPCWSTR profile = nullptr, int index = -1, UINT id = static_cast<UINT>(-1));

  // ---- styles ----

  DWORD GetPaneStyle() const { return m_dwStyle; }
  virtual void SetPaneStyle(DWORD style) { m_dwStyle = style; }
  DWORD GetControlBarStyle() const { return m_dwControlBarStyle; }
  void SetControlBarStyle(DWORD style) { m_dwControlBarStyle = style; }
  // The sides this pane may dock on (CBRS_ALIGN_ bits).
  virtual void EnableDocking(DWORD align) { m_dwEnabledAlignment = align & CBRS_ALIGN_ANY; }
  DWORD GetEnabledAlignment() const { return m_dwEnabledAlignment; }
  virtual void EnableGripper(BOOL enable) { m_bHasGripper = enable; }

  // ---- where it lives ----

  CFrameWnd* GetDockSiteFrameWnd() const { return m_pDockSite; }
  void SetDockSiteFrameWnd(CFrameWnd* frame) { m_pDockSite = frame; }
  CDockingManager* GetDockingManager() const;
  CPaneFrameWnd* GetParentMiniFrame() const { return m_pMiniFrame; }
  void SetParentMiniFrame(CPaneFrameWnd* frame) { m_pMiniFrame = frame; }
  virtual CString GetPaneName() const;

  // ---- the pane menu (Floating, Docking, Auto Hide, Hide) ----

  // Called with the pane menu before it shows; false stops it from showing.
  virtual BOOL OnBeforeShowPaneMenu(CMenu& menu) {
    (void)menu;
    return TRUE;
  }
  virtual BOOL OnAfterShowPaneMenu(int menu_result) {
    (void)menu_result;
    return TRUE;
  }

  BOOL PreTranslateMessage(MSG* msg) override;
  // Panes the framework makes itself (tab groups) delete themselves with their window.
  void PostNcDestroy() override {
    if (m_bAutoDelete) delete this;
  }
  BOOL m_bAutoDelete = FALSE;

 protected:
  LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM);
  void OnDestroy();
  void OnSize(UINT type, int cx, int cy);
  BOOL OnEraseBkgnd(CDC* dc);
  // Paints the background through the visual manager.
  virtual void DoPaint(CDC* dc);
  void OnPaint();
  // Paints through DoPaint into a memory bitmap first, for bars that repaint while the mouse moves.
  void PaintBuffered();

  DWORD m_dwStyle = 0;              // CBRS_ bits
  DWORD m_dwControlBarStyle = 0;    // AFX_CBRS_ bits
  DWORD m_dwEnabledAlignment = 0;   // sides it may dock on
  BOOL m_bHasGripper = FALSE;
  CFrameWnd* m_pDockSite = nullptr;
  CPaneFrameWnd* m_pMiniFrame = nullptr;   // the floating frame it sits in, or null
  DECLARE_MESSAGE_MAP()
};

// A pane that docks and may float: the base of tool bars, the menu bar, the status bar and the
// docking panes.
class CPane : public CBasePane {
  DECLARE_DYNAMIC(CPane)
 public:
  virtual BOOL Create(LPCWSTR class_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                      DWORD control_bar_style = AFX_DEFAULT_PANE_STYLE, CCreateContext* context = nullptr) {
    return CreateEx(0, class_name, nullptr, style, rect, parent, id, control_bar_style, context);
  }
  // The size of the pane's content, vertical or horizontal; CalcFixedLayout asks it.
  virtual CSize CalcSize(BOOL vert_dock);
  CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;

  // Floats the pane in a frame of its own at rect (screen coordinates).
  virtual BOOL FloatPane(CRect rect, AFX_DOCK_METHOD method = DM_UNKNOWN, bool show = true);
  // Docks the pane into its frame on the side align (CBRS_ALIGN_ bit); 0: the side it last had.
  virtual BOOL DockToFrameWindow(DWORD align, LPCRECT rect = nullptr, DWORD flags = 0, CBasePane* relative = nullptr,
                                 int index = -1, BOOL outer = FALSE);
  // The side it docks on when docked again, and where it floats when floated again.
  DWORD GetRecentDockAlignment() const { return m_dwRecentAlignment; }
  CRect m_recentFloatRect;   // screen coordinates; empty until it floated once

  // Whether the commands of this pane go to its owner instead of the frame.
  BOOL m_bRouteCommandsViaFrame = TRUE;

 protected:
  DWORD m_dwRecentAlignment = CBRS_ALIGN_TOP;
  DECLARE_MESSAGE_MAP()
};
