// The page layout of the mosaic composer without windows: grid, cells and pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv::browse {

struct MosaicInput {
  int64_t count = 0;          // chosen images
  int64_t page_w = 1024;      // W
  int64_t page_h = 1280;      // H
  int64_t col_spacing = 10;   // cs
  int64_t row_spacing = 10;   // rs
  int64_t title_h = 0;        // height of the title in the page font
  bool automatic = true;
  int64_t columns = 1;   // manual layout
  int64_t rows = 1;
};

struct MosaicCell {
  int64_t left, top, right, bottom;
};

struct MosaicPlan {
  int64_t columns = 0;
  int64_t rows = 0;
  int64_t pages = 0;
  int64_t cell_w = 0;
  int64_t cell_h = 0;
  std::vector<int64_t> page_of;      // page (from 1) of every chosen image
  std::vector<MosaicCell> cell_of;   // its cell on that page
};

// Automatic: columns floor(sqrt(n)) + 1 and rows ceil(n / columns), one page. Manual: the given grid,
// ceil(n / (columns x rows)) pages. Every product is 64-bit. Empty (no pages) for no images, a grid of
// zero or fewer cells, or a page too small for one pixel per cell.
MosaicPlan PlanMosaic(const MosaicInput& in);

// Columns and rows of the automatic layout for n images (columns 1 and rows 0 for none).
void AutoGrid(int64_t n, int64_t& columns, int64_t& rows);

// "Pg.   %d/%d" of page k of n, as the page's bottom-right corner shows it.
std::u16string PageNumberText(int64_t page, int64_t pages);

}   // namespace zv::browse
