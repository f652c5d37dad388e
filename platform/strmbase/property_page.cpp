// Property-page base: page site, dialog lifetime, page information and apply.
#include "platform/strmbase/property_page.h"

#include <cstring>

namespace {

// Measures a dialog template: created hidden, its window size read, destroyed.
INT_PTR CALLBACK MeasureProc(HWND, UINT msg, WPARAM, LPARAM) {
  // TRUE for WM_INITDIALOG leaves the initial focus to the system; FALSE for other messages leaves
  // them to the dialog manager.
  return msg == WM_INITDIALOG;
}

// A template is laid out in dialog units, so creating the window lets the system turn them into
// pixels. An outer rectangle from (100,50) to (420,290) gives 320 by 240; if creation fails the
// size stays 0 by 0.
SIZE DialogSize(int dialog_id) {
  SIZE size{0, 0};
  HWND probe = CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(dialog_id), GetDesktopWindow(), MeasureProc, 0);
  if (probe) {
    RECT rc;
    GetWindowRect(probe, &rc);
    size.cx = rc.right - rc.left;
    size.cy = rc.bottom - rc.top;
    DestroyWindow(probe);
  }
  return size;
}

}   // namespace

CBasePropertyPage::CBasePropertyPage(const WCHAR* name, IUnknown* outer, int dialog_id, int title_id)
    : CUnknown(name, outer), m_TitleId(title_id), m_DialogId(dialog_id) {}

CBasePropertyPage::~CBasePropertyPage() {
  // The dialog keeps a raw pointer to this page, so it must not outlive it.
  if (m_hwnd) DestroyWindow(m_hwnd);
  if (m_pPageSite) m_pPageSite->Release();
}

HRESULT CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv && IsEqualIID(riid, IID_IPropertyPage)) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBasePropertyPage::SetPageSite(IPropertyPageSite* site) {
  if (site) {
    // A second site is refused until the first is cleared with null, so the held reference is
    // never overwritten.
    if (m_pPageSite) return E_UNEXPECTED;
    m_pPageSite = site;
    m_pPageSite->AddRef();
  } else {
    if (!m_pPageSite) return E_UNEXPECTED;
    m_pPageSite->Release();
    m_pPageSite = nullptr;
  }
  return S_OK;
}

HRESULT CBasePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL) {
  if (!rect) return E_POINTER;
  if (m_hwnd) return E_UNEXPECTED;
  HWND dlg =
      CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(m_DialogId), parent, DialogProc, reinterpret_cast<LPARAM>(this));
  if (!dlg) return E_OUTOFMEMORY;
  m_hwnd = dlg;
  // The hook runs with the window created but before Move and Show, so it can fill the controls
  // first.
  HRESULT hr = OnActivate();
  if (FAILED(hr)) {
    DestroyWindow(m_hwnd);
    // Clearing the handle lets a later Activate pass the check above.
    m_hwnd = nullptr;
    return hr;
  }
  Move(rect);
  return Show(SW_SHOWNORMAL);
}

HRESULT CBasePropertyPage::Deactivate() {
  if (!m_hwnd) return E_UNEXPECTED;
  // The hook comes before the window is destroyed, so it can still read the controls.
  OnDeactivate();
  DestroyWindow(m_hwnd);
  m_hwnd = nullptr;
  return S_OK;
}

HRESULT CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  WCHAR title[256] = {};
  // LoadStringW returns the length without the terminator, hence n + 1 below: a 6-character title
  // takes 7 * 2 = 14 bytes. A missing string gives 0 and so an empty title.
  int n = LoadStringW(g_hInst, m_TitleId, title, 256);
  // The title passes to the caller, who frees it with CoTaskMemFree.
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((n + 1) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, title, (n + 1) * sizeof(WCHAR));
  info->cb = sizeof(PROPPAGEINFO);
  info->pszTitle = copy;
  info->size = DialogSize(m_DialogId);
  info->pszDocString = nullptr;
  info->pszHelpFile = nullptr;
  info->dwHelpContext = 0;
  return S_OK;
}

HRESULT CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  if (count == 1) {
    if (!objects || !objects[0]) return E_POINTER;
    if (m_bObjectSet) OnDisconnect();   // a new object replaces the old one
    HRESULT hr = OnConnect(objects[0]);
    // After a failed connect the flag is false, so Apply refuses and OnDisconnect is not called
    // for that object.
    m_bObjectSet = SUCCEEDED(hr);
    return hr;
  }
  if (count == 0) {
    if (m_bObjectSet) OnDisconnect();
    m_bObjectSet = false;
    return S_OK;
  }
  return E_UNEXPECTED;
}

HRESULT CBasePropertyPage::Show(UINT cmd) {
  if (!m_hwnd) return E_UNEXPECTED;
  if (cmd != SW_SHOW && cmd != SW_SHOWNORMAL && cmd != SW_HIDE) return E_INVALIDARG;
  ShowWindow(m_hwnd, cmd);
  InvalidateRect(m_hwnd, nullptr, TRUE);
  return S_OK;
}

HRESULT CBasePropertyPage::Move(LPCRECT rect) {
  if (!rect) return E_POINTER;
  if (!m_hwnd) return E_UNEXPECTED;
  // MoveWindow wants width and height, not the right and bottom edges.
  MoveWindow(m_hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}

HRESULT CBasePropertyPage::IsPageDirty() {
  return m_bDirty ? S_OK : S_FALSE;
}

HRESULT CBasePropertyPage::Apply() {
  if (!m_bObjectSet || !m_pPageSite) return E_UNEXPECTED;
  if (!m_bDirty) return S_OK;
  HRESULT hr = OnApplyChanges();
  // A failed apply leaves the page dirty, so it can be tried again.
  if (SUCCEEDED(hr)) m_bDirty = false;
  return hr;
}

void CBasePropertyPage::SetDirty() {
  // Set before the site is told, since the site may ask IsPageDirty from within OnStatusChange.
  m_bDirty = true;
  if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    // Messages that arrive before WM_INITDIALOG find no page stored here and get FALSE.
    SetWindowLongPtrW(hwnd, DWLP_USER, lp);
    auto* page = reinterpret_cast<CBasePropertyPage*>(lp);
    if (!page) return TRUE;
    page->m_hwnd = hwnd;   // the hooks may use it from the first message on
    INT_PTR handled = page->OnReceiveMessage(hwnd, msg, wp, lp);
    return handled ? handled : TRUE;
  }
  auto* page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  return page ? page->OnReceiveMessage(hwnd, msg, wp, lp) : FALSE;
}
