/*
 * Tests the frame-rate limiter and meter with made-up millisecond ticks, so no test waits on a
 * real clock. CheckLimit is called once per frame and its results are summed as deliveries, which
 * are then compared with the limit over a span of seconds.
 */
#include "driver/core/camera_core/frame_rate.h"

#include <gtest/gtest.h>

namespace {

// Feeds `seconds` of frames every `intervalMs` starting at `start` and counts the deliveries.
int Deliveries(CFrameRate& meter, uint32_t start, uint32_t intervalMs, int seconds) {
  int delivered = 0;
  for (uint32_t t = 0; t < static_cast<uint32_t>(seconds) * 1000; t += intervalMs)
    delivered += meter.CheckLimit(start + t);
  return delivered;
}

TEST(FrameRateLimiter, HoldsTheLimitFromAHundredFramesASecond) {
  // Several limits, such as 30 and 63, do not divide the 100 frames a second evenly, so a plain
  // keep-every-nth rule would miss them.
  for (uint32_t limit : {10u, 30u, 40u, 25u, 15u, 60u, 63u, 1u, 2u}) {
    CFrameRate meter;
    meter.SetLimit(limit);
    const int delivered = Deliveries(meter, 5, 10, 20);
    const double rate = delivered / 20.0;
    EXPECT_LE(rate, limit * 1.0 + 0.05) << limit;   // never above the limit
    EXPECT_GE(rate, limit * 0.95) << limit;
  }
}

TEST(FrameRateLimiter, HoldsAcrossTickWrapAndWithJitteryTicks) {
  CFrameRate meter;
  meter.SetLimit(30);
  // The tick wraps to 0 after 4096 ms, inside the 10-second run.
  EXPECT_NEAR(Deliveries(meter, 0xFFFFF000u, 10, 10), 300, 15);
  CFrameRate coarse;   // a tick counter that moves in 16-ms steps
  coarse.SetLimit(30);
  int delivered = 0;
  // Rounding makes neighbouring frames share a tick: 0 and 10 both become 0.
  for (uint32_t t = 0; t < 10000; t += 10) delivered += coarse.CheckLimit(t / 16 * 16);
  EXPECT_NEAR(delivered, 300, 15);
}

TEST(FrameRateLimiter, NoLimitOrSuspendedDeliversEveryFrame) {
  CFrameRate meter;
  EXPECT_EQ(Deliveries(meter, 0, 10, 1), 100);
  meter.SetLimit(10);
  meter.Suspend();
  EXPECT_EQ(Deliveries(meter, 1000, 10, 1), 100);
  meter.Resume();
  meter.Resume();   // never below 0
  EXPECT_EQ(meter.SuspendCount(), 0u);
  EXPECT_NEAR(Deliveries(meter, 2000, 10, 1), 10, 1);
  unsigned total = 0;
  meter.GetRate(3000, nullptr, nullptr, &total);
  // Three runs of 100 frames: suspended, delivered and dropped frames all count.
  EXPECT_EQ(total, 300u) << "the meter counts every frame";
}

TEST(FrameRateLimiter, SlowSourceAndPausesPassStraightThrough) {
  CFrameRate meter;
  meter.SetLimit(30);
  EXPECT_EQ(Deliveries(meter, 0, 50, 2), 40);   // 20 fps under a 30 fps limit
  EXPECT_EQ(meter.CheckLimit(2000 + 700), 1);
}

TEST(FrameRateMeter, ReportsEarlyFramesAndThenTheSampledSpan) {
  CFrameRate meter;
  meter.CheckLimit(1000);
  meter.CheckLimit(1040);
  unsigned frames = 0, ms = 0, total = 0;
  meter.GetRate(1100, &frames, &ms, &total);
  EXPECT_EQ(frames, 2u);
  // The span runs from the first frame at 1000 to the query at 1100, not to the last frame.
  EXPECT_EQ(ms, 100u);
  for (uint32_t t = 1050; t <= 70000; t += 20) meter.CheckLimit(t);   // 50 fps for over a minute
  meter.GetRate(70000, &frames, &ms, nullptr);
  ASSERT_GT(ms, 50000u);
  EXPECT_NEAR(frames * 1000.0 / ms, 50.0, 0.5);
  meter.Reset();
  meter.GetRate(70000, &frames, &ms, &total);
  EXPECT_EQ(frames, 0u);
  EXPECT_EQ(total, 0u);
}

}   // namespace
