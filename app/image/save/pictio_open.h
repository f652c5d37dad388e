// Opening pictures through the image-codec library pictio.dll (Win32) into blocks of the program's
// own: the library decodes straight into a block from dib_alloc and hands it over, so a picture costs
// one picture-sized block and no copy.
#pragma once

#include <windows.h>

#include <cstddef>

#include "app/image/core/dib.h"
#include "app/image/save/pictio_save.h"

namespace zv {

// The picture of a file, or of a whole file held in memory; null on failure, with the library's
// error text in info. The block is the caller's (dib_free) and comes from outside: the caller checks
// it (dib_check) before any pixel of it is used.
PackedDib* OpenWithPictIO(const PictioEntries& lib, const WCHAR* path, ImageFileInfo* info);
PackedDib* OpenMemoryWithPictIO(const PictioEntries& lib, const void* bytes, size_t size, ImageFileInfo* info);

}   // namespace zv
