// The property grid and its rows.
#include "platform/afx/ext/afxpropertygridctrl.h"

#include <algorithm>
#include <cstring>

// The number comes from the system at start-up, so receivers compare against this variable and
// can't use it as a case label. WPARAM carries the grid's control id, LPARAM the changed property.
const UINT AFX_WM_PROPERTYCHANGED = ::RegisterWindowMessageW(L"AFX_WM_PROPERTYCHANGED");

IMPLEMENT_DYNAMIC(CMFCPropertyGridProperty, CObject)
IMPLEMENT_DYNAMIC(CMFCPropertyGridColorProperty, CMFCPropertyGridProperty)
IMPLEMENT_DYNAMIC(CMFCPropertyGridFontProperty, CMFCPropertyGridProperty)
IMPLEMENT_DYNAMIC(CMFCPropertyGridCtrl, CWnd)

namespace {

// The grid's own message: end the editing of the selected row (WPARAM: take the editor's content).
// Posted, so that an editor is never destroyed inside its own notification.
const UINT kMsgEndEdit = ::RegisterWindowMessageW(L"AfxPropertyGridEndEdit");
// Shared by the edit and the combo box, of which a row has one at a time; the WM_COMMAND handler
// looks for it. kSpinId lets the edit recognise its own spin button when the focus moves there.
constexpr UINT kInPlaceId = 3;
constexpr UINT kSpinId = 4;

// Reads a whole decimal integer (sign, digits, blanks around); false for anything else.
bool ParseInt(const CString& text, int& out) {
  LPCWSTR p = text;
  while (*p == L' ' || *p == L'\t') ++p;
  bool neg = false;
  if (*p == L'-' || *p == L'+') neg = *p++ == L'-';
  if (*p < L'0' || *p > L'9') return false;
  long long v = 0;
  while (*p >= L'0' && *p <= L'9') {
    v = v * 10 + (*p++ - L'0');
    // Stops long before v could overflow, yet lets 2147483648 through, which is needed for the
    // smallest int.
    if (v > 0x80000000LL) return false;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  if (*p) return false;
  if (neg) v = -v;
  // The final range check after the sign is known: "-2147483648" is accepted, "2147483648" is
  // refused.
  if (v > 0x7FFFFFFFLL || v < -0x80000000LL) return false;
  out = static_cast<int>(v);
  return true;
}

// Values of different types count as different without being compared, and so does a pair that
// VarCmp can't compare.
bool SameVariant(const VARIANT& a, const VARIANT& b) {
  if (V_VT(&a) != V_VT(&b)) return false;
  return ::VarCmp(const_cast<VARIANT*>(&a), const_cast<VARIANT*>(&b), LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

// The in-place edit: Enter takes the text, Escape leaves the value, losing the focus takes it too.
class CInPlaceEdit : public CEdit {
 public:
  explicit CInPlaceEdit(CMFCPropertyGridCtrl* grid) : m_grid(grid) {}
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      // Inside a dialog this brings Enter and Escape to the edit; otherwise the dialog manager
      // would use them for its default and cancel buttons.
      case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
      case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
          m_grid->PostMessage(kMsgEndEdit, wParam == VK_RETURN, 0);
          return 0;
        }
        break;
      case WM_CHAR:
        if (wParam == L'\r' || wParam == 27) return 0;   // no beep
        break;
      case WM_KILLFOCUS: {
        HWND to = reinterpret_cast<HWND>(wParam);
        // A click on the row's spin button moves the focus there but must not end the editing.
        // Focus going to another window, or to none, does end it and takes the text.
        if (!to || ::GetParent(to) != m_grid->m_hWnd || ::GetDlgCtrlID(to) != static_cast<int>(kSpinId))
          m_grid->PostMessage(kMsgEndEdit, TRUE, 0);
        break;
      }
      default: break;
    }
    return CEdit::WindowProc(msg, wParam, lParam);
  }
  // The object goes with its window, so whoever destroys the window must not delete the object as
  // well; DestroyEditors makes that distinction.
  void PostNcDestroy() override { delete this; }

 private:
  CMFCPropertyGridCtrl* m_grid;
};

// The colour popup of a colour row: the chosen colour goes to the row, not to a button.
class CPropertyColorPopup : public CMFCColorPopupMenu {
 public:
  CPropertyColorPopup(CMFCPropertyGridColorProperty* prop, const std::vector<COLORREF>& colors, COLORREF color,
                      LPCWSTR auto_text, LPCWSTR other_text, int columns, COLORREF automatic, BOOL std_dialog)
      : CMFCColorPopupMenu(nullptr, colors, color, auto_text, other_text, nullptr, {}, columns, automatic),
        m_prop(prop),
        m_std(std_dialog) {}
  // m_prop is cleared before the row is told, so that PostNcDestroy doesn't report the same popup
  // a second time.
  void OnColorChosen(COLORREF color, BOOL chosen) override {
    CMFCPropertyGridColorProperty* prop = m_prop;
    m_prop = nullptr;
    if (prop) prop->OnColorChosen(color, chosen);
    CMFCColorPopupMenu::OnColorChosen(color, chosen);
  }
  void PostNcDestroy() override {
    // Still set only when no choice was reported: the popup's window went away by itself and the
    // row has to hear of it.
    if (m_prop) m_prop->OnPopupClosed();
    CMFCColorPopupMenu::PostNcDestroy();
  }
  // For the row's destructor: afterwards the popup no longer calls back into the row.
  void Detach() { m_prop = nullptr; }

 protected:
  CMFCColorBar* CreateColorBar() override {
    CMFCColorBar* bar = CMFCColorPopupMenu::CreateColorBar();
    if (bar) bar->m_bStdColorDlg = m_std;
    return bar;
  }

 private:
  CMFCPropertyGridColorProperty* m_prop;
  BOOL m_std;
};

}   // namespace

// ---- CMFCPropertyGridProperty ----

CMFCPropertyGridProperty::CMFCPropertyGridProperty(const CString& group_name, DWORD_PTR data, BOOL)
    : m_strName(group_name), m_dwData(data), m_bGroup(TRUE) {}

CMFCPropertyGridProperty::CMFCPropertyGridProperty(const CString& name, const COleVariant& value, LPCWSTR descr,
                                                   DWORD_PTR data)
    : m_strName(name), m_strDescr(descr ? descr : L""), m_varValue(value), m_varValueOrig(value), m_dwData(data) {
  // A Boolean row takes one of two labels, so no free text is allowed and CreateCombo makes a pure
  // list for it.
  if (V_VT(&m_varValue) == VT_BOOL) m_bAllowEdit = FALSE;
}

// A row owns its sub-items, so deleting it deletes the whole branch below it.
CMFCPropertyGridProperty::~CMFCPropertyGridProperty() {
  DestroyEditors();
  for (CMFCPropertyGridProperty* p : m_lstSubItems) delete p;
}

// Passes the grid down the branch, so rows attached to a parent before that parent joins a grid
// are reached as well.
void CMFCPropertyGridProperty::SetOwnerList(CMFCPropertyGridCtrl* grid) {
  m_pWndList = grid;
  for (CMFCPropertyGridProperty* p : m_lstSubItems) p->SetOwnerList(grid);
}

