// A small DirectShow base-class layer: reference-counted COM objects with aggregation, media types,
// pins and their enumerators, a push source filter whose output pins each run a worker thread, and the
// class-factory and self-registration plumbing of a filter DLL. Built on the documented interface
// contracts and on Wine's quartz (graph, memory allocator) and devenum/filter mapper.
#pragma once

// The standard headers come before windows.h, whose min and max macros they do not survive.
#include <atomic>
#include <new>
#include <vector>

// clang-format off
#include <dshow.h>
#include <cguid.h>   // after dshow.h, which brings the GUID types
// clang-format on

// ---- Locks -------------------------------------------------------------------------------------

class CCritSec {
 public:
  CCritSec() { InitializeCriticalSection(&m_cs); }
  ~CCritSec() { DeleteCriticalSection(&m_cs); }
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;
  void Lock() { EnterCriticalSection(&m_cs); }
  void Unlock() { LeaveCriticalSection(&m_cs); }

 private:
  CRITICAL_SECTION m_cs;
};

class CAutoLock {
 public:
  explicit CAutoLock(CCritSec* lock) : m_lock(lock) { m_lock->Lock(); }
  ~CAutoLock() { m_lock->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CCritSec* m_lock;
};

// ---- Reference counting and aggregation ----------------------------------------------------------

// The inner IUnknown of an aggregatable object; its vtable has IUnknown's layout.
struct INonDelegatingUnknown {
  virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;

 protected:
  ~INonDelegatingUnknown() = default;
};

// Base of every COM object of the layer. Counts live objects for DllCanUnloadNow.
class CUnknown : public INonDelegatingUnknown {
 public:
  CUnknown(const WCHAR* name, IUnknown* outer);
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;
  virtual ~CUnknown();

  // The controlling unknown: the outer object when aggregated, else this object's inner unknown.
  IUnknown* GetOwner() const { return m_pUnknown; }

  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

  // Live objects of the layer in this module (all classes derived from CUnknown).
  static LONG ObjectsActive() { return s_cActiveObjects.load(); }

 protected:
  std::atomic<LONG> m_cRef{1};

 private:
  IUnknown* m_pUnknown;
  static std::atomic<LONG> s_cActiveObjects;
};

// Hands out an interface pointer with a reference taken.
HRESULT GetInterface(IUnknown* unknown, void** ppv);

// The delegating IUnknown methods of a class derived from CUnknown and one or more interfaces.
#define DECLARE_IUNKNOWN                                                       \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { \
    return GetOwner()->QueryInterface(riid, ppv);                              \
  }                                                                            \
  ULONG STDMETHODCALLTYPE AddRef() override {                                  \
    return GetOwner()->AddRef();                                               \
  }                                                                            \
  ULONG STDMETHODCALLTYPE Release() override {                                 \
    return GetOwner()->Release();                                              \
  }

// ---- Media types ---------------------------------------------------------------------------------

// Frees the format block and the format object of a media type (not the structure itself).
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a media type allocated with the COM task allocator, as handed out by enumerators.
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
// Deep copy into dst (format block from the task allocator, format object referenced).
HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src);
// A task-allocated deep copy, or null when out of memory.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src);

// An AM_MEDIA_TYPE that owns its format block.
class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  explicit CMediaType(const GUID* major);
  CMediaType(const AM_MEDIA_TYPE& other);   // NOLINT: copies from a plain media type are intended
  CMediaType(const CMediaType& other);
  CMediaType& operator=(const AM_MEDIA_TYPE& other);
  CMediaType& operator=(const CMediaType& other);
  ~CMediaType();

  bool operator==(const CMediaType& other) const;
  bool operator!=(const CMediaType& other) const { return !(*this == other); }

  HRESULT Set(const AM_MEDIA_TYPE& other);
  bool IsValid() const { return majortype != GUID_NULL; }
  const GUID* Type() const { return &majortype; }
  const GUID* Subtype() const { return &subtype; }
  const GUID* FormatType() const { return &formattype; }
  ULONG GetSampleSize() const { return bFixedSizeSamples ? lSampleSize : 0; }
  BYTE* Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }

  void SetType(const GUID* type) { majortype = *type; }
  void SetSubtype(const GUID* type) { subtype = *type; }
  void SetFormatType(const GUID* type) { formattype = *type; }
  void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }
  void SetSampleSize(ULONG size);
  void SetVariableSize();
  // Replaces the format block by a zeroed one of length bytes; null when out of memory.
  BYTE* AllocFormatBuffer(ULONG length);
  // Grows or shrinks the format block keeping its contents; null (and the old block kept) on failure.
  BYTE* ReallocFormatBuffer(ULONG length);
  bool SetFormat(const BYTE* format, ULONG length);
  void ResetFormatBuffer();
  void InitMediaType();
  // True when every field set in partial (non-null GUIDs, a format block) matches this type.
  bool MatchesPartial(const CMediaType* partial) const;
  bool IsPartiallySpecified() const;
};

