#include "app/image/files/fits.h"

#include <fitsio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "app/image/files/byte_io.h"
#include "shared/bayer_rows.h"

namespace {

struct FitsCloser {
  void operator()(fitsfile* f) const {
    int status = 0;
    fits_close_file(f, &status);
  }
};
using FitsPtr = std::unique_ptr<fitsfile, FitsCloser>;

// Creates the file under a fresh name beside path, lets body fill it, closes it and renames it
// over path when everything succeeded. Returns the CFITSIO status.
template <class Body>
int write_fits(const std::string& path, Body&& body) {
  const zv::TempRecord record = record_temps_beside(path);
  const std::string temp = reserve_temp_name(path);
  if (temp.empty()) return FILE_NOT_CREATED;
  fitsfile* f = nullptr;
  int status = 0;
  if (fits_create_diskfile(&f, temp.c_str(), &status) != 0) {
    unlink(temp.c_str());
    return status;
  }
  body(f, status);
  int close_status = 0;
  fits_close_file(f, &close_status);
  if (status == 0) status = close_status;
  if (status == 0 && std::rename(temp.c_str(), path.c_str()) != 0) status = FILE_NOT_CREATED;
  if (status != 0) unlink(temp.c_str());
  return status;
}

// The Bayer mosaic of a camera raw frame's first two stored rows, row by row, as FITS names it
// (the camera's code in biCompression, first letter in the lowest byte), or null.
const char* bayer_name(uint32_t compression) {
  static const char* const kCodes[] = {"RGGB", "GRBG", "GBRG", "BGGR"};
  char rows[4];
  if (!bayer_memory_rows(compression, rows)) return nullptr;
  for (const char* c : kCodes)
    if (std::memcmp(c, rows, 4) == 0) return c;
  return nullptr;
}

// Rows per band of the cube's planes: about 128 K samples, so a band of three planes stays in cache
// and CFITSIO gets calls large enough to write and read them straight through.
int band_rows(int width, int height) {
  constexpr int kBandSamples = 1 << 17;
  return std::clamp(kBandSamples / width, 1, height);
}

// One channel of a row of three-sample pixels, as stored: 16-bit samples with the top bit flipped
// (the zero point of 32768), bytes as they are. The 256-bit form is chosen at run time where the
// processor has it; both give the same samples.
template <class Sample, class Stored>
inline void gather_channel(const Sample* src, Stored* out, int w) {
  if constexpr (sizeof(Sample) == 2)
    for (int x = 0; x < w; ++x) out[x] = static_cast<Stored>(src[3 * x] ^ 0x8000u);
  else
    for (int x = 0; x < w; ++x) out[x] = src[3 * x];
}
template <class Sample, class Stored>
__attribute__((target("avx2"))) void gather_channel_avx2(const Sample* src, Stored* out, int w) {
  gather_channel(src, out, w);
}
template <class Sample, class Stored>
void gather_channel_any(const Sample* src, Stored* out, int w) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2)
    gather_channel_avx2(src, out, w);
  else
    gather_channel(src, out, w);
}

// Writes the cube in the file's order, plane after plane, a band of rows per call: the calls are large
// enough for CFITSIO to write them straight through, and only one band of samples is held besides the
// picture. (Taking the picture in one pass would write the planes out of order, which CFITSIO serves by
// filling the file ahead with zeros and reading records back: slower than reading the picture thrice.)
//
// 16-bit samples are stored as signed values with a zero point of 32768 (BZERO, which the header
// keeps): they are handed over already stored (the top bit flipped) with CFITSIO's scaling switched
// off for the writes, so that it only orders the bytes instead of converting every sample.
template <class Sample>
void write_cube(fitsfile* f, const PackedDib* dib, int& status) {
  constexpr bool kWide = sizeof(Sample) == 2;
  using Stored = std::conditional_t<kWide, int16_t, uint8_t>;
  const int w = dib->biWidth, h = dib->biHeight, band = band_rows(w, h);
  std::vector<Stored> samples(static_cast<size_t>(w) * static_cast<size_t>(band));
  if constexpr (kWide) fits_set_bscale(f, 1.0, 0.0, &status);
  LONGLONG first = 1;
  for (int plane = 0; plane < 3 && status == 0; ++plane) {
    const int channel = 2 - plane;   // red, green, blue from blue, green, red
    for (int r0 = 0; r0 < h && status == 0; r0 += band) {
      const int rows = std::min(band, h - r0);
      for (int k = 0; k < rows; ++k) {
        const auto* src = reinterpret_cast<const Sample*>(dib_row(dib, r0 + k)) + channel;
        Stored* out = samples.data() + static_cast<size_t>(k) * w;
        gather_channel_any(src, out, w);
      }
      fits_write_img(f, kWide ? TSHORT : TBYTE, first, LONGLONG{w} * rows, samples.data(), &status);
      first += LONGLONG{w} * rows;
    }
  }
}

