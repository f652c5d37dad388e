// The application object: start-up, the message loop with idle time, and the registry profile.
#include <cstring>
#include <vector>

#include "platform/afx/afxwin.h"

void AfxDeleteTempWnds();
void AfxDeleteTempGdiObjects();

namespace {

// Set by the CWinApp constructor, so the application object must exist before AfxWinMain runs,
// typically as a global. The functions below cope with null.
CWinApp* g_app = nullptr;
HINSTANCE g_resource = nullptr;

// Copies the terminator too: "abc" takes 4 characters, 8 bytes. Null stays null, and the result
// belongs to the caller until Release frees it.
LPWSTR Duplicate(LPCWSTR s) {
  if (!s) return nullptr;
  int n = lstrlenW(s);
  auto* p = new WCHAR[n + 1];
  memcpy(p, s, (n + 1) * sizeof(WCHAR));
  return p;
}

// Takes the pointer by reference to null it, which makes a second call harmless. The string must
// come from Duplicate: a literal stored in one of the name fields would end up in delete[] here.
void Release(LPCWSTR& s) {
  delete[] const_cast<LPWSTR>(s);
  s = nullptr;
}

}   // namespace

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCWSTR app_name) {
  g_app = this;
  m_hInstance = GetModuleHandleW(nullptr);
  m_pszAppName = Duplicate(app_name);
}

CWinApp::~CWinApp() {
  // A second application object would have replaced the pointer, and this test keeps the older one
  // from clearing it.
  if (g_app == this) g_app = nullptr;
  Release(m_pszAppName);
  Release(m_pszRegistryKey);
  Release(m_pszProfileName);
  Release(m_pszExeName);
  // Frees the list without saving it. Saving happens earlier, in ExitInstance.
  delete m_pRecentFileList;
}

CWinApp* AfxGetApp() {
  return g_app;
}
CWnd* AfxGetMainWnd() {
  return g_app ? g_app->GetMainWnd() : nullptr;
}
HINSTANCE AfxGetInstanceHandle() {
  return g_app && g_app->m_hInstance ? g_app->m_hInstance : GetModuleHandleW(nullptr);
}
HINSTANCE AfxGetResourceHandle() {
  return g_resource ? g_resource : AfxGetInstanceHandle();
}
void AfxSetResourceHandle(HINSTANCE h) {
  g_resource = h;
}
void AfxPostQuitMessage(int code) {
  ::PostQuitMessage(code);
}

void AfxDeleteTempObjects() {
  AfxDeleteTempWnds();
  AfxDeleteTempGdiObjects();
}

// Tries the application name, then the title string resource, then the program's file name:
// C:\Tools\Pad.exe gives Pad. A name without a backslash is kept whole, because ReverseFind
// returns -1 and Mid starts at 0; one whose only dot comes first keeps that dot.
CString AfxGetAppTitle() {
  if (g_app && g_app->m_pszAppName) return g_app->m_pszAppName;
  CString title;
  if (title.LoadString(AFX_IDS_APP_TITLE)) return title;
  WCHAR path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  title = CString(path, static_cast<int>(n));
  title = title.Mid(title.ReverseFind('\\') + 1);
  int dot = title.ReverseFind('.');
  return dot > 0 ? title.Left(dot) : title;
}

int CWinApp::DoMessageBox(LPCWSTR prompt, UINT type, UINT) {
  HWND owner = nullptr;
  if (CWnd* main = GetMainWnd(); main && main->m_hWnd && ::IsWindowEnabled(main->m_hWnd)) owner = main->m_hWnd;
  // The active window wins over the main window, so a box raised from a dialog belongs to that
  // dialog. Disabled windows are passed over, and with no candidate the box has no owner.
  if (HWND active = ::GetActiveWindow(); active && ::IsWindowEnabled(active)) owner = active;
  // An icon is chosen when the caller named none: exclamation for OK and OK/Cancel, question for
  // the Yes/No forms, none for other button sets.
  if (!(type & MB_ICONMASK)) {
    switch (type & MB_TYPEMASK) {
      case MB_OK:
      case MB_OKCANCEL: type |= MB_ICONEXCLAMATION; break;
      case MB_YESNO:
      case MB_YESNOCANCEL: type |= MB_ICONQUESTION; break;
      default: break;
    }
  }
  return ::MessageBoxW(owner, prompt, AfxGetAppTitle(), type);
}

