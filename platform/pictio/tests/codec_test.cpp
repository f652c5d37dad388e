#include "platform/pictio/codec.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "platform/pictio/tests/test_blocks.h"
#include "platform/pictio/options.h"

namespace {

struct Freed {
  void operator()(DibInfoHeader* p) const { std::free(p); }
};
using Block = std::unique_ptr<DibInfoHeader, Freed>;

// A picture with a different value in most pixels; odd width so that every depth pads its rows.
Block Pattern(int bits, int width = 5, int height = 3) {
  Block dib(NewTestBlock(width, height, static_cast<uint16_t>(bits)));
  const size_t used = (static_cast<size_t>(width) * bits + 7) / 8;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = dib_row(dib.get(), y);
    for (size_t i = 0; i < used; ++i) row[i] = static_cast<uint8_t>(y * 37 + i * 11);
    if (bits < 8 && (width * bits) % 8) row[used - 1] &= static_cast<uint8_t>(0xff << (8 - (width * bits) % 8));
  }
  return dib;
}

bool SamePixels(const DibInfoHeader* a, const DibInfoHeader* b) {
  if (a->biWidth != b->biWidth || a->biHeight != b->biHeight || a->biBitCount != b->biBitCount) return false;
  const size_t bytes = dib_stride(a->biWidth, a->biBitCount) * static_cast<size_t>(a->biHeight);
  return std::memcmp(dib_bits(a), dib_bits(b), bytes) == 0 &&
         std::memcmp(dib_colors(a), dib_colors(b), dib_palette_size(a)) == 0;
}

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

class LosslessRoundTrip : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(LosslessRoundTrip, PixelsComeBackUnchanged) {
  const auto [format, bits] = GetParam();
  Block dib = Pattern(bits);
  ImageFileInfo info{};
  pictio::IoptRecord options = pictio::DefaultOptions(format);
  options.webpQuality = 101;   // lossless
  pictio::OptionsToInfo(options, &info);
  Block back = RoundTrip(dib.get(), format, &info);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(SamePixels(dib.get(), back.get()));
}

INSTANTIATE_TEST_SUITE_P(Formats, LosslessRoundTrip,
                         ::testing::Values(LosslessCase{pictio::kFormatBmp, 1}, LosslessCase{pictio::kFormatBmp, 4},
                                           LosslessCase{pictio::kFormatBmp, 8}, LosslessCase{pictio::kFormatBmp, 24},
                                           LosslessCase{pictio::kFormatPng, 8}, LosslessCase{pictio::kFormatPng, 24},
                                           LosslessCase{pictio::kFormatTiff, 8}, LosslessCase{pictio::kFormatTiff, 24},
                                           LosslessCase{pictio::kFormatPnm, 8}, LosslessCase{pictio::kFormatPnm, 24},
                                           LosslessCase{pictio::kFormatWebp, 24}),
                         [](const ::testing::TestParamInfo<LosslessCase>& p) {
                           return "format" + std::to_string(p.param.format) + "_bits" + std::to_string(p.param.bits);
                         });

TEST(Codec, JpegKeepsAGradientCloseAtItsQuality) {
  Block dib(NewTestBlock(64, 48, 24));
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = dib_row(dib.get(), y) + 3 * x;
      p[0] = static_cast<uint8_t>(x * 4), p[1] = static_cast<uint8_t>(y * 5), p[2] = 128;
    }
  ImageFileInfo info{};
  pictio::IoptRecord options = pictio::DefaultOptions(pictio::kFormatJpeg);
  options.jpegQuality = 95;
  pictio::OptionsToInfo(options, &info);
  Block back = RoundTrip(dib.get(), pictio::kFormatJpeg, &info);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->biBitCount, 24);
  int worst = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64 * 3; ++x) worst = std::max(worst, std::abs(dib_row(dib.get(), y)[x] - dib_row(back.get(), y)[x]));
  EXPECT_LT(worst, 12);
}

TEST(Codec, PaletteColourPictureIsWrittenAsItsColours) {
  Block dib = Pattern(4);
  DibRgbQuad* table = dib_colors(dib.get());
  for (int i = 0; i < 16; ++i) table[i] = {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 3), 0};
  ImageFileInfo info{};
  Block back = RoundTrip(dib.get(), pictio::kFormatPng, &info);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->biBitCount, 24);
  const unsigned index = dib_row(dib.get(), 1)[0] >> 4;   // the first pixel of row 1
  EXPECT_EQ(dib_row(back.get(), 1)[0], table[index].rgbBlue);
  EXPECT_EQ(dib_row(back.get(), 1)[1], table[index].rgbGreen);
  EXPECT_EQ(dib_row(back.get(), 1)[2], table[index].rgbRed);
}

