// Class objects, DllCanUnloadNow and self-registration over the module's factory-template table.
#include <cstdio>

#include "platform/strmbase/strmbase.h"

// LockServer calls not yet undone. A client uses them to keep the DLL loaded while it holds no
// object.
std::atomic<LONG> CClassFactory::s_cLocks{0};

HRESULT CClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory))
    return GetInterface(static_cast<IClassFactory*>(this), ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CClassFactory::AddRef() {
  return static_cast<ULONG>(++m_cRef);
}

ULONG CClassFactory::Release() {
  // The count is returned from a local, since the members are gone after the delete.
  LONG left = --m_cRef;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An aggregating caller may ask only for the inner IUnknown.
  if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  HRESULT hr = S_OK;
  CUnknown* object = m_pTemplate->CreateInstance(outer, &hr);
  // The creator may return null without setting an error; that is reported as out of memory.
  if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  // Constructors report trouble through the HRESULT pointer, so a failed creation can still yield
  // an object, and it has to be released here.
  if (FAILED(hr)) {
    object->NonDelegatingRelease();
    return hr;
  }
  // Non-delegating calls are needed because, under aggregation, the ordinary ones would act on the
  // outer object. If the interface is refused, the release below destroys the object.
  hr = object->NonDelegatingQueryInterface(riid, ppv);
  object->NonDelegatingRelease();   // the creation reference; the interface keeps its own
  return hr;
}

HRESULT CClassFactory::LockServer(BOOL lock) {
  if (lock)
    ++s_cLocks;
  else
    --s_cLocks;
  return S_OK;
}

// Keeps the module handle, which registration later uses to find the DLL's path, and runs the
// templates' hooks with TRUE on load and FALSE on unload. The hooks run under the loader lock, so
// they must not wait for other threads or load libraries.
BOOL DllEntryPoint(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_hInst = instance;
    DisableThreadLibraryCalls(instance);
    for (int i = 0; i < g_cTemplates; ++i)
      if (g_Templates[i].m_lpfnInit) g_Templates[i].m_lpfnInit(TRUE, g_Templates[i].m_ClsID);
  } else if (reason == DLL_PROCESS_DETACH) {
    for (int i = 0; i < g_cTemplates; ++i)
      if (g_Templates[i].m_lpfnInit) g_Templates[i].m_lpfnInit(FALSE, g_Templates[i].m_ClsID);
  }
  return TRUE;
}

HRESULT StrmbaseDllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Checking the interface before the search means the factory, once made, can be handed out
  // directly without a query that might fail.
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
  for (int i = 0; i < g_cTemplates; ++i) {
    if (g_Templates[i].IsClassID(clsid)) {
      auto* factory = new (std::nothrow) CClassFactory(&g_Templates[i]);
      if (!factory) return E_OUTOFMEMORY;
      *ppv = static_cast<IClassFactory*>(factory);
      return S_OK;
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT StrmbaseDllCanUnloadNow() {
  // Both counts must be zero: live objects still run the module's code, and a lock holds it even
  // when there are none.
  return CUnknown::ObjectsActive() == 0 && CClassFactory::ServerLocks() == 0 ? S_OK : S_FALSE;
}

namespace {

// A GUID's text is 38 characters, which with the 6 of the prefix and the terminator makes 45. The
// append has no bound of its own, so size must be at least that; callers pass 64.
void ClsidKeyName(const CLSID& clsid, WCHAR* out, int size) {
  WCHAR text[40];
  StringFromGUID2(clsid, text, 40);
  lstrcpynW(out, L"CLSID\\", size);
  lstrcatW(out, text);
}

HRESULT SetStringValue(HKEY key, const WCHAR* name, const WCHAR* value) {
  // A REG_SZ length is in bytes and includes the terminator: a three-letter value is written as 8
  // bytes.
  LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                           static_cast<DWORD>((lstrlenW(value) + 1) * sizeof(WCHAR)));
  return HRESULT_FROM_WIN32(rc);
}

// The newer mapper takes the filter and its pins in a single call. The template must have setup
// data when registering; the caller skips those without it.
HRESULT RegisterWithMapper2(IFilterMapper2* mapper, const CFactoryTemplate& t, bool do_register) {
  if (!do_register) {
    HRESULT hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *t.m_ClsID);
    // Already absent is fine.
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr;
  }
  const AMOVIESETUP_FILTER* setup = t.m_pAMovieSetup_Filter;
  REGFILTER2 rf2{};
  // Version 1 tells the mapper that rgPins is an array of the older pin structure, which is what
  // lpPin holds.
  rf2.dwVersion = 1;
  rf2.dwMerit = setup->dwMerit;
  rf2.cPins = setup->nPins;
  rf2.rgPins = setup->lpPin;
  return mapper->RegisterFilter(*t.m_ClsID, t.m_Name, nullptr, &CLSID_LegacyAmFilterCategory, nullptr, &rf2);
}

// The older mapper wants separate calls, in this order: the filter, then each pin, then that pin's
// media types, since each names the one before. The first failure ends both loops.
HRESULT RegisterWithMapper(IFilterMapper* mapper, const CFactoryTemplate& t, bool do_register) {
  if (!do_register) return mapper->UnregisterFilter(*t.m_ClsID);
  const AMOVIESETUP_FILTER* setup = t.m_pAMovieSetup_Filter;
  HRESULT hr = mapper->RegisterFilter(*t.m_ClsID, t.m_Name, setup->dwMerit);
  for (UINT p = 0; SUCCEEDED(hr) && p < setup->nPins; ++p) {
    const AMOVIESETUP_PIN& pin = setup->lpPin[p];
    hr = mapper->RegisterPin(*t.m_ClsID, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                             pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : GUID_NULL, pin.strConnectsToPin);
    for (UINT m = 0; SUCCEEDED(hr) && m < pin.nMediaTypes; ++m)
      hr = mapper->RegisterPinType(*t.m_ClsID, pin.strName, *pin.lpMediaType[m].clsMajorType,
                                   *pin.lpMediaType[m].clsMinorType);
  }
  return hr;
}

}   // namespace