// The top byte of a sample read as unsigned 8, 16 or 32 bits; with Offset, of a stored signed 16-bit
// sample that its zero point of 32768 makes unsigned.
template <class Sample, bool Offset = false>
inline uint8_t top_byte(Sample v) {
  if constexpr (Offset) return static_cast<uint8_t>((static_cast<uint16_t>(v) ^ 0x8000u) >> 8);
  return static_cast<uint8_t>(v >> (8 * (sizeof(Sample) - 1)));
}

// Puts rows r0.. of a band read into `samples` (planes of plane_band elements of the read type) into
// the picture, the file's first row at the top (or at the bottom when bottom_up): one plane as grey,
// three as red, green and blue.
template <class Sample, bool Offset = false>
void put_band(PackedDib* dib, int r0, int rows, int planes, const void* samples, size_t plane_band, bool bottom_up) {
  const int w = dib->biWidth;
  const auto* red = static_cast<const Sample*>(samples);
  const Sample* green = red + plane_band;
  const Sample* blue = green + plane_band;
  for (int k = 0; k < rows; ++k) {
    uint8_t* dst = dib_row(dib, bottom_up ? dib->biHeight - 1 - (r0 + k) : r0 + k);
    const size_t first = static_cast<size_t>(k) * w;
    if (planes == 1) {
      for (int x = 0; x < w; ++x, dst += 3) dst[0] = dst[1] = dst[2] = top_byte<Sample, Offset>(red[first + x]);
    } else {
      for (int x = 0; x < w; ++x, dst += 3) {
        dst[0] = top_byte<Sample, Offset>(blue[first + x]);
        dst[1] = top_byte<Sample, Offset>(green[first + x]);
        dst[2] = top_byte<Sample, Offset>(red[first + x]);
      }
    }
  }
}

