/*
 * Checks the CCD board sequences without a device: a RecordingSink takes the register writes,
 * waits and requests in order, and CcdBoardState folds them into the last value of each register.
 * The conversions (exposure to lines, gain to code, register packing) are compared with fixed
 * numbers, the start-up table at chosen rows and between variants. Where order matters, the tests
 * look at the recorded list itself, since the folded state keeps only final values.
 */
#include "driver/models/sarnex/ccd_board.h"

#include <gtest/gtest.h>

#include <map>

#include "driver/models/sarnex/sarnex_models.h"

using namespace zv::models;
using namespace zv::models::sarnex;

namespace {

// The board after replaying a recording: signal-processor and FPGA registers, total wait.
struct CcdBoardState {
  std::map<uint32_t, uint32_t> board;
  std::map<uint16_t, uint16_t> fpga;
  unsigned boardWrites = 0;
  uint32_t waitedMs = 0;
  // A later write to the same address replaces the earlier one, so the maps show where the board
  // ends up, while boardWrites still counts repeated writes.
  explicit CcdBoardState(const RecordingSink& sink) {
    for (const RegisterOp& op : sink.ops) {
      if (op.kind == RegisterOp::Board) board[op.address] = op.value, ++boardWrites;
      if (op.kind == RegisterOp::Fpga) fpga[uint16_t(op.address)] = uint16_t(op.value);
      if (op.kind == RegisterOp::Wait) waitedMs += op.value;
    }
  }
  // at() throws if either half was never written, so a missing write fails the test instead of
  // reading as 0.
  uint32_t FrameLength() const { return fpga.at(0) | (uint32_t(fpga.at(1)) << 16); }
};

// At speed 1 a line lasts 960 / 28 MHz = 34.29 us, so 50000 us gives 1458 lines, rounded down. The
// frame is one line longer than the exposure but at least 314: an exposure of 313 lines still
// fits, 314 lines need 315. Speed 0 halves the clock, so 21531 us gives the 313 lines that 10765
// us gives at speed 1.
TEST(CcdExposure, BoundsAndExamples) {
  struct Case {
    uint32_t t;
    uint16_t speed;
    uint32_t lines, frame;
  } cases[] = {
      {203, 1, 5, 314},
      {100, 1, 5, 314},   // clamped to 203
      {50000, 1, 1458, 1459},
      {10765, 1, 313, 314},
      {10766, 1, 314, 315},
      {21531, 0, 313, 314},
      {3600000000u, 1, 105000000, 105000001},
      {4000000000u, 1, 105000000, 105000001},
  };
  for (const Case& c : cases) {
    CcdTiming t = ExposureToLines(c.t, c.speed);
    EXPECT_EQ(t.lines, c.lines) << c.t;
    EXPECT_EQ(t.frameLength, c.frame) << c.t;
    EXPECT_EQ(t.shutterRegister, (c.frame - c.lines) << 12) << c.t;
  }
  RecordingSink sink;
  WriteExpoTime(sink, 1, 3600000000u);
  CcdBoardState s(sink);
  // A frame of 105000001 lines needs both 16-bit halves: 1602 * 65536 + 11329, with the high half
  // in register 1.
  EXPECT_EQ(s.fpga.at(0), 11329);
  EXPECT_EQ(s.fpga.at(1), 1602);
  // The simulated board latches the timing when register 9 falls from 1 to 0, so the pulse has to
  // end low.
  EXPECT_EQ(s.fpga.at(9), 0);
  EXPECT_EQ(s.board.at(0x64), 1u << 12);
}

// The gains tested outside 100 to 500 percent take code 273 rather than the nearest bound, so 99
// does not give 224. Inside, the code is cut to an integer: 100 gives (20 log10(4.95) - 6) /
// 0.0351 = 224.8, hence 224.
TEST(CcdGain, CodesAndOutOfRange) {
  struct Case {
    uint32_t gain;
    uint16_t code;
  } cases[] = {{100, 224}, {200, 396}, {300, 496},   {400, 567},   {500, 623},       {99, 273},
               {501, 273}, {0, 273},   {13340, 273}, {20000, 273}, {0xFFFFFFFF, 273}};
  for (const Case& c : cases) EXPECT_EQ(CcdGainCode(c.gain), c.code) << c.gain;
}

TEST(CcdBoard, RegisterPacking) {
  EXPECT_EQ(PackBoardRegister(0x064, 0x64000), (std::array<uint8_t, 5>{0x64, 0x00, 0x00, 0x64, 0x00}));
  // Twelve address bits come first, then the value from its low end: the second byte, 0x6A, joins
  // the address's top digit A to the value's lowest digit 6.
  EXPECT_EQ(PackBoardRegister(0xABC, 0x123456), (std::array<uint8_t, 5>{0xBC, 0x6A, 0x45, 0x23, 0x01}));
}

TEST(CcdTable, RowsOfEveryVariant) {
  for (CcdVariant v : {CcdVariant::KMB, CcdVariant::KMBV2, CcdVariant::KPB, CcdVariant::KPBV2}) {
    const CcdRegisterTable& t = RegisterTableOf(v);
    EXPECT_EQ(t[0].reg, 0x10u);
    EXPECT_EQ(t[1].reg, kCcdWaitRow);
    EXPECT_EQ(t[1].value, 48u);
    EXPECT_EQ(t[4].reg, 0x400u);
    EXPECT_EQ(t[327].reg, 0x543u);
    EXPECT_EQ(t[328].reg, 0x900u);
    EXPECT_EQ(t[329].value, 0x1FFEFFFu);
    EXPECT_EQ(t[335].reg, 0x50u);
    EXPECT_EQ(t[345].reg, 0x60u);
    EXPECT_EQ(t[349].value, 0x64000u);
    EXPECT_EQ(t[377].reg, 0x80u);
    EXPECT_EQ(t[378].value, 0xF004u);
    EXPECT_EQ(t[394].reg, 0xEAu);
    EXPECT_EQ(t[399].reg, 0x11u);
  }
  const CcdRegisterTable& mono = RegisterTableOf(CcdVariant::KMB);
  // Compares addresses, not contents: both mono boards use one table object.
  EXPECT_EQ(&mono, &RegisterTableOf(CcdVariant::KMBV2));
  const CcdRegisterTable& kpb = RegisterTableOf(CcdVariant::KPB);
  const CcdRegisterTable& kpbv2 = RegisterTableOf(CcdVariant::KPBV2);
  // Each entry holds the KMB, KPB and KPBV2 values. KPBV2 departs from KPB only in 0x52C and
  // 0x538, where the two values are swapped.
  std::map<uint32_t, std::array<uint32_t, 3>> differing;
  for (unsigned r = 0; r < kCcdTableRows; ++r) {
    ASSERT_EQ(mono[r].reg, kpb[r].reg);
    ASSERT_EQ(mono[r].reg, kpbv2[r].reg);
    if (mono[r].value != kpb[r].value || kpb[r].value != kpbv2[r].value)
      differing[mono[r].reg] = {mono[r].value, kpb[r].value, kpbv2[r].value};
  }
  std::map<uint32_t, std::array<uint32_t, 3>> expected = {
      {0x4D2, {0x10A02A, 0x10C02B, 0x10C02B}}, {0x4E6, {0x10A02A, 0x10C02B, 0x10C02B}},
      {0x4FA, {0x10A02A, 0x10C02B, 0x10C02B}}, {0x50E, {0x10A02A, 0x10C02B, 0x10C02B}},
      {0x522, {0x10A02A, 0x10C02B, 0x10C02B}}, {0x52C, {0x1060, 0x1060, 0x820}},
      {0x538, {0x820, 0x820, 0x1060}},         {0x22, {0x320D4, 0x340D4, 0x340D4}},
  };
  EXPECT_EQ(differing, expected);
}

TEST(CcdTable, LoadAtBothSpeedsAndBothGeometries) {
  for (CcdVariant v : {CcdVariant::KMB, CcdVariant::KPB})
    for (uint16_t speed : {0, 1}) {
      RecordingSink sink;
      ASSERT_TRUE(LoadRegisterTable(sink, v, speed));
      // Register 8 brackets the whole load. The simulated board counts table rows only while it is
      // 0 and does not stream until it is 2.
      EXPECT_EQ(sink.ops.front(), (RegisterOp{RegisterOp::Fpga, 8, 0}));
      EXPECT_EQ(sink.ops.back(), (RegisterOp{RegisterOp::Fpga, 8, 2}));
      CcdBoardState s(sink);
      EXPECT_EQ(s.boardWrites, 397u);   // 400 rows less three waits
      EXPECT_EQ(s.waitedMs, 48u + 30 + 48 + 10);
      EXPECT_EQ(s.board.at(0x30), speed == 0 ? 1u : 0u);
      EXPECT_EQ(s.board.at(0x64), 0x64000u);
      // Registers 5 to 7 repeat 0, 2 and 3. Only register 4 depends on the geometry, and none of
      // the eight depends on the speed.
      const uint16_t fpga[8] = {314, 0, 212, 960, uint16_t(IsColour(v) ? 26 : 25), 314, 212, 960};
      for (uint16_t r = 0; r < 8; ++r) EXPECT_EQ(s.fpga.at(r), fpga[r]) << r;
      EXPECT_EQ(s.fpga.at(9), 0);
    }
}

TEST(CcdTable, FirstFailedWriteEndsTheLoad) {
  RecordingSink sink;
  sink.failAt = 3;   // FPGA 8, board 0x10, wait, board 0x90
  // The failing write is itself recorded, which makes four operations. The closing 2 in register 8
  // must not follow, or a half-loaded board would pass as programmed.
  EXPECT_FALSE(LoadRegisterTable(sink, CcdVariant::KMB, 1));
  EXPECT_EQ(sink.ops.size(), 4u);
}

TEST(CcdBoard, OpenRunTriggerAndClose) {
  RecordingSink first;
  ASSERT_TRUE(OpenBoard(first, CcdVariant::KMB, 1, false, 50000, 100));
  CcdBoardState s(first);
  EXPECT_EQ(s.fpga.count(10), 0u);
  // The table leaves 0x64000 here, so this value also shows that the exposure is written after the
  // table.
  EXPECT_EQ(s.board.at(0x64), 1u << 12);
  EXPECT_EQ(s.board.at(0x05), 224u);
  EXPECT_EQ(s.FrameLength(), 1459u);
  EXPECT_EQ(first.ops.back(), (RegisterOp{RegisterOp::Wait, 0, 50}));

  for (bool trigger : {false, true}) {
    RecordingSink v2;
    ASSERT_TRUE(OpenBoard(v2, CcdVariant::KPBV2, 0, trigger, 50000, 500));
    CcdBoardState s2(v2);
    // In trigger mode the open leaves the run register unwritten; otherwise the board ends up free
    // running at 0xFFFF.
    EXPECT_EQ(s2.fpga.count(10), trigger ? 0u : 1u);
    if (!trigger) {
      EXPECT_EQ(s2.fpga.at(10), 0xFFFF);
    }
    EXPECT_EQ(s2.board.at(0x05), 623u);
  }

  RecordingSink run;
  WriteRunRegister(run, 3);
  // The count is written only after a 0 and a 10 ms pause, even when the register was already 0.
  EXPECT_EQ(run.ops,
            (std::vector<RegisterOp>{{RegisterOp::Fpga, 10, 0}, {RegisterOp::Wait, 0, 10}, {RegisterOp::Fpga, 10, 3}}));
  RecordingSink trig;
  ApplyTriggerMode(trig, true);
  EXPECT_EQ(CcdBoardState(trig).fpga.at(10), 0);
  EXPECT_EQ(trig.ops[3], (RegisterOp{RegisterOp::Wait, 0, 20}));
  EXPECT_EQ(trig.ops[4], (RegisterOp{RegisterOp::DmaClear, 0, 0}));

  RecordingSink close;
  CloseBoard(close, true);
  // The first three operations are a run register write of 0, which is why 0 appears twice; frames
  // are stopped before the board is put to rest.
  EXPECT_EQ(close.ops, (std::vector<RegisterOp>{{RegisterOp::Fpga, 10, 0},
                                                {RegisterOp::Wait, 0, 10},
                                                {RegisterOp::Fpga, 10, 0},
                                                {RegisterOp::Board, 0x00, 3},
                                                {RegisterOp::Request, 1, 15u << 16}}));
}

TEST(CcdModels, SettingsAndConstants) {
  EXPECT_EQ(SpeedFromRegistry(true, 5), 1);
  EXPECT_EQ(SpeedFromRegistry(false, 0), 1);
  EXPECT_EQ(SpeedFromRegistry(true, 0), 0);
  EXPECT_TRUE(RestartOnSpeedChange(CcdVariant::KMB));
  EXPECT_FALSE(RestartOnSpeedChange(CcdVariant::KMBV2));
  EXPECT_FALSE(RestartOnSpeedChange(CcdVariant::KPBV2));
  // Rows that sum to 1 leave equal red, green and blue unchanged, so the correction does not tint
  // grey.
  for (int r = 0; r < 3; ++r)
    EXPECT_NEAR(kColourSensorMatrix[3 * r] + kColourSensorMatrix[3 * r + 1] + kColourSensorMatrix[3 * r + 2], 1.0,
                1e-6);
  EXPECT_LE(kMonoGeometry.FrameBytes(), kMonoCameraBufferBytes);
  EXPECT_LE(kColourGeometry.FrameBytes(), kColourCameraBufferBytes);
}

}   // namespace
