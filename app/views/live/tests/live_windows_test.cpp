// Live windows as a user meets them, on the simulated camera behind BRENORCAM in an MDI frame of the
// test: the camera opens in a live window whose picture moves, twenty open and close cycles leave
// threads and handles where they were, F8 opens "0001"-style images with capture information, and an
// F9 recording holds as many frames as it reported.
// clang-format off
#include "app/views/live/tests/live_test_host.h"
#include "tests/support/screen_picture.h"

#include <tlhelp32.h>
// clang-format on

#include <cstring>
#include <string>
#include <vector>

// clang-format off
#include "tests/support/native_headers_begin.h"
#include <opencv2/videoio.hpp>
#include "tests/support/native_headers_end.h"
// clang-format on

namespace {

using zv::live_test::Capture;
using zv::live_test::OpenWindowLive;
using zv::live_test::W;
using zv::test::PumpMessages;
using zv::test::PumpMessagesUntil;

zv::live_test::TestApp g_app;

int ThreadCount() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 t{};
  t.dwSize = sizeof t;
  int n = 0;
  for (BOOL ok = Thread32First(snap, &t); ok; ok = Thread32Next(snap, &t))
    n += t.th32OwnerProcessID == GetCurrentProcessId();
  CloseHandle(snap);
  return n;
}

// A new handle takes the lowest free slot of Wine's table, so handles left open push it up.
uintptr_t FreeHandleSlot() {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(e);
  return reinterpret_cast<uintptr_t>(e);
}

class LiveWindows : public zv::live_test::LiveHostTest<> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(RegisterCamera()); }   // one simulated reference camera
  static void TearDownTestSuite() { UnregisterCamera(); }
  void SetUp() override {
    ASSERT_TRUE(OpenHost(1000, 800, L"live"));
    folder_ = zv::live_test::TempFolder(u"zv_live_windows");
    zv::test::PumpPosted();
  }
  void TearDown() override {
    for (CScopeView* v : std::vector<CScopeView*>(g_ImageViews)) v->m_Flags = 0;
    CloseHost();
    zv::test::PumpPosted();
  }

  std::vector<CScopeView*> StillViews() {
    std::vector<CScopeView*> out;
    for (CScopeView* v : g_ImageViews)
      if (v->m_Kind == kViewStill) out.push_back(v);
    return out;
  }

  std::u16string folder_;
};

TEST_F(LiveWindows, TheCameraOpensInALiveWindowWhosePictureMoves) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr) << "the simulated camera did not start";
  WCHAR title[200] = {};
  GetWindowTextW(frame->m_hWnd, title, 200);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(title)), u"Video - BRENORCAM");
  EXPECT_GT(OpenWindowLive().MaxVideoWidth, 0);
  EXPECT_GE(OpenWindowLive().MaxVideoWidth, OpenWindowLive().CaptureWidth);
  HWND view = frame->View()->m_hWnd;
  PumpMessages(500);   // a few frames painted, so the first picture is the video's
  UpdateWindow(view);
  const std::vector<uint8_t> first = Capture(view);
  zv::test::SaveScreenPicture("live-window");
  std::vector<uint8_t> second;
  PumpMessagesUntil(
      [&] {
        UpdateWindow(view);
        second = Capture(view);
        return second != first;
      },
      5000);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_NE(first, second) << "the live picture did not change in five seconds";
  // Some of the picture is the video, not the background.
  const CRect video = static_cast<CLiveView*>(frame->View())->VideoRect();
  EXPECT_GT(video.Width(), 100);
  // Closing the window ends the graph and puts the live values back.
  SendMessageW(frame->m_hWnd, WM_CLOSE, 0, 0);
  PumpMessagesUntil([] { return OpenWindowLive().CaptureWidth == 0 && g_ImageViews.empty(); });
  EXPECT_EQ(OpenWindowLive().CaptureWidth, 0);
  EXPECT_TRUE(g_ImageViews.empty());
}

TEST_F(LiveWindows, TwentyOpenAndCloseCyclesLeaveThreadsAndHandlesWhereTheyWere) {
  CVideoFrame* warm = OpenCamera();   // the first graph starts DirectShow's shared helpers
  ASSERT_NE(warm, nullptr);
  SendMessageW(warm->m_hWnd, WM_CLOSE, 0, 0);
  PumpMessagesUntil([] { return g_ImageViews.empty(); });
  // The graph's threads end after its window: the count is taken once it stopped falling.
  for (int count = ThreadCount(), last = count + 1; count < last; last = count, count = ThreadCount())
    PumpMessages(300);
  const int threads = ThreadCount();
  const uintptr_t handles = FreeHandleSlot();
  for (int i = 0; i < 20; ++i) {
    CVideoFrame* f = OpenCamera();
    ASSERT_NE(f, nullptr) << "cycle " << i;
    SendMessageW(f->m_hWnd, WM_CLOSE, 0, 0);
    zv::test::PumpPosted();
  }
  // The last graphs' threads end after their windows.
  PumpMessagesUntil([&] { return g_ImageViews.empty() && ThreadCount() <= threads && FreeHandleSlot() <= handles + 8; },
                    30000);
  EXPECT_LE(ThreadCount(), threads);
  EXPECT_LE(FreeHandleSlot(), handles + 8) << "handles were left open";
  EXPECT_TRUE(g_ImageViews.empty());
}

