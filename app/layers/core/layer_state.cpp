/*
 * Holds the one environment shared by the measurement layers and fills in its built-in defaults.
 * Settings start from the constructor, are scaled by SetDpi and can then be overlaid with stored
 * values. The free text and message functions forward to the services in that environment, which
 * supply a fallback when a callback is missing. The label-type rules at the end decide which
 * labels a kind may carry.
 */
#include "app/layers/core/layer_state.h"

#include <algorithm>

namespace zv::layers {

namespace {

// Gives a solid pen of width 0. The brush colour is only prepared here; the fill switch stays off.
void SetKind(KindDefaults& k, uint32_t color, uint8_t label, bool fillable) {
  k.pen = {0, 0, 0, color};
  k.label = label;
  if (fillable) k.brush = {0, 0xC0C0C0, 0};
}

const int32_t kBaseWidths[12] = {64, 128, 128, 96, 96, 96, 64, 128, 128, 96, 96, 96};

}   // namespace

LayerSettings::LayerSettings() {
  SetKind(kinds[kPoint], 0xFF3E00, 1, false);
  SetKind(kinds[kAngle], 0x00FFFF, 8, false);
  SetKind(kinds[kArc], 0x00FFD2, 2, false);
  SetKind(kinds[kAnnulus], 0x00C0C0, 7, true);
  SetKind(kinds[kTwoCircle], 0x00C027, 4, true);
  SetKind(kinds[kParallel], 0xC000FF, 4, false);
  SetKind(kinds[kParallel4], 0x800080, 4, false);
  SetKind(kinds[kVertical], 0x008000, 2, false);
  SetKind(kinds[kRectangle], 0x805000, 9, true);
  SetKind(kinds[kEllipse], 0x0042FF, 5, true);
  SetKind(kinds[kCircle], 0x00C0C0, 7, true);
  SetKind(kinds[kLine], 0x0000FF, 2, false);
  SetKind(kinds[kPoly], 0x508000, 9, true);
  SetKind(kinds[kCurve], 0x508000, 2, false);
  // Copied only after kCurve is complete, so both curve kinds start alike.
  kinds[kCurve2] = kinds[kCurve];
  for (int i = 0; i < 12; ++i) columns[i] = {i, 1};
  // Runs after the pens are set, because each dotted auxiliary pen takes its kind's pen colour.
  for (int k : {kParallel, kParallel4, kVertical}) {
    kinds[k].aux = 1;
    kinds[k].aux_pen = {2, 0, 0, kinds[k].pen.color};
  }
}

// Overwrites the current column widths too, so call it before loading stored ones. Adding 48
// before dividing by 96 rounds to nearest: at 144 DPI a width of 128 becomes 192 and the handle
// half-size 5, from 480 / 96.
void LayerSettings::SetDpi(int screen_dpi) {
  dpi = screen_dpi;
  int32_t d = screen_dpi;
  for (int i = 0; i < 12; ++i) widths[i] = default_widths[i] = (kBaseWidths[i] * d + 48) / 96;
  handle_half = (3 * d + 48) / 96;
  hit_tolerance = 3.2 * d / 96.0;
}

// Built on first use. References to it survive ResetLayerState, which assigns into the same
// object.
LayerEnvironment& LayerState() {
  static LayerEnvironment state;
  return state;
}

void ResetLayerState() {
  LayerEnvironment& env = LayerState();
  LayerServices kept;
  // The two callbacks must be moved out before the assignment below replaces the services. The DPI
  // also returns to 96, so SetDpi has to run again.
  kept.translate = std::move(env.services.translate);
  kept.message = std::move(env.services.message);
  env = LayerEnvironment();
  env.services = std::move(kept);
}

std::u16string LayerServices::Text(const char* key) const {
  return translate ? translate(key) : std::u16string();
}
void LayerServices::ShowMessage(const char* key) const {
  if (message) message(key);
}
void LayerServices::ShowWarning(const char* key) const {
  if (warning)
    warning(key);
  else
    ShowMessage(key);
}
bool LayerServices::Ask(const char* key) const {
  // Without a callback the answer is yes, so the caller's action goes ahead unasked.
  return !ask || ask(key);
}

std::u16string LayerText(const char* key) {
  return LayerState().services.Text(key);
}

void LookUpLayerTexts(LayerEnvironment& env) {
  // Indexed by label type, so the order must follow the type numbers used in GetAllowedLabelTypes.
  static const char* const kLabelKeys[12] = {
      "ids_label_none",      "ids_layerdll_coordinates", "ids_layerdll_sheet5",   "ids_layerdll_perimeter",
      "ids_layerdll_sheet9", "ids_label_axis",           "ids_label_radius",      "ids_layerdll_sheet3",
      "ids_layerdll_sheet6", "ids_layerdll_sheet4",      "ids_label_widthheight", "ids_name"};
  LayerSettings& st = env.settings;
  for (int i = 0; i < 12; ++i) {
    st.label_type_texts[i] = env.Text(kLabelKeys[i]);
    st.column_titles[i] = env.Text(("ids_layerdll_sheet" + std::to_string(i)).c_str());
  }
}

void ShowLayerMessage(const char* key) {
  LayerState().services.ShowMessage(key);
}

void ShowLayerWarning(const char* key) {
  LayerState().services.ShowWarning(key);
}

bool AskLayerQuestion(const char* key) {
  return LayerState().services.Ask(key);
}

std::span<const uint8_t> GetAllowedLabelTypes(int32_t kind) {
  // Static because the returned span only refers to the array. The first entry matters:
  // CorrectLabelType falls back to it.
  static const uint8_t point[] = {1, 11}, angle[] = {8, 11}, length[] = {2, 11}, rect[] = {9, 3, 10, 11},
                       ellipse[] = {9, 3, 5, 11}, poly[] = {9, 3, 11}, distance[] = {4, 11},
                       circle[] = {9, 3, 7, 6, 11};
  switch (kind) {
    case kPoint: return point;
    case kAngle: return angle;
    case kLine:
    case kVertical:
    case kArc:
    case kCurve:
    case kCurve2: return length;
    case kRectangle: return rect;
    case kEllipse: return ellipse;
    case kPoly: return poly;
    case kParallel:
    case kTwoCircle:
    case kParallel4: return distance;
    case kCircle:
    case kAnnulus: return circle;
    default: return {};
  }
}

uint8_t CorrectLabelType(int32_t kind, uint8_t type) {
  // No list contains 0, so it must pass before the search. Otherwise, type 9 on a line becomes 2,
  // and any type on kText becomes 0.
  if (type == 0) return 0;
  auto allowed = GetAllowedLabelTypes(kind);
  if (std::find(allowed.begin(), allowed.end(), type) != allowed.end()) return type;
  return allowed.empty() ? 0 : allowed[0];
}

}   // namespace zv::layers
