// The mosaic page composer (see mosaic_sheet.h).
#include "app/views/browse/mosaic_sheet.h"

#include <commdlg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/views/browse/browse_module.h"
#include "app/views/browse/core/mosaic_layout.h"
#include "app/views/browse/mosaic_res.h"

// Holds the page settings beyond the life of one sheet. The sheet copies the size from here when
// it is built, edits on the parameters page are written back at once, and Compose reads size,
// spacing, title and footer from here and not from the sheet's copies.
MosaicPageSettings g_MosaicPageSettings;

namespace {

// Falls back when the hook is missing or when it returns null or an empty text.
const WCHAR* Text(const char* key, const WCHAR* fallback) {
  const WCHAR* t = zv::browse::Services().hooks.translate ? zv::browse::Services().hooks.translate(key) : nullptr;
  return t != nullptr && *t ? t : fallback;
}

// Reads the 16-bit units as WCHAR without copying, so the pointer is good only while `s` lives
// unchanged.
const WCHAR* Wide(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

// Cuts the text to 259 characters plus the terminator; null becomes an empty string.
void CopyCut(WCHAR out[260], LPCWSTR text) {
  lstrcpynW(out, text != nullptr ? text : L"", 260);
}

// The name shown for a path: the text after its last backslash.
void NameOf(const WCHAR* path, WCHAR out[260]) {
  const WCHAR* name = path;
  for (const WCHAR* p = path; *p; ++p)
    if (*p == L'\\') name = p + 1;
  // A path that ends in a backslash has nothing after it, so the whole path is shown instead of an
  // empty name.
  CopyCut(out, *name ? name : path);
}

SIZE TextSize(HDC dc, const WCHAR* text) {
  SIZE s{0, 0};
  ::GetTextExtentPoint32W(dc, text, lstrlenW(text), &s);
  return s;
}

}   // namespace

// ---- the sheet ----

CMosaicSheet::CMosaicSheet(const MosaicSource* sources, HWND target, UINT message, CWnd* parent)
    : CPropertySheet(Text("ids_mosaicimages", L"Mosaic Images"), parent),
      m_nPageHeight(g_MosaicPageSettings.height),
      m_nPageWidth(g_MosaicPageSettings.width),
      m_nPrinterWidth(g_MosaicPageSettings.width),
      m_nPrinterHeight(g_MosaicPageSettings.height),
      m_PageImgList(this),
      m_PagePageset(this),
      m_hTarget(target),
      m_nTargetMessage(message) {
  // The array ends at the first entry without an image slot, so a null slot cannot mark a single
  // item to skip. Entries without a path are passed over, and a null array gives an empty list.
  for (const MosaicSource* s = sources; s != nullptr && s->imageSlot != nullptr; ++s) {
    if (s->path == nullptr || s->path[0] == 0) continue;
    MosaicItem item{};
    NameOf(s->path, item.name);
    // The address of the slot is kept, not the image in it. Compose follows it when a page is
    // drawn, so the slots must outlive the sheet, and whatever image they hold at that moment is
    // the one used.
    item.imageSlot = s->imageSlot;
    m_Available.push_back(item);
  }
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  m_Font = metrics.lfMenuFont;
  m_Font.lfHeight = 16;
  // The page headers below store only pointers to these titles, so the strings are members that
  // live as long as the pages. They must be set before AddPage.
  m_strImagesTitle = Text("ids_mosaic_image", L"Image List");
  m_strParamsTitle = Text("ids_mosaic_parameter", L"Parameters");
  m_PageImgList.m_psp.dwFlags |= PSP_USETITLE;
  m_PageImgList.m_psp.pszTitle = m_strImagesTitle;
  m_PagePageset.m_psp.dwFlags |= PSP_USETITLE;
  m_PagePageset.m_psp.pszTitle = m_strParamsTitle;
  AddPage(&m_PageImgList);
  AddPage(&m_PagePageset);
}

// The buttons exist only after the base call, and Apply starts disabled because nothing has been
// chosen yet.
BOOL CMosaicSheet::OnInitDialog() {
  CPropertySheet::OnInitDialog();
  ::EnableWindow(::GetDlgItem(m_hWnd, ID_APPLY_NOW), FALSE);
  return TRUE;
}

// Replaces the grid whether or not m_bAuto is set; the callers decide when that is wanted.
void CMosaicSheet::AutoLayout() {
  int64_t columns = 1, rows = 0;
  zv::browse::AutoGrid(static_cast<int64_t>(m_Chosen.size()), columns, rows);
  m_nColumns = static_cast<int>(columns);
  m_nRows = static_cast<int>(rows);
}

// Without chosen images the state is forced to 0, whatever the caller asks. A page that has not
// been opened has no window yet and is skipped. CPageImgList::OnApply tests m_bReady before
// composing.
void CMosaicSheet::MarkChanges(int ready) {
  m_bReady = m_Chosen.empty() ? 0 : ready;
  for (CPropertyPage* page : {static_cast<CPropertyPage*>(&m_PageImgList), static_cast<CPropertyPage*>(&m_PagePageset)})
    if (page->m_hWnd != nullptr) page->SetModified(m_bReady);
  if (m_hWnd != nullptr) ::EnableWindow(::GetDlgItem(m_hWnd, ID_APPLY_NOW), m_bReady);
}

// Draws the pages one by one and sends each to the target as soon as it is finished. If a later
// page fails, those already sent stay sent, and m_nPagesSent tells how many. An empty choice
// counts as success.
bool CMosaicSheet::Compose() {
  m_nPagesSent = 0;
  if (m_Chosen.empty()) return true;
  const MosaicPageSettings& settings = g_MosaicPageSettings;
  const int W = settings.width, H = settings.height;
  // The product is formed in 64 bits, and only after both sides are known to be within their
  // limit.
  if (W < 1 || H < 1 || W > kMosaicMaxSide || H > kMosaicMaxSide || static_cast<long long>(W) * H > kMosaicMaxPixels) {
    AfxMessageBox(Text("ids_mosaic_pagetoolarge", L"The page is too large to be composed."), MB_ICONWARNING);
    return false;
  }
  HFONT font = ::CreateFontIndirectW(&m_Font);
  HDC screen = ::GetDC(nullptr);
  // Title and footer are measured once on the screen context; the page contexts are compatible
  // with it and use the same font, so the sizes hold for every page.
  HGDIOBJ screen_old = ::SelectObject(screen, font);
  const SIZE title_size = TextSize(screen, settings.title);
  const SIZE footer_size = TextSize(screen, settings.footer);
  ::SelectObject(screen, screen_old);

  zv::browse::MosaicInput in;
  in.count = static_cast<int64_t>(m_Chosen.size());
  in.page_w = W;
  in.page_h = H;
  in.col_spacing = settings.colSpacing;
  in.row_spacing = settings.rowSpacing;
  in.title_h = title_size.cy;
  in.automatic = m_bAuto != 0;
  in.columns = m_nColumns;
  in.rows = m_nRows;
  const zv::browse::MosaicPlan plan = zv::browse::PlanMosaic(in);
  // In automatic mode the grid that the plan settled on is stored back in the sheet, where
  // CPagePageset::ShowValues picks it up. Counts that are not positive leave the old values
  // standing.
  if (m_bAuto) {
    m_nColumns = static_cast<int>(plan.columns > 0 ? plan.columns : m_nColumns);
    m_nRows = static_cast<int>(plan.rows > 0 ? plan.rows : m_nRows);
  }
  if (plan.pages <= 0) {
    ::ReleaseDC(nullptr, screen);
    ::DeleteObject(font);
    AfxMessageBox(Text("ids_mosaic_celltoosmall", L"The page has no room for so many cells."), MB_ICONWARNING);
    return false;
  }
  // lfHeight may be negative, which in a LOGFONT means character height instead of cell height, so
  // its magnitude is used. This strip at the foot of each cell is kept for the name: with a height
  // of 16, a cell 200 pixels high leaves 184 for the picture.
  const int name_room = std::abs(m_Font.lfHeight);
  bool ok = true;
  size_t next = 0;
  for (int64_t page = 1; page <= plan.pages && ok; ++page) {
    HDC dc = ::CreateCompatibleDC(screen);
    // The bitmap is made compatible with the screen and not with `dc`: a new memory context holds
    // a monochrome bitmap, so the page would lose its colours. Each step runs only if the one
    // before worked, and the cleanup below copes with any point of failure.
    HBITMAP bitmap = dc != nullptr ? ::CreateCompatibleBitmap(screen, W, H) : nullptr;
    PackedDib* out = bitmap != nullptr ? dib_create_for_writing(W, H, 24) : nullptr;
    if (out == nullptr) {
      if (bitmap != nullptr) ::DeleteObject(bitmap);
      if (dc != nullptr) ::DeleteDC(dc);
      AfxMessageBox(Text("ids_mosaic_nomemory", L"There is not enough memory for the page."), MB_ICONWARNING);
      ok = false;
      break;
    }
    // The previous objects are kept so that the page's bitmap and font can be taken out again.
    // GetDIBits needs the bitmap unselected, and a GDI object must not be deleted while it is
    // selected.
    HGDIOBJ old_bitmap = ::SelectObject(dc, bitmap);
    HGDIOBJ old_font = ::SelectObject(dc, font);
    ::PatBlt(dc, 0, 0, W, H, WHITENESS);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::SetTextAlign(dc, TA_LEFT | TA_TOP);
    ::TextOutW(dc, W / 2 - title_size.cx / 2, 0, settings.title, lstrlenW(settings.title));
    ::SetStretchBltMode(dc, COLORONCOLOR);
    // `next` carries on from page to page, so each item is visited once. This relies on page_of
    // following the order of m_Chosen; the first item of another page ends the loop.
    for (; next < m_Chosen.size() && plan.page_of[next] == page; ++next) {
      const MosaicItem& item = m_Chosen[next];
      const zv::browse::MosaicCell& cell = plan.cell_of[next];
      const int left = static_cast<int>(cell.left), top = static_cast<int>(cell.top);
      const int right = static_cast<int>(cell.right), bottom = static_cast<int>(cell.bottom);
      const PackedDib* image = item.imageSlot != nullptr ? *item.imageSlot : nullptr;
      DibLayout layout{};
      // An item without a readable image leaves its cell blank, name included, and the later items
      // keep their own cells.
      if (image == nullptr || !dib_layout(image, &layout) || !layout.info) continue;
      const int box_w = right - left, box_h = bottom - top - name_room;
      if (box_w > 0 && box_h > 0) {
        const float iw = static_cast<float>(layout.width), ih = static_cast<float>(layout.height);
        int x = left, y = top, w = box_w, h = box_h;
        // The side that is tighter sets the scale, and the other is centred. A 400 x 300 image in
        // a 200 x 184 box compares 2.0 with 1.63, so it takes the full width, becomes 150 high and
        // starts 17 pixels below the top. Small images are enlarged in the same way.
        if (iw / box_w > ih / box_h) {
          h = static_cast<int>(box_w * ih / iw);
          y = top + (box_h - h) / 2;
        } else {
          w = static_cast<int>(box_h * iw / ih);
          x = left + (box_w - w) / 2;
        }
        ::StretchDIBits(dc, x, y, w, h, 0, 0, layout.width, layout.height, layout.pixels,
                        reinterpret_cast<const BITMAPINFO*>(image), DIB_RGB_COLORS, SRCCOPY);
      }
      ::SetTextAlign(dc, TA_CENTER | TA_BOTTOM);
      ::TextOutW(dc, (left + right) / 2, bottom, item.name, lstrlenW(item.name));
    }
    // Aligned right and bottom, the number ends at the page corner, so its width need not be
    // measured.
    const std::u16string number = zv::browse::PageNumberText(page, plan.pages);
    ::SetTextAlign(dc, TA_RIGHT | TA_BOTTOM);
    ::TextOutW(dc, W, H, Wide(number), static_cast<int>(number.size()));
    ::SetTextAlign(dc, TA_LEFT | TA_BOTTOM);
    ::TextOutW(dc, W / 2 - footer_size.cx / 2, H, settings.footer, lstrlenW(settings.footer));
    ::SelectObject(dc, old_font);
    ::SelectObject(dc, old_bitmap);

    // The page's picture: a plain 40-byte header and the rows, bottom row first.
    DibLayout layout{};
    dib_layout(out, &layout);
    out->biSizeImage = static_cast<uint32_t>(layout.stride * static_cast<size_t>(H));
    out->biXPelsPerMeter = out->biYPelsPerMeter = 0;
    out->biClrUsed = out->biClrImportant = 0;
    // GetDIBits writes to the header it is given, so it gets a copy, and the one in `out` keeps
    // the values set above. The pixels go straight into `out`. At 24 bits no colour table is
    // returned, so the bare header is large enough.
    BITMAPINFOHEADER header{};
    std::memcpy(&header, out, sizeof header);
    const int rows = ::GetDIBits(dc, bitmap, 0, static_cast<UINT>(H), layout.pixels,
                                 reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    // Fewer rows than asked for counts as a failure; the page has not been handed over yet, so it
    // is freed here.
    if (rows != H) {
      dib_free(out);
      AfxMessageBox(Text("ids_mosaic_nomemory", L"There is not enough memory for the page."), MB_ICONWARNING);
      ok = false;
      break;
    }
    // Once sent, the page belongs to the receiver: it is neither freed nor touched here
    // afterwards. Without a live target window the page is freed and not counted.
    if (m_hTarget != nullptr && ::IsWindow(m_hTarget)) {
      ::SendMessageW(m_hTarget, m_nTargetMessage, 0, reinterpret_cast<LPARAM>(out));
      ++m_nPagesSent;
    } else {
      dib_free(out);
    }
  }
  ::ReleaseDC(nullptr, screen);
  ::DeleteObject(font);
  return ok;
}

// The pages hold references to the sheet's two lists, so a change made on one page is seen by the
// other and by Compose at once. The references are good only as long as the sheet exists.
CMosaicPage::CMosaicPage(UINT id, CMosaicSheet* sheet)
    : CPropertyPage(id), m_pSheet(sheet), m_Available(sheet->m_Available), m_Chosen(sheet->m_Chosen) {}

// ---- the image list ----

BEGIN_MESSAGE_MAP(CPageImgList, CPropertyPage)
ON_BN_CLICKED(IDC_MOSAIC_ADD, OnAdd)
ON_BN_CLICKED(IDC_MOSAIC_ADDALL, OnAddAll)
ON_BN_CLICKED(IDC_MOSAIC_REMOVE, OnRemove)
ON_BN_CLICKED(IDC_MOSAIC_CLEAR, OnClear)
ON_LBN_SELCHANGE(IDC_MOSAIC_AVAILABLE, OnSelChange)
ON_LBN_SELCHANGE(IDC_MOSAIC_SELECTED, OnSelChange)
END_MESSAGE_MAP()

CPageImgList::CPageImgList(CMosaicSheet* sheet) : CMosaicPage(IDD_MOSAIC_IMAGES, sheet) {}

BOOL CPageImgList::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  if (zv::browse::Services().hooks.translate_dialog)
    zv::browse::Services().hooks.translate_dialog(m_hWnd, "IDD_PROPPAGE_MOSAICMEDIUM");
  HWND list = ::GetDlgItem(m_hWnd, IDC_MOSAIC_AVAILABLE);
  // The rows go in by the order of m_Available, and OnAdd uses a row's index to find its item, so
  // the list box has to keep the order of insertion.
  for (const MosaicItem& item : m_Available) ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.name));
  // The second image is offered first (the first is the one usually shown already), or the only one.
  if (!m_Available.empty()) ::SendMessageW(list, LB_SETSEL, TRUE, m_Available.size() > 1 ? 1 : 0);
  UpdateButtons();
  return TRUE;
}

