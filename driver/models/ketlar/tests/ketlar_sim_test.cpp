// The Ketlar board code against the simulated boards through the transport: the sensor state each start leaves,
// the bounds of exposure and gain, what the boards refuse, the V3 trigger, and streaming with no lost frame.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/models/ketlar/tests/ketlar_sim_fixture.h"

namespace zv::models::ketlar {
namespace {

bool HasTwelveBit(KetlarBoardKind kind) {
  return kind != KetlarBoardKind::kKPB;
}
bool FullStartup(KetlarBoardKind kind) {
  return kind == KetlarBoardKind::kKMA || kind == KetlarBoardKind::kKMAV3;
}

// Pixel clock divider P and line length at full width, by resolution, depth and speed 0..4.
struct ClockRow {
  uint16_t p, line;
};
constexpr ClockRow kClocks[2][2][5] = {
    {{{8, 2300}, {8, 2100}, {8, 1900}, {6, 2600}, {6, 2200}},         // 1280 x 960, 8-bit
     {{16, 2700}, {16, 2500}, {16, 2300}, {16, 2600}, {16, 2200}}},   // 12-bit
    {{{8, 2500}, {8, 2400}, {8, 2300}, {5, 2400}, {5, 2300}},         // 640 x 480, 8-bit
     {{16, 2700}, {16, 2600}, {16, 2500}, {16, 2400}, {16, 2300}}},
};

class KetlarSimBoards : public ::testing::TestWithParam<KetlarSimModel> {};

// After each start and each speed change the sensor holds the clocks, line length, full-frame window and frame
// length of the resolution, an exposure within one line of the request, and it streams with nothing refused.
TEST_P(KetlarSimBoards, SensorStateAfterStartAtEveryResolutionSpeedAndDepth) {
  const KetlarSimModel& model = GetParam();
  SimulatedKetlar sim(model, 0, false);
  ASSERT_TRUE(sim.Open());
  for (uint32_t res = 0; res < 2; ++res) {
    for (int high = 0; high < (HasTwelveBit(model.kind) ? 2 : 1); ++high) {
      sim.board->SetSpeed(0);
      sim.Start(res, high, 10000, 100);
      for (uint16_t speed = 0; speed <= 4; ++speed) {
        if (sim.board->SetSpeed(speed)) sim.board->ApplyWindow({});   // the grab side's reprogramming
        SCOPED_TRACE(::testing::Message() << model.name << " res " << res << " high " << high << " speed " << speed);
        const ClockRow& row = kClocks[res][high][speed];
        EXPECT_EQ(sim.Reg(0x3030), 40);
        EXPECT_EQ(sim.Reg(0x302E), 2);
        EXPECT_EQ(sim.Reg(0x302C), 2);
        EXPECT_EQ(sim.Reg(0x302A), row.p);
        EXPECT_EQ(sim.Reg(0x300C), row.line);
        EXPECT_EQ(sim.Reg(0x3004), 0);
        EXPECT_EQ(sim.Reg(0x3002), 0);
        EXPECT_EQ(sim.Reg(0x3008), res ? 1281 : 1279);
        EXPECT_EQ(sim.Reg(0x3006), res ? 961 : 959);
        EXPECT_EQ(sim.Reg(0x300A), res ? 520 : 1000);
        EXPECT_EQ(sim.Reg(0x3032), res ? 2 : 0);
        EXPECT_EQ(sim.Reg(0x301A), 0x10DE);
        const SimSensorState s = sim.camera->Sensor();
        EXPECT_EQ(s.width, res ? 640u : 1280u);
        EXPECT_EQ(s.height, res ? 480u : 960u);
        EXPECT_EQ(s.bytesPerPixel, high ? 2u : 1u);
        EXPECT_TRUE(s.streaming);
        const double lineUs = s.framePeriodUs / s.frameLines;
        EXPECT_LE(s.exposureUs, 10000);
        EXPECT_GT(s.exposureUs, 10000 - lineUs);
        EXPECT_DOUBLE_EQ(s.gainLinear, 1.0);
        const SimKetlarStatus status = sim.Status();
        EXPECT_EQ(status.sequencerLoaded, FullStartup(model.kind));
        EXPECT_EQ(status.twelveBit, high == 1);
      }
    }
  }
  EXPECT_TRUE(sim.camera->UnexpectedRequests().empty());
}

// Exposure 180 us and 800 s, gain at the model's bounds: the registers and what the sensor makes of them.
TEST_P(KetlarSimBoards, ExposureAndGainAtTheBounds) {
  const KetlarSimModel& model = GetParam();
  const bool first = model.kind == KetlarBoardKind::kKPB;
  const bool digital = !FullStartup(model.kind);
  SimulatedKetlar sim(model, 4, false);
  ASSERT_TRUE(sim.Open());
  sim.Start(0, false, 180, 100);
  EXPECT_EQ(sim.Reg(0x3012), 3);   // 180 us x 40 MHz / 2200 clocks
  EXPECT_EQ(sim.Reg(0x3030), 40);
  EXPECT_NEAR(sim.camera->Sensor().exposureUs, 165, 1);
  EXPECT_EQ(sim.Reg(0x30B0) & 0x30, 0);
  EXPECT_EQ(sim.Reg(0x3EE4) & 0x100, 0);
  EXPECT_EQ(sim.Reg(0x305E), 32);

  sim.board->WriteExposure(800000000, false);   // the slow clock and the longest line
  EXPECT_EQ(sim.Reg(0x3030), 32);
  EXPECT_EQ(sim.Reg(0x302C), 6);
  EXPECT_EQ(sim.Reg(0x302A), 12);
  EXPECT_EQ(sim.Reg(0x300C), 0xFFFE);
  EXPECT_EQ(sim.Reg(0x3012), 65106);
  EXPECT_NEAR(sim.camera->Sensor().exposureUs, 800e6, 0.001 * 800e6);
  EXPECT_TRUE(sim.camera->Sensor().streaming);

  // Gain 1000 (600 on the first colour board): steps 7 and 5, the rest in the digital gain where the board has it.
  sim.board->WriteGain(first ? 600 : 1000);
  EXPECT_EQ(sim.Reg(0x30B0) & 0x30, first ? 0x20 : 0x30);
  EXPECT_EQ(sim.Reg(0x3EE4) & 0x100, 0x100);
  EXPECT_EQ(sim.Reg(0x305E), first ? 38 : 32);
  EXPECT_NEAR(sim.camera->Sensor().gainLinear, first ? 5 * 38 / 32.0 : 10, 1e-9);
  sim.board->WriteGain(150);
  EXPECT_EQ(sim.Reg(0x305E), digital ? 38 : 32);
  EXPECT_NEAR(sim.camera->Sensor().gainLinear, digital ? 1.25 * 38 / 32 : 1.25, 1e-9);
  EXPECT_TRUE(sim.camera->UnexpectedRequests().empty());
}

// Shutdown resets the sensor: its registers are back at power-on and it sends nothing.
TEST_P(KetlarSimBoards, ShutdownStopsTheSensor) {
  SimulatedKetlar sim(GetParam(), 4, false);
  ASSERT_TRUE(sim.Open());
  sim.Start(1, false, 5000, 200);
  ASSERT_TRUE(sim.camera->Sensor().streaming);
  const uint32_t resets = sim.Status().resets;
  sim.board->Shutdown();
  EXPECT_EQ(sim.Status().resets, resets + 1);
  EXPECT_FALSE(sim.camera->Sensor().streaming);
  EXPECT_EQ(sim.Reg(0x3032), 0);
  EXPECT_TRUE(sim.camera->UnexpectedRequests().empty());
}

INSTANTIATE_TEST_SUITE_P(AllModels, KetlarSimBoards, ::testing::ValuesIn(kKetlarSimModels),
                         [](const auto& info) { return std::string(info.param.name); });

// Requests the boards' code never sends are logged and refused, and a spoilt sequencer program keeps the sensor
// dark.
TEST(KetlarSimRefusals, WrongRequestsAreLoggedAndRefused) {
  SimulatedKetlar kma(kKetlarSimModels[3], 4, false);
  ASSERT_TRUE(kma.Open());
  uint8_t status[3] = {};
  struct Case {
    BoardRequest request;
  } refusedOnKma[] = {
      {{11, true, true, 0x0040, 0x305E, 1}},   // digital gain: not on this board
      {{11, true, true, 0x1234, 0x3000, 1}},   // the chip id is read-only
      {{11, true, true, 0x0001, 0x3100, 1}},   // a register nobody writes
      {{10, true, false, 0, 0x3100, 3}},       // nor reads
      {{34, false, false, 0, 2, 0}},           // no such pixel format
      {{34, false, false, 1, 0, 0}},           // run control is the V3 bridges'
      {{11, true, true, 0x1234, 0x3086, 1}},   // a sequencer word before the program start
  };
  for (const Case& c : refusedOnKma) EXPECT_FALSE(kma.transport->Send(c.request, status)) << c.request.index;
  EXPECT_EQ(kma.camera->UnexpectedRequests().size(), std::size(refusedOnKma));

  // One wrong word in the program: the sensor never streams, however the rest of the start goes.
  ASSERT_TRUE(kma.board->WriteSensor(0x3088, 0x8000));
  for (size_t i = 0; i < kKetlarSequencerWords.size(); ++i)
    kma.board->WriteSensor(0x3086, i == 100 ? kKetlarSequencerWords[i] ^ 1 : kKetlarSequencerWords[i]);
  EXPECT_FALSE(kma.Status().sequencerLoaded);
  EXPECT_EQ(kma.Status().sequencerWordsTaken, 0u);

  SimulatedKetlar kpb(kKetlarSimModels[0], 4, false);
  ASSERT_TRUE(kpb.Open());
  EXPECT_FALSE(kpb.transport->Send({34, false, false, 0, 0, 0}, nullptr));          // no pixel-format request
  EXPECT_FALSE(kpb.transport->Send({11, true, true, 0x8000, 0x3088, 1}, status));   // the sensor's own program
  EXPECT_EQ(kpb.camera->UnexpectedRequests().size(), 2u);
}

// A V3 board in trigger mode holds between triggers; a trigger runs the start-up again and lets one frame out.
TEST(KetlarSimTrigger, V3BoardHoldsAndRunsOneFramePerTrigger) {
  SimulatedKetlar sim(kKetlarSimModels[6], 4);   // KMBV3
  ASSERT_TRUE(sim.Open());
  sim.Start(1, false, 2000, 100);
  ASSERT_TRUE(sim.Status().running);
  ASSERT_TRUE(sim.board->ApplyTriggerMode(true, {}, 2000, 100));
  EXPECT_FALSE(sim.Status().running);
  EXPECT_FALSE(sim.camera->Sensor().streaming);
  std::vector<uint8_t> frame;
  EXPECT_NE(sim.Read(frame, 150), kReadFrameComplete);   // six frame periods, nothing comes

  for (int trigger = 0; trigger < 2; ++trigger) {
    sim.board->WriteRunRegister(1, {}, 2000, 100);
    EXPECT_TRUE(sim.Status().running);
    ASSERT_EQ(sim.Read(frame), kReadFrameComplete);
    sim.board->WriteRunRegister(0, {}, 2000, 100);   // the reader's hold after a triggered frame
    EXPECT_FALSE(sim.Status().running);
  }
  EXPECT_TRUE(sim.camera->UnexpectedRequests().empty());
}

// Streams `count` frames and checks that each one is complete, that none was skipped, and that the last one (or
// every one) holds exactly the samples the board lit, after the 12-bit unpacking.
void StreamAndCheck(SimulatedKetlar& sim, int count, bool checkEvery) {
  std::vector<uint8_t> frame;
  int result = kReadFrameDropped;
  for (int attempt = 0; attempt < 5 && result != kReadFrameComplete; ++attempt) result = sim.Read(frame);
  ASSERT_EQ(result, kReadFrameComplete);   // frames lit before the pixel format changed do not fit
  uint32_t number = sim.camera->LastFrameNumberSent();
  for (int i = 1; i < count; ++i) {
    ASSERT_EQ(sim.Read(frame), kReadFrameComplete) << "frame " << i;
    const uint32_t next = sim.camera->LastFrameNumberSent();
    ASSERT_EQ(next, number + 1) << "frame " << i << " follows a lost one";
    number = next;
    if (checkEvery || i + 1 == count) {
      const std::vector<uint8_t> expected = sim.Expected(number);
      ASSERT_EQ(frame.size(), expected.size());
      ASSERT_EQ(0, std::memcmp(frame.data(), expected.data(), frame.size())) << "frame " << i;
    }
  }
}

class KetlarSimStreaming : public ::testing::TestWithParam<std::tuple<KetlarSimModel, uint32_t>> {};

// 100 frames at each resolution in 8 bits; where the board has 12 bits, a few more in 12 bits, each checked.
TEST_P(KetlarSimStreaming, HundredFramesWithNoLossAndExactTwelveBitSamples) {
  const auto& [model, res] = GetParam();
  SimulatedKetlar sim(model, 4);
  ASSERT_TRUE(sim.Open());
  sim.camera->SetBackPressure(true);   // a gap is then a frame the transport lost, never a late test
  sim.Start(res, false, 3000, 150);
  StreamAndCheck(sim, 100, false);
  if (HasTwelveBit(model.kind)) {
    sim.transport->SetRunState(0);
    sim.Start(res, true, 3000, 150);
    StreamAndCheck(sim, 5, true);
  }
  EXPECT_TRUE(sim.camera->UnexpectedRequests().empty());
}

INSTANTIATE_TEST_SUITE_P(AllModels, KetlarSimStreaming,
                         ::testing::Combine(::testing::ValuesIn(kKetlarSimModels), ::testing::Values(0u, 1u)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_res" +
                                  std::to_string(std::get<1>(info.param));
                         });

// A window streams at its own size, with the samples of that part of the sensor; a 12-bit full frame ends with a
// zero-length packet and still arrives whole.
TEST(KetlarSimWindow, WindowFramesHoldThatPartOfTheSensor) {
  SimulatedKetlar sim(kKetlarSimModels[5], 4);   // KMB
  ASSERT_TRUE(sim.Open());
  const KetlarRect hw = sim.Start(0, true, 3000, 100, {301, 199, 701, 451});
  ASSERT_EQ(hw, (KetlarRect{300, 198, 702, 452}));
  const SimSensorState s = sim.camera->Sensor();
  ASSERT_EQ(s.width, 402u);
  ASSERT_EQ(s.height, 254u);
  std::vector<uint8_t> frame;
  int result = kReadFrameDropped;
  for (int attempt = 0; attempt < 5 && result != kReadFrameComplete; ++attempt) result = sim.Read(frame);
  ASSERT_EQ(result, kReadFrameComplete);
  SimScene scene(1280, 960, SimLayout::kMono);
  std::vector<uint8_t> full(1280 * 960 * 2);
  scene.Render({1280, 960, 2, 12, s.exposureUs, s.gainLinear, 1}, sim.camera->LastFrameNumberSent(), full.data());
  for (uint32_t row = 0; row < s.height; ++row)
    ASSERT_EQ(0, std::memcmp(frame.data() + row * 402 * 2, full.data() + ((198 + row) * 1280 + 300) * 2, 402 * 2))
        << "row " << row;
}

}   // namespace
}   // namespace zv::models::ketlar
