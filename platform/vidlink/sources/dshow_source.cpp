/*
 * Builds a DirectShow graph around one source filter and passes its video samples to the owning
 * VidlinkGraph. AddSource takes the filter and creates the graph; Start, which needs both, makes
 * the callbacks, has the pins prepared and renders a preview branch and, given a still pin, a
 * still branch, both ending in a sample grabber and a null renderer. Samples then reach Deliver on
 * the streaming thread, so frame state shared with it is changed under the graph's lock. A new
 * format needs a stopped graph, RemoveAllButSource, the pin set, then RenderBranches again. Close
 * undoes it all, even for a half-built graph.
 */
#include "platform/vidlink/sources/dshow_source.h"

#include <algorithm>
#include <cstdlib>

#include "platform/vidlink/graph.h"
#include "platform/vidlink/raw/raw_frame.h"

namespace vidlink {

namespace {

// Frees the struct itself besides its contents, so it is for types a COM call allocated
// (GetStreamCaps, GetFormat, Next, GetMediaType). A struct on the stack, as GetConnectedMediaType
// fills it, must have just its format block and pUnk released. Null is accepted, which SetPinRaw
// relies on when GetFormat gave nothing.
void FreeMediaType(AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return;
  if (mt->cbFormat != 0) CoTaskMemFree(mt->pbFormat);
  if (mt->pUnk) mt->pUnk->Release();
  CoTaskMemFree(mt);
}

constexpr size_t kVideoInfo2Header = 72;
constexpr DWORD kVideoControlTrigger = 8;          // VideoControlFlag_Trigger
constexpr LONG kVideoControlExternalTrigger = 4;   // VideoControlFlag_ExternalTriggerEnable

// Width and height of a video format; false for formats without a video info header.
bool SizeOf(const AM_MEDIA_TYPE& mt, int* w, int* h, int64_t* interval = nullptr) {
  // Stays null for a format type not handled below or a block too short for its header, and that
  // makes the result false.
  const BITMAPINFOHEADER* bih = nullptr;
  if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    bih = &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    if (interval) *interval = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
  } else if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo2) && mt.cbFormat >= kVideoInfo2Header + 40) {
    // VIDEOINFOHEADER2: the info header follows 72 bytes of rectangles, rates and flags.
    bih = reinterpret_cast<const BITMAPINFOHEADER*>(mt.pbFormat + kVideoInfo2Header);
    // Reading through the older struct works because both headers begin with the same fields up to
    // and including AvgTimePerFrame; they differ only after it.
    if (interval) *interval = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
  }
  if (bih == nullptr) return false;
  *w = bih->biWidth;
  *h = std::abs(bih->biHeight);
  // A top-down bitmap has a negative height, so 640 x -480 comes out as 640 x 480. A zero or
  // negative width, or a zero height, counts as no size.
  return *w > 0 && *h > 0;
}

// Bytes a sample of a raw camera type (the sensor's samples, the layout's code as subtype and
// compression), 0 for any other type.
int RawSampleBytes(const AM_MEDIA_TYPE& mt) {
  if (!IsEqualGUID(mt.formattype, FORMAT_VideoInfo) || mt.cbFormat < sizeof(VIDEOINFOHEADER) || !mt.pbFormat) return 0;
  const BITMAPINFOHEADER& bih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
  // Both the compression and the first part of the subtype must carry the same layout code; a
  // known layout in one of them alone is not taken as raw.
  if (!vidlink::IsRawLayout(bih.biCompression) || mt.subtype.Data1 != bih.biCompression) return 0;
  // 8 bits give 1 byte and 16 bits give 2; another depth, such as 24, gives 0 and so reads as not
  // raw.
  return bih.biBitCount == 8 ? 1 : bih.biBitCount == 16 ? 2 : 0;
}

