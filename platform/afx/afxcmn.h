// Control wrappers: each holds the control's window and sends it its own messages. Owner-drawn
// controls get WM_DRAWITEM and WM_MEASUREITEM back from their parent as DrawItem and MeasureItem.
#pragma once

#include "platform/afx/afxdialog.h"

// Wraps the standard Windows controls and common controls as C++ classes, so callers use typed
// methods instead of raw messages. For the control classes, the inline methods mostly pack their
// arguments into a message, send it synchronously and cast the reply, so the state lives in the
// control and Create must have made the window first. Replies are passed on unchecked, so failures
// reach the caller as the control's own codes, such as -1 from a list box. Owner-drawn classes add
// virtual hooks that do nothing until a derived class overrides them. The check list box overrides
// them and keeps a record of its own per item. The image list is no window at all: it holds a
// handle and releases it when destroyed.
#define CLBN_CHKCHANGE 40   // a check list box item's check changed (WM_COMMAND notification)

// Generates the Create shared by controls that need no initial text: the window text is null and
// no extended style is set. WS_CHILD is always added, so callers pass just the remaining styles,
// and WS_VISIBLE must be among them if the control is to show at once. The expansion is a full
// member function, so its uses take no semicolon.
#define AFX_CTL_CREATE(cls)                                                     \
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {           \
    return CWnd::CreateEx(0, cls, nullptr, style | WS_CHILD, rect, parent, id); \
  }

class CStatic : public CWnd {
 public:
  // The default id 0xFFFF is the conventional one for labels that nobody looks up. Give a distinct
  // id to a static control that must be found later or that sends notifications.
  BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF) {
    return CWnd::CreateEx(0, L"STATIC", text, style | WS_CHILD, rect, parent, id);
  }
  // Returns the handle shown before, or null. The control does not delete that earlier bitmap, so
  // dropping the result can leak it. The control needs the SS_BITMAP style to show the new one.
  HBITMAP SetBitmap(HBITMAP b) {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(b)));
  }
  HICON SetIcon(HICON i) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(i))); }
  HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }
};

class CButton : public CWnd {
 public:
  BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(0, L"BUTTON", text, style | WS_CHILD, rect, parent, id);
  }
  // Yields 0 for unchecked, 1 for checked and 2 for the indeterminate state of a three-state
  // button, so do not treat the result as a plain yes or no.
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, check); }
  // The reply is a set of bits: the check state sits in the low two, with the pushed and focus
  // flags above them. Mask it before comparing.
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
  // Changes only the pressed look. The check state stays as it was and the parent gets no click
  // notification.
  void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, highlight); }
  // The low word of a window style belongs to the window class and the high word to the WS_ flags,
  // so the mask leaves just the button part. For example, 0x50010003 (child, visible, tab stop,
  // auto check box) gives 3, which is BS_AUTOCHECKBOX. Compare the kind of button with BS_TYPEMASK
  // applied, since other BS_ flags share this word.
  UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
  HICON SetIcon(HICON i) {
    return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(i)));
  }
  HBITMAP SetBitmap(HBITMAP b) {
    return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(b)));
  }
  // Simulates a real click, and because the message is sent rather than posted, the parent's click
  // handler has run by the time this returns.
  void Click() { SendMessage(BM_CLICK); }
  // Does nothing by default, so a button created with BS_OWNERDRAW stays blank unless a derived
  // class overrides this.
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CEdit : public CWnd {
 public:
  AFX_CTL_CREATE(L"EDIT")
  void SetLimitText(UINT n) { SendMessage(EM_LIMITTEXT, n); }
  // Zero does not forbid input: it asks the control for its largest limit. The limit holds back
  // typing and pasting, not text set by the program, and text already present is not cut.
  void LimitText(int n = 0) { SendMessage(EM_LIMITTEXT, n); }
  UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
  // Passing 0 and -1 selects all the text, and a start of -1 removes the selection. EM_SETSEL does
  // not scroll by itself, hence the second message, which brings the caret into view. Pass
  // no_scroll as TRUE to keep the view still.
  void SetSel(int start, int end, BOOL no_scroll = FALSE) {
    SendMessage(EM_SETSEL, start, end);
    if (!no_scroll) SendMessage(EM_SCROLLCARET);
  }
  void GetSel(int& start, int& end) const {
    // The positions are fetched through pointers because the message's return value packs both
    // into 16 bits each, which could not express a position beyond 65535. The end is the position
    // just after the last selected character, so start equals end when nothing is selected.
    DWORD s = 0, e = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = static_cast<int>(s), end = static_cast<int>(e);
  }
  // With no selection the text is inserted at the caret. With can_undo left FALSE the user cannot
  // undo the replacement.
  void ReplaceSel(LPCWSTR text, BOOL can_undo = FALSE) {
    SendMessage(EM_REPLACESEL, can_undo, reinterpret_cast<LPARAM>(text));
  }
  BOOL SetReadOnly(BOOL ro = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, ro)); }
  int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
  BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
  void SetModify(BOOL m = TRUE) { SendMessage(EM_SETMODIFY, m); }
  void Clear() { SendMessage(WM_CLEAR); }
  void Copy() { SendMessage(WM_COPY); }
  void Cut() { SendMessage(WM_CUT); }
  void Paste() { SendMessage(WM_PASTE); }
  BOOL Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
};

