// Control wrappers: reflected owner-draw messages and the check list box.
#include "platform/afx/afxcmn.h"

namespace {

// WM_DRAWITEM, WM_MEASUREITEM, WM_COMPAREITEM and WM_DELETEITEM offered back to an owner-drawn control.
template <typename T>
BOOL OwnerDrawNotify(T* ctl, UINT msg, LPARAM lParam, LRESULT* result) {
  // Returning TRUE means the message is consumed and *result holds the answer for its sender;
  // FALSE leaves *result untouched so the caller can try its base class.
  switch (msg) {
    case WM_DRAWITEM:
      ctl->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
      *result = TRUE;
      return TRUE;
    case WM_MEASUREITEM:
      ctl->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
      *result = TRUE;
      return TRUE;
    // The comparison is the one case whose answer matters to the sender: it is the sort order that
    // CompareItem gives, so it is passed on instead of TRUE.
    case WM_COMPAREITEM: *result = ctl->CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam)); return TRUE;
    case WM_DELETEITEM:
      ctl->DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
      *result = TRUE;
      return TRUE;
    default: return FALSE;
  }
}

}   // namespace

BOOL CButton::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Only drawing is reflected for a button; the other owner-draw messages go to CWnd like any
  // unrelated notification.
  if (msg == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    *result = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(msg, wParam, lParam, result);
}

BOOL CListBox::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The || makes CWnd see the message only when the helper did not consume it, so *result is
  // written by one handler and not overwritten by the next.
  return OwnerDrawNotify(this, msg, lParam, result) || CWnd::OnChildNotify(msg, wParam, lParam, result);
}

BOOL CComboBox::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return OwnerDrawNotify(this, msg, lParam, result) || CWnd::OnChildNotify(msg, wParam, lParam, result);
}

BOOL CListCtrl::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    *result = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(msg, wParam, lParam, result);
}

// Returns the length of the text, or LB_ERR with out emptied when the item has no length to
// report. A return of 0 therefore means an item with empty text.
int CListBox::GetText(int i, CString& out) const {
  int n = GetTextLen(i);
  if (n < 0) {
    out.Empty();
    return LB_ERR;
  }
  // The reported length leaves out the terminator, hence n + 1: a text of 5 characters needs a
  // buffer of 6.
  LRESULT got = SendMessage(LB_GETTEXT, i, reinterpret_cast<LPARAM>(out.GetBuffer(n + 1)));
  // The buffer is closed at the length really copied, and an error (negative) becomes 0, so out is
  // a valid string either way.
  out.ReleaseBuffer(got > 0 ? static_cast<int>(got) : 0);
  return out.GetLength();
}

// Works like CListBox::GetText but returns nothing, so a bad index and an item with empty text
// both leave out empty.
void CComboBox::GetLBText(int i, CString& out) const {
  int n = GetLBTextLen(i);
  if (n < 0) {
    out.Empty();
    return;
  }
  LRESULT got = SendMessage(CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(out.GetBuffer(n + 1)));
  out.ReleaseBuffer(got > 0 ? static_cast<int>(got) : 0);
}

// ---- CCheckListBox ----

CCheckListBox::~CCheckListBox() {
  if (m_hWnd) {
    // Free the item records now: once this object is gone the list box's deletions cannot reach us.
    for (int i = 0, n = GetCount(); i < n; ++i) {
      delete ItemAt(i);
      // Clearing the slot keeps a later WM_DELETEITEM for the same row from handing DeleteItem a
      // pointer that is already freed.
      SendMessage(LB_SETITEMDATA, i, 0);
    }
  }
}

BOOL CCheckListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // Strings must be kept by the list box because DrawItem reads each row's text back through
  // GetText. An owner-draw style is also needed for the draw messages to arrive; fixed height is
  // added only when the caller chose neither kind.
  style |= LBS_HASSTRINGS;
  if (!(style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))) style |= LBS_OWNERDRAWFIXED;
  return CListBox::Create(style, rect, parent, id);
}

