/*
 * Runs the calibration dialog. SetLine and edits of the fields lead to Recompute, which turns the
 * line's pixel length, the typed length and the chosen unit into pixels per metre. Recompute alone
 * changes m_result, and after OnInitDialog it alone switches the OK button. OnOK checks the name,
 * recomputes and adds the entry. OK and Cancel both destroy the window, and PostNcDestroy then
 * tells the host and deletes the object, so the dialog must be created with new. g_EndPoint is
 * shared with code that draws the line, which is why a change of it asks the host to repaint.
 */
#include "app/views/live/calibrate_dlg.h"

#include <cstdio>
#include <cstring>

#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "app/layers/core/value_text.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/live/calibrate_dlg_res.h"
#include "app/views/live/live_rules.h"
#include "app/views/magn/magn_file.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/view_services.h"

int g_EndPoint = 0;

void LoadEndPointSetting() {
  // The flag goes up before the read, so a second dialog in the same run cannot replace the user's
  // choice with the stored one.
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  g_EndPoint = zv::views::SettingInt("Settings", "EndPoint", 0) != 0 ? 1 : 0;
}

namespace {

// The pointer is good only while s lives. A temporary, as in W(Ascii(text)), lasts to the end of
// the full call, but the result must not be kept.
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

std::u16string WindowText(HWND w) {
  const int n = ::GetWindowTextLengthW(w);
  // One unit more than the length, because GetWindowTextW writes a terminator; the resize below
  // drops it again.
  std::u16string s(static_cast<size_t>(n) + 1, u'\0');
  ::GetWindowTextW(w, reinterpret_cast<WCHAR*>(s.data()), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

std::u16string Ascii(const char* text) {
  std::u16string s;
  // Going through unsigned char keeps bytes above 127 from being sign-extended: 0xE9 becomes
  // U+00E9, not U+FFE9.
  for (const char* p = text; *p; ++p) s.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  return s;
}

// The dialog's texts, translated when the translation library has them.
std::u16string Translated(const char* key) {
  static const struct {
    const char* key;
    const char16_t* text;
  } kTexts[] = {
      {"ids_zoltview_calibratedlg_toobig", u"The resolution is too big."},
      {"ids_zoltview_calibratedlg_toosmall", u"The resolution is too small."},
      {"ids_zoltview_calibratedlg_pixels", u"pixels"},
      {"ids_zoltview_calibratedlg_magnification", u"Please enter a magnification name of 1 to 31 characters."}};
  for (const auto& t : kTexts)
    if (std::strcmp(t.key, key) == 0) return zv::views::ImageDialogText(key, t.text);
  // A key outside the table serves as its own fallback text.
  return zv::views::ImageDialogText(key, Ascii(key).c_str());
}

}   // namespace

void CMFCMenuButtonEx::OnShowMenu() {
  // The check marks are set before the base class opens the popup, so the menu shows the style in
  // force at that moment.
  if (m_hMenu != nullptr) {
    ::CheckMenuItem(m_hMenu, ID_ENDPOINT_H, MF_BYCOMMAND | (g_EndPoint == 1 ? MF_CHECKED : MF_UNCHECKED));
    ::CheckMenuItem(m_hMenu, ID_ENDPOINT_NORMAL, MF_BYCOMMAND | (g_EndPoint == 0 ? MF_CHECKED : MF_UNCHECKED));
  }
  CMFCMenuButton::OnShowMenu();
}

BEGIN_MESSAGE_MAP(CCalibrateDlg, CDialog)
ON_EN_CHANGE(IDC_CALIB_LENGTH, OnFieldChange)
ON_CBN_SELCHANGE(IDC_CALIB_UNIT, OnFieldChange)
ON_CBN_SELCHANGE(IDC_CALIB_NAME, OnFieldChange)
ON_CBN_EDITCHANGE(IDC_CALIB_NAME, OnFieldChange)
ON_BN_CLICKED(IDC_CALIB_ENDPOINT, OnEndPoint)
END_MESSAGE_MAP()

CCalibrateDlg::CCalibrateDlg(CalibrationHost* host) : CDialog(IDD_CALIBRATE, nullptr), m_host(host) {
  LoadEndPointSetting();
  HMENU bar = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_CALIB_ENDPOINT));
  if (bar != nullptr) {
    // DestroyMenu also destroys submenus still attached, so the popup is taken off the bar first.
    // From then on m_menu belongs to the dialog, and the destructor frees it.
    m_menu = ::GetSubMenu(bar, 0);
    ::RemoveMenu(bar, 0, MF_BYPOSITION);   // the popup outlives its bar
    ::DestroyMenu(bar);
  }
  m_endPoint.m_hMenu = m_menu;
}

