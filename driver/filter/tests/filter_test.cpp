// The source filter as DirectShow hosts use it, over a fake camera object installed as the simulated
// camera's model: Wine's filter graph renders its pins into Sample Grabbers, the stream configuration,
// pin category and control interfaces are driven as a host drives them, and the camera list, ids and
// plain exports are checked against the list the filter sees.
// clang-format off
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/win_gtest.h"

#include "driver/filter/dcm.h"
#include "driver/filter/rules/filter_rules.h"
#include "driver/filter/camera_list.h"
#include "driver/filter/module.h"
#include "driver/filter/tests/fake_camera.h"
#include "tests/support/graph_test_support.h"
// clang-format on

namespace zv::filter {
namespace {

// Checks the filter from outside, through its COM interfaces and real sample delivery, then reads
// the fake camera's fields to see what reached the device side. A streaming test picks a size,
// connects, resets its FrameCounter, runs the graph, waits for the counter's event and reads the
// counts after Stop. SizeSink replaces the graph where a test must decide which sizes the
// downstream pin accepts. CameraListTest keeps no standing filter and works on the camera list,
// which both fixtures steer through one environment variable of the process. That variable and
// FakeCamera's static counts are shared between tests, so a test has to close and restore what it
// changed.
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070490);

// A null list removes the variable, which is not the same as the list "none": unset gives one
// simulated camera, "none" gives an empty list. The setting holds for the whole process until it
// is changed again.
void UseSimulatedCameras(const char* list) {
  if (list)
    setenv("ZV_SIMULATED_CAMERAS", list, 1);
  else
    unsetenv("ZV_SIMULATED_CAMERAS");
}

// Counts samples at a Sample Grabber, checking order (first byte), size and time stamps.
class FrameCounter : public GrabberCallback {
 public:
  // Runs on the delivering thread and only counts; the test judges the totals later, so one bad
  // frame does not stop the stream.
  HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override {
    REFERENCE_TIME start = 0, stop = 0;
    // Any result but S_OK counts as missing, including the success code for a sample that has a
    // start but no stop time. last_start moves only on a good stamp, so later frames are compared
    // with the last valid one.
    if (sample->GetTime(&start, &stop) != S_OK)
      ++missing_times;
    else if (start <= last_start || stop <= start)
      ++bad_times;
    else
      last_start = start;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The cast makes the expected byte wrap from 255 to 0. The first frame after Reset is not
    // compared, because last_byte still holds a value from before it.
    if (frames > 0 && data[0] != static_cast<BYTE>(last_byte + 1) && !still) ++bad_order;
    last_byte = data[0];
    if (sample->GetActualDataLength() != expected_size) ++bad_sizes;
    // The equality fires once per Reset, on exactly the wanted frame; later frames are still
    // counted but do not signal again. While wanted is 0 it cannot fire, as frames is at least 1
    // here.
    if (++frames == wanted) SetEvent(done);
    return S_OK;
  }
  // Call it while no samples flow: last_start is a plain field that SampleCB also writes. Starting
  // at -1 lets a first stamp of 0 pass the rising-time check. expected_size and still are kept, so
  // they need setting only once.
  void Reset(int want) {
    frames = bad_times = bad_sizes = bad_order = missing_times = 0;
    last_start = -1;
    wanted = want;
    ResetEvent(done);
  }

  std::atomic<int> frames{0}, bad_times{0}, bad_sizes{0}, bad_order{0}, missing_times{0}, wanted{0};
  REFERENCE_TIME last_start = -1;
  BYTE last_byte = 0;
  LONG expected_size = 0;
  // Turns off the first-byte order check only; sizes and time stamps are still counted.
  bool still = false;
};

// Bytes of a 24-bit DIB whose rows are padded to 4 bytes; the division has to come before the
// multiplication for the rounding to work. Index 2, 64 x 48: (1536 + 31) / 32 = 48, times 4 is 192
// bytes a row, times 48 rows is 9216.
LONG ImageSize(unsigned index) {
  return (kFakeSizes[index].width * 24 + 31) / 32 * 4 * kFakeSizes[index].height;
}

// Holds one filter with its fake camera per test and inherits the graph helpers, so a test can
// reach the same camera through COM and through the fake's fields.
class FilterTest : public ::testing::Test, public CaptureGraph {
 protected:
  // The create function has to be installed before the first SetUp, since creating the filter
  // already opens its camera.
  static void SetUpTestSuite() {
    InitializeModule();
    models::SetModelCreateFunction(models::ModelClass::Ombrel48362KPA, &FakeCamera::Create);
  }

  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    UseSimulatedCameras(nullptr);   // one simulated camera of the reference model
    // Taken before the filter exists, so the count in TearDown matches only if the filter and what
    // it created are gone.
    live_before = CUnknown::ObjectsActive();
    HRESULT hr = S_OK;
    // The fixture owns the reference from this creation and gives it back with
    // NonDelegatingRelease in TearDown, apart from the references a graph takes.
    filter = static_cast<CDcm*>(CDcm::CreateInstance(nullptr, &hr));
    ASSERT_EQ(hr, S_OK);
    // A borrowed pointer: the filter opens and closes the camera, the fixture only looks at it. It
    // must be fetched again after each SetUp.
    camera = FakeCamera::last;
    ASSERT_NE(camera, nullptr);
  }

  // The order matters: the graph lets go of the filter first, then the fixture drops its own
  // reference, and only then can the live objects and open cameras be compared. The checks are
  // EXPECT so that CoUninitialize still runs after a failure. One test also calls this by hand
  // between its passes.
  void TearDown() override {
    ReleaseGraph();
    if (filter) filter->NonDelegatingRelease();
    filter = nullptr;
    EXPECT_EQ(CUnknown::ObjectsActive(), live_before) << "objects outlived the graph";
    EXPECT_EQ(FakeCamera::opened, FakeCamera::closed) << "a camera was left open";
    CoUninitialize();
  }

  void MakeGraph() { ASSERT_EQ(BuildGraph(static_cast<IBaseFilter*>(filter), L"Camera"), S_OK); }