// Reads the size a grabber was connected with.
bool ConnectedSize(ISampleGrabber* grabber, int* w, int* h) {
  if (grabber == nullptr) return false;
  AM_MEDIA_TYPE mt{};
  if (FAILED(grabber->GetConnectedMediaType(&mt))) return false;
  const bool ok = SizeOf(mt, w, h);
  // The struct is on the stack, so its contents are freed by hand; FreeMediaType would also try to
  // free the struct.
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
  // A non-zero count already proves that the block is a VIDEOINFOHEADER of full length, so the
  // cast holds.
  if (bytes) *fourcc = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biCompression;
  if (mt.cbFormat) CoTaskMemFree(mt.pbFormat);
  if (mt.pUnk) mt.pUnk->Release();
  return bytes;
}

}   // namespace

// The callback of one branch; still_ tells Deliver which branch a sample came from. It has no real
// reference count: the source owns it through callbacks_ and must stop the graph before destroying
// it.
class DshowSource::Grabber : public ISampleGrabberCB {
 public:
  Grabber(VidlinkGraph& graph, bool still) : graph_(graph), still_(still) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISampleGrabberCB) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // Owned by the source, which outlives every call the grabber makes.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Called on the graph's streaming thread. It reports success even after an exception, so one bad
  // frame does not end the stream.
  HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override {
    try {
      OnSample(sample);
    } catch (...) {
      // nothing may unwind into the streaming thread
    }
    return S_OK;
  }
  // Not used: AddGrabber registers the callback with method 0, which selects SampleCB.
  HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }

 private:
  // A sample whose media type is set carries a new frame size.
  void OnSample(IMediaSample* sample) {
    BYTE* data = nullptr;
    if (sample == nullptr || FAILED(sample->GetPointer(&data)) || data == nullptr) return;
    // A negative length becomes 0 before the cast; otherwise -1 would turn into a huge size_t.
    const size_t length = static_cast<size_t>(std::max<LONG>(sample->GetActualDataLength(), 0));
    AM_MEDIA_TYPE* changed = nullptr;
    int new_w = 0, new_h = 0;
    // The test is for S_OK, not SUCCEEDED, because GetMediaType answers S_FALSE when the type has
    // not changed. In that case both sizes stay 0.
    if (sample->GetMediaType(&changed) == S_OK && changed) {
      SizeOf(*changed, &new_w, &new_h);
      FreeMediaType(changed);
    }
    graph_.Deliver(data, length, new_w, new_h, still_);
  }

  VidlinkGraph& graph_;
  bool still_;
};

