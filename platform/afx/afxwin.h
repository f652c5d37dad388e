// Windows, message maps and command routing, the application object, frames, views, dialogs with data
// exchange, GDI wrappers and menus. Each class wraps its Win32 counterpart's handle and calls.
#pragma once

#include <windows.h>
// after windows.h
#include <commctrl.h>

#include "platform/afx/afx.h"

class CWnd;
class CWinApp;
class CFrameWnd;
class CMDIFrameWnd;
class CMDIChildWnd;
class CView;
class CDC;
class CMenu;
class CCmdUI;
class CScrollBar;
class CDataExchange;
struct CPrintInfo;
struct CCreateContext;

HINSTANCE AfxGetResourceHandle();

// The handle of a possibly null wrapper: its window, GDI object, menu or device context.
template <class T>
auto AfxHandleOf(const T* p) {
  if constexpr (requires { p->m_hWnd; })
    return p ? p->m_hWnd : HWND{};
  else if constexpr (requires { p->m_hObject; })
    return p ? p->m_hObject : HGDIOBJ{};
  else if constexpr (requires { p->m_hMenu; })
    return p ? p->m_hMenu : HMENU{};
  else
    return p ? p->m_hDC : HDC{};
}
#define AfxSafeHwnd(w) AfxHandleOf(w)
#define AfxSafeHandle(o) AfxHandleOf(o)
#define AfxSafeHmenu(m) AfxHandleOf(m)
#define AfxSafeHdc(d) AfxHandleOf(d)

// ---- framework message numbers and ids ----

#define WM_SIZEPARENT 0x0361   // lParam: AFX_SIZEPARENTPARAMS*, sent to children while laying out a frame
#define WM_SETMESSAGESTRING 0x0362
#define WM_IDLEUPDATECMDUI 0x0363   // wParam: TRUE to disable items without a handler
#define WM_INITIALUPDATE 0x0364
#define WM_KICKIDLE 0x036A       // sent to a modal dialog when its loop goes idle
#define WM_REFLECT_BASE 0xBC00   // a parent's notification offered back to the child it came from

#define AFX_IDW_CONTROLBAR_FIRST 0xE800
#define AFX_IDW_CONTROLBAR_LAST 0xE8FF
#define AFX_IDW_PANE_FIRST 0xE900
#define AFX_IDW_PANE_LAST 0xE9FF
#define AFX_IDS_APP_TITLE 0xE000
#define AFX_IDP_PARSE_INT 0xF110
#define ID_WINDOW_NEW 0xE130
#define ID_WINDOW_ARRANGE 0xE131
#define ID_WINDOW_CASCADE 0xE132
#define ID_WINDOW_TILE_HORZ 0xE133
#define ID_WINDOW_TILE_VERT 0xE134
#define ID_APP_EXIT 0xE141
#define ID_FILE_MRU_FILE1 0xE110
#define ID_FILE_MRU_FILE16 0xE11F
#define ID_APPLY_NOW 0x3021
#define ID_WIZBACK 0x3023
#define ID_WIZNEXT 0x3024
#define ID_WIZFINISH 0x3025

#define FWS_ADDTOTITLE 0x00008000L   // frame style bit, stripped before the window is created

#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI (-1)
#define CN_NOTIFY_BASE 0x10000   // nCode of a WM_NOTIFY route: (WM_NOTIFY << 16) | low word of the code

struct AFX_SIZEPARENTPARAMS {
  HDWP hDWP;   // null: only measure
  RECT rect;   // the space still free; a bar takes its part from it
  SIZE sizeTotal;
  BOOL bStretch;
};

struct AFX_NOTIFY {
  LRESULT* pResult;
  NMHDR* pNMHDR;
};

// ---- message maps ----

class CCmdTarget;

// The message being dispatched. A handler thunk cracks it, calls the member and stores the result.
struct AFX_MSGCALL {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result;
  UINT id;       // command or control id for command routes
  void* extra;   // CCmdUI* for update handlers, AFX_NOTIFY* for notifications
};

typedef BOOL (*AFX_THUNK)(CCmdTarget* target, AFX_MSGCALL& call);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;             // window message, WM_COMMAND/WM_NOTIFY for routes, 0 ends the table
  UINT nCode;                // control notification code, CN_COMMAND or CN_UPDATE_COMMAND_UI
  UINT nID, nLastID;         // id range for routes
  const UINT* pRegistered;   // for ON_REGISTERED_MESSAGE: the variable holding the message number
  AFX_THUNK pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget;
  const AFX_MSGMAP_ENTRY* pEntry;
};

#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)        \
  const AFX_MSGMAP* theClass::GetMessageMap() const { \
    return GetThisMessageMap();                       \
  }                                                   \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {   \
    typedef theClass ThisClass;                       \
    typedef baseClass TheBaseClass;                   \
    static_assert(sizeof(ThisClass) > 0);             \
    static const AFX_MSGMAP_ENTRY entries_[] = {
#define END_MESSAGE_MAP()                                                      \
  { 0, 0, 0, 0, nullptr, nullptr }                                             \
  }                                                                            \
  ;                                                                            \
  static const AFX_MSGMAP map_ = {&TheBaseClass::GetThisMessageMap, entries_}; \
  return &map_;                                                                \
  }

// One entry whose thunk runs `...` with p_ (this class) and m_ (the AFX_MSGCALL) in scope.
#define AFX_MSG_ENTRY(msg, code, id_, last_, ...) \
  {(msg),                                         \
   static_cast<UINT>(code),                       \
   static_cast<UINT>(id_),                        \
   static_cast<UINT>(last_),                      \
   nullptr,                                       \
   [](CCmdTarget* t_, AFX_MSGCALL& m_) -> BOOL {  \
     ThisClass* p_ = static_cast<ThisClass*>(t_); \
     (void)p_;                                    \
     (void)m_;                                    \
     __VA_ARGS__                                  \
   }},
#define AFX_WM(msg, ...) AFX_MSG_ENTRY(msg, 0, 0, 0, __VA_ARGS__)

#define AFX_WP m_.wParam
#define AFX_LP m_.lParam
#define AFX_PT CPoint(m_.lParam)
#define AFX_WND(h) CWnd::FromHandle(reinterpret_cast<HWND>(h))

// Commands and update handlers
#define ON_COMMAND(id_, fn) AFX_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id_, id_, p_->fn(); return TRUE;)
#define ON_COMMAND_EX(id_, fn) AFX_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id_, id_, return p_->fn(m_.id);)
#define ON_COMMAND_RANGE(id_, last_, fn) AFX_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id_, last_, p_->fn(m_.id); return TRUE;)
#define ON_COMMAND_EX_RANGE(id_, last_, fn) AFX_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id_, last_, return p_->fn(m_.id);)
#define ON_UPDATE_COMMAND_UI(id_, fn) \
  AFX_MSG_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id_, id_, p_->fn(static_cast<CCmdUI*>(m_.extra)); return TRUE;)
#define ON_UPDATE_COMMAND_UI_RANGE(id_, last_, fn) \
  AFX_MSG_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id_, last_, p_->fn(static_cast<CCmdUI*>(m_.extra)); return TRUE;)
#define ON_CONTROL(code, id_, fn) AFX_MSG_ENTRY(WM_COMMAND, code, id_, id_, p_->fn(); return TRUE;)
#define ON_CONTROL_RANGE(code, id_, last_, fn) AFX_MSG_ENTRY(WM_COMMAND, code, id_, last_, p_->fn(m_.id); return TRUE;)
#define ON_CONTROL_REFLECT(code, fn) AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, p_->fn(); return TRUE;)
#define ON_CONTROL_REFLECT_EX(code, fn) AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, return p_->fn();)
#define ON_BN_CLICKED(id_, fn) ON_CONTROL(BN_CLICKED, id_, fn)
#define ON_BN_DOUBLECLICKED(id_, fn) ON_CONTROL(BN_DOUBLECLICKED, id_, fn)
#define ON_EN_CHANGE(id_, fn) ON_CONTROL(EN_CHANGE, id_, fn)
#define ON_EN_UPDATE(id_, fn) ON_CONTROL(EN_UPDATE, id_, fn)
#define ON_EN_KILLFOCUS(id_, fn) ON_CONTROL(EN_KILLFOCUS, id_, fn)
#define ON_EN_SETFOCUS(id_, fn) ON_CONTROL(EN_SETFOCUS, id_, fn)
#define ON_CBN_SELCHANGE(id_, fn) ON_CONTROL(CBN_SELCHANGE, id_, fn)
#define ON_CBN_SELENDOK(id_, fn) ON_CONTROL(CBN_SELENDOK, id_, fn)
#define ON_CBN_EDITCHANGE(id_, fn) ON_CONTROL(CBN_EDITCHANGE, id_, fn)
#define ON_CBN_DROPDOWN(id_, fn) ON_CONTROL(CBN_DROPDOWN, id_, fn)
#define ON_CBN_CLOSEUP(id_, fn) ON_CONTROL(CBN_CLOSEUP, id_, fn)
#define ON_CBN_KILLFOCUS(id_, fn) ON_CONTROL(CBN_KILLFOCUS, id_, fn)
#define ON_LBN_SELCHANGE(id_, fn) ON_CONTROL(LBN_SELCHANGE, id_, fn)
#define ON_LBN_DBLCLK(id_, fn) ON_CONTROL(LBN_DBLCLK, id_, fn)
#define ON_STN_CLICKED(id_, fn) ON_CONTROL(STN_CLICKED, id_, fn)
#define ON_STN_DBLCLK(id_, fn) ON_CONTROL(STN_DBLCLK, id_, fn)
#define ON_NOTIFY(code, id_, fn)                                                                   \
  AFX_MSG_ENTRY(WM_NOTIFY, (code)&0xFFFF, id_, id_, auto* n_ = static_cast<AFX_NOTIFY*>(m_.extra); \
                p_->fn(n_->pNMHDR, n_->pResult); return TRUE;)
