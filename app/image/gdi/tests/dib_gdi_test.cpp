// The GDI conversions on Wine's display driver: what lands in the blocks, bitmaps and clipboard.
#include "app/image/gdi/dib_gdi.h"

#include <cstring>
#include <vector>

#include "tests/support/win_gtest.h"

namespace {

// dib_row counts rows from the top of the picture, and a pixel's bytes are stored blue, green,
// red.
PackedDib* Solid24(int w, int h, COLORREF c) {
  PackedDib* dib = dib_create(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = dib_row(dib, y) + 3 * x;
      p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
    }
  return dib;
}

// Reads a pixel as a COLORREF with y counted from the top, the counterpart of what Solid24 writes.
COLORREF At(const PackedDib* dib, int x, int y) {
  const uint8_t* p = dib_row(dib, y) + 3 * x;
  return RGB(p[2], p[1], p[0]);
}

TEST(DibGdi, PaletteAndSectionFromABlock) {
  PackedDib* rgb = Solid24(4, 4, RGB(1, 2, 3));
  // A 24-bit block has no colour table, so there is nothing to make a palette from.
  EXPECT_EQ(dib_create_palette(rgb), nullptr);
  PackedDib* grey = dib_create(5, 3, 8);
  dib_row(grey, 0)[0] = 200;
  // The entry's fields run blue, green, red, reserved, so red is 30 and blue 10 in the checks
  // below.
  dib_colors(grey)[200] = {10, 20, 30, 0};
  HPALETTE pal = dib_create_palette(grey);
  ASSERT_NE(pal, nullptr);
  PALETTEENTRY e{};
  // With no buffer given, GetPaletteEntries returns the size of the palette.
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 256u);
  GetPaletteEntries(pal, 200, 1, &e);
  EXPECT_EQ(e.peRed, 30);
  EXPECT_EQ(e.peBlue, 10);
  DeleteObject(pal);

  HBITMAP section = dib_create_section(grey);
  ASSERT_NE(section, nullptr);
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectW(section, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmWidth, 5);
  // Five one-byte pixels are padded to a stride of 8, so byte 16 begins the third stored row.
  EXPECT_EQ(static_cast<uint8_t*>(ds.dsBm.bmBits)[2 * 8], 200);   // top row is the last stored one
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, section);
  RGBQUAD q{};
  GetDIBColorTable(mem, 200, 1, &q);
  EXPECT_EQ(q.rgbRed, 30);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(section);
  dib_free(rgb);
  dib_free(grey);
}

TEST(DibGdi, OutsideDibsAreCheckedThenDrawnTo24Bits) {
  // An 8-bit picture behind a 124-byte header, as other programs put it on the clipboard.
  const int w = 3, h = 2;
  // Header, 256 table entries of 4 bytes and two rows of 3 pixels padded to 4 bytes: 124 + 1024 +
  // 8 = 1156 bytes.
  std::vector<uint8_t> bytes(124 + 256 * 4 + 4 * h, 0);
  BITMAPV5HEADER v5{};
  v5.bV5Size = 124;
  v5.bV5Width = w;
  v5.bV5Height = h;
  v5.bV5Planes = 1;
  v5.bV5BitCount = 8;
  std::memcpy(bytes.data(), &v5, sizeof v5);
  RGBQUAD* table = reinterpret_cast<RGBQUAD*>(bytes.data() + 124);
  table[1] = {0, 0, 255, 0};   // red
  table[2] = {255, 0, 0, 0};   // blue
  uint8_t* rows = bytes.data() + 124 + 1024;
  rows[0] = 1;       // stored row 0 (bottom), column 0
  rows[4 + 2] = 2;   // top row, column 2
  PackedDib* dib = dib_to_24bit(bytes.data(), bytes.size());
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->biSize, 40u);
  EXPECT_EQ(dib->biBitCount, 24);
  // Stored row 0 is the bottom of a picture two rows high, so the red pixel is found at y = 1.
  EXPECT_EQ(At(dib, 0, 1), RGB(255, 0, 0));
  EXPECT_EQ(At(dib, 2, 0), RGB(0, 0, 255));
  EXPECT_EQ(At(dib, 1, 1), RGB(0, 0, 0));
  dib_free(dib);
  // Truncated, or sized beyond what it holds: refused before any pixel is read.
  EXPECT_EQ(dib_to_24bit(bytes.data(), bytes.size() - 1), nullptr);
  // The header now claims 2^40 pixels of one byte each, while the buffer still holds 1156 bytes.
  v5.bV5Width = 1 << 20;
  v5.bV5Height = 1 << 20;
  std::memcpy(bytes.data(), &v5, sizeof v5);
  EXPECT_EQ(dib_to_24bit(bytes.data(), bytes.size()), nullptr);
  EXPECT_EQ(dib_to_24bit(nullptr, 0), nullptr);
}

