// The print, file-format, grid, cursor and batch-recording pages and the sheet (see prefs_sheet.h).
// clang-format off
#include <windows.h>
// clang-format on
#include <commctrl.h>
#include <winspool.h>

#include <algorithm>
#include <cmath>

#include "app/common/scope_messages.h"
#include "app/layers/core/layer_state.h"
#include "app/shell/prefs/prefs_common.h"
#include "app/shell/prefs/prefs_host.h"
#include "app/shell/prefs/prefs_res.h"
#include "app/shell/prefs/prefs_sheet.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/view/view_services.h"
#include "platform/pictio/options.h"

using zv::prefs::ComboSelection;
using zv::prefs::FillCombo;
using zv::prefs::Text;
using zv::prefs::WriteInt;
using zv::prefs::WriteString;

namespace {

// Casting between WCHAR and char16_t works because both are 16 bits wide on Windows. The length is
// passed explicitly, so a null inside the string would not cut it short.
std::u16string U16(const CString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(static_cast<LPCWSTR>(s)), static_cast<size_t>(s.GetLength()));
}
// This direction goes through a null-terminated pointer, so the result ends at the first null
// character. An empty string gives an empty CString.
CString FromU16(const std::u16string& s) {
  return CString(reinterpret_cast<LPCWSTR>(s.c_str()));
}
// The extra element leaves room for the terminating null. An empty field gives a length of 0 and a
// one-element buffer, which comes back as an empty string.
CString ItemText(HWND dialog, int id) {
  const int n = ::GetWindowTextLengthW(::GetDlgItem(dialog, id));
  std::vector<WCHAR> buf(static_cast<size_t>(n) + 1, 0);
  ::GetDlgItemTextW(dialog, id, buf.data(), n + 1);
  return CString(buf.data());
}
// The value -1 is the button's own mark for its automatic colour. A setting equal to that colour
// is shown as the automatic choice, and ButtonColor turns the mark back into a real colour on
// Apply.
void ShowColor(CMFCColorButton& button, COLORREF color) {
  button.SetColor(color == button.GetAutomaticColor() ? static_cast<COLORREF>(-1) : color);
}
// Resolves the -1 mark so that callers store a usable colour. Without this, 0xFFFFFFFF would end
// up in the settings.
COLORREF ButtonColor(const CMFCColorButton& button) {
  const COLORREF c = button.GetColor();
  return c == static_cast<COLORREF>(-1) ? button.GetAutomaticColor() : c;
}
int ScreenDpiY() {
  HDC dc = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
  ::ReleaseDC(nullptr, dc);
  // The result is used as a divisor in OnDrawItem, so it must not be zero.
  return dpi > 0 ? dpi : 96;
}
// Returns a reference to the host's font, not a copy. OnApply replaces the running program's print
// font by assigning through it.
LOGFONTW& ProcessPrintFont() {
  return zv::prefs::Host().PrintFont();
}

}   // namespace

// ---- print page ----

BEGIN_MESSAGE_MAP(CPrnPage, CMFCPropertyPage)
ON_EN_CHANGE(IDC_PRN_HEADER, OnChanged)
ON_EN_CHANGE(IDC_PRN_FOOTER, OnChanged)
ON_BN_CLICKED(IDC_PRN_ITEM, OnChanged)
ON_BN_CLICKED(IDC_PRN_TABLE, OnTableClicked)
ON_CBN_SELCHANGE(IDC_PRN_STYLE, OnChanged)
ON_BN_CLICKED(IDC_PRN_FONT, OnFont)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CPrnPage::CPrnPage() : CMFCPropertyPage(IDD_PRN) {
  zv::prefs::SetPageTitle(this, m_psp, m_title, Text("ids_zoltview_preferences_prn", L"Print"));
  const auto& s = zv::prefs::Host().Settings();
  m_header = FromU16(s.header);
  m_footer = FromU16(s.footer);
  m_item = s.prn_item;
  m_table = s.prn_table;
  m_style = s.prn_style;
  // This is a working copy. OnFont edits it and OnDrawItem shows it, while the host's font stays
  // unchanged until OnApply.
  m_font = ProcessPrintFont();
}

