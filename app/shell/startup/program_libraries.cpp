/*
 * Fills one global table with function pointers from two DLLs and answers translation requests
 * through it. BindProgramLibraries has to run first, as TranslatedText returns null while its
 * entry is unbound. The menu bar's entry stays outside the table and is looked up on each call.
 */
#include "app/shell/startup/program_libraries.h"

#include <string>

#include "app/common/sdk/program_module.h"

namespace zv {

ProgramLibraries g_Libs;

namespace {

// A null module and an export that GetProcAddress cannot find both end as a null slot.
template <class Slot>
void Bind(HMODULE module, const char* name, Slot* slot) {
  *slot = module != nullptr ? reinterpret_cast<Slot>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}   // namespace

void BindProgramLibraries() {
  HMODULE i18n = LoadProgramModule(u"i18n.dll");
  Bind(i18n, "i18n_init", &g_Libs.i18n_init);
  Bind(i18n, "i18n_current", &g_Libs.i18n_current);
  Bind(i18n, "i18n_list", &g_Libs.i18n_list);
  Bind(i18n, "i18n_string", &g_Libs.i18n_string);
  Bind(i18n, "i18n_dialog", &g_Libs.i18n_dialog);
  HMODULE pictio = LoadProgramModule(u"pictio.dll");
  Bind(pictio, "PictIO_Open", &g_Libs.PictIO_Open);
  Bind(pictio, "PictIO_Free", &g_Libs.PictIO_Free);
  Bind(pictio, "PictIO_ExtFmt", &g_Libs.PictIO_ExtFmt);
  Bind(pictio, "PictIO_GetFmtInfo", &g_Libs.PictIO_GetFmtInfo);
  Bind(pictio, "iopt_init", &g_Libs.iopt_init);
  Bind(pictio, "iopt_fini", &g_Libs.iopt_fini);
}

const WCHAR* TranslatedText(const char* key) {
  if (g_Libs.i18n_string == nullptr || key == nullptr) return nullptr;
  std::u16string wide;
  // Going through unsigned char stops sign extension: byte 0xE9 becomes U+00E9, not U+FFE9.
  for (const char* p = key; *p != '\0'; ++p) wide += static_cast<char16_t>(static_cast<unsigned char>(*p));
  const WCHAR* text = g_Libs.i18n_string(reinterpret_cast<LPCWSTR>(wide.c_str()));
  // The library answers the key itself when it has no text for it.
  if (text == nullptr || text[0] == 0 || lstrcmpW(text, reinterpret_cast<LPCWSTR>(wide.c_str())) == 0) return nullptr;
  // This is the library's pointer, passed on uncopied; wide is destroyed on return.
  return text;
}

void LibraryTranslation::TranslateDialog(HWND dialog, const WCHAR* key) const {
  if (dialog_ != nullptr) dialog_(dialog, key);
}

const WCHAR* LibraryTranslation::Text(const char* key) const {
  return TranslatedText(key);
}

void LibraryTranslation::TranslateMenuBar(HMENU menu) const {
  using MenuTranslator = void(WINAPI*)(HMENU);
  // GetModuleHandleW neither loads the library nor adds a reference, so nothing is released here.
  if (HMODULE i18n = ::GetModuleHandleW(L"i18n.dll"))
    if (auto translate = reinterpret_cast<MenuTranslator>(::GetProcAddress(i18n, "i18n_menu"))) translate(menu);
}

}   // namespace zv
