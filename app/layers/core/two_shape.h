// Measurements between two selected shapes.
#pragma once

#include "app/layers/core/property_record.h"
#include "app/layers/core/shape.h"

namespace zv::layers {

struct TwoShapeEntry {
  int32_t first, second;
  char measurement;   // 'A'..'O'
};
// The 79 entries; in each the first kind is not above the second and no unordered pair repeats.
const TwoShapeEntry* TwoShapeTable(int& count);

// Looks the pair of kinds up and appends the result rows; false when no entry applies or it fails.
bool MeasureTwoShapes(PropertyRecord& rec, const Shape& a, const Shape& b);

}   // namespace zv::layers
