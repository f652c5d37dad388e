// The winelib test harness itself: gtest runs under Wine, Win32 calls work, native libraries link in.
#include <windows.h>

#include "app/common/md5/md5.h"
#include "tests/support/win_gtest.h"

namespace {

int CALLBACK CountFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  ++*reinterpret_cast<int*>(found);
  return 1;
}

// The set-up puts Wine's own fonts into the test prefix: Marlett draws the caption buttons' symbols
// (without it they show the letters "0 2 r") and Tahoma is the dialogs' font.
TEST(Winelib, ThePrefixHasTheCaptionButtonAndDialogFonts) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  for (const WCHAR* face : {L"Marlett", L"Tahoma"}) {
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    int found = 0;
    EnumFontFamiliesExW(dc, &lf, CountFace, reinterpret_cast<LPARAM>(&found), 0);
    EXPECT_GT(found, 0) << "no font " << (face[0] == L'M' ? "Marlett" : "Tahoma");
  }
  DeleteDC(dc);
}

TEST(Winelib, RegistryRoundTripsAValue) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\ZoltViewTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const DWORD written = 0x12345678;
  ASSERT_EQ(RegSetValueExW(key, L"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&written), sizeof written),
            ERROR_SUCCESS);
  DWORD read = 0, size = sizeof read, type = 0;
  ASSERT_EQ(RegQueryValueExW(key, L"Value", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(read, written);
  RegCloseKey(key);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZoltViewTest"), ERROR_SUCCESS);
}

TEST(Winelib, NativeLibraryLinksIntoWinelibCode) {
  uint8_t digest[16];
  MD5Digest("abc", 3, digest);
  EXPECT_EQ(digest[0], 0x90);
  EXPECT_EQ(digest[15], 0x72);
  EXPECT_EQ(sizeof(WCHAR), 2u);
}

}   // namespace
