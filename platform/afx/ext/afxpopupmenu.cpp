/*
 * Runs a Win32 popup menu on an owner-drawn copy of it. TrackMenu copies the menu with its
 * sub-menus, publishes its local TrackState through g_track and starts the system menu loop with a
 * hidden window as owner; that window measures and draws the items and forwards menu notifications
 * to the real owner. A message filter set beforehand sees the loop's messages through a thread
 * hook. Create builds on TrackMenu and delivers the chosen command. The static queries read
 * g_track, so they give a null, zero or false answer when no menu runs.
 */
#include "platform/afx/ext/afxpopupmenu.h"

#include <memory>
#include <vector>

#include "platform/afx/ext/afxtoolbar.h"

IMPLEMENT_DYNAMIC(CMFCPopupMenu, CObject)

namespace {

// One item of the drawn copy.
struct DrawnItem {
  CString text, accel;
  UINT id = 0;
  BOOL separator = FALSE;
  BOOL popup = FALSE;
  BOOL radio = FALSE;
};

// The copy of a menu being tracked: its items, the menus made for it and the window that draws it.
struct TrackState {
  // Held by pointer because the menu items store the address of their DrawnItem as item data: the
  // objects must stay where they are while the vector grows, and must live as long as the copy is
  // shown.
  std::vector<std::unique_ptr<DrawnItem>> items;
  std::vector<HMENU> menus;   // the copies, destroyed after tracking (the first holds the others)
  HWND owner = nullptr;       // receives WM_INITMENUPOPUP and friends
  HMENU active = nullptr;
  std::vector<HMENU> open;   // the menus open now, the top one first
  BOOL popupSelected = FALSE;
  CBrush background;
};

// Points at the TrackState on TrackMenu's stack and is null outside it; a non-null value also
// blocks a second, nested run.
TrackState* g_track = nullptr;

// An update handler's new text for a drawn item: the label and the key after the tab.
void SetDrawnText(ULONG_PTR data, LPCWSTR text) {
  auto* item = reinterpret_cast<DrawnItem*>(data);
  CString t = text ? text : L"";
  const int tab = t.Find(L'\t');
  item->accel = tab >= 0 ? t.Mid(tab + 1) : CString();
  item->text = tab >= 0 ? t.Left(tab) : t;
}
// Exists for its initialiser, which installs SetDrawnText during static initialisation, before a
// menu can be tracked.
const bool g_drawnTextHook = [] {
  g_afxSetDrawnMenuText = &SetDrawnText;
  return true;
}();
CMFCPopupMenu::MessageFilter g_filter = nullptr;
void* g_filterContext = nullptr;
HHOOK g_hook = nullptr;

// Copies recursively. An owner-drawn item carries no string of its own, so label, shortcut text
// and kind move into a DrawnItem that the item's data points to. The command ids stay the same, so
// the id that comes back from the copy is valid for the source menu.
HMENU CopyMenuDrawn(HMENU src, TrackState& st) {
  HMENU copy = ::CreatePopupMenu();
  st.menus.push_back(copy);
  int n = ::GetMenuItemCount(src);
  for (int i = 0; i < n; ++i) {
    WCHAR buf[512] = {};
    MENUITEMINFOW mii = {};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    mii.dwTypeData = buf;
    mii.cch = 511;
    if (!::GetMenuItemInfoW(src, i, TRUE, &mii)) continue;
    auto item = std::make_unique<DrawnItem>();
    item->id = mii.wID;
    item->separator = (mii.fType & MFT_SEPARATOR) != 0;
    item->radio = (mii.fType & MFT_RADIOCHECK) != 0;
    CString text = buf;
    int tab = text.Find(L'\t');
    if (tab >= 0) {
      item->accel = text.Mid(tab + 1);
      text = text.Left(tab);
    }
    item->text = text;
    MENUITEMINFOW out = {};
    out.cbSize = sizeof out;
    out.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA | (mii.hSubMenu ? MIIM_SUBMENU : 0);
    // Separators, radio marks and column breaks keep their type bits, since Windows itself acts on
    // them; the other type bits are dropped.
    out.fType = MFT_OWNERDRAW | (mii.fType & (MFT_SEPARATOR | MFT_RADIOCHECK | MFT_MENUBARBREAK | MFT_MENUBREAK));
    out.fState = mii.fState;
    out.wID = mii.wID;
    out.dwItemData = reinterpret_cast<ULONG_PTR>(item.get());
    if (mii.hSubMenu) {
      item->popup = TRUE;
      // The sub-menu is built first because the parent item needs its handle on insertion; from
      // then on it belongs to the parent and is destroyed with it.
      out.hSubMenu = CopyMenuDrawn(mii.hSubMenu, st);
    }
    st.items.push_back(std::move(item));
    ::InsertMenuItemW(copy, i, TRUE, &out);
  }
  MENUINFO mi = {};
  mi.cbSize = sizeof mi;
  mi.fMask = MIM_BACKGROUND;
  // The menu only borrows this brush, so st has to outlive the copy.
  mi.hbrBack = static_cast<HBRUSH>(st.background.m_hObject);
  ::SetMenuInfo(copy, &mi);
  return copy;
}

// Images 16 wide with a margin of 3 give 16 + 6 + 4 = 26. Measure and Draw both use this, so the
// label starts where the width was reserved for it.
int BandWidth() {
  CSize img = CMFCToolBar::GetImages()->GetImageSize();
  return img.cx + 2 * CMFCVisualManager::GetInstance()->GetMenuImageMargin() + 4;
}

void Measure(MEASUREITEMSTRUCT* mis) {
  auto* item = reinterpret_cast<DrawnItem*>(mis->itemData);
  if (!item) return;
  if (item->separator) {
    mis->itemWidth = 10;
    mis->itemHeight = 7;
    return;
  }
  HDC screen = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(screen, afxGlobalData.fontRegular.m_hObject);
  SIZE t = {}, a = {};
  CString plain = item->text;
  plain.Remove(L'&');
  ::GetTextExtentPoint32W(screen, plain, plain.GetLength(), &t);
  if (!item->accel.IsEmpty()) ::GetTextExtentPoint32W(screen, item->accel, item->accel.GetLength(), &a);
  ::SelectObject(screen, old);
  ::ReleaseDC(nullptr, screen);
  CSize img = CMFCToolBar::GetImages()->GetImageSize();
  // Band, gap of 6, label, 24 before a shortcut text if there is one, and 16 on the right. With a
  // band of 26, a label of 60 and a shortcut of 40 that makes 26 + 6 + 60 + 64 + 16 = 172. Draw
  // relies on the same 6 and 16.
  mis->itemWidth = BandWidth() + 6 + t.cx + (a.cx ? 24 + a.cx : 0) + 16;
  mis->itemHeight = std::max<int>(t.cy + 6, img.cy + 6);
}

void Draw(DRAWITEMSTRUCT* dis) {
  auto* item = reinterpret_cast<DrawnItem*>(dis->itemData);
  if (!item) return;
  CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
  CDC* dc = CDC::FromHandle(dis->hDC);
  CRect rect(dis->rcItem);
  // Both ways out restore this state, so colours and fonts set for one item don't leak into the
  // next.
  int saved = dc->SaveDC();
  vm->OnFillMenuBackground(dc, rect);
  CRect band(rect.left, rect.top, rect.left + BandWidth(), rect.bottom);
  vm->OnFillMenuImageRect(dc, band);
  if (item->separator) {
    CRect sep(band.right + 2, rect.top, rect.right, rect.bottom);
    vm->OnDrawMenuItemSeparator(dc, sep);
    dc->RestoreDC(saved);
    return;
  }
  const BOOL disabled = (dis->itemState & (ODS_DISABLED | ODS_GRAYED)) != 0;
  const BOOL selected = (dis->itemState & ODS_SELECTED) != 0;
  COLORREF text = vm->GetMenuItemTextColor(selected, disabled);
  if (selected) {
    CRect hi = rect;
    hi.DeflateRect(1, 0);
    // The visual manager may replace the text colour while it draws the highlight; a disabled item
    // ignores that and stays in its disabled colour.
    COLORREF highlighted_text = text;
    vm->OnHighlightMenuItem(dc, hi, highlighted_text);
    if (!disabled) text = highlighted_text;
  }
  int image = item->id ? afxCommandManager->GetCmdImage(item->id) : -1;
  // A check mark takes the place of the command image; the two share the band and are not shown
  // together.
  if (dis->itemState & ODS_CHECKED) {
    CRect check = band;
    check.DeflateRect(2, 2);
    vm->OnDrawMenuCheck(dc, check, selected, item->radio);
  } else if (image >= 0) {
    CMFCToolBarImages* images = CMFCToolBar::GetImages();
    CSize s = images->GetImageSize();
    images->Draw(dc, band.left + (band.Width() - s.cx) / 2, band.top + (band.Height() - s.cy) / 2, image, FALSE,
                 disabled);
  }
  CRect label(band.right + 6, rect.top, rect.right - 16, rect.bottom);
  UINT fmt = DT_SINGLELINE | DT_VCENTER | ((dis->itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0);
  AFX_GLOBAL_DATA::DrawTextIn(dc, item->text, label, fmt | DT_LEFT, text, &afxGlobalData.fontRegular);
  if (!item->accel.IsEmpty())
    AFX_GLOBAL_DATA::DrawTextIn(dc, item->accel, label, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX, text,
                                &afxGlobalData.fontRegular);
  dc->RestoreDC(saved);
}

// The mnemonic of an owner-drawn item: the letter after '&'.
LRESULT MenuChar(WCHAR ch, HMENU menu) {
  int n = ::GetMenuItemCount(menu);
  // CharUpperW converts a single character when it is passed in place of the pointer, and returns
  // it the same way.
  WCHAR want = static_cast<WCHAR>(reinterpret_cast<UINT_PTR>(::CharUpperW(reinterpret_cast<LPWSTR>(ch))));
  for (int i = 0; i < n; ++i) {
    MENUITEMINFOW mii = {};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_DATA | MIIM_STATE;
    if (!::GetMenuItemInfoW(menu, i, TRUE, &mii)) continue;
    auto* item = reinterpret_cast<DrawnItem*>(mii.dwItemData);
    if (!item || item->separator) continue;
    int amp = item->text.Find(L'&');
    if (amp < 0 || amp + 1 >= item->text.GetLength()) continue;
    WCHAR c = item->text[amp + 1];
    c = static_cast<WCHAR>(reinterpret_cast<UINT_PTR>(::CharUpperW(reinterpret_cast<LPWSTR>(c))));
    if (c == want) return MAKELRESULT(i, MNC_EXECUTE);
  }
  return MAKELRESULT(0, MNC_IGNORE);
}

LRESULT CALLBACK DrawWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TrackState* st = g_track;
  switch (msg) {
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (mis->CtlType == ODT_MENU) {
        Measure(mis);
        return TRUE;
      }
      break;
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (dis->CtlType == ODT_MENU) {
        Draw(dis);
        return TRUE;
      }
      break;
    }
    case WM_MENUCHAR: return MenuChar(LOWORD(wParam), reinterpret_cast<HMENU>(lParam));
    case WM_INITMENUPOPUP:
      if (st) {
        st->active = reinterpret_cast<HMENU>(wParam);
        st->open.push_back(st->active);
      }
      if (st && st->owner) return ::SendMessageW(st->owner, msg, wParam, lParam);
      return 0;
    case WM_UNINITMENUPOPUP:
      // Pops only when the closing menu is the one opened last, so open keeps mirroring the chain
      // and its size gives the depth.
      if (st && !st->open.empty() && st->open.back() == reinterpret_cast<HMENU>(wParam)) st->open.pop_back();
      return 0;
    case WM_MENUSELECT:
      // Flags of 0xFFFF mean that the menu has closed. They contain the MF_POPUP bit too, so they
      // must be ruled out separately.
      if (st) st->popupSelected = (HIWORD(wParam) & MF_POPUP) != 0 && HIWORD(wParam) != 0xFFFF;
      [[fallthrough]];
    case WM_INITMENU:
    case WM_ENTERIDLE:
      if (st && st->owner) return ::SendMessageW(st->owner, msg, wParam, lParam);
      return 0;
  }
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND DrawWindow() {
  static HWND wnd = nullptr;
  if (wnd && ::IsWindow(wnd)) return wnd;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DrawWndProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"AfxPopupMenuDraw";
  ::RegisterClassW(&wc);
  wnd = ::CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance,
                          nullptr);
  return wnd;
}

