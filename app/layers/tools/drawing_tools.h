// The drawing tools: one object per tool class for the process, the current one chosen by DrawMode.
// The image view hands them its mouse and key input in client coordinates; creation tools build a
// shape over several clicks in the current layer, the select tool selects, moves and reshapes. The
// window services they need come through ToolView, so the tools run without a window in tests.
#pragma once

#include <cstdint>

#include "app/layers/core/layer_set.h"

namespace zv::layers {

// What a tool needs of the view window it works in.
class ToolView {
 public:
  virtual ~ToolView() = default;
  virtual void* Window() const = 0;   // the key of the view's layer set
  virtual Rc ClientRect() const = 0;
  // 0 arrow, 1 cross, 2 dot, 3 invisible, else the shape cursor (CursorId + 100).
  virtual void SetCursor(int cursor) = 0;
  virtual void Beep() = 0;
  virtual void SetCapture(bool on) = 0;
  virtual bool HasCapture() const = 0;
  virtual void InvalidateAll() = 0;
  // An XOR focus rectangle drawn straight on the screen (drawing it twice removes it).
  virtual void DrawFocusRect(const Rc& view_rect) = 0;
  virtual bool PrimaryButtonDown() const = 0;
  virtual bool ControlDown() const = 0;
};

enum : int { kCursorArrow = 0, kCursorCross = 1, kCursorDot = 2, kCursorNone = 3, kCursorShape = 100 };
// MK_ flags of the mouse messages
enum : uint32_t { kMkLButton = 0x0001, kMkRButton = 0x0002, kMkShift = 0x0004, kMkControl = 0x0008 };

class CTool {
 public:
  virtual ~CTool() = default;
  virtual void OnLButtonDown(ToolView& view, uint32_t keys, Pt point);
  virtual void OnLButtonUp(ToolView& view);
  virtual void OnMouseMove(ToolView& view, uint32_t keys, Pt point);
  virtual int OnRButtonDown(ToolView& view, uint32_t keys, Pt point);
  virtual void OnReserved() {}
  // Delete, Ctrl+A and the arrow keys (repeat count n); answers whether the key was used.
  bool OnKeyDown(ToolView& view, uint32_t key, int32_t repeat);
  // The select tool's band while painting (band-repaint mode); view coordinates.
  virtual void OnDraw(ToolView& view);

  // The shape being created (owned by its layer), kept in the slot a destroyed shape clears.
  Shape*& shape();

 protected:
  explicit CTool(ToolSlot slot) : slot_(slot) {}
  CTool() : slot_(ToolSlot::kCount) {}
  ToolSlot slot_;
  Shape* none_ = nullptr;
  friend CTool* GetToolForMode();
};

int32_t& DrawMode();
// Sets the mode (-1 .. 23) and forgets the polygon tool's last click.
void SetDrawMode(int32_t mode);
CTool* GetToolForMode();
// The select tool's band is painted by OnDraw instead of straight on the screen.
void SetBandRepaintMode(bool on);
// Ends every drawing on the set: the select tool's drag, then each creation tool's shape when it
// lies in the set's current layer.
void AbortToolShapes(CLayerSet& set, ToolView& view);

// Virtual keys the tools read.
enum : uint32_t { kVkDelete = 0x2E, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28 };

}   // namespace zv::layers
