// Tab strips: tabs laid out along the top or bottom, painted through the visual manager, activated
// by a click, moved by dragging along the strip and detached by dragging off it.
#include <algorithm>

#include "platform/afx/afxwin.h"
#include "platform/afx/ext/afxvisualmanager.h"

// Keeps an ordered list of tabs that stand for windows, with one of them active, and lets the
// mouse activate, reorder or pull off a tab. Changes to the list or the size lead to RecalcLayout,
// which computes the rectangles that painting and hit testing read and, when the strip shows
// windows, fits the active one beside it. A button press activates a tab and arms a drag through
// m_iDragTab; the moves act on it, and the release or a cancel clears it. The parent window learns
// of changes by SendMessage, so its handler runs before the strip goes on.
IMPLEMENT_DYNAMIC(CMFCBaseTabCtrl, CWnd)
IMPLEMENT_DYNCREATE(CMFCTabCtrl, CMFCBaseTabCtrl)

const UINT AFX_WM_CHANGE_ACTIVE_TAB = ::RegisterWindowMessageW(L"AFX_WM_CHANGE_ACTIVE_TAB");
const UINT AFX_WM_ON_TAB_DETACH = ::RegisterWindowMessageW(L"AFX_WM_ON_TAB_DETACH");
const UINT AFX_WM_ON_MDI_TAB_DROP = ::RegisterWindowMessageW(L"AFX_WM_ON_MDI_TAB_DROP");

