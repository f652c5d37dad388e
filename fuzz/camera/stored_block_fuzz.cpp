// The camera's stored data block as a device could answer it: any bytes, any length up to the block's
// bound. The defect table inside is also fed to its reader directly.
#include <cstddef>
#include <cstdint>

#include "driver/core/camera_core/stored_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const StoredData d = ParseStoredBlock(data, size, [] { return std::string("ZM2612150405061234567890ABCDEF1"); });
  for (const auto& list : d.lists) {
    std::vector<DefectPixel> copy = list;
    ValidateDefectPixelList(&copy, 1920, 1200);
  }
  std::vector<DefectPixel> lists[2];
  ParseDefectTable(data, size, lists);
  return 0;
}
