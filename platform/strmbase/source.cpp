// The push source filter: pins, state changes, clock and graph membership.
#include <algorithm>
#include <cstring>

#include "platform/strmbase/strmbase.h"

CSource::CSource(const WCHAR* name, IUnknown* outer, const CLSID& clsid, HRESULT* phr)
    : CUnknown(name, outer), m_clsid(clsid) {
  (void)phr;
}

CSource::~CSource() {
  // Each pin removes itself from the array while it is destroyed.
  while (!m_paStreams.empty()) delete m_paStreams.back();
  // The graph and sink pointers are not released, because no reference is held on them.
  if (m_pClock) m_pClock->Release();
  delete[] m_pName;
}

HRESULT CSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer answers all
  // three.
  if (IsEqualIID(riid, IID_IBaseFilter) || IsEqualIID(riid, IID_IMediaFilter) || IsEqualIID(riid, IID_IPersist))
    return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  if (IsEqualIID(riid, IID_IAMovieSetup)) return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSource::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = m_clsid;
  return S_OK;
}

HRESULT CSource::Stop() {
  CAutoLock lock(&m_cStateLock);
  HRESULT result = S_OK;
  if (m_State != State_Stopped) {
    for (CSourceStream* pin : m_paStreams) {
      if (pin->IsConnected()) {
        HRESULT hr = pin->Inactive();
        // Remember the first failure but go on, so that the remaining pins are stopped too; the
        // filter ends up stopped either way.
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
      }
    }
  }
  m_State = State_Stopped;
  return result;
}

HRESULT CSource::Pause() {
  CAutoLock lock(&m_cStateLock);
  // Pins are started only when leaving the stopped state; pausing an already paused filter changes
  // nothing.
  if (m_State == State_Stopped) {
    for (CSourceStream* pin : m_paStreams) {
      if (!pin->IsConnected()) continue;
      HRESULT hr = pin->Active();
      if (FAILED(hr)) {
        // Leave no pin half started.
        for (CSourceStream* other : m_paStreams)
          if (other->IsConnected()) other->Inactive();
        // m_State is still State_Stopped here, so a later Pause starts the pins afresh. The loop
        // above also reaches pins whose Active was never called, so Inactive must cope with that.
        return hr;
      }
    }
  }
  // Running to paused posts the pause to the workers without waiting: a downstream renderer holds the
  // current sample while paused, so a worker may answer only once the graph runs or stops again.
  if (m_State == State_Running)
    for (CSourceStream* pin : m_paStreams)
      if (pin->IsConnected()) pin->PostPause();
  m_State = State_Paused;
  return S_OK;
}

HRESULT CSource::Run(REFERENCE_TIME start) {
  CAutoLock lock(&m_cStateLock);
  if (m_State == State_Stopped) {
    // Going through Pause activates the pins before they are told to run. It takes the state lock
    // again, which a critical section allows on the same thread.
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  // Stored before the pins run, so StartTime already gives the new value to code they start.
  m_tStart = start;
  if (m_State != State_Running) {
    for (CSourceStream* pin : m_paStreams) {
      if (!pin->IsConnected()) continue;
      HRESULT hr = pin->Run(start);
      if (FAILED(hr)) return hr;
    }
  }
  m_State = State_Running;
  return S_OK;
}

HRESULT CSource::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = m_State;
  return S_OK;
}

HRESULT CSource::SetSyncSource(IReferenceClock* clock) {
  CAutoLock lock(&m_cStateLock);
  // The new clock is referenced before the old one is released, so setting the same clock again
  // cannot drop its last reference.
  if (clock) clock->AddRef();
  if (m_pClock) m_pClock->Release();
  m_pClock = clock;
  return S_OK;
}

HRESULT CSource::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  CAutoLock lock(&m_cStateLock);
  *clock = m_pClock;
  // The caller owns this reference. With no clock set the result is S_OK and a null pointer.
  if (m_pClock) m_pClock->AddRef();
  return S_OK;
}

HRESULT CSource::EnumPins(IEnumPins** ppenum) {
  if (!ppenum) return E_POINTER;
  *ppenum = new (std::nothrow) CEnumPins(this);
  // A new object starts with a count of 1, which becomes the caller's reference, so no AddRef is
  // needed.
  return *ppenum ? S_OK : E_OUTOFMEMORY;
}

HRESULT CSource::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  CAutoLock lock(&m_cStateLock);
  for (CSourceStream* p : m_paStreams) {
    // The pin's name serves as its id; the comparison is case-sensitive and the first match wins.
    if (p->Name() && lstrcmpW(p->Name(), id) == 0)
      return GetInterface(static_cast<IPin*>(p), reinterpret_cast<void**>(pin));
  }
  *pin = nullptr;
  return VFW_E_NOT_FOUND;
}

HRESULT CSource::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  info->achName[0] = 0;
  // Copies at most MAX_FILTER_NAME - 1 characters and always terminates, so a longer name is cut.
  if (m_pName) lstrcpynW(info->achName, m_pName, MAX_FILTER_NAME);
  info->pGraph = m_pGraph;
  // The caller must release pGraph when it is not null.
  if (m_pGraph) m_pGraph->AddRef();
  return S_OK;
}

HRESULT CSource::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  CAutoLock lock(&m_cStateLock);
  // A null graph means the filter is leaving: both pointers are simply dropped, with nothing to
  // release.
  m_pGraph = graph;
  m_pSink = nullptr;
  if (graph) {
    // Kept without a reference: the graph holds the filter and outlives its membership.
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&m_pSink))))
      m_pSink->Release();
    else
      m_pSink = nullptr;
  }
  delete[] m_pName;
  m_pName = nullptr;
  if (name) {
    // One more than the length, for the terminator: a 3-character name takes 4 WCHARs, 8 bytes.
    int n = lstrlenW(name) + 1;
    m_pName = new (std::nothrow) WCHAR[n];
    if (!m_pName) return E_OUTOFMEMORY;
    std::memcpy(m_pName, name, n * sizeof(WCHAR));
  }
  return S_OK;
}

HRESULT CSource::QueryVendorInfo(LPWSTR*) {
  return E_NOTIMPL;
}

HRESULT CSource::AddPin(CSourceStream* pin) {
  CAutoLock lock(&m_cStateLock);
  try {
    // Growing the vector can throw, and the exception is turned into an HRESULT; the list is then
    // unchanged.
    m_paStreams.push_back(pin);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Only forgets the pointer and does not delete the pin. Later pins move down one index, so after
// removing pin 0 the former pin 1 is GetPin(0). An unknown pin gives S_FALSE, which still counts
// as success.
HRESULT CSource::RemovePin(CSourceStream* pin) {
  CAutoLock lock(&m_cStateLock);
  auto it = std::find(m_paStreams.begin(), m_paStreams.end(), pin);
  if (it == m_paStreams.end()) return S_FALSE;
  m_paStreams.erase(it);
  return S_OK;
}

int CSource::GetPinCount() {
  CAutoLock lock(&m_cStateLock);
  return static_cast<int>(m_paStreams.size());
}

CSourceStream* CSource::GetPin(int n) {
  CAutoLock lock(&m_cStateLock);
  // With two pins, 0 and 1 are valid; -1 and 2 give null.
  return n >= 0 && n < static_cast<int>(m_paStreams.size()) ? m_paStreams[n] : nullptr;
}

HRESULT CSource::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
  IMediaEventSink* sink = m_pSink;
  // E_NOTIMPL covers both a filter outside a graph and a graph that offers no event sink.
  return sink ? sink->Notify(code, param1, param2) : E_NOTIMPL;
}
