// The browser as a user meets it in the main window: thumbnails and the status texts while they are
// made, the cache files, the commands of the selection, and the file commands through the clipboard
// and the shell.
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/common/settings/app_settings.h"
#include "app/image/core/dib.h"
#include "app/image/files/fits.h"
#include "app/image/files/ser.h"
#include "app/image/files/tft.h"
#include "app/image/save/pictio_save.h"
#include "app/shell/frame/tests/frame_test_support.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/module_entries.h"
#include "app/shell/startup/program_libraries.h"
#include "app/shell/startup/scope_app.h"
#include "app/views/browse/browse_frame.h"
#include "app/views/browse/browse_module.h"
#include "app/views/browse/core/browse_rules.h"
#include "app/views/browse/core/thumb_cache.h"
#include "app/views/browse/folders_pane.h"
#include "app/views/browse/mosaic_sheet.h"
#include "app/views/dialogs/image_dialogs.h"
#include "app/views/edit/ui/undo_hooks.h"
#include "app/views/frame/image_windows.h"
#include "app/views/image_views.h"
#include "app/views/view/scope_view.h"
#include "app/views/view/view_services.h"
#include "resources/frame/menu_ids.h"
#include "resources/zoltview_res.h"
#include "tests/support/screen_picture.h"
#include "tests/support/win_gtest.h"
#include "tests/win_paths.h"

namespace {

// The application object with its message boxes taken over: each prompt is recorded and answered
// at once, so a box the program raises never waits for a user. The tests read the prompts back
// from messages and steer the reply through answer.
class TestApp : public CScopeApp {
 public:
  // Profile values the tests cause to be written, such as Auto/Path of the batch save, go under
  // this key of their own.
  TestApp() { SetRegistryKey(L"ZvBrowseTest"); }
  // The mask strips icon and default-button bits, so MB_YESNOCANCEL | MB_ICONQUESTION still
  // compares equal to MB_YESNOCANCEL. A plain OK box gives IDOK, a Yes/No/Cancel box gives the
  // test's chosen answer, and any other button set counts as cancelled: an MB_OKCANCEL or MB_YESNO
  // prompt gets IDCANCEL whatever answer holds.
  int DoMessageBox(LPCWSTR prompt, UINT type, UINT) override {
    messages.push_back(reinterpret_cast<const char16_t*>(prompt));
    const UINT buttons = type & MB_TYPEMASK;
    return buttons == MB_OK ? IDOK : buttons == MB_YESNOCANCEL ? answer : IDCANCEL;
  }
  // Prompts in the order they were raised. TearDown empties it, and tests that count prompts also
  // clear it before the command they watch.
  std::vector<std::u16string> messages;
  // The reply to Yes/No/Cancel boxes. TearDown does not reset it, so a test that changes it must
  // put IDCANCEL back itself.
  int answer = IDCANCEL;
};
// One object serves the whole process, because MFC expects a single application object; whatever a
// test leaves in it is there for the next one.
TestApp g_app;

// Copies a terminated wide string; on Windows WCHAR and char16_t are both 16 bits wide, so the
// code units pass over unchanged. The pointer must not be null.
std::u16string U(const WCHAR* s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s));
}
// Returns a view into s, not a copy. Passing a temporary, as in W(root_ + u"cut.bmp"), works
// inside the one call, but the pointer must not be kept past that statement.
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

// The shell's confirmation dialogs are answered Yes.
BOOL CALLBACK AnswerYes(HWND w, LPARAM) {
  // "#32770" is the window class Windows gives to dialogs, so this picks out message boxes and the
  // shell's confirmations without knowing their captions.
  WCHAR cls[32] = {};
  GetClassNameW(w, cls, 32);
  if (IsWindowVisible(w) && lstrcmpW(cls, L"#32770") == 0) {
    // Yes is looked for before OK. The click is posted, not sent, so the dialog handles it in its
    // own message loop after this enumeration has returned, instead of closing in the middle of
    // it.
    if (HWND yes = GetDlgItem(w, IDYES))
      PostMessageW(w, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), (LPARAM)yes);
    else if (HWND ok = GetDlgItem(w, IDOK))
      PostMessageW(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)ok);
  }
  // TRUE keeps the enumeration going, so several open dialogs are all answered in one tick.
  return TRUE;
}
// Switched off while a test drives a dialog from its own timer; otherwise AnswerTick would press
// Yes or OK in that dialog before the test had filled it in. The test must switch it on again
// afterwards.
bool g_answer_dialogs = true;
// A thread timer without a window: it is dispatched by whatever message loop the thread is
// running, so it also fires inside the modal loop of a dialog that is blocking the test's own
// code.
void CALLBACK AnswerTick(HWND, UINT, UINT_PTR, DWORD) {
  if (g_answer_dialogs) EnumThreadWindows(GetCurrentThreadId(), AnswerYes, 0);
}

void Pump(int ms = 0) {
  zv::frame_test::PumpApp(g_app, ms);
}

// Pumps until `done` holds or the time is up.
template <typename Fn>
bool PumpUntil(Fn done, int ms = 10000) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
  while (GetTickCount() < end) {
    // Pumping comes before the check, so messages the caller has just posted get a chance to run
    // before done is asked for the first time.
    Pump(20);
    if (done()) return true;
  }
  // One last check after the deadline, so a condition that came true during the final round still
  // counts, and a time of 0 still tests once.
  return done();
}

