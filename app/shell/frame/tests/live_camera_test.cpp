// The main frame with a simulated camera live in its live window, as a user meets it: the camera
// pane's choices reach the live video through the frame, and the frame's hidden service settings act
// on the running camera.
// clang-format off
#include "tests/support/win_gtest.h"
// clang-format on

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/camera/pane/camera_pane_res.h"
#include "app/camera/pane/pane_services.h"
#include "app/camera/pane/rules/trigger_rules.h"
#include "app/camera/pane/service_dialogs.h"
#include "app/camera/pane/trigger_section.h"
#include "app/common/sdk/camera_sdk.h"
#include "app/common/translation/dialog_translation.h"
#include "app/image/core/dib.h"
#include "app/layers/core/units.h"
#include "app/shell/frame/tests/frame_test_support.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/program_libraries.h"
#include "app/shell/startup/scope_app.h"
#include "app/views/live/tests/live_test_host.h"
#include "app/views/live/video_frame.h"
#include "app/views/view/view_services.h"
#include "platform/afx/ext/afxglobals.h"
#include "resources/frame/menu_ids.h"
#include "resources/zoltview_res.h"
#include "shared/camera_interfaces.h"
#include "tests/support/dialog_player.h"
#include "tests/support/screen_picture.h"
#include "tests/support/win_pump.h"
#include "tests/support/shell_output.h"

