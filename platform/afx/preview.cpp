// Print preview: the frame's preview mode, the preview's dialog bar and the preview view.
#include <algorithm>

#include "platform/afx/afxdlgs.h"
#include "platform/afx/afxwin.h"
#include "platform/afx/ext/afxres.h"
#include "platform/afx/ext/pane.h"

// ---- the frame's preview mode ----

void CFrameWnd::OnSetPreviewMode(BOOL preview, CPrintPreviewState* state) {
  if (state == nullptr) return;
  if (preview) {
    // SetMenu with null detaches the menu without destroying it, so leaving the mode can attach
    // the same handle again.
    state->hMenu = ::GetMenu(m_hWnd);
    if (state->hMenu) ::SetMenu(m_hWnd, nullptr);
    state->hAccelTable = m_hAccelTable;
    state->hidden.clear();
    // Children already hidden are left off the list, so leaving the mode doesn't show windows that
    // were hidden before it.
    for (HWND child = ::GetTopWindow(m_hWnd); child; child = ::GetNextWindow(child, GW_HWNDNEXT))
      if (::IsWindowVisible(child)) state->hidden.push_back(child);
    for (HWND child : state->hidden) ::ShowWindow(child, SW_HIDE);
    // The client gives its pane id to the preview for the time being.
    if (HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST)) {
      // The preview view takes AFX_IDW_PANE_FIRST next, and RecalcPreviewLayout and
      // AfxPreviewCloseProc look it up by that id; with two holders the lookup would be ambiguous.
      state->mainPane = pane;
      ::SetWindowLongPtrW(pane, GWLP_ID, AFX_IDW_PANE_SAVE);
    }
    m_lpfnCloseProc = state->lpfnCloseProc ? state->lpfnCloseProc : AfxPreviewCloseProc;
  } else {
    m_lpfnCloseProc = nullptr;
    if (state->mainPane && ::IsWindow(state->mainPane))
      ::SetWindowLongPtrW(state->mainPane, GWLP_ID, AFX_IDW_PANE_FIRST);
    for (HWND child : state->hidden)
      if (::IsWindow(child)) ::ShowWindow(child, SW_SHOWNA);
    state->hidden.clear();
    if (state->hMenu) ::SetMenu(m_hWnd, state->hMenu);
    m_hAccelTable = state->hAccelTable;
  }
}

// Stacks the bar over the pane: the bar keeps its height and takes the full client width, the pane
// gets the rest. With a client of 800 by 600 and a bar 30 high, the pane goes to (0, 30) with 800
// by 570. FALSE means that the frame isn't in preview mode and nothing was moved.
BOOL CFrameWnd::RecalcPreviewLayout() {
  if (!IsInPreviewMode()) return FALSE;
  CRect client;
  GetClientRect(&client);
  if (HWND bar = ::GetDlgItem(m_hWnd, AFX_IDW_PREVIEW_BAR)) {
    CRect r;
    ::GetWindowRect(bar, &r);
    ::SetWindowPos(bar, nullptr, 0, 0, client.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    client.top += r.Height();
  }
  if (HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST))
    ::SetWindowPos(pane, nullptr, client.left, client.top, client.Width(),
                   std::max(0, static_cast<int>(client.Height())), SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

// Turns a close of the frame into a close of the preview. The class test is made on the permanent
// object behind the handle, since a temporary wrapper would not be a CPreviewView. TRUE means that
// a preview took the close.
BOOL AfxPreviewCloseProc(CFrameWnd* frame) {
  CWnd* pane = frame ? frame->GetDlgItem(AFX_IDW_PANE_FIRST) : nullptr;
  CWnd* view = pane ? CWnd::FromHandlePermanent(pane->m_hWnd) : nullptr;
  if (view && view->IsKindOf(RUNTIME_CLASS(CPreviewView))) {
    view->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE, 0);
    return TRUE;
  }
  return FALSE;
}

// ---- CDialogBar ----

IMPLEMENT_DYNAMIC(CDialogBar, CDialog)

BEGIN_MESSAGE_MAP(CDialogBar, CDialog)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

BOOL CDialogBar::Create(CWnd* parent, LPCWSTR tmpl, UINT, UINT id) {
  if (!CDialog::Create(tmpl, parent)) return FALSE;
  SetDlgCtrlID(static_cast<int>(id));
  CRect r;
  GetWindowRect(&r);
  m_sizeDefault = CSize(r.Width(), r.Height() + 2);   // a line of border below the buttons
  ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, r.Width(), m_sizeDefault.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  return TRUE;
}

BOOL CDialogBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The buttons' commands belong to the frame and what it routes to.
  if (CWnd* parent = GetParent()) {
    parent->SendMessage(WM_COMMAND, wParam, lParam);
    return TRUE;
  }
  return FALSE;
}

