// Printing: the print job's information, the print dialog with the application's printer, and the
// print loop of a view (begin, one OnPrepareDC and OnPrint per page, end).
#include <cstring>

#include "platform/afx/afxdlgs.h"
#include "platform/afx/afxwin.h"
#include "platform/afx/ext/afxres.h"

namespace {

// Gives each print job its own block to free. A null or zero-sized source, or a failed allocation,
// gives null.
HGLOBAL CopyGlobal(HGLOBAL from) {
  if (from == nullptr) return nullptr;
  const SIZE_T size = ::GlobalSize(from);
  HGLOBAL to = size ? ::GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
  if (to == nullptr) return nullptr;
  void* src = ::GlobalLock(from);
  void* dst = ::GlobalLock(to);
  if (src && dst) std::memcpy(dst, src, size);
  ::GlobalUnlock(to);
  ::GlobalUnlock(from);
  return to;
}

}   // namespace

// ---- CPrintInfo ----

CPrintInfo::CPrintInfo() : m_pPD(new CPrintDialog(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION)) {
  // The limits live in the print dialog's structure, so m_pPD has to exist first. 0xFFFF is the
  // largest page number its WORD fields hold.
  SetMinPage(1);
  SetMaxPage(0xFFFF);
  m_pPD->m_pd.nFromPage = 1;
  m_pPD->m_pd.nToPage = 0xFFFF;
  m_strPageDesc.LoadString(AFX_IDS_PREVIEW_PAGEDESC);
}

CPrintInfo::~CPrintInfo() {
  // The print dialog's DEVMODE and DEVNAMES are this job's own copies.
  if (m_pPD->m_pd.hDevMode) ::GlobalFree(m_pPD->m_pd.hDevMode);
  if (m_pPD->m_pd.hDevNames) ::GlobalFree(m_pPD->m_pd.hDevNames);
  delete m_pPD;
}

// Clamped before the cast to WORD, as 70000 would otherwise become 4464.
void CPrintInfo::SetMinPage(UINT n) {
  m_pPD->m_pd.nMinPage = static_cast<WORD>(n > 0xFFFF ? 0xFFFF : n);
}
void CPrintInfo::SetMaxPage(UINT n) {
  m_pPD->m_pd.nMaxPage = static_cast<WORD>(n > 0xFFFF ? 0xFFFF : n);
}
UINT CPrintInfo::GetMinPage() const {
  return m_pPD->m_pd.nMinPage;
}
UINT CPrintInfo::GetMaxPage() const {
  return m_pPD->m_pd.nMaxPage;
}
// The entered range counts only if PD_PAGENUMS is set; otherwise the job runs from the lowest to
// the highest page.
UINT CPrintInfo::GetFromPage() const {
  return (m_pPD->m_pd.Flags & PD_PAGENUMS) ? m_pPD->m_pd.nFromPage : GetMinPage();
}
UINT CPrintInfo::GetToPage() const {
  return (m_pPD->m_pd.Flags & PD_PAGENUMS) ? m_pPD->m_pd.nToPage : GetMaxPage();
}

// ---- the application's printer ----

BOOL CWinApp::GetPrinterDeviceDefaults(PRINTDLGW* pd) {
  PRINTDLGW defaults{};
  defaults.lStructSize = sizeof defaults;
  defaults.Flags = PD_RETURNDEFAULT;
  // PD_RETURNDEFAULT fills in the default printer without showing a dialog, and needs both handles
  // null on entry. The two returned blocks pass to pd; in a print job ~CPrintInfo frees them.
  if (!::PrintDlgW(&defaults) || defaults.hDevNames == nullptr) return FALSE;
  pd->hDevMode = defaults.hDevMode;
  pd->hDevNames = defaults.hDevNames;
  return TRUE;
}

BOOL CWinApp::CopyPrinterDeviceDefaults(HGLOBAL dev_mode, HGLOBAL dev_names, PRINTDLGW* pd) {
  if (dev_names == nullptr) return FALSE;
  pd->hDevNames = CopyGlobal(dev_names);
  pd->hDevMode = CopyGlobal(dev_mode);
  // A missing DEVMODE is accepted, since the device names alone identify the printer.
  return pd->hDevNames != nullptr;
}

// ---- CView ----