class CScrollBar : public CWnd {
 public:
  AFX_CTL_CREATE(L"SCROLLBAR")
  int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
  int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
  void SetScrollRange(int min, int max, BOOL redraw = TRUE) { ::SetScrollRange(m_hWnd, SB_CTL, min, max, redraw); }
  // The structure goes to Windows as given, so the caller must fill in cbSize and set fMask to the
  // fields that are to change. The result is the scroll position after the call, not a success
  // flag.
  BOOL SetScrollInfo(LPSCROLLINFO si, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, SB_CTL, si, redraw); }
  BOOL GetScrollInfo(LPSCROLLINFO si, UINT mask = SIF_ALL) const { return CWnd::GetScrollInfo(SB_CTL, si, mask); }
};

class CListBox : public CWnd {
 public:
  AFX_CTL_CREATE(L"LISTBOX")
  int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
  // Returns the index where the item landed, which in a sorted list box need not be the last, so
  // use this value for a following SetItemData. A negative result means failure: -1 for an error,
  // -2 for no space.
  int AddString(LPCWSTR s) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
  // Inserts at exactly i even in a sorted list box, so mixing it with AddString can break the sort
  // order. An index of -1 appends.
  int InsertString(int i, LPCWSTR s) {
    return static_cast<int>(SendMessage(LB_INSERTSTRING, i, reinterpret_cast<LPARAM>(s)));
  }
  // Returns the number of items left, or -1 for a bad index. Later items move down by one, so
  // delete from the highest index when removing several.
  int DeleteString(UINT i) { return static_cast<int>(SendMessage(LB_DELETESTRING, i)); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
  // For single-selection lists. An index of -1 clears the selection, and the reply is then -1 too
  // although nothing failed. The parent gets no selection-change notification for a change made
  // this way.
  int SetCurSel(int i) { return static_cast<int>(SendMessage(LB_SETCURSEL, i)); }
  int GetSel(int i) const { return static_cast<int>(SendMessage(LB_GETSEL, i)); }
  // For multiple-selection lists. This message takes the flag first and the index second, the
  // reverse of the method's own order. An index of -1 applies the flag to all items.
  int SetSel(int i, BOOL select = TRUE) { return static_cast<int>(SendMessage(LB_SETSEL, select, i)); }
  int GetSelCount() const { return static_cast<int>(SendMessage(LB_GETSELCOUNT)); }
  // The buffer must have room for n ints. The result is the number of indices written, so size it
  // from GetSelCount first.
  int GetSelItems(int n, LPINT out) const {
    return static_cast<int>(SendMessage(LB_GETSELITEMS, n, reinterpret_cast<LPARAM>(out)));
  }
  // Virtual because CCheckListBox needs the item's slot for its own record and answers from there.
  // The reply for a bad index is -1, which looks the same as stored data of -1.
  virtual DWORD_PTR GetItemData(int i) const { return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, i)); }
  virtual int SetItemData(int i, DWORD_PTR d) {
    return static_cast<int>(SendMessage(LB_SETITEMDATA, i, static_cast<LPARAM>(d)));
  }
  // Goes through the virtual GetItemData, so it gives the caller's pointer in a check list box as
  // well. Only the pointer value is stored: what it points to must outlive the item or be released
  // by the caller.
  void* GetItemDataPtr(int i) const { return reinterpret_cast<void*>(GetItemData(i)); }
  int SetItemDataPtr(int i, void* p) { return SetItemData(i, reinterpret_cast<DWORD_PTR>(p)); }
  int GetText(int i, CString& out) const;
  int GetTextLen(int i) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, i)); }
  // Matches by prefix, ignoring case. The search begins after start and wraps round to the top, so
  // -1 covers the whole list from the first item, and -1 as a result means no match.
  int FindString(int start, LPCWSTR s) const {
    return static_cast<int>(SendMessage(LB_FINDSTRING, start, reinterpret_cast<LPARAM>(s)));
  }
  int FindStringExact(int start, LPCWSTR s) const {
    return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, start, reinterpret_cast<LPARAM>(s)));
  }
  int SelectString(int start, LPCWSTR s) {
    return static_cast<int>(SendMessage(LB_SELECTSTRING, start, reinterpret_cast<LPARAM>(s)));
  }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
  int SetTopIndex(int i) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, i)); }
  int GetItemHeight(int i) const { return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, i)); }
  int SetItemHeight(int i, UINT h) { return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, i, h)); }
  int GetItemRect(int i, LPRECT r) const {
    return static_cast<int>(SendMessage(LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(r)));
  }
  UINT ItemFromPoint(CPoint pt, BOOL& outside) const {
    // The reply packs two values: the low word is the index of the nearest item and the high word
    // is 1 when the point lies outside the client area. A reply of 0x00010007 sets outside to 1
    // and returns 7, so check outside before treating the index as a hit.
    DWORD r = static_cast<DWORD>(SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y)));
    outside = HIWORD(r);
    return LOWORD(r);
  }
  int GetCaretIndex() const { return static_cast<int>(SendMessage(LB_GETCARETINDEX)); }
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
  // Used to order items in a sorted owner-drawn list without strings. Zero means equal, so such a
  // list has no meaningful order until a derived class overrides this.
  virtual int CompareItem(LPCOMPAREITEMSTRUCT) { return 0; }
  virtual void DeleteItem(LPDELETEITEMSTRUCT) {}
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// A list box with a check box before each item. It must be owner-drawn (fixed) with strings; the
// check state and the enabled flag travel with each item, beside the caller's item data.
class CCheckListBox : public CListBox {
 public:
  ~CCheckListBox() override;
  // Hides the base Create instead of overriding it, since neither is virtual. Call it on the
  // CCheckListBox type: through a CListBox pointer the plain version would run.
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Only stores the value. It sends no message and repaints nothing, so items already on screen
  // need an Invalidate to show a change.
  void SetCheckStyle(UINT style) { m_nStyle = style; }
  UINT GetCheckStyle() const { return m_nStyle; }
  void SetCheck(int i, int check);
  int GetCheck(int i) const;
  void Enable(int i, BOOL enabled = TRUE);
  BOOL IsEnabled(int i) const;
  // These two overrides keep the caller's data apart from the check state, so callers must use
  // them, not raw LB_GETITEMDATA and LB_SETITEMDATA messages. The inherited pointer versions
  // arrive here through the virtual call.
  DWORD_PTR GetItemData(int i) const override;
  int SetItemData(int i, DWORD_PTR d) override;
  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
  void DeleteItem(LPDELETEITEMSTRUCT dis) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  // The state kept for one item. The defaults describe an untouched item: no data, unchecked and
  // enabled.
  struct Item {
    DWORD_PTR data = 0;
    int check = 0;
    BOOL enabled = TRUE;
  };
  Item* ItemAt(int i) const;
  Item* EnsureItem(int i);
  int CheckBoxWidth() const;
  UINT m_nStyle = BS_AUTOCHECKBOX;
};

