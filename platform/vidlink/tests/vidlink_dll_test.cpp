// vidlink.dll as the live windows call it, on the simulated camera behind BRENORCAM: the device is
// listed, opened, started and streams frames that change; stills; recordings (AVI and SER) with
// their frame counts, stopped by a full disk, an unusable folder or a size change with a readable
// file; file playback; marker records through the registry; twenty open and close cycles that
// leave the process's threads and handles where they were; bad handles and bad input.
#include "tests/support/win_gtest.h"

// clang-format off
#include <windows.h>
#include <dshow.h>
#include <tlhelp32.h>
// clang-format on

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/vidlink/tests/ser_read_back.h"
#include "platform/vidlink/tests/vidlink_test_support.h"
#include "platform/vidlink/vidlink.h"
#include "shared/camera_interfaces.h"
#include "tests/support/win_pump.h"
#include "tests/win_paths.h"

extern "C" char* CDECL wine_get_unix_file_name(const WCHAR* dos);

namespace {

using zv::test::PumpMessages;
using zv::test::PumpMessagesUntil;

constexpr UINT kMsgNotify = 1128, kMsgSize = 1131, kMsgState = 1126, kMsgDfc = 1127, kMsgRecord = 2124,
               kMsgStill = 2125, kMsgGrey = 2135;

#define VIDLINK_ENTRIES(X)                                                                                             \
  X(vidlink_init)                                                                                                      \
  X(vidlink_fini)                                                                                                      \
  X(vidlink_enum_device)                                                                                               \
  X(vidlink_free_dsvi)                                                                                                 \
  X(vidlink_device)                                                                                                    \
  X(vidlink_file)                                                                                                      \
  X(vidlink_start)                                                                                                     \
  X(vidlink_stop)                                                                                                      \
  X(vidlink_get_state)                                                                                                 \
  X(vidlink_set_state)                                                                                                 \
  X(vidlink_fPreviewing)                                                                                               \
  X(vidlink_fCapturing)                                                                                                \
  X(vidlink_fBroadcasting) X(vidlink_fSource) X(vidlink_get_interface) X(vidlink_get_capability)                       \
      X(vidlink_get_stillimage_capability) X(vidlink_free_capability) X(vidlink_video_size) X(vidlink_stillimage_size) \
          X(vidlink_set_esize) X(vidlink_has_stillimage) X(vidlink_can_grabber) X(vidlink_grabber)                     \
              X(vidlink_grabber_stillimage) X(vidlink_draw) X(vidlink_start_capture_astro)                             \
                  X(vidlink_start_capture_micro) X(vidlink_stop_capture) X(vidlink_get_capture_error)                  \
                      X(vidlink_get_capture_file) X(vidlink_set_record_folder) X(vidlink_start_broadcast)              \
                          X(vidlink_get_seek) X(vidlink_get_pos) X(vidlink_set_pos) X(vidlink_get_property)            \
                              X(vidlink_notify) X(vidlink_set_markergeo) X(vidlink_water_move) X(vidlink_set_water)    \
                                  X(vidlink_water_can) X(vidlink_water_rotate) X(vidlink_set_greycalibration)          \
                                      X(vidlink_put_flip) X(vidlink_get_flip) X(vidlink_get_fbs)                       \
                                          X(vidlink_put_Trigger) X(vidlink_put_Capture) X(vidlink_set_framerate)       \
                                              X(vidlink_get_framerate) X(marker_init) X(marker_fini)                   \
                                                  X(marker_get_markertxt) X(marker_set_markertxt)                      \
                                                      X(marker_get_markergeo) X(marker_set_markergeo)                  \
                                                          X(marker_get_captureafter) X(marker_set_captureafter)        \
                                                              X(vidlink_set_markertxt) X(vidlink_set_scale)            \
                                                                  X(vidlink_put_negative) X(vidlink_get_negative)      \
                                                                      X(vidlink_water_movedlg)                         \
                                                                          X(vidlink_water_rotatedlg)

struct Api {
#define DECLARE(name) decltype(&::name) name = nullptr;
  VIDLINK_ENTRIES(DECLARE)
#undef DECLARE
};
Api api;

// A window that records the messages the library posts to it.
struct Listener {
  Listener() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZvVidlinkListener";
    RegisterClassW(&wc);
    hwnd = CreateWindowExW(0, L"ZvVidlinkListener", L"view", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                           wc.hInstance, nullptr);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);   // a shown view gets the repaints the frames ask for
  }
  ~Listener() { DestroyWindow(hwnd); }
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<Listener*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && msg >= WM_USER) self->got.push_back({msg, wp, lp});
    if (msg == WM_PAINT) {
      ValidateRect(hwnd, nullptr);
      if (self) ++self->paints;
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  struct Got {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
  };
  int Count(UINT msg) const {
    int n = 0;
    for (const Got& g : got) n += g.msg == msg;
    return n;
  }
  const Got* Last(UINT msg) const {
    for (auto it = got.rbegin(); it != got.rend(); ++it)
      if (it->msg == msg) return &*it;
    return nullptr;
  }
  HWND hwnd = nullptr;
  std::vector<Got> got;
  int paints = 0;
};

// A 24-bit packed DIB of the given size.
std::vector<uint8_t> Block(int w, int h) {
  std::vector<uint8_t> block(40 + ((w * 3 + 3) & ~3) * static_cast<size_t>(h));
  auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
  bih->biSize = 40;
  bih->biWidth = w;
  bih->biHeight = h;
  bih->biPlanes = 1;
  bih->biBitCount = 24;
  return block;
}

// Writes a bitmap's pixels as a 24-bit BMP file (Unix path).
void SaveBitmap(HDC dc, HBITMAP bitmap, const char* path) {
  BITMAP info{};
  GetObjectW(bitmap, sizeof info, &info);
  BITMAPINFO bmi{};
  bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), info.bmWidth, info.bmHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  const DWORD size = static_cast<DWORD>(((info.bmWidth * 3 + 3) & ~3) * info.bmHeight);
  std::vector<uint8_t> rows(size);
  GetDIBits(dc, bitmap, 0, static_cast<UINT>(info.bmHeight), rows.data(), &bmi, DIB_RGB_COLORS);
  BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + 40 + size), 0, 0,
                        static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + 40)};
  if (FILE* f = fopen(path, "wb")) {
    fwrite(&file, sizeof file, 1, f);
    fwrite(&bmi.bmiHeader, 40, 1, f);
    fwrite(rows.data(), 1, rows.size(), f);
    fclose(f);
  }
}

