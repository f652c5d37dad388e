// The live window's readouts and controls as a user meets them, on a simulated camera with a guide
// port behind BRENORCAM in an MDI frame of the test: the status panes (shown in a status bar of the
// test, as the main frame's would), pause and resume, seeking in a played file and stepping through a
// SER file, the overlay marker in the shown picture, the watermark's move to zero, broadcasting on the
// address the user gives until stopped, the ST4 test dialog and the camera pane attached while the graph runs.
// clang-format off
#include "app/common/settings/tests/memory_profile.h"
#include "app/views/live/tests/live_test_host.h"
#include "tests/support/screen_picture.h"
#include "tests/support/test_files.h"

#include <commctrl.h>
// clang-format on

#include <unistd.h>   // getpid: unique among the window tests, which each have a wineserver of their own

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/camera/pane/camera_pane.h"
#include "app/camera/pane/pane_services.h"
#include "app/image/core/dib.h"
#include "app/layers/core/shapes.h"
#include "app/views/frame/ser_frame.h"
#include "app/views/live/live_readout_text.h"
#include "app/views/live/st4_dialog.h"
#include "app/views/live/st4_dialog_res.h"
#include "app/views/view/view_services.h"
#include "shared/camera_interfaces.h"

// clang-format off
#include "tests/support/native_headers_begin.h"
#include <opencv2/videoio.hpp>
#include "tests/support/native_headers_end.h"
// clang-format on

namespace {

using zv::live_test::Capture;
using zv::live_test::HeapCopy;
using zv::live_test::OpenWindowLive;
using zv::live_test::UnixPath;
using zv::live_test::W;
using zv::test::PumpMessages;
using zv::test::PumpMessagesUntil;
using zv::test::PumpPosted;

// The simulated model with a guide port.
constexpr char kSt4Model[] = "Tarvek48362KPA";

zv::live_test::TestApp g_app;

// The main frame's part: the messages it gets from the live frame are kept.
class CHostFrame : public CMDIFrameWndEx {
 public:
  std::vector<std::pair<UINT, WPARAM>> got;
  std::pair<WPARAM, LPARAM> frame_pos{static_cast<WPARAM>(-1), -1};

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_SCOPE_SHOWPANE || msg == WM_SCOPE_UPDATEUI) got.emplace_back(msg, wParam);
    if (msg == WM_SCOPE_FRAMEPOS) frame_pos = {wParam, lParam};
    return CMDIFrameWndEx::WindowProc(msg, wParam, lParam);
  }
};

using MemoryProfile = zv::test::MemoryProfile;

// The view repainted from the newest frame, then captured.
std::vector<uint8_t> Shown(HWND view) {
  InvalidateRect(view, nullptr, FALSE);
  UpdateWindow(view);
  return Capture(view);
}

// Pumps until the view shows the same picture twice, 300 ms apart (a video that stands still and
// whose last frame on its way has come); false after 10 s.
bool WaitForStandingPicture(HWND view) {
  std::vector<uint8_t> last = Shown(view);
  return PumpMessagesUntil([&] {
    PumpMessages(300);
    std::vector<uint8_t> now = Shown(view);
    const bool same = now == last;
    last = std::move(now);
    return same;
  });
}

size_t CountColour(const std::vector<uint8_t>& rows, uint8_t r, uint8_t g, uint8_t b) {
  size_t n = 0;
  for (size_t i = 0; i + 2 < rows.size(); i += 3) n += rows[i] == b && rows[i + 1] == g && rows[i + 2] == r;
  return n;
}

// A command's update handler as a menu would run it.
struct UiState : CCmdUI {
  BOOL enabled = FALSE;
  int checked = -1;
  std::u16string text;
  void Enable(BOOL on) override { enabled = on; }
  void SetCheck(int c) override { checked = c; }
  void SetText(LPCWSTR t) override { text = reinterpret_cast<const char16_t*>(t); }
};
UiState Update(CCmdTarget* target, UINT id) {
  UiState ui;
  ui.m_nID = id;
  target->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
  return ui;
}

std::u16string Text(HWND w) {
  WCHAR t[256] = {};
  GetWindowTextW(w, t, 256);
  return reinterpret_cast<const char16_t*>(t);
}

class LiveReadouts : public zv::live_test::LiveHostTest<CHostFrame> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(RegisterCamera(kSt4Model)); }
  static void TearDownTestSuite() { UnregisterCamera(); }
  void SetUp() override {
    g_app.messages.clear();
    ASSERT_TRUE(OpenHost(1000, 760, L"readouts"));
    // The status bar the main frame would show, one part per pane.
    status_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_POPUP | WS_VISIBLE, 0, 760, 1000, 24, host_->m_hWnd, nullptr,
                              nullptr, nullptr);
    const int right[] = {150, 330, 430, 540, 660, 1000};
    SendMessageW(status_, SB_SETPARTS, 6, reinterpret_cast<LPARAM>(right));
    auto& svc = zv::views::Services();
    svc.profile = &profile_;
    svc.profile_writer = &profile_;
    svc.set_pane_text = [this](UINT pane, const std::u16string& text) {
      panes_[pane] = text;
      const int part = pane == kPaneVideoName     ? 0
                       : pane == kPaneFrameRate   ? 1
                       : pane == kPaneTemperature ? 2
                       : pane == kPaneImageSize   ? 3
                       : pane == kPaneTimeLeft    ? 4
                       : pane == kPanePosition    ? 5
                                                  : -1;
      if (part >= 0) SendMessageW(status_, SB_SETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(W(text)));
    };
    folder_ = zv::live_test::TempFolder(u"zv_live_readouts");
    PumpPosted();
  }
  void TearDown() override {
    auto& svc = zv::views::Services();
    svc.set_pane_text = nullptr;
    svc.profile = nullptr;
    svc.profile_writer = nullptr;
    live_services_.attachCameraToPanes = nullptr;
    live_services_.setCameraPaneState = nullptr;
    if (status_) DestroyWindow(status_);
    CloseHost();
    PumpPosted();
  }

  // A motion-JPEG file of the given seconds at 10 frames a second, each frame a different grey.
  std::u16string WriteVideo(int seconds) {
    const std::u16string path = folder_ + u"\\readouts.avi";
    DeleteFileW(W(path));
    cv::VideoWriter out(UnixPath(path), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10, cv::Size(160, 120));
    if (!out.isOpened()) return u"";
    for (int i = 0; i < seconds * 10; ++i)
      out.write(cv::Mat(120, 160, CV_8UC3, cv::Scalar::all(i * 255 / (seconds * 10))));
    out.release();
    return path;
  }

  HWND status_ = nullptr;
  MemoryProfile profile_;
  std::map<UINT, std::u16string> panes_;
  std::u16string folder_;
};

