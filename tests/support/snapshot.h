// Pictures of windows for the documentation: when ZV_SCREENSHOT_DIR names a folder (a Windows path),
// a window's client area is written there as <name>.bmp. Nothing happens otherwise.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

// Repaints the window and its children at once, copies the client area into a 24-bit memory
// bitmap, then writes the file header, info header and pixels in that order.
inline void SaveWindowPicture(HWND hwnd, const char* name) {
  const char* dir = std::getenv("ZV_SCREENSHOT_DIR");
  if (dir == nullptr || *dir == 0 || hwnd == nullptr) return;
  ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
  RECT r;
  ::GetClientRect(hwnd, &r);
  const int w = r.right, h = r.bottom;
  HDC dc = ::GetDC(hwnd);
  HDC mem = ::CreateCompatibleDC(dc);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  // A positive height makes the rows bottom-up, the order a BMP file uses, so the pixels are
  // written as they lie.
  bi.bmiHeader.biWidth = w, bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1, bi.bmiHeader.biBitCount = 24;
  // This memory belongs to the bitmap, so it must be written out before DeleteObject.
  void* bits = nullptr;
  HBITMAP bmp = ::CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(mem, bmp);
  ::BitBlt(mem, 0, 0, w, h, dc, 0, 0, SRCCOPY);
  ::GdiFlush();
  // Rows are padded to four bytes: a width of 5 gives 15 bytes of pixels and a row of 16.
  const DWORD row = ((w * 3 + 3) / 4) * 4, image = row * h;
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = file.bfOffBits + image;
  const std::string path = std::string(dir) + "\\" + name + ".bmp";
  // An existing picture is replaced; if opening fails, no picture is written and the cleanup still
  // runs.
  HANDLE f = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    ::WriteFile(f, &file, sizeof file, &written, nullptr);
    ::WriteFile(f, &bi.bmiHeader, sizeof bi.bmiHeader, &written, nullptr);
    ::WriteFile(f, bits, image, &written, nullptr);
    ::CloseHandle(f);
  }
  ::SelectObject(mem, old);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
  ::ReleaseDC(hwnd, dc);
}