LRESULT CDialogBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
  CWnd* parent = GetParent();
  auto* target = parent ? static_cast<CCmdTarget*>(parent) : nullptr;
  if (target == nullptr || !IsWindowVisible()) return 0;
  CCmdUI state;
  for (HWND child = ::GetTopWindow(m_hWnd); child; child = ::GetNextWindow(child, GW_HWNDNEXT)) {
    state.m_nID = static_cast<UINT>(::GetDlgCtrlID(child));
    if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(-1)) continue;
    state.m_pOther = CWnd::FromHandle(child);
    state.DoUpdate(target, static_cast<BOOL>(wParam));
  }
  return 0;
}

// DoPrintPreview sets m_bAutoDelete after Create has succeeded, so it can delete a bar that failed
// to be created without a second delete from here.
void CDialogBar::PostNcDestroy() {
  if (m_bAutoDelete) delete this;
}

// ---- CView: starting and ending a preview ----

void CView::OnFilePrintPreview() {
  auto* state = new CPrintPreviewState;
  if (!DoPrintPreview(AFX_IDD_PREVIEW_TOOLBAR, this, RUNTIME_CLASS(CPreviewView), state)) {
    AfxMessageBox(AFX_IDP_COMMAND_FAILURE, MB_OK | MB_ICONEXCLAMATION);
    delete state;
  }
}

// Builds the preview in an order that matters: the frame is switched first, which frees the pane
// id, then the bar and the view are created, then the print view is attached and the layout run.
// FALSE leaves state with the caller, TRUE means that the view has taken it and deletes it in its
// destructor.
BOOL CView::DoPrintPreview(UINT toolbar_id, CView* print_view, CRuntimeClass* preview_class,
                           CPrintPreviewState* state) {
  auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
  if (frame == nullptr || preview_class == nullptr || state == nullptr) return FALSE;
  CObject* obj = preview_class->CreateObject();
  auto* view = obj ? dynamic_cast<CPreviewView*>(obj) : nullptr;
  if (view == nullptr) {
    delete obj;
    return FALSE;
  }
  view->m_pOrigView = this;
  state->pViewActiveOld = frame->GetActiveView();
  frame->OnSetPreviewMode(TRUE, state);
  auto* bar = new CDialogBar;
  if (!bar->Create(frame, toolbar_id, CBRS_TOP, AFX_IDW_PREVIEW_BAR)) {
    frame->OnSetPreviewMode(FALSE, state);
    delete bar;
    // The view has no window yet, so PostNcDestroy can't free it and it is deleted by hand. Its
    // state pointer must be null here, as state stays with the caller.
    view->m_pPreviewState = nullptr;
    delete view;
    return FALSE;
  }
  bar->m_bAutoDelete = TRUE;
  view->m_pToolBar = bar;
  CCreateContext context;
  context.m_pCurrentFrame = frame;
  if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 0, 0), frame, AFX_IDW_PANE_FIRST,
                    &context)) {
    // The view released itself.
    frame->OnSetPreviewMode(FALSE, state);
    bar->DestroyWindow();
    frame->RecalcLayout();
    return FALSE;
  }
  view->m_pPreviewState = state;   // the preview's own from here on
  if (state->pViewActiveOld) state->pViewActiveOld->OnActivateView(FALSE, state->pViewActiveOld, state->pViewActiveOld);
  if (view->SetPrintView(print_view)) {
    frame->SetActiveView(view, TRUE);
    bar->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    frame->RecalcLayout();
    frame->UpdateWindow();
  } else {
    // Closes by the same path as the bar's close command, which deletes the view and state with
    // it. The function still returns TRUE, since FALSE would make OnFilePrintPreview delete state
    // a second time.
    view->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE, 0);
  }
  return TRUE;
}

