/*
 * Turns a typed decimal number of milliseconds into whole microseconds by moving the decimal
 * point, with no floating point in between. One forward pass gathers the digits and the point's
 * place among them, an exponent shifts that place, and the digits up to three places beyond it are
 * summed as an integer.
 */
#include "shared/exposure_text.h"

#include <cstdint>
#include <string>

namespace zv {

ExpoText ParseExpoMilliseconds(const std::u16string& text) {
  size_t i = 0;
  const size_t n = text.size();
  auto space = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
  while (i < n && space(text[i])) ++i;
  // Only zero-length text is Empty; text of nothing but white space is Invalid.
  if (i == n) return {text.empty() ? ExpoTextStatus::Empty : ExpoTextStatus::Invalid, 0};
  bool negative = false;
  if (text[i] == u'+' || text[i] == u'-') negative = text[i++] == u'-';
  // The significant digits with the position of the decimal point among them.
  std::string digits;
  long point = -1;
  bool any = false;
  for (; i < n; ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      any = true;
      // Zeros ahead of the first digit are dropped, but zeros after the point hold a place and
      // stay.
      if (!(digits.empty() && c == u'0' && point < 0)) digits.push_back(static_cast<char>(c));
    } else if (c == u'.' && point < 0) {
      point = static_cast<long>(digits.size());
    } else {
      break;
    }
  }
  if (!any) return {ExpoTextStatus::Invalid, 0};
  if (point < 0) point = static_cast<long>(digits.size());
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    size_t j = i + 1;
    bool expNegative = false;
    if (j < n && (text[j] == u'+' || text[j] == u'-')) expNegative = text[j++] == u'-';
    if (j == n || text[j] < u'0' || text[j] > u'9') return {ExpoTextStatus::Invalid, 0};
    long exponent = 0;
    for (; j < n && text[j] >= u'0' && text[j] <= u'9'; ++j)
      if (exponent < 100000) exponent = exponent * 10 + (text[j] - u'0');
    point += expNegative ? -exponent : exponent;
    i = j;
  }
  if (i != n) return {ExpoTextStatus::Invalid, 0};
  // Microseconds: the digits before the third place after the point.
  const long whole = point + 3;
  int64_t us = 0;
  const int64_t limit = INT64_MAX / 10;
  // For "1.5e1" the digits are "15" and the point moves from 1 to 2, so five places are read, the
  // missing ones as zeros: 15000.
  for (long k = 0; k < whole; ++k) {
    const int d = k < static_cast<long>(digits.size()) ? digits[static_cast<size_t>(k)] - '0' : 0;
    if (us > limit) return {ExpoTextStatus::OutOfRange, negative ? INT64_MIN : INT64_MAX};
    us = us * 10 + d;
  }
  return {ExpoTextStatus::Ok, negative ? -us : us};
}

}   // namespace zv
