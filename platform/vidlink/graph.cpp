#include "platform/vidlink/graph.h"

#include <shlobj.h>

#include <algorithm>
#include <cstring>

#include "platform/vidlink/raw/raw_frame.h"
#include "shared/camera_interfaces.h"

namespace {

template <class T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

void FreeMediaType(AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return;
  if (mt->cbFormat != 0) CoTaskMemFree(mt->pbFormat);
  if (mt->pUnk) mt->pUnk->Release();
  CoTaskMemFree(mt);
}

constexpr size_t kVideoInfo2Header = 72;
constexpr DWORD kVideoControlTrigger = 8;          // VideoControlFlag_Trigger
constexpr LONG kVideoControlExternalTrigger = 4;   // VideoControlFlag_ExternalTriggerEnable

size_t Stride24(int width) {
  return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
}

// Width and height of a video format; false for formats without a video info header.
bool SizeOf(const AM_MEDIA_TYPE& mt, int* w, int* h, int64_t* interval = nullptr) {
  const BITMAPINFOHEADER* bih = nullptr;
  if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    bih = &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    if (interval) *interval = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
  } else if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo2) && mt.cbFormat >= kVideoInfo2Header + 40) {
    // VIDEOINFOHEADER2: the info header follows 72 bytes of rectangles, rates and flags.
    bih = reinterpret_cast<const BITMAPINFOHEADER*>(mt.pbFormat + kVideoInfo2Header);
    if (interval) *interval = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
  }
  if (bih == nullptr) return false;
  *w = bih->biWidth;
  *h = std::abs(bih->biHeight);
  return *w > 0 && *h > 0;
}

void PostTo(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (window != nullptr && message != 0 && IsWindow(window)) PostMessageW(window, message, wparam, lparam);
}

// The date and time of the text overlay in the form its type asks for (ASCII for the drawing).
std::string DateText(int type) {
  if (type < 1 || type > 3) return {};
  SYSTEMTIME t;
  GetLocalTime(&t);
  WCHAR date[96] = {};
  if (type == 3)
    wsprintfW(date, L"%04u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
  else
    GetDateFormatW(LOCALE_USER_DEFAULT, type == 1 ? DATE_SHORTDATE : DATE_LONGDATE, &t, nullptr, date, 96);
  WCHAR text[128];
  wsprintfW(text, L"%s %02u:%02u:%02u", date, t.wHour, t.wMinute, t.wSecond);
  std::string out;
  for (const WCHAR* p = text; *p; ++p) out += *p < 128 ? static_cast<char>(*p) : '?';
  return out;
}

}   // namespace

class VidlinkGraph::Grabber : public ISampleGrabberCB {
 public:
  Grabber(VidlinkGraph* graph, bool still) : graph_(graph), still_(still) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISampleGrabberCB) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // Owned by the graph, which outlives every call the grabber makes.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override {
    try {
      graph_->OnFrame(sample, still_);
    } catch (...) {
      // nothing may unwind into the streaming thread
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }

 private:
  VidlinkGraph* graph_;
  bool still_;
};

VidlinkGraph::VidlinkGraph() {
  InitializeCriticalSection(&lock);
  InitializeCriticalSection(&record_lock);
  InitializeCriticalSection(&player_lock);
  const vidlink::MarkerSettings m = vidlink::Markers();
  overlay.txt = m.txt;
  overlay.geo = m.geo;
  overlay.astronomy = vidlink::Setup().astronomy != 0;
}

VidlinkGraph::~VidlinkGraph() {
  Teardown();
  DeleteCriticalSection(&player_lock);
  DeleteCriticalSection(&record_lock);
  DeleteCriticalSection(&lock);
}

namespace {

HRESULT CreateGraph(VidlinkGraph& g) {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&g.graph));
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                          reinterpret_cast<void**>(&g.builder));
  if (SUCCEEDED(hr)) hr = g.builder->SetFiltergraph(g.graph);
  if (SUCCEEDED(hr)) hr = g.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&g.control));
  if (SUCCEEDED(hr)) hr = g.graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&g.events));
  if (SUCCEEDED(hr)) g.graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&g.seeking));
  return hr;
}

bool InitCom(VidlinkGraph& g) {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  g.com_owned = SUCCEEDED(hr);
  return SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
}

}   // namespace

HRESULT VidlinkGraph::OpenDevice(const VidlinkSource& s) {
  kind = s.kind;
  source_id = s.id ? reinterpret_cast<const char16_t*>(s.id) : u"";
  source_name = s.name ? reinterpret_cast<const char16_t*>(s.name) : u"";
  if (source_id.empty()) return E_INVALIDARG;
  if (!InitCom(*this)) return E_FAIL;
  if (kind == 5 || kind == 6) return OpenStream();
  if (kind == 2) return OpenNetCamera();
  if (kind != 1 && kind != 3) return E_NOTIMPL;
  // A listed own camera: the filter of that camera, from its driver.
  bool own = false;
  source = vidlink::OpenOwnCamera(source_id, &own);
  if (own) {
    if (source == nullptr) return VFW_E_NOT_FOUND;
    HRESULT hr = CreateGraph(*this);
    if (SUCCEEDED(hr)) hr = graph->AddFilter(source, L"Source");
    return hr;
  }
  // A listed device binds through its kept moniker, or one parsed from its name, without a new
  // enumeration (Wine's device enumerator leaves a few handles open each time it runs).
  if (IMoniker* kept = vidlink::CachedMoniker(source_id)) {
    kept->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&source));
    kept->Release();
  }
  if (source == nullptr && source_id.rfind(u"@device:", 0) == 0) {
    IBindCtx* ctx = nullptr;
    IMoniker* moniker = nullptr;
    ULONG eaten = 0;
    if (SUCCEEDED(CreateBindCtx(0, &ctx)) && SUCCEEDED(MkParseDisplayName(ctx, s.id, &eaten, &moniker)) && moniker) {
      if (SUCCEEDED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&source))))
        vidlink::CacheMoniker(source_id, moniker);
      moniker->Release();
    }
    SafeRelease(ctx);
  }
  ICreateDevEnum* devices = nullptr;
  IEnumMoniker* monikers = nullptr;
  HRESULT hr = source != nullptr ? S_OK
                                 : CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                                    IID_ICreateDevEnum, reinterpret_cast<void**>(&devices));
  if (SUCCEEDED(hr) && devices &&
      devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) == S_OK) {
    IMoniker* moniker = nullptr;
    while (source == nullptr && monikers->Next(1, &moniker, nullptr) == S_OK) {
      bool match = false;
      IPropertyBag* bag = nullptr;
      if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
        for (const WCHAR* property : {L"DevicePath", L"FriendlyName"}) {
          VARIANT v;
          VariantInit(&v);
          if (SUCCEEDED(bag->Read(property, &v, nullptr)) && V_VT(&v) == VT_BSTR && lstrcmpiW(V_BSTR(&v), s.id) == 0)
            match = true;
          VariantClear(&v);
        }
        bag->Release();
      }
      LPOLESTR display = nullptr;
      if (!match && SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &display)) && display) {
        match = lstrcmpiW(display, s.id) == 0;
        CoTaskMemFree(display);
      }
      if (match &&
          SUCCEEDED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&source))))
        vidlink::CacheMoniker(source_id, moniker);
      moniker->Release();
    }
  }
  SafeRelease(monikers);
  SafeRelease(devices);
  if (source == nullptr) return VFW_E_NOT_FOUND;
  hr = CreateGraph(*this);
  if (SUCCEEDED(hr)) hr = graph->AddFilter(source, L"Source");
  return hr;
}