// The value of a new handle. Wine's handle counts are not kept, but a new handle takes the lowest
// free slot of the table, so handles left open push this value up.
uintptr_t FreeHandleSlot() {
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(e);
  return reinterpret_cast<uintptr_t>(e);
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

std::u16string TempFolder() {
  WCHAR temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return reinterpret_cast<const char16_t*>(temp);
}
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}
std::string UnixOf(const std::u16string& dos) {
  char* unix_path = wine_get_unix_file_name(reinterpret_cast<const WCHAR*>(dos.c_str()));
  if (unix_path == nullptr) return {};
  std::string out(unix_path);
  HeapFree(GetProcessHeap(), 0, unix_path);
  return out;
}

// Stops a graph when a test leaves early, so the camera is free for the next one.
struct Closer {
  HVIDLINK h;
  ~Closer() {
    if (h) api.vidlink_stop(h);
  }
};

// idx1 entries of an AVI file (the frames of its first segment).
long AviIndexEntries(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(f);
  for (size_t i = 12; i + 8 <= bytes.size();) {
    uint32_t size;
    std::memcpy(&size, &bytes[i + 4], 4);
    if (std::memcmp(&bytes[i], "idx1", 4) == 0) return size / 16;
    i += 8 + ((size + 1) & ~1u);
  }
  return -1;
}

class VidlinkDll : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(zv::vidlink_test::BeginSuite(&module_));
#define BIND(name)                      \
  BindExport(module_, #name, api.name); \
  ASSERT_NE(api.name, nullptr) << #name;
    VIDLINK_ENTRIES(BIND)
#undef BIND
    ASSERT_NO_FATAL_FAILURE(zv::vidlink_test::RegisterCamera(&camera_));
  }
  static void TearDownTestSuite() {
    zv::vidlink_test::EndSuite(camera_);
  }

  void SetUp() override {
    api.vidlink_init(HKEY_CURRENT_USER, L"ZvTest", L"vidlink", L"zoltcam.dll", L"zoltnam.dll", kMsgNotify, kMsgSize,
                     kMsgState, kMsgDfc, kMsgRecord, 0, 0, listener.hwnd, 1164);
  }

  // The own camera's identifier from the device list.
  std::u16string CameraId() {
    VidlinkDeviceInfo* list = api.vidlink_enum_device(nullptr, 0);
    std::u16string id;
    for (VidlinkDeviceInfo* d = list; d && d->path; ++d)
      if (d->kind == 1 && id.empty()) id = reinterpret_cast<const char16_t*>(d->path);
    api.vidlink_free_dsvi(list);
    return id;
  }

  // Opens the camera by the identifier of the first listing, as the live window does between
  // device changes.
  HVIDLINK OpenCamera() {
    static const std::u16string id = CameraId();
    if (id.empty()) return nullptr;
    std::u16string name = u"BRENORCAM";
    VidlinkSource source{const_cast<WCHAR*>(W(id)), const_cast<WCHAR*>(W(name)), 1};
    return api.vidlink_device(listener.hwnd, listener.hwnd, &source);
  }

  // Opens and starts the camera and waits for its first frame.
  HVIDLINK StartCamera() {
    HVIDLINK h = OpenCamera();
    if (h == nullptr) return nullptr;
    if (FAILED(api.vidlink_start(h, listener.hwnd, kMsgStill, 0, 0))) {
      api.vidlink_stop(h);
      return nullptr;
    }
    if (!PumpMessagesUntil([&] { return api.vidlink_can_grabber(h, 0) != 0; }, 20000)) {
      api.vidlink_stop(h);
      return nullptr;
    }
    return h;
  }

  std::vector<uint8_t> Grab(HVIDLINK h) {
    int w = 0, hh = 0;
    if (!api.vidlink_video_size(h, &w, &hh)) return {};
    std::vector<uint8_t> block = Block(w, hh);
    if (!api.vidlink_grabber(h, block.data(), 0, 0, 0, 0, 0, 0)) return {};
    return block;
  }

  // Records into path until the recording ends by itself (limit, failure) or timeout_ms pass.
  bool WaitRecordingEnd(HVIDLINK h, DWORD timeout_ms) {
    return PumpMessagesUntil([&] { return !api.vidlink_fCapturing(h); }, timeout_ms);
  }

  static HMODULE module_, camera_;
  Listener listener;
};
HMODULE VidlinkDll::module_ = nullptr;
HMODULE VidlinkDll::camera_ = nullptr;

