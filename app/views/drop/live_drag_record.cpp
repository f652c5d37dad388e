/*
 * Packs a drag record into 12 bytes and reads it back, checking the values on the way in.
 */
#include "app/views/drop/live_drag_record.h"

#include <cstring>

namespace dropfiles {

std::array<uint8_t, kLiveDragRecordSize> BuildLiveDragRecord(const LiveDragRecord& record) {
  std::array<uint8_t, kLiveDragRecordSize> bytes{};
  // Fields are copied one by one because the struct itself may carry padding after still, which
  // would not match the 12-byte layout.
  std::memcpy(bytes.data(), &record.frame, 8);
  std::memcpy(bytes.data() + 8, &record.still, 4);
  return bytes;
}

std::optional<LiveDragRecord> ParseLiveDragRecord(const uint8_t* block, size_t size) {
  if (block == nullptr || size < kLiveDragRecordSize) return std::nullopt;
  LiveDragRecord record;
  std::memcpy(&record.frame, block, 8);
  std::memcpy(&record.still, block + 8, 4);
  if (record.frame == 0 || (record.still != 0 && record.still != 1)) return std::nullopt;
  return record;
}

}   // namespace dropfiles
