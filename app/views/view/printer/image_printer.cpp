// Printing, print preview and export of an image view (see image_printer.h).
#include "app/views/view/printer/image_printer.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "app/image/gdi/dib_gdi.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/gdi/gdi_surface.h"
#include "app/layers/panes/measure_export.h"
#include "app/layers/ui/layer_module.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/view/print_layout.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/view_services.h"
#include "platform/afx/ext/afxres.h"
#include "platform/afx/ext/pane.h"
#include "resources/frame/menu_ids.h"

namespace zl = zv::layers;
namespace zp = zv::print;

namespace {

const WCHAR* W(const std::u16string& s) {
  // The cast relies on WCHAR being 16 bits wide, as on Windows. The pointer is good only while s
  // lives unchanged, so callers keep the string in a named variable or use the pointer within the
  // same expression.
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

// The screen's resolution, the base that every conversion to printer pixels divides by. It stays
// at 96 when no screen DC can be had, and the lower bound of 1 keeps a zero out of the MulDiv
// divisors.
struct ScreenDpi {
  int x = 96, y = 96;
  ScreenDpi() {
    HDC screen = ::GetDC(nullptr);
    if (screen) {
      x = std::max(1, ::GetDeviceCaps(screen, LOGPIXELSX));
      y = std::max(1, ::GetDeviceCaps(screen, LOGPIXELSY));
      ::ReleaseDC(nullptr, screen);
    }
  }
};

// What both OnBeginPrinting and OnPrint start from: the picture's size, its size on paper and the
// print font with its line height.
struct PrintSetup {
  int width = 0, height = 0;   // the picture (the video in live windows)
  CSize paper;                 // the picture on paper, in printer pixels
  HFONT font = nullptr;
  int text_height = 0, line = 1;
  // Owns the font, so a caller that selected it into a DC must select the old one back before its
  // PrintSetup goes out of scope: GDI does not delete a font that is still selected.
  ~PrintSetup() {
    if (font) ::DeleteObject(font);
  }
};

}   // namespace

// The picture's size, its paper size and the font for dc; false when there is nothing to print.
static bool SetUpPrint(const CScopeView& view, CDC* dc, PrintSetup* s) {
  // A still picture goes first; without one the size comes from the video. The height's sign only
  // tells the row order of a DIB, hence the absolute value.
  if (view.m_Doc.m_Image != nullptr) {
    s->width = dib_width(view.m_Doc.m_Image);
    s->height = std::abs(dib_height(view.m_Doc.m_Image));
  } else {
    view.VideoImageSize(&s->width, &s->height);
  }
  if (s->width <= 0 || s->height <= 0) return false;
  const ScreenDpi screen;
  const int px = std::max(1, dc->GetDeviceCaps(LOGPIXELSX)), py = std::max(1, dc->GetDeviceCaps(LOGPIXELSY));
  // The paper size keeps the picture's physical size on screen: 960 pixels at 96 dpi become 6000
  // on a 600 dpi printer. Fitting to the page comes later, in BeginPrinting and Print.
  s->paper = CSize(::MulDiv(s->width, px, screen.x), ::MulDiv(s->height, py, screen.y));
  LOGFONTW font = zv::views::Services().print.font;
  // An empty face name means that no print font was chosen; the system's message font then stands
  // in.
  if (font.lfFaceName[0] == 0) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) font = metrics.lfMessageFont;
  }
  // Scaling keeps the sign, so a height of -12 at 96 dpi becomes -75 at 600 dpi and still means
  // character height. A width of 0 stays 0, which leaves the choice of width to GDI.
  font.lfHeight = ::MulDiv(font.lfHeight, py, screen.y);
  font.lfWidth = ::MulDiv(font.lfWidth, px, screen.x);
  font.lfWeight = FW_NORMAL;
  s->font = ::CreateFontIndirectW(&font);
  // The font is selected only for measuring and taken out again; Print selects it once more for
  // the drawing itself.
  HGDIOBJ old = ::SelectObject(dc->m_hDC, s->font);
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc->m_hDC, &tm);
  ::SelectObject(dc->m_hDC, old);
  s->text_height = tm.tmHeight;
  // The line height divides the page height in the layout arithmetic, so it must not be 0.
  s->line = std::max(1, static_cast<int>(tm.tmHeight + tm.tmExternalLeading));
  return true;
}

