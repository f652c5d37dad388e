// The misc, ROI, parameter-group and cooling pages as a DirectShow host opens them: every page the
// simulated camera's abilities call for, and the pages of abilities it lacks (cooling, sampling) on a
// test camera that has them. Driven by posted input; checked by what the pages show, the files they
// write and the values that reach the camera.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "tests/support/win_gtest.h"

// clang-format off
#include <windows.h>
#include <dshow.h>
#include <qedit.h>
#include "tests/support/graph_test_support.h"
#include "driver/filter/pages/tests/page_frame.h"
// clang-format on

#include "driver/filter/page_ids.h"
#include "driver/filter/page_rules/mui_table.h"
#include "driver/filter/tests/camera_stub.h"
#include "shared/camera_interfaces.h"
#include "shared/pgt_file.h"
#include "shared/pgt_image.h"
#include "tests/win_paths.h"

using namespace zv::filter;
using zv::ExportPgtFile;
using zv::ImportPgtFile;

namespace {

constexpr LCID kEnglish = 0x0409, kGerman = 0x0407;

// A camera with the abilities the simulated one lacks: a TEC with a target, a fan, bin/skip sampling,
// anti-flicker, 12 bits, contrast and gamma. Reads and writes come from the frame's thread.
class SettingsCamera : public CameraStub {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IZoltcam)) return *out = this, S_OK;
    return CameraStub::QueryInterface(iid, out);
  }
  // Cooling.
  HRESULT STDMETHODCALLTYPE get_Tec(int* on) override {
    if (!hasTec) return E_NOTIMPL;
    return on ? (*on = tec, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE put_Tec(int on) override { return hasTec ? (tec = on, S_OK) : E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TecTarget(int* t) override {
    if (!hasTec) return E_NOTIMPL;
    return t ? (*t = target, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE put_TecTarget(int t) override { return ++targetWrites, target = t, S_OK; }
  HRESULT STDMETHODCALLTYPE get_Fan(int* f) override { return f ? (*f = fan, S_OK) : E_POINTER; }
  HRESULT STDMETHODCALLTYPE put_Fan(int f) override {
    fan = f;
    if (f == 0) tec = 0;   // this camera turns its cooler off with the fan
    return S_OK;
  }
  unsigned STDMETHODCALLTYPE get_FanMaxSpeed() override { return 3; }
  // Misc.
  unsigned STDMETHODCALLTYPE get_MaxSpeed() override { return 4; }
  HRESULT STDMETHODCALLTYPE get_Speed(unsigned short* s) override {
    return *s = static_cast<unsigned short>(speed), S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Speed(unsigned short s) override { return speed = s, S_OK; }
  HRESULT STDMETHODCALLTYPE get_HZ(int* v) override { return *v = hz, S_OK; }
  HRESULT STDMETHODCALLTYPE put_HZ(int v) override { return hz = v, S_OK; }
  HRESULT STDMETHODCALLTYPE get_AutoExpoEnable(int* on) override { return *on = autoExpo, S_OK; }
  HRESULT STDMETHODCALLTYPE get_Chrome(int* m) override { return *m = mono, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Chrome(int m) override { return mono = m, S_OK; }
  HRESULT STDMETHODCALLTYPE get_HFlip(int* f) override { return *f = hflip, S_OK; }
  HRESULT STDMETHODCALLTYPE put_HFlip(int f) override { return hflip = f, S_OK; }
  HRESULT STDMETHODCALLTYPE get_VFlip(int* f) override { return *f = vflip, S_OK; }
  HRESULT STDMETHODCALLTYPE put_VFlip(int f) override { return vflip = f, S_OK; }
  HRESULT STDMETHODCALLTYPE get_Skip(int* s) override { return *s = skip, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Skip(int s) override { return skip = s, S_OK; }
  HRESULT STDMETHODCALLTYPE get_Contrast(int* c) override { return *c = contrast, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Contrast(int c) override { return contrast = c, S_OK; }
  HRESULT STDMETHODCALLTYPE get_Gamma(int* g) override { return *g = gamma, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Gamma(int g) override { return gamma = g, S_OK; }
  unsigned STDMETHODCALLTYPE get_MaxBitDepth() override { return 12; }
  HRESULT STDMETHODCALLTYPE get_BitDepth(int* h) override { return *h = high, S_OK; }
  HRESULT STDMETHODCALLTYPE put_BitDepth(int h) override { return high = h, S_OK; }

  bool hasTec = true;
  std::atomic<int> tec{1}, target{-100}, targetWrites{0}, fan{2};
  std::atomic<int> speed{3}, hz{1}, autoExpo{1}, mono{0}, hflip{0}, vflip{0}, skip{0}, contrast{20}, gamma{140},
      high{0};
};

bool Checked(HWND button) {
  return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Clicks a button the way the dialog sees it (BN_CLICKED from the button, after its state changed).
void Click(HWND button) {
  PostMessageW(button, BM_CLICK, 0, 0);
}

// A trackbar moved to `pos`, reported to its dialog as the user's scroll.
void Scroll(HWND slider, int pos) {
  SendMessageW(slider, TBM_SETPOS, TRUE, pos);
  PostMessageW(GetParent(slider), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, pos), reinterpret_cast<LPARAM>(slider));
}

// The error box the page shows: its text, then it is closed.
std::u16string ErrorBoxText(const PageFrame& frame) {
  HWND box = frame.WaitPopup(u"Error");
  if (!box) return u"(no message box)";
  std::u16string text = TextOf(GetDlgItem(box, 0xFFFF));
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  WaitUntil([&] { return !IsWindow(box); });
  return text;
}

// With ZV_SCREENSHOT_DIR set, the frame as it is on the screen goes to <dir>/<name>.png.
void Screenshot(const PageFrame& frame, const char* name) {
  const char* dir = getenv("ZV_SCREENSHOT_DIR");
  if (!dir || !*dir) return;
  Sleep(300);   // let the page paint
  RECT r;
  GetWindowRect(frame.sheet(), &r);
  char command[1024];
  snprintf(command, sizeof command, "import -window root -crop %ldx%ld+%ld+%ld +repage '%s/%s.png'",
           static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top), static_cast<long>(r.left),
           static_cast<long>(r.top), dir, name);
  EXPECT_EQ(system(command), 0) << command;
}

// The frame's thread types a file name into its common file dialog and confirms it.
void AnswerFileDialog(const PageFrame& frame, const char16_t* caption, const std::u16string& path) {
  HWND dialog = frame.WaitPopup(caption);
  ASSERT_NE(dialog, nullptr) << Narrow(caption);
  HWND edit = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (int id : {0x480, 0x47C}) {   // the file-name edit, or the combo box holding it
      HWND w = GetDlgItem(dialog, id);
      if (w && !(edit = FindWindowExW(w, nullptr, L"Edit", nullptr))) edit = w;
      if (edit) return true;
    }
    return false;
  }));
  SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()), SMTO_NORMAL, 10000, nullptr);
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
}

// The name dialog of the parameter-group page answered with `name`.
void AnswerName(const PageFrame& frame, const char16_t* name) {
  HWND dialog = frame.WaitPopup(u"Name");
  ASSERT_NE(dialog, nullptr);
  SendMessageTimeoutW(GetDlgItem(dialog, 1044), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name), SMTO_NORMAL, 10000,
                      nullptr);
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
}

std::string Show(const RECT& r) {
  char text[80];
  snprintf(text, sizeof text, "{%ld, %ld, %ld, %ld}", static_cast<long>(r.left), static_cast<long>(r.top),
           static_cast<long>(r.right), static_cast<long>(r.bottom));
  return text;
}

int ItemCount(HWND list) {
  return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

std::u16string TempPath(const char16_t* name) {
  WCHAR dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  return std::u16string(reinterpret_cast<const char16_t*>(dir)) + name;
}

LONGLONG FileSize(const std::u16string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(reinterpret_cast<const WCHAR*>(path.c_str()), GetFileExInfoStandard, &data)) return -1;
  return static_cast<LONGLONG>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

bool WriteBytes(const std::u16string& path, const std::vector<uint8_t>& bytes) {
  HANDLE f =
      CreateFileW(reinterpret_cast<const WCHAR*>(path.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  return CloseHandle(f) && ok;
}

ParameterGroupEntry Group(const char16_t* name) {
  ParameterGroupEntry e{};
  for (size_t i = 0; name[i] && i < 127; ++i) e.name[i] = name[i];
  return e;
}

class SettingsPages : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("ZV_SIMULATED_CAMERAS");   // one simulated reference camera
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    com_ = true;
    module_ = LoadBuiltModule(u"brenorcam.ax");
    ASSERT_NE(module_, nullptr);
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
  }
  void TearDown() override {
    frame_.reset();
    SafeRelease(pgt_);
    SafeRelease(camera_);
    SafeRelease(filter_);
    if (module_) Call("DllUnregisterServer");
    if (com_) CoUninitialize();
  }
  HRESULT Call(const char* entry) {
    auto fn = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(module_, entry));
    return fn ? fn() : E_FAIL;
  }
  // BRENORCAM with the simulated camera, from the video-input category.
  void BindFilter() {
    IMoniker* moniker = FindVideoInput(L"BRENORCAM");
    ASSERT_NE(moniker, nullptr);
    HRESULT bound = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter_));
    moniker->Release();
    ASSERT_EQ(bound, S_OK);
    ASSERT_EQ(filter_->QueryInterface(IID_IZoltcam, reinterpret_cast<void**>(&camera_)), S_OK);
    ASSERT_EQ(filter_->QueryInterface(IID_IZoltcamPgt, reinterpret_cast<void**>(&pgt_)), S_OK);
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
  void OpenFrame(IUnknown* object, std::vector<CLSID> pages, LCID lcid = kEnglish) {
    frame_ = std::make_unique<PageFrame>(object, std::move(pages), lcid);
    ASSERT_TRUE(frame_->Open()) << "no property frame";
  }
  std::u16string GroupName(unsigned i) {
    ParameterGroupEntry e{};
    pgt_->get_Group(i, &e);
    return std::u16string(e.name);
  }
  RECT AutoRect() {
    RECT r{};
    camera_->get_AutoRect(&r);
    return r;
  }

  HMODULE module_ = nullptr;
  bool com_ = false;
  SettingsCamera cam_;   // outlives the frame, which TearDown closes first
  IBaseFilter* filter_ = nullptr;
  IZoltcam* camera_ = nullptr;
  IZoltcamPgt* pgt_ = nullptr;
  std::unique_ptr<PageFrame> frame_;
};

// A control that only the page of that class has, and the name of its screenshot (the pages whose
// screenshots other tests take have none here).
struct PageMark {
  int control;
  const char* shot;
};
const std::map<std::u16string, PageMark>& PageMarks() {
  static const std::map<std::u16string, PageMark> marks = {
      {u"Exposure", {1051, nullptr}},   {u"ROI", {1040, nullptr}},     {u"Color", {1079, nullptr}},
      {u"Histogram", {1021, nullptr}},  {u"Cooling", {1036, nullptr}}, {u"Misc", {1445, "driver-page-misc"}},
      {u"Parameters", {1005, nullptr}},
  };
  return marks;
}

TEST_F(SettingsPages, EveryPageTheSimulatedCameraCallsForOpens) {
  BindFilter();
  const std::vector<CLSID> pages = FilterPages();
  ASSERT_GE(pages.size(), 5u);
  OpenFrame(filter_, pages);
  ASSERT_EQ(frame_->TabCount(), static_cast<int>(pages.size()));
  for (int i = 0; i < frame_->TabCount(); ++i) {
    frame_->SelectPage(i);
    const std::u16string title = frame_->TabText(i);
    auto mark = PageMarks().find(title);
    ASSERT_NE(mark, PageMarks().end()) << "unknown page " << Narrow(title);
    EXPECT_NE(frame_->WaitControl(mark->second.control), nullptr) << Narrow(title) << " shows no controls";
    if (mark->second.shot) Screenshot(*frame_, mark->second.shot);
  }
  EXPECT_EQ(frame_->Close(), S_OK);
}

TEST_F(SettingsPages, MiscPageShowsAndWritesTheCamerasSettings) {
  SettingsCamera& cam = cam_;   // speed 3 of 4, 50 Hz, auto exposure on, 12 bits
  OpenFrame(&cam, {kMisc5BitDepthPage});
  HWND speed = frame_->WaitControl(1445);
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(SendMessageW(speed, TBM_GETRANGEMAX, 0, 0), 4);
  EXPECT_EQ(SendMessageW(speed, TBM_GETPOS, 0, 0), 3);
  EXPECT_EQ(TextOf(frame_->Control(1003)), u"8 Bits");
  EXPECT_EQ(TextOf(frame_->Control(1002)), u"12 Bits");
  EXPECT_TRUE(Checked(frame_->Control(1003)));
  EXPECT_TRUE(Checked(frame_->Control(1046)));                                                  // AC (50 Hz)
  for (int id : {1046, 1047, 1045}) EXPECT_FALSE(IsWindowEnabled(frame_->Control(id))) << id;   // auto exposure
  EXPECT_TRUE(Checked(frame_->Control(1320)));                                                  // Bin
  EXPECT_TRUE(Checked(frame_->Control(1007)));                                                  // Color
  Screenshot(*frame_, "driver-page-misc-sampling-bitdepth");

  const struct {
    int control;
    std::atomic<int>* value;
    int expected;
  } clicks[] = {
      {1002, &cam.high, 1},  {1321, &cam.skip, 1}, {1008, &cam.mono, 1}, {1222, &cam.hflip, 1},
      {1223, &cam.vflip, 1}, {1007, &cam.mono, 0}, {1320, &cam.skip, 0}, {1003, &cam.high, 0},
  };
  for (const auto& c : clicks) {
    Click(frame_->Control(c.control));
    EXPECT_TRUE(WaitUntil([&] { return *c.value == c.expected; })) << c.control;
  }
  Scroll(speed, 1);
  EXPECT_TRUE(WaitUntil([&] { return cam.speed == 1; }));
}

TEST_F(SettingsPages, MiscContrastAndGammaWithDefaults) {
  SettingsCamera& cam = cam_;
  OpenFrame(&cam, {kMisc2BitDepthPage});
  HWND gamma = frame_->WaitControl(1074);
  ASSERT_NE(gamma, nullptr);
  EXPECT_EQ(TextOf(frame_->Control(1072)), u"20");
  EXPECT_EQ(TextOf(frame_->Control(1071)), u"1.40");
  Scroll(gamma, 150);
  EXPECT_TRUE(WaitUntil([&] { return cam.gamma == 150; }));
  EXPECT_TRUE(WaitUntil([&] { return TextOf(frame_->Control(1071)) == u"1.50"; }));
  Click(frame_->Control(1023));   // Defaults
  EXPECT_TRUE(WaitUntil([&] { return cam.contrast == 0 && cam.gamma == 100; }));
  EXPECT_EQ(TextOf(frame_->Control(1071)), u"1.00");
  EXPECT_EQ(SendMessageW(frame_->Control(1075), TBM_GETPOS, 0, 0), 0);
}

TEST_F(SettingsPages, RoiDraggedRectangleStaysInsideTheImage) {
  BindFilter();
  int w = 0, h = 0;
  ASSERT_EQ(camera_->get_Size(&w, &h), S_OK);
  RECT start{w / 4, h / 4, w / 2, h / 2};
  ASSERT_EQ(camera_->put_AutoRect(&start), S_OK);
  OpenFrame(filter_, {kRoiPage});
  HWND canvas = frame_->WaitControl(1040);
  ASSERT_NE(canvas, nullptr);
  int blink = 0;
  EXPECT_TRUE(WaitUntil([&] { return SUCCEEDED(camera_->get_BlinkRect(&blink)) && blink == 1; }));
  Screenshot(*frame_, "driver-page-roi");

  RECT client;
  GetClientRect(canvas, &client);
  // The rectangle's centre on the canvas: the image is centred and reduced by the same factor.
  const double s = std::min(1.0, std::min(double(client.right) / w, double(client.bottom) / h));
  const int ox = static_cast<int>((client.right - w * s) / 2), oy = static_cast<int>((client.bottom - h * s) / 2);
  const POINT targets[] = {{-3000, -3000}, {5000, 5000}, {5000, -3000}};
  for (POINT to : targets) {
    const RECT before = AutoRect();
    const int bx = ox + static_cast<int>((before.left + before.right) / 2 * s);
    const int by = oy + static_cast<int>((before.top + before.bottom) / 2 * s);
    PostMessageW(canvas, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(bx, by));
    PostMessageW(canvas, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((bx + to.x) / 2, (by + to.y) / 2));
    PostMessageW(canvas, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    PostMessageW(canvas, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    ASSERT_TRUE(WaitUntil([&] {
      const RECT r = AutoRect();
      return r.left != before.left || r.top != before.top;
    })) << to.x
        << "," << to.y;
    const RECT r = AutoRect();
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, w - 1);
    EXPECT_LE(r.bottom, h - 1);
    EXPECT_EQ(r.right - r.left, start.right - start.left);   // a move keeps the size
    EXPECT_EQ(r.bottom - r.top, start.bottom - start.top);
  }
  // A new rectangle drawn from inside the image to far outside ends inside it, at its far corner (the
  // canvas reaches the last image pixel to within one canvas pixel).
  const int slack = static_cast<int>(1 / s) + 1;
  PostMessageW(canvas, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(ox + 5, oy + 5));
  PostMessageW(canvas, WM_LBUTTONUP, 0, MAKELPARAM(9000, 9000));
  EXPECT_TRUE(WaitUntil([&] {
    const RECT r = AutoRect();
    return r.left < w / 8 && r.right <= w - 1 && r.right >= w - 1 - slack && r.bottom <= h - 1 &&
           r.bottom >= h - 1 - slack;
  })) << Show(AutoRect())
      << " in " << w << "x" << h;
  // The arrow keys move it by one image pixel although the page is drawn reduced; at the border it
  // stays with its size.
  const RECT drawn = AutoRect();
  PostKey(canvas, VK_UP);
  EXPECT_TRUE(WaitUntil([&] { return AutoRect().top == drawn.top - 1; })) << Show(AutoRect());
  for (int i = 0; i <= slack + 1; ++i) PostKey(canvas, VK_RIGHT);
  EXPECT_TRUE(WaitUntil([&] { return AutoRect().right == w - 1; })) << Show(AutoRect());
  Sleep(200);
  EXPECT_EQ(AutoRect().right - AutoRect().left, drawn.right - drawn.left);
  const LONG atBorder = AutoRect().left;
  PostKey(canvas, VK_LEFT);
  EXPECT_TRUE(WaitUntil([&] { return AutoRect().left == atBorder - 1; })) << Show(AutoRect());

  EXPECT_EQ(frame_->Close(), S_OK);
  EXPECT_EQ(camera_->get_BlinkRect(&blink), S_OK);
  EXPECT_EQ(blink, 0);   // blinking ends with the page
}

TEST_F(SettingsPages, ParameterGroupsSaveExportImportAndLoad) {
  BindFilter();
  ASSERT_EQ(pgt_->put_Groups(nullptr, 0), S_OK);
  WCHAR model[32] = {};
  ASSERT_EQ(pgt_->get_ModelName(model), S_OK);
  ASSERT_EQ(camera_->put_AutoExpoEnable(0), S_OK);
  ASSERT_EQ(camera_->put_ExpoTime(20000), S_OK);

  OpenFrame(filter_, {kExposurePage, kPgtPage});
  HWND display = frame_->WaitControl(1054);   // the exposure page, shown first
  ASSERT_NE(display, nullptr);
  frame_->SelectPage(1);
  HWND list = frame_->WaitControl(1005);
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(IsWindowEnabled(frame_->Control(1117)));   // nothing to export
  EXPECT_FALSE(IsWindowEnabled(frame_->Control(1113)));   // nothing selected to load

  for (const char16_t* name : {u"short", u"long"}) {
    Click(frame_->Control(1112));   // Save...
    AnswerName(*frame_, name);
    ASSERT_TRUE(WaitUntil([&] { return ItemCount(list) == (name[0] == u's' ? 1 : 2); }));
    ASSERT_EQ(camera_->put_ExpoTime(150000), S_OK);
  }
  Click(frame_->Control(1112));   // the same name again
  AnswerName(*frame_, u"long");
  EXPECT_EQ(ErrorBoxText(*frame_), u"Same name exist.");
  EXPECT_EQ(pgt_->get_Count(), 2u);
  Screenshot(*frame_, "driver-page-parameters");

  // Export: 84 + 400 n bytes.
  const std::u16string path = TempPath(u"zv-pages-groups.pgt");
  DeleteFileW(reinterpret_cast<const WCHAR*>(path.c_str()));
  Click(frame_->Control(1117));
  AnswerFileDialog(*frame_, u"Export", path);
  EXPECT_TRUE(WaitUntil([&] { return FileSize(path) == 84 + 400 * 2; })) << FileSize(path);

  // Files that are refused change nothing: another model's, damaged, truncated, oversized.
  std::vector<uint8_t> good;
  {
    // The export moves its finished file over the target; until the move lets go of it, the file
    // cannot be opened without sharing its deletion.
    HANDLE f = INVALID_HANDLE_VALUE;
    WaitUntil([&] {
      f = CreateFileW(reinterpret_cast<const WCHAR*>(path.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                      OPEN_EXISTING, 0, nullptr);
      return f != INVALID_HANDLE_VALUE;
    });
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    good.resize(84 + 800);
    DWORD read = 0;
    ReadFile(f, good.data(), static_cast<DWORD>(good.size()), &read, nullptr);
    CloseHandle(f);
    ASSERT_EQ(read, good.size());
  }
  std::vector<uint8_t> other;
  const ParameterGroupEntry foreign[] = {Group(u"foreign")};
  ASSERT_TRUE(BuildPgtImage(u"AnotherModel", foreign, 1, &other));
  std::vector<uint8_t> damaged = good;
  damaged[200] ^= 0x40;
  const std::vector<uint8_t> truncated(good.begin(), good.end() - 7);
  std::vector<uint8_t> oversized = good;
  oversized.resize(kPgtMaxImageSize + 400, 0);
  const struct {
    const char* what;
    const std::vector<uint8_t>* bytes;
    const char16_t* message;
  } refused[] = {
      {"another model", &other, u"Product model mismatch."},
      {"damaged", &damaged, u"Bad file format."},
      {"truncated", &truncated, u"Bad file format."},
      {"oversized", &oversized, u"Bad file format."},
  };
  const std::u16string bad = TempPath(u"zv-pages-refused.pgt");
  for (const auto& r : refused) {
    ASSERT_TRUE(WriteBytes(bad, *r.bytes)) << r.what;
    Click(frame_->Control(1116));
    AnswerFileDialog(*frame_, u"Import", bad);
    EXPECT_EQ(ErrorBoxText(*frame_), r.message) << r.what;
    EXPECT_EQ(pgt_->get_Count(), 2u) << r.what;
    EXPECT_EQ(ItemCount(list), 2) << r.what;
  }

  // Removing every group leaves an empty list; importing the export brings both back.
  for (int n = 2; n > 0; --n) {
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(frame_->Control(1121)) != FALSE; }));
    Click(frame_->Control(1121));   // Remove
    ASSERT_TRUE(WaitUntil([&] { return ItemCount(list) == n - 1; }));
  }
  EXPECT_EQ(pgt_->get_Count(), 0u);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowEnabled(frame_->Control(1117)); }));
  Click(frame_->Control(1116));
  AnswerFileDialog(*frame_, u"Import", path);
  ASSERT_TRUE(WaitUntil([&] { return ItemCount(list) == 2; }));
  EXPECT_EQ(pgt_->get_Count(), 2u);

  // Load: the camera takes the group's exposure, and the exposure page shows it without a new visit.
  ASSERT_EQ(camera_->put_ExpoTime(150000), S_OK);
  ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(frame_->Control(1113)) != FALSE; }));
  Click(frame_->Control(1113));
  unsigned us = 0;
  EXPECT_TRUE(WaitUntil([&] { return SUCCEEDED(camera_->get_ExpoTime(&us)) && us == 20000; })) << us;
  unsigned real = 0;
  camera_->get_RealExpoTime(&real);
  char shown[32];
  snprintf(shown, sizeof shown, "%.3fms", real / 1000.0);
  EXPECT_TRUE(WaitUntil([&] { return Narrow(TextOf(display)) == shown; })) << Narrow(TextOf(display));

  // Reordering: "Up" on the first entry does nothing; "Down" moves it and its selection.
  Click(frame_->Control(1118));
  Sleep(300);
  EXPECT_EQ(GroupName(0), u"short");
  Click(frame_->Control(1119));
  EXPECT_TRUE(WaitUntil([&] { return GroupName(0) == u"long" && GroupName(1) == u"short"; }));
  EXPECT_TRUE(WaitUntil([&] { return ListView_GetNextItem(list, -1, LVNI_SELECTED) == 1; }));
  // Renaming edits the selected group's name, shown in the dialog first.
  Click(frame_->Control(1120));
  HWND name = frame_->WaitPopup(u"Name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(TextOf(GetDlgItem(name, 1044)), u"short");
  PostMessageW(name, WM_COMMAND, IDCANCEL, 0);   // Cancel keeps the name
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(name); }));
  Click(frame_->Control(1120));
  AnswerName(*frame_, u"renamed");
  EXPECT_TRUE(WaitUntil([&] { return GroupName(1) == u"renamed"; }));
  WCHAR item[128] = {};
  ListView_GetItemText(list, 1, 1, item, 128);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(item)), u"renamed");

  DeleteFileW(reinterpret_cast<const WCHAR*>(path.c_str()));
  DeleteFileW(reinterpret_cast<const WCHAR*>(bad.c_str()));
}

