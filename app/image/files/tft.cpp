/*
 * Reads and writes one picture plus an opaque layer block in three layouts, which a reader tells
 * apart by the first 14 bytes. Reading from memory or from a file ends in read_tft, and the
 * compressed layout goes through the same BMP reader as the plain one, with a decompressing source
 * in between. Writing has two stages: plan_write checks the image and prepares headers, colour
 * table and JPEG bytes, then write_planned sends them to a sink. The plan points into the caller's
 * image for the rows, so the image must stay unchanged until the write is over.
 */
#include "app/image/files/tft.h"

#include <bzlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/image/core/dib_check.h"
#include "app/image/files/byte_io.h"

namespace {

constexpr uint8_t kJpegTag[10] = {'p', 'j', 'p', 'j', 'p', 'j', 'p', 'j', 'p', 'j'};
// The JPEG variant's header has this size too, 10 tag bytes and a 4-byte length, so one read of 14
// bytes is enough to choose the variant.
constexpr size_t kFileHeaderSize = 14;
// The largest picture a reader accepts (an 18,000 x 18,000 24-bit image fits).
constexpr uint64_t kMaxPictureBytes = 1ull << 30;
// Blocks grow in steps of this size while a stream of unknown length is read.
constexpr size_t kGrowStep = 16u << 20;

// The 0 for 24 bits makes the table drop out of the size sums: 8 bits give 256 * 4 = 1024 table
// bytes, 24 bits give none.
unsigned full_table_entries(unsigned bits) {
  switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

// Bytes 6 to 9 are the reserved fields of a BMP file header. A file that starts with BM but has
// them non-zero is not taken as plain, so the writer has to keep them zero.
bool is_plain_header(const uint8_t* h) {
  return h[0] == 'B' && h[1] == 'M' && get_le32(h + 6) == 0;
}

// The comparisons together cover all ten tag bytes. The length in bytes 10 to 13 is not looked at,
// so a header with a length of 0 still counts as JPEG and gets its own error later.
bool is_jpeg_header(const uint8_t* h) {
  return h[0] == 'p' && h[1] == 'j' && h[6] == 'p' && h[7] == 'j' && h[8] == 'p' && h[9] == 'j' &&
         std::memcmp(h + 2, "pjpj", 4) == 0;
}

// A bzip2 compressor in front of a sink.
class Bz2Sink final : public ByteSink {
 public:
  explicit Bz2Sink(ByteSink& out) : out_(out), buffer_(256 * 1024) {
    ok_ = BZ2_bzCompressInit(&stream_, 9, 0, 0) == BZ_OK;
    // Kept apart from ok_, which later errors clear: the destructor must still release the bzip2
    // state after a failed write.
    initialised_ = ok_;
  }
  ~Bz2Sink() override {
    if (initialised_) BZ2_bzCompressEnd(&stream_);
  }
  bool write(const void* src, size_t n) override {
    // bzlib declares its input pointer without const but only reads through it.
    auto* p = static_cast<char*>(const_cast<void*>(src));
    while (ok_ && n != 0) {
      // bzlib counts input in an unsigned int, so a larger size_t has to be fed in pieces of at
      // most 1 GiB.
      const unsigned chunk = static_cast<unsigned>(std::min<size_t>(n, 1u << 30));
      stream_.next_in = p;
      stream_.avail_in = chunk;
      // Each round offers the whole output buffer again, so the compressor has room to go on until
      // it has taken the piece. A round may yield no output at all, because bzip2 collects a block
      // before it emits anything.
      while (ok_ && stream_.avail_in != 0) {
        stream_.next_out = buffer_.data();
        stream_.avail_out = static_cast<unsigned>(buffer_.size());
        if (BZ2_bzCompress(&stream_, BZ_RUN) != BZ_RUN_OK) ok_ = false;
        flush_buffer();
      }
      p += chunk;
      n -= chunk;
    }
    return ok_;
  }
  // Must be called after the last write: the compressor still holds the tail of the data, and the
  // destructor discards it. BZ_FINISH_OK means that more output is waiting, so the loop goes on
  // until BZ_STREAM_END. After an earlier error it does nothing and returns false.
  bool finish() {
    int rc = BZ_FINISH_OK;
    while (ok_ && rc != BZ_STREAM_END) {
      stream_.next_out = buffer_.data();
      stream_.avail_out = static_cast<unsigned>(buffer_.size());
      rc = BZ2_bzCompress(&stream_, BZ_FINISH);
      if (rc != BZ_FINISH_OK && rc != BZ_STREAM_END) ok_ = false;
      flush_buffer();
    }
    return ok_;
  }

 private:
  void flush_buffer() {
    // What the compressor filled is the buffer size less the room left: 262144 - 262000 = 144
    // bytes.
    const size_t used = buffer_.size() - stream_.avail_out;
    if (ok_ && used != 0 && !out_.write(buffer_.data(), used)) ok_ = false;
  }
  ByteSink& out_;
  std::vector<char> buffer_;
  // Zeroed before the init call, so the allocator hooks are null and bzlib uses its default
  // allocation.
  bz_stream stream_{};
  bool ok_ = false;
  bool initialised_ = false;
};

// A bzip2 decompressor behind a source; its length is unknown until the stream ends.
class Bz2Source final : public ByteSource {
 public:
  explicit Bz2Source(ByteSource& in) : in_(in), buffer_(64 * 1024) {
    ok_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
    initialised_ = ok_;
  }
  ~Bz2Source() override {
    if (initialised_) BZ2_bzDecompressEnd(&stream_);
  }
  // Returns fewer than n bytes at the end of the stream or on an error, and 0 from then on.
  // Compressed input left over from one call stays in buffer_ for the next, so small reads such as
  // a 14-byte header lose nothing.
  size_t read(void* dst, size_t n) override {
    size_t done = 0;
    auto* out = static_cast<char*>(dst);
    while (ok_ && !ended_ && done < n) {
      if (stream_.avail_in == 0) {
        const size_t got = in_.read(buffer_.data(), buffer_.size());
        if (got == 0) {   // the stream is cut short
          ok_ = false;
          break;
        }
        stream_.next_in = buffer_.data();
        stream_.avail_in = static_cast<unsigned>(got);
      }
      const unsigned want = static_cast<unsigned>(std::min<size_t>(n - done, 1u << 30));
      stream_.next_out = out + done;
      stream_.avail_out = want;
      const int rc = BZ2_bzDecompress(&stream_);
      // Counted before rc is examined, because the call that reports the end of the stream can
      // also deliver the last bytes.
      done += want - stream_.avail_out;
      if (rc == BZ_STREAM_END)
        ended_ = true;
      else if (rc != BZ_OK)
        ok_ = false;
    }
    return done;
  }
  uint64_t bound() const override { return kUnknownBound; }

 private:
  ByteSource& in_;
  std::vector<char> buffer_;
  bz_stream stream_{};
  bool ok_ = false;
  bool initialised_ = false;
  bool ended_ = false;
};

// Reads n bytes into out. A known bound shorter than n fails before anything is allocated; with
// an unknown bound the buffer grows only as the bytes arrive.
bool read_bytes(ByteSource& src, size_t n, std::vector<uint8_t>& out) {
  // With an unknown bound, 40 MiB are read in steps of 16, 16 and 8 MiB, so a false length costs
  // at most one step beyond the data that really arrives. After a failure out may hold part of the
  // bytes, and the caller has to drop them.
  out.clear();
  if (src.bound() != kUnknownBound) {
    if (src.bound() < n) return false;
    out.resize(n);
    return src.read_exact(out.data(), n);
  }
  while (out.size() < n) {
    const size_t at = out.size();
    const size_t chunk = std::min(n - at, kGrowStep);
    out.resize(at + chunk);
    if (!src.read_exact(out.data() + at, chunk)) return false;
  }
  return true;
}

// The picture of a plain file after its 14-byte file header: the info header, the full colour
// table of the depth and the rows, checked against bfSize.
TftResult read_bmp_picture(ByteSource& src, const uint8_t* file_header, DibPtr& out) {
  DibInfoHeader h;
  if (!src.read_exact(&h, sizeof h)) return kTftReadFailed;
  if (h.biSize != kDibInfoHeaderSize || h.biPlanes != 1 || h.biCompression != kBiRgb) return kTftBadInfoHeader;
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24)
    return kTftBitCountNotSupported;
  const uint64_t stride = dib_stride(h.biWidth, h.biBitCount);
  // A negative height, the BMP mark of a top-down image, is refused here as well.
  if (stride == 0 || h.biHeight <= 0) return kTftInvalidFileSize;
  const uint64_t table = full_table_entries(h.biBitCount) * 4ull;
  const uint64_t rows = stride * static_cast<uint64_t>(h.biHeight);   // < 2^34 x 2^31: no wrap
  const uint64_t payload = table + rows;
  // 54 is the file header plus the info header. An 8-bit picture of 100 x 50 has 1024 table bytes
  // and 5000 row bytes, so bfSize must be 6078. Layers behind the picture are not part of bfSize.
  if (payload + 54 != get_le32(file_header + 2) || payload > kMaxPictureBytes) return kTftInvalidFileSize;
  // The pixel cap every picture from outside meets, checked before anything is allocated or
  // inflated for the rows (a compressed stream of a few hundred bytes can claim a gigabyte).
  if (static_cast<uint64_t>(h.biWidth) * static_cast<uint64_t>(h.biHeight) > kDibMaxPixels) return kTftTooLarge;

  const size_t total = kDibInfoHeaderSize + static_cast<size_t>(payload);
  const bool known = src.bound() != kUnknownBound;
  if (known && src.bound() < payload) return kTftReadFailed;
  // With a known bound the block gets its final size at once. Otherwise it starts at no more than
  // 16 MiB plus the header and doubles only after the part before it has been filled.
  size_t have = known ? total : std::min(total, kDibInfoHeaderSize + kGrowStep);
  auto* block = static_cast<uint8_t*>(dib_alloc(have));
  if (block == nullptr) return kTftLowMemory;
  DibPtr dib(reinterpret_cast<PackedDib*>(block));
  // The first 40 bytes stay unwritten until the end, because biClrUsed in h may still change
  // before h is copied in.
  size_t filled = kDibInfoHeaderSize;
  for (;;) {
    const size_t want = have - filled;
    if (src.read(reinterpret_cast<uint8_t*>(dib.get()) + filled, want) != want) return kTftReadFailed;
    filled = have;
    if (filled == total) break;
    have = std::min(total, have * 2);
    void* grown = dib_realloc(dib.get(), have);
    if (grown == nullptr) return kTftLowMemory;
    // The reallocation has already taken over the old block, so the pointer is released without
    // freeing it. When the reallocation fails, dib still owns the old block and frees it on
    // return.
    dib.release();
    dib.reset(static_cast<PackedDib*>(grown));
  }
  // The block holds the full table whatever the header counted: make the header say so, so that
  // every later user finds the rows where they are.
  if (h.biBitCount == 24)
    h.biClrUsed = 0;
  else if (h.biClrUsed != 0)
    h.biClrUsed = full_table_entries(h.biBitCount);
  std::memcpy(dib.get(), &h, sizeof h);
  out = std::move(dib);
  return kTftOk;
}

// Everything left in a source of known length, up to the layer cap.
void read_trailing_layers(ByteSource& src, TftPicture& picture) {
  // The bound has to be what is left behind the picture, so this may run only after the picture
  // has been read to its last byte. A block that is too large or cannot be read leaves has_layers
  // true with empty bytes, and the picture still loads.
  const uint64_t left = src.bound();
  if (left == 0 || left == kUnknownBound) return;
  picture.has_layers = true;
  if (left > kTftMaxLayerBlock || !read_bytes(src, static_cast<size_t>(left), picture.layers)) picture.layers.clear();
}

TftResult tft_read_embedded_jpeg(ByteSource& src, const uint8_t* file_header, TftJpegCodec* codec, bool preview,
                                 DibPtr& out) {
  const uint32_t n = get_le32(file_header + 10);
  // Tested before the codec, so an empty picture is reported as such even when the caller supplied
  // no codec.
  if (n == 0) return kTftEmptyJpeg;
  if (codec == nullptr) return kTftNoPicture;
  std::vector<uint8_t> jpeg;
  if (!read_bytes(src, n, jpeg)) return kTftNoPicture;
  out.reset(codec->decode(jpeg.data(), jpeg.size(), preview));
  return out ? kTftOk : kTftNoPicture;
}

// The old contents of picture are overwritten, not freed, so a caller that reuses one must free
// its dib first. The image stays in a local DibPtr until everything has succeeded, and each error
// path therefore frees it.
TftResult read_tft(ByteSource& src, TftJpegCodec* codec, bool read_layers, bool preview, TftPicture& picture) {
  picture = TftPicture{};
  uint8_t fh[kFileHeaderSize];
  if (!src.read_exact(fh, sizeof fh)) return kTftReadFailed;
  picture.variant = tft_variant_of(fh);
  DibPtr dib;
  TftResult r = kTftOk;
  if (picture.variant == kTftPlain) {
    r = read_bmp_picture(src, fh, dib);
    if (r == kTftOk && read_layers) read_trailing_layers(src, picture);
  } else if (picture.variant == kTftJpeg) {
    r = tft_read_embedded_jpeg(src, fh, codec, preview, dib);
    if (r == kTftOk && read_layers) read_trailing_layers(src, picture);
  } else {
    // The whole file is one bzip2 stream: start it again from the first byte.
    uint8_t inner_header[kFileHeaderSize];
    MemorySource head(fh, sizeof fh);
    // Joins the 14 bytes already taken to the rest of the source, since the source is not rewound.
    // A first request for 65536 bytes gets 14 from the header and up to 65522 from the source.
    struct Chain final : ByteSource {
      ByteSource& a;
      ByteSource& b;
      Chain(ByteSource& first, ByteSource& second) : a(first), b(second) {}
      size_t read(void* dst, size_t n) override {
        size_t got = a.read(dst, n);
        if (got < n) got += b.read(static_cast<uint8_t*>(dst) + got, n - got);
        return got;
      }
      uint64_t bound() const override { return kUnknownBound; }
    } whole(head, src);
    Bz2Source bz(whole);
    if (!bz.read_exact(inner_header, sizeof inner_header)) return kTftReadFailed;
    // The stream has to contain the plain layout. Data that is not bzip2 at all fails one line
    // earlier, as a read failure.
    if (!is_plain_header(inner_header)) return kTftBadSyntax;
    r = read_bmp_picture(bz, inner_header, dib);
    if (r == kTftOk && read_layers) {
      uint8_t len[4];
      // The decompressed length is unknown, so the layer block carries its own length here. A
      // stream that ends before the length, or a length of 0, means a picture without layers and
      // is no error.
      if (bz.read_exact(len, sizeof len)) {
        const uint32_t l = get_le32(len);
        if (l != 0) {
          picture.has_layers = true;
          if (l > kTftMaxLayerBlock || !read_bytes(bz, l, picture.layers)) picture.layers.clear();
        }
      }
    }
  }
  if (r != kTftOk) {
    picture = TftPicture{};
    return r;
  }
  picture.dib = dib.release();
  return kTftOk;
}

// The parts of a plain file, which write_plain sends in the order file header, info header, table,
// rows.
struct PlainLayout {
  DibInfoHeader header;
  uint8_t file_header[kFileHeaderSize];
  std::vector<uint8_t> table;   // the full table of the depth
  const uint8_t* rows;
  size_t rows_size;
};

TftResult plan_plain(const PackedDib* dib, PlainLayout& p) {
  if (dib == nullptr || dib->biSize != kDibInfoHeaderSize) return kTftBadImage;
  const unsigned bits = dib->biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return kTftBadImage;
  const uint64_t stride = dib_stride(dib->biWidth, bits);
  if (stride == 0 || dib->biHeight <= 0) return kTftBadImage;
  const bool rle = dib->biCompression == kBiRle8 || dib->biCompression == kBiRle4;
  // The size of run-length coded rows does not follow from width and height, so the header's own
  // figure is used.
  const uint64_t rows = rle ? dib->biSizeImage : stride * static_cast<uint64_t>(dib->biHeight);
  const unsigned entries = full_table_entries(bits);
  const uint64_t size = 54 + entries * 4ull + rows;
  // bfSize is a 32-bit field, so a larger file could not state its size.
  if (size > 0xffffffffu) return kTftBadImage;
  const size_t own_table = dib_palette_size(dib);
  const size_t block = dib_block_size(dib);
  // A block size of 0 skips this test. Otherwise the block must hold header, its own table and all
  // rows, or the write would read past its end.
  if (block != 0 && block < kDibInfoHeaderSize + own_table + rows) return kTftBadImage;

  p.header = *dib;
  // A short (or long) table is written as the full table of the depth, so the file's sizes and
  // its header agree.
  if (bits == 24)
    p.header.biClrUsed = 0;
  else if (p.header.biClrUsed != 0)
    p.header.biClrUsed = entries;
  // Missing entries become zero and surplus ones are cut: 16 colours at 8 bits give 64 copied
  // bytes and 960 zero bytes.
  p.table.assign(entries * 4u, 0);
  if (entries != 0) std::memcpy(p.table.data(), dib_colors(dib), std::min<size_t>(p.table.size(), own_table));
  p.rows = dib_bits(dib);
  p.rows_size = static_cast<size_t>(rows);
  std::memset(p.file_header, 0, sizeof p.file_header);
  p.file_header[0] = 'B';
  p.file_header[1] = 'M';
  put_le32(p.file_header + 2, static_cast<uint32_t>(size));
  // The offset of the rows: 54 + 1024 = 1078 at 8 bits, 54 at 24 bits.
  put_le32(p.file_header + 10, 54 + entries * 4);
  return kTftOk;
}

// The info header goes out as it lies in memory and is read back the same way, so both sides rely
// on a little-endian machine and a 40-byte struct without padding.
bool write_plain(ByteSink& out, const PlainLayout& p) {
  return out.write(p.file_header, sizeof p.file_header) && out.write(&p.header, sizeof p.header) &&
         out.write(p.table.data(), p.table.size()) && out.write(p.rows, p.rows_size);
}

bool has_layers(const TftWriteOptions& o) {
  return o.layers != nullptr && !o.layers->empty();
}

// Everything a writer needs before it touches the output, so refusals create no file.
struct WritePlan {
  PlainLayout plain;
  std::vector<uint8_t> jpeg;
};

// The plain layout is planned for the JPEG variant too, so an image refused in one variant is
// refused in all three. The layer size is limited because the compressed variant stores it in 32
// bits.
TftResult plan_write(const PackedDib* dib, const TftWriteOptions& o, WritePlan& plan) {
  const TftResult r = plan_plain(dib, plan.plain);
  if (r != kTftOk) return r;
  if (has_layers(o) && o.layers->size() > 0xffffffffu) return kTftBadImage;
  if (o.variant == kTftJpeg) {
    if (o.codec == nullptr || !o.codec->encode(dib, std::clamp(o.jpeg_quality, 0, 100), plan.jpeg) ||
        plan.jpeg.empty() || plan.jpeg.size() > 0xffffffffu)
      return kTftEncodeFailed;
  }
  return kTftOk;
}

bool write_planned(ByteSink& out, const TftWriteOptions& o, const WritePlan& plan) {
  const bool layers = has_layers(o);
  if (o.variant == kTftJpeg) {
    uint8_t h[kFileHeaderSize];
    std::memcpy(h, kJpegTag, sizeof kJpegTag);
    put_le32(h + 10, static_cast<uint32_t>(plan.jpeg.size()));
    return out.write(h, sizeof h) && out.write(plan.jpeg.data(), plan.jpeg.size()) &&
           (!layers || out.write(o.layers->data(), o.layers->size()));
  }
  if (o.variant == kTftCompressed) {
    Bz2Sink bz(out);
    bool ok = write_plain(bz, plan.plain);
    if (ok && layers) {
      uint8_t len[4];
      put_le32(len, static_cast<uint32_t>(o.layers->size()));
      ok = bz.write(len, sizeof len) && bz.write(o.layers->data(), o.layers->size());
    }
    // finish comes first in the expression so that it runs whatever ok holds; the stream is
    // complete only when both are true.
    return bz.finish() && ok;
  }
  return write_plain(out, plan.plain) && (!layers || out.write(o.layers->data(), o.layers->size()));
}

}   // namespace

