// The driver's property pages as a DirectShow host opens them (ISpecifyPropertyPages and
// OleCreatePropertyFrame on BRENORCAM with the simulated reference camera), driven by posted input:
// what the pages show and what reaches the camera.
#include <atomic>
#include <cstdlib>

#include "tests/support/win_gtest.h"

// clang-format off
#include <windows.h>
#include <dshow.h>
#include <qedit.h>
#include "tests/support/graph_test_support.h"
#include "driver/filter/pages/tests/page_frame.h"
// clang-format on

#include "driver/filter/page_ids.h"
#include "shared/zoltcam.h"
#include "tests/win_paths.h"

using namespace zv::filter;

namespace {

constexpr LCID kEnglish = 0x0409, kGerman = 0x0407;

class Pages : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("ZV_SIMULATED_CAMERAS");   // one simulated reference camera
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    com_ = true;
    module_ = LoadBuiltModule(u"brenorcam.ax");
    ASSERT_NE(module_, nullptr);
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    IMoniker* moniker = FindVideoInput(L"BRENORCAM");
    ASSERT_NE(moniker, nullptr);
    HRESULT bound = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter_));
    moniker->Release();
    ASSERT_EQ(bound, S_OK);
    ASSERT_EQ(filter_->QueryInterface(IID_IZoltcam, reinterpret_cast<void**>(&camera_)), S_OK);
  }
  void TearDown() override {
    frame_.reset();
    SafeRelease(camera_);
    SafeRelease(filter_);
    if (module_) Call("DllUnregisterServer");
    if (com_) CoUninitialize();
  }
  HRESULT Call(const char* entry) {
    auto fn = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(module_, entry));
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
    frame_ = std::make_unique<PageFrame>(filter_, std::move(pages), lcid);
    ASSERT_TRUE(frame_->Open()) << "no property frame";
  }
  unsigned CameraExposure() {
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
  ASSERT_EQ(lo, 244u);
  ASSERT_EQ(hi, 2000000u);
  OpenFrame({kExposurePage});
  HWND slider = frame_->WaitControl(1051);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMIN, 0, 0), 100);
  EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), 2000);

  // One step right from 720 is position 721: 93,701 us.
  SendMessageW(slider, TBM_SETPOS, TRUE, 720);
  PostKey(slider, VK_RIGHT);
  ASSERT_TRUE(WaitUntil([&] { return CameraExposure() == 93701; })) << CameraExposure();
  HWND display = frame_->Control(1054);
  ASSERT_NE(display, nullptr);
  unsigned real = 0;
  camera_->get_RealExpoTime(&real);
  char shown[32];
  snprintf(shown, sizeof shown, "%.3fms", real / 1000.0);
  EXPECT_TRUE(WaitUntil([&] { return Narrow(TextOf(display)) == shown; })) << Narrow(TextOf(display));

  // The display opens the millisecond dialog: typed text reaches the camera exactly.
  PostClick(display);
  HWND dialog = frame_->WaitPopup(u"Exposure Time");
  ASSERT_NE(dialog, nullptr);
  HWND edit = GetDlgItem(dialog, 1044);
  EXPECT_EQ(TextOf(GetDlgItem(dialog, 1446)), u"Range: [0.244, 2000.000] ms");
  PostTyping(edit, u"12.3456");
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
  EXPECT_EQ(CameraExposure(), 12345u);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 366);   // the slider follows the typed time

  // Refused texts: a message, the dialog stays and nothing is written.
  const struct {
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
    if (!*r.text) PostMessageW(edit, WM_CHAR, VK_BACK, 1);
    PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    HWND box = frame_->WaitPopup(u"Error");
    ASSERT_NE(box, nullptr) << Narrow(r.text);
    EXPECT_EQ(TextOf(GetDlgItem(box, 0xFFFF)), r.message) << Narrow(r.text);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(CameraExposure(), 12345u);
  }
  PostTyping(edit, u"1.001");   // exact decimals: 1,001 us, not 1,000
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
  EXPECT_EQ(CameraExposure(), 1001u);
}

}   // namespace
