// The base-class layer as a DirectShow host sees it: a test source filter built on the layer is put into
// Wine's filter graph and rendered through the capture graph builder into Sample Grabbers.
// clang-format off
#include <atomic>
#include <cstring>

#include "tests/support/win_gtest.h"

// Windows headers after the standard ones and gtest, which do not survive windows.h's min and max.
#include "platform/strmbase/strmbase.h"
#include <qedit.h>
#include "tests/support/graph_test_support.h"

// Only the camera-control IIDs are defined here; the system's come from its GUID libraries.
#include <initguid.h>
#include "platform/strmbase/vidcap_interfaces.h"
// clang-format on

// The module's factory table, for the class-object tests.
HINSTANCE g_hInst = nullptr;

namespace {

// {5B0C2D1E-6A43-4F1C-9C7E-2D3F4A5B6C7D}
const CLSID CLSID_TestSource = {0x5b0c2d1e, 0x6a43, 0x4f1c, {0x9c, 0x7e, 0x2d, 0x3f, 0x4a, 0x5b, 0x6c, 0x7d}};

constexpr LONG kWidth = 64;
constexpr LONG kHeight = 48;
// REFERENCE_TIME counts units of 100 ns, so 100000 units make the 10 ms.
constexpr REFERENCE_TIME kFrameTime = 100000;   // 10 ms: 100 frames in about a second

// Bytes in a 24-bit row, rounded up to the 4-byte boundary that DIB rows need. Width 64 gives 1536
// bits, (1536 + 31) / 32 = 48 words, 192 bytes; width 1 gives 55 / 32 = 1 word, 4 bytes rather
// than 3.
LONG Stride(LONG width) {
  return (width * 24 + 31) / 32 * 4;
}

// An RGB24 push pin: a numbered frame every kFrameTime of stream time.
class TestStream : public CSourceStream, public IKsPropertySet {
 public:
  TestStream(HRESULT* phr, CSource* filter, const WCHAR* name, const GUID& category, LONG width)
      : CSourceStream(L"TestStream", phr, filter, name), m_category(category), m_width(width) {}

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // The property set is the one interface added here; the base class answers for the rest.
    if (ppv && IsEqualIID(riid, IID_IKsPropertySet)) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
  }

  // IKsPropertySet: the pin category, which the capture graph builder asks for.
  HRESULT STDMETHODCALLTYPE Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) override { return E_NOTIMPL; }
  // The size is reported before the data pointer is looked at, so a caller can pass null data to
  // learn how much room it needs. Null data with no place for the size either is E_POINTER, and a
  // buffer shorter than a GUID is refused with nothing written to it.
  HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size, DWORD* returned) override {
    if (!IsEqualGUID(set, AMPROPSETID_Pin)) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (returned) *returned = sizeof(GUID);
    if (!data) return returned ? S_OK : E_POINTER;
    if (size < sizeof(GUID)) return E_UNEXPECTED;
    *static_cast<GUID*>(data) = m_category;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
    if (!IsEqualGUID(set, AMPROPSETID_Pin)) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    // Get only, in line with Set, which returns E_NOTIMPL.
    if (support) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
  }

  using CSourceStream::GetMediaType;
  // The pin's single type. The width comes from the constructor, so the two pins of TestSource
  // offer types of different sizes, while height, depth and frame time are shared.
  HRESULT GetMediaType(CMediaType* pmt) override {
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!vih) return E_OUTOFMEMORY;
    vih->AvgTimePerFrame = kFrameTime;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = m_width;
    // A positive height means a bottom-up bitmap, the usual order for RGB in DirectShow.
    vih->bmiHeader.biHeight = kHeight;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 24;
    vih->bmiHeader.biCompression = BI_RGB;
    vih->bmiHeader.biSizeImage = Stride(m_width) * kHeight;
    pmt->SetType(&MEDIATYPE_Video);
    pmt->SetSubtype(&MEDIASUBTYPE_RGB24);
    pmt->SetFormatType(&FORMAT_VideoInfo);
    pmt->SetTemporalCompression(FALSE);
    pmt->SetSampleSize(vih->bmiHeader.biSizeImage);
    return S_OK;
  }

  // Keeps the buffer count the downstream pin asked for and falls back to 2 when it named none.
  // The size is set to one whole frame: 192 * 48 = 9216 bytes for the capture pin.
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = request->cBuffers > 0 ? request->cBuffers : 2;
    request->cbBuffer = Stride(m_width) * kHeight;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = alloc->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // SetProperties may succeed and still grant other values than requested, so the actual size
    // decides whether a frame fits.
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
  }

  // Numbering restarts with each thread, so the first frame after a restart is 0 again with a
  // start time of 0. The start is counted even when it is then made to fail.
  HRESULT OnThreadCreate() override {
    m_frame = 0;
    ++threads_started;
    return fail_thread_create ? E_FAIL : S_OK;
  }

  // Fills every byte with the low byte of the frame number, which is what FrameCounter checks for
  // order, and stamps the sample with its slot of stream time: frame 3 runs from 300000 to 400000.
  HRESULT FillBuffer(IMediaSample* sample) override {
    // The exchange clears the request as it reads it, so one request holds one fill. The S_FALSE
    // that follows carries no frame; FalseFillEndsStream decides whether the loop tries again or
    // ends.
    if (hold_fill.exchange(false)) {   // as a live source waits for its next frame or a command
      // Tells the test thread that the worker is now waiting here and not in a delivery.
      in_fill = true;
      WaitForCommand();
      in_fill = false;
      return S_FALSE;
    }
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    LONG size = sample->GetSize();
    std::memset(data, static_cast<int>(m_frame & 0xff), size);
    REFERENCE_TIME start = m_frame * kFrameTime;
    REFERENCE_TIME stop = start + kFrameTime;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    sample->SetActualDataLength(Stride(m_width) * kHeight);
    ++m_frame;
    // m_frame has already been advanced, so with a limit of 5 frames 0 to 4 succeed and the sixth
    // call, where m_frame is 6, fails.
    if (fail_after > 0 && m_frame > fail_after) return E_FAIL;
    return S_OK;
  }

  // With hold_on_pause the pin produces nothing while paused, as a live source does, and a fill
  // without a frame is tried again.
  void OnPauseCommand() override {
    // Counted before the wait, so a test can see that the pause arrived while the worker is still
    // held.
    ++pauses;
    if (hold_on_pause) WaitForCommand();
  }
  bool FalseFillEndsStream() const override { return !hold_on_pause; }

  // The worker and the test thread both touch these while streaming, hence the atomics. The plain
  // switches below are set by the tests only while the pin has no worker thread.
  std::atomic<int> threads_started{0};
  std::atomic<int> pauses{0};
  std::atomic<bool> hold_fill{false}, in_fill{false};
  bool hold_on_pause = false;
  bool fail_thread_create = false;
  // Number of frames to deliver before FillBuffer fails; 0 means no limit.
  LONGLONG fail_after = 0;

 private:
  GUID m_category;
  LONG m_width;
  // Touched only in OnThreadCreate and FillBuffer, so it belongs to the worker and needs no lock.
  LONGLONG m_frame = 0;
};

