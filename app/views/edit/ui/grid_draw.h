// The grid overlay the image view paints over a still image (CScopeView::DrawGrid calls it on its
// off-screen DC): the automatic grid at the rulers' major ticks, or the manual guide lines, in the
// grid colour and style of g_RulerGrid.
#pragma once

#include <windows.h>

#include <vector>

#include "app/views/edit/core/ruler_math.h"

// A guide being dragged: its line at pos (view client coordinate) along x (orientation 1) or y (0).
struct GuidePreview {
  bool active = false;
  int orientation = 1;
  int pos = 0;
};

struct GridScene {
  RECT image_rect = {};   // the image's rectangle in the view's client area
  int zoom_num = 1, zoom_den = 1;
  double pixels_per_metre = 0;   // the calibration when positive, else the header's resolution
  double units_per_metre = 0;    // of the current unit; 0 or less: the pixel
  const std::vector<zv::edit::Guide>* guides = nullptr;
  GuidePreview preview;
};

// Paints the grid of the current mode (nothing in mode 0) for a still image.
void DrawImageGrid(HDC dc, const GridScene& scene);
// The preview line of a guide drag, drawn with R2_XORPEN so that drawing it again erases it.
void DrawGuidePreview(HDC dc, const RECT& image_rect, int orientation, int pos);
