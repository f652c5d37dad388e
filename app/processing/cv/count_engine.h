// Object counting: segmentation of a 24-bit image into objects (Otsu dark or bright, watershed, RGB or
// HSV ranges, colour cube), measurement of each object, and cut lines with undo and redo.
//
// Coordinates follow the image's stored rows: y counts from the bottom row, except for
// ObjCountSampleColor, whose y counts from the top. Every function catches the library's errors and
// reports failure by its result. Returned images are new 24-bit images from AllocateDib with pixel
// size 0; the caller owns them (dib_free).
#pragma once

#include <cstdint>

#include "app/image/core/dib.h"

class CObjCount;   // the engine; destroy with ObjCountDestroy

enum CountMode : int32_t {
  kCountWatershed = 0,
  kCountOtsuDark = 1,
  kCountOtsuBright = 2,
  kCountRgbHistogram = 3,
  kCountHsvHistogram = 4,
  kCountColorCube = 5,
};

// Colour-cube operations (field `operation`).
enum CountCubeOp : int32_t {
  kCubeShow = 0,
  kCubeInclude = 1,
  kCubeExclude = -1,
  kCubeRefresh = 2,
  kCubeCommit = 3,
  kCubeRollBack = 4,
};

constexpr double kCountNoLimit = 3.4028234663852886e38;   // the largest single-precision value

struct CountRenderParams {
  int32_t values[3];           // cube: picked R, G, B; histogram: lower bound of channel 2, 1, 0
  int32_t spreads[3];          // cube: tolerance R, G, B; histogram: width of channel 2, 1, 0
  int32_t outline_style;       // 0 outline, 1 filled, 2 none
  int32_t with_holes;          // non-zero: every contour, holes included, is an object
  int32_t shape;               // 0 contour, 1 enclosing circle, 2 fitted ellipse
  int32_t operation;           // CountCubeOp
  int32_t outline_colour[3];   // B, G, R
  int32_t display_colour[3];   // B, G, R
  double area_max;
  double area_min;
  double perimeter_max;
  double perimeter_min;
};

struct CountObjectInfo {
  float centre_x;
  float centre_y;
  float half_width;
  float half_height;
  double area;
  double perimeter;
  int32_t index;
};

struct CountColorRange {
  int32_t sign;   // 1 include, -1 exclude
  int32_t lower_r, lower_g, lower_b;
  int32_t upper_r, upper_g, upper_b;
};

// Parameters with no limits, outline style 0, contour shape, white outlines.
CountRenderParams CountDefaultParams();
// The range of one pick: picked value +- tolerance, clamped to 0..255.
CountColorRange CountMakeColorRange(int32_t sign, const int32_t rgb[3], const int32_t tolerance[3]);

CObjCount* ObjCountCreate(const PackedDib* source, int32_t mode);
void ObjCountDestroy(CObjCount* engine);
PackedDib* ObjCountRender(CObjCount* engine, const CountRenderParams* params);
// Number of objects; above 0, *block receives a new array of that many records (free with dib_free).
// -1 when the objects exist but their block could not be allocated.
int32_t ObjCountGetResults(CountObjectInfo** block, const CObjCount* engine);
PackedDib* ObjCountSetSplitLines(CObjCount* engine, int32_t on);
PackedDib* ObjCountAddCutLine(CObjCount* engine, const int32_t* points, int32_t point_count);
PackedDib* ObjCountSetObjectCount(CObjCount* engine, int32_t cut_lines);
PackedDib* ObjCountRemoveObjects(CObjCount* engine, const int32_t* positions, int32_t count);
void ObjCountUpdateColorCube(CObjCount* engine, const CountRenderParams* params, PackedDib* target);
void ObjCountPreviewHistogram(CObjCount* engine, const CountRenderParams* params, PackedDib* target);
void ObjCountGetHistogramRgb(const CObjCount* engine, float table[3 * 256], int32_t* peak0, int32_t* peak1,
                             int32_t* peak2);
void ObjCountGetHistogramHsv(const CObjCount* engine, float table[3 * 256], int32_t* peak0, int32_t* peak1,
                             int32_t* peak2);
void ObjCountSampleColor(const CObjCount* engine, int32_t x, int32_t y, int32_t radius, int32_t* c2, int32_t* c1,
                         int32_t* c0);
void DrawLineOnDib(PackedDib* dib, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// State the dialogs and the undo history read back.
int32_t ObjCountColorRangeCount(const CObjCount* engine);
int32_t ObjCountCutLinesStored(const CObjCount* engine);
int32_t ObjCountCutLinesInEffect(const CObjCount* engine);