#define ON_NOTIFY_RANGE(code, id_, last_, fn)                                                        \
  AFX_MSG_ENTRY(WM_NOTIFY, (code)&0xFFFF, id_, last_, auto* n_ = static_cast<AFX_NOTIFY*>(m_.extra); \
                p_->fn(m_.id, n_->pNMHDR, n_->pResult); return TRUE;)
#define ON_NOTIFY_EX(code, id_, fn)                                                                \
  AFX_MSG_ENTRY(WM_NOTIFY, (code)&0xFFFF, id_, id_, auto* n_ = static_cast<AFX_NOTIFY*>(m_.extra); \
                return p_->fn(m_.id, n_->pNMHDR, n_->pResult);)
#define ON_NOTIFY_REFLECT(code, fn)                                                                              \
  AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, (code)&0xFFFF, 0, 0, auto* n_ = static_cast<AFX_NOTIFY*>(m_.extra); \
                p_->fn(n_->pNMHDR, n_->pResult); return TRUE;)
#define ON_NOTIFY_REFLECT_EX(code, fn)                                                                           \
  AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, (code)&0xFFFF, 0, 0, auto* n_ = static_cast<AFX_NOTIFY*>(m_.extra); \
                return p_->fn(n_->pNMHDR, n_->pResult);)

// Window messages
#define ON_MESSAGE(msg, fn) AFX_WM(msg, m_.result = p_->fn(AFX_WP, AFX_LP); return TRUE;)
#define ON_REGISTERED_MESSAGE(var, fn)                                  \
  {0, 0, 0, 0, &(var), [](CCmdTarget* t_, AFX_MSGCALL& m_) -> BOOL {    \
     m_.result = static_cast<ThisClass*>(t_)->fn(m_.wParam, m_.lParam); \
     return TRUE;                                                       \
   }},
#define ON_WM_CREATE() \
  AFX_WM(WM_CREATE, m_.result = p_->OnCreate(reinterpret_cast<LPCREATESTRUCT>(AFX_LP)); return TRUE;)
#define ON_WM_DESTROY() AFX_WM(WM_DESTROY, p_->OnDestroy(); return TRUE;)
#define ON_WM_NCDESTROY() AFX_WM(WM_NCDESTROY, p_->OnNcDestroy(); return TRUE;)
#define ON_WM_CLOSE() AFX_WM(WM_CLOSE, p_->OnClose(); return TRUE;)
#define ON_WM_PAINT() AFX_WM(WM_PAINT, p_->OnPaint(); return TRUE;)
#define ON_WM_NCPAINT() AFX_WM(WM_NCPAINT, p_->OnNcPaint(); return TRUE;)
#define ON_WM_ERASEBKGND() \
  AFX_WM(WM_ERASEBKGND, m_.result = p_->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(AFX_WP))); return TRUE;)
#define ON_WM_SIZE() \
  AFX_WM(WM_SIZE, p_->OnSize(static_cast<UINT>(AFX_WP), (short)LOWORD(AFX_LP), (short)HIWORD(AFX_LP)); return TRUE;)
#define ON_WM_SIZING()                                                                                           \
  AFX_WM(WM_SIZING, p_->OnSizing(static_cast<UINT>(AFX_WP), reinterpret_cast<LPRECT>(AFX_LP)); m_.result = TRUE; \
         return TRUE;)
#define ON_WM_MOVE() AFX_WM(WM_MOVE, p_->OnMove((short)LOWORD(AFX_LP), (short)HIWORD(AFX_LP)); return TRUE;)
#define ON_WM_TIMER() AFX_WM(WM_TIMER, p_->OnTimer(static_cast<UINT_PTR>(AFX_WP)); return TRUE;)
#define ON_WM_SHOWWINDOW() \
  AFX_WM(WM_SHOWWINDOW, p_->OnShowWindow(static_cast<BOOL>(AFX_WP), static_cast<UINT>(AFX_LP)); return TRUE;)
#define ON_WM_ENABLE() AFX_WM(WM_ENABLE, p_->OnEnable(static_cast<BOOL>(AFX_WP)); return TRUE;)
#define ON_WM_SETFOCUS() AFX_WM(WM_SETFOCUS, p_->OnSetFocus(AFX_WND(AFX_WP)); return TRUE;)
#define ON_WM_KILLFOCUS() AFX_WM(WM_KILLFOCUS, p_->OnKillFocus(AFX_WND(AFX_WP)); return TRUE;)
#define ON_WM_ACTIVATE() \
  AFX_WM(WM_ACTIVATE, p_->OnActivate(LOWORD(AFX_WP), AFX_WND(AFX_LP), static_cast<BOOL>(HIWORD(AFX_WP))); return TRUE;)
#define ON_WM_MOUSEACTIVATE()                                                                                \
  AFX_WM(WM_MOUSEACTIVATE, m_.result = p_->OnMouseActivate(AFX_WND(AFX_WP), LOWORD(AFX_LP), HIWORD(AFX_LP)); \
         return TRUE;)
#define ON_WM_MDIACTIVATE()                                                                                 \
  AFX_WM(WM_MDIACTIVATE,                                                                                    \
         p_->OnMDIActivate(reinterpret_cast<HWND>(AFX_LP) == p_->m_hWnd, AFX_WND(AFX_LP), AFX_WND(AFX_WP)); \
         return TRUE;)
#define ON_WM_SETCURSOR() \
  AFX_WM(WM_SETCURSOR, m_.result = p_->OnSetCursor(AFX_WND(AFX_WP), LOWORD(AFX_LP), HIWORD(AFX_LP)); return TRUE;)
#define AFX_MOUSE(msg, fn) AFX_WM(msg, p_->fn(static_cast<UINT>(AFX_WP), AFX_PT); return TRUE;)
#define ON_WM_MOUSEMOVE() AFX_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_MOUSE(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() AFX_MOUSE(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() AFX_MOUSE(WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_MOUSEWHEEL()                                                                                        \
  AFX_WM(WM_MOUSEWHEEL, m_.result = p_->OnMouseWheel(LOWORD(AFX_WP), static_cast<short>(HIWORD(AFX_WP)), AFX_PT); \
         return TRUE;)
#define ON_WM_MOUSEHWHEEL() \
  AFX_WM(WM_MOUSEHWHEEL, p_->OnMouseHWheel(LOWORD(AFX_WP), static_cast<short>(HIWORD(AFX_WP)), AFX_PT); return TRUE;)
#define ON_WM_MOUSELEAVE() AFX_WM(WM_MOUSELEAVE, p_->OnMouseLeave(); return TRUE;)
#define ON_WM_CAPTURECHANGED() AFX_WM(WM_CAPTURECHANGED, p_->OnCaptureChanged(AFX_WND(AFX_LP)); return TRUE;)
#define ON_WM_CANCELMODE() AFX_WM(WM_CANCELMODE, p_->OnCancelMode(); return TRUE;)
#define AFX_KEY(msg, fn) AFX_WM(msg, p_->fn(static_cast<UINT>(AFX_WP), LOWORD(AFX_LP), HIWORD(AFX_LP)); return TRUE;)
#define ON_WM_KEYDOWN() AFX_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() AFX_KEY(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() AFX_KEY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_GETDLGCODE() AFX_WM(WM_GETDLGCODE, m_.result = p_->OnGetDlgCode(); return TRUE;)
#define AFX_SCROLL(msg, fn) \
  AFX_WM(msg, p_->fn(LOWORD(AFX_WP), HIWORD(AFX_WP), reinterpret_cast<CScrollBar*>(AFX_WND(AFX_LP))); return TRUE;)
