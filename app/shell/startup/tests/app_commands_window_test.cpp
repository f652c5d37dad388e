// The application's commands as a user gives them to a main frame with panes: the visual styles
// (every pane repainted, docked or floating, and the check mark on the applied style), the layout
// reset asked for the next start, the language stored for the next start, print set-up keeping the
// printer's device mode, and the menus the commands share with the frame.
// clang-format off
#include <windows.h>
// clang-format on

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/common/styles/ui_styles.h"
#include "app/layers/core/units.h"
#include "app/shell/startup/app_command_ids.h"
#include "app/shell/startup/app_commands.h"
#include "app/shell/startup/command_line.h"
#include "app/shell/startup/program_libraries.h"
#include "app/shell/startup/scope_app.h"
#include "platform/afx/ext/afxres.h"
#include "platform/afx/ext/frameex.h"
#include "tests/support/snapshot.h"
#include "tests/support/win_gtest.h"
#include "tests/support/win_pump.h"

// Sends real WM_COMMAND messages to a docking frame and checks what the application object then
// paints, stores in the registry and shows in message boxes. InitInstance is not called here: the
// fixture gives theApp its name, registry key and main window, and points the translation entries
// of g_Libs at the test functions below. Commands run synchronously through Command, while a timer
// answers their dialogs and records the texts. The tests share theApp, g_Libs, g_language and the
// registry key, so a test must first set the entries it depends on. The command-line test at the
// end needs neither a window nor the fixture.
CScopeApp theApp;

namespace {

using zv::test::PumpMessages;
using zv::test::PumpMessagesUntil;
using zv::test::U16;

// ---- a German translation library ----

const char* g_language = "de";
// Kept apart from the fixed table so that the reset test can swap in a translation with an
// unsuitable placeholder. TestString hands out a pointer into this string, so assigning a new text
// invalidates a pointer obtained before.
std::u16string g_reset_text = u"Das Fensterlayout von %s wird beim n\u00E4chsten Start zur\u00FCckgesetzt.";

// Looks the key up by value in a static table, so the returned pointers stay valid for the whole
// run. It ignores g_language: texts come back German even when the language is "en", which lets
// the pane menu test prove that the caller itself leaves English menus alone.
const WCHAR* WINAPI TestString(const WCHAR* key) {
  static const std::pair<std::u16string, std::u16string> kTexts[] = {
      {u"ids_pane_floating", u"Schwebend"},
      {u"ids_pane_docking", u"Andocken"},
      {u"ids_pane_hide", u"Ausblenden"},
      {u"ids_pane_autohide", u""},   // empty: the framework's text stays
      {u"ids_angle_customize_menu", u"Anpassen..."},
      {u"ids_angle_unit_menu", u"Winkeleinheit"},
      {u"ids_zoltview_misc_langdefault", u"Standard (Systemsprache)"},
      {u"ids_zoltview_lang_nextstart", u"%s zeigt die Sprache beim n\u00E4chsten Start."},
  };
  const std::u16string k = U16(key);
  if (k == u"ids_resetlayout") return reinterpret_cast<LPCWSTR>(g_reset_text.c_str());
  for (const auto& [name, text] : kTexts)
    if (name == k) return reinterpret_cast<LPCWSTR>(text.c_str());
  return key;   // as the library does for a key it has no text for
}
const char* WINAPI TestCurrent() {
  return g_language;
}
// The position in this list is also the offset from ID_LANGUAGE_FIRST: "fr" at index 2 is the
// command ID_LANGUAGE_FIRST + 2. The record of null pointers ends the list. An empty third field,
// as for English, gives a menu text without parentheses.
const I18nLanguage* WINAPI TestList() {
  static const I18nLanguage kList[] = {{"en", L"English", L""},
                                       {"de", L"Deutsch", L"German"},
                                       {"fr", L"Fran\u00E7ais", L"French"},
                                       {nullptr, nullptr, nullptr}};
  return kList;
}

// ---- a frame with panes that paint in the style's colours ----

class CPaintPane : public CDockablePane {
 public:
  // Counts WM_PAINT handling. A test sets it to 0 before a command to see whether that command
  // repainted the pane.
  int paints = 0;

