// The shipped English table: well-formed lines, unique keys sorted within their groups, and the
// printf conversions of the texts that callers use as formats.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/i18n/translation_table.h"

namespace {

// A file that cannot be opened reads as an empty string. Binary mode hands the bytes over as they
// stand, line ends included.
std::string ReadTable(const char* name) {
  std::ifstream in(std::string(ZV_I18N_TABLE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The conversions of a printf format, one letter each: 'd' for the integer ones, 'f' for the
// floating-point ones, 's' for strings; "%%" is no conversion. '?' marks anything else.
std::string Conversions(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%') continue;
    // The increment steps past the '%' in both cases. For "%%" the loop's own ++i then passes the
    // second sign, so "%%d" yields nothing.
    if (++i < text.size() && text[i] == u'%') continue;
    // Flags, width, precision and length modifiers are skipped in whatever order they come, so
    // "%-5.2f" and "%f" give the same letter.
    while (i < text.size() &&
           std::u16string_view(u"-+ #0123456789.*hlLqjzt").find(text[i]) != std::u16string_view::npos)
      ++i;
    // The text ended inside a conversion, as in "100%"; the letters collected so far stay in front
    // of the mark.
    if (i == text.size()) return out + '?';
    switch (text[i]) {
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      // A character passes through variable arguments as an int, so it counts with the integers.
      case u'c': out += 'd'; break;
      case u'f':
      case u'g':
      case u'e':
      case u'G':
      case u'E': out += 'f'; break;
      case u's':
      case u'S': out += 's'; break;
      default: out += '?'; break;
    }
  }
  return out;
}

// Reads and parses the table once for the whole suite; the tests share it through static members
// and must leave it unchanged. The parse result is stored instead of asserted here, so each test
// has to begin with ASSERT_TRUE(parsed_) before it looks anything up.
class EnglishTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    text_ = new std::string(ReadTable("en.lng"));
    table_ = new TranslationTable;
    parsed_ = ParseTranslationTable(*text_, table_);
  }
  static void TearDownTestSuite() {
    delete table_;
    delete text_;
  }
  static std::string* text_;
  static TranslationTable* table_;
  static bool parsed_;
};

std::string* EnglishTable::text_ = nullptr;
TranslationTable* EnglishTable::table_ = nullptr;
bool EnglishTable::parsed_ = false;

// Walks the raw text line by line and looks each key up in the parsed table, so the file's layout
// and the parser's result are checked against each other.
TEST_F(EnglishTable, EveryLineIsAnEntryWithAUniqueKeySortedInItsGroup) {
  ASSERT_TRUE(parsed_);
  EXPECT_EQ(table_->code, "en");
  std::set<std::string> keys;
  std::string previous;
  size_t entries = 0;
  std::istringstream lines(*text_);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    // A blank line does not end a group: the keys on both sides of it must still be in order.
    if (line.empty()) continue;
    if (line[0] == '#') {
      previous.clear();   // a comment line starts a new group
      continue;
    }
    if (line.rfind("@language ", 0) == 0) continue;
    // The first '=' splits the line, so a text may itself contain that sign.
    const size_t eq = line.find('=');
    ASSERT_NE(eq, std::string::npos) << "line " << number << ": " << line;
    const std::string key = line.substr(0, eq);
    ASSERT_FALSE(key.empty()) << "line " << number;
    EXPECT_EQ(key.find_first_of(" \t"), std::string::npos) << "line " << number << ": " << key;
    EXPECT_TRUE(keys.insert(key).second) << "line " << number << " repeats " << key;
    // The comparison goes byte by byte: digits and capitals sort before '_', and '_' before small
    // letters. After a comment line `previous` is empty, which is less than the non-empty key, so
    // a group may begin with whatever key it likes.
    EXPECT_LT(previous, key) << "line " << number << ": " << key << " is out of order";
    previous = key;
    ++entries;
    const auto* value = table_->Find(key);
    ASSERT_NE(value, nullptr) << key;
    EXPECT_FALSE(value->empty()) << key;
    EXPECT_EQ(value->find(u'\xfffd'), std::u16string::npos) << key << " is not valid UTF-8";
    EXPECT_EQ(value->find(u'\\'), std::u16string::npos) << key << " has an unknown escape";
  }
  // Each counted line was found in the table, so with unique keys equal numbers mean that the
  // table holds no entry from elsewhere.
  EXPECT_EQ(table_->texts.size(), entries);
}

