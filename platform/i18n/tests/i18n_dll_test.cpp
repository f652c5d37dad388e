// i18n.dll as the application uses it: loaded by name, initialised with a folder of tables and a
// language, then asked for texts, dialogs and menus.
#include <windows.h>

#include <string>

#include "platform/i18n/i18n.h"
#include "tests/support/win_gtest.h"
#include "tests/win_paths.h"

namespace {

// The pointer types come from the declarations in i18n.h, so a changed signature there reaches the
// calls in these tests at compile time, while GetProcAddress matches by name alone.
struct Api {
  decltype(&i18n_init) init;
  decltype(&i18n_current) current;
  decltype(&i18n_list) list;
  decltype(&i18n_string) string;
  decltype(&i18n_dialog) dialog;
  decltype(&i18n_dlgtext) dlgtext;
  decltype(&i18n_menu) menu;
};

// The tests share one loaded module and one temporary folder of tables. The library keeps its
// language from one test to the next, so each test calls init before it asks for texts.
class I18nDll : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = LoadBuiltModule(u"i18n.dll");
    ASSERT_NE(module_, nullptr);
    api_.init = reinterpret_cast<decltype(api_.init)>(GetProcAddress(module_, "i18n_init"));
    api_.current = reinterpret_cast<decltype(api_.current)>(GetProcAddress(module_, "i18n_current"));
    api_.list = reinterpret_cast<decltype(api_.list)>(GetProcAddress(module_, "i18n_list"));
    api_.string = reinterpret_cast<decltype(api_.string)>(GetProcAddress(module_, "i18n_string"));
    api_.dialog = reinterpret_cast<decltype(api_.dialog)>(GetProcAddress(module_, "i18n_dialog"));
    api_.dlgtext = reinterpret_cast<decltype(api_.dlgtext)>(GetProcAddress(module_, "i18n_dlgtext"));
    api_.menu = reinterpret_cast<decltype(api_.menu)>(GetProcAddress(module_, "i18n_menu"));
    // Checked once here, so that the tests can call through the pointers without testing them for
    // null.
    ASSERT_TRUE(api_.init && api_.current && api_.list && api_.string && api_.dialog && api_.dlgtext && api_.menu);

    // GetTempPathA ends its result with a backslash, so the folder name can follow directly.
    GetTempPathA(MAX_PATH, folder_);
    lstrcatA(folder_, "zv_i18n_test");
    // With a folder left by an earlier run this call fails and changes nothing; Write then
    // replaces the tables in it.
    CreateDirectoryA(folder_, nullptr);
    // ids_only_en is missing from the German table below, which makes it the key that has to fall
    // back to English.
    Write("en.lng",
          "@language en English\nids_hello=Hello %s\nids_only_en=Only English\nIDD_T=Title\nIDD_T.1001=Label\n"
          "menu.100=&Open\nmenu.&File=&File\n");
    Write("de.lng", "@language de Deutsch | German\nids_hello=Hallo %s\nIDD_T=Titel\nIDD_T.1001=Beschriftung\n"
                    "menu.100=\xc3\x96&ffnen\nmenu.&File=&Datei\n");
    Write("broken.lng", "no header here\n");
  }
  // The pointers in api_ lead nowhere once the module is freed. The handle is null when loading
  // failed in the setup.
  static void TearDownTestSuite() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  // Writes the bytes up to the terminating zero, without it; CREATE_ALWAYS empties a file of the
  // same name first.
  static void Write(const char* name, const char* text) {
    char path[MAX_PATH];
    wsprintfA(path, "%s\\%s", folder_, name);
    HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(f, text, lstrlenA(text), &written, nullptr);
    CloseHandle(f);
  }
  // Reads at most 127 characters and the terminator; the zeroed buffer gives an empty string when
  // the window has no text.
  static std::u16string Text(HWND wnd) {
    WCHAR buf[128] = {};
    GetWindowTextW(wnd, buf, 128);
    return reinterpret_cast<const char16_t*>(buf);
  }
  // WCHAR and char16_t are both 16-bit units on Windows, so the text is viewed in place, not
  // copied, and lives only as long as the library's pointer.
  static const char16_t* U(const WCHAR* s) { return reinterpret_cast<const char16_t*>(s); }

  static HMODULE module_;
  static Api api_;
  static char folder_[MAX_PATH];
};

HMODULE I18nDll::module_ = nullptr;
Api I18nDll::api_{};
char I18nDll::folder_[MAX_PATH] = {};

