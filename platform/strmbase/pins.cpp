// Pins: connection and media-type negotiation, delivery through IMemInputPin, and the push pin's
// worker thread.
#include <cstring>

#include "platform/strmbase/strmbase.h"

namespace {

// Null comes back both for a null name and for lack of memory, so the CBasePin constructor looks
// at pin_name to tell them apart. The destructor frees the copy with delete[].
WCHAR* CopyName(const WCHAR* name) {
  if (!name) return nullptr;
  int n = lstrlenW(name) + 1;
  auto* copy = new (std::nothrow) WCHAR[n];
  if (copy) std::memcpy(copy, name, n * sizeof(WCHAR));
  return copy;
}

}   // namespace

// ---- CBasePin -------------------------------------------------------------------------------------

CBasePin::CBasePin(const WCHAR* object_name, CSource* filter, CCritSec* lock, HRESULT* phr, const WCHAR* pin_name,
                   PIN_DIRECTION dir)
    : CUnknown(object_name, nullptr), m_pFilter(filter), m_pLock(lock), m_pName(CopyName(pin_name)), m_dir(dir) {
  if (pin_name && !m_pName && phr) *phr = E_OUTOFMEMORY;
}

// Gives up only what this class holds. Derived classes must undo their own connection state in
// their destructors, since virtual calls no longer reach them from here.
CBasePin::~CBasePin() {
  if (m_Connected) m_Connected->Release();
  delete[] m_pName;
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IPin)) return GetInterface(static_cast<IPin*>(this), ppv);
  if (IsEqualIID(riid, IID_IQualityControl)) return GetInterface(static_cast<IQualityControl*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin lives as long as its filter: references on the pin are references on the filter.
ULONG CBasePin::NonDelegatingAddRef() {
  // The pin's own m_cRef is not touched, so dropping the last outside reference cannot delete the
  // pin by itself.
  return m_pFilter->GetOwner()->AddRef();
}
ULONG CBasePin::NonDelegatingRelease() {
  return m_pFilter->GetOwner()->Release();
}

bool CBasePin::IsStopped() const {
  return m_pFilter->State() == State_Stopped;
}

// Needs a stopped filter and a pin without a peer. A null pmt means any type will do; a partly
// filled one narrows the choice in AgreeMediaType.
HRESULT CBasePin::Connect(IPin* receive_pin, const AM_MEDIA_TYPE* pmt) {
  if (!receive_pin) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  CMediaType wanted;
  if (pmt && FAILED(wanted.Set(*pmt))) return E_OUTOFMEMORY;
  return AgreeMediaType(receive_pin, pmt ? &wanted : nullptr);
}

// Runs in a fixed order: check direction and transport, check and store the type, record the peer,
// ask it to accept, then finish on this side. Each failure calls BreakConnect, because
// CheckConnect may already have acquired interfaces from the peer.
HRESULT CBasePin::AttemptConnection(IPin* receive_pin, const CMediaType* pmt) {
  HRESULT hr = CheckConnect(receive_pin);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(pmt);
  if (hr != S_OK) {
    BreakConnect();
    // A refusal can be a success code such as S_FALSE. It is turned into an error so that callers
    // testing SUCCEEDED do not take it for a connection.
    return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
  }
  hr = SetMediaType(pmt);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  // Set before the peer is asked, so a peer that queries this pin during ReceiveConnection sees
  // the pending connection and its type.
  m_Connected = receive_pin;
  m_Connected->AddRef();
  hr = receive_pin->ReceiveConnection(static_cast<IPin*>(this), pmt);
  if (SUCCEEDED(hr)) {
    hr = CompleteConnect(receive_pin);
    if (SUCCEEDED(hr)) return S_OK;
    // The peer has already accepted at this point, so it must be told to let go as well.
    receive_pin->Disconnect();
  }
  m_Connected->Release();
  m_Connected = nullptr;
  BreakConnect();
  return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

// Tries each type of the enumeration that matches the partial type; the first failure worth reporting
// is kept for the caller.
HRESULT CBasePin::TryMediaTypes(IPin* receive_pin, const CMediaType* partial, IEnumMediaTypes* types) {
  // Doubles as the mark for "nothing worth reporting yet" in the test at the end of the loop.
  HRESULT first_error = VFW_E_NO_ACCEPTABLE_TYPES;
  types->Reset();
  for (;;) {
    AM_MEDIA_TYPE* got = nullptr;
    ULONG fetched = 0;
    if (types->Next(1, &got, &fetched) != S_OK || fetched != 1) break;
    CMediaType candidate;
    HRESULT hr = candidate.Set(*got);
    // candidate has its own copy, so the enumerated type can go before the outcome is known.
    DeleteMediaType(got);
    if (FAILED(hr)) return hr;
    if (partial && !candidate.MatchesPartial(partial)) continue;
    hr = AttemptConnection(receive_pin, &candidate);
    if (SUCCEEDED(hr)) return hr;
    // The codes left out say only that a type did not fit; E_FAIL, for one, is what
    // CSourceStream::CheckMediaType returns for a mismatch. If one type gives E_FAIL and the next
    // VFW_E_NO_TRANSPORT, the caller sees the second.
    if (first_error == VFW_E_NO_ACCEPTABLE_TYPES && hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED)
      first_error = hr;
  }
  return first_error;
}

HRESULT CBasePin::AgreeMediaType(IPin* receive_pin, const CMediaType* pmt) {
  // A complete type gets one attempt and no fallback to the enumerated types.
  if (pmt && !pmt->IsPartiallySpecified()) return AttemptConnection(receive_pin, pmt);

  // Own types first (an output pin knows best what it produces), then the receiver's.
  HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int pass = 0; pass < 2; ++pass) {
    IEnumMediaTypes* types = nullptr;
    HRESULT hr = pass == 0 ? EnumMediaTypes(&types) : receive_pin->EnumMediaTypes(&types);
    if (FAILED(hr) || !types) continue;
    hr = TryMediaTypes(receive_pin, pmt, types);
    types->Release();
    if (SUCCEEDED(hr)) return hr;
    // A plain "no acceptable types" does not replace a more telling error. If the first pass found
    // no transport and the second found no types, the transport error is returned.
    if (hr != VFW_E_NO_ACCEPTABLE_TYPES) result = hr;
  }
  return result;
}

// Connections are made by output pins; this layer has no input pins.
HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) {
  if (!connector || !pmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  return m_dir == PINDIR_OUTPUT ? E_UNEXPECTED : VFW_E_TYPE_NOT_ACCEPTED;
}

// Undoes this side only; the peer needs its own Disconnect call. BreakConnect comes before the
// release, so derived classes clean up while the peer is still held. Returns S_FALSE when there
// was no connection.
HRESULT CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  if (!m_Connected) return S_FALSE;
  HRESULT hr = BreakConnect();
  if (FAILED(hr)) return hr;
  m_Connected->Release();
  m_Connected = nullptr;
  return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pin = m_Connected;
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  m_Connected->AddRef();
  return S_OK;
}