TEST_F(LiveReadouts, TheStatusPanesShowAPlausibleFrameRateTheSizeTheNameAndTheOverlayPositions) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(PumpMessagesUntil([&] { return !panes_[kPaneFrameRate].empty(); }, 20000)) << "no frame-rate readout";
  // "<frames> frames, <rate> fps": frames counted so far and a rate a camera can have, once a few
  // frames are in and the rate has been measured over them.
  unsigned frames = 0;
  double fps = 0;
  PumpMessagesUntil(
      [&] {
        return std::sscanf(LiveUtf8(panes_[kPaneFrameRate]).c_str(), "%u frames, %lf fps", &frames, &fps) == 2 &&
               frames > 3 && fps > 1.0;
      },
      20000);
  const std::string rate = LiveUtf8(panes_[kPaneFrameRate]);
  ASSERT_EQ(std::sscanf(rate.c_str(), "%u frames, %lf fps", &frames, &fps), 2) << rate;
  EXPECT_GT(frames, 3u) << rate;
  EXPECT_GT(fps, 1.0) << rate;
  EXPECT_LT(fps, 200.0) << rate;
  const std::u16string size = LiveFormat(u"%d x %d", OpenWindowLive().CaptureWidth, OpenWindowLive().CaptureHeight);
  EXPECT_EQ(panes_[kPaneImageSize], size);
  EXPECT_EQ(panes_[kPaneVideoName], u"BRENORCAM");
  EXPECT_EQ(panes_[kPanePosition].rfind(u"Marker: 0, 0", 0), 0u) << LiveUtf8(panes_[kPanePosition]);
  EXPECT_EQ(panes_[kPaneMagnification], u"Pixel: 0");
  // A camera that reports its temperature shows it in degrees.
  short tenths = 0;
  if (static_cast<IZoltcam*>(frame->m_Camera)->get_Temperature(&tenths) == S_OK) {
    EXPECT_EQ(panes_[kPaneTemperature], zv::live::TemperatureText(tenths, true, u"\u00b0C"));
  }
  // A 3-second exposure counts down from 03 / 03 once a second.
  const DWORD countdown_start = ::GetTickCount();
  frame->StartExposureCountdown(3);
  const unsigned factor = frame->m_ExposureFactor;
  EXPECT_EQ(panes_[kPaneTimeLeft], u"Time left: " + zv::live::CountdownText(3 * factor, 3, factor, u"x"));
  // The countdown's timer ticks every second; a loaded machine may hand the ticks over late, and two
  // of them between two looks: the pane shows the step the count reached.
  ASSERT_TRUE(PumpMessagesUntil([&] { return frame->m_ExposureLeft < 3 * factor; }, 10000)) << frame->m_ExposureLeft;
  const unsigned left = frame->m_ExposureLeft;
  // One step a tick: never further down than the seconds gone by allow.
  EXPECT_GE(left + 1 + (::GetTickCount() - countdown_start) / 1000, 3 * factor) << left;
  EXPECT_EQ(panes_[kPaneTimeLeft], u"Time left: " + zv::live::CountdownText(left, 3, factor, u"x"));
  zv::test::SaveScreenPicture("live-readouts");
  if (std::getenv("ZV_SCREENSHOT_DIR")) PumpMessages(1000);
  // Closing the window leaves the panes with nothing to show.
  SendMessageW(frame->m_hWnd, WM_CLOSE, 0, 0);
  PumpMessagesUntil([] { return g_ImageViews.empty(); });
  EXPECT_TRUE(g_ImageViews.empty());
}

TEST_F(LiveReadouts, TheStatusBarShowsTheRecordingItsFileAndFramesAndAFolderThatIsGoneSaysWhy) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  const std::u16string folder = folder_ + u"\\recording";
  CreateDirectoryW(W(folder), nullptr);
  lstrcpynW(frame->m_CaptureFolder, W(folder), 260);
  // A long exposure's countdown, nearly run down before the recording starts.
  frame->StartExposureCountdown(40);
  const unsigned full = 40 * frame->m_ExposureFactor;
  frame->m_ExposureLeft = 1;
  SendMessageW(frame->m_hWnd, WM_COMMAND, IDM_RECORD, 0);   // F9
  ASSERT_NE(Vidlink().vidlink_fCapturing(frame->m_Graph), 0);
  ASSERT_TRUE(PumpMessagesUntil([&] { return frame->m_RecordedFrames >= 3; }, 30000));
  // "Recording: <file>, <n> frames" with the file in the chosen folder and the frames counted so far.
  const std::string prefix = "Recording: " + LiveUtf8(folder) + "\\Video_";
  PumpMessagesUntil([&] {
    const std::string text = LiveUtf8(panes_[kPaneVideoName]);
    const size_t at = text.rfind(", ");
    unsigned n = 0;
    return text.rfind("Recording: ", 0) == 0 && at != std::string::npos &&
           std::sscanf(text.c_str() + at, ", %u frames", &n) == 1 && n > 0;
  });
  const std::string shown = LiveUtf8(panes_[kPaneVideoName]);
  EXPECT_EQ(shown.rfind(prefix, 0), 0u) << shown;
  const size_t comma = shown.rfind(", ");
  ASSERT_NE(comma, std::string::npos) << shown;
  unsigned counted = 0;
  ASSERT_EQ(std::sscanf(shown.c_str() + comma, ", %u frames", &counted), 1) << shown;
  EXPECT_GT(counted, 0u);
  EXPECT_LE(counted, frame->m_RecordedFrames);
  EXPECT_GE(frame->m_ExposureLeft, full - 2) << "each recorded frame starts the countdown again";
  const int right[] = {560, 700, 780, 860, 960, 1000};   // room for the recording's text in the picture
  SendMessageW(status_, SB_SETPARTS, 6, reinterpret_cast<LPARAM>(right));
  frame->UpdateStatusPanes();
  if (std::getenv("ZV_SCREENSHOT_DIR")) PumpMessages(200);
  zv::test::SaveScreenPicture("live-recording-status");
  if (std::getenv("ZV_SCREENSHOT_DIR")) PumpMessages(2500);   // taken by a process of the host not waited for

  SendMessageW(frame->m_hWnd, WM_COMMAND, IDM_RECORD, 0);   // stop
  ASSERT_TRUE(PumpMessagesUntil([&] { return Vidlink().vidlink_fCapturing(frame->m_Graph) == 0; }, 20000));
  PumpMessagesUntil([&] { return panes_[kPaneVideoName].rfind(u"Recorded: ", 0) == 0; });
  PumpPosted();   // the count the library reported last
  const std::u16string file = frame->m_RecordFile;
  EXPECT_EQ(panes_[kPaneVideoName], LiveFormat(u"Recorded: %s, %u frames", LiveUtf8(file).c_str(),
                                               static_cast<unsigned>(frame->m_RecordedFrames)));
  cv::VideoCapture video(UnixPath(file), cv::CAP_ANY);
  ASSERT_TRUE(video.isOpened()) << LiveUtf8(file);
  unsigned frames = 0;
  for (cv::Mat m; video.read(m);) ++frames;
  EXPECT_EQ(frames, frame->m_RecordedFrames) << "the count shown is the count in the file";
  EXPECT_TRUE(g_app.messages.empty());

  // A record folder that is gone: nothing starts, and the message says why.
  lstrcpynW(frame->m_CaptureFolder, W(folder + u"\\gone"), 260);
  SendMessageW(frame->m_hWnd, WM_COMMAND, IDM_RECORD, 0);
  EXPECT_EQ(Vidlink().vidlink_fCapturing(frame->m_Graph), 0);
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_NE(g_app.messages[0].find(u"could not start"), std::u16string::npos) << LiveUtf8(g_app.messages[0]);
  EXPECT_NE(g_app.messages[0].find(u"gone does not exist"), std::u16string::npos) << LiveUtf8(g_app.messages[0]);
  DeleteFileW(W(file));
  RemoveDirectoryW(W(folder));
}