#define ON_WM_HSCROLL() AFX_SCROLL(WM_HSCROLL, OnHScroll)
#define ON_WM_VSCROLL() AFX_SCROLL(WM_VSCROLL, OnVScroll)
#define ON_WM_CONTEXTMENU() AFX_WM(WM_CONTEXTMENU, p_->OnContextMenu(AFX_WND(AFX_WP), AFX_PT); return TRUE;)
#define ON_WM_INITMENUPOPUP()                                                                                      \
  AFX_WM(WM_INITMENUPOPUP, p_->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(AFX_WP)), LOWORD(AFX_LP), \
                                               static_cast<BOOL>(HIWORD(AFX_LP)));                                 \
         return TRUE;)
#define ON_WM_DRAWITEM()                                                                                    \
  AFX_WM(WM_DRAWITEM, p_->OnDrawItem(static_cast<int>(AFX_WP), reinterpret_cast<LPDRAWITEMSTRUCT>(AFX_LP)); \
         m_.result = TRUE; return TRUE;)
#define ON_WM_MEASUREITEM()                                                                                          \
  AFX_WM(WM_MEASUREITEM, p_->OnMeasureItem(static_cast<int>(AFX_WP), reinterpret_cast<LPMEASUREITEMSTRUCT>(AFX_LP)); \
         m_.result = TRUE; return TRUE;)
#define AFX_CTLCOLOR(msg, type)                                                                           \
  AFX_WM(msg, m_.result = reinterpret_cast<LRESULT>(                                                      \
                  p_->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(AFX_WP)), AFX_WND(AFX_LP), type)); \
         return TRUE;)
#define ON_WM_CTLCOLOR()                             \
  AFX_CTLCOLOR(WM_CTLCOLORMSGBOX, CTLCOLOR_MSGBOX)   \
  AFX_CTLCOLOR(WM_CTLCOLOREDIT, CTLCOLOR_EDIT)       \
  AFX_CTLCOLOR(WM_CTLCOLORLISTBOX, CTLCOLOR_LISTBOX) \
  AFX_CTLCOLOR(WM_CTLCOLORBTN, CTLCOLOR_BTN)         \
  AFX_CTLCOLOR(WM_CTLCOLORDLG, CTLCOLOR_DLG)         \
  AFX_CTLCOLOR(WM_CTLCOLORSCROLLBAR, CTLCOLOR_SCROLLBAR) AFX_CTLCOLOR(WM_CTLCOLORSTATIC, CTLCOLOR_STATIC)
#define ON_WM_GETMINMAXINFO() \
  AFX_WM(WM_GETMINMAXINFO, p_->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(AFX_LP)); return TRUE;)
#define ON_WM_WINDOWPOSCHANGED() \
  AFX_WM(WM_WINDOWPOSCHANGED, p_->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(AFX_LP)); return TRUE;)
#define ON_WM_SYSCOMMAND() AFX_WM(WM_SYSCOMMAND, p_->OnSysCommand(static_cast<UINT>(AFX_WP), AFX_LP); return TRUE;)
#define ON_WM_DROPFILES() AFX_WM(WM_DROPFILES, p_->OnDropFiles(reinterpret_cast<HDROP>(AFX_WP)); return TRUE;)
#define ON_WM_DEVICECHANGE()                                                                                         \
  AFX_WM(WM_DEVICECHANGE, m_.result = p_->OnDeviceChange(static_cast<UINT>(AFX_WP), static_cast<DWORD_PTR>(AFX_LP)); \
         return TRUE;)
#define ON_WM_SETTINGCHANGE()                                                                                 \
  AFX_WM(WM_SETTINGCHANGE, p_->OnSettingChange(static_cast<UINT>(AFX_WP), reinterpret_cast<LPCWSTR>(AFX_LP)); \
         return TRUE;)
#define ON_WM_SYSCOLORCHANGE() AFX_WM(WM_SYSCOLORCHANGE, p_->OnSysColorChange(); return TRUE;)
#define ON_WM_NCHITTEST() AFX_WM(WM_NCHITTEST, m_.result = p_->OnNcHitTest(AFX_PT); return TRUE;)
#define ON_WM_QUERYNEWPALETTE() AFX_WM(WM_QUERYNEWPALETTE, m_.result = p_->OnQueryNewPalette(); return TRUE;)
#define ON_WM_PALETTECHANGED() AFX_WM(WM_PALETTECHANGED, p_->OnPaletteChanged(AFX_WND(AFX_WP)); return TRUE;)

// ---- run-time class of the command targets ----

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  // Looks nID/nCode up in this object's message maps. With handler_info set, only says whether a
  // handler exists (and which); otherwise calls it.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* handler_info);
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();

 protected:
  // Dispatches a window message through the maps; false when no entry takes it.
  BOOL DispatchWindowMessage(AFX_MSGCALL& call);
};

// The state a command's update handler sets: on a menu item or on a control.
class CCmdUI {
 public:
  UINT m_nID = 0;
  UINT m_nIndex = 0;
  CMenu* m_pMenu = nullptr;
  CMenu* m_pSubMenu = nullptr;
  CWnd* m_pOther = nullptr;
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;
  UINT m_nIndexMax = 0;

  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL on = TRUE);
  virtual void SetCheck(int check = 1);
  virtual void SetRadio(BOOL on = TRUE);
  virtual void SetText(LPCWSTR text);
  void ContinueRouting() { m_bContinueRouting = TRUE; }
  // Routes the update through target; when nobody handles it and disable_if_no_handler is set, disables.
  BOOL DoUpdate(CCmdTarget* target, BOOL disable_if_no_handler);
};

// ---- GDI objects ----

class CGdiObject : public CObject {
  DECLARE_DYNAMIC(CGdiObject)
 public:
  CGdiObject() = default;
  ~CGdiObject() override { DeleteObject(); }
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  BOOL Attach(HGDIOBJ h);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  operator HGDIOBJ() const { return m_hObject; }
  int GetObject(int size, void* out) const { return ::GetObjectW(m_hObject, size, out); }
  BOOL CreateStockObject(int index) { return Attach(::GetStockObject(index)); }
  static CGdiObject* FromHandle(HGDIOBJ h);

  HGDIOBJ m_hObject = nullptr;
  bool m_bTemporary = false;   // a wrapper handed out by FromHandle
};

class CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
  BOOL CreatePen(int style, int width, const LOGBRUSH* lb, int n = 0, const DWORD* styles = nullptr) {
    return Attach(::ExtCreatePen(style, width, lb, n, styles));
  }
  BOOL CreatePenIndirect(LPLOGPEN lp) { return Attach(::CreatePenIndirect(lp)); }
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }
  static CPen* FromHandle(HPEN h);
};

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
  BOOL CreateHatchBrush(int index, COLORREF color) { return Attach(::CreateHatchBrush(index, color)); }
  BOOL CreatePatternBrush(class CBitmap* bitmap);
  BOOL CreateSysColorBrush(int index) { return Attach(::GetSysColorBrush(index)); }
  BOOL CreateBrushIndirect(const LOGBRUSH* lb) { return Attach(::CreateBrushIndirect(lb)); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
  static CBrush* FromHandle(HBRUSH h);
};

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)
 public:
  BOOL CreateFontIndirect(const LOGFONTW* lf) { return Attach(::CreateFontIndirectW(lf)); }
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strike, BYTE charset, BYTE out_precision, BYTE clip_precision, BYTE quality, BYTE pitch,
                  LPCWSTR face) {
    return Attach(::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strike, charset,
                                out_precision, clip_precision, quality, pitch, face));
  }
  // Point size in tenths, converted for the screen (or dc) like a dialog's font.
  BOOL CreatePointFont(int point_size_tenths, LPCWSTR face, CDC* dc = nullptr);
  int GetLogFont(LOGFONTW* lf) const { return GetObject(sizeof(LOGFONTW), lf); }
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
  static CFont* FromHandle(HFONT h);
};

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)
 public:
  BOOL LoadBitmap(UINT id) { return Attach(::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id))); }
  BOOL LoadBitmap(LPCWSTR name) { return Attach(::LoadBitmapW(AfxGetResourceHandle(), name)); }
  BOOL CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
    return Attach(::CreateBitmap(w, h, planes, bpp, bits));
  }
  BOOL CreateCompatibleBitmap(CDC* dc, int w, int h);
  int GetBitmap(BITMAP* bm) const { return GetObject(sizeof(BITMAP), bm); }
  CSize GetBitmapDimension() const {
    BITMAP bm = {};
    GetBitmap(&bm);
    return CSize(bm.bmWidth, bm.bmHeight);
  }
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
  static CBitmap* FromHandle(HBITMAP h);
};

