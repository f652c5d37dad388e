/*
 * Keeps tool-bar images side by side in one 32-bit strip with alpha and draws single images from
 * it, plain, greyed or with a shadow. Load, AddImage and AddIcon all end in Append, which scales
 * the source, clears its transparent pixels and returns the index of the first new image. The
 * image size has to be set before images are added, because the layout of the strip depends on it
 * and existing pixels are not rescaled. A separate shared manager maps command ids to image
 * indexes.
 */
#include "platform/afx/ext/afxtoolbarimages.h"

#include <algorithm>
#include <cstring>

#include "platform/afx/ext/afxglobals.h"

namespace {

// At 32 bits a pixel the rows need no padding, so pixel (x, y) is bits[y * w + x]. The bits belong
// to the bitmap and are valid only until it is deleted; on failure the result is null.
HBITMAP MakeDib(int w, int h, DWORD** bits) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;   // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* p = nullptr;
  HBITMAP bmp = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  *bits = static_cast<DWORD*>(p);
  return bmp;
}

// A DIB pixel (0x00RRGGBB) as a COLORREF.
COLORREF ToColorRef(DWORD px) {
  return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}

int g_imageDpi = 0;   // 0: the screen's

}   // namespace

void CMFCToolBarImages::SetScreenDpi(int dpi) {
  // Zero or a negative value goes back to the screen's own resolution.
  g_imageDpi = std::max(0, dpi);
}

int CMFCToolBarImages::GetScreenDpi() {
  if (g_imageDpi > 0) return g_imageDpi;
  return afxGlobalData.m_nDpiX > 0 ? afxGlobalData.m_nDpiX : 96;
}

void CMFCToolBarImages::SetImageSize(SIZE size) {
  const int dpi = GetScreenDpi();
  m_sizeLogical = size;
  // Sizes are given for 96 dpi: 16 pixels become 24 at 144 dpi. MulDiv rounds to the nearest
  // pixel, so 15 at 120 dpi gives 19.
  m_sizeImage = CSize(::MulDiv(size.cx, dpi, 96), ::MulDiv(size.cy, dpi, 96));
}

CMFCToolBarImages::~CMFCToolBarImages() {
  Clear();
}

// Deleting the bitmap frees the pixels as well, so the pointer to them is dropped with it.
void CMFCToolBarImages::Clear() {
  if (m_hbmImages) ::DeleteObject(m_hbmImages);
  m_hbmImages = nullptr;
  m_pBits = nullptr;
  m_nCount = m_nCapacity = 0;
}

