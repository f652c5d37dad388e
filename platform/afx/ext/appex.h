// The application object of the extended layer: the workspace (the layout of its frames' panes and
// bars in the registry) and the managers of context menus, keyboard, tool tips, mouse and shell.
#pragma once

#include <vector>

#include "platform/afx/afxcmn.h"
#include "platform/afx/afxdialog.h"

class CFrameWndEx;
class CMDIFrameWndEx;
class CDockingManager;

// Context menus by name: each a popup of a menu resource, shown at a point with its commands sent
// to a window.
class CContextMenuManager : public CObject {
 public:
  CContextMenuManager() = default;
  ~CContextMenuManager() override;
  CContextMenuManager(const CContextMenuManager&) = delete;
  CContextMenuManager& operator=(const CContextMenuManager&) = delete;
  // The first popup of menu resource res_id under name (the name's text as given).
  BOOL AddMenu(LPCWSTR name, UINT res_id);
  BOOL AddMenu(UINT name_id, UINT res_id);
  HMENU GetMenuById(UINT res_id) const;
  HMENU GetMenuByName(LPCWSTR name, UINT* res_id = nullptr) const;
  // Shows popup at (x, y) (screen); the chosen command is sent to wnd as WM_COMMAND unless
  // own_message, in which case it is returned and nothing is sent. The popup is not destroyed.
  virtual UINT ShowPopupMenu(HMENU popup, int x, int y, CWnd* wnd, BOOL own_message = FALSE, BOOL right_align = FALSE);
  UINT TrackPopupMenu(HMENU popup, int x, int y, CWnd* wnd, BOOL right_align = FALSE) {
    return ShowPopupMenu(popup, x, y, wnd, TRUE, right_align);
  }
  void SetDontCloseActiveMenu(BOOL dont_close = TRUE) { m_bDontCloseActiveMenu = dont_close; }

 private:
  struct Entry {
    CString name;
    UINT res_id;
    HMENU menu;   // the whole resource menu, owned
  };
  std::vector<Entry> m_menus;
  BOOL m_bDontCloseActiveMenu = FALSE;
};

// Keyboard shortcuts: the accelerator tables of the frames, kept as loaded (no customisation).
class CKeyboardManager : public CObject {
 public:
  BOOL LoadState(LPCWSTR profile_name = nullptr, CFrameWnd* default_frame = nullptr);
  BOOL SaveState(LPCWSTR profile_name = nullptr, CFrameWnd* default_frame = nullptr);
  void ResetAll() {}
  // The shortcut text of cmd in the frame's accelerators ("Ctrl+O"), false when it has none.
  static BOOL FindDefaultAccelerator(UINT cmd, CString& label, CFrameWnd* frame, BOOL is_default);
  static BOOL IsKeyPrintable(UINT key);
  static BOOL IsKeyHandled(WORD cmd, BYTE virt, CFrameWnd* frame, BOOL is_default);
};

// Tool-tip kinds
#define AFX_TOOLTIP_TYPE_DEFAULT 0x0001
#define AFX_TOOLTIP_TYPE_TOOLBAR 0x0002
#define AFX_TOOLTIP_TYPE_TAB 0x0004
#define AFX_TOOLTIP_TYPE_MINIFRAME 0x0008
#define AFX_TOOLTIP_TYPE_DOCKBAR 0x0010
#define AFX_TOOLTIP_TYPE_EDIT 0x0020
#define AFX_TOOLTIP_TYPE_BUTTON 0x0040
#define AFX_TOOLTIP_TYPE_TOOLBOX 0x0080
#define AFX_TOOLTIP_TYPE_PLANNER 0x0100
#define AFX_TOOLTIP_TYPE_RIBBON 0x0200
#define AFX_TOOLTIP_TYPE_CAPTIONBAR 0x0400
#define AFX_TOOLTIP_TYPE_ALL 0xFFFF

struct CMFCToolTipInfo {
  BOOL m_bBalloonTooltip = FALSE;
  BOOL m_bDrawIcon = TRUE;
  BOOL m_bDrawDescription = TRUE;
  int m_nMaxDescrWidth = 200;
  BOOL m_bRoundedCorners = FALSE;
  BOOL m_bBoldLabel = TRUE;
  COLORREF m_clrFill = CLR_DEFAULT, m_clrFillGradient = CLR_DEFAULT, m_clrText = CLR_DEFAULT, m_clrBorder = CLR_DEFAULT;
  BOOL m_bDrawSeparator = FALSE;
};

// Tool tips of every kind made in one place, with the parameters the program set for the kind.
class CTooltipManager : public CObject {
 public:
  void SetTooltipParams(UINT types, CRuntimeClass* rc = nullptr, CMFCToolTipInfo* params = nullptr);
  const CMFCToolTipInfo& GetParams(UINT type) const;
  // A tool tip control for wnd (created, owned by the caller through DeleteToolTip).
  static BOOL CreateToolTip(CToolTipCtrl*& tooltip, CWnd* wnd, UINT type);
  static void DeleteToolTip(CToolTipCtrl*& tooltip);
  static void SetTooltipText(TOOLINFOW* info, CToolTipCtrl* tooltip, UINT type, const CString& text,
                             LPCWSTR description = nullptr);

