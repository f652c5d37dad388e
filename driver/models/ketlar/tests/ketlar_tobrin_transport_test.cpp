// The Ketlar and Tobrin model transports as the camera object drives them, over the simulated boards: the
// stream start at each resolution and depth, frame reads through the grab side's calls, the deferred speed and
// bit-depth changes, the V3 trigger, the Tobrin still switch and the close.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/models/ketlar/sim_ketlar27195.h"
#include "driver/core/simulator/simulated_camera.h"
#include "driver/models/ketlar/ketlar27195_transport.h"
#include "driver/models/tobrin/tobrin35284kpb_transport.h"

namespace zv::models {
namespace {

std::u16string SimId(const char* model) {
  static int instance = 0;
  RegisterSimulatedCameraOpener();
  const std::string id = std::string("sim:") + model + "-m" + std::to_string(instance++);
  return std::u16string(id.begin(), id.end());
}

// The grab side: the start request, then per frame the window hand-over and the read of w x h samples (two
// bytes at high depth) and the 4 device bytes. Answers how many of `count` frames after the first two arrived
// whole and in order within count + 7 frames of the board (negative: one was lost, had device bytes or samples
// above 12 bits).
int Grab(CameraTransport& t, SimulatedCamera& sim, uint32_t width, uint32_t height, bool high, int count) {
  std::unique_ptr<UsbStopEvent> stop = t.CreateStopEvent();
  sim.SetBackPressure(true);   // a gap is then a frame the transport lost, never a late test
  if (!stop || !t.StartStream()) return 0;
  std::vector<uint8_t> frame;
  int whole = 0, reads = 0;
  uint32_t last = 0;
  int settled = 0;
  // The allowance is in frames the board sent, not in reads: a frame queued before the window was programmed
  // is read in pieces of the window's size, each a dropped read, and a machine slow to hand the window over
  // finds two such frames queued rather than one.
  const uint32_t first = sim.LastFrameNumberSent();
  auto framesLeft = [&] { return sim.LastFrameNumberSent() - first < static_cast<uint32_t>(count + 7); };
  while (whole < count && framesLeft() && reads++ < 50 * (count + 7)) {
    TransportRect roi, window;
    t.TakeRoiForFrame(&roi, &window);
    const uint32_t w = window.empty() ? width : window.width(), h = window.empty() ? height : window.height();
    const uint32_t bytes = w * h * (high ? 2 : 1) + 4;
    frame.assign(bytes, 0xFF);
    if (t.ReadFrame(frame.data(), stop.get(), bytes, 6000) != kReadFrameComplete) continue;
    const uint32_t number = sim.LastFrameNumberSent();
    // The frame queued before the window and clocks were reprogrammed and the one the sensor stop cut short are
    // not the stream's: count from the second whole frame on.
    if (settled++ < 2) {
      last = number;
      continue;
    }
    if (number != last + 1) return -1;   // a frame was lost
    last = number;
    ++whole;
    if (frame[bytes - 4] | frame[bytes - 3] | frame[bytes - 2] | frame[bytes - 1]) return -2;
    if (high)   // 12-bit samples after the unpacking
      for (uint32_t i = 0; i + 5 < bytes; i += 2)
        if (frame[i + 1] > 0x0F) return -3;
  }
  return whole;
}

struct KetlarCase {
  const char* sim;
  uint16_t productId;
};
constexpr KetlarCase kKetlarCases[] = {{"Ketlar27195KPB", 0xB122},   {"Ketlar27195KPBV2", 0xB123},
                                       {"Ketlar27195KPBV3", 0xD133}, {"Ketlar27195KMA", 0xB121},
                                       {"Ketlar27195KMAV3", 0xB135}, {"Ketlar27195KMB", 0xB124},
                                       {"Ketlar27195KMBV3", 0xB134}};

class KetlarTransport : public ::testing::TestWithParam<KetlarCase> {
 protected:
  void SetUp() override {
    id_ = SimId(GetParam().sim);
    sim_ = FindSimulatedCamera(id_);
    model_ = zv::models::ketlar::FindKetlarModel(GetParam().productId);
    ASSERT_NE(model_, nullptr);
    descriptor_.flags = model_->flags;
    transport_ = std::make_unique<CommUsbKetlar27195>(*model_, &descriptor_, id_.c_str(), 4);
  }
  uint16_t Reg(uint16_t address) {
    uint16_t v = 0;
    sim_->InspectBoard([&](SimBoard& b) { v = SimKetlarRegister(b, address); });
    return v;
  }