// The selection counts work for multiple-selection lists; for other lists the message returns an
// error below zero, which the comparison treats as nothing selected.
void CPageImgList::UpdateButtons() {
  HWND available = ::GetDlgItem(m_hWnd, IDC_MOSAIC_AVAILABLE), chosen = ::GetDlgItem(m_hWnd, IDC_MOSAIC_SELECTED);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_MOSAIC_ADD), ::SendMessageW(available, LB_GETSELCOUNT, 0, 0) > 0);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_MOSAIC_ADDALL), ::SendMessageW(available, LB_GETCOUNT, 0, 0) > 0);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_MOSAIC_REMOVE), ::SendMessageW(chosen, LB_GETSELCOUNT, 0, 0) > 0);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_MOSAIC_CLEAR), ::SendMessageW(chosen, LB_GETCOUNT, 0, 0) > 0);
}

// The vector and the list box grow together; OnRemove depends on both having the same indexes.
void CPageImgList::Append(const MosaicItem& item) {
  m_Chosen.push_back(item);
  ::SendDlgItemMessageW(m_hWnd, IDC_MOSAIC_SELECTED, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.name));
}

void CPageImgList::OnAdd() {
  HWND available = ::GetDlgItem(m_hWnd, IDC_MOSAIC_AVAILABLE);
  const int count = static_cast<int>(::SendMessageW(available, LB_GETCOUNT, 0, 0));
  // Items are appended in list order, not in the order they were clicked. They also stay in the
  // available list, so one image can be chosen several times.
  for (int i = 0; i < count && i < static_cast<int>(m_Available.size()); ++i)
    if (::SendMessageW(available, LB_GETSEL, i, 0) > 0) Append(m_Available[static_cast<size_t>(i)]);
  // Adding by hand always sets the grid to the automatic one for the new count.
  m_pSheet->AutoLayout();
  m_pSheet->MarkChanges(1);
  ::SendMessageW(available, LB_SETSEL, FALSE, -1);
  // Clearing a selection by message sends no LBN_SELCHANGE, so the buttons are refreshed by hand.
  UpdateButtons();
}

