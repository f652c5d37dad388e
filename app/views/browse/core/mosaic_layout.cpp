/*
 * Divides a page into equal cells and assigns each image a page and a rectangle. PlanMosaic takes
 * its grid from the caller or from AutoGrid, and returns a plan without pages when no usable cell
 * results.
 */
#include "app/views/browse/core/mosaic_layout.h"

#include <cmath>
#include <cstdio>

namespace zv::browse {

void AutoGrid(int64_t n, int64_t& columns, int64_t& rows) {
  if (n <= 0) {
    columns = 1;
    rows = 0;
    return;
  }
  // The double root may be off by one for large n; the two loops settle it exactly.
  int64_t root = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
  while (root * root > n) --root;
  while ((root + 1) * (root + 1) <= n) ++root;
  columns = root + 1;
  rows = (n + columns - 1) / columns;
}

MosaicPlan PlanMosaic(const MosaicInput& in) {
  MosaicPlan p;
  if (in.count <= 0) return p;
  int64_t c = in.columns, r = in.rows;
  if (in.automatic) AutoGrid(in.count, c, r);
  if (c <= 0 || r <= 0) return p;
  const int64_t cw = (in.page_w - (c + 1) * in.col_spacing) / c;
  // The fixed 20 is 10 above and 10 below the cells. Two rows on a 1280 page with title 16 and
  // spacing 10 give (1280 - 32 - 30 - 20) / 2 = 599.
  const int64_t ch = (in.page_h - 2 * in.title_h - (r + 1) * in.row_spacing - 20) / r;
  if (cw < 1 || ch < 1) return p;
  p.columns = c;
  p.rows = r;
  p.cell_w = cw;
  p.cell_h = ch;
  const int64_t per_page = c * r;
  p.pages = in.automatic ? 1 : (in.count + per_page - 1) / per_page;
  for (int64_t i = 0; i < in.count; ++i) {
    // In a 2 x 2 grid, image 4 has k = 0: first cell, page 2.
    const int64_t k = i % per_page, col = k % c, row = k / c;
    p.page_of.push_back(i / per_page + 1);
    p.cell_of.push_back({col * cw + in.col_spacing * (col + 1), (row + 1) * in.row_spacing + in.title_h + ch * row + 10,
                         (col + 1) * (in.col_spacing + cw), (row + 1) * (ch + in.row_spacing) + in.title_h + 10});
  }
  return p;
}

std::u16string PageNumberText(int64_t page, int64_t pages) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Pg.   %lld/%lld", static_cast<long long>(page), static_cast<long long>(pages));
  std::u16string out;
  for (const char* s = buf; *s; ++s) out.push_back(static_cast<char16_t>(*s));
  return out;
}

}   // namespace zv::browse
