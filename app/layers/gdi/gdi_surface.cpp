/*
 * Draws shapes through GDI into a device context. GdiSurface turns stored pen, brush and font
 * records into GDI objects and owns the latest one of each; the line and fill methods then draw
 * with the pen and brush selected at that moment. DrawLayerSet makes one surface for a whole pass
 * and hands it to each shape it draws, so a shape has to set its pen and brush before drawing.
 * Modes, fonts and stock brushes that a single method needs are put back before it returns.
 */
#include "app/layers/gdi/gdi_surface.h"

#include <algorithm>
#include <vector>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/shape.h"

namespace zv::layers {

namespace {
std::vector<POINT> ToPoints(const Pt* pts, int n) {
  std::vector<POINT> v(size_t(std::max(n, 0)));
  for (int i = 0; i < n; ++i) v[size_t(i)] = {pts[i].x, pts[i].y};
  return v;
}
// The view need not end in a null character, so this pointer has to be passed together with
// Length.
const WCHAR* Wide(std::u16string_view s) {
  return reinterpret_cast<const WCHAR*>(s.data());
}
int Length(std::u16string_view s) {
  return int(std::min<size_t>(s.size(), 0x7FFFFFFF));
}
}   // namespace

HPEN CreateShapePen(const LogPen& pen) {
  // styles from stored shapes may be anything: only the five line styles and the null pen exist
  int style = pen.style <= PS_NULL ? int(pen.style) : PS_SOLID;
  // Keeps the three colour bytes only, since GDI reads a nonzero top byte of a COLORREF as a
  // palette form.
  COLORREF color = pen.color & 0x00FFFFFF;
  if (style == PS_NULL) return static_cast<HPEN>(GetStockObject(NULL_PEN));
  // CreatePen draws dashed styles wider than 1 as solid lines, so it serves only the thin pens. A
  // negative width becomes 0, which GDI draws one pixel wide.
  if (pen.width <= 1) return CreatePen(style, std::max(pen.width, 0), color);
  LOGBRUSH lb{BS_SOLID, color, 0};
  return ExtCreatePen(DWORD(PS_GEOMETRIC | PS_ENDCAP_FLAT | style), DWORD(pen.width), &lb, 0, nullptr);
}

// Remembers the context's pen and brush before either is changed. The label font is borrowed: the
// caller deletes it, and not before the surface is gone.
GdiSurface::GdiSurface(HDC dc, HFONT label_font)
    : dc_(dc),
      label_font_(label_font),
      old_pen_(GetCurrentObject(dc, OBJ_PEN)),
      old_brush_(GetCurrentObject(dc, OBJ_BRUSH)) {}

// The old objects are selected first, because GDI does not delete a pen or brush that is still
// selected in a context. The text font needs no such step, as it is selected only inside
// MeasureText and Text.
GdiSurface::~GdiSurface() {
  SelectObject(dc_, old_pen_);
  SelectObject(dc_, old_brush_);
  if (pen_) DeleteObject(pen_);
  if (brush_) DeleteObject(brush_);
  if (text_font_) DeleteObject(text_font_);
}

// The new pen is made and selected before the former one is deleted. If it cannot be made, the
// former pen stays selected and owned.
bool GdiSurface::SetPen(const LogPen& pen) {
  HPEN made = CreateShapePen(pen);
  if (!made) return false;
  SelectObject(dc_, made);
  if (pen_) DeleteObject(pen_);
  pen_ = pen.style == PS_NULL ? nullptr : made;   // the stock null pen is not ours to delete
  return true;
}

// A null brush or style BS_NULL leaves shapes unfilled. When a brush cannot be made the former one
// stays in use.
bool GdiSurface::SetBrush(const LogBrush* brush) {
  HBRUSH made = nullptr;
  if (brush) {
    // only solid and hatched fills: a pattern brush would take a bitmap handle from stored data
    LOGBRUSH lb{BS_SOLID, brush->color & 0x00FFFFFF, 0};
    if (brush->style == BS_NULL) return SetBrush(nullptr);
    // A hatch number beyond HS_DIAGCROSS falls back to a solid fill of the same colour.
    if (brush->style == BS_HATCHED && brush->hatch <= HS_DIAGCROSS) lb.lbStyle = BS_HATCHED, lb.lbHatch = brush->hatch;
    if (!(made = CreateBrushIndirect(&lb))) return false;
  }
  SelectObject(dc_, made ? static_cast<HGDIOBJ>(made) : GetStockObject(NULL_BRUSH));
  if (brush_) DeleteObject(brush_);
  brush_ = made;
  return true;
}

// LineTo leaves out the end pixel: a thin line from x 10 to 110 has its last pixel at 109.
void GdiSurface::Line(Pt from, Pt to) {
  MoveToEx(dc_, from.x, from.y, nullptr);
  LineTo(dc_, to.x, to.y);
}

// GDI excludes the right and bottom edges: for {20, 20, 80, 60} a thin outline runs through column
// 79 and row 59.
void GdiSurface::Rectangle(const Rc& r) {
  ::Rectangle(dc_, r.left, r.top, r.right, r.bottom);
}

void GdiSurface::Ellipse(const Rc& r) {
  ::Ellipse(dc_, r.left, r.top, r.right, r.bottom);
}

void GdiSurface::Polygon(const Pt* pts, int n) {
  if (n < 2) return;
  std::vector<POINT> v = ToPoints(pts, n);
  // With ALTERNATE, an area that a self-crossing outline encloses twice stays unfilled.
  int old = SetPolyFillMode(dc_, ALTERNATE);
  ::Polygon(dc_, v.data(), n);
  SetPolyFillMode(dc_, old);
}

void GdiSurface::Polyline(const Pt* pts, int n) {
  if (n < 2) return;
  std::vector<POINT> v = ToPoints(pts, n);
  ::Polyline(dc_, v.data(), n);
}

// Sets the direction explicitly because GDI's default is counterclockwise. The start and end
// points only give directions from the centre of the box, so they need not lie on the curve.
void GdiSurface::Arc(const Rc& box, Pt start, Pt end) {
  int old = SetArcDirection(dc_, AD_CLOCKWISE);
  ::Arc(dc_, box.left, box.top, box.right, box.bottom, start.x, start.y, end.x, end.y);
  SetArcDirection(dc_, old);
}

// The hole is cut out of the outer region, so pixels inside it keep what was there. PaintRgn fills
// with the selected brush and draws no outline.
void GdiSurface::FillRing(const Rc& outer, const Rc& inner) {
  HRGN ring = CreateEllipticRgn(outer.left, outer.top, outer.right, outer.bottom);
  HRGN hole = CreateEllipticRgn(inner.left, inner.top, inner.right, inner.bottom);
  if (ring && hole && CombineRgn(ring, ring, hole, RGN_DIFF) != NULLREGION) PaintRgn(dc_, ring);
  if (hole) DeleteObject(hole);
  if (ring) DeleteObject(ring);
}

// Inverts the pixels under the outline, so a second call with the same rectangle and pen restores
// them. The null brush keeps the inside untouched.
void GdiSurface::InvertSquare(const Rc& r) {
  int rop = SetROP2(dc_, R2_NOT);
  HGDIOBJ brush = SelectObject(dc_, GetStockObject(NULL_BRUSH));
  ::Rectangle(dc_, r.left, r.top, r.right, r.bottom);
  SelectObject(dc_, brush);
  SetROP2(dc_, rop);
}

// Width and height are left alone when the answer is false. Like Text, it passes DT_NOPREFIX, so
// an ampersand is measured as the character that is later drawn.
bool GdiSurface::MeasureText(std::u16string_view text, int32_t& width, int32_t& height) {
  HFONT font = CurrentFont();
  if (!font) return false;
  HGDIOBJ old = SelectObject(dc_, font);
  RECT r{0, 0, 0, 0};
  int h = DrawTextW(dc_, Wide(text), Length(text), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc_, old);
  if (h == 0) return false;
  width = r.right - r.left, height = r.bottom - r.top;
  return true;
}

void GdiSurface::Text(std::u16string_view text, const Rc& box, uint32_t align, uint32_t color) {
  HFONT font = CurrentFont();
  if (!font || text.empty()) return;
  // the alignment flags are DrawText's own values
  UINT flags = UINT(align & (DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM)) | DT_NOPREFIX;
  // DrawText honours vertical centring and bottom alignment only for a single line, so multi-line
  // text starts at the top of its box.
  if (!(align & kTextMultiLine)) flags |= DT_SINGLELINE;
  HGDIOBJ old = SelectObject(dc_, font);
  COLORREF old_color = SetTextColor(dc_, color & 0x00FFFFFF);
  RECT r{box.left, box.top, box.right, box.bottom};
  DrawTextW(dc_, Wide(text), Length(text), &r, flags);
  SetTextColor(dc_, old_color);
  SelectObject(dc_, old);
}

// Uses a pen of its own and puts the former one back, so the pen chosen with SetPen stays in
// force.
void GdiSurface::Frame(const Rc& box, uint32_t color) {
  HPEN dotted = CreatePen(PS_DOT, 0, color & 0x00FFFFFF);
  if (!dotted) return;
  HGDIOBJ pen = SelectObject(dc_, dotted);
  HGDIOBJ brush = SelectObject(dc_, GetStockObject(NULL_BRUSH));
  ::Rectangle(dc_, box.left, box.top, box.right, box.bottom);
  SelectObject(dc_, brush);
  SelectObject(dc_, pen);
  DeleteObject(dotted);
}

bool GdiSurface::IsPrinter() const {
  return GetDeviceCaps(dc_, TECHNOLOGY) == DT_RASPRINTER;
}

int32_t GdiSurface::DpiY() const {
  int dpi = GetDeviceCaps(dc_, LOGPIXELSY);
  return dpi > 0 ? dpi : 96;
}

// Null returns to the label font. A font that cannot be made leaves the former one in use.
bool GdiSurface::SetTextFont(const LogFont16* font) {
  HFONT made = nullptr;
  if (font) {
    LOGFONTW lf{};
    lf.lfHeight = font->height, lf.lfWidth = font->width, lf.lfEscapement = font->escapement;
    lf.lfOrientation = font->orientation, lf.lfWeight = font->weight, lf.lfItalic = font->italic;
    lf.lfUnderline = font->underline, lf.lfStrikeOut = font->strike_out, lf.lfCharSet = font->charset;
    lf.lfOutPrecision = font->out_precision, lf.lfClipPrecision = font->clip_precision;
    lf.lfQuality = font->quality, lf.lfPitchAndFamily = font->pitch_and_family;
    // Stops one short of the array size; the zeroed structure supplies the terminator.
    for (int i = 0; i < LF_FACESIZE - 1 && font->face[i]; ++i) lf.lfFaceName[i] = WCHAR(font->face[i]);
    if (!(made = CreateFontIndirectW(&lf))) return false;
  }
  if (text_font_) DeleteObject(text_font_);
  text_font_ = made;
  return true;
}

// A negative height asks for the character height without internal leading: 12 points at 600 dots
// per inch give -100. The caller owns the font.
HFONT CreateLabelFont(int32_t dpi_y) {
  const LayerSettings& st = LayerState().settings;
  LOGFONTW lf{};
  lf.lfHeight = -MulDiv(st.label_font_size, dpi_y, 72);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  for (int i = 0; i < LF_FACESIZE - 1 && st.default_face[i]; ++i) lf.lfFaceName[i] = WCHAR(st.default_face[i]);
  return CreateFontIndirectW(&lf);
}

void DrawLayerSet(HDC dc, const CLayerSet& set, HFONT label_font, bool all_layers) {
  RECT clip;
  if (!set.selection_ || !dc || GetClipBox(dc, &clip) == ERROR || IsRectEmpty(&clip)) return;
  COLORREF text_color = GetTextColor(dc);
  bool printing = GetDeviceCaps(dc, TECHNOLOGY) == DT_RASPRINTER;
  HFONT print_font = nullptr;
  if (printing) {
    // labels at the printer's resolution, in the face of the screen label font
    LOGFONTW lf{};
    LOGFONTW screen{};
    if (label_font && GetObjectW(label_font, sizeof(screen), &screen))
      std::copy_n(screen.lfFaceName, LF_FACESIZE, lf.lfFaceName);
    lf.lfHeight = -MulDiv(LayerState().settings.label_font_size, GetDeviceCaps(dc, LOGPIXELSY), 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = BYTE(GetTextCharset(dc));
    print_font = CreateFontIndirectW(&lf);
  }
  {
    // The surface lives in an inner scope so that it is gone before the printer font it borrows is
    // deleted. If that font could not be made, the printed labels are left out.
    GdiSurface surface(dc, printing ? print_font : label_font);
    bool handles = set.selection_->active && !all_layers && !printing;
    for (const auto& layer : set.layers_) {
      if (!layer->visible_ && !printing && !all_layers) continue;
      for (const auto& shape : layer->shapes_) {
        shape->Draw(surface);
        // Handles follow their own shape directly, so a shape drawn later can cover them.
        if (handles && set.IsSelected(shape.get())) shape->DrawHandles(surface);
      }
    }
  }
  SetTextColor(dc, text_color);
  if (print_font) DeleteObject(print_font);
}

}   // namespace zv::layers
