// brenorcam.ax as a DirectShow host uses it, on the simulated reference camera (1920 x 1200 and
// 960 x 600): registered, found in the video-input category, created through its moniker and rendered
// into Sample Grabbers by the capture graph builder; resolution, stills and exposure through the
// standard interfaces. Skipped while the camera object of the simulated device cannot stream.
#include <atomic>
#include <cstdlib>

#include "tests/support/win_gtest.h"

// clang-format off
#include <windows.h>
#include <dshow.h>
#include <qedit.h>
#include "tests/support/graph_test_support.h"
// clang-format on

#include "driver/models/cameras/camera_models.h"
#include "driver/models/table/model_table.h"
#include "shared/camera_interfaces.h"
#include "tests/win_paths.h"

namespace {

// Equal to the size that SelectSmallSize picks as stream capability 1 and that put_eSize(1)
// selects on the camera.
constexpr LONG kSmallWidth = 960, kSmallHeight = 600;
// A row of 960 * 3 = 2880 bytes is already a multiple of four, so it needs no padding: 2880 * 600
// = 1,728,000 bytes.
constexpr LONG kSmallImage = kSmallWidth * 3 * kSmallHeight;

// Checks each sample on the graph's streaming thread and only counts what is wrong, so that the
// test thread can wait on `done` and judge the totals afterwards. Set `expected_size` and `timed`
// before the graph runs.
class Counter : public GrabberCallback {
 public:
  HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override {
    REFERENCE_TIME start = 0, stop = 0;
    // Anything but S_OK counts as bad, also a success code that reports a missing stop time. Start
    // times must rise strictly; `last` begins at -1 so that a first frame starting at 0 passes.
    if (timed && (sample->GetTime(&start, &stop) != S_OK || start <= last)) ++bad_times;
    last = start;
    if (sample->GetActualDataLength() != expected_size) ++bad_sizes;
    // The comparison is for equality, so the event is set once, at exactly the wanted frame; later
    // frames are still counted.
    if (++frames == wanted) SetEvent(done);
    return S_OK;
  }
  void Reset(int want) {
    frames = bad_times = bad_sizes = 0;
    wanted = want;
    last = -1;
    ResetEvent(done);
  }

  std::atomic<LONG> frames{0}, bad_times{0}, bad_sizes{0}, wanted{0};
  REFERENCE_TIME last = -1;
  LONG expected_size = 0;
  bool timed = true;
};

// Whether a camera object of the reference model starts a pull-mode stream on a simulated device.
bool CameraObjectStreams() {
  zv::models::RegisterModels();
  zv::models::InstallModelCreateFunctions();
  const zv::models::ModelTableEntry* entry = zv::models::FindModelByProductId(0x3723);
  if (!entry || !entry->create) return false;
  // The simulated device is named outright here, so this probe needs neither COM nor the filter
  // module.
  auto* camera = static_cast<ZoltcamImplBase*>(entry->create(u"sim:Ombrel48362KPA-9", nullptr, 0, entry->descriptor));
  if (!camera) return false;
  // Without any callback or window: only the result code of the start matters here.
  HRESULT hr = camera->StartCapture(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
  // The camera is shut down and closed before the result is judged, so no early return can leave
  // it streaming.
  camera->Shutdown();
  camera->Close();
  // Only E_NOTIMPL means that streaming is absent. Any other failure lets the tests run, so that
  // they report it instead of being skipped.
  return hr != E_NOTIMPL;
}

// Holds the registered module, the source filter and the graph for one test. Each step of SetUp
// may end it early, and TearDown still runs, so the fields record how far it came.
class HostGraph : public ::testing::Test, public CaptureGraph {
 protected:
  void SetUp() override {
    unsetenv("ZV_SIMULATED_CAMERAS");   // one simulated reference camera
    // The skip comes before COM and the module are touched, so TearDown then finds `com_` false
    // and `module_` null and undoes neither.
    if (!CameraObjectStreams()) GTEST_SKIP() << "the camera object does not stream yet";
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    com_ = true;
    module_ = LoadBuiltModule(u"brenorcam.ax");
    ASSERT_NE(module_, nullptr);
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    auto count = reinterpret_cast<int(WINAPI*)()>(GetProcAddress(module_, "DshowEnumCamera"));
    EXPECT_EQ(count(), 1);

    IMoniker* moniker = FindVideoInput(L"BRENORCAM");
    ASSERT_NE(moniker, nullptr) << "BRENORCAM is not listed among the video-input devices";
    // The result is kept and checked only after the moniker's release, because a failing ASSERT
    // returns from SetUp at once.
    HRESULT bound = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&source));
    moniker->Release();
    ASSERT_EQ(bound, S_OK);
    IZoltcamSerialNumber* serial = nullptr;
    ASSERT_EQ(source->QueryInterface(IID_IZoltcamSerialNumber, reinterpret_cast<void**>(&serial)), S_OK);
    char name[64] = {};
    // These two checks are EXPECTs, so that the interface is released even when the name differs.
    EXPECT_EQ(serial->get_Name(name), S_OK);
    EXPECT_STREQ(name, "DuskroverM7");
    serial->Release();

    ASSERT_EQ(BuildGraph(source, L"Camera"), S_OK);
  }

