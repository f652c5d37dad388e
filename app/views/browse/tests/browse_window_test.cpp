// The browser as a user meets it in the main window: thumbnails and the status texts while they are
// made, the cache files, the commands of the selection, and the file commands through the clipboard
// and the shell.
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/image/core/dib.h"
#include "app/shell/main_frame.h"
#include "app/shell/startup/neighbours.h"
#include "app/shell/startup/program_libraries.h"
#include "app/shell/startup/scope_app.h"
#include "app/views/browse/browse_frame.h"
#include "app/views/browse/browse_module.h"
#include "app/views/browse/core/browse_rules.h"
#include "app/views/browse/core/thumb_cache.h"
#include "app/views/browse/folders_pane.h"
#include "app/views/edit/ui/undo_hooks.h"
#include "app/views/image_views.h"
#include "app/views/view/image_windows.h"
#include "app/views/view/scope_view.h"
#include "resources/zoltview_res.h"
#include "tests/support/screen_picture.h"
#include "tests/support/win_gtest.h"
#include "tests/win_paths.h"

namespace {

// Runs the real main frame and its browser on the test's own thread: commands and clicks are
// posted as messages, Pump dispatches them, and the tests then look at the browser's globals, the
// status panes and the files on disk. The libraries and the browser are started once for the
// suite, while each test gets a new frame and a scratch folder. Thumbnails are made by a worker,
// so most checks first wait in AllMade for g_ThumbsReady. Modal dialogs hold up the test's code,
// so timer callbacks answer them; g_answer_dialogs must be off while a test drives a dialog
// itself.
class TestApp : public CScopeApp {
 public:
  TestApp() { SetRegistryKey(L"ZvBrowseTest"); }
  // Records the prompt and returns at once, so no message box can block a test. The mask strips
  // icon and default-button bits before the comparison. A box with only OK gets IDOK, a
  // Yes/No/Cancel box gets `answer`, and other kinds get IDCANCEL, so nothing is agreed to unless
  // a test asks for it.
  int DoMessageBox(LPCWSTR prompt, UINT type, UINT) override {
    messages.push_back(reinterpret_cast<const char16_t*>(prompt));
    const UINT buttons = type & MB_TYPEMASK;
    return buttons == MB_OK ? IDOK : buttons == MB_YESNOCANCEL ? answer : IDCANCEL;
  }
  std::vector<std::u16string> messages;
  int answer = IDCANCEL;
};
TestApp g_app;

// WCHAR and char16_t are both 16 bits wide on Windows, so the text is reinterpreted and not
// converted.
std::u16string U(const WCHAR* s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s));
}
// The pointer is valid only as long as the string. A temporary such as root_ + u"x" lasts to the
// end of the full expression, which is enough for a call argument but not for a stored pointer.
const WCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const WCHAR*>(s.c_str());
}

// The shell's confirmation dialogs are answered Yes.
BOOL CALLBACK AnswerYes(HWND w, LPARAM) {
  WCHAR cls[32] = {};
  GetClassNameW(w, cls, 32);
  // #32770 is the window class of standard dialogs. Yes is preferred and OK is the fallback for
  // dialogs without it; the click is posted, so this callback returns before the dialog closes.
  if (IsWindowVisible(w) && lstrcmpW(cls, L"#32770") == 0) {
    if (HWND yes = GetDlgItem(w, IDYES))
      PostMessageW(w, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), (LPARAM)yes);
    else if (HWND ok = GetDlgItem(w, IDOK))
      PostMessageW(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)ok);
  }
  // Goes on with the enumeration, so several open dialogs are answered in one tick.
  return TRUE;
}
// Switched off by tests that drive a dialog themselves; otherwise the next tick would press OK in
// it before the test has filled it in or read it.
bool g_answer_dialogs = true;
void CALLBACK AnswerTick(HWND, UINT, UINT_PTR, DWORD) {
  if (g_answer_dialogs) EnumThreadWindows(GetCurrentThreadId(), AnswerYes, 0);
}

// With ms = 0 the loop runs once and empties the queue; with a time it keeps polling, sleeping 5
// ms between rounds so the worker thread gets to run.
void Pump(int ms = 0) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // A quit message is swallowed, so one posted when a test's main window closes cannot cut
      // short the pumping of this test or the next.
      if (msg.message == WM_QUIT) continue;
      // The application sees each message first, as in the framework's own loop; one it has
      // handled, such as an accelerator key, must not be dispatched again.
      if (!g_app.PreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    if (ms) Sleep(5);
  } while (GetTickCount() < end);
}

// Pumps until `done` holds or the time is up.
template <typename Fn>
bool PumpUntil(Fn done, int ms = 10000) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
  while (GetTickCount() < end) {
    Pump(20);
    if (done()) return true;
  }
  // One last look after the deadline, for a condition that became true during the final Pump.
  return done();
}