// The list box's own item data slot holds the Item record, not the caller's value. Null means
// either that the row has no record yet or that the index was refused; LB_ERR is filtered out
// because -1 would otherwise be taken for a pointer.
CCheckListBox::Item* CCheckListBox::ItemAt(int i) const {
  LRESULT d = SendMessage(LB_GETITEMDATA, i);
  return d == LB_ERR ? nullptr : reinterpret_cast<Item*>(d);
}

// Records are made on first write, so rows that were never checked, disabled or given data carry
// none. The row's slot owns the record until DeleteItem or the destructor frees it.
CCheckListBox::Item* CCheckListBox::EnsureItem(int i) {
  // The range check has to come first: ItemAt also gives null for a bad index, and a record made
  // for one would have no slot to live in and would leak.
  if (i < 0 || i >= GetCount()) return nullptr;
  Item* item = ItemAt(i);
  if (!item) {
    item = new Item;
    SendMessage(LB_SETITEMDATA, i, reinterpret_cast<LPARAM>(item));
  }
  return item;
}

// Stores the value as given and repaints just that row; an index out of range is ignored. The
// parent is not told here, only when the user toggles a box in WindowProc.
void CCheckListBox::SetCheck(int i, int check) {
  if (Item* item = EnsureItem(i)) {
    item->check = check;
    CRect r;
    GetItemRect(i, &r);
    // No background erase is needed, since DrawItem fills the whole row itself; asking for one
    // would only add flicker.
    InvalidateRect(&r, FALSE);
  }
}

// Reading never creates a record: a row without one, or an index out of range, counts as
// unchecked. IsEnabled and GetItemData follow the same pattern with TRUE and 0 as their defaults.
int CCheckListBox::GetCheck(int i) const {
  Item* item = i >= 0 && i < GetCount() ? ItemAt(i) : nullptr;
  return item ? item->check : 0;
}

void CCheckListBox::Enable(int i, BOOL enabled) {
  if (Item* item = EnsureItem(i)) {
    item->enabled = enabled;
    CRect r;
    GetItemRect(i, &r);
    InvalidateRect(&r, FALSE);
  }
}

BOOL CCheckListBox::IsEnabled(int i) const {
  Item* item = i >= 0 && i < GetCount() ? ItemAt(i) : nullptr;
  return item ? item->enabled : TRUE;
}

// Gives the caller's value from inside the record. Sending LB_GETITEMDATA directly would return
// the record's address instead.
DWORD_PTR CCheckListBox::GetItemData(int i) const {
  Item* item = i >= 0 && i < GetCount() ? ItemAt(i) : nullptr;
  return item ? item->data : 0;
}

int CCheckListBox::SetItemData(int i, DWORD_PTR d) {
  Item* item = EnsureItem(i);
  if (!item) return LB_ERR;
  item->data = d;
  return 0;
}

// Width of the column to the left of the text: the box plus 4 pixels, so a 15-pixel box gives 19.
// DrawItem places the text by it and WindowProc tests clicks against it, so the two must keep
// using the same value.
int CCheckListBox::CheckBoxWidth() const {
  return ::GetSystemMetrics(SM_CYMENUCHECK) + 4;
}

void CCheckListBox::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  CClientDC dc(this);
  TEXTMETRICW tm;
  // The metrics must come from the list box's own font, which a fresh device context does not have
  // selected. The previous font is put back before the context is released.
  HGDIOBJ old = ::SelectObject(dc.m_hDC, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
  ::GetTextMetricsW(dc.m_hDC, &tm);
  ::SelectObject(dc.m_hDC, old);
  int h = tm.tmHeight;
  int box = ::GetSystemMetrics(SM_CYMENUCHECK);
  // The taller of text and box decides, plus 2 pixels: a 16-pixel font with a 15-pixel box gives
  // rows of 18.
  mis->itemHeight = static_cast<UINT>(h > box ? h : box) + 2;
}