// Compressed is the answer for whatever the two tests reject, not a positive match. Only
// decompression shows whether the data is bzip2.
TftVariant tft_variant_of(const uint8_t header[14]) {
  if (is_plain_header(header)) return kTftPlain;
  if (is_jpeg_header(header)) return kTftJpeg;
  return kTftCompressed;
}

std::string tft_error_text(TftResult result, int os_error) {
  switch (result) {
    case kTftOk:
    case kTftNoPicture: return {};
    case kTftReadFailed: return "Failed to read file";
    case kTftBadInfoHeader: return "Bad BITMAPINFOHEADER";
    case kTftBitCountNotSupported: return "BitCount not supported";
    case kTftInvalidFileSize: return "Invalid file size";
    case kTftLowMemory: return "Low memory";
    case kTftBadSyntax: return "Bad syntax";
    case kTftOpenFailed: return std::strerror(os_error);
    case kTftBadImage: return "Image format not supported";
    case kTftEncodeFailed: return "Failed to compress the picture";
    case kTftWriteFailed: return "Error code: " + std::to_string(os_error);
    case kTftEmptyJpeg: return "The file holds no picture: its JPEG data has a length of 0";
    case kTftTooLarge: return "The picture is too large: it has more than 268 million pixels.";
  }
  return {};
}