// Setting the two edit texts sends EN_CHANGE, which reaches OnChanged and marks the page as
// modified. The call that clears the mark therefore has to come after all the fields are filled.
BOOL CPrnPage::OnInitDialog() {
  CMFCPropertyPage::OnInitDialog();
  zv::prefs::TranslateDialog(m_hWnd, L"IDD_PRN");
  ::SetDlgItemTextW(m_hWnd, IDC_PRN_HEADER, m_header);
  ::SetDlgItemTextW(m_hWnd, IDC_PRN_FOOTER, m_footer);
  ::CheckDlgButton(m_hWnd, IDC_PRN_ITEM, m_item ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, IDC_PRN_TABLE, m_table ? BST_CHECKED : BST_UNCHECKED);
  // The position in the list is the stored value, so the order of the entries must not change.
  // Clamping keeps a valid selection for a bad stored value: 7 selects entry 2 and -1 selects
  // entry 0.
  FillCombo(m_hWnd, IDC_PRN_STYLE,
            {{"ids_zoltview_prn_always", L"Always on its own pages"},
             {"ids_zoltview_prn_auto", L"Automatic"},
             {"ids_zoltview_prn_dont", L"Directly below the image"}},
            std::clamp(m_style, 0, 2));
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PRN_STYLE), m_table ? TRUE : FALSE);
  SetModified(FALSE);   // filling the fields is no change
  return TRUE;
}

void CPrnPage::OnChanged() {
  SetModified();
}

// The style has a meaning only with the table switched on, so its combo follows the check box.
// Disabling keeps the selection, and OnApply saves it even while the combo is grey.
void CPrnPage::OnTableClicked() {
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_PRN_STYLE), ::IsDlgButtonChecked(m_hWnd, IDC_PRN_TABLE) == BST_CHECKED);
  SetModified();
}

void CPrnPage::OnDrawItem(int id, LPDRAWITEMSTRUCT draw) {
  if (id != IDC_PRN_SAMPLE) {
    CMFCPropertyPage::OnDrawItem(id, draw);
    return;
  }
  ::FillRect(draw->hDC, &draw->rcItem, ::GetSysColorBrush(COLOR_WINDOW));
  // The sample is drawn in the working font, so it shows a choice that has not been applied yet.
  // If the font cannot be created, a stock font takes its place.
  HFONT font = ::CreateFontIndirectW(&m_font);
  HGDIOBJ old = ::SelectObject(draw->hDC, font != nullptr ? font : ::GetStockObject(DEFAULT_GUI_FONT));
  // lfHeight is negative when it gives the character height, hence the absolute value. Points are
  // 1/72 inch: a height of -16 at 96 dots per inch gives 16 * 72 / 96 = 12 points.
  const int points = static_cast<int>(std::lround(std::abs(m_font.lfHeight) * 72.0 / ScreenDpiY()));
  // The face name has at most LF_FACESIZE - 1 characters. The other 32 places hold the space, the
  // number, "pt" and the terminating null.
  WCHAR text[LF_FACESIZE + 32] = {};
  wsprintfW(text, L"%s %dpt", m_font.lfFaceName, points);
  ::SetBkMode(draw->hDC, TRANSPARENT);
  ::SetTextColor(draw->hDC, ::GetSysColor(COLOR_WINDOWTEXT));
  RECT r = draw->rcItem;
  ::DrawTextW(draw->hDC, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  ::SelectObject(draw->hDC, old);
  // A font must not be deleted while it is selected into a device context, so the old object is
  // put back first. The stock font used as the fallback is not ours to delete.
  if (font != nullptr) ::DeleteObject(font);
}

// The font list comes from the default printer, so without one there is nothing to choose from and
// the working font stays as it is.
void CPrnPage::OnFont() {
  WCHAR printer[512] = {};
  // The size is counted in characters, not bytes, and includes the terminating null.
  DWORD size = 512;
  if (!::GetDefaultPrinterW(printer, &size)) {
    zv::prefs::Message(m_hWnd, Text("ids_zoltview_prndlg_default", L"No default printer is set up."), MB_OK);
    return;
  }
  HDC dc = ::CreateDCW(L"WINSPOOL", printer, nullptr, nullptr);
  if (dc == nullptr) {
    zv::prefs::Message(m_hWnd, Text("ids_zoltview_prndlg_context", L"The printer could not be prepared."),
                       MB_ICONERROR);
    return;
  }
  // CF_INITTOLOGFONTSTRUCT makes the dialog start from the working font, and CF_PRINTERFONTS needs
  // the printer's device context. That context must live until DoModal returns, so it is deleted
  // after both OK and Cancel.
  CFontDialog dialog(&m_font, CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT, CDC::FromHandle(dc), this);
  dialog.m_cf.hDC = dc;
  if (dialog.DoModal() == IDOK) {
    dialog.GetCurrentFont(&m_font);
    ::InvalidateRect(::GetDlgItem(m_hWnd, IDC_PRN_SAMPLE), nullptr, TRUE);
    SetModified();
  }
  ::DeleteDC(dc);
}

// Each value is compared with the current setting first, and just the changed ones are written.
// Settings() and the stored entry are updated together so that they stay in step.
BOOL CPrnPage::OnApply() {
  auto& s = zv::prefs::Host().Settings();
  const CString header = ItemText(m_hWnd, IDC_PRN_HEADER), footer = ItemText(m_hWnd, IDC_PRN_FOOTER);
  if (U16(header) != s.header) {
    s.header = U16(header);
    WriteString(L"PrintPage", L"Header", header);
  }
  if (U16(footer) != s.footer) {
    s.footer = U16(footer);
    WriteString(L"PrintPage", L"Footer", footer);
  }
  const int item = ::IsDlgButtonChecked(m_hWnd, IDC_PRN_ITEM) == BST_CHECKED;
  const int table = ::IsDlgButtonChecked(m_hWnd, IDC_PRN_TABLE) == BST_CHECKED;
  // The flags are compared as truth values. A setting of 5 and a checked box, which gives 1, count
  // as equal and cause no write.
  if ((item != 0) != (s.prn_item != 0)) {
    s.prn_item = item;
    WriteInt(L"PrintPage", L"PrnItem", item);
  }
  if ((table != 0) != (s.prn_table != 0)) {
    s.prn_table = table;
    WriteInt(L"PrintPage", L"PrnTable", table);
  }
  const int style = std::clamp(ComboSelection(m_hWnd, IDC_PRN_STYLE), 0, 2);
  if (style != s.prn_style) {
    s.prn_style = style;
    WriteInt(L"PrintPage", L"PrnStyle", style);
  }
  LOGFONTW& font = ProcessPrintFont();
  // The whole structure is compared, so a change of weight or italics alone also replaces the
  // host's font. The settings and the stored entries take the face name and the height.
  if (memcmp(&font, &m_font, sizeof font) != 0) {
    font = m_font;
    s.font_name = reinterpret_cast<const char16_t*>(m_font.lfFaceName);
    // This is the raw lfHeight with its sign, not a point size: 12 points at 96 dots per inch is
    // kept as -16.
    s.font_size = m_font.lfHeight;
    WriteString(L"PrintPage", L"FontName", m_font.lfFaceName);
    WriteInt(L"PrintPage", L"FontSize", m_font.lfHeight);
  }
  return CMFCPropertyPage::OnApply();
}

// ---- file-format page ----

BEGIN_MESSAGE_MAP(CFilefmtPage, CMFCPropertyPage)
ON_WM_DRAWITEM()
ON_NOTIFY(NM_CLICK, IDC_FMT_LIST, OnListClick)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_FMT_LIST, OnListChanged)
ON_BN_CLICKED(IDC_FMT_CONFIG, OnConfig)
END_MESSAGE_MAP()

