// The measurement module's settings read from a store whose every value comes from the fuzz input, as
// the registry would hand them over (numbers of four bytes, texts up to their first NUL, binary values
// of 48 bytes). Shapes of every kind then take those defaults and are drawn, measured and listed; the
// settings saved and read again save the same values.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/layers/core/draw_surface.h"
#include "app/layers/core/layer_set.h"
#include "app/layers/core/layer_settings.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/shapes.h"
#include "platform/afx/state/registry_value.h"

using namespace zv::layers;

namespace {

// A cursor over the fuzz bytes, which it does not own. Every read moves at forward, so the order
// in which settings are asked for decides which bytes each one gets.
struct Input {
  const uint8_t* data;
  size_t size, at = 0;
  // Once the input is used up this gives 0, which is even, so the store's readers then take the
  // value as present rather than missing.
  uint8_t Next8() { return at < size ? data[at++] : 0; }
  // All or nothing: a request that does not fit returns null and leaves at where it was. With 3
  // bytes left, Take(48) fails but a later Take(2) still succeeds.
  const uint8_t* Take(size_t n) {
    if (at + n > size) return nullptr;
    const uint8_t* p = data + at;
    at += n;
    return p;
  }
};

// Each read takes a byte that says whether the value is there, then its bytes.
class FuzzStore : public SettingsStore {
 public:
  explicit FuzzStore(Input& in) : in_(in) {}
  // The name is ignored, so asking twice for one setting can give two different values. When the
  // result is false, value keeps what the caller had in it.
  bool GetDword(const std::string&, uint32_t& value) override {
    const uint8_t pick = in_.Next8();
    if (pick & 1) return false;
    // The top three bits give the length: 0x80 is even, so present, with 4 bytes, while 0xE0
    // claims 7. Lengths other than 4 put wrongly sized registry data before the conversion.
    const size_t n = pick >> 5;   // a value of 0 to 7 bytes
    const uint8_t* p = in_.Take(n);
    auto v = regvalue::Dword(regvalue::kDword, p, p ? n : 0);
    if (v) value = *v;
    return v.has_value();
  }
  bool GetString(const std::string&, std::u16string& value) override {
    const uint8_t pick = in_.Next8();
    if (pick & 1) return false;
    // The count is in bytes, so 64 makes 32 UTF-16 units. A pick of 0x06 takes 3 bytes, which ends
    // in the middle of a unit.
    const size_t n = std::min<size_t>(pick >> 1, 64);   // the Win32 side reads 32 units at most
    const uint8_t* p = in_.Take(n);
    // If the bytes ran out, the text is made from null and length 0, and the value still counts as
    // present.
    value = regvalue::Text(p, p ? n : 0, 32);
    return true;
  }
  bool GetBinary48(const std::string&, uint8_t value[48]) override {
    if (in_.Next8() & 1) return false;
    const uint8_t* p = in_.Take(48);
    if (!p) return false;
    std::memcpy(value, p, 48);
    return true;
  }
  // Writes are dropped, so nothing saved here can change what later reads return; the save and
  // reload check uses MapStore instead.
  void SetDword(const std::string&, uint32_t) override {}
  void SetString(const std::string&, const std::u16string&) override {}
  void SetBinary48(const std::string&, const uint8_t*) override {}
  void Delete(const std::string&) override {}