PackedDib* read_image(fitsfile* f, uint64_t input_size) {
  int status = 0, type = 0, naxis = 0;
  long axes[3] = {0, 0, 0};
  if (fits_get_img_param(f, 3, &type, &naxis, axes, &status) != 0) return nullptr;
  if (naxis != 2 && naxis != 3) return nullptr;
  if (naxis == 3 && axes[2] != 3) return nullptr;
  if (type != BYTE_IMG && type != SHORT_IMG && type != LONG_IMG) return nullptr;
  if (axes[0] < 1 || axes[1] < 1 || axes[0] > kFitsMaxAxis || axes[1] > kFitsMaxAxis) return nullptr;
  const int w = static_cast<int>(axes[0]), h = static_cast<int>(axes[1]);
  const int planes = naxis == 3 ? 3 : 1;
  const uint64_t count = uint64_t(w) * uint64_t(h) * uint64_t(planes);
  const unsigned bytes = type == BYTE_IMG ? 1 : type == SHORT_IMG ? 2 : 4;
  // The samples must be in the input before anything is allocated for them.
  LONGLONG head = 0, data = 0, end = 0;
  if (fits_get_hduaddrll(f, &head, &data, &end, &status) != 0 || data < 0) return nullptr;
  if (static_cast<uint64_t>(data) > input_size || count * bytes > input_size - static_cast<uint64_t>(data))
    return nullptr;

  // The first row is the top one unless the file says it is the bottom one (ROWORDER "BOTTOM-UP", as
  // the raw camera frames written here and elsewhere say).
  char order[FLEN_VALUE] = {};
  int order_status = 0;
  const bool bottom_up =
      fits_read_key(f, TSTRING, "ROWORDER", order, nullptr, &order_status) == 0 && std::strcmp(order, "BOTTOM-UP") == 0;

  DibPtr dib(dib_create_for_writing(w, h, 24));   // every pixel is read into it
  if (!dib) return nullptr;
  // Read as unsigned values after CFITSIO's scaling and keep the top byte of each; values outside
  // the unsigned range are clipped by CFITSIO (status NUM_OVERFLOW), which still reads them. A band
  // of rows of every plane at a time, then one pass that puts the band's pixels together.
  const int band = band_rows(w, h);
  const size_t plane_band = static_cast<size_t>(w) * static_cast<size_t>(band);
  std::vector<uint32_t> samples;
  try {
    samples.resize(static_cast<size_t>(planes) * plane_band);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Unsigned 16-bit data (stored signed with the zero point 32768 and scale 1) maps every stored value
  // into range: its samples are read as stored, without CFITSIO's scaling, and the zero point is
  // applied to the top byte alone. The same bytes, for less work.
  int equivalent = 0, scale_status = 0;
  const bool offset16 = type == SHORT_IMG && fits_get_img_equivtype(f, &equivalent, &scale_status) == 0 &&
                        equivalent == USHORT_IMG && fits_set_bscale(f, 1.0, 0.0, &scale_status) == 0;
  const int datatype = bytes == 1 ? TBYTE : bytes == 2 ? (offset16 ? TSHORT : TUSHORT) : TUINT;
  const LONGLONG plane_size = LONGLONG{w} * h;
  for (int r0 = 0; r0 < h; r0 += band) {
    const int rows = std::min(band, h - r0);
    for (int plane = 0; plane < planes; ++plane) {
      int anynul = 0;
      fits_read_img(f, datatype, 1 + plane * plane_size + LONGLONG{r0} * w, LONGLONG{w} * rows, nullptr,
                    reinterpret_cast<uint8_t*>(samples.data()) + static_cast<size_t>(plane) * plane_band * bytes,
                    &anynul, &status);
      if (status == NUM_OVERFLOW) status = 0;
      if (status != 0) return nullptr;
    }
    switch (bytes) {
      case 1: put_band<uint8_t>(dib.get(), r0, rows, planes, samples.data(), plane_band, bottom_up); break;
      case 2:
        if (offset16) {
          put_band<int16_t, true>(dib.get(), r0, rows, planes, samples.data(), plane_band, bottom_up);
        } else {
          put_band<uint16_t>(dib.get(), r0, rows, planes, samples.data(), plane_band, bottom_up);
        }
        break;
      default: put_band<uint32_t>(dib.get(), r0, rows, planes, samples.data(), plane_band, bottom_up); break;
    }
  }
  return dib.release();
}

}   // namespace

namespace {

// The colour-table index of pixel x of a row of 1, 4 or 8 bits.
inline unsigned table_index(const uint8_t* row, int x, unsigned bits) {
  if (bits == 8) return row[x];
  if (bits == 4) return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u;
  return (row[x >> 3] >> (7 - (x & 7))) & 1u;
}

// The capture's keywords: the exposure (when known) and the camera model (when named).
void write_capture_keys(fitsfile* f, double exposure_seconds, const char* model, int& status) {
  if (status != 0) return;
  if (exposure_seconds > 0) {
    fits_update_key_dbl(f, "EXPOSURE", exposure_seconds, 15, "Exposure time in seconds", &status);
    fits_update_key_dbl(f, "EXPTIME", exposure_seconds, 15, "Exposure time in seconds", &status);
  }
  if (model != nullptr && *model != 0)
    fits_update_key(f, TSTRING, "INSTRUME", const_cast<char*>(model), "Camera Model", &status);
}

// An image of 1, 4 or 8 bits through its colour table: a grey table gives one plane of its grey
// values, any other table the red, green and blue cube.
int save_fits_table_image(const std::string& path, const DibLayout& l, double exposure_seconds, const char* model) {
  bool grey = true;
  for (unsigned i = 0; i < l.colors && grey; ++i) {
    const uint8_t* e = l.table + size_t{i} * l.entry_size;
    grey = e[0] == e[1] && e[1] == e[2];
  }
  const int w = l.width, h = l.height, planes = grey ? 1 : 3;
  return write_fits(path, [&](fitsfile* f, int& status) {
    long axes[3] = {w, h, 3};
    fits_create_img(f, BYTE_IMG, grey ? 2 : 3, axes, &status);
    std::vector<uint8_t> row(static_cast<size_t>(w));
    LONGLONG first = 1;
    for (int plane = 0; plane < planes && status == 0; ++plane) {
      const int channel = grey ? 0 : 2 - plane;   // red, green, blue from a blue, green, red entry
      for (int y = 0; y < h && status == 0; ++y) {
        const uint8_t* src = l.pixels + static_cast<size_t>(h - 1 - y) * l.stride;   // the top row first
        for (int x = 0; x < w; ++x) {
          const unsigned index = table_index(src, x, l.bits);
          row[static_cast<size_t>(x)] = index < l.colors ? l.table[size_t{index} * l.entry_size + channel] : 0;
        }
        fits_write_img(f, TBYTE, first, w, row.data(), &status);
        first += w;
      }
    }
    if (status == 0 && !grey) fits_update_key(f, TSTRING, "COLORTYP", const_cast<char*>("RGB"), "Color type", &status);
    write_capture_keys(f, exposure_seconds, model, status);
  });
}

}   // namespace

