// The one reader chooser: which reader each name goes to in each mode, and what a good, a damaged
// and a missing file give through it.
#include "app/image/picture/picture_file.h"

#include <tests/support/win_gtest.h>

#include <string>
#include <vector>

#include "app/image/save/pictio_save.h"
#include "app/image/save/tft_file_win.h"
#include "shared/ser_layout.h"
#include "tests/win_paths.h"

namespace {

// Wide strings as the program holds them (WCHAR is 16 bits here, unlike the C++ library's wchar_t).
using Path = std::u16string;

// The pointer is borrowed from the string, so it holds only while that string lives unchanged.
const WCHAR* W(const Path& path) {
  return reinterpret_cast<const WCHAR*>(path.c_str());
}

// GetTempPathW ends the folder with a backslash, so the name is appended directly.
Path TempFile(const char16_t* name) {
  WCHAR folder[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, folder);
  return reinterpret_cast<const char16_t*>(folder) + Path(name);
}

// ASSERT_TRUE returns from this helper only: after a failed write the calling test records the
// failure and runs on.
void Write(const Path& path, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(zv::WriteFileReplacing(W(path), bytes.data(), bytes.size()));
}

// Grey 24-bit rows from 8-bit samples.
void GreyRows(const char[4], int width, int height, const void* samples, uint8_t* rows, uint8_t) {
  const auto* in = static_cast<const uint8_t*>(samples);
  // Rows are padded to a multiple of four bytes: width 5 takes 15 bytes of colour and a stride of
  // 16, while width 8 needs exactly 24.
  const int stride = (width * 3 + 3) & ~3;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) rows[y * stride + x * 3 + c] = in[y * width + x];
}

// A grey SER sequence of `frames` frames of 8 x 8 samples, frame f filled with 10 + f.
std::vector<uint8_t> SerFile(uint32_t frames) {
  std::vector<uint8_t> bytes(kSerHeaderSize);
  ser_build_header(bytes.data(), 0, 8, 8, 8, frames);
  // The value wraps at a byte, so frames stay distinct only up to 256 of them; the tests use at
  // most three.
  for (uint32_t f = 0; f < frames; ++f) bytes.insert(bytes.end(), 8 * 8, static_cast<uint8_t>(10 + f));
  return bytes;
}

