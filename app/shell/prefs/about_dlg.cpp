// The about box (see about_dlg.h).
#include "app/shell/prefs/about_dlg.h"

#include "app/common/controls/list_ctrl_cy.h"
#include "app/shell/prefs/about_text.h"
#include "app/shell/prefs/prefs_common.h"
#include "app/shell/prefs/prefs_host.h"
#include "app/shell/prefs/prefs_res.h"
#include "app/shell/update/mxupdate.h"

namespace {

// The first call asks for the size and the second fills the buffer. The length -1 takes the input
// up to its zero and counts that zero too, so "abc" needs 4 units. When the conversion fails, n is
// 0 and the single zeroed element gives an empty string.
CString Wide(const std::string& utf8) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::vector<WCHAR> buf(n > 0 ? static_cast<size_t>(n) : 1, 0);
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, buf.data(), n);
  return CString(buf.data());
}

}   // namespace

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
ON_BN_CLICKED(IDC_ABOUT_UPGRADE, OnUpgrade)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUTBOX, parent) {}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The template's own texts are translated first, so the computed texts set below stay in place.
  zv::prefs::TranslateDialog(m_hWnd, L"IDD_ABOUTBOX");
  const auto& p = zv::prefs::Host().Product();
  CString built;
  // A translation has to keep both %s, since the date and the time are filled in by position.
  built.Format(zv::prefs::Text("ids_zoltview_about_built", L"Built on %s %s"),
               static_cast<LPCWSTR>(Wide(zv::prefs::kBuildDate)), static_cast<LPCWSTR>(Wide(zv::prefs::kBuildTime)));
  ::SetDlgItemTextW(m_hWnd, IDC_ABOUT_BUILD, built);
  ::SetDlgItemTextW(m_hWnd, IDC_ABOUT_NAME, Wide(zv::prefs::AboutDisplayName(p.app_display, p.company, p.app_name)));
  CString caption;
  caption.Format(zv::prefs::Text("ids_zoltview_about_about", L"About %s"), static_cast<LPCWSTR>(Wide(p.app_name)));
  SetWindowText(caption);
  // This comes before the branch because hiding the link also goes through m_link, which needs its
  // window handle.
  m_link.SubclassDlgItem(IDC_ABOUT_LINK, this);
  const zv::prefs::AboutLink link = zv::prefs::AboutLinkOf(p.url, p.url_display);
  if (link.shown) {
    m_link.SetWindowText(Wide(link.text));
    m_link.SetURL(Wide(link.address));
    // The button as wide as its text.
    HDC dc = ::GetDC(m_link.m_hWnd);
    // A fresh device context holds the system font. The control's own font is selected so that the
    // measured width matches what is drawn, and the old one goes back before the release.
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(m_link.SendMessage(WM_GETFONT)));
    const CString text = Wide(link.text);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text, text.GetLength(), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_link.m_hWnd, dc);
    CRect r;
    m_link.GetWindowRect(&r);
    ScreenToClient(&r);
    // SWP_NOMOVE makes the zero position ignored, so just the width changes: a text 120 pixels
    // wide gives a button of 128.
    m_link.SetWindowPos(nullptr, 0, 0, size.cx + 8, r.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    m_link.ShowWindow(SW_HIDE);
  }
  CString version;
  version.Format(zv::prefs::Text("ids_zoltview_about_version", L"%s Version %s"), L"x64",
                 static_cast<LPCWSTR>(Wide(zv::prefs::AboutVersion(p.version_text))));
  ::SetDlgItemTextW(m_hWnd, IDC_ABOUT_VERSION, version);
  MxUpdatePending pending{};
  mxupdate_get_pending(&pending);
  // An empty version means that no update waits.
  if (pending.version[0] == 0) ::ShowWindow(::GetDlgItem(m_hWnd, IDC_ABOUT_UPGRADE), SW_HIDE);
  // What went wrong in this start's update check, when something did.
  if (const char* problem = mxupdate_problem_key(mxupdate_problem()))
    ::SetDlgItemTextW(m_hWnd, IDC_ABOUT_UPDATE, zv::prefs::Text(problem, CString(problem)));
  else
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_ABOUT_UPDATE), SW_HIDE);
  return TRUE;
}

void CAboutDlg::OnUpgrade() {
  // A null key means no problem. Otherwise the key is both the lookup name and the text shown when
  // no translation is found.
  if (const char* problem = mxupdate_problem_key(mxupdate_check())) {
    AfxMessageBox(zv::prefs::Text(problem, CString(problem)), MB_OK | MB_ICONWARNING);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_ABOUT_UPGRADE), SW_HIDE);
  }
}

CString CAboutDlg::CopyText() const {
  CString all;
  for (int id : {IDC_ABOUT_NAME, IDC_ABOUT_NOTICE, IDC_ABOUT_VERSION, IDC_ABOUT_BUILD, IDC_ABOUT_LINK}) {
    // Holds 511 characters and the closing zero; a longer text is cut.
    WCHAR text[512] = {};
    ::GetDlgItemTextW(m_hWnd, id, text, 512);
    if (text[0] == 0) continue;
    all += text;
    all += L"\r\n";
  }
  return all;
}

BOOL CAboutDlg::PreTranslateMessage(MSG* msg) {
  // The message is seen here before it reaches the focused child, so the shortcut works from each
  // control of the dialog. The high bit of GetKeyState is set while Ctrl is down.
  if (msg->message == WM_KEYDOWN && msg->wParam == 'C' && (::GetKeyState(VK_CONTROL) & 0x8000) != 0 &&
      (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
    copy_text_to_clipboard(m_hWnd, CopyText());
    return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}
