// zoltview.exe started as a user starts it: the recorded order of its start-up and shut-down steps,
// the product chosen by the configuration found first, the saved language and layout, the single
// instance, and the messages that end a failed start.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#define NOMINMAX
#include <shlobj.h>
#include <windows.h>

#include "shared/temp_journal.h"
#include "tests/support/screen_picture.h"
#include "tests/support/shell_output.h"
#include "tests/support/win_gtest.h"
#include "tests/win_paths.h"
#include "tools/exml_make/exml_maker.h"

namespace {

// Keeps the low byte of each UTF-16 unit, so the result is right for ASCII paths, which is what
// the tests use.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += static_cast<char>(c);
  return out;
}

// Travels through EnumWindows as its LPARAM: pid and title are the question, window is the answer
// and stays null until FindWindowOf meets a match.
struct Found {
  DWORD pid;
  const char* title;   // visible top-level window with this title, or null for a message box
  HWND window;
};

// TRUE asks EnumWindows for the next window and FALSE stops it, so the first match is the one
// kept.
BOOL CALLBACK FindWindowOf(HWND wnd, LPARAM param) {
  auto* f = reinterpret_cast<Found*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  // A frame that exists but is still hidden does not count, so finding a window also means the
  // start has got as far as showing it.
  if (pid != f->pid || !IsWindowVisible(wnd)) return TRUE;
  // A title of more than 127 characters is cut here and then cannot equal the one looked for.
  char text[128] = {};
  if (f->title != nullptr) {
    GetWindowTextA(wnd, text, sizeof text);
    if (std::string(text) != f->title) return TRUE;
  } else {
    // "#32770" is the system's class for dialogs, message boxes included. With no title given, a
    // visible dialog of the process is taken as its message box.
    GetClassNameA(wnd, text, sizeof text);
    if (std::string(text) != "#32770") return TRUE;
  }
  f->window = wnd;
  return FALSE;
}

// A start takes well over a minute on a heavily loaded machine: the window is waited for three.
HWND WaitForWindow(DWORD pid, const char* title) {
  Found f{pid, title, nullptr};
  // The deadline may lie past the wrap of the 32-bit tick count. The signed difference below
  // copes: with end at 0x10 and the clock at 0xFFFFFFF0, it gives -32, so the wait goes on.
  const DWORD end = GetTickCount() + 180000;
  for (;;) {
    EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&f));
    // Looks before it checks the clock, so at least one search is made. On a timeout f.window is
    // still null, and that null is what callers test for.
    if (f.window != nullptr || static_cast<LONG>(GetTickCount() - end) >= 0) return f.window;
    Sleep(100);
  }
}

