// The application object, its profile and the recent file list.
#pragma once

#include "platform/afx/afxwnd.h"

// ---- the application ----

// The most recently used files, newest first, kept in the profile as <section>\<entry format>%d (1-based).
class CRecentFileList {
 public:
  CRecentFileList(UINT start_id, LPCWSTR section, LPCWSTR entry_format, int size, int max_display_length = 30);
  virtual ~CRecentFileList() = default;
  int GetSize() const { return m_nSize; }
  const CString& operator[](int i) const { return m_arrNames[i]; }
  CString& operator[](int i) { return m_arrNames[i]; }
  virtual void Add(LPCWSTR path);   // to the front; an equal name (case ignored) moves up
  virtual void Remove(int index);
  virtual void UpdateMenu(CCmdUI* ui);   // fills the menu from the item with id start_id
  virtual void ReadList();
  virtual void WriteList();
  // The name as shown in a menu: the file name alone when the folder is the current one, else
  // shortened in the middle to max_display_length characters.
  virtual BOOL GetDisplayName(CString& out, int index, LPCWSTR cur_dir, int cur_dir_length,
                              BOOL at_least_name = TRUE) const;

  int m_nSize;
  CStringArray m_arrNames;
  CString m_strSectionName, m_strEntryFormat;
  UINT m_nStart;
  int m_nMaxDisplayLength;
  CString m_strOriginal;   // the menu text of the first item before any file was listed
};

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  explicit CWinApp(LPCWSTR app_name = nullptr);
  ~CWinApp() override;

  HINSTANCE m_hInstance = nullptr;
  LPWSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;
  LPCWSTR m_pszAppName = nullptr;       // owned
  LPCWSTR m_pszRegistryKey = nullptr;   // owned: the company part of the profile key
  LPCWSTR m_pszProfileName = nullptr;   // owned: the application part (or the INI file without a key)
  LPCWSTR m_pszExeName = nullptr;       // owned
  CWnd* m_pMainWnd = nullptr;
  CWnd* m_pActiveWnd = nullptr;

  virtual BOOL InitApplication() { return TRUE; }
  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance();
  virtual int Run();
  virtual BOOL OnIdle(LONG count);
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL PumpMessage();
  virtual BOOL IsIdleMessage(MSG* msg);
  virtual CWnd* GetMainWnd() { return m_pMainWnd; }
  virtual int DoMessageBox(LPCWSTR prompt, UINT type, UINT help_id);
  // The printer a print job starts with: fills pd's DEVMODE and DEVNAMES with blocks the job owns
  // (the system's default printer here); false without a printer.
  virtual BOOL GetPrinterDeviceDefaults(PRINTDLGW* pd);
  // For an override: copies of a chosen printer's blocks into pd; false without dev_names.
  static BOOL CopyPrinterDeviceDefaults(HGLOBAL dev_mode, HGLOBAL dev_names, PRINTDLGW* pd);

  // the profile: HKEY_CURRENT_USER\Software\<registry key>\<profile name>\<section>, or an INI file
  void SetRegistryKey(LPCWSTR company);
  void SetRegistryKey(UINT company_string_id);
  HKEY GetAppRegistryKey();              // caller closes
  HKEY GetSectionKey(LPCWSTR section);   // caller closes
  virtual UINT GetProfileInt(LPCWSTR section, LPCWSTR entry, int default_value);
  virtual BOOL WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value);
  virtual CString GetProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR default_value = nullptr);
  // A null entry removes the section; a null value removes the entry.
  virtual BOOL WriteProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR value);
  // *data is allocated with new[]; the caller deletes it.
  virtual BOOL GetProfileBinary(LPCWSTR section, LPCWSTR entry, LPBYTE* data, UINT* bytes);
  virtual BOOL WriteProfileBinary(LPCWSTR section, LPCWSTR entry, LPBYTE data, UINT bytes);
  LONG DelRegTree(HKEY parent, const CString& key_name);

  HCURSOR LoadCursor(UINT id) const { return ::LoadCursorW(m_hInstance, MAKEINTRESOURCEW(id)); }
  HCURSOR LoadStandardCursor(LPCWSTR id) const { return ::LoadCursorW(nullptr, id); }
  HICON LoadIcon(UINT id) const { return ::LoadIconW(m_hInstance, MAKEINTRESOURCEW(id)); }
  HICON LoadStandardIcon(LPCWSTR id) const { return ::LoadIconW(nullptr, id); }
  void ParseCommandLine(class CCommandLineInfo&) {}
  virtual void OnAppExit();
  // Creates the recent file list (section "Recent File List", entries "File%d") and reads it.
  void LoadStdProfileSettings(UINT max_mru = 4);
  virtual void AddToRecentFileList(LPCWSTR path);
  CRecentFileList* m_pRecentFileList = nullptr;

 protected:
  void OnUpdateRecentFileMenu(CCmdUI* ui);

 public:
 protected:
  LONG m_nIdleCount = 0;
  POINT m_ptLastMouse = {-1, -1};
  UINT m_nLastMouseMsg = 0;
  DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE h);
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT help_id = 0);
int AfxMessageBox(UINT text_id, UINT type = MB_OK, UINT help_id = 0);
// Releases the temporary wrappers FromHandle handed out; the application calls it when idle.
void AfxDeleteTempObjects();
// Runs the application object: InitInstance, then the message loop, then ExitInstance.
int AfxWinMain(HINSTANCE instance, HINSTANCE, LPWSTR cmd_line, int cmd_show);
void AfxPostQuitMessage(int code);

// ---- small helpers ----

class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore();
};

CString AfxGetAppTitle();
