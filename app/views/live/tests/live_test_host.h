// What the live window tests share: the simulated camera behind BRENORCAM registered for a suite, an
// MDI frame of the test as the main window with the video library started on it, live windows opened
// on a device as the main frame opens them, and a window's pixels as the screen shows them.
#pragma once

// clang-format off
#include "tests/support/win_gtest.h"

#include <windows.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/common/scope_messages.h"
#include "app/views/frame/image_window.h"
#include "app/views/frame/scope_frame.h"
#include "app/views/image_views.h"
#include "app/views/live/live_video.h"
#include "app/views/live/video_frame.h"
#include "platform/afx/ext/frameex.h"
#include "platform/vidlink/client/vidlink_client.h"
#include "tests/support/win_pump.h"
#include "tests/win_paths.h"

extern "C" char* CDECL wine_get_unix_file_name(const WCHAR* dos);

namespace zv::live_test {

inline const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

// A copy on the C heap, for the records whose receiver frees them.
inline WCHAR* HeapCopy(const std::u16string& s) {
  auto* p = static_cast<WCHAR*>(std::malloc((s.size() + 1) * 2));
  std::memcpy(p, s.c_str(), (s.size() + 1) * 2);
  return p;
}

// The Unix form of a Windows path, for the native readers; empty when Wine has none.
inline std::string UnixPath(const std::u16string& path) {
  char* p = wine_get_unix_file_name(W(path));
  if (p == nullptr) return {};
  std::string out = p;
  HeapFree(GetProcessHeap(), 0, p);
  return out;
}

// The folder of that name under the temporary folder, made if missing.
inline std::u16string TempFolder(const std::u16string& name) {
  WCHAR tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  const std::u16string folder = std::u16string(reinterpret_cast<const char16_t*>(tmp)) + name;
  CreateDirectoryW(W(folder), nullptr);
  return folder;
}

// A window's client pixels: 24-bit rows, bottom row first, each padded to four bytes.
struct WindowPixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rows;
  // The colour at (x, y), y counted from the top.
  COLORREF At(int x, int y) const {
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    const uint8_t* p = rows.data() + stride * static_cast<size_t>(height - 1 - y) + static_cast<size_t>(x) * 3;
    return RGB(p[2], p[1], p[0]);
  }
};

// The window's pixels as the screen shows them now (nothing is repainted first).
inline WindowPixels GrabWindow(HWND w) {
  RECT r;
  GetClientRect(w, &r);
  HDC dc = GetDC(w), mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, r.right, r.bottom);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  BITMAPINFO bmi{};
  bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), r.right, r.bottom, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  WindowPixels p;
  p.width = r.right, p.height = r.bottom;
  p.rows.resize(static_cast<size_t>((r.right * 3 + 3) & ~3) * static_cast<size_t>(r.bottom));
  GetDIBits(mem, bmp, 0, static_cast<UINT>(r.bottom), p.rows.data(), &bmi, DIB_RGB_COLORS);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(w, dc);
  return p;
}

// The rows of GrabWindow, and the width when asked.
inline std::vector<uint8_t> Capture(HWND w, int* width = nullptr) {
  WindowPixels p = GrabWindow(w);
  if (width) *width = p.width;
  return std::move(p.rows);
}

// The test's application: message boxes are answered OK and their texts kept.
class TestApp : public CWinAppEx {
 public:
  int DoMessageBox(LPCWSTR text, UINT, UINT) override {
    messages.emplace_back(reinterpret_cast<const char16_t*>(text));
    return IDOK;
  }
  std::vector<std::u16string> messages;
};

// The own camera's identifier, as the camera list gives it; empty without one.
inline std::u16string OwnCameraId() {
  static const std::u16string id = [] {
    std::u16string found;
    for (const VidlinkDevice& d : VidlinkEnumerateDevices(nullptr, 0))
      if (d.kind == 1) found = d.path;
    return found;
  }();
  return id;
}

// The values of the live window a test drives: the active child of the main window when it is a
// live or playback frame, else the first such child; all zero while none is open.
inline LiveVideoValues& OpenWindowLive() {
  static LiveVideoValues none;
  none = LiveVideoValues{};
  auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
  if (main == nullptr || main->m_hWndMDIClient == nullptr) return none;
  if (auto* active = dynamic_cast<CVideoFrame*>(main->MDIGetActive())) return active->m_Live;
  for (HWND w = ::GetWindow(main->m_hWndMDIClient, GW_CHILD); w != nullptr; w = ::GetWindow(w, GW_HWNDNEXT))
    if (auto* frame = dynamic_cast<CVideoFrame*>(CWnd::FromHandlePermanent(w))) return frame->m_Live;
  return none;
}

// The image frame behind a child window of the main frame (a test's own handle on the frame's
// members), else null.
inline CScopeFrame* ImageFrameOf(CWnd* child) {
  return dynamic_cast<CScopeFrame*>(child);
}

