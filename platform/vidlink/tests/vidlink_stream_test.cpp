// vidlink.dll's network sources and broadcast, all on 127.0.0.1: the simulated camera's graph
// broadcasts (its address asked by the library's dialog), a second graph opens the broadcast
// (kind 5) and shows the camera's moving frames, ffprobe reads the same stream, and stopping the
// broadcast ends the second graph's video with its notice; a stream served by the ffmpeg program
// opens as a stream URL (kind 6); addresses that answer nothing fail in bounded time.
#include "tests/support/win_gtest.h"

// clang-format off
#include <windows.h>
#include <dshow.h>
// clang-format on

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/vidlink/tests/vidlink_test_support.h"
#include "platform/vidlink/vidlink.h"
#include "tests/support/win_pump.h"
#include "tests/support/shell_output.h"
#include "tests/win_paths.h"

namespace {

using zv::test::PumpMessages;
using zv::test::PumpMessagesUntil;

// Drives the built vidlink.dll through function pointers looked up once for the suite, with graphs
// whose notices arrive as posted messages. Two listener windows, created anew for each test, keep
// the camera's notices apart from the viewer's. Because notices are posted, the tests pump
// messages while they poll the library. A typical path opens a source, starts it, waits until a
// frame can be grabbed, then compares grabbed blocks to tell a moving picture from a held one.
// Calls that open a dialog block, so the timer that answers the dialog is set before the call.
constexpr UINT kMsgNotify = 1128, kMsgSize = 1131, kMsgState = 1126, kMsgDfc = 1127, kMsgRecord = 2124,
               kMsgStill = 2125;

// Expanded twice: DECLARE makes a pointer member of each name and BIND fills it from the export of
// the same name. A function used through api has to be listed here, or the call does not compile.
#define STREAM_ENTRIES(X)                                                                                         \
  X(vidlink_init)                                                                                                 \
  X(vidlink_enum_device)                                                                                          \
  X(vidlink_free_dsvi)                                                                                            \
  X(vidlink_device)                                                                                               \
  X(vidlink_start) X(vidlink_stop) X(vidlink_get_state) X(vidlink_set_state) X(vidlink_fBroadcasting)             \
      X(vidlink_start_broadcast) X(vidlink_stop_broadcast) X(vidlink_get_broadcast_address) X(vidlink_video_size) \
          X(vidlink_can_grabber) X(vidlink_grabber) X(vidlink_get_seek) X(vidlink_openbroadcat)                   \
              X(vidlink_get_property)

struct Api {
// The pointer type comes from the prototype in vidlink.h, and decltype does not evaluate its
// operand, so this needs no import library.
#define DECLARE(name) decltype(&::name) name = nullptr;
  STREAM_ENTRIES(DECLARE)
#undef DECLARE
};
Api api;

// A window that records the messages the library posts to it.
struct Listener {
  Listener() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    // Each fixture builds two listeners, so this registration is repeated; later attempts fail
    // because the class exists, and window creation still finds it.
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZvStreamListener";
    RegisterClassW(&wc);
    hwnd = CreateWindowExW(0, L"ZvStreamListener", L"view", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                           wc.hInstance, nullptr);
    // Set only after creation, so Proc sees null for the messages sent inside CreateWindowExW. The
    // window keeps this address, so a Listener must not be copied or moved.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~Listener() { DestroyWindow(hwnd); }
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<Listener*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && msg == kMsgState) self->states.push_back({wp, lp});
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  // Searches everything received since the window was made, so a notice that came before the call
  // still counts.
  bool Got(WPARAM wp, LPARAM lp) const {
    for (const auto& s : states)
      if (s.first == wp && s.second == lp) return true;
    return false;
  }
  HWND hwnd = nullptr;
  std::vector<std::pair<WPARAM, LPARAM>> states;
};

// Stops the graph on each way out of a scope, including the early return of a failed ASSERT. As a
// local of the test body it runs before the fixture destroys the windows the graph posts to.
struct Closer {
  HVIDLINK h;
  ~Closer() {
    if (h) api.vidlink_stop(h);
  }
};

