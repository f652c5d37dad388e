// Writing and reading SER, TFT and FITS files beside a plain fwrite/fread of the same bytes (and
// bzip2's, OpenCV's and CFITSIO's own calls for the compressed variants and FITS). Files go to the
// temporary folder, so the figures are mostly page-cache speeds. One thread on both sides; run pinned:
// taskset -c 2 build/bench/image_files_bench
#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <fitsio.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <random>

#include "app/image/files/byte_io.h"
#include "app/image/files/fits.h"
#include "app/image/files/ser.h"
#include "app/image/files/tft.h"

namespace {

// Blocks freed by one run are kept by the heap and reused by the next, on both sides: a reader's new
// picture is then not fresh pages from the system each time, whose first touches cost more on a
// virtual machine than the reading timed.
const bool kReusedHeap = (mallopt(M_MMAP_MAX, 0), mallopt(M_TRIM_THRESHOLD, 1 << 30), true);

std::string temp_path(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

// A picture with gradients and some noise: compresses like a real micrograph, not like zeros.
DibPtr make_picture(int w, int h, int bits) {
  DibPtr dib(dib_create(w, h, static_cast<uint16_t>(bits)));
  std::mt19937 rng(7);
  const size_t stride = dib_stride(w, bits);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = dib_row(dib.get(), y);
    for (size_t x = 0; x < stride; ++x) row[x] = static_cast<uint8_t>((x / 3 + y) / 16 + (rng() & 7));
  }
  return dib;
}

void write_bytes(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

void read_bytes(const std::string& path, std::vector<uint8_t>& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr || std::fread(out.data(), 1, out.size(), f) != out.size()) std::abort();
  std::fclose(f);
}

class OpenCvCodec final : public TftJpegCodec {
 public:
  bool encode(const PackedDib* dib, int quality, std::vector<uint8_t>& jpeg) override {
    const cv::Mat m(dib->biHeight, dib->biWidth, CV_8UC3, const_cast<uint8_t*>(dib_bits(dib)),
                    dib_stride(dib->biWidth, 24));
    return cv::imencode(".jpg", m, jpeg, {cv::IMWRITE_JPEG_QUALITY, quality});
  }
  PackedDib* decode(const uint8_t* jpeg, size_t size, bool) override {
    const cv::Mat m =
        cv::imdecode(cv::Mat(1, static_cast<int>(size), CV_8UC1, const_cast<uint8_t*>(jpeg)), cv::IMREAD_COLOR);
    if (m.empty()) return nullptr;
    PackedDib* dib = dib_create(m.cols, m.rows, 24);
    for (int y = 0; y < m.rows; ++y) std::memcpy(dib_bits(dib) + dib_stride(m.cols, 24) * y, m.ptr(y), m.cols * 3u);
    return dib;
  }
};

// --- SER: 50 frames of 1920 x 1200, 8 bits ---------------------------------------------------

constexpr int kSerW = 1920, kSerH = 1200, kSerFrames = 50;
const size_t kSerBytes = kSerHeaderSize + size_t{kSerW} * kSerH * kSerFrames;

std::vector<uint8_t>& ser_bytes() {
  static std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(kSerBytes);
    ser_build_header(b.data(), 10, kSerW, kSerH, 8, kSerFrames);
    for (size_t i = kSerHeaderSize; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    return b;
  }();
  return bytes;
}

// Grey expansion: the cheapest demosaic that writes the whole picture.
void grey(const char*, int w, int h, const void* samples, uint8_t* rows, uint8_t) {
  const auto* s = static_cast<const uint8_t*>(samples);
  const size_t stride = dib_stride(w, 24);
  for (int y = 0; y < h; ++y) {
    uint8_t* o = rows + stride * y;
    for (int x = 0; x < w; ++x, ++s, o += 3) o[0] = o[1] = o[2] = *s;
  }
}

// The project's SER writer: deleting a frame rewrites the file (49 of the 50 frames) beside itself
// and renames it over the original. The source file is made again, untimed, before each run.
void BM_SerDeleteFrame(benchmark::State& state) {
  const std::string path = temp_path("zv_bench_delete.ser");
  for (auto _ : state) {
    state.PauseTiming();
    write_bytes(path, ser_bytes().data(), kSerBytes);
    SerReader r;
    if (ser_open(path, &r, grey) != 0) std::abort();
    r.current = kSerFrames / 2;
    state.ResumeTiming();
    if (ser_delete_frame(&r) != kSerDeleted) std::abort();
    state.PauseTiming();
    ser_close(&r);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSerBytes));
}

