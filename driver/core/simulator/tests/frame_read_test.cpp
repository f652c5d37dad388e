/*
 * Streams frames from a simulated camera through the transport's ReadFrame and checks the results,
 * first on an undisturbed stream and then with late reads, injected faults, a vanished device and
 * stop requests. A test first calls Start, which builds a new camera and transport, creates a stop
 * event from the opened device, starts the sensor and sizes the shared buffer. Read then pulls one
 * frame into that buffer, and the number in the frame's trailer shows whether frames were skipped.
 * Faults go straight to the camera while the transport keeps running, so the result codes show how
 * it recovers or gives up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "driver/core/simulator/tests/sim_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Assembles the frame's last four bytes as a little-endian number, so 2C 01 00 00 gives 300.
// frameBytes must be at least 4 and no larger than the vector. The top byte is cast before its
// shift because a value of 128 or more would otherwise reach the sign bit of an int.
uint32_t TrailerOf(const std::vector<uint8_t>& frame, uint32_t frameBytes) {
  const uint8_t* t = frame.data() + frameBytes - 4;
  return t[0] | t[1] << 8 | t[2] << 16 | static_cast<uint32_t>(t[3]) << 24;
}

class FrameRead : public ::testing::Test {
 protected:
  // Replaces the fixture's camera, stop event and buffer, so a test can call it once per case;
  // callers pass a different instance number each time. It returns void because the ASSERT macros
  // need that.
  void Start(int instance, int index, bool high, uint32_t exposureUs = 1000) {
    sim = std::make_unique<SimulatedOmbrel>(instance);
    ASSERT_TRUE(sim->BringUp());
    stop = sim->transport->device()->CreateStopEvent();
    ASSERT_TRUE(sim->StartSensor(index, high, exposureUs));
    frame.resize(sim->frameBytes);
  }
  // Tests that expect lost data pass 200 or 300 ms, so that waiting out a silent stream stays
  // short.
  int Read(uint32_t timeoutMs = 2000) {
    return sim->transport->ReadFrame(frame.data(), stop.get(), CEzusbOmbrel::kTransferSize, sim->frameBytes, timeoutMs);
  }
  std::unique_ptr<SimulatedOmbrel> sim;
  std::unique_ptr<UsbStopEvent> stop;
  std::vector<uint8_t> frame;
};

TEST_F(FrameRead, TwoHundredFramesAtEachResolutionWithoutLoss) {
  struct Case {
    int index;
    bool high;
    int frames;
  } cases[] = {{0, false, 200}, {1, false, 200}, {0, true, 30}, {1, true, 30}};
  int instance = 10;
  for (const Case& c : cases) {
    Start(instance++, c.index, c.high, 20000);
    sim->camera->SetBackPressure(true);   // a gap is then a frame the transport lost, never a late test
    uint32_t previous = 0;
    for (int i = 0; i < c.frames; ++i) {
      ASSERT_EQ(kReadFrameComplete, Read()) << "frame " << i << " index " << c.index;
      uint32_t number = TrailerOf(frame, sim->frameBytes);
      // The first number is only a starting point; from then on each frame must be exactly one
      // higher.
      if (i > 0) {
        EXPECT_EQ(previous + 1, number) << "lost frames before " << i;
      }
      previous = number;
    }
    // The frame holds the scene, not a flat field.
    if (!c.high) {
      uint32_t lo = 255, hi = 0;
      for (uint32_t k = 0; k < sim->width; ++k) {
        // One row just below the middle is sampled, with width as the row stride in bytes, which
        // is why the high cases are left out.
        uint8_t v = frame[(sim->height / 2 + 10) * sim->width + k];
        lo = std::min<uint32_t>(lo, v), hi = std::max<uint32_t>(hi, v);
      }
      // The row must span more than 10 levels: a darkest value of 40 needs a brightest of at least
      // 51.
      EXPECT_LT(lo + 10, hi);
    }
  }
}

// A host that comes back late loses frames at the sensor, as with a real camera: every number missing between
// the frames it reads is one the sensor reports as overrun, and no frame it read is. With back pressure the
// same late host loses nothing.
TEST_F(FrameRead, ALateHostLosesOnlyTheFramesTheSensorOverran) {
  for (bool backPressure : {false, true}) {
    SCOPED_TRACE(backPressure ? "back pressure" : "free running");
    Start(backPressure ? 39 : 38, 1, false, 5000);   // a frame every 14 ms
    sim->camera->SetBackPressure(backPressure);
    ASSERT_EQ(kReadFrameComplete, Read(5000));
    uint32_t previous = TrailerOf(frame, sim->frameBytes);
    std::vector<uint32_t> missing;
    // Free running stops at the first gap, or after 40 reads without one; with back pressure
    // exactly 10 late reads are made.
    for (int i = 0; i < 40 && (backPressure ? i < 10 : missing.empty()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));   // four frame periods away
      ASSERT_EQ(kReadFrameComplete, Read(5000)) << "read " << i;
      const uint32_t number = TrailerOf(frame, sim->frameBytes);
      ASSERT_GT(number, previous) << "read " << i;
      // If 7 is followed by 11, then 8, 9 and 10 are recorded as missing.
      for (uint32_t lost = previous + 1; lost < number; ++lost) missing.push_back(lost);
      const std::vector<uint32_t> overruns = sim->camera->OverrunFrames();
      EXPECT_EQ(std::count(overruns.begin(), overruns.end(), number), 0) << "frame " << number << " was read";
      previous = number;
    }
    const std::vector<uint32_t> overruns = sim->camera->OverrunFrames();
    // A count of exactly one also catches an overrun that is listed twice.
    for (uint32_t lost : missing)
      EXPECT_EQ(std::count(overruns.begin(), overruns.end(), lost), 1) << "frame " << lost << " lost, not overrun";
    if (backPressure) {
      EXPECT_TRUE(missing.empty());
      EXPECT_TRUE(overruns.empty());
    } else {
      EXPECT_FALSE(missing.empty()) << "the late host never missed a frame";
    }
  }
}

TEST_F(FrameRead, InjectedFaultsAreRecovered) {
  struct Case {
    const char* name;
    SimFaults faults;
    int firstResult;   // the read that meets the fault
  };
  SimFaults shortPacket, brokenSync, stall, errors;
  shortPacket.shortPackets = 1;
  brokenSync.brokenSyncs = 1;
  stall.stallUntilReset = true;
  errors.readErrors = 3;
  const Case cases[] = {{"short packet", shortPacket, kReadFrameDropped},
                        {"broken sync", brokenSync, kReadFrameComplete},
                        {"stalled pipe", stall, kReadFrameDropped},
                        {"read errors", errors, kReadFrameDropped}};
  int instance = 20;
  for (const Case& c : cases) {
    Start(instance++, 1, false);
    ASSERT_EQ(kReadFrameComplete, Read()) << c.name;
    sim->camera->InjectFaults(c.faults);
    EXPECT_EQ(c.firstResult, Read(300)) << c.name;
    // Within a few reads the stream is whole again and stays so.
    int good = 0;
    for (int i = 0; i < 10 && good < 3; ++i) {
      int r = Read(300);
      ASSERT_GE(r, 0) << c.name;
      // Only three complete frames in a row count as recovery: 0, 1, 1, 0, 1, 1, 1 passes on the
      // seventh read. A negative result ends the test at once.
      good = r == 1 ? good + 1 : 0;
    }
    EXPECT_EQ(3, good) << c.name;
  }
}

TEST_F(FrameRead, SecondStallBeforeAnyPacketEndsTheRead) {
  Start(30, 1, false);
  ASSERT_EQ(kReadFrameComplete, Read());
  sim->transport->SetRunState(0);   // no more data, reads only time out
  EXPECT_EQ(kReadFrameDropped, Read(200));
  // The first silent read is reported as a dropped frame; a second one in a row, still without a
  // packet, becomes a timeout.
  EXPECT_EQ(kReadFrameTimeout, Read(200));
}

TEST_F(FrameRead, PersistentErrorsEndTheStream) {
  Start(31, 1, false);
  ASSERT_EQ(kReadFrameComplete, Read());
  SimFaults errors;
  errors.readErrors = 1000;
  sim->camera->InjectFaults(errors);
  std::vector<int> results;
  // Stops at the first nonzero result. The expected list has five drops and then the timeout, so
  // both the number of tolerated failures and the final code are checked.
  for (int i = 0; i < 8 && (results.empty() || results.back() == 0); ++i) results.push_back(Read(300));
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0, kReadFrameTimeout}), results);
}

TEST_F(FrameRead, RecoverableLossIsReportedWithTheLossEvent) {
  Start(32, 1, false);
  ASSERT_EQ(kReadFrameComplete, Read());
  // The fault is the same as in the persistent error test, but with this flag set the stream ends
  // with the recoverable code instead of the timeout.
  sim->transport->lossEventEnabled_ = true;
  SimFaults errors;
  errors.readErrors = 1000;
  sim->camera->InjectFaults(errors);
  int r = 0;
  for (int i = 0; i < 8 && r == 0; ++i) r = Read(300);
  EXPECT_EQ(kReadFrameRecoverable, r);
}

TEST_F(FrameRead, DeviceVanishingMidStream) {
  Start(33, 0, false);
  ASSERT_EQ(kReadFrameComplete, Read());
  std::thread pull([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sim->camera->Vanish();
  });
  int r = Read();
  pull.join();
  // The frame may complete before the device vanishes 10 ms in. The join above guarantees that it
  // is gone by now, so this second read must meet the loss.
  if (r == kReadFrameComplete) r = Read();
  EXPECT_EQ(kReadFrameDeviceGone, r);
  EXPECT_EQ(kReadFrameDeviceGone, Read());   // the latch answers at once
  EXPECT_FALSE(sim->transport->SetRunState(3));
}

TEST_F(FrameRead, StopDuringAReadEndsItPromptly) {
  for (bool trigger : {false, true}) {
    Start(trigger ? 35 : 34, 0, false);
    ASSERT_EQ(kReadFrameComplete, Read());
    sim->transport->SetRunState(0);   // nothing arrives any more
    sim->transport->triggerMode_ = trigger;
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      stop->Set();
    });
    Clock::time_point begin = Clock::now();
    EXPECT_EQ(kReadFrameStopped, Read(5000));
    stopper.join();
    // The read may wait up to 5000 ms, so ending within one second shows that the stop ended it
    // and not the timeout.
    EXPECT_LT(Clock::now() - begin, std::chrono::milliseconds(1000));
  }
}

TEST_F(FrameRead, StopEventOfAnotherKindStillStopsTheRead) {
  // Set only stores a flag and wakes nobody, so a waiting read can notice the stop only by asking
  // IsSet. The flag is atomic because the stopper thread writes it while the reading thread looks
  // at it.
  class FlagStop : public UsbStopEvent {
   public:
    void Set() override { flag = true; }
    void Reset() override { flag = false; }
    bool IsSet() const override { return flag; }
    std::atomic<bool> flag{false};
  } foreign;
  Start(37, 1, false);
  // Called directly because the fixture's Read always passes its own stop event.
  ASSERT_EQ(kReadFrameComplete,
            sim->transport->ReadFrame(frame.data(), &foreign, CEzusbOmbrel::kTransferSize, sim->frameBytes, 2000));
  sim->transport->SetRunState(0);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    foreign.Set();
  });
  EXPECT_EQ(kReadFrameStopped,
            sim->transport->ReadFrame(frame.data(), &foreign, CEzusbOmbrel::kTransferSize, sim->frameBytes, 5000));
  stopper.join();
}

TEST_F(FrameRead, WinUsbPathNeverReportsALostDevice) {
  Start(36, 1, false);
  auto handleTransport = std::make_unique<CEzusbOmbrel>(nullptr, sim->id.c_str());
  // Reopen the same firmware through a WinUSB-like handle: the device-state query is unavailable.
  RegisterUsbDeviceOpener(u"simwinusb:",
                          [cam = sim->camera](const std::u16string&, uint32_t*) { return cam->OpenHandle(false); });
  CEzusbOmbrel winusb(nullptr, u"simwinusb:x");
  ASSERT_TRUE(winusb.Open());
  EXPECT_FALSE(winusb.kernelDriver_);
  sim->camera->Vanish();
  // Even with the device gone, this path cannot confirm the loss, so the reads below end in a
  // timeout rather than the device-gone code.
  EXPECT_FALSE(winusb.IsDeviceLost(kUsbErrorGenFailure));
  std::vector<uint8_t> buffer(sim->frameBytes);
  auto stop2 = winusb.device()->CreateStopEvent();
  int r = 0;
  for (int i = 0; i < 8 && r == 0; ++i) r = winusb.ReadFrame(buffer.data(), stop2.get(), 0x3C000, sim->frameBytes, 200);
  EXPECT_EQ(kReadFrameTimeout, r);
}

}   // namespace