std::u16string VidlinkGraph::SourceName() {
  IZoltcamSerialNumber* serial = nullptr;
  if (kind == 1 && source &&
      SUCCEEDED(source->QueryInterface(IID_IZoltcamSerialNumber, reinterpret_cast<void**>(&serial))) && serial) {
    char name[64] = {};
    const HRESULT hr = serial->get_Name(name);
    serial->Release();
    WCHAR wide[64] = {};
    name[63] = 0;
    if (SUCCEEDED(hr) && name[0] && MultiByteToWideChar(CP_ACP, 0, name, -1, wide, 64) > 0)
      return reinterpret_cast<const char16_t*>(wide);
  }
  return source_name;
}

HRESULT VidlinkGraph::OpenFile(const WCHAR* path) {
  if (kind == 0) kind = 4;
  if (path == nullptr || path[0] == 0) return E_INVALIDARG;
  if (!com_owned && !InitCom(*this)) return E_FAIL;
  source_id = reinterpret_cast<const char16_t*>(path);
  HRESULT hr = CreateGraph(*this);
  if (SUCCEEDED(hr)) hr = graph->AddSourceFilter(path, L"Source", &source);
  return hr;
}

namespace {

IAMStreamConfig* ConfigOf(IPin* pin) {
  IAMStreamConfig* config = nullptr;
  if (pin) pin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&config));
  return config;
}

// The pin's formats, in the pin's order.
std::vector<VidlinkCapability> PinCapabilities(IPin* pin, bool still) {
  std::vector<VidlinkCapability> list;
  IAMStreamConfig* config = ConfigOf(pin);
  if (config == nullptr) return list;
  int count = 0, size = 0;
  if (SUCCEEDED(config->GetNumberOfCapabilities(&count, &size)) && count > 0 &&
      size >= static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS))) {
    std::vector<BYTE> caps(static_cast<size_t>(size));
    for (int i = 0; i < count; ++i) {
      AM_MEDIA_TYPE* mt = nullptr;
      if (config->GetStreamCaps(i, &mt, caps.data()) != S_OK || mt == nullptr) continue;
      VidlinkCapability c{};
      c.index = i;
      c.still = still;
      int64_t interval = 0;
      if (SizeOf(*mt, &c.width, &c.height, &interval)) {
        const auto* vcaps = reinterpret_cast<const VIDEO_STREAM_CONFIG_CAPS*>(caps.data());
        c.min_frame_interval = vcaps->MinFrameInterval;
        c.max_frame_interval = vcaps->MaxFrameInterval;
        const BITMAPINFOHEADER& bih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
        c.bit_count = bih.biBitCount;
        c.subtype = mt->subtype.Data1;
        list.push_back(c);
      }
      FreeMediaType(mt);
    }
  }
  config->Release();
  return list;
}

// Sets the pin to the capability of the given index; false when the pin refuses.
bool SetPinFormat(IPin* pin, int index) {
  IAMStreamConfig* config = ConfigOf(pin);
  if (config == nullptr) return false;
  int count = 0, size = 0;
  bool ok = false;
  if (SUCCEEDED(config->GetNumberOfCapabilities(&count, &size)) && index >= 0 && index < count && size > 0) {
    std::vector<BYTE> caps(static_cast<size_t>(std::max<int>(size, sizeof(VIDEO_STREAM_CONFIG_CAPS))));
    AM_MEDIA_TYPE* mt = nullptr;
    if (config->GetStreamCaps(index, &mt, caps.data()) == S_OK && mt) {
      ok = SUCCEEDED(config->SetFormat(mt));
      FreeMediaType(mt);
    }
  }
  config->Release();
  return ok;
}

// Bytes a sample of a raw camera type (the sensor's samples, the layout's code as subtype and
// compression), 0 for any other type.
int RawSampleBytes(const AM_MEDIA_TYPE& mt) {
  if (!IsEqualGUID(mt.formattype, FORMAT_VideoInfo) || mt.cbFormat < sizeof(VIDEOINFOHEADER) || !mt.pbFormat) return 0;
  const BITMAPINFOHEADER& bih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
  if (!vidlink::IsRawLayout(bih.biCompression) || mt.subtype.Data1 != bih.biCompression) return 0;
  return bih.biBitCount == 8 ? 1 : bih.biBitCount == 16 ? 2 : 0;
}

// Sets the pin to the raw type of its current size (the first it offers, at the camera's depth), or
// back to RGB24 at that size; false when the pin has no such type. `subtype` gets the raw subtype
// (GUID_NULL for RGB).
bool SetPinRaw(IPin* pin, bool raw, GUID* subtype) {
  IAMStreamConfig* config = ConfigOf(pin);
  if (config == nullptr) return false;
  bool ok = false;
  AM_MEDIA_TYPE* current = nullptr;
  int w = 0, h = 0;
  IEnumMediaTypes* types = nullptr;
  if (SUCCEEDED(config->GetFormat(&current)) && current && SizeOf(*current, &w, &h) &&
      SUCCEEDED(pin->EnumMediaTypes(&types)) && types) {
    AM_MEDIA_TYPE* mt = nullptr;
    while (!ok && types->Next(1, &mt, nullptr) == S_OK && mt) {
      int tw = 0, th = 0;
      const bool is_raw = RawSampleBytes(*mt) > 0;
      if (SizeOf(*mt, &tw, &th) && tw == w && th == h && is_raw == raw &&
          (raw || IsEqualGUID(mt->subtype, MEDIASUBTYPE_RGB24)) && SUCCEEDED(config->SetFormat(mt))) {
        ok = true;
        if (subtype) *subtype = raw ? mt->subtype : GUID_NULL;
      }
      FreeMediaType(mt);
      mt = nullptr;
    }
    types->Release();
  }
  FreeMediaType(current);
  config->Release();
  return ok;
}

