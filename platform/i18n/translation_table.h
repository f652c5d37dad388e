// A language table of the translation library: UTF-8 text, one entry a line.
//
//   # a comment
//   @language <code> <display name> | <second name>
//   key=text            (escapes: \n new line, \t tab, \\ backslash)
//
// Keys: "ids_..." strings, "IDD_X" a dialog caption and "IDD_X.<control id>" its controls,
// "menu.<command id>" a menu item and "menu.<English text>" a pop-up.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

struct TranslationTable {
  std::string code;            // "en", "de", ...
  std::u16string name;         // display name
  std::u16string second_name;  // name in English
  std::unordered_map<std::string, std::u16string> texts;

  // The text of a key, or null when the table has no entry for it.
  const std::u16string* Find(std::string_view key) const;
};

// Parses a table. Lines that are not entries are ignored; bytes that are not UTF-8 become U+FFFD.
// False when the text has no "@language" line.
bool ParseTranslationTable(std::string_view utf8, TranslationTable* table);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