CFilefmtPage::CFilefmtPage() : CMFCPropertyPage(IDD_FILEFMT) {
  zv::prefs::SetPageTitle(this, m_psp, m_title, Text("ids_zoltview_preferences_file", L"File"));
  // One flag is copied for each table entry, including entries with an empty extension, so a
  // flag's index equals the table index. Clicks change this copy, and the table follows in
  // OnApply.
  for (const auto& entry : zv::prefs::Host().SaveFormats()) m_flags.push_back(entry.enabled);
}

BOOL CFilefmtPage::OnInitDialog() {
  CMFCPropertyPage::OnInitDialog();
  zv::prefs::TranslateDialog(m_hWnd, L"IDD_FILEFMT");
  HWND list = ::GetDlgItem(m_hWnd, IDC_FMT_LIST);
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  HDC dc = ::GetDC(m_hWnd);
  const int dpi = ::GetDeviceCaps(dc, LOGPIXELSX);
  ::ReleaseDC(m_hWnd, dc);
  const struct {
    const WCHAR* english;
    int width, format;
  } kColumns[] = {{L"Extension", 90, LVCFMT_LEFT},
                  {L"Description", 180, LVCFMT_LEFT},
                  {L"Short Name", 80, LVCFMT_LEFT},
                  {L"Enabled", 48, LVCFMT_CENTER}};
  // The on/off column keeps its width; the three text columns share the rest of the list's width
  // (less a vertical scroll bar's), so that every column shows.
  RECT client{};
  ::GetClientRect(list, &client);
  // Example at 96 dots per inch with a client width of 400 and a scroll bar of 17: the on/off
  // column takes 48 and leaves 335 for text. Shared in the ratio 90:180:80, that gives 86, 172 and
  // 77.
  const int on_off = MulDiv(kColumns[3].width, dpi, 96);
  // The lower bound of 60 keeps the text columns at a positive width when the list is very narrow.
  const int text_width = std::max(60, static_cast<int>(client.right) - ::GetSystemMetrics(SM_CXVSCROLL) - on_off);
  const int text_sum = kColumns[0].width + kColumns[1].width + kColumns[2].width;
  for (int i = 0; i < 4; ++i) {
    char key[40];
    wsprintfA(key, "ids_zoltview_filefmt_column%d", i);
    // The title is held in a variable because column.pszText points into it until the insertion is
    // done.
    CString title = Text(key, kColumns[i].english);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    column.fmt = kColumns[i].format;
    column.cx = i == 3 ? on_off : MulDiv(kColumns[i].width, text_width, text_sum);
    column.pszText = const_cast<LPWSTR>(static_cast<LPCWSTR>(title));
    ListView_InsertColumn(list, i, &column);
  }
  // m_rows maps a list row to its table index. The drawing, click and options code go through it
  // to reach the flags and formats.
  m_rows.clear();
  for (size_t i = 0; i < zv::prefs::Host().SaveFormats().size(); ++i) {
    const auto& entry = zv::prefs::Host().SaveFormats()[i];
    // An empty extension ends the list; entries behind it get no row. Since the loop stops instead
    // of skipping, row and table index are equal here.
    if (entry.extension.empty()) break;
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(m_rows.size());
    item.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(entry.extension.c_str()));
    // Inserting fills the first column. The other two texts need an existing row, so they are set
    // afterwards with the index returned here.
    const int row = ListView_InsertItem(list, &item);
    ListView_SetItemText(list, row, 1, const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(entry.description.c_str())));
    ListView_SetItemText(list, row, 2, const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(entry.short_name.c_str())));
    m_rows.push_back(static_cast<int>(i));
  }
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FMT_CONFIG), FALSE);
  return TRUE;
}