// Gives a reference the caller must release, or null for a null pin or one without the interface.
// This lets the functions below take a missing still pin: the list is then empty and the setters
// return false.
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
  // The pin writes a block of its own stated size, so a size smaller than the struct is refused
  // before the buffer is read as one.
  if (SUCCEEDED(config->GetNumberOfCapabilities(&count, &size)) && count > 0 &&
      size >= static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS))) {
    std::vector<BYTE> caps(static_cast<size_t>(size));
    for (int i = 0; i < count; ++i) {
      AM_MEDIA_TYPE* mt = nullptr;
      if (config->GetStreamCaps(i, &mt, caps.data()) != S_OK || mt == nullptr) continue;
      VidlinkCapability c{};
      // The index is the pin's own, not the place in this list: when entry 1 is skipped, the
      // list's second element carries index 2. SetPinFormat needs this index.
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
  // The index must be one the pin counts, as kept in VidlinkCapability::index; a negative one,
  // such as LargestByArea's -1, is refused here.
  if (SUCCEEDED(config->GetNumberOfCapabilities(&count, &size)) && index >= 0 && index < count && size > 0) {
    // At least the full struct is allocated, even if the pin states a smaller size.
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

// Sets the pin to the raw type of its current size (the first it offers, at the camera's depth), or
// back to RGB24 at that size; false when the pin has no such type. `subtype` gets the raw subtype
// (GUID_NULL for RGB).
bool SetPinRaw(IPin* pin, bool raw, GUID* subtype, int sample_bytes) {
  IAMStreamConfig* config = ConfigOf(pin);
  if (config == nullptr) return false;
  bool ok = false;
  AM_MEDIA_TYPE* current = nullptr;
  int w = 0, h = 0;
  // The size to keep is the one the pin is set to now, so a size must be chosen with SetPinFormat
  // before this is called.
  if (SUCCEEDED(config->GetFormat(&current)) && current && SizeOf(*current, &w, &h)) {
    // A pin lists the kind it was last set to first: the wanted sample size is looked for before any.
    for (int pass = raw && sample_bytes > 0 ? 0 : 1; !ok && pass < 2; ++pass) {
      // For raw with 2-byte samples, pass 0 accepts only 16-bit types of this size and pass 1
      // takes any raw type of it. RGB, or a sample size of 0, starts at pass 1. Each pass needs a
      // fresh enumerator to begin at the first type again.
      IEnumMediaTypes* types = nullptr;
      if (FAILED(pin->EnumMediaTypes(&types)) || !types) break;
      AM_MEDIA_TYPE* mt = nullptr;
      while (!ok && types->Next(1, &mt, nullptr) == S_OK && mt) {
        int tw = 0, th = 0;
        const int bytes = RawSampleBytes(*mt);
        // SetFormat stands last in the condition, so it is tried only on a type that fits, and a
        // refusal moves on to the next one.
        if (SizeOf(*mt, &tw, &th) && tw == w && th == h && (bytes > 0) == raw &&
            (pass == 1 || bytes == sample_bytes) && (raw || IsEqualGUID(mt->subtype, MEDIASUBTYPE_RGB24)) &&
            SUCCEEDED(config->SetFormat(mt))) {
          ok = true;
          if (subtype) *subtype = raw ? mt->subtype : GUID_NULL;
        }
        FreeMediaType(mt);
        mt = nullptr;
      }
      types->Release();
    }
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
    // Multiplied in 64 bits so that large sizes cannot overflow. 640 x 480 gives 307200 and 1280 x
    // 720 gives 921600, so the latter wins; of equal areas the first is kept, since the comparison
    // is strict.
    const int64_t a = int64_t{c.width} * c.height;
    if (a > area) area = a, best = c.index;
  }
  return best;
}

DshowSource::DshowSource(VidlinkGraph& graph) : graph_(graph) {}

DshowSource::~DshowSource() {
  // Named with its class because virtual dispatch no longer reaches a derived class from here.
  DshowSource::Close();
}

// Stops at the first failure and leaves what it has already created in the members, for Close to
// release.
HRESULT DshowSource::CreateGraph() {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&dshow_));
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                          reinterpret_cast<void**>(&builder_));
  if (SUCCEEDED(hr)) hr = builder_->SetFiltergraph(dshow_);
  if (SUCCEEDED(hr)) hr = dshow_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_));
  if (SUCCEEDED(hr)) hr = dshow_->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events_));
  // Seeking is optional: the result is not kept, and Position and SetPosition test the pointer
  // instead.
  if (SUCCEEDED(hr)) dshow_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_));
  return hr;
}

// The graph around a source filter found by the kind (the source keeps the reference).
HRESULT DshowSource::AddSource(IBaseFilter* filter) {
  // Stored before anything can fail, so Close releases the filter even when the graph could not be
  // built.
  filter_ = filter;
  if (filter_ == nullptr) return VFW_E_NOT_FOUND;
  HRESULT hr = CreateGraph();
  if (SUCCEEDED(hr)) hr = dshow_->AddFilter(filter_, L"Source");
  return hr;
}

// Slot 0 is the preview and slot 1 the still branch. The slot's grabber must have been released
// before, as its pointer is overwritten. After a failure either output may already be set, so the
// caller releases both in every case.
HRESULT DshowSource::AddGrabber(int slot, IBaseFilter** grabber_filter, IBaseFilter** null_renderer) {
  HRESULT hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(grabber_filter));
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(null_renderer));
  if (SUCCEEDED(hr))
    hr = (*grabber_filter)->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grabbers_[slot]));
  if (SUCCEEDED(hr)) {
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Video;
    // This type decides what the branch delivers: with RGB24 the graph may insert decoders or
    // converters before the grabber, while a raw subtype makes it ask for the camera's samples as
    // they are.
    mt.subtype = IsEqualGUID(raw_subtype_, GUID_NULL) ? MEDIASUBTYPE_RGB24 : raw_subtype_;
    mt.formattype = FORMAT_VideoInfo;
    grabbers_[slot]->SetMediaType(&mt);
    grabbers_[slot]->SetBufferSamples(FALSE);
    grabbers_[slot]->SetOneShot(FALSE);
    // The grabber gets a bare pointer, so callbacks_ must be filled before any branch is rendered.
    grabbers_[slot]->SetCallback(callbacks_[slot].get(), 0);
    hr = dshow_->AddFilter(*grabber_filter, slot == 0 ? L"Grabber" : L"Still grabber");
  }
  if (SUCCEEDED(hr)) hr = dshow_->AddFilter(*null_renderer, slot == 0 ? L"Null" : L"Still null");
  return hr;
}

