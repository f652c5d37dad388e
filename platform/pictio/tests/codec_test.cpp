/*
 * Checks the codec's encoding, decoding and refusals on pictures built in memory, so no sample
 * files are needed. Pictures come from Pattern or from OpenCV, libjpeg and libtiff; some then have
 * header bytes changed or their ends cut off, and the decoded rows are compared with the source or
 * with OpenCV's decode. CountingBlocks stands in as the caller's allocator to show how many blocks
 * a decode takes and gives back. The memory tests read the process's peak resident size, and where
 * earlier tests would blur it they decode in a forked child.
 */
#include "platform/pictio/codec.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "platform/pictio/options.h"
#include "platform/pictio/tests/oversized_jpegs.h"
#include "platform/pictio/tests/test_blocks.h"

// After <cstdio>: the JPEG library's header uses FILE without including it.
#include <jpeglib.h>

namespace {

// Releases with std::free, so every allocator these tests hand to the codec has to take its memory
// from std::malloc.
struct Freed {
  void operator()(DibInfoHeader* p) const { std::free(p); }
};
using Block = std::unique_ptr<DibInfoHeader, Freed>;

// A picture with a different value in most pixels; odd width so that every depth pads its rows.
Block Pattern(int bits, int width = 5, int height = 3) {
  Block dib(NewTestBlock(width, height, static_cast<uint16_t>(bits)));
  // Bytes of a row that hold pixels: 5 pixels of 4 bits are 20 bits, so 3 bytes; at 24 bits they
  // are 15 bytes of a 16-byte row.
  const size_t used = (static_cast<size_t>(width) * bits + 7) / 8;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = dib_row(dib.get(), y);
    for (size_t i = 0; i < used; ++i) row[i] = static_cast<uint8_t>(y * 37 + i * 11);
    // Clears the bits of the last byte that belong to no pixel, because SamePixels compares whole
    // bytes and a decoder need not bring those bits back. Five 1-bit pixels leave 3 spare bits, so
    // the mask is 0xff << 3, or 0xf8.
    if (bits < 8 && (width * bits) % 8) row[used - 1] &= static_cast<uint8_t>(0xff << (8 - (width * bits) % 8));
  }
  return dib;
}

// Compares whole stored rows, padding included, so two pictures match only if their row ends hold
// the same bytes too.
bool SamePixels(const DibInfoHeader* a, const DibInfoHeader* b) {
  if (a->biWidth != b->biWidth || a->biHeight != b->biHeight || a->biBitCount != b->biBitCount) return false;
  const size_t bytes = dib_stride(a->biWidth, a->biBitCount) * static_cast<size_t>(a->biHeight);
  // The table length comes from a alone; b is expected to have a table at least as long, which
  // equal depths give when neither header states a shorter count.
  return std::memcmp(dib_bits(a), dib_bits(b), bytes) == 0 &&
         std::memcmp(dib_colors(a), dib_colors(b), dib_palette_size(a)) == 0;
}

// Returns null both when the encoder refuses and when the decoder fails, so callers assert on the
// result before they touch it. The format check is an EXPECT: it records a wrong format and still
// hands the picture back.
Block RoundTrip(const DibInfoHeader* dib, int32_t format, ImageFileInfo* info) {
  std::vector<uint8_t> bytes;
  if (!pictio::Encode(dib, format, info, &bytes)) return nullptr;
  ImageFileInfo read{};
  Block back(pictio::Decode(bytes.data(), bytes.size(), &read));
  EXPECT_EQ(read.format_id, format);
  return back;
}

struct LosslessCase {
  int32_t format;
  int bits;
};

// Has no state of its own; GoogleTest needs the class to attach the format and depth parameters to
// the test below.
class LosslessRoundTrip : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(LosslessRoundTrip, PixelsComeBackUnchanged) {
  const auto [format, bits] = GetParam();
  Block dib = Pattern(bits);
  ImageFileInfo info{};
  pictio::IoptRecord options = pictio::DefaultOptions(format);
  options.webpQuality = 101;   // lossless
  // Encode takes its settings from the information block, not from the option record, so the
  // record has to be copied across before the round trip.
  pictio::OptionsToInfo(options, &info);
  Block back = RoundTrip(dib.get(), format, &info);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(SamePixels(dib.get(), back.get()));
}

// Only pairs of format and depth that come back bit for bit belong here. Depths 1 and 4 are listed
// for BMP alone: the palette test below expects a 4-bit colour picture to return from PNG with 24
// bits.
INSTANTIATE_TEST_SUITE_P(Formats, LosslessRoundTrip,
                         ::testing::Values(LosslessCase{pictio::kFormatBmp, 1}, LosslessCase{pictio::kFormatBmp, 4},
                                           LosslessCase{pictio::kFormatBmp, 8}, LosslessCase{pictio::kFormatBmp, 24},
                                           LosslessCase{pictio::kFormatPng, 8}, LosslessCase{pictio::kFormatPng, 24},
                                           LosslessCase{pictio::kFormatTiff, 8}, LosslessCase{pictio::kFormatTiff, 24},
                                           LosslessCase{pictio::kFormatPnm, 8}, LosslessCase{pictio::kFormatPnm, 24},
                                           LosslessCase{pictio::kFormatWebp, 24}),
                         [](const ::testing::TestParamInfo<LosslessCase>& p) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and wants each one distinct, so a pair may be listed only once.
                           return "format" + std::to_string(p.param.format) + "_bits" + std::to_string(p.param.bits);
                         });

// Uses a smooth picture, since JPEG keeps slow gradients closely while sharp edges would raise the
// error for reasons unrelated to the quality setting.
TEST(Codec, JpegKeepsAGradientCloseAtItsQuality) {
  Block dib(NewTestBlock(64, 48, 24));
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = dib_row(dib.get(), y) + 3 * x;
      // The factors keep the ramps inside a byte: x * 4 ends at 252 and y * 5 at 235. A larger
      // factor would wrap and put a hard edge in the picture.
      p[0] = static_cast<uint8_t>(x * 4), p[1] = static_cast<uint8_t>(y * 5), p[2] = 128;
    }
  ImageFileInfo info{};
  pictio::IoptRecord options = pictio::DefaultOptions(pictio::kFormatJpeg);
  options.jpegQuality = 95;
  pictio::OptionsToInfo(options, &info);
  Block back = RoundTrip(dib.get(), pictio::kFormatJpeg, &info);
  ASSERT_NE(back, nullptr);
  // Must hold before the comparison below, which reads 64 * 3 bytes from every row of both
  // pictures.
  ASSERT_EQ(back->biBitCount, 24);
  int worst = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64 * 3; ++x)
      worst = std::max(worst, std::abs(dib_row(dib.get(), y)[x] - dib_row(back.get(), y)[x]));
  // The worst single channel value may be off by at most 11 of 255; the comparison is not exact
  // because JPEG is lossy.
  EXPECT_LT(worst, 12);
}

