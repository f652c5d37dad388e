// The driver's property pages as a DirectShow host opens them (ISpecifyPropertyPages and
// OleCreatePropertyFrame on BRENORCAM with the simulated reference camera), driven by posted input:
// what the pages show and what reaches the camera.
#include <atomic>
#include <cstdlib>

#include "tests/support/win_gtest.h"
#include "tests/support/win_pump.h"

// clang-format off
#include <windows.h>
#include <dshow.h>
#include <qedit.h>
#include "tests/support/graph_test_support.h"
#include "driver/filter/pages/tests/page_frame.h"
// clang-format on

#include "driver/filter/page_ids.h"
#include "driver/filter/tests/camera_stub.h"
#include "shared/camera_interfaces.h"
#include "tests/win_paths.h"

using namespace zv::filter;

namespace {

// Drives the property pages from outside, as a host's user would, and checks what the controls
// show against what the camera reports. The Pages fixture registers the built module, binds the
// filter and reads the camera interface; a PageFrame then runs the property frame on its own
// thread. Input is mostly posted, so results are awaited with WaitUntil before exact values are
// compared. Some tests add a running capture graph, replace the camera with a stub, or host a page
// directly on the test's thread. Frames must close before the pins or stub cameras they were given
// go away.
constexpr LCID kEnglish = 0x0409, kGerman = 0x0407, kChineseSingapore = 0x1004;

// The filter's preview pin.
IPin* PreviewPin(IBaseFilter* filter) {
  // Stays null when the filter has no such pin. A pin that is found comes with a reference, which
  // the caller releases.
  IPin* pin = nullptr;
  filter->FindPin(L"Preview", &pin);
  return pin;
}

// An empty list stands for a null pin, a pin without ISpecifyPropertyPages and a failed GetPages
// alike. The array is allocated by the callee, so it is copied and then freed with CoTaskMemFree.
std::vector<CLSID> PinPages(IPin* pin) {
  std::vector<CLSID> ids;
  ISpecifyPropertyPages* specify = nullptr;
  if (!pin || FAILED(pin->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify)))) return ids;
  CAUUID pages{};
  if (SUCCEEDED(specify->GetPages(&pages))) {
    ids.assign(pages.pElems, pages.pElems + pages.cElems);
    CoTaskMemFree(pages.pElems);
  }
  specify->Release();
  return ids;
}

// Writes a window's current look as <ZV_SCREENSHOT_DIR>/driver-page-<name>.bmp when that folder is set.
void Screenshot(HWND window, const char* name) {
  const std::u16string dir = DosFolderFromEnv("ZV_SCREENSHOT_DIR");
  if (dir.empty()) return;
  Sleep(500);   // let the page paint
  std::u16string path = dir + u"driver-page-";
  for (const char* p = name; *p; ++p) path += static_cast<char16_t>(*p);
  SaveWindowBmp(window, path + u".bmp");
}
void Screenshot(const PageFrame& frame, const char* name) {
  Screenshot(frame.sheet(), name);
}

// Average brightness of the frames a grabber sees.
class Brightness : public GrabberCallback {
 public:
  // Called by the running graph while the test waits in Next, which is why the counters and the
  // mean are atomic.
  HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data))) return S_OK;
    const LONG n = sample->GetActualDataLength();
    unsigned long long sum = 0;
    // Reads one byte in 97 to keep the cost per frame low. The divisor below is the number of
    // bytes read: for n = 1000 the indices 0 to 970 give 11 samples, and (1000 + 96) / 97 is 11.
    for (LONG i = 0; i < n; i += 97) sum += data[i];
    mean = n > 0 ? static_cast<double>(sum) / ((n + 96) / 97) : 0;
    // The comparison is >= so that later frames signal again; a signal wiped by the ResetEvent in
    // Next is then made up by the frame after it.
    if (++frames >= wanted) SetEvent(done);
    return S_OK;
  }
  // Waits for count more frames and returns the mean of the latest one, not an average over them.
  // After 30 seconds without enough frames it returns -1, which no real mean can be.
  double Next(int count) {
    frames = 0;
    wanted = count;
    ResetEvent(done);
    return WaitForSingleObject(done, 30000) == WAIT_OBJECT_0 ? mean.load() : -1;
  }
  std::atomic<double> mean{0};
  // The huge starting value of wanted keeps frames from signalling before the first Next.
  std::atomic<int> frames{0}, wanted{1 << 30};
};

// The fixture holds one reference to the filter and one to its camera interface for the whole
// test; frame_ is kept here so that TearDown closes it even when an assertion ends the test early.
class Pages : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("ZV_SIMULATED_CAMERAS");   // one simulated reference camera
    // In the multithreaded apartment this thread may sleep and poll without pumping messages for
    // COM; the frame's thread enters an apartment of its own.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // Set after CoInitializeEx succeeded, so that TearDown calls CoUninitialize just for a
    // matching success.
    com_ = true;
    module_ = LoadBuiltModule(u"brenorcam.ax");
    ASSERT_NE(module_, nullptr);
    // Registration comes before the search: FindVideoInput has to find the module's device by its
    // name.
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    IMoniker* moniker = FindVideoInput(L"BRENORCAM");
    ASSERT_NE(moniker, nullptr);
    // The result is kept so that the moniker is released before an assertion can leave the
    // function.
    HRESULT bound = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter_));
    moniker->Release();
    ASSERT_EQ(bound, S_OK);
    ASSERT_EQ(filter_->QueryInterface(IID_IZoltcam, reinterpret_cast<void**>(&camera_)), S_OK);
  }
  // Also runs after a failed SetUp, hence the checks. The frame closes first, because its thread
  // uses the filter; the interfaces go before the module is unregistered, and COM is left last.
  void TearDown() override {
    frame_.reset();
    SafeRelease(camera_);
    SafeRelease(filter_);
    if (module_) Call("DllUnregisterServer");
    if (com_) CoUninitialize();
  }
  HRESULT Call(const char* entry) {
    auto fn = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(module_, entry));
    // A missing export reads as E_FAIL, which fails the registration check instead of calling a
    // null pointer.
    return fn ? fn() : E_FAIL;
  }

  std::vector<CLSID> FilterPages() {
    ISpecifyPropertyPages* specify = nullptr;
    std::vector<CLSID> ids;
    if (FAILED(filter_->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify)))) return ids;
    CAUUID pages{};
    if (SUCCEEDED(specify->GetPages(&pages))) {
      ids.assign(pages.pElems, pages.pElems + pages.cElems);
      CoTaskMemFree(pages.pElems);
    }
    specify->Release();
    return ids;
  }
  // Opens the frame on the given pages of the filter.
  void OpenFrame(std::vector<CLSID> pages, LCID lcid = kEnglish) {
    // Assigning the new frame destroys an earlier one, whose destructor closes its window, before
    // Open starts the next.
    frame_ = std::make_unique<PageFrame>(filter_, std::move(pages), lcid);
    ASSERT_TRUE(frame_->Open()) << "no property frame";
  }
  unsigned CameraExposure() {
    // Starts at 0, below the shortest exposure of 244 us, so a read that writes nothing cannot
    // pass for a real time.
    unsigned us = 0;
    camera_->get_ExpoTime(&us);
    return us;
  }

  HMODULE module_ = nullptr;
  bool com_ = false;
  IBaseFilter* filter_ = nullptr;
  IZoltcam* camera_ = nullptr;
  std::unique_ptr<PageFrame> frame_;
};