namespace {

using zv::live_test::GrabNewestFrame;
using zv::live_test::ImageFrameOf;
using zv::live_test::LiveViewOf;
using zv::live_test::OpenWindowLive;
using zv::live_test::W;
using zv::test::ClickItem;
using zv::test::ItemText;
using zv::test::PumpMessages;
using zv::test::PumpMessagesUntil;

// A right click released on the status bar while Ctrl, Shift, Alt and Space are held.
void RightClickStatusBar(CMainFrame* frame) {
  BYTE keys[256] = {}, saved[256] = {};
  ::GetKeyboardState(saved);
  std::copy(saved, saved + 256, keys);
  for (int vk : {VK_CONTROL, VK_SHIFT, VK_MENU, VK_SPACE}) keys[vk] = 0x80;
  ::SetKeyboardState(keys);
  ::SendMessageW(frame->m_wndStatusBar.m_hWnd, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  ::SetKeyboardState(saved);
}

class TestApp : public CScopeApp {
 public:
  TestApp() { SetRegistryKey(L"ZvLiveCameraFrameTest"); }
  int DoMessageBox(LPCWSTR prompt, UINT, UINT) override {
    messages.emplace_back(reinterpret_cast<const char16_t*>(prompt));
    return IDOK;
  }
  std::vector<std::u16string> messages;
};
TestApp g_app;

class LiveCameraFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("ZV_SIMULATED_CAMERAS", "Ketlar27195KPB", 1);   // a colour camera of 1280 x 960 and 640 x 480
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    zv::BindProgramLibraries();
    std::string message;
    ASSERT_TRUE(zv::BindCameraSdks("zoltcam.dll", "zoltnam.dll", &message)) << message;
    module_ = LoadBuiltModule(u"brenorcam.ax");
    ASSERT_NE(module_, nullptr);
    auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(module_, "DllRegisterServer"));
    ASSERT_EQ(reg(), S_OK);
  }
  static void TearDownTestSuite() {
    if (module_) reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(module_, "DllUnregisterServer"))();
    CoUninitialize();
  }
  void SetUp() override {
    zv::g_Product = {};
    zv::g_Product.app_name = "ZoltView";
    zv::g_Product.company = "Zolt";
    zv::g_Product.camera_sdk_dll = "zoltcam.dll";
    zv::g_Product.net_camera_sdk_dll = "zoltnam.dll";
    g_app.CleanState();
    frame_ = new CMainFrame;
    g_MainFrame = frame_;
    g_app.m_pMainWnd = frame_;
    ASSERT_TRUE(frame_->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW));
    frame_->SetWindowPos(nullptr, 0, 0, 1280, 1000, SWP_NOZORDER);
    frame_->ShowWindow(SW_SHOW);
    PumpMessages(50);
    if (VidlinkLibrary() == nullptr) GTEST_SKIP() << "no capture-graph library beside the program";
    const std::u16string id = zv::live_test::OwnCameraId();
    ASSERT_FALSE(id.empty()) << "the simulated camera is not listed";
    live_ = ImageFrameOf(frame_->CreateChildFrame(RUNTIME_CLASS(CVideoFrame), 130));
    ASSERT_NE(live_, nullptr);
    ASSERT_TRUE(zv::live_test::StartLiveDevice(live_, id, u"BRENORCAM", 1));
    ASSERT_EQ(frame_->m_pLiveFrame, live_);
    frame_->PostMessage(WM_SCOPE_SHOWPANE, 24, 0);
    PumpMessages(100);
  }
  void TearDown() override {
    if (frame_ && frame_->m_hWnd) frame_->DestroyWindow();
    PumpMessages(50);
    frame_ = nullptr;
    g_app.m_pMainWnd = nullptr;
    g_app.CleanState();
  }
  IZoltcam* Camera() const { return static_cast<IZoltcam*>(live_->m_Camera); }
  CCameraPane& Pane() { return frame_->m_wndCameraPane; }
  int GroupOf(const CCameraBaseDlg& section) {
    for (int g = 1; g < Pane().GetGroupCount(); ++g)
      if (Pane().GroupSection(g) == &section) return g;
    return -1;
  }
  // The user opens the section's group by its caption.
  void Expand(const CCameraBaseDlg& section) {
    const int g = GroupOf(section);
    ASSERT_GE(g, 0);
    if (Pane().IsGroupCollapsedAt(g)) {
      const CPoint p = Pane().GetTaskGroup(g)->m_rect.CenterPoint();
      ::PostMessageW(Pane().m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
      ::PostMessageW(Pane().m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
      PumpMessagesUntil([&] { return !Pane().IsGroupCollapsedAt(g); }, 5000);
    }
    ASSERT_FALSE(Pane().IsGroupCollapsedAt(g));
  }
  // The live picture's bytes, grabbed as F8 grabs it, once a frame newer than the one shown now came.
  std::vector<uint8_t> LivePicture() {
    const std::vector<uint8_t> shown = GrabBytes();
    std::vector<uint8_t> bytes;
    PumpMessagesUntil(
        [&] {
          bytes = GrabBytes();
          return !bytes.empty() && bytes != shown;
        },
        5000);
    return bytes;
  }
  std::vector<uint8_t> GrabBytes(int channel = 0, CScopeFrame* live = nullptr) {
    PackedDib* dib = GrabNewestFrame(live != nullptr ? live : live_, channel);
    if (dib == nullptr) return {};
    const auto* p = reinterpret_cast<const uint8_t*>(dib);
    std::vector<uint8_t> bytes(p, p + dib_block_size(dib));
    dib_free(dib);
    return bytes;
  }
  // A frame newer than the one shown now is on the screen: grabbed, and the view has nothing left to paint.
  bool NewFramePainted(CScopeFrame* live) {
    const std::vector<uint8_t> shown = GrabBytes(0, live);
    HWND view = LiveViewOf(live)->m_hWnd;
    return PumpMessagesUntil(
        [&] {
          const std::vector<uint8_t> now = GrabBytes(0, live);
          return !now.empty() && now != shown && !::GetUpdateRect(view, nullptr, FALSE);
        },
        10000);
  }
  // The grabbed picture stands still: paused, no frame still in flight replaces it.
  bool PictureHoldsStill(int channel) {
    return PumpMessagesUntil(
        [&] {
          const std::vector<uint8_t> first = GrabBytes(channel);
          PumpMessages(60);
          return !first.empty() && GrabBytes(channel) == first;
        },
        5000);
  }

  static inline HMODULE module_ = nullptr;
  CMainFrame* frame_ = nullptr;
  CScopeFrame* live_ = nullptr;
};

TEST_F(LiveCameraFrame, ChoosingAPreviewSizeRestartsTheLiveVideoAtThatSizeAndTheStillComboFollows) {
  IZoltcam* camera = Camera();
  ASSERT_NE(camera, nullptr);
  int target = -1;
  for (unsigned i = 0; i < camera->get_ResolutionNumber(); ++i) {
    int w = 0, h = 0;
    if (SUCCEEDED(camera->get_Resolution(i, &w, &h)) && w == 640 && h == 480) target = static_cast<int>(i);
  }
  ASSERT_GE(target, 0) << "the camera offers 640 x 480";
  ASSERT_FALSE(OpenWindowLive().CaptureWidth == 640 && OpenWindowLive().CaptureHeight == 480)
      << "the camera starts at another size";
  HWND dlg = Pane().m_preview.m_hWnd;
  ASSERT_NE(dlg, nullptr);
  HWND box = ::GetDlgItem(dlg, IDC_PREVIEW_SIZE);
  ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(target), 0);
  ::PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_PREVIEW_SIZE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
  ASSERT_TRUE(PumpMessagesUntil(
      [] { return OpenWindowLive().CaptureWidth == 640 && OpenWindowLive().CaptureHeight == 480; }, 20000))
      << "the live window did not take 640 x 480";
  // The video runs on at the new size: the library delivers 640 x 480 frames.
  ASSERT_TRUE(PumpMessagesUntil([&] { return Vidlink().vidlink_can_grabber(live_->m_Graph, 0) != 0; }, 20000));
  int w = 0, h = 0;
  ASSERT_TRUE(Vidlink().vidlink_video_size(live_->m_Graph, &w, &h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  unsigned index = 0;
  ASSERT_EQ(camera->get_eSize(&index), S_OK);
  EXPECT_EQ(index, static_cast<unsigned>(target));
  EXPECT_EQ(::SendDlgItemMessageW(dlg, IDC_PREVIEW_SIZE, CB_GETCURSEL, 0, 0), target);
  if (!(Pane().m_preview.StillFlags() & 1)) {
    EXPECT_EQ(::SendDlgItemMessageW(dlg, IDC_STILL_SIZE, CB_GETCURSEL, 0, 0), target);
  }
}

TEST_F(LiveCameraFrame, TheHiddenServiceSettingsOpenFromTheStatusBarWithTheFourKeysAndOnlyOkChangesThem) {
  auto get_rate = VidlinkEntry<void(WINAPI*)(int*, int*)>("vidlink_get_framerate");
  ASSERT_NE(get_rate, nullptr);
  int limit0 = -1, baseline0 = -1;
  get_rate(&limit0, &baseline0);
  // A cancelled run changes nothing, not even the frame-rate limit.
  zv::test::PlayDialog(L"Secret Settings",
                       {[](HWND dlg) {
                          EXPECT_TRUE(::IsDlgButtonChecked(dlg, IDC_FILTER_ENABLE));
                          EXPECT_TRUE(::IsDlgButtonChecked(dlg, IDC_STAGE_CURVE));
                          EXPECT_FALSE(zv::test::ItemEnabled(dlg, IDC_RATE_LIMIT)) << "microscope edition";
                          ClickItem(dlg, IDC_STAGE_CURVE);
                          ::SetDlgItemTextW(dlg, IDC_RATE_LIMIT, L"5");
                        },
                        [](HWND dlg) { ::PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0); }},
                       [&] {
                         RightClickStatusBar(frame_);
                         return 0;
                       });
  int limit = -1, baseline = -1;
  get_rate(&limit, &baseline);
  EXPECT_EQ(limit, limit0);
  EXPECT_EQ(baseline, baseline0);
  EXPECT_EQ(zv::pane::Service().stages, 0xFFFFFFFFu);
  // Curve unchecked alone and OK: the stages lose bits 2 and 4.
  zv::test::PlayDialog(L"Secret Settings",
                       {[](HWND dlg) { ClickItem(dlg, IDC_STAGE_CURVE); },
                        [](HWND dlg) {
                          EXPECT_FALSE(::IsDlgButtonChecked(dlg, IDC_STAGE_CURVE));
                          zv::test::SaveScreenPicture("service-settings");
                          ::PostMessageW(dlg, WM_COMMAND, IDOK, 0);
                        }},
                       [&] {
                         RightClickStatusBar(frame_);
                         return 0;
                       });
  EXPECT_EQ(zv::pane::Service().stages, 0xFFFFFFF9u);
  EXPECT_TRUE(g_DeviceFilter);
}

TEST_F(LiveCameraFrame, GreyCalibrationOpensFromTheLiveViewShowsTheGreyOfItsRegionAndClosesWithOk) {
  auto* view = LiveViewOf(live_);
  ASSERT_NE(view, nullptr);
  ::PostMessageW(view->m_hWnd, WM_COMMAND, ID_TOOL_GRAY, 0);
  HWND dlg = nullptr;
  ASSERT_TRUE(PumpMessagesUntil([&] { return (dlg = ::FindWindowW(L"#32770", L"Gray Calibration")) != nullptr; }, 5000))
      << "the dialog did not open";
  EXPECT_EQ(view->m_GreyCalDlg, dlg);
  // the library measures the region and the dialog shows its average
  ASSERT_TRUE(PumpMessagesUntil([&] { return !ItemText(dlg, IDC_GREY_LEVEL).empty(); }, 10000));
  const std::u16string shown = ItemText(dlg, IDC_GREY_LEVEL);
  const double level = std::stod(std::string(shown.begin(), shown.end()));
  EXPECT_GT(level, 0.0);
  EXPECT_LE(level, 255.0);
  EXPECT_NE(shown.find(u'.'), std::u16string::npos) << "one decimal";
  ::SendMessageW(dlg, WM_SCOPE_GREYLEVEL, 1234, 0);
  EXPECT_EQ(ItemText(dlg, IDC_GREY_LEVEL), u"123.4");
  zv::test::SaveScreenPicture("grey-calibration");
  ClickItem(dlg, IDOK);
  PumpMessagesUntil([&] { return !::IsWindow(dlg); }, 5000);
  EXPECT_FALSE(::IsWindow(dlg));
  EXPECT_EQ(view->m_GreyCalDlg, nullptr) << "the view still holds the dialog";
  // the command opens it again
  ::PostMessageW(view->m_hWnd, WM_COMMAND, ID_TOOL_GRAY, 0);
  ASSERT_TRUE(PumpMessagesUntil([&] { return ::FindWindowW(L"#32770", L"Gray Calibration") != nullptr; }, 5000));
}

// The picture at the left of a button, as the screen shows it.
std::vector<COLORREF> ButtonPicture(HWND button) {
  ::RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  RECT r;
  ::GetWindowRect(button, &r);
  HDC screen = ::GetDC(nullptr);
  std::vector<COLORREF> pixels;
  const int top = (r.top + r.bottom) / 2 - 8;
  for (int y = top; y < top + 16; ++y)
    for (int x = r.left + 4; x < r.left + 20; ++x) pixels.push_back(::GetPixel(screen, x, y));
  ::ReleaseDC(nullptr, screen);
  return pixels;
}

TEST_F(LiveCameraFrame, EveryGroupCaptionOfTheCameraPaneShowsAPictureOfItsOwn) {
  CCameraPane& pane = Pane();
  ::RedrawWindow(pane.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpMessages(200);
  CRect client;
  pane.GetClientRect(&client);
  const int size = afxGlobalData.ScaleX(16);
  HDC screen = ::GetDC(nullptr);
  std::set<std::vector<COLORREF>> pictures;
  int shown = 0;
  for (int g = 0; g < pane.GetGroupCount(); ++g) {
    const CRect r = pane.GetTaskGroup(g)->m_rect;
    if (r.top < client.top || r.bottom > client.bottom) continue;   // scrolled out of the pane
    const std::u16string caption = reinterpret_cast<const char16_t*>(pane.GetTaskGroup(g)->m_strName.GetString());
    // The picture sits at the caption's left, before its text; text alone is grey, a picture has colour.
    POINT at{r.left + afxGlobalData.ScaleX(6), r.top + (r.Height() - size) / 2};
    ::ClientToScreen(pane.m_hWnd, &at);
    std::vector<COLORREF> pixels;
    int coloured = 0;
    for (int y = at.y; y < at.y + size; ++y)
      for (int x = at.x; x < at.x + size; ++x) {
        const COLORREF c = ::GetPixel(screen, x, y);
        const int hi = std::max({GetRValue(c), GetGValue(c), GetBValue(c)});
        const int lo = std::min({GetRValue(c), GetGValue(c), GetBValue(c)});
        coloured += hi - lo > 20;
        pixels.push_back(c);
      }
    EXPECT_GE(coloured, 10) << "no picture beside \"" << std::string(caption.begin(), caption.end()) << "\"";
    pictures.insert(pixels);
    ++shown;
  }
  ::ReleaseDC(nullptr, screen);
  EXPECT_GE(shown, 10) << "too few captions on the screen";
  EXPECT_EQ(pictures.size(), static_cast<size_t>(shown)) << "two groups show one picture";
  zv::test::SaveScreenPicture("camera-pane-group-icons");
}

TEST_F(LiveCameraFrame, RecordShowsTheRunningRecordingAndSnapAndRecordHavePictures) {
  HWND dlg = Pane().m_preview.m_hWnd;
  HWND record = ::GetDlgItem(dlg, IDC_RECORD), snap = ::GetDlgItem(dlg, IDC_SNAP);
  ASSERT_TRUE(::IsWindowEnabled(record));
  const std::vector<COLORREF> idle = ButtonPicture(record);
  EXPECT_GT(std::set<COLORREF>(idle.begin(), idle.end()).size(), 4u) << "Record has no picture";
  const std::vector<COLORREF> camera = ButtonPicture(snap);
  EXPECT_GT(std::set<COLORREF>(camera.begin(), camera.end()).size(), 4u) << "Snap has no picture";
  EXPECT_FALSE(Pane().m_preview.RecordShowsRecording());
  ClickItem(dlg, IDC_RECORD);
  ASSERT_TRUE(PumpMessagesUntil([&] { return Vidlink().vidlink_fCapturing(live_->m_Graph) != 0; }, 10000))
      << "no recording started";
  ASSERT_TRUE(PumpMessagesUntil([&] { return Pane().m_preview.RecordShowsRecording(); }, 5000));
  PumpMessagesUntil([&] { return ButtonPicture(record) != idle; }, 5000);
  EXPECT_NE(ButtonPicture(record), idle) << "Record does not show the running recording";
  zv::test::SaveScreenPicture("camera-pane-recording");
  EXPECT_TRUE(Pane().m_preview.RecordShowsRecording()) << "the picture went back while recording";
  EXPECT_TRUE(Vidlink().vidlink_fCapturing(live_->m_Graph) != 0);
  ClickItem(dlg, IDC_RECORD);
  ASSERT_TRUE(PumpMessagesUntil([&] { return Vidlink().vidlink_fCapturing(live_->m_Graph) == 0; }, 10000));
  ASSERT_TRUE(PumpMessagesUntil([&] { return !Pane().m_preview.RecordShowsRecording(); }, 5000));
  PumpMessagesUntil([&] { return ButtonPicture(record) == idle; }, 5000);
  EXPECT_EQ(ButtonPicture(record), idle);
}

// The user's steps in the driver's property frame, played from a timer while the frame runs modally
// on the test's thread: the "Size" tab, a resolution button, then OK or Cancel.
struct FramePlay {
  int size_button = 0;
  int close_button = IDOK;
  const char* picture = nullptr;   // a screen picture of the chosen size before closing
  int step = 0;
  HWND sheet = nullptr;
};
FramePlay* g_play = nullptr;

BOOL CALLBACK FindSheet(HWND hwnd, LPARAM lp) {
  if (!::IsWindowVisible(hwnd) || ::FindWindowExW(hwnd, nullptr, L"SysTabControl32", nullptr) == nullptr) return TRUE;
  *reinterpret_cast<HWND*>(lp) = hwnd;
  return FALSE;
}

BOOL CALLBACK FindShownItem(HWND hwnd, LPARAM lp) {
  auto* want = reinterpret_cast<std::pair<int, HWND>*>(lp);
  if (::GetDlgCtrlID(hwnd) != want->first || !::IsWindowVisible(hwnd)) return TRUE;
  want->second = hwnd;
  return FALSE;
}

void PostButtonClick(HWND button) {
  ::PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  ::PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
}

void CALLBACK PlayPropertyFrame(HWND, UINT, UINT_PTR, DWORD) {
  FramePlay* p = g_play;
  if (p == nullptr) return;
  if (p->step == 0) {
    ::EnumThreadWindows(::GetCurrentThreadId(), FindSheet, reinterpret_cast<LPARAM>(&p->sheet));
    if (p->sheet == nullptr) return;
    HWND tab = ::FindWindowExW(p->sheet, nullptr, L"SysTabControl32", nullptr);
    const int tabs = static_cast<int>(::SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < tabs; ++i) {
      WCHAR text[64] = {};
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = 64;
      if (::SendMessageW(tab, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item)) && lstrcmpW(text, L"Size") == 0) {
        ::PostMessageW(p->sheet, PSM_SETCURSEL, i, 0);   // as a click on the tab
        p->step = 1;
        return;
      }
    }
    p->step = 9;   // no resolution page: closed untouched
    PostButtonClick(::GetDlgItem(p->sheet, IDCANCEL));
    return;
  }
  if (p->step == 1 || p->step == 2) {
    std::pair<int, HWND> want{p->size_button, nullptr};
    ::EnumChildWindows(p->sheet, FindShownItem, reinterpret_cast<LPARAM>(&want));
    if (want.second == nullptr) return;
    if (p->step == 1) {
      PostButtonClick(want.second);
      p->step = 2;
    } else if (::SendMessageW(want.second, BM_GETCHECK, 0, 0) == BST_CHECKED) {
      if (p->picture != nullptr) zv::test::SaveScreenPicture(p->picture);
      PostButtonClick(::GetDlgItem(p->sheet, p->close_button));
      p->step = 3;
    }
  }
}

// Wine's property frame calls no page's Apply: the resolution chosen on the driver's page in the frame
// the status bar's frame-rate pane opens takes effect on OK, and Cancel changes nothing.
TEST_F(LiveCameraFrame, TheResolutionPageInThePropertyFrameSetsTheLiveSizeOnOkAndNotOnCancel) {
  IZoltcam* camera = Camera();
  ASSERT_NE(camera, nullptr);
  int target = -1;
  for (unsigned i = 0; i < camera->get_ResolutionNumber(); ++i) {
    int w = 0, h = 0;
    if (SUCCEEDED(camera->get_Resolution(i, &w, &h)) && w == 640 && h == 480) target = static_cast<int>(i);
  }
  ASSERT_TRUE(target == 0 || target == 1) << "the camera offers 640 x 480 as one of its first two sizes";
  unsigned before = 9;
  ASSERT_EQ(camera->get_eSize(&before), S_OK);
  ASSERT_NE(before, static_cast<unsigned>(target)) << "the camera starts at another size";
  const int start_w = OpenWindowLive().CaptureWidth, start_h = OpenWindowLive().CaptureHeight;
  const int index = frame_->m_wndStatusBar.CommandToIndex(173);
  ASSERT_GE(index, 0) << "no frame-rate pane";
  CRect pane;
  frame_->m_wndStatusBar.GetItemRect(index, &pane);
  for (int close : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(close == IDOK ? "OK" : "Cancel");
    FramePlay play;
    play.size_button = 1034 + target;
    play.close_button = close;
    if (close == IDOK) play.picture = "property-frame-size-page";
    g_play = &play;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, PlayPropertyFrame);
    frame_->m_wndStatusBar.PostMessage(WM_LBUTTONDBLCLK, MK_LBUTTON,
                                       MAKELPARAM(pane.CenterPoint().x, pane.CenterPoint().y));
    const bool closed = PumpMessagesUntil([&] { return play.step == 3 && !::IsWindow(play.sheet); }, 20000);
    ::KillTimer(nullptr, timer);
    g_play = nullptr;
    ASSERT_NE(play.step, 9) << "the frame has no Size page";
    ASSERT_TRUE(closed) << "the frame did not close (step " << play.step << ")";
    if (close == IDCANCEL) {
      PumpMessages(1500);
      unsigned now = 9;
      camera->get_eSize(&now);
      EXPECT_EQ(now, before);
      EXPECT_EQ(OpenWindowLive().CaptureWidth, start_w);
      EXPECT_EQ(OpenWindowLive().CaptureHeight, start_h);
      continue;
    }
    EXPECT_TRUE(PumpMessagesUntil(
        [] { return OpenWindowLive().CaptureWidth == 640 && OpenWindowLive().CaptureHeight == 480; }, 20000))
        << "the live window did not take 640 x 480: " << OpenWindowLive().CaptureWidth << " x "
        << OpenWindowLive().CaptureHeight;
    unsigned now = 9;
    camera->get_eSize(&now);
    EXPECT_EQ(now, static_cast<unsigned>(target));
    // The video runs on at the new size.
    PumpMessagesUntil(
        [&] {
          PackedDib* newest = GrabNewestFrame(live_, 0);
          const bool sized = newest != nullptr && newest->biWidth == 640 && newest->biHeight == 480;
          if (newest != nullptr) dib_free(newest);
          return sized;
        },
        10000);
    PackedDib* frame = GrabNewestFrame(live_, 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->biWidth, 640);
    EXPECT_EQ(frame->biHeight, 480);
    dib_free(frame);
  }
}

