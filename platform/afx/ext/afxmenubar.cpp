/*
 * Shows a frame's menu as a tool bar and runs its popups, with mouse and keyboard behaviour like
 * that of a native menu bar. The menu is taken off the frame and turned into buttons;
 * OnUpdateCmdUI repeats this, so a menu set on the frame later is picked up too. OpenMenu runs one
 * popup after another in a loop, while FilterMenuMessage watches the popup's messages and names
 * the neighbour to open next. A thread message hook shared by the bars turns Alt, F10 and Alt with
 * a letter into keyboard mode or an opened menu. While an MDI child is maximised, the bar also
 * carries that child's minimise, restore and close buttons.
 */
#include "platform/afx/ext/afxmenubar.h"

#include <algorithm>

#include "platform/afx/ext/afxpopupmenu.h"

IMPLEMENT_DYNAMIC(CMFCMenuBar, CMFCToolBar)

namespace {

// Lists each constructed bar, including those with no window, so users of the list have to check
// m_hWnd.
std::vector<CMFCMenuBar*>& MenuBars() {
  static std::vector<CMFCMenuBar*> bars;
  return bars;
}

// One hook serves all bars: the first bar window installs it and the last one destroyed removes
// it.
HHOOK g_keyHook = nullptr;
// Posted to a bar to open one of its menus outside the key hook (wParam: the item, lParam: keyboard).
const UINT g_openMenuMsg = ::RegisterWindowMessageW(L"AfxMenuBarOpenMenu");
CMFCMenuBar* g_altPending = nullptr;   // Alt went down alone on this bar's frame

CMFCMenuBar* BarOfWindow(HWND hwnd) {
  // GA_ROOT follows parents but not owners, so a key typed in a dialog owned by the frame finds
  // another root and no bar. The first visible bar under the root wins.
  HWND root = ::GetAncestor(hwnd, GA_ROOT);
  for (CMFCMenuBar* bar : MenuBars()) {
    if (!bar->m_hWnd || !::IsWindowVisible(bar->m_hWnd)) continue;
    if (::GetAncestor(bar->m_hWnd, GA_ROOT) == root) return bar;
  }
  return nullptr;
}

LRESULT CALLBACK KeyHook(int code, WPARAM wParam, LPARAM lParam) {
  // A message peeked without removal will come past again, so acting on removal alone prevents
  // handling it twice. A message hook can't discard a message, so a consumed one is turned into
  // WM_NULL.
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (CMFCMenuBar::HookMessage(msg)) msg->message = WM_NULL;
  }
  return ::CallNextHookEx(g_keyHook, code, wParam, lParam);
}

BOOL MenuFilter(MSG* msg, void* context) {
  return static_cast<CMFCMenuBar*>(context)->FilterMenuMessage(msg);
}

}   // namespace

CMFCMenuBar::CMFCMenuBar() {
  MenuBars().push_back(this);
}

CMFCMenuBar::~CMFCMenuBar() {
  auto& bars = MenuBars();
  bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
  // Alt may still be held when the bar goes away, and its release would otherwise use a dangling
  // pointer.
  if (g_altPending == this) g_altPending = nullptr;
}

BEGIN_MESSAGE_MAP(CMFCMenuBar, CMFCToolBar)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_KEYDOWN()
ON_WM_KILLFOCUS()
ON_WM_GETDLGCODE()
ON_WM_LBUTTONDOWN()
ON_REGISTERED_MESSAGE(g_openMenuMsg, OnOpenMenuMsg)
END_MESSAGE_MAP()

LRESULT CMFCMenuBar::OnOpenMenuMsg(WPARAM index, LPARAM keyboard) {
  return OpenMenu(static_cast<int>(index), static_cast<BOOL>(keyboard));
}

BOOL CMFCMenuBar::Create(CWnd* parent, DWORD style, UINT id) {
  return CreateEx(parent, TBSTYLE_FLAT, style, CRect(1, 1, 1, 1), id);
}