// out is cleared before anything else, so options.layers must not point to it. On failure it is
// empty rather than partly written.
TftResult tft_encode(const PackedDib* dib, const TftWriteOptions& options, std::vector<uint8_t>& out) {
  out.clear();
  WritePlan plan;
  TftResult r = plan_write(dib, options, plan);
  if (r != kTftOk) return r;
  VectorSink sink(out);
  if (!write_planned(sink, options, plan)) {
    out.clear();
    return kTftEncodeFailed;
  }
  return kTftOk;
}

// A refused image returns before the file is touched and leaves os_error as it was; os_error is
// set once the write has been tried, to 0 on success.
TftResult tft_save(const std::string& path, const PackedDib* dib, const TftWriteOptions& options, int* os_error) {
  WritePlan plan;
  const TftResult r = plan_write(dib, options, plan);
  if (r != kTftOk) return r;
  const int err = write_file_replacing(path, [&](std::FILE* file) {
    FileSink sink(file);
    return write_planned(sink, options, plan);
  });
  if (os_error != nullptr) *os_error = err;
  return err == 0 ? kTftOk : kTftWriteFailed;
}

TftResult tft_decode(const uint8_t* data, size_t size, TftJpegCodec* codec, bool read_layers, TftPicture& picture) {
  MemorySource src(data, size);
  return read_tft(src, codec, read_layers, false, picture);
}