int AfxMessageBox(LPCWSTR text, UINT type, UINT help_id) {
  if (g_app) return g_app->DoMessageBox(text, type, help_id);
  return ::MessageBoxW(::GetActiveWindow(), text, AfxGetAppTitle(), type);
}

int AfxMessageBox(UINT text_id, UINT type, UINT help_id) {
  CString text;
  text.LoadString(text_id);
  return AfxMessageBox(text, type, help_id ? help_id : text_id);
}

// Returning 0 lets Run report the code from the quit message. An override should call this
// version, or the recent file list is not written.
int CWinApp::ExitInstance() {
  if (m_pRecentFileList) m_pRecentFileList->WriteList();
  return 0;
}

BOOL CWinApp::IsIdleMessage(MSG* msg) {
  // Repeated mouse moves, paints and the caret's timer do not end an idle period.
  if (msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) {
    // Windows can send mouse moves although the pointer stands still. The first WM_MOUSEMOVE at 5,
    // 5 is remembered and returns TRUE; an identical one after it returns FALSE and starts no new
    // idle round.
    if (m_nLastMouseMsg == msg->message && m_ptLastMouse.x == msg->pt.x && m_ptLastMouse.y == msg->pt.y) return FALSE;
    m_ptLastMouse = msg->pt;
    m_nLastMouseMsg = msg->message;
    return TRUE;
  }
  return msg->message != WM_PAINT && msg->message != 0x0118;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) {
  HWND stop = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  return CWnd::WalkPreTranslateTree(stop, msg);
}

// m_nIdleCount has two roles here: with a FALSE return it holds the exit code, and with TRUE a
// value of -1 asks Run for a new idle round. Run resets it to 0 before each call.
BOOL CWinApp::PumpMessage() {
  MSG msg;
  if (!::GetMessageW(&msg, nullptr, 0, 0)) {
    m_nIdleCount = static_cast<LONG>(msg.wParam);   // keep the exit code for Run
    return FALSE;
  }
  if (!PreTranslateMessage(&msg)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  if (IsIdleMessage(&msg)) m_nIdleCount = -1;
  return TRUE;
}

namespace {
// Handles are gathered first and messaged after the enumeration, because update handlers may
// create or destroy windows.
struct OwnedWindows {
  HWND owner;
  std::vector<HWND> windows;
};
BOOL CALLBACK CollectOwned(HWND hwnd, LPARAM lp) {
  auto* o = reinterpret_cast<OwnedWindows*>(lp);
  if (::GetWindow(hwnd, GW_OWNER) == o->owner && ::IsWindowVisible(hwnd)) o->windows.push_back(hwnd);
  return TRUE;
}
}   // namespace

// Does its work in two steps: count 0 sends the command updates and returns TRUE, count 1 deletes
// the temporary wrappers and returns FALSE. Nonzero asks for another call, so an override with
// more to do must return TRUE until it is finished.
BOOL CWinApp::OnIdle(LONG count) {
  if (count <= 0) {
    // Update handlers run on the main frame and everything in it (bars, panes, views).
    if (CWnd* main = m_pMainWnd; main && main->m_hWnd && ::IsWindowVisible(main->m_hWnd)) {
      main->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
      main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
      // Floating pane frames are top-level windows the main window owns: their bars update too.
      OwnedWindows owned{main->m_hWnd, {}};
      ::EnumThreadWindows(::GetCurrentThreadId(), CollectOwned, reinterpret_cast<LPARAM>(&owned));
      for (HWND hwnd : owned.windows) {
        CWnd* w = CWnd::FromHandlePermanent(hwnd);
        if (!w) continue;
        w->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
        w->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
      }
    }
  } else if (count == 1) {
    // Pointers to temporary wrappers end here, so code must not keep a FromHandle result across a
    // return to the message loop.
    AfxDeleteTempObjects();
  }
  return count < 1;
}

// Alternates between idle work and messages. With an empty queue OnIdle(0) returns TRUE and
// OnIdle(1) FALSE, after which PumpMessage blocks until something arrives. The inner loop drains
// the queue before idling resumes, and a message that counts as activity restarts the idle count
// at 0.
int CWinApp::Run() {
  bool idle = true;
  LONG idle_count = 0;
  MSG peek;
  for (;;) {
    while (idle && !::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE))
      if (!OnIdle(idle_count++)) idle = false;
    do {
      m_nIdleCount = 0;
      if (!PumpMessage()) {
        int code = static_cast<int>(m_nIdleCount);
        int exit_code = ExitInstance();
        // A nonzero ExitInstance result takes precedence: 3 from there and 0 from the quit message
        // gives 3.
        return exit_code ? exit_code : code;
      }
      if (m_nIdleCount < 0) idle = true, idle_count = 0;
    } while (::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE));
  }
}

