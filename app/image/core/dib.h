// PackedDib: the one image type of the application.
//
// One heap block holding a 40-byte info header, the colour table and the pixel rows bottom-up, each
// row padded to a multiple of 4 bytes. The layout is byte for byte the Win32 packed DIB, so the Win32
// side can hand a block to GDI as a BITMAPINFO unchanged. The helpers also read the old 12-byte core
// header: any header whose first word is not 40 is taken for one.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct DibInfoHeader {   // BITMAPINFOHEADER
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
struct DibCoreHeader {   // BITMAPCOREHEADER
  uint32_t bcSize;
  uint16_t bcWidth;
  uint16_t bcHeight;
  uint16_t bcPlanes;
  uint16_t bcBitCount;
};
struct DibRgbQuad {   // RGBQUAD
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};
struct DibRgbTriple {   // RGBTRIPLE
  uint8_t rgbtBlue;
  uint8_t rgbtGreen;
  uint8_t rgbtRed;
};
#pragma pack(pop)
static_assert(sizeof(DibInfoHeader) == 40);
static_assert(sizeof(DibCoreHeader) == 12);
static_assert(sizeof(DibRgbQuad) == 4);
static_assert(sizeof(DibRgbTriple) == 3);

// A PackedDib block begins with its info header.
using PackedDib = DibInfoHeader;

constexpr uint32_t kDibInfoHeaderSize = 40;
constexpr uint32_t kDibCoreHeaderSize = 12;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;

// Header helpers: they read nothing beyond the header and the colour table.
uint16_t dib_num_colors(const void* header);
uint32_t dib_palette_size(const void* header);
int32_t dib_width(const void* header);
int32_t dib_height(const void* header);
uint16_t dib_bit_count(const void* header);
uint8_t* dib_bits(void* header);
const uint8_t* dib_bits(const void* header);
void dib_fix_clr_used(void* header);
bool dib_is_color(const void* header);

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

// Row length in bytes of a padded row: ((width x bits + 31) / 32) x 4; 0 for sizes that overflow.
size_t dib_stride(int64_t width, int bits_per_pixel);

// Bytes of the header, the colour table and the padded rows of an info-header block (BI_RGB).
size_t dib_total_size(const void* header);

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

inline DibRgbQuad* dib_colors(PackedDib* dib) {
  return reinterpret_cast<DibRgbQuad*>(reinterpret_cast<uint8_t*>(dib) + dib->biSize);
}
inline const DibRgbQuad* dib_colors(const PackedDib* dib) {
  return reinterpret_cast<const DibRgbQuad*>(reinterpret_cast<const uint8_t*>(dib) + dib->biSize);
}
// Address of row y counted from the top of the image (rows are stored bottom-up).
inline uint8_t* dib_row(PackedDib* dib, int32_t y) {
  return dib_bits(dib) + dib_stride(dib->biWidth, dib->biBitCount) * static_cast<size_t>(dib->biHeight - 1 - y);
}
inline const uint8_t* dib_row(const PackedDib* dib, int32_t y) {
  return dib_bits(dib) + dib_stride(dib->biWidth, dib->biBitCount) * static_cast<size_t>(dib->biHeight - 1 - y);
}

// Turns a block that the image-codec library returned (and owns) into a PackedDib of its own: copies
// header, colour table and rows, then hands the library's block to `release` in every case, so the
// caller never touches it again. A 108- or 124-byte header is brought to a 40-byte one (its three
// colour masks kept behind it for BI_BITFIELDS). Null for a null block, a header of another size, a
// size of zero or less, or a failed allocation.
using DibReleaseFn = void (*)(void* codec_block);
PackedDib* dib_from_pictio(void* codec_block, DibReleaseFn release);
