/*
 * Turns the resolution dialog's text into a stored value and keeps a unit index within its list. A
 * refused text leaves *resolution untouched.
 */
#include "app/views/edit/core/resolution_rules.h"

#include <cmath>

#include "app/layers/core/text_util.h"

namespace zv::edit {

ResolutionInput ParseResolutionInput(const std::u16string& text, double ratio, double* resolution) {
  const std::u16string trimmed = zv::layers::Trim(text);
  if (trimmed.empty()) {
    *resolution = 0;
    return ResolutionInput::kOk;
  }
  double number = 0;
  if (!zv::layers::ParseWholeDouble(trimmed, number) || std::isnan(number)) return ResolutionInput::kInvalidNumber;
  const double x = number * ratio;
  if (std::isnan(x)) return ResolutionInput::kOutOfRange;
  // Must precede the range test, which would refuse zero and negatives as too small. A tiny
  // positive product such as 1e-40 passes here and is refused below.
  if (x <= 2.2250738585072014e-308) {
    *resolution = 0;
    return ResolutionInput::kOk;
  }
  if (x >= 3.4028234663852886e38 || x <= 1.1754943508222875e-38) return ResolutionInput::kOutOfRange;
  *resolution = x;
  return ResolutionInput::kOk;
}

int ClampUnitChoice(int stored, int count) {
  if (count <= 0) return -1;
  if (stored < 0) return 0;
  return stored >= count ? count - 1 : stored;
}

}   // namespace zv::edit
