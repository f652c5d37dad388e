// Live windows as a user meets them, on the simulated camera behind BRENORCAM in an MDI frame of the
// test: the camera opens in a live window whose picture moves, twenty open and close cycles leave
// threads and handles where they were, F8 opens "0001"-style images with capture information, and an
// F9 recording holds as many frames as it reported.
#include "tests/support/screen_picture.h"
#include "tests/support/win_gtest.h"

// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell/scope_messages.h"
#include "app/views/frame/scope_frame.h"
#include "app/views/image_views.h"
#include "app/views/live/live_video.h"
#include "platform/afx/ext/frameex.h"
#include "platform/vidlink/client/vidlink_client.h"
#include "tests/support/win_pump.h"
#include "tests/win_paths.h"

#pragma push_macro("_WIN32")
#pragma push_macro("_WIN64")
#pragma push_macro("WIN32")
#pragma push_macro("WIN64")
#undef _WIN32
#undef _WIN64
#undef WIN32
#undef WIN64
#include <opencv2/videoio.hpp>
#pragma pop_macro("WIN64")
#pragma pop_macro("WIN32")
#pragma pop_macro("_WIN64")
#pragma pop_macro("_WIN32")

extern "C" char* CDECL wine_get_unix_file_name(const WCHAR* dos);

namespace {

using zv::test::PumpMessages;
using zv::test::PumpMessagesUntil;

class TestApp : public CWinAppEx {
 public:
  int DoMessageBox(LPCWSTR, UINT, UINT) override { return IDOK; }
};
TestApp g_app;

class CHostFrame : public CMDIFrameWndEx {};

const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}
WCHAR* HeapCopy(const std::u16string& s) {
  auto* p = static_cast<WCHAR*>(std::malloc((s.size() + 1) * 2));
  std::memcpy(p, s.c_str(), (s.size() + 1) * 2);
  return p;
}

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

// The pixels of a window as the screen shows them.
std::vector<uint8_t> Capture(HWND w) {
  RECT r;
  GetClientRect(w, &r);
  HDC dc = GetDC(w), mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, r.right, r.bottom);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  BITMAPINFO bmi{};
  bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), r.right, r.bottom, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<uint8_t> rows(static_cast<size_t>((r.right * 3 + 3) & ~3) * static_cast<size_t>(r.bottom));
  GetDIBits(mem, bmp, 0, static_cast<UINT>(r.bottom), rows.data(), &bmi, DIB_RGB_COLORS);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(w, dc);
  return rows;
}

class LiveWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    unsetenv("ZV_SIMULATED_CAMERAS");   // one simulated reference camera
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    camera_ = LoadBuiltModule(u"brenorcam.ax");
    ASSERT_NE(camera_, nullptr);
    auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(camera_, "DllRegisterServer"));
    ASSERT_EQ(reg(), S_OK);
    ASSERT_NE(Vidlink().vidlink_device, nullptr) << "vidlink.dll is not beside the program";
  }
  static void TearDownTestSuite() {
    if (camera_) reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(camera_, "DllUnregisterServer"))();
    CoUninitialize();
  }
  void SetUp() override {
    host_ = new CHostFrame;
    ASSERT_TRUE(host_->LoadFrame(128));
    host_->SetWindowPos(nullptr, 0, 0, 1000, 800, SWP_NOZORDER);
    host_->ShowWindow(SW_SHOW);
    g_app.m_pMainWnd = host_;
    Vidlink().vidlink_init(HKEY_CURRENT_USER, L"ZvTest", L"live", L"zoltcam.dll", L"zoltnam.dll", WM_SCOPE_GRAPHNOTIFY,
                           WM_SCOPE_VIDEOSIZE, WM_SCOPE_GRAPHSTATE, WM_SCOPE_DFCPROGRESS, WM_SCOPE_RECORDFRAME, 0, 0,
                           host_->m_hWnd, WM_SCOPE_DEVICESCHANGED);
    WCHAR tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    folder_ = std::u16string(reinterpret_cast<const char16_t*>(tmp)) + u"zv_live_windows";
    CreateDirectoryW(W(folder_), nullptr);
    PumpMessages(50);
  }
  void TearDown() override {
    for (CScopeView* v : std::vector<CScopeView*>(g_ImageViews)) v->m_Flags = 0;
    if (host_->m_hWnd) host_->DestroyWindow();
    g_app.m_pMainWnd = nullptr;
    PumpMessages(50);
  }

  // The own camera's identifier, as the camera list gives it.
  static std::u16string CameraId() {
    static const std::u16string id = [] {
      auto list_fn = VidlinkEntry<decltype(&::vidlink_enum_device)>("vidlink_enum_device");
      auto free_fn = VidlinkEntry<decltype(&::vidlink_free_dsvi)>("vidlink_free_dsvi");
      std::u16string found;
      VidlinkDeviceInfo* list = list_fn ? list_fn(nullptr, 0) : nullptr;
      for (VidlinkDeviceInfo* d = list; d && d->path; ++d)
        if (d->kind == 1) found = reinterpret_cast<const char16_t*>(d->path);
      if (list) free_fn(list);
      return found;
    }();
    return id;
  }

  // A live window opened on the camera as the main frame does it, once its first frame is shown.
  CScopeFrame* OpenCamera() {
    const std::u16string id = CameraId();
    if (id.empty()) return nullptr;
    CScopeFrame* frame = CreateImageChildFrame(RUNTIME_CLASS(CVideoFrame));
    if (frame == nullptr) return nullptr;
    auto* rec = static_cast<ScopeDeviceRecord*>(std::malloc(sizeof(ScopeDeviceRecord)));
    *rec = {HeapCopy(id), HeapCopy(u"BRENORCAM"), 1};
    PostMessageW(frame->m_hWnd, WM_SCOPE_OPENDEVICE, reinterpret_cast<WPARAM>(rec), 0);
    const bool running = PumpMessagesUntil(
        [&] { return frame->m_Graph && Vidlink().vidlink_can_grabber(frame->m_Graph, 0) && g_CaptureWidth > 0; },
        20000);
    return running ? frame : nullptr;
  }

  std::vector<CScopeView*> StillViews() {
    std::vector<CScopeView*> out;
    for (CScopeView* v : g_ImageViews)
      if (v->m_Kind == kViewStill) out.push_back(v);
    return out;
  }

  static inline HMODULE camera_ = nullptr;
  CHostFrame* host_ = nullptr;
  std::u16string folder_;
};

