// The preferences sheet, the overlay pages, the about box and the watermark and address dialogs as a
// user works them: pages listed by mode, posted typing and clicks, Apply and Cancel, and what reaches
// the settings, the overlay records and the message boxes.
// clang-format off
#include <windows.h>
// clang-format on
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/common/scope_messages.h"
#include "app/shell/prefs/about_dlg.h"
#include "app/shell/prefs/overlay_pages.h"
#include "app/shell/prefs/prefs_res.h"
#include "app/shell/prefs/prefs_sheet.h"
#include "app/shell/prefs/watermark_dlg.h"
#include "app/shell/startup/program_libraries.h"
#include "app/shell/startup/scope_app.h"
#include "app/shell/update/mxupdate.h"
#include "app/views/edit/ui/ruler_res.h"
#include "app/views/naming/naming_res.h"
#include "tests/support/dialog_player.h"
#include "tests/support/snapshot.h"
#include "tests/support/win_gtest.h"
#include "tests/support/win_pump.h"

// Drives real windows on the desktop and checks what they leave behind: values in the registry,
// the program's global settings, and the text of message boxes. Sheets and dialogs shown without a
// modal loop share the test's thread, so a test posts input, pumps messages so that it is handled,
// and then looks at the result. Modal dialogs are handed to PlayDialog as a list of steps plus a
// call that opens them. The Prefs fixture clears the registry key and resets the product, settings
// and format globals before a test, so stored values and modes must be set up before the window
// that reads them is created.
CScopeApp theApp;

namespace {

using zv::test::PumpMessages;
using zv::test::PumpMessagesUntil;
using zv::test::U16;

constexpr WCHAR kRegistryKey[] = L"ZvPrefsTest";
constexpr WCHAR kAppKey[] = L"Software\\ZvPrefsTest\\ZoltView";

// ---- message boxes, read and confirmed by a timer ----

std::vector<std::u16string>* s_boxes = nullptr;
// Runs whenever a message loop on this thread dispatches the timer, including the loop inside the
// message box itself. That is how a box gets answered while the test is still waiting in a pump.
void CALLBACK ConfirmBox(HWND, UINT, UINT_PTR, DWORD) {
  HWND box = ::FindWindowW(L"#32770", L"ZoltView");
  // The property marks a box that has been counted. The timer ticks every 30 ms and may come round
  // again before the posted IDOK closes the box; without the mark one box could be recorded twice
  // and the tests that expect exactly one would fail.
  if (box == nullptr || !::IsWindowVisible(box) || ::GetPropW(box, L"zv_seen")) return;
  ::SetPropW(box, L"zv_seen", reinterpret_cast<HANDLE>(1));
  std::u16string text;
  WCHAR cls[32] = {}, buf[512] = {};
  for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    ::GetClassNameW(child, cls, 32);
    // A Static without text is passed over; if several have text, the last one is kept.
    if (lstrcmpiW(cls, L"Static") == 0 && ::GetWindowTextW(child, buf, 512) > 0) text = U16(buf);
  }
  // KillTimer does not take back a tick that is already queued, so one may arrive after the watch
  // has ended and the pointer is null.
  if (s_boxes != nullptr) s_boxes->push_back(text);
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
}
// Records and confirms message boxes for as long as it is in scope. There is one global pointer to
// the list, so only one watch may live at a time: a second would take over the recording, and its
// end would leave the first without any.
struct BoxWatch {
  std::vector<std::u16string> boxes;
  UINT_PTR timer;
  // With no window, SetTimer ignores the id passed in and returns a new one, which the destructor
  // needs to stop the timer. The pointer is set before any message is dispatched, so the first
  // tick already finds the list.
  BoxWatch() : timer(::SetTimer(nullptr, 0, 30, ConfirmBox)) { s_boxes = &boxes; }
  ~BoxWatch() {
    ::KillTimer(nullptr, timer);
    s_boxes = nullptr;
  }
};

// ---- posted input ----

void Type(HWND edit, const wchar_t* text) {
  ::PostMessageW(edit, EM_SETSEL, 0, -1);
  ::PostMessageW(edit, WM_CHAR, VK_BACK, 1);
  // Characters go through the edit's own WM_CHAR handling, so the page hears of the change as it
  // does when a user types. An empty text posts nothing here and leaves the field cleared by the
  // select-all and backspace above.
  for (const wchar_t* p = text; *p; ++p) ::PostMessageW(edit, WM_CHAR, *p, 1);
  // The messages are only queued so far; without this pump the next check would read the old text.
  PumpMessages(60);
}
// The click is handled inside the pump. If it opens a message box, the call does not come back
// until the box is closed, so a BoxWatch has to exist beforehand.
void Click(HWND button) {
  ::PostMessageW(button, BM_CLICK, 0, 0);
  PumpMessages(150);
}
void Key(HWND target, UINT vk, int times = 1) {
  // The key-up carries a repeat count of 1 with bits 30 and 31 set, which is how Windows marks a
  // key that was down and is now released.
  for (int i = 0; i < times; ++i) {
    ::PostMessageW(target, WM_KEYDOWN, vk, 1);
    ::PostMessageW(target, WM_KEYUP, vk, 0xC0000001);
  }
  PumpMessages(100);
}
// Reads at most 511 characters. The buffer starts zeroed, so a window that gives no text yields an
// empty string.
std::u16string Text(HWND w) {
  WCHAR buf[512] = {};
  ::GetWindowTextW(w, buf, 512);
  return U16(buf);
}
// Folds decimal digits from the left: "12" gives 0 * 10 + 1 = 1, then 1 * 10 + 2 = 12. Nothing is
// checked, so the text must hold digits only; an empty text gives 0.
UINT Number(const wchar_t* text) {
  UINT n = 0;
  for (const wchar_t* p = text; *p; ++p) n = n * 10 + static_cast<UINT>(*p - L'0');
  return n;
}
// IsWindowVisible also looks at the parents, so this is true only while the dialog itself is on
// screen. A control that does not exist counts as not shown.
bool Shown(HWND dialog, int id) {
  return ::IsWindowVisible(::GetDlgItem(dialog, id)) != FALSE;
}
// A control that does not exist counts as disabled, because GetDlgItem then returns null.
bool Enabled(HWND dialog, int id) {
  return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE;
}

