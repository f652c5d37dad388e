// The layout of a SER file, the raw video of planetary imaging, for its reader (app/image/files) and
// the recording writer (platform/vidlink): a 178-byte header (file id "LUCAM-RECORDER", little-endian
// 32-bit fields, three 40-byte texts and two time stamps), the frames one after another, top row
// first, and optionally one 8-byte time stamp per frame. Header only, portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr size_t kSerHeaderSize = 178;
constexpr char kSerFileId[] = "LUCAM-RECORDER";   // the first 14 bytes, no terminator
constexpr size_t kSerFileIdSize = 14;

// Header fields (offsets within the header; all little-endian uint32).
enum SerField : int {
  kSerColorId = 18,
  kSerLittleEndian = 22,
  kSerWidth = 26,
  kSerHeight = 30,
  kSerDepth = 34,
  kSerFrameCount = 38,
};

// The texts (40 bytes each, padded with zeros) and the two time stamps (100-ns ticks since
// 0001-01-01; local time, then UTC) that follow the fields.
constexpr int kSerObserver = 42, kSerInstrument = 82, kSerTelescope = 122, kSerTextSize = 40;
constexpr int kSerDateTime = 162, kSerDateTimeUtc = 170;

// Colour ids: grey, and the four Bayer mosaics, named at the first stored row (the picture's top row).
enum SerColorId : uint32_t {
  kSerMono = 0,
  kSerBayerRggb = 8,
  kSerBayerGrbg = 9,
  kSerBayerGbrg = 10,
  kSerBayerBggr = 11,
};

// The mosaic of a colour id as four letters, left to right and top to bottom of its 2x2 cell ("YYYY"
// for grey, "RGGB", ...), or null for an id of another layout.
inline const char* ser_mosaic(uint32_t color_id) {
  switch (color_id) {
    case kSerMono: return "YYYY";
    case kSerBayerRggb: return "RGGB";
    case kSerBayerGrbg: return "GRBG";
    case kSerBayerGbrg: return "GBRG";
    case kSerBayerBggr: return "BGGR";
    default: return nullptr;
  }
}

inline uint32_t ser_get_le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline void ser_put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A header for a new file: the id and the fields, zeros elsewhere.
inline void ser_build_header(uint8_t header[kSerHeaderSize], uint32_t color_id, uint32_t width, uint32_t height,
                             uint32_t depth, uint32_t frame_count, uint32_t little_endian = 0) {
  std::memset(header, 0, kSerHeaderSize);
  std::memcpy(header, kSerFileId, kSerFileIdSize);
  ser_put_le32(header + kSerColorId, color_id);
  ser_put_le32(header + kSerLittleEndian, little_endian);
  ser_put_le32(header + kSerWidth, width);
  ser_put_le32(header + kSerHeight, height);
  ser_put_le32(header + kSerDepth, depth);
  ser_put_le32(header + kSerFrameCount, frame_count);
}
