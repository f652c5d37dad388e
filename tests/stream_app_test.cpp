// zoltview.exe and network video on 127.0.0.1, driven as a user would through its menu commands and
// dialogs: a stream URL served by the ffmpeg program opens in a live window whose picture moves; an
// address that answers nothing fails with a message in bounded time; "Open Broadcast" of an MPEG-TS
// stream served by ffmpeg shows it, and the end of that stream is said; the simulated camera's
// "Start Broadcast" serves a stream that ffprobe names and whose frames move, until it is stopped;
// a second zoltview.exe opens that broadcast with "Open Broadcast" and is told when it stops.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vidlink/vidlink.h"
#include "tests/support/screen_picture.h"
#include "tests/support/win_gtest.h"
#include "tests/support/win_pump.h"
#include "tests/support/shell_output.h"
#include "tests/win_paths.h"

namespace {

constexpr UINT kOpenUrl = 32152, kOpenBroadcast = 32001, kBroadcast = 32000, kFirstCamera = 31201;

const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}
std::u16string U16(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

using zv::test::PictureMoves;
using zv::test::Shell;

// The ffmpeg program serving its moving test picture on url; stopped with the object or Stop().
struct Sender {
  int pid = 0;
  Sender(const std::string& codec, const std::string& container, const std::string& url) {
    pid = std::atoi(Shell("ffmpeg -nostdin -re -f lavfi -i testsrc=size=320x240:rate=25 -t 120 -c:v " + codec + " -f " +
                          container + " -listen 1 " + url + " >/dev/null 2>&1 & echo $!")
                        .c_str());
  }
  void Stop() {
    if (pid > 0) kill(pid, SIGKILL);
    pid = 0;
  }
  ~Sender() { Stop(); }
};

int TestPort(int offset) {
  return 23000 + (getpid() % 20000) + offset;
}

struct Search {
  DWORD pid;
  const WCHAR* cls;
  const WCHAR* title;   // null: any; ends with '*': a prefix
  HWND found = nullptr;
};

bool TitleMatches(HWND wnd, const WCHAR* want) {
  if (want == nullptr) return true;
  WCHAR title[512] = {};
  GetWindowTextW(wnd, title, 512);
  const int n = lstrlenW(want);
  if (n > 0 && want[n - 1] == L'*')
    return CompareStringW(LOCALE_INVARIANT, 0, title, std::min(lstrlenW(title), n - 1), want, n - 1) == CSTR_EQUAL;
  return lstrcmpW(title, want) == 0;
}

BOOL CALLBACK Match(HWND wnd, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  WCHAR cls[64] = {};
  GetClassNameW(wnd, cls, 64);
  if (pid == s->pid && IsWindowVisible(wnd) && (s->cls == nullptr || lstrcmpW(cls, s->cls) == 0) &&
      TitleMatches(wnd, s->title)) {
    s->found = wnd;
    return FALSE;
  }
  return TRUE;
}

// A visible top-level window (or, with parent, a descendant) of the program, waited for.
HWND WaitWindow(DWORD pid, const WCHAR* cls, const WCHAR* title, DWORD ms, HWND parent = nullptr) {
  const DWORD end = GetTickCount() + ms;
  do {
    Search s{pid, cls, title};
    if (parent)
      EnumChildWindows(parent, Match, reinterpret_cast<LPARAM>(&s));
    else
      EnumWindows(Match, reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
    Sleep(100);
  } while (static_cast<LONG>(GetTickCount() - end) < 0);
  return nullptr;
}

bool WaitGone(HWND wnd, DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  while (IsWindow(wnd) && IsWindowVisible(wnd)) {
    if (static_cast<LONG>(GetTickCount() - end) >= 0) return false;
    Sleep(100);
  }
  return true;
}

// Types into a dialog's edit and chooses OK, as the user does.
void Answer(HWND dlg, int edit, const std::u16string& text) {
  SetDlgItemTextW(dlg, edit, W(text));
  PostMessageW(dlg, WM_COMMAND, IDOK, 0);
}

// The text of a message box of the program (its static text), then the box closed.
std::u16string TakeMessage(HWND box) {
  WCHAR text[1024] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 1024);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  WaitGone(box, 3000);
  return reinterpret_cast<const char16_t*>(text);
}

// A second viewer of a broadcast: the capture library in this process opening the address as
// "Open Broadcast" does (kind 5), with a window that keeps the library's notices.
struct Viewer {
  static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == 1126 && wp == 2) SetWindowLongPtrW(wnd, GWLP_USERDATA, 1 + lp);   // the stream ended
    return DefWindowProcW(wnd, msg, wp, lp);
  }
  Viewer() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZvBroadcastViewer";
    RegisterClassW(&wc);
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"viewer", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                           wc.hInstance, nullptr);
    module = LoadBuiltModule(u"vidlink.dll");
    BindExport(module, "vidlink_init", init);
    BindExport(module, "vidlink_device", device);
    BindExport(module, "vidlink_start", start);
    BindExport(module, "vidlink_stop", stop);
    BindExport(module, "vidlink_video_size", size);
    BindExport(module, "vidlink_grabber", grab);
    BindExport(module, "vidlink_get_state", state);
    if (init) init(HKEY_CURRENT_USER, L"ZvTest", L"viewer", L"", L"", 1128, 1131, 1126, 1127, 2124, 0, 0, hwnd, 1164);
  }
  ~Viewer() {
    if (graph) stop(graph);
    DestroyWindow(hwnd);
  }
  bool Open(const std::u16string& address) {
    VidlinkSource source{const_cast<WCHAR*>(W(address)), const_cast<WCHAR*>(W(address)), 5};
    graph = device ? device(hwnd, hwnd, &source) : nullptr;
    return graph && SUCCEEDED(start(graph, hwnd, 2125, 0, 0));
  }
  std::vector<uint8_t> Frame() {
    int w = 0, h = 0;
    if (!size(graph, &w, &h)) return {};
    std::vector<uint8_t> block(40 + ((w * 3 + 3) & ~3) * static_cast<size_t>(h));
    *reinterpret_cast<BITMAPINFOHEADER*>(block.data()) = {40, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    if (!grab(graph, block.data(), 0, 0, 0, 0, 0, 0)) return {};
    return block;
  }
  LONG_PTR Ended() const { return GetWindowLongPtrW(hwnd, GWLP_USERDATA); }

  HWND hwnd = nullptr;
  HMODULE module = nullptr;
  HVIDLINK graph = nullptr;
  decltype(&vidlink_init) init = nullptr;
  decltype(&vidlink_device) device = nullptr;
  decltype(&vidlink_start) start = nullptr;
  decltype(&vidlink_stop) stop = nullptr;
  decltype(&vidlink_video_size) size = nullptr;
  decltype(&vidlink_grabber) grab = nullptr;
  decltype(&vidlink_get_state) state = nullptr;
};