// Takes ownership on success. A row that already has a parent is refused, since two owners would
// both delete it. No layout is started here; the row gets its rectangle at the grid's next
// AdjustLayout.
BOOL CMFCPropertyGridProperty::AddSubItem(CMFCPropertyGridProperty* prop) {
  if (!prop || prop == this || prop->m_pParent) return FALSE;
  prop->m_pParent = this;
  prop->SetOwnerList(m_pWndList);
  m_lstSubItems.push_back(prop);
  return TRUE;
}

BOOL CMFCPropertyGridProperty::RemoveSubItem(CMFCPropertyGridProperty*& prop, BOOL destroy) {
  auto it = std::find(m_lstSubItems.begin(), m_lstSubItems.end(), prop);
  if (it == m_lstSubItems.end()) return FALSE;
  m_lstSubItems.erase(it);
  // Must come before the parent link is cut: ForgetProperty climbs from the selection through
  // m_pParent to find out whether it lies inside this branch.
  if (m_pWndList) m_pWndList->ForgetProperty(prop);
  prop->m_pParent = nullptr;
  if (destroy) {
    delete prop;
    prop = nullptr;
  } else {
    // Without destroy the caller becomes the owner of the detached branch, which no longer points
    // to a grid.
    prop->SetOwnerList(nullptr);
  }
  return TRUE;
}

CMFCPropertyGridProperty* CMFCPropertyGridProperty::GetSubItem(int i) const {
  return i >= 0 && i < GetSubItemsCount() ? m_lstSubItems[static_cast<size_t>(i)] : nullptr;
}

// Opening or closing changes which rows are visible, so all rectangles are computed anew; setting
// the same state again costs nothing.
void CMFCPropertyGridProperty::Expand(BOOL expand) {
  if (m_bExpanded == expand) return;
  m_bExpanded = expand;
  if (m_pWndList && m_pWndList->m_hWnd) m_pWndList->AdjustLayout();
}

void CMFCPropertyGridProperty::SetName(LPCWSTR name, BOOL redraw) {
  m_strName = name ? name : L"";
  if (redraw) Redraw();
}

void CMFCPropertyGridProperty::SetValue(const COleVariant& value) {
  // The first value fixes the row's type; an empty row accepts a value of any type.
  if (V_VT(&m_varValue) != VT_EMPTY && V_VT(&value) != V_VT(&m_varValue)) return;   // another type: ignored
  m_varValue = value;
  Redraw();
}

void CMFCPropertyGridProperty::EnableSpinControl(BOOL enable, int min, int max) {
  m_bSpin = enable;
  // The bounds may come in either order: 10 and 1 give the range 1 to 10.
  m_nMinValue = std::min(min, max), m_nMaxValue = std::max(min, max);
}

// With insert_unique a text that is already in the list is refused and FALSE returned.
BOOL CMFCPropertyGridProperty::AddOption(LPCWSTR option, BOOL insert_unique) {
  CString s = option ? option : L"";
  if (insert_unique && std::find(m_lstOptions.begin(), m_lstOptions.end(), s) != m_lstOptions.end()) return FALSE;
  m_lstOptions.push_back(s);
  return TRUE;
}

LPCWSTR CMFCPropertyGridProperty::GetOption(int i) const {
  return i >= 0 && i < GetOptionCount() ? static_cast<LPCWSTR>(m_lstOptions[static_cast<size_t>(i)]) : nullptr;
}

void CMFCPropertyGridProperty::Redraw() {
  // An empty rectangle marks a row that is scrolled off or hidden under a closed one, so there is
  // nothing to repaint.
  if (m_pWndList && m_pWndList->m_hWnd && !m_Rect.IsRectEmpty()) m_pWndList->InvalidateRect(&m_Rect, FALSE);
}

// This text is drawn, loaded into the editor and compared with the options; TextToVar is the way
// back. A class that overrides one of them should keep the two in step.
CString CMFCPropertyGridProperty::FormatProperty() {
  switch (V_VT(&m_varValue)) {
    case VT_BOOL:
      return m_pWndList ? m_pWndList->GetBoolLabel(V_BOOL(&m_varValue) != VARIANT_FALSE)
                        : CString(V_BOOL(&m_varValue) ? L"True" : L"False");
    case VT_BSTR: return V_BSTR(&m_varValue) ? CString(V_BSTR(&m_varValue)) : CString();
    case VT_EMPTY: return CString();
    default: {
      // The conversion goes into a separate variant so that the row's value keeps its own type. If
      // it fails, the text is empty.
      VARIANT text;
      ::VariantInit(&text);
      CString s;
      if (SUCCEEDED(::VariantChangeType(&text, &m_varValue, 0, VT_BSTR)) && V_BSTR(&text)) s = V_BSTR(&text);
      ::VariantClear(&text);
      return s;
    }
  }
}

// Returns FALSE for text that doesn't fit the row's type and leaves the value as it was in that
// case.
BOOL CMFCPropertyGridProperty::TextToVar(const CString& text) {
  switch (V_VT(&m_varValue)) {
    case VT_BSTR: m_varValue = COleVariant(text); return TRUE;
    case VT_BOOL: {
      if (!m_pWndList) return FALSE;
      // Only the grid's current labels are understood, compared as whole strings, so these must be
      // the same labels that fill the list.
      if (text == m_pWndList->GetBoolLabel(TRUE)) {
        m_varValue = COleVariant(true);
        return TRUE;
      }
      if (text == m_pWndList->GetBoolLabel(FALSE)) {
        m_varValue = COleVariant(false);
        return TRUE;
      }
      return FALSE;
    }
    case VT_I4:
    case VT_INT: {
      int v = 0;
      if (!ParseInt(text, v)) return FALSE;
      // Only the number is written, so the variant keeps its type, VT_I4 or VT_INT.
      V_I4(&m_varValue) = v;
      return TRUE;
    }
    case VT_I2: {
      int v = 0;
      // ParseInt accepts the full int range, so the 16-bit limits are checked before the cast:
      // "40000" is refused rather than wrapped to a negative number.
      if (!ParseInt(text, v) || v < -32768 || v > 32767) return FALSE;
      V_I2(&m_varValue) = static_cast<SHORT>(v);
      return TRUE;
    }
    default: {
      COleVariant in(text), out;
      // Converted into a second variant first, so a failure can't damage the current value.
      if (FAILED(::VariantChangeType(out, in, 0, V_VT(&m_varValue)))) return FALSE;
      m_varValue = out;
      return TRUE;
    }
  }
}

void CMFCPropertyGridProperty::OnDrawName(CDC* dc, CRect rect) {
  rect.DeflateRect(3, 0);
  dc->DrawText(m_strName, &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | DT_LEFT);
}

void CMFCPropertyGridProperty::OnDrawValue(CDC* dc, CRect rect) {
  rect.DeflateRect(3, 0);
  CString text = FormatProperty();
  dc->DrawText(text, &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | DT_LEFT);
}

void CMFCPropertyGridProperty::OnDrawButton(CDC* dc, CRect rect) {
  dc->FillSolidRect(&rect, afxGlobalData.clrBtnFace);
  dc->Draw3dRect(&rect, m_bButtonIsDown ? afxGlobalData.clrBtnShadow : afxGlobalData.clrBtnHilite,
                 m_bButtonIsDown ? afxGlobalData.clrBtnHilite : afxGlobalData.clrBtnShadow);
  // three dots, the sign of a dialog behind the button
  CPoint c = rect.CenterPoint();
  // Three 2-pixel squares 3 pixels apart, at -4, -1 and +2 from the centre.
  for (int i = -1; i <= 1; ++i) dc->FillSolidRect(c.x + i * 3 - 1, c.y + 2, 2, 2, afxGlobalData.clrBtnText);
}