TEST(PgtFiles, AFailedWriteReportsAnErrorAndKeepsTheOldFile) {
  const std::u16string path = TempPath(u"zv-pages-full.pgt");
  const WCHAR* wpath = reinterpret_cast<const WCHAR*>(path.c_str());
  const std::vector<ParameterGroupEntry> groups(3, Group(u"group"));
  ASSERT_EQ(ExportPgtFile(wpath, u"Model", groups), kPgtOk);
  EXPECT_EQ(FileSize(path), 84 + 3 * 400);
  // A file-size limit below the image: the write stops short, as on a full disk.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit tight = old;
  tight.rlim_cur = 500;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  const int code = ExportPgtFile(wpath, u"Model", groups);
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(code, kPgtCannotOpen);
  EXPECT_EQ(FileSize(path), 84 + 3 * 400) << "the old file was lost";
  std::vector<ParameterGroupEntry> back;
  EXPECT_EQ(ImportPgtFile(wpath, u"Model", &back), kPgtOk);
  EXPECT_EQ(back.size(), 3u);
  WCHAR pattern[MAX_PATH];
  GetTempPathW(MAX_PATH, pattern);
  lstrcatW(pattern, L"zvp*.tmp");
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern, &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a partial temporary file was left";
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  DeleteFileW(wpath);
  // A folder that does not exist cannot be opened.
  EXPECT_EQ(ExportPgtFile(L"C:\\no-such-folder-zv\\g.pgt", u"Model", groups), kPgtCannotOpen);
  std::vector<ParameterGroupEntry> read(1, Group(u"kept"));
  EXPECT_EQ(ImportPgtFile(L"C:\\no-such-folder-zv\\g.pgt", u"Model", &read), kPgtCannotOpen);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].name[0], u'k');
}