// The same job done plainly: the 49 frames read through one buffer and written to a new file.
void BM_PlainCopyFrames(benchmark::State& state) {
  const std::string from = temp_path("zv_bench_delete.ser"), to = temp_path("zv_bench_copy.ser");
  write_bytes(from, ser_bytes().data(), kSerBytes);
  const size_t frame = size_t{kSerW} * kSerH;
  std::vector<uint8_t> buffer(4u << 20);
  for (auto _ : state) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    std::FILE* out = std::fopen(to.c_str(), "wb");
    if (in == nullptr || out == nullptr) std::abort();
    size_t left = kSerBytes - frame;
    while (left != 0) {
      const size_t n = std::min(left, buffer.size());
      if (std::fread(buffer.data(), 1, n, in) != n || std::fwrite(buffer.data(), 1, n, out) != n) std::abort();
      left -= n;
    }
    std::fclose(in);
    std::fclose(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSerBytes));
}

// Every frame read and turned into a picture by the cheap grey expansion, and the picture's bytes
// summed, so the reads and the pictures are really used.
void BM_SerReadFrames(benchmark::State& state) {
  const std::string path = temp_path("zv_bench.ser");
  write_bytes(path, ser_bytes().data(), kSerBytes);
  for (auto _ : state) {
    SerReader r;
    if (ser_open(path, &r, grey) != 0) std::abort();
    for (int n = 0; n < kSerFrames; ++n) {
      PackedDib* dib = ser_read_frame(&r, n == 0 ? 0 : 1);
      if (dib == nullptr) std::abort();
      benchmark::DoNotOptimize(dib_bits(dib)[dib_stride(kSerW, 24) * (kSerH / 2)]);
      dib_free(dib);
    }
    ser_close(&r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSerBytes));
}

// The same job done plainly: each frame read into one reused buffer and the same grey expansion
// into a new picture (rows left in the file's order).
void BM_PlainReadFramesGrey(benchmark::State& state) {
  const std::string path = temp_path("zv_bench.ser");
  write_bytes(path, ser_bytes().data(), kSerBytes);
  const size_t frame = size_t{kSerW} * kSerH;
  std::vector<uint8_t> samples(frame);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr || std::fseek(f, kSerHeaderSize, SEEK_SET) != 0) std::abort();
    for (int n = 0; n < kSerFrames; ++n) {
      if (std::fread(samples.data(), 1, frame, f) != frame) std::abort();
      PackedDib* dib = dib_create(kSerW, kSerH, 24);
      grey("YYYY", kSerW, kSerH, samples.data(), dib_bits(dib), 8);
      benchmark::DoNotOptimize(dib_bits(dib)[dib_stride(kSerW, 24) * (kSerH / 2)]);
      dib_free(dib);
    }
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSerBytes));
}

// Each frame read into one reused buffer: the floor of any reader.
void BM_PlainReadFrames(benchmark::State& state) {
  const std::string path = temp_path("zv_bench.ser");
  write_bytes(path, ser_bytes().data(), kSerBytes);
  const size_t frame = size_t{kSerW} * kSerH;
  std::vector<uint8_t> samples(frame);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr || std::fseek(f, kSerHeaderSize, SEEK_SET) != 0) std::abort();
    for (int n = 0; n < kSerFrames; ++n) {
      if (std::fread(samples.data(), 1, frame, f) != frame) std::abort();
      benchmark::DoNotOptimize(samples[frame / 2]);
    }
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSerBytes));
}

