/*
 * Turns a library name into a full path, beside the executable unless the name is already
 * absolute, and loads it from there.
 */
#include "app/common/sdk/program_module.h"

namespace zv {

std::u16string ProgramFolder() {
  WCHAR path[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  // GetModuleFileNameW returns the buffer size when it cuts the path off, here MAX_PATH + 1, so a
  // cut path counts as unknown.
  if (n == 0 || n > MAX_PATH) return {};
  std::u16string folder(reinterpret_cast<const char16_t*>(path), n);
  const size_t slash = folder.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
}

std::u16string ProgramModulePath(const std::u16string& name) {
  if (name.empty()) return {};
  const bool unc = name.size() >= 2 && (name[0] == u'\\' || name[0] == u'/') && (name[1] == u'\\' || name[1] == u'/');
  // The slash is required because "C:x.dll" is relative to the current folder of that drive.
  const bool drive = name.size() >= 3 && name[1] == u':' && (name[2] == u'\\' || name[2] == u'/');
  if (unc || drive) return name;
  const std::u16string folder = ProgramFolder();
  return folder.empty() ? std::u16string() : folder + name;
}

HMODULE LoadProgramModule(const std::u16string& name) {
  const std::u16string path = ProgramModulePath(name);
  if (path.empty()) return nullptr;
  return LoadLibraryExW(reinterpret_cast<LPCWSTR>(path.c_str()), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}   // namespace zv