// The live window's status bar shows its words through the translation table, whole: under a table
// whose every text is wrapped in "[[" and "]]", the frame rate, the magnification, the picture's size
// and the marker positions of the running camera come wrapped, with no letter outside the table (the
// camera's name is its own), and each fits its pane.
TEST_F(LiveCameraFrame, APseudoTranslatedTableLeavesNoEnglishOnTheLiveWindowsStatusBar) {
  std::optional<zv::frame_test::PseudoTable> pseudo;
  pseudo.emplace();
  ASSERT_TRUE(pseudo->started());
  // As start-up does: the image windows' texts, the other modules' and the units' names.
  const zv::LibraryTranslation image_texts(zv::g_Libs.i18n_dialog);
  zv::SetImageDialogTranslation(&image_texts);
  g_app.InstallTranslations();
  zv::layers::BuildSystemUnits(nullptr, 0);
  // The frame rate is written by the frame's one-second timer.
  PumpMessagesUntil(
      [&] {
        const int rate = frame_->m_wndStatusBar.CommandToIndex(173);
        return rate >= 0 &&
               zv::test::U16(frame_->m_wndStatusBar.GetPaneText(rate).GetString()).find(u"[[") != std::u16string::npos;
      },
      5000);
  for (LONG i = 0; i < 3; ++i) g_app.OnIdle(i);
  PumpMessages(100);
  std::string shown;
  for (const std::string& p :
       zv::frame_test::StatusBarProblems(frame_->m_wndStatusBar, zv::StatusArrangement(2, false), {140}, &shown))
    ADD_FAILURE() << p;
  std::printf("status bar:%s\n", shown.c_str());
  // The panes a running camera fills are there, each through the table.
  for (UINT id : {173u, 31262u, 147u, 31259u}) {
    const int index = frame_->m_wndStatusBar.CommandToIndex(id);
    ASSERT_GE(index, 0) << id;
    const CString text = frame_->m_wndStatusBar.GetPaneText(index);
    EXPECT_NE(std::u16string(reinterpret_cast<const char16_t*>(text.GetString())).find(u"[["), std::u16string::npos)
        << id << ": " << shown;
  }
  pseudo.reset();
  zv::layers::BuildSystemUnits(nullptr, 0);   // the units' English names again
  zv::SetImageDialogTranslation(nullptr);
}