// The caller owns the copy and frees it with FreeMediaType. Without a connection the structure is
// zeroed, so freeing it then is harmless.
HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (!m_Connected) {
    std::memset(pmt, 0, sizeof(*pmt));
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(pmt, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = static_cast<IBaseFilter*>(m_pFilter);
  // The caller must release this reference.
  info->pFilter->AddRef();
  info->achName[0] = 0;
  if (m_pName) lstrcpynW(info->achName, m_pName, MAX_PIN_NAME);
  info->dir = m_dir;
  return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* dir) {
  if (!dir) return E_POINTER;
  *dir = m_dir;
  return S_OK;
}

// The pin's name serves as its id. The string is on the COM task heap and the caller frees it; a
// pin without a name yields an empty string.
HRESULT CBasePin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  const WCHAR* name = m_pName ? m_pName : L"";
  size_t bytes = (lstrlenW(name) + 1) * sizeof(WCHAR);
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*id) return E_OUTOFMEMORY;
  std::memcpy(*id, name, bytes);
  return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CMediaType mt;
  if (FAILED(mt.Set(*pmt))) return E_OUTOFMEMORY;
  // Whatever the reason for a refusal, the caller sees S_FALSE.
  return CheckMediaType(&mt) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** ppenum) {
  if (!ppenum) return E_POINTER;
  *ppenum = new (std::nothrow) CEnumMediaTypes(this);
  return *ppenum ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBasePin::QueryInternalConnections(IPin**, ULONG*) {
  return E_NOTIMPL;
}

// Stream control comes from upstream, which an output pin does not have.
HRESULT CBasePin::EndOfStream() {
  return m_dir == PINDIR_OUTPUT ? E_UNEXPECTED : S_OK;
}
HRESULT CBasePin::BeginFlush() {
  return m_dir == PINDIR_OUTPUT ? E_UNEXPECTED : S_OK;
}
HRESULT CBasePin::EndFlush() {
  return m_dir == PINDIR_OUTPUT ? E_UNEXPECTED : S_OK;
}

HRESULT CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  m_tStart = start;
  m_tStop = stop;
  m_dRate = rate;
  return S_OK;
}