class CComboBox : public CWnd {
 public:
  AFX_CTL_CREATE(L"COMBOBOX")
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  int AddString(LPCWSTR s) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
  int InsertString(int i, LPCWSTR s) {
    return static_cast<int>(SendMessage(CB_INSERTSTRING, i, reinterpret_cast<LPARAM>(s)));
  }
  int DeleteString(UINT i) { return static_cast<int>(SendMessage(CB_DELETESTRING, i)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  // An index of -1 clears the selection and the edit field, and returns -1 without that being an
  // error. The parent gets no CBN_SELCHANGE, so code that relies on that handler must call it
  // itself.
  int SetCurSel(int i) { return static_cast<int>(SendMessage(CB_SETCURSEL, i)); }
  DWORD_PTR GetItemData(int i) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, i)); }
  int SetItemData(int i, DWORD_PTR d) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, i, static_cast<LPARAM>(d)));
  }
  void* GetItemDataPtr(int i) const { return reinterpret_cast<void*>(GetItemData(i)); }
  int SetItemDataPtr(int i, void* p) { return SetItemData(i, reinterpret_cast<DWORD_PTR>(p)); }
  void GetLBText(int i, CString& out) const;
  int GetLBTextLen(int i) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, i)); }
  int FindString(int start, LPCWSTR s) const {
    return static_cast<int>(SendMessage(CB_FINDSTRING, start, reinterpret_cast<LPARAM>(s)));
  }
  int FindStringExact(int start, LPCWSTR s) const {
    return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, start, reinterpret_cast<LPARAM>(s)));
  }
  int SelectString(int start, LPCWSTR s) {
    return static_cast<int>(SendMessage(CB_SELECTSTRING, start, reinterpret_cast<LPARAM>(s)));
  }
  void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show); }
  BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
  // Sets a minimum: the dropped list is never narrower than the combo box itself, whatever smaller
  // width is given.
  int SetDroppedWidth(UINT w) { return static_cast<int>(SendMessage(CB_SETDROPPEDWIDTH, w)); }
  BOOL LimitText(int n) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, n)); }
  int GetItemHeight(int i) const { return static_cast<int>(SendMessage(CB_GETITEMHEIGHT, i)); }
  // An index of -1 addresses the edit or selection field instead of the list. Unless the items
  // have variable heights, use index 0 to set the height of them all.
  int SetItemHeight(int i, UINT h) { return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, i, h)); }
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
  virtual int CompareItem(LPCOMPAREITEMSTRUCT) { return 0; }
  virtual void DeleteItem(LPDELETEITEMSTRUCT) {}
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CSliderCtrl : public CWnd {
 public:
  AFX_CTL_CREATE(TRACKBAR_CLASSW)
  int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
  void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
  // Sets the two ends with separate messages because TBM_SETRANGE squeezes both into 16-bit
  // halves, and a range such as 0 to 100000 would not fit. The first message never redraws, so at
  // most one repaint follows, after both ends are in place.
  void SetRange(int min, int max, BOOL redraw = FALSE) {
    SendMessage(TBM_SETRANGEMIN, FALSE, min);
    SendMessage(TBM_SETRANGEMAX, redraw, max);
  }
  void GetRange(int& min, int& max) const {
    min = GetRangeMin();
    max = GetRangeMax();
  }
  int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
  int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
  void SetRangeMin(int min, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMIN, redraw, min); }
  void SetRangeMax(int max, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMAX, redraw, max); }
  int SetPageSize(int n) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, n)); }
  int SetLineSize(int n) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, n)); }
  void SetTicFreq(int n) { SendMessage(TBM_SETTICFREQ, n); }
  BOOL SetTic(int pos) { return static_cast<BOOL>(SendMessage(TBM_SETTIC, 0, pos)); }
  void ClearTics(BOOL redraw = FALSE) { SendMessage(TBM_CLEARTICS, redraw); }
};