BOOL CMFCMenuBar::CreateEx(CWnd* parent, DWORD ctrl_style, DWORD style, CRect borders, UINT id) {
  if (!CMFCToolBar::CreateEx(parent, ctrl_style, style, borders, id)) return FALSE;
  m_bLocked = TRUE;
  AdoptFrameMenu();
  return TRUE;
}

int CMFCMenuBar::OnCreate(LPCREATESTRUCT cs) {
  if (CMFCToolBar::OnCreate(cs) == -1) return -1;
  if (!g_keyHook) g_keyHook = ::SetWindowsHookExW(WH_GETMESSAGE, KeyHook, nullptr, ::GetCurrentThreadId());
  return 0;
}

void CMFCMenuBar::OnDestroy() {
  CMFCToolBar::OnDestroy();
  bool others = false;
  // This bar still has its window handle during WM_DESTROY, so it must be left out of the search.
  for (CMFCMenuBar* bar : MenuBars())
    if (bar != this && bar->m_hWnd) others = true;
  if (!others && g_keyHook) {
    ::UnhookWindowsHookEx(g_keyHook);
    g_keyHook = nullptr;
  }
}

BOOL CMFCMenuBar::LoadState(LPCWSTR profile, int index, UINT id) {
  return CMFCToolBar::LoadState(profile, index, id);
}

BOOL CMFCMenuBar::SaveState(LPCWSTR profile, int index, UINT id) {
  return CMFCToolBar::SaveState(profile, index, id);
}

void CMFCMenuBar::AdoptFrameMenu() {
  CWnd* target = GetCommandTarget();
  HWND frame = target ? target->m_hWnd : nullptr;
  if (!frame) return;
  HMENU menu = ::GetMenu(frame);
  // After an adoption the frame has no menu, so calls on later updates end here until someone sets
  // one again. SetMenu below detaches the menu without destroying it, so the stored handles stay
  // usable.
  if (!menu) return;
  if (!m_hDefaultMenu) m_hDefaultMenu = menu;
  // Forced, because a menu handle that comes back to the frame may have different items by now.
  CreateFromMenu(menu, menu == m_hDefaultMenu, TRUE);
  ::SetMenu(frame, nullptr);   // the bar shows it now
}

void CMFCMenuBar::CreateFromMenu(HMENU menu, BOOL default_menu, BOOL force) {
  if (!menu || !::IsMenu(menu)) return;
  // The menu already shown is not rebuilt unless forced, as rebuilding drops every button.
  if (menu == m_hMenu && !force) return;
  m_hMenu = menu;
  if (default_menu) m_hDefaultMenu = menu;
  RemoveAllButtons();
  int n = ::GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    WCHAR text[256] = {};
    MENUITEMINFOW mii = {};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING | MIIM_STATE;
    mii.dwTypeData = text;
    mii.cch = 255;
    // Separators and unreadable items get no button, so a button's index can be lower than its
    // menu position. With File, separator, Help, the Help button has index 1 while its position is
    // 2; OpenMenu has to count the same way.
    if (!::GetMenuItemInfoW(menu, i, TRUE, &mii) || (mii.fType & MFT_SEPARATOR)) continue;
    if (mii.hSubMenu) {
      CMFCToolBarMenuButton button(0, mii.hSubMenu, -1, text);
      button.m_bText = TRUE;
      button.m_bImage = FALSE;
      button.m_bDrawDownArrow = FALSE;
      button.m_bMenuMode = TRUE;
      InsertButton(button);
    } else {
      CMFCToolBarButton button(mii.wID, -1, text);
      button.m_bText = TRUE;
      button.m_bImage = FALSE;
      InsertButton(button);
    }
  }
  RecalcLayout();
  // the bar's height may have changed with its items: the frame lays its bars out again
  if (auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, GetParent())) frame->RecalcLayout();
}

void CMFCMenuBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) {
  AdoptFrameMenu();   // the MDI client may have put a child's menu on the frame
  UpdateMaximizedChild();
  CMFCToolBar::OnUpdateCmdUI(target, disable_if_no_handler);
}