// Undoes DoPrintPreview. When called from OnPreviewClose, dc, info and state all belong to
// preview, whose DestroyWindow ends in PostNcDestroy and delete, so whatever uses them has to come
// before that call.
void CView::OnEndPrintPreview(CDC* dc, CPrintInfo* info, POINT, CPreviewView* preview) {
  OnEndPrinting(dc, info);
  auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
  CPrintPreviewState* state = preview->m_pPreviewState;
  if (frame) {
    frame->OnSetPreviewMode(FALSE, state);
    // The frame's active view again: the old one of a frame of its own; a child frame keeps its own.
    CView* old = state ? state->pViewActiveOld : nullptr;
    frame->SetActiveView(frame == GetParentFrame() ? old : nullptr, FALSE);
    if (frame != GetParentFrame()) OnActivateView(TRUE, this, this);
  }
  preview->DestroyWindow();
  if (frame) {
    // The layout waits until the preview window is gone, because until then two children can carry
    // AFX_IDW_PANE_FIRST.
    frame->RecalcLayout();
    frame->SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE, 0);
    frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
}

// ---- CPreviewView ----

IMPLEMENT_DYNCREATE(CPreviewView, CScrollView)

BEGIN_MESSAGE_MAP(CPreviewView, CScrollView)
ON_COMMAND(AFX_ID_PREVIEW_CLOSE, OnPreviewClose)
ON_COMMAND(AFX_ID_PREVIEW_PRINT, OnPreviewPrint)
ON_COMMAND(AFX_ID_PREVIEW_NEXT, OnNextPage)
ON_COMMAND(AFX_ID_PREVIEW_PREV, OnPrevPage)
ON_COMMAND(AFX_ID_PREVIEW_NUMPAGE, OnNumPageChange)
ON_COMMAND(AFX_ID_PREVIEW_ZOOMIN, OnZoomIn)
ON_COMMAND(AFX_ID_PREVIEW_ZOOMOUT, OnZoomOut)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_NEXT, OnUpdateNextPage)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_PREV, OnUpdatePrevPage)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_NUMPAGE, OnUpdateNumPageChange)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_ZOOMIN, OnUpdateZoomIn)
ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_ZOOMOUT, OnUpdateZoomOut)
ON_WM_LBUTTONDOWN()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
END_MESSAGE_MAP()

CPreviewView::~CPreviewView() {
  DropPages();
  // The HDC belongs to the print dialog inside m_pPreviewInfo, so it is detached before the info
  // is deleted; otherwise m_dcPrint's destructor would delete a handle it doesn't own.
  m_dcPrint.Detach();
  delete m_pPreviewInfo;
  delete m_pPreviewState;
}

// The object is made by CreateObject and lives as long as its window, so a method that leads to
// DestroyWindow must not touch a member afterwards.
void CPreviewView::PostNcDestroy() {
  delete this;
}

