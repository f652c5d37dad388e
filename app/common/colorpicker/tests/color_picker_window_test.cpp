// The colour picker as a user meets it, with the texts of i18n.dll and translation tables of the
// test's own: the button's popup, then "other colours" with the dialog and its two pages.
// clang-format off
#include <windows.h>
// clang-format on

#include <string>
#include <utility>
#include <vector>

#include "app/common/colorpicker/color_button.h"
#include "platform/i18n/i18n.h"
#include "tests/support/snapshot.h"
#include "tests/support/win_gtest.h"
#include "tests/support/win_pump.h"
#include "tests/win_paths.h"

namespace {

using zv::test::PumpMessagesUntil;
using zv::test::U16;

class PickerTestApp : public CWinApp {
 public:
  PickerTestApp() : CWinApp(L"ColorPickerWindowTest") {}
};
PickerTestApp g_app;

struct Api {
  decltype(&i18n_init) init = nullptr;
  decltype(&i18n_current) current = nullptr;
  decltype(&i18n_string) string = nullptr;
} g_api;

// As the application asks the library: no text when it answers the key itself.
const WCHAR* Lookup(const char* key) {
  static std::u16string wide;
  wide.assign(key, key + lstrlenA(key));
  const WCHAR* text = g_api.string(reinterpret_cast<LPCWSTR>(wide.c_str()));
  return text != nullptr && U16(text) != wide ? text : nullptr;
}
const char* Language() {
  return g_api.current();
}

std::u16string WindowText(HWND wnd) {
  WCHAR buffer[256] = {};
  ::GetWindowTextW(wnd, buffer, 256);
  return U16(buffer);
}

// The texts of the labels (id 65535) of a window, in order.
std::vector<std::u16string> Labels(HWND parent) {
  std::vector<std::u16string> out;
  for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    if (::GetDlgCtrlID(child) == 0xFFFF) out.push_back(WindowText(child));
  return out;
}

// The standard and the custom page, or nulls.
std::vector<HWND> Pages(HWND dialog) {
  std::vector<HWND> out(2);
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    CWnd* page = CWnd::FromHandlePermanent(child);
    if (DYNAMIC_DOWNCAST(CMFCStandardColorsPropertyPage, page)) out[0] = child;
    if (DYNAMIC_DOWNCAST(CMFCCustomColorsPropertyPageEx, page)) out[1] = child;
  }
  return out;
}

// What the dialog showed, read while it ran.
struct Seen {
  std::u16string title, ok, cancel, select, tab0, tab1;
  std::vector<std::u16string> labels, standard_labels, custom_labels;
  bool own_class = false;
  bool custom_shown = false;
  const char* shot = nullptr;
  int step = 0;
};
Seen* s_seen = nullptr;

std::u16string TabText(HWND tabs, int i) {
  WCHAR buffer[64] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = buffer;
  item.cchTextMax = 64;
  ::SendMessageW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
  return U16(buffer);
}

