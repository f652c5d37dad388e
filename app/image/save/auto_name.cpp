/*
 * Builds the parts of an automatic picture name and joins them into a path that is not yet taken.
 * An empty string is the one failure signal: an empty result of base_name makes free_name return
 * empty as well, so a caller can pass it on and test only the final name. The sole state is the
 * caller's Counter, which base_name advances; whether a path is taken is asked through the
 * caller's exists function.
 */
#include "app/image/save/auto_name.h"

#include <cstdio>

namespace autoname {
namespace {

std::u16string widen(const char* text) {
  std::u16string out;
  // The cast keeps a byte above 0x7F from being sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9.
  for (; *text != 0; ++text) out.push_back(static_cast<unsigned char>(*text));
  return out;
}

// Indexed directly by Format values 0 to 3, so the order here must follow the enum.
constexpr const char* kPatterns[] = {"%y%m%d%H%M%S", "%Y%m%d%H%M%S", "%y-%m-%d-%H-%M-%S", "%Y-%m-%d-%H-%M-%S"};

}   // namespace

std::u16string base_name(int format, const std::tm& local_time, unsigned number, Counter& counter) {
  char text[257] = {};
  if (format == kNumber) {
    // Only number 0 advances the counter, before use, so a fresh one gives "0001". The width is a
    // minimum: 12345 stays "12345".
    if (number == 0) number = ++counter.value;
    std::snprintf(text, sizeof text, "%04u", number);
    return widen(text);
  }
  if (format < 0 || format > kLongDashed) return {};
  if (std::strftime(text, sizeof text, kPatterns[format], &local_time) == 0) return {};
  return widen(text);
}

std::u16string extension(bool raw, bool tft, bool astronomy, const std::u16string& default_ext) {
  if (raw) return astronomy ? u"fit" : u"dng";
  if (tft) return u"tft";
  if (!default_ext.empty() && default_ext[0] == u'.') return default_ext.substr(1);
  return default_ext;
}

std::u16string free_name(const Request& request, const std::function<bool(const std::u16string&)>& exists) {
  std::u16string folder = request.folder;
  if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  if (folder.empty() || request.base.empty()) return {};
  const std::u16string stem = folder + u'\\' + request.base;
  const std::u16string dot_ext = request.ext.empty() ? std::u16string() : u"." + request.ext;
  std::u16string name = stem + dot_ext;
  // Names only grow with n, so once one is too long every later one is too.
  for (unsigned n = 2; name.size() <= kMaxPath; ++n) {
    if (!exists(name)) return name;
    std::string digits = std::to_string(n);
    name = stem + u'(' + std::u16string(digits.begin(), digits.end()) + u')' + dot_ext;
    // Stops before n wraps to 0, which would repeat numbers already tried.
    if (n == 0xFFFFFFFFu) break;
  }
  return {};
}

}   // namespace autoname
