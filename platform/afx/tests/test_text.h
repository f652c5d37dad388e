// Texts of the framework tests as UTF-8, so that failures print readably.
#pragma once

#include <string>

#include "platform/afx/afxwin.h"

inline std::string Utf8(const CString& s) {
  int n = WideCharToMultiByte(CP_UTF8, 0, s, s.GetLength(), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, s.GetLength(), out.data(), n, nullptr, nullptr);
  return out;
}