// Drawing and hit testing both use this rectangle, so the visible box and the area that reacts to
// a click are the same. A cell from 350 to 398 gives a box from (350 + 398 - 13) / 2 = 367 to 380.
RECT CFilefmtPage::CheckRect(int item) const {
  HWND list = ::GetDlgItem(m_hWnd, IDC_FMT_LIST);
  RECT cell{};
  ListView_GetSubItemRect(list, item, 3, LVIR_BOUNDS, &cell);
  const int box = 13;
  RECT r;
  r.left = (cell.left + cell.right - box) / 2;
  r.top = (cell.top + cell.bottom - box) / 2;
  r.right = r.left + box;
  r.bottom = r.top + box;
  return r;
}

// The list is owner-drawn, so the background, the texts and the check box of a row are all painted
// here. Messages for other controls go to the base class.
void CFilefmtPage::OnDrawItem(int id, LPDRAWITEMSTRUCT draw) {
  if (id != IDC_FMT_LIST) {
    CMFCPropertyPage::OnDrawItem(id, draw);
    return;
  }
  HWND list = draw->hwndItem;
  const int item = static_cast<int>(draw->itemID);
  const bool selected = (draw->itemState & ODS_SELECTED) != 0;
  ::FillRect(draw->hDC, &draw->rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  ::SetBkMode(draw->hDC, TRANSPARENT);
  ::SetTextColor(draw->hDC, selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
  for (int column = 0; column < 3; ++column) {
    WCHAR text[260] = {};
    ListView_GetItemText(list, item, column, text, 260);
    RECT cell{};
    ListView_GetSubItemRect(list, item, column, LVIR_BOUNDS, &cell);
    // For column 0 the list reports the bounds of the whole row. Without this limit a long
    // extension would run into the description.
    if (column == 0) cell.right = cell.left + ListView_GetColumnWidth(list, 0);
    cell.left += 2;
    ::DrawTextW(draw->hDC, text, -1, &cell, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
  // An item id of -1, which Windows uses when there is no item, fails this test and draws no box.
  if (item >= 0 && item < static_cast<int>(m_rows.size())) {
    RECT box = CheckRect(item);
    // The state comes from the working flags, so a click shows at once, before Apply.
    const bool on = m_flags[static_cast<size_t>(m_rows[static_cast<size_t>(item)])];
    ::DrawFrameControl(draw->hDC, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (on ? DFCS_CHECKED : 0));
  }
}

// Toggles a format when the click lands inside its box. A click elsewhere in the row leaves the
// flags alone.
void CFilefmtPage::OnListClick(NMHDR* header, LRESULT* result) {
  *result = 0;
  auto* click = reinterpret_cast<NMITEMACTIVATE*>(header);
  LVHITTESTINFO hit{};
  hit.pt = click->ptAction;
  // The hit test gives -1 for a click outside the rows. The click point and the rectangle from
  // CheckRect are both in the list's client coordinates, so they can be compared directly.
  const int item = ListView_SubItemHitTest(header->hwndFrom, &hit);
  if (item < 0 || item >= static_cast<int>(m_rows.size())) return;
  const RECT box = CheckRect(item);
  if (!::PtInRect(&box, hit.pt)) return;
  const size_t index = static_cast<size_t>(m_rows[static_cast<size_t>(item)]);
  m_flags[index] = !m_flags[index];
  // The row does not repaint by itself, since its state is held in m_flags and not in the list.
  ListView_RedrawItems(header->hwndFrom, item, item);
  SetModified();
}

// Decides whether the options button has something to open. It accepts any row number and returns
// false for -1 or one past the end, so callers can pass a missing selection straight in.
bool CFilefmtPage::HasOptions(int item) const {
  if (item < 0 || item >= static_cast<int>(m_rows.size())) return false;
  const auto& entry = zv::prefs::Host().SaveFormats()[static_cast<size_t>(m_rows[static_cast<size_t>(item)])];
  // Outside astronomy mode this format has a dialog of its own, so the answer does not depend on
  // pictio.dll.
  if (!zv::prefs::Astronomy() && entry.extension == u"tft") return true;
  // GetModuleHandle neither loads the library nor adds a reference. If pictio.dll is not already
  // in the process, the formats that depend on it have no options.
  HMODULE pictio = ::GetModuleHandleW(L"pictio.dll");
  auto ext_fmt = pictio != nullptr ? reinterpret_cast<BOOL(WINAPI*)(const WCHAR*)>(
                                         reinterpret_cast<void*>(::GetProcAddress(pictio, "PictIO_GetExtFmt")))
                                   : nullptr;
  auto has_dialog =
      pictio != nullptr
          ? reinterpret_cast<BOOL(WINAPI*)(int)>(reinterpret_cast<void*>(::GetProcAddress(pictio, "iopt_bDlg")))
          : nullptr;
  if (ext_fmt == nullptr || has_dialog == nullptr) return false;
  const int format = ext_fmt(reinterpret_cast<const WCHAR*>(entry.extension.c_str()));
  // The format number is tested first, so has_dialog is not asked about a format that the library
  // does not know.
  return format > 0 && has_dialog(format);
}

// Runs on every item change, so the button follows the selection. With no row or several rows
// selected, item is -1 and the button is disabled.
void CFilefmtPage::OnListChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  HWND list = ::GetDlgItem(m_hWnd, IDC_FMT_LIST);
  const bool one = ListView_GetSelectedCount(list) == 1;
  const int item = one ? ListView_GetNextItem(list, -1, LVNI_SELECTED) : -1;
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FMT_CONFIG), one && HasOptions(item));
}

void CFilefmtPage::OnConfig() {
  HWND list = ::GetDlgItem(m_hWnd, IDC_FMT_LIST);
  const int item = ListView_GetNextItem(list, -1, LVNI_SELECTED);
  // Repeats the button's test and also covers the case of no selection. Past this line the row
  // index is valid for m_rows.
  if (!HasOptions(item)) return;
  const auto& entry = zv::prefs::Host().SaveFormats()[static_cast<size_t>(m_rows[static_cast<size_t>(item)])];
  // This condition must match the one in HasOptions. Otherwise the button would be enabled for a
  // format that takes the wrong path here.
  if (!zv::prefs::Astronomy() && entry.extension == u"tft") {
    auto& svc = zv::views::Services();
    zv::views::CTftDlg dialog(TRUE, svc.profile, svc.profile_writer, this);
    dialog.DoModal();
    return;
  }
  // No null test is needed: for this path HasOptions has just returned true, which requires the
  // library to be loaded.
  HMODULE pictio = ::GetModuleHandleW(L"pictio.dll");
  auto ext_fmt = reinterpret_cast<BOOL(WINAPI*)(const WCHAR*)>(
      reinterpret_cast<void*>(::GetProcAddress(pictio, "PictIO_GetExtFmt")));
  auto dialog = reinterpret_cast<BOOL(WINAPI*)(pictio::IoptRecord*, int, HWND, int)>(
      reinterpret_cast<void*>(::GetProcAddress(pictio, "iopt_Dlg")));
  // HasOptions looked up iopt_bDlg, not iopt_Dlg, so this second export has to be checked on its
  // own.
  if (ext_fmt == nullptr || dialog == nullptr) return;
  pictio::IoptRecord options{};
  dialog(&options, ext_fmt(reinterpret_cast<const WCHAR*>(entry.extension.c_str())), m_hWnd, 1);
}

BOOL CFilefmtPage::OnApply() {
  // Both sizes bound the loop because the flags were copied when the page was made. Entries with
  // an empty extension keep their own value.
  for (size_t i = 0; i < zv::prefs::Host().SaveFormats().size() && i < m_flags.size(); ++i)
    if (!zv::prefs::Host().SaveFormats()[i].extension.empty()) zv::prefs::Host().SaveFormats()[i].enabled = m_flags[i];
  return CMFCPropertyPage::OnApply();
}

// ---- grid page ----

BEGIN_MESSAGE_MAP(CRulerPage, CMFCPropertyPage)
ON_CBN_SELCHANGE(IDC_RULER_STYLE, OnStyle)
ON_CBN_SELCHANGE(IDC_RULER_LINESTYLE, OnChanged)
ON_BN_CLICKED(IDC_RULER_COLOR, OnChanged)
ON_BN_CLICKED(IDC_RULER_RETICULE, OnChanged)
END_MESSAGE_MAP()

CRulerPage::CRulerPage() : CMFCPropertyPage(IDD_RULER) {
  zv::prefs::SetPageTitle(this, m_psp, m_title, Text("ids_zoltview_preferences_ruler", L"Grids"));
}

BOOL CRulerPage::OnInitDialog() {
  CMFCPropertyPage::OnInitDialog();
  zv::prefs::TranslateDialog(m_hWnd, L"IDD_RULER");
  const auto& s = zv::prefs::Host().Settings();
  FillCombo(m_hWnd, IDC_RULER_STYLE,
            {{"ids_zoltview_guid_no", L"None"},
             {"ids_zoltview_guid_auto", L"Automatic"},
             {"ids_zoltview_guid_manual", L"Manual"}},
            std::clamp(s.ruler_grid, 0, 2));
  FillCombo(m_hWnd, IDC_RULER_LINESTYLE,
            {{"ids_linestyle_solid", L"Solid"},
             {"ids_linestyle_dash", L"Dash"},
             {"ids_linestyle_dot", L"Dot"},
             {"ids_linestyle_dashdot", L"Dash Dot"}},
            std::clamp(s.ruler_grid_style, 0, 3));
  // The button object must be attached to its control before ShowColor sets the colour. The
  // reticule button is attached in astronomy mode alone, which is why OnApply reads it under the
  // same condition.
  m_gridColor.SubclassDlgItem(IDC_RULER_COLOR, this);
  ShowColor(m_gridColor, s.ruler_grid_color);
  if (zv::prefs::Astronomy()) {
    m_reticuleColor.SubclassDlgItem(IDC_RULER_RETICULE, this);
    ShowColor(m_reticuleColor, s.reticule_color);
  } else {
    for (int id : {IDC_RULER_RETICULE, IDC_RULER_RETICULE_GROUP, IDC_RULER_RETICULE_LABEL})
      ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
  }
  // Brings the enabled state in line with the selected grid style. OnStyle also marks the page as
  // modified, so the mark is cleared after it.
  OnStyle();
  SetModified(FALSE);
  return TRUE;
}

void CRulerPage::OnStyle() {
  // Position 0 is "None", where line style and colour have no effect. Automatic and manual grids
  // use both.
  const bool grid = ComboSelection(m_hWnd, IDC_RULER_STYLE) > 0;
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_RULER_LINESTYLE), grid);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_RULER_COLOR), grid);
  SetModified();
}