HRESULT CBasePin::Notify(IBaseFilter*, Quality) {
  return E_NOTIMPL;
}

HRESULT CBasePin::SetSink(IQualityControl* sink) {
  m_pQSink = sink;   // not referenced, as documented for quality sinks
  return S_OK;
}

// A pin offers no types of its own unless a derived class overrides this.
HRESULT CBasePin::GetMediaType(int position, CMediaType*) {
  return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) {
  return m_mt.Set(*pmt);
}

HRESULT CBasePin::CheckConnect(IPin* pin) {
  PIN_DIRECTION dir;
  HRESULT hr = pin->QueryDirection(&dir);
  if (FAILED(hr)) return hr;
  return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*) {
  return S_OK;
}
HRESULT CBasePin::BreakConnect() {
  return S_OK;
}

// ---- CBaseOutputPin -------------------------------------------------------------------------------

CBaseOutputPin::CBaseOutputPin(const WCHAR* object_name, CSource* filter, CCritSec* lock, HRESULT* phr,
                               const WCHAR* pin_name)
    : CBasePin(object_name, filter, lock, phr, pin_name, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
  // The qualified call makes plain which version runs in a destructor. It frees the allocator and
  // transport of a pin that was never disconnected.
  CBaseOutputPin::BreakConnect();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
  HRESULT hr = CBasePin::CheckConnect(pin);
  if (FAILED(hr)) return hr;
  // Connection attempts repeat for each candidate type, so an interface still held from an earlier
  // one is dropped before a new one is fetched.
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  hr = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
  return FAILED(hr) ? VFW_E_NO_TRANSPORT : S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
  // On failure AttemptConnection calls BreakConnect, so nothing needs undoing here.
  return DecideAllocator(m_pInputPin, &m_pAllocator);
}

HRESULT CBaseOutputPin::BreakConnect() {
  if (m_pAllocator) {
    // Decommitting before the release wakes a thread blocked in GetBuffer, even if the downstream
    // pin keeps the allocator alive.
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  return S_OK;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** alloc) {
  return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                          reinterpret_cast<void**>(alloc));
}