TEST_F(Pages, ExposureSliderAndTypedTimesReachTheCamera) {
  unsigned lo = 0, hi = 0, def = 0;
  ASSERT_EQ(camera_->get_ExpTimeRange(&lo, &hi, &def), S_OK);
  // The later steps rest on this range: the dialog's range text, the refused 0.2439 ms and the
  // slider positions.
  ASSERT_EQ(lo, 244u);
  ASSERT_EQ(hi, 2000000u);
  OpenFrame({kExposurePage});
  HWND slider = frame_->WaitControl(1051);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMIN, 0, 0), 100);
  EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), 2000);

  // One step right from 720 is position 721: 93,701 us.
  SendMessageW(slider, TBM_SETPOS, TRUE, 720);
  // TBM_SETPOS moves the thumb without notifying the page, so it is the key that makes the page
  // write. The times expected in these tests fit position cubed over 4,000, rounded down: 721
  // gives 93,701 and 722 gives 94,091.
  PostKey(slider, VK_RIGHT);
  ASSERT_TRUE(WaitUntil([&] { return CameraExposure() == 93701; })) << CameraExposure();
  HWND display = frame_->Control(1054);
  ASSERT_NE(display, nullptr);
  unsigned real = 0;
  // The display shows the time the camera really uses, which may differ from the requested one, so
  // the expected text is built from that.
  camera_->get_RealExpoTime(&real);
  char shown[32];
  snprintf(shown, sizeof shown, "%.3fms", real / 1000.0);
  EXPECT_TRUE(WaitUntil([&] { return Narrow(TextOf(display)) == shown; })) << Narrow(TextOf(display));

  // Control finds visible windows, so null also covers controls that exist but are hidden.
  EXPECT_EQ(frame_->Control(1048), nullptr);   // the template's auto-exposure controls stay hidden
  EXPECT_EQ(frame_->Control(1049), nullptr);
  // The display is a label until the mouse is over it, then a push button.
  EXPECT_EQ(GetWindowLongPtrW(display, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
  // The message is posted without moving the real pointer; the matching WM_MOUSELEAVE is posted
  // too, so the test does not depend on where the pointer is.
  PostMessageW(display, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  EXPECT_TRUE(WaitUntil([&] { return (GetWindowLongPtrW(display, GWL_STYLE) & BS_TYPEMASK) == BS_PUSHBUTTON; }));
  PostMessageW(display, WM_MOUSELEAVE, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return (GetWindowLongPtrW(display, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW; }));

  // The display opens the millisecond dialog: typed text reaches the camera exactly.
  PostClick(display);
  HWND dialog = frame_->WaitPopup(u"Exposure Time");
  ASSERT_NE(dialog, nullptr);
  Screenshot(dialog, "exposure-time");
  HWND edit = GetDlgItem(dialog, 1044);
  EXPECT_EQ(TextOf(GetDlgItem(dialog, 1446)), u"Range: [0.244, 2000.000] ms");
  PostTyping(edit, u"12.3456");
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
  // 12.3456 ms is 12,345.6 us; the fraction of a microsecond is dropped, not rounded up.
  EXPECT_EQ(CameraExposure(), 12345u);
  // By the cube rule position 366 stands for 12,256 us and 367 for 12,357 us; 12,345 lies between
  // them and the slider rests on the lower one.
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 366);   // the slider follows the typed time

  // Refused texts: a message, the dialog stays and nothing is written.
  const struct {
    // The cases differ in the reason for refusal: a unit or a word is no number, 1e300 is a number
    // far too large, 0.2439 ms is 243.9 us and so just under the minimum of 244, and the last text
    // is empty.
    const char16_t* text;
    const char16_t* message;
  } refused[] = {
      {u"5ms", u"The exposure time is invalid."},        {u"inf", u"The exposure time is invalid."},
      {u"1e300", u"The exposure time is out of range."}, {u"0.2439", u"The exposure time is out of range."},
      {u"", u"The exposure time must not be empty."},
  };
  PostClick(display);
  dialog = frame_->WaitPopup(u"Exposure Time");
  ASSERT_NE(dialog, nullptr);
  edit = GetDlgItem(dialog, 1044);
  for (const auto& r : refused) {
    PostTyping(edit, r.text);
    // With no characters to send, PostTyping merely selects the old text; the backspace then
    // deletes it.
    if (!*r.text) PostMessageW(edit, WM_CHAR, VK_BACK, 1);
    // Posted, not sent: the click opens a modal message box, and a sent message would not return
    // until that box was closed.
    PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    HWND box = frame_->WaitPopup(u"Error");
    ASSERT_NE(box, nullptr) << Narrow(r.text);
    // A message box gives its text control the id 0xFFFF.
    EXPECT_EQ(TextOf(GetDlgItem(box, 0xFFFF)), r.message) << Narrow(r.text);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
    EXPECT_TRUE(IsWindow(dialog));
    // Checked after each refusal, so a write followed by an error message would show here.
    EXPECT_EQ(CameraExposure(), 12345u);
  }
  // Binary floating point cannot hold 1.001 exactly, so a product cut to whole microseconds could
  // come out one short.
  PostTyping(edit, u"1.001");   // exact decimals: 1,001 us, not 1,000
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
  EXPECT_EQ(CameraExposure(), 1001u);
}

TEST_F(Pages, TheExposureSliderMovedAwayAndBackKeepsItsTimeEveryTimeThePageOpens) {
  // 94,000 us lies between the times of positions 721 and 722, so the first opening starts from a
  // time that no position stands for exactly.
  ASSERT_EQ(camera_->put_ExpoTime(94000), S_OK);
  for (int trip = 0; trip < 3; ++trip) {
    OpenFrame({kExposurePage});
    HWND slider = frame_->WaitControl(1051);
    ASSERT_NE(slider, nullptr);
    // Later trips start from 93,701 us, which was itself rounded down from 93,701.3. Turning it
    // back by a plain cube root gives 720.999, and cutting that would open the page at 720, one
    // step lower on each trip.
    EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 721) << "trip " << trip;
    PostKey(slider, VK_RIGHT);
    ASSERT_TRUE(WaitUntil([&] { return CameraExposure() == 94091; })) << CameraExposure();
    PostKey(slider, VK_LEFT);
    // Waits for any other time, so that a wrong one is reported by the comparison below and not as
    // a timeout.
    ASSERT_TRUE(WaitUntil([&] { return CameraExposure() != 94091; }));
    EXPECT_EQ(CameraExposure(), 93701u) << "trip " << trip;
    // Closes the frame so that the next trip makes the page read the camera afresh.
    frame_.reset();
  }
}

