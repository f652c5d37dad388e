/*
 * Checks the KPB model's arithmetic directly and its sequences through a RecordingSink, without a
 * board. Order is checked on the recorded operations, and end values on the register file that
 * FpgaBoardState replays from them. The exposure cases sit on both sides of the point where the
 * frame starts to grow, since frame length and shutter change roles there.
 */
#include "driver/models/tarvek/tarvek48362kpb.h"

#include <gtest/gtest.h>

#include "driver/models/tarvek/tests/fpga_board_state.h"

using namespace zv::models;
using namespace zv::models::tarvek;

namespace {

// Lines are exposure * 23.65 / line length, cut to a whole number: 100 us gives 2.365, so 2 lines
// and shutter 1252. 25 us gives 0.59, which is raised to one line, shutter 1253. Exposures outside
// the model range are clamped first.
TEST(TarvekKpbExposure, BoundsAndExamples) {
  struct Case {
    uint32_t t, lineLength, frame, shutter;
  } cases[] = {
      {100, 1000, 1254, 1252},
      {25, 1000, 1254, 1253},
      {1, 1000, 1254, 1253},
      {1000000000, 1000, 23650010, 10},
      {4000000000u, 1000, 23650010, 10},
      {52559, 1000, 1254, 11},   // 1243 lines: the last frame of the minimum length
      {52601, 1000, 1254, 10},   // 1244 lines: stretched to 1244 + 10
      {52644, 1000, 1255, 10},   // 1245 lines
  };
  for (const Case& c : cases) {
    kpb::FrameTiming t = kpb::ExposureToLines(c.t, c.lineLength);
    EXPECT_EQ(t.frameLength, c.frame) << c.t;
    EXPECT_EQ(t.shutter, c.shutter) << c.t;
  }
}

TEST(TarvekKpbGain, TenthsOfDecibel) {
  EXPECT_EQ(kpb::GainCode(100), 0);
  EXPECT_EQ(kpb::GainCode(5000), 339);
  EXPECT_EQ(kpb::GainCode(0), 0);
  RecordingSink sink;
  kpb::WriteGain(sink, 5000);
  // 339 is 0x153: the low byte 0x53 goes to 0x3204 and bit 8 to 0x3205, between setting 0x300C to
  // 1 and back to 0.
  EXPECT_EQ(sink.ops, (std::vector<RegisterOp>{{RegisterOp::Fpga, 0x1002, 0x0C01},
                                               {RegisterOp::Fpga, 0x1004, 0x0453},
                                               {RegisterOp::Fpga, 0x1004, 0x0501},
                                               {RegisterOp::Fpga, 0x1002, 0x0C00}}));
}

TEST(TarvekKpbLineLength, EverySpeedVariantAndDepth) {
  // Rows are speed levels; columns are USB 3.0 at either depth, then the slower link at low and at
  // high depth.
  const uint32_t expected[3][3] = {{1000, 2000, 4000}, {760, 1520, 3040}, {620, 1240, 2480}};
  for (uint16_t s = 0; s < 3; ++s) {
    EXPECT_EQ(kpb::LineLengthFor(s, true, false), expected[s][0]);
    EXPECT_EQ(kpb::LineLengthFor(s, true, true), expected[s][0]);
    EXPECT_EQ(kpb::LineLengthFor(s, false, false), expected[s][1]);
    EXPECT_EQ(kpb::LineLengthFor(s, false, true), expected[s][2]);
  }
  // Levels above 2 count as 2.
  EXPECT_EQ(kpb::LineLengthFor(9, true, false), 620u);
  RecordingSink sink;
  kpb::SensorState state{false, true, 1, 1000};
  kpb::WriteLineLength(sink, state, 1);
  // 760 * 4, for the slower link at high depth.
  EXPECT_EQ(FpgaBoardState(sink).fpga.at(0x8000), 3040);
}

TEST(TarvekKpbStart, SequenceAndBoardState) {
  for (bool hb : {false, true}) {
    RecordingSink sink;
    kpb::Wake(sink);
    EXPECT_EQ(sink.ops[0], (RegisterOp{RegisterOp::Request, 37, 0}));
    EXPECT_EQ(sink.ops[1], (RegisterOp{RegisterOp::Wait, 0, 20}));
    // Drops the wake operations so that the indices below count from the start sequence.
    sink.ops.clear();
    kpb::SensorState state{true, hb, 2, 1000};
    kpb::SensorStart(sink, state, 100, false, 1);
    // Five head writes take 0 to 4, the bit depth 5, the 33 body writes 6 to 38, and the mode
    // table begins at 39. Adding a table entry shifts these indices.
    EXPECT_EQ(sink.ops[0], (RegisterOp{RegisterOp::Fpga, 0x1002, 0x0001}));
    EXPECT_EQ(sink.ops[4], (RegisterOp{RegisterOp::Fpga, 0x1002, 0x9502}));
    EXPECT_EQ(sink.ops[5], (RegisterOp{RegisterOp::Fpga, 0x0200, hb ? 1u : 0u}));
    EXPECT_EQ(sink.ops[6], (RegisterOp{RegisterOp::Fpga, 0x1002, 0x2E00}));
    EXPECT_EQ(sink.ops[38], (RegisterOp{RegisterOp::Fpga, 0x1008, 0x3110}));
    EXPECT_EQ(sink.ops[39], (RegisterOp{RegisterOp::Fpga, 0x2000, 0}));
    FpgaBoardState board(sink);
    // The sequence sets 0x3000 to 1 at first; the replay shows that the tail cleared it.
    EXPECT_EQ(board.sensor.at(0x3000), 0);
    EXPECT_EQ(board.sensor.at(0x3367), 0x04);   // through FPGA 0x1005
    EXPECT_EQ(board.sensor.at(0x35D5), 0x5A);   // 0x1007
    EXPECT_EQ(board.sensor.at(0x3631), 0x10);   // 0x1008
    EXPECT_EQ(board.sensor.at(0x3259), 0x00);
    EXPECT_EQ(board.fpga.at(0x8000), 620);
    // The warm-up's 10,000 us is 381 lines of 620, well inside the minimum frame.
    EXPECT_EQ(board.FrameLength(), 1254u);
    EXPECT_EQ(board.runWrites, (std::vector<uint16_t>{0, 0xFFFF, 0, 0, 0, 0xFFFF}));
    EXPECT_EQ(board.fpga.at(0x0C00), 1);
  }
}

TEST(TarvekKpb, StopHasNoStandbyWait) {
  RecordingSink sink;
  kpb::Stop(sink);
  EXPECT_EQ(sink.ops, (std::vector<RegisterOp>{{RegisterOp::Fpga, 0x0A00, 0},
                                               {RegisterOp::Fpga, 0x0A00, 0},
                                               {RegisterOp::Fpga, 0x1002, 0x0001},
                                               {RegisterOp::Fpga, 0x0C00, 0}}));
}

}   // namespace
