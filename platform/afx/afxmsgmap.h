// Framework message numbers and ids, message maps and command routing: the command targets and the
// state an update handler sets.
#pragma once

#include <windows.h>
// after windows.h
#include <commctrl.h>

#include "platform/afx/afx.h"

// Turns Windows messages, menu commands and control notifications into member function calls
// through static tables. The map macros build one table per class, linked to its base's, and each
// entry holds a message, a code, an id range and a thunk. The thunk unpacks an AFX_MSGCALL, calls
// the handler and stores whatever result the message needs. Commands, update requests and
// notifications share the id and code lookup of CCmdTarget::OnCmdMsg, while plain window messages
// go through DispatchWindowMessage. Update handlers receive a CCmdUI and set the state of a menu
// item or control through it.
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
  // The tests run in order and the first member that exists decides both the handle and the return
  // type, since the branches not taken are dropped at compile time. T has to be a complete type
  // here, otherwise every test fails and the m_hDC branch does not compile.
  if constexpr (requires { p->m_hWnd; })
    return p ? p->m_hWnd : HWND{};
  else if constexpr (requires { p->m_hObject; })
    return p ? p->m_hObject : HGDIOBJ{};
  else if constexpr (requires { p->m_hMenu; })
    return p ? p->m_hMenu : HMENU{};
  else
    return p ? p->m_hDC : HDC{};
}
// These four names expand to the same call. The argument's type picks the handle, not the macro
// name.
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
// The original message number is added to this base: a reflected WM_COMMAND (0x0111) becomes
// 0xBD11 and a reflected WM_NOTIFY (0x004E) becomes 0xBC4E, so a control's own table can tell them
// from messages its children send to it.
#define WM_REFLECT_BASE 0xBC00   // a parent's notification offered back to the child it came from

// Both ends of the range are included, giving 256 bar ids, and the pane range follows directly
// after it.
#define AFX_IDW_CONTROLBAR_FIRST 0xE800
#define AFX_IDW_CONTROLBAR_LAST 0xE8FF
#define AFX_IDW_PANE_FIRST 0xE900
#define AFX_IDW_PANE_LAST 0xE9FF
#define AFX_IDW_PANE_SAVE 0xEA21   // a frame's client while print preview holds the pane id
#define AFX_IDS_APP_TITLE 0xE000
#ifndef ID_FILE_PRINT
// Guarded because another header may have defined the id already; that earlier value then wins.
#define ID_FILE_PRINT 0xE107
#endif
#ifndef ID_FILE_PRINT_DIRECT
#define ID_FILE_PRINT_DIRECT 0xE108
#endif
#ifndef ID_FILE_PRINT_PREVIEW
#define ID_FILE_PRINT_PREVIEW 0xE109
#endif
#define AFX_IDP_PARSE_INT 0xF110
#define ID_WINDOW_NEW 0xE130
#define ID_WINDOW_ARRANGE 0xE131
#define ID_WINDOW_CASCADE 0xE132
#define ID_WINDOW_TILE_HORZ 0xE133
#define ID_WINDOW_TILE_VERT 0xE134
#define ID_APP_EXIT 0xE141
// The sixteen ids are consecutive, so a range handler gets the file's position by subtracting the
// first: 0xE112 - 0xE110 = 2, the third file.
#define ID_FILE_MRU_FILE1 0xE110
#define ID_FILE_MRU_FILE16 0xE11F
#define ID_APPLY_NOW 0x3021
#define ID_WIZBACK 0x3023
#define ID_WIZNEXT 0x3024
#define ID_WIZFINISH 0x3025

#define FWS_ADDTOTITLE 0x00008000L   // frame style bit, stripped before the window is created

