// Popup menus of the extended layer: Win32 menus tracked on a copy whose items are drawn through the
// visual manager (background, image band, highlight, check marks, the command images of the
// tool bars). The owner receives WM_INITMENUPOPUP for the copy, so its update handlers enable and
// check the items as usual, and the chosen command as WM_COMMAND.
#pragma once

#include "platform/afx/ext/afxvisualmanager.h"

class CMFCPopupMenu : public CObject {
  DECLARE_DYNAMIC(CMFCPopupMenu)
 public:
  CMFCPopupMenu() = default;
  ~CMFCPopupMenu() override = default;

  // Shows menu at (x, y) in screen coordinates and runs it; the chosen command is posted to owner
  // (sent when own_message is set). Returns once the menu has closed: true when it was shown.
  virtual BOOL Create(CWnd* owner, int x, int y, HMENU menu, BOOL locked = FALSE, BOOL own_message = FALSE);
  // The command chosen in the last run, 0 when none.
  UINT GetResult() const { return m_nResult; }

  // Runs menu like TrackPopupMenuEx with TPM_RETURNCMD and returns the chosen command (0 for none),
  // without sending it. exclude: a screen rectangle the menu must not cover (its button).
  static UINT TrackMenu(HMENU menu, UINT flags, int x, int y, CWnd* owner, const RECT* exclude = nullptr);
  // The menu being tracked by this thread, or null.
  static HMENU GetActiveMenu();
  // How many menus of the tracked one are open (1: only the top one), and whether the item selected
  // last opens a sub-menu.
  static int GetOpenDepth();
  static BOOL IsPopupItemSelected();
  // A hook the menu bar uses to move between its menus while one is open (arrow keys, the mouse over
  // another item): called for every message the menu loop sees; true eats the message.
  typedef BOOL (*MessageFilter)(MSG* msg, void* context);
  static void SetMessageFilter(MessageFilter filter, void* context);

 protected:
  UINT m_nResult = 0;
};