  HRESULT RenderInto(const GUID* category, int slot, FrameCounter* counter) {
    return CaptureGraph::RenderInto(category, static_cast<IBaseFilter*>(filter), slot, counter);
  }

  // Reads the type the grabber really connected with, not the one the test asked for. The positive
  // biHeight it expects means a bottom-up image.
  static void ExpectConnectedSize(ISampleGrabber* grabber, unsigned index) {
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(grabber->GetConnectedMediaType(&mt), S_OK);
    ASSERT_TRUE(IsEqualGUID(mt.formattype, FORMAT_VideoInfo));
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
    EXPECT_TRUE(IsEqualGUID(mt.subtype, MEDIASUBTYPE_RGB24));
    EXPECT_EQ(vih->bmiHeader.biWidth, kFakeSizes[index].width);
    EXPECT_EQ(vih->bmiHeader.biHeight, kFakeSizes[index].height);
    EXPECT_EQ(vih->bmiHeader.biSizeImage, static_cast<DWORD>(ImageSize(index)));
    FreeMediaType(mt);
  }

  // Returns a borrowed pointer, or null when the interface is refused: the reference is dropped at
  // once, so callers must not call Release on the result. It stays good only while the filter
  // lives.
  template <class I>
  I* Query(IUnknown* from, REFIID iid) {
    I* p = nullptr;
    if (FAILED(from->QueryInterface(iid, reinterpret_cast<void**>(&p)))) return nullptr;
    p->Release();   // the filter outlives every use in a test
    return p;
  }

  IUnknown* Unknown() { return static_cast<IBaseFilter*>(filter); }
  IUnknown* PreviewPin() { return static_cast<IPin*>(filter->previewPin()); }
  IUnknown* StillPin() { return static_cast<IPin*>(filter->stillPin()); }

  // Takes the same path as a host: fetch the type for a table index, then hand it back through
  // SetFormat. An index past the table comes back as S_FALSE, which SUCCEEDED would let through,
  // so callers compare with S_OK.
  HRESULT SelectSize(IUnknown* pin, unsigned index) {
    auto* config = Query<IAMStreamConfig>(pin, IID_IAMStreamConfig);
    AM_MEDIA_TYPE* mt = nullptr;
    HRESULT hr = config->GetStreamCaps(static_cast<int>(index), &mt, nullptr);
    if (hr != S_OK) return hr;
    hr = config->SetFormat(mt);
    DeleteMediaType(mt);
    return hr;
  }

  LONG live_before = 0;
  CDcm* filter = nullptr;
  FakeCamera* camera = nullptr;
  // Fixture members and not locals of a test, so they still exist when TearDown releases the graph
  // that delivers into them. Their counts survive a TearDown and SetUp made by hand, hence the
  // Reset before each run.
  FrameCounter counters[2];
};

TEST_F(FilterTest, OpensTheListedCameraAndAnswersItsInterfaces) {
  char name[64] = {};
  auto* serial = Query<IZoltcamSerialNumber>(Unknown(), IID_IZoltcamSerialNumber);
  ASSERT_NE(serial, nullptr);
  EXPECT_EQ(serial->get_Name(name), S_OK);
  EXPECT_STREQ(name, "DuskroverM7");
  // Opening settings: manual exposure, no vignetting, latest frame only, no anti-flicker.
  EXPECT_EQ(camera->autoExpo, 0);
  EXPECT_EQ(camera->vignet, 0);
  EXPECT_EQ(camera->latestOnly, 1);
  EXPECT_EQ(camera->hz, 2);

  // The two flags say where an interface must be found: the stream configuration and property set
  // only on the pin, the video control and misc flags only on the filter, IDfc on neither.
  struct Case {
    const IID* iid;
    bool filter, pin;
  };
  for (Case c :
       {Case{&IID_IZoltcam, true, true}, Case{&IID_IZoltcamPgt, true, false}, Case{&IID_IAMStreamConfig, false, true},
        Case{&IID_IKsPropertySet, false, true}, Case{&IID_IAMVideoControl, true, false},
        Case{&IID_IAMFilterMiscFlags, true, false}, Case{&IID_IAMCameraControl, true, true},
        Case{&IID_ICameraControl, true, true}, Case{&IID_IVideoProcAmp, true, true},
        Case{&IID_IZoltcamIndex, true, true}, Case{&IID_IDfc, false, false}}) {
    // The result is compared with null and never called through, so treating any interface as
    // IUnknown is enough here.
    EXPECT_EQ(Query<IUnknown>(Unknown(), *c.iid) != nullptr, c.filter);
    EXPECT_EQ(Query<IUnknown>(PreviewPin(), *c.iid) != nullptr, c.pin);
  }
  EXPECT_EQ(Query<IAMFilterMiscFlags>(Unknown(), IID_IAMFilterMiscFlags)->GetMiscFlags(),
            static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_SOURCE));

  // The pin forwards to the filter: the same camera answers through both.
  unsigned w = 0;
  EXPECT_EQ(Query<IZoltcam>(PreviewPin(), IID_IZoltcam)->get_ExpoTime(&w), S_OK);
  // Microseconds: the fake starts at 94 ms, the value the exposure tests below also use.
  EXPECT_EQ(w, 94000u);
  EXPECT_EQ(Query<IZoltcam>(Unknown(), IID_IZoltcam)->get_ExpoTime(nullptr), E_POINTER);
}

