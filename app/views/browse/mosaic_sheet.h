// The mosaic page composer: open images laid out on fixed-size pages like a contact sheet (a title,
// the images in a grid of equal cells with their names, a footer and a page number). A modal sheet
// with the image list and the page parameters; Apply or OK draws every page into a new 24-bit
// picture and sends it to the target window, which opens it as a new image window.
#pragma once

#include <windows.h>

#include <vector>

#include "app/image/core/dib.h"
#include "platform/afx/afxdlgs.h"

// One image offered or chosen: its file name and the place where its view keeps its current picture
// (read when the pages are drawn, so a page shows the picture of that moment).
struct MosaicItem {
  WCHAR name[260];
  PackedDib** imageSlot;
};

// What the caller hands the sheet, one pair a view, ended by a pair whose slot is null. Pairs with a
// null or empty path are left out.
struct MosaicSource {
  const WCHAR* path;
  PackedDib** imageSlot;
};

// The page settings kept for the whole run (not stored): the parameters page writes them at every
// edit, composition reads them.
struct MosaicPageSettings {
  int width = 1024;
  int height = 1280;
  int colSpacing = 10;
  int rowSpacing = 10;
  WCHAR title[260] = L"Title";
  WCHAR footer[260] = L"";
};
extern MosaicPageSettings g_MosaicPageSettings;

// Pages larger than this are refused (with the page's bitmap and the picture of it, about 400 MB).
constexpr long long kMosaicMaxPixels = 64LL * 1024 * 1024;
constexpr int kMosaicMaxSide = 32767;

class CMosaicSheet;

// The base of both pages: the sheet's available and chosen images.
class CMosaicPage : public CPropertyPage {
 public:
  CMosaicPage(UINT id, CMosaicSheet* sheet);

 protected:
  CMosaicSheet* m_pSheet;
  std::vector<MosaicItem>& m_Available;
  std::vector<MosaicItem>& m_Chosen;
};

// Template 106: choose the images, in page order.
class CPageImgList : public CMosaicPage {
 public:
  explicit CPageImgList(CMosaicSheet* sheet);
  BOOL OnInitDialog() override;
  BOOL OnApply() override;

 protected:
  void UpdateButtons();
  void OnAdd();
  void OnAddAll();
  void OnRemove();
  void OnClear();
  void OnSelChange();
  void Append(const MosaicItem& item);
  DECLARE_MESSAGE_MAP()
};

// Template 107: grid, spacing, title, footer, font and page size.
class CPagePageset : public CMosaicPage {
 public:
  explicit CPagePageset(CMosaicSheet* sheet);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnSetActive() override;
  // Shows the sheet's values in the fields.
  void ShowValues();

 protected:
  void OnFieldChange(UINT id);
  void OnAuto();
  void OnDefaultSize();
  void OnPrinterSize();
  void OnQuarter();
  void OnChange();
  void OnFont();
  void SetPageSize(int width, int height);
  bool m_bShowing = false;   // fields being filled: their change notices are not edits
  DECLARE_MESSAGE_MAP()
};

class CMosaicSheet : public CPropertySheet {
 public:
  // sources: the pairs described above; target and message: where each page goes (wparam 0, lparam
  // the new picture, which the receiver takes over).
  CMosaicSheet(const MosaicSource* sources, HWND target, UINT message, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;

  // Every edit: ready as asked when images are chosen (else 0), and Apply enabled with it.
  void MarkChanges(int ready);
  // Draws and sends every page; false when a page could not be made (pages already sent stay).
  bool Compose();
  // Columns and rows of the automatic grid for the chosen images.
  void AutoLayout();

  std::vector<MosaicItem> m_Available;
  std::vector<MosaicItem> m_Chosen;
  int m_nColumns = 1;
  int m_nRows = 1;
  int m_bAuto = 1;
  int m_bQuarter = 1;
  int m_nPageHeight;
  int m_nPageWidth;
  int m_nPrinterWidth;
  int m_nPrinterHeight;
  CString m_strTitle = L"Title";
  CString m_strFooter;
  int m_nColSpacing = 10;
  int m_nRowSpacing = 10;
  LOGFONTW m_Font;
  int m_bReady = 0;
  int m_nPagesSent = 0;   // pages of the last composition

  CPageImgList m_PageImgList;
  CPagePageset m_PagePageset;

 private:
  HWND m_hTarget;
  UINT m_nTargetMessage;
  CString m_strCaption, m_strImagesTitle, m_strParamsTitle;
};
