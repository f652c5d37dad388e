// Printing, print preview and export of an image view: the header and footer from their templates,
// the picture at its screen size on paper (shrunk to fit, never enlarged) with its measurement
// shapes, the measurement table below it or on pages of its own, the preview with translated texts;
// Export to image and to a spreadsheet with the measurements drawn on the picture. The view owns one
// and routes the Print, Print Preview and Export commands to it; what only a live view does (the
// video on paper, holding it still, no preview in full screen) the printer asks of the view.
#pragma once

// clang-format off
#include "platform/afx/afxwin.h"   // first: windows.h before the C library's time types
// clang-format on

#include <ctime>

#include "app/image/core/dib.h"

class CScopeView;

class CImagePrinter : public CCmdTarget {
 public:
  explicit CImagePrinter(CScopeView* view) : m_View(view) {}
  CImagePrinter(const CImagePrinter&) = delete;
  CImagePrinter& operator=(const CImagePrinter&) = delete;

  // There is something to print: a picture, or the video of a live or video window.
  bool CanPrint() const;
  // The view's printing steps: the page count and the print time, one page, the end.
  void BeginPrinting(CDC* dc, CPrintInfo* info);
  void Print(CDC* dc, CPrintInfo* info);
  void EndPrinting();
  // The table row (1 the first layer's name) as layer and shape (-1 the name row); false beyond it.
  bool FindTableRow(int row, int* layer, int* shape) const;

  // A new 24-bit picture of image with the measurement layers drawn on it, or null; image stays.
  PackedDib* RenderWithLayers(const PackedDib* image) const;
  // Export to image: the view's export picture with its measurements in a new image window.
  void ExportImage();

 private:
  void OnPrint();
  void OnPrintDirect();
  void OnPrintPreview();
  void OnUpdatePrint(CCmdUI* ui);
  void OnUpdatePrintPreview(CCmdUI* ui);
  void OnExport(UINT id);
  void OnUpdateExport(CCmdUI* ui);
  void ExportExcel();
  // The preview with the translated tool bar; FALSE when it could not start.
  BOOL DoPrintPreviewTranslated(CPrintPreviewState* state);
  // The print layout's parts: the header and footer (the drawing rectangle shrinks by them), the
  // picture from src into dst, and rows of the table from the row first at the given pitch.
  void PrintHeaderFooter(CDC* dc, CPrintInfo* info);
  void PrintImage(CDC* dc, const CRect& src, const CRect& dst, bool with_shapes);
  void PrintMeasureTable(CDC* dc, CPrintInfo* info, int top, int rows, int first, int pitch);

  CScopeView* m_View;
  std::time_t m_PrintTime = 0;
  DECLARE_MESSAGE_MAP()
};
