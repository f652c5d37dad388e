// The Tobrin board code against the simulated board through the transport: the sensor state each start leaves,
// the bounds of exposure and gain, what the board refuses, streaming at the three binned sizes and the still switch.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/core/simulator/sim_scene.h"
#include "driver/core/simulator/simulated_camera.h"
#include "driver/core/transport/ezusb.h"
#include "driver/models/tobrin/tobrin_board.h"

namespace zv::models::tobrin {
namespace {

using TobrinTransport = CEzusbCmosSony<4, 0x40000, 2>;

class NoWaitSink : public BoardRequestSink {
 public:
  explicit NoWaitSink(BoardRequestSink& inner) : inner_(inner) {}
  bool Send(const BoardRequest& request, uint8_t* data) override { return inner_.Send(request, data); }
  void Wait(uint32_t) override {}

 private:
  BoardRequestSink& inner_;
};

class SimulatedTobrin : public TobrinFrameSource {
 public:
  SimulatedTobrin(uint16_t speed, bool realWaits) {
    static std::atomic<int> instance{0};
    RegisterSimulatedCameraOpener();
    const std::string id = "sim:Tobrin35284KPB-t" + std::to_string(instance++);
    id_.assign(id.begin(), id.end());
    camera = FindSimulatedCamera(id_);
    transport = std::make_unique<TobrinTransport>(nullptr, id_.c_str());
    noWait_ = std::make_unique<NoWaitSink>(*transport);
    board = std::make_unique<TobrinBoard>(realWaits ? static_cast<BoardRequestSink&>(*transport) : *noWait_, speed);
  }

  // The board's start-up: open, self-check, challenge and the three run states.
  bool EnsureInit() {
    return transport->Open() && transport->SelfCheck() && transport->ChallengeDevice() && board->SendStartupRunStates();
  }
  void Start(uint32_t index, uint32_t exposureUs, uint32_t gain) {
    board->PrepareStream(index, exposureUs);
    board->WriteGain(gain);
    transport->SetRunState(3);
  }

  TobrinReadResult ReadFrame(uint8_t* buffer, size_t bytes) override {
    const uint32_t index = board->resolution();
    if (bytes < TobrinFrameBytes(index)) return TobrinReadResult::kFailed;
    const int r = transport->ReadFrame(buffer, nullptr, TobrinPacketBytes(index),
                                       static_cast<uint32_t>(TobrinFrameBytes(index)), 5000);
    if (r == kReadFrameComplete) lastNumber = camera->LastFrameNumberSent(), lastState = camera->Sensor();
    return r == kReadFrameComplete  ? TobrinReadResult::kFrame
           : r == kReadFrameDropped ? TobrinReadResult::kNoFrame
                                    : TobrinReadResult::kFailed;
  }
  bool StopRequested() override { return ++noFrames_ > 20; }

  // The frame the board lit for `number` in sensor state `s`.
  std::vector<uint8_t> Expected(uint32_t number, const SimSensorState& s) {
    SimScene scene(s.width, s.height, SimLayout::kGRBG);
    std::vector<uint8_t> out(size_t{s.width} * s.height);
    scene.Render({s.width, s.height, 1, 12, s.exposureUs, s.gainLinear, 1}, number, out.data());
    return out;
  }

  uint32_t Reg16(uint8_t low) { return camera->Register(low) | camera->Register(low + 1) << 8; }

  std::shared_ptr<SimulatedCamera> camera;
  std::unique_ptr<TobrinTransport> transport;
  uint32_t lastNumber = 0;   // frame number and sensor state of the last complete read
  SimSensorState lastState{};

 private:
  std::unique_ptr<NoWaitSink> noWait_;

 public:
  std::unique_ptr<TobrinBoard> board;