// Compares kinds and order, not widths: "ddddf" demands four integers and then a floating-point
// value, since a printf call reads its arguments by position. When a caller's arguments change,
// its row here has to change with them.
TEST_F(EnglishTable, FormatTextsCarryTheConversionsTheirCallersPass) {
  ASSERT_TRUE(parsed_);
  const struct {
    const char* key;
    const char* conversions;
  } cases[] = {
      // Messages filled with paths, names and numbers.
      {"ids_zoltview_filenofound", "s"},
      {"ids_resetlayout", "s"},
      {"ids_zoltview_lang_nextstart", "s"},
      {"ids_zoltview_savedlg_replace", "s"},
      {"ids_zoltview_savefilefail1", "ss"},
      {"ids_zoltview_savefilefail2", "s"},
      {"ids_zoltview_videoname", "s"},
      {"ids_zoltview_videofile_format", "s"},
      {"ids_zoltview_videofile_startfail", "s"},
      {"ids_zoltview_imagesizenotsame", "s"},
      {"ids_zoltview_watermarkdlg_openfilefail", "s"},
      {"ids_zoltview_browse_shutcut", "s"},
      {"ids_zoltview_calibratedlg_magnificationexists", "s"},
      {"ids_zoltview_misc_lang", "s"},
      {"ids_zoltview_about_about", "s"},
      {"ids_zoltview_about_built", "ss"},
      {"ids_zoltview_about_version", "ss"},
      {"ids_zoltview_camerapane_timeinoutofrange", "ss"},
      {"ids_zoltview_video_framerate", "ss"},
      {"ids_zoltview_video_calibratemax1", "dddd"},
      {"ids_zoltview_video_zoomint", "d"},
      {"ids_zoltview_video_zoomfloat", "f"},
      {"ids_zoltview_video_auto1", "d"},
      {"ids_zoltview_video_auto2", "dd"},
      {"ids_zoltview_video_marker", "ddddf"},
      {"ids_zoltview_selection", "dddd"},
      {"ids_zoltview_size", "dd"},
      {"ids_zoltview_zoom", "d"},
      {"ids_zoltview_bpp", "d"},
      {"ids_zoltview_resolution_unit", "s"},
      {"ids_browse_imageinfo", "ddd"},
      {"ids_page_desc", "ddd"},
      {"ids_bits", "d"},
      {"ids_int_minmax", "dd"},
      {"ids_tecoutofrange", "ff"},
      {"ids_maxedf", "d"},
      {"ids_extra_rgb", "ddd"},
      {"ids_layerdll_pointname", "d"},
      {"ids_layerdll_uintanglename", "s"},
      // Undo step names.
      {"ids_pddll_imagescale", "dd"},
      {"ids_pddll_rotatecw", "f"},
      {"ids_pddll_rotateccw", "f"},
      {"ids_pddll_range", "dd"},
      {"ids_pddll_binary", "d"},
      {"ids_pddll_colorquantize", "d"},
      {"ids_pddll_filtercolor", "s"},
      {"ids_pddll_gammaadj", "f"},
      // Texts that are themselves arguments of formats or time formats: no conversion at all.
      {"ids_zoltview_camerapane_range", ""},
      {"ids_zoltview_prndlg_header", ""},
      {"ids_zoltview_prndlg_footer", ""},
      {"ids_mul", ""},
      {"ids_timeleft", ""},
      {"ids_ucelsius", ""},
      {"ids_ufahrenheit", ""},
      {"ids_vidlink_internal_frame", ""},
      {"ids_zoltview_calibratedlg_pixels", ""},
  };
  for (const auto& c : cases) {
    const auto* text = table_->Find(c.key);
    ASSERT_NE(text, nullptr) << c.key;
    EXPECT_EQ(Conversions(*text), c.conversions) << c.key;
  }
}

// Every text key the program's sources name ("ids_..." in quotes) is in the English table, so no
// message shows a raw key. A key literal followed by '+' is the start of keys built at run time
// ("ids_angle_sym" + number): at least one key of the table must begin with it.
TEST_F(EnglishTable, EveryKeyTheSourcesAskForIsInTheTable) {
  ASSERT_TRUE(parsed_);
  namespace fs = std::filesystem;
  // Group 1 is the key. Group 2 matches when a '+' follows, also after one closing parenthesis, as
  // in `std::string("ids_angle_sym") + n`.
  const std::regex literal("\"(ids_[A-Za-z0-9_]+)\"(\\s*\\)?\\s*\\+)?");
  // emplace keeps the first place for a key, so a missing key is reported once however often the
  // sources name it.
  std::map<std::string, std::string> missing;   // key -> first place asking for it
  size_t asked = 0;
  for (const char* top : {"app", "platform", "driver"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(ZV_SOURCE_DIR) / top)) {
      if (!entry.is_regular_file()) continue;
      const std::string path = entry.path().generic_string();
      if (path.find("/tests/") != std::string::npos) continue;   // tests use tables of their own
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h" && ext != ".inc" && ext != ".rc" && ext != ".rci") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      const std::string source = text.str();
      for (std::sregex_iterator m(source.begin(), source.end(), literal), end; m != end; ++m) {
        ++asked;
        const std::string key = (*m)[1].str();
        bool found = table_->Find(key) != nullptr;
        // The prefix search is a second chance for keys followed by '+'; other literals need an
        // exact entry.
        if (!found && (*m)[2].matched) {
          for (const auto& known : table_->texts) found = found || known.first.rfind(key, 0) == 0;
        }
        // Cuts the source folder and one slash off the path, which relies on ZV_SOURCE_DIR having
        // no slash at its end.
        if (!found) missing.emplace(key, path.substr(std::string(ZV_SOURCE_DIR).size() + 1));
      }
    }
  }
  // Without a lower bound the test would pass when the expression matched nothing, because
  // `missing` would then be empty too.
  EXPECT_GT(asked, 500u);
  for (const auto& [key, where] : missing) ADD_FAILURE() << key << " (asked for in " << where << ") is missing";
}

TEST(Conversions, CountsOnlyRealConversions) {
  EXPECT_EQ(Conversions(u"%d%% of %s"), "ds");
  EXPECT_EQ(Conversions(u"%-5.2f and %02hu:%lu"), "fdd");
  EXPECT_EQ(Conversions(u"100%"), "?");
  EXPECT_EQ(Conversions(u"none"), "");
}

}   // namespace
