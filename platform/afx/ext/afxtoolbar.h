// The tool bar: a pane of button objects drawn through the visual manager. Buttons come from TOOLBAR
// resources (with the bitmap of the same id) or are inserted; their images live in one collection
// shared by every tool bar and by the menus, except that a bar loaded locked keeps its own. A
// button's command goes to the frame only when its update handler leaves it enabled.
#pragma once

#include <vector>

#include "platform/afx/ext/afxtoolbarbutton.h"
#include "platform/afx/ext/pane.h"

// The frame's tool bars send these (registered) messages to their owner: a tool bar was reset to its
// resource layout (wParam: the resource id; the owner replaces buttons here), and the user asked for
// the tool-bar menu (lParam: the screen point, x in the low word, y in the high word).
extern const UINT AFX_WM_RESETTOOLBAR;
extern const UINT AFX_WM_TOOLBARMENU;

#define AFX_DEFAULT_TOOLBAR_STYLE_EX TBSTYLE_FLAT

class CMFCToolBar : public CPane {
  DECLARE_DYNAMIC(CMFCToolBar)
 public:
  CMFCToolBar();
  ~CMFCToolBar() override;

  virtual BOOL Create(CWnd* parent, DWORD style = AFX_DEFAULT_TOOLBAR_STYLE, UINT id = AFX_IDW_TOOLBAR);
  virtual BOOL CreateEx(CWnd* parent, DWORD ctrl_style = TBSTYLE_FLAT, DWORD style = AFX_DEFAULT_TOOLBAR_STYLE,
                        CRect borders = CRect(1, 1, 1, 1), UINT id = AFX_IDW_TOOLBAR);
  // Buttons and images of the TOOLBAR resource res_id (and its bitmap); the owner then gets
  // AFX_WM_RESETTOOLBAR with res_id. False when the resource is missing or damaged.
  virtual BOOL LoadToolBar(UINT res_id, UINT cold_res = 0, UINT menu_res = 0, BOOL locked = FALSE,
                           UINT disabled_res = 0, UINT menu_disabled_res = 0, UINT hot_res = 0);
  // Only the images of a TOOLBAR resource, mapped to its commands, into the shared collection (so
  // that menus show them); no bar is needed.
  static BOOL AddToolBarForImageCollection(UINT res_id, UINT bmp_res = 0, UINT cold = 0, UINT menu = 0,
                                           UINT menu_disabled = 0);
  static CMFCToolBarImages* GetImages();
  // The images this bar draws: its own when it was loaded locked, else the shared collection.
  CMFCToolBarImages* GetBarImages() const;
  static CSize GetButtonSizeDefault();
  // Every tool bar of the process that exists now.
  static const std::vector<CMFCToolBar*>& GetAllToolbars();

  // ---- buttons ----
  int GetCount() const { return static_cast<int>(m_Buttons.size()); }
  CMFCToolBarButton* GetButton(int index) const;
  int CommandToIndex(UINT cmd, int start = 0) const;
  UINT GetItemID(int index) const;
  void GetItemRect(int index, LPRECT rect) const;
  UINT GetButtonStyle(int index) const;
  void SetButtonStyle(int index, UINT style);
  // Inserts a copy of button at index (-1: the end); returns its index or -1.
  virtual int InsertButton(const CMFCToolBarButton& button, INT_PTR index = -1);
  virtual int InsertSeparator(INT_PTR index = -1);
  BOOL RemoveButton(int index);
  void RemoveAllButtons();
  // Replaces every button with command cmd (or only the first) by a copy of button; returns how many.
  int ReplaceButton(UINT cmd, const CMFCToolBarButton& button, BOOL all = FALSE);
  BOOL SetButtonText(int index, LPCWSTR text);
  int HitTest(CPoint point) const;   // the button under a client point, or -1
  int GetHighlightedButton() const { return m_iHighlighted; }

  // ---- looks and behaviour ----
  BOOL IsLocked() const { return m_bLocked; }
  void SetLocked(BOOL locked) { m_bLocked = locked; }
  void SetWindowText(LPCWSTR text) { CWnd::SetWindowText(text); }
  void SetSizes(SIZE button, SIZE image);
  CSize GetButtonSize() const { return m_sizeButton; }
  CSize GetImageSize() const { return GetBarImages()->GetImageSize(); }
  // The frame (or owner) that receives the bar's commands.
  CWnd* GetCommandTarget() const;
  // A tool-tip text for button; the default asks the frame (GetToolbarButtonToolTipText), then the
  // string resource of the command (the part after '\n').
  virtual BOOL OnUserToolTip(CMFCToolBarButton* button, CString& tip) const;
  // Whether the bar may be closed by the user (a floating bar then shows a close button).
  BOOL CanBeClosed() const override { return !m_bLocked; }
  // Runs the command of the button at index as a click would (nothing when it is disabled).
  virtual BOOL OnSendCommand(const CMFCToolBarButton* button);

  // ---- layout ----
  CSize CalcSize(BOOL vert_dock) override;
  void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) override;
  void RecalcLayout() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  // The layer's own use: the button's window sent a notification (combo boxes).
  BOOL NotifyControlCommand(CMFCToolBarButton* button, int code);

 protected:
  void DoPaint(CDC* dc) override;
  virtual void DrawButton(CDC* dc, CMFCToolBarButton* button, int index, BOOL highlight);
  // The rectangles of the buttons for the current size and side.
  virtual void AdjustLocations();
  BOOL IsHorizontalBar() const;
  void InvalidateButton(int index);
  void UpdateTooltips();

  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnRButtonUp(UINT flags, CPoint point);
  void OnMouseLeave();
  void OnCancelMode();
  void OnSize(UINT type, int cx, int cy);
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* dc);
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  std::vector<CMFCToolBarButton*> m_Buttons;
  CSize m_sizeButton;
  int m_iHighlighted = -1;
  int m_iPressed = -1;
  BOOL m_bLocked = FALSE;
  BOOL m_bTracking = FALSE;   // mouse-leave tracking on
  UINT m_uiResID = 0;
  HWND m_hwndToolTip = nullptr;
  CRect m_rectBorders = CRect(1, 1, 1, 1);
  CMFCToolBarImages m_ImagesLocked;   // a locked bar's own images
  DECLARE_MESSAGE_MAP()
};