void CPageImgList::OnAddAll() {
  for (const MosaicItem& item : std::vector<MosaicItem>(m_Available)) Append(item);
  // Unlike OnAdd, this keeps a grid set by hand when the automatic one is switched off.
  if (m_pSheet->m_bAuto) m_pSheet->AutoLayout();
  m_pSheet->MarkChanges(1);
  ::SendDlgItemMessageW(m_hWnd, IDC_MOSAIC_AVAILABLE, LB_SETSEL, FALSE, -1);
  UpdateButtons();
}

void CPageImgList::OnRemove() {
  HWND chosen = ::GetDlgItem(m_hWnd, IDC_MOSAIC_SELECTED);
  // Runs from the end so that a deletion does not shift the rows still to be visited. With rows 1
  // and 3 selected, 3 goes first and 1 still names the same image.
  for (int i = static_cast<int>(::SendMessageW(chosen, LB_GETCOUNT, 0, 0)) - 1; i >= 0; --i) {
    if (::SendMessageW(chosen, LB_GETSEL, i, 0) <= 0) continue;
    ::SendMessageW(chosen, LB_DELETESTRING, i, 0);
    if (static_cast<size_t>(i) < m_Chosen.size()) m_Chosen.erase(m_Chosen.begin() + i);
  }
  if (m_pSheet->m_bAuto) m_pSheet->AutoLayout();
  m_pSheet->MarkChanges(m_Chosen.empty() ? 0 : 1);
  UpdateButtons();
}

