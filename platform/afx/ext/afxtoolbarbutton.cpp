/*
 * Implements tool-bar buttons: plain image-and-text ones, combo boxes, a combo variant in the
 * look's colours with its own tool tip, and buttons that drop a menu. A combo button keeps its
 * items, selection and text itself and treats the window as a view that can come and go:
 * OnChangeParentWnd makes it, SyncWindow refills it, and the item methods work with or without it.
 * User changes come back through NotifyCommand. A menu button owns a private copy of its menu and
 * posts the chosen command once the menu has closed.
 */
#include "platform/afx/ext/afxtoolbarbutton.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/afx/ext/afxglobals.h"
#include "platform/afx/ext/afxpopupmenu.h"
#include "platform/afx/ext/afxtoolbar.h"
#include "platform/afx/ext/frameex.h"

IMPLEMENT_DYNCREATE(CMFCToolBarButton, CObject)
IMPLEMENT_DYNCREATE(CMFCToolBarSeparator, CMFCToolBarButton)
IMPLEMENT_DYNCREATE(CMFCToolBarComboBoxButton, CMFCToolBarButton)
IMPLEMENT_DYNCREATE(CMFCToolBarComboBoxButtonTooltip, CMFCToolBarComboBoxButton)
IMPLEMENT_DYNCREATE(CMFCToolBarMenuButton, CMFCToolBarButton)

namespace {

// Pressed or checked wins over highlight, so a checked button keeps its look while the mouse is
// over it.
CMFCVisualManager::AFX_BUTTON_STATE StateOf(const CMFCToolBarButton* b, BOOL highlight) {
  if (b->m_nStyle & (TBBS_PRESSED | TBBS_CHECKED)) return CMFCVisualManager::ButtonsIsPressed;
  if (highlight) return CMFCVisualManager::ButtonsIsHighlighted;
  return CMFCVisualManager::ButtonsIsRegular;
}

// Ampersands are taken out before measuring because a mnemonic mark is not drawn as a character:
// "&Open" is measured as "Open". The font has to be the one OnDraw passes to DrawTextIn, or the
// text would not fit the computed size.
int TextWidth(CDC* dc, const CString& text) {
  CString plain = text;
  plain.Remove(L'&');
  SIZE s = {};
  HGDIOBJ old = dc->SelectObject(afxGlobalData.fontRegular.m_hObject);
  ::GetTextExtentPoint32W(dc->m_hDC, plain, plain.GetLength(), &s);
  dc->SelectObject(old);
  return s.cx;
}

}   // namespace

// ---- plain buttons ----

CMFCToolBarButton::CMFCToolBarButton(UINT id, int image, LPCWSTR text, BOOL user_image, BOOL locked)
    : m_nID(id), m_strText(text ? text : L""), m_bUserButton(user_image), m_bLocked(locked), m_iImage(image) {}

CMFCToolBarButton::~CMFCToolBarButton() = default;

// The rectangle and the parent bar are left alone, since they belong to the button's place on a
// bar and not to its content. The whole style is copied, including the checked and disabled bits.
void CMFCToolBarButton::CopyFrom(const CMFCToolBarButton& src) {
  m_nID = src.m_nID;
  m_nStyle = src.m_nStyle;
  m_strText = src.m_strText;
  m_bText = src.m_bText;
  m_bImage = src.m_bImage;
  m_bUserButton = src.m_bUserButton;
  m_bLocked = src.m_bLocked;
  m_iImage = src.m_iImage;
  m_bHidden = src.m_bHidden;
}

SIZE CMFCToolBarButton::OnCalculateSize(CDC* dc, const CSize& size_default, BOOL horz) {
  // A separator is 8 pixels along the direction of the bar and takes the default size across it.
  if (m_nStyle & TBBS_SEPARATOR) return horz ? CSize(8, size_default.cy) : CSize(size_default.cx, 8);
  CSize s = size_default;
  // With an image the default width already covers it, so a 23-pixel default and 40 pixels of text
  // give 23 + 40 + 6 = 69. Without an image a 6-pixel margin replaces it: 6 + 40 + 6 = 52.
  if (m_bText && !m_strText.IsEmpty()) s.cx = (m_bImage && m_iImage >= 0 ? s.cx : 6) + TextWidth(dc, m_strText) + 6;
  return s;
}

