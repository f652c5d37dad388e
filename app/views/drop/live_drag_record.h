// The drag record a live or video window offers when a grab of its frame is dragged out: the frame's
// window handle in 8 bytes, then whether a still image (1) or a frame of the stream (0) is meant. It
// travels in the layer clipboard format, which also carries shape blocks, so the reader takes a block
// only when it has the record's shape.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace dropfiles {

constexpr size_t kLiveDragRecordSize = 12;

struct LiveDragRecord {
  uint64_t frame = 0;   // the frame window's handle
  int32_t still = 0;    // 1 a still image, 0 a frame of the stream
};

std::array<uint8_t, kLiveDragRecordSize> BuildLiveDragRecord(const LiveDragRecord& record);

// The record of a dropped block; nothing when the block is shorter than a record, names no window or
// holds another value than 0 or 1 where the still flag stands (a shape block's text, for one).
std::optional<LiveDragRecord> ParseLiveDragRecord(const uint8_t* block, size_t size);

}   // namespace dropfiles