 protected:
  // Fills the client area with the colour the style gives at the moment of painting, so a pane
  // that was not repainted after a style change still shows the old colour and fails the pixel
  // comparison.
  void OnPaint() {
    CPaintDC dc(this);
    ++paints;
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, VmBackgroundColor());
  }
  // Reports the background as erased without drawing, so the pixels a test reads inside the pane
  // come from OnPaint alone.
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPaintPane, CDockablePane)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

class CTestFrame : public CMDIFrameWndEx {
 public:
  CPaintPane docked, floating;

 protected:
  // Creates both panes docked; the fixture floats the second one later. Returning -1 makes the
  // creation of the frame window fail, which the fixture sees as a failed LoadFrame.
  int OnCreate(LPCREATESTRUCT cs) {
    if (CMDIFrameWndEx::OnCreate(cs) == -1) return -1;
    // The frame has to accept docking before DockPane is called for the panes below.
    EnableDocking(CBRS_ALIGN_ANY);
    const struct {
      CPaintPane* pane;
      LPCWSTR caption;
      UINT id;
    } panes[] = {{&docked, L"Camera", 21}, {&floating, L"Histogram", 24}};
    for (const auto& p : panes) {
      if (!p.pane->Create(p.caption, this, CRect(0, 0, 200, 160), TRUE, p.id,
                          WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_LEFT | CBRS_FLOAT_MULTI,
                          AFX_CBRS_REGULAR_TABS, AFX_DEFAULT_DOCKING_PANE_STYLE))
        return -1;
      p.pane->EnableDocking(CBRS_ALIGN_ANY);
      // Names the class to use when panes are combined into a tabbed group, the same class whose
      // menu hook the pane menu test calls directly.
      p.pane->SetTabbedPaneRTC(RUNTIME_CLASS(CTabbedPaneEx));
      DockPane(p.pane);
    }
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestFrame, CMDIFrameWndEx)
ON_WM_CREATE()
END_MESSAGE_MAP()

COLORREF ClientPixel(CWnd* wnd, CPoint p) {
  // Reads what is on the screen, not a stored picture, so the point must be visible and not
  // covered by another window.
  HDC dc = ::GetDC(wnd->m_hWnd);
  const COLORREF c = ::GetPixel(dc, p.x, p.y);
  ::ReleaseDC(wnd->m_hWnd, dc);
  return c;
}

// Weighted brightness from 0 to 255 in integers: white gives (765 + 1530 + 255) / 10 = 255, and a
// grey of 40 gives 40.
int Luma(COLORREF c) {
  return (GetRValue(c) * 3 + GetGValue(c) * 6 + GetBValue(c)) / 10;
}

// The flag in by decides whether item is a command id or a position. Separators have no id of
// their own to ask for, so the tests that compare whole menus go by position. A separator yields
// an empty string, and texts are cut at 127 characters.
std::u16string MenuString(HMENU menu, UINT item, UINT by) {
  WCHAR text[128] = {};
  ::GetMenuStringW(menu, item, text, 128, by);
  return U16(text);
}

// Command states as the frame shows them when the menu opens.
bool Checked(CWnd* frame, CMenu& menu, UINT id) {
  // Opening a menu is what makes the frame run the update handlers for its items. Without this
  // message the check marks would still be those of the previous query.
  frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu.m_hMenu), 0);
  return (::GetMenuState(menu.m_hMenu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

// The message boxes the commands show, read and confirmed by a timer while they run.
struct Box {
  std::u16string caption, text;
  bool has_cancel = false;
};
// Points at the list of the Command call in progress and is null between calls. ConfirmBox writes
// through it without a test, so the timer may run only while it is set.
std::vector<Box>* s_boxes = nullptr;
// Runs inside the message loop of the modal dialog, on the same thread as the command, which is
// why GetActiveWindow finds the dialog. The answer is posted rather than sent, so this callback
// returns before the dialog starts to close.
void CALLBACK ConfirmBox(HWND, UINT, UINT_PTR, DWORD) {
  HWND box = ::GetActiveWindow();
  WCHAR cls[32] = {};
  // Accepts only windows of the standard dialog class that have an OK button. A dialog still being
  // built, or the frame itself, is left for a later tick.
  if (!box || !::GetClassNameW(box, cls, 32) || lstrcmpW(cls, L"#32770") != 0 || !::GetDlgItem(box, IDOK)) return;
  // The timer can fire again before the posted OK closes the box; the property on the window keeps
  // one box from being recorded twice.
  if (::GetPropW(box, L"zv_seen")) return;
  ::SetPropW(box, L"zv_seen", reinterpret_cast<HANDLE>(1));
  Box b;
  WCHAR text[512] = {};
  ::GetWindowTextW(box, text, 512);
  b.caption = U16(text);
  for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    ::GetClassNameW(child, cls, 32);
    // The last static control with a text wins. A message box's icon is a static control too, and
    // its empty text must not replace the message.
    if (lstrcmpiW(cls, L"Static") == 0 && ::GetWindowTextW(child, text, 512) > 0) b.text = U16(text);
  }
  b.has_cancel = ::GetDlgItem(box, IDCANCEL) != nullptr && ::IsWindowVisible(::GetDlgItem(box, IDCANCEL));
  s_boxes->push_back(b);
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
}

// Sends a command to the frame as a menu choice does; the boxes it shows are answered OK.
std::vector<Box> Command(CWnd* frame, UINT id) {
  // SendMessage returns only after the command and its dialogs are finished, so the list is
  // complete here. With no modal loop running the timer is not dispatched, and a command that
  // shows nothing gives an empty list.
  std::vector<Box> boxes;
  s_boxes = &boxes;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, ConfirmBox);
  frame->SendMessage(WM_COMMAND, id, 0);
  ::KillTimer(nullptr, timer);
  s_boxes = nullptr;
  return boxes;
}

class AppCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The application object owns its name as an array, so the old one is released and a new array
    // takes its place. Nine characters hold the eight of the name and the terminator. The message
    // texts and captions expected below contain this name.
    delete[] const_cast<LPWSTR>(theApp.m_pszAppName);
    auto* name = new WCHAR[9];
    lstrcpyW(name, L"ZoltView");
    theApp.m_pszAppName = name;
    // Sends all profile reads and writes to a key of the tests' own, so a real installation's
    // settings are neither read nor changed. TearDownTestSuite deletes the whole key.
    theApp.SetRegistryKey(L"ZvAppCommandsTest");
    zv::g_Libs.i18n_string = &TestString;
    zv::g_Libs.i18n_current = &TestCurrent;
    zv::g_Libs.i18n_list = &TestList;
  }
  static void TearDownTestSuite() {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZvAppCommandsTest");
    zv::g_Libs = {};
  }
  void SetUp() override {
    if (!::GetDC(nullptr)) GTEST_SKIP() << "no display";
    g_language = "de";
    frame = new CTestFrame;
    ASSERT_TRUE(frame->LoadFrame(128));
    frame->SetWindowPos(nullptr, 0, 0, 800, 600, SWP_NOZORDER);
    frame->ShowWindow(SW_SHOW);
    theApp.m_pMainWnd = frame;
    // The frame covers x from 0 to 800 and the floating pane starts at 820, so neither hides the
    // other and the pixels of both can be read.
    frame->floating.FloatPane(CRect(820, 100, 1020, 260));
    frame->UpdateWindow();
    // Lets the paints and layout messages left from creation run out, so that they are not counted
    // as the effect of a later command.
    PumpMessages(100);
  }
  void TearDown() override {
    // frame is still null when SetUp skipped. Destroying the window also frees the frame object,
    // as MFC frames delete themselves with their window, so there is no delete here.
    if (frame && frame->m_hWnd) frame->DestroyWindow();
    theApp.m_pMainWnd = nullptr;
    PumpMessages(50);
    // The visual manager is process-wide; going back to the plain one keeps a style chosen in one
    // test out of the next.
    CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManager));
  }
  // The default of -99 is a value none of the tests expects, so an entry that was never written
  // cannot pass for a stored 0.
  int StoredInt(LPCWSTR section, LPCWSTR entry) { return static_cast<int>(theApp.GetProfileInt(section, entry, -99)); }
  CTestFrame* frame = nullptr;
};

