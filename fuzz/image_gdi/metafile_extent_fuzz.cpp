// The extents of a metafile dropped or pasted from another program, through the conversion to pixels
// the picture is made at: any extent, map mode and resolution.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/image/gdi/gdi_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  int32_t extent = 0, dpi = 0;
  std::memcpy(&extent, data, 4);
  std::memcpy(&dpi, data + 4, 4);
  const int32_t pixels = gdi_rules::metafile_pixels(extent, (data[8] & 1) != 0, dpi);
  if ((data[8] & 1) == 0 && pixels != extent) __builtin_trap();   // pixel extents pass unchanged
  return 0;
}
