// The source filter object as DirectShow hosts create it. It has no pins yet: it is enough for a host
// to find, create and query the registered device.
#include <windows.h>
#include <dshow.h>

#include <new>

#include "driver/filter/module.h"

namespace brenorcam {

// The registry key, both mapper entries and GetClassID use this one value. Changing it would leave
// existing registrations under the old id, where unregistering no longer finds them.
const CLSID CLSID_Brenorcam = {0xB2190DBF, 0x21E3, 0x4580, {0x98, 0xB2, 0x0D, 0xB1, 0xE5, 0x57, 0xA0, 0x27}};
// Also the instance name in the device category, so unregistration depends on it staying the same.
const WCHAR kFilterName[] = L"BRENORCAM";

namespace {

// An enumerator that is at its end from the start. It has no position, so Reset has nothing to do
// and Clone can simply make a new one.
class EmptyPinEnum final : public IEnumPins {
 public:
  EmptyPinEnum() { ObjectCreated(); }
  ~EmptyPinEnum() { ObjectDestroyed(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IEnumPins)) {
      *out = static_cast<IEnumPins*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The decision uses the value InterlockedDecrement returned; refs_ must not be read again, as
    // another thread may have deleted the object by then.
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG, IPin**, ULONG* fetched) override {
    if (fetched != nullptr) *fetched = 0;
    return S_FALSE;
  }
  // Skipping none succeeds; any other count runs past the end, which is S_FALSE.
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override { return count == 0 ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE Reset() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins** out) override {
    if (out == nullptr) return E_POINTER;
    *out = new (std::nothrow) EmptyPinEnum();
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 private:
  // Starts at 1: the creator owns the first reference and passes it to the caller without an
  // AddRef.
  LONG refs_ = 1;
};

// Records what the host sets and hands it back; no media flows. lock_ guards the state, clock,
// graph and name, since a host may call from several threads, while refs_ relies on interlocked
// operations.
class SourceFilter final : public IBaseFilter {
 public:
  SourceFilter() {
    ObjectCreated();
    InitializeCriticalSection(&lock_);
  }
  ~SourceFilter() {
    // Drops the reference SetSyncSource took. graph_ is not released, because none was taken on
    // it.
    if (clock_ != nullptr) clock_->Release();
    DeleteCriticalSection(&lock_);
    ObjectDestroyed();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // These interfaces form a single inheritance chain, so one pointer serves all four and
    // IUnknown keeps the same identity whichever way it is asked for.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPersist) || IsEqualIID(iid, IID_IMediaFilter) ||
        IsEqualIID(iid, IID_IBaseFilter)) {
      *out = static_cast<IBaseFilter*>(this);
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

  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
    if (clsid == nullptr) return E_POINTER;
    *clsid = CLSID_Brenorcam;
    return S_OK;
  }

  // Each transition is complete when the call returns, so GetState can ignore its timeout and has
  // no intermediate state to report.
  HRESULT STDMETHODCALLTYPE Stop() override { return SetState(State_Stopped); }
  HRESULT STDMETHODCALLTYPE Pause() override { return SetState(State_Paused); }
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override { return SetState(State_Running); }
  HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE* state) override {
    if (state == nullptr) return E_POINTER;
    EnterCriticalSection(&lock_);
    *state = state_;
    LeaveCriticalSection(&lock_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override {
    EnterCriticalSection(&lock_);
    // The new clock gains its reference before the old one loses its own, so setting the same
    // clock again cannot destroy it. Null just removes the clock.
    if (clock != nullptr) clock->AddRef();
    if (clock_ != nullptr) clock_->Release();
    clock_ = clock;
    LeaveCriticalSection(&lock_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override {
    if (clock == nullptr) return E_POINTER;
    EnterCriticalSection(&lock_);
    *clock = clock_;
    // Taken under the lock, so SetSyncSource on another thread cannot release the clock between
    // the copy and the AddRef. With no clock set the caller gets null and S_OK.
    if (clock_ != nullptr) clock_->AddRef();
    LeaveCriticalSection(&lock_);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** out) override {
    if (out == nullptr) return E_POINTER;
    *out = new (std::nothrow) EmptyPinEnum();
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR, IPin** pin) override {
    if (pin == nullptr) return E_POINTER;
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
  }
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override {
    if (info == nullptr) return E_POINTER;
    EnterCriticalSection(&lock_);
    lstrcpynW(info->achName, name_, MAX_FILTER_NAME);
    info->pGraph = graph_;
    // The caller receives a counted graph pointer and must release it when it is not null.
    if (graph_ != nullptr) graph_->AddRef();
    LeaveCriticalSection(&lock_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
    EnterCriticalSection(&lock_);
    // Counting the graph here would make a cycle that keeps both alive. A null graph, passed on
    // leaving, clears the pointer, and a null name becomes empty; longer names are cut to fit
    // name_.
    graph_ = graph;   // the graph holds the filter, never the other way round
    lstrcpynW(name_, name != nullptr ? name : L"", MAX_FILTER_NAME);
    LeaveCriticalSection(&lock_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    return E_NOTIMPL;
  }

 private:
  HRESULT SetState(FILTER_STATE state) {
    EnterCriticalSection(&lock_);
    state_ = state;
    LeaveCriticalSection(&lock_);
    return S_OK;
  }

  LONG refs_ = 1;
  CRITICAL_SECTION lock_;
  FILTER_STATE state_ = State_Stopped;
  IReferenceClock* clock_ = nullptr;
  IFilterGraph* graph_ = nullptr;
  WCHAR name_[MAX_FILTER_NAME] = {};
};

}   // namespace

// The caller owns the one reference the filter starts with. When memory runs out it gets null and
// E_OUTOFMEMORY, so it must check before querying.
IUnknown* CreateSourceFilter(HRESULT* result) {
  auto* filter = new (std::nothrow) SourceFilter();
  *result = filter != nullptr ? S_OK : E_OUTOFMEMORY;
  return filter;
}

}   // namespace brenorcam
