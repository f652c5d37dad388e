// brenorcam.ax as a DirectShow host uses it, on the simulated reference camera: registered, found in the
// video-input category, created through its moniker and rendered into a Sample Grabber by the capture
// graph builder. Skipped while the camera object of the simulated device cannot stream yet.
#include <dshow.h>
#include <qedit.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "driver/models/cameras/camera_models.h"
#include "driver/models/table/model_table.h"
#include "shared/zoltcam.h"
#include "tests/support/win_gtest.h"
#include "tests/win_paths.h"

namespace {

class Counter : public ISampleGrabberCB {
 public:
  Counter() = default;
  Counter(const Counter&) = delete;
  Counter& operator=(const Counter&) = delete;
  virtual ~Counter() { CloseHandle(done); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISampleGrabberCB) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override {
    REFERENCE_TIME start = 0, stop = 0;
    if (sample->GetTime(&start, &stop) != S_OK || start <= last) ++bad_times;
    last = start;
    if (sample->GetActualDataLength() != expected_size) ++bad_sizes;
    if (++frames == 100) SetEvent(done);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }

  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<LONG> frames{0}, bad_times{0}, bad_sizes{0};
  REFERENCE_TIME last = -1;
  LONG expected_size = 0;
};

IMoniker* FindVideoInput(const WCHAR* name) {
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

// Whether a camera object of the reference model starts a pull-mode stream on a simulated device.
bool CameraObjectStreams() {
  zv::models::RegisterModels();
  zv::models::InstallModelCreateFunctions();
  const zv::models::ModelTableEntry* entry = zv::models::FindModelByProductId(0x3723);
  if (!entry || !entry->create) return false;
  auto* camera = static_cast<ZoltcamObject*>(entry->create(u"sim:Ombrel48362KPA-9", nullptr, 0, entry->descriptor));
  if (!camera) return false;
  HRESULT hr = camera->StartCapture(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
  camera->Shutdown();
  camera->Close();
  return hr != E_NOTIMPL;
}

TEST(HostGraph, SimulatedCameraStreamsHundredFramesThroughTheRegisteredFilter) {
  unsetenv("ZV_SIMULATED_CAMERAS");   // one simulated reference camera
  if (!CameraObjectStreams()) GTEST_SKIP() << "the camera object does not stream yet";
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  HMODULE module = LoadBuiltModule(u"brenorcam.ax");
  ASSERT_NE(module, nullptr);
  auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(module, "DllRegisterServer"));
  auto unreg = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(module, "DllUnregisterServer"));
  auto count = reinterpret_cast<int(WINAPI*)()>(GetProcAddress(module, "DshowEnumCamera"));
  ASSERT_EQ(reg(), S_OK);
  EXPECT_EQ(count(), 1);

  IMoniker* moniker = FindVideoInput(L"BRENORCAM");
  ASSERT_NE(moniker, nullptr);
  IBaseFilter* source = nullptr;
  HRESULT bound = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&source));
  moniker->Release();
  ASSERT_EQ(bound, S_OK);

  IGraphBuilder* graph = nullptr;
  ICaptureGraphBuilder2* builder = nullptr;
  IBaseFilter* grabber_filter = nullptr;
  IBaseFilter* null_renderer = nullptr;
  ISampleGrabber* grabber = nullptr;
  IMediaControl* control = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&graph)),
            S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                             reinterpret_cast<void**>(&builder)),
            S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&grabber_filter)),
            S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&null_renderer)),
            S_OK);
  ASSERT_EQ(grabber_filter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grabber)), S_OK);
  Counter counter;
  AM_MEDIA_TYPE want{};
  want.majortype = MEDIATYPE_Video;
  want.subtype = MEDIASUBTYPE_RGB24;
  grabber->SetMediaType(&want);
  grabber->SetCallback(&counter, 0);
  ASSERT_EQ(builder->SetFiltergraph(graph), S_OK);
  ASSERT_EQ(graph->AddFilter(source, L"Camera"), S_OK);
  ASSERT_EQ(graph->AddFilter(grabber_filter, L"Grabber"), S_OK);
  ASSERT_EQ(graph->AddFilter(null_renderer, L"Null"), S_OK);
  ASSERT_TRUE(
      SUCCEEDED(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source, grabber_filter, null_renderer)));
  AM_MEDIA_TYPE mt{};
  ASSERT_EQ(grabber->GetConnectedMediaType(&mt), S_OK);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
  EXPECT_TRUE(IsEqualGUID(mt.subtype, MEDIASUBTYPE_RGB24));
  EXPECT_EQ(vih->bmiHeader.biBitCount, 24);
  counter.expected_size = static_cast<LONG>(vih->bmiHeader.biSizeImage);
  CoTaskMemFree(mt.pbFormat);

  ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  EXPECT_EQ(WaitForSingleObject(counter.done, 30000), WAIT_OBJECT_0) << counter.frames << " frames";
  EXPECT_EQ(control->Stop(), S_OK);
  EXPECT_EQ(counter.bad_times, 0);
  EXPECT_EQ(counter.bad_sizes, 0);

  control->Release();
  grabber->Release();
  grabber_filter->Release();
  null_renderer->Release();
  builder->Release();
  graph->Release();
  source->Release();
  EXPECT_EQ(unreg(), S_OK);
  CoUninitialize();
}

}   // namespace
