// What the image view, the main frame and the application call of the measurement module: tool
// input, painting feedback, the edit commands, the current unit and the drawing input filter. A view
// argument is the view's window; a window without a layer set makes every call do nothing.
#pragma once

#include <windows.h>

#include "app/layers/tools/drawing_tools.h"

namespace zv::layers {

// The tools' window services over a view window.
class WindowToolView : public ToolView {
 public:
  explicit WindowToolView(HWND view) : hwnd_(view) {}
  void* Window() const override { return hwnd_; }
  Rc ClientRect() const override;
  void SetCursor(int cursor) override;
  void Beep() override;
  void SetCapture(bool on) override;
  bool HasCapture() const override;
  void InvalidateAll() override;
  void DrawFocusRect(const Rc& view_rect) override;
  bool PrimaryButtonDown() const override;
  bool ControlDown() const override;
  // While the view paints: the band goes to its paint context.
  HDC paint_dc_ = nullptr;

 private:
  HWND hwnd_;
};

// The view became active (null: none): its set feeds the panes.
void ActivateLayerView(HWND view);
// A left press in the view: makes a current layer for a drawing mode, then the tool. FALSE without a
// set or (select mode) without a current layer.
BOOL ToolOnLButtonDown(HWND view, UINT keys, POINT point);
void ToolOnMouseMove(HWND view, UINT keys, POINT point);
void ToolOnLButtonUp(HWND view);
void ToolOnRButtonDown(HWND view, UINT keys, POINT point);
BOOL ToolOnKeyDown(HWND view, UINT key, UINT repeat);
void DrawToolFeedback(HWND view, HDC dc);
int32_t GetDrawMode();
// TRUE for keyboard and mouse input aimed away from the window a shape is being drawn in.
BOOL IsInputBlockedByDrawing(const MSG* msg);
void AbortAllToolShapes();

BOOL CanDeleteShapes(HWND view);
BOOL CanCutShapes(HWND view);
BOOL CanCopyShapes(HWND view);
BOOL CanPasteShapes(HWND view);
void DeleteShapes(HWND view);
void CutShapes(HWND view);
void CopyShapes(HWND view);
void PasteShapes(HWND view);
void ClearSelection(HWND view);
void SelectAllShapes(HWND view);

// Length unit index becomes current: the panes follow and the application hears kEventLengthUnit.
void SetCurrentUnit(int32_t index);

}   // namespace zv::layers
