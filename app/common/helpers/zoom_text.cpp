/*
 * Turns the text of the zoom box into a zoom request and a view's zoom back into text. The parser
 * goes through the text once from left to right and accepts it only if nothing is left over.
 */
#include "app/common/helpers/zoom_text.h"

#include <cstdint>
#include <string>

#include "app/common/helpers/scale_steps.h"

namespace zv {

namespace {
bool Blank(char16_t c) {
  return c == u' ' || c == u'\t';
}
}   // namespace

std::optional<int> ParseZoomText(const std::u16string& text, const std::array<std::u16string, 3>& fit_names) {
  size_t i = 0;
  while (i < text.size() && Blank(text[i])) ++i;
  if (i == text.size()) return std::nullopt;
  const std::u16string rest = text.substr(i);
  // Compared with all that follows the leading blanks, so a name with a blank behind it does not
  // match.
  for (int k = 0; k < 3; ++k)
    if (!fit_names[k].empty() && rest == fit_names[k]) return -1 - k;
  int64_t value = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
    value = value * 10 + (text[i] - u'0');
    // Checking after each digit keeps value below 2.2e10, so the 64-bit arithmetic cannot overflow
    // however long the number is.
    if (value > INT32_MAX) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  while (i < text.size() && Blank(text[i])) ++i;
  if (i < text.size() && text[i] == u'%') ++i;
  while (i < text.size() && Blank(text[i])) ++i;
  if (i != text.size() || value < 1) return std::nullopt;
  return static_cast<int>(value);
}

std::u16string ZoomText(int numerator, int denominator) {
  const std::string s = std::to_string(static_cast<uint32_t>(MulDivRound(numerator, 100, denominator))) + "%";
  return std::u16string(s.begin(), s.end());
}

}   // namespace zv
