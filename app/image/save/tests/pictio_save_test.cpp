// Quick-save names and writes through pictio.dll, pictures opened into blocks of the program's
// own, and TFT JPEG files whose picture goes through it.
#include "app/image/save/pictio_save.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/image/core/dib_check.h"
#include "app/image/files/tft.h"
#include "app/image/save/pictio_open.h"
#include "app/image/save/tft_file_win.h"
#include "app/image/save/tft_jpeg_pictio.h"
#include "shared/temp_journal_win.h"
#include "tests/support/win_gtest.h"
#include "tests/win_paths.h"

namespace {

// Loads the library once for the whole suite and gives each test a folder path of its own. SetUp
// only forms the path: a test either creates the folder itself or relies on the save to make it.
class PictioSave : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = LoadBuiltModule(u"pictio.dll");
    ASSERT_NE(module_, nullptr);
    ASSERT_TRUE(zv::BindPictioEntries(module_, &lib_));
  }
  // The entries in lib_ point into the module, so it is released only after the last test has run.
  static void TearDownTestSuite() { FreeLibrary(module_); }

  void SetUp() override {
    WCHAR temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its result with a backslash, so none is added before the folder's name.
    // The tick count keeps the folders of separate runs apart.
    wsprintfW(folder_, L"%szv_save_%u", temp, GetTickCount());
  }
  // Removes the files directly inside the folder and then the folder. RemoveDirectoryW works only
  // on an empty directory, so a test that makes a subfolder has to remove it itself. DeleteFileW
  // simply fails on the "." and ".." entries.
  void TearDown() override {
    WCHAR pattern[MAX_PATH], path[MAX_PATH];
    wsprintfW(pattern, L"%s\\*", folder_);
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(pattern, &found);
    if (h != INVALID_HANDLE_VALUE) {
      // FindFirstFileW has already delivered the first entry, hence the loop that tests at its
      // end.
      do {
        wsprintfW(path, L"%s\\%s", folder_, found.cFileName);
        DeleteFileW(path);
      } while (FindNextFileW(h, &found));
      FindClose(h);
    }
    RemoveDirectoryW(folder_);
  }

  static int CountTempJpegs() {
    WCHAR temp[MAX_PATH], pattern[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    wsprintfW(pattern, L"%stmpzv*", temp);
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(pattern, &found);
    int n = 0;
    if (h != INVALID_HANDLE_VALUE) {
      do ++n;
      while (FindNextFileW(h, &found));
      FindClose(h);
    }
    return n;
  }

  // Makes a 24-bit picture whose rows are all alike, with 40 in the first half of the bytes and
  // 200 in the rest; the caller frees it with dib_free. The split counts bytes, not pixels: at
  // width 32 it falls at byte 48, exactly before pixel 16, but at width 13 it falls at byte 19,
  // inside pixel 6.
  static PackedDib* Picture(int w, int h) {
    PackedDib* dib = dib_create(w, h, 24);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 3 * w; ++x) dib_row(dib, y)[x] = static_cast<uint8_t>(x < 3 * w / 2 ? 40 : 200);
    return dib;
  }

  static HMODULE module_;
  static zv::PictioEntries lib_;
  WCHAR folder_[MAX_PATH] = {};
};

HMODULE PictioSave::module_ = nullptr;
zv::PictioEntries PictioSave::lib_{};

