#include "driver/core/streaming/grab_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "driver/core/simulator/tests/sim_fixture.h"
#include "driver/core/streaming/transport_frame_source.h"
#include "tests/support/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class Streaming : public ::testing::Test {
 protected:
  void Start(int instance, bool hold = false, bool trigger = false) {
    sim = std::make_unique<SimulatedOmbrel>(instance);
    ASSERT_TRUE(sim->BringUp());
    ASSERT_TRUE(sim->StartSensor(1, false, 1000));
    sim->transport->SetRunState(0);   // the grab thread sends the start request
    sim->transport->triggerMode_ = trigger;
    source = std::make_unique<TransportFrameSource>(*sim->transport, 960, 600, false);
    source->timeoutMs = 500;
    stream = std::make_unique<GrabStream>(*source, sim->transport->device()->CreateStopEvent(), 960 * 600 * 2 + 4);
    ASSERT_TRUE(stream->StartStreaming(hold));
  }
  // Frames delivered within `ms`, with their numbers; it returns once `most` have come, so a wait for frames
  // that must come has a long deadline and a check that none come a short one.
  std::vector<uint32_t> Collect(int ms, size_t most = 1000) {
    std::vector<uint32_t> numbers;
    Clock::time_point end = Clock::now() + milliseconds(ms);
    while (Clock::now() < end && numbers.size() < most) {
      stream->WaitFrame(
          [&](const GrabFrame& f) {
            const uint8_t* t = f.buffer.data() + 960 * 600;
            numbers.push_back(t[0] | t[1] << 8 | t[2] << 16 | static_cast<uint32_t>(t[3]) << 24);
          },
          50);
    }
    return numbers;
  }
  std::unique_ptr<SimulatedOmbrel> sim;
  std::unique_ptr<TransportFrameSource> source;
  std::unique_ptr<GrabStream> stream;
};

TEST_F(Streaming, PullDeliversEveryFrameInOrder) {
  Start(40);
  // The sensor waits for the grab thread (a starved process would otherwise lose frames at the sensor, as
  // with a real one): every frame it sent reaches the client, in order.
  sim->camera->SetBackPressure(true);
  std::vector<uint32_t> numbers = Collect(20000, 100);
  ASSERT_EQ(100u, numbers.size());
  uint32_t skipped = 0;
  for (size_t i = 1; i < numbers.size(); ++i) {
    ASSERT_LT(numbers[i - 1], numbers[i]);
    skipped += numbers[i] - numbers[i - 1] - 1;
  }
  EXPECT_EQ(skipped, 0u);
  stream->StopStreaming();
  EXPECT_EQ(kGrabStopped, stream->grabRunState());
}

TEST_F(Streaming, HeldStreamReadsNothingUntilResumed) {
  Start(41, true);
  EXPECT_TRUE(Collect(400).empty());
  stream->SetDeliveryMode(false);
  EXPECT_FALSE(Collect(10000, 3).empty());
  stream->SetDeliveryMode(true);
  Collect(300);   // what was in flight
  EXPECT_TRUE(Collect(400).empty());
}

TEST_F(Streaming, SoftwareTriggerGivesExactlyTheFramesAsked) {
  Start(42, false, true);
  EXPECT_TRUE(Collect(300).empty());
  SimFaults drop;
  drop.shortPackets = 1;
  sim->camera->InjectFaults(drop);   // a dropped read must not cost a triggered frame
  EXPECT_EQ(kTransportOk, stream->Trigger(3));
  // Waits for the frames asked rather than for a time: a loaded machine delivers them late, not fewer.
  EXPECT_EQ(3u, Collect(10000, 3).size());
  EXPECT_TRUE(Collect(500).empty()) << "a fourth frame";
  EXPECT_TRUE(stream->waitingForTrigger());
  EXPECT_EQ(kTransportOk, stream->Trigger(0xFFFF));
  EXPECT_EQ(Collect(10000, 11).size(), 11u);
  EXPECT_EQ(kTransportOk, stream->Trigger(1));
  Collect(300);
  EXPECT_TRUE(Collect(300).empty());
}