void CMFCToolBarButton::OnDraw(CDC* dc, const CRect& rect, CMFCToolBarImages* images, BOOL, BOOL, BOOL highlight,
                               BOOL draw_border, BOOL gray_disabled) {
  CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
  const BOOL disabled = (m_nStyle & TBBS_DISABLED) != 0;
  // A disabled button is not shown as hot, but it still shows as pressed or checked when its style
  // says so.
  CMFCVisualManager::AFX_BUTTON_STATE state = StateOf(this, highlight && !disabled);
  vm->OnFillButtonInterior(dc, this, rect, state);
  if (draw_border) vm->OnDrawButtonBorder(dc, this, rect, state);
  int text_left = rect.left + 3;
  if (m_bImage && m_iImage >= 0 && images) {
    CSize s = images->GetImageSize();
    // Beside text the image starts 3 pixels from the left edge; alone it is centred, so a 16-pixel
    // image in a 23-pixel button starts at (23 - 16) / 2 = 3.
    int x = rect.left + (m_bText && !m_strText.IsEmpty() ? 3 : (rect.Width() - s.cx) / 2);
    int y = rect.top + (rect.Height() - s.cy) / 2;
    // The pressed look moves the image one pixel right and down. text_left is computed from x
    // afterwards, so the text moves right with it.
    if (state == CMFCVisualManager::ButtonsIsPressed) ++x, ++y;
    images->Draw(dc, x, y, m_iImage, state == CMFCVisualManager::ButtonsIsHighlighted, disabled && gray_disabled,
                 vm->IsShadowHighlightedImage());
    text_left = x + s.cx + 3;
  }
  if (m_bText && !m_strText.IsEmpty()) {
    CRect text(text_left, rect.top, rect.right - 3, rect.bottom);
    COLORREF c = disabled ? vm->GetToolbarDisabledTextColor() : vm->GetToolbarButtonTextColor(this, state);
    AFX_GLOBAL_DATA::DrawTextIn(dc, m_strText, text, DT_SINGLELINE | DT_VCENTER | DT_LEFT, c,
                                &afxGlobalData.fontRegular);
  }
}

BOOL CMFCToolBarButton::OnClick(CWnd*, BOOL) {
  return FALSE;
}

void CMFCToolBarButton::OnChangeParentWnd(CWnd*) {}

void CMFCToolBarButton::EnableWindow(BOOL) {}

// ---- combo boxes ----

CMFCToolBarComboBoxButton::CMFCToolBarComboBoxButton(UINT id, int image, DWORD style, int width)
    : CMFCToolBarButton(id, image), m_dwStyle(style), m_iWidth(width > 0 ? width : 150) {}

CMFCToolBarComboBoxButton::~CMFCToolBarComboBoxButton() {
  // The window is destroyed while the C++ object is still complete, so messages sent during
  // destruction still reach the derived window class.
  if (m_pWndCombo) {
    if (m_pWndCombo->m_hWnd) m_pWndCombo->DestroyWindow();
    delete m_pWndCombo;
  }
}

void CMFCToolBarComboBoxButton::CopyFrom(const CMFCToolBarButton& src) {
  CMFCToolBarButton::CopyFrom(src);
  // The source may be a button of another class, which has no items to give. The window pointer is
  // not copied, because two buttons would then delete the same window; the copy gets its own from
  // OnChangeParentWnd.
  if (auto* combo = DYNAMIC_DOWNCAST(CMFCToolBarComboBoxButton, const_cast<CMFCToolBarButton*>(&src))) {
    m_items = combo->m_items;
    m_iSelIndex = combo->m_iSelIndex;
    m_strEdit = combo->m_strEdit;
    m_dwStyle = combo->m_dwStyle;
    m_iWidth = combo->m_iWidth;
    m_bFlat = combo->m_bFlat;
  }
}

// The caller owns the result, which is null when the window could not be made. The command id
// doubles as the control id, so the window's notifications carry the command.
CComboBox* CMFCToolBarComboBoxButton::CreateCombo(CWnd* parent, const CRect& rect) {
  auto* combo = new CComboBox;
  if (!combo->Create(m_dwStyle | WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP, rect, parent, m_nID)) {
    delete combo;
    return nullptr;
  }
  return combo;
}

// The old window goes first, even when the parent stays the same. A null parent leaves the button
// without a window but with its items, selection and text, from which the next call fills a new
// one.
void CMFCToolBarComboBoxButton::OnChangeParentWnd(CWnd* parent) {
  if (m_pWndCombo) {
    if (m_pWndCombo->m_hWnd) m_pWndCombo->DestroyWindow();
    delete m_pWndCombo;
    m_pWndCombo = nullptr;
  }
  if (!parent || !parent->m_hWnd) return;
  CRect r = m_rect;
  r.bottom = r.top + 200;   // room for the drop-down list
  m_pWndCombo = CreateCombo(parent, r);
  if (!m_pWndCombo) return;
  // The font is set before AdjustRect because it decides the closed height of the combo, which
  // AdjustRect measures in order to centre it.
  m_pWndCombo->SetFont(&afxGlobalData.fontRegular);
  SyncWindow();
  AdjustRect();
}