// Also removes the converters and decoders the graph inserted itself, which frees the source's
// pins for a new format. The graph must be stopped first.
void DshowSource::RemoveAllButSource() {
  for (auto& grabber : grabbers_) SafeRelease(grabber);
  // The filters are collected first because removing one changes the graph and puts the enumerator
  // out of step. Each keeps the reference Next gave it until it has been removed.
  std::vector<IBaseFilter*> others;
  IEnumFilters* filters = nullptr;
  if (SUCCEEDED(dshow_->EnumFilters(&filters))) {
    IBaseFilter* f = nullptr;
    while (filters->Next(1, &f, nullptr) == S_OK) {
      if (f != filter_)
        others.push_back(f);
      else
        f->Release();
    }
    filters->Release();
  }
  for (IBaseFilter* f : others) {
    dshow_->RemoveFilter(f);
    f->Release();
  }
}

// Without a still pin the member stays as it was. It should be null on entry, since a pin found
// overwrites it and the old reference would be lost.
void DshowSource::FindStillPin() {
  builder_->FindPin(filter_, PINDIR_OUTPUT, &PIN_CATEGORY_STILL, &MEDIATYPE_Video, FALSE, 0, &still_pin_);
}

// A file's video goes through whatever decoder the graph finds for it.
HRESULT DshowSource::RenderVideo(IBaseFilter* grabber, IBaseFilter* renderer) {
  return builder_->RenderStream(nullptr, &MEDIATYPE_Video, filter_, grabber, renderer);
}

// The preview branch is required and its failure ends the call; the still branch may fail and is
// then taken out again.
HRESULT DshowSource::RenderBranches() {
  RemoveAllButSource();
  IBaseFilter* grab = nullptr;
  IBaseFilter* null_renderer = nullptr;
  HRESULT hr = AddGrabber(0, &grab, &null_renderer);
  if (SUCCEEDED(hr)) hr = RenderVideo(grab, null_renderer);
  // These are only the local references; the graph holds its own on the filters added to it.
  SafeRelease(grab);
  SafeRelease(null_renderer);
  if (FAILED(hr)) return hr;
  if (still_pin_) {
    IBaseFilter* still_grab = nullptr;
    IBaseFilter* still_null = nullptr;
    if (FAILED(AddGrabber(1, &still_grab, &still_null)) ||
        FAILED(builder_->RenderStream(&PIN_CATEGORY_STILL, &MEDIATYPE_Video, filter_, still_grab, still_null))) {
      SafeRelease(still_pin_);   // no still road: the graph runs without it
      // AddGrabber may have failed halfway, so each filter is checked by itself before its
      // removal.
      if (still_grab) dshow_->RemoveFilter(still_grab);
      if (still_null) dshow_->RemoveFilter(still_null);
      SafeRelease(grabbers_[1]);
    }
    SafeRelease(still_grab);
    SafeRelease(still_null);
  }
  VidlinkGraph& g = graph_;
  int w = 0, h = 0;
  // Sizes, sample layout and frame flags change together under the lock, so a reader holding it
  // does not see a new size with an old layout. Kept rows and frames are dropped because they
  // belong to the former connection.
  EnterCriticalSection(&g.lock);
  // A branch without a connected grabber leaves its former size in place, while its raw_bytes
  // entry below becomes 0.
  if (ConnectedSize(grabbers_[0], &w, &h)) g.width = w, g.height = h;
  if (ConnectedSize(grabbers_[1], &w, &h)) g.still_width = w, g.still_height = h;
  for (int slot = 0; slot < 2; ++slot) g.raw_bytes[slot] = ConnectedRaw(grabbers_[slot], &g.raw_fourcc[slot]);
  g.raw_rows.clear();
  g.still_raw_rows.clear();
  g.have_frame = g.have_still = false;
  LeaveCriticalSection(&g.lock);
  return S_OK;
}

