/*
 * Moves a layer set's block between memory and an open CFile, leaving the encoding to
 * WriteLayerBlock and ParseLayerBlock. Saving builds the whole block before it touches the file,
 * so a set that cannot be encoded writes nothing. Loading reads the fixed header, takes the total
 * size from it and parses only once the complete block is in memory.
 */
#include "app/layers/ui/layer_file.h"

#include <vector>

#include "app/layers/core/layer_block.h"
#include "app/layers/core/layer_set.h"

namespace zv::layers {

bool SaveLayerBlockCFile(const CLayerSet& set, CFile& file) {
  std::vector<uint8_t> block;
  if (!WriteLayerBlock(set, block, 0, 0)) return false;
  try {
    file.Write(block.data(), UINT(block.size()));
  } catch (CException* e) {
    e->Delete();
    return false;
  }
  return true;
}

bool ReadLayerBlockCFile(CLayerSet& set, CFile& file) {
  auto damaged = [] {
    ShowLayerMessage("ids_layerdll_errordata");
    return false;
  };
  uint8_t header[kLayerBlockHeader];
  ULONGLONG position = 0, length = 0;
  UINT got = 0;
  try {
    got = file.Read(header, sizeof header);
    position = file.GetPosition();
    length = file.GetLength();
  } catch (CException* e) {
    e->Delete();
    return false;
  }
  if (got != sizeof header) return damaged();
  // Little-endian total size, header included: bytes 2C 01 00 00 give 300.
  uint32_t size =
      uint32_t(header[32]) | uint32_t(header[33]) << 8 | uint32_t(header[34]) << 16 | uint32_t(header[35]) << 24;
  // the bytes from the block's start to the file's end bound what the size may claim
  ULONGLONG available = length >= position ? length - position + kLayerBlockHeader : 0;
  // Tested before the vector is sized: with a size below the header's, the copy of the header
  // would overrun the vector.
  if (size < kLayerBlockHeader || size > available || size > kMaxLayerBlockSize) return damaged();
  std::vector<uint8_t> block(size);
  std::copy(std::begin(header), std::end(header), block.begin());
  try {
    if (size > kLayerBlockHeader &&
        file.Read(block.data() + kLayerBlockHeader, size - kLayerBlockHeader) != size - kLayerBlockHeader)
      return damaged();
  } catch (CException* e) {
    e->Delete();
    return false;
  }
  return ParseLayerBlock(set, block.data(), block.size());
}

}   // namespace zv::layers