// Changes the fake's capabilities between calls on one and the same filter, so the page list has
// to be worked out from the camera on each GetPages and not kept from opening.
TEST_F(FilterTest, PageListFollowsTheCameraCapabilities) {
  const CLSID kExposure = {0x35A40324, 0xCC18, 0x439E, {0xB6, 0x6C, 0x6A, 0x63, 0x89, 0xDF, 0x23, 0x86}};
  const CLSID kColorAscom = {0xEE483E22, 0x9CD7, 0x44AE, {0x8D, 0x7B, 0xF6, 0x58, 0xF1, 0xD4, 0xD1, 0x55}};
  const CLSID kCooling = {0x490841EC, 0x2F64, 0x4571, {0x8A, 0x54, 0xAA, 0x76, 0x73, 0xEC, 0x76, 0x11}};
  const CLSID kMisc2 = {0x270586AD, 0xCE06, 0x42F6, {0xBA, 0x54, 0xA8, 0x34, 0x9E, 0x52, 0x45, 0xCE}};
  const CLSID kMisc3BitDepth = {0xD55073E0, 0x4860, 0x4CE4, {0x88, 0x12, 0x5F, 0x19, 0xFF, 0xB5, 0xD4, 0x7D}};
  const CLSID kMisc4BitDepthAscom = {0xF120518E, 0x49B5, 0x48D3, {0xAD, 0x71, 0x3F, 0x5E, 0x00, 0xB1, 0x5C, 0x5D}};
  const CLSID kMisc5BitDepthAscom = {0xA4309A31, 0xB2D9, 0x488B, {0xA4, 0xF8, 0xB0, 0x94, 0x30, 0x59, 0x35, 0xED}};
  const CLSID kPgt = {0xB0098201, 0x75F4, 0x4F10, {0xB8, 0x9A, 0x7F, 0x51, 0x14, 0x21, 0x68, 0x7C}};
  struct Case {
    unsigned mono, bits;
    bool flicker, binSkip, fan;
    ULONG count;
    const CLSID* colour;    // third page, colour cameras only
    const CLSID* cooling;   // before the misc page, with a fan or cooler
    const CLSID* misc;
  };
  // Positions shift with the optional pages. In the first case colour is at 2, cooling at 4, misc
  // at 5 and the last page at 6. The mono camera has neither optional page, so misc moves to 3 and
  // the last page to 4. That is why the checks count back from the end.
  const Case cases[] = {
      {0, 12, true, true, true, 7, &kColorAscom, &kCooling, &kMisc5BitDepthAscom},
      {0, 12, true, false, false, 6, &kColorAscom, nullptr, &kMisc4BitDepthAscom},
      {0, 12, false, false, false, 6, &kColorAscom, nullptr, &kMisc3BitDepth},
      {1, 8, false, false, false, 5, nullptr, nullptr, &kMisc2},
  };
  auto* specify = Query<ISpecifyPropertyPages>(Unknown(), IID_ISpecifyPropertyPages);
  for (const Case& c : cases) {
    camera->mono = c.mono, camera->maxBits = c.bits, camera->antiFlicker = c.flicker;
    camera->binSkip = c.binSkip, camera->fan = c.fan;
    CAUUID pages{};
    ASSERT_EQ(specify->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, c.count);
    EXPECT_TRUE(IsEqualGUID(pages.pElems[0], kExposure));
    EXPECT_TRUE(IsEqualGUID(pages.pElems[c.count - 1], kPgt));
    EXPECT_TRUE(IsEqualGUID(pages.pElems[c.count - 2], *c.misc));
    if (c.colour) {
      EXPECT_TRUE(IsEqualGUID(pages.pElems[2], *c.colour));
    }
    if (c.cooling) {
      EXPECT_TRUE(IsEqualGUID(pages.pElems[c.count - 3], *c.cooling));
    }
    // The array belongs to the caller, one per GetPages call.
    CoTaskMemFree(pages.pElems);
  }
  // Each pin names one resolution page: three sizes with stills give the 3-and-3 page.
  const CLSID kSize33 = {0x9ECE5B82, 0xDF1F, 0x48F4, {0xA8, 0x7A, 0x00, 0xA2, 0x46, 0x58, 0x8A, 0xA6}};
  for (IUnknown* pin : {PreviewPin(), StillPin()}) {
    CAUUID pages{};
    ASSERT_EQ(Query<ISpecifyPropertyPages>(pin, IID_ISpecifyPropertyPages)->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 1u);
    EXPECT_TRUE(IsEqualGUID(pages.pElems[0], kSize33));
    CoTaskMemFree(pages.pElems);
  }
}

TEST_F(FilterTest, BitDepthChangesOnlyWhenItDiffers) {
  auto* cam = Query<IZoltcam>(Unknown(), IID_IZoltcam);
  EXPECT_EQ(cam->put_BitDepth(0), S_OK);   // already 8 bits
  EXPECT_EQ(camera->bitDepthCalls, 0);
  EXPECT_EQ(cam->put_BitDepth(1), S_OK);
  EXPECT_EQ(camera->highDepth, 1);
  // The camera is still at high depth, so a change to 0 would differ from its state; the call
  // count staying at 1 shows that the 8-bit limit alone stops the request.
  camera->maxBits = 8;
  EXPECT_EQ(cam->put_BitDepth(0), S_OK);   // an 8-bit camera: nothing to change
  EXPECT_EQ(camera->bitDepthCalls, 1);
}