int save_fits_dib(const std::string& path, const PackedDib* dib, double exposure_seconds, const char* model) {
  if (dib == nullptr || dib->biSize != kDibInfoHeaderSize || dib->biWidth <= 0 || dib->biHeight <= 0)
    return kFitsNotImplemented;
  if (dib->biBitCount <= 8) {
    DibLayout layout{};
    if (!dib_layout(dib, &layout) || layout.colors == 0 || (layout.bits != 1 && layout.bits != 4 && layout.bits != 8))
      return kFitsNotImplemented;
    return save_fits_table_image(path, layout, exposure_seconds, model);
  }
  if (dib->biBitCount != 24 && dib->biBitCount != 48) return kFitsNotImplemented;
  const bool wide = dib->biBitCount == 48;
  return write_fits(path, [&](fitsfile* f, int& status) {
    long axes[3] = {dib->biWidth, dib->biHeight, 3};
    fits_create_img(f, wide ? USHORT_IMG : BYTE_IMG, 3, axes, &status);
    if (wide)
      write_cube<uint16_t>(f, dib, status);
    else
      write_cube<uint8_t>(f, dib, status);
    if (status == 0) fits_update_key(f, TSTRING, "COLORTYP", const_cast<char*>("RGB"), "Color type", &status);
    write_capture_keys(f, exposure_seconds, model, status);
  });
}

int save_fits_raw_frame(const std::string& path, const PackedDib* frame, double exposure_seconds, const char* model) {
  if (frame == nullptr || frame->biWidth <= 0 || frame->biHeight <= 0) return BAD_NAXES;
  const bool wide = frame->biBitCount >= 9;
  const size_t count = static_cast<size_t>(frame->biWidth) * static_cast<size_t>(frame->biHeight);
  const size_t block = dib_block_size(frame);
  if (block != 0 && block < kDibInfoHeaderSize + count * (wide ? 2 : 1)) return BAD_NAXES;
  const auto* samples = reinterpret_cast<const uint8_t*>(frame) + kDibInfoHeaderSize;
  return write_fits(path, [&](fitsfile* f, int& status) {
    long axes[2] = {frame->biWidth, frame->biHeight};
    fits_create_img(f, wide ? USHORT_IMG : BYTE_IMG, 2, axes, &status);
    fits_write_img(f, wide ? TUSHORT : TBYTE, 1, static_cast<LONGLONG>(count), const_cast<uint8_t*>(samples), &status);
    write_capture_keys(f, exposure_seconds, model, status);
    if (status != 0) return;
    // The samples go out in memory order, the picture's bottom row first, as FITS rows stand, and
    // ROWORDER says so; the mosaic is named at the first stored row (BAYERPAT for the readers that
    // look for that key).
    if (const char* bayer = bayer_name(frame->biCompression)) {
      fits_update_key(f, TSTRING, "COLORTYP", const_cast<char*>(bayer), "Bayer mosaic", &status);
      fits_update_key(f, TSTRING, "BAYERPAT", const_cast<char*>(bayer), "Bayer mosaic of the first row", &status);
    }
    fits_update_key(f, TSTRING, "ROWORDER", const_cast<char*>("BOTTOM-UP"), "First row is the bottom row", &status);
  });
}