// A w x h 24-bit BMP file with a gradient.
bool WriteBmp(const std::u16string& path, int w, int h, uint8_t seed = 0) {
  PackedDib* d = dib_create(w, h, 24);
  if (d == nullptr) return false;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = dib_row(d, y);
    // Each byte is (x + 3y + seed) mod 256, so another seed changes the pixels: byte 0 of row 0 is
    // 0 with seed 0 and 9 with seed 9.
    for (int x = 0; x < w * 3; ++x) row[x] = static_cast<uint8_t>((x + y * 3 + seed) & 0xFF);
  }
  const DWORD size = static_cast<DWORD>(dib_total_size(d));
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfSize = sizeof fh + size;
  // The pixels start at 14 + 40 = 54: a 24-bit picture has no colour table between its header and
  // its pixels. That is also why the packed picture can be written in one piece after the file
  // header.
  fh.bfOffBits = sizeof fh + 40;
  HANDLE f = CreateFileW(W(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD n = 0;
  const bool ok =
      f != INVALID_HANDLE_VALUE && WriteFile(f, &fh, sizeof fh, &n, nullptr) && WriteFile(f, d, size, &n, nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  dib_free(d);
  return ok;
}

// An empty string gives a file of zero bytes, which the test of damaged pictures relies on.
bool WriteBytes(const std::u16string& path, const std::string& bytes) {
  HANDLE f = CreateFileW(W(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(f);
  return true;
}

// True for folders as well as files.
bool Exists(const std::u16string& path) {
  return GetFileAttributesW(W(path)) != INVALID_FILE_ATTRIBUTES;
}

// The main window as the program drew it (its window surfaces, read back through the screen DC),
// written as <ZV_SCREENSHOT_DIR>/<name>.png when that folder is set.
void SaveWindowPicture(HWND window, const char* name) {
  const char* dir = getenv("ZV_SCREENSHOT_DIR");
  if (dir == nullptr || *dir == 0) return;
  RECT r;
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
  // first.
  SelectObject(mem, old);
  BITMAPINFOHEADER bh{};
  bh.biSize = sizeof bh;
  bh.biWidth = w;
  // A positive height asks for bottom-up rows, the order a BMP file stores, so the buffer can be
  // written as it is.
  bh.biHeight = h;
  bh.biPlanes = 1;
  bh.biBitCount = 24;
  // Rows are padded to a multiple of 4 bytes: a width of 1022 gives 3066 bytes of pixels and a row
  // of 3068.
  std::vector<uint8_t> rows(static_cast<size_t>((w * 3 + 3) & ~3) * h);
  GetDIBits(mem, bitmap, 0, h, rows.data(), reinterpret_cast<BITMAPINFO*>(&bh), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  const std::string unix_bmp = std::string(dir) + "/" + name + ".bmp";
  // Wine shows the host's root folder as drive Z:, so /tmp/a.bmp becomes Z:\tmp\a.bmp. The file is
  // written under the DOS name and converted under the Unix one.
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
  // The host's shell does the conversion to PNG. The && keeps the BMP when convert fails, so a
  // picture is still left to look at.
  const std::string command =
      "/bin/sh -c \"convert '" + unix_bmp + "' '" + dir + "/" + name + ".png' && rm -f '" + unix_bmp + "'\"";
  // CreateProcessW may write into its command line, so it gets a writable, terminated copy.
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
// Has the signature of the g_BrowseSelectedFolder hook. FALSE means that no folder is selected;
// lstrcpynW cuts a longer path to MAX_PATH - 1 characters and terminates it.
BOOL SelectedFolder(WCHAR path[MAX_PATH]) {
  if (g_Selected.empty()) return FALSE;
  lstrcpynW(path, W(g_Selected), MAX_PATH);
  return TRUE;
}

class BrowseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The clipboard commands and the shell link objects need OLE on this thread; TearDownTestSuite
    // undoes it last, after BrowseExit.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    // Bound a first time to get i18n_init, and again below once pictio.dll has been loaded.
    zv::BindProgramLibraries();
    if (zv::g_Libs.i18n_init) {
      WCHAR exe[MAX_PATH] = {};
      GetModuleFileNameW(nullptr, exe, MAX_PATH);
      CString folder(exe);
      folder = folder.Left(folder.ReverseFind(L'\\'));
      // The language folder is given relative to the program, so the working directory has to be
      // the program's folder before i18n_init runs.
      SetCurrentDirectoryW(folder);
      zv::g_Libs.i18n_init("..\\i18n", "en");
    }
    LoadBuiltModule(u"pictio.dll");
    zv::BindProgramLibraries();
    g_app.InstallImageWindowServices();
    zv::g_Product = {};
    zv::g_Product.app_name = "ZoltView";
    zv::g_Product.company = "ZoltBrowseTest";
    BrowseInit();
    g_BrowseSelectedFolder = SelectedFolder;
  }
  static void TearDownTestSuite() {
    BrowseExit();
    OleUninitialize();
  }
  void SetUp() override {
    WCHAR temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The counter is static because the framework builds a new fixture object for each test. The
    // first test gets zvbrowsea, the second zvbrowseb, and the 27th starts again at a, which works
    // because TearDown deletes the folder.
    root_ = U(temp) + u"zvbrowse" + std::u16string(1, static_cast<char16_t>(u'a' + (counter_++ % 26))) + u"\\";
    SHCreateDirectoryExW(nullptr, W(root_), nullptr);
    UrCreateHistory();
    frame_ = new CMainFrame;
    g_MainFrame = frame_;
    g_app.m_pMainWnd = frame_;
    ASSERT_TRUE(frame_->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW));
    frame_->SetWindowPos(nullptr, 0, 0, 1024, 768, SWP_NOZORDER);
    frame_->ShowWindow(SW_SHOW);
    frame_->UpdateWindow();
    // A timer without a window is delivered through the thread's message queue, so it fires inside
    // Pump and also inside the loop of a modal dialog, where the answer is needed.
    SetTimer(nullptr, 0, 100, AnswerTick);
    Pump(60);
  }
  void TearDown() override {
    // With the modified flag gone, closing the frame has no unsaved image to ask about.
    for (CScopeView* v : std::vector<CScopeView*>(g_ImageViews)) v->m_Flags = 0;
    if (frame_ && IsWindow(frame_->m_hWnd)) frame_->DestroyWindow();
    // Lets messages still queued by the closing windows run while g_MainFrame is set.
    Pump(60);
    g_MainFrame = nullptr;
    g_app.m_pMainWnd = nullptr;
    UrShutdown();
    g_app.messages.clear();
    // The test's folders go; so do the cache files of the test's company.
    std::vector<WCHAR> from(root_.begin(), root_.end());
    // The shell wants the folder's name without a trailing backslash, followed by two terminators,
    // since pFrom is a list of names ended by an empty one.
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
    g_Selected = folder;
    // Set again at each call because the folder history test replaces the hook with one that asks
    // the real pane.
    g_BrowseSelectedFolder = SelectedFolder;
    // The first call opens the browser through the menu command; with a view already there, the
    // folder-change message makes it ask the hook again.
    if (g_BrowseView == nullptr) {
      frame_->PostMessage(WM_COMMAND, ID_BROWSE, 0);
      // A failed ASSERT leaves only Browse and not the calling test, which then goes on to its own
      // checks.
      ASSERT_TRUE(PumpUntil([] { return g_BrowseView != nullptr && g_BrowseView->m_hWnd != nullptr; }));
    } else {
      g_BrowseView->PostMessage(AFX_WM_CHANGE_CURRENT_FOLDER, 0, 0);
    }
    Pump(100);
  }
  bool AllMade() {
    return PumpUntil([] { return g_ThumbsReady.load() == 1; });
  }
  // A click on item i, as the mouse gives it.
  void Click(size_t i, bool ctrl = false) {
    // Cells are kept in the coordinates of the whole scrolled content, while a mouse message
    // carries client coordinates. A cell from 100 to 200 has its middle at 150, and with the view
    // scrolled by 60 the click goes to 90.
    const RECT& cell = g_BrowseLargeIcons ? g_BrowseItems[i]->thumb_cell : g_BrowseItems[i]->list_cell;
    const CPoint scroll = g_BrowseView->GetScrollPosition();
    const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2 - scroll.x, (cell.top + cell.bottom) / 2 - scroll.y);
    const WPARAM keys = ctrl ? MK_CONTROL : 0;
    // The button-down message carries MK_LBUTTON and the button-up message does not, because the
    // button is no longer held by then.
    g_BrowseView->PostMessage(WM_LBUTTONDOWN, keys | MK_LBUTTON, at);
    g_BrowseView->PostMessage(WM_LBUTTONUP, keys, at);
    Pump(60);
  }
  void ClickEmpty() {
    CRect client;
    g_BrowseView->GetClientRect(&client);
    // Three pixels inside the bottom right corner, which is empty only while the items do not
    // reach that far; the test using it lists one picture.
    const LPARAM at = MAKELPARAM(client.right - 3, client.bottom - 3);
    g_BrowseView->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    g_BrowseView->PostMessage(WM_LBUTTONUP, 0, at);
    Pump(60);
  }
  // The text of a status-bar pane as the main window shows it after its idle update.
  std::u16string Pane(UINT id) {
    // Pump does no idle processing, so the update that normally fills the panes is called
    // directly.
    frame_->m_wndStatusBar.OnUpdateCmdUI(frame_, TRUE);
    const int index = frame_->m_wndStatusBar.CommandToIndex(id);
    // A missing pane gives a text of its own, so it cannot pass for an empty pane in a comparison.
    if (index < 0) return u"<no pane>";
    CString text = frame_->m_wndStatusBar.GetPaneText(index);
    return U(static_cast<LPCWSTR>(text));
  }
  // Whether a command is enabled, as a menu asks it through the main frame's routing.
  bool Enabled(UINT id) {
    // Stands in for a menu item and starts out enabled, so the result is false only when a handler
    // reached through the frame turns the command off. A command without an update handler counts
    // as enabled.
    struct Probe : CCmdUI {
      void Enable(BOOL on) override { enabled = on != FALSE; }
      bool enabled = true;
    } p;
    p.m_nID = id;
    p.m_pOther = nullptr;
    frame_->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &p, nullptr);
    return p.enabled;
  }
  // Posted, so the command runs from the message loop as a menu choice would, and then given 100
  // ms to finish.
  void Command(UINT id) {
    frame_->PostMessage(WM_COMMAND, id, 0);
    Pump(100);
  }

  CMainFrame* frame_ = nullptr;
  std::u16string root_;
  static int counter_;
};
int BrowseTest::counter_ = 0;

TEST_F(BrowseTest, APictureGetsBothThumbnailsAndItsSizeAfterWaiting) {
  ASSERT_TRUE(WriteBmp(root_ + u"p640.bmp", 640, 480));
  // The worker waits while the test holds the list: the item has no thumbnails yet.
  EnterCriticalSection(&g_BrowseLock);
  // A critical section can be entered again by the thread that owns it, so the browser's code on
  // this thread still gets the lock while the worker stays blocked.
  Browse(root_);
  ASSERT_EQ(g_BrowseItems.size(), 1u);
  Click(0);
  // One selected item shows its position and the total; otherwise the pane shows the number
  // selected and the total, as in "0, 1" at the end of this test.
  EXPECT_EQ(Pane(142), u"1/1");
  EXPECT_EQ(Pane(141), u"p640.bmp");
  EXPECT_EQ(Pane(144), u"Waiting...");
  LeaveCriticalSection(&g_BrowseLock);
  ASSERT_TRUE(AllMade());
  EXPECT_EQ(Pane(144), u"24 bpp  640 x 480");
  const BrowseItem* item = g_BrowseItems[0];
  // The longer side fills the box: 640 x 480 in 96 gives 480 * 96 / 640 = 72, and in 32 it gives
  // 24.
  EXPECT_EQ(item->large_size.cx, 96);
  EXPECT_EQ(item->large_size.cy, 72);
  EXPECT_EQ(item->small_size.cx, 32);
  EXPECT_EQ(item->small_size.cy, 24);
  // What the view shows: the thumbnail's pixels in the middle of its box, then the list row's
  // picture after the switch, and the window colour where the big one was.
  Click(0);
  Pump(100);
  // Reads the window as it stands on the screen, so the view must have painted before the call;
  // hence the pumping ahead of each group of checks.
  auto pixel = [](int x, int y) {
    HDC dc = GetDC(g_BrowseView->m_hWnd);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(g_BrowseView->m_hWnd, dc);
    return c;
  };
  const RECT big = g_BrowseItems[0]->thumb_cell;
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  // The 96-pixel box starts 8 pixels inside the cell, so 8 + 48 is its centre.
  EXPECT_NE(pixel(big.left + 8 + 48, big.top + 8 + 48), window);
  // Selected: the highlight around the picture.
  EXPECT_EQ(pixel(big.left + 9, big.top + 9), GetSysColor(COLOR_HIGHLIGHT));
  Pump(500);
  SaveWindowPicture(frame_->m_hWnd, "browser-large-icons");
  Command(IDM_BROWSE_SMALL_ICONS);
  EXPECT_EQ(g_BrowseLargeIcons, 0);
  Pump(200);
  const RECT row = g_BrowseItems[0]->list_cell;
  // In the list the picture box is 32 wide and starts 6 pixels in, so 6 + 16 is its centre.
  EXPECT_NE(pixel(row.left + 6 + 16, row.top + 6 + 16), window);
  // Row 80 was inside the large picture, which ended at row 83; the window colour there shows that
  // the old drawing was erased.
  EXPECT_EQ(pixel(big.left + 8 + 48, big.top + 8 + 80), window);
  Pump(500);
  SaveWindowPicture(frame_->m_hWnd, "browser-small-icons");
  // The icon size is a global that outlives the frame, so it is put back for the tests that
  // follow.
  Command(IDM_BROWSE_LARGE_ICONS);
  // A click on empty space clears the selection.
  ClickEmpty();
  EXPECT_EQ(Pane(142), u"0, 1");
  EXPECT_EQ(Pane(144), u"");
}

TEST_F(BrowseTest, TheCacheFileIsNamedByTheDigestAndFollowsItsSource) {
  const std::u16string picture = root_ + u"cached.bmp";
  ASSERT_TRUE(WriteBmp(picture, 640, 480));
  Browse(root_);
  ASSERT_TRUE(AllMade());
  const std::u16string cache = U(g_ThumbCacheDir) + zv::browse::ThumbnailCacheName(picture);
  ASSERT_TRUE(Exists(cache));
  EXPECT_TRUE(GetFileAttributesW(W(cache)) & FILE_ATTRIBUTE_HIDDEN);
  // Changed after caching: read again at the next check.
  Sleep(1100);
  // The pause before this write gives the file a clearly later time than the one the cache was
  // made from. The other size and seed make a stale thumbnail show up in the checks.
  ASSERT_TRUE(WriteBmp(picture, 320, 200, 9));
  // Posts the view's periodic check instead of waiting for its timer. The pumping after it lets
  // the check mark the thumbnails as unfinished; otherwise AllMade could return at once on the old
  // state.
  g_BrowseView->PostMessage(WM_TIMER, 1, 0);
  Pump(100);
  ASSERT_TRUE(AllMade());
  Click(0);
  EXPECT_EQ(Pane(144), u"24 bpp  320 x 200");
  EXPECT_EQ(g_BrowseItems[0]->large_size.cx, 96);
  // 320 x 200 fitted into 96 gives 200 * 96 / 320 = 60, where the old picture gave 72.
  EXPECT_EQ(g_BrowseItems[0]->large_size.cy, 60);
  // Reopened from the cache: the same sizes without reading the picture.
  Command(IDM_BROWSE_REFRESH);
  ASSERT_TRUE(AllMade());
  EXPECT_EQ(g_BrowseItems[0]->source_size.cx, 320);
  // A share gets no cache path; clearing the cache leaves its 256 folders empty.
  WCHAR path[MAX_PATH];
  EXPECT_FALSE(ThumbnailCachePath(path, L"\\\\server\\share\\a.bmp"));
  // A relative path is refused too, since it names no fixed file.
  EXPECT_FALSE(ThumbnailCachePath(path, L"pictures\\a.bmp"));
  Command(IDM_BROWSE_CLEAR_CACHE);
  EXPECT_FALSE(Exists(cache));
  for (int i = 0; i < 256; ++i) {
    WIN32_FIND_DATAW found;
    const std::u16string pattern = U(g_ThumbCacheDir) + zv::browse::ShardName(i) + u"*";
    HANDLE h = FindFirstFileW(W(pattern), &found);
    if (h == INVALID_HANDLE_VALUE) continue;
    do {
      // A thumbnail left behind would be found here without the directory flag; entries such as .
      // and .. pass. A folder that was never made is skipped above.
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
  // Nothing is selected yet, so the ten files of the folder count. One selected file then turns
  // the commands off, and a second turns them on again.
  for (UINT id : {ID_TOOL_STITCH, ID_TOOL_HDR, ID_TOOL_EDF}) EXPECT_TRUE(Enabled(id)) << id;
  Click(3);
  // Item 3 counted from zero is the fourth of ten.
  EXPECT_EQ(Pane(142), u"4/10");
  for (UINT id : {ID_TOOL_STITCH, ID_TOOL_HDR, ID_TOOL_EDF}) EXPECT_FALSE(Enabled(id)) << id;
  // The Ctrl click adds to the selection; a plain one would replace it and leave a single file
  // again.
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
  // Waits for the file because the shell does the move and may first show a dialog that AnswerTick
  // has to answer.
  EXPECT_TRUE(PumpUntil([&] { return Exists(b + u"moved.bmp"); }));
  EXPECT_FALSE(Exists(a + u"moved.bmp"));
  // The cut files have moved, so a second paste would have nothing left to move from the old
  // place.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
  // The periodic check lists the new file.
  ASSERT_TRUE(AllMade());
  // Stands for the timer of the periodic check; the list is then polled until the pasted file
  // appears.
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
  EXPECT_TRUE(Exists(b + u"linked.bmp.lnk"));
  // No question the first time: the folder had no shortcut of that name yet.
  EXPECT_TRUE(g_app.messages.empty());
  EXPECT_TRUE(Exists(a + u"linked.bmp"));   // the file itself stays
  // The shortcut is listed under its own name and stands for the picture.
  ASSERT_TRUE(AllMade());
  g_BrowseView->PostMessage(WM_TIMER, 1, 0);
  ASSERT_TRUE(PumpUntil([] { return g_BrowseItems.size() == 1; }));
  // The item is listed before its thumbnails exist, so the wait is needed again before the size
  // can be read.
  ASSERT_TRUE(AllMade());
  Click(0);
  EXPECT_EQ(Pane(141), u"linked.bmp.lnk --> " + a + u"linked.bmp");
  EXPECT_EQ(Pane(144), u"24 bpp  40 x 30");
  // Pasting again asks; Cancel leaves the shortcut as it was.
  Command(ID_EDIT_PASTE_LINK);
  // The test leaves `answer` at IDCANCEL, so the question is recorded and declined.
  ASSERT_EQ(g_app.messages.size(), 1u);
  EXPECT_NE(g_app.messages[0].find(u"linked.bmp.lnk"), std::u16string::npos);
}

TEST_F(BrowseTest, ShiftDeleteDeletesPastTheRecycleBin) {
  ASSERT_TRUE(WriteBmp(root_ + u"gone.bmp", 40, 30));
  ASSERT_TRUE(WriteBmp(root_ + u"kept.bmp", 40, 30));
  Browse(root_);
  ASSERT_EQ(g_BrowseItems.size(), 2u);
  // The order of the list is not assumed; the item to delete is looked up by its path.
  const size_t gone = lstrcmpiW(g_BrowseItems[0]->path, W(root_ + u"gone.bmp")) == 0 ? 0 : 1;
  Click(gone);
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  // The high bit marks a key as held. SetKeyboardState changes only this thread's key table, which
  // is enough because Command runs the handler on this thread.
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  Command(ID_EDIT_CLEAR);
  // Released before anything else runs, or later clicks and commands would still see Shift held.
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  EXPECT_FALSE(Exists(root_ + u"gone.bmp"));
  EXPECT_TRUE(Exists(root_ + u"kept.bmp"));
  ASSERT_EQ(g_BrowseItems.size(), 1u);
  // Not in the recycle bin either (the host's trash folder under Wine).
  const char* home = getenv("HOME");
  if (home != nullptr) {
    std::u16string trash = u"Z:";
    for (const char* p = home; *p; ++p) trash += *p == '/' ? u'\\' : static_cast<char16_t>(*p);
    // Under Wine, deleted files go to the desktop trash folder in the user's home; finding the
    // file there would mean that Shift was ignored.
    EXPECT_FALSE(Exists(trash + u"\\.local\\share\\Trash\\files\\gone.bmp"));
  }
}

TEST_F(BrowseTest, BackTwiceAfterThreeFoldersShowsTheFirst) {
  ASSERT_NE(g_FoldersPane, nullptr);
  const std::u16string a = root_ + u"A\\", b = root_ + u"B\\", c = root_ + u"C\\";
  for (const auto& f : {a, b, c}) CreateDirectoryW(W(f), nullptr);
  ASSERT_TRUE(WriteBmp(a + u"in_a.bmp", 40, 30));
  Browse(root_);
  // From here the browser asks the real folders pane, so the history commands of the pane decide
  // what it shows.
  g_BrowseSelectedFolder = [](WCHAR path[MAX_PATH]) { return g_FoldersPane->GetSelectedFolder(path); };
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
  // Browse(root_) went through the test's own hook and made no entry in the pane's history, so A
  // is the oldest one and there is nothing to go back to.
  EXPECT_FALSE(g_FoldersPane->IsCommandEnabled(kFoldersBack));
  EXPECT_TRUE(g_FoldersPane->IsCommandEnabled(kFoldersForward));
  // The browser followed: it shows A's picture.
  EXPECT_TRUE(PumpUntil([&] { return lstrcmpiW(g_BrowseFolder, W(a)) == 0 && g_BrowseItems.size() == 1; }));
  g_FoldersPane->PostMessage(WM_COMMAND, kFoldersForward, 0);
  Pump(100);
  ASSERT_TRUE(g_FoldersPane->GetSelectedFolder(shown));
  EXPECT_EQ(lstrcmpiW(shown, W(b)), 0);
  // B holds no pictures, so an empty list shows that the browser left A.
  EXPECT_TRUE(PumpUntil([] { return g_BrowseItems.empty(); }));
}

// The open dialog, driven from a timer while it runs: the first file of the list is selected, then the
// panel's texts are read and the dialog is cancelled.
struct OpenDialogRun {
  // 0 looks for the file list and selects its first entry, 1 to 7 wait, 8 reads the panel and
  // cancels, and 9 tells the test that the run is over.
  int step = 0;
  std::u16string width, height, file;
  bool cross_before = false;
} g_open;

HWND FindOpenDialog() {
  struct Find {
    static BOOL CALLBACK Each(HWND w, LPARAM out) {
      WCHAR cls[32] = {};
      GetClassNameW(w, cls, 32);
      // The panel's template makes a child dialog inside the file dialog. Requiring that child
      // tells the file dialog from a plain message box, which has the same class.
      if (IsWindowVisible(w) && lstrcmpW(cls, L"#32770") == 0 && FindWindowExW(w, nullptr, L"#32770", nullptr)) {
        *reinterpret_cast<HWND*>(out) = w;
        // The first match ends the enumeration.
        return FALSE;
      }
      return TRUE;
    }
  };
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), Find::Each, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Searches depth first, since the file list sits several windows deep and not directly under the
// dialog. The first match wins.
HWND FindDescendant(HWND parent, const WCHAR* cls) {
  for (HWND w = GetWindow(parent, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    WCHAR name[64] = {};
    GetClassNameW(w, name, 64);
    if (lstrcmpW(name, cls) == 0) return w;
    if (HWND inner = FindDescendant(w, cls)) return inner;
  }
  return nullptr;
}

// GetDlgItem looks only at direct children, but the panel's controls are children of the nested
// dialog, hence the search through all levels.
HWND FindId(HWND parent, int id) {
  for (HWND w = GetWindow(parent, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(w) == id) return w;
    if (HWND inner = FindId(w, id)) return inner;
  }
  return nullptr;
}

// A missing control reads as empty text, the same as a control with no text.
std::u16string ItemText(HWND dialog, int id) {
  WCHAR text[MAX_PATH] = {};
  if (HWND item = FindId(dialog, id)) GetWindowTextW(item, text, MAX_PATH);
  return U(text);
}

void CALLBACK OpenDialogTick(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = FindOpenDialog();
  if (dialog == nullptr) return;
  if (g_open.step == 0) {
    // The width is still blank before a file is selected, which means no picture has been loaded.
    g_open.cross_before = ItemText(dialog, 1003).empty();
    HWND list = FindDescendant(dialog, L"SysListView32");
    // The list may not exist in the first ticks; step stays 0, so the next tick tries again.
    if (list == nullptr) return;
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    // Selecting the entry makes the dialog report a new file name, which is what starts the
    // preview.
    SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
    g_open.step = 1;
  } else if (g_open.step < 8) {
    // Seven ticks of 150 ms, about a second.
    ++g_open.step;   // a few ticks for the panel to read the picture
  } else if (g_open.step == 8) {
    g_open.width = ItemText(dialog, 1003);
    g_open.height = ItemText(dialog, 1004);
    g_open.file = ItemText(dialog, 1002);
    zv::test::SaveScreenPicture("open-dialog-preview");
    g_open.step = 9;
    // Posted, so this callback returns before the dialog starts to close.
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  }
}

TEST_F(BrowseTest, TheOpenDialogPreviewsTheSelectedPicture) {
  ASSERT_TRUE(WriteBmp(root_ + u"preview.bmp", 640, 480));
  // Leads the dialog to the test's folder, where preview.bmp is the only file and so the first
  // entry of the list.
  SetCurrentDirectoryW(W(root_));
  g_open = {};
  g_answer_dialogs = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 150, OpenDialogTick);
  frame_->PostMessage(WM_COMMAND, ID_FILE_OPEN, 0);
  // The dialog's own loop runs inside a dispatch of Pump, so the time limit is looked at only
  // after the dialog has closed. Until then OpenDialogTick alone moves things on.
  PumpUntil([] { return g_open.step == 9; }, 20000);
  KillTimer(nullptr, timer);
  g_answer_dialogs = true;
  Pump(100);
  EXPECT_TRUE(g_open.cross_before);
  EXPECT_EQ(g_open.width, u"640");
  EXPECT_EQ(g_open.height, u"480");
  EXPECT_NE(g_open.file.find(u"preview.bmp"), std::u16string::npos);
}

// The batch-save dialog, answered from a timer with the test's folder.
std::u16string g_batch_folder;
// 0 until the dialog has been found and answered, then 1, so later ticks leave it alone.
int g_batch_step = 0;
void CALLBACK BatchDialogTick(HWND, UINT, UINT_PTR, DWORD) {
  struct Find {
    static BOOL CALLBACK Each(HWND w, LPARAM) {
      // The dialog is recognised by having both controls as direct children; other windows of the
      // thread are passed over.
      if (IsWindowVisible(w) && GetDlgItem(w, 1014) != nullptr && GetDlgItem(w, 1032) != nullptr) {
        // The folder must be in its field before OK is posted, because OK makes the dialog read
        // it.
        SetDlgItemTextW(w, 1014, W(g_batch_folder));
        PostMessageW(w, WM_COMMAND, IDOK, 0);
        g_batch_step = 1;
        return FALSE;
      }
      return TRUE;
    }
  };
  if (g_batch_step == 0) EnumThreadWindows(GetCurrentThreadId(), Find::Each, 0);
}

TEST_F(BrowseTest, BatchSaveWritesEveryModifiedImageIntoTheChosenFolder) {
  // The test never creates this folder, so saving has to do it.
  g_batch_folder = root_ + u"batch";
  g_batch_step = 0;
  for (int i = 0; i < 2; ++i) {
    PackedDib* d = dib_create(64, 48, 24);
    ASSERT_NE(d, nullptr);
    CScopeView* v = zv::views::NewImageFromDibCopy(d, 0);
    // The view was made from a copy, so the test still owns this picture and frees it.
    dib_free(d);
    ASSERT_NE(v, nullptr);
    // Modified and not read from a file, so each image has something to save and no file of its
    // own to go back to.
    v->m_Flags |= VF_IMAGEMODIFIED;
    v->m_Flags &= ~VF_FROMFILE;
  }
  Pump(100);
  g_answer_dialogs = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 150, BatchDialogTick);
  frame_->PostMessage(WM_COMMAND, ID_FILE_BATCHSAVE, 0);
  PumpUntil([] { return g_batch_step == 1; }, 10000);
  // Gives the save time to finish after the dialog has been answered, before its files are
  // counted.
  Pump(500);
  KillTimer(nullptr, timer);
  g_answer_dialogs = true;
  EXPECT_EQ(g_batch_step, 1);
  int files = 0;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(W(g_batch_folder + u"\\*.*"), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      // The pattern also finds the . and .. entries, which are folders and must not be counted.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
  EXPECT_EQ(files, 2);
  for (CScopeView* v : std::vector<CScopeView*>(g_ImageViews)) {
    // Writing the images must also have cleared their modified state.
    EXPECT_FALSE(v->IsModified());
    v->m_Flags = 0;
  }
  // The folder is kept as the automatic folder.
  EXPECT_EQ(U(g_app.GetProfileString(L"Auto", L"Path", L"")), g_batch_folder);
}

TEST_F(BrowseTest, DamagedPicturesGiveBrokenItemsAndTheProgramGoesOn) {
  // 54 bytes are the two BMP headers, 14 + 40, with no pixels after them.
  std::string huge(54, '\0');
  huge[0] = 'B';
  huge[1] = 'M';
  huge[14] = 40;
  // Little-endian FF FF FF 00 is 16,777,215. With the same height and 3 bytes a pixel, the picture
  // would need about 844 trillion bytes, far more than a 32-bit size can hold.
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
    // The whole file has 54 + 64 * 192 = 12,342 bytes. At 300 the headers are intact, but only 246
    // bytes of pixels remain, little more than one row.
    SetFilePointer(f, 300, nullptr, FILE_BEGIN);
    SetEndOfFile(f);
    CloseHandle(f);
  }
  ASSERT_TRUE(WriteBmp(root_ + u"good.bmp", 64, 48));
  Browse(root_);
  ASSERT_TRUE(AllMade());
  // The five damaged files are listed along with the good one; being unreadable does not take them
  // off the list.
  ASSERT_EQ(g_BrowseItems.size(), 6u);
  for (const BrowseItem* item : g_BrowseItems) {
    // A broken item also counts as made, or AllMade would wait for it until its time ran out.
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
  IShellLinkW* sl = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&sl))))
    return false;
  IPersistFile* pf = nullptr;
  bool ok = SUCCEEDED(sl->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf)));
  // Each step runs only if the one before it succeeded, so pf is not used when the query failed.
  // The target need not exist: loop_a is saved before there is a loop_b.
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
  ASSERT_TRUE(MakeLink(root_ + u"loop_b.lnk", root_ + u"loop_a.lnk"));
  Browse(root_);
  ASSERT_TRUE(AllMade());
  std::vector<std::u16string> names;
  for (const BrowseItem* item : g_BrowseItems) names.push_back(zv::browse::FileNamePart(U(item->path)));
  // Sorted because the order of the list is not what this test checks.
  std::sort(names.begin(), names.end());
  // Only the shortcut whose chain ends at a picture is listed; those to a text file or a folder
  // and the two that form a loop are left out, and so are the text file and the folder themselves.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"real.bmp", u"to_real.lnk"}));
  for (const BrowseItem* item : g_BrowseItems) EXPECT_NE(item->large_pixels, nullptr);
}