void CPageImgList::OnClear() {
  HWND chosen = ::GetDlgItem(m_hWnd, IDC_MOSAIC_SELECTED);
  if (::SendMessageW(chosen, LB_GETCOUNT, 0, 0) <= 0) return;
  ::SendMessageW(chosen, LB_RESETCONTENT, 0, 0);
  m_Chosen.clear();
  // An empty choice goes back to a 1 x 1 grid, with the automatic grid on or off. AutoLayout is
  // not used here.
  m_pSheet->m_nColumns = m_pSheet->m_nRows = 1;
  m_pSheet->MarkChanges(0);
  UpdateButtons();
}

void CPageImgList::OnSelChange() {
  UpdateButtons();
}

// Returning FALSE when Compose fails tells the sheet that the changes were not applied. After a
// success the ready state is cleared, so applying again without a new change does not send the
// same pages twice. The parameters page is refreshed, if it has been opened, because Compose may
// have changed the grid.
BOOL CPageImgList::OnApply() {
  if (m_pSheet->m_bReady && !m_Chosen.empty()) {
    if (!m_pSheet->Compose()) return FALSE;
    m_pSheet->MarkChanges(0);
    if (m_pSheet->m_PagePageset.m_hWnd != nullptr) m_pSheet->m_PagePageset.ShowValues();
  }
  return TRUE;
}

