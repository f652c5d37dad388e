// The translation of the program's dialogs and texts by key, shared by the window modules that show
// dialogs of their own (image windows, jobs, focus stacking, capture naming). The program sets the
// translation library's entries once at start-up; until then the English templates and texts stay.
#pragma once

#include <windows.h>

#include <string>

namespace zv {

// Translates a dialog by its template key (the translation library's i18n_dialog), and the text of a
// key (null when the library has none). Neither is set by default: the English templates stay.
using DialogTranslator = void(WINAPI*)(HWND dialog, const WCHAR* key);
using TextLookup = const WCHAR* (*)(const char* key);
void SetImageDialogTranslation(DialogTranslator translator, TextLookup lookup);
void TranslateImageDialog(HWND dialog, const WCHAR* key);
// The translated text of a key, or the fallback.
std::u16string ImageDialogText(const char* key, const char16_t* fallback);

}   // namespace zv