TEST_F(LiveReadouts, PauseStopsThePictureAndResumeMovesItAgain) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  HWND view = frame->View()->m_hWnd;
  // "Video Watermark..." is enabled while the video runs and left to the main frame to carry out.
  EXPECT_TRUE(Update(frame->View(), IDM_VIDEO_WATERMARK).enabled);
  EXPECT_FALSE(frame->OnCmdMsg(IDM_VIDEO_WATERMARK, CN_COMMAND, nullptr, nullptr));
  EXPECT_TRUE(Update(frame, ID_PAUSE).enabled);
  EXPECT_EQ(Update(frame, ID_PAUSE).checked, 0);
  SendMessageW(frame->m_hWnd, WM_COMMAND, ID_PAUSE, 0);   // Pause
  EXPECT_EQ(Vidlink().vidlink_get_state(frame->m_Graph), 2);
  EXPECT_EQ(Update(frame, ID_PAUSE).checked, 1);
  PumpMessagesUntil([&] {
    return !host_->got.empty() && host_->got.back() == std::make_pair(UINT{WM_SCOPE_UPDATEUI}, WPARAM{1});
  });
  ASSERT_FALSE(host_->got.empty());
  EXPECT_EQ(host_->got.back(), std::make_pair(UINT{WM_SCOPE_UPDATEUI}, WPARAM{1}));
  WaitForStandingPicture(view);   // a frame on its way when the graph paused is shown
  const std::vector<uint8_t> paused = Shown(view);
  PumpMessages(1000);   // a second of video while paused: nothing may change in it
  EXPECT_EQ(Shown(view), paused) << "the picture changed while paused";
  SendMessageW(frame->m_hWnd, WM_COMMAND, ID_PAUSE, 0);   // Start
  EXPECT_EQ(Vidlink().vidlink_get_state(frame->m_Graph), 1);
  PumpMessagesUntil([&] { return Shown(view) != paused; });
  EXPECT_NE(Shown(view), paused) << "the picture did not move again after resuming";
}

// Printing a live window stops its video for the job and lets it run again after; a video the user
// had paused stays paused.
TEST_F(LiveReadouts, PrintingPausesARunningVideoAndResumesItAfterwards) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  CScopeView* view = frame->View();
  ASSERT_EQ(Vidlink().vidlink_get_state(frame->m_Graph), 1);
  HDC meta = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  CDC dc;
  dc.Attach(meta);
  dc.m_bPrinting = TRUE;
  for (bool paused_first : {false, true}) {
    if (paused_first) SendMessageW(frame->m_hWnd, WM_COMMAND, ID_PAUSE, 0);   // Pause
    CPrintInfo info;
    view->OnBeginPrinting(&dc, &info);
    EXPECT_EQ(Vidlink().vidlink_get_state(frame->m_Graph), 2) << paused_first;
    view->OnEndPrinting(&dc, &info);
    EXPECT_EQ(Vidlink().vidlink_get_state(frame->m_Graph), paused_first ? 2 : 1) << paused_first;
  }
  dc.Detach();
  DeleteEnhMetaFile(CloseEnhMetaFile(meta));
}

// Export to image of a live window: the camera's current frame with the live measurements drawn
// on it in a new still window, which carries the magnification's pixel size.
TEST_F(LiveReadouts, ExportToImageOfALiveWindowOpensAStillWithTheMeasurementsAndThePixelSize) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  CScopeView* view = frame->View();
  int w = 0, h = 0;
  OpenWindowLive().ImageSize(&w, &h);
  ASSERT_GT(w, 40);
  zv::layers::CLayer* layer = view->m_Layers.AddLayer(u"Live");
  layer->AddShape(new zv::layers::Point(zv::layers::LayerState(), zv::layers::Pt{20, 20}));
  const double saved = OpenWindowLive().LivePixelsPerMetre;
  OpenWindowLive().LivePixelsPerMetre = 250000.0;
  // The picture stands still, so the frame the export grabs is the one grabbed here.
  SendMessageW(frame->m_hWnd, WM_COMMAND, ID_PAUSE, 0);
  WaitForStandingPicture(view->m_hWnd);
  CaptureInfo info{};
  PackedDib* plain = frame->GrabFrame(FALSE, 0, &info, nullptr, FALSE);
  ASSERT_NE(plain, nullptr);
  const size_t before = g_ImageViews.size();
  SendMessageW(frame->m_hWnd, WM_COMMAND, 31108, 0);   // Export to Image (F2)
  PumpMessagesUntil([&] { return g_ImageViews.size() > before; });
  PumpPosted();
  ASSERT_EQ(g_ImageViews.size(), before + 1);
  CScopeView* still = g_ImageViews.back();
  ASSERT_NE(still->m_Doc.m_Image, nullptr);
  EXPECT_EQ(still->m_Kind, kViewStill);
  EXPECT_EQ(dib_width(still->m_Doc.m_Image), w);
  EXPECT_EQ(std::abs(dib_height(still->m_Doc.m_Image)), h);
  EXPECT_DOUBLE_EQ(still->m_Doc.PixelsPerMetre(), 250000.0);
  // The point's mark and label changed a few rows of the camera's frame; the rest is the frame's own.
  ASSERT_EQ(dib_bit_count(plain), 24);
  int rows_changed = 0;
  for (int y = 0; y < h; ++y)
    rows_changed += std::memcmp(dib_row(still->m_Doc.m_Image, y), dib_row(plain, y), static_cast<size_t>(w) * 3) != 0;
  EXPECT_GT(rows_changed, 0) << "no measurement drawn";
  EXPECT_LT(rows_changed, h / 2) << "more than the measurement changed";
  dib_free(plain);
  OpenWindowLive().LivePixelsPerMetre = saved;
}

