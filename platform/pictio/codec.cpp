#include "platform/pictio/codec.h"

#include <tiffio.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "platform/pictio/picture_block.h"
#include "shared/bayer_rows.h"

// After <cstdio>: the JPEG library's header uses FILE without including it.
#include <jerror.h>
#include <jpeglib.h>

namespace pictio {
namespace {

constexpr uint64_t kMaxPixels = uint64_t{1} << 28;   // 268 M pixels: larger pictures are refused

const ExtFormat kExtensions[] = {
    {u"bmp", kFormatBmp}, {u"dib", kFormatBmp},  {u"jpg", kFormatJpeg},  {u"jpeg", kFormatJpeg}, {u"jpe", kFormatJpeg},
    {u"png", kFormatPng}, {u"tif", kFormatTiff}, {u"tiff", kFormatTiff}, {u"webp", kFormatWebp}, {u"pbm", kFormatPnm},
    {u"pgm", kFormatPnm}, {u"ppm", kFormatPnm},  {u"pnm", kFormatPnm},   {u"dng", kFormatDng},   {u"hdr", kFormatHdr},
    {u"pic", kFormatHdr}, {nullptr, 0},
};

constexpr uint8_t kRead = 0x01, kWrite = 0x80;
constexpr uint8_t kGrey = 0x01, kRaw = 0x02, kColour = 0x10;

const FormatInfo kFormats[] = {
    {kFormatBmp, u"bmp", u"BMP", u"Windows Bitmap", kRead | kWrite, {}, kColour | kGrey, {}},
    {kFormatJpeg, u"jpg", u"JPEG", u"JPEG Image", kRead | kWrite, {}, kColour | kGrey, {}},
    {kFormatPng, u"png", u"PNG", u"Portable Network Graphics", kRead | kWrite, {}, kColour | kGrey, {}},
    {kFormatTiff, u"tif", u"TIFF", u"Tagged Image File", kRead | kWrite, {}, kColour | kGrey, {}},
    {kFormatWebp, u"webp", u"WebP", u"WebP Image", kRead | kWrite, {}, kColour, {}},
    {kFormatPnm, u"ppm", u"PNM", u"Portable Pixmap", kRead | kWrite, {}, kColour | kGrey, {}},
    {kFormatDng, u"dng", u"DNG", u"Digital Negative (raw)", kWrite, {}, kRaw, {}},
    {kFormatHdr, u"hdr", u"HDR", u"Radiance HDR", kRead, {}, 0, {}},
    {0, nullptr, nullptr, nullptr, 0, {}, 0, {}},
};

char16_t Lower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool SameText(std::u16string_view a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != 0; ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return i == a.size() && b[i] == 0;
}

template <typename T>
T ReadLe(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint32_t ReadBe16(const uint8_t* p) {
  return uint32_t{p[0]} << 8 | p[1];
}
uint32_t ReadBe32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The size a picture's header claims, read before any pixel is decoded so that a small file claiming a
// huge picture costs neither the time nor the memory of decoding it.
struct ClaimedSize {
  uint64_t width = 0, height = 0;
  uint32_t tiff_samples = 0, tiff_sample_bits = 0, tiff_photometric = 0;   // TIFF: the first directory's
  uint32_t tiff_extra_samples = 0;                                         // alpha and other extra planes
  uint32_t png_bit_depth = 0, png_colour_type = 0;                         // PNG: the header's
};

// Every frame header of a JPEG file (a file may carry more than one, and decoders differ in which they
// use): the largest claim counts. Segments are walked by their lengths; entropy-coded data is skipped
// to the next marker (a 0xff byte in it is always followed by 0 or a restart marker).
bool JpegSize(const uint8_t* b, size_t n, ClaimedSize* size) {
  bool found = false;
  size_t i = 2;
  while (i + 4 <= n) {
    if (b[i] != 0xff) {
      ++i;   // entropy-coded data
      continue;
    }
    const uint8_t marker = b[i + 1];
    if (marker == 0xff || marker == 0x00 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
      i += marker == 0xff ? 1 : 2;   // fill byte, stuffed zero, restart or standalone marker
      continue;
    }
    if (marker == 0xd9) break;   // end of image
    const size_t length = ReadBe16(b + i + 2);
    if (length < 2 || i + 2 + length > n) break;
    const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (length < 8) return false;
      size->height = std::max<uint64_t>(size->height, ReadBe16(b + i + 5));
      size->width = std::max<uint64_t>(size->width, ReadBe16(b + i + 7));
      found = true;
    }
    i += 2 + length;
  }
  return found;
}

// The ASCII header of a PNM file: magic, width, height (whitespace and '#' comments between).
bool PnmSize(const uint8_t* b, size_t n, ClaimedSize* size) {
  size_t i = 2;
  uint64_t value[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    for (;;) {
      while (i < n && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n' || b[i] == '\v' || b[i] == '\f'))
        ++i;
      if (i < n && b[i] == '#') {
        while (i < n && b[i] != '\n' && b[i] != '\r') ++i;
        continue;
      }
      break;
    }
    if (i >= n || b[i] < '0' || b[i] > '9') return false;
    for (; i < n && b[i] >= '0' && b[i] <= '9'; ++i) {
      value[k] = value[k] * 10 + static_cast<uint64_t>(b[i] - '0');
      if (value[k] > 0xffffffffu) return false;
    }
  }
  size->width = value[0];
  size->height = value[1];
  return true;
}

// Radiance HDR: header lines up to an empty one, then the resolution line ("-Y 512 +X 768").
bool HdrSize(const uint8_t* b, size_t n, ClaimedSize* size) {
  size_t i = 0;
  for (;;) {
    const size_t start = i;
    while (i < n && b[i] != '\n') ++i;
    if (i >= n) return false;
    ++i;
    if (i - start == 1) break;   // the empty line
  }
  uint64_t value[2] = {0, 0};
  char axis[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    while (i < n && b[i] == ' ') ++i;
    if (i + 2 > n || (b[i] != '-' && b[i] != '+') || (b[i + 1] != 'X' && b[i + 1] != 'Y')) return false;
    axis[k] = static_cast<char>(b[i + 1]);
    i += 2;
    while (i < n && b[i] == ' ') ++i;
    if (i >= n || b[i] < '0' || b[i] > '9') return false;
    for (; i < n && b[i] >= '0' && b[i] <= '9'; ++i) {
      value[k] = value[k] * 10 + static_cast<uint64_t>(b[i] - '0');
      if (value[k] > 0xffffffffu) return false;
    }
  }
  if (axis[0] == axis[1]) return false;
  size->width = axis[0] == 'X' ? value[0] : value[1];
  size->height = axis[0] == 'X' ? value[1] : value[0];
  return true;
}

// WebP: the size of the first chunk (extended, lossless or lossy).
bool WebpSize(const uint8_t* b, size_t n, ClaimedSize* size) {
  if (n < 30) return false;
  const uint8_t* c = b + 12;
  const uint8_t* d = c + 8;
  if (std::memcmp(c, "VP8X", 4) == 0) {
    size->width = 1 + (uint64_t{d[4]} | uint64_t{d[5]} << 8 | uint64_t{d[6]} << 16);
    size->height = 1 + (uint64_t{d[7]} | uint64_t{d[8]} << 8 | uint64_t{d[9]} << 16);
    return true;
  }
  if (std::memcmp(c, "VP8L", 4) == 0) {
    if (d[0] != 0x2f) return false;
    const uint32_t bits = ReadLe<uint32_t>(d + 1);
    size->width = 1 + (bits & 0x3fff);
    size->height = 1 + ((bits >> 14) & 0x3fff);
    return true;
  }
  if (std::memcmp(c, "VP8 ", 4) == 0) {
    if (d[3] != 0x9d || d[4] != 0x01 || d[5] != 0x2a) return false;
    size->width = ReadLe<uint16_t>(d + 6) & 0x3fff;
    size->height = ReadLe<uint16_t>(d + 8) & 0x3fff;
    return true;
  }
  return false;
}

// TIFF: the first directory's width and length, through libtiff reading the bytes in memory (it reads
// the directory only, no strip or tile).
struct MemoryReader {
  const uint8_t* bytes;
  size_t size;
  toff_t pos = 0;
};
tsize_t ReaderRead(thandle_t h, tdata_t data, tsize_t count) {
  auto* r = static_cast<MemoryReader*>(h);
  if (count <= 0 || r->pos >= r->size) return 0;
  const size_t n = std::min<size_t>(static_cast<size_t>(count), r->size - static_cast<size_t>(r->pos));
  std::memcpy(data, r->bytes + r->pos, n);
  r->pos += n;
  return static_cast<tsize_t>(n);
}
tsize_t ReaderWrite(thandle_t, tdata_t, tsize_t) {
  return 0;
}
toff_t ReaderSeek(thandle_t h, toff_t off, int whence) {
  auto* r = static_cast<MemoryReader*>(h);
  r->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? r->pos + off : r->size + off;
  return r->pos;
}
int ReaderClose(thandle_t) {
  return 0;
}
toff_t ReaderSize(thandle_t h) {
  return static_cast<MemoryReader*>(h)->size;
}
int ReaderMap(thandle_t, tdata_t*, toff_t*) {
  return 0;
}
void ReaderUnmap(thandle_t, tdata_t, toff_t) {}
// Errors and warnings of the size read stay with it (returning 1 keeps libtiff's global handlers out).
int QuietTiff(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// libtiff reading through `reader` and its procedures, with its errors and warnings kept quiet; null
// when the file does not open.
TIFF* OpenQuietTiff(thandle_t reader, TIFFReadWriteProc read, TIFFSeekProc seek, TIFFSizeProc size) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTiff, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTiff, nullptr);
  TIFF* tif = TIFFClientOpenExt("picture", "rm", reader, read, ReaderWrite, seek, ReaderClose, size, ReaderMap,
                                ReaderUnmap, options);
  TIFFOpenOptionsFree(options);
  return tif;
}

bool TiffSize(const uint8_t* b, size_t n, ClaimedSize* size) {
  MemoryReader reader{b, n};
  TIFF* tif = OpenQuietTiff(&reader, ReaderRead, ReaderSeek, ReaderSize);
  uint32_t width = 0, height = 0;
  const bool ok = tif != nullptr && TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
                  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) == 1;
  uint16_t samples = 0, sample_bits = 0, photometric = 0, extra = 0;
  if (ok) {
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &sample_bits);
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1) photometric = 0xffff;
    uint16_t* extra_types = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra, &extra_types) != 1) extra = 0;
  }
  if (tif != nullptr) TIFFClose(tif);
  size->width = width;
  size->height = height;
  size->tiff_samples = samples;
  size->tiff_sample_bits = sample_bits;
  size->tiff_photometric = photometric;
  size->tiff_extra_samples = extra;
  return ok;
}