// ---- Pins -----------------------------------------------------------------------------------------

class CSource;

// IPin and IQualityControl common to both directions. A pin's lifetime is its filter's: its reference
// count is the filter's.
class CBasePin : public CUnknown, public IPin, public IQualityControl {
 public:
  CBasePin(const WCHAR* object_name, CSource* filter, CCritSec* lock, HRESULT* phr, const WCHAR* pin_name,
           PIN_DIRECTION dir);
  ~CBasePin() override;

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

  // IPin
  HRESULT STDMETHODCALLTYPE Connect(IPin* receive_pin, const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* dir) override;
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** ppenum) override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // IQualityControl: the default ignores quality messages.
  HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality q) override;
  HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* sink) override;

  // Media-type negotiation hooks.
  virtual HRESULT GetMediaType(int position, CMediaType* pmt);   // VFW_S_NO_MORE_ITEMS past the end
  virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
  virtual HRESULT SetMediaType(const CMediaType* pmt);

  // Connection hooks.
  virtual HRESULT CheckConnect(IPin* pin);
  virtual HRESULT CompleteConnect(IPin* receive_pin);
  virtual HRESULT BreakConnect();

  // State changes from the filter.
  virtual HRESULT Active() { return S_OK; }
  virtual HRESULT Inactive() { return S_OK; }
  virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

  bool IsConnected() const { return m_Connected != nullptr; }
  IPin* GetConnected() const { return m_Connected; }
  bool IsStopped() const;
  const WCHAR* Name() const { return m_pName; }
  CSource* Filter() const { return m_pFilter; }

 protected:
  CSource* m_pFilter;
  CCritSec* m_pLock;
  WCHAR* m_pName = nullptr;
  IPin* m_Connected = nullptr;
  PIN_DIRECTION m_dir;
  CMediaType m_mt;
  REFERENCE_TIME m_tStart = 0;
  REFERENCE_TIME m_tStop = 0;
  double m_dRate = 1.0;
  IQualityControl* m_pQSink = nullptr;

 private:
  HRESULT AttemptConnection(IPin* receive_pin, const CMediaType* pmt);
  HRESULT TryMediaTypes(IPin* receive_pin, const CMediaType* partial, IEnumMediaTypes* types);
  HRESULT AgreeMediaType(IPin* receive_pin, const CMediaType* pmt);
};

// An output pin delivering through the downstream pin's IMemInputPin and an allocator.
class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(const WCHAR* object_name, CSource* filter, CCritSec* lock, HRESULT* phr, const WCHAR* pin_name);
  ~CBaseOutputPin() override;

  HRESULT CheckConnect(IPin* pin) override;
  HRESULT CompleteConnect(IPin* receive_pin) override;
  HRESULT BreakConnect() override;
  HRESULT Active() override;     // commits the allocator
  HRESULT Inactive() override;   // decommits it, which also releases a thread waiting for a buffer

  // The allocator: the downstream pin's if it offers one, else Wine's memory allocator.
  virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** alloc);
  virtual HRESULT InitAllocator(IMemAllocator** alloc);
  virtual HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) = 0;

  virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags);
  virtual HRESULT Deliver(IMediaSample* sample);
  virtual HRESULT DeliverEndOfStream();
  virtual HRESULT DeliverBeginFlush();
  virtual HRESULT DeliverEndFlush();
  virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

 protected:
  IMemAllocator* m_pAllocator = nullptr;
  IMemInputPin* m_pInputPin = nullptr;
};