BOOL CView::DoPreparePrinting(CPrintInfo* info) {
  CPrintDialog& dlg = *info->m_pPD;
  PRINTDLGW& pd = dlg.m_pd;
  CWinApp* app = AfxGetApp();
  // A printer already set in the info is kept.
  if (pd.hDevNames == nullptr && app) app->GetPrinterDeviceDefaults(&pd);
  if (pd.hDevNames == nullptr) {
    // No printer at all, for printing and preview alike.
    AfxMessageBox(AFX_IDP_NO_PRINTER, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  if (info->m_bPreview || info->m_bDirect) {
    // The chosen printer may be gone or unusable since it was chosen.
    if (dlg.CreatePrinterDC() != nullptr) return TRUE;
    AfxMessageBox(AFX_IDP_FAILED_TO_START_PRINT, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  // Brings the suggested range inside the limits, which PrintDlgW requires. With limits of 1 to 3
  // and the constructor's range of 1 to 65535, it becomes 1 to 3.
  if (pd.nFromPage < pd.nMinPage || pd.nFromPage > pd.nMaxPage) pd.nFromPage = pd.nMinPage;
  if (pd.nToPage < pd.nFromPage || pd.nToPage > pd.nMaxPage) pd.nToPage = pd.nMaxPage;
  pd.Flags |= PD_RETURNDC;
  pd.Flags &= ~static_cast<DWORD>(PD_RETURNDEFAULT);
  pd.hwndOwner = GetTopLevelParent()->m_hWnd;
  if (pd.hDC) {
    ::DeleteDC(pd.hDC);
    pd.hDC = nullptr;
  }
  if (!::PrintDlgW(&pd)) {
    // FALSE also means that the user cancelled, so only the missing default printer gets a
    // message.
    if (::CommDlgExtendedError() == PDERR_NODEFAULTPRN) AfxMessageBox(AFX_IDP_NO_PRINTER, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  return pd.hDC != nullptr;
}

void CView::OnFilePrint() {
  PrintJob(FALSE);
}

void CView::OnFilePrintDirect() {
  PrintJob(TRUE);
}

void CView::PrintJob(BOOL direct) {
  CPrintInfo info;
  info.m_bDirect = direct;
  if (!OnPreparePrinting(&info)) return;
  PRINTDLGW& pd = info.m_pPD->m_pd;
  if (pd.hDC == nullptr) return;
  // Printing to a file asks for its name.
  CString output;
  if (pd.Flags & PD_PRINTTOFILE) {
    CString filter;
    filter.LoadString(AFX_IDS_PRINTFILTER);
    CFileDialog file(FALSE, L"prn", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, filter, this);
    CString caption;
    caption.LoadString(AFX_IDS_PRINTTOFILE);
    file.m_ofn.lpstrTitle = caption;
    // Cancelling here needs no OnEndPrinting, as OnBeginPrinting hasn't run yet.
    if (file.DoModal() != IDOK) return;
    output = file.GetPathName();
  }
  CString title;
  if (CFrameWnd* frame = GetParentFrame()) frame->GetWindowText(title);
  if (title.IsEmpty()) title.LoadString(AFX_IDS_APP_TITLE);

  CDC dc;   // borrows the print dialog's handle, which the dialog deletes
  dc.Attach(pd.hDC);
  dc.m_bPrinting = TRUE;
  OnBeginPrinting(&dc, &info);
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = title;
  doc.lpszOutput = output.IsEmpty() ? nullptr : static_cast<LPCWSTR>(output);
  if (::StartDocW(dc.m_hDC, &doc) <= 0) {
    // OnBeginPrinting has run, so its counterpart must run on this path too.
    OnEndPrinting(&dc, &info);
    dc.Detach();
    AfxMessageBox(AFX_IDP_FAILED_TO_START_PRINT, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  const CRect page(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
  bool failed = false;
  const UINT from = info.GetFromPage(), to = info.GetToPage();
  for (UINT n = from; n <= to && !failed; ++n) {
    info.m_nCurPage = n;
    info.m_bContinuePrinting = TRUE;
    OnPrepareDC(&dc, &info);
    // OnPrepareDC can end a job whose length isn't known beforehand by clearing the flag; it is
    // tested before StartPage so that no blank page comes out.
    if (!info.m_bContinuePrinting) break;
    if (::StartPage(dc.m_hDC) <= 0) {
      failed = true;
      break;
    }
    info.m_rectDraw = page;
    OnPrint(&dc, &info);
    if (::EndPage(dc.m_hDC) <= 0) failed = true;
    if (n == 0xFFFF) break;
  }
  // A failed page aborts the whole document; a stop from OnPrepareDC ends it normally with the
  // pages printed so far.
  if (failed)
    ::AbortDoc(dc.m_hDC);
  else
    ::EndDoc(dc.m_hDC);
  OnEndPrinting(&dc, &info);
  // The local dc is destroyed before info; still attached, it would delete the handle that the
  // dialog deletes afterwards.
  dc.Detach();
}
