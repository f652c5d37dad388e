/*
 * Implements the property grid rows that go beyond plain values: combo rows that can be set by
 * option index, rows that show an arrow or line style as a drawn sample, and rows whose button
 * asks the grid's owner side to act through a posted message. Values pass through
 * CMFCPropertyGridProperty2::SetValue, which guards their type and renews an open editor. A sample
 * row stores an integer index and creates a CComboBoxSample-based list, so the closed row and the
 * open list use the same drawing functions.
 */
#include "app/layers/panes/property_items.h"

#include <string>

#include "app/layers/gdi/samples.h"

namespace zv::layers {

// The ids are assigned at run time, so they cannot serve as case labels in a switch.
const UINT MSG_PROPERTY_EDITDLG = ::RegisterWindowMessageW(L"MSG_PROPERTY_EDITDLG");
const UINT MSG_PROPERTY_EDITNAME = ::RegisterWindowMessageW(L"MSG_PROPERTY_EDITNAME");

std::u16string RowText(const CMFCPropertyGridProperty* row) {
  const VARIANT& v = row->GetValue();
  if (V_VT(&v) != VT_BSTR || !V_BSTR(&v)) return {};
  return reinterpret_cast<const char16_t*>(V_BSTR(&v));
}

void CMFCPropertyGridProperty2::SetValue(const COleVariant& value) {
  // Once a row has a value its type is fixed: a value of another type is dropped silently, while
  // an empty row takes any type.
  if (V_VT(&m_varValue) != VT_EMPTY && V_VT(&value) != V_VT(&m_varValue)) return;
  BOOL editing = m_bInPlaceEdit;
  // An open editor still shows the old value, so it is closed before the change and opened again
  // afterwards.
  if (editing) DestroyEditors();
  m_varValue = value;
  if (editing) OnEdit(nullptr);
}

void CMFCPropertyGridPropertyCombo::SetValue(const COleVariant& value) {
  // An integer within the option range is taken as an index and stored as that option's text: with
  // three options, 1 selects the second. An index of 7 goes on unchanged and is refused by the
  // type check if the row holds text.
  if (V_VT(&value) == VT_I4 && V_I4(&value) >= 0 && V_I4(&value) < GetOptionCount()) {
    CMFCPropertyGridProperty2::SetValue(COleVariant(GetOption(V_I4(&value))));
    return;
  }
  CMFCPropertyGridProperty2::SetValue(value);
}

int CMFCPropertyGridPropertyCombo::GetSelectedOption() const {
  if (!m_pWndCombo || !m_pWndCombo->m_hWnd) return -1;
  return m_pWndCombo->GetCurSel();
}

CMFCPropertyGridPropertySample::CMFCPropertyGridPropertySample(const CString& name, int value, DWORD_PTR data,
                                                               int count, bool arrow)
    : CMFCPropertyGridProperty2(name, COleVariant(value), data), arrow_(arrow) {
  for (int i = 0; i < count; ++i) {
    // The digits only give the list one entry per sample; the drawing goes by the index. One
    // character is enough for up to ten samples.
    WCHAR t[4] = {static_cast<WCHAR>(L'0' + i), 0};
    AddOption(t);
  }
  AllowEdit(FALSE);
}

void CMFCPropertyGridPropertySample::OnDrawValue(CDC* dc, CRect rect) {
  int v = V_VT(&m_varValue) == VT_I4 ? V_I4(&m_varValue) : -1;
  // Without a valid index a line style row stays blank, while an arrow row still calls its drawing
  // function with the negative value.
  if (!arrow_ && v < 0) return;
  CMFCPropertyGridCtrl* grid = GetPropertyGrid();
  COLORREF pen = grid && grid->HasCustomColors() ? grid->GetTextColor() : ::GetSysColor(COLOR_WINDOWTEXT);
  COLORREF back = grid && grid->HasCustomColors() ? grid->GetBkColor() : ::GetSysColor(COLOR_WINDOW);
  rect.DeflateRect(2, 2);
  RECT r = rect;
  if (arrow_)
    DrawArrowSample(dc->m_hDC, r, pen, back, v);
  else
    DrawLineStyleSample(dc->m_hDC, r, pen, back, v);
}

CWnd* CMFCPropertyGridPropertySample::CreateInPlaceEdit(CRect rect, BOOL& default_format) {
  // the edit exists but stays hidden: only the sample and the list show
  CWnd* edit = CMFCPropertyGridProperty2::CreateInPlaceEdit(rect, default_format);
  if (edit) edit->ShowWindow(SW_HIDE);
  return edit;
}

CComboBox* CMFCPropertyGridPropertySample::CreateCombo(CWnd* parent, CRect rect) {
  // A combo box's height includes its drop-down list, so the row's rectangle is extended to leave
  // room for it.
  rect.bottom = rect.top + 400;
  CComboBox* combo = arrow_ ? static_cast<CComboBox*>(new CComboBoxLineArrow(GetPropertyGrid()))
                            : static_cast<CComboBox*>(new CComboBoxLineStyle(GetPropertyGrid()));
  if (!combo->Create(
          WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | CBS_NOINTEGRALHEIGHT, rect,
          parent, 3)) {
    delete combo;
    return nullptr;
  }
  return combo;
}

void CMFCPropertyGridPropertyEditDlg::OnClickButton(CPoint) {
  CMFCPropertyGridCtrl* grid = GetPropertyGrid();
  if (!grid || !grid->m_hWnd) return;
  // Posted rather than sent, so the click is finished before the message is handled. The message
  // carries a bare pointer to this row, which must still exist when it arrives.
  grid->PostMessage(message_, reinterpret_cast<WPARAM>(this), 0);
}

BOOL CComboBoxSample::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_MEASUREITEM) {
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    // The height follows the grid's rows, so a row height of 20 gives items of 18; without a grid
    // it is 16.
    mis->itemHeight = grid_ ? static_cast<UINT>(grid_->GetRowHeight() - 2) : 16;
    *result = TRUE;
    return TRUE;
  }
  if (msg != WM_DRAWITEM) return CComboBox::OnChildNotify(msg, wParam, lParam, result);
  auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
  int index = static_cast<int>(dis->itemID);
  bool selected = (dis->itemState & ODS_SELECTED) != 0;
  bool custom = grid_ && grid_->HasCustomColors();
  COLORREF pen = selected ? RGB(255, 255, 255) : custom ? grid_->GetTextColor() : ::GetSysColor(COLOR_WINDOWTEXT);
  COLORREF back = selected ? ::GetSysColor(COLOR_HIGHLIGHT)
                  : custom ? grid_->GetBkColor()
                           : ::GetSysColor(COLOR_WINDOW);
  RECT r = dis->rcItem;
  HBRUSH b = ::CreateSolidBrush(back);
  ::FillRect(dis->hDC, &r, b);
  ::DeleteObject(b);
  // An item id of -1 means that there is no item to draw, so only the background is filled.
  if (index >= 0) {
    ::InflateRect(&r, -2, -2);
    if (arrow_)
      DrawArrowSample(dis->hDC, r, pen, back, index);
    else
      DrawLineStyleSample(dis->hDC, r, pen, back, index);
  }
  *result = TRUE;
  return TRUE;
}

}   // namespace zv::layers
