/*
 * Tests saving and loading of FITS pictures, with CFITSIO used directly as a second opinion on
 * what a file holds. Pictures built in memory are saved, opened through a small read-only wrapper
 * to compare samples and keys, then loaded again and compared pixel by pixel. For loader tests the
 * input comes from helpers that write images through CFITSIO or assemble header bytes by hand,
 * including kinds the loader must refuse. Each test works in its own scratch directory, whose
 * entry count also shows whether a save left stray files. Wrapper objects close their handle at
 * scope end, before the same path is written again.
 */
#include "app/image/files/fits.h"

#include <fitsio.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>

#include "app/image/files/tests/test_files.h"

namespace {

// Owns one read-only CFITSIO handle. The status member is sticky: once it is nonzero, later
// CFITSIO reads given it return without doing anything, so a test can check it once after several
// calls.
struct FitsFile {
  fitsfile* f = nullptr;
  int status = 0;
  // The diskfile variant takes the path literally, without CFITSIO's extended file name syntax.
  explicit FitsFile(const std::string& path) { fits_open_diskfile(&f, path.c_str(), READONLY, &status); }
  ~FitsFile() {
    // A separate status keeps the result of closing apart from the member; a failure here is
    // dropped, since a destructor has nobody to report it to.
    int s = 0;
    if (f != nullptr) fits_close_file(f, &s);
  }
  // Reads count samples as one linear run starting at element 1 (CFITSIO counts from 1), so a cube
  // arrives plane after plane. CFITSIO converts to datatype, which must match T. If the read
  // fails, status is set and the elements not filled stay zero.
  template <class T>
  std::vector<T> samples(int datatype, size_t count) {
    std::vector<T> v(count);
    int anynul = 0;
    fits_read_img(f, datatype, 1, static_cast<LONGLONG>(count), nullptr, v.data(), &anynul, &status);
    return v;
  }
  std::string key(const char* name) {
    char value[FLEN_VALUE] = {};
    // A local status, because a missing key is an expected answer here; storing that error in the
    // member would block the reads that follow.
    int s = 0;
    if (fits_read_key(f, TSTRING, name, value, nullptr, &s) != 0) return "<none>";
    return value;
  }
  double number(const char* name) {
    // Returns -1 for a missing key, which the tests use as "not written"; this works because no
    // test stores a negative exposure.
    double v = -1;
    int s = 0;
    if (fits_read_key(f, TDOUBLE, name, &v, nullptr, &s) != 0) return -1;
    return v;
  }
};

// Bytes 7 to 12 are the top row and 1 to 6 the bottom one, each pixel as blue, green, red. All
// twelve values differ, so a swapped row, colour or column shows up.
DibPtr two_by_two() {
  DibPtr dib(dib_create(2, 2, 24));
  const uint8_t bottom[6] = {1, 2, 3, 4, 5, 6}, top[6] = {7, 8, 9, 10, 11, 12};
  std::memcpy(dib_row(dib.get(), 1), bottom, 6);
  std::memcpy(dib_row(dib.get(), 0), top, 6);
  return dib;
}

TEST(FitsCube, PlanesAreRedGreenBlueTopRowFirst) {
  ScratchDir dir;
  const std::string path = dir.file("c.fits");
  const DibPtr dib = two_by_two();
  ASSERT_EQ(save_fits_dib(path, dib.get()), 0);
  FitsFile f(path);
  ASSERT_EQ(f.status, 0);
  // Red is the third byte of each pixel: 9 and 12 from the top row, then 3 and 6 from the bottom
  // one. Green follows as 8, 11, 2, 5 and blue as 7, 10, 1, 4.
  EXPECT_EQ(f.samples<uint8_t>(TBYTE, 12), (std::vector<uint8_t>{9, 12, 3, 6, 8, 11, 2, 5, 7, 10, 1, 4}));
  EXPECT_EQ(f.key("COLORTYP"), "RGB");
  const DibPtr back(load_fits_dib(path));
  EXPECT_TRUE(same_pixels(dib.get(), back.get()));
}

TEST(FitsCube, ACaptureKeepsItsExposureAndCameraModel) {
  ScratchDir dir;
  const std::string path = dir.file("k.fits");
  struct Case {
    double exposure;
    const char* model;
  } cases[] = {{0.5, "Cam X1"}, {0, nullptr}, {2, ""}};
  for (const Case& c : cases) {
    ASSERT_EQ(save_fits_dib(path, two_by_two().get(), c.exposure, c.model), 0);
    // Declared inside the loop so that the handle is closed before the next case saves over the
    // same path.
    FitsFile f(path);
    ASSERT_EQ(f.status, 0);
    // An exposure of 0 means unknown and must leave both keys out, which number() reports as -1.
    EXPECT_EQ(f.number("EXPOSURE"), c.exposure > 0 ? c.exposure : -1);
    EXPECT_EQ(f.number("EXPTIME"), c.exposure > 0 ? c.exposure : -1);
    // A null model and an empty one count alike: neither may produce the key.
    EXPECT_EQ(f.key("INSTRUME"), c.model != nullptr && *c.model ? c.model : "<none>");
    EXPECT_EQ(f.key("COLORTYP"), "RGB");
  }
}

TEST(FitsCube, RoundTripsAndReplacesExistingFilesWithLiteralNames) {
  ScratchDir dir;
  // 33 pixels take 99 bytes, not a multiple of 4, so the DIB rows carry padding that must not slip
  // into the file.
  const DibPtr dib = make_pattern_dib(33, 17, 24);
  // In CFITSIO's extended syntax a leading "!" asks to overwrite, brackets select an extension and
  // parentheses name a second file. Here they must be ordinary characters of the name.
  for (const char* name : {"plain.fit", "!bang.fits", "with[1].fits", "paren(2).fit"}) {
    const std::string path = dir.file(name);
    write_file(path, {'o', 'l', 'd'});   // Save As over a file the user agreed to replace
    ASSERT_EQ(save_fits_dib(path, dib.get()), 0) << name;
    const DibPtr back(load_fits_dib(path));
    EXPECT_TRUE(same_pixels(dib.get(), back.get())) << name;
    const std::vector<uint8_t> bytes = read_file(path);
    const DibPtr from_memory(load_fits_dib_memory(bytes.data(), bytes.size()));
    EXPECT_TRUE(same_pixels(dib.get(), from_memory.get())) << name;
  }
  // Four saves over four existing files must leave exactly four entries: no temporary file and no
  // file under a shortened name.
  EXPECT_EQ(dir.entries(), 4u);
}

// One rule for files and memory: a picture whose samples are all there is read although the last
// record lacks its padding; one cut inside its samples is refused by both.
TEST(FitsCube, MissingFinalPaddingIsReadFromFilesAndMemoryAlike) {
  ScratchDir dir;
  const DibPtr dib = make_pattern_dib(5, 3, 24);
  const std::string path = dir.file("p.fits");
  ASSERT_EQ(save_fits_dib(path, dib.get()), 0);
  const std::vector<uint8_t> whole = read_file(path);
  const size_t samples_end = 2880 + 5 * 3 * 3;   // one header record, then the three planes
  // The 45 sample bytes end at 2925 and are padded to a whole record, which makes 5760 bytes in
  // all.
  ASSERT_EQ(whole.size(), 2 * 2880u);
  struct Case {
    size_t size;
    bool read;
  };
  // Sizes 2925 and 3025 hold all the samples and lack only padding; 2924 misses the last blue
  // sample and 2880 is the bare header.
  for (const Case c :
       {Case{samples_end, true}, Case{samples_end + 100, true}, Case{samples_end - 1, false}, Case{2880, false}}) {
    const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(c.size));
    write_file(dir.file("cut.fits"), bytes);
    const DibPtr from_file(load_fits_dib(dir.file("cut.fits")));
    const DibPtr from_memory(load_fits_dib_memory(bytes.data(), bytes.size()));
    EXPECT_EQ(from_file != nullptr, c.read) << c.size;
    EXPECT_EQ(from_memory != nullptr, c.read) << c.size;
    if (c.read) {
      EXPECT_TRUE(same_pixels(dib.get(), from_file.get())) << c.size;
      EXPECT_TRUE(same_pixels(dib.get(), from_memory.get())) << c.size;
    }
  }
}

