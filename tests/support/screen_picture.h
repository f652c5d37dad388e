// Pictures of the whole screen for the documentation: when ZV_SCREENSHOT_DIR names a folder of the
// host, the screen goes to <dir>/<name>.png through the host's `import`. Nothing happens otherwise,
// so ordinary test runs leave the source tree alone.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/support/shell_output.h"

namespace zv::test {

inline void SaveScreenPicture(const char* name) {
  const char* dir = std::getenv("ZV_SCREENSHOT_DIR");
  if (dir == nullptr || *dir == 0) return;
  const std::string command = std::string("/bin/sh -c \"import -window root '") + dir + "/" + name + ".png'\"";
  std::vector<WCHAR> wide(command.size() + 1);
  ::MultiByteToWideChar(CP_UTF8, 0, command.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (::CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    ::WaitForSingleObject(pi.hProcess, 10000);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
  }
}

// What the screen shows inside a window, as a digest (from the X server, as the user sees it).
inline std::string ScreenDigest(HWND wnd) {
  RECT r{};
  ::GetWindowRect(wnd, &r);
  const std::string crop = std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+" +
                           std::to_string(r.left) + "+" + std::to_string(r.top);
  return Shell("import -window root -crop " + crop + " rgb:- 2>/dev/null | md5sum");
}

// A live window's picture moves: waited for until the screen has shown three different pictures in
// it (the empty window and one picture that stands still make two); false when `ms` passed first.
inline bool PictureMoves(HWND wnd, DWORD ms = 20000) {
  std::set<std::string> seen;
  const DWORD end = ::GetTickCount() + ms;
  for (;;) {
    seen.insert(ScreenDigest(wnd));
    if (seen.size() >= 3) return true;
    if (static_cast<LONG>(::GetTickCount() - end) >= 0) return false;
    ::Sleep(200);
  }
}

}   // namespace zv::test