void CMFCPropertyGridProperty::OnClickButton(CPoint) {}

// The grid is the editor's parent, which CInPlaceEdit relies on when it posts its end message.
// Returns null when the window can't be created; OnEdit then gives up.
CWnd* CMFCPropertyGridProperty::CreateInPlaceEdit(CRect rect, BOOL& default_format) {
  default_format = TRUE;
  auto* edit = new CInPlaceEdit(m_pWndList);
  DWORD style = WS_VISIBLE | WS_CHILD | ES_AUTOHSCROLL | (m_bAllowEdit ? 0 : ES_READONLY);
  if (!edit->Create(style, rect, m_pWndList, kInPlaceId)) {
    delete edit;
    return nullptr;
  }
  return edit;
}

CComboBox* CMFCPropertyGridProperty::CreateCombo(CWnd* parent, CRect rect) {
  // The height given to a drop-down combo box includes its open list, so this leaves room for the
  // list and doesn't make the field itself taller.
  rect.bottom = rect.top + 400;
  auto* combo = new CComboBox;
  DWORD style = WS_CHILD | WS_VSCROLL | CBS_NOINTEGRALHEIGHT | (m_bAllowEdit ? CBS_DROPDOWN : CBS_DROPDOWNLIST);
  if (!combo->Create(style, rect, parent, kInPlaceId)) {
    delete combo;
    return nullptr;
  }
  return combo;
}

// Builds the editor over the value column: a combo box for rows with options or a Boolean value,
// otherwise an edit with an optional spin button. Fails for groups, disabled rows and rows without
// a visible value. m_bInPlaceEdit is set last, so EndEditItem ignores the row until the editor is
// complete.
BOOL CMFCPropertyGridProperty::OnEdit(LPPOINT) {
  if (!m_pWndList || m_bGroup || !m_bEnabled) return FALSE;
  DestroyEditors();
  CRect value = m_pWndList->ValueRect(this);
  if (value.IsRectEmpty()) return FALSE;
  CString text = FormatProperty();
  if (!m_lstOptions.empty() || V_VT(&m_varValue) == VT_BOOL) {
    std::vector<CString> options = m_lstOptions;
    // A Boolean row without options of its own offers the two labels that TextToVar recognises.
    if (options.empty()) options = {m_pWndList->GetBoolLabel(TRUE), m_pWndList->GetBoolLabel(FALSE)};
    m_pWndCombo = CreateCombo(m_pWndList, value);
    if (!m_pWndCombo) return FALSE;
    m_pWndCombo->SetFont(m_pWndList->GetFont());
    // Stays -1, no selection, when the current text is not among the options.
    int sel = -1;
    for (size_t i = 0; i < options.size(); ++i) {
      m_pWndCombo->AddString(options[i]);
      if (options[i] == text) sel = static_cast<int>(i);
    }
    m_pWndCombo->SetCurSel(sel);
    if (m_pWndCombo->GetStyle() & CBS_DROPDOWNLIST) {
      // the list row shows no editable text: the drop-down opens at once
      m_pWndCombo->SetWindowPos(nullptr, value.left, value.top - 2, value.Width(), 400,
                                SWP_NOZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    } else {
      m_pWndCombo->SetWindowText(text);
      m_pWndCombo->ShowWindow(SW_SHOW);
    }
    m_pWndCombo->SetFocus();
    m_pWndCombo->SendMessage(CB_SHOWDROPDOWN, TRUE, 0);
    m_bInPlaceEdit = TRUE;
    return TRUE;
  }
  CRect edit_rect = value;
  // Keeps 16 pixels on the right free for the spin button.
  edit_rect.DeflateRect(3, 2, m_bSpin ? 16 : 1, 1);
  BOOL default_format = TRUE;
  m_pWndInPlace = CreateInPlaceEdit(edit_rect, default_format);
  if (!m_pWndInPlace) return FALSE;
  m_pWndInPlace->SetFont(m_pWndList->GetFont());
  m_pWndInPlace->SetWindowText(text);
  if (m_bSpin) {
    m_pWndSpin = new CSpinButtonCtrl;
    CRect spin(edit_rect.right, value.top, value.right, value.bottom);
    // UDS_SETBUDDYINT lets the spin button write its number into the edit. UDS_NOTHOUSANDS keeps
    // separators out of it, because ParseInt would refuse a text such as "1,000".
    if (m_pWndSpin->Create(WS_VISIBLE | UDS_ARROWKEYS | UDS_SETBUDDYINT | UDS_NOTHOUSANDS, spin, m_pWndList, kSpinId)) {
      m_pWndSpin->SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(m_pWndInPlace->m_hWnd), 0);
      m_pWndSpin->SetRange32(m_nMinValue, m_nMaxValue);
      int v = 0;
      // Text that isn't an integer leaves the spin button at its own starting position.
      if (ParseInt(text, v)) m_pWndSpin->SetPos32(v);
    } else {
      // The row stays editable without its spin button, so this failure doesn't end OnEdit.
      delete m_pWndSpin;
      m_pWndSpin = nullptr;
    }
  }
  if (m_pWndInPlace->IsWindowVisible()) {
    m_pWndInPlace->SetFocus();
    // Selects the whole text so that typing replaces it.
    m_pWndInPlace->SendMessage(EM_SETSEL, 0, -1);
  }
  m_bInPlaceEdit = TRUE;
  return TRUE;
}

// Moves the editor's content into m_varValue through TextToVar. FALSE tells EndEditItem to put the
// old value back; without an editor there is nothing to take and the answer is TRUE.
BOOL CMFCPropertyGridProperty::OnUpdateValue() {
  if (m_pWndCombo && m_pWndCombo->m_hWnd) {
    CString text;
    int sel = m_pWndCombo->GetCurSel();
    if (m_pWndCombo->GetStyle() & CBS_DROPDOWNLIST) {
      if (sel < 0) return TRUE;   // nothing picked: the value stays
      WCHAR buf[512] = {};
      if (m_pWndCombo->SendMessage(CB_GETLBTEXTLEN, sel, 0) < 511)
        m_pWndCombo->SendMessage(CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(buf));
      text = buf;
    } else {
      m_pWndCombo->GetWindowText(text);
    }
    return TextToVar(text);
  }
  if (m_pWndInPlace && m_pWndInPlace->m_hWnd) {
    CString text;
    m_pWndInPlace->GetWindowText(text);
    return TextToVar(text);
  }
  return TRUE;
}

BOOL CMFCPropertyGridProperty::OnEndEdit() {
  DestroyEditors();
  return TRUE;
}

// Can be called at any time and repeatedly, since each part is skipped when its pointer is null.
// The editors' content is dropped here; taking it is OnUpdateValue's work, done before.
void CMFCPropertyGridProperty::DestroyEditors() {
  // Cleared first, so that EndEditItem regards the row as closed while the windows go down and
  // send their last messages.
  m_bInPlaceEdit = FALSE;
  if (m_pWndSpin) {
    if (m_pWndSpin->m_hWnd) m_pWndSpin->DestroyWindow();
    delete m_pWndSpin;
    m_pWndSpin = nullptr;
  }
  if (m_pWndInPlace) {
    CWnd* w = m_pWndInPlace;
    m_pWndInPlace = nullptr;
    // A CInPlaceEdit deletes itself when its window is destroyed, and needs a delete only if it
    // has no window. An editor of another class, from an overriding CreateInPlaceEdit, is deleted
    // here in both cases.
    if (dynamic_cast<CInPlaceEdit*>(w)) {
      if (w->m_hWnd)
        w->DestroyWindow();   // deletes itself
      else
        delete w;
    } else {
      if (w->m_hWnd) w->DestroyWindow();
      delete w;
    }
  }
  if (m_pWndCombo) {
    CComboBox* c = m_pWndCombo;
    // Cleared before the window is destroyed: the grid's WM_COMMAND handler checks this pointer,
    // so a late notification from the dying combo box is no longer acted on.
    m_pWndCombo = nullptr;
    if (c->m_hWnd) c->DestroyWindow();
    delete c;
  }
}