// One count per layer, in layer order and with empty layers included, because the positions in
// this list are used as indices into layers_ again when the rows are printed.
static std::vector<int32_t> ShapesPerLayer(const zl::CLayerSet& layers) {
  std::vector<int32_t> counts;
  for (const auto& layer : layers.layers_) counts.push_back(static_cast<int32_t>(layer->shapes_.size()));
  return counts;
}

static int TableRows(const CScopeView& view) {
  // With the table switched off the count is 0, and the rest of the layout then treats the print
  // as a single page with the picture. For layers of 2 and 0 shapes it is 5: the titles, two name
  // rows and two shape rows.
  if (!zv::views::Services().print.table) return 0;
  return zp::TableRowCount(ShapesPerLayer(view.m_Layers));
}

BEGIN_MESSAGE_MAP(CImagePrinter, CCmdTarget)
ON_COMMAND(ID_FILE_PRINT, OnPrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, OnPrintDirect)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnPrintPreview)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT, OnUpdatePrint)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_DIRECT, OnUpdatePrint)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_PREVIEW, OnUpdatePrintPreview)
ON_COMMAND_RANGE(IDM_EXPORT_IMAGE, IDM_EXPORT_EXCEL, OnExport)
ON_UPDATE_COMMAND_UI_RANGE(IDM_EXPORT_IMAGE, IDM_EXPORT_EXCEL, OnUpdateExport)
END_MESSAGE_MAP()

bool CImagePrinter::CanPrint() const {
  // A shown graph is enough to print, even without a still picture.
  return m_View->m_Doc.m_Image != nullptr || m_View->ShownGraph() != nullptr;
}

void CImagePrinter::OnUpdatePrint(CCmdUI* ui) {
  ui->Enable(CanPrint());
}

void CImagePrinter::OnUpdatePrintPreview(CCmdUI* ui) {
  ui->Enable(m_View->CanPrintPreview());
}

void CImagePrinter::OnPrint() {
  // The test is repeated here, so the command does nothing when it arrives without its menu item
  // having been updated.
  if (CanPrint()) m_View->OnFilePrint();
}

void CImagePrinter::OnPrintDirect() {
  m_View->OnFilePrintDirect();
}

void CImagePrinter::OnPrintPreview() {
  if (!m_View->CanPrintPreview()) return;
  // On the heap, because the preview stays open after this handler has returned. The state is
  // deleted here only on FALSE, which DoPrintPreviewTranslated returns only when the preview
  // itself did not start.
  auto* state = new CPrintPreviewState;
  if (!DoPrintPreviewTranslated(state)) {
    AfxMessageBox(AFX_IDP_COMMAND_FAILURE, MB_OK | MB_ICONEXCLAMATION);
    delete state;
  }
}

bool CImagePrinter::FindTableRow(int row, int* layer, int* shape) const {
  // The outputs stay untouched when the row does not exist. With layers of 2 and 1 shapes, row 1
  // gives layer 0 and shape -1 (its name), row 5 gives layer 1 and shape 0, and row 6 fails.
  int32_t l = -1, s = -1;
  if (!zp::FindTableRow(ShapesPerLayer(m_View->m_Layers), row, &l, &s)) return false;
  *layer = l;
  *shape = s;
  return true;
}

