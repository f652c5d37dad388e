// Both Tarvek models against their simulated FPGA boards: the models' sequences go through the transport's
// requests, and the board's own registers and timing are checked against the models' tables.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "driver/core/simulator/fpga_boards.h"
#include "driver/core/simulator/tests/inspected_board.h"
#include "driver/models/tarvek/tarvek48362kpa.h"
#include "driver/models/tarvek/tarvek48362kpb.h"
#include "driver/models/tarvek/tarvek_usb.h"

using namespace zv::models;
using namespace zv::models::tarvek;

namespace {

// The board's requests for the models' sequences; waits are kept only where a test times the stream.
class TarvekSink final : public RegisterSink {
 public:
  explicit TarvekSink(CEzusbTarvek& usb) : usb_(usb) {}
  bool realWaits = false;

  bool WriteSensor(uint16_t, uint8_t) override { return false; }   // every sensor write goes through the FPGA
  bool WriteFpga(uint16_t reg, uint16_t value) override { return usb_.WriteSonyFpga(reg, value); }
  bool WriteBoardRegister(uint32_t, uint32_t) override { return false; }
  bool WriteSonyMode(uint16_t mode) override { return usb_.WriteSonyMode(mode); }
  bool WriteSonyBitdepth(uint16_t high) override { return usb_.WriteSonyBitdepth(high); }
  bool SendRequest(uint8_t request, uint16_t value, uint16_t index) override {
    // The request carries no data, hence the null buffer and zero length.
    return usb_.VendorOrClassRequest(VendorOut(request, value, index), nullptr, 0, nullptr);
  }
  void DmaClear() override { usb_.DmaClear(); }
  void Sleep(uint32_t ms) override {
    // Skipping the waits keeps the many start sequences quick; a real start would spend 600 ms in
    // the warm-up alone.
    if (realWaits) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }

 private:
  CEzusbTarvek& usb_;
};

struct Rig {
  explicit Rig(const char* model) : sim(model), usb(nullptr, sim.id.c_str()), sink(usb) {}

