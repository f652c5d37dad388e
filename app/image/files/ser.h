// SER: the raw video of planetary imaging (its layout in shared/ser_layout.h): the reader with frame
// deletion and thumbnails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/image/core/dib.h"
#include "shared/ser_layout.h"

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

// A header field of the open file.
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
