// Frame windows: the single frame, the MDI frame and its child frames, with command routing
// view -> frame -> (MDI frame) -> application.
#include "platform/afx/afxwin.h"
#include "platform/afx/afxcreate.h"

// Creates frame windows, lays out what lies inside them and routes commands, keys and menu updates
// to the view in use. LoadFrame gathers the resources and calls Create; the WM_CREATE that follows
// makes the client, a view or the MDI client window, and lays it out; InitialUpdateFrame then
// picks the active view, sends the first update and shows the frame. A plain frame steers focus,
// erasing and routing by m_pViewActive, while an MDI frame asks its MDI client for the active
// child. Child frames are created and destroyed through messages to that client, which keeps its
// own record of them.
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

namespace {

// The window class frames register: double clicks, the arrow cursor, the window colour and `icon`.
LPCWSTR FrameWindowClass(HICON icon = nullptr) {
  return AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1),
                             icon);
}

// The title of a frame loaded from resource `id`: the first line of its string.
CString FrameTitle(UINT id) {
  CString title;
  if (title.LoadString(id)) {
    // A string of Draw, line break, Doc gives the title Draw; one without a line break is used
    // whole, and a missing string gives an empty title.
    const int nl = title.Find('\n');
    if (nl >= 0) title = title.Left(nl);
  }
  return title;
}

}   // namespace

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_WM_INITMENUPOPUP()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!cs.lpszClass) cs.lpszClass = FrameWindowClass();
  // FWS_ADDTOTITLE is a framework flag and no window style: it is kept for OnUpdateFrameTitle and
  // taken out before Windows sees the style.
  m_dwFrameStyle = cs.style & FWS_ADDTOTITLE;
  cs.style &= ~FWS_ADDTOTITLE;
  return TRUE;
}

BOOL CFrameWnd::Create(LPCWSTR class_name, LPCWSTR title, DWORD style, const RECT& rect, CWnd* parent,
                       LPCWSTR menu_name, DWORD ex_style, CCreateContext* context) {
  HMENU menu = nullptr;
  // For a child window this creation parameter carries the child's id, so no menu is loaded then.
  // A named menu that cannot be loaded fails the call before a window exists.
  if (menu_name && !(style & WS_CHILD)) {
    menu = ::LoadMenuW(AfxGetResourceHandle(), menu_name);
    if (!menu) return FALSE;
  }
  m_strTitle = title;
  if (!CreateEx(ex_style, class_name, title, style, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                AfxSafeHwnd(parent), menu, context)) {
    if (menu) ::DestroyMenu(menu);
    return FALSE;
  }
  return TRUE;
}

BOOL CFrameWnd::LoadAccelTable(LPCWSTR name) {
  if (m_hAccelTable) return FALSE;
  m_hAccelTable = ::LoadAcceleratorsW(AfxGetResourceHandle(), name);
  return m_hAccelTable != nullptr;
}

BOOL CFrameWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
  m_nIDResource = id;
  HINSTANCE res = AfxGetResourceHandle();
  LPCWSTR cls = FrameWindowClass(::LoadIconW(res, MAKEINTRESOURCEW(id)));
  const CString title = FrameTitle(id);
  // Create fails on a menu it cannot load, so the menu is named only if the resource exists; a
  // frame without one is valid.
  LPCWSTR menu =
      ::FindResourceW(res, MAKEINTRESOURCEW(id), reinterpret_cast<LPCWSTR>(RT_MENU)) ? MAKEINTRESOURCEW(id) : nullptr;
  if (!Create(cls, title, style, rectDefault, parent, menu, 0, context)) return FALSE;
  if (!m_hAccelTable) LoadAccelTable(MAKEINTRESOURCEW(id));
  return TRUE;
}

