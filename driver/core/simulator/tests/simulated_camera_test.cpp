/*
 * Checks the simulated camera from both sides: calls go in through the transport, and the camera
 * object is then asked what state they left behind. The transport tests use a SimulatedOmbrel with
 * an instance number of their own, so that no test sees another's registers or stored data. The
 * brightness test renders directly, and the last test needs just the environment setting.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "driver/core/simulator/tests/sim_fixture.h"

namespace {

TEST(SimulatedCamera, BringUpAndSensorState) {
  SimulatedOmbrel sim(0);
  ASSERT_TRUE(sim.BringUp());
  ASSERT_TRUE(sim.StartSensor(0, false, 1000));
  SimulatedCamera::SensorState s = sim.camera->Sensor();
  EXPECT_EQ(1920u, s.width);
  EXPECT_EQ(1, s.bytesPerPixel);
  EXPECT_EQ(1320u, s.frameLines);   // 1000 us is 48 lines: frame length 1320, shutter 1271
  EXPECT_EQ(48u, s.exposureLines);
  EXPECT_EQ(0xF7, sim.camera->Register(0x3020));   // 1271 = 0x4F7
  // 1320 lines of length 3120 at 150.5 per microsecond take about 27365 us: the minimum frame
  // length, not the 1000 us exposure, sets the period.
  EXPECT_NEAR(1320 * 3120 / 150.5, s.framePeriodUs, 1);
  EXPECT_TRUE(s.streaming);
  char version[16];
  EXPECT_EQ(kTransportOk, sim.transport->ReadVersionStringA(version));
  EXPECT_STREQ("OMB-FW 3.2", version);
  EXPECT_TRUE(sim.transport->DmaClear());
  EXPECT_EQ(kTransportOk, sim.transport->ST4PlusGuide(2, 300));
  EXPECT_TRUE(sim.transport->ST4PlusGuideState());
  // A duration of 0 clears the guide state at once instead of letting the 300 above run out.
  EXPECT_EQ(kTransportOk, sim.transport->ST4PlusGuide(4, 0));
  EXPECT_FALSE(sim.transport->ST4PlusGuideState());
  uint8_t data[4] = {1, 2, 3, 4}, back[4] = {};
  EXPECT_EQ(4, sim.transport->WriteDeviceMemory(0x100, data, 4));
  EXPECT_EQ(4, sim.transport->ReadDeviceMemory(0x100, back, 4));
  EXPECT_EQ(0, std::memcmp(data, back, 4));
}

// SelfCheck passes here too, so ChallengeDevice is the step that tells the two kinds of device
// apart.
TEST(SimulatedCamera, ChallengeFailsOnACounterfeit) {
  SimulatedOmbrel sim(1);
  sim.camera->SetGenuine(false);
  ASSERT_TRUE(sim.transport->Open());
  EXPECT_TRUE(sim.transport->SelfCheck());
  EXPECT_FALSE(sim.transport->ChallengeDevice());
}

// BringUp would run the self check, so the test calls Open alone and tries the same write before
// and after the check.
TEST(SimulatedCamera, WritesWithoutTheSelfCheckKeyAreRefused) {
  SimulatedOmbrel sim(2);
  ASSERT_TRUE(sim.transport->Open());
  EXPECT_FALSE(sim.transport->WriteSonyI2C(0x3014, 10));
  EXPECT_TRUE(sim.transport->SelfCheck());
  EXPECT_TRUE(sim.transport->WriteSonyI2C(0x3014, 10));
  EXPECT_EQ(10, sim.camera->Register(0x3014));
}

TEST(SimulatedCamera, StoredBlockRoundTrip) {
  SimulatedOmbrel sim(3);
  ASSERT_TRUE(sim.BringUp());
  std::vector<uint8_t> block(8192);
  EXPECT_EQ(0u, sim.transport->ReadStoredBlock(block.data()));   // a blank camera
  std::vector<uint8_t> data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
  data[0] = 0x68, data[1] = 0x12, data[2] = 0, data[3] = 0;   // L = 4712
  EXPECT_TRUE(sim.transport->WriteStoredBlock(data.data(), static_cast<uint32_t>(data.size())));
  // The read length follows the L in the data, not the size written: 4712 + 32 = 4744, so the last
  // 256 of the 5000 bytes are not returned.
  EXPECT_EQ(4712u + 32, sim.transport->ReadStoredBlock(block.data()));
  EXPECT_EQ(0, std::memcmp(block.data(), data.data(), 4744));
}

TEST(SimulatedCamera, BrightnessFollowsExposureAndGain) {
  SimulatedCamera camera(SimOmbrel48362KPA());
  SimulatedCamera::SensorState s{};
  s.width = 1920, s.height = 1200, s.bytesPerPixel = 1, s.gainLinear = 1;
  auto mean = [&](double exposureUs, double gain) {
    s.exposureUs = exposureUs;
    s.gainLinear = gain;
    std::vector<uint8_t> frame;
    camera.RenderFrame(s, 0, frame);
    double sum = 0;
    // The last four bytes of the frame are not samples and stay out of the mean.
    for (size_t i = 0; i + 4 < frame.size(); ++i) sum += frame[i];
    return sum / (frame.size() - 4);
  };
  double dark = mean(1000, 1), mid = mean(20000, 1), doubled = mean(40000, 1), gained = mean(20000, 2);
  EXPECT_LT(dark, mid);
  EXPECT_NEAR(doubled, gained, 2.0);
  EXPECT_GT(doubled, mid * 1.7);
}

// With no setting, one camera appears unless a real one is present. A setting decides alone: a
// repeated name gives another entry, and an unknown name is skipped.
TEST(SimulatedCamera, SettingChoosesTheSimulatedModels) {
  struct Case {
    const char* setting;   // null: unset
    bool real;
    size_t count;
  } cases[] = {{nullptr, false, 1},
               {nullptr, true, 0},
               {"none", false, 0},
               {"Ombrel48362KPA,Ombrel48362KPA", true, 2},
               {"Unknown, Ombrel48362KPA", false, 1},
               {"", false, 0}};
  for (const Case& c : cases) {
    if (c.setting)
      setenv("ZV_SIMULATED_CAMERAS", c.setting, 1);
    else
      unsetenv("ZV_SIMULATED_CAMERAS");
    auto entries = EnumerateSimulatedCameras(c.real);
    EXPECT_EQ(c.count, entries.size()) << (c.setting ? c.setting : "(unset)");
    if (!entries.empty()) {
      EXPECT_EQ(u"sim:Ombrel48362KPA-0", entries[0].deviceId);
    }
  }
  // The environment belongs to the whole process, so the last case must not reach later tests.
  unsetenv("ZV_SIMULATED_CAMERAS");
}

}   // namespace