// A w x h 24-bit BMP file with a gradient.
bool WriteBmp(const std::u16string& path, int w, int h, uint8_t seed = 0) {
  PackedDib* d = dib_create(w, h, 24);
  if (d == nullptr) return false;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = dib_row(d, y);
    // The value wraps at 256. The seed shifts the whole gradient, so two files of the same size
    // can still differ in content.
    for (int x = 0; x < w * 3; ++x) row[x] = static_cast<uint8_t>((x + y * 3 + seed) & 0xFF);
  }
  const DWORD size = static_cast<DWORD>(dib_total_size(d));
  BITMAPFILEHEADER fh{};
  // The bytes "BM" in little-endian order. The packed DIB already begins with its 40-byte info
  // header and a 24-bit picture has no palette, so placing the 14-byte file header in front makes
  // a complete file with the pixels at offset 14 + 40 = 54.
  fh.bfType = 0x4D42;
  fh.bfSize = sizeof fh + size;
  fh.bfOffBits = sizeof fh + 40;
  HANDLE f = CreateFileW(W(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD n = 0;
  // The chain stops at the first failure, and both the handle and the DIB are still released
  // below, whatever the result.
  const bool ok =
      f != INVALID_HANDLE_VALUE && WriteFile(f, &fh, sizeof fh, &n, nullptr) && WriteFile(f, d, size, &n, nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  dib_free(d);
  return ok;
}

// Replaces an existing file. An empty string gives a file of length zero, which the test of
// damaged pictures uses for empty.png.
bool WriteBytes(const std::u16string& path, const std::string& bytes) {
  HANDLE f = CreateFileW(W(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(f);
  return true;
}

// True for folders as well as files, since it asks just whether the path has attributes.
bool Exists(const std::u16string& path) {
  return GetFileAttributesW(W(path)) != INVALID_FILE_ATTRIBUTES;
}

// The main window as the program drew it (its window surfaces, read back through the screen DC),
// written as <ZV_SCREENSHOT_DIR>/<name>.png when that folder is set.
void SaveWindowPicture(HWND window, const char* name) {
  // Ordinary runs leave the variable unset and end here, so no test may depend on a picture having
  // been written.
  const char* dir = getenv("ZV_SCREENSHOT_DIR");
  if (dir == nullptr || *dir == 0) return;
  RECT r;
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bitmap);
  // Copies from the screen, not from the window, so anything lying over the window appears in the
  // picture too. That is why callers pump for a while first.
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
  // here before its rows are read.
  SelectObject(mem, old);
  BITMAPINFOHEADER bh{};
  bh.biSize = sizeof bh;
  bh.biWidth = w;
  bh.biHeight = h;
  bh.biPlanes = 1;
  bh.biBitCount = 24;
  // Rows of a 24-bit DIB are padded to a multiple of four bytes. A width of 1022 needs 3066 bytes:
  // (3066 + 3) & ~3 = 3068.
  std::vector<uint8_t> rows(static_cast<size_t>((w * 3 + 3) & ~3) * h);
  GetDIBits(mem, bitmap, 0, h, rows.data(), reinterpret_cast<BITMAPINFO*>(&bh), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  const std::string unix_bmp = std::string(dir) + "/" + name + ".bmp";
  // The folder is a path of the host system, which Wine shows under drive Z:, so
  // "/tmp/shots/a.bmp" becomes "Z:\tmp\shots\a.bmp". The Unix form is kept as well, for the shell
  // command below.
  std::u16string dos = u"Z:";
  for (char c : unix_bmp) dos += c == '/' ? u'\\' : static_cast<char16_t>(c);
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof bh;
  fh.bfSize = static_cast<DWORD>(fh.bfOffBits + rows.size());
  HANDLE f = CreateFileW(W(dos), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  WriteFile(f, &fh, sizeof fh, &n, nullptr);
  WriteFile(f, &bh, sizeof bh, &n, nullptr);
  WriteFile(f, rows.data(), static_cast<DWORD>(rows.size()), &n, nullptr);
  CloseHandle(f);
  // The conversion runs in the host's shell. The && makes the removal of the BMP depend on
  // success, so a failed conversion leaves the BMP to look at.
  const std::string command =
      "/bin/sh -c \"convert '" + unix_bmp + "' '" + dir + "/" + name + ".png' && rm -f '" + unix_bmp + "'\"";
  // CreateProcessW may write into its command line, so it needs a modifiable, terminated buffer
  // and not a string constant. Each byte is widened by itself, which is right for ASCII paths.
  std::vector<WCHAR> wide(command.begin(), command.end());
  wide.push_back(0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
}

std::u16string g_Selected;   // the folder the "folders pane" of the test has selected
// The callback the browser asks for the chosen folder. An empty g_Selected means no folder is
// chosen; a longer path is cut to MAX_PATH - 1 characters plus the terminator.
BOOL SelectedFolder(WCHAR path[MAX_PATH]) {
  if (g_Selected.empty()) return FALSE;
  lstrcpynW(path, W(g_Selected), MAX_PATH);
  return TRUE;
}

// The fixture for the whole program: libraries and the browser module are started once for a
// suite, while each test gets a fresh main window and a fresh folder under the temporary
// directory. Much of what the tests look at lives in globals such as g_BrowseView, g_BrowseItems
// and g_ImageViews, so two of these tests cannot run side by side in one process. MosaicTest
// derives from it and so goes through the same suite set-up again.
class BrowseTest : public ::testing::Test {
 protected:
  // OLE comes first, because the clipboard commands and the shell link object need it on this
  // thread; TearDownTestSuite closes it last. g_Product is filled in before BrowseInit, and the
  // folder callback is installed after it.
  static void SetUpTestSuite() {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    zv::frame_test::BindLibrariesWithEnglishTexts();
    LoadBuiltModule(u"pictio.dll");
    zv::BindProgramLibraries();
    g_app.InstallImageWindowServices();
    zv::g_Product = {};
    zv::g_Product.app_name = "ZoltView";
    zv::g_Product.company = "ZoltBrowseTest";
    BrowseInit();
    zv::browse::Services().selected_folder = SelectedFolder;
  }
  static void TearDownTestSuite() {
    BrowseExit();
    OleUninitialize();
  }
  // Builds root_, the main window and the undo history anew for each test, then starts the timer
  // that answers confirmations.
  void SetUp() override {
    WCHAR temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // Gives "zvbrowsea\", "zvbrowseb\" and so on. The letter wraps after 26 tests, when the 27th
    // uses "a" again; TearDown has asked for that folder's removal long before.
    root_ = U(temp) + u"zvbrowse" + std::u16string(1, static_cast<char16_t>(u'a' + (counter_++ % 26))) + u"\\";
    SHCreateDirectoryExW(nullptr, W(root_), nullptr);
    UrCreateHistory();
    frame_ = new CMainFrame;
    ASSERT_TRUE(zv::frame_test::LoadMainFrame(g_app, frame_, IDR_MAINFRAME, 1024, 768));
    // Ten ticks a second, so a confirmation raised while a test pumps is answered well within that
    // test's waiting time.
    SetTimer(nullptr, 0, 100, AnswerTick);
    Pump(60);
  }
  void TearDown() override {
    // Clears VF_IMAGEMODIFIED along with the other flags, so images a test left changed do not
    // count as unsaved work when the window is destroyed.
    for (CScopeView* v : std::vector<CScopeView*>(g_ImageViews)) v->m_Flags = 0;
    if (frame_ && IsWindow(frame_->m_hWnd)) frame_->DestroyWindow();
    Pump(60);
    // These globals would otherwise still point to a destroyed window until the next SetUp creates
    // another.
    g_MainFrame = nullptr;
    g_app.m_pMainWnd = nullptr;
    UrShutdown();
    g_app.messages.clear();
    // The test's folders go; so do the cache files of the test's company.
    std::vector<WCHAR> from(root_.begin(), root_.end());
    // The shell's file operation takes a list of paths in which each ends with a zero and the list
    // with one more, hence the two zeros. The closing backslash is removed so that the folder
    // itself is named.
    if (!from.empty() && from.back() == L'\\') from.pop_back();
    from.push_back(0);
    from.push_back(0);
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.data();
    op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    SHFileOperationW(&op);
  }

  // Opens the browser on a folder (as the folders pane's selection would).
  void Browse(const std::u16string& folder) {
    // The folder callback is installed again on each call, because some tests replace it. The
    // first call creates the browser through its menu command; later calls tell the existing view
    // that the folder has changed. It does not wait for thumbnails, which is what AllMade is for.
    // A failed ASSERT here merely leaves this helper, so callers check g_BrowseItems themselves.
    g_Selected = folder;
    zv::browse::Services().selected_folder = SelectedFolder;
    if (g_BrowseView == nullptr) {
      frame_->PostMessage(WM_COMMAND, ID_BROWSE, 0);
      ASSERT_TRUE(PumpUntil([] { return g_BrowseView != nullptr && g_BrowseView->m_hWnd != nullptr; }));
    } else {
      g_BrowseView->PostMessage(AFX_WM_CHANGE_CURRENT_FOLDER, 0, 0);
    }
    Pump(100);
  }
  // Waits up to PumpUntil's ten seconds for the ready flag. After a change in the folder, let the
  // change be processed first, or the flag may still be 1 from the round before.
  bool AllMade() {
    return PumpUntil([] { return g_ThumbsReady.load() == 1; });
  }
  // A click on item i, as the mouse gives it.
  void Click(size_t i, bool ctrl = false) {
    // The cells are in coordinates of the whole scrolled sheet, while mouse messages count from
    // the window's corner, so the scroll position is subtracted: a cell centre at y = 500 with the
    // view scrolled by 400 is clicked at y = 100. The rectangle is taken from the layout in use,
    // thumbnails or list. i must be a valid index.
    const RECT& cell = g_BrowseLargeIcons ? g_BrowseItems[i]->thumb_cell : g_BrowseItems[i]->list_cell;
    const CPoint scroll = g_BrowseView->GetScrollPosition();
    const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2 - scroll.x, (cell.top + cell.bottom) / 2 - scroll.y);
    // As with a real mouse, the button's own bit is set in the press and already gone in the
    // release, while Ctrl shows in both.
    const WPARAM keys = ctrl ? MK_CONTROL : 0;
    g_BrowseView->PostMessage(WM_LBUTTONDOWN, keys | MK_LBUTTON, at);
    g_BrowseView->PostMessage(WM_LBUTTONUP, keys, at);
    Pump(60);
  }
  // Aims 3 pixels inside the bottom right corner, so it suits tests whose few items leave that
  // corner free.
  void ClickEmpty() {
    CRect client;
    g_BrowseView->GetClientRect(&client);
    const LPARAM at = MAKELPARAM(client.right - 3, client.bottom - 3);
    g_BrowseView->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    g_BrowseView->PostMessage(WM_LBUTTONUP, 0, at);
    Pump(60);
  }
  // The text of a status-bar pane as the main window shows it after its idle update.
  std::u16string Pane(UINT id) {
    // Runs the idle update at once; without it the pane would still hold the text from before the
    // last command or click.
    frame_->m_wndStatusBar.OnUpdateCmdUI(frame_, TRUE);
    const int index = frame_->m_wndStatusBar.CommandToIndex(id);
    // A missing pane gives a text of its own, so a comparison with an expected empty text fails
    // instead of passing by accident.
    if (index < 0) return u"<no pane>";
    CString text = frame_->m_wndStatusBar.GetPaneText(index);
    return U(static_cast<LPCWSTR>(text));
  }
  // Whether a command is enabled, as a menu asks it through the main frame's routing.
  bool Enabled(UINT id) { return zv::frame_test::CommandEnabled(frame_, id); }
  // Posted, as a menu would do it, then pumped for a moment. Work that can take longer than that
  // needs PumpUntil after it.
  void Command(UINT id) {
    frame_->PostMessage(WM_COMMAND, id, 0);
    Pump(100);
  }

  CMainFrame* frame_ = nullptr;
  std::u16string root_;
  // Shared by all tests of the process, those of MosaicTest included, so tests that follow each
  // other get different folders.
  static int counter_;
};
int BrowseTest::counter_ = 0;

TEST_F(BrowseTest, APictureGetsBothThumbnailsAndItsSizeAfterWaiting) {
  ASSERT_TRUE(WriteBmp(root_ + u"p640.bmp", 640, 480));
  // The worker waits while the test holds the list: the item has no thumbnails yet.
  EnterCriticalSection(&g_BrowseLock);
  // The lock is already held when the folder opens, so the worker cannot finish the item before
  // the checks below. A critical section lets its owner enter again, so this thread can still use
  // the list itself.
  Browse(root_);
  ASSERT_EQ(g_BrowseItems.size(), 1u);
  Click(0);
  // With one item selected the pane shows its place and the total, "1/1"; with none or several it
  // shows the count and the total, as "0, 1" near the end of this test.
  EXPECT_EQ(Pane(142), u"1/1");
  EXPECT_EQ(Pane(141), u"p640.bmp");
  EXPECT_EQ(Pane(144), u"Waiting...");
  LeaveCriticalSection(&g_BrowseLock);
  ASSERT_TRUE(AllMade());
  EXPECT_EQ(Pane(144), u"24 bpp  640 x 480");
  const BrowseItem* item = g_BrowseItems[0];
  // The 4:3 picture is fitted into boxes of 96 and 32 pixels: 480 * 96 / 640 = 72 and 480 * 32 /
  // 640 = 24.
  EXPECT_EQ(item->large_size.cx, 96);
  EXPECT_EQ(item->large_size.cy, 72);
  EXPECT_EQ(item->small_size.cx, 32);
  EXPECT_EQ(item->small_size.cy, 24);
  // What the view shows: the thumbnail's pixels in the middle of its box, then the list row's
  // picture after the switch, and the window colour where the big one was.
  Click(0);
  Pump(100);
  // Reads one pixel in client coordinates from what is really on the screen, so the view must have
  // been painted, hence the pumping before each use.
  auto pixel = [](int x, int y) {
    HDC dc = GetDC(g_BrowseView->m_hWnd);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(g_BrowseView->m_hWnd, dc);
    return c;
  };
  const RECT big = g_BrowseItems[0]->thumb_cell;
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  // The 96-pixel box starts 8 pixels inside the cell, so its middle is at 8 + 48. The picture is
  // 72 high and centred, leaving (96 - 72) / 2 = 12 rows above it; the point at offset 9 below
  // therefore lies over the picture and shows the selection colour.
  EXPECT_NE(pixel(big.left + 8 + 48, big.top + 8 + 48), window);
  // Selected: the highlight around the picture.
  EXPECT_EQ(pixel(big.left + 9, big.top + 9), GetSysColor(COLOR_HIGHLIGHT));
  if (getenv("ZV_SCREENSHOT_DIR")) Pump(500);
  SaveWindowPicture(frame_->m_hWnd, "browser-large-icons");
  Command(IDM_BROWSE_SMALL_ICONS);
  EXPECT_EQ(g_BrowseLargeIcons, 0);
  Pump(200);
  const RECT row = g_BrowseItems[0]->list_cell;
  // In the list the box is 32 pixels wide and starts 6 pixels inside the row, so 6 + 16 is its
  // middle.
  EXPECT_NE(pixel(row.left + 6 + 16, row.top + 6 + 16), window);
  // Offset 88 lay inside the large picture, which covered rows 20 to 91 of its cell. Finding the
  // window colour there shows that the old drawing was erased when the layout changed.
  EXPECT_EQ(pixel(big.left + 8 + 48, big.top + 8 + 80), window);
  if (getenv("ZV_SCREENSHOT_DIR")) Pump(500);
  SaveWindowPicture(frame_->m_hWnd, "browser-small-icons");
  Command(IDM_BROWSE_LARGE_ICONS);
  // A click on empty space clears the selection.
  ClickEmpty();
  EXPECT_EQ(Pane(142), u"0, 1");
  EXPECT_EQ(Pane(144), u"");
}

// The browser's status bar shows its words through the translation table, whole: under a table whose
// every text is wrapped in "[[" and "]]", a selected picture waiting for its thumbnails and then its
// depth and size come wrapped, with no letter outside the table (the file name is the file's own), and
// each fits its pane.
TEST_F(BrowseTest, APseudoTranslatedTableLeavesNoEnglishOnTheBrowsersStatusBar) {
  zv::frame_test::PseudoTable pseudo;
  ASSERT_TRUE(pseudo.started());
  g_app.InstallTranslations();   // as start-up does
  ASSERT_TRUE(WriteBmp(root_ + u"p640.bmp", 640, 480));
  // Checks the exact text of the information pane and then the whole bar for untranslated or
  // cut-off words. Pane 141 is exempt because it shows the file's name, which no table translates.
  auto check = [&](const std::u16string& info) {
    EXPECT_EQ(Pane(144), info);
    std::string shown;
    for (const std::string& p :
         zv::frame_test::StatusBarProblems(frame_->m_wndStatusBar, zv::StatusArrangement(3, false), {141}, &shown))
      ADD_FAILURE() << p;
    std::printf("status bar:%s\n", shown.c_str());
  };
  EnterCriticalSection(&g_BrowseLock);
  Browse(root_);
  ASSERT_EQ(g_BrowseItems.size(), 1u);
  Click(0);
  check(u"[[Waiting...]]");
  LeaveCriticalSection(&g_BrowseLock);
  ASSERT_TRUE(AllMade());
  check(u"[[24 bpp  640 x 480]]");
}

TEST_F(BrowseTest, TheCacheFileIsNamedByTheDigestAndFollowsItsSource) {
  const std::u16string picture = root_ + u"cached.bmp";
  ASSERT_TRUE(WriteBmp(picture, 640, 480));
  // An hour old, so that the rewrite below gives it another time on any file system.
  {
    HANDLE f = CreateFileW(W(picture), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
    // File times count steps of 100 nanoseconds, so an hour is 3600 * 10,000,000 of them. That is
    // 36,000,000,000, too large for 32 bits, hence the ULL suffixes.
    t.QuadPart -= 3600ULL * 10000000ULL;
    const FILETIME old{t.LowPart, t.HighPart};
    EXPECT_TRUE(SetFileTime(f, nullptr, nullptr, &old));
    CloseHandle(f);
  }
  Browse(root_);
  ASSERT_TRUE(AllMade());
  // The cache file's name is computed from the picture's path alone, so the rewritten picture
  // further down maps to this same file.
  const std::u16string cache = U(g_ThumbCacheDir) + zv::browse::ThumbnailCacheName(picture);
  ASSERT_TRUE(Exists(cache));
  EXPECT_TRUE(GetFileAttributesW(W(cache)) & FILE_ATTRIBUTE_HIDDEN);
  // Changed after caching: read again at the next check.
  ASSERT_TRUE(WriteBmp(picture, 320, 200, 9));
  // The message of the view's own two-second timer, posted by hand so that the test need not wait
  // for the next check.
  g_BrowseView->PostMessage(WM_TIMER, 1, 0);
  // Lets the check run before AllMade looks at the ready flag, which is still 1 from the first
  // round.
  Pump(100);
  ASSERT_TRUE(AllMade());
  Click(0);
  EXPECT_EQ(Pane(144), u"24 bpp  320 x 200");
  EXPECT_EQ(g_BrowseItems[0]->large_size.cx, 96);
  // The new picture fits the box with other proportions, 200 * 96 / 320 = 60. A leftover cache
  // entry of the old picture would have given 72.
  EXPECT_EQ(g_BrowseItems[0]->large_size.cy, 60);
  // Reopened from the cache: the same sizes without reading the picture.
  Command(IDM_BROWSE_REFRESH);
  ASSERT_TRUE(AllMade());
  EXPECT_EQ(g_BrowseItems[0]->source_size.cx, 320);
  // A share gets no cache path; clearing the cache leaves its 256 folders empty.
  WCHAR path[MAX_PATH];
  // Both a network path and a relative path are refused; the function says so by returning false.
  EXPECT_FALSE(ThumbnailCachePath(path, L"\\\\server\\share\\a.bmp"));
  EXPECT_FALSE(ThumbnailCachePath(path, L"pictures\\a.bmp"));
  Command(IDM_BROWSE_CLEAR_CACHE);
  EXPECT_FALSE(Exists(cache));
  for (int i = 0; i < 256; ++i) {
    WIN32_FIND_DATAW found;
    const std::u16string pattern = U(g_ThumbCacheDir) + zv::browse::ShardName(i) + u"*";
    HANDLE h = FindFirstFileW(W(pattern), &found);
    // A folder that was never created holds no files either, so its absence counts as empty.
    if (h == INVALID_HANDLE_VALUE) continue;
    do {
      // The search also returns "." and "..", which are folders and pass; a file left behind is
      // what fails.
      EXPECT_TRUE(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) << i;
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
}

TEST_F(BrowseTest, JobsNeedTwoFilesOfTheSelectionOrTheFolder) {
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(WriteBmp(root_ + u"f" + std::u16string(1, u'0' + i) + u".bmp", 40, 30));
  Browse(root_);
  ASSERT_TRUE(AllMade());
  ASSERT_EQ(g_BrowseItems.size(), 10u);
  // With nothing selected the commands work on the whole folder, which has ten pictures here.
  for (UINT id : {ID_TOOL_STITCH, ID_TOOL_HDR, ID_TOOL_EDF}) EXPECT_TRUE(Enabled(id)) << id;
  Click(3);
  // Index 3 is shown as the fourth of ten. One selected file counts as a selection and is not
  // enough for a job, so the commands go off even though the folder holds plenty.
  EXPECT_EQ(Pane(142), u"4/10");
  for (UINT id : {ID_TOOL_STITCH, ID_TOOL_HDR, ID_TOOL_EDF}) EXPECT_FALSE(Enabled(id)) << id;
  // Ctrl adds to the selection instead of replacing it, which brings the count to the two files a
  // job needs.
  Click(5, true);
  EXPECT_EQ(Pane(142), u"2, 10");
  for (UINT id : {ID_TOOL_STITCH, ID_TOOL_HDR, ID_TOOL_EDF}) EXPECT_TRUE(Enabled(id)) << id;
}

TEST_F(BrowseTest, CutAndPasteMovesTheFileAndEmptiesTheClipboard) {
  const std::u16string a = root_ + u"A\\", b = root_ + u"B\\";
  CreateDirectoryW(W(a), nullptr);
  CreateDirectoryW(W(b), nullptr);
  ASSERT_TRUE(WriteBmp(a + u"moved.bmp", 40, 30));
  Browse(a);
  ASSERT_EQ(g_BrowseItems.size(), 1u);
  Click(0);
  Command(ID_EDIT_CUT);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
  EXPECT_FALSE(Enabled(ID_EDIT_PASTE_LINK));   // a cut offers no link
  Browse(b);
  EXPECT_TRUE(Enabled(ID_EDIT_PASTE));
  Command(ID_EDIT_PASTE);
  // The file is waited for, not checked once, because the paste may need longer than the pumping
  // inside Command.
  EXPECT_TRUE(PumpUntil([&] { return Exists(b + u"moved.bmp"); }));
  EXPECT_FALSE(Exists(a + u"moved.bmp"));
  // After a move the clipboard would name a file that is no longer there, so it must not offer it
  // for a second paste.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
  // The periodic check lists the new file.
  ASSERT_TRUE(AllMade());
  g_BrowseView->PostMessage(WM_TIMER, 1, 0);
  EXPECT_TRUE(PumpUntil([] { return g_BrowseItems.size() == 1; }));
}

TEST_F(BrowseTest, PasteShortcutMakesALinkAndAsksBeforeReplacingIt) {
  const std::u16string a = root_ + u"A\\", b = root_ + u"B\\";
  CreateDirectoryW(W(a), nullptr);
  CreateDirectoryW(W(b), nullptr);
  ASSERT_TRUE(WriteBmp(a + u"linked.bmp", 40, 30));
  Browse(a);
  ASSERT_EQ(g_BrowseItems.size(), 1u);
  Click(0);
  Command(ID_EDIT_COPY);
  Browse(b);
  EXPECT_TRUE(Enabled(ID_EDIT_PASTE_LINK));
  Command(ID_EDIT_PASTE_LINK);
  // The link's ending is added to the full file name, so linked.bmp gives linked.bmp.lnk, and
  // links to a.bmp and a.png in one folder would not collide.
  EXPECT_TRUE(Exists(b + u"linked.bmp.lnk"));
  EXPECT_TRUE(g_app.messages.empty());
  EXPECT_TRUE(Exists(a + u"linked.bmp"));   // the file itself stays
  // The shortcut is listed under its own name and stands for the picture.
  ASSERT_TRUE(AllMade());
  g_BrowseView->PostMessage(WM_TIMER, 1, 0);
  ASSERT_TRUE(PumpUntil([] { return g_BrowseItems.size() == 1; }));
  ASSERT_TRUE(AllMade());
  Click(0);
  // For a shortcut the name pane shows the link's own name and, after the arrow, the full path of
  // the picture it leads to.
  EXPECT_EQ(Pane(141), u"linked.bmp.lnk --> " + a + u"linked.bmp");
  EXPECT_EQ(Pane(144), u"24 bpp  40 x 30");
  // Pasting again asks; Cancel leaves the shortcut as it was.
  Command(ID_EDIT_PASTE_LINK);
  // The box is answered by TestApp, whose answer is still IDCANCEL, so the question is recorded
  // and the existing shortcut is not replaced.
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_NE(g_app.messages[0].find(u"linked.bmp.lnk"), std::u16string::npos);
}

TEST_F(BrowseTest, ShiftDeleteDeletesPastTheRecycleBin) {
  ASSERT_TRUE(WriteBmp(root_ + u"gone.bmp", 40, 30));
  ASSERT_TRUE(WriteBmp(root_ + u"kept.bmp", 40, 30));
  Browse(root_);
  ASSERT_EQ(g_BrowseItems.size(), 2u);
  // The order of the list is not taken for granted; the item to delete is found by its path.
  const size_t gone = lstrcmpiW(g_BrowseItems[0]->path, W(root_ + u"gone.bmp")) == 0 ? 0 : 1;
  Click(gone);
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  // The high bit marks a key as held down. SetKeyboardState changes this thread's own key table,
  // which is enough for a command handled on the same thread.
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  Command(ID_EDIT_CLEAR);
  // Shift is let go at once; left down, it would affect later clicks and commands on this thread.
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  EXPECT_FALSE(Exists(root_ + u"gone.bmp"));
  EXPECT_TRUE(Exists(root_ + u"kept.bmp"));
  ASSERT_EQ(g_BrowseItems.size(), 1u);
  // Not in the recycle bin either (the host's trash folder under Wine).
  const char* home = getenv("HOME");
  if (home != nullptr) {
    // Under Wine the home folder is reached through drive Z:, with the slashes turned round.
    std::u16string trash = u"Z:";
    for (const char* p = home; *p; ++p) trash += *p == '/' ? u'\\' : static_cast<char16_t>(*p);
    EXPECT_FALSE(Exists(trash + u"\\.local\\share\\Trash\\files\\gone.bmp"));
  }
}

TEST_F(BrowseTest, BackTwiceAfterThreeFoldersShowsTheFirst) {
  ASSERT_NE(g_FoldersPane, nullptr);
  const std::u16string a = root_ + u"A\\", b = root_ + u"B\\", c = root_ + u"C\\";
  for (const auto& f : {a, b, c}) CreateDirectoryW(W(f), nullptr);
  ASSERT_TRUE(WriteBmp(a + u"in_a.bmp", 40, 30));
  Browse(root_);
  // From here on the browser takes its folder from the real pane and not from g_Selected, so
  // moving through the pane's history also moves the browser.
  zv::browse::Services().selected_folder = [](WCHAR path[MAX_PATH]) { return g_FoldersPane->GetSelectedFolder(path); };
  // Each choice becomes one step of the history. After A, B and C, two steps back lead to A, the
  // oldest entry, where Back must go off and Forward come on.
  for (const auto& f : {a, b, c}) {
    ASSERT_TRUE(g_FoldersPane->SelectFolder(W(f))) << f.size();
    Pump(50);
  }
  WCHAR shown[MAX_PATH];
  ASSERT_TRUE(g_FoldersPane->GetSelectedFolder(shown));
  EXPECT_EQ(lstrcmpiW(shown, W(c)), 0);
  EXPECT_TRUE(g_FoldersPane->IsCommandEnabled(kFoldersBack));
  EXPECT_FALSE(g_FoldersPane->IsCommandEnabled(kFoldersForward));
  for (int i = 0; i < 2; ++i) {
    g_FoldersPane->PostMessage(WM_COMMAND, kFoldersBack, 0);
    Pump(100);
  }
  ASSERT_TRUE(g_FoldersPane->GetSelectedFolder(shown));
  EXPECT_EQ(lstrcmpiW(shown, W(a)), 0);
  EXPECT_FALSE(g_FoldersPane->IsCommandEnabled(kFoldersBack));
  EXPECT_TRUE(g_FoldersPane->IsCommandEnabled(kFoldersForward));
  // The browser followed: it shows A's picture.
  EXPECT_TRUE(PumpUntil([&] { return lstrcmpiW(g_BrowseFolder, W(a)) == 0 && g_BrowseItems.size() == 1; }));
  // One step forward from A is B, which has no pictures, so the browser's list has to become
  // empty.
  g_FoldersPane->PostMessage(WM_COMMAND, kFoldersForward, 0);
  Pump(100);
  ASSERT_TRUE(g_FoldersPane->GetSelectedFolder(shown));
  EXPECT_EQ(lstrcmpiW(shown, W(b)), 0);
  EXPECT_TRUE(PumpUntil([] { return g_BrowseItems.empty(); }));
}

// Browse with no folder chosen shows a hint where the pictures would be, not an empty window.
TEST_F(BrowseTest, BrowseWithoutAFolderSaysWhereToChooseOne) {
  // Replaces the callback SetUpTestSuite installed; the next call of Browse puts the usual one
  // back.
  zv::browse::Services().selected_folder = [](WCHAR*) -> BOOL { return FALSE; };
  frame_->PostMessage(WM_COMMAND, ID_BROWSE, 0);
  ASSERT_TRUE(PumpUntil([] { return g_BrowseView != nullptr && g_BrowseView->m_hWnd != nullptr; }));
  Pump(200);
  // If the program opened the browser in some folder after all, the hint cannot be tested, so the
  // test is skipped and not failed.
  if (g_BrowseFolder[0] != 0) GTEST_SKIP() << "the browser started in a folder";
  ASSERT_TRUE(g_BrowseItems.empty());
  HWND view = g_BrowseView->m_hWnd;
  ::RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  RECT r;
  ::GetClientRect(view, &r);
  HDC dc = ::GetDC(view);
  // A pixel near the bottom left corner serves as the background colour, away from the top strip
  // in which the hint is looked for.
  const COLORREF back = ::GetPixel(dc, 1, r.bottom - 2);
  int ink = 0;
  // Counts pixels in the top 120 rows that differ from the background. The limit of 50 asks for
  // more than a stray line or dot without depending on the wording or the font.
  for (int y = 0; y < std::min<LONG>(r.bottom, 120); ++y)
    for (int x = 0; x < r.right; x += 1) ink += ::GetPixel(dc, x, y) != back ? 1 : 0;
  ::ReleaseDC(view, dc);
  EXPECT_GT(ink, 50) << "the empty browser shows no hint";
}

// An opened picture's "Browse Containing Folder" is enabled and brings up the browser on its folder,
// selected in the folders pane.
TEST_F(BrowseTest, BrowseContainingFolderShowsThePicturesFolder) {
  ASSERT_NE(g_FoldersPane, nullptr);
  const std::u16string folder = root_ + u"pictures\\";
  CreateDirectoryW(W(folder), nullptr);
  const std::u16string picture = folder + u"one.bmp";
  ASSERT_TRUE(WriteBmp(picture, 40, 30));
  ASSERT_TRUE(WriteBmp(folder + u"two.bmp", 40, 30, 7));
  // OpenImagePath is given a copy made with malloc, terminator included, and the test neither
  // frees nor uses it after the call.
  WCHAR* heap = static_cast<WCHAR*>(malloc((picture.size() + 1) * sizeof(WCHAR)));
  memcpy(heap, picture.c_str(), (picture.size() + 1) * sizeof(WCHAR));
  ASSERT_TRUE(zv::views::OpenImagePath(heap));
  Pump(100);
  ASSERT_FALSE(g_ImageViews.empty());
  ASSERT_EQ(g_ImageViews.back()->m_Doc.m_Path, picture);
  zv::browse::Services().selected_folder = [](WCHAR path[MAX_PATH]) { return g_FoldersPane->GetSelectedFolder(path); };
  ASSERT_TRUE(Enabled(ID_BROWSE_FOLDER));
  Command(ID_BROWSE_FOLDER);
  ASSERT_TRUE(PumpUntil([] { return g_BrowseView != nullptr && g_BrowseView->m_hWnd != nullptr; }));
  // The same folder, with or without its closing backslash.
  auto same = [&](const WCHAR* path) {
    std::u16string a = U(path), b = folder;
    while (!a.empty() && a.back() == u'\\') a.pop_back();
    while (!b.empty() && b.back() == u'\\') b.pop_back();
    // Windows file names ignore case, so the comparison does too.
    return lstrcmpiW(W(a), W(b)) == 0;
  };
  WCHAR shown[MAX_PATH];
  ASSERT_TRUE(g_FoldersPane->GetSelectedFolder(shown));
  EXPECT_TRUE(same(shown)) << U(shown).size();
  EXPECT_TRUE(g_FoldersPane->IsVisible());
  EXPECT_TRUE(PumpUntil([&] { return same(g_BrowseFolder) && g_BrowseItems.size() == 2; }));
}

// The open dialog, driven from a timer while it runs: the first file of the list is selected, then the
// panel's texts are read and the dialog is cancelled.
struct OpenDialogRun {
  // Where the timer has got to: 0 waits for the dialog and selects a file, 1 to 7 let time pass, 8
  // reads the panel and cancels, 9 is finished.
  int step = 0;
  std::u16string width, height, file;
  // Whether the width text was empty before a file was selected, which shows that the later value
  // came from the selection.
  bool cross_before = false;
} g_open;

// Finds the file dialog among the thread's windows, or gives null while it is not open yet. A
// local struct holds the callback because the enumeration needs a plain function; the result
// travels through the LPARAM.
HWND FindOpenDialog() {
  struct Find {
    static BOOL CALLBACK Each(HWND w, LPARAM out) {
      WCHAR cls[32] = {};
      GetClassNameW(w, cls, 32);
      // A visible dialog that contains another dialog as a child is taken for the file dialog. The
      // nested one is the preview panel, which an ordinary message box does not have.
      if (IsWindowVisible(w) && lstrcmpW(cls, L"#32770") == 0 && FindWindowExW(w, nullptr, L"#32770", nullptr)) {
        *reinterpret_cast<HWND*>(out) = w;
        return FALSE;
      }
      return TRUE;
    }
  };
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), Find::Each, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Searches depth first and returns the first window of the class, at whatever depth. The system's
// own lookups by class stop at direct children, and the file list lies deeper than that.
HWND FindDescendant(HWND parent, const WCHAR* cls) {
  for (HWND w = GetWindow(parent, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    WCHAR name[64] = {};
    GetClassNameW(w, name, 64);
    if (lstrcmpW(name, cls) == 0) return w;
    if (HWND inner = FindDescendant(w, cls)) return inner;
  }
  return nullptr;
}

// The same search by control id, needed because the panel's controls belong to a nested dialog and
// GetDlgItem looks at direct children. If an id occurs twice, the first in depth-first order is
// returned.
HWND FindId(HWND parent, int id) {
  for (HWND w = GetWindow(parent, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(w) == id) return w;
    if (HWND inner = FindId(w, id)) return inner;
  }
  return nullptr;
}

// A missing control and a control without text both give an empty string, so a caller that must
// tell them apart needs FindId.
std::u16string ItemText(HWND dialog, int id) {
  WCHAR text[MAX_PATH] = {};
  if (HWND item = FindId(dialog, id)) GetWindowTextW(item, text, MAX_PATH);
  return U(text);
}

// Runs inside the dialog's own modal loop, one step per tick. Until the dialog appears it does
// nothing and the step stays where it is.
void CALLBACK OpenDialogTick(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = FindOpenDialog();
  if (dialog == nullptr) return;
  if (g_open.step == 0) {
    g_open.cross_before = ItemText(dialog, 1003).empty();
    HWND list = FindDescendant(dialog, L"SysListView32");
    // The dialog can be visible before its file list exists. The step is then still 0, so the next
    // tick tries again.
    if (list == nullptr) return;
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    // Selects and focuses item 0, the way a click would. The state mask limits the change to these
    // two bits. Sending rather than posting keeps the local item structure alive until the list
    // has read it.
    SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
    g_open.step = 1;
  } else if (g_open.step < 8) {
    // Seven ticks of 150 ms take the step from 1 to 8, a little over a second for the preview.
    ++g_open.step;   // a few ticks for the panel to read the picture
  } else if (g_open.step == 8) {
    g_open.width = ItemText(dialog, 1003);
    g_open.height = ItemText(dialog, 1004);
    g_open.file = ItemText(dialog, 1002);
    zv::test::SaveScreenPicture("open-dialog-preview");
    // The step moves on before the dialog is told to close, so a further tick does not read the
    // texts again.
    g_open.step = 9;
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  }
}

TEST_F(BrowseTest, TheOpenDialogPreviewsTheSelectedPicture) {
  ASSERT_TRUE(WriteBmp(root_ + u"preview.bmp", 640, 480));
  // The dialog is expected to open in the current folder, where preview.bmp is the one file, so
  // item 0 of the list is that picture.
  SetCurrentDirectoryW(W(root_));
  g_open = {};
  g_answer_dialogs = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 150, OpenDialogTick);
  frame_->PostMessage(WM_COMMAND, ID_FILE_OPEN, 0);
  // The result is not checked here: if the time runs out, the texts in g_open are still empty and
  // the expectations below fail.
  PumpUntil([] { return g_open.step == 9; }, 20000);
  KillTimer(nullptr, timer);
  g_answer_dialogs = true;
  Pump(100);
  EXPECT_TRUE(g_open.cross_before);
  EXPECT_EQ(g_open.width, u"640");
  EXPECT_EQ(g_open.height, u"480");
  EXPECT_NE(g_open.file.find(u"preview.bmp"), std::u16string::npos);
}

// Names of the files in a folder, without its subfolders. A folder that does not exist yet gives
// an empty list, so it can be polled while a save is still creating it.
std::vector<std::u16string> FilesIn(const std::u16string& folder) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(W(folder + u"\\*.*"), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(U(found.cFileName));
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
  // The order in which the system returns files is not fixed; sorting lets the result be compared
  // directly with an expected list.
  std::sort(names.begin(), names.end());
  return names;
}

// The batch-save dialog, answered from a timer with the test's folder.
std::u16string g_batch_folder;
// 0 until the dialog has been filled in and confirmed, then 1. Set it to 0 before starting the
// timer, as BatchDialogTick does nothing otherwise.
int g_batch_step = 0;
void CALLBACK BatchDialogTick(HWND, UINT, UINT_PTR, DWORD) {
  struct Find {
    static BOOL CALLBACK Each(HWND w, LPARAM) {
      // The dialog is recognised by two of its controls and not by its caption, so the test does
      // not hang on the wording. Control 1014 takes the folder.
      if (IsWindowVisible(w) && GetDlgItem(w, 1014) != nullptr && GetDlgItem(w, 1032) != nullptr) {
        SetDlgItemTextW(w, 1014, W(g_batch_folder));
        PostMessageW(w, WM_COMMAND, IDOK, 0);
        g_batch_step = 1;
        return FALSE;
      }
      return TRUE;
    }
  };
  // Runs until the dialog has been answered once; a second dialog would be left alone and not
  // confirmed by mistake.
  if (g_batch_step == 0) EnumThreadWindows(GetCurrentThreadId(), Find::Each, 0);
}

TEST_F(BrowseTest, BatchSaveWritesEveryModifiedImageIntoTheChosenFolder) {
  g_batch_folder = root_ + u"batch";
  g_batch_step = 0;
  for (int i = 0; i < 2; ++i) {
    PackedDib* d = dib_create(64, 48, 24);
    ASSERT_NE(d, nullptr);
    CScopeView* v = zv::views::NewImageFromDibCopy(d, 0);
    // The view holds its own copy of the picture, so this one can be freed even if no view was
    // made.
    dib_free(d);
    ASSERT_NE(v, nullptr);
    v->m_Flags |= VF_IMAGEMODIFIED;
    v->m_Flags &= ~VF_FROMFILE;
  }
  Pump(100);
  g_answer_dialogs = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 150, BatchDialogTick);
  frame_->PostMessage(WM_COMMAND, ID_FILE_BATCHSAVE, 0);
  PumpUntil(
      [] {
        // Both files can exist before the last image has lost its changed mark, so the wait covers
        // the files and the marks together.
        if (g_batch_step != 1 || FilesIn(g_batch_folder).size() != 2) return false;
        for (CScopeView* v : g_ImageViews)
          if (v->m_Doc.IsModified()) return false;
        return true;
      },
      10000);
  KillTimer(nullptr, timer);
  g_answer_dialogs = true;
  EXPECT_EQ(g_batch_step, 1);
  int files = 0;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(W(g_batch_folder + u"\\*.*"), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
  EXPECT_EQ(files, 2);
  // Goes through a copy of the list, so the loop does not depend on g_ImageViews staying as it is.
  for (CScopeView* v : std::vector<CScopeView*>(g_ImageViews)) {
    EXPECT_FALSE(v->m_Doc.IsModified());
    v->m_Flags = 0;
  }
  // The folder is kept as the automatic folder.
  EXPECT_EQ(U(g_app.GetProfileString(L"Auto", L"Path", L"")), g_batch_folder);
}

// The batch-save dialog filled in as a user would: folder, the numbered format, a prefix and a type.
struct BatchNamingDrive {
  std::u16string folder, prefix, type, sample;
  // 0 fills in the dialog, 1 reads the sample, 2 means OK was pressed, and 9 that the type was
  // missing from the list and the dialog was cancelled.
  int step = 0;
};
BatchNamingDrive g_naming;
void CALLBACK BatchNamingTick(HWND, UINT, UINT_PTR, DWORD) {
  struct Find {
    static BOOL CALLBACK Each(HWND w, LPARAM) {
      // Other windows are passed over with TRUE; once the right dialog is found, each path returns
      // FALSE, so at most one step is taken in a tick.
      if (!IsWindowVisible(w) || GetDlgItem(w, 1014) == nullptr || GetDlgItem(w, 1054) == nullptr) return TRUE;
      if (g_naming.step == 0) {
        SetDlgItemTextW(w, 1014, W(g_naming.folder));
        HWND format = GetDlgItem(w, 1054);
        SendMessageW(format, CB_SETCURSEL, 4, 0);
        // Setting a combo box's selection from code sends its parent no notification, so the
        // message a user's choice would cause is sent by hand. Without it the dialog would not
        // notice the new format; the type below needs the same.
        SendMessageW(w, WM_COMMAND, MAKEWPARAM(1054, CBN_SELCHANGE), (LPARAM)format);
        SetDlgItemTextW(w, 1006, W(g_naming.prefix));
        HWND type = GetDlgItem(w, 1007);
        // A start of -1 searches the list from its first entry. The match must be complete, though
        // case does not matter, and a negative result means there is no such entry.
        const LRESULT at = SendMessageW(type, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), (LPARAM)W(g_naming.type));
        if (at < 0) {
          g_naming.step = 9;   // the type is not offered
          PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
          return FALSE;
        }
        SendMessageW(type, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        SendMessageW(w, WM_COMMAND, MAKEWPARAM(1007, CBN_SELCHANGE), (LPARAM)type);
        g_naming.step = 1;
      } else if (g_naming.step == 1) {
        // The sample is read one tick after the fields were set, so the dialog has had time to
        // work it out from all of them.
        g_naming.sample = ItemText(w, 1024);
        SaveWindowPicture(w, "batch-save-dialog");
        PostMessageW(w, WM_COMMAND, IDOK, 0);
        g_naming.step = 2;
      }
      return FALSE;
    }
  };
  if (g_naming.step < 2) EnumThreadWindows(GetCurrentThreadId(), Find::Each, 0);
}

TEST_F(BrowseTest, BatchSaveNamesTheNewImagesAsTheDialogsSampleShows) {
  // The dialog changes the program's naming settings. They are kept here and put back below, ahead
  // of the assertion on the step, so that a failure there does not pass them on to later tests.
  const zv::AutoNameSettings kept = zv::views::Services().auto_names;
  g_naming = {};
  g_naming.folder = root_ + u"named";
  g_naming.prefix = u"Moon";
  g_naming.type = u"bmp";
  std::vector<std::u16string> expected;
  for (int i = 0; i < 2; ++i) {
    PackedDib* d = dib_create(64, 48, 24);
    CScopeView* v = zv::views::NewImageFromDibCopy(d, 0);
    dib_free(d);
    ASSERT_NE(v, nullptr);
    v->m_Flags |= VF_IMAGEMODIFIED;
    WCHAR name[32];
    // The number is the view's own, padded to four digits: view 7 is expected as Moon-0007.bmp. It
    // is read from the view because earlier tests may already have used up numbers.
    wsprintfW(name, L"Moon-%04u.bmp", v->m_Number);
    expected.push_back(U(name));
  }
  // Brought into the same order as FilesIn returns, since the two lists are compared as wholes.
  std::sort(expected.begin(), expected.end());
  Pump(100);
  g_answer_dialogs = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 150, BatchNamingTick);
  frame_->PostMessage(WM_COMMAND, ID_FILE_BATCHSAVE, 0);
  PumpUntil(
      [&] {
        // Step 9 ends the wait at once. Otherwise the files must be there and the closing message
        // too, because that message is checked below.
        return g_naming.step > 2 ||
               (g_naming.step == 2 && FilesIn(g_naming.folder) == expected && !g_app.messages.empty());
      },
      10000);
  KillTimer(nullptr, timer);
  g_answer_dialogs = true;
  zv::views::Services().auto_names = kept;
  ASSERT_EQ(g_naming.step, 2) << "the type list lacks " << g_naming.type.size();
  // The sample is built with the number 1, whatever numbers the open images have.
  EXPECT_EQ(g_naming.sample, u"Moon-0001.bmp");
  EXPECT_EQ(FilesIn(g_naming.folder), expected);
  // The program says what it wrote.
  ASSERT_FALSE(g_app.messages.empty());
  for (const std::u16string& name : expected) EXPECT_NE(g_app.messages.back().find(name), std::u16string::npos);
}

// The closing prompt answered "Batch Save", then the batch-save dialog with the test's folder.
void CALLBACK PromptThenBatchTick(HWND, UINT, UINT_PTR, DWORD) {
  struct Find {
    static BOOL CALLBACK Each(HWND w, LPARAM) {
      // Two conditions tell the prompt from the dialog that follows it: it has the button 1106 and
      // lacks the folder field 1014. The click is posted so that the prompt closes in its own
      // loop.
      if (IsWindowVisible(w) && GetDlgItem(w, 1106) != nullptr && GetDlgItem(w, 1014) == nullptr) {
        PostMessageW(w, WM_COMMAND, MAKEWPARAM(1106, BN_CLICKED), (LPARAM)GetDlgItem(w, 1106));
        return FALSE;
      }
      return TRUE;
    }
  };
  EnumThreadWindows(GetCurrentThreadId(), Find::Each, 0);
  // The same tick also looks for the batch-save dialog, so one timer serves both windows in
  // whichever order they appear.
  BatchDialogTick(nullptr, 0, 0, 0);
}

TEST_F(BrowseTest, BatchSaveOfTheClosingPromptAsksForTheFolder) {
  g_batch_folder = root_ + u"closing";
  g_batch_step = 0;
  for (int i = 0; i < 2; ++i) {
    PackedDib* d = dib_create(64, 48, 24);
    CScopeView* v = zv::views::NewImageFromDibCopy(d, 0);
    dib_free(d);
    ASSERT_NE(v, nullptr);
    v->m_Flags |= VF_IMAGEMODIFIED;
  }
  Pump(100);
  g_answer_dialogs = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 150, PromptThenBatchTick);
  // Runs the prompt and the dialog modally and returns once they are closed; in the meantime the
  // timer above does the answering.
  const bool go_on = zv::views::PromptSaveModified();
  PumpUntil([] { return FilesIn(g_batch_folder).size() == 2; });
  KillTimer(nullptr, timer);
  g_answer_dialogs = true;
  EXPECT_EQ(g_batch_step, 1);
  EXPECT_TRUE(go_on);
  EXPECT_EQ(FilesIn(g_batch_folder).size(), 2u);
  // The prompt's answer is kept in a global, and left in place it would carry over to the next
  // test that closes changed images.
  zv::views::g_SavePromptAnswer = 0;
}

// The whole content of a file, or an empty string if it cannot be opened. An empty file looks the
// same, so the caller checks that the first reading is not empty.
std::string FileBytes(const std::u16string& path) {
  std::string bytes;
  HANDLE f = CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return bytes;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0) bytes.append(buf, n);
  CloseHandle(f);
  return bytes;
}

TEST_F(BrowseTest, BatchSaveAsksBeforeItReplacesAnOpenedOriginalAndSaysWhatItWrote) {
  // The user's own JPEG, opened and then changed (as a crop leaves it).
  const std::u16string original = root_ + u"original.jpg";
  {
    PackedDib* d = dib_create(64, 48, 24);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64 * 3; ++x) dib_row(d, y)[x] = static_cast<uint8_t>(x + y);
    ImageFileInfo info{};
    ASSERT_NE(zv::views::Services().pictio, nullptr);
    // The format number is looked up from the extension in the loaded library, so the test does
    // not rely on a fixed number.
    info.format_id = zv::GetPictIOFormatFromExt(*zv::views::Services().pictio, L"jpg");
    ASSERT_TRUE(zv::SaveDibWithPictIO(*zv::views::Services().pictio, W(original), d, &info));
    dib_free(d);
  }
  const std::string before = FileBytes(original);
  ASSERT_FALSE(before.empty());
  WCHAR* heap = static_cast<WCHAR*>(malloc((original.size() + 1) * sizeof(WCHAR)));
  memcpy(heap, original.c_str(), (original.size() + 1) * sizeof(WCHAR));
  ASSERT_TRUE(zv::views::OpenImagePath(heap));
  Pump(100);
  CScopeView* v = g_ImageViews.back();
  ASSERT_EQ(v->m_Doc.m_Path, original);
  ASSERT_NE(v->m_Doc.m_Image, nullptr);
  // Blackens 30 bytes, the first ten pixels of the top row, so that a saved file differs from the
  // original.
  memset(dib_row(v->m_Doc.m_Image, 0), 0, 30);
  v->m_Flags |= VF_IMAGEMODIFIED;

  // No: the original stays as it was, the image stays changed, and the program says so.
  g_app.messages.clear();
  g_app.answer = IDNO;
  Command(ID_FILE_BATCHSAVE);
  PumpUntil([] { return g_app.messages.size() >= 2; });
  // Exactly two boxes: first the question that names the file, answered with No, then the report
  // of what was not saved.
  ASSERT_EQ(g_app.messages.size(), 2u);
  EXPECT_NE(g_app.messages[0].find(original), std::u16string::npos);
  EXPECT_NE(g_app.messages[0].find(u"Replace"), std::u16string::npos);
  EXPECT_EQ(g_app.messages[1], u"1 image(s) were not saved and are still open.");
  EXPECT_EQ(FileBytes(original), before);
  EXPECT_TRUE(v->m_Doc.IsModified());

  // Yes: it is replaced, and the program names the file it wrote.
  g_app.messages.clear();
  g_app.answer = IDYES;
  Command(ID_FILE_BATCHSAVE);
  PumpUntil([] { return g_app.messages.size() >= 2; });
  ASSERT_EQ(g_app.messages.size(), 2u);
  EXPECT_EQ(g_app.messages[1], u"Batch Save wrote:\n" + original);
  // The comparison with the bytes read at the start shows that the file really was written and not
  // merely reported.
  EXPECT_NE(FileBytes(original), before);
  EXPECT_FALSE(v->m_Doc.IsModified());
  // TearDown does not reset the answer, so it is put back here.
  g_app.answer = IDCANCEL;
}

// The FITS writer takes a path of the host system. Wine's converter allocates its result on the
// process heap, so it is copied and then released with HeapFree; a path that cannot be converted
// gives an empty string.
std::string UnixPathOf(const std::u16string& path) {
  char* unix_path = wine_get_unix_file_name(W(path));
  if (unix_path == nullptr) return {};
  std::string out = unix_path;
  HeapFree(GetProcessHeap(), 0, unix_path);
  return out;
}

// The program's own formats get thumbnails through its own readers: TFT in the microscope edition,
// SER and FITS in the astronomy edition.
TEST_F(BrowseTest, OwnFormatsGiveThumbnailsAndTheirSizeText) {
  PackedDib* picture = dib_create(128, 96, 24);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 128 * 3; ++x) dib_row(picture, y)[x] = static_cast<uint8_t>(x + 2 * y);
  std::vector<uint8_t> tft;
  ASSERT_EQ(tft_encode(picture, TftWriteOptions{}, tft), kTftOk);
  std::string ser(kSerHeaderSize, '\0');
  ser_build_header(reinterpret_cast<uint8_t*>(&ser[0]), 0, 128, 96, 8, 1);
  // One byte for each pixel of the single 128 x 96 frame, 12288 in all, placed straight after the
  // header.
  for (int i = 0; i < 128 * 96; ++i) ser.push_back(static_cast<char>(i & 0xFF));
  const struct {
    bool astronomy;
    const char16_t* name;
  } kCases[] = {{false, u"picture.tft"}, {true, u"night.ser"}, {true, u"night.fits"}, {true, u"night.FIT"}};
  // Each case has a folder of its own, so the browser lists exactly one item. The upper-case .FIT
  // checks that the ending is recognised whatever its case; here it falls into the last branch, as
  // .fits does.
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    const std::u16string folder = root_ + c.name + u".d\\";
    CreateDirectoryW(W(folder), nullptr);
    const std::u16string path = folder + c.name;
    const std::u16string ext = path.substr(path.rfind(u'.') + 1);
    if (ext == u"tft")
      ASSERT_TRUE(WriteBytes(path, std::string(tft.begin(), tft.end())));
    else if (ext == u"ser")
      ASSERT_TRUE(WriteBytes(path, ser));
    else
      ASSERT_EQ(save_fits_dib(UnixPathOf(path), picture), 0);
    // The edition is switched in all the places the browser and its readers consult, before the
    // folder is opened, since the list is filled according to the formats then known.
    zv::g_Product.astro_mode = c.astronomy;
    zv::browse::Services().hooks.astronomy = c.astronomy ? 1 : 0;
    zv::g_SaveFormats = zv::BuildSaveFormats(c.astronomy, nullptr, nullptr, [](const std::u16string&) { return true; });
    Browse(folder);
    const bool made = AllMade();
    // Put back before the assertions, so a failed case does not leave the astronomy edition on for
    // the tests that follow.
    zv::g_Product.astro_mode = false;
    zv::browse::Services().hooks.astronomy = 0;
    zv::g_SaveFormats.clear();
    ASSERT_TRUE(made);
    ASSERT_EQ(g_BrowseItems.size(), 1u);
    const BrowseItem* item = g_BrowseItems[0];
    EXPECT_NE(item->large_pixels, nullptr);
    EXPECT_EQ(item->large_size.cx, 96);
    EXPECT_EQ(item->large_size.cy, 72);
    Click(0);
    // The grey SER frame is reported with 24 bits as well, so the text is the same for all four
    // cases.
    EXPECT_EQ(Pane(144), u"24 bpp  128 x 96");
  }
  dib_free(picture);
}

TEST_F(BrowseTest, DamagedPicturesGiveBrokenItemsAndTheProgramGoesOn) {
  // 54 bytes are the two BMP headers, 14 + 40, with no pixels behind them.
  std::string huge(54, '\0');
  huge[0] = 'B';
  huge[1] = 'M';
  huge[14] = 40;
  // The bytes FF FF FF 00 in little-endian order are 16,777,215. With the same height below, the
  // pixels would take about 844 million million bytes, far more than 32 bits can count, so a
  // reader must reject the size and not compute with it.
  huge[18] = huge[19] = huge[20] = static_cast<char>(0xFF);   // width about 16 million
  huge[22] = huge[23] = huge[24] = static_cast<char>(0xFF);
  huge[26] = 1;
  huge[28] = 24;
  ASSERT_TRUE(WriteBytes(root_ + u"huge.bmp", huge));
  ASSERT_TRUE(WriteBytes(root_ + u"zero.bmp", std::string(4096, '\0')));
  ASSERT_TRUE(WriteBytes(root_ + u"empty.png", ""));
  ASSERT_TRUE(WriteBytes(root_ + u"text.jpg", "not a picture at all"));
  ASSERT_TRUE(WriteBmp(root_ + u"cut.bmp", 64, 64));
  {
    HANDLE f = CreateFileW(W(root_ + u"cut.bmp"), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The full file has 54 + 64 * 64 * 3 = 12342 bytes. Cutting it at 300 keeps sound headers and
    // loses nearly all the pixels.
    SetFilePointer(f, 300, nullptr, FILE_BEGIN);
    SetEndOfFile(f);
    CloseHandle(f);
  }
  ASSERT_TRUE(WriteBmp(root_ + u"good.bmp", 64, 48));
  Browse(root_);
  ASSERT_TRUE(AllMade());
  ASSERT_EQ(g_BrowseItems.size(), 6u);
  for (const BrowseItem* item : g_BrowseItems) {
    // A picture that cannot be read is marked as made all the same, just without pixels, so the
    // browser does not keep waiting for it.
    EXPECT_TRUE(item->flags & kItemMade);
    const bool good = lstrcmpiW(item->path, W(root_ + u"good.bmp")) == 0;
    EXPECT_EQ(item->large_pixels != nullptr, good) << U(item->path).size();
  }
  // Selected together with the good one, the sizes differ: no common text.
  Command(IDM_SELECT_ALL);
  EXPECT_EQ(Pane(142), u"6, 6");
  EXPECT_EQ(Pane(144), u"");
  EXPECT_TRUE(IsWindow(frame_->m_hWnd));
}

// A shortcut made with the shell's link object, pointing at target.
bool MakeLink(const std::u16string& link, const std::u16string& target) {
  // Needs COM on this thread, which SetUpTestSuite provides through OleInitialize.
  IShellLinkW* sl = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&sl))))
    return false;
  IPersistFile* pf = nullptr;
  bool ok = SUCCEEDED(sl->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf)));
  // Each step runs only if the ones before it succeeded, so pf is not used when the query for it
  // failed. Both references are released in either case.
  ok = ok && SUCCEEDED(sl->SetPath(W(target))) && SUCCEEDED(pf->Save(W(link), TRUE));
  if (pf) pf->Release();
  sl->Release();
  return ok;
}