// On success *alloc holds a reference for the caller; on failure it is null. A failure with the
// downstream allocator moves on to our own, and only a failure there is returned.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** alloc) {
  if (!pin || !alloc) return E_POINTER;
  *alloc = nullptr;
  ALLOCATOR_PROPERTIES request{};
  pin->GetAllocatorRequirements(&request);   // optional for the downstream pin
  // An alignment of 0 stands for no wish, while the allocator needs at least 1.
  if (request.cbAlign == 0) request.cbAlign = 1;

  // The downstream pin's allocator first, then our own.
  for (int pass = 0; pass < 2; ++pass) {
    HRESULT hr = pass == 0 ? pin->GetAllocator(alloc) : InitAllocator(alloc);
    if (FAILED(hr) || !*alloc) {
      *alloc = nullptr;
      if (pass == 1) return FAILED(hr) ? hr : E_FAIL;
      continue;
    }
    // Each pass starts from a fresh copy, so changes made for the first allocator do not leak into
    // the second attempt.
    ALLOCATOR_PROPERTIES props = request;
    hr = DecideBufferSize(*alloc, &props);
    // FALSE declares the samples writable for the downstream pin.
    if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*alloc, FALSE);
    if (SUCCEEDED(hr)) return S_OK;
    (*alloc)->Release();
    *alloc = nullptr;
    if (pass == 1) return hr;
  }
  return E_FAIL;
}

