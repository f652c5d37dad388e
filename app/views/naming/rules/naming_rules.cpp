/*
 * Builds and checks the file names of captures and recordings without touching a window or the
 * disk; settings and file existence come in through the caller's reader and callback. For a
 * recording, the settings are read first, NextRecordBase proposes a name without folder or
 * extension, and FreeRecordPath checks that name, possibly edited since, and finds an untaken path
 * for it. The other functions serve the naming dialogs: the sample, the type list with its
 * selection, and the parsing of number fields.
 */
#include "app/views/naming/rules/naming_rules.h"

#include <algorithm>
#include <cstdio>

#include "app/common/settings/app_settings.h"

namespace zv::naming {
namespace {

// The cast to unsigned char keeps bytes above 0x7F from being sign-extended into 0xFFxx
// characters.
std::u16string Widen(const char* text) {
  std::u16string out;
  for (; *text != 0; ++text) out.push_back(static_cast<unsigned char>(*text));
  return out;
}

std::u16string Decimal(unsigned long long n) {
  return Widen(std::to_string(n).c_str());
}

char16_t Lower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool SameNoCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Indexed by format 0 to 3. For 5 March 2024, 14:07:09, the first gives 240305140709 and the last
// 2024-03-05-14-07-09.
constexpr const char* kPatterns[] = {"%y%m%d%H%M%S", "%Y%m%d%H%M%S", "%y-%m-%d-%H-%M-%S", "%Y-%m-%d-%H-%M-%S"};

std::u16string Join(const std::u16string& folder, const std::u16string& name) {
  std::u16string dir = folder;
  if (!dir.empty() && dir.back() == u'\\') dir.pop_back();
  return dir + u'\\' + name;
}

}   // namespace

// An empty result means no name could be made, and callers test for it. Formats above 3 use the
// number, padded to at least four digits: 7 gives 0007, 12345 stays whole.
std::u16string Stamp(int format_index, const std::tm& local_time, unsigned number) {
  if (format_index < 0) return {};
  if (format_index > 3) {
    char text[16];
    std::snprintf(text, sizeof text, "%04u", number);
    return Widen(text);
  }
  char text[260] = {};
  if (std::strftime(text, sizeof text, kPatterns[format_index], &local_time) == 0) return {};
  return Widen(text);
}

std::u16string Trim(const std::u16string& text) {
  size_t a = 0, b = text.size();
  while (a < b && IsBlank(text[a])) ++a;
  while (b > a && IsBlank(text[b - 1])) --b;
  return text.substr(a, b - a);
}

// The order of the tests decides which message the user sees: "..." is reported as dots, not as a
// trailing dot. allow_empty admits just a truly empty part; one made of blanks is still refused.
NameFault CheckNamePart(const std::u16string& part, bool allow_empty) {
  if (part.empty()) return allow_empty ? NameFault::kNone : NameFault::kEmpty;
  if (Trim(part).empty()) return NameFault::kEmpty;
  for (char16_t c : part)
    if (c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
        c == u'>' || c == u'|')
      return NameFault::kBadCharacter;
  if (part.find_first_not_of(u'.') == std::u16string::npos) return NameFault::kDots;
  if (part.back() == u'.' || part.back() == u' ') return NameFault::kTrailing;
  // A device name stays a device with any extension ("CON.txt") and trailing blanks before it.
  std::u16string stem = part.substr(0, part.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.pop_back();
  static const char16_t* const kDevices[] = {u"CON", u"PRN", u"AUX", u"NUL"};
  for (const char16_t* d : kDevices)
    if (SameNoCase(stem, d)) return NameFault::kReserved;
  // COM1 to COM9 and LPT1 to LPT9 are refused, while COM0 and COM10 pass.
  if (stem.size() == 4 && (SameNoCase(stem.substr(0, 3), u"COM") || SameNoCase(stem.substr(0, 3), u"LPT")) &&
      stem[3] >= u'1' && stem[3] <= u'9')
    return NameFault::kReserved;
  return NameFault::kNone;
}

const char16_t* NameFaultText(NameFault fault) {
  switch (fault) {
    case NameFault::kNone: return u"";
    case NameFault::kEmpty: return u"The name is empty.";
    case NameFault::kBadCharacter: return u"A file name cannot contain any of the characters \\ / : * ? \" < > | .";
    case NameFault::kDots: return u"A file name cannot be \".\" or \"..\".";
    case NameFault::kReserved: return u"The name is reserved for a device of the system.";
    case NameFault::kTrailing: return u"A file name cannot end with a dot or a blank.";
  }
  return u"";
}

int ClampLimit(int stored, int high) {
  return std::clamp(stored, 1, high);
}

RecordSettings ReadRecordSettings(const ProfileReader& p) {
  RecordSettings s;
  s.folder = Trim(p.GetString("Record", "Path", u""));
  s.title = Trim(p.GetString("Record", "Title", u""));
  // An out-of-range format moves to the nearest end: -1 becomes 0, a time stamp, and 9 becomes 4,
  // the counter.
  s.format = std::clamp(p.GetInt("Record", "Format", 4), 0, 4);
  s.avi = std::clamp(p.GetInt("Record", "Ext", 0), 0, 1) == 1;
  s.show_rename = p.GetInt("Record", "ShowRenameDlg", 0) != 0;
  s.limit_time = p.GetInt("Record", "bLimitTime", 0) != 0;
  s.time_limit = ClampLimit(p.GetInt("Record", "LimitTime", 60), 36000);
  s.limit_frames = p.GetInt("Record", "bLimitFrame", 0) != 0;
  s.frame_limit = ClampLimit(p.GetInt("Record", "LimitFrame", 1000), 1000000);
  return s;
}

std::u16string NextRecordBase(const std::u16string& folder, const RecordSettings& s, const std::tm& now,
                              RecordCounter& counter, const ExistsFn& exists) {
  const std::u16string ext = s.avi ? u".avi" : u".ser";
  const std::u16string lead = s.title.empty() ? std::u16string() : s.title + u'-';
  // Time-stamped names are not tested for existence here; FreeRecordPath adds a suffix if one is
  // taken.
  if (s.format <= 3) {
    const std::u16string stamp = Stamp(s.format, now, 0);
    if (stamp.empty()) return {};
    return lead + stamp;
  }
  // The counter runs on past every taken name; a path too long stays too long as the number grows.
  for (;;) {
    // The counter is raised before use, so it holds the last number tried and the caller's next
    // call continues after it. From 7, the first try is 0008, then 0009 if that exists.
    ++counter.value;
    const std::u16string base = lead + Stamp(kCounterFormat, now, counter.value);
    const std::u16string path = Join(folder, base + ext);
    if (path.size() > kMaxPathChars) return {};
    if (!exists(path)) return base;
    // Stopping at the largest value prevents a wrap to 0 and an endless search.
    if (counter.value == 0xFFFFFFFFu) return {};
  }
}

NameResult FreeRecordPath(const std::u16string& folder, const std::u16string& base, bool avi, const ExistsFn& exists) {
  NameResult r;
  const NameFault fault = CheckNamePart(base, false);
  if (fault != NameFault::kNone) {
    r.error = NameFaultText(fault);
    return r;
  }
  const std::u16string ext = avi ? u".avi" : u".ser";
  std::u16string path = Join(folder, base + ext);
  // Tries "a.ser", then "a(1).ser", "a(2).ser" and so on. The length is tested before each
  // existence check, so a growing suffix that passes the limit ends the loop with the error below.
  for (unsigned n = 1; path.size() <= kMaxPathChars; ++n) {
    if (!exists(path)) {
      r.path = path;
      return r;
    }
    path = Join(folder, base + u'(' + Decimal(n) + u')' + ext);
    if (n == 0xFFFFFFFFu) break;
  }
  r.error = u"The folder and the file name together are longer than 259 characters.";
  return r;
}

std::u16string SampleName(const std::u16string& prefix, int format_index, const std::u16string& ext,
                          const std::tm& now) {
  // The sample uses the fixed number 1, so showing it does not advance the recording counter:
  // prefix "cell" with type jpg shows cell-0001.jpg.
  const std::u16string stamp = Stamp(format_index, now, 1);
  if (stamp.empty()) return {};
  return (prefix.empty() ? stamp : prefix + u'-' + stamp) + u'.' + ext;
}

std::vector<std::u16string> SaveFormatList(const std::vector<CodecFormat>& formats, bool astronomy) {
  std::vector<std::u16string> out;
  for (const CodecFormat& f : formats)
    if (f.caps28 >= 0x80 && (f.caps32 & 0x10) != 0 && !f.extension.empty()) out.push_back(f.extension);
  if (astronomy) out.push_back(u"fit");
  return out;
}

// A raw capture has a single type, so SelectType lands on it whatever extension was remembered.
std::vector<std::u16string> NamingTypeList(const std::vector<CodecFormat>& formats, bool astronomy, bool raw) {
  if (raw) return {astronomy ? u"fit" : u"dng"};
  return SaveFormatList(formats, astronomy);
}

// Gives a list index: an unknown extension falls back to the first type, and -1 is left for an
// empty list.
int SelectType(const std::vector<std::u16string>& types, const std::u16string& ext) {
  if (types.empty()) return -1;
  for (size_t i = 0; i < types.size(); ++i)
    if (SameNoCase(types[i], ext)) return static_cast<int>(i);
  return 0;
}

// Returns -1 for text that is not a plain number and -2 for one out of range; digits alone cannot
// yield a negative value, so neither is ambiguous. For 1 to 3600, "+5" gives -1 and "3601" gives
// -2. The limit of 12 characters, leading zeros included, keeps the sum far from overflow.
long long ParseBoundedUnsigned(const std::u16string& text, long long low, long long high) {
  const std::u16string t = Trim(text);
  if (t.empty() || t.size() > 12) return -1;
  long long v = 0;
  for (char16_t c : t) {
    if (c < u'0' || c > u'9') return -1;
    v = v * 10 + (c - u'0');
  }
  return v < low || v > high ? -2 : v;
}

}   // namespace zv::naming
