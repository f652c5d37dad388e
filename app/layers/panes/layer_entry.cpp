/*
 * Routes a view window's mouse, keyboard, painting and edit calls to the layer set that belongs to
 * that window. The tool functions look the set up again on each call, wrap the window in a
 * short-lived WindowToolView and pass it to the tool for the current draw mode. The edit commands
 * act on the set's current layer or selection instead. No drawing state is kept here: it lives in
 * the set, the unit table and LayerState().
 */
#include "app/layers/panes/layer_entry.h"

#include <algorithm>

#include "app/layers/core/units.h"
#include "app/layers/panes/layer_pane.h"
#include "app/layers/panes/measure_pane.h"
#include "app/layers/panes/property_pane.h"
#include "app/layers/ui/layer_clipboard.h"
#include "app/layers/ui/layer_cursors.h"

namespace zv::layers {

namespace {

CLayerSet* SetOf(HWND view) {
  return view ? GetLayerSet(view) : nullptr;
}
CLayer* CurrentLayerOf(HWND view) {
  CLayerSet* set = SetOf(view);
  return set ? set->current_ : nullptr;
}
// Needs a set, a current layer and a non-empty selection; delete, cut and copy are all enabled by
// this one test.
bool HasSelection(HWND view) {
  CLayerSet* set = SetOf(view);
  if (!set || !set->current_ || !set->selection_) return false;
  return !set->selection_->selected.empty();
}

}   // namespace

// ---- WindowToolView ----

Rc WindowToolView::ClientRect() const {
  RECT r{};
  ::GetClientRect(hwnd_, &r);
  return {r.left, r.top, r.right, r.bottom};
}

void WindowToolView::SetCursor(int cursor) {
  HCURSOR c = nullptr;
  switch (cursor) {
    case kCursorArrow: c = ::LoadCursorW(nullptr, IDC_ARROW); break;
    case kCursorCross:
    case kCursorDot:
    case kCursorNone: c = DrawingCursor(); break;
    // Codes outside the four named ones are offset by kCursorShape, so kCursorShape + 2 loads the
    // CursorId with value 2.
    default: c = LayerCursor(static_cast<CursorId>(cursor - kCursorShape)); break;
  }
  // A cursor that failed to load is replaced by a system one, because ::SetCursor with null takes
  // the pointer off the screen.
  if (!c) c = ::LoadCursorW(nullptr, cursor == kCursorArrow ? IDC_ARROW : IDC_CROSS);
  ::SetCursor(c);
}

void WindowToolView::Beep() {
  ::MessageBeep(MB_ICONWARNING);
}

// Capture is released only while this window holds it, so capture owned by another window is left
// alone.
void WindowToolView::SetCapture(bool on) {
  if (on)
    ::SetCapture(hwnd_);
  else if (::GetCapture() == hwnd_)
    ::ReleaseCapture();
}

bool WindowToolView::HasCapture() const {
  return ::GetCapture() == hwnd_;
}

// FALSE skips the background erase, which avoids a flash before the repaint.
void WindowToolView::InvalidateAll() {
  ::InvalidateRect(hwnd_, nullptr, FALSE);
}

// The system draws this rectangle by XOR, so a second call with the same rectangle removes it.
// During painting it has to go to the paint context; otherwise a window context is borrowed and
// given back.
void WindowToolView::DrawFocusRect(const Rc& r) {
  RECT rect{r.left, r.top, r.right, r.bottom};
  if (paint_dc_) {
    ::DrawFocusRect(paint_dc_, &rect);
    return;
  }
  HDC dc = ::GetDC(hwnd_);
  ::DrawFocusRect(dc, &rect);
  ::ReleaseDC(hwnd_, dc);
}

bool WindowToolView::PrimaryButtonDown() const {
  // GetAsyncKeyState reports physical buttons, so with swapped buttons the primary one is the
  // right.
  int key = ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  return (::GetAsyncKeyState(key) & 0x8000) != 0;
}

bool WindowToolView::ControlDown() const {
  // The high bit marks a pressed key, which makes the signed result negative.
  return ::GetKeyState(VK_CONTROL) < 0;
}

// ---- tool input ----

void ActivateLayerView(HWND view) {
  ActivateLayerSet(SetOf(view));
}

BOOL ToolOnLButtonDown(HWND view, UINT keys, POINT point) {
  CLayerSet* set = SetOf(view);
  if (!set) return FALSE;
  // Modes 1 to 23 need a layer to draw on. With no current layer, a set of two layers gets layer 0
  // and an empty set gets a new one with an empty name; mode 0 changes nothing and ends at the
  // next test.
  if (!set->current_ && DrawMode() >= 1 && DrawMode() <= 23) {
    if (!set->layers_.empty())
      set->SetCurrentLayer(0);
    else
      set->AddLayer(u"");
  }
  if (!set->current_) return FALSE;
  WindowToolView v(view);
  GetToolForMode()->OnLButtonDown(v, keys, {point.x, point.y});
  return TRUE;
}

void ToolOnMouseMove(HWND view, UINT keys, POINT point) {
  // Unlike the button and key handlers, a move needs only a set, not a current layer.
  if (!SetOf(view)) return;
  WindowToolView v(view);
  GetToolForMode()->OnMouseMove(v, keys, {point.x, point.y});
}

void ToolOnLButtonUp(HWND view) {
  if (!CurrentLayerOf(view)) return;
  WindowToolView v(view);
  GetToolForMode()->OnLButtonUp(v);
}

void ToolOnRButtonDown(HWND view, UINT keys, POINT point) {
  if (!CurrentLayerOf(view)) return;
  WindowToolView v(view);
  GetToolForMode()->OnRButtonDown(v, keys, {point.x, point.y});
}

BOOL ToolOnKeyDown(HWND view, UINT key, UINT repeat) {
  if (!CurrentLayerOf(view)) return FALSE;
  WindowToolView v(view);
  return GetToolForMode()->OnKeyDown(v, key, static_cast<int32_t>(repeat));
}

void DrawToolFeedback(HWND view, HDC dc) {
  if (!CurrentLayerOf(view)) return;
  WindowToolView v(view);
  // Set before OnDraw so that DrawFocusRect uses the caller's paint context.
  v.paint_dc_ = dc;
  GetToolForMode()->OnDraw(v);
}

int32_t GetDrawMode() {
  return DrawMode();
}

BOOL IsInputBlockedByDrawing(const MSG* msg) {
  HWND drawing = static_cast<HWND>(LayerState().drawing_window);
  if (!msg || !drawing || !msg->hwnd) return FALSE;
  if (msg->hwnd == drawing || ::IsChild(drawing, msg->hwnd)) return FALSE;
  UINT m = msg->message;
  // The ranges are keyboard, client-area mouse and non-client mouse messages. WM_PAINT (0x0F), for
  // one, falls outside them and still reaches other windows.
  return (m >= 0x100 && m <= 0x109) || (m >= 0x200 && m <= 0x20D) || (m >= 0xA0 && m <= 0xA9);
}

void AbortAllToolShapes() {
  // Walks a copy, so a change to the list of sets during an abort cannot upset the loop.
  for (CLayerSet* set : std::vector<CLayerSet*>(LayerSets())) {
    WindowToolView v(static_cast<HWND>(set->view_window_));
    AbortToolShapes(*set, v);
  }
}

// ---- edit commands ----

BOOL CanDeleteShapes(HWND view) {
  return HasSelection(view);
}
BOOL CanCutShapes(HWND view) {
  return HasSelection(view);
}
BOOL CanCopyShapes(HWND view) {
  return HasSelection(view);
}
BOOL CanPasteShapes(HWND view) {
  return CurrentLayerOf(view) && CanPasteShapes();
}
void DeleteShapes(HWND view) {
  if (CLayer* l = CurrentLayerOf(view)) l->DeleteSelection(false, true);
}
void CutShapes(HWND view) {
  if (CLayer* l = CurrentLayerOf(view)) l->DeleteSelection(true, false);
}
void CopyShapes(HWND view) {
  if (CLayerSet* set = SetOf(view); set && set->current_) CopyShapesToClipboard(*set, view);
}
void PasteShapes(HWND view) {
  if (CLayer* l = CurrentLayerOf(view)) PasteShapesFromClipboard(*l, view);
}
void ClearSelection(HWND view) {
  if (CLayerSet* set = SetOf(view); set && set->current_) set->Select(nullptr, true, false);
}
void SelectAllShapes(HWND view) {
  if (CLayer* l = CurrentLayerOf(view)) l->SelectAll();
}

// ---- units ----

void SetCurrentUnit(int32_t index) {
  UnitTable& units = Units();
  // An index out of range or already current returns early, with no redraw and no event.
  if (index < 0 || index >= units.Count() || index == units.current) return;
  units.current = index;
  // During loading the new index is kept, but neither the panes nor the application are told.
  if (LayerState().loading) return;
  if (CMeasurementPane* pane = MeasurementPane(); pane && pane->list_.m_hWnd) pane->list_.RedrawAll();
  if (CPropertyPane* pane = PropertyPane(); pane && pane->m_hWnd && pane->IsWindowVisible())
    pane->list_.UpdateResults();
  NotifyApplication(kEventLengthUnit, nullptr, nullptr);
}

}   // namespace zv::layers