TEST_F(VidlinkDll, ListsOpensAndStreamsTheCameraAtItsLargestSize) {
  // A device filter keeps only matching DirectShow devices; the own camera is always listed.
  VidlinkDeviceInfo* filtered = api.vidlink_enum_device(L"usb#(vid_0547&pid_1002).*\\global", 0);
  ASSERT_NE(filtered, nullptr);
  int own = 0, others = 0;
  for (VidlinkDeviceInfo* d = filtered; d->path; ++d) (d->kind == 1 ? own : others)++;
  api.vidlink_free_dsvi(filtered);
  EXPECT_EQ(own, 1);
  EXPECT_EQ(others, 0);

  HVIDLINK h = OpenCamera();
  ASSERT_NE(h, nullptr) << "BRENORCAM is not listed or cannot be opened";
  Closer close{h};
  EXPECT_EQ(api.vidlink_get_state(h), 3);   // built, not running
  ASSERT_EQ(api.vidlink_start(h, listener.hwnd, kMsgStill, 0, 0), S_OK);
  ASSERT_TRUE(PumpMessagesUntil([&] { return api.vidlink_can_grabber(h, 0) != 0; }, 20000)) << "no frame";
  EXPECT_EQ(api.vidlink_get_state(h), 1);
  EXPECT_TRUE(api.vidlink_fPreviewing(h));
  EXPECT_TRUE(api.vidlink_fSource(h));
  EXPECT_FALSE(api.vidlink_fBroadcasting(h));

  // The largest format by area is chosen; the capability records carry width and height at 4 and 8.
  void* list = nullptr;
  const int count = api.vidlink_get_capability(h, &list);
  ASSERT_GT(count, 0);
  int max_w = 0, max_h = 0;
  for (int i = 0; i < count; ++i) {
    int32_t w, hh;
    std::memcpy(&w, static_cast<uint8_t*>(list) + 80 * i + 4, 4);
    std::memcpy(&hh, static_cast<uint8_t*>(list) + 80 * i + 8, 4);
    if (int64_t{w} * hh > int64_t{max_w} * max_h) max_w = w, max_h = hh;
  }
  api.vidlink_free_capability(list);
  int w = 0, hh = 0;
  ASSERT_TRUE(api.vidlink_video_size(h, &w, &hh));
  EXPECT_EQ(w, max_w);
  EXPECT_EQ(hh, max_h);
  ASSERT_NE(listener.Last(kMsgSize), nullptr) << "the size was not posted to the view";
  EXPECT_EQ(static_cast<int>(listener.Last(kMsgSize)->wp), w);

  // Two frames apart differ (the scene moves); the view is asked to repaint as frames come.
  const std::vector<uint8_t> a = Grab(h);
  std::vector<uint8_t> b;
  PumpMessagesUntil([&] { return !(b = Grab(h)).empty() && b != a && listener.paints > 0; }, 30000);
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  EXPECT_NE(a, b) << "the frames did not change";
  EXPECT_GT(listener.paints, 0);
  // The negative inverts the frames (their mean level turns over: the scene moves a little); a flip reaches the
  // camera object.
  ASSERT_TRUE(api.vidlink_put_negative(h, 1));
  EXPECT_TRUE(api.vidlink_get_negative(h));
  auto mean = [](const std::vector<uint8_t>& block) {
    double sum = 0;
    for (size_t k = 40; k < block.size(); ++k) sum += block[k];
    return sum / static_cast<double>(block.size() - 40);
  };
  std::vector<uint8_t> inverted;
  PumpMessagesUntil(
      [&] {
        inverted = Grab(h);
        return inverted.size() == b.size() && std::abs(mean(inverted) - (255.0 - mean(b))) <= 12.0;
      },
      5000);
  ASSERT_EQ(inverted.size(), b.size());
  EXPECT_NEAR(mean(inverted), 255.0 - mean(b), 12.0) << "the frame was not inverted";
  api.vidlink_put_negative(h, 0);
  EXPECT_TRUE(api.vidlink_put_flip(h, 1, 1));
  EXPECT_EQ(api.vidlink_get_flip(h), 1);
  EXPECT_TRUE(api.vidlink_put_flip(h, 0, 1));
  EXPECT_EQ(api.vidlink_get_flip(h), 0);

  WCHAR first[32], second[32];
  EXPECT_TRUE(api.vidlink_get_property(h, first, second));
  EXPECT_GT(lstrlenW(second), 0);

  // The current frame is drawn stretched into a device context.
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 64, 40);
  HGDIOBJ old = SelectObject(dc, bitmap);
  PatBlt(dc, 0, 0, 64, 40, BLACKNESS);
  RECT rect{0, 0, 64, 40};
  EXPECT_TRUE(api.vidlink_draw(h, dc, &rect, w, hh));
  int lit = 0;
  for (int y = 0; y < 40; y += 4)
    for (int x = 0; x < 64; x += 4) lit += GetPixel(dc, x, y) != 0;
  EXPECT_GT(lit, 0) << "nothing was drawn";
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);

  // With a marker, the scale bar and the date the view shows the overlays over the live frame; the
  // picture is kept for the documentation when ZV_SCREENSHOT is set.
  vidlink::MarkerGeo geo{4, 0x0000FF, 30, 30, 40, 30, 0, 0, 15000};
  vidlink::MarkerTxt txt{};
  txt.scale_shown = 1;
  txt.magnification_shown = 1;
  txt.date_type = 3;
  txt.background = 1;
  txt.font_size = 3;
  api.vidlink_set_markergeo(h, &geo);
  api.vidlink_set_markertxt(h, &txt);
  api.vidlink_set_scale(h, w / 5, L"100(um)", 0, L"", L"10X");
  {
    HDC shot_screen = GetDC(nullptr);
    HDC shot = CreateCompatibleDC(shot_screen);
    HBITMAP bits = CreateCompatibleBitmap(shot_screen, 640, 400);
    HGDIOBJ was = SelectObject(shot, bits);
    RECT all{0, 0, 640, 400};
    EXPECT_TRUE(api.vidlink_draw(h, shot, &all, w, hh));
    const COLORREF centre = GetPixel(shot, 320, 200);
    EXPECT_EQ(GetRValue(centre), 255) << "the marker's centre is not red";
    if (const char* out = getenv("ZV_SCREENSHOT")) SaveBitmap(shot, bits, out);
    SelectObject(shot, was);
    DeleteObject(bits);
    DeleteDC(shot);
    ReleaseDC(nullptr, shot_screen);
  }

  // The camera object and the standard interfaces of the source.
  auto* camera = static_cast<IZoltcam*>(api.vidlink_get_interface(h, nullptr));
  ASSERT_NE(camera, nullptr);
  camera->Release();
  auto* control = static_cast<IAMCameraControl*>(api.vidlink_get_interface(h, &IID_IAMCameraControl));
  ASSERT_NE(control, nullptr);
  control->Release();

  // Pause and run again.
  EXPECT_TRUE(SUCCEEDED(api.vidlink_set_state(h, 2)));
  EXPECT_EQ(api.vidlink_get_state(h), 2);
  EXPECT_TRUE(SUCCEEDED(api.vidlink_set_state(h, 1)));
}

TEST_F(VidlinkDll, StillFromTheStillPinAndGreyLevelsArePosted) {
  HVIDLINK h = StartCamera();
  ASSERT_NE(h, nullptr);
  Closer close{h};
  ASSERT_TRUE(api.vidlink_has_stillimage(h));
  int sw = 0, sh = 0;
  ASSERT_TRUE(api.vidlink_stillimage_size(h, &sw, &sh));
  ASSERT_TRUE(api.vidlink_grabber_stillimage(h));
  ASSERT_TRUE(PumpMessagesUntil([&] { return listener.Count(kMsgStill) > 0; }, 20000)) << "no still notice";
  std::vector<uint8_t> block = Block(sw, sh);
  EXPECT_TRUE(api.vidlink_grabber(h, block.data(), 0, 1, 0, 0, 0, 0));
  std::vector<uint8_t> wrong = Block(sw + 1, sh);
  EXPECT_FALSE(api.vidlink_grabber(h, wrong.data(), 0, 1, 0, 0, 0, 0)) << "a block of another size is refused";

  VidlinkRegion region{10, 10, 50, 40};
  EXPECT_TRUE(api.vidlink_set_greycalibration(h, &region, listener.hwnd, kMsgGrey));
  ASSERT_TRUE(PumpMessagesUntil([&] { return listener.Count(kMsgGrey) > 0; }, 30000));
  EXPECT_LE(listener.Last(kMsgGrey)->wp, 2550u);
  VidlinkRegion empty{};
  EXPECT_FALSE(api.vidlink_set_greycalibration(h, &empty, nullptr, 0));
}