TEST_F(Pages, EveryPageTheCameraCallsForOpens) {
  const std::vector<CLSID> pages = FilterPages();
  // A colour camera with anti-flicker, a 12-bit depth and no cooling.
  ASSERT_EQ(pages.size(), 6u);
  EXPECT_TRUE(IsEqualCLSID(pages[0], kExposurePage));
  EXPECT_TRUE(IsEqualCLSID(pages[2], kColorAscomPage));
  EXPECT_TRUE(IsEqualCLSID(pages[3], kHistogramPage));
  OpenFrame(pages);
  ASSERT_EQ(frame_->TabCount(), 6);
  const char16_t* titles[] = {u"Exposure", u"ROI", u"Color", u"Histogram", u"Misc", u"Parameters"};
  const char* shots[] = {"exposure", nullptr, "color-rgb", nullptr, nullptr, nullptr};   // this test's pages
  // A 0 means that the page is checked by its caption alone.
  const int firstControl[] = {1051, 0, 1079, 1022, 0, 0};   // a control of each page this test knows
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(frame_->TabText(i), titles[i]) << i;
    frame_->SelectPage(i);
    if (firstControl[i]) {
      // Control ids are searched among visible windows, so finding this one shows that the page
      // was really brought to the front.
      EXPECT_NE(frame_->WaitControl(firstControl[i]), nullptr) << Narrow(titles[i]);
    }
    if (shots[i]) Screenshot(*frame_, shots[i]);
  }
}