// BN_CLICKED and STN_CLICKED are also 0, so a button click and a menu command with the same id
// match the same entry.
#define CN_COMMAND 0
// Becomes 0xFFFFFFFF once an entry casts it to UINT. Control notification codes have 16 bits, so
// none can be mistaken for it.
#define CN_UPDATE_COMMAND_UI (-1)
// Packed notify codes lie above this base and plain control codes below it, so one int can carry
// either. NM_CLICK is -2, low word 0xFFFE, which packs to 0x004EFFFE.
#define CN_NOTIFY_BASE 0x10000   // nCode of a WM_NOTIFY route: (WM_NOTIFY << 16) | low word of the code

// One block is shared by the sender and the children through the pointer in lParam. What a child
// takes from rect is gone for those asked after it, so the order of the children decides the
// layout.
struct AFX_SIZEPARENTPARAMS {
  // DeferWindowPos may return a different handle, so the returned one has to be stored back here
  // before the next move is deferred.
  HDWP hDWP;   // null: only measure
  RECT rect;   // the space still free; a bar takes its part from it
  SIZE sizeTotal;
  BOOL bStretch;
};

// Packs two pointers into the single extra argument of a command route. The handler writes its
// answer through pResult; the notification thunks do not touch AFX_MSGCALL::result.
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
  // Has no default. Thunks for messages without a meaningful answer, such as WM_SIZE, leave it
  // alone, so the value the caller put here is what remains.
  LRESULT result;
  // The id that actually arrived, not the start of the matching entry's range. Range handlers and
  // the _EX command handlers get it as their argument.
  UINT id;       // command or control id for command routes
  // The thunks cast this without a check, so the pointer passed has to fit the kind of route.
  void* extra;   // CCmdUI* for update handlers, AFX_NOTIFY* for notifications
};

// A plain function pointer, which the thunks can fill because their lambdas capture nothing. TRUE
// means the message was taken; the _EX macros pass on the handler's own answer instead.
typedef BOOL (*AFX_THUNK)(CCmdTarget* target, AFX_MSGCALL& call);

struct AFX_MSGMAP_ENTRY {
  // An entry for a registered message has 0 here too. Only the null pRegistered and pfn of the
  // last entry tell the end of the table from it.
  UINT nMessage;             // window message, WM_COMMAND/WM_NOTIFY for routes, 0 ends the table
  UINT nCode;                // control notification code, CN_COMMAND or CN_UPDATE_COMMAND_UI
  // Both ends are included. A single id is stored as a range with equal ends, and entries for
  // window messages and reflected notifications leave both at 0.
  UINT nID, nLastID;         // id range for routes
  // RegisterWindowMessage hands out the number at run time, so the table keeps the variable's
  // address and the number is read when needed, even if it is set after the table was built.
  const UINT* pRegistered;   // for ON_REGISTERED_MESSAGE: the variable holding the message number
  AFX_THUNK pfn;
};

// The base is reached through a function rather than a pointer to its map, so no map depends on
// another class's static having been initialised first.
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget;
  const AFX_MSGMAP_ENTRY* pEntry;
};

// Two functions are needed. The virtual one starts a lookup at the object's most derived class;
// the static one names exactly one class's map, so the chain to the base moves upward instead of
// returning to the derived map. Members declared after this macro are protected until the next
// access specifier.
#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

