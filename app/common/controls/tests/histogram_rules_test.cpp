/*
 * Checks the histogram rules with plain numbers and no window. Most cases use a plot that starts
 * at 0 and is 510 wide, where level n lies at x = 2n, so expected values can be worked out by
 * hand. Some steps build on the Range left by the step before, so their order matters.
 */
#include "app/common/controls/histogram_rules.h"

#include <gtest/gtest.h>

namespace zv::histogram {
namespace {

TEST(HistogramRulesTest, MarkerLevelsAreOrderedAndKeptApart) {
  const struct {
    int low, high, draw_low, draw_high;
  } cases[] = {{100, 100, 99, 101},  {0, 0, 0, 1},       {1, 1, 0, 2},      {255, 255, 254, 255},
               {254, 254, 253, 255}, {200, 10, 10, 200}, {10, 200, 10, 200}};
  for (const auto& c : cases) {
    // The value -1 is no level, so an output that was not written shows up.
    int low = -1, high = -1;
    MarkerLevels(c.low, c.high, &low, &high);
    EXPECT_EQ(low, c.draw_low) << c.low << "," << c.high;
    EXPECT_EQ(high, c.draw_high) << c.low << "," << c.high;
  }
  EXPECT_EQ(LowMarkerX(0, 10, 510), 11);   // never on the frame
  EXPECT_EQ(LowMarkerX(99, 0, 510), 198);
  // Level 255 would land on 510, and the limit of right - 2 pulls it back to 508.
  EXPECT_EQ(HighMarkerX(255, 0, 510, 510), 508);
  EXPECT_EQ(HighMarkerX(101, 0, 510, 510), 202);
}

TEST(HistogramRulesTest, DraggingSetsTheLevelAndSwapsAPassedPair) {
  EXPECT_EQ(DragLevel(-30, 0, 510), 0);
  EXPECT_EQ(DragLevel(300, 0, 510), 150);
  EXPECT_EQ(DragLevel(900, 0, 510), 255);
  // A plot of zero width yields level 0 rather than a division by zero.
  EXPECT_EQ(DragLevel(5, 0, 0), 0);

  Range r;
  r.low[2] = 50, r.high[2] = 100;
  ApplyDrag(1, 2, 150, r);   // low dragged past high
  EXPECT_EQ(r.low[2], 100);
  EXPECT_EQ(r.high[2], 150);
  // The pair is 100,150 from the previous drag, so a high of 20 falls below the low and the result
  // is 20,100.
  ApplyDrag(2, 2, 20, r);   // high dragged below low
  EXPECT_EQ(r.low[2], 20);
  EXPECT_EQ(r.high[2], 100);
  ApplyDrag(1, kChannelAll, 30, r);
  EXPECT_EQ(r.low[0], 30);
  EXPECT_EQ(r.low[1], 30);
  EXPECT_EQ(r.low[2], 30);
  EXPECT_EQ(r.low[3], 0);   // luminance untouched
  Range before = r;
  ApplyDrag(1, 9, 77, r);   // no such channel
  EXPECT_EQ(r.low[0], before.low[0]);

  Range all;
  all.low[0] = 40, all.low[1] = 20, all.low[2] = 60, all.high[0] = 180, all.high[1] = 200, all.high[2] = 190;
  EXPECT_EQ(HitMarker(LevelX(20, 0, 510), 0, 510, kChannelAll, all), 1);
  EXPECT_EQ(HitMarker(LevelX(200, 0, 510) + 2, 0, 510, kChannelAll, all), 2);
  // The highest high is 200 at x = 400; x = 402 is still within reach and 403 is not.
  EXPECT_EQ(HitMarker(LevelX(200, 0, 510) + 3, 0, 510, kChannelAll, all), 0);
  // With a single channel its own low of 60 counts, not the lowest of the three.
  EXPECT_EQ(HitMarker(LevelX(60, 0, 510), 0, 510, 2, all), 1);
}

TEST(HistogramRulesTest, OnlyTheCamerasChannelsHaveDraggableMarkers) {
  for (int channel = 0; channel <= 4; ++channel) {
    EXPECT_EQ(MarkerDraggable(channel, false), channel != 3) << channel;
    EXPECT_EQ(MarkerDraggable(channel, true), channel == 3) << channel;
  }
}

TEST(HistogramRulesTest, LivePayloadsAboveSixtyFiveThousandBinsAreRefused) {
  // The limit lies between shift 16, which gives 65536 bins, and shift 17. In 0xFFFFFFE0 the low
  // five bits are zero, giving one bin, and the 0x8000 bit is set, giving one channel.
  const struct {
    uint32_t flags;
    bool taken;
    uint32_t bins, channels;
  } cases[] = {{0x8008, true, 256, 1},   {10, true, 1024, 3},   {16, true, 65536, 3},
               {0x8010, true, 65536, 1}, {17, false, 0, 0},     {28, false, 0, 0},
               {31, false, 0, 0},        {0x801F, false, 0, 0}, {0xFFFFFFE0u, true, 1, 1}};
  for (const auto& c : cases) {
    uint32_t bins = 0, channels = 0;
    EXPECT_EQ(LivePayloadShape(c.flags, &bins, &channels), c.taken) << std::hex << c.flags;
    // A refused payload leaves the outputs unwritten, so the sizes are compared only for accepted
    // ones.
    if (c.taken) {
      EXPECT_EQ(bins, c.bins);
      EXPECT_EQ(channels, c.channels);
    }
  }
  EXPECT_EQ(BinTicks(1024), (std::vector<int>{200, 400, 600, 800}));
  EXPECT_EQ(BinTicks(65536).size(), 5u);
  EXPECT_TRUE(BinTicks(512).empty());
}

}   // namespace
}   // namespace zv::histogram