// The capture library's own small dialogs, the watermark's position and angle and the broadcast's
// address, open over the middle of the main window wherever it stands, as the program's dialogs do.
TEST_F(LiveCameraFrame, TheCaptureLibrarysDialogsOpenOverTheMiddleOfTheMainWindow) {
  auto set_water = VidlinkEntry<decltype(&::vidlink_set_water)>("vidlink_set_water");
  ASSERT_NE(set_water, nullptr);
  PackedDib* mark = dib_create(16, 16, 24, false);
  VidlinkWaterRecord record{50, {}, mark};
  ASSERT_TRUE(set_water(live_->m_Graph, &record));   // as the watermark dialog's OK hands it over
  dib_free(mark);
  // The main window away from the screen's corner and off its middle.
  frame_->SetWindowPos(nullptr, 260, 120, 900, 720, SWP_NOZORDER);
  PumpMessages(100);
  CRect main;
  ::GetWindowRect(frame_->m_hWnd, &main);
  const struct {
    const WCHAR* caption;
    UINT command;
  } dialogs[] = {{L"Move Watermark", IDM_WATER_MOVETO},
                 {L"Rotate Watermark", IDM_WATER_ROTATETO},
                 {L"Start Broadcast", IDM_START_BROADCAST}};
  for (const auto& d : dialogs) {
    SCOPED_TRACE(::testing::Message() << d.command);
    CRect shown;
    zv::test::PlayDialog(d.caption, {[&](HWND dlg) {
                           ::GetWindowRect(dlg, &shown);
                           ::PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
                         }},
                         [&] {
                           frame_->SendMessage(WM_COMMAND, d.command, 0);   // as the menu chooses it
                           return 0;
                         });
    EXPECT_NEAR(shown.CenterPoint().x, main.CenterPoint().x, 2);
    EXPECT_NEAR(shown.CenterPoint().y, main.CenterPoint().y, 2);
    EXPECT_TRUE(main.PtInRect(shown.TopLeft()));
  }
  EXPECT_FALSE(Vidlink().vidlink_fBroadcasting(live_->m_Graph));
}

// The fan, 12-bit and trigger model (DuskroverQM7, 1920 x 1200), opened from the camera list.
class LiveQm7Frame : public LiveCameraFrame {
 protected:
  static void SetUpTestSuite() {
    LiveCameraFrame::SetUpTestSuite();
    setenv("ZV_SIMULATED_CAMERAS", "Tarvek48362KPA", 1);
  }
};