// Emptying the window's list also loses its selection and edit text, so both are put back from the
// button's own data.
void CMFCToolBarComboBoxButton::SyncWindow() {
  if (!m_pWndCombo || !m_pWndCombo->m_hWnd) return;
  m_pWndCombo->ResetContent();
  // Window indexes are used directly as indexes into m_items, so the style must not make the list
  // sort itself.
  for (const Item& item : m_items) m_pWndCombo->AddString(item.text);
  m_pWndCombo->SetCurSel(m_iSelIndex);
  // The low two bits of the style hold the kind of combo, and only the drop-down list has no edit
  // field to set. The text comes after SetCurSel, which overwrites the field; typed text that
  // matches no item would be lost in the other order.
  if ((m_dwStyle & 3) != CBS_DROPDOWNLIST) m_pWndCombo->SetWindowText(m_strEdit);
}

void CMFCToolBarComboBoxButton::AdjustRect() {
  // An empty rectangle means that the button has not been laid out yet, so there is nothing to fit
  // the window to.
  if (!m_pWndCombo || !m_pWndCombo->m_hWnd || m_rect.IsRectEmpty()) return;
  CRect r = m_rect;
  r.DeflateRect(2, 0);
  // The first call asks for a height of 200, but a drop-down combo reports only its closed part
  // from GetWindowRect. If that is 24 pixels in a 28-pixel button, the second call puts the window
  // 2 pixels below the button's top.
  m_pWndCombo->SetWindowPos(nullptr, r.left, r.top + 1, r.Width(), 200, SWP_NOZORDER | SWP_NOACTIVATE);
  // keep the closed combo's own height, centred in the button
  CRect wr;
  m_pWndCombo->GetWindowRect(&wr);
  int h = wr.Height();
  m_pWndCombo->SetWindowPos(nullptr, r.left, m_rect.top + (m_rect.Height() - h) / 2, r.Width(), h,
                            SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMFCToolBarComboBoxButton::OnMove() {
  AdjustRect();
}

void CMFCToolBarComboBoxButton::OnSize(int size) {
  m_iWidth = size;
  AdjustRect();
}

void CMFCToolBarComboBoxButton::OnShow(BOOL show) {
  if (m_pWndCombo && m_pWndCombo->m_hWnd) m_pWndCombo->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

SIZE CMFCToolBarComboBoxButton::OnCalculateSize(CDC*, const CSize& size_default, BOOL horz) {
  // Measuring also switches the window, hiding it on a vertical bar and showing it on a horizontal
  // one, so a bar that turns needs no separate call.
  if (!horz) {   // a vertical bar shows the command's image only
    OnShow(FALSE);
    return size_default;
  }
  OnShow(TRUE);
  int h = size_default.cy;
  if (m_pWndCombo && m_pWndCombo->m_hWnd) {
    CRect wr;
    m_pWndCombo->GetWindowRect(&wr);
    h = std::max<int>(h, wr.Height() + 2);
  }
  // The 4 extra pixels are the 2-pixel margins AdjustRect takes off each side: a width of 150
  // gives a 154-pixel button around a 150-pixel window.
  return CSize(m_iWidth + 4, h);
}

void CMFCToolBarComboBoxButton::OnDraw(CDC* dc, const CRect& rect, CMFCToolBarImages* images, BOOL horz, BOOL customize,
                                       BOOL highlight, BOOL draw_border, BOOL gray_disabled) {
  // The window is hidden on a vertical bar, so the base class draws the command's image in its
  // place.
  if (!horz) {
    CMFCToolBarButton::OnDraw(dc, rect, images, horz, customize, highlight, draw_border, gray_disabled);
    return;
  }
  // the window paints itself; the look draws a frame around it when it is hot
  if (highlight && !(m_nStyle & TBBS_DISABLED)) {
    CMFCVisualManager::GetInstance()->OnDrawButtonBorder(dc, this, rect, CMFCVisualManager::ButtonsIsHighlighted);
  }
}

// ---- combo boxes in the look's colours, with the frame's tool tip ----

namespace {

// The window of a CMFCToolBarComboBoxButtonTooltip: paints its field, edit and list in the look's
// window colours and keeps a tool tip over itself and its edit field.
class CToolBarComboTipWnd : public CComboBox {
 public:
  explicit CToolBarComboTipWnd(const CMFCToolBarComboBoxButtonTooltip* button) : m_pButton(button) {}
  ~CToolBarComboTipWnd() override {
    // The tip is owned by the combo's window and normally goes away with it, hence the test that
    // the handle still names a window.
    if (m_hwndTip && ::IsWindow(m_hwndTip)) ::DestroyWindow(m_hwndTip);
  }
  HWND m_hwndTip = nullptr;

  // Call this only after the combo's window exists, because that window owns the tip and answers
  // its questions. If the tip cannot be made, the combo works without one.
  void AddToolTip() {
    m_hwndTip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    if (!m_hwndTip) return;
    COMBOBOXINFO info = {sizeof info, {}, {}, 0, nullptr, nullptr, nullptr};
    ::GetComboBoxInfo(m_hWnd, &info);
    // The edit field is a window of its own and receives the mouse messages over it, so it is
    // registered as a second tool beside the combo.
    for (HWND tool : {m_hWnd, info.hwndItem}) {
      // A missing item handle, or one that is not a direct child of the combo, is skipped.
      if (!tool || (tool != m_hWnd && ::GetParent(tool) != m_hWnd)) continue;
      TOOLINFOW ti = {};
      ti.cbSize = sizeof ti;
      // The first flag says that uId is a window handle; the second lets the tip watch that
      // window's mouse messages itself, so nobody has to relay them.
      ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      ti.hwnd = m_hWnd;   // asks this window for the text
      ti.uId = reinterpret_cast<UINT_PTR>(tool);
      ti.lpszText = LPSTR_TEXTCALLBACKW;
      ::SendMessageW(m_hwndTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
  }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr && hdr->hwndFrom == m_hwndTip && hdr->code == TTN_GETDISPINFOW) {
          auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
          // The text is kept in a member because the tip control reads the pointer after this
          // handler has returned; a local string would be gone by then.
          m_tip.Empty();
          m_pButton->OnToolHitTest(this, m_tip);
          info->lpszText = const_cast<LPWSTR>(static_cast<LPCWSTR>(m_tip));
          return 0;
        }
        break;
      }
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORSTATIC: return Colors(reinterpret_cast<HDC>(wParam));
      default: break;
    }
    return CComboBox::WindowProc(msg, wParam, lParam);
  }
  // The field of a drop-down list asks the tool bar, which hands the question back to the control.
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX || msg == WM_CTLCOLORSTATIC) {
      *result = Colors(reinterpret_cast<HDC>(wParam));
      return TRUE;
    }
    return CComboBox::OnChildNotify(msg, wParam, lParam, result);
  }

 private:
  // Sets the text and background colours on the control's device context and returns the brush for
  // the rest of its area. The brush is kept between messages and rebuilt only when the look's
  // background changes. It stays owned by this object, since Windows does not delete a brush
  // returned this way.
  LRESULT Colors(HDC dc) {
    CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
    const COLORREF back = vm->GetWindowBackgroundColor();
    ::SetTextColor(dc, IsWindowEnabled() ? vm->GetWindowTextColor() : afxGlobalData.clrGrayedText);
    ::SetBkColor(dc, back);
    if (!m_brush.m_hObject || m_brushColor != back) {
      m_brush.DeleteObject();
      m_brush.CreateSolidBrush(back);
      m_brushColor = back;
    }
    return reinterpret_cast<LRESULT>(m_brush.m_hObject);
  }
  // Not owned: the button creates this window and deletes it again.
  const CMFCToolBarComboBoxButtonTooltip* m_pButton;
  CString m_tip;
  CBrush m_brush;
  COLORREF m_brushColor = CLR_INVALID;
};

}   // namespace