namespace {

TftResult load_file(const std::string& path, TftJpegCodec* codec, bool read_layers, bool preview, TftPicture& picture,
                    int* os_error) {
  picture = TftPicture{};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    // Taken straight after fopen, before another library call can change errno.
    if (os_error != nullptr) *os_error = errno;
    return kTftOpenFailed;
  }
  FileSource src(file);
  const TftResult r = read_tft(src, codec, read_layers, preview, picture);
  std::fclose(file);
  return r;
}

}   // namespace

TftResult tft_load(const std::string& path, TftJpegCodec* codec, bool read_layers, TftPicture& picture, int* os_error) {
  return load_file(path, codec, read_layers, false, picture, os_error);
}

// Asks for a preview decode and no layers, so the image is the only thing to hand over, and the
// caller frees it.
PackedDib* tft_load_dib(const std::string& path, TftJpegCodec* codec) {
  TftPicture picture;
  return load_file(path, codec, false, true, picture, nullptr) == kTftOk ? picture.dib : nullptr;
}

// Unlike tft_load_dib, this decodes at full quality and accepts the JPEG variant alone.
PackedDib* tft_load_jpeg_dib(const std::string& path, TftJpegCodec* codec) {
  TftPicture picture;
  if (load_file(path, codec, false, false, picture, nullptr) != kTftOk) return nullptr;
  if (picture.variant != kTftJpeg) {
    // The variant is known only after loading, and TftPicture does not free its image itself, so
    // an unwanted one must be freed here.
    dib_free(picture.dib);
    return nullptr;
  }
  return picture.dib;
}