// A preview-capable source with a capture pin and a still pin (another width, to tell them apart).
class TestSource : public CSource {
 public:
  // The pins are handed the filter and join it through their base class, so creation order is
  // enumeration order: Capture first, Still second. Both report through the same phr, which the
  // caller must set to S_OK beforehand and check afterwards.
  explicit TestSource(IUnknown* outer, HRESULT* phr) : CSource(L"TestSource", outer, CLSID_TestSource) {
    capture = new TestStream(phr, this, L"Capture", PIN_CATEGORY_CAPTURE, kWidth);
    still = new TestStream(phr, this, L"Still", PIN_CATEGORY_STILL, kWidth * 2);
  }
  // Has the signature the factory table needs. With nothrow, running out of memory gives null
  // instead of an exception.
  static CUnknown* Create(IUnknown* outer, HRESULT* phr) { return new (std::nothrow) TestSource(outer, phr); }

  TestStream* capture;
  TestStream* still;
};

// Counts samples arriving at a Sample Grabber and checks their times.
class FrameCounter : public GrabberCallback {
 public:
  // Frames must arrive in order (their first byte is the frame number) with increasing times where
  // the path keeps times (the Smart Tee's preview output drops them, as documented for it).
  HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override {
    REFERENCE_TIME start = 0, stop = 0;
    // GetTime returns S_OK only when the sample has both a start and a stop time; other results,
    // success codes included, count as missing.
    if (sample->GetTime(&start, &stop) != S_OK)
      ++missing_times;
    else if (start <= last_start)
      ++bad_times;
    else
      last_start = start;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The cast wraps the expected value, so 0 is right after 255. The first frame since Reset has
    // no predecessor in this count and is accepted with any number.
    if (frames > 0 && data[0] != static_cast<BYTE>(last_byte + 1)) ++bad_order;
    last_byte = data[0];
    if (sample->GetActualDataLength() != expected_size) ++bad_sizes;
    // Equality sets the event once per Reset, when the wanted frame arrives. Later frames are
    // still counted and checked, since the stream runs on until the test stops it.
    if (++frames == wanted) SetEvent(done);
    return S_OK;
  }

  // Prepares the next wait. expected_size is left alone because it belongs to the connection, not
  // to the run.
  void Reset(int want) {
    frames = 0;
    bad_times = 0;
    bad_sizes = 0;
    bad_order = 0;
    missing_times = 0;
    // Below any start time the pin gives, so a first frame at time 0 counts as increasing.
    last_start = -1;
    wanted = want;
    ResetEvent(done);
  }

  std::atomic<int> frames{0};
  std::atomic<int> bad_times{0};
  std::atomic<int> bad_sizes{0};
  std::atomic<int> bad_order{0};
  std::atomic<int> missing_times{0};
  REFERENCE_TIME last_start = -1;
  BYTE last_byte = 0;
  LONG expected_size = 0;
  std::atomic<int> wanted{0};
};

