// Window handle maps, the creation hook, message dispatch through the message maps and command routing.
#include <string>
#include <unordered_map>

#include "platform/afx/afxwin.h"

namespace {

// Permanent map: windows attached to a CWnd of ours. Temporary wrappers for other handles live until
// AfxDeleteTempObjects. All window work happens on user-interface threads; the lock keeps a worker
// that asks for a wrapper from corrupting the maps.
SRWLOCK g_mapLock = SRWLOCK_INIT;
// The map is allocated once and not freed, so a CWnd destroyed during static destruction can still
// look itself up. Hold g_mapLock for as long as the returned reference is in use.
std::unordered_map<HWND, CWnd*>& PermanentMap() {
  static auto* m = new std::unordered_map<HWND, CWnd*>;
  return *m;
}
std::unordered_map<HWND, CWnd*>& TemporaryMap() {
  static auto* m = new std::unordered_map<HWND, CWnd*>;
  return *m;
}

thread_local CWnd* t_pWndInit = nullptr;   // the CWnd whose window is being created on this thread
thread_local HHOOK t_hHookCbt = nullptr;
thread_local AFX_MSGCALL* t_pCurrent = nullptr;   // the message being dispatched, for Default()
thread_local HWND t_hCurrentWnd = nullptr;

// Windows calls a CBT hook before the new window gets its first creation message. Subclassing here
// lets the CWnd see WM_NCCREATE and WM_CREATE, which attaching after CreateWindowExW would miss.
// t_pWndInit is cleared first, so a child window created from inside WM_CREATE is not attached to
// the same CWnd.
LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && t_pWndInit) {
    CWnd* wnd = t_pWndInit;
    t_pWndInit = nullptr;
    wnd->SubclassWindow(reinterpret_cast<HWND>(wParam));
  }
  return CallNextHookEx(t_hHookCbt, code, wParam, lParam);
}

// Both ends are included: an entry for 100 to 102 accepts 100, 101 and 102, and an entry for one
// id has nID equal to nLastID.
bool InRange(const AFX_MSGMAP_ENTRY& e, UINT id) {
  return id >= e.nID && id <= e.nLastID;
}

}   // namespace

// The hook is installed once per thread and then stays; later creations only set t_pWndInit. Call
// AfxUnhookWindowCreate right after the creation, or the next window made on this thread is
// attached to wnd.
void AfxHookWindowCreate(CWnd* wnd) {
  if (!t_hHookCbt) t_hHookCbt = SetWindowsHookExW(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
  t_pWndInit = wnd;
}

// Removes no hook, only the pending object. CbtHook clears t_pWndInit when it takes the object, so
// null here means a window was attached; a pointer still set means creation failed before the hook
// ran.
BOOL AfxUnhookWindowCreate() {
  bool attached = t_pWndInit == nullptr;
  t_pWndInit = nullptr;
  return attached;
}

// The class name is built from the instance and the four arguments, so equal arguments share one
// class. The returned pointer is the text of a CString kept in the map: entries are not erased,
// and an unordered_map does not move its elements when it grows, so it stays valid.
LPCWSTR AfxRegisterWndClass(UINT class_style, HCURSOR cursor, HBRUSH background, HICON icon) {
  static SRWLOCK lock = SRWLOCK_INIT;
  static std::unordered_map<std::u16string, CString>* names = new std::unordered_map<std::u16string, CString>;
  CString name;
  name.Format(L"Afx:%p:%x:%p:%p:%p", AfxGetInstanceHandle(), class_style, cursor, background, icon);
  std::u16string key(reinterpret_cast<const char16_t*>(name.GetString()), name.GetLength());
  AcquireSRWLockExclusive(&lock);
  auto it = names->find(key);
  if (it == names->end()) {
    WNDCLASSW wc = {};
    wc.style = class_style;
    wc.lpfnWndProc = ::DefWindowProcW;   // replaced by AfxWndProc when the CWnd attaches
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name;
    WNDCLASSW existing;
    if (!GetClassInfoW(wc.hInstance, name, &existing)) RegisterClassW(&wc);
    it = names->emplace(key, name).first;
  }
  LPCWSTR result = it->second;
  ReleaseSRWLockExclusive(&lock);
  return result;
}

// ---- CCmdTarget ----

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The null handler ends the table, and the null base-map function ends the chain. The loops over
  // message maps rely on both to stop.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
  return GetThisMessageMap();
}

