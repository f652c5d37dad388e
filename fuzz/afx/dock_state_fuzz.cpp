// The saved docking layout read back from values whose type and bytes come from the fuzz input, read
// as the framework's Win32 side reads them (only a four-byte DWORD is a number, texts end within their
// bytes): a place that is taken has a known state, one side, a clamped size and a floating rectangle
// of sides 1 to 7999; the tab list's numbers fit in 32 bits.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "platform/afx/state/dock_state.h"
#include "platform/afx/state/registry_value.h"

namespace {

struct Value {
  uint32_t type = 0;
  const uint8_t* bytes = nullptr;
  size_t size = 0;
};

class FuzzValues : public afxstate::DockValues {
 public:
  std::map<std::u16string, Value> values;
  bool Dword(const char16_t* name, uint32_t& v) const override {
    auto it = values.find(name);
    if (it == values.end()) return false;
    auto got = regvalue::Dword(it->second.type, it->second.bytes, it->second.size);
    if (got) v = *got;
    return got.has_value();
  }
  bool Text(const char16_t* name, std::u16string& v) const override {
    auto it = values.find(name);
    if (it == values.end() || it->second.type != regvalue::kString) return false;
    v = regvalue::Text(it->second.bytes, it->second.size);
    return true;
  }
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char16_t* const kNames[] = {u"State", u"Alignment", u"DockedSize", u"Visible",
                                           u"Order", u"FloatRect", u"Tabs",       u"Active"};
  FuzzValues key;
  size_t at = 0;
  for (const char16_t* name : kNames) {
    if (at + 2 > size) break;
    const uint8_t type = data[at], length = data[at + 1];
    at += 2;
    const size_t n = std::min<size_t>(length, size - at);
    if (type & 0x80) {   // the value is there
      key.values[name] = Value{static_cast<uint32_t>(type & 7), data + at, n};
      at += n;
    }
  }
  afxstate::DockPlace place;
  if (afxstate::ReadDockPlace(key, place)) {
    if (place.state > afxstate::kTabbed || afxstate::OneSide(place.align) != place.align || place.align == 0 ||
        place.size < 16 || place.size > 4000)
      __builtin_trap();
    if (place.has_float_rect && (place.width < 1 || place.width > 7999 || place.height < 1 || place.height > 7999))
      __builtin_trap();
  }
  std::u16string tabs;
  if (key.Text(u"Tabs", tabs))
    for (long id : afxstate::ParseNumberList(tabs))
      if (id < -999999999 || id > 999999999) __builtin_trap();
  return 0;
}