// The picture goes while its thumbnails are made: the reader finds nothing and the item is broken.
PackedDib* (*g_real_reader)(const WCHAR*) = nullptr;
// Deletes first and reads second, so the file is certain to vanish between the listing and the
// reading, which could not be timed from outside. The hook is a plain function pointer, so the
// real reader is kept in a global.
PackedDib* DeletingReader(const WCHAR* path) {
  DeleteFileW(path);
  return g_real_reader(path);
}

TEST_F(BrowseTest, AFileDeletedWhileItsThumbnailIsMadeGivesABrokenItem) {
  ASSERT_TRUE(WriteBmp(root_ + u"vanishing.bmp", 64, 48));
  g_real_reader = g_BrowseHooks.read_picture;
  g_BrowseHooks.read_picture = DeletingReader;
  Browse(root_);
  // The result is kept and the hook restored before the ASSERT, which leaves the test on failure
  // and would otherwise leave the deleting reader in place for later tests.
  const bool made = AllMade();
  g_BrowseHooks.read_picture = g_real_reader;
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
    // One picture is read back once and its bytes written ten thousand times, which avoids
    // building each file anew.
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
  // The ten thousand copies and seed.bmp.
  EXPECT_EQ(g_BrowseItems.size(), 10001u);
  // The list is complete while thumbnails are still being made, which is the state the rounds
  // below need.
  EXPECT_EQ(g_ThumbsReady.load(), 0);
  for (int round = 0; round < 5; ++round) {
    DWORD_PTR result = 0;
    const DWORD start = GetTickCount();
    // The view belongs to this thread, so its procedure is called directly; the elapsed time
    // checked at the end of the round is what shows a stall.
    EXPECT_TRUE(SendMessageTimeoutW(g_BrowseView->m_hWnd, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result));
    g_BrowseView->PostMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
    Pump(50);
    // Covers the scrolling and painting done in Pump(50) as well, so a handler that waited for the
    // worker would show here.
    EXPECT_LT(GetTickCount() - start, 1000u);
  }
  // The page-down messages were really handled and not just queued.
  EXPECT_GT(g_BrowseView->GetScrollPosition().y, 0);
}

}   // namespace