BEGIN_MESSAGE_MAP(CMFCBaseTabCtrl, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CANCELMODE()
ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {
// In pixels on either axis: a move of 5 is still a click, a move of 6 starts a drag.
constexpr int kDragThreshold = 5;
}

void CMFCBaseTabCtrl::AddTab(CWnd* wnd, LPCWSTR label, UINT image, BOOL detachable) {
  InsertTab(wnd, label, GetTabsNum(), image, detachable);
}

void CMFCBaseTabCtrl::InsertTab(CWnd* wnd, LPCWSTR label, int index, UINT, BOOL detachable) {
  Tab t;
  t.wnd = wnd;
  t.label = label ? label : L"";
  t.detachable = detachable;
  index = std::clamp(index, 0, GetTabsNum());
  m_tabs.insert(m_tabs.begin() + index, t);
  // The active index must follow its tab: with tab 1 active, an insertion at 0 makes it 2, while
  // one at 2 leaves it at 1.
  if (m_iActiveTab >= index && m_iActiveTab >= 0) ++m_iActiveTab;
  if (m_iActiveTab < 0) {
    // The first tab becomes active here and not through SetActiveTab, so the owner gets no change
    // message for it.
    m_iActiveTab = index;
  } else if (m_bShowWindows && wnd && wnd->m_hWnd) {
    ::ShowWindow(wnd->m_hWnd, SW_HIDE);
  }
  RecalcLayout();
}

BOOL CMFCBaseTabCtrl::RemoveTab(int tab, BOOL recalc) {
  if (tab < 0 || tab >= GetTabsNum()) return FALSE;
  m_tabs.erase(m_tabs.begin() + tab);
  if (m_iDragTab == tab) m_iDragTab = -1, m_bDragging = false;
  if (m_tabs.empty()) {
    m_iActiveTab = -1;
  } else if (tab < m_iActiveTab) {
    --m_iActiveTab;
  } else if (tab == m_iActiveTab) {
    // Clearing the index makes SetActiveTab see a change even when the number stays the same. With
    // three tabs and 1 active, removing 1 activates min(1, 1) = 1, the former tab 2; without the
    // reset the owner would not be told.
    m_iActiveTab = -1;
    SetActiveTab(std::min(tab, GetTabsNum() - 1));
  }
  if (recalc) RecalcLayout();
  return TRUE;
}

void CMFCBaseTabCtrl::RemoveAllTabs() {
  m_tabs.clear();
  m_iActiveTab = -1;
  RecalcLayout();
}

// The other windows are hidden and the new one is placed before it is shown, so it does not appear
// at an old position. With m_bShowWindows off the windows are left alone.
BOOL CMFCBaseTabCtrl::SetActiveTab(int tab) {
  if (tab < 0 || tab >= GetTabsNum()) return FALSE;
  int old = m_iActiveTab;
  m_iActiveTab = tab;
  if (m_bShowWindows) {
    for (int i = 0; i < GetTabsNum(); ++i)
      if (CWnd* w = m_tabs[i].wnd; w && w->m_hWnd && i != tab) ::ShowWindow(w->m_hWnd, SW_HIDE);
    RecalcLayout();
    if (CWnd* w = m_tabs[tab].wnd; w && w->m_hWnd) ::ShowWindow(w->m_hWnd, SW_SHOWNOACTIVATE);
  }
  if (m_hWnd) Invalidate();
  // Sent last, when index and windows already agree, because the owner's handler may call back
  // into the strip. Choosing the tab that is already active sends nothing.
  if (old != tab && m_hWnd)
    if (CWnd* owner = GetParent())
      owner->SendMessage(AFX_WM_CHANGE_ACTIVE_TAB, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(this));
  return TRUE;
}

CWnd* CMFCBaseTabCtrl::GetTabWnd(int tab) const {
  return tab >= 0 && tab < GetTabsNum() ? m_tabs[tab].wnd : nullptr;
}

int CMFCBaseTabCtrl::GetTabFromHwnd(HWND wnd) const {
  for (int i = 0; i < GetTabsNum(); ++i)
    if (m_tabs[i].wnd && m_tabs[i].wnd->m_hWnd == wnd) return i;
  return -1;
}

BOOL CMFCBaseTabCtrl::GetTabLabel(int tab, CString& label) const {
  if (tab < 0 || tab >= GetTabsNum()) return FALSE;
  label = m_tabs[tab].label;
  return TRUE;
}

BOOL CMFCBaseTabCtrl::SetTabLabel(int tab, const CString& label) {
  if (tab < 0 || tab >= GetTabsNum()) return FALSE;
  m_tabs[tab].label = label;
  RecalcLayout();
  return TRUE;
}

BOOL CMFCBaseTabCtrl::GetTabRect(int tab, CRect& rect) const {
  if (tab < 0 || tab >= GetTabsNum()) return FALSE;
  rect = m_tabs[tab].rect;
  return TRUE;
}

int CMFCBaseTabCtrl::GetTabFromPoint(CPoint pt) const {
  for (int i = 0; i < GetTabsNum(); ++i)
    if (m_tabs[i].rect.PtInRect(pt)) return i;
  return -1;
}

// The target index counts after the removal: moving 0 to 2 turns A B C into B C A. The active tab
// is found again by its window, so the tabs need distinct windows.
BOOL CMFCBaseTabCtrl::MoveTab(int from, int to) {
  if (from < 0 || from >= GetTabsNum() || to < 0 || to >= GetTabsNum() || from == to) return FALSE;
  CWnd* active = GetActiveWnd();
  Tab t = m_tabs[from];
  m_tabs.erase(m_tabs.begin() + from);
  m_tabs.insert(m_tabs.begin() + to, t);
  for (int i = 0; i < GetTabsNum(); ++i)
    if (m_tabs[i].wnd == active) m_iActiveTab = i;
  RecalcLayout();
  return TRUE;
}

BOOL CMFCBaseTabCtrl::SetTabBkColor(int tab, COLORREF color) {
  if (tab < 0 || tab >= GetTabsNum()) return FALSE;
  m_tabs[tab].color = color;
  if (m_hWnd) Invalidate();
  return TRUE;
}

// The tab's own colour wins, then the program's list, then the look's. A list repeats: with three
// colours, tab 4 takes 4 % 3, colour 1. The size check keeps an empty list out of that division.
COLORREF CMFCBaseTabCtrl::GetTabBkColor(int tab) const {
  if (tab < 0 || tab >= GetTabsNum()) return CLR_DEFAULT;
  if (m_tabs[tab].color != CLR_DEFAULT) return m_tabs[tab].color;
  if (!m_bAutoColor) return CLR_DEFAULT;
  CArray<COLORREF, COLORREF> colors;
  if (m_arAutoColors.GetSize() > 0)
    colors.Copy(m_arAutoColors);
  else
    CMFCVisualManager::GetInstance()->GetTabAutoColors(colors);
  if (colors.GetSize() == 0) return CLR_DEFAULT;
  return colors[tab % colors.GetSize()];
}

void CMFCBaseTabCtrl::EnableAutoColor(BOOL enable) {
  m_bAutoColor = enable;
  if (m_hWnd) Invalidate();
}

void CMFCBaseTabCtrl::SetAutoColors(const CArray<COLORREF, COLORREF>& colors) {
  m_arAutoColors.Copy(colors);
  if (m_hWnd) Invalidate();
}

void CMFCBaseTabCtrl::SetLocation(Location location) {
  m_location = location;
  RecalcLayout();
}

int CMFCBaseTabCtrl::GetTabsHeight() const {
  return afxGlobalData.m_nTextHeightHorz + 10;
}

CRect CMFCBaseTabCtrl::GetStripRect() const {
  CRect r;
  if (m_hWnd) GetClientRect(&r);
  if (m_location == LOCATION_TOP)
    r.bottom = std::min(r.bottom, r.top + GetTabsHeight());
  else
    r.top = std::max(r.top, r.bottom - GetTabsHeight());
  return r;
}

// Gives what GetStripRect leaves over. With a strip 26 high at the bottom, a client height of 100
// leaves 0 to 74; a height of 20 leaves an empty area, since max(0, -6) is 0, and not an inverted
// one.
void CMFCBaseTabCtrl::GetWndArea(CRect& rect) const {
  if (m_hWnd) GetClientRect(&rect);
  if (m_location == LOCATION_TOP)
    rect.top = std::min(rect.bottom, rect.top + GetTabsHeight());
  else
    rect.bottom = std::max(rect.top, rect.bottom - GetTabsHeight());
}

void CMFCBaseTabCtrl::LayoutTabs() {
  CRect strip = GetStripRect();
  HDC hdc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(hdc, afxGlobalData.fontRegular.m_hObject);
  // One-note tabs lean on each other: each overlaps its neighbour by a slant.
  const int overlap = m_style == STYLE_3D_ONENOTE ? strip.Height() / 2 : 0;
  int x = strip.left + 2;
  for (Tab& t : m_tabs) {
    SIZE ext = {};
    ::GetTextExtentPoint32W(hdc, t.label, t.label.GetLength(), &ext);
    // With a strip height of 26 and a label 40 wide, a OneNote tab is 40 + 16 + 13 = 69 wide and
    // the next starts 69 - 6 = 63 further on, so they share 6 pixels. In the other styles the
    // overlap is 0 and the tabs abut.
    int w = ext.cx + 16 + overlap;
    t.rect = CRect(x, strip.top, x + w, strip.bottom);
    x += w - overlap / 2;
  }
  ::SelectObject(hdc, old);
  ::ReleaseDC(nullptr, hdc);
}

void CMFCBaseTabCtrl::RecalcLayout() {
  LayoutTabs();
  if (m_bShowWindows && m_hWnd)
    if (CWnd* w = GetActiveWnd(); w && w->m_hWnd) {
      CRect area;
      GetWndArea(area);
      // The windows are the strip's siblings or children; place them in the parent's coordinates.
      HWND parent = ::GetParent(w->m_hWnd);
      if (parent != m_hWnd) ::MapWindowPoints(m_hWnd, parent, reinterpret_cast<POINT*>(&area), 2);
      ::SetWindowPos(w->m_hWnd, HWND_TOP, area.left, area.top, area.Width(), area.Height(), SWP_NOACTIVATE);
    }
  if (m_hWnd) Invalidate();
}

void CMFCBaseTabCtrl::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  RecalcLayout();
}

void CMFCBaseTabCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
  // Paint into memory, then copy: the tabs overlap and would flicker otherwise.
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  CBitmap bmp;
  // Made from the window's DC, because a fresh memory DC holds a monochrome bitmap and would pass
  // that on. An empty client area still gets a 1 by 1 bitmap.
  bmp.CreateCompatibleBitmap(&dc, std::max(1, client.Width()), std::max(1, client.Height()));
  CBitmap* old_bmp = mem.SelectObject(&bmp);
  vm->OnEraseTabsArea(&mem, client, this);
  // Inactive tabs first, from the last, so that each lies under its left neighbour; the active on top.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = GetTabsNum() - 1; i >= 0; --i) {
      bool active = i == m_iActiveTab;
      if (active != (pass == 1)) continue;
      vm->OnDrawTab(&mem, m_tabs[i].rect, i, active, this);
      CRect tr = m_tabs[i].rect;
      if (m_style == STYLE_3D_ONENOTE) tr.left += tr.Height() / 2;
      AFX_GLOBAL_DATA::DrawTextIn(&mem, m_tabs[i].label, tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS,
                                  vm->GetTabTextColor(this, i, active),
                                  active ? &afxGlobalData.fontBold : &afxGlobalData.fontRegular);
    }
  dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
  // The bitmap must leave the memory DC before both are destroyed, as GDI does not delete a
  // selected bitmap.
  mem.SelectObject(old_bmp);
}