TEST(DibGdi, DrawStretchesIntoADeviceAndGlobalCopyIsWhole) {
  PackedDib* dib = Solid24(2, 2, RGB(0, 0, 0));
  dib_row(dib, 0)[2] = 255;   // top-left red
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP target = CreateCompatibleBitmap(screen, 8, 8);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(mem, target);
  // A mode other than the one dib_draw sets, so that the check after the call can tell whether it
  // was restored.
  SetStretchBltMode(mem, BLACKONWHITE);
  const RECT dst{0, 0, 8, 8}, src{0, 0, 2, 2};
  // The result expected is the number of source rows, 2, not the 8 rows painted.
  EXPECT_EQ(dib_draw(dib, mem, &dst, &src), 2);
  EXPECT_EQ(GetStretchBltMode(mem), BLACKONWHITE);
  EXPECT_EQ(GetPixel(mem, 3, 3), RGB(255, 0, 0));   // 4 x 4 block of the top-left pixel
  // At a scale of 4 the first source pixel covers columns 0 to 3, so column 4 already shows the
  // second one.
  EXPECT_EQ(GetPixel(mem, 4, 3), RGB(0, 0, 0));
  EXPECT_EQ(dib_draw(nullptr, mem, &dst, &src), 0);
  SelectObject(mem, old);
  DeleteObject(target);
  DeleteDC(mem);

  HGLOBAL g = dib_to_hglobal(dib);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(GlobalSize(g), dib_block_size(dib));
  EXPECT_EQ(std::memcmp(GlobalLock(g), dib, dib_block_size(dib)), 0);
  GlobalUnlock(g);
  GlobalFree(g);
  dib_free(dib);
}

TEST(DibGdi, MetafileSizesFollowTheMapMode) {
  HDC rec = CreateMetaFileW(nullptr);
  Rectangle(rec, 0, 0, 10, 10);
  HMETAFILE mf = CloseMetaFile(rec);
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  // 2540 units of 0.01 mm are 25.4 mm, one inch, so the picture should be as many pixels wide as
  // the display has dots per inch.
  METAFILEPICT aniso{MM_ANISOTROPIC, 2540, 2540, mf};
  PackedDib* a = dib_from_metafile(&aniso);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->biWidth, dpi);
  EXPECT_EQ(a->biHeight, dpi);
  // In MM_TEXT the extents are pixels already and must come through unchanged.
  METAFILEPICT text{MM_TEXT, 100, 50, mf};
  PackedDib* t = dib_from_metafile(&text);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->biWidth, 100);
  EXPECT_EQ(t->biHeight, 50);
  EXPECT_EQ(At(t, 0, 0), RGB(0, 0, 0));         // the rectangle's black pen at the top-left
  EXPECT_EQ(At(t, 5, 5), RGB(255, 255, 255));   // its white brush inside
  METAFILEPICT empty{MM_TEXT, 0, 50, mf};
  EXPECT_EQ(dib_from_metafile(&empty), nullptr);
  EXPECT_EQ(dib_from_metafile(nullptr), nullptr);
  dib_free(a);
  dib_free(t);
  // The conversions leave the metafile alone, so the same handle served all the cases and is
  // deleted here.
  DeleteMetaFile(mf);
}