TEST_F(LiveQm7Frame, TheCameraPaneGetsTheWholeCameraItsBitDepthFanRawAndTrigger) {
  IZoltcam* camera = Camera();
  ASSERT_NE(camera, nullptr);
  const CameraDeviceState& state = Pane().State();
  ASSERT_NE(state.model.productName, nullptr) << "the live window's camera has no model";
  EXPECT_EQ(std::u16string(state.model.productName), u"DuskroverQM7");
  EXPECT_EQ(Pane().DeviceKind(), 8) << "a trigger model gets the trigger kind";
  EXPECT_GE(GroupOf(Pane().m_trigger), 0) << "no trigger section";

  // Bit Depth: 8 selected, 12 offered; 12 reaches the camera and the video goes on.
  Expand(Pane().m_bitDepth);
  HWND depth = Pane().m_bitDepth.m_hWnd;
  EXPECT_EQ(ItemText(depth, IDC_BITDEPTH_HIGH), u"12 Bits");
  EXPECT_TRUE(::IsDlgButtonChecked(depth, IDC_BITDEPTH_8));
  ASSERT_TRUE(zv::test::ItemEnabled(depth, IDC_BITDEPTH_HIGH));
  ClickItem(depth, IDC_BITDEPTH_HIGH);
  int high = 0;
  PumpMessagesUntil([&] { return zv::g_CameraSdk.Zoltcam_get_Option(camera, 6, &high) == S_OK && high == 1; }, 5000);
  ASSERT_EQ(zv::g_CameraSdk.Zoltcam_get_Option(camera, 6, &high), S_OK);
  EXPECT_EQ(high, 1);
  EXPECT_TRUE(::IsDlgButtonChecked(depth, IDC_BITDEPTH_HIGH));
  EXPECT_FALSE(LivePicture().empty()) << "the live video stopped at 12 bits";
  zv::test::SaveScreenPicture("camera-pane-qm7-bit-depth");
  ClickItem(depth, IDC_BITDEPTH_8);
  PumpMessagesUntil([&] { return zv::g_CameraSdk.Zoltcam_get_Option(camera, 6, &high) == S_OK && high == 0; }, 5000);
  ASSERT_EQ(zv::g_CameraSdk.Zoltcam_get_Option(camera, 6, &high), S_OK);
  EXPECT_EQ(high, 0);

  // The fan slider shows the camera's fan and sets it.
  Expand(Pane().m_cool);
  HWND cool = Pane().m_cool.m_hWnd;
  HWND slider = ::GetDlgItem(cool, IDC_FAN_SLIDER);
  ASSERT_TRUE(::IsWindowEnabled(slider)) << "the fan slider is disabled";
  int fan = -1;
  ASSERT_EQ(camera->get_Fan(&fan), S_OK);
  EXPECT_EQ(::SendMessageW(slider, TBM_GETPOS, 0, 0), fan);
  const int most = static_cast<int>(::SendMessageW(slider, TBM_GETRANGEMAX, 0, 0));
  ASSERT_GT(most, 0);
  ::SetFocus(slider);
  const int fan_before = fan;
  zv::test::PressKey(slider, fan == most ? VK_HOME : VK_END);
  PumpMessagesUntil(
      [&] {
        const int pos = static_cast<int>(::SendMessageW(slider, TBM_GETPOS, 0, 0));
        return pos != fan_before && camera->get_Fan(&fan) == S_OK && fan == pos;
      },
      5000);
  ASSERT_EQ(camera->get_Fan(&fan), S_OK);
  EXPECT_EQ(fan, static_cast<int>(::SendMessageW(slider, TBM_GETPOS, 0, 0)));
  const CCameraBaseDlg* opened[] = {&Pane().m_trigger, &Pane().m_bitDepth};
  for (const CCameraBaseDlg* open : opened) {
    const int g = GroupOf(*open);
    const bool collapsed = Pane().IsGroupCollapsedAt(g);
    const CPoint p = Pane().GetTaskGroup(g)->m_rect.CenterPoint();   // closed again, to see Cooling
    ::PostMessageW(Pane().m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    ::PostMessageW(Pane().m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    PumpMessagesUntil([&] { return Pane().IsGroupCollapsedAt(g) != collapsed; }, 5000);
  }
  zv::test::SaveScreenPicture("camera-pane-qm7-cooling");

  // The region of interest can be applied in the running window.
  Expand(Pane().m_roi);
  EXPECT_TRUE(zv::test::ItemEnabled(Pane().m_roi.m_hWnd, IDC_ROI_APPLY));
  EXPECT_TRUE(zv::test::ItemEnabled(Pane().m_roi.m_hWnd, IDC_ROI_DEFAULTS));

  // The Resolution group of a trigger model is the trigger section; RAW is offered beside RGB.
  EXPECT_EQ(GroupOf(Pane().m_trigger), 1);
  HWND trigger = Pane().m_trigger.m_hWnd;
  std::vector<std::u16string> formats;
  const int n = static_cast<int>(::SendDlgItemMessageW(trigger, CCameraTriggerDlg::kFormat, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    WCHAR text[64] = {};
    ::SendDlgItemMessageW(trigger, CCameraTriggerDlg::kFormat, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    formats.emplace_back(reinterpret_cast<const char16_t*>(text));
  }
  EXPECT_EQ(formats, (std::vector<std::u16string>{u"RGB", u"RAW"}));
}

TEST_F(LiveQm7Frame, SecretSettingsDemosaicMethodAndStagesReachTheLiveCamera) {
  IZoltcam* camera = Camera();
  ASSERT_NE(camera, nullptr);
  const std::vector<uint8_t> before = LivePicture();
  ASSERT_FALSE(before.empty());
  zv::pane::Service().stages = 0xFFFFFFFFu;   // every stage on, as the program starts (an earlier test may differ)
  zv::test::PlayDialog(L"Secret Settings",
                       {[](HWND dlg) {
                          HWND box = ::GetDlgItem(dlg, IDC_DEMOSAIC);
                          ::SendMessageW(box, CB_SETCURSEL, 2, 0);
                          ::PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_DEMOSAIC, CBN_SELCHANGE),
                                         reinterpret_cast<LPARAM>(box));
                          ASSERT_TRUE(::IsDlgButtonChecked(dlg, IDC_STAGE_CURVE));
                          ClickItem(dlg, IDC_STAGE_CURVE);
                        },
                        [](HWND dlg) {
                          zv::test::SaveScreenPicture("service-settings-demosaic");
                          ::PostMessageW(dlg, WM_COMMAND, IDOK, 0);
                        }},
                       [&] {
                         RightClickStatusBar(frame_);
                         return 0;
                       });
  int method = -1;
  ASSERT_EQ(zv::g_CameraSdk.Zoltcam_get_Option(camera, 18, &method), S_OK);
  EXPECT_EQ(method, 2);
  IZoltcamProcessFlag* stages = nullptr;
  ASSERT_EQ(camera->QueryInterface(IID_IZoltcamProcessFlag, reinterpret_cast<void**>(&stages)), S_OK);
  int flags = 0;
  ASSERT_EQ(stages->get_ProcessFlag(&flags), S_OK);
  stages->Release();
  EXPECT_EQ(flags & 0x6, 0) << "the curve stages are still on";
  const std::vector<uint8_t> after = LivePicture();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_NE(after, before) << "the live picture did not change";
}

TEST_F(LiveQm7Frame, ASoftwareTriggerSequenceGivesTheSetNumberOfFramesInTheTriggerSectionsOwnLayout) {
  ASSERT_EQ(GroupOf(Pane().m_trigger), 1);
  Expand(Pane().m_trigger);
  HWND s = Pane().m_trigger.m_hWnd;
  // The five time fields share the trigger group's width in equal columns, inside the group.
  RECT group;
  ::GetWindowRect(::GetDlgItem(s, CCameraTriggerDlg::kTriggerGroup), &group);
  std::vector<RECT> fields;
  for (int id : {CCameraTriggerDlg::kHours, CCameraTriggerDlg::kMinutes, CCameraTriggerDlg::kSeconds,
                 CCameraTriggerDlg::kMilliseconds, CCameraTriggerDlg::kMicroseconds}) {
    RECT r;
    ::GetWindowRect(::GetDlgItem(s, id), &r);
    fields.push_back(r);
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(fields[i].left, group.left);
    EXPECT_LT(fields[i].right, group.right);
    EXPECT_NEAR(fields[i].right - fields[i].left, fields[0].right - fields[0].left, 1);
    EXPECT_GE(fields[i].right - fields[i].left, (group.right - group.left) / 5 - 30) << "a narrow field";
    if (i > 0) EXPECT_GT(fields[i].left, fields[i - 1].right);
  }
  for (int id : {CCameraTriggerDlg::kSnap, CCameraTriggerDlg::kRecord}) {
    const std::vector<COLORREF> picture = ButtonPicture(::GetDlgItem(s, id));
    EXPECT_GT(std::set<COLORREF>(picture.begin(), picture.end()).size(), 4u) << id << " has no picture";
  }
  EXPECT_FALSE(Pane().m_trigger.RecordShowsRecording());
  // A software-trigger sequence of three: three frames, then the run ends by itself.
  if (g_TriggerMode == 0) ClickItem(s, CCameraTriggerDlg::kTriggerMode);
  PumpMessagesUntil([] { return g_TriggerMode == 1; }, 5000);
  ASSERT_EQ(g_TriggerMode, 1) << "the software trigger";
  for (int id : {CCameraTriggerDlg::kHours, CCameraTriggerDlg::kMinutes, CCameraTriggerDlg::kSeconds,
                 CCameraTriggerDlg::kMicroseconds})
    ::SetDlgItemTextW(s, id, L"");
  ::SetDlgItemTextW(s, CCameraTriggerDlg::kMilliseconds, L"20");
  ::SetDlgItemTextW(s, CCameraTriggerDlg::kCount, L"3");
  PumpMessages(300);
  zv::test::SaveScreenPicture("camera-pane-qm7-trigger");
  const int before = live_->m_SeqCount;
  ClickItem(s, CCameraTriggerDlg::kSequence);
  // A run of three 20 ms slots may be over before the first look at the state: its frames show it ran.
  ASSERT_TRUE(PumpMessagesUntil([&] { return g_TriggerState == 4 || live_->m_SeqCount - before >= 3; }, 15000))
      << "the sequence does not start";
  ASSERT_TRUE(PumpMessagesUntil([] { return g_TriggerState == 0; }, 30000)) << "the sequence does not end";
  EXPECT_EQ(live_->m_SeqCount - before, 3);
  EXPECT_EQ(ItemText(s, CCameraTriggerDlg::kSequence), u"Sequence") << "the caption is back";
}

// The reference model (1920 x 1200), opened from the camera list as the user opens it.
class LiveReferenceFrame : public LiveCameraFrame {
 protected:
  static void SetUpTestSuite() {
    LiveCameraFrame::SetUpTestSuite();
    setenv("ZV_SIMULATED_CAMERAS", "Ombrel48362KPA", 1);
  }
  // Closes the fixture's window and opens the camera through its entry in the camera list.
  CScopeFrame* OpenFromCameraList() {
    live_->DestroyWindow();
    PumpMessagesUntil([&] { return frame_->m_pLiveFrame == nullptr; }, 5000);
    live_ = nullptr;
    g_app.EnumerateDevices();
    frame_->PostMessage(WM_SCOPE_REFRESHCAMERAS, 0, 1);
    PumpMessages(100);
    size_t entry = 0;
    while (g_CameraList && g_CameraList[entry].first && g_CameraList[entry].kind != 1) ++entry;
    if (!g_CameraList || !g_CameraList[entry].first) return nullptr;
    frame_->PostMessage(WM_COMMAND, zv::pane::kFirstDeviceCommand + static_cast<UINT>(entry), 0);
    PumpMessagesUntil(
        [&] {
          live_ = ImageFrameOf(frame_->m_pLiveFrame);
          return live_ && live_->m_Graph && live_->m_Camera && Vidlink().vidlink_can_grabber(live_->m_Graph, 0) &&
                 OpenWindowLive().CaptureWidth > 0;
        },
        20000);
    if (live_) frame_->PostMessage(WM_SCOPE_SHOWPANE, 24, 0);
    PumpMessages(100);
    return live_;
  }
  CLiveView* View() { return LiveViewOf(live_); }
  // The client point of a video point at the view's zoom.
  CPoint At(int vx, int vy) {
    const CRect v = View()->VideoRect();
    return CPoint(v.left + ::MulDiv(vx, OpenWindowLive().LiveZoomNum, OpenWindowLive().LiveZoomDen),
                  v.top + ::MulDiv(vy, OpenWindowLive().LiveZoomNum, OpenWindowLive().LiveZoomDen));
  }
  // A drag with the left button, as the mouse posts it.
  void Drag(CPoint from, CPoint to) {
    HWND w = View()->m_hWnd;
    ::PostMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(from.x, from.y));
    ::PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    ::PostMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((from.x + to.x) / 2, (from.y + to.y) / 2));
    ::PostMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    ::PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    PumpMessages(100);
  }
  // The size of the frames the library delivers, once it has one of the wanted size.
  bool VideoBecomes(int w, int h) {
    return PumpMessagesUntil(
        [&] {
          int vw = 0, vh = 0;
          return Vidlink().vidlink_video_size(live_->m_Graph, &vw, &vh) && vw == w && vh == h &&
                 Vidlink().vidlink_can_grabber(live_->m_Graph, 0);
        },
        20000);
  }
  // The width and height of the picture F8 grabs from the live window.
  CSize GrabbedSize() {
    PackedDib* dib = GrabNewestFrame(live_, 0);
    if (dib == nullptr) return CSize(0, 0);
    const auto* bih = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
    const CSize size(bih->biWidth, std::abs(bih->biHeight));
    dib_free(dib);
    return size;
  }
  // The text of a status-bar pane as the main window shows it after its idle update.
  std::u16string StatusPane(UINT id) {
    frame_->m_wndStatusBar.OnUpdateCmdUI(frame_, TRUE);
    const int index = frame_->m_wndStatusBar.CommandToIndex(id);
    if (index < 0) return u"<no pane>";
    CString text = frame_->m_wndStatusBar.GetPaneText(index);
    return zv::test::U16(static_cast<LPCWSTR>(text));
  }
};

