/*
 * Reads the size, depth, colours and pixel address of a packed DIB whose header is either the
 * 40-byte info form or the core form. The header's first four bytes choose the form. The colour
 * count leads to the palette size, and that to the pixel address and the total size, so a change
 * to the count moves them together. Callers pass a real header; only dib_is_color accepts null.
 */
#include "platform/pictio/picture_block.h"

#include <cstring>
#include <limits>

namespace {

// Copying the size out with memcpy asks nothing of the pointer's alignment; a size other than 40
// is read as a core header.
bool is_info(const void* header) {
  uint32_t size;
  std::memcpy(&size, header, sizeof size);
  return size == kDibInfoHeaderSize;
}

}   // namespace

uint16_t dib_num_colors(const void* header) {
  if (is_info(header)) {
    auto* h = static_cast<const DibInfoHeader*>(header);
    // An explicit count wins over the depth, and only its low 16 bits are kept.
    if (h->biClrUsed != 0) return static_cast<uint16_t>(h->biClrUsed & 0xffff);
    return dib_entries_for_depth(h->biBitCount);
  }
  return dib_entries_for_depth(static_cast<const DibCoreHeader*>(header)->bcBitCount);
}

uint32_t dib_palette_size(const void* header) {
  if (is_info(header)) return uint32_t{dib_num_colors(header)} * 4;
  return uint32_t{dib_entries_for_depth(static_cast<const DibCoreHeader*>(header)->bcBitCount)} * 3;
}

int32_t dib_width(const void* header) {
  if (is_info(header)) return static_cast<const DibInfoHeader*>(header)->biWidth;
  return static_cast<const DibCoreHeader*>(header)->bcWidth;
}

int32_t dib_height(const void* header) {
  if (is_info(header)) return static_cast<const DibInfoHeader*>(header)->biHeight;
  return static_cast<const DibCoreHeader*>(header)->bcHeight;
}

uint16_t dib_bit_count(const void* header) {
  if (is_info(header)) return static_cast<const DibInfoHeader*>(header)->biBitCount;
  return static_cast<const DibCoreHeader*>(header)->bcBitCount;
}

const uint8_t* dib_bits(const void* header) {
  uint32_t size;
  std::memcpy(&size, header, sizeof size);
  return static_cast<const uint8_t*>(header) + size + (dib_palette_size(header) & 0xffff);
}

uint8_t* dib_bits(void* header) {
  return const_cast<uint8_t*>(dib_bits(static_cast<const void*>(header)));
}

void dib_fix_clr_used(void* header) {
  if (!is_info(header)) return;
  auto* h = static_cast<DibInfoHeader*>(header);
  if (h->biClrUsed == 0) h->biClrUsed = dib_entries_for_depth(h->biBitCount);
}

bool dib_is_color(const void* header) {
  if (header == nullptr) return false;
  const unsigned count = dib_num_colors(header);
  // Without a table the pixels hold their colours directly, which counts as colour.
  if (count == 0) return true;
  uint32_t size;
  std::memcpy(&size, header, sizeof size);
  const auto* table = static_cast<const uint8_t*>(header) + size;
  const unsigned entry = is_info(header) ? 4 : 3;
  for (unsigned i = 0; i < count; ++i) {
    const uint8_t* e = table + i * entry;   // blue, green, red
    if (e[0] != e[1] || e[1] != e[2]) return true;
  }
  return false;
}

size_t dib_stride(int64_t width, int bits_per_pixel) {
  if (width <= 0 || bits_per_pixel <= 0) return 0;
  const auto w = static_cast<uint64_t>(width);
  // Divides instead of multiplying, so the test itself cannot wrap.
  if (w > (std::numeric_limits<uint64_t>::max() - 31) / static_cast<uint64_t>(bits_per_pixel)) return 0;
  // Five pixels of 24 bits are 120 bits: (120 + 31) / 32 gives 4 words, 16 bytes.
  return static_cast<size_t>((w * static_cast<uint64_t>(bits_per_pixel) + 31) / 32 * 4);
}

size_t dib_total_size(const void* header) {
  uint32_t size;
  std::memcpy(&size, header, sizeof size);
  const int64_t h = dib_height(header);
  const size_t stride = dib_stride(dib_width(header), dib_bit_count(header));
  if (stride == 0 || h <= 0) return 0;
  if (stride > (std::numeric_limits<size_t>::max() - 0x10000) / static_cast<uint64_t>(h)) return 0;
  return size + (dib_palette_size(header) & 0xffff) + stride * static_cast<size_t>(h);
}
