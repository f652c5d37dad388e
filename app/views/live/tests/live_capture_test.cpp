// Captures from a live window as a user meets them, on the simulated camera behind BRENORCAM: F8's
// capture information and pixel size, raw frames written as DNG and FITS and read back with libtiff
// and CFITSIO, a time-lapse of three, batch recordings, a recording stopped by hand, a 5 s F9
// recording, astronomy recordings in SER, and a full disk that stops a time-lapse or a recording with
// its reason while keeping what was written.
// clang-format off
#include "app/common/settings/tests/memory_profile.h"
#include "app/views/live/tests/live_test_host.h"
#include "tests/support/screen_picture.h"
// clang-format on

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/common/sdk/camera_sdk.h"
#include "app/image/files/ser.h"
#include "app/layers/core/shapes.h"
#include "app/views/magn/magn_file.h"
#include "app/views/naming/capture_naming.h"
#include "app/views/view/view_services.h"
#include "shared/camera_interfaces.h"
#include "tests/support/dialog_player.h"

// clang-format off
#include "tests/support/native_headers_begin.h"
#define LONGLONG_TYPE
#include <fitsio.h>
#include <tiffio.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include "tests/support/native_headers_end.h"
// clang-format on

namespace {

using zv::live_test::OpenWindowLive;
using zv::live_test::UnixPath;
using zv::live_test::W;
using zv::test::PumpMessages;
using zv::test::PumpMessagesUntil;
using zv::test::PumpPosted;

// Each test opens a live frame on a simulated source, sets profile values and service hooks, sends
// the same WM_COMMAND a menu or key would, and pumps messages until the frame's fields show the
// result. The outcome is then read from the open still views, the files in a temporary folder and
// the texts gathered in g_app.messages. Timers and posted notices reach the windows only while a
// test pumps, so waits are written as conditions with a time limit. SetUp and TearDown put back
// the shared services and trigger globals that tests change.
zv::live_test::TestApp g_app;

// The test's main frame hands network pictures to its live frame, as the program's main frame does.
class CHostFrame : public CMDIFrameWndEx {
 public:
  // OpenCamera sets this to the newest frame, so a network picture goes to that one even when an
  // older live frame is still open.
  CVideoFrame* live = nullptr;

 protected:
  LRESULT OnNetCapture(WPARAM record, LPARAM) {
    HandleNetCaptureMessage(live, record);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CHostFrame, CMDIFrameWndEx)
ON_MESSAGE(WM_SCOPE_NETCAPTURE, OnNetCapture)
END_MESSAGE_MAP()

using MemoryProfile = zv::test::MemoryProfile;

// The files of a folder whose names end with the extension, sorted.
std::vector<std::u16string> Files(const std::u16string& folder, const std::u16string& ext) {
  std::vector<std::u16string> out;
  WIN32_FIND_DATAW fd;
  HANDLE f = FindFirstFileW(W(folder + u"\\*." + ext), &fd);
  // No match and a missing folder both give an empty list, so a check for no files does not prove
  // that the folder exists.
  if (f == INVALID_HANDLE_VALUE) return out;
  do out.push_back(folder + u"\\" + reinterpret_cast<const char16_t*>(fd.cFileName));
  while (FindNextFileW(f, &fd));
  FindClose(f);
  // The search promises no order; sorting makes results the same from run to run.
  std::sort(out.begin(), out.end());
  return out;
}

// An empty folder of that name under the temporary folder.
std::u16string EmptyFolder(const std::u16string& name) {
  const std::u16string folder = zv::live_test::TempFolder(u"zv_live_capture_" + name);
  WIN32_FIND_DATAW fd;
  HANDLE f = FindFirstFileW(W(folder + u"\\*"), &fd);
  if (f != INVALID_HANDLE_VALUE) {
    // Only plain files go: DeleteFileW fails on subfolders and on the dot entries, and that
    // failure is ignored.
    do DeleteFileW(W(folder + u"\\" + reinterpret_cast<const char16_t*>(fd.cFileName)));
    while (FindNextFileW(f, &fd));
    FindClose(f);
  }
  return folder;
}

// The file-size limit stands for a full disk: writes past it fail with the system's reason.
class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes) {
    // By default SIGXFSZ ends the process when a file passes the limit. Ignored, it lets the write
    // fail with an error the program can report.
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    // Only the soft limit is lowered, so the destructor may raise it again without privileges. The
    // limit applies to each file by itself, not to the sum of all files written.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() { setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  rlimit old_{};
};

// SER frames to 24 bits as grey: enough to read every frame back.
void GreyFrames(const char[4], int width, int height, const void* samples, uint8_t* rows, uint8_t) {
  // Rows of the 24-bit picture are padded to four bytes: a width of 30 needs 90 bytes and gets 92.
  // The samples on the input side have no padding and are read as one byte per pixel.
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t v = static_cast<const uint8_t*>(samples)[static_cast<size_t>(y) * width + x];
      uint8_t* p = rows + stride * y + 3 * x;
      p[0] = p[1] = p[2] = v;
    }
}

int CaptureModeRaw() {
  return 1;
}

class LiveCapture : public zv::live_test::LiveHostTest<CHostFrame> {
 protected:
  // The camera and the picture library are set up once for the whole suite. A failed assertion
  // here fails the suite before its tests run.
  static void SetUpTestSuite() {
    ASSERT_TRUE(RegisterCamera());   // one simulated reference camera
    pictio_ = LoadBuiltModule(u"pictio.dll");
    ASSERT_NE(pictio_, nullptr);
    ASSERT_TRUE(zv::BindPictioEntries(pictio_, &lib_));
  }
  static void TearDownTestSuite() { UnregisterCamera(); }
  void SetUp() override {
    // The services are filled before the host window opens, so that windows made from here on find
    // this test's profile and library.
    auto& svc = zv::views::Services();
    svc.pictio = &lib_;
    svc.profile = &profile_;
    svc.astronomy = false;
    g_app.messages.clear();
    live_services_.captureMode = nullptr;
    g_CaptureNaming = {};
    ASSERT_TRUE(OpenHost(1000, 800, L"livecap"));
    PumpPosted();
  }
  void TearDown() override {
    for (CScopeView* v : std::vector<CScopeView*>(g_ImageViews)) v->m_Flags = 0;
    // The windows close while the profile is still connected. Only afterwards is the service's
    // pointer cleared, because profile_ is a member of the test object and is gone once the test
    // ends.
    CloseHost();
    live_services_.captureMode = nullptr;
    live_services_.wantsStillCapture = nullptr;
    live_services_.setCaptureState = nullptr;
    g_TriggerMode = 0;
    g_TriggerState = 0;
    auto& svc = zv::views::Services();
    svc.profile = nullptr;
    svc.astronomy = false;
    PumpPosted();
  }