TEST_F(BrowseTest, ShortcutsToPicturesAreListedAndLoopsOrFoldersAreNot) {
  ASSERT_TRUE(WriteBmp(root_ + u"real.bmp", 40, 30));
  ASSERT_TRUE(WriteBytes(root_ + u"notes.txt", "text"));
  CreateDirectoryW(W(root_ + u"sub"), nullptr);
  ASSERT_TRUE(MakeLink(root_ + u"to_real.lnk", root_ + u"real.bmp"));
  ASSERT_TRUE(MakeLink(root_ + u"to_text.lnk", root_ + u"notes.txt"));
  ASSERT_TRUE(MakeLink(root_ + u"to_sub.lnk", root_ + u"sub"));
  // Two shortcuts that point at each other.
  ASSERT_TRUE(MakeLink(root_ + u"loop_a.lnk", root_ + u"loop_b.lnk"));
  // loop_a was saved before its target existed, and this call completes the circle, so a search
  // that follows links without end would hang here.
  ASSERT_TRUE(MakeLink(root_ + u"loop_b.lnk", root_ + u"loop_a.lnk"));
  Browse(root_);
  ASSERT_TRUE(AllMade());
  std::vector<std::u16string> names;
  for (const BrowseItem* item : g_BrowseItems) names.push_back(zv::browse::FileNamePart(U(item->path)));
  std::sort(names.begin(), names.end());
  // Of the eight entries in the folder, two remain: the picture and the link that leads to it. The
  // text file, the folder, the links to them and both loops are left out.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"real.bmp", u"to_real.lnk"}));
  for (const BrowseItem* item : g_BrowseItems) EXPECT_NE(item->large_pixels, nullptr);
}