// A file's first line, or empty when it is not there (yet).
std::string FirstLine(const std::string& path) {
  std::string line;
  if (FILE* f = fopen(path.c_str(), "r")) {
    char buffer[256] = {};
    if (fgets(buffer, sizeof buffer, f)) line = buffer;
    fclose(f);
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

std::string WaitLine(const std::string& path, DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  for (;;) {
    const std::string line = FirstLine(path);
    if (!line.empty() || static_cast<LONG>(GetTickCount() - end) >= 0) return line;
    Sleep(200);
  }
}

void WriteLine(const std::string& path, const std::string& line) {
  if (FILE* f = fopen((path + ".part").c_str(), "w")) {
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
    rename((path + ".part").c_str(), path.c_str());
  }
}

class StreamApp : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::u16string bin = DosFolderFromEnv("ZV_BIN_DIR");
    ASSERT_FALSE(bin.empty()) << "ZV_BIN_DIR is not set";
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ax_ = LoadBuiltModule(u"brenorcam.ax");
    ASSERT_NE(ax_, nullptr);
    auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(ax_, "DllRegisterServer"));
    ASSERT_EQ(reg(), S_OK);
    // The start-up trace says when the device list is in (its step 32), which the camera commands need.
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    trace_ = std::string(temp) + "zv_stream_trace_" + std::to_string(GetCurrentProcessId()) + ".txt";
    DeleteFileA(trace_.c_str());
    SetEnvironmentVariableA("ZV_STARTUP_TRACE", trace_.c_str());
    const std::u16string exe = bin + u"zoltview.exe";
    std::u16string command = u"\"" + exe + u"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    ASSERT_TRUE(CreateProcessW(W(exe), reinterpret_cast<LPWSTR>(command.data()), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &si, &pi_));
    main_ = WaitWindow(pi_.dwProcessId, nullptr, L"ZoltView", 180000);   // a start under load takes minutes
    ASSERT_NE(main_, nullptr) << "no main frame";
    mdi_ = FindWindowExW(main_, nullptr, L"MDICLIENT", nullptr);
    ASSERT_NE(mdi_, nullptr);
    ASSERT_TRUE(WaitTraced("init 32 devices", 60000)) << "the program did not list its devices";
  }
  void TearDown() override {
    if (main_) PostMessageW(main_, WM_CLOSE, 0, 0);
    if (pi_.hProcess) {
      if (WaitForSingleObject(pi_.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 1);
      CloseHandle(pi_.hThread);
      CloseHandle(pi_.hProcess);
    }
    if (ax_) {
      auto unreg = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(ax_, "DllUnregisterServer"));
      if (unreg) unreg();
    }
    CoUninitialize();
    SetEnvironmentVariableA("ZV_STARTUP_TRACE", nullptr);
    DeleteFileA(trace_.c_str());
  }

  // Waits for a line of the program's start-up trace that begins with `step`.
  bool WaitTraced(const std::string& step, DWORD ms) {
    const DWORD end = GetTickCount() + ms;
    for (;;) {
      std::string text(16384, '\0');
      DWORD got = 0;
      HANDLE f = CreateFileA(trace_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             0, nullptr);
      if (f != INVALID_HANDLE_VALUE) {
        ReadFile(f, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
        CloseHandle(f);
      }
      text.resize(got);
      if (text.rfind(step, 0) == 0 || text.find("\n" + step) != std::string::npos) return true;
      if (static_cast<LONG>(GetTickCount() - end) >= 0) return false;
      Sleep(100);
    }
  }

  HWND Dialog(const WCHAR* caption) { return WaitWindow(pi_.dwProcessId, L"#32770", caption, 10000); }
  HWND LiveWindow(const std::u16string& title, DWORD ms) {
    return WaitWindow(pi_.dwProcessId, nullptr, W(title), ms, mdi_);
  }
  void CloseLiveWindow(HWND child) {
    PostMessageW(child, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitGone(child, 10000));
    // Hidden first, then destroyed with its graph: the next window must not meet this one's.
    const DWORD end = GetTickCount() + 10000;
    while (IsWindow(child) && static_cast<LONG>(GetTickCount() - end) < 0) Sleep(20);
  }

  PROCESS_INFORMATION pi_{};
  std::string trace_;
  HMODULE ax_ = nullptr;
  HWND main_ = nullptr, mdi_ = nullptr;
};

