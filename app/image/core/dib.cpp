/*
 * Allocates, copies and builds packed DIB blocks whose byte count travels with them. Each block
 * sits right behind a prefix that holds its size and a marker, so only pointers from the
 * allocators here may go to dib_free or dib_realloc. Both creation functions go through
 * create_block, which fills a header first, has the total size worked out from it and then
 * allocates. dib_from_pictio copies a codec's block into such a block, and dib_layout turns a
 * header into the pointers and sizes that pixel loops need.
 */
#include "app/image/core/dib.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The block prefix that records the size; 16 bytes keep the block itself 16-byte aligned.
struct alignas(16) BlockPrefix {
  size_t bytes;
  size_t magic;
};
constexpr size_t kBlockMagic = 0x5a56444942424c4bULL;   // "ZVDIBBLK"

BlockPrefix* prefix_of(const void* block) {
  return reinterpret_cast<BlockPrefix*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(block))) - 1;
}

}   // namespace

void* dib_alloc(size_t bytes) {
  // No heap hands out more than PTRDIFF_MAX bytes; refusing here also keeps sanitizer heaps quiet.
  if (bytes > static_cast<size_t>(std::numeric_limits<ptrdiff_t>::max()) - sizeof(BlockPrefix)) return nullptr;
  // A request for 0 bytes still allocates the prefix and gives a non-null block, whose recorded
  // size is 0.
  auto* p = static_cast<BlockPrefix*>(std::malloc(sizeof(BlockPrefix) + bytes));
  if (p == nullptr) return nullptr;
  p->bytes = bytes;
  p->magic = kBlockMagic;
  // Callers get the address 16 bytes into the malloc block, so free and realloc must go back
  // through prefix_of.
  return p + 1;
}

void* dib_calloc(size_t bytes) {
  void* block = dib_alloc(bytes);
  if (block != nullptr) std::memset(block, 0, bytes);
  return block;
}

void dib_free(void* block) {
  if (block == nullptr) return;
  BlockPrefix* p = prefix_of(block);
  p->magic = 0;
  std::free(p);
}

size_t dib_block_size(const void* block) {
  if (block == nullptr) return 0;
  const BlockPrefix* p = prefix_of(block);
  // Without the marker the size field means nothing. The 0 then stands for "unknown", which
  // dib_layout and dib_duplicate both test for.
  return p->magic == kBlockMagic ? p->bytes : 0;
}

void* dib_realloc(void* block, size_t bytes) {
  if (block == nullptr) return dib_alloc(bytes);
  if (bytes > std::numeric_limits<size_t>::max() - sizeof(BlockPrefix)) return nullptr;
  auto* p = static_cast<BlockPrefix*>(std::realloc(prefix_of(block), sizeof(BlockPrefix) + bytes));
  // A failed realloc leaves the old block and its prefix as they were, so the caller still owns
  // it. On success the marker has moved along with the contents, and only the size needs an
  // update.
  if (p == nullptr) return nullptr;
  p->bytes = bytes;
  return p + 1;
}

PackedDib* dib_duplicate(const PackedDib* dib) {
  const size_t bytes = dib_block_size(dib);
  if (bytes == 0) return nullptr;
  void* copy = dib_alloc(bytes);
  if (copy != nullptr) std::memcpy(copy, dib, bytes);
  return static_cast<PackedDib*>(copy);
}

namespace {

PackedDib* create_block(int32_t width, int32_t height, uint16_t bits_per_pixel, bool grey_table, bool zeroed) {
  if (width <= 0 || height <= 0) return nullptr;
  if (bits_per_pixel != 1 && bits_per_pixel != 4 && bits_per_pixel != 8 && bits_per_pixel != 24 &&
      bits_per_pixel != 16 && bits_per_pixel != 32 && bits_per_pixel != 48)
    return nullptr;
  // The header is built on the stack because dib_total_size works from its fields, and the total
  // must be known before anything is allocated.
  DibInfoHeader h{};
  h.biSize = kDibInfoHeaderSize;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bits_per_pixel;
  h.biCompression = kBiRgb;
  h.biClrUsed = dib_entries_for_depth(bits_per_pixel);
  const size_t total = dib_total_size(&h);
  if (total == 0) return nullptr;
  // Bytes of the rows alone: 3 x 2 pixels at 24 bits give 64 - 40 - 0 = 24. A value too big for
  // the 32-bit field is stored as 0 and not cut.
  h.biSizeImage = total - kDibInfoHeaderSize - h.biClrUsed * 4 <= 0xffffffffu
                      ? static_cast<uint32_t>(total - kDibInfoHeaderSize - h.biClrUsed * 4)
                      : 0;
  auto* dib = static_cast<PackedDib*>(zeroed ? dib_calloc(total) : dib_alloc(total));
  if (dib == nullptr) return nullptr;
  *dib = h;
  // The header is in the block by now; dib_bits needs it to find the rows.
  if (!zeroed) {
    // Only the padding at the ends of the rows: the caller writes every pixel.
    const size_t stride = dib_stride(width, bits_per_pixel);
    // Width 5 at 24 bits uses 15 bytes of a 16-byte stride, so one byte per row is cleared.
    const size_t used = (static_cast<size_t>(width) * bits_per_pixel + 7) / 8;
    if (used != stride)
      for (int32_t y = 0; y < height; ++y) std::memset(dib_bits(dib) + stride * y + used, 0, stride - used);
  }
  if (h.biClrUsed != 0) {
    DibRgbQuad* table = dib_colors(dib);
    const unsigned n = h.biClrUsed;
    for (unsigned i = 0; i < n; ++i) {
      // Tables have 2, 16 or 256 entries, so n - 1 is never 0 and the ramp climbs to exactly 255
      // in steps of 255, 17 or 1.
      const auto v = static_cast<uint8_t>(grey_table ? i * 255 / (n - 1) : 0);
      table[i] = {v, v, v, 0};
    }
  }
  return dib;
}

}   // namespace