// The index of the largest format by area (width x height), or -1 for an empty list.
int LargestByArea(const std::vector<VidlinkCapability>& caps) {
  int best = -1;
  int64_t area = 0;
  for (const VidlinkCapability& c : caps) {
    const int64_t a = int64_t{c.width} * c.height;
    if (a > area) area = a, best = c.index;
  }
  return best;
}

HRESULT AddGrabber(VidlinkGraph& g, int slot, IBaseFilter** grabber_filter, IBaseFilter** null_renderer) {
  HRESULT hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(grabber_filter));
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(null_renderer));
  if (SUCCEEDED(hr))
    hr = (*grabber_filter)->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&g.grabbers[slot]));
  if (SUCCEEDED(hr)) {
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = IsEqualGUID(g.raw_subtype, GUID_NULL) ? MEDIASUBTYPE_RGB24 : g.raw_subtype;
    mt.formattype = FORMAT_VideoInfo;
    g.grabbers[slot]->SetMediaType(&mt);
    g.grabbers[slot]->SetBufferSamples(FALSE);
    g.grabbers[slot]->SetOneShot(FALSE);
    g.grabbers[slot]->SetCallback(g.callbacks[slot].get(), 0);
    hr = g.graph->AddFilter(*grabber_filter, slot == 0 ? L"Grabber" : L"Still grabber");
  }
  if (SUCCEEDED(hr)) hr = g.graph->AddFilter(*null_renderer, slot == 0 ? L"Null" : L"Still null");
  return hr;
}

// Removes every filter but the source, so that the source's pins are free to change format.
void RemoveAllButSource(VidlinkGraph& g) {
  for (auto& grabber : g.grabbers) SafeRelease(grabber);
  std::vector<IBaseFilter*> others;
  IEnumFilters* filters = nullptr;
  if (SUCCEEDED(g.graph->EnumFilters(&filters))) {
    IBaseFilter* f = nullptr;
    while (filters->Next(1, &f, nullptr) == S_OK) {
      if (f != g.source)
        others.push_back(f);
      else
        f->Release();
    }
    filters->Release();
  }
  for (IBaseFilter* f : others) {
    g.graph->RemoveFilter(f);
    f->Release();
  }
}

// Reads the size a grabber was connected with.
bool ConnectedSize(ISampleGrabber* grabber, int* w, int* h) {
  if (grabber == nullptr) return false;
  AM_MEDIA_TYPE mt{};
  if (FAILED(grabber->GetConnectedMediaType(&mt))) return false;
  const bool ok = SizeOf(mt, w, h);
  if (mt.cbFormat) CoTaskMemFree(mt.pbFormat);
  if (mt.pUnk) mt.pUnk->Release();
  return ok;
}

// Bytes a sample of the raw type a grabber was connected with (0: not raw), and its layout.
int ConnectedRaw(ISampleGrabber* grabber, DWORD* fourcc) {
  *fourcc = 0;
  if (grabber == nullptr) return 0;
  AM_MEDIA_TYPE mt{};
  if (FAILED(grabber->GetConnectedMediaType(&mt))) return 0;
  const int bytes = RawSampleBytes(mt);
  if (bytes) *fourcc = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biCompression;
  if (mt.cbFormat) CoTaskMemFree(mt.pbFormat);
  if (mt.pUnk) mt.pUnk->Release();
  return bytes;
}

HRESULT RenderBranches(VidlinkGraph& g) {
  RemoveAllButSource(g);
  IBaseFilter* grab = nullptr;
  IBaseFilter* null_renderer = nullptr;
  HRESULT hr = AddGrabber(g, 0, &grab, &null_renderer);
  if (SUCCEEDED(hr)) {
    if (g.kind == 4 || g.kind == 5 || g.kind == 6) {
      hr = g.builder->RenderStream(nullptr, &MEDIATYPE_Video, g.source, grab, null_renderer);
    } else {
      hr = g.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, g.source, grab, null_renderer);
      if (FAILED(hr))
        hr = g.builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, g.source, grab, null_renderer);
    }
  }
  SafeRelease(grab);
  SafeRelease(null_renderer);
  if (FAILED(hr)) return hr;
  if (g.still_pin) {
    IBaseFilter* still_grab = nullptr;
    IBaseFilter* still_null = nullptr;
    if (FAILED(AddGrabber(g, 1, &still_grab, &still_null)) ||
        FAILED(g.builder->RenderStream(&PIN_CATEGORY_STILL, &MEDIATYPE_Video, g.source, still_grab, still_null))) {
      SafeRelease(g.still_pin);   // no still road: the graph runs without it
      if (still_grab) g.graph->RemoveFilter(still_grab);
      if (still_null) g.graph->RemoveFilter(still_null);
      SafeRelease(g.grabbers[1]);
    }
    SafeRelease(still_grab);
    SafeRelease(still_null);
  }
  int w = 0, h = 0;
  EnterCriticalSection(&g.lock);
  if (ConnectedSize(g.grabbers[0], &w, &h)) g.width = w, g.height = h;
  if (ConnectedSize(g.grabbers[1], &w, &h)) g.still_width = w, g.still_height = h;
  for (int slot = 0; slot < 2; ++slot) g.raw_bytes[slot] = ConnectedRaw(g.grabbers[slot], &g.raw_fourcc[slot]);
  g.raw_rows.clear();
  g.still_raw_rows.clear();
  g.have_frame = g.have_still = false;
  LeaveCriticalSection(&g.lock);
  return S_OK;
}

}   // namespace

HRESULT VidlinkGraph::Start(HWND notify_window, UINT still_message, bool still_match) {
  if (kind == 5 || kind == 6) {
    notify = notify_window;
    msg_still = still_message;
    return player ? StartPlayer() : E_UNEXPECTED;
  }
  if (kind == 2) {
    notify = notify_window;
    msg_still = still_message;
    return StartNetCamera();
  }
  if (graph == nullptr || source == nullptr) return E_UNEXPECTED;
  notify = notify_window;
  msg_still = still_message;
  callbacks[0] = std::make_unique<Grabber>(this, false);
  callbacks[1] = std::make_unique<Grabber>(this, true);
  if (kind == 1 || kind == 3) {
    if (FAILED(
            builder->FindPin(source, PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, FALSE, 0, &preview_pin)))
      builder->FindPin(source, PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, FALSE, 0, &preview_pin);
    builder->FindPin(source, PINDIR_OUTPUT, &PIN_CATEGORY_STILL, &MEDIATYPE_Video, FALSE, 0, &still_pin);
    // The largest size by area (a list sorted any way gives the same choice).
    const int preview = LargestByArea(PinCapabilities(preview_pin, false));
    if (preview >= 0) SetPinFormat(preview_pin, preview);
    // Stills at their largest size, or with the still-match flag at the preview's size where offered.
    const std::vector<VidlinkCapability> stills = PinCapabilities(still_pin, true);
    int still = LargestByArea(stills);
    if (still_match && preview >= 0) {
      const std::vector<VidlinkCapability> previews = PinCapabilities(preview_pin, false);
      for (const VidlinkCapability& c : previews)
        if (c.index == preview)
          for (const VidlinkCapability& sc : stills)
            if (sc.width == c.width && sc.height == c.height) still = sc.index;
    }
    if (still >= 0) SetPinFormat(still_pin, still);
    if (kind == 1 && capture_format) {
      raw_subtype = GUID_NULL;
      if (SetPinRaw(preview_pin, true, &raw_subtype) && still_pin) SetPinRaw(still_pin, true, nullptr);
    }
  }
  HRESULT hr = RenderBranches(*this);
  if (FAILED(hr) && kind == 4) {
    // Wine's DirectShow lacks the decoder: the file plays through our own player, or fails as before.
    if (SUCCEEDED(StartPlayer())) return S_OK;
  }
  if (FAILED(hr)) return hr;
  const vidlink::LibrarySetup setup = vidlink::Setup();
  if (events && view && setup.msg_graph_notify)
    events->SetNotifyWindow(reinterpret_cast<OAHWND>(view), static_cast<LONG>(setup.msg_graph_notify), 0);
  rate_tick = GetTickCount();
  hr = control->Run();
  if (FAILED(hr)) {
    control->Stop();
    return hr;
  }
  PostTo(view, setup.msg_video_size, static_cast<WPARAM>(width), static_cast<LPARAM>(height));
  return S_OK;
}

