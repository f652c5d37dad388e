/*
 * Feeds the frame assembler packets of chosen lengths and checks its status after each read. The
 * caller asks expected_length() how much to read, passes the result to OnRead and goes on while
 * the status is kMore. The last case covers the unpacking step applied to a finished frame.
 */
#include "driver/models/ketlar/frame_assembly.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "driver/models/ketlar/ketlar_board.h"

namespace zv::models::ketlar {
namespace {

using Status = KetlarFrameAssembler::Status;

TEST(KetlarFrameAssembly, FullFramesInPacketsOfTheResolutionWidth) {
  // 2,457,600 bytes are exactly 15 packets of 163,840, so a 16th, empty read ends the frame;
  // 1,228,800 bytes are 7.5 packets and take 8 reads.
  struct Case {
    size_t bytes;
    uint32_t resolution;
    size_t reads;
  } cases[] = {{2457600, 0, 16}, {1228800, 0, 8}, {640 * 480 * 2, 1, 8}, {100 * 96, 0, 1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> source(c.bytes + KetlarPacketBytes(c.resolution));
    std::iota(source.begin(), source.end(), uint8_t{0});
    std::vector<uint8_t> frame(c.bytes);
    KetlarFrameAssembler a(frame.data(), frame.size(), KetlarPacketBytes(c.resolution));
    size_t reads = 0, offset = 0;
    Status s = Status::kMore;
    while (s == Status::kMore) {
      const size_t n = a.expected_length();
      s = a.OnRead(source.data() + offset, n);
      offset += n;
      ++reads;
    }
    EXPECT_EQ(s, Status::kComplete) << c.bytes;
    EXPECT_EQ(reads, c.reads) << c.bytes;
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), source.begin())) << c.bytes;
    EXPECT_EQ(a.OnRead(source.data(), 1), Status::kFailed);
  }
}

TEST(KetlarFrameAssembly, AWrongLengthRestartsOnceThenFails) {
  const uint32_t packet = 8;
  std::vector<uint8_t> frame(20), data(packet, 7);
  KetlarFrameAssembler a(frame.data(), frame.size(), packet);
  EXPECT_EQ(a.OnRead(data.data(), packet), Status::kMore);
  // The short read discards the first packet too, so received() drops to 0 and assembly starts
  // again from the frame's beginning.
  EXPECT_EQ(a.OnRead(data.data(), 3), Status::kRestarted);
  EXPECT_EQ(a.received(), 0u);
  EXPECT_EQ(a.OnRead(data.data(), packet), Status::kMore);   // taken as the first packet
  EXPECT_EQ(a.OnRead(data.data(), packet), Status::kMore);
  EXPECT_EQ(a.OnRead(data.data(), packet), Status::kFailed);   // 4 bytes were due
  EXPECT_EQ(a.OnRead(data.data(), 4), Status::kFailed);

  std::vector<uint8_t> exact(16);
  KetlarFrameAssembler b(exact.data(), exact.size(), packet);
  EXPECT_EQ(b.OnRead(data.data(), packet), Status::kMore);
  EXPECT_EQ(b.OnRead(data.data(), packet), Status::kMore);
  EXPECT_EQ(b.expected_length(), 0u);
  EXPECT_EQ(b.OnRead(nullptr, 0), Status::kComplete);   // the zero-length packet ends the frame
}

TEST(KetlarFrameAssembly, FinishUnpacksOnlyTwelveBitFrames) {
  // Bytes FF F0 form the word 0xF0FF, which rotates left by 4 bits to 0x0FFF, or 4095; 00 10
  // becomes 1.
  uint8_t frame[4] = {0xFF, 0xF0, 0x00, 0x10};
  KetlarFinishFrame(frame, 4, false);
  EXPECT_EQ(frame[0], 0xFF);
  KetlarFinishFrame(frame, 4, true);
  EXPECT_EQ(frame[0] | frame[1] << 8, 4095);
  EXPECT_EQ(frame[2] | frame[3] << 8, 1);
}

}   // namespace
}   // namespace zv::models::ketlar