bool HeaderSize(const uint8_t* b, size_t n, int32_t format, ClaimedSize* size) {
  switch (format) {
    case kFormatBmp: {
      if (n < 14 + 12) return false;
      const uint32_t header_size = ReadLe<uint32_t>(b + 14);
      if (header_size == 12) {
        size->width = ReadLe<uint16_t>(b + 18);
        size->height = ReadLe<uint16_t>(b + 20);
        return true;
      }
      if (header_size < 40 || n < 14 + 40) return false;
      const int64_t width = ReadLe<int32_t>(b + 18), height = ReadLe<int32_t>(b + 22);
      size->width = static_cast<uint64_t>(width < 0 ? -width : width);
      size->height = static_cast<uint64_t>(height < 0 ? -height : height);
      return true;
    }
    case kFormatJpeg: return JpegSize(b, n, size);
    case kFormatPng:
      if (n < 24 || std::memcmp(b + 12, "IHDR", 4) != 0) return false;
      size->width = ReadBe32(b + 16);
      size->height = ReadBe32(b + 20);
      if (n >= 26) {
        size->png_bit_depth = b[24];
        size->png_colour_type = b[25];
      }
      return true;
    case kFormatTiff: return TiffSize(b, n, size);
    case kFormatWebp: return WebpSize(b, n, size);
    case kFormatPnm: return PnmSize(b, n, size);
    case kFormatHdr: return HdrSize(b, n, size);
    default: return false;
  }
}

// What the file holds that its picture (8 bits a sample, no transparency) cannot: the header's word.
int32_t HeldBeyond(const ClaimedSize& c) {
  int32_t held = 0;
  if (c.tiff_sample_bits > 8 || c.png_bit_depth > 8) held |= kHeldDeeperSamples;
  if (c.tiff_extra_samples > 0 || c.png_colour_type == 4 || c.png_colour_type == 6) held |= kHeldTransparency;
  return held;
}

int32_t Sniff(const uint8_t* b, size_t n) {
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') return kFormatBmp;
  if (n >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff) return kFormatJpeg;
  if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) return kFormatPng;
  if (n >= 4 && (std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0)) return kFormatTiff;
  if (n >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0) return kFormatWebp;
  if (n >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6') return kFormatPnm;
  if (n >= 2 && b[0] == '#' && b[1] == '?') return kFormatHdr;
  return kFormatUnknown;
}

// A block of the allocator with its header, a zeroed colour table and zeroed row ends; the caller
// writes every pixel, so the rows themselves are left as the allocator gives them.
DibInfoHeader* NewBlock(int width, int height, int bits, const BlockAllocator& blocks) {
  DibInfoHeader h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<uint16_t>(bits);
  h.biClrUsed = bits <= 8 ? 1u << bits : 0;
  const size_t total = dib_total_size(&h);
  if (total == 0) return nullptr;
  const size_t stride = dib_stride(width, bits);
  h.biSizeImage = static_cast<uint32_t>(stride * static_cast<size_t>(height));
  auto* dib = static_cast<DibInfoHeader*>(blocks.alloc(blocks.context, total));
  if (dib == nullptr) return nullptr;
  *dib = h;
  std::memset(dib_colors(dib), 0, dib_palette_size(dib));
  const size_t used = (static_cast<size_t>(width) * static_cast<size_t>(bits) + 7) / 8;
  if (used != stride)
    for (int y = 0; y < height; ++y) std::memset(dib_row(dib, y) + used, 0, stride - used);
  return dib;
}

void Release(const BlockAllocator& blocks, DibInfoHeader* dib) {
  if (dib != nullptr) blocks.release(blocks.context, dib);
}

