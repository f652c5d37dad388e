// The reference model's transport against the simulated board: what the board's registers and sensor
// state hold after the bring-up, the sensor start, the switches and the settings writes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/core/simulator/simulated_camera.h"
#include "driver/core/transport/transport_clock.h"
#include "driver/models/ombrel/ombrel48362kpa_transport.h"

namespace zv::models {
namespace {

ModelDescriptor Variant(uint32_t flags) {
  ModelDescriptor d{};
  d.productName = u"DuskroverM7";
  d.flags = flags;
  d.maxSpeed = 2;
  d.previewResolutionCount = 2;
  d.stillResolutionCount = 2;
  d.resolutions[0] = {1920, 1200};
  d.resolutions[1] = {960, 600};
  return d;
}

// The sensor exposes whole lines: a written time is reached within one line (and the 3.85 us offset).
double OneLine(uint32_t lineLength) {
  return lineLength / 150.5 + 4;
}

class OmbrelTransportTest : public ::testing::Test {
 protected:
  void SetUp() override { Make(MODELFLAG_CMOS | MODELFLAG_USB30 | MODELFLAG_BITDEPTH12); }
  void Make(uint32_t flags, uint16_t speed = 2) {
    static int instance = 0;
    RegisterSimulatedCameraOpener();
    id_ = u"sim:Ombrel48362KPA-" + std::u16string(1, static_cast<char16_t>(u'a' + instance++));
    board_ = FindSimulatedCamera(id_);
    descriptor_ = Variant(flags);
    transport_.reset();
    transport_ = std::make_unique<CommUsbOmbrel48362KPA>(&descriptor_, id_.c_str(), speed);
  }
  uint32_t Register16(uint16_t low) { return board_->Register(low) | board_->Register(low + 1) << 8; }
  uint32_t Register17(uint16_t low) { return Register16(low) | (board_->Register(low + 2) & 1) << 16; }

