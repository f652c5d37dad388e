// The extended application: the workspace in the registry and the managers.
#include <shlobj.h>

#include <optional>

#include "platform/afx/afxwin.h"
#include "platform/afx/state/registry_value.h"

IMPLEMENT_DYNAMIC(CWinAppEx, CWinApp)

namespace {

// "ControlBarVersion" under a workspace branch says a layout was saved there.
constexpr WCHAR kVersionKey[] = L"ControlBarVersion";
// Written for every saved layout. Loading checks only that the version key exists and does not
// compare these numbers.
constexpr DWORD kMajor = 1, kMinor = 0;

}   // namespace

// Gives null when there is no application object or when it is not a CWinAppEx, so callers must
// test the result.
CWinAppEx* AfxGetAppEx() {
  return dynamic_cast<CWinAppEx*>(AfxGetApp());
}

CWinAppEx::CWinAppEx(BOOL) {}

// Covers managers still alive when ExitInstance did not run. After it has run the pointers are
// null and these deletes do nothing.
CWinAppEx::~CWinAppEx() {
  delete m_pMouseManager;
  delete m_pContextMenuManager;
  delete m_pKeyboardManager;
  delete m_pTooltipManager;
  delete m_pShellManager;
}

// Each pointer is cleared after its delete because the destructor deletes the same members again.
int CWinAppEx::ExitInstance() {
  delete m_pContextMenuManager, m_pContextMenuManager = nullptr;
  delete m_pKeyboardManager, m_pKeyboardManager = nullptr;
  delete m_pTooltipManager, m_pTooltipManager = nullptr;
  delete m_pShellManager, m_pShellManager = nullptr;
  delete m_pMouseManager, m_pMouseManager = nullptr;
  return CWinApp::ExitInstance();
}

// Returns the previous name so that a caller can switch sections for a while and then put the old
// one back. A null or empty base selects "Workspace".
CString CWinAppEx::SetRegistryBase(LPCWSTR base) {
  CString old = m_strRegSection;
  m_strRegSection = base && *base ? base : L"Workspace";
  return old;
}

// With registry key "Key", profile "App", section "Workspace" and postfix "Bars" the result is
// Software\Key\App\Workspace\Bars. The profile name wins over the application name. The path is
// relative to HKEY_CURRENT_USER.
CString CWinAppEx::GetRegSectionPath(LPCWSTR postfix) const {
  CString path;
  path.Format(L"Software\\%s\\%s\\%s", m_pszRegistryKey ? m_pszRegistryKey : L"",
              m_pszProfileName ? m_pszProfileName : (m_pszAppName ? m_pszAppName : L""), m_strRegSection.GetString());
  if (postfix && *postfix) path += CString(L"\\") + postfix;
  return path;
}

// A given section takes the place of the current one and is not appended to it. The answer rests
// on the version key alone, which SaveFrameState creates.
BOOL CWinAppEx::IsStateExists(LPCWSTR section) {
  CString path;
  path.Format(L"Software\\%s\\%s\\%s\\%s", m_pszRegistryKey ? m_pszRegistryKey : L"",
              m_pszProfileName ? m_pszProfileName : (m_pszAppName ? m_pszAppName : L""),
              section && *section ? section : m_strRegSection.GetString(), kVersionKey);
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  ::RegCloseKey(key);
  return TRUE;
}

// FALSE means no registry key, no manager, nothing saved, or a failure reported by the docking
// manager. The keyboard manager's result does not count.
BOOL CWinAppEx::LoadFrameState(CDockingManager* manager, UINT frame_id, LPCWSTR section) {
  if (!m_pszRegistryKey || !manager) return FALSE;
  CString old;
  // The switch must come first, since GetRegSectionPath and the PreLoadState and LoadCustomState
  // hooks work while m_strRegSection names the requested section.
  if (section && *section) old = SetRegistryBase(section);
  BOOL ok = FALSE;
  if (IsStateExists(m_strRegSection)) {
    PreLoadState();
    ok = manager->LoadState(GetRegSectionPath(), frame_id);
    if (m_pKeyboardManager) m_pKeyboardManager->LoadState(GetRegSectionPath(), manager->GetDockSiteFrameWnd());
    LoadCustomState();
  }
  // Reached whether or not a state was found, so a temporary section does not outlast the call.
  if (section && *section) SetRegistryBase(old);
  return ok;
}

