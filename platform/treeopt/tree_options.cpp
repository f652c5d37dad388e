/*
 * Runs a tree control whose rows are options: check boxes, radio buttons and labelled values
 * edited in place. Each row's data lives in m_items under its tree handle, and Refresh copies it
 * into the row's text and state image. User input reaches Toggle or, for values, TakeEditorValue,
 * and both report a change to the parent. At most one row is being edited, described by
 * m_hEditItem, m_pEditor and an optional m_pSpin or m_pBrowse. Selecting, expanding, resizing and
 * using the scroll bars first call DestroyOldChildControl, which stores the text and removes these
 * windows.
 */
#include "platform/treeopt/tree_options.h"

#include <algorithm>

namespace {

// Shared by all trees in the process. It is asked at the moment a text is needed, so a new lookup
// affects the next list or dialog that opens, not values already stored in items.
TreeOptionsTextLookup g_lookup = nullptr;

// Posted to the tree, so that the editor opens and closes after the mouse or focus handling that
// asked for it (the tree takes the focus at the end of a click): close (wParam the editor) and open
// (lParam the item).
constexpr UINT WM_TREEOPTIONS_CLOSEEDITOR = WM_APP + 0x724;
constexpr UINT WM_TREEOPTIONS_OPENEDITOR = WM_APP + 0x725;
// OnCommand tells the editor from the browse button by these ids.
constexpr UINT kEditorId = 0x7F01, kSpinId = 0x7F02, kBrowseId = 0x7F03;

// State images: 1 box, 2 checked box, 3 radio, 4 checked radio, then the same four disabled.
// The leading whole number of a text (0 when it has none).
int LeadingNumber(const CString& text) {
  // Wider than the result, so that one more digit past the int range still fits before the value
  // is cut back.
  long long v = 0;
  bool negative = false;
  int i = 0;
  const int n = text.GetLength();
  while (i < n && (text[i] == L' ' || text[i] == L'\t')) ++i;
  if (i < n && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  // Stops at the first character that is not a digit, or once the value has reached the int limit:
  // "12 files" gives 12, " -5x" gives -5, and 2147483648 becomes 2147483647.
  for (; i < n && text[i] >= L'0' && text[i] <= L'9' && v < 0x7FFFFFFF; ++i) v = v * 10 + (text[i] - L'0');
  if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
  return static_cast<int>(negative ? -v : v);
}

int StateImage(bool radio, bool checked, bool enabled) {
  // An enabled, unchecked radio is 3; checked and disabled it is 3 + 1 + 4 = 8. EnsureStateImages
  // draws its pictures in this same order, so the two must change together.
  return (radio ? 3 : 1) + (checked ? 1 : 0) + (enabled ? 0 : 4);
}

}   // namespace

void SetTreeOptionsTextLookup(TreeOptionsTextLookup lookup) {
  g_lookup = lookup;
}

CString TreeOptionsText(const char* key, const WCHAR* built_in) {
  // A missing lookup, a null answer and an empty answer all lead to the built-in text, so a gap in
  // a translation does not leave a blank caption.
  if (g_lookup != nullptr)
    if (const WCHAR* t = g_lookup(key); t != nullptr && t[0] != 0) return CString(t);
  return CString(built_in);
}

// ---- editors ----

IMPLEMENT_DYNCREATE(CTreeOptionsEdit, CEdit)
IMPLEMENT_DYNCREATE(CTreeOptionsNumEdit, CTreeOptionsEdit)
IMPLEMENT_DYNCREATE(CTreeOptionsSpinCtrl, CSpinButtonCtrl)
IMPLEMENT_DYNCREATE(CTreeOptionsCombo, CComboBox)
IMPLEMENT_DYNCREATE(CTreeOptionsBooleanCombo, CTreeOptionsCombo)

BEGIN_MESSAGE_MAP(CTreeOptionsEdit, CEdit)
ON_WM_GETDLGCODE()
ON_WM_KEYDOWN()
ON_WM_CHAR()
END_MESSAGE_MAP()

UINT CTreeOptionsEdit::OnGetDlgCode() {
  // Inside a dialog, Tab, Enter and Escape would otherwise be taken for navigation or for closing
  // the dialog, and OnKeyDown would not see them.
  return static_cast<UINT>(Default()) | DLGC_WANTALLKEYS;
}

void CTreeOptionsEdit::OnKeyDown(UINT key, UINT, UINT) {
  // These three keys end the edit. The tree posts the closing instead of doing it at once, because
  // this edit object is still running its own handler.
  if ((key == VK_RETURN || key == VK_ESCAPE || key == VK_TAB) && m_pTree != nullptr) {
    m_pTree->OnEditorKey(key);
    return;
  }
  Default();
}

void CTreeOptionsEdit::OnChar(UINT key, UINT, UINT) {
  if (key == VK_RETURN || key == VK_ESCAPE || key == VK_TAB) return;   // no beep
  Default();
}

BEGIN_MESSAGE_MAP(CTreeOptionsCombo, CComboBox)
ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

UINT CTreeOptionsCombo::OnGetDlgCode() {
  return static_cast<UINT>(Default()) | DLGC_WANTALLKEYS;
}

void CTreeOptionsBooleanCombo::FillItems() {
  // True comes first, so it has index 0. OpenEditor selects by text, so an item's value has to be
  // one of these two strings as currently translated.
  AddString(TreeOptionsText("ids_true", L"True"));
  AddString(TreeOptionsText("ids_false", L"False"));
}

void CTreeOptionsFileDialog::OnInitDone() {
  // The caption is set after the base class has finished, when the dialog's controls exist.
  CFileDialog::OnInitDone();
  SetControlText(IDOK, TreeOptionsText("ids_ok", L"OK"));
}

// ---- the tree ----

BEGIN_MESSAGE_MAP(CTreeOptionsCtrl, CTreeCtrl)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_KEYDOWN()
ON_WM_CHAR()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_NOTIFY_REFLECT_EX(TVN_SELCHANGEDW, OnSelChanged)
ON_NOTIFY_REFLECT_EX(NM_CUSTOMDRAW, OnCustomDraw)
ON_NOTIFY_REFLECT_EX(TVN_ITEMEXPANDINGW, OnItemExpanding)
ON_NOTIFY_REFLECT_EX(TVN_DELETEITEMW, OnDeleteItem)
ON_MESSAGE(WM_TREEOPTIONS_CLOSEEDITOR, OnCloseEditor)
ON_MESSAGE(WM_TREEOPTIONS_OPENEDITOR, OnOpenEditor)
END_MESSAGE_MAP()

CTreeOptionsCtrl::~CTreeOptionsCtrl() {
  // Closing an editor sets these pointers to null, and deleting null does nothing.
  delete m_pEditor;
  delete m_pSpin;
  delete m_pBrowse;
}

void CTreeOptionsCtrl::EnsureStateImages() {
  // Built on the first insert, because SetImageList needs the tree's window to exist. Later
  // inserts return here.
  if (m_stateImages.m_hImageList != nullptr) return;
  const int size = 16;
  // Nine pictures for eight states: index 0 in a tree item means no state image, so picture 0
  // stays blank.
  m_stateImages.Create(size, size, ILC_COLOR24 | ILC_MASK, 9, 0);
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  for (int image = 0; image < 9; ++image) {
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    RECT all = {0, 0, size, size};
    HBRUSH magenta = ::CreateSolidBrush(RGB(255, 0, 255));
    ::FillRect(dc, &all, magenta);
    ::DeleteObject(magenta);
    if (image > 0) {
      const int i = image - 1;
      // Reverses StateImage. Picture 7 gives i = 6: 6 % 4 = 2 is a radio, 6 % 2 = 0 is unchecked,
      // and 6 is not below 4, so it is disabled.
      const bool radio = (i % 4) >= 2, checked = (i % 2) == 1, enabled = i < 4;
      RECT box = {2, 2, 15, 15};
      UINT state = (radio ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK) | DFCS_FLAT;
      if (checked) state |= DFCS_CHECKED;
      if (!enabled) state |= DFCS_INACTIVE;
      ::DrawFrameControl(dc, &box, DFC_BUTTON, state);
    }
    ::SelectObject(dc, old);
    // Magenta pixels become transparent. The bitmap has been selected out of the DC first, since
    // the image list needs to select it into one of its own.
    ImageList_AddMasked(m_stateImages.m_hImageList, bitmap, RGB(255, 0, 255));
    ::DeleteObject(bitmap);
  }
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
  SetImageList(m_stateImages.m_hImageList, TVSIL_STATE);
}

HTREEITEM CTreeOptionsCtrl::Insert(const Item& item, HTREEITEM parent, int image) {
  EnsureStateImages();
  TVINSERTSTRUCTW tis = {};
  tis.hParent = parent;
  tis.hInsertAfter = TVI_LAST;
  tis.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  tis.item.pszText = const_cast<LPWSTR>(static_cast<LPCWSTR>(item.label));
  tis.item.iImage = tis.item.iSelectedImage = image;
  HTREEITEM h = InsertItem(&tis);
  if (h == nullptr) return nullptr;
  // From here on Find knows the row. Refresh must come after this, as it reads the stored item to
  // build the full text and the state image.
  m_items[h] = item;
  Refresh(h);
  return h;
}

HTREEITEM CTreeOptionsCtrl::InsertGroup(LPCWSTR text, int image, HTREEITEM parent) {
  Item item;
  item.kind = Kind::Group;
  item.label = text;
  return Insert(item, parent, image);
}

HTREEITEM CTreeOptionsCtrl::InsertCheckBox(LPCWSTR text, HTREEITEM parent, BOOL check) {
  Item item;
  item.kind = Kind::Check;
  item.label = text;
  item.checked = check;
  return Insert(item, parent, -1);
}

HTREEITEM CTreeOptionsCtrl::InsertRadioButton(LPCWSTR text, HTREEITEM parent, BOOL check) {
  Item item;
  item.kind = Kind::Radio;
  item.label = text;
  HTREEITEM h = Insert(item, parent, -1);
  // The row goes in unchecked and is then checked through SetRadioButton, which clears its
  // siblings. If several are inserted as checked, the last one wins.
  if (h != nullptr && check) SetRadioButton(h);
  return h;
}

HTREEITEM CTreeOptionsCtrl::InsertEditBox(LPCWSTR text, HTREEITEM parent, LPCWSTR value, CRuntimeClass* edit_class,
                                          CRuntimeClass* spin_class) {
  Item item;
  item.kind = Kind::Edit;
  item.label = text;
  item.value = value != nullptr ? value : L"";
  // A null class means the plain edit. Without a spin class the editor gets no spin control, and
  // its text is then stored when it closes, not at each change.
  item.editor = edit_class != nullptr ? edit_class : RUNTIME_CLASS(CTreeOptionsEdit);
  item.spin = spin_class;
  return Insert(item, parent, -1);
}

HTREEITEM CTreeOptionsCtrl::InsertComboBox(LPCWSTR text, HTREEITEM parent, LPCWSTR value, CRuntimeClass* combo_class) {
  Item item;
  item.kind = Kind::Combo;
  item.label = text;
  item.value = value != nullptr ? value : L"";
  item.editor = combo_class != nullptr ? combo_class : RUNTIME_CLASS(CTreeOptionsCombo);
  return Insert(item, parent, -1);
}

HTREEITEM CTreeOptionsCtrl::InsertFileEditBox(LPCWSTR text, HTREEITEM parent, LPCWSTR value, LPCWSTR filter) {
  Item item;
  item.kind = Kind::File;
  item.label = text;
  item.value = value != nullptr ? value : L"";
  item.editor = RUNTIME_CLASS(CTreeOptionsEdit);
  item.filter = filter != nullptr ? filter : L"";
  return Insert(item, parent, -1);
}

// Returns null for a null handle and for rows that were not added through the Insert methods.
// Callers rely on that instead of checking the handle themselves.
const CTreeOptionsCtrl::Item* CTreeOptionsCtrl::Find(HTREEITEM item) const {
  auto it = m_items.find(item);
  return it == m_items.end() ? nullptr : &it->second;
}

CTreeOptionsCtrl::Item* CTreeOptionsCtrl::Find(HTREEITEM item) {
  auto it = m_items.find(item);
  return it == m_items.end() ? nullptr : &it->second;
}

// The item's text ("label: value" for items with a value) and state image.
void CTreeOptionsCtrl::Refresh(HTREEITEM h) {
  const Item* item = Find(h);
  if (item == nullptr) return;
  CString text = item->label;
  // These kinds show their value in the row: label "Recent files" with value "3" reads "Recent
  // files: 3". The label is kept apart in the item, so the text can be rebuilt after each change.
  if (item->kind == Kind::Edit || item->kind == Kind::Combo || item->kind == Kind::File) {
    text += L": ";
    text += item->value;
  }
  int state = 0;
  if (item->kind == Kind::Check || item->kind == Kind::Radio)
    state = StateImage(item->kind == Kind::Radio, item->checked != FALSE, item->enabled != FALSE);
  TVITEMW tv = {};
  tv.mask = TVIF_TEXT | TVIF_STATE;
  tv.hItem = h;
  tv.pszText = const_cast<LPWSTR>(static_cast<LPCWSTR>(text));
  tv.state = INDEXTOSTATEIMAGEMASK(state);
  tv.stateMask = TVIS_STATEIMAGEMASK;
  SetItem(&tv);
}

BOOL CTreeOptionsCtrl::IsGroup(HTREEITEM h) const {
  const Item* item = Find(h);
  return item != nullptr && item->kind == Kind::Group;
}

BOOL CTreeOptionsCtrl::IsCheckBox(HTREEITEM h) const {
  const Item* item = Find(h);
  return item != nullptr && item->kind == Kind::Check;
}

BOOL CTreeOptionsCtrl::IsRadioButton(HTREEITEM h) const {
  const Item* item = Find(h);
  return item != nullptr && item->kind == Kind::Radio;
}

BOOL CTreeOptionsCtrl::SetCheckBox(HTREEITEM h, BOOL check) {
  Item* item = Find(h);
  if (item == nullptr || item->kind != Kind::Check) return FALSE;
  // Sets the state without telling the parent. Notices come from Toggle and TakeEditorValue, so a
  // parent can call this from its own handler without being called again.
  item->checked = check != FALSE;
  Refresh(h);
  return TRUE;
}

BOOL CTreeOptionsCtrl::GetCheckBox(HTREEITEM h, BOOL& check) const {
  const Item* item = Find(h);
  if (item == nullptr || item->kind != Kind::Check) return FALSE;
  check = item->checked;
  return TRUE;
}

BOOL CTreeOptionsCtrl::SetRadioButton(HTREEITEM h) {
  Item* item = Find(h);
  if (item == nullptr || item->kind != Kind::Radio) return FALSE;
  // A radio group is the set of radio buttons under one parent; rows of other kinds between them
  // are skipped. Just the rows whose state changes are refreshed.
  for (HTREEITEM s = GetChildItem(GetParentItem(h)); s != nullptr; s = GetNextSiblingItem(s)) {
    Item* other = Find(s);
    if (other == nullptr || other->kind != Kind::Radio) continue;
    const BOOL checked = s == h;
    if (other->checked != checked) {
      other->checked = checked;
      Refresh(s);
    }
  }
  return TRUE;
}

BOOL CTreeOptionsCtrl::SetRadioButton(HTREEITEM parent, int index) {
  int i = 0;
  for (HTREEITEM s = GetChildItem(parent); s != nullptr; s = GetNextSiblingItem(s)) {
    if (!IsRadioButton(s)) continue;
    // The index counts radio buttons alone, from 0. With a check box, radio A and radio B under
    // the parent, index 1 is B. An index out of range changes nothing and gives FALSE.
    if (i++ == index) return SetRadioButton(s);
  }
  return FALSE;
}

BOOL CTreeOptionsCtrl::GetRadioButtonState(HTREEITEM h, BOOL& check) const {
  const Item* item = Find(h);
  if (item == nullptr || item->kind != Kind::Radio) return FALSE;
  check = item->checked;
  return TRUE;
}

BOOL CTreeOptionsCtrl::GetRadioButton(HTREEITEM parent, int& index) const {
  int i = 0;
  for (HTREEITEM s = GetChildItem(parent); s != nullptr; s = GetNextSiblingItem(s)) {
    const Item* item = Find(s);
    if (item == nullptr || item->kind != Kind::Radio) continue;
    // Uses the same count as SetRadioButton by index. When no button is checked, index is left as
    // the caller passed it and the result is FALSE.
    if (item->checked) {
      index = i;
      return TRUE;
    }
    ++i;
  }
  return FALSE;
}

BOOL CTreeOptionsCtrl::SetEditText(HTREEITEM h, LPCWSTR value) {
  Item* item = Find(h);
  // An editor class is what marks a row as having a value; groups, check boxes and radio buttons
  // have none and are refused.
  if (item == nullptr || item->editor == nullptr) return FALSE;
  // Stored before the open editor is updated. With a spin control the new text comes back as
  // EN_CHANGE, and TakeEditorValue then finds no difference and sends no notice.
  item->value = value != nullptr ? value : L"";
  if (h == m_hEditItem && m_pEditor != nullptr) m_pEditor->SetWindowText(item->value);
  Refresh(h);
  return TRUE;
}

CString CTreeOptionsCtrl::GetEditText(HTREEITEM h) const {
  const Item* item = Find(h);
  if (item == nullptr) return CString();
  // While the row is being edited the editor holds the newest text, which may not have been stored
  // yet.
  if (h == m_hEditItem && m_pEditor != nullptr) {
    CString text;
    m_pEditor->GetWindowText(text);
    return text;
  }
  return item->value;
}

CString CTreeOptionsCtrl::GetItemLabel(HTREEITEM h) const {
  const Item* item = Find(h);
  return item != nullptr ? item->label : CString();
}

void CTreeOptionsCtrl::SetItemEnabled(HTREEITEM h, BOOL enabled) {
  Item* item = Find(h);
  if (item == nullptr) return;
  // Closes the editor while the option is still enabled, so the text typed so far is stored and
  // reported before the row is locked.
  if (!enabled && h == m_hEditItem) DestroyOldChildControl();
  item->enabled = enabled != FALSE;
  Refresh(h);
  RECT r;
  // The grey text comes from OnCustomDraw and not from the item's data, so the row has to be
  // repainted explicitly. The call fails for rows that are not showing, and then there is nothing
  // to repaint.
  if (TreeView_GetItemRect(m_hWnd, h, &r, FALSE)) InvalidateRect(&r);
}

BOOL CTreeOptionsCtrl::IsItemEnabled(HTREEITEM h) const {
  const Item* item = Find(h);
  return item != nullptr && item->enabled;
}

void CTreeOptionsCtrl::NotifyChange(HTREEITEM h) {
  // The message is sent, not posted: the parent's handler runs before this returns and may call
  // back into the tree. Callers therefore store the new state first and notify last.
  if (CWnd* parent = GetParent(); parent != nullptr && parent->m_hWnd != nullptr)
    ::SendMessageW(parent->m_hWnd, WM_TREEOPTIONS_CHANGED, static_cast<WPARAM>(GetDlgCtrlID()),
                   reinterpret_cast<LPARAM>(h));
}

void CTreeOptionsCtrl::Toggle(HTREEITEM h) {
  Item* item = Find(h);
  if (item == nullptr || !item->enabled) return;
  if (item->kind == Kind::Check) {
    SetCheckBox(h, !item->checked);
    NotifyChange(h);
  } else if (item->kind == Kind::Radio && !item->checked) {
    SetRadioButton(h);
    NotifyChange(h);
  }
}

void CTreeOptionsCtrl::OnLButtonDown(UINT, CPoint point) {
  UINT flags = 0;
  HTREEITEM h = HitTest(point, &flags);
  const Item* item = h != nullptr ? Find(h) : nullptr;
  if (item != nullptr && !item->enabled && item->kind != Kind::Group) {
    SetFocus();
    return;   // a disabled option neither toggles nor opens its editor
  }
  // the box or the round button itself toggles; a click on the text only selects
  if (item != nullptr && (flags & TVHT_ONITEMSTATEICON) && (item->kind == Kind::Check || item->kind == Kind::Radio)) {
    SetFocus();
    // Selecting the row closes an editor open elsewhere and makes Space act on this row next. It
    // opens no editor, because a selection made by code arrives as TVC_UNKNOWN.
    SelectItem(h);
    Toggle(h);
    return;
  }
  // This selects the row and may already post an open request through OnSelChanged. The one posted
  // below is then a duplicate, which OpenEditor drops because that row's editor is open.
  Default();
  // a click on an item with a value opens its editor even when the item was selected already
  if (item != nullptr && item->editor != nullptr && GetSelectedItem() == h && m_hEditItem != h)
    PostMessage(WM_TREEOPTIONS_OPENEDITOR, 0, reinterpret_cast<LPARAM>(h));
}

void CTreeOptionsCtrl::OnLButtonDblClk(UINT flags, CPoint point) {
  // The second press of a quick pair arrives as a double click, so a check box would otherwise
  // miss it. Default repeats the message being handled, so a group still gets its normal double
  // click.
  OnLButtonDown(flags, point);
}

void CTreeOptionsCtrl::OnKeyDown(UINT key, UINT, UINT) {
  HTREEITEM h = GetSelectedItem();
  // Space is consumed for a disabled option too; Toggle then leaves it as it is.
  if (key == VK_SPACE && h != nullptr && (IsCheckBox(h) || IsRadioButton(h))) {
    Toggle(h);
    return;
  }
  if ((key == VK_RETURN || key == VK_F2) && h != nullptr && Find(h) != nullptr && Find(h)->editor != nullptr) {
    OpenEditor(h);
    return;
  }
  Default();
}

void CTreeOptionsCtrl::OnChar(UINT key, UINT, UINT) {
  if (key == VK_SPACE) return;   // the space toggled an option; no incremental search for it
  Default();
}

CRect CTreeOptionsCtrl::ValueRect(HTREEITEM h) {
  CRect text;
  TreeView_GetItemRect(m_hWnd, h, &text, TRUE);
  CRect client;
  GetClientRect(&client);
  const Item* item = Find(h);
  CClientDC dc(this);
  CFont* font = GetFont();
  // The text is measured in the tree's own font, since the DC starts with the system font and
  // would give another width.
  HGDIOBJ old = font != nullptr ? ::SelectObject(dc.m_hDC, font->m_hObject) : nullptr;
  const CString label = item->label + L": ";
  const CSize size = dc.GetTextExtent(label);
  if (old != nullptr) ::SelectObject(dc.m_hDC, old);
  // Places the editor just behind "label: " but leaves at least 40 pixels up to the right edge.
  // With the text at 60, a label 80 wide and a client width of 440 the result is 142; with a
  // client width of 150 it is 110.
  const int left = std::min(text.left + size.cx + 2, client.right - 40);
  return CRect(left, text.top, client.right, text.bottom);
}

void CTreeOptionsCtrl::OpenEditor(HTREEITEM h) {
  Item* item = Find(h);
  if (item == nullptr || item->editor == nullptr || !item->enabled) return;
  if (m_hEditItem == h && m_pEditor != nullptr) return;
  // The order matters: the previous editor stores its text first, then the row is scrolled into
  // view, and after that its rectangle is measured, since scrolling moves it.
  DestroyOldChildControl();
  EnsureVisible(h);
  CRect r = ValueRect(h);
  CObject* made = item->editor->CreateObject();
  m_hEditItem = h;
  // Escape puts this text back, even after changes of a spin-controlled number have been stored in
  // the item.
  m_strBeforeEdit = item->value;
  if (auto* combo = dynamic_cast<CTreeOptionsCombo*>(made)) {
    combo->m_pTree = this;
    CRect drop = r;
    // The height given to a combo box includes its drop-down list, so the extra 160 pixels are
    // room for the list.
    drop.bottom += 160;
    combo->Create(WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, drop, this, kEditorId);
    combo->SetFont(GetFont());
    combo->FillItems();
    combo->SetCurSel(combo->FindStringExact(-1, item->value));
    m_pEditor = combo;
  } else if (auto* edit = dynamic_cast<CTreeOptionsEdit*>(made)) {
    edit->m_pTree = this;
    CRect e = r;
    const int button = r.Height() + 2;
    // A spin control or browse button takes a strip at the right, slightly wider than the row is
    // high: a row of 18 pixels gives 20 to the button.
    if (item->kind == Kind::File || item->spin != nullptr) e.right -= button;
    edit->Create(WS_VISIBLE | edit->GetWindowStyle(), e, this, kEditorId);
    edit->SetFont(GetFont());
    edit->SetWindowText(item->value);
    edit->SetSel(0, -1);
    m_pEditor = edit;
    if (item->spin != nullptr) {
      auto* spin = dynamic_cast<CTreeOptionsSpinCtrl*>(item->spin->CreateObject());
      if (spin != nullptr) {
        // Thousands separators are switched off because LeadingNumber stops at the first non-digit
        // and would read "1,000" as 1.
        spin->Create(WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                     CRect(e.right, r.top, r.right, r.bottom), this, kSpinId);
        // The range used when the spin class leaves these values alone. lower must not exceed
        // upper, as std::clamp requires.
        int lower = 0, upper = 100;
        spin->GetDefaultRange(lower, upper);
        spin->SetRange32(lower, upper);
        spin->SetBuddy(edit);
        // the edit's number, kept in the range
        const int value = std::clamp(LeadingNumber(item->value), lower, upper);
        spin->SetPos32(value);
        // Set last: the texts written while the editor is being built also raise EN_CHANGE, and
        // OnCommand ignores those as long as there is no spin.
        m_pSpin = spin;
      }
    } else if (item->kind == Kind::File) {
      m_pBrowse = new CButton;
      m_pBrowse->Create(L"...", WS_VISIBLE | BS_PUSHBUTTON, CRect(e.right, r.top, r.right, r.bottom), this, kBrowseId);
      m_pBrowse->SetFont(GetFont());
    }
  } else {
    // The class made neither a combo nor an edit of the expected kind. The object is dropped and
    // the row is no longer marked as being edited.
    delete made;
    m_hEditItem = nullptr;
    return;
  }
  m_pEditor->SetFocus();
}

void CTreeOptionsCtrl::TakeEditorValue(bool notify) {
  if (m_pEditor == nullptr || m_hEditItem == nullptr) return;
  Item* item = Find(m_hEditItem);
  if (item == nullptr) return;
  CString text;
  m_pEditor->GetWindowText(text);
  // An unchanged text ends here, so closing an editor without an edit, or a second call for the
  // same change, sends no notice.
  if (text == item->value) return;
  item->value = text;
  Refresh(m_hEditItem);
  if (notify) NotifyChange(m_hEditItem);
}

void CTreeOptionsCtrl::DestroyOldChildControl() {
  // Storing the value notifies the parent, whose handler may end up here again. The flag makes the
  // inner call return before it can delete windows the outer call is still using.
  if (m_bClosing) return;
  m_bClosing = true;
  TakeEditorValue(true);
  // The value has been read by now, so the windows can go. Each pointer is set to null after its
  // delete, which makes a later call do nothing.
  for (CWnd** w : {reinterpret_cast<CWnd**>(&m_pSpin), reinterpret_cast<CWnd**>(&m_pBrowse), &m_pEditor}) {
    if (*w == nullptr) continue;
    if ((*w)->m_hWnd != nullptr) (*w)->DestroyWindow();
    delete *w;
    *w = nullptr;
  }
  m_hEditItem = nullptr;
  m_bClosing = false;
}

void CTreeOptionsCtrl::OnEditorKey(UINT key) {
  if (m_pEditor == nullptr) return;
  // The old text goes into the editor, not into the item, so the normal closing path stores it and
  // reports a change if the item had already taken a newer value.
  if (key == VK_ESCAPE) m_pEditor->SetWindowText(m_strBeforeEdit);
  // The window handle names the editor to close. SetFocus makes the edit lose the focus and so
  // post a second request, which finds no matching editor once the first has been served.
  PostMessage(WM_TREEOPTIONS_CLOSEEDITOR, reinterpret_cast<WPARAM>(m_pEditor->m_hWnd));
  SetFocus();
}

LRESULT CTreeOptionsCtrl::OnCloseEditor(WPARAM editor, LPARAM) {
  // only the editor that asked: a request can arrive after that editor has gone and another opened
  if (m_pEditor != nullptr && reinterpret_cast<HWND>(editor) == m_pEditor->m_hWnd) DestroyOldChildControl();
  return 0;
}

LRESULT CTreeOptionsCtrl::OnOpenEditor(WPARAM, LPARAM item) {
  const HTREEITEM h = reinterpret_cast<HTREEITEM>(item);
  // The request was posted, so by now the selection may have moved or the row may be gone. Either
  // way it is dropped.
  if (h == GetSelectedItem() && Find(h) != nullptr) OpenEditor(h);
  return 0;
}

BOOL CTreeOptionsCtrl::BrowseForFile(HTREEITEM h, CString& path) {
  const Item* item = Find(h);
  CTreeOptionsFileDialog dlg(TRUE, nullptr, item != nullptr ? static_cast<LPCWSTR>(item->value) : nullptr,
                             OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                             item != nullptr && !item->filter.IsEmpty() ? static_cast<LPCWSTR>(item->filter) : nullptr,
                             this);
  // On cancel, path is left untouched and the caller keeps the old value.
  if (dlg.DoModal() != IDOK) return FALSE;
  path = dlg.GetPathName();
  return TRUE;
}

BOOL CTreeOptionsCtrl::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kBrowseId && code == BN_CLICKED && m_hEditItem != nullptr) {
    const HTREEITEM h = m_hEditItem;
    CString path;
    // The dialog ran its own message loop, in which the editor may have closed or moved to another
    // row. The path is used just if the same row is still being edited.
    if (BrowseForFile(h, path) && m_pEditor != nullptr && m_hEditItem == h) {
      m_pEditor->SetWindowText(path);
      // Without a spin control EN_CHANGE does not store the text, so the chosen path is taken over
      // here, with one notice if it differs from the old one.
      TakeEditorValue(true);
    }
    return TRUE;
  }
  if (id == kEditorId && code == CBN_SELCHANGE) {
    // Picking a list entry is stored and reported at once, without waiting for the list to close.
    TakeEditorValue(true);
    return TRUE;
  }
  if (id == kEditorId && code == EN_KILLFOCUS) {
    // leaving for the spin or the browse button keeps the editor open
    HWND to = ::GetFocus();
    // The closing is posted because the edit is still inside its own focus handling. lParam is the
    // edit's window, which OnCloseEditor compares with the current editor.
    if (to != AfxSafeHwnd(m_pSpin) && to != AfxSafeHwnd(m_pBrowse))
      PostMessage(WM_TREEOPTIONS_CLOSEEDITOR, reinterpret_cast<WPARAM>(reinterpret_cast<HWND>(lParam)));
    return TRUE;
  }
  if (id == kEditorId && code == EN_CHANGE && m_pSpin != nullptr) {
    TakeEditorValue(true);   // the spin's steps arrive as changes of the edit
    return TRUE;
  }
  return CTreeCtrl::OnCommand(wParam, lParam);
}

