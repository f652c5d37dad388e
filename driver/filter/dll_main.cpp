// Library entry point, class objects and the plain C exports of brenorcam.ax.
#include <windows.h>
#include <objbase.h>

#include "driver/filter/module.h"

namespace brenorcam {

HINSTANCE g_module = nullptr;
static LONG g_live_objects = 0;
static LONG g_server_locks = 0;

void ObjectCreated() { InterlockedIncrement(&g_live_objects); }
void ObjectDestroyed() { InterlockedDecrement(&g_live_objects); }
void LockServer(bool lock) { lock ? InterlockedIncrement(&g_server_locks) : InterlockedDecrement(&g_server_locks); }
bool CanUnload() { return g_live_objects == 0 && g_server_locks == 0; }

namespace {

class ClassFactory final : public IClassFactory {
 public:
  ClassFactory() { ObjectCreated(); }
  ~ClassFactory() { ObjectDestroyed(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    IUnknown* filter = CreateSourceFilter(&hr);
    if (filter == nullptr) return hr;
    hr = filter->QueryInterface(iid, out);
    filter->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    brenorcam::LockServer(lock != FALSE);
    return S_OK;
  }

 private:
  LONG refs_ = 1;
};

}   // namespace
}   // namespace brenorcam

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    brenorcam::g_module = module;
    DisableThreadLibraryCalls(module);
  }
  return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
  if (!IsEqualCLSID(clsid, brenorcam::CLSID_Brenorcam)) return CLASS_E_CLASSNOTAVAILABLE;
  *out = static_cast<IClassFactory*>(new brenorcam::ClassFactory());
  return S_OK;
}

extern "C" HRESULT WINAPI DllCanUnloadNow() { return brenorcam::CanUnload() ? S_OK : S_FALSE; }

extern "C" int WINAPI DshowEnumCamera() { return 0; }

extern "C" IUnknown* WINAPI DshowOpenCamera(unsigned) { return nullptr; }
