// The shapes' drawing surface over a GDI device context: shape pens, fills, arcs, rings, inverted
// handle squares and label texts. Used by the image view, the printer path and tests alike.
#pragma once

#include <windows.h>

#include "app/layers/core/draw_surface.h"

namespace zv::layers {

class GdiSurface final : public DrawSurface {
 public:
  // Draws into dc; labels use label_font (none: labels are not drawn). The objects selected into the
  // context when the surface is made are selected again when it goes, and every object it made is
  // deleted then.
  GdiSurface(HDC dc, HFONT label_font);
  ~GdiSurface() override;
  GdiSurface(const GdiSurface&) = delete;
  GdiSurface& operator=(const GdiSurface&) = delete;

  bool SetPen(const LogPen& pen) override;
  bool SetBrush(const LogBrush* brush) override;
  void Line(Pt from, Pt to) override;
  void Rectangle(const Rc& r) override;
  void Ellipse(const Rc& r) override;
  void Polygon(const Pt* pts, int n) override;
  void Polyline(const Pt* pts, int n) override;
  void Arc(const Rc& box, Pt start, Pt end) override;
  void FillRing(const Rc& outer, const Rc& inner) override;
  void InvertSquare(const Rc& r) override;
  bool MeasureText(std::u16string_view text, int32_t& width, int32_t& height) override;
  void Text(std::u16string_view text, const Rc& box, uint32_t align, uint32_t color) override;
  void Frame(const Rc& box, uint32_t color) override;
  bool HasLabelFont() const override { return label_font_ != nullptr; }
  int32_t DpiY() const override;
  bool SetTextFont(const LogFont16* font) override;
  bool IsPrinter() const override;

 private:
  HFONT CurrentFont() const { return text_font_ ? text_font_ : label_font_; }

  HDC dc_;
  HFONT label_font_;
  HPEN pen_ = nullptr;       // made by SetPen (null: a stock pen is selected)
  HBRUSH brush_ = nullptr;   // made by SetBrush (null: the null brush is selected)
  HFONT text_font_ = nullptr;
  HGDIOBJ old_pen_, old_brush_;
};

class CLayerSet;

// The module's label font: the "Label_FontSize" points at the given vertical dots per inch, normal
// weight, the default face name. Null when it cannot be made.
HFONT CreateLabelFont(int32_t dpi_y);

// Draws the layers of a set from index 0 up (later layers on top): invisible layers only on a printer
// or with all_layers; handles of selected shapes after each shape while the selection is active, not
// with all_layers and not on a printer. A printer gets a label font of its own resolution. Nothing
// without a selection or with an empty clip box. The text colour of the context is kept.
void DrawLayerSet(HDC dc, const CLayerSet& set, HFONT label_font, bool all_layers);

// The GDI pen of a shape pen: widths 0 and 1 as a cosmetic pen, wider ones geometric with flat ends
// so that wide dashes keep their pattern. Null when it cannot be made.
HPEN CreateShapePen(const LogPen& pen);

}   // namespace zv::layers