TEST_F(LiveReferenceFrame,
       ARoiAppliedInTheRunningWindowMakesThePictureAndTheRecordingItsSizeAndDefaultsBringTheFullFrame) {
  ASSERT_NE(OpenFromCameraList(), nullptr) << "the camera's live window does not open";
  ASSERT_EQ(OpenWindowLive().CaptureWidth, 1920);
  ASSERT_EQ(OpenWindowLive().CaptureHeight, 1200);
  // The ROI group opened shows the ROI box over the whole picture; at 25 % its corners are dragged
  // to 320, 240 and 960, 720.
  Expand(Pane().m_roi);
  ::SendMessageW(View()->m_hWnd, WM_COMMAND, 31176, 0);
  PumpMessages(100);
  ASSERT_EQ(OpenWindowLive().LiveZoomDen, 4);
  ASSERT_TRUE(PumpMessagesUntil([&] { return View()->m_RoiRect.shown != 0; }, 5000)) << "no ROI box";
  Drag(At(0, 0), At(320, 240));
  Drag(At(static_cast<int>(View()->m_RoiRect.rect.right), static_cast<int>(View()->m_RoiRect.rect.bottom)),
       At(960, 720));
  ASSERT_EQ(View()->m_RoiRect.rect, (zv::live::RectF{320, 240, 960, 720}));
  HWND roi = Pane().m_roi.m_hWnd;
  ASSERT_TRUE(zv::test::ItemEnabled(roi, IDC_ROI_APPLY));
  ClickItem(roi, IDC_ROI_APPLY);
  ASSERT_TRUE(VideoBecomes(640, 480)) << "the running camera did not take the region";
  PumpMessagesUntil([&] { return OpenWindowLive().RoiActive && GrabbedSize() == CSize(640, 480); }, 5000);
  EXPECT_TRUE(g_app.messages.empty()) << "the region was refused";
  EXPECT_TRUE(OpenWindowLive().RoiActive);
  EXPECT_EQ(OpenWindowLive().CaptureWidth, 1920) << "the resolution is unchanged";
  int lw = 0, lh = 0;
  OpenWindowLive().ImageSize(&lw, &lh);
  EXPECT_EQ(lw, 640);
  EXPECT_EQ(lh, 480);
  EXPECT_EQ(GrabbedSize(), CSize(640, 480));
  // The size pane follows the picture with the window's next status update.
  PumpMessagesUntil([&] { return StatusPane(147).substr(0, 4) == u"640 "; }, 10000);
  const std::u16string size_text = StatusPane(147);
  EXPECT_EQ(size_text.substr(0, 4), u"640 ") << "the status bar shows another size";
  EXPECT_EQ(size_text.substr(size_text.size() - 4), u" 480");
  ::SendMessageW(View()->m_hWnd, WM_COMMAND, 31179, 0);   // 100 %: the picture as it comes
  NewFramePainted(live_);
  zv::test::SaveScreenPicture("live-roi-applied");

  // A recording made now has the region's size.
  HWND preview = Pane().m_preview.m_hWnd;
  ClickItem(preview, IDC_RECORD);
  ASSERT_TRUE(PumpMessagesUntil([&] { return Vidlink().vidlink_fCapturing(live_->m_Graph) != 0; }, 10000));
  EXPECT_FALSE(zv::test::ItemEnabled(roi, IDC_ROI_APPLY)) << "the region can change while recording";
  PumpMessagesUntil([&] { return live_->m_RecordedFrames >= 10; }, 10000);
  WCHAR file[MAX_PATH] = {};
  auto capture_file = VidlinkEntry<decltype(&::vidlink_get_capture_file)>("vidlink_get_capture_file");
  ASSERT_NE(capture_file, nullptr);
  ASSERT_GT(capture_file(live_->m_Graph, file, MAX_PATH), 0);
  ClickItem(preview, IDC_RECORD);
  ASSERT_TRUE(PumpMessagesUntil([&] { return Vidlink().vidlink_fCapturing(live_->m_Graph) == 0; }, 10000));
  const std::string path = zv::live_test::UnixPath(reinterpret_cast<const char16_t*>(file));
  ASSERT_FALSE(path.empty());
  const std::string probe_command =
      "/usr/bin/ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" + path +
      "' 2>/dev/null";
  // The file is read once the writer has closed it: until then the reader finds no stream.
  PumpMessagesUntil(
      [&] {
        FILE* early = popen(probe_command.c_str(), "r");
        if (early == nullptr) return true;
        int w = 0, h = 0;
        const bool read = std::fscanf(early, "%d,%d", &w, &h) == 2;
        pclose(early);
        return read;
      },
      5000);
  FILE* probe = popen(probe_command.c_str(), "r");
  ASSERT_NE(probe, nullptr);
  int fw = 0, fh = 0;
  const int fields = std::fscanf(probe, "%d,%d", &fw, &fh);
  pclose(probe);
  ASSERT_EQ(fields, 2) << path;
  EXPECT_EQ(fw, 640);
  EXPECT_EQ(fh, 480);
  ::DeleteFileW(file);

  // Defaults: the full frame again.
  ASSERT_TRUE(PumpMessagesUntil([&] { return zv::test::ItemEnabled(roi, IDC_ROI_DEFAULTS); }, 5000));
  ClickItem(roi, IDC_ROI_DEFAULTS);
  ASSERT_TRUE(VideoBecomes(1920, 1200)) << "Defaults did not bring the full frame back";
  PumpMessagesUntil([&] { return !OpenWindowLive().RoiActive && GrabbedSize() == CSize(1920, 1200); }, 5000);
  EXPECT_FALSE(OpenWindowLive().RoiActive);
  OpenWindowLive().ImageSize(&lw, &lh);
  EXPECT_EQ(lw, 1920);
  EXPECT_EQ(GrabbedSize(), CSize(1920, 1200));
  EXPECT_TRUE(g_app.messages.empty());
}

// Two simulated cameras of one model: the camera list names both, and each opens in a live window
// of its own with its own camera.
class LiveTwinCameras : public LiveCameraFrame {
 protected:
  static void SetUpTestSuite() {
    LiveCameraFrame::SetUpTestSuite();
    setenv("ZV_SIMULATED_CAMERAS", "Ketlar27195KPB,Ketlar27195KPB", 1);
  }
};

TEST_F(LiveTwinCameras, TheCameraListNamesEveryCameraAndEachOpensItsOwn) {
  live_->DestroyWindow();   // the window of the fixture goes; the user opens the cameras from the list
  PumpMessagesUntil([&] { return frame_->m_pLiveFrame == nullptr; }, 5000);
  ASSERT_EQ(frame_->m_pLiveFrame, nullptr);
  g_app.EnumerateDevices();
  frame_->PostMessage(WM_SCOPE_REFRESHCAMERAS, 0, 1);
  PumpMessages(100);
  std::vector<std::pair<size_t, std::u16string>> own;   // (list index, display name)
  for (size_t i = 0; g_CameraList && g_CameraList[i].first; ++i)
    if (g_CameraList[i].kind == 1) own.emplace_back(i, reinterpret_cast<const char16_t*>(g_CameraList[i].display));
  ASSERT_EQ(own.size(), 2u);
  ASSERT_GT(own[0].second.size(), 3u);
  const std::u16string product = own[0].second.substr(0, own[0].second.size() - 3);
  EXPECT_EQ(own[0].second, product + u" #1");
  EXPECT_EQ(own[1].second, product + u" #2");
  zv::test::SaveScreenPicture("camera-list-two-cameras");
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    frame_->PostMessage(WM_COMMAND, zv::pane::kFirstDeviceCommand + static_cast<UINT>(own[n].first), 0);
    CScopeFrame* live = nullptr;
    ASSERT_TRUE(PumpMessagesUntil(
        [&] {
          live = ImageFrameOf(frame_->m_pLiveFrame);
          return live && live->m_Graph && Vidlink().vidlink_can_grabber(live->m_Graph, 0) && live->m_Camera &&
                 OpenWindowLive().CaptureWidth > 0;
        },
        20000))
        << "the camera's live window does not open";
    WCHAR title[200] = {};
    ::GetWindowTextW(live->m_hWnd, title, 200);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(title)), u"Video - " + own[n].second);
    IZoltcamIndex* index = nullptr;
    ASSERT_EQ(
        static_cast<IZoltcam*>(live->m_Camera)->QueryInterface(IID_IZoltcamIndex, reinterpret_cast<void**>(&index)),
        S_OK);
    int which = -1;
    ASSERT_EQ(index->get_Index(&which), S_OK);
    index->Release();
    EXPECT_EQ(which, n) << "the entry opened another camera";
    PackedDib* picture = GrabNewestFrame(live, 0);
    ASSERT_NE(picture, nullptr) << "no picture";
    const auto* bytes = reinterpret_cast<const uint8_t*>(picture);
    const auto [low, high] = std::minmax_element(bytes + sizeof(BITMAPINFOHEADER), bytes + dib_block_size(picture));
    EXPECT_GT(*high - *low, 100) << "a flat picture";
    dib_free(picture);
    NewFramePainted(live);
    if (n == 1) zv::test::SaveScreenPicture("camera-list-second-camera-live");
    live->DestroyWindow();
    PumpMessagesUntil([&] { return frame_->m_pLiveFrame == nullptr; }, 5000);
  }
}