// The live view of a live or playback frame, else null.
inline CLiveView* LiveViewOf(CWnd* frame) {
  return dynamic_cast<CLiveView*>(zv::views::ImageViewOf(frame));
}

// The newest frame of a live window as its captures take it (mode as GrabFrame's), uncropped; null
// without one or for another window. The caller frees it.
inline PackedDib* GrabNewestFrame(CWnd* frame, int mode) {
  auto* live = dynamic_cast<CVideoFrame*>(frame);
  return live != nullptr ? live->GrabFrame(FALSE, mode, nullptr, nullptr, FALSE) : nullptr;
}

// Hands the device to a new live frame as the main frame does (WM_SCOPE_OPENDEVICE with a record the
// frame frees) and pumps until its graph runs and the first frame is shown; false after 20 s.
inline bool StartLiveDevice(CScopeFrame* frame, const std::u16string& id, const std::u16string& name, int kind) {
  auto* rec = static_cast<ScopeDeviceRecord*>(std::malloc(sizeof(ScopeDeviceRecord)));
  *rec = {HeapCopy(id), HeapCopy(name), kind};
  PostMessageW(frame->m_hWnd, WM_SCOPE_OPENDEVICE, reinterpret_cast<WPARAM>(rec), 0);
  return zv::test::PumpMessagesUntil(
      [&] {
        const zv::live::LiveWindow* live = zv::live::LiveWindowOf(frame);
        return frame->m_Graph && Vidlink().vidlink_can_grabber(frame->m_Graph, 0) && live &&
               live->Values().CaptureWidth > 0;
      },
      20000);
}

// A fixture whose tests run in a host frame of type Host, as the program's main frame would be.
template <class Host = CMDIFrameWndEx>
class LiveHostTest : public ::testing::Test {
 protected:
  // BRENORCAM registered for the suite, with the simulated models named (null: one simulated
  // reference camera); COM is started on the thread.
  static ::testing::AssertionResult RegisterCamera(const char* simulated_models = nullptr) {
    if (simulated_models)
      setenv("ZV_SIMULATED_CAMERAS", simulated_models, 1);
    else
      unsetenv("ZV_SIMULATED_CAMERAS");
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    camera_ = LoadBuiltModule(u"brenorcam.ax");
    if (camera_ == nullptr) return ::testing::AssertionFailure() << "brenorcam.ax did not load";
    auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(camera_, "DllRegisterServer"));
    if (reg() != S_OK) return ::testing::AssertionFailure() << "brenorcam.ax did not register";
    if (Vidlink().vidlink_device == nullptr)
      return ::testing::AssertionFailure() << "vidlink.dll is not beside the program";
    return ::testing::AssertionSuccess();
  }
  static void UnregisterCamera() {
    if (camera_) reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(camera_, "DllUnregisterServer"))();
    CoUninitialize();
  }

  // The host frame shown at width x height as the application's main window, with the video library
  // started on it under the profile key ZvTest\<application>; false when the frame did not load.
  bool OpenHost(int width, int height, const WCHAR* application) {
    host_ = new Host;
    if (!host_->LoadFrame(128)) return false;
    host_->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER);
    host_->ShowWindow(SW_SHOW);
    AfxGetApp()->m_pMainWnd = host_;
    Vidlink().vidlink_init(HKEY_CURRENT_USER, L"ZvTest", application, L"zoltcam.dll", L"zoltnam.dll",
                           WM_SCOPE_GRAPHNOTIFY, WM_SCOPE_VIDEOSIZE, WM_SCOPE_GRAPHSTATE, WM_SCOPE_DFCPROGRESS,
                           WM_SCOPE_RECORDFRAME, 0, 0, host_->m_hWnd, WM_SCOPE_DEVICESCHANGED);
    return true;
  }
  // The host frame destroyed with its live windows; the application has no main window then.
  void CloseHost() {
    if (host_->m_hWnd) host_->DestroyWindow();
    AfxGetApp()->m_pMainWnd = nullptr;
  }

  static std::u16string CameraId() { return OwnCameraId(); }

  // A frame of the class made in the host frame as the main frame makes its own, with the test's
  // services.
  CScopeFrame* MakeFrame(CRuntimeClass* frame_class) { return CreateImageChildFrame(frame_class, &window_services_); }

  // A live window opened on the camera as the main frame does it, once its first frame is shown.
  CVideoFrame* OpenCamera() {
    const std::u16string id = CameraId();
    if (id.empty()) return nullptr;
    auto* frame = static_cast<CVideoFrame*>(MakeFrame(RUNTIME_CLASS(CVideoFrame)));
    if (frame == nullptr) return nullptr;
    return StartLiveDevice(frame, id, u"BRENORCAM", 1) ? frame : nullptr;
  }

  static inline HMODULE camera_ = nullptr;
  Host* host_ = nullptr;
  // What the test's live windows are made with, in place of the application's; each test has its own.
  zv::live::LiveServices live_services_;
  zv::views::WindowServices window_services_{live_services_};
};

}   // namespace zv::live_test