void CMFCBaseTabCtrl::OnLButtonDown(UINT, CPoint pt) {
  int tab = GetTabFromPoint(pt);
  if (tab < 0) return;
  // The front tab of an MDI strip tells the owner too: with several tab groups its window need not be
  // the active one.
  if (tab == m_iActiveTab && m_bIsMDITab && GetParent())
    GetParent()->SendMessage(AFX_WM_CHANGE_ACTIVE_TAB, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(this));
  else
    SetActiveTab(tab);
  m_iDragTab = tab;
  m_ptDragStart = pt;
  m_bDragging = false;
  SetCapture();
}

void CMFCBaseTabCtrl::OnMouseMove(UINT, CPoint pt) {
  if (m_iDragTab < 0 || ::GetCapture() != m_hWnd) return;
  if (!m_bDragging && std::abs(pt.x - m_ptDragStart.x) <= kDragThreshold &&
      std::abs(pt.y - m_ptDragStart.y) <= kDragThreshold)
    return;
  m_bDragging = true;
  CRect strip = GetStripRect();
  // The slack lets the mouse stray a little above or below: a strip from y 0 to 26 accepts -8 to
  // 33. The left and right ends get none.
  strip.InflateRect(0, 8);
  if (!strip.PtInRect(pt)) {
    // Off the strip: the owner may detach the tab's window. An MDI tab stays in the drag until it is
    // let go, over another group perhaps.
    int tab = m_iDragTab;
    if (m_tabs[tab].detachable && !m_bIsMDITab && GetParent()) {
      // The drag ends before the owner is called, whatever it answers: its handler may remove the
      // tab, and moves that arrive meanwhile must not act on the old index.
      m_iDragTab = -1;
      m_bDragging = false;
      ::ReleaseCapture();
      GetParent()->SendMessage(AFX_WM_ON_TAB_DETACH, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(this));
    }
    return;
  }
  // Along the strip: the tab swaps with the one under the mouse.
  int over = GetTabFromPoint(CPoint(pt.x, GetStripRect().CenterPoint().y));
  // The hit test uses the strip's middle height, so it also works from the slack zone. The drag
  // index then takes the new place to keep following the same tab.
  if (m_bEnableTabSwap && over >= 0 && over != m_iDragTab) {
    MoveTab(m_iDragTab, over);
    m_iDragTab = over;
  }
}

void CMFCBaseTabCtrl::OnLButtonUp(UINT, CPoint pt) {
  const int tab = m_iDragTab;
  const bool dragged = m_bDragging;
  m_iDragTab = -1;
  m_bDragging = false;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  // An MDI tab let go off its strip: the owner may move its window to the group it was dropped on.
  CRect strip = GetStripRect();
  strip.InflateRect(0, 8);
  if (m_bIsMDITab && dragged && tab >= 0 && tab < GetTabsNum() && !strip.PtInRect(pt) && GetParent()) {
    CWnd* wnd = GetTabWnd(tab);
    CPoint screen = pt;
    ClientToScreen(&screen);
    // The casts keep the sign of each coordinate in its 16-bit word: x = -100, on a monitor left
    // of the primary one, travels as 0xFF9C.
    if (wnd && wnd->m_hWnd)
      GetParent()->SendMessage(AFX_WM_ON_MDI_TAB_DROP, reinterpret_cast<WPARAM>(wnd->m_hWnd),
                               MAKELPARAM(static_cast<short>(screen.x), static_cast<short>(screen.y)));
  }
}

// Tells the owner nothing; swaps already made along the strip stay.
void CMFCBaseTabCtrl::OnCancelMode() {
  m_iDragTab = -1;
  m_bDragging = false;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
}

// Style and side are stored before the window is made, because its creation can bring WM_SIZE,
// whose handler lays out the tabs by them. The last argument is not used.
BOOL CMFCTabCtrl::Create(Style style, const RECT& rect, CWnd* parent, UINT id, Location location, BOOL) {
  m_style = style;
  m_location = location;
  LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW), nullptr, nullptr);
  return CWnd::CreateEx(0, cls, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, rect, parent, id);
}

COLORREF CMFCTabCtrl::GetTabColor(int tab) const {
  return GetTabBkColor(tab);
}
