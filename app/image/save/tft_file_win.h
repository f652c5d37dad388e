// TFT files through Windows paths (Win32): the file bytes are made in memory and written to a new
// file beside the target, which replaces it only once complete, so a failed save leaves an existing
// file byte for byte as it was. Reading takes the whole file (at most 1 GiB) and decodes it.
#pragma once

#include <windows.h>

#include <string>

#include "app/image/files/tft.h"

namespace zv {

// Writes bytes to path through a temporary file in the same folder; false with the system's error
// code in *error (when given) on any failure, the temporary file removed.
bool WriteFileReplacing(const WCHAR* path, const void* bytes, size_t size, DWORD* error = nullptr);

// kTftOk when written; kTftWriteFailed with *error set when the file could not be written.
TftResult SaveTftFile(const WCHAR* path, const PackedDib* dib, const TftWriteOptions& options, DWORD* error = nullptr);
TftResult LoadTftFile(const WCHAR* path, TftJpegCodec* codec, bool read_layers, TftPicture& picture,
                      DWORD* error = nullptr);

// The system's text for an error code (for example "Access denied."), empty when it has none.
std::u16string SystemErrorText(DWORD error);

}   // namespace zv