// The 12-bit colour model without a trigger (DuskroverPilotc, 1280 x 960), opened from the camera
// list.
class LiveDeepBayerCamera : public LiveCameraFrame {
 protected:
  static void SetUpTestSuite() {
    LiveCameraFrame::SetUpTestSuite();
    setenv("ZV_SIMULATED_CAMERAS", "Ketlar27195KPBV2", 1);
  }
  // The camera's live window, opened as a user opens it: its entry of the camera list.
  CScopeFrame* OpenFromCameraList() {
    live_->DestroyWindow();
    PumpMessagesUntil([&] { return frame_->m_pLiveFrame == nullptr; }, 5000);
    g_app.EnumerateDevices();
    frame_->PostMessage(WM_SCOPE_REFRESHCAMERAS, 0, 1);
    PumpMessages(100);
    for (size_t i = 0; g_CameraList && g_CameraList[i].first; ++i)
      if (g_CameraList[i].kind == 1)
        frame_->PostMessage(WM_COMMAND, zv::pane::kFirstDeviceCommand + static_cast<UINT>(i), 0);
    CScopeFrame* live = nullptr;
    PumpMessagesUntil(
        [&] {
          live = ImageFrameOf(frame_->m_pLiveFrame);
          return live && live->m_Graph && live->m_Camera && Vidlink().vidlink_can_grabber(live->m_Graph, 0);
        },
        20000);
    live_ = live;
    return live;
  }
  // RAW chosen as the Resolution group's capture format, as a user picks it, until raw frames come.
  void ChooseRawFormat() {
    HWND preview = Pane().m_preview.m_hWnd;
    HWND formats = ::GetDlgItem(preview, IDC_CAPTURE_FORMAT);
    const LRESULT raw =
        ::SendMessageW(formats, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"RAW"));
    ASSERT_GE(raw, 0) << "RAW is not offered";
    ::SendMessageW(formats, CB_SETCURSEL, static_cast<WPARAM>(raw), 0);
    ::PostMessageW(preview, WM_COMMAND, MAKEWPARAM(IDC_CAPTURE_FORMAT, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(formats));
    ASSERT_TRUE(PumpMessagesUntil([&] { return Vidlink().vidlink_can_grabber(live_->m_Graph, 1) != 0; }, 20000))
        << "no raw frames in raw mode";
  }
};

using zv::test::Shell;

// Debian's python3, which its python3-astropy and python3-tifffile serve (a python3 earlier on the
// PATH may have neither).
std::string Python() {
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

bool PythonReads(const char* module) {
  return system((Python() + " -c 'import " + module + "' >/dev/null 2>&1").c_str()) == 0;
}

// Reads a raw capture back with a reader of its own (astropy for FITS, tifffile for DNG) and compares
// its samples with the expected words (a file of little-endian 16-bit samples, rows from the top):
// "same <height> <width> <max>" when every sample is equal, else what differs.
constexpr char kReadBack[] = R"(import sys
import numpy as np
kind, path, expected, w, h = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
want = np.fromfile(expected, dtype='<u2').reshape(h, w)
if kind == 'fits':
    from astropy.io import fits
    with fits.open(path) as f:
        hdu = f[0]
        got = hdu.data
        extra = 'BITPIX=%d' % hdu.header['BITPIX']
else:
    import tifffile
    with tifffile.TiffFile(path) as t:
        page = t.pages[0]
        got = page.asarray()
        extra = 'photometric=%d bits=%d white=%s' % (int(page.photometric), page.bitspersample,
                                                   page.tags['WhiteLevel'].value if 'WhiteLevel' in page.tags else '-')
if got.shape != want.shape:
    print('shape', got.shape, extra)
elif not np.array_equal(got.astype(np.int64), want.astype(np.int64)):
    print('differ', int((got.astype(np.int64) != want).sum()), extra)
else:
    print('same', h, w, int(got.max()), extra)
)";

// What the property frame showed: its title and its tab count; it is closed once seen.
struct SeenFrame {
  std::u16string title;
  int tabs = 0;
  bool closed = false;
};
SeenFrame* g_seenFrame = nullptr;

BOOL CALLBACK FindPropertyFrame(HWND hwnd, LPARAM) {
  HWND tab = ::FindWindowExW(hwnd, nullptr, L"SysTabControl32", nullptr);
  if (!::IsWindowVisible(hwnd) || tab == nullptr || g_seenFrame == nullptr || g_seenFrame->closed) return TRUE;
  WCHAR text[200] = {};
  ::GetWindowTextW(hwnd, text, 200);
  g_seenFrame->title = reinterpret_cast<const char16_t*>(text);
  g_seenFrame->tabs = static_cast<int>(::SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
  g_seenFrame->closed = true;
  ::PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
  return FALSE;
}

void CALLBACK WatchForPropertyFrame(HWND, UINT, UINT_PTR, DWORD) {
  ::EnumThreadWindows(::GetCurrentThreadId(), FindPropertyFrame, 0);
}

TEST_F(LiveDeepBayerCamera, TheDriversPropertyFrameOpensFromTheStatusBarNamedForTheCamera) {
  ASSERT_NE(OpenFromCameraList(), nullptr) << "the camera's live window does not open";
  WCHAR title[200] = {};
  ::GetWindowTextW(live_->m_hWnd, title, 200);
  std::u16string name = reinterpret_cast<const char16_t*>(title);
  ASSERT_EQ(name.rfind(u"Video - ", 0), 0u) << "the live window's title names its camera";
  name = name.substr(8);
  const int index = frame_->m_wndStatusBar.CommandToIndex(173);
  ASSERT_GE(index, 0) << "no frame-rate pane";
  CRect pane;
  frame_->m_wndStatusBar.GetItemRect(index, &pane);
  SeenFrame seen;
  g_seenFrame = &seen;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, WatchForPropertyFrame);
  frame_->m_wndStatusBar.PostMessage(WM_LBUTTONDBLCLK, MK_LBUTTON,
                                     MAKELPARAM(pane.CenterPoint().x, pane.CenterPoint().y));
  PumpMessagesUntil([&] { return seen.closed; }, 15000);
  ::KillTimer(nullptr, timer);
  g_seenFrame = nullptr;
  ASSERT_TRUE(seen.closed) << "no property frame opened";
  EXPECT_EQ(std::string(seen.title.begin(), seen.title.end()),
            "Properties for " + std::string(name.begin(), name.end()));
  EXPECT_GT(seen.tabs, 1) << "the camera's pages are not there";
}

TEST_F(LiveDeepBayerCamera, RawCapturesHoldTheSensorsTwelveBitSamplesInFitsAndDng) {
  const bool fits_reader = PythonReads("astropy.io.fits"), dng_reader = PythonReads("tifffile");
  if (!fits_reader && !dng_reader)
    GTEST_SKIP() << "the raw files are read back by python3 with astropy (python3-astropy) and tifffile "
                    "(python3-tifffile): neither is installed";
  g_app.InstallImageWindowServices();   // the codec that writes DNG files, as start-up hands it over
  ASSERT_NE(OpenFromCameraList(), nullptr) << "the camera's live window does not open";
  frame_->PostMessage(WM_SCOPE_SHOWPANE, 24, 0);
  PumpMessages(100);
  // 12 bits in the Bit Depth group, RAW as the capture format of the Resolution group.
  Expand(Pane().m_bitDepth);
  ClickItem(Pane().m_bitDepth.m_hWnd, IDC_BITDEPTH_HIGH);
  PumpMessagesUntil(
      [&] {
        int high = 0;
        return zv::g_CameraSdk.Zoltcam_get_Option(Camera(), 6, &high) == S_OK && high == 1;
      },
      5000);
  ASSERT_NO_FATAL_FAILURE(ChooseRawFormat());
  // Paused, every capture holds the frame on the screen.
  frame_->SendMessage(WM_COMMAND, ID_PAUSE, 0);
  ASSERT_TRUE(PumpMessagesUntil([&] { return Vidlink().vidlink_get_state(live_->m_Graph) == 2; }, 5000));
  PictureHoldsStill(1);
  const std::u16string folder = zv::live_test::TempFolder(u"zv_raw_captures\\");
  const std::string script = zv::live_test::UnixPath(folder) + "read_back.py";
  if (FILE* f = fopen(script.c_str(), "w")) {
    fputs(kReadBack, f);
    fclose(f);
  }
  struct Case {
    bool astronomy, available;
    const char16_t* name;
    const char* kind;
  };
  for (Case c : {Case{true, fits_reader, u"frame.fit", "fits"}, Case{false, dng_reader, u"frame.dng", "dng"}}) {
    SCOPED_TRACE(c.kind);
    if (!c.available) continue;
    zv::views::Services().astronomy = c.astronomy;
    const std::u16string path = folder + c.name;
    ::DeleteFileW(W(path));
    zv::test::PlayDialog(L"Save As",
                         {[&](HWND d) {
                            HWND name = ::GetDlgItem(d, 1148);
                            if (name == nullptr) name = ::GetDlgItem(d, 1152);
                            ::SetWindowTextW(name, W(path));
                          },
                          [&](HWND d) { ClickItem(d, IDOK); }},
                         [&] { return frame_->SendMessage(WM_COMMAND, IDM_CAPTURE, 0); });
    // The sensor's words as the live window holds them.
    PackedDib* frame = GrabNewestFrame(live_, 1);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->biBitCount, 12);
    const int w = frame->biWidth, h = frame->biHeight;
    const std::string expected = zv::live_test::UnixPath(folder) + "expected.raw";
    if (FILE* f = fopen(expected.c_str(), "wb")) {
      fwrite(reinterpret_cast<const uint8_t*>(frame) + frame->biSize, 2, static_cast<size_t>(w) * h, f);
      fclose(f);
    }
    dib_free(frame);
    const std::string answer = Shell(Python() + " '" + script + "' " + c.kind + " '" + zv::live_test::UnixPath(path) +
                                     "' '" + expected + "' " + std::to_string(w) + " " + std::to_string(h) + " 2>&1");
    std::istringstream words(answer);
    std::string verdict;
    int rows = 0, columns = 0, maximum = 0;
    words >> verdict >> rows >> columns >> maximum;
    EXPECT_EQ(verdict, "same") << answer << (g_app.messages.empty() ? "" : " (a message was shown)");
    EXPECT_EQ(rows, 960);
    EXPECT_EQ(columns, 1280);
    EXPECT_GT(maximum, 255) << "no samples above 8 bits: " << answer;
    EXPECT_LE(maximum, 4095) << answer;
    if (!c.astronomy) {
      EXPECT_NE(answer.find("photometric=32803 bits=16 white=4095"), std::string::npos) << answer;
    }
  }
}

