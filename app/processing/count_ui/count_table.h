// The arithmetic of the count dialogs and the result list, apart from the windows: limits typed in
// the current length unit turned into pixels, the label settings, and the rows of the result table
// with their unit conversion, number formats, average row and sort orders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/processing/cv/count_engine.h"

namespace zv::count {

// Which objects get labels and with what: the label method (0 inverted, 1 in colour, 2 none), the
// label type (0 number, 1 area, 2 perimeter), the label colour (0x00BBGGRR), and the size filters
// with their limits in pixels (an empty or off filter keeps its widest limits).
struct CountLabelFilter {
  int32_t label = 0;
  int32_t label_type = 0;
  uint32_t color = 255;
  int32_t area_on = 0;
  int32_t perimeter_on = 0;
  double area_min = 0.0, area_max = kCountNoLimit;
  double perimeter_min = 0.0, perimeter_max = kCountNoLimit;
};

// v unit² as pixels² (v r² / f²) and v units as pixels (v r / f) when the resolution r (pixels per
// metre) and the unit factor f (units per metre) are both above 0; else v as it is.
double AreaToPixels(double v, double pixels_per_metre, double unit_factor);
double LengthToPixels(double v, double pixels_per_metre, double unit_factor);
// Units per pixel for the table: unit factor / resolution, or 1 without either.
double UnitsPerPixel(double pixels_per_metre, double unit_factor);

// A limit as typed: trimmed; empty gives empty_value. False when text follows the number (or there
// is no number at all, or it is not finite).
bool ParseLimit(const std::u16string& text, double empty_value, double* out);

// The limits of the render parameters from the label filter: swapped when the minimum is larger,
// the widest range when the filter is off.
void LimitsToParams(const CountLabelFilter& filter, CountRenderParams* params);

// The translation keys of the result columns for a shape (0 contour, 1 circle, 2 ellipse).
std::vector<const char*> ResultColumnKeys(int shape);

// The records in the order of a sort column: 0 keeps object order; 1 the centre (x, then y); for a
// circle 2 the radius, for an ellipse 2 the half width then half height; then the area and the
// perimeter.
std::vector<CountObjectInfo> SortResults(const std::vector<CountObjectInfo>& records, int shape, int column);

// The rows as the list shows them, in the given order (reversed when descending): each row's texts
// and its item data (the object number; -1 for the average row, which follows when there are at
// least two records). decimals_index 0..5 gives 1..6 decimals; avg is the average row's first text.
struct ResultRow {
  std::vector<std::u16string> cells;
  int32_t number;
};
std::vector<ResultRow> ResultRows(const std::vector<CountObjectInfo>& ordered, bool ascending, int shape,
                                  double units_per_pixel, int decimals_index, const std::u16string& avg);

// One value and a pair in the table's format.
std::u16string FormatValue(double v, int decimals_index);
std::u16string FormatPair(double a, double b, int decimals_index);

// The picture of the export as a BMP file's bytes: the 14-byte file header, the image's header with
// both pixels-per-metre fields 0, the colour table and the pixels. Empty for a damaged image.
std::vector<uint8_t> ExportBmpBytes(const PackedDib* image);

}   // namespace zv::count