// The map of the most derived class is searched first, so its entry hides one in a base class. The
// first match decides: its return value is passed on even when FALSE, and no later entry is tried.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* handler_info) {
  UINT message = WM_COMMAND;
  UINT code = static_cast<UINT>(nCode);
  // OnNotify packs WM_NOTIFY into the high word and the low 16 bits of the notification code into
  // the low word. NM_CLICK, which is -2, arrives as 0x004EFFFE and is split into WM_NOTIFY and
  // 0xFFFE.
  if (nCode != CN_UPDATE_COMMAND_UI && (static_cast<UINT>(nCode) >> 16) == WM_NOTIFY) {
    message = WM_NOTIFY;
    code = static_cast<UINT>(nCode) & 0xFFFF;
  }
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      if (e->nMessage != message || e->nCode != code || !InRange(*e, nID)) continue;
      // With handler_info the call is a question: it reports who would handle the command and runs
      // nothing. CCmdUI::DoUpdate uses this to learn whether a command has a handler.
      if (handler_info) {
        handler_info->pTarget = this;
        handler_info->pEntry = e;
        return TRUE;
      }
      AFX_MSGCALL call = {message, 0, 0, 0, nID, extra};
      return e->pfn(this, call);
    }
  }
  return FALSE;
}

BOOL CCmdTarget::DispatchWindowMessage(AFX_MSGCALL& call) {
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      // The number of a registered message is known only at run time, so its entry points to the
      // variable holding it; zero there matches nothing. A plain entry must have no code and no
      // id, which keeps control entries out.
      bool match = e->pRegistered ? (*e->pRegistered != 0 && *e->pRegistered == call.message)
                                  : (e->nMessage == call.message && e->nCode == 0 && e->nID == 0);
      // Entries for WM_COMMAND and WM_NOTIFY are left to OnCmdMsg, which also compares id and
      // code.
      if (match && e->nMessage != WM_COMMAND && e->nMessage != WM_NOTIFY) return e->pfn(this, call);
    }
  }
  return FALSE;
}

void CCmdTarget::BeginWaitCursor() {
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}
void CCmdTarget::EndWaitCursor() {
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}
void CCmdTarget::RestoreWaitCursor() {
  BeginWaitCursor();
}

// ---- CCmdUI ----

void CCmdUI::Enable(BOOL on) {
  if (m_pMenu) {
    if (m_pSubMenu) return;   // popups stay enabled
    m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
  } else if (m_pOther) {
    // A disabled window that keeps the focus would swallow the keyboard input, so the focus goes
    // to the parent first.
    if (!on && ::GetFocus() == m_pOther->m_hWnd) ::SetFocus(::GetParent(m_pOther->m_hWnd));
    m_pOther->EnableWindow(on);
  }
  // Tells DoUpdate that a handler has chosen the state, so its automatic enabling must not
  // override it.
  m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check) {
  if (m_pMenu) {
    if (m_pSubMenu) return;
    m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
  } else if (m_pOther && (m_pOther->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON)) {
    // Reached only by a control that describes itself as a button; BM_SETCHECK is a button
    // message.
    m_pOther->SendMessage(BM_SETCHECK, check);
  }
}

void CCmdUI::SetRadio(BOOL on) {
  if (m_pMenu && !m_pSubMenu) {
    MENUITEMINFOW mii = {};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE | MIIM_STATE;
    // SetMenuItemInfo writes the whole type and state, so the current values are read first and
    // only the radio and check bits are changed.
    m_pMenu->GetMenuItemInfo(m_nIndex, &mii, TRUE);
    mii.fType = (mii.fType & ~MFT_RADIOCHECK) | MFT_RADIOCHECK;
    mii.fState = (mii.fState & ~MFS_CHECKED) | (on ? MFS_CHECKED : 0);
    m_pMenu->SetMenuItemInfo(m_nIndex, &mii, TRUE);
  } else {
    SetCheck(on ? 1 : 0);
  }
}

// While this is null, SetText replaces the item through ModifyMenu, drawn or not.
void (*g_afxSetDrawnMenuText)(ULONG_PTR item_data, LPCWSTR text) = nullptr;