TEST_F(StreamApp, StreamUrlsOpenAndAddressesThatAnswerNothingFailWithAMessage) {
  const std::string url = "http://127.0.0.1:" + std::to_string(TestPort(0)) + "/";
  Sender sender("mjpeg", "mpjpeg", url);
  ASSERT_TRUE(zv::test::WaitForTcpListener(TestPort(0), 30000)) << "ffmpeg does not listen";

  PostMessageW(main_, WM_COMMAND, kOpenUrl, 0);
  HWND dlg = Dialog(L"Open Url");
  ASSERT_NE(dlg, nullptr);
  Answer(dlg, 1014, U16(url));
  HWND child = LiveWindow(u"Video - " + U16(url), 15000);
  ASSERT_NE(child, nullptr) << "no live window for the stream";
  EXPECT_TRUE(PictureMoves(child)) << "the stream's picture stands still";
  zv::test::SaveScreenPicture("stream_url_live_window");
  CloseLiveWindow(child);

  // Nobody answers: the datagram port stays silent, the HTTP port is closed.
  for (const std::string& dead :
       {"udp://127.0.0.1:" + std::to_string(TestPort(1)), "http://127.0.0.1:" + std::to_string(TestPort(2)) + "/"}) {
    PostMessageW(main_, WM_COMMAND, kOpenUrl, 0);
    dlg = Dialog(L"Open Url");
    ASSERT_NE(dlg, nullptr);
    const DWORD start = GetTickCount();
    Answer(dlg, 1014, U16(dead));
    WaitGone(dlg, 3000);
    HWND box = WaitWindow(pi_.dwProcessId, L"#32770", nullptr, 15000);
    ASSERT_NE(box, nullptr) << dead << ": no message";
    EXPECT_LT(GetTickCount() - start, 12000u) << dead;
    const std::u16string text = TakeMessage(box);
    EXPECT_NE(text.find(U16(dead)), std::u16string::npos) << dead;
    EXPECT_NE(text.find(u"could not be played"), std::u16string::npos) << dead;
    HWND left = nullptr;
    const DWORD end = GetTickCount() + 5000;
    while ((left = LiveWindow(u"Video - *", 0)) != nullptr && static_cast<LONG>(GetTickCount() - end) < 0) Sleep(100);
    EXPECT_EQ(left, nullptr) << "the failed window is closed";
  }
}