TEST_F(FilterTest, MediaTypesFollowTheResolutionTable) {
  auto* config = Query<IAMStreamConfig>(PreviewPin(), IID_IAMStreamConfig);
  int count = 0, size = 0;
  ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(size, static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
  // Frame times are in units of 100 ns: 333333 is 30 frames a second, and 526315 is 10000000 / 19,
  // so the largest size claims 19. Index 3 is one past the table and ends the list with S_FALSE,
  // while a negative index is an error.
  struct Case {
    int index;
    HRESULT hr;
    LONG image;
    REFERENCE_TIME frame;
  };
  camera->expo = 1000;   // a short exposure: each resolution's own rate
  for (Case c : {Case{0, S_OK, 3686400, 526315}, Case{1, S_OK, 921600, 333333}, Case{2, S_OK, 9216, 333333},
                 Case{3, S_FALSE, 0, 0}, Case{-1, E_INVALIDARG, 0, 0}}) {
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    ASSERT_EQ(config->GetStreamCaps(c.index, &mt, reinterpret_cast<BYTE*>(&caps)), c.hr) << c.index;
    if (c.hr != S_OK) continue;
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    EXPECT_EQ(static_cast<LONG>(vih->bmiHeader.biSizeImage), c.image);
    EXPECT_EQ(static_cast<LONG>(mt->lSampleSize), c.image);
    EXPECT_EQ(vih->AvgTimePerFrame, c.frame);
    EXPECT_EQ(caps.InputSize.cx, kFakeSizes[c.index].width);
    EXPECT_EQ(caps.MinFrameInterval, c.frame);
    DeleteMediaType(mt);
  }
  // A long exposure paces the frames: 94 ms claims 10.6 frames a second, not 30.
  camera->expo = 94000;
  AM_MEDIA_TYPE* paced = nullptr;
  ASSERT_EQ(config->GetStreamCaps(1, &paced, nullptr), S_OK);
  // 94000 microseconds times 10 gives 940000 units, longer than the 333333 of this size, so the
  // exposure sets the rate.
  EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(paced->pbFormat)->AvgTimePerFrame, 940000);
  DeleteMediaType(paced);

  // SetFormat fixes the pin to one size: only that type is offered afterwards.
  ASSERT_EQ(SelectSize(PreviewPin(), 1), S_OK);
  EXPECT_EQ(camera->size, 1u);
  IEnumMediaTypes* types = nullptr;
  ASSERT_EQ(static_cast<IPin*>(filter->previewPin())->EnumMediaTypes(&types), S_OK);
  AM_MEDIA_TYPE* got[2] = {};
  ULONG fetched = 0;
  // Two types are asked for although one is expected: S_FALSE with a count of 1 proves that no
  // second type follows.
  EXPECT_EQ(types->Next(2, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(got[0]->pbFormat)->bmiHeader.biWidth, 640);
  DeleteMediaType(got[0]);
  types->Release();

  // A top-down type of the current size passes the check but is not taken; the still pin asks for one
  // buffer of a frame when the downstream pin leaves the count open.
  CMediaType topDown;
  ASSERT_EQ(filter->BuildMediaType(false, 1, &topDown), S_OK);
  // A negative height marks a top-down image. Width and size stay those of index 1, so only the
  // row order differs from what the pin offers.
  reinterpret_cast<VIDEOINFOHEADER*>(topDown.pbFormat)->bmiHeader.biHeight = -480;
  EXPECT_EQ(filter->previewPin()->CheckMediaType(&topDown), S_OK);
  EXPECT_EQ(filter->previewPin()->SetMediaType(&topDown), E_INVALIDARG);
  IMemAllocator* allocator = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                             reinterpret_cast<void**>(&allocator)),
            S_OK);
  CMediaType stillType;
  // The first argument picks the pin the type is for: true here for the still pin, false above for
  // the preview pin.
  ASSERT_EQ(filter->BuildMediaType(true, 0, &stillType), S_OK);
  ASSERT_EQ(filter->stillPin()->SetMediaType(&stillType), S_OK);
  ALLOCATOR_PROPERTIES request{};
  // The standard memory allocator refuses an alignment of 0. Pin negotiation normally fills this
  // in, so a direct call to DecideBufferSize has to do it itself. Count and size stay 0, which
  // leaves them to the pin.
  request.cbAlign = 1;
  EXPECT_EQ(filter->stillPin()->DecideBufferSize(allocator, &request), S_OK);
  // Read back from the allocator and not from the request, to see what was really set on it.
  ALLOCATOR_PROPERTIES actual{};
  ASSERT_EQ(allocator->GetProperties(&actual), S_OK);
  EXPECT_EQ(actual.cBuffers, 1);
  EXPECT_EQ(actual.cbBuffer, ImageSize(0));
  allocator->Release();

  // GetFormat refuses an index the table does not have.
  camera->size = 3;
  AM_MEDIA_TYPE* mt = nullptr;
  EXPECT_EQ(config->GetFormat(&mt), E_INVALIDARG);
  EXPECT_EQ(mt, nullptr);
}

TEST_F(FilterTest, PinsReportTheirCategory) {
  struct Case {
    IUnknown* pin;
    const GUID* category;
  };
  // The pin called preview here reports the capture category, so a host that looks for a capture
  // pin finds it.
  for (Case c : {Case{PreviewPin(), &PIN_CATEGORY_CAPTURE}, Case{StillPin(), &PIN_CATEGORY_STILL}}) {
    auto* props = Query<IKsPropertySet>(c.pin, IID_IKsPropertySet);
    GUID got{};
    DWORD returned = 0;
    EXPECT_EQ(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &got, sizeof got, &returned), S_OK);
    EXPECT_TRUE(IsEqualGUID(got, *c.category));
    // One byte short of a GUID's 16 is refused. A null buffer, in the next call, is a size query
    // instead: it succeeds and returns 16.
    EXPECT_EQ(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &got, 15, &returned), E_UNEXPECTED);
    EXPECT_EQ(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 0, &returned), S_OK);
    EXPECT_EQ(returned, 16u);
    EXPECT_EQ(props->Get(AMPROPSETID_Pin, 1, nullptr, 0, &got, 16, &returned), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(props->Get(IID_IUnknown, 0, nullptr, 0, &got, 16, &returned), E_PROP_SET_UNSUPPORTED);
  }
}