// The picture goes while its thumbnails are made: the reader finds nothing and the item is broken.
struct DeletingReader : zv::browse::ThumbnailReader {
  explicit DeletingReader(zv::browse::ThumbnailReader* r) : real(r) {}
  PackedDib* Read(const WCHAR* path) override {
    DeleteFileW(path);
    return real->Read(path);
  }
  // The reader that was installed before. It is borrowed, and the test puts it back from here.
  zv::browse::ThumbnailReader* real;
};

TEST_F(BrowseTest, AFileDeletedWhileItsThumbnailIsMadeGivesABrokenItem) {
  ASSERT_TRUE(WriteBmp(root_ + u"vanishing.bmp", 64, 48));
  DeletingReader deleting(zv::browse::Services().hooks.read_picture);
  zv::browse::Services().hooks.read_picture = &deleting;
  Browse(root_);
  // The test makes the next check itself: the view's own, every two seconds, could remove the broken
  // item before the test looked at it.
  ASSERT_NE(g_BrowseView, nullptr);
  g_BrowseView->KillTimer(1);
  const bool made = AllMade();
  // The reader is put back while deleting still exists. It lives on the stack, and the worker
  // would otherwise be left with a pointer to an object that is gone.
  zv::browse::Services().hooks.read_picture = deleting.real;
  ASSERT_TRUE(made);
  ASSERT_EQ(g_BrowseItems.size(), 1u);
  EXPECT_TRUE(g_BrowseItems[0]->flags & kItemMade);
  EXPECT_EQ(g_BrowseItems[0]->large_pixels, nullptr);
  EXPECT_FALSE(Exists(root_ + u"vanishing.bmp"));
  Click(0);
  EXPECT_EQ(Pane(144), u"");
  // The next check removes the item of the file that is gone.
  g_BrowseView->PostMessage(WM_TIMER, 1, 0);
  EXPECT_TRUE(PumpUntil([] { return g_BrowseItems.empty(); }));
}