TEST_F(LiveWindows, TheCameraOpensInALiveWindowWhosePictureMoves) {
  CScopeFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr) << "the simulated camera did not start";
  WCHAR title[200] = {};
  GetWindowTextW(frame->m_hWnd, title, 200);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(title)), u"Video - BRENORCAM");
  EXPECT_GT(g_MaxVideoWidth, 0);
  EXPECT_GE(g_MaxVideoWidth, g_CaptureWidth);
  HWND view = frame->View()->m_hWnd;
  PumpMessages(500);
  UpdateWindow(view);
  const std::vector<uint8_t> first = Capture(view);
  zv::test::SaveScreenPicture("live-window");
  PumpMessages(1000);
  UpdateWindow(view);
  const std::vector<uint8_t> second = Capture(view);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_NE(first, second) << "the live picture did not change in a second";
  // Some of the picture is the video, not the background.
  const CRect video = static_cast<CLiveView*>(frame->View())->VideoRect();
  EXPECT_GT(video.Width(), 100);
  // Closing the window ends the graph and puts the live values back.
  SendMessageW(frame->m_hWnd, WM_CLOSE, 0, 0);
  PumpMessages(100);
  EXPECT_EQ(g_CaptureWidth, 0);
  EXPECT_TRUE(g_ImageViews.empty());
}

TEST_F(LiveWindows, TwentyOpenAndCloseCyclesLeaveThreadsAndHandlesWhereTheyWere) {
  CScopeFrame* warm = OpenCamera();   // the first graph starts DirectShow's shared helpers
  ASSERT_NE(warm, nullptr);
  SendMessageW(warm->m_hWnd, WM_CLOSE, 0, 0);
  PumpMessages(300);
  const int threads = ThreadCount();
  const uintptr_t handles = FreeHandleSlot();
  for (int i = 0; i < 20; ++i) {
    CScopeFrame* f = OpenCamera();
    ASSERT_NE(f, nullptr) << "cycle " << i;
    SendMessageW(f->m_hWnd, WM_CLOSE, 0, 0);
    PumpMessages(20);
  }
  PumpMessages(300);
  EXPECT_LE(ThreadCount(), threads);
  EXPECT_LE(FreeHandleSlot(), handles + 8) << "handles were left open";
  EXPECT_TRUE(g_ImageViews.empty());
}

TEST_F(LiveWindows, F8OpensNumberedImagesWithCaptureInformation) {
  CScopeFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  CCmdUI ui;
  ui.m_nID = ID_CAPTURE_IMAGE;
  EXPECT_TRUE(frame->CanGrabFrame());
  for (int i = 0; i < 2; ++i) {
    SendMessageW(frame->m_hWnd, WM_COMMAND, ID_CAPTURE_IMAGE, 0);   // F8
    PumpMessages(50);
  }
  const std::vector<CScopeView*> stills = StillViews();
  ASSERT_EQ(stills.size(), 2u);
  for (CScopeView* v : stills) {
    ASSERT_TRUE(v->HasImage());
    EXPECT_EQ(v->m_Image->biWidth, g_CaptureWidth);
    EXPECT_EQ(v->m_Image->biHeight, g_CaptureHeight);
    EXPECT_EQ(v->m_Path.size(), 4u) << "an automatic name such as 0001";
    EXPECT_EQ(v->m_FileInfo.capture.valid, 1);
    EXPECT_EQ(std::strlen(v->m_FileInfo.capture.time), 19u) << v->m_FileInfo.capture.time;
  }
  EXPECT_EQ(stills[1]->m_Number, stills[0]->m_Number + 1);
  // The still's pixels are the camera's: not one flat colour. The whole picture is looked at: the
  // camera keeps its exposure from earlier runs, and a bright one can saturate whole rows of it.
  const PackedDib* still = stills[0]->m_Image;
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
  CScopeFrame* frame = OpenCamera();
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
  SendMessageW(frame->m_hWnd, WM_COMMAND, ID_VIDEO_RECORD, 0);   // F9
  ASSERT_TRUE(Vidlink().vidlink_fCapturing(frame->m_Graph)) << "the recording did not start";
  PumpMessages(3000);
  SendMessageW(frame->m_hWnd, WM_COMMAND, ID_VIDEO_RECORD, 0);   // F9 again stops it
  ASSERT_TRUE(PumpMessagesUntil([&] { return !Vidlink().vidlink_fCapturing(frame->m_Graph); }, 10000));
  PumpMessages(300);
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
  EXPECT_EQ(static_cast<int>(video.get(cv::CAP_PROP_FRAME_WIDTH)), g_CaptureWidth);
  EXPECT_EQ(static_cast<int>(video.get(cv::CAP_PROP_FRAME_HEIGHT)), g_CaptureHeight);
  int frames = 0;
  for (cv::Mat m; video.read(m);) ++frames;
  EXPECT_NEAR(frames, static_cast<int>(reported), 1);
}

}   // namespace