TEST_F(VidlinkDll, RawModeHoldsTheSensorsOwnSamplesAtItsDepthAndStillShowsTheVideo) {
  HVIDLINK h = StartCamera();
  ASSERT_NE(h, nullptr);
  Closer close{h};
  int w = 0, hh = 0;
  ASSERT_TRUE(api.vidlink_video_size(h, &w, &hh));
  std::vector<uint8_t> raw = Block(w, hh);
  EXPECT_FALSE(api.vidlink_can_grabber(h, 1)) << "RGB frames have no raw samples to give";
  EXPECT_FALSE(api.vidlink_grabber(h, raw.data(), 1, 0, 0, 0, 0, 0));

  // The camera at 12 bits, then raw mode: the pins carry the sensor's words.
  auto* camera = static_cast<IZoltcam*>(api.vidlink_get_interface(h, nullptr));
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(camera->put_BitDepth(1), S_OK);
  DWORD fourcc = 0;
  int bits = 0;
  ASSERT_EQ(CameraObjectOf(camera)->get_RawFormat(&fourcc, &bits), S_OK);
  camera->Release();
  ASSERT_EQ(bits, 12);
  ASSERT_EQ(api.vidlink_put_Capture(h, 1), 1);
  ASSERT_TRUE(PumpMessagesUntil([&] { return api.vidlink_can_grabber(h, 1) != 0; }, 20000)) << "no raw frame came";
  ASSERT_TRUE(SUCCEEDED(api.vidlink_set_state(h, 2)));   // paused: every grab sees one frame
  ASSERT_TRUE(PumpMessagesUntil([&] { return api.vidlink_get_state(h) == 2; }, 20000)) << "the graph does not pause";
  ASSERT_TRUE(api.vidlink_grabber(h, raw.data(), 1, 0, 0, 0, 0, 0));
  const auto* bih = reinterpret_cast<const BITMAPINFOHEADER*>(raw.data());
  EXPECT_EQ(bih->biBitCount, 12);
  EXPECT_EQ(bih->biCompression, fourcc);
  ASSERT_EQ(bih->biSizeImage, static_cast<DWORD>(w * hh * 2));
  // 12-bit samples: more levels than bytes hold, none beyond 4095; the two greens of each cell agree
  // far better than green and red do, which holds only for the layout the header names.
  const auto sample = [&](int x, int y) {
    const uint8_t* p = raw.data() + 40 + 2 * (static_cast<size_t>(y) * w + x);
    return p[0] | p[1] << 8;
  };
  std::set<int> levels;
  int above = 0, maximum = 0;
  double greens = 0, red_green = 0;
  const char* layout = reinterpret_cast<const char*>(&fourcc);
  for (int y = 0; y + 1 < hh; y += 2)
    for (int x = 0; x + 1 < w; x += 2) {
      int site[4] = {sample(x, y), sample(x + 1, y), sample(x, y + 1), sample(x + 1, y + 1)}, r = 0, g[2], n = 0;
      for (int i = 0; i < 4; ++i) {
        levels.insert(site[i]);
        maximum = std::max(maximum, site[i]);
        above += site[i] > 255;
        if (layout[i] == 'R') r = site[i];
        if (layout[i] == 'G') g[n++] = site[i];
      }
      greens += std::abs(g[0] - g[1]);
      red_green += std::abs(r - g[0]);
    }
  EXPECT_LE(maximum, 4095);
  EXPECT_GT(above, w * hh / 100) << "no samples above 8 bits";
  EXPECT_GT(levels.size(), 256u);
  EXPECT_LT(greens * 3, red_green) << "the samples do not follow the named layout";
  // The video goes on in raw mode: the shown picture is the frame demosaiced.
  const std::vector<uint8_t> shown = Grab(h);
  ASSERT_FALSE(shown.empty());
  EXPECT_GT(std::set<uint8_t>(shown.begin() + 40, shown.end()).size(), 64u) << "nothing is shown";
  EXPECT_FALSE(api.vidlink_grabber(h, raw.data(), 1, 0, 0, 0, 0, 0)) << "the block now names 12 bits: refused";

  // Back to RGB: no raw frames, the video runs on.
  ASSERT_TRUE(SUCCEEDED(api.vidlink_set_state(h, 1)));
  ASSERT_EQ(api.vidlink_put_Capture(h, 0), 1);
  ASSERT_TRUE(PumpMessagesUntil([&] { return api.vidlink_can_grabber(h, 0) != 0; }, 20000));
  EXPECT_FALSE(api.vidlink_can_grabber(h, 1));
  EXPECT_FALSE(Grab(h).empty());
}