// Each test starts with a graph that holds a fresh TestSource, not yet connected. The tests render
// its pins into grabbers, whose callbacks are the counters here, then run the graph and wait on a
// counter's event.
class GraphTest : public ::testing::Test, public CaptureGraph {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Taken before the source exists, so TearDown can expect exactly this number again once the
    // graph is gone.
    live_before = CUnknown::ObjectsActive();
    HRESULT hr = S_OK;
    source = static_cast<TestSource*>(TestSource::Create(nullptr, &hr));
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(BuildGraph(static_cast<IBaseFilter*>(source), L"Test source"), S_OK);
    source->Release();   // the graph holds it now
  }

  void TearDown() override {
    // The graph must go first: it holds the source, so the object count would still be too high,
    // and COM must stay initialised until its last object is released.
    ReleaseGraph();
    EXPECT_EQ(CUnknown::ObjectsActive(), live_before) << "objects of the layer outlived the graph";
    CoUninitialize();
  }

  // An ASSERT in here ends only this helper, not the calling test, though the failure is still
  // recorded. The format type and block size are checked before pbFormat is read as a
  // VIDEOINFOHEADER.
  static void ExpectRgb24(ISampleGrabber* grabber, LONG width) {
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(grabber->GetConnectedMediaType(&mt), S_OK);
    EXPECT_TRUE(IsEqualGUID(mt.majortype, MEDIATYPE_Video));
    EXPECT_TRUE(IsEqualGUID(mt.subtype, MEDIASUBTYPE_RGB24));
    ASSERT_TRUE(IsEqualGUID(mt.formattype, FORMAT_VideoInfo));
    ASSERT_GE(mt.cbFormat, sizeof(VIDEOINFOHEADER));
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
    EXPECT_EQ(vih->bmiHeader.biWidth, width);
    EXPECT_EQ(vih->bmiHeader.biHeight, kHeight);
    EXPECT_EQ(vih->bmiHeader.biBitCount, 24);
    FreeMediaType(mt);
  }

  LONG live_before = 0;
  TestSource* source = nullptr;
  // The grabbers call these until they are released in TearDown.
  FrameCounter counters[2];
};

// Preview goes through the Smart Tee the builder inserts for a capture-only source; capture is direct.
TEST_F(GraphTest, RenderStreamDeliversHundredFramesInOrder) {
  struct Case {
    const GUID* category;
    bool keeps_times;
  };
  // Each case uses a graph of its own. The frames come from the capture pin both times, so its
  // connection, type and thread are checked in either case.
  for (Case c : {Case{&PIN_CATEGORY_PREVIEW, false}, Case{&PIN_CATEGORY_CAPTURE, true}}) {
    SCOPED_TRACE(c.keeps_times ? "capture" : "preview");
    FrameCounter& counter = counters[0];
    counter.expected_size = Stride(kWidth) * kHeight;
    HRESULT hr = RenderInto(c.category, static_cast<IBaseFilter*>(source), 0, &counter);
    // Any success code will do: the capture graph builder returns VFW_S_NOPREVIEWPIN when it
    // renders a preview through the Smart Tee.
    ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    ASSERT_TRUE(source->capture->IsConnected());
    ExpectRgb24(grabbers[0], kWidth);

    counter.Reset(100);
    // Run may return S_FALSE while the graph is still changing state, so S_OK is not demanded.
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // A hundred frames of 10 ms take about one second; the 10 seconds leave room for a slow
    // machine.
    ASSERT_EQ(WaitForSingleObject(counter.done, 10000), WAIT_OBJECT_0) << counter.frames << " frames";
    EXPECT_EQ(control->Stop(), S_OK);
    // Stop has to wait for the worker to end, not merely ask it to.
    EXPECT_FALSE(source->capture->ThreadExists());
    EXPECT_EQ(counter.bad_times, 0);
    EXPECT_EQ(counter.bad_order, 0);
    EXPECT_EQ(counter.bad_sizes, 0);
    if (c.keeps_times) {
      EXPECT_EQ(counter.missing_times, 0);
    }

    // Take the chain down again for the next case.
    TearDown();
    // After the last case this leaves a fresh graph for the TearDown that gtest itself runs. The
    // source pointer changes here, so one taken in an earlier case must not be kept.
    SetUp();
  }
}

// Each pin has its own worker thread and counter. The still pin is 128 pixels wide, so its frames
// are 384 * 48 = 18432 bytes against 9216, and a sample that reached the wrong grabber would count
// as a bad size.
TEST_F(GraphTest, TwoPinsStreamAtOnceIntoTwoGrabbers) {
  FrameCounter& capture = counters[0];
  FrameCounter& still = counters[1];
  capture.expected_size = Stride(kWidth) * kHeight;
  still.expected_size = Stride(kWidth * 2) * kHeight;
  ASSERT_TRUE(SUCCEEDED(RenderInto(&PIN_CATEGORY_CAPTURE, static_cast<IBaseFilter*>(source), 0, &capture)));
  ASSERT_TRUE(SUCCEEDED(RenderInto(&PIN_CATEGORY_STILL, static_cast<IBaseFilter*>(source), 1, &still)));
  ExpectRgb24(grabbers[0], kWidth);
  ExpectRgb24(grabbers[1], kWidth * 2);

  capture.Reset(50);
  still.Reset(50);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  HANDLE both[2] = {capture.done, still.done};
  // TRUE waits for both events, so neither pin may starve the other.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(control->Stop(), S_OK);
  // The counts only go up from 0, so a sum of 0 means that each one is 0.
  EXPECT_EQ(capture.bad_times + still.bad_times + capture.missing_times + still.missing_times, 0);
  EXPECT_EQ(capture.bad_order + still.bad_order, 0);
  EXPECT_EQ(capture.bad_sizes + still.bad_sizes, 0);
}

