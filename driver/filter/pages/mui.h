// The pages' translations: one process-wide table from the driver's "MUI" resources (an English
// table and one per language), chosen by the language of the first page or dialog that asks, and the
// routines the pages share: translated texts and windows, the translated message box, the Enter-key
// hook of edit controls.
#pragma once

#include <windows.h>

#include <string>

namespace zv::filter {

// Loads the tables once per process (later calls change nothing). A language id of 0 means the
// user's default UI language.
void MuiLoad(LANGID lang);
// Whether a local table was loaded.
bool MuiLocalLoaded();

// The translation of an English text, or the text itself.
const WCHAR* MuiText(LANGID lang, const WCHAR* text);
// For titles: the text itself when no local table is loaded, else its translation or null.
const WCHAR* MuiTitleText(LANGID lang, const WCHAR* text);

// Sets a window's text to the translation of its English text, when there is one.
void MuiTranslateWindowText(HWND hwnd);
BOOL CALLBACK MuiTranslateChildProc(HWND hwnd, LPARAM context);
// A page's or dialog's own texts and those of all its descendants (nothing without a local table).
void MuiTranslateDialog(LANGID lang, HWND dialog, bool caption);

// printf into UTF-16 (at most `limit` characters; longer output is cut): the translation of `format`,
// which takes C arguments (strings as UTF-8 char*). A translation whose conversions differ from the
// English format's is never used (the table refuses it).
std::u16string MuiFormat(LANGID lang, const WCHAR* format, ...);
std::u16string MuiFormatV(LANGID lang, const WCHAR* format, va_list args, size_t limit = 4095);

// A message box with the translated, formatted text and the translated caption.
int MuiMessageBox(LANGID lang, HWND owner, const WCHAR* format, const WCHAR* caption, UINT type, ...);

// Turns the Enter key of an edit control into a message to its dialog (the key then never reaches the
// dialog's default button).
struct EditEnterHook {
  HWND dialog = nullptr;
  UINT message = 0;   // set by the page before Attach
  WNDPROC oldProc = nullptr;
  void Attach(HWND dialogWindow, HWND edit);
};
LRESULT CALLBACK EditEnterHookProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// UTF-16 helpers for Win32 strings.
inline const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}
std::u16string WindowText(HWND hwnd, int limit = 4096);

}   // namespace zv::filter
