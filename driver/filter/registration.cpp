// COM self-registration: the class id under HKEY_CLASSES_ROOT\CLSID and the filter's entry in the
// filter mapper, once with its setup data and once in the video-input device category, so that every
// DirectShow host lists it among its video capture devices.
#include <windows.h>
#include <dshow.h>

#include "driver/filter/module.h"

namespace brenorcam {
namespace {

constexpr DWORD kMerit = 0x200000;

// Taking the array by reference fixes the buffer at 40 characters, enough for the 38 of a braced
// GUID and its terminator. The result points into the caller's buffer, so it can be used directly
// as a wsprintfW argument.
WCHAR* ClsidText(REFCLSID clsid, WCHAR (&text)[40]) {
  StringFromGUID2(clsid, text, 40);
  return text;
}

// Existing keys are opened and their values overwritten, so registering again from another path
// updates the entry. A failure part way leaves the keys made so far.
HRESULT RegisterServerKey(REFCLSID clsid, const WCHAR* name) {
  WCHAR guid[40], key[64], path[MAX_PATH];
  // "CLSID\" and the braced GUID take 44 characters, 45 with the terminator, so 64 hold the key.
  wsprintfW(key, L"CLSID\\%s", ClsidText(clsid, guid));
  HKEY clsid_key = nullptr, server_key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_WRITE, nullptr, &clsid_key, nullptr);
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  RegSetValueExW(clsid_key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                 (lstrlenW(name) + 1) * sizeof(WCHAR));
  rc = RegCreateKeyExW(clsid_key, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &server_key, nullptr);
  // Closed before rc is tested so that both outcomes release it; server_key stays valid without
  // its parent.
  RegCloseKey(clsid_key);
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  const DWORD len = GetModuleFileNameW(g_module, path, MAX_PATH);
  static const WCHAR kBoth[] = L"Both";
  rc = RegSetValueExW(server_key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                      (len + 1) * sizeof(WCHAR));
  // "Both" lets the object be created directly in either kind of apartment. sizeof counts the
  // terminator, as REG_SZ data must.
  if (rc == ERROR_SUCCESS)
    rc = RegSetValueExW(server_key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(kBoth),
                        sizeof kBoth);
  RegCloseKey(server_key);
  return HRESULT_FROM_WIN32(rc);
}

HRESULT UnregisterServerKey(REFCLSID clsid) {
  WCHAR guid[40], key[64];
  wsprintfW(key, L"CLSID\\%s", ClsidText(clsid, guid));
  const LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, key);
  // A key that is already gone counts as removed.
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
}

// The one output pin "Preview" delivering RGB24 video, as the mapper records it.
REGPINTYPES g_pin_type = {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24};

HRESULT CreateMapper(IFilterMapper2** mapper) {
  return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                          reinterpret_cast<void**>(mapper));
}

// A null category means the mapper's default filter category. A given one also gets kFilterName as
// its instance name, which unregistration must repeat to find the entry.
HRESULT RegisterFilter(IFilterMapper2* mapper, const CLSID* category) {
  REGFILTERPINS2 pin{};
  pin.dwFlags = REG_PINFLAG_B_OUTPUT;
  pin.cInstances = 1;
  pin.nMediaTypes = 1;
  pin.lpMediaType = &g_pin_type;
  pin.clsPinCategory = category != nullptr ? &PIN_CATEGORY_CAPTURE : nullptr;
  REGFILTER2 rf2{};
  // Version 2 makes the mapper read the cPins2 and rgPins2 side of the union.
  rf2.dwVersion = 2;
  rf2.dwMerit = kMerit;
  rf2.cPins2 = 1;
  rf2.rgPins2 = &pin;
  return mapper->RegisterFilter(CLSID_Brenorcam, kFilterName, nullptr, category,
                                category != nullptr ? kFilterName : nullptr, &rf2);
}

// Runs fn with COM initialised on this thread for the duration of the call.
template <typename Fn>
HRESULT WithCom(Fn fn) {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const HRESULT hr = fn();
  // S_FALSE, COM already initialised here, also needs its CoUninitialize. A thread in the other
  // apartment mode fails the init, yet fn still runs and nothing is undone.
  if (SUCCEEDED(init)) CoUninitialize();
  return hr;
}

}   // namespace
}   // namespace brenorcam

extern "C" HRESULT WINAPI DllRegisterServer() {
  using namespace brenorcam;
  return WithCom([] {
    HRESULT hr = RegisterServerKey(CLSID_Brenorcam, kFilterName);
    if (FAILED(hr)) return hr;
    IFilterMapper2* mapper = nullptr;
    hr = CreateMapper(&mapper);
    if (FAILED(hr)) return hr;
    hr = RegisterFilter(mapper, nullptr);
    if (SUCCEEDED(hr)) hr = RegisterFilter(mapper, &CLSID_VideoInputDeviceCategory);
    // Released inside the lambda, while WithCom still holds COM open.
    mapper->Release();
    return hr;
  });
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
  using namespace brenorcam;
  return WithCom([] {
    IFilterMapper2* mapper = nullptr;
    // Created before anything is removed, so a failure here leaves the whole registration in
    // place.
    HRESULT hr = CreateMapper(&mapper);
    if (FAILED(hr)) return hr;
    mapper->UnregisterFilter(nullptr, nullptr, CLSID_Brenorcam);
    hr = UnregisterServerKey(CLSID_Brenorcam);
    // The device category entry goes last, and stays if the class key could not be deleted.
    if (SUCCEEDED(hr))
      hr = mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, kFilterName, CLSID_Brenorcam);
    mapper->Release();
    return hr;
  });
}
