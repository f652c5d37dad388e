// The translation of the program's dialogs and texts by key, shared by the window modules that show
// dialogs of their own (image windows, jobs, focus stacking, capture naming). The shell hands its
// translation over once at start-up; until then the English templates and texts stay.
#pragma once

#include <windows.h>

#include <string>

#include "app/common/translation/translation.h"

namespace zv {

// The translation the shared dialogs use (null: none, the English templates stay). The caller keeps
// it alive while it is set.
void SetImageDialogTranslation(const Translation* translation);
// Translates a dialog by its template key.
void TranslateImageDialog(HWND dialog, const WCHAR* key);
// The translated text of a key, or the fallback.
std::u16string ImageDialogText(const char* key, const char16_t* fallback);

}   // namespace zv