  // Bring-up (run state 1, 0, 1) and, on the KPB board, the wake request; then the FPGA status poll.
  bool BringUp(bool kpb) {
    // The self-check has to come before any FPGA access, because register writes are refused until
    // the transport is keyed.
    if (!usb.Open() || !usb.SelfCheck() || !usb.ChallengeDevice()) return false;
    if (!usb.SetRunState(1) || !usb.SetRunState(0) || !usb.SetRunState(1)) return false;
    if (kpb) kpb::Wake(sink);
    const uint16_t ready = kpb ? kpb::kFpgaReadyStatus : kpa::kFpgaReadyStatus;
    // 67 tries with 30 ms between them give the board about 2 s. A failed read counts as not ready
    // and is tried again.
    for (int tries = 0; tries < 67; ++tries) {
      uint16_t status = 0;
      if (usb.ReadFpgaStatus(&status) && status == ready) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  }
  SimSensorState Sensor() { return sim.camera->Sensor(); }

  // The order of these members matters: usb opens the board by sim's id and sink holds a reference
  // to usb, so each is built after the one it needs and destroyed before it.
  sim_test::InspectedBoard<SimTarvekBoard> sim;
  CEzusbTarvek usb;
  TarvekSink sink;
};

// Line lengths of the reference model's table, [usb30][binned][speed][high].
constexpr uint32_t kKpaLineLength[2][2][3][2] = {
    {{{9500, 19000}, {8500, 17000}, {7500, 15000}}, {{7750, 15000}, {5250, 10500}, {3750, 7500}}},
    {{{4500, 5250}, {3750, 4500}, {3120, 3750}}, {{5400, 5400}, {4500, 4500}, {3600, 3600}}}};
// [usb30][speed][high]
constexpr uint32_t kKpbLineLength[2][3][2] = {{{2000, 4000}, {1520, 3040}, {1240, 2480}},
                                              {{1000, 1000}, {760, 760}, {620, 620}}};

// Long enough to outgrow the binned KPA frame at some speeds (866 lines of 3600 against a minimum
// of 660), yet inside the minimum frame at full resolution and on the KPB board, so both frame
// length branches are met.
constexpr uint32_t kStoredExposureUs = 20000;

// Runs 48 combinations, each on a fresh board, so no register value is carried over from the
// previous one.
TEST(TarvekSimBoard, KpaStartAtEveryResolutionSpeedDepthAndTriggerMode) {
  for (int usb30 = 0; usb30 < 2; ++usb30)
    for (uint32_t index = 0; index < 2; ++index)
      for (uint16_t speed = 0; speed < 3; ++speed)
        for (int high = 0; high < 2; ++high)
          for (int trigger = 0; trigger < 2; ++trigger) {
            SCOPED_TRACE(testing::Message() << "usb30 " << usb30 << " index " << index << " speed " << speed << " high "
                                            << high << " trigger " << trigger);
            Rig rig("Tarvek48362KPA");
            ASSERT_TRUE(rig.BringUp(false));
            kpa::SensorState state{usb30 == 1, high == 1, index, speed, 3750};
            // Tying the fan to the trigger flag covers both fan values without another loop.
            const uint16_t fan = trigger ? 0 : 1;
            kpa::SensorStart(rig.sink, state, kStoredExposureUs, trigger == 1, fan);
            // SensorStart ends with the 10,000-us warm-up exposure in the registers; without this
            // write the exposure check below would see that one.
            kpa::WriteExpoTime(rig.sink, state, kStoredExposureUs);   // the stream start's stored exposure
            ASSERT_TRUE(rig.usb.SetRunState(3));

            const SimTarvekBoard& board = *rig.sim.board;
            const uint32_t lineLength = kKpaLineLength[usb30][index][speed][high];
            // The board gets half the line length when binned, but the timing below still uses the
            // full one.
            EXPECT_EQ(board.Fpga(0x8000), index ? lineLength / 2 : lineLength);
            EXPECT_EQ(board.Fpga(0x0200), high);
            EXPECT_EQ(board.Fpga(0x2000), index);
            EXPECT_EQ(board.Fpga(0x0C00), fan);
            EXPECT_EQ(board.Register(0x3005), index ? 0x10 : 0x11);
            EXPECT_EQ(board.Register(0x3006), index ? 0x22 : 0x00);
            for (uint16_t reg : {0x3000, 0x3001, 0x3007, 0x300B}) EXPECT_EQ(board.Register(reg), 0) << reg;
            EXPECT_EQ(board.Register(0x3044), 0x61);
            EXPECT_EQ(board.Register(0x300A), 0x50);
            std::vector<uint16_t> runs = {0, 0xFFFF, 0, 0};
            if (!trigger) runs.insert(runs.end(), {0, 0xFFFF});
            EXPECT_EQ(board.RunWrites(), runs);

            const SimSensorState s = rig.Sensor();
            EXPECT_EQ(s.width, index ? 960u : 1920u);
            EXPECT_EQ(s.height, index ? 600u : 1200u);
            EXPECT_EQ(s.bytesPerPixel, high ? 2u : 1u);
            // 156 clocks per microsecond: line length 3120 is 20 us, so the stored exposure is
            // 1000 lines.
            const double lineUs = lineLength / 156.0;
            // The line count is cut to a whole number, so the exposure may fall short by up to one
            // line.
            EXPECT_NEAR(s.exposureUs, kStoredExposureUs, lineUs);
            // The frame is one line longer than the exposure unless the minimum is larger: at line
            // length 3600 it is 866 + 1 lines, about 20 ms.
            EXPECT_NEAR(s.framePeriodUs, std::max(s.exposureLines + 1, index ? 660u : 1320u) * lineUs, 1);
            // In a trigger mode the start leaves the run register at 0, so nothing streams until
            // frames are asked for.
            EXPECT_EQ(s.streaming, trigger == 0);
            // The board logs requests it does not know, so an empty log means that it accepted the
            // whole sequence.
            EXPECT_TRUE(rig.sim.camera->UnexpectedRequests().empty());
          }
}

// Runs 24 combinations, with no resolution loop because this sensor has the full readout alone.
TEST(TarvekSimBoard, KpbStartAtEverySpeedDepthAndTriggerMode) {
  for (int usb30 = 0; usb30 < 2; ++usb30)
    for (uint16_t speed = 0; speed < 3; ++speed)
      for (int high = 0; high < 2; ++high)
        for (int trigger = 0; trigger < 2; ++trigger) {
          SCOPED_TRACE(testing::Message()
                       << "usb30 " << usb30 << " speed " << speed << " high " << high << " trigger " << trigger);
          Rig rig("Tarvek48362KPB");
          ASSERT_TRUE(rig.BringUp(true));
          kpb::SensorState state{usb30 == 1, high == 1, speed, 1000};
          kpb::SensorStart(rig.sink, state, kStoredExposureUs, trigger == 1, 1);
          // Replaces the warm-up exposure that SensorStart left behind.
          kpb::WriteExpoTime(rig.sink, state, kStoredExposureUs);
          ASSERT_TRUE(rig.usb.SetRunState(3));

          const SimTarvekBoard& board = *rig.sim.board;
          const uint32_t lineLength = kKpbLineLength[usb30][speed][high];
          EXPECT_EQ(board.Fpga(0x8000), lineLength);
          EXPECT_EQ(board.Fpga(0x0200), high);
          EXPECT_EQ(board.Fpga(0x2000), 0);
          EXPECT_EQ(board.Fpga(0x0C00), 1);
          // A few of the start table's writes, one per FPGA sensor port, and the operating state.
          const struct {
            uint16_t reg;
            uint8_t value;
          } expected[] = {{0x3000, 0x00}, {0x3092, 0x10}, {0x30A9, 0x18}, {0x3213, 0x20}, {0x321A, 0x08},
                          {0x338F, 0x7C}, {0x35D5, 0x5A}, {0x3631, 0x10}, {0x30A0, 0xA4}, {0x300C, 0x00}};
          for (const auto& e : expected) EXPECT_EQ(board.Register(e.reg), e.value) << std::hex << e.reg;
          std::vector<uint16_t> runs = {0, 0xFFFF, 0, 0};
          if (!trigger) runs.insert(runs.end(), {0, 0xFFFF});
          EXPECT_EQ(board.RunWrites(), runs);

          const SimSensorState s = rig.Sensor();
          EXPECT_EQ(s.width, 1920u);
          EXPECT_EQ(s.height, 1200u);
          // 23.65 clocks per microsecond: line length 620 is about 26.2 us.
          const double lineUs = lineLength / 23.65;
          EXPECT_NEAR(s.exposureUs, kStoredExposureUs, lineUs);
          // Even at the shortest line the stored exposure is 762 lines, below the 1244 where the
          // frame starts to grow, so the period is 1254 lines throughout.
          EXPECT_NEAR(s.framePeriodUs, 1254 * lineUs, 1);
          EXPECT_EQ(s.streaming, trigger == 0);
          EXPECT_TRUE(rig.sim.camera->UnexpectedRequests().empty());
        }
}

TEST(TarvekSimBoard, ExposureAndGainAtTheBounds) {
  // The expected values hold for the line lengths that the states below select: speed level 2 on
  // the KPA board, level 0 on the KPB board. Gains of 50 % and 9000 % are clamped to 100 % and
  // 5000 %.
  struct Case {
    const char* model;
    uint32_t exposureUs, gainPercent;
    uint32_t frameLength, shutter;
    uint16_t gainCode;
  } cases[] = {
      {"Tarvek48362KPA", 10, 100, 1320, 1318, 0},   // clamped to 25 us; line length 3120
      {"Tarvek48362KPA", 1000000000, 5000, 50000001, 0, 113},
      {"Tarvek48362KPA", 4000000000u, 9000, 50000001, 0, 113},   // both clamped
      {"Tarvek48362KPB", 25, 100, 1254, 1253, 0},                // line length 1000
      {"Tarvek48362KPB", 100, 50, 1254, 1252, 0},
      {"Tarvek48362KPB", 1000000000, 5000, 23650010, 10, 339},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " " << c.exposureUs << " us " << c.gainPercent << " %");
    // Index 13 is the last letter of the model name, the one that tells the two apart.
    const bool isKpb = c.model[13] == 'B';
    Rig rig(c.model);
    ASSERT_TRUE(rig.BringUp(isKpb));
    if (isKpb) {
      kpb::SensorState state{true, false, 0, 1000};
      // The line length goes first, because the exposure is worked out from the state's value.
      kpb::WriteLineLength(rig.sink, state, 0);
      kpb::WriteExpoTime(rig.sink, state, c.exposureUs);
      kpb::WriteGain(rig.sink, c.gainPercent);
    } else {
      kpa::SensorState state{true, false, 0, 2, 3120};
      kpa::WriteLineLength(rig.sink, state, 2);
      kpa::WriteExpoTime(rig.sink, state, c.exposureUs);
      kpa::WriteGain(rig.sink, c.gainPercent);
    }
    const SimTarvekBoard& board = *rig.sim.board;
    EXPECT_EQ(uint32_t(board.Fpga(0x4000)) << 16 | board.Fpga(0x5000), c.frameLength);
    const SimSensorState s = rig.Sensor();
    // The KPA sensor loses one more line: 1320 - 1318 - 1 = 1, where the KPB gives 1254 - 1253 =
    // 1.
    EXPECT_EQ(s.exposureLines, c.frameLength - c.shutter - (isKpb ? 0 : 1));
    // The KPB code needs nine bits, so it is put together from two registers: 0x53 and 1 make 339.
    // The KPA code fits in one.
    const uint16_t gain = isKpb ? board.Register(0x3204) | (board.Register(0x3205) << 8) : board.Register(0x3014);
    EXPECT_EQ(gain, c.gainCode);
  }
}

TEST(TarvekSimBoard, BoardRefusesWhatItDoesNotKnow) {
  Rig rig("Tarvek48362KPA");
  EXPECT_TRUE(rig.usb.Open());
  EXPECT_FALSE(rig.usb.WriteSonyFpga(0x0C00, 1));   // not keyed before the self-check
  ASSERT_TRUE(rig.BringUp(false));
  EXPECT_FALSE(rig.usb.WriteSonyFpga(0x1005, 0x0101));   // the KPA board has no port 0x1005
  EXPECT_FALSE(rig.usb.WriteSonyFpga(0x7000, 1));
  EXPECT_FALSE(rig.usb.WriteSonyI2C(0x3014, 1));   // no direct sensor writes on this board
  const std::vector<EzusbVendorRequest> logged = rig.sim.camera->UnexpectedRequests();
  // The three calls just above, in order; the write tried before the self-check is not in the log.
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0].request, kFpgaWriteRequest);
  EXPECT_EQ(logged[2].request, 38);

  Rig sleeping("Tarvek48362KPB");   // the KPB FPGA answers ready only after the wake request
  ASSERT_TRUE(sleeping.usb.Open() && sleeping.usb.SelfCheck());
  // Starts at a value the board does not answer here, so the 0 below proves that the read stored
  // its result.
  uint16_t status = 0xFFFF;
  EXPECT_TRUE(sleeping.usb.ReadFpgaStatus(&status));
  EXPECT_EQ(status, 0);
  // The sink skips Wake's 20 ms, so the simulated board has to be ready straight after the
  // request.
  kpb::Wake(sleeping.sink);
  EXPECT_TRUE(sleeping.usb.ReadFpgaStatus(&status));
  EXPECT_EQ(status, kpb::kFpgaReadyStatus);
}

