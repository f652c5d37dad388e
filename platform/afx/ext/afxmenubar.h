// The menu bar: a tool bar of the frame's menu, one text button per top-level item, drawn through
// the visual manager. It takes the frame's Win32 menu off the window (also when the MDI client sets
// another one), opens the popups drawn by CMFCPopupMenu, moves between them with the arrow keys and
// the mouse, and answers F10, Alt and Alt+letter as a window menu does.
#pragma once

#include "platform/afx/ext/afxtoolbar.h"

class CMFCMenuBar : public CMFCToolBar {
  DECLARE_DYNAMIC(CMFCMenuBar)
 public:
  CMFCMenuBar();
  ~CMFCMenuBar() override;

  BOOL Create(CWnd* parent, DWORD style = AFX_DEFAULT_TOOLBAR_STYLE, UINT id = AFX_IDW_MENUBAR) override;
  BOOL CreateEx(CWnd* parent, DWORD ctrl_style = TBSTYLE_FLAT, DWORD style = AFX_DEFAULT_TOOLBAR_STYLE,
                CRect borders = CRect(1, 1, 1, 1), UINT id = AFX_IDW_MENUBAR) override;
  // Buttons for the top-level items of menu (not taken over; the frame or the MDI child owns it).
  virtual void CreateFromMenu(HMENU menu, BOOL default_menu = FALSE, BOOL force = FALSE);
  HMENU GetHMenu() const { return m_hMenu; }
  HMENU GetDefaultMenu() const { return m_hDefaultMenu; }
  // Opens the popup of top-level item index (keyboard: its first item selected).
  BOOL OpenMenu(int index, BOOL keyboard = FALSE);
  // The index of the item whose mnemonic is ch, or -1.
  int FindMnemonic(WCHAR ch) const;
  BOOL IsKeyboardMode() const { return m_bKeyboardMode; }
  void EnterKeyboardMode();
  void LeaveKeyboardMode();

  void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) override;
  BOOL CanBeClosed() const override { return FALSE; }
  BOOL LoadState(LPCWSTR profile = nullptr, int index = -1, UINT id = static_cast<UINT>(-1)) override;
  BOOL SaveState(LPCWSTR profile = nullptr, int index = -1, UINT id = static_cast<UINT>(-1)) override;

  // The maximised MDI child whose minimise, restore and close buttons the bar shows, or null.
  HWND GetMaximizedChild() const { return m_hwndMaxChild; }
  // The rectangle of one of those buttons (SC_MINIMIZE, SC_RESTORE, SC_CLOSE), client coordinates.
  CRect GetSystemButtonRect(UINT sc) const;

  // The layer's own use: the message filter of the open popup and the key hook.
  BOOL FilterMenuMessage(MSG* msg);
  static BOOL HookMessage(MSG* msg);

 protected:
  // Takes the frame's Win32 menu when it has one.
  void AdoptFrameMenu();
  void SetHot(int index);
  void DoPaint(CDC* dc) override;
  void AdjustLocations() override;
  // Follows the MDI frame's active child: its buttons show while it is maximised.
  void UpdateMaximizedChild();
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnKillFocus(CWnd* next);
  UINT OnGetDlgCode() { return DLGC_WANTALLKEYS; }
  void OnLButtonDown(UINT flags, CPoint point);
  LRESULT OnOpenMenuMsg(WPARAM index, LPARAM keyboard);

  HMENU m_hMenu = nullptr;
  HMENU m_hDefaultMenu = nullptr;
  BOOL m_bKeyboardMode = FALSE;
  HWND m_hwndFocusBefore = nullptr;
  int m_iOpen = -1;   // the item whose popup is open
  int m_iNext = -1;   // the item to open after the current popup closes
  BOOL m_bNextKeyboard = FALSE;
  HWND m_hwndMaxChild = nullptr;
  DECLARE_MESSAGE_MAP()
};