std::vector<std::u16string> ListTitles(CMFCPropertySheet& sheet) {
  std::vector<std::u16string> titles;
  CListBox* list = sheet.GetNavigationList();
  // A sheet without a navigation list gives no titles, so the comparison in the test fails instead
  // of the helper crashing.
  if (list == nullptr) return titles;
  const int n = static_cast<int>(list->SendMessage(LB_GETCOUNT));
  for (int i = 0; i < n; ++i) {
    WCHAR buf[128] = {};
    // LB_GETTEXT is not told the size of the buffer, so 128 characters must hold the longest title
    // and its terminator.
    list->SendMessage(LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
    titles.push_back(U16(buf));
  }
  return titles;
}

// The values written under a section of the settings, by name.
std::set<std::u16string> ValuesOf(const WCHAR* section) {
  std::set<std::u16string> names;
  std::u16string path = U16(kAppKey) + u"\\" + U16(section);
  HKEY key = nullptr;
  // A missing key and a key without values both give an empty set, so tests can use empty() to
  // mean that nothing was written.
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(path.c_str()), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[128] = {};
    // Set again on each round, because RegEnumValueW replaces it with the length of the name it
    // returned.
    DWORD size = 128;
    if (::RegEnumValueW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.insert(U16(name));
  }
  ::RegCloseKey(key);
  return names;
}
// The sections that hold a value (reading a section may create its key).
std::set<std::u16string> Sections() {
  std::set<std::u16string> names;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kAppKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[128] = {};
    DWORD size = 128;
    if (::RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (!ValuesOf(name).empty()) names.insert(U16(name));
  }
  ::RegCloseKey(key);
  return names;
}

// A sheet shown without a modal loop, so that the test drives it between pumps.
template <class Sheet>
bool Show(Sheet& sheet) {
  if (!sheet.Create(nullptr)) return false;
  sheet.ShowWindow(SW_SHOW);
  // Gives the new sheet time to finish creating and painting itself before a test reads controls
  // or takes a picture.
  PumpMessages(150);
  return sheet.m_hWnd != nullptr;
}
// The sheet creates a page's window when the page is first shown, so call this again after
// SetActivePage. The handle then stays with the page, which lets tests compare handles to see that
// a refused Apply did not leave it.
HWND CurrentPage(CPropertySheet& sheet) {
  return PropSheet_GetCurrentPageHwnd(sheet.m_hWnd);
}
// A page that refuses its input opens its message box within this call, so a test that expects a
// refusal creates its BoxWatch first.
void Apply(CPropertySheet& sheet) {
  Click(::GetDlgItem(sheet.m_hWnd, 0x3021));   // the sheet's Apply button
  PumpMessages(150);
}

void SaveBmp(HWND w, const char* name) {
  SaveWindowPicture(w, name);
}

// Gives the tests one application name and one registry key of their own, and puts the globals
// back to known values before each test.
class Prefs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    delete[] const_cast<LPWSTR>(theApp.m_pszAppName);
    // Nine characters: the eight letters of the name and the terminator.
    auto* name = new WCHAR[9];
    lstrcpyW(name, L"ZoltView");
    theApp.m_pszAppName = name;
    // MFC builds the settings path from this key and the application name,
    // Software\ZvPrefsTest\ZoltView, which must stay equal to kAppKey. The name therefore has to
    // be set first. ConfirmBox also depends on it, as it looks for boxes with that title.
    theApp.SetRegistryKey(kRegistryKey);
    InitCommonControls();
    // The codec library, as the program loads it at start: the naming pages list the types it writes.
    LoadLibraryW(L"pictio.dll");
  }
  // Removes the parent of kAppKey, so that no empty key stays behind under Software.
  static void TearDownTestSuite() { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZvPrefsTest"); }
  void SetUp() override {
    if (!::GetDC(nullptr)) GTEST_SKIP() << "no display";
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kAppKey);
    // The structures are replaced whole, so a mode, address or version set by one test does not
    // reach the next.
    zv::g_Product = {};
    zv::g_Product.app_name = "ZoltView";
    zv::g_Settings = {};
    zv::g_Settings.header = u"&f";
    zv::g_Settings.footer = u"Page &p of &P";
    // The file page test counts on exactly these two rows, both switched on.
    zv::g_SaveFormats = {{u"tft", u"TFT", u"TFT", true}, {u"bmp", u"Windows Bitmap", u"BMP", true}};
  }
  // Handles what is still queued for windows that have just closed, before the next test starts
  // pumping.
  void TearDown() override { PumpMessages(50); }
};

