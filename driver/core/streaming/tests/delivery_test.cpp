/*
 * Checks header sizes, the buffer cycle of ImageQueues and a GrabStream fed by a simulated camera.
 * The Delivery fixture chains simulator, frame source and stream, and its tests either count
 * callbacks in Sink or pull frames themselves. Sink's counters are atomic because the test thread
 * polls them while the stream runs. The stream refers to the source and the source to the
 * simulator's transport, so the fixture declares them in that order and they are destroyed in
 * reverse.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "driver/core/simulator/tests/sim_fixture.h"
#include "driver/core/streaming/grab_stream.h"
#include "driver/core/streaming/image_queues.h"
#include "driver/core/streaming/transport_frame_source.h"
#include "tests/support/wait_until.h"

namespace {

using std::chrono::milliseconds;

// The width of 1001 exposes the row rules: 3003 bytes at 24 bits pad to 3004 and 6006 at 48 bits
// to 6008, while the raw rows stay at 3003.
TEST(FrameHeader, SizesOfProcessedAndRawImages) {
  struct Case {
    FrameHeader header;
    uint16_t bits;
    uint32_t bytes;
  } cases[] = {
      {MakeProcessedHeader(1920, 1200, 24), 24, 6912000},
      {MakeProcessedHeader(1001, 3, 24), 24, 3004 * 3},
      {MakeProcessedHeader(1001, 3, 48), 48, 6008 * 3},
      {MakeRawHeader(1920, 1200, true, FourCC('G', 'R', 'B', 'G')), 16, 1920 * 1200 * 2},
      {MakeRawHeader(1001, 3, false, FourCC('R', 'G', 'G', 'B')), 8, 3003},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(40u, c.header.biSize);
    EXPECT_EQ(1, c.header.biPlanes);
    EXPECT_EQ(c.bits, c.header.biBitCount);
    EXPECT_EQ(c.bytes, c.header.biSizeImage);
  }
  // The first character sits in the lowest byte, so G, R, B, G (47, 52, 42, 47 in hex) read
  // backwards in the number.
  EXPECT_EQ(0x47425247u, MakeRawHeader(2, 2, false, FourCC('G', 'R', 'B', 'G')).biCompression);
}

TEST(ImageQueues, PoolLiveAndStillQueuesWithLatestOnly) {
  ImageQueues queues;
  ASSERT_TRUE(queues.FillPool(3, 64));
  for (int i = 0; i < 3; ++i) {
    ImageRecord record;
    ASSERT_TRUE(queues.TakeFreeImage(&record));
    // Widths 10, 11 and 12 mark the order of queueing, so the later checks can tell the oldest
    // record from the newest.
    record.width = 10 + i, record.height = 1;
    queues.QueueLiveImage(record);
  }
  ImageRecord none;
  EXPECT_FALSE(queues.TakeFreeImage(&none));   // the pool is empty: the frame is not processed
  int w = 0, h = 0;
  ASSERT_TRUE(queues.PeekImageSize(false, false, &w, &h));
  EXPECT_EQ(10, w);
  ImageRecord newest;
  ASSERT_TRUE(queues.PopImage(false, true, &newest));   // latest-only: the two older go back
  EXPECT_EQ(12, newest.width);
  EXPECT_EQ(2u, queues.poolCount());
  // ReturnImageRecord clears the record it is given, so a copy is needed to offer the same pointer
  // a second time.
  ImageRecord copy = newest;
  EXPECT_TRUE(queues.ReturnImageRecord(&newest));
  EXPECT_EQ(nullptr, newest.buffer);
  EXPECT_EQ(3u, queues.poolCount());
  EXPECT_FALSE(queues.ReturnImageRecord(&copy)) << "a buffer comes back once";
  // A stack array would be ruinous to pool or delete, so both calls must refuse it by its address
  // alone.
  uint8_t foreign[64];
  ImageRecord stranger{foreign, 1, 1, false};
  EXPECT_FALSE(queues.ReturnImageRecord(&stranger));
  EXPECT_FALSE(queues.FreeImageRecord(&stranger));

  const uint8_t image[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(queues.QueueStillImage(image, 6, 2, 1, false));
  // The second still stays queued while the first is popped and freed, which leaves one for
  // FlushQueues to release.
  ASSERT_TRUE(queues.QueueStillImage(image, 6, 2, 1, false));
  ImageRecord still;
  ASSERT_TRUE(queues.PopImage(true, false, &still));
  EXPECT_EQ(0, std::memcmp(image, still.buffer, 6));
  EXPECT_TRUE(queues.FreeImageRecord(&still));
  queues.FlushQueues();
  EXPECT_EQ(0u, queues.stillCount());
  EXPECT_FALSE(queues.PopImage(true, false, &still));

  // A live record handed out before the pool was rebuilt for another size is freed, not pooled.
  ImageRecord live;
  ASSERT_TRUE(queues.TakeFreeImage(&live));
  live.width = live.height = 1;
  queues.QueueLiveImage(live);
  ASSERT_TRUE(queues.PopImage(false, false, &live));
  // Deletes the two 64-byte buffers still free and allocates three of 16 bytes. The live record
  // keeps its noted size of 64, so its return leaves the count at 3 instead of raising it to 4.
  ASSERT_TRUE(queues.FillPool(3, 16));
  EXPECT_TRUE(queues.ReturnImageRecord(&live));
  EXPECT_EQ(3u, queues.poolCount());
}

class Sink : public FrameDeliverySink {
 public:
  bool DeliverFrame(GrabFrame&, bool snap) override {
    // Snapshots count as frames too, so frames is never a count of video frames alone.
    ++frames;
    if (snap) ++snaps;
    return true;
  }
  void CaptureStillAt(int index) override { stillIndex = index; }
  // Stores the result before raising the count, so a test that has seen failures rise can read the
  // matching result.
  void OnStreamFailed(int result) override {
    failed = result;
    ++failures;
  }
  // stillIndex starts at -1 to keep "no call yet" apart from index 0.
  std::atomic<int> frames{0}, snaps{0}, stillIndex{-1}, failed{0}, failures{0};
};

class Delivery : public ::testing::Test {
 protected:
  // A failed ASSERT here leaves only this function, not the test that called it. Without a sink,
  // the test fetches frames through WaitFrame.
  void Start(int instance, bool withSink = true) {
    sim = std::make_unique<SimulatedOmbrel>(instance);
    ASSERT_TRUE(sim->BringUp());
    ASSERT_TRUE(sim->StartSensor(1, false, 1000));
    source = std::make_unique<TransportFrameSource>(*sim->transport, 960, 600, false);
    source->timeoutMs = 500;
    // Room for one byte per pixel plus four trailing bytes, 576004 in all, the same as the
    // source's frameBytes() for 8-bit frames.
    stream = std::make_unique<GrabStream>(*source, sim->transport->device()->CreateStopEvent(), 960 * 600 + 4);
    ASSERT_TRUE(stream->StartStreaming(false, withSink ? &sink : nullptr, 0));
  }
  Sink sink;
  std::unique_ptr<SimulatedOmbrel> sim;
  std::unique_ptr<TransportFrameSource> source;
  std::unique_ptr<GrabStream> stream;
};

TEST_F(Delivery, CallbackThreadDeliversSnapshotsAndStills) {
  Start(60);
  using zv::test::WaitUntil;
  WaitUntil([&] { return sink.frames > 10; });
  EXPECT_GT(sink.frames.load(), 10);
  EXPECT_EQ(kTransportOk, stream->Snap(0));
  EXPECT_EQ(kTransportOk, stream->Snap(1));
  // The two Snap calls must show up differently: one as a delivered snapshot, the other as a still
  // request with index 1.
  WaitUntil([&] { return sink.snaps == 1 && sink.stillIndex == 1; });
  EXPECT_EQ(1, sink.snaps.load());
  EXPECT_EQ(1, sink.stillIndex.load());
  stream->SetDeliveryMode(true);
  // Lets frames already under way arrive before the count is taken; after that, 300 ms must pass
  // without a new one.
  std::this_thread::sleep_for(milliseconds(200));
  int held = sink.frames;
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(held, sink.frames.load());
  stream->StopStreaming();
  EXPECT_EQ(0, sink.failures.load());   // a stop is no failure
}

TEST_F(Delivery, FailedStreamIsReportedOnce) {
  Start(61);
  // The device may vanish only after a first frame, or the test would exercise a failed start
  // instead of a running stream.
  ASSERT_TRUE(zv::test::WaitUntil([&] { return sink.frames > 0; })) << "the stream never ran";
  sim->camera->Vanish();
  zv::test::WaitUntil([&] { return sink.failures > 0; });
  EXPECT_EQ(1, sink.failures.load());
  EXPECT_EQ(kReadFrameDeviceGone, sink.failed.load());
  stream->StopStreaming();
  // Stopping a stream that has already failed must not report the failure again.
  EXPECT_EQ(1, sink.failures.load());
}

TEST_F(Delivery, CaptureStillPausesTheGrabAndResumes) {
  Start(62, false);
  std::vector<uint8_t> still(960 * 600 + 4);
  // Runs inside CaptureStill and reads the transport directly, so the grab must be paused or both
  // would compete for the same data.
  auto readOne = [&] {
    EXPECT_EQ(kGrabPaused, stream->grabRunState());
    return sim->transport->ReadFrame(still.data(), stream->stopEvent(), CEzusbOmbrel::kTransferSize,
                                     static_cast<uint32_t>(still.size()), 1000);
  };
  EXPECT_EQ(kReadFrameComplete, stream->CaptureStill(readOne));
  EXPECT_EQ(kGrabRunning, stream->grabRunState());
  int got = 0;
  // A result of 0 means no frame within 50 ms and is tried again; got keeps the last result for
  // the check below.
  zv::test::WaitUntil([&] { return (got = stream->WaitFrame([](const GrabFrame&) {}, 50)) != 0; });
  EXPECT_EQ(1, got);
  std::this_thread::sleep_for(milliseconds(300));   // every node fills up: the grab thread idles
  sim->camera->Vanish();
  // The read's own error comes back through CaptureStill, and the grab ends up stopped instead of
  // resumed.
  EXPECT_EQ(kReadFrameDeviceGone, stream->CaptureStill(readOne));
  EXPECT_EQ(kGrabStopped, stream->grabRunState());
  EXPECT_EQ(GrabStream::kStillNotPaused, stream->CaptureStill(readOne));   // not running any more
}

}   // namespace