void CCmdUI::SetText(LPCWSTR text) {
  if (m_pMenu) {
    if (m_pSubMenu) return;
    // An item of a drawn menu keeps its drawing: only the text it draws changes.
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_DATA;
    if (g_afxSetDrawnMenuText && ::GetMenuItemInfoW(m_pMenu->m_hMenu, m_nIndex, TRUE, &info) &&
        (info.fType & MFT_OWNERDRAW) && info.dwItemData) {
      g_afxSetDrawnMenuText(info.dwItemData, text);
      return;
    }
    // ModifyMenu sets the item's flags anew. Without carrying these over, a greyed or checked item
    // would lose its state when its text changes.
    UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, text);
  } else if (m_pOther) {
    CString old;
    m_pOther->GetWindowText(old);
    // Update handlers can run often; setting an equal text would repaint the control for nothing.
    if (old != text) m_pOther->SetWindowText(text);
  }
}

// First asks for an update handler. If none took the command and none called Enable, the item is
// enabled exactly when a command handler exists: one with a handler but no update handler becomes
// available, one with neither is greyed. The return value tells only about the update handler.
BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disable_if_no_handler) {
  if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF) return TRUE;   // separators and invalid ids
  m_bEnableChanged = FALSE;
  BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
  if (!handled && disable_if_no_handler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info = {};
    Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
  }
  return handled;
}

// Tells whether a command is enabled, without touching a menu or a control.
class CTestCmdUI : public CCmdUI {
 public:
  // Starts as TRUE so that a command without an update handler counts as enabled. OnCommand reads
  // it after the query.
  BOOL m_bEnabled = TRUE;
  void Enable(BOOL on) override {
    m_bEnabled = on;
    m_bEnableChanged = TRUE;
  }
  void SetCheck(int) override {}
  void SetRadio(BOOL) override {}
  void SetText(LPCWSTR) override {}
};

// ---- CWnd: the handle map ----

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd() {
  // By now the derived parts of the object are gone, so messages sent by DestroyWindow reach
  // CWnd's own virtual functions. A class that needs its own WM_DESTROY handling must destroy the
  // window before its destructor ends.
  if (m_hWnd) {
    // An attached window outliving its object would dispatch into freed memory: destroy it.
    HWND h = m_hWnd;
    if (FromHandlePermanent(h) == this) {
      if (::IsWindow(h)) ::DestroyWindow(h);
      // Normally OnNcDestroy has detached the object already; this removes the map entry when the
      // window had gone without doing so.
      if (m_hWnd) Detach();
    } else {
      // The handle was only borrowed, or another CWnd is registered for it: forget it and leave
      // the window alone.
      m_hWnd = nullptr;
    }
  }
}

// Null means that no CWnd is attached to the window; temporary wrappers are not considered. The
// lock covers the search only, so the object's owner must keep it alive while the pointer is used.
CWnd* CWnd::FromHandlePermanent(HWND h) {
  if (!h) return nullptr;
  AcquireSRWLockShared(&g_mapLock);
  auto& m = PermanentMap();
  auto it = m.find(h);
  CWnd* w = it == m.end() ? nullptr : it->second;
  ReleaseSRWLockShared(&g_mapLock);
  return w;
}

// An attached CWnd wins over a temporary wrapper. Otherwise one wrapper per handle is made and
// reused until AfxDeleteTempWnds frees it, so the result must not be stored. The permanent map is
// searched before the exclusive lock is taken, because an SRW lock cannot be acquired twice by one
// thread.
CWnd* CWnd::FromHandle(HWND h) {
  if (!h) return nullptr;
  if (CWnd* w = FromHandlePermanent(h)) return w;
  AcquireSRWLockExclusive(&g_mapLock);
  auto& t = TemporaryMap();
  CWnd*& w = t[h];
  if (!w) {
    w = new CWnd;
    w->m_hWnd = h;
  }
  CWnd* result = w;
  ReleaseSRWLockExclusive(&g_mapLock);
  return result;
}

void AfxDeleteTempWnds() {
  AcquireSRWLockExclusive(&g_mapLock);
  // The wrappers are taken out under the lock and deleted after it is released. A moved-from map
  // has no guaranteed content, hence the clear.
  auto temp = std::move(TemporaryMap());
  TemporaryMap().clear();
  ReleaseSRWLockExclusive(&g_mapLock);
  for (auto& [h, w] : temp) {
    // With a null handle the destructor does nothing to the window, which belongs to someone else.
    w->m_hWnd = nullptr;
    delete w;
  }
}

