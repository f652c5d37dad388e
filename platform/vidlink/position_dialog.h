// The small modal dialogs that place the watermark: a position (x, y in frame pixels from the
// centre) or an angle in degrees, built from an in-memory template (Win32).
#pragma once

#include <windows.h>

namespace vidlink {

// Asks for two whole numbers (labels first_label and second_label, or one number when second_label
// is null) starting at the given values. True with the new values when the user chose OK and both
// are numbers.
bool AskNumbers(HWND owner, const WCHAR* caption, const WCHAR* first_label, int* first, const WCHAR* second_label,
                int* second);

}   // namespace vidlink
