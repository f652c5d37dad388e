// The module's settings through the real registry under Wine and the unit file in the per-user folder.
#include <shlobj.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/layers/core/layer_settings.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"
#include "app/layers/ui/layer_module.h"
#include "app/layers/ui/layer_registry.h"
#include "tests/support/win_gtest.h"

namespace zv::layers {
namespace {

// Runs the settings store and the module's start and exit against the real registry, under a
// company name reserved for the tests. SetUp clears that branch and opens the settings key; the
// helpers write raw values into it, past the store, to present data the module would not write
// itself. The round-trip tests change the global state, exit the module, reset the state and start
// again, so that what returns can only come from storage. TearDown removes the branch, the unit
// file and its two folders.
const std::u16string kCompany = u"ZvLayersTestCo";
const std::u16string kApp = u"RegistryRun";

// The pointer borrows the string. Passing a concatenation is fine because the temporary lives
// until the call has returned.
LPCWSTR W(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLayerState();
    BuildSystemUnits(nullptr, 0);
    // Clears what an interrupted run may have left. It has to happen before the key is opened, or
    // the handle would refer to a deleted key.
    RegDeleteTreeW(HKEY_CURRENT_USER, W(u"SOFTWARE\\" + kCompany));
    key_ = OpenLayerSettingsKey(kCompany, kApp);
    ASSERT_NE(key_, nullptr);
  }
  void TearDown() override {
    if (key_) RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, W(u"SOFTWARE\\" + kCompany));
    // the unit file and its folders
    std::u16string path = UnitFilePath(kCompany, kApp);
    DeleteFileW(W(path));
    // The first turn cuts off the file name and removes the application's folder, the second
    // removes the company's. A folder has to be empty to be removed, so the inner one goes first.
    for (int i = 0; i < 2; ++i) path.resize(path.find_last_of(u'\\')), RemoveDirectoryW(W(path));
    ResetLayerState();
  }
  // Takes any type and size, including combinations that do not match, so the store's checks can
  // be tested.
  void Raw(const char* name, DWORD type, const void* data, DWORD size) {
    std::u16string n(name, name + std::strlen(name));
    ASSERT_EQ(RegSetValueExW(key_, W(n), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  }
  void Dword(const char* name, uint32_t v) { Raw(name, REG_DWORD, &v, 4); }
  // Four bytes per number; the twelve columns give the 48 bytes that GetBinary48 expects.
  void Ints(const char* name, std::vector<int32_t> v) { Raw(name, REG_BINARY, v.data(), DWORD(v.size() * 4)); }
  bool Exists(const char* name) {
    std::u16string n(name, name + std::strlen(name));
    // With null for type, data and size the query asks just whether the value is there, whatever
    // its type.
    return RegQueryValueExW(key_, W(n), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  }
  HKEY key_ = nullptr;
};

TEST_F(RegistryTest, KeyPathNeedsPlainNames) {
  EXPECT_EQ(LayerSettingsKeyPath(u"Co", u"App"), u"SOFTWARE\\Co\\App\\layerdll");
  // A bad name in either place gives an empty path, and no key is opened for it. The names become
  // parts of a path, so a separator or a dot name would lead to another key.
  for (const auto& bad : {u"", u"..", u".", u"a\\b", u"a/b"}) {
    EXPECT_EQ(LayerSettingsKeyPath(bad, u"App"), u"");
    EXPECT_EQ(LayerSettingsKeyPath(u"Co", bad), u"");
    EXPECT_EQ(OpenLayerSettingsKey(u"Co", bad), nullptr);
  }
}

TEST_F(RegistryTest, ValuesOfAnotherTypeOrSizeCountAsMissing) {
  RegistrySettingsStore store(key_);
  uint16_t two = 7;
  const uint8_t bytes47[47] = {};
  const WCHAR text[] = L"9";
  Raw("Decimal", REG_SZ, text, sizeof text);            // a number as text
  Raw("Cursor", REG_BINARY, &two, 2);                   // two bytes
  Raw("MeasureListOrder", REG_BINARY, bytes47, 47);     // one byte short
  Raw("TEXT_logfont.lfFaceName", REG_DWORD, &two, 2);   // not text
  uint32_t u = 0;
  std::u16string s;
  uint8_t b[48];
  EXPECT_FALSE(store.GetDword("Decimal", u));
  EXPECT_FALSE(store.GetDword("Cursor", u));
  EXPECT_FALSE(store.GetDword("missing", u));
  EXPECT_FALSE(store.GetBinary48("MeasureListOrder", b));
  EXPECT_FALSE(store.GetString("TEXT_logfont.lfFaceName", s));
  // face names: 31 characters fit the field, 32 do not
  std::u16string face31(31, u'f'), face40(40, u'g');
  store.SetString("a", face31);
  store.SetString("b", face40);
  EXPECT_TRUE(store.GetString("a", s));
  EXPECT_EQ(s, face31);
  EXPECT_FALSE(store.GetString("b", s));
  // Replaces the text value stored under this name, type included. The largest value shows that
  // the full unsigned range is kept.
  store.SetDword("Decimal", 0xFFFFFFFFu);
  EXPECT_TRUE(store.GetDword("Decimal", u));
  EXPECT_EQ(u, 0xFFFFFFFFu);
  store.Delete("Decimal");
  EXPECT_FALSE(Exists("Decimal"));
}

TEST_F(RegistryTest, StoredValuesAreClampedOnReading) {
  // The stored numbers lie outside the limits on purpose: 9 decimals become 5, a label of 3
  // becomes 8, a font size of 100 becomes 72.
  Dword("Decimal", 9);
  Dword("ANGLE_label", 3);
  Dword("ANGLE_logpen.lopnStyle", 5);
  Dword("Label_FontSize", 100);
  Dword("SCALEBAR_fontsize", 0xFFFFFFFFu);
  Dword("SCALEBAR_logpen.lopnWidth.x", 14);
  // Stored as 4294966996. The expected 128 is the upper limit, so a negative height does not end
  // up at the smallest size.
  Dword("TEXT_logfont.lfHeight", uint32_t(-300));
  // The first two widths are pulled to the limits 16 and 320.
  Ints("MeasureListWidth", {5, 5000, 100, 96, 96, 96, 64, 128, 128, 96, 96, 96});
  // Kinds 2 and 5 have changed places, so column 2 must show kind 5. Each kind from 0 to 11 still
  // occurs once.
  Ints("MeasureListOrder", {0, 1, 5, 3, 4, 2, 6, 7, 8, 9, 10, 11});
  Ints("MeasureListVisible", {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0});
  RegistrySettingsStore store(key_);
  LoadLayerSettings(store);
  const LayerSettings& st = LayerState().settings;
  EXPECT_EQ(st.decimal, 5);
  EXPECT_EQ(st.kinds[kAngle].label, 8);
  EXPECT_EQ(st.kinds[kAngle].pen.style, 0u);
  EXPECT_EQ(st.label_font_size, 72);
  EXPECT_EQ(st.scalebar.font_size, 128);
  EXPECT_EQ(st.scalebar.pen.width, 14);   // the bar's editors offer up to 16
  EXPECT_EQ(st.text.font.height, 128);
  EXPECT_EQ(st.widths[0], 16);
  EXPECT_EQ(st.widths[1], 320);
  EXPECT_EQ(st.columns[2].kind, 5);
  EXPECT_EQ(st.columns[0].visible, 1);   // the first two columns always show
  EXPECT_EQ(st.columns[11].visible, 0);
}

TEST_F(RegistryTest, ExitWritesWhatStartUpReadsBack) {
  ASSERT_TRUE(InitLayerModule(nullptr, 0, kCompany, kApp));
  EXPECT_NE(LayerSettingsKey(), nullptr);
  EXPECT_NE(LayerLabelFont(), nullptr);
  // A reference into the global state: after the restart the same name shows what was loaded.
  LayerSettings& st = LayerState().settings;
  EXPECT_NE(st.default_face[0], 0);   // the menu font's face
  st.decimal = 3;
  st.kinds[kLine].arrow2 = 5;
  st.scalebar.pen.width = 16;
  st.columns[11].visible = 0;
  CopyUnits(st.text.font.face, 32, u"Courier New");
  ExitLayerModule();
  EXPECT_FALSE(Exists("MeasureListOrder"));   // natural order: no value
  EXPECT_TRUE(Exists("MeasureListVisible"));
  EXPECT_TRUE(Exists("MeasureListWidth"));
  // A copy, because the reset below clears the settings st refers to.
  LayerSettings saved = st;
  // Without this the values would still be in memory and the test would prove nothing about the
  // registry.
  ResetLayerState();
  ASSERT_TRUE(InitLayerModule(nullptr, 0, kCompany, kApp));
  EXPECT_EQ(st.decimal, 3);
  EXPECT_EQ(st.kinds[kLine].arrow2, 5);
  EXPECT_EQ(st.scalebar.pen.width, 16);
  EXPECT_EQ(st.columns[11].visible, 0);
  EXPECT_EQ(st.text.font, saved.text.font);
  for (int k = 0; k < 18; ++k) EXPECT_EQ(st.kinds[k].pen, saved.kinds[k].pen) << k;
  // all visible again: the old value goes at exit
  st.columns[11].visible = 1;
  ExitLayerModule();
  EXPECT_FALSE(Exists("MeasureListVisible"));
}

TEST_F(RegistryTest, UnitFileLivesInThePerUserFolder) {
  WCHAR data[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, data), S_OK);
  std::u16string folder = std::u16string(reinterpret_cast<const char16_t*>(data)) + u"\\" + kCompany + u"\\" + kApp;
  // Removes a folder left empty by an earlier run, so that the check below shows UnitFilePath
  // creating it.
  RemoveDirectoryW(W(folder));
  std::u16string path = UnitFilePath(kCompany, kApp);
  EXPECT_EQ(path, folder + u"\\zv_layers_ui_test.unit");
  EXPECT_NE(GetFileAttributesW(W(folder)), INVALID_FILE_ATTRIBUTES);   // created
  // an unusable name: the file lies beside the executable
  std::u16string beside = UnitFilePath(u"..", kApp);
  EXPECT_EQ(beside.substr(beside.find_last_of(u'\\') + 1), u"zv_layers_ui_test.unit");
  // The refused name must not find its way into the path.
  EXPECT_EQ(beside.find(u"\\..\\"), std::u16string::npos);

  // a user unit, the angle unit and the current unit come back through that file
  ASSERT_TRUE(InitLayerModule(nullptr, 0, kCompany, kApp));
  // Slot 6 is the first behind the system units. The closing comparison covers the entire table,
  // so the unit is filled in completely, stored symbol included.
  UnitEntry& user = Units().slots[6];
  user.used = 1, user.factor = 2.5e3;
  CopyUnits(user.name, 64, u"Mil");
  CopyUnits(user.symbol, 16, u"mil");
  CopyUnits(user.stored_symbol, 16, u"mil");
  Units().angle_unit = kRadian;
  Units().current = 6;
  // Copied before the exit and the reset, as the expected result.
  UnitTable written = Units();
  ExitLayerModule();
  WIN32_FILE_ATTRIBUTE_DATA attr{};
  ASSERT_TRUE(GetFileAttributesExW(W(path), GetFileExInfoStandard, &attr));
  EXPECT_EQ(attr.nFileSizeLow, kUnitFileSize);
  ResetLayerState();
  // The rebuilt table holds system units alone, so the user unit, the angle unit and the current
  // unit have to come from the file.
  BuildSystemUnits(nullptr, 0);
  ASSERT_TRUE(InitLayerModule(nullptr, 0, kCompany, kApp));
  EXPECT_EQ(Units(), written);
}

}   // namespace
}   // namespace zv::layers
