// Any bytes as a pasted or dropped packed DIB: the copy reads nothing beyond them, and a block it
// makes is a bottom-up 40-byte BI_RGB header of 1, 4, 8 or 24 bits that passes the check again.
#include <cstring>
#include <vector>

#include "app/image/core/dib.h"
#include "app/image/core/dib_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> copy(data, data + size);   // exact size: a read past it is caught
  DibCheck why = DibCheck::kTruncated;
  DibInfoHeader* dib = dib_copy_checked(copy.data(), copy.size(), &why);
  if (dib == nullptr) return 0;
  DibCheckInfo outside{}, info{};
  if (why != DibCheck::kOk || dib_check(copy.data(), copy.size(), &outside) != DibCheck::kOk) __builtin_trap();
  const size_t total = outside.bits_offset + outside.image_bytes;   // what the copy holds
  if (total > size || dib_check(dib, total, &info) != DibCheck::kOk || info.header_size != 40 || info.top_down ||
      info.compression != 0)
    __builtin_trap();
  dib_free(dib);
  return 0;
}
