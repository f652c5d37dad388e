/*
 * Exercises the global unit table: building it, saving and loading it as a fixed-size file,
 * checking new units, and using it to format labels and numbers. The fixture resets the state and
 * builds the six built-in units before each test, and AddUser appends further ones behind them.
 * Tests that read a file back rebuild the table or load over it, so that the result comes from the
 * file. The save test relies on Linux inotify to watch the folder.
 */
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/shapes.h"
#include "app/layers/core/tests/test_support.h"
#include "app/layers/core/value_text.h"

namespace zv::layers {
namespace {

class UnitsTest : public LayersTest {
 protected:
  void AddUser(const char16_t* name, const char16_t* sym, double f) {
    UnitTable& t = Units();
    int i = t.Count();
    // A failed ASSERT returns from this helper only; it keeps the write below inside slots 0 to
    // 11, but the calling test goes on.
    ASSERT_LT(i, 12);
    t.slots[i] = UnitEntry{};
    t.slots[i].used = 1, t.slots[i].factor = f;
    CopyUnits(t.slots[i].name, 64, name);
    CopyUnits(t.slots[i].symbol, 16, sym);
    CopyUnits(t.slots[i].stored_symbol, 16, sym);
  }
};

TEST_F(UnitsTest, BuiltInAndPresetUnits) {
  UnitTable& t = Units();
  ASSERT_EQ(t.Count(), 6);
  EXPECT_EQ(Narrow(std::u16string(UnitsView(t.slots[3].name, 64))), "millimetre");
  EXPECT_EQ(t.slots[5].factor, 39.37007874015748);
  UnitEntry presets[2];
  presets[0].factor = 1e3, presets[1].factor = 1e6;
  CopyUnits(presets[0].name, 64, u"a");
  CopyUnits(presets[1].name, 64, u"b");
  // Presets take the place of built-in units instead of adding to them: the count drops from 6 to
  // 3, two of which are the presets.
  BuildSystemUnits(presets, 2);
  EXPECT_EQ(t.Count(), 3);
  EXPECT_EQ(t.slots[2].system, 1);
}

TEST_F(UnitsTest, FileRoundTripAndDamage) {
  AddUser(u"furlong", u"fur", 0.004970969538);
  AddUser(u"thou", u"th", 39370.07874);
  Units().current = 7;
  Units().angle_unit = kRadian;
  auto bytes = WriteUnitFileBytes();
  ASSERT_EQ(bytes.size(), kUnitFileSize);
  UnitTable saved = Units();

  // Drops the user units in slots 6 and 7 and the changed selection, so the equality below can
  // only come from the bytes.
  BuildSystemUnits(nullptr, 0);
  EXPECT_TRUE(ReadUnitFileBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(Units(), saved);

  // with two presets the user units move up to slots 3 and 4
  UnitEntry presets[2];
  presets[0].factor = 1e3, presets[1].factor = 1e6;
  CopyUnits(presets[0].name, 64, u"p");
  CopyUnits(presets[1].name, 64, u"q");
  BuildSystemUnits(presets, 2);
  EXPECT_TRUE(ReadUnitFileBytes(bytes.data(), bytes.size()));
  EXPECT_EQ(Narrow(std::u16string(UnitsView(Units().slots[3].name, 64))), "furlong");
  // Three system units and two user units fill slots 0 to 4, so the saved index 7 becomes 4.
  EXPECT_EQ(Units().current, 4);   // clamped to the defined units

  // One flipped bit at any of these offsets must make the read fail and leave the freshly built
  // table as it was, with no half-loaded units or selection.
  for (size_t at : {size_t(0), size_t(100), size_t(2600), size_t(2670)}) {
    auto bad = bytes;
    bad[at] ^= 1;
    BuildSystemUnits(nullptr, 0);
    EXPECT_FALSE(ReadUnitFileBytes(bad.data(), bad.size()));
    EXPECT_EQ(Units().Count(), 6);
    EXPECT_EQ(Units().angle_unit, kDegree);
    EXPECT_EQ(Units().current, 0);
  }
  EXPECT_FALSE(ReadUnitFileBytes(bytes.data(), bytes.size() - 1));

  std::string path = ::testing::TempDir() + "zv_units_test.unit";
  BuildSystemUnits(nullptr, 0);
  AddUser(u"x", u"x", 2);
  ASSERT_TRUE(SaveUnitFile(path));
  // The table still holds the user unit here; a count of 7 and not 8 shows that loading rebuilds
  // the table before adding.
  LoadUnitFile(nullptr, 0, path);
  EXPECT_EQ(Units().Count(), 7);
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  EXPECT_EQ(size_t(in.tellg()), kUnitFileSize);
  std::remove(path.c_str());
  LoadUnitFile(nullptr, 0, path);   // missing file: the defaults
  EXPECT_EQ(Units().Count(), 6);
}

// Saving over an existing unit file replaces it in one step: the folder never sees the old file
// deleted (a failure or a kill at that point would leave no unit file), only the new one moved over it.
TEST_F(UnitsTest, SavingReplacesTheFileInOneStep) {
  char folder[] = "/tmp/zv_units_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/units.unit";
  AddUser(u"old", u"o", 2);
  // The first save comes before the watch exists, so the events read below belong to the second
  // save, the one that replaces a file.
  ASSERT_TRUE(SaveUnitFile(path));
  // Non-blocking, so that read fails once the queue is empty and ends the loop below instead of
  // waiting forever.
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, folder, IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM), 0);
  AddUser(u"new", u"n", 3);
  ASSERT_TRUE(SaveUnitFile(path));
  std::vector<std::string> deleted, movedIn;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
    for (char* at = buffer; at < buffer + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(at);
      const std::string name = e->len ? e->name : "";
      if (e->mask & IN_DELETE) deleted.push_back(name);
      if (e->mask & IN_MOVED_TO) movedIn.push_back(name);
      // Records vary in length: len counts the name with its padding, so the next record starts
      // that far behind the fixed part.
      at += sizeof(inotify_event) + e->len;
    }
  close(watch);
  EXPECT_EQ(deleted, std::vector<std::string>{});
  EXPECT_EQ(movedIn, std::vector<std::string>{"units.unit"});
  LoadUnitFile(nullptr, 0, path);
  EXPECT_EQ(Units().Count(), 8) << "the new units";
  EXPECT_FALSE(SaveUnitFile(std::string(folder) + "/missing/units.unit"));
  std::remove(path.c_str());
  rmdir(folder);
}

TEST_F(UnitsTest, AddUnitValidation) {
  // Limits leave room for a terminator: the 16 units of "sixteen symbols!" are too many for a
  // 16-unit symbol. A symbol of one space counts as missing. The scale may have spaces around it
  // (" 2.5e3 " gives 2500) but no trailing text, and 0 is refused. Names and symbols are compared
  // without regard to case, so MILLIMETRE clashes with the fixture's "millimetre".
  struct C {
    const char16_t *name, *symbol, *scale;
    const char* error;
  } cases[] = {
      {u"", u"a", u"1", "ids_layerdll_unitname"},
      {u"long name that is much too long for the unit table, over sixty four", u"a", u"1", "ids_layerdll_nametolong"},
      {u"ok", u" ", u"1", "ids_layerdll_unitsymbol"},
      {u"ok", u"sixteen symbols!", u"1", "ids_layerdll_symboltolong"},
      {u"ok", u"o", u"", "ids_layerdll_invalidratio"},
      {u"ok", u"o", u"5mm", "ids_layerdll_invalidratio"},
      {u"ok", u"o", u"0", "ids_layerdll_invalidratio"},
      {u"ok", u"o", u" 2.5e3 ", nullptr},
      {u"MILLIMETRE", u"o", u"3", "ids_layerdll_sameunit"},
      {u"new", u"MM", u"3", "ids_layerdll_samesymbol"},
  };
  for (const C& c : cases) {
    double v = 0;
    const char* e = ValidateNewUnit(c.name, c.symbol, c.scale, true, Units(), &v);
    EXPECT_STREQ(e, c.error) << Narrow(c.name);
    if (!c.error) {
      EXPECT_EQ(v, 2500);
    }
  }
}

TEST_F(UnitsTest, CalibratedLabels) {
  CLayerSet set{LayerState()};
  set.image_rect_ = {0, 0, 1000, 1000};
  CLayer* layer = set.AddLayer(u"");
  // With slot 3, millimetres, this makes a pixel 0.1 mm: 100 pixels give 10.00mm and a 10 x 10
  // square gives 1.00mm². A pixel size of 0 further down switches the labels back to pixels.
  set.pixel_size_ = 10000;
  Units().current = 3;
  auto* line = new Rect(LayerState(), kSubLine, {0, 0, 100, 0});
  layer->AddShape(line);
  std::u16string t;
  ASSERT_TRUE(line->FormatLabelText(t));
  EXPECT_EQ(Narrow(t), "10.00mm");
  auto* sq = new Rect(LayerState(), kSubRect, {0, 0, 10, 10});
  layer->AddShape(sq);
  ASSERT_TRUE(sq->FormatLabel(t));
  EXPECT_EQ(t, u"1.00mm\u00B2");
  set.pixel_size_ = 0;
  ASSERT_TRUE(line->FormatLabel(t));
  EXPECT_EQ(Narrow(t), "100.00px");
  sq->SetName(u"box");
  sq->label_type_ = 11;
  ASSERT_TRUE(sq->FormatLabelText(t));
  EXPECT_EQ(Narrow(t), "box");
  sq->label_type_ = 9;
  ASSERT_TRUE(sq->FormatLabelText(t));
  EXPECT_EQ(Narrow(t), "box=100.00px\xB2");
  LayerState().settings.label_name = 0;
  ASSERT_TRUE(sq->FormatLabelText(t));
  EXPECT_EQ(Narrow(t), "100.00px\xB2");
}

TEST_F(UnitsTest, NumberFormats) {
  // One more decimal is shown than the setting says: 0 gives 12.3 and 5 gives 12.345000.
  LayerState().settings.decimal = 0;
  EXPECT_EQ(Narrow(FormatSingle(LayerState(), 12.345)), "12.3");
  LayerState().settings.decimal = 5;
  EXPECT_EQ(Narrow(FormatSingle(LayerState(), 12.345)), "12.345000");
  LayerState().settings.decimal = 1;
  EXPECT_EQ(Narrow(FormatPoint(LayerState(), {1, 2.5})), "(1.00, 2.50)");
  EXPECT_EQ(Narrow(FormatPair(LayerState(), 1, 2)), "1.00, 2.00");
  EXPECT_EQ(Narrow(ShortenCaption(u"abcd", false)), "abcd");
  // Four characters still fit; a fifth leaves the first one plus three dots, again four in all.
  EXPECT_EQ(Narrow(ShortenCaption(u"abcde", false)), "a...");
  EXPECT_EQ(Narrow(ShortenCaption(u"  ", true)), "...");
}

TEST_F(UnitsTest, AngleSettingsAndTheTableReportOnlyChanges) {
  std::vector<int32_t> events;
  LayerState().services.units_changed = [&](int32_t e) { events.push_back(e); };
  // Rows build on each other, so their order matters: each raises events only for what differs
  // from the row before. Event 19 follows a new angle unit, 21 a new show_all, and the last row
  // changes both.
  const struct {
    int32_t unit, show_all;
    std::vector<int32_t> raised;
  } cases[] = {{kDegree, 0, {}}, {kRadian, 0, {19}}, {kRadian, 1, {21}}, {kPiMultiple, 0, {19, 21}}};
  for (const auto& c : cases) {
    events.clear();
    SetAngleSettings(c.unit, c.show_all);
    EXPECT_EQ(Units().angle_unit, c.unit);
    EXPECT_EQ(LayerState().settings.show_all_angle, c.show_all);
    EXPECT_EQ(events, c.raised);
  }
  events.clear();
  UnitTable copy = Units();
  ApplyUnitTable(copy);   // the same: nothing
  EXPECT_TRUE(events.empty());
  copy.current = 3;
  ApplyUnitTable(copy);
  EXPECT_EQ(Units().current, 3);
  EXPECT_EQ(events, (std::vector<int32_t>{17}));
  LayerState().loading = true;   // quiet while a block loads
  events.clear();
  // Both values differ from the current ones, so outside loading this call would raise 19 and 21.
  SetAngleSettings(kDegree, 1);
  EXPECT_TRUE(events.empty());
  LayerState().loading = false;
  // The callback refers to the local events vector, and the fixture's TearDown does not clear this
  // service, so it must go before the test returns.
  LayerState().services.units_changed = nullptr;
}

}   // namespace
}   // namespace zv::layers