  // A live window on the camera (or another source), once its first frame is shown.
  CVideoFrame* OpenCamera(std::u16string id = {}, const std::u16string& name = u"BRENORCAM", int kind = 1) {
    // An empty id stands for the registered camera; if it is still empty after that, no camera was
    // found and the caller gets null.
    if (id.empty()) id = CameraId();
    if (id.empty()) return nullptr;
    auto* frame = static_cast<CVideoFrame*>(MakeFrame(RUNTIME_CLASS(CVideoFrame)));
    if (frame == nullptr) return nullptr;
    // Set before the device starts, so that a network picture posted early already finds its
    // frame.
    host_->live = frame;
    return zv::live_test::StartLiveDevice(frame, id, name, kind) ? frame : nullptr;
  }

  // SendMessageW returns after the handler has run, so a test may check at once what the command
  // changed directly; only what follows from frames or timers needs pumping.
  static void Command(CScopeFrame* f, UINT id) { SendMessageW(f->m_hWnd, WM_COMMAND, id, 0); }
  // Starts a time-lapse as a user does: the command's dialog is confirmed as it stands.
  static void StartTimeLapse(CScopeFrame* f) {
    // The command opens a modal dialog and would not return by itself; the step given to
    // PlayDialog presses OK while it is open.
    zv::test::PlayDialog(L"Time-lapse (Auto Capture)", {[](HWND d) { zv::test::ClickItem(d, IDOK); }}, [f] {
      Command(f, ID_AUTOCAPTURE);
      return 0;
    });
  }
  static bool Recording(CScopeFrame* f) { return Vidlink().vidlink_fCapturing(f->m_Graph) != 0; }
  static unsigned CameraExposure(CScopeFrame* f) {
    unsigned us = 0;
    static_cast<IZoltcam*>(f->m_Camera)->get_ExpoTime(&us);
    return us;
  }

  // Pumps until a running time-lapse ended by itself; false when a slot took more than its interval
  // and kSlotLeeway to come. Each slot that comes gives the next its own time, so a loaded machine
  // that takes its pictures late still sees the lapse out, and one that stalls fails soon.
  static constexpr DWORD kSlotLeeway = 15000;
  static bool WaitForLapseEnd(CScopeFrame* f) {
    while (f->m_LapseRunning) {
      const int left = f->m_LapseLeft;
      // Wakes on each change of m_LapseLeft and then starts a new wait. At one picture a second
      // each slot may take 1 x 1000 + 15000 = 16000 ms.
      if (!PumpMessagesUntil([&] { return !f->m_LapseRunning || f->m_LapseLeft != left; },
                             static_cast<DWORD>(f->m_LapseInterval) * 1000u + kSlotLeeway))
        return false;
    }
    return true;
  }
  // A time-lapse of count pictures, one a second, into the folder; true once it ended by itself.
  bool RunTimeLapse(CScopeFrame* f, const std::u16string& folder, int count, const char* screenshot = nullptr) {
    // Limit switches the count on, Times is the count and Slot the seconds between pictures. The
    // values must be in the profile before the dialog opens, since it is confirmed unchanged.
    profile_.texts["Auto/Path"] = folder;
    profile_.ints["Auto/Limit"] = 1;
    profile_.ints["Auto/Times"] = count;
    profile_.ints["Auto/Slot"] = 1;
    StartTimeLapse(f);
    if (!f->m_LapseRunning) return false;
    // Pictures are taken only when ZV_SCREENSHOT_DIR is set; the short pumping lets the window
    // paint first.
    if (screenshot && std::getenv("ZV_SCREENSHOT_DIR")) {
      PumpMessages(300);
      zv::test::SaveScreenPicture(screenshot);
    }
    return WaitForLapseEnd(f);
  }
  // Pumps until a frame can be grabbed from the live window; false after 20 s.
  static bool WaitForGrabbableFrame(CWnd* f) {
    return PumpMessagesUntil(
        [&] {
          PackedDib* d = zv::live_test::GrabNewestFrame(f, 0);
          dib_free(d);
          // The picture is already freed; the pointer is only compared with null, not read
          // through.
          return d != nullptr;
        },
        20000);
  }
  static std::vector<CScopeView*> Stills() {
    std::vector<CScopeView*> out;
    for (CScopeView* v : g_ImageViews)
      if (v->m_Kind == kViewStill) out.push_back(v);
    return out;
  }
  // Pumps until that many still windows are open; false after 10 s.
  static bool WaitForStills(size_t n) {
    // At least n is enough to stop waiting. Tests that need exactly n compare the size afterwards,
    // some after another PumpPosted that would let a surplus window appear.
    return PumpMessagesUntil([&] { return Stills().size() >= n; }, 10000);
  }

  // Static because SetUpTestSuite fills them before any test object exists; SetUp hands the
  // address of lib_ to the services for every test.
  static inline HMODULE pictio_ = nullptr;
  static inline zv::PictioEntries lib_;
  MemoryProfile profile_;
};