// Streams 100 frames through the transport's frame read: complete, consecutive, of the model's size.
void StreamHundredFrames(Rig& rig, uint32_t width, uint32_t height, uint32_t bytesPerPixel) {
  rig.sim.camera->SetBackPressure(true);   // a gap is then a frame the transport lost, never a late test
  ASSERT_TRUE(rig.usb.SetRunState(3));
  std::unique_ptr<UsbStopEvent> stop = rig.usb.device()->CreateStopEvent();
  // The last 4 bytes of a frame hold its number, which the loop reads back.
  const uint32_t frameBytes = width * height * bytesPerPixel + 4;
  std::vector<uint8_t> frame(frameBytes);
  uint32_t previous = 0;
  for (int i = 0; i < 100; ++i) {
    // A failed ASSERT leaves this helper but not the test that called it. At 1920 x 1200 and one
    // byte per pixel the frame is 2,304,004 bytes, so it does not end on a transfer boundary of
    // 245,760.
    ASSERT_EQ(rig.usb.ReadFrame(frame.data(), stop.get(), kpa::TransferBytes(width), frameBytes, 2000),
              kReadFrameComplete)
        << "frame " << i;
    const uint8_t* t = frame.data() + frameBytes - 4;
    // Low byte first. The top byte is widened before its shift so that it cannot run into the sign
    // bit of an int.
    const uint32_t number = t[0] | t[1] << 8 | t[2] << 16 | uint32_t(t[3]) << 24;
    // The first number is taken as it comes, since frames may have passed before the first read.
    if (i > 0) {
      ASSERT_EQ(number, previous + 1) << "frames lost before " << i;
    }
    previous = number;
  }
}