// ---- the maximised MDI child's buttons ----

void CMFCMenuBar::UpdateMaximizedChild() {
  HWND child = nullptr;
  if (auto* mdi = DYNAMIC_DOWNCAST(CMDIFrameWnd, GetCommandTarget())) {
    BOOL maximized = FALSE;
    CMDIChildWnd* active = mdi->MDIGetActive(&maximized);
    if (active && maximized) child = active->m_hWnd;
  }
  // Covers a child being maximised or restored and also a switch between two maximised children;
  // with no change, nothing is laid out again.
  if (child != m_hwndMaxChild) {
    m_hwndMaxChild = child;
    AdjustLocations();
    Invalidate();
  }
}

CRect CMFCMenuBar::GetSystemButtonRect(UINT sc) const {
  // An empty rectangle means there are no system buttons, and AdjustLocations relies on that.
  if (!m_hwndMaxChild || !m_hWnd) return CRect();
  CRect client;
  GetClientRect(&client);
  // For a client 400 wide and 26 high the size is 20 and top is 3. Close then spans 378 to 398,
  // restore 356 to 376 and minimise 334 to 354.
  const int size = std::max(12, client.Height() - 6);
  const int order = sc == SC_CLOSE ? 0 : sc == SC_RESTORE ? 1 : 2;   // from the right
  int right = client.right - 2 - order * (size + 2);
  int top = client.top + (client.Height() - size) / 2;
  return CRect(right - size, top, right, top + size);
}

void CMFCMenuBar::AdjustLocations() {
  // An earlier pass may have hidden buttons, so all are shown again before the base class places
  // them; otherwise they would stay hidden after the bar widens or the child is restored.
  for (CMFCToolBarButton* b : m_Buttons) b->SetVisible(TRUE);
  CMFCToolBar::AdjustLocations();
  // the menu's items that would run under the system buttons are left out
  CRect sys = GetSystemButtonRect(SC_MINIMIZE);
  // The minimise button is the leftmost of the three, so its left edge less 4 pixels is the limit
  // for the menu's items.
  if (sys.IsRectEmpty()) return;
  for (CMFCToolBarButton* b : m_Buttons) {
    if (b->m_rect.right > sys.left - 4) {
      b->SetVisible(FALSE);
      // An emptied rectangle contains no point, so a hidden item leaves no area under the system
      // buttons.
      b->m_rect.SetRectEmpty();
    }
  }
}

void CMFCMenuBar::DoPaint(CDC* dc) {
  CMFCToolBar::DoPaint(dc);
  if (!m_hwndMaxChild) return;
  CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
  // The highlight is worked out from the cursor at paint time and not stored, so it changes only
  // when the bar is painted.
  CPoint cursor;
  ::GetCursorPos(&cursor);
  ScreenToClient(&cursor);
  for (UINT sc : {SC_MINIMIZE, SC_RESTORE, SC_CLOSE}) {
    CRect r = GetSystemButtonRect(sc);
    vm->OnDrawMenuSystemButton(dc, r, sc, 0, r.PtInRect(cursor));
  }
}

int CMFCMenuBar::FindMnemonic(WCHAR ch) const {
  // CharUpperW treats an argument with a zero high word as a single character and returns it the
  // same way, hence the casts.
  WCHAR want = static_cast<WCHAR>(reinterpret_cast<UINT_PTR>(::CharUpperW(reinterpret_cast<LPWSTR>(ch))));
  for (int i = 0; i < GetCount(); ++i) {
    const CString& text = m_Buttons[i]->m_strText;
    int amp = text.Find(L'&');
    // Texts with no ampersand, or with one at the very end, have no mnemonic. For "&File" the
    // ampersand is at 0, so f and F both match; the first matching button wins.
    if (amp < 0 || amp + 1 >= text.GetLength()) continue;
    WCHAR c = static_cast<WCHAR>(reinterpret_cast<UINT_PTR>(::CharUpperW(reinterpret_cast<LPWSTR>(text[amp + 1]))));
    if (c == want) return i;
  }
  return -1;
}