TEST(DibGdi, ScreenAndWindowCopiesShowWhatIsPainted) {
  // A popup without a border has a client area as large as the window, which makes the capture
  // exactly 64 x 48. Being topmost keeps ordinary windows from covering it.
  HWND w = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 40, 40, 64, 48, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  HDC dc = GetDC(w);
  RECT all{0, 0, 64, 48};
  HBRUSH brush = CreateSolidBrush(RGB(0, 128, 255));
  PackedDib* dib = nullptr;
  // Paint until the display shows it (the window manager may map the window late).
  for (int tries = 0; tries < 50; ++tries) {
    // Handling waiting messages lets the window finish its own painting before it is filled again.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    FillRect(dc, &all, brush);
    GdiFlush();
    // A new capture replaces the one from the previous try, which is released first.
    dib_free(dib);
    dib = dib_from_window(w);
    if (dib != nullptr && At(dib, 32, 24) == RGB(0, 128, 255)) break;
    Sleep(100);
  }
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->biWidth, 64);
  EXPECT_EQ(dib->biHeight, 48);
  EXPECT_EQ(dib->biBitCount, 24);
  EXPECT_EQ(At(dib, 32, 24), RGB(0, 128, 255));
  dib_free(dib);
  // Clipping at the display's corner leaves columns 0 to 4, hence the width of 5.
  const RECT offscreen{-10, -10, 5, 5};
  PackedDib* clipped = dib_from_screen_rect(&offscreen);
  ASSERT_NE(clipped, nullptr);
  EXPECT_EQ(clipped->biWidth, 5);
  dib_free(clipped);
  // Left equals right, so the rectangle is empty although it has a height.
  const RECT none{5, 5, 5, 9};
  EXPECT_EQ(ddb_from_screen_rect(&none), nullptr);
  ReleaseDC(w, dc);
  DeleteObject(brush);
  DestroyWindow(w);
}

TEST(DibGdi, TextInvertsTwiceToNothingAndClipsAtTheBottom) {
  PackedDib* dib = Solid24(120, 40, RGB(10, 20, 30));
  PackedDib* before = dib_duplicate(dib);
  // Left uninitialised on purpose of the call below: dib_text_begin clears the struct before
  // filling it.
  DibTextContext ctx;
  ASSERT_NE(dib_text_begin(&ctx, dib)->dc, nullptr);
  dib_draw_text(&ctx, L"Zoom 200%", 60, 20, RGB(255, 0, 0), TRUE);
  // A row of 120 x 3 = 360 bytes is a multiple of 4 and has no padding, so this size spans the
  // whole image.
  EXPECT_NE(std::memcmp(dib_bits(dib), dib_bits(before), 120 * 3 * 40), 0);
  // XOR with 0xFF undoes itself, so the same text at the same place must bring back the original
  // bytes.
  dib_draw_text(&ctx, L"Zoom 200%", 60, 20, RGB(255, 0, 0), TRUE);
  EXPECT_EQ(std::memcmp(dib_bits(dib), dib_bits(before), 120 * 3 * 40), 0);
  // Centred on stored row 0: the lower half falls outside, row 0 itself gets ink.
  dib_draw_text(&ctx, L"HHHH", 60, 0, RGB(255, 0, 0), FALSE);
  int red_in_bottom_row = 0;
  // Row 39 from the top of a 40-row image is stored row 0, the one the text was centred on.
  for (int x = 0; x < 120; ++x) red_in_bottom_row += At(dib, x, 39) == RGB(255, 0, 0);
  EXPECT_GT(red_in_bottom_row, 0);
  dib_text_end(&ctx);
  // Ending clears the struct, so ending it again would return at once.
  EXPECT_EQ(ctx.dc, nullptr);
  dib_free(dib);
  dib_free(before);
}

TEST(DibGdi, TextToTheClipboardIncludingEmpty) {
  // One text has a character outside ASCII, to show that the wide characters arrive unchanged.
  for (const WCHAR* text : {L"12.5 \x00b5m", L""}) {
    copy_text_to_clipboard(text, nullptr);
    // The copy closes the clipboard when done, so the test opens it again to read.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The handle belongs to the clipboard, so it is locked and unlocked here but not freed.
    HANDLE h = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(lstrcmpW(static_cast<const WCHAR*>(GlobalLock(h)), text), 0);
    GlobalUnlock(h);
    CloseClipboard();
  }
}

}   // namespace