class Startup : public ::testing::Test {
 protected:
  // Two tests also call this themselves, after TearDown, to get an empty scratch folder for each
  // case of their loop.
  void SetUp() override {
    // File names are appended to bin_ directly, so the folder has to come with its trailing
    // separator.
    bin_ = Narrow(DosFolderFromEnv("ZV_BIN_DIR"));
    ASSERT_FALSE(bin_.empty());
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id and the test's name keep the folders of parallel runs and of different tests
    // apart. GetTempPathA already ends its answer with a backslash.
    root_ = std::string(temp) + "zv_startup_" + std::to_string(GetCurrentProcessId()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    CreateDirectoryA(root_.c_str(), nullptr);
    CreateDirectoryA((root_ + "\\bin").c_str(), nullptr);
    trace_ = root_ + "\\trace.txt";
    // The started program inherits this variable, which is how it learns where to write its trace.
    SetEnvironmentVariableA("ZV_STARTUP_TRACE", trace_.c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableA("ZV_STARTUP_TRACE", nullptr);
    // RemoveDirectoryA takes only empty folders, so the files go first, by name. A file this test
    // did not make just fails to delete. A new file in the scratch folder needs its name here or
    // its own clean-up in the test.
    for (const char* f :
         {"\\bin\\zoltview.exe", "\\bin\\zoltcam.dll", "\\bin\\zoltnam.dll", "\\bin\\i18n.dll", "\\bin\\pictio.dll",
          "\\zoltview.exml", "\\bin\\zoltview.exml", "\\trace.txt", "\\trace2.txt", "\\first.bmp", "\\second.bmp",
          "\\path\\zoltcam.dll", "\\path\\zoltnam.dll", "\\i18n\\en.lng", "\\i18n\\de.lng"})
      DeleteFileA((root_ + f).c_str());
    // Subfolders come before "", which is the scratch folder itself.
    for (const char* d : {"\\bin", "\\path", "\\i18n", ""}) RemoveDirectoryA((root_ + d).c_str());
  }

  // Copies the program (and, when asked, its SDK libraries) into the scratch folder's bin.
  // sdks: 0 none, 1 the camera library only, 2 both, kSdksOnPath both in another folder instead.
  void CopyProgram(int sdks) {
    ASSERT_TRUE(CopyFileA((bin_ + "zoltview.exe").c_str(), (root_ + "\\bin\\zoltview.exe").c_str(), FALSE));
    // With kSdksOnPath the libraries go to "\path", so none lies beside the program.
    const std::string to = sdks == kSdksOnPath ? root_ + "\\path\\" : root_ + "\\bin\\";
    if (sdks == kSdksOnPath) CreateDirectoryA((root_ + "\\path").c_str(), nullptr);
    // These are thresholds, not exact values: kSdksOnPath is 3 and so passes both this test and
    // the one for 2, which copies both libraries.
    if (sdks >= 1) {
      ASSERT_TRUE(CopyFileA((bin_ + "zoltcam.dll").c_str(), (to + "zoltcam.dll").c_str(), FALSE));
    }
    if (sdks >= 2) {
      ASSERT_TRUE(CopyFileA((bin_ + "zoltnam.dll").c_str(), (to + "zoltnam.dll").c_str(), FALSE));
    }
  }
  // The translation and codec libraries beside the copy, the English table in its "..\i18n".
  void CopyLibraries() {
    for (const char* dll : {"i18n.dll", "pictio.dll"})
      ASSERT_TRUE(CopyFileA((bin_ + dll).c_str(), (root_ + "\\bin\\" + dll).c_str(), FALSE));
    // "\i18n" is a sibling of "\bin", so seen from the copied program the table is at
    // "..\i18n\en.lng", the same place it has relative to bin_.
    CreateDirectoryA((root_ + "\\i18n").c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((bin_ + "..\\i18n\\en.lng").c_str(), (root_ + "\\i18n\\en.lng").c_str(), FALSE));
  }
  // Has to stay above 2, because CopyProgram compares with >= to decide which libraries to copy.
  static constexpr int kSdksOnPath = 3;

  // Starts a program; dir is its current directory (null: the test's), trace its trace file, args what
  // follows the program's name on its command line.
  PROCESS_INFORMATION Start(const std::string& exe, const char* dir = nullptr, const std::string* trace = nullptr,
                            const std::string& args = {}) {
    // The program's path is quoted so that a space in it does not split it. args is appended as it
    // stands, so callers quote paths in it themselves.
    std::string command = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The null environment passed to CreateProcessA makes the child inherit this process's
    // variables. The trace path is therefore set just before the call and put back to trace_ just
    // after it.
    SetEnvironmentVariableA("ZV_STARTUP_TRACE", (trace != nullptr ? *trace : trace_).c_str());
    EXPECT_TRUE(CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir, &si, &pi));
    SetEnvironmentVariableA("ZV_STARTUP_TRACE", trace_.c_str());
    // The caller now owns both handles. CloseAndWait closes them after a normal end, EndIfNotFound
    // after a start whose window did not come.
    return pi;
  }

  // Ends the program the way a user does and returns its exit code. The message is posted, not
  // sent, so the test does not block while the program works through its shut-down. A message box
  // gets the command its OK button would send, a frame gets WM_CLOSE. Both handles in pi are
  // closed here and must not be used afterwards.
  DWORD CloseAndWait(PROCESS_INFORMATION pi, HWND window, bool message_box) {
    if (message_box)
      PostMessageW(window, WM_COMMAND, IDOK, 0);
    else
      PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    // 99 is a value no test expects, so a code that could not be read fails the caller's
    // comparison with 0.
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
  }

  // A start that did not show what was waited for is ended, so that no instance outlives the test.
  static void EndIfNotFound(const PROCESS_INFORMATION& pi, HWND found) {
    // When the window was found the process and its handles are left alone for CloseAndWait. Tests
    // call this before their ASSERT_NE on the window, because the assert returns from the test and
    // would leave the process running.
    if (found != nullptr) return;
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }

  // The message box's text (its static control).
  static std::string MessageText(HWND box) {
    char text[256] = {};
    // 0xFFFF is the id a message box gives its text control (-1 in 16 bits). A text longer than
    // 255 characters would be cut.
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    return text;
  }

  // Returns the finished lines of a trace, without their '\n'. A missing file gives an empty list,
  // so it can be polled before the program has written anything. At most 16384 bytes are read.
  std::vector<std::string> Trace(const std::string* file = nullptr) const {
    std::vector<std::string> lines;
    // Write sharing is needed because the program may still have its trace open while the test
    // reads it.
    HANDLE f = CreateFileA((file != nullptr ? *file : trace_).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return lines;
    char buf[16384];
    DWORD got = 0;
    ReadFile(f, buf, sizeof buf, &got, nullptr);
    CloseHandle(f);
    std::string line;
    for (DWORD i = 0; i < got; ++i) {
      if (buf[i] == '\n') {
        // A line is handed out only once its '\n' is there, so a last line still being written is
        // dropped and not mistaken for a complete one.
        lines.push_back(line);
        line.clear();
      } else {
        line += buf[i];
      }
    }
    return lines;
  }
  // Waits until the trace holds `count` lines that begin with `step` (a program's start-up passed it).
  bool WaitForSteps(const std::string& step, size_t count, DWORD ms) const {
    // Reads the trace afresh about ten times a second until the count is reached or ms has passed;
    // the signed difference keeps the deadline right when the tick count wraps.
    const DWORD end = GetTickCount() + ms;
    for (;;) {
      size_t n = 0;
      // rfind with position 0 can match only at the start of the line. Counting, where a yes or no
      // would do for one start, lets a test wait for a second start that writes to the same trace,
      // as the recording test does with a count of 2.
      for (const std::string& line : Trace()) n += line.rfind(step, 0) == 0 ? 1 : 0;
      if (n >= count) return true;
      if (static_cast<LONG>(GetTickCount() - end) >= 0) return false;
      Sleep(100);
    }
  }

  // Signs the configuration text with the development key and writes the result to path. The
  // ASSERT macros need a function returning void, and a failed one leaves only this helper: the
  // calling test goes on.
  void PutExml(const std::string& path, const std::string& xml) {
    std::string pem;
    ASSERT_TRUE(zv::ReadWholeFile(ZV_DEV_PRIVATE_KEY, &pem));
    zv::ExmlSigner signer(pem);
    const std::vector<uint8_t> file = signer.Make(xml);
    // An empty result is taken as a failed signing, so no empty configuration file is written.
    ASSERT_FALSE(file.empty());
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(f, file.data(), static_cast<DWORD>(file.size()), &put, nullptr);
    CloseHandle(f);
  }

  // Writes the bytes exactly as given, with no change of line ends, and replaces a file that is
  // already there.
  static void PutFile(const std::string& path, const std::string& bytes) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(f);
  }

  // bin_ is the folder of the built program with its trailing separator, root_ the scratch folder
  // without one, and trace_ the trace file a start uses when it names no other.
  std::string bin_, root_, trace_;
};

// The shipped microscope edition's settings: HKCU\Software\<company>\<application>\<application>.
constexpr char kProfile[] = "Software\\Zolt Imaging\\ZoltView\\ZoltView";

// Creates the section when it is missing. TearDown does not touch the registry, so what is stored
// here lasts beyond the test until it is deleted or overwritten.
void SetProfileDword(const char* section, const char* value, DWORD data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kProfile) + "\\" + section).c_str(), 0, nullptr, 0,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
  RegCloseKey(key);
}

DWORD ProfileDword(const char* section, const char* value) {
  // This filler comes back when the value is missing or is no DWORD, which keeps "not there" apart
  // from a stored 0.
  DWORD data = 0xDEADBEEF, size = sizeof data;
  RegGetValueA(HKEY_CURRENT_USER, (std::string(kProfile) + "\\" + section).c_str(), value, RRF_RT_REG_DWORD, nullptr,
               &data, &size);
  return data;
}

// A null text deletes the value, so one helper both sets a setting up and clears it again.
void SetProfileString(const char* section, const char* value, const char* text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kProfile) + "\\" + section).c_str(), 0, nullptr, 0,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (text != nullptr)
    RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text) + 1));
  else
    RegDeleteValueA(key, value);
  RegCloseKey(key);
}

bool ProfileKeyExists(const std::string& sub) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kProfile) + "\\" + sub).c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// Missing parent keys are made on the way: "Workspace\Docking" also creates "Workspace". The key
// is left without values, since the tests only ask whether it exists.
void CreateProfileKey(const std::string& sub) {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kProfile) + "\\" + sub).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                  &key, nullptr);
  if (key != nullptr) RegCloseKey(key);
}

// The text after "init <n> " (or "exit <n> ") of step n; empty when the trace lacks it.
std::string StepText(const std::vector<std::string>& trace, const char* stage, int n) {
  // The space after the number is part of the prefix. Without it, step 1 would also match "init 13
  // update check: off".
  const std::string prefix = std::string(stage) + " " + std::to_string(n) + " ";
  // The first match is returned, so a trace that holds two starts answers for the earlier one.
  // Tests that start the program in a loop therefore clear the trace between rounds.
  for (const std::string& line : trace)
    if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
  return {};
}

