/*
 * Runs the two property pages that edit units. The length page works on its own copy of the unit
 * table, so adding, deleting and picking a current unit change nothing outside until OnApply hands
 * the copy over; the angle page keeps its pending choice in its controls and reads them at that
 * point. The list is rebuilt from the copy after an addition or deletion, with row numbers equal
 * to slot indices, and painting, clicking and deleting depend on that match.
 */
#include "app/layers/ui/layer_pages.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "app/layers/core/geometry.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/text_util.h"
#include "app/layers/ui/layer_dialogs.h"
#include "app/layers/ui/layers_res.h"
#include "platform/afx/afxcmn.h"

namespace zv::layers {

namespace {

LPCWSTR W(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}
std::u16string TextOf(const char* key) {
  std::u16string t = LayerText(key);
  return t.empty() ? std::u16string(key, key + std::strlen(key)) : t;
}
// Converts a size given for 96 dpi. MulDiv rounds to the nearest: 13 at 144 dpi is 19.5 and gives
// 20.
int Scaled(int size) {
  return MulDiv(size, LayerState().settings.dpi, 96);
}

}   // namespace

// ---- length units ----

BEGIN_MESSAGE_MAP(CUnitPage, CPropertyPage)
ON_BN_CLICKED(IDC_UNIT_ADD, OnAdd)
ON_BN_CLICKED(IDC_UNIT_DELETE, OnDelete)
ON_NOTIFY(NM_CLICK, IDC_UNIT_LIST, OnListClick)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_UNIT_LIST, OnItemChanged)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CUnitPage::CUnitPage() : CPropertyPage(IDD_UNIT), work_(Units()) {}

BOOL CUnitPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  TranslateLayerDialog(m_hWnd, L"IDD_UNIT");
  std::u16string caption = LayerText("ids_layerdll_lengthunit");
  if (!caption.empty()) SetWindowText(W(caption));
  HWND list = ::GetDlgItem(m_hWnd, IDC_UNIT_LIST);
  ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  static const int kWidths[5] = {120, 70, 56, 70, 80};
  for (int c = 0; c < 5; ++c) {
    std::u16string title = TextOf(("ids_layerdll_unit" + std::to_string(c)).c_str());
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.fmt = c == 0 ? LVCFMT_LEFT : LVCFMT_CENTER;
    col.cx = Scaled(kWidths[c]);
    col.pszText = const_cast<LPWSTR>(W(title));
    ListView_InsertColumn(list, c, &col);
  }
  FillList();
  return TRUE;
}

// Column 1 gets no text because OnDrawItem paints the current mark there. Emptying the list also
// drops the selection.
void CUnitPage::FillList() {
  HWND list = ::GetDlgItem(m_hWnd, IDC_UNIT_LIST);
  ListView_DeleteAllItems(list);
  for (int i = 0; i < work_.Count(); ++i) {
    const UnitEntry& u = work_.slots[i];
    std::u16string name(UnitsView(u.name, 64)), symbol(UnitsView(u.symbol, 16));
    std::u16string kind = TextOf(u.system ? "ids_layerdll_sysunit" : "ids_layerdll_userunit");
    char factor[32] = "NA";
    // Six significant digits at most, so 1609.344 appears as 1609.34; a factor that is not
    // positive stays "NA". The table keeps the full value.
    if (u.factor > 0) std::snprintf(factor, sizeof factor, "%g", u.factor);
    std::u16string f = Ascii(factor);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = const_cast<LPWSTR>(W(name));
    ListView_InsertItem(list, &item);
    ListView_SetItemText(list, i, 2, const_cast<LPWSTR>(W(symbol)));
    ListView_SetItemText(list, i, 3, const_cast<LPWSTR>(W(kind)));
    ListView_SetItemText(list, i, 4, const_cast<LPWSTR>(W(f)));
  }
}

// Answers -1 when nothing is selected, which IsUserRow refuses.
int CUnitPage::FirstSelected() const {
  return int(ListView_GetNextItem(::GetDlgItem(m_hWnd, IDC_UNIT_LIST), -1, LVNI_SELECTED));
}