// Sending WM_CLOSE rather than posting a quit message gives the main window its usual chance to
// ask or refuse.
void CWinApp::OnAppExit() {
  if (m_pMainWnd && m_pMainWnd->m_hWnd) m_pMainWnd->SendMessage(WM_CLOSE);
}

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPWSTR cmd_line, int cmd_show) {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  app->m_hInstance = instance;
  app->m_lpCmdLine = cmd_line;
  app->m_nCmdShow = cmd_show;
  // Both names are filled in before InitInstance, so SetRegistryKey can use them there. They are
  // copies because the destructor frees them.
  if (!app->m_pszAppName) {
    CString title = AfxGetAppTitle();
    app->m_pszAppName = Duplicate(title);
  }
  if (!app->m_pszExeName) {
    WCHAR path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    CString exe(path, static_cast<int>(n));
    exe = exe.Mid(exe.ReverseFind('\\') + 1);
    if (int dot = exe.ReverseFind('.'); dot > 0) exe = exe.Left(dot);
    app->m_pszExeName = Duplicate(exe);
  }
  int code;
  // InitInstance is skipped when InitApplication fails. Either failure bypasses Run but still
  // destroys an existing main window and calls ExitInstance, whose result becomes the exit code.
  if (!app->InitApplication() || !app->InitInstance()) {
    if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
    code = app->ExitInstance();
  } else {
    code = app->Run();
  }
  AfxDeleteTempObjects();
  return code;
}

// ---- profile ----

void CWinApp::SetRegistryKey(LPCWSTR company) {
  Release(m_pszRegistryKey);
  // This field is the switch between the two stores: once it is set, the profile functions use the
  // registry and no longer look in the INI file. Call it before the first setting is read.
  m_pszRegistryKey = Duplicate(company);
  Release(m_pszProfileName);
  CString app = m_pszAppName ? CString(m_pszAppName) : AfxGetAppTitle();
  m_pszProfileName = Duplicate(app);
}

void CWinApp::SetRegistryKey(UINT company_string_id) {
  CString company;
  company.LoadString(company_string_id);
  SetRegistryKey(company);
}