// A push output pin with its own worker thread (created with CreateThread). The filter's state changes
// reach the thread as commands; the thread answers each with Reply.
class CSourceStream : public CBaseOutputPin {
 public:
  enum Command { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };

  CSourceStream(const WCHAR* object_name, HRESULT* phr, CSource* filter, const WCHAR* pin_name);
  ~CSourceStream() override;

  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT Run(REFERENCE_TIME start) override;
  // Sends the pause command to the worker, for an owner that must hold the stream while it changes the
  // source; Run resumes it. S_OK without a thread. Waits for the worker's answer, so the graph must be
  // running (a paused renderer holds the worker inside Deliver).
  HRESULT Pause();
  // Posts the pause command without waiting for the answer: a running graph going to paused (its
  // renderer may hold the worker inside Deliver until the graph runs or stops). A later command
  // replaces it when the worker has not taken it yet.
  void PostPause();

  // Fills one sample; S_OK delivers it, S_FALSE ends the stream, a failure aborts it.
  virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
  virtual HRESULT OnThreadCreate() { return S_OK; }
  virtual HRESULT OnThreadDestroy() { return S_OK; }
  virtual HRESULT OnThreadStartPlay() { return S_OK; }
  // Called on the worker inside the loop once it answered a pause command. The default returns and the
  // loop goes on producing; a source that must produce nothing while paused waits here for the next
  // command (WaitForCommand), which the loop then takes.
  virtual void OnPauseCommand() {}
  // What S_FALSE from FillBuffer means to the loop: the end of the stream (the default), or, for a live
  // source whose frames come when they come, no sample this time.
  virtual bool FalseFillEndsStream() const { return true; }
  // Produces samples until a stop or exit command is pending (left for the thread procedure to answer),
  // the stream ends or delivery fails.
  virtual HRESULT DoBufferProcessingLoop();

  // The single connection type offered by default is GetMediaType(CMediaType*).
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  virtual HRESULT GetMediaType(CMediaType* pmt);
  HRESULT CheckMediaType(const CMediaType* pmt) override;

  bool ThreadExists() const { return m_hThread != nullptr; }
  // Signalled while a command is pending; a worker may wait on it together with its own events
  // (waiting does not consume it).
  HANDLE RequestEvent() const { return m_evRequest; }

 protected:
  // Command protocol. CheckRequest looks without taking the command; GetRequest waits for and takes it.
  bool CheckRequest(Command* cmd);
  Command GetRequest();
  void Reply(HRESULT hr);
  HRESULT CallWorker(Command cmd);
  // Blocks the worker until a command is pending (without taking it).
  void WaitForCommand();
  // Leaves the command GetRequest took pending again, for the thread procedure to take.
  void PutBackRequest();

 private:
  static DWORD WINAPI ThreadProcStatic(void* self);
  DWORD ThreadProc();
  void JoinThread();

  HANDLE m_hThread = nullptr;
  HANDLE m_evRequest;       // manual reset: set by CallWorker, reset by GetRequest
  HANDLE m_evComplete;      // auto reset: set by Reply
  CCritSec m_callLock;      // one caller at a time
  CCritSec m_commandLock;   // the command and reply fields below
  // Every command carries a number, and a reply the number of the command it answers, so that a caller
  // never takes the late answer of a posted command (or of one that replaced it) for its own.
  Command m_command = CMD_INIT;
  unsigned m_commandNumber = 0;   // of the pending command
  unsigned m_takenNumber = 0;     // of the command the worker took last
  HRESULT m_reply = S_OK;
  unsigned m_replyNumber = 0;
};

// ---- Source filter --------------------------------------------------------------------------------

