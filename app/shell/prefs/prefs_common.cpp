// Shared helpers of the preference pages and dialogs (see prefs_common.h).
#include "app/shell/prefs/prefs_common.h"

#include <commctrl.h>

#include "app/shell/prefs/prefs_host.h"

namespace zv::prefs {
namespace {
// Borrowed, not owned: nothing here deletes the host, so it must outlive every use of these
// helpers.
PrefsHost* g_host = nullptr;
}   // namespace

void SetPrefsHost(PrefsHost* host) {
  g_host = host;
}

PrefsHost& Host() {
  // There is no null test, so SetPrefsHost must have run before Text, TranslateDialog or Astronomy
  // is called.
  return *g_host;
}

CString Text(const char* key, const WCHAR* built_in) {
  // Only null brings the built-in text; an empty translation is kept as it is.
  const WCHAR* text = Host().Text(key);
  return CString(text != nullptr ? text : built_in);
}

void TranslateDialog(HWND dialog, const WCHAR* key) {
  if (dialog != nullptr) Host().TranslateDialog(dialog, key);
}

void Message(HWND owner, const CString& text, UINT icon) {
  CWinApp* app = AfxGetApp();
  // An empty caption rather than null, because MessageBoxW titles a null caption "Error".
  const WCHAR* caption = app != nullptr && app->m_pszAppName != nullptr ? app->m_pszAppName : L"";
  ::MessageBoxW(owner, text, caption, MB_OK | icon);
}

void FillCombo(HWND dialog, int id, std::initializer_list<KeyText> items, int selection) {
  HWND combo = ::GetDlgItem(dialog, id);
  // A dialog template without this combo is simply skipped.
  if (combo == nullptr) return;
  ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const KeyText& item : items) {
    const CString text = Text(item.key, item.english);
    ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(text)));
  }
  ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

int ComboSelection(HWND dialog, int id) {
  // Gives -1 when nothing is selected, so callers must clamp or test it.
  return static_cast<int>(::SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
}

void SetPageTitle(CPropertyPage*, PROPSHEETPAGEW& psp, CString& storage, const CString& title) {
  storage = title;
  // The page structure points into storage, which must live as long as the page and not be changed
  // on its own afterwards.
  psp.pszTitle = storage;
  psp.dwFlags |= PSP_USETITLE;
}

int ReadInt(const WCHAR* section, const WCHAR* key, int def) {
  CWinApp* app = AfxGetApp();
  return app != nullptr ? static_cast<int>(app->GetProfileInt(section, key, def)) : def;
}

CString ReadString(const WCHAR* section, const WCHAR* key, const WCHAR* def) {
  CWinApp* app = AfxGetApp();
  return app != nullptr ? app->GetProfileString(section, key, def) : CString(def);
}

void WriteInt(const WCHAR* section, const WCHAR* key, int value) {
  // Without an application object the value is dropped.
  if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(section, key, value);
}

void WriteString(const WCHAR* section, const WCHAR* key, const WCHAR* value) {
  if (CWinApp* app = AfxGetApp()) app->WriteProfileString(section, key, value);
}

namespace {
BOOL CALLBACK SendToChild(HWND child, LPARAM message) {
  ::SendMessageW(child, static_cast<UINT>(message), 0, 0);
  // TRUE keeps the enumeration going to the next window.
  return TRUE;
}
}   // namespace

void SendToDescendants(UINT message) {
  // The message number travels as the callback's parameter. EnumChildWindows also reaches nested
  // children, but not the main window itself.
  if (HWND main = MainWindow()) ::EnumChildWindows(main, SendToChild, message);
}

HWND MainWindow() {
  CWnd* main = AfxGetMainWnd();
  return main != nullptr ? main->m_hWnd : nullptr;
}

bool Astronomy() {
  return zv::prefs::Host().Product().astro_mode;
}

}   // namespace zv::prefs