void VidlinkGraph::Teardown() {
  StopBroadcast();
  StopRecording();
  StopPlayer();
  StopNetCamera();
  if (control) control->Stop();
  if (events) events->SetNotifyWindow(0, 0, 0);
  for (auto& g : grabbers) {
    if (g) g->SetCallback(nullptr, 0);
    SafeRelease(g);
  }
  SafeRelease(preview_pin);
  SafeRelease(still_pin);
  SafeRelease(seeking);
  SafeRelease(events);
  SafeRelease(control);
  SafeRelease(builder);
  SafeRelease(source);
  SafeRelease(graph);
  callbacks[0].reset();
  callbacks[1].reset();
  if (com_owned) CoUninitialize();
  com_owned = false;
}

int VidlinkGraph::State() {
  if (player) return play_state;
  if (kind == 2) return net_camera ? net_state : 0;
  if (control == nullptr) return 0;
  OAFilterState state = State_Stopped;
  if (FAILED(control->GetState(200, &state)) && state != State_Running && state != State_Paused) return 3;
  return state == State_Running ? 1 : state == State_Paused ? 2 : 3;
}

HRESULT VidlinkGraph::SetState(int state) {
  if (kind == 2) {
    if (net_camera == nullptr) return E_UNEXPECTED;
    if (state != 1) StopRecording();
    InterlockedExchange(&net_state, state == 1 ? 1 : state == 2 ? 2 : 3);
    return S_OK;
  }
  if (player) {
    if (state != 1) StopRecording();
    InterlockedExchange(&play_state, state == 1 ? 1 : state == 2 ? 2 : 3);
    SetEvent(play_wake);
    return S_OK;
  }
  if (control == nullptr) return E_UNEXPECTED;
  if (state == 1) return control->Run();
  if (state == 2) return control->Pause();
  StopRecording();
  return control->Stop();
}

std::vector<VidlinkCapability> VidlinkGraph::Capabilities(bool still) {
  return PinCapabilities(still ? still_pin : preview_pin, still);
}

bool VidlinkGraph::VideoSize(int* w, int* h) {
  EnterCriticalSection(&lock);
  const bool known = width > 0 && height > 0;
  if (known) *w = width, *h = height;
  LeaveCriticalSection(&lock);
  return known;
}

bool VidlinkGraph::StillSize(int* w, int* h) {
  EnterCriticalSection(&lock);
  const bool known = still_pin != nullptr && still_width > 0 && still_height > 0;
  if (known) *w = still_width, *h = still_height;
  LeaveCriticalSection(&lock);
  return known;
}

int VidlinkGraph::SetSize(int index, int still) {
  if (control == nullptr || kind == 4 || player) return 0;
  const std::vector<VidlinkCapability> caps = Capabilities(false);
  if (index < 0 || index >= static_cast<int>(caps.size())) return 0;
  const int state = State();
  StopRecording();   // a recording keeps one size
  control->Stop();
  RemoveAllButSource(*this);
  const bool set = SetPinFormat(preview_pin, caps[static_cast<size_t>(index)].index);
  // With the flag the still pin takes the same entry of its own list, where it has one.
  if (still && still_pin && index < static_cast<int>(Capabilities(true).size())) SetPinFormat(still_pin, index);
  if (!still_pin && grabbers[1] == nullptr)
    builder->FindPin(source, PINDIR_OUTPUT, &PIN_CATEGORY_STILL, &MEDIATYPE_Video, FALSE, 0, &still_pin);
  const bool rendered = SUCCEEDED(RenderBranches(*this));
  if (rendered && state == 1) control->Run();
  if (rendered && state == 2) control->Pause();
  const vidlink::LibrarySetup setup = vidlink::Setup();
  PostTo(view, setup.msg_video_size, static_cast<WPARAM>(width), static_cast<LPARAM>(height));
  return set && rendered;
}

bool VidlinkGraph::CanGrab() const {
  EnterCriticalSection(&lock);
  const bool can = have_frame && width > 0 && height > 0;
  LeaveCriticalSection(&lock);
  return can;
}

bool VidlinkGraph::CanGrabRaw() const {
  EnterCriticalSection(&lock);
  const bool can = have_frame && raw_bytes[0] > 0 && !raw_rows.empty();
  LeaveCriticalSection(&lock);
  return can;
}

