/*
 * Builds the modal options sheet and implements two of its pages, the general one and the
 * measurement table's. Both pages copy LayerState().settings when constructed, collect edits in
 * their members and controls, and write them back in OnApply, so the settings stay untouched until
 * then. Applying also refreshes what depends on the values: open panes, the label font, the drawn
 * layer sets. The sheet owns all five pages as members and sets the titles of the three that are
 * not implemented here.
 */
#include "app/layers/panes/options_sheet.h"

#include <algorithm>
#include <string>

#include "app/layers/core/layer_state.h"
#include "app/layers/panes/layer_pane.h"
#include "app/layers/panes/measure_pane.h"
#include "app/layers/panes/panes_res.h"
#include "app/layers/panes/property_pane.h"
#include "app/layers/ui/layer_dialogs.h"
#include "app/layers/ui/layer_module.h"

namespace zv::layers {

namespace {

// A COLORREF keeps red in its low byte, so this is pure red. It stands for the automatic choice in
// the settings, while the colour button uses -1; the constructor and ApplySettings convert between
// the two. Picking this same red by hand therefore shows as automatic the next time.
constexpr COLORREF kAutomaticLabel = 0x0000FF;

CString Text(const char* key) {
  return ToCString(LayerText(key));
}

// The page keeps only a pointer into the string, so keep must stay alive and unchanged for as long
// as the page uses its title. That is why the titles are members and not locals.
void Title(CPropertyPage& page, CString& keep, const char* key) {
  keep = Text(key);
  page.m_psp.dwFlags |= PSP_USETITLE;
  page.m_psp.pszTitle = keep;
}

}   // namespace

// ---- general page ----

CGeneralPage::CGeneralPage() : CMFCPropertyPage(IDD_GENERAL) {
  Title(*this, title_, "ids_layerdll_general");
  const LayerSettings& st = LayerState().settings;
  label_name_ = st.label_name ? 1 : 0, draw_size_unit_ = st.draw_size_unit ? 1 : 0;
  font_size_ = st.label_font_size, decimal_ = st.decimal;
  color_.EnableAutomaticButton(Text("ids_colorbutton_default"), kAutomaticLabel);
  color_.EnableOtherButton(Text("ids_colorbutton_other"));
  color_.SetColumnsNumber(10);
  color_.SetColor(st.label_color == kAutomaticLabel ? static_cast<COLORREF>(-1) : st.label_color);
}

BOOL CGeneralPage::OnInitDialog() {
  CMFCPropertyPage::OnInitDialog();
  TranslateLayerDialog(m_hWnd, L"IDD_GENERAL");
  color_.SubclassDlgItem(IDC_GENERAL_COLOR, this);
  HWND list = ::GetDlgItem(m_hWnd, IDC_GENERAL_DECIMALS);
  // The strings are numbered from 1 but the combo counts from 0, and decimal_ is the combo index:
  // choosing the text of ids_layerdll_decimal3 gives 2.
  for (int i = 1; i <= 6; ++i) {
    std::string key = "ids_layerdll_decimal" + std::to_string(i);
    std::u16string text = LayerText(key.c_str());
    ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  ::SendDlgItemMessageW(m_hWnd, IDC_GENERAL_SPIN, UDM_SETRANGE32, 5, 72);
  ::SendDlgItemMessageW(m_hWnd, IDC_GENERAL_FONTSIZE, EM_LIMITTEXT, 2, 0);
  // The base class already transferred the data once, before these strings were added; the combo
  // can select its entry only now.
  UpdateData(FALSE);
  return TRUE;
}

void CGeneralPage::DoDataExchange(CDataExchange* dx) {
  CMFCPropertyPage::DoDataExchange(dx);
  DDX_CBIndex(dx, IDC_GENERAL_DECIMALS, decimal_);
  DDX_Text(dx, IDC_GENERAL_FONTSIZE, font_size_);
  // The range check has to follow the exchange of its own field directly, since a failure puts the
  // focus on the control exchanged last.
  DDV_MinMaxInt(dx, font_size_, 5, 72);
  DDX_Check(dx, IDC_GENERAL_UNIT, draw_size_unit_);
  DDX_Check(dx, IDC_GENERAL_NAME, label_name_);
}

BOOL CGeneralPage::OnApply() {
  // A font size such as 4 or 80 fails the exchange; returning FALSE then keeps the sheet open with
  // the settings unchanged.
  if (!UpdateData(TRUE)) return FALSE;
  ApplySettings();
  return TRUE;
}

BOOL CGeneralPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if ((id == IDC_GENERAL_FONTSIZE && code == EN_CHANGE) || (id == IDC_GENERAL_DECIMALS && code == CBN_SELCHANGE) ||
      ((id == IDC_GENERAL_UNIT || id == IDC_GENERAL_NAME || id == IDC_GENERAL_COLOR) && code == BN_CLICKED))
    SetModified(TRUE);
  return CMFCPropertyPage::OnCommand(wParam, lParam);
}

void CGeneralPage::ApplySettings() {
  LayerSettings& st = LayerState().settings;
  if (decimal_ != st.decimal) {
    // With nothing selected the combo index is -1, which is stored as 0.
    st.decimal = std::clamp(decimal_, 0, 5);
    // While settings are loading, only the value is stored; the panes and the application are not
    // told.
    if (!LayerState().loading) {
      if (CMeasurementPane* pane = MeasurementPane(); pane && pane->list_.m_hWnd) pane->list_.RedrawAll();
      if (CPropertyPane* pane = PropertyPane(); pane && pane->m_hWnd && pane->IsWindowVisible())
        pane->list_.UpdateResults();
      NotifyApplication(kEventDecimals, nullptr, nullptr);
    }
  }
  int size = std::clamp(font_size_, 5, 72);
  // The font is rebuilt only when its size differs; the colour and the two flags need just the
  // repaint at the end.
  if (size != st.label_font_size) {
    st.label_font_size = size;
    RecreateLabelFont();
  }
  COLORREF c = color_.GetColor();
  st.label_color = c == static_cast<COLORREF>(-1) ? kAutomaticLabel : c;
  st.label_name = label_name_ ? 1 : 0;
  st.draw_size_unit = draw_size_unit_ ? 1 : 0;
  RepaintAllLayerSets();
}

// ---- measurement-table page ----

CMeasureListPage::CMeasureListPage() : CMFCPropertyPage(IDD_MEASURELIST) {
  Title(*this, title_, "ids_layerdll_measurelist");
  for (int i = 0; i < 12; ++i) order_[i] = LayerState().settings.columns[i].kind, visible_[i] = LayerState().settings.columns[i].visible;
}

BOOL CMeasureListPage::OnInitDialog() {
  CMFCPropertyPage::OnInitDialog();
  TranslateLayerDialog(m_hWnd, L"IDD_MEASURELIST");
  list_.SubclassDlgItem(IDC_MEASURELIST_LIST, this);
  list_.SetCheckStyle(BS_AUTOCHECKBOX);
  FillList();
  return TRUE;
}

// Rebuilds the twelve rows from order_ and visible_. Checks the user changed live only in the
// control, so a full list is read back first; an empty one, as at the first fill or after Defaults
// clears it, leaves visible_ as it is. The selection is remembered by kind rather than by row, so
// it follows a column that has moved.
void CMeasureListPage::FillList() {
  int sel = list_.GetCurSel();
  int kind = sel >= 0 && sel < 12 ? static_cast<int>(list_.GetItemData(sel)) : -1;
  if (list_.GetCount() == 12)
    for (int i = 2; i < 12; ++i) visible_[i] = list_.GetCheck(i) ? 1 : 0;
  list_.ResetContent();
  for (int i = 0; i < 12; ++i) {
    int k = std::clamp(order_[i], 0, 11);
    std::u16string title = LayerState().settings.column_titles[k];
    list_.AddString(reinterpret_cast<LPCWSTR>(title.c_str()));
    list_.SetItemData(i, static_cast<DWORD_PTR>(k));
    list_.SetCheck(i, visible_[i] ? 1 : 0);
    // The first two rows cannot be toggled, and for the same reason the loops that read checks
    // start at 2.
    if (i < 2) list_.Enable(i, FALSE);
  }
  for (int i = 0; i < 12; ++i)
    if (static_cast<int>(list_.GetItemData(i)) == kind) list_.SetCurSel(i);
  UpdateButtons();
}

// Kinds 0 and 1 never move, and nothing may enter rows 0 and 1. Row 2 can thus only go down, row
// 11 only up, and without a selection both buttons are off.
void CMeasureListPage::UpdateButtons() {
  int s = list_.GetCurSel();
  int k = s >= 0 && s < 12 ? static_cast<int>(list_.GetItemData(s)) : -1;
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_MEASURELIST_UP), s >= 0 && k > 1 && s > 2);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_MEASURELIST_DOWN), s >= 0 && k > 1 && s <= 10);
}

