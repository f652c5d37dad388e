/*
 * Runs a dialog that takes a resolution from a table entry or from typed text and keeps it in
 * m_resolution in pixels per metre, whatever unit is on display. ShowResolution writes that value
 * into the box in the selected unit, with m_showing set so that the write does not count as
 * typing. In OnOK, m_fromTable decides whether m_resolution stands as it is or the box is parsed.
 * The table, the reader and the writer may each be null.
 */
#include "app/views/edit/ui/res_dlg.h"

#include "app/common/settings/app_settings.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "app/layers/core/value_text.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/edit/core/resolution_rules.h"
#include "app/views/edit/ui/res_dlg_res.h"
#include "app/views/magn/magn_table.h"

namespace {

// Relies on WCHAR being 16 bits wide on Windows. The pointer holds only as long as s, so a
// temporary serves within one full expression but not beyond it.
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

std::u16string WindowText(HWND w) {
  const int n = GetWindowTextLengthW(w);
  // GetWindowTextW also writes a terminating 0, so the string starts one unit longer and is cut
  // back afterwards.
  std::u16string s(static_cast<size_t>(n) + 1, u'\0');
  GetWindowTextW(w, reinterpret_cast<WCHAR*>(s.data()), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

}   // namespace

BEGIN_MESSAGE_MAP(CResDlg, CDialog)
ON_CBN_SELCHANGE(IDC_RES_UNIT, OnUnitChange)
ON_CBN_SELCHANGE(IDC_RES_MAGN, OnMagnChange)
ON_EN_CHANGE(IDC_RES_VALUE, OnValueChange)
END_MESSAGE_MAP()

CResDlg::CResDlg(const zv::magn::MagnTable* table, zv::ProfileReader* reader, zv::ProfileWriter* writer, CWnd* parent)
    : CDialog(IDD_RES, parent), m_table(table), m_reader(reader), m_writer(writer) {}

BOOL CResDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  zv::views::TranslateImageDialog(m_hWnd, L"IDD_RES");
  const auto& units = zv::layers::Units();
  HWND unit_list = ::GetDlgItem(m_hWnd, IDC_RES_UNIT);
  // Length units 1 to 11 (the pixel is not offered), up to the first one not defined.
  int offered = 0;
  for (int i = 1; i < 12 && units.slots[i].used && units.slots[i].factor > 0; ++i, ++offered) {
    const std::u16string item = std::u16string(zv::layers::UnitsView(units.slots[i].name, 64)) + u" (" +
                                std::u16string(zv::layers::UnitsView(units.slots[i].symbol, 16)) + u")";
    // The unit number is stored as item data at the index the list returned, so SelectedUnit does
    // not depend on the row order.
    const LRESULT at = ::SendMessageW(unit_list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item)));
    ::SendMessageW(unit_list, CB_SETITEMDATA, static_cast<WPARAM>(at), i);
  }
  const int stored = m_reader != nullptr ? m_reader->GetInt("Settings", "ResDlgCombo", 4) : 4;
  // The stored setting is a list row, not a unit number, and is fitted to the rows on offer.
  const int choice = zv::edit::ClampUnitChoice(stored, offered);
  if (choice >= 0) ::SendMessageW(unit_list, CB_SETCURSEL, static_cast<WPARAM>(choice), 0);
  ShowResolution();

  HWND magn = ::GetDlgItem(m_hWnd, IDC_RES_MAGN);
  const std::u16string custom = zv::views::ImageDialogText("ids_color_custom", u"Custom");
  ::SendMessageW(magn, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(custom)));
  if (m_table != nullptr)
    for (int i = 0; i < m_table->Count(); ++i)
      ::SendMessageW(magn, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(zv::magn::EntryName(m_table->entries[i]))));
  ::SendMessageW(magn, CB_SETCURSEL, 0, 0);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), FALSE);
  m_fromTable = TRUE;
  return TRUE;
}

int CResDlg::SelectedUnit() const {
  HWND list = ::GetDlgItem(m_hWnd, IDC_RES_UNIT);
  const LRESULT sel = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
  if (sel == CB_ERR) return -1;
  return static_cast<int>(::SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
}

double CResDlg::SelectedRatio() const {
  const int unit = SelectedUnit();
  return unit > 0 ? zv::layers::Units().slots[unit].factor : 0;
}

void CResDlg::ShowResolution() {
  const double ratio = SelectedRatio();
  // Without a selected unit the ratio is 0, and the division below would have no meaning.
  if (!(ratio > 0)) {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), FALSE);
    return;
  }
  // Setting the text raises EN_CHANGE during the call itself; OnValueChange would then clear
  // m_fromTable if the flag were not up.
  m_showing = true;
  ::SetDlgItemTextW(m_hWnd, IDC_RES_VALUE, W(zv::layers::FormatSingle(zv::layers::LayerState(), m_resolution / ratio)));
  m_showing = false;
}

void CResDlg::OnUnitChange() {
  ShowResolution();
}

void CResDlg::OnMagnChange() {
  const LRESULT sel = ::SendDlgItemMessageW(m_hWnd, IDC_RES_MAGN, CB_GETCURSEL, 0, 0);
  HWND edit = ::GetDlgItem(m_hWnd, IDC_RES_VALUE);
  // Row 0 is the custom entry, so table entry 0 stands in row 1. Choosing custom only unlocks the
  // box and keeps the value shown.
  if (sel == CB_ERR || sel == 0 || m_table == nullptr || sel > m_table->Count()) {
    ::EnableWindow(edit, TRUE);
    return;
  }
  m_resolution = m_table->entries[static_cast<size_t>(sel - 1)].pixelsPerMetre;
  ShowResolution();
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), TRUE);
  ::EnableWindow(edit, FALSE);
  m_fromTable = TRUE;
}

void CResDlg::OnValueChange() {
  if (m_showing) return;
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), TRUE);
  m_fromTable = FALSE;
}

void CResDlg::ShowInputError(const std::u16string& text) {
  AfxMessageBox(W(text), MB_OK | MB_ICONERROR);
}

void CResDlg::OnOK() {
  const int unit = SelectedUnit();
  if (unit < 0) {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), FALSE);
    return;
  }
  // A table value skips the box and so keeps digits that the formatted text may have rounded off.
  if (!m_fromTable) {
    HWND edit = ::GetDlgItem(m_hWnd, IDC_RES_VALUE);
    double value = 0;
    switch (zv::edit::ParseResolutionInput(WindowText(edit), SelectedRatio(), &value)) {
      case zv::edit::ResolutionInput::kOk: m_resolution = value; break;
      // Both errors return before CDialog::OnOK, so the dialog stays open with the focus in the
      // box.
      case zv::edit::ResolutionInput::kInvalidNumber:
        ::SetFocus(edit);
        ShowInputError(zv::views::ImageDialogText("ids_layerdll_invalidnumber", u"Please enter a valid number."));
        return;
      case zv::edit::ResolutionInput::kOutOfRange:
        ::SetFocus(edit);
        ShowInputError(zv::views::ImageDialogText("ids_outofrange", u"The value is out of range."));
        return;
    }
  }
  // Reached only once the input is accepted, so a refused value leaves the stored unit row alone.
  if (m_writer != nullptr) {
    const LRESULT sel = ::SendDlgItemMessageW(m_hWnd, IDC_RES_UNIT, CB_GETCURSEL, 0, 0);
    m_writer->WriteInt("Settings", "ResDlgCombo", static_cast<int32_t>(sel));
  }
  CDialog::OnOK();
}