void SetGreyRamp(DibInfoHeader* dib) {
  DibRgbQuad* table = dib_colors(dib);
  for (int i = 0; i < 256; ++i) table[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
}

// Copies an 8-bit grey or BGR matrix of the block's size into its rows, bottom row last.
void CopyMatRows(const cv::Mat& m, DibInfoHeader* dib) {
  const size_t row_bytes = static_cast<size_t>(m.cols) * m.channels();
  for (int y = 0; y < m.rows; ++y) std::memcpy(dib_row(dib, y), m.ptr(y), row_bytes);
}

// A packed DIB from an 8-bit grey or BGR matrix.
DibInfoHeader* DibFromMat(const cv::Mat& m, const BlockAllocator& blocks) {
  const int bits = m.channels() == 1 ? 8 : 24;
  DibInfoHeader* dib = NewBlock(m.cols, m.rows, bits, blocks);
  if (dib == nullptr) return nullptr;
  if (bits == 8) SetGreyRamp(dib);
  CopyMatRows(m, dib);
  return dib;
}

// The picture of any decoded matrix as 8-bit grey or BGR.
cv::Mat ToDisplayable(cv::Mat m, int32_t format) {
  if (format == kFormatHdr || m.depth() == CV_32F || m.depth() == CV_64F) {
    cv::Mat f;
    m.convertTo(f, CV_32F);
    if (f.channels() == 3) cv::createTonemap(2.2f)->process(f, f);
    f.convertTo(m, CV_8U, 255.0);
  } else if (m.depth() == CV_16U) {
    m.convertTo(m, CV_8U, 1.0 / 257.0);
  } else if (m.depth() != CV_8U) {
    m.convertTo(m, CV_8U);
  }
  if (m.channels() == 4) cv::cvtColor(m, m, cv::COLOR_BGRA2BGR);
  if (m.channels() == 2) cv::cvtColor(m, m, cv::COLOR_GRAY2BGR);   // grey plus alpha: the grey part
  return m;
}

// BMP files whose pixel layout a packed DIB holds as it is (1, 4, 8, 24 bits, no compression).
DibInfoHeader* DecodeBmp(const uint8_t* b, size_t n, const BlockAllocator& blocks) {
  if (n < 14 + 12) return nullptr;
  const uint32_t offset = ReadLe<uint32_t>(b + 10);
  const uint32_t header_size = ReadLe<uint32_t>(b + 14);
  if (header_size < 12 || header_size > n - 14) return nullptr;
  int64_t width, height;
  unsigned bits, compression = 0, clr_used = 0, entry = 4;
  int32_t xppm = 0, yppm = 0;
  if (header_size == 12) {
    width = ReadLe<uint16_t>(b + 18);
    height = ReadLe<uint16_t>(b + 20);
    bits = ReadLe<uint16_t>(b + 24);
    entry = 3;
  } else {
    if (header_size < 40) return nullptr;
    width = ReadLe<int32_t>(b + 18);
    height = ReadLe<int32_t>(b + 22);
    bits = ReadLe<uint16_t>(b + 28);
    compression = ReadLe<uint32_t>(b + 30);
    xppm = ReadLe<int32_t>(b + 38);
    yppm = ReadLe<int32_t>(b + 42);
    clr_used = ReadLe<uint32_t>(b + 46);
  }
  const bool top_down = height < 0;
  height = top_down ? -height : height;
  if (compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24)) return nullptr;
  if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxPixels)
    return nullptr;
  const unsigned full = bits <= 8 ? 1u << bits : 0;
  const unsigned colours = clr_used != 0 && clr_used <= full ? clr_used : full;
  const size_t table_at = 14 + header_size;
  const size_t stride = dib_stride(width, static_cast<int>(bits));
  if (table_at + size_t{colours} * entry > n || offset > n || stride * static_cast<size_t>(height) > n - offset)
    return nullptr;
  DibInfoHeader* dib = NewBlock(static_cast<int>(width), static_cast<int>(height), static_cast<int>(bits), blocks);
  if (dib == nullptr) return nullptr;
  dib->biXPelsPerMeter = xppm;
  dib->biYPelsPerMeter = yppm;
  DibRgbQuad* table = dib_colors(dib);
  for (unsigned i = 0; i < colours; ++i) {
    const uint8_t* e = b + table_at + size_t{i} * entry;
    table[i] = {e[0], e[1], e[2], 0};
  }
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* src = b + offset + stride * static_cast<size_t>(top_down ? height - 1 - y : y);
    std::memcpy(dib_bits(dib) + stride * static_cast<size_t>(y), src, stride);   // bottom row first
  }
  return dib;
}

// The orientation an Exif block at byte 0 of t (a TIFF header and its first directory) records: 1
// without the tag, 0 when the block cannot be read.
int ExifOrientation(const uint8_t* t, size_t n) {
  if (n < 8) return 0;
  const bool le = t[0] == 'I' && t[1] == 'I';
  if (!le && !(t[0] == 'M' && t[1] == 'M')) return 0;
  auto u16 = [t, le](size_t at) { return le ? uint32_t{t[at]} | uint32_t{t[at + 1]} << 8 : ReadBe16(t + at); };
  auto u32 = [&u16, le](size_t at) { return le ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
  if (u16(2) != 42) return 0;
  const size_t ifd = u32(4);
  if (ifd > n || n - ifd < 2) return 0;
  const size_t count = u16(ifd);
  if ((n - ifd - 2) / 12 < count) return 0;
  for (size_t k = 0; k < count; ++k) {
    const size_t e = ifd + 2 + 12 * k;
    if (u16(e) != 0x0112) continue;
    return u16(e + 2) == 3 ? static_cast<int>(u16(e + 8)) : 0;   // one SHORT
  }
  return 1;
}

// The Exif orientation of a JPEG file from the segments before its first scan: 1 without one, 0 when
// an Exif segment is there but cannot be read.
int JpegOrientation(const uint8_t* b, size_t n) {
  size_t i = 2;
  while (i + 4 <= n && b[i] == 0xff) {
    const uint8_t marker = b[i + 1];
    if (marker == 0xff) {
      ++i;   // fill byte
      continue;
    }
    if (marker == 0xda || marker == 0xd9) break;   // start of scan, end of image
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      i += 2;
      continue;
    }
    const size_t length = ReadBe16(b + i + 2);
    if (length < 2 || i + 2 + length > n) return 0;
    if (marker == 0xe1 && length >= 8 && std::memcmp(b + i + 4, "Exif\0\0", 6) == 0)
      return ExifOrientation(b + i + 10, length - 8);
    i += 2 + length;
  }
  return 1;
}

struct JpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  bool cut_short = false;   // the data ended early: the library filled in the rest
};
[[noreturn]] void JpegFail(j_common_ptr c) {
  std::longjmp(reinterpret_cast<JpegErrors*>(c->err)->jump, 1);
}
void JpegQuiet(j_common_ptr) {}   // warnings (a file cut short, say) are not printed

// A file whose data ends early is noted, for the caller to say so.
void JpegNote(j_common_ptr c, int level) {
  if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegErrors*>(c->err)->cut_short = true;
}

// Whether the data of a sequential picture of one Huffman-coded scan can hold its first row of blocks:
// every block takes at least two bits (its DC difference and its end of block). A file that ends
// before it holds nothing of the picture, and is refused before the block is allocated (a few hundred
// bytes can claim a picture of hundreds of megabytes that would be filled in whole).
bool HoldsFirstRowOfBlocks(const jpeg_decompress_struct& cinfo) {
  if (cinfo.progressive_mode || cinfo.arith_code || cinfo.comps_in_scan != cinfo.num_components) return true;
  const uint64_t bits = uint64_t{cinfo.MCUs_per_row} * static_cast<uint64_t>(cinfo.blocks_in_MCU) * 2;
  return uint64_t{cinfo.src->bytes_in_buffer} * 8 >= bits;
}

enum class Direct { kDecoded, kFailed, kNotTaken };

// The state of one direct JPEG decode. Whatever the error handler's jump must see lives here and is
// changed only by ReadJpegRows, never in the frame that jumps.
struct JpegDecode {
  jpeg_decompress_struct cinfo{};
  JpegErrors errors{};
  DibInfoHeader* dib = nullptr;
  std::vector<uint8_t> band, converted;   // rows decoded, and converted from CMYK, before they are placed
  bool complete = false;                  // every row is read: an error after it keeps the picture
  // The outcome, kept here rather than in a local of the frame that jumps (whose value after the
  // jump is not defined).
  Direct result = Direct::kFailed;
};