TEST_F(StreamApp, OpenBroadcastShowsAServedStreamAndSaysWhenItEnds) {
  const std::string address = "127.0.0.1:" + std::to_string(TestPort(3));
  Sender sender("mpeg2video", "mpegts", "http://" + address + "/");
  ASSERT_TRUE(zv::test::WaitForTcpListener(TestPort(3), 30000)) << "ffmpeg does not listen";

  PostMessageW(main_, WM_COMMAND, kOpenBroadcast, 0);
  HWND dlg = Dialog(L"Open Broadcast");
  ASSERT_NE(dlg, nullptr);
  Answer(dlg, 1014, U16(address));
  HWND child = LiveWindow(u"Video - " + U16(address), 15000);
  ASSERT_NE(child, nullptr) << "no live window for the broadcast";
  EXPECT_TRUE(PictureMoves(child));
  zv::test::SaveScreenPicture("open_broadcast_live_window");

  sender.Stop();   // the sender goes away: the window says so, it does not hang
  const DWORD stopped = GetTickCount();
  HWND box = WaitWindow(pi_.dwProcessId, L"#32770", nullptr, 10000);
  ASSERT_NE(box, nullptr) << "the end of the stream is not said";
  EXPECT_LT(GetTickCount() - stopped, 7000u);
  const std::u16string text = TakeMessage(box);
  EXPECT_NE(text.find(U16(address)), std::u16string::npos);
  EXPECT_TRUE(text.find(u"has ended") != std::u16string::npos || text.find(u"nothing arrived") != std::u16string::npos);
  EXPECT_TRUE(IsWindow(child)) << "the window stays, with its last picture";
  CloseLiveWindow(child);
}