TEST_F(VidlinkDll, RecordingsHoldTheFramesTheyReported) {
  HVIDLINK h = StartCamera();
  ASSERT_NE(h, nullptr);
  Closer close{h};
  int w = 0, hh = 0;
  ASSERT_TRUE(api.vidlink_video_size(h, &w, &hh));
  const std::u16string avi = TempFolder() + u"zv_vidlink_rec.avi", ser = TempFolder() + u"zv_vidlink_rec.ser";
  for (const std::u16string& path : {avi, ser}) {
    DeleteFileW(W(path));
    listener.got.clear();
    ASSERT_TRUE(api.vidlink_start_capture_astro(h, W(path), 0, 12));
    EXPECT_TRUE(api.vidlink_fCapturing(h));
    ASSERT_TRUE(WaitRecordingEnd(h, 30000)) << "the frame limit did not end the recording";
    ASSERT_TRUE(PumpMessagesUntil([&] { return listener.Last(kMsgState) && listener.Last(kMsgState)->wp == 1; }));
    EXPECT_EQ(listener.Last(kMsgState)->lp, 0) << "ended without a failure";
    ASSERT_NE(listener.Last(kMsgRecord), nullptr);
    const long reported = static_cast<long>(listener.Last(kMsgRecord)->wp);
    EXPECT_EQ(reported, 12);
    if (path == avi) {
      EXPECT_EQ(AviIndexEntries(UnixOf(path)), reported);
    } else {
      SerReadBack ser;
      ASSERT_TRUE(ReadSerBack(UnixOf(path), &ser));
      EXPECT_EQ(static_cast<long>(ser.Field(kSerFrameCount)), reported);
      EXPECT_EQ(static_cast<int>(ser.Field(kSerWidth)), w);
      EXPECT_NE(ser.Frame(static_cast<uint32_t>(reported) - 1), nullptr) << "the last frame is all there";
    }
    DeleteFileW(W(path));
  }

  // A time limit ends the recording by itself; the file holds the frames reported.
  const std::u16string timed = TempFolder() + u"zv_vidlink_timed.avi";
  listener.got.clear();
  const DWORD started = GetTickCount();
  ASSERT_TRUE(api.vidlink_start_capture_astro(h, W(timed), 1, 0));
  ASSERT_TRUE(WaitRecordingEnd(h, 20000)) << "the time limit did not end the recording";
  EXPECT_GE(GetTickCount() - started, 900u);
  // The end's notice follows the last frame's count.
  ASSERT_TRUE(PumpMessagesUntil([&] { return listener.Last(kMsgState) && listener.Last(kMsgState)->wp == 1; }));
  ASSERT_NE(listener.Last(kMsgRecord), nullptr);
  EXPECT_EQ(AviIndexEntries(UnixOf(timed)), static_cast<long>(listener.Last(kMsgRecord)->wp));
  DeleteFileW(W(timed));

  // The library names microscope recordings in the record folder.
  const std::u16string folder = TempFolder() + u"zv_vidlink_micro";
  CreateDirectoryW(W(folder), nullptr);
  api.vidlink_set_record_folder(W(folder));
  listener.got.clear();
  ASSERT_TRUE(api.vidlink_start_capture_micro(h));
  EXPECT_TRUE(PumpMessagesUntil([&] { return listener.Last(kMsgRecord) && listener.Last(kMsgRecord)->wp >= 1; }))
      << "no frame was recorded";
  EXPECT_TRUE(api.vidlink_stop_capture(h));
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(W(folder + u"\\Video_*.avi"), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  FindClose(find);
  const std::u16string file = folder + u"\\" + reinterpret_cast<const char16_t*>(found.cFileName);
  EXPECT_GT(AviIndexEntries(UnixOf(file)), 0);
  DeleteFileW(W(file));
  RemoveDirectoryW(W(folder));
  api.vidlink_set_record_folder(nullptr);
}

// Frames the graph has delivered so far (the second frame-rate text).
long FramesSeen(HVIDLINK h) {
  WCHAR first[32], second[32];
  api.vidlink_get_property(h, first, second);
  long n = 0;
  for (const WCHAR* p = second; *p >= L'0' && *p <= L'9'; ++p) n = n * 10 + (*p - L'0');
  return n;
}

// Waits until the graph has delivered `frames` more frames than it had: past the start-up frames, the
// live rate is the steady one.
bool PastFrames(HVIDLINK h, long frames) {
  const long from = FramesSeen(h);
  return PumpMessagesUntil([&] { return FramesSeen(h) >= from + frames; }, 30000);
}

// Frames a second the graph delivers over ms milliseconds, with messages pumped meanwhile.
double LiveRate(HVIDLINK h, DWORD ms) {
  const long before = FramesSeen(h);
  const DWORD start = GetTickCount();
  PumpMessages(ms);
  return (FramesSeen(h) - before) * 1000.0 / std::max<DWORD>(GetTickCount() - start, 1);
}

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

TEST_F(VidlinkDll, ATenSecondAviPlaysTenSecondsAndTheLiveRateHoldsWhileItIsWritten) {
  HVIDLINK h = StartCamera();
  ASSERT_NE(h, nullptr);
  Closer close{h};
  ASSERT_TRUE(PastFrames(h, 5)) << "the live video does not run";
  const double before = LiveRate(h, 4000);
  ASSERT_GT(before, 5.0);
  const std::u16string path = TempFolder() + u"zv_vidlink_ten.avi";
  DeleteFileW(W(path));
  listener.got.clear();
  const DWORD asked = GetTickCount();
  ASSERT_TRUE(api.vidlink_start_capture_astro(h, W(path), 10, 0));
  EXPECT_LT(GetTickCount() - asked, 200u) << "the start waited for the disk";
  WCHAR file[MAX_PATH];
  EXPECT_GT(api.vidlink_get_capture_file(h, file, MAX_PATH), 0);
  EXPECT_EQ(zv::test::U16(file), path);
  // The rate while the file is written, from its first frames on.
  ASSERT_TRUE(PumpMessagesUntil([&] { return listener.Last(kMsgRecord) && listener.Last(kMsgRecord)->wp >= 3; }, 20000))
      << "nothing is recorded";
  const double during = LiveRate(h, 6000);
  ASSERT_TRUE(WaitRecordingEnd(h, 20000)) << "the time limit did not end the recording";
  ASSERT_TRUE(PumpMessagesUntil([&] { return listener.Last(kMsgState) && listener.Last(kMsgState)->wp == 1; }));
  EXPECT_EQ(listener.Last(kMsgState)->lp, 0);
  EXPECT_GE(during, before * 0.9) << "live " << before << " fps before the recording, " << during << " during it";
  const long held = AviIndexEntries(UnixOf(path));
  EXPECT_GT(held, 0);
  const std::string probed =
      Shell("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + UnixOf(path) + "' 2>&1");
  if (!probed.empty() && probed.find("not found") == std::string::npos) {
    const double seconds = std::atof(probed.c_str());
    std::printf("recorded %ld frames in %.3f s; live %.1f fps before, %.1f fps during\n", held, seconds, before,
                during);
    EXPECT_NEAR(seconds, 10.0, 0.2) << held << " frames, camera at " << before << " fps: " << probed;
  }
  DeleteFileW(W(path));
}

TEST_F(VidlinkDll, TheFrameRateLimitHoldsTheLiveRateAndASoftwareTriggerFiresAStill) {
  HVIDLINK h = StartCamera();
  ASSERT_NE(h, nullptr);
  Closer close{h};
  ASSERT_TRUE(PastFrames(h, 5)) << "the live video does not run";
  const double free_rate = LiveRate(h, 3000);
  api.vidlink_set_framerate(3, 100);
  PumpMessages(500);
  const double limited = LiveRate(h, 4000);
  api.vidlink_set_framerate(0, 100);
  EXPECT_LE(limited, 3.5) << "the camera ran at " << free_rate << " fps without the limit";
  if (free_rate > 4.5) {
    EXPECT_GE(limited, 2.0) << "the limit is a rate, not a stop";
  }
  PumpMessages(500);
  EXPECT_GT(LiveRate(h, 3000), std::min(free_rate * 0.7, 3.6)) << "the rate comes back without the limit";

  // A single software trigger fires one still, as the trigger section asks for it.
  listener.got.clear();
  ASSERT_TRUE(api.vidlink_put_Trigger(h, 1, 1));
  EXPECT_TRUE(PumpMessagesUntil([&] { return listener.Count(kMsgStill) > 0; }, 20000)) << "no still";
  EXPECT_TRUE(api.vidlink_put_Trigger(h, 0, 0));
  EXPECT_FALSE(api.vidlink_put_Trigger(h, 3, 0)) << "no such mode";
}

TEST_F(VidlinkDll, ALostDeviceTellsTheMainFrameThatTheDeviceListChanged) {
  HVIDLINK h = StartCamera();
  ASSERT_NE(h, nullptr);
  Closer close{h};
  // The device's filter reports its loss to the graph, as a filter does when it is unplugged.
  auto* filter = static_cast<IBaseFilter*>(api.vidlink_get_interface(h, &IID_IBaseFilter));
  ASSERT_NE(filter, nullptr);
  FILTER_INFO info{};
  ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
  ASSERT_NE(info.pGraph, nullptr);
  IMediaEventSink* sink = nullptr;
  ASSERT_EQ(info.pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)), S_OK);
  listener.got.clear();
  EXPECT_EQ(sink->Notify(EC_DEVICE_LOST, reinterpret_cast<LONG_PTR>(filter), 0), S_OK);
  sink->Release();
  info.pGraph->Release();
  filter->Release();
  ASSERT_TRUE(PumpMessagesUntil([&] { return listener.Count(kMsgNotify) > 0; }, 30000)) << "no graph event notice";
  EXPECT_EQ(listener.Count(1164), 0);
  api.vidlink_notify(h, 0, 0);   // the view hands the notice back to the library
  EXPECT_TRUE(PumpMessagesUntil([&] { return listener.Count(1164) > 0; }, 30000)) << "the main frame was not told";
}