// Only messages from a menu loop reach the filter; returning TRUE keeps the message from the loop,
// anything else goes on along the hook chain.
LRESULT CALLBACK FilterHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == MSGF_MENU && g_filter) {
    if (g_filter(reinterpret_cast<MSG*>(lParam), g_filterContext)) return TRUE;
  }
  return ::CallNextHookEx(g_hook, code, wParam, lParam);
}

}   // namespace

void CMFCPopupMenu::SetMessageFilter(MessageFilter filter, void* context) {
  g_filter = filter;
  g_filterContext = context;
}

int CMFCPopupMenu::GetOpenDepth() {
  return g_track ? static_cast<int>(g_track->open.size()) : 0;
}

BOOL CMFCPopupMenu::IsPopupItemSelected() {
  return g_track && g_track->popupSelected;
}

HMENU CMFCPopupMenu::GetActiveMenu() {
  return g_track ? g_track->active : nullptr;
}

UINT CMFCPopupMenu::TrackMenu(HMENU menu, UINT flags, int x, int y, CWnd* owner, const RECT* exclude) {
  // A call made while another menu is running returns 0, which looks the same to the caller as a
  // menu closed without a choice.
  if (!menu || !::IsMenu(menu) || g_track) return 0;
  TrackState st;
  st.owner = owner ? owner->m_hWnd : nullptr;
  // the menus' own background (around the items) in the look's menu colour, sampled from one pixel
  {
    HDC screen = ::GetDC(nullptr);
    HDC mem = ::CreateCompatibleDC(screen);
    HBITMAP px = ::CreateCompatibleBitmap(screen, 1, 1);
    HGDIOBJ old = ::SelectObject(mem, px);
    CMFCVisualManager::GetInstance()->OnFillMenuBackground(CDC::FromHandle(mem), CRect(0, 0, 1, 1));
    COLORREF c = ::GetPixel(mem, 0, 0);
    ::SelectObject(mem, old);
    ::DeleteObject(px);
    ::DeleteDC(mem);
    ::ReleaseDC(nullptr, screen);
    st.background.CreateSolidBrush(c);
  }
  HMENU copy = CopyMenuDrawn(menu, st);
  g_track = &st;
  HWND drawer = DrawWindow();
  if (st.owner) ::SendMessageW(st.owner, WM_INITMENU, reinterpret_cast<WPARAM>(copy), 0);
  g_hook = ::SetWindowsHookExW(WH_MSGFILTER, FilterHook, nullptr, ::GetCurrentThreadId());
  TPMPARAMS tpm = {sizeof tpm, {}};
  if (exclude) tpm.rcExclude = *exclude;
  // TPM_NONOTIFY is removed because the forwarding and the depth count depend on the
  // notifications. TPM_RETURNCMD brings the id back as the result instead of sending WM_COMMAND to
  // the drawing window.
  UINT cmd = static_cast<UINT>(
      ::TrackPopupMenuEx(copy, (flags & ~TPM_NONOTIFY) | TPM_RETURNCMD, x, y, drawer, exclude ? &tpm : nullptr));
  if (g_hook) ::UnhookWindowsHookEx(g_hook);
  g_hook = nullptr;
  g_track = nullptr;
  ::DestroyMenu(copy);   // the sub-menus go with it
  return cmd;
}

// TRUE only says that the menu was run; when the user dismisses it, m_nResult is 0 and no command
// goes out.
BOOL CMFCPopupMenu::Create(CWnd* owner, int x, int y, HMENU menu, BOOL, BOOL own_message) {
  m_nResult = 0;
  if (!menu || !::IsMenu(menu)) return FALSE;
  m_nResult = TrackMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, x, y, owner);
  if (m_nResult && owner) {
    if (own_message)
      owner->SendMessage(WM_COMMAND, m_nResult, 0);
    else
      owner->PostMessage(WM_COMMAND, m_nResult, 0);
  }
  return TRUE;
}
