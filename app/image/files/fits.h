// FITS images through CFITSIO: the colour cube and raw-frame writers and the reader into 24 bits.
// Paths are Unix paths in UTF-8, taken literally (no extended file-name syntax).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/image/core/dib.h"

// Returned by save_fits_dib for a depth it cannot write: 16 or 32 bits (no file is created then).
constexpr int kFitsNotImplemented = static_cast<int>(0x80004001u);

// A 24-bit (8 bits a sample) or 48-bit (16 bits) image as a three-plane cube: planes red, green,
// blue, first row the top row, COLORTYP = 'RGB'. An image of 1, 4 or 8 bits goes through its colour
// table: a grey table gives one 8-bit plane, another table the 8-bit cube. Returns the CFITSIO status,
// 0 on success. The file is written beside the target and replaces it only when complete. An
// exposure above 0 is written as EXPOSURE and EXPTIME, a model that is not empty as INSTRUME.
int save_fits_dib(const std::string& path, const PackedDib* dib, double exposure_seconds = 0,
                  const char* model = nullptr);

// A raw camera frame: the 40-byte header followed by width x height samples of 1 byte (biBitCount
// below 9) or 2 bytes, written in their order (memory rows: the picture's bottom row first, as FITS
// rows stand, with ROWORDER "BOTTOM-UP"), with EXPOSURE and EXPTIME (exposure > 0), INSTRUME (model
// given and not empty) and, when biCompression is one of the camera's four Bayer codes, COLORTYP and
// BAYERPAT (the mosaic of the first two stored rows read row by row: the camera's "GBRG" and "GRBG"
// are "GRBG" and "GBRG" here).
int save_fits_raw_frame(const std::string& path, const PackedDib* frame, double exposure_seconds, const char* model);

// The image of a FITS file (2-D, or a cube of 3 planes; 8, 16 or 32 bits) as a new 24-bit block
// (free with dib_free), the file's first row at the top, or at the bottom when its ROWORDER is
// "BOTTOM-UP" (as for the raw frames above); or null with the reason in *reason when given. Wider
// samples show their most significant byte. A compressed file (gzip, zip, compress, bzip2) is refused
// before anything is inflated.
PackedDib* load_fits_dib(const std::string& path, std::string* reason = nullptr);
PackedDib* load_fits_dib_memory(const void* data, size_t size);

// The largest width or height the reader accepts.
constexpr int64_t kFitsMaxAxis = 1 << 16;
