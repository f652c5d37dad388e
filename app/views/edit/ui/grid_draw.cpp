/*
 * Paints grid or guide lines over an image rectangle with a GDI pen made from g_RulerGrid.
 * DrawImageGrid chooses between the automatic grid and the guides by mode, and in guide mode first
 * draws the preview of a running drag through DrawGuidePreview. Each drawing call makes its own
 * pen, deselects it before deleting it, and puts the DC's changed modes back.
 */
#include "app/views/edit/ui/grid_draw.h"

#include "app/common/helpers/scale_steps.h"
#include "app/views/edit/ui/scope_ruler.h"

namespace {

// The caller deletes the pen. The width stays 1 because GDI draws wider pens from CreatePen solid,
// whatever their style.
HPEN GridPen() {
  static const int kStyles[4] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT};
  return ::CreatePen(kStyles[zv::edit::ClampGridStyle(g_RulerGrid.style)], 1, g_RulerGrid.color);
}

void Vertical(HDC dc, int x, const RECT& r) {
  ::MoveToEx(dc, x, r.top, nullptr);
  ::LineTo(dc, x, r.bottom);
}
void Horizontal(HDC dc, int y, const RECT& r) {
  ::MoveToEx(dc, r.left, y, nullptr);
  ::LineTo(dc, r.right, y);
}

int ScreenDpiY() {
  HDC dc = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
  ::ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

}   // namespace

void DrawGuidePreview(HDC dc, const RECT& r, int orientation, int pos) {
  HPEN pen = GridPen();
  HGDIOBJ old = ::SelectObject(dc, pen);
  const int rop = ::SetROP2(dc, R2_XORPEN);
  if (orientation == 1)
    Vertical(dc, pos, r);
  else
    Horizontal(dc, pos, r);
  ::SetROP2(dc, rop);
  ::SelectObject(dc, old);
  ::DeleteObject(pen);
}

void DrawImageGrid(HDC dc, const GridScene& s) {
  const int mode = zv::edit::ClampGridMode(g_RulerGrid.mode);
  if (mode == 0 || s.zoom_num <= 0 || s.zoom_den <= 0) return;
  const RECT& r = s.image_rect;
  // Lets the image show through the gaps of dashed lines, which GDI would otherwise fill with the
  // background colour.
  const int bk = ::SetBkMode(dc, TRANSPARENT);
  if (mode == 2 && s.preview.active) {
    // The comparisons are strict, so a preview lying exactly on the border is not drawn.
    const bool inside = s.preview.orientation == 1 ? (s.preview.pos > r.left && s.preview.pos < r.right)
                                                   : (s.preview.pos > r.top && s.preview.pos < r.bottom);
    if (inside) DrawGuidePreview(dc, r, s.preview.orientation, s.preview.pos);
  }
  HPEN pen = GridPen();
  HGDIOBJ old = ::SelectObject(dc, pen);
  if (mode == 1) {
    const int dpi = ScreenDpiY();
    for (int x :
         zv::edit::AutoGridLines(r.left, r.right, s.zoom_num, s.zoom_den, dpi, s.pixels_per_metre, s.units_per_metre))
      Vertical(dc, x, r);
    for (int y :
         zv::edit::AutoGridLines(r.top, r.bottom, s.zoom_num, s.zoom_den, dpi, s.pixels_per_metre, s.units_per_metre))
      Horizontal(dc, y, r);
  } else if (s.guides != nullptr) {
    for (const auto& g : *s.guides) {
      // The zoom scales the position into a distance from the left or top edge: 100 at 3:2 lies
      // 150 away. Distances of 0 or less are skipped.
      const int offset = zv::MulDivRound(g.position, s.zoom_num, s.zoom_den);
      if (offset <= 0) continue;
      if (g.orientation == 1)
        Vertical(dc, r.left + offset, r);
      else
        Horizontal(dc, r.top + offset, r);
    }
  }
  ::SelectObject(dc, old);
  ::DeleteObject(pen);
  ::SetBkMode(dc, bk);
}