BOOL CTreeOptionsCtrl::OnSelChanged(NMHDR* header, LRESULT* result) {
  *result = 0;
  const auto* tv = reinterpret_cast<const NMTREEVIEWW*>(header);
  // Runs before the new row is considered, so the old row's text is stored and reported first.
  DestroyOldChildControl();
  const Item* item = Find(tv->itemNew.hItem);
  // only a selection the user made opens an editor
  if (item != nullptr && item->editor != nullptr && item->enabled && tv->action != TVC_UNKNOWN)
    PostMessage(WM_TREEOPTIONS_OPENEDITOR, 0, reinterpret_cast<LPARAM>(tv->itemNew.hItem));
  // FALSE lets the notification go on to the parent, which can follow the selection too.
  return FALSE;
}

BOOL CTreeOptionsCtrl::OnCustomDraw(NMHDR* header, LRESULT* result) {
  auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(header);
  switch (draw->nmcd.dwDrawStage) {
    // Asks for a further call for each row; without this answer the row stage below would not be
    // reached.
    case CDDS_PREPAINT: *result = CDRF_NOTIFYITEMDRAW; return TRUE;
    case CDDS_ITEMPREPAINT: {
      const Item* item = Find(reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec));
      // Changes just the text colour. The grey box or round button comes from the disabled state
      // images.
      if (item != nullptr && !item->enabled) draw->clrText = ::GetSysColor(COLOR_GRAYTEXT);
      *result = CDRF_DODEFAULT;
      return TRUE;
    }
    default: *result = CDRF_DODEFAULT; return TRUE;
  }
}

