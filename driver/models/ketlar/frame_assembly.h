// Assembly of one Ketlar frame from completed bulk reads: full packets of 128 lines, then one packet with the
// remainder (zero length when the frame is a whole number of packets), stored back to back with no header.
// A read of the wrong length restarts the frame once; the second one fails it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::models::ketlar {

class KetlarFrameAssembler {
 public:
  enum class Status : uint8_t { kMore, kComplete, kRestarted, kFailed };

  KetlarFrameAssembler(uint8_t* frame, size_t frame_bytes, uint32_t packet_bytes);

  // Length the next completed read must have.
  size_t expected_length() const;
  // After kComplete or kFailed the frame read is over; further reads answer kFailed.
  Status OnRead(const uint8_t* data, size_t length);
  size_t received() const { return offset_; }

 private:
  uint8_t* frame_;
  size_t frame_bytes_;
  uint32_t packet_bytes_;
  size_t offset_ = 0;
  bool restarted_ = false;
  bool done_ = false;
};

// The end of a frame read: 12-bit frames are turned into samples 0..4095 in place.
void KetlarFinishFrame(uint8_t* frame, size_t bytes, bool high_bit_depth);

}   // namespace zv::models::ketlar