TEST_F(StreamApp, StartBroadcastServesTheCameraToFfprobeUntilStopped) {
  PostMessageW(main_, WM_COMMAND, kFirstCamera, 0);   // the simulated reference camera, the only device
  HWND child = LiveWindow(u"Video - DuskroverM7", 20000);
  ASSERT_NE(child, nullptr) << "the camera's live window does not open";
  ASSERT_TRUE(PictureMoves(child)) << "the camera's picture does not move";   // the graph runs
  const std::string url = "http://127.0.0.1:" + std::to_string(TestPort(4)) + "/";

  PostMessageW(main_, WM_COMMAND, kBroadcast, 0);
  HWND dlg = Dialog(L"Start Broadcast");
  ASSERT_NE(dlg, nullptr) << "Start Broadcast asks no address";
  Answer(dlg, 101, U16(url));
  EXPECT_TRUE(WaitGone(dlg, 5000));
  zv::test::SaveScreenPicture("broadcasting_camera");

  const std::string probe = Shell(
      "timeout 20 ffprobe -v error -select_streams v:0 -show_entries "
      "stream=codec_name,width,height -of csv=p=0 " +
      url + " 2>/dev/null | head -n 1");
  EXPECT_EQ(probe.rfind("h264,", 0), 0u) << probe;
  // Twenty frames of the broadcast as ffmpeg decodes them: they differ (the camera's picture moves).
  const std::string digests = Shell("timeout 20 ffmpeg -v error -i " + url +
                                    " -frames:v 20 -f framemd5 - 2>/dev/null | grep -v '^#' | awk '{print $NF}' | "
                                    "sort -u | wc -l");
  EXPECT_GT(std::atoi(digests.c_str()), 1) << "the broadcast's frames stand still";

  // A second viewer opens the broadcast as Open Broadcast does and sees the camera's frames move.
  Viewer viewer;
  ASSERT_TRUE(viewer.Open(U16(url))) << "the broadcast does not open in the capture library";
  ASSERT_TRUE(zv::test::PumpMessagesUntil([&] { return !viewer.Frame().empty(); }, 15000));
  const std::vector<uint8_t> first = viewer.Frame();
  zv::test::PumpMessagesUntil([&] { return viewer.Frame() != first; }, 15000);
  EXPECT_NE(viewer.Frame(), first) << "the viewer's picture stands still";

  PostMessageW(main_, WM_COMMAND, kBroadcast, 0);   // Stop Broadcast
  // The viewer's video ends with the library's notice (a plain end), not a hang.
  EXPECT_TRUE(zv::test::PumpMessagesUntil([&] { return viewer.Ended() == 1; }, 6000)) << viewer.Ended();
  EXPECT_EQ(viewer.state(viewer.graph), 3);
  // The server closes once its last client has gone: asked again until it stops answering.
  auto probeEnded = [&] {
    return Shell("timeout 10 ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + url +
                 " >/dev/null 2>&1; echo $?");
  };
  std::string ended = probeEnded();
  for (const DWORD end = GetTickCount() + 15000; ended != "1" && static_cast<LONG>(GetTickCount() - end) < 0;) {
    Sleep(200);
    ended = probeEnded();
  }
  EXPECT_EQ(ended, "1") << "the broadcast still answers after Stop Broadcast";
  EXPECT_TRUE(IsWindow(child));
  CloseLiveWindow(child);
}

// The second program of the test below: run by it in a Wine prefix of its own (one program per
// prefix: the single-instance rule), with ZV_WATCH_ADDRESS and ZV_WATCH_DIR set. It opens the
// broadcast with Open Broadcast, reports whether the picture moves, then waits for the end of the
// stream to be said.
TEST_F(StreamApp, DISABLED_SecondProgramWatchesTheBroadcast) {
  const char* address = getenv("ZV_WATCH_ADDRESS");
  const char* dir = getenv("ZV_WATCH_DIR");
  ASSERT_TRUE(address && dir);
  PostMessageW(main_, WM_COMMAND, kOpenBroadcast, 0);
  HWND dlg = Dialog(L"Open Broadcast");
  ASSERT_NE(dlg, nullptr);
  Answer(dlg, 1014, U16(address));
  HWND child = LiveWindow(u"Video - " + U16(address), 20000);
  if (child == nullptr) WriteLine(std::string(dir) + "/moving", "no window");
  ASSERT_NE(child, nullptr);
  const bool moving = PictureMoves(child);
  zv::test::SaveScreenPicture("second_program_watching_broadcast");
  WriteLine(std::string(dir) + "/moving", moving ? "moving" : "still");
  HWND box = WaitWindow(pi_.dwProcessId, L"#32770", nullptr, 30000);
  const std::u16string text = box ? TakeMessage(box) : u"no message";
  WriteLine(std::string(dir) + "/ended", std::string(text.begin(), text.end()));
  CloseLiveWindow(child);
}

