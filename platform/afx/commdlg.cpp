// The common dialogs: file, colour, font, print and page set-up.
#include "platform/afx/afxdlgs.h"

IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)
IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CColorDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CFontDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CPrintDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CPageSetupDialog, CCommonDialog)

HWND CCommonDialog::OwnerWindow() const {
  HWND owner = AfxSafeHwnd(m_pParentWnd);
  if (!owner) owner = AfxSafeHwnd(AfxGetMainWnd());
  while (owner && (::GetWindowLongW(owner, GWL_STYLE) & WS_CHILD)) owner = ::GetParent(owner);
  return owner;
}

// ---- CFileDialog ----

namespace {
constexpr int kFileBuffer = 64 * 1024;   // room for a multiple selection

// While a dialog confirms its name: the dialog and the record whose file the system dialog resolved
// from the name box (a full path typed there stands as it is, a bare name joins the folder shown).
struct Confirming {
  const CFileDialog* dialog = nullptr;
  const OPENFILENAMEW* record = nullptr;
};
thread_local Confirming g_confirming;
}   // namespace

CFileDialog::CFileDialog(BOOL open, LPCWSTR default_ext, LPCWSTR file_name, DWORD flags, LPCWSTR filter, CWnd* parent,
                         DWORD size, BOOL vista_style)
    : CCommonDialog(parent), m_bOpenFileDialog(open), m_strDefExt(default_ext) {
  (void)size, (void)vista_style;
  memset(&m_ofn, 0, sizeof m_ofn);
  m_ofn.lStructSize = sizeof m_ofn;
  m_file.assign(kFileBuffer, 0);
  m_title.assign(MAX_PATH, 0);
  if (file_name) lstrcpynW(m_file.data(), file_name, kFileBuffer);
  if (filter) {
    // "a|b|c|d||" becomes "a\0b\0c\0d\0\0".
    for (LPCWSTR p = filter; *p; ++p) m_filter.push_back(*p == '|' ? 0 : *p);
    m_filter.push_back(0);
    m_filter.push_back(0);
  }
  m_ofn.Flags = flags | OFN_ENABLEHOOK | OFN_EXPLORER | OFN_ENABLESIZING;
  m_ofn.lpstrFile = m_file.data();
  m_ofn.nMaxFile = kFileBuffer;
  m_ofn.lpstrFileTitle = m_title.data();
  m_ofn.nMaxFileTitle = MAX_PATH;
  m_ofn.lpstrFilter = m_filter.empty() ? nullptr : m_filter.data();
  m_ofn.lpstrDefExt = m_strDefExt.IsEmpty() ? nullptr : static_cast<LPCWSTR>(m_strDefExt);
  m_ofn.lpfnHook = HookProc;
  m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
  m_ofn.hInstance = AfxGetResourceHandle();
}

void CFileDialog::SetDefExt(LPCWSTR ext) {
  m_strDefExt = ext;
  m_ofn.lpstrDefExt = m_strDefExt.IsEmpty() ? nullptr : static_cast<LPCWSTR>(m_strDefExt);
  if (m_hWnd) ::SendMessageW(::GetParent(m_hWnd), CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(ext));
}

// The hook child is attached to this object; its WM_NOTIFY messages become the virtual hooks.
UINT_PTR CALLBACK CFileDialog::HookProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
  if (msg != WM_INITDIALOG) return 0;
  auto* dlg = reinterpret_cast<CFileDialog*>(reinterpret_cast<OPENFILENAMEW*>(lParam)->lCustData);
  if (dlg && !dlg->m_hWnd) dlg->SubclassWindow(hwnd);
  return TRUE;
}

BOOL CFileDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* nm = reinterpret_cast<OFNOTIFYW*>(lParam);
  if (!nm || nm->hdr.hwndFrom != ::GetParent(m_hWnd)) return CCommonDialog::OnNotify(wParam, lParam, result);
  *result = 0;
  switch (nm->hdr.code) {
    case CDN_INITDONE:
      CenterOverOwner();
      OnInitDone();
      break;
    case CDN_SELCHANGE: OnFileNameChange(); break;
    case CDN_FOLDERCHANGE: OnFolderChange(); break;
    case CDN_TYPECHANGE:
      m_ofn.nFilterIndex = nm->lpOFN->nFilterIndex;
      OnTypeChange();
      break;
    case CDN_FILEOK:
      g_confirming = {this, nm->lpOFN};
      *result = OnFileNameOK() ? 1 : 0;
      g_confirming = {};
      ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, *result);
      break;
    default: return CCommonDialog::OnNotify(wParam, lParam, result);
  }
  return TRUE;
}

void CFileDialog::CenterOverOwner() {
  // The system dialog (the hook child's parent) opens at its owner's corner or the screen's: it comes
  // over the middle of its owner instead, as every dialog of the program does.
  HWND dialog = ::GetParent(m_hWnd);
  HWND owner = dialog ? ::GetWindow(dialog, GW_OWNER) : nullptr;
  if (!dialog || !owner) return;
  CWnd::FromHandle(dialog)->CenterWindow(CWnd::FromHandle(owner));
}

