/*
 * Builds the measurement page as one string, converting UTF-16 texts to UTF-8 and escaping them on
 * the way. MeasureHtml collects the visible column kinds once and uses that list for the header
 * and for each shape's cells, so both keep the same order. Settings and units are read from shared
 * state at the time of the call, and nothing is written back. The title helper also serves outputs
 * other than this page.
 */
#include "app/layers/panes/measure_html.h"

#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"

namespace zv::layers {

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // A high surrogate joins the low one after it: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
    // = 0x1F600, written as the four bytes F0 9F 98 80. The extra step of i skips the low half.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string HtmlText(std::u16string_view text) {
  std::string utf8 = ToUtf8(text), out;
  out.reserve(utf8.size());
  // Going byte by byte is enough, because the bytes of a multi-byte UTF-8 character are all 0x80
  // or above and can't match the four ASCII characters.
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c; break;
    }
  }
  return out;
}

namespace {

// The footer's translated format must hold exactly one %s (and no other conversion); otherwise a
// fixed one is used, since the translation data lies outside the program.
std::u16string FooterText(const std::u16string& unit_name) {
  std::u16string format = LayerText("ids_layerdll_uintanglename");
  size_t conversions = 0, at = std::u16string::npos;
  bool ok = true;
  // This pass only checks the format and notes where %s stands; a doubled %% is allowed. A second
  // %s, another conversion or a lone % at the end rejects the whole text.
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != u'%') continue;
    if (i + 1 < format.size() && format[i + 1] == u'%') {
      ++i;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == u's' && conversions == 0) {
      at = i, ++conversions, ++i;
      continue;
    }
    ok = false;
  }
  // The 6 is the index of the % in the fixed text, which the loop below replaces along with the s
  // after it.
  if (!ok || conversions != 1) format = u"Unit: %s, angle: ", at = 6;
  std::u16string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (i == at) {
      out += unit_name;
      ++i;
    } else if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'%') {
      out += u'%';
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}   // namespace

std::u16string ColumnTitleWithUnit(const CLayerSet& set, int32_t kind) {
  const LayerSettings& st = LayerState().settings;
  if (kind < 0 || kind >= 12) return {};
  std::u16string title = st.column_titles[kind];
  if (!st.draw_size_unit) return title;
  bool calibrated = set.IsCalibrated();
  // Without calibration, length and area titles stay bare, while the angle title further down gets
  // its symbol either way.
  if (calibrated && (kind == 3 || kind == 5 || kind == 9 || kind == 10 || kind == 11)) {
    std::u16string sym;
    AppendUnitSymbol(sym, true);
    return title + u"(" + sym + u")";
  }
  if (calibrated && kind == 4) {
    std::u16string sym;
    AppendSquaredUnitSymbol(sym, true);
    return title + u"(" + sym + u")";
  }
  if (kind == 6) {
    // An angle unit outside 0 to 2 falls back to degrees, so the key built from it names one of
    // three texts.
    int a = Units().angle_unit >= 0 && Units().angle_unit <= 2 ? Units().angle_unit : kDegree;
    std::string key = "ids_angle_sym" + std::to_string(a);
    return title + u"(" + LayerText(key.c_str()) + u")";
  }
  return title;
}

std::string MeasureHtml(const CLayerSet& set) {
  const LayerSettings& st = LayerState().settings;
  std::vector<int32_t> kinds;
  for (const MeasureColumn& c : st.columns)
    if (c.visible && c.kind >= 0 && c.kind < 12) kinds.push_back(c.kind);
  std::string h;
  h += "<html><head>\r\n";
  h += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n";
  h += "<meta name=\"GENERATOR\" content=\"layerdll\">\r\n";
  h += "</head><body><br>\r\n";
  h += "<table border=\"1\" align=\"center\" width=\"100%\">\r\n";
  h += "<tr align=\"center\"><th>" + HtmlText(LayerText("ids_layerdll_layername")) + "</th>";
  for (int32_t k : kinds) h += "<th>" + HtmlText(st.column_titles[k]) + "</th>";
  h += "</tr>\r\n";
  for (const auto& layer : set.layers_) {
    if (!layer) continue;
    size_t n = layer->shapes_.size();
    std::u16string name(layer->name_);
    if (name.empty()) name = LayerText("ids_layerdll_noname");
    // an empty layer still spans its own row (rowspan 0 would swallow the rows after it)
    h += "<tr align=\"center\"><th rowspan=" + std::to_string(n ? n : 1) + ">" + HtmlText(name) + "</th>";
    if (n == 0) {
      for (size_t k = 0; k < kinds.size(); ++k) h += "<td>&nbsp;</td>";
      h += "</tr>\r\n";
      continue;
    }
    for (size_t i = 0; i < n; ++i) {
      std::u16string cells[12];
      // A null shape leaves its cells empty but still makes a row, since the rowspan above counted
      // it.
      if (layer->shapes_[i]) GetMeasureCells(*layer->shapes_[i], static_cast<int32_t>(i), cells);
      // The first shape continues the row opened with the layer's name. With 3 shapes the name
      // cell has rowspan 3, and only the second and third open rows of their own.
      if (i > 0) h += "<tr align=\"center\">";
      for (int32_t k : kinds) h += "<td>" + (cells[k].empty() ? std::string("&nbsp;") : HtmlText(cells[k])) + "</td>";
      h += "</tr>\r\n";
    }
  }
  const UnitTable& units = Units();
  // Slot 0 serves an uncalibrated set and also an index outside the 12 slots.
  int unit = set.IsCalibrated() && units.current >= 0 && units.current < 12 ? units.current : 0;
  std::u16string footer = FooterText(std::u16string(units.slots[unit].name));
  int angle = units.angle_unit >= 0 && units.angle_unit <= 2 ? units.angle_unit : kDegree;
  std::string angle_key = "ids_angle_" + std::to_string(angle);
  // The tables lose blanks at the ends of their texts: the angle unit's name is set apart here.
  if (!footer.empty() && footer.back() != u' ' && footer.back() != u'\t') footer += u' ';
  footer += LayerText(angle_key.c_str());
  // The footer spans the visible columns and the layer name column.
  h += "<tr><td align=\"right\" colspan=" + std::to_string(kinds.size() + 1) + "><font size=-2>" + HtmlText(footer) +
       "</font></td></tr>\r\n";
  h += "</table></body></html>";
  return h;
}

}   // namespace zv::layers
