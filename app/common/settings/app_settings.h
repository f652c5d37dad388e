// The application's settings with their defaults and clamps, the table of save formats and the
// layout metrics scaled to the screen. Portable: the profile (the registry in the application) is
// reached through ProfileReader / ProfileWriter.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pictio {
struct ExtFormat;
struct FormatInfo;
}   // namespace pictio

namespace zv {

class ProfileReader {
 public:
  virtual ~ProfileReader() = default;
  virtual int32_t GetInt(const char* section, const char* key, int32_t def) const = 0;
  virtual std::u16string GetString(const char* section, const char* key, const std::u16string& def) const = 0;
};

class ProfileWriter {
 public:
  virtual ~ProfileWriter() = default;
  virtual void WriteInt(const char* section, const char* key, int32_t value) = 0;
  virtual void WriteString(const char* section, const char* key, const std::u16string& value) = 0;
};

// What the defaults depend on.
struct SettingsContext {
  bool astro_mode = false;
  int ui_style = 0;           // g_UiStyle from the product configuration
  int user_nation = 0;        // GetUserGeoID(GEOCLASS_NATION)
  std::u16string language;    // current language name, default of "Ui"/"UiLangName"
  std::u16string header;      // translated "ids_zoltview_prndlg_header"
  std::u16string footer;      // translated "ids_zoltview_prndlg_footer"
  std::u16string menu_font;   // the system menu font's face name
  int menu_font_height = 0;
};

constexpr int32_t kResetLayoutRequest = 0x12345678;
constexpr int32_t kUiVersion = 7;
constexpr int kMaxRecentFiles = 8;   // the recent-file list holds 8 entries

struct AppSettings {
  // "Settings"
  std::u16string language_name;
  bool splash_wnd = true;
  int end_point = 0;
  bool dblclick_folders = true, auto_measure_pane = true, auto_folders_pane = true;
  bool startup_camera_pane = true, centigrade = true;
  int ui_style = 0;
  bool opencl = false;
  int max_recent_files = 4;
  int preview_pages = 0;
  bool clear_recent_files = false, save_current_directory = true;
  // "Ui"
  int ui_version = 0;
  std::u16string ui_lang_name;
  int reset_layout = 0;
  // "QuickSave", "SequenceOptions"
  bool quick_save_show_rename = false, seq_mode = false;
  // "titleext", "Auto"
  std::u16string title, ext, dir;
  bool ext_stored_empty = false;   // "jpg" came from the default: not written back
  int filename_format = 4;
  // "Printer", "PrintPage"
  std::u16string printer_dev_name;   // empty: none chosen
  std::u16string header, footer;
  int prn_item = 1, prn_table = 1, prn_style = 0;
  std::u16string font_name;
  int font_size = 0;
  // "Ruler", "imgMouse"
  uint32_t ruler_grid_color = 255;
  int ruler_grid = 0, ruler_grid_style = 0;
  uint32_t reticule_color = 255;
  int mouse_wheel_horz = -1, mouse_wheel_vert = -1;
  // "Record"
  bool record_show_rename = false;
  int record_format = 4, record_ext = 0;
  std::u16string record_title;
  int limit_frame = 1000, limit_time = 60;
  bool use_limit_time = false, use_limit_frame = false;
  // "Autoastro"
  bool autoastro_all = false, use_autoastro_times = true;
  int autoastro_times = 100, autoastro_interval = 6;

  bool LayoutResetRequested() const { return ui_version != kUiVersion || reset_layout == kResetLayoutRequest; }
};

AppSettings ReadAppSettings(const ProfileReader& profile, const SettingsContext& context);
// The values shut-down writes back ("titleext", "Auto"); current_dir is the current directory.
void WriteAppSettingsAtExit(ProfileWriter& profile, const AppSettings& settings, const std::u16string& current_dir);
// The same in the two steps of shut-down: "titleext"/"title", "ext" (when not empty and not merely the
// default) and "Auto"/"filenameFormat"; later "titleext"/"dir".
void WriteTitleSettingsAtExit(ProfileWriter& profile, const AppSettings& settings);
void WriteCurrentDirectoryAtExit(ProfileWriter& profile, const AppSettings& settings,
                                 const std::u16string& current_dir);

// Clamps and rules of single values, also used by the pages that edit them.
int ClampInt(int value, int low, int high);
int ReadEndPoint(int stored);
int ReadRecordLimit(int stored, int high);           // negative 0, 0 as 1, above high as high
int ReadAutoastroCount(int stored, unsigned high);   // 0 as 1, above high (unsigned) as high
std::u16string TrimText(const std::u16string& text);

struct SaveFormatEntry {
  std::u16string extension;
  std::u16string description;
  std::u16string short_name;
  bool enabled = true;
};
constexpr size_t kMaxSaveFormats = 128;

// g_SaveFormats: the own formats of the mode, then every extension of the codec's table whose format
// has a description. enabled gives "filefmt"/<extension> (default 1).
std::vector<SaveFormatEntry> BuildSaveFormats(bool astro_mode, const pictio::ExtFormat* extensions,
                                              const pictio::FormatInfo* (*find_format)(int32_t),
                                              const std::function<bool(const std::u16string&)>& enabled);
void WriteSaveFormats(ProfileWriter& profile, const std::vector<SaveFormatEntry>& formats);

// Layout metrics at the screen's DPI (base values at 96 DPI) and the browser sizes derived from them.
struct LayoutMetrics {
  int ruler_thickness = 20, ruler_label_inset = 5, seek_bar_height = 22, view_hit_tolerance = 6;
  int selection_handle = 5, thumb_margin = 8, thumb_caption = 24, list_margin = 6, list_gap = 8;
  int list_text_width = 144, shape_line_width = 3;
  int thumb_cell_width = 0, thumb_cell_height = 0, list_row_height = 0, list_row_width = 0;

  void DeriveBrowserSizes();
};
// MulDiv(base, dpi, 96) for every metric (the shape line width with the horizontal DPI).
LayoutMetrics ScaleLayoutMetrics(int dpi_x, int dpi_y);

}   // namespace zv
