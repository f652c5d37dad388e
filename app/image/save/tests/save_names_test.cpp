/*
 * Fixes the rules that tie file names to the type list of a save dialog, and those for names that
 * are typed or split. The list is cut into upper-case patterns, a pattern is chosen from a name or
 * extension, and a chosen pattern in turn rewrites the name's extension. All of it works on
 * strings, so neither a dialog nor a file is needed.
 */
#include "app/image/save/save_names.h"

#include <gtest/gtest.h>

namespace {

// "JPEG (*.jpg;*.jpeg)", "TFT", "BMP", "All files": as the save dialog gets them.
const char16_t kFilters[] = u"JPEG files\0*.jpg;*.jpeg\0TFT files\0*.tft\0Bitmaps\0*.bmp\0All files\0*.*\0";
// sizeof counts the zeros inside the literal and the implicit one at its end, which forms the
// empty string that closes the list.
constexpr size_t kFiltersLength = sizeof kFilters / sizeof kFilters[0];

TEST(SaveNames, FilterPatternsAreTheUpperCasePatternParts) {
  const auto patterns = savenames::filter_patterns(kFilters, kFiltersLength, 4);
  ASSERT_EQ(patterns.size(), 4u);
  EXPECT_EQ(patterns[0], u"*.JPG;*.JPEG");
  EXPECT_EQ(patterns[3], u"*.*");
  EXPECT_EQ(savenames::filter_patterns(kFilters, kFiltersLength, 2).size(), 2u);
  // A count beyond the list stops at its empty end.
  EXPECT_EQ(savenames::filter_patterns(kFilters, kFiltersLength, 9).size(), 4u);
}

TEST(SaveNames, InitialFilterFromTheNameOrTheExtension) {
  const auto patterns = savenames::filter_patterns(kFilters, kFiltersLength, 4);
  // Indexes count from 1. The name's own extension wins over the given one ("x.bmp" with "tft"
  // gives 3), and the given one wins over the last used. A name without an extension does not fall
  // back on them: "noext" with "bmp" gives 1.
  const struct {
    const char16_t* name;
    const char16_t* given;
    const char16_t* last;
    int index;
  } cases[] =
      {
          {u"photo.JPG", u"", u"", 1}, {u"  scan.tft ", u"", u"", 2}, {u"a.jpeg", u"", u"", 1},
          {u"x.bmp", u"tft", u"", 3},  {u"noext", u"bmp", u"", 1},    {u".bmp", u"", u"", 1},
          {u"", u"", u"", 1},          {u"", u"tft", u"bmp", 2},      {u"", u"", u"bmp", 3},
          {u"", u".TFT", u"", 2},      {u"x.png", u"", u"", 1},   // "*.*" is compared as text: it matches no extension
      };
  for (const auto& c : cases)
    EXPECT_EQ(savenames::initial_filter_index(c.name, c.given, c.last, patterns), c.index) << (const void*)c.name;
}

TEST(SaveNames, TypeChangeRewritesTheExtension) {
  EXPECT_EQ(savenames::name_for_type(u"0001.jpg", u"*.TFT"), u"0001.tft");
  EXPECT_EQ(savenames::name_for_type(u"0001", u"*.JPG;*.JPEG"), u"0001.jpg");
  // Any extension of the pattern is kept, so "jpeg" does not become "jpg"; otherwise the first one
  // is put in, in lower case.
  EXPECT_EQ(savenames::name_for_type(u"a.b.jpeg", u"*.JPG;*.JPEG"), u"a.b.jpeg");
  EXPECT_EQ(savenames::name_for_type(u"a.b.png", u"*.BMP"), u"a.b.bmp");
  // "*.*" names no extension to write, so the name stays as it is.
  EXPECT_EQ(savenames::name_for_type(u"scan.tft", u"*.*"), u"scan.tft");
  EXPECT_EQ(savenames::name_for_type(u"", u"*.BMP"), u"");
  EXPECT_EQ(savenames::first_extension(u"*.JPG;*.JPEG"), u"JPG");
  EXPECT_EQ(savenames::first_extension(u"README"), u"");
  EXPECT_TRUE(savenames::matches_filter_pattern(u"jpeg", u"*.JPG;*.JPEG"));
  EXPECT_FALSE(savenames::matches_filter_pattern(u"", u"*.JPG"));
  EXPECT_TRUE(savenames::matches_filter_pattern(u"anything", u""));
}

TEST(SaveNames, RenameNamesAreTrimmedAndChecked) {
  EXPECT_EQ(savenames::trim(u"  0001  "), u"0001");
  EXPECT_EQ(savenames::trim(u" \t\u3000 "), u"");
  // Device names are refused in either case and with an extension, even with a blank before the
  // dot as in "aux .tft". Only the exact names count, so "CONSOLE" and "COM0" pass.
  const struct {
    const char16_t* name;
    bool ok;
  } cases[] = {
      {u"0001", true},    {u"  sample 3 ", true}, {u"a.b", true},    {u"..x", true},       {u"   ", false},
      {u"a\\b", false},   {u"a/b", false},        {u"c:x", false},   {u"..", false},       {u"x?", false},
      {u"CON", false},    {u"nul.txt", false},    {u"Com1", false},  {u"lpt9.jpg", false}, {u"COM0", true},
      {u"CONSOLE", true}, {u"aux .tft", false},   {u"%n%n%s", true},
  };
  for (const auto& c : cases) EXPECT_EQ(savenames::is_acceptable_file_name(c.name), c.ok) << (const void*)c.name;
}

TEST(SaveNames, QuickSaveSplitKeepsTheExtensionApart) {
  std::u16string name, ext;
  savenames::split_file_name(u"C:\\pics\\0001.tft", &name, &ext);
  EXPECT_EQ(name, u"0001");
  EXPECT_EQ(ext, u".tft");
  // The dot in the folder's name does not start an extension, and ext, still ".tft" from the call
  // above, must be emptied.
  savenames::split_file_name(u"C:\\pics.d\\README", &name, &ext);
  EXPECT_EQ(name, u"README");
  EXPECT_EQ(ext, u"");
}

}   // namespace
