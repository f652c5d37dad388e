// pictio.dll as the application calls it: files through Windows paths, the save-option store in the
// registry and the options dialog.
// clang-format off
#include "platform/pictio/pictio.h"
#include "platform/pictio/tests/test_blocks.h"

#include <cstring>
#include <string>

#include "tests/support/win_gtest.h"
#include "tests/win_paths.h"
// clang-format on

namespace {

struct Api {
  decltype(&PictIO_Open) open;
  decltype(&PictIO_Free) free;
  decltype(&PictIO_OpenWith) open_with;
  decltype(&PictIO_OpenMemoryWith) open_memory_with;
  decltype(&PictIO_Save) save;
  decltype(&PictIO_CanSave) can_save;
  decltype(&PictIO_GetExtFmt) get_ext_fmt;
  decltype(&iopt_init) init;
  decltype(&iopt_fini) fini;
  decltype(&iopt_get_default) get_default;
  decltype(&iopt_Dlg) dlg;
};

class PictioDll : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = LoadBuiltModule(u"pictio.dll");
    ASSERT_NE(module_, nullptr);
    BindExport(module_, "PictIO_Open", api_.open);
    BindExport(module_, "PictIO_Free", api_.free);
    BindExport(module_, "PictIO_OpenWith", api_.open_with);
    BindExport(module_, "PictIO_OpenMemoryWith", api_.open_memory_with);
    BindExport(module_, "PictIO_Save", api_.save);
    BindExport(module_, "PictIO_CanSave", api_.can_save);
    BindExport(module_, "PictIO_GetExtFmt", api_.get_ext_fmt);
    BindExport(module_, "iopt_init", api_.init);
    BindExport(module_, "iopt_fini", api_.fini);
    BindExport(module_, "iopt_get_default", api_.get_default);
    BindExport(module_, "iopt_Dlg", api_.dlg);
    ASSERT_TRUE(api_.open && api_.free && api_.open_with && api_.open_memory_with && api_.save && api_.can_save &&
                api_.get_ext_fmt && api_.init && api_.fini && api_.get_default && api_.dlg);
    GetTempPathW(MAX_PATH, folder_);
  }
  static void TearDownTestSuite() { FreeLibrary(module_); }

  static void PathOf(const WCHAR* name, WCHAR* out) { wsprintfW(out, L"%s%s", folder_, name); }

  static HMODULE module_;
  static Api api_;
  static WCHAR folder_[MAX_PATH];
};

HMODULE PictioDll::module_ = nullptr;
Api PictioDll::api_{};
WCHAR PictioDll::folder_[MAX_PATH] = {};

TEST_F(PictioDll, SavesAndOpensThroughWindowsPaths) {
  DibInfoHeader* dib = NewTestBlock(7, 5, 24);
  for (int i = 0; i < 5; ++i) dib_row(dib, i)[i] = static_cast<uint8_t>(40 * i + 1);
  WCHAR path[MAX_PATH];
  PathOf(L"zv_pictio.png", path);
  ImageFileInfo info{};
  ASSERT_TRUE(api_.save(path, dib, &info));
  ImageFileInfo read{};
  auto* back = static_cast<DibInfoHeader*>(api_.open(path, &read));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(read.format_id, pictio::kFormatPng);
  EXPECT_EQ(back->biWidth, 7);
  EXPECT_EQ(dib_row(back, 3)[3], 121);
  api_.free(back);
  EXPECT_TRUE(api_.get_ext_fmt(L"PNG"));
  EXPECT_FALSE(api_.get_ext_fmt(L"tft"));

  // A failed save leaves the existing file as it was.
  DibInfoHeader* raw = NewTestBlock(7, 5, 48);
  ImageFileInfo failed{};
  EXPECT_FALSE(api_.save(path, raw, &failed));
  EXPECT_NE(failed.error_text[0], 0);
  ImageFileInfo again{};
  back = static_cast<DibInfoHeader*>(api_.open(path, &again));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(dib_row(back, 3)[3], 121);
  api_.free(back);
  DeleteFileW(path);

  ImageFileInfo missing{};
  EXPECT_EQ(api_.open(L"Z:\\no\\such\\file.png", &missing), nullptr);
  EXPECT_NE(missing.error_text[0], 0);
  std::free(raw);
  std::free(dib);
}

// The caller's allocator, counting what the library takes from it and gives back.
struct Counted {
  int allocations = 0, releases = 0;
  void* last = nullptr;
  static void* WINAPI Alloc(void* c, SIZE_T n) {
    auto* self = static_cast<Counted*>(c);
    ++self->allocations;
    return self->last = std::malloc(n);
  }
  static void WINAPI Release(void* c, void* block) {
    ++static_cast<Counted*>(c)->releases;
    std::free(block);
  }
  PictIOBlockAllocator blocks{Alloc, Release, this};
};