// Opens or creates Software\company\application under the current user. The caller closes the key;
// null means that a name is missing or the registry refused.
HKEY CWinApp::GetAppRegistryKey() {
  if (!m_pszRegistryKey || !m_pszProfileName) return nullptr;
  CString path;
  path.Format(L"Software\\%s\\%s", m_pszRegistryKey, m_pszProfileName);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

// Creates a missing section even for a read, so asking for an unknown one leaves an empty key
// behind. Closing the parent does not affect the handle returned.
HKEY CWinApp::GetSectionKey(LPCWSTR section) {
  HKEY app = GetAppRegistryKey();
  if (!app) return nullptr;
  HKEY key = nullptr;
  LONG rc =
      RegCreateKeyExW(app, section, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
  RegCloseKey(app);
  return rc == ERROR_SUCCESS ? key : nullptr;
}

namespace {

CString IniPath(LPCWSTR profile) {
  CString name = profile ? CString(profile) : AfxGetAppTitle();
  // A name with a dot or backslash is used as it is, while "Pad" becomes "Pad.INI". Windows looks
  // for a name without a path in its own directory.
  if (name.Find('\\') >= 0 || name.Find('.') >= 0) return name;
  return name + L".INI";
}

}   // namespace

// The default passes through an unsigned result: -1 returns as 4294967295 and gives -1 again when
// cast to int.
UINT CWinApp::GetProfileInt(LPCWSTR section, LPCWSTR entry, int default_value) {
  if (m_pszRegistryKey) {
    HKEY key = GetSectionKey(section);
    if (!key) return default_value;
    DWORD value = 0, type = 0, size = sizeof value;
    LONG rc = RegQueryValueExW(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    // Only a 4-byte REG_DWORD counts; anything else stored under the name reads as the default.
    return rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? value : default_value;
  }
  return GetPrivateProfileIntW(section, entry, default_value, IniPath(m_pszProfileName));
}

BOOL CWinApp::WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value) {
  if (m_pszRegistryKey) {
    HKEY key = GetSectionKey(section);
    if (!key) return FALSE;
    DWORD v = static_cast<DWORD>(value);
    LONG rc = RegSetValueExW(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
  }
  CString text;
  text.Format(L"%d", value);
  return WritePrivateProfileStringW(section, entry, text, IniPath(m_pszProfileName));
}

CString CWinApp::GetProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR default_value) {
  CString fallback = default_value ? default_value : L"";
  if (m_pszRegistryKey) {
    HKEY key = GetSectionKey(section);
    if (!key) return fallback;
    DWORD type = 0, size = 0;
    CString value;
    LONG rc = RegQueryValueExW(key, entry, nullptr, &type, nullptr, &size);
    if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
      // The registry counts bytes. "abc" stored without a terminator is 6 bytes, so chars is 3,
      // the buffer holds 4, and buf[3] receives the terminator. If the value grows between the two
      // queries, the second one fails and the fallback is returned.
      int chars = static_cast<int>(size / sizeof(WCHAR));
      LPWSTR buf = value.GetBuffer(chars + 1);
      rc = RegQueryValueExW(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size);
      // The stored data need not end with a terminator: cut it at the size read.
      int got = rc == ERROR_SUCCESS ? static_cast<int>(size / sizeof(WCHAR)) : 0;
      if (got > chars) got = chars;
      buf[got] = 0;
      value.ReleaseBuffer();
    }
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) ? value : fallback;
  }
  CString value;
  for (int size = 256;; size *= 2) {
    DWORD got =
        GetPrivateProfileStringW(section, entry, fallback, value.GetBuffer(size), size, IniPath(m_pszProfileName));
    value.ReleaseBuffer(static_cast<int>(got));
    // A truncated read returns size - 1, or size - 2 when section or entry is null. A
    // 300-character value first gives 255, which is not below 254, so the size doubles to 512 and
    // the next read fits. The upper limit ends the loop for huge values.
    if (static_cast<int>(got) < size - 2 || size > (1 << 20)) return value;
  }
}

BOOL CWinApp::WriteProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR value) {
  if (m_pszRegistryKey) {
    // Null arguments delete, as in the INI functions: no entry removes the whole section, no value
    // removes the entry. Something already absent counts as success.
    if (!entry) {
      HKEY app = GetAppRegistryKey();
      if (!app) return FALSE;
      LONG rc = DelRegTree(app, section);
      RegCloseKey(app);
      return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
    }
    HKEY key = GetSectionKey(section);
    if (!key) return FALSE;
    LONG rc;
    if (!value) {
      rc = RegDeleteValueW(key, entry);
      if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
    } else {
      rc = RegSetValueExW(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                          (lstrlenW(value) + 1) * sizeof(WCHAR));
    }
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
  }
  return WritePrivateProfileStringW(section, entry, value, IniPath(m_pszProfileName));
}

