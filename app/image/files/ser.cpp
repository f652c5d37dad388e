#include "app/image/files/ser.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "app/image/files/byte_io.h"
#include "shared/bayer_rows.h"

namespace {

// The published colour ids name the mosaic at the first stored row, which is the picture's top row;
// the demosaic takes the camera's code of the samples it is given, whose first row is the picture's
// bottom row: for an even height, 8 (RGGB at the top) is "GRBG", 9 "BGGR", 10 "RGGB", 11 "GBRG".
bool color_code(uint32_t color_id, uint32_t height, char code[4]) {
  const char* top = ser_mosaic(color_id);
  if (top == nullptr) return false;
  if (color_id == kSerMono) {
    std::memcpy(code, top, 4);
    return true;
  }
  char rows[4];   // memory rows 0 and 1: the picture's rows height - 1 and height - 2
  for (uint32_t m = 0; m < 2; ++m)
    for (int x = 0; x < 2; ++x) rows[m * 2 + x] = top[((height - 1 - m) & 1) * 2 + x];
  const uint32_t camera = bayer_camera_code(rows);
  std::memcpy(code, &camera, 4);
  return true;
}

uint64_t frame_size(const SerReader& r) {
  return uint64_t{ser_field(r, kSerWidth)} * ser_field(r, kSerHeight) * (ser_field(r, kSerDepth) < 9 ? 1 : 2);
}

bool file_size(std::FILE* file, uint64_t& size) {
  if (fseeko(file, 0, SEEK_END) != 0) return false;
  const off_t end = ftello(file);
  if (end < 0) return false;
  size = static_cast<uint64_t>(end);
  return true;
}

bool seek_to(std::FILE* file, uint64_t offset) {
  return offset <= static_cast<uint64_t>(std::numeric_limits<off_t>::max()) &&
         fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// Copies count bytes from offset of one file to the current position of another.
bool copy_range(std::FILE* from, uint64_t offset, uint64_t count, std::FILE* to, std::vector<uint8_t>& buffer) {
  if (count == 0) return true;
  if (!seek_to(from, offset)) return false;
  while (count != 0) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(count, buffer.size()));
    if (std::fread(buffer.data(), 1, chunk, from) != chunk) return false;
    if (std::fwrite(buffer.data(), 1, chunk, to) != chunk) return false;
    count -= chunk;
  }
  return true;
}

// Reads `rows` rows of `row` bytes from `offset` on (top row first in the file) into `out` with the
// top row last, straight from the file into their places: the kernel puts each row where it belongs,
// so the frame is neither copied through a buffer nor flipped afterwards. The file position of the
// stream is left alone (the reads name their offsets).
bool read_rows_bottom_first(int fd, off_t offset, size_t row, int rows, uint8_t* out) {
  constexpr int kRowsPerCall = 256;   // well below any system's limit of buffers per call
  iovec spans[kRowsPerCall];
  for (int r0 = 0; r0 < rows; r0 += kRowsPerCall) {
    const int n = std::min(kRowsPerCall, rows - r0);
    for (int k = 0; k < n; ++k) spans[k] = {out + static_cast<size_t>(rows - 1 - (r0 + k)) * row, row};
    const size_t wanted = row * static_cast<size_t>(n);
    const off_t at = offset + static_cast<off_t>(row) * r0;
    ssize_t got;
    do {
      got = preadv(fd, spans, n, at);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(wanted)) continue;
    if (got < 0) return false;
    // A short read: the rest row by row.
    size_t done = static_cast<size_t>(got);
    for (int k = static_cast<int>(done / row); k < n; ++k) {
      auto* base = static_cast<uint8_t*>(spans[k].iov_base);
      for (size_t part = k == static_cast<int>(done / row) ? done % row : 0; part < row;) {
        const ssize_t more = pread(fd, base + part, row - part, at + static_cast<off_t>(row * k + part));
        if (more < 0 && errno == EINTR) continue;
        if (more <= 0) return false;
        part += static_cast<size_t>(more);
      }
    }
  }
  return true;
}