void BM_PlainWrite(benchmark::State& state, size_t bytes) {
  const std::string path = temp_path("zv_bench.plain");
  std::vector<uint8_t> data(bytes, 0x5a);
  for (auto _ : state) write_bytes(path, data.data(), data.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_PlainRead(benchmark::State& state, size_t bytes) {
  const std::string path = temp_path("zv_bench.plain");
  std::vector<uint8_t> data(bytes, 0x5a);
  write_bytes(path, data.data(), data.size());
  for (auto _ : state) {
    read_bytes(path, data);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The same read into a new buffer each time, as a reader that returns a new picture must.
void BM_PlainReadFresh(benchmark::State& state, size_t bytes) {
  const std::string path = temp_path("zv_bench.plain");
  std::vector<uint8_t> data(bytes, 0x5a);
  write_bytes(path, data.data(), data.size());
  for (auto _ : state) {
    auto* block = static_cast<uint8_t*>(dib_alloc(bytes));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr || std::fread(block, 1, bytes, f) != bytes) std::abort();
    std::fclose(f);
    benchmark::DoNotOptimize(block);
    dib_free(block);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// A demosaic that only moves the samples: the reader's own share, the picture still written.
void copy_demosaic(const char*, int w, int h, const void* samples, uint8_t* rows, uint8_t) {
  const size_t stride = dib_stride(w, 24);
  for (int y = 0; y < h; ++y)
    std::memcpy(rows + stride * y, static_cast<const uint8_t*>(samples) + size_t(w) * y, size_t(w));
}

// The reader's own share: the same reads with a demosaic that copies the samples into the picture.
void BM_SerReadFramesNoDemosaic(benchmark::State& state) {
  const std::string path = temp_path("zv_bench.ser");
  write_bytes(path, ser_bytes().data(), kSerBytes);
  for (auto _ : state) {
    SerReader r;
    if (ser_open(path, &r, copy_demosaic) != 0) std::abort();
    for (int n = 0; n < kSerFrames; ++n) {
      PackedDib* dib = ser_read_frame(&r, n == 0 ? 0 : 1);
      if (dib == nullptr) std::abort();
      benchmark::DoNotOptimize(dib_bits(dib)[dib_stride(kSerW, 24) * (kSerH / 2)]);
      dib_free(dib);
    }
    ser_close(&r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSerBytes));
}

// The plain peer of that share: a reused buffer, rows flipped into the new picture.
void BM_PlainReadFramesCopy(benchmark::State& state) {
  const std::string path = temp_path("zv_bench.ser");
  write_bytes(path, ser_bytes().data(), kSerBytes);
  const size_t frame = size_t{kSerW} * kSerH;
  std::vector<uint8_t> samples(frame);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr || std::fseek(f, kSerHeaderSize, SEEK_SET) != 0) std::abort();
    for (int n = 0; n < kSerFrames; ++n) {
      if (std::fread(samples.data(), 1, frame, f) != frame) std::abort();
      PackedDib* dib = dib_create(kSerW, kSerH, 24);
      const size_t stride = dib_stride(kSerW, 24);
      for (int y = 0; y < kSerH; ++y)
        std::memcpy(dib_bits(dib) + stride * y, samples.data() + size_t{kSerW} * (kSerH - 1 - y), kSerW);
      benchmark::DoNotOptimize(dib_bits(dib)[stride * (kSerH / 2)]);
      dib_free(dib);
    }
    std::fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSerBytes));
}

// --- TFT: 4096 x 4096, 24 bits ----------------------------------------------------------------

const PackedDib* tft_picture() {
  static DibPtr dib = make_picture(4096, 4096, 24);
  return dib.get();
}
const size_t kTftBytes = 54 + size_t{4096} * 4096 * 3;
OpenCvCodec g_codec;

void BM_TftWrite(benchmark::State& state) {
  tft_picture();   // made outside the timing
  TftWriteOptions o;
  o.variant = static_cast<TftVariant>(state.range(0));
  o.codec = &g_codec;
  const std::string path = temp_path("zv_bench.tft");
  for (auto _ : state)
    if (tft_save(path, tft_picture(), o) != kTftOk) std::abort();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTftBytes));
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

void BM_TftRead(benchmark::State& state) {
  TftWriteOptions o;
  o.variant = static_cast<TftVariant>(state.range(0));
  o.codec = &g_codec;
  const std::string path = temp_path("zv_bench.tft");
  if (tft_save(path, tft_picture(), o) != kTftOk) std::abort();
  for (auto _ : state) {
    TftPicture p;
    if (tft_load(path, &g_codec, true, p) != kTftOk) std::abort();
    dib_free(p.dib);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTftBytes));
}

void BM_Bzip2BufferCompress(benchmark::State& state) {
  tft_picture();
  const auto* src = reinterpret_cast<const char*>(tft_picture());
  std::vector<char> out(kTftBytes + kTftBytes / 100 + 600);
  for (auto _ : state) {
    unsigned len = static_cast<unsigned>(out.size());
    if (BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char*>(src), kTftBytes - 14, 9, 0, 0) != BZ_OK)
      std::abort();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTftBytes));
}

void BM_Bzip2BufferDecompress(benchmark::State& state) {
  const auto* src = reinterpret_cast<const char*>(tft_picture());
  std::vector<char> packed(kTftBytes + kTftBytes / 100 + 600), out(kTftBytes);
  unsigned len = static_cast<unsigned>(packed.size());
  BZ2_bzBuffToBuffCompress(packed.data(), &len, const_cast<char*>(src), kTftBytes - 14, 9, 0, 0);
  for (auto _ : state) {
    unsigned n = static_cast<unsigned>(out.size());
    if (BZ2_bzBuffToBuffDecompress(out.data(), &n, packed.data(), len, 0, 0) != BZ_OK) std::abort();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTftBytes));
}

