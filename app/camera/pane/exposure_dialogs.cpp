/*
 * Shows an exposure time on a button that looks like a label until the mouse is over it, and takes
 * a new time through modal dialogs. A dialog gets its limits and start value in the constructor,
 * fills its fields in OnInitDialog and stores the accepted value in m_nResult before
 * EndDialog(IDOK), so the caller reads m_nResult after DoModal. The unit is microseconds, except
 * in CExposureTimeFbsDlg, which works in whole milliseconds throughout. An entry that fails its
 * check leaves the dialog open with a message.
 */
#include "app/camera/pane/exposure_dialogs.h"

#include <commctrl.h>

#include <cstdio>

#include "app/camera/pane/camera_pane_res.h"
#include "app/camera/pane/pane_services.h"
#include "app/camera/pane/rules/exposure_time.h"
#include "app/common/styles/ui_styles.h"

using zv::pane::PaneText;

// Widens byte by byte without decoding UTF-8, so the text passed in has to be ASCII.
std::u16string zv::pane::Utf16(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}
using zv::pane::Utf16;

// ---- CExposureButton ----

BEGIN_MESSAGE_MAP(CExposureButton, CButton)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

void CExposureButton::OnMouseMove(UINT, CPoint) {
  Default();
  if (m_nHover) return;
  // WM_MOUSEMOVE keeps coming while the mouse moves; the flag limits the style switch and the
  // tracking request to the first one.
  m_nHover = 1;
  // Clearing the bits of BS_OWNERDRAW (0xB) leaves button type 0, a plain push button that the
  // system paints.
  const LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
  ::SetWindowLongW(m_hWnd, GWL_STYLE, style & ~0xBL);
  Invalidate();
  // Windows sends WM_MOUSELEAVE on request, one message per request, so every new entry of the
  // mouse has to ask again.
  TRACKMOUSEEVENT tme{};
  tme.cbSize = sizeof tme;
  tme.dwFlags = TME_LEAVE;
  tme.hwndTrack = m_hWnd;
  ::TrackMouseEvent(&tme);
}

void CExposureButton::OnMouseLeave() {
  Default();
  if (!m_nHover) return;
  m_nHover = 0;
  // The whole type nibble is cleared before BS_OWNERDRAW goes in, so no bits of another button
  // type mix with it.
  const LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
  ::SetWindowLongW(m_hWnd, GWL_STYLE, (style & ~0xFL) | BS_OWNERDRAW);
  Invalidate();
}

void CExposureButton::DrawItem(LPDRAWITEMSTRUCT item) {
  // While hovered and enabled the button is left to the system's push-button look; a disabled one
  // keeps the label look, in grey, even under the mouse.
  if (m_nHover && ::IsWindowEnabled(m_hWnd)) return;
  RECT rect;
  ::GetClientRect(m_hWnd, &rect);
  WCHAR text[257] = {};
  ::GetWindowTextW(m_hWnd, text, 256);
  HDC dc = item->hDC;
  // The parent's font makes the label match the dialog. The old font goes back into the DC at the
  // end, since the DC belongs to the caller.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(::GetParent(m_hWnd), WM_GETFONT, 0, 0)));
  ::SetBkMode(dc, TRANSPARENT);
  HBRUSH face = ::CreateSolidBrush(VmBackgroundColor());
  ::FillRect(dc, &rect, face);
  ::DeleteObject(face);
  ::SetTextColor(dc, ::IsWindowEnabled(m_hWnd) ? ::GetSysColor(COLOR_BTNTEXT) : ::GetSysColor(COLOR_GRAYTEXT));
  ::DrawTextW(dc, text, -1, &rect, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  ::SelectObject(dc, old);
}

// ---- the entry dialogs ----

std::string CExposureTimeBaseDlg::FieldText(int id) const {
  WCHAR text[256] = {};
  ::GetDlgItemTextW(m_hWnd, id, text, 256);
  std::string out;
  // A character outside ASCII becomes '?', so it stays visible to the parser as a non-digit
  // instead of being cut to a byte that might pass for one.
  for (const WCHAR* p = text; *p; ++p) out += *p < 0x80 ? static_cast<char>(*p) : '?';
  return out;
}

// WM_NEXTDLGCTL, unlike SetFocus, keeps the dialog's default button in step and selects the text
// of an edit field.
void CExposureTimeBaseDlg::FocusField(int id) {
  ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, id)), TRUE);
}

void CExposureTimeBaseDlg::ShowMessage(const char* key, bool outOfRange) {
  std::u16string text = PaneText(key);
  if (outOfRange)
    text =
        FormatWithTwoStrings(text, u"The exposure time must lie between %s and %s.",
                             Utf16(zv::pane::FormatExposureTime(m_nMin)), Utf16(zv::pane::FormatExposureTime(m_nMax)));
  const std::u16string caption = PaneText("ids_zoltview_camerapane_camera");
  ::MessageBoxW(m_hWnd, reinterpret_cast<const WCHAR*>(text.c_str()), reinterpret_cast<const WCHAR*>(caption.c_str()),
                MB_ICONINFORMATION);
}

