/*
 * Keeps the low and high pairs in 0 to 255 as they are shown, typed or dragged. RGB has no pair of
 * its own: it is worked out from channels 0 to 2 and written back to them, so gray is untouched.
 * Every change edits the caller's Levels in place.
 */
#include "driver/filter/page_rules/level_rules.h"

#include <algorithm>

namespace zv::filter {

namespace {

uint16_t MinLow(const Levels& l) {
  return std::min({l.low[0], l.low[1], l.low[2]});
}
uint16_t MaxHigh(const Levels& l) {
  return std::max({l.high[0], l.high[1], l.high[2]});
}

void SetRgb(Levels* l, uint16_t low, uint16_t high) {
  for (int c = 0; c < 3; ++c) l->low[c] = low, l->high[c] = high;
}

}   // namespace

void ShownLevels(const Levels& levels, int channel, unsigned* low, unsigned* high) {
  if (channel == kRgbChannel) {
    *low = MinLow(levels);
    *high = MaxHigh(levels);
  } else {
    *low = levels.low[channel];
    *high = levels.high[channel];
  }
}

void MergeRgbLevels(Levels* levels) {
  SetRgb(levels, MinLow(*levels), MaxHigh(*levels));
}

void ApplyTypedLevel(Levels* levels, int channel, bool high, unsigned long value) {
  // Clamped before narrowing, since a typed 65536 would otherwise become 0 in 16 bits.
  const auto v = static_cast<uint16_t>(std::min<unsigned long>(value, 255));
  if (channel == kRgbChannel) {
    // Read before SetRgb overwrites it. Typing high 50 over a smallest low of 80 gives 50 and 80.
    const uint16_t other = high ? MinLow(*levels) : MaxHigh(*levels);
    SetRgb(levels, std::min(v, other), std::max(v, other));
    return;
  }
  uint16_t& lo = levels->low[channel];
  uint16_t& hi = levels->high[channel];
  (high ? hi : lo) = v;
  if (lo > hi) std::swap(lo, hi);
}

void ApplyDraggedLevel(Levels* levels, int channel, bool high, unsigned value) {
  const auto v = static_cast<uint16_t>(std::min(value, 255u));
  if (channel == kRgbChannel) {
    for (int c = 0; c < 3; ++c) (high ? levels->high : levels->low)[c] = v;
    return;
  }
  uint16_t& lo = levels->low[channel];
  uint16_t& hi = levels->high[channel];
  (high ? hi : lo) = v;
  if (lo > hi) std::swap(lo, hi);
  // 100/100 becomes 99/101, and 0/0 becomes 0/1.
  if (lo == hi) {
    if (lo > 0) --lo;
    if (hi < 255) ++hi;
  }
}

}   // namespace zv::filter
