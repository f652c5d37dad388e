// zoltview.exe started with BRENORCAM registered as a video-input device: the main frame shows the
// camera pane (pane 21) with its sections, and the device list of start-up holds the camera behind it.
#include <windows.h>

#include <string>

#include "tests/support/win_gtest.h"
#include "tests/win_paths.h"

namespace {

struct Found {
  DWORD process_id;
  HWND window;
};

// Needs an exact title as well as the process id, so other visible windows of the program are
// passed over.
BOOL CALLBACK FindMainFrame(HWND wnd, LPARAM param) {
  auto* found = reinterpret_cast<Found*>(param);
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

// Filled in two passes: FindPane sets pane from the frame's descendants, then CountSections adds
// up the dialogs below that pane.
struct PaneSearch {
  HWND pane = nullptr;
  int sections = 0;   // visible dialog windows inside the pane
};

BOOL CALLBACK FindPane(HWND wnd, LPARAM param) {
  auto* s = reinterpret_cast<PaneSearch*>(param);
  // The first window with this id is kept. The enumeration runs on, but later matches do not
  // replace it.
  if (GetDlgCtrlID(wnd) == 21 && s->pane == nullptr) s->pane = wnd;
  return TRUE;
}

BOOL CALLBACK CountSections(HWND wnd, LPARAM param) {
  WCHAR cls[16];
  // #32770 is the system's dialog class. A longer class name is cut to 15 characters and still
  // cannot compare equal.
  if (GetClassNameW(wnd, cls, 16) > 0 && lstrcmpW(cls, L"#32770") == 0 && IsWindowVisible(wnd))
    ++reinterpret_cast<PaneSearch*>(param)->sections;
  return TRUE;
}

std::string ReadText(const std::u16string& path) {
  // Sharing for write lets the trace be read while the program still has it open for writing. A
  // file that cannot be opened gives an empty string, and at most 65536 bytes are read.
  HANDLE f = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::string text(1 << 16, '\0');
  DWORD got = 0;
  ReadFile(f, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
  CloseHandle(f);
  text.resize(got);
  return text;
}

TEST(ZoltviewCameraPane, ShowsThePaneWithItsSectionsAndListsBrenorcam) {
  const std::u16string bin = DosFolderFromEnv("ZV_BIN_DIR");
  ASSERT_FALSE(bin.empty()) << "ZV_BIN_DIR is not set";
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  HMODULE ax = LoadBuiltModule(u"brenorcam.ax");
  ASSERT_NE(ax, nullptr);
  auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(ax, "DllRegisterServer"));
  auto unreg = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(ax, "DllUnregisterServer"));
  ASSERT_TRUE(reg && unreg);
  // Has to happen before the program starts, because the device list checked here is the one made
  // at start-up.
  ASSERT_EQ(reg(), S_OK);

  WCHAR temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::u16string trace = std::u16string(reinterpret_cast<const char16_t*>(temp)) + u"zv_camera_pane_trace.txt";
  // A trace left by an earlier run could otherwise satisfy the search for the device line.
  DeleteFileW(reinterpret_cast<LPCWSTR>(trace.c_str()));
  // The child inherits this variable, as CreateProcessW gets no environment block of its own. It
  // is cleared right after the start so that later children do not inherit it.
  SetEnvironmentVariableW(L"ZV_STARTUP_TRACE", reinterpret_cast<LPCWSTR>(trace.c_str()));
  const std::u16string exe = bin + u"zoltview.exe";
  std::u16string command = u"\"" + exe + u"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(reinterpret_cast<LPCWSTR>(exe.c_str()), reinterpret_cast<LPWSTR>(command.data()), nullptr,
                             nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  SetEnvironmentVariableW(L"ZV_STARTUP_TRACE", nullptr);

  Found found{pi.dwProcessId, nullptr};
  for (int i = 0; i < 300 && found.window == nullptr; ++i) {
    EnumWindows(FindMainFrame, reinterpret_cast<LPARAM>(&found));
    if (found.window == nullptr) Sleep(100);
  }
  EXPECT_NE(found.window, nullptr) << "no visible window titled ZoltView";
  if (found.window) {
    // Start-up's posted messages (device list, panes shown): until the pane shows its sections and the
    // trace has the device list's line, or 15 s.
    const auto listed = [&] {
      // The line counts only once its newline is there, so a half-written list is not accepted.
      const std::string text = ReadText(trace);
      const size_t at = text.find("init 32 devices");
      return at != std::string::npos && text.find('\n', at) != std::string::npos;
    };
    PaneSearch search;
    // The signed difference stays right when the tick count wraps: from 0xFFFFF000 the end is
    // 0x2A98, and the difference is still -15000. Sleep stands in the loop header so that continue
    // waits too.
    for (const DWORD end = GetTickCount() + 15000; static_cast<LONG>(GetTickCount() - end) < 0; Sleep(50)) {
      // Each pass starts afresh, since the pane may have been recreated and CountSections only
      // adds.
      search = PaneSearch{};
      EnumChildWindows(found.window, FindPane, reinterpret_cast<LPARAM>(&search));
      RECT size{};
      if (search.pane == nullptr || !IsWindowVisible(search.pane) || !GetClientRect(search.pane, &size) ||
          size.right <= 100 || size.bottom <= 100)
        continue;
      EnumChildWindows(search.pane, CountSections, reinterpret_cast<LPARAM>(&search));
      if (search.sections > 0 && listed()) break;
    }
    // The last pass may already have counted sections; without the reset they would be counted
    // twice below.
    search.sections = 0;
    ASSERT_NE(search.pane, nullptr) << "no camera pane";
    EXPECT_TRUE(IsWindowVisible(search.pane));
    RECT r{};
    GetClientRect(search.pane, &r);
    EXPECT_GT(r.right, 100);
    EXPECT_GT(r.bottom, 100);
    // the expanded groups host their sections
    EnumChildWindows(search.pane, CountSections, reinterpret_cast<LPARAM>(&search));
    EXPECT_GT(search.sections, 0);
    PostMessageW(found.window, WM_CLOSE, 0, 0);
  }
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0) << "zoltview did not exit";
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  unreg();
  CoUninitialize();

  const std::string text = ReadText(trace);
  const size_t at = text.find("init 32 devices");
  // Must stop here when the line is missing: substr throws for a start of npos.
  ASSERT_NE(at, std::string::npos) << text;
  // If no newline follows, the length becomes huge and substr cuts it to the end of the text.
  const std::string line = text.substr(at, text.find('\n', at) - at);
  EXPECT_NE(line.find("DuskroverM7"), std::string::npos) << line;   // the camera behind BRENORCAM
}

}   // namespace
