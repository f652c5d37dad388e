/*
 * Exercises the trigger rules without a window or a camera: reading and showing the exposure
 * fields, reading the sequence count, and driving the run state machine frame by frame. Each run
 * test starts a run, feeds it frames through OnFrame and compares the state, the returned event
 * and the frame requests the fake camera recorded. The last test covers the registered handler
 * that passes on frames.
 */
#include "app/camera/pane/rules/trigger_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace zv::trigger {
namespace {

// Logs each frame request and the run state seen just before it, which lets a test prove the order
// of the two. The state pointer must be set before a run starts, as BeforeTrigger dereferences it.
struct FakeCamera : TriggerCamera {
  std::vector<unsigned> requests;
  std::vector<int32_t> state_before_trigger;
  int32_t* state = nullptr;
  void BeforeTrigger() override { state_before_trigger.push_back(*state); }
  void Trigger(unsigned frames) override { requests.push_back(frames); }
};

// The order of members matters: runs keeps references to mode, state and camera, so they are
// declared ahead of it. A test changes mode directly, and the run logic sees it at once.
struct Runs {
  uint8_t mode = kSoftware;
  int32_t state = kIdle;
  FakeCamera camera;
  TriggerRuns runs;
  explicit Runs(bool single) : runs(mode, state, camera, single) { camera.state = &state; }
};

// Texts are given as hours, minutes, seconds, milliseconds, microseconds. The limits are
// inclusive, and 9 h 59 min 59.999999 s needs more than 32 bits.
TEST(TriggerExposure, FieldsAddUpInMicroseconds) {
  EXPECT_EQ(ReadTriggerExposure({u"0", u"", u"1", u"500", u"250"}, 1, 5000000).microseconds, 1500250u);
  EXPECT_EQ(ReadTriggerExposure({u"", u"", u"5", u"", u""}, 1, 5000000).microseconds, 5000000u);
  const ExposureRead big = ReadTriggerExposure({u"9", u"59", u"59", u"999", u"999"}, 1, 36000000000ull);
  EXPECT_EQ(big.microseconds, 35999999999ull) << "computed in 64 bits";

  ExposureRead r = ReadTriggerExposure({u"0", u"", u"1", u"5x", u"250"}, 1, 5000000);
  EXPECT_EQ(r.status, ExposureRead::kInvalid);
  EXPECT_EQ(r.field, kMilliseconds);
  EXPECT_EQ(r.microseconds, 0u);
  r = ReadTriggerExposure({u"a", u"", u"1", u"5x", u"-2"}, 1, 5000000);
  EXPECT_EQ(r.field, kMicroseconds) << "microseconds are read first";
  r = ReadTriggerExposure({u"", u"", u"6", u"", u""}, 1, 5000000);
  EXPECT_EQ(r.status, ExposureRead::kOutOfRange);
  EXPECT_EQ(r.microseconds, 0u);
  // Empty fields are valid zeros, so an all-empty entry fails on the minimum of 1, not as a bad
  // number.
  EXPECT_EQ(ReadTriggerExposure({u"", u"", u"", u"", u""}, 1, 5000000).status, ExposureRead::kOutOfRange);
}

// Whether hours and minutes appear depends on the maximum, not on the value: a 60 s maximum is
// just enough to show minutes.
TEST(TriggerExposure, ShownFieldsFollowTheCamerasMaximum) {
  EXPECT_EQ(ShowTriggerExposure(1500250, 5000000), (FieldTexts{u"", u"", u"1", u"500", u"250"}));
  EXPECT_EQ(ShowTriggerExposure(61000001, 60000000), (FieldTexts{u"", u"1", u"1", u"0", u"1"}));
  EXPECT_EQ(ShowTriggerExposure(3723004005ull, 3600000000ull), (FieldTexts{u"1", u"2", u"3", u"4", u"5"}));
}

TEST(TriggerSequenceCount, OnlyOneTo65534) {
  EXPECT_EQ(ReadSequenceCount(u"3").count, 3u);
  EXPECT_EQ(ReadSequenceCount(u"65534").count, 65534u);
  EXPECT_EQ(ReadSequenceCount(u"0").status, CountRead::kOutOfRange);
  EXPECT_EQ(ReadSequenceCount(u"65535").status, CountRead::kOutOfRange);
  EXPECT_EQ(ReadSequenceCount(u"").status, CountRead::kNotNumber);
  EXPECT_EQ(ReadSequenceCount(u"3a").status, CountRead::kNotNumber);
}

// Such a model delivers one frame per request. Start asks for the first, frames one and two each
// ask for the next, and the third ends the run without a request, which makes three in all.
TEST(TriggerRunsTest, SequenceOnASingleFrameModelAsksForEachFrame) {
  Runs r(true);
  EXPECT_EQ(r.runs.Start(kSequence, 3), 1u);
  EXPECT_EQ(r.state, kSequence);
  EXPECT_EQ(r.camera.state_before_trigger, std::vector<int32_t>{kSequence}) << "state set before the camera is asked";
  EXPECT_FALSE(r.runs.OnFrame().ended);
  EXPECT_FALSE(r.runs.OnFrame().ended);
  const RunEvent last = r.runs.OnFrame();
  EXPECT_TRUE(last.ended);
  EXPECT_TRUE(last.sequence_complete);
  EXPECT_EQ(last.ended_state, kSequence);
  EXPECT_EQ(r.state, kIdle);
  EXPECT_EQ(r.camera.requests, (std::vector<unsigned>{1, 1, 1}));
  EXPECT_FALSE(r.runs.OnFrame().ended) << "an idle section ignores stray frames";
  EXPECT_EQ(r.camera.requests.size(), 3u);
}

// Here the whole count goes out at the start, so the frames only count down to the end of the run.
TEST(TriggerRunsTest, SequenceOnOtherModelsAsksOnceForTheCount) {
  Runs r(false);
  r.runs.Start(kSequence, 3);
  r.runs.OnFrame();
  r.runs.OnFrame();
  EXPECT_EQ(r.state, kSequence);
  EXPECT_TRUE(r.runs.OnFrame().ended);
  EXPECT_EQ(r.camera.requests, std::vector<unsigned>{3});
}

// A loop has no end of its own: five frames leave it running until Stop, which sends 0 to the
// camera. Recording on a single-frame model must renew its request after a frame, hence the two
// ones.
TEST(TriggerRunsTest, LoopSingleRecordAndStop) {
  Runs loop(false);
  EXPECT_EQ(loop.runs.Start(kLoop), kContinuous);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(loop.runs.OnFrame().ended);
  const RunEvent stop = loop.runs.Stop();
  EXPECT_TRUE(stop.ended);
  EXPECT_EQ(stop.ended_state, kLoop);
  EXPECT_EQ(loop.state, kIdle);
  EXPECT_EQ(loop.camera.requests, (std::vector<unsigned>{kContinuous, 0}));

  Runs single(false);
  single.runs.Start(kSingle);
  EXPECT_EQ(single.state, kSingle);
  EXPECT_TRUE(single.runs.OnFrame().ended);
  EXPECT_EQ(single.state, kIdle);

  Runs record(true);
  record.runs.Start(kRecording);
  record.runs.OnFrame();
  EXPECT_EQ(record.state, kRecording);
  EXPECT_EQ(record.camera.requests, (std::vector<unsigned>{1, 1}));
}

// Reaching the count refreshes the frame-rate text but does not end anything, since the trigger
// stays armed for the next signal.
TEST(TriggerRunsTest, ExternalTriggerStaysArmedAndCountsItsFrames) {
  Runs r(false);
  r.mode = kExternal;
  r.runs.Start(kSequence, 2);
  EXPECT_EQ(r.state, kSingle) << "armed";
  EXPECT_FALSE(r.runs.OnFrame().frame_rate_text);
  const RunEvent e = r.runs.OnFrame();
  EXPECT_TRUE(e.frame_rate_text);
  EXPECT_FALSE(e.ended);
  EXPECT_EQ(r.state, kSingle);
  EXPECT_EQ(r.camera.requests, std::vector<unsigned>{2});

  // In video mode frames arrive with no run behind them and must cause no request.
  Runs video(true);
  video.mode = kVideo;
  EXPECT_FALSE(video.runs.OnFrame().ended);
  EXPECT_TRUE(video.camera.requests.empty());
}

// Calls before registration and after clearing must do nothing, so only the middle one of three is
// counted. The counter is static because a local class cannot use the function's automatic
// variables.
TEST(TriggerRunsTest, TheLiveWindowsCallReachesTheRegisteredSection) {
  static int calls = 0;
  OnTriggerFrame();
  struct : FrameHandler {
    void OnFrame() override { ++calls; }
  } counting;
  SetFrameHandler(&counting);
  OnTriggerFrame();
  // Cleared while the handler still exists, as the registry keeps a bare pointer to it.
  SetFrameHandler(nullptr);
  OnTriggerFrame();
  EXPECT_EQ(calls, 1);
}

}   // namespace
}   // namespace zv::trigger