// Leaves the entries array open for the ON_ macros, which rely on the ThisClass typedef. The
// thunks are written inside a member function, so they may call protected and private handlers.
// The sizeof check requires the class to be fully defined.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)        \
  const AFX_MSGMAP* theClass::GetMessageMap() const { \
    return GetThisMessageMap();                       \
  }                                                   \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {   \
    typedef theClass ThisClass;                       \
    typedef baseClass TheBaseClass;                   \
    static_assert(sizeof(ThisClass) > 0);             \
    static const AFX_MSGMAP_ENTRY entries_[] = {
// Adds the end entry, closes the array and links the map to the base. If the named base declares
// no map itself, the name finds the one it inherits, so such a class is simply skipped.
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
// Code and ids stay 0 because a window message is matched by its number alone.
#define AFX_WM(msg, ...) AFX_MSG_ENTRY(msg, 0, 0, 0, __VA_ARGS__)

#define AFX_WP m_.wParam
#define AFX_LP m_.lParam
#define AFX_PT CPoint(m_.lParam)
// CWnd is only forward declared here, so a source file that uses this in its map needs the full
// class definition.
#define AFX_WND(h) CWnd::FromHandle(reinterpret_cast<HWND>(h))

// Commands and update handlers
#define ON_COMMAND(id_, fn) AFX_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id_, id_, p_->fn(); return TRUE;)
// The handler's return value decides whether the command counts as taken, so it can look at a
// command and still decline it with FALSE.
#define ON_COMMAND_EX(id_, fn) AFX_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id_, id_, return p_->fn(m_.id);)
#define ON_COMMAND_RANGE(id_, last_, fn) AFX_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id_, last_, p_->fn(m_.id); return TRUE;)
#define ON_COMMAND_EX_RANGE(id_, last_, fn) AFX_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id_, last_, return p_->fn(m_.id);)
// Shares WM_COMMAND with the command entries; only the code keeps the two apart, so one id can
// have both a command and an update handler.
#define ON_UPDATE_COMMAND_UI(id_, fn) \
  AFX_MSG_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id_, id_, p_->fn(static_cast<CCmdUI*>(m_.extra)); return TRUE;)
#define ON_UPDATE_COMMAND_UI_RANGE(id_, last_, fn) \
  AFX_MSG_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id_, last_, p_->fn(static_cast<CCmdUI*>(m_.extra)); return TRUE;)
#define ON_CONTROL(code, id_, fn) AFX_MSG_ENTRY(WM_COMMAND, code, id_, id_, p_->fn(); return TRUE;)
#define ON_CONTROL_RANGE(code, id_, last_, fn) AFX_MSG_ENTRY(WM_COMMAND, code, id_, last_, p_->fn(m_.id); return TRUE;)
// The ids are 0 because the control receives its own notification and has no need to tell senders
// apart.
#define ON_CONTROL_REFLECT(code, fn) AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, p_->fn(); return TRUE;)
// Returning FALSE leaves the notification untaken by the control.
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
// Notification codes are small negative numbers, so only the low word is stored: NM_DBLCLK, -3,
// becomes 0xFFFD. Codes passed in for a lookup must be cut the same way to match.
#define ON_NOTIFY(code, id_, fn)                                                                   \
  AFX_MSG_ENTRY(WM_NOTIFY, (code)&0xFFFF, id_, id_, auto* n_ = static_cast<AFX_NOTIFY*>(m_.extra); \
                p_->fn(n_->pNMHDR, n_->pResult); return TRUE;)
#define ON_NOTIFY_RANGE(code, id_, last_, fn)                                                        \
  AFX_MSG_ENTRY(WM_NOTIFY, (code)&0xFFFF, id_, last_, auto* n_ = static_cast<AFX_NOTIFY*>(m_.extra); \
                p_->fn(m_.id, n_->pNMHDR, n_->pResult); return TRUE;)
// Unlike ON_NOTIFY, the handler also gets the control id and may return FALSE to decline.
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
// Written out by hand because AFX_MSG_ENTRY always stores a null pRegistered. The table is static
// and keeps the address of var, so var has to live as long as the program uses the map.
#define ON_REGISTERED_MESSAGE(var, fn)                                  \
  {0, 0, 0, 0, &(var), [](CCmdTarget* t_, AFX_MSGCALL& m_) -> BOOL {    \
     m_.result = static_cast<ThisClass*>(t_)->fn(m_.wParam, m_.lParam); \
     return TRUE;                                                       \
   }},
// The handler's value goes back to Windows, where -1 makes the window creation fail.
#define ON_WM_CREATE() \
  AFX_WM(WM_CREATE, m_.result = p_->OnCreate(reinterpret_cast<LPCREATESTRUCT>(AFX_LP)); return TRUE;)