// Returning -1 makes the creation of the window fail. The client is made before the layout, which
// must find it to give it a size: views and the MDI client start out with no extent.
int CFrameWnd::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
  if (cs->dwExStyle & WS_EX_MDICHILD)   // an MDI child's parameters arrive wrapped
    context = cs->lpCreateParams
                  ? reinterpret_cast<CCreateContext*>(static_cast<MDICREATESTRUCTW*>(cs->lpCreateParams)->lParam)
                  : nullptr;
  if (!OnCreateClient(cs, context)) return -1;
  RecalcLayout();
  return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
  if (context && context->m_pNewViewClass) return CreateView(context) != nullptr;
  return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
  CObject* obj = context->m_pNewViewClass->CreateObject();
  if (!obj || !obj->IsKindOf(RUNTIME_CLASS(CWnd))) {
    delete obj;
    return nullptr;
  }
  auto* view = static_cast<CWnd*>(obj);
  // Set before Create, so that the view's own creation handlers can already find their frame in
  // the context.
  context->m_pCurrentFrame = this;
  // A view that fails to be created has released itself (PostNcDestroy).
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, id, context)) return nullptr;
  if (view->IsKindOf(RUNTIME_CLASS(CView))) context->m_pLastView = static_cast<CView*>(view);
  return view;
}

void CFrameWnd::OnDestroy() {
  // Windows destroys the children after the parent's WM_DESTROY, so the pointer is dropped while
  // the view still exists and later messages do not reach it through the frame.
  m_pViewActive = nullptr;
  // A child frame leaves its table alone, so one table can serve several children.
  if (m_hAccelTable && !(GetStyle() & WS_CHILD)) {
    ::DestroyAcceleratorTable(m_hAccelTable);
    m_hAccelTable = nullptr;
  }
  CWnd::OnDestroy();
}

void CFrameWnd::OnClose() {
  // While print preview is shown, closing ends the preview.
  if (m_lpfnCloseProc && m_lpfnCloseProc(this)) return;
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    DestroyWindow();   // OnNcDestroy posts the quit
    return;
  }
  DestroyWindow();
}

void CFrameWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // A minimised frame has no client area to share out; a layout then would squeeze the view to
  // nothing.
  if (type != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd* old) {
  if (m_pViewActive && m_pViewActive->m_hWnd)
    m_pViewActive->SetFocus();
  else
    CWnd::OnSetFocus(old);
}

BOOL CFrameWnd::OnEraseBkgnd(CDC* dc) {
  // The view covers the client area: erasing under it would only flicker.
  if (m_pViewActive && m_pViewActive->m_hWnd) return TRUE;
  return CWnd::OnEraseBkgnd(dc);
}

void CFrameWnd::RecalcLayout(BOOL) {
  if (RecalcPreviewLayout()) return;
  // The control bars take their edges and the window with the id AFX_IDW_PANE_FIRST gets the rest,
  // so the view or MDI client that is to fill the frame must bear that id.
  RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, AFX_IDW_PANE_FIRST);
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
  CView* old = m_pViewActive;
  if (view == old) return;
  // Stored before the notifications, so that a handler asking the frame gets the new view. The old
  // view hears first, and either may be null.
  m_pViewActive = view;
  if (notify && old) old->OnActivateView(FALSE, view, old);
  if (notify && view) view->OnActivateView(TRUE, view, old);
}

void CFrameWnd::ActivateFrame(int cmd_show) {
  // With -1 a visible frame is shown at its present size, so a maximised one stays so, and a
  // hidden one is shown normally.
  if (cmd_show == -1) cmd_show = IsWindowVisible() ? SW_SHOW : SW_SHOWNORMAL;
  ShowWindow(cmd_show);
  if (IsWindowVisible()) BringWindowToTop();
}