TEST_F(LiveCapture, F8NamesTheCameraItsExposureAndThePixelSizeOfTheMagnification) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  // The magnification table belongs to the whole program, so entries left by others are removed
  // before the test adds its own.
  zv::magn::AppMagnTable().Clear();
  ASSERT_TRUE(zv::magn::AppMagnTable().Add(2000000.0, u"10x"));
  zv::magn::AppMagnTable().SetCurrent(0);
  int32_t ratio[2];
  frame->GetResolutionRatio(ratio);
  // Read before the capture, to be compared with the exposure the still records as a fraction:
  // microseconds over 1000000.
  const unsigned us = CameraExposure(frame);
  ASSERT_TRUE(WaitForGrabbableFrame(frame));
  Command(frame, IDM_CAPTURE);
  WaitForStills(1);
  // Cleared before the assertions below, because a failing ASSERT leaves the test and would hand
  // the entry on to later ones.
  zv::magn::AppMagnTable().Clear();
  std::vector<CScopeView*> stills = Stills();
  ASSERT_EQ(stills.size(), 1u);
  CScopeView* still = stills[0];
  const CaptureInfo& info = still->m_Doc.m_FileInfo.capture;
  EXPECT_EQ(info.valid, 1);
  EXPECT_GT(std::strlen(info.model), 0u) << "the camera's name";
  EXPECT_EQ(info.exposure_numerator, static_cast<int32_t>(us));
  EXPECT_EQ(info.exposure_denominator, 1000000);
  ASSERT_GT(ratio[0], 0);
  // The table's value holds for the full resolution and is scaled by the ratio of the current one:
  // with a ratio of 2 to 1 the still gets 2000000 x 1 / 2 = 1000000 pixels per metre.
  EXPECT_DOUBLE_EQ(still->m_Doc.m_FileInfo.pixels_per_metre, 2000000.0 * ratio[1] / ratio[0]);
  // The layer table is empty here because the live view has no shapes yet; the second capture
  // below is the one that brings a shape along.
  EXPECT_EQ(still->m_Layers.GetShapeCount(), 0);

  // With "CaptureWithMeasurement" the live view's shapes come along.
  zv::layers::CLayer* layer = frame->View()->m_Layers.AddLayer(u"Live");
  ASSERT_NE(layer, nullptr);
  layer->AddShape(new zv::layers::Rect(zv::layers::LayerState(), zv::layers::kSubRect, {10, 20, 50, 80}));
  profile_.ints["Settings/CaptureWithMeasurement"] = 1;
  Command(frame, IDM_CAPTURE);
  WaitForStills(2);
  // The newest view stands last in the list; the check against the first still makes sure that a
  // second window really opened.
  CScopeView* measured = g_ImageViews.back();
  ASSERT_NE(measured, still);
  EXPECT_EQ(measured->m_Layers.GetShapeCount(), 1);
}

BOOL WantsStillYes() {
  return TRUE;
}

TEST_F(LiveCapture, TheStillRoadOpensTheStillPinsPictureAndRefusesASecondPressMeanwhile) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  ASSERT_GT(OpenWindowLive().StillWidth, 0) << "the camera offers a still pin";
  live_services_.wantsStillCapture = WantsStillYes;
  std::vector<UINT> state;
  // The hook below captures nothing, so it reaches the test's vector through this static pointer.
  // The hook is removed before the vector goes out of scope.
  static std::vector<UINT>* s_state;
  s_state = &state;
  // Setting is logged as the bits alone and clearing with 0x100 added, so bit 4 set and then
  // cleared reads 4, 0x104.
  live_services_.setCaptureState = [](BOOL set, UINT bits) { s_state->push_back(set ? bits : 0x100 | bits); };
  Command(frame, IDM_CAPTURE);
  Command(frame, IDM_CAPTURE);   // at once again: the first is still pending
  EXPECT_EQ(frame->m_StillPending, 1);
  EXPECT_FALSE(frame->CanGrabFrame());
  ASSERT_TRUE(PumpMessagesUntil([&] { return frame->m_StillPending == 0; }, 20000));
  WaitForStills(1);
  PumpPosted();   // a second still would open behind the first
  live_services_.wantsStillCapture = nullptr;
  live_services_.setCaptureState = nullptr;
  std::vector<CScopeView*> stills = Stills();
  ASSERT_EQ(stills.size(), 1u);
  EXPECT_EQ(stills[0]->m_Doc.m_Image->biWidth, OpenWindowLive().StillWidth);
  EXPECT_EQ(stills[0]->m_Doc.m_Image->biHeight, OpenWindowLive().StillHeight);
  EXPECT_EQ(stills[0]->m_Doc.m_FileInfo.capture.valid, 1);
  // Exactly two entries also show that the refused second press did not touch the pane's state.
  EXPECT_EQ(state, (std::vector<UINT>{4, 0x104})) << "the pane's still bit set, then cleared";
}

TEST_F(LiveCapture, NetworkCamerasTakeStillsThroughTheirSdkOrGrabThePreview) {
  // Set before the libraries are bound, so the simulation finds it whenever it looks, and removed
  // at the end so later tests do not see these cameras.
  SetEnvironmentVariableA("ZV_SIMULATED_NETCAMERAS", "0x58,0x50");   // with stills, without
  std::string message;
  ASSERT_TRUE(zv::BindCameraSdks("zoltcam.dll", "zoltnam.dll", &message)) << message;
  CVideoFrame* frame = OpenCamera(u"netcam:0", u"Network Camera 1", 2);
  ASSERT_NE(frame, nullptr) << "the network camera did not stream";
  EXPECT_TRUE(frame->m_NetCanCapture);
  EXPECT_EQ(OpenWindowLive().CaptureWidth, 320);
  Command(frame, IDM_CAPTURE);
  EXPECT_EQ(frame->m_StillPending, 1) << "the picture follows from the camera";
  ASSERT_TRUE(PumpMessagesUntil([&] { return frame->m_StillPending == 0; }, 20000));
  WaitForStills(1);
  PumpPosted();
  std::vector<CScopeView*> shown = Stills();
  ASSERT_EQ(shown.size(), 1u);
  const PackedDib* image = shown[0]->m_Doc.m_Image;
  ASSERT_EQ(image->biWidth, 320);
  ASSERT_EQ(image->biHeight, 240);
  // The difference is taken modulo 256. Over the 239 steps between the two rows it must be 239;
  // with the rows upside down it would be -239, which is 17 as a byte.
  EXPECT_EQ(static_cast<uint8_t>(dib_row(image, 0)[0] - dib_row(image, 239)[0]), 239)
      << "the camera's still, rows in their order";
  EXPECT_EQ(shown[0]->m_Doc.m_FileInfo.capture.valid, 0) << "the network road brings no capture information";
  // The handle is kept because the frame object may be gone once its window closes; asking
  // IsWindow does not touch the object.
  const HWND closed = frame->m_hWnd;
  SendMessageW(closed, WM_CLOSE, 0, 0);
  PumpMessagesUntil([&] { return !IsWindow(closed); });

  // A camera without stills: F8 grabs its preview, named after the camera.
  frame = OpenCamera(u"netcam:1", u"Network Camera 2", 2);
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(frame->m_NetCanCapture);
  Command(frame, IDM_CAPTURE);
  // The first camera's still is open all the while, so the grab is the second one.
  WaitForStills(2);
  PumpPosted();
  shown = Stills();
  ASSERT_EQ(shown.size(), 2u);
  // Of the two stills, the grabbed one is the view opened last.
  CScopeView* grabbed = shown[0] == g_ImageViews.back() ? shown[0] : shown[1];
  EXPECT_EQ(grabbed->m_Doc.m_FileInfo.capture.valid, 1);
  EXPECT_STREQ(grabbed->m_Doc.m_FileInfo.capture.model, "Network Camera 2");
  SetEnvironmentVariableA("ZV_SIMULATED_NETCAMERAS", nullptr);
}