TEST_F(Prefs, PagesFollowTheModeAndARulerOpensTheGridsPage) {
  const struct {
    bool astro;
    std::vector<std::u16string> titles;
    // Zero-based place of Grids in the titles: after Quick Save, File and Print it is 3, after
    // Record, Batch Record, Capture and File it is 4.
    int grids;
  } kModes[] = {
      {false, {u"Quick Save", u"File", u"Print", u"Grids", u"Cursor", u"Capture", u"Misc"}, 3},
      {true, {u"Record", u"Batch Record", u"Capture", u"File", u"Grids", u"Video", u"Misc"}, 4},
  };
  for (const auto& mode : kModes) {
    SCOPED_TRACE(mode.astro ? "astronomy" : "microscope");
    // Must come before the sheet is built, since the mode decides which pages it gets.
    zv::g_Product.astro_mode = mode.astro;
    {
      CPreferencesSheet sheet(nullptr, FALSE, 0);
      ASSERT_TRUE(Show(sheet));
      EXPECT_EQ(ListTitles(sheet), mode.titles);
      SaveBmp(sheet.m_hWnd, mode.astro ? "prefs-astronomy-record" : "prefs-microscope-quicksave");
      // Closed before the ruler command below opens a sheet of its own.
      sheet.DestroyWindow();
    }
    // The ruler's "Settings..." reaches the application, which opens the sheet on its grids page.
    int selected = -1;
    bool grid_controls = false;
    // The command does not return until the sheet is closed, so the step reads the selection and
    // the page while it is open, carries them out in locals and then presses Cancel. The starting
    // values fail the checks if the step does not run.
    zv::test::PlayDialog(L"Preferences", {[&](HWND dlg) {
                           auto* list = ::GetDlgItem(dlg, CMFCPropertySheet::IDC_NAVIGATION_LIST);
                           selected = static_cast<int>(::SendMessageW(list, LB_GETCURSEL, 0, 0));
                           HWND page = PropSheet_GetCurrentPageHwnd(dlg);
                           grid_controls = ::IsWindowVisible(::GetDlgItem(page, IDC_RULER_STYLE)) != FALSE;
                           SaveBmp(dlg, mode.astro ? "prefs-astronomy-grids" : "prefs-microscope-grids");
                           ::PostMessageW(dlg, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
                         }},
                         [] { return theApp.OnCmdMsg(ID_RULER_SETTINGS, CN_COMMAND, nullptr, nullptr); });
    EXPECT_EQ(selected, mode.grids);
    EXPECT_TRUE(grid_controls);
  }
}

TEST_F(Prefs, BatchRecordingRefusesOutOfRangeAndNonNumbers) {
  zv::g_Product.astro_mode = true;
  // The last argument is the zero-based page to open first; in astronomy mode 1 is Batch Record.
  CPreferencesSheet sheet(nullptr, FALSE, 1);
  ASSERT_TRUE(Show(sheet));
  HWND page = CurrentPage(sheet);
  ASSERT_TRUE(::GetDlgItem(page, IDC_BATCH_NUMBER) != nullptr);
  const std::u16string range = u"The value is out of range.", integer = u"Please enter an integer.";
  // The cases sit on both sides of the limits. The number is refused at 1 and 10001 and accepted
  // at 2 and 10000; the interval is refused at 36001 and accepted at 0 and 36000.
  const struct {
    const wchar_t *number, *interval;
    std::u16string message;   // empty: accepted
  } kCases[] = {
      {L"1", L"10", range},    {L"10001", L"10", range}, {L"", L"10", integer}, {L"5", L"", integer},
      {L"5", L"36001", range}, {L"2", L"36000", u""},    {L"10000", L"0", u""},
  };
  for (const auto& c : kCases) {
    // The loop variable refers to the array element itself, so subtracting the start of the array
    // gives the index of the case.
    SCOPED_TRACE(testing::Message() << "case " << (&c - kCases));
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kAppKey);
    Type(::GetDlgItem(page, IDC_BATCH_NUMBER), c.number);
    Type(::GetDlgItem(page, IDC_BATCH_INTERVAL), c.interval);
    BoxWatch watch;
    Apply(sheet);
    // A refusal is given up to three seconds for its box to be recorded. For an accepted case the
    // condition is true at once, as Apply has already pumped long enough for a box to show.
    PumpMessagesUntil([&] { return !c.message.empty() ? !watch.boxes.empty() : true; }, 3000);
    if (c.message.empty()) {
      EXPECT_TRUE(watch.boxes.empty());
      // The default of -1 differs from every accepted number, so a value that was not written
      // fails here.
      EXPECT_EQ(theApp.GetProfileInt(L"BatchRecord", L"Number", -1), Number(c.number));
      // The sets must match exactly, with the stored spelling Inteval, so an extra or renamed
      // value fails as well.
      EXPECT_EQ(ValuesOf(L"BatchRecord"), (std::set<std::u16string>{u"Number", u"Inteval"}));
    } else {
      ASSERT_EQ(watch.boxes.size(), 1u);
      EXPECT_EQ(watch.boxes[0], c.message);
      EXPECT_TRUE(ValuesOf(L"BatchRecord").empty());
      EXPECT_EQ(CurrentPage(sheet), page);   // the sheet stays on the page
    }
  }
  sheet.DestroyWindow();
}

TEST_F(Prefs, OnlyTheChangedHeaderIsWrittenAndCancelWritesNothing) {
  {
    // Page 2 in microscope mode is Print.
    CPreferencesSheet sheet(nullptr, FALSE, 2);
    ASSERT_TRUE(Show(sheet));
    HWND page = CurrentPage(sheet);
    EXPECT_EQ(Text(::GetDlgItem(page, IDC_PRN_HEADER)), u"&f");
    SaveBmp(sheet.m_hWnd, "prefs-microscope-print");
    Type(::GetDlgItem(page, IDC_PRN_HEADER), L"&f &p/&P");
    Apply(sheet);
    // The header is the only field edited, so one section with one value is all that may appear;
    // writing the untouched footer would fail the next check.
    EXPECT_EQ(Sections(), std::set<std::u16string>{u"PrintPage"});
    EXPECT_EQ(ValuesOf(L"PrintPage"), std::set<std::u16string>{u"Header"});
    // Apply also updates the settings in memory, not only the registry.
    EXPECT_EQ(zv::g_Settings.header, u"&f &p/&P");
    sheet.DestroyWindow();
  }
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kAppKey);
  {
    // A format's check box toggled by a click, then Cancel: the table and the settings stay.
    CPreferencesSheet sheet(nullptr, FALSE, 1);
    ASSERT_TRUE(Show(sheet));
    HWND page = CurrentPage(sheet);
    HWND list = ::GetDlgItem(page, IDC_FMT_LIST);
    ASSERT_EQ(ListView_GetItemCount(list), 2);
    SaveBmp(sheet.m_hWnd, "prefs-microscope-file");
    RECT cell{}, client{};
    // Row 1 is the second format, Windows Bitmap, and sub-item 3 is its on/off column.
    ListView_GetSubItemRect(list, 1, 3, LVIR_BOUNDS, &cell);
    ::GetClientRect(list, &client);
    EXPECT_LE(cell.right, client.right) << "the on/off column lies beyond the list's edge";
    // The middle of the cell in the list's client coordinates, which is what the mouse messages
    // expect.
    const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    ::PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(list, WM_LBUTTONUP, 0, at);
    // The page toggles its own working copy of the flags, from both on to {true, false}. The
    // shared table is checked after Cancel and must still have the format enabled.
    PumpMessagesUntil([&] { return sheet.m_filefmt.WorkingFlags() == std::vector<bool>{true, false}; });
    EXPECT_EQ(sheet.m_filefmt.WorkingFlags(), (std::vector<bool>{true, false}));
    ::PostMessageW(sheet.m_hWnd, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    PumpMessages(150);
    EXPECT_TRUE(zv::g_SaveFormats[1].enabled);
    EXPECT_TRUE(Sections().empty());
    // Cancel may already have destroyed the window.
    if (sheet.m_hWnd != nullptr) sheet.DestroyWindow();
  }
}