// Every start-up step 1..38 in order, then every shut-down step 1..13 in order, and nothing else.
void ExpectFullOrder(const std::vector<std::string>& trace) {
  // The exact size rules out extra or repeated lines, and as a fatal check it also guards the
  // indexing below.
  ASSERT_EQ(trace.size(), 38u + 13u);
  for (int i = 0; i < 38 + 13; ++i) {
    const bool init = i < 38;
    // Index 0 is "init 1" and 37 is "init 38"; from there i - 37 counts the shut-down, so 38 is
    // "exit 1" and 50 is "exit 13".
    const std::string prefix = std::string(init ? "init " : "exit ") + std::to_string(init ? i + 1 : i - 37) + " ";
    EXPECT_EQ(trace[size_t(i)].compare(0, prefix.size(), prefix), 0) << "line " << i << ": " << trace[size_t(i)];
  }
}

struct StepCase {
  const char* stage;
  int step;
  const char* text;
};

TEST_F(Startup, ShippedProductsStartAndShutDownInOrder) {
  // The shipped microscope edition beside the program; the astronomy edition in the parent folder of a
  // copy, where it wins over the microscope file beside that copy.
  const StepCase microscope[] = {
      {"init", 1, "single instance"},
      {"init", 5, "configuration: microscope"},
      {"init", 6, "product names: ZoltView, language en"},
      {"init", 9, "splash: shown"},
      {"init", 11, "sdk bound"},
      {"init", 13, "update check: off"},
      {"init", 25, "modules: 4 units, layers ready"},   // the pixel and the configuration's three units
      {"init", 30, "main frame 128"},
      {"init", 36, "mosaic target, default printer"},
      {"init", 38, "started"},
      {"exit", 13, "ole and framework"},
  };
  const StepCase astronomy[] = {
      {"init", 5, "configuration: astronomy"},
      {"init", 6, "product names: ZoltSky, language en"},
      {"init", 9, "splash: none"},   // no .dis file in this folder
      {"init", 19, "visual style 4"},
      {"init", 25, "modules"},   // no layer module in astronomy mode
      {"init", 27, "magnification table: none"},
      {"init", 30, "main frame 129"},
      {"init", 34, "print settings: none"},
      {"init", 36, "mosaic target: none"},
  };
  int formats[2] = {0, 0};
  for (int edition = 0; edition < 2; ++edition) {
    SCOPED_TRACE(edition == 0 ? "microscope" : "astronomy");
    // Gives each edition an empty folder and a new trace. Both use the same paths, so the first
    // edition's 51 lines would otherwise spoil the count for the second.
    TearDown();
    SetUp();
    std::string exe = bin_ + "zoltview.exe";
    const char* title = "ZoltView";
    if (edition == 1) {
      CopyProgram(2);
      CopyLibraries();
      // This file is here to lose: it would give the microscope edition if the one in the parent
      // folder were not found first.
      ASSERT_TRUE(CopyFileA((bin_ + "zoltview.exml").c_str(), (root_ + "\\bin\\zoltview.exml").c_str(), FALSE));
      // The ascom attribute is what makes this the astronomy configuration. It goes to root_, the
      // parent of the copy's bin folder.
      PutExml(root_ + "\\zoltview.exml", "<zoltview version='2' ascom='true'/>");
      exe = root_ + "\\bin\\zoltview.exe";
      title = "ZoltSky";
    }
    PROCESS_INFORMATION pi = Start(exe);
    HWND frame = WaitForWindow(pi.dwProcessId, title);
    EndIfNotFound(pi, frame);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(CloseAndWait(pi, frame, false), 0u);
    const std::vector<std::string> trace = Trace();
    ExpectFullOrder(trace);
    // The two tables differ in length, 11 and 9 entries, and so in type. Spans give the
    // conditional one common type to loop over.
    for (const StepCase& c :
         edition == 0 ? std::span<const StepCase>(microscope) : std::span<const StepCase>(astronomy))
      EXPECT_EQ(StepText(trace, c.stage, c.step), c.text) << c.stage << " " << c.step;
    // The save formats: the own ones of the mode (1 or 3), then the codec's.
    const std::string saved = StepText(trace, "init", 24);
    // "save formats " is 13 characters long, so substr(13) starts at the number. The check must be
    // fatal, because std::stoi throws when no number is there.
    ASSERT_EQ(saved.compare(0, 13, "save formats "), 0) << saved;
    formats[edition] = std::stoi(saved.substr(13));
  }
  // One own format plus at least one from the codec library makes 2 the smallest right answer.
  EXPECT_GE(formats[0], 2);
  // The codec's share is the same in both editions, so only the own formats differ, 3 against 1.
  // With 6 codec formats the counts would be 7 and 9.
  EXPECT_EQ(formats[1], formats[0] + 2);
}

TEST_F(Startup, SavedLanguageAndPrinterAreApplied) {
  // The translations lie in "..\i18n" seen from the program, whatever the current directory is. A
  // remembered printer that no longer exists leaves the default one.
  CopyProgram(2);
  ASSERT_TRUE(CopyFileA((bin_ + "i18n.dll").c_str(), (root_ + "\\bin\\i18n.dll").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA((bin_ + "zoltview.exml").c_str(), (root_ + "\\bin\\zoltview.exml").c_str(), FALSE));
  CreateDirectoryA((root_ + "\\i18n").c_str(), nullptr);
  // Minimal tables: a line naming the language, then one key with its text. Two languages are
  // needed so that choosing "de" differs from the "en" the products start with otherwise.
  PutFile(root_ + "\\i18n\\en.lng", "@language en English\nids_pixel=Pixel\n");
  PutFile(root_ + "\\i18n\\de.lng", "@language de Deutsch | German\nids_pixel=Bildpunkt\n");
  SetProfileString("Settings", "LanguageName", "de");
  SetProfileString("Printer", "DevName", "No Such Printer");
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The current directory is set to the temporary folder, so a search for "..\i18n" from there
  // instead of from the program would miss these tables.
  PROCESS_INFORMATION pi = Start(root_ + "\\bin\\zoltview.exe", temp);
  HWND frame = WaitForWindow(pi.dwProcessId, "ZoltView");
  // Cleared before the checks that can end the test, so that a failed start does not leave the
  // German language or the made-up printer to later tests.
  SetProfileString("Settings", "LanguageName", nullptr);
  SetProfileString("Printer", "DevName", nullptr);
  EndIfNotFound(pi, frame);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(CloseAndWait(pi, frame, false), 0u);
  const std::vector<std::string> trace = Trace();
  EXPECT_EQ(StepText(trace, "init", 6), "product names: ZoltView, language de");
  EXPECT_EQ(StepText(trace, "init", 36), "mosaic target, printer not found");
  // Read after the process has ended, so a value written as late as the shut-down is seen too.
  EXPECT_EQ(ProfileDword("Ui", "UiVersion"), 7u);
}

std::string ProfileString(const char* section, const char* value) {
  char data[1024] = {};
  DWORD size = sizeof data;
  if (RegGetValueA(HKEY_CURRENT_USER, (std::string(kProfile) + "\\" + section).c_str(), value, RRF_RT_REG_SZ, nullptr,
                   data, &size) != ERROR_SUCCESS)
    return "<none>";
  return data;
}

// A section that does not exist is no error, since the value is then absent already.
void DeleteProfileValue(const char* section, const char* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kProfile) + "\\" + section).c_str(), 0, KEY_WRITE, &key) !=
      ERROR_SUCCESS)
    return;
  RegDeleteValueA(key, value);
  RegCloseKey(key);
}