class CSpinButtonCtrl : public CWnd {
 public:
  AFX_CTL_CREATE(UPDOWN_CLASSW)
  // 32-bit range and position.
  void SetRange32(int low, int high) { SendMessage(UDM_SETRANGE32, low, high); }
  void GetRange32(int& low, int& high) const {
    SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  }
  void SetRange(short low, short high) { SetRange32(low, high); }
  int SetPos32(int pos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, pos)); }
  // The position is read from the buddy's text, so it can fail when that text is not a valid
  // number. Pass a BOOL to tell: it becomes nonzero on failure and zero on success.
  int GetPos32(BOOL* error = nullptr) const {
    return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error)));
  }
  int SetPos(int pos) { return SetPos32(pos); }
  int GetPos() const { return GetPos32(); }
  // Returns the previous buddy, not the one just set.
  CWnd* SetBuddy(CWnd* buddy) {
    return CWnd::FromHandle(
        reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(AfxSafeHwnd(buddy)))));
  }
  CWnd* GetBuddy() const { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
  int SetBase(int base) { return static_cast<int>(SendMessage(UDM_SETBASE, base)); }
  BOOL SetAccel(int n, UDACCEL* accel) {
    return static_cast<BOOL>(SendMessage(UDM_SETACCEL, n, reinterpret_cast<LPARAM>(accel)));
  }
};

