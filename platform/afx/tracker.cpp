/*
 * Draws a selection rectangle with resize handles and lets the user move, stretch or rubber-band
 * it. Painting and hit testing place the handles with the same two helpers on a normalised copy of
 * m_rect, so what is shown is what can be grabbed. Track and TrackRubberBand set m_bAllowInvert
 * and then enter TrackHandle, which runs its own message loop under mouse capture, updates m_rect
 * as the mouse moves and restores it on cancel.
 */
#include "platform/afx/afxtrack.h"

namespace {

// Each handle moves which edges: left, top, right, bottom (1 = moves with the mouse).
const int kEdges[9][4] = {{1, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 0},
                          {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}, {1, 1, 1, 1}};

LPCWSTR CursorFor(int hit) {
  switch (hit) {
    case CRectTracker::hitTopLeft:
    case CRectTracker::hitBottomRight: return IDC_SIZENWSE;
    case CRectTracker::hitTopRight:
    case CRectTracker::hitBottomLeft: return IDC_SIZENESW;
    case CRectTracker::hitTop:
    case CRectTracker::hitBottom: return IDC_SIZENS;
    case CRectTracker::hitLeft:
    case CRectTracker::hitRight: return IDC_SIZEWE;
    case CRectTracker::hitMiddle: return IDC_SIZEALL;
    default: return IDC_ARROW;
  }
}

}   // namespace

UINT CRectTracker::GetHandleMask() const {
  // Corners always; edge handles only where the side is long enough to hold one between the corners.
  UINT mask = 0x0F;
  int size = m_nHandleSize * 3;
  // Bit n stands for handle n. With a handle size of 6, a width of 23 leaves 5 and adds bits 4 and
  // 6, top and bottom; a width of 22 leaves 4 and adds neither.
  if (abs(m_rect.Width()) - size > 4) mask |= 0x50;
  if (abs(m_rect.Height()) - size > 4) mask |= 0xA0;
  return mask;
}

void CRectTracker::GetHandleRect(int handle, CRect* out) const {
  CRect r = m_rect;
  r.NormalizeRect();
  int size = m_nHandleSize;
  // For sides at 10 and 110 and a size of 6, inside handles span 10 to 16 and 104 to 110, outside
  // ones 4 to 10 and 110 to 116: subtracting the negative offset cancels the size.
  int off = (m_nStyle & resizeInside) ? 0 : -size;   // outside handles sit around the rectangle
  int x, y;
  switch (handle) {
    case hitTopLeft: x = r.left + off, y = r.top + off; break;
    case hitTopRight: x = r.right - size - off, y = r.top + off; break;
    case hitBottomRight: x = r.right - size - off, y = r.bottom - size - off; break;
    case hitBottomLeft: x = r.left + off, y = r.bottom - size - off; break;
    case hitTop: x = r.left + (r.Width() - size) / 2, y = r.top + off; break;
    case hitRight: x = r.right - size - off, y = r.top + (r.Height() - size) / 2; break;
    case hitBottom: x = r.left + (r.Width() - size) / 2, y = r.bottom - size - off; break;
    default: x = r.left + off, y = r.top + (r.Height() - size) / 2; break;
  }
  out->SetRect(x, y, x + size, y + size);
}

void CRectTracker::GetTrueRect(LPRECT out) const {
  CRect r = m_rect;
  r.NormalizeRect();
  // Outside handles and the hatched border reach one handle size beyond the rectangle, and HitTest
  // counts that band as the middle.
  int grow = (m_nStyle & (resizeOutside | hatchedBorder)) ? m_nHandleSize : 0;
  r.InflateRect(grow, grow);
  *out = r;
}