TEST_F(GraphTest, StopAndRestartTwentyTimes) {
  FrameCounter& counter = counters[0];
  counter.expected_size = Stride(kWidth) * kHeight;
  ASSERT_TRUE(SUCCEEDED(RenderInto(&PIN_CATEGORY_CAPTURE, static_cast<IBaseFilter*>(source), 0, &counter)));
  // Taken with the chain connected, so that the comparison in the loop covers only what a run
  // itself creates.
  LONG live = CUnknown::ObjectsActive();
  for (int i = 0; i < 20; ++i) {
    counter.Reset(3);
    ASSERT_TRUE(SUCCEEDED(control->Run())) << "run " << i;
    ASSERT_EQ(WaitForSingleObject(counter.done, 5000), WAIT_OBJECT_0) << "run " << i;
    // Odd runs stop from paused, even runs straight from running.
    if (i % 2) {
      ASSERT_EQ(control->Pause(), S_OK);   // through paused as well
    }
    ASSERT_EQ(control->Stop(), S_OK) << "run " << i;
    EXPECT_FALSE(source->capture->ThreadExists());
    EXPECT_EQ(CUnknown::ObjectsActive(), live) << "run " << i;
  }
  // One thread per run: neither the pause on the way to stopped nor the run itself may start a
  // second one.
  EXPECT_EQ(source->capture->threads_started, 20);
}

// An owner pausing and resuming a running stream through the command protocol (the default pause hook
// returns and the loop keeps producing; a pin's own hook may hold instead).
TEST_F(GraphTest, OwnerPauseAndRunReachTheWorker) {
  FrameCounter& counter = counters[0];
  ASSERT_TRUE(SUCCEEDED(RenderInto(&PIN_CATEGORY_CAPTURE, static_cast<IBaseFilter*>(source), 0, &counter)));
  EXPECT_EQ(source->capture->Pause(), S_OK);   // no thread yet
  counter.Reset(3);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_EQ(WaitForSingleObject(counter.done, 5000), WAIT_OBJECT_0);
  // These calls go to the pin itself and not through the graph, which stays in the running state
  // throughout.
  EXPECT_EQ(source->capture->Pause(), S_OK);
  EXPECT_EQ(source->capture->Run(0), S_OK);
  counter.Reset(3);   // three more frames after the resume
  EXPECT_EQ(WaitForSingleObject(counter.done, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(control->Stop(), S_OK);
}

// A running graph paused: the pause reaches the pins' loops, a pin that holds produces nothing until
// the graph runs again, and stopping from paused ends its thread.
TEST_F(GraphTest, PausingARunningGraphPausesThePinsLoops) {
  FrameCounter& counter = counters[0];
  ASSERT_TRUE(SUCCEEDED(RenderInto(&PIN_CATEGORY_CAPTURE, static_cast<IBaseFilter*>(source), 0, &counter)));
  TestStream* pin = source->capture;
  // Set before the first Run, so the worker sees it from the start. It also turns off
  // FalseFillEndsStream; otherwise the S_FALSE from a held fill would end the stream in the first
  // round.
  pin->hold_on_pause = true;
  // From the second round on, Run starts from paused, so the worker must also leave the wait in
  // its pause hook.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    counter.Reset(3);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_EQ(WaitForSingleObject(counter.done, 5000), WAIT_OBJECT_0);
    // The worker waits inside its fill, not inside a delivery the paused renderer would hold.
    pin->hold_fill = true;
    // Polls every 10 ms for up to 5 seconds. The assertion after the loop tells success from a
    // timeout.
    for (int waited = 0; !pin->in_fill && waited < 5000; waited += 10) Sleep(10);
    ASSERT_TRUE(pin->in_fill);
    // Earlier rounds have left their pauses in the count, so only the difference from here
    // matters.
    const int before = pin->pauses;
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    for (int waited = 0; pin->pauses == before && waited < 5000; waited += 10) Sleep(10);
    EXPECT_EQ(pin->pauses, before + 1) << "the loop took the pause";
    const int frames = counter.frames;
    // Ten frame times, enough for a loop that kept producing to show up in the count.
    Sleep(100);
    EXPECT_EQ(counter.frames, frames) << "nothing while paused";
  }
  // The last round left the graph paused, so this is a resume and not a fresh start.
  counter.Reset(3);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  EXPECT_EQ(WaitForSingleObject(counter.done, 5000), WAIT_OBJECT_0) << "frames again after the last pause";
  // Stops from paused, where the worker sits in the pause hook's wait. The stop has to wake it
  // there for the thread to end.
  ASSERT_TRUE(SUCCEEDED(control->Pause()));
  EXPECT_EQ(control->Stop(), S_OK);
  EXPECT_FALSE(pin->ThreadExists());
}

TEST_F(GraphTest, FailedThreadStartFailsThePauseAndLeavesNoThread) {
  FrameCounter& counter = counters[0];
  ASSERT_TRUE(SUCCEEDED(RenderInto(&PIN_CATEGORY_CAPTURE, static_cast<IBaseFilter*>(source), 0, &counter)));
  source->capture->fail_thread_create = true;
  // Called on the filter and not through the graph, so the result and the state seen below are the
  // filter's own.
  EXPECT_TRUE(FAILED(static_cast<IBaseFilter*>(source)->Pause()));
  EXPECT_FALSE(source->capture->ThreadExists());
  FILTER_STATE state;
  EXPECT_EQ(static_cast<IBaseFilter*>(source)->GetState(0, &state), S_OK);
  // A failed pause must leave the filter as it was, not halfway to paused.
  EXPECT_EQ(state, State_Stopped);
  // The failure must not stick: the same connected pin has to start normally once its thread can
  // be created.
  source->capture->fail_thread_create = false;
  counter.Reset(3);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  EXPECT_EQ(WaitForSingleObject(counter.done, 5000), WAIT_OBJECT_0);
}

TEST_F(GraphTest, FillFailureEndsTheStreamWithAnAbortEvent) {
  FrameCounter& counter = counters[0];
  ASSERT_TRUE(SUCCEEDED(RenderInto(&PIN_CATEGORY_CAPTURE, static_cast<IBaseFilter*>(source), 0, &counter)));
  source->capture->fail_after = 5;
  IMediaEvent* events = nullptr;
  ASSERT_EQ(graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events)), S_OK);
  // More frames than can arrive, so the counter's event stays unset and the test waits for the
  // abort event instead.
  counter.Reset(1000);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  bool aborted = false;
  // At most 50 waits of 100 ms, about 5 seconds in all. Other events of the graph may come first;
  // they are taken off the queue and their parameters freed like those of the one sought.
  for (int i = 0; i < 50 && !aborted; ++i) {
    LONG code;
    LONG_PTR p1, p2;
    if (events->GetEvent(&code, &p1, &p2, 100) == S_OK) {
      // The first parameter of EC_ERRORABORT is the HRESULT of the failure, which must be the one
      // FillBuffer returned.
      aborted = code == EC_ERRORABORT && static_cast<HRESULT>(p1) == E_FAIL;
      events->FreeEventParams(code, p1, p2);
    }
  }
  events->Release();
  EXPECT_TRUE(aborted);
  // Exactly the frames before the limit arrive; the buffer of the failed fill must not be
  // delivered.
  EXPECT_EQ(counter.frames, 5);
  EXPECT_EQ(control->Stop(), S_OK);
}

