// The cooling page's typed target temperature: degrees Celsius as tenths of a degree.
#pragma once

#include <string>

namespace zv::filter {

enum class TecTargetStatus { Ok, Empty, Invalid, OutOfRange };

struct TecTarget {
  TecTargetStatus status;
  int tenths;
};

// The range the page accepts, in tenths of a degree: -30.0 to 30.0 degrees.
inline constexpr int kTecTargetMin = -300;
inline constexpr int kTecTargetMax = 300;

// A decimal number of degrees, read exactly and truncated after the first decimal ("30.04" is 300,
// "-12.5" is -125, "2.3" is 23). Anything after the number makes the text invalid, as do "inf",
// "nan" and hexadecimal forms; values outside [-30.0, 30.0] (however large) are out of range.
TecTarget ParseTecTarget(const std::u16string& text);

}   // namespace zv::filter