void CMFCMenuBar::SetHot(int index) {
  if (index == m_iHighlighted) return;
  InvalidateButton(m_iHighlighted);
  m_iHighlighted = index;
  InvalidateButton(m_iHighlighted);
  // Paints at once, since OpenMenu goes straight on into the popup's own message loop.
  UpdateWindow();
}

BOOL CMFCMenuBar::OpenMenu(int index, BOOL keyboard) {
  // Refuses to nest: m_iOpen stays set for as long as a popup is being tracked.
  if (m_iOpen >= 0) return FALSE;
  BOOL opened = FALSE;
  // Each pass shows one popup. FilterMenuMessage may set m_iNext meanwhile; if it stays -1, the
  // popup was dismissed and the loop ends.
  while (index >= 0 && index < GetCount()) {
    CMFCToolBarButton* b = m_Buttons[index];
    auto* menu = DYNAMIC_DOWNCAST(CMFCToolBarMenuButton, b);
    if (!menu || !menu->GetMenu()) {
      // a top-level command: runs like a tool-bar button
      LeaveKeyboardMode();
      OnSendCommand(b);
      return TRUE;
    }
    m_iOpen = index;
    m_iNext = -1;
    SetHot(index);
    CRect screen = b->m_rect;
    ClientToScreen(&screen);
    CWnd* target = GetCommandTarget();
    // the MDI client lists the open windows under their present captions, the active one checked
    if (auto* mdi = DYNAMIC_DOWNCAST(CMDIFrameWnd, target); mdi && mdi->m_hWndMDIClient)
      ::SendMessageW(mdi->m_hWndMDIClient, WM_MDIREFRESHMENU, 0, 0);
    // the real menu, so that the frame's update handlers and the MDI window list apply to it
    MENUITEMINFOW mii = {};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_SUBMENU;
    HMENU popup = menu->GetMenu();
    if (m_hMenu) {
      // Finds the sub-menu by counting non-separator items, so that k matches the button index. If
      // the menu has none there, the button's own menu is used.
      int n = ::GetMenuItemCount(m_hMenu), k = 0;
      for (int i = 0; i < n; ++i) {
        MENUITEMINFOW item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_FTYPE | MIIM_SUBMENU;
        if (!::GetMenuItemInfoW(m_hMenu, i, TRUE, &item) || (item.fType & MFT_SEPARATOR)) continue;
        if (k++ == index && item.hSubMenu) popup = item.hSubMenu;
      }
    }
    // Posted beforehand because TrackMenu does not return until the popup closes; the key waits in
    // the queue for the menu's loop.
    if (keyboard) ::PostMessageW(m_hWnd, WM_KEYDOWN, VK_DOWN, 0);   // the menu loop selects the first item
    CMFCPopupMenu::SetMessageFilter(MenuFilter, this);
    UINT cmd = CMFCPopupMenu::TrackMenu(popup, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, screen.left,
                                        screen.bottom, target, &screen);
    CMFCPopupMenu::SetMessageFilter(nullptr, nullptr);
    opened = TRUE;
    // Must be reset before LeaveKeyboardMode and the next pass, since OnKillFocus and the filter
    // both take a value of 0 or more as an open popup.
    m_iOpen = -1;
    if (cmd) {
      LeaveKeyboardMode();
      SetHot(-1);
      // Posted rather than sent, so the command runs after this method has returned and the focus
      // is back where it was.
      if (target) target->PostMessage(WM_COMMAND, cmd, 0);
      return TRUE;
    }
    index = m_iNext;
    keyboard = m_bNextKeyboard;
  }
  // In keyboard mode the last item stays hot after Escape, so the arrow keys can continue from it.
  if (!m_bKeyboardMode) SetHot(-1);
  return opened;
}

