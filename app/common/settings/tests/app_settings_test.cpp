// Settings rules on a profile held in memory; the save-format table; DPI metrics.
#include "app/common/settings/app_settings.h"

#include <gtest/gtest.h>

#include <map>

#include "app/common/settings/tests/memory_profile.h"
#include "platform/pictio/codec.h"

namespace zv {
namespace {

using MemoryProfile = zv::test::MemoryProfile;

// Checks the settings rules without a registry: a test puts raw values into a MemoryProfile, reads
// them through ReadAppSettings with a hand-made SettingsContext, and compares the resulting
// fields. The write side goes into a second, empty profile, so that a key's absence can be checked
// as well as its value. The save-format tests pair a small codec table with a lookup function,
// then run over the real table, and the last test checks the DPI rounding.
TEST(AppSettings, DefaultsOfAnEmptyProfile) {
  MemoryProfile p;
  SettingsContext c;
  c.ui_style = 4;
  c.user_nation = 45;
  c.language = u"English";
  c.menu_font = u"Tahoma";
  c.menu_font_height = -11;
  const AppSettings s = ReadAppSettings(p, c);
  EXPECT_EQ(s.language_name, u"auto");
  EXPECT_TRUE(s.splash_wnd);
  EXPECT_EQ(s.end_point, 1);   // nation 45
  EXPECT_EQ(s.ui_style, 4);
  EXPECT_EQ(s.max_recent_files, 4);
  EXPECT_EQ(s.ui_lang_name, u"English");
  EXPECT_TRUE(s.LayoutResetRequested());   // no layout of version 7 yet
  EXPECT_EQ(s.ext, u"jpg");
  EXPECT_EQ(s.filename_format, 4);
  EXPECT_EQ(s.font_name, u"Tahoma");
  EXPECT_EQ(s.font_size, -11);
  EXPECT_EQ(s.mouse_wheel_horz, -1);
  EXPECT_EQ(s.limit_frame, 1000);
  EXPECT_EQ(s.limit_time, 60);
  EXPECT_EQ(s.autoastro_times, 100);
  EXPECT_EQ(s.autoastro_interval, 6);
  c.user_nation = 244;
  // The profile is still empty, so the nation alone moves the default from 1 to 0.
  EXPECT_EQ(ReadAppSettings(p, c).end_point, 0);
}

TEST(AppSettings, StoredValuesAreClamped) {
  struct Case {
    const char* section;
    const char* key;
    int32_t stored;
    int AppSettings::*field;
    int expect;
  };
  // Each row stores one raw value and names the field it ends up in. Most rows cut to the nearest
  // bound, but some follow rules of their own: AutoastroTimes compares as unsigned, so -5 counts
  // as 4294967291 and gives the maximum 9999; LimitFrame turns 0 into 1 yet -5 into 0; FontSize
  // keeps the negative -72, while the positive 80 and 5 fall back to the menu font's -11.
  const Case cases[] = {
      {"Settings", "EndPoint", 7, &AppSettings::end_point, 1},
      {"Settings", "EndPoint", -1, &AppSettings::end_point, 1},
      {"Settings", "EndPoint", 0, &AppSettings::end_point, 0},
      {"Settings", "UIStyle", 11, &AppSettings::ui_style, 10},
      {"Settings", "UIStyle", -3, &AppSettings::ui_style, 0},
      {"Settings", "MaxRecentFiles", 40, &AppSettings::max_recent_files, 8},
      {"Settings", "MaxRecentFiles", -1, &AppSettings::max_recent_files, 0},
      {"Auto", "filenameFormat", 9, &AppSettings::filename_format, 4},
      {"Ruler", "Grid", 3, &AppSettings::ruler_grid, 2},
      {"Ruler", "GridStyle", -1, &AppSettings::ruler_grid_style, 0},
      {"imgMouse", "horz", -7, &AppSettings::mouse_wheel_horz, -1},
      {"imgMouse", "vert", 6, &AppSettings::mouse_wheel_vert, 5},
      {"Record", "Format", 5, &AppSettings::record_format, 4},
      {"Record", "Ext", 2, &AppSettings::record_ext, 1},
      {"Record", "LimitFrame", 0, &AppSettings::limit_frame, 1},
      {"Record", "LimitFrame", -5, &AppSettings::limit_frame, 0},
      {"Record", "LimitFrame", 2000000, &AppSettings::limit_frame, 1000000},
      {"Record", "LimitTime", 40000, &AppSettings::limit_time, 36000},
      {"Autoastro", "AutoastroTimes", -5, &AppSettings::autoastro_times, 9999},
      {"Autoastro", "AutoastroTimes", 0, &AppSettings::autoastro_times, 1},
      {"Autoastro", "AutoastroInteval", 4000, &AppSettings::autoastro_interval, 3600},
      {"PrintPage", "FontSize", 80, &AppSettings::font_size, -11},
      {"PrintPage", "FontSize", -72, &AppSettings::font_size, -72},
      {"PrintPage", "FontSize", 5, &AppSettings::font_size, -11},
  };
  SettingsContext c;
  c.menu_font_height = -11;
  for (const Case& k : cases) {
    // A fresh profile per row keeps one stored value from influencing the next case.
    MemoryProfile p;
    p.ints[MemoryProfile::Key(k.section, k.key)] = k.stored;
    EXPECT_EQ(ReadAppSettings(p, c).*(k.field), k.expect) << k.section << "/" << k.key << "=" << k.stored;
  }
}

TEST(AppSettings, TextsAndModeOnlyValues) {
  MemoryProfile p;
  p.texts["titleext/ext"] = u"  ";
  p.texts["titleext/title"] = u" shot \t";
  // A name of 257 characters is expected to read as empty, not as a shortened name.
  p.texts["Printer/DevName"] = std::u16string(257, u'p');
  p.ints["Ruler/clrReticule"] = 0x00ff00;
  p.ints["Record/ShowRenameDlg"] = 1;
  // This matches kUiVersion, so below the reset request depends on ResetLayout alone.
  p.ints["Ui/UiVersion"] = 7;
  SettingsContext c;
  AppSettings s = ReadAppSettings(p, c);
  EXPECT_EQ(s.ext, u"jpg");
  EXPECT_EQ(s.title, u"shot");
  EXPECT_TRUE(s.printer_dev_name.empty());
  EXPECT_EQ(s.reticule_color, 255u);   // microscope mode keeps the default
  EXPECT_FALSE(s.record_show_rename);
  EXPECT_FALSE(s.LayoutResetRequested());
  p.ints["Ui/ResetLayout"] = kResetLayoutRequest;
  EXPECT_TRUE(ReadAppSettings(p, c).LayoutResetRequested());
  // Same stored values, other mode: the reticule colour and the rename flag now come from the
  // profile.
  c.astro_mode = true;
  s = ReadAppSettings(p, c);
  EXPECT_EQ(s.reticule_color, 0x00ff00u);
  EXPECT_TRUE(s.record_show_rename);

  MemoryProfile out;
  WriteAppSettingsAtExit(out, s, u"C:\\pics");
  EXPECT_EQ(out.texts.count("titleext/ext"), 0u);   // stored empty: not written back
  EXPECT_EQ(out.texts["titleext/title"], u"shot");
  EXPECT_EQ(out.texts["titleext/dir"], u"C:\\pics");
  // The same output profile is used again, so the empty directory has to replace the "C:\pics" of
  // the first write, and a changed extension is written although the stored one was blank.
  s.save_current_directory = false;
  s.ext = u"png";
  WriteAppSettingsAtExit(out, s, u"C:\\pics");
  EXPECT_EQ(out.texts["titleext/dir"], u"");
  EXPECT_EQ(out.texts["titleext/ext"], u"png");
}

// "hdr" has no description, which must keep it out of the list of save formats.
const pictio::FormatInfo kFormats[] = {
    {1, u"bmp", u"BMP", u"Windows Bitmap", 0x81, {}, 0x10, {}},
    {2, u"jpg", u"JPEG", u"JPEG Files", 0x81, {}, 0x10, {}},
    {16, u"hdr", u"HDR", nullptr, 0x01, {}, 0, {}},
};
const pictio::FormatInfo* Find(int32_t id) {
  for (const auto& f : kFormats)
    if (f.id == id) return &f;
  return nullptr;
}

TEST(SaveFormats, OwnFormatsFirstThenTheCodecTableInItsOrder) {
  // The empty last entry ends the table, since BuildSaveFormats gets a pointer and no count. "xyz"
  // has an id that Find does not know.
  const pictio::ExtFormat exts[] = {{u"jpg", 2}, {u"jpeg", 2}, {u"hdr", 16}, {u"xyz", 99}, {u"bmp", 1}, {}};
  auto enabled = [](const std::u16string& e) { return e != u"jpeg"; };
  auto micro = BuildSaveFormats(false, exts, Find, enabled);
  std::vector<std::u16string> names;
  for (auto& f : micro) names.push_back(f.extension);
  // "hdr" and "xyz" are dropped; the others keep the order of exts, not that of kFormats.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"tft", u"jpg", u"jpeg", u"bmp"}));
  EXPECT_EQ(micro[1].description, u"JPEG Files");
  EXPECT_EQ(micro[1].short_name, u"JPEG");
  // A disabled format stays in the list with its flag cleared, so that WriteSaveFormats can store
  // the 0 checked below.
  EXPECT_FALSE(micro[2].enabled);
  auto astro = BuildSaveFormats(true, exts, Find, enabled);
  // Three own formats here, then the same jpg, jpeg and bmp.
  ASSERT_EQ(astro.size(), 6u);
  EXPECT_EQ(astro[1].extension, u"fits");
  EXPECT_EQ(astro[2].short_name, u"FITS");

  // The real codec table: every entry has a description.
  auto real =
      BuildSaveFormats(false, pictio::ExtensionTable(), pictio::FindFormat, [](const std::u16string&) { return true; });
  EXPECT_GT(real.size(), 3u);
  EXPECT_LE(real.size(), kMaxSaveFormats);
  MemoryProfile out;
  WriteSaveFormats(out, micro);
  EXPECT_EQ(out.ints["filefmt/jpeg"], 0);
  EXPECT_EQ(out.ints["filefmt/tft"], 1);
}

TEST(LayoutMetrics, ScaledByDpi) {
  const LayoutMetrics m96 = ScaleLayoutMetrics(96, 96);
  EXPECT_EQ(m96.ruler_thickness, 20);
  EXPECT_EQ(m96.thumb_cell_width, 112);
  EXPECT_EQ(m96.thumb_cell_height, 136);
  EXPECT_EQ(m96.list_row_height, 44);
  EXPECT_EQ(m96.list_row_width, 164);
  const LayoutMetrics m144 = ScaleLayoutMetrics(96, 144);
  EXPECT_EQ(m144.ruler_thickness, 30);
  // The margin grows from 8 to 12 with the vertical DPI, while the 96 stays unscaled: 120 in all.
  EXPECT_EQ(m144.thumb_cell_width, 2 * 12 + 96);
  EXPECT_EQ(m144.shape_line_width, 3);                            // horizontal DPI
  EXPECT_EQ(ScaleLayoutMetrics(120, 120).ruler_label_inset, 6);   // 6.25 rounds to 6
  EXPECT_EQ(ScaleLayoutMetrics(120, 120).selection_handle, 6);
  EXPECT_EQ(ScaleLayoutMetrics(144, 144).shape_line_width, 5);   // 4.5 rounds up
}

}   // namespace
}   // namespace zv
