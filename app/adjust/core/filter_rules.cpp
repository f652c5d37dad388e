/*
 * Keeps the rules of the filter sheet apart from its windows. ClampFilterValues brings loaded
 * values into range, the three option functions tell which controls a kind shows, and
 * RunPageFilter sends the chosen page to the function that passes its values on to the pd_ image
 * operations. No state is kept between calls. The Run functions do not clamp, so values from
 * outside must go through ClampFilterValues first.
 */
#include "app/adjust/core/filter_rules.h"

#include <algorithm>

#include "app/image/filters/enhance.h"
#include "app/image/filters/morphology.h"

namespace zv::adjust {

namespace {
int Clamp(int v, int lo, int hi) {
  return std::min(std::max(v, lo), hi);
}
// The depth from either header form; 0 for a block the operations cannot take.
int Bits(const PackedDib* image) {
  DibLayout lay;
  return image != nullptr && dib_layout(image, &lay) ? lay.bits : 0;
}
}   // namespace

void ClampFilterValues(FilterValues* v) {
  v->current_page = Clamp(v->current_page, 0, kFilterPageCount - 1);
  v->passes = Clamp(v->passes, 1, 10);
  v->strength = Clamp(v->strength, 1, 10);
  v->edge.kind = Clamp(v->edge.kind, 0, 6);
  v->edge.size = Clamp(v->edge.size, 0, 2);
  v->enhance.kind = Clamp(v->enhance.kind, 0, 8);
  v->enhance.size = Clamp(v->enhance.size, 0, 2);
  v->enhance.window = Clamp(v->enhance.window, 1, 256);
  v->enhance.rank = Clamp(v->enhance.rank, 1, 100);
  v->enhance.local = v->enhance.local != 0 ? 1 : 0;
  v->enhance.mapping = Clamp(v->enhance.mapping, 0, 3);
  v->morphology.kind = Clamp(v->morphology.kind, 0, 9);
  v->morphology.threshold = Clamp(v->morphology.threshold, 1, 100);
  v->morphology.element = Clamp(v->morphology.element, 0, 6);
  v->morphology.size = Clamp(v->morphology.size, 0, 2);
  v->kernel.type = Clamp(v->kernel.type, 0, 1);
  v->kernel.operation = Clamp(v->kernel.operation, 0, 3);
  // These two have a lower limit only; a value that is too large passes through unchanged.
  v->kernel.convolution = std::max(v->kernel.convolution, 0);
  v->kernel.element = std::max(v->kernel.element, 0);
}

// Kinds 0 and 1 show no options, kind 2 has passes and strength but no size, and kind 4 has a size
// alone.
FilterOptions EdgeOptions(int kind) {
  FilterOptions o;
  o.sizes = kind == 3 || kind == 4 || kind == 5 || kind == 6;
  o.passes = o.strength = kind == 2 || kind == 3 || kind == 5 || kind == 6;
  return o;
}

FilterOptions EnhanceOptions(int kind) {
  FilterOptions o;
  // Kind 4 works with a window and a mapping, so it returns before the shared size and passes are
  // switched on.
  if (kind == 4) {
    o.equalize = o.window = true;
    return o;
  }
  o.sizes = o.passes = true;
  // Kinds 6, 7 and 8 go without strength. Kind 7 shows no rank either, as RunEnhanceFilter fixes
  // it at 50.
  o.strength = kind <= 3 || kind == 5;
  o.rank = kind == 8;
  return o;
}

// Kinds 0..3 take an element, 4..6 a size, and 7..9 a threshold and nothing else. An unknown kind
// leaves each option off.
FilterOptions MorphologyOptions(int kind) {
  FilterOptions o;
  o.elements = kind >= 0 && kind <= 3;
  o.sizes = kind >= 4 && kind <= 6;
  o.passes = kind >= 0 && kind <= 6;
  o.threshold = kind >= 7 && kind <= 9;
  o.strength = kind == 4 || kind == 5;
  return o;
}

const char16_t* EnhanceSizeLabel(int kind, int size) {
  static const char16_t* const normal[] = {u"3 x 3", u"5 x 5", u"7 x 7"};
  static const char16_t* const large[] = {u"5 x 5", u"7 x 7", u"9 x 9"};
  if (size < 0 || size > 2) return u"";
  // Kind 3 starts one step larger: size 0 reads "5 x 5" there and "3 x 3" for the others.
  return kind == 3 ? large[size] : normal[size];
}

bool MorphologyKindOffered(int kind, int bits) {
  return !(bits == 24 && kind >= 6 && kind <= 9);
}

int RunEdgeFilter(PackedDib* image, const FilterValues& v) {
  return pd_edge_filter(image, v.edge.size, v.passes, v.strength, v.edge.kind);
}

int RunEnhanceFilter(PackedDib* image, const FilterValues& v) {
  const auto& e = v.enhance;
  // "Median" is the rank filter at its middle element.
  const int rank = e.kind == 7 ? 50 : e.rank;
  return pd_enhance_filter(image, e.size, v.passes, v.strength, e.window, rank, e.kind, e.local, e.mapping);
}

int RunMorphologyFilter(PackedDib* image, const FilterValues& v) {
  const int bits = Bits(image);
  const auto& m = v.morphology;
  // The stored kind may not suit this image's depth, so it is tested again here; a refusal returns
  // 0 before the image is touched.
  if (bits == 0 || !MorphologyKindOffered(m.kind, bits)) return 0;
  return pd_morphology(image, bits, v.passes, v.strength, m.element, m.size, m.kind, m.threshold);
}

int RunKernelFilter(PackedDib* image, const FilterValues& v, const KERNAL* kernel) {
  const int bits = Bits(image);
  if (bits == 0 || kernel == nullptr) return 0;
  // Type 1 uses the operation and ignores the strength; type 0 does the reverse.
  if (v.kernel.type == 1) return pd_morphology_kernal(image, bits, v.kernel.operation, kernel, v.passes);
  if (v.kernel.type == 0) return pd_convolve_kernal(image, kernel, v.passes, v.strength);
  return 0;
}

// The kernel is used by the kernel page alone and may be null for the others. An unknown page
// returns 0, the same as a failure.
int RunPageFilter(int page, PackedDib* image, const FilterValues& v, const KERNAL* kernel) {
  switch (page) {
    case kPageEnhance: return RunEnhanceFilter(image, v);
    case kPageEdge: return RunEdgeFilter(image, v);
    case kPageMorphology: return RunMorphologyFilter(image, v);
    case kPageKernel: return RunKernelFilter(image, v, kernel);
    default: return 0;
  }
}

}   // namespace zv::adjust