// Uses the same window styles as the base class, with the tip added once there is a handle. A
// failure to make the tip does not fail the combo.
CComboBox* CMFCToolBarComboBoxButtonTooltip::CreateCombo(CWnd* parent, const CRect& rect) {
  auto* combo = new CToolBarComboTipWnd(this);
  if (!combo->Create(m_dwStyle | WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP, rect, parent, m_nID)) {
    delete combo;
    return nullptr;
  }
  combo->AddToolTip();
  return combo;
}

HWND CMFCToolBarComboBoxButtonTooltip::GetToolTip() const {
  auto* combo = dynamic_cast<CToolBarComboTipWnd*>(m_pWndCombo);
  return combo ? combo->m_hwndTip : nullptr;
}

void CMFCToolBarComboBoxButtonTooltip::OnDraw(CDC* dc, const CRect& rect, CMFCToolBarImages* images, BOOL horz,
                                              BOOL customize, BOOL highlight, BOOL draw_border, BOOL gray_disabled) {
  CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
  // These colours are global, so the old values are saved and put back after the base class has
  // drawn. A return added between the two steps would leave the look's colours in place for all
  // other painting.
  const COLORREF window = afxGlobalData.clrWindow, text = afxGlobalData.clrWindowText;
  afxGlobalData.clrWindow = vm->GetWindowBackgroundColor();
  afxGlobalData.clrWindowText = vm->GetWindowTextColor();
  CMFCToolBarComboBoxButton::OnDraw(dc, rect, images, horz, customize, highlight, draw_border, gray_disabled);
  afxGlobalData.clrWindow = window;
  afxGlobalData.clrWindowText = text;
}

