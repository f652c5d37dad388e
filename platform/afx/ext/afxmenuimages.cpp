/*
 * Paints small one-colour glyphs from polygons, lines, frames and fills. The overload that takes a
 * state turns it into a colour and hands over to the overload that takes a colour, which centres a
 * square box of s pixels in the rectangle and lays out the chosen shape inside it. The helpers in
 * the unnamed namespace create, select and delete their own pens and brushes, so no GDI object
 * outlives a call. Shapes are computed from s, so a larger box gives a larger glyph rather than a
 * stretched picture.
 */
#include "platform/afx/ext/afxmenuimages.h"

#include <algorithm>

#include "platform/afx/ext/afxglobals.h"

CSize CMenuImages::Size() {
  int n = afxGlobalData.ScaleX(9);
  return CSize(n, n);
}

// ImageBlack and ImageBlack2 have no case of their own and take the default, black.
COLORREF CMenuImages::StateColor(IMAGE_STATE state) {
  switch (state) {
    case ImageGray: return RGB(128, 128, 128);
    case ImageDkGray: return RGB(72, 72, 72);
    case ImageLtGray: return RGB(192, 192, 192);
    case ImageWhite: return RGB(255, 255, 255);
    default: return RGB(0, 0, 0);
  }
}

void CMenuImages::Draw(CDC* dc, IMAGES_IDS id, const CRect& rect, IMAGE_STATE state, const CSize& size) {
  Draw(dc, id, rect, StateColor(state), size);
}

namespace {

// Polygon strokes the edge with the pen and fills the inside with the brush, so both get the same
// colour. The old objects are selected back first, because a pen or brush still selected into a DC
// must not be deleted.
void Poly(CDC* dc, const POINT* pts, int n, COLORREF color) {
  HPEN pen = ::CreatePen(PS_SOLID, 1, color);
  HBRUSH brush = ::CreateSolidBrush(color);
  HGDIOBJ old_pen = dc->SelectObject(pen);
  HGDIOBJ old_brush = dc->SelectObject(brush);
  dc->Polygon(pts, n);
  dc->SelectObject(old_pen);
  dc->SelectObject(old_brush);
  ::DeleteObject(pen);
  ::DeleteObject(brush);
}

// LineTo leaves out its end point, so with a width of 1 callers pass the position one past the
// last pixel they want.
void Line(CDC* dc, int x1, int y1, int x2, int y2, COLORREF color, int width = 1) {
  HPEN pen = ::CreatePen(PS_SOLID, width, color);
  HGDIOBJ old = dc->SelectObject(pen);
  dc->MoveTo(x1, y1);
  dc->LineTo(x2, y2);
  dc->SelectObject(old);
  ::DeleteObject(pen);
}

void Frame(CDC* dc, int l, int t, int r, int b, COLORREF color) {
  RECT rc = {l, t, r, b};
  HBRUSH brush = ::CreateSolidBrush(color);
  ::FrameRect(dc->m_hDC, &rc, brush);
  ::DeleteObject(brush);
}

void Fill(CDC* dc, int l, int t, int r, int b, COLORREF color) {
  RECT rc = {l, t, r, b};
  dc->FillSolidRect(&rc, color);
}

}   // namespace