// Settles the page count before any page is drawn. It must reckon with the same font, bands and
// picture scale as Print does, or the last rows would lack a page or an empty page would follow.
void CImagePrinter::BeginPrinting(CDC* dc, CPrintInfo* info) {
  PrintSetup s;
  if (!SetUpPrint(*m_View, dc, &s)) return;
  const zv::views::PrintSettings& settings = zv::views::Services().print;
  // The height one header or footer takes: the text, a quarter of its height down to the rule and
  // another quarter beyond it. PrintHeaderFooter cuts the same amount off the drawing area, so the
  // two must change together. A text height of 40 gives 60.
  const int band = s.text_height + 2 * (s.text_height / 4);
  int printable = dc->GetDeviceCaps(VERTRES);
  if (!settings.header.empty()) printable -= band;
  if (!settings.footer.empty()) printable -= band;
  // The leading 1.0 means that a picture is shrunk to fit the page but never enlarged.
  const double scale = std::min(
      {1.0, static_cast<double>(dc->GetDeviceCaps(HORZRES)) / s.paper.cx, static_cast<double>(printable) / s.paper.cy});
  const zp::PageGeometry g{settings.style, TableRows(*m_View), printable, s.line,
                           static_cast<int32_t>(s.paper.cy * scale)};
  // For 80 rows with 10 of them below the picture and 30 to a page, the 70 rows left take 3 more
  // pages, so the count is 4.
  info->SetMaxPage(zp::PageCount(g));
  // Taken once per job, so that the time codes print the same on each page, however long the
  // printing takes.
  m_PrintTime = std::time(nullptr);
  m_View->PausePrintedVideo();
}

void CImagePrinter::EndPrinting() {
  m_View->ResumePrintedVideo();
}

// Draws with the font already selected in dc and takes its measures from it, so Print selects the
// print font first. What it leaves in m_rectDraw is the area for the picture and the table.
void CImagePrinter::PrintHeaderFooter(CDC* dc, CPrintInfo* info) {
  const zv::views::PrintSettings& settings = zv::views::Services().print;
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc->m_hDC, &tm);
  const int th = tm.tmHeight, quarter = th / 4;
  std::tm when{};
  const std::time_t t = m_PrintTime ? m_PrintTime : std::time(nullptr);
  // localtime hands out a buffer shared by later calls, so the result is copied. If it fails, the
  // fields stay zero.
  if (const std::tm* local = std::localtime(&t)) when = *local;
  const std::u16string name = zp::FileNameOf(m_View->m_Doc.m_Path);
  // A reference, not a copy: the changes to top and bottom below are how the caller learns the
  // remaining area.
  CRect& r = info->m_rectDraw;
  const UINT pages = info->GetMaxPage();
  if (!settings.header.empty()) {
    const std::u16string text = zp::ExpandTemplate(settings.header, info->m_nCurPage, pages, name, when);
    ::TextOutW(dc->m_hDC, r.left, r.top, W(text), static_cast<int>(text.size()));
    // With a text height of 40 the rule lies 50 below the old top and the area starts at 60.
    const int y = r.top + th + quarter;
    ::MoveToEx(dc->m_hDC, r.left, y, nullptr);
    ::LineTo(dc->m_hDC, r.right, y);
    r.top = y + quarter;
  }
  if (!settings.footer.empty()) {
    const std::u16string text = zp::ExpandTemplate(settings.footer, info->m_nCurPage, pages, name, when);
    ::TextOutW(dc->m_hDC, r.left, r.bottom - th, W(text), static_cast<int>(text.size()));
    // The header's mirror image: the text stands on the bottom edge, the rule a quarter of the
    // text height above it, and the area ends another quarter higher.
    const int y = r.bottom - th - quarter;
    ::MoveToEx(dc->m_hDC, r.left, y, nullptr);
    ::LineTo(dc->m_hDC, r.right, y);
    r.bottom = y - quarter;
  }
}

