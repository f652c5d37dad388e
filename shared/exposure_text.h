// Exposure times typed in milliseconds, read the same way by the driver's exposure page and the
// application's exposure dialogs.
#pragma once

#include <cstdint>
#include <string>

namespace zv {

enum class ExpoTextStatus { Ok, Empty, Invalid, OutOfRange };

// A decimal number of milliseconds as microseconds, exactly: the digits after the third decimal are
// dropped (truncation toward zero), so "1.001" gives 1001 and "0.2439" gives 243. Leading white space
// is allowed; anything after the number (a unit, a space, a comma) makes the text invalid, as do
// "inf", "nan" and hexadecimal forms. An exponent is allowed ("1.5e1" is 15 ms). Values beyond what
// 64 bits hold are out of range rather than wrapped.
struct ExpoText {
  ExpoTextStatus status;
  int64_t microseconds;
};
ExpoText ParseExpoMilliseconds(const std::u16string& text);

}   // namespace zv