TEST_F(VidlinkDll, FailuresStopTheRecordingWithAReasonAndKeepAReadableFile) {
  HVIDLINK h = StartCamera();
  ASSERT_NE(h, nullptr);
  Closer close{h};
  WCHAR reason[256];
  // A folder that does not exist: nothing starts, and the reason is given.
  EXPECT_FALSE(api.vidlink_start_capture_astro(h, W(TempFolder() + u"no such folder\\a.avi"), 0, 0));
  EXPECT_FALSE(api.vidlink_fCapturing(h));
  EXPECT_GT(api.vidlink_get_capture_error(h, reason, 256), 0);

  // A full disk (the file-size limit stands for it): the recording stops by itself.
  const std::u16string path = TempFolder() + u"zv_vidlink_full.avi";
  DeleteFileW(W(path));
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limit = old;
  limit.rlim_cur = 40u << 20;
  setrlimit(RLIMIT_FSIZE, &limit);
  listener.got.clear();
  ASSERT_TRUE(api.vidlink_start_capture_astro(h, W(path), 0, 0));
  const bool ended = WaitRecordingEnd(h, 60000);
  setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_TRUE(ended) << "a full disk did not stop the recording";
  ASSERT_TRUE(PumpMessagesUntil([&] { return listener.Last(kMsgState) && listener.Last(kMsgState)->wp == 1; }));
  EXPECT_EQ(listener.Last(kMsgState)->lp, 1) << "the end was not reported as a failure";
  ASSERT_GT(api.vidlink_get_capture_error(h, reason, 256), 0);
  EXPECT_NE(zv::test::U16(reason).find(u"too large"), std::u16string::npos);
  const long kept = AviIndexEntries(UnixOf(path));
  EXPECT_GT(kept, 0) << "the frames written before the disk was full are gone";
  EXPECT_LE(kept, static_cast<long>(listener.Last(kMsgRecord)->wp));
  DeleteFileW(W(path));

  // A size change while recording ends the recording; the file keeps the first size's frames.
  void* list = nullptr;
  const int count = api.vidlink_get_capability(h, &list);
  int w = 0, hh = 0, other = -1;
  api.vidlink_video_size(h, &w, &hh);
  for (int i = 0; i < count; ++i) {
    int32_t cw;
    std::memcpy(&cw, static_cast<uint8_t*>(list) + 80 * i + 4, 4);
    if (cw != w) other = i;
  }
  api.vidlink_free_capability(list);
  ASSERT_GE(other, 0);
  const std::u16string sized = TempFolder() + u"zv_vidlink_size.avi";
  listener.got.clear();
  ASSERT_TRUE(api.vidlink_start_capture_astro(h, W(sized), 0, 0));
  ASSERT_TRUE(PumpMessagesUntil([&] { return listener.Last(kMsgRecord) && listener.Last(kMsgRecord)->wp >= 1; }, 20000))
      << "nothing is recorded";
  EXPECT_TRUE(api.vidlink_set_esize(h, other, 0));
  EXPECT_FALSE(api.vidlink_fCapturing(h));
  int nw = 0, nh = 0;
  ASSERT_TRUE(PumpMessagesUntil([&] { return api.vidlink_can_grabber(h, 0) != 0; }, 20000));
  ASSERT_TRUE(api.vidlink_video_size(h, &nw, &nh));
  EXPECT_NE(nw, w);
  EXPECT_GE(AviIndexEntries(UnixOf(sized)), 0);
  DeleteFileW(W(sized));
}

TEST_F(VidlinkDll, RecordedFilePlaysBackPausesAtItsEndAndSeeks) {
  HVIDLINK h = StartCamera();
  ASSERT_NE(h, nullptr);
  Closer close{h};
  const std::u16string path = TempFolder() + u"zv_vidlink_play.avi";
  ASSERT_TRUE(api.vidlink_start_capture_astro(h, W(path), 0, 8));
  ASSERT_TRUE(WaitRecordingEnd(h, 30000));
  int w = 0, hh = 0;
  api.vidlink_video_size(h, &w, &hh);
  api.vidlink_stop(h);
  close.h = nullptr;

  HVIDLINK file = api.vidlink_file(listener.hwnd, listener.hwnd, W(path));
  ASSERT_NE(file, nullptr);
  Closer close_file{file};
  // Through Wine's DirectShow where it has the decoder, else through the library's own player.
  ASSERT_EQ(api.vidlink_start(file, listener.hwnd, kMsgStill, 0, 0), S_OK);
  ASSERT_TRUE(PumpMessagesUntil([&] { return api.vidlink_can_grabber(file, 0) != 0; }, 20000));
  EXPECT_FALSE(api.vidlink_can_grabber(file, 1)) << "a file has no raw frames";
  int fw = 0, fh = 0;
  EXPECT_TRUE(api.vidlink_video_size(file, &fw, &fh));
  EXPECT_EQ(fw, w);
  EXPECT_EQ(fh, hh);
  // A file offers no capability list: none is handed out, and the size is still known.
  void* list = reinterpret_cast<void*>(1);
  EXPECT_EQ(api.vidlink_get_capability(file, &list), 0);
  EXPECT_EQ(list, nullptr);
  LONGLONG duration = 0, position = -1;
  EXPECT_TRUE(api.vidlink_get_seek(file, &duration));
  EXPECT_GT(duration, 0);
  // The file ends paused at its end, and plays again from a new position.
  ASSERT_TRUE(PumpMessagesUntil([&] { return api.vidlink_get_state(file) == 2; }, 20000)) << "no end of file";
  EXPECT_TRUE(api.vidlink_get_pos(file, &position));
  EXPECT_GT(position, 0);
  EXPECT_TRUE(api.vidlink_set_pos(file, 0));
  EXPECT_TRUE(SUCCEEDED(api.vidlink_set_state(file, 1)));
  EXPECT_EQ(api.vidlink_get_state(file), 1);
  api.vidlink_stop(file);
  close_file.h = nullptr;
  DeleteFileW(W(path));
  EXPECT_EQ(api.vidlink_file(listener.hwnd, listener.hwnd, L"Z:\\no\\such\\file.avi"), nullptr);
}