// Only registers the object; the window procedure is untouched, so messages arrive here only after
// SubclassWindow. Fails for a null handle and for an object that already has a window.
BOOL CWnd::Attach(HWND h) {
  if (!h || m_hWnd) return FALSE;
  AcquireSRWLockExclusive(&g_mapLock);
  PermanentMap()[h] = this;
  ReleaseSRWLockExclusive(&g_mapLock);
  m_hWnd = h;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    AcquireSRWLockExclusive(&g_mapLock);
    auto& m = PermanentMap();
    auto it = m.find(h);
    // Another CWnd may have been attached to the same handle since; its entry must stay.
    if (it != m.end() && it->second == this) m.erase(it);
    ReleaseSRWLockExclusive(&g_mapLock);
  }
  m_hWnd = nullptr;
  return h;
}

// The object is attached before the procedure is swapped, because AfxWndProc finds it through the
// map and would send messages to the system default without it.
BOOL CWnd::SubclassWindow(HWND h) {
  if (!Attach(h)) return FALSE;
  auto old = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
  // If AfxWndProc was already installed, storing it as the previous procedure would make
  // DefWindowProc call back into it without end. For an edit control, the stored value is the
  // edit's own procedure.
  if (old != AfxWndProc) m_pfnSuper = old;
  if (!m_pfnSuper) m_pfnSuper = ::DefWindowProcW;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  HWND h = ::GetDlgItem(AfxSafeHwnd(parent), id);
  return h && SubclassWindow(h);
}

HWND CWnd::UnsubclassWindow() {
  // Must come before Detach, which clears the handle used here.
  if (m_pfnSuper) ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

// ---- CWnd: creation and destruction ----

BOOL CWnd::PreCreateWindow(CREATESTRUCTW& cs) {
  // A window class takes a system colour as its index plus one, since zero would mean no
  // background brush.
  if (!cs.lpszClass)
    cs.lpszClass =
        AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int w, int h,
                    HWND parent, HMENU menu_or_id, LPVOID param) {
  CREATESTRUCTW cs = {};
  cs.dwExStyle = ex_style, cs.lpszClass = class_name, cs.lpszName = window_name, cs.style = style;
  cs.x = x, cs.y = y, cs.cx = w, cs.cy = h, cs.hwndParent = parent, cs.hMenu = menu_or_id;
  cs.hInstance = AfxGetInstanceHandle(), cs.lpCreateParams = param;
  // PreCreateWindow may change any field before the window is made. A refusal ends in
  // PostNcDestroy, like a failed creation, so an object that deletes itself there must not be
  // touched after FALSE.
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  AfxHookWindowCreate(this);
  HWND hwnd = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy,
                                cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  bool attached = AfxUnhookWindowCreate();
  if (!hwnd) {
    // Attached and destroyed again (WM_CREATE returned -1): PostNcDestroy ran already. Failed before
    // the window existed: release the object the same way.
    if (!attached) PostNcDestroy();
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::Create(LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext* context) {
  // The rectangle holds edges, CreateEx takes sizes: {10, 20, 110, 70} gives x 10, y 20, width
  // 100, height 50. A child window has no menu, so its id travels in that parameter.
  return CreateEx(0, class_name, window_name, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, AfxSafeHwnd(parent), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                  context);
}

// OnNcDestroy and PostNcDestroy run before this returns, so an object that deletes itself there is
// already gone.
BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

// The order matters. Default needs the handle and the previous procedure, and UnsubclassWindow
// clears both. PostNcDestroy comes last because an override may delete the object.
void CWnd::OnNcDestroy() {
  Default();
  CWinApp* app = AfxGetApp();
  // Losing the main window ends the program's message loop with exit code 0.
  if (app && app->m_pMainWnd == this) {
    app->m_pMainWnd = nullptr;
    AfxPostQuitMessage(0);
  }
  if (app && app->m_pActiveWnd == this) app->m_pActiveWnd = nullptr;
  UnsubclassWindow();
  PostNcDestroy();
}

// ---- CWnd: dispatch ----

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (!wnd) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
  AFX_MSGCALL call = {msg, wParam, lParam, 0, 0, nullptr};
  // A handler can send messages and re-enter this function. The outer message is restored
  // afterwards, so a later Default() in the outer handler still forwards its own message.
  AFX_MSGCALL* saved = t_pCurrent;
  HWND saved_wnd = t_hCurrentWnd;
  t_pCurrent = &call;
  t_hCurrentWnd = hwnd;
  // Stays 0 when a handler throws, and that is what the sender then gets.
  LRESULT result = 0;
  // C++ exceptions must not unwind through the system's frames: they stop here.
  try {
    result = wnd->WindowProc(msg, wParam, lParam);
    // The pointer is only compared with the map, not followed: after an ordinary WM_NCDESTROY the
    // object may be deleted already.
    if (msg == WM_NCDESTROY && CWnd::FromHandlePermanent(hwnd) == wnd) {   // a handler skipped the base
      wnd->UnsubclassWindow();
      wnd->PostNcDestroy();
    }
  } catch (CException* e) {
    e->ReportError();
    e->Delete();
  } catch (...) {
  }
  t_pCurrent = saved;
  t_hCurrentWnd = saved_wnd;
  return result;
}

// Passes the current message, with its original parameters, to the previous window procedure,
// bypassing the message maps. Returns 0 outside a dispatch, or when the message being handled
// belongs to another window.
LRESULT CWnd::Default() {
  if (!t_pCurrent || t_hCurrentWnd != m_hWnd) return 0;
  return DefWindowProc(t_pCurrent->message, t_pCurrent->wParam, t_pCurrent->lParam);
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(msg, wParam, lParam, &result)) result = DefWindowProc(msg, wParam, lParam);
  return result;
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // CallWindowProcW is needed because Windows may hand out a special handle in place of a
  // procedure's address.
  if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, msg, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

namespace {

// Messages a parent may hand back to the control that sent them, with the control's window.
HWND ReflectedChild(HWND parent, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      // For a menu, hwndItem holds a menu handle, so there is no control to return.
      return dis && dis->CtlType != ODT_MENU ? dis->hwndItem : nullptr;
    }
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      // This structure carries no window, only the control's id, so the window is looked up in the
      // parent.
      return mis && mis->CtlType != ODT_MENU ? ::GetDlgItem(parent, mis->CtlID) : nullptr;
    }
    case WM_COMPAREITEM: return reinterpret_cast<COMPAREITEMSTRUCT*>(lParam)->hwndItem;
    case WM_DELETEITEM: return reinterpret_cast<DELETEITEMSTRUCT*>(lParam)->hwndItem;
    // The scroll bars built into a window's own frame send a null lParam, so nothing is reflected
    // for them.
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: return reinterpret_cast<HWND>(lParam);
    default: (void)wParam; return nullptr;
  }
}

}   // namespace