// The frames the live window is told of while it is being made, as (frame, current) pairs.
std::vector<std::pair<CMDIChildWnd*, bool>> s_recorded_frames;

TEST_F(LiveReadouts, LiveAndPlaybackFramesAreMadeOnlyWithServicesAndUseThemWhileBeingMade) {
  live_services_.setCurrentLiveFrame = [](CMDIChildWnd* frame, bool current) {
    s_recorded_frames.emplace_back(frame, current);
  };
  for (CRuntimeClass* rc : {RUNTIME_CLASS(CVideoFrame), RUNTIME_CLASS(CPlaybackFrame)}) {
    const char* what = rc->m_lpszClassName;
    s_recorded_frames.clear();
    EXPECT_EQ(CreateImageChildFrame(rc), nullptr) << what << ": made without services";
    EXPECT_TRUE(s_recorded_frames.empty()) << what;
    auto* frame = dynamic_cast<CVideoFrame*>(MakeFrame(rc));
    ASSERT_NE(frame, nullptr) << what;
    EXPECT_EQ(&frame->m_LiveServices, &live_services_) << what;
    // Its window recorded itself as the current live frame while it was made, through the services
    // it was made with, and forgets itself as it goes.
    ASSERT_EQ(s_recorded_frames.size(), 1u) << what;
    EXPECT_EQ(s_recorded_frames[0], std::make_pair(static_cast<CMDIChildWnd*>(frame), true)) << what;
    frame->DestroyWindow();
    PumpMessages(30);
    ASSERT_EQ(s_recorded_frames.size(), 2u) << what;
    EXPECT_EQ(s_recorded_frames[1], std::make_pair(static_cast<CMDIChildWnd*>(frame), false)) << what;
  }
  live_services_.setCurrentLiveFrame = nullptr;
}

TEST_F(LiveReadouts, TheSliderSeeksInAPlayedFileAndThePanesShowThePosition) {
  const std::u16string path = WriteVideo(10);
  ASSERT_FALSE(path.empty()) << "no motion-JPEG writer";
  CScopeFrame* frame = MakeFrame(RUNTIME_CLASS(CPlaybackFrame));
  ASSERT_NE(frame, nullptr);
  PostMessageW(frame->m_hWnd, WM_SCOPE_OPENVIDEO, reinterpret_cast<WPARAM>(HeapCopy(path)), 0);
  LONGLONG duration = 0, position = 0;
  ASSERT_TRUE(PumpMessagesUntil(
      [&] { return frame->m_Graph && Vidlink().vidlink_get_seek(frame->m_Graph, &duration) && duration > 0; }, 20000));
  EXPECT_NEAR(static_cast<double>(duration), 10e7, 0.2e7);
  HWND slider = frame->m_Slider.m_hWnd;
  ASSERT_TRUE(IsWindowVisible(slider));
  EXPECT_EQ(panes_[kPaneVideoName], u"readouts.avi");
  SendMessageW(frame->m_hWnd, WM_COMMAND, ID_PAUSE, 0);   // pause where it is
  ASSERT_EQ(Vidlink().vidlink_get_state(frame->m_Graph), 2);
  // End: the whole duration (the player may stop at the last frame's start).
  SetFocus(slider);
  SendMessageW(slider, WM_KEYDOWN, VK_END, 0);
  SendMessageW(slider, WM_KEYUP, VK_END, 0);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 100);
  ASSERT_TRUE(Vidlink().vidlink_get_pos(frame->m_Graph, &position));
  EXPECT_GE(position, duration - 2000000);
  // Five pages back: the middle; the pane shows the time.
  for (int i = 0; i < 5; ++i) {
    SendMessageW(slider, WM_KEYDOWN, VK_PRIOR, 0);
    SendMessageW(slider, WM_KEYUP, VK_PRIOR, 0);
  }
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 50);
  PumpMessagesUntil([&] { return Vidlink().vidlink_get_pos(frame->m_Graph, &position) && position < duration * 3 / 4; },
                    20000);
  EXPECT_NEAR(static_cast<double>(position), duration / 2.0, 0.15e7);
  frame->UpdateStatusPanes();
  EXPECT_EQ(panes_[kPanePosition], zv::live::PlayPositionText(position, duration));
  EXPECT_EQ(panes_[kPanePosition].substr(0, 7), u"0:00:05");
  // Home, then a line left at 0 stays at 0.
  SendMessageW(slider, WM_KEYDOWN, VK_HOME, 0);
  SendMessageW(slider, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 0);
  PumpMessagesUntil([&] { return Vidlink().vidlink_get_pos(frame->m_Graph, &position) && position < 2000000; });
  ASSERT_TRUE(Vidlink().vidlink_get_pos(frame->m_Graph, &position));
  EXPECT_LT(position, 2000000);
  // Dragging the thumb holds the timer's hands off the slider until the thumb is let go.
  SendMessageW(frame->m_hWnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 30), reinterpret_cast<LPARAM>(slider));
  EXPECT_EQ(frame->m_SeekDragging, 1);
  NMHDR released{slider, kSeekSliderId, static_cast<UINT>(NM_RELEASEDCAPTURE)};
  SendMessageW(frame->m_hWnd, WM_NOTIFY, kSeekSliderId, reinterpret_cast<LPARAM>(&released));
  EXPECT_EQ(frame->m_SeekDragging, 0);
  const HWND closed = frame->m_hWnd;
  SendMessageW(closed, WM_CLOSE, 0, 0);
  PumpMessagesUntil([&] { return !IsWindow(closed); });
  DeleteFileW(W(path));
}

