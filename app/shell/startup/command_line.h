// Image files named on the command line: opened at start, or handed to the instance that already runs
// (a second start with paths gives them to the first one's main frame and ends).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace zv {

// The tag of the WM_COPYDATA record that carries one path to open.
inline constexpr ULONG_PTR kOpenPathCopyData = 0x5A564F50;

// The arguments of a command line after the program's own name that are not switches ("/x", "-x").
std::vector<std::u16string> CommandLinePaths(const WCHAR* command_line);

// Sends each path to the running instance's main frame; false when one was not taken.
bool SendPathsToRunningInstance(HWND first, const std::vector<std::u16string>& paths);

// The path of a WM_COPYDATA record sent by SendPathsToRunningInstance as a heap copy (free with
// std::free), or null for a record of another kind, of an odd size, unterminated, empty or longer
// than a path can be.
WCHAR* PathFromCopyData(const COPYDATASTRUCT* record);

}   // namespace zv
