/*
 * Converts a typed cooler target to tenths of a degree Celsius and back to text, and builds the
 * labels and messages around it. The functions share no state: Celsius tenths are the common form,
 * and the unit flag matters only where text is read or written. Translated formats are scanned by
 * hand and not passed to snprintf, so a bad translation can't misread the arguments.
 */
#include "app/camera/pane/rules/cooling_rules.h"

#include <cmath>
#include <cstdio>

namespace zv::pane {

namespace {
bool Space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
}   // namespace

TecEntry ParseTecTarget(const std::string& text, bool fahrenheit, int* tenths) {
  size_t b = 0, e = text.size();
  while (b < e && Space(text[b])) ++b;
  while (e > b && Space(text[e - 1])) --e;
  if (b == e) return TecEntry::kEmpty;
  // sign, digits, an optional point with decimals; at least one digit; nothing else
  size_t i = b;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  double value = 0, scale = 1;
  bool digits = false, point = false;
  for (; i < e; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      if (point) {
        scale /= 10;
        value += (c - '0') * scale;
      } else if (value < 1e6) {
        // Growth stops at a million, so a long run of digits can't overflow and still ends out of
        // range in either unit.
        value = value * 10 + (c - '0');
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return TecEntry::kInvalid;
    }
  }
  if (!digits) return TecEntry::kInvalid;
  if (negative) value = -value;
  // Fahrenheit to tenths of Celsius as (F - 32) * 50 / 9, exact for whole degrees
  const double t = fahrenheit ? (value - 32.0) * 50.0 / 9.0 : value * 10.0;
  // Summed decimals may land just below a whole tenth, hence the nudge away from zero. The range
  // applies after the cut: 30.09 gives 300.9, then 300, and is accepted.
  const double truncated = std::trunc(t + (t >= 0 ? 1e-9 : -1e-9));
  if (truncated < -300 || truncated > 300) return TecEntry::kOutOfRange;
  *tenths = static_cast<int>(truncated);
  return TecEntry::kOk;
}

std::string FormatTecTarget(int tenths, bool fahrenheit) {
  double v = tenths / 10.0;
  if (fahrenheit) v = v * 1.8 + 32.0;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

std::u16string LabelWithUnit(const std::u16string& label, const std::u16string& unit) {
  const size_t colon = label.rfind(u':');
  if (colon == std::u16string::npos) return label;
  return label.substr(0, colon) + u"(" + unit + u")" + label.substr(colon);
}

}   // namespace zv::pane

namespace zv::pane {

namespace {
// The format filled, or false when its conversions are not exactly two "%.1f".
bool FillTwo(const std::u16string& format, double a, double b, std::u16string* out) {
  out->clear();
  int used = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != u'%') {
      *out += format[i];
      continue;
    }
    // A lone % at the end matches neither form and fails.
    if (format.compare(i, 2, u"%%") == 0) {
      *out += u'%';
      ++i;
    } else if (format.compare(i, 4, u"%.1f") == 0 && used < 2) {
      char text[64];
      std::snprintf(text, sizeof text, "%.1f", used++ == 0 ? a : b);
      for (const char* p = text; *p; ++p) *out += static_cast<char16_t>(*p);
      i += 3;
    } else {
      return false;
    }
  }
  return used == 2;
}
}   // namespace

std::u16string FormatTwoTenths(const std::u16string& format, const std::u16string& english, double a, double b) {
  std::u16string out;
  if (FillTwo(format, a, b, &out)) return out;
  // This result isn't checked, so the English format must itself hold exactly two conversions.
  FillTwo(english, a, b, &out);
  return out;
}

}   // namespace zv::pane
