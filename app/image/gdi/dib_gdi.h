// The picture block and Win32 graphics (winelib): palettes and DIB sections made from a block,
// copies of the screen, device-dependent bitmaps, metafiles and clipboard pictures as blocks, global
// copies for the clipboard and drag and drop, stretched drawing, text rendered into 24-bit images and
// wide text on the clipboard. Blocks returned are new PackedDib blocks (dib_free).
#pragma once

#include <windows.h>

#include <cstddef>

#include "app/image/core/dib.h"

HPALETTE dib_create_palette(const PackedDib* dib);
HBITMAP dib_create_section(const PackedDib* dib);

PackedDib* dib_from_window(HWND window);
PackedDib* dib_from_screen_rect(const RECT* rect);
HBITMAP ddb_from_screen_rect(const RECT* rect);
HPALETTE create_system_palette();
UINT dib_device_colors(HDC dc);
PackedDib* dib_from_ddb(HBITMAP bitmap, HPALETTE palette);
PackedDib* dib_from_metafile(const METAFILEPICT* picture);

// Any packed DIB from outside (a clipboard or drop handle's bytes: header, colour table, masks and
// rows) drawn into a new 24-bit block. The bytes are checked first (dib_check), so `bytes` is the size
// of the memory that holds the DIB; null for anything the check refuses or on a GDI failure.
PackedDib* dib_to_24bit(const void* packed_dib, size_t bytes);

// A GMEM_MOVEABLE copy of the whole block (its recorded size), or null.
HGLOBAL dib_to_hglobal(const PackedDib* dib);

// StretchDIBits of the source rectangle of the block into the destination rectangle, with the
// COLORONCOLOR stretch mode, restored afterwards (screens and printers alike). Returns StretchDIBits'
// result; 0 for a null block.
int dib_draw(const PackedDib* dib, HDC dc, const RECT* dst, const RECT* src);

struct DibTextContext {
  PackedDib* target;   // not owned
  HDC dc;
  HFONT font;
  HGDIOBJ previous;
};

DibTextContext* dib_text_begin(DibTextContext* context, PackedDib* target);
void dib_text_end(DibTextContext* context);
// Text centred at (x, y) of the target's stored rows, in the colour or inverting what lies under it.
void dib_draw_text(DibTextContext* context, const WCHAR* text, int x, int y, COLORREF color, BOOL invert);

void copy_text_to_clipboard(const WCHAR* text, HWND owner);
