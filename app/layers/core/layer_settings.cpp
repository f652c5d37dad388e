/*
 * Moves the measurement settings between the global layer state and a key-value store. Loading
 * reads stored values over what the state already holds, so a missing number generally leaves the
 * present one, while unsuitable ones are dropped or clamped, depending on the Reader method used.
 * Saving writes the same names back, but deletes a column order or visibility that equals the
 * default. One table of kinds drives both directions and keeps their names in step. The DPI and
 * the default face must be set before loading, because the column widths and the face fallback
 * depend on them.
 */
#include "app/layers/core/layer_settings.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "app/layers/core/layer_state.h"
#include "app/layers/core/text_util.h"

namespace zv::layers {

namespace {

// The flags tell which groups of values a kind stores: a full pen, a fill switch with brush
// colour, and an auxiliary pen with its switch.
struct KindWord {
  int32_t kind;
  const char* word;
  bool pen, fill, aux;
};
// Each word is the prefix of stored names, so changing one makes values saved earlier unreachable.
// Rows are found by their kind field, not by position, so their order is free.
const KindWord kWords[] = {
    {kPoint, "POINT", false, false, false},
    {kAngle, "ANGLE", true, false, false},
    {kArc, "ARC", true, false, false},
    {kAnnulus, "ANNULUS", true, true, false},
    {kTwoCircle, "TWOCIRCLE", true, true, false},
    {kParallel, "PARALLEL", true, false, true},
    {kParallel4, "PARALLEL4", true, false, true},
    {kVertical, "VERTICAL", true, false, true},
    {kRectangle, "RECTANGLE", true, true, false},
    {kEllipse, "ELLIPSE", true, true, false},
    {kCircle, "CIRCLE", true, true, false},
    {kLine, "LINE", true, false, false},
    {kPoly, "POLY", true, true, false},
    {kCurve, "CURVE", true, false, false},
};

class Reader {
 public:
  explicit Reader(SettingsStore& s) : s_(s) {}
  void Any(const std::string& name, uint32_t& v) { s_.GetDword(name, v); }
  void Any(const std::string& name, int32_t& v) {
    // Read into a temporary so that a missing value leaves the default in v.
    uint32_t u;
    if (s_.GetDword(name, u)) v = int32_t(u);
  }
  // accepted only within lo..hi compared as unsigned; else the default stays
  void Range(const std::string& name, uint32_t& v, uint32_t lo, uint32_t hi) {
    uint32_t u;
    if (s_.GetDword(name, u) && u >= lo && u <= hi) v = u;
  }
  void Range(const std::string& name, int32_t& v, uint32_t lo, uint32_t hi) {
    // The default passes through the unsigned overload and comes back unchanged on rejection. A
    // stored 0xFFFFFFFF counts as a huge number, not -1, so a limit of 8 rejects it.
    uint32_t u = uint32_t(v);
    Range(name, u, lo, hi);
    v = int32_t(u);
  }
  // clamped as signed
  void Clamp(const std::string& name, int32_t& v, int32_t lo, int32_t hi) {
    uint32_t u;
    // Unlike Range, an outlying value moves to the nearest bound: with 0..5, a stored 9 gives 5
    // and 0xFFFFFFFF, read as -1, gives 0.
    if (s_.GetDword(name, u)) v = std::clamp(int32_t(u), lo, hi);
  }
  void ReadLabelTypeValue(const std::string& name, int32_t kind, uint8_t& label) {
    uint32_t u;
    if (!s_.GetDword(name, u)) {
      // Even without a stored value the label is checked against the kind, so the result is a type
      // the kind allows, or 0.
      label = CorrectLabelType(kind, label);
      return;
    }
    // Only the low byte counts, so the limit check comes after the cut: 0x100 reads as 0. A byte
    // above 11 becomes 11, a type that every kind in kWords allows.
    uint8_t b = uint8_t(u);
    label = b > 11 ? 11 : CorrectLabelType(kind, b);
  }