TEST_F(SettingsPages, CoolingTargetOnATestCameraWithTecAndFan) {
  SettingsCamera& cam = cam_;   // TEC on, target -10.0, fan 2 of 3
  OpenFrame(&cam, {kCoolingPage});
  HWND edit = frame_->WaitControl(1044);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(TextOf(edit), u"-10.0");
  EXPECT_TRUE(Checked(frame_->Control(1036)));
  HWND fan = frame_->Control(1445);
  EXPECT_EQ(SendMessageW(fan, TBM_GETRANGEMAX, 0, 0), 3);
  EXPECT_EQ(SendMessageW(fan, TBM_GETPOS, 0, 0), 2);
  Screenshot(*frame_, "driver-page-cooling");

  PostTyping(edit, u"30.04");
  PostKey(edit, VK_RETURN);
  EXPECT_TRUE(WaitUntil([&] { return cam.target == 300; })) << cam.target;
  PostTyping(edit, u"-12.5");
  PostKey(edit, VK_RETURN);
  EXPECT_TRUE(WaitUntil([&] { return cam.target == -125; })) << cam.target;

  const struct {
    const char16_t* text;
    const char16_t* message;
  } refused[] = {
      {u"30.1", u"The input value is out of range [-30.0, 30.0]."},
      {u"1e300", u"The input value is out of range [-30.0, 30.0]."},
      {u"inf", u"The input value is invalid."},
      {u"5 C", u"The input value is invalid."},
  };
  for (const auto& r : refused) {
    const int writes = cam.targetWrites;
    PostTyping(edit, r.text);
    PostKey(edit, VK_RETURN);
    EXPECT_EQ(ErrorBoxText(*frame_), r.message) << Narrow(r.text);
    EXPECT_EQ(cam.targetWrites, writes) << Narrow(r.text);
    EXPECT_EQ(cam.target, -125);
  }

  // The fan acts at once; this camera then reports its cooler off, and the page follows.
  Scroll(fan, 0);
  EXPECT_TRUE(WaitUntil([&] { return cam.fan == 0; }));
  EXPECT_TRUE(WaitUntil([&] { return Checked(frame_->Control(1038)) && !IsWindowEnabled(edit); }));
  // With the cooler off a typed target is not written, and no error is shown.
  EnableWindow(edit, TRUE);
  const int writes = cam.targetWrites;
  PostTyping(edit, u"5");
  PostKey(edit, VK_RETURN);
  Click(frame_->Control(1036));   // On again: the fan slider shows the camera's fan
  EXPECT_TRUE(WaitUntil([&] { return cam.tec == 1; }));
  EXPECT_EQ(cam.targetWrites, writes);
  EXPECT_EQ(frame_->Popup(u"Error"), nullptr);
}

