// The main frame's bar classes: a tool bar that cannot be closed and keeps no state, a menu bar that
// keeps no state, a status bar whose panes answer right clicks, and two small classes used by dialogs
// (an edit field that reports Enter, the translated Windows dialog).
#pragma once

#include "app/views/drop/ole_drop_target_ex.h"
#include "platform/afx/afxwin.h"

// The tool bar: never closed (a floating tool bar has no close button), its layout never stored.
class CMFCToolBarNoClose : public CMFCToolBar {
  DECLARE_DYNAMIC(CMFCToolBarNoClose)
 public:
  CMFCToolBarNoClose();
  ~CMFCToolBarNoClose() override;
  BOOL CanBeClosed() const override { return FALSE; }
  BOOL LoadState(LPCWSTR, int, UINT) override { return FALSE; }
  BOOL SaveState(LPCWSTR, int, UINT) override { return TRUE; }
  // The background brush again from the current look's colour.
  void RecreateBrush();
  HBRUSH Brush() const { return m_hBrush; }

 private:
  HBRUSH m_hBrush = nullptr;
};

// The menu bar: its state is never stored.
class CMFCMenuBarNoState : public CMFCMenuBar {
  DECLARE_DYNAMIC(CMFCMenuBarNoState)
 public:
  BOOL LoadState(LPCWSTR, int, UINT) override { return FALSE; }
  BOOL SaveState(LPCWSTR, int, UINT) override { return TRUE; }
};

// The status bar: no pane is greyed for lack of an update handler; a right click on a pane posts
// WM_SCOPE_STATUSCLICK to the owner (Ctrl+Shift+Alt+Space opens the service dialog instead); a pane
// with a progress bar shows its text over the bar.
class CMFCStatusBarMoreClick : public CMFCStatusBar {
  DECLARE_DYNAMIC(CMFCStatusBarMoreClick)
 public:
  ~CMFCStatusBarMoreClick() override;
  void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) override;
  // The first pane's icon (null removes it).
  void SetMainIcon(HICON icon);
  COleDropTargetEx m_dropTarget;

 protected:
  void OnDrawPane(CDC* dc, CMFCStatusBarPaneInfo* pane) override;
  void OnRButtonUp(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()
};

// An edit field of a dialog that acts on Enter: sends its parent m_nReturnMessage (0, 0).
class CMFCEditWithReturn : public CEdit {
 public:
  UINT m_nReturnMessage = 0;

 protected:
  UINT OnGetDlgCode();
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  DECLARE_MESSAGE_MAP()
};

// The framework's Windows dialog with the program's translated texts.
class CMFCWindowsManagerDialogEx : public CMFCWindowsManagerDialog {
 public:
  using CMFCWindowsManagerDialog::CMFCWindowsManagerDialog;
  BOOL OnInitDialog() override;
};

// The tabbed container of the main frame's panes: CTabbedPaneEx (app_commands.h).