// Draws the src part of the picture, or of the video, into dst and, if asked, the shapes over it.
// The shapes go through the view's own selection object, whose mapping is borrowed for the paper
// and given back at the end.
void CImagePrinter::PrintImage(CDC* dc, const CRect& src, const CRect& dst, bool with_shapes) {
  if (m_View->m_Doc.m_Image != nullptr) {
    dib_draw(m_View->m_Doc.m_Image, dc->m_hDC, &dst, &src);
  } else {
    m_View->PrintVideo(dc->m_hDC, dst, src);
  }
  zl::CLayerSet& layers = m_View->m_Layers;
  zl::CShapeSelection* sel = layers.selection_.get();
  if (!with_shapes || sel == nullptr || zv::views::Services().astronomy) return;
  // The shapes are stored in picture coordinates; this ratio and origin carry them to the paper. A
  // picture 1280 high printed 6400 high gives a factor of 5. The one ratio serves both directions,
  // since Print keeps the picture's proportions.
  sel->zoom_num = dst.Height();
  sel->zoom_den = std::max(1, static_cast<int>(src.Height()));
  sel->origin = {dst.left, dst.top};
  // Saves the clip region, background mode and selected objects together, so that the single
  // RestoreDC below undoes all that the shape drawing changes.
  const int saved = ::SaveDC(dc->m_hDC);
  // The clip region is in device units.
  POINT corners[2] = {{dst.left, dst.top}, {dst.right, dst.bottom}};
  ::LPtoDP(dc->m_hDC, corners, 2);
  // Shapes may reach beyond the picture; the clip keeps them off the header, the footer and the
  // table. SelectClipRgn works on a copy, so the region can be deleted at once.
  HRGN clip = ::CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
  ::SelectClipRgn(dc->m_hDC, clip);
  ::DeleteObject(clip);
  // The labels at their screen size on paper.
  LOGFONTW label{};
  HFONT screen_label = zl::LayerLabelFont();
  HFONT font = nullptr;
  // Without a scaled copy the screen's label font is used as it is. Only the copy made here is
  // deleted, and only after RestoreDC has taken it out of the DC.
  if (screen_label && ::GetObjectW(screen_label, sizeof label, &label)) {
    const ScreenDpi screen;
    label.lfHeight = ::MulDiv(label.lfHeight, std::max(1, dc->GetDeviceCaps(LOGPIXELSY)), screen.y);
    label.lfWidth = ::MulDiv(label.lfWidth, std::max(1, dc->GetDeviceCaps(LOGPIXELSX)), screen.x);
    font = ::CreateFontIndirectW(&label);
  }
  ::SetBkMode(dc->m_hDC, TRANSPARENT);
  zl::DrawLayerSet(dc->m_hDC, layers, font ? font : screen_label, false);
  ::RestoreDC(dc->m_hDC, saved);
  if (font) ::DeleteObject(font);
  // The selection still holds the paper's zoom and origin; the view puts its own back, and the
  // layers are marked for redrawing.
  m_View->SyncLayerMapping();
  layers.redraw_ = 1;
}