// Property 4 is exposure in powers of two of a second; flag 1 is auto and flag 2 manual. The same
// steps run through the filter and through the pin, and both must end at the one camera.
TEST_F(FilterTest, ExposureThroughCameraControlReachesTheCamera) {
  for (IUnknown* on : {Unknown(), PreviewPin()}) {
    auto* control_ = Query<IAMCameraControl>(on, IID_IAMCameraControl);
    LONG value = 0, flags = 0, min = 0, max = 0, step = 0, dflt = 0, caps = 0;
    // Set again in each pass, as the previous pass leaves 500000 behind.
    camera->expo = 94000;
    ASSERT_EQ(control_->Get(4, &value, &flags), S_OK);
    // log2(0.094) is about -3.4 and reads as -3.
    EXPECT_EQ(value, -3);
    ASSERT_EQ(control_->GetRange(4, &min, &max, &step, &dflt, &caps), S_OK);
    EXPECT_EQ((std::vector<LONG>{min, max, step, dflt, caps}), (std::vector<LONG>{-12, 1, 1, -3, 3}));
    // Two to the power of -1 is half a second, hence 500000 microseconds. The manual flag also
    // clears the auto exposure that the first pass leaves on.
    EXPECT_EQ(control_->Set(4, -1, 2), S_OK);
    EXPECT_EQ(camera->expo, 500000u);
    EXPECT_EQ(camera->autoExpo, 0);
    // A step without a time the camera takes: only the auto flag is applied.
    EXPECT_EQ(control_->Set(4, 20, 1), S_OK);
    EXPECT_EQ(camera->expo, 500000u);
    EXPECT_EQ(camera->autoExpo, 1);
    // A time the camera refuses is reported.
    EXPECT_EQ(control_->Set(4, -19, 2), E_INVALIDARG);
    EXPECT_EQ(control_->Get(5, &value, &flags), kNotFound);
  }
  auto* perProperty = Query<ICameraControl>(Unknown(), IID_ICameraControl);
  LONG value = 0, flags = 0;
  // This call takes microseconds directly, with no power of two, so it can set times between the
  // steps.
  EXPECT_EQ(perProperty->put_ExposureRelative(20000, 2), S_OK);
  EXPECT_EQ(camera->expo, 20000u);
  EXPECT_EQ(perProperty->get_Exposure(&value, &flags), S_OK);
  // log2(0.02) is about -5.6 and reads as -5: the fraction is dropped towards zero, not rounded,
  // which would give -6.
  EXPECT_EQ(value, -5);
  EXPECT_EQ(perProperty->get_Focus(&value, &flags), kNotFound);
}

TEST_F(FilterTest, ProcAmpMapsOntoTheCamera) {
  auto* amp = Query<IAMVideoProcAmp>(Unknown(), IID_IAMVideoProcAmp);
  auto* perProperty = Query<IVideoProcAmp>(PreviewPin(), IID_IVideoProcAmp);
  LONG value = 0, flags = 0;
  // Written through the pin and read back through the filter's other interface, so both have to
  // work on the same camera value.
  EXPECT_EQ(perProperty->put_Brightness(10, 2), S_OK);
  EXPECT_EQ(camera->brightness, 10);
  EXPECT_EQ(amp->Get(VideoProcAmp_Brightness, &value, &flags), S_OK);
  EXPECT_EQ(value, 10);
  EXPECT_EQ(amp->Get(VideoProcAmp_Sharpness, &value, &flags), kNotFound);
  // Property 13 ends in the camera's hz field. Value 3 is out of range, the auto flag is not
  // supported, and value 2 is stored as 0, so the numbers of the interface and the camera differ.
  EXPECT_EQ(amp->Set(13, 3, 2), E_INVALIDARG);
  EXPECT_EQ(amp->Set(13, 1, 1), kNotFound);
  EXPECT_EQ(amp->Set(13, 2, 2), S_OK);   // 60 Hz
  EXPECT_EQ(camera->hz, 0);
  EXPECT_EQ(amp->Get(VideoProcAmp_Gain, &value, &flags), S_OK);
  EXPECT_EQ(value, 100);
  // The fake balances by RGB gains (no temperature and tint): white balance is not offered.
  LONG min, max, step, dflt, caps;
  EXPECT_EQ(amp->GetRange(VideoProcAmp_WhiteBalance, &min, &max, &step, &dflt, &caps), kNotFound);
}

// Both passes stream from the same pin and differ only in the category the graph is asked to
// render. SetFormat is tried in each state: another size while connected, the same size while
// running, and the same size once stopped, which alone is accepted.
TEST_F(FilterTest, RenderStreamDeliversHundredFramesOfTheChosenSize) {
  struct Case {
    const GUID* category;
    // A preview branch may strip time stamps, so missing ones are a failure only for capture.
    // Stamps that do arrive must be in order in both passes.
    bool keeps_times;
  };
  for (Case c : {Case{&PIN_CATEGORY_CAPTURE, true}, Case{&PIN_CATEGORY_PREVIEW, false}}) {
    SCOPED_TRACE(c.keeps_times ? "capture" : "preview");
    MakeGraph();
    // Has to come before the connection, since a connected pin refuses another size.
    ASSERT_EQ(SelectSize(PreviewPin(), 2), S_OK);   // the resolution change through IAMStreamConfig
    FrameCounter& counter = counters[0];
    counter.expected_size = ImageSize(2);
    HRESULT hr = RenderInto(c.category, 0, &counter);
    ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    ExpectConnectedSize(grabbers[0], 2);
    // Connected: the stream config refuses another size (a host disconnects first).
    AM_MEDIA_TYPE* other = nullptr;
    auto* config = Query<IAMStreamConfig>(PreviewPin(), IID_IAMStreamConfig);
    ASSERT_EQ(config->GetStreamCaps(1, &other, nullptr), S_OK);
    EXPECT_EQ(config->SetFormat(other), VFW_E_ALREADY_CONNECTED);
    DeleteMediaType(other);
    // The region moves at its size (another size: see the test of the downstream pin's answer).
    auto* cam = Query<IZoltcam>(PreviewPin(), IID_IZoltcam);
    // 64 x 48 is exactly the frame size of index 2, so only the offset changes and the connected
    // type stays valid.
    EXPECT_EQ(cam->put_Roi(8, 4, 64, 48), S_OK);
    EXPECT_EQ(camera->roi[0], 8u);

    counter.Reset(100);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_EQ(WaitForSingleObject(counter.done, 30000), WAIT_OBJECT_0) << counter.frames << " frames";
    FILTER_STATE state;
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    AM_MEDIA_TYPE* same = nullptr;
    ASSERT_EQ(config->GetStreamCaps(2, &same, nullptr), S_OK);
    EXPECT_EQ(config->SetFormat(same), VFW_E_WRONG_STATE);   // connected and running
    EXPECT_EQ(control->Pause(), S_OK);
    // A live source delivers nothing while paused, and this success code tells the graph not to
    // wait for a first frame.
    EXPECT_EQ(filter->GetState(0, &state), VFW_S_CANT_CUE);
    EXPECT_EQ(control->Run(), S_OK);
    EXPECT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(config->SetFormat(same), S_OK);   // connected and stopped, the same size
    DeleteMediaType(same);
    // Read after Stop, when no more samples arrive. The counter was not reset around the pause, so
    // order and rising times are also required across the second Run.
    EXPECT_EQ(counter.bad_order, 0);
    EXPECT_EQ(counter.bad_sizes, 0);
    EXPECT_EQ(counter.bad_times, 0);
    if (c.keeps_times) {
      EXPECT_EQ(counter.missing_times, 0);
    }
    EXPECT_EQ(camera->starts, camera->shutdowns);

    // The next pass needs an unconnected filter and a new fake. The final SetUp leaves a fresh
    // pair for the TearDown that the test framework calls itself.
    TearDown();
    SetUp();
  }
}