TEST_F(PictioDll, OpensIntoTheCallersBlocks) {
  DibInfoHeader* dib = NewTestBlock(9, 6, 24);
  for (int i = 0; i < 6; ++i) dib_row(dib, i)[i] = static_cast<uint8_t>(30 * i + 7);
  WCHAR path[MAX_PATH];
  PathOf(L"zv_pictio_with.png", path);
  ImageFileInfo info{};
  ASSERT_TRUE(api_.save(path, dib, &info));

  Counted counted;
  ImageFileInfo read{};
  auto* back = static_cast<DibInfoHeader*>(api_.open_with(path, &read, &counted.blocks));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back, counted.last);   // the caller's block itself, no copy
  EXPECT_EQ(counted.allocations, 1);
  EXPECT_EQ(counted.releases, 0);
  EXPECT_EQ(read.format_id, pictio::kFormatPng);
  EXPECT_EQ(dib_row(back, 4)[4], 127);
  std::free(back);

  // The same from memory; a file damaged past its header gives its block back with an error text.
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::string bytes(GetFileSize(file, nullptr), '\0');
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr));
  CloseHandle(file);
  DeleteFileW(path);
  ImageFileInfo memory{};
  back = static_cast<DibInfoHeader*>(
      api_.open_memory_with(bytes.data(), static_cast<int>(bytes.size()), &memory, &counted.blocks));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(dib_row(back, 4)[4], 127);
  std::free(back);
  ImageFileInfo damaged{};
  EXPECT_EQ(api_.open_memory_with(bytes.data(), static_cast<int>(bytes.size()) / 2, &damaged, &counted.blocks),
            nullptr);
  EXPECT_EQ(counted.allocations, 2 + counted.releases);
  EXPECT_NE(damaged.error_text[0], 0);

  ImageFileInfo none{};
  EXPECT_EQ(api_.open_memory_with(bytes.data(), static_cast<int>(bytes.size()), &none, nullptr), nullptr);
  EXPECT_NE(none.error_text[0], 0);
  std::free(dib);
}

// Uncompressed TIFF files, whose rows the library reads from the file straight into the block: colour
// and grey come back with their pixels in the caller's one block; a file cut inside its rows is
// refused with an error text and its block given back.
TEST_F(PictioDll, OpensUncompressedTiffRowsFromTheFile) {
  for (int bits : {24, 8}) {
    SCOPED_TRACE(bits);
    DibInfoHeader* dib = NewTestBlock(37, 23, bits);
    const size_t row = static_cast<size_t>(37) * bits / 8;
    for (int y = 0; y < 23; ++y)
      for (size_t x = 0; x < row; ++x) dib_row(dib, y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
    WCHAR path[MAX_PATH];
    PathOf(L"zv_pictio_plain.tif", path);
    ImageFileInfo info{};
    info.save_option13 = 0;   // no compression
    ASSERT_TRUE(api_.save(path, dib, &info));

    Counted counted;
    ImageFileInfo read{};
    auto* back = static_cast<DibInfoHeader*>(api_.open_with(path, &read, &counted.blocks));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(counted.allocations, 1);
    EXPECT_EQ(read.format_id, pictio::kFormatTiff);
    ASSERT_EQ(back->biBitCount, bits);
    for (int y = 0; y < 23; ++y) ASSERT_EQ(std::memcmp(dib_row(back, y), dib_row(dib, y), row), 0) << "row " << y;
    std::free(back);

    // The rows lie before the directory: the file keeps its directory and loses all but three rows,
    // more bytes than the directory holds (whose bytes the last strips would otherwise take as rows).
    HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr));
    CloseHandle(file);
    uint32_t directory;
    std::memcpy(&directory, bytes.data() + 4, 4);
    ASSERT_GE(directory, 8 + row * 23);
    std::string cut = bytes.substr(0, 8 + row * 3);
    const uint32_t moved = static_cast<uint32_t>(cut.size());
    cut += bytes.substr(directory);
    std::memcpy(cut.data() + 4, &moved, 4);
    file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(WriteFile(file, cut.data(), static_cast<DWORD>(cut.size()), &got, nullptr));
    CloseHandle(file);
    ImageFileInfo damaged{};
    EXPECT_EQ(api_.open_with(path, &damaged, &counted.blocks), nullptr);
    EXPECT_EQ(counted.allocations, 1 + counted.releases);
    EXPECT_NE(damaged.error_text[0], 0);
    DeleteFileW(path);
    std::free(dib);
  }
}

TEST_F(PictioDll, SaveOptionDefaultsRoundTripThroughTheRegistry) {
  api_.init(HKEY_CURRENT_USER, L"ZoltTest", L"pictio");
  auto* jpeg = const_cast<pictio::IoptRecord*>(api_.get_default(pictio::kFormatJpeg));
  EXPECT_EQ(jpeg->jpegQuality, 90);
  pictio::IoptRecord chosen = *jpeg;
  chosen.jpegQuality = 42;
  *jpeg = chosen;
  api_.fini();
  jpeg->jpegQuality = 90;
  api_.init(HKEY_CURRENT_USER, L"ZoltTest", L"pictio");
  EXPECT_EQ(api_.get_default(pictio::kFormatJpeg)->jpegQuality, 42);
  EXPECT_EQ(api_.get_default(99)->jpegQuality, 0);   // an unknown format has an empty record
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZoltTest");
}

// Types a value into the open options dialog and presses OK, from a timer of the dialog's thread.
void CALLBACK AnswerDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dlg = FindWindowW(nullptr, L"JPEG Options");
  if (dlg == nullptr) return;
  KillTimer(nullptr, timer);
  SetDlgItemTextW(dlg, 100, L"77");
  PostMessageW(dlg, WM_COMMAND, IDOK, 0);
}

TEST_F(PictioDll, OptionsDialogTakesAValidValue) {
  pictio::IoptRecord options = *api_.get_default(pictio::kFormatJpeg);
  SetTimer(nullptr, 0, 50, AnswerDialog);
  ASSERT_TRUE(api_.dlg(&options, pictio::kFormatJpeg, nullptr, 0));
  EXPECT_EQ(options.jpegQuality, 77);
  EXPECT_NE(api_.get_default(pictio::kFormatJpeg)->jpegQuality, 77);   // not made the default
  EXPECT_FALSE(api_.dlg(&options, pictio::kFormatBmp, nullptr, 0));    // BMP has no options
}

}   // namespace