void CUnitPage::OnDrawItem(int id, LPDRAWITEMSTRUCT d) {
  // Slot 11 is the last one. itemID is unsigned, so an item number of -1 also lands above 11 and
  // goes to Default.
  if (id != IDC_UNIT_LIST || d->itemID > 11) {
    Default();
    return;
  }
  int row = int(d->itemID);
  bool selected = (d->itemState & ODS_SELECTED) != 0;
  HDC dc = d->hDC;
  FillRect(dc, &d->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  COLORREF old_color = SetTextColor(dc, selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
  int old_mode = SetBkMode(dc, TRANSPARENT);
  for (int c = 0; c < 5; ++c) {
    RECT cell{};
    // For column 0 LVIR_BOUNDS would give the whole row, so the label rectangle is asked for
    // instead.
    ListView_GetSubItemRect(d->hwndItem, row, c, c == 0 ? LVIR_LABEL : LVIR_BOUNDS, &cell);
    if (c == 1) {
      // the current unit's radio mark, centred in its cell
      int size = Scaled(13), x = (cell.left + cell.right - size) / 2, y = (cell.top + cell.bottom - size) / 2;
      RECT mark{x, y, x + size, y + size};
      UINT state = DFCS_BUTTONRADIO | (row == work_.current ? DFCS_CHECKED : 0) | (selected ? DFCS_HOT : 0);
      DrawFrameControl(dc, &mark, DFC_BUTTON, state);
      continue;
    }
    WCHAR text[128] = {};
    ListView_GetItemText(d->hwndItem, row, c, text, 128);
    InflateRect(&cell, -4, 0);
    DrawTextW(dc, text, -1, &cell,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | (c == 0 ? DT_LEFT : DT_CENTER));
  }
  // The DC belongs to the control, so its mode and colour go back as they were found.
  SetBkMode(dc, old_mode);
  SetTextColor(dc, old_color);
}

void CUnitPage::OnListClick(NMHDR* nm, LRESULT* result) {
  *result = 0;
  auto* click = reinterpret_cast<NMITEMACTIVATE*>(nm);
  LVHITTESTINFO hit{};
  hit.pt = click->ptAction;
  ListView_SubItemHitTest(nm->hwndFrom, &hit);
  int row = hit.iItem;
  // Only a click in the mark column counts. A click beside the rows gives -1, and one on the
  // current unit changes nothing, so the page is not marked modified.
  if (hit.iSubItem != 1 || row < 0 || row >= work_.Count() || row == work_.current) return;
  int old = work_.current;
  work_.current = row;
  ListView_RedrawItems(nm->hwndFrom, old, old);
  ListView_RedrawItems(nm->hwndFrom, row, row);
  SetModified();
}

void CUnitPage::OnItemChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  if (CWnd* del = GetDlgItem(IDC_UNIT_DELETE)) del->EnableWindow(IsUserRow(FirstSelected()));
}

void CUnitPage::OnDelete() {
  int row = FirstSelected();
  if (!IsUserRow(row)) return;
  if (CWnd* del = GetDlgItem(IDC_UNIT_DELETE)) del->EnableWindow(FALSE);
  // The current index must follow its unit through the shift below: with 5 current, deleting row 3
  // makes it 4. Deleting the current unit falls back to slot 0, which is there because IsUserRow
  // refuses row 0.
  if (row == work_.current)
    work_.current = 0;
  else if (row < work_.current)
    --work_.current;
  // Closes the gap, since the list shows the first Count() slots as the units. The shift leaves
  // slot 11 doubled in slot 10, hence the clearing after it.
  for (int i = row; i < 11; ++i) work_.slots[i] = work_.slots[i + 1];
  work_.slots[11] = UnitEntry{};
  FillList();
  SetModified();
}

// Virtual, so a derived page can supply the fields without a dialog. On Cancel the arguments keep
// their values.
bool CUnitPage::AskNewUnit(std::u16string& name, std::u16string& symbol, double& scale) {
  CAddunitDlg dlg(work_, 1.0, this);
  if (dlg.DoModal() != IDOK) return false;
  name = dlg.name_, symbol = dlg.symbol_, scale = dlg.scale_;
  return true;
}

// Takes the first unused slot and resets it before filling, so nothing of an earlier unit remains.
// With all twelve slots used the table stays unchanged and a message is shown.
void CUnitPage::OnAdd() {
  std::u16string name, symbol;
  double scale = 0;
  if (!AskNewUnit(name, symbol, scale)) return;
  for (UnitEntry& slot : work_.slots) {
    if (slot.used) continue;
    slot = UnitEntry{};
    slot.used = 1, slot.system = 0, slot.factor = scale;
    CopyUnits(slot.name, 64, name);
    CopyUnits(slot.symbol, 16, symbol);
    CopyUnits(slot.stored_symbol, 16, symbol);
    FillList();
    SetModified();
    return;
  }
  AfxMessageBox(W(TextOf("ids_layerdll_toomanyunit")), MB_OK | MB_ICONINFORMATION);
}

BOOL CUnitPage::OnApply() {
  ApplyUnits();
  return TRUE;
}

// ---- angle unit ----

BEGIN_MESSAGE_MAP(CAunitPage, CPropertyPage)
ON_CBN_SELCHANGE(IDC_AUNIT_LIST, OnChange)
ON_BN_CLICKED(IDC_AUNIT_SHOWALL, OnChange)
END_MESSAGE_MAP()

CAunitPage::CAunitPage() : CPropertyPage(IDD_AUNIT) {}

BOOL CAunitPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  TranslateLayerDialog(m_hWnd, L"IDD_AUNIT");
  std::u16string caption = LayerText("ids_layerdll_angleunit");
  if (!caption.empty()) SetWindowText(W(caption));
  // The order matters: the list index is used directly as the angle_unit value, 0 to 2.
  for (const char* key : {"ids_angle_0", "ids_angle_1", "ids_angle_2"})
    SendDlgItemMessage(IDC_AUNIT_LIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(TextOf(key))));
  SendDlgItemMessage(IDC_AUNIT_LIST, CB_SETCURSEL, Units().angle_unit);
  CheckDlgButton(IDC_AUNIT_SHOWALL, LayerState().settings.show_all_angle ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

BOOL CAunitPage::OnApply() {
  int unit = int(SendDlgItemMessage(IDC_AUNIT_LIST, CB_GETCURSEL));
  int show_all = IsDlgButtonChecked(IDC_AUNIT_SHOWALL) == BST_CHECKED ? 1 : 0;
  if (!UpdateData(TRUE)) return FALSE;
  // CB_GETCURSEL answers -1 without a selection; the unit in force is then kept while the show-all
  // switch is still applied.
  SetAngleSettings(unit >= 0 && unit <= 2 ? unit : Units().angle_unit, show_all);
  return TRUE;
}

}   // namespace zv::layers
