// Wine's WCHAR text and the program's std::u16string, both ways, for the application object's files.
#pragma once

#include <windows.h>

#include <string>

namespace zv::wide {

inline LPCWSTR W(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}
inline std::u16string U16(LPCWSTR s) {
  return s != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(s)) : std::u16string();
}
// Each byte of a plain ASCII text as one UTF-16 unit.
inline std::u16string Ascii(const char* s) {
  std::u16string out;
  for (; s != nullptr && *s != '\0'; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
  return out;
}

}   // namespace zv::wide