TEST(Codec, PaletteColourPictureIsWrittenAsItsColours) {
  Block dib = Pattern(4);
  DibRgbQuad* table = dib_colors(dib.get());
  // Gives each entry its own colour with three unlike channels, so both a wrong index and swapped
  // channels show up in the comparison.
  for (int i = 0; i < 16; ++i) table[i] = {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 3), 0};
  ImageFileInfo info{};
  Block back = RoundTrip(dib.get(), pictio::kFormatPng, &info);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->biBitCount, 24);
  // The leftmost 4-bit pixel sits in the high half of the byte. Pattern puts 1 * 37 = 0x25 there,
  // so the index is 2 and the expected blue, green and red are 32, 223 and 6.
  const unsigned index = dib_row(dib.get(), 1)[0] >> 4;   // the first pixel of row 1
  EXPECT_EQ(dib_row(back.get(), 1)[0], table[index].rgbBlue);
  EXPECT_EQ(dib_row(back.get(), 1)[1], table[index].rgbGreen);
  EXPECT_EQ(dib_row(back.get(), 1)[2], table[index].rgbRed);
}

// Runs truncated and falsified files through the decoder and checks that a refusal carries a
// reason.
TEST(Codec, DamagedInputGivesNullAndAnErrorText) {
  Block dib = Pattern(24, 40, 30);
  const int32_t formats[] = {pictio::kFormatBmp,  pictio::kFormatJpeg, pictio::kFormatPng,
                             pictio::kFormatTiff, pictio::kFormatWebp, pictio::kFormatPnm};
  for (int32_t format : formats) {
    std::vector<uint8_t> bytes;
    ImageFileInfo info{};
    ASSERT_TRUE(pictio::Encode(dib.get(), format, &info, &bytes)) << format;
    // The cuts cover an empty file, one byte, part of a header, and a third of the file, where the
    // header may be whole but the pixels are not.
    for (size_t cut : {size_t{0}, size_t{1}, size_t{12}, bytes.size() / 3}) {
      ImageFileInfo read{};
      Block back(pictio::Decode(bytes.data(), cut, &read));
      // A cut file may still give a picture, as a JPEG with some of its rows does, so the text is
      // required only when the result is null.
      if (back == nullptr) {
        EXPECT_NE(read.error_text[0], 0) << "format " << format << " cut " << cut;
      }
    }
  }
  // A BMP header that claims a picture far larger than the file.
  std::vector<uint8_t> bmp;
  ImageFileInfo info{};
  ASSERT_TRUE(pictio::Encode(dib.get(), pictio::kFormatBmp, &info, &bmp));
  const int32_t huge = 1 << 30;
  // A BMP file starts with a 14-byte file header and the 4-byte size of the info header, which
  // puts the width at byte 18 and the height at byte 22.
  std::memcpy(bmp.data() + 18, &huge, 4);
  std::memcpy(bmp.data() + 22, &huge, 4);
  EXPECT_EQ(pictio::Decode(bmp.data(), bmp.size(), &info), nullptr);
  const uint8_t text[] = "hello, not a picture";
  EXPECT_EQ(pictio::Decode(text, sizeof text, &info), nullptr);
  // The same information block served the BMP calls above, so this also shows that an unrecognised
  // file sets the format to unknown instead of leaving an earlier value.
  EXPECT_EQ(info.format_id, pictio::kFormatUnknown);
}

// The peak resident size of this process so far, in kilobytes.
long PeakKilobytes() {
  // Linux gives ru_maxrss in kilobytes. It is a high-water mark that never falls, so the
  // difference of two readings shows only growth beyond the highest point reached before.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Writes big-endian numbers, the byte order of JPEG and PNG headers.
void PutBe16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8), p[1] = uint8_t(v);
}
// High half first: 30000 is 0x7530 and becomes the bytes 00 00 75 30.
void PutBe32(uint8_t* p, uint32_t v) {
  PutBe16(p, v >> 16), PutBe16(p + 2, v & 0xffff);
}

// The bytes of a small encoded picture with its header changed to claim 30000 x 30000 pixels.
std::vector<uint8_t> ClaimingHuge(int32_t format) {
  // Fits in 16 bits, which the JPEG frame header and a TIFF SHORT entry need, yet stands for 2.7
  // billion bytes at 24 bits a pixel.
  constexpr uint32_t kHuge = 30000;
  std::vector<uint8_t> bytes;
  if (format == pictio::kFormatPnm) {
    // PNM and HDR write their sizes as text, so the header is composed here instead of being
    // patched in an encoded file. The comment line makes the size reader step over it to find the
    // numbers.
    const std::string text = "P6\n# a comment\n30000 30000\n255\n";
    bytes.assign(text.begin(), text.end());
    bytes.resize(bytes.size() + 300, 0x80);
    return bytes;
  }
  if (format == pictio::kFormatHdr) {
    const std::string text = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 30000 +X 30000\n";
    bytes.assign(text.begin(), text.end());
    // A little filler follows the header, so the file does not simply end where its pixels should
    // begin.
    bytes.resize(bytes.size() + 300, 0x80);
    return bytes;
  }
  Block dib = Pattern(24, 16, 16);
  ImageFileInfo info{};
  EXPECT_TRUE(pictio::Encode(dib.get(), format, &info, &bytes));
  switch (format) {
    case pictio::kFormatBmp:
      std::memcpy(bytes.data() + 18, &kHuge, 4);
      std::memcpy(bytes.data() + 22, &kHuge, 4);
      break;
    case pictio::kFormatPng:
      // The 8-byte signature, the chunk length and the IHDR name take 16 bytes, so the width
      // starts at 16 and the height at 20. The chunk's CRC still belongs to the former size, so
      // the refusal for size has to come before any complaint about the checksum.
      PutBe32(bytes.data() + 16, kHuge);
      PutBe32(bytes.data() + 20, kHuge);
      break;
    case pictio::kFormatJpeg:
      // Walks the segments from just after the start marker. Each is a two-byte marker and a
      // big-endian length that counts itself, so the next one lies 2 + length further on.
      for (size_t i = 2; i + 9 < bytes.size(); i += 2 + (size_t{bytes[i + 2]} << 8 | bytes[i + 3]))
        if (bytes[i + 1] == 0xc0) {
          // In a baseline frame header (0xc0) the marker, length and sample precision fill 5
          // bytes; the height follows at 5 and the width at 7.
          PutBe16(bytes.data() + i + 5, kHuge);
          PutBe16(bytes.data() + i + 7, kHuge);
          break;
        }
      break;
    case pictio::kFormatTiff: {   // the first directory's width and length entries
      // The numbers below are copied straight into integers, which works because the file is
      // little-endian like the machine running the test.
      EXPECT_EQ(bytes[0], 'I');
      uint32_t ifd;
      std::memcpy(&ifd, bytes.data() + 4, 4);
      uint16_t entries;
      std::memcpy(&entries, bytes.data() + ifd, 2);
      for (uint16_t k = 0; k < entries; ++k) {
        // The directory is a 2-byte count and then entries of 12 bytes: tag, type, count, and at
        // byte 8 the value.
        uint8_t* e = bytes.data() + ifd + 2 + 12 * k;
        uint16_t tag, type;
        std::memcpy(&tag, e, 2);
        std::memcpy(&type, e + 2, 2);
        if (tag != TIFFTAG_IMAGEWIDTH && tag != TIFFTAG_IMAGELENGTH) continue;
        // A SHORT value fills only the first two bytes of the 4-byte value field, so it is written
        // with its own width.
        if (type == TIFF_SHORT) {
          const uint16_t v = kHuge;
          std::memcpy(e + 8, &v, 2);
        } else {
          std::memcpy(e + 8, &kHuge, 4);
        }
      }
      break;
    }
  }
  return bytes;
}