// The pointer is valid only while s lives, so keep the string in a variable if the pointer
// outlasts the full expression.
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

// Widens byte by byte, which is right for the ASCII addresses and paths used here but does not
// decode UTF-8.
std::u16string U16(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

// The library's text dialog answered as a user would: the text typed, then OK (from a timer, since
// the dialog runs its own message loop).
std::u16string g_answer;
WCHAR g_caption[64];
void CALLBACK AnswerDialog(HWND, UINT, UINT_PTR id, DWORD) {
  // The timer ticks every 100 ms inside the dialog's own loop. Until the dialog exists the
  // callback returns and leaves the timer running; once found, the timer is killed first so that
  // the dialog is answered once.
  HWND dlg = FindWindowW(L"#32770", g_caption);
  if (dlg == nullptr) return;
  KillTimer(nullptr, id);
  SetDlgItemTextW(dlg, 101, W(g_answer));
  PostMessageW(dlg, WM_COMMAND, IDOK, 0);
}
UINT_PTR AnswerNextDialog(const WCHAR* caption, const std::u16string& text) {
  lstrcpynW(g_caption, caption, 64);
  g_answer = text;
  // With a null window the system picks the timer id, so the returned value is needed to kill the
  // timer if no dialog ever appears.
  return SetTimer(nullptr, 0, 100, AnswerDialog);
}

void CALLBACK CancelDialog(HWND, UINT, UINT_PTR id, DWORD) {
  if (HWND dlg = FindWindowW(L"#32770", L"Start Broadcast")) {
    KillTimer(nullptr, id);
    PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
  }
}

// A port of 127.0.0.1 nobody else in this run uses.
int TestPort(int offset) {
  // The port lies between 21000 and 40999 plus the offset: process 45123 with offset 1 gives 21000
  // + 5123 + 1 = 26124. Each listener or dead address in the tests has its own offset.
  return 21000 + (getpid() % 20000) + offset;
}

using zv::test::Shell;

class VidlinkStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A fatal assertion inside a helper returns only from that helper; this wrapper makes the
    // set-up stop as well.
    ASSERT_NO_FATAL_FAILURE(zv::vidlink_test::BeginSuite(&module_));
#define BIND(name)                      \
  BindExport(module_, #name, api.name); \
  ASSERT_NE(api.name, nullptr) << #name;
    STREAM_ENTRIES(BIND)
#undef BIND
    ASSERT_NO_FATAL_FAILURE(zv::vidlink_test::RegisterCamera(&camera_));
  }
  static void TearDownTestSuite() {
    // camera_ is still null when set-up stopped before the driver was loaded, and EndSuite then
    // skips the unregistration.
    zv::vidlink_test::EndSuite(camera_);
  }
  void SetUp() override {
    // Repeated for each test because the frame handle passed here belongs to a window that lives
    // only as long as the fixture.
    api.vidlink_init(HKEY_CURRENT_USER, L"ZvTest", L"vidlink", L"zoltcam.dll", L"zoltnam.dll", kMsgNotify, kMsgSize,
                     kMsgState, kMsgDfc, kMsgRecord, 0, 0, camera_view.hwnd, 1164);
  }

  // Returns a running graph that already has a frame, which the caller must stop, or null after
  // stopping a graph that did not get that far.
  HVIDLINK StartCamera() {
    VidlinkDeviceInfo* list = api.vidlink_enum_device(nullptr, 0);
    std::u16string id;
    // The array ends at the entry with a null path. The first device of kind 1 wins, and its path
    // is copied because the list is freed before the path is used.
    for (VidlinkDeviceInfo* d = list; d && d->path; ++d)
      if (d->kind == 1 && id.empty()) id = reinterpret_cast<const char16_t*>(d->path);
    api.vidlink_free_dsvi(list);
    if (id.empty()) return nullptr;
    VidlinkSource source{const_cast<WCHAR*>(W(id)), const_cast<WCHAR*>(L"BRENORCAM"), 1};
    HVIDLINK h = api.vidlink_device(camera_view.hwnd, camera_view.hwnd, &source);
    if (h && SUCCEEDED(api.vidlink_start(h, camera_view.hwnd, kMsgStill, 0, 0)) &&
        PumpMessagesUntil([&] { return api.vidlink_can_grabber(h, 0) != 0; }, 20000))
      return h;
    if (h) api.vidlink_stop(h);
    return nullptr;
  }

  // Only opens the graph: the caller still has to start it, and to stop it when it is not null.
  HVIDLINK OpenAddress(const std::u16string& address, int kind) {
    VidlinkSource source{const_cast<WCHAR*>(W(address)), const_cast<WCHAR*>(W(address)), kind};
    return api.vidlink_device(viewer_view.hwnd, viewer_view.hwnd, &source);
  }

  // Returns header and pixels together, so comparing two grabs compares size and picture; an empty
  // vector means that the size or the frame was not available.
  std::vector<uint8_t> Grab(HVIDLINK h) {
    int w = 0, hh = 0;
    if (!api.vidlink_video_size(h, &w, &hh)) return {};
    // Rows of a 24-bit DIB are padded to four bytes: a width of 162 needs 486 bytes and takes 488.
    // At 160x120 the block is 40 + 480 * 120 = 57640 bytes.
    std::vector<uint8_t> block(40 + ((w * 3 + 3) & ~3) * static_cast<size_t>(hh));
    auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
    *bih = {40, w, hh, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    if (!api.vidlink_grabber(h, block.data(), 0, 0, 0, 0, 0, 0)) return {};
    return block;
  }

  static HMODULE module_, camera_;
  Listener camera_view, viewer_view;
};
HMODULE VidlinkStream::module_ = nullptr;
HMODULE VidlinkStream::camera_ = nullptr;

TEST_F(VidlinkStream, ABroadcastIsOpenedByASecondGraphAndEndsWithItsStop) {
  HVIDLINK camera = StartCamera();
  ASSERT_NE(camera, nullptr) << "BRENORCAM cannot be opened";
  Closer close_camera{camera};
  EXPECT_FALSE(api.vidlink_fBroadcasting(camera));
  // S_FALSE is a success code, so SUCCEEDED could not tell this from a real stop; the exact value
  // is compared.
  EXPECT_EQ(api.vidlink_stop_broadcast(camera), S_FALSE) << "nothing to stop";

  // Cancel changes nothing.
  const UINT_PTR cancel = SetTimer(nullptr, 0, 100, CancelDialog);
  EXPECT_EQ(api.vidlink_start_broadcast(camera), S_FALSE);
  // Had the timer not fired, it would still be looking for this caption and would cancel the next
  // Start Broadcast dialog.
  KillTimer(nullptr, cancel);
  EXPECT_FALSE(api.vidlink_fBroadcasting(camera));

  const std::string address = "127.0.0.1:" + std::to_string(TestPort(0));
  const UINT_PTR answer = AnswerNextDialog(L"Start Broadcast", U16("http://" + address + "/"));
  ASSERT_EQ(api.vidlink_start_broadcast(camera), S_OK);
  KillTimer(nullptr, answer);
  EXPECT_TRUE(api.vidlink_fBroadcasting(camera));
  EXPECT_TRUE(PumpMessagesUntil([&] { return camera_view.Got(3, 1); }, 30000)) << "the start is posted";
  WCHAR bound[300] = {};
  EXPECT_GT(api.vidlink_get_broadcast_address(camera, bound, 300), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bound)), U16("http://" + address + "/"));

  // Open Broadcast in the library offers the address typed there.
  WCHAR typed[2048] = {};
  const UINT_PTR open = AnswerNextDialog(L"Open Broadcast", U16(address));
  ASSERT_EQ(api.vidlink_openbroadcat(nullptr, typed), 1);
  KillTimer(nullptr, open);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(typed)), U16(address));

  HVIDLINK viewer = OpenAddress(reinterpret_cast<const char16_t*>(typed), 5);
  ASSERT_NE(viewer, nullptr) << "the broadcast does not open";
  Closer close_viewer{viewer};
  ASSERT_EQ(api.vidlink_start(viewer, viewer_view.hwnd, kMsgStill, 0, 0), S_OK);
  ASSERT_TRUE(PumpMessagesUntil([&] { return api.vidlink_can_grabber(viewer, 0) != 0; }, 30000)) << "no frame";
  int cw = 0, ch = 0, vw = 0, vh = 0;
  ASSERT_TRUE(api.vidlink_video_size(camera, &cw, &ch));
  ASSERT_TRUE(api.vidlink_video_size(viewer, &vw, &vh));
  // The broadcast's sizes are rounded down to even numbers: 1025 would become 1024, and 1024
  // stays.
  EXPECT_EQ(vw, cw & ~1);
  EXPECT_EQ(vh, ch & ~1);
  LONGLONG duration = 0;
  EXPECT_FALSE(api.vidlink_get_seek(viewer, &duration)) << "a live stream has no length";
  const std::vector<uint8_t> first = Grab(viewer);
  ASSERT_FALSE(first.empty());
  PumpMessagesUntil([&] { return Grab(viewer) != first; }, 30000);
  EXPECT_NE(first, Grab(viewer)) << "the frames move";

  // The csv=p=0 option leaves out the section name, so the line reads codec, width, height. The
  // timeout keeps a silent stream from blocking the test for good.
  const std::string probe = Shell(
      "timeout 60 ffprobe -v error -select_streams v:0 -show_entries "
      "stream=codec_name,width,height -of csv=p=0 http://" +
      address + "/ 2>/dev/null | head -n 1");
  EXPECT_EQ(probe, "h264," + std::to_string(vw) + "," + std::to_string(vh));

  // Stopping the broadcast ends the viewer's video with its notice (a plain end), not a hang.
  const DWORD stopped = GetTickCount();
  EXPECT_EQ(api.vidlink_stop_broadcast(camera), S_OK);
  EXPECT_FALSE(api.vidlink_fBroadcasting(camera));
  EXPECT_EQ(api.vidlink_get_broadcast_address(camera, bound, 300), 0) << "no address without a broadcast";
  ASSERT_TRUE(PumpMessagesUntil([&] { return viewer_view.Got(2, 0); }, 30000)) << "the viewer never hears the end";
  // The wait above allows 30 s so that a late notice is told apart from a missing one; the
  // unsigned difference stays right when the tick count wraps.
  EXPECT_LT(GetTickCount() - stopped, 4000u);
  EXPECT_EQ(api.vidlink_get_state(viewer), 3);
  // Needs no wait of its own: both windows belong to this thread, so pumping for the viewer's end
  // also delivered the camera's notice.
  EXPECT_TRUE(camera_view.Got(3, 0));
  EXPECT_EQ(api.vidlink_get_state(camera), 1) << "the camera runs on";
}

