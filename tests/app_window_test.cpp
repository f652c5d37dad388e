// Starts zoltview.exe as a user would, finds its main window, closes it and checks the exit code.
#include <windows.h>

#include "tests/support/win_gtest.h"
#include "tests/win_paths.h"

namespace {

struct FoundWindow {
  DWORD process_id;
  HWND window;
};

// Returning FALSE ends the enumeration at the first match; without one, window stays null. The
// process id keeps another running ZoltView from being taken for the one started here.
BOOL CALLBACK FindTopLevel(HWND wnd, LPARAM param) {
  auto* found = reinterpret_cast<FoundWindow*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  WCHAR title[64];
  if (pid == found->process_id && IsWindowVisible(wnd) && GetWindowTextW(wnd, title, 64) > 0 &&
      lstrcmpW(title, L"ZoltView") == 0) {
    found->window = wnd;
    return FALSE;
  }
  return TRUE;
}

TEST(ZoltviewWindow, ShowsMainFrameAndExitsCleanlyWhenClosed) {
  std::u16string exe = DosFolderFromEnv("ZV_BIN_DIR");
  ASSERT_FALSE(exe.empty()) << "ZV_BIN_DIR is not set";
  exe += u"zoltview.exe";
  // Quoted so that a path with spaces stays one argument, and not const because CreateProcessW may
  // write to the command line.
  std::u16string command = u"\"" + exe + u"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(reinterpret_cast<LPCWSTR>(exe.c_str()), reinterpret_cast<LPWSTR>(command.data()),
                             nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << "CreateProcess failed: " << GetLastError();

  FoundWindow found{pi.dwProcessId, nullptr};
  // 300 tries with 100 ms between them give the window about 30 s to appear.
  for (int i = 0; i < 300 && found.window == nullptr; ++i) {
    EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&found));
    if (found.window == nullptr) Sleep(100);
  }
  ASSERT_NE(found.window, nullptr) << "no visible window titled ZoltView";
  HWND client = FindWindowExW(found.window, nullptr, L"MDICLIENT", nullptr);
  EXPECT_NE(client, nullptr) << "the main frame has no MDI client";

  // Posted, not sent, so this thread never blocks in the other program's handler and the wait
  // below sets the limit.
  PostMessageW(found.window, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0) << "zoltview did not exit";
  // Starts at 1 so that a failed query does not pass for exit code 0.
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}   // namespace
