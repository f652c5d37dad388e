/*
 * Converts pictures between packed DIB blocks and GDI objects, in both directions. Window capture
 * is a chain: the client area becomes a screen rectangle, the screen is copied to a device bitmap,
 * and that bitmap is read into a block. Metafiles and outside DIBs are drawn on a temporary bitmap
 * and read back at 24 bits. Text drawing needs a context begun beforehand and ended afterwards,
 * which holds the font and device context in between. Blocks, bitmaps, palettes and memory handles
 * returned belong to the caller.
 */
#include "app/image/gdi/dib_gdi.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/image/core/dib_check.h"
#include "app/image/gdi/gdi_rules.h"

namespace {

// A LOGPALETTE of version 0x300 with room for n entries.
std::vector<uint8_t> NewLogPalette(unsigned n) {
  std::vector<uint8_t> bytes(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * (n > 0 ? n : 1), 0);
  auto* pal = reinterpret_cast<LOGPALETTE*>(bytes.data());
  pal->palVersion = 0x300;
  pal->palNumEntries = static_cast<WORD>(n);
  return bytes;
}

// Where the rows of one of our blocks begin: after the header, its colour table and, for
// BI_BITFIELDS, its three masks.
const uint8_t* RowsOf(const PackedDib* dib) {
  const uint8_t* bits = dib_bits(dib);
  // With the plain info header the masks are a separate piece of three 4-byte values, which pushes
  // the rows 12 bytes further on.
  if (dib->biSize == kDibInfoHeaderSize && dib->biCompression == kBiBitfields) bits += 12;
  return bits;
}

// A 24-bit block of the bitmap's rows read through GetDIBits; null on failure.
PackedDib* Read24(HDC dc, HBITMAP bitmap, int width, int height) {
  PackedDib* dib = dib_create(width, height, 24);
  if (dib == nullptr) return nullptr;
  // GetDIBits needs a bitmap that is not selected into a device context, so callers deselect it
  // first. It returns the rows copied; a count other than height is a failure.
  if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), dib_bits(dib), reinterpret_cast<BITMAPINFO*>(dib),
                DIB_RGB_COLORS) != height) {
    dib_free(dib);
    return nullptr;
  }
  dib->biSizeImage = 0;
  dib->biXPelsPerMeter = dib->biYPelsPerMeter = 0;
  return dib;
}

}   // namespace

HPALETTE dib_create_palette(const PackedDib* dib) {
  if (dib == nullptr) return nullptr;
  const unsigned n = dib_num_colors(dib);
  if (n == 0) return nullptr;
  std::vector<uint8_t> bytes = NewLogPalette(n);
  auto* pal = reinterpret_cast<LOGPALETTE*>(bytes.data());
  const uint8_t* table = reinterpret_cast<const uint8_t*>(dib) + dib->biSize;
  // Info headers have 4-byte table entries and the older core header 3-byte ones, both in blue,
  // green, red order. Entry 200 starts at byte 800 or 600 accordingly.
  const unsigned entry = dib->biSize == kDibInfoHeaderSize ? 4 : 3;
  for (unsigned i = 0; i < n; ++i) {
    pal->palPalEntry[i].peBlue = table[entry * i];
    pal->palPalEntry[i].peGreen = table[entry * i + 1];
    pal->palPalEntry[i].peRed = table[entry * i + 2];
    pal->palPalEntry[i].peFlags = 0;
  }
  return CreatePalette(pal);
}

// The section gets its own copy of the rows, so the block can be freed while the bitmap lives on.
// The caller deletes the bitmap.
HBITMAP dib_create_section(const PackedDib* dib) {
  DibLayout layout{};
  if (dib == nullptr || !dib_layout(dib, &layout)) return nullptr;
  HDC screen = GetDC(nullptr);
  void* bits = nullptr;
  HBITMAP section =
      CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(dib), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (section == nullptr || bits == nullptr) {
    if (section != nullptr) DeleteObject(section);
    ReleaseDC(nullptr, screen);
    return nullptr;
  }
  std::memcpy(bits, layout.pixels, layout.stride * static_cast<size_t>(layout.height));
  // SetDIBColorTable acts on the section selected into a device context, hence the temporary one.
  if (layout.bits <= 8 && layout.info && layout.colors > 0) {
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, section);
    SetDIBColorTable(mem, 0, layout.colors, reinterpret_cast<const RGBQUAD*>(layout.table));
    SelectObject(mem, old);
    DeleteDC(mem);
  }
  ReleaseDC(nullptr, screen);
  // GDI may batch its calls; flushing completes them before the caller touches the section's
  // memory directly.
  GdiFlush();
  return section;
}