// A played file has no camera overlays: the reticule items are grey, and their commands (a toolbar
// button or a key) choose no reticule and put no click into a placement.
TEST_F(LiveReadouts, APlayedFileGreysTheReticulesAndTheirCommandsPlaceNone) {
  const std::u16string path = WriteVideo(2);
  ASSERT_FALSE(path.empty()) << "no motion-JPEG writer";
  CScopeFrame* frame = MakeFrame(RUNTIME_CLASS(CPlaybackFrame));
  ASSERT_NE(frame, nullptr);
  PostMessageW(frame->m_hWnd, WM_SCOPE_OPENVIDEO, reinterpret_cast<WPARAM>(HeapCopy(path)), 0);
  ASSERT_TRUE(
      PumpMessagesUntil([&] { return frame->m_Graph && Vidlink().vidlink_get_state(frame->m_Graph) == 1; }, 20000));
  auto* view = static_cast<CLiveView*>(frame->View());
  for (UINT id : {IDM_RETICULE_CROSS, IDM_RETICULE_CIRCLE, IDM_RETICULE_HOLE}) {
    EXPECT_FALSE(Update(frame, id).enabled) << id;
    SendMessageW(frame->m_hWnd, WM_COMMAND, id, 0);
    EXPECT_EQ(view->m_MouseMode, 0) << id;
    EXPECT_EQ(view->m_ReticuleKind, kReticuleNone) << id;
  }
  const CRect video = view->VideoRect();
  ASSERT_FALSE(video.IsRectEmpty());
  const LPARAM at = MAKELPARAM(video.CenterPoint().x, video.CenterPoint().y);
  SendMessageW(view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(view->m_hWnd, WM_LBUTTONUP, 0, at);
  EXPECT_EQ(view->m_ReticulePos, CPoint(-1, -1));
  const HWND closed = frame->m_hWnd;
  SendMessageW(closed, WM_CLOSE, 0, 0);
  PumpMessagesUntil([&] { return !IsWindow(closed); });
  DeleteFileW(W(path));
}

// Grey samples straight into 24-bit rows.
void GreyRows(const char[4], int width, int height, const void* samples, uint8_t* rows, uint8_t) {
  const auto* s = static_cast<const uint8_t*>(samples);
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) std::memset(rows + y * stride + x * 3, s[y * width + x], 3);
}

TEST_F(LiveReadouts, TheSerSliderAndTheNextAndPreviousCommandsStepThroughTheFrames) {
  const std::u16string path = folder_ + u"\\three.ser";
  std::vector<uint8_t> bytes(kSerHeaderSize);
  ser_build_header(bytes.data(), 0, 8, 8, 8, 3);
  for (uint8_t v : {uint8_t{10}, uint8_t{120}, uint8_t{230}}) bytes.insert(bytes.end(), 64, v);
  zv::test::WriteFileBytes(path, bytes.data(), bytes.size());
  CScopeFrame* f = CreateImageChildFrame(RUNTIME_CLASS(CSerFrame));
  ASSERT_NE(f, nullptr);
  CScopeView* v = f->View();
  v->m_Ser = new SerReader;
  ASSERT_EQ(ser_open(UnixPath(path), v->m_Ser, GreyRows), 0);
  v->SetNewImage(ser_read_frame(v->m_Ser, 0), nullptr, 0, 1, 1, nullptr, 0, 0.0);
  HWND slider = f->m_Slider.m_hWnd;
  SendMessageW(slider, TBM_SETRANGE, TRUE, MAKELPARAM(1, 3));
  SendMessageW(slider, TBM_SETPOS, TRUE, 1);
  auto grey = [&] { return dib_row(v->m_Doc.m_Image, 0)[0]; };
  EXPECT_FALSE(Update(f, ID_SER_PREV).enabled);
  EXPECT_TRUE(Update(f, ID_SER_NEXT).enabled);
  SendMessageW(f->m_hWnd, WM_COMMAND, ID_SER_NEXT, 0);
  EXPECT_EQ(grey(), 120);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 2);
  PumpPosted();
  EXPECT_EQ(host_->frame_pos, std::make_pair(WPARAM{1}, LPARAM{3}));
  EXPECT_EQ(zv::live::FramePositionText(1, 3), u"2 / 3");
  // The slider's end key shows the last frame; next is then disabled.
  SetFocus(slider);
  SendMessageW(slider, WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(grey(), 230);
  EXPECT_FALSE(Update(f, ID_SER_NEXT).enabled);
  SendMessageW(f->m_hWnd, WM_COMMAND, ID_SER_PREV, 0);
  EXPECT_EQ(grey(), 120);
  SendMessageW(f->m_hWnd, WM_COMMAND, ID_SER_PREV, 0);
  EXPECT_EQ(grey(), 10);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 1);
  PumpPosted();
  EXPECT_EQ(host_->frame_pos, std::make_pair(WPARAM{0}, LPARAM{3}));
  const HWND closed = f->m_hWnd;
  SendMessageW(closed, WM_CLOSE, 0, 0);
  PumpMessagesUntil([&] { return !IsWindow(closed); });
  DeleteFileW(W(path));
}

TEST_F(LiveReadouts, TheGeometricMarkerAppearsInTheShownPictureAndTheWatermarkMovesBackToZero) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  HWND view = frame->View()->m_hWnd;
  // A rectangle in a colour the camera's scene does not have.
  auto set_geo = VidlinkEntry<decltype(&::marker_set_markergeo)>("marker_set_markergeo");
  ASSERT_NE(set_geo, nullptr);
  vidlink::MarkerGeo none, rect;
  none.type = 0;
  rect.type = 2;
  rect.colour = RGB(1, 254, 3);
  rect.value1 = rect.value2 = rect.value3 = rect.value4 = 40;
  // Each change shows from the next frames on.
  set_geo(&none, 0);
  PostMessageW(frame->m_hWnd, WM_SCOPE_MARKERS, 1, 0);
  PumpPosted();
  PumpMessagesUntil([&] { return CountColour(Shown(view), 1, 254, 3) < 10u; });
  EXPECT_LT(CountColour(Shown(view), 1, 254, 3), 10u);
  set_geo(&rect, 0);
  PostMessageW(frame->m_hWnd, WM_SCOPE_MARKERS, 1, 0);   // the main frame passes the change on
  PumpPosted();
  PumpMessagesUntil([&] { return CountColour(Shown(view), 1, 254, 3) > 200u; });
  EXPECT_GT(CountColour(Shown(view), 1, 254, 3), 200u) << "the marker is not in the picture";
  set_geo(&none, 0);
  PostMessageW(frame->m_hWnd, WM_SCOPE_MARKERS, 1, 0);
  PumpPosted();
  PumpMessagesUntil([&] { return CountColour(Shown(view), 1, 254, 3) < 10u; });
  EXPECT_LT(CountColour(Shown(view), 1, 254, 3), 10u);

  // Without a watermark its commands are disabled; a moved one goes back to zero.
  EXPECT_FALSE(Update(frame, IDM_WATER_MOVEZERO).enabled);
  auto set_water = VidlinkEntry<decltype(&::vidlink_set_water)>("vidlink_set_water");
  ASSERT_NE(set_water, nullptr);
  PackedDib* mark = dib_create(16, 16, 24, false);
  VidlinkWaterRecord record{50, {}, mark};
  ASSERT_TRUE(set_water(frame->m_Graph, &record));
  dib_free(mark);
  Vidlink().vidlink_water_move(frame->m_Graph, 30, -20);
  frame->UpdateStatusPanes();
  EXPECT_NE(panes_[kPanePosition].find(u"Watermark: 30, -20"), std::u16string::npos) << LiveUtf8(panes_[kPanePosition]);
  EXPECT_TRUE(Update(frame, IDM_WATER_MOVEZERO).enabled);
  EXPECT_FALSE(Update(frame, IDM_WATER_ROTATEZERO).enabled);   // not turned
  SendMessageW(frame->m_hWnd, WM_COMMAND, IDM_WATER_MOVEZERO, 0);
  EXPECT_EQ(Vidlink().vidlink_water_move(frame->m_Graph, 0, 0), 0);
  EXPECT_FALSE(Update(frame, IDM_WATER_MOVEZERO).enabled);
  Vidlink().vidlink_water_rotate(frame->m_Graph, 15000);
  SendMessageW(frame->m_hWnd, WM_COMMAND, IDM_WATER_ROTATEZERO, 0);
  EXPECT_EQ(Vidlink().vidlink_water_rotate(frame->m_Graph, 0), 0);
}

