// Any bytes as a language table of the translation library: parsing never fails on them, every entry
// is found by its key, and the UTF-8 conversions agree with each other.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/i18n/translation_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TranslationTable table;
  ParseTranslationTable(text, &table);
  for (const auto& [key, value] : table.texts) {
    if (table.Find(key) != &value) __builtin_trap();
  }
  // Broken bytes become U+FFFD once; after that the text goes back and forth unchanged.
  const std::u16string once = Utf8ToUtf16(text);
  const std::string back = Utf16ToUtf8(once);
  if (Utf8ToUtf16(back) != once) __builtin_trap();
  return 0;
}
