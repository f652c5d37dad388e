// The jobs over open images and files as a user runs them from the main frame: the stitching wizard
// with its progress dialog, the HDR dialog, HDR of files, image stacking of a video, the commands'
// enabled states, and Cancel (nothing opens, nothing is left behind).
#include <windows.h>
// after windows.h
#include <tlhelp32.h>
#include <unistd.h>   // getpid: unique among the window tests, which each have a wineserver of their own

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/common/sdk/camera_sdk.h"
#include "app/focus/engine/edf.h"
#include "app/focus/ui/edf_res.h"
#include "app/focus/ui/edf_wizard.h"
#include "app/image/core/dib.h"
#include "app/processing/jobs/job_commands.h"
#include "app/processing/jobs/job_context.h"
#include "app/processing/jobs/jobs.h"
#include "app/processing/jobs/jobs_res.h"
#include "app/processing/jobs/progress_dlg.h"
#include "app/shell/frame/tests/frame_test_support.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/edf_host_win.h"
#include "app/shell/startup/module_entries.h"
#include "app/shell/startup/program_libraries.h"
#include "app/shell/startup/scope_app.h"
#include "app/views/frame/image_windows.h"
#include "app/views/frame/scope_frame.h"
#include "app/views/image_views.h"
#include "app/views/view/scope_view.h"
#include "platform/vidlink/writers/frame_writer.h"
#include "resources/zoltview_res.h"
#include "tests/support/dialog_player.h"
#include "tests/support/screen_picture.h"
#include "tests/support/win_gtest.h"
#include "tests/win_paths.h"