// A downstream input pin that takes frames of one width only, or every size: connected straight to a
// pin, without a graph.
class SizeSink : public IPin, public IMemInputPin {
 public:
  // A width of 0 accepts every type.
  explicit SizeSink(LONG width) : width_(width) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPin))
      *out = static_cast<IPin*>(this);
    else if (IsEqualIID(iid, IID_IMemInputPin))
      *out = static_cast<IMemInputPin*>(this);
    else
      return *out = nullptr, E_NOINTERFACE;
    return S_OK;
  }
  // Fixed counts: the object lives on the test's stack and is never deleted through COM, which is
  // also why QueryInterface adds no reference. A test must disconnect it before it goes out of
  // scope.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // IPin
  HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  // Asks QueryAccept itself, so connecting already raises the asked count. The peer is stored
  // without a reference and is good only until Disconnect.
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* from, const AM_MEDIA_TYPE* mt) override {
    if (QueryAccept(mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    peer_ = from;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Disconnect() override { return peer_ = nullptr, S_OK; }
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override {
    *pin = peer_;
    // The caller receives a reference of its own, as the interface demands, although peer_ holds
    // none.
    if (peer_) peer_->AddRef();
    return peer_ ? S_OK : VFW_E_NOT_CONNECTED;
  }
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override {
    info->pFilter = nullptr;
    info->dir = PINDIR_INPUT;
    info->achName[0] = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* dir) override { return *dir = PINDIR_INPUT, S_OK; }
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR*) override { return E_NOTIMPL; }
  // Refusal is S_FALSE, a success code, so the asking side must compare with S_OK. The format
  // length is tested before the width is read; with width 0 the format is not looked at.
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* mt) override {
    ++asked;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
    return width_ == 0 || (mt->cbFormat >= sizeof(VIDEOINFOHEADER) && vih->bmiHeader.biWidth == width_) ? S_OK
                                                                                                        : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
  // IMemInputPin
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator**) override { return VFW_E_NO_ALLOCATOR; }
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample**, LONG n, LONG* done) override { return *done = n, S_OK; }
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_FALSE; }

  std::atomic<int> asked{0};

 private:
  LONG width_;
  IPin* peer_ = nullptr;
};

// A change that alters the frame size must be accepted downstream before it touches the camera, so
// each refusal is followed by a check that the fake still has its old value.
TEST_F(FilterTest, ANewSizeWhileConnectedIsOfferedToTheDownstreamPinFirst) {
  ASSERT_EQ(SelectSize(PreviewPin(), 2), S_OK);   // 64 x 48
  auto* pin = static_cast<IPin*>(filter->previewPin());
  auto* cam = Query<IZoltcam>(Unknown(), IID_IZoltcam);
  CMediaType mt;
  ASSERT_EQ(filter->BuildMediaType(false, 2, &mt), S_OK);
  // A pin that takes 64-wide frames only: another region or resolution is refused and nothing changes.
  SizeSink fixed(64);
  ASSERT_EQ(pin->Connect(&fixed, &mt), S_OK);
  EXPECT_EQ(cam->put_Roi(8, 8, 32, 48), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(camera->roi[2], 64u);
  EXPECT_EQ(cam->put_eSize(1), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(camera->size, 2u);
  // Connecting has already raised the count, so the test compares with this snapshot and not with
  // zero.
  const int asked = fixed.asked;
  EXPECT_EQ(cam->put_Roi(8, 4, 64, 48), S_OK) << "the same size moves";
  EXPECT_EQ(fixed.asked, asked) << "the same size needs no question";
  EXPECT_EQ(camera->roi[0], 8u);
  ASSERT_EQ(pin->Disconnect(), S_OK);
  // A pin that takes any size: the camera changes.
  SizeSink any(0);
  ASSERT_EQ(pin->Connect(&any, &mt), S_OK);
  EXPECT_EQ(cam->put_Roi(8, 8, 32, 48), S_OK);
  EXPECT_EQ(camera->roi[2], 32u);
  EXPECT_EQ(cam->put_eSize(1), S_OK);
  EXPECT_EQ(camera->size, 1u);
  EXPECT_GT(any.asked, 0);
  // The connection's buffers hold the largest resolution, so a change needs no new allocator.
  ALLOCATOR_PROPERTIES request{};
  request.cbAlign = 1;
  IMemAllocator* allocator = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                             reinterpret_cast<void**>(&allocator)),
            S_OK);
  // The camera is at index 1 now, yet the request comes back with the bytes of index 0: 3686400,
  // not the 921600 of the current size.
  EXPECT_EQ(filter->previewPin()->DecideBufferSize(allocator, &request), S_OK);
  EXPECT_EQ(request.cbBuffer, ImageSize(0));
  allocator->Release();
  ASSERT_EQ(pin->Disconnect(), S_OK);
}

