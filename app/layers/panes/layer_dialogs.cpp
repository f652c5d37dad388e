/*
 * Runs three modal dialogs over one CLayerSet: showing and hiding layers, choosing the current one
 * and removing one. Each fills its list in OnInitDialog, stopping at the first empty entry so that
 * list positions keep matching layer indices. The user's choices stay in the dialog's own members,
 * and the set changes only after OK. The show-or-hide dialog writes its changes in OnOK, while the
 * other two leave that to their Show functions, which act on chosen_ once DoModal has returned.
 */
#include "app/layers/panes/layer_dialogs.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "app/layers/core/text_util.h"
#include "app/layers/panes/panes_res.h"
#include "platform/afx/ext/afxvisualmanager.h"

namespace zv::layers {

namespace {

// The entry at i must not be null; the loops that call this test it first.
std::u16string LayerName(const CLayerSet& set, size_t i) {
  std::u16string name(set.layers_[i]->name_);
  return name.empty() ? LayerText("ids_layerdll_noname") : name;
}

// The pointer is valid only while the string lives unchanged, so callers keep the text in a named
// variable until the message has been sent.
LPCWSTR W(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}

// Converts a size given for 96 dpi, rounding to the nearest pixel: at 144 dpi, 13 becomes 20 and
// 42 becomes 63.
int Scaled(int px) {
  return MulDiv(px, LayerState().settings.dpi, 96);
}

}   // namespace

// ---- show or hide ----

CLayerManageDlg::CLayerManageDlg(CLayerSet& set, CWnd* parent) : CLayerDialog(IDD_LAYER_MANAGE, parent), set_(set) {}

BOOL CLayerManageDlg::OnInitDialog() {
  CLayerDialog::OnInitDialog();
  Translate(L"IDD_LAYER_MANAGE");
  visible_.clear();
  // Clicks change this copy, so Cancel leaves the set as it was. An empty entry still takes a
  // slot, which keeps the indices of both vectors equal.
  for (const auto& l : set_.layers_) visible_.push_back(l ? l->visible_ : 0);
  HWND list = ::GetDlgItem(m_hWnd, IDC_LAYER_LIST);
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  struct {
    const char* key;
    int format, width;
  } const cols[3] = {{"ids_layerdll_sheet0", LVCFMT_LEFT, 42},
                     {"ids_layerdll_layer2", LVCFMT_LEFT, 230},
                     {"ids_layerdll_layer0", LVCFMT_CENTER, 42}};
  for (int i = 0; i < 3; ++i) {
    std::u16string title = LayerText(cols[i].key);
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
    c.fmt = cols[i].format, c.cx = Scaled(cols[i].width), c.pszText = const_cast<LPWSTR>(W(title));
    // The message returns the new column's index, or -1 on failure. Any other index than the
    // expected one ends the setup before a row is added.
    if (::SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&c)) != i) return FALSE;
  }
  for (size_t i = 0; i < set_.layers_.size() && set_.layers_[i]; ++i) {
    std::u16string number = Ascii(std::to_string(i + 1)), name = LayerName(set_, i);
    LVITEMW item{};
    item.mask = LVIF_TEXT, item.iItem = static_cast<int>(i), item.pszText = const_cast<LPWSTR>(W(number));
    ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    item.iSubItem = 1, item.pszText = const_cast<LPWSTR>(W(name));
    ::SendMessageW(list, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
  }
  return TRUE;
}

// Drawing and hit testing both use this rectangle, so the click target always matches the visible
// box. At 96 dpi a cell centred on x = 100 gives a box from 94 to 107.
CRect CLayerManageDlg::GlyphRect(int row) {
  CRect cell;
  ListView_GetSubItemRect(::GetDlgItem(m_hWnd, IDC_LAYER_LIST), row, 2, LVIR_BOUNDS, &cell);
  CSize g(Scaled(13), Scaled(13));
  CRect r(cell.CenterPoint().x - g.cx / 2, cell.CenterPoint().y - g.cy / 2, 0, 0);
  r.right = r.left + g.cx, r.bottom = r.top + g.cy;
  return r;
}

// A click beside the rows arrives as -1 and is ignored. The current layer is refused too, so it
// cannot be hidden here.
void CLayerManageDlg::Toggle(int row) {
  if (row < 0 || row >= static_cast<int>(visible_.size()) || row == set_.current_index_) return;
  visible_[static_cast<size_t>(row)] = !visible_[static_cast<size_t>(row)];
  ListView_RedrawItems(::GetDlgItem(m_hWnd, IDC_LAYER_LIST), row, row);
}

// A single click toggles only on the box itself, a double click only outside the box's column.
// Keeping the two apart stops a double click on the box from toggling once more than its single
// clicks do.
BOOL CLayerManageDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHDR*>(lParam);
  if (nm->idFrom == IDC_LAYER_LIST && (nm->code == NM_CLICK || nm->code == NM_DBLCLK)) {
    auto* a = reinterpret_cast<NMITEMACTIVATE*>(lParam);
    CRect g = GlyphRect(a->iItem);
    g.InflateRect(0, 0, 1, 1);   // the glyph's edges count
    if ((nm->code == NM_CLICK && a->iSubItem == 2 && g.PtInRect(a->ptAction)) ||
        (nm->code == NM_DBLCLK && a->iSubItem != 2))
      Toggle(a->iItem);
    *result = 0;
    return TRUE;
  }
  return CLayerDialog::OnNotify(wParam, lParam, result);
}