TEST_F(AppCommands, StylesRepaintEveryPaneDockedOrFloatingAndCarryTheCheckMark) {
  ASSERT_TRUE(frame->floating.IsFloating());
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  for (UINT id = ID_VIEW_STYLE_FIRST; id <= ID_VIEW_STYLE_LAST; ++id) menu.AppendMenu(MF_STRING, id, L"Style");
  // Holds one colour sample per style. Equal samples fall together in the set, so its final size
  // tells how many styles really look different.
  std::set<std::vector<COLORREF>> looks;
  for (int style = 0; style <= 10; ++style) {
    SCOPED_TRACE(style);
    // Both counters restart for every style and no messages are pumped after the command, so a
    // paint counted below happened within the command itself.
    frame->docked.paints = frame->floating.paints = 0;
    Command(frame, ID_VIEW_STYLE_FIRST + style);
    // repainted before the command returns, with nothing else invalidated
    EXPECT_GE(frame->docked.paints, 1);
    EXPECT_GE(frame->floating.paints, 1);
    const COLORREF back = VmBackgroundColor();
    const COLORREF docked = ClientPixel(&frame->docked, CPoint(10, 10));
    EXPECT_EQ(docked, back);
    EXPECT_EQ(ClientPixel(&frame->floating, CPoint(10, 10)), back);
    EXPECT_EQ(StoredInt(L"Settings", L"UIStyle"), style);
    EXPECT_EQ(zv::g_UiStyleApplied, style);
    // only the dark scheme gives the tasks' group captions a colour of its own
    EXPECT_EQ(CMFCVisualManager::GetInstance()->GetCustomTasksGroupTextColor() != CLR_DEFAULT, style == 4);
    if (style == 4) {
      EXPECT_LT(Luma(docked), 100);
      SaveWindowPicture(frame->m_hWnd, "main-frame-style-4-obsidian-black");
    }
    // the look of the docked pane's caption with its client area
    CWindowDC dc(&frame->docked);
    CRect window;
    frame->docked.GetWindowRect(&window);
    std::vector<COLORREF> look = {docked};
    // Nine points near the top of the window, three across and three down, plus the client colour
    // make ten values per style. The right-hand column stays 30 pixels from the edge.
    for (int x : {4, window.Width() / 2, window.Width() - 30})
      for (int y : {2, 6, 10}) look.push_back(dc.GetPixel(x, y));
    looks.insert(look);
    // Goes through the whole style range, so an old check mark that was left on fails as surely as
    // a missing new one.
    for (UINT id = ID_VIEW_STYLE_FIRST; id <= ID_VIEW_STYLE_LAST; ++id)
      EXPECT_EQ(Checked(frame, menu, id), id == ID_VIEW_STYLE_FIRST + static_cast<UINT>(style)) << id;
  }
  EXPECT_EQ(looks.size(), 11u);   // eleven different looks
  // out of range: clamped, and the clamped index stored
  for (const auto& [given, used] : {std::pair{-3, 0}, std::pair{14, 10}}) {
    // Called directly because menu ids cannot express these values: -3 becomes 0 and 14 becomes
    // 10, in the registry as well as in the global.
    theApp.ApplyUiStyle(given);
    EXPECT_EQ(StoredInt(L"Settings", L"UIStyle"), used);
    EXPECT_EQ(zv::g_UiStyleApplied, used);
    EXPECT_TRUE(Checked(frame, menu, ID_VIEW_STYLE_FIRST + used));
  }
  EXPECT_EQ(CMFCVisualManager::GetInstance()->GetRuntimeClass(), RUNTIME_CLASS(CMFCVisualManagerEx));
}

TEST_F(AppCommands, ResetLayoutTakesEffectAtTheNextStart) {
  struct Case {
    std::u16string translation, shown;
  };
  const Case cases[] = {
      {u"Das Fensterlayout von %s wird beim n\u00E4chsten Start zur\u00FCckgesetzt.",
       u"Das Fensterlayout von ZoltView wird beim n\u00E4chsten Start zur\u00FCckgesetzt."},
      // a translation asking for a number where the program passes a name: the built-in text
      {u"Layout %d", u"The window layout of ZoltView will be reset the next time the program starts."},
  };
  for (const Case& c : cases) {
    g_reset_text = c.translation;
    // Clears the request first, so the value found afterwards must come from this round's command.
    theApp.WriteProfileInt(L"Ui", L"ResetLayout", 0);
    const std::vector<Box> boxes = Command(frame, ID_RESET_LAYOUT);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.shown);
    EXPECT_EQ(boxes[0].caption, u"ZoltView");
    EXPECT_FALSE(boxes[0].has_cancel);   // only OK
    EXPECT_EQ(StoredInt(L"Ui", L"ResetLayout"), 0x12345678);
  }
  // the next start finds the request, drops the saved layout and forgets the request
  theApp.WriteProfileInt(L"Ui", L"UiVersion", 7);
  // Together with the version above, this makes the saved layout match the program and the
  // language "de". The first check below can therefore fail only because of the pending request,
  // and the second one succeeds once that request is used up.
  theApp.WriteProfileString(L"Ui", L"UiLangName", L"de");
  EXPECT_FALSE(theApp.IsWorkspaceLayoutCurrent());
  EXPECT_EQ(StoredInt(L"Ui", L"ResetLayout"), 0);
  EXPECT_TRUE(theApp.IsWorkspaceLayoutCurrent());   // the start after that keeps the layout
}