bool VidlinkGraph::CopyFrame(void* block, bool still, bool raw) {
  if (block == nullptr) return false;
  auto* bih = static_cast<BITMAPINFOHEADER*>(block);
  const int depth = raw ? RawDepth() : 0;
  EnterCriticalSection(&lock);
  const int w = still ? still_width : width, h = still ? still_height : height;
  const bool have = still ? have_still : have_frame;
  bool ok = have && bih->biSize >= 40 && bih->biWidth == w && std::abs(bih->biHeight) == h && bih->biBitCount == 24;
  if (ok && raw) {
    // The sensor's samples as they came, rows from the top, in the block sized for 24 bits: words
    // while the sensor is deeper than 8 bits, bytes otherwise.
    const int slot = still ? 1 : 0, sample = raw_bytes[slot];
    const std::vector<uint8_t>& samples = still ? still_raw_rows : raw_rows;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    ok = sample > 0 && samples.size() >= count * static_cast<size_t>(sample);
    if (ok) {
      const int bits = sample == 2 && depth > 8 ? std::min(depth, 16) : 8;
      auto* out = reinterpret_cast<uint8_t*>(block) + bih->biSize;
      if (bits > 8 || sample == 1) {
        std::memcpy(out, samples.data(), count * static_cast<size_t>(sample));
      } else {   // words that hold 8-bit samples
        for (size_t i = 0; i < count; ++i)
          out[i] = static_cast<uint8_t>(std::min(samples[2 * i] | samples[2 * i + 1] << 8, 255));
      }
      bih->biBitCount = static_cast<WORD>(bits);
      bih->biCompression = raw_fourcc[slot];
      bih->biSizeImage = static_cast<DWORD>(count * (bits > 8 ? 2 : 1));
      bih->biClrUsed = bih->biClrImportant = 0;
    }
    LeaveCriticalSection(&lock);
    return ok;
  }
  if (ok) {
    auto* rows = reinterpret_cast<uint8_t*>(block) + bih->biSize;
    std::memcpy(rows, (still ? still_rows : frame_rows).data(), Stride24(w) * static_cast<size_t>(h));
    if (vidlink::Markers().capture_after) {
      overlay.date_text = DateText(overlay.txt.date_type);
      vidlink::ComposeOverlay(rows, w, h, 24, overlay, still);
    }
  }
  LeaveCriticalSection(&lock);
  return ok;
}

int VidlinkGraph::RawDepth() {
  IZoltcam* camera = nullptr;
  if (kind != 1 || source == nullptr ||
      FAILED(source->QueryInterface(IID_IZoltcam, reinterpret_cast<void**>(&camera))) || camera == nullptr)
    return 0;
  DWORD fourcc = 0;
  int bits = 0;
  if (FAILED(CameraObjectOf(camera)->get_RawFormat(&fourcc, &bits))) bits = 0;
  camera->Release();
  return bits;
}

int VidlinkGraph::SetCaptureFormat(int format) {
  capture_format = format == 1;
  if (control == nullptr || kind != 1 || player || preview_pin == nullptr) return 1;
  const bool want = capture_format != 0;
  EnterCriticalSection(&lock);
  const bool is_raw = raw_bytes[0] > 0;
  LeaveCriticalSection(&lock);
  if (is_raw == want) return 1;
  const int state = State();
  StopRecording();   // a recording keeps one kind of frame
  control->Stop();
  RemoveAllButSource(*this);
  GUID subtype = GUID_NULL;
  const bool set = SetPinRaw(preview_pin, want, &subtype);
  raw_subtype = set ? subtype : GUID_NULL;
  if (!still_pin && grabbers[1] == nullptr)
    builder->FindPin(source, PINDIR_OUTPUT, &PIN_CATEGORY_STILL, &MEDIATYPE_Video, FALSE, 0, &still_pin);
  if (set && still_pin) SetPinRaw(still_pin, want, nullptr);
  const bool rendered = SUCCEEDED(RenderBranches(*this));
  if (rendered && state == 1) control->Run();
  if (rendered && state == 2) control->Pause();
  PostTo(view, vidlink::Setup().msg_video_size, static_cast<WPARAM>(width), static_cast<LPARAM>(height));
  return set && rendered;
}

bool VidlinkGraph::TriggerStill() {
  if (still_pin == nullptr || State() != 1) return false;
  IAMVideoControl* video = nullptr;
  if (FAILED(source->QueryInterface(IID_IAMVideoControl, reinterpret_cast<void**>(&video)))) return false;
  EnterCriticalSection(&lock);
  still_wanted = true;
  LeaveCriticalSection(&lock);
  const bool ok = SUCCEEDED(video->SetMode(still_pin, kVideoControlTrigger));
  video->Release();
  return ok;
}

// The library's frame-rate limit (frames a second, 0 none) on the live frames of every camera: a
// frame that comes before its time is dropped before it is copied, shown or recorded.
bool VidlinkGraph::PassesRateLimit(int limit) {
  if (limit <= 0) {
    rate_limit_next = 0;
    return true;
  }
  const DWORD now = GetTickCount();
  EnterCriticalSection(&lock);
  const uint64_t interval = 1000000 / static_cast<uint64_t>(limit);   // microseconds
  const uint64_t at = static_cast<uint64_t>(now) * 1000;
  bool pass = rate_limit_next == 0 || at + 2000 >= rate_limit_next;   // 2 ms of slack for the tick
  if (pass)
    rate_limit_next = (rate_limit_next == 0 || at > rate_limit_next + interval ? at : rate_limit_next) + interval;
  LeaveCriticalSection(&lock);
  return pass;
}

// The trigger mode and run state on the device: an external trigger (mode 2) is enabled on the
// still pin where the device offers it and disabled otherwise; a single software trigger (mode 1,
// state 1) fires one still.
bool VidlinkGraph::ApplyTrigger(int mode, int state) {
  IAMVideoControl* video = nullptr;
  if (source == nullptr || FAILED(source->QueryInterface(IID_IAMVideoControl, reinterpret_cast<void**>(&video))))
    return false;
  bool ok = true;
  IPin* pin = still_pin ? still_pin : preview_pin;
  LONG caps = 0, current = 0;
  if (pin && SUCCEEDED(video->GetCaps(pin, &caps)) && (caps & kVideoControlExternalTrigger) &&
      SUCCEEDED(video->GetMode(pin, &current))) {
    const LONG wanted = mode == 2 ? current | kVideoControlExternalTrigger : current & ~kVideoControlExternalTrigger;
    if (wanted != current) ok = SUCCEEDED(video->SetMode(pin, wanted & ~kVideoControlTrigger));
  } else if (mode == 2) {
    ok = false;   // the device has no external trigger
  }
  video->Release();
  if (mode == 1 && state == 1) ok = TriggerStill() && ok;
  return ok;
}

bool VidlinkGraph::Draw(HDC dc, const RECT& rect, int video_width, int video_height) {
  EnterCriticalSection(&lock);
  if (!have_frame || width <= 0 || height <= 0) {
    LeaveCriticalSection(&lock);
    return false;
  }
  shown_rows = frame_rows;
  const int w = width, h = height;
  overlay.date_text = DateText(overlay.txt.date_type);
  vidlink::ComposeOverlay(shown_rows.data(), w, h, 24, overlay, false);
  LeaveCriticalSection(&lock);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  const int sw = video_width > 0 ? std::min(video_width, w) : w;
  const int sh = video_height > 0 ? std::min(video_height, h) : h;
  SetStretchBltMode(dc, COLORONCOLOR);
  // Bottom-up rows: the source's y counts from the bottom, so the top sh rows start at h - sh.
  StretchDIBits(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, h - sh, sw, sh,
                shown_rows.data(), &bmi, DIB_RGB_COLORS, SRCCOPY);
  return true;
}