// Ctrl with the arrow keys moves the overlay marker, Shift the watermark, Ctrl+Shift with Left or
// Right turns the watermark; each by the library's one unit.
TEST_F(LiveReadouts, CtrlAndShiftArrowsMoveTheMarkerAndMoveAndTurnTheWatermark) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  HWND view = frame->View()->m_hWnd;
  auto set_geo = VidlinkEntry<decltype(&::marker_set_markergeo)>("marker_set_markergeo");
  ASSERT_NE(set_geo, nullptr);
  vidlink::MarkerGeo rect;
  rect.type = 2;
  rect.value1 = rect.value2 = rect.value3 = rect.value4 = 40;
  set_geo(&rect, 0);
  PostMessageW(frame->m_hWnd, WM_SCOPE_MARKERS, 1, 0);
  PumpPosted();
  auto key = [&](UINT vk, bool ctrl, bool shift) {
    BYTE state[256] = {}, saved[256];
    GetKeyboardState(state);
    std::memcpy(saved, state, sizeof state);
    state[VK_CONTROL] = ctrl ? 0x80 : 0;
    state[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(state);
    SendMessageW(view, WM_KEYDOWN, vk, 1);
    SetKeyboardState(saved);
  };
  auto where = [](LONGLONG packed) {
    return std::make_pair(static_cast<int>(static_cast<uint32_t>(packed)),
                          static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(packed) >> 32)));
  };
  auto marker = [&] { return where(Vidlink().vidlink_markergeo_move(frame->m_Graph, 0, 0)); };
  auto water = [&] { return where(Vidlink().vidlink_water_move(frame->m_Graph, 0, 0)); };
  const auto start = marker();
  key(VK_RIGHT, true, false);
  key(VK_DOWN, true, false);
  key(VK_DOWN, true, false);
  EXPECT_EQ(marker(), std::make_pair(start.first + 1, start.second + 2));
  key(VK_RIGHT, true, true);   // no watermark: Ctrl moves the marker
  EXPECT_EQ(marker(), std::make_pair(start.first + 2, start.second + 2));

  auto set_water = VidlinkEntry<decltype(&::vidlink_set_water)>("vidlink_set_water");
  ASSERT_NE(set_water, nullptr);
  PackedDib* mark = dib_create(16, 16, 24, false);
  VidlinkWaterRecord record{50, {}, mark};
  ASSERT_TRUE(set_water(frame->m_Graph, &record));
  dib_free(mark);
  const auto water_start = water();
  key(VK_LEFT, false, true);
  key(VK_UP, false, true);
  EXPECT_EQ(water(), std::make_pair(water_start.first - 1, water_start.second - 1));
  key(VK_RIGHT, true, true);
  key(VK_RIGHT, true, true);
  key(VK_LEFT, true, true);
  EXPECT_EQ(Vidlink().vidlink_water_rotate(frame->m_Graph, 0), 1000);
  EXPECT_EQ(water(), std::make_pair(water_start.first - 1, water_start.second - 1));
  EXPECT_EQ(marker(), std::make_pair(start.first + 2, start.second + 2));
  key(VK_UP, true, false);
  EXPECT_EQ(marker(), std::make_pair(start.first + 2, start.second + 1));
  vidlink::MarkerGeo none;
  none.type = 0;
  set_geo(&none, 0);
  PostMessageW(frame->m_hWnd, WM_SCOPE_MARKERS, 1, 0);
  PumpPosted();
}

