// The arithmetic of printing an image view, apart from any device so it is tested natively: the
// header and footer templates, the rows of the measurement table, the page count of the three table
// placements and which table rows each page prints.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace zv::print {

// The name part of a path: what follows the last backslash, empty when there is none (a new
// picture's "0007" is no file name).
std::u16string FileNameOf(const std::u16string& path);

// A header or footer template: "&p" the page, "&P" the page count, "&f" the file name, each replaced
// at its first occurrence only, in that order; then the time codes ("%Y", "%H", ...) of when. A "%"
// that the file name brings in prints as itself, and so does a "%" of the template that starts no
// time code.
std::u16string ExpandTemplate(const std::u16string& templ, uint32_t page, uint32_t pages,
                              const std::u16string& file_name, const std::tm& when);

// The table: the column titles, then per layer its name row followed by a row per shape. No rows at
// all when no layer holds a shape.
int32_t TableRowCount(const std::vector<int32_t>& shapes_per_layer);

// Table placements: 0 always on pages of their own, 1 below the image when the whole table fits
// there, 2 directly below the image and continued on further pages.
constexpr int32_t kTableOwnPages = 0, kTableBelowWhenFits = 1, kTableBelowContinued = 2;

// Rows of line height that fit a height (whole rows only); 0 for a line height of 0 or less.
int32_t RowsIn(int32_t height, int32_t line);

struct PageGeometry {
  int32_t style = kTableOwnPages;
  int32_t rows = 0;           // N, the table's rows (0: no table)
  int32_t height = 0;         // the printable height between header and footer
  int32_t line = 1;           // the line height
  int32_t image_height = 0;   // the printed image's height on page 1
};

// Rows that fit below the image on page 1 (the gap of one line taken off); may be 0.
int32_t RowsBelowImage(const PageGeometry& g);
// Whether page 1 prints the first rows of the table below its image.
bool TableStartsBelowImage(const PageGeometry& g);
// The rows page 1 prints below the image (0 when the table starts on page 2).
int32_t RowsOnFirstPage(const PageGeometry& g);
// The page count: 1, plus the pages the rows left after page 1 take at RowsIn(height, line) a page.
uint32_t PageCount(const PageGeometry& g);
// The first table row (0 the column titles) that page (from 2) prints.
int32_t FirstRowOfPage(const PageGeometry& g, uint32_t page);

// One printed row of the table.
struct TableRow {
  enum Kind { kTitles, kLayerName, kShape } kind = kTitles;
  int32_t layer = -1;
  int32_t shape = -1;
  bool operator==(const TableRow& o) const { return kind == o.kind && layer == o.layer && shape == o.shape; }
};

// Row number to layer and shape: rows count from 1 over the layers, each layer its name row (shape
// -1) and then its shapes. False beyond the last row.
bool FindTableRow(const std::vector<int32_t>& shapes_per_layer, int32_t row, int32_t* layer, int32_t* shape);

// The rows a page prints: from row first (0 the titles) at most count rows, continuing into the
// following layers, each with its name row first.
std::vector<TableRow> RowsOfPage(const std::vector<int32_t>& shapes_per_layer, int32_t first, int32_t count);

}   // namespace zv::print
