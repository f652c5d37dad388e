/*
 * Keeps the cursors in one table for the process and answers lookups from it. LoadLayerCursors has
 * to run before the two lookup functions, which otherwise return null handles.
 */
#include "app/layers/ui/layer_cursors.h"

#include "app/layers/core/layer_state.h"
#include "app/layers/ui/layers_res.h"
#include "platform/afx/afxwin.h"

namespace zv::layers {

namespace {

// LoadCursorW gives shared cursors, so the handles here are not destroyed and loading twice leaks
// nothing.
struct Cursors {
  HCURSOR nwse = nullptr, ns = nullptr, nesw = nullptr, we = nullptr;   // handles 1/5, 2/6, 3/7, 4/8
  HCURSOR invisible = nullptr, dot = nullptr, cross = nullptr, move = nullptr, arrow = nullptr;
  HCURSOR shape_move = nullptr, label_move = nullptr;
} g_cursors;

HCURSOR System(LPCWSTR id) {
  return LoadCursorW(nullptr, id);
}
// Reads from the module AfxGetResourceHandle names, so that handle must already point at the one
// carrying the layer cursors.
HCURSOR Own(int id) {
  return LoadCursorW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id));
}

}   // namespace

bool LoadLayerCursors() {
  Cursors& c = g_cursors;
  c.nwse = System(IDC_SIZENWSE), c.ns = System(IDC_SIZENS), c.nesw = System(IDC_SIZENESW), c.we = System(IDC_SIZEWE);
  c.cross = System(IDC_CROSS), c.move = System(IDC_SIZEALL), c.arrow = System(IDC_ARROW);
  c.invisible = Own(IDC_LAYER_INVISIBLE), c.dot = Own(IDC_LAYER_DOT);
  c.shape_move = Own(IDC_LAYER_SHAPEMOVE), c.label_move = Own(IDC_LAYER_LABELMOVE);
  // On failure the handles that did load stay in the table and the current cursor is left alone.
  bool ok = c.nwse && c.ns && c.nesw && c.we && c.move && c.arrow && c.cross && c.shape_move;
  if (ok) SetCursor(c.arrow);
  return ok;
}

HCURSOR LayerCursor(CursorId id) {
  const Cursors& c = g_cursors;
  switch (id) {
    case CursorId::kSizeNWSE: return c.nwse;
    case CursorId::kSizeNS: return c.ns;
    case CursorId::kSizeNESW: return c.nesw;
    case CursorId::kSizeWE: return c.we;
    case CursorId::kMove: return c.move;
    case CursorId::kShapeMove: return c.shape_move;
    case CursorId::kLabelMove: return c.label_move;
    case CursorId::kCross: return c.cross;
    // An id without a case of its own also gets the arrow.
    case CursorId::kArrow:
    default: return c.arrow;
  }
}

HCURSOR DrawingCursor() {
  // The style is read on each call, so a changed setting shows at the next request.
  switch (LayerState().settings.cursor_style) {
    case 1: return g_cursors.dot;
    case 2: return g_cursors.invisible;
    default: return g_cursors.cross;
  }
}

}   // namespace zv::layers