BOOL CMFCToolBarComboBoxButtonTooltip::OnToolHitTest(const CWnd*, CString& tip) const {
  CWnd* main = AfxGetMainWnd();
  auto* self = const_cast<CMFCToolBarComboBoxButtonTooltip*>(this);
  // Both kinds of main frame offer the tool-tip text but are tried as separate classes. With any
  // other main window the answer is FALSE and the tip string stays untouched.
  if (auto* mdi = dynamic_cast<CMDIFrameWndEx*>(main)) return mdi->GetToolbarButtonToolTipText(self, tip);
  if (auto* sdi = dynamic_cast<CFrameWndEx*>(main)) return sdi->GetToolbarButtonToolTipText(self, tip);
  return FALSE;
}

BOOL CMFCToolBarComboBoxButton::OnClick(CWnd*, BOOL) {
  // TRUE keeps the bar from sending the command when the focus has gone to the combo. A hidden
  // combo, as on a vertical bar, returns FALSE, and the button then acts as a plain command
  // button.
  if (m_pWndCombo && m_pWndCombo->m_hWnd && m_pWndCombo->IsWindowVisible()) {
    m_pWndCombo->SetFocus();
    return TRUE;
  }
  return FALSE;
}

BOOL CMFCToolBarComboBoxButton::IsDroppedDown() const {
  return m_pWndCombo && m_pWndCombo->m_hWnd && m_pWndCombo->SendMessage(CB_GETDROPPEDSTATE) != 0;
}

void CMFCToolBarComboBoxButton::EnableWindow(BOOL enable) {
  if (m_pWndCombo && m_pWndCombo->m_hWnd) m_pWndCombo->EnableWindow(enable);
}

// Carries the user's change from the window into the button, the reverse of SyncWindow. Every path
// returns FALSE, so read the new state from the button and not from the result.
BOOL CMFCToolBarComboBoxButton::NotifyCommand(int code) {
  if (!m_pWndCombo || !m_pWndCombo->m_hWnd) return FALSE;
  switch (code) {
    case 0: {   // Enter in the edit field
      CString text;
      m_pWndCombo->GetWindowText(text);
      m_strEdit = text;
      // The match ignores case. Text that is not in the list gives -1 here, while m_strEdit keeps
      // what was typed.
      m_iSelIndex = FindItem(text);
      return FALSE;
    }
    case CBN_SELENDOK:
    case CBN_SELCHANGE: {
      int sel = m_pWndCombo->GetCurSel();
      // This filters out the -1 that GetCurSel gives when nothing is selected. The text is taken
      // from m_items because the edit field still shows the old text when CBN_SELCHANGE arrives.
      if (sel >= 0 && sel < GetCount()) {
        m_iSelIndex = sel;
        m_strEdit = m_items[sel].text;
      }
      return FALSE;
    }
    case CBN_EDITCHANGE: {
      CString text;
      m_pWndCombo->GetWindowText(text);
      // Only the text follows each keystroke; the selected index stays as it was until Enter looks
      // the text up.
      m_strEdit = text;
      return FALSE;
    }
  }
  return FALSE;
}

// Items are unique without regard to case: adding "red" when "Red" is item 0 returns 0, and the
// new data is dropped. A new item goes to the end of both lists, which keeps their indexes equal.
// A null item returns -1.
INT_PTR CMFCToolBarComboBoxButton::AddItem(LPCWSTR item, DWORD_PTR data) {
  if (!item) return -1;
  int found = FindItem(item);
  if (found >= 0) return found;
  m_items.push_back({item, data});
  if (m_pWndCombo && m_pWndCombo->m_hWnd) m_pWndCombo->AddString(item);
  return GetCount() - 1;
}

