/*
 * Edits the tone curves of four channels and turns their points into 256-entry lookup tables.
 * Point edits change only the point arrays, so CurveComputeTables must run before the tables
 * reflect them, whereas freehand strokes write their table directly. Hit testing, clicks and drags
 * work on the channel selected in the record and rely on its points being sorted by x.
 */
#include "app/adjust/core/curve_params.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

int Clamp255(int v) {
  return std::clamp(v, 0, 255);
}

// The caller owns the array and must release it with free.
CurvePoint* TwoPoints() {
  auto* p = static_cast<CurvePoint*>(std::malloc(2 * sizeof(CurvePoint)));
  if (p != nullptr) {
    p[0] = {0, 0};
    p[1] = {255, 255};
  }
  return p;
}

bool ValidChannel(const CurveParams* params) {
  return params != nullptr && params->channel >= 0 && params->channel < 4 && params->points[params->channel] != nullptr;
}

}   // namespace

// The record is overwritten without being read, so arrays from an earlier use must be freed first
// or they are lost.
bool CurveParamsInit(CurveParams* params) {
  if (params == nullptr) return false;
  std::memset(params, 0, sizeof *params);
  for (int c = 0; c < 4; ++c) {
    params->points[c] = TwoPoints();
    if (params->points[c] == nullptr) {
      // The memset left the remaining pointers null, so this also works when only some channels
      // were allocated.
      CurveParamsFreePoints(params);
      return false;
    }
    params->pointCount[c] = 2;
    for (int i = 0; i < 256; ++i) params->freehand[c][i] = params->table[c][i] = i;
  }
  return true;
}

void CurveParamsFreePoints(CurveParams* params) {
  if (params == nullptr) return;
  for (int c = 0; c < 4; ++c) {
    std::free(params->points[c]);
    // Nulling the pointers makes a second call harmless and makes ValidChannel reject later edits.
    params->points[c] = nullptr;
    params->pointCount[c] = 0;
  }
}

// params must be valid and channel within 0..3, as neither is checked. The new array is allocated
// before the old one is freed, so a failure loses nothing.
bool CurveResetPoints(CurveParams* params, int channel) {
  CurvePoint* fresh = TwoPoints();
  if (fresh == nullptr) return false;
  std::free(params->points[channel]);
  params->points[channel] = fresh;
  params->pointCount[channel] = 2;
  return true;
}

// Resets the point tables as well but not the points, so table matches the points again only after
// CurveComputeTables.
void CurveResetFreehand(CurveParams* params) {
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 256; ++i) params->freehand[c][i] = params->table[c][i] = i;
}

bool CurveChannelRows(const CurvePoint* points, int count, int rows[256]) {
  if (points == nullptr || count < 1 || count > kCurveMaxPoints) return false;
  CurvePoint screen[kCurveMaxPoints];
  for (int i = 0; i < count; ++i) screen[i] = {points[i].x, 255 - points[i].y};
  if (!FitCurveSpline(screen, count)) return false;
  // The samples are fetched without naming a curve, so they are read before the next fit.
  const CurvePoint* s = CurveSplineSamples();
  const int n = CurveSplineSampleCount();
  // Several samples can fall in one column, and their rows are averaged: rows 50 and 51 give 50
  // after truncation.
  long sum[256] = {};
  int hits[256] = {};
  for (int i = 0; i < n; ++i) {
    const int x = Clamp255(s[i].x), y = Clamp255(s[i].y);
    sum[x] += y;
    ++hits[x];
  }
  const int first = Clamp255(s[0].x), last = Clamp255(s[n - 1].x);
  const int first_row = Clamp255(s[0].y), last_row = Clamp255(s[n - 1].y);
  int mean[256];
  // Rows are never negative, so -1 can mark a column without samples.
  for (int i = 0; i < 256; ++i) mean[i] = hits[i] > 0 ? static_cast<int>(sum[i] / hits[i]) : -1;
  for (int i = 0; i < 256; ++i) {
    if (i < first) {
      rows[i] = first_row;
    } else if (i > last) {
      rows[i] = last_row;
    } else if (mean[i] >= 0) {
      rows[i] = mean[i];
    } else {
      // A gap inside the curve repeats the nearest filled column to its left.
      int j = i - 1;
      while (j >= 0 && mean[j] < 0) --j;
      rows[i] = j >= 0 ? mean[j] : first_row;
    }
  }
  return true;
}

bool CurveComputeTables(CurveParams* params) {
  if (params == nullptr) return false;
  if (params->mode == 1) return true;
  for (int c = 0; c < 4; ++c) {
    int rows[256];
    if (!CurveChannelRows(params->points[c], params->pointCount[c], rows)) return false;
    // Undoes the flip made for the spline: level 200 was fitted as row 55 and returns as 200.
    for (int i = 0; i < 256; ++i) params->table[c][i] = 255 - rows[i];
  }
  return true;
}

