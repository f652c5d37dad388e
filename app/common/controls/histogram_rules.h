// The geometry and rules of the histogram controls that need no window: where the range markers are
// drawn, which marker a point hits, what a drag sets, the axis ticks for a bin count, and the size
// of a live histogram payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv::histogram {

// Channel indexes of the graph: 0 blue, 1 green, 2 red, 3 luminance, 4 the three colours.
constexpr int kChannelAll = 4;
constexpr int kChannelLuminance = 3;

// Low and high levels per channel index 0..3.
struct Range {
  uint16_t low[4] = {0, 0, 0, 0};
  uint16_t high[4] = {255, 255, 255, 255};
};

// The pair a single-channel graph draws: swapped when low lies above high, moved apart by one level
// each way when they are equal (within 0..255).
void MarkerLevels(int low, int high, int* draw_low, int* draw_high);

// x of a level on a plot starting at left, w wide: left + level x w / 255.
int LevelX(int level, int left, int w);
// The marker lines as drawn: the low one at least one pixel inside, the high one at most right - 2.
int LowMarkerX(int level, int left, int w);
int HighMarkerX(int level, int left, int w, int right);

// The level a drag released at x sets: (x - left) x 255 / w clamped to 0..255.
int DragLevel(int x, int left, int w);

// 0 none, 1 low, 2 high: the marker within 2 pixels of x (the low one first). For the all-colours
// channel the low marker is the lowest of the three colour lows and the high one the highest high.
int HitMarker(int x, int left, int w, int channel, const Range& range);

// A marker may be dragged on a channel the camera has: 0, 1, 2 and 4 in colour, 3 in monochrome.
bool MarkerDraggable(int channel, bool monochrome);

// Sets the dragged marker (1 low, 2 high) to level: every colour channel for channel 4, else the one
// channel, whose pair is swapped when the new level passes the other end.
void ApplyDrag(int marker, int channel, int level, Range& range);

// The labelled ticks of a live histogram of n bins (none for counts outside the table).
std::vector<int> BinTicks(size_t bins);

// The largest live histogram the controls take.
constexpr uint32_t kMaxLiveBins = 65536;
// Bins per channel (2^(flags & 31)) and channels (1 with flag 0x8000, else 3) of a payload; false
// when the bin count exceeds kMaxLiveBins, so that such a payload is dropped rather than allocated.
bool LivePayloadShape(uint32_t flags, uint32_t* bins, uint32_t* channels);

}   // namespace zv::histogram