TEST(FitsCube, SixteenBitSamplesAndTheirTopBytes) {
  ScratchDir dir;
  const std::string path = dir.file("w.fits");
  DibPtr dib(dib_create(3, 2, 48));
  for (int y = 0; y < 2; ++y) {
    auto* p = reinterpret_cast<uint16_t*>(dib_row(dib.get(), y));
    // The high and low bytes differ in a way that exposes a byte swap. The largest value, 0x2468 +
    // 8 * 0x0f01 = 0x9c70, lies above the signed 16-bit range, so the unsigned offset of FITS is
    // exercised too.
    for (int i = 0; i < 9; ++i) p[i] = static_cast<uint16_t>(0x1234 * (y + 1) + i * 0x0f01);
  }
  ASSERT_EQ(save_fits_dib(path, dib.get()), 0);
  FitsFile f(path);
  const auto s = f.samples<uint16_t>(TUSHORT, 18);
  const auto* top = reinterpret_cast<const uint16_t*>(dib_row(dib.get(), 0));
  // A plane has 3 x 2 = 6 samples, so green starts at 6 and blue at 12. In the DIB, colour c of
  // pixel x (0 for red) sits at 3 * x + 2 - c, giving 2, 4 and 6 for these three.
  EXPECT_EQ(s[0], top[2]);        // red of the top-left pixel
  EXPECT_EQ(s[6 + 1], top[4]);    // green of the second pixel
  EXPECT_EQ(s[12 + 2], top[6]);   // blue of the third
  const DibPtr back(load_fits_dib(path));
  ASSERT_NE(back, nullptr);
  for (int y = 0; y < 2; ++y) {
    const auto* src = reinterpret_cast<const uint16_t*>(dib_row(dib.get(), y));
    // Loading gives 8 bits per colour and keeps the high byte: 0x3036 comes back as 0x30.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(dib_row(back.get(), y)[i], src[i] >> 8);
  }
}