void CCheckListBox::DrawItem(LPDRAWITEMSTRUCT dis) {
  // An item ID of -1 is sent when an empty list box has the focus; there is no row to draw then.
  if (static_cast<int>(dis->itemID) < 0) return;
  HDC dc = dis->hDC;
  CRect r(dis->rcItem);
  bool enabled = IsEnabled(static_cast<int>(dis->itemID)) && IsWindowEnabled();
  bool selected = (dis->itemState & ODS_SELECTED) != 0;
  ::FillRect(dc, &r, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  int box = ::GetSystemMetrics(SM_CYMENUCHECK);
  // The box is centred vertically and set in by 2 pixels. In an 18-pixel row a 15-pixel box starts
  // (18 - 15) / 2 = 1 pixel below the top.
  CRect check(r.left + 2, r.top + (r.Height() - box) / 2, r.left + 2 + box, r.top + (r.Height() - box) / 2 + box);
  UINT state = DFCS_BUTTONCHECK;
  int value = GetCheck(static_cast<int>(dis->itemID));
  if (value == 1) state |= DFCS_CHECKED;
  // The third state replaces the button type instead of adding to it, so the inactive flag has to
  // be applied after this line or it would be lost.
  if (value == 2) state = DFCS_BUTTON3STATE | DFCS_CHECKED;
  if (!enabled) state |= DFCS_INACTIVE;
  ::DrawFrameControl(dc, &check, DFC_BUTTON, state);
  CString text;
  GetText(static_cast<int>(dis->itemID), text);
  CRect tr(r.left + CheckBoxWidth(), r.top, r.right, r.bottom);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(!enabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  ::DrawTextW(dc, text, text.GetLength(), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  // Drawn last because the focus rectangle is XORed onto what is there; filling the row or drawing
  // text afterwards would spoil it.
  if (dis->itemState & ODS_FOCUS) ::DrawFocusRect(dc, &r);
}

void CCheckListBox::DeleteItem(LPDELETEITEMSTRUCT dis) {
  // Rows that never got a record arrive with 0 here, and deleting a null pointer does nothing.
  delete reinterpret_cast<Item*>(dis->itemData);
  dis->itemData = 0;
}

// Toggles a row on a click in its check column or on the space bar. Clicks on the text, clicks
// below the last row, disabled rows and all other messages go straight to CListBox.
LRESULT CCheckListBox::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_LBUTTONDOWN || (msg == WM_KEYDOWN && wParam == VK_SPACE)) {
    int index = -1;
    if (msg == WM_LBUTTONDOWN) {
      BOOL outside = TRUE;
      UINT i = ItemFromPoint(CPoint(lParam), outside);
      // The list box names the nearest item even for a point past the last row, so the outside
      // flag must be tested too. The x coordinate is signed, hence the cast to short.
      if (!outside && static_cast<short>(LOWORD(lParam)) < CheckBoxWidth()) index = static_cast<int>(i);
    } else {
      index = GetCaretIndex();
    }
    if (index >= 0 && index < GetCount() && IsEnabled(index)) {
      // The list box handles the input first, so selection and caret have already moved when the
      // check changes and the parent is notified; its result is kept as the return value.
      LRESULT r = CListBox::WindowProc(msg, wParam, lParam);
      int next = GetCheck(index);
      // Three-state styles cycle 0, 1, 2 and back to 0; otherwise any non-zero value goes to 0 and
      // 0 goes to 1.
      if (m_nStyle == BS_AUTO3STATE || m_nStyle == BS_3STATE)
        next = (next + 1) % 3;
      else
        next = next ? 0 : 1;
      SetCheck(index, next);
      // Tell the owner, as a list box tells a selection change.
      ::SendMessageW(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), CLBN_CHKCHANGE),
                     reinterpret_cast<LPARAM>(m_hWnd));
      return r;
    }
  }
  return CListBox::WindowProc(msg, wParam, lParam);
}

// ---- list view ----