void CFrameWnd::InitialUpdateFrame(void*, BOOL make_visible) {
  if (!m_pViewActive) {
    // The view is looked for under the id the layout uses. GetDlgItem can return a temporary CWnd,
    // whose class tells nothing, so the permanent object of the handle is tested.
    CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST);
    CWnd* perm = pane ? FromHandlePermanent(pane->m_hWnd) : nullptr;
    if (perm && perm->IsKindOf(RUNTIME_CLASS(CView))) SetActiveView(static_cast<CView*>(perm), FALSE);
  }
  // The views get their first update before the frame is shown, and the active one hears of its
  // activation last. With make_visible FALSE it is not told here.
  SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
  if (make_visible) {
    ActivateFrame(-1);
    if (m_pViewActive) m_pViewActive->OnActivateView(TRUE, m_pViewActive, m_pViewActive);
  }
  OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL) {
  if (!m_strTitle.IsEmpty()) {
    CString now;
    GetWindowText(now);
    // This also runs at idle time, so the text is set only when it differs, which spares needless
    // repaints of the caption.
    if (now != m_strTitle && !(m_dwFrameStyle & FWS_ADDTOTITLE)) SetWindowText(m_strTitle);
  }
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* handler_info) {
  CView* view = GetActiveView();
  if (view && view->OnCmdMsg(nID, nCode, extra, handler_info)) return TRUE;
  if (CWnd::OnCmdMsg(nID, nCode, extra, handler_info)) return TRUE;
  // A child frame leaves the application to the top-level frame, which routes after it.
  if (GetStyle() & WS_CHILD) return FALSE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(nID, nCode, extra, handler_info);
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  return CWnd::OnCommand(wParam, lParam);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hAccelTable)
    return ::TranslateAcceleratorW(m_hWnd, m_hAccelTable, msg);
  return FALSE;
}

void CFrameWnd::OnInitMenuPopup(CMenu* menu, UINT, BOOL sys_menu) {
  if (sys_menu) return;
  CCmdUI state;
  state.m_pMenu = menu;
  state.m_nIndexMax = menu->GetMenuItemCount();
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
    state.m_nID = menu->GetMenuItemID(state.m_nIndex);
    if (state.m_nID == 0) continue;   // separator
    if (state.m_nID == static_cast<UINT>(-1)) {
      // A popup: take the state of its first item's command, as the items share one purpose.
      CMenu* sub = menu->GetSubMenu(state.m_nIndex);
      // The first item's id stands in for the popup's missing one. A popup that is empty, or
      // starts with a separator or another popup, is left as it is.
      if (!sub || (state.m_nID = sub->GetMenuItemID(0)) == 0 || state.m_nID == static_cast<UINT>(-1)) continue;
      state.m_pSubMenu = sub;
      state.DoUpdate(this, FALSE);
      state.m_pSubMenu = nullptr;
    } else {
      state.m_pSubMenu = nullptr;
      // The MDI client's entries for its children (the Window menu's list) have no handler of their
      // own: the client checks the active one and activates the one chosen.
      const bool child_entry =
          state.m_nID > AFX_IDW_PANE_FIRST && state.m_nID <= AFX_IDW_PANE_LAST && IsKindOf(RUNTIME_CLASS(CMDIFrameWnd));
      // The second argument asks for an item without a handler to be disabled. It is withheld from
      // ids of 0xF000 and up and from the MDI child entries, which would otherwise be greyed
      // although they work.
      state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000 && !child_entry);
    }
    state.m_nIndexMax = menu->GetMenuItemCount();   // a handler may have changed the menu
  }
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
  OnUpdateFrameTitle(TRUE);
  return 0;
}

// ---- CMDIFrameWnd ----

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
ON_COMMAND_RANGE(ID_WINDOW_ARRANGE, ID_WINDOW_TILE_VERT, OnWindowCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_WINDOW_ARRANGE, ID_WINDOW_TILE_VERT, OnUpdateWindowCommand)
END_MESSAGE_MAP()