TEST_F(Streaming, PauseAndStopNeverHangOnAMissingTrigger) {
  Start(43, false, true);
  ASSERT_TRUE(zv::test::WaitUntil([&] { return stream->waitingForTrigger(); }));
  Clock::time_point begin = Clock::now();
  EXPECT_TRUE(stream->PauseGrab());
  stream->ResumeGrab();
  stream->StopStreaming();
  EXPECT_LT(Clock::now() - begin, milliseconds(1000));
}

TEST_F(Streaming, StopDuringAStalledRead) {
  Start(44);
  source->timeoutMs = 60000;
  ASSERT_FALSE(Collect(10000, 2).empty());
  SimFaults stall;
  stall.stallUntilReset = true;
  sim->camera->InjectFaults(stall);
  std::this_thread::sleep_for(milliseconds(200));
  Clock::time_point begin = Clock::now();
  stream->StopStreaming();
  EXPECT_LT(Clock::now() - begin, milliseconds(1000));
  EXPECT_EQ(0, stream->lastGrabResult());
}

TEST_F(Streaming, StopWaitsForAPullConsumerAndKeepsTheFrameLists) {
  Start(47);
  std::atomic<bool> consuming{false}, consumed{false};
  std::thread client([&] {
    while (stream->WaitFrame(
               [&](GrabFrame&) {
                 consuming = true;
                 std::this_thread::sleep_for(milliseconds(300));
                 consumed = true;
               },
               50) != 1) {
    }
  });
  while (!consuming) std::this_thread::sleep_for(milliseconds(5));
  stream->StopStreaming();
  EXPECT_TRUE(consumed) << "the node came back before the lists were reset";
  client.join();
  // All three nodes are free again, once each: a new stream fills them and goes on delivering.
  ASSERT_TRUE(stream->StartStreaming(false));
  EXPECT_EQ(10u, Collect(30000, 10).size());
}

TEST_F(Streaming, VanishedDeviceEndsTheStream) {
  Start(45);
  ASSERT_FALSE(Collect(10000, 2).empty());
  sim->camera->Vanish();
  int result = 0;
  zv::test::WaitUntil([&] { return (result = stream->WaitFrame([](const GrabFrame&) {}, 50)) < 0; });
  EXPECT_EQ(-1, result);
  EXPECT_EQ(kGrabStateGone, stream->grabState());
  EXPECT_EQ(kReadFrameDeviceGone, stream->lastGrabResult());
  Clock::time_point begin = Clock::now();
  EXPECT_FALSE(stream->PauseGrab());   // the grab thread has ended: nothing to wait for
  EXPECT_LT(Clock::now() - begin, milliseconds(500));
}

TEST_F(Streaming, LatestOnlyAndFlushDiscardOlderFrames) {
  Start(46);
  // Nobody consumes: once the three nodes are ready the grab thread stops reading and the count of
  // frames sent stays put.
  auto waitFilled = [&] {
    uint32_t sent = sim->camera->FramesSent();
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(milliseconds(200));
      uint32_t now = sim->camera->FramesSent();
      if (now == sent && now >= 3) return;
      sent = now;
    }
  };
  auto take = [&] { return Collect(20000, 1).at(0); };
  waitFilled();
  uint32_t last = sim->camera->LastFrameNumberSent();
  EXPECT_LT(take(), last);   // without latest-only the oldest of the ready frames comes first
  waitFilled();
  last = sim->camera->LastFrameNumberSent();
  stream->SetLatestOnly(true);
  EXPECT_EQ(last, take());   // the two older ready frames went back unprocessed
  stream->SetLatestOnly(false);
  waitFilled();
  last = sim->camera->LastFrameNumberSent();
  stream->Flush();
  EXPECT_GT(take(), last);   // every ready frame was dropped
}

}   // namespace
