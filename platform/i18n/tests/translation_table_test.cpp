/*
 * Feeds the table parser and the UTF-8 and UTF-16 conversions short literals, with malformed lines
 * and bytes among them, and compares the results.
 */
#include "platform/i18n/translation_table.h"

#include <gtest/gtest.h>

namespace {

TEST(TranslationTable, ParsesHeaderEntriesAndEscapes) {
  TranslationTable t;
  ASSERT_TRUE(ParseTranslationTable("\xef\xbb\xbf# comment\r\n@language de Deutsch | German\n"
                                    "ids_a = Datei \"%s\" fehlt.\\nNochmal?\r\n"
                                    "ids_empty=\n"
                                    "IDD_X.1001=Gr\xc3\xb6\xc3\x9f" "e\n"
                                    "not an entry\n=no key\n",
                                    &t));
  EXPECT_EQ(t.code, "de");
  EXPECT_EQ(t.name, u"Deutsch");
  EXPECT_EQ(t.second_name, u"German");
  ASSERT_NE(t.Find("ids_a"), nullptr);
  EXPECT_EQ(*t.Find("ids_a"), u"Datei \"%s\" fehlt.\nNochmal?");
  ASSERT_NE(t.Find("ids_empty"), nullptr);
  EXPECT_TRUE(t.Find("ids_empty")->empty());
  EXPECT_EQ(*t.Find("IDD_X.1001"), u"Gr\u00f6\u00dfe");
  EXPECT_EQ(t.Find("ids_missing"), nullptr);
  // The line without '=' and the one with nothing before it add no entry, while the empty text
  // counts.
  EXPECT_EQ(t.texts.size(), 3u);
}

TEST(TranslationTable, RefusesTextWithoutLanguageLine) {
  TranslationTable t;
  EXPECT_FALSE(ParseTranslationTable("ids_a=b\n", &t));
}

TEST(Utf8, RoundTripsAndReplacesBrokenBytes) {
  const std::u16string text = u"a\u00e9\u4e2d\U0001F600";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  // 0xff starts no sequence and the final 0xc3 lacks its second byte, so each becomes one U+FFFD
  // and the 'b' between them survives.
  EXPECT_EQ(Utf8ToUtf16("a\xff" "b\xc3"), u"a\ufffdb\ufffd");
  EXPECT_EQ(Utf8ToUtf16("\xed\xa0\x80"), u"\ufffd\ufffd\ufffd");   // an encoded surrogate is not text
}

}   // namespace