// For drawing, colour and scroll messages the parent's own map comes first and the control gets
// what is left. For WM_COMMAND and WM_NOTIFY it is the reverse: OnCommand and OnNotify offer the
// message to the control first. FALSE makes WindowProc call the previous procedure.
BOOL CWnd::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *result = 0;
    return TRUE;
  }
  if (msg == WM_NOTIFY) {
    LRESULT r = 0;
    if (!OnNotify(wParam, lParam, &r)) return FALSE;
    *result = r;
    return TRUE;
  }
  AFX_MSGCALL call = {msg, wParam, lParam, 0, 0, nullptr};
  if (DispatchWindowMessage(call)) {
    *result = call.result;
    return TRUE;
  }
  if (msg == WM_NCDESTROY) {
    // The object may be deleted when this returns; no member is used after it.
    OnNcDestroy();
    *result = 0;
    return TRUE;
  }
  // Not handled here: an owner-draw or control-colour message may belong to the control itself.
  if (HWND child = ReflectedChild(m_hWnd, msg, wParam, lParam); child && child != m_hWnd) {
    LRESULT r = 0;
    if (ReflectChildNotify(child, msg, wParam, lParam, &r)) {
      *result = r;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CWnd::ReflectChildNotify(HWND child, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  CWnd* wnd = FromHandlePermanent(child);
  return wnd && wnd->OnChildNotify(msg, wParam, lParam, result);
}

// Runs on the control itself. A reflected entry is recognised by WM_REFLECT_BASE plus the message
// number; its code is the notification code, or 0 for messages that have none.
BOOL CWnd::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  UINT code = 0;
  AFX_NOTIFY notify = {result, nullptr};
  if (msg == WM_COMMAND) code = HIWORD(wParam);
  if (msg == WM_NOTIFY) {
    notify.pNMHDR = reinterpret_cast<NMHDR*>(lParam);
    code = notify.pNMHDR->code & 0xFFFF;
  }
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      if (e->nMessage != WM_REFLECT_BASE + msg || e->nCode != code) continue;
      AFX_MSGCALL call = {msg, wParam, lParam, 0, static_cast<UINT>(GetDlgCtrlID()), &notify};
      BOOL handled = e->pfn(this, call);
      // A WM_NOTIFY handler answers through the result pointer inside notify, so copying
      // call.result would overwrite that answer.
      if (msg != WM_NOTIFY) *result = call.result;
      return handled;
    }
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  HWND control = reinterpret_cast<HWND>(lParam);
  int code = HIWORD(wParam);
  if (!control) {
    // A menu item or an accelerator: refused while its update handler disables it.
    CTestCmdUI state;
    state.m_nID = id;
    OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
    // TRUE marks the refused command as dealt with, so it goes no further.
    if (!state.m_bEnabled) return TRUE;
    // The high word is 0 for a menu and 1 for an accelerator; both become the same command.
    code = CN_COMMAND;
  } else {
    LRESULT r = 0;
    if (ReflectChildNotify(control, WM_COMMAND, wParam, lParam, &r)) return TRUE;
  }
  return OnCmdMsg(id, code, nullptr, nullptr);   // BN_CLICKED is CN_COMMAND: a button's click is its command
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHDR*>(lParam);
  if (!nm) return FALSE;
  if (ReflectChildNotify(nm->hwndFrom, WM_NOTIFY, nm->idFrom, lParam, result)) return TRUE;
  AFX_NOTIFY notify = {result, nm};
  // The form CCmdTarget::OnCmdMsg takes apart again; an unpacked code could be mistaken for one of
  // WM_COMMAND.
  int code = static_cast<int>((WM_NOTIFY << 16) | (nm->code & 0xFFFF));
  return OnCmdMsg(static_cast<UINT>(nm->idFrom), code, &notify, nullptr);
}

