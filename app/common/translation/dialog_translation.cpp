#include "app/common/translation/dialog_translation.h"

namespace zv {
namespace {

DialogTranslator g_translator = nullptr;
TextLookup g_lookup = nullptr;

}   // namespace

void TranslateImageDialog(HWND dialog, const WCHAR* key) {
  if (g_translator != nullptr) g_translator(dialog, key);
}

void SetImageDialogTranslation(DialogTranslator translator, TextLookup lookup) {
  g_translator = translator;
  g_lookup = lookup;
}

std::u16string ImageDialogText(const char* key, const char16_t* fallback) {
  const WCHAR* text = g_lookup != nullptr ? g_lookup(key) : nullptr;
  return text != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string(fallback);
}

}   // namespace zv