void CRulerPage::OnChanged() {
  SetModified();
}

// Unlike the print page, this writes the grid values without comparing them first.
BOOL CRulerPage::OnApply() {
  auto& s = zv::prefs::Host().Settings();
  s.ruler_grid_color = ButtonColor(m_gridColor);
  s.ruler_grid = std::clamp(ComboSelection(m_hWnd, IDC_RULER_STYLE), 0, 2);
  s.ruler_grid_style = std::clamp(ComboSelection(m_hWnd, IDC_RULER_LINESTYLE), 0, 3);
  // The views' services hold their own copy of the grid mode, which must change along with the
  // setting.
  zv::views::Services().grid_mode = s.ruler_grid;
  WriteInt(L"Ruler", L"clrGrid", static_cast<int>(s.ruler_grid_color));
  WriteInt(L"Ruler", L"Grid", s.ruler_grid);
  WriteInt(L"Ruler", L"GridStyle", s.ruler_grid_style);
  if (zv::prefs::Astronomy()) {
    // Outside astronomy mode the button was not given the stored colour. Reading it there would
    // overwrite the setting with an unrelated one.
    s.reticule_color = ButtonColor(m_reticuleColor);
    WriteInt(L"Ruler", L"clrReticule", static_cast<int>(s.reticule_color));
  }
  // Sent after all the values are set, so that the repaint uses the new ones.
  zv::prefs::SendToDescendants(WM_SCOPE_RULERREPAINT);
  return CMFCPropertyPage::OnApply();
}