class CSource : public CUnknown, public IBaseFilter, public IAMovieSetup {
 public:
  CSource(const WCHAR* name, IUnknown* outer, const CLSID& clsid, HRESULT* phr = nullptr);
  ~CSource() override;   // deletes the pins still attached

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPersist
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
  // IMediaFilter
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
  HRESULT STDMETHODCALLTYPE GetState(DWORD timeout, FILTER_STATE* state) override;
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
  // IBaseFilter
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** ppenum) override;
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;
  // IAMovieSetup: registration is done by the DLL's registration helpers.
  HRESULT STDMETHODCALLTYPE Register() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE Unregister() override { return S_FALSE; }

  // Pins attach themselves on construction and detach on destruction.
  HRESULT AddPin(CSourceStream* pin);
  HRESULT RemovePin(CSourceStream* pin);
  int GetPinCount();
  CSourceStream* GetPin(int n);   // no reference taken; null out of range

  // Sends an event to the graph's event sink, if the filter is in a graph.
  HRESULT NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);

  CCritSec* pStateLock() { return &m_cStateLock; }
  FILTER_STATE State() const { return m_State; }
  IReferenceClock* Clock() const { return m_pClock; }
  REFERENCE_TIME StartTime() const { return m_tStart; }
  IFilterGraph* Graph() const { return m_pGraph; }

 protected:
  CCritSec m_cStateLock;
  FILTER_STATE m_State = State_Stopped;
  REFERENCE_TIME m_tStart = 0;
  IReferenceClock* m_pClock = nullptr;
  IFilterGraph* m_pGraph = nullptr;     // not referenced: the graph holds the filter
  IMediaEventSink* m_pSink = nullptr;   // not referenced, as above
  WCHAR* m_pName = nullptr;
  CLSID m_clsid;
  std::vector<CSourceStream*> m_paStreams;
};

// ---- Enumerators ----------------------------------------------------------------------------------

// The filter's pins, taken when the enumerator is made (each with a reference).
class CEnumPins : public CUnknown, public IEnumPins {
 public:
  explicit CEnumPins(CSource* filter, ULONG position = 0);
  ~CEnumPins() override;
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins** ppenum) override;

 private:
  CSource* m_pFilter;
  ULONG m_position;
};

// The media types a pin offers through GetMediaType(int, CMediaType*).
class CEnumMediaTypes : public CUnknown, public IEnumMediaTypes {
 public:
  explicit CEnumMediaTypes(CBasePin* pin, ULONG position = 0);
  ~CEnumMediaTypes() override;
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** ppenum) override;

 private:
  CBasePin* m_pPin;
  ULONG m_position;
};

// ---- Class factory and registration ---------------------------------------------------------------

using LPFNNewCOMObject = CUnknown* (*)(IUnknown* outer, HRESULT* phr);
using LPFNInitRoutine = void (*)(BOOL loading, const CLSID* clsid);

// Setup data written through the filter mapper.
using AMOVIESETUP_MEDIATYPE = REGPINTYPES;
using AMOVIESETUP_PIN = REGFILTERPINS;
struct AMOVIESETUP_FILTER {
  const CLSID* clsID;
  const WCHAR* strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN* lpPin;
};

struct CFactoryTemplate {
  const WCHAR* m_Name;
  const CLSID* m_ClsID;
  LPFNNewCOMObject m_lpfnNew;
  LPFNInitRoutine m_lpfnInit;
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

  bool IsClassID(REFCLSID clsid) const { return IsEqualCLSID(clsid, *m_ClsID) != 0; }
  CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr) const { return m_lpfnNew(outer, phr); }
};

// The DLL defines its template table and module handle under these names.
extern const CFactoryTemplate g_Templates[];
extern const int g_cTemplates;
extern HINSTANCE g_hInst;

class CClassFactory : public IClassFactory {
 public:
  explicit CClassFactory(const CFactoryTemplate* templ) : m_pTemplate(templ) {}
  virtual ~CClassFactory() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

  static LONG ServerLocks() { return s_cLocks.load(); }

 private:
  std::atomic<LONG> m_cRef{1};
  const CFactoryTemplate* m_pTemplate;
  static std::atomic<LONG> s_cLocks;
};

// The DLL entry points over g_Templates. DllEntryPoint is called from DllMain.
BOOL DllEntryPoint(HINSTANCE instance, DWORD reason, void* reserved);
HRESULT StrmbaseDllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
HRESULT StrmbaseDllCanUnloadNow();
// Writes (or removes) every template's CLSID key with InprocServer32 = this module and ThreadingModel
// "Both", and registers the templates' setup data through IFilterMapper2 (IFilterMapper as a fall-back).
HRESULT AMovieDllRegisterServer2(BOOL do_register);
// The registry part alone, for one class.
HRESULT AMovieSetupRegisterServer(const CLSID& clsid, const WCHAR* description, const WCHAR* file_name,
                                  const WCHAR* threading_model = L"Both");
HRESULT AMovieSetupUnregisterServer(const CLSID& clsid);
