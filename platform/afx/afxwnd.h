// Windows: the window procedure of the framework and CWnd.
#pragma once

#include "platform/afx/afxgdi.h"

// ---- windows ----

// Dispatches messages for every window of ours; attaches the CWnd being created.
LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// CreateWindowExW sends messages such as WM_NCCREATE before it returns the handle, so the object
// has to be made known ahead of the call for AfxWndProc to attach it in time.
void AfxHookWindowCreate(CWnd* wnd);
BOOL AfxUnhookWindowCreate();
// Registers (once) a window class of this framework for the given styles and returns its name.
LPCWSTR AfxRegisterWndClass(UINT class_style, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                            HICON icon = nullptr);

// Couples a C++ object to one window handle. Commands and state pass outwards through thin
// wrappers around the Win32 call of the same name, while messages come in through AfxWndProc and
// end in the On... handlers. Inside the class the leading :: on those calls matters: an
// unqualified GetFocus() would find the member and call itself.
class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)
 public:
  CWnd() = default;
  ~CWnd() override;
  // A copy would leave two objects claiming the same handle, while the handle map ties a window to
  // its attached object.
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // Null while no window is attached. The inline wrappers pass it on unchecked, and Win32 gives
  // null a meaning of its own in some calls: GetDC returns the screen's DC, InvalidateRect
  // repaints all windows, and SetTimer starts a timer bound to no window.
  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }
  // Needs a real object, since calling a member through a null pointer is undefined. The wrappers
  // here use AfxSafeHwnd for pointers they are given.
  HWND GetSafeHwnd() const { return m_hWnd; }
  // Compares handles, not objects: a temporary wrapper equals the attached CWnd of the same
  // window, and two objects without a window are equal as well.
  bool operator==(const CWnd& o) const { return m_hWnd == o.m_hWnd; }

  // the handle map: permanent objects are the attached CWnds; others get a temporary wrapper that
  // lives until the application's next idle time
  static CWnd* FromHandle(HWND h);
  // Null for a window that has no attached CWnd, so callers must test the result, as
  // CWinApp::OnIdle does before it sends the update message.
  static CWnd* FromHandlePermanent(HWND h);
  BOOL Attach(HWND h);
  HWND Detach();
  // Takes over a window that other code created. CFileDialog::HookProc uses it during
  // WM_INITDIALOG to receive the notifications of the system's file dialog.
  BOOL SubclassWindow(HWND h);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  virtual BOOL Create(LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                      CCreateContext* context = nullptr);
  virtual BOOL CreateEx(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int w,
                        int h, HWND parent, HMENU menu_or_id, LPVOID param = nullptr);
  // Converts edges to a size: a rect of 10, 20, 110, 70 becomes position 10, 20 with width 100 and
  // height 50. A derived class that overrides one CreateEx hides both base versions unless it adds
  // a using declaration.
  BOOL CreateEx(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect, CWnd* parent,
                UINT id, LPVOID param = nullptr) {
    // For a child window Win32 reads the menu argument as the control id, which is why the id is
    // widened to pointer size and passed as an HMENU.
    return CreateEx(ex_style, class_name, window_name, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, AfxSafeHwnd(parent), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                    param);
  }
  virtual BOOL DestroyWindow();
  virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
  // A nonzero result from the walk makes CWinApp::PumpMessage skip both translation and dispatch,
  // so the window procedure does not see that message.
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual void PostNcDestroy() {}
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // TRUE means handled, with the answer left in *result. CFileDialog::OnNotify follows this and
  // hands notifications it does not know to its base class.
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual BOOL ContinueModal() { return m_bContinueModal; }
  virtual void EndModalLoop(int result);
  // Runs a modal loop for this window: PreTranslateMessage on the way, WM_KICKIDLE when idle.
  int RunModalLoop(DWORD flags = 0);
  virtual void DoDataExchange(CDataExchange*) {}
  BOOL UpdateData(BOOL save_and_validate = TRUE);
  // Takes no arguments, so the message it passes on is not affected by what a handler does with
  // its own parameters.
  LRESULT Default();
  // Offers a notification back to the control that sent it (its OnChildNotify).
  static BOOL ReflectChildNotify(HWND child, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

  // Walks from the message's window up to this one, giving each CWnd a PreTranslateMessage.
  static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);

  // state and geometry
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
  // Goes through the static overload, which takes a bare handle and so also serves windows that
  // have no CWnd.
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT swp_flags = 0) { return ModifyStyle(m_hWnd, remove, add, swp_flags); }
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swp_flags = 0);
  static BOOL ModifyStyle(HWND h, DWORD remove, DWORD add, UINT swp_flags);
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  int SetDlgCtrlID(int id) { return static_cast<int>(::SetWindowLongPtrW(m_hWnd, GWLP_ID, id)); }
  void GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
  void GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
  void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
  void ClientToScreen(LPRECT r) const;
  void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
  void ScreenToClient(LPRECT r) const;
  void MapWindowPoints(CWnd* to, LPPOINT p, UINT n) const { ::MapWindowPoints(m_hWnd, AfxSafeHwnd(to), p, n); }
  // A RECT has the layout of two POINTs, hence the count of 2. Windows treats exactly two points
  // as a rectangle when a mirrored window is involved and keeps left smaller than right.
  void MapWindowPoints(CWnd* to, LPRECT r) const {
    ::MapWindowPoints(m_hWnd, AfxSafeHwnd(to), reinterpret_cast<LPPOINT>(r), 2);
  }
  void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, w, h, repaint); }
  void MoveWindow(LPCRECT r, BOOL repaint = TRUE) {
    MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, repaint);
  }
  // A null window to follow amounts to HWND_TOP, whose value is 0, so a call meant only to move or
  // size needs SWP_NOZORDER.
  BOOL SetWindowPos(const CWnd* after, int x, int y, int w, int h, UINT flags) {
    return ::SetWindowPos(m_hWnd, AfxSafeHwnd(after), x, y, w, h, flags);
  }
  // The caller must set wp->length to sizeof(WINDOWPLACEMENT) first, or the call fails.
  BOOL GetWindowPlacement(WINDOWPLACEMENT* wp) const { return ::GetWindowPlacement(m_hWnd, wp); }
  BOOL SetWindowPlacement(const WINDOWPLACEMENT* wp) { return ::SetWindowPlacement(m_hWnd, wp); }
  void CenterWindow(CWnd* alternate = nullptr);
  // The result tells whether the window was visible before, not whether the call succeeded.
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  // Also false when a parent is hidden, even though this window has WS_VISIBLE itself.
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  // Nonzero means that the window was disabled before the call.
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
  BOOL IsChild(const CWnd* w) const { return ::IsChild(m_hWnd, AfxSafeHwnd(w)); }
  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }

  // text
  void SetWindowText(LPCWSTR s) { ::SetWindowTextW(m_hWnd, s); }
  void GetWindowText(CString& out) const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
  // The control uses the font without owning it, so the font's handle must stay alive until the
  // control is gone or has been given another.
  void SetFont(CFont* f, BOOL redraw = TRUE) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(AfxSafeHandle(f)), redraw);
  }
  CFont* GetFont() const { return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0))); }
  // Returns the icon used before. Windows destroys neither of them, so ownership stays with the
  // caller.
  HICON SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
  }

  // relatives
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  CWnd* SetParent(CWnd* parent) { return FromHandle(::SetParent(m_hWnd, AfxSafeHwnd(parent))); }
  CWnd* GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
  CWnd* GetTopLevelParent() const;
  // Like the other getters built on FromHandle, this can return a temporary wrapper. Keep the HWND
  // rather than the pointer beyond the current message.
  CWnd* GetWindow(UINT cmd) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }
  CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
  CWnd* GetNextDlgTabItem(CWnd* ctl, BOOL previous = FALSE) const {
    return FromHandle(::GetNextDlgTabItem(m_hWnd, AfxSafeHwnd(ctl), previous));
  }
  CFrameWnd* GetParentFrame() const;
  CFrameWnd* GetTopLevelFrame() const;
  static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  static CWnd* GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
  CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
  static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
  CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
  static CWnd* GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
  // Takes screen coordinates, whereas ChildWindowFromPoint below expects client coordinates of
  // this window.
  static CWnd* WindowFromPoint(POINT p) { return FromHandle(::WindowFromPoint(p)); }
  CWnd* ChildWindowFromPoint(POINT p) const { return FromHandle(::ChildWindowFromPoint(m_hWnd, p)); }
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }

  // dialog items
  void SetDlgItemText(int id, LPCWSTR s) { ::SetDlgItemTextW(m_hWnd, id, s); }
  int GetDlgItemText(int id, CString& out) const;
  void SetDlgItemInt(int id, UINT value, BOOL is_signed = TRUE) { ::SetDlgItemInt(m_hWnd, id, value, is_signed); }
  // A result of 0 can mean the number 0 or unreadable text, and *ok tells them apart. Negative
  // input arrives in unsigned form: -5 returns as 4294967291 and must be cast back to int.
  UINT GetDlgItemInt(int id, BOOL* ok = nullptr, BOOL is_signed = TRUE) const {
    return ::GetDlgItemInt(m_hWnd, id, ok, is_signed);
  }
  void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
  // Not a plain yes or no: a three-state button can also return BST_INDETERMINATE, which is 2.
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  void CheckRadioButton(int first, int last, int check) { ::CheckRadioButton(m_hWnd, first, last, check); }
  int GetCheckedRadioButton(int first, int last) const;
  LRESULT SendDlgItemMessage(int id, UINT msg, WPARAM w = 0, LPARAM l = 0) const {
    return ::SendDlgItemMessageW(m_hWnd, id, msg, w, l);
  }

  // messages
  LRESULT SendMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(m_hWnd, msg, w, l); }
  // Returns before the message is handled, so a pointer in l must not refer to the caller's
  // locals.
  BOOL PostMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::PostMessageW(m_hWnd, msg, w, l); }
  void SendMessageToDescendants(UINT msg, WPARAM w = 0, LPARAM l = 0, BOOL deep = TRUE, BOOL only_perm = FALSE);

  // painting
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(LPCRECT r, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, r, erase); }
  // The region is dereferenced, so it must not be null; RedrawWindow below does accept a null
  // region.
  void InvalidateRgn(CRgn* r, BOOL erase = TRUE) { ::InvalidateRgn(m_hWnd, *r, erase); }
  void ValidateRect(LPCRECT r) { ::ValidateRect(m_hWnd, r); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  // With RDW_UPDATENOW the painting is done before the call returns. A region takes precedence
  // over r, and with both null the whole client area is redrawn.
  BOOL RedrawWindow(LPCRECT r = nullptr, CRgn* rgn = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
    return ::RedrawWindow(m_hWnd, r, rgn ? static_cast<HRGN>(rgn->m_hObject) : nullptr, flags);
  }
  // Switching drawing back on does not repaint what changed meanwhile, so follow it with
  // Invalidate.
  void SetRedraw(BOOL redraw = TRUE) { SendMessage(WM_SETREDRAW, redraw, 0); }
  // Pair it with ReleaseDC on the same window and the same thread.
  CDC* GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
  CDC* GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
  int ReleaseDC(CDC* dc) { return ::ReleaseDC(m_hWnd, AfxSafeHdc(dc)); }
  void ScrollWindow(int dx, int dy, LPCRECT r = nullptr, LPCRECT clip = nullptr) {
    ::ScrollWindow(m_hWnd, dx, dy, r, clip);
  }

  // scroll bars
  int SetScrollPos(int bar, int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
  int GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
  void SetScrollRange(int bar, int min, int max, BOOL redraw = TRUE) {
    ::SetScrollRange(m_hWnd, bar, min, max, redraw);
  }
  // The caller fills in cbSize and fMask. Despite the BOOL type, Win32 returns the scroll box
  // position here, so 0 is no sign of failure.
  BOOL SetScrollInfo(int bar, LPSCROLLINFO si, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, bar, si, redraw); }
  BOOL GetScrollInfo(int bar, LPSCROLLINFO si, UINT mask = SIF_ALL) const;
  int GetScrollLimit(int bar) const;
  void ShowScrollBar(UINT bar, BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, bar, show); }

  // timers, menus and the rest
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, elapse, proc); }
  // WM_TIMER messages already in the queue are not removed and can still reach OnTimer afterwards.
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  CMenu* GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
  // The menu replaced is not destroyed and needs an owner, while the menu set here is destroyed
  // along with the window.
  BOOL SetMenu(CMenu* menu) { return ::SetMenu(m_hWnd, AfxSafeHmenu(menu)); }
  void DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
  // With revert TRUE, Windows restores the standard menu and hands back a null handle, so ask
  // again with FALSE to edit it.
  CMenu* GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }
  void DragAcceptFiles(BOOL accept = TRUE);
  int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = MB_OK);
  // Lays out the children with ids first..last (bars take their part of the client area through
  // WM_SIZEPARENT) and gives the rest to the child id_left_over. flags: reposDefault moves the
  // windows; reposQuery moves nothing and returns the rest in *param; reposExtra moves them with the
  // rest shrunk further by the borders in *param (left, top, right, bottom).
  enum RepositionFlags { reposDefault = 0, reposQuery = 1, reposExtra = 2, reposNoPosLeftOver = 0x8000 };
  // reposQuery writes through param and reposExtra reads it, so both need a real rectangle; the
  // null default suits reposDefault.
  void RepositionBars(UINT first, UINT last, UINT id_left_over, UINT flags = reposDefault, LPRECT param = nullptr,
                      LPCRECT client = nullptr, BOOL stretch = TRUE);
  BOOL ExecuteDlgInit(LPCWSTR) { return TRUE; }

  // Declaring this form hides the global placement and nothrow forms for CWnd and the classes
  // derived from it.
  void* operator new(size_t n) { return ::operator new(n); }
  void operator delete(void* p) { ::operator delete(p); }

 protected:
  // default handlers: each passes the message it handles on to the default procedure
  int OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
  void OnDestroy() { Default(); }
  void OnNcDestroy();
  // The default procedure answers WM_CLOSE by destroying the window, so an override that does not
  // call this keeps it open. CWinApp::OnAppExit relies on the same path.
  void OnClose() { Default(); }
  // An override must call BeginPaint or this version. Otherwise the update region stays invalid
  // and WM_PAINT keeps coming.
  void OnPaint() { Default(); }
  void OnNcPaint() { Default(); }
  BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
  // The parameters are unnamed because they go nowhere: an override that calls this with changed
  // values does not change what the default procedure receives.
  void OnSize(UINT, int, int) { Default(); }
  void OnSizing(UINT, LPRECT) { Default(); }
  void OnMove(int, int) { Default(); }
  void OnTimer(UINT_PTR) { Default(); }
  void OnShowWindow(BOOL, UINT) { Default(); }
  void OnEnable(BOOL) { Default(); }
  void OnSetFocus(CWnd*) { Default(); }
  void OnKillFocus(CWnd*) { Default(); }
  void OnActivate(UINT, CWnd*, BOOL) { Default(); }
  int OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
  void OnMDIActivate(BOOL, CWnd*, CWnd*) { Default(); }
  BOOL OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
  void OnMouseMove(UINT, CPoint) { Default(); }
  void OnLButtonDown(UINT, CPoint) { Default(); }
  void OnLButtonUp(UINT, CPoint) { Default(); }
  void OnLButtonDblClk(UINT, CPoint) { Default(); }
  void OnRButtonDown(UINT, CPoint) { Default(); }
  void OnRButtonUp(UINT, CPoint) { Default(); }
  void OnRButtonDblClk(UINT, CPoint) { Default(); }
  void OnMButtonDown(UINT, CPoint) { Default(); }
  void OnMButtonUp(UINT, CPoint) { Default(); }
  // WM_MOUSEWHEEL carries screen coordinates, unlike the button and move messages, which carry
  // client coordinates.
  BOOL OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
  void OnMouseHWheel(UINT, short, CPoint) { Default(); }
  // Windows sends WM_MOUSELEAVE just once for each TrackMouseEvent request, so tracking has to be
  // requested again after it.
  void OnMouseLeave() { Default(); }
  void OnCaptureChanged(CWnd*) { Default(); }
  void OnCancelMode() { Default(); }
  void OnKeyDown(UINT, UINT, UINT) { Default(); }
  void OnKeyUp(UINT, UINT, UINT) { Default(); }
  void OnChar(UINT, UINT, UINT) { Default(); }
  void OnSysKeyDown(UINT, UINT, UINT) { Default(); }
  UINT OnGetDlgCode() { return static_cast<UINT>(Default()); }
  void OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
  void OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
  void OnContextMenu(CWnd*, CPoint) { Default(); }
  void OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
  void OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
  void OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
  // The system does not free the returned brush, so it must outlive the painting and should not be
  // created anew on each call.
  HBRUSH OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
  void OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
  void OnWindowPosChanged(WINDOWPOS*) { Default(); }
  void OnSysCommand(UINT, LPARAM) { Default(); }
  void OnDropFiles(HDROP) { Default(); }
  BOOL OnDeviceChange(UINT, DWORD_PTR) { return static_cast<BOOL>(Default()); }
  void OnSettingChange(UINT, LPCWSTR) { Default(); }
  void OnSysColorChange() { Default(); }
  LRESULT OnNcHitTest(CPoint) { return Default(); }
  BOOL OnQueryNewPalette() { return static_cast<BOOL>(Default()); }
  void OnPaletteChanged(CWnd*) { Default(); }

  // CFileDialog::DoModal resets this to null after Detach, once its hook window is gone, so that
  // the object can be shown again.
  WNDPROC m_pfnSuper = nullptr;   // the procedure this window had before it was attached
  BOOL m_bContinueModal = FALSE;
  int m_nModalResult = -1;

  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  friend class CCmdUI;
  DECLARE_MESSAGE_MAP()
};