namespace {

// Message boxes are recorded instead of shown, so a job that reports an error does not stop the
// test in a modal box that nobody answers.
class TestApp : public CScopeApp {
 public:
  // Profile values go under a registry key of the test's own. They outlast a test, which is why
  // the fixture writes its starting values again before each one.
  TestApp() { SetRegistryKey(L"ZvJobsTest"); }
  // Only a plain OK box is answered with IDOK. A box with another set of buttons gets IDCANCEL, so
  // a question put by the program counts as declined.
  int DoMessageBox(LPCWSTR prompt, UINT type, UINT) override {
    messages.push_back(reinterpret_cast<const char16_t*>(prompt));
    icons.push_back(type & MB_ICONMASK);
    return (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
  }
  // Parallel to icons: entry i of both belongs to the same box. Tests that clear only this list in
  // the middle of a run cannot pair the two by index afterwards.
  std::vector<std::u16string> messages;
  std::vector<UINT> icons;
};
TestApp g_app;

void Pump(int ms = 0) {
  zv::frame_test::PumpApp(g_app, ms);
}

// Plays the user: each timer tick runs the current step, which answers whether it is done. The
// timer also runs inside the wizard's, the dialogs' and the cancel wait's own loops.
struct Script {
  // A step is called again on later ticks until it returns true. It must therefore check that its
  // window and controls are ready before it acts, or its action would be repeated.
  std::vector<std::function<bool()>> steps;
  // Index of the step to run; equal to steps.size() once the script has ended.
  size_t next = 0;
};
// A timer procedure receives no pointer of the caller's, so the running script is handed over
// here. Null makes a tick do nothing.
Script* g_script = nullptr;
// At most one step is completed per tick, and next moves only after the step has returned. Steps
// therefore post their commands and button presses: a sent one could open a modal loop inside the
// step, where further ticks would run the same step again.
void CALLBACK ScriptTick(HWND, UINT, UINT_PTR, DWORD) {
  if (g_script != nullptr && g_script->next < g_script->steps.size() && g_script->steps[g_script->next]())
    ++g_script->next;
}

// Runs the script while pumping until done() holds, the script has ended and nothing modal is up,
// or the time runs out; true when every step ran.
bool Play(Script& script, const std::function<bool()>& done, int timeout_ms = 60000) {
  // The pointer refers to the caller's local script, so it is cleared again before returning.
  g_script = &script;
  // With no window the timer id passed in is ignored; the returned id is the one KillTimer needs.
  const UINT_PTR timer = SetTimer(nullptr, 0, 30, ScriptTick);
  const DWORD end = GetTickCount() + static_cast<DWORD>(timeout_ms);
  while (GetTickCount() < end && !(script.next == script.steps.size() && done())) Pump(20);
  KillTimer(nullptr, timer);
  g_script = nullptr;
  // done() has no part in the answer: when the steps ran but the awaited state did not come before
  // the timeout, this is still true.
  return script.next == script.steps.size();
}

// A null caption matches any title. A window that exists but is still hidden counts as absent, so
// a step waits until the dialog is really up.
HWND Dialog(const WCHAR* cls, const WCHAR* caption) {
  HWND w = FindWindowW(cls, caption);
  return w != nullptr && IsWindowVisible(w) ? w : nullptr;
}
// Property sheets and plain dialogs share the class #32770, so the caption tells them apart. It is
// the English text, which ties this to the table bound in SetUpTestSuite.
HWND Wizard() {
  return Dialog(L"#32770", L"Image Stitching");
}
// The controls live on the current page while Next, Finish and Cancel belong to the sheet, so
// steps send commands to the page and PSM_PRESSBUTTON to the sheet.
HWND Page(HWND sheet) {
  return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}
int ListCount(HWND dlg, int id) {
  return static_cast<int>(SendDlgItemMessageW(dlg, id, LB_GETCOUNT, 0, 0));
}

// A picture with corners everywhere (random rectangles on a gradient) for the feature matchers.
PackedDib* Textured(int w, int h, uint32_t seed, double gain = 1.0) {
  PackedDib* d = dib_create(w, h, 24, false);
  // DIB rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes of pixels and a
  // stride of 16.
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  // A 24-bit picture has no colour table, so its pixels start right behind the 40-byte
  // BITMAPINFOHEADER.
  uint8_t* px = reinterpret_cast<uint8_t*>(d) + 40;
  // The drawing is done in an unpadded buffer and copied into the padded rows at the end, once the
  // gain is applied.
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  // The background runs from 60 to 119 along the diagonals, equal in the three channels, and
  // starts over at 60 when x + y reaches a multiple of 60.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        rgb[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint8_t>(60 + (x + y) % 60);
  uint32_t s = seed;
  // A linear congruential generator in 32-bit wrap-around arithmetic. The low 8 bits are dropped
  // because they repeat with a short period. The same seed and size give the same rectangles,
  // which the exposures of the HDR tests depend on.
  auto rnd = [&s] { return (s = s * 1664525u + 1013904223u) >> 8; };
  // One rectangle per 300 pixels: a 560 x 300 picture gets 560 of them. Later ones cover earlier
  // ones.
  for (int i = 0; i < w * h / 300; ++i) {
    const int x0 = static_cast<int>(rnd() % static_cast<uint32_t>(w)),
              y0 = static_cast<int>(rnd() % static_cast<uint32_t>(h));
    // Sides are 4 to 27 pixels long; the loops below cut off what passes the right or bottom edge.
    const int rw = 4 + static_cast<int>(rnd() % 24), rh = 4 + static_cast<int>(rnd() % 24);
    // A braced list is evaluated from left to right, so the colours drawn for a seed do not depend
    // on the compiler.
    const uint8_t col[3] = {static_cast<uint8_t>(rnd()), static_cast<uint8_t>(rnd()), static_cast<uint8_t>(rnd())};
    for (int y = y0; y < std::min(h, y0 + rh); ++y)
      for (int x = x0; x < std::min(w, x0 + rw); ++x)
        for (int c = 0; c < 3; ++c) rgb[(static_cast<size_t>(y) * w + x) * 3 + c] = col[c];
  }
  // The gain comes last, so pictures that differ only in gain have the same geometry. Values stop
  // at 255 instead of wrapping: 200 at a gain of 1.6 would be 320 and becomes 255.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        px[static_cast<size_t>(y) * stride + x * 3 + c] =
            static_cast<uint8_t>(std::min(255.0, rgb[(static_cast<size_t>(y) * w + x) * 3 + c] * gain));
  return d;
}

// Cuts a strip of full height out of a 24-bit picture; x0 + w must not exceed its width. The
// result is a new picture that the caller frees.
PackedDib* Crop(const PackedDib* src, int x0, int w) {
  const int h = src->biHeight;
  PackedDib* d = dib_create(w, h, 24, false);
  // Source and strip have strides of their own: cutting 360 columns out of 560 reads rows 1680
  // bytes apart and writes rows 1080 bytes apart.
  const size_t ss = (static_cast<size_t>(src->biWidth) * 3 + 3) & ~size_t{3};
  const size_t ds = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  for (int y = 0; y < h; ++y)
    memcpy(reinterpret_cast<uint8_t*>(d) + 40 + y * ds, reinterpret_cast<const uint8_t*>(src) + 40 + y * ss + x0 * 3,
           static_cast<size_t>(w) * 3);
  return d;
}

// Mean of a pixel's three bytes. The step of 3 bytes per pixel and the offset of 40 presume a
// 24-bit picture without a colour table.
uint8_t Grey(const PackedDib* d, int x, int y) {
  const size_t stride = (static_cast<size_t>(d->biWidth) * d->biBitCount / 8 + 3) & ~size_t{3};
  const uint8_t* p = reinterpret_cast<const uint8_t*>(d) + 40 + static_cast<size_t>(y) * stride + x * 3;
  return static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
}

// The smallest mean grey difference of the picture's central 48 x 48 patch anywhere in the source.
double BestPatchDifference(const PackedDib* picture, const PackedDib* source) {
  // The picture must be at least 48 pixels wide and high. For a panorama 560 wide the patch covers
  // columns 256 to 303, inside the columns 200 to 359 that both crops contain, so it tests the
  // blended part.
  const int n = 48, px = picture->biWidth / 2 - n / 2, py = picture->biHeight / 2 - n / 2;
  double best = 1e9;
  for (int oy = 0; oy + n <= source->biHeight; ++oy)
    for (int ox = 0; ox + n <= source->biWidth; ++ox) {
      long sum = 0;
      // Every second pixel in both directions is read, 576 samples. A position is given up once
      // its sum reaches best * 2304, four times what a better position could have, so giving up
      // cannot lose the best one.
      for (int y = 0; y < n && sum < best * n * n; y += 2)
        for (int x = 0; x < n; x += 2) sum += std::abs(Grey(picture, px + x, py + y) - Grey(source, ox + x, oy + y));
      // The divisor n * n / 4 is the 576 samples read, so the result is a mean difference per
      // pixel in grey levels.
      best = std::min(best, static_cast<double>(sum) / (n * n / 4));
    }
  return best;
}

int ThreadCount() {
  // A thread snapshot covers the whole system whatever process id is given, hence the comparison
  // of owners below.
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 t{};
  // Thread32First fails unless the structure's size is filled in beforehand.
  t.dwSize = sizeof t;
  int n = 0;
  for (BOOL ok = Thread32First(snap, &t); ok; ok = Thread32Next(snap, &t))
    if (t.th32OwnerProcessID == GetCurrentProcessId()) ++n;
  // The snapshot is itself a handle. Left open, it would raise the handle count that the cancel
  // test compares.
  CloseHandle(snap);
  return n;
}
DWORD HandleCount() {
  using Fn = BOOL(WINAPI*)(HANDLE, DWORD*);
  // Looked up once at run time. If the system lacks the function, the count is 0 on each call and
  // comparisons of it hold trivially.
  static const auto count =
      reinterpret_cast<Fn>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetProcessHandleCount"));
  DWORD n = 0;
  if (count != nullptr) count(GetCurrentProcess(), &n);
  return n;
}

// A folder of the test's own for its files, as Unix and Windows paths.
std::string UnixFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // The process id keeps two runs on one machine out of each other's folder. mkdir -p also
  // succeeds when the folder is already there; a failure gives an empty string.
  std::string dir = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/zv_jobs_test_" + std::to_string(getpid());
  std::string cmd = "mkdir -p " + dir;
  if (std::system(cmd.c_str()) != 0) return {};
  return dir;
}
// Wine shows the Unix root as drive Z:, so "/tmp/a" becomes "Z:\tmp\a". Bytes are widened one by
// one, so the path has to be plain ASCII.
std::u16string Dos(const std::string& unix_path) {
  std::u16string out = u"Z:";
  for (char c : unix_path) out += c == '/' ? u'\\' : static_cast<char16_t>(c);
  return out;
}

// A packed DIB is already a BMP file without its 14-byte file header: header, colour table and
// rows lie in one block and can be written in a single call.
void WriteBmp(const std::u16string& path, const PackedDib* d) {
  const size_t stride = (static_cast<size_t>(d->biWidth) * d->biBitCount / 8 + 3) & ~size_t{3};
  // An 8-bit picture carries 256 colour entries of 4 bytes between header and pixels.
  const size_t table = d->biBitCount == 8 ? 1024 : 0;
  const size_t bytes = 40 + table + stride * static_cast<size_t>(d->biHeight);
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfSize = static_cast<DWORD>(sizeof fh + bytes);
  // Pixels start at 14 + 40 = 54 in a 24-bit file, and at 54 + 1024 = 1078 in an 8-bit one.
  fh.bfOffBits = static_cast<DWORD>(sizeof fh + 40 + table);
  HANDLE f = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD done = 0;
  WriteFile(f, &fh, sizeof fh, &done, nullptr);
  WriteFile(f, d, static_cast<DWORD>(bytes), &done, nullptr);
  CloseHandle(f);
}

// The libraries, the stacking engine and the folder are set up once for the suite; the main frame,
// the undo history and the recorded messages are made anew for each test. Tests act through frame_
// and read the outcome from g_ImageViews and g_app.messages.
class JobsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    // The tests find windows by caption and compare message texts, so the English table has to be
    // in place before the first window opens.
    zv::frame_test::BindLibrariesWithEnglishTexts();
    LoadBuiltModule(u"pictio.dll");
    std::string message;
    ASSERT_TRUE(zv::BindCameraSdks("zoltcam.dll", "zoltnam.dll", &message)) << message;
    g_app.InstallImageWindowServices();
    // The engine's host is set before edf_start, and edf_stop ends it in TearDownTestSuite.
    edf_set_host(zv::Win32EdfHost());
    zv::InstallWin32JobFiles();
    edf_start();
    // One folder serves the whole suite, so tests give their files different names.
    folder_ = UnixFolder();
  }
  static void TearDownTestSuite() {
    edf_stop();
    std::system(("rm -rf " + folder_).c_str());
    OleUninitialize();
  }
  void SetUp() override {
    zv::g_Product = {};
    zv::g_Product.app_name = "ZoltView";
    zv::g_Product.company = "Zolt";
    g_app.CleanState();
    g_app.messages.clear();
    g_app.icons.clear();
    UrCreateHistory();
    // Ended with DestroyWindow in TearDown and not with delete, since an MFC frame window deletes
    // itself when its window goes.
    frame_ = new CMainFrame;
    ASSERT_TRUE(zv::frame_test::LoadMainFrame(g_app, frame_, IDR_MAINFRAME, 1280, 1000));
    // The stitching options are stored in the registry, where an earlier test or run may have left
    // others, such as the wrap type 9 stored below.
    g_app.WriteProfileInt(L"Stitch", L"Wraptype", 0);
    g_app.WriteProfileInt(L"Stitch", L"matchconf", 30);
    Pump(60);
  }
  void TearDown() override {
    for (CScopeView* v : std::vector<CScopeView*>(g_ImageViews)) v->m_Flags = 0;
    if (frame_ && IsWindow(frame_->m_hWnd)) frame_->DestroyWindow();
    // Gives the messages posted while the windows closed a chance to run before the globals they
    // may use are cleared.
    Pump(60);
    g_MainFrame = nullptr;
    g_app.m_pMainWnd = nullptr;
    UrShutdown();
    g_app.CleanState();
    // A leak check on each test: whatever way a job ended, its context must be gone by now.
    EXPECT_EQ(zv::jobs::LiveJobContexts(), 0);
  }
  // The view gets a copy. The caller keeps its picture and may free it straight after the call, as
  // the HDR test does.
  CScopeView* Open(const PackedDib* d) {
    CScopeView* v = zv::views::NewImageFromDibCopy(d, 0);
    Pump(40);
    return v;
  }
  bool Enabled(UINT id) { return zv::frame_test::CommandEnabled(frame_, id); }
  // Posted and not sent: these commands open modal windows, and a sent one would not return until
  // they closed, before Play had started the timer that answers them.
  void Command(UINT id) { frame_->PostMessageW(WM_COMMAND, id, 0); }
  // The stitching wizard over every open image: Add all, Next, then Finish on the first option page.
  std::vector<std::function<bool()>> WizardAddAllAndFinish(int* wraptype_shown = nullptr) {
    // The steps only hold pointers and values, so wraptype_shown must stay valid until the script
    // has run.
    return {[] {
              HWND s = Wizard();
              if (!s) return false;
              PostMessageW(Page(s), WM_COMMAND, IDC_CHOOSE_ADDALL, 0);
              return true;
            },
            [] {
              HWND s = Wizard();
              // The Add all command was posted, so its effect shows only on a later tick. Waiting
              // for two entries keeps Next from being pressed on an empty selection.
              if (!s || ListCount(Page(s), IDC_CHOOSE_SELECTED) < 2) return false;
              zv::test::SaveScreenPicture("jobs-stitch-wizard");
              PostMessageW(s, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
              return true;
            },
            [wraptype_shown] {
              HWND s = Wizard();
              // The wrap type control exists only on the option page, so its presence shows that
              // Next has taken effect.
              if (!s || GetDlgItem(Page(s), IDC_STITCH_WRAPTYPE) == nullptr) return false;
              if (wraptype_shown)
                *wraptype_shown =
                    static_cast<int>(SendDlgItemMessageW(Page(s), IDC_STITCH_WRAPTYPE, CB_GETCURSEL, 0, 0));
              // The selection is read before this, because the page is gone once Finish has been
              // handled.
              PostMessageW(s, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
              return true;
            }};
  }
  CMainFrame* frame_ = nullptr;
  // Static because it is filled and removed at suite level, outside any fixture object.
  static std::string folder_;
};
std::string JobsTest::folder_;

TEST_F(JobsTest, TwoOverlappingCropsStitchedFromTheMenuGiveThePicture) {
  PackedDib* picture = Textured(560, 300, 42);
  // The crops cover columns 0 to 359 and 200 to 559, so they share 160 columns to be matched on.
  PackedDib* left = Crop(picture, 0, 360);
  PackedDib* right = Crop(picture, 200, 360);
  Open(left);
  Open(right);
  Script script{WizardAddAllAndFinish()};
  Command(ID_TOOL_STITCH);
  // Two opened crops and the panorama make three views.
  ASSERT_TRUE(Play(script, [] { return g_ImageViews.size() == 3; }));
  const PackedDib* pano = g_ImageViews.back()->m_Doc.m_Image;
  ASSERT_NE(pano, nullptr);
  // Matching may shift the edges a little, so the size is allowed to be 6 pixels off.
  EXPECT_NEAR(pano->biWidth, 560, 6);
  EXPECT_NEAR(pano->biHeight, 300, 6);
  EXPECT_LT(BestPatchDifference(pano, picture), 4.0);   // the join shows the picture itself
  EXPECT_TRUE(g_app.messages.empty());
  dib_free(picture);
  dib_free(left);
  dib_free(right);
}

TEST_F(JobsTest, UnrelatedPicturesFailAndAStoredWraptypeOf9ShowsAndUses6) {
  g_app.WriteProfileInt(L"Stitch", L"Wraptype", 9);
  // Different seeds draw different rectangles, so the two pictures have no real match.
  PackedDib* a = Textured(300, 240, 1);
  PackedDib* b = Textured(300, 240, 99);
  Open(a);
  Open(b);
  int shown = -1;
  Script script{WizardAddAllAndFinish(&shown)};
  Command(ID_TOOL_STITCH);
  // A failed stitch opens no view, so the message is what the wait looks for.
  ASSERT_TRUE(Play(script, [] { return !g_app.messages.empty(); }));
  EXPECT_EQ(shown, 6);
  // The corrected value is also written back, so the stored 9 does not survive the run.
  EXPECT_EQ(g_app.GetProfileInt(L"Stitch", L"Wraptype", -1), 6u);
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_EQ(g_app.messages[0], u"The images could not be stitched.");
  EXPECT_EQ(g_app.icons[0], static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(g_ImageViews.size(), 2u);
  dib_free(a);
  dib_free(b);
}

TEST_F(JobsTest, ACancelledStitchShowsNothingAndLeavesNothingBehind) {
  // Large pictures keep the job busy long enough for a 30 ms tick to find its progress dialog.
  PackedDib* picture = Textured(2400, 1600, 5);
  PackedDib* left = Crop(picture, 0, 1500);
  PackedDib* right = Crop(picture, 900, 1500);
  Open(left);
  Open(right);
  // Runs the whole wizard and cancels the job in a fourth step. The test calls it twice: one run
  // to warm up, one to measure.
  auto cancel_run = [&](bool picture_of_dialog) {
    Script script{WizardAddAllAndFinish()};
    script.steps.push_back([picture_of_dialog] {
      HWND p = Dialog(zv::jobs::kProgressDialogClass, nullptr);
      if (!p) return false;
      if (picture_of_dialog) zv::test::SaveScreenPicture("jobs-progress");
      PostMessageW(p, WM_COMMAND, IDCANCEL, 0);
      return true;
    });
    Command(ID_TOOL_STITCH);
    // The dialog can close before the worker has let go of its context, so both are waited for.
    return Play(script, [] {
      return Dialog(zv::jobs::kProgressDialogClass, nullptr) == nullptr && zv::jobs::LiveJobContexts() == 0;
    });
  };
  ASSERT_TRUE(cancel_run(false));   // the first run sets up what the process keeps (fonts, classes)
  Pump(200);
  // The baseline is taken after a complete cancelled run. One taken earlier would count the fonts
  // and classes kept from the first run as leaks.
  const int threads = ThreadCount();
  const DWORD handles = HandleCount();
  ASSERT_TRUE(cancel_run(true));
  // The cancelled job's threads and handles go as it winds down.
  const DWORD end = GetTickCount() + 10000;
  while ((ThreadCount() != threads || HandleCount() != handles) && GetTickCount() < end) Pump(20);
  EXPECT_TRUE(g_app.messages.empty());
  EXPECT_EQ(g_ImageViews.size(), 2u);
  EXPECT_EQ(zv::jobs::LiveJobContexts(), 0);
  EXPECT_EQ(ThreadCount(), threads);
  EXPECT_EQ(HandleCount(), handles);
  dib_free(picture);
  dib_free(left);
  dib_free(right);
}

TEST_F(JobsTest, HdrOfThreeExposuresOpensANewWindow) {
  for (double gain : {0.5, 1.0, 1.6}) {
    PackedDib* d = Textured(200, 150, 3, gain);
    Open(d);
    dib_free(d);
  }
  // The starting values are the opposite of what is expected, so a step that did not run cannot
  // pass the checks below.
  bool ok_before = true, ok_after = false;
  Script script{{[&] {
                   HWND d = Dialog(L"#32770", L"High Dynamic Range (HDR)");
                   if (!d) return false;
                   ok_before = IsWindowEnabled(GetDlgItem(d, IDOK)) != FALSE;
                   PostMessageW(d, WM_COMMAND, IDC_CHOOSE_ADDALL, 0);
                   return true;
                 },
                 [&] {
                   HWND d = Dialog(L"#32770", L"High Dynamic Range (HDR)");
                   // OK is read only after the posted Add all has filled the list with the three
                   // pictures.
                   if (!d || ListCount(d, IDC_CHOOSE_SELECTED) < 3) return false;
                   ok_after = IsWindowEnabled(GetDlgItem(d, IDOK)) != FALSE;
                   zv::test::SaveScreenPicture("jobs-hdr");
                   PostMessageW(d, WM_COMMAND, IDOK, 0);
                   return true;
                 }}};
  Command(ID_TOOL_HDR);
  ASSERT_TRUE(Play(script, [] { return g_ImageViews.size() == 4; }));
  EXPECT_FALSE(ok_before);
  EXPECT_TRUE(ok_after);
  const PackedDib* fused = g_ImageViews.back()->m_Doc.m_Image;
  EXPECT_EQ(fused->biWidth, 200);
  EXPECT_EQ(fused->biHeight, 150);
  EXPECT_TRUE(g_app.messages.empty());
}

// HDR of files (the entry the browser calls): a file of another size, or an 8-bit file, ends with its
// text and opens nothing.
TEST_F(JobsTest, HdrOfFilesRefusesOtherSizesAndEightBitFiles) {
  PackedDib* a = Textured(120, 90, 3, 0.6);
  PackedDib* b = Textured(120, 90, 3, 1.2);
  PackedDib* c = Textured(100, 90, 3, 1.0);
  // The last argument is true for 8-bit pictures only, here and in the command test.
  PackedDib* grey = dib_create(120, 90, 8, true);
  const std::u16string dir = Dos(folder_) + u"\\";
  WriteBmp(dir + u"a.bmp", a);
  WriteBmp(dir + u"b.bmp", b);
  WriteBmp(dir + u"c.bmp", c);
  WriteBmp(dir + u"grey.bmp", grey);
  struct Case {
    std::vector<std::u16string> files;
    const char16_t* text;   // null: a new window
  };
  const Case cases[] = {
      {{u"a.bmp", u"b.bmp"}, nullptr},
      {{u"a.bmp", u"b.bmp", u"c.bmp"}, u"The images must all have the same size."},
      {{u"grey.bmp", u"a.bmp", u"b.bmp"}, u"The high dynamic range image could not be made."},
  };
  for (const Case& k : cases) {
    g_app.messages.clear();
    std::vector<std::u16string> paths;
    for (const auto& f : k.files) paths.push_back(dir + f);
    // Views of earlier cases stay open, so the case is judged by the change: one more after a
    // success, none after a refusal.
    const size_t views = g_ImageViews.size();
    zv::jobs::HdrFiles(frame_, paths, frame_->m_hWnd);
    Pump(200);
    if (k.text == nullptr) {
      EXPECT_EQ(g_ImageViews.size(), views + 1);
      EXPECT_TRUE(g_app.messages.empty());
    } else {
      EXPECT_EQ(g_ImageViews.size(), views);
      ASSERT_EQ(g_app.messages.size(), 1u);
      EXPECT_EQ(g_app.messages[0], k.text);
    }
    EXPECT_EQ(zv::jobs::LiveJobContexts(), 0);
  }
  for (PackedDib* d : {a, b, c, grey}) dib_free(d);
}

TEST_F(JobsTest, ThreadThatCannotStartIsReportedAndNothingWaits) {
  // Answers as a failed CreateThread does, with a null handle.
  struct : zv::jobs::ThreadStarter {
    HANDLE Start(LPTHREAD_START_ROUTINE, void*) override { return nullptr; }
  } refusing;
  zv::jobs::SetThreadStarter(&refusing);
  zv::jobs::HdrFiles(frame_, {u"Z:\\nowhere.bmp", u"Z:\\nowhere2.bmp"}, frame_->m_hWnd);
  // The starter is a local object, so the default is restored before any assertion can leave the
  // test and keep a pointer to it.
  zv::jobs::SetThreadStarter(nullptr);
  Pump(50);
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_EQ(g_app.messages[0], u"The high dynamic range image could not be made.");
  EXPECT_EQ(zv::jobs::LiveJobContexts(), 0);
}

TEST_F(JobsTest, CommandsFollowTheOpenImages) {
  struct Case {
    std::vector<int> depths;
    bool stitch, hdr, edf;
  };
  // Two 16-bit images enable nothing, while two 8-bit ones beside a 16-bit one still enable
  // stitching and HDR. Focus stacking stays off for 24 and 8 bits together and comes on for 24, 8
  // and 24.
  const Case cases[] = {{{8, 8, 16}, true, true, false},
                        {{24, 8}, true, true, false},
                        {{24}, false, false, false},
                        {{16, 16}, false, false, false},
                        {{24, 8, 24}, true, true, true}};
  for (const Case& k : cases) {
    // Closing a view changes g_ImageViews, so the loop walks a copy.
    for (CScopeView* v : std::vector<CScopeView*>(g_ImageViews)) {
      v->m_Flags = 0;
      // Sent, so the window has handled its closing before the next case opens images.
      v->m_Frame->SendMessageW(WM_CLOSE);
    }
    Pump(40);
    for (int bits : k.depths) {
      PackedDib* d = dib_create(64, 48, static_cast<uint16_t>(bits), bits == 8);
      Open(d);
      dib_free(d);
    }
    EXPECT_EQ(Enabled(ID_TOOL_STITCH), k.stitch) << k.depths.size();
    EXPECT_EQ(Enabled(ID_TOOL_HDR), k.hdr) << k.depths.size();
    EXPECT_EQ(Enabled(ID_TOOL_EDF), k.edf) << k.depths.size();
  }
}

// ---- image stacking of a video file ----

// An uncompressed video whose frames share a texture in blue and green and carry the given red byte.
std::u16string WriteVideo(const std::string& folder, const char* name, const std::vector<int>& reds, int w = 160,
                          int h = 120) {
  const std::string path = folder + "/" + name;
  auto writer = vidlink::MakeAviWriter();
  vidlink::FrameFormat format;
  format.width = w;
  format.height = h;
  // An empty path tells the caller that the file could not be opened.
  if (!writer->Open(path, format)) return {};
  PackedDib* texture = Textured(w, h, 11);
  const uint8_t* rows = reinterpret_cast<const uint8_t*>(texture) + 40;
  // The rows are taken over as they lie in the picture, which works because the writer's frame has
  // the same size and row layout.
  std::vector<uint8_t> frame(rows, rows + format.FrameBytes());
  for (size_t i = 0; i < reds.size(); ++i) {
    // Pixels are stored blue, green, red, so byte 2 is the red one; the other two keep the
    // texture.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        frame[static_cast<size_t>(y) * format.Stride() + x * 3 + 2] = static_cast<uint8_t>(reds[i]);
    // Time stamps are evenly spaced and start at 0: the third frame gets 800000.
    writer->Write(frame.data(), static_cast<int64_t>(i) * 400000);
  }
  writer->Close();
  dib_free(texture);
  return Dos(path);
}

TEST_F(JobsTest, StackingAVideoGivesTheMeanOfItsFrames) {
  // The reds average 31 / 3 = 10.33, so the stacked picture is expected to hold 10.
  const std::u16string video = WriteVideo(folder_, "three.avi", {10, 10, 11});
  ASSERT_FALSE(video.empty());
  frame_->JobCommands().StackVideo(reinterpret_cast<const WCHAR*>(video.c_str()));
  Pump(100);
  ASSERT_EQ(g_ImageViews.size(), 1u) << (g_app.messages.empty() ? "" : "a message was shown");
  const PackedDib* mean = g_ImageViews[0]->m_Doc.m_Image;
  const size_t stride = (static_cast<size_t>(mean->biWidth) * 3 + 3) & ~size_t{3};
  // Row 60 and column 80, the middle of the 160 x 120 picture; element 2 of the pixel is its red
  // byte.
  const uint8_t* centre = reinterpret_cast<const uint8_t*>(mean) + 40 + 60 * stride + 80 * 3;
  EXPECT_EQ(centre[2], 10);
  EXPECT_EQ(mean->biXPelsPerMeter, 0);
}

TEST_F(JobsTest, AOneFrameVideoFailsAndCancelWhileFramesArrivePensNothing) {
  const std::u16string one = WriteVideo(folder_, "one.avi", {10});
  frame_->JobCommands().StackVideo(reinterpret_cast<const WCHAR*>(one.c_str()));
  Pump(100);
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_EQ(g_app.messages[0], u"Stacking failed: fewer than two frames could be stacked.");
  EXPECT_EQ(g_ImageViews.size(), 0u);

  g_app.messages.clear();
  // 400 frames of a larger size make the stacking last long enough to be cancelled on the way.
  const std::u16string long_video = WriteVideo(folder_, "long.avi", std::vector<int>(400, 10), 320, 240);
  Script script{{[] {
    HWND d = Dialog(L"#32770", L"Image Stacking");
    // A position of at least 1 proves that frames are already being stacked; cancelling earlier
    // would test only the start.
    if (!d || SendDlgItemMessageW(d, IDC_JOB_PROGRESS, PBM_GETPOS, 0, 0) < 1) return false;
    zv::test::SaveScreenPicture("jobs-stacking");
    PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
    return true;
  }}};
  // StackVideo keeps control while its dialog is up, so Play's own loop cannot surround it. The
  // timer is set here by hand and its ticks come through the dialog's message loop.
  g_script = &script;
  const UINT_PTR timer = SetTimer(nullptr, 0, 30, ScriptTick);
  frame_->JobCommands().StackVideo(reinterpret_cast<const WCHAR*>(long_video.c_str()));
  KillTimer(nullptr, timer);
  g_script = nullptr;
  Pump(100);
  EXPECT_EQ(script.next, 1u);
  EXPECT_TRUE(g_app.messages.empty());
  EXPECT_EQ(g_ImageViews.size(), 0u);
}

// The stacking dialog's bar: positions against the video's duration, or against 100 when the duration is
// unknown (0 or less), in 64 bits and never beyond 100.
TEST(StackingProgress, PercentOfTheDuration) {
  struct Case {
    int32_t position, duration;
    int percent;
  };
  // 500 of 1000 gives 50, and with no duration the position 50 is itself the percentage.
  // 2000000000 * 100 does not fit in 32 bits; in 64 bits it gives 95.2, cut to 95. A negative
  // position is raised to 0.
  const Case cases[] = {{500, 1000, 50},         {50, 0, 50},  {50, -1, 50},
                        {2147483647, 1000, 100}, {-5, 100, 0}, {2000000000, 2100000000, 95}};
  for (const Case& k : cases) EXPECT_EQ(StackingPercent(k.position, k.duration), k.percent) << k.position;
}

// ---- focus stacking ----

// The wizard's caption is its current page's title: it is the active window with a current page.
HWND EdfWizard() {
  // A window that is no property sheet answers this message with 0, so another active dialog is
  // not taken for the wizard.
  HWND w = GetActiveWindow();
  return w != nullptr && SendMessageW(w, PSM_GETCURRENTPAGEHWND, 0, 0) != 0 ? w : nullptr;
}

// Presses a wizard button once the page with the given control is current.
std::function<bool()> PressOn(int control, int button, std::function<void(HWND)> look = {}) {
  // Everything is captured by value, so the step stays valid after PressOn has returned. What look
  // itself refers to must outlive the script.
  return [=] {
    HWND s = EdfWizard();
    if (!s || GetDlgItem(Page(s), control) == nullptr) return false;
    // Runs before the press, while the page and its controls still exist.
    if (look) look(Page(s));
    PostMessageW(s, PSM_PRESSBUTTON, button, 0);
    return true;
  };
}

// A focus series of a scene: frame k is sharp in the k-th of five vertical bands and blurred elsewhere.
std::vector<PackedDib*> FocusSeries(const PackedDib* scene) {
  // A radius of 4 means a box blur over 9 x 9 = 81 pixels.
  const int w = scene->biWidth, h = scene->biHeight, r = 4;
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  const uint8_t* src = reinterpret_cast<const uint8_t*>(scene) + 40;
  std::vector<uint8_t> blurred(stride * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0, n = 0;
        for (int dy = -r; dy <= r; ++dy)
          for (int dx = -r; dx <= r; ++dx) {
            // Coordinates beyond the edge are held at it, so border pixels also average 81 samples
            // and do not darken.
            const int yy = std::min(h - 1, std::max(0, y + dy)), xx = std::min(w - 1, std::max(0, x + dx));
            sum += src[yy * stride + xx * 3 + c];
            ++n;
          }
        blurred[y * stride + x * 3 + c] = static_cast<uint8_t>(sum / n);
      }
  std::vector<PackedDib*> frames;
  for (int k = 0; k < 5; ++k) {
    PackedDib* f = dib_create(w, h, 24, false);
    uint8_t* dst = reinterpret_cast<uint8_t*>(f) + 40;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // At a width of 240 a band is 48 columns: x = 47 gives 235 / 240 = 0 and x = 48 gives 1.
        const bool sharp = x * 5 / w == k;
        for (int c = 0; c < 3; ++c)
          dst[y * stride + x * 3 + c] = sharp ? src[y * stride + x * 3 + c] : blurred[y * stride + x * 3 + c];
      }
    frames.push_back(f);
  }
  return frames;
}

// Peak signal-to-noise ratio in dB; higher means more alike. Both pictures must be 24-bit and
// equal in size, since the first one's size and stride are used for both.
double Psnr(const PackedDib* a, const PackedDib* b) {
  const size_t stride = (static_cast<size_t>(a->biWidth) * 3 + 3) & ~size_t{3};
  const uint8_t* p = reinterpret_cast<const uint8_t*>(a) + 40;
  const uint8_t* q = reinterpret_cast<const uint8_t*>(b) + 40;
  double se = 0;
  // Only the pixel bytes of a row are compared; the padding behind them is left out.
  for (int y = 0; y < a->biHeight; ++y)
    for (int x = 0; x < a->biWidth * 3; ++x) se += std::pow(p[y * stride + x] - q[y * stride + x], 2);
  const double mse = se / (static_cast<double>(a->biWidth) * a->biHeight * 3);
  // Equal pictures would divide by zero, so they count as 99. A mean squared error of 65.025 gives
  // 10 * log10(1000) = 30 dB.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST_F(JobsTest, FocusStackingFiveFilesOfAFocusSeriesGivesASharpPicture) {
  // The wizard's pages start from stored values, so they are fixed here; the stored 0 is also the
  // case checked on the slider below.
  g_app.WriteProfileInt(L"EdfAlign", L"MaxAngleP", 0);
  g_app.WriteProfileInt(L"EdfAlign", L"AutoAlign", 0);
  g_app.WriteProfileInt(L"Edf", L"Method", 0);
  PackedDib* scene = Textured(240, 180, 21);
  std::vector<PackedDib*> series = FocusSeries(scene);
  std::vector<std::u16string> paths;
  double best_frame = 0;
  for (size_t k = 0; k < series.size(); ++k) {
    paths.push_back(Dos(folder_) + u"\\focus" + static_cast<char16_t>(u'0' + k) + u".bmp");
    WriteBmp(paths.back(), series[k]);
    best_frame = std::max(best_frame, Psnr(series[k], scene));
  }
  int slider = 0;
  std::u16string angle;
  Script script{{PressOn(IDC_EDF_COMBO, PSBTN_NEXT, [](HWND) { zv::test::SaveScreenPicture("edf-wizard-method"); }),
                 PressOn(IDC_EDF_SLIDER3, PSBTN_NEXT), PressOn(IDC_EDF_ALIGN_NONE, PSBTN_FINISH, [&](HWND page) {
                   // The third page is read just before Finish closes it.
                   slider = static_cast<int>(SendDlgItemMessageW(page, IDC_EDF_SLIDER1, TBM_GETPOS, 0, 0));
                   angle = zv::test::ItemText(page, IDC_EDF_LABEL1);
                   zv::test::SaveScreenPicture("edf-wizard-alignment");
                 })}};
  // RunEdfOnFiles runs the wizard modally, so the script is driven by a timer set around the call,
  // as for the stacking dialog.
  g_script = &script;
  const UINT_PTR timer = SetTimer(nullptr, 0, 30, ScriptTick);
  zv::focus::RunEdfOnFiles(frame_, paths, frame_->m_hWnd);
  KillTimer(nullptr, timer);
  g_script = nullptr;
  Pump(200);
  EXPECT_EQ(script.next, script.steps.size());
  EXPECT_EQ(slider, 101);   // a stored position of 0 means 1.0 degree
  EXPECT_EQ(angle, u"1.0\u00b0");
  std::string shown;   // the messages' texts, for the failure's report
  for (const std::u16string& m : g_app.messages)
    for (char16_t c : m) shown += c < 128 ? static_cast<char>(c) : '?';
  ASSERT_EQ(g_ImageViews.size(), 1u) << (shown.empty() ? "" : "a message was shown: " + shown);
  const PackedDib* fused = g_ImageViews[0]->m_Doc.m_Image;
  ASSERT_EQ(fused->biWidth, 240);
  const double psnr = Psnr(fused, scene);
  std::printf("focus stacking of five frames: PSNR %.1f dB against the scene (best single frame %.1f dB)\n", psnr,
              best_frame);
  // 3 dB more means about half the mean squared error of the best single frame, which merely
  // picking one of the frames could not reach.
  EXPECT_GT(psnr, best_frame + 3);
  for (PackedDib* f : series) dib_free(f);
  dib_free(scene);
}

TEST_F(JobsTest, FocusStackingOfMoreThan512FilesIsRefused) {
  // 513 is the smallest number over the limit.
  std::vector<std::u16string> paths(513, u"Z:\\nowhere.bmp");
  Script script{{PressOn(IDC_EDF_COMBO, PSBTN_NEXT), PressOn(IDC_EDF_SLIDER3, PSBTN_NEXT),
                 PressOn(IDC_EDF_ALIGN_NONE, PSBTN_FINISH)}};
  g_script = &script;
  const UINT_PTR timer = SetTimer(nullptr, 0, 30, ScriptTick);
  zv::focus::RunEdfOnFiles(frame_, paths, frame_->m_hWnd);
  KillTimer(nullptr, timer);
  g_script = nullptr;
  Pump(200);
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_NE(g_app.messages[0].find(u"512"), std::u16string::npos);
  EXPECT_EQ(g_ImageViews.size(), 0u);
}

// The focus-stacking progress dialog shows its texts in the program's language: with every text of the
// table wrapped, its caption, label and Cancel button come wrapped (through the selection page's
// entries, which it shares) and uncut, as the dialog opens.
std::vector<std::string> g_progress_problems;
bool g_progress_seen = false;
// This hook type is called after the window procedure has handled the message, so at WM_INITDIALOG
// the dialog has already set its texts and they can be judged before anyone sees it.
LRESULT CALLBACK ReadProgressDialog(int code, WPARAM wp, LPARAM lp) {
  const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(lp);
  // The progress bar's id singles out this dialog among the other dialogs the thread creates.
  if (code == HC_ACTION && m->message == WM_INITDIALOG && GetDlgItem(m->hwnd, IDC_EDF_PROGRESS) != nullptr) {
    g_progress_seen = true;
    g_progress_problems = zv::frame_test::UnwrappedOrClippedTexts(m->hwnd, "IDD_EDF_SELECT");
  }
  // Passed on for every message, as other hooks in the chain depend on it.
  return CallNextHookEx(nullptr, code, wp, lp);
}

TEST_F(JobsTest, TheFocusStackingProgressDialogComesTranslated) {
  // Lives until the end of the test, when its destructor starts the English texts again for the
  // tests that follow.
  zv::frame_test::PseudoTable pseudo;
  ASSERT_TRUE(pseudo.started());
  std::vector<std::u16string> paths(3, Dos(folder_) + u"\\missing.bmp");
  // These steps find the wizard by its controls and not by its caption, so they work although its
  // texts are wrapped.
  Script script{{PressOn(IDC_EDF_COMBO, PSBTN_NEXT), PressOn(IDC_EDF_SLIDER3, PSBTN_NEXT),
                 PressOn(IDC_EDF_ALIGN_NONE, PSBTN_FINISH)}};
  g_script = &script;
  g_progress_seen = false;
  // Set for this thread alone, which is why no module handle is needed for a procedure inside the
  // program.
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROCRET, ReadProgressDialog, nullptr, GetCurrentThreadId());
  const UINT_PTR timer = SetTimer(nullptr, 0, 30, ScriptTick);
  zv::focus::RunEdfOnFiles(frame_, paths, frame_->m_hWnd);
  KillTimer(nullptr, timer);
  UnhookWindowsHookEx(hook);
  g_script = nullptr;
  Pump(200);
  EXPECT_EQ(script.next, script.steps.size());
  ASSERT_TRUE(g_progress_seen);
  for (const std::string& p : g_progress_problems) ADD_FAILURE() << p;
}

