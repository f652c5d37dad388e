// The time-lapse dialog and the sequence options.
// clang-format off
#include "app/views/naming/capture_naming.h"   // windows.h before commctrl.h
// clang-format on

#include <commctrl.h>

#include <algorithm>

#include "app/views/naming/naming_res.h"
#include "app/views/view/view_services.h"

using namespace zv::naming;

namespace {

// The astronomy flag is read each time a dialog opens, so the types offered follow the current
// mode: with raw set, FITS in astronomy mode and DNG otherwise.
NamingFields SharedFields(BOOL raw) {
  return CaptureNamingFields(raw != FALSE, zv::views::Services().astronomy);
}

// Both dialogs store their folder under "Auto", so each opens with the folder the other confirmed.
// The naming goes out as kind 0, which under the rule in capture_rules.cpp replaces the shared
// extension in astronomy mode alone. The casts rely on WCHAR and char16_t both being 16 bits wide
// on Windows.
void Remember(const NamingFields& f, const WCHAR* folder) {
  WriteSetting("Auto", "Path", std::u16string(reinterpret_cast<const char16_t*>(folder)));
  RememberCaptureNaming(0, f.format, reinterpret_cast<const WCHAR*>(f.ext.c_str()),
                        reinterpret_cast<const WCHAR*>(f.prefix.c_str()));
}

}   // namespace

// ---- time-lapse ----

BEGIN_MESSAGE_MAP(CAutoDlg, CDialog)
ON_CBN_SELCHANGE(IDC_NAMING_FORMAT, OnChange)
ON_CBN_SELCHANGE(IDC_NAMING_TYPE, OnChange)
ON_EN_CHANGE(IDC_NAMING_PREFIX, OnChange)
ON_BN_CLICKED(IDC_NAMING_EVERY_FRAME, OnChange)
ON_BN_CLICKED(IDC_NAMING_TIME_SLOT, OnChange)
ON_BN_CLICKED(IDC_NAMING_LIMIT, OnChange)
ON_BN_CLICKED(IDC_NAMING_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CAutoDlg::CAutoDlg(CWnd* parent, BOOL raw) : CDialog(IDD_AUTO_CAPTURE, parent), m_bRaw(raw) {
  m_CaptureAll = ReadSetting("Auto", "CaptureAll", 0);
  m_Limit = ReadSetting("Auto", "Limit", 1);
  // Stored numbers are brought into the range the number fields accept, so a stored 0 opens as 1
  // and 5000 as 3600.
  m_Slot = std::clamp(ReadSetting("Auto", "Slot", 6), 1, 3600);
  m_Times = std::clamp(ReadSetting("Auto", "Times", 100), 1, 9999);
}

BOOL CAutoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_fields = SharedFields(m_bRaw);
  OpenNamingFields(m_hWnd, m_fields, "Auto", false);
  // Setting an edit's text raises EN_CHANGE, so OnChange stays inert until the fields have been
  // filled.
  m_ready = true;
  ShowTimeLapseChoice(m_hWnd, {m_CaptureAll != 0, m_Limit != 0, m_Slot, m_Times});
  OnChange();
  return TRUE;
}

void CAutoDlg::OnChange() {
  if (!m_ready) return;
  ShowNamingSample(m_hWnd, m_fields, false);
  EnableTimeLapseFields(m_hWnd);
}

void CAutoDlg::OnBrowse() {
  BrowseNamingFolder(m_hWnd);
}

// Every check runs before anything is stored: a refused folder, prefix or number returns with the
// dialog still open and the settings as they were.
void CAutoDlg::OnOK() {
  NamingFields& f = m_fields;
  WCHAR folder[260];
  if (!ConfirmNamingFields(m_hWnd, f, folder)) return;
  // Starting from the members lets a number field that is not in use keep its earlier value, which
  // is then written back unchanged.
  TimeLapseChoice choice{m_CaptureAll != 0, m_Limit != 0, m_Slot, m_Times};
  if (!ReadTimeLapseChoice(m_hWnd, &choice)) return;
  m_CaptureAll = choice.every_frame;
  m_Limit = choice.limited;
  m_Slot = choice.slot;
  m_Times = choice.times;
  lstrcpynW(m_Folder, folder, 260);
  WriteSetting("Auto", "CaptureAll", m_CaptureAll);
  WriteSetting("Auto", "Limit", m_Limit);
  WriteSetting("Auto", "Slot", m_Slot);
  WriteSetting("Auto", "Times", m_Times);
  Remember(f, m_Folder);
  CDialog::OnOK();
}