// The record of a Win32 writer's temporaries names the Unix form of its folder and the names
// GetTempFileNameW gives there, while it exists and not after.
TEST_F(PictioSave, TheRecordOfTemporariesNamesTheirFolderAndPattern) {
  ASSERT_TRUE(CreateDirectoryW(folder_, nullptr));
  const std::string journal = zv::temp_journal_folder();
  ASSERT_FALSE(journal.empty());
  // Reads the journal folder afresh on every call, so the same lambda serves while the record
  // exists and after it is gone.
  auto records = [&] {
    std::vector<std::string> texts;
    // The journal folder is a Unix path and the Win32 search needs its DOS form. Wine returns it
    // in a block of the process heap, which the caller frees with HeapFree.
    WCHAR* dos = wine_get_dos_file_name(journal.c_str());
    if (dos == nullptr) return texts;
    WCHAR pattern[MAX_PATH], path[MAX_PATH];
    wsprintfW(pattern, L"%s\\temp-*", dos);
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(pattern, &found);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        wsprintfW(path, L"%s\\%s", dos, found.cFileName);
        HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        // The zero fill and the read of one byte less than the buffer keep the text terminated, so
        // it can be added as a C string.
        char text[4096] = {};
        DWORD read = 0;
        if (file != INVALID_HANDLE_VALUE && ReadFile(file, text, sizeof text - 1, &read, nullptr))
          texts.push_back(text);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
      } while (FindNextFileW(h, &found));
      FindClose(h);
    }
    HeapFree(GetProcessHeap(), 0, dos);
    return texts;
  };
  char* unix_folder = wine_get_unix_file_name(folder_);
  ASSERT_NE(unix_folder, nullptr);
  // A record holds the folder and the name pattern, each ended by a line feed. Whole texts are
  // compared, so records of other folders in the same journal are not counted.
  const std::string expected = std::string(unix_folder) + "\npio*.tmp\n";
  HeapFree(GetProcessHeap(), 0, unix_folder);
  auto count = [&] {
    int n = 0;
    for (const std::string& text : records()) n += text == expected;
    return n;
  };
  {
    // The record lives as long as this object: the inner block ends it, and the count must then
    // fall from 1 to 0.
    const zv::TempRecord record = zv::RecordSystemTempNames(folder_, "pio");
    EXPECT_EQ(count(), 1);
  }
  EXPECT_EQ(count(), 0);
}

// 0 is the answer for an extension without a library format, for an empty one or a lone dot, and
// for a table of entries that was never bound.
TEST_F(PictioSave, FormatFromExtensionIgnoresCaseAndDot) {
  const int jpeg = zv::GetPictIOFormatFromExt(lib_, L"jpg");
  EXPECT_EQ(jpeg, pictio::kFormatJpeg);
  EXPECT_EQ(zv::GetPictIOFormatFromExt(lib_, L".JPG"), jpeg);
  EXPECT_EQ(zv::GetPictIOFormatFromExt(lib_, L"Png"), pictio::kFormatPng);
  EXPECT_EQ(zv::GetPictIOFormatFromExt(lib_, L"tft"), 0);
  EXPECT_EQ(zv::GetPictIOFormatFromExt(lib_, L""), 0);
  EXPECT_EQ(zv::GetPictIOFormatFromExt(lib_, L"."), 0);
  EXPECT_EQ(zv::GetPictIOFormatFromExt(zv::PictioEntries{}, L"jpg"), 0);
}

TEST_F(PictioSave, QuickSaveNumbersThenCountsTakenNames) {
  // The folder and a missing level below it are made on the way.
  WCHAR nested[MAX_PATH];
  wsprintfW(nested, L"%s\\sub", folder_);
  zv::AutoNameSettings settings;   // numbered names, "jpg"
  autoname::Counter counter;
  PackedDib* dib = Picture(16, 8);
  std::u16string first, second, third;
  ASSERT_TRUE(zv::SaveDibAutoNamed(lib_, dib, nullptr, folder_, settings, counter, &first));
  // Another counter that restarts finds 0001.jpg taken.
  autoname::Counter restarted;
  // This counter also goes from 0 to 1 and asks for 0001.jpg, so the "(2)" comes from the file on
  // disk and not from the counter.
  ASSERT_TRUE(zv::SaveDibAutoNamed(lib_, dib, nullptr, folder_, settings, restarted, &second));
  // The first counter stands at 1 by now, so the picture becomes 0002 although the new subfolder
  // is empty.
  ASSERT_TRUE(zv::SaveDibAutoNamed(lib_, dib, nullptr, nested, settings, counter, &third));
  const std::u16string dir(reinterpret_cast<const char16_t*>(folder_));
  EXPECT_EQ(first, dir + u"\\0001.jpg");
  EXPECT_EQ(second, dir + u"\\0001(2).jpg");
  EXPECT_EQ(third, dir + u"\\sub\\0002.jpg");
  for (const auto& path : {first, second, third}) {
    // Opening the files again shows that the content is JPEG too, not only the extension.
    ImageFileInfo info{};
    void* back = lib_.open(reinterpret_cast<const WCHAR*>(path.c_str()), &info);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(info.format_id, pictio::kFormatJpeg);
    EXPECT_EQ(static_cast<DibInfoHeader*>(back)->biWidth, 16);
    // This block comes straight from the library's own open entry, so it goes back through the
    // library's free and not through dib_free.
    lib_.free(back);
  }
  // TearDown reaches only files directly in folder_, and it could not remove the folder while
  // "sub" exists.
  DeleteFileW(reinterpret_cast<const WCHAR*>(third.c_str()));
  RemoveDirectoryW(nested);
  dib_free(dib);
}