// One set of stored values and what should come of it: the texts of steps 19 and 26, whether the
// recent file is still listed after the exit, and whether the saved directory is empty.
struct SettingsCase {
  const char* what;
  int max_recent, clear_recent, save_dir, ui_style;   // -100: not stored
  const char* step19;
  const char* step26;
  bool recent_kept;
  bool dir_empty;
};

TEST_F(Startup, StoredSettingsAreClampedAndWrittenBackAtExit) {
  // In the first case 40 recent files become 8 and style 12 becomes 10, the upper limits. In the
  // second, -3 becomes 0, and the missing style gives 1, its default.
  const SettingsCase cases[] = {
      {"large values", 40, -100, 0, 12, "visual style 10", "recent files 8", true, true},
      {"negative count, clear at exit", -3, 1, -100, -100, "visual style 1", "recent files 0", false, false},
  };
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string cwd = temp;
  // GetTempPathA ends with a backslash but the program stores the directory without one, so
  // "C:\tmp\" is compared as "C:\tmp".
  if (!cwd.empty() && cwd.back() == '\\') cwd.pop_back();
  const struct {
    const char* name;
    // Pointers to members pair each registry name with its field, so one loop can store or delete
    // the four settings and another can clean them up.
    int SettingsCase::*field;
  } values[] = {{"MaxRecentFiles", &SettingsCase::max_recent},
                {"ClearRecentFiles", &SettingsCase::clear_recent},
                {"SaveCurrentDirectory", &SettingsCase::save_dir},
                {"UIStyle", &SettingsCase::ui_style}};
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.what);
    // StepText returns the first match, so lines left from the previous case would answer for this
    // one.
    DeleteFileA(trace_.c_str());
    for (const auto& v : values) {
      // A negative number is stored as its 32-bit pattern, -3 as 0xFFFFFFFD, so the program has to
      // read it as signed to arrive at 0 files and not at the maximum.
      if (c.*v.field != -100)
        SetProfileDword("Settings", v.name, static_cast<DWORD>(c.*v.field));
      else
        DeleteProfileValue("Settings", v.name);
    }
    // The file does not have to exist: the test only looks at whether its entry survives the exit.
    SetProfileString("Recent File List", "File1", "C:\\pictures\\a.tft");
    PROCESS_INFORMATION pi = Start(bin_ + "zoltview.exe", temp);
    HWND frame = WaitForWindow(pi.dwProcessId, "ZoltView");
    EndIfNotFound(pi, frame);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(CloseAndWait(pi, frame, false), 0u);
    const std::vector<std::string> trace = Trace();
    EXPECT_EQ(StepText(trace, "init", 19), c.step19);
    EXPECT_EQ(StepText(trace, "init", 26), c.step26);
    EXPECT_EQ(ProfileString("Recent File List", "File1"), c.recent_kept ? "C:\\pictures\\a.tft" : "<none>");
    // A stored SaveCurrentDirectory of 0 leaves the directory empty. With the setting missing, the
    // directory the program was started in is saved, here the temporary folder passed to Start.
    EXPECT_EQ(ProfileString("titleext", "dir"), c.dir_empty ? "" : cwd);
  }
  // Takes the test's own settings out again, so that later starts run with the defaults.
  for (const auto& v : values) DeleteProfileValue("Settings", v.name);
  DeleteProfileValue("Recent File List", "File1");
}

TEST_F(Startup, ResetRequestDeletesTheSavedLayoutOnce) {
  // First start after the request: the whole layout goes and the request is consumed. Next start: the
  // docking layout stays, only the bar and keyboard customisations go.
  SetProfileDword("Ui", "ResetLayout", 0x12345678);
  // Empty keys stand in for a saved docking layout. Both workspaces get one, since a reset has to
  // clear both.
  CreateProfileKey("Workspace\\Docking");
  CreateProfileKey("WorkspaceSmall\\Docking");
  const struct {
    const char* step17;
    bool docking_kept;
  } starts[] = {{"workspace layout reset", false}, {"workspace layout kept", true}};
  for (const auto& start : starts) {
    SCOPED_TRACE(start.step17);
    // Without this the second round would read the first round's step 17.
    DeleteFileA(trace_.c_str());
    PROCESS_INFORMATION pi = Start(bin_ + "zoltview.exe");
    HWND frame = WaitForWindow(pi.dwProcessId, "ZoltView");
    EndIfNotFound(pi, frame);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(CloseAndWait(pi, frame, false), 0u);
    EXPECT_EQ(StepText(Trace(), "init", 17), start.step17);
    // The first start has to write the 0; the second finds it and must leave it, which is why its
    // layout is kept.
    EXPECT_EQ(ProfileDword("Ui", "ResetLayout"), 0u);
    EXPECT_EQ(ProfileKeyExists("Workspace\\Docking"), start.docking_kept);
    EXPECT_EQ(ProfileKeyExists("WorkspaceSmall\\Docking"), start.docking_kept);
    EXPECT_FALSE(ProfileKeyExists("Workspace\\Keyboard-0"));
    // Prepares the second round: the docking keys must survive that start, while the keyboard key
    // must be gone after it. The first round has no keyboard key of its own to begin with.
    CreateProfileKey("Workspace\\Docking");
    CreateProfileKey("WorkspaceSmall\\Docking");
    CreateProfileKey("Workspace\\Keyboard-0");
  }
}