class CRgn : public CGdiObject {
  DECLARE_DYNAMIC(CRgn)
 public:
  BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
  BOOL CreateRectRgnIndirect(LPCRECT r) { return Attach(::CreateRectRgnIndirect(r)); }
  BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
  BOOL CreateEllipticRgnIndirect(LPCRECT r) { return Attach(::CreateEllipticRgnIndirect(r)); }
  BOOL CreatePolygonRgn(const POINT* pts, int n, int mode) { return Attach(::CreatePolygonRgn(pts, n, mode)); }
  BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
    return Attach(::CreateRoundRectRgn(l, t, r, b, w, h));
  }
  int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    return ::CombineRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(AfxSafeHandle(a)),
                        static_cast<HRGN>(b ? AfxSafeHandle(b) : nullptr), mode);
  }
  int CopyRgn(const CRgn* src) { return CombineRgn(src, nullptr, RGN_COPY); }
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }
  BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
  BOOL RectInRegion(LPCRECT r) const { return ::RectInRegion(static_cast<HRGN>(m_hObject), r); }
  int GetRgnBox(LPRECT r) const { return ::GetRgnBox(static_cast<HRGN>(m_hObject), r); }
  int OffsetRgn(int dx, int dy) { return ::OffsetRgn(static_cast<HRGN>(m_hObject), dx, dy); }
  BOOL SetRectRgn(int l, int t, int r, int b) { return ::SetRectRgn(static_cast<HRGN>(m_hObject), l, t, r, b); }
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }
  static CRgn* FromHandle(HRGN h);
};

class CPalette : public CGdiObject {
  DECLARE_DYNAMIC(CPalette)
 public:
  BOOL CreatePalette(const LOGPALETTE* lp) { return Attach(::CreatePalette(lp)); }
  BOOL CreateHalftonePalette(CDC* dc);
  UINT GetPaletteEntries(UINT start, UINT n, LPPALETTEENTRY out) const {
    return ::GetPaletteEntries(static_cast<HPALETTE>(m_hObject), start, n, out);
  }
  UINT SetPaletteEntries(UINT start, UINT n, const PALETTEENTRY* in) {
    return ::SetPaletteEntries(static_cast<HPALETTE>(m_hObject), start, n, in);
  }
  int GetEntryCount() const {
    WORD n = 0;
    GetObject(sizeof n, &n);
    return n;
  }
  operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }
  static CPalette* FromHandle(HPALETTE h);
};

// ---- device contexts ----

class CDC : public CObject {
  DECLARE_DYNAMIC(CDC)
 public:
  CDC() = default;
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC = nullptr;         // output
  HDC m_hAttribDC = nullptr;   // queries (the same DC unless set apart)

  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }
  BOOL Attach(HDC h);
  HDC Detach();
  virtual void SetAttribDC(HDC h) { m_hAttribDC = h; }
  virtual void SetOutputDC(HDC h) { m_hDC = h; }
  void ReleaseAttribDC() { m_hAttribDC = nullptr; }
  void ReleaseOutputDC() { m_hDC = nullptr; }
  BOOL CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }
  BOOL CreateDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* dm) {
    return Attach(::CreateDCW(driver, device, output, dm));
  }
  BOOL CreateIC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* dm) {
    return Attach(::CreateICW(driver, device, output, dm));
  }
  BOOL DeleteDC();
  static CDC* FromHandle(HDC h);
  BOOL IsPrinting() const { return m_bPrinting; }
  CWnd* GetWindow() const;

  // objects
  CPen* SelectObject(CPen* p) { return CPen::FromHandle(static_cast<HPEN>(Select(p))); }
  CBrush* SelectObject(CBrush* p) { return CBrush::FromHandle(static_cast<HBRUSH>(Select(p))); }
  CFont* SelectObject(CFont* p) { return CFont::FromHandle(static_cast<HFONT>(Select(p))); }
  CBitmap* SelectObject(CBitmap* p) { return CBitmap::FromHandle(static_cast<HBITMAP>(Select(p))); }
  CGdiObject* SelectObject(CGdiObject* p) { return CGdiObject::FromHandle(Select(p)); }
  int SelectObject(CRgn* r) { return ::SelectClipRgn(m_hDC, static_cast<HRGN>(AfxSafeHandle(r))); }
  HGDIOBJ SelectObject(HGDIOBJ h);
  CGdiObject* SelectStockObject(int index) { return CGdiObject::FromHandle(SelectObject(::GetStockObject(index))); }
  CPalette* SelectPalette(CPalette* p, BOOL background) {
    return CPalette::FromHandle(::SelectPalette(m_hDC, static_cast<HPALETTE>(AfxSafeHandle(p)), background));
  }
  UINT RealizePalette() { return ::RealizePalette(m_hDC); }
  CPen* GetCurrentPen() const { return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN))); }
  CBrush* GetCurrentBrush() const {
    return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
  }
  CFont* GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }
  CBitmap* GetCurrentBitmap() const {
    return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
  }

  // state
  int SaveDC() { return ::SaveDC(m_hDC); }
  BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hAttribDC ? m_hAttribDC : m_hDC, index); }
  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
  int GetROP2() const { return ::GetROP2(m_hDC); }
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
  int SetPolyFillMode(int mode) { return ::SetPolyFillMode(m_hDC, mode); }
  UINT SetTextAlign(UINT flags) { return ::SetTextAlign(m_hDC, flags); }
  int SetArcDirection(int dir) { return ::SetArcDirection(m_hDC, dir); }
  CPoint SetBrushOrg(int x, int y) {
    CPoint old;
    ::SetBrushOrgEx(m_hDC, x, y, &old);
    return old;
  }
  int SetTextCharacterExtra(int extra) { return ::SetTextCharacterExtra(m_hDC, extra); }

  // coordinates
  int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
  int GetMapMode() const { return ::GetMapMode(m_hDC); }
  CPoint SetViewportOrg(int x, int y);
  CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
  CPoint GetViewportOrg() const {
    POINT p;
    ::GetViewportOrgEx(m_hDC, &p);
    return p;
  }
  CPoint OffsetViewportOrg(int dx, int dy);
  CPoint SetWindowOrg(int x, int y);
  CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
  CPoint GetWindowOrg() const {
    POINT p;
    ::GetWindowOrgEx(m_hDC, &p);
    return p;
  }
  CSize SetViewportExt(int cx, int cy) {
    SIZE s;
    ::SetViewportExtEx(m_hDC, cx, cy, &s);
    return s;
  }
  CSize SetWindowExt(int cx, int cy) {
    SIZE s;
    ::SetWindowExtEx(m_hDC, cx, cy, &s);
    return s;
  }
  void LPtoDP(LPPOINT p, int n = 1) const { ::LPtoDP(m_hAttribDC ? m_hAttribDC : m_hDC, p, n); }
  void LPtoDP(LPRECT r) const { LPtoDP(reinterpret_cast<LPPOINT>(r), 2); }
  void LPtoDP(LPSIZE s) const;
  void DPtoLP(LPPOINT p, int n = 1) const { ::DPtoLP(m_hAttribDC ? m_hAttribDC : m_hDC, p, n); }
  void DPtoLP(LPRECT r) const { DPtoLP(reinterpret_cast<LPPOINT>(r), 2); }
  void DPtoLP(LPSIZE s) const;

  // clipping
  int SelectClipRgn(CRgn* r) { return ::SelectClipRgn(m_hDC, r ? static_cast<HRGN>(r->m_hObject) : nullptr); }
  int SelectClipRgn(CRgn* r, int mode) {
    return ::ExtSelectClipRgn(m_hDC, r ? static_cast<HRGN>(r->m_hObject) : nullptr, mode);
  }
  int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
  int IntersectClipRect(LPCRECT r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
  int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
  int ExcludeClipRect(LPCRECT r) { return ExcludeClipRect(r->left, r->top, r->right, r->bottom); }
  int GetClipBox(LPRECT r) const { return ::GetClipBox(m_hDC, r); }
  BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
  BOOL RectVisible(LPCRECT r) const { return ::RectVisible(m_hDC, r); }

  // lines and shapes
  CPoint MoveTo(int x, int y) {
    POINT p;
    ::MoveToEx(m_hDC, x, y, &p);
    return p;
  }
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  CPoint GetCurrentPosition() const {
    POINT p;
    ::GetCurrentPositionEx(m_hDC, &p);
    return p;
  }
  BOOL Polyline(const POINT* pts, int n) { return ::Polyline(m_hDC, pts, n); }
  BOOL PolyPolyline(const POINT* pts, const DWORD* counts, int n) { return ::PolyPolyline(m_hDC, pts, counts, n); }
  BOOL PolyBezier(const POINT* pts, int n) { return ::PolyBezier(m_hDC, pts, n); }
  BOOL Polygon(const POINT* pts, int n) { return ::Polygon(m_hDC, pts, n); }
  BOOL PolyPolygon(const POINT* pts, const INT* counts, int n) { return ::PolyPolygon(m_hDC, pts, counts, n); }
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
  BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  BOOL Ellipse(LPCRECT r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
  BOOL Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return ::Arc(m_hDC, l, t, r, b, x1, y1, x2, y2);
  }
  BOOL Arc(LPCRECT r, POINT a, POINT b) { return Arc(r->left, r->top, r->right, r->bottom, a.x, a.y, b.x, b.y); }
  BOOL Pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return ::Pie(m_hDC, l, t, r, b, x1, y1, x2, y2);
  }
  BOOL Chord(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return ::Chord(m_hDC, l, t, r, b, x1, y1, x2, y2);
  }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
  BOOL SetPixelV(int x, int y, COLORREF c) { return ::SetPixelV(m_hDC, x, y, c); }

  // areas
  void FillRect(LPCRECT r, CBrush* b) { ::FillRect(m_hDC, r, static_cast<HBRUSH>(AfxSafeHandle(b))); }
  void FrameRect(LPCRECT r, CBrush* b) { ::FrameRect(m_hDC, r, static_cast<HBRUSH>(AfxSafeHandle(b))); }
  void InvertRect(LPCRECT r) { ::InvertRect(m_hDC, r); }
  void FillSolidRect(LPCRECT r, COLORREF c);
  void FillSolidRect(int x, int y, int w, int h, COLORREF c) {
    RECT r = {x, y, x + w, y + h};
    FillSolidRect(&r, c);
  }
  void Draw3dRect(LPCRECT r, COLORREF top_left, COLORREF bottom_right);
  void Draw3dRect(int x, int y, int w, int h, COLORREF top_left, COLORREF bottom_right);
  void DrawFocusRect(LPCRECT r) { ::DrawFocusRect(m_hDC, r); }
  BOOL DrawEdge(LPRECT r, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, r, edge, flags); }
  BOOL DrawFrameControl(LPRECT r, UINT type, UINT state) { return ::DrawFrameControl(m_hDC, r, type, state); }
  BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
  BOOL FillRgn(CRgn* r, CBrush* b) { return ::FillRgn(m_hDC, *r, *b); }
  BOOL FrameRgn(CRgn* r, CBrush* b, int w, int h) { return ::FrameRgn(m_hDC, *r, *b, w, h); }
  BOOL PaintRgn(CRgn* r) { return ::PaintRgn(m_hDC, *r); }
  BOOL InvertRgn(CRgn* r) { return ::InvertRgn(m_hDC, *r); }

  // bitmaps
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
  }
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
  }
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
  BOOL TransparentBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, UINT transparent);

  // text
  BOOL TextOut(int x, int y, LPCWSTR s, int n) { return ::TextOutW(m_hDC, x, y, s, n); }
  BOOL TextOut(int x, int y, const CString& s) { return TextOut(x, y, s, s.GetLength()); }
  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT r, LPCWSTR s, UINT n, const INT* dx) {
    return ::ExtTextOutW(m_hDC, x, y, options, r, s, n, dx);
  }
  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT r, const CString& s, const INT* dx) {
    return ExtTextOut(x, y, options, r, s, s.GetLength(), dx);
  }
  int DrawText(LPCWSTR s, int n, LPRECT r, UINT format) { return ::DrawTextW(m_hDC, s, n, r, format); }
  int DrawText(const CString& s, LPRECT r, UINT format) { return DrawText(s, s.GetLength(), r, format); }
  CSize GetTextExtent(LPCWSTR s, int n) const;
  CSize GetTextExtent(const CString& s) const { return GetTextExtent(s, s.GetLength()); }
  CSize GetOutputTextExtent(const CString& s) const { return GetTextExtent(s); }
  BOOL GetTextMetrics(LPTEXTMETRICW tm) const { return ::GetTextMetricsW(m_hAttribDC ? m_hAttribDC : m_hDC, tm); }
  int GetTextFace(int n, LPWSTR out) const { return ::GetTextFaceW(m_hDC, n, out); }

  // device-independent bitmaps
  int SetDIBitsToDevice(int x, int y, DWORD w, DWORD h, int sx, int sy, UINT start, UINT lines, const void* bits,
                        const BITMAPINFO* bmi, UINT usage) {
    return ::SetDIBitsToDevice(m_hDC, x, y, w, h, sx, sy, start, lines, bits, bmi, usage);
  }
  int StretchDIBits(int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits, const BITMAPINFO* bmi,
                    UINT usage, DWORD rop) {
    return ::StretchDIBits(m_hDC, x, y, w, h, sx, sy, sw, sh, bits, bmi, usage, rop);
  }

  // printing
  int StartDoc(LPDOCINFOW di) { return ::StartDocW(m_hDC, di); }
  int EndDoc() { return ::EndDoc(m_hDC); }
  int AbortDoc() { return ::AbortDoc(m_hDC); }
  int StartPage() { return ::StartPage(m_hDC); }
  int EndPage() { return ::EndPage(m_hDC); }

  BOOL m_bPrinting = FALSE;
  bool m_bTemporary = false;

 protected:
  HGDIOBJ Select(const CGdiObject* p) { return SelectObject(p ? p->m_hObject : nullptr); }
  bool m_bOwned = false;   // created here (CreateCompatibleDC and the like): deleted with the object
  friend class CPaintDC;
  friend class CClientDC;
  friend class CWindowDC;
};

class CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps;

 protected:
  HWND m_hWnd;
};

class CClientDC : public CDC {
  DECLARE_DYNAMIC(CClientDC)
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 protected:
  HWND m_hWnd;
};

class CWindowDC : public CDC {
  DECLARE_DYNAMIC(CWindowDC)
 public:
  explicit CWindowDC(CWnd* wnd);
  ~CWindowDC() override;

 protected:
  HWND m_hWnd;
};

// ---- menus ----

class CMenu : public CObject {
  DECLARE_DYNAMIC(CMenu)
 public:
  CMenu() = default;
  ~CMenu() override { DestroyMenu(); }
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;
  HMENU m_hMenu = nullptr;
  bool m_bTemporary = false;
  operator HMENU() const { return m_hMenu; }
  HMENU GetSafeHmenu() const { return m_hMenu; }
  BOOL Attach(HMENU h);
  HMENU Detach();
  static CMenu* FromHandle(HMENU h);
  BOOL CreateMenu() { return Attach(::CreateMenu()); }
  BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
  BOOL LoadMenu(UINT id);
  BOOL LoadMenu(LPCWSTR name);
  BOOL DestroyMenu();
  CMenu* GetSubMenu(int pos) const { return FromHandle(::GetSubMenu(m_hMenu, pos)); }
  UINT GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
  UINT GetMenuItemID(int pos) const { return ::GetMenuItemID(m_hMenu, pos); }
  UINT GetMenuState(UINT id, UINT flags) const { return ::GetMenuState(m_hMenu, id, flags); }
  int GetMenuString(UINT id, CString& out, UINT flags) const;
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) {
    return ::AppendMenuW(m_hMenu, flags, id, text);
  }
  BOOL InsertMenu(UINT pos, UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) {
    return ::InsertMenuW(m_hMenu, pos, flags, id, text);
  }
  BOOL ModifyMenu(UINT pos, UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) {
    return ::ModifyMenuW(m_hMenu, pos, flags, id, text);
  }
  BOOL RemoveMenu(UINT pos, UINT flags) { return ::RemoveMenu(m_hMenu, pos, flags); }
  BOOL DeleteMenu(UINT pos, UINT flags) { return ::DeleteMenu(m_hMenu, pos, flags); }
  UINT CheckMenuItem(UINT id, UINT check) { return ::CheckMenuItem(m_hMenu, id, check); }
  UINT EnableMenuItem(UINT id, UINT enable) { return ::EnableMenuItem(m_hMenu, id, enable); }
  BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags) {
    return ::CheckMenuRadioItem(m_hMenu, first, last, item, flags);
  }
  BOOL SetDefaultItem(UINT item, BOOL by_pos = FALSE) { return ::SetMenuDefaultItem(m_hMenu, item, by_pos); }
  BOOL GetMenuItemInfo(UINT item, LPMENUITEMINFOW info, BOOL by_pos = FALSE) const {
    return ::GetMenuItemInfoW(m_hMenu, item, by_pos, info);
  }
  BOOL SetMenuItemInfo(UINT item, LPMENUITEMINFOW info, BOOL by_pos = FALSE) {
    return ::SetMenuItemInfoW(m_hMenu, item, by_pos, info);
  }
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* wnd, LPCRECT rect = nullptr);
};

// ---- windows ----

// Dispatches messages for every window of ours; attaches the CWnd being created.
LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void AfxHookWindowCreate(CWnd* wnd);
BOOL AfxUnhookWindowCreate();
// Registers (once) a window class of this framework for the given styles and returns its name.
LPCWSTR AfxRegisterWndClass(UINT class_style, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                            HICON icon = nullptr);