// Mirrors LoadFrameState with the same section switch and the same order: docking layout,
// keyboard, then custom state. The result is again that of the docking manager.
BOOL CWinAppEx::SaveFrameState(CDockingManager* manager, UINT frame_id, LPCWSTR section) {
  if (!m_pszRegistryKey || !manager) return FALSE;
  CString old;
  if (section && *section) old = SetRegistryBase(section);
  PreSaveState();
  HKEY key = nullptr;
  BOOL ok = FALSE;
  // The key made here is the one IsStateExists looks for. If it cannot be created, nothing further
  // is written, because a layout without it would not be loaded.
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, GetRegSectionPath(kVersionKey), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
    ::RegSetValueExW(key, L"Major", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kMajor), sizeof kMajor);
    ::RegSetValueExW(key, L"Minor", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kMinor), sizeof kMinor);
    ::RegCloseKey(key);
    ok = manager->SaveState(GetRegSectionPath(), frame_id);
    if (m_pKeyboardManager) m_pKeyboardManager->SaveState(GetRegSectionPath(), manager->GetDockSiteFrameWnd());
    SaveCustomState();
  }
  if (section && *section) SetRegistryBase(old);
  return ok;
}

// The four overloads differ only in the frame class. A null frame gives FALSE, and the frame's
// resource id tells the docking manager whose layout is meant.
BOOL CWinAppEx::LoadState(CMDIFrameWndEx* frame, LPCWSTR section) {
  return frame && LoadFrameState(frame->GetDockingManager(), frame->m_Impl.m_nIDResource, section);
}
BOOL CWinAppEx::LoadState(CFrameWndEx* frame, LPCWSTR section) {
  return frame && LoadFrameState(frame->GetDockingManager(), frame->m_Impl.m_nIDResource, section);
}
BOOL CWinAppEx::SaveState(CMDIFrameWndEx* frame, LPCWSTR section) {
  return frame && SaveFrameState(frame->GetDockingManager(), frame->m_Impl.m_nIDResource, section);
}
BOOL CWinAppEx::SaveState(CFrameWndEx* frame, LPCWSTR section) {
  return frame && SaveFrameState(frame->GetDockingManager(), frame->m_Impl.m_nIDResource, section);
}

// Removes the whole section with its subkeys, including the version key, so a later LoadState
// finds nothing.
BOOL CWinAppEx::CleanState(LPCWSTR section) {
  if (!m_pszRegistryKey) return FALSE;
  CString old;
  if (section && *section) old = SetRegistryBase(section);
  LONG r = ::RegDeleteTreeW(HKEY_CURRENT_USER, GetRegSectionPath());
  if (section && *section) SetRegistryBase(old);
  // A section that was never saved is already clean and counts as success.
  return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
}

// Falls back to default_value when the key or entry is missing, when the data does not fit the
// buffer, or when regvalue::Dword yields no number.
int CWinAppEx::GetSectionInt(LPCWSTR subsection, LPCWSTR entry, int default_value) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, GetRegSectionPath(subsection), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return default_value;
  uint8_t bytes[8];
  DWORD type = 0, size = sizeof bytes;
  LONG r = ::RegQueryValueExW(key, entry, nullptr, &type, bytes, &size);
  ::RegCloseKey(key);
  const std::optional<uint32_t> v = r == ERROR_SUCCESS ? regvalue::Dword(type, bytes, size) : std::nullopt;
  return v ? static_cast<int>(*v) : default_value;
}