HMENU CMDIFrameWnd::GetWindowMenuPopup(HMENU menu_bar) {
  if (!menu_bar) return nullptr;
  // The search runs from the right and takes the first popup that directly holds a command from
  // ID_WINDOW_NEW to ID_WINDOW_TILE_VERT; nested popups are not entered.
  for (int i = ::GetMenuItemCount(menu_bar) - 1; i >= 0; --i) {
    HMENU sub = ::GetSubMenu(menu_bar, i);
    if (!sub) continue;
    for (int j = 0, n = ::GetMenuItemCount(sub); j < n; ++j) {
      UINT id = ::GetMenuItemID(sub, j);
      if (id >= ID_WINDOW_NEW && id <= ID_WINDOW_TILE_VERT) return sub;
    }
  }
  return nullptr;
}

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT cs, CCreateContext*) {
  CMenu* menu = CMenu::FromHandle(GetWindowMenuPopup(cs->hMenu));
  return CreateClient(cs, menu);
}

BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCT cs, CMenu* window_menu) {
  CLIENTCREATESTRUCT ccs = {};
  ccs.hWindowMenu = window_menu ? window_menu->m_hMenu : nullptr;
  // Windows numbers the children upwards from here: the second gets AFX_IDW_PANE_FIRST + 2.
  // OnCommand and OnInitMenuPopup recognise the entries by this range, so the three places must
  // agree.
  ccs.idFirstChild = AFX_IDW_PANE_FIRST + 1;   // the client itself is the frame's pane
  // MDIS_ALLCHILDSTYLES lets a child be created with just the styles given, which
  // CMDIChildWnd::Create needs when it leaves out WS_VISIBLE.
  DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | MDIS_ALLCHILDSTYLES;
  (void)cs;
  m_hWndMDIClient = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"MDICLIENT", nullptr, style, 0, 0, 0, 0, m_hWnd,
                                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_PANE_FIRST)),
                                      AfxGetInstanceHandle(), &ccs);
  return m_hWndMDIClient != nullptr;
}

LRESULT CMDIFrameWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return ::DefFrameProcW(m_hWnd, m_hWndMDIClient, msg, wParam, lParam);
}

// A zero lParam means a menu or accelerator and not a control. FALSE leaves the message unhandled,
// so it goes on to DefWindowProc, where DefFrameProc activates the chosen child.
BOOL CMDIFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Window-menu entries for the children are the client's business.
  if (lParam == 0 && LOWORD(wParam) > AFX_IDW_PANE_FIRST && LOWORD(wParam) <= AFX_IDW_PANE_LAST) return FALSE;
  return CFrameWnd::OnCommand(wParam, lParam);
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const {
  if (!m_hWndMDIClient) return nullptr;
  HWND h =
      reinterpret_cast<HWND>(::SendMessageW(m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized)));
  CWnd* w = FromHandlePermanent(h);
  return w && w->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)) ? static_cast<CMDIChildWnd*>(w) : nullptr;
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
  CMDIChildWnd* child = MDIGetActive();
  return child ? static_cast<CFrameWnd*>(child) : this;
}

CView* CMDIFrameWnd::GetActiveView() const {
  if (IsInPreviewMode()) return m_pViewActive;   // the preview, not the child frames behind it
  CMDIChildWnd* child = MDIGetActive();
  return child ? child->GetActiveView() : m_pViewActive;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* handler_info) {
  if (IsInPreviewMode()) return CFrameWnd::OnCmdMsg(nID, nCode, extra, handler_info);
  // The order is the child's view, the child, this frame, the application. The child's WS_CHILD
  // style stops it in CFrameWnd::OnCmdMsg before the application, which is therefore asked after
  // this frame has had its turn.
  if (CMDIChildWnd* child = MDIGetActive(); child && child->OnCmdMsg(nID, nCode, extra, handler_info)) return TRUE;
  if (CWnd::OnCmdMsg(nID, nCode, extra, handler_info)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(nID, nCode, extra, handler_info);
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* msg) {
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
    // The MDI keys, such as Ctrl+F4 and Ctrl+F6, go first, so the program's own table does not
    // take them over.
    if (m_hWndMDIClient && ::TranslateMDISysAccel(m_hWndMDIClient, msg)) return TRUE;
    if (m_hAccelTable && ::TranslateAcceleratorW(m_hWnd, m_hAccelTable, msg)) return TRUE;
  }
  return FALSE;
}