TEST_F(Pages, ColourSlidersAndDefaultsReachTheCamera) {
  // Three different values, one of them negative, so that a mixed-up channel or a lost sign shows.
  // The order is red, green, blue.
  int gains[3] = {10, -5, 3};
  ASSERT_EQ(camera_->put_WhiteBalanceGain(gains), S_OK);
  OpenFrame({kColorAscomPage});
  HWND red = frame_->WaitControl(1079);
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(SendMessageW(red, TBM_GETPOS, 0, 0), 10);
  EXPECT_EQ(TextOf(frame_->Control(1082)), u"3");
  for (int id : {1156, 1157, 1075}) {   // hue, brightness, contrast: ranges below zero
    HWND slider = frame_->Control(id);
    EXPECT_LT(SendMessageW(slider, TBM_GETRANGEMIN, 0, 0), 0) << id;
    EXPECT_GT(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), 0) << id;
    // A getter that fails leaves this value, which the comparison with the slider then catches.
    int v = -999;
    if (id == 1156) camera_->get_Hue(&v);
    if (id == 1157) camera_->get_Brightness(&v);
    if (id == 1075) camera_->get_Contrast(&v);
    EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), v) << id;
  }
  // Set to one below the target; the key press takes it to 40 and makes the page write.
  SendMessageW(red, TBM_SETPOS, TRUE, 39);
  PostKey(red, VK_RIGHT);
  ASSERT_TRUE(WaitUntil([&] {
    camera_->get_WhiteBalanceGain(gains);
    return gains[0] == 40;
  }));
  // The camera takes the three gains in one call, so the page must send the other two along
  // unchanged.
  EXPECT_EQ(gains[1], -5);
  EXPECT_EQ(gains[2], 3);
  EXPECT_EQ(TextOf(frame_->Control(1080)), u"40");

  ASSERT_EQ(camera_->put_Hue(0), S_OK);
  // Saturation and gamma are moved off the values awaited below, so that reaching 128 and 100
  // proves the two clicks.
  ASSERT_EQ(camera_->put_Saturation(200), S_OK);
  ASSERT_EQ(camera_->put_Gamma(150), S_OK);
  PostClick(frame_->Control(1010));
  PostClick(frame_->Control(1023));
  int saturation = 0, gamma = 0;
  EXPECT_TRUE(WaitUntil([&] {
    camera_->get_Saturation(&saturation);
    camera_->get_Gamma(&gamma);
    return saturation == 128 && gamma == 100;
  })) << saturation
      << " " << gamma;
  // Gamma is kept in hundredths: the camera's 100 is shown as 1.00.
  EXPECT_EQ(TextOf(frame_->Control(1071)), u"1.00");
  EXPECT_EQ(SendMessageW(frame_->Control(1076), TBM_GETPOS, 0, 0), 128);

  // One Push on live video: the sliders jump to the gains the camera computed.
  CaptureGraph graph;
  ASSERT_EQ(graph.BuildGraph(filter_, L"Camera"), S_OK);
  Brightness sink;
  ASSERT_TRUE(SUCCEEDED(graph.RenderInto(&PIN_CATEGORY_CAPTURE, filter_, 0, &sink)));
  ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
  // Two frames prove that the video is running before the test goes on; a timeout returns -1 and
  // fails here.
  ASSERT_GE(sink.Next(2), 0);
  int zero[3] = {0, 0, 0};
  ASSERT_EQ(camera_->put_WhiteBalanceGain(zero), S_OK);
  PostClick(frame_->Control(1004));   // Defaults: the sliders at 0 too
  // The gains were zeroed without the page's knowledge, so the slider still stood at 40. Seeing it
  // reach 0 also shows that this click was handled before the next one is posted.
  EXPECT_TRUE(WaitUntil([&] { return SendMessageW(red, TBM_GETPOS, 0, 0) == 0; }));
  PostClick(frame_->Control(1058));
  const int ids[3] = {1079, 1077, 1081};
  EXPECT_TRUE(WaitUntil([&] {
    camera_->get_WhiteBalanceGain(gains);
    // All zeros is the state set above, so any other gain means that the camera has computed its
    // balance. The sliders, in the same red, green, blue order, must then agree with it.
    if (gains[0] == 0 && gains[1] == 0 && gains[2] == 0) return false;
    for (int i = 0; i < 3; ++i)
      if (SendMessageW(frame_->Control(ids[i]), TBM_GETPOS, 0, 0) != gains[i]) return false;
    return true;
  })) << gains[0]
      << " " << gains[1] << " " << gains[2];
  // The page goes first, then the graph is stopped and released while sink still exists.
  frame_.reset();
  graph.control->Stop();
  graph.ReleaseGraph();

  // The temperature/tint page, which the filter does not list, opens with the camera's ranges.
  OpenFrame({kColorPage});
  HWND temperature = frame_->WaitControl(1062);
  ASSERT_NE(temperature, nullptr);
  EXPECT_EQ(SendMessageW(temperature, TBM_GETRANGEMIN, 0, 0), 2000);
  EXPECT_EQ(SendMessageW(temperature, TBM_GETRANGEMAX, 0, 0), 15000);
  Screenshot(*frame_, "color-temptint");
}

// Whether the plot shows a curve: pixels of the blue, green or red curve colours.
bool PlotHasCurve(HWND plot) {
  // Reads the pixels from the screen, so the plot must be visible and uncovered. The colours must
  // match exactly; a blended or dimmed curve would not count.
  const WindowPixels px = CaptureWindow(plot);
  for (int y = 0; y < px.height; ++y)
    for (int x = 0; x < px.width; ++x) {
      const COLORREF c = px.At(x, y);
      if (c == RGB(0, 0, 255) || c == RGB(0, 160, 0) || c == RGB(255, 0, 0)) return true;
    }
  return false;
}

TEST_F(Pages, HistogramLevelsTypedAndMerged) {
  // Index 0 is blue, 1 green, 2 red and 3 gray. The pairs differ so that the test can tell which
  // one the page shows.
  unsigned short low[4] = {10, 20, 30, 0}, high[4] = {200, 210, 220, 255};
  ASSERT_EQ(camera_->put_LevelRange(low, high), S_OK);
  ASSERT_EQ(camera_->put_ExpoTime(30000), S_OK);
  // Live video, so that the camera answers histogram requests and reports its output mode.
  CaptureGraph graph;
  ASSERT_EQ(graph.BuildGraph(filter_, L"Camera"), S_OK);
  Brightness sink;
  ASSERT_TRUE(SUCCEEDED(graph.RenderInto(&PIN_CATEGORY_CAPTURE, filter_, 0, &sink)));
  ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
  ASSERT_GE(sink.Next(2), 0);
  OpenFrame({kHistogramPage});
  HWND list = frame_->WaitControl(1022);
  ASSERT_NE(list, nullptr);
  PostClick(frame_->Control(1018));   // Refresh
  EXPECT_TRUE(WaitUntil([&] { return PlotHasCurve(frame_->Control(1021)); })) << "no histogram curve";
  Screenshot(*frame_, "histogram");
  ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 4);   // Blue, Green, Red, RGB
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 3);
  HWND left = frame_->Control(1044), right = frame_->Control(1449);
  // The widest pair takes the lowest low and the highest high of the three colours: 10 from blue
  // and 220 from red.
  EXPECT_EQ(TextOf(left), u"10");   // RGB shows the widest pair
  EXPECT_EQ(TextOf(right), u"220");

  // Red (one up from RGB): its own pair; Left 300 is 255, above the high 220, so the two swap.
  PostKey(list, VK_UP);
  // The key is posted, so the typing has to wait until red's pair has arrived; it would otherwise
  // go into the RGB pair.
  ASSERT_TRUE(WaitUntil([&] { return TextOf(left) == u"30"; })) << Narrow(TextOf(left));
  PostTyping(left, u"300");
  PostKey(left, VK_RETURN);   // Enter applies without closing the frame
  ASSERT_TRUE(WaitUntil([&] {
    camera_->get_LevelRange(low, high);
    return low[2] == 220 && high[2] == 255;
  })) << low[2]
      << " " << high[2];
  EXPECT_TRUE(WaitUntil([&] { return TextOf(left) == u"220" && TextOf(right) == u"255"; }))
      << Narrow(TextOf(left)) << " " << Narrow(TextOf(right));
  EXPECT_TRUE(IsWindow(frame_->sheet()));

  // Choosing RGB gives the three colours the widest pair.
  PostKey(list, VK_DOWN);
  ASSERT_TRUE(WaitUntil([&] {
    camera_->get_LevelRange(low, high);
    return low[0] == low[1] && low[1] == low[2] && high[0] == high[1] && high[1] == high[2];
  }));
  // The lows were 10, 20 and 220 and the highs 200, 210 and 255, which makes the widest pair 10 to
  // 255.
  EXPECT_EQ(low[0], 10);
  EXPECT_EQ(high[0], 255);
  EXPECT_EQ(high[3], 255);   // gray untouched

  // Dragging red's low marker onto its high marker spreads the two apart.
  PostKey(list, VK_UP);
  ASSERT_TRUE(WaitUntil([&] { return SendMessageW(list, CB_GETCURSEL, 0, 0) == 2; }));
  // Red gets a pair of its own again, as choosing RGB had made the three colours equal.
  low[2] = 50, high[2] = 200;
  ASSERT_EQ(camera_->put_LevelRange(low, high), S_OK);
  HWND plot = frame_->Control(1021);
  RECT client;
  GetClientRect(plot, &client);
  const int w = client.right - 4;   // the page widened the control by 4 pixels beyond the plot
  // Ends on the first pixel column whose level, cut to a whole number, is 200. With a plot 256
  // wide that is 201, because column 200 still gives 199.
  int onHigh = 0;
  while (onHigh < w && static_cast<int>(onHigh * 255.0 / w) < 200) ++onHigh;
  const int y = (client.bottom - 20) / 2;
  // Level 50 is turned into a column the other way round, to press on the low marker: 50 * 256 /
  // 255 is 50 for the same width.
  PostMessageW(plot, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<int>(50 * w / 255.0), y));
  PostMessageW(plot, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(onHigh, y));
  PostMessageW(plot, WM_LBUTTONUP, 0, MAKELPARAM(onHigh, y));
  EXPECT_TRUE(WaitUntil([&] {
    camera_->get_LevelRange(low, high);
    // With both markers at 200, the low one ends one below and the high one one above, so the pair
    // never becomes empty.
    return low[2] == 199 && high[2] == 201;
  })) << low[2]
      << " " << high[2];
  EXPECT_TRUE(WaitUntil([&] { return TextOf(left) == u"199" && TextOf(right) == u"201"; }));
  Screenshot(*frame_, "histogram-levels");

  // Gray output: the list holds only "Gray".
  ASSERT_EQ(camera_->put_Chrome(1), S_OK);
  // The page is still open here, so it has to notice the change of output mode by itself.
  EXPECT_TRUE(WaitUntil([&] { return SendMessageW(list, CB_GETCOUNT, 0, 0) == 1; }));
  EXPECT_EQ(TextOf(list), u"Gray");
  camera_->put_Chrome(0);
  frame_.reset();
  graph.control->Stop();
  graph.ReleaseGraph();
}