// ---- cursor page ----

BEGIN_MESSAGE_MAP(CCursorPage, CMFCPropertyPage)
ON_CBN_SELCHANGE(IDC_CURSOR_HORZ, OnChanged)
ON_CBN_SELCHANGE(IDC_CURSOR_VERT, OnChanged)
ON_CBN_SELCHANGE(IDC_CURSOR_KIND, OnChanged)
END_MESSAGE_MAP()

CCursorPage::CCursorPage() : CMFCPropertyPage(IDD_CURSOR) {
  zv::prefs::SetPageTitle(this, m_psp, m_title, Text("ids_zoltview_preferences_cursor", L"Cursor"));
}

BOOL CCursorPage::OnInitDialog() {
  CMFCPropertyPage::OnInitDialog();
  zv::prefs::TranslateDialog(m_hWnd, L"IDD_CURSOR");
  const auto& s = zv::prefs::Host().Settings();
  // Both cross-hair combos share this list. Its order is tied to the stored values, which start at
  // -1 for "None".
  const std::initializer_list<zv::prefs::KeyText> crosses = {
      {"ids_zoltview_cross_none", L"None"},   {"ids_zoltview_cross_single", L"Single"},
      {"ids_zoltview_cross_1", L"Double, 1"}, {"ids_zoltview_cross_3", L"Double, 3"},
      {"ids_zoltview_cross_5", L"Double, 5"}, {"ids_zoltview_cross_7", L"Double, 7"},
      {"ids_zoltview_cross_9", L"Double, 9"}};
  // The stored value is one less than the position: -1 selects entry 0, "None", and 2 selects
  // entry 3, "Double, 3". OnApply subtracts the 1 again.
  FillCombo(m_hWnd, IDC_CURSOR_HORZ, crosses, std::clamp(s.mouse_wheel_horz, -1, 5) + 1);
  FillCombo(m_hWnd, IDC_CURSOR_VERT, crosses, std::clamp(s.mouse_wheel_vert, -1, 5) + 1);
  FillCombo(m_hWnd, IDC_CURSOR_KIND,
            {{"ids_zoltview_cursor_cross", L"Cross"},
             {"ids_zoltview_cursor_point", L"Point"},
             {"ids_zoltview_cursor_null", L"Arrow"}},
            std::clamp(static_cast<int>(zv::layers::LayerState().settings.cursor_style), 0, 2));
  return TRUE;
}

