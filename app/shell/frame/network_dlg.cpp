/*
 * Edits a network settings record in place, in the caller's buffer, which must outlive the dialog.
 * The record is a 4-byte flag, nonzero for automatic, followed by three fixed-width address
 * strings. Opening the dialog loads the controls from it. The radio buttons write the flag at
 * once, because EnableAddresses reads it from there, while the addresses are written only on OK.
 */
#include "app/shell/frame/network_dlg.h"

#include <cstring>

#include "app/shell/frame/network_dlg_res.h"

// clang-format off
#include <commctrl.h>   // after windows.h, whose types it uses
// clang-format on

namespace {

static_assert(4 + 3 * kNetworkAddressChars * sizeof(WCHAR) == kNetworkSettingsSize, "the library's record layout");

constexpr int kAddressIds[] = {IDC_NET_ADDRESS, IDC_NET_MASK, IDC_NET_GATEWAY};

// Copied bytewise because a byte buffer promises no alignment for an integer.
int32_t Flag(const uint8_t* settings) {
  int32_t flag = 0;
  std::memcpy(&flag, settings, 4);
  return flag;
}

void SetFlag(uint8_t* settings, int32_t flag) {
  std::memcpy(settings, &flag, 4);
}

// Returns a pointer into the record itself, so writing through it changes the settings.
WCHAR* AddressText(uint8_t* settings, int index) {
  return reinterpret_cast<WCHAR*>(settings + 4 + static_cast<size_t>(index) * kNetworkAddressChars * sizeof(WCHAR));
}

// A dotted quad in the thread's code page as the IP-address control's value (first part in the high
// byte); false for anything else.
bool ParseAddress(const WCHAR* wide, DWORD* out) {
  // The extra zeroed element guarantees a terminator even when the converted text fills the rest.
  // Longer text fails the conversion.
  char text[kNetworkAddressChars + 1] = {};
  if (!::WideCharToMultiByte(CP_THREAD_ACP, 0, wide, static_cast<int>(::lstrlenW(wide)), text, kNetworkAddressChars,
                             nullptr, nullptr))
    return false;
  DWORD value = 0;
  int parts = 0, digits = 0, part = 0;
  // The loop has no end condition because the terminator must also close the last part.
  for (const char* p = text;; ++p) {
    if (*p >= '0' && *p <= '9') {
      part = part * 10 + (*p - '0');
      if (++digits > 3 || part > 255) return false;
    } else if ((*p == '.' || *p == 0) && digits > 0 && parts < 4) {
      value = (value << 8) | static_cast<DWORD>(part);
      ++parts;
      digits = part = 0;
      if (*p == 0) break;
    } else {
      return false;
    }
  }
  // Rejects short input such as "10.0.1", which ends after three parts.
  if (parts != 4) return false;
  *out = value;
  return true;
}

}   // namespace

BEGIN_MESSAGE_MAP(CNetworkDlg, CDialog)
ON_BN_CLICKED(IDC_NET_AUTOMATIC, OnAutomatic)
ON_BN_CLICKED(IDC_NET_FIXED, OnFixed)
END_MESSAGE_MAP()

CNetworkDlg::CNetworkDlg(uint8_t* settings, CWnd* parent) : CDialog(IDD_NETWORK, parent), m_settings(settings) {}

BOOL CNetworkDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ::CheckRadioButton(m_hWnd, IDC_NET_AUTOMATIC, IDC_NET_FIXED, Flag(m_settings) ? IDC_NET_AUTOMATIC : IDC_NET_FIXED);
  for (int i = 0; i < 3; ++i) {
    WCHAR* text = AddressText(m_settings, i);
    text[kNetworkAddressChars - 1] = 0;   // the library's strings, read within their field
    DWORD value = 0;
    // An empty or unreadable string leaves its control blank.
    if (text[0] && ParseAddress(text, &value))
      ::SendDlgItemMessageW(m_hWnd, kAddressIds[i], IPM_SETADDRESS, 0, static_cast<LPARAM>(value));
  }
  EnableAddresses();
  return TRUE;
}

void CNetworkDlg::EnableAddresses() {
  const BOOL fixed = Flag(m_settings) == 0;
  for (int id : kAddressIds) ::EnableWindow(::GetDlgItem(m_hWnd, id), fixed);
}

void CNetworkDlg::OnAutomatic() {
  SetFlag(m_settings, 1);
  EnableAddresses();
}

void CNetworkDlg::OnFixed() {
  SetFlag(m_settings, 0);
  EnableAddresses();
}

void CNetworkDlg::OnOK() {
  if (::IsDlgButtonChecked(m_hWnd, IDC_NET_AUTOMATIC) == BST_CHECKED) {
    SetFlag(m_settings, 1);
    for (int i = 0; i < 3; ++i) std::memset(AddressText(m_settings, i), 0, kNetworkAddressChars * sizeof(WCHAR));
  } else {
    for (int i = 0; i < 3; ++i) {
      // A blank control leaves zero here and is stored as 0.0.0.0.
      DWORD value = 0;
      ::SendDlgItemMessageW(m_hWnd, kAddressIds[i], IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&value));
      WCHAR* text = AddressText(m_settings, i);
      // Clearing the whole field leaves no remains of a longer old address behind the new
      // terminator.
      std::memset(text, 0, kNetworkAddressChars * sizeof(WCHAR));
      wsprintfW(text, L"%u.%u.%u.%u", FIRST_IPADDRESS(value), SECOND_IPADDRESS(value), THIRD_IPADDRESS(value),
                FOURTH_IPADDRESS(value));
    }
    SetFlag(m_settings, 0);
  }
  CDialog::OnOK();
}