// Where the pixel at (x, y) of a picture w x h (top row first) goes in the picture the Exif orientation
// (1 to 8) makes of it: mirrored, turned half round, or turned a quarter either way (width and height
// swapped from 5 on).
struct Placed {
  uint32_t x, y;
};
Placed Orient(int orientation, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  switch (orientation) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {h - 1 - y, x};
    case 7: return {h - 1 - y, w - 1 - x};
    case 8: return {y, w - 1 - x};
    default: return {x, y};
  }
}

// Rows of four-channel CMYK samples as blue-green-red, as the general decode converts them.
void CmykToBgr(const uint8_t* cmyk, uint8_t* bgr, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, cmyk += 4, bgr += 3) {
    const int k = cmyk[3];
    bgr[2] = static_cast<uint8_t>(k - ((255 - cmyk[0]) * k >> 8));
    bgr[1] = static_cast<uint8_t>(k - ((255 - cmyk[1]) * k >> 8));
    bgr[0] = static_cast<uint8_t>(k - ((255 - cmyk[2]) * k >> 8));
  }
}

// The rows of a band (top row first, `channels` bytes a pixel) put where the orientation places them.
void PlaceBand(const uint8_t* band, uint32_t first, uint32_t rows, uint32_t w, uint32_t h, int channels,
               int orientation, DibInfoHeader* dib) {
  const size_t row_bytes = size_t{w} * static_cast<size_t>(channels);
  for (uint32_t r = 0; r < rows; ++r) {
    const uint8_t* src = band + row_bytes * r;
    const uint32_t y = first + r;
    if (orientation <= 4) {   // a row stays a row
      const Placed start = Orient(orientation, 0, y, w, h);
      uint8_t* out = dib_row(dib, static_cast<int32_t>(start.y));
      if (orientation == 1 || orientation == 4) {
        std::memcpy(out, src, row_bytes);
      } else {
        for (uint32_t x = 0; x < w; ++x)
          std::memcpy(out + size_t{w - 1 - x} * static_cast<size_t>(channels), src + size_t{x} * channels, channels);
      }
      continue;
    }
    for (uint32_t x = 0; x < w; ++x) {   // a row becomes a column
      const Placed at = Orient(orientation, x, y, w, h);
      std::memcpy(dib_row(dib, static_cast<int32_t>(at.y)) + size_t{at.x} * static_cast<size_t>(channels),
                  src + size_t{x} * channels, channels);
    }
  }
}

Direct ReadJpegRows(JpegDecode& d, const uint8_t* b, size_t n, int orientation, ImageFileInfo* info,
                    const BlockAllocator& blocks) {
  jpeg_decompress_struct& cinfo = d.cinfo;
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, b, static_cast<unsigned long>(n));
  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.num_components != 1 && cinfo.num_components != 3 && cinfo.num_components != 4) return Direct::kNotTaken;
  const bool cmyk = cinfo.num_components == 4;
  // A preview is a colour picture at half size, as the general decode makes it.
  const bool preview = info != nullptr && info->preview;
  const bool grey = cinfo.num_components == 1 && !preview;
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
  if (preview) {
    cinfo.scale_num = 1;
    cinfo.scale_denom = 2;
  }
  jpeg_start_decompress(&cinfo);
  const uint64_t w = cinfo.output_width, h = cinfo.output_height;
  if (w == 0 || h == 0 || w * h > kMaxPixels || cinfo.output_components != (grey ? 1 : cmyk ? 4 : 3)) {
    SetError(info, u"The picture is damaged or too large.");
    return Direct::kFailed;
  }
  if (!HoldsFirstRowOfBlocks(cinfo)) {
    SetError(info, u"The picture is incomplete: the file ends before the first of its rows.");
    return Direct::kFailed;
  }
  const bool turned = orientation >= 5;
  d.dib = NewBlock(static_cast<int>(turned ? h : w), static_cast<int>(turned ? w : h), grey ? 8 : 24, blocks);
  if (d.dib == nullptr) {
    SetError(info, u"Not enough memory for the picture.");
    return Direct::kFailed;
  }
  if (grey) SetGreyRamp(d.dib);
  const int channels = grey ? 1 : 3;
  if (orientation == 1 && !cmyk) {   // straight into the block's rows
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = dib_row(d.dib, static_cast<int32_t>(cinfo.output_scanline));
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
  } else {
    // A band of rows as the library gives them, then converted and placed: the block and a few rows.
    constexpr uint32_t kBand = 16;
    const size_t decoded_row = static_cast<size_t>(w) * static_cast<size_t>(cinfo.output_components);
    const size_t placed_row = static_cast<size_t>(w) * static_cast<size_t>(channels);
    d.band.assign(decoded_row * kBand, 0);
    if (cmyk) d.converted.assign(placed_row * kBand, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
      const uint32_t first = cinfo.output_scanline;
      uint32_t rows = 0;
      while (rows < kBand && cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = d.band.data() + decoded_row * rows;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
          SetError(info, u"The picture is damaged.");
          return Direct::kFailed;
        }
        ++rows;
      }
      const uint8_t* placed = d.band.data();
      if (cmyk) {
        CmykToBgr(d.band.data(), d.converted.data(), static_cast<size_t>(w) * rows);
        placed = d.converted.data();
      }
      PlaceBand(placed, first, rows, static_cast<uint32_t>(w), static_cast<uint32_t>(h), channels, orientation, d.dib);
    }
  }
  d.complete = true;
  jpeg_finish_decompress(&cinfo);
  return Direct::kDecoded;
}

// JPEG files of one, three or four (CMYK) components, decoded by the JPEG library straight into the
// rows of the block (bottom row last, blue-green-red, as the block stores them), or through a band of
// a few rows where the samples are converted (CMYK) or the Exif orientation mirrors or turns the
// picture: no picture-sized buffer besides the block. An Exif segment that cannot be read is left to
// the general decode. A damaged file is refused as the general decode refuses it: an error while the
// rows are read fails, a warning (data cut short, filled in by the library) does not, nor an error
// after the last row.
Direct DecodeJpegDirect(const uint8_t* b, size_t n, ImageFileInfo* info, const BlockAllocator& blocks,
                        DibInfoHeader** out) {
  *out = nullptr;
  const int orientation = JpegOrientation(b, n);
  if (orientation < 1 || orientation > 8) return Direct::kNotTaken;
  if (n > std::numeric_limits<unsigned long>::max()) return Direct::kNotTaken;
  JpegDecode d;
  d.cinfo.err = jpeg_std_error(&d.errors.mgr);
  d.errors.mgr.error_exit = JpegFail;
  d.errors.mgr.output_message = JpegQuiet;
  d.errors.mgr.emit_message = JpegNote;
  if (setjmp(d.errors.jump) == 0) {
    d.result = ReadJpegRows(d, b, n, orientation, info, blocks);
  } else if (d.complete) {
    d.result = Direct::kDecoded;
  } else {
    SetError(info, u"The picture is damaged.");
  }
  // A picture that opens with rows filled in by the library says so: the text is a note beside the
  // picture, for the caller to show.
  if (d.result == Direct::kDecoded && d.errors.cut_short)
    SetError(info, u"The picture is incomplete: the file ends early and the missing part is filled in.");
  jpeg_destroy_decompress(&d.cinfo);
  if (d.result == Direct::kDecoded) {
    *out = d.dib;
  } else {
    Release(blocks, d.dib);
  }
  return d.result;
}