TEST_F(Prefs, MiscAndCursorPagesShowTheirChoices) {
  // In microscope mode page 6 is Misc, and page 4, opened further down, is Cursor.
  CPreferencesSheet sheet(nullptr, FALSE, 6);
  ASSERT_TRUE(Show(sheet));
  HWND tree = ::GetDlgItem(CurrentPage(sheet), IDC_MISC_TREE);
  ASSERT_NE(tree, nullptr);
  EXPECT_GT(TreeView_GetCount(tree), 20u);
  SaveBmp(sheet.m_hWnd, "prefs-microscope-misc");
  sheet.SetActivePage(4);
  PumpMessages(100);
  HWND cursor = CurrentPage(sheet);
  EXPECT_EQ(::SendDlgItemMessageW(cursor, IDC_CURSOR_HORZ, CB_GETCOUNT, 0, 0), 7);
  SaveBmp(sheet.m_hWnd, "prefs-microscope-cursor");
  sheet.DestroyWindow();
}

// Provides the language list through the same function pointer the program uses. The array is
// static because the caller keeps reading it after the return, and the entry of null pointers
// marks its end.
const I18nLanguage* WINAPI TestLanguages() {
  static const I18nLanguage kList[] = {{"en", L"English", L""},
                                       {"de", L"Deutsch", L"German"},
                                       {"fr", L"Fran\u00E7ais", L"French"},
                                       {nullptr, nullptr, nullptr}};
  return kList;
}

// The tree item whose text is label, anywhere in the tree.
HTREEITEM FindItem(HWND tree, HTREEITEM from, const std::u16string& label) {
  // Depth first: an item is compared, then everything below it, then its next sibling, so the
  // first match from the top of the tree is returned. Text beyond 255 characters is cut and would
  // not match.
  for (HTREEITEM h = from; h != nullptr; h = TreeView_GetNextSibling(tree, h)) {
    WCHAR text[256] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = h;
    item.pszText = text;
    item.cchTextMax = 256;
    TreeView_GetItem(tree, &item);
    if (U16(text) == label) return h;
    if (HTREEITEM found = FindItem(tree, TreeView_GetChild(tree, h), label)) return found;
  }
  return nullptr;
}

TEST_F(Prefs, MiscPageWritesTheChosenLanguageAndNoSplashWithoutItsPicture) {
  // Has to be in place before the sheet is created, because the tree takes its languages from it.
  // An item reads as own name and English name, as in "Français (French)", while the short code is
  // what gets stored.
  zv::g_Libs.i18n_list = &TestLanguages;
  const struct {
    const char16_t* choice;
    std::u16string stored;
  } kCases[] = {{u"Fran\u00E7ais (French)", u"fr"}, {u"Default", u"auto"}};
  for (const auto& c : kCases) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kAppKey);
    CPreferencesSheet sheet(nullptr, FALSE, 6);
    ASSERT_TRUE(Show(sheet));
    HWND tree = ::GetDlgItem(CurrentPage(sheet), IDC_MISC_TREE);
    HTREEITEM item = FindItem(tree, TreeView_GetRoot(tree), c.choice);
    ASSERT_NE(item, nullptr);
    TreeView_SelectItem(tree, item);
    // Selecting an item only moves the highlight; the space bar is what makes the choice.
    Key(tree, VK_SPACE);
    Apply(sheet);
    // The default "none" is neither of the expected values, so a missing entry fails.
    EXPECT_EQ(U16(theApp.GetProfileString(L"Settings", L"LanguageName", L"none")), c.stored);
    // The program of the test has no splash picture beside it: no splash item, nothing written.
    EXPECT_EQ(FindItem(tree, TreeView_GetRoot(tree), u"Show the splash screen at startup"), nullptr);
    EXPECT_EQ(ValuesOf(L"Settings").count(u"SplashWnd"), 0u);
    EXPECT_EQ(ValuesOf(L"Settings").count(u"SaveCurrentDirectory"), 1u);
    // The default 7 is neither on nor off, so only a stored 1 passes.
    EXPECT_EQ(theApp.GetProfileInt(L"Settings", L"SaveCurrentDirectory", 7), 1u) << "on when never written";
    sheet.DestroyWindow();
  }
  // SetUp does not reset this structure, so the test takes its function pointer out again.
  zv::g_Libs = {};
}

TEST_F(Prefs, AboutShowsTheConfiguredVersionWithoutLinkOrUpgrade) {
  zv::g_Product.version_text = "4.1";
  // With "0" as the address the link stays hidden, even though a display text is given.
  zv::g_Product.url = "0";
  zv::g_Product.url_display = "Home";
  CAboutDlg about;
  ASSERT_TRUE(about.Create(IDD_ABOUTBOX, nullptr));
  about.ShowWindow(SW_SHOW);
  PumpMessages(100);
  // The configured 4.1 is followed by the build number. The clipboard test leaves version_text
  // alone and gets 3.7.7480 instead.
  EXPECT_EQ(Text(::GetDlgItem(about.m_hWnd, IDC_ABOUT_VERSION)), u"x64 Version 4.1.7480");
  EXPECT_FALSE(Shown(about.m_hWnd, IDC_ABOUT_LINK));
  EXPECT_FALSE(Shown(about.m_hWnd, IDC_ABOUT_UPGRADE));   // no update waits
  EXPECT_EQ(Text(about.m_hWnd), u"About ZoltView");
  SaveBmp(about.m_hWnd, "about-box");
  about.DestroyWindow();
}

// An update check that could not reach its server is said in the about box (by its text key here:
// the test binds no table).
TEST_F(Prefs, AboutSaysWhenTheUpdateCheckFailed) {
  zv::g_Product.url = "0";
  mxupdate_init(L"ZoltView", L"3.7.7480");
  mxupdate_update("http://127.0.0.1:1/up/version.xml");   // nothing listens there
  // The check must have ended before the box is created, or the box could find it still under way.
  ASSERT_TRUE(mxupdate_wait(20000));
  CAboutDlg about;
  ASSERT_TRUE(about.Create(IDD_ABOUTBOX, nullptr));
  about.ShowWindow(SW_SHOW);
  PumpMessages(100);
  EXPECT_TRUE(Shown(about.m_hWnd, IDC_ABOUT_UPDATE));
  EXPECT_EQ(Text(::GetDlgItem(about.m_hWnd, IDC_ABOUT_UPDATE)), u"ids_zoltview_update_noconnection");
  about.DestroyWindow();
  mxupdate_init(L"ZoltView", L"3.7.7480");   // a new start: nothing to tell
  mxupdate_free();
  // The same dialog object is created a second time, so the line about the failed check must not
  // survive from the first showing.
  ASSERT_TRUE(about.Create(IDD_ABOUTBOX, nullptr));
  about.ShowWindow(SW_SHOW);
  PumpMessages(50);
  // Shows that the dialog itself is visible. Otherwise the next check would pass merely because
  // nothing is on screen.
  EXPECT_TRUE(Shown(about.m_hWnd, IDOK));
  EXPECT_FALSE(Shown(about.m_hWnd, IDC_ABOUT_UPDATE));
  about.DestroyWindow();
}

