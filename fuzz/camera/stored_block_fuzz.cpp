// The camera's stored data block as a device could answer it: any bytes, any length up to the block's
// bound. With the first byte odd, the rest is packed with bzip2 into a well-formed block first, so the
// defect-table reader behind the decompressor is reached too.
#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/core/camera_core/stored_block.h"

namespace {

void Put32(std::vector<uint8_t>* v, uint32_t x) {
  for (int k = 0; k < 4; ++k) v->push_back(static_cast<uint8_t>(x >> (8 * k)));
}

void Check(const uint8_t* block, size_t size) {
  const StoredData d = ParseStoredBlock(block, size, [] { return std::string("ZM2612150405061234567890ABCDEF1"); });
  for (const auto& list : d.lists) {
    std::vector<DefectPixel> copy = list;
    ValidateDefectPixelList(&copy, 1920, 1200);
  }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (!(data[0] & 1)) {
    Check(data + 1, size - 1);
    std::vector<DefectPixel> lists[2];
    ParseDefectTable(data + 1, size - 1, lists);
    return 0;
  }
  std::vector<char> packed(size + size / 100 + 700);
  unsigned int packedSize = static_cast<unsigned int>(packed.size());
  if (BZ2_bzBuffToBuffCompress(packed.data(), &packedSize, const_cast<char*>(reinterpret_cast<const char*>(data + 1)),
                               static_cast<unsigned int>(size - 1), 1, 0, 0) != BZ_OK)
    return 0;
  std::vector<uint8_t> block;
  Put32(&block, 9 + packedSize);
  block.push_back('2');
  Put32(&block, static_cast<uint32_t>(size - 1));
  block.insert(block.end(), packed.begin(), packed.begin() + packedSize);
  block.resize(block.size() + 32, 'A');
  Check(block.data(), block.size());
  return 0;
}