// Blue-green-red pixels from red-green-blue ones (in may be out): the channels of each pixel turned
// round, sixteen pixels a byte permute where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__)
#pragma GCC diagnostic push
#if !defined(__clang__)   // the compiler's AVX-512 headers start the permute from an undefined register
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t SwapRedBlueVbmi(const uint8_t* in, uint8_t* out,
                                                                              size_t pixels) {
  alignas(64) uint8_t order[64];
  for (int k = 0; k < 64; ++k) order[k] = static_cast<uint8_t>(k < 48 ? k / 3 * 3 + 2 - k % 3 : k);
  const __m512i pick = _mm512_load_si512(order);
  constexpr __mmask64 kBytes = (__mmask64{1} << 48) - 1;   // sixteen pixels; the bytes beyond are not read
  size_t p = 0;
  for (; p + 16 <= pixels; p += 16) {
    const __m512i v = _mm512_maskz_loadu_epi8(kBytes, in + 3 * p);
    _mm512_mask_storeu_epi8(out + 3 * p, kBytes, _mm512_permutexvar_epi8(pick, v));
  }
  return p;
}
#pragma GCC diagnostic pop
#endif

void SwapRedBlue(const uint8_t* in, uint8_t* out, size_t pixels) {
  size_t p = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool vbmi = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  if (vbmi) p = SwapRedBlueVbmi(in, out, pixels);
#endif
  for (; p < pixels; ++p) {
    const uint8_t red = in[3 * p], green = in[3 * p + 1], blue = in[3 * p + 2];
    out[3 * p] = blue;
    out[3 * p + 1] = green;
    out[3 * p + 2] = red;
  }
}

// Uncompressed strips lie in the file as the rows themselves: each row goes from the file's bytes
// straight into its row of the block (the channels turned round for colour), in one pass, where libtiff
// would copy every strip into its buffer and every row out of that. `put(offset, row)` puts the row at
// that offset of the file into a row of the block. False when some strip does not hold its rows inside
// the file's `n` bytes (nothing is written then, and libtiff's reading decides), or when a row could
// not be read.
template <typename Put>
bool CopyPlainStrips(TIFF* tif, uint64_t n, uint32_t width, uint32_t height, uint32_t rows_per_strip, bool grey,
                     DibInfoHeader* dib, Put&& put) {
  const uint64_t row_bytes = uint64_t{width} * (grey ? 1 : 3);
  const uint64_t strips = (uint64_t{height} + rows_per_strip - 1) / rows_per_strip;
  if (strips > TIFFNumberOfStrips(tif)) return false;
  for (uint64_t s = 0; s < strips; ++s) {
    const uint64_t rows = std::min<uint64_t>(rows_per_strip, height - s * rows_per_strip);
    const uint64_t offset = TIFFGetStrileOffset(tif, static_cast<uint32_t>(s));
    const uint64_t count = TIFFGetStrileByteCount(tif, static_cast<uint32_t>(s));
    if (count < rows * row_bytes || offset > n || n - offset < rows * row_bytes) return false;
  }
  for (uint64_t s = 0; s < strips; ++s) {
    uint64_t at = TIFFGetStrileOffset(tif, static_cast<uint32_t>(s));
    const uint64_t first = s * rows_per_strip, last = std::min<uint64_t>(height, first + rows_per_strip);
    for (uint64_t y = first; y < last; ++y, at += row_bytes)
      if (!put(at, dib_row(dib, static_cast<int32_t>(y)))) return false;
  }
  return true;
}

// The rows of a tiled TIFF file: each tile read into one tile-sized buffer, its rows copied into the
// block's. False when a tile cannot be read.
bool ReadTiles(TIFF* tif, uint32_t width, uint32_t height, uint32_t tile_w, uint32_t tile_h, int samples,
               std::vector<uint8_t>& tile, DibInfoHeader* dib) {
  const size_t tile_row = size_t{tile_w} * static_cast<size_t>(samples);
  for (uint32_t ty = 0; ty < height; ty += tile_h) {
    for (uint32_t tx = 0; tx < width; tx += tile_w) {
      if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0) return false;
      const uint32_t across = std::min(tile_w, width - tx), down = std::min(tile_h, height - ty);
      for (uint32_t y = 0; y < down; ++y)
        std::memcpy(dib_row(dib, static_cast<int32_t>(ty + y)) + size_t{tx} * static_cast<size_t>(samples),
                    tile.data() + tile_row * y, size_t{across} * static_cast<size_t>(samples));
    }
  }
  return true;
}

// Whether the first directory is one that CopyPlainStrips reads: 8-bit grey (black at zero) or RGB
// samples in uncompressed strips, top row first.
bool PlainTiff(TIFF* tif, uint32_t* width, uint32_t* height, bool* grey, uint32_t* rows_per_strip) {
  uint16_t samples = 0, sample_bits = 0, photometric = 0, planar = 0, orientation = 0, format = 0;
  uint16_t compression = 0, fill_order = 0;
  const bool plain =
      TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, width) == 1 && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, height) == 1 &&
      TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) == 1 &&
      TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples) == 1 &&
      TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &sample_bits) == 1 &&
      TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar) == 1 &&
      TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation) == 1 &&
      TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format) == 1 &&
      TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression) == 1 &&
      TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fill_order) == 1 &&
      TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, rows_per_strip) == 1 && !TIFFIsTiled(tif) && sample_bits == 8 &&
      format == SAMPLEFORMAT_UINT && orientation == ORIENTATION_TOPLEFT && compression == COMPRESSION_NONE &&
      fill_order == FILLORDER_MSB2LSB && *rows_per_strip != 0 && (samples == 1 || planar == PLANARCONFIG_CONTIG) &&
      ((samples == 1 && photometric == PHOTOMETRIC_MINISBLACK) || (samples == 3 && photometric == PHOTOMETRIC_RGB)) &&
      *width != 0 && *height != 0 && uint64_t{*width} * *height <= kMaxPixels &&
      static_cast<uint64_t>(TIFFScanlineSize64(tif)) == uint64_t{*width} * samples;
  *grey = samples == 1;
  return plain;
}

// libtiff's reads of a file through a ByteSource.
struct SourceReader {
  const ByteSource* source;
  toff_t pos = 0;
};
tsize_t SourceRead(thandle_t h, tdata_t data, tsize_t count) {
  auto* r = static_cast<SourceReader*>(h);
  if (count <= 0 || r->pos >= r->source->size) return 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(count), r->source->size - r->pos));
  if (!r->source->read(r->source->context, r->pos, data, n)) return 0;
  r->pos += n;
  return static_cast<tsize_t>(n);
}
toff_t SourceSeek(thandle_t h, toff_t off, int whence) {
  auto* r = static_cast<SourceReader*>(h);
  r->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? r->pos + off : r->source->size + off;
  return r->pos;
}
toff_t SourceSize(thandle_t h) {
  return static_cast<SourceReader*>(h)->source->size;
}

