// printf for UTF-16 formats with the few conversions the readouts use: %d, %u, %s, %.Nf and %%.
// Arguments are taken in order; a conversion without an argument writes nothing.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace zv::edit {

using FormatArg = std::variant<long long, double, std::u16string>;
std::u16string FormatText(const std::u16string& format, const std::vector<FormatArg>& args);
std::u16string AsciiText(const char* s);

}   // namespace zv::edit