TEST_F(BrowseTest, ALargeFolderKeepsTheWindowAnswering) {
  // Ten thousand files: the window answers within a second while the thumbnails load.
  std::string bmp;
  {
    ASSERT_TRUE(WriteBmp(root_ + u"seed.bmp", 200, 150));
    HANDLE f = CreateFileW(W(root_ + u"seed.bmp"), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The picture is read once into memory and its bytes are written ten thousand times, which is
    // much quicker than building each file anew.
    bmp.resize(GetFileSize(f, nullptr));
    DWORD n = 0;
    ReadFile(f, &bmp[0], static_cast<DWORD>(bmp.size()), &n, nullptr);
    CloseHandle(f);
  }
  for (int i = 0; i < 10000; ++i) {
    WCHAR name[32];
    wsprintfW(name, L"n%05d.bmp", i);
    ASSERT_TRUE(WriteBytes(root_ + U(name), bmp));
  }
  Browse(root_);
  // The ten thousand copies and seed.bmp itself.
  EXPECT_EQ(g_BrowseItems.size(), 10001u);
  // The list is complete while the thumbnails are not, so the rounds below really measure the
  // window during loading.
  EXPECT_EQ(g_ThumbsReady.load(), 0);
  for (int round = 0; round < 5; ++round) {
    DWORD_PTR result = 0;
    const DWORD start = GetTickCount();
    EXPECT_TRUE(SendMessageTimeoutW(g_BrowseView->m_hWnd, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result));
    g_BrowseView->PostMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
    Pump(50);
    // The time covers one answer, one page of scrolling and 50 ms of pumping, so a handler that
    // waited for the thumbnails would go over the limit.
    EXPECT_LT(GetTickCount() - start, 1000u);
  }
  EXPECT_GT(g_BrowseView->GetScrollPosition().y, 0);
}

}   // namespace

