/*
 * Loads translation tables from the .lng files of a folder and puts their texts into strings,
 * dialogs and menus by key. i18n_init must run first: it reads the tables, chooses the current
 * language and builds the language list. Lookups then try the current table and after it the
 * English one; a dialog or menu text found in neither stays as it is, while i18n_string returns
 * the key itself. Pointers to table texts and to the list last until the next i18n_init.
 */
#include "platform/i18n/i18n.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/i18n/translation_table.h"

namespace {

struct Library {
  CRITICAL_SECTION lock;
  std::vector<std::unique_ptr<TranslationTable>> tables;   // English first
  // Both point into tables, as do the strings in list, so they have to be set anew whenever tables
  // is replaced.
  const TranslationTable* current = nullptr;
  const TranslationTable* english = nullptr;
  std::vector<I18nLanguage> list;
  std::vector<std::unique_ptr<std::u16string>> unknown;   // keys no table knows, returned as themselves
  Library() { InitializeCriticalSection(&lock); }
};

Library& Lib() {
  static Library library;
  return library;
}

// Table keys are looked up as narrow text. Each unit outside ASCII becomes '?', and a null key
// gives an empty string.
std::string Narrow(const WCHAR* key) {
  std::string s;
  for (; key != nullptr && *key != 0; ++key) s += *key < 0x80 ? static_cast<char>(*key) : '?';
  return s;
}

bool ReadWholeFile(const WCHAR* path, std::string* bytes) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  // Files of 16 MiB (16,777,216 bytes) or more are refused, which also keeps the size within the
  // DWORD that ReadFile takes.
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (16 << 20);
  if (ok) {
    bytes->resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file counts as read; a short read counts as a failure.
    ok = bytes->empty() ||
         (ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) && read == bytes->size());
  }
  CloseHandle(file);
  return ok;
}

// The two-letter (or script) code of the user's interface language.
std::string UserLanguageCode() {
  const LANGID id = GetUserDefaultUILanguage();
  switch (PRIMARYLANGID(id)) {
    case LANG_CHINESE: {
      const WORD sub = SUBLANGID(id);
      // Chinese is told apart by script, not by language code: Taiwan, Hong Kong and Macau get
      // "hant", the rest "hans".
      return sub == SUBLANG_CHINESE_TRADITIONAL || sub == SUBLANG_CHINESE_HONGKONG || sub == SUBLANG_CHINESE_MACAU
                 ? "hant"
                 : "hans";
    }
    default: {
      WCHAR name[16] = {};
      if (GetLocaleInfoW(MAKELCID(id, SORT_DEFAULT), LOCALE_SISO639LANGNAME, name, 16) > 0) return Narrow(name);
      return "en";
    }
  }
}

const std::u16string* Lookup(const Library& lib, const std::string& key) {
  if (lib.current != nullptr)
    if (const auto* text = lib.current->Find(key)) return text;
  // The second test avoids searching the same table twice when English is the current language.
  if (lib.english != nullptr && lib.english != lib.current)
    if (const auto* text = lib.english->Find(key)) return text;
  return nullptr;
}

const WCHAR* AsWide(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

struct DialogContext {
  const Library* lib;
  std::string prefix;
};

BOOL CALLBACK TranslateControl(HWND control, LPARAM param) {
  const auto* ctx = reinterpret_cast<const DialogContext*>(param);
  const int id = GetDlgCtrlID(control);
  // The key is the dialog's prefix plus the control id: "about." and 1001 give "about.1001".
  if (const auto* text = Lookup(*ctx->lib, ctx->prefix + std::to_string(id))) SetWindowTextW(control, AsWide(*text));
  return TRUE;
}

void TranslateMenu(const Library& lib, HMENU menu) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    WCHAR english[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STRING;
    info.dwTypeData = english;
    info.cch = 255;
    if (!GetMenuItemInfoW(menu, i, TRUE, &info) || (info.fType & MFT_SEPARATOR)) continue;
    // A pop-up has no command id: its key is its English text, spaces written as '_' ("menu.&Move_Watermark").
    std::string key = info.hSubMenu != nullptr ? "menu." + Utf16ToUtf8(reinterpret_cast<const char16_t*>(english))
                                               : "menu." + std::to_string(info.wID);
    // The key comes from the text the menu holds now, so captions of pop-ups must still be the
    // English ones when this runs.
    if (info.hSubMenu != nullptr) std::replace(key.begin(), key.end(), ' ', '_');
    if (const auto* text = Lookup(lib, key)) {
      MENUITEMINFOW set{};
      set.cbSize = sizeof set;
      set.fMask = MIIM_STRING;
      set.dwTypeData = const_cast<WCHAR*>(AsWide(*text));
      SetMenuItemInfoW(menu, i, TRUE, &set);
    }
    // Runs even when the pop-up's own caption has no translation.
    if (info.hSubMenu != nullptr) TranslateMenu(lib, info.hSubMenu);
  }
}

}   // namespace

