// The exchange record between a shape (or a pair of shapes) and the property grid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/layers/core/geometry.h"
#include "app/layers/core/layer_state.h"

namespace zv::layers {

// The values are positional and the item comments below use them as numbers (kPropFont is 8,
// kPropName is 23), so a new id belongs at the end.
enum PropertyId : int32_t {
  kPropSize = 0,
  kPropLineWidth,
  kPropLineColor,
  kPropLineStyle,
  kPropFill,
  kPropFillColor,
  kPropArrow1,
  kPropArrow2,
  kPropFont,
  kPropTextColor,
  kPropTextAlign,
  kPropFrame,
  kPropMLine,
  kPropMLineWidth,
  kPropMLineColor,
  kPropMLineStyle,
  kPropEditText,
  kPropLabelType,
  kPropFontSize,
  kPropLengthText,
  kPropBkColor,
  kPropTransparent,
  kPropFontWeight,
  kPropName
};

// What second and third hold depends on the id: the limits 0 and 8 for a line width, the default
// colour in second for a line colour, the label type in second for kPropLabelType.
struct AppearanceItem {
  int32_t id = 0;
  int32_t value = 0, second = 0, third = 0;
  LogFont16 font;        // id 8
  std::u16string text;   // ids 16, 19, 23 (at most 45 characters)
};

// form decides which member counts: point for 0, points for 1.
struct PointItem {
  int32_t form = 0;   // 0 one point, 1 a point list
  std::u16string name;
  Pt point;
  std::vector<Pt> points;
};

struct ResultItem {
  std::u16string name;    // at most 63 characters
  std::u16string value;   // at most 127 characters
};

// Bits that can be combined: 5 asks for appearance and results.
enum : int32_t { kRequestAppearance = 1, kRequestPoints = 2, kRequestResults = 4 };

struct PropertyRecord {
  int32_t request = 0;
  std::vector<AppearanceItem> appearance;
  std::vector<PointItem> coordinates;
  std::vector<ResultItem> results;

  void AddValue(int32_t id, int32_t value) { appearance.push_back({id, value, 0, 0, {}, {}}); }
  void AddRange(int32_t id, int32_t value, int32_t lo, int32_t hi) {
    appearance.push_back({id, value, lo, hi, {}, {}});
  }
  void AddFont(const LogFont16& f) {
    AppearanceItem it;
    it.id = kPropFont, it.font = f;
    appearance.push_back(it);
  }
  void AddText(int32_t id, std::u16string text) {
    AppearanceItem it;
    it.id = id, it.text = text.substr(0, 45);
    appearance.push_back(it);
  }
  void AddPoint(std::u16string name, Pt p) { coordinates.push_back({0, std::move(name), p, {}}); }
  // Copies the n points, so the caller's array may go afterwards.
  void AddPointList(const Pt* pts, int n) { coordinates.push_back({1, {}, {}, std::vector<Pt>(pts, pts + n)}); }
  void AddResult(std::u16string name, std::u16string value) {
    results.push_back({name.substr(0, 63), value.substr(0, 127)});
  }
  void Clear() { appearance.clear(), coordinates.clear(), results.clear(); }
  // Trades the requested lists with another record.
  void Exchange(PropertyRecord& other) {
    // The other record's request decides, not this one's. Swapping leaves each side with the
    // other's former list, and a list whose bit is not set stays where it was.
    if (other.request & kRequestAppearance) appearance.swap(other.appearance);
    if (other.request & kRequestPoints) coordinates.swap(other.coordinates);
    if (other.request & kRequestResults) results.swap(other.results);
  }
};

}   // namespace zv::layers
