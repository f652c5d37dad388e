// The tone-curve record the Curve command and its dialog share, and the editing rules of the curve
// editor that need no window: point hits, inserts, drags and deletes, freehand strokes, the channel
// tables built from the spline. Points are (input level, output level), nominally 0..255.
#pragma once

#include <cstdint>

#include "app/adjust/core/curve_spline.h"
#include "app/image/core/dib.h"

struct CurveParams;
using CurveCallback = void (*)(CurveParams*);

struct CurveParams {
  PackedDib* image;
  int lockChannel;
  int grid;
  int mode;      // 0 points, 1 freehand
  int channel;   // 0 all, 1 red, 2 green, 3 blue
  int freehand[4][256];
  CurvePoint* points[4];   // heap arrays (malloc), sorted by x
  int pointCount[4];
  int table[4][256];
  CurveCallback onChange;
  CurveCallback onApply;
  void* context;   // the command's own data for its callbacks
};

// Every field cleared, two points (0, 0) and (255, 255) per channel, identity tables. False when a
// point array could not be allocated (then none is kept).
bool CurveParamsInit(CurveParams* params);
// Frees the four point arrays (the dialog does this when it goes).
void CurveParamsFreePoints(CurveParams* params);
// A channel's two points back to (0, 0), (255, 255); false (channel unchanged) without memory.
bool CurveResetPoints(CurveParams* params, int channel);
void CurveResetFreehand(CurveParams* params);

// Screen rows (255 - level) of one channel's curve, one per column, from its points through the
// spline. False, rows untouched, when the spline fails.
bool CurveChannelRows(const CurvePoint* points, int count, int rows[256]);
// Point mode: every channel's table from its points (levels); false at the first channel whose
// spline fails, the tables of the channels before it rebuilt. Freehand mode: nothing, true.
bool CurveComputeTables(CurveParams* params);
// The four tables that describe the current curves: the freehand ones in mode 1, else the point ones.
const int (*CurveCurrentTables(const CurveParams* params))[256];

// Editing in the current channel; positions are already mapped to (x, level).
// The index of the point hit (within 4 columns and 4 levels), -1 for a click in a point's column
// band but farther away; *hit false when no point lies within 4 columns.
int CurveHitTest(const CurveParams* params, CurvePoint p, bool* hit);
// A click that hits no point: moves an end point when it lies outside the points' span (returns -1),
// else inserts a new point and returns its index; -1 and nothing changed without memory.
int CurveClick(CurveParams* params, CurvePoint p);
// Drags point `index`: the result is its index, or -1 when it came too close to another point and was
// deleted (a channel keeps at least 2 points: then it stays where it was).
int CurveMovePoint(CurveParams* params, int index, CurvePoint p);
// Removes point `index` unless the channel has only 2 points; true when removed.
bool CurveDeletePoint(CurveParams* params, int index);
// One freehand step from *last (column, mouse row) to the mouse position (column, row); *last moves.
void CurveFreehandStroke(CurveParams* params, CurvePoint* last, CurvePoint mouse);