class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)
 public:
  CWnd() = default;
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }
  bool operator==(const CWnd& o) const { return m_hWnd == o.m_hWnd; }

  // the handle map: permanent objects are the attached CWnds; others get a temporary wrapper that
  // lives until the application's next idle time
  static CWnd* FromHandle(HWND h);
  static CWnd* FromHandlePermanent(HWND h);
  BOOL Attach(HWND h);
  HWND Detach();
  BOOL SubclassWindow(HWND h);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  virtual BOOL Create(LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                      CCreateContext* context = nullptr);
  virtual BOOL CreateEx(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int w,
                        int h, HWND parent, HMENU menu_or_id, LPVOID param = nullptr);
  BOOL CreateEx(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect, CWnd* parent,
                UINT id, LPVOID param = nullptr) {
    return CreateEx(ex_style, class_name, window_name, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, AfxSafeHwnd(parent), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                    param);
  }
  virtual BOOL DestroyWindow();
  virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual void PostNcDestroy() {}
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual BOOL ContinueModal() { return m_bContinueModal; }
  virtual void EndModalLoop(int result);
  // Runs a modal loop for this window: PreTranslateMessage on the way, WM_KICKIDLE when idle.
  int RunModalLoop(DWORD flags = 0);
  virtual void DoDataExchange(CDataExchange*) {}
  BOOL UpdateData(BOOL save_and_validate = TRUE);
  LRESULT Default();
  // Offers a notification back to the control that sent it (its OnChildNotify).
  static BOOL ReflectChildNotify(HWND child, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

  // Walks from the message's window up to this one, giving each CWnd a PreTranslateMessage.
  static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);

  // state and geometry
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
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
  void MapWindowPoints(CWnd* to, LPRECT r) const {
    ::MapWindowPoints(m_hWnd, AfxSafeHwnd(to), reinterpret_cast<LPPOINT>(r), 2);
  }
  void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, w, h, repaint); }
  void MoveWindow(LPCRECT r, BOOL repaint = TRUE) {
    MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, repaint);
  }
  BOOL SetWindowPos(const CWnd* after, int x, int y, int w, int h, UINT flags) {
    return ::SetWindowPos(m_hWnd, AfxSafeHwnd(after), x, y, w, h, flags);
  }
  BOOL GetWindowPlacement(WINDOWPLACEMENT* wp) const { return ::GetWindowPlacement(m_hWnd, wp); }
  BOOL SetWindowPlacement(const WINDOWPLACEMENT* wp) { return ::SetWindowPlacement(m_hWnd, wp); }
  void CenterWindow(CWnd* alternate = nullptr);
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
  BOOL IsChild(const CWnd* w) const { return ::IsChild(m_hWnd, AfxSafeHwnd(w)); }
  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }

  // text
  void SetWindowText(LPCWSTR s) { ::SetWindowTextW(m_hWnd, s); }
  void GetWindowText(CString& out) const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
  void SetFont(CFont* f, BOOL redraw = TRUE) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(AfxSafeHandle(f)), redraw);
  }
  CFont* GetFont() const { return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0))); }
  HICON SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
  }

  // relatives
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  CWnd* SetParent(CWnd* parent) { return FromHandle(::SetParent(m_hWnd, AfxSafeHwnd(parent))); }
  CWnd* GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
  CWnd* GetTopLevelParent() const;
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
  static CWnd* WindowFromPoint(POINT p) { return FromHandle(::WindowFromPoint(p)); }
  CWnd* ChildWindowFromPoint(POINT p) const { return FromHandle(::ChildWindowFromPoint(m_hWnd, p)); }
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }

  // dialog items
  void SetDlgItemText(int id, LPCWSTR s) { ::SetDlgItemTextW(m_hWnd, id, s); }
  int GetDlgItemText(int id, CString& out) const;
  void SetDlgItemInt(int id, UINT value, BOOL is_signed = TRUE) { ::SetDlgItemInt(m_hWnd, id, value, is_signed); }
  UINT GetDlgItemInt(int id, BOOL* ok = nullptr, BOOL is_signed = TRUE) const {
    return ::GetDlgItemInt(m_hWnd, id, ok, is_signed);
  }
  void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  void CheckRadioButton(int first, int last, int check) { ::CheckRadioButton(m_hWnd, first, last, check); }
  int GetCheckedRadioButton(int first, int last) const;
  LRESULT SendDlgItemMessage(int id, UINT msg, WPARAM w = 0, LPARAM l = 0) const {
    return ::SendDlgItemMessageW(m_hWnd, id, msg, w, l);
  }

  // messages
  LRESULT SendMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(m_hWnd, msg, w, l); }
  BOOL PostMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::PostMessageW(m_hWnd, msg, w, l); }
  void SendMessageToDescendants(UINT msg, WPARAM w = 0, LPARAM l = 0, BOOL deep = TRUE, BOOL only_perm = FALSE);

  // painting
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(LPCRECT r, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, r, erase); }
  void InvalidateRgn(CRgn* r, BOOL erase = TRUE) { ::InvalidateRgn(m_hWnd, *r, erase); }
  void ValidateRect(LPCRECT r) { ::ValidateRect(m_hWnd, r); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  BOOL RedrawWindow(LPCRECT r = nullptr, CRgn* rgn = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
    return ::RedrawWindow(m_hWnd, r, rgn ? static_cast<HRGN>(rgn->m_hObject) : nullptr, flags);
  }
  void SetRedraw(BOOL redraw = TRUE) { SendMessage(WM_SETREDRAW, redraw, 0); }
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
  BOOL SetScrollInfo(int bar, LPSCROLLINFO si, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, bar, si, redraw); }
  BOOL GetScrollInfo(int bar, LPSCROLLINFO si, UINT mask = SIF_ALL) const;
  int GetScrollLimit(int bar) const;
  void ShowScrollBar(UINT bar, BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, bar, show); }

  // timers, menus and the rest
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, elapse, proc); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  CMenu* GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
  BOOL SetMenu(CMenu* menu) { return ::SetMenu(m_hWnd, AfxSafeHmenu(menu)); }
  void DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
  CMenu* GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }
  void DragAcceptFiles(BOOL accept = TRUE);
  int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = MB_OK);
  void RepositionBars(UINT first, UINT last, UINT id_left_over, UINT flags = 0, LPRECT param = nullptr,
                      LPCRECT client = nullptr, BOOL stretch = TRUE);
  BOOL ExecuteDlgInit(LPCWSTR) { return TRUE; }

  void* operator new(size_t n) { return ::operator new(n); }
  void operator delete(void* p) { ::operator delete(p); }

 protected:
  // default handlers: each passes the message it handles on to the default procedure
  int OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
  void OnDestroy() { Default(); }
  void OnNcDestroy();
  void OnClose() { Default(); }
  void OnPaint() { Default(); }
  void OnNcPaint() { Default(); }
  BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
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
  BOOL OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
  void OnMouseHWheel(UINT, short, CPoint) { Default(); }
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

  WNDPROC m_pfnSuper = nullptr;   // the procedure this window had before it was attached
  BOOL m_bContinueModal = FALSE;
  int m_nModalResult = -1;

  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  friend class CCmdUI;
  DECLARE_MESSAGE_MAP()
};

// ---- the application ----

// The most recently used files, newest first, kept in the profile as <section>\<entry format>%d (1-based).
class CRecentFileList {
 public:
  CRecentFileList(UINT start_id, LPCWSTR section, LPCWSTR entry_format, int size, int max_display_length = 30);
  virtual ~CRecentFileList() = default;
  int GetSize() const { return m_nSize; }
  const CString& operator[](int i) const { return m_arrNames[i]; }
  CString& operator[](int i) { return m_arrNames[i]; }
  virtual void Add(LPCWSTR path);   // to the front; an equal name (case ignored) moves up
  virtual void Remove(int index);
  virtual void UpdateMenu(CCmdUI* ui);   // fills the menu from the item with id start_id
  virtual void ReadList();
  virtual void WriteList();
  // The name as shown in a menu: the file name alone when the folder is the current one, else
  // shortened in the middle to max_display_length characters.
  virtual BOOL GetDisplayName(CString& out, int index, LPCWSTR cur_dir, int cur_dir_length,
                              BOOL at_least_name = TRUE) const;