TEST_F(VidlinkStream, AStreamServedByFfmpegOpensAsAStreamUrl) {
  const std::string url = "http://127.0.0.1:" + std::to_string(TestPort(1)) + "/";
  // The shell puts ffmpeg in the background and prints its process id. -re sends at the real frame
  // rate, -listen 1 makes ffmpeg the server, and -t 60 limits the stream's length.
  const std::string pid = Shell(
      "ffmpeg -nostdin -re -f lavfi -i testsrc=size=160x120:rate=25 -t 60 -c:v mjpeg "
      "-f mpjpeg -listen 1 " +
      url + " >/dev/null 2>&1 & echo $!");
  ASSERT_FALSE(pid.empty());
  ASSERT_TRUE(zv::test::WaitForTcpListener(TestPort(1), 30000)) << "ffmpeg does not listen";
  HVIDLINK h = OpenAddress(U16(url), 6);
  Closer close{h};
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(api.vidlink_start(h, viewer_view.hwnd, kMsgStill, 0, 0), S_OK);
  ASSERT_TRUE(PumpMessagesUntil([&] { return api.vidlink_can_grabber(h, 0) != 0; }, 30000));
  int w = 0, hh = 0;
  EXPECT_TRUE(api.vidlink_video_size(h, &w, &hh));
  EXPECT_EQ(w, 160);
  EXPECT_EQ(hh, 120);
  // Paused, the picture holds; resumed, it moves on.
  ASSERT_TRUE(SUCCEEDED(api.vidlink_set_state(h, 2)));
  // A successful set_state does not yet mean the graph is paused, so the state is polled before
  // the held picture is taken.
  ASSERT_TRUE(PumpMessagesUntil([&] { return api.vidlink_get_state(h) == 2; }, 20000)) << "the graph does not pause";
  PumpMessages(50);   // a frame already on its way is shown
  const std::vector<uint8_t> held = Grab(h);
  // At 25 frames a second, 500 ms would bring about 12 new pictures if the graph were still
  // running.
  PumpMessages(500);
  EXPECT_EQ(Grab(h), held);
  ASSERT_TRUE(SUCCEEDED(api.vidlink_set_state(h, 1)));
  PumpMessagesUntil([&] { return Grab(h) != held; }, 30000);
  EXPECT_NE(Grab(h), held);
  kill(std::stoi(pid), SIGKILL);
  // Killing the sender may be reported with either value of the second parameter, so both are
  // accepted.
  ASSERT_TRUE(PumpMessagesUntil([&] { return viewer_view.Got(2, 0) || viewer_view.Got(2, 1); }, 30000))
      << "the end of the sender's stream is posted";
}