INT_PTR CFileDialog::DoModal() {
  m_ofn.hwndOwner = OwnerWindow();
  // A buffer the caller set in m_ofn (with its nMaxFile) is the one the dialog fills; the dialog's
  // own buffers serve where the caller set none.
  if (m_ofn.lpstrFile == nullptr) {
    m_ofn.lpstrFile = m_file.data();
    m_ofn.nMaxFile = kFileBuffer;
  }
  if (m_ofn.lpstrFileTitle == nullptr) {
    m_ofn.lpstrFileTitle = m_title.data();
    m_ofn.nMaxFileTitle = MAX_PATH;
  }
  BOOL ok = m_bOpenFileDialog ? ::GetOpenFileNameW(&m_ofn) : ::GetSaveFileNameW(&m_ofn);
  if (m_hWnd) Detach();   // the hook child is gone with the dialog
  m_pfnSuper = nullptr;
  return ok ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const {
  // The name being confirmed is the file the dialog resolved; the dialog's path query would join a
  // full path typed in the name box to the folder shown.
  const OPENFILENAMEW* confirmed = g_confirming.dialog == this ? g_confirming.record : nullptr;
  if (confirmed != nullptr && confirmed->lpstrFile != nullptr && confirmed->lpstrFile[0] != 0 &&
      !(confirmed->Flags & OFN_ALLOWMULTISELECT))
    return confirmed->lpstrFile;
  if (m_hWnd) {
    HWND dlg = ::GetParent(m_hWnd);
    CString s;
    int n = static_cast<int>(::SendMessageW(dlg, CDM_GETFILEPATH, 0, 0));
    if (n > 0) {
      ::SendMessageW(dlg, CDM_GETFILEPATH, n, reinterpret_cast<LPARAM>(s.GetBuffer(n)));
      s.ReleaseBuffer();
      return s;
    }
  }
  if (m_ofn.Flags & OFN_ALLOWMULTISELECT) {
    // With several files the buffer holds the folder, then the names; one file reads as usual.
    LPCWSTR first = m_ofn.lpstrFile;
    LPCWSTR second = first + lstrlenW(first) + 1;
    if (*second) return CString(first) + L"\\" + second;
  }
  return m_ofn.lpstrFile;
}

CString CFileDialog::GetFileName() const {
  CString path = GetPathName();
  return path.Mid(path.ReverseFind('\\') + 1);
}

CString CFileDialog::GetFileExt() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const {
  CString s;
  if (!m_hWnd) return s;
  HWND dlg = ::GetParent(m_hWnd);
  int n = static_cast<int>(::SendMessageW(dlg, CDM_GETFOLDERPATH, 0, 0));
  if (n > 0) {
    ::SendMessageW(dlg, CDM_GETFOLDERPATH, n, reinterpret_cast<LPARAM>(s.GetBuffer(n)));
    s.ReleaseBuffer();
  }
  return s;
}

// Positions are offsets into the result buffer, plus one so that null means the end.
POSITION CFileDialog::GetStartPosition() const {
  return m_ofn.lpstrFile[0] ? reinterpret_cast<POSITION>(static_cast<UINT_PTR>(1)) : nullptr;
}

CString CFileDialog::GetNextPathName(POSITION& pos) const {
  LPCWSTR buf = m_ofn.lpstrFile;
  size_t at = reinterpret_cast<UINT_PTR>(pos) - 1;
  LPCWSTR folder = buf;
  LPCWSTR second = buf + lstrlenW(buf) + 1;
  if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT) || !*second) {
    pos = nullptr;
    return buf;
  }
  if (at == 0) at = static_cast<size_t>(second - buf);   // the first name after the folder
  LPCWSTR name = buf + at;
  LPCWSTR next = name + lstrlenW(name) + 1;
  pos = *next ? reinterpret_cast<POSITION>(static_cast<UINT_PTR>(next - buf + 1)) : nullptr;
  return CString(folder) + L"\\" + name;
}

void CFileDialog::SetControlText(int id, LPCWSTR text) {
  if (m_hWnd) ::SendMessageW(::GetParent(m_hWnd), CDM_SETCONTROLTEXT, id, reinterpret_cast<LPARAM>(text));
}

void CFileDialog::HideControl(int id) {
  if (m_hWnd) ::SendMessageW(::GetParent(m_hWnd), CDM_HIDECONTROL, id, 0);
}

// ---- CColorDialog ----

COLORREF* CColorDialog::GetSavedCustomColors() {
  static COLORREF colors[16] = {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)};
  return colors;
}

CColorDialog::CColorDialog(COLORREF init, DWORD flags, CWnd* parent) : CCommonDialog(parent) {
  memset(&m_cc, 0, sizeof m_cc);
  m_cc.lStructSize = sizeof m_cc;
  m_cc.rgbResult = init;
  m_cc.Flags = flags | (init ? CC_RGBINIT : 0);
  m_cc.lpCustColors = GetSavedCustomColors();
}