// With -1 and no selection the index stays -1, fails the range test and gives null. The pointer
// refers to the stored string, so do not keep it across changes to the list.
LPCWSTR CMFCToolBarComboBoxButton::GetItem(int index) const {
  if (index == -1) index = m_iSelIndex;
  return index >= 0 && index < GetCount() ? static_cast<LPCWSTR>(m_items[index].text) : nullptr;
}

// Returns 0 when there is no such item, which cannot be told apart from an item whose data is 0.
DWORD_PTR CMFCToolBarComboBoxButton::GetItemData(int index) const {
  if (index == -1) index = m_iSelIndex;
  return index >= 0 && index < GetCount() ? m_items[index].data : 0;
}

int CMFCToolBarComboBoxButton::FindItem(LPCWSTR item) const {
  for (int i = 0; item && i < GetCount(); ++i)
    if (m_items[i].text.CompareNoCase(item) == 0) return i;
  return -1;
}

// An index of -1 is allowed and clears both selection and text; other indexes outside the list
// change nothing and return FALSE.
BOOL CMFCToolBarComboBoxButton::SelectItem(int index, BOOL notify) {
  if (index < -1 || index >= GetCount()) return FALSE;
  m_iSelIndex = index;
  m_strEdit = index >= 0 ? m_items[index].text : CString();
  if (m_pWndCombo && m_pWndCombo->m_hWnd) {
    m_pWndCombo->SetCurSel(index);
    if ((m_dwStyle & 3) != CBS_DROPDOWNLIST) m_pWndCombo->SetWindowText(m_strEdit);
  }
  // The bar is told last, so a handler that reads the button sees the new selection. SetCurSel
  // sends no notification of its own, which is why it is done here.
  if (notify && index >= 0 && m_pParent) m_pParent->NotifyControlCommand(this, CBN_SELENDOK);
  return TRUE;
}

BOOL CMFCToolBarComboBoxButton::SelectItem(DWORD_PTR data) {
  // The first item with this data wins. The int argument picks the index overload, whose default
  // also notifies the bar.
  for (int i = 0; i < GetCount(); ++i)
    if (m_items[i].data == data) return SelectItem(i);
  return FALSE;
}

BOOL CMFCToolBarComboBoxButton::SelectItem(LPCWSTR item) {
  int i = FindItem(item);
  // Unknown text leaves the current selection alone, unlike SetText, which clears it.
  return i >= 0 && SelectItem(i);
}

BOOL CMFCToolBarComboBoxButton::DeleteItem(int index) {
  if (index < 0 || index >= GetCount()) return FALSE;
  m_items.erase(m_items.begin() + index);
  // Keeps the selection on the same item: with item 3 selected, deleting item 1 makes it 2, and
  // deleting item 3 itself makes it -1.
  if (m_iSelIndex == index)
    m_iSelIndex = -1;
  else if (m_iSelIndex > index)
    --m_iSelIndex;
  SyncWindow();
  return TRUE;
}

void CMFCToolBarComboBoxButton::RemoveAllItems() {
  m_items.clear();
  m_iSelIndex = -1;
  if (m_pWndCombo && m_pWndCombo->m_hWnd) m_pWndCombo->ResetContent();
}

void CMFCToolBarComboBoxButton::SetText(LPCWSTR text) {
  m_strEdit = text ? text : L"";
  // Text outside the list is allowed: it is kept as the text while the selected index becomes -1.
  int i = FindItem(m_strEdit);
  m_iSelIndex = i;
  if (m_pWndCombo && m_pWndCombo->m_hWnd) {
    m_pWndCombo->SetCurSel(i);
    if ((m_dwStyle & 3) != CBS_DROPDOWNLIST) m_pWndCombo->SetWindowText(m_strEdit);
  }
}

CMFCToolBarComboBoxButton* CMFCToolBarComboBoxButton::GetByCmd(UINT cmd, BOOL focused) {
  CMFCToolBarComboBoxButton* first = nullptr;
  HWND focus = ::GetFocus();
  for (CMFCToolBar* bar : CMFCToolBar::GetAllToolbars()) {
    // Goes on from i + 1 because a bar may hold the command more than once, and an earlier match
    // may be a button that is not a combo.
    for (int i = bar->CommandToIndex(cmd); i >= 0; i = bar->CommandToIndex(cmd, i + 1)) {
      auto* combo = DYNAMIC_DOWNCAST(CMFCToolBarComboBoxButton, bar->GetButton(i));
      if (!combo) continue;
      if (!focused) return combo;
      HWND w = combo->GetHwnd();
      // In a combo with an edit field the focus sits in that child window, so children count as
      // well as the combo itself.
      if (w && (focus == w || ::IsChild(w, focus))) return combo;
      if (!first) first = combo;
    }
  }
  return focused ? nullptr : first;
}