int CListCtrl::InsertColumn(int col, LPCWSTR heading, int format, int width, int sub_item) {
  LVCOLUMNW c = {};
  // A negative width or sub-item leaves its mask bit out, so the control ignores the value stored
  // for it below and uses its default.
  c.mask = LVCF_FMT | LVCF_TEXT | (width >= 0 ? LVCF_WIDTH : 0) | (sub_item >= 0 ? LVCF_SUBITEM : 0);
  c.fmt = format;
  c.pszText = const_cast<LPWSTR>(heading);
  c.cx = width;
  c.iSubItem = sub_item;
  return InsertColumn(col, &c);
}

int CListCtrl::InsertItem(UINT mask, int item, LPCWSTR text, UINT state, UINT state_mask, int image, LPARAM param) {
  LVITEMW it = {};
  // The caller's mask decides which of the following fields the control reads; values passed
  // without their bit have no effect.
  it.mask = mask;
  it.iItem = item;
  it.pszText = const_cast<LPWSTR>(text);
  it.state = state;
  it.stateMask = state_mask;
  it.iImage = image;
  it.lParam = param;
  return InsertItem(&it);
}

BOOL CListCtrl::SetItemText(int item, int sub_item, LPCWSTR text) {
  LVITEMW it = {};
  it.iSubItem = sub_item;
  it.pszText = const_cast<LPWSTR>(text);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, item, reinterpret_cast<LPARAM>(&it)));
}

CString CListCtrl::GetItemText(int item, int sub_item) const {
  // A result that fills the buffer may have been cut, so it is read again. A text of 255
  // characters fills the first buffer of 256 and is fetched again with 1024; the last try uses
  // 1048576.
  CString out;
  // The control does not tell the length: grow until the text fits.
  for (int size = 256; size <= (1 << 20); size *= 4) {
    LVITEMW it = {};
    it.iSubItem = sub_item;
    it.cchTextMax = size;
    it.pszText = out.GetBuffer(size);
    int n = static_cast<int>(SendMessage(LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&it)));
    out.ReleaseBuffer(n);
    if (n < size - 1) break;
  }
  return out;
}

// The structure starts zeroed, so 0 comes back both for a stored 0 and when the control fills
// nothing in.
DWORD_PTR CListCtrl::GetItemData(int item) const {
  LVITEMW it = {};
  it.mask = LVIF_PARAM;
  it.iItem = item;
  GetItem(&it);
  return static_cast<DWORD_PTR>(it.lParam);
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
  LVITEMW it = {};
  it.mask = LVIF_PARAM;
  it.iItem = item;
  it.lParam = static_cast<LPARAM>(data);
  return SetItem(&it);
}

// Only bits set in mask change: state 0 with mask LVIS_SELECTED deselects the item and leaves its
// focus alone.
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  LVITEMW it = {};
  it.state = state;
  it.stateMask = mask;
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&it)));
}

// Positions are item index + 1, so that null ends the walk.
POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  int i = GetNextItem(-1, LVNI_SELECTED);
  return i < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<INT_PTR>(i + 1));
}

// Returns the item that pos stands for and moves pos to the next selected one. With items 0 and 4
// selected, pos starts at 1; the first call returns 0 and sets 5, the second returns 4 and sets
// null. pos must not be null on entry.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
  int i = static_cast<int>(reinterpret_cast<INT_PTR>(pos)) - 1;
  int next = GetNextItem(i, LVNI_SELECTED);
  pos = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<INT_PTR>(next + 1));
  return i;
}

int CListCtrl::HitTest(CPoint pt, UINT* flags) const {
  LVHITTESTINFO info = {};
  info.pt = pt;
  int i = HitTest(&info);
  if (flags) *flags = info.flags;
  return i;
}

// ---- tree view ----

