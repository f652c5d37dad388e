/*
 * Holds the translation lookup and the text handling around it. A table is filled in two steps,
 * English texts first and local ones after, because a local text is kept only for an id that
 * already exists. A lookup then goes from the English text to its id and from there to the entry.
 * Before a local text containing a percent sign is handed out, both texts are reduced to argument
 * signatures, which must be equal.
 */
#include "driver/filter/page_rules/mui_table.h"

namespace zv::filter {

std::u16string UnescapeMuiValue(std::u16string text) {
  static const struct { char16_t letter, control; } kEscapes[] = {{u'r', u'\r'}, {u'n', u'\n'}, {u't', u'\t'}};
  for (const auto& e : kEscapes) {
    const char16_t pair[] = {u'\\', e.letter, 0};
    // The search resumes at the control character just written; it cannot start another pair, so
    // the loop always advances.
    for (size_t at = text.find(pair); at != std::u16string::npos; at = text.find(pair, at))
      text.replace(at, 2, 1, e.control);
  }
  return text;
}

namespace {

struct Language {
  uint16_t id;
  const char* name;
};

// Searched in this order: the Chinese variants by their full ids, then primary languages (with
// Nynorsk and Brazilian Portuguese before their primary languages' entries).
constexpr Language MuiLanguageList[] = {
    {0x0804, "HANS"}, {0x1004, "HANS"}, {0x0C04, "HANT"}, {0x1404, "HANT"}, {0x0404, "HANT"}, {0x01, "AR"},
    {0x02, "BG"},     {0x03, "CA"},     {0x05, "CS"},     {0x06, "DA"},     {0x07, "DE"},     {0x08, "EL"},
    {0x0A, "ES"},     {0x0B, "FI"},     {0x0C, "FR"},     {0x0D, "HE"},     {0x0E, "HU"},     {0x0F, "IS"},
    {0x10, "IT"},     {0x11, "JA"},     {0x12, "KO"},     {0x13, "NL"},     {0x0814, "NN"},   {0x14, "NO"},
    {0x15, "PL"},     {0x0416, "PTBR"}, {0x16, "PT"},     {0x18, "RO"},     {0x19, "RU"},     {0x1A, "HR"},
    {0x1B, "SK"},     {0x1C, "SQ"},     {0x1D, "SV"},     {0x1E, "TH"},     {0x1F, "TR"},     {0x21, "ID"},
    {0x22, "UK"},     {0x23, "BE"},     {0x24, "SL"},     {0x25, "ET"},     {0x26, "LV"},     {0x27, "LT"},
    {0x29, "FA"},     {0x2A, "VI"},     {0x2B, "HY"},     {0x2C, "AZ"},     {0x2F, "MK"},     {0x36, "AF"},
    {0x37, "KA"},     {0x39, "HI"},     {0x3E, "MS"},     {0x3F, "KK"},     {0x43, "UZ"},     {0x44, "TT"},
    {0x45, "BN"},     {0x47, "GU"},     {0x4E, "MR"},     {0x50, "MN"},     {0x5B, "SI"},     {0x61, "NE"},
    {0x63, "PS"},
};
// Fails the build when an entry is added or lost without this count being changed too.
static_assert(sizeof MuiLanguageList / sizeof MuiLanguageList[0] == 61);

}   // namespace

// Two full passes, so an exact id wins over its primary language wherever the two stand in the
// list. 0x0416 finds PTBR at once, while 0x0816 has no entry and is masked to 0x16, which gives
// PT.
const char* MuiResourceName(uint16_t langId) {
  for (const Language& l : MuiLanguageList)
    if (l.id == langId) return l.name;
  const uint16_t primary = langId & 0x3FF;
  for (const Language& l : MuiLanguageList)
    if (l.id == primary) return l.name;
  return nullptr;
}

// Walks each conversion in printf order: flags, width, precision, length, letter. "%-5.2f %s"
// gives "ds" and "%*d" gives "ii". After a false return, kinds holds just what was read up to that
// point.
bool FormatArguments(const std::u16string& format, std::string* kinds) {
  kinds->clear();
  const size_t n = format.size();
  for (size_t i = 0; i < n; ++i) {
    if (format[i] != u'%') continue;
    if (++i >= n) return false;
    if (format[i] == u'%') continue;
    while (i < n &&
           (format[i] == u'-' || format[i] == u'+' || format[i] == u' ' || format[i] == u'#' || format[i] == u'0'))
      ++i;
    // A star takes its int from the argument list ahead of the value itself, so it must be
    // recorded first. Plain digits take no argument and leave no trace in the signature.
    auto digits_or_star = [&] {
      if (i < n && format[i] == u'*') {
        kinds->push_back('i');
        ++i;
        return;
      }
      while (i < n && format[i] >= u'0' && format[i] <= u'9') ++i;
    };
    digits_or_star();
    if (i < n && format[i] == u'.') {
      ++i;
      digits_or_star();
    }
    int longs = 0;
    bool narrow = false;
    while (i < n && (format[i] == u'l' || format[i] == u'h' || format[i] == u'z' || format[i] == u'I')) {
      if (format[i] == u'l') ++longs;
      if (format[i] == u'h') narrow = true;
      ++i;
    }
    if (i >= n) return false;
    const char16_t c = format[i];
    // Two or more l's count as long long, a single one as long.
    const char width = longs >= 2 ? 'L' : longs == 1 ? 'l' : 0;
    switch (c) {
      case u'd':
      case u'i': kinds->push_back(width ? width : 'i'); break;
      case u'u':
      // Unsigned decimal, hexadecimal and octal share one kind, as they read the same argument; a
      // translation may change between them.
      case u'x':
      case u'X':
      case u'o': kinds->push_back(width == 'L' ? 'M' : width == 'l' ? 'm' : 'u'); break;
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A': kinds->push_back('d'); break;
      case u's':
      case u'S': kinds->push_back('s'); break;
      case u'c':
      case u'C': kinds->push_back('c'); break;
      case u'p': kinds->push_back('p'); break;
      default: return false;
    }
    (void)narrow;   // short arguments are promoted: %hd takes an int as %d does
  }
  return true;
}

// A format that cannot be parsed matches nothing, not even itself. "%s: %d" and "%d: %s" give "sd"
// and "ds" and so differ, since arguments are taken by position.
bool SameConversions(const std::u16string& english, const std::u16string& local) {
  std::string a, b;
  return FormatArguments(english, &a) && FormatArguments(local, &b) && a == b;
}

std::u16string EscapePercent(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    out.push_back(c);
    if (c == u'%') out.push_back(u'%');
  }
  return out;
}