TEST_F(PictioSave, APrefixGoesBeforeTheStampAndStaysOnTakenNames) {
  zv::AutoNameSettings settings;
  settings.prefix = u"Moon";
  // Both counters start at 0, so both saves ask for Moon-0001 and the second has to move on to
  // "(2)".
  autoname::Counter counter, restarted;
  PackedDib* dib = Picture(16, 8);
  std::u16string first, second;
  ASSERT_TRUE(zv::SaveDibAutoNamed(lib_, dib, nullptr, folder_, settings, counter, &first));
  ASSERT_TRUE(zv::SaveDibAutoNamed(lib_, dib, nullptr, folder_, settings, restarted, &second));
  const std::u16string dir(reinterpret_cast<const char16_t*>(folder_));
  EXPECT_EQ(first, dir + u"\\Moon-0001.jpg");
  EXPECT_EQ(second, dir + u"\\Moon-0001(2).jpg");
  dib_free(dib);
}

TEST_F(PictioSave, AutoNameFillsFormatAndDefaultsAndRefusesBadFolders) {
  zv::AutoNameSettings settings;
  settings.format = autoname::kLongStamp;
  settings.default_ext = u"png";
  autoname::Counter counter;
  WCHAR out[MAX_PATH];
  ImageFileInfo info{};
  // As seconds since 1970 this is 14:05:09 on 3 March 2016 in UTC. Only the length of the name is
  // checked below, so the time zone of the machine does not matter.
  ASSERT_TRUE(zv::BuildAutoFileName(out, folder_, 1457013909, false, false, 0, &info, settings, counter, lib_));
  EXPECT_EQ(info.format_id, pictio::kFormatPng);
  // The library's defaults for the format must arrive in the 12 bytes from offset 4 of the
  // structure, so this check depends on the layout of ImageFileInfo.
  EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(&info) + 4, lib_.get_default(pictio::kFormatPng), 12), 0);
  // One backslash, 14 digits of the long stamp and the 4 characters of ".png".
  EXPECT_EQ(lstrlenW(out), lstrlenW(folder_) + 1 + 14 + 4);

  // info still holds the PNG format from the call above, so the 0 expected below shows that the
  // format is set anew for a TFT name.
  ASSERT_TRUE(zv::BuildAutoFileName(out, folder_, 0, true, false, 7, &info, settings, counter, lib_));
  const int len = lstrlenW(out);
  EXPECT_EQ(lstrcmpW(out + len - 4, L".tft"), 0);
  EXPECT_EQ(info.format_id, 0);

  // out still holds the name of the previous call; a refusal must leave it as an empty string, not
  // with the old path.
  EXPECT_FALSE(zv::BuildAutoFileName(out, L"", 0, false, false, 0, &info, settings, counter, lib_));
  EXPECT_FALSE(zv::BuildAutoFileName(out, L"\\", 0, false, false, 0, &info, settings, counter, lib_));
  EXPECT_EQ(out[0], 0);
  // A folder that would need 255 characters leaves no room for a name.
  WCHAR deep[300];
  wsprintfW(deep, L"%s\\", folder_);
  // Pads the path to 255 characters and moves the terminator along. A backslash, the 14-digit
  // stamp and ".png" would make 274, more than MAX_PATH.
  for (int n = lstrlenW(deep); n < 255; ++n) deep[n] = L'a', deep[n + 1] = 0;
  EXPECT_FALSE(zv::BuildAutoFileName(out, deep, 0, false, false, 0, &info, settings, counter, lib_));
}