// A picture is refused from the size its header claims, before its pixels are decoded: quickly, with
// little memory and a text that says why.
TEST(Codec, PicturesBeyondTheLimitAreRefusedFromTheirHeaders) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"two frame headers", {std::begin(kTwoFrameHeadersJpeg), std::end(kTwoFrameHeadersJpeg)}},
      {"30000 x 30000 jpeg", {std::begin(kClaims30000SquareJpeg), std::end(kClaims30000SquareJpeg)}},
  };
  for (int32_t format : {pictio::kFormatBmp, pictio::kFormatJpeg, pictio::kFormatPng, pictio::kFormatTiff,
                         pictio::kFormatPnm, pictio::kFormatHdr})
    cases.push_back({"format", ClaimingHuge(format)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read again for each case, so growth caused by one case does not count against the next.
    const long peak = PeakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    ImageFileInfo info{};
    Block dib(pictio::Decode(c.bytes.data(), c.bytes.size(), &info));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(dib, nullptr);
    EXPECT_LT(seconds, 0.5);
    // 64 MB is far below the roughly 2.5 GB that 30000 x 30000 pixels of 24 bits would take, so a
    // decoder that filled such a block before refusing would fail here.
    EXPECT_LT(PeakKilobytes() - peak, 64 * 1024);
    // The reason matters as well as the refusal: a file rejected as damaged would also give null,
    // but not this text.
    const std::u16string text(info.error_text);
    EXPECT_NE(text.find(u"too large"), std::u16string::npos) << c.bytes.size() << " bytes, format " << info.format_id;
  }
}

// The header reads take the sizes the encoders write, for every format read (WebP lossy and lossless).
TEST(Codec, HeaderSizesOfEveryFormatLetSmallPicturesThrough) {
  Block dib = Pattern(24, 23, 17);
  for (int quality : {90, 101}) {
    ImageFileInfo info{};
    // For WebP this byte is the quality: 90 gives the lossy stream and 101 the lossless one. The
    // two store their size differently, so both readings are covered.
    info.save_option14 = quality;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(pictio::Encode(dib.get(), pictio::kFormatWebp, &info, &bytes));
    ImageFileInfo read{};
    Block back(pictio::Decode(bytes.data(), bytes.size(), &read));
    ASSERT_NE(back, nullptr) << quality;
    EXPECT_EQ(back->biWidth, 23);
    EXPECT_EQ(back->biHeight, 17);
  }
  // Only the size is compared, because the JPEG in this list does not return its pixels exactly.
  for (int32_t format :
       {pictio::kFormatBmp, pictio::kFormatJpeg, pictio::kFormatPng, pictio::kFormatTiff, pictio::kFormatPnm}) {
    ImageFileInfo info{};
    Block back = RoundTrip(dib.get(), format, &info);
    ASSERT_NE(back, nullptr) << format;
    EXPECT_EQ(back->biWidth, 23);
    EXPECT_EQ(back->biHeight, 17);
  }
}

TEST(Codec, HdrIsReadAsATonemappedPictureAndNeverWritten) {
  // Two of the three channels lie above 1.0, beyond what 8 bits can show directly, so the decoder
  // has to map the range down.
  cv::Mat hdr(8, 8, CV_32FC3, cv::Scalar(0.5f, 2.0f, 8.0f));
  std::vector<uint8_t> bytes;
  // OpenCV writes the file, since the codec itself refuses to encode this format, as the last
  // check states.
  ASSERT_TRUE(cv::imencode(".hdr", hdr, bytes));
  ImageFileInfo info{};
  Block back(pictio::Decode(bytes.data(), bytes.size(), &info));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(info.format_id, pictio::kFormatHdr);
  EXPECT_EQ(back->biBitCount, 24);
  EXPECT_FALSE(pictio::CanEncode(back.get(), pictio::kFormatHdr));
}

TEST(Codec, DngCarriesTheRawFrameAndItsMosaic) {
  constexpr int w = 6, h = 4;
  // A raw frame has no colour table: 40 bytes of header and 6 x 4 samples of 2 bytes make 88. A
  // row of 12 bytes is already a multiple of 4, so there is no padding.
  const size_t bytes = sizeof(DibInfoHeader) + w * h * 2;
  auto* raw = static_cast<DibInfoHeader*>(std::calloc(1, bytes));
  raw->biSize = 40, raw->biWidth = w, raw->biHeight = h, raw->biPlanes = 1, raw->biBitCount = 12;
  // For a raw frame the compression field holds the four letters of the mosaic; CanEncode decides
  // by them, as the last check of this test shows.
  std::memcpy(&raw->biCompression, "GRBG", 4);
  auto* samples = reinterpret_cast<uint16_t*>(raw + 1);
  // The largest sample is 23 * 150 = 3450, which stays within the 12 bits the header states.
  for (int i = 0; i < w * h; ++i) samples[i] = static_cast<uint16_t>(i * 150);
  ImageFileInfo info{};
  info.capture.valid = 1;
  std::strcpy(info.capture.time, "2026:12:15 04:00:00");
  std::strcpy(info.capture.model, "DuskroverM7");
  std::vector<uint8_t> out;
  ASSERT_TRUE(pictio::CanEncode(raw, pictio::kFormatDng));
  ASSERT_TRUE(pictio::Encode(raw, pictio::kFormatDng, &info, &out));

  // A DNG is a TIFF file, so libtiff can read it back as a witness independent of the codec;
  // TIFFOpen works from a path, hence the temporary file.
  const std::string path = ::testing::TempDir() + "/frame.dng";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_EQ(std::fwrite(out.data(), 1, out.size(), f), out.size());
  std::fclose(f);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  uint32_t tw = 0, th = 0;
  uint16_t bps = 0, photometric = 0, count = 0;
  // libtiff keeps ownership of the memory behind pattern and model, so both are examined before
  // TIFFClose.
  uint8_t* pattern = nullptr;
  char* model = nullptr;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &tw);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &th);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_CFAPATTERN, &count, &pattern));
  ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_UNIQUECAMERAMODEL, &model));
  EXPECT_EQ(tw, uint32_t{w});
  EXPECT_EQ(th, uint32_t{h});
  // The 12-bit samples are stored in full 16-bit words.
  EXPECT_EQ(bps, 16);
  EXPECT_EQ(photometric, PHOTOMETRIC_CFA);
  // One byte for each cell of the 2 x 2 mosaic, with 0 for red, 1 for green and 2 for blue. The
  // count has to be checked first, because the comparison below reads four bytes.
  ASSERT_EQ(count, 4);
  // The camera's "GRBG" is memory rows G B / R G, stored bottom row first and stood up by the orientation.
  EXPECT_EQ(std::vector<uint8_t>(pattern, pattern + 4), (std::vector<uint8_t>{1, 2, 0, 1}));
  uint16_t orientation = 0;
  ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation));
  EXPECT_EQ(orientation, ORIENTATION_BOTLEFT);
  EXPECT_STREQ(model, "DuskroverM7");
  std::vector<uint16_t> row(w);
  ASSERT_EQ(TIFFReadScanline(tif, row.data(), 2, 0), 1);
  // Scanline 2 has to match memory row 2: sample 2 * 6 + 3 = 15, value 2250. This shows that the
  // rows are written in memory order and that only the orientation tag turns them.
  EXPECT_EQ(row[3], samples[2 * w + 3]);
  TIFFClose(tif);
  std::remove(path.c_str());

  std::memcpy(&raw->biCompression, "RGBX", 4);   // not a Bayer mosaic
  EXPECT_FALSE(pictio::CanEncode(raw, pictio::kFormatDng));
  // The frame is a plain calloc pointer without an owner, so it is freed by hand after its last
  // use.
  std::free(raw);
}