void VidlinkGraph::OnFrame(IMediaSample* sample, bool still) {
  BYTE* data = nullptr;
  if (sample == nullptr || FAILED(sample->GetPointer(&data)) || data == nullptr) return;
  const size_t length = static_cast<size_t>(std::max<LONG>(sample->GetActualDataLength(), 0));
  AM_MEDIA_TYPE* changed = nullptr;
  int new_w = 0, new_h = 0;
  if (sample->GetMediaType(&changed) == S_OK && changed) {
    SizeOf(*changed, &new_w, &new_h);
    FreeMediaType(changed);
  }
  Deliver(data, length, new_w, new_h, still);
}

void VidlinkGraph::Deliver(const uint8_t* data, size_t length, int new_w, int new_h, bool still) {
  const vidlink::LibrarySetup setup = vidlink::Setup();
  if (!still && new_w == 0 && kind != 4 && !PassesRateLimit(setup.rate_limit)) return;   // files keep their pace
  // The connections change only while the graph is stopped, so raw_bytes is read here unlocked.
  const int raw_depth = raw_bytes[still ? 1 : 0] == 2 ? RawDepth() : 8;

  EnterCriticalSection(&lock);
  int& w = still ? still_width : width;
  int& h = still ? still_height : height;
  bool size_changed = false;
  if (new_w > 0 && new_h > 0 && (new_w != w || new_h != h)) {
    w = new_w, h = new_h;
    size_changed = !still;
  }
  const size_t stride = Stride24(w), bytes = stride * static_cast<size_t>(std::max(h, 0));
  const int sample = raw_bytes[still ? 1 : 0];
  const size_t raw_size = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)) * sample;
  if (w <= 0 || h <= 0 || length < (sample ? raw_size : bytes)) {
    LeaveCriticalSection(&lock);
    return;   // a sample that does not hold a whole frame of the known size is dropped
  }
  std::vector<uint8_t>& rows = still ? still_rows : frame_rows;
  if (sample) {   // a raw frame: kept as it came, shown demosaiced
    std::vector<uint8_t>& raw = still ? still_raw_rows : raw_rows;
    raw.assign(data, data + raw_size);
    rows.resize(bytes);
    vidlink::RawToShownPicture(raw.data(), w, h, sample, raw_depth, raw_fourcc[still ? 1 : 0], rows.data());
  } else {
    rows.assign(data, data + bytes);
  }
  // The negative is the library's for every source; flips and grey only for sources without a
  // camera object (the camera does those itself).
  const int own_flip = kind != 1 ? flip : 0, own_chrome = kind != 1 ? chrome : 0;
  if (own_flip || negative || own_chrome) {
    if (own_flip & 2)
      for (int y = 0; y < h / 2; ++y)
        std::swap_ranges(&rows[stride * y], &rows[stride * y] + w * 3, &rows[stride * (h - 1 - y)]);
    for (int y = 0; y < h; ++y) {
      uint8_t* r = &rows[stride * y];
      if (own_flip & 1)
        for (int x = 0; x < w / 2; ++x) std::swap_ranges(r + 3 * x, r + 3 * x + 3, r + 3 * (w - 1 - x));
      for (int x = 0; x < w; ++x) {
        uint8_t* p = r + 3 * x;
        if (own_chrome) p[0] = p[1] = p[2] = static_cast<uint8_t>((29 * p[0] + 150 * p[1] + 77 * p[2] + 128) >> 8);
        if (negative) p[0] = 255 - p[0], p[1] = 255 - p[1], p[2] = 255 - p[2];
      }
    }
  }
  bool still_ready = false;
  if (still) {
    have_still = true;
    still_ready = still_wanted;
    still_wanted = false;
  } else {
    have_frame = true;
    BroadcastFrame(rows.data(), w, h);   // copied for the server's encoding thread; never waits
    ++frames_seen;
    ++rate_frames;
    const DWORD now = GetTickCount();
    if (now - rate_tick >= 1000) {
      frame_rate = rate_frames * 1000.0 / (now - rate_tick);
      rate_frames = 0;
      rate_tick = now;
    }
  }
  // The grey level of the calibration region, x 10.
  HWND grey = still ? nullptr : grey_window;
  WPARAM grey_level = 0;
  if (grey) {
    const int l = std::clamp(static_cast<int>(grey_region.left), 0, w),
              r = std::clamp(static_cast<int>(grey_region.right), 0, w);
    const int t = std::clamp(static_cast<int>(grey_region.top), 0, h),
              b = std::clamp(static_cast<int>(grey_region.bottom), 0, h);
    double sum = 0;
    for (int y = t; y < b; ++y) {
      const uint8_t* row = &rows[stride * static_cast<size_t>(h - 1 - y)];
      for (int x = l; x < r; ++x) sum += 0.114 * row[3 * x] + 0.587 * row[3 * x + 1] + 0.299 * row[3 * x + 2];
    }
    const int n = (r - l) * (b - t);
    grey_level = n > 0 ? static_cast<WPARAM>(sum * 10.0 / n + 0.5) : 0;
  }
  const UINT grey_msg = grey_message;
  LeaveCriticalSection(&lock);

  if (size_changed) PostTo(view, setup.msg_video_size, static_cast<WPARAM>(new_w), static_cast<LPARAM>(new_h));
  if (still_ready) PostTo(notify, msg_still, 0, 0);
  if (grey) PostTo(grey, grey_msg, grey_level, 0);
  if (still) return;

  RecordFrame(new_w, new_h);
  // In trigger mode every frame is a triggered one: the view hears of each (a recording reports its
  // frames itself).
  if (trigger_mode != 0 && !Recording()) PostTo(view, setup.msg_record_frame, 0, 0);
  if (view) InvalidateRect(view, nullptr, FALSE);
}

// The frame path of a recording: the newest frame goes to the writer thread's queue. Nothing here
// waits for the disk: the file is created and closed by other threads, and record_lock is held
// only over the copy into the queue.
void VidlinkGraph::RecordFrame(int new_w, int new_h) {
  EnterCriticalSection(&record_lock);
  if (recording) {
    if (new_w != 0 && (new_w != record_width || new_h != record_height)) {
      EndRecording("the frame size changed during the recording");
    } else if ((record_frame_limit > 0 && record_frames >= record_frame_limit) ||
               (record_time_limit > 0 && GetTickCount() - record_start >= record_time_limit)) {
      EndRecording("");
    } else {
      const int64_t time = static_cast<int64_t>(GetTickCount() - record_start) * 10000;
      bool pushed;
      if (vidlink::Markers().capture_after) {
        EnterCriticalSection(&lock);
        std::vector<uint8_t> burnt = frame_rows;
        overlay.date_text = DateText(overlay.txt.date_type);
        vidlink::ComposeOverlay(burnt.data(), width, height, 24, overlay, false);
        LeaveCriticalSection(&lock);
        pushed = recorder->Push(burnt.data(), time);
      } else {
        EnterCriticalSection(&lock);
        pushed = recorder->Push(frame_rows.data(), time);
        LeaveCriticalSection(&lock);
      }
      if (pushed) {
        ++record_frames;
        PostTo(view, vidlink::Setup().msg_record_frame, static_cast<WPARAM>(record_frames), 0);
      } else if (recorder->failed()) {
        EndRecording(recorder->error());
      }
    }
  }
  LeaveCriticalSection(&record_lock);
}