#define ON_WM_DESTROY() AFX_WM(WM_DESTROY, p_->OnDestroy(); return TRUE;)
#define ON_WM_NCDESTROY() AFX_WM(WM_NCDESTROY, p_->OnNcDestroy(); return TRUE;)
#define ON_WM_CLOSE() AFX_WM(WM_CLOSE, p_->OnClose(); return TRUE;)
#define ON_WM_PAINT() AFX_WM(WM_PAINT, p_->OnPaint(); return TRUE;)
#define ON_WM_NCPAINT() AFX_WM(WM_NCPAINT, p_->OnNcPaint(); return TRUE;)
// A nonzero result tells Windows that the background has been erased.
#define ON_WM_ERASEBKGND() \
  AFX_WM(WM_ERASEBKGND, m_.result = p_->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(AFX_WP))); return TRUE;)
#define ON_WM_SIZE() \
  AFX_WM(WM_SIZE, p_->OnSize(static_cast<UINT>(AFX_WP), (short)LOWORD(AFX_LP), (short)HIWORD(AFX_LP)); return TRUE;)
// The handler changes the drag rectangle in place through the pointer; the TRUE result reports the
// message as processed.
#define ON_WM_SIZING()                                                                                           \
  AFX_WM(WM_SIZING, p_->OnSizing(static_cast<UINT>(AFX_WP), reinterpret_cast<LPRECT>(AFX_LP)); m_.result = TRUE; \
         return TRUE;)
// The casts to short keep the sign, since a window left of or above the primary monitor has
// negative coordinates: a low word of 0xFF38 is -200, not 65336.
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
// Windows sends this to both the child losing activation and the one gaining it. The first
// argument compares lParam, the window being activated, with this window to tell the two cases
// apart.
#define ON_WM_MDIACTIVATE()                                                                                 \
  AFX_WM(WM_MDIACTIVATE,                                                                                    \
         p_->OnMDIActivate(reinterpret_cast<HWND>(AFX_LP) == p_->m_hWnd, AFX_WND(AFX_LP), AFX_WND(AFX_WP)); \
         return TRUE;)
// A TRUE result stops further processing, so the cursor the handler set stays.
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
// The distance is signed, with 120 for one notch: a high word of 0xFF88 is -120, a turn towards
// the user. The point is in screen coordinates, unlike that of the button and move messages.
#define ON_WM_MOUSEWHEEL()                                                                                        \
  AFX_WM(WM_MOUSEWHEEL, m_.result = p_->OnMouseWheel(LOWORD(AFX_WP), static_cast<short>(HIWORD(AFX_WP)), AFX_PT); \
         return TRUE;)
#define ON_WM_MOUSEHWHEEL() \
  AFX_WM(WM_MOUSEHWHEEL, p_->OnMouseHWheel(LOWORD(AFX_WP), static_cast<short>(HIWORD(AFX_WP)), AFX_PT); return TRUE;)
// Windows sends this only after a request through TrackMouseEvent, and each request is used up by
// one leave.
#define ON_WM_MOUSELEAVE() AFX_WM(WM_MOUSELEAVE, p_->OnMouseLeave(); return TRUE;)
#define ON_WM_CAPTURECHANGED() AFX_WM(WM_CAPTURECHANGED, p_->OnCaptureChanged(AFX_WND(AFX_LP)); return TRUE;)
#define ON_WM_CANCELMODE() AFX_WM(WM_CANCELMODE, p_->OnCancelMode(); return TRUE;)
// The low word of lParam is the repeat count; the high word holds the scan code and the key state
// flags.
#define AFX_KEY(msg, fn) AFX_WM(msg, p_->fn(static_cast<UINT>(AFX_WP), LOWORD(AFX_LP), HIWORD(AFX_LP)); return TRUE;)
#define ON_WM_KEYDOWN() AFX_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() AFX_KEY(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() AFX_KEY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_GETDLGCODE() AFX_WM(WM_GETDLGCODE, m_.result = p_->OnGetDlgCode(); return TRUE;)
// The position has 16 bits, so 70000 arrives as 4464; larger ranges need GetScrollInfo. lParam is
// null when the message comes from the window's own scroll bar rather than a control.
#define AFX_SCROLL(msg, fn) \
  AFX_WM(msg, p_->fn(LOWORD(AFX_WP), HIWORD(AFX_WP), reinterpret_cast<CScrollBar*>(AFX_WND(AFX_LP))); return TRUE;)