BEGIN_MESSAGE_MAP(CExposureTimeDlg, CDialog)
ON_EN_CHANGE(IDC_TIME_MS, OnEditChange)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

CExposureTimeDlg::CExposureTimeDlg(uint32_t min, uint32_t max, uint32_t initial, CWnd* parent)
    : CExposureTimeBaseDlg(IDD_EXPOSURETIME_MS, min, max, initial, parent) {}

// The spin control counts microseconds while the field shows milliseconds: position 12345 reads
// "12.345", and a step of 1 is 0.001 ms.
BOOL CExposureTimeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  zv::pane::TranslateDialog(m_hWnd, L"IDD_EXPOSURETIME");
  ::SendDlgItemMessageW(m_hWnd, IDC_TIME_MS_SPIN, UDM_SETRANGE32, m_nMin, m_nMax);
  ::SendDlgItemMessageW(m_hWnd, IDC_TIME_MS_SPIN, UDM_SETPOS32, 0, m_nInitial);
  char range[128];
  std::snprintf(range, sizeof range, " [%.3f, %.3f] ms", m_nMin / 1000.0, m_nMax / 1000.0);
  zv::pane::SetDlgText(m_hWnd, IDC_TIME_RANGE, PaneText("ids_zoltview_camerapane_range") + Utf16(range));
  char value[64];
  std::snprintf(value, sizeof value, "%.3f", m_nInitial / 1000.0);
  zv::pane::SetDlgText(m_hWnd, IDC_TIME_MS, std::string(value));
  return TRUE;
}

// Runs during typing, so a half-typed or out-of-range entry is passed over silently and the spin
// control keeps its last valid position.
void CExposureTimeDlg::OnEditChange() {
  uint32_t us = 0;
  if (zv::pane::ParseMillisecondsEntry(FieldText(IDC_TIME_MS), m_nMin, m_nMax, &us) == zv::pane::EntryResult::kOk)
    ::SendDlgItemMessageW(m_hWnd, IDC_TIME_MS_SPIN, UDM_SETPOS32, 0, us);
}

void CExposureTimeDlg::OnVScroll(UINT, UINT, CScrollBar* bar) {
  Default();
  if (!bar || ::GetDlgCtrlID(reinterpret_cast<CWnd*>(bar)->m_hWnd) != IDC_TIME_MS_SPIN) return;
  // The scroll message carries a 16-bit position, too small for microseconds above 65535, so the
  // full one is asked from the control.
  const auto pos = static_cast<uint32_t>(::SendDlgItemMessageW(m_hWnd, IDC_TIME_MS_SPIN, UDM_GETPOS32, 0, 0));
  char value[64];
  std::snprintf(value, sizeof value, "%.3f", pos / 1000.0);
  zv::pane::SetDlgText(m_hWnd, IDC_TIME_MS, std::string(value));
}

void CExposureTimeDlg::OnOK() {
  uint32_t us = 0;
  switch (zv::pane::ParseMillisecondsEntry(FieldText(IDC_TIME_MS), m_nMin, m_nMax, &us)) {
    case zv::pane::EntryResult::kOk:
      m_nResult = us;
      EndDialog(IDOK);
      return;
    case zv::pane::EntryResult::kEmpty:
      // Focus moves before the message box opens, so it returns to the field when the box closes.
      FocusField(IDC_TIME_MS);
      ShowMessage("ids_zoltview_camerapane_timeempty", false);
      return;
    case zv::pane::EntryResult::kInvalid:
      FocusField(IDC_TIME_MS);
      ShowMessage("ids_zoltview_camerapane_timeinvalid", false);
      return;
    case zv::pane::EntryResult::kOutOfRange:
      FocusField(IDC_TIME_MS);
      ShowMessage("ids_zoltview_camerapane_timeinoutofrange", true);
      return;
  }
}

CExposureTimeMDlg::CExposureTimeMDlg(uint32_t min, uint32_t max, uint32_t initial, CWnd* parent, bool hours)
    : CExposureTimeBaseDlg(hours ? IDD_EXPOSURETIME_H : IDD_EXPOSURETIME_M, min, max, initial, parent),
      m_bHours(hours) {}