// Answers the next message box titled "Error" of a thread, keeping its text.
struct BoxAnswerer {
  DWORD thread;
  std::u16string text;
  HANDLE handle = nullptr;
  void Start() { handle = CreateThread(nullptr, 0, Run, this, 0, nullptr); }
  void Join() {
    WaitForSingleObject(handle, 30000);
    CloseHandle(handle);
  }
  static DWORD WINAPI Run(void* p) {
    auto* self = static_cast<BoxAnswerer*>(p);
    HWND box = nullptr;
    WaitUntil([&] {
      struct Each {
        static BOOL CALLBACK Proc(HWND hwnd, LPARAM lp) {
          if (IsWindowVisible(hwnd) && TextOf(hwnd) == u"Error") *reinterpret_cast<HWND*>(lp) = hwnd;
          return TRUE;
        }
      };
      EnumThreadWindows(self->thread, Each::Proc, reinterpret_cast<LPARAM>(&box));
      return box != nullptr;
    });
    if (!box) return 0;
    self->text = TextOf(GetDlgItem(box, 0xFFFF));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return 0;
  }
};

// A camera that counts the references the pages hold on it.
class CountingCamera : public SettingsCamera {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    const HRESULT hr = SettingsCamera::QueryInterface(iid, out);
    if (SUCCEEDED(hr)) AddRef();
    return hr;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs + 1); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs + 1); }
  std::atomic<int> refs{0};
};

