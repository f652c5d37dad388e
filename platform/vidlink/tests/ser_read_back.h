// A SER recording read back through the shared layout (shared/ser_layout.h) for the capture-graph
// library's tests: the header's fields and each frame's stored samples (top row first), so the tests
// check the files the writers make without the application's reader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shared/ser_layout.h"

struct SerReadBack {
  std::vector<uint8_t> bytes;   // the whole file

  uint32_t Field(SerField field) const { return ser_get_le32(bytes.data() + field); }
  // One frame: width x height samples of one plane (grey or a mosaic), two bytes each above 8 bits.
  size_t FrameBytes() const { return size_t{Field(kSerWidth)} * Field(kSerHeight) * (Field(kSerDepth) > 8 ? 2 : 1); }
  // Frame n's samples, or null when the file does not hold all of them.
  const uint8_t* Frame(uint32_t n) const {
    const size_t start = kSerHeaderSize + FrameBytes() * n;
    return start + FrameBytes() <= bytes.size() ? bytes.data() + start : nullptr;
  }
};

// False when the file cannot be read or is no SER file a reader takes: its id, a whole header, a
// colour layout of the five, a depth of 1 to 16 bits and a size of at least one pixel.
inline bool ReadSerBack(const std::string& path, SerReadBack* out) {
  out->bytes.clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    out->bytes.insert(out->bytes.end(), chunk, chunk + n);
  std::fclose(file);
  if (out->bytes.size() < kSerHeaderSize || std::memcmp(out->bytes.data(), kSerFileId, kSerFileIdSize) != 0)
    return false;
  const uint32_t depth = out->Field(kSerDepth);
  return ser_mosaic(out->Field(kSerColorId)) != nullptr && depth >= 1 && depth <= 16 && out->Field(kSerWidth) > 0 &&
         out->Field(kSerHeight) > 0;
}
