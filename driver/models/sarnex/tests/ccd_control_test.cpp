/*
 * Checks the two decisions made above the board sequences: which of exposure and gain needs
 * writing again, and what a speed request does to the stored setting, the transport and the
 * stream. The writer remembers its last values between calls, so the steps of its test build on
 * one another, and the sink is cleared to isolate each call.
 */
#include "driver/models/sarnex/ccd_control.h"

#include <gtest/gtest.h>

using namespace zv::models;
using namespace zv::models::sarnex;

namespace {

unsigned Count(const RecordingSink& s, RegisterOp::Kind kind, uint32_t address) {
  unsigned n = 0;
  for (const RegisterOp& op : s.ops) n += op.kind == kind && op.address == address;
  return n;
}

TEST(CcdExposureWriter, WritesOnlyWhatChanged) {
  CcdExposureWriter writer;
  RecordingSink sink;
  EXPECT_TRUE(writer.WriteChanged(sink, 1, 50000, 100));
  EXPECT_EQ(Count(sink, RegisterOp::Board, 0x64), 1u);
  EXPECT_EQ(Count(sink, RegisterOp::Board, 0x05), 1u);
  sink.ops.clear();
  // Nothing changed, so the call returns false and the sink stays empty.
  EXPECT_FALSE(writer.WriteChanged(sink, 1, 50000, 100));
  EXPECT_TRUE(sink.ops.empty());
  // Only the gain differs from the remembered values, so the shutter register 0x64 is left alone.
  EXPECT_TRUE(writer.WriteChanged(sink, 1, 50000, 200));
  EXPECT_EQ(Count(sink, RegisterOp::Board, 0x64), 0u);
  EXPECT_EQ(Count(sink, RegisterOp::Board, 0x05), 1u);
  sink.ops.clear();
  writer.WriteAll(sink, 1, 50000, 200);   // an open writes both regardless
  EXPECT_EQ(Count(sink, RegisterOp::Board, 0x64), 1u);
  EXPECT_EQ(Count(sink, RegisterOp::Board, 0x05), 1u);
}

TEST(CcdSpeed, RulesOfBothBoardRevisions) {
  // The expected triple is the stored speed, whether the transport takes it now, and whether the
  // stream restarts. Forcing restarts a streaming first board even at an unchanged speed, but does
  // not restart a second board.
  struct Case {
    CcdVariant v;
    uint16_t requested, current;
    bool force, streaming, ready;
    CcdSpeedDecision expected;
  } cases[] = {
      {CcdVariant::KMB, 3, 0, false, false, false, {1, true, false}},    // clamped, taken while not ready
      {CcdVariant::KMB, 0, 1, false, false, true, {0, false, false}},    // ready: registry only
      {CcdVariant::KMB, 0, 1, false, true, true, {0, true, true}},       // streaming: restart
      {CcdVariant::KMB, 1, 1, false, true, true, {1, false, false}},     // same speed: nothing
      {CcdVariant::KMB, 1, 1, true, true, true, {1, true, true}},        // forced restart
      {CcdVariant::KMBV2, 0, 1, false, true, true, {0, false, false}},   // second board keeps streaming
      {CcdVariant::KPBV2, 0, 1, true, true, true, {0, false, false}},
      {CcdVariant::KPB, 0, 1, false, true, true, {0, true, true}},
  };
  for (const Case& c : cases) {
    CcdSpeedDecision d = DecideSpeedChange(c.v, c.requested, c.current, c.force, c.streaming, c.ready);
    EXPECT_EQ(d.stored, c.expected.stored);
    EXPECT_EQ(d.transportTakesIt, c.expected.transportTakesIt);
    EXPECT_EQ(d.restartStream, c.expected.restartStream);
  }
}

}   // namespace