TEST_F(VidlinkDll, TwentyOpenCloseCyclesLeaveThreadsAndHandlesWhereTheyWere) {
  HVIDLINK warm = StartCamera();   // the first graph starts the shared helpers of DirectShow
  ASSERT_NE(warm, nullptr);
  api.vidlink_stop(warm);
  PumpMessages(300);
  const int threads = ThreadCount();
  const uintptr_t handles = FreeHandleSlot();
  ASSERT_GT(threads, 0);
  for (int i = 0; i < 20; ++i) {
    Closer cycle{StartCamera()};
    ASSERT_NE(cycle.h, nullptr) << "cycle " << i;
  }
  PumpMessagesUntil([&] { return ThreadCount() <= threads && FreeHandleSlot() <= handles + 8; }, 30000);
  EXPECT_LE(ThreadCount(), threads);
  EXPECT_LE(FreeHandleSlot(), handles + 8) << "handles were left open";
}

TEST_F(VidlinkDll, MarkerRecordsRoundTripThroughTheRegistry) {
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZvTest\\vidlink\\vidlink");
  api.marker_init(HKEY_CURRENT_USER, L"ZvTest", L"vidlink");
  vidlink::MarkerTxt txt{};
  vidlink::MarkerGeo geo{};
  ASSERT_TRUE(api.marker_get_markertxt(&txt));
  EXPECT_EQ(txt.position, 3);   // the defaults of a fresh registry
  txt = {4, 3, 1, 2, 1, 1, 0x123456, 2, 0x00FF00, 1, 0x0000FF};
  geo = {5, 0x00FFFF, 10, 20, 30, 40, -7, 9, 0};
  ASSERT_TRUE(api.marker_set_markertxt(&txt));
  ASSERT_TRUE(api.marker_set_markergeo(&geo, 45000));
  api.marker_set_captureafter(1);
  api.marker_fini();

  api.marker_init(HKEY_CURRENT_USER, L"ZvTest", L"vidlink");
  vidlink::MarkerTxt txt2{};
  vidlink::MarkerGeo geo2{};
  api.marker_get_markertxt(&txt2);
  api.marker_get_markergeo(&geo2);
  EXPECT_EQ(std::memcmp(&txt, &txt2, sizeof txt), 0);
  geo.rotation = 45000;
  EXPECT_EQ(std::memcmp(&geo, &geo2, sizeof geo), 0);
  EXPECT_EQ(api.marker_get_captureafter(), 1);

  // A damaged stored record (wrong size) gives the default record, not a partial one.
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\ZvTest\\vidlink\\vidlink", 0, KEY_WRITE, &key), 0);
  const BYTE shorter[10] = {9, 9, 9};
  RegSetValueExW(key, L"MarkerGeo", 0, REG_BINARY, shorter, sizeof shorter);
  RegCloseKey(key);
  api.marker_init(HKEY_CURRENT_USER, L"ZvTest", L"vidlink");
  api.marker_get_markergeo(&geo2);
  EXPECT_EQ(geo2.type, 0);
  EXPECT_EQ(geo2.colour, 0x0000FFu);
  api.marker_fini();
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZvTest");
}

TEST_F(VidlinkDll, NullHandlesAndBadInputAreRefused) {
  EXPECT_EQ(api.vidlink_get_state(nullptr), 0);
  EXPECT_LT(api.vidlink_start(nullptr, nullptr, 0, 0, 0), 0);
  void* list = reinterpret_cast<void*>(1);
  EXPECT_EQ(api.vidlink_get_capability(nullptr, &list), 0);
  EXPECT_EQ(list, nullptr);
  int w = -1, h = -1;
  EXPECT_FALSE(api.vidlink_video_size(nullptr, &w, &h));
  EXPECT_FALSE(api.vidlink_grabber(nullptr, nullptr, 0, 0, 0, 0, 0, 0));
  EXPECT_FALSE(api.vidlink_start_capture_astro(nullptr, L"Z:\\tmp\\a.avi", 0, 0));
  EXPECT_EQ(api.vidlink_get_interface(nullptr, nullptr), nullptr);
  EXPECT_FALSE(api.vidlink_notify(nullptr, 0, 0));
  api.vidlink_stop(nullptr);
  int value = 77;
  EXPECT_LT(api.vidlink_get_fbs(nullptr, 113, &value), 0);
  EXPECT_EQ(value, 77) << "a failed get leaves the value";
  VidlinkSource unknown{const_cast<WCHAR*>(L"no such camera"), const_cast<WCHAR*>(L"x"), 3};
  EXPECT_EQ(api.vidlink_device(listener.hwnd, listener.hwnd, &unknown), nullptr);
  VidlinkSource network{const_cast<WCHAR*>(L"192.0.2.1"), const_cast<WCHAR*>(L"net"), 2};
  EXPECT_EQ(api.vidlink_device(listener.hwnd, listener.hwnd, &network), nullptr);
  EXPECT_EQ(api.vidlink_device(listener.hwnd, listener.hwnd, nullptr), nullptr);
  int limit = 0, baseline = 0;
  api.vidlink_set_framerate(99, 5);
  api.vidlink_get_framerate(&limit, &baseline);
  EXPECT_EQ(limit, 63);
  EXPECT_EQ(baseline, 10);
  api.vidlink_set_framerate(0, 100);

  // A watermark must be an uncompressed 24-bit picture; moves and turns are reported packed.
  HVIDLINK h2 = OpenCamera();
  ASSERT_NE(h2, nullptr);
  Closer close{h2};
  std::vector<uint8_t> grey = Block(4, 4);
  reinterpret_cast<BITMAPINFOHEADER*>(grey.data())->biBitCount = 8;
  VidlinkWaterRecord water{50, {}, grey.data()};
  EXPECT_FALSE(api.vidlink_set_water(h2, &water));
  EXPECT_FALSE(api.vidlink_water_can(h2));
  std::vector<uint8_t> colour = Block(4, 4);
  water.picture = colour.data();
  EXPECT_TRUE(api.vidlink_set_water(h2, &water));
  EXPECT_TRUE(api.vidlink_water_can(h2));
  const LONGLONG p = api.vidlink_water_move(h2, -3, 5);
  EXPECT_EQ(static_cast<int32_t>(p & 0xFFFFFFFF), -3);
  EXPECT_EQ(static_cast<int32_t>(p >> 32), 5);
  EXPECT_EQ(api.vidlink_water_rotate(h2, 1500), 1500);
}