// Called for messages during popup tracking; TRUE means the message was used up here.
BOOL CMFCMenuBar::FilterMenuMessage(MSG* msg) {
  if (m_iOpen < 0) return FALSE;
  const int count = GetCount();
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_LEFT || msg->wParam == VK_RIGHT)) {
    BOOL left = msg->wParam == VK_LEFT;
    // inside a sub-menu the keys move in the menus; on the top popup they move along the bar
    if (left && CMFCPopupMenu::GetOpenDepth() > 1) return FALSE;
    if (!left && CMFCPopupMenu::IsPopupItemSelected()) return FALSE;
    // Wraps at both ends: with 5 buttons, Left from 0 gives (0 + 4) % 5 = 4 and Right from 4 gives
    // 0. Ending the menu makes TrackMenu return without a command, and OpenMenu then goes on to
    // m_iNext.
    m_iNext = (m_iOpen + (left ? count - 1 : 1)) % count;
    m_bNextKeyboard = TRUE;
    ::EndMenu();
    return TRUE;
  }
  if (msg->message == WM_MOUSEMOVE) {
    // The message may be addressed to another window, so its screen position is used instead of
    // its client coordinates.
    CPoint pt = msg->pt;
    ScreenToClient(&pt);
    CRect client;
    GetClientRect(&client);
    if (client.PtInRect(pt)) {
      int hit = HitTest(pt);
      // Moving over the button whose popup is open must not count, or that popup would close and
      // reopen.
      if (hit >= 0 && hit != m_iOpen) {
        m_iNext = hit;
        m_bNextKeyboard = FALSE;
        ::EndMenu();
        return TRUE;
      }
    }
  }
  return FALSE;
}

void CMFCMenuBar::OnLButtonDown(UINT flags, CPoint point) {
  if (m_hwndMaxChild) {
    // These buttons are tested first, ahead of the menu's items. The command is posted, so closing
    // the child does not happen inside this handler.
    for (UINT sc : {SC_MINIMIZE, SC_RESTORE, SC_CLOSE}) {
      if (GetSystemButtonRect(sc).PtInRect(point)) {
        ::PostMessageW(m_hwndMaxChild, WM_SYSCOMMAND, sc, 0);
        return;
      }
    }
  }
  int hit = HitTest(point);
  // Menu buttons open on the press itself; plain command buttons take the tool bar's usual course.
  if (hit >= 0 && DYNAMIC_DOWNCAST(CMFCToolBarMenuButton, m_Buttons[hit])) {
    OpenMenu(hit, FALSE);
    return;
  }
  CMFCToolBar::OnLButtonDown(flags, point);
}

// ---- keyboard ----

void CMFCMenuBar::EnterKeyboardMode() {
  if (GetCount() == 0) return;
  // The earlier focus is noted on first entry only; entering again while the bar has the focus
  // must not lose it.
  if (!m_bKeyboardMode) {
    HWND focus = ::GetFocus();
    m_hwndFocusBefore = focus != m_hWnd ? focus : nullptr;
  }
  m_bKeyboardMode = TRUE;
  SetFocus();
  SetHot(m_iHighlighted >= 0 ? m_iHighlighted : 0);
}

void CMFCMenuBar::LeaveKeyboardMode() {
  if (!m_bKeyboardMode) return;
  // Cleared before the focus moves, because SetFocus calls OnKillFocus before it returns, and that
  // would otherwise end the mode a second time.
  m_bKeyboardMode = FALSE;
  HWND back = m_hwndFocusBefore;
  m_hwndFocusBefore = nullptr;
  SetHot(-1);
  // If another window has already taken the focus it is left there. The remembered window may have
  // been destroyed in the meantime, in which case the command target gets the focus.
  if (::GetFocus() == m_hWnd) {
    if (back && ::IsWindow(back))
      ::SetFocus(back);
    else if (CWnd* target = GetCommandTarget())
      ::SetFocus(target->m_hWnd);
  }
}

