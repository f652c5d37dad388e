// Property sheets and pages over the system's property sheet. A modal sheet runs modeless under our
// own loop, so that PreTranslateMessage and idle time work inside it as in any other modal window.
#include "platform/afx/afxdlgs.h"

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

CPropertyPage::CPropertyPage(UINT id, UINT caption_id) : CDialog(id) {
  memset(&m_psp, 0, sizeof m_psp);
  m_psp.dwSize = sizeof m_psp;
  m_psp.hInstance = AfxGetResourceHandle();
  m_psp.pszTemplate = MAKEINTRESOURCEW(id);
  m_psp.pfnDlgProc = PageProc;
  // The object's address travels in lParam, where PageProc reads it back.
  m_psp.lParam = reinterpret_cast<LPARAM>(this);
  if (caption_id && m_strCaption.LoadString(caption_id)) {
    // pszTitle points into m_strCaption and not at a copy, so the string must not change while the
    // title is in use.
    m_psp.pszTitle = m_strCaption;
    m_psp.dwFlags |= PSP_USETITLE;
  }
}

// The page's window is attached when the system sends WM_INITDIALOG with our PROPSHEETPAGE.
INT_PTR CALLBACK CPropertyPage::PageProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
  if (msg != WM_INITDIALOG) return FALSE;
  auto* page = reinterpret_cast<CPropertyPage*>(reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam);
  if (!page) return TRUE;
  // No exception may leave a callback into the system's dialog code, so all are stopped here and
  // the page opens anyway.
  try {
    if (!page->m_hWnd) page->SubclassWindow(hwnd);
    return page->OnInitDialog();
  } catch (CException* e) {
    e->ReportError();
    e->Delete();
  } catch (...) {
  }
  return TRUE;
}

CPropertySheet* CPropertyPage::GetParentSheet() const {
  CWnd* w = FromHandlePermanent(::GetParent(m_hWnd));
  return w && w->IsKindOf(RUNTIME_CLASS(CPropertySheet)) ? static_cast<CPropertySheet*>(w) : nullptr;
}

BOOL CPropertyPage::OnSetActive() {
  // The first activation skips the transfer to the controls; later ones refresh them from the
  // members. BuildHeader sets the flag again for the next run.
  if (m_bFirstSetActive)
    m_bFirstSetActive = false;
  else
    UpdateData(FALSE);
  return TRUE;
}

BOOL CPropertyPage::OnKillActive() {
  return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}

void CPropertyPage::SetModified(BOOL changed) {
  HWND sheet = ::GetParent(m_hWnd);
  if (!sheet) return;
  if (changed)
    PropSheet_Changed(sheet, m_hWnd);
  else
    PropSheet_UnChanged(sheet, m_hWnd);
}

void CPropertyPage::CancelToClose() {
  ::PostMessageW(::GetParent(m_hWnd), PSM_CANCELTOCLOSE, 0, 0);
}

// Translates the sheet's notifications into calls of the page's own methods. The system's answers
// can run opposite to theirs: TRUE for PSN_KILLACTIVE means stay on the page, hence the swapped
// values.
BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHDR*>(lParam);
  if (!nm || nm->hwndFrom != ::GetParent(m_hWnd)) return CDialog::OnNotify(wParam, lParam, result);
  CPropertySheet* sheet = GetParentSheet();
  switch (nm->code) {
    case PSN_SETACTIVE: *result = OnSetActive() ? 0 : -1; break;
    case PSN_KILLACTIVE: *result = OnKillActive() ? FALSE : TRUE; break;
    case PSN_APPLY:
      *result = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
      // The notification's lParam is nonzero when the sheet is closing through OK and zero for
      // Apply, which must not set the result.
      if (sheet && *result == PSNRET_NOERROR && reinterpret_cast<PSHNOTIFY*>(lParam)->lParam) sheet->m_nResult = IDOK;
      break;
    case PSN_RESET:
      OnReset();
      if (sheet) sheet->m_nResult = IDCANCEL;
      *result = 0;
      break;
    case PSN_QUERYCANCEL: *result = OnQueryCancel() ? FALSE : TRUE; break;
    // Passed on as returned: 0 moves on, -1 stays, and a page's resource id jumps to that page.
    case PSN_WIZNEXT: *result = OnWizardNext(); break;
    case PSN_WIZBACK: *result = OnWizardBack(); break;
    case PSN_WIZFINISH: {
      BOOL finish = OnWizardFinish();
      if (finish && sheet) sheet->m_nResult = ID_WIZFINISH;
      *result = finish ? FALSE : TRUE;
      break;
    }
    default: return CDialog::OnNotify(wParam, lParam, result);
  }
  // The system reads the answer from the dialog's message result as well as from the return value.
  ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, *result);
  return TRUE;
}

