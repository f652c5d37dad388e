/*
 * Turns the values stored for one docking key into a DockPlace. ReadDockPlace stops at a missing
 * or unknown state, then reduces the alignment to one side with OneSide, clamps the size and takes
 * the floating rectangle through ParseNumberList.
 */
#include "platform/afx/state/dock_state.h"

#include <algorithm>

namespace afxstate {

uint32_t OneSide(uint32_t align) {
  for (uint32_t s : {kAlignLeft, kAlignTop, kAlignRight, kAlignBottom})
    if (align & s) return s;
  return 0;
}

std::vector<long> ParseNumberList(const std::u16string& text) {
  std::vector<long> out;
  size_t i = 0;
  while (i < text.size()) {
    bool neg = false;
    if (text[i] == u'-') neg = true, ++i;
    if (i >= text.size() || text[i] < u'0' || text[i] > u'9') break;
    long v = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && v < 100000000) v = v * 10 + (text[i++] - u'0');
    if (i < text.size() && text[i] >= u'0' && text[i] <= u'9') break;   // too long a number
    out.push_back(neg ? -v : v);
    if (i < text.size() && text[i] == u',') ++i;
  }
  return out;
}

bool ReadDockPlace(const DockValues& values, DockPlace& p) {
  // An unknown state is already in p when this returns false, so p counts only on true.
  if (!values.Dword(u"State", p.state) || p.state > kTabbed) return false;
  values.Dword(u"Alignment", p.align);
  p.align = OneSide(p.align);
  if (!p.align) p.align = kAlignLeft;
  values.Dword(u"DockedSize", p.size);
  p.size = std::clamp<uint32_t>(p.size, 16, 4000);
  values.Dword(u"Visible", p.visible);
  values.Dword(u"Order", p.order);
  std::u16string rect;
  if (values.Text(u"FloatRect", rect)) {
    const std::vector<long> v = ParseNumberList(rect);
    if (v.size() == 4 && v[2] > 0 && v[3] > 0 && v[2] < 8000 && v[3] < 8000) {
      p.has_float_rect = true;
      p.x = static_cast<int32_t>(v[0]);
      p.y = static_cast<int32_t>(v[1]);
      p.width = static_cast<int32_t>(v[2]);
      p.height = static_cast<int32_t>(v[3]);
    }
  }
  return true;
}

}   // namespace afxstate