TEST_F(AppCommands, LanguageChoiceIsStoredForTheNextStartWithItsCheckMark) {
  // A null value deletes the entry, so the test starts with no language chosen, which has to show
  // the automatic item as checked.
  theApp.WriteProfileString(L"Settings", L"LanguageName", nullptr);
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  // An item that must be gone afterwards: the builder empties the menu it is given instead of
  // adding to it.
  menu.AppendMenu(MF_STRING, 1, L"old item");
  BuildLanguageMenu(&menu);
  // Separators report the id 0 and an empty text, which is how they appear in this table.
  const std::vector<std::pair<UINT, std::u16string>> expected = {{IDM_LANGUAGE_AUTO, u"Standard (Systemsprache)"},
                                                                 {0, u""},
                                                                 {ID_LANGUAGE_FIRST, u"English"},
                                                                 {ID_LANGUAGE_FIRST + 1, u"Deutsch (German)"},
                                                                 {ID_LANGUAGE_FIRST + 2, u"Fran\u00E7ais (French)"}};
  ASSERT_EQ(menu.GetMenuItemCount(), expected.size());
  for (UINT i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(menu.GetMenuItemID(i), expected[i].first);
    EXPECT_EQ(MenuString(menu.m_hMenu, i, MF_BYPOSITION), expected[i].second);
  }
  EXPECT_TRUE(Checked(frame, menu, IDM_LANGUAGE_AUTO));
  // French: stored, checked, announced once
  std::vector<Box> boxes = Command(frame, ID_LANGUAGE_FIRST + 2);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"ZoltView zeigt die Sprache beim n\u00E4chsten Start.");
  EXPECT_EQ(U16(theApp.GetProfileString(L"Settings", L"LanguageName", L"")), u"fr");
  EXPECT_TRUE(Checked(frame, menu, ID_LANGUAGE_FIRST + 2));
  EXPECT_FALSE(Checked(frame, menu, IDM_LANGUAGE_AUTO));
  EXPECT_TRUE(Command(frame, ID_LANGUAGE_FIRST + 2).empty());   // the same choice again: nothing to say
  // a stored code no language has counts as the system's language
  theApp.WriteProfileString(L"Settings", L"LanguageName", L"xx");
  EXPECT_TRUE(Checked(frame, menu, IDM_LANGUAGE_AUTO));
  EXPECT_FALSE(Checked(frame, menu, ID_LANGUAGE_FIRST));
  Command(frame, IDM_LANGUAGE_AUTO);
  EXPECT_EQ(U16(theApp.GetProfileString(L"Settings", L"LanguageName", L"")), u"auto");
}