// Frames captured from a live window belong to the wizard, then to the job: each is freed once,
// whether the wizard is cancelled or the job runs to its end.
std::map<PackedDib*, int> g_freed;
// Counts by address before freeing; the map's keys are only compared later and not followed.
void CountFree(PackedDib* frame) {
  ++g_freed[frame];
  dib_free(frame);
}

TEST_F(JobsTest, CapturedFramesAreFreedExactlyOnce) {
  PackedDib* scene = Textured(160, 120, 8);
  const std::vector<PackedDib*> series = FocusSeries(scene);
  // The cancelled pass comes first and opens nothing, so the finished pass can expect exactly one
  // view in total.
  for (bool finish : {false, true}) {
    g_freed.clear();
    std::vector<PackedDib*> grabbed;
    size_t next = 0;
    auto grab = [&]() -> PackedDib* {
      PackedDib* f = next < 3 ? dib_duplicate(series[next]) : dib_create(80, 60, 24, false);   // the 4th: another size
      ++next;
      // Records what was handed out, so that the frame the wizard turns down is checked for its
      // release too.
      grabbed.push_back(f);
      return f;
    };
    auto capture = [](HWND) {};
    Script script{{[&] {
                     HWND s = EdfWizard();
                     if (!s || GetDlgItem(Page(s), IDC_EDF_CAPTURE) == nullptr) return false;
                     for (int i = 0; i < 4; ++i) PostMessageW(Page(s), WM_COMMAND, IDC_EDF_CAPTURE, 0);
                     return true;
                   },
                   [&] {
                     HWND s = EdfWizard();
                     // Waits until the four posted captures have been served; the label then shows
                     // 3, because the frame of another size was not added.
                     if (!s || next < 4) return false;
                     EXPECT_EQ(zv::test::ItemText(Page(s), IDC_EDF_LABEL1), u"3");
                     zv::test::SaveScreenPicture("edf-wizard-capture");
                     PostMessageW(s, PSM_PRESSBUTTON, finish ? PSBTN_NEXT : PSBTN_CANCEL, 0);
                     return true;
                   }}};
    if (finish) {
      script.steps.push_back(PressOn(IDC_EDF_COMBO, PSBTN_NEXT, capture));
      script.steps.push_back(PressOn(IDC_EDF_SLIDER3, PSBTN_NEXT));
      script.steps.push_back(PressOn(IDC_EDF_ALIGN_NONE, PSBTN_FINISH));
    }
    g_script = &script;
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, ScriptTick);
    struct : zv::focus::FrameRelease {
      void Free(PackedDib* f) override { CountFree(f); }
    } counting;
    zv::focus::RunEdfOnLiveFrames(
        frame_, grab, [](BITMAPINFOHEADER*) {}, frame_->m_hWnd, &counting);
    KillTimer(nullptr, timer);
    g_script = nullptr;
    Pump(200);
    EXPECT_EQ(script.next, script.steps.size()) << finish;
    ASSERT_EQ(grabbed.size(), 4u);
    // Exactly 1 rules out both a leak, which counts 0, and a double release, which counts 2.
    for (PackedDib* f : grabbed) EXPECT_EQ(g_freed[f], 1) << finish;
    ASSERT_EQ(g_app.messages.size(), 1u) << finish;   // the frame of another size
    EXPECT_EQ(g_app.messages[0], u"The images must all have the same size.");
    // The next pass again expects a single message.
    g_app.messages.clear();
    EXPECT_EQ(g_ImageViews.size(), finish ? 1u : 0u) << finish;
  }
  for (PackedDib* f : series) dib_free(f);
  dib_free(scene);
}