HRESULT DshowSource::Start(bool still_match) {
  if (dshow_ == nullptr || filter_ == nullptr) return E_UNEXPECTED;
  // The order matters: AddGrabber hands these objects to the grabbers, and the pins must have
  // their formats before RenderBranches connects them.
  callbacks_[0] = std::make_unique<Grabber>(graph_, false);
  callbacks_[1] = std::make_unique<Grabber>(graph_, true);
  PreparePins(still_match);
  HRESULT hr = RenderBranches();
  if (FAILED(hr)) return Unrenderable(hr);
  const LibrarySetup setup = Setup();
  if (events_ && graph_.view && setup.msg_graph_notify)
    events_->SetNotifyWindow(reinterpret_cast<OAHWND>(graph_.view), static_cast<LONG>(setup.msg_graph_notify), 0);
  graph_.rate_tick = GetTickCount();
  hr = control_->Run();
  if (FAILED(hr)) {
    // A failed Run can leave some filters already started, so the whole graph is stopped.
    control_->Stop();
    return hr;
  }
  PostTo(graph_.view, setup.msg_video_size, static_cast<WPARAM>(graph_.width), static_cast<LPARAM>(graph_.height));
  return S_OK;
}

// Stopping comes first so that no sample is in flight when the callbacks are detached. The
// callback objects go last, because the grabbers' references do not keep them alive.
void DshowSource::Close() {
  if (control_) control_->Stop();
  if (events_) events_->SetNotifyWindow(0, 0, 0);
  for (auto& g : grabbers_) {
    if (g) g->SetCallback(nullptr, 0);
    SafeRelease(g);
  }
  SafeRelease(preview_pin_);
  SafeRelease(still_pin_);
  SafeRelease(seeking_);
  SafeRelease(events_);
  SafeRelease(control_);
  SafeRelease(builder_);
  SafeRelease(filter_);
  SafeRelease(dshow_);
  callbacks_[0].reset();
  callbacks_[1].reset();
}

// Returns 0 without a graph, 1 running, 2 paused and 3 stopped. It waits up to 200 ms for a change
// of state to finish; on failure a reported running or paused state still counts.
int DshowSource::State() {
  if (control_ == nullptr) return 0;
  OAFilterState state = State_Stopped;
  if (FAILED(control_->GetState(200, &state)) && state != State_Running && state != State_Paused) return 3;
  return state == State_Running ? 1 : state == State_Paused ? 2 : 3;
}

// Takes the numbers State gives; anything but 1 and 2 stops the graph. The recording ends before
// the stop, while a pause leaves it open.
HRESULT DshowSource::SetState(int state) {
  if (control_ == nullptr) return E_UNEXPECTED;
  if (state == 1) return control_->Run();
  if (state == 2) return control_->Pause();
  graph_.StopRecording();
  return control_->Stop();
}

std::vector<VidlinkCapability> DshowSource::Capabilities(bool still) {
  return PinCapabilities(still ? still_pin_ : preview_pin_, still);
}

bool DshowSource::TriggerStill() {
  if (still_pin_ == nullptr || State() != 1) return false;
  IAMVideoControl* video = nullptr;
  if (FAILED(filter_->QueryInterface(IID_IAMVideoControl, reinterpret_cast<void**>(&video)))) return false;
  // The flag is set before the trigger because the still may arrive on the streaming thread before
  // SetMode returns.
  EnterCriticalSection(&graph_.lock);
  graph_.still_wanted = true;
  LeaveCriticalSection(&graph_.lock);
  const bool ok = SUCCEEDED(video->SetMode(still_pin_, kVideoControlTrigger));
  video->Release();
  return ok;
}