void CMFCMenuBar::OnKillFocus(CWnd* next) {
  CMFCToolBar::OnKillFocus(next);
  // Losing the focus while a popup is open does not end the mode; OpenMenu settles that itself
  // once the popup closes.
  if (m_bKeyboardMode && m_iOpen < 0) {
    m_bKeyboardMode = FALSE;
    m_hwndFocusBefore = nullptr;
    SetHot(-1);
  }
}

void CMFCMenuBar::OnKeyDown(UINT key, UINT, UINT) {
  if (!m_bKeyboardMode) return;
  const int count = GetCount();
  if (count == 0) return;
  // With nothing hot, movement starts from the first button. Both directions wrap: with 4 buttons,
  // Right from 3 gives 0.
  int hot = std::max(0, m_iHighlighted);
  switch (key) {
    case VK_LEFT: SetHot((hot + count - 1) % count); break;
    case VK_RIGHT: SetHot((hot + 1) % count); break;
    case VK_DOWN:
    case VK_RETURN:
    case VK_UP: OpenMenu(hot, TRUE); break;
    case VK_ESCAPE:
    case VK_F10: LeaveKeyboardMode(); break;
    default: {
      // In keyboard mode a letter works without Alt. Keys that produce no character map to 0 and
      // are ignored.
      WCHAR ch = static_cast<WCHAR>(::MapVirtualKeyW(key, MAPVK_VK_TO_CHAR));
      int i = ch ? FindMnemonic(ch) : -1;
      if (i >= 0) OpenMenu(i, TRUE);
      break;
    }
  }
}

// Runs inside the message hook before the message is dispatched; TRUE makes the hook blank it out,
// so its target never sees it.
BOOL CMFCMenuBar::HookMessage(MSG* msg) {
  switch (msg->message) {
    case WM_SYSKEYDOWN:
      // Shift+F10 is the context-menu key and is let through.
      if (msg->wParam == VK_F10 && !(::GetKeyState(VK_SHIFT) & 0x8000)) {
        if (CMFCMenuBar* bar = BarOfWindow(msg->hwnd)) {
          g_altPending = nullptr;
          if (bar->m_bKeyboardMode)
            bar->LeaveKeyboardMode();
          else
            bar->EnterKeyboardMode();
          return TRUE;
        }
      }
      if (msg->wParam == VK_MENU) {
        // Bit 30 is set on auto-repeat, so only the first press arms the bar. Holding Alt after a
        // click has cancelled it does not arm it again.
        if (!(msg->lParam & (1 << 30))) g_altPending = BarOfWindow(msg->hwnd);
        return FALSE;
      }
      // Another key pressed with Alt makes it a shortcut: after Alt+F4, releasing Alt must not
      // enter the bar.
      g_altPending = nullptr;
      return FALSE;
    case WM_SYSKEYUP:
      // Alt went down and up with nothing in between, which toggles keyboard mode.
      if (msg->wParam == VK_MENU && g_altPending) {
        CMFCMenuBar* bar = g_altPending;
        g_altPending = nullptr;
        if (bar->m_bKeyboardMode)
          bar->LeaveKeyboardMode();
        else
          bar->EnterKeyboardMode();
        return TRUE;
      }
      return FALSE;
    case WM_SYSCHAR: {
      g_altPending = nullptr;
      CMFCMenuBar* bar = BarOfWindow(msg->hwnd);
      if (!bar) return FALSE;
      int i = bar->FindMnemonic(static_cast<WCHAR>(msg->wParam));
      // With no matching mnemonic the message passes on unchanged, so other handlers can still use
      // the character.
      if (i < 0) return FALSE;
      bar->EnterKeyboardMode();
      // Opening the menu here would keep the hook procedure from returning until the popup closes,
      // so it is left to a posted message.
      bar->PostMessage(g_openMenuMsg, static_cast<WPARAM>(i), TRUE);
      return TRUE;
    }
    // An ordinary key or a mouse click while Alt is down also means that Alt was not pressed
    // alone.
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: g_altPending = nullptr; return FALSE;
  }
  return FALSE;
}