// ---- the parameters ----

BEGIN_MESSAGE_MAP(CPagePageset, CPropertyPage)
ON_CONTROL_RANGE(EN_CHANGE, IDC_MOSAIC_ROWS, IDC_MOSAIC_COLSPACING, OnFieldChange)
ON_BN_CLICKED(IDC_MOSAIC_AUTO, OnAuto)
ON_BN_CLICKED(IDC_MOSAIC_DEFAULTSIZE, OnDefaultSize)
ON_BN_CLICKED(IDC_MOSAIC_PRINTERSIZE, OnPrinterSize)
ON_BN_CLICKED(IDC_MOSAIC_QUARTER, OnQuarter)
ON_BN_CLICKED(IDC_MOSAIC_CHANGE, OnChange)
ON_BN_CLICKED(IDC_MOSAIC_FONT, OnFont)
END_MESSAGE_MAP()

CPagePageset::CPagePageset(CMosaicSheet* sheet) : CMosaicPage(IDD_MOSAIC_PAGESET, sheet) {}

// The controls are tied directly to the sheet's members, so this page holds no copies of its own.
// Only the sheet's values are exchanged here; g_MosaicPageSettings is written by OnFieldChange and
// SetPageSize.
void CPagePageset::DoDataExchange(CDataExchange* dx) {
  CMosaicSheet& s = *m_pSheet;
  DDX_Text(dx, IDC_MOSAIC_TITLE, s.m_strTitle);
  DDX_Text(dx, IDC_MOSAIC_FOOTER, s.m_strFooter);
  DDX_Text(dx, IDC_MOSAIC_ROWS, s.m_nRows);
  // No images chosen leaves zero rows; the range holds for a grid that has images.
  if (!s.m_Chosen.empty() || s.m_nRows != 0) DDV_MinMaxInt(dx, s.m_nRows, 1, 100000);
  DDX_Text(dx, IDC_MOSAIC_COLUMNS, s.m_nColumns);
  DDV_MinMaxInt(dx, s.m_nColumns, 1, 100000);
  DDX_Text(dx, IDC_MOSAIC_ROWSPACING, s.m_nRowSpacing);
  DDV_MinMaxInt(dx, s.m_nRowSpacing, 0, kMosaicMaxSide);
  DDX_Text(dx, IDC_MOSAIC_COLSPACING, s.m_nColSpacing);
  DDV_MinMaxInt(dx, s.m_nColSpacing, 0, kMosaicMaxSide);
  DDX_Text(dx, IDC_MOSAIC_WIDTH, s.m_nPageWidth);
  DDV_MinMaxInt(dx, s.m_nPageWidth, 1, kMosaicMaxSide);
  DDX_Text(dx, IDC_MOSAIC_HEIGHT, s.m_nPageHeight);
  DDV_MinMaxInt(dx, s.m_nPageHeight, 1, kMosaicMaxSide);
  DDX_Check(dx, IDC_MOSAIC_AUTO, s.m_bAuto);
  DDX_Check(dx, IDC_MOSAIC_QUARTER, s.m_bQuarter);
}