BOOL CWnd::PreTranslateMessage(MSG*) {
  return FALSE;
}

// Asks the attached windows from the message's target upwards, stop included, until one consumes
// the message. A thread message has no window, so it gives FALSE at once.
BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    if (CWnd* w = FromHandlePermanent(h); w && w->PreTranslateMessage(msg)) return TRUE;
    if (h == stop) break;
  }
  return FALSE;
}

// The loop may be blocked in GetMessageW, where it would not notice the cleared flag without a new
// message. A second call replaces the result but posts nothing.
void CWnd::EndModalLoop(int result) {
  m_nModalResult = result;
  if (m_bContinueModal) {
    m_bContinueModal = FALSE;
    ::PostMessageW(m_hWnd, WM_NULL, 0, 0);   // wake the loop
  }
}

int CWnd::RunModalLoop(DWORD) {
  m_bContinueModal = TRUE;
  bool idle = true;
  MSG msg;
  // Kept apart because m_hWnd becomes null when the window is destroyed, and the test after each
  // dispatch needs the old value.
  HWND self = m_hWnd;
  while (ContinueModal()) {
    while (idle && ContinueModal() && !::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      // While the queue is empty, idle work is repeated until the window answers 0; then the loop
      // blocks in GetMessageW.
      if (!SendMessage(WM_KICKIDLE, MSGF_DIALOGBOX, 0)) idle = false;
    }
    if (!ContinueModal()) break;
    if (!::GetMessageW(&msg, nullptr, 0, 0)) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));   // leave the quit for the outer loop
      break;
    }
    if (!WalkPreTranslateTree(self, &msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (!::IsWindow(self)) break;
    // A paint message does not restart the idle phase, since idle work that causes repainting
    // would keep itself going.
    if (msg.message != WM_PAINT && msg.message != 0x0118) idle = true;
  }
  m_bContinueModal = FALSE;
  return m_nModalResult;
}

void CWnd::SendMessageToDescendants(UINT msg, WPARAM w, LPARAM l, BOOL deep, BOOL only_perm) {
  for (HWND child = ::GetTopWindow(m_hWnd); child; child = ::GetNextWindow(child, GW_HWNDNEXT)) {
    // A window skipped by only_perm still has its own children visited below.
    if (!only_perm || FromHandlePermanent(child)) ::SendMessageW(child, msg, w, l);
    if (deep && ::GetTopWindow(child)) {
      // A borrowed wrapper, entered in no map, lets the recursion pass through windows that have
      // no CWnd. The handle is cleared before tmp is destroyed.
      CWnd tmp;
      tmp.m_hWnd = child;
      tmp.SendMessageToDescendants(msg, w, l, deep, only_perm);
      tmp.m_hWnd = nullptr;
    }
  }
}

// ---- CWnd: helpers ----