void CRectTracker::Draw(CDC* dc) const {
  CRect r = m_rect;
  r.NormalizeRect();
  int saved = dc->SaveDC();
  // m_rect is in client pixels, so the caller's mapping mode and origins must be out of the way
  // until RestoreDC.
  dc->SetMapMode(MM_TEXT);
  dc->SetViewportOrg(0, 0);
  dc->SetWindowOrg(0, 0);
  if (m_nStyle & (dottedLine | solidLine)) {
    HPEN pen = ::CreatePen((m_nStyle & dottedLine) ? PS_DOT : PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ old_pen = ::SelectObject(dc->m_hDC, pen);
    // The null brush keeps the interior unpainted. Rectangle excludes its right and bottom
    // coordinates, hence the extra 1 below.
    HGDIOBJ old_brush = ::SelectObject(dc->m_hDC, ::GetStockObject(NULL_BRUSH));
    ::SetBkMode(dc->m_hDC, OPAQUE);
    ::Rectangle(dc->m_hDC, r.left, r.top, r.right + 1, r.bottom + 1);
    ::SelectObject(dc->m_hDC, old_brush);
    ::SelectObject(dc->m_hDC, old_pen);
    ::DeleteObject(pen);
  }
  if (m_nStyle & (hatchInside | hatchedBorder)) {
    HBRUSH hatch = ::CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 0));
    ::SetBkMode(dc->m_hDC, TRANSPARENT);
    if (m_nStyle & hatchInside) {
      ::FillRect(dc->m_hDC, &r, hatch);
    } else {
      // The border is the grown rectangle minus r, which leaves the contents unhatched.
      CRect outer = r;
      outer.InflateRect(m_nHandleSize, m_nHandleSize);
      HRGN a = ::CreateRectRgnIndirect(&outer), b = ::CreateRectRgnIndirect(&r);
      ::CombineRgn(a, a, b, RGN_DIFF);
      ::FillRgn(dc->m_hDC, a, hatch);
      ::DeleteObject(a);
      ::DeleteObject(b);
    }
    ::DeleteObject(hatch);
  }
  if (m_nStyle & (resizeInside | resizeOutside)) {
    UINT mask = GetHandleMask();
    for (int i = 0; i < 8; ++i) {
      if (!(mask & (1u << i))) continue;
      CRect h;
      GetHandleRect(i, &h);
      dc->FillSolidRect(&h, RGB(0, 0, 0));
    }
  }
  dc->RestoreDC(saved);
}

int CRectTracker::HitTest(CPoint pt) const {
  CRect r = m_rect;
  r.NormalizeRect();
  if (m_nStyle & (resizeInside | resizeOutside)) {
    UINT mask = GetHandleMask();
    // Handles go before the body because inside handles overlap it, and corners come first in
    // index order, so they win over edge handles.
    for (int i = 0; i < 8; ++i) {
      if (!(mask & (1u << i))) continue;
      CRect h;
      GetHandleRect(i, &h);
      if (h.PtInRect(pt)) return NormalizeHit(i);
    }
  }
  CRect true_rect;
  GetTrueRect(&true_rect);
  return true_rect.PtInRect(pt) || r.PtInRect(pt) ? hitMiddle : hitNothing;
}

int CRectTracker::NormalizeHit(int hit) const {
  if (hit == hitMiddle || hit == hitNothing) return hit;
  // Handles were found on the normalised rectangle: translate back to the edges of m_rect.
  bool flip_x = m_rect.Width() < 0, flip_y = m_rect.Height() < 0;
  // If m_rect runs from left 100 to right 20, the handle seen on the left is found as hitLeft, but
  // x = 20 is stored in m_rect.right, so the table answers hitRight. The early return above keeps
  // values outside 0 to 7 away from these tables.
  static const int kFlipX[8] = {hitTopRight, hitTopLeft, hitBottomLeft, hitBottomRight,
                                hitTop,      hitLeft,    hitBottom,     hitRight};
  static const int kFlipY[8] = {hitBottomLeft, hitBottomRight, hitTopRight, hitTopLeft,
                                hitBottom,     hitRight,       hitTop,      hitLeft};
  if (flip_x) hit = kFlipX[hit];
  if (flip_y) hit = kFlipY[hit];
  return hit;
}

BOOL CRectTracker::SetCursor(CWnd* wnd, UINT hit_test) const {
  if (hit_test != HTCLIENT) return FALSE;
  CPoint pt;
  ::GetCursorPos(&pt);
  wnd->ScreenToClient(&pt);
  int hit = HitTest(pt);
  if (hit == hitNothing) return FALSE;
  ::SetCursor(::LoadCursorW(nullptr, CursorFor(hit)));
  return TRUE;
}

void CRectTracker::DrawTrackerRect(LPCRECT rect, CWnd*, CDC* dc, CWnd*) {
  CRect r = *rect;
  r.NormalizeRect();
  ::DrawFocusRect(dc->m_hDC, &r);   // XOR: drawing twice erases
}

void CRectTracker::AdjustRect(int, LPRECT rect) {
  // Keep the minimum size, growing away from the edge being dragged.
  CRect r = *rect;
  // Sizes are compared as magnitudes so that an inverted rectangle stays inverted: with a minimum
  // of 8, a width of -3 becomes -8.
  if (abs(r.Width()) < m_sizeMin.cx) {
    if (r.right >= r.left)
      r.right = r.left + m_sizeMin.cx;
    else
      r.right = r.left - m_sizeMin.cx;
  }
  if (abs(r.Height()) < m_sizeMin.cy) {
    if (r.bottom >= r.top)
      r.bottom = r.top + m_sizeMin.cy;
    else
      r.bottom = r.top - m_sizeMin.cy;
  }
  *rect = r;
}