// The library's "Start Broadcast" dialog answered as a user does, from a timer (the dialog runs its
// own message loop): the address typed and OK, or Cancel when no address is set.
std::u16string g_broadcast_answer;
void CALLBACK AnswerBroadcastDialog(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dlg = FindWindowW(L"#32770", L"Start Broadcast");
  if (dlg == nullptr) return;
  KillTimer(nullptr, id);
  if (g_broadcast_answer.empty()) {
    PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  SetDlgItemTextW(dlg, 101, reinterpret_cast<const WCHAR*>(g_broadcast_answer.c_str()));
  PostMessageW(dlg, WM_COMMAND, IDOK, 0);
}

TEST_F(LiveReadouts, BroadcastStartsOnTheAddressGivenAndTheOwnCameraSendsItsDialogsToThePane) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  const UiState ui = Update(frame, IDM_START_BROADCAST);
  EXPECT_TRUE(ui.enabled);
  EXPECT_EQ(ui.text, u"Start &Broadcast...");
  static std::vector<std::pair<bool, unsigned>> pane_state;
  pane_state.clear();
  live_services_.setCameraPaneState = [](bool set, unsigned bits) { pane_state.emplace_back(set, bits); };
  // Cancel in the address dialog: nothing starts and nothing is said.
  g_broadcast_answer.clear();
  UINT_PTR timer = SetTimer(nullptr, 0, 100, AnswerBroadcastDialog);
  SendMessageW(frame->m_hWnd, WM_COMMAND, IDM_START_BROADCAST, 0);
  KillTimer(nullptr, timer);
  EXPECT_EQ(pane_state, (std::vector<std::pair<bool, unsigned>>{{false, 16u}})) << "the pane is told: not broadcasting";
  EXPECT_TRUE(g_app.messages.empty());
  EXPECT_FALSE(Vidlink().vidlink_fBroadcasting(frame->m_Graph));
  // An address: the video is served there, the command turns into Stop Broadcast, and stops it.
  const std::string port = std::to_string(28000 + getpid() % 1000);
  g_broadcast_answer = u"http://127.0.0.1:" + std::u16string(port.begin(), port.end()) + u"/";
  timer = SetTimer(nullptr, 0, 100, AnswerBroadcastDialog);
  SendMessageW(frame->m_hWnd, WM_COMMAND, IDM_START_BROADCAST, 0);
  KillTimer(nullptr, timer);
  EXPECT_TRUE(Vidlink().vidlink_fBroadcasting(frame->m_Graph));
  EXPECT_EQ(pane_state.back(), std::make_pair(true, 16u));
  EXPECT_EQ(Update(frame, IDM_START_BROADCAST).text, u"Stop &Broadcast");
  // The window's title shows where the video is served while it is, and no more afterwards.
  const auto title = [frame] {
    WCHAR text[600] = {};
    GetWindowTextW(frame->m_hWnd, text, 600);
    return std::u16string(reinterpret_cast<const char16_t*>(text));
  };
  EXPECT_NE(title().find(u" - Broadcasting on " + g_broadcast_answer), std::u16string::npos) << LiveUtf8(title());
  SendMessageW(frame->m_hWnd, WM_COMMAND, IDM_START_BROADCAST, 0);
  EXPECT_FALSE(Vidlink().vidlink_fBroadcasting(frame->m_Graph));
  EXPECT_EQ(title().find(u"Broadcasting"), std::u16string::npos) << LiveUtf8(title());
  EXPECT_EQ(pane_state.back(), std::make_pair(false, 16u));
  EXPECT_EQ(Update(frame, IDM_START_BROADCAST).text, u"Start &Broadcast...");
  EXPECT_TRUE(g_app.messages.empty());
  // The own camera's settings are the camera pane's: its device dialogs are disabled, a command that
  // comes anyway opens no dialog, and asked directly the frame shows the camera pane instead.
  EXPECT_FALSE(Update(frame, ID_CAMERA_PROPERTY).enabled);
  EXPECT_FALSE(Update(frame, ID_DEVICE_DIALOG1).enabled);
  host_->got.clear();
  SendMessageW(frame->m_hWnd, WM_COMMAND, ID_CAMERA_PROPERTY, 0);
  PumpPosted();
  EXPECT_TRUE(host_->got.empty());
  frame->OnDeviceDialog(ID_DEVICE_DIALOG1);
  PumpPosted();
  ASSERT_EQ(host_->got.size(), 1u);
  EXPECT_EQ(host_->got[0], std::make_pair(UINT{WM_SCOPE_SHOWPANE}, WPARAM{24}));
}

class St4Test : public LiveReadouts {
 protected:
  CSt4Dlg* OpenDialog(CScopeFrame* frame) {
    auto* view = static_cast<CLiveView*>(frame->View());
    EXPECT_TRUE(Update(view, ID_TOOL_ST4).enabled);
    SendMessageW(frame->m_hWnd, WM_COMMAND, ID_TOOL_ST4, 0);   // "ST&4 Test..."
    PumpMessagesUntil([&] { return view->m_St4Dlg != nullptr; });
    PumpPosted();
    return view->m_St4Dlg;
  }
  IZoltcamST4* St4(CScopeFrame* frame) {
    IZoltcamST4* st4 = nullptr;
    static_cast<IUnknown*>(frame->m_Camera)->QueryInterface(IID_IZoltcamST4, reinterpret_cast<void**>(&st4));
    return st4;
  }
  void Press(HWND dlg, int id) {
    PostMessageW(GetDlgItem(dlg, id), BM_CLICK, 0, 0);
    PumpPosted();
  }
  // Pumps until the arrows are enabled again or the deadline passed; the longest the thread went
  // between two looks goes to late: how late a loaded machine let the test see the change.
  bool WaitForArrows(HWND dlg, DWORD deadline_ms, DWORD* late) {
    DWORD last = GetTickCount();
    *late = 0;
    return PumpMessagesUntil(
        [&] {
          const DWORD now = GetTickCount();
          *late = std::max<DWORD>(*late, now - last);
          last = now;
          return ArrowsEnabled(dlg);
        },
        deadline_ms);
  }
  bool ArrowsEnabled(HWND dlg) {
    return IsWindowEnabled(GetDlgItem(dlg, IDC_ST4_UP)) && IsWindowEnabled(GetDlgItem(dlg, IDC_ST4_DOWN)) &&
           IsWindowEnabled(GetDlgItem(dlg, IDC_ST4_LEFT)) && IsWindowEnabled(GetDlgItem(dlg, IDC_ST4_RIGHT));
  }
};

