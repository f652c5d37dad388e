// The image-codec library pictio.dll and its save options (iopt_).
#pragma once

#include <windows.h>

#include "platform/pictio/codec.h"
#include "platform/pictio/options.h"
#include "platform/pictio/picture_block.h"

// Where the picture block of PictIO_OpenWith comes from. The block the library returns is the caller's
// from the start (decoded into, never copied, never PictIO_Free'd); release is called only for a block
// the library made and then gave up on (a picture found damaged while it was being decoded).
struct PictIOBlockAllocator {
  void*(WINAPI* alloc)(void* context, SIZE_T bytes);
  void(WINAPI* release)(void* context, void* block);
  void* context;
};

extern "C" {
// Reads a picture file; the block belongs to the library (PictIO_Free). Null on failure, with the
// error text in the information block.
void* WINAPI PictIO_Open(const WCHAR* path, ImageFileInfo* info);
void* WINAPI PictIO_OpenMemory(const void* bytes, int length, ImageFileInfo* info);
void WINAPI PictIO_Free(void* block);
// The same, decoding into a block of the caller's allocator.
void* WINAPI PictIO_OpenWith(const WCHAR* path, ImageFileInfo* info, const PictIOBlockAllocator* blocks);
void* WINAPI PictIO_OpenMemoryWith(const void* bytes, int length, ImageFileInfo* info,
                                   const PictIOBlockAllocator* blocks);
// Writes a packed DIB in the format of the path's extension; an existing file is replaced only when
// the new one is complete. Non-zero when written.
BOOL WINAPI PictIO_Save(const WCHAR* path, const void* dib, ImageFileInfo* info);
BOOL WINAPI PictIO_CanSave(const void* dib, const ImageFileInfo* info);
const pictio::ExtFormat* WINAPI PictIO_ExtFmt();
BOOL WINAPI PictIO_GetExtFmt(const WCHAR* extension);
const pictio::FormatInfo* WINAPI PictIO_FmtInfo();
const pictio::FormatInfo* WINAPI PictIO_GetFmtInfo(int format);

// Save-option defaults, kept in the registry under Software\<company>\<application>\iopt.
void WINAPI iopt_init(HKEY root, const WCHAR* company, const WCHAR* application);
void WINAPI iopt_fini();
const pictio::IoptRecord* WINAPI iopt_get_default(int format);
BOOL WINAPI iopt_bDlg(int format);
// The modal options dialog; with make_default the chosen values also become the format's default.
BOOL WINAPI iopt_Dlg(pictio::IoptRecord* options, int format, HWND owner, int make_default);
}
