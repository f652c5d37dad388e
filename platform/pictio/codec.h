// The image codec behind pictio.dll, in portable form: decoding files held in memory into packed DIBs
// and encoding packed DIBs into file bytes, by format id. Blocks it returns come from malloc and are
// released with free (PictIO_Free), unless the caller supplies the allocator of its own blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DibInfoHeader;
struct ImageFileInfo;

namespace pictio {

enum FormatId : int32_t {
  kFormatUnknown = 0,
  kFormatBmp = 1,
  kFormatJpeg = 2,
  kFormatPng = 3,
  kFormatTiff = 4,
  kFormatWebp = 5,
  kFormatPnm = 6,
  kFormatDng = 7,
  kFormatHdr = 16,   // Radiance HDR: read as a tone-mapped picture, never written
};

// One row of the extension table, ended by a row with a null extension.
struct ExtFormat {
  const char16_t* extension;
  int32_t id;
};

// Format record: 36 bytes, packed. caps: 0x01 readable, 0x80 writable; kinds: 0x10 writes 24-bit
// colour pictures, 0x01 writes 8-bit grey, 0x02 writes raw camera frames.
#pragma pack(push, 1)
struct FormatInfo {
  int32_t id;
  const char16_t* extension;     // preferred extension
  const char16_t* shortName;     // "JPEG"
  const char16_t* description;   // "JPEG Files"
  uint8_t caps;
  uint8_t reserved29[3];
  uint8_t kinds;
  uint8_t reserved33[3];
};
#pragma pack(pop)
static_assert(sizeof(FormatInfo) == 36);

const ExtFormat* ExtensionTable();
const FormatInfo* FormatTable();   // ended by a record whose id is 0
const FormatInfo* FindFormat(int32_t id);
// Case-insensitive, with or without one leading '.'; kFormatUnknown when unknown.
int32_t FormatFromExtension(std::u16string_view extension);

// Where the picture block of a decode comes from. A block the codec returns belongs to the supplier
// from the start; release is called only for a block the codec made and then gave up on (a picture
// found damaged while it was being decoded).
struct BlockAllocator {
  void* (*alloc)(void* context, size_t bytes);
  void (*release)(void* context, void* block);
  void* context;
};
// The library's own blocks: malloc and free.
const BlockAllocator& MallocBlocks();

// Decodes a whole file held in memory. Fills the format id of the information block (when given) and,
// on failure, its error text; honours its preview flag (a reduced decode is good enough). The result
// is a packed DIB of 1, 4, 8 or 24 bits per pixel, or null. The pixels are decoded into the block that
// is returned (one picture-sized allocation for the usual pictures: 8-bit grey or colour of 8 bits a
// channel); the pixel limit is checked from the file's header before any block is made.
DibInfoHeader* Decode(const uint8_t* bytes, size_t size, ImageFileInfo* info);
DibInfoHeader* Decode(const uint8_t* bytes, size_t size, ImageFileInfo* info, const BlockAllocator& blocks);

// Random access to the bytes of a file of `size` bytes: `read` puts `bytes` bytes from `offset` at
// `into` and says whether it read them all.
struct ByteSource {
  void* context;
  uint64_t size;
  bool (*read)(void* context, uint64_t offset, void* into, size_t bytes);
};

// Decodes a file through `source` where its rows can be read straight into the block, without the
// whole file in memory: uncompressed TIFF strips of 8-bit grey or RGB samples. Then *taken is true and
// the result is the block, or null with the error text set (no room for the block). Otherwise *taken
// is false and nothing is left allocated: the caller reads the whole file for Decode.
DibInfoHeader* DecodeFromSource(const ByteSource& source, ImageFileInfo* info, const BlockAllocator& blocks,
                                bool* taken);

// Whether a picture of this depth can be written in the format.
bool CanEncode(const DibInfoHeader* dib, int32_t format);

// Encodes a packed DIB (or, for DNG, a raw camera frame with its Bayer FourCC) with the options of
// the information block. False with the error text filled when it cannot.
bool Encode(const DibInfoHeader* dib, int32_t format, ImageFileInfo* info, std::vector<uint8_t>* out);

// Fills the error text of an information block.
void SetError(ImageFileInfo* info, const char16_t* text);

}   // namespace pictio