// Connect called directly, as a host building its own graph would: negotiation, refusals while running,
// and end-of-stream forwarded down to the renderer, which completes the graph.
TEST_F(GraphTest, DirectConnectNegotiatesAndForwardsEndOfStream) {
  IBaseFilter* renderer = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&renderer)),
            S_OK);
  ASSERT_EQ(graph->AddFilter(renderer, L"Null"), S_OK);
  IEnumPins* pins = nullptr;
  IPin* input = nullptr;
  ASSERT_EQ(renderer->EnumPins(&pins), S_OK);
  ASSERT_EQ(pins->Next(1, &input, nullptr), S_OK);
  pins->Release();
  // The graph keeps the renderer from here on. The input pin has a reference of its own, released
  // at the end.
  renderer->Release();

  IPin* out = source->capture;
  CMediaType wrong;
  source->capture->GetMediaType(0, &wrong);
  // The type is complete except that its subtype is one the pin does not offer, so Connect has to
  // fail and leave no half-made connection behind.
  wrong.SetSubtype(&MEDIASUBTYPE_RGB32);
  EXPECT_TRUE(FAILED(out->Connect(input, &wrong)));
  EXPECT_FALSE(source->capture->IsConnected());

  CMediaType partial(&MEDIATYPE_Video);   // completed from the pin's own types
  ASSERT_EQ(out->Connect(input, &partial), S_OK);
  EXPECT_EQ(out->Connect(input, &partial), VFW_E_ALREADY_CONNECTED);
  IPin* peer = nullptr;
  ASSERT_EQ(out->ConnectedTo(&peer), S_OK);
  EXPECT_EQ(peer, input);
  // ConnectedTo hands out a counted reference.
  peer->Release();
  AM_MEDIA_TYPE mt;
  ASSERT_EQ(out->ConnectionMediaType(&mt), S_OK);
  // The partial type named no subtype, so RGB24 here shows that the pin's own type filled the gap.
  EXPECT_TRUE(IsEqualGUID(mt.subtype, MEDIASUBTYPE_RGB24));
  FreeMediaType(mt);

  IMediaEvent* events = nullptr;
  ASSERT_EQ(graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events)), S_OK);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  // A connection may be broken only while the filter is stopped; the same call succeeds after Stop
  // below.
  EXPECT_EQ(out->Disconnect(), VFW_E_NOT_STOPPED);
  // Nothing makes this pin end its stream by itself, so the test sends the end of stream. The
  // graph reports EC_COMPLETE once its renderers have seen it, and there is only one.
  EXPECT_EQ(source->capture->DeliverEndOfStream(), S_OK);
  LONG code = 0;
  EXPECT_EQ(events->WaitForCompletion(5000, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  events->Release();
  EXPECT_EQ(control->Stop(), S_OK);
  EXPECT_EQ(out->Disconnect(), S_OK);
  // Disconnect undoes one side only, so the input pin needs a call of its own.
  input->Disconnect();
  input->Release();
}

// ---- Pin contracts, without a graph ----------------------------------------------------------------

class PinTest : public ::testing::Test {
 protected:
  // The test keeps the reference from Create, and no graph is involved. The pins belong to the
  // filter and go with it in TearDown.
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HRESULT hr = S_OK;
    source = static_cast<TestSource*>(TestSource::Create(nullptr, &hr));
    ASSERT_EQ(hr, S_OK);
  }
  void TearDown() override {
    source->Release();
    CoUninitialize();
  }
  IBaseFilter* filter() { return static_cast<IBaseFilter*>(source); }
  TestSource* source = nullptr;
};

