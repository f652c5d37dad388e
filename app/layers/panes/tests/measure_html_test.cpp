// The HTML page of the measurement table: its rows and layer cells, an empty layer, escaped names,
// whole numbers, hidden columns, the footer, and a page whose tags are balanced as a parser reads them.
#include "app/layers/panes/measure_html.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "platform/i18n/translation_table.h"

namespace zv::layers {
namespace {

// The search restarts one character past each hit, so overlapping matches count as well. The text
// must match in full: counting <th> passes over a cell written <th rowspan=3>.
int Count(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// Reads the page as a parser does: every tag is well formed, no text holds a raw '<' or '>' or '"',
// every table row closes before the next opens, and the layer cells span exactly the rows below them.
void ExpectWellFormed(const std::string& page) {
  // Only tr is ever pushed, so this stack tells whether a row is open; other elements are not
  // tracked here.
  std::vector<std::string> open;
  // How many further rows the latest layer cell still has to cover.
  int rows_left = 0;
  for (size_t i = 0; i < page.size();) {
    if (page[i] == '>' || page[i] == '"') {
      ADD_FAILURE() << "raw " << page[i] << " in text at " << i;
      return;
    }
    if (page[i] != '<') {
      ++i;
      continue;
    }
    size_t end = page.find('>', i);
    // An ASSERT in a helper returns from the helper alone; the calling test is marked failed but
    // goes on.
    ASSERT_NE(end, std::string::npos);
    std::string tag = page.substr(i + 1, end - i - 1);
    // A second '<' before the '>' means the earlier tag was never closed.
    ASSERT_EQ(tag.find('<'), std::string::npos) << tag;
    std::string name = tag.substr(0, tag.find_first_of(" \t"));
    if (name == "tr") {
      ASSERT_TRUE(open.empty() || open.back() != "tr") << "row opened inside a row at " << i;
      open.push_back("tr");
      // A row opening uses up one covered row. The guard keeps the count at 0 for rows that no
      // layer cell spans, such as the title row.
      if (rows_left > 0) --rows_left;
    } else if (name == "/tr") {
      ASSERT_FALSE(open.empty());
      ASSERT_EQ(open.back(), "tr");
      open.pop_back();
    } else if (name == "th" && tag.find("rowspan=") != std::string::npos) {
      // The number is read straight after the equals sign, so the page has to write rowspan
      // without quotes; a value replaced by v would make stoi throw.
      int span = std::stoi(tag.substr(tag.find("rowspan=") + 8));
      ASSERT_GE(span, 1);
      ASSERT_EQ(rows_left, 0) << "a layer cell spans rows of the next layer";
      // The cell's own row is already open, so it is not counted again. With rowspan=3 this is 2,
      // the next two rows bring it to 0, and the layer cell after them finds the 0 it needs.
      rows_left = span - 1;
    }
    i = end + 1;
    // attribute values in quotes are not text
  }
  EXPECT_TRUE(open.empty());
  EXPECT_EQ(rows_left, 0);
}

class MeasureHtmlTest : public ::testing::Test {
 protected:
  // The fixture's layer set is constructed before this runs, so the state is reset under an
  // existing set and the image rectangle is given last.
  void SetUp() override {
    ResetLayerState();
    LayerState().services.translate = [](const char* key) -> std::u16string {
      std::string k = key;
      // Every other text is its own key. The footer format alone needs a real %s, because the
      // footer tests look for the unit name put in its place.
      if (k == "ids_layerdll_uintanglename") return u"Units: %s; ";
      return Ascii(k);
    };
    LookUpLayerTexts(LayerState());
    BuildSystemUnits(nullptr, 0);
    set.SetImageRect({0, 0, 1000, 1000});
  }
  // The layer state outlives the test, so the callback is taken out before the next test starts.
  void TearDown() override { LayerState().services.translate = nullptr; }
  // The text between quote marks of attribute values would trip the checker: each quoted value
  // inside a tag becomes "v" first.
  static std::string WithoutAttributeValues(const std::string& page) {
    std::string out;
    bool in_tag = false;
    for (size_t i = 0; i < page.size(); ++i) {
      const char c = page[i];
      // A quote outside a tag is copied unchanged, so the checker still reports it.
      if (in_tag && c == '"') {
        // The search also stops at an angle bracket. In <a b="x>y"> it meets the '>' first, the
        // quote is kept, and the checker then fails on the second quote, which now lies in text. A
        // proper <tr align="center"> becomes <tr align=v>.
        const size_t end = page.find_first_of("\"<>", i + 1);
        if (end != std::string::npos && page[end] == '"') {
          out += 'v';
          // The loop's own increment then steps past the closing quote.
          i = end;
          continue;
        }
      }
      if (c == '<') in_tag = true;
      if (c == '>') in_tag = false;
      out += c;
    }
    return out;
  }
  CLayerSet set{LayerState()};
};

TEST_F(MeasureHtmlTest, OneLayerOfThreeShapesSpansThreeRows) {
  CLayer* l = set.AddLayer(u"first");
  // The layer keeps its shapes in smart pointers, so a shape handed over here is not deleted by
  // the test.
  l->AddShape(new Rect(LayerState(), kSubLine, {0, 0, 100, 0}));
  l->AddShape(new Point(LayerState(), Pt{5, 5}));
  l->AddShape(new Rect(LayerState(), kSubRect, {0, 0, 10, 20}));
  std::string page = MeasureHtml(set);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // check.
  EXPECT_EQ(page.rfind("<html><head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", 0),
            0u);
  EXPECT_EQ(Count(page, "<th>"), 13);   // the layer-name title and twelve column titles
  // One layer cell stands for the whole layer, so its span equals the number of shapes.
  EXPECT_NE(page.find("<th rowspan=3>first</th>"), std::string::npos);
  EXPECT_EQ(Count(page, "<tr align=\"center\">"), 4);
  EXPECT_NE(page.find("<td>100.00</td>"), std::string::npos);
  // The three closing tags are 8, 7 and 7 characters long, 22 together; nothing may follow them.
  EXPECT_EQ(page.substr(page.size() - 22), "</table></body></html>");
  ExpectWellFormed(WithoutAttributeValues(page));
}

TEST_F(MeasureHtmlTest, MarkupInNamesIsEscapedAndAnEmptyLayerClosesItsRow) {
  set.AddLayer(u"<b>\"&");
  CLayer* second = set.AddLayer(u"");
  second->AddShape(new Point(LayerState(), Pt{1, 2}));
  second->shapes_[0]->SetName(u"<script>");
  std::string page = MeasureHtml(set);
  // A layer without shapes still takes one row, so its span is 1 and not its shape count.
  EXPECT_NE(page.find("<th rowspan=1>&lt;b&gt;&quot;&amp;</th>"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;"), std::string::npos);
  // The second layer's name is empty, and the page shows the text for a missing name in its place.
  EXPECT_NE(page.find("ids_layerdll_noname"), std::string::npos);
  // In HTML a span of 0 means all remaining rows of the group, so an empty layer would swallow the
  // layers after it.
  EXPECT_EQ(page.find("rowspan=0"), std::string::npos);
  ExpectWellFormed(WithoutAttributeValues(page));
}

TEST_F(MeasureHtmlTest, LongNumbersAreWrittenWhole) {
  LayerState().settings.decimal = 5;   // six decimals
  CLayer* l = set.AddLayer(u"big");
  // The area is 999 x 998 = 997002, thirteen characters once six decimals are added.
  l->AddShape(new Rect(LayerState(), kSubRect, {0, 0, 999, 998}));
  std::string page = MeasureHtml(set);
  std::u16string cells[12];
  GetMeasureCells(*l->shapes_[0], 0, cells);
  // Without this the loop could skip every cell as empty and the test would pass with nothing
  // compared.
  ASSERT_GT(cells[2].size() + cells[7].size(), 0u);
  for (const std::u16string& c : cells)
    if (!c.empty()) {
      // The brackets must touch both ends of the number, so a cell cut short or written with extra
      // characters fails.
      EXPECT_NE(page.find(">" + ToUtf8(c) + "<"), std::string::npos) << ToUtf8(c);
    }
}

TEST_F(MeasureHtmlTest, HiddenColumnsLeaveAndTheFooterNamesTheUnits) {
  CLayer* l = set.AddLayer(u"x");
  l->AddShape(new Point(LayerState(), Pt{1, 2}));
  for (MeasureColumn& c : LayerState().settings.columns)
    if (c.kind == 5) c.visible = 0;
  Units().angle_unit = kPiMultiple;
  std::string page = MeasureHtml(set);
  EXPECT_EQ(page.find("ids_layerdll_sheet5"), std::string::npos);
  // Thirteen titles less the hidden one; the colspan checked below has to shrink with them.
  EXPECT_EQ(Count(page, "<th>"), 12);
  EXPECT_NE(page.find("Units: " + HtmlText(Units().slots[0].name) + "; ids_angle_2</font>"), std::string::npos) << page;
  EXPECT_NE(page.find("colspan=12"), std::string::npos);
}

TEST_F(MeasureHtmlTest, AFooterFormatWithOtherConversionsIsNotUsed) {
  // The first three are not a format with a single %s and must be dropped whole. The last is
  // accepted, since %% only prints a percent sign.
  for (const char16_t* format : {u"%s %n", u"%d", u"%s%s", u"100%% of %s"}) {
    // The callback is swapped without looking the texts up again, so the footer format has to be
    // fetched while the page is made.
    LayerState().services.translate = [format](const char* key) -> std::u16string {
      if (std::string(key) == "ids_layerdll_uintanglename") return format;
      return Ascii(key);
    };
    std::string page = MeasureHtml(set);
    EXPECT_EQ(page.find("%n"), std::string::npos);
    EXPECT_EQ(page.find("%d"), std::string::npos);
    if (std::u16string(format) == u"100%% of %s") {
      EXPECT_NE(page.find("100% of "), std::string::npos);
    }
  }
}

// The page made with the shipped English table, read by python3's HTML parser: every element
// closed in order, the cells of each shape those of the measurement sheet, the footer's two texts
// apart.
TEST_F(MeasureHtmlTest, AParserReadsTheSheetsNumbersAndTheFooterOfTheEnglishPage) {
  // Static, so the callback below can use it without a capture and it lives as long as the
  // callback may be called.
  static TranslationTable english;
  {
    std::ifstream f(std::string(ZV_SOURCE_DIR) + "/resources/i18n/en.lng", std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    ASSERT_TRUE(ParseTranslationTable(text.str(), &english));
  }
  LayerState().services.translate = [](const char* key) -> std::u16string {
    const std::u16string* t = english.Find(key);
    // A key the table lacks shows as itself instead of as an empty text.
    return t ? *t : Ascii(key);
  };
  // SetUp looked the texts up and built the units with keys for texts; both are done again to take
  // the English ones.
  LookUpLayerTexts(LayerState());
  BuildSystemUnits(nullptr, 0);
  set.SetResolution(10000);   // 10 pixels a millimetre
  Units().current = 3;        // mm
  Units().angle_unit = kDegree;
  CLayer* l = set.AddLayer(u"Layer <1>");
  l->AddShape(new Rect(LayerState(), kSubLine, {0, 0, 300, 400}));
  l->AddShape(new Rect(LayerState(), kSubRect, {10, 20, 110, 70}));
  l->AddShape(new Point(LayerState(), Pt{7, 9}));
  l->shapes_[2]->SetName(u"a & b");
  const std::string page = MeasureHtml(set);
  const std::string dir = ::testing::TempDir(), in = dir + "/measure_page.html", out = dir + "/measure_rows.txt";
  {
    // Binary mode keeps the page's line ends as they were made.
    std::ofstream f(in, std::ios::binary);
    f << page;
  }
  const std::string command =
      "python3 " + std::string(ZV_SOURCE_DIR) + "/app/layers/panes/tests/read_measure_html.py " + in + " " + out;
  // A failed script stops the test here, before a missing or older rows file could be read.
  ASSERT_EQ(std::system(command.c_str()), 0) << page;
  std::vector<std::vector<std::string>> rows;
  {
    std::ifstream f(out);
    for (std::string line; std::getline(f, line);) {
      // One cell exists before the first tab, so n tabs give n + 1 cells and an empty cell keeps
      // its place.
      std::vector<std::string> cells(1);
      for (char c : line)
        if (c == '\t')
          cells.emplace_back();
        else
          cells.back() += c;
      rows.push_back(cells);
    }
  }
  ASSERT_EQ(rows.size(), 5u);   // titles, three shapes, the footer
  std::vector<int32_t> kinds;
  // The kinds are gathered in display order, and the limit keeps them inside the twelve cells
  // indexed below.
  for (const MeasureColumn& c : LayerState().settings.columns)
    if (c.visible && c.kind < 12) kinds.push_back(c.kind);
  for (size_t i = 0; i < 3; ++i) {
    std::u16string cells[12];
    GetMeasureCells(*l->shapes_[i], int32_t(i), cells);
    std::vector<std::string> want;
    // The layer cell is written once, in the first shape's row, so that row has one more cell than
    // the other two. The parser has turned the escapes back, hence the plain brackets.
    if (i == 0) want.push_back("Layer <1>");
    for (int32_t k : kinds) want.push_back(ToUtf8(cells[k]));
    EXPECT_EQ(rows[i + 1], want) << i;
  }
  // When kind 5 is missing the search ends at the size of the list, which the next check catches.
  const size_t length_at = size_t(std::find(kinds.begin(), kinds.end(), 5) - kinds.begin());
  ASSERT_LT(length_at, kinds.size());
  EXPECT_EQ(rows[1][1 + length_at], "50.00");   // the line: 500 pixels, 50 mm
  ASSERT_EQ(rows[4].size(), 1u);
  EXPECT_EQ(rows[4][0], "Length unit: " + ToUtf8(LayerText("ids_mm")) + ", angle unit: Degree");
}

TEST(ToUtf8, EncodesEveryPlaneAndReplacesLoneSurrogates) {
  // Two and three byte forms: U+00E9 gives c3 a9, U+20AC gives e2 82 ac.
  EXPECT_EQ(ToUtf8(u"a\u00e9\u20ac"), "a\xc3\xa9\xe2\x82\xac");
  // In UTF-16 this character is a surrogate pair; it has to come out as one four byte sequence,
  // not as two of three bytes.
  EXPECT_EQ(ToUtf8(u"\U0001F600"), "\xf0\x9f\x98\x80");
  std::u16string lone = u"x";
  // Appended as a bare code unit, because a string literal may not name a surrogate.
  lone += char16_t(0xD800);
  // ef bf bd is U+FFFD, the replacement character; the x before it stays.
  EXPECT_EQ(ToUtf8(lone), "x\xef\xbf\xbd");
}

}   // namespace
}   // namespace zv::layers