TEST_F(LiveCapture, ATimeLapseOfThreeSavesThreePicturesAndStops) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  const std::u16string folder = EmptyFolder(u"lapse");
  CCmdUI ui;
  ui.m_nID = ID_AUTOCAPTURE;
  ASSERT_TRUE(RunTimeLapse(frame, folder, 3, "live-time-lapse"));
  PumpMessages(1500);   // no fourth picture follows
  const std::vector<std::u16string> files = Files(folder, u"jpg");
  ASSERT_EQ(files.size(), 3u);
  for (const std::u16string& f : files) {
    const cv::Mat m = cv::imread(UnixPath(f));
    EXPECT_EQ(m.cols, OpenWindowLive().CaptureWidth);
    EXPECT_EQ(m.rows, OpenWindowLive().CaptureHeight);
  }
  // A time-lapse that reaches its count ends without showing a message.
  EXPECT_TRUE(g_app.messages.empty());
  EXPECT_TRUE(frame->CanGrabFrame()) << "F8 is open again";
}

// Another program looking into a folder: it opens each file there for reading (letting others read
// only) and holds it for a moment, over and over, as a viewer or an indexer does.
class FolderLooker {
 public:
  explicit FolderLooker(const std::u16string& folder) : folder_(folder) {
    // Started last: folder_ and stop_ are initialised by then, and the thread reads both at once.
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  ~FolderLooker() {
    stop_ = 1;
    // The thread uses this object until it returns, so the destructor must wait for it before the
    // members go away.
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }

 private:
  static DWORD WINAPI Run(void* self) {
    auto* me = static_cast<FolderLooker*>(self);
    while (!me->stop_) {
      WIN32_FIND_DATAW fd;
      HANDLE find = FindFirstFileW(W(me->folder_ + u"\\*"), &fd);
      // The folder could not be listed this time; the loop simply tries again until it is told to
      // stop.
      if (find == INVALID_HANDLE_VALUE) continue;
      do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::u16string path = me->folder_ + u"\\" + reinterpret_cast<const char16_t*>(fd.cFileName);
        // Sharing for reading only means that for these 5 ms nobody else can open the file for
        // writing, delete it or rename it. A writer that puts its finished file in place runs into
        // exactly this.
        HANDLE f = CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (f != INVALID_HANDLE_VALUE) {
          Sleep(5);
          CloseHandle(f);
        }
      } while (!me->stop_ && FindNextFileW(find, &fd));
      FindClose(find);
    }
    return 0;
  }
  std::u16string folder_;
  volatile LONG stop_ = 0;
  HANDLE thread_ = nullptr;
};

// A longer time-lapse at one picture a second while another program looks into the folder: every
// slot's picture is saved, nothing stops it, and no temporary file of the writer is left there.
TEST_F(LiveCapture, ATimeLapseSavesEverySlotWhileAnotherProgramLooksIntoTheFolder) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  const std::u16string folder = EmptyFolder(u"lapse_looked");
  {
    FolderLooker looker(folder);
    ASSERT_TRUE(RunTimeLapse(frame, folder, 10));
  }
  std::string first;
  // Turns the first message into plain ASCII for the failure output; other characters become
  // question marks.
  if (!g_app.messages.empty())
    for (char16_t c : g_app.messages[0]) first += static_cast<char>(c < 128 ? c : '?');
  EXPECT_TRUE(g_app.messages.empty()) << first;
  const std::vector<std::u16string> files = Files(folder, u"jpg");
  EXPECT_EQ(files.size(), 10u);
  for (const std::u16string& f : files) EXPECT_FALSE(cv::imread(UnixPath(f)).empty());
  EXPECT_TRUE(Files(folder, u"tmp").empty());
}