BOOL CWnd::ModifyStyle(HWND h, DWORD remove, DWORD add, UINT swp_flags) {
  DWORD style = static_cast<DWORD>(::GetWindowLongW(h, GWL_STYLE));
  // Bits are removed before they are added, so a bit named in both ends up set: 0x50 with remove
  // 0x10 and add 0x11 gives 0x51.
  DWORD changed = (style & ~remove) | add;
  if (style == changed) return FALSE;
  ::SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(changed));
  // Some style changes, such as those to the border, show only after SetWindowPos with
  // SWP_FRAMECHANGED; with zero flags the call is left out.
  if (swp_flags)
    ::SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swp_flags);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swp_flags) {
  DWORD style = GetExStyle();
  DWORD changed = (style & ~remove) | add;
  if (style == changed) return FALSE;
  ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(changed));
  if (swp_flags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swp_flags);
  return TRUE;
}

void CWnd::ClientToScreen(LPRECT r) const {
  ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(r), 2);
}
void CWnd::ScreenToClient(LPRECT r) const {
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(r), 2);
}

void CWnd::CenterWindow(CWnd* alternate) {
  HWND ref = alternate ? alternate->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
  // A child is centred in its parent, whatever alternate says.
  if (GetStyle() & WS_CHILD) ref = ::GetParent(m_hWnd);
  RECT me, area;
  ::GetWindowRect(m_hWnd, &me);
  if (ref && ::IsWindowVisible(ref) && !::IsIconic(ref)) {
    ::GetWindowRect(ref, &area);
  } else {
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  int w = me.right - me.left, h = me.bottom - me.top;
  // With an area from 0 to 1000 and a width of 400, x is (0 + 1000 - 400) / 2 = 300.
  int x = (area.left + area.right - w) / 2, y = (area.top + area.bottom - h) / 2;
  if (!(GetStyle() & WS_CHILD)) {
    // A window of its own stays on the work area of its owner's screen, its caption first.
    MONITORINFO mi = {sizeof mi, {}, {}, 0};
    if (::GetMonitorInfoW(::MonitorFromRect(&area, MONITOR_DEFAULTTONEAREST), &mi)) {
      const RECT& work = mi.rcWork;
      // Right and bottom are corrected before left and top, so a window larger than the work area
      // keeps its upper left corner visible: width 1000 on 0 to 800 gives x = -200, then 0.
      if (x + w > work.right) x = work.right - w;
      if (y + h > work.bottom) y = work.bottom - h;
      if (x < work.left) x = work.left;
      if (y < work.top) y = work.top;
    }
  }
  if (GetStyle() & WS_CHILD) {
    // SetWindowPos places a child relative to its parent's client area, while x and y are screen
    // coordinates so far.
    POINT p = {x, y};
    ::ScreenToClient(::GetParent(m_hWnd), &p);
    x = p.x, y = p.y;
  }
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::GetWindowText(CString& out) const {
  int n = ::GetWindowTextLengthW(m_hWnd);
  LPWSTR buf = out.GetBuffer(n + 1);
  int got = ::GetWindowTextW(m_hWnd, buf, n + 1);
  // The length asked for beforehand can exceed the real one, so the string is cut to the number of
  // characters copied.
  out.ReleaseBuffer(got > 0 ? got : 0);
}

int CWnd::GetDlgItemText(int id, CString& out) const {
  HWND h = ::GetDlgItem(m_hWnd, id);
  if (!h) {
    out.Empty();
    return 0;
  }
  int n = ::GetWindowTextLengthW(h);
  LPWSTR buf = out.GetBuffer(n + 1);
  int got = ::GetWindowTextW(h, buf, n + 1);
  out.ReleaseBuffer(got > 0 ? got : 0);
  return out.GetLength();
}

int CWnd::GetCheckedRadioButton(int first, int last) const {
  for (int id = first; id <= last; ++id)
    if (::IsDlgButtonChecked(m_hWnd, id)) return id;
  return 0;
}

CWnd* CWnd::GetTopLevelParent() const {
  HWND h = m_hWnd;
  // Stops at the first window without WS_CHILD. For a popup, GetParent returns the owner, and
  // going on would leave the window's own tree.
  for (HWND p; (::GetWindowLongW(h, GWL_STYLE) & WS_CHILD) && (p = ::GetParent(h));) h = p;
  return FromHandle(h);
}

CFrameWnd* CWnd::GetParentFrame() const {
  for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h)) {
    CWnd* w = FromHandlePermanent(h);
    if (w && w->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(w);
  }
  return nullptr;
}

CFrameWnd* CWnd::GetTopLevelFrame() const {
  // A frame starts with itself; the loop then climbs only while the frame is a child inside
  // another one.
  CFrameWnd* frame = IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? const_cast<CFrameWnd*>(static_cast<const CFrameWnd*>(this))
                                                        : GetParentFrame();
  while (frame && (frame->GetStyle() & WS_CHILD)) {
    CFrameWnd* up = frame->GetParentFrame();
    if (!up) break;
    frame = up;
  }
  return frame;
}

BOOL CWnd::GetScrollInfo(int bar, LPSCROLLINFO si, UINT mask) const {
  si->cbSize = sizeof(SCROLLINFO);
  si->fMask = mask;
  return ::GetScrollInfo(m_hWnd, bar, si);
}

int CWnd::GetScrollLimit(int bar) const {
  SCROLLINFO si = {};
  if (!GetScrollInfo(bar, &si, SIF_RANGE | SIF_PAGE)) return 0;
  // The last reachable position leaves a full page in view: range 0 to 99 with page 10 gives 99 -
  // 9 = 90. A page larger than the range would fall below nMin, so nMin is returned.
  int limit = si.nMax - (si.nPage ? static_cast<int>(si.nPage) - 1 : 0);
  return limit > si.nMin ? limit : si.nMin;
}

void CWnd::DragAcceptFiles(BOOL accept) {
  ModifyStyleEx(accept ? 0 : WS_EX_ACCEPTFILES, accept ? WS_EX_ACCEPTFILES : 0);
}

int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type) {
  CString title = caption ? CString(caption) : AfxGetAppTitle();
  return ::MessageBoxW(m_hWnd, text, title, type);
}