TEST_F(SettingsPages, EveryPageLetsGoOfTheCameraItHeld) {
  const struct {
    const char* name;
    CLSID page;
  } pages[] = {{"size 1/0", kSize10Page},   {"size 2/2", kSize22Page}, {"histogram", kHistogramPage},
               {"exposure", kExposurePage}, {"colour", kColorPage},    {"misc", kMisc2Page},
               {"roi", kRoiPage},           {"cooling", kCoolingPage}, {"groups", kPgtPage}};
  for (const auto& p : pages) {
    CountingCamera cam;
    IUnknown* object = &cam;
    HostSite site;
    IPropertyPage* page = nullptr;
    ASSERT_EQ(
        CoCreateInstance(p.page, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, reinterpret_cast<void**>(&page)),
        S_OK)
        << p.name;
    page->SetPageSite(&site);
    page->SetObjects(1, &object);   // connected, then connected again to the same camera
    page->SetObjects(1, &object);
    page->SetObjects(0, nullptr);
    EXPECT_EQ(cam.refs, 0) << p.name << ": disconnected";
    page->SetObjects(1, &object);   // a page released while connected
    page->SetPageSite(nullptr);
    page->Release();
    EXPECT_EQ(cam.refs, 0) << p.name << ": released";
  }
}

TEST_F(SettingsPages, CoolingApplyWritesTheTargetOrStaysDirty) {
  SettingsCamera& cam = cam_;
  IPropertyPage* page = nullptr;
  ASSERT_EQ(
      CoCreateInstance(kCoolingPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, reinterpret_cast<void**>(&page)),
      S_OK);
  HostSite site;
  ASSERT_EQ(page->SetPageSite(&site), S_OK);
  IUnknown* object = &cam;
  ASSERT_EQ(page->SetObjects(1, &object), S_OK);
  HWND host = CreateWindowExW(0, L"Static", L"host", WS_POPUP, 0, 0, 700, 400, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  const RECT area{0, 0, 700, 300};
  ASSERT_EQ(page->Activate(host, &area, FALSE), S_OK);
  HWND dialog = GetWindow(host, GW_CHILD);
  HWND edit = GetDlgItem(dialog, 1044);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);   // the values the page set itself are no change

  SetWindowTextW(edit, L"-3.25");
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  EXPECT_TRUE(site.status & PROPPAGESTATUS_DIRTY);
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(cam.target, -32);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);

  SetWindowTextW(edit, L"-31");
  BoxAnswerer answer{GetCurrentThreadId(), {}, nullptr};
  answer.Start();
  EXPECT_EQ(page->Apply(), E_UNEXPECTED);
  answer.Join();
  EXPECT_EQ(answer.text, u"The input value is out of range [-30.0, 30.0].");
  EXPECT_EQ(cam.target, -32);
  EXPECT_EQ(page->IsPageDirty(), S_OK);   // still to be applied

  cam.tec = 0;   // with the cooler off Apply succeeds and writes nothing
  const int writes = cam.targetWrites;
  EXPECT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(cam.targetWrites, writes);

  EXPECT_EQ(page->Deactivate(), S_OK);
  EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
  EXPECT_EQ(page->SetPageSite(nullptr), S_OK);
  page->Release();
  DestroyWindow(host);
}