// Bit Depth in raw mode: each change connects the pins again with the raw type of the new depth, so
// the raw grab and a raw FITS capture hold the sensor's samples at that depth at once; a recording of
// raw frames keeps its depth and the user is told.
TEST_F(LiveDeepBayerCamera, TheBitDepthChangedInRawModeReachesTheRawCapturesAtOnce) {
  const bool fits_reader = PythonReads("astropy.io.fits");
  g_app.InstallImageWindowServices();
  ASSERT_NE(OpenFromCameraList(), nullptr) << "the camera's live window does not open";
  frame_->PostMessage(WM_SCOPE_SHOWPANE, 24, 0);
  PumpMessages(100);
  // RAW chosen at 8 bits: the pins connect with byte samples.
  Expand(Pane().m_bitDepth);
  ClickItem(Pane().m_bitDepth.m_hWnd, IDC_BITDEPTH_8);
  PumpMessagesUntil(
      [&] {
        int high = 1;
        return zv::g_CameraSdk.Zoltcam_get_Option(Camera(), 6, &high) == S_OK && high == 0;
      },
      5000);
  ASSERT_NO_FATAL_FAILURE(ChooseRawFormat());
  HWND preview = Pane().m_preview.m_hWnd;
  const std::u16string folder = zv::live_test::TempFolder(u"zv_raw_depths\\");
  const std::string script = zv::live_test::UnixPath(folder) + "read_back.py";
  if (FILE* f = fopen(script.c_str(), "w")) {
    fputs(kReadBack, f);
    fclose(f);
  }
  zv::views::Services().astronomy = true;   // raw captures go to FITS
  auto grab_depth = [&] {
    PackedDib* frame = GrabNewestFrame(live_, 1);
    const int bits = frame != nullptr ? frame->biBitCount : 0;
    if (frame != nullptr) dib_free(frame);
    return bits;
  };
  double mean_at[2] = {0, 0};   // 8 bits, 12 bits: the mean sample in units of 8 bits
  for (int depth : {12, 8, 12}) {
    SCOPED_TRACE(std::to_string(depth) + " bits");
    ClickItem(Pane().m_bitDepth.m_hWnd, depth == 8 ? IDC_BITDEPTH_8 : IDC_BITDEPTH_HIGH);
    ASSERT_TRUE(PumpMessagesUntil([&] { return grab_depth() == depth; }, 20000))
        << "the raw grab stays at " << grab_depth() << " bits";
    // Paused, the capture and the grab hold the same frame.
    frame_->SendMessage(WM_COMMAND, ID_PAUSE, 0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Vidlink().vidlink_get_state(live_->m_Graph) == 2; }, 5000));
    PictureHoldsStill(1);
    PackedDib* frame = GrabNewestFrame(live_, 1);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->biBitCount, depth);
    const int w = frame->biWidth, h = frame->biHeight;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<uint16_t> words(count);
    const auto* samples = reinterpret_cast<const uint8_t*>(frame) + frame->biSize;
    for (size_t i = 0; i < count; ++i)
      words[i] = depth > 8 ? static_cast<uint16_t>(samples[2 * i] | samples[2 * i + 1] << 8) : samples[i];
    dib_free(frame);
    const uint16_t top = *std::max_element(words.begin(), words.end());
    double sum = 0;
    for (uint16_t v : words) sum += v;
    mean_at[depth > 8 ? 1 : 0] = sum / static_cast<double>(count) / (depth > 8 ? 16.0 : 1.0);
    if (depth > 8) {
      EXPECT_GT(top, 255) << "no samples above 8 bits";
      EXPECT_LE(top, 4095);
    } else {
      EXPECT_LE(top, 255);
    }
    if (fits_reader) {
      const std::u16string path = folder + u"depth" + (depth > 8 ? u"12" : u"8") + u".fit";
      ::DeleteFileW(W(path));
      zv::test::PlayDialog(L"Save As",
                           {[&](HWND d) {
                              HWND name = ::GetDlgItem(d, 1148);
                              if (name == nullptr) name = ::GetDlgItem(d, 1152);
                              ::SetWindowTextW(name, W(path));
                            },
                            [&](HWND d) { ClickItem(d, IDOK); }},
                           [&] { return frame_->SendMessage(WM_COMMAND, IDM_CAPTURE, 0); });
      const std::string expected = zv::live_test::UnixPath(folder) + "expected.raw";
      if (FILE* f = fopen(expected.c_str(), "wb")) {
        fwrite(words.data(), 2, count, f);
        fclose(f);
      }
      const std::string answer = Shell(Python() + " '" + script + "' fits '" + zv::live_test::UnixPath(path) + "' '" +
                                       expected + "' " + std::to_string(w) + " " + std::to_string(h) + " 2>&1");
      EXPECT_EQ(answer.rfind("same", 0), 0u) << answer;
      EXPECT_NE(answer.find(depth > 8 ? "BITPIX=16" : "BITPIX=8"), std::string::npos) << answer;
    }
    frame_->SendMessage(WM_COMMAND, ID_PAUSE, 0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Vidlink().vidlink_get_state(live_->m_Graph) == 1; }, 5000));
  }
  // The same scene at both depths: the 12-bit samples are the 8-bit ones with four more bits.
  EXPECT_NEAR(mean_at[1], mean_at[0], 0.15 * mean_at[0] + 2);

  // Recording raw frames: the depth stays, with a message.
  g_app.messages.clear();
  ClickItem(preview, IDC_RECORD);
  ASSERT_TRUE(PumpMessagesUntil([&] { return Vidlink().vidlink_fCapturing(live_->m_Graph) != 0; }, 10000))
      << "no recording started";
  ASSERT_TRUE(PumpMessagesUntil([&] { return Pane().m_preview.RecordShowsRecording(); }, 5000));
  ClickItem(Pane().m_bitDepth.m_hWnd, IDC_BITDEPTH_8);
  PumpMessagesUntil([&] { return !g_app.messages.empty(); }, 5000);
  PumpMessages(100);   // a second message would come now
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_NE(g_app.messages[0].find(u"recording"), std::u16string::npos);
  EXPECT_TRUE(Vidlink().vidlink_fCapturing(live_->m_Graph) != 0) << "the recording was stopped";
  EXPECT_EQ(grab_depth(), 12);
  EXPECT_EQ(::SendDlgItemMessageW(Pane().m_bitDepth.m_hWnd, IDC_BITDEPTH_HIGH, BM_GETCHECK, 0, 0), BST_CHECKED);
  int high = 0;
  zv::g_CameraSdk.Zoltcam_get_Option(Camera(), 6, &high);
  EXPECT_EQ(high, 1);
  ClickItem(preview, IDC_RECORD);
  ASSERT_TRUE(PumpMessagesUntil([&] { return Vidlink().vidlink_fCapturing(live_->m_Graph) == 0; }, 10000));
}

}   // namespace