BOOL CExposureTimeMDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  zv::pane::TranslateDialog(m_hWnd, L"IDD_EXPOSURETIME");
  zv::pane::TranslateControl(::GetDlgItem(m_hWnd, IDC_TIME_US_LABEL), L"ids_us");
  // In the hours dialog minutes wrap at 59; in the minutes dialog they run as far as the maximum
  // exposure needs.
  const unsigned minuteMax = m_bHours ? 59 : zv::pane::MinutesFieldMax(m_nMax);
  struct Field {
    int edit, spin;
    int limit;
    unsigned low, high, value;
  };
  const zv::pane::ExposureParts p = zv::pane::SplitExposureTime(m_nInitial);
  // An hour is 3600000000 us and a uint32_t ends at 4294967295, so the hours value is at most 1
  // and one digit is enough. As an example, 3723004005 us is 1 h 2 min 3 s 4 ms 5 us.
  const Field fields[] = {
      {IDC_TIME_US, IDC_TIME_US_SPIN, 3, 0, 999, p.microseconds},
      {IDC_TIME_MS, IDC_TIME_MS_SPIN, 3, 0, 999, p.milliseconds},
      {IDC_TIME_S, IDC_TIME_S_SPIN, 2, 0, 59, p.seconds},
      {IDC_TIME_M, IDC_TIME_M_SPIN, m_bHours ? 2 : (minuteMax < 10 ? 1 : 2), 0, minuteMax, p.minutes},
      {IDC_TIME_H, IDC_TIME_H_SPIN, 1, static_cast<unsigned>(m_nMin / 3600000000u),
       static_cast<unsigned>(m_nMax / 3600000000u), p.hours},
  };
  for (const Field& f : fields) {
    // The same table serves both templates; a field the template lacks is skipped.
    if (!::GetDlgItem(m_hWnd, f.edit)) continue;
    ::SendDlgItemMessageW(m_hWnd, f.edit, EM_LIMITTEXT, static_cast<WPARAM>(f.limit), 0);
    ::SendDlgItemMessageW(m_hWnd, f.spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, f.edit)), 0);
    ::SendDlgItemMessageW(m_hWnd, f.spin, UDM_SETRANGE32, f.low, f.high);
    ::SendDlgItemMessageW(m_hWnd, f.spin, UDM_SETPOS32, 0, f.value);
    ::SetDlgItemInt(m_hWnd, f.edit, f.value, FALSE);
  }
  zv::pane::SetDlgText(m_hWnd, IDC_TIME_RANGE,
                       PaneText("ids_zoltview_camerapane_range") + u" [" + Utf16(zv::pane::FormatExposureTime(m_nMin)) +
                           u", " + Utf16(zv::pane::FormatExposureTime(m_nMax)) + u"]");
  return TRUE;
}

void CExposureTimeMDlg::OnOK() {
  uint64_t v[5] = {};   // us, ms, h, m, s: the reading order
  const int ids[5] = {IDC_TIME_US, IDC_TIME_MS, IDC_TIME_H, IDC_TIME_M, IDC_TIME_S};
  for (int i = 0; i < 5; ++i) {
    // A field the template lacks keeps the 0 from the initializer and adds nothing to the total.
    if (!::GetDlgItem(m_hWnd, ids[i])) continue;
    if (!zv::pane::ParseCountField(FieldText(ids[i]), &v[i])) {
      FocusField(ids[i]);
      ShowMessage("ids_zoltview_camerapane_timeinvalid", false);
      return;
    }
  }
  uint32_t total = 0;
  // The arguments go from hours down to microseconds, unlike the array. A failure here concerns
  // the sum, so no single field gets the focus.
  if (zv::pane::CheckExposureTotal(v[2], v[3], v[4], v[1], v[0], m_nMin, m_nMax, &total) !=
      zv::pane::EntryResult::kOk) {
    ShowMessage("ids_zoltview_camerapane_timeinoutofrange", true);
    return;
  }
  m_nResult = total;
  EndDialog(IDOK);
}

CExposureTimeFbsDlg::CExposureTimeFbsDlg(uint32_t min, uint32_t max, uint32_t initial, CWnd* parent)
    : CExposureTimeBaseDlg(IDD_EXPOSURETIME_FBS, min, max, initial, parent) {}

// Limits, spin position and field text are all whole milliseconds here, so nothing is scaled.
BOOL CExposureTimeFbsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  zv::pane::TranslateDialog(m_hWnd, L"IDD_EXPOSURETIME");
  ::SendDlgItemMessageW(m_hWnd, IDC_TIME_MS_SPIN, UDM_SETRANGE32, m_nMin, m_nMax);
  ::SendDlgItemMessageW(m_hWnd, IDC_TIME_MS_SPIN, UDM_SETPOS32, 0, m_nInitial);
  char range[64];
  std::snprintf(range, sizeof range, " [%u, %u] ms", m_nMin, m_nMax);
  zv::pane::SetDlgText(m_hWnd, IDC_TIME_RANGE, PaneText("ids_zoltview_camerapane_range") + Utf16(range));
  ::SetDlgItemInt(m_hWnd, IDC_TIME_MS, m_nInitial, FALSE);
  return TRUE;
}

// Takes the spin control's position instead of parsing the field, so OK closes the dialog without
// an error message.
void CExposureTimeFbsDlg::OnOK() {
  m_nResult = static_cast<uint32_t>(::SendDlgItemMessageW(m_hWnd, IDC_TIME_MS_SPIN, UDM_GETPOS32, 0, 0));
  EndDialog(IDOK);
}