// Prints up to rows table rows from row first on, each pitch high, starting at top. Print calls it
// for the rows below the picture as well as for the later pages.
void CImagePrinter::PrintMeasureTable(CDC* dc, CPrintInfo* info, int top, int rows, int first, int pitch) {
  const zl::CLayerSet& layers = m_View->m_Layers;
  const std::vector<zp::TableRow> table = zp::RowsOfPage(ShapesPerLayer(layers), first, rows);
  const zl::LayerSettings& state = zl::LayerState().settings;
  const CRect& area = info->m_rectDraw;
  int total = 0;
  // Only the visible columns share the width. The bounds on kind protect the arrays of widths,
  // titles and cells it indexes, and the loop that draws the cells must skip exactly the same
  // columns.
  for (const zl::MeasureColumn& c : state.columns)
    if (c.visible && c.kind >= 0 && c.kind < 12) total += std::max(0, state.widths[c.kind]);
  int y = top;
  for (const zp::TableRow& row : table) {
    const CRect line(area.left, y, area.right, y + pitch);
    // A layer's name runs across the whole line rather than in the columns, so it prints even when
    // no column is visible.
    if (row.kind == zp::TableRow::kLayerName) {
      const char16_t* name = layers.layers_[static_cast<size_t>(row.layer)]->name_;
      CRect cell = line;
      ::DrawTextW(dc->m_hDC, reinterpret_cast<const WCHAR*>(name), -1, &cell,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    } else if (total > 0) {
      zl::MeasureRow cells;
      if (row.kind == zp::TableRow::kShape)
        layers.layers_[static_cast<size_t>(row.layer)]->GetMeasureRow(row.shape, cells);
      int x = area.left, used = 0;
      for (const zl::MeasureColumn& c : state.columns) {
        if (!c.visible || c.kind < 0 || c.kind >= 12) continue;
        used += std::max(0, state.widths[c.kind]);
        // Each right edge is worked out from the running sum, not by adding rounded widths, so the
        // last column ends exactly at the area's edge. Three equal columns on a width of 1000 end
        // at 333, 667 and 1000.
        const int right = area.left + ::MulDiv(area.Width(), used, total);
        CRect cell(x, line.top, right, line.bottom);
        const std::u16string& text =
            row.kind == zp::TableRow::kTitles ? state.column_titles[c.kind] : cells.cells[c.kind];
        ::DrawTextW(dc->m_hDC, W(text), static_cast<int>(text.size()), &cell,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        x = right;
      }
    }
    // The line is used up even when nothing was drawn in it, which keeps the rows where the page
    // arithmetic expects them.
    y += pitch;
  }
}

// Draws one page. The font, sizes and layout are worked out afresh for each page; only the page
// count and the print time are carried over from BeginPrinting.
void CImagePrinter::Print(CDC* dc, CPrintInfo* info) {
  PrintSetup s;
  if (!SetUpPrint(*m_View, dc, &s)) return;
  // COLORONCOLOR drops surplus rows and columns when shrinking; the default mode would combine
  // them bit by bit and spoil the colours.
  const int old_stretch = ::SetStretchBltMode(dc->m_hDC, COLORONCOLOR);
  const int old_bk = ::SetBkMode(dc->m_hDC, TRANSPARENT);
  HGDIOBJ old_font = ::SelectObject(dc->m_hDC, s.font);
  PrintHeaderFooter(dc, info);
  // Copied only now, after PrintHeaderFooter has taken its bands off the rectangle.
  const CRect area = info->m_rectDraw;
  const zv::views::PrintSettings& settings = zv::views::Services().print;
  // One line of height is held back for the gap under the picture. A 6000 x 8000 picture on an
  // area of 4800 x 6800 with lines of 100 gets min(1, 0.8, 0.8375) = 0.8 and prints as 4800 x
  // 6400.
  const double scale = std::min(
      {1.0, static_cast<double>(area.Width()) / s.paper.cx, static_cast<double>(area.Height() - s.line) / s.paper.cy});
  const CSize size(std::max(1, static_cast<int>(s.paper.cx * scale)),
                   std::max(1, static_cast<int>(s.paper.cy * scale)));
  const int rows = TableRows(*m_View);
  // In that example 6800 - 6400 - 100 leaves 300, room for 3 rows: a longer table continues on
  // page 2 or starts there, depending on the style.
  const zp::PageGeometry g{settings.style, rows, area.Height(), s.line, size.cy};
  if (info->m_nCurPage <= 1) {
    const int below = zp::RowsOnFirstPage(g);
    CRect dst;
    dst.left = area.left + (area.Width() - size.cx) / 2;
    // The picture, the gap line and the rows below are centred as one block. For an area of 1000,
    // a picture of 500 and 5 rows of 20, the top margin is (1000 - 120 - 500) / 2 = 190, and as
    // much is left at the bottom.
    dst.top = below > 0 ? area.top + (area.Height() - (below + 1) * s.line - size.cy) / 2
                        : area.top + (area.Height() - size.cy) / 2;
    dst.right = dst.left + size.cx;
    dst.bottom = dst.top + size.cy;
    PrintImage(dc, CRect(0, 0, s.width, s.height), dst, settings.item && rows > 0);
    if (below > 0) PrintMeasureTable(dc, info, dst.bottom + s.line, below, 0, s.line);
  } else if (rows > 0) {
    const int per_page = std::max(1, zp::RowsIn(area.Height(), s.line));
    // The height left over is spread over the rows, and what the division still leaves is halved
    // above and below. An area of 1000 with lines of 35 holds 28 rows; each becomes 35 high and 10
    // units remain above and below.
    const int pitch = std::max(1, area.Height() / per_page);
    const int top = area.top + (area.Height() - per_page * pitch) / 2;
    // Continues where the page before stopped: with 10 rows on page 1 and 30 to a page, page 3
    // starts at row 40. Asking for more rows than are left is fine, as RowsOfPage ends with the
    // table.
    PrintMeasureTable(dc, info, top, per_page, zp::FirstRowOfPage(g, info->m_nCurPage), pitch);
  }
  ::SelectObject(dc->m_hDC, old_font);
  ::SetBkMode(dc->m_hDC, old_bk);
  ::SetStretchBltMode(dc->m_hDC, old_stretch);
}

// ---- export ----

void CImagePrinter::OnUpdateExport(CCmdUI* ui) {
  ui->Enable(m_View->m_Layers.GetShapeCount() > 0);
}

void CImagePrinter::OnExport(UINT id) {
  if (m_View->m_Layers.GetShapeCount() <= 0) return;
  if (id == IDM_EXPORT_IMAGE)
    m_View->OnExportImage();   // a live window's own first (none in full screen)
  else
    ExportExcel();
}

// Returns a new 24-bit picture with the shapes drawn in, or null on failure; the caller frees it
// with dib_free. The source picture is not changed.
PackedDib* CImagePrinter::RenderWithLayers(const PackedDib* image) const {
  if (image == nullptr) return nullptr;
  const int32_t w = dib_width(image), h = std::abs(dib_height(image));
  if (w <= 0 || h <= 0) return nullptr;
  HDC screen = ::GetDC(nullptr);
  HDC mem = screen != nullptr ? ::CreateCompatibleDC(screen) : nullptr;
  // Made from the screen DC, not from mem: a fresh memory DC holds a monochrome bitmap, and a
  // bitmap compatible with it would be monochrome too.
  HBITMAP bitmap = screen != nullptr ? ::CreateCompatibleBitmap(screen, w, h) : nullptr;
  PackedDib* out = nullptr;
  if (mem != nullptr && bitmap != nullptr) {
    HGDIOBJ old = ::SelectObject(mem, bitmap);
    RECT r{0, 0, w, h};
    dib_draw(image, mem, &r, &r);
    zl::CLayerSet& layers = m_View->m_Layers;
    zl::CShapeSelection* sel = layers.selection_.get();
    if (!zv::views::Services().astronomy && sel != nullptr) {
      // The shapes at the picture's own scale, without selection handles.
      const zl::CShapeSelection saved = *sel;
      sel->zoom_num = sel->zoom_den = 1;
      sel->origin = {0, 0};
      sel->active = 0;
      ::SetBkMode(mem, TRANSPARENT);
      // Every layer, hidden ones too: the picture carries all the measurements the sheet lists.
      zl::DrawLayerSet(mem, layers, zl::LayerLabelFont(), true);
      sel->zoom_num = saved.zoom_num;
      sel->zoom_den = saved.zoom_den;
      sel->origin = saved.origin;
      sel->active = saved.active;
    }
    ::SelectObject(mem, old);
    // The bitmap had to leave mem before this point, since GetDIBits requires that it is not
    // selected into a DC.
    out = dib_create_for_writing(w, h, 24);
    if (out != nullptr) {
      // The header's size, planes and pixels per metre come from the image.
      out->biXPelsPerMeter = image->biXPelsPerMeter;
      out->biYPelsPerMeter = image->biYPelsPerMeter;
      if (::GetDIBits(mem, bitmap, 0, static_cast<UINT>(h), dib_bits(out), reinterpret_cast<BITMAPINFO*>(out),
                      DIB_RGB_COLORS) <= 0) {
        dib_free(out);
        out = nullptr;
      }
      // GetDIBits may fill in header fields of its own; these are set back to a plain uncompressed
      // picture without a colour table.
      if (out != nullptr) {
        out->biCompression = 0;
        out->biSizeImage = 0;
        out->biClrUsed = 0;
        out->biClrImportant = 0;
      }
    }
  }
  // Each handle is tested by itself, so this one exit also serves the cases where only some of
  // them could be made.
  if (bitmap != nullptr) ::DeleteObject(bitmap);
  if (mem != nullptr) ::DeleteDC(mem);
  if (screen != nullptr) ::ReleaseDC(nullptr, screen);
  return out;
}

void CImagePrinter::ExportImage() {
  double ppm = 0;
  // The picture from GetExportPicture is this method's to pass on or free: the frame receives it
  // for a new window, and without a frame it is freed here.
  PackedDib* picture = m_View->GetExportPicture(&ppm);
  if (picture == nullptr) return;
  CaptureInfo capture{};
  const bool has_capture = m_View->m_Doc.m_FileInfo.capture.valid != 0;
  // Copied into a local, whose address is passed on only when the capture data is valid.
  if (has_capture) capture = m_View->m_Doc.m_FileInfo.capture;
  if (m_View->m_Frame != nullptr)
    m_View->m_Frame->OpenPicture(picture, has_capture ? &capture : nullptr, m_View->m_Calibrated, ppm);
  else
    dib_free(picture);
}

void CImagePrinter::ExportExcel() {
  PackedDib* picture = m_View->GetExportPicture(nullptr);
  if (picture == nullptr) return;
  {
    CWaitCursor wait;
    // The export only reads the picture, through the bitmap header it starts with; it is freed
    // after the call whatever the outcome.
    zl::ExportMeasureExcel(m_View->m_Layers, reinterpret_cast<const BITMAPINFOHEADER*>(picture));
  }
  dib_free(picture);
}

// ---- print preview with translated texts ----

namespace {

// The translation of key, empty without one.
std::u16string Translated(const char* key) {
  return zv::views::ImageDialogText(key, u"");
}

bool LanguageIs(const char* code) {
  const char* current = zv::views::Services().current_language ? zv::views::Services().current_language() : nullptr;
  // No language service, or one that answers null, counts as English.
  if (current == nullptr) current = "en";
  return std::strcmp(current, code) == 0;
}

}   // namespace

// The preview of an image window: its page texts and the pages button's caption translated.
class CPreviewView2 : public CPreviewView {
  DECLARE_DYNCREATE(CPreviewView2)
 public:
  // Shows the page text in the main window's status line. The description holds two formats parted
  // by a line break: the first for a single page, the second for a range.
  void OnDisplayPageNumber(UINT page, UINT pages_displayed) override {
    CString desc = m_pPreviewInfo ? m_pPreviewInfo->m_strPageDesc : CString();
    const std::u16string translated = Translated("ids_page_desc");
    if (!translated.empty()) {
      // The texts keep "\n" as two characters; the line break is what separates the formats.
      std::u16string t;
      for (size_t i = 0; i < translated.size(); ++i) {
        // Only the backslash and n pair is converted; a backslash before another character, or at
        // the end, stays as it is.
        if (translated[i] == u'\\' && i + 1 < translated.size() && translated[i + 1] == u'n') {
          t.push_back(u'\n');
          ++i;
        } else {
          t.push_back(translated[i]);
        }
      }
      desc = W(t);
    }
    const int line = desc.Find(L'\n');
    CString format;
    // Without a line break the formats cannot be told apart, and no message is shown.
    if (pages_displayed == 1) {
      if (line < 0) return;
      format = desc.Left(line);
    } else {
      if (line < 0) return;
      format = desc.Mid(line + 1);
      const int end = format.Find(L'\n');
      if (end >= 0) format = format.Left(end);
    }
    if (format.IsEmpty()) return;
    WCHAR text[80] = {};
    // The range format takes the first and last page: two pages shown from page 3 on give 3 and 4.
    if (pages_displayed == 1)
      ::wsprintfW(text, format, page);
    else
      ::wsprintfW(text, format, page, page + pages_displayed - 1);
    if (text[0] != 0)
      if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(text));
  }

 protected:
  // The caption names what a click will do, not the present state: with one page shown it offers
  // two. It runs on each idle update, so the translation has to be applied here; a caption set
  // once would be overwritten.
  void OnUpdateNumPage(CCmdUI* ui) {
    const UINT shown = m_nZoomState == ZOOM_OUT ? m_nZoomOutPages : 1;
    CString text;
    text.LoadString(shown == 1 ? AFX_IDS_TWOPAGE : AFX_IDS_ONEPAGE);
    const std::u16string translated = Translated(shown == 1 ? "ids_pp_twop" : "ids_pp_onep");
    if (!translated.empty()) text = W(translated);
    ui->SetText(text);
    const UINT max_page = m_pPreviewInfo ? m_pPreviewInfo->GetMaxPage() : 1;
    // The number of pages can be switched only in the zoomed-out state and when there is more than
    // one page to show.
    ui->Enable(m_nZoomState == ZOOM_OUT && max_page > 1);
  }
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CPreviewView2, CPreviewView)

BEGIN_MESSAGE_MAP(CPreviewView2, CPreviewView)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_NUMPAGE, OnUpdateNumPage)
END_MESSAGE_MAP()

