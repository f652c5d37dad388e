/*
 * Carries the language of the page site into the page's title and texts, and keeps count of the
 * camera interfaces a page holds. SetPageSite picks the language that GetPageInfo and
 * TranslatePage use later. A successful ConnectCamera adds an entry to connected_, and the release
 * routines drop the reference through that entry. The dialog helpers are thin messages to controls
 * and need m_hwnd.
 */
#include "driver/filter/pages/mui_page.h"

#include <commctrl.h>

#include <cstring>

#include "driver/filter/pages/mui.h"

namespace zv::filter {

HRESULT CMuiPropertyPage::SetPageSite(IPropertyPageSite* site) {
  HRESULT hr = CBasePropertyPage::SetPageSite(site);
  LCID locale = 0;
  // LOWORD drops the sort id from the locale: 0x00010407 gives 0x0407. Without a site, or when the
  // query fails, the earlier language stays.
  if (m_pPageSite && SUCCEEDED(m_pPageSite->GetLocaleID(&locale))) m_LangId = LOWORD(locale);
  return hr;
}

HRESULT CMuiPropertyPage::GetPageInfo(PROPPAGEINFO* info) {
  HRESULT hr = CBasePropertyPage::GetPageInfo(info);
  if (FAILED(hr)) return hr;
  const WCHAR* title = MuiTitleText(m_LangId, info->pszTitle);
  if (title && title != info->pszTitle) {
    const size_t bytes = (static_cast<size_t>(lstrlenW(title)) + 1) * sizeof(WCHAR);
    // The caller frees the title with CoTaskMemFree, so the replacement must come from the same
    // allocator. If that fails, the untranslated title stays.
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy) {
      std::memcpy(copy, title, bytes);
      CoTaskMemFree(info->pszTitle);
      info->pszTitle = copy;
    }
  }
  return hr;
}

void CMuiPropertyPage::TranslatePage() {
  MuiTranslateDialog(m_LangId, m_hwnd, false);
}

HRESULT CMuiPropertyPage::QueryCamera(IUnknown* object, REFIID iid, void** out) {
  *out = nullptr;
  if (!object) return E_POINTER;
  if (FAILED(object->QueryInterface(iid, out))) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  return *out ? S_OK : E_FAIL;
}

void CMuiPropertyPage::ReleaseSlot(void** slot) {
  for (auto it = connected_.begin(); it != connected_.end(); ++it)
    if (it->slot == slot) {
      it->iface->Release();
      *slot = nullptr;
      // The erase invalidates the iterator, so the loop must end here.
      connected_.erase(it);
      return;
    }
}

void CMuiPropertyPage::ReleaseConnected(bool clear) {
  for (const Connected& c : connected_) {
    c.iface->Release();
    // The destructor passes false because the slots are members of the derived page, which are
    // already destroyed by then.
    if (clear) *c.slot = nullptr;
  }
  connected_.clear();
}

HRESULT STDMETHODCALLTYPE CMuiPropertyPage::SetObjects(ULONG count, IUnknown** objects) {
  const HRESULT hr = CBasePropertyPage::SetObjects(count, objects);
  if (FAILED(hr) && count == 1) ReleaseConnected(true);
  return hr;
}

void CMuiPropertyPage::SetItemInt(int id, int value) {
  SetDlgItemInt(m_hwnd, id, static_cast<UINT>(value), TRUE);
}

void CMuiPropertyPage::SetItemText(int id, const std::u16string& text) {
  SetDlgItemTextW(m_hwnd, id, W(text));
}

void CMuiPropertyPage::SetSlider(int id, int pos) {
  SendDlgItemMessageW(m_hwnd, id, TBM_SETPOS, TRUE, pos);
}

void CMuiPropertyPage::SetSliderRange(int id, int min, int max) {
  SendDlgItemMessageW(m_hwnd, id, TBM_SETRANGEMIN, TRUE, min);
  SendDlgItemMessageW(m_hwnd, id, TBM_SETRANGEMAX, TRUE, max);
  // The trackbar places its thumb again only when the position changes: a position that the new
  // range keeps (0 in -180..180) would stay drawn where the old range had it.
  SendDlgItemMessageW(m_hwnd, id, TBM_SETPOS, FALSE, max);
  // The thumb is left at min, so the real position has to be set after the range.
  SendDlgItemMessageW(m_hwnd, id, TBM_SETPOS, TRUE, min);
}

int CMuiPropertyPage::SliderPos(int id) const {
  return static_cast<int>(SendDlgItemMessageW(m_hwnd, id, TBM_GETPOS, 0, 0));
}

}   // namespace zv::filter
