// Saving pictures through the image-codec library pictio.dll (Win32): the format id of an extension,
// the write of a packed DIB, the automatic names with their folder, and the quick-save path that
// combines them. The library is reached through entries bound by the caller, so a missing library or
// entry only makes these fail.
#pragma once

#include <windows.h>

#include <string>

#include "app/image/core/capture_info.h"
#include "app/image/core/dib.h"
#include "app/image/save/auto_name.h"
#include "platform/pictio/pictio.h"

namespace zv {

struct PictioEntries {
  decltype(&::PictIO_Open) open = nullptr;
  decltype(&::PictIO_Free) free = nullptr;
  // Decoding into the program's own blocks (pictio_open.h).
  decltype(&::PictIO_OpenWith) open_with = nullptr;
  decltype(&::PictIO_OpenMemoryWith) open_memory_with = nullptr;
  decltype(&::PictIO_Save) save = nullptr;
  decltype(&::PictIO_ExtFmt) ext_fmt = nullptr;
  decltype(&::iopt_get_default) get_default = nullptr;
  decltype(&::iopt_Dlg) options_dialog = nullptr;
  decltype(&::iopt_bDlg) has_options_dialog = nullptr;
};

// Binds the entries of a loaded pictio.dll; false when any is missing (those stay null).
bool BindPictioEntries(HMODULE module, PictioEntries* entries);

// Pictures of this many pixels or more are saved under the wait cursor.
constexpr unsigned long long kWaitCursorPixels = 5242881;

// The library's format id of an extension (with or without one leading '.', any letter case); 0 when
// unknown, empty or the library is missing.
int GetPictIOFormatFromExt(const PictioEntries& lib, const WCHAR* extension);

// Writes the picture with the library; true when it wrote the file (the library replaces an existing
// file only once the new one is complete). Failures, exceptions included, give false.
bool SaveDibWithPictIO(const PictioEntries& lib, const WCHAR* path, const PackedDib* dib, ImageFileInfo* info);

// The settings the automatic names follow.
struct AutoNameSettings {
  int format = autoname::kNumber;        // "Auto"/"filenameFormat"
  std::u16string default_ext = u"jpg";   // "titleext"/"ext"
  std::u16string prefix;                 // "titleext"/"title": names read "<prefix>-<stamp>" when set
  bool astronomy = false;
  HWND owner = nullptr;   // owner of the shell's folder creation
};

// A free name in the folder (made with all missing levels when absent) for a picture captured at
// capture_time (seconds since 1970, local time applied); number 0 takes the counter. Fills out
// (MAX_PATH characters) and, when given, the format id and the library's default options of the
// name's extension into info. False, with nothing created but the folder, when no name can be made.
bool BuildAutoFileName(WCHAR out[MAX_PATH], const WCHAR* folder, long long capture_time, bool tft, bool raw,
                       unsigned number, ImageFileInfo* info, const AutoNameSettings& settings,
                       autoname::Counter& counter, const PictioEntries& lib);

// Saves the picture under a new automatic name in the folder, with the capture information when it
// is valid. The name used goes to saved_path when given; after a failure, the library's reason goes
// to error when given (empty when no name could be made).
bool SaveDibAutoNamed(const PictioEntries& lib, const PackedDib* dib, const CaptureInfo* capture, const WCHAR* folder,
                      const AutoNameSettings& settings, autoname::Counter& counter,
                      std::u16string* saved_path = nullptr, std::u16string* error = nullptr);

}   // namespace zv