BOOL CImagePrinter::DoPrintPreviewTranslated(CPrintPreviewState* state) {
  // The only failure reported. Past this point the preview is running and owns a use of state, so
  // the exits below answer TRUE even when the toolbar cannot be found; otherwise the caller would
  // delete state under it.
  if (!m_View->DoPrintPreview(AFX_IDD_PREVIEW_TOOLBAR, m_View, RUNTIME_CLASS(CPreviewView2), state)) return FALSE;
  auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
  // While the preview is open its view sits in the frame's first pane, which is how it is found
  // here.
  CWnd* pane = frame ? frame->GetDlgItem(AFX_IDW_PANE_FIRST) : nullptr;
  auto* preview = pane ? dynamic_cast<CPreviewView*>(CWnd::FromHandlePermanent(pane->m_hWnd)) : nullptr;
  CDialogBar* bar = preview ? preview->GetToolBar() : nullptr;
  if (bar == nullptr || bar->m_hWnd == nullptr) return TRUE;
  if (!LanguageIs("en")) {
    // The page-number button is left out, since OnUpdateNumPage sets its caption. A key without a
    // translation keeps the caption from the toolbar's template.
    const std::pair<UINT, const char*> captions[] = {
        {AFX_ID_PREVIEW_PRINT, "ids_pp_print"},     {AFX_ID_PREVIEW_NEXT, "ids_pp_next"},
        {AFX_ID_PREVIEW_PREV, "ids_pp_prev"},       {AFX_ID_PREVIEW_ZOOMIN, "ids_pp_zoomin"},
        {AFX_ID_PREVIEW_ZOOMOUT, "ids_pp_zoomout"}, {AFX_ID_PREVIEW_CLOSE, "ids_close"}};
    for (const auto& [id, key] : captions) {
      const std::u16string text = Translated(key);
      if (!text.empty()) ::SetDlgItemTextW(bar->m_hWnd, static_cast<int>(id), W(text));
    }
  }
  if (LanguageIs("pl")) {
    // Polish captions are longer: each button 48 pixels wider, moved right by 48 per place.
    const UINT order[] = {AFX_ID_PREVIEW_PRINT,  AFX_ID_PREVIEW_NEXT,    AFX_ID_PREVIEW_PREV, AFX_ID_PREVIEW_NUMPAGE,
                          AFX_ID_PREVIEW_ZOOMIN, AFX_ID_PREVIEW_ZOOMOUT, AFX_ID_PREVIEW_CLOSE};
    for (int i = 0; i < 7; ++i) {
      HWND button = ::GetDlgItem(bar->m_hWnd, static_cast<int>(order[i]));
      if (button == nullptr) continue;
      RECT r;
      ::GetWindowRect(button, &r);
      ::MapWindowPoints(nullptr, bar->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
      ::SetWindowPos(button, nullptr, r.left + 48 * i, r.top, r.right - r.left + 48, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // Runs the update handlers at once, so the page-number button has its translated caption and
  // state without waiting for the next idle time.
  bar->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
  if (frame) frame->RecalcLayout();
  return TRUE;
}
