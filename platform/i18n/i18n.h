// The translation library i18n.dll: texts of the user's language by key.
#pragma once

#include <windows.h>

struct I18nLanguage {
  const char* code;         // "en", "de", ...
  const WCHAR* name;        // display name
  const WCHAR* secondName;  // name in English
};

extern "C" {
// Loads every table "<code>.lng" of the folder (relative to the current directory) and selects the
// language: a code, or "auto" for the user's interface language; English when that has no table.
BOOL WINAPI i18n_init(const char* folder, const char* language);
const char* WINAPI i18n_current();
// The available languages, English first, then by code; ended by an entry with a null code.
const I18nLanguage* WINAPI i18n_list();
// The text of a key in the current language, else in English, else the key itself; never null. The
// pointer stays valid until the next i18n_init.
const WCHAR* WINAPI i18n_string(const WCHAR* key);
// Translates a dialog's caption ("IDD_X") and its controls ("IDD_X.<id>") in place.
void WINAPI i18n_dialog(HWND dialog, const WCHAR* key);
// Sets one control's text to the text of a key.
void WINAPI i18n_dlgtext(HWND control, const WCHAR* key);
// Translates a menu in place: items by command id ("menu.<id>"), pop-ups by their English text with
// spaces written as '_' ("menu.&Move_Watermark").
void WINAPI i18n_menu(HMENU menu);
}