  std::u16string id_;
  std::shared_ptr<SimulatedCamera> board_;
  ModelDescriptor descriptor_{};
  std::unique_ptr<CommUsbOmbrel48362KPA> transport_;
};

TEST_F(OmbrelTransportTest, StreamStartBringsTheBoardUpAndProgramsTheSensor) {
  ASSERT_FALSE(transport_->IsReady());
  ASSERT_TRUE(transport_->SelectResolution(0, false));
  EXPECT_TRUE(transport_->IsReady());
  // A few values of the initial table, the fixed registers and the full-readout mode.
  EXPECT_EQ(board_->Register(0x311D), 0x0A);
  EXPECT_EQ(board_->Register(0x32EC), 0xF0);
  EXPECT_EQ(board_->Register(0x3063), 0x54);
  EXPECT_EQ(board_->Register(0x3044), 0x61);
  EXPECT_EQ(board_->Register(0x3005), 0x11);
  EXPECT_EQ(board_->Register(0x3001), 0x00);   // register hold released
  EXPECT_EQ(board_->Register(0x3000), 0x00);   // out of standby
  // USB 3.0, speed 2, 8 bits: line length 3120; the default 94 ms exposure is about 4534 lines.
  SimulatedCamera::SensorState s = board_->Sensor();
  EXPECT_EQ(s.width, 1920u);
  EXPECT_EQ(s.bytesPerPixel, 1u);
  EXPECT_EQ(s.lineLength, 3120u);
  EXPECT_NEAR(s.exposureUs, 94000, OneLine(3120));
  EXPECT_FALSE(s.streaming);
  ASSERT_TRUE(transport_->StartStream());
  EXPECT_TRUE(board_->Sensor().streaming);
  EXPECT_TRUE(board_->UnexpectedRequests().empty());

  transport_->CloseDevice();
  EXPECT_FALSE(transport_->IsReady());
  EXPECT_EQ(board_->Register(0x3000), 0x01);   // standby
  EXPECT_FALSE(board_->Sensor().streaming);
  // The next start brings the device up again.
  EXPECT_TRUE(transport_->SelectResolution(1, false));
}

// Every wait of the bring-up, the sensor sequences and the stream start is taken on the transport's
// clock: with a manual clock the whole start runs at once, and the clock has moved by the waits.
TEST_F(OmbrelTransportTest, WaitsAreTakenOnTheTransportsClock) {
  ManualTransportClock clock;
  transport_->usb().SetClock(&clock);
  ASSERT_TRUE(transport_->SelectResolution(0, false));
  ASSERT_TRUE(transport_->StartStream());
  EXPECT_GE(clock.SleptMs(), 50u);   // the self-check's and the sensor sequences' waits
  EXPECT_EQ(clock.NowMs(), 1 + clock.SleptMs());
  transport_->CloseDevice();
  transport_->usb().SetClock(nullptr);   // back to the steady clock
  EXPECT_EQ(&transport_->usb().clock(), &SteadyTransportClock::Instance());
}

TEST_F(OmbrelTransportTest, EveryResolutionAndBitDepthReachesTheBoard) {
  struct Case {
    uint32_t flags;
    unsigned index;
    bool high;
    uint32_t width, bytes, lineLength, modeRegister;
  } cases[] = {
      {MODELFLAG_USB30, 0, false, 1920, 1, 3120, 0x11}, {MODELFLAG_USB30, 0, true, 1920, 2, 3750, 0x11},
      {MODELFLAG_USB30, 1, false, 960, 1, 3600, 0x10},  {MODELFLAG_USB30, 1, true, 960, 2, 3600, 0x10},
      {MODELFLAG_USB20, 0, false, 1920, 1, 7500, 0x11}, {MODELFLAG_USB20, 1, true, 960, 2, 7500, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " index " << c.index << " high " << c.high);
    Make(MODELFLAG_CMOS | MODELFLAG_BITDEPTH12 | c.flags);
    ASSERT_TRUE(transport_->SelectResolution(c.index, c.high));
    const SimulatedCamera::SensorState s = board_->Sensor();
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.bytesPerPixel, c.bytes);
    EXPECT_EQ(s.lineLength, c.lineLength);
    EXPECT_EQ(board_->Register(0x3005), c.modeRegister);
    // Switching the depth of the running sensor flips the board's depth and its line length.
    transport_->SetBitDepth(!c.high);
    EXPECT_EQ(board_->Sensor().bytesPerPixel, c.high ? 1u : 2u);
    EXPECT_TRUE(board_->UnexpectedRequests().empty());
  }
}

TEST_F(OmbrelTransportTest, ResolutionSwitchKeepsTheBrightnessForTheStill) {
  ASSERT_TRUE(transport_->SelectResolution(1, false));
  transport_->WriteExposure(10000);
  ASSERT_TRUE(transport_->SwitchResolution(0, true));
  SimulatedCamera::SensorState s = board_->Sensor();
  EXPECT_EQ(s.width, 1920u);
  EXPECT_EQ(s.lineLength, 4500u);   // speed 0 for the still
  EXPECT_NEAR(s.exposureUs, 40000, OneLine(4500));
  ASSERT_TRUE(transport_->SwitchResolution(1, false));
  s = board_->Sensor();
  EXPECT_EQ(s.width, 960u);
  EXPECT_EQ(s.lineLength, 3600u);
  EXPECT_NEAR(s.exposureUs, 10000, OneLine(3600));   // the stored time, unchanged by the still
  EXPECT_TRUE(board_->UnexpectedRequests().empty());
}

TEST_F(OmbrelTransportTest, ExposureAndGainAtTheirBoundsReachTheRegisters) {
  ASSERT_TRUE(transport_->SelectResolution(0, false));
  struct Exposure {
    uint32_t us, frameLength, shutter;
  } exposures[] = {
      {100, 1320, 1308},     // clamped to 244 us: 11 lines
      {244, 1320, 1308},     //
      {1000, 1320, 1271},    // 48 lines
      {2000000, 96475, 0},   // the longest: 96,474 lines
      {3000000, 96475, 0},   // clamped to the longest
  };
  for (const Exposure& e : exposures) {
    SCOPED_TRACE(e.us);
    transport_->WriteExposure(e.us);
    EXPECT_EQ(Register17(0x3018), e.frameLength);
    EXPECT_EQ(Register17(0x3020), e.shutter);
  }
  struct Gain {
    uint16_t percent;
    uint8_t code;
  } gains[] = {{0, 0}, {100, 0}, {200, 20}, {5000, 113}, {6000, 113}};
  for (const Gain& g : gains) {
    SCOPED_TRACE(g.percent);
    transport_->WriteGain(g.percent);
    EXPECT_EQ(board_->Register(0x3014), g.code);
  }
  EXPECT_NEAR(board_->Sensor().gainLinear, 50.0, 2.0);
}

TEST_F(OmbrelTransportTest, SpeedChangesRewriteTheLineLengthOnlyOnAReadyDevice) {
  transport_->ApplySpeed(0);   // not ready: stored only
  EXPECT_EQ(Register16(0x301B), 3750u);
  ASSERT_TRUE(transport_->SelectResolution(0, false));
  EXPECT_EQ(board_->Sensor().lineLength, 4500u);
  transport_->WriteExposure(50000);
  transport_->ApplySpeed(1);
  EXPECT_EQ(board_->Sensor().lineLength, 3750u);
  EXPECT_NEAR(board_->Sensor().exposureUs, 50000, OneLine(3750));
  EXPECT_EQ(transport_->Speed(), 1);
}

TEST_F(OmbrelTransportTest, FailedBringUpLeavesTheDeviceClosedAndIsRetried) {
  board_->SetGenuine(false);
  EXPECT_FALSE(transport_->EnsureReady());
  EXPECT_FALSE(transport_->IsReady());
  EXPECT_FALSE(transport_->usb().IsOpen());
  EXPECT_FALSE(transport_->SelectResolution(0, false));
  board_->SetGenuine(true);
  EXPECT_TRUE(transport_->EnsureReady());
  // A camera whose device does not exist never becomes ready.
  CommUsbOmbrel48362KPA absent(&descriptor_, u"sim:NoSuchBoard-0", 2);
  EXPECT_FALSE(absent.EnsureReady());
}

TEST_F(OmbrelTransportTest, ForwardsTheCommonRequests) {
  ASSERT_TRUE(transport_->EnsureReady());
  char text[16] = {};
  EXPECT_GT(transport_->ReadVersionString(0, text, sizeof text), 0);
  EXPECT_STREQ(text, "OMB-FW 3.2");
  char shortText[4];
  EXPECT_EQ(transport_->ReadVersionString(1, shortText, sizeof shortText), 3);
  EXPECT_STREQ(shortText, "OMB");
  EXPECT_EQ(transport_->ST4Guide(1, 1000), 0);
  uint8_t pulse = 0;
  EXPECT_EQ(transport_->VendorRequest(129, 0, 0, &pulse, 1, true), 1);
  EXPECT_EQ(pulse, 1);
  EXPECT_LT(transport_->ST4Guide(5, 10), 0);
  EXPECT_EQ(transport_->BoardType(), 1u);
  EXPECT_FALSE(transport_->RestartOnSpeedChange());
  int16_t tenths = 0;
  EXPECT_FALSE(transport_->GetTemperature(&tenths));
  // The Sony board has no FPGA register write: refused.
  EXPECT_LT(transport_->WriteFpgaRegister(2, 1), 0);
  const TransportRect roi{16, 16, 80, 64};
  EXPECT_TRUE(transport_->SetRequestedRoi(roi));
  EXPECT_FALSE(transport_->SetRequestedRoi(roi));
  EXPECT_TRUE(transport_->RoiChanged());
  TransportRect current, window;
  transport_->TakeRoiForFrame(&current, &window);
  EXPECT_EQ(current, roi);
  EXPECT_TRUE(window.empty());   // the sensor reads whole frames
  EXPECT_FALSE(transport_->RoiChanged());
  EXPECT_EQ(transport_->RequestedRoi(), roi);
}

TEST(TransportRegisterSinkTest, EncodingsAFamilyLacksAreRefusedAndSendNothing) {
  RegisterSimulatedCameraOpener();
  const std::u16string id = u"sim:Ombrel48362KPA-sink";
  std::shared_ptr<SimulatedCamera> board = FindSimulatedCamera(id);
  using CcdUsb = CEzusbCcd<4, 0x17600, 2>;
  CcdUsb ccd(nullptr, id.c_str());
  ASSERT_TRUE(ccd.Open() && ccd.SelfCheck());
  TransportRegisterSink<CcdUsb> ccdSink(ccd);
  EXPECT_FALSE(ccdSink.WriteSensor(0x3014, 0x40));
  EXPECT_FALSE(ccdSink.WriteSonyMode(1));
  EXPECT_FALSE(ccdSink.WriteSonyBitdepth(1));
  EXPECT_TRUE(ccdSink.WriteFpga(2, 1));
  EXPECT_EQ(board->Register(0x3014), 0);
  EXPECT_EQ(board->Sensor().width, 1920u);

  CEzusbOmbrel sony(nullptr, id.c_str());
  ASSERT_TRUE(sony.Open() && sony.SelfCheck());
  TransportRegisterSink<CEzusbOmbrel> sonySink(sony);
  EXPECT_FALSE(sonySink.WriteFpga(2, 1));
  EXPECT_FALSE(sonySink.WriteBoardRegister(5, 224));
  EXPECT_TRUE(sonySink.WriteSensor(0x3014, 0x40));
  EXPECT_TRUE(sonySink.WriteSonyMode(1));
  EXPECT_EQ(board->Register(0x3014), 0x40);
  EXPECT_EQ(board->Sensor().width, 960u);

  // A Sony board class with an FPGA write of its own gets the FPGA calls through it.
  struct FpgaSony : CEzusbOmbrel {
    using CEzusbOmbrel::CEzusbOmbrel;
    bool WriteSonyFpga(uint16_t reg, uint16_t value) {
      writes.push_back({reg, value});
      return true;
    }
    std::vector<std::pair<uint16_t, uint16_t>> writes;
  } fpga(nullptr, id.c_str());
  TransportRegisterSink<FpgaSony> fpgaSink(fpga);
  EXPECT_TRUE(fpgaSink.WriteFpga(0x4000, 0x02FA));
  EXPECT_EQ(fpga.writes, (std::vector<std::pair<uint16_t, uint16_t>>{{0x4000, 0x02FA}}));
}

}   // namespace
}   // namespace zv::models