// ---- the mosaic page composer ----

// The sheet as the user drives it, from a timer inside its modal loop: "Add all>>", then on the
// parameters page an optional manual grid, then OK.
struct MosaicDrive {
  // 0 adds all images, 1 reads the result and turns the page, 2 reads the grid and may change it,
  // 3 presses OK, 4 is finished.
  int step = 0;
  bool manual = false;
  int columns = 0, rows = 0;   // manual grid to type
  std::u16string shown_rows, shown_columns;
  // How many images the list of chosen ones held after adding.
  LRESULT chosen = 0;
  bool apply_enabled_after_add = false;
  // Limits the screenshots to one set for each run; resetting g_mosaic allows them again.
  bool shot = false;
};
MosaicDrive g_mosaic;

// The sheet is found by its caption, so these tests depend on the English texts that the suite
// set-up loads.
HWND FindMosaicSheet() {
  struct Find {
    static BOOL CALLBACK Each(HWND w, LPARAM out) {
      WCHAR caption[64] = {};
      GetWindowTextW(w, caption, 64);
      if (IsWindowVisible(w) && lstrcmpW(caption, L"Mosaic Images") == 0) {
        *reinterpret_cast<HWND*>(out) = w;
        return FALSE;
      }
      return TRUE;
    }
  };
  HWND sheet = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), Find::Each, reinterpret_cast<LPARAM>(&sheet));
  return sheet;
}

