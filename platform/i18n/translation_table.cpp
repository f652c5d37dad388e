/*
 * Turns the UTF-8 text of a language table into a map from byte-string keys to UTF-16 texts. The
 * parser cuts the text into lines, trims each, and either takes the language from it or splits it
 * at '='. Texts are unescaped while still UTF-8 and converted last. The converters put U+FFFD in
 * place of input they cannot decode, so bad bytes do not stop a parse.
 */
#include "platform/i18n/translation_table.h"

namespace {

// The result is a view into the same bytes. Dropping '\r' at the end makes CRLF files parse like
// LF ones.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    switch (s[++i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      // An unknown escape stays as written, so "\q" remains two characters.
      default: out += '\\', out += s[i]; break;
    }
  }
  return out;
}

}   // namespace

// The pointer leads into the map and holds until that entry is erased or the table is destroyed or
// assigned.
const std::u16string* TranslationTable::Find(std::string_view key) const {
  auto it = texts.find(std::string(key));
  return it == texts.end() ? nullptr : &it->second;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xc3 >> 5 is 6, so two bytes. A stray
    // continuation byte gives 0.
    unsigned len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? c & 0x1f : len == 3 ? c & 0x0f : c & 0x07;
    bool ok = len != 0 && i + len <= s.size();
    for (unsigned k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      ok = (cc >> 6) == 2;
      cp = cp << 6 | (cc & 0x3f);
    }
    if (!ok || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
      out += u'\xfffd';
      // Moves on by one byte only, so a valid character right after a broken lead byte is still
      // read.
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xf600, which splits into 0xd83d and 0xde00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xd800 + (cp >> 10));
      out += static_cast<char16_t>(0xdc00 + (cp & 0x3ff));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // A high surrogate followed by a low one is joined, and ++i consumes the second unit; a lone
    // surrogate becomes U+FFFD.
    if (cp >= 0xd800 && cp <= 0xdbff && i + 1 < s.size() && s[i + 1] >= 0xdc00 && s[i + 1] <= 0xdfff)
      cp = 0x10000 + ((cp - 0xd800) << 10) + (s[++i] - 0xdc00);
    else if (cp >= 0xd800 && cp <= 0xdfff)
      cp = 0xfffd;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xc0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xe0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3f));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    }
  }
  return out;
}

// Adds to whatever the table already holds. Entries are stored even when the result is false, and
// a repeated key keeps its last text.
bool ParseTranslationTable(std::string_view text, TranslationTable* table) {
  if (text.substr(0, 3) == "\xef\xbb\xbf") text.remove_prefix(3);   // byte-order mark
  bool has_header = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.substr(0, 10) == "@language ") {
      std::string_view rest = Trim(line.substr(10));
      const size_t space = rest.find(' ');
      table->code = std::string(rest.substr(0, space));
      rest = space == std::string_view::npos ? std::string_view{} : Trim(rest.substr(space + 1));
      const size_t bar = rest.find('|');
      table->name = Utf8ToUtf16(Trim(rest.substr(0, bar)));
      table->second_name = bar == std::string_view::npos ? table->name : Utf8ToUtf16(Trim(rest.substr(bar + 1)));
      has_header = !table->code.empty();
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    // Only the first '=' splits, so a text may contain more. Trimming comes before unescaping,
    // which lets an escaped tab or new line survive at either end.
    table->texts[std::string(Trim(line.substr(0, eq)))] = Utf8ToUtf16(Unescape(Trim(line.substr(eq + 1))));
  }
  return has_header;
}