void CMeasureListPage::Move(int by) {
  int s = list_.GetCurSel();
  if (s < 0 || s >= 12) return;
  int k = static_cast<int>(list_.GetItemData(s));
  int t = s + by;
  // Moving row 2 up would give t = 1 and row 11 down t = 12; both are refused before anything
  // changes.
  if (k < 2 || t < 2 || t > 11) return;
  // The checks are read before the swap, so that toggles made since the last fill move along with
  // their rows.
  for (int i = 2; i < 12; ++i) visible_[i] = list_.GetCheck(i) ? 1 : 0;
  std::swap(order_[s], order_[t]);
  std::swap(visible_[s], visible_[t]);
  // FillList reads the checks back from the control, so the swapped values must be there first or
  // it would undo the swap. The item data still holds the old order at that point, which lets
  // FillList find the moved kind and select it in its new row.
  list_.SetCheck(s, visible_[s]);
  list_.SetCheck(t, visible_[t]);
  FillList();
  SetModified(TRUE);
}

void CMeasureListPage::Defaults() {
  for (int i = 0; i < 12; ++i) order_[i] = i, visible_[i] = 1;
  // The selected kind is read before the list is cleared. FillList then finds no selection to
  // restore, so the loop below does it.
  int sel = list_.GetCurSel();
  int kind = sel >= 0 && sel < 12 ? static_cast<int>(list_.GetItemData(sel)) : -1;
  list_.ResetContent();   // the current checks are not kept
  FillList();
  for (int i = 0; i < 12; ++i)
    if (static_cast<int>(list_.GetItemData(i)) == kind) list_.SetCurSel(i);
  UpdateButtons();
  SetModified(TRUE);
}