// ---- CMFCPropertyGridColorProperty ----

CMFCPropertyGridColorProperty::CMFCPropertyGridColorProperty(const CString& name, const COLORREF& color, CPalette*,
                                                             LPCWSTR descr, DWORD_PTR data)
    : CMFCPropertyGridProperty(name, COleVariant(static_cast<int>(color)), descr, data),
      m_Color(color),
      m_ColorOrig(color) {
  CMFCColorButton::FillDefaultColors(m_Colors);
  // A colour is picked in the popup or set by SetColor; it is not typed.
  m_bAllowEdit = FALSE;
}

CMFCPropertyGridColorProperty::~CMFCPropertyGridColorProperty() {
  if (m_pPopup) {
    // Detached before the window is destroyed, because the popup would otherwise call
    // OnPopupClosed on a row that is half destroyed.
    static_cast<CPropertyColorPopup*>(m_pPopup)->Detach();
    if (m_pPopup->m_hWnd) m_pPopup->DestroyWindow();
  }
}

void CMFCPropertyGridColorProperty::SetColor(COLORREF color) {
  m_Color = color;
  // The colour is held twice, as m_Color for drawing and as a number in the row's value; both must
  // change together.
  V_VT(&m_varValue) = VT_I4, V_I4(&m_varValue) = static_cast<int>(color);
  Redraw();
}

void CMFCPropertyGridColorProperty::EnableAutomaticButton(LPCWSTR label, COLORREF automatic, BOOL enable) {
  // An empty label means there is no such button; OnClickButton passes null to the popup for it.
  m_strAutoColor = enable && label ? label : L"";
  m_ColorAutomatic = automatic;
}

void CMFCPropertyGridColorProperty::EnableOtherButton(LPCWSTR label, BOOL alt_color_dlg, BOOL enable) {
  m_strOtherColor = enable && label ? label : L"";
  // The parameter is the reverse of the stored flag: FALSE for alt_color_dlg selects the standard
  // dialog.
  m_bStdColorDlg = !alt_color_dlg;
}

CString CMFCPropertyGridColorProperty::FormatProperty() {
  // The value -1 stands for the automatic colour and shows its label. Any other is written as red,
  // green, blue: RGB(255, 128, 0) becomes "255; 128; 0".
  if (m_Color == (COLORREF)-1) return m_strAutoColor;
  CString s;
  s.Format(L"%d; %d; %d", GetRValue(m_Color), GetGValue(m_Color), GetBValue(m_Color));
  return s;
}

// Text is not parsed for a colour. TRUE with an untouched value makes EndEditItem see no change,
// so no notification goes out.
BOOL CMFCPropertyGridColorProperty::TextToVar(const CString&) {
  return TRUE;
}

void CMFCPropertyGridColorProperty::OnDrawValue(CDC* dc, CRect rect) {
  CRect swatch = rect;
  swatch.DeflateRect(3, 3);
  // A little wider than high: a row of 20 leaves a height of 14 and so a width of 18. The text
  // then starts one pixel to its right.
  swatch.right = swatch.left + swatch.Height() + 4;
  // The automatic colour is shown as the actual colour it stands for, since -1 can't be painted.
  COLORREF shown = m_Color == (COLORREF)-1 ? m_ColorAutomatic : m_Color;
  dc->FillSolidRect(&swatch, shown);
  dc->Draw3dRect(&swatch, afxGlobalData.clrBtnShadow, afxGlobalData.clrBtnShadow);
  rect.left = swatch.right + 1;
  CMFCPropertyGridProperty::OnDrawValue(dc, rect);
}

void CMFCPropertyGridColorProperty::OnClickButton(CPoint) {
  // One popup per row: while m_pPopup is set, further clicks on the button do nothing.
  if (!m_pWndList || m_pPopup) return;
  m_bButtonIsDown = TRUE;
  Redraw();
  CRect button = m_pWndList->ButtonRect(this);
  // The popup opens below the row at the left edge of the value column, not under the button; the
  // point is then turned into screen coordinates.
  CPoint at(m_pWndList->ValueRect(this).left, button.bottom);
  m_pWndList->ClientToScreen(&at);
  auto* popup = new CPropertyColorPopup(this, m_Colors, m_Color, m_strAutoColor.IsEmpty() ? nullptr : m_strAutoColor,
                                        m_strOtherColor.IsEmpty() ? nullptr : m_strOtherColor, m_nColumnsNumber,
                                        m_ColorAutomatic, m_bStdColorDlg);
  m_pPopup = popup;
  if (!popup->Create(m_pWndList, at.x, at.y)) {
    // a popup that failed to come up deletes itself with its window, or never had one
    if (m_pPopup && !m_pPopup->m_hWnd) delete m_pPopup;
    m_pPopup = nullptr;
    m_bButtonIsDown = FALSE;
    Redraw();
    return;
  }
  if (CMFCColorBar* bar = popup->GetColorBar()) bar->SetFocus();
}

// The popup's report back to the row. A cancelled choice or the same colour again only releases
// the button; a new colour is stored first, so the owner reads the new value when it is notified.
void CMFCPropertyGridColorProperty::OnColorChosen(COLORREF color, BOOL chosen) {
  m_pPopup = nullptr;
  m_bButtonIsDown = FALSE;
  if (chosen && color != m_Color) {
    SetColor(color);
    if (m_pWndList) m_pWndList->OnPropertyChanged(this);
  }
  Redraw();
}

// ---- CMFCPropertyGridFontProperty ----

CMFCPropertyGridFontProperty::CMFCPropertyGridFontProperty(const CString& name, LOGFONTW& lf, DWORD flags,
                                                           LPCWSTR descr, DWORD_PTR data, COLORREF color)
    : CMFCPropertyGridProperty(name, COleVariant(static_cast<LPCWSTR>(L"")), descr, data),
      m_lf(lf),
      m_lfOrig(lf),
      m_dwSelFontFlags(flags),
      m_Color(color) {
  m_bAllowEdit = FALSE;
  // The base class is built before m_lf, so it first gets an empty string that merely fixes the
  // type; the real text can be formed only now.
  m_varValue = COleVariant(FormatProperty());
}

void CMFCPropertyGridFontProperty::SetLogFont(const LOGFONTW& lf) {
  m_lf = lf;
  m_varValue = COleVariant(FormatProperty());
  Redraw();
}

CString CMFCPropertyGridFontProperty::FormatProperty() {
  // the size in points at the screen's resolution
  HDC screen = ::GetDC(nullptr);
  int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ::ReleaseDC(nullptr, screen);
  // Turns the height in pixels into points: -16 at 96 dots per inch gives 16 * 72 / 96 = 12. The
  // sign only tells cell height from character height, and a height of 0 is shown as 0.
  int points = m_lf.lfHeight ? MulDiv(std::abs(m_lf.lfHeight), 72, dpi) : 0;
  CString s;
  s.Format(L"%s, %d", m_lf.lfFaceName, points);
  return s;
}