void MuiTable::AddEnglish(const std::u16string& id, const std::u16string& text) {
  // This check keeps both maps in step: an id never gets a second text, so byText_ cannot point to
  // an entry whose English text has changed.
  if (text.empty() || entries_.count(id)) return;
  entries_.emplace(id, MuiEntry{text, {}});
  byText_.emplace(text, id);   // the first id with a text answers for it
}

// A repeated call for the same id replaces the earlier local text.
void MuiTable::SetLocal(const std::u16string& id, const std::u16string& text) {
  auto it = entries_.find(id);
  if (it == entries_.end() || text.empty()) return;
  it->second.local = text;
}

const std::u16string* MuiTable::Local(const std::u16string& english) const {
  auto id = byText_.find(english);
  if (id == byText_.end()) return nullptr;
  // at() finds the id because AddEnglish adds the entry before the reverse link and clear()
  // empties both maps.
  const MuiEntry& e = entries_.at(id->second);
  if (e.local.empty()) return nullptr;
  // Texts with conversions are used as formats: a translation must take the same arguments.
  if (english.find(u'%') != std::u16string::npos || e.local.find(u'%') != std::u16string::npos)
    if (!SameConversions(e.english, e.local)) return nullptr;
  return &e.local;
}

// The pointer leads into the map's own entry: adding other ids leaves it valid, clear() does not.
const std::u16string* MuiTable::English(const std::u16string& id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second.english;
}

void MuiTable::clear() {
  entries_.clear();
  byText_.clear();
}

}   // namespace zv::filter