TEST_F(Startup, SecondStartBringsTheFirstForwardAndEnds) {
  PROCESS_INFORMATION first = Start(bin_ + "zoltview.exe");
  HWND frame = WaitForWindow(first.dwProcessId, "ZoltView");
  EndIfNotFound(first, frame);
  ASSERT_NE(frame, nullptr);
  // Minimising makes the effect visible: the second start must restore the window, which IsIconic
  // can tell, whereas being brought to the front is harder to check.
  ShowWindow(frame, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(frame));

  // A trace of its own keeps the second start's lines out of the first's and lets its whole
  // content be compared below.
  const std::string second_trace = root_ + "\\trace2.txt";
  PROCESS_INFORMATION second = Start(bin_ + "zoltview.exe", nullptr, &second_trace);
  const DWORD waited = WaitForSingleObject(second.hProcess, 30000);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "the second instance did not end";
  // A second instance that hangs is ended here, so that it does not outlive the test.
  if (waited != WAIT_OBJECT_0) TerminateProcess(second.hProcess, 1);
  DWORD code = 99;
  GetExitCodeProcess(second.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(second.hThread);
  CloseHandle(second.hProcess);
  // The comparison covers the whole trace: the second instance stops within step 1 and writes no
  // shut-down steps either.
  EXPECT_EQ(Trace(&second_trace), std::vector<std::string>{"init 1 single instance: activated the first"});
  // The first window may be restored only after the second process has gone, so the state is
  // polled for up to 30 seconds.
  for (const DWORD end = GetTickCount() + 30000; IsIconic(frame) && static_cast<LONG>(GetTickCount() - end) < 0;)
    Sleep(50);
  EXPECT_FALSE(IsIconic(frame)) << "the first window was not restored";
  EXPECT_EQ(CloseAndWait(first, frame, false), 0u);
}

// A small 24-bit picture file.
void WriteSmallBmp(const std::string& path) {
  // Rows of a bitmap file are padded to a multiple of 4 bytes. 8 pixels of 3 bytes make 24, which
  // needs no padding.
  const int w = 8, h = 8, stride = w * 3;
  // The pixels start at byte 54, after the 14-byte file header and the 40-byte info header. The
  // whole file is 54 + 24 * 8 = 246 bytes.
  BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(54 + stride * h), 0, 0, 54};
  BITMAPINFOHEADER info{sizeof info, w, h, 1, 24, BI_RGB, static_cast<DWORD>(stride * h), 0, 0, 0, 0};
  std::string bytes(reinterpret_cast<const char*>(&file), 14);
  bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
  bytes.append(static_cast<size_t>(stride * h), '\x60');
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(f);
  ASSERT_EQ(written, bytes.size());
}

TEST_F(Startup, FilesOnTheCommandLineOpenAtStartAndInTheRunningInstance) {
  const std::string a = root_ + "\\first.bmp", b = root_ + "\\second.bmp";
  WriteSmallBmp(a);
  WriteSmallBmp(b);
  PROCESS_INFORMATION first = Start(bin_ + "zoltview.exe", nullptr, nullptr, "\"" + a + "\"");
  // The main window's title names the image window that opened (maximised, as the first one opens).
  HWND frame = WaitForWindow(first.dwProcessId, "ZoltView - [first.bmp]");
  EndIfNotFound(first, frame);
  ASSERT_NE(frame, nullptr) << "the path given at start did not open";
  // A second start with a path hands it to the first and ends.
  const std::string second_trace = root_ + "\\trace2.txt";
  // "/x" is an argument that is not a picture, placed ahead of the path. The path must still be
  // found and handed over.
  PROCESS_INFORMATION second = Start(bin_ + "zoltview.exe", nullptr, &second_trace, "/x \"" + b + "\"");
  const DWORD waited = WaitForSingleObject(second.hProcess, 30000);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "the second instance did not end";
  if (waited != WAIT_OBJECT_0) TerminateProcess(second.hProcess, 1);
  CloseHandle(second.hThread);
  CloseHandle(second.hProcess);
  // The search is limited to the first process, and the window found must be the very same frame,
  // now titled with the second picture.
  EXPECT_EQ(WaitForWindow(first.dwProcessId, "ZoltView - [second.bmp]"), frame)
      << "the running instance did not open the second path";
  EXPECT_EQ(CloseAndWait(first, frame, false), 0u);
}

