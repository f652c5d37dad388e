// What the resolution dialog accepts: a typed number of pixels per unit becomes pixels per metre.
#pragma once

#include <string>

namespace zv::edit {

enum class ResolutionInput { kOk, kInvalidNumber, kOutOfRange };

// text: the edit's text; ratio: the unit's units per metre. Blank gives 0; zero, negative and
// denormal products give 0 (not calibrated); products outside the float range are refused.
ResolutionInput ParseResolutionInput(const std::u16string& text, double ratio, double* resolution);
// The stored unit index clamped to the list (below 0: 0, past the end: the last entry).
int ClampUnitChoice(int stored, int count);

}   // namespace zv::edit