CCalibrateDlg::~CCalibrateDlg() {
  if (m_menu != nullptr) ::DestroyMenu(m_menu);
}

BOOL CCalibrateDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  zv::views::TranslateImageDialog(m_hWnd, L"IDD_CALIBRATE");
  m_endPoint.SubclassDlgItem(IDC_CALIB_ENDPOINT, this);
  HWND names = ::GetDlgItem(m_hWnd, IDC_CALIB_NAME);
  for (const WCHAR* n : {L"4X", L"10X", L"20X", L"40X", L"100X"})
    ::SendMessageW(names, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n));
  const auto& units = zv::layers::Units();
  HWND unit_list = ::GetDlgItem(m_hWnd, IDC_CALIB_UNIT);
  int offered = 0;
  // Slot 0 is skipped and the loop stops at the first unused slot or one without a factor, so list
  // row r stands for slot r + 1. SelectedUnit relies on this; sorting the list would break it.
  for (int i = 1; i < 12 && units.slots[i].used && units.slots[i].factor > 0; ++i, ++offered) {
    const std::u16string item = std::u16string(zv::layers::UnitsView(units.slots[i].name, 64)) + u" (" +
                                std::u16string(zv::layers::UnitsView(units.slots[i].symbol, 16)) + u")";
    ::SendMessageW(unit_list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item)));
  }
  // The measurement module's unit when it is a length unit, else the unit chosen last time.
  int unit = units.current;
  if (unit < 1) {
    unit = zv::views::SettingInt("Settings", "Man2DlgCombo", 4);
    if (unit < 1) unit = 4;
  }
  // A stored unit beyond the list falls back to the last one: 9 with 5 offered gives 5. With none
  // offered, unit becomes 0 and nothing is selected.
  if (unit > offered) unit = offered;
  // CB_SETCURSEL sends no CBN_SELCHANGE, so Recompute does not run here and OK has to be disabled
  // by hand.
  if (unit >= 1) ::SendMessageW(unit_list, CB_SETCURSEL, static_cast<WPARAM>(unit - 1), 0);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), FALSE);
  return TRUE;
}

int CCalibrateDlg::SelectedUnit() const {
  if (m_hWnd == nullptr) return -1;
  const LRESULT sel = ::SendDlgItemMessageW(m_hWnd, IDC_CALIB_UNIT, CB_GETCURSEL, 0, 0);
  return sel == CB_ERR ? -1 : static_cast<int>(sel) + 1;
}

std::u16string CCalibrateDlg::NameText() const {
  HWND combo = ::GetDlgItem(m_hWnd, IDC_CALIB_NAME);
  const LRESULT sel = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // At CBN_SELCHANGE the edit part can still hold the old text, so the selected row is read from
  // the list; the window text counts when no row is selected.
  if (sel != CB_ERR) {
    const LRESULT n = ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
    if (n >= 0) {
      std::u16string s(static_cast<size_t>(n) + 1, u'\0');
      ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(s.data()));
      s.resize(static_cast<size_t>(n));
      return s;
    }
  }
  return WindowText(combo);
}

void CCalibrateDlg::SetLine(const double points[4]) {
  for (int i = 0; i < 4; ++i) m_points[i] = points[i];
  m_pixelLength = zv::live::LineLength(points[0], points[1], points[2], points[3]);
  // The view may report a line before the window exists: the length is kept, and Recompute returns
  // at once.
  if (m_hWnd != nullptr) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", m_pixelLength);
    ::SetDlgItemTextW(m_hWnd, IDC_CALIB_PIXELS, W(Ascii(text)));
  }
  if (m_host) m_host->CalibrationRepaint();
  Recompute();
}

std::u16string CCalibrateDlg::FormatLineLabel() const {
  const int unit = SelectedUnit();
  if (unit < 1) return {};
  double length = 0;
  // A length that does not parse is shown as 0.000. A line of 250.5 pixels with 100 typed gives
  // "250.500 pixels, 100.000 " and the unit's symbol.
  if (!zv::live::ParseWholeNumber(WindowText(::GetDlgItem(m_hWnd, IDC_CALIB_LENGTH)), &length)) length = 0;
  char text[96];
  std::snprintf(text, sizeof text, "%.3f ", m_pixelLength);
  std::u16string out = Ascii(text) + Translated("ids_zoltview_calibratedlg_pixels");
  std::snprintf(text, sizeof text, ", %.3f ", length);
  out += Ascii(text);
  out += zv::layers::UnitsView(zv::layers::Units().slots[unit].symbol, 16);
  return out;
}