// Decodes with an allocator that counts what the codec takes and gives back.
struct CountingBlocks {
  int allocations = 0, releases = 0;
  size_t bytes = 0;
  // The lambdas capture nothing, so they can serve as function pointers; the object comes back to
  // them as the context. It therefore has to stay in place until the decode using it has returned.
  pictio::BlockAllocator allocator() {
    return {[](void* c, size_t n) {
              auto* self = static_cast<CountingBlocks*>(c);
              ++self->allocations;
              // Holds the size of the latest request only, so it is worth comparing when a single
              // allocation was made.
              self->bytes = n;
              return std::malloc(n);
            },
            [](void* c, void* block) {
              ++static_cast<CountingBlocks*>(c)->releases;
              std::free(block);
            },
            this};
  }
};

// The bytes of a JPEG file with an Exif segment recording the orientation, right after its start.
std::vector<uint8_t> WithOrientation(std::vector<uint8_t> jpeg, uint16_t orientation) {
  // The segment length 0x22 is 34 bytes: the length itself 2, the Exif name with its two zeros 6,
  // the TIFF header 8, the entry count 2, one entry 12 and the next-directory offset 4. The entry
  // is tag 0x0112 in little-endian order, a single SHORT.
  const uint8_t exif[] = {0xff,
                          0xe1,
                          0x00,
                          0x22,
                          'E',
                          'x',
                          'i',
                          'f',
                          0,
                          0,
                          'I',
                          'I',
                          42,
                          0,
                          8,
                          0,
                          0,
                          0,
                          1,
                          0,
                          0x12,
                          0x01,
                          3,
                          0,
                          1,
                          0,
                          0,
                          0,
                          uint8_t(orientation),
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0};
  // Offset 2 is just behind the two-byte start marker, so the segment precedes whatever the
  // encoder wrote first.
  jpeg.insert(jpeg.begin() + 2, std::begin(exif), std::end(exif));
  return jpeg;
}

// A picture as a CMYK JPEG file (four components, as print workflows write them), through libjpeg.
std::vector<uint8_t> CmykJpeg(const cv::Mat& cmyk) {
  // The error manager is only referenced by the compressor, so it has to live until
  // jpeg_destroy_compress.
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  // A null buffer of size 0 tells jpeg_mem_dest to allocate its own with malloc; the caller then
  // owns it, which is why it is freed below.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(cmyk.cols);
  c.image_height = static_cast<JDIMENSION>(cmyk.rows);
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  // Has to follow the component count and colour space, because the library picks its defaults
  // from them.
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(cmyk.ptr(static_cast<int>(c.next_scanline)));
    jpeg_write_scanlines(&c, &row, 1);
  }
  // Flushes the last data and settles out and size, so the bytes may be copied only after this
  // call.
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

