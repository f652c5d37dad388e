// The environment of the measurement layers: the user's settings (default appearance per kind,
// label and value switches, the hit sizes), the shell's services (texts, messages, editors) and the
// loading flag.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace zv::layers {

class CLayerSet;

// MeasureKind
enum : int32_t {
  kPoint = 0,
  kAngle = 1,
  kLine = 2,
  kRectangle = 3,
  kEllipse = 5,
  kPoly = 6,
  kText = 7,
  kParallel = 8,
  kVertical = 9,
  kCircle = 10,
  kArc = 11,
  kAnnulus = 12,
  kTwoCircle = 13,
  kParallel4 = 14,
  kScalebar = 15,
  kCurve = 16,
  kCurve2 = 17
};

struct LogPen {
  uint32_t style = 0;    // 0..4: solid, dash, dot, dash-dot, dash-dot-dot
  int32_t width = 0;     // lopnWidth.x
  int32_t width_y = 0;   // not used
  uint32_t color = 0;    // 0x00BBGGRR
  friend bool operator==(const LogPen&, const LogPen&) = default;
};
struct LogBrush {
  uint32_t style = 0;   // BS_SOLID is 0
  uint32_t color = 0;
  uint32_t hatch = 0;
  friend bool operator==(const LogBrush&, const LogBrush&) = default;
};

struct KindDefaults {
  LogPen pen;
  int32_t fill = 0;
  LogBrush brush;
  uint8_t label = 0;
  int32_t marker = 8;               // POINT
  int32_t arrow1 = 0, arrow2 = 0;   // LINE
  int32_t aux = 0;                  // PARALLEL, PARALLEL4, VERTICAL
  LogPen aux_pen;
};

struct LogFont16 {
  int32_t height = -16, width = 0, escapement = 0, orientation = 0, weight = 400;
  uint8_t italic = 0, underline = 0, strike_out = 0, charset = 1, out_precision = 0, clip_precision = 0, quality = 0,
          pitch_and_family = 0;
  char16_t face[32] = {};
  friend bool operator==(const LogFont16&, const LogFont16&) = default;
};

struct TextDefaults {
  int32_t frame = 0;
  LogPen pen{0, 0, 0, 0x800000};
  int32_t fill = 0;
  LogBrush brush{0, 0xC0C0C0, 0};
  LogFont16 font;
  uint32_t color = 0x0000FF;
  int32_t format = 1;
};

struct ScalebarDefaults {
  LogPen pen{0, 8, 0, 0x0000FF};
  int32_t font_size = 16;
  uint32_t color = 0x0000FF;
  uint32_t bk_color = 0xFFFFFF;
  int32_t bk_mode = 1;
  int32_t weight = 0;
};

struct MeasureColumn {
  int32_t kind = 0;
  int32_t visible = 1;
};

// What the user chooses for the measurement layers, read from and saved to the settings key: the
// default appearance per kind, the label and value switches, the measurement table's columns, the
// cursor style, the DPI-scaled hit sizes, and the translated label-type texts and column titles.
struct LayerSettings {
  KindDefaults kinds[18];
  TextDefaults text;
  ScalebarDefaults scalebar;
  int32_t label_font_size = 15;
  uint32_t label_color = 0x0000FF;
  int32_t label_name = 1;
  int32_t decimal = 1;   // decimals index 0..5
  int32_t auto_highlight = 1;
  int32_t show_all_angle = 0;
  int32_t draw_size_unit = 1;
  int32_t cursor_style = 0;
  int32_t dpi = 96;             // horizontal screen DPI
  int32_t handle_half = 3;      // device pixels
  double hit_tolerance = 3.2;   // device pixels
  MeasureColumn columns[12];    // display order
  int32_t default_widths[12] = {64, 128, 128, 96, 96, 96, 64, 128, 128, 96, 96, 96};
  int32_t widths[12] = {64, 128, 128, 96, 96, 96, 64, 128, 128, 96, 96, 96};   // by column kind
  char16_t default_face[32] = {};
  std::u16string label_type_texts[12];   // by LabelType
  std::u16string column_titles[12];      // by column kind

  LayerSettings();
  // Sets the DPI-scaled handle size and hit tolerance.
  void SetDpi(int dpi);
};

// What the shell provides to the measurement layers: texts, messages, questions, the editors of the
// Win32 side, the clipboard copy and the report of changes that belong to no set. Each one may be
// missing; the answers without it are given with each.
struct LayerServices {
  // The translated text of a key; empty when the key has none.
  std::function<std::u16string(const char* key)> translate;
  // Shows the translated text of a key in an error message box.
  std::function<void(const char* key)> message;
  // The same in a warning message box; without it the message service shows it.
  std::function<void(const char* key)> warning;
  // Asks the translated text of a key as a Yes/No question; true for Yes. Without it the answer is Yes.
  std::function<bool(const char* key)> ask;

  // The editors of the Win32 side, each answering true for OK. parent is the view window or null.
  // Text: the text in and out. Length bar: metres in (0 when none is proposed) and out. Pixel bar:
  // pixels in and out.
  std::function<bool(void* parent, std::u16string& text)> edit_text;
  std::function<bool(void* parent, double& metres)> edit_bar_length;
  std::function<bool(void* parent, int32_t& pixels)> edit_bar_pixels;
  // Changes of the unit table and the angle settings (kEventUnitTable, kEventAngleUnit,
  // kEventShowAllAngles), which belong to no set: the panes and the application's layer callback
  // hear them through this.
  std::function<void(int32_t event)> units_changed;
  // Puts the selected shapes of a set on the clipboard (Win32 side); nothing without it.
  std::function<void(CLayerSet& set)> copy_selection;

  std::u16string Text(const char* key) const;
  void ShowMessage(const char* key) const;
  void ShowWarning(const char* key) const;
  bool Ask(const char* key) const;
};

// The measurement layers' whole environment: the user's settings, the shell's services, and what
// holds while a block is parsed or a shape drawn.
struct LayerEnvironment {
  LayerSettings settings;
  LayerServices services;
  bool loading = false;   // g_LayerLoading: a layer block is being parsed
  // g_DrawingWindow: the view window in which a shape is being drawn, or null.
  void* drawing_window = nullptr;

  std::u16string Text(const char* key) const { return services.Text(key); }
};

LayerEnvironment& LayerState();
// Restores the built-in settings and forgets every service but the texts and messages (tests and
// start-up).
void ResetLayerState();

std::u16string LayerText(const char* key);
// The translated label-type texts and column titles ("ids_layerdll_sheet%d").
void LookUpLayerTexts(LayerEnvironment& env);
void ShowLayerMessage(const char* key);
void ShowLayerWarning(const char* key);
bool AskLayerQuestion(const char* key);

// The label types a kind allows, in the order the grid lists them; the first is the fallback.
std::span<const uint8_t> GetAllowedLabelTypes(int32_t kind);
// 0 stays 0; a type the kind does not allow becomes the first allowed one (0 when none is).
uint8_t CorrectLabelType(int32_t kind, uint8_t type);

}   // namespace zv::layers