  // The order matters: the graph drops its references to the filter first, then the fixture drops
  // its own, and only then can the module answer that nothing of it is in use.
  void TearDown() override {
    ReleaseGraph();
    SafeRelease(source);
    if (module_) {
      // Every filter, pin and enumerator of the module is gone with the graph: nothing leaked.
      EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);
      // Takes the registration back, so that the next test starts with the filter unlisted.
      EXPECT_EQ(Call("DllUnregisterServer"), S_OK);
    }
    if (com_) CoUninitialize();
  }

  // Calls an export without parameters; a missing one gives E_FAIL, which the callers' S_OK checks
  // report, instead of a call through null.
  HRESULT Call(const char* entry) {
    auto fn = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(module_, entry));
    return fn ? fn() : E_FAIL;
  }

  // Returns a borrowed pointer, or null for an unknown name. Callers must not release it, and it
  // is good only while `source` is held.
  IPin* FindPin(const WCHAR* name) {
    IPin* pin = nullptr;
    source->FindPin(name, &pin);
    if (pin) pin->Release();   // the filter holds it
    return pin;
  }

  // Fixes a pin to the reference model's 960 x 600 size through its stream configuration.
  HRESULT SelectSmallSize(IPin* pin) {
    IAMStreamConfig* config = nullptr;
    HRESULT hr = pin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&config));
    if (FAILED(hr)) return hr;
    AM_MEDIA_TYPE* mt = nullptr;
    // Capability 1 is the second size offered. An index past the end gives S_FALSE and no media
    // type, which is why only S_OK goes on and why callers compare with S_OK instead of using
    // SUCCEEDED.
    hr = config->GetStreamCaps(1, &mt, nullptr);
    if (hr == S_OK) {
      hr = config->SetFormat(mt);
      // The format block is an allocation of its own and is freed before the structure that points
      // to it.
      CoTaskMemFree(mt->pbFormat);
      CoTaskMemFree(mt);
    }
    config->Release();
    return hr;
  }

  HRESULT RenderInto(const GUID* category, int slot, Counter* counter) {
    return CaptureGraph::RenderInto(category, source, slot, counter);
  }

  // Checks the media type a grabber was connected with. A failing ASSERT leaves only this helper,
  // and the test goes on.
  void ExpectConnected(int slot, LONG width, LONG height) {
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(grabbers[slot]->GetConnectedMediaType(&mt), S_OK);
    ASSERT_TRUE(IsEqualGUID(mt.formattype, FORMAT_VideoInfo));
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
    EXPECT_TRUE(IsEqualGUID(mt.subtype, MEDIASUBTYPE_RGB24));
    EXPECT_EQ(vih->bmiHeader.biWidth, width);
    // The sign counts too: a positive height stands for a bottom-up image.
    EXPECT_EQ(vih->bmiHeader.biHeight, height);
    EXPECT_EQ(vih->bmiHeader.biBitCount, 24);
    // Rows are rounded up to whole 32-bit words. For 960 pixels: (23040 + 31) / 32 = 720 words, *
    // 4 = 2880 bytes, * 600 rows = 1,728,000.
    EXPECT_EQ(static_cast<LONG>(vih->bmiHeader.biSizeImage), (width * 24 + 31) / 32 * 4 * height);
    CoTaskMemFree(mt.pbFormat);
  }

  HMODULE module_ = nullptr;
  bool com_ = false;
  // An owned reference from the moniker, released in TearDown after the graph's own.
  IBaseFilter* source = nullptr;
  // One for each grabber slot. As fixture members they outlive the graph, which TearDown releases
  // while they still exist.
  Counter counters[2];
};

