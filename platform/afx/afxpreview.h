// Print preview: the dialog bar that carries the preview's buttons and the preview view that shows
// the print view's pages, drawn through the printer's own measures, one or two at a time.
#pragma once

#include <vector>

#include "platform/afx/afxdialog.h"
#include "platform/afx/afxframe.h"

// A bar made from a dialog template, a child of its frame: laid out along the frame's top, its
// buttons' commands sent to the frame, their states kept by the frame's update handlers at idle time.
class CDialogBar : public CDialog {
  DECLARE_DYNAMIC(CDialogBar)
 public:
  BOOL Create(CWnd* parent, LPCWSTR tmpl, UINT style, UINT id);
  BOOL Create(CWnd* parent, UINT tmpl, UINT style, UINT id) {
    return Create(parent, MAKEINTRESOURCEW(tmpl), style, id);
  }
  // The bar deletes itself when its window is destroyed.
  BOOL m_bAutoDelete = FALSE;
  CSize m_sizeDefault;

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;
  BOOL PreTranslateMessage(MSG*) override { return FALSE; }

 protected:
  LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM);
  void OnOK() override {}
  void OnCancel() override {}
  DECLARE_MESSAGE_MAP()
};

class CPreviewView : public CScrollView {
  DECLARE_DYNCREATE(CPreviewView)
 public:
  CPreviewView() = default;
  ~CPreviewView() override;

  // Takes the view to preview: its preparation (no dialog: the application's printer) and its
  // OnBeginPrinting; false when it cannot print.
  virtual BOOL SetPrintView(CView* print_view);
  // Shows the page numbers in the main window's status bar.
  virtual void OnDisplayPageNumber(UINT page, UINT pages_displayed);

  enum ZoomState { ZOOM_OUT = 0, ZOOM_MIDDLE = 1, ZOOM_IN = 2 };
  UINT GetZoomState() const { return m_nZoomState; }
  UINT GetCurrentPage() const { return m_nCurrentPage; }
  UINT GetPagesShown() const { return m_nPages; }
  CDialogBar* GetToolBar() const { return m_pToolBar; }
  // The page rectangles on screen (client units) as last laid out.
  const std::vector<CRect>& PageRects() const { return m_pageRects; }

  void OnDraw(CDC* dc) override;
  void OnActivateView(BOOL activate, CView* activated, CView* deactivated) override;
  void PostNcDestroy() override;

  CPrintPreviewState* m_pPreviewState = nullptr;   // owned
  CDialogBar* m_pToolBar = nullptr;                // deletes itself
  CView* m_pOrigView = nullptr;                    // the view whose command started the preview

 protected:
  void OnPreviewClose();
  void OnPreviewPrint();
  void OnNextPage();
  void OnPrevPage();
  void OnNumPageChange();
  void OnZoomIn();
  void OnZoomOut();
  void OnUpdateNextPage(CCmdUI* ui);
  void OnUpdatePrevPage(CCmdUI* ui);
  void OnUpdateNumPageChange(CCmdUI* ui);
  void OnUpdateZoomIn(CCmdUI* ui);
  void OnUpdateZoomOut(CCmdUI* ui);
  void OnLButtonDown(UINT flags, CPoint point);
  BOOL OnEraseBkgnd(CDC* dc);
  void OnSize(UINT type, int cx, int cy);
  // The page's drawing as a metafile made against the printer, kept until the page changes.
  HENHMETAFILE RenderPage(UINT page);
  void DropPages();
  void SetCurrentPage(UINT page);
  void Layout();

  CView* m_pPrintView = nullptr;
  CPrintInfo* m_pPreviewInfo = nullptr;   // owned
  CDC m_dcPrint;                          // the printer's DC, borrowed from the print dialog
  UINT m_nPages = 1;                      // shown side by side: 1 or 2
  UINT m_nZoomOutPages = 1;
  UINT m_nZoomState = ZOOM_OUT;
  UINT m_nCurrentPage = 1;
  CSize m_pageDevice;   // the printable area in printer pixels
  std::vector<std::pair<UINT, HENHMETAFILE>> m_pageCache;
  std::vector<CRect> m_pageRects;
  DECLARE_MESSAGE_MAP()
};

// The preview's end: the frame leaves preview mode; the preview view is destroyed.
BOOL AfxPreviewCloseProc(CFrameWnd* frame);