 private:
  std::u16string id_;
  int noFrames_ = 0;
};

constexpr uint32_t kSizes[3][2] = {{2048, 1536}, {1024, 768}, {684, 512}};

// Each start at each speed leaves the mode, its size, the line length of the speed and an exposure the sensor
// makes of the frame length and shutter offset; nothing is refused.
TEST(TobrinSim, SensorStateAfterStartAtEveryResolutionAndSpeed) {
  constexpr uint32_t kLines[3] = {3732, 2986, 2488};
  for (uint16_t speed = 0; speed < 3; ++speed) {
    SimulatedTobrin sim(speed, false);
    ASSERT_TRUE(sim.EnsureInit());
    for (uint32_t index = 0; index < 3; ++index) {
      SCOPED_TRACE(::testing::Message() << "speed " << speed << " index " << index);
      sim.Start(index, 20000, 100);
      EXPECT_EQ(sim.camera->Register(0x2000), index);
      EXPECT_EQ(sim.Reg16(7), kLines[speed]);
      EXPECT_EQ(sim.camera->Register(0), 68);
      const SimSensorState s = sim.camera->Sensor();
      EXPECT_EQ(s.width, kSizes[index][0]);
      EXPECT_EQ(s.height, kSizes[index][1]);
      EXPECT_TRUE(s.streaming);
      EXPECT_EQ(s.frameLines, 1608u);   // 20 ms is below the shortest frame at every size
      const double lineUs = s.framePeriodUs / s.frameLines;
      // The board adds 1424 clocks (30 us at 48 per us, 67 at 21.3) and cuts to whole lines.
      EXPECT_GT(s.exposureUs, 20000 - lineUs);
      EXPECT_LT(s.exposureUs, 20000 + 67);
      sim.transport->SetRunState(0);
    }
    EXPECT_TRUE(sim.camera->UnexpectedRequests().empty());
  }
}

TEST(TobrinSim, ExposureAndGainAtTheBounds) {
  SimulatedTobrin sim(0, false);
  ASSERT_TRUE(sim.EnsureInit());
  sim.Start(0, 244, 100);
  EXPECT_EQ(sim.Reg16(9) | (sim.camera->Register(11) & 1) << 16, 1608u);
  EXPECT_EQ(sim.Reg16(12), 1605u);
  EXPECT_EQ(sim.camera->Register(5), 43);   // analogue code 299
  EXPECT_EQ(sim.camera->Register(6), 1);
  EXPECT_EQ(sim.camera->Register(97), 0);
  const double lowGain = sim.camera->Sensor().gainLinear;

  sim.board->SetSpeed(2);
  sim.board->WriteExpoTime(8000000);   // too many lines at 2488: the longest line
  EXPECT_EQ(sim.Reg16(7), 4095u);
  EXPECT_EQ(sim.Reg16(9) | (sim.camera->Register(11) & 1) << 16, 93773u);
  EXPECT_EQ(sim.Reg16(12), 0u);
  EXPECT_NEAR(sim.camera->Sensor().exposureUs, 8e6, 0.001 * 8e6);

  sim.board->WriteGain(400);
  EXPECT_EQ(sim.camera->Register(5) | sim.camera->Register(6) << 8, 959);
  EXPECT_EQ(sim.camera->Register(97), 60);
  EXPECT_GT(sim.camera->Sensor().gainLinear, 10 * lowGain);
  EXPECT_TRUE(sim.camera->UnexpectedRequests().empty());
}

TEST(TobrinSim, WrongRequestsAreLoggedAndRefused) {
  SimulatedTobrin sim(0, false);
  uint8_t status = 0;
  ASSERT_TRUE(sim.transport->Open());
  EXPECT_TRUE(sim.transport->Send({11, true, true, 68, 0x1000, 1}, &status));   // before the self-check: status 0
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(sim.transport->SelfCheck());
  const BoardRequest refused[] = {
      {11, true, true, 1, 0x1000 + 14, 1},      // a register the board's code never writes
      {11, true, true, 0x100, 0x1000 + 5, 1},   // a value wider than a register
      {11, true, true, 3, 0x2000, 1},           // no fourth mode
      {11, false, true, 0, 0x1000, 0},          // the write is a device-to-host request
      {39, true, false, 0, 0x3010, 2},          // the reference board's read
  };
  for (const BoardRequest& r : refused) EXPECT_FALSE(sim.transport->Send(r, &status)) << r.index;
  EXPECT_EQ(sim.camera->UnexpectedRequests().size(), std::size(refused));
}

// 100 frames at each of the three sizes, complete and with none skipped, the last one exactly as lit.
TEST(TobrinSim, HundredFramesPerResolutionWithNoLoss) {
  SimulatedTobrin sim(2, true);
  ASSERT_TRUE(sim.EnsureInit());
  sim.camera->SetBackPressure(true);   // a gap is then a frame the transport lost, never a late test
  std::vector<uint8_t> frame(TobrinFrameBytes(0));
  for (uint32_t index = 0; index < 3; ++index) {
    SCOPED_TRACE(::testing::Message() << "index " << index);
    sim.Start(index, 5000, 150);
    TobrinReadResult result = TobrinReadResult::kNoFrame;
    for (int attempt = 0; attempt < 5 && result != TobrinReadResult::kFrame; ++attempt)
      result = sim.ReadFrame(frame.data(), frame.size());
    ASSERT_EQ(result, TobrinReadResult::kFrame);
    uint32_t number = sim.camera->LastFrameNumberSent();
    for (int i = 1; i < 100; ++i) {
      ASSERT_EQ(sim.ReadFrame(frame.data(), frame.size()), TobrinReadResult::kFrame) << "frame " << i;
      ASSERT_EQ(sim.camera->LastFrameNumberSent(), ++number) << "frame " << i << " follows a lost one";
    }
    const std::vector<uint8_t> expected = sim.Expected(number, sim.camera->Sensor());
    ASSERT_EQ(0, std::memcmp(frame.data(), expected.data(), expected.size()));
    sim.transport->SetRunState(0);
  }
  EXPECT_TRUE(sim.camera->UnexpectedRequests().empty());
}

// A still at the full size while previewing the middle one: the second reading is a whole full-size frame, and the
// preview goes on at its own size afterwards.
TEST(TobrinSim, StillAtAnotherSizeAndBackToThePreview) {
  SimulatedTobrin sim(2, true);
  ASSERT_TRUE(sim.EnsureInit());
  sim.Start(1, 5000, 100);
  std::vector<uint8_t> still(TobrinFrameBytes(0));
  ASSERT_EQ(sim.board->CaptureStill(0, 1, 5000, sim, still.data(), still.size()), TobrinReadResult::kFrame);
  EXPECT_EQ(sim.camera->Register(0x2000), 1);
  EXPECT_EQ(sim.Reg16(7), 2488u);
  const std::vector<uint8_t> expected = sim.Expected(sim.lastNumber, sim.lastState);
  ASSERT_EQ(expected.size(), still.size());
  EXPECT_EQ(0, std::memcmp(still.data(), expected.data(), still.size()));

  std::vector<uint8_t> preview(TobrinFrameBytes(1));
  TobrinReadResult result = TobrinReadResult::kNoFrame;
  for (int attempt = 0; attempt < 5 && result != TobrinReadResult::kFrame; ++attempt)
    result = sim.ReadFrame(preview.data(), preview.size());
  EXPECT_EQ(result, TobrinReadResult::kFrame);
  EXPECT_TRUE(sim.camera->UnexpectedRequests().empty());
}

}   // namespace
}   // namespace zv::models::tobrin
