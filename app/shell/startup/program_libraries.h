// The translation library and the image-codec library of the program's own folder, bound by name
// (Win32). Entries stay null when a library is absent; callers check them.
#pragma once

#include <windows.h>

#include "app/common/translation/translation.h"
#include "platform/i18n/i18n.h"
#include "platform/pictio/pictio.h"

namespace zv {

struct ProgramLibraries {
  decltype(&::i18n_init) i18n_init = nullptr;
  decltype(&::i18n_current) i18n_current = nullptr;
  decltype(&::i18n_list) i18n_list = nullptr;
  decltype(&::i18n_string) i18n_string = nullptr;
  decltype(&::i18n_dialog) i18n_dialog = nullptr;
  decltype(&::PictIO_Open) PictIO_Open = nullptr;
  decltype(&::PictIO_Free) PictIO_Free = nullptr;
  decltype(&::PictIO_ExtFmt) PictIO_ExtFmt = nullptr;
  decltype(&::PictIO_GetFmtInfo) PictIO_GetFmtInfo = nullptr;
  decltype(&::iopt_init) iopt_init = nullptr;
  decltype(&::iopt_fini) iopt_fini = nullptr;
};

extern ProgramLibraries g_Libs;

// Loads i18n.dll and pictio.dll from the program's folder and binds their entries.
void BindProgramLibraries();

// The translated text of a key, or null when the translation library has none for it.
const WCHAR* TranslatedText(const char* key);

// The translation the shell hands the modules: dialogs through the library's dialog entry as bound
// when it was made (none when unbound), texts through TranslatedText, menu bars through the loaded
// library's i18n_menu.
class LibraryTranslation : public Translation {
 public:
  LibraryTranslation() = default;
  explicit LibraryTranslation(decltype(&::i18n_dialog) dialog) : dialog_(dialog) {}
  void TranslateDialog(HWND dialog, const WCHAR* key) const override;
  const WCHAR* Text(const char* key) const override;
  void TranslateMenuBar(HMENU menu) const override;

 private:
  decltype(&::i18n_dialog) dialog_ = nullptr;
};

}   // namespace zv
