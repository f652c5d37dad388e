// The pages' translation table: English texts by id, the local text of the chosen language beside
// each, looked up by the English text. Also the language list that picks a table by LANGID, the value
// escapes of the tables, and the check that keeps a translated format's conversions those of its
// English original.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace zv::filter {

// Replaces the two-character sequences backslash-r, backslash-n and backslash-t by CR, LF and TAB.
std::u16string UnescapeMuiValue(std::u16string text);

// The resource name of the table for a LANGID: first the exact id, then its primary language (the
// low 10 bits). Null when the list has neither (English among them).
const char* MuiResourceName(uint16_t langId);

// The printf conversions of a format, one character each for the kind of argument it takes ('i' int,
// 'u' unsigned, 'l'/'L' long and long long, 'm'/'M' their unsigned forms, 'd' double, 's' string, 'c' char, 'p'
// pointer, 'n' count; '*' widths add an 'i'); "%%" takes none. False when the format ends inside a conversion or uses
// one outside that set.
bool FormatArguments(const std::u16string& format, std::string* kinds);

// A translation may stand as a format only when its conversions take the same arguments in the same
// order as the English one's.
bool SameConversions(const std::u16string& english, const std::u16string& local);

// Doubles each '%', so that a text inserted into a format stays literal.
std::u16string EscapePercent(const std::u16string& text);

class MuiTable {
 public:
  // English mode: a new id with its text (an id already present keeps its first text; an empty value
  // adds nothing).
  void AddEnglish(const std::u16string& id, const std::u16string& text);
  // Local mode: the local text of an id the English table has (others and empty values are ignored).
  void SetLocal(const std::u16string& id, const std::u16string& text);

  // The local text of the entry whose English text is `english`, or null when there is none. A local
  // format whose conversions differ from its English one counts as none.
  const std::u16string* Local(const std::u16string& english) const;
  // The English text of an id, or null.
  const std::u16string* English(const std::u16string& id) const;

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear();

 private:
  struct MuiEntry {
    std::u16string english, local;
  };
  std::map<std::u16string, MuiEntry> entries_;                  // by id, in code-unit order
  std::unordered_map<std::u16string, std::u16string> byText_;   // English text -> id
};

}   // namespace zv::filter
