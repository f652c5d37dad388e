// The output file of a writer: buffered writes with the system's reason on failure, positioned
// rewrites of headers, and truncation back to the last complete frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vidlink {

class FileOut {
 public:
  FileOut() = default;
  FileOut(const FileOut&) = delete;
  FileOut& operator=(const FileOut&) = delete;
  ~FileOut() { Close(); }

  bool Open(const std::string& path);
  bool Write(const void* bytes, size_t count);
  bool Le16(uint16_t v);
  bool Le32(uint32_t v);
  bool Le64(uint64_t v);
  bool Fourcc(const char* code) { return Write(code, 4); }
  bool Zeros(size_t count);
  // Writes bytes at offset and comes back to the end of the file.
  bool PatchLe32(uint64_t offset, uint32_t v);
  bool PatchLe64(uint64_t offset, uint64_t v);
  // Hands what is buffered to the file, then rewrites values at their offsets in place (without
  // moving in the stream): the cheap patch of a header after every frame.
  struct Patch {
    uint64_t offset;
    uint32_t value;
  };
  bool FlushAndPatch(const Patch* patches, size_t count);
  bool Flush();
  // Drops everything past size (after a failed write) and continues there.
  bool Truncate(uint64_t size);
  bool Close();
  // The bytes that really reached the file (after a failed write).
  uint64_t DiskSize() const;

  bool is_open() const { return file_ != nullptr; }
  uint64_t position() const { return position_; }
  const std::string& error() const { return error_; }

 private:
  bool Fail(const char* what);

  std::FILE* file_ = nullptr;
  uint64_t position_ = 0;
  std::string error_;
};

}   // namespace vidlink