// A picture opened through the library is a block of the program's own, sized to the picture and
// passing the check, from a file and from memory alike; damaged bytes give null and the library's text.
TEST_F(PictioSave, OpenedPicturesAreBlocksOfTheProgramsOwn) {
  // 21 pixels take 63 bytes, padded to 64 per row, so the comparison of the bits below covers 640
  // bytes including the padding.
  PackedDib* dib = Picture(21, 10);
  WCHAR path[MAX_PATH];
  // The file lies beside folder_ and not in it, so TearDown does not find it and the test deletes
  // it itself.
  wsprintfW(path, L"%s.bmp", folder_);
  ImageFileInfo info{};
  ASSERT_TRUE(zv::SaveDibWithPictIO(lib_, path, dib, &info));
  ImageFileInfo read{};
  PackedDib* back = zv::OpenWithPictIO(lib_, path, &read);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(read.format_id, pictio::kFormatBmp);
  EXPECT_EQ(dib_block_size(back), dib_total_size(back));
  EXPECT_EQ(dib_check(back, dib_block_size(back)), DibCheck::kOk);
  EXPECT_EQ(std::memcmp(dib_bits(back), dib_bits(dib), dib_stride(21, 24) * 10), 0);
  dib_free(back);

  std::vector<uint8_t> bytes;
  // With no sharing allowed, this open succeeds only if the library has closed its own handle to
  // the file.
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  bytes.resize(GetFileSize(file, nullptr));
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr));
  CloseHandle(file);
  // Deleted before the bytes are opened from memory, so that picture cannot come from the disk.
  // The path then serves as the missing file at the end.
  DeleteFileW(path);
  ImageFileInfo memory{};
  back = zv::OpenMemoryWithPictIO(lib_, bytes.data(), bytes.size(), &memory);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(dib_block_size(back), dib_total_size(back));
  dib_free(back);
  ImageFileInfo damaged{};
  // 20 bytes hold the 14-byte BMP file header and only the first 6 bytes of the header after it.
  EXPECT_EQ(zv::OpenMemoryWithPictIO(lib_, bytes.data(), 20, &damaged), nullptr);
  EXPECT_NE(damaged.error_text[0], 0);
  ImageFileInfo missing{};
  EXPECT_EQ(zv::OpenWithPictIO(lib_, path, &missing), nullptr);
  EXPECT_NE(missing.error_text[0], 0);
  dib_free(dib);
}

TEST_F(PictioSave, TftJpegFileRoundTripsThroughTheLibrary) {
  PackedDib* dib = Picture(32, 16);
  const int temps_before = CountTempJpegs();
  zv::PictioTftJpegCodec codec(lib_);
  const std::vector<uint8_t> layers = {1, 2, 3, 4, 5};
  std::vector<uint8_t> file;
  TftWriteOptions options;
  options.variant = kTftJpeg;
  options.jpeg_quality = 250;   // clamped to 100
  options.layers = &layers;
  options.codec = &codec;
  ASSERT_EQ(tft_encode(dib, options, file), kTftOk);
  ASSERT_GT(file.size(), 14u);
  EXPECT_EQ(tft_variant_of(file.data()), kTftJpeg);

  TftPicture picture;
  // The decoded picture belongs to the caller, which frees its dib below.
  ASSERT_EQ(tft_decode(file.data(), file.size(), &codec, true, picture), kTftOk);
  ASSERT_NE(picture.dib, nullptr);
  EXPECT_EQ(picture.dib->biWidth, 32);
  EXPECT_EQ(picture.dib->biHeight, 16);
  EXPECT_EQ(picture.layers, layers);
  // At the highest quality the two halves keep their values closely.
  EXPECT_NEAR(dib_row(picture.dib, 8)[3 * 4], 40, 4);
  EXPECT_NEAR(dib_row(picture.dib, 8)[3 * 28], 200, 4);
  dib_free(picture.dib);
  EXPECT_EQ(CountTempJpegs(), temps_before);

  // Damaged JPEG bytes give no picture and leave no temporary file either.
  std::vector<uint8_t> junk(100, 0x5a);
  EXPECT_EQ(codec.decode(junk.data(), junk.size(), false), nullptr);
  EXPECT_EQ(codec.decode(junk.data(), 0, false), nullptr);
  EXPECT_EQ(CountTempJpegs(), temps_before);
  dib_free(dib);
}

// Gives the whole file, or an empty vector when it cannot be opened, so a missing file and an
// empty one look the same to the caller.
std::vector<uint8_t> ReadAll(const WCHAR* path) {
  std::vector<uint8_t> bytes;
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return bytes;
  bytes.resize(GetFileSize(f, nullptr));
  DWORD read = 0;
  if (!bytes.empty()) ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(f);
  return bytes;
}