// Needed where a page lives on the test's own thread: clicks posted there are handled only while
// this thread pumps.
void Pump(DWORD ms) {
  zv::test::PumpMessages(ms);
}

TEST_F(Pages, ResolutionPageShowsThePreviewSizes) {
  IPin* pin = PreviewPin(filter_);
  ASSERT_NE(pin, nullptr);
  const std::vector<CLSID> pages = PinPages(pin);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_TRUE(IsEqualCLSID(pages[0], kSize22Page));   // two preview and two still sizes
  // Starts from a known size; the test for an unwritten choice compares with it.
  ASSERT_EQ(camera_->put_eSize(0), S_OK);
  frame_ = std::make_unique<PageFrame>(pin, pages, kEnglish);
  ASSERT_TRUE(frame_->Open());
  HWND first = frame_->WaitControl(1034), second = frame_->Control(1035);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(TextOf(first), u"1920 * 1200");
  EXPECT_EQ(TextOf(second), u"960 * 600");
  EXPECT_EQ(TextOf(frame_->Control(1039)), u"960 * 600");   // the still column shows the preview sizes
  EXPECT_EQ(SendMessageW(first, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(frame_->TabText(0), u"Size");
  Screenshot(*frame_, "size");
  PostClick(second);
  EXPECT_TRUE(WaitUntil([&] { return SendMessageW(second, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
  // That nothing happens cannot be awaited, so the page gets time in which an early write would
  // show.
  Sleep(300);
  // No size has index 9, so a read that writes nothing cannot look like the expected 0.
  unsigned index = 9;
  camera_->get_eSize(&index);
  EXPECT_EQ(index, 0u);   // nothing is written before Apply
  // PageFrame keeps the pin without a reference of its own, so the frame is closed before the pin
  // is released.
  frame_.reset();
  pin->Release();
}

// Wine's property frame never calls Apply; a host that does is played here.
TEST_F(Pages, ResolutionWrittenOnApplyAlsoOnAConnectedPin) {
  IPin* pin = PreviewPin(filter_);
  ASSERT_NE(pin, nullptr);
  ASSERT_EQ(camera_->put_eSize(0), S_OK);
  IPropertyPage* page = nullptr;
  ASSERT_EQ(
      CoCreateInstance(kSize22Page, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, reinterpret_cast<void**>(&page)),
      S_OK);
  // A local object whose AddRef and Release count nothing; the page must let go of it through
  // SetPageSite(nullptr) before this function ends.
  HostSite site;
  IUnknown* objects[] = {pin};
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  EXPECT_EQ(page->Apply(), E_UNEXPECTED);   // no site yet
  ASSERT_EQ(page->SetPageSite(&site), S_OK);
  HWND parent =
      CreateWindowExW(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 500, 300, nullptr, nullptr, nullptr, nullptr);
  RECT rc{0, 0, 480, 240};
  ASSERT_EQ(page->Activate(parent, &rc, FALSE), S_OK);
  // The parent has no other children, so its first child is the page's dialog.
  HWND dialog = GetWindow(parent, GW_CHILD);
  HWND first = GetDlgItem(dialog, 1034), second = GetDlgItem(dialog, 1035);
  ASSERT_NE(second, nullptr);

  PostClick(second);
  // The page was created on this thread, so the posted click is handled here and not by a frame's
  // thread.
  Pump(300);
  EXPECT_EQ(page->IsPageDirty(), S_OK);   // so that a frame enables its Apply button
  EXPECT_EQ(page->Apply(), S_OK);
  unsigned index = 9;
  camera_->get_eSize(&index);
  EXPECT_EQ(index, 1u);
  // A host's Apply writes even when the page is clean, unlike the frame's OK, which a clean page
  // leaves alone.
  EXPECT_EQ(page->Apply(), S_OK);   // unchanged: written again, still 1
  camera_->get_eSize(&index);
  EXPECT_EQ(index, 1u);

  // Connected: the downstream grabber takes the other size, so the camera changes while connected
  // (its frames then carry their new media type).
  CaptureGraph graph;
  ASSERT_EQ(graph.BuildGraph(filter_, L"Camera"), S_OK);
  Brightness sink;
  ASSERT_TRUE(SUCCEEDED(graph.RenderInto(&PIN_CATEGORY_CAPTURE, filter_, 0, &sink)));
  PostClick(first);
  Pump(300);
  EXPECT_EQ(SendMessageW(first, BM_GETCHECK, 0, 0), BST_CHECKED);
  // The camera must accept the change although its pin is now connected; the index read below
  // proves the write, as Apply itself succeeds even when the camera refuses.
  EXPECT_EQ(page->Apply(), S_OK);
  camera_->get_eSize(&index);
  EXPECT_EQ(index, 0u);
  // The grabber must stop calling sink, a local object, before the graph is taken apart.
  graph.grabbers[0]->SetCallback(nullptr, 0);
  graph.ReleaseGraph();
  EXPECT_EQ(page->Apply(), S_OK);   // disconnected, the same Apply writes again
  camera_->get_eSize(&index);
  EXPECT_EQ(index, 0u);

  // The page is taken down in reverse: its dialog goes before the parent window, then its objects
  // and its site, and the last reference after that.
  page->Deactivate();
  page->SetObjects(0, nullptr);
  page->SetPageSite(nullptr);
  page->Release();
  DestroyWindow(parent);
  pin->Release();
}

// Wine's own property frame, which never calls Apply: its OK writes the size chosen on the page, its
// Cancel writes nothing, and a frame closed untouched leaves the size as it was.
TEST_F(Pages, TheFramesOkWritesTheChosenResolutionAndCancelNothing) {
  IPin* pin = PreviewPin(filter_);
  ASSERT_NE(pin, nullptr);
  const std::vector<CLSID> pages = PinPages(pin);
  ASSERT_EQ(camera_->put_eSize(0), S_OK);
  struct Case {
    const char* name;
    int click;   // the size button clicked, 0 none
    int button;
    unsigned expected;
  };
  // The order matters, as each case starts from the size the one before it left: 0 after the
  // cancel, 1 after the OK and through the next two, and 0 again at the end.
  for (Case c : {Case{"cancel", 1035, IDCANCEL, 0u}, Case{"ok", 1035, IDOK, 1u}, Case{"ok untouched", 0, IDOK, 1u},
                 Case{"cancel back", 1034, IDCANCEL, 1u}, Case{"ok back", 1034, IDOK, 0u}}) {
    SCOPED_TRACE(c.name);
    frame_ = std::make_unique<PageFrame>(pin, pages, kEnglish);
    ASSERT_TRUE(frame_->Open());
    ASSERT_NE(frame_->WaitControl(1034), nullptr);
    if (c.click != 0) {
      HWND size = frame_->Control(c.click);
      PostClick(size);
      // The choice must have arrived before OK or Cancel is pressed, or the case would test an
      // untouched page.
      EXPECT_TRUE(WaitUntil([&] { return SendMessageW(size, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
    }
    HWND sheet = frame_->sheet();
    // The frame's own buttons are direct children of the sheet, so they are looked up there by id.
    PostClick(GetDlgItem(sheet, c.button));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(sheet); }));
    // Waits for the frame's thread to end, so that a write made while closing is in the camera
    // before it is read.
    frame_.reset();
    unsigned index = 9;
    camera_->get_eSize(&index);
    EXPECT_EQ(index, c.expected);
  }
  pin->Release();
}

// Atomic because the camera may call from a thread other than the test's.
std::atomic<int> g_exposureEvents{0};
void CALLBACK CountExposureEvent(void*) {
  ++g_exposureEvents;
}

// Another client of the camera (the application's pane) follows auto exposure through the camera's
// exposure callback; the page's coming and going must leave it in place.
TEST_F(Pages, LiveFramesBrightenWhenTheExposureRisesAndAnotherClientsCallbackStays) {
  CaptureGraph graph;
  ASSERT_EQ(graph.BuildGraph(filter_, L"Camera"), S_OK);
  Brightness brightness;
  ASSERT_TRUE(SUCCEEDED(graph.RenderInto(&PIN_CATEGORY_CAPTURE, filter_, 0, &brightness)));
  // Gain is fixed and auto exposure is off, so that a change in brightness can come only from the
  // exposure time.
  ASSERT_EQ(camera_->put_ExpoAGain(100), S_OK);
  ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
  ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
  // Registered before the page opens, so that the page finds another client's callback already in
  // place.
  ASSERT_EQ(camera_->put_ExpoCallback(CountExposureEvent, nullptr), S_OK);
  OpenFrame({kExposurePage});
  HWND slider = frame_->WaitControl(1051);
  ASSERT_NE(slider, nullptr);
  PostKey(slider, VK_HOME);   // the shortest time
  ASSERT_TRUE(WaitUntil([&] { return CameraExposure() == 244; }));
  // Three frames are let through and their value dropped; the measurement comes from the two after
  // them.
  brightness.Next(3);   // frames of the old exposure may still be on their way
  const double dark = brightness.Next(2);
  SendMessageW(slider, TBM_SETPOS, TRUE, 400);
  PostKey(slider, VK_RIGHT);   // position 401: about 8 ms
  ASSERT_TRUE(WaitUntil([&] { return CameraExposure() > 8000; })) << CameraExposure();
  brightness.Next(3);
  const double bright = brightness.Next(2);
  // The margin of 10 is in byte values, out of 255, so that noise alone does not pass as brighter.
  EXPECT_GT(bright, dark + 10) << dark << " -> " << bright;
  frame_.reset();   // the page deactivates

  // Cleared once the page is gone, so events counted from here on show that the callback outlived
  // it.
  g_exposureEvents = 0;
  ASSERT_EQ(camera_->put_AutoExpoEnable(1), S_OK);
  EXPECT_TRUE(WaitUntil([&] { return g_exposureEvents > 0; })) << "the exposure callback was removed";
  camera_->put_AutoExpoEnable(0);
  // Clears the callback so that the camera no longer calls into this test.
  camera_->put_ExpoCallback(nullptr, nullptr);
  graph.control->Stop();
  graph.ReleaseGraph();
}

TEST_F(Pages, GermanShowsGerman) {
  OpenFrame({kExposurePage, kHistogramPage}, kGerman);
  EXPECT_EQ(frame_->TabText(0), u"Belichtung");
  HWND display = frame_->WaitControl(1054);
  ASSERT_NE(display, nullptr);
  Screenshot(*frame_, "exposure-german");
  PostClick(display);
  HWND dialog = frame_->WaitPopup(u"Belichtungszeit");
  ASSERT_NE(dialog, nullptr) << "the dialog's caption is not translated";
  // The words are translated but the numbers keep the decimal point, which is also how the times
  // are typed.
  EXPECT_EQ(TextOf(GetDlgItem(dialog, 1446)), u"Bereich: [0.244, 2000.000] ms");
  PostTyping(GetDlgItem(dialog, 1044), u"5ms");
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  HWND box = frame_->WaitPopup(u"Fehler");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(TextOf(GetDlgItem(box, 0xFFFF)), u"Die Belichtungszeit ist ung\u00fcltig.");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
  // 9999 ms is 9,999,000 us, above the maximum of 2,000,000, so this is the range message and not
  // the one for invalid text.
  PostTyping(GetDlgItem(dialog, 1044), u"9999");
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  box = frame_->WaitPopup(u"Fehler");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(TextOf(GetDlgItem(box, 0xFFFF)), u"Die Belichtungszeit liegt au\u00dferhalb des Bereichs.");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
  // The refusals have left the dialog open; it is closed before the frame is sent to its next
  // page.
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
  frame_->SelectPage(1);
  EXPECT_EQ(frame_->TabText(1), u"Histogramm");
  HWND refresh = frame_->WaitControl(1018);
  ASSERT_NE(refresh, nullptr);
  EXPECT_EQ(TextOf(refresh), u"Aktualisieren");
}

// Every text of every page fits its control in each table whose script the prefix's fonts draw (the
// Latin and Cyrillic ones): a translation longer than the English one must not be cut off. The pages
// load their table once per process, so each language runs in a process of its own (see CMakeLists).
struct Language {
  LCID lcid;
  // Becomes the end of the test's name, so it must be unique in the table and made of letters and
  // digits.
  const char* name;
};
const Language kMeasuredLanguages[] = {{0x0409, "en"}, {0x0407, "de"}, {0x0C0A, "es"}, {0x040C, "fr"}, {0x040E, "hu"},
                                       {0x0421, "id"}, {0x0415, "pl"}, {0x0419, "ru"}, {0x041F, "tr"}};

std::string Utf8(const std::u16string& text) {
  const auto* w = reinterpret_cast<const WCHAR*>(text.c_str());
  // One UTF-16 unit takes at most three bytes in UTF-8, and one more is for the terminator. The
  // returned count includes that terminator, hence the - 1: a single u-umlaut has room for 4
  // bytes, returns 3 and leaves 2.
  std::string out(text.size() * 3 + 1, '\0');
  out.resize(WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr) - 1);
  return out;
}

// Takes the fixture's registration and camera, and adds the language as the parameter.
class TextFit : public Pages, public ::testing::WithParamInterface<Language> {};

TEST_P(TextFit, EveryTextFitsItsControl) {
  IPin* pin = PreviewPin(filter_);
  ASSERT_NE(pin, nullptr);
  // The filter and its preview pin list different pages, so each is opened as a frame of its own.
  const struct {
    IUnknown* object;
    std::vector<CLSID> pages;
  } frames[] = {{filter_, FilterPages()}, {pin, PinPages(pin)}};
  for (const auto& f : frames) {
    frame_ = std::make_unique<PageFrame>(f.object, f.pages, GetParam().lcid);
    ASSERT_TRUE(frame_->Open());
    for (int i = 0; i < frame_->TabCount(); ++i) {
      frame_->SelectPage(i);
      Sleep(200);   // the page fills its texts as it shows
      // Failures are added without stopping, so one run lists the texts that overflow on the
      // remaining pages as well.
      for (const std::u16string& text : OverflowingTexts(frame_->sheet()))
        ADD_FAILURE() << "page " << Utf8(frame_->TabText(i)) << ": " << Utf8(text);
    }
    frame_.reset();
  }
  pin->Release();
}

INSTANTIATE_TEST_SUITE_P(Tables, TextFit, ::testing::ValuesIn(kMeasuredLanguages),
                         [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

// A camera whose longest exposure is below one millisecond (network cameras report such ranges).
class ShortExposureCamera : public CameraStub {
 public:
  // Hands out the object without counting a reference: it lives on the test's stack, and the test,
  // not the page, decides when it ends.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IZoltcam)) return *out = this, S_OK;
    return CameraStub::QueryInterface(iid, out);
  }
  // The range runs from 10 to 800 us, so not even its top reaches a whole millisecond.
  HRESULT STDMETHODCALLTYPE get_ExpTimeRange(unsigned* lo, unsigned* hi, unsigned* def) override {
    *lo = 10, *hi = 800, *def = 500;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ExpoAGainRange(unsigned short* lo, unsigned short* hi, unsigned short* def) override {
    *lo = *hi = *def = 100;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ExpoTime(unsigned* us) override { return *us = expo, S_OK; }
  HRESULT STDMETHODCALLTYPE put_ExpoTime(unsigned us) override { return expo = us, S_OK; }
  HRESULT STDMETHODCALLTYPE get_RealExpoTime(unsigned* us) override { return *us = expo, S_OK; }
  // Atomic because the page writes it on the frame's thread while the test reads it on its own.
  std::atomic<unsigned> expo{500};
};

TEST_F(Pages, ExposureBelowOneMillisecondIsTypedWithTheSliderOff) {
  ShortExposureCamera camera;
  frame_ = std::make_unique<PageFrame>(&camera, std::vector<CLSID>{kExposurePage}, kEnglish);
  ASSERT_TRUE(frame_->Open());
  HWND slider = frame_->WaitControl(1051);
  ASSERT_NE(slider, nullptr);
  // The slider is off for so short a range, which leaves the dialog as the way to set a time.
  EXPECT_FALSE(IsWindowEnabled(slider));
  HWND display = frame_->Control(1054);
  EXPECT_TRUE(WaitUntil([&] { return TextOf(display) == u"0.500ms"; })) << Narrow(TextOf(display));
  PostClick(display);
  HWND dialog = frame_->WaitPopup(u"Exposure Time");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(TextOf(GetDlgItem(dialog, 1446)), u"Range: [0.010, 0.800] ms");
  PostTyping(GetDlgItem(dialog, 1044), u"0.25");
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
  // 0.25 ms is 250 us, inside the range of 10 to 800.
  EXPECT_EQ(camera.expo, 250u);
  EXPECT_TRUE(WaitUntil([&] { return TextOf(display) == u"0.250ms"; }));
  // The camera is a local object and frame_ belongs to the fixture, so the frame must be closed
  // before this function ends.
  frame_.reset();
}

// Simplified Chinese of Singapore chooses the Simplified Chinese table by its full id.
TEST_F(Pages, ChineseSingaporeShowsSimplifiedChinese) {
  // Simplified and Traditional Chinese share one primary language id, so the lower part of the
  // locale id would not tell them apart.
  OpenFrame({kExposurePage}, kChineseSingapore);
  EXPECT_EQ(frame_->TabText(0), u"\u66dd\u5149");
  HWND display = frame_->WaitControl(1054);
  ASSERT_NE(display, nullptr);
  PostClick(display);
  HWND dialog = frame_->WaitPopup(u"\u66dd\u5149\u65f6\u95f4");
  ASSERT_NE(dialog, nullptr);
  PostTyping(GetDlgItem(dialog, 1044), u"5ms");
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  HWND box = frame_->WaitPopup(u"\u9519\u8bef");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(TextOf(GetDlgItem(box, 0xFFFF)), u"\u66dd\u5149\u65f6\u95f4\u65e0\u6548\u3002");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
}

// Two preview sizes and a single still size.
class OneStillCamera : public CameraStub {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IZoltcam)) return *out = this, S_OK;
    // The still interface is a nested object, so its own address is handed out and not that of the
    // camera.
    if (IsEqualIID(iid, IID_IZoltcamStillImage)) return *out = static_cast<IZoltcamStillImage*>(&still_), S_OK;
    return CameraStub::QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE get_eSize(unsigned* i) override { return *i = size, S_OK; }
  // Refuses an index beyond the two sizes and then keeps the current one.
  HRESULT STDMETHODCALLTYPE put_eSize(unsigned i) override { return i < 2 ? (size = i, S_OK) : E_INVALIDARG; }
  unsigned STDMETHODCALLTYPE get_ResolutionNumber() override { return 2; }
  HRESULT STDMETHODCALLTYPE get_Resolution(unsigned i, int* w, int* h) override {
    if (i >= 2) return E_INVALIDARG;
    *w = i ? 640 : 1280, *h = i ? 480 : 960;
    return S_OK;
  }
  class Still : public ZoltcamStillImageStub {
   public:
    explicit Still(OneStillCamera* owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
      // Passes queries to the owner, so that the two interfaces answer as one COM object.
      return owner_->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 2; }
    HRESULT STDMETHODCALLTYPE get_eStillSize(unsigned* i) override { return *i = owner_->still, S_OK; }
    HRESULT STDMETHODCALLTYPE put_eStillSize(unsigned i) override { return owner_->still = i, S_OK; }
    // One still size is what switches on the page's rule that ties still 2 to preview 2.
    unsigned STDMETHODCALLTYPE get_StillResolutionNumber() override { return 1; }

   private:
    // Set from this while the camera is being constructed and merely stored then; the still object
    // is a member, so the owner outlives it.
    OneStillCamera* owner_;
  } still_{this};
  std::atomic<unsigned> size{0}, still{0};
};

TEST_F(Pages, SingleStillSizeIsUsableOnlyWithTheSecondPreviewSize) {
  OneStillCamera camera;
  frame_ = std::make_unique<PageFrame>(&camera, std::vector<CLSID>{kSize22Page}, kEnglish);
  ASSERT_TRUE(frame_->Open());
  HWND preview1 = frame_->WaitControl(1034);
  ASSERT_NE(preview1, nullptr);
  HWND preview2 = frame_->Control(1035), still2 = frame_->Control(1039);
  EXPECT_EQ(TextOf(preview2), u"640 * 480");
  EXPECT_FALSE(IsWindowEnabled(still2));   // preview 1 is chosen: still 2 is not usable
  PostClick(preview2);
  // Still 2 is clicked only after it is enabled, because a disabled button ignores the click.
  EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(still2) != FALSE; }));
  PostClick(still2);
  EXPECT_TRUE(WaitUntil([&] { return SendMessageW(still2, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
  PostClick(preview1);   // back to preview 1: still 1 again, and still 2 off
  // The page moves the check to still 1 before it disables still 2, so once the button is off both
  // checks below are final.
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowEnabled(still2); }));
  EXPECT_EQ(SendMessageW(still2, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(frame_->Control(1038), BM_GETCHECK, 0, 0), BST_CHECKED);
  // Closes the page while the local camera it points to still exists.
  frame_.reset();
}

}   // namespace
