// Reads arbitrary bytes as a thumbnail cache file (padded to the length of a record of the sizes the
// first bytes give, when asked, so that the deeper checks run). A record that is accepted must hold a
// terminated path and pictures inside their boxes, and write back to exactly the same bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/views/browse/core/thumb_cache.h"

using namespace zv::browse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> file(data + 1, data + size);
  if ((data[0] & 1) && file.size() >= kPathBytes + 2 * kHeaderBytes) {
    // Make the header sizes plausible so that the reader gets to the pixel lengths.
    const uint32_t lw = 1 + (data[0] >> 1) % 96, sw = 1 + (data[0] >> 2) % 32;
    std::memcpy(&file[kPathBytes + 4], &lw, 4);
    const size_t need = kPathBytes + kHeaderBytes + Stride24(static_cast<int32_t>(lw)) * 72;
    if (file.size() < need + kHeaderBytes) file.resize(need + kHeaderBytes, 0);
    std::memcpy(&file[need + 4], &sw, 4);
  }
  CacheRecord r;
  if (!ReadCacheRecord(file.data(), file.size(), r)) {
    if (!r.path.empty() || !r.thumb.rows.empty()) __builtin_trap();
    return 0;
  }
  if (r.path.empty() || r.path.size() >= kPathUnits) __builtin_trap();
  if (r.thumb.size.w < 1 || r.thumb.size.w > kLargeBox || r.list.size.h < 1 || r.list.size.h > kSmallBox)
    __builtin_trap();
  const std::vector<uint8_t> back = WriteCacheRecord(r);
  if (back != file) __builtin_trap();
  return 0;
}