BOOL CPagePageset::OnInitDialog() {
  // The fields filled from the sheet are no edits: the run's page settings stay as they are.
  m_bShowing = true;
  CPropertyPage::OnInitDialog();
  m_bShowing = false;
  if (zv::browse::Services().hooks.translate_dialog)
    zv::browse::Services().hooks.translate_dialog(m_hWnd, "IDD_PROPPAGE_MOSAICSET");
  ::SendDlgItemMessageW(m_hWnd, IDC_MOSAIC_TITLE, EM_LIMITTEXT, 259, 0);
  ::SendDlgItemMessageW(m_hWnd, IDC_MOSAIC_FOOTER, EM_LIMITTEXT, 259, 0);
  CheckDlgButton(IDC_MOSAIC_PRINTERSIZE, BST_CHECKED);
  ShowValues();
  return TRUE;
}

BOOL CPagePageset::OnSetActive() {
  // The image list changes the grid: show the sheet's values each time the page comes up.
  ShowValues();
  return TRUE;
}

void CPagePageset::ShowValues() {
  // Setting the text of an edit control sends EN_CHANGE before the call returns. The flag makes
  // OnFieldChange ignore it, so showing the values does not mark the sheet as changed.
  m_bShowing = true;
  UpdateData(FALSE);
  // Rows and columns can be typed only while the automatic grid is off.
  const BOOL manual = !m_pSheet->m_bAuto;
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_MOSAIC_ROWS), manual);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_MOSAIC_COLUMNS), manual);
  m_bShowing = false;
}

