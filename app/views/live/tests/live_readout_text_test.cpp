// The live readouts' texts and the seek slider's arithmetic.
#include "app/views/live/live_readout_text.h"

#include <gtest/gtest.h>

namespace zv::live {
namespace {

TEST(Countdown, ShortExposuresShowNothingAndLongOnesShowLeftAndTotal) {
  struct Case {
    uint32_t left, total, factor;
    std::u16string text;
  } cases[] = {
      {2, 2, 1, u""},                         // 2 s: no countdown
      {1, 1, 2, u""},                         // 2 s with the factor
      {3, 3, 1, u"03 / 03"},                  // 3 s: both as 03
      {2, 3, 1, u"02 / 03"},                  // after the first second
      {59, 59, 1, u"59 / 59"},                //
      {180, 90, 2, u"03:00 / (01:30 x 2)"},   // 90 s x 2 starts at 180 s left
      {75, 60, 1, u"01:15 / 01:00"},          // minutes from 60 s of total
      {3599, 3600, 1, u"00:59:59 / 01:00:00"},
      {7200, 3600, 2, u"02:00:00 / (01:00:00 x 2)"},
      {10, 30, 4, u"10 / (30 x 4)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CountdownText(c.left, c.total, c.factor, u"x"), c.text) << c.left << " " << c.total << " " << c.factor;
}

TEST(PlayPosition, HoursMinutesAndSecondsOfPositionAndDuration) {
  const int64_t s = 10000000;
  EXPECT_EQ(PlayPositionText(0, (3600 + 2 * 60 + 3) * s), u"0:00:00/1:02:03");
  EXPECT_EQ(PlayPositionText(61 * s + s / 2, 3 * 60 * s), u"0:01:01/0:03:00");
  EXPECT_EQ(PlayPositionText(-5, 0), u"0:00:00/0:00:00");
}

TEST(Temperature, CelsiusOrFahrenheitFromTenths) {
  EXPECT_EQ(TemperatureText(253, true, u"\u00b0C"), u"25.3\u00b0C");
  EXPECT_EQ(TemperatureText(-105, true, u"C"), u"-10.5C");
  EXPECT_EQ(TemperatureText(1000, false, u"F"), u"212.0F");
  EXPECT_EQ(TemperatureText(0, false, u"F"), u"32.0F");
  EXPECT_EQ(FramePositionText(0, 12), u"1 / 12");
}

TEST(Seek, StepsAreClampedAndTheThumbAlwaysSeeks) {
  struct Case {
    int code, current, thumb;
    bool move, dragging;
    int position;
  } cases[] = {
      {kLineLeft, 0, 0, false, false, 0},   // a line-left step at 0 stays at 0: no seek
      {kLineLeft, 5, 0, true, false, 4},
      {kLineRight, 100, 0, false, false, 100},
      {kPageLeft, 4, 0, true, false, 0},
      {kPageRight, 95, 0, true, false, 100},
      {kHome, 30, 0, true, false, 0},
      {kEnd, 30, 0, true, false, 100},
      {kThumbPosition, 40, 40, true, false, 40},   // dropped where it stands: still seeks
      {kThumbTrack, 40, 60, false, true, 0},
      {8 /* end of scroll */, 40, 0, false, false, 0},
  };
  for (const Case& c : cases) {
    const SeekStep s = SeekFromScroll(c.code, c.current, c.thumb);
    EXPECT_EQ(s.move, c.move) << c.code << " at " << c.current;
    EXPECT_EQ(s.dragging, c.dragging) << c.code;
    if (s.move) {
      EXPECT_EQ(s.position, c.position) << c.code << " at " << c.current;
    }
  }
  const int64_t d = 123456789;
  EXPECT_EQ(SeekTime(100, d), d);   // the end is 100 % of the duration
  EXPECT_EQ(SeekTime(0, d), 0);
  EXPECT_EQ(SeekTime(50, 1000), 500);
  EXPECT_EQ(SliderPosition(d, d), 100);
  EXPECT_EQ(SliderPosition(d / 4, d), 24);
  EXPECT_EQ(SliderPosition(5, 0), 0);
}

}   // namespace
}   // namespace zv::live
