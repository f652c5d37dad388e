// The one check every packed DIB from outside the program passes (files, the clipboard, drops, the
// image codec) before any pixel of it is touched: header size and fields, the colour table and masks,
// and the rows against the bytes actually available. Nothing is read beyond `bytes`.
#pragma once

#include <cstddef>
#include <cstdint>

enum class DibCheck {
  kOk = 0,
  kTruncated,     // fewer bytes than the header, table or rows need
  kHeaderSize,    // not a 12-, 40-, 108- or 124-byte header
  kDimensions,    // width or height zero or negative where not allowed
  kPlanes,        // planes other than 1
  kDepth,         // a depth other than 1, 4, 8, 16, 24 or 32 bits
  kCompression,   // a compression not allowed for the depth (JPEG and PNG in a DIB included)
  kColorTable,    // more colour-table entries than the depth can index
  kTooLarge,      // more pixels or bytes than the program takes in one image
};

// Where the parts of a checked block lie.
struct DibCheckInfo {
  uint32_t header_size;   // 12, 40, 108 or 124
  int32_t width;
  int32_t height;   // always positive; top_down tells the row order
  bool top_down;    // a negative height in the header
  uint16_t bits;
  uint32_t compression;
  uint32_t colors;       // colour-table entries
  uint32_t entry_size;   // 3 after a core header, else 4
  size_t masks_bytes;    // 12 for BI_BITFIELDS after a 40-byte header, else 0
  size_t bits_offset;    // from the start of the block to the first stored row
  size_t stride;         // padded row length (uncompressed)
  size_t image_bytes;    // bytes of pixel data the block carries (biSizeImage for RLE)
};

// Limits of one image: 2^28 pixels and 1 GiB of rows.
constexpr uint64_t kDibMaxPixels = uint64_t{1} << 28;
constexpr uint64_t kDibMaxImageBytes = uint64_t{1} << 30;

// kOk with `info` filled (when given) for a block the drawing and conversion code may use.
DibCheck dib_check(const void* data, size_t bytes, DibCheckInfo* info = nullptr);

// A block of our own from checked outside bytes that need no drawing: a 40-byte BI_RGB header of 1,
// 4, 8 or 24 bits, stored bottom-up, copied with its colour table and rows (biClrUsed kept). Null,
// with the reason in `result` when given, for bytes the check refuses; null with kOk for valid
// pictures of other kinds, which the caller converts through the system's drawing instead.
struct DibInfoHeader;
DibInfoHeader* dib_copy_checked(const void* data, size_t bytes, DibCheck* result = nullptr);

// An English text for a failed check, for the error messages of the callers.
const char* dib_check_text(DibCheck result);
