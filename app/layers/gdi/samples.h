// The samples of line styles and arrow ends that the property grid shows in its rows and lists.
#pragma once

#include <windows.h>

#include <cstdint>

namespace zv::layers {

// Style 0..4 (solid, dash, dot, dash-dot, dash-dot-dot): the rectangle filled with the background,
// its right edge moved 4 pixels left (the caller's rectangle changes), a line of that style across
// the middle. Any other style draws nothing and leaves the rectangle.
void DrawLineStyleSample(HDC dc, RECT& rect, COLORREF pen, COLORREF background, int32_t style);
// ArrowStyle 0..5: the background, the rectangle narrowed as above, a line across the middle to the
// tip at the right edge with the style's end (open strokes, filled triangle, end bar, or both).
void DrawArrowSample(HDC dc, RECT& rect, COLORREF pen, COLORREF background, int32_t style);

}   // namespace zv::layers
