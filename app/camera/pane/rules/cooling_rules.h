// The cooler target as the cooling section reads and shows it: the camera keeps tenths of a degree
// Celsius; the user sees and types Celsius or Fahrenheit.
#pragma once

#include <string>

namespace zv::pane {

enum class TecEntry { kEmpty, kInvalid, kOutOfRange, kOk };

// The typed target: trimmed of white space; a decimal number with an optional sign and point;
// converted to tenths of a degree Celsius (truncated towards zero) and kept within -300..300.
TecEntry ParseTecTarget(const std::string& text, bool fahrenheit, int* tenths);
// The target shown for tenths of a degree Celsius: "%.1f" in the unit shown.
std::string FormatTecTarget(int tenths, bool fahrenheit);
// The label with its unit: "(unit)" put before the last ':' (unchanged without one).
std::u16string LabelWithUnit(const std::u16string& label, const std::u16string& unit);

}   // namespace zv::pane

namespace zv::pane {
// A translated format used with two numbers only when its conversions are exactly two "%.1f" ("%%"
// for a percent sign); else the English format. The numbers are written with one decimal.
std::u16string FormatTwoTenths(const std::u16string& format, const std::u16string& english, double a, double b);
}   // namespace zv::pane