// Pictures of several bands of rows (the last one short): every sample in its plane and place, read
// back whole, at 8 and 16 bits.
TEST(FitsCube, LargePicturesKeepEverySampleInItsPlace) {
  ScratchDir dir;
  const int w = 1500, h = 200;
  for (uint16_t bits : {24, 48}) {
    DibPtr dib(dib_create(w, h, bits));
    // A fixed seed makes the noise the same on each run, so a failure can be repeated. The top
    // byte of the generator is used because its low bits repeat after short periods.
    uint32_t seed = bits;
    const size_t stride = dib_stride(w, bits);
    for (size_t i = 0; i < stride * h; ++i)
      dib_bits(dib.get())[i] = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    const std::string path = dir.file(bits == 24 ? "a.fits" : "b.fits");
    ASSERT_EQ(save_fits_dib(path, dib.get()), 0);
    FitsFile f(path);
    // Read as 16-bit for both depths: CFITSIO widens 8-bit samples unchanged, so one comparison
    // serves both files.
    const auto s = f.samples<uint16_t>(TUSHORT, size_t{3} * w * h);
    ASSERT_EQ(f.status, 0);
    const size_t plane = size_t{w} * h;
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = dib_row(dib.get(), y);
      for (int x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c) {
          const unsigned expected =
              bits == 24 ? row[3 * x + 2 - c] : reinterpret_cast<const uint16_t*>(row)[3 * x + 2 - c];
          // Position in the file is plane, then row, then column: with planes of 300000 samples,
          // green at x 3, y 2 is sample 300000 + 3000 + 3. ASSERT stops at the first mismatch
          // instead of printing up to 900000 of them.
          ASSERT_EQ(s[plane * c + size_t{w} * y + x], expected) << bits << " " << x << "," << y << " plane " << c;
        }
      }
    }
    const DibPtr back(load_fits_dib(path));
    ASSERT_NE(back, nullptr);
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = dib_row(dib.get(), y);
      for (int i = 0; i < 3 * w; ++i) {
        const uint8_t expected =
            bits == 24 ? row[i] : static_cast<uint8_t>(reinterpret_cast<const uint16_t*>(row)[i] >> 8);
        ASSERT_EQ(dib_row(back.get(), y)[i], expected) << bits << " " << i << "," << y;
      }
    }
  }
}

