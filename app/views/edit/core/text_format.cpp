/*
 * Expands a printf-like UTF-16 format in one pass, pulling values in order from a typed argument
 * list. A number conversion given a text writes 0, and %s given a number writes nothing. Numbers
 * are printed into a narrow buffer and widened by AsciiText, one code unit per byte.
 */
#include "app/views/edit/core/text_format.h"

#include <cstdio>

namespace zv::edit {

std::u16string AsciiText(const char* s) {
  std::u16string out;
  for (; *s != 0; ++s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
  return out;
}

std::u16string FormatText(const std::u16string& format, const std::vector<FormatArg>& args) {
  std::u16string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    // A lone % at the very end has no conversion character and is copied as text.
    if (format[i] != u'%' || i + 1 >= format.size()) {
      out.push_back(format[i]);
      continue;
    }
    char16_t c = format[++i];
    if (c == u'%') {
      out.push_back(u'%');
      continue;
    }
    int decimals = 6;
    // A point without digits means 0 decimals, while no point keeps 6. In %.2f the loop reads the
    // 2 and leaves c on f.
    if (c == u'.') {
      decimals = 0;
      while (i + 1 < format.size() && format[i + 1] >= u'0' && format[i + 1] <= u'9')
        decimals = decimals * 10 + (format[++i] - u'0');
      if (decimals > 20) decimals = 20;
      if (i + 1 >= format.size()) break;
      c = format[++i];
    }
    if (next >= args.size()) continue;
    // The argument is used up even when the conversion is unknown or its type does not fit.
    const FormatArg& a = args[next++];
    char buf[64];
    if (c == u'd' || c == u'u' || c == u'i') {
      long long v = std::holds_alternative<long long>(a) ? std::get<long long>(a)
                    : std::holds_alternative<double>(a)  ? static_cast<long long>(std::get<double>(a))
                                                         : 0;
      std::snprintf(buf, sizeof buf, "%lld", v);
      out += AsciiText(buf);
    } else if (c == u'f') {
      double v = std::holds_alternative<double>(a)      ? std::get<double>(a)
                 : std::holds_alternative<long long>(a) ? static_cast<double>(std::get<long long>(a))
                                                        : 0.0;
      std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
      out += AsciiText(buf);
    } else if (c == u's') {
      if (std::holds_alternative<std::u16string>(a)) out += std::get<std::u16string>(a);
    }
  }
  return out;
}

}   // namespace zv::edit
