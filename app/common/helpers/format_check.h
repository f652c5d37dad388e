// Translated texts that are used as printf-style formats: one is taken only when its conversions are
// exactly the ones the caller passes (in number, order and kind), so that a damaged or planted
// translation cannot read arguments that are not there or write through %n.
#pragma once

#include <optional>
#include <string>

namespace zv {

// The conversions of a format, one letter per argument ("%d items of %s" gives "ds"; length modifiers
// are kept, "%ld" gives "ld"); nothing for a format with %n, '*' widths, positional arguments or a
// conversion that is cut off or unknown. "%%" is text.
std::optional<std::string> FormatConversions(const std::u16string& format);

// True when format has the conversions of expected.
bool FormatConversionsMatch(const std::u16string& format, const std::u16string& expected);

// The translation when it is not empty and its conversions match those of the built-in text;
// otherwise the built-in text.
std::u16string ChooseFormat(const std::u16string& translated, const std::u16string& built_in);

}   // namespace zv
