// Reads arbitrary bytes as a block dropped in the layer clipboard format: a record is taken only from a
// block of at least its size, names a window, carries a still flag of 0 or 1, and builds back into the
// block's first bytes.
#include <cstdint>
#include <cstring>

#include "app/views/drop/live_drag_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto record = dropfiles::ParseLiveDragRecord(data, size);
  if (!record) return 0;
  if (size < dropfiles::kLiveDragRecordSize || record->frame == 0 || (record->still != 0 && record->still != 1))
    __builtin_trap();
  const auto bytes = dropfiles::BuildLiveDragRecord(*record);
  if (std::memcmp(bytes.data(), data, bytes.size()) != 0) __builtin_trap();
  return 0;
}