// The same for a stream without a file descriptor (one held in memory): each row read into its place
// through the stream.
bool read_rows_bottom_first(std::FILE* file, uint64_t offset, size_t row, int rows, uint8_t* out) {
  if (!seek_to(file, offset)) return false;
  for (int r = 0; r < rows; ++r)
    if (std::fread(out + static_cast<size_t>(rows - 1 - r) * row, 1, row, file) != row) return false;
  return true;
}

}   // namespace

uint32_t ser_field(const SerReader& reader, SerField field) {
  return get_le32(reader.header + field);
}

int ser_open_stream(std::FILE* file, SerReader* reader, SerDemosaic demosaic) {
  *reader = SerReader{};
  if (file == nullptr) return -1;
  reader->file = file;
  reader->demosaic = demosaic;
  int result = 0;
  uint64_t size = 0;
  char code[4];
  if (std::fread(reader->header, 1, kSerHeaderSize, file) != kSerHeaderSize ||
      std::memcmp(reader->header, kSerFileId, kSerFileIdSize) != 0) {
    result = -2;
  } else {
    const uint32_t w = ser_field(*reader, kSerWidth), h = ser_field(*reader, kSerHeight);
    const uint32_t depth = ser_field(*reader, kSerDepth), count = ser_field(*reader, kSerFrameCount);
    if (w < 8 || w > 8192 || h < 8 || h > 8192 || depth < 1 || depth > 16) {
      result = -2;
    } else if (!color_code(ser_field(*reader, kSerColorId), ser_field(*reader, kSerHeight), code)) {
      result = -3;
    } else if (!file_size(file, size) || size < kSerHeaderSize) {
      result = -2;
    } else {
      // A recording that ended without its last header update (the recorder was killed, the disk
      // filled) claims 0 frames or more than it holds: the whole frames in the file count then. The
      // reader's copy of the header carries the count used (a deletion writes that count less one).
      const uint64_t whole = (size - kSerHeaderSize) / frame_size(*reader);   // frame < 2^27: no wrap
      if (count == 0 || count > whole)
        put_le32(reader->header + kSerFrameCount, static_cast<uint32_t>(std::min<uint64_t>(whole, UINT32_MAX)));
      if (ser_field(*reader, kSerFrameCount) == 0) result = -2;
    }
  }
  if (result != 0) ser_close(reader);
  return result;
}

int ser_open(const std::string& path, SerReader* reader, SerDemosaic demosaic) {
  // Read-only and shared: viewing needs no write access, and deletion rewrites the file beside it.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *reader = SerReader{};
    return -1;
  }
  const int result = ser_open_stream(file, reader, demosaic);
  if (result == 0) reader->path = path;
  return result;
}

void ser_close(SerReader* reader) {
  if (reader->file != nullptr) std::fclose(reader->file);
  *reader = SerReader{};
}

PackedDib* ser_read_frame(SerReader* reader, int32_t request) {
  if (reader->file == nullptr || reader->demosaic == nullptr) return nullptr;
  const int64_t count = ser_field(*reader, kSerFrameCount);
  int64_t index = reader->current;
  if (request == 0)
    index = 0;
  else if (request == 1)
    index += 1;
  else if (request == INT32_MIN)
    index -= 1;
  else if (request < 0)
    index = ~request;
  reader->current = index = std::clamp<int64_t>(index, 0, count - 1);

  const int w = static_cast<int>(ser_field(*reader, kSerWidth));
  const int h = static_cast<int>(ser_field(*reader, kSerHeight));
  const uint8_t depth = static_cast<uint8_t>(ser_field(*reader, kSerDepth));
  const size_t sample = depth < 9 ? 1 : 2;
  const size_t row = static_cast<size_t>(w) * sample;
  const uint64_t frame = frame_size(*reader);
  char code[4];
  if (!color_code(ser_field(*reader, kSerColorId), ser_field(*reader, kSerHeight), code)) return nullptr;
  const uint64_t offset = kSerHeaderSize + frame * static_cast<uint64_t>(index);
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) - frame) return nullptr;
  try {
    reader->samples.resize(static_cast<size_t>(frame));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  DibPtr dib(dib_create(w, h, 24));
  if (!dib) return nullptr;
  uint8_t* samples = reader->samples.data();
  const int fd = fileno(reader->file);
  if (fd >= 0 ? !read_rows_bottom_first(fd, static_cast<off_t>(offset), row, h, samples)
              : !read_rows_bottom_first(reader->file, offset, row, h, samples))
    return nullptr;

  if (sample == 2 && ser_field(*reader, kSerLittleEndian) != 0) {
    for (uint64_t i = 0; i < frame; i += 2) std::swap(samples[i], samples[i + 1]);
  }
  reader->demosaic(code, w, h, samples, dib_bits(dib.get()), depth);
  return dib.release();
}