BOOL CMeasureListPage::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_MEASURELIST_UP: Move(-1); return TRUE;
    case IDC_MEASURELIST_DOWN: Move(1); return TRUE;
    case IDC_MEASURELIST_DEFAULT: Defaults(); return TRUE;
    case IDC_MEASURELIST_LIST:
      if (HIWORD(wParam) == LBN_SELCHANGE) UpdateButtons();
      if (HIWORD(wParam) == CLBN_CHKCHANGE) SetModified(TRUE);
      break;
    default: break;
  }
  return CMFCPropertyPage::OnCommand(wParam, lParam);
}

BOOL CMeasureListPage::OnApply() {
  CMeasurementPane* pane = MeasurementPane();
  // The widths are saved before the column settings are overwritten, while the pane still shows
  // the columns they belong to.
  if (pane && pane->list_.m_hWnd) pane->list_.SaveColumnWidths();
  if (list_.m_hWnd && list_.GetCount() == 12)
    for (int i = 2; i < 12; ++i) {
      // The row number becomes the column position: kind 7 in row 3 is stored as columns[3].kind =
      // 7. Positions 0 and 1 are left as they are.
      LayerState().settings.columns[i].kind = static_cast<int32_t>(list_.GetItemData(i));
      LayerState().settings.columns[i].visible = list_.GetCheck(i) != 0 ? 1 : 0;
    }
  if (pane && pane->list_.m_hWnd) {
    pane->list_.DeleteAllItems();
    pane->list_.InsertColumns();
    pane->list_.Refill();
  }
  return TRUE;
}

// ---- the sheet ----

CDefOptionSheet::CDefOptionSheet(int page)
    : CMFCPropertySheet(L"", nullptr, static_cast<UINT>(std::clamp(page, 0, 4))) {
  caption_ = Text("ids_measurement");
  SetTitle(caption_);
  Title(unit_, unit_title_, "ids_layerdll_lengthunit");
  Title(aunit_, aunit_title_, "ids_layerdll_angleunit");
  Title(prop_, prop_title_, "ids_layerdll_object");
  // the list is as wide as the longest page title, 90 to 282 pixels
  HWND desktop = ::GetDesktopWindow();
  HDC dc = ::GetDC(desktop);
  HGDIOBJ old = ::SelectObject(dc, afxGlobalData.fontRegular.m_hObject);
  // The lower bound of 64 and the upper one of 256, each plus 26, give the 90 and 282 above; a
  // widest title of 120 pixels gives 146.
  int widest = 64;
  for (CPropertyPage* p : {static_cast<CPropertyPage*>(&general_), static_cast<CPropertyPage*>(&unit_),
                           static_cast<CPropertyPage*>(&aunit_), static_cast<CPropertyPage*>(&list_),
                           static_cast<CPropertyPage*>(&prop_)}) {
    if (!(p->m_psp.dwFlags & PSP_USETITLE) || !p->m_psp.pszTitle) continue;
    SIZE s{};
    ::GetTextExtentPoint32W(dc, p->m_psp.pszTitle, lstrlenW(p->m_psp.pszTitle), &s);
    widest = std::max<int>(widest, s.cx);
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(desktop, dc);
  nav_width_ = std::min(widest, 256) + 26;
  SetLook(PropSheetLook_List, nav_width_);
  // The order of these calls defines the page numbers that the constructor takes, 0 to 4:
  // ShowMeasurementOptions(3) opens the measurement table. A new page also needs a wider clamp and
  // a place in the measuring loop above.
  AddPage(&general_);
  AddPage(&unit_);
  AddPage(&aunit_);
  AddPage(&list_);
  AddPage(&prop_);
}

void ShowMeasurementOptions(int page) {
  CDefOptionSheet sheet(page);
  if (sheet.DoModal() == IDOK) RepaintAllLayerSets();
}

}   // namespace zv::layers