// The about box's link reads against its face: its darkest ink is far from the face colour.
TEST_F(Prefs, TheAboutLinkStandsOutFromItsFace) {
  zv::g_Product.url = "http://127.0.0.1/home";
  zv::g_Product.url_display = "Home page";
  CAboutDlg about;
  ASSERT_TRUE(about.Create(IDD_ABOUTBOX, nullptr));
  about.ShowWindow(SW_SHOW);
  PumpMessages(100);
  HWND link = ::GetDlgItem(about.m_hWnd, IDC_ABOUT_LINK);
  ASSERT_TRUE(Shown(about.m_hWnd, IDC_ABOUT_LINK));
  ::RedrawWindow(link, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  RECT r;
  ::GetClientRect(link, &r);
  HDC dc = ::GetDC(link);
  // Brightness from 0 to 255 with integer weights that add up to 1000. Pure blue gives 255 * 114 /
  // 1000 = 29, white gives 255.
  auto luma = [](COLORREF v) { return (GetRValue(v) * 299 + GetGValue(v) * 587 + GetBValue(v) * 114) / 1000; };
  // The top right pixel is taken as the face colour, which relies on the text not reaching that
  // corner.
  const int face = luma(::GetPixel(dc, r.right - 1, 0));
  int farthest = 0;
  for (int y = 0; y < r.bottom; ++y)
    for (int x = 0; x < r.right; ++x) farthest = std::max(farthest, std::abs(luma(::GetPixel(dc, x, y)) - face));
  ::ReleaseDC(link, dc);
  // The widest gap in brightness between the face and any pixel of the link must be at least 96.
  // Pure blue text at 29 on a face of 240 would give 211.
  EXPECT_GE(farthest, 96) << "face " << face;
  about.DestroyWindow();
}

TEST_F(Prefs, CtrlCInTheAboutBoxCopiesItsTexts) {
  zv::g_Product.app_display = "Scope Viewer";
  zv::g_Product.url = "http://127.0.0.1/home";
  zv::g_Product.url_display = "Home page";
  std::u16string copied;
  // A posted WM_KEYDOWN does not change the keyboard state that GetKeyState reads, so Ctrl is set
  // in this thread's key table; the high bit 0x80 means down. It reaches the dialog because
  // DoModal runs on the same thread.
  auto ctrl = [](bool down) {
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[VK_CONTROL] = down ? 0x80 : 0;
    ::SetKeyboardState(keys);
  };
  CAboutDlg about;
  zv::test::PlayDialog(L"About ZoltView",
                       {[&](HWND dlg) {
                          ::OpenClipboard(nullptr);
                          ::EmptyClipboard();
                          ::CloseClipboard();
                          // The clipboard has just been emptied, so older text cannot pass for the
                          // copy. Ctrl goes down before C is posted and stays down until the next
                          // step, by which time the key has been handled.
                          ctrl(true);
                          ::PostMessageW(::GetDlgItem(dlg, IDOK), WM_KEYDOWN, 'C', 1);
                        },
                        [&](HWND dlg) {
                          ctrl(false);
                          if (::OpenClipboard(nullptr)) {
                            if (HANDLE h = ::GetClipboardData(CF_UNICODETEXT)) {
                              // The memory belongs to the clipboard, so the text is copied into
                              // the string before it is unlocked and the clipboard closed.
                              copied = U16(static_cast<const WCHAR*>(::GlobalLock(h)));
                              ::GlobalUnlock(h);
                            }
                            ::CloseClipboard();
                          }
                          ::PostMessageW(dlg, WM_COMMAND, IDOK, 0);
                        }},
                       [&] { return about.DoModal(); });
  EXPECT_EQ(copied,
            u"Scope Viewer\r\nCopyright (C) All rights reserved.\r\nx64 Version 3.7.7480\r\n"
            u"Built on May 27 2016 10:53:18\r\nHome page\r\n");
}

// A bitmap file of the given depth, 4 x 4 pixels.
std::u16string WriteBitmap(int bits) {
  WCHAR folder[MAX_PATH] = {}, path[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, folder);
  wsprintfW(path, L"%szv_water_%d.bmp", folder, bits);
  // Depths up to 8 bits carry a colour table, 256 entries at 8 bits; 16 and 24 bits have none.
  const int colours = bits <= 8 ? 1 << bits : 0;
  // Bitmap rows are padded to a multiple of four bytes. Four pixels take 12 bytes at 24 bits ((96
  // + 31) / 32 = 3 words), 8 bytes at 16 bits and 4 bytes at 8 bits.
  const DWORD row = ((4 * bits + 31) / 32) * 4;
  // File header, info header, colour table and four rows: 14 + 40 + 0 + 48 = 102 bytes at 24 bits
  // and 14 + 40 + 1024 + 16 = 1094 at 8 bits. The headers are copied over the filler afterwards.
  std::vector<uint8_t> file(14 + 40 + colours * 4 + row * 4, 0x40);
  BITMAPFILEHEADER fh{};
  // The letters BM, low byte first, which open every bitmap file.
  fh.bfType = 0x4D42;
  fh.bfOffBits = 14 + 40 + colours * 4;
  fh.bfSize = static_cast<DWORD>(file.size());
  BITMAPINFOHEADER ih{};
  ih.biSize = 40;
  ih.biWidth = 4;
  ih.biHeight = 4;
  ih.biPlanes = 1;
  ih.biBitCount = static_cast<WORD>(bits);
  ih.biClrUsed = static_cast<DWORD>(colours);
  memcpy(file.data(), &fh, 14);
  memcpy(file.data() + 14, &ih, 40);
  HANDLE f = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  ::WriteFile(f, file.data(), static_cast<DWORD>(file.size()), &written, nullptr);
  ::CloseHandle(f);
  return U16(path);
}

TEST_F(Prefs, WatermarkTakesATransparencyUpTo100AndOnly24BitPictures) {
  const std::u16string transparency = u"Please enter a transparency between 0 and 100.";
  const std::u16string depth = u"The watermark picture must be a 24-bit color image.";
  const std::u16string bmp24 = WriteBitmap(24), bmp16 = WriteBitmap(16), bmp8 = WriteBitmap(8);
  const struct {
    const wchar_t* transparency;
    std::u16string path;
    std::u16string message;   // empty: accepted, the dialog closes
  } kCases[] = {
      {L"101", u"", transparency}, {L"", u"", transparency}, {L"100", bmp16, depth},
      {L"100", bmp8, depth},       {L"100", bmp24, u""},     {L"100", u"", u""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - kCases));
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kAppKey);
    CWatermarkDlg dialog;
    ASSERT_TRUE(dialog.Create(IDD_WATERMARK, nullptr));
    dialog.ShowWindow(SW_SHOW);
    PumpMessages(50);
    // The registry key was deleted above, so this is the default shown when no transparency is
    // stored.
    EXPECT_EQ(Text(::GetDlgItem(dialog.m_hWnd, IDC_WATER_TRANSPARENCY)), u"50");
    Type(::GetDlgItem(dialog.m_hWnd, IDC_WATER_TRANSPARENCY), c.transparency);
    ::SetDlgItemTextW(dialog.m_hWnd, IDC_WATER_FILE, reinterpret_cast<LPCWSTR>(c.path.c_str()));
    if (c.path == bmp16) SaveBmp(dialog.m_hWnd, "watermark-dialog");
    BoxWatch watch;
    Click(::GetDlgItem(dialog.m_hWnd, IDOK));
    PumpMessagesUntil([&] { return c.message.empty() || !watch.boxes.empty(); }, 3000);
    if (c.message.empty()) {
      EXPECT_TRUE(watch.boxes.empty());
      // Transparnet is the spelling under which the value is stored. Both accepted cases type 100.
      EXPECT_EQ(theApp.GetProfileInt(L"Water", L"Transparnet", -1), 100u);
    } else {
      ASSERT_EQ(watch.boxes.size(), 1u);
      EXPECT_EQ(watch.boxes[0], c.message);
      // A refusal must leave the dialog open for correction and write nothing at all.
      EXPECT_TRUE(::IsWindowVisible(dialog.m_hWnd));
      EXPECT_TRUE(Sections().empty());
    }
    dialog.DestroyWindow();
  }
}