TEST_F(AppCommands, PrintSetupKeepsThePrintersDeviceMode) {
  // A printer of our own on Wine's PostScript driver (with its built-in generic description),
  // printing to a file.
  DRIVER_INFO_3W driver{};
  driver.cVersion = 3;
  driver.pName = const_cast<LPWSTR>(L"Wine PostScript Driver");
  driver.pEnvironment = const_cast<LPWSTR>(L"Windows x64");
  driver.pDriverPath = const_cast<LPWSTR>(L"wineps.drv");
  driver.pDataFile = const_cast<LPWSTR>(L"wineps.drv");
  driver.pConfigFile = const_cast<LPWSTR>(L"wineps.drv");
  // A failure here does not end the test, since the driver may already be installed; whether the
  // printer can be added decides. The error is saved at once because the next API call can
  // overwrite it.
  const BOOL driver_added = ::AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver), APD_COPY_NEW_FILES);
  const DWORD driver_error = driver_added ? 0 : ::GetLastError();
  PRINTER_INFO_2W info{};
  info.pPrinterName = const_cast<LPWSTR>(L"ZV Test Printer");
  info.pPortName = const_cast<LPWSTR>(L"FILE:");
  info.pDriverName = const_cast<LPWSTR>(L"Wine PostScript Driver");
  info.pPrintProcessor = const_cast<LPWSTR>(L"WinPrint");
  info.pDatatype = const_cast<LPWSTR>(L"RAW");
  HANDLE printer = ::AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  // A printer left from an earlier run is as good as a new one: AddPrinterW then returns null, but
  // the test goes on with the existing printer.
  if (printer == nullptr && ::GetLastError() != ERROR_PRINTER_ALREADY_EXISTS)
    GTEST_SKIP() << "no printer can be added here (error " << ::GetLastError() << ", driver " << driver_error << ")";
  if (printer != nullptr) ::ClosePrinter(printer);
  HGLOBAL names = nullptr, mode = nullptr;
  ASSERT_TRUE(GetPrinterDevMode(L"ZV Test Printer", &names, &mode));
  {
    auto* dm = static_cast<DEVMODEW*>(::GlobalLock(mode));
    // dmFields has to name the orientation, or a driver may ignore the value. Landscape serves as
    // the mark that shows whether the device mode survives the dialog.
    dm->dmFields |= DM_ORIENTATION;
    dm->dmOrientation = DMORIENT_LANDSCAPE;
    ::GlobalUnlock(mode);
  }
  // Both blocks now belong to the application object. The dialog may replace them, so the code
  // below works with the members and no longer with the local handles.
  theApp.m_hDevMode = mode;
  theApp.m_hDevNames = names;
  theApp.WriteProfileString(L"Printer", L"DevName", nullptr);
  // the print set-up dialog comes up; the user confirms it unchanged
  const std::vector<Box> boxes = Command(frame, ID_FILE_PRINT_SETUP);
  ASSERT_EQ(boxes.size(), 1u);
  ASSERT_NE(theApp.m_hDevMode, nullptr);
  auto* dm = static_cast<DEVMODEW*>(::GlobalLock(theApp.m_hDevMode));
  EXPECT_EQ(dm->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(U16(dm->dmDeviceName), u"ZV Test Printer");
  ::GlobalUnlock(theApp.m_hDevMode);
  EXPECT_EQ(U16(theApp.GetProfileString(L"Printer", L"DevName", L"")), u"ZV Test Printer");
  // the printer's sizes of screen sizes (this printer has 300 dots per inch both ways)
  dm = static_cast<DEVMODEW*>(::GlobalLock(theApp.m_hDevMode));
  HDC printer_dc = ::CreateDCW(L"WINSPOOL", L"ZV Test Printer", nullptr, dm);
  ::GlobalUnlock(theApp.m_hDevMode);
  ASSERT_NE(printer_dc, nullptr);
  HDC screen = ::GetDC(nullptr);
  const int sx = ::GetDeviceCaps(screen, LOGPIXELSX), sy = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  const int px = ::GetDeviceCaps(printer_dc, LOGPIXELSX), py = ::GetDeviceCaps(printer_dc, LOGPIXELSY);
  // The expected size follows the ratio of the two resolutions: with a screen of 96 dots per inch
  // and a printer of 300, 960 x 480 becomes 3000 x 1500. Without a printer DC the size comes back
  // unchanged.
  EXPECT_EQ(ScaleToPrinterDpi(CSize(960, 480), CDC::FromHandle(printer_dc)),
            CSize(::MulDiv(960, px, sx), ::MulDiv(480, py, sy)))
      << px << " x " << py;
  EXPECT_EQ(ScaleToPrinterDpi(CSize(960, 480), nullptr), CSize(960, 480));
  ::DeleteDC(printer_dc);
  ::GlobalFree(theApp.m_hDevMode);
  ::GlobalFree(theApp.m_hDevNames);
  // The blocks were just freed, so the members must not keep handles that a later print command
  // would use.
  theApp.m_hDevMode = theApp.m_hDevNames = nullptr;
  // Deleting a printer needs full access, which has to be asked for when it is opened.
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (::OpenPrinterW(const_cast<LPWSTR>(L"ZV Test Printer"), &printer, &access)) {
    ::DeletePrinter(printer);
    ::ClosePrinter(printer);
  }
}

