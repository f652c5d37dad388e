// Paths of the build tree as Windows code sees them.
#pragma once

#include <windows.h>

#include <string>

// The Windows form (Z:\...) of a Unix folder named by an environment variable, with a trailing '\'.
inline std::u16string DosFolderFromEnv(const char* variable) {
  const char* unix_path = getenv(variable);
  if (unix_path == nullptr) return {};
  std::u16string dos = u"Z:";
  for (const char* p = unix_path; *p != '\0'; ++p) dos += *p == '/' ? u'\\' : static_cast<char16_t>(*p);
  if (dos.back() != u'\\') dos += u'\\';
  return dos;
}

// Loads a module built into the build tree's winbin folder (ZV_BIN_DIR), by file name.
inline HMODULE LoadBuiltModule(const char16_t* file_name) {
  const std::u16string path = DosFolderFromEnv("ZV_BIN_DIR") + file_name;
  return LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
}

// Points `entry` at the export `name` of `module`; null when the module has none.
template <class Fn>
void BindExport(HMODULE module, const char* name, Fn& entry) {
  entry = reinterpret_cast<Fn>(GetProcAddress(module, name));
}