void CMenuImages::Draw(CDC* dc, IMAGES_IDS id, const CRect& rect, COLORREF c, const CSize& size_in) {
  // A zero width, the default argument, asks for the standard glyph size scaled to the screen.
  CSize size = size_in.cx > 0 ? size_in : Size();
  // The box is square on the shorter side: a size of 12 by 9 gives s = 9.
  int s = std::min<int>(size.cx, size.cy);
  if (s < 3) return;
  int x = rect.left + (rect.Width() - s) / 2, y = rect.top + (rect.Height() - s) / 2;
  int m = s / 2, h = s / 2;   // centre offset and half size
  // Read before anything is painted, for IdRestore, which blanks part of its drawing with it; the
  // DC's background colour should therefore match the surface under the glyph.
  COLORREF old_bk = dc->GetBkColor();
  switch (id) {
    case IdArrowDown:
    case IdArrowDownLarge: {
      // The | binds last, so the width is two thirds of s made odd, which gives the tip a middle
      // pixel. For s = 9 that is 6 | 1 = 7: the base starts at x + 1, y + 3 and the tip lies 3
      // rows lower.
      int w = id == IdArrowDownLarge ? s : s * 2 / 3 | 1;
      int x0 = x + (s - w) / 2, y0 = y + (s - w / 2) / 2;
      POINT p[] = {{x0, y0}, {x0 + w - 1, y0}, {x0 + w / 2, y0 + w / 2}};
      Poly(dc, p, 3, c);
      break;
    }
    case IdArrowUp: {
      int w = s * 2 / 3 | 1;
      int x0 = x + (s - w) / 2, y0 = y + (s + w / 2) / 2;
      POINT p[] = {{x0, y0}, {x0 + w - 1, y0}, {x0 + w / 2, y0 - w / 2}};
      Poly(dc, p, 3, c);
      break;
    }
    case IdArrowRight:
    case IdArrowRightLarge:
    case IdArrowRightTab3d:
    case IdArrowRightDsbldTab3d: {
      // Only the plain arrow is reduced to two thirds; the large and the tab forms fill the box.
      int w = id == IdArrowRight ? s * 2 / 3 | 1 : s;
      int y0 = y + (s - w) / 2, x0 = x + (s - w / 2) / 2;
      POINT p[] = {{x0, y0}, {x0, y0 + w - 1}, {x0 + w / 2, y0 + w / 2}};
      Poly(dc, p, 3, id == IdArrowRightDsbldTab3d ? StateColor(ImageGray) : c);
      break;
    }
    case IdArrowLeft:
    case IdArrowLeftLarge:
    case IdArrowLeftTab3d:
    case IdArrowLeftDsbldTab3d: {
      int w = id == IdArrowLeft ? s * 2 / 3 | 1 : s;
      int y0 = y + (s - w) / 2, x0 = x + (s + w / 2) / 2;
      POINT p[] = {{x0, y0}, {x0, y0 + w - 1}, {x0 - w / 2, y0 + w / 2}};
      Poly(dc, p, 3, id == IdArrowLeftDsbldTab3d ? StateColor(ImageGray) : c);
      break;
    }
    case IdArrowFirst:
    case IdArrowLast: {
      int w = s * 2 / 3 | 1;
      int y0 = y + (s - w) / 2;
      if (id == IdArrowFirst) {
        Fill(dc, x + 1, y0, x + 3, y0 + w, c);
        POINT p[] = {{x + 3 + w / 2, y0}, {x + 3 + w / 2, y0 + w - 1}, {x + 3, y0 + w / 2}};
        Poly(dc, p, 3, c);
      } else {
        Fill(dc, x + s - 3, y0, x + s - 1, y0 + w, c);
        POINT p[] = {{x + s - 3 - w / 2, y0}, {x + s - 3 - w / 2, y0 + w - 1}, {x + s - 3, y0 + w / 2}};
        Poly(dc, p, 3, c);
      }
      break;
    }
    case IdCheck: {
      int w = std::max(1, s / 5);
      Line(dc, x + 1, y + m, x + h - 1, y + s - 2, c, w);
      Line(dc, x + h - 1, y + s - 2, x + s - 1, y + 1, c, w);
      break;
    }
    case IdRadio: {
      HBRUSH brush = ::CreateSolidBrush(c);
      HGDIOBJ old_brush = dc->SelectObject(brush);
      HGDIOBJ old_pen = dc->SelectObject(::GetStockObject(NULL_PEN));
      // With no pen there is no outline; the 1 added makes up for the right and bottom edges that
      // Ellipse leaves out. For s = 9 the box runs from 2 to 8.
      dc->Ellipse(x + s / 4, y + s / 4, x + s - s / 4 + 1, y + s - s / 4 + 1);
      dc->SelectObject(old_pen);
      dc->SelectObject(old_brush);
      ::DeleteObject(brush);
      break;
    }
    case IdClose: {
      int w = std::max(1, s / 6);
      Line(dc, x + 1, y + 1, x + s - 1, y + s - 1, c, w + 1);
      Line(dc, x + s - 1, y + 1, x + 1, y + s - 1, c, w + 1);
      break;
    }
    case IdPinHorz:   // lying pin: head on the right, needle to the left
      Frame(dc, x + m, y + 1, x + s, y + s - 2, c);
      Line(dc, x + s - 2, y + 2, x + s - 2, y + s - 3, c);
      Line(dc, x + m, y + 0, x + m, y + s - 1, c);
      Line(dc, x, y + m - 1, x + m, y + m - 1, c);
      break;
    case IdPinVert:   // standing pin: head on top, needle down
      Frame(dc, x + 2, y, x + s - 1, y + m, c);
      Line(dc, x + s - 3, y + 1, x + s - 3, y + m, c);
      Line(dc, x + 1, y + m, x + s, y + m, c);
      Line(dc, x + m, y + m, x + m, y + s, c);
      break;
    case IdMinimize: Fill(dc, x + 1, y + s - 3, x + s - 1, y + s - 1, c); break;
    case IdMaximize:
      Frame(dc, x, y, x + s, y + s, c);
      Fill(dc, x, y, x + s, y + 2, c);
      break;
    case IdRestore:
      Frame(dc, x + 2, y, x + s, y + s - 2, c);
      Fill(dc, x + 2, y, x + s, y + 2, c);
      // The order matters: the back window is drawn first, then the area of the front one is
      // blanked so that the back lines don't show through it.
      Fill(dc, x, y + 2, x + s - 2, y + s, old_bk);
      Frame(dc, x, y + 3, x + s - 2, y + s, c);
      Fill(dc, x, y + 3, x + s - 2, y + 5, c);
      break;
    case IdMoreButtons: {
      POINT p[] = {{x + 1, y + m}, {x + s - 1, y + m}, {x + m, y + s - 1}};
      Poly(dc, p, 3, c);
      Line(dc, x + 1, y + 1, x + s - 1, y + 1, c);
      break;
    }
    case IdCount: break;
  }
}