// Each edit takes the field's value at once when it reads as a valid one; a value out of range is
// refused with the framework's message when the page is left or applied.
void CPagePageset::OnFieldChange(UINT id) {
  if (m_bShowing) return;
  CMosaicSheet& s = *m_pSheet;
  MosaicPageSettings& g = g_MosaicPageSettings;
  WCHAR text[260] = {};
  ::GetDlgItemTextW(m_hWnd, static_cast<int>(id), text, 260);
  // An empty field or one that is not a number is reported through number_ok, so half-typed input
  // leaves the last accepted value in place. The title and footer do not depend on it.
  BOOL number_ok = FALSE;
  const int value = static_cast<int>(::GetDlgItemInt(m_hWnd, static_cast<int>(id), &number_ok, FALSE));
  const bool in_side = number_ok && value >= 1 && value <= kMosaicMaxSide;
  switch (id) {
    case IDC_MOSAIC_TITLE:
      s.m_strTitle = text;
      CopyCut(g.title, text);
      break;
    case IDC_MOSAIC_FOOTER:
      s.m_strFooter = text;
      CopyCut(g.footer, text);
      break;
    case IDC_MOSAIC_ROWS:
      if (number_ok && value >= 1 && value <= 100000) s.m_nRows = value;
      break;
    case IDC_MOSAIC_COLUMNS:
      if (number_ok && value >= 1 && value <= 100000) s.m_nColumns = value;
      break;
    case IDC_MOSAIC_ROWSPACING:
      if (number_ok && value <= kMosaicMaxSide) g.rowSpacing = s.m_nRowSpacing = value;
      break;
    case IDC_MOSAIC_COLSPACING:
      if (number_ok && value <= kMosaicMaxSide) g.colSpacing = s.m_nColSpacing = value;
      break;
    case IDC_MOSAIC_WIDTH:
      if (in_side) g.width = s.m_nPageWidth = value;
      break;
    case IDC_MOSAIC_HEIGHT:
      if (in_side) g.height = s.m_nPageHeight = value;
      break;
    // The message map covers a whole range of ids; one without a case here changes nothing and
    // does not enable Apply.
    default: return;
  }
  // Reached even when the typed number was not taken over; whether Apply is really enabled still
  // depends on images being chosen.
  s.MarkChanges(1);
}

// Reads the one check box directly instead of calling UpdateData, so an invalid entry in another
// field raises no message. Switching the automatic grid off keeps its last rows and columns as the
// start for manual ones.
void CPagePageset::OnAuto() {
  CMosaicSheet& s = *m_pSheet;
  s.m_bAuto = IsDlgButtonChecked(IDC_MOSAIC_AUTO) == BST_CHECKED ? 1 : 0;
  if (s.m_bAuto) s.AutoLayout();
  ShowValues();
  s.MarkChanges(s.m_Chosen.empty() ? 0 : 1);
}

// Writes the global settings and the sheet's copies together: Compose takes the size from the
// former and ShowValues displays the latter, so they must agree.
void CPagePageset::SetPageSize(int width, int height) {
  CMosaicSheet& s = *m_pSheet;
  g_MosaicPageSettings.width = s.m_nPageWidth = width;
  g_MosaicPageSettings.height = s.m_nPageHeight = height;
}

// The printer's size stays in its own members, so OnPrinterSize can bring it back later. Width and
// height can be typed only in this mode, while the paper button and the quarter box belong to the
// printer mode.
void CPagePageset::OnDefaultSize() {
  SetPageSize(1024, 1280);
  for (int id : {IDC_MOSAIC_WIDTH, IDC_MOSAIC_HEIGHT}) ::EnableWindow(::GetDlgItem(m_hWnd, id), TRUE);
  for (int id : {IDC_MOSAIC_CHANGE, IDC_MOSAIC_QUARTER}) ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
  ShowValues();
  m_pSheet->MarkChanges(1);
}

void CPagePageset::OnPrinterSize() {
  SetPageSize(m_pSheet->m_nPrinterWidth, m_pSheet->m_nPrinterHeight);
  for (int id : {IDC_MOSAIC_WIDTH, IDC_MOSAIC_HEIGHT}) ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
  for (int id : {IDC_MOSAIC_CHANGE, IDC_MOSAIC_QUARTER}) ::EnableWindow(::GetDlgItem(m_hWnd, id), TRUE);
  ShowValues();
  m_pSheet->MarkChanges(1);
}

// The check box starts checked with the printer's page at a quarter: unchecking gives the full page
// (four times), checking again the quarter (integer division, so the round trip is exact).
void CPagePageset::OnQuarter() {
  CMosaicSheet& s = *m_pSheet;
  // m_bQuarter still holds the state before the click and is flipped only after the size has been
  // worked out. Leaving the quarter turns a width of 612 into 2448, unless the side limit is
  // lower; the product is formed in 64 bits so that it cannot overflow before it is capped.
  if (s.m_bQuarter) {
    s.m_nPrinterWidth = static_cast<int>(std::min<long long>(4LL * s.m_nPrinterWidth, kMosaicMaxSide));
    s.m_nPrinterHeight = static_cast<int>(std::min<long long>(4LL * s.m_nPrinterHeight, kMosaicMaxSide));
  } else {
    s.m_nPrinterWidth /= 4;
    s.m_nPrinterHeight /= 4;
  }
  SetPageSize(s.m_nPrinterWidth, s.m_nPrinterHeight);
  s.m_bQuarter = !s.m_bQuarter;
  ShowValues();
  s.MarkChanges(1);
}

