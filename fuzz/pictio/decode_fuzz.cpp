// Any byte string: the codec returns a picture or null with an error text, and never crashes; read
// through a byte source as File > Open reads a file, it too gives a picture, or null with an error
// text, or leaves the bytes to the whole-file decode.
// Picture blocks come from a supplier that refuses more than a fuzz budget, as a full memory does:
// a small valid file that claims a large picture within the codec's pixel limit is then refused with
// its message instead of taking the run to its memory and time limits.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/image/core/capture_info.h"
#include "app/image/core/dib.h"
#include "platform/pictio/codec.h"

namespace {

constexpr size_t kBudget = 16u << 20;   // a 2300 x 2300 colour picture

void* Alloc(void*, size_t bytes) {
  return bytes <= kBudget ? std::malloc(bytes) : nullptr;
}
void Release(void*, void* block) {
  std::free(block);
}

struct Memory {
  const uint8_t* data;
  size_t size;
};
bool ReadAt(void* context, uint64_t offset, void* into, size_t bytes) {
  const auto* m = static_cast<const Memory*>(context);
  if (offset > m->size || m->size - offset < bytes) return false;
  std::memcpy(into, m->data + offset, bytes);
  return true;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const pictio::BlockAllocator kBlocks{Alloc, Release, nullptr};
  ImageFileInfo info{};
  info.preview = size > 0 && (data[0] & 1);
  DibInfoHeader* dib = pictio::Decode(data, size, &info, kBlocks);
  if (dib == nullptr && info.error_text[0] == 0) __builtin_trap();
  if (dib != nullptr) {
    std::vector<uint8_t> out;
    pictio::Encode(dib, pictio::kFormatBmp, &info, &out);
  }
  std::free(dib);
  Memory memory{data, size};
  ImageFileInfo from_file{};
  bool taken = false;
  dib = pictio::DecodeFromSource({&memory, size, ReadAt}, &from_file, kBlocks, &taken);
  if (taken ? dib == nullptr && from_file.error_text[0] == 0 : dib != nullptr) __builtin_trap();
  std::free(dib);
  return 0;
}