TEST_F(PinTest, EnumeratesAndFindsPins) {
  IEnumPins* pins = nullptr;
  ASSERT_EQ(filter()->EnumPins(&pins), S_OK);
  IPin* got[3] = {};
  ULONG fetched = 0;
  // Asking for more than is left gives S_FALSE together with what there was: two pins out of three
  // wanted.
  EXPECT_EQ(pins->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  PIN_INFO info;
  ASSERT_EQ(got[1]->QueryPinInfo(&info), S_OK);
  EXPECT_EQ(lstrcmpW(info.achName, L"Still"), 0);
  EXPECT_EQ(info.dir, PINDIR_OUTPUT);
  EXPECT_EQ(info.pFilter, filter());
  // QueryPinInfo returns its filter pointer with a reference that the caller has to release.
  info.pFilter->Release();
  got[0]->Release();
  got[1]->Release();
  // The enumerator stands at its end after both pins, so skipping one more fails. After Reset,
  // skipping exactly two lands on the end and still counts as success.
  EXPECT_EQ(pins->Skip(1), S_FALSE);
  EXPECT_EQ(pins->Reset(), S_OK);
  EXPECT_EQ(pins->Skip(2), S_OK);
  pins->Release();

  IPin* found = nullptr;
  EXPECT_EQ(filter()->FindPin(L"Capture", &found), S_OK);
  EXPECT_EQ(found, static_cast<IPin*>(source->capture));
  found->Release();
  EXPECT_EQ(filter()->FindPin(L"Nothing", &found), VFW_E_NOT_FOUND);
  // The earlier pointer is still in found, so null here shows that a failed search clears it.
  EXPECT_EQ(found, nullptr);
}

TEST_F(PinTest, OffersItsOneTypeAndRefusesIncomingConnections) {
  IPin* pin = source->capture;
  IEnumMediaTypes* types = nullptr;
  ASSERT_EQ(pin->EnumMediaTypes(&types), S_OK);
  AM_MEDIA_TYPE* mt[2] = {};
  ULONG fetched = 0;
  EXPECT_EQ(types->Next(2, mt, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_TRUE(IsEqualGUID(mt[0]->subtype, MEDIASUBTYPE_RGB24));
  EXPECT_EQ(pin->QueryAccept(mt[0]), S_OK);
  IEnumMediaTypes* clone = nullptr;
  ASSERT_EQ(types->Clone(&clone), S_OK);
  EXPECT_EQ(clone->Next(1, &mt[1], nullptr), S_FALSE);   // the clone keeps the position
  clone->Release();

  PIN_DIRECTION dir;
  EXPECT_EQ(pin->QueryDirection(&dir), S_OK);
  EXPECT_EQ(dir, PINDIR_OUTPUT);
  // ReceiveConnection is a call for input pins; an output pin refuses it whatever the type.
  EXPECT_EQ(pin->ReceiveConnection(source->still, mt[0]), E_UNEXPECTED);
  // Output to output is the wrong direction.
  EXPECT_EQ(pin->Connect(source->still, mt[0]), VFW_E_INVALID_DIRECTION);
  EXPECT_FALSE(source->capture->IsConnected());

  // A shallow copy that shares the format block of mt[0]. It must be used before DeleteMediaType
  // frees that block, and it must not be freed itself.
  AM_MEDIA_TYPE other = *mt[0];
  other.subtype = MEDIASUBTYPE_RGB32;
  // A refused type is S_FALSE, a success code, so callers have to compare with S_OK and not use
  // SUCCEEDED.
  EXPECT_EQ(pin->QueryAccept(&other), S_FALSE);
  DeleteMediaType(mt[0]);
  types->Release();

  // Starts from a non-null value to show that ConnectedTo writes null when it fails.
  IPin* peer = reinterpret_cast<IPin*>(1);
  EXPECT_EQ(pin->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(peer, nullptr);
  AM_MEDIA_TYPE none;
  EXPECT_EQ(pin->ConnectionMediaType(&none), VFW_E_NOT_CONNECTED);
  // Disconnecting an unconnected pin is not an error, but S_FALSE says there was nothing to do.
  EXPECT_EQ(pin->Disconnect(), S_FALSE);
  EXPECT_EQ(pin->EndOfStream(), E_UNEXPECTED);
  LPWSTR id = nullptr;
  ASSERT_EQ(pin->QueryId(&id), S_OK);
  EXPECT_EQ(lstrcmpW(id, L"Capture"), 0);
  // QueryId returns task memory, here holding the pin's name, which is also the id FindPin accepts
  // in the test above.
  CoTaskMemFree(id);
}

TEST_F(PinTest, UnconnectedFilterRunsAndStopsWithoutThreads) {
  // Goes straight from stopped to running. The filter changes state as usual, but a pin without a
  // connection starts no worker, as it has nowhere to deliver.
  EXPECT_EQ(filter()->Run(0), S_OK);
  FILTER_STATE state;
  EXPECT_EQ(filter()->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Running);
  EXPECT_FALSE(source->capture->ThreadExists());
  EXPECT_EQ(filter()->Stop(), S_OK);
  CLSID clsid;
  EXPECT_EQ(filter()->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_TestSource));
}

// An outer object aggregating a source: the filter's interfaces answer for the outer object.
class Outer : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown)) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    // inner is the source's non-delegating unknown, so the query is answered there and does not
    // come back here in a loop.
    return inner->QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // The object is a local of the test, so reaching 0 must not delete it.
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  IUnknown* inner = nullptr;
  LONG refs = 1;
};

