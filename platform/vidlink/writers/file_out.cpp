/*
 * Writes bytes and little-endian integers to a file in sequence, with position_ counting what
 * complete Write calls have put there. Header fields are rewritten either through the stream,
 * which then seeks back to position_, or with pwrite, which leaves the stream where it is. Where a
 * failure goes through Fail, error_ keeps the system's reason for the caller.
 */
#include "platform/vidlink/writers/file_out.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vidlink {

// Reads errno before building the string, which could change it. Callers zero errno before the
// system call so that no stale code is reported; a code still 0 gives "unknown error".
bool FileOut::Fail(const char* what) {
  const int code = errno;
  error_ = std::string(what) + ": " + (code != 0 ? std::strerror(code) : "unknown error");
  return false;
}

bool FileOut::Open(const std::string& path) {
  Close();
  error_.clear();
  errno = 0;
  file_ = std::fopen(path.c_str(), "wb+");
  position_ = 0;
  if (file_ == nullptr) return Fail("cannot create the file");
  // Unbuffered: what a failed write leaves on disk is exactly what the system took.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  return true;
}

bool FileOut::Write(const void* bytes, size_t count) {
  if (file_ == nullptr) return false;
  errno = 0;
  // A count of 0 succeeds without touching bytes, so an empty buffer may pass null. After a short
  // write position_ stays at the end of the last complete call.
  if (count != 0 && std::fwrite(bytes, 1, count, file_) != count) return Fail("cannot write the file");
  position_ += count;
  return true;
}

bool FileOut::Le16(uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  return Write(b, 2);
}
bool FileOut::Le32(uint32_t v) {
  uint8_t b[4];
  // Low byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  return Write(b, 4);
}
bool FileOut::Le64(uint64_t v) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  return Write(b, 8);
}
bool FileOut::Zeros(size_t count) {
  static const uint8_t zero[4096] = {};
  while (count != 0) {
    const size_t n = count < sizeof zero ? count : sizeof zero;
    if (!Write(zero, n)) return false;
    count -= n;
  }
  return true;
}

bool FileOut::PatchLe32(uint64_t offset, uint32_t v) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  if (file_ == nullptr) return false;
  errno = 0;
  if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return Fail("cannot seek in the file");
  const bool ok = std::fwrite(b, 1, 4, file_) == 4;
  if (!ok) Fail("cannot write the file");
  // Runs even after a failed write, because later writes must continue at position_ and not right
  // behind the patched field.
  if (fseeko(file_, static_cast<off_t>(position_), SEEK_SET) != 0) return Fail("cannot seek in the file");
  return ok;
}
bool FileOut::PatchLe64(uint64_t offset, uint64_t v) {
  return PatchLe32(offset, static_cast<uint32_t>(v)) && PatchLe32(offset + 4, static_cast<uint32_t>(v >> 32));
}

bool FileOut::FlushAndPatch(const Patch* patches, size_t count) {
  if (!Flush()) return false;
  for (size_t i = 0; i < count; ++i) {
    uint8_t b[4];
    for (int k = 0; k < 4; ++k) b[k] = static_cast<uint8_t>(patches[i].value >> (8 * k));
    errno = 0;
    if (pwrite(fileno(file_), b, 4, static_cast<off_t>(patches[i].offset)) != 4) return Fail("cannot write the file");
  }
  return true;
}

bool FileOut::Flush() {
  if (file_ == nullptr) return false;
  errno = 0;
  if (std::fflush(file_) != 0) return Fail("cannot write the file");
  return true;
}

// Failures here return false without changing error_, so the reason of the write that led here
// survives.
bool FileOut::Truncate(uint64_t size) {
  if (file_ == nullptr) return false;
  // Whatever the stream still buffers lies past the last good frame: dropped with the tail.
  std::fflush(file_);
  clearerr(file_);
  if (ftruncate(fileno(file_), static_cast<off_t>(size)) != 0) return false;
  if (fseeko(file_, static_cast<off_t>(size), SEEK_SET) != 0) return false;
  position_ = size;
  return true;
}

uint64_t FileOut::DiskSize() const {
  struct stat st {};
  if (file_ == nullptr || fstat(fileno(file_), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

bool FileOut::Close() {
  if (file_ == nullptr) return true;
  errno = 0;
  const bool ok = std::fclose(file_) == 0;
  // Cleared even when fclose fails: the stream may not be used after that call either way.
  file_ = nullptr;
  if (!ok) return Fail("cannot close the file");
  return true;
}

}   // namespace vidlink