TEST_F(Prefs, AnAddressOfOnlySpacesIsNotOpened) {
  for (const wchar_t* typed : {L"   ", L"  rtsp://127.0.0.1/live  "}) {
    COpenurlDlg dialog;
    const INT_PTR result = zv::test::PlayDialog(L"Open Url",
                                                {[&](HWND dlg) { Type(::GetDlgItem(dlg, IDC_URL_ADDRESS), typed); },
                                                 [](HWND dlg) {
                                                   SaveBmp(dlg, "open-url-dialog");
                                                   ::PostMessageW(::GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0);
                                                 }},
                                                [&] { return dialog.DoModal(); });
    // Blanks alone also close the dialog with OK; the caller can tell only from the empty address
    // that there is nothing to open.
    EXPECT_EQ(result, IDOK);
    // Both texts start with a space, so the fourth character tells them apart: it is the
    // terminator after three spaces, and the t of rtsp in the other text. The surrounding spaces
    // must be gone from the result.
    EXPECT_EQ(U16(dialog.m_strUrl), typed[0] == L' ' && typed[3] == 0 ? u"" : u"rtsp://127.0.0.1/live");
  }
}

TEST_F(Prefs, TheBroadcastChoiceAnswersATypedAddressOnly) {
  const struct {
    const wchar_t* typed;
    int chosen;
    std::u16string address;
  } kCases[] = {{L"   ", 0, u""}, {L" rtsp://127.0.0.1:8554/cam ", 1, u"rtsp://127.0.0.1:8554/cam"}};
  for (const auto& c : kCases) {
    // Filled with x so that the blank case proves the function writes an empty string itself, even
    // when it returns 0. The call is given no length, so the buffer has to be roomy.
    std::vector<WCHAR> address(2048, L'x');
    const int chosen = zv::test::PlayDialog(L"Open Broadcast",
                                            {[&](HWND dlg) { Type(::GetDlgItem(dlg, IDC_BROADCAST_ADDRESS), c.typed); },
                                             [](HWND dlg) { ::PostMessageW(::GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0); }},
                                            [&] { return vidlink_openbroadcat(nullptr, address.data()); });
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(U16(address.data()), c.address);
  }
}

// The main window's share of the overlay pages: the notices they post.
std::vector<WPARAM> g_markers;
LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The parameter says which page's record was applied; the test expects 1 and 2.
  if (msg == WM_SCOPE_MARKERS) g_markers.push_back(wParam);
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(Prefs, OverlayPagesFollowTheDateTypeAndTheMarkerType) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = L"ZvPrefsTestMain";
  ::RegisterClassW(&wc);
  CWnd main;
  // The CWnd only borrows this window. The test detaches the handle at the end and destroys it
  // itself.
  main.Attach(
      ::CreateWindowExW(0, L"ZvPrefsTestMain", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
  // Set before the sheet exists, because the pages send their notices to the main window.
  theApp.m_pMainWnd = &main;
  g_markers.clear();
  CVideoOverlaySheet sheet(nullptr);
  ASSERT_TRUE(Show(sheet));
  EXPECT_EQ(ListTitles(sheet), (std::vector<std::u16string>{u"Watermark", u"Marker"}));
  // Nothing changed yet: Apply stays off on both pages.
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(sheet.m_hWnd, 0x3021)));
  sheet.SetActivePage(1);
  PumpMessages(100);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(sheet.m_hWnd, 0x3021))) << "the marker page opened modified";
  sheet.SetActivePage(0);
  PumpMessages(50);
  HWND text = CurrentPage(sheet);
  HWND dates = ::GetDlgItem(text, IDC_TXT_DATETYPE);
  // Home picks the first date type, which shows no date, so its colour cannot be chosen; one step
  // down turns the colour on.
  Key(dates, VK_HOME);
  EXPECT_FALSE(Enabled(text, IDC_TXT_DATE_COLOR));
  Key(dates, VK_DOWN);
  EXPECT_TRUE(Enabled(text, IDC_TXT_DATE_COLOR));
  SaveBmp(sheet.m_hWnd, "overlay-text-page");
  sheet.SetActivePage(1);
  PumpMessages(100);
  HWND geo = CurrentPage(sheet);
  HWND type = ::GetDlgItem(geo, IDC_GEO_TYPE);
  Key(type, VK_HOME);
  Key(type, VK_DOWN, 3);   // circle
  ASSERT_EQ(::SendMessageW(type, CB_GETCURSEL, 0, 0), 3);
  EXPECT_TRUE(Shown(geo, IDC_GEO_VALUE1));
  EXPECT_EQ(Text(::GetDlgItem(geo, IDC_GEO_LABEL1)), u"Radius:");
  // A circle is described by its radius alone, so the other values and the rotation fields must
  // disappear, while offset and colour stay.
  for (int hidden : {IDC_GEO_VALUE2, IDC_GEO_VALUE3, IDC_GEO_VALUE4, IDC_GEO_ROTATION, IDC_GEO_ROTSPIN})
    EXPECT_FALSE(Shown(geo, hidden)) << hidden;
  for (int shown : {IDC_GEO_XOFF, IDC_GEO_YOFF, IDC_GEO_COLOR}) EXPECT_TRUE(Shown(geo, shown)) << shown;
  EXPECT_TRUE(Enabled(geo, IDC_GEO_COLOR));
  SaveBmp(sheet.m_hWnd, "overlay-marker-page");
  Type(::GetDlgItem(geo, IDC_GEO_VALUE1), L"30");
  Apply(sheet);
  vidlink::MarkerGeo stored{};
  ASSERT_TRUE(OverlayGetMarker(&stored)) << "the capture-graph library keeps the record";
  EXPECT_EQ(stored.type, 3);
  EXPECT_EQ(stored.value1, 30);
  // Each page tells the main window, which hands the records to the live window.
  PumpMessagesUntil([] { return std::set<WPARAM>(g_markers.begin(), g_markers.end()) == std::set<WPARAM>{1, 2}; });
  // Compared as a set, so neither the order of the notices nor a repeated one matters.
  EXPECT_EQ(std::set<WPARAM>(g_markers.begin(), g_markers.end()), (std::set<WPARAM>{1, 2}));
  sheet.DestroyWindow();
  // The CWnd lives on this function's stack, so the application must not keep pointing to it.
  theApp.m_pMainWnd = nullptr;
  ::DestroyWindow(main.Detach());
}

