// The base of the driver's property pages: the platform's page with a user-interface language, taken
// from the page site's locale, that translates the page's title and texts.
#pragma once

#include <vector>

#include "platform/strmbase/property_page.h"
#include "shared/camera_interfaces.h"

namespace zv::filter {

class CMuiLangID {
 public:
  LANGID LangId() const { return m_LangId; }

 protected:
  LANGID m_LangId = 0;   // 0 until the page site gives one: the user's default UI language
};

class CMuiPropertyPage : public CBasePropertyPage, public CMuiLangID {
 public:
  CMuiPropertyPage(const WCHAR* name, IUnknown* outer, int dialog_id, int title_id)
      : CBasePropertyPage(name, outer, dialog_id, title_id) {}
  // A page released while still connected lets go of its camera interfaces too.
  ~CMuiPropertyPage() override { ReleaseConnected(false); }

  // A connection that failed part-way keeps nothing.
  HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override;
  // Every page's disconnect: the camera interfaces it connected are released and its pointers cleared.
  HRESULT OnDisconnect() override {
    ReleaseConnected(true);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override;
  HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override;
  // The dialog goes: the page stops reacting to its controls until it is activated again.
  HRESULT OnDeactivate() override {
    active_ = false;
    return S_OK;
  }

 protected:
  // S_OK once the page holds its camera interface, E_POINTER while it has none.
  static HRESULT ConnectedResult(const void* iface) { return iface ? S_OK : E_POINTER; }

  // Set by the page once its dialog shows the camera's values; cleared on deactivation.
  bool active_ = false;

  // Loads the tables and translates every descendant window of the page's dialog.
  void TranslatePage();

  // The page's camera interface from the host's object: E_POINTER for null, E_NOINTERFACE when it has
  // none, E_FAIL when the query yields null. The pointer holds a reference.
  static HRESULT QueryCamera(IUnknown* object, REFIID iid, void** out);
  // QueryCamera into one of the page's interface pointers, which the page then holds until it is
  // disconnected (or destroyed): what the pointer held before is released first.
  template <class T>
  HRESULT ConnectCamera(IUnknown* object, REFIID iid, T** slot) {
    ReleaseSlot(reinterpret_cast<void**>(slot));
    const HRESULT hr = QueryCamera(object, iid, reinterpret_cast<void**>(slot));
    if (SUCCEEDED(hr)) connected_.push_back({reinterpret_cast<void**>(slot), static_cast<IUnknown*>(*slot)});
    return hr;
  }

  // Dialog helpers.
  HWND Item(int id) const { return GetDlgItem(m_hwnd, id); }
  void SetItemInt(int id, int value);
  void SetItemText(int id, const std::u16string& text);
  void SetSlider(int id, int pos);
  void SetSliderRange(int id, int min, int max);
  int SliderPos(int id) const;

 private:
  struct Connected {
    void** slot;
    IUnknown* iface;
  };
  void ReleaseSlot(void** slot);
  // Releases every connected interface; with clear the page's pointers are set to null as well.
  void ReleaseConnected(bool clear);
  std::vector<Connected> connected_;
};

// The message a page sends to the others when a parameter group was loaded: they read the camera again.
constexpr UINT kSettingsReloadedMessage = 42840;

}   // namespace zv::filter