int CMFCToolBarImages::Load(UINT res_id, HINSTANCE instance) {
  if (!instance) instance = AfxGetResourceHandle();
  HBITMAP bmp = nullptr;
  CSize cell = m_sizeLogical;
  // At a scaled size a named strip is tried first, such as "TB24_128" for 24-pixel images and id
  // 128. Its cells already have the final size, while the ordinary strip is cut at the logical
  // size and scaled by Append.
  if (m_sizeImage != m_sizeLogical) {
    // the strip drawn for this size, when the resources have one
    WCHAR name[32];
    ::wsprintfW(name, L"TB%d_%u", m_sizeImage.cx, res_id);
    bmp = static_cast<HBITMAP>(::LoadImageW(instance, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (bmp) cell = m_sizeImage;
  }
  if (!bmp)
    bmp =
        static_cast<HBITMAP>(::LoadImageW(instance, MAKEINTRESOURCEW(res_id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!bmp) return -1;
  BITMAP bm = {};
  int first = -1;
  if (::GetObjectW(bmp, sizeof bm, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0)
    first = Append(bmp, bm.bmWidth, bm.bmHeight, nullptr, cell);
  ::DeleteObject(bmp);
  return first;
}

// The bitmap stays the caller's. It is cut into cells of the logical size, not the scaled one.
int CMFCToolBarImages::AddImage(HBITMAP bitmap) {
  BITMAP bm = {};
  if (!bitmap || !::GetObjectW(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return -1;
  return Append(bitmap, bm.bmWidth, bm.bmHeight, nullptr, m_sizeLogical);
}

int CMFCToolBarImages::AddIcon(HICON icon) {
  ICONINFO ii = {};
  if (!icon || !::GetIconInfo(icon, &ii)) return -1;
  int first = -1;
  // An icon without a colour bitmap is not added and gives -1. GetIconInfo hands out new bitmaps,
  // so both are deleted here.
  if (ii.hbmColor) {
    BITMAP bm = {};
    ::GetObjectW(ii.hbmColor, sizeof bm, &bm);
    first = Append(ii.hbmColor, bm.bmWidth, bm.bmHeight, ii.hbmMask, CSize(bm.bmWidth, bm.bmHeight));
  }
  if (ii.hbmColor) ::DeleteObject(ii.hbmColor);
  if (ii.hbmMask) ::DeleteObject(ii.hbmMask);
  return first;
}

// Adds the source at the end of the strip. A source 160 pixels wide with 16-pixel cells gives 10
// images; one narrower than a cell still counts as one. With a mask the whole source is a single
// image.
int CMFCToolBarImages::Append(HBITMAP src, int src_w, int src_h, HBITMAP mask, SIZE cell) {
  const int w = m_sizeImage.cx, h = m_sizeImage.cy;
  if (w <= 0 || h <= 0 || cell.cx <= 0 || cell.cy <= 0) return -1;
  // a strip: as many cells as fit side by side, each scaled to the image size; an icon is one image
  const int n = mask ? 1 : std::max(1, src_w / cell.cx);
  if (m_nCount + n > m_nCapacity) {
    // Doubling keeps repeated additions cheap: a full strip of 10 that needs 3 more grows to 20.
    int capacity = std::max(m_nCapacity * 2, m_nCount + n);
    DWORD* bits = nullptr;
    HBITMAP grown = MakeDib(capacity * w, h, &bits);
    if (!grown) return -1;
    std::memset(bits, 0, sizeof(DWORD) * capacity * w * h);
    // Rows are copied one by one because a row is as long as the capacity, so each starts at a new
    // offset in the larger strip.
    for (int y = 0; y < h && m_pBits; ++y)
      std::memcpy(bits + y * capacity * w, m_pBits + y * m_nCapacity * w, sizeof(DWORD) * m_nCount * w);
    if (m_hbmImages) ::DeleteObject(m_hbmImages);
    m_hbmImages = grown, m_pBits = bits, m_nCapacity = capacity;
  }
  // render the source at the image size into a scratch DIB, the mask into another
  DWORD *color = nullptr, *masked = nullptr;
  HBITMAP scratch = MakeDib(n * w, h, &color);
  HBITMAP scratch_mask = mask ? MakeDib(w, h, &masked) : nullptr;
  HDC screen = ::GetDC(nullptr);
  HDC from = ::CreateCompatibleDC(screen), to = ::CreateCompatibleDC(screen);
  ::ReleaseDC(nullptr, screen);
  // Stretching drops or repeats pixels instead of averaging them, so the transparent colour does
  // not blend into its neighbours and can still be recognised below.
  HGDIOBJ old_from = ::SelectObject(from, src), old_to = ::SelectObject(to, scratch);
  ::SetStretchBltMode(to, COLORONCOLOR);
  ::StretchBlt(to, 0, 0, n * w, h, from, 0, 0, mask ? src_w : n * cell.cx, mask ? src_h : std::min<int>(cell.cy, src_h),
               SRCCOPY);
  if (mask) {
    ::SelectObject(from, mask);
    ::SelectObject(to, scratch_mask);
    ::StretchBlt(to, 0, 0, w, h, from, 0, 0, src_w, src_h, SRCCOPY);
  }
  ::SelectObject(from, old_from), ::SelectObject(to, old_to);
  ::DeleteDC(from), ::DeleteDC(to);
  ::GdiFlush();

  // A COLORREF has red in its low byte and a DIB pixel has blue there, so the bytes are swapped
  // before comparing.
  const DWORD transparent =
      (GetRValue(m_clrTransparent) << 16) | (GetGValue(m_clrTransparent) << 8) | GetBValue(m_clrTransparent);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < n * w; ++x) {
      DWORD px = color[y * n * w + x] & 0xFFFFFF;
      // With a mask, a non-black mask pixel is transparent. Without one, the set transparent
      // colour and pure magenta both are.
      bool clear = mask ? (masked[y * w + x] & 0xFFFFFF) != 0 : (px == transparent || px == 0xFF00FF);
      // premultiplied: a transparent pixel is all zero
      m_pBits[y * m_nCapacity * w + m_nCount * w + x] = clear ? 0 : (px | 0xFF000000);
    }
  }
  ::DeleteObject(scratch);
  if (scratch_mask) ::DeleteObject(scratch_mask);
  int first = m_nCount;
  m_nCount += n;
  return first;
}

// CLR_INVALID means outside the images and CLR_NONE a transparent pixel. Stored alpha is either 0
// or 255, so an opaque pixel holds its true colour.
COLORREF CMFCToolBarImages::GetPixel(int index, int x, int y) const {
  if (index < 0 || index >= m_nCount || x < 0 || y < 0 || x >= m_sizeImage.cx || y >= m_sizeImage.cy)
    return CLR_INVALID;
  DWORD px = m_pBits[y * m_nCapacity * m_sizeImage.cx + index * m_sizeImage.cx + x];
  return (px >> 24) ? ToColorRef(px) : CLR_NONE;
}

BOOL CMFCToolBarImages::Draw(CDC* dc, int x, int y, int index, BOOL highlighted, BOOL disabled, BOOL shadow) const {
  if (!dc || index < 0 || index >= m_nCount || !m_hbmImages) return FALSE;
  const int w = m_sizeImage.cx, h = m_sizeImage.cy;
  ::GdiFlush();
  // The constant alpha of 255 leaves the blending to each pixel's own alpha.
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  HDC mem = ::CreateCompatibleDC(dc->m_hDC);
  if (disabled || (highlighted && shadow)) {
    // a derived image: grey emboss for disabled, a grey shadow under a highlighted one
    DWORD* bits = nullptr;
    HBITMAP derived = MakeDib(w, h, &bits);
    for (int yy = 0; yy < h; ++yy) {
      for (int xx = 0; xx < w; ++xx) {
        DWORD px = m_pBits[yy * m_nCapacity * w + index * w + xx];
        if (!(px >> 24)) {
          bits[yy * w + xx] = 0;
          continue;
        }
        // The weights add up to 100. Pure red gives 255 * 30 / 100 = 76, which a disabled image
        // lightens to 128 + 38 = 166; a shadow is a flat 140.
        int grey = (((px >> 16) & 0xFF) * 30 + ((px >> 8) & 0xFF) * 59 + (px & 0xFF) * 11) / 100;
        int v = disabled ? 128 + grey / 2 : 140;
        bits[yy * w + xx] = 0xFF000000 | (v << 16) | (v << 8) | v;
      }
    }
    HGDIOBJ old = ::SelectObject(mem, derived);
    if (disabled) {
      ::GdiAlphaBlend(dc->m_hDC, x, y, w, h, mem, 0, 0, w, h, blend);
    } else {
      ::GdiAlphaBlend(dc->m_hDC, x + 1, y + 1, w, h, mem, 0, 0, w, h, blend);
      // The shadow lies one pixel right and down and the image moves one pixel left and up, so for
      // x = 10 they are drawn at 11 and 9 and the image seems raised.
      x -= 1, y -= 1;
    }
    ::SelectObject(mem, old);
    ::DeleteObject(derived);
    // A disabled image is finished here; a highlighted one goes on to be drawn over its shadow.
    if (disabled) {
      ::DeleteDC(mem);
      return TRUE;
    }
  }
  HGDIOBJ old = ::SelectObject(mem, m_hbmImages);
  ::GdiAlphaBlend(dc->m_hDC, x, y, w, h, mem, index * w, 0, w, h, blend);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  return TRUE;
}

// ---- the command-image collection ----

CMFCCommandManager* GetCmdMgr() {
  // Built on the first call and shared by all callers, who must not delete it.
  static CMFCCommandManager manager;
  return &manager;
}

void CMFCCommandManager::SetCmdImage(UINT cmd, int image, BOOL user_image) {
  // A negative image is ignored and does not remove an entry; ClearCmdImage does that.
  if (cmd == 0 || image < 0) return;
  (user_image ? m_userImages : m_images)[cmd] = image;
}

int CMFCCommandManager::GetCmdImage(UINT cmd, BOOL user_image) const {
  const auto& map = user_image ? m_userImages : m_images;
  auto it = map.find(cmd);
  // The -1 for an unknown command fits the buttons, which treat a negative index as having no
  // image.
  return it == map.end() ? -1 : it->second;
}

void CMFCCommandManager::ClearCmdImage(UINT cmd) {
  m_images.erase(cmd);
  m_userImages.erase(cmd);
}

void CMFCCommandManager::ClearAllCmdImages() {
  m_images.clear();
  m_userImages.clear();
}