TEST(Codec, DamagedInputGivesNullAndAnErrorText) {
  Block dib = Pattern(24, 40, 30);
  const int32_t formats[] = {pictio::kFormatBmp, pictio::kFormatJpeg, pictio::kFormatPng, pictio::kFormatTiff,
                             pictio::kFormatWebp, pictio::kFormatPnm};
  for (int32_t format : formats) {
    std::vector<uint8_t> bytes;
    ImageFileInfo info{};
    ASSERT_TRUE(pictio::Encode(dib.get(), format, &info, &bytes)) << format;
    for (size_t cut : {size_t{0}, size_t{1}, size_t{12}, bytes.size() / 3}) {
      ImageFileInfo read{};
      Block back(pictio::Decode(bytes.data(), cut, &read));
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
  std::memcpy(bmp.data() + 18, &huge, 4);
  std::memcpy(bmp.data() + 22, &huge, 4);
  EXPECT_EQ(pictio::Decode(bmp.data(), bmp.size(), &info), nullptr);
  const uint8_t text[] = "hello, not a picture";
  EXPECT_EQ(pictio::Decode(text, sizeof text, &info), nullptr);
  EXPECT_EQ(info.format_id, pictio::kFormatUnknown);
}

TEST(Codec, HdrIsReadAsATonemappedPictureAndNeverWritten) {
  cv::Mat hdr(8, 8, CV_32FC3, cv::Scalar(0.5f, 2.0f, 8.0f));
  std::vector<uint8_t> bytes;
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
  const size_t bytes = sizeof(DibInfoHeader) + w * h * 2;
  auto* raw = static_cast<DibInfoHeader*>(std::calloc(1, bytes));
  raw->biSize = 40, raw->biWidth = w, raw->biHeight = h, raw->biPlanes = 1, raw->biBitCount = 12;
  std::memcpy(&raw->biCompression, "GRBG", 4);
  auto* samples = reinterpret_cast<uint16_t*>(raw + 1);
  for (int i = 0; i < w * h; ++i) samples[i] = static_cast<uint16_t>(i * 150);
  ImageFileInfo info{};
  info.capture.valid = 1;
  std::strcpy(info.capture.time, "2026:12:15 04:00:00");
  std::strcpy(info.capture.model, "DuskroverM7");
  std::vector<uint8_t> out;
  ASSERT_TRUE(pictio::CanEncode(raw, pictio::kFormatDng));
  ASSERT_TRUE(pictio::Encode(raw, pictio::kFormatDng, &info, &out));

  const std::string path = ::testing::TempDir() + "/frame.dng";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_EQ(std::fwrite(out.data(), 1, out.size(), f), out.size());
  std::fclose(f);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  uint32_t tw = 0, th = 0;
  uint16_t bps = 0, photometric = 0, count = 0;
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
  EXPECT_EQ(bps, 16);
  EXPECT_EQ(photometric, PHOTOMETRIC_CFA);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(std::vector<uint8_t>(pattern, pattern + 4), (std::vector<uint8_t>{1, 0, 2, 1}));
  EXPECT_STREQ(model, "DuskroverM7");
  std::vector<uint16_t> row(w);
  ASSERT_EQ(TIFFReadScanline(tif, row.data(), 2, 0), 1);
  EXPECT_EQ(row[3], samples[2 * w + 3]);
  TIFFClose(tif);
  std::remove(path.c_str());

  std::memcpy(&raw->biCompression, "RGBX", 4);   // not a Bayer mosaic
  EXPECT_FALSE(pictio::CanEncode(raw, pictio::kFormatDng));
  std::free(raw);
}

TEST(Codec, ExtensionsAndFormatRecords) {
  EXPECT_EQ(pictio::FormatFromExtension(u".JPG"), pictio::kFormatJpeg);
  EXPECT_EQ(pictio::FormatFromExtension(u"Tiff"), pictio::kFormatTiff);
  EXPECT_EQ(pictio::FormatFromExtension(u""), pictio::kFormatUnknown);
  EXPECT_EQ(pictio::FormatFromExtension(u"tft"), pictio::kFormatUnknown);
  int writable_colour = 0;
  for (const pictio::FormatInfo* f = pictio::FormatTable(); f->id != 0; ++f)
    if (f->caps >= 0x80 && (f->kinds & 0x10)) ++writable_colour;
  EXPECT_EQ(writable_colour, 6);
  EXPECT_EQ(pictio::FindFormat(pictio::kFormatHdr)->caps & 0x80, 0);
  EXPECT_EQ(pictio::FindFormat(99), nullptr);
  Block grey = Pattern(8);
  EXPECT_FALSE(pictio::CanEncode(grey.get(), pictio::kFormatDng));
  EXPECT_TRUE(pictio::CanEncode(grey.get(), pictio::kFormatJpeg));
}

}   // namespace
