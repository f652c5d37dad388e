// The capture pages (see capture_pages.h).
#include "app/shell/prefs/capture_pages.h"

#include <commctrl.h>

#include "app/common/settings/app_settings.h"
#include "app/shell/prefs/prefs_common.h"
#include "app/shell/prefs/prefs_host.h"
#include "app/views/naming/naming_res.h"

using namespace zv::naming;

namespace {

// The cast relies on WCHAR and char16_t both being 16 bits wide on Windows. The text must be
// non-null and end with a zero.
std::u16string U(const WCHAR* s) {
  return reinterpret_cast<const char16_t*>(s);
}

bool Checked(HWND dialog, int id) {
  return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void Check(HWND dialog, int id, bool on) {
  ::CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED);
}

void Enable(HWND dialog, int id, bool on) {
  ::EnableWindow(::GetDlgItem(dialog, id), on);
}

// The 32-bit message is needed because the frame limit goes up to 1000000, beyond the 16-bit range
// of UDM_SETRANGE.
void Spin(HWND dialog, int id, int low, int high) {
  ::SendDlgItemMessageW(dialog, id, UDM_SETRANGE32, static_cast<WPARAM>(low), high);
}

NamingFields SharedFields(bool raw) {
  return CaptureNamingFields(raw, zv::prefs::Astronomy());
}

}   // namespace