class CProgressCtrl : public CWnd {
 public:
  AFX_CTL_CREATE(PROGRESS_CLASSW)
  void SetRange32(int low, int high) { SendMessage(PBM_SETRANGE32, low, high); }
  void SetRange(short low, short high) { SetRange32(low, high); }
  int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, pos)); }
  int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
  // Moves by d from the current position and stops at the ends of the range, while StepIt starts
  // again from the minimum once it passes the maximum. Both return the position before the move.
  int OffsetPos(int d) { return static_cast<int>(SendMessage(PBM_DELTAPOS, d)); }
  int SetStep(int s) { return static_cast<int>(SendMessage(PBM_SETSTEP, s)); }
  int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
  // The bar needs the PBS_MARQUEE style. The interval is in milliseconds between updates, and zero
  // picks the default speed.
  BOOL SetMarquee(BOOL on, int interval) { return static_cast<BOOL>(SendMessage(PBM_SETMARQUEE, on, interval)); }
};

class CHeaderCtrl : public CWnd {
 public:
  AFX_CTL_CREATE(WC_HEADERW)
  int GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT)); }
  // The mask in the structure selects which fields are filled, so the caller sets it first. To
  // read text, it must also supply a buffer and its size.
  BOOL GetItem(int i, HDITEMW* item) const {
    return static_cast<BOOL>(SendMessage(HDM_GETITEMW, i, reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItem(int i, HDITEMW* item) {
    return static_cast<BOOL>(SendMessage(HDM_SETITEMW, i, reinterpret_cast<LPARAM>(item)));
  }
  int InsertItem(int i, HDITEMW* item) {
    return static_cast<int>(SendMessage(HDM_INSERTITEMW, i, reinterpret_cast<LPARAM>(item)));
  }
  BOOL DeleteItem(int i) { return static_cast<BOOL>(SendMessage(HDM_DELETEITEM, i)); }
  BOOL GetItemRect(int i, LPRECT r) const {
    return static_cast<BOOL>(SendMessage(HDM_GETITEMRECT, i, reinterpret_cast<LPARAM>(r)));
  }
  // The array lists item indices from left to right: with three columns and the last dragged to
  // the front, it holds 2, 0, 1. It needs room for n entries, with n equal to GetItemCount. Note
  // that the arguments come in the opposite order to SetOrderArray.
  BOOL GetOrderArray(LPINT order, int n) const {
    return static_cast<BOOL>(SendMessage(HDM_GETORDERARRAY, n, reinterpret_cast<LPARAM>(order)));
  }
  BOOL SetOrderArray(int n, LPINT order) {
    return static_cast<BOOL>(SendMessage(HDM_SETORDERARRAY, n, reinterpret_cast<LPARAM>(order)));
  }
  int HitTest(LPHDHITTESTINFO info) {
    return static_cast<int>(SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
  }
};

class CListCtrl : public CWnd {
 public:
  AFX_CTL_CREATE(WC_LISTVIEWW)
  int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
  // In an LVS_OWNERDATA list this sets the number of virtual items. In an ordinary list it merely
  // reserves memory ahead of many insertions and adds no items.
  BOOL SetItemCount(int n) { return static_cast<BOOL>(SendMessage(LVM_SETITEMCOUNT, n)); }
  BOOL SetItemCountEx(int n, DWORD flags = LVSICF_NOINVALIDATEALL) {
    return static_cast<BOOL>(SendMessage(LVM_SETITEMCOUNT, n, flags));
  }
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
  // The zero mask makes the new value replace all the extended styles. To add one, combine it with
  // the current set, as in GetExtendedStyle() | LVS_EX_FULLROWSELECT; passing that flag alone
  // would clear the others. Returns the previous styles.
  DWORD SetExtendedStyle(DWORD style) {
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style));
  }
  int InsertColumn(int col, LPCWSTR heading, int format = LVCFMT_LEFT, int width = -1, int sub_item = -1);
  int InsertColumn(int col, const LVCOLUMNW* column) {
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, col, reinterpret_cast<LPARAM>(column)));
  }
  BOOL DeleteColumn(int col) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, col)); }
  int GetColumnWidth(int col) const { return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, col)); }
  BOOL SetColumnWidth(int col, int cx) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, col, MAKELPARAM(cx, 0)));
  }
  BOOL GetColumn(int col, LVCOLUMNW* column) const {
    return static_cast<BOOL>(SendMessage(LVM_GETCOLUMNW, col, reinterpret_cast<LPARAM>(column)));
  }
  BOOL SetColumn(int col, const LVCOLUMNW* column) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNW, col, reinterpret_cast<LPARAM>(column)));
  }
  CHeaderCtrl* GetHeaderCtrl() const {
    return static_cast<CHeaderCtrl*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER))));
  }
  int InsertItem(int item, LPCWSTR text) { return InsertItem(LVIF_TEXT, item, text, 0, 0, 0, 0); }
  int InsertItem(UINT mask, int item, LPCWSTR text, UINT state, UINT state_mask, int image, LPARAM param);
  // Inserts a whole item, so iSubItem must be zero, and further columns are filled afterwards. In
  // a sorted list the returned index can differ from iItem, so use the result when filling them.
  int InsertItem(const LVITEMW* item) {
    return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(item)));
  }
  BOOL DeleteItem(int item) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, item)); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
  BOOL GetItem(LVITEMW* item) const {
    return static_cast<BOOL>(SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItem(const LVITEMW* item) {
    return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItemText(int item, int sub_item, LPCWSTR text);
  CString GetItemText(int item, int sub_item) const;
  DWORD_PTR GetItemData(int item) const;
  BOOL SetItemData(int item, DWORD_PTR data);
  UINT GetItemState(int item, UINT mask) const { return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, item, mask)); }
  BOOL SetItemState(int item, UINT state, UINT mask);
  UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
  // The search starts after the given item, so -1 begins at the top. To walk the selection, start
  // with -1, pass LVNI_SELECTED and feed each result back in until -1 comes out.
  int GetNextItem(int item, int flags) const {
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, item, MAKELPARAM(flags, 0)));
  }
  POSITION GetFirstSelectedItemPosition() const;
  int GetNextSelectedItem(POSITION& pos) const;
  BOOL EnsureVisible(int item, BOOL partial) {
    return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, item, partial));
  }
  BOOL RedrawItems(int first, int last) { return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, first, last)); }
  int SetHotItem(int item) { return static_cast<int>(SendMessage(LVM_SETHOTITEM, item)); }
  int GetHotItem() const { return static_cast<int>(SendMessage(LVM_GETHOTITEM)); }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
  int GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
  BOOL GetItemRect(int item, LPRECT r, UINT code) const {
    // The rectangle is input as well as output: the control reads the wanted part, such as
    // LVIR_BOUNDS or LVIR_LABEL, from left before writing the result over it. Without this,
    // whatever the caller had in left would choose the part.
    r->left = static_cast<LONG>(code);
    return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(r)));
  }
  BOOL GetSubItemRect(int item, int sub_item, int area, CRect& r) const {
    // The message reads its request out of the rectangle: top carries the column index and left
    // the wanted area. Both are overwritten by the answer.
    r.top = sub_item, r.left = area;
    return static_cast<BOOL>(SendMessage(LVM_GETSUBITEMRECT, item, reinterpret_cast<LPARAM>(static_cast<LPRECT>(r))));
  }
  int HitTest(LVHITTESTINFO* info) const {
    return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
  }
  int HitTest(CPoint pt, UINT* flags = nullptr) const;
  int SubItemHitTest(LVHITTESTINFO* info) {
    return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info)));
  }
  // The comparison function receives the lParam data of two items, not their indices, with data as
  // its third argument. Give the items data that identifies them before sorting. Indices held
  // elsewhere may be stale afterwards.
  BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data) {
    return static_cast<BOOL>(SendMessage(LVM_SORTITEMS, data, reinterpret_cast<LPARAM>(compare)));
  }
  // Returns the previous list for that slot. Unless the control has LVS_SHAREIMAGELISTS, it
  // destroys its image lists along with itself, so a list also owned by a CImageList needs that
  // style to avoid being destroyed twice.
  HIMAGELIST SetImageList(HIMAGELIST list, int which) {
    return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_SETIMAGELIST, which, reinterpret_cast<LPARAM>(list)));
  }
  COLORREF SetBkColor(COLORREF c) { return static_cast<COLORREF>(SendMessage(LVM_SETBKCOLOR, 0, c)); }
  COLORREF SetTextColor(COLORREF c) { return static_cast<COLORREF>(SendMessage(LVM_SETTEXTCOLOR, 0, c)); }
  COLORREF SetTextBkColor(COLORREF c) { return static_cast<COLORREF>(SendMessage(LVM_SETTEXTBKCOLOR, 0, c)); }
  CEdit* GetEditControl() const {
    return static_cast<CEdit*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(LVM_GETEDITCONTROL))));
  }
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CTreeCtrl : public CWnd {
 public:
  AFX_CTL_CREATE(WC_TREEVIEWW)
  HTREEITEM InsertItem(LPCWSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  HTREEITEM InsertItem(LPTVINSERTSTRUCTW tis) {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(tis)));
  }
  BOOL DeleteItem(HTREEITEM item) {
    return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)));
  }
  // Deleting the special root handle removes the whole tree, and item handles held elsewhere
  // become invalid.
  BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
  // The other navigation methods all come through here with a fixed code. A null result ends a
  // walk: visit the children of an item by calling GetChildItem once, then GetNextSiblingItem
  // until it gives null.
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  }
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
  HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
  HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  BOOL SelectItem(HTREEITEM item) {
    return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)));
  }
  BOOL Expand(HTREEITEM item, UINT code) {
    return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
  }
  // Expands collapsed parents and scrolls as needed. The result is nonzero only when it scrolled
  // without expanding anything, so zero does not mean failure.
  BOOL EnsureVisible(HTREEITEM item) {
    return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item)));
  }
  CString GetItemText(HTREEITEM item) const;
  BOOL SetItemText(HTREEITEM item, LPCWSTR text);
  DWORD_PTR GetItemData(HTREEITEM item) const;
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
  BOOL GetItem(TVITEMW* item) const {
    return static_cast<BOOL>(SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItem(TVITEMW* item) {
    return static_cast<BOOL>(SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item)));
  }
  BOOL ItemHasChildren(HTREEITEM item) const;
  UINT GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
  HTREEITEM HitTest(CPoint pt, UINT* flags = nullptr) const;
  // Unlike a list view, a tree view never destroys the image list given to it, so the owner must
  // keep it alive while it is in use and release it afterwards.
  HIMAGELIST SetImageList(HIMAGELIST list, int which) {
    return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_SETIMAGELIST, which, reinterpret_cast<LPARAM>(list)));
  }
};