BOOL CWinApp::GetProfileBinary(LPCWSTR section, LPCWSTR entry, LPBYTE* data, UINT* bytes) {
  *data = nullptr;
  *bytes = 0;
  if (m_pszRegistryKey) {
    HKEY key = GetSectionKey(section);
    if (!key) return FALSE;
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExW(key, entry, nullptr, &type, nullptr, &size);
    if (rc == ERROR_SUCCESS && type == REG_BINARY) {
      // At least one byte is allocated, so an empty registry value still yields a non-null
      // pointer, TRUE and a size of 0. The caller frees the block with delete[].
      auto* buf = new BYTE[size ? size : 1];
      rc = RegQueryValueExW(key, entry, nullptr, &type, buf, &size);
      if (rc == ERROR_SUCCESS) {
        *data = buf;
        *bytes = size;
      } else {
        delete[] buf;
      }
    }
    RegCloseKey(key);
    return *data != nullptr;
  }
  // In an INI file binary values are stored as letters: each byte as two nibbles 'A'+n, low first.
  CString text = GetProfileString(section, entry, nullptr);
  if (text.IsEmpty() || text.GetLength() % 2) return FALSE;
  UINT n = text.GetLength() / 2;
  auto* buf = new BYTE[n];
  for (UINT i = 0; i < n; ++i) {
    // "MD" gives lo 12 and hi 3, so the byte is 0x3C. A letter outside A to P rejects the whole
    // value.
    int lo = text[2 * i] - 'A', hi = text[2 * i + 1] - 'A';
    if (lo < 0 || lo > 15 || hi < 0 || hi > 15) {
      delete[] buf;
      return FALSE;
    }
    buf[i] = static_cast<BYTE>(hi << 4 | lo);
  }
  *data = buf;
  *bytes = n;
  return TRUE;
}

BOOL CWinApp::WriteProfileBinary(LPCWSTR section, LPCWSTR entry, LPBYTE data, UINT bytes) {
  if (m_pszRegistryKey) {
    HKEY key = GetSectionKey(section);
    if (!key) return FALSE;
    LONG rc = RegSetValueExW(key, entry, 0, REG_BINARY, data, bytes);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
  }
  CString text;
  LPWSTR p = text.GetBufferSetLength(static_cast<int>(bytes * 2));
  for (UINT i = 0; i < bytes; ++i) {
    p[2 * i] = static_cast<WCHAR>('A' + (data[i] & 15));
    p[2 * i + 1] = static_cast<WCHAR>('A' + (data[i] >> 4));
  }
  return WriteProfileString(section, entry, text);
}

// RegDeleteKeyW refuses a key that has subkeys, so the children go first, by recursion.
LONG CWinApp::DelRegTree(HKEY parent, const CString& key_name) {
  HKEY key;
  LONG rc = RegOpenKeyExW(parent, key_name, 0, KEY_READ | KEY_WRITE, &key);
  if (rc != ERROR_SUCCESS) return rc;
  WCHAR name[256];
  for (;;) {
    // Reset on each pass, because the call overwrites it with the length of the name found.
    DWORD n = 256;
    // Index 0 is right each time, since the deleted subkey drops out and the next moves up. A
    // failed deletion must leave the loop, or the same name would come back forever.
    if (RegEnumKeyExW(key, 0, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if ((rc = DelRegTree(key, name)) != ERROR_SUCCESS) break;
  }
  RegCloseKey(key);
  return RegDeleteKeyW(parent, key_name);
}

// ---- CWaitCursor ----

CWaitCursor::CWaitCursor() {
  if (g_app)
    g_app->BeginWaitCursor();
  else
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}
// Without an application object the arrow is set, whatever cursor was showing before.
CWaitCursor::~CWaitCursor() {
  if (g_app)
    g_app->EndWaitCursor();
  else
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
}
void CWaitCursor::Restore() {
  ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}