// Applies the index to every combo with this command without notifying, so that the frame does not
// receive one command per copy. Returns TRUE when at least one combo accepted the index.
BOOL CMFCToolBarComboBoxButton::SelectItemAll(UINT cmd, int index) {
  BOOL any = FALSE;
  for (CMFCToolBar* bar : CMFCToolBar::GetAllToolbars())
    for (int i = bar->CommandToIndex(cmd); i >= 0; i = bar->CommandToIndex(cmd, i + 1))
      if (auto* combo = DYNAMIC_DOWNCAST(CMFCToolBarComboBoxButton, bar->GetButton(i)))
        any |= combo->SelectItem(index, FALSE);
  return any;
}

// The text is looked up in the first combo only and its index is then used for all, so combos that
// share a command must hold the same items in the same order. Unknown text becomes -1, which
// clears the selection.
BOOL CMFCToolBarComboBoxButton::SelectItemAll(UINT cmd, LPCWSTR item) {
  CMFCToolBarComboBoxButton* combo = GetByCmd(cmd);
  return combo && SelectItemAll(cmd, combo->FindItem(item));
}

// Returns -1 when no bar has such a combo, as distinct from 0 for an empty one.
int CMFCToolBarComboBoxButton::GetCountAll(UINT cmd) {
  CMFCToolBarComboBoxButton* combo = GetByCmd(cmd);
  return combo ? static_cast<int>(combo->GetCount()) : -1;
}

int CMFCToolBarComboBoxButton::GetCurSelAll(UINT cmd) {
  CMFCToolBarComboBoxButton* combo = GetByCmd(cmd);
  return combo ? combo->GetCurSel() : -1;
}

LPCWSTR CMFCToolBarComboBoxButton::GetItemAll(UINT cmd, int index) {
  CMFCToolBarComboBoxButton* combo = GetByCmd(cmd);
  return combo ? combo->GetItem(index) : nullptr;
}

LPCWSTR CMFCToolBarComboBoxButton::GetTextAll(UINT cmd) {
  CMFCToolBarComboBoxButton* combo = GetByCmd(cmd);
  return combo ? combo->GetText() : nullptr;
}

// ---- menu buttons ----

CMFCToolBarMenuButton::CMFCToolBarMenuButton(UINT id, HMENU menu, int image, LPCWSTR text, BOOL user_image)
    : CMFCToolBarButton(id, image, text, user_image) {
  CreateFromMenu(menu);
}

CMFCToolBarMenuButton::~CMFCToolBarMenuButton() {
  if (m_hMenu) ::DestroyMenu(m_hMenu);
}

namespace {

// Copies type, state, id, text and submenus; other item properties are not asked for. Text beyond
// 511 characters is cut to fit the buffer.
HMENU CopyMenu(HMENU src) {
  if (!src || !::IsMenu(src)) return nullptr;
  HMENU copy = ::CreatePopupMenu();
  int n = ::GetMenuItemCount(src);
  for (int i = 0; i < n; ++i) {
    WCHAR text[512] = {};
    MENUITEMINFOW mii = {};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    mii.dwTypeData = text;
    mii.cch = 511;
    if (!::GetMenuItemInfoW(src, i, TRUE, &mii)) continue;
    // Submenus are copied too, because DestroyMenu also destroys the submenus of a menu, and a
    // shared one would vanish from the source.
    if (mii.hSubMenu) mii.hSubMenu = CopyMenu(mii.hSubMenu);
    mii.dwTypeData = text;
    if (mii.fType & MFT_SEPARATOR) mii.fMask &= ~MIIM_STRING;
    ::InsertMenuItemW(copy, i, TRUE, &mii);
  }
  return copy;
}

}   // namespace

// The caller keeps its own menu. Do not pass the handle from GetMenu, because the old menu is
// destroyed before the copy is made.
void CMFCToolBarMenuButton::CreateFromMenu(HMENU menu) {
  if (m_hMenu) ::DestroyMenu(m_hMenu);
  m_hMenu = CopyMenu(menu);
}

