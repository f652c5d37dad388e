// Entry point of zoltview.exe.
// windows.h comes first
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include "app/shell/main_frame.h"
#include "app/shell/startup/app_startup.h"

extern "C" int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  // A product configuration that cannot be read, or a missing SDK library, ends the process quietly
  // (exit code 0) after its message.
  if (!zv::StartBeforeMainFrame()) return 0;
  HWND frame = zv::CreateMainFrame(instance, show == SW_SHOWDEFAULT ? SW_SHOWMAXIMIZED : show);
  if (frame == nullptr) {
    zv::ShutDown();
    return 1;
  }
  zv::StartAfterMainFrame(frame);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (zv::PreTranslateAppMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  zv::ShutDown();
  return static_cast<int>(msg.wParam);
}
