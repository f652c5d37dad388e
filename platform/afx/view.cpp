// Views: painting through OnDraw, activation within the frame, and the scrolling view.
#include <climits>

#include "platform/afx/afxdlgs.h"
#include "platform/afx/afxwin.h"

IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CScrollView, CView)

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_PAINT()
ON_WM_MOUSEACTIVATE()
ON_WM_DESTROY()
ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMsg)
END_MESSAGE_MAP()

BOOL CView::PreCreateWindow(CREATESTRUCTW& cs) {
  // A class chosen by the caller or a derived view is kept; the default has a system colour brush,
  // whose index must be passed plus one.
  if (!cs.lpszClass)
    cs.lpszClass =
        AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  cs.style |= WS_CLIPSIBLINGS;
  return TRUE;
}

void CView::OnPaint() {
  CPaintDC dc(this);
  // Preparing the DC first lets OnDraw work in logical coordinates: CScrollView sets its mapping
  // mode and scroll offset there.
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

void CView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
  // No info means screen painting. When printing with the page count unset, the continue flag is
  // true for page 1 and false from page 2 on, which ends the job.
  if (!info) return;
  dc->m_bPrinting = TRUE;
  // A view that never set its page count prints one page.
  if (info->GetMaxPage() == 0xFFFF) info->m_bContinuePrinting = info->m_nCurPage == 1;
}

LRESULT CView::OnInitialUpdateMsg(WPARAM, LPARAM) {
  OnInitialUpdate();
  return 0;
}

void CView::OnActivateView(BOOL activate, CView* activated, CView*) {
  if (activate && activated == this) {
    CFrameWnd* frame = GetParentFrame();
    // Focus is taken only from outside the frame, so a control inside it that the user is typing
    // in keeps its focus.
    if (frame && ::GetFocus() != m_hWnd && ::IsChild(frame->m_hWnd, ::GetFocus()) == FALSE) SetFocus();
  }
}

int CView::OnMouseActivate(CWnd* top, UINT hit, UINT msg) {
  int r = CWnd::OnMouseActivate(top, hit, msg);
  // A refusal to activate must leave the active view and the focus as they are.
  if (r == MA_NOACTIVATE || r == MA_NOACTIVATEANDEAT) return r;
  if (CFrameWnd* frame = GetParentFrame()) {
    if (frame->GetActiveView() != this)
      frame->SetActiveView(this);
    else
      SetFocus();
  }
  return r;
}

void CView::OnDestroy() {
  // The frame must drop its pointer before this window is gone, or it would go on using a
  // destroyed view.
  if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() == this)
    frame->SetActiveView(nullptr, FALSE);
  CWnd::OnDestroy();
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* extra, AFX_CMDHANDLERINFO* handler_info) {
  return CWnd::OnCmdMsg(nID, nCode, extra, handler_info);
}

// ---- CScrollView ----

const SIZE CScrollView::sizeDefault = {0, 0};

BEGIN_MESSAGE_MAP(CScrollView, CView)
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

void CScrollView::SetScrollSizes(int map_mode, SIZE total, const SIZE& page, const SIZE& line) {
  m_nMapMode = map_mode;
  m_totalLog = total;
  CSize t = total, p = page, l = line;
  if (map_mode != MM_TEXT && m_hWnd) {
    // Convert the logical sizes into device units once, as a window DC of this view sees them.
    CClientDC dc(nullptr);
    dc.SetMapMode(map_mode);
    dc.LPtoDP(&t);
    dc.LPtoDP(&p);
    dc.LPtoDP(&l);
    // In the metric modes y points upwards, so converted heights come out negative; the scroll
    // bars need plain magnitudes.
    t.cx = abs(t.cx), t.cy = abs(t.cy), p.cx = abs(p.cx), p.cy = abs(p.cy), l.cx = abs(l.cx), l.cy = abs(l.cy);
  }
  m_totalDev = t;
  m_pageDev = p;
  m_lineDev = l;
  // Page defaults must be settled before line defaults, which derive from them: a total of 1000
  // gives a page of 100 and a line of 10.
  if (m_pageDev.cx == 0) m_pageDev.cx = m_totalDev.cx / 10;
  if (m_pageDev.cy == 0) m_pageDev.cy = m_totalDev.cy / 10;
  if (m_lineDev.cx == 0) m_lineDev.cx = m_pageDev.cx / 10;
  if (m_lineDev.cy == 0) m_lineDev.cy = m_pageDev.cy / 10;
  if (m_hWnd) {
    UpdateBars();
    Invalidate(TRUE);
  }
}

void CScrollView::GetDeviceScrollSizes(int& map_mode, SIZE& total, SIZE& page, SIZE& line) const {
  map_mode = m_nMapMode, total = m_totalDev, page = m_pageDev, line = m_lineDev;
}

