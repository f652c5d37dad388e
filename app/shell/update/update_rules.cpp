// The update client's rules (see update_rules.h).
#include "app/shell/update/update_rules.h"

#include <cctype>
#include <vector>

namespace zv::update {

namespace {

// Decides from text and bytes alone whether an update is wanted, which setup to take, and whether
// an earlier download record still counts. ChooseUpdate has ReadTags turn the description into a
// flat list of start tags, checks the root, compares versions with VersionOlder and lets children
// picked by VersionMatch replace the whole setup. ReadStoredRecord decodes the registry's strings
// with StoredText and then asks RecordCurrent about the age. Nothing here keeps state between
// calls, and bad input shows in the result: false, an empty optional or kBadDescription.
uint64_t LeadingNumber(const std::string& part) {
  uint64_t n = 0;
  for (char c : part) {
    // Reading stops at the first character that is no digit, so "74b" counts as 74 and "" or "x"
    // as 0.
    if (c < '0' || c > '9') break;
    // Stays at UINT64_MAX instead of wrapping: below the bound n * 10 + 9 still fits, and once n
    // has reached the maximum it no longer passes the test.
    n = n < (UINT64_MAX - 9) / 10 ? n * 10 + static_cast<uint64_t>(c - '0') : UINT64_MAX;
  }
  return n;
}

// Cuts the first part and its dot off the text and returns the part: "3.10" gives "3" and leaves
// "10". The last part leaves the text empty, which is what ends the loop in VersionOlder.
std::string TakePart(std::string* text) {
  const size_t dot = text->find('.');
  std::string part = text->substr(0, dot);
  // The case without a dot is needed because npos + 1 wraps to 0: nothing would be erased and
  // VersionOlder would loop forever on equal parts.
  text->erase(0, dot == std::string::npos ? std::string::npos : dot + 1);
  return part;
}

}   // namespace

bool VersionOlder(const std::string& a, const std::string& b) {
  std::string x = a, y = b;
  while (!x.empty() && !y.empty()) {
    const uint64_t p = LeadingNumber(TakePart(&x)), q = LeadingNumber(TakePart(&y));
    // The first differing number decides, whatever follows: 4.0 is not older than 3.99.99.
    if (p != q) return p < q;
  }
  // At least one side is empty here. "3.7" against "3.7.1" compares "" with "1" and is older; two
  // empty rests are equal and give false.
  return x < y;
}

bool VersionMatch(const std::string& pattern, const std::string& version) {
  size_t p = 0, v = 0, star = std::string::npos, resume = 0;
  while (v < version.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == version[v])) {
      ++p, ++v;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star first stands for an empty run; its place and the version position are kept so
      // that the match can return here.
      star = p++;
      resume = v;
    } else if (star != std::string::npos) {
      // On a mismatch the latest star takes one more character and the rest of the pattern is
      // tried again. For "*.7480" on "3.7.7480" the star grows to "3", where ".7" fits but "4"
      // meets a dot, and then on to "3.7", after which the rest fits.
      p = star + 1;
      v = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The version is used up, so anything left besides stars is unmatched, such as the x of
  // "3.7.7480x".
  return p == pattern.size();
}

bool RecordCurrent(int64_t written, int64_t now) {
  // A record dated ahead of the clock has a negative age, which the second test alone would let
  // through.
  return written <= now && now - written < kRecordLifetimeSeconds;
}

bool SetupNameValid(const std::string& name) {
  // Two dots are refused anywhere in the name, so "a..b.exe" fails as well.
  if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
  // The unsigned cast keeps bytes from 0x80 up from counting as negative, and so as control
  // characters, where char is signed.
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
  return true;
}

std::optional<std::string> BaseAddress(const std::string& url) {
  const size_t slash = url.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return url.substr(0, slash + 1);
}

std::optional<std::array<uint8_t, 16>> Md5FromHex(const std::string& text) {
  // The exact length also keeps text[i] and out[i / 2] within bounds below.
  if (text.size() != 32) return std::nullopt;
  std::array<uint8_t, 16> out{};
  for (size_t i = 0; i < 32; ++i) {
    const char c = text[i];
    int v = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (v < 0) return std::nullopt;
    // The first digit of a pair ends up in the high half: for "EF" the byte is 0x0E, then 0xEF.
    out[i / 2] = static_cast<uint8_t>(out[i / 2] << 4 | v);
  }
  return out;
}

namespace {

// One element of the description: its name, its attributes and the depth it opens at.
struct Tag {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  int depth = 0;
  // The first attribute of that name wins. A missing one gives the same empty string as an empty
  // one, and ChooseUpdate refuses both alike.
  std::string Attribute(const char* key) const {
    for (const auto& [k, v] : attributes)
      if (k == key) return v;
    return {};
  }
};

// Replaces the five named entities in one pass without reading its output again, so "&amp;lt;"
// becomes "&lt;". Other references, numeric ones included, stay as written.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const size_t end = s.find(';', i);
    const std::string entity = end == std::string::npos ? std::string() : s.substr(i + 1, end - i - 1);
    const char* repl = entity == "amp"    ? "&"
                       : entity == "lt"   ? "<"
                       : entity == "gt"   ? ">"
                       : entity == "quot" ? "\""
                       : entity == "apos" ? "'"
                                          : nullptr;
    if (repl == nullptr) {
      out += s[i];
      continue;
    }
    out += repl;
    // Moves to the semicolon, and the loop's own step passes it. end is a real position here,
    // since without a semicolon the entity is empty and has no replacement.
    i = end;
  }
  return out;
}

