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

// Wine's WCHAR is 2 bytes, like char16_t; the C++ library's wchar_t is not.
inline std::u16string U16(const WCHAR* s) {
  return reinterpret_cast<const char16_t*>(s);
}

}   // namespace zv::test