// A start removes the temporary a killed save left (its record is held by nobody) and keeps the files
// that are not that writer's.
TEST_F(Startup, TheStartRemovesTheTemporariesOfKilledSaves) {
  // The records go where the program looks for them (the user's state folder).
  const zv::TempRecord made(zv::temp_journal_folder(), "none");   // makes the folder
  // The journal folder is a Unix path, but the file calls here take DOS paths. Wine allocates the
  // converted name on the process heap, hence the HeapFree.
  WCHAR* dos = wine_get_dos_file_name(zv::temp_journal_folder().c_str());
  ASSERT_NE(dos, nullptr);
  std::string journal;
  for (const WCHAR* c = dos; *c != 0; ++c) journal += static_cast<char>(*c);
  HeapFree(GetProcessHeap(), 0, dos);
  const std::string folder = root_ + "\\pictures";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  // The opposite conversion, for the record's content, which names the folder by its Unix path. A
  // name that cannot be converted gives an empty string.
  auto unix_path = [](const std::string& path) {
    const std::u16string wide(path.begin(), path.end());   // the test's paths are ASCII
    char* name = wine_get_unix_file_name(reinterpret_cast<const WCHAR*>(wide.c_str()));
    std::string out = name != nullptr ? name : "";
    if (name != nullptr) HeapFree(GetProcessHeap(), 0, name);
    return out;
  };
  auto write = [](const std::string& path, const std::string& text) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    const bool ok =
        f != INVALID_HANDLE_VALUE && WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    return ok;
  };
  // Matches the record's pattern but is written before the record. Age is the one thing that marks
  // it as belonging to someone else.
  write(folder + "\\pio0001.tmp", "older than the record: not its writer's");
  // The pauses around the record keep the file times clearly apart, so that "older" and "newer"
  // can be told from them.
  Sleep(50);
  // A record has two lines: the folder as a Unix path, then the pattern of the temporaries made
  // there. It is written by hand because a TempRecord alive in this process would count as held.
  ASSERT_TRUE(write(journal + "\\temp-Ab12Cd", unix_path(folder) + "\npio*.tmp\n"));
  Sleep(50);
  ASSERT_TRUE(write(folder + "\\pio2f3a.tmp", "half a picture"));
  // Newer than the record but outside its pattern, so it must stay as well.
  ASSERT_TRUE(write(folder + "\\picture.jpg", "a file of the user's"));
  PROCESS_INFORMATION pi = Start(bin_ + "zoltview.exe");
  HWND frame = WaitForWindow(pi.dwProcessId, "ZoltView");
  EndIfNotFound(pi, frame);
  ASSERT_NE(frame, nullptr);
  // Nothing is waited for here: the clean-up has to be over by the time the main window is
  // visible.
  EXPECT_EQ(GetFileAttributesA((folder + "\\pio2f3a.tmp").c_str()), INVALID_FILE_ATTRIBUTES)
      << "the dead save's temporary";
  EXPECT_EQ(GetFileAttributesA((journal + "\\temp-Ab12Cd").c_str()), INVALID_FILE_ATTRIBUTES) << "its record";
  EXPECT_NE(GetFileAttributesA((folder + "\\pio0001.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesA((folder + "\\picture.jpg").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(CloseAndWait(pi, frame, false), 0u);
}

// The Unix process of the program named `exe` running in this test's Wine prefix; 0 when there is none.
int UnixPidOf(const char* exe) {
  // kill() needs the Unix process id, while CreateProcessA reports the Windows one, so the process
  // is looked up in /proc. Comparing the prefix keeps a zoltview.exe of another Wine prefix from
  // being killed.
  const char* prefix = std::getenv("WINEPREFIX");
  const std::string wanted_prefix = std::string("WINEPREFIX=") + (prefix != nullptr ? prefix : "");
  int found = 0;
  DIR* proc = opendir("/proc");
  while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
    // Entries of /proc that are not processes have names without a leading number; atoi gives 0
    // for them and they are skipped.
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0 || pid == getpid()) continue;
    // A file that cannot be opened, such as that of a process which has just ended, reads as empty
    // and so does not match.
    auto read_all = [pid](const char* what) {
      std::ifstream in("/proc/" + std::to_string(pid) + "/" + what, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string command = read_all("cmdline");
    const std::string environment = read_all("environ");
    // Entries in environ are separated by zero bytes. With one on both sides the whole entry has
    // to match, so "WINEPREFIX=/t/a" is not found in "WINEPREFIX=/t/ab".
    if (command.find(exe) != std::string::npos &&
        environment.find(std::string(1, '\0') + wanted_prefix + std::string(1, '\0')) != std::string::npos) {
      found = pid;
      break;
    }
  }
  if (proc != nullptr) closedir(proc);
  return found;
}

// The names in folder matching pattern.
std::vector<std::string> FilesLike(const std::string& folder, const char* pattern) {
  // Returns bare names, without the folder, and an empty list when nothing matches or the folder
  // is missing.
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "\\" + pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.push_back(data.cFileName);
  while (FindNextFileA(find, &data));
  FindClose(find);
  return names;
}

// A picture file of noise, large enough that writing it takes a while: w x h, 24 bits.
void WriteNoiseBmp(const std::string& path, int w, int h) {
  // Rounds the row up to a multiple of 4 bytes: a width of 5 gives 15 + 3 = 18, cut to 16. A width
  // of 6000 gives 18000, which needs no rounding.
  const int stride = (w * 3 + 3) & ~3;
  BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(54 + stride * h), 0, 0, 54};
  BITMAPINFOHEADER info{sizeof info, w, h, 1, 24, BI_RGB, static_cast<DWORD>(stride * h), 0, 0, 0, 0};
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  WriteFile(f, &file, 14, &put, nullptr);
  WriteFile(f, &info, sizeof info, &put, nullptr);
  std::vector<uint8_t> row(static_cast<size_t>(stride));
  uint32_t noise = 12345;
  for (int y = 0; y < h; ++y) {
    // A simple generator whose unsigned product wraps at 32 bits; the top byte is used because the
    // low bits of such a generator repeat quickly. The fixed seed gives the same file in each run.
    for (uint8_t& b : row) b = static_cast<uint8_t>((noise = noise * 1103515245u + 12345u) >> 24);
    WriteFile(f, row.data(), static_cast<DWORD>(row.size()), &put, nullptr);
  }
  CloseHandle(f);
}

// A save the user starts with File > Save As, killed (SIGKILL to the program's Wine process) while its
// temporary is being written: the next start removes the temporary and its record, the saved-to name
// never appears and the picture that was open is untouched.
TEST_F(Startup, ASaveKilledMidwayLeavesNothingAfterTheNextStart) {
  const std::string folder = root_ + "\\saves", picture = folder + "\\big.bmp", copy = folder + "\\copy.bmp";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  // 18000 bytes by 4000 rows make about 72 MB, so that the save lasts long enough to be caught in
  // the middle.
  WriteNoiseBmp(picture, 6000, 4000);
  WIN32_FILE_ATTRIBUTE_DATA before{};
  // Size and write time are noted before the program sees the file and compared at the end, to
  // show that neither the save nor the clean-up wrote to it.
  ASSERT_TRUE(GetFileAttributesExA(picture.c_str(), GetFileExInfoStandard, &before));
  PROCESS_INFORMATION pi = Start(bin_ + "zoltview.exe", nullptr, nullptr, "\"" + picture + "\"");
  HWND frame = WaitForWindow(pi.dwProcessId, "ZoltView - [big.bmp]");
  EndIfNotFound(pi, frame);
  ASSERT_NE(frame, nullptr);
  const int unix_pid = UnixPidOf("zoltview.exe");
  ASSERT_GT(unix_pid, 0);
  // Posted, not sent: the command opens a modal dialog, and a sent message would not return until
  // that was closed.
  PostMessageW(frame, WM_COMMAND, 0xE104 /* File > Save As */, 0);
  HWND dialog = WaitForWindow(pi.dwProcessId, "Save As");
  if (dialog == nullptr) TerminateProcess(pi.hProcess, 1);
  ASSERT_NE(dialog, nullptr);
  // 1148 is the file name combo box of the common file dialog; layouts without it have the plain
  // edit field 1152 instead.
  HWND name = GetDlgItem(dialog, 1148);
  if (name == nullptr) name = GetDlgItem(dialog, 1152);
  ASSERT_NE(name, nullptr);
  // The field belongs to another process. Windows carries the text of WM_SETTEXT across, so a
  // pointer into this process works here.
  SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()));
  // The kill follows the temporary's making as closely as the folder's change notice allows.
  HANDLE changes = FindFirstChangeNotificationA(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
  ASSERT_NE(changes, INVALID_HANDLE_VALUE);
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  bool killed = false;
  // Each round handles one change in the folder. The loop ends with the kill, after 30 seconds
  // without a change, or after 200 changes.
  for (int i = 0; i < 200 && !killed && WaitForSingleObject(changes, 30000) == WAIT_OBJECT_0; ++i) {
    // Other names may change in the folder too, so the temporary itself is looked for before the
    // signal is sent.
    if (!FilesLike(folder, "pio*.tmp").empty()) killed = kill(unix_pid, SIGKILL) == 0;
    FindNextChangeNotification(changes);
  }
  FindCloseChangeNotification(changes);
  if (!killed) TerminateProcess(pi.hProcess, 1);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  ASSERT_TRUE(killed) << "the save never made its temporary";
  // Makes sure there is something to clean up; without it, the check after the next start could
  // pass on a folder that was already empty.
  ASSERT_EQ(FilesLike(folder, "pio*.tmp").size(), 1u) << "the killed save left its temporary";
  EXPECT_EQ(GetFileAttributesA(copy.c_str()), INVALID_FILE_ATTRIBUTES) << "the save got to its name";

  PROCESS_INFORMATION next = Start(bin_ + "zoltview.exe");
  HWND again = WaitForWindow(next.dwProcessId, "ZoltView");
  EndIfNotFound(next, again);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(FilesLike(folder, "pio*.tmp").empty()) << "the next start left the temporary";
  WIN32_FILE_ATTRIBUTE_DATA after{};
  ASSERT_TRUE(GetFileAttributesExA(picture.c_str(), GetFileExInfoStandard, &after));
  EXPECT_EQ(after.nFileSizeLow, before.nFileSizeLow);
  EXPECT_EQ(CompareFileTime(&after.ftLastWriteTime, &before.ftLastWriteTime), 0) << "the open picture was written";
  EXPECT_EQ(CloseAndWait(next, again, false), 0u);
  // "*.*" also lists "." and "..", for which DeleteFileA just fails. The folder must be empty
  // before RemoveDirectoryA can take it.
  for (const std::string& f : FilesLike(folder, "*.*")) DeleteFileA((folder + "\\" + f).c_str());
  RemoveDirectoryA(folder.c_str());
}