TEST(TarvekSimBoard, HundredFramesAtEachResolution) {
  struct Case {
    const char* model;
    uint32_t index;
    // The cases cover one byte per pixel at full size on both boards and two bytes per pixel when
    // binned.
    bool high;
  } cases[] = {{"Tarvek48362KPA", 0, false}, {"Tarvek48362KPA", 1, true}, {"Tarvek48362KPB", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " index " << c.index);
    const bool isKpb = c.model[13] == 'B';
    Rig rig(c.model);
    ASSERT_TRUE(rig.BringUp(isKpb));
    if (isKpb) {
      kpb::SensorState state{true, c.high, 2, 1000};
      // 5000 us stays below the minimum frame on both boards, so that minimum sets the pace: about
      // 33 ms a frame here.
      kpb::SensorStart(rig.sink, state, 5000, false, 1);
      kpb::WriteExpoTime(rig.sink, state, 5000);
    } else {
      kpa::SensorState state{true, c.high, c.index, 2, 3750};
      kpa::SensorStart(rig.sink, state, 5000, false, 1);
      kpa::WriteExpoTime(rig.sink, state, 5000);
    }
    // The KPB case has index 0 and so takes the full size.
    StreamHundredFrames(rig, c.index ? 960 : 1920, c.index ? 600 : 1200, c.high ? 2 : 1);
  }
}

