// Reads arbitrary bytes as a dropped CF_HDROP block: every name returned must lie inside the block,
// be non-empty and fit a 260-character path; a block built from those names reads back the same.
#include <cstdint>
#include <vector>

#include "app/views/drop/drop_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto names = dropfiles::parse(data, size);
  size_t units = 0;
  for (const auto& n : names) {
    if (n.empty() || n.size() > dropfiles::kMaxPathChars) __builtin_trap();
    for (char16_t c : n)
      if (c == 0) __builtin_trap();
    units += n.size() + 1;
  }
  // Wide names take two bytes a unit, narrow ones at least one byte a character.
  if (!names.empty() && size < 20 + units) __builtin_trap();
  const auto block = dropfiles::build(names);
  if (dropfiles::parse(block.data(), block.size()) != names) __builtin_trap();
  return 0;
}