void BM_JpegEncodeOnly(benchmark::State& state) {
  tft_picture();
  std::vector<uint8_t> jpeg;
  for (auto _ : state) g_codec.encode(tft_picture(), 90, jpeg);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTftBytes));
}

void BM_JpegDecodeOnly(benchmark::State& state) {
  std::vector<uint8_t> jpeg;
  g_codec.encode(tft_picture(), 90, jpeg);
  for (auto _ : state) dib_free(g_codec.decode(jpeg.data(), jpeg.size(), false));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTftBytes));
}

// --- FITS: 16-bit cube, 4096 x 4096 x 3 ----------------------------------------------------------

const PackedDib* fits_picture() {
  static DibPtr dib = make_picture(4096, 4096, 48);
  return dib.get();
}
const size_t kFitsBytes = size_t{4096} * 4096 * 6;

void BM_FitsWrite(benchmark::State& state) {
  fits_picture();   // made outside the timing
  const std::string path = temp_path("zv_bench.fits");
  for (auto _ : state) {
    // No file to replace, as for CFITSIO's own write below: both write one new file per round.
    std::filesystem::remove(path);
    if (save_fits_dib(path, fits_picture()) != 0) std::abort();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFitsBytes));
}

void BM_FitsRead(benchmark::State& state) {
  const std::string path = temp_path("zv_bench.fits");
  if (save_fits_dib(path, fits_picture()) != 0) std::abort();
  // One read before the timing: the first takes its picture from fresh pages of the system (about ten
  // times a read's cost), and a single timed round of it would be all the figure showed.
  dib_free(load_fits_dib(path));
  for (auto _ : state) dib_free(load_fits_dib(path));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFitsBytes));
}

// The picture's samples as planes (red, green, blue, rows top first), made once: what CFITSIO is given.
const std::vector<uint16_t>& fits_planes() {
  static std::vector<uint16_t> planes = [] {
    const PackedDib* dib = fits_picture();
    std::vector<uint16_t> p(kFitsBytes / 2);
    const size_t plane = size_t{4096} * 4096;
    for (int r = 0; r < 4096; ++r) {
      const auto* row = reinterpret_cast<const uint16_t*>(dib_row(dib, r));
      for (int x = 0; x < 4096; ++x)
        for (int c = 0; c < 3; ++c) p[plane * c + size_t{4096} * r + x] = row[3 * x + 2 - c];
    }
    return p;
  }();
  return planes;
}

// CFITSIO's own write of the same cube from planes in memory, the floor of save_fits_dib.
void BM_CfitsioWriteOnly(benchmark::State& state) {
  const std::string path = temp_path("zv_bench_own.fits");
  std::vector<uint16_t> samples = fits_planes();
  for (auto _ : state) {
    std::filesystem::remove(path);
    fitsfile* f = nullptr;
    int status = 0;
    long axes[3] = {4096, 4096, 3};
    fits_create_diskfile(&f, path.c_str(), &status);
    fits_create_img(f, USHORT_IMG, 3, axes, &status);
    fits_write_img(f, TUSHORT, 1, static_cast<LONGLONG>(samples.size()), samples.data(), &status);
    fits_update_key(f, TSTRING, "COLORTYP", const_cast<char*>("RGB"), "Color type", &status);
    fits_close_file(f, &status);
    if (status != 0) std::abort();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFitsBytes));
}

// The same work as BM_FitsWrite through CFITSIO's plain calls: the 48-bit picture's samples put into
// planes (red, green, blue, rows top first) in the timing, as the writer must, then the cube written.
// BM_CfitsioWriteOnly above is given the planes made beforehand: it is not the same work.
void BM_CfitsioWritePicture(benchmark::State& state) {
  const std::string path = temp_path("zv_bench_own.fits");
  const PackedDib* dib = fits_picture();
  constexpr int kW = 4096, kH = 4096;
  std::vector<uint16_t> samples(kFitsBytes / 2);   // the room, reused; its samples are put in each round
  for (auto _ : state) {
    std::filesystem::remove(path);
    const size_t plane = size_t{kW} * kH;
    for (int r = 0; r < kH; ++r) {
      const auto* row = reinterpret_cast<const uint16_t*>(dib_row(dib, r));
      uint16_t* red = samples.data() + size_t{kW} * r;
      for (int x = 0; x < kW; ++x) {
        red[x] = row[3 * x + 2];
        red[plane + x] = row[3 * x + 1];
        red[2 * plane + x] = row[3 * x];
      }
    }
    fitsfile* f = nullptr;
    int status = 0;
    long axes[3] = {kW, kH, 3};
    fits_create_diskfile(&f, path.c_str(), &status);
    fits_create_img(f, USHORT_IMG, 3, axes, &status);
    fits_write_img(f, TUSHORT, 1, static_cast<LONGLONG>(samples.size()), samples.data(), &status);
    fits_update_key(f, TSTRING, "COLORTYP", const_cast<char*>("RGB"), "Color type", &status);
    fits_close_file(f, &status);
    if (status != 0) std::abort();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFitsBytes));
}