TEST(Aggregation, FilterInterfacesDelegateToTheOuterObject) {
  Outer outer;
  HRESULT hr = S_OK;
  LONG live = CUnknown::ObjectsActive();
  CUnknown* source = TestSource::Create(&outer, &hr);
  ASSERT_EQ(hr, S_OK);
  // INonDelegatingUnknown has its three methods in the same vtable order as IUnknown, so the outer
  // object can call it as one. The static_cast first picks the right base subobject, which
  // reinterpret_cast alone would not do.
  outer.inner = reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(source));
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
  EXPECT_EQ(outer.refs, 2);   // the reference went to the outer object
  IUnknown* back = nullptr;
  ASSERT_EQ(filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)), S_OK);
  // COM identity: asking any interface of an aggregate for IUnknown must give the outer object's
  // pointer.
  EXPECT_EQ(back, static_cast<IUnknown*>(&outer));
  back->Release();
  filter->Release();
  EXPECT_EQ(outer.refs, 1);
  // Drops the creator's reference on the source itself. A plain Release would be passed on to the
  // outer object and leave the source alive.
  source->NonDelegatingRelease();
  EXPECT_EQ(CUnknown::ObjectsActive(), live);
}

TEST(MediaType, CopiesOwnFormatBlocksAndMatchesPartialTypes) {
  CMediaType a(&MEDIATYPE_Video);
  a.SetSubtype(&MEDIASUBTYPE_RGB24);
  a.SetFormatType(&FORMAT_VideoInfo);
  ASSERT_NE(a.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)), nullptr);
  reinterpret_cast<VIDEOINFOHEADER*>(a.Format())->bmiHeader.biWidth = 320;
  a.SetSampleSize(0);
  // A sample size of 0 stands for samples of varying size, so the flag is cleared along with it.
  EXPECT_FALSE(a.bFixedSizeSamples);

  CMediaType b(a);
  // The copy has a block of its own with equal contents. Writing 640 into it makes the two types
  // unequal and leaves the 320 in a, which is checked again further down.
  EXPECT_NE(b.Format(), a.Format());
  EXPECT_TRUE(b == a);
  reinterpret_cast<VIDEOINFOHEADER*>(b.Format())->bmiHeader.biWidth = 640;
  EXPECT_TRUE(b != a);

  CMediaType partial(&MEDIATYPE_Video);
  EXPECT_TRUE(partial.IsPartiallySpecified());
  // Fields the partial type leaves open match anything; once its subtype is set, that has to agree
  // too.
  EXPECT_TRUE(a.MatchesPartial(&partial));
  partial.SetSubtype(&MEDIASUBTYPE_RGB32);
  EXPECT_FALSE(a.MatchesPartial(&partial));

  AM_MEDIA_TYPE* copy = CreateMediaType(&a);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->cbFormat, sizeof(VIDEOINFOHEADER));
  EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(copy->pbFormat)->bmiHeader.biWidth, 320);
  // Frees both the structure and its format block, whereas FreeMediaType frees only the block.
  DeleteMediaType(copy);
  a = a;   // self-assignment keeps the block
  EXPECT_NE(a.Format(), nullptr);
}

// The vtable slot of a virtual method (Itanium C++ ABI: the member pointer holds offset + 1).
template <class M>
ptrdiff_t Slot(M method) {
  // For a method in slot 3 with 8-byte pointers the offset is 24, stored as 25, and (25 - 1) / 8
  // gives 3. A member pointer is larger than one word, and only its first word, which holds the
  // offset, is copied.
  ptrdiff_t raw;
  static_assert(sizeof(M) >= sizeof(raw));
  std::memcpy(&raw, &method, sizeof(raw));
  return (raw - 1) / static_cast<ptrdiff_t>(sizeof(void*));
}

