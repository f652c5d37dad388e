/*
 * Checks the exposure, gain, line length and frame size arithmetic of the sensor, then the
 * register sequences built on it. The sequence tests let the driver write into a RecordingSink and
 * look at the recorded operations in order or, through SensorRegisters, at the values the
 * registers end with. Expected timing there comes from ExposureToLines and LineLengthFor, which
 * the first tests hold to literal numbers, so an error in a conversion shows up in those tests and
 * not in the sequences. The calls also update SensorState, whose line length is compared with the
 * programmed one.
 */
#include "driver/models/ombrel/ombrel48362kpa.h"

#include <gtest/gtest.h>

#include <map>

using namespace zv::models;
using namespace zv::models::ombrel;

namespace {

// The sensor's register file after replaying a recording.
std::map<uint16_t, uint8_t> SensorRegisters(const RecordingSink& sink) {
  std::map<uint16_t, uint8_t> regs;
  // A later write to an address replaces the earlier one, so the map holds final values; waits,
  // bit depth and mode operations are left out.
  for (const RegisterOp& op : sink.ops)
    if (op.kind == RegisterOp::Sensor) regs[uint16_t(op.address)] = uint8_t(op.value);
  return regs;
}

// Joins three bytes, lowest address least significant. at() throws for a register the sequence
// never wrote, so a missing write fails the test instead of reading as 0.
uint32_t Reg3(const std::map<uint16_t, uint8_t>& r, uint16_t base) {
  return r.at(base) | (r.at(base + 1) << 8) | (r.at(base + 2) << 16);
}

TEST(OmbrelExposure, BoundsAndExamples) {
  // In the short exposures the shutter and the exposed lines add up to one less than the frame:
  // 1308 + 11 = 1319 of 1320, and 650 + 9 = 659 of 660. Long exposures stretch the frame instead
  // and leave the shutter at 0.
  struct Case {
    uint32_t t, lineLength, index, frame, shutter;
  } cases[] = {
      {1000, 3120, 0, 1320, 1271}, {2000000, 3120, 0, 96475, 0}, {3000000, 3120, 0, 96475, 0},   // clamped to 2,000,000
      {100, 3120, 0, 1320, 1308},   // clamped to 244: 11 lines
      {244, 3750, 1, 660, 650},     // 9 lines at the binned minimum
      {100000, 3120, 1, 4824, 0},
  };
  for (const Case& c : cases) {
    FrameTiming t = ExposureToLines(c.t, c.lineLength, c.index);
    EXPECT_EQ(t.frameLength, c.frame) << c.t;
    EXPECT_EQ(t.shutter, c.shutter) << c.t;
  }
  EXPECT_EQ(ExposureToLines(100, 3120, 0).frameLength, ExposureToLines(244, 3120, 0).frameLength);
}

TEST(OmbrelGain, StepsOfPointThreeDecibel) {
  EXPECT_EQ(GainCode(100), 0);
  EXPECT_EQ(GainCode(5000), 113);
  // 200 % is 6.02 dB, and 6.02 / 0.3 = 20.07 is cut to 20; 5000 % is 33.98 dB, which gives 113.
  EXPECT_EQ(GainCode(200), 20);
  EXPECT_EQ(GainCode(0), 0);   // clamped: no log10(0)
  EXPECT_EQ(GainCode(1000000), 113);
  RecordingSink sink;
  WriteGain(sink, 5000);
  EXPECT_EQ(sink.ops, (std::vector<RegisterOp>{{RegisterOp::Sensor, 0x3014, 113}}));
}

TEST(OmbrelLineLength, TableOfEverySpeedVariantReadoutAndDepth) {
  // speed, usb3 full, usb3 binned, usb2 full, usb2 binned; 8 bits then high bit depth
  const uint32_t expected[3][4][2] = {
      {{4500, 5250}, {5400, 5400}, {9500, 19000}, {7750, 15000}},
      {{3750, 4500}, {4500, 4500}, {8500, 17000}, {5250, 10500}},
      {{3120, 3750}, {3600, 3600}, {7500, 15000}, {3750, 7500}},
  };
  // Columns 0 and 1 are USB 3, and the low bit of the column selects the binned readout.
  for (uint16_t s = 0; s < 3; ++s)
    for (unsigned col = 0; col < 4; ++col)
      for (unsigned hb = 0; hb < 2; ++hb)
        EXPECT_EQ(LineLengthFor(s, col < 2, col & 1, hb), expected[s][col][hb]) << s << col << hb;
  // A level outside the table gets the length of level 1 (3750), not that of the nearest level 2
  // (3120).
  EXPECT_EQ(LineLengthFor(3, true, 0, false), 3750u);
  EXPECT_EQ(LineLengthFor(2, true, 5, false), 3600u);   // any index but 0 is binned
}

TEST(OmbrelLineLength, Usb2SpeedTwoFullEightBits) {
  RecordingSink sink;
  SensorState state;
  state.usb30 = false;
  EXPECT_TRUE(WriteLineLength(sink, state, 2));
  EXPECT_EQ(state.lineLength, 7500u);
  // 7500 is 0x1D4C, sent low byte first, and both halves must lie between setting and clearing
  // 0x3001.
  EXPECT_EQ(sink.ops, (std::vector<RegisterOp>{{RegisterOp::Sensor, 0x3001, 1},
                                               {RegisterOp::Sensor, 0x301B, 0x4C},
                                               {RegisterOp::Sensor, 0x301C, 0x1D},
                                               {RegisterOp::Sensor, 0x3001, 0}}));
}

TEST(OmbrelStart, SequenceAtEveryResolutionAndDepth) {
  for (uint32_t index : {0u, 1u}) {
    for (bool hb : {false, true}) {
      SCOPED_TRACE(testing::Message() << index << hb);
      RecordingSink sink;
      // The fields are USB 3, high bit depth, resolution index, speed level and line length.
      SensorState state{true, hb, index, 2, kInitialLineLength};
      SensorStart(sink, state, 1000);
      const auto& ops = sink.ops;
      ASSERT_GT(ops.size(), 110u);
      EXPECT_EQ(ops[0], (RegisterOp{RegisterOp::Sensor, 0x3003, 1}));
      EXPECT_EQ(ops[1], (RegisterOp{RegisterOp::Wait, 0, 20}));
      EXPECT_EQ(ops[2], (RegisterOp{RegisterOp::Sensor, 0x3001, 1}));
      for (size_t i = 0; i < kInitialRegisterTable.size(); ++i)
        ASSERT_EQ(ops[3 + i],
                  (RegisterOp{RegisterOp::Sensor, kInitialRegisterTable[i].reg, kInitialRegisterTable[i].value}));
      EXPECT_EQ(ops[3], (RegisterOp{RegisterOp::Sensor, 0x311D, 0x0A}));
      // From here on the positions are fixed numbers that depend on the length of the initial
      // table; adding or removing a row shifts them.
      EXPECT_EQ(ops[103], (RegisterOp{RegisterOp::Sensor, 0x3009, 0x00}));
      EXPECT_EQ(ops[104], (RegisterOp{RegisterOp::Sensor, 0x3001, 0}));
      EXPECT_EQ(ops[105], (RegisterOp{RegisterOp::Wait, 0, 20}));
      EXPECT_EQ(ops[106], (RegisterOp{RegisterOp::Sensor, 0x3001, 1}));
      EXPECT_EQ(ops[107], (RegisterOp{RegisterOp::BitDepth, 0, hb ? 1u : 0u}));
      EXPECT_EQ(ops[112], (RegisterOp{RegisterOp::Mode, 0, index}));
      EXPECT_EQ(ops.back(), (RegisterOp{RegisterOp::Wait, 0, 25}));

      // Registers can be written more than once during a start, so the replayed end values are
      // compared, not single operations.
      auto regs = SensorRegisters(sink);
      uint32_t ll = LineLengthFor(2, true, index, hb);
      EXPECT_EQ(state.lineLength, ll);
      EXPECT_EQ(regs[0x301B] | (regs[0x301C] << 8), ll);
      FrameTiming t = ExposureToLines(1000, ll, index);
      EXPECT_EQ(Reg3(regs, 0x3018), t.frameLength);
      EXPECT_EQ(Reg3(regs, 0x3020), t.shutter);
      EXPECT_EQ(regs[0x3005], index == 0 ? 0x11 : 0x10);
      EXPECT_EQ(regs[0x3006], index == 0 ? 0x00 : 0x22);
      EXPECT_EQ(regs[0x3001], 0);
      EXPECT_EQ(regs[0x3000], 0);
      EXPECT_EQ(regs[0x3049], 0x0A);
    }
  }
}

TEST(OmbrelStart, SpeedLevelsProgramTheirLineLength) {
  for (uint16_t s = 0; s <= kMaxSpeed; ++s) {
    RecordingSink sink;
    SensorState state{false, false, 0, s, kInitialLineLength};
    SensorStart(sink, state, 94000);
    auto regs = SensorRegisters(sink);
    EXPECT_EQ(regs[0x301B] | (regs[0x301C] << 8), LineLengthFor(s, false, 0, false));
  }
}

TEST(OmbrelSwitch, SameIndexWritesNothing) {
  RecordingSink sink;
  SensorState state{true, false, 1, 2, 3600};
  SwitchResolution(sink, state, 1, true, 10000, 10000);
  EXPECT_TRUE(sink.ops.empty());
}

// Going from binned to full multiplies the exposure by four (10000 to 40000), and going from full
// to binned divides it by four (10000 to 2500).
TEST(OmbrelSwitch, KeepBrightnessScalesTheExposure) {
  struct Case {
    uint32_t from, to, written;
  } cases[] = {{1, 0, 40000}, {0, 1, 2500}};
  for (const Case& c : cases) {
    RecordingSink sink;
    SensorState state{true, false, c.from, 2, 3600};
    SwitchResolution(sink, state, c.to, true, 10000, 10000);
    EXPECT_EQ(state.resolutionIndex, c.to);
    // The state asks for speed level 2, yet the expected length is that of level 0: 4500 for full
    // and 5400 for binned.
    uint32_t ll = LineLengthFor(0, true, c.to, false);   // level 0 during the still
    EXPECT_EQ(state.lineLength, ll);
    auto regs = SensorRegisters(sink);
    FrameTiming t = ExposureToLines(c.written, ll, c.to);
    EXPECT_EQ(Reg3(regs, 0x3018), t.frameLength);
    EXPECT_EQ(Reg3(regs, 0x3020), t.shutter);
    bool waited5 = false;
    for (const RegisterOp& op : sink.ops) waited5 |= op == RegisterOp{RegisterOp::Wait, 0, 5};
    EXPECT_TRUE(waited5);
  }
}

// Without brightness keeping, the last argument (50000) is the exposure that gets written, and the
// line length follows the state's own level 1.
TEST(OmbrelSwitch, WithoutBrightnessUsesSpeedAndStoredExposure) {
  RecordingSink sink;
  SensorState state{true, false, 0, 1, 3750};
  SwitchResolution(sink, state, 1, false, 10000, 50000);
  EXPECT_EQ(state.lineLength, 4500u);
  auto regs = SensorRegisters(sink);
  EXPECT_EQ(Reg3(regs, 0x3018), ExposureToLines(50000, 4500, 1).frameLength);
}

TEST(OmbrelBitDepth, RewritesLineLengthAndExposure) {
  RecordingSink sink;
  SensorState state{true, false, 0, 2, 3120};
  // The greater depth lengthens the line from 3120 to 3750, so the same 1000 needs a new frame
  // length and shutter.
  SetBitDepth(sink, state, true, 1000);
  EXPECT_EQ(sink.ops[0], (RegisterOp{RegisterOp::BitDepth, 0, 1}));
  EXPECT_EQ(state.lineLength, 3750u);
  auto regs = SensorRegisters(sink);
  EXPECT_EQ(Reg3(regs, 0x3018), ExposureToLines(1000, 3750, 0).frameLength);
}

TEST(OmbrelSpeed, SameLevelWritesNothing) {
  RecordingSink sink;
  SensorState state{true, false, 0, 2, 3120};
  SetSpeed(sink, state, 2, 1000);
  EXPECT_TRUE(sink.ops.empty());
  // The sink is still empty here, so the operations found below come from this call alone.
  SetSpeed(sink, state, 0, 1000);
  EXPECT_EQ(state.lineLength, 4500u);
  EXPECT_FALSE(sink.ops.empty());
}

// A stored speed above 2 is lowered to 2, and a missing one gives 2 whatever the value. Frame
// sizes are the pixel bytes plus 4; high bit depth doubles only the pixel part: 2 * 2304000 + 4 =
// 4608004.
TEST(OmbrelSettings, FrameRateAndFrameSizes) {
  EXPECT_EQ(SpeedFromRegistry(true, 7), 2);
  EXPECT_EQ(SpeedFromRegistry(true, 0), 0);
  EXPECT_EQ(SpeedFromRegistry(false, 0), 2);
  EXPECT_EQ(FrameBytes(0, false), 2304004u);
  EXPECT_EQ(FrameBytes(0, true), 4608004u);
  EXPECT_EQ(FrameBytes(1, false), 576004u);
  EXPECT_EQ(FrameBytes(1, true), 1152004u);
  EXPECT_LE(FrameBytes(0, true), kCameraBufferBytes);
}

}   // namespace