namespace {

// Writes what is queued, closes the file and reports the end, on a thread of its own so that
// neither the frame path nor the window waits for the disk.
DWORD WINAPI FinishRecordingThread(void* self) {
  auto* g = static_cast<VidlinkGraph*>(self);
  EnterCriticalSection(&g->record_lock);
  std::unique_ptr<vidlink::Recorder> done = std::move(g->finishing_recorder);
  LeaveCriticalSection(&g->record_lock);
  const bool clean = done == nullptr || done->Stop();
  EnterCriticalSection(&g->record_lock);
  if (g->record_error.empty() && !clean) g->record_error = done->error();
  const bool failed = !g->record_error.empty();
  g->record_finishing = false;
  LeaveCriticalSection(&g->record_lock);
  PostTo(g->view, vidlink::Setup().msg_graph_state, 1, failed ? 1 : 0);
  return 0;
}

// The folder part of a Windows path ("C:\a\b.avi" -> "C:\a"); empty without one.
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  if (slash == std::u16string::npos) return {};
  if (slash == 2 && path.size() > 1 && path[1] == u':') return path.substr(0, 3);   // "C:\"
  return path.substr(0, slash);
}

std::string Utf8(const std::u16string& text) {
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const WCHAR*>(text.c_str()), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<size_t>(n) : 1, '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const WCHAR*>(text.c_str()), -1, out.data(), n, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

}   // namespace

void VidlinkGraph::EndRecording(const std::string& reason) {
  if (!recording) return;
  recording = false;
  record_error = reason;
  // The previous recording's closing thread has handed its recorder over long before this one ends
  // (a recording starts only after it was waited for).
  finishing_recorder = std::move(recorder);
  record_finishing = true;
  if (record_finisher) CloseHandle(record_finisher);
  record_finisher = CreateThread(nullptr, 0, FinishRecordingThread, this, 0, nullptr);
  if (record_finisher == nullptr) {   // no thread to spare: close here
    LeaveCriticalSection(&record_lock);
    FinishRecordingThread(this);
    EnterCriticalSection(&record_lock);
  }
}

void VidlinkGraph::WaitRecordingClosed() {
  EnterCriticalSection(&record_lock);
  HANDLE finisher = record_finisher;
  record_finisher = nullptr;
  LeaveCriticalSection(&record_lock);
  if (finisher == nullptr) return;
  WaitForSingleObject(finisher, INFINITE);
  CloseHandle(finisher);
}

std::string VidlinkGraph::RecordingRefusal(const std::u16string& path, const vidlink::FrameFormat& format) {
  if (path.empty()) return "the recording has no file name";
  if (!format.Valid()) return "the video has no frame size to record yet";
  const std::u16string folder = FolderOf(path);
  const DWORD attributes =
      folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(reinterpret_cast<const WCHAR*>(folder.c_str()));
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return "the folder " + Utf8(folder) + " does not exist";
  ULARGE_INTEGER free_bytes{};
  const uint64_t needed = format.FrameBytes() * 4 + (uint64_t{1} << 20);   // headers, index and a few frames
  if (GetDiskFreeSpaceExW(reinterpret_cast<const WCHAR*>(folder.c_str()), &free_bytes, nullptr, nullptr) &&
      free_bytes.QuadPart < needed)
    return "the disk of " + Utf8(folder) + " is full";
  if (vidlink::UnixPath(reinterpret_cast<const WCHAR*>(path.c_str())).empty())
    return "the recording's path cannot be used";
  return {};
}

int VidlinkGraph::StartRecording(const std::u16string& path, int seconds, int frames) {
  WaitRecordingClosed();   // the last recording's file is complete before the next begins
  if (Recording() || State() != 1) return 0;
  vidlink::FrameFormat f;
  EnterCriticalSection(&lock);
  f.width = width;
  f.height = height;
  f.bits = 24;
  f.frames_per_second = frame_rate > 0.5 ? frame_rate : 25.0;
  bool grey = chrome != 0;
  LeaveCriticalSection(&lock);
  if (kind == 1) {
    IZoltcam* camera = nullptr;
    int mono = 0;
    if (SUCCEEDED(source->QueryInterface(IID_IZoltcam, reinterpret_cast<void**>(&camera)))) {
      if (SUCCEEDED(camera->get_Chrome(&mono))) grey = mono != 0;
      camera->Release();
    }
  }
  f.ser_color_id = grey ? 0 : 8;
  // Checked here so that a refusal is known at once; the file itself is created by the writer thread.
  const std::string refusal = RecordingRefusal(path, f);
  if (!refusal.empty()) {
    EnterCriticalSection(&record_lock);
    record_error = refusal;
    LeaveCriticalSection(&record_lock);
    return 0;
  }
  const std::string unix_path = vidlink::UnixPath(reinterpret_cast<const WCHAR*>(path.c_str()));
  const size_t frame_bytes = f.FrameBytes();
  const size_t capacity = std::clamp<size_t>((size_t{256} << 20) / std::max<size_t>(frame_bytes, 1), 2, 64);
  auto next = std::make_unique<vidlink::Recorder>();
  next->Start(vidlink::MakeWriterFor(unix_path), unix_path, f, capacity);
  EnterCriticalSection(&record_lock);
  if (recording) {   // another thread started one meanwhile
    LeaveCriticalSection(&record_lock);
    next->Stop();
    return 0;
  }
  recorder = std::move(next);
  record_error.clear();
  record_path = path;
  recording = true;
  record_frames = 0;
  record_frame_limit = std::max(frames, 0);
  record_time_limit = static_cast<DWORD>(std::max(seconds, 0)) * 1000;
  record_start = GetTickCount();
  record_width = f.width;
  record_height = f.height;
  LeaveCriticalSection(&record_lock);
  PostTo(view, vidlink::Setup().msg_graph_state, 0, 0);
  return 1;
}

int VidlinkGraph::StopRecording() {
  EnterCriticalSection(&record_lock);
  const bool was = recording;
  EndRecording("");
  LeaveCriticalSection(&record_lock);
  WaitRecordingClosed();   // the file is complete when the caller looks at it
  return was;
}

bool VidlinkGraph::Recording() const {
  EnterCriticalSection(&record_lock);
  const bool r = recording || record_finishing;
  LeaveCriticalSection(&record_lock);
  return r;
}