TEST_F(LiveCapture, RawFramesAreWrittenAsDngAndInAstronomyModeAsFits) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  live_services_.captureMode = CaptureModeRaw;
  const unsigned us = CameraExposure(frame);
  // RAW reaches the capture graph as the camera pane hands it over; the graph then carries the
  // camera's raw frames, in the layout the camera names.
  const auto put_capture = VidlinkEntry<int(WINAPI*)(void*, int)>("vidlink_put_Capture");
  ASSERT_NE(put_capture, nullptr);
  ASSERT_EQ(put_capture(frame->m_Graph, 1), 1);
  // The switch to raw takes effect only once the graph has a raw frame to give; a capture before
  // that would not test the raw road.
  ASSERT_TRUE(PumpMessagesUntil([&] { return Vidlink().vidlink_can_grabber(frame->m_Graph, 1) != 0; }, 20000));
  DWORD fourcc = 0;
  int bits = 0;
  ASSERT_EQ(CameraObjectOf(static_cast<IZoltcam*>(frame->m_Camera))->get_RawFormat(&fourcc, &bits), S_OK);
  // The checks below rest on 8 bits: the sample size in both files and the row buffer of one byte
  // per pixel.
  ASSERT_EQ(bits, 8);
  const char* code = reinterpret_cast<const char*>(&fourcc);      // the cell column by column,
  // Swapping the middle two letters turns columns into rows: a code of GRBG is the layout GBRG.
  const std::string layout{code[0], code[2], code[1], code[3]};   // as the files name it: row by row
  std::vector<uint8_t> cfa;
  // The DNG pattern stores colours as numbers, red 0, green 1 and blue 2, so GBRG is expected as
  // 1, 2, 0, 1.
  for (char c : layout) cfa.push_back(c == 'R' ? 0 : c == 'G' ? 1 : 2);

  const std::u16string dng_folder = EmptyFolder(u"dng");
  ASSERT_TRUE(RunTimeLapse(frame, dng_folder, 1));
  const std::vector<std::u16string> dngs = Files(dng_folder, u"dng");
  ASSERT_EQ(dngs.size(), 1u);
  TIFF* tif = TIFFOpen(UnixPath(dngs[0]).c_str(), "r");
  ASSERT_NE(tif, nullptr);
  uint32_t w = 0, h = 0;
  uint16_t bps = 0, photometric = 0, count = 0;
  uint8_t* pattern = nullptr;
  char* model = nullptr;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_CFAPATTERN, &count, &pattern));
  ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_UNIQUECAMERAMODEL, &model));
  EXPECT_EQ(static_cast<int>(w), OpenWindowLive().CaptureWidth);
  EXPECT_EQ(static_cast<int>(h), OpenWindowLive().CaptureHeight);
  EXPECT_EQ(bps, 8);
  EXPECT_EQ(photometric, PHOTOMETRIC_CFA);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(std::vector<uint8_t>(pattern, pattern + 4), cfa);
  // libtiff owns the string behind model and frees it with the file. The copy is needed for the
  // comparison with the FITS header after TIFFClose.
  const std::string camera_model = model;
  EXPECT_FALSE(camera_model.empty());
  // The mosaic holds the picture: its rows are not all one value.
  std::vector<uint8_t> row(w);
  bool varied = false;
  // Every seventh row is looked at, and the search stops at the first row with two different
  // values.
  for (uint32_t y = 0; y < h && !varied; y += 7) {
    ASSERT_EQ(TIFFReadScanline(tif, row.data(), y, 0), 1);
    for (uint32_t x = 1; x < w && !varied; ++x) varied = row[x] != row[0];
  }
  EXPECT_TRUE(varied);
  TIFFClose(tif);

  // From here the same command takes its folder, count and interval from the Autoastro values.
  zv::views::Services().astronomy = true;
  const std::u16string fits_folder = EmptyFolder(u"fits");
  profile_.texts["Autoastro/Path"] = fits_folder;
  profile_.ints["Autoastro/AutoastroTimes"] = 1;
  profile_.ints["Autoastro/AutoastroInteval"] = 1;
  // Sent directly and not through StartTimeLapse: in this mode no dialog is confirmed, and the
  // lapse must already run when the command returns.
  Command(frame, ID_AUTOCAPTURE);
  ASSERT_TRUE(frame->m_LapseRunning);
  ASSERT_TRUE(WaitForLapseEnd(frame));
  const std::vector<std::u16string> fits = Files(fits_folder, u"fit");
  ASSERT_EQ(fits.size(), 1u);
  fitsfile* f = nullptr;
  int status = 0;
  ASSERT_EQ(fits_open_file(&f, UnixPath(fits[0]).c_str(), READONLY, &status), 0);
  int bitpix = 0, naxis = 0;
  long axes[2] = {};
  // CFITSIO calls do nothing once status holds an error, so the single check after the key reads
  // covers all four calls.
  fits_get_img_param(f, 2, &bitpix, &naxis, axes, &status);
  char colortype[80] = {}, instrument[80] = {};
  double exposure = 0;
  fits_read_key(f, TSTRING, "COLORTYP", colortype, nullptr, &status);
  fits_read_key(f, TSTRING, "INSTRUME", instrument, nullptr, &status);
  fits_read_key(f, TDOUBLE, "EXPTIME", &exposure, nullptr, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(bitpix, BYTE_IMG);
  EXPECT_EQ(naxis, 2);
  EXPECT_EQ(axes[0], OpenWindowLive().CaptureWidth);
  EXPECT_EQ(axes[1], OpenWindowLive().CaptureHeight);
  EXPECT_EQ(colortype, layout);
  EXPECT_EQ(instrument, camera_model);
  // The header gives seconds, the camera microseconds: 20000 us would be 0.02.
  EXPECT_NEAR(exposure, us / 1e6, 1e-9);
  status = 0;
  fits_close_file(f, &status);
  EXPECT_TRUE(g_app.messages.empty());
}

// The batch makes two recordings although Number is 1. Each ends by itself at five frames, and
// with an interval of 0 the second follows without a pause.
TEST_F(LiveCapture, BatchRecordWithNumberOneGivesTwoRecordings) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  zv::views::Services().astronomy = true;
  const std::u16string folder = EmptyFolder(u"batch");
  profile_.texts["Record/Path"] = folder;
  profile_.ints["Record/bLimitFrame"] = 1;
  profile_.ints["Record/LimitFrame"] = 5;
  profile_.ints["BatchRecord/Number"] = 1;
  profile_.ints["BatchRecord/Inteval"] = 0;
  Command(frame, ID_BATCHRECORD);   // F10
  ASSERT_TRUE(frame->m_BatchActive);
  EXPECT_FALSE(frame->CanGrabFrame()) << "no F8 during a batch";
  ASSERT_TRUE(PumpMessagesUntil([&] { return !frame->m_BatchActive; }, 60000));
  EXPECT_EQ(frame->m_BatchDone, 2);
  // The end of the batch and the end of the capture in the library need not come together, so the
  // second is waited for separately.
  PumpMessagesUntil([&] { return !Recording(frame); });
  EXPECT_FALSE(Recording(frame));
  const std::vector<std::u16string> files = Files(folder, u"ser");
  ASSERT_EQ(files.size(), 2u);
  for (const std::u16string& path : files) {
    SerReader reader;
    ASSERT_EQ(ser_open(UnixPath(path), &reader, GreyFrames), 0);
    EXPECT_EQ(ser_field(reader, kSerFrameCount), 5u);
    ser_close(&reader);
  }
}

