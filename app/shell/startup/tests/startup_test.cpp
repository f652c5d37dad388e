// zoltview.exe started as a user starts it: the recorded order of its start-up and shut-down steps,
// the product chosen by the configuration found first, and the messages that end a failed start.
#include <string>
#include <vector>

#define NOMINMAX
#include <windows.h>

#include "tests/support/win_gtest.h"
#include "tests/win_paths.h"
#include "tools/exml_make/exml_maker.h"

namespace {

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += static_cast<char>(c);
  return out;
}

struct Found {
  DWORD pid;
  const char* title;   // visible top-level window with this title, or null for a message box
  HWND window;
};

BOOL CALLBACK FindWindowOf(HWND wnd, LPARAM param) {
  auto* f = reinterpret_cast<Found*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  if (pid != f->pid || !IsWindowVisible(wnd)) return TRUE;
  char text[128] = {};
  if (f->title != nullptr) {
    GetWindowTextA(wnd, text, sizeof text);
    if (std::string(text) != f->title) return TRUE;
  } else {
    GetClassNameA(wnd, text, sizeof text);
    if (std::string(text) != "#32770") return TRUE;
  }
  f->window = wnd;
  return FALSE;
}

HWND WaitForWindow(DWORD pid, const char* title) {
  Found f{pid, title, nullptr};
  for (int i = 0; i < 300 && f.window == nullptr; ++i) {
    EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&f));
    if (f.window == nullptr) Sleep(100);
  }
  return f.window;
}

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = Narrow(DosFolderFromEnv("ZV_BIN_DIR"));
    ASSERT_FALSE(bin_.empty());
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    root_ = std::string(temp) + "zv_startup_" + std::to_string(GetCurrentProcessId()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    CreateDirectoryA(root_.c_str(), nullptr);
    CreateDirectoryA((root_ + "\\bin").c_str(), nullptr);
    trace_ = root_ + "\\trace.txt";
    SetEnvironmentVariableA("ZV_STARTUP_TRACE", trace_.c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableA("ZV_STARTUP_TRACE", nullptr);
    for (const char* f : {"\\bin\\zoltview.exe", "\\bin\\zoltcam.dll", "\\bin\\zoltnam.dll", "\\zoltview.exml",
                          "\\bin\\zoltview.exml", "\\trace.txt"})
      DeleteFileA((root_ + f).c_str());
    RemoveDirectoryA((root_ + "\\bin").c_str());
    RemoveDirectoryA(root_.c_str());
  }

  // Copies the program (and, when asked, its SDK libraries) into the scratch folder's bin.
  // sdks: 0 none, 1 the camera library only, 2 both.
  void CopyProgram(int sdks) {
    ASSERT_TRUE(CopyFileA((bin_ + "zoltview.exe").c_str(), (root_ + "\\bin\\zoltview.exe").c_str(), FALSE));
    if (sdks >= 1) {
      ASSERT_TRUE(CopyFileA((bin_ + "zoltcam.dll").c_str(), (root_ + "\\bin\\zoltcam.dll").c_str(), FALSE));
    }
    if (sdks >= 2) {
      ASSERT_TRUE(CopyFileA((bin_ + "zoltnam.dll").c_str(), (root_ + "\\bin\\zoltnam.dll").c_str(), FALSE));
    }
  }

  PROCESS_INFORMATION Start(const std::string& exe) {
    std::string command = "\"" + exe + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    return pi;
  }

  DWORD CloseAndWait(PROCESS_INFORMATION pi, HWND window, bool message_box) {
    if (message_box)
      PostMessageW(window, WM_COMMAND, IDOK, 0);
    else
      PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
  }

  // The message box's text (its static control).
  static std::string MessageText(HWND box) {
    char text[256] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    return text;
  }

  std::vector<std::string> Trace() const {
    std::vector<std::string> lines;
    HANDLE f = CreateFileA(trace_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return lines;
    char buf[4096];
    DWORD got = 0;
    ReadFile(f, buf, sizeof buf, &got, nullptr);
    CloseHandle(f);
    std::string line;
    for (DWORD i = 0; i < got; ++i) {
      if (buf[i] == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += buf[i];
      }
    }
    return lines;
  }

  void PutExml(const std::string& path, const std::string& xml) {
    std::string pem;
    ASSERT_TRUE(zv::ReadWholeFile(ZV_DEV_PRIVATE_KEY, &pem));
    zv::ExmlSigner signer(pem);
    const std::vector<uint8_t> file = signer.Make(xml);
    ASSERT_FALSE(file.empty());
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(f, file.data(), static_cast<DWORD>(file.size()), &put, nullptr);
    CloseHandle(f);
  }

  std::string bin_, root_, trace_;
};

TEST_F(Startup, ShippedMicroscopeProductStartsAndShutsDownInOrder) {
  PROCESS_INFORMATION pi = Start(bin_ + "zoltview.exe");
  HWND frame = WaitForWindow(pi.dwProcessId, "ZoltView");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(CloseAndWait(pi, frame, false), 0u);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"start", "config: microscope", "settings", "splash: shown", "sdk bound",
                                               "metrics", "main frame shown", "started", "shut down", "end"}));
}

TEST_F(Startup, ConfigurationInTheParentFolderChoosesAstronomy) {
  CopyProgram(2);
  ASSERT_TRUE(CopyFileA((bin_ + "zoltview.exml").c_str(), (root_ + "\\bin\\zoltview.exml").c_str(), FALSE));
  PutExml(root_ + "\\zoltview.exml", "<zoltview version='2' ascom='true'/>");
  PROCESS_INFORMATION pi = Start(root_ + "\\bin\\zoltview.exe");
  HWND frame = WaitForWindow(pi.dwProcessId, "ZoltSky");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(CloseAndWait(pi, frame, false), 0u);
  const std::vector<std::string> trace = Trace();
  ASSERT_GE(trace.size(), 4u);
  EXPECT_EQ(trace[1], "config: astronomy");
  EXPECT_EQ(trace[3], "splash: none");   // no .dis file in this folder
}

struct FailCase {
  const char* what;
  const char* xml;   // null: no configuration file at all
  int sdks;
  const char* message;
};

TEST_F(Startup, FailedStartsShowTheirMessageAndEndWithCodeZero) {
  const FailCase cases[] = {
      {"no configuration", nullptr, 2, "The exml file is missing."},
      {"bad version", "<zoltview version='1'/>", 2, "Bad version of the exml file."},
      {"configured camera library absent", "<zoltview version='2'><oem zoltcam='nosuch.dll'/></zoltview>", 2,
       "nosuch.dll is missing."},
      {"no SDK libraries", "<zoltview version='2'/>", 0, "zoltcam.dll is missing."},
      {"network library absent", "<zoltview version='2'/>", 1, "zoltnam.dll is missing."},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    CopyProgram(c.sdks);
    if (c.xml != nullptr) PutExml(root_ + "\\bin\\zoltview.exml", c.xml);
    PROCESS_INFORMATION pi = Start(root_ + "\\bin\\zoltview.exe");
    HWND box = WaitForWindow(pi.dwProcessId, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageText(box), c.message);
    EXPECT_EQ(CloseAndWait(pi, box, true), 0u);
    const std::vector<std::string> trace = Trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), std::string("fail: ") + c.message);
  }
}

}   // namespace