  int m_nSize;
  CStringArray m_arrNames;
  CString m_strSectionName, m_strEntryFormat;
  UINT m_nStart;
  int m_nMaxDisplayLength;
  CString m_strOriginal;   // the menu text of the first item before any file was listed
};

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  explicit CWinApp(LPCWSTR app_name = nullptr);
  ~CWinApp() override;

  HINSTANCE m_hInstance = nullptr;
  LPWSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;
  LPCWSTR m_pszAppName = nullptr;       // owned
  LPCWSTR m_pszRegistryKey = nullptr;   // owned: the company part of the profile key
  LPCWSTR m_pszProfileName = nullptr;   // owned: the application part (or the INI file without a key)
  LPCWSTR m_pszExeName = nullptr;       // owned
  CWnd* m_pMainWnd = nullptr;
  CWnd* m_pActiveWnd = nullptr;

  virtual BOOL InitApplication() { return TRUE; }
  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance();
  virtual int Run();
  virtual BOOL OnIdle(LONG count);
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL PumpMessage();
  virtual BOOL IsIdleMessage(MSG* msg);
  virtual CWnd* GetMainWnd() { return m_pMainWnd; }
  virtual int DoMessageBox(LPCWSTR prompt, UINT type, UINT help_id);

  // the profile: HKEY_CURRENT_USER\Software\<registry key>\<profile name>\<section>, or an INI file
  void SetRegistryKey(LPCWSTR company);
  void SetRegistryKey(UINT company_string_id);
  HKEY GetAppRegistryKey();              // caller closes
  HKEY GetSectionKey(LPCWSTR section);   // caller closes
  virtual UINT GetProfileInt(LPCWSTR section, LPCWSTR entry, int default_value);
  virtual BOOL WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value);
  virtual CString GetProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR default_value = nullptr);
  // A null entry removes the section; a null value removes the entry.
  virtual BOOL WriteProfileString(LPCWSTR section, LPCWSTR entry, LPCWSTR value);
  // *data is allocated with new[]; the caller deletes it.
  virtual BOOL GetProfileBinary(LPCWSTR section, LPCWSTR entry, LPBYTE* data, UINT* bytes);
  virtual BOOL WriteProfileBinary(LPCWSTR section, LPCWSTR entry, LPBYTE data, UINT bytes);
  LONG DelRegTree(HKEY parent, const CString& key_name);

  HCURSOR LoadCursor(UINT id) const { return ::LoadCursorW(m_hInstance, MAKEINTRESOURCEW(id)); }
  HCURSOR LoadStandardCursor(LPCWSTR id) const { return ::LoadCursorW(nullptr, id); }
  HICON LoadIcon(UINT id) const { return ::LoadIconW(m_hInstance, MAKEINTRESOURCEW(id)); }
  HICON LoadStandardIcon(LPCWSTR id) const { return ::LoadIconW(nullptr, id); }
  void ParseCommandLine(class CCommandLineInfo&) {}
  virtual void OnAppExit();
  // Creates the recent file list (section "Recent File List", entries "File%d") and reads it.
  void LoadStdProfileSettings(UINT max_mru = 4);
  virtual void AddToRecentFileList(LPCWSTR path);
  CRecentFileList* m_pRecentFileList = nullptr;

 protected:
  void OnUpdateRecentFileMenu(CCmdUI* ui);

 public:
 protected:
  LONG m_nIdleCount = 0;
  POINT m_ptLastMouse = {-1, -1};
  UINT m_nLastMouseMsg = 0;
  DECLARE_MESSAGE_MAP()
};

// The same application object; the extended managers arrive with the extended frames.
class CWinAppEx : public CWinApp {
  DECLARE_DYNAMIC(CWinAppEx)
 public:
  explicit CWinAppEx(BOOL resource_smart_update = FALSE) { (void)resource_smart_update; }
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE h);
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT help_id = 0);
int AfxMessageBox(UINT text_id, UINT type = MB_OK, UINT help_id = 0);
// Releases the temporary wrappers FromHandle handed out; the application calls it when idle.
void AfxDeleteTempObjects();
// Runs the application object: InitInstance, then the message loop, then ExitInstance.
int AfxWinMain(HINSTANCE instance, HINSTANCE, LPWSTR cmd_line, int cmd_show);
void AfxPostQuitMessage(int code);

// ---- frames and views ----

struct CCreateContext {
  CRuntimeClass* m_pNewViewClass = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)
 public:
  static const CRect rectDefault;
  CFrameWnd() = default;
  ~CFrameWnd() override;

  virtual BOOL Create(LPCWSTR class_name, LPCWSTR title, DWORD style = WS_OVERLAPPEDWINDOW,
                      const RECT& rect = rectDefault, CWnd* parent = nullptr, LPCWSTR menu_name = nullptr,
                      DWORD ex_style = 0, CCreateContext* context = nullptr);
  // Menu, accelerators, icon and title from the resources of id; the title is the first line of the
  // string resource id.
  virtual BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                         CCreateContext* context = nullptr);
  BOOL LoadAccelTable(LPCWSTR name);
  virtual CView* GetActiveView() const { return m_pViewActive; }
  virtual void SetActiveView(CView* view, BOOL notify = TRUE);
  virtual CFrameWnd* GetActiveFrame() { return this; }
  virtual void RecalcLayout(BOOL notify = TRUE);
  virtual void ActivateFrame(int cmd_show = -1);
  void InitialUpdateFrame(void* document, BOOL make_visible);
  CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
  virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);
  virtual void OnSetPreviewMode(BOOL, void*) {}
  void SetTitle(LPCWSTR title) { m_strTitle = title; }
  CString GetTitle() const { return m_strTitle; }
  virtual void OnUpdateFrameTitle(BOOL add_to_title);
  BOOL m_bAutoMenuEnable = TRUE;
  HACCEL m_hAccelTable = nullptr;
  UINT m_nIDHelp = 0;

  BOOL OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* handler_info) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void PostNcDestroy() override { delete this; }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnDestroy();
  void OnClose();
  void OnSize(UINT type, int cx, int cy);
  void OnSetFocus(CWnd* old);
  void OnInitMenuPopup(CMenu* menu, UINT index, BOOL sys_menu);
  BOOL OnEraseBkgnd(CDC* dc);
  LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);
  void OnAppExitCommand();

  CView* m_pViewActive = nullptr;
  CString m_strTitle;
  UINT m_nIDResource = 0;
  DWORD m_dwFrameStyle = 0;   // the FWS_ bits asked for at creation
  DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIFrameWnd)
 public:
  HWND m_hWndMDIClient = nullptr;

  BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
  virtual BOOL CreateClient(LPCREATESTRUCT cs, CMenu* window_menu);
  // Creates a child frame of class rc from resource id (menu and accelerators of its own optional).
  CMDIChildWnd* CreateNewChild(CRuntimeClass* rc, UINT id, HMENU menu = nullptr, HACCEL accel = nullptr);
  CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
  void MDIActivate(CWnd* child) {
    ::SendMessageW(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(AfxSafeHwnd(child)), 0);
  }
  void MDICascade() { ::SendMessageW(m_hWndMDIClient, WM_MDICASCADE, 0, 0); }
  void MDITile(int how = MDITILE_HORIZONTAL) { ::SendMessageW(m_hWndMDIClient, WM_MDITILE, how, 0); }
  void MDIIconArrange() { ::SendMessageW(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0); }
  void MDINext() { ::SendMessageW(m_hWndMDIClient, WM_MDINEXT, 0, 0); }
  void MDIPrev() { ::SendMessageW(m_hWndMDIClient, WM_MDINEXT, 0, 1); }
  void MDIMaximize(CWnd* w) {
    ::SendMessageW(m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(AfxSafeHwnd(w)), 0);
  }
  void MDIRestore(CWnd* w) {
    ::SendMessageW(m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(AfxSafeHwnd(w)), 0);
  }
  virtual HMENU GetWindowMenuPopup(HMENU menu_bar);
  CFrameWnd* GetActiveFrame() override;
  CView* GetActiveView() const override;

  BOOL OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* handler_info) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void RecalcLayout(BOOL notify = TRUE) override;

 protected:
  void OnWindowCommand(UINT id);
  void OnUpdateWindowCommand(CCmdUI* ui);
  DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIChildWnd)
 public:
  virtual BOOL Create(LPCWSTR class_name, LPCWSTR title, DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                      const RECT& rect = rectDefault, CMDIFrameWnd* parent = nullptr,
                      CCreateContext* context = nullptr);
  BOOL LoadFrame(UINT id, DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* parent = nullptr, CCreateContext* context = nullptr) override;
  CMDIFrameWnd* GetMDIFrame() const;
  void MDIDestroy() { ::SendMessageW(::GetParent(m_hWnd), WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0); }
  void MDIActivate() { ::SendMessageW(::GetParent(m_hWnd), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m_hWnd), 0); }
  void MDIMaximize() { ::SendMessageW(::GetParent(m_hWnd), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(m_hWnd), 0); }
  void MDIRestore() { ::SendMessageW(::GetParent(m_hWnd), WM_MDIRESTORE, reinterpret_cast<WPARAM>(m_hWnd), 0); }
  void SetHandles(HMENU menu, HACCEL accel) { m_hMenuShared = menu, m_hAccelTable = accel; }
  void ActivateFrame(int cmd_show = -1) override;
  BOOL DestroyWindow() override;

  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;

  HMENU m_hMenuShared = nullptr;

 protected:
  void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated);
  void OnSize(UINT type, int cx, int cy);
  int OnMouseActivate(CWnd* top, UINT hit, UINT msg);
  DECLARE_MESSAGE_MAP()
};