// Every JPEG kind gives the pixels OpenCV's decode gives, whichever way the codec takes: the JPEG
// library into the block's rows, or the general decode.
TEST(Codec, JpegPicturesMatchTheGeneralDecode) {
  // Sizes that are no multiple of 8 give JPEG blocks hanging over the right and bottom edges, and
  // they need row padding: 37 colour pixels are 111 bytes in a row of 112, 41 grey ones take 44.
  cv::Mat colour(23, 37, CV_8UC3), grey(30, 41, CV_8UC1);
  cv::randu(colour, 0, 255);
  cv::GaussianBlur(colour, colour, cv::Size(5, 5), 0);
  cv::randu(grey, 0, 255);
  cv::Mat cmyk_samples(29, 35, CV_8UC4);
  cv::randu(cmyk_samples, 0, 255);
  cv::GaussianBlur(cmyk_samples, cmyk_samples, cv::Size(5, 5), 0);
  const std::vector<uint8_t> cmyk = CmykJpeg(cmyk_samples);
  std::vector<uint8_t> plain, progressive, restarts, grey_jpeg;
  ASSERT_TRUE(cv::imencode(".jpg", colour, plain, {cv::IMWRITE_JPEG_QUALITY, 90}));
  ASSERT_TRUE(cv::imencode(".jpg", colour, progressive, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
  // Interval 1 puts a restart marker after every coding unit.
  ASSERT_TRUE(cv::imencode(".jpg", colour, restarts, {cv::IMWRITE_JPEG_RST_INTERVAL, 1}));
  ASSERT_TRUE(cv::imencode(".jpg", grey, grey_jpeg));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool preview;
  };
  std::vector<Case> cases = {
      {"colour", plain, false},
      {"progressive", progressive, false},
      {"restart markers", restarts, false},
      {"grey", grey_jpeg, false},
      {"colour preview", plain, true},
      {"grey preview", grey_jpeg, true},
      {"turned by its orientation", WithOrientation(plain, 6), false},
      {"mirrored by its orientation", WithOrientation(plain, 2), false},
      {"orientation 1", WithOrientation(plain, 1), false},
      {"grey turned", WithOrientation(grey_jpeg, 8), false},
      {"preview turned", WithOrientation(plain, 5), true},
      {"cmyk", cmyk, false},
      {"cmyk preview", cmyk, true},
      {"cmyk turned", WithOrientation(cmyk, 7), false},
  };
  const char* const kOrientations[] = {"orientation 2", "orientation 3", "orientation 4", "orientation 5",
                                       "orientation 6", "orientation 7", "orientation 8"};
  // Orientations 2 to 8 are the ones that move pixels. From 5 on the sides also swap, so 37 x 23
  // comes out as 23 x 37, which the size checks below cover.
  for (uint16_t o = 2; o <= 8; ++o) cases.push_back({kOrientations[o - 2], WithOrientation(restarts, o), false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Mirrors what the codec is expected to do: a preview is half size and always colour, so even
    // a grey file gives 24 bits, while a full decode keeps grey as 8 bits. Neither flag ignores
    // the orientation, so OpenCV turns the picture as well.
    const int flags = c.preview ? cv::IMREAD_REDUCED_COLOR_2 : cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR;
    const cv::Mat expected = cv::imdecode(c.bytes, flags);
    ASSERT_FALSE(expected.empty());
    ImageFileInfo info{};
    info.preview = c.preview;
    CountingBlocks counted;
    Block dib(pictio::Decode(c.bytes.data(), c.bytes.size(), &info, counted.allocator()));
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(counted.allocations, 1);
    EXPECT_EQ(counted.releases, 0);
    // The one request has to be exactly the finished picture, header, table and rows, with nothing
    // spare.
    EXPECT_EQ(counted.bytes, dib_total_size(dib.get()));
    ASSERT_EQ(dib->biWidth, expected.cols);
    ASSERT_EQ(dib->biHeight, expected.rows);
    ASSERT_EQ(dib->biBitCount, expected.channels() == 1 ? 8 : 24);
    const size_t row = static_cast<size_t>(expected.cols) * expected.channels();
    for (int y = 0; y < expected.rows; ++y)
      ASSERT_EQ(std::memcmp(dib_row(dib.get(), y), expected.ptr(y), row), 0) << "row " << y;
    // The allocator hands out malloc memory with arbitrary contents, so zeros in the row ends mean
    // that the codec wrote them itself.
    const size_t stride = dib_stride(dib->biWidth, dib->biBitCount);
    for (int y = 0; y < expected.rows; ++y)
      for (size_t x = row; x < stride; ++x) ASSERT_EQ(dib_row(dib.get(), y)[x], 0) << "row end " << y;
  }
}

// TIFF pictures of every compression the encoder offers, grey and colour, decode to the pixels of the
// general decode, into the one block.
TEST(Codec, TiffPicturesMatchTheGeneralDecode) {
  // Both pictures are noise, so a row or column out of place cannot match by chance as it might in
  // a flat picture.
  cv::Mat colour(23, 37, CV_8UC3), grey(30, 41, CV_8UC1);
  cv::randu(colour, 0, 255);
  cv::randu(grey, 0, 255);
  for (const cv::Mat* m : {&colour, &grey}) {
    for (int compression : {1, 5, 8, 32773}) {   // none, LZW, deflate, PackBits
      SCOPED_TRACE(testing::Message() << m->channels() << " channels, compression " << compression);
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(cv::imencode(".tif", *m, bytes, {cv::IMWRITE_TIFF_COMPRESSION, compression}));
      ImageFileInfo info{};
      CountingBlocks counted;
      Block dib(pictio::Decode(bytes.data(), bytes.size(), &info, counted.allocator()));
      ASSERT_NE(dib, nullptr);
      // A second allocation would mean that the picture passed through another block of the
      // caller's allocator on its way.
      EXPECT_EQ(counted.allocations, 1);
      ASSERT_EQ(dib->biWidth, m->cols);
      ASSERT_EQ(dib->biHeight, m->rows);
      ASSERT_EQ(dib->biBitCount, m->channels() == 1 ? 8 : 24);
      const size_t row = static_cast<size_t>(m->cols) * m->channels();
      for (int y = 0; y < m->rows; ++y) ASSERT_EQ(std::memcmp(dib_row(dib.get(), y), m->ptr(y), row), 0) << "row " << y;
    }
  }
}

// A picture as a TIFF file of one strip (as many writers make it), of strips of the rows given, or of
// tiles of tile x tile pixels, through libtiff.
std::vector<uint8_t> OneStripTiff(const cv::Mat& m, uint16_t compression, int rows_per_strip = 0, uint32_t tile = 0) {
  // mkstemp replaces the X's with a unique name and creates the file. Its descriptor is closed at
  // once, because TIFFOpen opens the file by name. An empty result stands for a failure.
  char name[] = "/tmp/zv-strip-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return {};
  close(fd);
  TIFF* tif = TIFFOpen(name, "w");
  std::vector<uint8_t> bytes;
  if (tif != nullptr) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, m.cols);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, m.rows);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, m.channels());
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, m.channels() == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    bool ok = true;
    if (tile == 0) {
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows_per_strip != 0 ? rows_per_strip : m.rows);
      // The samples go in as they stand although the file is labelled RGB. A Mat in OpenCV's usual
      // blue-first order is therefore read back with red and blue exchanged, which the tests using
      // this helper allow for.
      for (int y = 0; ok && y < m.rows; ++y) ok = TIFFWriteScanline(tif, const_cast<uint8_t*>(m.ptr(y)), y, 0) == 1;
    } else {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
      const size_t pixel = m.elemSize();
      std::vector<uint8_t> buffer(size_t{tile} * tile * pixel);
      for (uint32_t ty = 0; ok && ty < static_cast<uint32_t>(m.rows); ty += tile)
        for (uint32_t tx = 0; ok && tx < static_cast<uint32_t>(m.cols); tx += tile) {
          std::fill(buffer.begin(), buffer.end(), uint8_t{0});   // the parts beyond the picture
          // Copies only the part of the tile inside the picture. With 37 columns and tiles of 16
          // the last tile starts at 32 and takes 5 pixels a row; the rest stays zero.
          for (uint32_t y = ty; y < std::min<uint32_t>(ty + tile, m.rows); ++y)
            std::memcpy(buffer.data() + (y - ty) * tile * pixel, m.ptr(static_cast<int>(y)) + tx * pixel,
                        (std::min<uint32_t>(tx + tile, m.cols) - tx) * pixel);
          ok = TIFFWriteTile(tif, buffer.data(), tx, ty, 0, 0) >= 0;
        }
    }
    // Closing writes the directory, so the file is complete only from here on and is read back
    // afterwards.
    TIFFClose(tif);
    std::FILE* f = ok ? std::fopen(name, "rb") : nullptr;
    if (f != nullptr) {
      uint8_t chunk[65536];
      for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) != 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
      std::fclose(f);
    }
  }
  unlink(name);
  return bytes;
}