// ---- the capture pages ----

std::u16string TempDir(const wchar_t* name) {
  WCHAR temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  // GetTempPathW returns a path that ends in a backslash, so the name can follow directly. The
  // result itself has no trailing backslash, and a folder left by an earlier run is simply used
  // again.
  std::u16string dir = U16(temp) + U16(name);
  ::CreateDirectoryW(reinterpret_cast<const WCHAR*>(dir.c_str()), nullptr);
  return dir;
}
// The edit inside the title combo box, where the user types.
HWND TitleEdit(HWND page) {
  return ::FindWindowExW(::GetDlgItem(page, IDC_NAMING_PREFIX), nullptr, L"Edit", nullptr);
}
// Gives -1 when nothing is selected.
int ComboSel(HWND page, int id) {
  return static_cast<int>(::SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0));
}

TEST_F(Prefs, RecordPageShowsTheStoredValuesRefusesBadOnesAndStoresOnApply) {
  zv::g_Product.astro_mode = true;
  const std::u16string dir = TempDir(L"zv-record-page");
  theApp.WriteProfileString(L"Record", L"Path", reinterpret_cast<const WCHAR*>(dir.c_str()));
  theApp.WriteProfileString(L"Record", L"Title", L"Moon");
  theApp.WriteProfileInt(L"Record", L"Format", 2);
  theApp.WriteProfileInt(L"Record", L"Ext", 1);
  // Only the time limit is stored as on, which is why the page must open with the time field
  // enabled and the frame field disabled.
  theApp.WriteProfileInt(L"Record", L"bLimitTime", 1);
  theApp.WriteProfileInt(L"Record", L"LimitTime", 90);
  CPreferencesSheet sheet(nullptr, FALSE, 0);
  ASSERT_TRUE(Show(sheet));
  HWND page = CurrentPage(sheet);
  ASSERT_NE(::GetDlgItem(page, IDC_NAMING_LIMIT_FRAME), nullptr) << "the record page";
  EXPECT_EQ(Text(::GetDlgItem(page, IDC_NAMING_FOLDER)), dir);
  EXPECT_EQ(Text(::GetDlgItem(page, IDC_NAMING_PREFIX)), u"Moon");
  EXPECT_EQ(ComboSel(page, IDC_NAMING_FORMAT), 2);
  EXPECT_EQ(ComboSel(page, IDC_NAMING_TYPE), 1) << "AVI";
  EXPECT_EQ(Text(::GetDlgItem(page, IDC_NAMING_SAMPLE)).substr(0, 5), u"Moon-");
  // The five characters of "Moon-" are followed by 17 that vary, so the extension starts at
  // position 22.
  EXPECT_EQ(Text(::GetDlgItem(page, IDC_NAMING_SAMPLE)).substr(22), u".avi");
  EXPECT_EQ(Text(::GetDlgItem(page, IDC_NAMING_TIME_EDIT)), u"90");
  EXPECT_TRUE(Enabled(page, IDC_NAMING_TIME_EDIT));
  EXPECT_FALSE(Enabled(page, IDC_NAMING_FRAME_EDIT));
  Click(::GetDlgItem(page, IDC_NAMING_LIMIT_FRAME));
  EXPECT_TRUE(Enabled(page, IDC_NAMING_FRAME_EDIT));
  SaveBmp(sheet.m_hWnd, "prefs-astronomy-record");

  // One sheet serves all cases and the registry is not cleared between them. The accepted case has
  // to stay last: once it has stored LimitFrame, the check that nothing was stored would fail for
  // a refusal after it.
  const struct {
    const wchar_t *title, *frames;
    std::u16string message;   // empty: accepted
  } kCases[] = {
      {L"Sun", L"0", u"The value is out of range."},
      {L"Sun", L"12a", u"Please enter an integer."},
      {L"CON", L"500", u"\"CON\" cannot begin a file name.\nThe name is reserved for a device of the system."},
      {L"a:b", L"500",
       u"\"a:b\" cannot begin a file name.\nA file name cannot contain any of the characters \\ / : * ? \" < > | ."},
      {L"Sun", L"500", u""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - kCases));
    Type(TitleEdit(page), c.title);
    Type(::GetDlgItem(page, IDC_NAMING_FRAME_EDIT), c.frames);
    BoxWatch watch;
    Apply(sheet);
    PumpMessagesUntil([&] { return !c.message.empty() ? !watch.boxes.empty() : true; }, 3000);
    if (c.message.empty()) {
      EXPECT_TRUE(watch.boxes.empty());
      EXPECT_EQ(theApp.GetProfileInt(L"Record", L"LimitFrame", -1), 500u);
      EXPECT_EQ(theApp.GetProfileInt(L"Record", L"bLimitFrame", -1), 1u);
      EXPECT_EQ(theApp.GetProfileInt(L"Record", L"LimitTime", -1), 90u);
      EXPECT_EQ(theApp.GetProfileInt(L"Record", L"Ext", -1), 1u);
      EXPECT_EQ(U16(theApp.GetProfileString(L"Record", L"Title", L"")), u"Sun");
      WCHAR path[MAX_PATH] = {};
      int seconds = 0, frames = 0;
      ASSERT_TRUE(BuildRecordFileName(path, &seconds, &frames, FALSE)) << "the next recording follows the page";
      // The folder, then five more characters: the backslash and "Sun-".
      EXPECT_EQ(U16(path).substr(0, dir.size() + 5), dir + u"\\Sun-");
      EXPECT_EQ(seconds, 90);
      EXPECT_EQ(frames, 500);
    } else {
      ASSERT_EQ(watch.boxes.size(), 1u);
      EXPECT_EQ(watch.boxes[0], c.message);
      // LimitFrame was not among the values stored at the start, so getting the default back shows
      // that the refused Apply wrote nothing.
      EXPECT_EQ(theApp.GetProfileInt(L"Record", L"LimitFrame", -1), static_cast<UINT>(-1)) << "nothing stored";
      EXPECT_EQ(CurrentPage(sheet), page);
    }
  }
  sheet.DestroyWindow();
}