void CWnd::RepositionBars(UINT first, UINT last, UINT id_left_over, UINT flags, LPRECT param, LPCRECT client,
                          BOOL stretch) {
  const bool query = (flags & reposQuery) != 0;
  AFX_SIZEPARENTPARAMS layout = {};
  layout.bStretch = stretch;
  if (client)
    layout.rect = *client;
  else
    ::GetClientRect(m_hWnd, &layout.rect);
  // A null handle marks a query: the bars measure, but no window is moved.
  layout.hDWP = query ? nullptr : ::BeginDeferWindowPos(8);
  HWND left_over = nullptr;
  // The bars share one layout and are asked in z-order. What remains of layout.rect afterwards is
  // the space for the left-over window.
  for (HWND child = ::GetTopWindow(m_hWnd); child; child = ::GetNextWindow(child, GW_HWNDNEXT)) {
    UINT id = static_cast<UINT>(::GetDlgCtrlID(child));
    if (id == id_left_over)
      left_over = child;
    else if (id >= first && id <= last)
      ::SendMessageW(child, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
  }
  if (query) {
    if (param) *param = layout.rect;
    return;
  }
  RECT r = layout.rect;
  // Here param holds margins, not a rectangle: left 10 and right 5 turn 0 to 100 into 10 to 95.
  // Margins wider than the space give an empty rectangle, not a negative one.
  if ((flags & reposExtra) && param) {
    r.left += param->left, r.top += param->top;
    r.right -= param->right, r.bottom -= param->bottom;
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
  }
  if (left_over && layout.hDWP && !(flags & reposNoPosLeftOver))
    layout.hDWP = ::DeferWindowPos(layout.hDWP, left_over, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                   SWP_NOACTIVATE | SWP_NOZORDER);
  if (layout.hDWP) ::EndDeferWindowPos(layout.hDWP);
}

BOOL CWnd::UpdateData(BOOL save_and_validate) {
  CDataExchange dx(this, save_and_validate);
  try {
    DoDataExchange(&dx);
    return TRUE;
  } catch (CUserException* e) {
    // This type is dropped without a report, unlike the other exceptions below; it has to be
    // caught before its base class.
    e->Delete();
  } catch (CException* e) {
    e->ReportError();
    e->Delete();
  }
  // Focus the control whose value was refused.
  if (dx.m_idLastControl) {
    ::SetFocus(dx.m_idLastControl);
    // Selects the whole text, so that typing replaces the refused value.
    if (dx.m_bEditLastControl) ::SendMessageW(dx.m_idLastControl, EM_SETSEL, 0, -1);
  }
  return FALSE;
}