void CMDIFrameWnd::RecalcLayout(BOOL notify) {
  CFrameWnd::RecalcLayout(notify);
}

CMDIChildWnd* CMDIFrameWnd::CreateNewChild(CRuntimeClass* rc, UINT id, HMENU menu, HACCEL accel) {
  return AfxCreateNewChild(this, rc, id, nullptr, menu, accel);
}

void CMDIFrameWnd::OnWindowCommand(UINT id) {
  switch (id) {
    case ID_WINDOW_ARRANGE: MDIIconArrange(); break;
    case ID_WINDOW_CASCADE: MDICascade(); break;
    case ID_WINDOW_TILE_HORZ: MDITile(MDITILE_HORIZONTAL); break;
    case ID_WINDOW_TILE_VERT: MDITile(MDITILE_VERTICAL); break;
    default: break;
  }
}

void CMDIFrameWnd::OnUpdateWindowCommand(CCmdUI* ui) {
  ui->Enable(MDIGetActive() != nullptr);
}

// ---- CMDIChildWnd ----

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
ON_WM_MDIACTIVATE()
ON_WM_SIZE()
ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

BOOL CMDIChildWnd::PreCreateWindow(CREATESTRUCTW& cs) {
  cs.dwExStyle |= WS_EX_MDICHILD;
  return CFrameWnd::PreCreateWindow(cs);
}

BOOL CMDIChildWnd::Create(LPCWSTR class_name, LPCWSTR title, DWORD style, const RECT& rect, CMDIFrameWnd* parent,
                          CCreateContext* context) {
  if (!parent) {
    CWnd* main = AfxGetMainWnd();
    if (main && main->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd))) parent = static_cast<CMDIFrameWnd*>(main);
  }
  if (!parent || !parent->m_hWndMDIClient) {
    // No window exists whose destruction would release the object, so it is done here. After FALSE
    // the caller must neither use nor delete it.
    PostNcDestroy();
    return FALSE;
  }
  m_strTitle = title;
  CREATESTRUCTW cs = {};
  cs.style = style | WS_CHILD;
  cs.dwExStyle = WS_EX_MDICHILD;
  cs.lpszClass = class_name;
  cs.lpszName = title;
  cs.x = rect.left, cs.y = rect.top, cs.cx = rect.right - rect.left, cs.cy = rect.bottom - rect.top;
  cs.hwndParent = parent->m_hWndMDIClient;
  // WM_MDICREATE goes past CreateEx, so PreCreateWindow is called by hand, and its changes are
  // then copied into the MDI structure.
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  MDICREATESTRUCTW mcs = {};
  mcs.szClass = cs.lpszClass;
  mcs.szTitle = cs.lpszName;
  mcs.hOwner = AfxGetInstanceHandle();
  mcs.x = cs.x, mcs.y = cs.y, mcs.cx = cs.cx, mcs.cy = cs.cy;
  // The child starts hidden and is shown in its wanted state below, when OnCreate has already
  // built its view.
  mcs.style = cs.style & ~(WS_MAXIMIZE | WS_VISIBLE);
  mcs.lParam = reinterpret_cast<LPARAM>(context);
  // The hook ties this object to the window created inside the next SendMessage, so that WM_CREATE
  // already reaches it. It must come off right after, and removing it reports whether a window
  // took the object.
  AfxHookWindowCreate(this);
  HWND h =
      reinterpret_cast<HWND>(::SendMessageW(parent->m_hWndMDIClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  bool attached = AfxUnhookWindowCreate();
  if (!h) {
    if (!attached) PostNcDestroy();   // failed before the window existed: release as a destroyed one would
    return FALSE;
  }
  // Activation follows the showing and leads to OnMDIActivate, which brings in the child's menu
  // and tells its view.
  if (cs.style & WS_VISIBLE) {
    ::ShowWindow(h, (cs.style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    ::SendMessageW(parent->m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(h), 0);
  }
  return TRUE;
}

BOOL CMDIChildWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
  m_nIDResource = id;
  HINSTANCE res = AfxGetResourceHandle();
  LPCWSTR cls = FrameWindowClass(::LoadIconW(res, MAKEINTRESOURCEW(id)));
  const CString title = FrameTitle(id);
  // Another kind of parent becomes null, which makes Create fall back to the main window. Unlike
  // in CFrameWnd::LoadFrame, no menu or accelerators are loaded here.
  CMDIFrameWnd* frame =
      parent && parent->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)) ? static_cast<CMDIFrameWnd*>(parent) : nullptr;
  if (!Create(cls, title, style, rectDefault, frame, context)) return FALSE;
  return TRUE;
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const {
  HWND client = ::GetParent(m_hWnd);
  CWnd* frame = FromHandlePermanent(::GetParent(client));
  return frame && frame->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)) ? static_cast<CMDIFrameWnd*>(frame) : nullptr;
}