// The scroll bars themselves hold the current offset; no separate copy is kept here.
CPoint CScrollView::GetDeviceScrollPosition() const {
  return CPoint(GetScrollPos(SB_HORZ), GetScrollPos(SB_VERT));
}

CPoint CScrollView::GetScrollPosition() const {
  CPoint pt = GetDeviceScrollPosition();
  if (m_nMapMode != MM_TEXT && m_nMapMode != 0) {
    CWindowDC dc(nullptr);
    dc.SetMapMode(m_nMapMode);
    // In modes where y points upwards the resulting y is zero or negative; ScrollToPosition
    // accepts that form by taking the magnitude.
    dc.DPtoLP(&pt);
  }
  return pt;
}

void CScrollView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
  if (m_nMapMode != 0) {
    dc->SetMapMode(m_nMapMode);
    if (!info && !dc->IsPrinting()) {
      // Scrolled to (30, 200), the viewport origin becomes (-30, -200), so that document pixel
      // lands in the client's top left corner. Printing skips this, since pages don't depend on
      // the scroll position.
      CPoint origin = -GetDeviceScrollPosition();
      dc->SetViewportOrg(origin);
    }
  }
  CView::OnPrepareDC(dc, info);
}

void CScrollView::ScrollToPosition(POINT logical) {
  CPoint pt = logical;
  if (m_nMapMode != MM_TEXT && m_nMapMode != 0) {
    CWindowDC dc(nullptr);
    dc.SetMapMode(m_nMapMode);
    dc.LPtoDP(&pt);
    pt.y = abs(pt.y);
  }
  int x_max = GetScrollLimit(SB_HORZ), y_max = GetScrollLimit(SB_VERT);
  pt.x = pt.x < 0 ? 0 : (pt.x > x_max ? x_max : pt.x);
  pt.y = pt.y < 0 ? 0 : (pt.y > y_max ? y_max : pt.y);
  CPoint old = GetDeviceScrollPosition();
  SetScrollPos(SB_HORZ, pt.x);
  SetScrollPos(SB_VERT, pt.y);
  // Reading the position back makes the window shift match what the bars accepted. Going from 0 to
  // 50 shifts the contents by -50, upwards.
  CPoint now = GetDeviceScrollPosition();
  ScrollWindow(old.x - now.x, old.y - now.y);
}

void CScrollView::UpdateBars() {
  if (m_bInsideUpdate || m_nMapMode == 0) return;
  // Showing or hiding a bar resizes the client area and so re-enters through OnSize; the flag
  // stops that recursion.
  m_bInsideUpdate = true;
  CRect client;
  GetClientRect(&client);
  // The client size without bars decides which bars are needed; each bar shown takes room from the other.
  DWORD style = GetStyle();
  int w = client.Width() + ((style & WS_VSCROLL) ? ::GetSystemMetrics(SM_CXVSCROLL) : 0);
  int h = client.Height() + ((style & WS_HSCROLL) ? ::GetSystemMetrics(SM_CYHSCROLL) : 0);
  bool need_h = m_totalDev.cx > w, need_v = m_totalDev.cy > h;
  // Say 200 by 200 is free, bars are 17 thick and the total is 210 by 190. The horizontal bar is
  // needed, leaving a height of 183, and 190 no longer fits, so both bars appear.
  if (need_h && !need_v) need_v = m_totalDev.cy > h - ::GetSystemMetrics(SM_CYHSCROLL);
  if (need_v && !need_h) need_h = m_totalDev.cx > w - ::GetSystemMetrics(SM_CXVSCROLL);
  if (need_v) w -= ::GetSystemMetrics(SM_CXVSCROLL);
  if (need_h) h -= ::GetSystemMetrics(SM_CYHSCROLL);
  CPoint old = GetDeviceScrollPosition();
  SCROLLINFO si = {sizeof si, SIF_PAGE | SIF_RANGE | SIF_POS, 0, 0, 0, 0, 0};
  si.nMax = need_h ? m_totalDev.cx - 1 : 0;
  // A bar's last position is nMax - nPage + 1. With a total of 210 and a width of 183 that is 209
  // - 183 + 1 = 27, the same limit used for nPos.
  si.nPage = need_h ? static_cast<UINT>(w) : 0;
  si.nPos = need_h ? (old.x > m_totalDev.cx - w ? m_totalDev.cx - w : old.x) : 0;
  ::SetScrollInfo(m_hWnd, SB_HORZ, &si, TRUE);
  si.nMax = need_v ? m_totalDev.cy - 1 : 0;
  si.nPage = need_v ? static_cast<UINT>(h) : 0;
  si.nPos = need_v ? (old.y > m_totalDev.cy - h ? m_totalDev.cy - h : old.y) : 0;
  ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
  ::ShowScrollBar(m_hWnd, SB_HORZ, need_h);
  ::ShowScrollBar(m_hWnd, SB_VERT, need_v);
  CPoint now = GetDeviceScrollPosition();
  // Enlarging the window near the document's end lowers the position, so the contents must follow.
  if (now != old) ScrollWindow(old.x - now.x, old.y - now.y);
  m_bInsideUpdate = false;
}