// TIFF files of 8-bit grey (black at zero) or RGB samples in strips or tiles, decoded by libtiff a row
// or a tile at a time straight into the rows of the block: the picture, one strip's compressed bytes
// and at most one tile, where the general decode holds a second copy of the picture in four channels
// besides. Other layouts and orientations are left to the general decode. A tile larger than the
// picture by more than a few megabytes is refused: it would be held whole besides the picture.
Direct DecodeTiffDirect(const uint8_t* b, size_t n, ImageFileInfo* info, const BlockAllocator& blocks,
                        DibInfoHeader** out) {
  *out = nullptr;
  MemoryReader reader{b, n};
  TIFF* tif = OpenQuietTiff(&reader, ReaderRead, ReaderSeek, ReaderSize);
  if (tif == nullptr) return Direct::kNotTaken;
  uint32_t width = 0, height = 0, tile_w = 0, tile_h = 0;
  uint16_t samples = 0, sample_bits = 0, photometric = 0, planar = 0, orientation = 0, format = 0;
  const bool tiled = TIFFIsTiled(tif) != 0;
  const bool taken =
      TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) == 1 &&
      TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) == 1 &&
      TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples) == 1 &&
      TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &sample_bits) == 1 &&
      TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar) == 1 &&
      TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation) == 1 &&
      TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format) == 1 &&
      (!tiled || (TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_w) == 1 &&
                  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_h) == 1 && tile_w != 0 && tile_h != 0)) &&
      sample_bits == 8 && format == SAMPLEFORMAT_UINT && orientation == ORIENTATION_TOPLEFT &&
      (samples == 1 || planar == PLANARCONFIG_CONTIG) &&
      ((samples == 1 && photometric == PHOTOMETRIC_MINISBLACK) || (samples == 3 && photometric == PHOTOMETRIC_RGB)) &&
      width != 0 && height != 0 && uint64_t{width} * height <= kMaxPixels;
  const bool grey = samples == 1;
  const uint64_t tile_bytes = uint64_t{tile_w} * tile_h * samples;
  DibInfoHeader* dib = nullptr;
  std::vector<uint8_t> tile;
  bool ok = taken;
  if (ok && tiled) {
    constexpr uint64_t kTileBeyondPicture = uint64_t{16} << 20;
    ok = static_cast<uint64_t>(TIFFTileSize64(tif)) == tile_bytes &&
         tile_bytes <= uint64_t{width} * height * samples + kTileBeyondPicture;
    if (!ok) SetError(info, u"The picture is damaged: its tiles do not fit the picture.");
  }
  if (ok) {
    dib = NewBlock(static_cast<int>(width), static_cast<int>(height), grey ? 8 : 24, blocks);
    if (dib == nullptr) SetError(info, u"Not enough memory for the picture.");
    ok = dib != nullptr;
  }
  if (ok && grey) SetGreyRamp(dib);
  if (ok && tiled) {
    tile.resize(static_cast<size_t>(tile_bytes));
    ok = ReadTiles(tif, width, height, tile_w, tile_h, samples, tile, dib);
    for (uint32_t y = 0; ok && !grey && y < height; ++y) {
      uint8_t* row = dib_row(dib, static_cast<int32_t>(y));
      SwapRedBlue(row, row, width);
    }
  } else if (ok) {
    ok = static_cast<uint64_t>(TIFFScanlineSize64(tif)) == uint64_t{width} * samples;
    uint16_t compression = 0, fill_order = 0;
    uint32_t rows_per_strip = 0;
    const bool plain =
        ok && TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression) == 1 && compression == COMPRESSION_NONE &&
        TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fill_order) == 1 && fill_order == FILLORDER_MSB2LSB &&
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip) == 1 && rows_per_strip != 0 &&
        CopyPlainStrips(tif, n, width, height, rows_per_strip, grey, dib, [&](uint64_t at, uint8_t* row) {
          if (grey) {
            std::memcpy(row, b + at, width);
          } else {
            SwapRedBlue(b + at, row, width);
          }
          return true;
        });
    for (uint32_t y = 0; ok && !plain && y < height; ++y) {
      uint8_t* row = dib_row(dib, static_cast<int32_t>(y));
      ok = TIFFReadScanline(tif, row, y, 0) == 1;
      if (ok && !grey) SwapRedBlue(row, row, width);
    }
  }
  TIFFClose(tif);
  if (!taken) return Direct::kNotTaken;
  if (!ok) {
    if (dib != nullptr) SetError(info, u"The picture is damaged or incomplete: its rows cannot be read.");
    Release(blocks, dib);
    return Direct::kFailed;
  }
  *out = dib;
  return Direct::kDecoded;
}

// The rows of a block filled top row first put in the block's order, bottom row first, in place.
void ReverseRows(DibInfoHeader* dib, std::vector<uint8_t>& spare) {
  const size_t stride = dib_stride(dib->biWidth, dib->biBitCount);
  spare.resize(stride);
  uint8_t* bits = dib_bits(dib);
  for (int32_t top = 0, bottom = dib->biHeight - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = bits + stride * static_cast<size_t>(top);
    uint8_t* b = bits + stride * static_cast<size_t>(bottom);
    std::memcpy(spare.data(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, spare.data(), stride);
  }
}

// The picture the general decode will most likely give, from the file's header: its size, and grey
// (8 bits) or colour (24 bits) at 8 bits a channel. Only a guess, to decode into the final block; a
// decode that gives something else is converted into a block of its own.
bool GuessLayout(const uint8_t* b, size_t n, int32_t format, const ClaimedSize& claimed, bool preview, int* width,
                 int* height, int* bits) {
  bool grey = false;
  switch (format) {
    case kFormatJpeg: {
      const int orientation = JpegOrientation(b, n);
      if (orientation >= 5 && orientation <= 8) return false;   // turned: the other way round
      for (size_t i = 2; i + 10 <= n;) {                        // the first frame header's component count
        if (b[i] != 0xff) return false;
        const uint8_t marker = b[i + 1];
        const size_t length = ReadBe16(b + i + 2);
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
          grey = b[i + 9] == 1;
          break;
        }
        if (length < 2) return false;
        i += 2 + length;
      }
      if (preview) {
        *width = static_cast<int>((claimed.width + 1) / 2);
        *height = static_cast<int>((claimed.height + 1) / 2);
        *bits = 24;
        return true;
      }
      break;
    }
    case kFormatPng: {
      if (n < 26) return false;
      const uint8_t depth = b[24], colour = b[25];
      if (depth == 16) return false;
      grey = colour == 0 || colour == 4;
      break;
    }
    case kFormatPnm: grey = b[1] == '1' || b[1] == '2' || b[1] == '4' || b[1] == '5'; break;
    case kFormatTiff:
      if (claimed.tiff_sample_bits != 8) return false;
      grey = claimed.tiff_samples == 1 &&
             (claimed.tiff_photometric == PHOTOMETRIC_MINISBLACK || claimed.tiff_photometric == PHOTOMETRIC_MINISWHITE);
      break;
    case kFormatWebp: break;
    default: return false;   // BMP kinds of its own, HDR (floating point)
  }
  *width = static_cast<int>(claimed.width);
  *height = static_cast<int>(claimed.height);
  *bits = grey ? 8 : 24;
  return true;
}

bool GreyTable(const DibInfoHeader* dib) {
  const unsigned n = dib_num_colors(dib);
  const DibRgbQuad* t = dib_colors(dib);
  for (unsigned i = 0; i < n; ++i)
    if (t[i].rgbRed != t[i].rgbGreen || t[i].rgbGreen != t[i].rgbBlue || t[i].rgbRed != i * 255 / (n - 1)) return false;
  return n == 256;
}

// An 8-bit grey or BGR matrix of a packed DIB of 1, 4, 8 or 24 bits.
cv::Mat MatFromDib(const DibInfoHeader* dib) {
  const int w = dib->biWidth, h = dib->biHeight, bits = dib->biBitCount;
  if (bits == 24) {
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y) std::memcpy(m.ptr(y), dib_row(dib, y), static_cast<size_t>(w) * 3);
    return m;
  }
  if (bits == 8 && GreyTable(dib)) {
    cv::Mat m(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y) std::memcpy(m.ptr(y), dib_row(dib, y), static_cast<size_t>(w));
    return m;
  }
  const DibRgbQuad* table = dib_colors(dib);
  const unsigned colours = dib_num_colors(dib);
  cv::Mat m(h, w, CV_8UC3);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = dib_row(dib, y);
    uint8_t* out = m.ptr(y);
    for (int x = 0; x < w; ++x) {
      unsigned index = bits == 8   ? row[x]
                       : bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                   : (row[x / 8] >> (7 - x % 8)) & 1;
      const DibRgbQuad c = index < colours ? table[index] : DibRgbQuad{0, 0, 0, 0};
      out[3 * x] = c.rgbBlue, out[3 * x + 1] = c.rgbGreen, out[3 * x + 2] = c.rgbRed;
    }
  }
  return m;
}

