// Strips of equally sized button images (tool bars, menus) and the command-image collection that
// tells which image belongs to a command.
#pragma once

#include <map>

#include "platform/afx/afxcmn.h"
#include "platform/afx/afxdialog.h"

class CMFCToolBarImages {
 public:
  CMFCToolBarImages() = default;
  ~CMFCToolBarImages();
  CMFCToolBarImages(const CMFCToolBarImages&) = delete;
  CMFCToolBarImages& operator=(const CMFCToolBarImages&) = delete;

  // The size of one image at 96 DPI; set before the first Load (16 by 15 by default). The images
  // are kept and drawn at that size scaled to the screen's DPI (GetImageSize).
  void SetImageSize(SIZE size);
  CSize GetImageSize() const { return m_sizeImage; }
  CSize GetLogicalSize() const { return m_sizeLogical; }
  // The DPI images are scaled for: dpi, or with 0 (the default) the screen's. Collections sized
  // after the call follow it.
  static void SetScreenDpi(int dpi);
  static int GetScreenDpi();
  int GetCount() const { return m_nCount; }
  BOOL IsValid() const { return m_hbmImages != nullptr; }

  // Appends the images of a bitmap resource (a strip of images side by side); pixels of the
  // transparent colour (light grey, or magenta) are left out when drawing. When the images are
  // scaled, a bitmap named TB<scaled width>_<res_id> (the strip drawn at that size) is taken first;
  // without one the strip is stretched. Returns the index of the first image added, or -1.
  int Load(UINT res_id, HINSTANCE instance = nullptr);
  // Appends the images of a bitmap (not taken over); the same transparency rule.
  int AddImage(HBITMAP bitmap);
  // Appends an icon's image (its mask gives the transparency).
  int AddIcon(HICON icon);
  // The colour taken as transparent when images are added (RGB(192, 192, 192) unless changed).
  void SetTransparentColor(COLORREF color) { m_clrTransparent = color; }
  void Clear();

  // Draws image index at (x, y); disabled images are drawn as a grey emboss, highlighted ones
  // optionally with a shadow under them.
  BOOL Draw(CDC* dc, int x, int y, int index, BOOL highlighted = FALSE, BOOL disabled = FALSE,
            BOOL shadow = FALSE) const;
  // The colour of one pixel of an image (for tests and for looks that tint images).
  COLORREF GetPixel(int index, int x, int y) const;

 private:
  int Append(HBITMAP src, int src_w, int src_h, HBITMAP mask, SIZE cell);
  HBITMAP m_hbmImages = nullptr;   // 32-bit top-down DIB: images side by side, alpha 0 where transparent
  DWORD* m_pBits = nullptr;
  int m_nCount = 0;
  int m_nCapacity = 0;
  CSize m_sizeImage = CSize(16, 15);   // as drawn: m_sizeLogical scaled to the DPI
  CSize m_sizeLogical = CSize(16, 15);
  COLORREF m_clrTransparent = RGB(192, 192, 192);
};

// Which image of the shared collection (CMFCToolBar::GetImages) shows a command; tool bars fill it
// as they load and menus draw the images next to their items.
class CMFCCommandManager {
 public:
  void SetCmdImage(UINT cmd, int image, BOOL user_image = FALSE);
  int GetCmdImage(UINT cmd, BOOL user_image = FALSE) const;
  void ClearCmdImage(UINT cmd);
  void ClearAllCmdImages();

 private:
  std::map<UINT, int> m_images, m_userImages;
};

CMFCCommandManager* GetCmdMgr();
#define afxCommandManager GetCmdMgr()
