// The splash popup under Wine: read from a made file, shown centred, closed by presses and the timer.
#include <string>
#include <vector>

#define NOMINMAX
#include <windows.h>

#include "app/shell/splash/splash_file.h"
#include "app/shell/splash/splash_wnd.h"
#include "tests/support/win_gtest.h"

namespace zv {
namespace {

// Runs the splash through real files and windows. Put writes scrambled files into a temporary
// folder with a bin subfolder, and LoadSplashPicture searches them from the path Exe gives, though
// no executable is created. The window tests skip the files and pass Picture's bytes to Create.
// Nothing else runs a message loop, so Pump has to deliver the timer messages. g_SplashWnd
// outlives a single test, which is why TearDown destroys a splash that is still open.
std::vector<uint8_t> Bmp(int w, int h, int bpp) {
  const size_t stride = (size_t(w) * bpp + 31) / 32 * 4;
  std::vector<uint8_t> b(54 + stride * h, 0x80);
  auto put = [&](size_t at, uint32_t x) {
    for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(x >> (8 * k));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, uint32_t(b.size()));
  // The buffer is filled with 0x80, so these reserved bytes, like the high bytes at 27 and 29,
  // must be zeroed or the reader would refuse the file.
  b[6] = b[7] = b[8] = b[9] = 0;
  put(10, 54);
  put(14, 40);
  put(18, w);
  put(22, h);
  b[26] = 1;
  b[27] = 0;
  b[28] = uint8_t(bpp);
  b[29] = 0;
  put(30, 0);
  return b;
}

std::vector<uint8_t> Picture(int w, int h) {
  const std::vector<uint8_t> bmp = Bmp(w, h, 24);
  // Cuts off the file header, giving the form LoadSplashPicture delivers.
  return std::vector<uint8_t>(bmp.begin() + 14, bmp.end());
}

MSG Msg(HWND hwnd, UINT message, WPARAM wp = 0) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wp;
  return m;
}

void Pump(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  // Ends early once the splash is gone, so a long limit costs time only when it fails to close.
  while (GetTickCount() < end && g_SplashWnd != nullptr) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(20);
  }
}

class SplashWnd : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps test runs at the same time out of each other's folder.
    root_ = std::string(temp) + "zv_splash_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(root_.c_str(), nullptr);
    CreateDirectoryA((root_ + "\\bin").c_str(), nullptr);
  }
  void TearDown() override {
    if (g_SplashWnd != nullptr) DestroyWindow(g_SplashWnd->hwnd());
    // RemoveDirectoryA takes only empty folders, so the files go first, then bin, then the root.
    DeleteFileA((root_ + "\\app.dis").c_str());
    DeleteFileA((root_ + "\\bin\\app.dis").c_str());
    RemoveDirectoryA((root_ + "\\bin").c_str());
    RemoveDirectoryA(root_.c_str());
  }
  void Put(const std::string& rel, const std::vector<uint8_t>& bmp) {
    // The other 19 key bytes are zero. The file carries its key, so the reader need not know it
    // beforehand.
    const uint8_t key[kSplashKeySize] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    const std::vector<uint8_t> dis = MakeSplashFile(bmp.data(), bmp.size(), key);
    // CREATE_ALWAYS replaces an existing file, which lets a test put a second app.dis in the same
    // place.
    HANDLE f = CreateFileA((root_ + rel).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(f, dis.data(), DWORD(dis.size()), &put, nullptr);
    CloseHandle(f);
  }
  std::u16string Exe() const {
    std::u16string s;
    for (char c : root_ + "\\bin\\app.exe") s += char16_t(c);
    return s;
  }
  std::string root_;
};