 private:
  CMFCToolTipInfo m_params[16];
};

class CMouseManager : public CObject {
 public:
  BOOL AddView(int id, LPCWSTR name, UINT icon_id = 0) {
    (void)id, (void)name, (void)icon_id;
    return TRUE;
  }
};

// The shell: choosing a folder.
class CShellManager : public CObject {
 public:
  // Shows the folder chooser; out gets the chosen folder. initial: the folder selected at first.
  // flags: BIF_ bits. False when the user cancels.
  BOOL BrowseForFolder(CString& out, CWnd* parent = nullptr, LPCWSTR initial = nullptr, LPCWSTR title = nullptr,
                       UINT flags = 0x0001 /* BIF_RETURNONLYFSDIRS */, LPINT image = nullptr);
};

class CWinAppEx : public CWinApp {
  DECLARE_DYNAMIC(CWinAppEx)
 public:
  explicit CWinAppEx(BOOL resource_smart_update = FALSE);
  ~CWinAppEx() override;

  // ---- the workspace: HKEY_CURRENT_USER\Software\<key>\<profile>\<registry base> ----

  // The branch the layout is kept under ("Workspace" unless set); returns the previous one.
  CString SetRegistryBase(LPCWSTR base = nullptr);
  CString GetRegistryBase() const { return m_strRegSection; }
  // "Software\<key>\<profile>\<base>\<postfix>" (without the trailing part when postfix is empty).
  CString GetRegSectionPath(LPCWSTR postfix = L"") const;
  // Whether a layout was saved under the workspace branch named section ("ControlBarVersion" is there).
  BOOL IsStateExists(LPCWSTR section);
  virtual BOOL LoadState(CMDIFrameWndEx* frame, LPCWSTR section = nullptr);
  virtual BOOL LoadState(CFrameWndEx* frame, LPCWSTR section = nullptr);
  virtual BOOL SaveState(CMDIFrameWndEx* frame, LPCWSTR section = nullptr);
  virtual BOOL SaveState(CFrameWndEx* frame, LPCWSTR section = nullptr);
  // Deletes the saved workspace (the default layout comes back on the next start).
  BOOL CleanState(LPCWSTR section = nullptr);
  // Hooks around loading and saving, for the program's own values.
  virtual void PreLoadState() {}
  virtual void LoadCustomState() {}
  virtual void PreSaveState() {}
  virtual void SaveCustomState() {}
  // Whether frames save their layout when they close.
  BOOL m_bSaveState = TRUE;

  // Values under the workspace branch.
  int GetSectionInt(LPCWSTR subsection, LPCWSTR entry, int default_value = 0);
  BOOL WriteSectionInt(LPCWSTR subsection, LPCWSTR entry, int value);
  CString GetSectionString(LPCWSTR subsection, LPCWSTR entry, LPCWSTR default_value = L"");
  BOOL WriteSectionString(LPCWSTR subsection, LPCWSTR entry, LPCWSTR value);
  int GetInt(LPCWSTR entry, int default_value = 0) { return GetSectionInt(L"", entry, default_value); }
  BOOL WriteInt(LPCWSTR entry, int value) { return WriteSectionInt(L"", entry, value); }

  // ---- managers ----
  BOOL InitMouseManager();
  BOOL InitContextMenuManager();
  BOOL InitKeyboardManager();
  BOOL InitTooltipManager();
  BOOL InitShellManager();
  CMouseManager* GetMouseManager() { return m_pMouseManager; }
  CContextMenuManager* GetContextMenuManager() { return m_pContextMenuManager; }
  CKeyboardManager* GetKeyboardManager() { return m_pKeyboardManager; }
  CTooltipManager* GetTooltipManager() { return m_pTooltipManager; }
  CShellManager* GetShellManager() { return m_pShellManager; }
  void EnableTaskbarInteraction(BOOL enable = TRUE) { m_bTaskbarInteraction = enable; }
  BOOL IsTaskbarInteractionEnabled() const { return m_bTaskbarInteraction; }

  int ExitInstance() override;

 protected:
  BOOL LoadFrameState(CDockingManager* manager, UINT frame_id, LPCWSTR section);
  BOOL SaveFrameState(CDockingManager* manager, UINT frame_id, LPCWSTR section);
  CString m_strRegSection = L"Workspace";
  CMouseManager* m_pMouseManager = nullptr;
  CContextMenuManager* m_pContextMenuManager = nullptr;
  CKeyboardManager* m_pKeyboardManager = nullptr;
  CTooltipManager* m_pTooltipManager = nullptr;
  CShellManager* m_pShellManager = nullptr;
  BOOL m_bTaskbarInteraction = TRUE;
};

// The application object as the extended application (null when it is not one).
CWinAppEx* AfxGetAppEx();