TEST_F(SettingsPages, CoolingWithAFanButNoTec) {
  SettingsCamera& cam = cam_;
  cam.hasTec = false;
  OpenFrame(&cam, {kCoolingPage});
  HWND edit = frame_->WaitControl(1044);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(TextOf(edit), u"");
  EXPECT_FALSE(IsWindowEnabled(edit));
  EXPECT_FALSE(IsWindowEnabled(frame_->Control(1036)));
  EXPECT_FALSE(IsWindowEnabled(frame_->Control(1038)));
  EXPECT_TRUE(IsWindowEnabled(frame_->Control(1445)));
}

// In a process of its own (the table is chosen once per process): the German table on these pages,
// with English for the ids German lacks.
TEST_F(SettingsPages, GermanMiscAndParameterPages) {
  BindFilter();
  OpenFrame(filter_, FilterPages(), kGerman);
  std::vector<std::u16string> tabs;
  for (int i = 0; i < frame_->TabCount(); ++i) tabs.push_back(frame_->TabText(i));
  const std::u16string misc = u"Sonstiges", parameters = u"Parameter";
  const auto at = [&](const std::u16string& t) { return std::find(tabs.begin(), tabs.end(), t) - tabs.begin(); };
  ASSERT_LT(at(misc), static_cast<long>(tabs.size()));
  ASSERT_LT(at(parameters), static_cast<long>(tabs.size()));
  EXPECT_LT(at(u"ROI"), static_cast<long>(tabs.size()));

  frame_->SelectPage(static_cast<int>(at(misc)));
  ASSERT_NE(frame_->WaitControl(1445), nullptr);
  EXPECT_EQ(TextOf(frame_->Control(1222)), u"Horizontal");
  EXPECT_EQ(TextOf(frame_->Control(1223)), u"Vertikal");
  EXPECT_EQ(TextOf(frame_->Control(1007)), u"&Farbe");
  EXPECT_EQ(TextOf(frame_->Control(1003)), u"8 Bit");   // the format "%u Bits" in German
  frame_->SelectPage(static_cast<int>(at(parameters)));
  ASSERT_NE(frame_->WaitControl(1005), nullptr);
  EXPECT_EQ(TextOf(frame_->Control(1113)), u"Laden");
  EXPECT_EQ(TextOf(frame_->Control(1112)), u"Speichern...");
  EXPECT_EQ(TextOf(frame_->Control(1120)), u"Umbenennen...");
  EXPECT_EQ(TextOf(frame_->Control(1119)), u"Nach unten");
  Screenshot(*frame_, "driver-page-parameters-german");
  for (int i = 0; i < frame_->TabCount(); ++i) {   // the longer German texts fit their controls
    frame_->SelectPage(i);
    Sleep(200);
    for (const std::u16string& text : OverflowingTexts(frame_->sheet()))
      ADD_FAILURE() << Narrow(frame_->TabText(i)) << ": " << Narrow(text);
  }
}