SerDeleteResult ser_delete_frame(SerReader* reader) {
  if (reader->file == nullptr || reader->path.empty()) return kSerDeleteNotOpen;
  // The file is replaced rather than written, which a read-only file would not stop by itself. A
  // file marked read-only (no write permission for anyone) is kept even for the superuser, whom
  // access() lets write anything.
  struct stat st {};
  if (access(reader->path.c_str(), W_OK) != 0 || stat(reader->path.c_str(), &st) != 0 ||
      (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return kSerDeleteReadOnly;
  const uint64_t count = ser_field(*reader, kSerFrameCount);
  if (count <= 1) return kSerDeleteOnlyFrame;
  const uint64_t frame = frame_size(*reader);
  const uint64_t index =
      static_cast<uint64_t>(std::clamp<int64_t>(reader->current, 0, static_cast<int64_t>(count) - 1));
  const uint64_t frames_end = kSerHeaderSize + frame * count;
  uint64_t size = 0;
  if (!file_size(reader->file, size) || size < frames_end) return kSerDeleteFailed;
  const uint64_t trailer = size - frames_end;
  const bool stamps = trailer == 8 * count;   // one time stamp per frame

  uint8_t header[kSerHeaderSize];
  std::memcpy(header, reader->header, sizeof header);
  put_le32(header + kSerFrameCount, static_cast<uint32_t>(count - 1));
  std::vector<uint8_t> buffer(static_cast<size_t>(std::clamp<uint64_t>(frame, 4096, 4u << 20)));
  std::FILE* in = reader->file;
  const uint64_t cut = kSerHeaderSize + frame * index;
  const int err = write_file_replacing(reader->path, [&](std::FILE* out) {
    if (std::fwrite(header, 1, sizeof header, out) != sizeof header) return false;
    if (!copy_range(in, kSerHeaderSize, frame * index, out, buffer)) return false;
    if (!copy_range(in, cut + frame, frames_end - cut - frame, out, buffer)) return false;
    if (!stamps) return copy_range(in, frames_end, trailer, out, buffer);
    return copy_range(in, frames_end, 8 * index, out, buffer) &&
           copy_range(in, frames_end + 8 * (index + 1), 8 * (count - index - 1), out, buffer);
  });
  if (err != 0) return kSerDeleteFailed;

  std::FILE* fresh = std::fopen(reader->path.c_str(), "rb");
  if (fresh == nullptr) {
    ser_close(reader);
    return kSerDeleteReopenFailed;
  }
  std::fclose(reader->file);
  reader->file = fresh;
  std::memcpy(reader->header, header, sizeof header);
  // Frames followed: the next one moved into this place, and "next" reaches it.
  if (index + 1 < count) reader->current = static_cast<int64_t>(index) - 1;
  return kSerDeleted;
}

PackedDib* ser_load_thumbnail(const std::string& path, SerDemosaic demosaic) {
  SerReader reader;
  if (ser_open(path, &reader, demosaic) != 0) return nullptr;
  PackedDib* dib = ser_read_frame(&reader, 0);
  ser_close(&reader);
  return dib;
}