BOOL CMFCPropertyGridFontProperty::RunFontDialog(LOGFONTW& lf) {
  // CF_INITTOLOGFONTSTRUCT makes the dialog start with the font in lf. After a cancel the function
  // returns FALSE and the caller keeps the old font.
  CFontDialog dlg(&lf, m_dwSelFontFlags | CF_INITTOLOGFONTSTRUCT, nullptr, m_pWndList);
  if (dlg.DoModal() != IDOK) return FALSE;
  dlg.GetCurrentFont(&lf);
  return TRUE;
}

void CMFCPropertyGridFontProperty::OnClickButton(CPoint) {
  if (!m_pWndList) return;
  m_bButtonIsDown = TRUE;
  Redraw();
  // The dialog works on a copy, so the row's font stays unchanged until the choice is confirmed
  // and really differs.
  LOGFONTW lf = m_lf;
  BOOL chosen = RunFontDialog(lf);
  m_bButtonIsDown = FALSE;
  if (chosen && std::memcmp(&lf, &m_lf, sizeof lf) != 0) {
    SetLogFont(lf);
    m_pWndList->OnPropertyChanged(this);
  }
  Redraw();
}

// ---- CMFCPropertyGridCtrl ----

CMFCPropertyGridCtrl::CMFCPropertyGridCtrl() = default;

// The grid owns its top-level rows, and each of them deletes its own branch.
CMFCPropertyGridCtrl::~CMFCPropertyGridCtrl() {
  m_pSel = nullptr;
  for (CMFCPropertyGridProperty* p : m_lstProps) delete p;
  m_lstProps.clear();
}

BOOL CMFCPropertyGridCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK, and OnClick could not tell a
  // double click.
  LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW));
  if (!CWnd::CreateEx(0, cls, nullptr, style | WS_CHILD | WS_VSCROLL | WS_CLIPCHILDREN, rect, parent, id)) return FALSE;
  CClientDC dc(this);
  CFont* old = dc.SelectObject(GetFont());
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc.m_hDC, &tm);
  dc.SelectObject(old);
  // Text 16 pixels high gives rows of 20, and 16 is the minimum. The value also serves as the
  // indent per level, the width of the row button and a divisor in AdjustLayout, so it must not
  // become 0.
  m_nRowHeight = std::max<int>(16, tm.tmHeight + 4);
  AdjustLayout();
  return TRUE;
}

// Takes ownership and returns the index of the new row. Returns -1 for null, for a row that has a
// parent and for one already in the list; the caller still owns what it passed then.
int CMFCPropertyGridCtrl::AddProperty(CMFCPropertyGridProperty* prop, BOOL redraw, BOOL adjust_layout) {
  if (!prop || prop->m_pParent) return -1;
  if (std::find(m_lstProps.begin(), m_lstProps.end(), prop) != m_lstProps.end()) return -1;
  prop->SetOwnerList(this);
  m_lstProps.push_back(prop);
  if (adjust_layout && m_hWnd) AdjustLayout();
  if (redraw && m_hWnd) Invalidate();
  return GetPropertyCount() - 1;
}

// Call this before a row leaves the grid. It climbs from the selection to the top: if prop is the
// selected row or one of its ancestors, the selection would go with it, so its editors are closed
// and m_pSel is cleared.
void CMFCPropertyGridCtrl::ForgetProperty(CMFCPropertyGridProperty* prop) {
  for (CMFCPropertyGridProperty* p = m_pSel; p; p = p->m_pParent) {
    if (p == prop) {
      m_pSel->DestroyEditors();
      m_pSel = nullptr;
      break;
    }
  }
}

// Sub-items are removed through their parent, top-level rows from the grid's own list. On success
// the row and its branch are deleted and the caller's pointer becomes null; an unknown row is left
// alone and FALSE returned.
BOOL CMFCPropertyGridCtrl::DeleteProperty(CMFCPropertyGridProperty*& prop, BOOL redraw, BOOL adjust_layout) {
  if (!prop) return FALSE;
  BOOL done = FALSE;
  if (prop->m_pParent) {
    done = prop->m_pParent->RemoveSubItem(prop, TRUE);
  } else {
    auto it = std::find(m_lstProps.begin(), m_lstProps.end(), prop);
    if (it != m_lstProps.end()) {
      ForgetProperty(prop);
      m_lstProps.erase(it);
      delete prop;
      prop = nullptr;
      done = TRUE;
    }
  }
  if (done && adjust_layout && m_hWnd) AdjustLayout();
  if (done && redraw && m_hWnd) Invalidate();
  return done;
}

