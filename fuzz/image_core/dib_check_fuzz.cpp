// Any byte string: the check reads nothing beyond it, and a block it accepts has its rows inside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/image/core/dib_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so the sanitizer sees any read past the end.
  std::vector<uint8_t> copy(data, data + size);
  DibCheckInfo info{};
  if (dib_check(copy.data(), copy.size(), &info) != DibCheck::kOk) return 0;
  if (info.bits_offset + info.image_bytes > size) __builtin_trap();
  uint8_t folded = 0;
  for (size_t i = info.bits_offset; i < info.bits_offset + info.image_bytes; ++i) folded ^= copy[i];
  volatile uint8_t sink = folded;   // the reads are kept
  (void)sink;
  return 0;
}
