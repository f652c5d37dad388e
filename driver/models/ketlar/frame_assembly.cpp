/*
 * Collects the bulk reads of a frame into a buffer the caller owns and tells after each read
 * whether to go on, start over or stop. With packets of 128 bytes, a frame of 300 takes reads of
 * 128, 128 and 44, and one of 256 takes 128, 128 and 0.
 */
#include "driver/models/ketlar/frame_assembly.h"

#include <algorithm>
#include <cstring>

#include "driver/models/ketlar/ketlar_board.h"

namespace zv::models::ketlar {

KetlarFrameAssembler::KetlarFrameAssembler(uint8_t* frame, size_t frame_bytes, uint32_t packet_bytes)
    : frame_(frame), frame_bytes_(frame_bytes), packet_bytes_(packet_bytes) {}

size_t KetlarFrameAssembler::expected_length() const {
  if (packet_bytes_ == 0) return frame_bytes_ - offset_;
  return std::min<size_t>(packet_bytes_, frame_bytes_ - offset_);
}

KetlarFrameAssembler::Status KetlarFrameAssembler::OnRead(const uint8_t* data, size_t length) {
  if (done_) return Status::kFailed;
  const size_t expected = expected_length();
  // Comes before the copy: an accepted length never exceeds the room left, so memcpy stays inside
  // the frame.
  if (length != expected || (length != 0 && data == nullptr)) {
    if (restarted_) {
      done_ = true;
      return Status::kFailed;
    }
    restarted_ = true;
    offset_ = 0;
    return Status::kRestarted;
  }
  if (length != 0) std::memcpy(frame_ + offset_, data, length);
  offset_ += length;
  // The last packet is the one shorter than a full packet, zero length included.
  if (length < packet_bytes_ || packet_bytes_ == 0) {
    done_ = true;
    return Status::kComplete;
  }
  return Status::kMore;
}

void KetlarFinishFrame(uint8_t* frame, size_t bytes, bool high_bit_depth) {
  if (high_bit_depth) KetlarUnpack12(frame, bytes);
}

}   // namespace zv::models::ketlar