HRESULT AMovieSetupRegisterServer(const CLSID& clsid, const WCHAR* description, const WCHAR* file_name,
                                  const WCHAR* threading_model) {
  WCHAR key_name[64];
  ClsidKeyName(clsid, key_name, 64);
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, key_name, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  // A null name sets the key's default value: the description here, and the DLL's path under
  // InprocServer32.
  HRESULT hr = SetStringValue(key, nullptr, description);
  HKEY server = nullptr;
  if (SUCCEEDED(hr)) {
    rc = RegCreateKeyExW(key, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &server, nullptr);
    // ERROR_SUCCESS converts to S_OK, so one hr carries the outcome of each step and later steps
    // are skipped after a failure.
    hr = HRESULT_FROM_WIN32(rc);
  }
  if (SUCCEEDED(hr)) hr = SetStringValue(server, nullptr, file_name);
  if (SUCCEEDED(hr)) hr = SetStringValue(server, L"ThreadingModel", threading_model);
  if (server) RegCloseKey(server);
  RegCloseKey(key);
  return hr;
}

// A class that is not registered counts as success, so unregistering can be repeated.
HRESULT AMovieSetupUnregisterServer(const CLSID& clsid) {
  WCHAR key_name[64];
  ClsidKeyName(clsid, key_name, 64);
  LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, key_name);
  if (rc == ERROR_FILE_NOT_FOUND) return S_OK;
  // The tree deletion may already have removed the key itself, which is why a missing key is
  // accepted below as well.
  if (rc == ERROR_SUCCESS) rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, key_name);
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
}

HRESULT AMovieDllRegisterServer2(BOOL do_register) {
  WCHAR module[MAX_PATH];
  DWORD n = GetModuleFileNameW(g_hInst, module, MAX_PATH);
  // A path that does not fit comes back cut short with n equal to MAX_PATH. It is refused here so
  // that no truncated path reaches the registry.
  if (n == 0 || n >= MAX_PATH) return HRESULT_FROM_WIN32(n == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER);

  HRESULT result = S_OK;
  // Classes are registered before the mapper data and removed after it, so the mapper's entries do
  // not outlast their class.
  if (do_register) {
    for (int i = 0; i < g_cTemplates && SUCCEEDED(result); ++i)
      result = AMovieSetupRegisterServer(*g_Templates[i].m_ClsID, g_Templates[i].m_Name, module);
    if (FAILED(result)) return result;
  }

  // Setup data through the filter mapper (the newer one, else the old one).
  HRESULT init = CoInitialize(nullptr);
  IFilterMapper2* mapper2 = nullptr;
  IFilterMapper* mapper = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                              reinterpret_cast<void**>(&mapper2)))) {
    mapper2 = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                reinterpret_cast<void**>(&mapper))))
      mapper = nullptr;
  }
  // Templates without setup data are plain COM classes and stay out of the mapper. If neither
  // mapper can be created, registering fails but unregistering goes on.
  for (int i = 0; i < g_cTemplates && SUCCEEDED(result); ++i) {
    if (!g_Templates[i].m_pAMovieSetup_Filter) continue;
    if (mapper2)
      result = RegisterWithMapper2(mapper2, g_Templates[i], do_register != FALSE);
    else if (mapper)
      result = RegisterWithMapper(mapper, g_Templates[i], do_register != FALSE);
    else if (do_register)
      result = REGDB_E_CLASSNOTREG;
  }
  if (mapper2) mapper2->Release();
  if (mapper) mapper->Release();
  // CoInitialize also succeeds with S_FALSE when COM was already set up on this thread, and that
  // call needs its balance too. The mappers are released first, while COM is still up.
  if (SUCCEEDED(init)) CoUninitialize();

  // Each class is tried even after an earlier failure, and the first error is the one returned.
  if (!do_register) {
    for (int i = 0; i < g_cTemplates; ++i) {
      HRESULT hr = AMovieSetupUnregisterServer(*g_Templates[i].m_ClsID);
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
  }
  return result;
}