TEST_F(Prefs, QuickSaveAndAutomaticCapturePagesStoreTheirSettings) {
  const std::u16string dir = TempDir(L"zv-quick-page");
  {
    zv::g_Product.astro_mode = false;
    theApp.WriteProfileString(L"QuickSave", L"Path", reinterpret_cast<const WCHAR*>(dir.c_str()));
    CPreferencesSheet sheet(nullptr, FALSE, 0);
    ASSERT_TRUE(Show(sheet));
    HWND page = CurrentPage(sheet);
    ASSERT_NE(::GetDlgItem(page, IDC_NAMING_RENAME), nullptr);
    EXPECT_EQ(Text(::GetDlgItem(page, IDC_NAMING_FOLDER)), dir);
    EXPECT_FALSE(::IsDlgButtonChecked(page, IDC_NAMING_RENAME));
    Click(::GetDlgItem(page, IDC_NAMING_RENAME));
    Type(::GetDlgItem(page, IDC_NAMING_PREFIX), L"Moon");
    EXPECT_EQ(Text(::GetDlgItem(page, IDC_NAMING_SAMPLE)).substr(0, 5), u"Moon-");
    SaveBmp(sheet.m_hWnd, "prefs-microscope-quicksave");
    // Blanks alone count as no folder.
    Type(::GetDlgItem(page, IDC_NAMING_FOLDER), L"   ");
    {
      BoxWatch watch;
      Apply(sheet);
      PumpMessagesUntil([&] { return !watch.boxes.empty(); }, 3000);
      ASSERT_EQ(watch.boxes.size(), 1u);
      EXPECT_EQ(watch.boxes[0], u"Please enter a folder.");
      EXPECT_EQ(theApp.GetProfileInt(L"QuickSave", L"ShowRenameDlg", -1), static_cast<UINT>(-1));
    }
    Type(::GetDlgItem(page, IDC_NAMING_FOLDER), reinterpret_cast<const wchar_t*>(dir.c_str()));
    // Created only after the inner watch has gone out of scope, since two cannot record at once.
    BoxWatch watch;
    Apply(sheet);
    EXPECT_TRUE(watch.boxes.empty());
    EXPECT_EQ(theApp.GetProfileInt(L"QuickSave", L"ShowRenameDlg", -1), 1u);
    EXPECT_EQ(U16(theApp.GetProfileString(L"QuickSave", L"Path", L"")), dir);
    // Apply also updates the naming held in memory, without a restart.
    EXPECT_EQ(g_CaptureNaming.title, u"Moon") << "quick saves take the prefix";
    sheet.DestroyWindow();
  }
  {
    zv::g_Product.astro_mode = true;
    theApp.WriteProfileString(L"Autoastro", L"Path", reinterpret_cast<const WCHAR*>(dir.c_str()));
    CPreferencesSheet sheet(nullptr, FALSE, 2);
    ASSERT_TRUE(Show(sheet));
    HWND page = CurrentPage(sheet);
    ASSERT_NE(::GetDlgItem(page, IDC_NAMING_EVERY_FRAME), nullptr) << "the automatic-capture page";
    // Only the folder was stored, so 6 and 100 are the page's own defaults.
    EXPECT_EQ(Text(::GetDlgItem(page, IDC_NAMING_SLOT)), u"6");
    EXPECT_EQ(Text(::GetDlgItem(page, IDC_NAMING_TIMES)), u"100");
    SaveBmp(sheet.m_hWnd, "prefs-astronomy-capture");
    Type(::GetDlgItem(page, IDC_NAMING_SLOT), L"3601");
    {
      BoxWatch watch;
      Apply(sheet);
      PumpMessagesUntil([&] { return !watch.boxes.empty(); }, 3000);
      ASSERT_EQ(watch.boxes.size(), 1u);
      EXPECT_EQ(watch.boxes[0], u"The value is out of range.");
    }
    Type(::GetDlgItem(page, IDC_NAMING_SLOT), L"10");
    // The limit is on by default; this click turns it off, which disables the count and is stored
    // as bAutoastroTimes 0.
    Click(::GetDlgItem(page, IDC_NAMING_LIMIT));
    EXPECT_FALSE(Enabled(page, IDC_NAMING_TIMES));
    BoxWatch watch;
    Apply(sheet);
    EXPECT_TRUE(watch.boxes.empty());
    EXPECT_EQ(theApp.GetProfileInt(L"Autoastro", L"AutoastroInteval", -1), 10u) << "kept for the next start";
    EXPECT_EQ(theApp.GetProfileInt(L"Autoastro", L"bAutoastroTimes", -1), 0u);
    sheet.DestroyWindow();
  }
  // SetUp does not reset the capture naming, so what the quick save page left there is replaced
  // before other tests run.
  RememberCaptureNaming(0, 4, L"jpg", L"");
}

}   // namespace
