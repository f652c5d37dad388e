// The small modal dialogs of the library, built from in-memory templates (Win32): the watermark's
// position (x, y in frame pixels from the centre) or angle in degrees, and a text such as a
// broadcast address.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace vidlink {

// Asks for two whole numbers (labels first_label and second_label, or one number when second_label
// is null) starting at the given values. True with the new values when the user chose OK and both
// are numbers.
bool AskNumbers(HWND owner, const WCHAR* caption, const WCHAR* first_label, int* first, const WCHAR* second_label,
                int* second);

// Asks for one line of text (at most 2047 characters), starting with text. On OK, accept is called
// with the text stripped of blanks at both ends: when it answers false the dialog stays open after
// showing the reason it gave. True with the accepted text in text when the user chose OK.
bool AskText(HWND owner, const WCHAR* caption, const WCHAR* label, std::u16string* text,
             const std::function<bool(const std::u16string&, std::u16string* reason)>& accept);

}   // namespace vidlink