// The pins run at different sizes from one camera. Both counters are reset before Run, and the
// still arrives only after the trigger, which the preview pin refuses.
TEST_F(FilterTest, PreviewAndStillStreamAtOnceAndTheTriggerGivesOneStill) {
  MakeGraph();
  ASSERT_EQ(SelectSize(PreviewPin(), 2), S_OK);
  ASSERT_EQ(SelectSize(StillPin(), 1), S_OK);
  FrameCounter& preview = counters[0];
  FrameCounter& still = counters[1];
  preview.expected_size = ImageSize(2);
  still.expected_size = ImageSize(1);
  still.still = true;
  ASSERT_TRUE(SUCCEEDED(RenderInto(&PIN_CATEGORY_CAPTURE, 0, &preview)));
  ASSERT_TRUE(SUCCEEDED(RenderInto(&PIN_CATEGORY_STILL, 1, &still)));
  ExpectConnectedSize(grabbers[1], 1);

  preview.Reset(20);
  still.Reset(1);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  auto* video = Query<IAMVideoControl>(Unknown(), IID_IAMVideoControl);
  LONG caps = 0;
  EXPECT_EQ(video->GetCaps(static_cast<IPin*>(filter->stillPin()), &caps), S_OK);
  EXPECT_EQ(caps, VideoControlFlag_Trigger);
  EXPECT_EQ(video->SetMode(static_cast<IPin*>(filter->previewPin()), VideoControlFlag_Trigger), E_FAIL);
  EXPECT_EQ(video->SetMode(static_cast<IPin*>(filter->stillPin()), VideoControlFlag_Trigger), S_OK);
  HANDLE both[2] = {preview.done, still.done};
  // TRUE waits for both events, so WAIT_OBJECT_0 means 20 preview frames and the still have
  // arrived.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10000), WAIT_OBJECT_0);
  // The event is set by the first still; the pause gives an unwanted second one time to arrive
  // before the count is checked.
  Sleep(50);
  EXPECT_EQ(control->Stop(), S_OK);
  EXPECT_EQ(still.frames, 1);
  EXPECT_EQ(still.bad_sizes, 0);
  EXPECT_EQ(camera->stills, 1);
  EXPECT_EQ(preview.bad_order + preview.bad_sizes + preview.bad_times + preview.missing_times, 0);
  EXPECT_EQ(camera->starts, 1);   // one camera start for both pins
  EXPECT_EQ(camera->shutdowns, 1);
}

TEST_F(FilterTest, StopAndRestartTwentyTimes) {
  MakeGraph();
  ASSERT_EQ(SelectSize(PreviewPin(), 2), S_OK);
  FrameCounter& counter = counters[0];
  counter.expected_size = ImageSize(2);
  ASSERT_TRUE(SUCCEEDED(RenderInto(&PIN_CATEGORY_CAPTURE, 0, &counter)));
  // Taken once the graph is connected, so it includes the connection's own objects; each run must
  // return to this number, which shows up anything left behind per run.
  LONG live = CUnknown::ObjectsActive();
  for (int i = 0; i < 20; ++i) {
    counter.Reset(3);
    ASSERT_TRUE(SUCCEEDED(control->Run())) << "run " << i;
    ASSERT_EQ(WaitForSingleObject(counter.done, 5000), WAIT_OBJECT_0) << "run " << i;
    // Odd runs stop from the paused state and even runs straight from running, so both ways have
    // to end the thread and shut the camera down.
    if (i % 2) {
      ASSERT_EQ(control->Pause(), S_OK);
    }
    ASSERT_EQ(control->Stop(), S_OK) << "run " << i;
    EXPECT_FALSE(filter->previewPin()->ThreadExists());
    EXPECT_EQ(CUnknown::ObjectsActive(), live) << "run " << i;
  }
  EXPECT_EQ(camera->starts, 20);
  EXPECT_EQ(camera->shutdowns, 20);
}

// Takes a stream time and two millisecond ticks and adds the gap in units of 100 ns: 40 ms gives
// 400000. A gap of 20000 ms counts as 15000, so 150000000. Across the wrap, 0x10 - 0xFFFFFFF0 is
// 0x20 in unsigned 32-bit arithmetic, which is 32 ms.
TEST(StreamClock, OneGapCountsAtMostFifteenSeconds) {
  EXPECT_EQ(AdvanceStreamClock(0, 1000, 1040), 400000);
  EXPECT_EQ(AdvanceStreamClock(100, 1000, 21000), 100 + 150000000);
  EXPECT_EQ(AdvanceStreamClock(0, 0xFFFFFFF0u, 0x10), 0x20 * 10000);   // across the tick counter's wrap
}

// Each test sets its own list, and TearDown removes it again so that later tests do not inherit
// it.
class CameraListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitializeModule();
    models::SetModelCreateFunction(models::ModelClass::Ombrel48362KPA, &FakeCamera::Create);
  }
  void TearDown() override { UseSimulatedCameras(nullptr); }
};

TEST_F(CameraListTest, SimulatedCamerasAreListedNumberedAndOpened) {
  // The blank after the comma is not part of the name. Naming a model twice gives two cameras:
  // display names count from 1, ids from 0, so "#2" has the id ending in "-1".
  UseSimulatedCameras("Ombrel48362KPA, Ombrel48362KPA");
  CameraEnumRecord records[kMaxCameras];
  ASSERT_EQ(EnumCameras(records), 2);
  EXPECT_EQ(std::u16string(records[0].displayName), u"DuskroverM7 #1");
  EXPECT_EQ(std::u16string(records[1].displayName), u"DuskroverM7 #2");
  EXPECT_EQ(std::u16string(records[1].id), u"sim:Ombrel48362KPA-1");
  EXPECT_EQ(EnumCameraCount(), 2);

  struct Case {
    const char16_t* id;
    bool opens;
  };
  // An id may carry a leading "$" or "@" and still opens the listed camera. A model not in the
  // list, an empty id and ids of another form open nothing and return null.
  for (Case c : {Case{u"$sim:Ombrel48362KPA-1", true}, Case{u"@sim:Ombrel48362KPA-0", true},
                 Case{u"sim:Nothing-0", false}, Case{u"", false}, Case{u"$0-0000", false}, Case{u"1-ffff", false}}) {
    ZoltcamImplBase* cam = OpenCameraById(c.id);
    EXPECT_EQ(cam != nullptr, c.opens) << std::string(c.id, c.id + std::char_traits<char16_t>::length(c.id));
    // Whoever opens a camera must close it, as no filter owns it here.
    if (cam) cam->Close();
  }
  ZoltcamImplBase* first = OpenFirstCamera(u'$');
  ASSERT_NE(first, nullptr);
  first->Close();

  UseSimulatedCameras("none");
  EXPECT_EQ(EnumCameras(records), 0);
  EXPECT_EQ(OpenFirstCamera(u'$'), nullptr);
}

