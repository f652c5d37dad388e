/*
 * Applies the text rules for file types and names purely on strings, without touching the disk or
 * keeping state. filter_patterns splits a dialog's filter string into one pattern text per filter,
 * and that list feeds initial_filter_index, while name_for_type takes the pattern text of a single
 * filter. Both rest on matches_filter_pattern, so they agree on what belongs to a type. Filter
 * numbers are 1-based, which leaves 0 free inside this code for "no match".
 */
#include "app/image/save/save_names.h"

namespace savenames {
namespace {

// Only a to z change, so results do not depend on the locale, and accented letters in different
// case count as different.
char16_t upper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}
char16_t lower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

std::u16string to_upper(std::u16string s) {
  for (char16_t& c : s) c = upper(c);
  return s;
}

bool same_no_case(const std::u16string& a, const std::u16string& b) {
  return to_upper(a) == to_upper(b);
}

bool is_space(char16_t c) {
  return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The extension of a name after its last ".", empty when the "." is its first character or absent.
std::u16string extension_of(const std::u16string& name) {
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// The first match wins, so an empty pattern text, which matches everything, hides the filters
// after it.
int first_match(const std::u16string& ext, const std::vector<std::u16string>& patterns) {
  for (size_t i = 0; i < patterns.size(); ++i)
    if (matches_filter_pattern(ext, patterns[i])) return static_cast<int>(i) + 1;
  return 0;
}

}   // namespace

std::vector<std::u16string> filter_patterns(const char16_t* filters, size_t length, size_t count) {
  std::vector<std::u16string> out;
  size_t pos = 0;
  // Reads up to the next NUL or the end of the buffer and steps past the NUL, so successive calls
  // alternate between description and pattern. "JPEG\0*.jpg\0\0" gives "*.JPG", then an empty
  // description that ends the loop.
  auto next = [&]() {
    std::u16string text;
    while (pos < length && filters[pos] != 0) text.push_back(filters[pos++]);
    if (pos < length) ++pos;   // the NUL
    return text;
  };
  while (out.size() < count && filters != nullptr && pos < length) {
    if (next().empty()) break;   // an empty description ends the list
    out.push_back(to_upper(next()));
  }
  return out;
}

bool matches_filter_pattern(const std::u16string& extension, const std::u16string& patterns) {
  if (patterns.empty()) return true;
  size_t start = 0;
  // For "*.JPG;*.JPEG" the pieces end at 5 and 12; start then becomes 13, past the size, and the
  // loop stops.
  while (start <= patterns.size()) {
    size_t end = patterns.find(u';', start);
    if (end == std::u16string::npos) end = patterns.size();
    const std::u16string pattern = patterns.substr(start, end - start);
    const size_t dot = pattern.find(u'.');
    // The comparison is literal: "*.*" yields "*", which does not match "png".
    if (same_no_case(dot == std::u16string::npos ? pattern : pattern.substr(dot + 1), extension)) return true;
    start = end + 1;
  }
  return false;
}

int initial_filter_index(const std::u16string& proposed_name, const std::u16string& given_ext,
                         const std::u16string& last_ext, const std::vector<std::u16string>& patterns) {
  const std::u16string name = trim(proposed_name);
  if (!name.empty()) {
    const size_t dot = name.rfind(u'.');
    // A name without an extension settles on filter 1 at once; given_ext and last_ext count only
    // when the name is empty.
    if (dot == std::u16string::npos || dot == 0) return 1;
    // With the patterns "*.JPG;*.JPEG" and "*.PNG", "a.png" gives 2 and "a.xyz" falls back to 1.
    const int match = first_match(to_upper(name.substr(dot + 1)), patterns);
    return match != 0 ? match : 1;
  }
  std::u16string ext = given_ext.empty() ? last_ext : given_ext;
  if (!ext.empty() && ext[0] == u'.') ext.erase(0, 1);
  if (ext.empty()) return 1;
  const int match = first_match(to_upper(ext), patterns);
  return match != 0 ? match : 1;
}

std::u16string first_extension(const std::u16string& patterns) {
  const size_t dot = patterns.find(u'.');
  if (dot == std::u16string::npos) return {};
  const size_t end = patterns.find(u';', dot);
  // In "*.jpg;*.jpeg" the dot is at 1 and the semicolon at 5, so 5 - 1 - 1 = 3 characters are
  // taken: "jpg".
  return patterns.substr(dot + 1, end == std::u16string::npos ? std::u16string::npos : end - dot - 1);
}

std::u16string name_for_type(const std::u16string& name, const std::u16string& patterns) {
  if (name.empty() || patterns.empty()) return name;
  // Any extension of the type is kept, not just the first: under "*.JPG;*.JPEG", "photo.jpeg"
  // stays, while "photo.png" and "photo" both become "photo.jpg".
  if (matches_filter_pattern(extension_of(name), patterns)) return name;
  std::u16string ext = first_extension(patterns);
  // "*.*" gets this far because its "*" is compared literally above; without this test the star
  // would end up in the name.
  if (ext.empty() || ext.find_first_of(u"*?") != std::u16string::npos) return name;
  for (char16_t& c : ext) c = lower(c);
  const size_t dot = name.rfind(u'.');
  // A leading dot belongs to the stem, so ".hidden" becomes ".hidden.jpg".
  const std::u16string stem = (dot == std::u16string::npos || dot == 0) ? name : name.substr(0, dot);
  return stem + u'.' + ext;
}

std::u16string trim(const std::u16string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Judges the trimmed text, so blanks around the typed name do not cause a refusal. The stem for
// the device check ends at the first dot, not the last: "nul.tar.gz" is refused as NUL.
bool is_acceptable_file_name(const std::u16string& typed) {
  const std::u16string name = trim(typed);
  if (name.empty()) return false;
  for (char16_t c : name)
    if (c < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) return false;
  if (name.find_first_not_of(u'.') == std::u16string::npos) return false;
  // Device names stay reserved whatever extension follows them, and with trailing blanks or dots.
  std::u16string stem = to_upper(name.substr(0, name.find(u'.')));
  while (!stem.empty() && (stem.back() == u' ' || stem.back() == u'.')) stem.pop_back();
  for (const char16_t* device : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"})
    if (stem == device) return false;
  // Exactly four characters with a final digit from 1 to 9: "COM1" is refused, "COM10" and "COM0"
  // pass.
  if (stem.size() == 4 && (stem.compare(0, 3, u"COM") == 0 || stem.compare(0, 3, u"LPT") == 0) && stem[3] >= u'1' &&
      stem[3] <= u'9')
    return false;
  return true;
}

void split_file_name(const std::u16string& path, std::u16string* name, std::u16string* extension) {
  // The folder is cut off first so that a dot in it is not taken for the extension's: "a.b\photo"
  // gives "photo" and no extension. "x.tar.gz" splits into "x.tar" and ".gz", and ".hidden" is all
  // name.
  const size_t slash = path.find_last_of(u"\\/");
  const std::u16string file = slash == std::u16string::npos ? path : path.substr(slash + 1);
  const size_t dot = file.rfind(u'.');
  if (dot == std::u16string::npos || dot == 0) {
    *name = file;
    extension->clear();
  } else {
    *name = file.substr(0, dot);
    *extension = file.substr(dot);
  }
}

}   // namespace savenames