// ---- CPropertySheet ----

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
ON_MESSAGE(WM_INITDIALOG, OnInitDialogMsg)
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet(UINT caption_id, CWnd* parent, UINT select_page) : m_pParentWnd(parent) {
  memset(&m_psh, 0, sizeof m_psh);
  m_psh.dwSize = sizeof m_psh;
  m_psh.nStartPage = select_page;
  if (caption_id) m_strCaption.LoadString(caption_id);
}

// The literal 0u matches UINT exactly and so picks the constructor with the caption id, which then
// loads nothing; the string is set afterwards.
CPropertySheet::CPropertySheet(LPCWSTR caption, CWnd* parent, UINT select_page)
    : CPropertySheet(0u, parent, select_page) {
  m_strCaption = caption;
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  m_pages.push_back(page);
  if (m_hWnd) {
    HPROPSHEETPAGE h = ::CreatePropertySheetPageW(&page->m_psp);
    if (h) PropSheet_AddPage(m_hWnd, h);
  }
}

void CPropertySheet::RemovePage(int index) {
  if (index < 0 || index >= GetPageCount()) return;
  if (m_hWnd) PropSheet_RemovePage(m_hWnd, index, nullptr);
  // Drops the pointer without deleting the page.
  m_pages.erase(m_pages.begin() + index);
}

void CPropertySheet::RemovePage(CPropertyPage* page) {
  RemovePage(GetPageIndex(page));
}

int CPropertySheet::GetPageIndex(CPropertyPage* page) const {
  for (int i = 0; i < GetPageCount(); ++i)
    if (m_pages[i] == page) return i;
  return -1;
}

int CPropertySheet::GetActiveIndex() const {
  if (!m_hWnd) return static_cast<int>(m_psh.nStartPage);
  HWND tab = PropSheet_GetTabControl(m_hWnd);
  return tab ? static_cast<int>(::SendMessageW(tab, TCM_GETCURSEL, 0, 0)) : -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const {
  if (m_hWnd) {
    CWnd* w = FromHandlePermanent(PropSheet_GetCurrentPageHwnd(m_hWnd));
    return w && w->IsKindOf(RUNTIME_CLASS(CPropertyPage)) ? static_cast<CPropertyPage*>(w) : nullptr;
  }
  int i = GetActiveIndex();
  return i >= 0 && i < GetPageCount() ? m_pages[i] : nullptr;
}

BOOL CPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount()) return FALSE;
  if (!m_hWnd) {
    // Without a window the choice waits in nStartPage, which GetActiveIndex also reads.
    m_psh.nStartPage = index;
    return TRUE;
  }
  return PropSheet_SetCurSel(m_hWnd, nullptr, index);
}

void CPropertySheet::SetTitle(LPCWSTR title, UINT style) {
  m_strCaption = title;
  m_psh.dwFlags = (m_psh.dwFlags & ~PSH_PROPTITLE) | (style & PSH_PROPTITLE);
  if (m_hWnd) PropSheet_SetTitle(m_hWnd, style, static_cast<LPCWSTR>(m_strCaption));
}

void CPropertySheet::SetWizardButtons(DWORD flags) {
  if (m_hWnd) ::PostMessageW(m_hWnd, PSM_SETWIZBUTTONS, 0, flags);   // posted, so it also works from OnSetActive
}

void CPropertySheet::SetFinishText(LPCWSTR text) {
  if (m_hWnd) PropSheet_SetFinishText(m_hWnd, text);
}

// Presses the button instead of closing directly, so the pages still get PSN_APPLY or PSN_RESET
// and a page can refuse. Any result but IDOK presses Cancel.
void CPropertySheet::EndDialog(int result) {
  m_nResult = result;
  if (m_hWnd) ::PostMessageW(m_hWnd, PSM_PRESSBUTTON, result == IDOK ? PSBTN_OK : PSBTN_CANCEL, 0);
}

// Runs before each showing, as the system destroys the page handles with the sheet. The callback
// fields are set again so that PageProc finds its object whatever was put into m_psp meanwhile.
void CPropertySheet::BuildHeader() {
  m_handles.clear();
  for (CPropertyPage* page : m_pages) {
    page->m_psp.dwSize = sizeof page->m_psp;
    page->m_psp.pfnDlgProc = CPropertyPage::PageProc;
    page->m_psp.lParam = reinterpret_cast<LPARAM>(page);
    page->m_bFirstSetActive = true;
    HPROPSHEETPAGE h = ::CreatePropertySheetPageW(&page->m_psp);
    if (h) m_handles.push_back(h);
  }
  m_psh.dwSize = sizeof m_psh;
  m_psh.dwFlags |= PSH_USECALLBACK;
  // phpage holds handles here; with PSH_PROPSHEETPAGE the system would read the same union as an
  // array of structures.
  m_psh.dwFlags &= ~(PSH_PROPSHEETPAGE | PSH_HASHELP);
  m_psh.pfnCallback = SheetCallback;
  m_psh.hInstance = AfxGetResourceHandle();
  m_psh.pszCaption = m_strCaption;
  m_psh.nPages = static_cast<UINT>(m_handles.size());
  m_psh.phpage = m_handles.data();
  // Counted against the pages that got a handle; an index past them falls back to the first.
  if (m_psh.nStartPage >= m_psh.nPages) m_psh.nStartPage = 0;
}