// Empty hook: TrackHandle passes the previous rectangle once m_rect holds the new one, also when a
// cancel restores it.
void CRectTracker::OnChangedRect(const CRect&) {}

BOOL CRectTracker::Track(CWnd* wnd, CPoint pt, BOOL allow_invert, CWnd* clip_to) {
  int hit = HitTest(pt);
  if (hit < 0) return FALSE;
  m_bAllowInvert = allow_invert != FALSE;
  return TrackHandle(hit, wnd, pt, clip_to);
}

BOOL CRectTracker::TrackRubberBand(CWnd* wnd, CPoint pt, BOOL allow_invert) {
  m_bAllowInvert = allow_invert != FALSE;
  // The band grows from an empty rectangle at the press point. The former m_rect is lost, so a
  // cancel returns to this empty one.
  m_rect.SetRect(pt.x, pt.y, pt.x, pt.y);
  return TrackHandle(hitBottomRight, wnd, pt, nullptr);
}

BOOL CRectTracker::TrackHandle(int handle, CWnd* wnd, CPoint pt, CWnd* clip_to) {
  if (::GetCapture()) return FALSE;
  const CRect start = m_rect;
  const int* edges = kEdges[handle];
  wnd->SetCapture();
  wnd->UpdateWindow();
  CDC* dc = clip_to ? clip_to->GetDC() : wnd->GetDC();
  bool drawn = false, done = false, cancelled = false;
  m_rectLast = m_rect;
  while (!done) {
    MSG msg;
    // Zero means WM_QUIT, which is posted again so that the outer message loop ends too.
    if (!::GetMessageW(&msg, nullptr, 0, 0)) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      cancelled = true;
      break;
    }
    // Once capture is lost the button release may go to another window, so waiting for it could
    // keep this loop running forever.
    if (::GetCapture() != wnd->m_hWnd) {
      cancelled = true;
      ::DispatchMessageW(&msg);
      break;
    }
    switch (msg.message) {
      case WM_MOUSEMOVE:
      case WM_LBUTTONUP: {
        CPoint now(msg.lParam);
        CRect old = m_rect;
        int dx = now.x - pt.x, dy = now.y - pt.y;
        // Working from start rather than the last position keeps clamping from accumulating.
        // Dragging hitTopRight of (10, 10, 50, 50) by dx 5, dy -3 gives (10, 7, 55, 50).
        m_rect.SetRect(start.left + edges[0] * dx, start.top + edges[1] * dy, start.right + edges[2] * dx,
                       start.bottom + edges[3] * dy);
        if (handle != hitMiddle) {
          if (!m_bAllowInvert) {
            if (edges[0] && m_rect.left > m_rect.right) m_rect.left = m_rect.right;
            if (edges[2] && m_rect.right < m_rect.left) m_rect.right = m_rect.left;
            if (edges[1] && m_rect.top > m_rect.bottom) m_rect.top = m_rect.bottom;
            if (edges[3] && m_rect.bottom < m_rect.top) m_rect.bottom = m_rect.top;
          }
          AdjustRect(handle, &m_rect);
        }
        if (m_rect != old) {
          if (drawn) DrawTrackerRect(&m_rectLast, clip_to, dc, wnd);   // erase the last feedback
          DrawTrackerRect(&m_rect, clip_to, dc, wnd);
          m_rectLast = m_rect;
          drawn = true;
          OnChangedRect(old);
        }
        if (msg.message == WM_LBUTTONUP) done = true;
        break;
      }
      case WM_KEYDOWN:
        if (msg.wParam == VK_ESCAPE) cancelled = done = true;
        break;
      case WM_RBUTTONDOWN: cancelled = done = true; break;
      default: ::DispatchMessageW(&msg); break;
    }
  }
  if (drawn) DrawTrackerRect(&m_rectLast, clip_to, dc, wnd);
  (clip_to ? clip_to : wnd)->ReleaseDC(dc);
  // Capture that another window has taken meanwhile is left alone.
  if (::GetCapture() == wnd->m_hWnd) ::ReleaseCapture();
  if (cancelled) {
    CRect old = m_rect;
    m_rect = start;
    if (old != start) OnChangedRect(old);
    return FALSE;
  }
  if (!m_bAllowInvert) m_rect.NormalizeRect();
  // A drag that ends where it began reports FALSE, just like a cancelled one.
  return m_rect != start;
}