BOOL CPreviewView::SetPrintView(CView* print_view) {
  if (print_view == nullptr) return FALSE;
  m_pPrintView = print_view;
  m_pPreviewInfo = new CPrintInfo;
  m_pPreviewInfo->m_bPreview = TRUE;
  if (!print_view->OnPreparePrinting(m_pPreviewInfo) || m_pPreviewInfo->m_pPD->m_pd.hDC == nullptr) return FALSE;
  m_dcPrint.Attach(m_pPreviewInfo->m_pPD->m_pd.hDC);
  m_dcPrint.m_bPrinting = TRUE;
  m_pageDevice = CSize(m_dcPrint.GetDeviceCaps(HORZRES), m_dcPrint.GetDeviceCaps(VERTRES));
  if (m_pageDevice.cx <= 0 || m_pageDevice.cy <= 0) {
    // A printer without a page to draw on.
    AfxMessageBox(AFX_IDP_FAILED_TO_START_PRINT, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  print_view->OnBeginPrinting(&m_dcPrint, m_pPreviewInfo);
  // Read after OnBeginPrinting, so that counts and limits a view sets there take effect. Any
  // m_nNumPreviewPages other than 2 gives one page.
  m_nPages = m_nZoomOutPages = m_pPreviewInfo->m_nNumPreviewPages == 2 ? 2 : 1;
  // Two pages side by side only when there are two.
  if (m_pPreviewInfo->GetMaxPage() == m_pPreviewInfo->GetMinPage()) m_nPages = m_nZoomOutPages = 1;
  m_nCurrentPage = m_pPreviewInfo->GetMinPage();
  // Layout returns without setting scroll sizes while the client area is empty, and the view is
  // created with an empty rectangle, so CScrollView gets a mapping mode first.
  SetScrollSizes(MM_TEXT, CSize(1, 1));
  Layout();
  OnDisplayPageNumber(m_nCurrentPage, m_nPages);
  return TRUE;
}

// m_strPageDesc holds two formats split by a newline, the first for one page and the second for
// several. With "Page %u\nPages %u-%u\n", page 3 and two pages shown, the second is cut out at its
// own newline and gives "Pages 3-4". Without a newline no message is sent.
void CPreviewView::OnDisplayPageNumber(UINT page, UINT pages_displayed) {
  if (m_pPreviewInfo == nullptr) return;
  const CString& desc = m_pPreviewInfo->m_strPageDesc;
  const int line = desc.Find(L'\n');
  if (line < 0) return;
  CString format = pages_displayed == 1 ? desc.Left(line) : desc.Mid(line + 1);
  if (pages_displayed != 1) {
    const int end = format.Find(L'\n');
    if (end >= 0) format = format.Left(end);
  }
  WCHAR text[80];
  if (pages_displayed == 1)
    ::wsprintfW(text, format, page);
  else
    ::wsprintfW(text, format, page, page + pages_displayed - 1);
  if (text[0] != 0) {
    // The text is in a local buffer, so it is sent and not posted: the receiver must be done with
    // it before this returns.
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(text));
  }
}

void CPreviewView::OnActivateView(BOOL activate, CView* activated, CView* deactivated) {
  CView::OnActivateView(activate, activated, deactivated);
}

void CPreviewView::DropPages() {
  for (auto& [page, emf] : m_pageCache) ::DeleteEnhMetaFile(emf);
  m_pageCache.clear();
}

// Records the page once into an enhanced metafile and returns the cached one afterwards, so
// scrolling and zooming replay it without calling the print view again. The cache keeps ownership;
// the caller must not delete the handle.
HENHMETAFILE CPreviewView::RenderPage(UINT page) {
  for (auto& [n, emf] : m_pageCache)
    if (n == page) return emf;
  if (m_pPrintView == nullptr || m_dcPrint.m_hDC == nullptr) return nullptr;
  // The frame in hundredths of a millimetre of the printer's page.
  const int dpi_x = std::max(1, m_dcPrint.GetDeviceCaps(LOGPIXELSX)),
            dpi_y = std::max(1, m_dcPrint.GetDeviceCaps(LOGPIXELSY));
  // A page 4800 pixels wide at 600 dots per inch is 8 inches, and 4800 * 2540 / 600 gives 20320,
  // that is 203.2 mm.
  const RECT frame = {0, 0, ::MulDiv(m_pageDevice.cx, 2540, dpi_x), ::MulDiv(m_pageDevice.cy, 2540, dpi_y)};
  HDC meta = ::CreateEnhMetaFileW(m_dcPrint.m_hDC, nullptr, &frame, nullptr);
  if (meta == nullptr) return nullptr;
  CDC dc;
  dc.Attach(meta);
  dc.m_bPrinting = TRUE;
  // The same steps as for a page in CView::PrintJob: number and flag first, then OnPrepareDC,
  // which may clear the flag. OnPrint is then skipped and an empty page is cached.
  m_pPreviewInfo->m_nCurPage = page;
  m_pPreviewInfo->m_bContinuePrinting = TRUE;
  m_pPrintView->OnPrepareDC(&dc, m_pPreviewInfo);
  m_pPreviewInfo->m_rectDraw.SetRect(0, 0, m_pageDevice.cx, m_pageDevice.cy);
  if (m_pPreviewInfo->m_bContinuePrinting) m_pPrintView->OnPrint(&dc, m_pPreviewInfo);
  // The CDC must let go of the handle first, because CloseEnhMetaFile ends the metafile DC.
  dc.Detach();
  HENHMETAFILE emf = ::CloseEnhMetaFile(meta);
  if (emf) m_pageCache.emplace_back(page, emf);
  return emf;
}

// Computes the scroll range and m_pageRects, which OnDraw fills in order from the current page. It
// has to run again after a change of window size, zoom or page count. An empty client leaves no
// rectangles, so nothing but the background is drawn.
void CPreviewView::Layout() {
  m_pageRects.clear();
  CRect client;
  GetClientRect(&client);
  if (m_pageDevice.cx <= 0 || m_pageDevice.cy <= 0 || client.IsRectEmpty()) return;
  const int margin = 8;
  int page_h = 0, page_w = 0;
  if (m_nZoomState == ZOOM_OUT) {
    // The pages fit the window side by side.
    const int avail_h = client.Height() - 2 * margin;
    const int avail_w = (client.Width() - margin * static_cast<int>(m_nPages + 1)) / static_cast<int>(m_nPages);
    // Height decides first, and width takes over if the result is too wide. In a client of 1000 by
    // 800 two pages have (1000 - 24) / 2 = 488 each; a page of 4800 by 6600 starts 784 high and
    // 570 wide, so it becomes 488 wide and 671 high.
    page_h = avail_h;
    page_w = ::MulDiv(page_h, m_pageDevice.cx, m_pageDevice.cy);
    if (page_w > avail_w) {
      page_w = avail_w;
      page_h = ::MulDiv(page_w, m_pageDevice.cy, m_pageDevice.cx);
    }
  } else {
    // Twice the fitting height in the middle, the page at its printed size when zoomed in.
    CClientDC screen(nullptr);
    const int sy = screen.GetDeviceCaps(LOGPIXELSY), py = std::max(1, m_dcPrint.GetDeviceCaps(LOGPIXELSY));
    // Zoomed in, 6600 printer pixels at 600 dots per inch are 11 inches, which is 1056 pixels on a
    // 96 dpi screen.
    page_h = m_nZoomState == ZOOM_IN ? ::MulDiv(m_pageDevice.cy, sy, py) : 2 * (client.Height() - 2 * margin);
    page_w = ::MulDiv(page_h, m_pageDevice.cx, m_pageDevice.cy);
  }
  page_w = std::max(page_w, 1);
  page_h = std::max(page_h, 1);
  // m_nPages keeps its value while zoomed, so the pair comes back on zooming out.
  const UINT shown = m_nZoomState == ZOOM_OUT ? m_nPages : 1;
  const int total_w = static_cast<int>(shown) * page_w + static_cast<int>(shown + 1) * margin;
  const int total_h = page_h + 2 * margin;
  const int x0 = std::max(0, (client.Width() - total_w) / 2), y0 = std::max(0, (client.Height() - total_h) / 2);
  for (UINT i = 0; i < shown; ++i) {
    const int x = x0 + margin + static_cast<int>(i) * (page_w + margin);
    m_pageRects.emplace_back(x, y0 + margin, x + page_w, y0 + margin + page_h);
  }
  if (m_nZoomState == ZOOM_OUT)
    SetScrollSizes(MM_TEXT, CSize(1, 1));
  else
    SetScrollSizes(MM_TEXT, CSize(total_w, total_h));
}

BOOL CPreviewView::OnEraseBkgnd(CDC*) {
  return TRUE;   // OnDraw fills everything
}

void CPreviewView::OnSize(UINT type, int cx, int cy) {
  CScrollView::OnSize(type, cx, cy);
  Layout();
  Invalidate(FALSE);
}

void CPreviewView::OnDraw(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  CPoint scroll = GetDeviceScrollPosition();
  client.OffsetRect(scroll);
  dc->FillRect(&client, CBrush::FromHandle(::GetSysColorBrush(COLOR_APPWORKSPACE)));
  const UINT max_page = m_pPreviewInfo ? m_pPreviewInfo->GetMaxPage() : 0;
  for (size_t i = 0; i < m_pageRects.size(); ++i) {
    const UINT page = m_nCurrentPage + static_cast<UINT>(i);
    // With two rectangles and the last page current, the second one stays empty.
    if (page > max_page) break;
    CRect r = m_pageRects[i];
    CRect shadow = r;
    shadow.OffsetRect(3, 3);
    dc->FillRect(&shadow, CBrush::FromHandle(static_cast<HBRUSH>(::GetStockObject(DKGRAY_BRUSH))));
    dc->FillRect(&r, CBrush::FromHandle(static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH))));
    ::FrameRect(dc->m_hDC, &r, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    if (HENHMETAFILE emf = RenderPage(page)) {
      const int saved = ::SaveDC(dc->m_hDC);
      ::IntersectClipRect(dc->m_hDC, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
      ::PlayEnhMetaFile(dc->m_hDC, emf, &r);
      ::RestoreDC(dc->m_hDC, saved);
    }
  }
}

// Clamps to the document's limits, so callers may pass a page beyond them. The rectangles don't
// depend on the page number, so a repaint is enough.
void CPreviewView::SetCurrentPage(UINT page) {
  if (m_pPreviewInfo == nullptr) return;
  page = std::max(page, m_pPreviewInfo->GetMinPage());
  page = std::min(page, m_pPreviewInfo->GetMaxPage());
  if (page == m_nCurrentPage) return;
  m_nCurrentPage = page;
  OnDisplayPageNumber(m_nCurrentPage, m_nZoomState == ZOOM_OUT ? m_nPages : 1);
  Invalidate(FALSE);
}

// Ends the preview through the view being printed, or the original view when no print view was
// set. This object is normally deleted by the time the call returns.
void CPreviewView::OnPreviewClose() {
  if (m_pPrintView == nullptr && m_pOrigView == nullptr) {
    DestroyWindow();
    return;
  }
  CView* view = m_pPrintView ? m_pPrintView : m_pOrigView;
  if (m_pToolBar && m_pToolBar->m_hWnd) {
    m_pToolBar->DestroyWindow();
    m_pToolBar = nullptr;
  }
  if (m_pPreviewInfo == nullptr) m_pPreviewInfo = new CPrintInfo;
  view->OnEndPrintPreview(&m_dcPrint, m_pPreviewInfo, CPoint(0, 0), this);
}

void CPreviewView::OnPreviewPrint() {
  CWnd* main = AfxGetMainWnd();
  OnPreviewClose();   // destroys this view
  if (main) main->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
}

void CPreviewView::OnNextPage() {
  SetCurrentPage(m_nCurrentPage + 1);
}

void CPreviewView::OnPrevPage() {
  // The number is unsigned: from 0, subtracting 1 would wrap and SetCurrentPage would clamp it to
  // the last page.
  if (m_nCurrentPage > 1) SetCurrentPage(m_nCurrentPage - 1);
}

void CPreviewView::OnNumPageChange() {
  m_nPages = m_nPages == 1 ? 2 : 1;
  m_nZoomOutPages = m_nPages;
  Layout();
  OnDisplayPageNumber(m_nCurrentPage, m_nPages);
  Invalidate(FALSE);
}

void CPreviewView::OnZoomIn() {
  if (m_nZoomState < ZOOM_IN) ++m_nZoomState;
  Layout();
  Invalidate(FALSE);
}

void CPreviewView::OnZoomOut() {
  if (m_nZoomState > ZOOM_OUT) --m_nZoomState;
  Layout();
  Invalidate(FALSE);
}

void CPreviewView::OnLButtonDown(UINT, CPoint) {
  // A click on the page zooms in a step, and out again from the last step.
  m_nZoomState = m_nZoomState == ZOOM_IN ? static_cast<UINT>(ZOOM_OUT) : m_nZoomState + 1;
  Layout();
  Invalidate(FALSE);
}

void CPreviewView::OnUpdateNextPage(CCmdUI* ui) {
  // The last page shown is what counts: page 4 of 5 with two shown gives 4 + 2 - 1 = 5, so there
  // is no next page.
  const UINT shown = m_nZoomState == ZOOM_OUT ? m_nPages : 1;
  ui->Enable(m_pPreviewInfo && m_nCurrentPage + shown - 1 < m_pPreviewInfo->GetMaxPage());
}

void CPreviewView::OnUpdatePrevPage(CCmdUI* ui) {
  ui->Enable(m_pPreviewInfo && m_nCurrentPage > m_pPreviewInfo->GetMinPage());
}

// The label names what a click would do: with one page shown it offers two. The button works only
// when fully zoomed out and in a document of more than one page.
void CPreviewView::OnUpdateNumPageChange(CCmdUI* ui) {
  const UINT pages = m_nZoomState == ZOOM_OUT ? m_nZoomOutPages : 1;
  CString text;
  text.LoadString(pages == 1 ? AFX_IDS_TWOPAGE : AFX_IDS_ONEPAGE);
  ui->SetText(text);
  const bool one_page_document = m_pPreviewInfo && m_pPreviewInfo->GetMaxPage() == m_pPreviewInfo->GetMinPage();
  ui->Enable(m_nZoomState == ZOOM_OUT && m_pPreviewInfo && m_pPreviewInfo->GetMaxPage() != 1 && !one_page_document);
}

void CPreviewView::OnUpdateZoomIn(CCmdUI* ui) {
  ui->Enable(m_nZoomState != ZOOM_IN);
}

void CPreviewView::OnUpdateZoomOut(CCmdUI* ui) {
  ui->Enable(m_nZoomState != ZOOM_OUT);
}