TEST_F(LiveCapture, BatchRecordAndRecordSayWhyWhenTheRecordFolderCannotBeMade) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  zv::views::Services().astronomy = true;
  // The record folder would lie inside a plain file: it cannot be made.
  const std::u16string folder = EmptyFolder(u"nofolder");
  const std::u16string plain = folder + u"\\plain";
  // The handle is closed at once; the file only has to exist, so that a folder of the same path
  // cannot be made beneath it.
  HANDLE f = CreateFileW(W(plain), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  profile_.texts["Record/Path"] = plain + u"\\videos";
  // Both commands must refuse in the same way, with exactly one message that names the folder.
  for (UINT command : {UINT{ID_BATCHRECORD}, UINT{IDM_RECORD}}) {
    g_app.messages.clear();
    Command(frame, command);
    EXPECT_FALSE(Recording(frame));
    EXPECT_FALSE(frame->m_BatchActive);
    ASSERT_EQ(g_app.messages.size(), 1u) << "command " << command << " said nothing";
    const std::u16string& text = g_app.messages[0];
    EXPECT_NE(text.find(u"plain\\videos\" cannot be made"), std::u16string::npos)
        << std::string(text.begin(), text.end());
  }
  DeleteFileW(W(plain));
}

TEST_F(LiveCapture, ARecordingStoppedByHandCountsOnceInItsBatch) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  zv::views::Services().astronomy = true;
  const std::u16string folder = EmptyFolder(u"handstop");
  profile_.texts["Record/Path"] = folder;
  profile_.ints["BatchRecord/Number"] = 2;
  profile_.ints["BatchRecord/Inteval"] = 1;
  Command(frame, ID_BATCHRECORD);
  ASSERT_TRUE(Recording(frame));
  // The stop should hit a recording that already holds frames, so that a proper file results.
  PumpMessagesUntil([&] { return frame->m_RecordedFrames >= 3; }, 20000);   // a recording with frames
  Command(frame, IDM_RECORD);   // F9 stops this recording by hand
  ASSERT_TRUE(PumpMessagesUntil([&] { return !Recording(frame); }, 20000));
  // The batch counter is updated by a message that may come after the capture has ended.
  PumpMessagesUntil([&] { return frame->m_BatchDone != 0; });
  // One recording stopped by hand must raise the counter by one, not once for the command and
  // again for the library's end.
  EXPECT_EQ(frame->m_BatchDone, 1);
  EXPECT_TRUE(frame->m_BatchActive) << "one of two recordings is done";
  ASSERT_TRUE(PumpMessagesUntil([&] { return Recording(frame); }, 20000)) << "the second recording after the pause";
  PumpMessagesUntil([&] { return frame->m_RecordedFrames >= 3; }, 20000);
  Command(frame, IDM_RECORD);
  ASSERT_TRUE(PumpMessagesUntil([&] { return !frame->m_BatchActive; }, 20000));
  EXPECT_EQ(frame->m_BatchDone, 2);
  EXPECT_EQ(Files(folder, u"ser").size(), 2u);
}

TEST_F(LiveCapture, AFiveSecondF9RecordingHasTheLiveSizeAndTheReportedFrames) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  const std::u16string folder = EmptyFolder(u"f9");
  // Outside astronomy mode the recording goes to the frame's own capture folder, not to the
  // profile's Record/Path.
  lstrcpynW(frame->m_CaptureFolder, W(folder), 260);
  Command(frame, IDM_RECORD);
  ASSERT_TRUE(Recording(frame));
  PumpMessages(5000);
  PumpMessagesUntil([&] { return frame->m_RecordedFrames > 10; }, 30000);   // a loaded machine delivers fewer
  Command(frame, IDM_RECORD);
  ASSERT_TRUE(PumpMessagesUntil([&] { return !Recording(frame); }, 20000));
  PumpPosted();   // the count the library reported last
  const int reported = static_cast<int>(frame->m_RecordedFrames);
  EXPECT_GT(reported, 10);
  const std::vector<std::u16string> files = Files(folder, u"avi");
  ASSERT_EQ(files.size(), 1u);
  const std::string path = UnixPath(files[0]);
  cv::VideoCapture video(path, cv::CAP_ANY);
  ASSERT_TRUE(video.isOpened());
  EXPECT_EQ(static_cast<int>(video.get(cv::CAP_PROP_FRAME_WIDTH)), OpenWindowLive().CaptureWidth);
  EXPECT_EQ(static_cast<int>(video.get(cv::CAP_PROP_FRAME_HEIGHT)), OpenWindowLive().CaptureHeight);
  int frames = 0;
  for (cv::Mat m; video.read(m);) ++frames;
  // One frame of difference is allowed between the frames read back and the last reported count.
  EXPECT_NEAR(frames, reported, 1);
  // A second reader, when the machine has one.
  if (access("/usr/bin/ffprobe", X_OK) == 0) {
    const std::string command =
        "/usr/bin/ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=width,height,nb_read_frames -of csv=p=0 '" +
        path + "' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    int w = 0, h = 0, n = 0;
    const int fields = std::fscanf(p, "%d,%d,%d", &w, &h, &n);
    pclose(p);
    // The tool prints width, height and frame count on one line; fewer than three numbers means it
    // could not read the file.
    ASSERT_EQ(fields, 3);
    EXPECT_EQ(w, OpenWindowLive().CaptureWidth);
    EXPECT_EQ(h, OpenWindowLive().CaptureHeight);
    EXPECT_NEAR(n, reported, 1);
  }
}