// Uncompressed strips (the last one short) give the picture's rows, grey and colour; a file cut
// inside its last strip is refused as damaged, its block given back.
TEST(Codec, UncompressedTiffStripsGiveTheirRowsAndACutFileIsRefused) {
  cv::Mat colour(30, 37, CV_8UC3), grey(30, 41, CV_8UC1);
  cv::randu(colour, 0, 255);
  cv::randu(grey, 0, 255);
  for (const cv::Mat* m : {&colour, &grey}) {
    SCOPED_TRACE(testing::Message() << m->channels() << " channels");
    // Seven rows a strip divide 30 rows into four full strips and one of 2 rows.
    std::vector<uint8_t> bytes = OneStripTiff(*m, COMPRESSION_NONE, 7);
    ASSERT_FALSE(bytes.empty());
    ImageFileInfo info{};
    Block dib(pictio::Decode(bytes.data(), bytes.size(), &info));
    ASSERT_NE(dib, nullptr);
    ASSERT_EQ(dib->biBitCount, m->channels() == 1 ? 8 : 24);
    const size_t row = static_cast<size_t>(m->cols) * m->channels();
    cv::Mat expected;
    if (m->channels() == 3) {
      cv::cvtColor(*m, expected, cv::COLOR_RGB2BGR);   // the file holds the rows as given, red first
    } else {
      expected = *m;
    }
    for (int y = 0; y < m->rows; ++y)
      ASSERT_EQ(std::memcmp(dib_row(dib.get(), y), expected.ptr(y), row), 0) << "row " << y;

    // libtiff writes the directory after the strips: the cut keeps it and all but two rows (more bytes
    // lost than the directory holds, whose bytes the last strips would otherwise take as rows).
    const uint32_t directory = static_cast<uint32_t>(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24);
    // Confirms the layout the cut relies on: 8 header bytes and all rows come before the
    // directory.
    ASSERT_GT(directory, 8 + row * m->rows - 1);
    // Keeps the header and two rows: for colour 8 + 2 * 111 = 230 bytes, for grey 8 + 2 * 41 = 90.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 8 + static_cast<long>(row * 2));
    const std::vector<uint8_t> rest(bytes.begin() + directory, bytes.end());
    const size_t moved = cut.size();
    cut.insert(cut.end(), rest.begin(), rest.end());
    // Only the pointer to the directory follows the move. The strip offsets inside the directory
    // still name their former places, so the last strip lies past the end of the shortened file.
    cut[4] = static_cast<uint8_t>(moved), cut[5] = static_cast<uint8_t>(moved >> 8);
    cut[6] = static_cast<uint8_t>(moved >> 16), cut[7] = static_cast<uint8_t>(moved >> 24);
    ImageFileInfo failed{};
    CountingBlocks counted;
    EXPECT_EQ(pictio::Decode(cut.data(), cut.size(), &failed, counted.allocator()), nullptr);
    // Equality allows both ways of refusing: before a block was made, or after, with the block
    // given back.
    EXPECT_EQ(counted.allocations, counted.releases);
    EXPECT_NE(failed.error_text[0], 0);
  }
}

// Decoding through a byte source takes uncompressed TIFF strips only, with the pixels Decode gives;
// compressed TIFF and other formats are left to the whole-file decode with nothing allocated.
TEST(Codec, ByteSourcesTakeUncompressedTiffStripsOnly) {
  struct Memory {
    const std::vector<uint8_t>* bytes;
    static bool Read(void* c, uint64_t offset, void* into, size_t n) {
      const auto& b = *static_cast<Memory*>(c)->bytes;
      // The offset is tested first so that the subtraction cannot wrap, and subtracting avoids the
      // overflow that offset + n could have.
      if (offset > b.size() || b.size() - offset < n) return false;
      std::memcpy(into, b.data() + offset, n);
      return true;
    }
  };
  cv::Mat colour(30, 37, CV_8UC3);
  cv::randu(colour, 0, 255);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool taken;
  };
  std::vector<uint8_t> png;
  ASSERT_TRUE(cv::imencode(".png", colour, png));
  const Case cases[] = {{"plain strips", OneStripTiff(colour, COMPRESSION_NONE, 7), true},
                        {"one plain strip", OneStripTiff(colour, COMPRESSION_NONE), true},
                        {"LZW", OneStripTiff(colour, COMPRESSION_LZW, 7), false},
                        {"PNG", png, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Memory memory{&c.bytes};
    CountingBlocks counted;
    ImageFileInfo info{};
    bool taken = false;
    // The source is a context, the total size and the read function; memory is only pointed to, so
    // it lives outside the call.
    Block dib(pictio::DecodeFromSource({&memory, c.bytes.size(), Memory::Read}, &info, counted.allocator(), &taken));
    // With taken false, null is not an error: it tells the caller to decode the whole file
    // instead.
    EXPECT_EQ(taken, c.taken);
    if (!c.taken) {
      EXPECT_EQ(dib, nullptr);
      EXPECT_EQ(counted.allocations, counted.releases);
      continue;
    }
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(counted.allocations, 1);
    EXPECT_EQ(info.format_id, pictio::kFormatTiff);
    ImageFileInfo whole{};
    Block expected(pictio::Decode(c.bytes.data(), c.bytes.size(), &whole));
    ASSERT_NE(expected, nullptr);
    // Compares the complete blocks, so header, colour table and row ends also have to agree
    // between the two ways of decoding.
    EXPECT_EQ(std::memcmp(dib.get(), expected.get(), dib_total_size(expected.get())), 0);
  }
}

// Tiled TIFF files, grey and colour, tiles that do not divide the picture (which the general decode
// refuses): the samples of the file, into the one block.
TEST(Codec, TiledTiffPicturesMatchTheirSamples) {
  // With tiles of 16 the grey picture needs 3 across, the last giving 1 column, and 3 down, the
  // last giving 8 rows.
  cv::Mat colour(23, 37, CV_8UC3), grey(40, 33, CV_8UC1);
  cv::randu(colour, 0, 255);
  cv::randu(grey, 0, 255);
  for (const cv::Mat* m : {&colour, &grey}) {
    for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_ADOBE_DEFLATE}) {
      SCOPED_TRACE(testing::Message() << m->channels() << " channels, compression " << compression);
      // The strip argument is ignored once a tile size is given; TIFF wants tile sides in
      // multiples of 16.
      const std::vector<uint8_t> bytes = OneStripTiff(*m, compression, 0, 16);
      ASSERT_FALSE(bytes.empty());
      ImageFileInfo info{};
      CountingBlocks counted;
      Block dib(pictio::Decode(bytes.data(), bytes.size(), &info, counted.allocator()));
      ASSERT_NE(dib, nullptr);
      EXPECT_EQ(counted.allocations, 1);
      ASSERT_EQ(dib->biWidth, m->cols);
      ASSERT_EQ(dib->biHeight, m->rows);
      ASSERT_EQ(dib->biBitCount, m->channels() == 1 ? 8 : 24);
      for (int y = 0; y < m->rows; ++y) {
        // The file holds the samples as they stand: red first, where the block has blue first.
        for (int x = 0; x < m->cols; ++x)
          for (int k = 0; k < m->channels(); ++k)
            ASSERT_EQ(dib_row(dib.get(), y)[x * m->channels() + k],
                      m->ptr(y)[x * m->channels() + (m->channels() == 1 ? 0 : 2 - k)])
                << "row " << y << " column " << x;
      }
    }
  }
}

