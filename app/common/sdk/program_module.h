// Libraries of the program are loaded from the program's own folder by full path, never through the
// search path (which holds the current directory and PATH, where anyone may place a file) (Win32).
#pragma once

#include <windows.h>

#include <string>

namespace zv {

// The folder of the running executable with a trailing '\', or empty when its path cannot be read.
std::u16string ProgramFolder();

// The full path a library name stands for: an absolute name (drive or UNC) as given, any other name
// relative to the program's folder; empty when the program's folder is unknown.
std::u16string ProgramModulePath(const std::u16string& name);

// Loads the library at ProgramModulePath(name); its own dependencies are looked for beside it first.
HMODULE LoadProgramModule(const std::u16string& name);

}   // namespace zv