TEST_F(LiveCapture, AstronomyRecordingsAreSerFilesReadBackFrameForFrame) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  zv::views::Services().astronomy = true;
  const std::u16string folder = EmptyFolder(u"ser");
  profile_.texts["Record/Path"] = folder;
  profile_.ints["Record/bLimitFrame"] = 1;
  profile_.ints["Record/LimitFrame"] = 8;
  Command(frame, IDM_RECORD);
  ASSERT_TRUE(Recording(frame));
  ASSERT_TRUE(PumpMessagesUntil([&] { return !Recording(frame); }, 30000)) << "the frame limit ends it";
  PumpPosted();
  EXPECT_EQ(frame->m_RecordedFrames, 8u);
  const std::vector<std::u16string> files = Files(folder, u"ser");
  ASSERT_EQ(files.size(), 1u);
  // Drops the folder and the separator after it, leaving the bare file name.
  const std::u16string name = files[0].substr(folder.size() + 1);
  // Four digits and the four characters of the extension.
  EXPECT_EQ(name.size(), 8u) << "a counter name such as 0001.ser";
  SerReader reader;
  ASSERT_EQ(ser_open(UnixPath(files[0]), &reader, GreyFrames), 0);
  EXPECT_EQ(ser_field(reader, kSerWidth), static_cast<uint32_t>(OpenWindowLive().CaptureWidth));
  EXPECT_EQ(ser_field(reader, kSerHeight), static_cast<uint32_t>(OpenWindowLive().CaptureHeight));
  ASSERT_EQ(ser_field(reader, kSerFrameCount), 8u);
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 8; ++i) {
    PackedDib* dib = ser_read_frame(&reader, i == 0 ? 0 : 1);
    ASSERT_NE(dib, nullptr) << "frame " << i;
    EXPECT_EQ(dib->biWidth, OpenWindowLive().CaptureWidth);
    // Copies what follows the header, so frames are compared by their content and the picture can
    // be freed right away.
    frames.emplace_back(reinterpret_cast<uint8_t*>(dib) + dib->biSize,
                        reinterpret_cast<uint8_t*>(dib) + dib_block_size(dib));
    dib_free(dib);
  }
  ser_close(&reader);
  EXPECT_NE(frames.front(), frames.back()) << "the frames are the moving picture, not one frame repeated";
}

TEST_F(LiveCapture, AFullDiskStopsTimeLapseAndRecordingWithTheReasonAndKeepsWhatWasWritten) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  const std::u16string folder = EmptyFolder(u"full");
  profile_.texts["Auto/Path"] = folder;
  profile_.ints["Auto/Limit"] = 1;
  profile_.ints["Auto/Times"] = 10;
  profile_.ints["Auto/Slot"] = 1;
  StartTimeLapse(frame);
  ASSERT_TRUE(frame->m_LapseRunning);
  // Two pictures must be complete before the limit falls, since they are the ones that have to
  // survive.
  ASSERT_TRUE(PumpMessagesUntil([&] { return Files(folder, u"jpg").size() == 2; }, 2 * kSlotLeeway));
  {
    // With 1000 bytes per file the next picture cannot be written whole. The limit lasts only for
    // this block, so reading back and later output are not affected.
    FullDisk full(1000);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !frame->m_LapseRunning; }, kSlotLeeway));
  }
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_NE(g_app.messages[0].find(u"could not be saved"), std::u16string::npos);
  EXPECT_NE(g_app.messages[0].find(u"cannot be written"), std::u16string::npos) << "the writer's reason follows";
  // The picture that failed must not leave its temporary file behind.
  EXPECT_TRUE(Files(folder, u"tmp").empty());
  const std::vector<std::u16string> kept = Files(folder, u"jpg");
  ASSERT_EQ(kept.size(), 2u);
  for (const std::u16string& f : kept) EXPECT_FALSE(cv::imread(UnixPath(f)).empty());

  g_app.messages.clear();
  lstrcpynW(frame->m_CaptureFolder, W(folder), 260);
  const size_t frame_bytes =
      ((static_cast<size_t>(OpenWindowLive().CaptureWidth) * 3 + 3) & ~size_t{3}) * OpenWindowLive().CaptureHeight;
  int reported = 0;
  {
    // Leaves room for six uncompressed 24-bit frames and 64 KiB for the rest of the file. At 320 x
    // 240 a frame is 960 x 240 = 230400 bytes, so the limit would be 1447936.
    FullDisk full(frame_bytes * 6 + 65536);
    Command(frame, IDM_RECORD);
    ASSERT_TRUE(Recording(frame));
    // No stop command is sent: the failing write has to end the recording by itself.
    ASSERT_TRUE(PumpMessagesUntil([&] { return !Recording(frame); }, 30000));
    PumpPosted();
    reported = static_cast<int>(frame->m_RecordedFrames);
  }
  ASSERT_EQ(g_app.messages.size(), 1u) << "the reason is shown";
  // This is the system's text for a write beyond the file-size limit, so the reason came through
  // unchanged.
  EXPECT_NE(g_app.messages[0].find(u"File too large"), std::u16string::npos);
  const std::vector<std::u16string> videos = Files(folder, u"avi");
  ASSERT_EQ(videos.size(), 1u);
  cv::VideoCapture video(UnixPath(videos[0]), cv::CAP_ANY);
  ASSERT_TRUE(video.isOpened());
  int frames = 0;
  for (cv::Mat m; video.read(m);) ++frames;
  EXPECT_GT(frames, 0);
  // Frames counted near the end may not have reached the file, so it may hold fewer than reported
  // but not more.
  EXPECT_LE(frames, reported);

  // A folder that cannot be written refuses the recording with the reason.
  g_app.messages.clear();
  // The parent folder is missing as well, so the file cannot be created and the recording must not
  // start.
  lstrcpynW(frame->m_CaptureFolder, W(folder + u"\\missing\\deeper"), 260);
  Command(frame, IDM_RECORD);
  EXPECT_FALSE(Recording(frame));
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_NE(g_app.messages[0].find(u"could not start"), std::u16string::npos)
      << std::string(g_app.messages[0].begin(), g_app.messages[0].end());
}

// A network camera's still, as the SDK hands it over on a thread of its own.
struct NetPicture {
  std::vector<uint8_t> bytes;
  BITMAPINFOHEADER header{};
};
DWORD WINAPI DeliverNetPicture(void* param) {
  auto* p = static_cast<NetPicture*>(param);
  // Bytes and header stay in the caller's NetPicture; the test waits for this thread before it
  // changes or drops them.
  NetCaptureCallback(nullptr, p->bytes.data(), static_cast<int>(p->bytes.size()), &p->header);
  return 0;
}