// ---- sequence options ----

BEGIN_MESSAGE_MAP(CSequenceOptionsDlg, CDialog)
ON_CBN_SELCHANGE(IDC_NAMING_FORMAT, OnChange)
ON_CBN_SELCHANGE(IDC_NAMING_TYPE, OnChange)
ON_EN_CHANGE(IDC_NAMING_PREFIX, OnChange)
ON_BN_CLICKED(IDC_NAMING_SHOW_WINDOW, OnModeClicked)
ON_BN_CLICKED(IDC_NAMING_SAVE_DISK, OnModeClicked)
ON_BN_CLICKED(IDC_NAMING_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CSequenceOptionsDlg::CSequenceOptionsDlg(CWnd* parent, BOOL raw) : CDialog(IDD_SEQUENCE_OPTIONS, parent), m_bRaw(raw) {}

BOOL CSequenceOptionsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_fields = SharedFields(m_bRaw);
  OpenNamingFields(m_hWnd, m_fields, "Auto", false);
  m_ready = true;
  // A raw sequence has to go to disk, so the stored mode is not consulted and both radios are
  // disabled. OnModeClicked and OnOK skip the write for raw as well, which preserves the user's
  // ordinary choice.
  const bool disk = m_bRaw || SequenceModeOn();
  CheckRadioButton(IDC_NAMING_SHOW_WINDOW, IDC_NAMING_SAVE_DISK, disk ? IDC_NAMING_SAVE_DISK : IDC_NAMING_SHOW_WINDOW);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_NAMING_SHOW_WINDOW), !m_bRaw);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_NAMING_SAVE_DISK), !m_bRaw);
  // Checking a radio from code sends no BN_CLICKED, so the save controls are brought in line by
  // hand.
  EnableSaveControls();
  return TRUE;
}

void CSequenceOptionsDlg::EnableSaveControls() {
  const bool disk = IsDlgButtonChecked(IDC_NAMING_SAVE_DISK) == BST_CHECKED;
  for (int id : {IDC_NAMING_FOLDER, IDC_NAMING_BROWSE, IDC_NAMING_PREFIX, IDC_NAMING_FORMAT, IDC_NAMING_TYPE})
    ::EnableWindow(::GetDlgItem(m_hWnd, id), disk);
}

void CSequenceOptionsDlg::OnModeClicked() {
  // The mode follows the radios at once, even when the dialog is then cancelled.
  if (!m_bRaw) SetSequenceMode(IsDlgButtonChecked(IDC_NAMING_SAVE_DISK) == BST_CHECKED);
  EnableSaveControls();
}

void CSequenceOptionsDlg::OnChange() {
  if (m_ready) ShowNamingSample(m_hWnd, m_fields, false);
}

void CSequenceOptionsDlg::OnBrowse() {
  BrowseNamingFolder(m_hWnd);
}

void CSequenceOptionsDlg::OnOK() {
  const bool disk = IsDlgButtonChecked(IDC_NAMING_SAVE_DISK) == BST_CHECKED;
  if (!m_bRaw) WriteSetting("SequenceOptions", "seqmode", disk ? 1 : 0);
  // The naming fields are checked just for saving to disk; a bad prefix in the disabled controls
  // cannot block OK when frames go to windows. m_Folder is filled on either path.
  if (disk) {
    NamingFields& f = m_fields;
    WCHAR folder[260];
    if (!ConfirmNamingFields(m_hWnd, f, folder)) return;
    lstrcpynW(m_Folder, folder, 260);
    Remember(f, m_Folder);
  } else {
    GetDefaultSaveFolder(m_hWnd, m_Folder, "Auto");
  }
  CDialog::OnOK();
}