bool EncodeBmp(const DibInfoHeader* dib, std::vector<uint8_t>* out) {
  const size_t palette = dib_palette_size(dib) & 0xffff;
  const size_t pixels = dib_stride(dib->biWidth, dib->biBitCount) * static_cast<size_t>(dib->biHeight);
  const size_t size = 14 + 40 + palette + pixels;
  if (size > 0xffffffffu) return false;
  out->resize(size);
  uint8_t* p = out->data();
  p[0] = 'B', p[1] = 'M';
  const uint32_t file_size = static_cast<uint32_t>(size), reserved = 0,
                 offset = static_cast<uint32_t>(14 + 40 + palette);
  std::memcpy(p + 2, &file_size, 4);
  std::memcpy(p + 6, &reserved, 4);
  std::memcpy(p + 10, &offset, 4);
  DibInfoHeader h = *dib;
  h.biSize = 40;
  h.biCompression = 0;
  h.biSizeImage = static_cast<uint32_t>(pixels);
  h.biClrUsed = static_cast<uint32_t>(palette / 4);
  std::memcpy(p + 14, &h, 40);
  std::memcpy(p + 54, dib_colors(dib), palette);
  std::memcpy(p + 54 + palette, dib_bits(dib), pixels);
  return true;
}

// libtiff writing into a growing memory buffer.
struct MemoryFile {
  std::vector<uint8_t>* bytes;
  toff_t pos = 0;
};
tsize_t MemRead(thandle_t, tdata_t, tsize_t) {
  return 0;
}
tsize_t MemWrite(thandle_t h, tdata_t data, tsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  if (f->pos + static_cast<toff_t>(size) > f->bytes->size()) f->bytes->resize(f->pos + size);
  std::memcpy(f->bytes->data() + f->pos, data, static_cast<size_t>(size));
  f->pos += size;
  return size;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  f->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? f->pos + off : f->bytes->size() + off;
  return f->pos;
}
int MemClose(thandle_t) {
  return 0;
}
toff_t MemSize(thandle_t h) {
  return static_cast<MemoryFile*>(h)->bytes->size();
}
int MemMap(thandle_t, tdata_t*, toff_t*) {
  return 0;
}
void MemUnmap(thandle_t, tdata_t, toff_t) {}

// The CFA pattern of DNG (0 red, 1 green, 2 blue) of a camera raw frame's rows as they are stored: its
// memory rows in order, row 0 (the picture's bottom row) first.
bool CfaPattern(uint32_t fourcc, uint8_t pattern[4]) {
  char rows[4];
  if (!bayer_memory_rows(fourcc, rows)) return false;
  for (int i = 0; i < 4; ++i) pattern[i] = rows[i] == 'R' ? 0 : rows[i] == 'G' ? 1 : 2;
  return true;
}

bool EncodeDng(const DibInfoHeader* raw, const ImageFileInfo* info, std::vector<uint8_t>* out) {
  uint8_t pattern[4];
  const int bits = raw->biBitCount;
  if (!CfaPattern(raw->biCompression, pattern) || bits < 8 || bits > 16) return false;
  const uint32_t w = static_cast<uint32_t>(raw->biWidth), h = static_cast<uint32_t>(raw->biHeight);
  const int sample_bytes = bits > 8 ? 2 : 1;
  MemoryFile file{out};
  out->clear();
  TIFF* tif = TIFFClientOpen("dng", "w", &file, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
  if (tif == nullptr) return false;
  const uint16_t dims[2] = {2, 2};
  const uint32_t white = (1u << bits) - 1;
  const char* model = info != nullptr && info->capture.valid && info->capture.model[0] ? info->capture.model : "Camera";
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, sample_bytes * 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // The rows go out in memory order, bottom row first: the orientation stands the picture upright.
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_BOTLEFT);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
  TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, dims);
  TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
  TIFFSetField(tif, TIFFTAG_DNGVERSION, "\001\004\000\000");
  TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, "\001\001\000\000");
  TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, model);
  TIFFSetField(tif, TIFFTAG_MODEL, model);
  TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
  if (info != nullptr && info->capture.valid && info->capture.time[0]) {
    char time[24];
    std::memcpy(time, info->capture.time, sizeof time);
    time[23] = 0;
    TIFFSetField(tif, TIFFTAG_DATETIME, time);
  }
  const auto* samples = reinterpret_cast<const uint8_t*>(raw) + raw->biSize;   // no table, no padding
  const size_t row = static_cast<size_t>(w) * sample_bytes;
  bool ok = true;
  for (uint32_t y = 0; y < h && ok; ++y)
    ok = TIFFWriteScanline(tif, const_cast<uint8_t*>(samples + row * y), y, 0) == 1;
  TIFFClose(tif);
  return ok;
}

}   // namespace

const ExtFormat* ExtensionTable() {
  return kExtensions;
}
const FormatInfo* FormatTable() {
  return kFormats;
}

const FormatInfo* FindFormat(int32_t id) {
  for (const FormatInfo* f = kFormats; f->id != 0; ++f)
    if (f->id == id) return f;
  return nullptr;
}

int32_t FormatFromExtension(std::u16string_view ext) {
  if (!ext.empty() && ext.front() == u'.') ext.remove_prefix(1);
  if (ext.empty()) return kFormatUnknown;
  for (const ExtFormat* e = kExtensions; e->extension != nullptr; ++e)
    if (SameText(ext, e->extension)) return e->id;
  return kFormatUnknown;
}

void SetError(ImageFileInfo* info, const char16_t* text) {
  if (info == nullptr) return;
  size_t i = 0;
  for (; text[i] != 0 && i + 1 < std::size(info->error_text); ++i) info->error_text[i] = text[i];
  info->error_text[i] = 0;
}

namespace {

void* MallocAlloc(void*, size_t bytes) {
  return std::malloc(bytes);
}
void MallocRelease(void*, void* block) {
  std::free(block);
}
const BlockAllocator kMallocBlocks{MallocAlloc, MallocRelease, nullptr};

// The general decode through OpenCV. The picture is decoded into the final block where its header
// lets it be foreseen (its rows top row first, then put in order in place); HDR pictures, 16-bit
// pictures and anything the decoder gives otherwise (a picture turned by its Exif orientation) are
// converted into a block of their own.
DibInfoHeader* DecodeGeneral(const uint8_t* bytes, size_t size, int32_t format, const ClaimedSize& claimed,
                             ImageFileInfo* info, const BlockAllocator& blocks) {
  const bool preview = info != nullptr && info->preview && format == kFormatJpeg;
  const cv::Mat data(1, static_cast<int>(std::min<size_t>(size, INT32_MAX)), CV_8UC1, const_cast<uint8_t*>(bytes));
  const int flags = preview ? cv::IMREAD_REDUCED_COLOR_2 : cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR;
  int width = 0, height = 0, bits = 0;
  DibInfoHeader* dib = nullptr;
  if (GuessLayout(bytes, size, format, claimed, preview, &width, &height, &bits))
    dib = NewBlock(width, height, bits, blocks);
  cv::Mat m;
  if (dib != nullptr) {
    m = cv::Mat(height, width, bits == 8 ? CV_8UC1 : CV_8UC3, dib_bits(dib), dib_stride(width, bits));
    if (bits == 8) SetGreyRamp(dib);
  }
  const uint8_t* const into = m.data;
  try {
    cv::imdecode(data, flags, &m);
    if (m.empty() || static_cast<uint64_t>(m.cols) * static_cast<uint64_t>(m.rows) > kMaxPixels) {
      Release(blocks, dib);
      SetError(info, u"The picture is damaged or too large.");
      return nullptr;
    }
    if (dib != nullptr && m.data == into) {
      std::vector<uint8_t> spare;
      ReverseRows(dib, spare);
      return dib;
    }
    m = ToDisplayable(m, format);
  } catch (const cv::Exception&) {
    Release(blocks, dib);
    SetError(info, u"The picture is damaged.");
    return nullptr;
  }
  if (dib != nullptr && m.cols == width && m.rows == height && m.channels() == (bits == 8 ? 1 : 3)) {
    CopyMatRows(m, dib);
    return dib;
  }
  Release(blocks, dib);
  dib = DibFromMat(m, blocks);
  if (dib == nullptr) SetError(info, u"Not enough memory for the picture.");
  return dib;
}

}   // namespace

