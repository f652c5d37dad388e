// Start-up in the order the application needs it: the configuration decides the product before any
// window exists, the splash shows while the rest starts, the SDKs are bound before the main frame.
#include "app/shell/startup/app_startup.h"

#include <objbase.h>

#include <cstdio>
#include <vector>

#include "app/shell/config/exml_load.h"
#include "app/shell/sdk/camera_sdk.h"
#include "app/shell/settings/registry_profile.h"
#include "app/shell/splash/splash_wnd.h"

namespace zv {

// These hold their default values until StartBeforeMainFrame fills them, in this order: the
// settings are read from a profile named by the product.
ProductConfig g_Product;
AppSettings g_Settings;
LayoutMetrics g_Layout;

namespace {

// The step is traced before the message box, which blocks until it is answered. The caption has a
// default because the configuration that holds the name may be what failed to load.
void Fail(const std::string& text) {
  TraceStep(("fail: " + text).c_str());
  const std::u16string caption =
      Utf8ToWide(g_Product.app_name.empty() ? kDefaultMicroscopeAppName : g_Product.app_name);
  MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(Utf8ToWide(text).c_str()), reinterpret_cast<LPCWSTR>(caption.c_str()),
              MB_OK | MB_ICONERROR);
}

std::u16string OwnPath() {
  WCHAR path[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  // A result above MAX_PATH means the path was cut to fit the buffer. An empty text is returned
  // then, as on failure, and never a shortened path.
  return n == 0 || n > MAX_PATH ? std::u16string() : std::u16string(reinterpret_cast<const char16_t*>(path), n);
}

}   // namespace

void TraceStep(const char* step) {
  char path[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA("ZV_STARTUP_TRACE", path, sizeof path);
  // Zero means the variable is unset or empty; a value at or above the buffer's size is the length
  // needed, with no usable path in the buffer.
  if (n == 0 || n >= sizeof path) return;
  // The file is opened for appending and closed again at each step, so the lines already written
  // survive a crash. Failures are ignored: tracing never stops the start.
  HANDLE f = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  const std::string line = std::string(step) + "\n";
  DWORD put = 0;
  WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
  CloseHandle(f);
}

bool StartBeforeMainFrame() {
  TraceStep("start");
  // The matching CoUninitialize is in ShutDown, after the settings are written.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::string error;
  if (!LoadOwnProductConfiguration(&g_Product, &error)) {
    Fail(error);
    return false;
  }
  TraceStep(g_Product.astro_mode ? "config: astronomy" : "config: microscope");

  // Company and product name choose the place the settings are read from, so the configuration
  // must be loaded by now.
  RegistryProfile profile(g_Product.company, g_Product.app_name);
  SettingsContext context;
  context.astro_mode = g_Product.astro_mode;
  context.ui_style = g_Product.ui_style;
  context.user_nation = static_cast<int>(GetUserGeoID(GEOCLASS_NATION));
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  // If the query fails, the menu font fields of the context keep their defaults.
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    context.menu_font = reinterpret_cast<const char16_t*>(metrics.lfMenuFont.lfFaceName);
    context.menu_font_height = metrics.lfMenuFont.lfHeight;
  }
  g_Settings = ReadAppSettings(profile, context);
  TraceStep("settings");

  std::vector<uint8_t> picture;
  // A missing picture only means no splash; the start goes on.
  if (LoadSplashPicture(OwnPath(), &picture)) CSplashWnd::Create(std::move(picture), g_Settings.splash_wnd);
  TraceStep(g_SplashWnd != nullptr ? "splash: shown" : "splash: none");

  if (!BindCameraSdks(g_Product.camera_sdk_dll, g_Product.net_camera_sdk_dll, &error)) {
    // The splash goes first, so that it does not stand beside or over the error message.
    if (g_SplashWnd != nullptr) DestroyWindow(g_SplashWnd->hwnd());
    Fail(error);
    return false;
  }
  TraceStep("sdk bound");

  HDC screen = GetDC(nullptr);
  g_Layout = ScaleLayoutMetrics(GetDeviceCaps(screen, LOGPIXELSX), GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  TraceStep("metrics");
  return true;
}

void StartAfterMainFrame(HWND frame) {
  SetWindowTextW(frame, reinterpret_cast<LPCWSTR>(Utf8ToWide(g_Product.app_name).c_str()));
  TraceStep("main frame shown");
  // Must follow the splash's creation; the splash stays up until the frame is visible, so the
  // screen is not left empty in between.
  CSplashWnd::StartCloseTimer();
  CSplashWnd::CloseIfShownLongEnough();
  TraceStep("started");
}

BOOL PreTranslateAppMessage(MSG* msg) {
  return CSplashWnd::PreTranslateAppMessage(msg);
}

void ShutDown() {
  TraceStep("shut down");
  if (g_SplashWnd != nullptr) DestroyWindow(g_SplashWnd->hwnd());
  RegistryProfile profile(g_Product.company, g_Product.app_name);
  WCHAR dir[MAX_PATH + 1];
  // Too small a buffer gives the length needed, above MAX_PATH; an empty folder is then passed on,
  // as on failure.
  const DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, dir);
  WriteAppSettingsAtExit(profile, g_Settings,
                         n > 0 && n <= MAX_PATH ? std::u16string(reinterpret_cast<const char16_t*>(dir), n) : u"");
  CoUninitialize();
  TraceStep("end");
}

}   // namespace zv