// CFITSIO's own read of the samples into planes in memory, the floor of load_fits_dib.
void BM_CfitsioReadOnly(benchmark::State& state) {
  const std::string path = temp_path("zv_bench.fits");
  if (save_fits_dib(path, fits_picture()) != 0) std::abort();
  std::vector<uint16_t> samples(kFitsBytes / 2);
  for (auto _ : state) {
    fitsfile* f = nullptr;
    int status = 0, anynul = 0;
    fits_open_diskfile(&f, path.c_str(), READONLY, &status);
    fits_read_img(f, TUSHORT, 1, static_cast<LONGLONG>(samples.size()), nullptr, samples.data(), &anynul, &status);
    fits_close_file(f, &status);
    if (status != 0) std::abort();
    benchmark::DoNotOptimize(samples[samples.size() / 2]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFitsBytes));
}

// The same work as BM_FitsRead through CFITSIO's plain calls: the cube read as unsigned 16-bit
// samples (CFITSIO applying the zero point) in bands of rows of the three planes, the top byte of each
// sample put into a new 24-bit picture (from the reused heap, as the reader's). BM_CfitsioReadOnly
// above reads into 16-bit planes and makes no picture: it is not the same work.
void BM_CfitsioReadPicture(benchmark::State& state) {
  const std::string path = temp_path("zv_bench.fits");
  if (save_fits_dib(path, fits_picture()) != 0) std::abort();
  constexpr int kW = 4096, kH = 4096, kBand = 32;   // 2^17 samples a plane band, as the reader's
  std::vector<uint16_t> band(size_t{3} * kW * kBand);
  dib_free(dib_create_for_writing(kW, kH, 24));   // the heap holds a picture's block, as for the reader
  for (auto _ : state) {
    DibPtr dib(dib_create_for_writing(kW, kH, 24));
    fitsfile* f = nullptr;
    int status = 0, anynul = 0;
    fits_open_diskfile(&f, path.c_str(), READONLY, &status);
    for (int r0 = 0; r0 < kH && status == 0; r0 += kBand) {
      for (int c = 0; c < 3; ++c)
        fits_read_img(f, TUSHORT, 1 + LONGLONG{c} * kW * kH + LONGLONG{r0} * kW, LONGLONG{kW} * kBand, nullptr,
                      band.data() + size_t(c) * kW * kBand, &anynul, &status);
      const uint16_t* red = band.data();
      const uint16_t* green = red + size_t{kW} * kBand;
      const uint16_t* blue = green + size_t{kW} * kBand;
      for (int k = 0; k < kBand; ++k) {
        uint8_t* dst = dib_row(dib.get(), r0 + k);
        const size_t first = size_t(k) * kW;
        for (int x = 0; x < kW; ++x, dst += 3) {
          dst[0] = uint8_t(blue[first + x] >> 8);
          dst[1] = uint8_t(green[first + x] >> 8);
          dst[2] = uint8_t(red[first + x] >> 8);
        }
      }
    }
    fits_close_file(f, &status);
    if (status != 0) std::abort();
    benchmark::DoNotOptimize(dib_bits(dib.get()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFitsBytes));
}

}   // namespace

BENCHMARK(BM_SerDeleteFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCopyFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SerReadFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainReadFramesGrey)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SerReadFramesNoDemosaic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainReadFramesCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainReadFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TftWrite)
    ->Arg(kTftPlain)
    ->Arg(kTftCompressed)
    ->Arg(kTftJpeg)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TftRead)->Arg(kTftPlain)->Arg(kTftCompressed)->Arg(kTftJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlainWrite, tft_bytes, kTftBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlainRead, tft_bytes, kTftBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlainReadFresh, tft_bytes, kTftBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bzip2BufferCompress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bzip2BufferDecompress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegEncodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegDecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FitsWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FitsRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlainWrite, fits_bytes, kFitsBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlainRead, fits_bytes, kFitsBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlainReadFresh, fits_bytes, kFitsBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CfitsioWritePicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CfitsioWriteOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CfitsioReadPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CfitsioReadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