// Callers reach these methods by position, so a method left out or moved shifts those after it and
// breaks binary clients without a compile error. Slots 0 to 2 are IUnknown's, which puts the first
// method at 3.
TEST(VidcapInterfaces, MethodsSitInTheirDocumentedSlots) {
  EXPECT_EQ(Slot(&ICameraControl::get_Exposure), 3);
  EXPECT_EQ(Slot(&ICameraControl::get_FocalLengths), 15);
  EXPECT_EQ(Slot(&ICameraControl::get_ExposureRelative), 27);
  EXPECT_EQ(Slot(&ICameraControl::getRange_ExposureRelative), 29);
  EXPECT_EQ(Slot(&ICameraControl::getRange_TiltRelative), 43);
  EXPECT_EQ(Slot(&ICameraControl::put_PrivacyMode), 53);
  EXPECT_EQ(Slot(&IVideoProcAmp::get_BacklightCompensation), 3);
  EXPECT_EQ(Slot(&IVideoProcAmp::get_Brightness), 6);
  EXPECT_EQ(Slot(&IVideoProcAmp::get_PowerlineFrequency), 36);
  EXPECT_EQ(Slot(&IVideoProcAmp::getRange_WhiteBalanceComponent), 41);
  // Written out a second time, so that a slip in the header's definitions shows up as a mismatch.
  const GUID camera = {0x2ba1785d, 0x4d1b, 0x44ef, {0x85, 0xe8, 0xc7, 0xf1, 0xd3, 0xf2, 0x01, 0x84}};
  const GUID procamp = {0x4050560e, 0x42a7, 0x413a, {0x85, 0xc2, 0x09, 0x26, 0x9a, 0x2d, 0x0f, 0x44}};
  EXPECT_TRUE(IsEqualGUID(IID_ICameraControl, camera));
  EXPECT_TRUE(IsEqualGUID(IID_IVideoProcAmp, procamp));
  EXPECT_EQ(VideoControlFlag_Trigger, 8);
}

}   // namespace

// ---- Class factory and registration -----------------------------------------------------------------

namespace {
const AMOVIESETUP_MEDIATYPE kPinTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Capture"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kPinTypes}};
// MERIT_DO_NOT_USE keeps the filter graph from picking this filter by itself while the test has it
// registered.
const AMOVIESETUP_FILTER kSetup = {&CLSID_TestSource, L"strmbase test source", MERIT_DO_NOT_USE, 1, kPins};
}   // namespace

const CFactoryTemplate g_Templates[] = {
    {L"strmbase test source", &CLSID_TestSource, TestSource::Create, nullptr, &kSetup},
};
// Must equal the number of entries above, since the array itself carries no length to code that
// sees only a pointer.
const int g_cTemplates = 1;

TEST(ClassFactory, CreatesThroughTheTableAndCountsObjects) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IClassFactory* factory = nullptr;
  // The class is known, but its class object is a factory and does not offer IBaseFilter. The next
  // call turns it round: a good interface with a class that is not in the table.
  EXPECT_EQ(StrmbaseDllGetClassObject(CLSID_TestSource, IID_IBaseFilter, reinterpret_cast<void**>(&factory)),
            E_NOINTERFACE);
  EXPECT_EQ(StrmbaseDllGetClassObject(CLSID_NULL, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(StrmbaseDllGetClassObject(CLSID_TestSource, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  // The factory is still held here, so a factory alone does not keep the module loaded; live
  // objects and server locks do.
  EXPECT_EQ(StrmbaseDllCanUnloadNow(), S_OK);
  IBaseFilter* f = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&f)), S_OK);
  EXPECT_EQ(StrmbaseDllCanUnloadNow(), S_FALSE);
  IUnknown* outer = f;   // any unknown will do as an outer object for the refusal
  IBaseFilter* g = nullptr;
  // An aggregated object may be requested only as IUnknown, because the outer object needs the
  // non-delegating one. Asking for IBaseFilter with an outer object is therefore refused.
  EXPECT_EQ(factory->CreateInstance(outer, IID_IBaseFilter, reinterpret_cast<void**>(&g)), CLASS_E_NOAGGREGATION);
  f->Release();
  EXPECT_EQ(StrmbaseDllCanUnloadNow(), S_OK);
  factory->LockServer(TRUE);
  EXPECT_EQ(StrmbaseDllCanUnloadNow(), S_FALSE);
  factory->LockServer(FALSE);
  factory->Release();
  CoUninitialize();
}

TEST(Registration, WritesTheServerKeysAndTheFilterAndRemovesThem) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // The expected server path below is that of the test executable, so the handle has to name this
  // module before registration starts.
  g_hInst = GetModuleHandleW(nullptr);
  ASSERT_EQ(AMovieDllRegisterServer2(TRUE), S_OK);
  WCHAR value[MAX_PATH] = {};
  DWORD size = sizeof(value);
  // The key is CLSID_TestSource in its registry spelling; the two must be changed together.
  ASSERT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, L"CLSID\\{5B0C2D1E-6A43-4F1C-9C7E-2D3F4A5B6C7D}\\InprocServer32",
                         L"ThreadingModel", RRF_RT_REG_SZ, nullptr, value, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(lstrcmpW(value, L"Both"), 0);
  // RegGetValueW overwrites size with the length it returned, so the full buffer size has to be
  // restored before the longer path is read.
  size = sizeof(value);
  // A null value name reads the key's default value, which holds the path of the server.
  ASSERT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, L"CLSID\\{5B0C2D1E-6A43-4F1C-9C7E-2D3F4A5B6C7D}\\InprocServer32", nullptr,
                         RRF_RT_REG_SZ, nullptr, value, &size),
            ERROR_SUCCESS);
  WCHAR module[MAX_PATH];
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  // Compared without regard to case, as Windows paths are.
  EXPECT_EQ(lstrcmpiW(value, module), 0);

  ASSERT_EQ(AMovieDllRegisterServer2(FALSE), S_OK);
  HKEY key = nullptr;
  // The whole class key has to be gone, not just its values, so that nothing of the test stays in
  // the registry.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{5B0C2D1E-6A43-4F1C-9C7E-2D3F4A5B6C7D}", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  CoUninitialize();
}
