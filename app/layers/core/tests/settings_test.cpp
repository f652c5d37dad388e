/*
 * Loads layer settings from an in-memory store and checks the values that arrive in
 * LayerState().settings. The tests fill the store's maps directly, load, read the global settings
 * back and, for the column lists, save again to see which entries remain. Because the settings are
 * global, the table-driven tests reset the state and take a fresh store for each row.
 */
#include <cstring>
#include <map>

#include "app/layers/core/layer_settings.h"
#include "app/layers/core/tests/test_support.h"

namespace zv::layers {
namespace {

class MapStore : public SettingsStore {
 public:
  std::map<std::string, uint32_t> dwords;
  std::map<std::string, std::u16string> strings;
  std::map<std::string, std::vector<uint8_t>> binaries;
  bool GetDword(const std::string& n, uint32_t& v) override {
    auto it = dwords.find(n);
    // The comma expression assigns and then yields true, so a stored 0 still counts as found; a
    // missing name leaves v alone.
    return it != dwords.end() && (v = it->second, true);
  }
  bool GetString(const std::string& n, std::u16string& v) override {
    auto it = strings.find(n);
    return it != strings.end() && (v = it->second, true);
  }
  bool GetBinary48(const std::string& n, uint8_t v[48]) override {
    auto it = binaries.find(n);
    // A block of another length counts as missing and v stays untouched: twelve int32_t values
    // make 48 bytes, eleven make 44.
    if (it == binaries.end() || it->second.size() != 48) return false;
    std::memcpy(v, it->second.data(), 48);
    return true;
  }
  void SetDword(const std::string& n, uint32_t v) override { dwords[n] = v; }
  void SetString(const std::string& n, const std::u16string& v) override { strings[n] = v; }
  void SetBinary48(const std::string& n, const uint8_t v[48]) override { binaries[n].assign(v, v + 48); }
  void Delete(const std::string& n) override { binaries.erase(n); }
  // Stores raw int32_t bytes without a length check, so a test can plant a block that GetBinary48
  // refuses.
  void Ints(const std::string& n, std::vector<int32_t> v) {
    binaries[n].resize(v.size() * 4);
    std::memcpy(binaries[n].data(), v.data(), v.size() * 4);
  }
};

class SettingsTest : public LayersTest {};

TEST_F(SettingsTest, EmptyKeyGivesTheDefaults) {
  MapStore store;
  LoadLayerSettings(store);
  const LayerSettings& st = LayerState().settings;
  EXPECT_EQ(st.decimal, 1);
  EXPECT_EQ(st.label_font_size, 15);
  EXPECT_EQ(st.label_color, 0x0000FFu);
  EXPECT_EQ(st.kinds[kArc].label, 2);
  EXPECT_EQ(st.kinds[kPoint].label, 1);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(st.columns[i].kind, i);
  // Default order and visibility leave no entry behind, while the widths are written even when
  // nothing was changed.
  SaveLayerSettings(store);
  EXPECT_EQ(store.binaries.count("MeasureListOrder"), 0u);
  EXPECT_EQ(store.binaries.count("MeasureListVisible"), 0u);
  EXPECT_EQ(store.binaries.count("MeasureListWidth"), 1u);
}

// Bad numbers are not all corrected alike. Decimal goes to the nearest limit (9 gives 5, -1 gives
// 0), but ANGLE_label 3 gives 8 and a scale bar width of 17 gives 8. A text height may be
// negative: -20 stays, -2 becomes 4, -300 becomes 128. SCALEBAR_fontsize turns -1 into 128, not 4.
TEST_F(SettingsTest, StoredValuesAreCorrected) {
  struct C {
    const char* name;
    uint32_t stored;
    std::function<int64_t()> read;
    int64_t expected;
  } cases[] = {
      {"Decimal", 9, [] { return LayerState().settings.decimal; }, 5},
      {"Decimal", uint32_t(-1), [] { return LayerState().settings.decimal; }, 0},
      {"ANGLE_label", 3, [] { return LayerState().settings.kinds[kAngle].label; }, 8},
      {"ANGLE_label", 0, [] { return LayerState().settings.kinds[kAngle].label; }, 0},
      {"ANGLE_label", 200, [] { return LayerState().settings.kinds[kAngle].label; }, 11},
      {"ANGLE_logpen.lopnStyle", 5, [] { return LayerState().settings.kinds[kAngle].pen.style; }, 0},
      {"ANGLE_logpen.lopnStyle", 0xFFFFFFFF, [] { return LayerState().settings.kinds[kAngle].pen.style; }, 0},
      {"ANGLE_logpen.lopnWidth.x", 9, [] { return LayerState().settings.kinds[kAngle].pen.width; }, 0},
      {"TEXT_logfont.lfHeight", 2, [] { return LayerState().settings.text.font.height; }, 4},
      {"TEXT_logfont.lfHeight", uint32_t(-2), [] { return LayerState().settings.text.font.height; }, 4},
      {"TEXT_logfont.lfHeight", uint32_t(-300), [] { return LayerState().settings.text.font.height; }, 128},
      {"TEXT_logfont.lfHeight", uint32_t(-20), [] { return LayerState().settings.text.font.height; }, -20},
      {"Label_FontSize", 1, [] { return LayerState().settings.label_font_size; }, 5},
      {"Label_FontSize", 100, [] { return LayerState().settings.label_font_size; }, 72},
      {"Cursor", 7, [] { return LayerState().settings.cursor_style; }, 2},
      {"SCALEBAR_fontsize", 2, [] { return LayerState().settings.scalebar.font_size; }, 4},
      {"SCALEBAR_fontsize", uint32_t(-1), [] { return LayerState().settings.scalebar.font_size; }, 128},
      {"SCALEBAR_fnWeight", uint32_t(-1), [] { return LayerState().settings.scalebar.weight; }, 2},
      {"SCALEBAR_logpen.lopnWidth.x", 12, [] { return LayerState().settings.scalebar.pen.width; }, 12},   // kept across runs
      {"SCALEBAR_logpen.lopnWidth.x", 17, [] { return LayerState().settings.scalebar.pen.width; }, 8},
  };
  for (const C& c : cases) {
    ResetLayerState();
    MapStore store;
    store.dwords[c.name] = c.stored;
    LoadLayerSettings(store);
    EXPECT_EQ(c.read(), c.expected) << c.name << " " << c.stored;
  }
}

TEST_F(SettingsTest, ColumnOrderVisibilityAndWidths) {
  // The accepted row swaps kinds 2 and 5. The others are dropped for the default order: 0 and 1
  // swapped, 12 out of range, 3 given twice, one entry short.
  struct C {
    std::vector<int32_t> order;
    bool used;
  } cases[] = {
      {{0, 1, 5, 3, 4, 2, 6, 7, 8, 9, 10, 11}, true},   {{1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, false},
      {{0, 1, 12, 3, 4, 5, 6, 7, 8, 9, 10, 11}, false}, {{0, 1, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11}, false},
      {{0, 1, 5, 3, 4, 2, 6, 7, 8, 9, 10}, false},   // 44 bytes
  };
  for (const C& c : cases) {
    ResetLayerState();
    MapStore store;
    store.Ints("MeasureListOrder", c.order);
    store.Ints("MeasureListVisible", {0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1});
    store.Ints("MeasureListWidth", {5, 5000, 100, 100, 100, 100, 100, 100, 100, 100, 100, -1});
    LoadLayerSettings(store);
    const LayerSettings& st = LayerState().settings;
    EXPECT_EQ(st.columns[2].kind, c.used ? 5 : 2);
    // Columns 0 and 1 are stored as hidden yet must come back visible; column 3 shows that a
    // stored 0 hides other columns.
    EXPECT_TRUE(st.columns[0].visible && st.columns[1].visible);
    EXPECT_FALSE(st.columns[3].visible);
    // Widths end up within 16 to 320: 5 becomes 16, 5000 becomes 320, and -1 also becomes 320, not
    // the lower limit.
    EXPECT_EQ(st.widths[0], 16);
    EXPECT_EQ(st.widths[1], 320);
    EXPECT_EQ(st.widths[11], 320);
    SaveLayerSettings(store);
    // A rejected order must be gone after the save, which in this store takes a call to Delete,
    // the one method that erases a block.
    EXPECT_EQ(store.binaries.count("MeasureListOrder"), c.used ? 1u : 0u);
    EXPECT_EQ(store.binaries.count("MeasureListVisible"), 1u);
  }
}

TEST_F(SettingsTest, FaceNameRoundTrip) {
  MapStore store;
  CopyUnits(LayerState().settings.default_face, 32, u"Menu Face");
  // With its terminator a name of 31 units fills the 32-unit face array, so nothing may be cut
  // off.
  store.strings["TEXT_logfont.lfFaceName"] = std::u16string(31, u'f');
  LoadLayerSettings(store);
  EXPECT_EQ(UnitsView(LayerState().settings.text.font.face, 32).size(), 31u);
  store.strings["TEXT_logfont.lfFaceName"] = u"";
  LoadLayerSettings(store);
  EXPECT_EQ(std::u16string(UnitsView(LayerState().settings.text.font.face, 32)), u"Menu Face");
}

TEST_F(SettingsTest, LabelTypeTextsAndColumnTitlesAreLookedUp) {
  // The fixture's translate returns the key itself for these keys, so the expected texts show
  // which key each entry looked up.
  LookUpLayerTexts(LayerState());
  const LayerSettings& st = LayerState().settings;
  EXPECT_EQ(Narrow(st.label_type_texts[0]), "ids_label_none");
  EXPECT_EQ(Narrow(st.label_type_texts[7]), "ids_layerdll_sheet3");
  EXPECT_EQ(Narrow(st.label_type_texts[11]), "ids_name");
  EXPECT_EQ(Narrow(st.column_titles[0]), "ids_layerdll_sheet0");
  EXPECT_EQ(Narrow(st.column_titles[11]), "ids_layerdll_sheet11");
}

}   // namespace
}   // namespace zv::layers