class CTabCtrl : public CWnd {
 public:
  AFX_CTL_CREATE(WC_TABCONTROLW)
  int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
  LONG InsertItem(int i, LPCWSTR text);
  BOOL DeleteItem(int i) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, i)); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
  // Returns the previously selected index, or -1 if there was none. No TCN_SELCHANGE follows, so
  // the caller must switch the visible page itself.
  int SetCurSel(int i) { return static_cast<int>(SendMessage(TCM_SETCURSEL, i)); }
  BOOL GetItemRect(int i, LPRECT r) const {
    return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(r)));
  }
  // Converts the rectangle in place. With larger FALSE, a window rectangle shrinks to the area
  // left for page content; with TRUE, a content area grows to the window size needed to hold it.
  void AdjustRect(BOOL larger, LPRECT r) { SendMessage(TCM_ADJUSTRECT, larger, reinterpret_cast<LPARAM>(r)); }
  BOOL GetItem(int i, TCITEMW* item) const {
    return static_cast<BOOL>(SendMessage(TCM_GETITEMW, i, reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItem(int i, TCITEMW* item) {
    return static_cast<BOOL>(SendMessage(TCM_SETITEMW, i, reinterpret_cast<LPARAM>(item)));
  }
};

class CToolTipCtrl : public CWnd {
 public:
  BOOL Create(CWnd* parent, DWORD style = 0);
  BOOL AddTool(CWnd* wnd, LPCWSTR text, LPCRECT rect = nullptr, UINT_PTR id = 0);
  void DelTool(CWnd* wnd, UINT_PTR id = 0);
  void UpdateTipText(LPCWSTR text, CWnd* wnd, UINT_PTR id = 0);
  void RelayEvent(LPMSG msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
  void Activate(BOOL on) { SendMessage(TTM_ACTIVATE, on); }
  // Setting a width also turns on line wrapping, which line breaks in the tip text depend on. A
  // width of -1 removes the limit. Returns the previous width.
  int SetMaxTipWidth(int w) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, w)); }
  // The automatic mode derives three delays from one number. With 500, a tip appears after 500 ms,
  // stays for ten times that (5000 ms) and reappears for the next tool after a fifth of it (100
  // ms).
  void SetDelayTime(UINT ms) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, ms); }
  void Pop() { SendMessage(TTM_POP); }
};

