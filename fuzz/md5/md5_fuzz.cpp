// Any split of the input digests the same as the whole.
#include <cstring>

#include "app/common/md5/md5.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xffffffffu) return 0;
  uint8_t whole[16], split[16];
  MD5Digest(data, static_cast<uint32_t>(size), whole);
  MD5Context ctx;
  MD5Init(&ctx);
  const size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  MD5Update(&ctx, data, static_cast<uint32_t>(cut));
  MD5Update(&ctx, data + cut, static_cast<uint32_t>(size - cut));
  MD5Final(split, &ctx);
  if (std::memcmp(whole, split, 16) != 0) __builtin_trap();
  return 0;
}
