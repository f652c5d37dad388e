// Reading the settings with their rules; the save-format table; the DPI metrics.
#include "app/common/settings/app_settings.h"

#include <algorithm>
#include <cstdlib>

#include "platform/pictio/codec.h"

namespace zv {

namespace {

// Win32 MulDiv: the product in 64 bits, rounded half away from zero.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const int64_t p = int64_t{number} * numerator, d = denominator;
  // Adding half the divisor to the absolute product rounds to nearest: 5 x 144 / 96 is (720 + 48)
  // / 96 = 8 for 7.5. The sign is put back afterwards, so -7.5 gives -8.
  const int64_t q = (std::llabs(p) + std::llabs(d) / 2) / std::llabs(d);
  return static_cast<int>((p < 0) != (d < 0) ? -q : q);
}

// Any nonzero stored number counts as true; the default is passed on as 0 or 1.
bool Bool(const ProfileReader& p, const char* s, const char* k, bool def) {
  return p.GetInt(s, k, def) != 0;
}

}   // namespace

// low must not be above high, as std::clamp requires.
int ClampInt(int value, int low, int high) {
  return std::clamp(value, low, high);
}

int ReadEndPoint(int stored) {
  return stored == 0 ? 0 : 1;
}

// With a high of 36000, a stored 50000 gives 36000, 0 gives 1 and -5 gives 0.
int ReadRecordLimit(int stored, int high) {
  if (stored < 0) return 0;
  if (stored == 0) return 1;
  return std::min(stored, high);
}

int ReadAutoastroCount(int stored, unsigned high) {
  if (stored == 0) return 1;
  // Compared as unsigned, a negative count is larger than the limit: -1 becomes 4294967295 and
  // gives 9999 when high is 9999. ReadRecordLimit turns negative numbers into 0 instead.
  return static_cast<unsigned>(stored) > high ? static_cast<int>(high) : stored;
}