TEST_F(HostGraph, HundredFramesAtTheSizeChosenThroughStreamConfig) {
  // The size is chosen before rendering, since the pins agree on their media type when they
  // connect.
  ASSERT_EQ(SelectSmallSize(FindPin(L"Preview")), S_OK);
  Counter& counter = counters[0];
  counter.expected_size = kSmallImage;
  ASSERT_TRUE(SUCCEEDED(RenderInto(&PIN_CATEGORY_CAPTURE, 0, &counter)));
  ExpectConnected(0, kSmallWidth, kSmallHeight);
  // Armed before Run, so that the first frame is already counted.
  counter.Reset(100);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  // Thirty seconds for a hundred frames tolerates a rate as low as about 3.4 frames a second.
  EXPECT_EQ(WaitForSingleObject(counter.done, 30000), WAIT_OBJECT_0) << counter.frames << " frames";
  EXPECT_EQ(control->Stop(), S_OK);
  EXPECT_EQ(counter.bad_times, 0);
  EXPECT_EQ(counter.bad_sizes, 0);
}

TEST_F(HostGraph, PreviewAndStillIntoTwoGrabbersWithOneStillPerTrigger) {
  IPin* preview = FindPin(L"Preview");
  IPin* still = FindPin(L"~Still");
  ASSERT_NE(still, nullptr);
  ASSERT_EQ(SelectSmallSize(preview), S_OK);
  // The still pin has a stream configuration of its own, so its size is set separately from the
  // preview's.
  ASSERT_EQ(SelectSmallSize(still), S_OK);
  counters[0].expected_size = counters[1].expected_size = kSmallImage;
  counters[1].timed = false;   // stills carry no times
  ASSERT_TRUE(SUCCEEDED(RenderInto(&PIN_CATEGORY_CAPTURE, 0, &counters[0])));
  ASSERT_TRUE(SUCCEEDED(RenderInto(&PIN_CATEGORY_STILL, 1, &counters[1])));
  ExpectConnected(1, kSmallWidth, kSmallHeight);
  counters[0].Reset(10);
  counters[1].Reset(1);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  // The trigger waits for ten preview frames, which proves that the stream is running when the
  // still is asked for.
  ASSERT_EQ(WaitForSingleObject(counters[0].done, 30000), WAIT_OBJECT_0);
  IAMVideoControl* video = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_IAMVideoControl, reinterpret_cast<void**>(&video)), S_OK);
  EXPECT_EQ(video->SetMode(still, 8 /* VideoControlFlag_Trigger */), S_OK);
  video->Release();
  EXPECT_EQ(WaitForSingleObject(counters[1].done, 30000), WAIT_OBJECT_0) << "no still";
  counters[0].Reset(counters[0].frames + 5);   // the preview goes on after the still
  EXPECT_EQ(WaitForSingleObject(counters[0].done, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(control->Stop(), S_OK);
  // Read after Stop, when no more samples arrive: one trigger must have given exactly one still,
  // not a repeated one.
  EXPECT_EQ(counters[1].frames, 1);
  EXPECT_EQ(counters[0].bad_sizes + counters[1].bad_sizes, 0);
}

// Sets the exposure through the standard interface and reads it back through the camera's own,
// which shows that both reach the same setting. No graph has to run for this.
TEST_F(HostGraph, ExposureThroughCameraControlReachesTheCamera) {
  IAMCameraControl* control_ = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_IAMCameraControl, reinterpret_cast<void**>(&control_)), S_OK);
  IZoltcam* camera = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_IZoltcam, reinterpret_cast<void**>(&camera)), S_OK);
  // DirectShow gives exposure as a power of two in seconds: -5 is 1/32 s, which is the 31250
  // microseconds expected below.
  EXPECT_EQ(control_->Set(4 /* CameraControl_Exposure */, -5, 2 /* manual */), S_OK);
  unsigned us = 0;
  EXPECT_EQ(camera->get_ExpoTime(&us), S_OK);
  EXPECT_EQ(us, 31250u);
  LONG value = 0, flags = 0;
  EXPECT_EQ(control_->Get(4, &value, &flags), S_OK);
  EXPECT_EQ(value, -5);
  EXPECT_EQ(flags, 2);
  camera->Release();
  control_->Release();
}

// The sizes of the frames a grabber sees, and the media types that came with samples.
class SizeWatch : public GrabberCallback {
 public:
  HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override {
    AM_MEDIA_TYPE* mt = nullptr;
    // A sample answers S_OK only when it carries a media type, which marks a format change; others
    // give S_FALSE. The copy belongs to the caller and is freed below.
    if (sample->GetMediaType(&mt) == S_OK && mt) {
      const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
      // The header is read only when the format block is large enough to hold one.
      if (mt->cbFormat >= sizeof(VIDEOINFOHEADER))
        typed_width = vih->bmiHeader.biWidth, typed_height = vih->bmiHeader.biHeight;
      ++types;
      CoTaskMemFree(mt->pbFormat);
      CoTaskMemFree(mt);
    }
    const LONG length = sample->GetActualDataLength();
    // Frames of another length, such as those still under way from the previous size, are passed
    // over, so the event means three frames of the wanted size.
    if (length == wanted_length && ++wanted_frames == 3) SetEvent(done);
    last_length = length;
    return S_OK;
  }
  // Waits for three frames of width x height.
  bool WaitFor(LONG width, LONG height) {
    wanted_frames = 0;
    ResetEvent(done);
    // Stored last, so that no frame of a new size is counted before the count and the event are
    // cleared. 640 x 480 gives 480 words * 4 * 480 rows = 921,600 bytes.
    wanted_length = (width * 24 + 31) / 32 * 4 * height;
    return WaitForSingleObject(done, 20000) == WAIT_OBJECT_0;
  }
  // Atomic because the streaming thread writes them while the test thread reads and resets them.
  std::atomic<LONG> wanted_length{0}, wanted_frames{0}, last_length{0}, types{0}, typed_width{0}, typed_height{0};
};