 private:
  Input& in_;
};

// What SaveLayerSettings writes, and reads back.
class MapStore : public SettingsStore {
 public:
  std::map<std::string, uint32_t> dwords;
  std::map<std::string, std::u16string> strings;
  std::map<std::string, std::vector<uint8_t>> binaries;
  bool GetDword(const std::string& n, uint32_t& v) override {
    auto it = dwords.find(n);
    // The comma expression assigns only after the name was found and then yields true, so a
    // missing name leaves v untouched.
    return it != dwords.end() && (v = it->second, true);
  }
  bool GetString(const std::string& n, std::u16string& v) override {
    auto it = strings.find(n);
    return it != strings.end() && (v = it->second, true);
  }
  bool GetBinary48(const std::string& n, uint8_t v[48]) override {
    auto it = binaries.find(n);
    return it != binaries.end() && (std::memcpy(v, it->second.data(), 48), true);
  }
  void SetDword(const std::string& n, uint32_t v) override { dwords[n] = v; }
  void SetString(const std::string& n, const std::u16string& v) override { strings[n] = v; }
  // Exactly 48 bytes are stored under each name, which is what lets GetBinary48 copy 48 without
  // checking the length.
  void SetBinary48(const std::string& n, const uint8_t* v) override { binaries[n].assign(v, v + 48); }
  // Only binary values are erased; a number or text under the same name stays.
  void Delete(const std::string& n) override { binaries.erase(n); }
  // Names count as well as values, so a setting saved in just one of the two stores makes them
  // unequal.
  bool operator==(const MapStore& o) const {
    return dwords == o.dwords && strings == o.strings && binaries == o.binaries;
  }
};

class NullSurface : public DrawSurface {
 public:
  bool SetPen(const LogPen&) override { return true; }
  bool SetBrush(const LogBrush*) override { return true; }
  void Line(Pt, Pt) override {}
  void Rectangle(const Rc&) override {}
  void Ellipse(const Rc&) override {}
  void Polygon(const Pt*, int) override {}
  void Polyline(const Pt*, int) override {}
  void Arc(const Rc&, Pt, Pt) override {}
  void InvertSquare(const Rc&) override {}
  bool MeasureText(std::u16string_view t, int32_t& w, int32_t& h) override {
    w = int32_t(t.size()) * 7, h = 12;
    return true;
  }
  void Text(std::u16string_view, const Rc&, uint32_t, uint32_t) override {}
  void Frame(const Rc&, uint32_t) override {}
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The settings are shared between runs. The static copy is taken once, before the first load
  // changes them, and put back at the start of each run, so a crash depends on its own input
  // alone.
  static const LayerSettings kBuiltIn = LayerState().settings;
  LayerState().settings = kBuiltIn;
  Input input{data, size};
  FuzzStore store(input);
  LoadLayerSettings(store);

  const LayerSettings& st = LayerState().settings;
  // Whatever text came from the store, the last of the face name's 32 units must be zero, so that
  // it ends within its field.
  if (st.text.font.face[31] != 0) __builtin_trap();
  // Each of the 12 column kinds must lie in 0 to 11, whatever number was loaded.
  for (int i = 0; i < 12; ++i)
    if (st.columns[i].kind < 0 || st.columns[i].kind >= 12) __builtin_trap();

  CLayerSet set{LayerState()};
  set.image_rect_ = {0, 0, 4000, 3000};
  // The layer is built with a pointer to set, so set has to exist first and outlive it.
  auto layer = std::make_unique<CLayer>(&set);
  // Shapes are made only after the load, since they take their defaults from the settings then in
  // force. Adopt receives ownership of each.
  layer->Adopt(std::make_unique<Point>(LayerState(), Pt{100, 100}));
  layer->Adopt(std::make_unique<Rect>(LayerState(), 0, Rc{10, 10, 200, 150}));
  layer->Adopt(std::make_unique<Circle>(LayerState(), 0, Pt{50, 50}));
  layer->Adopt(std::make_unique<Poly>(LayerState(), kPoly, Pt{5, 5}));
  layer->Adopt(std::make_unique<Line2>(LayerState(), 0, Pt{20, 20}));
  layer->Adopt(std::make_unique<Angle>(LayerState(), Pt{30, 30}, false));
  layer->Adopt(std::make_unique<Text>(LayerState(), Rc{10, 10, 100, 40}));
  layer->Adopt(std::make_unique<Scalebar>(LayerState(), Pt{50, 50}, 0.001, 100));
  NullSurface dc;
  for (size_t i = 0; i < layer->shapes_.size(); ++i) {
    Shape& s = *layer->shapes_[i];
    s.Draw(dc);
    s.DrawHandles(dc);
    s.CalcLabelRect(dc);
    PropertyRecord rec;
    rec.request = 7;
    s.GetProperties(rec);
    MeasureRow row;
    // The row index follows the shape index, so a measure row is requested for every shape in the
    // layer.
    layer->GetMeasureRow(static_cast<int32_t>(i), row);
  }
  // After the move the local layer pointer is null; the set owns the layer and its shapes from
  // here on.
  set.layers_.push_back(std::move(layer));

  // Saved, read and saved again: the same values.
  MapStore first, second;
  // Two saves are compared, not a save with the fuzz input, because loading can turn down or
  // convert what it was given. The first save holds the settings as accepted, and loading them
  // must lose nothing.
  SaveLayerSettings(first);
  LoadLayerSettings(first);
  SaveLayerSettings(second);
  if (!(first == second)) __builtin_trap();
  return 0;
}