// Stitching a live video: the wizard's first page snaps frames from the window, shows each as tall as
// the capture's shape asks, takes one out on Delete, and the job stitches the frames left.
TEST_F(JobsTest, FramesSnappedFromAVideoAreStitchedAfterDeleteTakesOneOut) {
  PackedDib* picture = Textured(560, 300, 42);
  // The first and last shots overlap by 160 columns; the middle one has nothing in common with
  // them and is the one to be deleted.
  const std::vector<PackedDib*> shots = {Crop(picture, 0, 360), Textured(360, 300, 77), Crop(picture, 200, 360)};
  size_t next = 0;
  // The source hands out duplicates, so the test keeps its shots, and null once they are used up.
  // The second function gives the capture's size, from which the list shapes its items.
  const StitchFrameSource source{
      [&]() -> PackedDib* { return next < shots.size() ? dib_duplicate(shots[next++]) : nullptr; },
      [] {
        return SIZE{360, 300};
      }};
  int height = 0, inner = 0;
  Script script{{[&] {
                   HWND s = Wizard();
                   if (!s || GetDlgItem(Page(s), IDC_STITCH_FRAMES) == nullptr) return false;
                   EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Page(s), IDC_STITCH_RESET)));
                   for (int i = 0; i < 4; ++i) PostMessageW(Page(s), WM_COMMAND, IDC_STITCH_SNAP, 0);   // the 4th: none
                   return true;
                 },
                 [&] {
                   HWND s = Wizard();
                   if (!s || ListCount(Page(s), IDC_STITCH_FRAMES) < 3) return false;
                   HWND list = GetDlgItem(Page(s), IDC_STITCH_FRAMES);
                   EXPECT_EQ(zv::test::ItemText(Page(s), IDC_STITCH_COUNT), u"3");
                   EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Page(s), IDC_STITCH_RESET)));
                   RECT r;   // the first frame was measured before the scroll bar came
                   GetClientRect(list, &r);
                   // The width is put back to what it was without a scroll bar, the state in which
                   // the item was measured.
                   inner =
                       r.right + ((GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
                   height = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
                   zv::test::SaveScreenPicture("jobs-stitch-video");
                   SendMessageW(list, WM_KEYDOWN, VK_DELETE, 0);   // nothing selected: nothing goes
                   // Index 1 is the unrelated picture.
                   SendMessageW(list, LB_SETCURSEL, 1, 0);
                   SendMessageW(list, WM_KEYDOWN, VK_DELETE, 0);
                   return true;
                 },
                 [&] {
                   HWND s = Wizard();
                   // Waits for exactly two entries, so that the deletion has taken effect before
                   // Next.
                   if (!s || ListCount(Page(s), IDC_STITCH_FRAMES) != 2) return false;
                   EXPECT_EQ(zv::test::ItemText(Page(s), IDC_STITCH_COUNT), u"2");
                   PostMessageW(s, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
                   return true;
                 },
                 [] {
                   HWND s = Wizard();
                   if (!s || GetDlgItem(Page(s), IDC_STITCH_WRAPTYPE) == nullptr) return false;
                   PostMessageW(s, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
                   return true;
                 }}};
  g_script = &script;
  const UINT_PTR timer = SetTimer(nullptr, 0, 30, ScriptTick);
  zv::jobs::StitchVideoFrames(frame_, source, frame_->m_hWnd);
  KillTimer(nullptr, timer);
  g_script = nullptr;
  EXPECT_EQ(script.next, script.steps.size());
  // An empty script turns Play into a plain wait for the job's result.
  Script none;
  ASSERT_TRUE(Play(none, [] { return g_ImageViews.size() == 1; }));
  // A margin of 2 pixels at 96 dpi, scaled to the screen: 3 pixels at 144 dpi.
  const int margin = MulDiv(2, GetDeviceCaps(GetDC(nullptr), LOGPIXELSY), 96);
  // The picture fills the width between the margins and keeps the shape 360 x 300. With a width of
  // 184 and margins of 2, that is 180 * 300 / 360 = 150, and 154 with the margins.
  EXPECT_EQ(height, (inner - 2 * margin) * 300 / 360 + 2 * margin);
  const PackedDib* pano = g_ImageViews.back()->m_Doc.m_Image;
  ASSERT_NE(pano, nullptr);
  EXPECT_NEAR(pano->biWidth, 560, 6);
  EXPECT_LT(BestPatchDifference(pano, picture), 4.0);   // the unrelated frame was the one deleted
  EXPECT_TRUE(g_app.messages.empty());
  for (PackedDib* d : shots) dib_free(d);
  dib_free(picture);
}

}   // namespace
