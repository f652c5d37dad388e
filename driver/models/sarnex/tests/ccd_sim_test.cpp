// The four CCD variants against their simulated boards: the board start-up, exposure and gain through the
// transport's requests, the board's registers and timing checked against the models' tables, and frames
// read and assembled from the interlaced packets.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "driver/core/simulator/fpga_boards.h"
#include "driver/core/simulator/tests/inspected_board.h"
#include "driver/core/transport/frame_helpers.h"
#include "driver/models/sarnex/ccd_control.h"
#include "driver/models/sarnex/ccd_usb.h"
#include "driver/models/sarnex/sarnex_models.h"

using namespace zv::models;
using namespace zv::models::sarnex;

namespace {

class CcdSink final : public RegisterSink {
 public:
  explicit CcdSink(CEzusbSarnex& usb) : usb_(usb) {}

  bool WriteSensor(uint16_t, uint8_t) override { return false; }   // the CCD boards have no sensor bus
  bool WriteFpga(uint16_t reg, uint16_t value) override { return usb_.WriteFpgaRegister(reg, value); }
  bool WriteBoardRegister(uint32_t reg, uint32_t value) override { return usb_.WriteBoardRegister(reg, value); }
  bool WriteSonyMode(uint16_t) override { return false; }
  bool WriteSonyBitdepth(uint16_t) override { return false; }
  bool SendRequest(uint8_t request, uint16_t value, uint16_t index) override {
    return usb_.VendorOrClassRequest(VendorOut(request, value, index), nullptr, 0, nullptr);
  }
  void DmaClear() override { usb_.DmaClear(); }
  void Sleep(uint32_t) override {}   // the simulated board needs no settling time

 private:
  CEzusbSarnex& usb_;
};

struct Variant {
  const char* name;
  CcdVariant variant;
};
constexpr Variant kVariants[] = {{"Sarnex60917KMB", CcdVariant::KMB},
                                 {"Sarnex60917KMBV2", CcdVariant::KMBV2},
                                 {"Sarnex60917KPB", CcdVariant::KPB},
                                 {"Sarnex60917KPBV2", CcdVariant::KPBV2}};

struct Rig {
  explicit Rig(const char* model) : sim(model), usb(nullptr, sim.id.c_str()), sink(usb) {}
  // The family's EnsureInit: open, self-check, challenge, run state 1, 0, 1.
  bool EnsureInit() {
    return usb.Open() && usb.SelfCheck() && usb.ChallengeDevice() && usb.SetRunState(1) && usb.SetRunState(0) &&
           usb.SetRunState(1);
  }
  bool Open(CcdVariant variant, uint16_t speed, bool trigger, uint32_t exposureUs, uint32_t gain = 100) {
    return EnsureInit() && OpenBoard(sink, variant, speed, trigger, exposureUs, gain) && usb.SetRunState(3);
  }
  sim_test::InspectedBoard<SimSarnexBoard> sim;
  CEzusbSarnex usb;
  CcdSink sink;
};

TEST(SarnexSimBoard, StartAtEverySpeedAndTriggerMode) {
  for (const Variant& v : kVariants)
    for (uint16_t speed = 0; speed < 2; ++speed)
      for (int trigger = 0; trigger < 2; ++trigger) {
        SCOPED_TRACE(testing::Message() << v.name << " speed " << speed << " trigger " << trigger);
        Rig rig(v.name);
        ASSERT_TRUE(rig.Open(v.variant, speed, trigger == 1, 50000));
        const SimSarnexBoard& board = *rig.sim.board;
        const bool colour = IsColour(v.variant), second = IsSecondBoard(v.variant);
        EXPECT_EQ(board.TableRowsLoaded(), 397u);   // 400 rows, three of them waits
        const uint16_t timing[] = {212, 960, uint16_t(colour ? 26 : 25), 314, 212, 960, 2, 0};
        for (uint16_t reg = 2; reg < 10; ++reg) EXPECT_EQ(board.Fpga(reg), timing[reg - 2]) << "FPGA " << reg;
        const struct {
          uint16_t reg;
          uint32_t value;
        } rows[] = {
            {0x10, 1},
            {0x90, 5},
            {0x4D2, colour ? 0x10C02Bu : 0x10A02Au},
            {0x522, colour ? 0x10C02Bu : 0x10A02Au},
            {0x52C, v.variant == CcdVariant::KPBV2 ? 0x820u : 0x1060u},
            {0x538, v.variant == CcdVariant::KPBV2 ? 0x1060u : 0x820u},
            {0x900, 0x20},
            {0x45, 0x1FFEFFF & 0xFFFFFF},   // 24 value bits reach the board
            {0x00, 0xF004},
            {0x22, colour ? 0x340D4u : 0x320D4u},
            {0x30, speed == 0 ? 1u : 0u},
            {0x36, 0x770077},
            {0xEA, 0x60},
            {0x11, 1},
            {0x05, 224},        // 100 %
            {0x64, 1u << 12},   // 50,000 us: one line between exposure and frame
        };
        for (const auto& row : rows) EXPECT_EQ(board.BoardRegister(row.reg), row.value) << std::hex << row.reg;
        std::vector<uint16_t> runs;
        if (second && !trigger) runs = {0, 0xFFFF};
        EXPECT_EQ(board.RunWrites(), runs);

        const SimSensorState s = rig.sim.camera->Sensor();
        EXPECT_EQ(s.width, 748u);
        EXPECT_EQ(s.height, colour ? 576u : 578u);
        const double lineUs = 960.0 / (speed ? 28 : 14);
        EXPECT_NEAR(s.exposureUs, 50000, lineUs);
        EXPECT_NEAR(s.framePeriodUs, (s.exposureLines + 1) * lineUs, 1);
        EXPECT_EQ(s.streaming, !second || !trigger);
        EXPECT_TRUE(rig.sim.camera->UnexpectedRequests().empty());

        CloseBoard(rig.sink, second);
        EXPECT_EQ(board.BoardRegister(0x00), 3u);
        EXPECT_FALSE(rig.sim.camera->Sensor().streaming);
      }
}

TEST(SarnexSimBoard, ExposureAndGainAtTheBounds) {
  struct Case {
    uint16_t speed;
    uint32_t exposureUs, gainPercent;
    uint32_t frameLength, shutterLines;
    uint16_t gainCode;
  } cases[] = {
      {1, 203, 100, 314, 309, 224},
      {1, 100, 99, 314, 309, 273},   // below both ranges
      {1, 10765, 200, 314, 1, 396},
      {1, 10766, 300, 315, 1, 496},
      {1, 50000, 400, 1459, 1, 567},
      {1, 3600000000u, 500, 105000001, 1, 623},
      {0, 3600000000u, 501, 52500001, 1, 273},
      {0, 21531, 20000, 314, 1, 273},   // a gain far above the range cannot wrap into it
  };
  Rig rig("Sarnex60917KMB");
  ASSERT_TRUE(rig.Open(CcdVariant::KMB, 1, false, 50000));
  const SimSarnexBoard& board = *rig.sim.board;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.exposureUs << " us at speed " << c.speed << ", " << c.gainPercent << " %");
    CcdExposureWriter writer;
    writer.WriteAll(rig.sink, c.speed, c.exposureUs, c.gainPercent);
    EXPECT_EQ(board.Fpga(0) | uint32_t(board.Fpga(1)) << 16, c.frameLength);
    EXPECT_EQ(board.BoardRegister(0x64) >> 12, c.shutterLines);
    EXPECT_EQ(board.BoardRegister(0x05), c.gainCode);
    EXPECT_EQ(rig.sim.camera->Sensor().exposureLines, c.frameLength - c.shutterLines);
  }
}

