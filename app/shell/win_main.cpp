// Entry point of zoltview.exe.
#include <windows.h>
#include <commctrl.h>

#include "app/shell/main_frame.h"

extern "C" int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  HWND frame = zv::CreateMainFrame(instance, show == SW_SHOWDEFAULT ? SW_SHOWMAXIMIZED : show);
  if (frame == nullptr) return 1;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
