#include "app/shell/main_frame.h"

#include "resources/zoltview_res.h"

namespace zv {

const WCHAR kMainFrameClass[] = L"{5B7A9C31-2E44-4F0B-9D1C-7A3E6F2B8D10}";

namespace {

HWND g_mdi_client = nullptr;

LRESULT CALLBACK FrameProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      CLIENTCREATESTRUCT ccs{};
      ccs.hWindowMenu = nullptr;
      ccs.idFirstChild = 0xff00;
      g_mdi_client = CreateWindowExW(WS_EX_CLIENTEDGE, L"MDICLIENT", nullptr,
                                     WS_CHILD | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, 0, 0, 0, 0,
                                     wnd, nullptr, reinterpret_cast<LPCREATESTRUCTW>(lp)->hInstance, &ccs);
      return g_mdi_client ? 0 : -1;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == ID_APP_EXIT) {
        PostMessageW(wnd, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefFrameProcW(wnd, g_mdi_client, msg, wp, lp);
}

}   // namespace

HWND CreateMainFrame(HINSTANCE instance, int show) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = FrameProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  wc.lpszMenuName = MAKEINTRESOURCEW(IDR_MAINFRAME);
  wc.lpszClassName = kMainFrameClass;
  if (!RegisterClassExW(&wc)) return nullptr;
  HWND frame = CreateWindowExW(0, kMainFrameClass, L"ZoltView", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                               CW_USEDEFAULT, CW_USEDEFAULT, 1024, 768, nullptr, nullptr, instance, nullptr);
  if (frame == nullptr) return nullptr;
  ShowWindow(frame, show);
  UpdateWindow(frame);
  return frame;
}

}   // namespace zv