const int (*CurveCurrentTables(const CurveParams* params))[256] {
  return params->mode == 1 ? params->freehand : params->table;
}

int CurveHitTest(const CurveParams* params, CurvePoint p, bool* hit) {
  *hit = false;
  if (!ValidChannel(params)) return -1;
  const CurvePoint* pts = params->points[params->channel];
  for (int i = 0; i < params->pointCount[params->channel]; ++i) {
    // The first point within 4 columns decides. With a point at x = 100, a click at 103 but 20
    // levels away sets *hit and returns -1.
    if (std::abs(pts[i].x - p.x) <= 4) {
      *hit = true;
      return std::abs(pts[i].y - p.y) <= 4 ? i : -1;
    }
  }
  return -1;
}

int CurveClick(CurveParams* params, CurvePoint p) {
  if (!ValidChannel(params)) return -1;
  const int c = params->channel;
  CurvePoint* pts = params->points[c];
  const int n = params->pointCount[c];
  if (p.x < pts[0].x) {
    pts[0] = p;
    return -1;
  }
  if (p.x > pts[n - 1].x) {
    pts[n - 1] = p;
    return -1;
  }
  if (n >= kCurveMaxPoints) return -1;   // the spline takes at most 64 points
  // Finds the first point to the right of the click, which keeps the array sorted: with x at 0,
  // 100 and 255, a click at 150 goes to index 2. A click on an existing column goes after that
  // point.
  int at = 0;
  while (at < n && pts[at].x <= p.x) ++at;
  auto* grown = static_cast<CurvePoint*>(std::malloc((n + 1) * sizeof(CurvePoint)));
  if (grown == nullptr) return -1;
  std::memcpy(grown, pts, at * sizeof(CurvePoint));
  grown[at] = p;
  std::memcpy(grown + at + 1, pts + at, (n - at) * sizeof(CurvePoint));
  // The array moves here, so pointers taken from points[c] earlier are no longer valid.
  std::free(pts);
  params->points[c] = grown;
  params->pointCount[c] = n + 1;
  return at;
}

int CurveMovePoint(CurveParams* params, int index, CurvePoint p) {
  if (!ValidChannel(params)) return -1;
  const int c = params->channel;
  CurvePoint* pts = params->points[c];
  const int n = params->pointCount[c];
  if (index < 0 || index >= n) return -1;
  int x = Clamp255(p.x);
  // Holding x between the neighbours keeps the order. Dragging past a neighbour at 100 pins x to
  // 100, so the distance test below then removes the point.
  if (index > 0) x = std::max(x, pts[index - 1].x);
  if (index < n - 1) x = std::min(x, pts[index + 1].x);
  const int y = Clamp255(p.y);
  for (int i = 0; i < n; ++i) {
    if (i == index) continue;
    const int dx = x - pts[i].x, dy = y - pts[i].y;
    if (std::abs(dx) <= 8 || dx * dx + dy * dy <= 65) return CurveDeletePoint(params, index) ? -1 : index;
  }
  pts[index] = {x, y};
  return index;
}

bool CurveDeletePoint(CurveParams* params, int index) {
  if (!ValidChannel(params)) return false;
  const int c = params->channel;
  const int n = params->pointCount[c];
  if (n <= 2 || index < 0 || index >= n) return false;
  // The block is not shrunk; pointCount alone says how many entries are valid.
  std::memmove(params->points[c] + index, params->points[c] + index + 1, (n - index - 1) * sizeof(CurvePoint));
  params->pointCount[c] = n - 1;
  return true;
}

// Both positions carry screen rows, which are flipped into levels here. Points are not needed, so
// a channel without them can still be drawn on.
void CurveFreehandStroke(CurveParams* params, CurvePoint* last, CurvePoint mouse) {
  if (params == nullptr || params->channel < 0 || params->channel > 3) return;
  int* table = params->freehand[params->channel];
  const int c = Clamp255(mouse.x), v = 255 - Clamp255(mouse.y);
  const int cp = Clamp255(last->x), vp = 255 - Clamp255(last->y);
  if (c == cp) {
    table[c] = v;
  } else {
    // The slope is a whole number. Going from column 10, level 100 to column 14, level 110 gives s
    // = 2 and writes 100, 102, 104 and 106 to columns 10..13; column 14 is not written by this
    // step.
    const int s = (v - vp) / std::abs(c - cp);
    for (int k = std::min(c, cp); k < std::max(c, cp); ++k) table[k] = Clamp255(vp + s * std::abs(k - cp));
  }
  *last = mouse;
}
