// What the shapes need of a device context. The Win32 side implements it over GDI; tests use a
// recording surface. Coordinates are view pixels.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/layers/core/geometry.h"
#include "app/layers/core/layer_state.h"

namespace zv::layers {

// DrawText alignment flags of label boxes
enum : uint32_t { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2, kAlignVCenter = 4, kAlignBottom = 8 };
// Text flag: line breaks start new lines (labels are single lines).
constexpr uint32_t kTextMultiLine = 0x10000;

class DrawSurface {
 public:
  virtual ~DrawSurface() = default;
  // The pen of the following lines and outlines; false when it cannot be made.
  virtual bool SetPen(const LogPen& pen) = 0;
  // The fill of the following closed figures; null for none.
  virtual bool SetBrush(const LogBrush* brush) = 0;
  virtual void Line(Pt from, Pt to) = 0;   // the end pixel is left out
  virtual void Rectangle(const Rc& r) = 0;
  virtual void Ellipse(const Rc& r) = 0;
  virtual void Polygon(const Pt* pts, int n) = 0;
  virtual void Polyline(const Pt* pts, int n) = 0;
  // Clockwise arc on the ellipse of the box from the ray through start to the ray through end.
  virtual void Arc(const Rc& box, Pt start, Pt end) = 0;
  // Fills the ellipse of outer minus the ellipse of inner with the current brush, no outline.
  virtual void FillRing(const Rc& /*outer*/, const Rc& /*inner*/) {}
  // A handle square in the inverting raster operation, outline only.
  virtual void InvertSquare(const Rc& r) = 0;
  // Size of a one-line label text in the label font; false when it cannot be measured.
  virtual bool MeasureText(std::u16string_view text, int32_t& width, int32_t& height) = 0;
  virtual void Text(std::u16string_view text, const Rc& box, uint32_t align, uint32_t color) = 0;
  // The dotted frame of a selected shape's label.
  virtual void Frame(const Rc& box, uint32_t color) = 0;
  // Whether a label font exists (labels are not drawn without one).
  virtual bool HasLabelFont() const { return true; }
  // Vertical dots per inch of the device (font heights in points become pixels with it).
  virtual int32_t DpiY() const { return 96; }
  // The font of the following texts, its height already in pixels; null returns to the label font.
  // False when the font cannot be made.
  virtual bool SetTextFont(const LogFont16* /*font*/) { return true; }
  // Whether the device is a printer (sizes measured there are not the screen's).
  virtual bool IsPrinter() const { return false; }
};

}   // namespace zv::layers