void CCursorPage::OnChanged() {
  SetModified();
}

BOOL CCursorPage::OnApply() {
  auto& s = zv::prefs::Host().Settings();
  // The clamp follows the subtraction, so a result below -1 becomes "None" instead of an invalid
  // cross-hair.
  s.mouse_wheel_horz = std::clamp(ComboSelection(m_hWnd, IDC_CURSOR_HORZ) - 1, -1, 5);
  s.mouse_wheel_vert = std::clamp(ComboSelection(m_hWnd, IDC_CURSOR_VERT) - 1, -1, 5);
  WriteInt(L"imgMouse", L"horz", s.mouse_wheel_horz);
  WriteInt(L"imgMouse", L"vert", s.mouse_wheel_vert);
  // This takes effect in the layer state and, unlike the cross-hairs, is not written with WriteInt
  // here.
  zv::layers::LayerState().settings.cursor_style = std::clamp(ComboSelection(m_hWnd, IDC_CURSOR_KIND), 0, 2);
  zv::prefs::SendToDescendants(WM_SCOPE_VIEWREPAINT);
  return CMFCPropertyPage::OnApply();
}

// ---- batch-recording page ----

BEGIN_MESSAGE_MAP(CBatchRecordDlg, CMFCPropertyPage)
ON_EN_CHANGE(IDC_BATCH_NUMBER, OnChanged)
ON_EN_CHANGE(IDC_BATCH_INTERVAL, OnChanged)
END_MESSAGE_MAP()

CBatchRecordDlg::CBatchRecordDlg() : CMFCPropertyPage(IDD_BATCHRECORD) {
  zv::prefs::SetPageTitle(this, m_psp, m_title, Text("ids_batchrecord", L"Batch Record"));
  const int number = zv::prefs::ReadInt(L"BatchRecord", L"Number", 10);
  // The comparison is done on the signed value before the cast. A stored -5 gives the minimum of
  // 2; cast first, it would be a huge number and give the maximum.
  m_number = number <= 1                             ? kMinNumber
             : number > static_cast<int>(kMaxNumber) ? kMaxNumber
                                                     : static_cast<unsigned>(number);
  // Here the cast comes first, so a negative value turns into a very large one and is cut to
  // kMaxInterval. OnApply uses the same spelling of the key; changing one alone would lose the
  // stored value.
  const unsigned interval = static_cast<unsigned>(zv::prefs::ReadInt(L"BatchRecord", L"Inteval", 10));
  m_interval = std::min(interval, kMaxInterval);
}

BOOL CBatchRecordDlg::OnInitDialog() {
  CMFCPropertyPage::OnInitDialog();
  zv::prefs::TranslateDialog(m_hWnd, L"IDD_BATCHRECORD");
  ::SendDlgItemMessageW(m_hWnd, IDC_BATCH_NUMBER_SPIN, UDM_SETRANGE32, kMinNumber, kMaxNumber);
  ::SendDlgItemMessageW(m_hWnd, IDC_BATCH_INTERVAL_SPIN, UDM_SETRANGE32, 0, kMaxInterval);
  ::SetDlgItemInt(m_hWnd, IDC_BATCH_NUMBER, m_number, FALSE);
  ::SetDlgItemInt(m_hWnd, IDC_BATCH_INTERVAL, m_interval, FALSE);
  // Setting the two numbers sends EN_CHANGE to OnChanged, so the modified mark is cleared last.
  SetModified(FALSE);
  return TRUE;
}