void CCalibrateDlg::Recompute() {
  if (m_hWnd == nullptr) return;
  HWND ok = ::GetDlgItem(m_hWnd, IDOK);
  // Common exit for unusable input: it shows the given text, or clears the field, and the -1 stops
  // OnOK from adding an entry.
  auto none = [&](const std::u16string& shown) {
    ::SetDlgItemTextW(m_hWnd, IDC_CALIB_RESULT, W(shown));
    ::EnableWindow(ok, FALSE);
    m_result = -1.0;
  };
  const int unit = SelectedUnit();
  if (unit < 1) return none(u"");
  // The unit is remembered as soon as it is selected, even if the length is not usable yet.
  if (zv::views::Services().profile_writer)
    zv::views::Services().profile_writer->WriteInt("Settings", "Man2DlgCombo", unit);
  const zv::live::CalibrationResult r = zv::live::ComputeCalibration(
      m_pixelLength, WindowText(::GetDlgItem(m_hWnd, IDC_CALIB_LENGTH)), zv::layers::Units().slots[unit].factor);
  if (!r.Valid()) return none(r.message ? Translated(r.message) : u"");
  char text[96];
  std::snprintf(text, sizeof text, zv::layers::SingleFormat(zv::layers::LayerState()), r.pixels_per_metre);
  ::SetDlgItemTextW(m_hWnd, IDC_CALIB_RESULT, W(Ascii(text)));
  ::EnableWindow(ok, !zv::live::NormaliseMagnName(NameText()).empty());
  m_result = r.pixels_per_metre;
}

void CCalibrateDlg::OnFieldChange() {
  // The line's label contains the typed length and the unit, so the view has to redraw as well.
  Recompute();
  if (m_host) m_host->CalibrationRepaint();
}

void CCalibrateDlg::OnEndPoint() {
  g_EndPoint = m_endPoint.m_nMenuResult == ID_ENDPOINT_H ? 1 : 0;
  if (m_host) m_host->CalibrationRepaint();
  if (zv::views::Services().profile_writer)
    zv::views::Services().profile_writer->WriteInt("Settings", "EndPoint", g_EndPoint);
}

void CCalibrateDlg::OnOK() {
  const std::u16string name = zv::live::NormaliseMagnName(NameText());
  // The host's flag is raised just while the message box runs, since the box lets other messages
  // through.
  auto refuse = [&](const std::u16string& text) {
    if (m_host) m_host->SetCalibrationMessageFlag(1);
    zv::views::ShowMessage(text, MB_OK | MB_ICONERROR);
    if (m_host) m_host->SetCalibrationMessageFlag(0);
  };
  if (!zv::live::MagnNameLengthOk(name)) {
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_CALIB_NAME));
    refuse(Translated("ids_zoltview_calibratedlg_magnification"));
    return;
  }
  if (MagnHasName(W(name))) {
    const std::u16string format = zv::views::ImageDialogText("ids_zoltview_calibratedlg_magnificationexists",
                                                             u"The magnification %s exists already.");
    WCHAR text[512];
    wsprintfW(text, W(format), W(name));
    refuse(reinterpret_cast<const char16_t*>(text));
    return;
  }
  // Takes the fields as they stand now. If they give no positive result, the dialog stays open.
  Recompute();
  if (!(m_result > 0)) return;
  // Set before the window goes, so that the host can read AcceptedName when CalibrationClosed is
  // called.
  m_name = name;
  MagnAddEntry(m_result, W(name));
  // The dialog is modeless, so it is destroyed instead of ended. The object is deleted during this
  // call; no member may be used after it.
  DestroyWindow();
}

void CCalibrateDlg::OnCancel() {
  // An empty accepted name marks a cancelled calibration.
  m_name.clear();
  DestroyWindow();
}

void CCalibrateDlg::PostNcDestroy() {
  // The host hears of the closing while the object still exists; it must drop its pointer here.
  if (m_host) m_host->CalibrationClosed();
  delete this;
}