// Kilobytes the decode of bytes grew the peak memory by, measured in a child whose peak is its own;
// -1 when the file was refused.
long DecodePeakGrowth(const std::vector<uint8_t>& bytes) {
  // The figure travels through a pipe because an exit status carries only 8 bits. A result of -2
  // means that the measurement itself failed.
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -2;
  const pid_t child = fork();
  if (child == 0) {
    const long before = PeakKilobytes();
    ImageFileInfo info{};
    Block dib(pictio::Decode(bytes.data(), bytes.size(), &info));
    const long grown = dib == nullptr ? -1 : PeakKilobytes() - before;
    // _exit ends the child at once, so it neither goes on with the remaining tests nor runs the
    // parent's exit handlers.
    _exit(write(pipe_ends[1], &grown, sizeof grown) == sizeof grown ? 0 : 1);
  }
  // The parent has to drop its copy of the write end; otherwise read would wait for ever if the
  // child died without writing.
  close(pipe_ends[1]);
  long grown = -2;
  if (child < 0 || read(pipe_ends[0], &grown, sizeof grown) != sizeof grown) grown = -2;
  close(pipe_ends[0]);
  int status = 0;
  // Collects the child so that no zombie process is left behind.
  if (child > 0) waitpid(child, &status, 0);
  return grown;
}

// Tiled TIFF, CMYK JPEG and JPEG turned by its Exif orientation decode with the picture and a little
// more: one block, a tile or a band of rows besides.
TEST(Codec, TiledCmykAndTurnedPicturesPeakAtThePictureAndLittleMore) {
  cv::Mat colour(3000, 4000, CV_8UC3);
  for (int y = 0; y < colour.rows; ++y)
    for (int x = 0; x < colour.cols; ++x) colour.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(x / 16), uint8_t(y / 24), 77);
  // 4000 x 3000 x 3 bytes are 35156 kB. With the 24 MB allowance the limit is 59732 kB, which a
  // second full copy, 70312 kB in total, would exceed.
  const long picture_kb = static_cast<long>(colour.total() * 3 / 1024);
  std::vector<uint8_t> turned;
  ASSERT_TRUE(cv::imencode(".jpg", colour, turned, {cv::IMWRITE_JPEG_QUALITY, 80}));
  cv::Mat cmyk_samples;
  // Serves only to get four channels of the same size; the colours do not matter, as this test
  // measures memory alone.
  cv::cvtColor(colour, cmyk_samples, cv::COLOR_BGR2BGRA);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"tiled deflate TIFF", OneStripTiff(colour, COMPRESSION_ADOBE_DEFLATE, 0, 256)},
      {"CMYK JPEG", CmykJpeg(cmyk_samples)},
      {"JPEG turned a quarter", WithOrientation(turned, 6)},
      {"JPEG mirrored", WithOrientation(turned, 2)},
  };
  // The large source pictures go before the forks, since their memory would raise the child's
  // starting peak and hide part of the growth.
  colour.release();
  cmyk_samples.release();
  turned.clear();
  for (const Case& c : cases) {
    ASSERT_FALSE(c.bytes.empty()) << c.name;
    const long grown = DecodePeakGrowth(c.bytes);
    // Catches both negative results, a refused file and a failed measurement, which would
    // otherwise pass the upper limit below.
    EXPECT_GE(grown, 0) << c.name << " was refused";
    EXPECT_LE(grown, picture_kb + 24 * 1024) << c.name;
  }
}

// A deflate TIFF of one strip decodes with the picture and a little more, grey or colour: measured in
// a child, whose peak memory is its own.
TEST(Codec, TiffPeakMemoryIsThePictureAndLittleMore) {
  for (int channels : {1, 3}) {
    cv::Mat m(6000, 4000, channels == 1 ? CV_8UC1 : CV_8UC3, cv::Scalar::all(77));
    const std::vector<uint8_t> bytes = OneStripTiff(m, COMPRESSION_ADOBE_DEFLATE);
    ASSERT_FALSE(bytes.empty());
    // For colour 6000 x 4000 x 3 bytes are 70312 kB, so the limit is 94888 kB; two full copies
    // would need 140624 kB.
    const long picture_kb = static_cast<long>(m.total() * m.elemSize() / 1024);
    m.release();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const long before = PeakKilobytes();
      ImageFileInfo info{};
      Block dib(pictio::Decode(bytes.data(), bytes.size(), &info));
      const long grown = PeakKilobytes() - before;
      // The child judges its own figure, so the exit status is enough to report the outcome and no
      // pipe is needed.
      _exit(dib == nullptr ? 1 : grown <= picture_kb + 24 * 1024 ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Separates a child that ended by itself from one killed by a signal, whose exit status would
    // mean nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << channels << " channels: 1 refused, 2 over the picture and 24 MB";
  }
}

// A JPEG file cut short gives the whole picture, the missing part filled in by the JPEG library: every
// pixel is written, whatever the block held before (blocks of all zeros and all ones give the same).
TEST(Codec, JpegCutShortIsFilledInWholly) {
  cv::Mat colour(40, 50, CV_8UC3);
  cv::randu(colour, 0, 255);
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(cv::imencode(".jpg", colour, jpeg));
  // Half the length falls within the compressed data, so the headers and some rows are still
  // there.
  jpeg.resize(jpeg.size() / 2);
  auto filled = [](int& value) {   // the allocator keeps a pointer to the caller's value
    return pictio::BlockAllocator{[](void* c, size_t n) {
                                    void* p = std::malloc(n);
                                    std::memset(p, *static_cast<int*>(c), n);
                                    return p;
                                  },
                                  [](void*, void* block) { std::free(block); }, &value};
  };
  // Two named variables, because each allocator holds a pointer to its value while the picture is
  // decoded.
  int zeros = 0, ones = 0xff;
  ImageFileInfo info{};
  Block a(pictio::Decode(jpeg.data(), jpeg.size(), &info, filled(zeros)));
  Block b(pictio::Decode(jpeg.data(), jpeg.size(), &info, filled(ones)));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->biWidth, 50);
  EXPECT_EQ(a->biHeight, 40);
  // A byte the codec left unwritten would be 0 in one block and 0xff in the other, so equality
  // over the whole block shows that each one was written.
  EXPECT_EQ(std::memcmp(a.get(), b.get(), dib_total_size(a.get())), 0);
  // An incomplete picture returns a block and a text together, so a non-null result does not mean
  // that error_text is empty.
  EXPECT_EQ(std::u16string(info.error_text),
            u"The picture is incomplete: the file ends early and the missing part is filled in.");
}