LRESULT CMDIChildWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return ::DefMDIChildProcW(m_hWnd, msg, wParam, lParam);
}

BOOL CMDIChildWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  // The MDI client has to destroy the child, so that it can activate another one and drop the
  // entry from the Window menu.
  MDIDestroy();
  return TRUE;
}

void CMDIChildWnd::ActivateFrame(int cmd_show) {
  if (cmd_show == -1) cmd_show = SW_SHOW;
  if (!IsWindowVisible()) ShowWindow(cmd_show == SW_SHOW ? SW_SHOWNORMAL : cmd_show);
  MDIActivate();
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG* msg) {
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hAccelTable) {
    CMDIFrameWnd* frame = GetMDIFrame();
    // The command goes to the MDI frame, whose OnCmdMsg offers it to the active child first, so
    // keys and menus take the same route.
    if (::TranslateAcceleratorW(frame ? frame->m_hWnd : m_hWnd, m_hAccelTable, msg)) return TRUE;
  }
  return FALSE;
}

void CMDIChildWnd::OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) {
  CWnd::OnMDIActivate(activate, activated, deactivated);
  if (m_hMenuShared && activate) {
    CMDIFrameWnd* frame = GetMDIFrame();
    if (frame) {
      // The client needs the popup in which it is to list the children. Setting the menu does not
      // redraw the bar, hence DrawMenuBar.
      HMENU window_menu = frame->GetWindowMenuPopup(m_hMenuShared);
      ::SendMessageW(frame->m_hWndMDIClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(m_hMenuShared),
                     reinterpret_cast<LPARAM>(window_menu));
      ::DrawMenuBar(frame->m_hWnd);
    }
  }
  if (CView* view = GetActiveView()) view->OnActivateView(activate, view, view);
}

void CMDIChildWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);   // DefMDIChildProc keeps the MDI state (maximised children) right
  if (type != SIZE_MINIMIZED) RecalcLayout();
}

int CMDIChildWnd::OnMouseActivate(CWnd* top, UINT hit, UINT msg) {
  int r = CWnd::OnMouseActivate(top, hit, msg);
  if (r == MA_NOACTIVATE || r == MA_NOACTIVATEANDEAT) return r;
  // WM_MOUSEACTIVATE passes up from the window clicked, so a click in the child's view brings the
  // child forward too. A child that is already active is not activated again.
  if (CMDIFrameWnd* frame = GetMDIFrame(); frame && frame->MDIGetActive() != this) MDIActivate();
  return r;
}