BOOL CTreeOptionsCtrl::OnItemExpanding(NMHDR*, LRESULT* result) {
  // Opening or closing a branch shifts the rows below it, while the editor is a window at a fixed
  // place. The result 0 lets the branch go ahead.
  DestroyOldChildControl();
  *result = 0;
  return FALSE;
}

BOOL CTreeOptionsCtrl::OnDeleteItem(NMHDR* header, LRESULT* result) {
  const auto* tv = reinterpret_cast<const NMTREEVIEWW*>(header);
  if (tv->itemOld.hItem == m_hEditItem) {
    // Cleared before the windows are destroyed, so that messages they send on the way out find no
    // row in TakeEditorValue and store nothing.
    m_hEditItem = nullptr;   // the editor's value has nowhere to go
    for (CWnd** w : {reinterpret_cast<CWnd**>(&m_pSpin), reinterpret_cast<CWnd**>(&m_pBrowse), &m_pEditor}) {
      if (*w == nullptr) continue;
      if ((*w)->m_hWnd != nullptr) (*w)->DestroyWindow();
      delete *w;
      *w = nullptr;
    }
  }
  // Keeps m_items in step with the control, so Find does not return data for a handle whose row
  // has gone.
  m_items.erase(tv->itemOld.hItem);
  *result = 0;
  return FALSE;
}

// The tree's own scroll bars move the items away from the editor; the spin control's steps arrive
// here too (from its window) and are no scrolling.
void CTreeOptionsCtrl::OnHScroll(UINT, UINT, CScrollBar* bar) {
  if (bar != nullptr) return;
  DestroyOldChildControl();
  Default();
}

void CTreeOptionsCtrl::OnVScroll(UINT, UINT, CScrollBar* bar) {
  if (bar != nullptr) return;
  DestroyOldChildControl();
  Default();
}

void CTreeOptionsCtrl::OnSize(UINT, int, int) {
  // The editor's width was worked out from the old client area, so it is closed instead of being
  // moved.
  DestroyOldChildControl();
  Default();
}

void CTreeOptionsCtrl::OnDestroy() {
  // The parent gets WM_DESTROY before its child windows do, so the editor still exists here and
  // its text can be stored and reported.
  DestroyOldChildControl();
  Default();
}