// One step a tick: a click posted in one tick has been handled by the time the next one reads its
// effect.
void CALLBACK MosaicTick(HWND, UINT, UINT_PTR, DWORD) {
  HWND sheet = FindMosaicSheet();
  if (sheet == nullptr) return;
  // Asked for anew each time, because the page's window changes when the sheet turns to its second
  // page.
  HWND page = PropSheet_GetCurrentPageHwnd(sheet);
  switch (g_mosaic.step) {
    case 0:
      PostMessageW(page, WM_COMMAND, MAKEWPARAM(1331, BN_CLICKED), (LPARAM)GetDlgItem(page, 1331));
      g_mosaic.step = 1;
      break;
    case 1:
      g_mosaic.chosen = SendDlgItemMessageW(page, 1311, LB_GETCOUNT, 0, 0);
      g_mosaic.apply_enabled_after_add = IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != FALSE;
      if (!g_mosaic.shot) SaveWindowPicture(sheet, "mosaic-images");
      PropSheet_SetCurSel(sheet, nullptr, 1);
      g_mosaic.step = 2;
      break;
    case 2:
      // Read before anything is typed, so these are the numbers the sheet worked out by itself.
      g_mosaic.shown_rows = ItemText(page, 1508);
      g_mosaic.shown_columns = ItemText(page, 1509);
      if (!g_mosaic.shot) {
        SaveWindowPicture(sheet, "mosaic-parameters");
        g_mosaic.shot = true;
      }
      if (g_mosaic.manual) {
        // Switches to the manual grid first; the numbers typed afterwards then replace the
        // computed ones.
        SendDlgItemMessageW(page, 1510, BM_CLICK, 0, 0);
        SetDlgItemInt(page, 1508, static_cast<UINT>(g_mosaic.rows), FALSE);
        SetDlgItemInt(page, 1509, static_cast<UINT>(g_mosaic.columns), FALSE);
      }
      g_mosaic.step = 3;
      break;
    case 3:
      PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
      g_mosaic.step = 4;
      break;
  }
}

// A 200 x 100 picture of one colour (blue, green, red bytes).
PackedDib* SolidPicture(uint8_t b, uint8_t g, uint8_t r) {
  // The caller frees the result with dib_free. Pixels are stored blue first, so (0, 0, 255) is
  // red.
  PackedDib* d = dib_create(200, 100, 24);
  for (int y = 0; y < 100; ++y) {
    uint8_t* row = dib_row(d, y);
    for (int x = 0; x < 200; ++x) row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
  }
  return d;
}