TEST_F(I18nDll, TextsComeFromTheLanguageThenEnglishThenTheKey) {
  ASSERT_TRUE(api_.init(folder_, "de"));
  EXPECT_STREQ(api_.current(), "de");
  EXPECT_EQ(std::u16string(U(api_.string(L"ids_hello"))), u"Hallo %s");
  EXPECT_EQ(std::u16string(U(api_.string(L"ids_only_en"))), u"Only English");
  EXPECT_EQ(std::u16string(U(api_.string(L"ids_nowhere"))), u"ids_nowhere");
  // A null key must still give a pointer that callers can use.
  EXPECT_NE(api_.string(nullptr), nullptr);

  const I18nLanguage* list = api_.list();
  ASSERT_STREQ(list[0].code, "en");
  ASSERT_STREQ(list[1].code, "de");
  EXPECT_EQ(std::u16string(U(list[1].secondName)), u"German");
  EXPECT_EQ(list[2].code, nullptr);   // the table without a header is not a language

  // init succeeds here although no table is called "xx".
  ASSERT_TRUE(api_.init(folder_, "xx"));   // an unknown language falls back to English
  EXPECT_STREQ(api_.current(), "en");
}

TEST_F(I18nDll, AFolderTooLongForAPathLoadsNoTableAndKeysStand) {
  // The last folder name alone has 400 characters, more than MAX_PATH (260), however short the
  // temporary path is.
  std::string longFolder(std::string(folder_) + "\\" + std::string(400, 'a'));
  api_.init(longFolder.c_str(), "de");
  // Getting the key back also shows that tables loaded by an earlier test no longer answer.
  EXPECT_EQ(std::u16string(U(api_.string(L"ids_hello"))), u"ids_hello");
  ASSERT_TRUE(api_.init(folder_, "de"));   // the real folder still loads
  EXPECT_EQ(std::u16string(U(api_.string(L"ids_hello"))), u"Hallo %s");
}

TEST_F(I18nDll, TranslatesDialogsControlsAndMenus) {
  ASSERT_TRUE(api_.init(folder_, "de"));
  // Plain STATIC windows serve as dialog and controls, since only window texts and control ids
  // matter here.
  HWND dlg = CreateWindowExW(0, L"STATIC", L"Title", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(dlg, nullptr);
  // For a child window the menu argument carries the control id, so this label is looked up as
  // "IDD_T.1001".
  HWND label = CreateWindowExW(0, L"STATIC", L"Label", WS_CHILD, 0, 0, 100, 20, dlg,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(1001)), nullptr, nullptr);
  // No table has "IDD_T.1002", so this control must keep its text instead of showing the key.
  HWND other = CreateWindowExW(0, L"STATIC", L"Keep", WS_CHILD, 0, 20, 100, 20, dlg,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(1002)), nullptr, nullptr);
  api_.dialog(dlg, L"IDD_T");
  EXPECT_EQ(Text(dlg), u"Titel");
  EXPECT_EQ(Text(label), u"Beschriftung");
  EXPECT_EQ(Text(other), u"Keep");
  api_.dlgtext(other, L"ids_hello");
  EXPECT_EQ(Text(other), u"Hallo %s");
  // Destroys both child windows as well.
  DestroyWindow(dlg);

  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 100, L"&Open");
  AppendMenuW(file, MF_STRING, 101, L"Untranslated");
  // From here the bar owns the pop-up, and DestroyMenu(bar) frees both.
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
  api_.menu(bar);
  WCHAR text[64];
  // The pop-up is read by position because it was added with a menu handle in place of a command
  // id.
  GetMenuStringW(bar, 0, text, 64, MF_BYPOSITION);
  EXPECT_EQ(std::u16string(U(text)), u"&Datei");
  GetMenuStringW(file, 100, text, 64, MF_BYCOMMAND);
  EXPECT_EQ(std::u16string(U(text)), u"\u00d6&ffnen");
  GetMenuStringW(file, 101, text, 64, MF_BYCOMMAND);
  EXPECT_EQ(std::u16string(U(text)), u"Untranslated");
  DestroyMenu(bar);
}

TEST_F(I18nDll, ShippedEnglishTableLoads) {
  std::u16string bin = DosFolderFromEnv("ZV_BIN_DIR");
  std::string folder;
  // Narrowing keeps a character's value only in the ASCII range, so the path has to be plain
  // ASCII.
  for (char16_t c : bin) folder += static_cast<char>(c);
  // No separator is added, so the folder must already end with one.
  folder += "..\\i18n";
  // "auto" follows the user's interface language, so the next check needs that to be English or a
  // language without a shipped table.
  ASSERT_TRUE(api_.init(folder.c_str(), "auto"));
  EXPECT_STREQ(api_.current(), "en");
  EXPECT_EQ(std::u16string(U(api_.string(L"ids_zoltview_title"))), u"ZoltView");
}

}   // namespace