void CScrollView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  UpdateBars();
}

void CScrollView::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  (void)bar;
  OnScroll(MAKEWORD(code, 0xFF), pos);
}

void CScrollView::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  (void)bar;
  OnScroll(MAKEWORD(0xFF, code), pos);
}

BOOL CScrollView::OnMouseWheel(UINT flags, short delta, CPoint pt) {
  (void)pt;
  if (flags & (MK_SHIFT | MK_CONTROL)) return FALSE;
  UINT lines = 3;
  ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  int step = lines == WHEEL_PAGESCROLL ? m_pageDev.cy : static_cast<int>(lines) * m_lineDev.cy;
  // A positive delta scrolls up: one notch of 120 with 3 lines of 10 pixels gives -30. Smaller
  // deltas scale in proportion, 40 giving -10.
  int dy = -MulDiv(delta, step, WHEEL_DELTA);
  bool vertical = (GetStyle() & WS_VSCROLL) != 0;
  return OnScrollBy(vertical ? CSize(0, dy) : CSize(dy, 0), TRUE);
}

// code: low byte the horizontal SB_ code, high byte the vertical one (0xFF for none). The thumb
// position is taken 32-bit from the bar's tracking position, not the 16-bit message field.
BOOL CScrollView::OnScroll(UINT code, UINT pos, BOOL do_scroll) {
  (void)pos;
  // Returns a relative move, so requests past either end need no check here; OnScrollBy clamps the
  // sum.
  auto delta = [&](int bar, UINT sb, int page, int line) -> int {
    SCROLLINFO si = {sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    ::GetScrollInfo(m_hWnd, bar, &si);
    switch (sb) {
      case SB_TOP: return -si.nPos;
      case SB_BOTTOM: return GetScrollLimit(bar) - si.nPos;
      case SB_LINEUP: return -line;
      case SB_LINEDOWN: return line;
      case SB_PAGEUP: return -page;
      case SB_PAGEDOWN: return page;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: return si.nTrackPos - si.nPos;
      default: return 0;
    }
  };
  CSize by;
  if (LOBYTE(code) != 0xFF) by.cx = delta(SB_HORZ, LOBYTE(code), m_pageDev.cx, m_lineDev.cx);
  if (HIBYTE(code) != 0xFF) by.cy = delta(SB_VERT, HIBYTE(code), m_pageDev.cy, m_lineDev.cy);
  return OnScrollBy(by, do_scroll);
}

BOOL CScrollView::OnScrollBy(CSize size, BOOL do_scroll) {
  DWORD style = GetStyle();
  // An axis without a visible bar doesn't scroll.
  if (!(style & WS_VSCROLL)) size.cy = 0;
  if (!(style & WS_HSCROLL)) size.cx = 0;
  CPoint old = GetDeviceScrollPosition();
  int x = old.x + size.cx, y = old.y + size.cy;
  int x_max = GetScrollLimit(SB_HORZ), y_max = GetScrollLimit(SB_VERT);
  x = x < 0 ? 0 : (x > x_max ? x_max : x);
  y = y < 0 ? 0 : (y > y_max ? y_max : y);
  // FALSE tells the caller that the position is already at its limit. With do_scroll off, the
  // answer is the same but nothing moves.
  if (x == old.x && y == old.y) return FALSE;
  if (do_scroll) {
    SetScrollPos(SB_HORZ, x);
    SetScrollPos(SB_VERT, y);
    ScrollWindow(old.x - x, old.y - y);
  }
  return TRUE;
}

void CScrollView::FillOutsideRect(CDC* dc, CBrush* brush) {
  CRect client;
  GetClientRect(&client);
  CPoint pos = GetDeviceScrollPosition();
  // With a total width of 300, position 0 and a client width of 400, the strip runs from 300 to
  // 400. If the document reaches the client's edge, the rectangle is empty and is skipped.
  CRect right(m_totalDev.cx - pos.x, 0, client.right, client.bottom);
  CRect below(0, m_totalDev.cy - pos.y, client.right, client.bottom);
  dc->SaveDC();
  // The strips are in client pixels, so the view's mapping mode and scroll origin must not apply
  // while filling.
  dc->SetMapMode(MM_TEXT);
  dc->SetViewportOrg(0, 0);
  if (!right.IsRectEmpty()) dc->FillRect(&right, brush);
  if (!below.IsRectEmpty()) dc->FillRect(&below, brush);
  dc->RestoreDC(-1);
}
