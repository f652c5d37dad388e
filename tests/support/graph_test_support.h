// Helpers of the tests that put filters into Wine's filter graph: releasing interface pointers, finding a
// registered video-input device by name, and rendering a capture pin into a Sample Grabber and Null Renderer.
// Include after windows.h (and after gtest, see win_gtest.h).
#pragma once

#include <dshow.h>
#include <qedit.h>

template <class T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// The moniker of the video-input device whose friendly name is `name`, or null.
inline IMoniker* FindVideoInput(const WCHAR* name) {
  ICreateDevEnum* devices = nullptr;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                              reinterpret_cast<void**>(&devices))))
    return nullptr;
  IEnumMoniker* monikers = nullptr;
  IMoniker* found = nullptr;
  if (devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) == S_OK) {
    IMoniker* moniker = nullptr;
    while (!found && monikers->Next(1, &moniker, nullptr) == S_OK) {
      IPropertyBag* bag = nullptr;
      if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
        VARIANT v;
        VariantInit(&v);
        if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && V_VT(&v) == VT_BSTR &&
            lstrcmpW(V_BSTR(&v), name) == 0) {
          found = moniker;
          moniker->AddRef();
        }
        VariantClear(&v);
        bag->Release();
      }
      moniker->Release();
    }
    monikers->Release();
  }
  devices->Release();
  return found;
}

// Adds a Sample Grabber for RGB24 video (calling `callback` with each sample) and a Null Renderer behind it to
// `graph` and renders the `category` pin of `from` into them. Slot 0 or 1 names the pair; the grabber's
// interface is stored in `*grabber` for the caller to release.
inline HRESULT RenderIntoGrabber(IGraphBuilder* graph, ICaptureGraphBuilder2* builder, const GUID* category,
                                 IUnknown* from, int slot, ISampleGrabber** grabber, ISampleGrabberCB* callback) {
  IBaseFilter* grabber_filter = nullptr;
  IBaseFilter* null_renderer = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&grabber_filter));
  if (FAILED(hr)) return hr;
  hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                        reinterpret_cast<void**>(&null_renderer));
  if (SUCCEEDED(hr)) hr = grabber_filter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(grabber));
  if (SUCCEEDED(hr)) {
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB24;
    (*grabber)->SetMediaType(&mt);
    (*grabber)->SetCallback(callback, 0);
    hr = graph->AddFilter(grabber_filter, slot == 0 ? L"Grabber 0" : L"Grabber 1");
  }
  if (SUCCEEDED(hr)) hr = graph->AddFilter(null_renderer, slot == 0 ? L"Null 0" : L"Null 1");
  if (SUCCEEDED(hr)) hr = builder->RenderStream(category, &MEDIATYPE_Video, from, grabber_filter, null_renderer);
  SafeRelease(grabber_filter);
  SafeRelease(null_renderer);
  return hr;
}

// A Sample Grabber callback the test owns for the whole graph's life: not reference counted, answers samples
// only (SampleCB), and has a manual-reset event for the subclass to set when enough samples came.
class GrabberCallback : public ISampleGrabberCB {
 public:
  GrabberCallback() = default;
  GrabberCallback(const GrabberCallback&) = delete;
  GrabberCallback& operator=(const GrabberCallback&) = delete;
  virtual ~GrabberCallback() { CloseHandle(done); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISampleGrabberCB) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }

  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

// A filter graph with a capture graph builder around one source, and up to two grabber branches behind it.
struct CaptureGraph {
  // Creates the graph and the builder, adds `source` as `name` and queries the media control; the first failure.
  HRESULT BuildGraph(IBaseFilter* source, const WCHAR* name) {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&graph));
    if (SUCCEEDED(hr))
      hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                            reinterpret_cast<void**>(&builder));
    if (SUCCEEDED(hr)) hr = builder->SetFiltergraph(graph);
    if (SUCCEEDED(hr)) hr = graph->AddFilter(source, name);
    if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    return hr;
  }
  // Stops the graph and releases all of it.
  void ReleaseGraph() {
    if (control) control->Stop();
    SafeRelease(control);
    for (auto& g : grabbers) SafeRelease(g);
    SafeRelease(builder);
    SafeRelease(graph);
  }
  HRESULT RenderInto(const GUID* category, IUnknown* from, int slot, ISampleGrabberCB* callback) {
    return RenderIntoGrabber(graph, builder, category, from, slot, &grabbers[slot], callback);
  }

  IGraphBuilder* graph = nullptr;
  ICaptureGraphBuilder2* builder = nullptr;
  IMediaControl* control = nullptr;
  ISampleGrabber* grabbers[2] = {nullptr, nullptr};
};