TEST_F(St4Test, DurationsOutsideTheRangeAreRefusedAndAPulseRunsForItsDuration) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  IZoltcamST4* st4 = St4(frame);
  ASSERT_NE(st4, nullptr);
  ASSERT_NE(st4->ST4PlusGuideState(), E_NOTIMPL) << "the simulated model has no guide port";
  CSt4Dlg* dlg = OpenDialog(frame);
  ASSERT_NE(dlg, nullptr);
  HWND h = dlg->m_hWnd;
  EXPECT_EQ(Text(h), u"ST4");
  EXPECT_EQ(Text(GetDlgItem(h, IDC_ST4_DURATION)), u"2000");   // the default
  EXPECT_TRUE(ArrowsEnabled(h));
  zv::test::SaveScreenPicture("st4-dialog");
  if (std::getenv("ZV_SCREENSHOT_DIR")) PumpMessages(1000);   // taken by another process while the dialog waits
  for (const char16_t* refused : {u"50", u"99", u"70000", u"60001", u""}) {
    g_app.messages.clear();
    SetDlgItemTextW(h, IDC_ST4_DURATION, W(refused));
    Press(h, IDC_ST4_UP);
    ASSERT_EQ(g_app.messages.size(), 1u) << LiveUtf8(refused);
    EXPECT_NE(g_app.messages[0].find(u"100"), std::u16string::npos);
    EXPECT_NE(g_app.messages[0].find(u"60000"), std::u16string::npos);
    EXPECT_EQ(GetFocus(), GetDlgItem(h, IDC_ST4_DURATION));
    EXPECT_NE(st4->ST4PlusGuideState(), S_OK) << "a pulse was sent for " << LiveUtf8(refused);
    EXPECT_TRUE(ArrowsEnabled(h));
  }
  // 2 s (long enough that a busy machine still finds it running): the pulse runs, the arrows wait for
  // its end, then come back.
  g_app.messages.clear();
  SetDlgItemTextW(h, IDC_ST4_DURATION, L"2000");
  const DWORD start = GetTickCount();
  // Sent rather than posted: the pulse is looked at as soon as the click started it, however long a
  // busy machine takes to hand over what is posted.
  SendMessageW(GetDlgItem(h, IDC_ST4_LEFT), BM_CLICK, 0, 0);
  EXPECT_TRUE(g_app.messages.empty());
  EXPECT_EQ(st4->ST4PlusGuideState(), S_OK) << "no pulse runs";
  EXPECT_FALSE(ArrowsEnabled(h));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(h, IDC_ST4_STOP)));
  EXPECT_EQ(Text(GetDlgItem(h, IDC_ST4_STATUS)), u"A guide pulse runs.");
  DWORD late = 0;
  ASSERT_TRUE(WaitForArrows(h, 30000, &late));
  EXPECT_EQ(Text(GetDlgItem(h, IDC_ST4_STATUS)), u"The guide pulse ended.");
  const DWORD took = GetTickCount() - start;
  EXPECT_GE(took, 1950u);
  // A second past the pulse at most, and twice as long as the thread was kept from looking: the
  // dialog's notice of the end and the test's look at it may each be held up that long.
  EXPECT_LT(took, 3000u + 2 * late);
  EXPECT_NE(st4->ST4PlusGuideState(), S_OK);
  // Stop ends a long pulse at once.
  SetDlgItemTextW(h, IDC_ST4_DURATION, L"60000");
  Press(h, IDC_ST4_DOWN);
  EXPECT_EQ(st4->ST4PlusGuideState(), S_OK);
  Press(h, IDC_ST4_RIGHT);   // a second arrow while it runs sends nothing
  Press(h, IDC_ST4_STOP);
  EXPECT_NE(st4->ST4PlusGuideState(), S_OK);
  EXPECT_EQ(Text(GetDlgItem(h, IDC_ST4_STATUS)), u"The guide pulse was stopped.");
  const DWORD stopped = GetTickCount();
  EXPECT_TRUE(WaitForArrows(h, 30000, &late));
  EXPECT_LT(GetTickCount() - stopped, 500u + 2 * late) << "the arrows come back at once";
  // Typing a duration without pressing an arrow is not kept; closing keeps the last one used.
  SetDlgItemTextW(h, IDC_ST4_DURATION, L"1234");
  SendMessageW(h, WM_COMMAND, IDCANCEL, 0);
  PumpMessagesUntil([&] { return static_cast<CLiveView*>(frame->View())->m_St4Dlg == nullptr; });
  EXPECT_EQ(static_cast<CLiveView*>(frame->View())->m_St4Dlg, nullptr);
  EXPECT_EQ(profile_.GetInt("Settings", "St4DlgDuration", 0), 60000);
  // Opened again, it starts with the kept duration; closing the live window closes it.
  dlg = OpenDialog(frame);
  ASSERT_NE(dlg, nullptr);
  h = dlg->m_hWnd;
  EXPECT_EQ(Text(GetDlgItem(h, IDC_ST4_DURATION)), u"60000");
  st4->Release();
  SendMessageW(frame->m_hWnd, WM_CLOSE, 0, 0);
  PumpMessagesUntil([&] { return !IsWindow(h); });
  EXPECT_FALSE(IsWindow(h));
}

// Without a camera guide port an arrow says that no pulse was sent.
TEST_F(St4Test, AnArrowWithoutAGuidePortSaysSo) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  auto* dlg = new CSt4Dlg(nullptr, frame->View(), nullptr);
  ASSERT_TRUE(dlg->Open());
  HWND h = dlg->m_hWnd;
  EXPECT_EQ(Text(GetDlgItem(h, IDC_ST4_STATUS)), u"");
  Press(h, IDC_ST4_UP);
  EXPECT_EQ(Text(GetDlgItem(h, IDC_ST4_STATUS)), u"The camera has no guide port: no pulse was sent.");
  EXPECT_TRUE(ArrowsEnabled(h));
  dlg->DestroyWindow();
  const HWND closed = frame->m_hWnd;
  SendMessageW(closed, WM_CLOSE, 0, 0);
  PumpMessagesUntil([&] { return !IsWindow(closed); });
}

TEST_F(St4Test, AStoredDurationOutOfRangeIsClamped) {
  profile_.ints["Settings/St4DlgDuration"] = 20;
  EXPECT_EQ(CSt4Dlg::StoredDuration(), 100u);
  profile_.ints["Settings/St4DlgDuration"] = 900000;
  EXPECT_EQ(CSt4Dlg::StoredDuration(), 60000u);
  profile_.ints["Settings/St4DlgDuration"] = 750;
  EXPECT_EQ(CSt4Dlg::StoredDuration(), 750u);
}

CCameraPane* s_pane = nullptr;

TEST_F(LiveReadouts, TheCameraPaneShowsTheLiveCameraWhileTheWindowRunsAndLetsGoWhenItCloses) {
  // The main frame's part: its camera pane, attached through the frame's slot.
  zv::pane::PaneHost pane_host;
  pane_host.mainFrame = host_->m_hWnd;
  CCameraPane pane(pane_host);
  ASSERT_TRUE(pane.Create(L"Camera", host_, CRect(0, 0, 300, 700), TRUE, 21,
                          WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | CBRS_LEFT));
  live_services_.attachCameraToPanes = [](void* graph, void* camera, int kind, bool fbs) {
    if (s_pane != nullptr) s_pane->AttachDevice(graph, camera, static_cast<UINT>(kind), fbs ? 1 : 0);
  };
  s_pane = &pane;
  pane.AttachDevice(nullptr, nullptr, 3, 0);   // a DirectShow device before
  ASSERT_EQ(pane.DeviceKind(), 1);
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  PumpMessagesUntil([&] { return pane.State().camera == frame->m_Camera && pane.State().graph == frame->m_Graph; });
  EXPECT_EQ(pane.State().camera, frame->m_Camera);
  EXPECT_EQ(pane.State().graph, static_cast<void*>(frame->m_Graph));
  EXPECT_EQ(pane.State().sourceKind, 1u);
  // The pane shows the sections of an own camera (device kind 0, or 8 with triggers), not those of the
  // DirectShow device it showed before.
  EXPECT_TRUE(pane.DeviceKind() == 0 || pane.DeviceKind() == 8) << pane.DeviceKind();
  EXPECT_GT(pane.GetGroupCount(), 2);
  ASSERT_NE(pane.GroupSection(1), nullptr);
  SendMessageW(frame->m_hWnd, WM_CLOSE, 0, 0);
  PumpMessagesUntil([&] { return pane.State().camera == nullptr && pane.State().graph == nullptr; });
  EXPECT_EQ(pane.State().camera, nullptr);
  EXPECT_EQ(pane.State().graph, nullptr);
  s_pane = nullptr;
  pane.DestroyWindow();
}

}   // namespace