PackedDib* dib_create(int32_t width, int32_t height, uint16_t bits_per_pixel, bool grey_table) {
  return create_block(width, height, bits_per_pixel, grey_table, true);
}

PackedDib* dib_create_for_writing(int32_t width, int32_t height, uint16_t bits_per_pixel) {
  if (bits_per_pixel < 16) return nullptr;
  return create_block(width, height, bits_per_pixel, false, false);
}

bool dib_layout(const void* dib, DibLayout* out) {
  if (dib == nullptr) return false;
  uint32_t size;
  std::memcpy(&size, dib, sizeof size);
  if (size != kDibInfoHeaderSize && size != kDibCoreHeaderSize) return false;
  DibLayout l;
  l.info = size == kDibInfoHeaderSize;
  // A core header has no compression field, so only info headers are asked.
  if (l.info && static_cast<const DibInfoHeader*>(dib)->biCompression != kBiRgb) return false;
  l.width = dib_width(dib);
  l.height = dib_height(dib);
  l.bits = dib_bit_count(dib);
  if (l.width <= 0 || l.height <= 0) return false;
  l.total = dib_total_size(dib);
  if (l.total == 0) return false;
  const size_t recorded = dib_block_size(dib);
  // Tested only when a size is recorded. A 5 x 3 block at 8 bits records 40 + 1024 + 24 = 1088
  // bytes; a height changed to 4 would need 1096 and is refused.
  if (recorded != 0 && l.total > recorded) return false;
  l.colors = l.info ? dib_num_colors(dib) : dib_entries_for_depth(l.bits);
  l.entry_size = l.info ? 4 : 3;
  auto* base = static_cast<uint8_t*>(const_cast<void*>(dib));
  l.table = base + size;
  l.pixels = base + size + (dib_palette_size(dib) & 0xffff);
  l.stride = dib_stride(l.width, l.bits);
  *out = l;
  return true;
}

PackedDib* dib_from_pictio(void* codec_block, DibReleaseFn release) {
  if (codec_block == nullptr) return nullptr;
  // The destructor hands the block back after the copying, on each return below, so new early
  // returns need no release of their own.
  struct Release {
    void* block;
    DibReleaseFn fn;
    ~Release() {
      if (fn != nullptr) fn(block);
    }
  } release_at_exit{codec_block, release};

  uint32_t size;
  std::memcpy(&size, codec_block, sizeof size);
  const auto* src = static_cast<const uint8_t*>(codec_block);
  // A core header is copied as it stands: the result still begins with 12 header bytes although
  // its type is PackedDib, so readers must go by the size word.
  if (size == kDibCoreHeaderSize) {
    const size_t total = dib_total_size(codec_block);
    if (total == 0) return nullptr;
    void* copy = dib_alloc(total);
    if (copy != nullptr) std::memcpy(copy, src, total);
    return static_cast<PackedDib*>(copy);
  }
  if (size != kDibInfoHeaderSize && size != 108 && size != 124) return nullptr;

  DibInfoHeader h;
  std::memcpy(&h, src, sizeof h);
  h.biSize = kDibInfoHeaderSize;
  if (h.biWidth <= 0 || h.biHeight <= 0) return nullptr;
  // biCompression is kept, so dib_layout refuses a copy that carries masks.
  const bool masks = h.biCompression == kBiBitfields && (h.biBitCount == 16 || h.biBitCount == 32);
  const size_t mask_bytes = masks ? 12 : 0;
  const size_t rows = dib_total_size(&h);
  if (rows == 0) return nullptr;
  const size_t total = rows + mask_bytes;
  auto* copy = static_cast<uint8_t*>(dib_alloc(total));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, &h, sizeof h);
  // A 40-byte header keeps its masks behind it; a longer header holds them at byte 40 itself.
  std::memcpy(copy + kDibInfoHeaderSize, src + kDibInfoHeaderSize, mask_bytes);
  // Where the colour table starts in the source: at 124 for a 124-byte header, but at 40 + 12 = 52
  // for a 40-byte header with masks.
  const size_t src_after_masks = size + (size == kDibInfoHeaderSize ? mask_bytes : 0);
  std::memcpy(copy + kDibInfoHeaderSize + mask_bytes, src + src_after_masks, total - kDibInfoHeaderSize - mask_bytes);
  return reinterpret_cast<PackedDib*>(copy);
}