// Only the name is examined, so none of these paths has to exist. The table covers letter case and
// the same extension in both modes: a .tft name falls to the codec in astronomy mode, as .ser and
// .fit names do outside it.
TEST(PictureFile, EachNameGoesToTheReaderOfItsMode) {
  using zv::PictureReader;
  const struct {
    const char16_t* path;
    bool astronomy;
    PictureReader reader;
  } kCases[] = {
      {u"C:\\pictures\\slide.TFT", false, PictureReader::kTft},
      {u"C:\\pictures\\slide.tft", true, PictureReader::kCodec},
      {u"C:\\night\\jupiter.ser", true, PictureReader::kSer},
      {u"C:\\night\\jupiter.ser", false, PictureReader::kCodec},
      {u"C:\\night\\m42.FITS", true, PictureReader::kFits},
      {u"C:\\night\\m42.fit", true, PictureReader::kFits},
      {u"C:\\night\\m42.fit", false, PictureReader::kCodec},
      {u"C:\\night.ser\\frame", true, PictureReader::kCodec},   // the folder's dot is no extension
      {u"C:/night.ser/frame", true, PictureReader::kCodec},     // nor with forward slashes
      {u"C:\\night\\photo.jpg", true, PictureReader::kCodec},
      {u"noextension", false, PictureReader::kCodec},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(zv::ChoosePictureReader(reinterpret_cast<const WCHAR*>(c.path), c.astronomy), c.reader)
        << testing::PrintToString(Path(c.path));
}

// Both opens read the same three-frame file. The inner block ends the first result, and its
// destructor closes the sequence before the file is opened again as a thumbnail. A failed ASSERT
// leaves the test early, and the temporary file then stays behind.
TEST(PictureFile, ASequenceOpensAtItsFirstFrameAndAThumbnailKeepsNoSequence) {
  const Path path = TempFile(u"zv-picture-file.ser");
  Write(path, SerFile(3));
  zv::PictureFileOptions options;
  options.astronomy = true;
  options.ser_demosaic = GreyRows;
  {
    zv::OpenedPicture picture;
    ASSERT_TRUE(zv::OpenPictureFile(W(path), options, &picture));
    EXPECT_EQ(picture.reader, zv::PictureReader::kSer);
    ASSERT_NE(picture.dib, nullptr);
    EXPECT_EQ(picture.dib->biWidth, 8);
    DibLayout layout{};
    ASSERT_TRUE(dib_layout(picture.dib, &layout));
    // Frame 0 is filled with 10 + 0 and GreyRows copies samples unchanged, so a later frame would
    // show here as 11 or 12.
    EXPECT_EQ(layout.pixels[0], 10) << "the first frame";
    ASSERT_NE(picture.ser, nullptr);
    EXPECT_EQ(ser_field(*picture.ser, kSerFrameCount), 3u);
  }
  options.first_picture_only = true;
  zv::OpenedPicture thumbnail;
  ASSERT_TRUE(zv::OpenPictureFile(W(path), options, &thumbnail));
  EXPECT_NE(thumbnail.dib, nullptr);
  // OpenSer closes the reader itself in this case and hands over only the picture, which the
  // result still owns.
  EXPECT_EQ(thumbnail.ser, nullptr);
  ::DeleteFileW(W(path));
}

// Runs failures through three of the readers. No codec is given in any case, so a rejected FITS
// file cannot be picked up by it and the reader's own verdict is what the caller gets.
TEST(PictureFile, DamagedAndMissingFilesSayWhy) {
  zv::PictureFileOptions astronomy;
  astronomy.astronomy = true;
  astronomy.ser_demosaic = GreyRows;
  const Path damaged = TempFile(u"zv-picture-damaged.ser");
  std::vector<uint8_t> bytes = SerFile(1);
  // The changed first byte makes ser_open report -2, which OpenSer turns into kDamaged; a file
  // that is not there ends as kCannotOpen.
  bytes[0] = 'X';   // not the file id
  Write(damaged, bytes);
  const struct {
    Path path;
    zv::PictureFileOptions options;
    zv::PictureFailure failure;
  } kCases[] = {
      {damaged, astronomy, zv::PictureFailure::kDamaged},
      {TempFile(u"zv-picture-missing.ser"), astronomy, zv::PictureFailure::kCannotOpen},
      {TempFile(u"zv-picture-missing.tft"), {}, zv::PictureFailure::kCannotOpen},
      // No codec: what the FITS reader rejects has nowhere else to go.
      {damaged.substr(0, damaged.size() - 3) + u"fits", astronomy, zv::PictureFailure::kCannotOpen},
  };
  // The last case's name swaps the final "ser" for "fits", and the file gets the same SER bytes.
  // The FITS reader therefore finds a file that exists but is not FITS.
  Write(kCases[3].path, bytes);
  for (const auto& c : kCases) {
    zv::OpenedPicture picture;
    EXPECT_FALSE(zv::OpenPictureFile(W(c.path), c.options, &picture)) << testing::PrintToString(c.path);
    EXPECT_EQ(picture.failure, c.failure) << testing::PrintToString(c.path);
    EXPECT_EQ(picture.dib, nullptr);
  }
  // A compressed FITS file is refused, and says so.
  Write(kCases[3].path, {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3});
  zv::OpenedPicture compressed;
  EXPECT_FALSE(zv::OpenPictureFile(W(kCases[3].path), astronomy, &compressed));
  // With no codec its error text stays empty, so OpenWithReaders puts the FITS reader's reason in
  // its place.
  EXPECT_EQ(compressed.error, u"The FITS file is compressed: only uncompressed FITS files are read.");
  zv::OpenedPicture missing_tft;
  // Empty options mean microscope mode, which is what sends the .tft name to the TFT reader.
  zv::OpenPictureFile(W(kCases[2].path), {}, &missing_tft);
  EXPECT_FALSE(missing_tft.error.empty()) << "the reader's text and the system's reason";
  ::DeleteFileW(W(damaged));
  ::DeleteFileW(W(kCases[3].path));
}

// What a refused TFT file says: never nothing, and the reason, not a header complaint.
TEST(PictureFile, RefusedTftFilesNameTheReason) {
  // The start of a BMP file: the pixel offset 54 lies at byte 10 and the info header's size 40 at
  // byte 14. The fields between and after them are filled in below.
  std::vector<uint8_t> too_large = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
  // Stores a value low byte first and grows the buffer when the field lies past its end.
  const auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(too_large, 18, 16384);
  // 16384 x 21845 is 357,908,480 pixels, above the limit the message names, yet at three bytes
  // each the file size is 1,073,725,494 and still fits the 32-bit field.
  put32(too_large, 22, 21845);
  // The low half is the plane count and the high half the bit depth, two 16-bit fields written at
  // once.
  put32(too_large, 26, 1 | 24 << 16);   // one plane of 24 bits
  put32(too_large, 30, 0);
  put32(too_large, 2, 16384u * 3u * 21845u + 54);
  // Only the header is stored, with zeros in its remaining fields; the pixels it declares are
  // absent, so the expected message must come from the header's dimensions.
  too_large.resize(54);
  // The last four bytes begin with the JPEG start marker 0xff 0xd8, but no image follows.
  const std::vector<uint8_t> bad_jpeg = {'p', 'j', 'p', 'j', 'p', 'j',  'p',  'j', 'p',
                                         'j', 4,   0,   0,   0,   0xff, 0xd8, 1,   2};
  const struct {
    const std::vector<uint8_t>* bytes;
    const char16_t* text;
  } kCases[] = {
      {&too_large, u"The picture is too large: it has more than 268 million pixels."},
      {&bad_jpeg, u"The file's JPEG picture cannot be read."},
  };
  const Path path = TempFile(u"zv-picture-refused.tft");
  for (const auto& c : kCases) {
    Write(path, *c.bytes);
    zv::OpenedPicture picture;
    EXPECT_FALSE(zv::OpenPictureFile(W(path), {}, &picture));
    // For the JPEG case the reader gives no text, so OpenTft supplies the sentence; with no codec
    // there is no reason to append and it ends in a full stop.
    EXPECT_EQ(picture.error, c.text);
    EXPECT_EQ(picture.dib, nullptr);
  }
  ::DeleteFileW(W(path));
}

// A JPEG file cut short opens through the codec with its note that it is incomplete; a whole one
// without.
TEST(PictureFile, AnIncompletePictureOpensWithItsNote) {
  HMODULE module = LoadBuiltModule(u"pictio.dll");
  ASSERT_NE(module, nullptr);
  // The entries point into the loaded module, and options.pictio later points at this object, so
  // both must outlast every open below.
  zv::PictioEntries lib;
  ASSERT_TRUE(zv::BindPictioEntries(module, &lib));
  PackedDib* dib = dib_create(64, 48, 24);
  ASSERT_NE(dib, nullptr);
  // Here x counts bytes, 192 to a row, and the sum wraps at 256: the last byte of the last row is
  // 1948, stored as 156.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64 * 3; ++x) dib_row(dib, y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
  const Path path = TempFile(u"zv-picture-cut.jpg");
  ImageFileInfo save{};
  save.jpeg_quality = 95;
  ASSERT_TRUE(zv::SaveDibWithPictIO(lib, W(path), dib, &save));
  dib_free(dib);
  zv::PictureFileOptions options;
  options.pictio = &lib;
  {
    zv::OpenedPicture whole;
    ASSERT_TRUE(zv::OpenPictureFile(W(path), options, &whole));
    EXPECT_EQ(whole.note, u"");
  }
  // OPEN_EXISTING keeps the saved bytes, and share mode 0 makes this open fail if another handle
  // to the file is still open.
  HANDLE file = CreateFileW(W(path), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const DWORD size = GetFileSize(file, nullptr);
  // SetEndOfFile cuts at the file pointer, so a file of 4000 bytes would keep its first 3000.
  SetFilePointer(file, static_cast<LONG>(size * 3 / 4), nullptr, FILE_BEGIN);
  SetEndOfFile(file);
  CloseHandle(file);
  zv::OpenedPicture cut;
  ASSERT_TRUE(zv::OpenPictureFile(W(path), options, &cut));
  // The cut picture keeps its full width; the codec's text arrives as a note, not an error,
  // because a picture came with it.
  EXPECT_EQ(cut.dib->biWidth, 64);
  EXPECT_EQ(cut.note, u"The picture is incomplete: the file ends early and the missing part is filled in.");
  ::DeleteFileW(W(path));
  FreeLibrary(module);
}

TEST(PictureFile, ATftPictureComesWithItsVariantAndLayers) {
  const Path path = TempFile(u"zv-picture-file.tft");
  PackedDib* dib = dib_create(16, 8, 24);
  ASSERT_NE(dib, nullptr);
  const std::vector<uint8_t> layers = {1, 2, 3, 4};
  TftWriteOptions write;
  write.variant = kTftCompressed;
  // The options hold a pointer to the vector, which must live until SaveTftFile returns.
  write.layers = &layers;
  ASSERT_EQ(zv::SaveTftFile(W(path), dib, write), kTftOk);
  dib_free(dib);
  // The same file is read twice; OpenTft asks for the layer block only when first_picture_only is
  // false, so has_layers tells what was read, not what the file contains.
  for (bool thumbnail : {false, true}) {
    zv::PictureFileOptions options;
    options.first_picture_only = thumbnail;
    zv::OpenedPicture picture;
    ASSERT_TRUE(zv::OpenPictureFile(W(path), options, &picture)) << thumbnail;
    EXPECT_EQ(picture.dib->biWidth, 16);
    EXPECT_EQ(picture.tft_variant, kTftCompressed);
    EXPECT_EQ(picture.has_layers, !thumbnail) << "a thumbnail skips the layer block";
  }
  ::DeleteFileW(W(path));
}

}   // namespace
