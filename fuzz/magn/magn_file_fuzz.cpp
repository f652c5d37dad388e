// Reads arbitrary bytes as a ".magn" file of one of the three lengths (sealed with a correct digest
// when asked, so that the conversions run), then writes the table and reads it back: every name must
// be terminated, the entries contiguous as far as they are used, and the round trip exact.
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/common/md5/md5.h"
#include "app/views/magn/magn_table.h"

using namespace zv::magn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const size_t kLengths[3] = {kMagnFileSize, kMagnFileSizeInt, kMagnFileSizeNarrow};
  std::vector<uint8_t> file(data + 1, data + size);
  if (data[0] & 1) {
    // pad or cut to a known length and seal it
    file.resize(kLengths[(data[0] >> 1) % 3], 0);
    MD5Digest(file.data(), static_cast<uint32_t>(file.size() - 16), file.data() + file.size() - 16);
  }
  MagnTable table;
  if (!ReadMagnBytes(file.data(), file.size(), table)) {
    if (table.Count() != 0 || table.current != -1) __builtin_trap();
    return 0;
  }
  for (const MagnEntry& e : table.entries)
    if (e.name[kMagnNameUnits - 1] != 0) __builtin_trap();
  const int n = table.Count();
  if (n > 0 && (table.current < -1 || table.current >= n)) __builtin_trap();
  const std::vector<uint8_t> bytes = WriteMagnBytes(table, table.current);
  MagnTable back;
  if (!ReadMagnBytes(bytes.data(), bytes.size(), back)) __builtin_trap();
  if (std::memcmp(back.entries.data(), table.entries.data(), sizeof table.entries) != 0) __builtin_trap();
  if (back.current != table.current) __builtin_trap();
  return 0;
}
