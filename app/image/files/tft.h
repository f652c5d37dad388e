// TFT: the application's own image file, a picture with its measurement layers.
//
// Three variants: a BMP file followed by the layer block (plain), the same bytes as one bzip2
// stream with the layer block behind a uint32 length (compressed), and "pjpjpjpjpj", a uint32 N, N
// bytes of JPEG and the layer block (JPEG). The layer block is carried as opaque bytes; the layer
// set gives them meaning. Without layers (astronomy mode) nothing follows the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/image/core/dib.h"

enum TftVariant : int32_t { kTftPlain = 0, kTftCompressed = 1, kTftJpeg = 2 };

enum TftResult : int {
  kTftOk = 0,
  kTftReadFailed,      // "Failed to read file"
  kTftBadInfoHeader,   // "Bad BITMAPINFOHEADER"
  kTftBitCountNotSupported,
  kTftInvalidFileSize,
  kTftLowMemory,
  kTftBadSyntax,      // compressed variant: the stream holds no BMP header
  kTftNoPicture,      // JPEG variant: nothing decodable (the reader has nothing to say)
  kTftOpenFailed,     // os_error holds errno
  kTftBadImage,       // writer: not a 40-byte header of 1, 4, 8 or 24 bits with a positive size
  kTftEncodeFailed,   // writer: JPEG encoder or bzip2 failed
  kTftWriteFailed,    // writer: os_error holds errno
  kTftEmptyJpeg,      // JPEG variant: the header gives the picture a length of 0
  kTftTooLarge,       // the header claims more pixels than the program takes in one image
};

// The reader's English text for a result ("" when there is nothing to say).
std::string tft_error_text(TftResult result, int os_error = 0);

// The JPEG codec of the JPEG variant, supplied by the caller.
class TftJpegCodec {
 public:
  virtual ~TftJpegCodec() = default;
  // A complete JPEG file of the picture at the quality 0..100; false on failure.
  virtual bool encode(const PackedDib* dib, int quality, std::vector<uint8_t>& jpeg) = 0;
  // A new packed image (free with dib_free) from a complete JPEG file, or null. preview asks for a
  // quick, possibly reduced decode.
  virtual PackedDib* decode(const uint8_t* jpeg, size_t size, bool preview) = 0;
};

struct TftWriteOptions {
  TftVariant variant = kTftPlain;
  int jpeg_quality = 90;                          // clamped to 0..100
  const std::vector<uint8_t>* layers = nullptr;   // null or empty: no layer block (astronomy mode)
  TftJpegCodec* codec = nullptr;                  // needed for kTftJpeg
};

struct TftPicture {
  PackedDib* dib = nullptr;   // owned by the caller once read: free with dib_free
  TftVariant variant = kTftPlain;
  bool has_layers = false;   // a layer block was present (it may still be judged invalid)
  std::vector<uint8_t> layers;
};

// The largest layer block a reader accepts; a larger one is ignored like a missing one.
constexpr uint32_t kTftMaxLayerBlock = 64u << 20;

// Writing: the file bytes into out, or the file at path (through a temporary beside it, so a failed
// save leaves an existing file untouched).
TftResult tft_encode(const PackedDib* dib, const TftWriteOptions& options, std::vector<uint8_t>& out);
TftResult tft_save(const std::string& path, const PackedDib* dib, const TftWriteOptions& options,
                   int* os_error = nullptr);

// Full reading: picture, variant and (when read_layers) the layer block bytes. On failure nothing
// is left allocated in picture.
TftResult tft_decode(const uint8_t* data, size_t size, TftJpegCodec* codec, bool read_layers, TftPicture& picture);
TftResult tft_load(const std::string& path, TftJpegCodec* codec, bool read_layers, TftPicture& picture,
                   int* os_error = nullptr);

// Picture-only readers for previews and thumbnails: a new packed image or null.
PackedDib* tft_load_dib(const std::string& path, TftJpegCodec* codec);
PackedDib* tft_load_jpeg_dib(const std::string& path, TftJpegCodec* codec);

// Variant a file's first 14 bytes name.
TftVariant tft_variant_of(const uint8_t header[14]);