// Creates the subsection if needed. A negative value is stored by its bit pattern, -1 as
// 0xFFFFFFFF, and the cast in GetSectionInt turns that back into -1.
BOOL CWinAppEx::WriteSectionInt(LPCWSTR subsection, LPCWSTR entry, int value) {
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, GetRegSectionPath(subsection), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
    return FALSE;
  DWORD v = static_cast<DWORD>(value);
  LONG r = ::RegSetValueExW(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  ::RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

CString CWinAppEx::GetSectionString(LPCWSTR subsection, LPCWSTR entry, LPCWSTR default_value) {
  HKEY key = nullptr;
  CString out = default_value ? default_value : L"";
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, GetRegSectionPath(subsection), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  uint8_t bytes[2048];
  // Offers 2046 of the 2048 bytes, room for 1023 characters including a stored terminator. A
  // longer string makes the query fail and the default stays.
  DWORD type = 0, size = sizeof bytes - sizeof(WCHAR);
  // The stored size is handed on with the bytes, since registry strings need not end in a
  // terminator. Types other than REG_SZ leave the default in place.
  if (::RegQueryValueExW(key, entry, nullptr, &type, bytes, &size) == ERROR_SUCCESS && type == REG_SZ)
    out = CString(reinterpret_cast<LPCWSTR>(regvalue::Text(bytes, size).c_str()));
  ::RegCloseKey(key);
  return out;
}

BOOL CWinAppEx::WriteSectionString(LPCWSTR subsection, LPCWSTR entry, LPCWSTR value) {
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, GetRegSectionPath(subsection), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
    return FALSE;
  CString v = value ? value : L"";
  // The size is in bytes and includes the terminator: "abc" gives (3 + 1) * 2 = 8.
  LONG r = ::RegSetValueExW(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.GetString()),
                            static_cast<DWORD>((v.GetLength() + 1) * sizeof(WCHAR)));
  ::RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

// Creates the manager on the first call and keeps it on later ones, so repeated calls are
// harmless. The application owns it until ExitInstance or the destructor. The other Init methods
// work alike.
BOOL CWinAppEx::InitMouseManager() {
  if (!m_pMouseManager) m_pMouseManager = new CMouseManager;
  return TRUE;
}
BOOL CWinAppEx::InitContextMenuManager() {
  if (!m_pContextMenuManager) m_pContextMenuManager = new CContextMenuManager;
  return TRUE;
}
BOOL CWinAppEx::InitKeyboardManager() {
  if (!m_pKeyboardManager) m_pKeyboardManager = new CKeyboardManager;
  return TRUE;
}
BOOL CWinAppEx::InitTooltipManager() {
  if (!m_pTooltipManager) m_pTooltipManager = new CTooltipManager;
  return TRUE;
}
BOOL CWinAppEx::InitShellManager() {
  if (!m_pShellManager) m_pShellManager = new CShellManager;
  return TRUE;
}

// ---- context menus ----

CContextMenuManager::~CContextMenuManager() {
  // The manager owns the loaded top-level menus. Destroying one also destroys its submenus, so
  // popups handed out by the getters end here.
  for (Entry& e : m_menus)
    if (e.menu) ::DestroyMenu(e.menu);
}

// Registers a menu resource under a name. The new menu is loaded and checked before the list is
// touched, so a failure leaves an existing entry as it was.
BOOL CContextMenuManager::AddMenu(LPCWSTR name, UINT res_id) {
  if (!name) return FALSE;
  HMENU menu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(res_id));
  if (!menu) return FALSE;
  // The getters return the first submenu, so a resource without one could not be shown.
  if (!::GetSubMenu(menu, 0)) {
    ::DestroyMenu(menu);
    return FALSE;
  }
  for (Entry& e : m_menus)
    if (e.name == name) {
      ::DestroyMenu(e.menu);
      // An existing name is replaced in place, which keeps names unique. Popup handles obtained
      // earlier for that name are no longer valid.
      e.menu = menu, e.res_id = res_id;
      return TRUE;
    }
  m_menus.push_back({name, res_id, menu});
  return TRUE;
}

BOOL CContextMenuManager::AddMenu(UINT name_id, UINT res_id) {
  WCHAR buf[256];
  // A missing or empty string gives FALSE. Names longer than 255 characters are cut to fit the
  // buffer.
  if (::LoadStringW(AfxGetResourceHandle(), name_id, buf, 256) <= 0) return FALSE;
  return AddMenu(buf, res_id);
}

// The popup still belongs to the manager and must not be destroyed by the caller. If several names
// share a resource id, the first one added is found.
HMENU CContextMenuManager::GetMenuById(UINT res_id) const {
  for (const Entry& e : m_menus)
    if (e.res_id == res_id) return ::GetSubMenu(e.menu, 0);
  return nullptr;
}

// res_id is optional and is written only when the name is found.
HMENU CContextMenuManager::GetMenuByName(LPCWSTR name, UINT* res_id) const {
  for (const Entry& e : m_menus)
    if (name && e.name == name) {
      if (res_id) *res_id = e.res_id;
      return ::GetSubMenu(e.menu, 0);
    }
  return nullptr;
}

// Shows the popup at screen position x, y and waits for the choice. Returns the command id, or 0
// if the menu was dismissed or could not be shown.
UINT CContextMenuManager::ShowPopupMenu(HMENU popup, int x, int y, CWnd* wnd, BOOL own_message, BOOL right_align) {
  if (!popup || !::IsMenu(popup)) return 0;
  // Without a usable window the main window receives the messages.
  HWND target = wnd && wnd->m_hWnd ? wnd->m_hWnd : (AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr);
  if (!target) return 0;
  // The update handlers of the target decide which items are enabled, as for any popup.
  ::SendMessageW(target, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
  UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY | (right_align ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
  UINT cmd = static_cast<UINT>(::TrackPopupMenu(popup, flags, x, y, 0, target, nullptr));
  // TPM_RETURNCMD makes TrackPopupMenu return the choice without sending WM_COMMAND, so it is
  // posted here. With own_message the caller has to act on the returned id.
  if (cmd && !own_message) ::PostMessageW(target, WM_COMMAND, cmd, 0);
  return cmd;
}

// ---- keyboard ----

BOOL CKeyboardManager::LoadState(LPCWSTR, CFrameWnd*) {
  return TRUE;
}
BOOL CKeyboardManager::SaveState(LPCWSTR, CFrameWnd*) {
  return TRUE;
}

// Builds the key label for a menu command from the frame's accelerator table, such as "Ctrl+S".
// The first entry for the command wins. On FALSE the label is empty.
BOOL CKeyboardManager::FindDefaultAccelerator(UINT cmd, CString& label, CFrameWnd* frame, BOOL) {
  label.Empty();
  if (!frame || !frame->m_hAccelTable) return FALSE;
  // With a null buffer the call only reports the number of entries, which sizes the table for the
  // second call.
  int n = ::CopyAcceleratorTableW(frame->m_hAccelTable, nullptr, 0);
  if (n <= 0) return FALSE;
  std::vector<ACCEL> table(static_cast<size_t>(n));
  ::CopyAcceleratorTableW(frame->m_hAccelTable, table.data(), n);
  for (const ACCEL& a : table) {
    if (a.cmd != cmd) continue;
    if (a.fVirt & FCONTROL) label += L"Ctrl+";
    if (a.fVirt & FSHIFT) label += L"Shift+";
    if (a.fVirt & FALT) label += L"Alt+";
    WCHAR name[64] = {};
    if (a.fVirt & FVIRTKEY) {
      // GetKeyNameText expects the scan code in bits 16 to 23 and the extended flag in bit 24. For
      // Delete, scan code 0x53 gives 0x530000, and with the flag 0x1530000. Without the flag the
      // name would be that of the numeric keypad key.
      UINT scan = ::MapVirtualKeyW(a.key, MAPVK_VK_TO_VSC);
      LONG lp = static_cast<LONG>(scan << 16);
      if ((a.key >= VK_PRIOR && a.key <= VK_DELETE)) lp |= 1 << 24;   // extended keys name themselves right
      // A key without a name is shown by its code, for example "#200".
      if (::GetKeyNameTextW(lp, name, 64) <= 0) wsprintfW(name, L"#%d", a.key);
    } else {
      // Without FVIRTKEY the entry holds a character code, which serves as its own label.
      name[0] = static_cast<WCHAR>(a.key);
    }
    label += name;
    return TRUE;
  }
  return FALSE;
}

// Accepts codes from the space upwards, except 0x7F, the delete character.
BOOL CKeyboardManager::IsKeyPrintable(UINT key) {
  return (key >= 0x20 && key != 0x7F) ? TRUE : FALSE;
}

// Despite its name, cmd is compared with the key of each entry. Ctrl, Shift and Alt must match
// exactly, so Ctrl+Shift+S does not match an entry for Ctrl+S. Other flag bits are ignored.
BOOL CKeyboardManager::IsKeyHandled(WORD cmd, BYTE virt, CFrameWnd* frame, BOOL) {
  if (!frame || !frame->m_hAccelTable) return FALSE;
  int n = ::CopyAcceleratorTableW(frame->m_hAccelTable, nullptr, 0);
  // The lower limit of 0 keeps a negative count from becoming a huge size.
  std::vector<ACCEL> table(static_cast<size_t>(std::max(n, 0)));
  if (n > 0) ::CopyAcceleratorTableW(frame->m_hAccelTable, table.data(), n);
  for (const ACCEL& a : table)
    if (a.key == cmd && (a.fVirt & (FCONTROL | FSHIFT | FALT)) == (virt & (FCONTROL | FSHIFT | FALT))) return TRUE;
  return FALSE;
}

// ---- tool tips ----

namespace {
// Turns a type mask into the index of its lowest set bit: 0x0C gives 2. A mask with none of the
// low 16 bits set gives 0.
int TypeIndex(UINT type) {
  for (int i = 0; i < 16; ++i)
    if (type & (1u << i)) return i;
  return 0;
}
}   // namespace

// Stores the settings for every type whose bit is set, so one call can cover several. Null params
// puts those types back to the defaults.
void CTooltipManager::SetTooltipParams(UINT types, CRuntimeClass*, CMFCToolTipInfo* params) {
  for (int i = 0; i < 16; ++i)
    if (types & (1u << i)) m_params[i] = params ? *params : CMFCToolTipInfo();
}

const CMFCToolTipInfo& CTooltipManager::GetParams(UINT type) const {
  return m_params[TypeIndex(type)];
}

// On success the caller owns the new control and releases it with DeleteToolTip. On failure
// tooltip is null.
BOOL CTooltipManager::CreateToolTip(CToolTipCtrl*& tooltip, CWnd* wnd, UINT type) {
  tooltip = nullptr;
  if (!wnd || !wnd->m_hWnd) return FALSE;
  auto* tip = new CToolTipCtrl;
  DWORD style = TTS_ALWAYSTIP | TTS_NOPREFIX;
  // The balloon style needs an extended application with a tooltip manager. Otherwise a plain tip
  // is made.
  if (CWinAppEx* app = AfxGetAppEx();
      app && app->GetTooltipManager() && app->GetTooltipManager()->GetParams(type).m_bBalloonTooltip)
    style |= TTS_BALLOON;
  if (!tip->Create(wnd, style)) {
    delete tip;
    return FALSE;
  }
  tooltip = tip;
  return TRUE;
}

void CTooltipManager::DeleteToolTip(CToolTipCtrl*& tooltip) {
  if (!tooltip) return;
  // The window goes first, while its C++ object still exists. Clearing the caller's pointer
  // afterwards makes a second call do nothing.
  if (tooltip->m_hWnd) tooltip->DestroyWindow();
  delete tooltip;
  tooltip = nullptr;
}

void CTooltipManager::SetTooltipText(TOOLINFOW* info, CToolTipCtrl* tooltip, UINT, const CString& text, LPCWSTR) {
  if (!info || !tooltip || !tooltip->m_hWnd) return;
  // info keeps pointing into the buffer of text after the return, so it must not be used once that
  // string has changed or gone.
  info->lpszText = const_cast<LPWSTR>(text.GetString());
  tooltip->SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(info));
}

// ---- shell ----

namespace {
int CALLBACK BrowseCallback(HWND hwnd, UINT msg, LPARAM, LPARAM data) {
  // The start folder can be selected only once the dialog exists. TRUE says that data is a path
  // string and not an item id list.
  if (msg == BFFM_INITIALIZED && data) ::SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}
}   // namespace

// Runs the shell's folder dialog. Cancelling, or choosing an item without a file system path,
// gives FALSE and leaves out and image unchanged.
BOOL CShellManager::BrowseForFolder(CString& out, CWnd* parent, LPCWSTR initial, LPCWSTR title, UINT flags,
                                    LPINT image) {
  WCHAR display[MAX_PATH] = {};
  BROWSEINFOW bi = {};
  bi.hwndOwner = parent && parent->m_hWnd ? parent->m_hWnd : nullptr;
  bi.pszDisplayName = display;
  bi.lpszTitle = title;
  bi.ulFlags = flags;
  bi.lpfn = BrowseCallback;
  // An empty start folder becomes null, which makes BrowseCallback skip the selection.
  bi.lParam = reinterpret_cast<LPARAM>(initial && *initial ? initial : nullptr);
  LPITEMIDLIST pidl = ::SHBrowseForFolderW(&bi);
  if (!pidl) return FALSE;
  WCHAR path[MAX_PATH] = {};
  BOOL ok = ::SHGetPathFromIDListW(pidl, path);
  ::CoTaskMemFree(pidl);
  if (!ok) return FALSE;
  if (image) *image = bi.iImage;
  out = path;
  return TRUE;
}