extern "C" BOOL WINAPI i18n_init(const char* folder, const char* language) {
  Library& lib = Lib();
  std::vector<std::unique_ptr<TranslationTable>> tables;
  // Paths are formatted into MAX_PATH buffers: a folder (or a file in it) too long to fit is not searched.
  const char* dir = folder != nullptr ? folder : ".";
  const int dirLength = lstrlenA(dir);
  WCHAR pattern[MAX_PATH];
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW found;
  // The suffix "\*.lng" has 6 characters and the terminator is the seventh.
  if (dirLength + 7 < MAX_PATH) {
    wsprintfW(pattern, L"%S\\*.lng", dir);
    find = FindFirstFileW(pattern, &found);
  }
  if (find != INVALID_HANDLE_VALUE) {
    do {
      // The 2 stands for the backslash and the terminator.
      if (dirLength + 2 + lstrlenW(found.cFileName) > MAX_PATH) continue;
      WCHAR path[MAX_PATH];
      wsprintfW(path, L"%S\\%s", dir, found.cFileName);
      std::string bytes;
      auto table = std::make_unique<TranslationTable>();
      // A file that cannot be read or parsed is left out; the others still load.
      if (ReadWholeFile(path, &bytes) && ParseTranslationTable(bytes, table.get())) tables.push_back(std::move(table));
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) {
    // Codes "de", "en", "ar" are sorted as "en", "ar", "de".
    return (a->code == "en") != (b->code == "en") ? a->code == "en" : a->code < b->code;
  });

  // A null language, or "auto" in upper or lower case, means the user's interface language.
  std::string wanted = language != nullptr && lstrcmpiA(language, "auto") != 0 ? language : UserLanguageCode();
  EnterCriticalSection(&lib.lock);
  lib.tables = std::move(tables);
  lib.english = lib.current = nullptr;
  lib.list.clear();
  for (const auto& t : lib.tables) {
    if (t->code == "en") lib.english = t.get();
    if (t->code == wanted) lib.current = t.get();
    lib.list.push_back({t->code.c_str(), AsWide(t->name), AsWide(t->second_name)});
  }
  // The null entry ends the list for callers, who get no count.
  lib.list.push_back({nullptr, nullptr, nullptr});
  // An unknown language falls back to English. Without an English table either, the result is
  // FALSE, though the list may hold other languages.
  if (lib.current == nullptr) lib.current = lib.english;
  const BOOL ok = lib.current != nullptr;
  LeaveCriticalSection(&lib.lock);
  return ok;
}

extern "C" const char* WINAPI i18n_current() {
  const Library& lib = Lib();
  return lib.current != nullptr ? lib.current->code.c_str() : "en";
}

extern "C" const I18nLanguage* WINAPI i18n_list() {
  Library& lib = Lib();
  // Before i18n_init, callers still get a list they can walk: just its end mark.
  if (lib.list.empty()) lib.list.push_back({nullptr, nullptr, nullptr});
  return lib.list.data();
}

extern "C" const WCHAR* WINAPI i18n_string(const WCHAR* key) {
  static const WCHAR kEmpty[] = {0};
  if (key == nullptr) return kEmpty;
  Library& lib = Lib();
  if (const auto* text = Lookup(lib, Narrow(key))) return AsWide(*text);
  // A key that no table knows reads as itself; keep one copy per key so the pointer stays valid.
  EnterCriticalSection(&lib.lock);
  const auto* k16 = reinterpret_cast<const char16_t*>(key);
  auto it = std::find_if(lib.unknown.begin(), lib.unknown.end(), [&](const auto& s) { return *s == k16; });
  // Each string is allocated on its own, so growth of the vector does not move the text already
  // handed out.
  if (it == lib.unknown.end()) it = lib.unknown.insert(lib.unknown.end(), std::make_unique<std::u16string>(k16));
  const WCHAR* result = AsWide(**it);
  LeaveCriticalSection(&lib.lock);
  return result;
}

extern "C" void WINAPI i18n_dialog(HWND dialog, const WCHAR* key) {
  if (dialog == nullptr || key == nullptr) return;
  const Library& lib = Lib();
  DialogContext ctx{&lib, Narrow(key)};
  // The bare key names the caption; the dot is added only afterwards, for the keys of the
  // controls.
  if (const auto* caption = Lookup(lib, ctx.prefix)) SetWindowTextW(dialog, AsWide(*caption));
  ctx.prefix += '.';
  EnumChildWindows(dialog, TranslateControl, reinterpret_cast<LPARAM>(&ctx));
}

extern "C" void WINAPI i18n_dlgtext(HWND control, const WCHAR* key) {
  if (control != nullptr && key != nullptr) SetWindowTextW(control, i18n_string(key));
}

extern "C" void WINAPI i18n_menu(HMENU menu) {
  if (menu != nullptr) TranslateMenu(Lib(), menu);
}