TEST(TarvekSimBoard, TriggerDeliversTheRequestedFrames) {
  Rig rig("Tarvek48362KPA");
  ASSERT_TRUE(rig.BringUp(false));
  kpa::SensorState state{true, false, 1, 2, 3750};
  // Trigger mode leaves the run register at 0 after the warm-up.
  kpa::SensorStart(rig.sink, state, 5000, true, 1);
  kpa::WriteExpoTime(rig.sink, state, 5000);
  ASSERT_TRUE(rig.usb.SetRunState(3));
  std::unique_ptr<UsbStopEvent> stop = rig.usb.device()->CreateStopEvent();
  const uint32_t frameBytes = 960 * 600 + 4;
  std::vector<uint8_t> frame(frameBytes);
  // No frame may arrive before the request. A binned frame takes about 15 ms here, so a
  // free-running board would fill one well within 200 ms.
  EXPECT_NE(rig.usb.ReadFrame(frame.data(), stop.get(), kpa::TransferBytes(960), frameBytes, 200), kReadFrameComplete);
  // Writes 0 and then 3, which asks the board for exactly three frames.
  WriteRunRegister(rig.sink, 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(rig.usb.ReadFrame(frame.data(), stop.get(), kpa::TransferBytes(960), frameBytes, 500),
              kReadFrameComplete);
  // A fourth frame would mean that the board ran on past the requested count.
  EXPECT_NE(rig.usb.ReadFrame(frame.data(), stop.get(), kpa::TransferBytes(960), frameBytes, 200), kReadFrameComplete);
}

}   // namespace
