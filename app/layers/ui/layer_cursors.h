// The module's cursors: the system's size, move, cross and arrow cursors and the four of layers.rc.
#pragma once

#include <windows.h>

#include "app/layers/core/shape.h"

namespace zv::layers {

// LoadLayerCursors: true when the handle cursors, the four-way move cursor, the arrow, the cross and
// the shape-move cursor all loaded; the arrow then becomes the current cursor. The invisible, dot and
// label-move cursors are loaded too but not required.
bool LoadLayerCursors();
// The cursor of a shape's handle or part (null when not loaded).
HCURSOR LayerCursor(CursorId id);
// The pointer of the creation tools by CursorStyle: 1 the dot, 2 the invisible cursor, else the cross.
HCURSOR DrawingCursor();

}   // namespace zv::layers