INT_PTR CColorDialog::DoModal() {
  m_cc.hwndOwner = OwnerWindow();
  return ::ChooseColorW(&m_cc) ? IDOK : IDCANCEL;
}

// ---- CFontDialog ----

CFontDialog::CFontDialog(LPLOGFONTW init, DWORD flags, CDC* printer, CWnd* parent) : CCommonDialog(parent) {
  memset(&m_cf, 0, sizeof m_cf);
  memset(&m_lf, 0, sizeof m_lf);
  m_cf.lStructSize = sizeof m_cf;
  m_cf.lpLogFont = &m_lf;
  m_cf.Flags = flags;
  if (init) {
    m_lf = *init;
    m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
  }
  if (printer) {
    m_cf.hDC = printer->m_hAttribDC ? printer->m_hAttribDC : printer->m_hDC;
    m_cf.Flags |= CF_PRINTERFONTS;
  }
}

INT_PTR CFontDialog::DoModal() {
  m_cf.hwndOwner = OwnerWindow();
  m_cf.lpLogFont = &m_lf;
  return ::ChooseFontW(&m_cf) ? IDOK : IDCANCEL;
}

// ---- CPrintDialog ----

CPrintDialog::CPrintDialog(BOOL print_setup_only, DWORD flags, CWnd* parent) : CCommonDialog(parent) {
  memset(&m_pd, 0, sizeof m_pd);
  m_pd.lStructSize = sizeof m_pd;
  m_pd.Flags = flags | (print_setup_only ? PD_PRINTSETUP : 0);
  m_pd.nCopies = 1;
  m_pd.nFromPage = m_pd.nToPage = 1;
  m_pd.nMinPage = 1;
  m_pd.nMaxPage = 0xFFFF;
}

CPrintDialog::~CPrintDialog() {
  if (m_pd.hDC) ::DeleteDC(m_pd.hDC);
  // DEVMODE and DEVNAMES blocks may be shared with the application's printer state: the owner frees them.
}

INT_PTR CPrintDialog::DoModal() {
  m_pd.hwndOwner = OwnerWindow();
  if (m_pd.hDC) {
    ::DeleteDC(m_pd.hDC);
    m_pd.hDC = nullptr;
  }
  return ::PrintDlgW(&m_pd) ? IDOK : IDCANCEL;
}

BOOL CPrintDialog::GetDefaults() {
  m_pd.Flags |= PD_RETURNDEFAULT;
  m_pd.hwndOwner = nullptr;
  BOOL ok = ::PrintDlgW(&m_pd);
  m_pd.Flags &= ~PD_RETURNDEFAULT;
  return ok;
}

HDC CPrintDialog::CreatePrinterDC() {
  if (!m_pd.hDevNames) return nullptr;
  auto* names = static_cast<DEVNAMES*>(::GlobalLock(m_pd.hDevNames));
  auto* mode = m_pd.hDevMode ? static_cast<DEVMODEW*>(::GlobalLock(m_pd.hDevMode)) : nullptr;
  auto base = reinterpret_cast<LPCWSTR>(names);
  HDC dc = ::CreateDCW(base + names->wDriverOffset, base + names->wDeviceOffset, base + names->wOutputOffset, mode);
  if (mode) ::GlobalUnlock(m_pd.hDevMode);
  ::GlobalUnlock(m_pd.hDevNames);
  if (m_pd.hDC) ::DeleteDC(m_pd.hDC);
  m_pd.hDC = dc;
  return dc;
}

namespace {
CString DevNamesField(HGLOBAL block, int which) {
  if (!block) return CString();
  auto* names = static_cast<DEVNAMES*>(::GlobalLock(block));
  if (!names) return CString();
  WORD offset = which == 0 ? names->wDriverOffset : which == 1 ? names->wDeviceOffset : names->wOutputOffset;
  CString s(reinterpret_cast<LPCWSTR>(names) + offset);
  ::GlobalUnlock(block);
  return s;
}
}   // namespace

CString CPrintDialog::GetDriverName() const {
  return DevNamesField(m_pd.hDevNames, 0);
}
CString CPrintDialog::GetDeviceName() const {
  return DevNamesField(m_pd.hDevNames, 1);
}
CString CPrintDialog::GetPortName() const {
  return DevNamesField(m_pd.hDevNames, 2);
}

LPDEVMODEW CPrintDialog::GetDevMode() const {
  return m_pd.hDevMode ? static_cast<LPDEVMODEW>(::GlobalLock(m_pd.hDevMode)) : nullptr;   // caller unlocks
}

// ---- CPageSetupDialog ----

CPageSetupDialog::CPageSetupDialog(DWORD flags, CWnd* parent) : CCommonDialog(parent) {
  memset(&m_psd, 0, sizeof m_psd);
  m_psd.lStructSize = sizeof m_psd;
  m_psd.Flags = flags;
}

INT_PTR CPageSetupDialog::DoModal() {
  m_psd.hwndOwner = OwnerWindow();
  return ::PageSetupDlgW(&m_psd) ? IDOK : IDCANCEL;
}