const BlockAllocator& MallocBlocks() {
  return kMallocBlocks;
}

DibInfoHeader* Decode(const uint8_t* bytes, size_t size, ImageFileInfo* info) {
  return Decode(bytes, size, info, kMallocBlocks);
}

DibInfoHeader* Decode(const uint8_t* bytes, size_t size, ImageFileInfo* info, const BlockAllocator& blocks) {
  const int32_t format = bytes != nullptr ? Sniff(bytes, size) : kFormatUnknown;
  if (info != nullptr) info->format_id = format;
  if (format == kFormatUnknown) {
    SetError(info, u"The file is not a picture of a known format.");
    return nullptr;
  }
  ClaimedSize claimed;
  if (!HeaderSize(bytes, size, format, &claimed) || claimed.width == 0 || claimed.height == 0) {
    SetError(info, u"The picture is damaged: its header gives no picture size.");
    return nullptr;
  }
  if (claimed.width * claimed.height > kMaxPixels) {
    SetError(info, u"The picture is too large: it has more than 268 million pixels.");
    return nullptr;
  }
  if (info != nullptr) info->held_beyond = HeldBeyond(claimed);
  if (format == kFormatBmp)
    if (DibInfoHeader* dib = DecodeBmp(bytes, size, blocks)) return dib;
  if (format == kFormatJpeg) {
    DibInfoHeader* dib = nullptr;
    if (DecodeJpegDirect(bytes, size, info, blocks, &dib) != Direct::kNotTaken) return dib;
  }
  if (format == kFormatTiff) {
    DibInfoHeader* dib = nullptr;
    if (DecodeTiffDirect(bytes, size, info, blocks, &dib) != Direct::kNotTaken) return dib;
  }
  return DecodeGeneral(bytes, size, format, claimed, info, blocks);
}

DibInfoHeader* DecodeFromSource(const ByteSource& source, ImageFileInfo* info, const BlockAllocator& blocks,
                                bool* taken) {
  *taken = false;
  uint8_t head[4];
  if (source.size < 8 || !source.read(source.context, 0, head, sizeof head) || Sniff(head, sizeof head) != kFormatTiff)
    return nullptr;
  SourceReader reader{&source};
  TIFF* tif = OpenQuietTiff(&reader, SourceRead, SourceSeek, SourceSize);
  if (tif == nullptr) return nullptr;
  uint32_t width = 0, height = 0, rows_per_strip = 0;
  bool grey = false;
  DibInfoHeader* dib = nullptr;
  if (PlainTiff(tif, &width, &height, &grey, &rows_per_strip)) {
    *taken = true;
    dib = NewBlock(static_cast<int>(width), static_cast<int>(height), grey ? 8 : 24, blocks);
    if (dib == nullptr) {
      SetError(info, u"Not enough memory for the picture.");
    } else {
      if (grey) SetGreyRamp(dib);
      const size_t row_bytes = static_cast<size_t>(width) * (grey ? 1 : 3);
      const bool read =
          CopyPlainStrips(tif, source.size, width, height, rows_per_strip, grey, dib, [&](uint64_t at, uint8_t* row) {
            if (!source.read(source.context, at, row, row_bytes)) return false;
            if (!grey) SwapRedBlue(row, row, width);
            return true;
          });
      if (!read) {
        // Strips beyond the file, or a read that failed: the whole file goes to Decode, which reports
        // what it finds.
        Release(blocks, dib);
        dib = nullptr;
        *taken = false;
      }
    }
  }
  TIFFClose(tif);
  if (*taken && info != nullptr) {
    info->format_id = kFormatTiff;
    info->held_beyond = 0;   // 8-bit samples without extra ones
  }
  return dib;
}

bool CanEncode(const DibInfoHeader* dib, int32_t format) {
  if (dib == nullptr || dib->biWidth <= 0 || dib->biHeight <= 0) return false;
  const int bits = dib_bit_count(dib);
  uint8_t pattern[4];
  if (format == kFormatDng)
    return dib->biSize == 40 && CfaPattern(dib->biCompression, pattern) && bits >= 8 && bits <= 16;
  if (dib->biSize != 40 || dib->biCompression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24)) return false;
  switch (format) {
    case kFormatBmp:
    case kFormatJpeg:
    case kFormatPng:
    case kFormatTiff:
    case kFormatWebp:
    case kFormatPnm: return format != kFormatWebp || (dib->biWidth <= 16383 && dib->biHeight <= 16383);
    default: return false;
  }
}

bool Encode(const DibInfoHeader* dib, int32_t format, ImageFileInfo* info, std::vector<uint8_t>* out) {
  if (!CanEncode(dib, format)) {
    SetError(info, u"The picture cannot be saved in this format.");
    return false;
  }
  if (format == kFormatBmp) return EncodeBmp(dib, out);
  if (format == kFormatDng) {
    if (EncodeDng(dib, info, out)) return true;
    SetError(info, u"The raw frame could not be written.");
    return false;
  }
  try {
    const cv::Mat m = MatFromDib(dib);
    std::vector<int> params;
    const char* ext = ".png";
    switch (format) {
      case kFormatJpeg: {
        const int q = info != nullptr && info->jpeg_quality >= 1 && info->jpeg_quality <= 100 ? info->jpeg_quality : 90;
        params = {cv::IMWRITE_JPEG_QUALITY, q};
        ext = ".jpg";
        break;
      }
      case kFormatPng: {
        const int level =
            info != nullptr && info->save_option12 >= 1 && info->save_option12 <= 10 ? info->save_option12 - 1 : 3;
        params = {cv::IMWRITE_PNG_COMPRESSION, level};
        break;
      }
      case kFormatTiff: {
        static const int kCompression[] = {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE};
        const int c = info != nullptr && info->save_option13 <= 2 ? info->save_option13 : 1;
        params = {cv::IMWRITE_TIFF_COMPRESSION, kCompression[c]};
        ext = ".tif";
        break;
      }
      case kFormatWebp: {
        const int q =
            info != nullptr && info->save_option14 >= 1 && info->save_option14 <= 101 ? info->save_option14 : 90;
        params = {cv::IMWRITE_WEBP_QUALITY, q};
        ext = ".webp";
        break;
      }
      case kFormatPnm: ext = m.channels() == 1 ? ".pgm" : ".ppm"; break;
    }
    std::vector<uint8_t> bytes;
    if (!cv::imencode(ext, m, bytes, params)) {
      SetError(info, u"The picture could not be encoded.");
      return false;
    }
    out->swap(bytes);
    return true;
  } catch (const cv::Exception&) {
    SetError(info, u"The picture could not be encoded.");
    return false;
  }
}

}   // namespace pictio
