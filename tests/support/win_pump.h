// Message pumping and UTF-16 text for winelib window tests: the thread's messages dispatched for a
// while or until a condition holds, and Wine's WCHAR text as std::u16string.
#pragma once

#include <windows.h>

#include <string>

namespace zv::test {

// Dispatches the thread's messages for at least `ms` milliseconds, and whatever is waiting then. The
// drain has a cap of its own: a window invalidated faster than it paints keeps the queue from ever
// emptying, and the test must still get its turn.
inline void PumpMessages(DWORD ms) {
  const DWORD start = ::GetTickCount();
  const DWORD cap = ms + 2000;
  MSG msg;
  do {
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
      if (::GetTickCount() - start >= cap) return;
    }
    ::Sleep(5);
  } while (::GetTickCount() - start < ms);
}

// Pumps in short slices until `done()` holds; false when `timeout_ms` passed first.
template <class Pred>
bool PumpMessagesUntil(Pred done, DWORD timeout_ms = 10000) {
  const DWORD end = ::GetTickCount() + timeout_ms;
  while (!done()) {
    if (static_cast<LONG>(::GetTickCount() - end) >= 0) return false;
    PumpMessages(20);
  }
  return true;
}

// The marker window of PumpPosted and the number of the last marker it received.
inline LONG& PostedMarkerArrived() {
  static LONG arrived = 0;
  return arrived;
}
inline LRESULT CALLBACK PostedMarkerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_APP) PostedMarkerArrived() = static_cast<LONG>(wp);
  return ::DefWindowProcW(w, m, wp, lp);
}
// Pumps until every message posted to the thread before the call has been handled (a marker posted
// behind them, to a window of its own, has come through), then dispatches whatever is waiting; false
// when `timeout_ms` passed first. For input a test posted itself when no state of its own follows
// from it: unlike a pump of fixed length it neither ends early on a slow machine nor idles on a fast one.
inline bool PumpPosted(DWORD timeout_ms = 10000) {
  static const HWND marker = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PostedMarkerProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZvTestPostedMarker";
    ::RegisterClassW(&wc);
    return ::CreateWindowExW(0, wc.lpszClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  }();
  static LONG sent = 0;
  const LONG mine = ++sent;
  if (marker == nullptr || !::PostMessageW(marker, WM_APP, static_cast<WPARAM>(mine), 0)) return false;
  const DWORD start = ::GetTickCount();
  MSG msg;
  while (PostedMarkerArrived() != mine) {
    if (::GetTickCount() - start >= timeout_ms) return false;
    if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    } else {
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
  }
  PumpMessages(0);   // what the handling left waiting (paints, timers), within its cap
  return true;
}

// Wine's WCHAR is 2 bytes, like char16_t; the C++ library's wchar_t is not.
inline std::u16string U16(const WCHAR* s) {
  return reinterpret_cast<const char16_t*>(s);
}

}   // namespace zv::test