class CFrameWndEx : public CFrameWnd {
  DECLARE_DYNCREATE(CFrameWndEx)
};
class CMDIFrameWndEx : public CMDIFrameWnd {
  DECLARE_DYNCREATE(CMDIFrameWndEx)
};
class CMDIChildWndEx : public CMDIChildWnd {
  DECLARE_DYNCREATE(CMDIChildWndEx)
};

struct CPrintInfo {
  PRINTDLGW* m_pPD = nullptr;
  BOOL m_bPreview = FALSE;
  BOOL m_bContinuePrinting = TRUE;
  UINT m_nCurPage = 1;
  UINT m_nNumPreviewPages = 1;
  CString m_strPageDesc;
  CRect m_rectDraw;
  UINT m_nMinPage = 1, m_nMaxPage = 0xFFFF;
  void SetMinPage(UINT n) { m_nMinPage = n; }
  void SetMaxPage(UINT n) { m_nMaxPage = n; }
  UINT GetMinPage() const { return m_nMinPage; }
  UINT GetMaxPage() const { return m_nMaxPage; }
};

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
 public:
  CFrameWnd* GetParentFrame() const { return CWnd::GetParentFrame(); }
  virtual void OnDraw(CDC* dc) = 0;
  virtual void OnInitialUpdate() {}
  virtual void OnActivateView(BOOL activate, CView* activated, CView* deactivated);
  virtual void OnActivateFrame(UINT, CFrameWnd*) {}
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
  virtual BOOL OnPreparePrinting(CPrintInfo*) { return TRUE; }
  virtual void OnBeginPrinting(CDC*, CPrintInfo*) {}
  virtual void OnPrint(CDC* dc, CPrintInfo*) { OnDraw(dc); }
  virtual void OnEndPrinting(CDC*, CPrintInfo*) {}
  virtual BOOL OnScrollBy(CSize, BOOL = TRUE) { return FALSE; }
  virtual BOOL OnScroll(UINT, UINT, BOOL = TRUE) { return FALSE; }
  // Shows the print dialog (or takes the default printer when info->m_pPD asks for no dialog) and
  // fills info's printer DC; false when the user cancels or no printer is there.
  BOOL DoPreparePrinting(CPrintInfo* info);

  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void PostNcDestroy() override { delete this; }
  BOOL OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* handler_info) override;

 protected:
  void OnPaint();
  int OnMouseActivate(CWnd* top, UINT hit, UINT msg);
  LRESULT OnInitialUpdateMsg(WPARAM, LPARAM);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()
};

class CScrollView : public CView {
  DECLARE_DYNAMIC(CScrollView)
 public:
  static const SIZE sizeDefault;
  // Sizes in logical units of map_mode; default page is a tenth of the total, line a tenth of a page.
  void SetScrollSizes(int map_mode, SIZE total, const SIZE& page = sizeDefault, const SIZE& line = sizeDefault);
  CPoint GetScrollPosition() const;         // logical units
  CPoint GetDeviceScrollPosition() const;   // pixels
  void ScrollToPosition(POINT logical);
  CSize GetTotalSize() const { return m_totalLog; }
  void GetDeviceScrollSizes(int& map_mode, SIZE& total, SIZE& page, SIZE& line) const;
  int GetMapMode() const { return m_nMapMode; }
  void FillOutsideRect(CDC* dc, CBrush* brush);

  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
  BOOL OnScroll(UINT code, UINT pos, BOOL do_scroll = TRUE) override;
  BOOL OnScrollBy(CSize size, BOOL do_scroll = TRUE) override;

 protected:
  void UpdateBars();
  void OnSize(UINT type, int cx, int cy);
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);

  int m_nMapMode = 0;   // 0 until SetScrollSizes
  CSize m_totalLog, m_totalDev, m_pageDev, m_lineDev;
  bool m_bInsideUpdate = false;
  DECLARE_MESSAGE_MAP()
};

// ---- dialogs and data exchange ----

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog() = default;
  explicit CDialog(UINT id, CWnd* parent = nullptr)
      : m_lpszTemplateName(MAKEINTRESOURCEW(id)), m_nIDHelp(id), m_pParentWnd(parent) {}
  explicit CDialog(LPCWSTR name, CWnd* parent = nullptr);
  ~CDialog() override;

  virtual INT_PTR DoModal();
  virtual BOOL Create(UINT id, CWnd* parent = nullptr) { return Create(MAKEINTRESOURCEW(id), parent); }
  virtual BOOL Create(LPCWSTR name, CWnd* parent = nullptr);
  BOOL CreateIndirect(LPCDLGTEMPLATEW tmpl, CWnd* parent = nullptr);
  BOOL InitModalIndirect(LPCDLGTEMPLATEW tmpl, CWnd* parent = nullptr) {
    m_lpDialogTemplate = tmpl, m_pParentWnd = parent;
    return TRUE;
  }
  void EndDialog(int result);
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void OnSetFont(CFont*) {}
  void NextDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
  void PrevDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
  void GotoDlgCtrl(CWnd* ctl) { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(AfxSafeHwnd(ctl)), 1); }
  void SetDefID(UINT id) { ::SendMessageW(m_hWnd, DM_SETDEFID, id, 0); }
  DWORD GetDefID() const { return static_cast<DWORD>(::SendMessageW(m_hWnd, DM_GETDEFID, 0, 0)); }
  void MapDialogRect(LPRECT r) const { ::MapDialogRect(m_hWnd, r); }
  BOOL PreTranslateMessage(MSG* msg) override;
  void PostNcDestroy() override {}

  LPCWSTR m_lpszTemplateName = nullptr;
  LPCDLGTEMPLATEW m_lpDialogTemplate = nullptr;
  UINT m_nIDHelp = 0;
  CWnd* m_pParentWnd = nullptr;

 protected:
  // The dialog procedure of every dialog here: WM_INITDIALOG goes to OnInitDialog; the rest are
  // handled by the attached CWnd's message map before the dialog manager sees them.
  static INT_PTR CALLBACK DlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LPCDLGTEMPLATEW LoadTemplate() const;
  HWND PreModal();
  void PostModal(HWND owner);
  void OnOKCommand() { OnOK(); }
  void OnCancelCommand() { OnCancel(); }
  bool m_bModal = false;
  DECLARE_MESSAGE_MAP()
};

class CDialogEx : public CDialog {
  DECLARE_DYNAMIC(CDialogEx)
 public:
  using CDialog::CDialog;
  void SetBackgroundColor(COLORREF color, BOOL repaint = TRUE);
  ~CDialogEx() override;

 protected:
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
  BOOL OnEraseBkgnd(CDC* dc);
  HBRUSH m_brBack = nullptr;
  COLORREF m_clrBack = CLR_INVALID;
  DECLARE_MESSAGE_MAP()
};

// One exchange between a dialog's members and its controls. Fail() shows nothing itself: the DDV
// routine has told the user; Fail() ends the exchange and UpdateData returns false.
class CDataExchange {
 public:
  CDataExchange(CWnd* dlg, BOOL save_and_validate) : m_bSaveAndValidate(save_and_validate), m_pDlgWnd(dlg) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  HWND m_idLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  [[noreturn]] void Fail();
};

// Thrown by CDataExchange::Fail and caught in UpdateData.
class CUserException : public CException {
  DECLARE_DYNAMIC(CUserException)
};

void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, short& value);
void DDX_Text(CDataExchange* dx, int id, BYTE& value);
void DDX_Text(CDataExchange* dx, int id, LONGLONG& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Text(CDataExchange* dx, int id, float& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBString(CDataExchange* dx, int id, CString& value);
void DDX_Slider(CDataExchange* dx, int id, int& value);
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT min, UINT max);
void DDV_MinMaxLong(CDataExchange* dx, long value, long min, long max);
void DDV_MinMaxDWord(CDataExchange* dx, DWORD value, DWORD min, DWORD max);
void DDV_MinMaxShort(CDataExchange* dx, short value, short min, short max);
void DDV_MinMaxByte(CDataExchange* dx, BYTE value, BYTE min, BYTE max);
void DDV_MinMaxDouble(CDataExchange* dx, const double& value, double min, double max);
void DDV_MinMaxFloat(CDataExchange* dx, const float& value, float min, float max);
void DDV_MaxChars(CDataExchange* dx, const CString& value, int max_chars);

// ---- small helpers ----

class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore();
};

CString AfxGetAppTitle();