// The four bytes at offset of a file, little-endian; 0 when the file is shorter.
uint32_t FileLe32(const std::string& path, DWORD offset) {
  // Sharing for reading, writing and deleting lets the header be read while the program is still
  // recording into the file.
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  uint8_t b[4] = {};
  DWORD got = 0;
  SetFilePointer(f, static_cast<LONG>(offset), nullptr, FILE_BEGIN);
  ReadFile(f, b, 4, &got, nullptr);
  CloseHandle(f);
  // The low byte comes first: 0A 00 00 00 gives 10. A failed read also gives 0, so callers wait
  // for a count well above that.
  return got == 4 ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24 : 0;
}

// A recording of the simulated camera, opened from the camera list and started with Start Record,
// killed (SIGKILL to the program's Wine process) while frames arrive: the file's header counts the
// frames it holds, as another program reads them, and the next start leaves no temporary beside it.
// A button of the window's (or of its panes') by its text, enabled.
struct EnabledButton {
  const char* text;
  bool found = false;
};

// EnumChildWindows goes through children of children as well, so a button inside a pane is found
// from the main window.
BOOL CALLBACK FindEnabledButton(HWND wnd, LPARAM param) {
  auto* want = reinterpret_cast<EnabledButton*>(param);
  char cls[32] = {}, title[64] = {};
  GetClassNameA(wnd, cls, sizeof cls);
  GetWindowTextA(wnd, title, sizeof title);
  // Window class names do not depend on case, so the class is compared without it, while the text
  // must match exactly. A disabled button is passed over, because waiting for it to come enabled
  // is the purpose.
  if (lstrcmpiA(cls, "Button") != 0 || strcmp(title, want->text) != 0 || !IsWindowEnabled(wnd)) return TRUE;
  want->found = true;
  return FALSE;
}

bool WaitForEnabledButton(HWND top, const char* text, int ms) {
  // Counts only the pauses, so the real wait is somewhat longer than ms. Even with ms at 0 the
  // buttons are searched once.
  for (int waited = 0; waited <= ms; waited += 100) {
    EnabledButton want{text};
    EnumChildWindows(top, FindEnabledButton, reinterpret_cast<LPARAM>(&want));
    if (want.found) return true;
    Sleep(100);
  }
  return false;
}

TEST_F(Startup, ARecordingKilledMidwayCountsItsFramesAndLeavesNothingAfterTheNextStart) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // The simulated camera is registered for this test through the driver's own entry points and
  // unregistered at the end, so that other tests do not find it.
  HMODULE driver = LoadBuiltModule(u"brenorcam.ax");
  ASSERT_NE(driver, nullptr);
  auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(driver, "DllRegisterServer"));
  auto unreg = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(driver, "DllUnregisterServer"));
  ASSERT_TRUE(reg && unreg);
  ASSERT_EQ(reg(), S_OK);
  // Recordings go to the user's Videos folder.
  char videos[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_MYVIDEO | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, videos), S_OK);
  const std::string folder = videos;
  // Old recordings are removed first, so the file found by its pattern below is the one this test
  // starts.
  for (const std::string& f : FilesLike(folder, "Video_*.avi")) DeleteFileA((folder + "\\" + f).c_str());

  PROCESS_INFORMATION pi = Start(bin_ + "zoltview.exe");
  HWND frame = WaitForWindow(pi.dwProcessId, "ZoltView");
  EndIfNotFound(pi, frame);
  ASSERT_NE(frame, nullptr);
  const int unix_pid = UnixPidOf("zoltview.exe");
  ASSERT_GT(unix_pid, 0);
  // The command below picks the first entry of the camera list, so the list has to be filled
  // before it is posted.
  ASSERT_TRUE(WaitForSteps("init 32 devices: ", 1, 60000)) << "the camera list is not filled";
  PostMessageW(frame, WM_COMMAND, 31201 /* the camera list's first entry */, 0);
  HWND video = nullptr;
  // The live window is a child of the frame's MDI client and not a top-level window, so
  // WaitForWindow cannot find it. Its title is known only by its beginning.
  for (const DWORD end = GetTickCount() + 60000; video == nullptr && static_cast<LONG>(GetTickCount() - end) < 0;) {
    HWND mdi = FindWindowExA(frame, nullptr, "MDICLIENT", nullptr);
    for (HWND child = FindWindowExA(mdi, nullptr, nullptr, nullptr); child != nullptr && video == nullptr;
         child = FindWindowExA(mdi, child, nullptr, nullptr)) {
      char title[128] = {};
      GetWindowTextA(child, title, sizeof title);
      if (std::string(title).rfind("Video - ", 0) == 0) video = child;
    }
    if (video == nullptr) Sleep(100);
  }
  if (video == nullptr) TerminateProcess(pi.hProcess, 1);
  ASSERT_NE(video, nullptr) << "the camera's live window does not open";
  // The camera pane takes the camera the live window runs: its Snap button comes enabled.
  EXPECT_TRUE(WaitForEnabledButton(frame, "Snap", 30000)) << "the camera pane did not take the camera";
  // A recording takes its frame size from the frames shown.
  ASSERT_TRUE(zv::test::PictureMoves(video, 30000)) << "the camera's picture does not move";
  PostMessageW(frame, WM_COMMAND, 30823 /* Start Record */, 0);
  // The header's frame count (avih's total frames) as the writer keeps it, until a few frames are in.
  std::string avi;
  for (const DWORD end = GetTickCount() + 60000; static_cast<LONG>(GetTickCount() - end) < 0;) {
    const std::vector<std::string> made = FilesLike(folder, "Video_*.avi");
    if (!made.empty()) avi = folder + "\\" + made.front();
    // Byte 48 holds the total frame count: 12 bytes of RIFF header, 12 of the hdrl list header, 8
    // of the avih chunk header, then 16 bytes of fields before it. Ten frames show that the count
    // is kept up while recording.
    if (!avi.empty() && FileLe32(avi, 48) >= 10) break;
    Sleep(100);
  }
  // The count is checked again because the loop also ends on its deadline. The kill must catch a
  // running recording, since an orderly stop could complete the header.
  const bool killed = !avi.empty() && FileLe32(avi, 48) >= 10 && kill(unix_pid, SIGKILL) == 0;
  if (!killed) TerminateProcess(pi.hProcess, 1);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  ASSERT_TRUE(killed) << (avi.empty() ? "no recording started" : "the recording's header counts no frames");

  // What the header claims against what ffprobe reads frame by frame.
  std::string unix_avi;
  {
    // ffprobe is a Unix program and needs the file's Unix path.
    const std::u16string wide(avi.begin(), avi.end());
    char* name = wine_get_unix_file_name(reinterpret_cast<const WCHAR*>(wide.c_str()));
    ASSERT_NE(name, nullptr);
    unix_avi = name;
    HeapFree(GetProcessHeap(), 0, name);
  }
  // Read after the process has ended, so the number is what the killed recording left behind.
  const uint32_t claimed = FileLe32(avi, 48);
  const std::string probed = zv::test::Shell(
      "/usr/bin/ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_frames,nb_read_frames "
      "-of csv=p=0 '" +
      unix_avi + "' 2>&1");
  // The first number comes from the header and the second from counting the frames read, so 12
  // frames must give "12,12". Error output is joined in, so a complaint from ffprobe also fails
  // the comparison.
  EXPECT_EQ(probed, std::to_string(claimed) + "," + std::to_string(claimed)) << "header " << claimed;

  PROCESS_INFORMATION next = Start(bin_ + "zoltview.exe");
  HWND again = WaitForWindow(next.dwProcessId, "ZoltView");
  EndIfNotFound(next, again);
  ASSERT_NE(again, nullptr);
  // Both starts write to the same trace, so the second line of step 32 is the one that belongs to
  // this start.
  EXPECT_TRUE(WaitForSteps("init 32 devices", 2, 60000)) << "the next start did not end";
  EXPECT_TRUE(FilesLike(folder, "*.tmp").empty()) << "a temporary outlived the recording";
  EXPECT_EQ(FilesLike(folder, "Video_*.avi").size(), 1u) << "the recording went";
  // The next start must leave the recording as it was, its header included.
  EXPECT_EQ(FileLe32(avi, 48), claimed);
  EXPECT_EQ(CloseAndWait(next, again, false), 0u);
  for (const std::string& f : FilesLike(folder, "Video_*.avi")) DeleteFileA((folder + "\\" + f).c_str());
  unreg();
  CoUninitialize();
}