TEST(FitsCube, TableImagesGoThroughTheirTableAndOtherDepthsAreRefusedWithoutAFile) {
  ScratchDir dir;
  // A grey 8-bit picture (the table's grey values) as one plane, top row first.
  DibPtr grey(dib_create(2, 2, 8, true));
  dib_row(grey.get(), 0)[0] = 10, dib_row(grey.get(), 0)[1] = 20;   // the top row
  dib_row(grey.get(), 1)[0] = 30, dib_row(grey.get(), 1)[1] = 40;
  const std::string g = dir.file("g.fits");
  ASSERT_EQ(save_fits_dib(g, grey.get()), 0);
  {
    // The block closes this handle before the file is loaded below.
    FitsFile f(g);
    int naxis = 0;
    fits_get_img_dim(f.f, &naxis, &f.status);
    // Grey must be stored as a plain two-axis image, not as a cube of three equal planes, and so
    // carries no COLORTYP.
    EXPECT_EQ(naxis, 2);
    EXPECT_EQ(f.samples<uint8_t>(TBYTE, 4), (std::vector<uint8_t>{10, 20, 30, 40}));
    EXPECT_EQ(f.key("COLORTYP"), "<none>");
  }
  const DibPtr back(load_fits_dib(g));
  ASSERT_NE(back, nullptr);
  // The red byte of the bottom right pixel: the single plane is spread over the three colours on
  // loading.
  EXPECT_EQ(dib_row(back.get(), 1)[3 * 1 + 2], 40);
  // A coloured table (and 4 bits) as the red, green and blue cube of its entries.
  const DibPtr coloured = make_pattern_dib(5, 3, 4);
  const std::string c = dir.file("c.fits");
  ASSERT_EQ(save_fits_dib(c, coloured.get()), 0);
  const DibPtr cube(load_fits_dib(c));
  ASSERT_NE(cube, nullptr);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      // Two 4-bit pixels share a byte, the left one in the high half: x = 3 is the low half of
      // byte 1.
      const uint8_t packed = dib_row(coloured.get(), y)[x / 2];
      const DibRgbQuad e = dib_colors(coloured.get())[(x & 1) ? packed & 15 : packed >> 4];
      const uint8_t* p = dib_row(cube.get(), y) + 3 * x;
      ASSERT_EQ(p[0], e.rgbBlue) << x << "," << y;
      ASSERT_EQ(p[1], e.rgbGreen);
      ASSERT_EQ(p[2], e.rgbRed);
    }
  EXPECT_EQ(save_fits_dib(dir.file("h.fits"), make_pattern_dib(4, 4, 16).get()), kFitsNotImplemented);
  // Only g.fits and c.fits may exist; the refused 16-bit picture must not leave h.fits behind.
  EXPECT_EQ(dir.entries(), 2u);
  EXPECT_NE(save_fits_dib(dir.file("missing/g.fits"), make_pattern_dib(4, 4, 24).get()), 0);
}

DibPtr raw_frame(int w, int h, int bits, const char* bayer) {
  // Depths up to 8 bits take one byte per sample, deeper ones two. Rows follow each other without
  // padding, so 6 x 4 at 12 bits is 48 bytes behind the 40-byte header.
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * (bits < 9 ? 1 : 2);
  DibPtr frame(static_cast<PackedDib*>(dib_calloc(40 + bytes)));
  *frame = DibInfoHeader{40, w, h, 1, static_cast<uint16_t>(bits), 0, static_cast<uint32_t>(bytes), 0, 0, 0, 0};
  // The four letters go into the field in memory order; without a code it stays 0.
  if (bayer != nullptr) std::memcpy(&frame->biCompression, bayer, 4);
  uint8_t* p = reinterpret_cast<uint8_t*>(frame.get()) + 40;
  for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(i * 7 + 1);
  return frame;
}