// A broadcast started in one running zoltview.exe is opened with Open Broadcast by a second one,
// whose picture moves; stopping the broadcast ends the second one's video with its message.
TEST_F(StreamApp, ASecondProgramOpensTheBroadcastAndHearsItsEnd) {
  const char* prefix = getenv("WINEPREFIX");
  ASSERT_TRUE(prefix != nullptr && *prefix);
  PostMessageW(main_, WM_COMMAND, kFirstCamera, 0);
  HWND child = LiveWindow(u"Video - DuskroverM7", 20000);
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(PictureMoves(child)) << "the camera's picture does not move";   // the graph runs
  const std::string address = "127.0.0.1:" + std::to_string(TestPort(5));
  PostMessageW(main_, WM_COMMAND, kBroadcast, 0);
  HWND dlg = Dialog(L"Start Broadcast");
  ASSERT_NE(dlg, nullptr);
  Answer(dlg, 101, U16("http://" + address + "/"));
  ASSERT_TRUE(WaitGone(dlg, 5000));

  // The second program's prefix: a copy of this one's (the program files as hard links).
  const std::string second = std::string(prefix) + "-second", watch = second + "-watch";
  Shell("rm -rf '" + second + "' '" + watch + "'; mkdir -p '" + second + "' '" + watch + "' && tar -C '" + prefix +
        "' --exclude=./wineserver --exclude=./drive_c/windows/system32 --exclude=./drive_c/windows/winsxs -cf - . | "
        "tar -C '" +
        second + "' -xf - && cp -al '" + prefix + "/drive_c/windows/system32' '" + prefix +
        "/drive_c/windows/winsxs' '" + second + "/drive_c/windows/'");
  struct Cleanup {
    std::string second, watch;
    ~Cleanup() {
      Shell("WINEPREFIX='" + second + "' '" ZV_WINESERVER "' -k >/dev/null 2>&1; sleep 1; rm -rf '" + second + "' '" +
            watch + "'");
    }
  } cleanup{second, watch};
  const std::string pid =
      Shell("cd /tmp && ZV_WATCH_ADDRESS='" + address + "' ZV_WATCH_DIR='" + watch + "' WINEPREFIX='" + second +
            "' '" ZV_WINE64 "' '" ZV_STREAM_TEST_BINARY
            "' --gtest_also_run_disabled_tests "
            "--gtest_filter=StreamApp.DISABLED_SecondProgramWatchesTheBroadcast >'" +
            watch + "/log' 2>&1 & echo $!");
  ASSERT_FALSE(pid.empty());
  EXPECT_EQ(WaitLine(watch + "/moving", 120000), "moving") << FirstLine(watch + "/log");

  PostMessageW(main_, WM_COMMAND, kBroadcast, 0);   // Stop Broadcast
  const std::string ended = WaitLine(watch + "/ended", 20000);
  EXPECT_NE(ended.find("has ended"), std::string::npos) << ended;
  EXPECT_NE(ended.find(address), std::string::npos) << ended;
  for (int i = 0; i < 150 && kill(std::atoi(pid.c_str()), 0) == 0; ++i) Sleep(200);   // the second program closes
  EXPECT_TRUE(IsWindow(child)) << "the broadcasting window stays";
  CloseLiveWindow(child);
}

}   // namespace
