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
