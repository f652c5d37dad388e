/*
 * Paints small previews of line styles and arrow ends with plain GDI calls. A sample fills the
 * whole rectangle with the background first and only then narrows it, so the strip on the right is
 * painted too. Pens and brushes are deselected before they are deleted, all within one call.
 */
#include "app/layers/gdi/samples.h"

namespace zv::layers {

namespace {

void Fill(HDC dc, const RECT& r, COLORREF color) {
  HBRUSH b = CreateSolidBrush(color);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void Segment(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

}   // namespace

void DrawLineStyleSample(HDC dc, RECT& rect, COLORREF pen, COLORREF background, int32_t style) {
  static const int kStyles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT};
  if (style < 0 || style > 4) return;
  Fill(dc, rect, background);
  rect.right -= 4;
  int mid = (rect.top + rect.bottom) / 2;
  HPEN p = CreatePen(kStyles[style], 0, pen);
  HGDIOBJ old = SelectObject(dc, p);
  int old_mode = SetBkMode(dc, TRANSPARENT);   // the gaps of the dashes show the background
  Segment(dc, rect.left, mid, rect.right, mid);
  SetBkMode(dc, old_mode);
  SelectObject(dc, old);
  DeleteObject(p);
}

void DrawArrowSample(HDC dc, RECT& rect, COLORREF pen, COLORREF background, int32_t style) {
  Fill(dc, rect, background);
  rect.right -= 4;
  // The arrow head is 16 pixels long and 8 high: a rectangle whose right edge was 100 has its tip
  // at 96 and the base at 80.
  int mid = (rect.top + rect.bottom) / 2, tip = rect.right, b = tip - 16;
  HPEN p = CreatePen(PS_SOLID, 0, pen);
  HGDIOBJ old_pen = SelectObject(dc, p);
  Segment(dc, rect.left, mid, tip, mid);
  if (style == 1 || style == 4) {
    Segment(dc, b, mid - 4, tip, mid);
    Segment(dc, b, mid + 4, tip, mid);
  }
  if (style == 2 || style == 5) {
    HBRUSH brush = CreateSolidBrush(pen);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    const POINT tri[] = {{tip, mid}, {b, mid - 4}, {b, mid + 4}};
    Polygon(dc, tri, 3);
    SelectObject(dc, old_brush);
    DeleteObject(brush);
  }
  // Styles 4 and 5 add this bar to the open strokes or the triangle drawn above; style 3 has the
  // bar alone, and style 0 only the line.
  if (style >= 3 && style <= 5) Segment(dc, tip, mid - 4, tip, mid + 4);
  SelectObject(dc, old_pen);
  DeleteObject(p);
}

}   // namespace zv::layers