// The trigger mode and run state on the device: an external trigger (mode 2) is enabled on the
// still pin where the device offers it and disabled otherwise; a single software trigger (mode 1,
// state 1) fires one still.
bool DshowSource::ApplyTrigger(int mode, int state) {
  IAMVideoControl* video = nullptr;
  if (filter_ == nullptr || FAILED(filter_->QueryInterface(IID_IAMVideoControl, reinterpret_cast<void**>(&video))))
    return false;
  bool ok = true;
  // Without a still pin the mode is read and set on the preview pin.
  IPin* pin = still_pin_ ? still_pin_ : preview_pin_;
  LONG caps = 0, current = 0;
  if (pin && SUCCEEDED(video->GetCaps(pin, &caps)) && (caps & kVideoControlExternalTrigger) &&
      SUCCEEDED(video->GetMode(pin, &current))) {
    // Only the external trigger bit changes and the others are kept: with a current mode of 1,
    // mode 2 gives 1 | 4 = 5, and another mode turns 5 back into 1.
    const LONG wanted = mode == 2 ? current | kVideoControlExternalTrigger : current & ~kVideoControlExternalTrigger;
    // The software trigger bit is masked out so that writing the mode back does not fire a still:
    // 13 & ~8 = 5. An unchanged mode is not written.
    if (wanted != current) ok = SUCCEEDED(video->SetMode(pin, wanted & ~kVideoControlTrigger));
  } else if (mode == 2) {
    ok = false;   // the device has no external trigger
  }
  video->Release();
  // TriggerStill stands on the left so that it runs even when the mode change above failed.
  if (mode == 1 && state == 1) ok = TriggerStill() && ok;
  return ok;
}

// The nominal rate of the connected format, not a measured one. Intervals are in units of 100 ns,
// so 333333 gives about 30 frames a second; with no grabber, another format type or an interval of
// 0 the result is 0.
double DshowSource::FormatRate() {
  double fps = 0;
  AM_MEDIA_TYPE mt{};
  if (grabbers_[0] && SUCCEEDED(grabbers_[0]->GetConnectedMediaType(&mt))) {
    if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
      const REFERENCE_TIME interval = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
      if (interval > 0) fps = 1e7 / static_cast<double>(interval);
    }
    if (mt.cbFormat) CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk) mt.pUnk->Release();
  }
  return fps;
}

bool DshowSource::Position(LONGLONG* position) {
  return seeking_ && SUCCEEDED(seeking_->GetCurrentPosition(position));
}

bool DshowSource::SetPosition(LONGLONG position) {
  // A negative position becomes the start. SetPositions takes a pointer, hence the local copy, and
  // the stop position is left alone.
  LONGLONG at = std::max<LONGLONG>(position, 0);
  return seeking_ &&
         SUCCEEDED(seeking_->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
}

void DshowSource::HandleEvents() {
  if (events_ == nullptr) return;
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  bool stop = false, complete = false;
  // One window message may stand for several events, so the queue is emptied without waiting.
  // Every event fetched needs its FreeEventParams.
  while (events_->GetEvent(&code, &p1, &p2, 0) == S_OK) {
    if (code == EC_DEVICE_LOST || code == EC_ERRORABORT) stop = true;
    if (code == EC_DEVICE_LOST) {   // a device came or went: the program lists the devices again
      const LibrarySetup setup = Setup();
      PostTo(setup.frame, setup.msg_devices_changed, 0, 0);
    }
    if (code == EC_COMPLETE) complete = true;
    events_->FreeEventParams(code, p1, p2);
  }
  // Acted on once after the loop, however many events asked for it. A lost device or an abort
  // outranks completion, so OnComplete does not run in that case.
  if (stop) {
    graph_.StopRecording();
    if (control_) control_->Stop();
    PostTo(graph_.view, Setup().msg_graph_state, 0, 0);
  } else if (complete) {
    OnComplete();
  }
}

}   // namespace vidlink