// The rectangle is clipped to the display first, so the bitmap can be smaller than asked: (-10,
// -10, 5, 5) gives 5 x 5 pixels. An empty rectangle, or one wholly outside the display, gives
// null.
HBITMAP ddb_from_screen_rect(const RECT* rect) {
  if (rect == nullptr || IsRectEmpty(rect)) return nullptr;
  HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  if (screen == nullptr) return nullptr;
  HDC mem = CreateCompatibleDC(screen);
  RECT r = *rect;
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  const int right = GetDeviceCaps(screen, HORZRES), bottom = GetDeviceCaps(screen, VERTRES);
  if (r.right > right) r.right = right;
  if (r.bottom > bottom) r.bottom = bottom;
  HBITMAP bitmap = nullptr;
  if (r.right > r.left && r.bottom > r.top) {
    // Made to match the screen and not mem, because a new memory context holds a monochrome bitmap
    // and a match for that would lose the colours.
    bitmap = CreateCompatibleBitmap(screen, r.right - r.left, r.bottom - r.top);
    if (bitmap != nullptr) {
      HGDIOBJ old = SelectObject(mem, bitmap);
      BitBlt(mem, 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
      SelectObject(mem, old);
    }
  }
  DeleteDC(mem);
  DeleteDC(screen);
  return bitmap;
}

UINT dib_device_colors(HDC dc) {
  return gdi_rules::device_colors(GetDeviceCaps(dc, PLANES), GetDeviceCaps(dc, BITSPIXEL));
}

HPALETTE create_system_palette() {
  HDC screen = GetDC(nullptr);
  const UINT n = dib_device_colors(screen);
  // A true-colour display counts 2^24 colours; its system palette has at most 256 entries.
  const UINT entries = n > 256 ? 256 : n;
  std::vector<uint8_t> bytes = NewLogPalette(entries);
  auto* pal = reinterpret_cast<LOGPALETTE*>(bytes.data());
  GetSystemPaletteEntries(screen, 0, entries, pal->palPalEntry);
  ReleaseDC(nullptr, screen);
  return CreatePalette(pal);
}

// Reads a device bitmap into a new block; 16- and 32-bit bitmaps come out at 24 bits. The bitmap
// must not be selected into a device context, and it and the palette remain the caller's.
PackedDib* dib_from_ddb(HBITMAP bitmap, HPALETTE palette) {
  BITMAP bm{};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof bm, &bm) == 0) return nullptr;
  if (bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
  if (palette == nullptr) palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  const uint16_t depth = gdi_rules::depth_for_device_bits(bm.bmPlanes * bm.bmBitsPixel);
  PackedDib* dib = dib_create(bm.bmWidth, bm.bmHeight, depth, false);
  if (dib == nullptr) return nullptr;
  HDC screen = GetDC(nullptr);
  // The palette has to be in place before GetDIBits, which uses it to turn a palette device's
  // pixels into colours.
  HPALETTE old = SelectPalette(screen, palette, FALSE);
  RealizePalette(screen);
  // The driver fills the colour table and rows of the chosen depth.
  const bool ok = GetDIBits(screen, bitmap, 0, static_cast<UINT>(bm.bmHeight), dib_bits(dib),
                            reinterpret_cast<BITMAPINFO*>(dib), DIB_RGB_COLORS) == bm.bmHeight;
  SelectPalette(screen, old, TRUE);
  RealizePalette(screen);
  ReleaseDC(nullptr, screen);
  if (!ok) {
    dib_free(dib);
    return nullptr;
  }
  dib->biSizeImage = 0;
  if (depth <= 8) dib->biClrUsed = 1u << depth;
  return dib;
}

