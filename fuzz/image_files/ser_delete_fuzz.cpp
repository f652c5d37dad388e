// Any bytes as a SER file on disk, and the deletion of one of its frames: a deletion that fails leaves
// the file exactly as it was; one that succeeds leaves it one frame (and that frame's time stamp)
// shorter, with one frame fewer in its header and the frames around the deleted one unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/image/files/ser.h"

namespace {

void fill_demosaic(const char*, int width, int height, const void*, uint8_t* rows, uint8_t) {
  std::memset(rows, 0, dib_stride(width, 24) * static_cast<size_t>(height));
}

std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pick = data[0];   // which frame to delete
  char path[] = "/tmp/zv_ser_delete_fuzz_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const bool written = write(fd, data + 1, size - 1) == static_cast<ssize_t>(size - 1);
  close(fd);
  SerReader reader;
  if (written && ser_open(path, &reader, fill_demosaic) == 0) {
    const std::vector<uint8_t> before = read_all(path);
    const uint32_t count = ser_field(reader, kSerFrameCount);
    const uint64_t frame = uint64_t{ser_field(reader, kSerWidth)} * ser_field(reader, kSerHeight) *
                           (ser_field(reader, kSerDepth) < 9 ? 1 : 2);
    const int32_t index = static_cast<int32_t>(pick % count);
    PackedDib* dib = ser_read_frame(&reader, ~index);
    if (dib) dib_free(dib);
    const SerDeleteResult result = ser_delete_frame(&reader);
    const std::vector<uint8_t> after = read_all(path);
    if (result != kSerDeleted) {
      if (after != before) __builtin_trap();
    } else {
      const uint64_t stamp = before.size() - after.size() - frame;
      if (after.size() + frame > before.size() || (stamp != 0 && stamp != 8)) __builtin_trap();
      if (le32(after.data() + kSerFrameCount) != count - 1) __builtin_trap();
      const uint64_t start = kSerHeaderSize + frame * static_cast<uint64_t>(index);
      if (std::memcmp(after.data() + kSerHeaderSize, before.data() + kSerHeaderSize, start - kSerHeaderSize) != 0)
        __builtin_trap();   // the frames before it
      const uint64_t rest = uint64_t{count - 1 - static_cast<uint32_t>(index)} * frame;
      if (std::memcmp(after.data() + start, before.data() + start + frame, rest) != 0) __builtin_trap();
    }
    ser_close(&reader);
  }
  unlink(path);
  return 0;
}