void CMFCToolBarMenuButton::CopyFrom(const CMFCToolBarButton& src) {
  CMFCToolBarButton::CopyFrom(src);
  if (auto* menu = DYNAMIC_DOWNCAST(CMFCToolBarMenuButton, const_cast<CMFCToolBarButton*>(&src))) {
    CreateFromMenu(menu->m_hMenu);
    m_bDrawDownArrow = menu->m_bDrawDownArrow;
    m_bMenuMode = menu->m_bMenuMode;
  }
}

SIZE CMFCToolBarMenuButton::OnCalculateSize(CDC* dc, const CSize& size_default, BOOL horz) {
  CSize s = CMFCToolBarButton::OnCalculateSize(dc, size_default, horz);
  // The arrow's width plus 4 is used alike here, in IsArrowHit and in OnDraw; change all three
  // together, or clicks will miss the drawn arrow.
  if (m_bDrawDownArrow && m_hMenu) s.cx += CMenuImages::Size().cx + 4;
  return s;
}

BOOL CMFCToolBarMenuButton::IsArrowHit(CPoint point) const {
  if (!m_bDrawDownArrow || !m_hMenu) return FALSE;
  // With a 9-pixel arrow image and a button that ends at x = 100, the arrow part starts at 100 -
  // 13 = 87.
  return point.x >= m_rect.right - (CMenuImages::Size().cx + 4) && m_rect.PtInRect(point);
}

void CMFCToolBarMenuButton::OnDraw(CDC* dc, const CRect& rect, CMFCToolBarImages* images, BOOL horz, BOOL customize,
                                   BOOL highlight, BOOL draw_border, BOOL gray_disabled) {
  CRect body = rect;
  const int arrow = m_bDrawDownArrow && m_hMenu ? CMenuImages::Size().cx + 4 : 0;
  if (m_bDropped) m_nStyle |= TBBS_PRESSED;
  CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
  CMFCVisualManager::AFX_BUTTON_STATE state = StateOf(this, highlight && !(m_nStyle & TBBS_DISABLED));
  vm->OnFillButtonInterior(dc, this, rect, state);
  if (draw_border) vm->OnDrawButtonBorder(dc, this, rect, state);
  body.right -= arrow;
  // the image and text in the body, without a second fill
  UINT style = m_nStyle;
  // Without these bits the base class does not shift the image as it does for a pressed button.
  // The saved style is put back right after the call.
  m_nStyle &= ~(TBBS_PRESSED | TBBS_CHECKED);
  CMFCToolBarButton::OnDraw(dc, body, images, horz, customize, FALSE, FALSE, gray_disabled);
  m_nStyle = style;
  // Takes off the pressed bit that was added above only to paint the open state.
  if (m_bDropped) m_nStyle &= ~TBBS_PRESSED;
  if (arrow) {
    CRect a(rect.right - arrow, rect.top, rect.right, rect.bottom);
    vm->OnDrawMenuArrow(dc, a, (m_nStyle & TBBS_DISABLED) != 0);
  }
}

BOOL CMFCToolBarMenuButton::OpenPopupMenu(CWnd* wnd) {
  // m_bDropped also guards against a second opening while the first menu is still being tracked.
  if (!m_hMenu || m_bDropped) return FALSE;
  CWnd* bar = wnd ? wnd : m_pParent;
  if (!bar || !bar->m_hWnd) return FALSE;
  CRect screen = m_rect;
  bar->ClientToScreen(&screen);
  CWnd* target = m_pParent ? m_pParent->GetCommandTarget() : bar->GetParentFrame();
  // The button is marked and repainted at once, so that it looks pressed before tracking takes
  // over.
  m_bDropped = TRUE;
  bar->InvalidateRect(&m_rect);
  bar->UpdateWindow();
  m_nLastCommand = CMFCPopupMenu::TrackMenu(m_hMenu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, screen.left,
                                            screen.bottom, target, &screen);
  m_bDropped = FALSE;
  // The bar's window may have been destroyed while the menu was open, so its handle is tested
  // again.
  if (bar->m_hWnd) bar->InvalidateRect(&m_rect);
  // The command is posted, not sent, so it runs after this method has returned, and a handler may
  // then rebuild the bar. The result is TRUE even when nothing was chosen, because the click has
  // been used up.
  if (m_nLastCommand && target) target->PostMessage(WM_COMMAND, m_nLastCommand, 0);
  return TRUE;
}

BOOL CMFCToolBarMenuButton::OnClick(CWnd* wnd, BOOL) {
  return OpenPopupMenu(wnd);
}