// Reads the dialog, clicks the second tab, then a colour cell of the first page, then OK.
void CALLBACK DriveDialog(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = ::GetActiveWindow();
  WCHAR cls[64] = {};
  if (!dialog || !::GetClassNameW(dialog, cls, 64) || lstrcmpW(cls, L"#32770") != 0) return;
  Seen& s = *s_seen;
  HWND tabs = ::GetDlgItem(dialog, CMFCColorDialog::IDC_TABS);
  const std::vector<HWND> pages = Pages(dialog);
  if (!tabs || !pages[0] || !pages[1]) return;
  if (s.step == 0) {
    s.own_class = DYNAMIC_DOWNCAST(CMFCColorDialogEx, CWnd::FromHandlePermanent(dialog)) != nullptr;
    s.title = WindowText(dialog);
    s.ok = WindowText(::GetDlgItem(dialog, IDOK));
    s.cancel = WindowText(::GetDlgItem(dialog, IDCANCEL));
    s.select = WindowText(::GetDlgItem(dialog, CMFCColorDialog::IDC_SELECT));
    s.tab0 = TabText(tabs, 0);
    s.tab1 = TabText(tabs, 1);
    s.labels = Labels(dialog);
    s.standard_labels = Labels(pages[0]);
    s.custom_labels = Labels(pages[1]);
    if (s.shot) SaveWindowPicture(dialog, s.shot);
    // the user clicks the second tab
    RECT item{};
    ::SendMessageW(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    ::PostMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(tabs, WM_LBUTTONUP, 0, at);
    s.step = 1;
  } else if (s.step == 1 && ::IsWindowVisible(pages[1])) {
    s.custom_shown = true;
    // back on the first page, the user picks the sixth cell and confirms
    auto* dlg = static_cast<CMFCColorDialog*>(CWnd::FromHandlePermanent(dialog));
    dlg->SetActivePage(0);
    auto* bar = static_cast<CMFCColorBar*>(CWnd::FromHandlePermanent(::GetDlgItem(pages[0], 1011)));
    if (!bar) return;
    const CPoint p = bar->GetCellRect(5).CenterPoint();
    bar->PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    bar->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    s.step = 2;
  }
}

class CHostWnd : public CFrameWnd {};

class ColorPicker : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = LoadBuiltModule(u"i18n.dll");
    ASSERT_NE(module_, nullptr);
    g_api.init = reinterpret_cast<decltype(g_api.init)>(::GetProcAddress(module_, "i18n_init"));
    g_api.current = reinterpret_cast<decltype(g_api.current)>(::GetProcAddress(module_, "i18n_current"));
    g_api.string = reinterpret_cast<decltype(g_api.string)>(::GetProcAddress(module_, "i18n_string"));
    ASSERT_TRUE(g_api.init && g_api.current && g_api.string);
    ::GetTempPathA(MAX_PATH, folder_);
    lstrcatA(folder_, "zv_color_picker_test");
    ::CreateDirectoryA(folder_, nullptr);
    // English: one label of the custom page differs from the built-in text, and a dialog title that
    // must not be used in English.
    Write("en.lng", "@language en English\nids_color_colors=Colours of the test\nids_color_hue=H&ue (test):\n");
    // German: every text but the select button's; an empty Cancel text.
    Write("de.lng",
          "@language de Deutsch | German\n"
          "ids_colorbutton_default=Automatisch\nids_colorbutton_other=Weitere Farben...\n"
          "ids_color_colors=Farben\nids_ok=\xc3\x9c"
          "bernehmen\nids_color_cancel=\n"
          "ids_color_standard=Standardfarben\nids_color_custom=Benutzerdefiniert\n"
          "ids_color_new=Neu\nids_color_current=Aktuell\nids_color_colorscolon=Farben:\n"
          "ids_color_hue=&Farbton:\nids_color_saturation=&S\xc3\xa4ttigung:\nids_color_luminence=&Helligkeit:\n"
          "ids_color_red=&Rot:\nids_color_green=&Gr\xc3\xbcn:\nids_color_blue=B&lau:\n");
  }
  static void TearDownTestSuite() {
    for (const char* name : {"en.lng", "de.lng"}) {
      char path[MAX_PATH];
      wsprintfA(path, "%s\\%s", folder_, name);
      ::DeleteFileA(path);
    }
    ::RemoveDirectoryA(folder_);
  }
  static void Write(const char* name, const char* text) {
    char path[MAX_PATH];
    wsprintfA(path, "%s\\%s", folder_, name);
    HANDLE f = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(f, text, lstrlenA(text), &written, nullptr);
    ::CloseHandle(f);
  }
  void SetUp() override {
    if (!::GetDC(nullptr)) GTEST_SKIP() << "no display";
    SetColorPickerTexts({&Lookup, &Language});
    host = new CHostWnd;
    ASSERT_TRUE(host->Create(nullptr, L"Picker", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(40, 40, 440, 340)));
    g_app.m_pMainWnd = host;
  }
  void TearDown() override {
    g_app.m_pMainWnd = nullptr;
    if (host) host->DestroyWindow();
    zv::test::PumpMessages(50);
    SetColorPickerTexts({});
  }

  // Opens the popup with a posted click and clicks a cell; once more when the popup closed early
  // because another window took the foreground.
  static CMFCColorBarEx* OpenPopup(CColorButton& button) {
    button.GetTopLevelParent()->SetForegroundWindow();
    button.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    if (!PumpMessagesUntil([&] { return button.GetPopup() && button.GetPopup()->GetColorBar(); })) return nullptr;
    return DYNAMIC_DOWNCAST(CMFCColorBarEx, button.GetPopup()->GetColorBar());
  }
  static void Choose(CColorButton& button, int cell, COLORREF before) {
    for (int attempt = 0; attempt < 3 && button.GetColor() == before; ++attempt) {
      CMFCColorBarEx* bar = OpenPopup(button);
      ASSERT_NE(bar, nullptr);
      const CPoint p = bar->GetCellRect(cell).CenterPoint();
      bar->PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
      bar->PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
      ASSERT_TRUE(PumpMessagesUntil([&] { return button.GetPopup() == nullptr; }, 30000));
    }
  }

  CHostWnd* host = nullptr;
  static HMODULE module_;
  static char folder_[MAX_PATH];
};
HMODULE ColorPicker::module_ = nullptr;
char ColorPicker::folder_[MAX_PATH] = {};