// The start tags of the document in order with their depth; false when it is not well nested.
bool ReadTags(const std::string& xml, std::vector<Tag>* tags) {
  int depth = 0;
  size_t i = 0;
  bool root_seen = false;
  // Goes from one "<" to the next, so text between the tags is passed over.
  while ((i = xml.find('<', i)) != std::string::npos) {
    // Comments must be tested before the general "<!" case, which would stop at the first ">"
    // inside the comment.
    if (xml.compare(i, 4, "<!--") == 0) {
      const size_t end = xml.find("-->", i + 4);
      if (end == std::string::npos) return false;
      i = end + 3;
      continue;
    }
    if (xml.compare(i, 2, "<?") == 0 || xml.compare(i, 2, "<!") == 0) {
      const size_t end = xml.find('>', i);
      if (end == std::string::npos) return false;
      i = end + 1;
      continue;
    }
    if (xml.compare(i, 2, "</") == 0) {
      const size_t end = xml.find('>', i);
      // An end tag with no element open takes the depth below zero and ends the reading.
      if (end == std::string::npos || --depth < 0) return false;
      i = end + 1;
      continue;
    }
    Tag tag;
    size_t p = i + 1;
    while (p < xml.size() && !std::isspace(static_cast<unsigned char>(xml[p])) && xml[p] != '>' && xml[p] != '/')
      tag.name += xml[p++];
    if (tag.name.empty()) return false;
    bool closed = false;
    for (;;) {
      while (p < xml.size() && std::isspace(static_cast<unsigned char>(xml[p]))) ++p;
      if (p >= xml.size()) return false;
      if (xml[p] == '>') break;
      // The slash is only noted; the loop goes on to find the ">" that ends the tag.
      if (xml[p] == '/') {
        closed = true;
        ++p;
        continue;
      }
      std::string key;
      while (p < xml.size() && xml[p] != '=' && !std::isspace(static_cast<unsigned char>(xml[p])) && xml[p] != '>')
        key += xml[p++];
      while (p < xml.size() && std::isspace(static_cast<unsigned char>(xml[p]))) ++p;
      if (p >= xml.size() || xml[p] != '=') return false;
      ++p;
      while (p < xml.size() && std::isspace(static_cast<unsigned char>(xml[p]))) ++p;
      if (p >= xml.size() || (xml[p] != '"' && xml[p] != '\'')) return false;
      const char quote = xml[p++];
      // The value runs to the same quote that opened it, so it may hold the other quote or a ">"
      // without ending the tag.
      const size_t end = xml.find(quote, p);
      if (end == std::string::npos) return false;
      tag.attributes.emplace_back(key, Unescape(xml.substr(p, end - p)));
      p = end + 1;
    }
    if (depth == 0 && root_seen) return false;   // a second root
    root_seen = true;
    // Stored before the depth is raised, so the root has 0 and its direct children 1; a
    // self-closed tag opens no level.
    tag.depth = depth;
    tags->push_back(std::move(tag));
    if (!closed) ++depth;
    i = p + 1;
  }
  return root_seen && depth == 0;
}

}   // namespace

