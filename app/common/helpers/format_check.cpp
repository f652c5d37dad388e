/*
 * Reduces a printf-style format to a short string of the arguments it reads and compares two such
 * strings to decide whether a translation may replace the built-in text. ChooseFormat asks
 * FormatConversionsMatch, which runs FormatConversions on both texts. Flags, width and precision
 * are skipped, as they do not change which argument is read.
 */
#include "app/common/helpers/format_check.h"

namespace zv {

namespace {

bool IsFlag(char16_t c) {
  return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0';
}
bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

}   // namespace

std::optional<std::string> FormatConversions(const std::u16string& f) {
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != u'%') continue;
    // Steps onto the character after the percent sign; a lone one at the end is a cut-off
    // conversion.
    if (++i >= f.size()) return std::nullopt;
    if (f[i] == u'%') continue;
    while (i < f.size() && IsFlag(f[i])) ++i;
    while (i < f.size() && IsDigit(f[i])) ++i;
    if (i < f.size() && f[i] == u'.') {
      ++i;
      while (i < f.size() && IsDigit(f[i])) ++i;
    }
    if (i >= f.size()) return std::nullopt;
    // '*' and "n$" would take arguments out of order or from the width
    if (f[i] == u'*' || f[i] == u'$') return std::nullopt;
    std::string length;
    while (i < f.size()) {
      const char16_t c = f[i];
      // Length letters go into the result because they can change the size of the argument: "%ld"
      // gives "ld" and does not match "%d".
      if (c == u'h' || c == u'l' || c == u'L' || c == u'q' || c == u'j' || c == u'z' || c == u't' || c == u'w') {
        length += static_cast<char>(c), ++i;
      } else if (c == u'I') {
        // The digits belong to the length only as a pair, so "%I64d" gives "I64d" and "%Id" gives
        // "Id".
        length += 'I', ++i;
        if (i + 1 < f.size() && ((f[i] == u'6' && f[i + 1] == u'4') || (f[i] == u'3' && f[i + 1] == u'2')))
          length += static_cast<char>(f[i]), length += static_cast<char>(f[i + 1]), i += 2;
      } else {
        break;
      }
    }
    if (i >= f.size()) return std::nullopt;
    char kind;
    switch (f[i]) {
      case u'd':
      case u'i': kind = 'd'; break;
      // These four read the same unsigned argument, so a translation may exchange "%u" for "%x".
      case u'u':
      case u'x':
      case u'X':
      case u'o': kind = 'u'; break;
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A': kind = 'f'; break;
      case u's': kind = 's'; break;
      case u'S': kind = 'S'; break;
      case u'c': kind = 'c'; break;
      case u'C': kind = 'C'; break;
      case u'p': kind = 'p'; break;
      default: return std::nullopt;   // %n among them
    }
    out += length;
    out += kind;
  }
  return out;
}

bool FormatConversionsMatch(const std::u16string& format, const std::u16string& expected) {
  const auto a = FormatConversions(format), b = FormatConversions(expected);
  // Two rejected formats do not match each other, since both results must hold a value.
  return a && b && *a == *b;
}

std::u16string ChooseFormat(const std::u16string& translated, const std::u16string& built_in) {
  // Without the check for empty, a blank translation would match a built-in text that has no
  // conversions and replace it.
  if (!translated.empty() && FormatConversionsMatch(translated, built_in)) return translated;
  return built_in;
}

}   // namespace zv