TEST_F(HostGraph, TheRunningCameraChangesItsOutputSizeForARegionAndAResolution) {
  SizeWatch watch;
  IZoltcam* camera = nullptr;
  ASSERT_EQ(source->QueryInterface(IID_IZoltcam, reinterpret_cast<void**>(&camera)), S_OK);
  camera->Release();   // the filter holds it
  // Selects the full 1920 x 1200 before the pins connect, so that the later changes start from a
  // known size.
  ASSERT_EQ(camera->put_eSize(0), S_OK);
  ASSERT_TRUE(SUCCEEDED(CaptureGraph::RenderInto(&PIN_CATEGORY_CAPTURE, source, 0, &watch)));
  ExpectConnected(0, 1920, 1200);
  // Declared after `watch` and therefore destroyed before it, also when an ASSERT returns early.
  // TearDown would come too late, since `watch` lives on the test's stack.
  struct Stopped {   // the graph stops and lets the watch go before it goes, whatever the test's end
    IMediaControl* control;
    ISampleGrabber* grabber;
    ~Stopped() {
      control->Stop();
      grabber->SetCallback(nullptr, 0);
    }
  } stopped{control, grabbers[0]};
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(watch.WaitFor(1920, 1200));
  // A region of 640 x 480: the frames shrink, announced by the media type of the first one.
  EXPECT_EQ(camera->put_Roi(320, 240, 640, 480), S_OK);
  EXPECT_TRUE(watch.WaitFor(640, 480)) << "last frame " << watch.last_length << " bytes";
  // Counted from the start of the run: the frames at the connected size carried no media type, and
  // the change was announced once, not with each frame.
  EXPECT_EQ(watch.types, 1);
  EXPECT_EQ(watch.typed_width, 640);
  EXPECT_EQ(watch.typed_height, 480);
  AM_MEDIA_TYPE mt{};
  IPin* preview = FindPin(L"Preview");
  // The pin's own connection type must follow the change as well, not just the type attached to
  // the sample.
  ASSERT_EQ(preview->ConnectionMediaType(&mt), S_OK);
  EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biWidth, 640);
  CoTaskMemFree(mt.pbFormat);
  // The region cleared: the full frame again.
  EXPECT_EQ(camera->put_Roi(0, 0, 0, 0), S_OK);
  EXPECT_TRUE(watch.WaitFor(1920, 1200)) << "last frame " << watch.last_length << " bytes";
  EXPECT_EQ(watch.types, 2);
  // The second resolution while running: the camera restarts at it and the frames follow.
  EXPECT_EQ(camera->put_eSize(1), S_OK);
  EXPECT_TRUE(watch.WaitFor(kSmallWidth, kSmallHeight)) << "last frame " << watch.last_length << " bytes";
  EXPECT_EQ(watch.typed_width, kSmallWidth);

  EXPECT_EQ(control->Stop(), S_OK);
}

TEST_F(HostGraph, StopAndRestartTwentyTimes) {
  ASSERT_EQ(SelectSmallSize(FindPin(L"Preview")), S_OK);
  Counter& counter = counters[0];
  counter.expected_size = kSmallImage;
  ASSERT_TRUE(SUCCEEDED(RenderInto(&PIN_CATEGORY_CAPTURE, 0, &counter)));
  for (int i = 0; i < 20; ++i) {
    // Also sets `last` back to -1, because stream time starts again with each run.
    counter.Reset(2);
    ASSERT_TRUE(SUCCEEDED(control->Run())) << "run " << i;
    ASSERT_EQ(WaitForSingleObject(counter.done, 15000), WAIT_OBJECT_0) << "run " << i;
    ASSERT_EQ(control->Stop(), S_OK) << "run " << i;
  }
  EXPECT_EQ(counter.bad_sizes, 0);
}

}   // namespace