TEST(FitsRaw, KeysFollowTheirConditions) {
  struct Case {
    double exposure;
    const char* model;
    const char* bayer;
    // Expected value of both COLORTYP and BAYERPAT. Going from columns to rows swaps the two
    // middle letters, so GBRG becomes GRBG while RGGB and BGGR stay as they are. YUY2 is no mosaic
    // and gives no key.
    const char* colortyp;
  };
  // The camera names a mosaic column by column from memory row 0, the file row by row.
  const Case cases[] = {{0.25, "Cam X1", "RGGB", "RGGB"}, {0, nullptr, nullptr, "<none>"}, {0, "", "GBRG", "GRBG"},
                        {1.5, nullptr, "YUY2", "<none>"}, {2, "M", "BGGR", "BGGR"},        {3, "M", "GRBG", "GBRG"}};
  ScratchDir dir;
  for (int bits : {8, 12}) {
    for (const Case& c : cases) {
      const std::string path = dir.file("r.fits");
      const DibPtr frame = raw_frame(6, 4, bits, c.bayer);
      ASSERT_EQ(save_fits_raw_frame(path, frame.get(), c.exposure, c.model), 0);
      FitsFile f(path);
      ASSERT_EQ(f.status, 0);
      EXPECT_EQ(f.number("EXPOSURE"), c.exposure > 0 ? c.exposure : -1);
      EXPECT_EQ(f.number("EXPTIME"), c.exposure > 0 ? c.exposure : -1);
      EXPECT_EQ(f.key("INSTRUME"), c.model != nullptr && *c.model ? c.model : "<none>");
      EXPECT_EQ(f.key("COLORTYP"), c.colortyp);
      EXPECT_EQ(f.key("BAYERPAT"), c.colortyp);
      // Samples are stored in the frame's memory order, bottom row first, so the file has to say
      // so; the comparisons below expect them unflipped.
      EXPECT_EQ(f.key("ROWORDER"), "BOTTOM-UP");
      const uint8_t* src = reinterpret_cast<const uint8_t*>(frame.get()) + 40;
      if (bits == 8) {
        EXPECT_EQ(f.samples<uint8_t>(TBYTE, 24), std::vector<uint8_t>(src, src + 24));
      } else {
        // The fill pattern sets bits above the twelfth as well, so equality also shows that
        // samples are neither masked nor shifted.
        std::vector<uint16_t> want(24);
        std::memcpy(want.data(), src, 48);
        EXPECT_EQ(f.samples<uint16_t>(TUSHORT, 24), want);
      }
    }
  }
}

// Writes an image through CFITSIO directly.
template <class T>
void write_image(const std::string& path, int bitpix, int datatype, std::vector<long> axes,
                 const std::vector<T>& data) {
  fitsfile* f = nullptr;
  int status = 0;
  // Creating a file fails when the path exists, and the tests reuse one path for several images.
  std::filesystem::remove(path);
  fits_create_diskfile(&f, path.c_str(), &status);
  // The first axis is the width, the one that varies fastest in data. Errors pass along in status
  // through these calls and are checked once, after closing.
  fits_create_img(f, bitpix, static_cast<int>(axes.size()), axes.data(), &status);
  if (!data.empty())
    fits_write_img(f, datatype, 1, static_cast<LONGLONG>(data.size()), const_cast<T*>(data.data()), &status);
  fits_close_file(f, &status);
  ASSERT_EQ(status, 0);
}

TEST(FitsRead, GreyImagesShowTheTopByte) {
  ScratchDir dir;
  const std::string path = dir.file("g.fits");
  write_image<uint8_t>(path, BYTE_IMG, TBYTE, {3, 2}, {1, 2, 3, 4, 5, 6});
  DibPtr dib(load_fits_dib(path));
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib_row(dib.get(), 0)[0], 1);
  // Byte 6 starts the third pixel of the second row; its blue and green are both the grey value 6.
  EXPECT_EQ(dib_row(dib.get(), 1)[6], 6);
  EXPECT_EQ(dib_row(dib.get(), 1)[7], 6);
  write_image<uint16_t>(path, USHORT_IMG, TUSHORT, {2, 1}, {0x1234, 0xfe01});
  dib.reset(load_fits_dib(path));
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib_row(dib.get(), 0)[0], 0x12);
  EXPECT_EQ(dib_row(dib.get(), 0)[3], 0xfe);
  // 32-bit samples lose their lower 24 bits: 0xab123456 shows as 0xab.
  write_image<uint32_t>(path, ULONG_IMG, TUINT, {1, 1}, {0xab123456u});
  dib.reset(load_fits_dib(path));
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib_row(dib.get(), 0)[1], 0xab);
  write_image<int16_t>(path, SHORT_IMG, TSHORT, {2, 1}, {-5, 0x3000});   // negative values clip to 0
  dib.reset(load_fits_dib(path));
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib_row(dib.get(), 0)[0], 0);
  EXPECT_EQ(dib_row(dib.get(), 0)[3], 0x30);
}