class CImageList : public CObject {
 public:
  ~CImageList() override { DeleteImageList(); }
  // Owned by this object: a handle assigned here directly is released by the destructor too, so do
  // not store one that somebody else will destroy.
  HIMAGELIST m_hImageList = nullptr;
  operator HIMAGELIST() const { return m_hImageList; }
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow) {
    // Drops the current list first, so Create can be called again on the same object without
    // leaking. If creating the new list fails, the old one is gone all the same.
    DeleteImageList();
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList != nullptr;
  }
  BOOL DeleteImageList();
  // The bitmap must not be null, but the mask may be. Images are cut from the bitmap by the list's
  // width, so a 64-pixel strip in a 16-pixel list adds four, and the result is the index of the
  // first, or -1 on failure. The pixels are copied, so the caller keeps its bitmap.
  int Add(CBitmap* bitmap, CBitmap* mask) {
    return ImageList_Add(m_hImageList, *bitmap, mask ? static_cast<HBITMAP>(*mask) : nullptr);
  }
  // Builds the mask from a colour: pixels that match it become transparent, so choose one that the
  // picture itself does not use.
  int Add(CBitmap* bitmap, COLORREF mask) { return ImageList_AddMasked(m_hImageList, *bitmap, mask); }
  int Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  BOOL Draw(CDC* dc, int image, POINT pt, UINT style) {
    return ImageList_Draw(m_hImageList, image, dc->m_hDC, pt.x, pt.y, style);
  }
  // Creates a new icon on each call. The caller owns it and must free it with DestroyIcon.
  HICON ExtractIcon(int image) { return ImageList_GetIcon(m_hImageList, image, ILD_NORMAL); }
};