TEST_F(ColorPicker, ShowsTheTranslationsTextsAndKeepsTheFrameworksWhereThereAreNone) {
  using V = std::vector<std::u16string>;
  struct Case {
    const char* language;
    std::u16string automatic, other, title, ok, cancel, select, tab0, tab1;
    V labels, standard_labels, custom_labels;
    const char* shot;
  };
  const Case cases[] = {
      {"de", u"Automatisch", u"Weitere Farben...", u"Farben", u"\u00DCbernehmen", u"Cancel", u"&Select",
       u"Standardfarben", u"Benutzerdefiniert", V{u"Neu", u"Aktuell"}, V{u"Farben:"},
       V{u"Farben:", u"&Farbton:", u"&S\u00E4ttigung:", u"&Helligkeit:", u"&Rot:", u"&Gr\u00FCn:", u"B&lau:"},
       "color-dialog-german"},
      // English keeps the dialog's texts; the custom page's labels are still looked up
      {"en", u"Automatic", u"Other...", u"Colors", u"OK", u"Cancel", u"&Select", u"Standard", u"Custom",
       V{u"New", u"Current"}, V{u"Colors:"},
       V{u"Colors:", u"H&ue (test):", u"&Saturation:", u"&Luminence:", u"&Red:", u"&Green:", u"&Blue:"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE(g_api.init(folder_, c.language));
    CColorButton button(RGB(1, 2, 3), 5);
    ASSERT_TRUE(button.Create(L"", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, CRect(10, 10, 90, 34), host, 500));
    EXPECT_EQ(button.GetAutomaticColor(), RGB(1, 2, 3));

    // the popup's two buttons
    CMFCColorBarEx* bar = OpenPopup(button);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(U16(bar->GetAutomaticText()), c.automatic);
    EXPECT_EQ(U16(bar->GetOtherText()), c.other);
    bar->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return button.GetPopup() == nullptr; }));

    // a colour cell, then the automatic button: the automatic colour, shown as -1
    std::vector<COLORREF> defaults;
    CMFCColorButton::FillDefaultColors(defaults);
    Choose(button, 0, static_cast<COLORREF>(-1));
    EXPECT_EQ(button.GetColor(), defaults[0]);
    Choose(button, CMFCColorBar::kAuto, defaults[0]);
    EXPECT_EQ(button.GetColor(), static_cast<COLORREF>(-1));

    // other colours: the dialog, read while it runs, then a cell of its first page and OK
    Seen seen;
    seen.shot = c.shot;
    s_seen = &seen;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, DriveDialog);
    Choose(button, CMFCColorBar::kOther, static_cast<COLORREF>(-1));
    ::KillTimer(nullptr, timer);
    s_seen = nullptr;
    EXPECT_TRUE(seen.own_class);
    EXPECT_EQ(seen.title, c.title);
    EXPECT_EQ(seen.ok, c.ok);
    EXPECT_EQ(seen.cancel, c.cancel);
    EXPECT_EQ(seen.select, c.select);
    EXPECT_EQ(seen.tab0, c.tab0);
    EXPECT_EQ(seen.tab1, c.tab1);
    EXPECT_EQ(seen.labels, c.labels);
    EXPECT_EQ(seen.standard_labels, c.standard_labels);
    EXPECT_EQ(seen.custom_labels, c.custom_labels);
    EXPECT_TRUE(seen.custom_shown);
    EXPECT_EQ(button.GetColor(), defaults[5]);
    button.DestroyWindow();
  }
}

TEST_F(ColorPicker, AButtonAskingForTheSystemDialogGetsIt) {
  ASSERT_TRUE(g_api.init(folder_, "de"));
  CColorButton button;
  ASSERT_TRUE(button.Create(L"", WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 90, 34), host, 501));
  for (const BOOL alternative : {TRUE, FALSE}) {
    button.EnableOtherButton(L"Other", alternative);
    CMFCColorBarEx* bar = OpenPopup(button);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->m_bStdColorDlg, !alternative);
    bar->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return button.GetPopup() == nullptr; }));
  }
}

}   // namespace
