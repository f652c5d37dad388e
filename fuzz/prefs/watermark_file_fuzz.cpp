// Any bytes as the start of a watermark file: the depth read stays inside them, 0 for no bitmap.
#include <vector>

#include "app/shell/prefs/watermark_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> copy(data, data + size);   // exact size: a read past it is caught
  const int bits = zv::prefs::WatermarkFileBits(copy.data(), copy.size());
  if (bits < 0 || bits > 0xffff || (bits != 0 && (size < 2 || copy[0] != 'B' || copy[1] != 'M'))) __builtin_trap();
  return 0;
}
