// The base of a filter's property pages: IPropertyPage over a dialog resource of the module (g_hInst),
// with hooks for the page's own behaviour.
#pragma once

#include "platform/strmbase/strmbase.h"

// clang-format off
#include <ocidl.h>
// clang-format on

class CBasePropertyPage : public CUnknown, public IPropertyPage {
 public:
  // dialog_id: the page's dialog template; title_id: the string with the page's tab title.
  CBasePropertyPage(const WCHAR* name, IUnknown* outer, int dialog_id, int title_id);
  ~CBasePropertyPage() override;

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPropertyPage
  HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override;
  HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT STDMETHODCALLTYPE Deactivate() override;
  HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override;
  HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override;
  HRESULT STDMETHODCALLTYPE Show(UINT cmd) override;
  HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override;
  HRESULT STDMETHODCALLTYPE IsPageDirty() override;
  HRESULT STDMETHODCALLTYPE Apply() override;
  HRESULT STDMETHODCALLTYPE Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return E_NOTIMPL; }

  // Hooks: the object the page edits arrives and leaves, the dialog appears and goes, changes apply.
  virtual HRESULT OnConnect(IUnknown*) { return S_OK; }
  virtual HRESULT OnDisconnect() { return S_OK; }
  virtual HRESULT OnActivate() { return S_OK; }
  virtual HRESULT OnDeactivate() { return S_OK; }
  virtual HRESULT OnApplyChanges() { return S_OK; }
  virtual INT_PTR OnReceiveMessage(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

 protected:
  // Marks the page changed and tells the frame, which enables its Apply button.
  void SetDirty();

  bool m_bDirty = false;
  bool m_bObjectSet = false;
  IPropertyPageSite* m_pPageSite = nullptr;
  HWND m_hwnd = nullptr;   // the page's dialog while active
  int m_TitleId;
  int m_DialogId;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
};