PackedDib* dib_from_screen_rect(const RECT* rect) {
  HBITMAP ddb = ddb_from_screen_rect(rect);
  if (ddb == nullptr) return nullptr;
  // A null palette does not stop the capture: dib_from_ddb then takes the stock default palette.
  HPALETTE palette = create_system_palette();
  PackedDib* dib = dib_from_ddb(ddb, palette);
  DeleteObject(ddb);
  if (palette != nullptr) DeleteObject(palette);
  return dib;
}

// Copies what the screen shows where the client area lies, so a window covering it appears in the
// picture too.
PackedDib* dib_from_window(HWND window) {
  if (window == nullptr) return nullptr;
  RECT r{};
  GetClientRect(window, &r);
  // A RECT is laid out as two POINTs, so one call moves both corners to screen coordinates.
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return dib_from_screen_rect(&r);
}

// Plays the metafile on a temporary bitmap and reads that back at 24 bits. Extents that come to
// zero or fewer pixels give null, and the metafile handle stays the caller's.
PackedDib* dib_from_metafile(const METAFILEPICT* picture) {
  if (picture == nullptr || picture->xExt == 0 || picture->yExt == 0 || picture->hMF == nullptr) return nullptr;
  HDC screen = GetDC(nullptr);
  const bool metric = picture->mm == MM_ISOTROPIC || picture->mm == MM_ANISOTROPIC;
  const int width = gdi_rules::metafile_pixels(picture->xExt, metric, GetDeviceCaps(screen, LOGPIXELSX));
  const int height = gdi_rules::metafile_pixels(picture->yExt, metric, GetDeviceCaps(screen, LOGPIXELSY));
  PackedDib* dib = nullptr;
  if (width > 0 && height > 0) {
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    if (mem != nullptr && bitmap != nullptr) {
      HGDIOBJ old = SelectObject(mem, bitmap);
      SetMapMode(mem, metric ? MM_HIMETRIC : picture->mm);
      const bool played = PlayMetaFile(mem, picture->hMF) != FALSE;
      SelectObject(mem, old);
      if (played) dib = Read24(mem, bitmap, width, height);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (mem != nullptr) DeleteDC(mem);
  }
  ReleaseDC(nullptr, screen);
  return dib;
}

PackedDib* dib_to_24bit(const void* packed_dib, size_t bytes) {
  DibCheckInfo info{};
  if (dib_check(packed_dib, bytes, &info) != DibCheck::kOk) return nullptr;
  // GDI reads the header in its own form; 108- and 124-byte headers are passed as they are.
  const auto* bmi = static_cast<const BITMAPINFO*>(packed_dib);
  const uint8_t* rows = static_cast<const uint8_t*>(packed_dib) + info.bits_offset;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  // Drawing at 1:1 on a bitmap of the display's format leaves the different depths, tables and
  // masks for GDI to decode.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, info.width, info.height);
  PackedDib* dib = nullptr;
  if (mem != nullptr && bitmap != nullptr) {
    HGDIOBJ old = SelectObject(mem, bitmap);
    const int drawn = StretchDIBits(mem, 0, 0, info.width, info.height, 0, 0, info.width, info.height, rows, bmi,
                                    DIB_RGB_COLORS, SRCCOPY);
    SelectObject(mem, old);
    if (drawn > 0) dib = Read24(mem, bitmap, info.width, info.height);
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (mem != nullptr) DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return dib;
}

HGLOBAL dib_to_hglobal(const PackedDib* dib) {
  if (dib == nullptr) return nullptr;
  const size_t bytes = dib_block_size(dib);
  // The clipboard needs a movable handle. The caller owns it until a receiver such as
  // SetClipboardData takes it over.
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (handle == nullptr) return nullptr;
  void* p = GlobalLock(handle);
  if (p == nullptr) {
    GlobalFree(handle);
    return nullptr;
  }
  std::memcpy(p, dib, bytes);
  GlobalUnlock(handle);
  return handle;
}

int dib_draw(const PackedDib* dib, HDC dc, const RECT* dst, const RECT* src) {
  if (dib == nullptr || dc == nullptr || dst == nullptr || src == nullptr) return 0;
  // COLORONCOLOR drops surplus rows and columns when shrinking; the default mode would AND them
  // together and darken the picture.
  const int previous = SetStretchBltMode(dc, COLORONCOLOR);
  const int result = StretchDIBits(dc, dst->left, dst->top, dst->right - dst->left, dst->bottom - dst->top, src->left,
                                   src->top, src->right - src->left, src->bottom - src->top, RowsOf(dib),
                                   reinterpret_cast<const BITMAPINFO*>(dib), DIB_RGB_COLORS, SRCCOPY);
  SetStretchBltMode(dc, previous);
  return result;
}

// Uses the menu font, or the default GUI font if that fails. The old contents of *context are
// overwritten, not released, so end a context before beginning it again. Without a device context
// the struct stays zeroed, and drawing and ending then do nothing.
DibTextContext* dib_text_begin(DibTextContext* context, PackedDib* target) {
  *context = {};
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  HFONT font = nullptr;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    // Antialiased edges would have values below 255, which copy_glyphs does not take for ink.
    metrics.lfMenuFont.lfQuality = NONANTIALIASED_QUALITY;
    font = CreateFontIndirectW(&metrics.lfMenuFont);
  }
  if (font == nullptr) {
    LOGFONTW lf{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    lf.lfQuality = NONANTIALIASED_QUALITY;
    font = CreateFontIndirectW(&lf);
  }
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  if (dc == nullptr) {
    if (font != nullptr) DeleteObject(font);
    return context;
  }
  context->target = target;
  context->dc = dc;
  context->font = font;
  context->previous = font != nullptr ? SelectObject(dc, font) : nullptr;
  return context;
}

void dib_text_end(DibTextContext* context) {
  if (context == nullptr || context->dc == nullptr) return;
  // The font must be out of the device context before it is deleted, so the previous one goes back
  // first.
  if (context->previous != nullptr) SelectObject(context->dc, context->previous);
  if (context->font != nullptr) DeleteObject(context->font);
  DeleteDC(context->dc);
  *context = {};
}

// Renders the text white on the zeroed, hence black, memory of a temporary section, then has
// copy_glyphs transfer the ink to the target.
void dib_draw_text(DibTextContext* context, const WCHAR* text, int x, int y, COLORREF color, BOOL invert) {
  if (context == nullptr || context->dc == nullptr || context->target == nullptr || text == nullptr) return;
  RECT r{0, 0, 0, 0};
  DrawTextW(context->dc, text, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
  bmi.bmiHeader.biWidth = w;
  // A positive height stores the rows bottom-up, the order copy_glyphs expects.
  bmi.bmiHeader.biHeight = h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(context->dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (section == nullptr || bits == nullptr) {
    if (section != nullptr) DeleteObject(section);
    return;
  }
  HGDIOBJ old = SelectObject(context->dc, section);
  SetTextColor(context->dc, RGB(255, 255, 255));
  SetBkMode(context->dc, TRANSPARENT);
  DrawTextW(context->dc, text, -1, &r, DT_SINGLELINE | DT_NOPREFIX);
  GdiFlush();
  gdi_rules::copy_glyphs(context->target, {static_cast<const uint8_t*>(bits), dib_stride(w, 24), w, h}, x, y, color,
                         invert != FALSE);
  // The glyph pixels live in the section's memory, so it is deleted after the copy.
  SelectObject(context->dc, old);
  DeleteObject(section);
}

void copy_text_to_clipboard(const WCHAR* text, HWND owner) {
  if (text == nullptr || !OpenClipboard(owner)) return;
  EmptyClipboard();
  // Counts the terminator too: 7 characters take (7 + 1) x 2 = 16 bytes.
  const size_t bytes = (static_cast<size_t>(lstrlenW(text)) + 1) * sizeof(WCHAR);
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (handle != nullptr) {
    if (void* p = GlobalLock(handle)) {
      std::memcpy(p, text, bytes);
      GlobalUnlock(handle);
      // On success the system owns the handle and it must not be freed here; after a refusal it is
      // still ours.
      if (SetClipboardData(CF_UNICODETEXT, handle) == nullptr) GlobalFree(handle);
    } else {
      GlobalFree(handle);
    }
  }
  CloseClipboard();
}