#define ON_WM_HSCROLL() AFX_SCROLL(WM_HSCROLL, OnHScroll)
#define ON_WM_VSCROLL() AFX_SCROLL(WM_VSCROLL, OnVScroll)
// The point is in screen coordinates. When the menu is asked for from the keyboard, Windows passes
// -1 for both, and the handler has to choose a place.
#define ON_WM_CONTEXTMENU() AFX_WM(WM_CONTEXTMENU, p_->OnContextMenu(AFX_WND(AFX_WP), AFX_PT); return TRUE;)
#define ON_WM_INITMENUPOPUP()                                                                                      \
  AFX_WM(WM_INITMENUPOPUP, p_->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(AFX_WP)), LOWORD(AFX_LP), \
                                               static_cast<BOOL>(HIWORD(AFX_LP)));                                 \
         return TRUE;)
// wParam is the control's id, or 0 when the item belongs to a menu.
#define ON_WM_DRAWITEM()                                                                                    \
  AFX_WM(WM_DRAWITEM, p_->OnDrawItem(static_cast<int>(AFX_WP), reinterpret_cast<LPDRAWITEMSTRUCT>(AFX_LP)); \
         m_.result = TRUE; return TRUE;)
// The handler reports the size by writing into the structure lParam points to.
#define ON_WM_MEASUREITEM()                                                                                          \
  AFX_WM(WM_MEASUREITEM, p_->OnMeasureItem(static_cast<int>(AFX_WP), reinterpret_cast<LPMEASUREITEMSTRUCT>(AFX_LP)); \
         m_.result = TRUE; return TRUE;)
// The returned brush becomes the message result. Windows does not delete it, so it has to outlive
// the call and stay owned by the window's code.
#define AFX_CTLCOLOR(msg, type)                                                                           \
  AFX_WM(msg, m_.result = reinterpret_cast<LRESULT>(                                                      \
                  p_->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(AFX_WP)), AFX_WND(AFX_LP), type)); \
         return TRUE;)
// Expands to seven entries that share one OnCtlColor; the last argument tells the handler which
// kind of control is asking.
#define ON_WM_CTLCOLOR()                             \
  AFX_CTLCOLOR(WM_CTLCOLORMSGBOX, CTLCOLOR_MSGBOX)   \
  AFX_CTLCOLOR(WM_CTLCOLOREDIT, CTLCOLOR_EDIT)       \
  AFX_CTLCOLOR(WM_CTLCOLORLISTBOX, CTLCOLOR_LISTBOX) \
  AFX_CTLCOLOR(WM_CTLCOLORBTN, CTLCOLOR_BTN)         \
  AFX_CTLCOLOR(WM_CTLCOLORDLG, CTLCOLOR_DLG)         \
  AFX_CTLCOLOR(WM_CTLCOLORSCROLLBAR, CTLCOLOR_SCROLLBAR) AFX_CTLCOLOR(WM_CTLCOLORSTATIC, CTLCOLOR_STATIC)
// A top-level window can get this before WM_CREATE, so the handler cannot count on anything
// OnCreate sets up.
#define ON_WM_GETMINMAXINFO() \
  AFX_WM(WM_GETMINMAXINFO, p_->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(AFX_LP)); return TRUE;)
// The default processing of this message is what sends WM_SIZE and WM_MOVE, so a handler that does
// not pass it on stops both.
#define ON_WM_WINDOWPOSCHANGED() \
  AFX_WM(WM_WINDOWPOSCHANGED, p_->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(AFX_LP)); return TRUE;)