void CPagePageset::OnChange() {
  CPageSetupDialog dlg(PSD_MARGINS | PSD_INTHOUSANDTHSOFINCHES, this);
  if (dlg.DoModal() != IDOK) return;
  CMosaicSheet& s = *m_pSheet;
  // The resolution stays 0 if no printer was returned or its context cannot be created; the check
  // further down then leaves the page size as it was.
  int dpi_x = 0, dpi_y = 0;
  if (dlg.m_psd.hDevNames != nullptr) {
    if (auto* names = static_cast<DEVNAMES*>(::GlobalLock(dlg.m_psd.hDevNames))) {
      // The offsets in DEVNAMES count characters, not bytes, from the start of the structure,
      // hence the WCHAR pointer.
      const WCHAR* base = reinterpret_cast<const WCHAR*>(names);
      const DEVMODEW* mode =
          dlg.m_psd.hDevMode ? static_cast<const DEVMODEW*>(::GlobalLock(dlg.m_psd.hDevMode)) : nullptr;
      if (HDC printer = ::CreateDCW(base + names->wDriverOffset, base + names->wDeviceOffset, nullptr, mode)) {
        dpi_x = ::GetDeviceCaps(printer, LOGPIXELSX);
        dpi_y = ::GetDeviceCaps(printer, LOGPIXELSY);
        ::DeleteDC(printer);
      }
      // Unlocked only after CreateDCW has used the settings that `mode` points to.
      if (mode != nullptr) ::GlobalUnlock(dlg.m_psd.hDevMode);
      ::GlobalUnlock(dlg.m_psd.hDevNames);
    }
  }
  const long long paper_w = dlg.m_psd.ptPaperSize.x, paper_h = dlg.m_psd.ptPaperSize.y;
  if (dpi_x <= 0 || dpi_y <= 0 || paper_w <= 0 || paper_h <= 0) return;
  // The dialog was asked for thousandths of an inch, so 8500 x 11000 at 600 dpi gives 5100 x 6600
  // pixels, and 1275 x 1650 with the quarter box on.
  long long w = paper_w * dpi_x / 1000, h = paper_h * dpi_y / 1000;
  if (s.m_bQuarter) {
    w /= 4;
    h /= 4;
  }
  // The lower bound keeps a tiny paper from ending up with a side of zero after the division.
  s.m_nPrinterWidth = static_cast<int>(std::min<long long>(std::max<long long>(w, 1), kMosaicMaxSide));
  s.m_nPrinterHeight = static_cast<int>(std::min<long long>(std::max<long long>(h, 1), kMosaicMaxSide));
  SetPageSize(s.m_nPrinterWidth, s.m_nPrinterHeight);
  // Shows the paper in thousandths of an inch, such as "8500 x 11000". Two ints and the separator
  // need at most 25 characters.
  WCHAR paper[64];
  wsprintfW(paper, L"%d%s%d", static_cast<int>(paper_w), L" x ", static_cast<int>(paper_h));
  ::SetDlgItemTextW(m_hWnd, IDC_MOSAIC_PAPER, paper);
  ShowValues();
  s.MarkChanges(1);
}

// The chosen font is stored in the sheet alone and not in the global page settings, so a new sheet
// starts from the menu font again. Cancelling leaves it as it was.
void CPagePageset::OnFont() {
  CMosaicSheet& s = *m_pSheet;
  CFontDialog dlg(&s.m_Font, CF_EFFECTS | CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT, nullptr, this);
  if (dlg.DoModal() != IDOK) return;
  dlg.GetCurrentFont(&s.m_Font);
  const int tenths = dlg.GetSize();
  // The dialog gives the size in tenths of a point, and any fraction is rounded up for display:
  // 105 shows as 11, 120 as 12.
  const int points = tenths / 10 + (tenths % 10 != 0 ? 1 : 0);
  WCHAR text[LF_FACESIZE + 32];
  wsprintfW(text, L"%s  %d", s.m_Font.lfFaceName, points);
  ::SetDlgItemTextW(m_hWnd, IDC_MOSAIC_FONTTEXT, text);
  s.MarkChanges(1);
}
