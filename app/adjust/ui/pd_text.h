// Texts of the command layer: by key from the translation lookup, else the built-in English text;
// step texts formatted from a translated format only when its conversions match the built-in one.
#pragma once

#include <windows.h>

#include <string>

namespace zv::adjust {

std::u16string Text(const char* key);
// The format of key (checked against the built-in one), filled with the arguments, at most 263
// characters. Strings are passed as UTF-8.
std::u16string FormatText(const char* key, ...);
inline const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}
std::u16string WindowText(HWND wnd);
void SetWindowText16(HWND wnd, const std::u16string& text);
std::string Narrow(const std::u16string& s);
std::u16string Widen(const std::string& s);
// The message box of the framework (the application answers it, tests record it).
int MessageBox16(const std::u16string& text, UINT type);

}   // namespace zv::adjust
