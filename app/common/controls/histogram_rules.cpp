/*
 * Integer arithmetic that links levels 0..255 with pixel positions on a plot, keeping no state of
 * its own. LevelX maps a level to a pixel and DragLevel goes the other way. HitMarker places both
 * markers with LevelX and returns 1 or 2, the marker number ApplyDrag expects when it writes a
 * level into the caller's Range.
 */
#include "app/common/controls/histogram_rules.h"

#include <algorithm>

namespace zv::histogram {

void MarkerLevels(int low, int high, int* draw_low, int* draw_high) {
  if (low > high) std::swap(low, high);
  if (low == high) {
    // At the ends of the scale one side cannot move: 0,0 becomes 0,1 and 255,255 becomes 254,255,
    // while 100,100 becomes 99,101.
    low = low < 2 ? 0 : low - 1;
    high = high >= 254 ? 255 : high + 1;
  }
  *draw_low = low;
  *draw_high = high;
}

int LevelX(int level, int left, int w) {
  // The product is formed in 64 bits so that a wide plot cannot overflow int before the division.
  return left + static_cast<int>(static_cast<int64_t>(level) * w / 255);
}

int LowMarkerX(int level, int left, int w) {
  const int x = LevelX(level, left, w);
  return x == left ? left + 1 : x;
}

int HighMarkerX(int level, int left, int w, int right) {
  return std::min(LevelX(level, left, w), right - 2);
}

int DragLevel(int x, int left, int w) {
  // A plot without width has no levels to hit, and the division below would be by zero.
  if (w <= 0) return 0;
  return std::clamp(static_cast<int>(static_cast<int64_t>(x - left) * 255 / w), 0, 255);
}

int HitMarker(int x, int left, int w, int channel, const Range& range) {
  int low, high;
  if (channel == kChannelAll) {
    // Luminance at index 3 stays out of the merged pair.
    low = std::min({range.low[0], range.low[1], range.low[2]});
    high = std::max({range.high[0], range.high[1], range.high[2]});
  } else {
    const int c = std::clamp(channel, 0, 3);
    low = range.low[c], high = range.high[c];
  }
  const int lx = LevelX(low, left, w), hx = LevelX(high, left, w);
  if (x >= lx - 2 && x <= lx + 2) return 1;
  if (x >= hx - 2 && x <= hx + 2) return 2;
  return 0;
}

bool MarkerDraggable(int channel, bool monochrome) {
  if (monochrome) return channel == kChannelLuminance;
  return channel == 0 || channel == 1 || channel == 2 || channel == kChannelAll;
}

void ApplyDrag(int marker, int channel, int level, Range& range) {
  const uint16_t v = static_cast<uint16_t>(std::clamp(level, 0, 255));
  if (channel == kChannelAll) {
    for (int c = 0; c < 3; ++c) (marker == 1 ? range.low : range.high)[c] = v;
    return;
  }
  if (channel < 0 || channel > 3) return;
  if (marker == 1) {
    range.low[channel] = v;
    // With the pair 50,100 a low marker dropped at 150 leaves 100,150, so low never ends above
    // high here.
    if (range.high[channel] < range.low[channel]) std::swap(range.low[channel], range.high[channel]);
  } else if (marker == 2) {
    range.high[channel] = v;
    if (range.high[channel] < range.low[channel]) std::swap(range.low[channel], range.high[channel]);
  }
}

std::vector<int> BinTicks(size_t bins) {
  switch (bins) {
    case 256: return {50, 100, 150, 200};
    case 1024: return {200, 400, 600, 800};
    case 4096: return {500, 1000, 1500, 2000, 2500, 3000, 3500};
    case 16384: return {2500, 5000, 7500, 10000, 12500, 15000};
    case 65536: return {10000, 20000, 30000, 40000, 50000};
    default: return {};
  }
}

bool LivePayloadShape(uint32_t flags, uint32_t* bins, uint32_t* channels) {
  // Masking to 5 bits keeps the shift at most 31, which is well defined for a 64-bit value.
  const uint32_t shift = flags & 31;
  const uint64_t n = uint64_t(1) << shift;
  // The outputs stay unwritten on refusal, so callers must check the result before using them.
  if (n > kMaxLiveBins) return false;
  *bins = static_cast<uint32_t>(n);
  *channels = (flags & 0x8000) ? 1 : 3;
  return true;
}

}   // namespace zv::histogram
