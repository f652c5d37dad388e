/*
 * Decodes pictures from a path or from memory by handing the library the allocator pair
 * kProgramBlocks, then passes the result through WithInfoHeader, so callers see one header layout
 * whichever entry decoded it.
 */
#include "app/image/save/pictio_open.h"

namespace zv {
namespace {

void* WINAPI AllocBlock(void*, SIZE_T bytes) {
  return dib_alloc(bytes);
}
void WINAPI ReleaseBlock(void*, void* block) {
  dib_free(block);
}
const PictIOBlockAllocator kProgramBlocks{AllocBlock, ReleaseBlock, nullptr};

// A block with another header than the 40-byte one the program works on is brought to it.
PackedDib* WithInfoHeader(void* block) {
  // Null passes through here too, so a failed decode reaches the caller as null.
  if (block == nullptr || static_cast<const DibInfoHeader*>(block)->biSize == kDibInfoHeaderSize)
    return static_cast<PackedDib*>(block);
  return dib_from_pictio(block, dib_free);
}

}   // namespace

PackedDib* OpenWithPictIO(const PictioEntries& lib, const WCHAR* path, ImageFileInfo* info) {
  if (path == nullptr || lib.open_with == nullptr) return nullptr;
  return WithInfoHeader(lib.open_with(path, info, &kProgramBlocks));
}

PackedDib* OpenMemoryWithPictIO(const PictioEntries& lib, const void* bytes, size_t size, ImageFileInfo* info) {
  // The entry takes the size as an int, so anything above 0x7fffffff would not survive the cast.
  if (bytes == nullptr || size == 0 || size > 0x7fffffff || lib.open_memory_with == nullptr) return nullptr;
  return WithInfoHeader(lib.open_memory_with(bytes, static_cast<int>(size), info, &kProgramBlocks));
}

}   // namespace zv