namespace {
struct DialogTemplateEx {   // the head of an extended dialog template
  WORD dlgVer, signature;
  DWORD helpID, exStyle, style;
};
}   // namespace

int CALLBACK CPropertySheet::SheetCallback(HWND, UINT msg, LPARAM lParam) {
  if (msg == PSCB_PRECREATE && lParam) {
    // The sheet's own template: no context help button, as the pages bring none.
    auto* tmpl = reinterpret_cast<DLGTEMPLATE*>(lParam);
    // In an extended template the second WORD is the signature 0xFFFF; in a plain one it is the
    // upper half of the style. The extended style sits at byte 8 in the first and at byte 4 in the
    // second, so the wrong branch would change another field.
    if (reinterpret_cast<WORD*>(tmpl)[1] == 0xFFFF)
      reinterpret_cast<DialogTemplateEx*>(tmpl)->exStyle &= ~WS_EX_CONTEXTHELP;
    else
      tmpl->dwExtendedStyle &= ~WS_EX_CONTEXTHELP;
  }
  return 0;
}

LRESULT CPropertySheet::OnInitDialogMsg(WPARAM, LPARAM) {
  LRESULT r = Default();   // the system builds the sheet and its first page
  OnInitDialog();
  return r;
}

BOOL CPropertySheet::Create(CWnd* parent, DWORD style, DWORD ex_style) {
  (void)style, (void)ex_style;
  BuildHeader();
  m_psh.dwFlags |= PSH_MODELESS;
  m_psh.hwndParent = AfxSafeHwnd(parent ? parent : m_pParentWnd);
  // The hook ties this object to the window made during PropertySheetW, which is why m_hWnd is
  // tested after it.
  AfxHookWindowCreate(this);
  INT_PTR h = ::PropertySheetW(&m_psh);
  AfxUnhookWindowCreate();
  return h > 0 && m_hWnd;
}

// PropertySheetW returns at once for a modeless sheet, so DoModal disables the owner and runs its
// own loop until the sheet has no current page. -1 means that no sheet was made, and m_nResult
// starts as IDCANCEL for a sheet that ends without another result.
INT_PTR CPropertySheet::DoModal() {
  HWND owner = AfxSafeHwnd(m_pParentWnd);
  if (!owner) owner = AfxSafeHwnd(AfxGetMainWnd());
  while (owner && (::GetWindowLongW(owner, GWL_STYLE) & WS_CHILD)) owner = ::GetParent(owner);
  bool owner_enabled = owner && ::IsWindowEnabled(owner);
  m_nResult = IDCANCEL;
  BuildHeader();
  m_psh.dwFlags |= PSH_MODELESS;
  m_psh.hwndParent = owner;
  AfxHookWindowCreate(this);
  INT_PTR made = ::PropertySheetW(&m_psh);
  AfxUnhookWindowCreate();
  if (made <= 0 || !m_hWnd) return -1;
  if (owner_enabled) ::EnableWindow(owner, FALSE);
  m_bModalRun = true;
  RunModalLoop();
  m_bModalRun = false;
  // Enabled before the sheet is destroyed; with a disabled owner the system would activate some
  // other window.
  if (owner_enabled) ::EnableWindow(owner, TRUE);
  if (m_hWnd) {
    if (owner && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(owner);
    ::DestroyWindow(m_hWnd);
  }
  return m_nResult;
}

// A modeless sheet is finished once it has no current page (its OK, Cancel or Finish ran).
BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  BOOL handled = CWnd::OnCommand(wParam, lParam);
  if (!handled) Default();
  // The default handling of the button has to run first, as that is what clears the current page.
  if (m_bModalRun && m_hWnd && !PropSheet_GetCurrentPageHwnd(m_hWnd)) EndModalLoop(m_nResult);
  return TRUE;
}

BOOL CPropertySheet::ContinueModal() {
  return m_bContinueModal && m_hWnd && PropSheet_GetCurrentPageHwnd(m_hWnd) != nullptr;
}

BOOL CPropertySheet::PreTranslateMessage(MSG* msg) {
  if (!m_hWnd) return FALSE;
  // The sheet's message check handles the keyboard, and with it keys that press OK or Cancel, so
  // the end is tested here as well as in OnCommand.
  BOOL done = PropSheet_IsDialogMessage(m_hWnd, msg);
  if (m_bModalRun && !PropSheet_GetCurrentPageHwnd(m_hWnd)) EndModalLoop(m_nResult);
  return done;
}
