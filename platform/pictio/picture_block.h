// The blocks the image-codec library reads and writes: the packed device-independent bitmap (an
// info or core header, the colour table and the pixel rows bottom-up, each row padded to a multiple of
// 4 bytes: byte for byte the Win32 packed DIB) and the file information block that travels with it.
// The library owns this contract; the application's image type adapts to it.
//
// ImageFileInfo is 632 bytes: the library fills and reads bytes 0-607, the application adds the TFT
// variant, the TFT JPEG quality, the save-with-calibration flag and the pixel size.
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

constexpr uint32_t kDibInfoHeaderSize = 40;
constexpr uint32_t kDibCoreHeaderSize = 12;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;

#pragma pack(push, 1)
struct CaptureInfo {          // at byte 28 of ImageFileInfo
  uint8_t valid;              // 0: no capture information
  uint8_t codec_options[2];   // bytes 29 and 30 are save options of the codec, not capture data
  uint8_t reserved;
  int32_t exposure_numerator;   // exposure in seconds = numerator / denominator
  int32_t exposure_denominator;
  char time[24];    // "%Y:%m:%d %H:%M:%S", NUL-terminated
  char model[32];   // camera model, NUL-terminated ANSI text
};

struct ImageFileInfo {
  int32_t format_id;       // 0
  int32_t save_flags;      // 4
  uint8_t save_option8;    // 8
  uint8_t save_option9;    // 9
  uint8_t preview;         // 10: set by the caller when opening for a preview or thumbnail
  uint8_t jpeg_quality;    // 11
  uint8_t save_option12;   // 12
  uint8_t save_option13;   // 13
  uint8_t save_option14;   // 14
  uint8_t reserved15[13];
  CaptureInfo capture;             // 28
  char16_t error_text[256];        // 96: the codec's wide error text after a failure
  int32_t tft_variant;             // 608: 0 plain, 1 bzip2, 2 JPEG
  int32_t tft_jpeg_quality;        // 612
  int32_t save_with_calibration;   // 616
  int32_t held_beyond;             // 620: after a read, what the file holds that the picture does not
                                   // (kHeldDeeperSamples, kHeldTransparency)
  double pixels_per_metre;         // 624
};

// The capture information alone, to hand it on without the rest of the block; the model name is last.
struct PackedCaptureInfo {
  uint8_t valid;
  int32_t exposure_numerator;
  int32_t exposure_denominator;
  char time[24];
  char model[32];
};
#pragma pack(pop)

// Bits of ImageFileInfo::held_beyond.
constexpr int32_t kHeldDeeperSamples = 1;   // samples of more than 8 bits
constexpr int32_t kHeldTransparency = 2;    // an alpha plane

static_assert(sizeof(CaptureInfo) == 68);
static_assert(sizeof(ImageFileInfo) == 632);
static_assert(offsetof(ImageFileInfo, capture) == 28);
static_assert(offsetof(ImageFileInfo, capture) + offsetof(CaptureInfo, exposure_numerator) == 32);
static_assert(offsetof(ImageFileInfo, capture) + offsetof(CaptureInfo, exposure_denominator) == 36);
static_assert(offsetof(ImageFileInfo, capture) + offsetof(CaptureInfo, time) == 40);
static_assert(offsetof(ImageFileInfo, capture) + offsetof(CaptureInfo, model) == 64);
static_assert(offsetof(ImageFileInfo, error_text) == 96);
static_assert(offsetof(ImageFileInfo, tft_variant) == 608);
static_assert(offsetof(ImageFileInfo, tft_jpeg_quality) == 612);
static_assert(offsetof(ImageFileInfo, save_with_calibration) == 616);
static_assert(offsetof(ImageFileInfo, pixels_per_metre) == 624);
static_assert(sizeof(PackedCaptureInfo) == 65);

// Entries of a full colour table at this depth: 2, 16 or 256; 0 for depths without a table.
constexpr uint16_t dib_entries_for_depth(unsigned bits) {
  return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
}

// Header helpers, for info and core headers alike: they read nothing beyond the header and the
// colour table.
uint16_t dib_num_colors(const void* header);
uint32_t dib_palette_size(const void* header);
int32_t dib_width(const void* header);
int32_t dib_height(const void* header);
uint16_t dib_bit_count(const void* header);
uint8_t* dib_bits(void* header);
const uint8_t* dib_bits(const void* header);
void dib_fix_clr_used(void* header);
bool dib_is_color(const void* header);

// Row length in bytes of a padded row: ((width x bits + 31) / 32) x 4; 0 for sizes that overflow.
size_t dib_stride(int64_t width, int bits_per_pixel);

// Bytes of the header, the colour table and the padded rows of an info-header block (BI_RGB).
size_t dib_total_size(const void* header);

inline DibRgbQuad* dib_colors(DibInfoHeader* dib) {
  return reinterpret_cast<DibRgbQuad*>(reinterpret_cast<uint8_t*>(dib) + dib->biSize);
}
inline const DibRgbQuad* dib_colors(const DibInfoHeader* dib) {
  return reinterpret_cast<const DibRgbQuad*>(reinterpret_cast<const uint8_t*>(dib) + dib->biSize);
}
// Address of row y counted from the top of the image (rows are stored bottom-up).
inline uint8_t* dib_row(DibInfoHeader* dib, int32_t y) {
  return dib_bits(dib) + dib_stride(dib->biWidth, dib->biBitCount) * static_cast<size_t>(dib->biHeight - 1 - y);
}
inline const uint8_t* dib_row(const DibInfoHeader* dib, int32_t y) {
  return dib_bits(dib) + dib_stride(dib->biWidth, dib->biBitCount) * static_cast<size_t>(dib->biHeight - 1 - y);
}