void CMFCPropertyGridCtrl::RemoveAll() {
  // The editors are children of the grid and belong to the selected row, so they go while that row
  // still exists.
  if (m_pSel) m_pSel->DestroyEditors();
  m_pSel = nullptr;
  for (CMFCPropertyGridProperty* p : m_lstProps) delete p;
  m_lstProps.clear();
  if (m_hWnd) AdjustLayout();
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::GetProperty(int i) const {
  return i >= 0 && i < GetPropertyCount() ? m_lstProps[static_cast<size_t>(i)] : nullptr;
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::FindItemByData(DWORD_PTR data, BOOL search_sub) const {
  // A search level by level: sub-items are appended to the list while it is walked, so a top-level
  // match comes before a nested one. The loop uses an index because inserting may move the
  // elements.
  std::vector<CMFCPropertyGridProperty*> todo(m_lstProps.begin(), m_lstProps.end());
  for (size_t i = 0; i < todo.size(); ++i) {
    if (todo[i]->m_dwData == data) return todo[i];
    if (search_sub) todo.insert(todo.end(), todo[i]->m_lstSubItems.begin(), todo[i]->m_lstSubItems.end());
  }
  return nullptr;
}

// Gives the rows in display order, each followed by its sub-items if it is expanded. The scroll
// offset and the arrow keys count in positions of this list, so layout, scroll bar and keyboard
// must all use it.
void CMFCPropertyGridCtrl::CollectVisible(std::vector<CMFCPropertyGridProperty*>& out) const {
  struct Walk {
    static void Add(CMFCPropertyGridProperty* p, std::vector<CMFCPropertyGridProperty*>& out) {
      out.push_back(p);
      if (p->m_bExpanded)
        for (CMFCPropertyGridProperty* s : p->m_lstSubItems) Add(s, out);
    }
  };
  for (CMFCPropertyGridProperty* p : m_lstProps) Walk::Add(p, out);
}

void CMFCPropertyGridCtrl::EnableHeaderCtrl(BOOL enable, LPCWSTR left, LPCWSTR right) {
  m_bHeaderCtrl = enable;
  m_strHeaderLeft = left ? left : L"";
  m_strHeaderRight = right ? right : L"";
  if (m_hWnd) AdjustLayout();
}

void CMFCPropertyGridCtrl::SetBoolLabels(LPCWSTR true_text, LPCWSTR false_text) {
  // Null brings back the default label.
  m_strTrue = true_text ? true_text : L"True";
  m_strFalse = false_text ? false_text : L"False";
  if (m_hWnd) Invalidate();
}

void CMFCPropertyGridCtrl::SetCustomColors(COLORREF background, COLORREF text, COLORREF group_background,
                                           COLORREF group_text, COLORREF description_background,
                                           COLORREF description_text, COLORREF line) {
  m_clrBackground = background, m_clrText = text, m_clrGroupBackground = group_background;
  m_clrGroupText = group_text, m_clrDescriptionBackground = description_background;
  m_clrDescriptionText = description_text, m_clrLine = line;
  if (m_hWnd) Invalidate();
}

void CMFCPropertyGridCtrl::GetCustomColors(COLORREF& background, COLORREF& text, COLORREF& group_background,
                                           COLORREF& group_text, COLORREF& description_background,
                                           COLORREF& description_text, COLORREF& line) const {
  background = m_clrBackground, text = m_clrText, group_background = m_clrGroupBackground;
  group_text = m_clrGroupText, description_background = m_clrDescriptionBackground;
  description_text = m_clrDescriptionText, line = m_clrLine;
}

COLORREF CMFCPropertyGridCtrl::GetBkColor() const {
  // The value -1 means no custom colour, so the system's window colour is used; the other getters
  // follow the same rule, with the visual manager as their source for groups and lines.
  return m_clrBackground != (COLORREF)-1 ? m_clrBackground : afxGlobalData.clrWindow;
}
COLORREF CMFCPropertyGridCtrl::GetTextColor() const {
  return m_clrText != (COLORREF)-1 ? m_clrText : afxGlobalData.clrWindowText;
}
COLORREF CMFCPropertyGridCtrl::GetGroupColor() {
  return m_clrGroupBackground != (COLORREF)-1 ? m_clrGroupBackground
                                              : CMFCVisualManager::GetInstance()->GetPropertyGridGroupColor(this);
}
COLORREF CMFCPropertyGridCtrl::GetGroupTextColor() {
  return m_clrGroupText != (COLORREF)-1 ? m_clrGroupText
                                        : CMFCVisualManager::GetInstance()->GetPropertyGridGroupTextColor(this);
}
COLORREF CMFCPropertyGridCtrl::GetLineColor() {
  return m_clrLine != (COLORREF)-1 ? m_clrLine : CMFCVisualManager::GetInstance()->GetPropertyGridLineColor(this);
}

void CMFCPropertyGridCtrl::SetLeftColumnWidth(int width) {
  // A negative stored width means half of the row, see ValueRect. This setter stores 0 or more, so
  // from then on the column keeps a fixed width.
  m_nLeftColumnWidth = std::max(0, width);
  if (m_hWnd) AdjustLayout();
}

// The one place where rows get their rectangles. It has to run after each change to the rows,
// their expansion, the header or the scroll offset, since drawing, hit testing and the editors
// depend on m_Rect.
void CMFCPropertyGridCtrl::AdjustLayout() {
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  m_nHeaderHeight = m_bHeaderCtrl ? m_nRowHeight + 2 : 0;
  std::vector<CMFCPropertyGridProperty*> rows;
  CollectVisible(rows);
  // Whole rows that fit below the header, at least one: a client height of 110 with rows of 20 and
  // no header gives 5.
  int page = std::max(1, (client.Height() - m_nHeaderHeight) / m_nRowHeight);
  // Callers may therefore set any offset and leave the limits to this line. With 12 rows and a
  // page of 5 the largest offset is 7; when all rows fit it is 0.
  m_nVertScrollOffset = std::clamp(m_nVertScrollOffset, 0, std::max(0, static_cast<int>(rows.size()) - page));
  // every row's rectangle; rows scrolled off or under closed groups have none
  std::vector<CMFCPropertyGridProperty*> all(m_lstProps.begin(), m_lstProps.end());
  for (size_t i = 0; i < all.size(); ++i) {
    // Cleared for all rows, hidden ones included, since the next loop fills in only the visible
    // ones and an old rectangle would still be drawn or clicked.
    all[i]->m_Rect.SetRectEmpty();
    all.insert(all.end(), all[i]->m_lstSubItems.begin(), all[i]->m_lstSubItems.end());
  }
  int y = client.top + m_nHeaderHeight;
  // The last row may reach below the window's edge; the loop stops at the first one that would
  // start there.
  for (size_t i = static_cast<size_t>(m_nVertScrollOffset); i < rows.size() && y < client.bottom; ++i) {
    rows[i]->m_Rect = CRect(client.left, y, client.right, y + m_nRowHeight);
    y += m_nRowHeight;
  }
  // The edited row has been scrolled off or folded away, so its editor is closed; its text is not
  // taken here.
  if (m_pSel && m_pSel->m_bInPlaceEdit && m_pSel->m_Rect.IsRectEmpty()) m_pSel->DestroyEditors();
  UpdateScroll();
  Invalidate();
}

void CMFCPropertyGridCtrl::UpdateScroll() {
  CRect client;
  GetClientRect(&client);
  std::vector<CMFCPropertyGridProperty*> rows;
  CollectVisible(rows);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  // The range includes its last position, hence the count less one; together with nPage it lets
  // the bar stop at the same last offset as AdjustLayout.
  si.nMax = static_cast<int>(rows.size()) - 1;
  si.nPage = static_cast<UINT>(std::max(1, (client.Height() - m_nHeaderHeight) / m_nRowHeight));
  si.nPos = m_nVertScrollOffset;
  ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
}

// The area right of the column line, without the button. A row 200 wide with no fixed column
// starts its value at 101, because pixel 100 holds the line. It is empty for groups and for rows
// not on screen.
CRect CMFCPropertyGridCtrl::ValueRect(const CMFCPropertyGridProperty* prop) const {
  if (!prop || prop->m_Rect.IsRectEmpty() || prop->m_bGroup) return CRect();
  CRect r = prop->m_Rect;
  int left = m_nLeftColumnWidth >= 0 ? m_nLeftColumnWidth : r.Width() / 2;
  r.left = std::min<int>(r.right, r.left + left + 1);
  CMFCPropertyGridProperty* p = const_cast<CMFCPropertyGridProperty*>(prop);
  if (p->HasButton()) r.right = std::max<int>(r.left, r.right - m_nRowHeight);
  return r;
}

CRect CMFCPropertyGridCtrl::ButtonRect(const CMFCPropertyGridProperty* prop) const {
  CMFCPropertyGridProperty* p = const_cast<CMFCPropertyGridProperty*>(prop);
  if (!prop || prop->m_Rect.IsRectEmpty() || prop->m_bGroup || !p->HasButton()) return CRect();
  CRect r = prop->m_Rect;
  r.left = std::max<int>(r.left, r.right - m_nRowHeight);
  // Leaves the bottom pixel to the line under the row.
  r.bottom -= 1;
  return r;
}

CMFCPropertyGridProperty* CMFCPropertyGridCtrl::HitTest(CPoint point) const {
  std::vector<CMFCPropertyGridProperty*> rows;
  CollectVisible(rows);
  for (CMFCPropertyGridProperty* p : rows)
    if (!p->m_Rect.IsRectEmpty() && p->m_Rect.PtInRect(point)) return p;
  return nullptr;
}

void CMFCPropertyGridCtrl::SetCurSel(CMFCPropertyGridProperty* prop, BOOL redraw) {
  if (prop == m_pSel) return;
  // Must run before m_pSel changes, because EndEditItem works on the selected row; the old row's
  // text is taken.
  if (m_pSel && m_pSel->m_bInPlaceEdit) EndEditItem(TRUE);
  // Read after EndEditItem, whose notification lets the owner remove the old row; the selection is
  // then already null.
  CMFCPropertyGridProperty* old = m_pSel;
  m_pSel = prop;
  if (redraw && m_hWnd) {
    if (old) old->Redraw();
    if (prop) prop->Redraw();
  }
}

// Selects the row first, which ends the editing of another one. A row already being edited counts
// as success and keeps its editor.
BOOL CMFCPropertyGridCtrl::EditItem(CMFCPropertyGridProperty* prop, LPPOINT point) {
  if (!prop || prop->m_bGroup || !prop->m_bEnabled) return FALSE;
  if (m_pSel != prop) SetCurSel(prop);
  if (prop->m_bInPlaceEdit) return TRUE;
  return prop->OnEdit(point);
}

// Ends the editing of the selected row and, with update, takes the editor's content. The steps
// are: convert, notify the owner, then remove the editors. The result is TRUE even when the text
// was refused.
BOOL CMFCPropertyGridCtrl::EndEditItem(BOOL update) {
  CMFCPropertyGridProperty* prop = m_pSel;
  // m_bEnding stops a second pass, as when the owner's handler changes the selection and so comes
  // back here.
  if (!prop || !prop->m_bInPlaceEdit || m_bEnding) return TRUE;
  m_bEnding = TRUE;
  BOOL changed = FALSE;
  if (update) {
    // A copy to compare with afterwards and to restore if the text is refused; the owner is
    // notified only of a real difference.
    COleVariant before = prop->m_varValue;
    if (prop->OnUpdateValue())
      changed = !SameVariant(before, prop->m_varValue);
    else
      prop->m_varValue = before;   // not a value of the row's type: the old one stays
  }
  // the owner hears the change while the editors still stand (it may read the open list's choice)
  if (changed) OnPropertyChanged(prop);
  // The owner's handler may have deleted the row, which clears the selection. Only when the row is
  // still selected may prop be used again.
  if (m_pSel == prop) {
    prop->OnEndEdit();
    prop->Redraw();
  }
  m_bEnding = FALSE;
  // Destroying the focused editor can leave the focus nowhere; the grid takes it so that the arrow
  // keys go on working.
  if (m_hWnd && ::GetFocus() == nullptr) SetFocus();
  return TRUE;
}

// Sent rather than posted, so the owner has handled the change when this returns and the pointer
// is still good during the call. The receiver is the owner window if there is one, else the
// parent.
void CMFCPropertyGridCtrl::OnPropertyChanged(CMFCPropertyGridProperty* prop) const {
  if (!m_hWnd) return;
  HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
  if (!owner) owner = ::GetParent(m_hWnd);
  if (owner)
    ::SendMessageW(owner, AFX_WM_PROPERTYCHANGED, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(prop));
}

void CMFCPropertyGridCtrl::DrawRow(CDC* dc, CMFCPropertyGridProperty* prop) {
  CRect r = prop->m_Rect;
  COLORREF line = GetLineColor();
  int indent = m_nRowHeight;   // the band of the group boxes on the left
  int depth = 0;
  // Nesting level, 0 for a top-level row; each level moves the content right by one row height.
  for (CMFCPropertyGridProperty* p = prop->m_pParent; p; p = p->m_pParent) ++depth;
  if (prop->m_bGroup) {
    dc->FillSolidRect(&r, GetGroupColor());
    // With rows of 20, a group at level 1 has its box column from 20 to 40.
    CRect box(r.left + depth * indent, r.top, r.left + (depth + 1) * indent, r.bottom);
    int s = std::min(9, m_nRowHeight - 6);
    CRect sq(box.CenterPoint().x - s / 2, box.CenterPoint().y - s / 2, 0, 0);
    sq.right = sq.left + s, sq.bottom = sq.top + s;
    // A group without sub-items is drawn as closed even when its flag says expanded.
    CMFCVisualManager::GetInstance()->OnDrawExpandingBox(dc, sq, prop->m_bExpanded && !prop->m_lstSubItems.empty(),
                                                         GetGroupTextColor());
    CRect text(box.right, r.top, r.right, r.bottom);
    CFont* old = dc->SelectObject(&afxGlobalData.fontBold);
    dc->SetTextColor(GetGroupTextColor());
    prop->OnDrawName(dc, text);
    dc->SelectObject(old);
    return;
  }
  CRect band(r.left, r.top, r.left + (depth)*indent, r.bottom);
  if (m_bVSDotNetLook && !band.IsRectEmpty()) dc->FillSolidRect(&band, GetGroupColor());
  CRect value = ValueRect(prop);
  CRect name(band.right, r.top, value.left - 1, r.bottom);
  dc->FillSolidRect(CRect(band.right, r.top, r.right, r.bottom), GetBkColor());
  if (prop == m_pSel) {
    // An open editor is a child of the grid, so the selected row keeps its active colour while the
    // focus is in there.
    BOOL focus = ::GetFocus() == m_hWnd || (::GetFocus() && ::IsChild(m_hWnd, ::GetFocus()));
    dc->FillSolidRect(&name, focus ? afxGlobalData.clrHilite : afxGlobalData.clrBtnFace);
    dc->SetTextColor(focus ? afxGlobalData.clrTextHilite : GetTextColor());
  } else {
    dc->SetTextColor(prop->m_bEnabled ? GetTextColor() : afxGlobalData.clrGrayedText);
  }
  CFont* old = dc->SelectObject(GetFont());
  prop->OnDrawName(dc, name);
  dc->SetTextColor(prop->m_bEnabled ? GetTextColor() : afxGlobalData.clrGrayedText);
  // The value is left out while an edit stands over it; a combo box is not held in m_pWndInPlace,
  // so its row still draws the text.
  if (!prop->m_bInPlaceEdit || !prop->m_pWndInPlace || !prop->m_pWndInPlace->IsWindowVisible())
    prop->OnDrawValue(dc, value);
  if (prop->HasButton()) prop->OnDrawButton(dc, ButtonRect(prop));
  dc->SelectObject(old);
  // the lines: under the row and between the columns
  dc->FillSolidRect(band.right, r.bottom - 1, r.right - band.right, 1, line);
  // Falls on the pixel that ValueRect leaves free between the columns.
  dc->FillSolidRect(value.left - 1, r.top, 1, r.Height(), line);
}

void CMFCPropertyGridCtrl::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  // drawn off screen, then copied at once
  CDC mem;
  mem.CreateCompatibleDC(&paint);
  CBitmap bmp;
  // At least 1 by 1, so that there is a usable bitmap even when the client area is empty.
  bmp.CreateCompatibleBitmap(&paint, std::max(1, client.Width()), std::max(1, client.Height()));
  CBitmap* old_bmp = mem.SelectObject(&bmp);
  mem.FillSolidRect(&client, GetBkColor());
  mem.SetBkMode(TRANSPARENT);
  CFont* old_font = mem.SelectObject(GetFont());
  if (m_bHeaderCtrl) {
    CRect h(client.left, client.top, client.right, client.top + m_nHeaderHeight);
    mem.FillSolidRect(&h, afxGlobalData.clrBtnFace);
    // The same split as in ValueRect, so that the header texts stand over their columns.
    int left = m_nLeftColumnWidth >= 0 ? m_nLeftColumnWidth : h.Width() / 2;
    CRect l(h.left + 4, h.top, h.left + left, h.bottom), rr(h.left + left + 4, h.top, h.right, h.bottom);
    mem.SetTextColor(afxGlobalData.clrBtnText);
    mem.DrawText(m_strHeaderLeft, &l, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    mem.DrawText(m_strHeaderRight, &rr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    mem.FillSolidRect(h.left, h.bottom - 1, h.Width(), 1, afxGlobalData.clrBtnShadow);
  }
  std::vector<CMFCPropertyGridProperty*> rows;
  CollectVisible(rows);
  for (CMFCPropertyGridProperty* p : rows)
    if (!p->m_Rect.IsRectEmpty()) DrawRow(&mem, p);
  paint.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
  // The old font and bitmap go back in before the destructors of bmp and mem run, since a bitmap
  // still selected can't be deleted.
  mem.SelectObject(old_font);
  mem.SelectObject(old_bmp);
}

// A click outside the rows ends the editing, one on a group selects or toggles it, one on the
// button calls OnClickButton, and one on the value opens the editor. A click on the name only
// selects.
void CMFCPropertyGridCtrl::OnClick(CPoint point, BOOL dbl) {
  SetFocus();
  CMFCPropertyGridProperty* prop = HitTest(point);
  if (!prop) {
    EndEditItem(TRUE);
    return;
  }
  if (prop->m_bGroup) {
    SetCurSel(prop);
    int depth = 0;
    for (CMFCPropertyGridProperty* p = prop->m_pParent; p; p = p->m_pParent) ++depth;
    // A single click toggles only left of the name, in the box column or its indent; a double
    // click does so anywhere in the row.
    if (dbl || point.x < prop->m_Rect.left + (depth + 1) * m_nRowHeight) prop->Expand(!prop->m_bExpanded);
    return;
  }
  SetCurSel(prop);
  CRect button = ButtonRect(prop);
  if (!button.IsRectEmpty() && button.PtInRect(point)) {
    // SetCurSel does nothing when the row was already selected, so its own open editor is closed
    // here before the button's dialog or popup appears.
    EndEditItem(TRUE);
    prop->OnClickButton(point);
    return;
  }
  CRect value = ValueRect(prop);
  if (value.PtInRect(point)) {
    if (dbl && prop->GetOptionCount() > 0 && !prop->m_bInPlaceEdit) {
      // a double click steps to the next option
      int i = 0;
      CString now = prop->FormatProperty();
      for (; i < prop->GetOptionCount(); ++i)
        if (now == prop->GetOption(i)) break;
      COleVariant before = prop->m_varValue;
      // The remainder leads from the last option back to the first: with three options, index 2
      // gives (2 + 1) % 3 = 0. The owner hears of it only if the value differs afterwards.
      if (prop->TextToVar(prop->GetOption((i + 1) % prop->GetOptionCount())) && !SameVariant(before, prop->m_varValue))
        OnPropertyChanged(prop);
      prop->Redraw();
      return;
    }
    EditItem(prop, &point);
  }
}

LRESULT CMFCPropertyGridCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A registered message number is known only at run time, so it is tested here and not in the
  // switch.
  if (msg == kMsgEndEdit) {
    EndEditItem(static_cast<BOOL>(wParam));
    return 0;
  }
  switch (msg) {
    case WM_PAINT: OnPaint(); return 0;
    // OnPaint covers the whole client area, so erasing first would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: AdjustLayout(); return 0;
    // Inside a dialog the arrow keys would otherwise move between controls instead of rows.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The highlight colour depends on the focus, so the selected row is repainted when it comes
      // or goes.
      if (m_pSel) m_pSel->Redraw();
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The casts to short keep coordinates left of or above the window negative.
      OnClick(CPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))), msg == WM_LBUTTONDBLCLK);
      return 0;
    case WM_MOUSEWHEEL: {
      // One notch towards the user is -120 and gives +3 rows; a movement of less than a full notch
      // gives 0.
      int steps = -static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA * 3;
      // The editor is a separate window that doesn't move with its row, so it is closed before the
      // rows shift.
      EndEditItem(TRUE);
      m_nVertScrollOffset += steps;
      AdjustLayout();
      return 0;
    }
    case WM_VSCROLL: {
      SCROLLINFO si{};
      si.cbSize = sizeof si;
      si.fMask = SIF_ALL;
      ::GetScrollInfo(m_hWnd, SB_VERT, &si);
      int pos = m_nVertScrollOffset;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: --pos; break;
        case SB_LINEDOWN: ++pos; break;
        case SB_PAGEUP: pos -= static_cast<int>(si.nPage); break;
        case SB_PAGEDOWN: pos += static_cast<int>(si.nPage); break;
        case SB_THUMBTRACK:
        // nTrackPos holds the full 32-bit position, while the message itself carries only 16 bits.
        case SB_THUMBPOSITION: pos = si.nTrackPos; break;
        default: break;
      }
      if (pos != m_nVertScrollOffset) {
        EndEditItem(TRUE);
        m_nVertScrollOffset = pos;
        AdjustLayout();
      }
      return 0;
    }
    case WM_KEYDOWN: {
      std::vector<CMFCPropertyGridProperty*> rows;
      CollectVisible(rows);
      auto it = std::find(rows.begin(), rows.end(), m_pSel);
      // Without a visible selection i is -1, so Down picks the first row and Up does nothing.
      int i = it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
      switch (wParam) {
        case VK_UP:
          if (i > 0) SetCurSel(rows[static_cast<size_t>(i - 1)]);
          return 0;
        case VK_DOWN:
          if (i + 1 < static_cast<int>(rows.size())) SetCurSel(rows[static_cast<size_t>(i + 1)]);
          return 0;
        case VK_RETURN:
        case VK_F2:
          if (m_pSel && !m_pSel->m_bGroup)
            EditItem(m_pSel);
          else if (m_pSel)
            m_pSel->Expand(!m_pSel->m_bExpanded);
          return 0;
        case VK_ADD:
        case VK_SUBTRACT:
          if (m_pSel && m_pSel->m_bGroup) m_pSel->Expand(wParam == VK_ADD);
          return 0;
        default: break;
      }
      break;
    }
    case WM_COMMAND:
      // Accepts only the combo box of the selected row. The handle is compared as well, since the
      // edit uses the same id.
      if (LOWORD(wParam) == kInPlaceId && m_pSel && m_pSel->m_pWndCombo &&
          reinterpret_cast<HWND>(lParam) == m_pSel->m_pWndCombo->m_hWnd) {
        switch (HIWORD(wParam)) {
          case CBN_SELENDOK: PostMessage(kMsgEndEdit, TRUE, 0); return 0;
          case CBN_SELENDCANCEL: PostMessage(kMsgEndEdit, FALSE, 0); return 0;
          case CBN_KILLFOCUS: PostMessage(kMsgEndEdit, TRUE, 0); return 0;
          default: break;
        }
      }
      break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      HDC hdc = reinterpret_cast<HDC>(wParam);
      ::SetTextColor(hdc, GetTextColor());
      ::SetBkColor(hdc, GetBkColor());
      // One brush shared by all grids and made anew when the background colour differs from the
      // last one. Windows doesn't take over the returned brush, so it has to be kept alive here.
      static HBRUSH brush = nullptr;
      static COLORREF brush_color = (COLORREF)-1;
      if (!brush || brush_color != GetBkColor()) {
        if (brush) ::DeleteObject(brush);
        brush_color = GetBkColor();
        brush = ::CreateSolidBrush(brush_color);
      }
      return reinterpret_cast<LRESULT>(brush);
    }
    case WM_DESTROY:
      // Runs while the child windows still exist, so that the editor objects are freed together
      // with their windows.
      if (m_pSel) m_pSel->DestroyEditors();
      break;
    default: break;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}