TEST_F(SplashWnd, FileIsLookedForInTheParentFolderFirst) {
  std::vector<uint8_t> picture;
  EXPECT_FALSE(LoadSplashPicture(Exe(), &picture));   // no file: no splash
  Put("\\bin\\app.dis", Bmp(20, 10, 24));
  ASSERT_TRUE(LoadSplashPicture(Exe(), &picture));
  // Byte 4 is the low byte of the width, so 20 or 30 tells which of the two files was read.
  EXPECT_EQ(picture[4], 20);
  Put("\\app.dis", Bmp(30, 10, 32));
  ASSERT_TRUE(LoadSplashPicture(Exe(), &picture));
  EXPECT_EQ(picture[4], 30);
  // The good file in bin is still there: a refused file in the parent folder does not lead on to
  // it.
  Put("\\app.dis", Bmp(30, 10, 8));   // an 8-bit picture is refused
  EXPECT_FALSE(LoadSplashPicture(Exe(), &picture));
  EXPECT_TRUE(picture.empty());
}

TEST_F(SplashWnd, ShownCentredUnlessTheSettingIsOff) {
  CSplashWnd::Create(Picture(64, 48), false);
  EXPECT_EQ(g_SplashWnd, nullptr);
  CSplashWnd::Create({}, true);
  EXPECT_EQ(g_SplashWnd, nullptr);

  CSplashWnd::Create(Picture(64, 48));
  ASSERT_NE(g_SplashWnd, nullptr);
  HWND splash = g_SplashWnd->hwnd();
  CSplashWnd* first = g_SplashWnd;
  CSplashWnd::Create(Picture(10, 10));   // a second one is not made
  EXPECT_EQ(g_SplashWnd, first);
  EXPECT_TRUE(IsWindowVisible(splash));
  EXPECT_TRUE(GetWindowLongW(splash, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
  RECT r;
  GetWindowRect(splash, &r);
  EXPECT_EQ(r.right - r.left, 64);
  EXPECT_EQ(r.bottom - r.top, 48);
  // One pixel of tolerance covers the halves lost when the screen size is odd.
  EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
}

TEST_F(SplashWnd, PressesCloseItAndOnlyItsOwnAreConsumed) {
  CSplashWnd::Create(Picture(32, 32));
  ASSERT_NE(g_SplashWnd, nullptr);
  MSG move = Msg(g_SplashWnd->hwnd(), WM_MOUSEMOVE);
  EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(&move));
  EXPECT_NE(g_SplashWnd, nullptr);
  // Kept apart because g_SplashWnd is null after the press, while IsWindow still needs the handle.
  HWND splash = g_SplashWnd->hwnd();
  MSG click = Msg(splash, WM_LBUTTONDOWN);
  EXPECT_TRUE(CSplashWnd::PreTranslateAppMessage(&click));
  EXPECT_EQ(g_SplashWnd, nullptr);
  EXPECT_FALSE(IsWindow(splash));

  CSplashWnd::Create(Picture(32, 32));
  ASSERT_NE(g_SplashWnd, nullptr);
  // Addressed to another window: the press closes the splash, yet FALSE lets the message go on.
  MSG key = Msg(GetDesktopWindow(), WM_KEYDOWN, 'A');
  EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(&key));   // delivered on to its window
  EXPECT_EQ(g_SplashWnd, nullptr);
  EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(&key));   // no splash: nothing happens
}

TEST_F(SplashWnd, TimerClosesItAfterTheMainFrameIsShown) {
  CSplashWnd::Create(Picture(32, 32));
  ASSERT_NE(g_SplashWnd, nullptr);
  CSplashWnd::CloseIfShownLongEnough();   // shown only just now: stays
  ASSERT_NE(g_SplashWnd, nullptr);
  CSplashWnd::StartCloseTimer();
  EXPECT_TRUE(GetWindowLongW(g_SplashWnd->hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  // Half of the timer's 2000 ms, so the splash must still be there; the next 3000 ms cover the
  // rest with room for delays.
  Pump(1000);
  EXPECT_NE(g_SplashWnd, nullptr);
  Pump(3000);
  EXPECT_EQ(g_SplashWnd, nullptr);

  CSplashWnd::Create(Picture(32, 32));
  // No timer is started this time, so the age of more than 2000 ms alone has to close the splash.
  Sleep(2100);   // a slow start-up
  CSplashWnd::CloseIfShownLongEnough();
  EXPECT_EQ(g_SplashWnd, nullptr);
}

}   // namespace
}   // namespace zv