// The list is owner-drawn and sends its measure and draw requests to this dialog, which adds four
// pixels to the row height and paints whole rows itself.
LRESULT CLayerManageDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MEASUREITEM && wParam == IDC_LAYER_LIST) {
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    mis->itemHeight += 4;
    return TRUE;
  }
  if (msg == WM_DRAWITEM && wParam == IDC_LAYER_LIST) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    CDC* dc = CDC::FromHandle(dis->hDC);
    int row = static_cast<int>(dis->itemID);
    CRect r = dis->rcItem;
    // The item's state is not consulted, so a selected row looks like the others.
    dc->FillSolidRect(&r, ::GetSysColor(COLOR_WINDOW));
    HWND list = dis->hwndItem;
    int w0 = ListView_GetColumnWidth(list, 0), w1 = ListView_GetColumnWidth(list, 1),
        w2 = ListView_GetColumnWidth(list, 2);
    // Text beyond the buffer is cut off by the list view; what is still too wide for its column
    // ends in an ellipsis.
    WCHAR text[600];
    dc->SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
    dc->SetBkMode(TRANSPARENT);
    ListView_GetItemText(list, row, 0, text, 600);
    CRect c0(r.left + 4, r.top, r.left + w0 - 4, r.bottom);
    dc->DrawText(text, -1, &c0, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    ListView_GetItemText(list, row, 1, text, 600);
    CRect c1(r.left + w0 + 4, r.top, r.left + w0 + w1, r.bottom);
    dc->DrawText(text, -1, &c1, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    // No box is drawn once the columns are squeezed to four pixels or less in total, or for a row
    // without an entry in visible_.
    if (w0 + w1 + w2 > 4 && row >= 0 && row < static_cast<int>(visible_.size()))
      CMFCVisualManager::GetInstance()->OnDrawCheckBox(dc, GlyphRect(row), FALSE,
                                                       visible_[static_cast<size_t>(row)] ? 1 : 0, TRUE, FALSE);
    return TRUE;
  }
  return CLayerDialog::WindowProc(msg, wParam, lParam);
}

void CLayerManageDlg::OnOK() {
  CLayerDialog::OnOK();
  // The base call has ended the dialog, but the object and its copy still exist. The current layer
  // is skipped, as Toggle never changes it.
  for (size_t i = 0; i < visible_.size() && i < set_.layers_.size(); ++i)
    if (static_cast<int32_t>(i) != set_.current_index_) set_.SetLayerVisible(static_cast<int32_t>(i), visible_[i]);
}

// ---- current and remove ----

CLayerCurrentDlg::CLayerCurrentDlg(CLayerSet& set, CWnd* parent) : CLayerDialog(IDD_LAYER_CURRENT, parent), set_(set) {}

BOOL CLayerCurrentDlg::OnInitDialog() {
  CLayerDialog::OnInitDialog();
  Translate(L"IDD_LAYER_CURRENT");
  HWND combo = ::GetDlgItem(m_hWnd, IDC_LAYER_COMBO);
  // The background takes position 0, which shifts every layer by one: layer i sits at i + 1.
  std::u16string background = GetBackgroundLayerName(LayerState());
  ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(background)));
  for (size_t i = 0; i < set_.layers_.size() && set_.layers_[i]; ++i) {
    std::u16string name = LayerName(set_, i);
    ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(name)));
  }
  ::SendMessageW(combo, CB_SETCURSEL, set_.current_index_ >= 0 ? set_.current_index_ + 1 : 0, 0);
  return TRUE;
}

void CLayerCurrentDlg::OnOK() {
  int sel = static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_LAYER_COMBO, CB_GETCURSEL, 0, 0));
  // Undoes the shift: position 0 becomes -1, the background, and position 3 becomes layer 2. No
  // selection also gives -1.
  chosen_ = sel >= 0 ? sel - 1 : -1;
  CLayerDialog::OnOK();
}

CLayerDeleteDlg::CLayerDeleteDlg(CLayerSet& set, CWnd* parent) : CLayerDialog(IDD_LAYER_DELETE, parent), set_(set) {}

// The background is not offered for removal, so here the combo position is the layer index without
// a shift.
BOOL CLayerDeleteDlg::OnInitDialog() {
  CLayerDialog::OnInitDialog();
  Translate(L"IDD_LAYER_DELETE");
  HWND combo = ::GetDlgItem(m_hWnd, IDC_LAYER_COMBO);
  for (size_t i = 0; i < set_.layers_.size() && set_.layers_[i]; ++i) {
    std::u16string name = LayerName(set_, i);
    ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(name)));
  }
  ::SendMessageW(combo, CB_SETCURSEL, 0, 0);
  return TRUE;
}

void CLayerDeleteDlg::OnOK() {
  // With no layers to select this yields CB_ERR, which is -1, and ShowLayerDeleteDlg then removes
  // nothing.
  chosen_ = static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_LAYER_COMBO, CB_GETCURSEL, 0, 0));
  CLayerDialog::OnOK();
}

// The result of DoModal is not needed, since OnOK has already written the changes to the set.
void ShowLayerManageDlg(CLayerSet& set, CWnd* parent) {
  CLayerManageDlg dlg(set, parent);
  dlg.DoModal();
}

void ShowLayerCurrentDlg(CLayerSet& set, CWnd* parent) {
  CLayerCurrentDlg dlg(set, parent);
  if (dlg.DoModal() == IDOK) set.SetCurrentLayer(dlg.chosen_);
}

void ShowLayerDeleteDlg(CLayerSet& set, CWnd* parent) {
  CLayerDeleteDlg dlg(set, parent);
  if (dlg.DoModal() == IDOK && dlg.chosen_ >= 0) set.RemoveLayer(dlg.chosen_);
}

}   // namespace zv::layers
