/*
 * Turns a command line into a list of paths and carries such paths to another process as
 * WM_COPYDATA records. The sender sizes each record to hold the text and its null, and the reader
 * accepts only that shape, so the size rule must change in both together.
 */
#include "app/shell/startup/command_line.h"

#include <shellapi.h>

#include <cstdlib>
#include <cstring>

namespace zv {
namespace {

constexpr size_t kLongestPath = 32767;   // the longest path Win32 takes, in characters

}   // namespace

std::vector<std::u16string> CommandLinePaths(const WCHAR* command_line) {
  std::vector<std::u16string> paths;
  if (command_line == nullptr) return paths;
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(command_line, &count);
  if (args == nullptr) return paths;
  for (int i = 1; i < count; ++i) {
    const auto* arg = reinterpret_cast<const char16_t*>(args[i]);
    // A leading slash marks a switch, so "/a.jpg" is dropped while "C:\a.jpg" is kept.
    if (arg[0] == 0 || arg[0] == u'/' || arg[0] == u'-') continue;
    paths.emplace_back(arg);
  }
  // The array and its strings are one block, so a single call frees them; the paths are copies by
  // now.
  LocalFree(args);
  return paths;
}

bool SendPathsToRunningInstance(HWND first, const std::vector<std::u16string>& paths) {
  bool all = true;
  for (const std::u16string& path : paths) {
    // "C:\a" has 4 characters, so cbData is (4 + 1) * 2 = 10 bytes.
    COPYDATASTRUCT record{kOpenPathCopyData, static_cast<DWORD>((path.size() + 1) * sizeof(char16_t)),
                          const_cast<char16_t*>(path.c_str())};
    DWORD_PTR taken = 0;
    // A first instance that hangs must not hold this one: the wait is bounded.
    if (!SendMessageTimeoutW(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record), SMTO_ABORTIFHUNG, 10000,
                             &taken) ||
        taken == 0)
      all = false;
  }
  return all;
}

WCHAR* PathFromCopyData(const COPYDATASTRUCT* record) {
  if (record == nullptr || record->dwData != kOpenPathCopyData || record->lpData == nullptr) return nullptr;
  const size_t bytes = record->cbData;
  if (bytes < 2 * sizeof(WCHAR) || bytes % sizeof(WCHAR) != 0 || bytes > (kLongestPath + 1) * sizeof(WCHAR))
    return nullptr;
  const auto* text = static_cast<const WCHAR*>(record->lpData);
  const size_t count = bytes / sizeof(WCHAR);
  size_t length = 0;
  while (length < count && text[length] != 0) ++length;
  // For those 10 bytes count is 5 and the scan stops at 4, which passes.
  if (length == 0 || length + 1 != count) return nullptr;   // empty, unterminated or with bytes after the end
  auto* copy = static_cast<WCHAR*>(std::malloc(bytes));
  if (copy != nullptr) std::memcpy(copy, text, bytes);
  return copy;
}

}   // namespace zv
