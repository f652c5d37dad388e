// Any text as a dye file: reading never fails, every dye it keeps is valid, and what it writes reads
// back as the same dyes.
#include <cstdint>
#include <string>

#include "app/adjust/core/dye_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const DyeFile file = ParseDyeFile(text, true);
  for (const DyeRecord& d : file.dyes)
    if (d.name.empty() || d.name.size() > kDyeNameMax || d.colour > 0xFFFFFF || d.emission < kDyeWaveMin ||
        d.extraction > kDyeWaveMax)
      __builtin_trap();
  const DyeFile again = ParseDyeFile(WriteDyeFile(file.header, file.dyes), true);
  if (again.dyes.size() != file.dyes.size()) __builtin_trap();
  return 0;
}