TEST_F(AppCommands, UnitMenuListsTheDefinedUnitsWithTheCurrentOneChecked) {
  zv::layers::UnitTable& units = zv::layers::Units();
  // The unit table is shared by the whole process, so a copy is kept and put back at the end.
  const zv::layers::UnitTable saved = units;
  units = {};
  auto set = [&](int i, const char16_t* name, const char16_t* symbol, double factor) {
    units.slots[i].used = units.slots[i].system = 1;
    units.slots[i].factor = factor;
    // copy adds no terminator; the end of each text relies on the table having been reset just
    // before.
    std::u16string(name).copy(units.slots[i].name, 63);
    std::u16string(symbol).copy(units.slots[i].symbol, 15);
  };
  set(0, u"Pixel", u"px", 1);
  set(1, u"Mikrometer", u"\u00B5m", 1e6);
  set(2, u"Zoll", u"in", 0);   // no length unit: left out
  set(3, u"R&D", u"rd", 5);
  // Selects slot 3, which is the third unit in the menu because slot 2 is left out. The check mark
  // and the command id must follow the slot number, not the position.
  units.current = 3;
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, 1, L"old item");
  BuildUnitMenu(&menu);
  // Slot 0 stands alone above a separator and without its symbol, while the others carry theirs in
  // parentheses. The ampersand of "R&D" is doubled because a single one would be drawn as an
  // underlined shortcut letter.
  const std::vector<std::pair<UINT, std::u16string>> expected = {{ID_RULER_UNIT_FIRST, u"Pixel"},
                                                                 {0, u""},
                                                                 {ID_RULER_UNIT_FIRST + 1, u"Mikrometer (\u00B5m)"},
                                                                 {ID_RULER_UNIT_FIRST + 3, u"R&&D (rd)"},
                                                                 {0, u""},
                                                                 {ID_UNIT_CUSTOMIZE, u"Anpassen..."},
                                                                 {0, u""},
                                                                 {ID_RULER_ANGLE_UNIT, u"Winkeleinheit"}};
  ASSERT_EQ(menu.GetMenuItemCount(), expected.size());
  for (UINT i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(menu.GetMenuItemID(i), expected[i].first) << i;
    EXPECT_EQ(MenuString(menu.m_hMenu, i, MF_BYPOSITION), expected[i].second) << i;
    const bool checked = (::GetMenuState(menu.m_hMenu, i, MF_BYPOSITION) & MF_CHECKED) != 0;
    EXPECT_EQ(checked, expected[i].first == ID_RULER_UNIT_FIRST + 3) << i;
  }
  units = saved;
}