namespace {

constexpr size_t kRecord = 2880;

// CFITSIO's memory driver reads whole 2880-byte records: the input's bytes in a buffer padded with
// zeros to the next record (as FITS pads), read with the size checks on the input's own length.
PackedDib* read_padded(std::vector<uint8_t>& padded, size_t size) {
  void* buffer = padded.data();
  size_t length = padded.size();
  fitsfile* f = nullptr;
  int status = 0;
  if (fits_open_memfile(&f, "mem.fits", READONLY, &buffer, &length, 0, nullptr, &status) != 0) return nullptr;
  FitsPtr file(f);
  return read_image(f, size);
}

// A FITS file begins with its SIMPLE card. Anything else (a gzip, zip or compress stream above all,
// which CFITSIO would inflate whole into memory before a size is checked) is refused before the
// library sees it.
bool begins_as_fits(const void* head, size_t size) {
  static constexpr char kSimple[] = "SIMPLE  =";
  return size >= sizeof kSimple - 1 && std::memcmp(head, kSimple, sizeof kSimple - 1) == 0;
}

// Why a file that does not begin as FITS is refused.
const char* not_fits_reason(const uint8_t* head, size_t size) {
  if (size >= 2 && ((head[0] == 0x1f && (head[1] == 0x8b || head[1] == 0x9d || head[1] == 0x1e || head[1] == 0xa0)) ||
                    (head[0] == 'P' && head[1] == 'K') || (size >= 3 && std::memcmp(head, "BZh", 3) == 0)))
    return "The FITS file is compressed: only uncompressed FITS files are read.";
  return "The file is not a FITS file: it does not begin with its SIMPLE card.";
}

bool padded_size(size_t size, size_t* padded) {
  if (size == 0 || size > std::numeric_limits<size_t>::max() - kRecord) return false;
  *padded = (size + kRecord - 1) / kRecord * kRecord;
  return true;
}

}   // namespace

// Files and memory follow one rule: what is whole is read. A file (or a block) whose last record
// lacks its padding still holds every sample when the samples end before the cut, and it is read;
// one cut inside its samples is refused. A file without its padding is read through memory, since
// CFITSIO's file driver refuses a short last record.
PackedDib* load_fits_dib(const std::string& path, std::string* reason) {
  const auto refuse = [reason](const char* text) -> PackedDib* {
    if (reason != nullptr) *reason = text;
    return nullptr;
  };
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (probe == nullptr) return refuse("The file cannot be opened.");
  const uint64_t size = FileSource(probe).bound();
  uint8_t head[9];
  const size_t head_size = std::fread(head, 1, sizeof head, probe);
  if (!begins_as_fits(head, head_size)) {
    std::fclose(probe);
    return refuse(not_fits_reason(head, head_size));
  }
  constexpr char kUnread[] = "The FITS image is not of a kind the program reads, or its data is incomplete.";
  if (size % kRecord != 0) {
    size_t padded_bytes = 0;
    std::vector<uint8_t> padded;
    if (size > std::numeric_limits<size_t>::max() || !padded_size(static_cast<size_t>(size), &padded_bytes)) {
      std::fclose(probe);
      return refuse(kUnread);
    }
    try {
      padded.assign(padded_bytes, 0);
    } catch (const std::bad_alloc&) {
      std::fclose(probe);
      return refuse("Not enough memory for the picture.");
    }
    const bool read = std::fseek(probe, 0, SEEK_SET) == 0 &&
                      std::fread(padded.data(), 1, static_cast<size_t>(size), probe) == static_cast<size_t>(size);
    std::fclose(probe);
    PackedDib* dib = read ? read_padded(padded, static_cast<size_t>(size)) : nullptr;
    return dib != nullptr ? dib : refuse(kUnread);
  }
  std::fclose(probe);
  fitsfile* f = nullptr;
  int status = 0;
  if (fits_open_diskfile(&f, path.c_str(), READONLY, &status) != 0) return refuse(kUnread);
  FitsPtr file(f);
  PackedDib* dib = read_image(f, size);
  return dib != nullptr ? dib : refuse(kUnread);
}

PackedDib* load_fits_dib_memory(const void* data, size_t size) {
  if (data == nullptr || !begins_as_fits(data, size)) return nullptr;
  size_t padded_bytes = 0;
  if (!padded_size(size, &padded_bytes)) return nullptr;
  std::vector<uint8_t> padded;
  try {
    padded.assign(padded_bytes, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  std::memcpy(padded.data(), data, size);
  return read_padded(padded, size);
}