struct Box {
  // Starts inside out, so the first pixel found sets all four sides. A right side of -1 means the
  // colour was not found, which callers use as their test.
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;   // top-down page pixels, right/bottom inclusive
};
// Where the colour lies on the page picture.
Box FindColour(const PackedDib* page, uint8_t b, uint8_t g, uint8_t r) {
  // Compares exact values, so it finds images that were scaled without blending into other
  // colours. The page must have 24 bits per pixel, as the offsets assume three bytes each.
  Box box;
  for (int y = 0; y < page->biHeight; ++y) {
    const uint8_t* row = dib_row(page, y);
    for (int x = 0; x < page->biWidth; ++x) {
      if (row[3 * x] != b || row[3 * x + 1] != g || row[3 * x + 2] != r) continue;
      box.left = std::min(box.left, x), box.right = std::max(box.right, x);
      box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

class MosaicTest : public BrowseTest {
 protected:
  // Five named images in windows, each of its own colour.
  void OpenFive() {
    for (size_t i = 0; i < 5; ++i) {
      PackedDib* d = SolidPicture(kColours[i][0], kColours[i][1], kColours[i][2]);
      CScopeView* v = zv::views::NewImageFromDibCopy(d, 0);
      dib_free(d);
      ASSERT_NE(v, nullptr);
      // Sets the names picture1.bmp to picture5.bmp on the documents without writing any files.
      v->m_Doc.m_Path = root_ + u"picture" + static_cast<char16_t>(u'1' + i) + u".bmp";
    }
    Pump(100);
  }
  // Runs Mosaic with the drive; the new windows' pictures.
  std::vector<const PackedDib*> RunMosaic() {
    // Windows opened after this count was taken are the pages that Mosaic made.
    const size_t before = g_ImageViews.size();
    g_answer_dialogs = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 150, MosaicTick);
    frame_->PostMessage(WM_COMMAND, IDM_MOSAIC, 0);
    // Both conditions matter: step 4 says that OK was posted, and the missing sheet that it has
    // been acted on.
    PumpUntil([] { return g_mosaic.step == 4 && FindMosaicSheet() == nullptr; }, 20000);
    KillTimer(nullptr, timer);
    g_answer_dialogs = true;
    Pump(200);
    std::vector<const PackedDib*> pages;
    // The pictures still belong to their views, so the pointers are good while those windows are
    // open and must not be freed here.
    for (size_t i = before; i < g_ImageViews.size(); ++i) pages.push_back(g_ImageViews[i]->m_Doc.m_Image);
    return pages;
  }
  // Five pure colours: red, green, blue, yellow and magenta. They differ from each other and from
  // the white paper and black text, so each image can be found on a page by colour alone.
  static constexpr uint8_t kColours[5][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}, {255, 0, 255}};
};

TEST_F(MosaicTest, FiveImagesInTheAutomaticLayoutFillThreeColumnsAndTwoRowsOfOnePage) {
  EXPECT_FALSE(Enabled(IDM_MOSAIC));
  OpenFive();
  EXPECT_TRUE(Enabled(IDM_MOSAIC));
  g_mosaic = {};
  const std::vector<const PackedDib*> pages = RunMosaic();
  EXPECT_EQ(g_mosaic.chosen, 5);
  EXPECT_TRUE(g_mosaic.apply_enabled_after_add);
  // Five images need six cells, and the sheet proposes them as three columns by two rows.
  EXPECT_EQ(g_mosaic.shown_columns, u"3");
  EXPECT_EQ(g_mosaic.shown_rows, u"2");
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_NE(pages[0], nullptr);
  EXPECT_EQ(pages[0]->biWidth, 1024);
  EXPECT_EQ(pages[0]->biHeight, 1280);
  EXPECT_EQ(pages[0]->biBitCount, 24);
  // Wide pictures fill their cells' width: 328 pixels from x = 10, 348 and 686, the second row under
  // the first.
  const int lefts[5] = {10, 348, 686, 10, 348};
  Box boxes[5];
  for (size_t i = 0; i < 5; ++i) {
    boxes[i] = FindColour(pages[0], kColours[i][0], kColours[i][1], kColours[i][2]);
    EXPECT_EQ(boxes[i].left, lefts[i]) << i;
    // Three columns leave four gaps of 10 pixels: (1024 - 40) / 3 = 328. Each column starts 338
    // after the last, at 10, 348 and 686, and the third ends at 1014, again 10 from the edge.
    EXPECT_EQ(boxes[i].right - boxes[i].left + 1, 328) << i;
    // Half as high as wide, as the pictures are.
    EXPECT_NEAR(boxes[i].bottom - boxes[i].top + 1, 164, 1) << i;
  }
  EXPECT_EQ(boxes[0].top, boxes[2].top);
  // The rows share a page 1280 high, so each cell is much taller than its picture of about 164,
  // and the second row starts more than a picture's height below the first.
  EXPECT_GT(boxes[3].top, boxes[0].bottom + 164);
  EXPECT_EQ(boxes[3].top, boxes[4].top);
  SaveWindowPicture(frame_->m_hWnd, "mosaic-result");
}

// The page number as the composer draws it: the text right- and bottom-aligned at the page's
// corner in the menu font 16 pixels high, on white.
std::vector<uint8_t> NumberCorner(const PackedDib* page, const WCHAR* text, int w, int h) {
  // Works in two ways. Without a text it copies the bottom right w x h corner of the page as
  // bytes. With a text it draws a reference page of the same size, then calls itself on that page
  // without a text, so both results have the same layout and can be compared byte for byte.
  const int W = page->biWidth, H = page->biHeight;
  std::vector<uint8_t> out;
  if (text == nullptr) {
    for (int y = H - h; y < H; ++y) {
      const uint8_t* row = dib_row(page, y);
      out.insert(out.end(), row + 3 * (W - w), row + 3 * W);
    }
    return out;
  }
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
  LOGFONTW lf = m.lfMenuFont;
  // A positive height sets the height of the whole character cell, not of the letters alone.
  lf.lfHeight = 16;
  HFONT font = CreateFontIndirectW(&lf);
  PackedDib* ref = dib_create(W, H, 24);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, W, H);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HGDIOBJ old_font = SelectObject(dc, font);
  PatBlt(dc, 0, 0, W, H, WHITENESS);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_RIGHT | TA_BOTTOM);
  // With this alignment the given point is the text's bottom right corner, so the page's width and
  // height put it exactly in the corner.
  TextOutW(dc, W, H, text, lstrlenW(text));
  SelectObject(dc, old_font);
  SelectObject(dc, old);
  BITMAPINFOHEADER bh{};
  // Taking the header from the reference picture makes GetDIBits deliver its rows in that
  // picture's own layout. A copy is passed because the call may write to the header.
  std::memcpy(&bh, ref, sizeof bh);
  GetDIBits(dc, bitmap, 0, H, dib_bits(ref), reinterpret_cast<BITMAPINFO*>(&bh), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  DeleteObject(font);
  out = NumberCorner(ref, nullptr, w, h);
  dib_free(ref);
  return out;
}

TEST_F(MosaicTest, AManualTwoByTwoGridPutsFiveImagesOnTwoNumberedPages) {
  OpenFive();
  g_mosaic = {};
  g_mosaic.manual = true;
  g_mosaic.columns = g_mosaic.rows = 2;
  const std::vector<const PackedDib*> pages = RunMosaic();
  ASSERT_EQ(pages.size(), 2u);
  // Four images on the first page, the fifth on the second.
  for (size_t i = 0; i < 5; ++i) {
    const Box on_first = FindColour(pages[0], kColours[i][0], kColours[i][1], kColours[i][2]);
    const Box on_second = FindColour(pages[1], kColours[i][0], kColours[i][1], kColours[i][2]);
    // The two results of the comparison must be equal, so this checks both that the first four
    // images are on this page and that the fifth is not.
    EXPECT_EQ(on_first.right >= 0, i < 4) << i;
    EXPECT_EQ(on_second.right >= 0, i == 4) << i;
  }
  // Cells of (1024 - 30) / 2 = 497 pixels.
  EXPECT_EQ(FindColour(pages[1], 255, 0, 255).right - FindColour(pages[1], 255, 0, 255).left + 1, 497);
  // The corner reads "Pg.   1/2" on the first page and "Pg.   2/2" on the second.
  const std::vector<uint8_t> first = NumberCorner(pages[0], nullptr, 160, 24);
  const std::vector<uint8_t> second = NumberCorner(pages[1], nullptr, 160, 24);
  EXPECT_TRUE(first == NumberCorner(pages[0], L"Pg.   1/2", 160, 24));
  EXPECT_TRUE(second == NumberCorner(pages[1], L"Pg.   2/2", 160, 24));
  // The corners must differ from each other, which shows that the area of 160 x 24 is large enough
  // to include the page number.
  EXPECT_FALSE(first == second);
}

// A sheet driven step by step: each step sees the sheet and its current page, one step a tick.
std::vector<std::function<void(HWND sheet, HWND page)>> g_sheet_steps;
// The next step to run. A test fills in g_sheet_steps and sets this to 0 before it starts the
// timer. The steps may refer to the test's local variables, so the timer has to be stopped before
// that test returns.
size_t g_sheet_step = 0;
void CALLBACK SheetScriptTick(HWND, UINT, UINT_PTR, DWORD) {
  HWND sheet = FindMosaicSheet();
  if (sheet == nullptr || g_sheet_step >= g_sheet_steps.size()) return;
  // The index moves on before the step is run, so a tick that arrives while a step is busy cannot
  // run the same step twice.
  g_sheet_steps[g_sheet_step++](sheet, PropSheet_GetCurrentPageHwnd(sheet));
}

TEST_F(MosaicTest, QuarterSizeRoundTripsAndRemovingEveryImageDisablesApply) {
  OpenFive();
  std::u16string full_w, full_h, back_w, back_h, rows, columns, title;
  // Each starts with the opposite of what is expected, so a step that never ran makes the test
  // fail.
  bool apply_with_five = false, apply_with_none = true;
  auto click = [](HWND page, int id) {
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(page, id));
  };
  g_sheet_step = 0;
  g_sheet_steps = {
      [&](HWND, HWND page) { click(page, 1331); },
      [&](HWND sheet, HWND page) {
        apply_with_five = IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != FALSE;
        // An index of -1 applies the selection to every entry of the list, so the button clicked
        // next removes all five images.
        SendDlgItemMessageW(page, 1311, LB_SETSEL, TRUE, -1);
        click(page, 1304);
      },
      [&](HWND sheet, HWND) {
        // Read one tick after the removal was posted, when the sheet has dealt with it.
        apply_with_none = IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != FALSE;
        PropSheet_SetCurSel(sheet, nullptr, 1);
      },
      [&](HWND, HWND page) {
        rows = ItemText(page, 1508);
        columns = ItemText(page, 1509);
        // "Use 1/4 Size" starts checked: unchecking it gives the full printer page.
        SendDlgItemMessageW(page, 1522, BM_CLICK, 0, 0);
        // The full page is 4096 x 5120 and the quarter size divides each side by four, giving 1024
        // x 1280. The second click must bring back exactly those numbers, with no rounding lost on
        // the way.
        full_w = ItemText(page, 1514);
        full_h = ItemText(page, 1515);
        SendDlgItemMessageW(page, 1522, BM_CLICK, 0, 0);
        back_w = ItemText(page, 1514);
        back_h = ItemText(page, 1515);
        SetDlgItemTextW(page, 1526, W(std::u16string(300, u'x')));
        // The setting follows the field while the sheet is open, so it can be read right after
        // typing. Of the 300 characters 259 are kept, which leaves room for the terminator in 260.
        title = U(g_MosaicPageSettings.title);
      },
      [&](HWND sheet, HWND) { PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0); },
  };
  const size_t views = g_ImageViews.size();
  g_answer_dialogs = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 150, SheetScriptTick);
  frame_->PostMessage(WM_COMMAND, IDM_MOSAIC, 0);
  PumpUntil([] { return g_sheet_step == g_sheet_steps.size() && FindMosaicSheet() == nullptr; }, 20000);
  KillTimer(nullptr, timer);
  g_answer_dialogs = true;
  const MosaicPageSettings defaults;
  // The page settings are global and the typed title has already reached them, so the defaults are
  // restored here for later tests.
  g_MosaicPageSettings = defaults;
  EXPECT_TRUE(apply_with_five);
  EXPECT_FALSE(apply_with_none);
  // With no images left the sheet shows one column and no rows.
  EXPECT_EQ(rows, u"0");
  EXPECT_EQ(columns, u"1");
  EXPECT_EQ(full_w, u"4096");
  EXPECT_EQ(full_h, u"5120");
  EXPECT_EQ(back_w, u"1024");
  EXPECT_EQ(back_h, u"1280");
  EXPECT_EQ(title, std::u16string(259, u'x'));
  EXPECT_EQ(g_ImageViews.size(), views);   // cancelled: no page
}