TEST_F(LiveWindows, F8OpensNumberedImagesWithCaptureInformation) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  CCmdUI ui;
  ui.m_nID = IDM_CAPTURE;
  EXPECT_TRUE(frame->CanGrabFrame());
  for (int i = 0; i < 2; ++i) {
    SendMessageW(frame->m_hWnd, WM_COMMAND, IDM_CAPTURE, 0);   // F8
    PumpMessagesUntil([&] { return StillViews().size() > static_cast<size_t>(i); }, 5000);
  }
  const std::vector<CScopeView*> stills = StillViews();
  ASSERT_EQ(stills.size(), 2u);
  for (CScopeView* v : stills) {
    ASSERT_TRUE(v->m_Doc.HasImage());
    EXPECT_EQ(v->m_Doc.m_Image->biWidth, OpenWindowLive().CaptureWidth);
    EXPECT_EQ(v->m_Doc.m_Image->biHeight, OpenWindowLive().CaptureHeight);
    EXPECT_EQ(v->m_Doc.m_Path.size(), 4u) << "an automatic name such as 0001";
    EXPECT_EQ(v->m_Doc.m_FileInfo.capture.valid, 1);
    EXPECT_EQ(std::strlen(v->m_Doc.m_FileInfo.capture.time), 19u) << v->m_Doc.m_FileInfo.capture.time;
  }
  EXPECT_EQ(stills[1]->m_Number, stills[0]->m_Number + 1);
  // The still's pixels are the camera's: not one flat colour. The whole picture is looked at: the
  // camera keeps its exposure from earlier runs, and a bright one can saturate whole rows of it.
  const PackedDib* still = stills[0]->m_Doc.m_Image;
  const uint8_t* first = dib_row(still, 0);
  const size_t row_bytes = static_cast<size_t>(still->biWidth) * 3;
  bool varied = false;
  for (int y = 0; y < still->biHeight && !varied; ++y) {
    const uint8_t* row = dib_row(still, y);
    for (size_t i = 0; i < row_bytes && !varied; ++i) varied = row[i] != first[i % 3];
  }
  EXPECT_TRUE(varied);
}

TEST_F(LiveWindows, AnF9RecordingHoldsAsManyFramesAsItReported) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  lstrcpynW(frame->m_CaptureFolder, W(folder_), 260);
  WIN32_FIND_DATAW fd;
  const std::u16string pattern = folder_ + u"\\*.avi";
  for (HANDLE f = FindFirstFileW(W(pattern), &fd); f != INVALID_HANDLE_VALUE;) {
    DeleteFileW(W(folder_ + u"\\" + reinterpret_cast<const char16_t*>(fd.cFileName)));
    if (!FindNextFileW(f, &fd)) {
      FindClose(f);
      break;
    }
  }
  SendMessageW(frame->m_hWnd, WM_COMMAND, IDM_RECORD, 0);   // F9
  ASSERT_TRUE(Vidlink().vidlink_fCapturing(frame->m_Graph)) << "the recording did not start";
  PumpMessagesUntil([&] { return frame->m_RecordedFrames > 10; }, 30000);
  SendMessageW(frame->m_hWnd, WM_COMMAND, IDM_RECORD, 0);   // F9 again stops it
  ASSERT_TRUE(PumpMessagesUntil([&] { return !Vidlink().vidlink_fCapturing(frame->m_Graph); }, 20000));
  zv::test::PumpPosted();   // the count the library reported last
  const uint32_t reported = frame->m_RecordedFrames;
  EXPECT_GT(reported, 5u);
  HANDLE f = FindFirstFileW(W(pattern), &fd);
  ASSERT_NE(f, INVALID_HANDLE_VALUE) << "no recording in the capture folder";
  FindClose(f);
  const std::u16string path = folder_ + u"\\" + reinterpret_cast<const char16_t*>(fd.cFileName);
  char* unix_path = wine_get_unix_file_name(W(path));
  ASSERT_NE(unix_path, nullptr);
  cv::VideoCapture video(unix_path, cv::CAP_ANY);
  HeapFree(GetProcessHeap(), 0, unix_path);
  ASSERT_TRUE(video.isOpened());
  EXPECT_EQ(static_cast<int>(video.get(cv::CAP_PROP_FRAME_WIDTH)), OpenWindowLive().CaptureWidth);
  EXPECT_EQ(static_cast<int>(video.get(cv::CAP_PROP_FRAME_HEIGHT)), OpenWindowLive().CaptureHeight);
  int frames = 0;
  for (cv::Mat m; video.read(m);) ++frames;
  EXPECT_NEAR(frames, static_cast<int>(reported), 1);
}

}   // namespace