HTREEITEM CTreeCtrl::InsertItem(LPCWSTR text, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCTW tis = {};
  tis.hParent = parent;
  tis.hInsertAfter = after;
  tis.item.mask = TVIF_TEXT;
  tis.item.pszText = const_cast<LPWSTR>(text);
  return InsertItem(&tis);
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  CString out;
  TVITEMW it = {};
  it.mask = TVIF_TEXT;
  it.hItem = item;
  // The buffer size includes the terminator, so at most 1023 characters of a label are returned.
  it.cchTextMax = 1024;
  it.pszText = out.GetBuffer(1024);
  GetItem(&it);
  out.ReleaseBuffer();
  return out;
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCWSTR text) {
  TVITEMW it = {};
  it.mask = TVIF_TEXT;
  it.hItem = item;
  it.pszText = const_cast<LPWSTR>(text);
  return SetItem(&it);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  TVITEMW it = {};
  it.mask = TVIF_PARAM;
  it.hItem = item;
  GetItem(&it);
  return static_cast<DWORD_PTR>(it.lParam);
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  TVITEMW it = {};
  it.mask = TVIF_PARAM;
  it.hItem = item;
  it.lParam = static_cast<LPARAM>(data);
  return SetItem(&it);
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
  TVITEMW it = {};
  it.mask = TVIF_CHILDREN;
  it.hItem = item;
  GetItem(&it);
  // cChildren is a flag for the expand button, not a count of children.
  return it.cChildren != 0;
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* flags) const {
  TVHITTESTINFO info = {};
  info.pt = pt;
  auto h = reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  if (flags) *flags = info.flags;
  return h;
}

// ---- tabs, tooltips, image lists ----

LONG CTabCtrl::InsertItem(int i, LPCWSTR text) {
  TCITEMW it = {};
  it.mask = TCIF_TEXT;
  it.pszText = const_cast<LPWSTR>(text);
  return static_cast<LONG>(SendMessage(TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&it)));
}

// The parent becomes the owner of this popup. TTS_NOPREFIX keeps the control from treating
// ampersands in tip texts as prefix characters.
BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  return CWnd::CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | style, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, AfxSafeHwnd(parent), nullptr);
}

// Registers one of two kinds of tool. With a rectangle or an ID, the tool is an area of wnd, by
// default its client area at this moment; with neither, it is the whole window, identified by its
// handle and reported to its parent.
BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCWSTR text, LPCRECT rect, UINT_PTR id) {
  TTTOOLINFOW ti = {};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_SUBCLASS | (rect || id ? 0 : TTF_IDISHWND);
  ti.hwnd = rect || id ? AfxSafeHwnd(wnd) : ::GetParent(AfxSafeHwnd(wnd));
  ti.uId = rect || id ? id : reinterpret_cast<UINT_PTR>(AfxSafeHwnd(wnd));
  if (rect)
    ti.rect = *rect;
  else if (wnd && (rect || id))
    ::GetClientRect(wnd->m_hWnd, &ti.rect);
  // Without a text, the control asks for it by notification each time it needs the tip.
  ti.lpszText = const_cast<LPWSTR>(text ? text : LPSTR_TEXTCALLBACKW);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
}

// A tool is found by its window and ID pair, so both must be built just as AddTool built them: id
// 0 stands for a whole-window tool.
void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id) {
  TTTOOLINFOW ti = {};
  ti.cbSize = sizeof ti;
  ti.hwnd = id ? AfxSafeHwnd(wnd) : ::GetParent(AfxSafeHwnd(wnd));
  ti.uId = id ? id : reinterpret_cast<UINT_PTR>(AfxSafeHwnd(wnd));
  SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCWSTR text, CWnd* wnd, UINT_PTR id) {
  TTTOOLINFOW ti = {};
  ti.cbSize = sizeof ti;
  ti.hwnd = id ? AfxSafeHwnd(wnd) : ::GetParent(AfxSafeHwnd(wnd));
  ti.uId = id ? id : reinterpret_cast<UINT_PTR>(AfxSafeHwnd(wnd));
  ti.lpszText = const_cast<LPWSTR>(text);
  SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  BOOL ok = ImageList_Destroy(m_hImageList);
  // Dropping the handle makes a second call return FALSE instead of destroying the list twice.
  m_hImageList = nullptr;
  return ok;
}