// Every local table of the driver parses, holds only ids the English one has, and keeps the English
// printf conversions (a table that broke one would silently fall back to English).
TEST(Translations, EveryTableParsesWithItsIdsAndConversions) {
  HMODULE module = LoadBuiltModule(u"brenorcam.ax");
  ASSERT_NE(module, nullptr);
  auto read = [&](const WCHAR* name) {
    std::map<std::u16string, std::u16string> table;
    HRSRC res = FindResourceW(module, name, L"MUI");
    if (!res) return table;
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, res)));
    const std::string xml(data, SizeofResource(module, res));
    size_t at = 0;
    while ((at = xml.find("<str id=\"", at)) != std::string::npos) {
      const size_t idEnd = xml.find('"', at + 9);
      const size_t val = xml.find("val=\"", idEnd) + 5;
      const size_t valEnd = xml.find('"', val);
      const std::string id = xml.substr(at + 9, idEnd - at - 9), text = xml.substr(val, valEnd - val);
      int n =
          MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
      std::u16string wide(static_cast<size_t>(n), u'\0');
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), reinterpret_cast<WCHAR*>(wide.data()),
                          n);
      table[std::u16string(id.begin(), id.end())] = wide;
      at = valEnd;
    }
    return table;
  };
  const auto english = read(L"EN");
  ASSERT_EQ(english.size(), 107u);
  // Every local table holds every id.
  const WCHAR* tables[] = {L"DE", L"ES", L"FR", L"HANS", L"HANT", L"HU", L"ID", L"JA", L"KO", L"PL", L"RU", L"TR"};
  for (const WCHAR* name : tables) {
    const auto local = read(name);
    EXPECT_EQ(local.size(), english.size()) << Narrow(reinterpret_cast<const char16_t*>(name));
    for (const auto& [id, text] : local) {
      auto en = english.find(id);
      ASSERT_NE(en, english.end()) << Narrow(id);
      EXPECT_FALSE(text.empty()) << Narrow(id);
      EXPECT_TRUE(SameConversions(en->second, text))
          << Narrow(reinterpret_cast<const char16_t*>(name)) << " " << Narrow(id);
    }
  }
  EXPECT_EQ(read(L"DE").at(u"cooling"), u"K\u00fchlung");
  EXPECT_EQ(read(L"ES").at(u"cooling"), u"Refrigeraci\u00f3n");
  EXPECT_EQ(read(L"DE").at(u"exposuretimeoutofrange"), u"Die Belichtungszeit liegt au\u00dferhalb des Bereichs.");
  FreeLibrary(module);
}

}   // namespace