// The first row is the top one unless the file says it is the bottom one; the raw camera frames
// written here say so, and read back standing as the camera's pictures (bottom row first) do.
TEST(FitsRead, TheFirstRowIsTheTopUnlessTheFileSaysBottomUp) {
  ScratchDir dir;
  const std::string path = dir.file("o.fits");
  struct Case {
    const char* order;
    bool bottom_up;
  };
  for (Case c : {Case{nullptr, false}, Case{"TOP-DOWN", false}, Case{"BOTTOM-UP", true}}) {
    write_image<uint8_t>(path, BYTE_IMG, TBYTE, {2, 3}, {1, 2, 3, 4, 5, 6});
    if (c.order != nullptr) {
      fitsfile* f = nullptr;
      int status = 0;
      fits_open_diskfile(&f, path.c_str(), READWRITE, &status);
      // Added after the image is written, since write_image sets no ROWORDER; the key is created
      // if it is absent.
      fits_update_key(f, TSTRING, "ROWORDER", const_cast<char*>(c.order), nullptr, &status);
      fits_close_file(f, &status);
      ASSERT_EQ(status, 0);
    }
    DibPtr dib(load_fits_dib(path));
    ASSERT_NE(dib, nullptr);
    // The file rows are 1 2, 3 4 and 5 6. Sample 1 starts the top row by default and the bottom
    // row (index 2) for BOTTOM-UP; sample 6, the second pixel of the last row, lands at the
    // opposite end.
    EXPECT_EQ(dib_row(dib.get(), c.bottom_up ? 2 : 0)[0], 1) << (c.order ? c.order : "no ROWORDER");
    EXPECT_EQ(dib_row(dib.get(), c.bottom_up ? 0 : 2)[3], 6) << (c.order ? c.order : "no ROWORDER");
  }
  for (const char* code : {"GBRG", "YYYY"}) {   // a mosaic, mono samples
    const DibPtr frame = raw_frame(6, 4, 8, code);
    ASSERT_EQ(save_fits_raw_frame(path, frame.get(), 0, nullptr), 0);
    DibPtr back(load_fits_dib(path));
    ASSERT_NE(back, nullptr);
    // Both codes expect the stored sample itself in the pixel, so loading a mosaic must not
    // interpolate its colours.
    const uint8_t* src = reinterpret_cast<const uint8_t*>(frame.get()) + 40;
    for (int y = 0; y < 4; ++y)   // y counts the frame's rows from the bottom; dib_row from the top
      for (int x = 0; x < 6; ++x)
        ASSERT_EQ(dib_row(back.get(), 3 - y)[3 * x], src[6 * y + x]) << code << " at " << x << "," << y;
  }
}

TEST(FitsRead, UnsupportedImagesGiveNull) {
  ScratchDir dir;
  const std::string path = dir.file("u.fits");
  // In turn: a third axis of 4 instead of 3, a single axis, floating point, 64-bit integers, a
  // file that ends within its first card, and no file at all.
  write_image<uint8_t>(path, BYTE_IMG, TBYTE, {2, 2, 4}, std::vector<uint8_t>(16, 1));
  EXPECT_EQ(load_fits_dib(path), nullptr);
  write_image<uint8_t>(path, BYTE_IMG, TBYTE, {5}, std::vector<uint8_t>(5, 1));
  EXPECT_EQ(load_fits_dib(path), nullptr);
  write_image<float>(path, FLOAT_IMG, TFLOAT, {2, 2}, std::vector<float>(4, 1));
  EXPECT_EQ(load_fits_dib(path), nullptr);
  write_image<LONGLONG>(path, LONGLONG_IMG, TLONGLONG, {2, 2}, std::vector<LONGLONG>(4, 1));
  EXPECT_EQ(load_fits_dib(path), nullptr);
  write_file(path, {'S', 'I', 'M', 'P', 'L', 'E'});
  EXPECT_EQ(load_fits_dib(path), nullptr);
  EXPECT_EQ(load_fits_dib(dir.file("none.fits")), nullptr);
}

// A primary header of 80-character cards padded to 2880 bytes, with no data behind it.
std::vector<uint8_t> header_only(long w, long h) {
  std::string text;
  // Pads one card with spaces to 80 characters; the text must not be longer, or the unsigned
  // subtraction would wrap.
  auto card = [&](const std::string& s) { text += s + std::string(80 - s.size(), ' '); };
  card("SIMPLE  =                    T");
  card("BITPIX  =                   16");
  card("NAXIS   =                    2");
  // Right-aligns the number so that it ends in column 30, as fixed-format integers require: 8000
  // gets 16 spaces in front.
  card("NAXIS1  = " + std::string(20 - std::to_string(w).size(), ' ') + std::to_string(w));
  card("NAXIS2  = " + std::string(20 - std::to_string(h).size(), ' ') + std::to_string(h));
  card("END");
  text.resize(2880, ' ');
  return {text.begin(), text.end()};
}