TEST_F(CameraListTest, OpenCameraFilterTakesOnlyListedIndexes) {
  UseSimulatedCameras("Ombrel48362KPA,Ombrel48362KPA,Ombrel48362KPA,Ombrel48362KPA");
  struct Case {
    unsigned index;
    const char* name;   // null: no filter
  };
  // With four cameras only 0 to 3 are valid. The low 16 bits of 0x10000 are all zero, so an index
  // cut to 16 bits would wrongly open camera 0.
  for (Case c : {Case{0, "DuskroverM7 #1"}, Case{3, "DuskroverM7 #4"}, Case{4, nullptr}, Case{15, nullptr},
                 Case{16, nullptr}, Case{0x10000, nullptr}}) {
    IUnknown* unknown = OpenCameraFilter(c.index);
    EXPECT_EQ(unknown != nullptr, c.name != nullptr) << c.index;
    if (!unknown) continue;
    IZoltcamIndex* index = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IZoltcamIndex, reinterpret_cast<void**>(&index)), S_OK);
    int got = -1;
    EXPECT_EQ(index->get_Index(&got), S_OK);
    EXPECT_EQ(got, static_cast<int>(c.index));
    // Three references are held in this loop, one from the call that made the filter and one from
    // each QueryInterface, and each needs its own Release.
    index->Release();
    IZoltcamSerialNumber* serial = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IZoltcamSerialNumber, reinterpret_cast<void**>(&serial)), S_OK);
    char name[64] = {};
    EXPECT_EQ(serial->get_Name(name), S_OK);
    EXPECT_STREQ(name, c.name);
    serial->Release();
    unknown->Release();
  }
  HRESULT hr = S_OK;
  UseSimulatedCameras("none");
  CUnknown* none = CDcm::CreateInstance(nullptr, &hr);
  EXPECT_EQ(hr, E_UNEXPECTED);
  // A failing creation may still hand back an object, so it is released whatever the result code
  // says.
  if (none) none->NonDelegatingRelease();
}

// The host named by the "SharedFilterHost" setting gets one filter for every creation while it lives.
TEST_F(CameraListTest, TheNamedHostSharesOneFilter) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<const WCHAR*>(kSettingsBase), 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  WCHAR path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const WCHAR* name = path;
  // Ends with name pointing into path just behind the last separator, which leaves the bare file
  // name of the running test program.
  for (DWORD i = 0; i < n; ++i)
    if (path[i] == L'\\' || path[i] == L'/') name = path + i + 1;
  // Compares the pointers while both references are held; if the first were released earlier, a
  // new filter could reuse its address and look shared. Each creation counts as one reference, so
  // both are released even when they are the same object.
  auto create_two = [](bool* same) {
    HRESULT hr1 = S_OK, hr2 = S_OK;
    CUnknown* a = CDcm::CreateInstance(nullptr, &hr1);
    CUnknown* b = CDcm::CreateInstance(nullptr, &hr2);
    *same = a == b;
    if (b) b->NonDelegatingRelease();
    if (a) a->NonDelegatingRelease();
    return SUCCEEDED(hr1) && SUCCEEDED(hr2);
  };
  bool same = false;
  for (const WCHAR* value : {L"", L"other.exe", name}) {
    RegSetValueExW(key, L"SharedFilterHost", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   (lstrlenW(value) + 1) * sizeof(WCHAR));
    ASSERT_TRUE(create_two(&same));
    // Compares pointers on purpose: only the last entry of the list is name itself, so sharing is
    // expected there and nowhere else.
    EXPECT_EQ(same, value == name);
  }
  // Checks that no sharing is left without the value, and also removes the setting for the tests
  // that follow.
  RegDeleteValueW(key, L"SharedFilterHost");
  ASSERT_TRUE(create_two(&same));
  EXPECT_FALSE(same);
  RegCloseKey(key);
}

// St4Guide returns 0 both with no port open and on success, as S_OK is 0. The guide state is what
// tells the two apart: 0 before the port opens, 1 while the 1000-unit pulse is running.
TEST_F(CameraListTest, GuidePortRefusesDirectionsOutsideTheFive) {
  EXPECT_EQ(St4Guide(0, 1000), 0);   // nothing open
  EXPECT_EQ(St4GuideState(), 0);
  EXPECT_EQ(St4Connect(0), 1);
  ASSERT_TRUE(St4OpenCameraPort(u"sim:Ombrel48362KPA-0"));
  EXPECT_EQ(St4Connect(1), 1);   // keeps the open port
  EXPECT_EQ(St4Guide(0, 1000), S_OK);
  EXPECT_EQ(St4GuideState(), 1);
  EXPECT_EQ(St4Guide(4, 0), S_OK);
  // Valid directions are 0 to 4; the list takes the neighbours on both sides and some larger
  // values, all tried with the port open so that the refusal comes from the direction.
  for (int bad : {-1, 5, 127, 160, 168}) EXPECT_EQ(St4Guide(bad, 100), E_INVALIDARG) << bad;
  EXPECT_EQ(St4Connect(0), 1);
  EXPECT_EQ(St4Guide(0, 1000), 0);
}

}   // namespace
}   // namespace zv::filter
