// The filter sheet's values and rules that need no window: the values of the four pages with their
// defaults, which options each filter kind shows, and the pixel operation each choice runs.
#pragma once

#include "app/image/core/dib.h"
#include "app/image/filters/kernal.h"

namespace zv::adjust {

// Page indices in the sheet's order.
enum FilterPage { kPageEnhance = 0, kPageEdge = 1, kPageMorphology = 2, kPageKernel = 3, kFilterPageCount = 4 };

// Everything the pages show; one instance per run of the sheet, loaded from the settings when the sheet
// opens. What a page shows is what its preview and Apply use.
struct FilterValues {
  int current_page = 0;
  int passes = 1;      // 1..10, shared by all pages
  int strength = 10;   // 1..10 tenths, shared by all pages; full effect until the user sets it
  struct {
    int kind = 0, size = 0;
  } edge;
  struct {
    int kind = 0, size = 0, window = 56, rank = 50, local = 0, mapping = 0;
  } enhance;
  struct {
    int kind = 0, threshold = 50, element = 0, size = 0;
  } morphology;
  struct {
    int type = 0, operation = 0, convolution = 0, element = 0;
  } kernel;
};

// Values outside their ranges (a hand-edited setting) are brought into them.
void ClampFilterValues(FilterValues* v);

// The option groups a filter kind shows.
struct FilterOptions {
  bool sizes = false, passes = false, strength = false, rank = false, window = false, equalize = false,
       elements = false, threshold = false;
};
FilterOptions EdgeOptions(int kind);
FilterOptions EnhanceOptions(int kind);
FilterOptions MorphologyOptions(int kind);
// The three size labels of an enhance kind ("5 x 5", "7 x 7", "9 x 9" for High Gauss).
const char16_t* EnhanceSizeLabel(int kind, int size);
// Gradient, Distance, Thinning and Watershed work on 8-bit images only.
bool MorphologyKindOffered(int kind, int bits);

// The page's filter on the image in place; nonzero on success.
int RunEdgeFilter(PackedDib* image, const FilterValues& v);
int RunEnhanceFilter(PackedDib* image, const FilterValues& v);
int RunMorphologyFilter(PackedDib* image, const FilterValues& v);
int RunKernelFilter(PackedDib* image, const FilterValues& v, const KERNAL* kernel);
int RunPageFilter(int page, PackedDib* image, const FilterValues& v, const KERNAL* kernel);

}   // namespace zv::adjust