TEST(FitsRead, HeaderSizesWithoutTheirDataGiveNull) {
  ScratchDir dir;
  // The headers promise 7.2 GB, 12 MB and 32 bytes of samples. The last is small on purpose:
  // refusal must come from the missing data, not merely from a large size.
  for (const auto& [w, h] : std::vector<std::pair<long, long>>{{60000, 60000}, {2000000, 3}, {4, 4}}) {
    const std::vector<uint8_t> bytes = header_only(w, h);
    EXPECT_EQ(load_fits_dib_memory(bytes.data(), bytes.size()), nullptr) << w;
    write_file(dir.file("h.fits"), bytes);
    EXPECT_EQ(load_fits_dib(dir.file("h.fits")), nullptr) << w;
  }
}

// A gzip stream of bytes followed by `zeros` zero bytes, made a megabyte at a time.
std::vector<uint8_t> gzip(const std::vector<uint8_t>& bytes, size_t zeros) {
  z_stream z{};
  // Adding 16 to the window size of 15 makes zlib write a gzip header and trailer instead of its
  // own.
  EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<uint8_t> out, chunk(1 << 20), in(bytes);
  auto feed = [&](std::vector<uint8_t>& data, size_t n, int flush) {
    z.next_in = data.data();
    z.avail_in = static_cast<uInt>(n);
    // A full output chunk may mean that more is pending, so deflate is called again until it
    // leaves room; by then it has taken the whole input, or with Z_FINISH ended the stream.
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      deflate(&z, flush);
      out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
    } while (z.avail_out == 0);
  };
  feed(in, in.size(), Z_NO_FLUSH);
  std::vector<uint8_t> nothing(1 << 20, 0);
  // For 128000000 zeros this makes 123 rounds, the last one of 73728 bytes, so the picture never
  // has to exist in memory uncompressed.
  for (size_t left = zeros; left != 0;) {
    const size_t n = std::min(left, nothing.size());
    feed(nothing, n, Z_NO_FLUSH);
    left -= n;
  }
  feed(nothing, 0, Z_FINISH);
  deflateEnd(&z);
  return out;
}

// A compressed file is refused before the library inflates it: a gzip stream of 120 KB holding a
// 128 MB picture, with and without padding to whole records, from a file and from memory, in a
// child whose peak memory tells whether the stream was inflated.
TEST(FitsRead, CompressedFilesAreRefusedWithoutInflatingThem) {
  ScratchDir dir;
  std::vector<uint8_t> bomb = gzip(header_only(8000, 8000), size_t{8000} * 8000 * 2);
  ASSERT_LT(bomb.size(), 1u << 20);
  std::vector<uint8_t> padded = bomb;
  // Rounds up to whole records: 120000 bytes would become 42 * 2880 = 120960. With such a size,
  // the file length alone cannot give the compressed file away.
  padded.resize((bomb.size() + 2879) / 2880 * 2880, 0);
  for (const std::vector<uint8_t>* bytes : {&bomb, &padded}) {
    const std::string path = dir.file("z.fits");
    write_file(path, *bytes);
    // Peak memory never falls during the life of a process, so each stream is measured in a child
    // of its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rusage before{}, after{};
      getrusage(RUSAGE_SELF, &before);
      std::string reason;
      // The reason is compared last, after the first call has filled it; refusal for another
      // reason counts as a failure.
      const bool refused = load_fits_dib(path, &reason) == nullptr &&
                           load_fits_dib_memory(bytes->data(), bytes->size()) == nullptr &&
                           reason == "The FITS file is compressed: only uncompressed FITS files are read.";
      getrusage(RUSAGE_SELF, &after);
      // ru_maxrss is in kilobytes on Linux, so growth must stay under 32 MB, far below the 128 MB
      // picture. _exit keeps the child from running the test program's exit handlers or flushing
      // its copied output buffers.
      _exit(refused ? (after.ru_maxrss - before.ru_maxrss < 32 * 1024 ? 0 : 2) : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal, for instance when memory runs out, has no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: read, 2: inflated; " << bytes->size() << " bytes";
  }
}

}   // namespace
