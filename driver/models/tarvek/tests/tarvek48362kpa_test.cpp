/*
 * Checks the KPA model's register writes without a board: each sequence runs into a RecordingSink,
 * and the test compares either the recorded operations themselves or the register file that
 * FpgaBoardState replays from them. The replay keeps the last value of each register, so tests
 * that care about order or about overwritten values look at the operations. Expected line lengths
 * come from the reference model's table.
 */
#include "driver/models/tarvek/tarvek48362kpa.h"

#include <gtest/gtest.h>

#include "driver/models/tarvek/tests/fpga_board_state.h"

using namespace zv::models;
using namespace zv::models::tarvek;

namespace {

// The shutter is frame - 1 - lines: one line in a 1320-line frame gives 1318, and in the binned
// 660-line frame 658. Once the exposure fills the frame, the frame is lines + 1 and the shutter 0.
TEST(TarvekKpaExposure, BoundsAndExamples) {
  struct Case {
    uint32_t t, lineLength, index, frame, shutter;
  } cases[] = {
      {10, 3120, 0, 1320, 1318},   // clamped to 25: 1.25 lines rounds to 1
      {25, 3120, 1, 660, 658},   {1000000000, 3120, 0, 50000001, 0}, {2000000000, 3120, 0, 50000001, 0},   // clamped
      {26400, 3120, 0, 1321, 0},   // exactly the minimum frame of lines
  };
  for (const Case& c : cases) {
    kpa::FrameTiming t = kpa::ExposureToLines(c.t, c.lineLength, c.index);
    EXPECT_EQ(t.frameLength, c.frame) << c.t;
    EXPECT_EQ(t.shutter, c.shutter) << c.t;
  }
}

TEST(TarvekKpaExposure, LongestExposureReachesTheFpga) {
  RecordingSink sink;
  kpa::SensorState state{true, false, 0, 2, 3120};
  kpa::WriteExpoTime(sink, state, 1000000000);
  FpgaBoardState board(sink);
  // 50000001 is 0x02FAF081, split into its high and low 16 bits.
  EXPECT_EQ(board.fpga.at(0x4000), 0x02FA);
  EXPECT_EQ(board.fpga.at(0x5000), 0xF081);
  EXPECT_EQ(board.sensor.at(0x3020), 0);
  EXPECT_EQ(board.sensor.at(0x3001), 0);
}

TEST(TarvekKpaLineLength, HalvedAtTheBinnedIndex) {
  RecordingSink sink;
  // The state starts at 3750 so that the 3600 below must come from the call. The state keeps the
  // full length for the exposure sum while the FPGA gets half of it.
  kpa::SensorState state{true, false, 1, 2, 3750};
  kpa::WriteLineLength(sink, state, 2);
  EXPECT_EQ(state.lineLength, 3600u);
  EXPECT_EQ(FpgaBoardState(sink).fpga.at(0x8000), 1800);
}

TEST(TarvekKpaGain, ThroughFpgaRegister1002) {
  RecordingSink sink;
  kpa::WriteGain(sink, 5000);
  // 0x14 is the low byte of sensor register 0x3014 and 0x71 is the code 113; a single write does
  // it.
  EXPECT_EQ(sink.ops, (std::vector<RegisterOp>{{RegisterOp::Fpga, 0x1002, 0x1471}}));
}

TEST(TarvekKpaStart, BoardStateAtEveryResolutionDepthAndMode) {
  for (uint32_t index : {0u, 1u})
    for (bool hb : {false, true})
      for (bool trigger : {false, true}) {
        SCOPED_TRACE(testing::Message() << index << hb << trigger);
        RecordingSink sink;
        kpa::SensorState state{false, hb, index, 1, 3750};
        kpa::SensorStart(sink, state, 94000, trigger, 1);
        FpgaBoardState board(sink);
        // 0x3003, the table with its holds, hold, 4 fixed, 2 mode, 5 per exposure twice,
        // 4 run writes
        EXPECT_EQ(board.sensorWrites, 1u + 103 + 1 + 4 + 2 + 2 * 5 + 4);
        EXPECT_EQ(board.sensor.at(0x3047), 0x38);
        EXPECT_EQ(board.sensor.at(0x3046), 0x30);
        EXPECT_EQ(board.sensor.at(0x300A), 0x50);
        EXPECT_EQ(board.sensor.at(0x311D), 0x0A);
        EXPECT_EQ(board.sensor.at(0x32EC), 0xF0);
        EXPECT_EQ(board.sensor.at(0x3005), index ? 0x10 : 0x11);
        EXPECT_EQ(board.fpga.at(0x2000), index);
        EXPECT_EQ(board.fpga.at(0x0200), hb ? 1 : 0);
        uint32_t ll = ombrel::LineLengthFor(1, false, index, hb);
        EXPECT_EQ(state.lineLength, ll);
        EXPECT_EQ(board.fpga.at(0x8000), index ? ll / 2 : ll);
        // the last exposure written is the 10,000-us warm-up one
        EXPECT_EQ(board.FrameLength(), kpa::ExposureToLines(10000, ll, index).frameLength);
        // Each run-register write puts a 0 first, so free running shows as 0, 0xFFFF and the stop
        // as 0, 0. Video mode then adds one more 0, 0xFFFF.
        std::vector<uint16_t> run = {0, 0xFFFF, 0, 0};
        if (!trigger) run.insert(run.end(), {0, 0xFFFF});
        EXPECT_EQ(board.runWrites, run);
        EXPECT_EQ(board.fpga.at(0x0C00), 1);
        // The fan write closes the sequence.
        EXPECT_EQ(sink.ops.back(), (RegisterOp{RegisterOp::Fpga, 0x0C00, 1}));
      }
}

TEST(TarvekKpaStart, StoredExposureIsWrittenBeforeTheWarmUp) {
  RecordingSink sink;
  kpa::SensorState state{true, false, 0, 2, 3750};
  kpa::SensorStart(sink, state, 1000000, false, 0);
  // 1 s at line length 3120 is 50000 lines, so the frame is 50001. The state's initial 3750 is
  // replaced during the start.
  uint32_t expected = kpa::ExposureToLines(1000000, 3120, 0).frameLength;
  bool seen = false;
  // The warm-up exposure overwrites the frame length, so the final registers cannot show the
  // stored one; the search looks for its high and low words written back to back.
  for (size_t i = 0; i + 1 < sink.ops.size(); ++i)
    if (sink.ops[i] == RegisterOp{RegisterOp::Fpga, 0x4000, expected >> 16} &&
        sink.ops[i + 1] == RegisterOp{RegisterOp::Fpga, 0x5000, expected & 0xFFFF})
      seen = true;
  EXPECT_TRUE(seen);
  EXPECT_EQ(FpgaBoardState(sink).fpga.at(0x0C00), 0);
}

TEST(TarvekKpa, TriggerFanStopAndRegistry) {
  RecordingSink trig;
  ApplyTriggerMode(trig, true);
  // Stopping also goes through the leading 0, hence the two equal writes.
  EXPECT_EQ(trig.ops, (std::vector<RegisterOp>{{RegisterOp::Fpga, 0x0A00, 0},
                                               {RegisterOp::Fpga, 0x0A00, 0},
                                               {RegisterOp::Wait, 0, 20},
                                               {RegisterOp::DmaClear, 0, 0},
                                               {RegisterOp::Wait, 0, 30}}));
  RecordingSink stop;
  kpa::Stop(stop);
  EXPECT_EQ(stop.ops, (std::vector<RegisterOp>{{RegisterOp::Fpga, 0x0A00, 0},
                                               {RegisterOp::Fpga, 0x0A00, 0},
                                               {RegisterOp::Fpga, 0x0C00, 0},
                                               {RegisterOp::Fpga, 0x1002, 0x0301},
                                               {RegisterOp::Wait, 0, 100}}));
  RecordingSink fan;
  // A sink that refuses the write shows that WriteFan passes the result on.
  fan.result = false;
  EXPECT_FALSE(WriteFan(fan, 1));
  EXPECT_EQ(FanFromRegistry(true, 5), 1);
  EXPECT_EQ(FanFromRegistry(true, 0), 0);
  EXPECT_EQ(FanFromRegistry(false, 0), 1);
}

TEST(TarvekKpa, TransfersAndFrames) {
  EXPECT_EQ(kpa::TransferBytes(1920), 245760u);
  EXPECT_EQ(kpa::TransferBytes(960), 122880u);
  // 960 * 600 pixels at 2 bytes, plus 4 bytes at the frame's end.
  EXPECT_EQ(ombrel::FrameBytes(1, true), 1152004u);
}

TEST(TarvekKpaBitDepth, RequestLineLengthExposure) {
  RecordingSink sink;
  kpa::SensorState state{true, false, 0, 2, 3120};
  kpa::SetBitDepth(sink, state, true, 1000);
  EXPECT_EQ(sink.ops[0], (RegisterOp{RegisterOp::Fpga, 0x0200, 1}));
  // High depth lengthens the line from 3120 to 3750 at this speed, so the line length has to
  // follow the depth change.
  EXPECT_EQ(FpgaBoardState(sink).fpga.at(0x8000), 3750);
}

}   // namespace