  std::u16string id_;
  std::shared_ptr<SimulatedCamera> sim_;
  const zv::models::ketlar::KetlarModel* model_ = nullptr;
  ModelDescriptor descriptor_{};
  std::unique_ptr<CommUsbKetlar27195> transport_;
};

// Both resolutions at 8 bits (and 12 where the board has them) stream whole frames with no loss; a speed change
// reaches the sensor only with the grab side's next window hand-over, a bit-depth change likewise.
TEST_P(KetlarTransport, StreamsEachResolutionAndAppliesDeferredChanges) {
  CameraTransport& t = *transport_;
  const bool twelve = model_->max_bit_depth == 12;
  for (unsigned res = 0; res < 2; ++res) {
    SCOPED_TRACE(::testing::Message() << GetParam().sim << " res " << res);
    const uint32_t w = res ? 640 : 1280, h = res ? 480 : 960;
    ASSERT_TRUE(t.SelectResolution(res, false));
    EXPECT_EQ(Grab(t, *sim_, w, h, false, 10), 10);
    t.ApplySpeed(1);
    EXPECT_TRUE(t.RoiChanged());
    EXPECT_EQ(Reg(0x300C), res ? 2300 : 2200);   // still speed 4
    EXPECT_EQ(Grab(t, *sim_, w, h, false, 2), 2);
    EXPECT_EQ(Reg(0x300C), res ? 2400 : 2100);
    if (twelve) {
      t.SetBitDepth(true);
      EXPECT_EQ(Grab(t, *sim_, w, h, true, 3), 3);
      EXPECT_EQ(Reg(0x302A), 16);
      t.SetBitDepth(false);
    }
    t.ApplySpeed(4);
    t.CloseDevice();
    EXPECT_FALSE(sim_->Sensor().streaming);
  }
  EXPECT_TRUE(sim_->UnexpectedRequests().empty());
}

// A window asked for while streaming is aligned and read at its own size from the next frame on.
TEST_P(KetlarTransport, AWindowTakesEffectWithTheNextFrame) {
  CameraTransport& t = *transport_;
  ASSERT_TRUE(t.SelectResolution(0, false));
  ASSERT_TRUE(t.SetRequestedRoi({101, 51, 401, 251}));
  EXPECT_EQ(Grab(t, *sim_, 1280, 960, false, 3), 3);
  EXPECT_EQ(sim_->Sensor().width, 302u);
  EXPECT_EQ(sim_->Sensor().height, 202u);
  EXPECT_EQ(Reg(0x3004), 100);
  EXPECT_EQ(Reg(0x3008), 401);
  t.CloseDevice();
}

INSTANTIATE_TEST_SUITE_P(AllModels, KetlarTransport, ::testing::ValuesIn(kKetlarCases),
                         [](const auto& info) { return std::string(info.param.sim); });

// V3: in trigger mode the board holds; each trigger of one frame gives one frame, two are refused; the others
// have no board trigger.
TEST(KetlarTransportTrigger, BoardTriggerOnV3Only) {
  const std::u16string id = SimId("Ketlar27195KPBV3");
  std::shared_ptr<SimulatedCamera> sim = FindSimulatedCamera(id);
  ModelDescriptor d{};
  CommUsbKetlar27195 transport(*zv::models::ketlar::FindKetlarModel(0xB133), &d, id.c_str(), 4);
  CameraTransport& t = transport;
  ASSERT_TRUE(t.SelectResolution(1, false));
  ASSERT_TRUE(t.StartStream());
  t.ApplyTriggerMode(1);
  EXPECT_FALSE(sim->Sensor().streaming);
  EXPECT_EQ(transport.TriggerFrames(2), kTransportInvalidArg);
  std::unique_ptr<UsbStopEvent> stop = t.CreateStopEvent();
  std::vector<uint8_t> frame(640 * 480 + 4);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(t.Trigger(1), 0);
    ASSERT_EQ(t.ReadFrame(frame.data(), stop.get(), 640 * 480 + 4, 6000), kReadFrameComplete);
    EXPECT_FALSE(sim->Sensor().streaming);   // held again after the frame
  }
  t.ApplyTriggerMode(0);
  EXPECT_TRUE(sim->Sensor().streaming);
  t.CloseDevice();
  EXPECT_TRUE(sim->UnexpectedRequests().empty());

  const std::u16string kmbId = SimId("Ketlar27195KMB");
  CommUsbKetlar27195 kmb(*zv::models::ketlar::FindKetlarModel(0xB124), &d, kmbId.c_str(), 4);
  EXPECT_EQ(kmb.TriggerFrames(1), kTransportNotImpl);
}

// Tobrin: the three sizes stream, a still at the full size keeps the preview's brightness and returns to the
// preview, and the standby leaves the sensor idle.
TEST(TobrinTransport, StreamsTheThreeSizesAndSwitchesForAStill) {
  const std::u16string id = SimId("Tobrin35284KPB");
  std::shared_ptr<SimulatedCamera> sim = FindSimulatedCamera(id);
  ModelDescriptor d{};
  CommUsbTobrin35284kpb transport(&d, id.c_str(), 2);
  CameraTransport& t = transport;
  constexpr uint32_t kSizes[3][2] = {{2048, 1536}, {1024, 768}, {684, 512}};
  t.WriteExposure(5000);
  for (unsigned index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    ASSERT_TRUE(t.SelectResolution(index, false));
    EXPECT_EQ(Grab(t, *sim, kSizes[index][0], kSizes[index][1], false, 5), 5);
    t.CloseDevice();
    EXPECT_FALSE(sim->Sensor().streaming);
  }
  ASSERT_TRUE(t.SelectResolution(1, false));
  ASSERT_TRUE(t.StartStream());
  ASSERT_TRUE(t.SwitchResolution(0, true));
  EXPECT_EQ(transport.resolution(), 0u);
  EXPECT_NEAR(sim->Sensor().exposureUs, 5000 * 4, 200);   // (1 + 1)^2 / (0 + 1)^2 times the preview's
  std::unique_ptr<UsbStopEvent> stop = t.CreateStopEvent();
  std::vector<uint8_t> still(2048 * 1536 + 4);
  int whole = 0;
  for (int read = 0; read < 8 && whole < 2; ++read)
    if (t.ReadFrame(still.data(), stop.get(), 2048 * 1536 + 4, 6000) == kReadFrameComplete) ++whole;
  EXPECT_EQ(whole, 2);
  ASSERT_TRUE(t.SwitchResolution(1, false));
  EXPECT_EQ(sim->Sensor().width, 1024u);
  EXPECT_NEAR(sim->Sensor().exposureUs, 5000, 100);
  EXPECT_EQ(transport.exposureUs(), 5000u);
  t.CloseDevice();
  EXPECT_TRUE(sim->UnexpectedRequests().empty());
}

}   // namespace
}   // namespace zv::models