HRESULT CBaseOutputPin::Active() {
  return m_pAllocator ? m_pAllocator->Commit() : VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::Inactive() {
  return m_pAllocator ? m_pAllocator->Decommit() : VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  // Can block until a buffer is free; once the allocator is decommitted it fails instead, which is
  // how a stopping worker gets out.
  return m_pAllocator->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
  if (!m_pInputPin) return VFW_E_NOT_CONNECTED;
  return m_pInputPin->Receive(sample);
}

// Stream events travel through the peer's IPin, while samples go through its IMemInputPin.
HRESULT CBaseOutputPin::DeliverEndOfStream() {
  return m_Connected ? m_Connected->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  return m_Connected ? m_Connected->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  return m_Connected ? m_Connected->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return m_Connected ? m_Connected->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

// ---- CSourceStream --------------------------------------------------------------------------------

CSourceStream::CSourceStream(const WCHAR* object_name, HRESULT* phr, CSource* filter, const WCHAR* pin_name)
    : CBaseOutputPin(object_name, filter, filter->pStateLock(), phr, pin_name),
      m_evRequest(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_evComplete(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  // m_evRequest is a manual-reset event, so CheckRequest can look at a command without consuming
  // it. m_evComplete resets itself, so each wake-up uses up one signal.
  HRESULT hr = (m_evRequest && m_evComplete) ? filter->AddPin(this) : E_OUTOFMEMORY;
  if (FAILED(hr) && phr) *phr = hr;
}

CSourceStream::~CSourceStream() {
  // This only waits and sends no command, so Inactive must have ended the worker before the pin is
  // destroyed. The thread uses the events, which are therefore closed after it.
  JoinThread();
  m_pFilter->RemovePin(this);
  if (m_evRequest) CloseHandle(m_evRequest);
  if (m_evComplete) CloseHandle(m_evComplete);
}

// Offers a single type, at position 0, taken from the one-argument overload. A derived class must
// override one of the two.
HRESULT CSourceStream::GetMediaType(int position, CMediaType* pmt) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return GetMediaType(pmt);
}

HRESULT CSourceStream::GetMediaType(CMediaType*) {
  return E_UNEXPECTED;
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* pmt) {
  CAutoLock lock(m_pFilter->pStateLock());
  CMediaType mine;
  if (FAILED(GetMediaType(&mine))) return E_FAIL;
  // Accepts only the type this stream itself reports, down to the format bytes.
  return mine == *pmt ? S_OK : E_FAIL;
}

// Peeks: the event stays set, so a later GetRequest still receives the command.
bool CSourceStream::CheckRequest(Command* cmd) {
  if (WaitForSingleObject(m_evRequest, 0) != WAIT_OBJECT_0) return false;
  CAutoLock lock(&m_commandLock);
  *cmd = m_command;
  return true;
}

CSourceStream::Command CSourceStream::GetRequest() {
  for (;;) {
    // Waits without m_commandLock, which CallWorker needs in order to post the command.
    WaitForSingleObject(m_evRequest, INFINITE);
    CAutoLock lock(&m_commandLock);
    // A caller that gave up on its command reset the event meanwhile: wait again.
    if (WaitForSingleObject(m_evRequest, 0) != WAIT_OBJECT_0) continue;
    ResetEvent(m_evRequest);
    // Remembers which command was taken, so that Reply can mark its answer with that number.
    m_takenNumber = m_commandNumber;
    return m_command;
  }
}

void CSourceStream::Reply(HRESULT hr) {
  {
    CAutoLock lock(&m_commandLock);
    m_reply = hr;
    m_replyNumber = m_takenNumber;
  }
  // Signalled after the reply and its number are stored, so the woken caller reads a matching
  // pair.
  SetEvent(m_evComplete);
}

// m_command is still in place, so setting the event again is enough for the next GetRequest to
// return it.
void CSourceStream::PutBackRequest() {
  CAutoLock lock(&m_commandLock);
  SetEvent(m_evRequest);
}

void CSourceStream::WaitForCommand() {
  WaitForSingleObject(m_evRequest, INFINITE);
}

// Hands one command to the worker and blocks until that command is answered. m_callLock admits one
// caller at a time. It must not be called on the worker thread, which would wait for itself.
HRESULT CSourceStream::CallWorker(Command cmd) {
  CAutoLock lock(&m_callLock);
  if (!m_hThread) return E_FAIL;
  unsigned number;
  {
    CAutoLock command(&m_commandLock);
    m_command = cmd;
    number = ++m_commandNumber;
    SetEvent(m_evRequest);
  }
  // The thread may end instead of answering (a failed start): wait for either. Answers to earlier
  // commands (posted ones) are passed over.
  HANDLE waits[2] = {m_evComplete, m_hThread};
  for (;;) {
    // When both are signalled the lower index is reported, so a reply sent just before the thread
    // ended is still read.
    DWORD got = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (got != WAIT_OBJECT_0) {
      CAutoLock command(&m_commandLock);
      ResetEvent(m_evRequest);
      return E_FAIL;
    }
    CAutoLock command(&m_commandLock);
    // If a posted pause was number 4 and this command is 5, the reply marked 4 wakes the wait but
    // does not match, and the loop waits for 5.
    if (m_replyNumber == number) return m_reply;
  }
}

// Returns without waiting for an answer. If the worker has not taken the pause yet, a later
// command simply overwrites it.
void CSourceStream::PostPause() {
  CAutoLock lock(&m_callLock);
  if (!m_hThread) return;
  CAutoLock command(&m_commandLock);
  m_command = CMD_PAUSE;
  ++m_commandNumber;
  SetEvent(m_evRequest);
}

DWORD WINAPI CSourceStream::ThreadProcStatic(void* self) {
  return static_cast<CSourceStream*>(self)->ThreadProc();
}

DWORD CSourceStream::ThreadProc() {
  // Until CMD_INIT arrives nothing else starts the stream; other commands are answered and
  // dropped.
  Command cmd;
  while ((cmd = GetRequest()) != CMD_INIT) Reply(cmd == CMD_EXIT ? S_OK : E_UNEXPECTED);

  HRESULT hr = OnThreadCreate();
  if (FAILED(hr)) {
    // The destroy hook runs even after a failed create hook, so it must cope with a half-finished
    // setup.
    OnThreadDestroy();
    Reply(hr);
    return 1;
  }
  Reply(S_OK);

  do {
    cmd = GetRequest();
    switch (cmd) {
      case CMD_RUN:
      case CMD_PAUSE:
        // Answered before the loop starts, because the loop may run for the whole stream and the
        // caller is blocked until the reply.
        Reply(S_OK);
        DoBufferProcessingLoop();
        break;
      // A stop ends the streaming but leaves the thread waiting for commands; only an exit ends
      // the thread.
      case CMD_STOP:
      case CMD_EXIT: Reply(S_OK); break;
      default: Reply(E_NOTIMPL); break;
    }
  } while (cmd != CMD_EXIT);

  OnThreadDestroy();
  return 0;
}

// Fills and delivers samples until a stop or exit, the end of the stream, a refusal downstream or
// an error. Pending commands are looked at before each sample.
HRESULT CSourceStream::DoBufferProcessingLoop() {
  OnThreadStartPlay();
  for (;;) {
    Command cmd;
    if (CheckRequest(&cmd)) {
      // The request is left set, so GetRequest in ThreadProc takes it next.
      if (cmd == CMD_STOP || cmd == CMD_EXIT) return S_FALSE;   // the thread procedure answers it
      cmd = GetRequest();
      if (cmd == CMD_STOP || cmd == CMD_EXIT) {   // it replaced a posted pause meanwhile
        PutBackRequest();
        return S_FALSE;
      }
      Reply(cmd == CMD_RUN || cmd == CMD_PAUSE ? S_OK : E_UNEXPECTED);
      if (cmd == CMD_PAUSE) OnPauseCommand();
      continue;
    }
    IMediaSample* sample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) {
      // GetBuffer fails at once after a decommit; the short sleep keeps the loop from spinning
      // until the stop command arrives.
      Sleep(1);
      continue;
    }
    hr = FillBuffer(sample);
    if (hr == S_OK) {
      hr = Deliver(sample);
      sample->Release();
      if (hr != S_OK) return S_OK;   // downstream refused or stopped; wait for the next command
    } else if (hr == S_FALSE) {
      sample->Release();
      // S_FALSE from FillBuffer means either "nothing now" or "finished", and the derived class
      // decides which through FalseFillEndsStream.
      if (!FalseFillEndsStream()) continue;   // no sample this time
      DeliverEndOfStream();
      return S_OK;
    } else {
      sample->Release();
      // Downstream gets the end of the stream first, so it does not wait for more samples, and
      // then the filter is told of the error.
      DeliverEndOfStream();
      m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
      return hr;
    }
  }
}

void CSourceStream::JoinThread() {
  if (!m_hThread) return;
  WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
  // A null handle marks the pin as having no worker, which the start, pause, run and stop paths
  // all test.
  m_hThread = nullptr;
}

HRESULT CSourceStream::Active() {
  CAutoLock lock(m_pFilter->pStateLock());
  if (!IsConnected()) return S_OK;   // an unconnected pin simply does not stream
  if (m_hThread) return E_UNEXPECTED;
  // The allocator is committed before the thread exists, so the worker's first buffer request can
  // succeed.
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  // Signals left from an earlier run would otherwise be taken for a command or an answer.
  ResetEvent(m_evRequest);
  ResetEvent(m_evComplete);
  m_hThread = CreateThread(nullptr, 0, ThreadProcStatic, this, 0, nullptr);
  if (!m_hThread) {
    CBaseOutputPin::Inactive();
    return HRESULT_FROM_WIN32(GetLastError());
  }
  hr = CallWorker(CMD_INIT);
  if (FAILED(hr)) {
    // The thread has given up after its start hook failed: join it so a later start is fresh.
    JoinThread();
    CBaseOutputPin::Inactive();
    return hr;
  }
  // CMD_PAUSE already starts the processing loop, so samples flow downstream before the filter is
  // run.
  return CallWorker(CMD_PAUSE);
}

// No worker means an unconnected or stopped pin, for which there is nothing to do.
HRESULT CSourceStream::Pause() {
  if (!m_hThread) return S_OK;
  return CallWorker(CMD_PAUSE);
}

HRESULT CSourceStream::Run(REFERENCE_TIME) {
  if (!m_hThread) return S_OK;
  return CallWorker(CMD_RUN);
}

HRESULT CSourceStream::Inactive() {
  // The state lock is held until the worker has ended, so code on the worker, such as FillBuffer,
  // must not wait for that lock.
  CAutoLock lock(m_pFilter->pStateLock());
  if (!m_hThread) return S_OK;
  // Decommit first: it wakes a worker waiting for a buffer, so it can see the stop.
  HRESULT hr = CBaseOutputPin::Inactive();
  // The stop is answered once the loop has returned, and the exit then ends the thread procedure
  // so that the join can finish. The result returned is that of the decommit.
  CallWorker(CMD_STOP);
  CallWorker(CMD_EXIT);
  JoinThread();
  return hr;
}
