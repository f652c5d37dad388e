// SER: the raw video of planetary imaging. A 178-byte header (file id "LUCAM-RECORDER"), the
// frames one after another, top row first, and optionally one 8-byte time stamp per frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/image/core/dib.h"

constexpr size_t kSerHeaderSize = 178;

// Turns width x height raw samples (1 or 2 bytes each, rows bottom first) into 24-bit rows (blue,
// green, red; rows padded to 4 bytes) at rows. code is the mosaic ("YYYY" for grey, "RGGB", ...);
// bit_depth is the header's PixelDepthPerPlane. It must write exactly one picture of that size.
using SerDemosaic = void (*)(const char code[4], int width, int height, const void* samples, uint8_t* rows,
                             uint8_t bit_depth);

struct SerReader {
  std::FILE* file = nullptr;   // open for reading; null when closed
  std::string path;
  uint8_t header[kSerHeaderSize] = {};
  int64_t current = 0;   // index of the current frame; may be -1 after a deletion
  SerDemosaic demosaic = nullptr;
  std::vector<uint8_t> samples;   // the last frame's samples, rows bottom first; reused by the next read
};

// Header fields (offsets within the header; all little-endian uint32).
enum SerField : int {
  kSerColorId = 18,
  kSerLittleEndian = 22,
  kSerWidth = 26,
  kSerHeight = 30,
  kSerDepth = 34,
  kSerFrameCount = 38,
};
uint32_t ser_field(const SerReader& reader, SerField field);

// 0; -1 the file cannot be opened; -2 not a usable SER file; -3 colour layout not supported.
int ser_open(const std::string& path, SerReader* reader, SerDemosaic demosaic);
// The same checks on a file the caller opened for reading (the reader takes it over and closes it
// on failure). The reader has no path, so frames cannot be deleted.
int ser_open_stream(std::FILE* file, SerReader* reader, SerDemosaic demosaic);
void ser_close(SerReader* reader);

// Request 0: the first frame; 1: the next; INT32_MIN: the previous; other negative values ~n:
// frame n; other positive values: the current frame. The index is clamped to the frames there
// are. Returns the frame as a new 24-bit block (free with dib_free), or null.
PackedDib* ser_read_frame(SerReader* reader, int32_t request);

enum SerDeleteResult : int {
  kSerDeleted = 0,
  kSerDeleteFailed = -1,      // reading or writing failed; the file is unchanged
  kSerDeleteOnlyFrame = -2,   // the file's only frame is not deleted (no SER file has 0 frames)
  kSerDeleteNotOpen = -3,
  kSerDeleteReopenFailed = -4,   // the file was rewritten but could not be opened again; reader closed
  kSerDeleteReadOnly = -5,       // the file may not be written: viewing only
};
// Removes the current frame (and its time stamp, when the file carries one per frame). The file is
// rewritten beside itself and replaces the original only once every byte was written.
SerDeleteResult ser_delete_frame(SerReader* reader);

// The first frame of a file as a new 24-bit block, or null.
PackedDib* ser_load_thumbnail(const std::string& path, SerDemosaic demosaic);

// A header for a new file (for writers of SER files and tests).
void ser_build_header(uint8_t header[kSerHeaderSize], uint32_t color_id, uint32_t width, uint32_t height,
                      uint32_t depth, uint32_t frame_count, uint32_t little_endian = 0);