void CBatchRecordDlg::OnChanged() {
  SetModified();
}

// Selecting the whole text lets the user type a replacement at once. The caller must still return
// FALSE, because this does not stop the Apply by itself.
void CBatchRecordDlg::Refuse(int field, const char* key, const WCHAR* english) {
  HWND edit = ::GetDlgItem(m_hWnd, field);
  ::SetFocus(edit);
  ::SendMessageW(edit, EM_SETSEL, 0, -1);
  zv::prefs::Message(m_hWnd, Text(key, english), MB_ICONINFORMATION);
}

// Both fields are checked before anything is assigned or written, so a bad interval does not leave
// a new number behind. Returning FALSE keeps the sheet open.
BOOL CBatchRecordDlg::OnApply() {
  BOOL ok = FALSE;
  // Reading as unsigned makes ok false for an empty field, for text, for a minus sign and for a
  // number too large for a UINT. An entry of 1 is read correctly and fails the range test below.
  const UINT number = ::GetDlgItemInt(m_hWnd, IDC_BATCH_NUMBER, &ok, FALSE);
  if (!ok) {
    Refuse(IDC_BATCH_NUMBER, "ids_vidlink_util_integer", L"Please enter an integer.");
    return FALSE;
  }
  if (number < kMinNumber || number > kMaxNumber) {
    Refuse(IDC_BATCH_NUMBER, "ids_outofrange", L"The value is out of range.");
    return FALSE;
  }
  const UINT interval = ::GetDlgItemInt(m_hWnd, IDC_BATCH_INTERVAL, &ok, FALSE);
  if (!ok) {
    Refuse(IDC_BATCH_INTERVAL, "ids_vidlink_util_integer", L"Please enter an integer.");
    return FALSE;
  }
  // There is no lower test because the value is unsigned and an interval of 0 is allowed.
  if (interval > kMaxInterval) {
    Refuse(IDC_BATCH_INTERVAL, "ids_outofrange", L"The value is out of range.");
    return FALSE;
  }
  m_number = number;
  m_interval = interval;
  WriteInt(L"BatchRecord", L"Number", static_cast<int>(number));
  WriteInt(L"BatchRecord", L"Inteval", static_cast<int>(interval));
  return CMFCPropertyPage::OnApply();
}

// ---- the sheet ----

int CPreferencesSheet::GridsPageIndex() {
  return zv::prefs::Astronomy() ? 4 : 3;
}

// The pages are members, so they live as long as the sheet that refers to them. All of them are
// constructed in both modes, but just the seven of the current mode are added.
CPreferencesSheet::CPreferencesSheet(CWnd* parent, BOOL capture_to_file, int page)
    : CMFCPropertySheet(static_cast<LPCWSTR>(Text("ids_zoltview_preferences", L"Preferences")), parent),
      m_autoastro(capture_to_file) {
  if (zv::prefs::Astronomy()) {
    for (CPropertyPage* p : std::initializer_list<CPropertyPage*>{&m_record, &m_batch, &m_autoastro, &m_filefmt,
                                                                  &m_ruler, &m_overlayText, &m_misc})
      AddPage(p);
  } else {
    for (CPropertyPage* p : std::initializer_list<CPropertyPage*>{&m_quickSave, &m_filefmt, &m_print, &m_ruler,
                                                                  &m_cursor, &m_capture, &m_misc})
      AddPage(p);
  }
  // The index counts the pages added above, so this must follow them, and the same number can mean
  // different pages in the two modes.
  SetActivePage(page);
  // The list is as wide as the widest title in the framework's font on the main window, plus 20
  // pixels at 96 dots per inch.
  HWND main = zv::prefs::MainWindow();
  HDC dc = ::GetDC(main);
  HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  // The starting value is the minimum text width, used when the titles are short or cannot be
  // measured.
  int widest = 64;
  for (int i = 0; i < GetPageCount(); ++i) {
    const WCHAR* title = GetPage(i)->m_psp.pszTitle;
    SIZE s{};
    if (title != nullptr && ::GetTextExtentPoint32W(dc, title, lstrlenW(title), &s))
      widest = std::max<int>(widest, s.cx);
  }
  const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
  ::SelectObject(dc, old);
  ::ReleaseDC(main, dc);
  // Just the margin is scaled, since the title widths are already in device pixels. With a widest
  // title of 120 at 144 dots per inch, the list is 120 + 30 = 150 wide.
  SetLook(PropSheetLook_List, widest + MulDiv(20, dpi > 0 ? dpi : 96, 96));
}
