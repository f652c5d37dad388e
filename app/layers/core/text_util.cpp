/*
 * Moves text between fixed zero-padded UTF-16 arrays and strings, and compares, parses and formats
 * it. Numbers pass through a narrow char buffer in both directions, with strtod and snprintf doing
 * the work, so both follow the C locale and are limited to ASCII. The functions keep no state of
 * their own.
 */
#include "app/layers/core/text_util.h"

#include <cstdio>
#include <cstdlib>
#include <cwctype>

namespace zv::layers {

std::u16string_view UnitsView(const char16_t* s, size_t n) {
  size_t len = 0;
  while (len < n && s[len]) ++len;
  return {s, len};
}

void CopyUnits(char16_t* dst, size_t n, std::u16string_view src) {
  // With n at 0 the n - 1 below would wrap round to a huge count. With n at 16, a text of 20 units
  // keeps 15 and the last stays zero.
  if (n == 0) return;
  size_t len = src.size() < n - 1 ? src.size() : n - 1;
  for (size_t i = 0; i < len; ++i) dst[i] = src[i];
  for (size_t i = len; i < n; ++i) dst[i] = 0;
}

namespace {
bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000 || c == 0xA0;
}
char16_t Lower(char16_t c) {
  // Surrogates and all units above them are compared as they are.
  return c < 0xD800 ? char16_t(std::towlower(wint_t(c))) : c;
}
}   // namespace

std::u16string Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return std::u16string(s);
}

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool ParseWholeDouble(std::u16string_view s, double& out) {
  // 64 characters and the terminator fill buf exactly.
  if (s.empty() || s.size() > 64) return false;
  char buf[65];
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] > 0x7F || s[i] == 0) return false;
    buf[i] = char(s[i]);
  }
  buf[s.size()] = 0;
  char* end = nullptr;
  out = std::strtod(buf, &end);
  // The number must reach the end of the text: "1.5x" stops after three of four characters and
  // fails. By then out has been written, and strtod also takes "inf" and "nan", so callers check
  // the range themselves.
  return end == buf + s.size() && end != buf;
}

std::u16string Ascii(std::string_view s) {
  return std::u16string(s.begin(), s.end());
}

std::u16string FromAnsi(const char* s, size_t n) {
  static constexpr char16_t k80To9F[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::u16string out;
  for (size_t i = 0; i < n && s[i]; ++i) {
    const uint8_t c = uint8_t(s[i]);
    out.push_back(c >= 0x80 && c <= 0x9F ? k80To9F[c - 0x80] : char16_t(c));
  }
  return out;
}

namespace {
double NoNegativeZero(double v) {
  // -0.0 equals 0, so it is replaced and never prints as "-0".
  return v == 0 ? 0.0 : v;
}
}   // namespace

std::u16string Format(const char* fmt, double a) {
  a = NoNegativeZero(a);
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a);
  return Ascii(buf);
}
std::u16string Format(const char* fmt, double a, double b) {
  a = NoNegativeZero(a), b = NoNegativeZero(b);
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return Ascii(buf);
}
std::u16string Format(const char* fmt, int a, int b) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return Ascii(buf);
}

}   // namespace zv::layers