TEST_F(AppCommands, PaneMenuLosesOnlyATabbedDocumentItemAndIsTranslatedOutsideEnglish) {
  // Builds the menu with one checked and one greyed item, so that the states can be compared after
  // the texts were replaced.
  auto build = [](CMenu& menu, bool with_tabbed_item) {
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING | MF_CHECKED, AFX_IDM_PANE_FLOATING, L"&Floating");
    menu.AppendMenu(MF_STRING, AFX_IDM_PANE_DOCKING, L"Doc&king");
    if (with_tabbed_item) menu.AppendMenu(MF_STRING, 0xE9F8, L"Tabbed &Document");
    menu.AppendMenu(MF_STRING | MF_GRAYED, AFX_IDM_PANE_AUTOHIDE, L"&Auto Hide");
    menu.AppendMenu(MF_STRING, AFX_IDM_PANE_HIDE, L"&Hide");
  };
  struct Case {
    const char* language;
    bool tabbed_item;
    std::vector<std::u16string> texts;
  };
  // The tabbed item goes in every language. In German the Auto Hide item keeps its English text
  // because its translation is empty, and in English no text changes although the test library
  // would supply German ones.
  const Case cases[] = {
      {"de", false, {u"Schwebend", u"Andocken", u"&Auto Hide", u"Ausblenden"}},
      {"de", true, {u"Schwebend", u"Andocken", u"&Auto Hide", u"Ausblenden"}},
      {"en", true, {u"&Floating", u"Doc&king", u"&Auto Hide", u"&Hide"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + (c.tabbed_item ? " with" : " without"));
    g_language = c.language;
    CMenu menu;
    build(menu, c.tabbed_item);
    CTabbedPaneEx pane;
    EXPECT_TRUE(pane.OnBeforeShowPaneMenu(menu));
    std::vector<std::u16string> texts;
    for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) texts.push_back(MenuString(menu.m_hMenu, i, MF_BYPOSITION));
    EXPECT_EQ(texts, c.texts);
    // the states stay with the new texts
    EXPECT_TRUE(::GetMenuState(menu.m_hMenu, AFX_IDM_PANE_FLOATING, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(::GetMenuState(menu.m_hMenu, AFX_IDM_PANE_AUTOHIDE, MF_BYCOMMAND) & MF_GRAYED);
  }
}

TEST_F(AppCommands, RulerFontIsTheRegularFontWithTheGivenHeightAndEscapement) {
  LOGFONTW regular{};
  ASSERT_EQ(::GetObjectW(afxGlobalData.fontRegular.m_hObject, sizeof regular, &regular),
            static_cast<int>(sizeof regular));
  // A height or escapement of 0 means that the regular font's value is kept. The third case mixes
  // the two: height -9 is taken over while the escapement stays. Escapement counts in tenths of a
  // degree, so 900 is a quarter turn.
  const struct {
    int height, escapement, want_height, want_escapement;
  } cases[] = {{-20, 900, -20, 900}, {0, 0, regular.lfHeight, regular.lfEscapement}, {-9, 0, -9, regular.lfEscapement}};
  for (const auto& c : cases) {
    CFont* font = CreateRulerFont(c.height, c.escapement);
    ASSERT_NE(font, nullptr);
    LOGFONTW got{};
    ::GetObjectW(font->m_hObject, sizeof got, &got);
    EXPECT_EQ(got.lfHeight, c.want_height);
    EXPECT_EQ(got.lfEscapement, c.want_escapement);
    EXPECT_EQ(U16(got.lfFaceName), U16(regular.lfFaceName));
    // The caller owns the font it gets from CreateRulerFont.
    delete font;
  }
}

}   // namespace

// The paths a second start hands over: only a whole, terminated path of the program's own record.
TEST(CommandLine, PathsAndTheirHandOverRecords) {
  // The first word is the program and is dropped, words starting with a slash or a hyphen are
  // switches, and the quotes keep the path with a space in one piece. That leaves two paths out of
  // five words.
  EXPECT_EQ(zv::CommandLinePaths(L"zoltview.exe /x \"C:\\a b.bmp\" -y c.tft"),
            (std::vector<std::u16string>{u"C:\\a b.bmp", u"c.tft"}));
  EXPECT_TRUE(zv::CommandLinePaths(L"\"C:\\bin\\zoltview.exe\"").empty());
  // good takes 18 bytes, eight characters and the terminator; one byte less cannot be a whole
  // number of characters. inner ends with a zero too, but its first zero comes after one
  // character, so the path does not fill the record.
  WCHAR good[] = L"C:\\a.bmp", unterminated[] = {L'a', L'b'}, inner[] = {L'a', 0, L'b', 0}, empty[] = {0, 0};
  const struct {
    ULONG_PTR tag;
    DWORD bytes;
    void* data;
    bool taken;
  } cases[] = {
      {zv::kOpenPathCopyData, sizeof good, good, true},
      {zv::kOpenPathCopyData + 1, sizeof good, good, false},   // another kind of record
      {zv::kOpenPathCopyData, sizeof good - 1, good, false},   // odd size
      {zv::kOpenPathCopyData, sizeof unterminated, unterminated, false},
      {zv::kOpenPathCopyData, sizeof inner, inner, false},   // bytes after the path's end
      {zv::kOpenPathCopyData, sizeof empty, empty, false},
      {zv::kOpenPathCopyData, 0, nullptr, false},
      {zv::kOpenPathCopyData, 70000, good, false},   // longer than any path
  };
  for (const auto& c : cases) {
    COPYDATASTRUCT record{c.tag, c.bytes, c.data};
    WCHAR* path = zv::PathFromCopyData(&record);
    EXPECT_EQ(path != nullptr, c.taken) << c.bytes;
    if (path != nullptr) {
      EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(path)), u"C:\\a.bmp");
    }
    // An accepted path is a heap copy that the caller frees; for a refused record the pointer is
    // null, which free accepts.
    std::free(path);
  }
}