TEST_F(Startup, LayerSettingsAndUnitFileAreWrittenAtExit) {
  // The measurement module's settings lie in their own key beside the profile, read at start-up (an
  // out-of-range decimal count is clamped) and written back at exit; the unit table goes to the
  // per-user data folder.
  constexpr char kLayerKey[] = "SOFTWARE\\Zolt Imaging\\ZoltView\\layerdll";
  char data[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, data), S_OK);
  const std::string unit_file = std::string(data) + "\\Zolt Imaging\\ZoltView\\zoltview.unit";
  // The file and the key are removed first, so that finding them afterwards proves this run wrote
  // them.
  DeleteFileA(unit_file.c_str());
  RegDeleteTreeA(HKEY_CURRENT_USER, kLayerKey);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kLayerKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Above the largest count accepted: the program must bring 9 down to 5 and store that at exit.
  const DWORD decimals = 9;
  RegSetValueExA(key, "Decimal", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&decimals), sizeof decimals);
  RegCloseKey(key);

  PROCESS_INFORMATION pi = Start(bin_ + "zoltview.exe");
  HWND frame = WaitForWindow(pi.dwProcessId, "ZoltView");
  EndIfNotFound(pi, frame);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(CloseAndWait(pi, frame, false), 0u);

  DWORD value = 0, size = sizeof value;
  EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, kLayerKey, "Decimal", RRF_RT_REG_DWORD, nullptr, &value, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 5u);
  BYTE widths[64];
  // size is both input and output: the room in the buffer before the call, the stored length after
  // it. 64 bytes leave room to notice a value longer than the expected 48.
  size = sizeof widths;
  EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, kLayerKey, "MeasureListWidth", RRF_RT_REG_BINARY, nullptr, widths, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 48u);
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  ASSERT_TRUE(GetFileAttributesExA(unit_file.c_str(), GetFileExInfoStandard, &attributes)) << unit_file;
  EXPECT_GT(attributes.nFileSizeLow, 0u);
  RegDeleteTreeA(HKEY_CURRENT_USER, kLayerKey);
}

// One way a start can fail. sdks is CopyProgram's argument, and message is the text of the box,
// which the trace repeats after "fail: ".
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
      // Both libraries in the current directory and on PATH, none beside the program: refused.
      {"SDK libraries only on the search path", "<zoltview version='2'/>", kSdksOnPath, "zoltcam.dll is missing."},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case from an empty folder, so a library or configuration copied for the case
    // before cannot help this one.
    TearDown();
    SetUp();
    CopyProgram(c.sdks);
    if (c.xml != nullptr) PutExml(root_ + "\\bin\\zoltview.exml", c.xml);
    std::string path;
    const std::string elsewhere = root_ + "\\path";
    if (c.sdks == kSdksOnPath) {
      // 32767 characters is the longest value an environment variable can have. If the call
      // reports a size that does not fit, the old path is taken as empty.
      char old[32767];
      const DWORD n = GetEnvironmentVariableA("PATH", old, sizeof old);
      path.assign(old, n < sizeof old ? n : 0);
      // Set in the test's own environment, from which the started program takes its copy. The
      // folder goes first in the list, ahead of the other places.
      SetEnvironmentVariableA("PATH", (elsewhere + ";" + path).c_str());
    }
    PROCESS_INFORMATION pi = Start(root_ + "\\bin\\zoltview.exe", c.sdks == kSdksOnPath ? elsewhere.c_str() : nullptr);
    // Put back as soon as the program has its copy, before any check that could end the test.
    if (c.sdks == kSdksOnPath) SetEnvironmentVariableA("PATH", path.c_str());
    // With a null title, WaitForWindow looks for a message box instead of a main window.
    HWND box = WaitForWindow(pi.dwProcessId, nullptr);
    EndIfNotFound(pi, box);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageText(box), c.message);
    EXPECT_EQ(CloseAndWait(pi, box, true), 0u);
    const std::vector<std::string> trace = Trace();
    ASSERT_FALSE(trace.empty());
    // The failure must be the last line, so no shut-down steps are recorded after it.
    EXPECT_EQ(trace.back(), std::string("fail: ") + c.message);
  }
}

}   // namespace