TEST(SarnexSimBoard, BoardRefusesWhatItDoesNotKnow) {
  Rig rig("Sarnex60917KMB");
  ASSERT_TRUE(rig.usb.Open());
  EXPECT_FALSE(rig.usb.WriteBoardRegister(0x05, 224));   // no scramble key before the self-check
  ASSERT_TRUE(rig.EnsureInit());
  EXPECT_TRUE(rig.usb.WriteBoardRegister(0x05, 224));
  EXPECT_FALSE(rig.usb.WriteFpgaRegister(10, 0xFFFF));   // the first board has no run register
  EXPECT_FALSE(rig.usb.WriteFpgaRegister(0x0A00, 1));
  uint8_t status = 0;
  EXPECT_FALSE(rig.usb.VendorOrClassRequest(VendorIn(38, 1, 0x3014), &status, 1, nullptr));
  const std::vector<EzusbVendorRequest> logged = rig.sim.camera->UnexpectedRequests();
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0].request, 13);
  EXPECT_EQ(logged[0].index, 10);
  EXPECT_EQ(logged[2].request, 38);
  // Streaming needs the whole table: run state 3 alone starts nothing.
  EXPECT_TRUE(rig.usb.SetRunState(3));
  EXPECT_FALSE(rig.sim.camera->Sensor().streaming);
}