// A JPEG file that ends before the data of its first row holds nothing of the picture: it is refused
// with its reason at once, not filled in whole (this one, under 200 bytes, claims 16000 x 16000).
TEST(Codec, JpegEndingBeforeItsFirstRowIsRefusedAsIncomplete) {
  for (int channels : {1, 3}) {
    cv::Mat small(16, 16, channels == 1 ? CV_8UC1 : CV_8UC3, cv::Scalar::all(90));
    std::vector<uint8_t> jpeg;
    // Optimised Huffman tables list only the codes in use, which keeps the part before the scan
    // short.
    ASSERT_TRUE(cv::imencode(".jpg", small, jpeg, {cv::IMWRITE_JPEG_OPTIMIZE, 1}));
    size_t sof = 0, sos = 0;
    // The walk stops at the scan header (0xda), because the compressed data behind it has no
    // segment lengths to follow.
    for (size_t i = 2; i + 4 < jpeg.size() && sos == 0; i += 2 + (jpeg[i + 2] << 8 | jpeg[i + 3])) {
      if (jpeg[i + 1] == 0xc0) sof = i;
      if (jpeg[i + 1] == 0xda) sos = i;
    }
    ASSERT_NE(sof, 0u);
    ASSERT_NE(sos, 0u);
    for (size_t at : {sof + 5, sof + 7}) {   // height, then width: 16000 = 0x3e80
      jpeg[at] = 0x3e;
      jpeg[at + 1] = 0x80;
    }
    // Keeps the scan marker, its header and two data bytes. The header length is 8 for grey and 12
    // for three components, so the file ends 12 or 16 bytes after the start of the marker.
    jpeg.resize(sos + 2 + (jpeg[sos + 2] << 8 | jpeg[sos + 3]) + 2);   // two bytes of the scan's data
    ImageFileInfo info{};
    Block dib(pictio::Decode(jpeg.data(), jpeg.size(), &info));
    EXPECT_EQ(dib, nullptr) << channels;
    // The wording differs from that of the filled-in picture above, so the test tells the two
    // outcomes apart by the text as well as by the null.
    EXPECT_EQ(std::u16string(info.error_text),
              u"The picture is incomplete: the file ends before the first of its rows.");
  }
}

// The usual pictures of every format are decoded into the one block the caller's allocator gives; a
// picture found damaged while decoding gives its block back.
TEST(Codec, PicturesAreDecodedIntoOneBlockOfTheCallersAllocator) {
  for (int bits : {8, 24}) {
    // 31 pixels leave padding at both depths: 31 bytes in a row of 32, and 93 in a row of 96.
    Block dib = Pattern(bits, 31, 9);
    for (int32_t format : {pictio::kFormatBmp, pictio::kFormatPng, pictio::kFormatTiff, pictio::kFormatPnm,
                           pictio::kFormatWebp, pictio::kFormatJpeg}) {
      // WebP stores colour pixels only, so an 8-bit picture would not come back with 8 bits.
      if (format == pictio::kFormatWebp && bits == 8) continue;
      SCOPED_TRACE("format " + std::to_string(format) + ", " + std::to_string(bits) + " bits");
      ImageFileInfo info{};
      info.save_option14 = 101;   // lossless WebP
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(pictio::Encode(dib.get(), format, &info, &bytes));
      ImageFileInfo read{};
      CountingBlocks counted;
      Block back(pictio::Decode(bytes.data(), bytes.size(), &read, counted.allocator()));
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(counted.allocations, 1);
      EXPECT_EQ(counted.releases, 0);
      EXPECT_EQ(counted.bytes, dib_total_size(back.get()));
      EXPECT_EQ(back->biBitCount, bits);
      // JPEG changes the pixels, so for it only the block count, size and depth are checked.
      if (format != pictio::kFormatJpeg) {
        EXPECT_TRUE(SamePixels(dib.get(), back.get()));
      }
    }
  }
  // A 16-bit PNG is converted, still into one block of the allocator.
  cv::Mat deep(5, 6, CV_16UC3, cv::Scalar(256 * 10, 256 * 20, 256 * 30));
  std::vector<uint8_t> png;
  ASSERT_TRUE(cv::imencode(".png", deep, png));
  CountingBlocks counted;
  ImageFileInfo info{};
  Block back(pictio::Decode(png.data(), png.size(), &info, counted.allocator()));
  ASSERT_NE(back, nullptr);
  // Unlike the cases above, this one may take a block and return it on the way; what counts is
  // that a single block remains with the caller.
  EXPECT_EQ(counted.allocations - counted.releases, 1);
  EXPECT_EQ(dib_row(back.get(), 4)[2], 30);

  // A JPEG whose frame header is sound but whose data is not: the block made for it goes back.
  Block picture = Pattern(24, 64, 64);
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(pictio::Encode(picture.get(), pictio::kFormatJpeg, &info, &jpeg));
  // Searches for the scan marker directly. Inside compressed data 0xff is followed by a zero or a
  // restart code, so 0xff 0xda cannot turn up there by chance.
  size_t scan = 0;
  for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xff && jpeg[i + 1] == 0xda) scan = i;
  ASSERT_NE(scan, 0u);
  // Changes the low byte of the scan header's length, which is 12 for three components, to 48.
  jpeg[scan + 3] = 0x30;   // a scan header length beyond its components
  CountingBlocks damaged;
  ImageFileInfo failed{};
  EXPECT_EQ(pictio::Decode(jpeg.data(), jpeg.size(), &failed, damaged.allocator()), nullptr);
  EXPECT_EQ(damaged.allocations, damaged.releases);
  EXPECT_NE(failed.error_text[0], 0);
}

TEST(Codec, ExtensionsAndFormatRecords) {
  // The leading dot is optional and case does not matter.
  EXPECT_EQ(pictio::FormatFromExtension(u".JPG"), pictio::kFormatJpeg);
  EXPECT_EQ(pictio::FormatFromExtension(u"Tiff"), pictio::kFormatTiff);
  EXPECT_EQ(pictio::FormatFromExtension(u""), pictio::kFormatUnknown);
  EXPECT_EQ(pictio::FormatFromExtension(u"tft"), pictio::kFormatUnknown);
  int writable_colour = 0;
  // The table ends with a record whose id is 0, so the loop needs no count. A format that can be
  // written and takes colour has to be added to the expected number below.
  for (const pictio::FormatInfo* f = pictio::FormatTable(); f->id != 0; ++f)
    if (f->caps >= 0x80 && (f->kinds & 0x10)) ++writable_colour;
  EXPECT_EQ(writable_colour, 6);
  // The bit 0x80 in caps marks a format that can be written; it has to agree with CanEncode, which
  // refuses HDR in the test above.
  EXPECT_EQ(pictio::FindFormat(pictio::kFormatHdr)->caps & 0x80, 0);
  EXPECT_EQ(pictio::FindFormat(99), nullptr);
  Block grey = Pattern(8);
  // An 8-bit grey picture is no raw mosaic frame, so DNG refuses what JPEG accepts.
  EXPECT_FALSE(pictio::CanEncode(grey.get(), pictio::kFormatDng));
  EXPECT_TRUE(pictio::CanEncode(grey.get(), pictio::kFormatJpeg));
}

}   // namespace