 private:
  SettingsStore& s_;
};

// Colour is taken as stored; a bad style or width is ignored on its own, leaving the other fields
// of the pen as read.
void Pen(Reader& r, const std::string& prefix, LogPen& pen, uint32_t max_width) {
  r.Any(prefix + ".lopnColor", pen.color);
  r.Range(prefix + ".lopnStyle", pen.style, 0, 4);
  r.Range(prefix + ".lopnWidth.x", pen.width, 0, max_width);
}

}   // namespace

// Expects a state that already holds the defaults, since nothing here restores them first.
void LoadLayerSettings(SettingsStore& store) {
  LayerSettings& st = LayerState().settings;
  Reader r(store);
  for (const KindWord& k : kWords) {
    KindDefaults& d = st.kinds[k.kind];
    std::string w = k.word;
    // A kind without a full pen still has a colour, stored under the same name a pen would use.
    if (k.pen)
      Pen(r, w + "_logpen", d.pen, 8);
    else
      r.Any(w + "_logpen.lopnColor", d.pen.color);
    if (k.fill) {
      r.Any(w + "_bBrush", d.fill);
      r.Any(w + "_logbrush.lbColor", d.brush.color);
    }
    r.ReadLabelTypeValue(w + "_label", k.kind, d.label);
    if (k.aux) {
      r.Any(w + "_blogpenx", d.aux);
      Pen(r, w + "_logpenx", d.aux_pen, 8);
    }
  }
  r.Any("POINT_len", st.kinds[kPoint].marker);
  r.Any("LINE_arrow1", st.kinds[kLine].arrow1);
  r.Any("LINE_arrow2", st.kinds[kLine].arrow2);
  // kCurve2 has no stored names of its own and mirrors kCurve, so the copy must follow the loop
  // that reads kCurve.
  st.kinds[kCurve2] = st.kinds[kCurve];

  ScalebarDefaults& sb = st.scalebar;
  // the editors offer widths 2..16, so whatever they wrote is accepted back
  r.Range("SCALEBAR_logpen.lopnWidth.x", sb.pen.width, 0, 16);
  r.Any("SCALEBAR_logpen.lopnColor", sb.pen.color);
  uint32_t u = 0;
  // Clamped as unsigned, so a stored negative number ends at 128, not at 4.
  if (store.GetDword("SCALEBAR_fontsize", u)) sb.font_size = int32_t(std::clamp<uint32_t>(u, 4, 128));
  r.Any("SCALEBAR_color", sb.color);
  r.Any("SCALEBAR_bkcolor", sb.bk_color);
  r.Any("SCALEBAR_bkmode", sb.bk_mode);
  if (store.GetDword("SCALEBAR_fnWeight", u)) sb.weight = int32_t(std::min<uint32_t>(u, 2));

  TextDefaults& t = st.text;
  r.Any("TEXT_bPen", t.frame);
  Pen(r, "TEXT_logpen", t.pen, 8);
  r.Any("TEXT_bBrush", t.fill);
  r.Any("TEXT_logbrush.lbColor", t.brush.color);
  if (store.GetDword("TEXT_logfont.lfHeight", u)) {
    int32_t h = int32_t(u);
    // The limits apply to the magnitude, and a height within them keeps its sign: -16 stays -16.
    // Widening to 64 bits before negating keeps the lowest 32-bit value from overflowing.
    int64_t a = h < 0 ? -int64_t(h) : h;
    t.font.height = a < 4 ? 4 : a > 128 ? 128 : h;
  }
  if (store.GetDword("TEXT_logfont.lfWeight", u) && (u == 400 || u == 700)) t.font.weight = int32_t(u);
  if (store.GetDword("TEXT_logfont.lfItalic", u)) t.font.italic = uint8_t(u);
  std::u16string face;
  // At most 31 units are accepted, which leaves room for the terminator in the 32-unit array.
  if (store.GetString("TEXT_logfont.lfFaceName", face) && !face.empty() && face.size() < 32)
    CopyUnits(t.font.face, 32, face);   // always terminated
  else
    CopyUnits(t.font.face, 32, UnitsView(st.default_face, 32));
  r.Any("TEXT_color", t.color);
  r.Range("TEXT_format", t.format, 0, 2);

  r.Any("AutoHilight", st.auto_highlight);
  r.Clamp("Decimal", st.decimal, 0, 5);
  r.Any("ShowAllAngle", st.show_all_angle);
  r.Any("DrawSize_Unit", st.draw_size_unit);
  r.Clamp("Label_FontSize", st.label_font_size, 5, 72);
  r.Any("Label_Color", st.label_color);
  r.Any("Label_Name", st.label_name);
  r.Clamp("Cursor", st.cursor_style, 0, 2);

  // The all-zero order fails the check on order[1] below, so a missing stored order ends as the
  // natural one.
  int32_t order[12] = {}, visible[12], widths[12];
  uint8_t raw[48];
  if (store.GetBinary48("MeasureListOrder", raw)) std::memcpy(order, raw, 48);
  for (auto& v : visible) v = 1;
  if (store.GetBinary48("MeasureListVisible", raw)) std::memcpy(visible, raw, 48);
  // The present widths serve as defaults and go through the same limits as stored ones.
  std::copy(std::begin(st.widths), std::end(st.widths), widths);
  if (store.GetBinary48("MeasureListWidth", raw)) std::memcpy(widths, raw, 48);
  // The limit is 320 pixels at 96 DPI, scaled with rounding: 480 at 144 DPI.
  uint32_t max_width = uint32_t((320 * st.dpi + 48) / 96);
  for (int i = 0; i < 12; ++i) {
    st.columns[i].visible = visible[i];
    // As unsigned, a negative width becomes huge and is cut to the maximum instead of being raised
    // to 16.
    uint32_t w = uint32_t(widths[i]);
    st.widths[i] = w > max_width ? int32_t(max_width) : w < 16 ? 16 : int32_t(w);
  }
  // Columns 0 and 1 cannot be hidden, whatever was stored. Visibility goes by display position,
  // widths by column kind.
  st.columns[0].visible = st.columns[1].visible = 1;
  std::set<int32_t> seen;
  bool valid = order[0] == 0 && order[1] == 1;
  // Twelve distinct values within 0..11 form a full permutation; insert reports a duplicate
  // through second. One bad entry rejects the whole order, so no column can be lost or shown
  // twice.
  for (int i = 0; valid && i < 12; ++i) valid = order[i] >= 0 && order[i] < 12 && seen.insert(order[i]).second;
  for (int i = 0; i < 12; ++i) st.columns[i].kind = valid ? order[i] : i;
}

// Writes values as they stand, without limits; those are applied on the next load. The names must
// match the ones LoadLayerSettings reads.
void SaveLayerSettings(SettingsStore& store) {
  const LayerSettings& st = LayerState().settings;
  auto dw = [&](const std::string& n, uint32_t v) { store.SetDword(n, v); };
  auto pen = [&](const std::string& p, const LogPen& pen) {
    dw(p + ".lopnColor", pen.color), dw(p + ".lopnStyle", pen.style), dw(p + ".lopnWidth.x", uint32_t(pen.width));
  };
  for (const KindWord& k : kWords) {
    const KindDefaults& d = st.kinds[k.kind];
    std::string w = k.word;
    if (k.pen)
      pen(w + "_logpen", d.pen);
    else
      dw(w + "_logpen.lopnColor", d.pen.color);
    if (k.fill) dw(w + "_bBrush", uint32_t(d.fill)), dw(w + "_logbrush.lbColor", d.brush.color);
    dw(w + "_label", d.label);
    if (k.aux) dw(w + "_blogpenx", uint32_t(d.aux)), pen(w + "_logpenx", d.aux_pen);
  }
  dw("POINT_len", uint32_t(st.kinds[kPoint].marker));
  dw("LINE_arrow1", uint32_t(st.kinds[kLine].arrow1));
  dw("LINE_arrow2", uint32_t(st.kinds[kLine].arrow2));
  const ScalebarDefaults& sb = st.scalebar;
  dw("SCALEBAR_logpen.lopnWidth.x", uint32_t(sb.pen.width));
  dw("SCALEBAR_logpen.lopnColor", sb.pen.color);
  dw("SCALEBAR_fontsize", uint32_t(sb.font_size));
  dw("SCALEBAR_color", sb.color);
  dw("SCALEBAR_bkcolor", sb.bk_color);
  dw("SCALEBAR_bkmode", uint32_t(sb.bk_mode));
  dw("SCALEBAR_fnWeight", uint32_t(sb.weight));
  const TextDefaults& t = st.text;
  dw("TEXT_bPen", uint32_t(t.frame));
  pen("TEXT_logpen", t.pen);
  dw("TEXT_bBrush", uint32_t(t.fill));
  dw("TEXT_logbrush.lbColor", t.brush.color);
  dw("TEXT_logfont.lfHeight", uint32_t(t.font.height));
  dw("TEXT_logfont.lfWeight", uint32_t(t.font.weight));
  dw("TEXT_logfont.lfItalic", t.font.italic);
  store.SetString("TEXT_logfont.lfFaceName", std::u16string(UnitsView(t.font.face, 32)));
  dw("TEXT_color", t.color);
  dw("TEXT_format", uint32_t(t.format));
  dw("AutoHilight", uint32_t(st.auto_highlight));
  dw("Decimal", uint32_t(st.decimal));
  dw("ShowAllAngle", uint32_t(st.show_all_angle));
  dw("DrawSize_Unit", uint32_t(st.draw_size_unit));
  dw("Label_FontSize", uint32_t(st.label_font_size));
  dw("Label_Color", st.label_color);
  dw("Label_Name", uint32_t(st.label_name));
  dw("Cursor", uint32_t(st.cursor_style));
  int32_t order[12], visible[12];
  bool natural = true, all_visible = true;
  for (int i = 0; i < 12; ++i) {
    order[i] = st.columns[i].kind, visible[i] = st.columns[i].visible;
    // Both flags stay true only if all twelve positions hold their default.
    natural = natural && order[i] == i;
    all_visible = all_visible && visible[i] != 0;
  }
  uint8_t raw[48];
  // Deleting the value makes the next load fall back to the natural order, and also removes an
  // older custom order that would otherwise return.
  if (natural)
    store.Delete("MeasureListOrder");
  else
    std::memcpy(raw, order, 48), store.SetBinary48("MeasureListOrder", raw);
  if (all_visible)
    store.Delete("MeasureListVisible");
  else
    std::memcpy(raw, visible, 48), store.SetBinary48("MeasureListVisible", raw);
  // The 48 bytes are twelve 32-bit integers. Widths are written even when they equal the defaults.
  std::memcpy(raw, st.widths, 48);
  store.SetBinary48("MeasureListWidth", raw);
}

}   // namespace zv::layers