// A file: URL plays as the file does: at its own rate, with its length, in Unix or Windows form.
TEST_F(VidlinkStream, FileUrlsPlayAsTheFileWithItsLength) {
  const std::string path = "/tmp/zv_stream_file_" + std::to_string(getpid()) + ".avi";
  Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 2 -c:v mjpeg " + path);
  for (const std::u16string& url : {U16("file://" + path), U16("file:///Z:" + path)}) {
    HVIDLINK h = OpenAddress(url, 6);
    ASSERT_NE(h, nullptr) << std::string(url.begin(), url.end());
    // Declared inside the loop, so the first graph is stopped before the second opens the same
    // file, and both before the file is removed.
    Closer close{h};
    ASSERT_EQ(api.vidlink_start(h, viewer_view.hwnd, kMsgStill, 0, 0), S_OK);
    ASSERT_TRUE(PumpMessagesUntil([&] { return api.vidlink_can_grabber(h, 0) != 0; }, 30000));
    int w = 0, hh = 0;
    EXPECT_TRUE(api.vidlink_video_size(h, &w, &hh));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(hh, 48);
    LONGLONG duration = 0;
    EXPECT_TRUE(api.vidlink_get_seek(h, &duration));
    // The length is in 100-ns units: 2 s is 2e7, and the tolerance of 2e6 is 0.2 s, or two frames
    // at this rate.
    EXPECT_NEAR(static_cast<double>(duration), 2e7, 2e6);
    // Paced at its rate: two seconds of video end paused after about two seconds, not at once.
    const DWORD start = GetTickCount();
    ASSERT_TRUE(PumpMessagesUntil([&] { return api.vidlink_get_state(h) == 2; }, 30000)) << "no end";
    // Timing starts only after the first frame is available, so the bound is one second rather
    // than the full two.
    EXPECT_GT(GetTickCount() - start, 1000u);
  }
  unlink(path.c_str());
}

TEST_F(VidlinkStream, AddressesThatAnswerNothingFailInBoundedTime) {
  const std::u16string cases[] = {
      U16("http://127.0.0.1:" + std::to_string(TestPort(2)) + "/"),   // nobody listens
      U16("udp://127.0.0.1:" + std::to_string(TestPort(3))),          // nothing is ever sent
      U16("127.0.0.1:" + std::to_string(TestPort(4))),                // a broadcast address
      u"file:///Z:/no/such/video.avi",
  };
  for (const std::u16string& address : cases) {
    const DWORD start = GetTickCount();
    // Only the bare host and port has no "://" and opens as a broadcast; the other three open as
    // stream URLs.
    HVIDLINK h = OpenAddress(address, address.find(u"://") == std::u16string::npos ? 5 : 6);
    EXPECT_EQ(h, nullptr);
    if (h) api.vidlink_stop(h);
    // The clock restarts for each address, so one slow failure cannot use up the time of the next.
    EXPECT_LT(GetTickCount() - start, 10000u);
  }
}

}   // namespace