// Reads 100 frames through the transport and assembles them: every row holds the line the board sent
// for it, all rows of a frame come from one frame, and no frame is lost.
TEST(SarnexSimBoard, HundredAssembledFramesOfEachVariant) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    Rig rig(v.name);
    ASSERT_TRUE(rig.Open(v.variant, 1, false, 5000, 500));
    rig.sim.camera->SetBackPressure(true);   // a gap is then a frame the transport lost, never a late test
    const CcdGeometry& g = GeometryOf(v.variant);
    std::unique_ptr<UsbStopEvent> stop = rig.usb.device()->CreateStopEvent();
    std::vector<uint8_t> frame(g.FrameBytes());
    uint16_t previous = 0;
    for (int i = 0; i < 100; ++i) {
      ASSERT_EQ(rig.usb.ReadCcdFrame(g, frame.data(), stop.get(), 2000), kReadFrameComplete) << "frame " << i;
      const uint16_t number = uint16_t(frame[2] | frame[3] << 8);
      for (uint32_t row = 0; row < g.height; ++row) {
        const uint8_t* line = frame.data() + size_t(row) * g.width;
        ASSERT_EQ(line[0] | line[1] << 8, int(row)) << "frame " << i;
        ASSERT_EQ(uint16_t(line[2] | line[3] << 8), number) << "frame " << i << " row " << row;
      }
      if (i > 0) {
        ASSERT_EQ(number, uint16_t(previous + 1)) << "frames lost before " << i;
      }
      previous = number;
    }
    // The frame holds the scene, not a flat field.
    const uint8_t* middle = frame.data() + size_t(g.height / 2) * g.width;
    const auto [lo, hi] = std::minmax_element(middle + kSimCcdTagBytes, middle + g.width);
    EXPECT_LT(*lo + 10, *hi);
  }
}

// A transfer of the wrong length or a frame whose start was missed costs at most that frame: the read
// starts the fields over, and every frame it reports complete holds each row's own line of one frame.
TEST(SarnexSimBoard, FaultyTransfersCostOnlyTheirFrame) {
  const struct {
    const char* what;
    SimFaults faults;
  } cases[] = {{"short transfer", SimFaults{1, 0, false, 0, false}},
               {"missed frame start", SimFaults{0, 1, false, 0, false}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig("Sarnex60917KMB");
    ASSERT_TRUE(rig.Open(CcdVariant::KMB, 1, false, 5000));
    const CcdGeometry& g = kMonoGeometry;
    std::unique_ptr<UsbStopEvent> stop = rig.usb.device()->CreateStopEvent();
    std::vector<uint8_t> frame(g.FrameBytes());
    int complete = 0;
    for (int i = 0; i < 12 && complete < 6; ++i) {
      if (i == 2) rig.sim.camera->InjectFaults(c.faults);
      const int result = rig.usb.ReadCcdFrame(g, frame.data(), stop.get(), 2000);
      if (result != kReadFrameComplete) {
        ASSERT_EQ(result, kReadFrameDropped) << "read " << i;
        continue;
      }
      ++complete;
      const uint16_t number = uint16_t(frame[2] | frame[3] << 8);
      for (uint32_t row = 0; row < g.height; ++row) {
        const uint8_t* line = frame.data() + size_t(row) * g.width;
        ASSERT_EQ(line[0] | line[1] << 8, int(row)) << "read " << i;
        ASSERT_EQ(uint16_t(line[2] | line[3] << 8), number) << "read " << i << " row " << row;
      }
    }
    EXPECT_EQ(complete, 6);
  }
}

TEST(SarnexSimBoard, SecondBoardDeliversTheTriggeredFrames) {
  Rig rig("Sarnex60917KMBV2");
  ASSERT_TRUE(rig.Open(CcdVariant::KMBV2, 1, true, 5000));
  std::unique_ptr<UsbStopEvent> stop = rig.usb.device()->CreateStopEvent();
  std::vector<uint8_t> frame(kMonoGeometry.FrameBytes());
  EXPECT_NE(rig.usb.ReadCcdFrame(kMonoGeometry, frame.data(), stop.get(), 200), kReadFrameComplete);
  WriteRunRegister(rig.sink, 2);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(rig.usb.ReadCcdFrame(kMonoGeometry, frame.data(), stop.get(), 500), kReadFrameComplete);
  EXPECT_NE(rig.usb.ReadCcdFrame(kMonoGeometry, frame.data(), stop.get(), 200), kReadFrameComplete);
  ApplyTriggerMode(rig.sink, false);   // video mode: free running again
  EXPECT_EQ(rig.usb.ReadCcdFrame(kMonoGeometry, frame.data(), stop.get(), 500), kReadFrameComplete);
}

// The colour board's samples are what the remosaic expects: flat colours come back as an "RGGB" mosaic.
TEST(SarnexSimBoard, ColourSamplesRemosaicToRggb) {
  const int colours[][3] = {{200, 200, 200}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {30, 140, 90}, {0, 0, 0}};
  constexpr int w = 16, h = 16;
  for (const auto& c : colours) {
    SCOPED_TRACE(testing::Message() << c[0] << "," << c[1] << "," << c[2]);
    std::vector<uint8_t> raw(w * h), mosaic(w * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) raw[y * w + x] = SimColourCcdSample(y, x, c[0], c[1], c[2]);
    ASSERT_TRUE(RemosaicCcdFrame(raw.data(), mosaic.data(), w, h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int channel = (y & 1) && (x & 1) ? 2 : !(y & 1) && !(x & 1) ? 0 : 1;
        EXPECT_NEAR(mosaic[y * w + x], c[channel], 3) << y << "," << x;
      }
  }
}

}   // namespace