TEST_F(PictioSave, TftSaveThenReopenGivesTheSameRowsAndLayers) {
  // SaveTftFile does not create folders, unlike the automatic naming, so the folder has to exist
  // first.
  ASSERT_TRUE(CreateDirectoryW(folder_, nullptr));
  WCHAR path[MAX_PATH];
  wsprintfW(path, L"%s\\scan.tft", folder_);
  PackedDib* grey = dib_create(13, 7, 8);
  // The values climb to 12 * 19 + 6 * 7 = 270 and the cast wraps that to 14, so the rows differ
  // from each other and a swapped or shifted row would show.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) dib_row(grey, y)[x] = static_cast<uint8_t>(x * 19 + y * 7);
  const std::vector<uint8_t> layers = {9, 8, 7, 6};
  zv::PictioTftJpegCodec codec(lib_);
  // The three variants go to the same path, so the second and third saves also replace an existing
  // file.
  for (TftVariant variant : {kTftPlain, kTftCompressed, kTftJpeg}) {
    TftWriteOptions options;
    options.variant = variant;
    options.layers = &layers;
    options.codec = &codec;
    // Starts at 1 so that the 0 expected after the save proves that success resets it.
    DWORD error = 1;
    // The grey picture is shared by the two lossless variants and freed after the loop; the JPEG
    // turn makes a 24-bit one, freed at the end of that turn.
    PackedDib* picture = variant == kTftJpeg ? Picture(13, 7) : grey;
    ASSERT_EQ(zv::SaveTftFile(path, picture, options, &error), kTftOk) << variant;
    EXPECT_EQ(error, 0u);
    TftPicture back;
    ASSERT_EQ(zv::LoadTftFile(path, &codec, true, back, &error), kTftOk) << variant;
    EXPECT_EQ(back.variant, variant);
    EXPECT_EQ(back.layers, layers);
    ASSERT_EQ(back.dib->biWidth, 13);
    // Only the lossless variants can be compared byte for byte: 7 rows of 13 bytes, each padded to
    // 16.
    if (variant != kTftJpeg) {
      ASSERT_EQ(back.dib->biBitCount, 8);
      EXPECT_EQ(std::memcmp(dib_bits(back.dib), dib_bits(grey), dib_stride(13, 8) * 7), 0) << variant;
    }
    dib_free(back.dib);
    if (picture != grey) dib_free(picture);
  }
  dib_free(grey);
}

TEST_F(PictioSave, FailedTftSaveLeavesTheOriginalByteForByteAndSaysWhy) {
  ASSERT_TRUE(CreateDirectoryW(folder_, nullptr));
  WCHAR path[MAX_PATH];
  wsprintfW(path, L"%s\\kept.tft", folder_);
  const char original[] = "the picture saved before";
  ASSERT_TRUE(zv::WriteFileReplacing(path, original, sizeof original));
  const std::vector<uint8_t> before = ReadAll(path);
  PackedDib* dib = Picture(8, 8);
  TftWriteOptions options;

  // Another program holds the file open without sharing: the new file cannot take its place.
  HANDLE held = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  DWORD error = 0;
  EXPECT_EQ(zv::SaveTftFile(path, dib, options, &error), kTftWriteFailed);
  EXPECT_NE(error, 0u);
  EXPECT_FALSE(zv::SystemErrorText(error).empty());
  // Closed before the comparison, because ReadAll could not open the file while it is held without
  // sharing.
  CloseHandle(held);
  EXPECT_EQ(ReadAll(path), before);

  // A picture the format cannot hold is refused before anything is written.
  PackedDib* deep = dib_create(8, 8, 32);
  // The check is left out when dib_create itself gives no 32-bit picture.
  if (deep != nullptr) {
    EXPECT_EQ(zv::SaveTftFile(path, deep, options, &error), kTftBadImage);
    dib_free(deep);
  }
  EXPECT_EQ(ReadAll(path), before);

  // A folder that does not exist.
  WCHAR missing[MAX_PATH];
  wsprintfW(missing, L"%s\\no such folder\\x.tft", folder_);
  EXPECT_EQ(zv::SaveTftFile(missing, dib, options, &error), kTftWriteFailed);
  EXPECT_NE(error, 0u);

  // Nothing of the attempts is left behind: only the original remains in the folder.
  WCHAR pattern[MAX_PATH];
  wsprintfW(pattern, L"%s\\*", folder_);
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(pattern, &found);
  int files = 0;
  if (h != INVALID_HANDLE_VALUE) {
    // Directories are not counted, since "." and ".." turn up in the search; a forgotten temporary
    // file would make the count 2.
    do files += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    while (FindNextFileW(h, &found));
    FindClose(h);
  }
  EXPECT_EQ(files, 1);
  dib_free(dib);
}

}   // namespace