namespace {

std::optional<std::u16string> StoredText(const StoredValue& value) {
  if ((value.type != 1 && value.type != 2) || value.bytes.size() % 2 != 0 ||
      value.bytes.size() > (kStoredTextUnits - 1) * 2)
    return std::nullopt;
  std::u16string text(value.bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<uint8_t>(value.bytes[2 * i]) |
                                    static_cast<uint8_t>(value.bytes[2 * i + 1]) << 8);
  // An empty value passes as empty text; any other must have a zero as its last unit.
  if (!text.empty() && text.back() != 0) return std::nullopt;
  return text.substr(0, text.find(u'\0'));
}

}   // namespace

std::optional<StoredRecord> ReadStoredRecord(const StoredValue& version, const StoredValue& md5,
                                             const StoredValue& setup, const StoredValue& written, int64_t now) {
  const auto v = StoredText(version), m = StoredText(md5), s = StoredText(setup);
  if (!v || !m || !s || written.type != 4 || written.bytes.size() > 4) return std::nullopt;
  StoredRecord record{*v, *m, *s, 0};
  // Byte i fills bits 8i to 8i + 7, so a single byte 5 gives 5 and absent high bytes count as
  // zero.
  for (size_t i = 0; i < written.bytes.size(); ++i)
    record.written |= static_cast<uint32_t>(static_cast<uint8_t>(written.bytes[i])) << (8 * i);
  if (!RecordCurrent(record.written, now)) return std::nullopt;
  return record;
}

UpdateChoice ChooseUpdate(const std::string& description, const std::string& current_version) {
  UpdateChoice choice;
  std::vector<Tag> tags;
  // The choice starts as kBadDescription, so returning it untouched reports a bad description.
  if (!ReadTags(description, &tags) || tags.empty() || tags[0].name != "version") return choice;
  const Tag& root = tags[0];
  const std::string ver = root.Attribute("ver"), md5 = root.Attribute("md5"), setup = root.Attribute("setup");
  if (ver.empty() || md5.size() != 32 || !SetupNameValid(setup)) return choice;
  // Set before the comparison, so the offered version is also reported when no update is needed.
  choice.new_version = ver;
  if (!VersionOlder(current_version, ver)) {
    choice.kind = UpdateChoice::kNeedNot;
    return choice;
  }
  choice.kind = UpdateChoice::kDownload;
  choice.setup = setup;
  choice.md5 = md5;
  // The whole setup is already in place as the fallback. There is no break: a later matching child
  // overwrites an earlier one.
  for (size_t i = 1; i < tags.size(); ++i) {
    const Tag& child = tags[i];
    if (child.depth != 1) continue;
    const std::string pattern = child.Attribute("ver"), child_md5 = child.Attribute("md5"),
                      child_setup = child.Attribute("setup");
    // Patterns are tried against the running version, not the offered one. A child with a bad
    // digest length or setup name is passed over without spoiling the description.
    if (pattern.empty() || !VersionMatch(pattern, current_version) || child_md5.size() != 32 ||
        !SetupNameValid(child_setup))
      continue;
    choice.setup = child_setup;
    choice.md5 = child_md5;
    choice.incremental = true;
  }
  return choice;
}

}   // namespace zv::update