TEST_F(LiveCapture, NetworkStillsOpenWhenEveryRowArrivedAndAreDroppedWhenShort) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  auto deliver = [&](NetPicture& picture) {
    // Set by hand to stand for a capture in progress, because no command was sent; the handling of
    // the record must bring it back to 0.
    frame->m_StillPending = 1;
    HANDLE t = CreateThread(nullptr, 0, DeliverNetPicture, &picture, 0, nullptr);
    WaitForSingleObject(t, 5000);
    CloseHandle(t);
    // The main frame's handling of the posted record, for its current live frame.
    MSG m;
    // Takes the record out of the queue before pumping, so the host frame's own handler cannot
    // process the same record a second time.
    ASSERT_TRUE(PeekMessageW(&m, host_->m_hWnd, WM_SCOPE_NETCAPTURE, WM_SCOPE_NETCAPTURE, PM_REMOVE));
    HandleNetCaptureMessage(frame, m.wParam);
    PumpPosted();
  };
  auto stills = [] { return Stills(); };
  NetPicture grey;
  grey.header = {sizeof(BITMAPINFOHEADER), 30, 20, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
  // A row of 30 one-byte pixels is padded to 32 bytes, so 20 rows make 640 bytes.
  grey.bytes.assign(32 * 20, 0);
  for (size_t i = 0; i < grey.bytes.size(); ++i) grey.bytes[i] = static_cast<uint8_t>(i);
  deliver(grey);
  EXPECT_EQ(frame->m_StillPending, 0);
  std::vector<CScopeView*> shown = stills();
  ASSERT_EQ(shown.size(), 1u);
  const PackedDib* image = shown[0]->m_Doc.m_Image;
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->biWidth, 30);
  EXPECT_EQ(image->biHeight, 20);
  EXPECT_EQ(image->biClrUsed, 256u) << "the record carries no table: a grey one is made";
  // The sixth byte sent has the value 5. Were the rows taken top first, this place would hold byte
  // 19 x 32 + 5 = 613, which is 101 after wrapping at 256.
  EXPECT_EQ(dib_row(image, 19)[5], grey.bytes[5]) << "the first row sent is the picture's bottom row";
  EXPECT_EQ(shown[0]->m_Doc.m_FileInfo.capture.valid, 0);

  NetPicture short_one = grey;
  // 608 bytes where the header asks for 640.
  short_one.bytes.resize(32 * 19);   // one row missing
  deliver(short_one);
  EXPECT_EQ(frame->m_StillPending, 0) << "the capture ends";
  EXPECT_EQ(stills().size(), 1u) << "no window for a picture that lacks rows";

  NetPicture other = grey;
  // The bytes are complete this time; the compression alone must keep the picture from opening.
  other.header.biCompression = 0x34363248;   // "H264"
  deliver(other);
  EXPECT_EQ(stills().size(), 1u);
}

TEST_F(LiveCapture, SequenceFramesAndEveryFrameTimeLapsesSaveOnRecordedFrames) {
  CVideoFrame* frame = OpenCamera();
  ASSERT_NE(frame, nullptr);
  // A software-trigger sequence whose frames go to files.
  const std::u16string folder = EmptyFolder(u"sequence");
  profile_.ints["SequenceOptions/seqmode"] = 1;
  lstrcpynW(frame->m_CaptureFolder, W(folder), 260);
  // These globals put the recording into a software-trigger sequence. They are set back below,
  // before the time-lapse part, which must run without a trigger.
  g_TriggerMode = 1;
  g_TriggerState = 4;
  std::u16string rate_pane;   // the frame-rate pane shows the sequence counter meanwhile
  // The hook refers to the local rate_pane, so it has to be removed before the test ends.
  zv::views::Services().set_pane_text = [&](UINT pane, const std::u16string& text) {
    if (pane == kPaneFrameRate) rate_pane = text;
  };
  Command(frame, IDM_RECORD);
  ASSERT_TRUE(Recording(frame));
  PumpMessagesUntil([&] { return frame->m_SeqCount > 3; }, 30000);
  Command(frame, IDM_RECORD);
  PumpMessagesUntil([&] { return !Recording(frame); }, 20000);
  PumpPosted();
  zv::views::Services().set_pane_text = nullptr;
  EXPECT_EQ(rate_pane, LiveFormat(u"Frame: %u / %u", static_cast<unsigned>(frame->m_SeqCount),
                                  static_cast<unsigned>(frame->m_SeqTotal)));
  g_TriggerMode = 0;
  g_TriggerState = 0;
  EXPECT_GT(frame->m_SeqCount, 3);
  // Every recorded frame counts as one step of the sequence, and the next check wants one file for
  // each.
  EXPECT_EQ(static_cast<uint32_t>(frame->m_SeqCount), frame->m_RecordedFrames);
  EXPECT_EQ(Files(folder, u"jpg").size(), static_cast<size_t>(frame->m_SeqCount));

  // A time-lapse of three that captures on recorded frames, not by timer.
  const std::u16string lapse = EmptyFolder(u"everyframe");
  profile_.texts["Auto/Path"] = lapse;
  // With CaptureAll set, pictures are taken as recorded frames arrive. The 1500 ms wait below is
  // longer than one slot, so a running timer would have left a file.
  profile_.ints["Auto/CaptureAll"] = 1;
  profile_.ints["Auto/Limit"] = 1;
  profile_.ints["Auto/Times"] = 3;
  StartTimeLapse(frame);
  ASSERT_TRUE(frame->m_LapseRunning);
  PumpMessages(1500);
  EXPECT_TRUE(Files(lapse, u"jpg").empty()) << "no timer runs and nothing is recorded";
  Command(frame, ID_AUTOCAPTURE);   // stops it
  ASSERT_FALSE(frame->m_LapseRunning);
  // No recording starts during a time-lapse, so the recording comes first.
  Command(frame, IDM_RECORD);
  ASSERT_TRUE(Recording(frame));
  StartTimeLapse(frame);
  ASSERT_TRUE(frame->m_LapseRunning);
  // The recording supplies the frames; after the third picture the lapse ends by its count while
  // the recording goes on until the command below.
  ASSERT_TRUE(PumpMessagesUntil([&] { return !frame->m_LapseRunning; }, 30000));
  Command(frame, IDM_RECORD);
  PumpMessagesUntil([&] { return !Recording(frame); }, 20000);
  EXPECT_EQ(Files(lapse, u"jpg").size(), 3u);
}

}   // namespace
