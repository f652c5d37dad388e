// Pictures of the whole screen for the documentation: when ZV_SCREENSHOT_DIR names a folder of the
// host, the screen goes to <dir>/<name>.png through the host's `import`. Nothing happens otherwise,
// so ordinary test runs leave the source tree alone.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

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

}   // namespace zv::test
