// What the preference pages and the small dialogs of the shell share: translated texts with their
// English fall-back, dialog translation, the settings profile, messages and combo filling.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

#include "platform/afx/afxdlgs.h"
#include "platform/afx/ext/afxpropertysheet.h"

namespace zv::prefs {

// The translated text of key, or built_in when the translation library has none.
CString Text(const char* key, const WCHAR* built_in);
// Translates the dialog's texts with the translation library's key.
void TranslateDialog(HWND dialog, const WCHAR* key);
// Shows text in a message box with the application's name as caption and the icon (MB_ICON...).
void Message(HWND owner, const CString& text, UINT icon);
// Fills the combo box with the translated keys (English fall-backs beside them) and selects one.
struct KeyText {
  const char* key;
  const WCHAR* english;
};
void FillCombo(HWND dialog, int id, std::initializer_list<KeyText> items, int selection);
int ComboSelection(HWND dialog, int id);
// Sets the page's title (the list entry of the sheet).
void SetPageTitle(CPropertyPage* page, PROPSHEETPAGEW& psp, CString& storage, const CString& title);
// The application's settings profile.
int ReadInt(const WCHAR* section, const WCHAR* key, int def);
CString ReadString(const WCHAR* section, const WCHAR* key, const WCHAR* def);
void WriteInt(const WCHAR* section, const WCHAR* key, int value);
void WriteString(const WCHAR* section, const WCHAR* key, const WCHAR* value);
// Sends message to every window below the main window (rulers, grids and views repaint).
void SendToDescendants(UINT message);
// The main window (where the pages post their notices).
HWND MainWindow();
// The product's mode.
bool Astronomy();

}   // namespace zv::prefs