// The kind in the source record decides what is opened: the own camera's listed id as an own camera
// hands out its camera object and raw grabs, the same id as a plain device opens the filter without
// them, and a kind no record names (the file of vidlink_file among them) opens nothing.
TEST_F(VidlinkDll, TheRecordsKindDecidesWhatTheGraphOpens) {
  const std::u16string id = CameraId();
  ASSERT_FALSE(id.empty());
  std::u16string name = u"BRENORCAM";
  struct Case {
    int32_t kind;
    bool opens, camera_object;
  };
  for (const Case& c : {Case{1, true, true}, Case{3, true, false}, Case{0, false, false}, Case{4, false, false},
                        Case{7, false, false}, Case{-1, false, false}}) {
    SCOPED_TRACE(c.kind);
    VidlinkSource source{const_cast<WCHAR*>(W(id)), const_cast<WCHAR*>(W(name)), c.kind};
    HVIDLINK h = api.vidlink_device(listener.hwnd, listener.hwnd, &source);
    EXPECT_EQ(h != nullptr, c.opens);
    if (h == nullptr) continue;
    Closer close{h};
    auto* camera = static_cast<IUnknown*>(api.vidlink_get_interface(h, nullptr));
    EXPECT_EQ(camera != nullptr, c.camera_object);
    if (camera) camera->Release();
    EXPECT_EQ(api.vidlink_put_Capture(h, 1), 1);
    ASSERT_TRUE(SUCCEEDED(api.vidlink_start(h, listener.hwnd, kMsgStill, 0, 0)));
    ASSERT_TRUE(PumpMessagesUntil([&] { return api.vidlink_can_grabber(h, 0) != 0; }, 20000));
    EXPECT_EQ(api.vidlink_can_grabber(h, 1) != 0, c.camera_object) << "raw grabs are the own camera's";
  }
}

// The size of entry i of a capability list.
void EntrySize(void* list, int i, int* w, int* h) {
  std::memcpy(w, static_cast<uint8_t*>(list) + 80 * i + 4, 4);
  std::memcpy(h, static_cast<uint8_t*>(list) + 80 * i + 8, 4);
}

TEST_F(VidlinkDll, ANewResolutionReachesThePreviewAndWithTheFlagTheStill) {
  HVIDLINK h = StartCamera();
  ASSERT_NE(h, nullptr);
  Closer close{h};
  void* previews = nullptr;
  void* stills = nullptr;
  const int n = api.vidlink_get_capability(h, &previews);
  const int ns = api.vidlink_get_stillimage_capability(h, &stills);
  ASSERT_GE(n, 2);
  int w = 0, hh = 0, target = -1;
  api.vidlink_video_size(h, &w, &hh);
  for (int i = 0; i < n && target < 0; ++i) {
    int cw, ch;
    EntrySize(previews, i, &cw, &ch);
    if (cw != w) target = i;
  }
  ASSERT_GE(target, 0);
  int want_w, want_h;
  EntrySize(previews, target, &want_w, &want_h);
  listener.got.clear();
  EXPECT_TRUE(api.vidlink_set_esize(h, target, 1));
  // The size message is posted: a frame can come before it is pumped.
  PumpMessagesUntil([&] { return api.vidlink_can_grabber(h, 0) != 0 && listener.Last(kMsgSize) != nullptr; }, 20000);
  ASSERT_TRUE(api.vidlink_can_grabber(h, 0) != 0);
  int nw = 0, nh = 0;
  ASSERT_TRUE(api.vidlink_video_size(h, &nw, &nh));
  EXPECT_EQ(nw, want_w);
  EXPECT_EQ(nh, want_h);
  ASSERT_NE(listener.Last(kMsgSize), nullptr) << "the new size was not posted";
  EXPECT_EQ(static_cast<int>(listener.Last(kMsgSize)->wp), want_w);
  if (ns > target) {
    int sw = 0, sh = 0, want_sw, want_sh;
    EntrySize(stills, target, &want_sw, &want_sh);
    ASSERT_TRUE(api.vidlink_stillimage_size(h, &sw, &sh));
    EXPECT_EQ(sw, want_sw);
    EXPECT_EQ(sh, want_sh);
  }
  EXPECT_FALSE(api.vidlink_set_esize(h, n, 0)) << "an index past the list";
  EXPECT_FALSE(api.vidlink_set_esize(h, -1, 0));
  api.vidlink_free_capability(previews);
  api.vidlink_free_capability(stills);
}

// Plays the user at a modal dialog: waits for the window with the caption to show, types the texts into the
// edits 101 and 102 and presses OK; with a refused text it also presses Cancel afterwards.
struct DialogUser {
  const WCHAR* caption;
  const WCHAR* first;
  const WCHAR* second;
  bool then_cancel;
  bool stayed_open = false;
  static DWORD WINAPI Run(void* self) {
    auto* u = static_cast<DialogUser*>(self);
    HWND dlg = nullptr;
    // The dialog once it shows: found while it is still being made, it would not yet be visible.
    for (const DWORD end = GetTickCount() + 30000; !dlg && static_cast<LONG>(GetTickCount() - end) < 0; Sleep(20)) {
      dlg = FindWindowW(nullptr, u->caption);
      if (dlg && !IsWindowVisible(dlg)) dlg = nullptr;
    }
    if (!dlg) return 1;
    SetDlgItemTextW(dlg, 101, u->first);
    if (u->second) SetDlgItemTextW(dlg, 102, u->second);
    SendMessageW(dlg, WM_COMMAND, IDOK, 0);
    if (u->then_cancel) {
      u->stayed_open = IsWindow(dlg) && IsWindowVisible(dlg);
      SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    }
    return 0;
  }
  int Drive(int(WINAPI* open)(HVIDLINK, HWND), HVIDLINK h, HWND owner) {
    HANDLE t = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    const int result = open(h, owner);
    WaitForSingleObject(t, 15000);
    CloseHandle(t);
    return result;
  }
};

TEST_F(VidlinkDll, WatermarkPlacedAndTurnedThroughItsDialogs) {
  HVIDLINK h = OpenCamera();
  ASSERT_NE(h, nullptr);
  Closer close{h};
  EXPECT_FALSE(api.vidlink_water_movedlg(h, listener.hwnd)) << "no watermark, no dialog";
  std::vector<uint8_t> picture = Block(4, 4);
  VidlinkWaterRecord water{30, {}, picture.data()};
  ASSERT_TRUE(api.vidlink_set_water(h, &water));

  DialogUser move{L"Move Watermark", L"12", L"-7", false};
  EXPECT_TRUE(move.Drive(api.vidlink_water_movedlg, h, listener.hwnd));
  LONGLONG p = api.vidlink_water_move(h, 0, 0);
  EXPECT_EQ(static_cast<int32_t>(p & 0xFFFFFFFF), 12);
  EXPECT_EQ(static_cast<int32_t>(p >> 32), -7);

  DialogUser bad{L"Move Watermark", L"left", L"3", true};
  EXPECT_FALSE(bad.Drive(api.vidlink_water_movedlg, h, listener.hwnd));
  EXPECT_TRUE(bad.stayed_open) << "a text that is no number closed the dialog";
  EXPECT_EQ(api.vidlink_water_move(h, 0, 0), p) << "a cancelled dialog moved the watermark";

  DialogUser turn{L"Rotate Watermark", L"400", nullptr, false};
  EXPECT_TRUE(turn.Drive(api.vidlink_water_rotatedlg, h, listener.hwnd));
  EXPECT_EQ(api.vidlink_water_rotate(h, 0), 40000) << "400 degrees is 40 degrees";
}

}   // namespace