// For text of blanks alone b reaches e in the first loop, the second does not run, and the result
// is empty.
std::u16string TrimText(const std::u16string& text) {
  auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  size_t b = 0, e = text.size();
  while (b < e && space(text[b])) ++b;
  while (e > b && space(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// A value missing from the profile takes the default given here, and the context supplies the
// defaults that depend on user or product. Numbers passed through ClampInt move to the nearest
// bound; others, such as preview_pages, stay as stored.
AppSettings ReadAppSettings(const ProfileReader& p, const SettingsContext& c) {
  AppSettings s;
  const char* st = "Settings";
  s.language_name = p.GetString(st, "LanguageName", u"auto");
  s.splash_wnd = Bool(p, st, "SplashWnd", true);
  s.end_point = ReadEndPoint(p.GetInt(st, "EndPoint", c.user_nation == 45 ? 1 : 0));
  s.dblclick_folders = Bool(p, st, "DblclickFolders", true);
  s.auto_measure_pane = Bool(p, st, "AutoMeasurePane", true);
  s.auto_folders_pane = Bool(p, st, "AutoFoldersPane", true);
  s.startup_camera_pane = Bool(p, st, "StartupCameraPane", true);
  s.centigrade = Bool(p, st, "Centigrade", true);
  s.ui_style = ClampInt(p.GetInt(st, "UIStyle", c.ui_style), 0, 10);
  s.opencl = Bool(p, st, "Opencl", false);
  s.max_recent_files = ClampInt(p.GetInt(st, "MaxRecentFiles", 4), 0, kMaxRecentFiles);
  s.preview_pages = p.GetInt(st, "PreviewPages", 0);
  s.clear_recent_files = Bool(p, st, "ClearRecentFiles", false);
  s.save_current_directory = Bool(p, st, "SaveCurrentDirectory", true);

  s.ui_version = p.GetInt("Ui", "UiVersion", 0);
  s.ui_lang_name = p.GetString("Ui", "UiLangName", c.language);
  s.reset_layout = p.GetInt("Ui", "ResetLayout", 0);
  s.quick_save_show_rename = Bool(p, "QuickSave", "ShowRenameDlg", false);
  s.seq_mode = Bool(p, "SequenceOptions", "seqmode", false);

  s.title = TrimText(p.GetString("titleext", "title", u""));
  s.ext = TrimText(p.GetString("titleext", "ext", u"jpg"));
  // Must come before the fallback on the next line: WriteTitleSettingsAtExit uses it to tell a jpg
  // filled in here from one that was stored.
  s.ext_stored_empty = s.ext.empty();
  if (s.ext.empty()) s.ext = u"jpg";
  s.dir = p.GetString("titleext", "dir", u"");
  s.filename_format = ClampInt(p.GetInt("Auto", "filenameFormat", 4), 0, 4);

  const std::u16string dev = p.GetString("Printer", "DevName", u"");
  // A name that is too long is ignored rather than cut, since a shortened name would not match the
  // printer.
  if (!dev.empty() && dev.size() <= 256) s.printer_dev_name = dev;
  s.header = p.GetString("PrintPage", "Header", c.header);
  s.footer = p.GetString("PrintPage", "Footer", c.footer);
  s.prn_item = p.GetInt("PrintPage", "PrnItem", 1);
  s.prn_table = p.GetInt("PrintPage", "PrnTable", 1);
  s.prn_style = p.GetInt("PrintPage", "PrnStyle", 0);
  s.font_name = p.GetString("PrintPage", "FontName", c.menu_font);
  s.font_size = p.GetInt("PrintPage", "FontSize", c.menu_font_height);
  // The sign is kept, so -12 passes as well as 12, while 5 or 100 gives way to the menu font's
  // height instead of the nearest bound. Widening to 64 bits first matters because the absolute
  // value of the smallest int does not fit in an int.
  if (std::abs(static_cast<int64_t>(s.font_size)) < 6 || std::abs(static_cast<int64_t>(s.font_size)) > 72)
    s.font_size = c.menu_font_height;

  s.ruler_grid_color = static_cast<uint32_t>(p.GetInt("Ruler", "clrGrid", 255));
  s.ruler_grid = ClampInt(p.GetInt("Ruler", "Grid", 0), 0, 2);
  s.ruler_grid_style = ClampInt(p.GetInt("Ruler", "GridStyle", 0), 0, 3);
  // Outside astro mode the profile is not asked and the member keeps its initial value; the same
  // goes for record_show_rename below.
  if (c.astro_mode) s.reticule_color = static_cast<uint32_t>(p.GetInt("Ruler", "clrReticule", 255));
  s.mouse_wheel_horz = ClampInt(p.GetInt("imgMouse", "horz", -1), -1, 5);
  s.mouse_wheel_vert = ClampInt(p.GetInt("imgMouse", "vert", -1), -1, 5);

  const char* rec = "Record";
  if (c.astro_mode) s.record_show_rename = Bool(p, rec, "ShowRenameDlg", false);
  s.record_format = ClampInt(p.GetInt(rec, "Format", 4), 0, 4);
  s.record_ext = ClampInt(p.GetInt(rec, "Ext", 0), 0, 1);
  s.record_title = TrimText(p.GetString(rec, "Title", u""));
  s.limit_frame = ReadRecordLimit(p.GetInt(rec, "LimitFrame", 1000), 1000000);
  s.limit_time = ReadRecordLimit(p.GetInt(rec, "LimitTime", 60), 36000);
  s.use_limit_time = Bool(p, rec, "bLimitTime", false);
  s.use_limit_frame = Bool(p, rec, "bLimitFrame", false);

  s.autoastro_all = Bool(p, "Autoastro", "AutoastroAll", false);
  s.use_autoastro_times = Bool(p, "Autoastro", "bAutoastroTimes", true);
  s.autoastro_times = ReadAutoastroCount(p.GetInt("Autoastro", "AutoastroTimes", 100), 9999);
  // The spelling of the key is part of the stored format; changing it would make existing values
  // read as the default 6.
  s.autoastro_interval = ReadAutoastroCount(p.GetInt("Autoastro", "AutoastroInteval", 6), 3600);
  return s;
}

void WriteTitleSettingsAtExit(ProfileWriter& p, const AppSettings& s) {
  p.WriteString("titleext", "title", s.title);
  // A jpg that only stands in for a blank stored extension is not written, so the profile keeps
  // its blank. Any other extension, or a jpg that was stored as such, is written.
  if (!s.ext.empty() && !(s.ext_stored_empty && s.ext == u"jpg")) p.WriteString("titleext", "ext", s.ext);
  p.WriteInt("Auto", "filenameFormat", s.filename_format);
}

void WriteCurrentDirectoryAtExit(ProfileWriter& p, const AppSettings& s, const std::u16string& current_dir) {
  // The key is written in both cases, so switching the option off clears a folder saved earlier.
  p.WriteString("titleext", "dir", s.save_current_directory ? current_dir : u"");
}

void WriteAppSettingsAtExit(ProfileWriter& p, const AppSettings& s, const std::u16string& current_dir) {
  WriteTitleSettingsAtExit(p, s);
  WriteCurrentDirectoryAtExit(p, s, current_dir);
}

// The program's own formats come first, then the codec's in the order of their list. A null list
// or a null find_format leaves just the program's own rows, but enabled must hold a function, as
// it is called for each row.
std::vector<SaveFormatEntry> BuildSaveFormats(bool astro_mode, const pictio::ExtFormat* extensions,
                                              const pictio::FormatInfo* (*find_format)(int32_t),
                                              const std::function<bool(const std::u16string&)>& enabled) {
  std::vector<SaveFormatEntry> table;
  if (astro_mode)
    table = {{u"ser", u"SER", u"SER"}, {u"fits", u"FITS", u"FITS"}, {u"fit", u"FITS", u"FITS"}};
  else
    table = {{u"tft", u"TFT", u"TFT"}};
  for (const pictio::ExtFormat* e = extensions; e != nullptr && e->extension != nullptr; ++e) {
    // The rows already in the table count towards the limit.
    if (table.size() >= kMaxSaveFormats) break;
    const pictio::FormatInfo* info = find_format ? find_format(e->id) : nullptr;
    // An extension whose format is unknown or has no description is left out.
    if (info == nullptr || info->description == nullptr || info->description[0] == 0) continue;
    table.push_back({e->extension, info->description, info->shortName ? info->shortName : u""});
  }
  // Asked once the table is complete, so the program's own rows can be switched off too.
  for (SaveFormatEntry& f : table) f.enabled = enabled(f.extension);
  return table;
}

void WriteSaveFormats(ProfileWriter& p, const std::vector<SaveFormatEntry>& formats) {
  for (const SaveFormatEntry& f : formats) {
    std::string key;
    // The key is narrow text, so each UTF-16 unit outside ASCII becomes one underscore.
    for (char16_t ch : f.extension) key += ch < 0x80 ? static_cast<char>(ch) : '_';
    p.WriteInt("filefmt", key.c_str(), f.enabled ? 1 : 0);
  }
}

// The 96 and 32 are the same at every DPI; only the margins, caption, gap and text width around
// them scale.
void LayoutMetrics::DeriveBrowserSizes() {
  thumb_cell_width = 2 * thumb_margin + 96;
  thumb_cell_height = thumb_caption + 2 * thumb_margin + 96;
  list_row_height = 2 * list_margin + 32;
  list_row_width = list_text_width + 2 * list_margin + list_gap;
}

LayoutMetrics ScaleLayoutMetrics(int dpi_x, int dpi_y) {
  LayoutMetrics m;
  for (int* v :
       {&m.ruler_thickness, &m.ruler_label_inset, &m.seek_bar_height, &m.view_hit_tolerance, &m.selection_handle,
        &m.thumb_margin, &m.thumb_caption, &m.list_margin, &m.list_gap, &m.list_text_width})
    *v = MulDiv(*v, dpi_y, 96);
  // Goes by the horizontal DPI, unlike the members above. Both start from values meant for 96 DPI:
  // at 144 a value of 10 becomes 15.
  m.shape_line_width = MulDiv(m.shape_line_width, dpi_x, 96);
  // Has to come last, because it adds up the margins and widths scaled above.
  m.DeriveBrowserSizes();
  return m;
}

}   // namespace zv