std::string VidlinkGraph::RecordingError() const {
  EnterCriticalSection(&record_lock);
  std::string e = record_error;
  LeaveCriticalSection(&record_lock);
  return e;
}

void VidlinkGraph::HandleEvents() {
  if (events == nullptr) return;
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  bool stop = false, rewind = false;
  while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
    if (code == EC_DEVICE_LOST || code == EC_ERRORABORT) stop = true;
    if (code == EC_DEVICE_LOST) {   // a device came or went: the program lists the devices again
      const vidlink::LibrarySetup setup = vidlink::Setup();
      PostTo(setup.frame, setup.msg_devices_changed, 0, 0);
    }
    if (code == EC_COMPLETE) rewind = true;
    events->FreeEventParams(code, p1, p2);
  }
  if (stop) {
    StopRecording();
    if (control) control->Stop();
    PostTo(view, vidlink::Setup().msg_graph_state, 0, 0);
  } else if (rewind && kind == 4 && control) {
    control->Pause();   // a file stops at its end, ready to play again
    PostTo(view, vidlink::Setup().msg_graph_state, 0, 0);
  }
}

void VidlinkGraph::FrameRateTexts(WCHAR first[32], WCHAR second[32]) {
  first[0] = second[0] = 0;
  if (State() != 1) return;
  EnterCriticalSection(&lock);
  const int tenths = static_cast<int>(frame_rate * 10 + 0.5);
  const int64_t seen = frames_seen;
  LeaveCriticalSection(&lock);
  wsprintfW(first, L"%d.%d", tenths / 10, tenths % 10);
  wsprintfW(second, L"%u", static_cast<unsigned>(seen));
}

HRESULT VidlinkGraph::StartPlayer() {
  if (player == nullptr) {   // a file: opened here, once DirectShow has refused it
    auto p = std::make_unique<vidlink::FilePlayer>();
    if (!p->Open(vidlink::UnixPath(reinterpret_cast<const WCHAR*>(source_id.c_str())))) {
      source_error = p->error();
      return VFW_E_UNSUPPORTED_VIDEO;
    }
    if (graph) RemoveAllButSource(*this);
    EnterCriticalSection(&lock);
    width = p->width();
    height = p->height();
    have_frame = false;
    LeaveCriticalSection(&lock);
    player = std::move(p);
  }
  play_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  play_quit = 0;
  play_state = 1;
  play_thread = CreateThread(nullptr, 0, PlayThread, this, 0, nullptr);
  if (play_thread == nullptr) {
    StopPlayer();
    return E_FAIL;
  }
  rate_tick = GetTickCount();
  PostTo(view, vidlink::Setup().msg_video_size, static_cast<WPARAM>(width), static_cast<LPARAM>(height));
  return S_OK;
}

void VidlinkGraph::StopPlayer() {
  if (play_thread) {
    InterlockedExchange(&play_quit, 1);
    player->Interrupt();   // a read that waits for the network returns at once
    SetEvent(play_wake);
    WaitForSingleObject(play_thread, INFINITE);
    CloseHandle(play_thread);
    play_thread = nullptr;
  }
  if (play_wake) CloseHandle(play_wake);
  play_wake = nullptr;
  player.reset();
}

DWORD WINAPI VidlinkGraph::PlayThread(void* self) {
  auto* g = static_cast<VidlinkGraph*>(self);
  std::vector<uint8_t> rows;
  const DWORD period = static_cast<DWORD>(1000.0 / g->player->frames_per_second() + 0.5);
  DWORD next = GetTickCount();
  const bool live = g->player->live();
  while (!g->play_quit) {
    // A paused live stream is still read, so that it goes on from the present when resumed; its
    // frames are not shown. A paused file waits.
    if (g->play_state != 1 && !(live && g->play_state == 2)) {
      WaitForSingleObject(g->play_wake, INFINITE);
      next = GetTickCount();
      continue;
    }
    EnterCriticalSection(&g->player_lock);
    const bool ok = g->player->Read(rows);
    const int w = g->player->width(), h = g->player->height();
    LeaveCriticalSection(&g->player_lock);
    if (ok && live) {
      if (g->play_state == 1) g->Deliver(rows.data(), rows.size(), w, h, false);
      continue;   // the source sets the pace
    }
    if (!ok && live) {
      if (g->play_quit) break;
      // The stream ended (its sender stopped) or stalled: the graph stops and says so.
      EnterCriticalSection(&g->player_lock);
      g->source_error = g->player->error();
      const bool failed = !g->source_error.empty();
      LeaveCriticalSection(&g->player_lock);
      g->StopRecording();
      InterlockedExchange(&g->play_state, 3);
      PostTo(g->view, vidlink::Setup().msg_graph_state, 2, failed ? 1 : 0);
      continue;
    }
    if (ok) {
      g->Deliver(rows.data(), rows.size(), w, h, false);
    } else {
      // The end of the file: the player pauses there, ready to be moved back.
      g->StopRecording();
      InterlockedExchange(&g->play_state, 2);
      PostTo(g->view, vidlink::Setup().msg_graph_state, 0, 0);
      continue;
    }
    next += period;
    const LONG wait = static_cast<LONG>(next - GetTickCount());
    if (wait > 0)
      WaitForSingleObject(g->play_wake, static_cast<DWORD>(wait));
    else
      next = GetTickCount();
  }
  return 0;
}

bool VidlinkGraph::Duration(LONGLONG* duration) {
  *duration = 0;
  if (player) {
    if (player->live()) return false;
    *duration = static_cast<LONGLONG>(player->frame_count() * 1e7 / player->frames_per_second());
    return *duration > 0;
  }
  if (seeking == nullptr || kind != 4) return false;
  DWORD caps = 0;
  if (FAILED(seeking->GetCapabilities(&caps)) || !(caps & AM_SEEKING_CanSeekAbsolute)) return false;
  return SUCCEEDED(seeking->GetDuration(duration)) && *duration > 0;
}

bool VidlinkGraph::Position(LONGLONG* position) {
  *position = 0;
  if (player) {
    EnterCriticalSection(&player_lock);
    *position = static_cast<LONGLONG>(player->position() * 1e7 / player->frames_per_second());
    LeaveCriticalSection(&player_lock);
    return true;
  }
  return seeking && SUCCEEDED(seeking->GetCurrentPosition(position));
}

bool VidlinkGraph::SetPosition(LONGLONG position) {
  LONGLONG at = std::max<LONGLONG>(position, 0);
  if (player) {
    EnterCriticalSection(&player_lock);
    const bool ok = player->Seek(static_cast<int64_t>(at * player->frames_per_second() / 1e7));
    LeaveCriticalSection(&player_lock);
    SetEvent(play_wake);
    return ok;
  }
  return seeking &&
         SUCCEEDED(seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
}