// The pages derived from CNamingPage have no map of their own and use this one. The prefix has
// entries for both a combo box and a plain edit field, since the two report typing with different
// codes. Changes to format, type or prefix redraw the sample; the other fields go to OnChanged.
BEGIN_MESSAGE_MAP(CNamingPage, CMFCPropertyPage)
ON_CBN_SELCHANGE(IDC_NAMING_FORMAT, OnNamingChanged)
ON_CBN_SELCHANGE(IDC_NAMING_TYPE, OnNamingChanged)
ON_CBN_SELCHANGE(IDC_NAMING_PREFIX, OnPrefixChosen)
ON_CBN_EDITCHANGE(IDC_NAMING_PREFIX, OnNamingChanged)
ON_EN_CHANGE(IDC_NAMING_PREFIX, OnNamingChanged)
ON_EN_CHANGE(IDC_NAMING_FOLDER, OnChanged)
ON_EN_CHANGE(IDC_NAMING_TIME_EDIT, OnChanged)
ON_EN_CHANGE(IDC_NAMING_FRAME_EDIT, OnChanged)
ON_EN_CHANGE(IDC_NAMING_SLOT, OnChanged)
ON_EN_CHANGE(IDC_NAMING_TIMES, OnChanged)
ON_BN_CLICKED(IDC_NAMING_RENAME, OnChanged)
ON_BN_CLICKED(IDC_NAMING_LIMIT_TIME, OnChanged)
ON_BN_CLICKED(IDC_NAMING_LIMIT_FRAME, OnChanged)
ON_BN_CLICKED(IDC_NAMING_EVERY_FRAME, OnChanged)
ON_BN_CLICKED(IDC_NAMING_TIME_SLOT, OnChanged)
ON_BN_CLICKED(IDC_NAMING_LIMIT, OnChanged)
ON_BN_CLICKED(IDC_NAMING_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CNamingPage::CNamingPage(UINT templateId, const char* section, const WCHAR* templateKey, bool record)
    : CMFCPropertyPage(templateId), m_section(section), m_templateKey(templateKey), m_record(record) {}

BOOL CNamingPage::OnInitDialog() {
  CMFCPropertyPage::OnInitDialog();
  zv::prefs::TranslateDialog(m_hWnd, m_templateKey);
  // Each derived page fills m_fields before it calls this method, because the fields are opened
  // from those values.
  OpenNamingFields(m_hWnd, m_fields, m_section, m_record);
  return TRUE;
}

void CNamingPage::OnChanged() {
  // Setting a field from code sends the same notifications as typing. Until the derived page sets
  // m_ready, they must not mark the page as modified.
  if (!m_ready) return;
  UpdateControls();
  SetModified();
}

void CNamingPage::OnNamingChanged() {
  if (!m_ready) return;
  ShowNamingSample(m_hWnd, m_fields, m_record);
  SetModified();
}

void CNamingPage::OnPrefixChosen() {
  if (!m_ready) return;
  // CBN_SELCHANGE arrives before the combo's edit part shows the chosen item, so the last argument
  // tells this case apart from typing.
  ShowNamingSample(m_hWnd, m_fields, m_record, true);
  SetModified();
}

void CNamingPage::OnBrowse() {
  BrowseNamingFolder(m_hWnd);
}

// The OnApply methods call this before they write anything, so a refusal leaves the stored
// settings as they were and keeps the page open.
bool CNamingPage::ConfirmNaming() {
  if (!ConfirmNamingFields(m_hWnd, m_fields, m_Folder)) return false;
  if (m_record) ShowNamingSample(m_hWnd, m_fields, true);   // the container, not a codec type
  return true;
}

// ---- quick save ----

CQuickSavePage::CQuickSavePage() : CNamingPage(IDD_QUICKSAVE_PAGE, "QuickSave", L"IDD_BATCHSAVE", false) {
  zv::prefs::SetPageTitle(this, m_psp, m_title, zv::prefs::Text("ids_zoltview_preferences_quicksave", L"Quick Save"));
}

BOOL CQuickSavePage::OnInitDialog() {
  m_fields = SharedFields(false);
  CNamingPage::OnInitDialog();
  Check(m_hWnd, IDC_NAMING_RENAME, ReadSetting("QuickSave", "ShowRenameDlg", 0) != 0);
  // Set after the controls are filled; from here on a notification counts as the user's change.
  m_ready = true;
  SetModified(FALSE);
  return TRUE;
}

BOOL CQuickSavePage::OnApply() {
  // Without a finished OnInitDialog there is nothing to store, and TRUE lets the sheet carry on.
  if (!m_ready) return TRUE;
  if (!ConfirmNaming()) return FALSE;
  const bool rename = Checked(m_hWnd, IDC_NAMING_RENAME);
  WriteSetting("QuickSave", "ShowRenameDlg", rename ? 1 : 0);
  zv::prefs::Host().Settings().quick_save_show_rename = rename;
  WriteSetting("QuickSave", "Path", U(m_Folder));
  // Format, type and prefix are not written under "QuickSave" but handed to RememberCaptureNaming,
  // just as the automatic capture page does.
  RememberCaptureNaming(0, m_fields.format, reinterpret_cast<const WCHAR*>(m_fields.ext.c_str()),
                        reinterpret_cast<const WCHAR*>(m_fields.prefix.c_str()));
  SetModified(FALSE);
  return TRUE;
}

// ---- record ----

CRecordPage::CRecordPage() : CNamingPage(IDD_RECORD_PAGE, "Record", L"IDD_RECORD", true) {
  zv::prefs::SetPageTitle(this, m_psp, m_title, zv::prefs::Text("ids_zoltview_preferences_record", L"Record"));
}

BOOL CRecordPage::OnInitDialog() {
  // A working copy: the fields are filled from it, and OnApply changes it after all input has been
  // accepted.
  m_settings = CurrentRecordSettings();
  m_fields.prefix = m_settings.title;
  m_fields.format = m_settings.format;
  // One flag stands for two types. OnApply turns it back by comparing with "avi", so any other
  // type is stored as 0.
  m_fields.ext = m_settings.avi ? u"avi" : u"ser";
  CNamingPage::OnInitDialog();
  Check(m_hWnd, IDC_NAMING_RENAME, m_settings.show_rename);
  Check(m_hWnd, IDC_NAMING_LIMIT_TIME, m_settings.limit_time);
  Check(m_hWnd, IDC_NAMING_LIMIT_FRAME, m_settings.limit_frames);
  // The spin ranges are the same as the limits checked in OnApply; a change to one needs the
  // other. The check there is still needed because a number can be typed past the spin.
  Spin(m_hWnd, IDC_NAMING_TIME_SPIN, 1, 36000);
  Spin(m_hWnd, IDC_NAMING_FRAME_SPIN, 1, 1000000);
  ::SetDlgItemInt(m_hWnd, IDC_NAMING_TIME_EDIT, static_cast<UINT>(m_settings.time_limit), FALSE);
  ::SetDlgItemInt(m_hWnd, IDC_NAMING_FRAME_EDIT, static_cast<UINT>(m_settings.frame_limit), FALSE);
  // Called directly because OnChanged does nothing while m_ready is false.
  UpdateControls();
  m_ready = true;
  SetModified(FALSE);
  return TRUE;
}

void CRecordPage::UpdateControls() {
  const bool time = Checked(m_hWnd, IDC_NAMING_LIMIT_TIME), frames = Checked(m_hWnd, IDC_NAMING_LIMIT_FRAME);
  Enable(m_hWnd, IDC_NAMING_TIME_EDIT, time);
  Enable(m_hWnd, IDC_NAMING_TIME_SPIN, time);
  Enable(m_hWnd, IDC_NAMING_FRAME_EDIT, frames);
  Enable(m_hWnd, IDC_NAMING_FRAME_SPIN, frames);
}

BOOL CRecordPage::OnApply() {
  if (!m_ready) return TRUE;
  if (!ConfirmNaming()) return FALSE;
  const bool time = Checked(m_hWnd, IDC_NAMING_LIMIT_TIME), frames = Checked(m_hWnd, IDC_NAMING_LIMIT_FRAME);
  // Both numbers start from the current settings, and a field is read just when its limit is on.
  // With 60 held and the time limit switched off, whatever stands in the greyed field is ignored
  // and 60 is kept.
  int seconds = m_settings.time_limit, count = m_settings.frame_limit;
  if (time && !ReadNamingNumber(m_hWnd, IDC_NAMING_TIME_EDIT, 1, 36000, &seconds)) return FALSE;
  if (frames && !ReadNamingNumber(m_hWnd, IDC_NAMING_FRAME_EDIT, 1, 1000000, &count)) return FALSE;
  // Both numbers have been accepted by now, so m_settings is not left half changed by a refusal.
  m_settings.folder = U(m_Folder);
  m_settings.title = m_fields.prefix;
  m_settings.format = m_fields.format;
  m_settings.avi = m_fields.ext == u"avi";
  m_settings.show_rename = Checked(m_hWnd, IDC_NAMING_RENAME);
  m_settings.limit_time = time;
  m_settings.limit_frames = frames;
  m_settings.time_limit = seconds;
  m_settings.frame_limit = count;
  WriteSetting("Record", "Path", m_settings.folder);
  WriteSetting("Record", "Title", m_settings.title);
  WriteSetting("Record", "ShowRenameDlg", m_settings.show_rename ? 1 : 0);
  WriteSetting("Record", "Format", m_settings.format);
  WriteSetting("Record", "Ext", m_settings.avi ? 1 : 0);
  // The numbers are written when their limit is on, while the two flags below are written in both
  // cases. Switching a limit off thus leaves its last stored number for later.
  if (time) WriteSetting("Record", "LimitTime", seconds);
  if (frames) WriteSetting("Record", "LimitFrame", count);
  WriteSetting("Record", "bLimitTime", time ? 1 : 0);
  WriteSetting("Record", "bLimitFrame", frames ? 1 : 0);
  // The running program reads its values from the host's settings, so they are brought in step
  // with what was just stored.
  zv::prefs::Host().Settings().record_title = m_settings.title;
  zv::prefs::Host().Settings().record_format = m_settings.format;
  zv::prefs::Host().Settings().record_ext = m_settings.avi ? 1 : 0;
  zv::prefs::Host().Settings().record_show_rename = m_settings.show_rename;
  zv::prefs::Host().Settings().use_limit_time = time;
  zv::prefs::Host().Settings().use_limit_frame = frames;
  zv::prefs::Host().Settings().limit_time = seconds;
  zv::prefs::Host().Settings().limit_frame = count;
  SetModified(FALSE);
  return TRUE;
}

// ---- automatic capture (astronomy) ----

bool CAutoastroPage::s_all = false, CAutoastroPage::s_limited = true;
// These static values are shared by all instances of the page. They hold until OnInitDialog
// replaces them with the stored ones, whose defaults are the same.
int CAutoastroPage::s_times = 100, CAutoastroPage::s_slot = 6;

CAutoastroPage::CAutoastroPage(BOOL raw)
    : CNamingPage(IDD_AUTOASTRO_PAGE, "Autoastro", L"IDD_AUTO", false), m_bRaw(raw) {
  zv::prefs::SetPageTitle(this, m_psp, m_title, zv::prefs::Text("ids_autocapture", L"Capture"));
}

BOOL CAutoastroPage::OnInitDialog() {
  m_fields = SharedFields(m_bRaw != FALSE);
  CNamingPage::OnInitDialog();
  s_all = ReadSetting("Autoastro", "AutoastroAll", 0) != 0;
  s_limited = ReadSetting("Autoastro", "bAutoastroTimes", 1) != 0;
  s_times = zv::ReadAutoastroCount(ReadSetting("Autoastro", "AutoastroTimes", 100), 9999);
  s_slot = zv::ReadAutoastroCount(ReadSetting("Autoastro", "AutoastroInteval", 6), 3600);
  // The order is every frame, limited, slot, times. The last two are both int, so swapping them
  // would still compile.
  ShowTimeLapseChoice(m_hWnd, {s_all, s_limited, s_slot, s_times});
  UpdateControls();
  m_ready = true;
  SetModified(FALSE);
  return TRUE;
}

void CAutoastroPage::UpdateControls() {
  EnableTimeLapseFields(m_hWnd);
}

BOOL CAutoastroPage::OnApply() {
  if (!m_ready) return TRUE;
  if (!ConfirmNaming()) return FALSE;
  // A copy is handed out for reading, so a refused entry leaves the shared values untouched.
  TimeLapseChoice choice{s_all, s_limited, s_slot, s_times};
  if (!ReadTimeLapseChoice(m_hWnd, &choice)) return FALSE;
  s_all = choice.every_frame;
  s_limited = choice.limited;
  s_slot = choice.slot;
  s_times = choice.times;
  // Stored, so that the next start of the program keeps the user's choice.
  WriteSetting("Autoastro", "AutoastroAll", s_all ? 1 : 0);
  WriteSetting("Autoastro", "bAutoastroTimes", s_limited ? 1 : 0);
  // The interval has no use when every frame is taken, so the stored one is kept: with 6 stored,
  // choosing every frame leaves 6. The count is treated likewise when there is no limit.
  if (!s_all) WriteSetting("Autoastro", "AutoastroInteval", s_slot);
  if (s_limited) WriteSetting("Autoastro", "AutoastroTimes", s_times);
  zv::prefs::Host().Settings().autoastro_all = s_all;
  zv::prefs::Host().Settings().use_autoastro_times = s_limited;
  zv::prefs::Host().Settings().autoastro_interval = s_slot;
  zv::prefs::Host().Settings().autoastro_times = s_times;
  // m_Folder was filled by ConfirmNaming above, so this write depends on that call having
  // succeeded.
  WriteSetting("Autoastro", "Path", U(m_Folder));
  RememberCaptureNaming(0, m_fields.format, reinterpret_cast<const WCHAR*>(m_fields.ext.c_str()),
                        reinterpret_cast<const WCHAR*>(m_fields.prefix.c_str()));
  SetModified(FALSE);
  return TRUE;
}
