// Byte sources and sinks the file readers and writers share: a memory buffer or an open stdio file.
// Readers learn from a source how many bytes can still come, so they never allocate more than the
// input actually holds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/image/core/dib.h"
#include "shared/temp_journal.h"

struct DibFree {
  void operator()(void* block) const { dib_free(block); }
};
using DibPtr = std::unique_ptr<PackedDib, DibFree>;

constexpr uint64_t kUnknownBound = std::numeric_limits<uint64_t>::max();

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to n bytes; fewer only at the end of the input or on an error.
  virtual size_t read(void* dst, size_t n) = 0;
  // The most bytes that can still come, or kUnknownBound.
  virtual uint64_t bound() const = 0;
  bool read_exact(void* dst, size_t n) { return read(dst, n) == n; }
};

class MemorySource final : public ByteSource {
 public:
  MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  size_t read(void* dst, size_t n) override {
    const size_t take = n < size_ - pos_ ? n : size_ - pos_;
    if (take != 0) std::memcpy(dst, data_ + pos_, take);
    pos_ += take;
    return take;
  }
  uint64_t bound() const override { return size_ - pos_; }
  void skip(size_t n) { pos_ += n < size_ - pos_ ? n : size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Reads an open file from its current position; the bound is the file's length from there.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(std::FILE* file);
  size_t read(void* dst, size_t n) override;
  uint64_t bound() const override { return left_; }
  bool skip(uint64_t n);

 private:
  std::FILE* file_;
  uint64_t left_ = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool write(const void* src, size_t n) = 0;
};

class VectorSink final : public ByteSink {
 public:
  explicit VectorSink(std::vector<uint8_t>& out) : out_(out) {}
  bool write(const void* src, size_t n) override {
    const auto* p = static_cast<const uint8_t*>(src);
    out_.insert(out_.end(), p, p + n);
    return true;
  }

 private:
  std::vector<uint8_t>& out_;
};

class FileSink final : public ByteSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  bool write(const void* src, size_t n) override { return n == 0 || std::fwrite(src, 1, n, file_) == n; }

 private:
  std::FILE* file_;
};

// Writes a file through a temporary name beside it and renames that over the target only when
// every write and the close succeeded, so a failed save leaves an existing file as it was. The
// temporary files of earlier saves of path whose process died before the rename are removed. body
// gets the open temporary file. Returns 0, or the errno of the failure (EIO when body fails
// without one).
template <class Body>
int write_file_replacing(const std::string& path, Body&& body);

// Reserves a fresh name beside path for a writer that creates the file itself; "" on failure.
std::string reserve_temp_name(const std::string& path);

// The record of the temporaries beside path while they are written (see shared/temp_journal.h), so
// that those of a writer killed before its rename go at the next start. Made before the temporary.
zv::TempRecord record_temps_beside(const std::string& path);

// Implementation details of write_file_replacing.
std::FILE* open_temp_beside(const std::string& path, std::string& temp_path);
int finish_temp(std::FILE* file, const std::string& temp_path, const std::string& path, bool ok);

template <class Body>
int write_file_replacing(const std::string& path, Body&& body) {
  const zv::TempRecord record = record_temps_beside(path);
  std::string temp;
  std::FILE* file = open_temp_beside(path, temp);
  if (file == nullptr) return errno != 0 ? errno : 5;
  const bool ok = body(file);
  return finish_temp(file, temp, path, ok);
}

// Little-endian integer access.
inline uint32_t get_le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint16_t get_le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void put_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