// Windows uses the low four bits of wParam itself and they arrive here unmasked, so a handler
// compares the id after & 0xFFF0.
#define ON_WM_SYSCOMMAND() AFX_WM(WM_SYSCOMMAND, p_->OnSysCommand(static_cast<UINT>(AFX_WP), AFX_LP); return TRUE;)
// The thunk does not release the drop handle; the handler has to call DragFinish.
#define ON_WM_DROPFILES() AFX_WM(WM_DROPFILES, p_->OnDropFiles(reinterpret_cast<HDROP>(AFX_WP)); return TRUE;)
#define ON_WM_DEVICECHANGE()                                                                                         \
  AFX_WM(WM_DEVICECHANGE, m_.result = p_->OnDeviceChange(static_cast<UINT>(AFX_WP), static_cast<DWORD_PTR>(AFX_LP)); \
         return TRUE;)
// lParam can be null, so the handler has to check the text before reading it.
#define ON_WM_SETTINGCHANGE()                                                                                 \
  AFX_WM(WM_SETTINGCHANGE, p_->OnSettingChange(static_cast<UINT>(AFX_WP), reinterpret_cast<LPCWSTR>(AFX_LP)); \
         return TRUE;)
#define ON_WM_SYSCOLORCHANGE() AFX_WM(WM_SYSCOLORCHANGE, p_->OnSysColorChange(); return TRUE;)
#define ON_WM_NCHITTEST() AFX_WM(WM_NCHITTEST, m_.result = p_->OnNcHitTest(AFX_PT); return TRUE;)
#define ON_WM_QUERYNEWPALETTE() AFX_WM(WM_QUERYNEWPALETTE, m_.result = p_->OnQueryNewPalette(); return TRUE;)
// wParam is the window that changed the palette. A handler has to compare it with its own window
// before realizing a palette, or the messages repeat without end.
#define ON_WM_PALETTECHANGED() AFX_WM(WM_PALETTECHANGED, p_->OnPaletteChanged(AFX_WND(AFX_WP)); return TRUE;)

// ---- run-time class of the command targets ----

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  // Looks nID/nCode up in this object's message maps. With handler_info set, only says whether a
  // handler exists (and which); otherwise calls it.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* handler_info);
  // Declared by hand, as DECLARE_MESSAGE_MAP marks GetMessageMap with override and this class
  // introduces it. The chain of base maps leads up to this one.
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
// Set by the drawn pop-up menus: a new text for one of their items (its item data), with the key after
// a tab.
extern void (*g_afxSetDrawnMenuText)(ULONG_PTR item_data, LPCWSTR text);

// Travels along a command route as the extra pointer with CN_UPDATE_COMMAND_UI. Handlers only see
// this base, and the setters are virtual so that a derived class can apply the state to another
// kind of item.
class CCmdUI {
 public:
  UINT m_nID = 0;
  UINT m_nIndex = 0;
  CMenu* m_pMenu = nullptr;
  CMenu* m_pSubMenu = nullptr;
  CWnd* m_pOther = nullptr;
  BOOL m_bEnableChanged = FALSE;
  // The update thunks return TRUE whatever the handler does, so a handler asks for further routing
  // through this flag.
  BOOL m_bContinueRouting = FALSE;
  UINT m_nIndexMax = 0;

  virtual ~CCmdUI() = default;
  // Default arguments come from the type used in the call. Handlers call through CCmdUI*, so an
  // override that declares another default would not have it used.
  virtual void Enable(BOOL on = TRUE);
  virtual void SetCheck(int check = 1);
  virtual void SetRadio(BOOL on = TRUE);
  virtual void SetText(LPCWSTR text);
  void ContinueRouting() { m_bContinueRouting = TRUE; }
  // Routes the update through target; when nobody handles it and disable_if_no_handler is set, disables.
  BOOL DoUpdate(CCmdTarget* target, BOOL disable_if_no_handler);
};
