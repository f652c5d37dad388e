// PackedDib: the one image type of the application.
//
// One heap block holding a 40-byte info header, the colour table and the pixel rows bottom-up, each
// row padded to a multiple of 4 bytes. The layout is byte for byte the Win32 packed DIB, so the Win32
// side can hand a block to GDI as a BITMAPINFO unchanged. The helpers also read the old 12-byte core
// header: any header whose first word is not 40 is taken for one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pictio/picture_block.h"

// A PackedDib block begins with its info header.
using PackedDib = DibInfoHeader;

// Where the parts of a block lie, read once from its header by the operations that touch pixels.
struct DibLayout {
  bool info;   // 40-byte info header; otherwise a 12-byte core header
  int32_t width;
  int32_t height;
  uint16_t bits;
  unsigned colors;       // colour-table entries (dib_num_colors)
  unsigned entry_size;   // 4 (RGBQUAD after an info header) or 3 (RGBTRIPLE after a core header)
  uint8_t* table;
  uint8_t* pixels;   // first stored row (the bottom row of the picture)
  size_t stride;
  size_t total;   // header, colour table and rows
};

// Fills `out` for a block the pixel operations can work on: a 40-byte BI_RGB info header or a 12-byte
// core header, positive width and height, and rows that fit inside the block's recorded size (blocks
// from dib_alloc). False, with `out` untouched, for anything else: such a block is left alone.
bool dib_layout(const void* dib, DibLayout* out);

// Blocks are plain heap blocks of their own. The allocator records each block's size in a small
// prefix, so whole-block copies never depend on the heap's bookkeeping: allocate with dib_alloc, free
// with dib_free, ask the size with dib_block_size.
void* dib_alloc(size_t bytes);
void* dib_calloc(size_t bytes);
void dib_free(void* block);
size_t dib_block_size(const void* block);
void* dib_realloc(void* block, size_t bytes);
PackedDib* dib_duplicate(const PackedDib* dib);   // whole-block copy, or null

// A new zeroed info-header block of the given size and depth. Depths of 1, 4 and 8 bits get a full
// colour table (biClrUsed set), a grey ramp when grey_table is true. Null for sizes of zero or less,
// an unsupported depth, or a block too large to address.
PackedDib* dib_create(int32_t width, int32_t height, uint16_t bits_per_pixel, bool grey_table = true);
// The same block at 16, 24, 32 or 48 bits for a caller that writes every pixel: only the padding at
// the ends of the rows is zeroed. Null as dib_create, and for table depths.
PackedDib* dib_create_for_writing(int32_t width, int32_t height, uint16_t bits_per_pixel);

// Turns a block that the image-codec library returned (and owns) into a PackedDib of its own: copies
// header, colour table and rows, then hands the library's block to `release` in every case, so the
// caller never touches it again. A 108- or 124-byte header is brought to a 40-byte one (its three
// colour masks kept behind it for BI_BITFIELDS). Null for a null block, a header of another size, a
// size of zero or less, or a failed allocation.
using DibReleaseFn = void (*)(void* codec_block);
PackedDib* dib_from_pictio(void* codec_block, DibReleaseFn release);
