/*
 * Holds one shared translation pointer, not owned here, and passes dialogs and text keys on to it.
 */
#include "app/common/translation/dialog_translation.h"

namespace zv {
namespace {

const Translation* g_translation = nullptr;

}   // namespace

void TranslateImageDialog(HWND dialog, const WCHAR* key) {
  if (g_translation != nullptr) g_translation->TranslateDialog(dialog, key);
}

void SetImageDialogTranslation(const Translation* translation) {
  g_translation = translation;
}

std::u16string ImageDialogText(const char* key, const char16_t* fallback) {
  const WCHAR* text = g_translation != nullptr ? g_translation->Text(key) : nullptr;
  // No translation and a null answer both give the fallback; the result is a copy.
  return text != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string(fallback);
}

}   // namespace zv
